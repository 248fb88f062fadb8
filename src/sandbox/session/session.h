#pragma once
// session/: the sandbox session, the headless stand frame and each bench family's frame registration.
// The sandbox session: the board of the current stand, the machine of the last build,
// the run loop that advances it once per displayed frame, the message list and the
// editor text kept per stand. No widgets: the screen feeds it frames and edits and
// draws what it holds.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analog/analog_bench.h"
#include "analog/tr_amp.h"
#include "analog/tr_switch.h"
#include "analog/two_tr.h"
#include "base/prefs.h"
#include "board/board.h"
#include "board/machine.h"
#include "board/scope.h"
#include "board/signal_gen.h"
#include "board/stand.h"
#include "lab/lab3_bench.h"
#include "lab/lab4_bench.h"
#include "analog/mos_modes.h"
#include "sandbox/examples/examples.h"
#include "sandbox/texts/sandbox_texts.h"
#include "toolchain/program.h"

namespace sandbox {
namespace tr_switch {
class TrSwitchSim;
}  // namespace tr_switch

inline constexpr std::array<double, 7> kSpeedFactors{0.1, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0};
inline constexpr int64_t kFirstFrameMs = 16;
inline constexpr int64_t kMaxFrameMs = 100;
inline constexpr int64_t kFrameBudget = 150'000;
// A frame's wall time for the board and its circuits together, in µs: past it the frame
// ends where the board has got to, as when the instructions run out, so the window answers.
inline constexpr int64_t kFrameTimeUs = 20'000;
// The most board time one call of the machine runs in the window's frames: a timer logs at
// most the last 50 ms of its PWM each time the board advances it, so a longer call (a frame at
// ×5 or ×10) would leave the pins' logs, and a circuit that follows them, without the rest.
inline constexpr int64_t kCallTicks = 50 * kTicksPerMs;
// The first slice of board time a timed frame runs before it knows what a tick costs.
inline constexpr int64_t kFirstSliceTicks = 7'200;
// The least slice: a clock's granule over a shorter one would read as no cost at all.
inline constexpr int64_t kLeastSliceTicks = 720;
// What one PA8 edge may cost a circuit that follows it, solved afresh, in µs (the zener-clamped
// relay at 100 kHz takes about 25).
inline constexpr double kEdgeUs = 25;
// What the screen's refresh is taken to cost before one has been measured in a run, and the
// least the first one after a bench change is taken to cost, in µs: the first refresh after
// Run lays out and draws the whole screen (5–9 ms on the switch and scope stands), and the
// scope's sweep is not known yet either.
inline constexpr int64_t kScreenGuessUs = 10'000;
// The screen's refreshes the board's share looks back over, and the most one of them may take
// from it: a hiccup (a relayout, a dialog) must not starve the board for long.
inline constexpr size_t kScreenKept = 8;
inline constexpr int64_t kScreenMostUs = 10'000;
// The last kScreenKept costs of one kind a run's frames measured, and the dearest of them
// (0 while there are none).
struct RecentPeak {
  std::array<int64_t, kScreenKept> kept{};
  size_t count = 0;
  void put(int64_t us) { kept[count++ % kScreenKept] = us; }
  void clear() { count = 0; }
  bool empty() const { return count == 0; }
  int64_t peak() const {
    return empty() ? 0
                   : *std::max_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(std::min(count, kScreenKept)));
  }
};
// The frame's margin beside the board's share and the screen's, in µs: what the estimate of the
// screen's refresh may be short by.
inline constexpr int64_t kScreenMarginUs = 3'000;
// What a frame that runs a circuit's record up may take all told, in µs: the board, the
// run-up, the screen's refresh and sweep and the margin. Frames faster than real time, and the
// first after Run or a bench change, aim the board, the sweep and the refresh at it too, the
// margin on top.
inline constexpr int64_t kRunUpFrameUs = 14'000;
// The most board time, in ms, that frames held by a circuit's run-up at real time or slower
// may owe: the board makes it up in the frames after the run-up, so that the run keeps real
// time; a longer hold is a run that fell behind.
inline constexpr int64_t kOwedMostMs = 1'000;
// How long "slower than real time" stays after the last frame that fell behind, in µs of the
// frame clock.
inline constexpr int64_t kLagShownUs = 500'000;
// While frames keep falling behind within this many µs of each other, the note stays that
// long after the last one: a run a little slower than asked lags only now and then and
// would make it blink.
inline constexpr int64_t kLagRecurUs = 3'000'000;

// Whether "slower than real time" shows, frame by frame of the frame clock.
class LagHold {
 public:
  // One frame at now (µs); lagged: it fell behind. True while the note shows.
  bool frame(int64_t nowUs, bool lagged) {
    if (lagged) {
      // A run of late frames is one lag; one that comes back after frames that kept pace
      // recurs when it follows the last late frame closely.
      if (!prevLagged_) recurring_ = last_ && nowUs >= *last_ && nowUs - *last_ <= kLagRecurUs;
      last_ = nowUs;
    }
    prevLagged_ = lagged;
    if (!last_ || nowUs < *last_) return lagged;
    return nowUs - *last_ < (recurring_ ? kLagRecurUs : kLagShownUs);
  }
  void reset() {
    last_.reset();
    recurring_ = prevLagged_ = false;
  }

 private:
  std::optional<int64_t> last_;  // the last frame that fell behind
  bool recurring_ = false;       // it came within kLagRecurUs of the one before
  bool prevLagged_ = false;      // the frame before fell behind
};
inline constexpr size_t kMessagesKept = 30;
inline constexpr int64_t kSaveDelayMs = 800;

// "sandbox.code" for leds, "sandbox.code." + the stand's name otherwise.
std::string prefCode(Stand stand);
// "1", "10", "0.25": whole numbers without decimals, others in their shortest form.
std::string fmtSpeed(double factor);
// Whether the text is one of the stand's examples, unchanged, in either language.
bool isUnchangedExample(Stand stand, std::string_view text);

// Stands on which the oscilloscope takes a sweep after every frame, step and bench change.
bool acquires(Stand stand);

// What the status line says about the run.
enum class RunWord { off, running, paused, waiting, idle, sleep, halted, error };

// The status line: its text, the colour of its dot and the notes under it.
struct StatusLine {
  enum class Dot { outline, green, error };
  std::string text;
  Dot dot = Dot::outline;
  bool lagging = false;  // "slower than real time"
  bool edited = false;   // the editor text differs from the program on the board
};

// Lines the editor marks: the current one and those of error, warning and hint messages.
struct RunMarks {
  int current = 0;
  std::vector<int> errors;
  std::vector<int> warnings;
};

class SandboxSession {
 public:
  // prefs may be null or closed: then nothing is read or stored. ru picks the
  // language of example texts.
  explicit SandboxSession(base::PrefStore *prefs, bool ru = true);
  ~SandboxSession();
  SandboxSession(const SandboxSession &) = delete;
  SandboxSession &operator=(const SandboxSession &) = delete;

  // Reads the stored stand and its text, then opens the example `ex` when the
  // catalogue has it. Edits made before this keep their text.
  void restore(const std::optional<std::string> &ex = std::nullopt);
  bool ready() const { return ready_; }

  Stand stand() const { return board->stand; }
  void setStand(Stand stand, const SandboxExample *example = nullptr, bool persist = true);
  // Puts an example into the editor. When it replaced the user's own text, that text
  // can be brought back with undoLoad (true then).
  bool loadExample(const SandboxExample &example);
  bool canUndoLoad() const { return undo_.has_value(); }
  void undoLoad();

  // The editor changed. The text is stored kSaveDelayMs later (saveDue/flushSave,
  // driven by the screen's timer), at once on a stand change and on close.
  void edit(std::string text);
  const std::string &code() const { return code_; }
  bool saveDue() const { return saveStand_.has_value(); }
  void flushSave();
  void cancelSave() { saveStand_.reset(); }

  bool buildProgram();
  bool stale() const;
  void run();
  void start();
  void pause();
  void step();
  void reset();
  void stop();
  void halt();
  // One displayed frame; elapsedUs is the time since the frame clock started.
  void onTick(int64_t elapsedUs);
  void setSpeed(int index);
  // The clock of the frames' time budget, in µs from any fixed point: the screen gives the
  // wall clock (wallClock), tests a scripted one. None: every frame runs to its target, as
  // headless runs do.
  std::function<int64_t()> frameClock;
  int64_t frameTimeUs = kFrameTimeUs;
  static int64_t wallClockUs();
  // This thread's CPU time in µs, given by the screen: what it spends between the end of one
  // frame and the start of the next (its refresh and the paint that follows) is left out of
  // the board's share, so that a frame all told fits frameTimeUs. None: the board takes the
  // whole frame.
  std::function<int64_t()> cpuClock;
  static int64_t threadCpuUs();
  void setButton(bool pressed);
  void benchChanged();
  // A fresh board of the stand with its benches attached, no program and no example:
  // the headless frame starts here.
  void prepareStand(Stand stand);
  // A sweep at the board's present time on the stands that keep the scope running.
  void acquire();
  // The bench and scope presets of an example or task id; nothing for an unknown id.
  void applyPreset(const std::optional<std::string> &id);
  // Told each time an example's bench and scope setup were applied, before a task's own
  // setup: the screen keeps the circuit benches' settings of that moment, since the
  // example's notes quote the operating point of that bench only.
  std::function<void()> onPresetApplied;
  void clearMessages() { messages.clear(); }

  RunWord runWord() const;
  // Machine seconds, written with three decimals and a point ("0.000" with no program).
  std::string secondsText() const;
  StatusLine status(const SandboxL10n &t) const;
  // The editor's marks for this rebuild; while running the current line is smoothed
  // over frames (shownLine, lineHeat), so call it once per rebuild.
  RunMarks runMarks();

  SignalGen gen;
  Scope scope;
  Lab3Bench lab3;
  Lab4Bench lab4;
  TrAmp amp{gen};  // the amplifier bench of the trAmp stand
  TwoTr two{gen};  // the two-transistor bench of the twoTr stand
  AnalogBench analog{gen};  // the op-amp, filter and PWM-DAC bench of the analog stand
  mos_modes::MosBench mosBench;  // the MOSFET stand's settings, for the screen's life
  // The transistor switch's settings, for the screen's life: its board's simulation runs on them.
  tr_switch::TrBench trBench;
  std::unique_ptr<Board> board;
  std::unique_ptr<Machine> machine;
  std::optional<std::string> builtCode;
  bool running = false;
  int speed = 3;
  double zoom = 1.0;
  std::optional<double> split;  // share of the split layouts' left column; none: default
  int shownLine = 0;
  std::vector<std::pair<int, double>> lineHeat;  // in the order lines were first seen
  int64_t lastElapsed = 0;
  double targetCycles = 0;
  bool lagging = false;
  std::array<double, kLightCount> duty{};
  std::vector<SbMessage> messages;
  std::optional<std::string> exampleId;
  bool ru = true;
  // The open practicum task and its stand; cleared by loading an example, by a change to
  // another stand and by closing the task.
  std::optional<std::string> taskId;
  std::optional<Stand> taskStand;
  void closeTask() {
    taskId.reset();
    taskStand.reset();
  }

 private:
  void collect(Machine &m);
  // The machine to target in slices of board time, a circuit that follows PA8 following each,
  // until the frame's time is spent: true then.
  bool runTimed(int64_t target);
  // The machine to target in calls of at most kCallTicks, within one frame's budget of
  // instructions, stopping where a single call would.
  void runCalls(int64_t target);
  // The machine to end, or until the clock reaches deadline: true then.
  bool runSlice(int64_t end, int64_t deadline);
  void followPa8(const EdgeLog &pa8);
  // The circuit brought up to the board's time at the end of a timed frame, in pieces where
  // it cannot get there by deadline.
  // A restart, or a record already running up, keeps to runUpDeadline.
  void followTimed(PacedRecord *rec, int64_t deadline, int64_t runUpDeadline);
  // The stand's circuit bench whose record the timed frames may run up in pieces, or none.
  PacedRecord *pacedBench();
  // Whether the board waits for the record while it runs up.
  bool holdsBoard(const PacedRecord &rec) const;
  // Runs the circuit's record up to the board's time in pieces until the clock reaches
  // deadline, at least one piece: true once it is there, and the bench runs as asked again.
  bool runUp(PacedRecord &rec, int64_t deadline);
  // Where the circuit must start afresh at the board's time: the restart, none of its window.
  void beginRestart(PacedRecord &rec);
  // Every bench runs as far as asked again, at once.
  void unpace();
  // The switch stand's simulation, when the board has one.
  tr_switch::TrSwitchSim *switchSim();
  double usPerSample_ = -1;  // what a sample of a circuit's record cost the last piece; negative: not known yet
  // The stand's circuit brought up to the board's time.
  void follow();
  double usPerTick_ = -1;  // what a tick of board time cost in the last timed frame; negative: not known yet
  bool fresh_ = true;  // no timed frame since the start or the last bench change
  double peakUsPerTick_ = 0;  // the dearest tick of a slice in the last timed frame, when it ran out of time
  double edgesPerTick_ = 0;  // PA8's edges a tick in the last timed slice, when a circuit follows it
  int64_t sweepUs_ = 0;    // what the last timed frame's scope sweep took
  RecentPeak sweeps_;      // and the ones before it in this run
  LagHold lagHold_;
  // The screen's last refreshes between frames of this run (µs of CPU), and where the last
  // frame ended on cpuClock (none: no frame since the run started or the bench changed, so
  // the gap is not a refresh).
  RecentPeak screens_;
  std::optional<int64_t> screenFrom_;
  // What the screen's next refresh is taken to cost: the dearest of the last kept, at most
  // kScreenMostUs; 0 without cpuClock.
  int64_t screenUs() const;
  bool lagShown_ = false;
  // The last timed frame was held where it began by a circuit's record running up; the board
  // owes the time such frames held it (at real time or slower), and makes it up in the frames
  // after, each leaving the screen its share; the board time this frame is due on its own.
  bool heldUp_ = false;
  bool spared_ = false;  // or its board's share was cut to leave the screen its first refresh
  bool owing_ = false;
  double owed_ = 0;         // the board time owed after the last frame, ticks
  int64_t owingSince_ = 0;  // the frame clock when it began to owe
  int64_t frameDue_ = 0;
  // What a tick of board time cost the last timed frame that moved the board, the circuit's
  // record brought up with it included (since: the clock after any run-up, at: the board's
  // time then); negative: not known yet.
  double frameUsPerTick_ = -1;
  void noteFrameCost(int64_t since, int64_t at);
  int64_t sliceTicks_ = 0;  // the board time the last timed slice ran; 0: none yet
  void forgetFrameCosts();
  // Makes the board of a stand and attaches the benches to it, in the sandbox's order.
  void newBoard(Stand stand);
  std::array<double, kLightCount> smooth(const std::array<double, kLightCount> &sample) const;
  void resetDuty() { duty = board->sampleDuty(); }
  bool storeOpen() const { return prefs_ && prefs_->isOpen(); }
  void store(Stand stand, const std::string &text);

  base::PrefStore *prefs_;
  std::unique_ptr<Program> program_;
  std::string code_;
  bool ready_ = false;
  bool editedEarly_ = false;
  std::optional<Stand> saveStand_;
  struct Undo {
    Stand stand;
    std::string text;
    std::optional<std::string> exampleId;
  };
  std::optional<Undo> undo_;
};

}  // namespace sandbox
