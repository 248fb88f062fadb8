#pragma once
// The op-amp, filter and PWM-DAC bench of the analog stand: fourteen small circuits on
// a TrNet, driven by generator CH1 or by the program's PA8, recorded in rings that the
// scope reads, with readouts by formula, from the record and in the frequency domain.
#include <array>
#include <cstdint>
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <initializer_list>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "analog/last_ring.h"
#include "analog/paced.h"
#include "analog/period_copy.h"
#include "analog/tr_net.h"
#include "board/bench.h"
#include "board/signal_gen.h"

namespace sandbox {

class Board;
class Scope;

enum class AnMode {
  nonInv, inv, follower, comparator, schmitt, integrator, differentiator,
  rcLow, rcHigh, rc2, lcSeries, lcParallel, bandPass, pwmDac
};
enum class AnGroup { opamp, filter, pwm };

inline constexpr int kAnModeCount = 14;
// "nonInv", "inv", …, "pwmDac".
const char *anModeName(AnMode m);

inline constexpr std::array<double, 5> kAnRf{10e3, 22e3, 47e3, 100e3, 220e3};
inline constexpr std::array<double, 3> kAnR2{47e3, 100e3, 220e3};
inline constexpr std::array<double, 3> kAnC{1e-9, 10e-9, 100e-9};
inline constexpr std::array<double, 3> kAnNoise{0, 0.05, 0.2};
inline constexpr std::array<double, 13> kAnFilterR{10,   22,    47,    100,   220,   470,  1e3,
                                                   2.2e3, 4.7e3, 10e3, 22e3, 47e3, 100e3};
inline constexpr std::array<double, 4> kAnFilterC{1e-9, 10e-9, 100e-9, 1e-6};
inline constexpr std::array<double, 3> kAnFilterL{1e-3, 10e-3, 100e-3};
inline constexpr std::array<double, 7> kAnPwmR{1e3, 2.2e3, 4.7e3, 10e3, 22e3, 47e3, 100e3};
inline constexpr std::array<double, 3> kAnPwmC{10e-9, 100e-9, 1e-6};

// One passive part of a filter netlist: "R", "C" or "L" between two nodes.
struct AnPart {
  std::string kind;
  std::string a, b;
  double value;
};

struct AnBode {
  double f = 0;
  double mag = 0;
  double phase = 0;  // degrees
  double db() const;
};

struct AnSignal {
  std::optional<double> gain;
  std::optional<double> phase;
};

struct AnPwm {
  double duty = 0;    // 0..1
  double period = 0;  // s
  double mean = 0;    // V
  double ripple = 0;  // V peak to peak
};

struct AnProbe {
  int id;
  const char *node;
  const char *label;
};

class AnalogBench : public ScopeNodes, public PacedRecord {
 public:
  explicit AnalogBench(SignalGen &gen);
  ~AnalogBench() override;
  AnalogBench(const AnalogBench &) = delete;
  AnalogBench &operator=(const AnalogBench &) = delete;

  // Settings.
  SignalGen &gen;
  AnMode mode = AnMode::nonInv;
  int rfi = 3;
  double supply = 12;
  bool railToRail = true;
  int noisei = 0;
  int r2i = 1;
  int ci = 1;
  bool leak = true;
  std::map<AnMode, int> fRiByMode;
  int fCi = 1;
  int fLi = 1;
  int pwRi = 3;
  int pwCi = 1;
  int stages = 1;

  // Run state.
  bool dirty = true;
  Board *board = nullptr;
  bool settling = false;
  double pinMean = 0;
  std::unique_ptr<tr_amp::TrNet> net;
  std::map<int, std::function<double()>> probeFns;
  std::map<int, std::vector<double>> rings;
  double dt = 72;
  double t0 = 0;
  int64_t count = 0;
  // The settings and CH1's settings at the last restart, compared whole.
  using Key = std::array<double, 15>;
  Key sig{};
  Key cfgSeen{};
  bool attached = false;
  Scope *scope = nullptr;
  using MemoValue = std::variant<std::optional<double>, AnBode, std::vector<AnBode>>;
  std::map<std::string, MemoValue, std::less<>> memoValues;
  Key memoCfg{};
  bool memoSet = false;

  // What the solver gave up on over the bench's life, and the work done.
  int64_t dcFailed = 0;
  int64_t stepsGivenUp = 0;
  int64_t steps = 0;
  int64_t passes = 0;
  int64_t restarts = 0;
  // Steps copied from the period before (counted in `steps` too).
  int64_t copied = 0;
  // False: every step goes through TrNet::step (the tests compare the two ways).
  bool fastSteps = true;
  // False: every sample is solved, none copied from the period before.
  bool copyPeriods = true;
  // False: no step is cut at CH1's edges (the tests compare the two ways).
  bool cutSteps = true;
  // True: a restart past the run's start begins its window at the DC point, not at the
  // wave's settled state.
  bool plainStart = false;
  // Restarts whose window began at the wave's settled state, and the steps they solved to
  // find it (not counted in steps, which are the record's).
  int64_t settled = 0;
  int64_t settleSteps = 0;
  // Restarts whose start the integrator's drift from Run brought to t0.
  int64_t drifted = 0;

  AnGroup group() const;
  bool usesGen() const { return group() != AnGroup::pwm; }
  int fRi() const;
  int setFRi(int value);
  double fRv() const { return kAnFilterR[static_cast<size_t>(fRi())]; }
  double vHi() const;
  double vLo() const;
  std::vector<AnPart> filterParts() const;

  void defaults();
  bool changed() {
    dirty = true;
    return true;
  }
  void attach(Board &board, Scope &scope);
  void fixProbes(Scope &scope);
  void advance(int64_t t);
  bool restartDue(double t) const override;
  // While a slow filter's settle runs up, its steps left count as samples before t0.
  double nextSampleT() const override {
    return slow_ ? t0 - (slowN_ - slowI_) * dt : t0 + static_cast<double>(count) * dt;
  }
  double sampleT() const override { return dt; }
  void advanceTo(double t) override { advance(static_cast<int64_t>(t)); }
  double voltsAt(int id, double t) const;
  const std::vector<AnProbe> &nodes() const;

  // Scope nodes.
  std::vector<int> probes() override;
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &board, int id) override;
  Samples nodeSamples(Board &board, int id) override;
  double sampledFrom(int id) override;
  double stepT() override { return dt > 1 ? dt : 1; }
  void pa8Full(Board &board, int64_t t) override;
  bool followsPa8() const override { return group() == AnGroup::pwm; }

  // Sources, time step and fingerprints.
  double srcAt(double t) const;
  double pinAt(double t) const;
  // How far CH1 read at t may stray from the same point of its wave read whole periods before,
  // the phase's rounding alone (a copied period's sources are taken as the same within it).
  double readSlack(double t) const;
  double highFrac(double a, double b) const;
  double tauMin() const;
  double stepFor(double T) const;
  double periodT() const;
  // CH1's period, pulse or a square's shorter level too short for the bench's step, by the
  // amplifier's rule: what the record measures of it hangs on where the samples fall.
  bool aboveBandwidth() const;
  // The same for an AM envelope whose sidebands are too fast for the step, which follows the
  // carrier alone.
  bool amBeyondStep() const;
  Key cfg() const;
  Key genSig() const;

  // Per-configuration cache of readouts.
  template <class T>
  T memo(const std::string &key, const std::function<T()> &compute) {
    const Key c = cfg();
    if (!memoSet || c != memoCfg) {
      memoValues.clear();
      memoCfg = c;
      memoSet = true;
    }
    auto it = memoValues.find(key);
    if (it != memoValues.end())
      if (const T *v = std::get_if<T>(&it->second)) return *v;
    T v = compute();
    memoValues.insert_or_assign(key, v);
    return v;
  }

  // Readouts by formula.
  std::optional<double> kTheory() const;
  double fChar() const;
  std::optional<double> q() const;
  std::pair<double, double> thTheory() const;
  double pwTau() const;
  double settle1() const;
  double rippleEstimate(double duty, double period) const;
  // The frequency domain (filter circuits only).
  AnBode bodeAt(double f) const;
  std::vector<AnBode> bode(int n = 241) const;
  std::optional<double> cutoff() const;
  AnBode peak() const;
  // From the record.
  AnSignal signal() const;
  // How far the step may put the amplifier's measured response at CH1's frequency off the
  // circuit's, as a share of it (0 where no amplifier or no CH1): the op-amp's pole stepped
  // backward by dt answers at s + ω²·dt/2 for jω, which moves the closed loop's response by
  // about ω²·dt / (2·ωc), ωc its bandwidth (the integrator's pole, stepped trapezoidally where
  // the step allows, far less); the integrator's and the differentiator's capacitors add their
  // own share.
  double stepShare() const;
  // Whether the integrator's net steps its capacitor and its op-amp's pole trapezoidally
  // (second order) at dt, or backward.
  bool integratorCapTr() const;
  bool integratorPoleTr() const;
  // The same for a stage that leaves its straight stretch (a jump of CH1, an output that
  // slews): where it does so, between two steps, the backward step places it up to half a
  // step off, ω·dt/2 of the phase (0 where the stage stays straight). The gain, which a shift
  // in time leaves alone, moves by some quarter of that.
  double strainShare() const;
  std::pair<double, double> range(int id, double seconds) const;
  // What the probe moves over the step beside its highest and its lowest sample within the
  // span range reads, the larger (0 on an empty record): an extreme between two samples is
  // placed no finer than that.
  double rangeStep(int id, double seconds) const;
  std::pair<std::optional<double>, std::optional<double>> slope() const;
  // The slope's figures as `slope` has them, with what bounds their digits, from one walk over
  // OUT's crossings of 0 (`level`: OUT's shown resolution, V).
  struct SlopeRead {
    std::optional<double> meas, expect;
    // How much the slope read changes over a step at the crossings, on average (V/s): where
    // the steps place a crossing no finer than one (an output that comes off a rail), the slope
    // is read no finer than that.
    double step = 0;
    // How far the step may put the slope by formula off (V/s): it reads IN at the output's
    // crossings, which the step places no finer than its share of the response, and IN may
    // move fast there (a triangle's).
    double expectStep = 0;
    // How much the measured slope and the slope by formula move (V/s, on average) where OUT's
    // crossings of 0 move: the record places each no finer than OUT's level and what the stage
    // does between the two samples around it allow. Near a corner or the bottom of a bend the
    // slope read there changes fast with the crossing's place.
    double shift = 0, inShift = 0;
  };
  SlopeRead slopeRead(double level) const;
  std::pair<std::optional<double>, std::optional<double>> thresholds() const;
  // What IN moves over one step at the output's crossings, on average (0 without any): a
  // threshold is placed no finer than that.
  double thresholdStep() const;
  // The source is so fast that the output cannot slew from rail to rail within half its period,
  // or the trigger's record shows a swing the source turned back before it reached the other
  // rail (an offset or a lopsided ramp leaves one side of the period shorter): the levels then
  // fall wherever a half-finished swing was, and no thresholds are measured.
  bool swingCut() const;
  int switchesPerPeriod() const;
  // A noisy comparator under a wave that cuts its output's swing short: where the unfinished
  // swing sits is the noise's history over the op-amp's own pole (16 ms), which a start forgets
  // only some ten poles on. Replaying that at the comparator's fine steps (millions of them) fits
  // no frame, so what that level decides (the output's crossings of 0, its trace) is the run's
  // own and no restart repeats it.
  bool noiseSetsSwing() const;
  double virtualGround() const;
  std::optional<AnPwm> pwm() const;

  // The steps cut into pieces across a jump of CH1: the voltages the pieces reached between
  // two samples, which the record itself (straight from sample to sample) cannot show.
  // Each holds, for step k (samples k − 1 to k), the pieces' ends strictly between the two
  // samples: a tick, then each probe's voltage in the order of nodes().
  struct Between {
    int64_t k;
    std::vector<double> pts;
    // Per point: whether it ends an edge's ramp (a corner of the source's own).
    std::vector<char> edge;
  };
  const std::deque<Between> &between() const { return between_; }

  // The record's newest and oldest held sample times.
  double recEnd() const { return t0 + static_cast<double>(count - 1) * dt; }
  double recStart() const;

 private:
  // The thresholds' walk over the record: the input's sums at the output's crossings, and
  // whether any swing was turned back before it reached the other level.
  struct ThresholdWalk {
    bool swings = false;  // the output swung by 1 V or more
    bool unfinished = false;
    double upSum = 0, downSum = 0;
    int ups = 0, downs = 0;
    double inStep = 0;  // the sum over the crossings of what IN moved over the step
  };
  ThresholdWalk thresholdWalk() const;
  // The integrator's walk over OUT's zero crossings: the sums of the measured and expected
  // slopes, and of how much the slope changes over a step there.
  struct SlopeWalk {
    double meas = 0, expect = 0, bend = 0, inPace = 0, shift = 0, inShift = 0;
    int n = 0;
  };
  // How far the pieces between the samples of the probe around t stray from the record's
  // straight line between them (0 where none were kept).
  double lineStray(int id, double t) const;
  // level: as slopeRead's; below 0 leaves the shifts out.
  SlopeWalk slopeWalk(double level = -1) const;
  // Half the source's period shorter than the output's slew from rail to rail.
  bool slewCut() const;
  class Stepper;
  std::unique_ptr<tr_amp::TrNet> build();
  void restart(double t);
  // Up to t, a piece of an advance to `asked`.
  void run(double t, double asked);
  // Whole periods of a record that repeats them, up to a ring's worth before t, taken at once.
  void skipPeriods(double t);
  // The same by a linear net's period map (linMap_).
  void skipByMap(double t);
  // What a start from the DC point takes to fade from the readouts at the step given, in ticks.
  double settleT(double step) const;
  // The slowest decay a start from the DC point sets off (s; 0 for none); backward: the
  // circuit's capacitors step backward.
  double slowestTau(bool *backward = nullptr) const;
  // The span a restart at the step dt runs before the time asked for (ticks).
  double windowT(double dt) const;
  // A restart solves at most this many samples to let the start fade.
  static constexpr double kMostSettleSteps = 262144;
  // The trigger's start for a restart at t whose window starts at `from`: where its window
  // starts and the rail it starts on. Its state is the one its input last drove it to, beyond
  // one threshold or the other: the latest sample at or before `from` (less the op-amp's slew)
  // at which the input came near either. Where that sample lies past the threshold, the state
  // is that side's; where it lies at the threshold, the window starts a step before the last
  // sample past one, within kMostSettleSteps of t. Where the input has not come near either
  // since Run, the state is the one its first motion from Run drove the balance to
  // (firstSide), as it is at Run itself.
  struct TriggerStart {
    double t0;
    int side;  // +1 the high rail, −1 the low one
  };
  TriggerStart triggerStart(double t, double from) const;
  // The same where the wave is too fast for the output to finish a swing within a period.
  TriggerStart fastTriggerStart(double t, double from) const;
  // The rail a run from Run leaves the trigger's balance for: the way the source first moves
  // from the mean its DC point holds (up where it never moves: the op-amp's offset is positive).
  int firstSide() const;
  // The source as a step reads it, but not through its memo of the last step, which the
  // settings before a restart may have left.
  double srcFresh(double t) const;
  // The trigger's DC point is its balance wherever the mean input lies between its thresholds:
  // a state the circuit leaves at once for a rail, but the backward step at 2 µs holds it
  // there. The start leaves the balance for the rail `side`: the source held past that side's
  // threshold for the op-amp's slew, then at `rest` for a few steps, all before t0.
  void kickTrigger(int side, double rest);
  // The source while a restart drives the trigger to its state.
  std::optional<double> kick_;
  // The comparator's and the trigger's source without its noise, while a start settles.
  bool quiet_ = false;
  // Samples the trigger's start looks back over at most.
  static constexpr double kMostTriggerScan = 1 << 20;
  // The last stretch triggerStart scanned back over and found near neither threshold, with the
  // settings it was read under: a later restart under the same ones (only the time moved on)
  // scans back to it, not over it again (a million samples at most a restart, ×10's every frame).
  struct ClearScan {
    GenChannel ch;
    Key cfg{};
    double dt = 0, lo = 0, top = -INFINITY;
  };
  mutable ClearScan clear_;
  void record(int64_t k);
  // One step of the record, from sample k − 1 at a to sample k at b (k < 0: a step that
  // records nothing, as the settled start's). Where CH1 jumps within it, or the stage still
  // answers a jump faster than the step resolves, it is cut into pieces (subStep).
  void gridStep(double a, double b, int64_t k);
  // CH1's jump: where its edge starts and how long it ramps (0: at once).
  struct Jump {
    double t, ramp;
  };
  // CH1's jumps whose edge lies within (a, b), in order; the end of the last edge at or
  // before a (-inf for none).
  void jumpsIn(double a, double b, std::vector<Jump> &out);
  double lastJumpEnd(double a) const;
  // A tick before the first edge of a plain wave that starts after b − 1 (inf for none).
  double nextEdge(double b) const;
  double quietFrom_ = INFINITY, quietUntil_ = 0, quietLast_ = -INFINITY;
  // After a restart: whether and how finely steps are cut (subK_ levels below dt).
  void subSetup();
  // force: cut the step even where no edge asks for it (the stage comes onto its curve).
  bool subStep(double a, double b, int64_t k, bool force = false);
  // A backward step of the state s over (a, b]; and the same to second order, two halves
  // against the whole.
  // h: the piece's length as the kept solutions know it (b − a within rounding).
  void piece(std::vector<double> &s, double a, double b, double h);
  void piece2(std::vector<double> &s, double a, double b, double h);
  // The whole state as one vector (the stepper's, or the net's own without one).
  void saveAll(std::vector<double> &s);
  void loadAll(const std::vector<double> &s);
  Stepper *stepperFor(double h);
  // Step k copied from step k − per: its pieces between the samples too.
  void copyBetween(int64_t k, int64_t per);
  // Drops what the rings no longer hold.
  void pruneBetween();
  void pushBetween(Between &&x);
  // The oldest record a copied step may still meet.
  int64_t nextCopyK_ = INT64_MAX;
  // Steps are cut at CH1's edges; the answer to one is followed in pieces subK_ levels finer.
  bool cut_ = false;
  int subK_ = 0;
  // Levels finer still at which edges are placed (the integrator's), and how many.
  int edgeK_ = 0;
  static constexpr int kEdgeFine = 5;
  bool smoothWave_ = false;
  // CH1 a triangle into the differentiator: its corners are cut as edges.
  bool corners_ = false;
  // settled at the restart: a window that starts from the DC point starts with an edge.
  int64_t settledSeen_ = 0;
  double slewSpan_ = 0;
  // An edge is placed to a 64th of the finest piece.
  static constexpr int kFine = 6;
  // The op-amp's inputs (−1 without one): its input stage far off its straight stretch.
  int opP_ = -1, opN_ = -1;
  // 1 or −1: the input stage far off its straight stretch either way (the stage slews); 0.
  int slewing(const double *v) const;
  // Where a linear stage's op-amp stands, by its input stage's variable u (its current is
  // imax · tanh u): straight below kCurved (and without an op-amp); on its curve from there,
  // where the output moves at some 0.3 of the slew rate and more and turns within the loop's
  // own time; slewing from kSaturated on, where tanh is 1 within 1e-10 and a constant current
  // charges the internal node, which a backward step takes exactly; pinned where the clamp
  // holds the internal node past a rail, whatever u.
  enum class Stage { straight, curve, slews, pinned };
  Stage stageOf(const double *v) const;
  // A step or piece from a to b meets the curve.
  static bool curvedAcross(Stage a, Stage b);
  // The input stage's variable u (0 without a curve to follow).
  double stageU(const double *v) const;
  // What a backward grid step from u0 to u1 puts the internal node off (V). A stage that passes
  // its straight stretch on its way from slewing one way to the other (an input far faster
  // than the loop) still bends there within a step: taken to first order there and to second
  // order on the curve either side, a period's map jumps (by some millivolts) wherever the
  // stretch's end crosses a step's, and a slewing output's level has stretches of false
  // settled states between the jumps. Such a step is taken to second order too.
  double straightBend(double u0, double u1) const;
  static constexpr double kStraightBend = 2e-5;
  static constexpr double kCurved = 0.3, kSaturated = 6;
  // Pieces on the curve at most this share of the stage's fastest time constant.
  static constexpr double kCurvedPieces = 8;
  // A linear stage's input stage that flips within an edge's ramp sets, by the instant it
  // does, how long its output slews either way: where it slews to and fro under a fast
  // square, the level it settles at moves by about a volt per ns of that instant. A ramp is
  // taken in pieces at most this share of it (by the wave and the grid alone, whatever the
  // state), which places the flip to a few ps.
  static constexpr double kRampPieces = 16;
  int curveP_ = -1, curveN_ = -1, curveMid_ = -1;
  // CH1 a saw: its drop (or rise) at once reads as passed from a little after its own tick on.
  bool instantDrops_ = false;
  double pastDrop(double t) const;
  double dropShift(double at) const;
  // Where an edge at once due at the tick `at` is cut: a saw's drop just after it, a corner just
  // before, so that the piece up to it reads the level before.
  double instantCut(double at) const;
  // Grid steps that meet the curve are taken to second order.
  bool gridCurve_ = false;
  double fastestT_ = INFINITY;
  std::vector<double> gridS_;
  // Where the stage last came off its slew, and whether it slewed at the last piece's end.
  double lastSlew_ = -INFINITY;
  int slewed_ = 0;
  double hMin_ = 0, subHorizon_ = 0;
  bool genericJumps_ = false;
  double lastSrc_ = std::numeric_limits<double>::quiet_NaN(), lastEdge_ = -INFINITY;
  std::map<double, std::unique_ptr<Stepper>> pieceSteppers_;
  std::vector<Jump> jumps_;
  std::vector<double> sWhole_;
  std::deque<Between> between_;
  // The last piece of step turnK_ (its start's state, tick and length): a turn at the next
  // step's first sample is looked at across the two.
  std::vector<double> turnA_;
  double turnTA_ = 0, turnHA_ = 0;
  int64_t turnK_ = -1;
  // The net at t0 as a run from Run leaves it once its slow parts have settled to a wave that
  // repeats every `per` steps: the histories that one period of it brings back where they
  // were, by Newton over a period's run. False, the net at its DC point, where that cannot
  // be found.
  bool settlePeriodic(int64_t per);
  // The integrator without Rf holds the whole run's integral, which no window of fine steps
  // covers (the op-amp's gain bleeds it over seconds): a restart past the run's start brings
  // the net from Run's DC point to t0 under CH1's mean, in coarse steps, as the run's slow
  // drift takes it there (to a rail, where the mean pushes it off the one Run starts on). The
  // wave's own part the window adds. False where it does not apply.
  bool driftFromRun();
  static constexpr double kDriftSteps = 2000;
  // Where the drift's steps brought the output within kAtRail of a rail and held it there to
  // t0 (infinite where it is not there at t0).
  double railSince_ = INFINITY;
  static constexpr double kAtRail = 0.01, kRailPeriods = 1024;
  // A filter that settles slower than any window of its fine steps covers: before t0 its net
  // runs from the DC point kSlowFade of its slowest time constants back (or from Run's), under
  // the wave itself, in steps as fine as kMostSlowSteps of them allow, and no coarser than
  // a kSlowPerPeriod-th of CH1's period. A linear net's slow parts settle alike at any step
  // that follows the wave; its fast ones, stepped coarser, settle within the window's first
  // fine steps.
  // beginSlow: whether it applies, its stepper made; slowOn: its steps on, as many as a paced
  // piece has samples to run (all of them unpaced), true once it is done.
  // carryFrom: the record's end, where a restart with nothing changed carries the net on from
  // (its settle then runs over the gap alone); infinite for a fresh start.
  bool beginSlow(double carryFrom = INFINITY);
  // Where beginSlow starts, its step and how many: false where it does not apply.
  bool slowPlan(double carryFrom, double &from, double &h, double &n) const;
  // A filter under a wave that repeats every whole number of steps, a ring's worth at most:
  // its restart settles the period itself (settlePeriodic), exactly and at a few periods' cost,
  // with no slow settle before it.
  bool periodSettles() const;
  bool slowOn(double t);
  // The PWM DAC's filter: how far back its restart starts (ticks, kPwmFade of its slowest time
  // constant), and the run from there to t0 at the record's own steps (false: none to run,
  // or run already).
  double pwmFadeT() const;
  bool beginPwmSettle(double from);
  static constexpr double kPwmFade = 20;
  // What a restart's slow settle costs, as ticks of the record's steps (0 where none runs).
  double slowSettleT() const;
  // The slow settle's steps at most over a span (ticks).
  double slowMost(double span) const;
  std::unique_ptr<Stepper> slow_;
  double slowFrom_ = 0, slowH_ = 0, slowN_ = 0, slowI_ = 0;
  // The last restart settled so: its window needs no periodic settle on top.
  bool slowRan_ = false;
  static constexpr double kSlowFade = 10, kSlowPerPeriod = 200, kMostSlowSteps = 65536, kSlowRingShare = 1e-4;
  // A linear stage or a comparator that slews under a wave repeating every whole number of
  // steps: its period's map may be flat over a stretch of near-fixed states (the slews up and
  // down balance to within a nanovolt a period), and the run from Run stops on the one it
  // reaches first, which Newton for the settled start need not find. The settled start is then
  // the run from Run itself, up to t0, where its record copies its period within
  // kMostFromRunSolved solved samples and kMostFromRunPasses Newton passes (the periods after
  // are copied or skipped). Where it does not: false, the net at its DC point, and the
  // settings kept so that no later restart tries again.
  bool settleByRun(int64_t per);
  bool runsFromRun() const;
  std::vector<std::pair<Key, Key>> noFromRun_;
  static constexpr int64_t kMostFromRunSolved = 65536, kMostFromRunPasses = 98304;
  // The restart's part after the DC point and any slow settle.
  void finishRestart(double t, bool fromRun);
  static constexpr double kMostSettlePer = 4096;
  // The time the last restart was asked for.
  double restartT_ = -INFINITY;
  // The whole number of steps, at most kMostQuasiPer, that a whole number of periods of
  // `per` steps each comes nearest to, within kMostQuasiSlip of a step or kQuasiShare of
  // those steps; 0 where none does.
  int64_t quasiPeriod(double per) const;
  static constexpr double kMostQuasiSlip = 0.02;
  static constexpr double kMostQuasiPer = 16384;
  // The leaky integrator starts settled at Run: its periods down to CH1's slowest (1 Hz, 20,000
  // steps of 50 µs) are settled as well, where a start from the DC point would hold its leak's
  // 0.1 s over a run about a period long.
  static constexpr double kMostLeakPer = 24576;
  double mostQuasiPer() const { return mode == AnMode::integrator && leak ? kMostLeakPer : kMostQuasiPer; }
  // A filter's step is a whole share of CH1's period up to this many steps a period: its
  // record copies periods, and a restart starts where the run from Run is (settleFromRun).
  // (The copy keeps a state a step: some 10 MB at most.)
  static constexpr int64_t kMostFilterPer = 131064;
  // A linear net's state at t0 as the run from Run leaves it, under a wave that repeats every
  // `per` steps: its first steps after Run, then the period's map (affine) taken as many times
  // as whole periods lie before t0, then the last period itself. False where it does not apply.
  bool settleFromRun(int64_t per);
  // One period of the wave ending at t0 from the histories x (the rest of the state from
  // base): the histories then in y. out is scratch of the state's size.
  bool periodFrom(const std::vector<double> &x, std::vector<double> &y, std::vector<double> &base,
                  std::vector<double> &out, int64_t per);
  // That map, kept: (n + 1)-square over the histories and 1, from the sample at t0 (and every
  // linPer_-th after it) to the sample a period on. Empty where none was worked out.
  std::vector<double> linMap_;
  int64_t linPer_ = 0;
  static constexpr double kQuasiShare = 5e-5;
  // Whether a restart's window at this step runs the circuit's settling before the span the
  // readouts look back over.
  bool windowSettles(double step) const;
  // Periods solved at most in finding it (each Newton step costs one more than histories).
  static constexpr int kSettlePeriods = 64;
  // And steps solved at most.
  static constexpr double kMostSettleSolved = 262144;
  static constexpr double kSettleMiss = 1e-12;
  // A settle that misses its period by more than this share is not taken.
  static constexpr double kSettleKept = 1e-5;
  // Whether a period's map with slope J + 1 (n histories) moves away from its fixed point.
  static bool growsAway(const std::vector<double> &J, size_t n);
  static constexpr double kGrowsAway = 100;
  // The period whose settle found a state the circuit leaves (0: none): copies span two.
  int64_t unstablePer_ = 0;
  // Plain periods a settle takes in a row at most while they halve its miss.
  static constexpr int kMostPlainSteps = 8;
  // Periods a drift's root is searched over at most.
  static constexpr int kMostDriftEvals = 64;

  double sineAt(int64_t k);
  // Probe id's ring, or null.
  const double *ringOf(int id) const;
  // The oldest sample the rings still hold, and sample k of a ring (firstKept() ≤ k < count).
  int64_t firstKept() const { return std::max<int64_t>(0, count - 32768); }
  static double ringAt(const double *ring, int64_t k) { return ring[static_cast<size_t>(k & 32767)]; }
  // The record's value at t in a ring, as voltsAt reads it (count > 0).
  double sampleAt(const double *ring, double t) const {
    auto s = [ring](int64_t j) { return ringAt(ring, j); };
    const double x = (t - t0) / dt;
    const int64_t lo = firstKept();
    if (!(x > static_cast<double>(lo))) return s(lo);
    if (x >= static_cast<double>(count - 1)) return s(count - 1);
    // x > lo ≥ 0 here: truncation is floor.
    const auto k = static_cast<int64_t>(x);
    const auto kf = static_cast<double>(k);
    return s(k) * (1 - (x - kf)) + s(k + 1) * (x - kf);
  }
  // The readouts' walk over a ring: f(last, now, t) at t = from + dt, from + 2·dt, … up to
  // recEnd(), with the values there, wherever either could lie across one of the levels.
  template <class F>
  void walk(const double *ring, double from, std::initializer_list<double> levels, F &&f) const;
  double noiseAt(double t) const;
  // f(t, v, before, after, edge) for each point between two samples of the ring at or after
  // from: its value, its neighbours' (a point's or the sample's either side), and whether it
  // ends an edge.
  // The place of a ring among the probes recorded (their count where it is none of them).
  size_t recIndex(const double *ring) const;
  template <class F>
  void betweenPoints(const double *ring, double from, F &&f) const;

  std::vector<std::pair<int, double *>> rec_;
  LastRing lastRing_;  // forgotten on a restart
  std::unique_ptr<Stepper> stepper_;
  PeriodCopy copy_;
  // CH1's sine at the step times: the source's value at srcT_, and the rotating phasor
  // behind it (step k_, cos and sin of its phase, the turn of one step).
  double srcT_ = -1, srcV_ = 0;
  mutable size_t hfHint_ = 0;  // highFrac's last place in PA8's log
  // noiseAt's last knot and the noise at it and the next.
  mutable double noiseK_ = std::numeric_limits<double>::quiet_NaN(), noiseH0_ = 0, noiseH1_ = 0;
  bool sineSteps_ = false;
  int64_t sineK_ = -1;
  double cos_ = 1, sin_ = 0, turnC_ = 1, turnS_ = 0;
};

// Noise in (−1, 1), a smooth function of the tick with a knot every 100 µs.
double anNoise(double t);

using AnalogSetup = std::function<void(AnalogBench &)>;
const std::map<std::string, AnalogSetup, std::less<>> &analogSetups();

struct AnalogPreset {
  // Defaults, the example's setup, changed; nothing for an id without a setup.
  static void preset(AnalogBench &bench, const std::optional<std::string> &id);
};

}  // namespace sandbox
