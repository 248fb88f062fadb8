#pragma once
// The max7219 stand: an 8×8 matrix on a MAX7219, or a chain of four, with DIN on PA7,
// CLK on PA5 and LOAD on PA4. Words arrive through SPI1 (whole frames from the board's
// SPI peripheral) or by bit-banging PA5/PA7, and are latched on the LOAD rise.
#include <array>
#include <cstdint>
#include <string>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "board/periph_spi.h"
#include "lab/lab4_models.h"

namespace sandbox {

class Max7219Bench : public BoardExt, public SpiReceiver {
 public:
  explicit Max7219Bench(Board &board);

  Board &board;
  std::array<std::array<int, 16>, 4> regs{};
  std::array<int, 4> shiftRegs{};
  int64_t bitsSinceLatch = 0;
  bool loadHigh = true;
  bool clkHigh = false;
  int heldBit = 0;
  int64_t latches = 0;
  int64_t regWrites = 0;
  int64_t busyLatches = 0;
  double clockMhz = 0;
  int64_t firstDigitAt = -1;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  // The check 200 ms after the first row, then only while one of its hints would come:
  // the registers change at a latch, and a latch is a register write.
  int64_t advanceDue(int64_t t) override;
  uint64_t drivenPins() const override { return 0; }
  void spiFrame(const SpiFrameInfo &f) override;

  int modules() const;
  std::array<int, 8> rows(int module) const;
  std::array<std::string, 8> picture() const;
  double duty(int module) const;

  // One bit into module 0; each module's bit 15 moves on into the next.
  void shift(int bit);
  void latch(int64_t t);

 private:
  bool hintDue() const;
  LabCfgRef cfg_;
};

}  // namespace sandbox
