#pragma once
// The lab-6 tasks: keypad, buzzer, DHT22 and MPU6050 programs run headless while the
// device model presses keys, measures and tilts by script. Their runs are kept in a memo
// of their own, with the program globals sampled every step from 200 ms on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/lab4_cfg.h"
#include "practicum/memo.h"
#include "practicum/run.h"
#include "practicum/task.h"

namespace sandbox {
class BuzzerBench;
class Dht22Bench;
class KeypadBench;
class Mpu6050Bench;
}  // namespace sandbox

namespace practicum_lab6 {

using practicum::PrCtx;
using practicum::PrRun;
using practicum::PrVerdict;
using sandbox::Stand;

using CfgFn = std::function<void(sandbox::Lab4Cfg &)>;
using Tweak = std::function<void(sandbox::Lab6Cfg &)>;

// One headless run: the run (its machine is null when the program did not build) and the
// sampled values of each watched global, in the order the names were given.
struct L6Rec {
  PrRun run;
  std::vector<std::pair<std::string, std::vector<int64_t>>> samples;
  // A moved run's: how many bytes the terminal had received when the settings moved.
  size_t mark = 0;
  // A keypad run's: whether the scripted presses were placed, and how late they come, in ms,
  // for a program that started scanning late.
  bool keysPlaced = false;
  int keysShiftMs = 0;
  // A keypad run's terminal lines with the ms each completed at.
  practicum::TermLines keyLines;
  // A move run of the MPU6050 tasks: where each of its judged phases ended, ms.
  std::vector<int> endsMs;

  sandbox::Machine *machine() const { return run.machine(); }
  // The samples of a watched name; empty for a global the program does not have.
  const std::vector<int64_t> &of(const std::string &name) const;
};

practicum::Memo<L6Rec> &memo();

// The twelve lab-6 settings as key text.
std::string l6Key(const sandbox::Lab6Cfg &c);
std::shared_ptr<const L6Rec> l6Run(Stand stand, const std::string &code, int ms, const CfgFn &cfg = {},
                                   const std::vector<std::string> &watch = {});
// When a run has what its judgement needs: asked after each step with the board and the
// machine; `key` names it in the memo's key.
struct L6Until {
  std::string key;
  std::function<bool(sandbox::Board &, const sandbox::Machine &)> done;
};
// As l6Run, ending once until.done holds; ms is the cap.
std::shared_ptr<const L6Rec> l6RunUntil(Stand stand, const std::string &code, int ms, const CfgFn &cfg,
                                        const L6Until &until, const std::vector<std::string> &watch = {});
// A task's setup on the live board: every lab setting to its default, the example's
// setup, the tweak, then the bench device restarted.
void l6(PrCtx &ctx, const std::optional<std::string> &exampleId, const Tweak &tweak = {});
CfgFn cfgOf(const std::string &exampleId, Tweak tweak = {});
CfgFn tilt(double roll, double pitch);
std::string term(const PrRun &run);
std::optional<double> mean(const std::vector<int64_t> *values);
// Numbers of the verdicts: fixed decimals, a comma in Russian, never "-0".
std::string num(double v, int decimals, bool ru);

// Composition of the starting programs from the lab-6 catalogue templates; a marker or
// patch that does not hit throws.
std::string tpl(const std::string &id);
std::string part(const std::string &id, const std::string &endMarker);
std::string patch(const std::string &id, const std::string &from, const std::string &to);
const std::string &bzHead();
const std::string &mpuHead();
const std::string &mpuMathHead();
const std::string &kpLockCode();
const std::string &bzA4Code();
const std::string &bzSeqCode();
const std::string &mpu4gCode();
const std::string &mpuTiltCode();

// The check's own settings: the ±4 g task's tilt and tolerance, the tilt task's two tilts.
inline constexpr double k4gRoll = 30, k4gPitch = -15;
// The wake-up check's second tilt: the bench's roll mirrored, with this pitch.
inline constexpr double kWakeOtherPitch = 10;
inline constexpr int kMgTol = 25;
inline constexpr double kTilts[2][2] = {{25, -10}, {-40, 20}};

// The thirteen tasks in table order.
std::vector<practicum::PracticumTask> tasks();

// Keypad.
extern const char *const kKpLabels;
std::string prKpScripted(const std::string &exampleId);
std::string prKpTyped(const std::string &termText);
struct KpTyped {
  std::shared_ptr<const L6Rec> rec;
  std::string printed, wanted;
};
KpTyped prKpRun(const std::string &code, const std::string &exampleId);
KpTyped prKpRun2(const std::string &code);
std::string prKpTaps2Want();
// Two presses held 450 and 330 ms ("48"): a long press prints once as well.
KpTyped prKpRun3(const std::string &code);
// The longest hold of the third set, in ms.
inline constexpr int kKpLongHoldMs = 1500;
std::string prKpTaps3Want();
// "1" with "4", then "8" with "0", each pair held together, on an example's settings.
KpTyped prKpChordRun(const std::string &code, const std::string &exampleId);
// The label of a key pressed twice in a row that was printed once, the rest right; else empty.
std::string prKpTwiceDropped(const KpTyped &r);
PrVerdict kpTypedVerdict(const KpTyped &r, const std::string &reasonRu, const std::string &reasonEn);
std::string prKpLastKeys(const std::string &termText);
// How many terminal lines, each trimmed, are exactly `line`.
int prKpLinesOf(const std::string &termText, const std::string &line);
// The statement's entries, and the check's further ones typed after them in the same run.
extern const char *const kKpLockTyped, *const kKpLockMore;
// The bench's pace: a press every 300 ms, held 120 ms. The check types all 59 presses so: the
// last comes at 17800 ms, and the run ends 600 ms later, as the statement's run does.
inline constexpr int kKpLockSpacingMs = 300, kKpLockHoldMs = 120, kKpLockMs = 18400;
std::vector<sandbox::Lab6Key> prKpLockScript();
// One press of every character of `typed` at the bench's pace, from 400 ms on.
std::vector<sandbox::Lab6Key> prKpLockScript(const std::string &typed);
// The check's script: the statement's entries, then the further ones.
std::vector<sandbox::Lab6Key> prKpLockCheckScript();
void lockCfg(sandbox::Lab6Cfg &c);
std::vector<std::string> prKpLockWant();
std::vector<std::string> prKpLockWant(const std::string &typed);
std::vector<std::string> prKpLockSaid(const std::string &termText);

// Buzzer.
std::shared_ptr<const L6Rec> prBzRun(const std::string &code, int ms);
sandbox::BuzzerBench &bzOf(const PrRun &run);
std::string prNoteName(double hz);
// Cents to the nearest integer, "+" before zero and above.
std::string centsText(double cents);

// DHT22.
std::shared_ptr<const L6Rec> prDhtRun(const std::string &code, int ms, const CfgFn &cfg);
// As prDhtRun, with the terminal's length at markMs kept as the run's mark and `move` made to the
// settings then; `early`, when given, is made at earlyMs without a mark.
std::shared_ptr<const L6Rec> prDhtMarkedRun(const std::string &code, int ms, const CfgFn &cfg, int markMs,
                                            const CfgFn &move = {}, int earlyMs = -1, const CfgFn &early = {});
sandbox::Dht22Bench &dhtOf(const PrRun &run);
std::string prDhtLine(double humidity, double temp);

// MPU6050.
std::shared_ptr<const L6Rec> prMpuRun(const std::string &code, const CfgFn &cfg);
// A run until the values of the globals `names` are right by `right` (the program has read the
// sensor), at most as long as a program that waits first needs for its first reading.
std::shared_ptr<const L6Rec> prMpuReadRun(
    const std::string &code, const CfgFn &cfg, const std::string &key, const std::vector<std::string> &names,
    std::function<bool(const sandbox::Board &, const std::vector<int64_t> &)> right);
// The wake-up and scale tasks' moves: the knobs turn to each of `knobs` in turn, the first at
// turnMs (kMpuTurnMs, or later for a program that starts late). The bench follows within
// kMpuSettleMs (its 250 ms time constant); a turn's phase ends once every value of `names` sampled
// over the last kMpuWindowMs is within tol of the phase's `want`, looked at from the bench's
// settling on, or at the latest kMpuPhaseMaxMs after the turn: time for a program that reads every
// 2 s (and its few ms of work) to have read the settled bench, and a window more. The next turn
// comes at a phase's end; rec.endsMs holds them.
inline constexpr int64_t kMpuTurnMs = 500;
inline constexpr int kMpuSettleMs = 1250, kMpuWindowMs = 500, kMpuPhaseMaxMs = kMpuSettleMs + 2100 + 1000;
std::shared_ptr<const L6Rec> prMpuPhasesRun(const std::string &code, const CfgFn &cfg, int64_t turnMs,
                                            const std::vector<std::pair<double, double>> &knobs,
                                            const std::vector<std::string> &names,
                                            const std::vector<std::vector<int64_t>> &want, double tol);
// The values of a phases run's phase i, over its last window, that are off by more than tol:
// none when they all are within it.
std::optional<std::vector<int64_t>> prMpuPhaseOff(const L6Rec &rec, size_t i, const std::vector<std::string> &names,
                                                  const std::vector<int64_t> &want, double tol);
// Where the move run turns for a program whose first right reading came at readMs.
constexpr int64_t prMpuTurnAfter(int64_t readMs) { return readMs + 20 > kMpuTurnMs ? readMs + 20 : kMpuTurnMs; }
// The first sampled values of `names` from fromMs on (before toMs) further than tol from `want`;
// none when all are within it.
std::optional<std::vector<int64_t>> prMpuOffAfter(const L6Rec &rec, const std::vector<std::string> &names,
                                                  const std::vector<int64_t> &want, double tol, int64_t fromMs,
                                                  int64_t toMs = INT64_MAX);
sandbox::Mpu6050Bench &mpuOf(const PrRun &run);
struct Tilt {
  std::optional<double> roll, pitch;
  // A move run's means after its small step on, when it took one.
  std::optional<double> rollBack, pitchBack;
  // And after its last small turn the other way, when it took one.
  std::optional<double> rollAgain, pitchAgain;
  std::shared_ptr<const L6Rec> rec;
};
// Until the program's roll and pitch, averaged over the statement's 0.8 s, have held the tilt
// within 1° for 200 ms; at most as long as a program that waits first needs for that. The
// means of the last 0.8 s of the run.
Tilt prMpuTiltRun(const std::string &code, double roll, double pitch);
// The tilt moved to (roll2, pitch2) at turnMs (1 s, or once the plain run at that tilt has held
// the angles, for a program that starts late), then held until the program's angles, averaged
// over 500 ms, are within 1° of the knobs (looked at from 750 ms after the turn), or at most until a
// program at the slowest pace (a reading every 2 s) has read the settled bench and 500 ms more:
// the means of the last 500 ms.
inline constexpr int kTiltTurnMs = 1000, kTiltJudgedAfterMs = 1250 + practicum::kSlowestPaceMs + 150;
// With `back`, the knobs then turn a little (just past the tolerance) at the end of that window and
// are judged the same way: rollBack and pitchBack.
// With `again` as well, a third such turn to it: rollAgain and pitchAgain.
Tilt prMpuTiltMoveRun(const std::string &code, double roll, double pitch, double roll2, double pitch2,
                      int turnMs = kTiltTurnMs, std::optional<std::pair<double, double>> back = std::nullopt,
                      std::optional<std::pair<double, double>> again = std::nullopt);

}  // namespace practicum_lab6
