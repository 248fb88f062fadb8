#pragma once
// The tm1637 stand: a four-digit display on a TM1637 with its own two-wire bus, CLK on
// PB6 and DIO on PB7, open drain with 10 kΩ pull-ups and optional 100 pF capacitors.
// A released line rises after a delay kept as a tick and applied when the model is next
// settled; bytes arrive LSB first with the chip's ACK on the ninth clock.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"

namespace sandbox {

// The level log of one line for the trace.
struct Wave {
  std::vector<int64_t> times;
  std::vector<bool> levels;
  bool initial = true;

  void add(int64_t t, bool level);
  void clear();
};

class Tm1637Bench : public BoardExt {
 public:
  explicit Tm1637Bench(Board &board);

  Board &board;
  bool clk = true, dio = true;
  int64_t clkRiseAt = kNever, dioRiseAt = kNever;
  bool mcuClkLow = false, mcuDioLow = false;
  int64_t clkReleasedAt = 0;
  // When the program last let DIO go, when CLK's present high phase began (its release, or
  // a start's DIO fall) and how long the last one lasted: a stop's own clock stays released
  // before DIO goes about as long as the frame's clocks stay high, a data bit cut short less.
  int64_t dioReleasedAt = -1, clkHighFrom = -1, lastClkHigh = -1;
  bool chipDio = false;
  bool inFrame = false;
  int bitCount = 0;
  int rxByte = 0;
  int byteIdx = 0;
  int command = -1;
  int addr = 0;
  bool ackPhase = false;
  bool ackClkHigh = false;
  bool autoInc = true;
  std::array<int, 6> grid{};
  bool displayOn = false;
  int brightness = 0;
  int64_t frames = 0;
  int64_t ackedBytes = 0;
  int64_t lostClocks = 0;
  int64_t badCommands = 0;
  double minClkHighUs = std::numeric_limits<double>::quiet_NaN();
  double frameMinClkHighUs = std::numeric_limits<double>::infinity();
  int64_t lastClkRise = 0;
  int64_t frameStartAt = -1, frameStopAt = -1;
  int64_t firstWriteAt = -1;
  Wave clkWave, dioWave;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  // The next pending rise, or the moment the dark display's hint is due.
  int64_t advanceDue(int64_t t) override;
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return uint64_t{3} << 22; }  // PB6 (CLK), PB7 (DIO)
  uint64_t edgePins() const override { return uint64_t{3} << 22; }
  // The lines' own changes: a released line's rise through the pull-up, the chip's ACK.
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  // A released line reaches "1" (70 % of the way up) riseT after its release.
  std::optional<PullRise> pullRise(int port, int pin) const override;

  int64_t riseT() const;
  // The data bits the program clocked into the byte now under way, without a stop's own clock.
  int bitsSent() const;
  std::string text() const;
  // The character a segment byte shows ("?" for none of the table).
  static std::string segChar(int b);

  // Applies the pending rises up to tick t.
  void settle(int64_t t);

 private:
  bool pushPullHigh(int pin) const;
  int64_t releaseRise(int pin, int64_t t) const;
  void clkFall(int64_t t);
  void dioFall(int64_t t);
  void startStep(int64_t t);
  void stopStep(int64_t t);
  void clockRise();
  void clockFall(int64_t t);
  void byteStep(int b, int64_t t);

  LabCfgRef cfg_;
};

}  // namespace sandbox
