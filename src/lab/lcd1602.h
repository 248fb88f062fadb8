#pragma once
// The lcd1602 stand: a 16×2 HD44780-type display in 4-bit mode (RS PA0, E PA1, D4..D7
// PA4..PA7), latching on the falling edge of E, with its busy times and power-up window.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "board/bench.h"
#include "board/lab4_cfg.h"

namespace sandbox {

class Lcd1602Bench : public BoardExt {
 public:
  // A data write takes the data sheet's 37 µs like a command; the address counter's
  // 4 µs update after it delays only a read of the counter, never the next write.
  static constexpr int64_t kDataBusy = 2664;      // 37 µs
  static constexpr int64_t kCmdBusy = 2664;       // 37 µs
  static constexpr int64_t kSlowBusy = 109'440;   // 1.52 ms: clear and home
  static constexpr int64_t kPowerUp = 1'080'000;  // 15 ms
  // At 3.3 V the controller needs E high at least 450 ns (PWEH) and RS, D4..D7 steady at
  // least 195 ns before E falls (tDSW); a shorter strobe is not taken.
  static constexpr int64_t kMinHigh = 33;   // 450 ns, rounded up to whole ticks
  static constexpr int64_t kMinSetup = 15;  // 195 ns

  explicit Lcd1602Bench(Board &board);

  Board &board;
  std::array<int, 80> ddram{};
  std::array<int, 64> cgram{};
  int ac = 0;
  int shift = 0;
  bool cgMode = false;
  bool increment = true;
  bool shiftOnWrite = false;
  bool displayOn = false, cursorOn = false, blinkOn = false;
  bool fourBit = false;
  bool twoLines = false;
  bool highNext = true;
  int highNibble = 0;
  int64_t busyUntil = 0;
  bool eLevel = false;
  int64_t commands = 0;
  int64_t lost = 0;
  bool warm = false;
  bool firstStrobe = true;
  int64_t eRoseAt = 0;  // the last rising edge of E
  int64_t dataAt = 0;   // the last change of RS or D4..D7
  int dataLevels = 0;   // RS and D4..D7 as bits 0..4
  // Strobes not taken for a short E high or a late data change, and the narrowest of each.
  int64_t shortHighs = 0, lateData = 0;
  int64_t narrowestHigh = 0, narrowestSetup = 0;

  void reset() override;
  void gpioChanged() override;
  // Everything happens at the program's writes.
  bool advances() const override { return false; }
  uint64_t drivenPins() const override { return 0; }  // the display is only written

  // The 16 characters shown on row 0 or 1 (UTF-8; "·" for codes outside 32..126).
  std::string line(int row) const;
  // Eight rows of five bits (bit 4 the left column) of a character code.
  std::array<int, 8> rows(int code) const;
  // (row, column) of the visible cursor, or none.
  std::optional<std::pair<int, int>> cursorAt() const;

  // One falling edge of E at tick t, and one byte executed (both exposed for tests).
  void strobe(int64_t t);
  // A falling edge of E at t after a high of `high` ticks with the data steady for `setup`:
  // a strobe short of either minimum is lost with a hint naming what was measured.
  void fall(int64_t t, int64_t high, int64_t setup);
  // Ticks as whole nanoseconds.
  static std::string nsText(int64_t ticks);
  void execute(bool rs, int b, int64_t t);

 private:
  int normalize(int a) const;
  static int cellOf(int a) { return a < 64 ? a : a - 24; }
  void moveCursor(int d);
};

}  // namespace sandbox
