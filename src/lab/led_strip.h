#pragma once
// The ledStrip stand: eight addressable LEDs on DIN (PA7), fed by bit-banging or by
// SPI1's MOSI. Every high pulse is one bit by its width; a long low pause latches.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "board/periph_spi.h"
#include "lab/lab4_models.h"

namespace sandbox {

class LedStripBench : public BoardExt, public SpiReceiver {
 public:
  explicit LedStripBench(Board &board);

  Board &board;
  std::array<std::array<int, 4>, 8> leds{};  // R, G, B, W (WWA: the three bytes as received, then 0)
  std::vector<bool> bits;                    // bits since the last latch
  bool level = false;
  int64_t riseT = 0;
  int64_t fallT = 0;
  int64_t seed = 9541;
  int64_t frames = 0;
  int64_t frameBits = 0;
  int64_t flips = 0;
  double last0Min, last0Max, last1Min, last1Max;  // µs; NaN when the frame had no such pulse
  double cur0Min, cur0Max, cur1Min, cur1Max;
  int64_t latchT = -1'000'000'000'000;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  // The latch after the pause, or the end of an SPI frame on the wire, whose bits reach
  // the model while the board catches up.
  int64_t advanceDue(int64_t) override {
    const int64_t e = nextEvent();
    return spi_ && spi_->frameEnd != kNever ? std::min(e, spi_->frameEnd) : e;
  }
  int64_t nextEvent() const override;
  uint64_t drivenPins() const override { return 0; }
  void spiFrame(const SpiFrameInfo &f) override;

  double thrUs() const;
  double resetUs() const;
  int bitsPerLed() const;
  double currentA() const;

  // One DIN level change at tick t.
  void edge(int64_t t, bool h);

 private:
  SpiPeriph *spi_;  // the board's SPI1, whose frame on the wire keeps DIN busy
  LabCfgRef cfg_;   // read at every bit
  const Lab5Cfg &cfg() const;
  int64_t pauseT() const;
  void latch(int64_t t);
  void startFrame();
};

}  // namespace sandbox
