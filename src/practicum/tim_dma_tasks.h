#pragma once
// The timer tasks: input capture on TIM3 and TIM2's output modes.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/pin_capture.h"
#include "board/signal_gen.h"
#include "practicum/run.h"

namespace practicum {

// The composed starting programs, built on first use.
const std::string &capUart();
const std::string &capPscFull();
const std::string &capOvfFull();
const std::string &capDutyFull();
const std::string &timDownFull();
const std::string &timCenterCode();

// The generator at its defaults, then CH1 on: a square wave of that frequency and duty.
void prCapGen(sandbox::SignalGen &gen, double freq, double duty);
// ms of the program with the run's own generator on PB0.
std::shared_ptr<const PrRun> capRun(const std::string &code, double freq, double duty, int ms);
// Every frequency the terminal received, in Hz, in order (see termHz).
std::vector<int64_t> prTermHzAll(const sandbox::Board &board);
// The last duty the terminal received, in percent (see termDuty).
std::optional<double> prTermDuty(const sandbox::Board &board);

// The generator moved in the middle of a run: (f1, d1) for the statement's run length, then
// (f2, d2) for as long again.
// The generator at f1/d1, then moved by a large step to f2/d2, then back by a small one to f3/d3.
struct CapMove {
  double f1 = 0, d1 = 30, f2 = 0, d2 = 30, f3 = 0, d3 = 30;
  int stageMs = 600;  // how long each moved value lasts
};
struct CapMoveRun {
  PrRun run;
  size_t mark = 0, mark2 = 0;  // the length of the terminal's text at the changes
  size_t settled = 0, settled2 = 0;  // and kCapSettleMs after each
};
// How long after a move a reading may still be settling (an average over many periods, a gate
// of a second): lines that begin sooner are not judged.
inline constexpr int kCapSettleMs = 1000;
// The first value lasts ms, each moved one kCapSettleMs and stageMs stretched by ms / 450 (a
// slow printer's pace).
std::shared_ptr<const CapMoveRun> capMoveRun(const std::string &code, const CapMove &move, int ms);
// A reading found in the terminal's text, with the position it starts at.
struct TermValue {
  size_t at = 0;
  double v = 0;
};
// Every frequency and every duty of the text, one a line, in any decimal format, wherever they
// stand on their lines; in order. A frequency is the number after "f", "F", "freq", "frequency"
// or "частота", else the first before "Hz", "kHz" or "Гц", scaled to Hz; a duty the number
// after "D", "duty" or "скважность", else the first before "%".
std::vector<TermValue> termHz(const std::string &text);
std::vector<TermValue> termDuty(const std::string &text);
// Every line right at each of the frequencies the statement quotes, then in a run whose
// generator starts between round values and moves half-way: every line before the move right
// at the first, the later half of the lines after it right at the second.
PrVerdict capFreqCheck(const std::string &code, const std::vector<double> &freqs, const CapMove &move);

struct Pulse {
  double period = 0, width = 0;  // µs
};
// The mean period and high time of PA0's pulses from fromMs on.
Pulse prPulseOf(const sandbox::PinCapture &capture, int fromMs = 20);
struct TimDown {
  double period = 0;
  PrRun run;
  double width = 0;
};
std::shared_ptr<const TimDown> timDownRun(const std::string &code);
struct TimCenter {
  int cms = 0;
  double duty = 0, freq = 0;
  PrRun run;
};
std::shared_ptr<const TimCenter> timCenterRun(const std::string &code);

}  // namespace practicum
