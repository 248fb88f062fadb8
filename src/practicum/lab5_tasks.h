#pragma once
// The lab-5 tasks (LED strip, LCD1602, servo, sonar): the setup that puts the live bench
// into a task's state, the run wrapper with its own memo, the starting programs composed
// from catalogue templates, and the readers the checks share.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/lab5_cfg.h"
#include "practicum/memo.h"
#include "practicum/run.h"

namespace sandbox {
class LedStripBench;
class Lcd1602Bench;
class ServoBench;
}  // namespace sandbox

namespace practicum {

namespace practicum_lab5 {

// The lab-5 file's own memo of one result type, bounded like the core's and emptied with it.
template <class T>
Memo<T> &memo() {
  static Memo<T> m;
  static const bool registered = [] {
    memoClearers().push_back([] { m.clear(); });
    return true;
  }();
  (void)registered;
  return m;
}

template <class T, class F>
std::shared_ptr<const T> cached(const std::string &key, F &&compute) {
  return memo<T>().get(key, std::forward<F>(compute));
}

// The program template of a lab-5 catalogue example, bilingual markers kept; throws for an
// unknown id.
std::string tpl(const std::string &id);

}  // namespace practicum_lab5

// A settings change of a task: some lab-5 fields set; empty for none.
using L5Change = std::function<void(sandbox::Lab5Cfg &)>;

// The setup of every lab-5 task: all lab 4..7 settings of the live board back to their
// defaults, the change, then the live bench restarted from them.
void l5(PrCtx &ctx, const L5Change &change = {});

struct L5Run {
  sandbox::Machine *m = nullptr;  // none when the program did not build
  PrRun run;
  int64_t trigs = 0;  // on the sonar stand, the TRIG pulses seen, at most one a step
};
std::shared_ptr<const L5Run> l5Run(Stand stand, const std::string &code, int ms, const L5Change &change = {});
// As l5Run, ending once `done` holds (the judgement has what it needs); `key` names it in the
// memo's key, ms is the cap.
std::shared_ptr<const L5Run> l5RunUntil(Stand stand, const std::string &code, int ms, const L5Change &change,
                                        const std::string &key, std::function<bool(sandbox::Board &)> done);

// The settings part of a run key.
std::string cfgKey(const sandbox::Lab5Cfg &cfg);
// From the first `from` (included) to the first `to` after it (excluded) of a template;
// throws, naming the missing marker, when either is absent.
std::string cut(const std::string &id, const std::string &from, const std::string &to);

sandbox::LedStripBench &prStrip(const PrRun &run);
sandbox::Lcd1602Bench &prLcd(const PrRun &run);
sandbox::ServoBench &prServo(const PrRun &run);

// The code pieces, each cut at its first use.
const std::string &srUartT();
const std::string &srMeasureT();
const std::string &svHeadT();
const std::string &lcdHeadT();
const std::string &lcdCmdT();
const std::string &lcdGotoT();
const std::string &lcdPutsT();
const std::string &lcdInitT();
const std::string &wsHeadLed();
const std::string &wsHeadOnly();
// lcdInitT without its power-up pause line.
std::string lcdInitNoWait();

// The starting programs.
const std::string &wsDivCode();
const std::string &wsGrbCode();
const std::string &wsGapCode();
const std::string &wsRgbwCode();
const std::string &wsCurrentCode();
const std::string &lcdInitCode();
const std::string &lcdPosCode();
const std::string &lcdCgramCode();
const std::string &lcdClearCode();
const std::string &sv45Code();
const std::string &svPeriodCode();
const std::string &svRangeCode();
const std::string &srDistCode();
const std::string &srTimeoutCode();
const std::string &srTempCode();

using Rgbw = std::array<int, 4>;
// "60/0/60", with w "0/0/0/100".
std::string rgb(const Rgbw &c, bool w = false);
// "№i — r/g/b/w" ("#i is r/g/b/w" in English) for each LED whose channels differ from the
// wanted ones.
std::vector<std::string> wrongLeds(const sandbox::LedStripBench &strip, const std::function<Rgbw(int)> &want,
                                   bool w = false, bool ru = true);
// The last frame's pulse widths against the threshold: (Russian, English).
std::pair<std::string, std::string> widths(const sandbox::LedStripBench &strip);
Rgbw prWsGrbWant(int i);
Rgbw prWsGapWant(int i);

// The text padded with blanks to 16 characters.
std::string pad16(const std::string &s);

// How near the ends the range task's shaft has to come, in degrees.
inline constexpr double kSvEndDeg = 2;
struct SvRange {
  double hi = 0;
  bool jitter = false;
  double lo = 180;
  PrRun run;
  bool stalled = false;
  int64_t stallMs = 0;  // when the shaft first stood at the stop
  int64_t endsMs = -1;  // when it had been at both ends; -1 before
};
// The longest cycle a travel program has: four positions held 2 s each, and a full travel.
inline constexpr int kSvCycleMs = 4 * kSlowestPaceMs + 300;
// A first position within a few seconds, then up to three more held 2 s each with the travel
// between them, and a cycle after that.
inline constexpr int kSvRangeCapMs = runCap(4) + 300 + kSvCycleMs;
// The program on the servo stand until the shaft has been at both ends and then a cycle more,
// the shaft sampled after every 20 ms step; at most as long as a program that waits first and
// then holds each of four positions 2 s needs, and a cycle; ends at the first stop.
std::shared_ptr<const SvRange> svRangeRun(const std::string &code);

// The shaft after every 20 ms step of a run that goes on past the time the 45° and 90° tasks'
// shaft first stood at its angle: a position the statement says to hold must stay once it is
// reached, for as long as a program that moves every 2 s needs to move it.
inline constexpr int kSvHoldMs = kSlowestPaceMs + 100;
struct SvSample {
  int64_t ms = 0;
  double angle = 0, pulseUs = 0;
  bool steady = false;  // a signal with a good period, the shaft off the stop
};
struct SvHold {
  std::vector<SvSample> samples;
  PrRun run;
};
std::shared_ptr<const SvHold> svHoldRun(const std::string &code, int ms);

// The display until it first shows what `shows` wants and holdMs more: a program that loses
// nibbles once the screen is right is seen doing so. At most as long as a program that waits
// first needs, and the hold.
struct LcdHeld {
  PrRun run;
  int64_t shownMs = -1;  // when the screen was first right; -1 never
};
std::shared_ptr<const LcdHeld> lcdHeldRun(const std::string &code, const std::string &key,
                                          bool (*shows)(const sandbox::Lcd1602Bench &), int holdMs);

// The strip from fromMs on, once it has a frame, until its LEDs differ from `want` (w: the W
// channel too) at a step's end, or have been right for holdMs; without a frame by firstCapMs,
// no longer.
struct StripWatch {
  PrRun run;
  int64_t rightMs = -1;  // when the LEDs were first seen right; -1 never
};
std::shared_ptr<const StripWatch> stripWatchRun(const std::string &code, const L5Change &change, const std::string &key,
                                                Rgbw (*want)(int), bool w, int fromMs, int firstCapMs, int holdMs);

// The largest strip current seen after any 2 ms step of a run, and when.
// The least current the strip budget asks for.
inline constexpr double kStripFloorA = 0.25;

struct StripPeak {
  double maxA = 0;
  int64_t maxMs = 0;
  double lastA = 0;  // at the end of the run
  // The lowest current once it first reached the budget's floor, and when: a level that dips
  // after it is judged where it dips. None before the floor is reached.
  std::optional<double> lowA;
  int64_t lowMs = 0;
  int64_t changedMs = 0;  // when the current last changed
  // The first time an LED was not white (R = G = B) or not lit as LED 0, and its channels.
  int64_t offMs = -1;
  int offLed = 0;
  Rgbw off{}, off0{};
  PrRun run;
};
// The current watched every 2 ms: with steadyMs > 0 the run ends once it has not changed for
// that long after ms, and lasts ms + capMs at most; without, it lasts ms.
std::shared_ptr<const StripPeak> stripPeakRun(const std::string &code, int ms, int steadyMs = 0, int capMs = 0);

// No echo at first (srHang), then at kSrNearAtMs the target comes to 50 cm, and after a stage
// each it moves to 47 and to 56 cm: the readings must come back after timeouts and follow the
// target both ways by a step just past a centimetre's tolerance.
// Lines that begin within kSrSettleMs of a move may still be settling (a median or a mean of a
// few readings) and are not judged.
inline constexpr int kSrNearAtMs = 600, kSrSettleMs = 1000;
inline constexpr double kSrFollowCm[3] = {50, 47, 56};
struct SrFollow {
  PrRun run;
  std::vector<std::string> lines;  // the terminal's complete lines
  std::vector<int> linesMs;        // and when each completed
};
std::shared_ptr<const SrFollow> srFollowRun(const std::string &code, int stageMs);

// Lines the board's terminal received, neither empty nor "start": the lines, and their count.
std::vector<std::string> prSrLineList(const sandbox::Board &board);
int prSrLines(const sandbox::Board &board);
// The distance a line gives as a number in any decimal format before "cm" (or "см"), rounded
// to whole cm, or none; a bound such as "> 400 cm", or a line that says there is no reading
// ("no echo within 400 cm", "timeout"), gives none.
std::optional<int64_t> prSrCm(const std::string &line);
// No echo: the target at 450 cm and a clone module.
void srHang(sandbox::Lab5Cfg &c);
// The sonar unplugged: the echo never starts.
void srUnplugged(sandbox::Lab5Cfg &c);

}  // namespace practicum
