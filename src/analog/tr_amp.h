#pragma once
// The transistor amplifier bench of the trAmp stand: six small circuits driven by
// generator CH1 through an attenuator, run lazily in board time on a TrNet, their nodes
// recorded in rings that the oscilloscope, the PA0 input and the readouts read.
#include <array>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analog/paced.h"
#include "analog/period_copy.h"
#include "analog/src_map.h"
#include "analog/tr_net.h"
#include "board/bench.h"
#include "board/signal_gen.h"

namespace sandbox {

class Board;
class Scope;

enum class TrAmpMode { ce, follower, classB, classAB, mosfet, schmitt };
enum class TrAmpRegion { cutoff, active, saturation };

// "ce", "follower", "classB", "classAB", "mosfet", "schmitt".
const char *trAmpModeName(TrAmpMode m);
// "cutoff", "active", "saturation".
const char *trAmpRegionName(TrAmpRegion r);

// The operating point of a restart. In the MOSFET mode: drain current, Vds, Vgs.
struct TrQ {
  double ic = 0;
  double vce = 0;
  double vbe = 0;
  TrAmpRegion region = TrAmpRegion::cutoff;
  std::optional<double> gain;
  std::optional<double> rOut;
};

struct TrReadout {
  std::optional<double> gain;
  std::optional<double> phase;  // degrees
  std::optional<double> thd;    // %
  std::vector<double> harmonics;  // 2nd..7th, % of the fundamental
  std::optional<double> thUp;
  std::optional<double> thDown;
  // The most the input moved, around a crossing the thresholds were read at, over the
  // Schmitt trigger's switching time before it (kThSwitch, or a step where that is longer).
  double thJump = 0;
  // The generator's period spans fewer than kBandSteps of the record's steps, or its pulse
  // (or a square's shorter level) fewer than kPulseSteps: the record cannot show the
  // waveform, and no figure is given.
  bool aboveBandwidth = false;
  // The record's steps a period; THD and the harmonics are left out below kHarmSteps
  // (harmCut), and above it taken back by what reading between the steps takes off them.
  double periodSteps = 0;
  bool harmCut = false;
  // The gain is read alike from input and output, so what the lines between the steps lose
  // cancels in it; but at n steps a period the harmonics n ± 1 fold onto the fundamental,
  // and those of a stage that distorts may move it past its last digit (class B 2 % at 8
  // steps, 1 % at 10): the gain is lost where they may (gainCut; gainSteps about where it
  // is back), and kept where the stage is clean (the common emitter's −34.1 at 8 steps).
  bool gainCut = false;
  int gainSteps = 0;
};
inline constexpr double kBandSteps = 8;
// The Schmitt trigger's switching time, ticks (its nodes' 1 nF through 4.7 kΩ, 5 µs), and
// the most the input may move in it where only one threshold was crossed, volts (a quarter
// of the thresholds' gap where both were).
inline constexpr double kThSwitch = 360;
inline constexpr double kThJump = 0.05;
// The step of a record fed by noise, whatever the Freq knob says: the generator's noise takes
// a new value every 0.5 µs, and a circuit fed it answers to each.
inline constexpr double kNoiseStep = 36;
inline constexpr double kPulseSteps = 2;
// Whether channel c, on, is too fast for a record stepping step ticks: its period under
// kBandSteps steps, or its pulse, or a square's or pulse's shorter level, under kPulseSteps.
// Never for noise, which has no period.
bool beyondStep(const GenChannel &c, double step);
// Where a record stepping `step` ticks starts its grid within a step, for channel c running on
// with a wave: half a step past the start of the wave's period, so that the samples fall at
// the same places in the period whatever the wave's phase. 0 for noise, off or other modes.
double waveAnchor(const GenChannel &c, double step);
// How often channel c's output repeats, in ticks: its period running on, the fewest
// modulation periods (up to kModPeriods) in which the carrier makes whole cycles; 0 where
// it does not repeat (off, noise, bursts, sweeps).
inline constexpr int kModPeriods = 16;
double repeatT(const GenChannel &c);
// How often channel c's output repeats, in ticks, counting the slow repeats repeatT leaves
// out: an internal burst's period, a sweep's time, a modulation whose carrier makes whole
// cycles within kSlowModPeriods of its periods; 0 for noise, gated or manual bursts.
inline constexpr int kSlowModPeriods = 64;
double slowRepeatT(const GenChannel &c);
// Whether two channels have the settings a repeating source's output depends on alike.
bool sameSource(const GenChannel &c, const GenChannel &o);

// The bias divider's lower resistor: at the default setting, at setting 1 and at 0.
struct BiasRange {
  double def;
  double hi;
  double lo;
};
std::optional<BiasRange> biasRange(TrAmpMode m);
// lo · (hi / lo)^s with s clamped to 0..1.
double biasOf(const BiasRange &r, double s);

struct TrProbe {
  int id;
  const char *node;
  const char *label;
};
const std::vector<TrProbe> &trAmpProbes(TrAmpMode m);

// The record's length in samples: this, or twice it where the step is short (TrAmp::ringLen).
inline constexpr int kRingLen = 32768;
// The most samples the record grows to for a wide screen.
inline constexpr int kRingMost = 262144;
// How far ahead of the board's time the timers search an input for its next edge, ticks.
inline constexpr double kLookAhead = 1'440'000;
// The steps one search of PA0 may solve ahead of the board: at the coarse steps of a plain
// source the timers' whole reach, at noise's 0.5 µs a few milliseconds, so that the frame
// that turns noise on (or a modulation at fine steps) pays for no more than that.
inline constexpr double kScanReach = 8192;
inline constexpr int kProbeIn = 200;
inline constexpr int kProbeOut = 204;

// Work done a step at a time: each resume runs one step on and stops, until the work ends.
// A restart's settling runs so, to its end at once, or in the pieces of a paced record.
class SteppedWork {
 public:
  struct promise_type {
    SteppedWork get_return_object() { return SteppedWork(std::coroutine_handle<promise_type>::from_promise(*this)); }
    // It runs at once up to its first step: what comes before decides whether there is any.
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    std::suspend_always yield_value(int) noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
  };
  SteppedWork() = default;
  explicit SteppedWork(std::coroutine_handle<promise_type> h) : h_(h) {}
  SteppedWork(SteppedWork &&o) noexcept : h_(o.h_) { o.h_ = {}; }
  SteppedWork &operator=(SteppedWork &&o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  SteppedWork(const SteppedWork &) = delete;
  SteppedWork &operator=(const SteppedWork &) = delete;
  ~SteppedWork() {
    if (h_) h_.destroy();
  }
  // Whether there is work left.
  explicit operator bool() const { return h_ && !h_.done(); }
  // One step on; false once the work has ended.
  bool resume() {
    if (!*this) return false;
    h_.resume();
    return !h_.done();
  }

 private:
  std::coroutine_handle<promise_type> h_;
};

class TrAmp : public ScopeNodes, public PacedRecord {
 public:
  explicit TrAmp(SignalGen &gen);
  TrAmp(const TrAmp &) = delete;
  TrAmp &operator=(const TrAmp &) = delete;

  SignalGen &gen;
  TrAmpMode mode = TrAmpMode::ce;
  double vcc = 9;
  bool bypass = true;
  bool heavyLoad = false;
  double att = 0.1;
  std::map<TrAmpMode, double> biasByMode;

  // Run state.
  std::unique_ptr<tr_amp::TrNet> net;
  bool settling = false;
  double mean = 0;
  bool dirty = true;
  std::map<int, std::vector<double>> rings;
  std::map<int, int> probeNode;
  double dt = 72;
  double t0 = 0;
  // The grid's start within a step (waveAnchor, 0 where the source has no wave's period) and
  // sample 0's step on it.
  double gridA = 0;
  int64_t gridK0 = 0;
  int64_t count = 0;
  std::optional<TrQ> q;
  std::optional<bool> pinState;
  Scope *scope = nullptr;
  bool attached = false;
  // Channel 1's settings at the last restart, compared whole rather than hashed.
  using GenKey = std::array<double, 15>;
  GenKey sig{};
  std::map<int, double> dcV;
  // Whether the DC solve of the last restart converged; if not, q's and dcV's voltages
  // are NaN, and the readouts start at sample validFrom (1), after the failed point.
  bool dcOk = true;
  int64_t validFrom = 0;

  // What the solver gave up on, over the bench's life: DC points that did not converge,
  // intervals kept at their start after ten halvings. Also the steps and Newton passes run
  // (a step copied from the period before among them, and counted in `copied` too).
  int64_t dcFailed = 0;
  int64_t stepsGivenUp = 0;
  int64_t steps = 0;
  int64_t copied = 0;
  int64_t mapped = 0;  // read from the source's map, counted in steps too
  int64_t passes = 0;
  int64_t restarts = 0;
  // True: every step by the net's plain Newton from the last sample, none copied, carried
  // from the periods before or solved by the transistors' nodes alone (the tests compare).
  bool plainSteps = false;
  // True: a restart past the run's start begins its window at the bias point of a mean
  // input, as at the run's start, not at the wave's settled state.
  bool plainStart = false;
  // Restarts whose window began at the wave's settled state (settlePeriodic), and the steps
  // they solved to find it (not counted in steps, which are the record's).
  int64_t settled = 0;
  int64_t settleSteps = 0;
  // The tables noise's carry took (NoiseCarry).
  int64_t noiseTables = 0;

  // The samples the record holds since the last restart: a power of two, kRingLen or more.
  int64_t ringLen() const { return ringLen_; }
  // Samples solved ahead of a timer's scan and not shown yet.
  int64_t solvedAhead() const { return next_ - count; }

  // The main transistor of the current net, or none; replaced with the net.
  const tr_amp::TrBjt *bjt() const { return bjt_; }
  const tr_amp::TrMos *mos() const { return mos_; }

  // Settings.
  void setMode(TrAmpMode m);
  void setVcc(double v);
  void setAtt(double a);
  void setBypass(bool b);
  void setHeavyLoad(bool h);
  double bias() const;
  void setBias(double value);
  std::optional<double> r2() const;
  double rLoad() const;
  void defaults();
  void changed() { dirty = true; }

  // Run cycle.
  void advance(int64_t t);
  bool restartDue(double t) const override;
  // While the restart's settling runs, its steps count as samples before t0, so that a paced
  // run-up sees it move a step at a time and sizes its pieces by what a step costs: the steps
  // it is expected to take yet, and past them ever smaller shares of a sample, one a piece.
  double nextSampleT() const override {
    if (settle_) return t0 - settleAhead() * dt;
    return sampleAt(count);
  }
  // Sample k's time: on the grid from gridA (gridK0 steps to t0), so that a restart's samples
  // fall on the very ticks of the run from Run, to the last bit, and at the same places in the
  // wave's period whatever its phase.
  double sampleAt(int64_t k) const { return gridA + static_cast<double>(gridK0 + k) * dt; }
  // Whether the restart's settling is still under way (only where the record is paced).
  bool settlePending() const { return static_cast<bool>(settle_); }
  double sampleT() const override { return dt; }
  void advanceTo(double t) override { advance(static_cast<int64_t>(t)); }
  double voltsAt(int id, double t) const;
  GenKey genSig() const;
  double srcAt(double t) const;
  double srcMean() const;

  // Readouts.
  // Read over the samples up to the board's time t: the timers' searches of PA0 run the
  // record ahead of it by however far they looked, and what the panel shows must not
  // depend on that. Infinite: up to the newest sample.
  TrReadout analyze(double t = INFINITY) const;
  // What the panel shows at the board's time t: analyze(t) once the record reaches t. While a
  // paced record still runs up to t (a restart's settling and window, over several frames with
  // the board held), the last readout shown on the same mode, as the scope keeps its last
  // sweep: a part of the window is no measurement of the circuit.
  TrReadout shownReadout(double t);
  // The samples a run asked whole up to t holds: those at or before t, at most count.
  int64_t countAt(double t) const;
  // The step for channel 1's period: P / 200 (P / 400 in the Schmitt mode), clamped to
  // 36..3600 ticks; the period is 72000 ticks with the output off; kNoiseStep for noise.
  double nominalStep() const;
  // The record's step: nominalStep, or a little less where the source repeats (repeatT)
  // every so many steps and a fraction: the repeat's next whole share.
  double fineStep() const;
  // Whether channel 1's period (or pulse) is too short for the nominal step. A restart
  // then holds the source at its mean.
  bool aboveBandwidth() const;
  // Over the samples from a up to b, a sample's time.
  TrReadout thresholds(double a, double b) const;
  double quiescent() const;
  const std::vector<TrProbe> &nodes() const { return trAmpProbes(mode); }

  // Scope nodes.
  std::vector<int> probes() override;
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &board, int id) override;
  double sampledFrom(int id) override;
  double stepT() override { return dt > 1 ? dt : 1; }
  bool followsPa8() const override { return false; }

  // The sandbox's side.
  void attach(Board &board, Scope &scope);
  void fixProbes(Scope &scope);
  std::optional<bool> pinIn(int port, int pin, int64_t t);
  // A timer's search of PA0 for a change, read by read as pinIn would be asked.
  bool pinScan(int port, int pin, int64_t from, int64_t to, bool level, int64_t step, std::optional<int64_t> &found);
  // The first tick after from at which a read of PA0 might not give level, or might move
  // the comparator; from when there is none; never for another pin (nothing drives it).
  int64_t pinQuietUntil(int port, int pin, int64_t from, bool level);
  // How far past from a timer may search PA0 ahead of the board: kScanReach steps past
  // from, or the record's newest sample where it already reaches further.
  int64_t pinReach(int port, int pin, int64_t from) const;

 private:
  std::unique_ptr<tr_amp::TrNet> build();
  // The trigger's limited Newton passes before a step is halved.
  static constexpr int kSwitchLimited = 20;
  void restart(double t);
  // The record's length for the step and the scope's screen; the rings grown to it where
  // the screen widened since the restart; rec_, ringOf_ and outRing_ pointed at the rings.
  int64_t ringWanted() const;
  void fitScreen();
  void pointRings();
  // The net at t0 as a run from Run leaves it once its coupling capacitors have settled to
  // a wave that repeats: their voltages that one period of it brings back where they were,
  // by Newton over a period's run, a step at a time (run whole, or paced in pieces: the same
  // steps either way). None, the net left at its DC point, where the stage has no coupling
  // capacitors or the source does not repeat within kMostSettlePer steps (within
  // kMostSettleLong, by settleLong).
  SteppedWork settlePeriodic();
  static constexpr double kMostSettlePer = 4096;
  // The same for a source that repeats only every kMostSettlePer to kMostSettleLong steps
  // (slowRepeatT), in the sandbox's timed frames as in a call asked whole: Newton
  // over the long period from a derivative taken over a stretch of kSettleStretch steps, at
  // most kSettleLongRuns runs of the period (within the first period after Run, over the
  // next one where a period is whole steps, or else the run from Run itself); on the
  // settings of the orbit kept, from it.
  SteppedWork settleLong();
  static constexpr int64_t kMostSettleLong = 262144;
  static constexpr int64_t kSettleStretch = 1024;
  static constexpr int kSettleLongRuns = 6;
  static constexpr double kSettleLongMiss = 5e-6;
  // The settled orbit of the last long settling, the net's whole state every kOrbitEvery
  // steps of the period from tick a; kept while restarts find the settings unchanged.
  struct Orbit {
    std::vector<double> states;
    int64_t per = 0;
    double a = 0, dt = 0;
    GenChannel gen;
  } orbit_;
  static constexpr int64_t kOrbitEvery = 64;
  // Noise into a stage with coupling capacitors never repeats, and the run from Run carries
  // the noise's whole history in them. Their state is carried from a known one (the DC point
  // at tick 0, or the record's last sample) to the window's start a step at a time, each step
  // read off a table over the source's value: the capacitors' change in one step of the net,
  // and its derivative by their voltages, taken about the voltages `at` (taken afresh where
  // they move further than kNoiseRecentre from them). The capacitors move microvolts a step,
  // so one step is the net's to well under a microvolt, at a few dozen ns.
  struct NoiseCarry {
    std::vector<double> at, tab;
    double lo = 0, h = 0;
    // The state carried in: the capacitors' voltages at tick fromT (NaN: from the DC point at 0).
    std::vector<double> from;
    double fromT = NAN;
  } noise_;
  static constexpr int kNoiseGrid = 512;
  static constexpr double kNoiseRecentre = 1e-3;
  // A table costs the net's steps over its grid: one taken sooner than this many steps after
  // the last gives way to as many of the net's own.
  static constexpr int64_t kNoiseByNet = 4096;
  // How many table steps one step of a paced run-up counts for: about what one of the
  // record's own steps costs. A carry of at most kNoiseAtOnce steps (a few ms) is not paced.
  static constexpr int kNoisePerYield = 16;
  static constexpr int64_t kNoiseAtOnce = 131072;
  // The run from Run's capacitor voltages at each whole cycle of the noise (kNoiseCycle
  // steps) carried so far, on the settings they were carried on.
  static constexpr int64_t kNoiseCycle = 1000003;
  // The settings a state of the run was taken on.
  struct RecKey {
    TrAmpMode mode = TrAmpMode::ce;
    double vcc = 0;
    bool bypass = false, heavyLoad = false;
    double att = 0;
    std::optional<double> r2;
    double dt = 0;
    GenChannel gen;
    static RecKey of(const TrAmp &amp);
    bool same(const TrAmp &amp) const;
    bool same(const RecKey &o) const;
  };
  struct NoiseMarks : RecKey {
    std::vector<std::vector<double>> at;
    // Where the noise runs on (no burst or modulation), the state its cycle brings back
    // (fixed), the cycle's derivative about it (J), and the state along that cycle every
    // kNoiseOrbitEvery steps with its derivative by the cycle's start: any state past the
    // second mark follows from the nearest of them and what is left of the start. Tried once.
    bool tried = false;
    std::vector<double> fixed, J;
    std::vector<std::vector<double>> orbit, orbitT;
  } marks_;
  static constexpr int64_t kNoiseOrbitEvery = 8192;
  static constexpr double kNoiseFixedMiss = 1e-7;
  bool noiseCarried() const;
  void noiseTable(const std::vector<double> &at);
  SteppedWork settleNoise();
  // The capacitors x carried over `steps` steps from tick `from`; with `tangent`, its
  // derivative by their start too (none where the net's own steps were taken), with `along`,
  // x every kNoiseOrbitEvery steps.
  struct NoiseRun {
    std::vector<double> *tangent = nullptr;
    std::vector<std::vector<double>> *along = nullptr, *alongT = nullptr;
    bool tangentOk = true;
  };
  SteppedWork carryNoise(std::vector<double> &x, double from, int64_t steps, NoiseRun &opt);
  // The net at `end` from the orbit kept, for a period of per steps; false where it does not
  // serve (another period, step or source).
  bool replayOrbit(int64_t per, double end);
  // The settling under way, the steps it is expected to take yet, and the pieces run past
  // them: a paced record runs it up in pieces, the window's first sample recorded once it
  // ends (settleOn).
  SteppedWork settle_;
  int64_t settleOver_ = 0;
  double settleAhead() const {
    return settleLeft_ > 0 ? static_cast<double>(settleLeft_) + 1 : 1 / static_cast<double>(1 + settleOver_);
  }
  // The last readout shownReadout gave from a whole record, and the mode it was read on.
  std::optional<TrReadout> shown_;
  TrAmpMode shownMode_ = TrAmpMode::ce;
  int64_t settleLeft_ = 0;
  // Runs the settling on, at most up to the virtual sample time t; whether it has ended, the
  // window's first sample recorded, and t lowered to what a paced piece leaves the window.
  bool settleOn(double &t);
  void firstSample();
  // The period, in steps, the record copies from the period before; 0 where it copies none.
  int64_t copyPer() const;
  // The source the settling settles to.
  GenChannel settleGen_;
  // Whether an advance runs the record on (or its settling) rather than starting afresh.
  bool runsOn() const;
  // The run from Run's state at sample k of its grid (tick gridA + k·dt): the net's whole solution,
  // on the settings it was taken on. A restart carries its start from the latest one before
  // its window (or from the DC point at the grid's start), as the run from Run steps through the gap.
  struct StartMark : RecKey {
    int64_t k = -1;
    std::vector<double> v;
  };
  std::vector<StartMark> startMarks_;
  // The settings of the record under way (k 0), or none (k −1).
  StartMark recSettings_;
  static constexpr size_t kStartMarks = 4;
  // Before a restart: the record's last shown sample, a state of the run on its settings.
  void keepStartMark();
  // The window's start carried from the latest known state, steps as the record's, where
  // the carry takes no more than kCarryMost steps (or, where the source repeats every per
  // steps, no more than the settling itself would); under a repeating source otherwise, the
  // settled orbit moved by what is left of the known state's deviation from it, carried on
  // by the period map's derivative once that deviation is under kCarryLinear, or once a
  // period's run misses that line, times the periods left, by under kCarryMiss volts (the line
  // learning each run's move between; a long period's line, of its moves from period to period,
  // over two periods). done: the net stands at t0.
  SteppedWork carryStart(bool &done);
  static constexpr int64_t kCarryMost = 1048576;
  static constexpr double kCarryLinear = 1e-3;
  static constexpr double kCarryMiss = 1e-8;
  // The end of the period settlePeriodic's Newton settles (t0 unless set).
  double settleEnd_ = NAN;
  // The last restart's window, in steps.
  double windowSteps_ = 0;
  bool inCarry_ = false;
  // Steps of a settling: one period by the net's plain Newton from a, steps k0..k1 from
  // `from` as the record steps them (the transistors' nodes alone from the curve through the
  // last solutions, keeping the net's state every kOrbitEvery steps where keep is set).
  SteppedWork plainPeriod(double a, int64_t per);
  struct SettleRun {
    std::vector<double> last, prev, older, along;
    bool keep = false;
  };
  SteppedWork settleRun(SettleRun &r, double from, int64_t k0, int64_t k1);
  size_t stateWidth() const;
  void saveState(std::vector<double> &out) const;
  void saveState(double *out) const;  // stateWidth() values
  void loadState(const double *in);
  static constexpr int kSettleIters = 8;
  static constexpr double kSettleMiss = 1e-9;
  void run(double t);
  // The DC point where the restart's solve did not converge: Newton again from the state a
  // power-up from rest reaches with the source at its mean.
  bool dcFromRest(double t);
  // One step of the record to tc, Newton starting from the curve through the last three
  // solutions (the line through two, early on) where that is safe; from the last
  // solution where that start does not converge within a few passes.
  void stepTo(double tc);
  // Whether both of the trigger's transistors conduct at v: the loop's gain may then pass 1,
  // and a step's equations have more than one root near. There the whole system's Newton
  // from the last solution takes the step, as every step solved does: the passes over the
  // junctions alone may land on another root (the output 0.6 V apart at the switch).
  bool switching(const double *v) const;
  static constexpr double kLoopVbe = 0.5;
  std::array<int, 2> loopB_{-1, -1};
  int loopE_ = -1;
  // tryStepReduced, undone (false) where it ends with the trigger's loop closed.
  bool reducedUnlessSwitching(double tc);
  std::vector<double> switchSave_;
  void record(int64_t k) { record(k, net->v.data()); }
  void record(int64_t k, const double *v);
  // Where steps start from the periods before and the kept factors serve, the next samples
  // up to t, at most a block of them, solved together (TrNet::keptBlock) and recorded, as
  // stepTo would one by one; how many were taken (0: none, stepTo goes on).
  int64_t stepBlock(double t);
  // Samples solved so far; those from count on are not shown yet (solved ahead of a
  // timer's scan), and live in the period history alone.
  int64_t next_ = 0;
  // Blocks solved up to t, none of them shown; where a block cannot be taken, nothing.
  void solveAhead(double t);
  // Shows the samples solved ahead up to t; the next one.
  void reveal(double t);
  void showNext();
  // The unknowns of sample k's start from the periods before: the line through the last
  // two, or the curve through the last three once there are three.
  void predictFromPeriods(int64_t k, double *p);
  // Forgets the samples solved ahead: the net goes back to the last shown one.
  void dropAhead();
  // The net takes up the history's last samples before `count` and steps on from them.
  void takeUpHistory();
  // Takes up a change of the settings the source reads (srcSame).
  void checkSrc();
  // A timer's scan is under way: the source's settings were compared at its start.
  bool inScan_ = false;
  // The record's settings have been compared with the source's in this scan (a read per
  // step under noise): nothing changes the generator during one.
  bool recCheckedInScan_ = false;
  static constexpr int kBlock = 64;
  // The next block's length, and samples left before blocks are tried again.
  int64_t blockLen_ = 8;
  int blockPause_ = 0;
  std::vector<double> blockP_, blockH_;
  std::vector<int> blockSlots_;
  TrQ makeQ() const;

  const tr_amp::TrBjt *bjt_ = nullptr;
  const tr_amp::TrMos *mos_ = nullptr;
  int64_t ringLen_ = kRingLen;
  // The source held at its mean since the last restart (above the bandwidth).
  bool held_ = false;
  // A net without memory (the push-pull stages) under a source that does not repeat:
  // its solution as a function of the source's value, solved on a net of its own whose
  // source stands at mapS_ (SrcMap).
  SrcMap map_;
  double mapS_ = 0;
  std::unique_ptr<tr_amp::TrNet> mapNet_;
  void startMap();
  // Sample `count` at tc from the map; false where the map does not serve it.
  bool mapStep(double tc);
  // Noise into a net with memory: the source jumps every step while the capacitors hardly
  // move, and the curve through the last samples misses it. Per point of a grid over the
  // source's range, the last solution solved at a source near it and that source; a step
  // starts from the last solution moved by the table's change between the two sources.
  struct Jumps {
    static constexpr int kBins = 1024;
    double lo = 0, h = 0;
    size_t n = 0;  // 0: off
    std::vector<double> state, src;
  } jumps_;
  void startJumps();
  // Where source value s lies on the table: the grid's point below it (i) and the share of
  // the way to the next (w), or false where either has no solution or they lie too close.
  bool jumpAt(double s, size_t &i, double &w) const;
  void jumpStart(double from, double to);
  static constexpr double kJumpOut = 0.05;
  // The step just solved at source value s, into the table.
  void jumpLearn(double s);
  // The periodic steady state, over the net's whole solution at each of the last three
  // periods and three samples (a step starts from three periods back).
  PeriodCopy copy_;
  // The longest period followed (a frequency modulation's at the shortest step).
  static constexpr int64_t kMaxRepeat = 32768;
  // Steps left before a step starts from the period before again, after one that missed.
  int periodPause_ = 0;
  // The same for the kept factors alone.
  int chordPause_ = 0;
  static constexpr int kPeriodPause = 32;
  // The steps tried from the period before by the kept factors, and those that missed,
  // over the period under way; before sample keptOffUntil_ none is tried.
  int64_t keptTries_ = 0, keptMisses_ = 0, keptOffUntil_ = 0;
  static constexpr int64_t kKeptOffPeriods = 8;
  void keptMissed(bool miss);
  // A step by the factors kept from a period before ends once its update is below this:
  // with factors that close, what remains is a small share of it.
  static constexpr double kKeptTol = 1e-9;
  // Per sample of the period, the period its factors were taken in.
  std::vector<int64_t> slotAt_;
  static constexpr int64_t kSlotAge = 1024;
  size_t srcNode_ = 0;
  int srcNode() {
    if (srcIdx_ < 0) srcIdx_ = net->idx("src");
    return srcIdx_;
  }
  int srcIdx_ = -1;  // the net's source node, looked up once a net
  // srcAt's last time and answer, forgotten with a restart or a change of the source.
  mutable double srcMemoT_ = NAN, srcMemoV_ = 0;
  // An idle stretch between bursts: its ticks, its voltage and the settings it holds for.
  struct Idle {
    double from = NAN, to = NAN, v = 0;
    double period = 0;
    int cycles = 0;
    IdleLevel level{};
    double att = 0;
    Idle() = default;
    Idle(double f, double e, double volts, const GenChannel &c, double a)
        : from(f), to(e), v(volts), period(c.burstPeriod), cycles(c.burstCycles), level(c.idleLevel), att(a) {}
    bool same(const GenChannel &c, double a) const {
      return c.burstPeriod == period && c.burstCycles == cycles && c.idleLevel == level && a == att &&
             c.mode == GenMode::burst && c.burstType != BurstType::gated && c.burstSource == BurstSource::internal;
    }
  };
  mutable Idle idle_;
  // How far the curve through the last samples may miss the source at the next step for a
  // step to start from it.
  static constexpr double kCurveMiss = 1e-4;
  static constexpr double kSamePeriod = PeriodCopy::kSame;
  // Where the source repeats: its value at each sample of the period, worked out the first
  // time, for as long as channel 1 stays srcGen_ in every field (the signature leaves some
  // out). Empty where it does not repeat.
  std::vector<double> srcCache_;
  GenChannel srcGen_;
  double srcCached(int64_t k, double tc);
  bool srcSame() const;
  // The net's fixed nodes at the step in progress, in its order; src is srcFixed_.
  std::vector<double> fixedAt_;
  std::vector<size_t> fixedNode_;
  size_t srcFixed_ = 0;
  // Sample k's place in the period and the period's number, followed one sample at a time
  // (a division only after a jump).
  int64_t phaseK_ = -2, phase_ = 0, periodNo_ = 0;
  int64_t phaseOf(int64_t k);
  // Sample `count` solved: into the history; copying starts once a period repeats.
  void notePeriod();
  // Sample `count` copied from a period before; false (and the net set to step on from
  // the last samples) when the source at tc is not what it was then.
  bool copyOn(double tc);
  // The solutions at the two sample times before the net's present one, the older first,
  // and how many of them this restart has (0..2); lastV_ keeps the present one during a step.
  std::vector<double> olderV_, prevV_, lastV_;
  int havePrev_ = 0;
  // (node index, ring) of each probe, for recording without lookups.
  std::vector<std::pair<int, double *>> rec_;
  // The ring of probe kProbeIn + i, or none: the scope's sweep reads one per point.
  std::array<const std::vector<double> *, 8> ringOf_{};
  // Whether channel 1 still has the settings of the last restart, bit for bit.
  bool sigSame() const;
  // advance, told whether the net may run on (a net, clean, recorded, the same key).
  void advanceIf(double t, bool same);
  // What an advance to t does, told as advanceIf is.
  enum class Onward { run, none, restart };
  Onward onward(double t, bool same) const;
  // PA0's comparator at t, the bench already advanced to t.
  bool pinLevel(double t);
  // The OUT probe's ring, which every pin read interpolates; none when the mode has no OUT.
  const std::vector<double> *outRing_ = nullptr;
  // Per OUT sample, which side of the comparator's whole band it lies on (kAbove, kBelow,
  // or 0 inside the band or NaN): a read between two samples on one side needs no more.
  std::vector<uint8_t> side_;
  // Per OUT sample, the first sample of the run on its side that it ends.
  std::vector<int64_t> runFrom_;
  static constexpr uint8_t kAbove = 1, kBelow = 2;
  // The side of an OUT value. The margins keep an interpolation's rounding inside the side;
  // the clamp in pinLevel moves no value across the band.
  static uint8_t sideOf(double o) { return o >= 1.7 + 1e-9 ? kAbove : o <= 1.5 - 1e-9 ? kBelow : 0; }
  // Per level and OUT sample, the first sample of the run that a comparator already at that
  // level reads forward as that level (on its side or inside the band); k + 1 where sample k
  // itself may not. Inside the band a forward read keeps the comparator's state, so a scan
  // at that level passes over the band's samples as over its side's.
  std::array<std::vector<int64_t>, 2> keepFrom_;
  // Per level and OUT sample, the last sample up to it on that level's side (-1 for none):
  // where a look back into the band finds the comparator's state.
  std::array<std::vector<int64_t>, 2> sideAt_;
  static bool keeps(double o, bool level) { return level ? o > 1.5 + 1e-9 : o < 1.7 - 1e-9; }
  // A read at t is forward (it sets the comparator, not a look back) and finds it at level.
  bool forwardAt(double t, bool level) const { return pinState && *pinState == level && !(t < pinT_); }
  // pinScan's read at t when the net need not run and both samples it reads lie on one
  // side: the level, with pinLevel's effect on the comparator. -1 when the full read is due.
  int heldLevel(double t);
  // The last of the probes lo + k·step (or to) that all read `level` from held samples of
  // one run, the comparator set as those reads leave it; lo when there is none.
  int64_t skipHeld(int64_t lo, int64_t to, int64_t step, bool level);
  // Before skipHeld: shows the samples solved ahead that its probes would read as held.
  void revealHeld(int64_t lo, int64_t to, int64_t step, bool level);
  // The samples ringAt interpolates at t.
  std::pair<int64_t, int64_t> samplesAt(double t) const;
  // How far the run of OUT samples on one side from runA_ was last followed: the first
  // sample off it (runEnd_), or none yet up to runSeen_. For the restart runRestart_.
  int64_t runA_ = -1, runSeen_ = -1, runEnd_ = -1, runRestart_ = -1;
  uint8_t runSide_ = 0;
  // The last answer of pinQuietUntil, which holds for any later from before it while no
  // sample, restart or forward read comes between.
  struct QuietMemo {
    int64_t from = 0, until = 0, count = -1, restarts = -1;
    double pinT = 0;
    bool level = false;
  } quietMemo_;
  // The time of the latest pin read, and how far back a look-back searches.
  double pinT_ = 0;
  static constexpr int kSamplesBack = 200;
};

// The amplifier setups of the examples, applied after the defaults.
using TrAmpSetup = std::function<void(TrAmp &)>;
const std::map<std::string, TrAmpSetup, std::less<>> &trAmpSetups();

struct TrAmpPreset {
  // Defaults, then the example's setup; nothing for an id without one.
  static void preset(TrAmp &amp, const std::optional<std::string> &id);
};

}  // namespace sandbox
