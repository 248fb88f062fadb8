#pragma once
// The shift-register, UART and CAN tasks: their run wrappers and graders.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/periph_can.h"
#include "practicum/run.h"

namespace practicum {

struct ShiftFrame {
  bool colon = false;
  std::string text;  // four characters: a digit, "?" or a blank
  int points = 0;    // bit d: the decimal point of digit d is lit
};
struct ShiftRun {
  std::vector<ShiftFrame> frames;
  PrRun run;
  int64_t busyLatches = 0;  // STCP edges while SPI1 still had a frame on the wire
};
// What the eye sees in each 20 ms frame of a run on the shift-register stand.
std::shared_ptr<const ShiftRun> shiftFrames(const std::string &code, int ms);
PrVerdict shiftCheck(const std::string &code, const std::string &text, bool colon = false, int ms = 300);
// The scan task's check: the frames, then a sweep of the four digits within 20 ms.
PrVerdict shiftScanCheck(const std::string &code);
// The distinct frame texts in «» marks (“” in English), in order of first appearance.
std::vector<std::string> shown(const std::vector<ShiftFrame> &frames, bool ru = true);

struct TermText {
  int fe = 0;
  std::string text;  // the bytes received without a framing error, unchanged
};
TermText termOf(const sandbox::Board &board);

struct UartRun {
  int fe = 0;
  PrRun run;
  std::string text;
};
std::shared_ptr<const UartRun> uartRun(const std::string &code, int ms, int baud = 9600,
                                       const std::optional<std::string> &send = std::nullopt);
// Texts the terminal types, each from its own millisecond (a multiple of 10), in one run at 9600 baud.
using UartTyping = std::vector<std::pair<int, std::string>>;
std::shared_ptr<const UartRun> uartRun(const std::string &code, int ms, const UartTyping &typed);

struct CanRun {
  bool busOff = false;
  std::vector<sandbox::CanLogEntry> mcu;
  PrRun run;
  int tec = 0;
  int tecMax = 0;  // the highest TEC seen at the ends of the run's 10 ms steps
};
// With untilFrames, ms at least, then until the MCU has sent that many frames, up to capMs.
std::shared_ptr<const CanRun> canRun(const std::string &code, int ms, int untilFrames = 0, int capMs = 0);
// "0x123 [2] A5 3C"
std::string frameTxt(const sandbox::CanFrame &frame);

}  // namespace practicum
