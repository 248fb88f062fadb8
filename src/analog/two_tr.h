#pragma once
// The two-transistor bench of the twoTr stand: seven classic circuits (Darlington and
// Sziklai pairs, current mirror, differential pair, astable multivibrator, high-side
// switch on PA8, current limiter) run lazily in board time on a TrNet after generator
// CH1 or PA8, their probes recorded in rings for the oscilloscope; DC points, gains and
// the astable frequency for the panel and the practicum on nets of their own.
#include <any>
#include <array>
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

#include "analog/last_ring.h"
#include "analog/tr_net.h"
#include "board/bench.h"
#include "board/signal_gen.h"

namespace sandbox {

class Board;
class Scope;

enum class TwoTrMode { darlington, sziklai, mirror, diffPair, astable, highSide, limiter };
enum class DiffDrive { diff, common, single };

// "darlington", "sziklai", "mirror", "diffPair", "astable", "highSide", "limiter".
const char *twoTrModeName(TwoTrMode m);
// "diff", "common", "single".
const char *diffDriveName(DiffDrive d);

// The settings' value lists.
inline constexpr std::array<double, 3> kTwoTrRb{33e3, 330e3, 3.3e6};
inline constexpr std::array<double, 4> kTwoTrRl{1e3, 4.7e3, 10e3, 22e3};
inline constexpr std::array<double, 3> kTwoTrAstR{22e3, 47e3, 100e3};
inline constexpr std::array<double, 4> kTwoTrAstC{22e-9, 47e-9, 100e-9, 220e-9};
inline constexpr std::array<double, 4> kTwoTrRs{6.8, 10, 22, 68};

// The thirteen settings, compared whole as the settings fingerprint.
struct TwoTrCfg {
  TwoTrMode mode = TwoTrMode::darlington;
  bool single = false;
  int rbIdx = 0;
  int rlIdx = 1;
  DiffDrive drive = DiffDrive::diff;
  bool tailSource = false;
  double att = 0.01;
  int astR = 1;
  int astC = 2;
  double astVcc = 9;
  bool npnDriver = true;
  int rsIdx = 1;
  bool vt2 = true;
  bool operator==(const TwoTrCfg &) const = default;
};

// Each DC result says whether its solve converged, so that a failed one can be marked.
struct TwoTrComposite {
  double vb1 = 0, vc = 0, ic = 0, ib = 0;
  bool converged = false;
  double beta() const { return ib > 0 ? ic / ib : 0; }
};
struct TwoTrMirror {
  double iout = 0, iref = 0, vout = 0;
  bool converged = false;
};
struct TwoTrLimiter {
  double i = 0, p = 0, vce = 0;
  bool converged = false;
};
struct TwoTrHighSide {
  double iLoad = 0, veb = 0;
  bool converged = false;
};
struct TwoTrDiff {
  double c1 = 0, c2 = 0, tail = 0;
  bool converged = false;
};
struct TwoTrGains {
  double acm = 0, ad = 0, cmrr = 0;  // cmrr +∞ when acm is exactly 0
  bool converged = false;
};

struct TwoTrSignal {
  std::optional<double> gainC1, gainC2, phaseC1, phaseC2;
  // The differential pair's generator period spans fewer than kBandSteps of the record's
  // steps, or its pulse fewer than kPulseSteps (the amplifier's limits): no figure is given.
  bool aboveBandwidth = false;
  // The record's steps a period, and whether the gains were left out because the
  // interpolation between steps costs more than their last shown digit.
  double periodSteps = 0;
  bool gainCut = false;
  int gainSteps = 0;  // the steps a period at which both would keep that digit
};

struct TwoTrProbe {
  int id;
  const char *label;
};

class TwoTr : public ScopeNodes, public TwoTrCfg, public PacedRecord {
 public:
  static constexpr int kRing = 32768;

  explicit TwoTr(SignalGen &gen);
  TwoTr(const TwoTr &) = delete;
  TwoTr &operator=(const TwoTr &) = delete;

  SignalGen &gen;

  // Run state.
  bool dirty = true;
  Board *board = nullptr;
  std::unique_ptr<tr_amp::TrNet> net;
  std::map<int, std::function<double()>> probeFns;
  std::map<int, std::vector<double>> rings;
  double dt = 72;
  double t0 = 0;
  int64_t count = 0;
  // Channel 1's settings and the bench settings at the last restart, compared whole.
  using GenKey = std::array<double, 15>;
  GenKey sig{};
  TwoTrCfg cfgSeen{};
  bool attached = false;
  Scope *scope = nullptr;
  std::map<std::string, std::any, std::less<>> memoValues;

  // What the solver gave up on over the bench's life, and the work done: the samples
  // recorded (those copied from the period before, and those read from the source's map,
  // among them and counted in `copied` and `mapped` too).
  int64_t dcFailed = 0;
  int64_t stepsGivenUp = 0;
  int64_t steps = 0;
  int64_t copied = 0;
  int64_t mapped = 0;
  int64_t passes = 0;
  int64_t restarts = 0;
  // Restarts of the astable that took their settled cycle from an earlier run at the same
  // settings instead of stepping to it again.
  int64_t reused = 0;

  // The astable repeats its settled cycle instead of stepping it (off: every sample is
  // stepped, as a reference for the copy). Set before a restart; a copy under way goes on.
  bool replay = true;
  // Whether the astable's record is being carried on from its stored cycle.
  bool replaying() const { return cyc_.on; }
  // The record starts at Run and runs on across any jump, and nothing on the board reads it:
  // one running up in pieces may fall behind the board and catch up with it later.
  bool runsAlone() const { return fromRun() && !astableStuck(); }
  // A paced record still short of the time last asked: its figures are not there yet.
  bool behind() const { return paced() && nextSampleT() <= asked_; }

  const TwoTrCfg &cfg() const { return *this; }
  void defaults();
  bool changed() {
    dirty = true;
    return true;
  }

  // Run cycle.
  void advance(double t);
  bool restartDue(double t) const override;
  double nextSampleT() const override { return t0 + static_cast<double>(count) * dt; }
  double sampleT() const override { return dt; }
  void advanceTo(double t) override { advance(t); }
  double voltsAt(int id, double t) const;
  GenKey genSig() const;
  double srcAt(double t) const;
  bool pinAt(double t) const;
  // The share of (a, b] that PA8 is high; 0 without a board or its capture.
  double pinShare(double a, double b) const;
  double genTop(double fallback) const;
  double periodT() const;
  // Where the record's grid starts within a step: half a step past the start of channel 1's
  // period for a continuous wave that the record follows, 0 otherwise.
  double gridAnchor() const;
  double astableT() const;
  // The step for channel 1's period: P / 200 clamped to 36..3600 ticks, the period 72000
  // ticks with the output off.
  double nominalStep() const;
  // The record's step for the generator's circuits, as a restart sets it: nominalStep, or
  // a little less where that leaves a running period no whole number of steps (wholeStep).
  double fineStep() const;
  // Whether channel 1's period (or pulse) is too short for that step in the differential
  // pair, the one circuit whose readouts measure the waveform. A restart then holds the
  // source at its mean.
  bool aboveBandwidth() const;

  // DC points on nets of their own; none outside their own mode.
  std::optional<TwoTrComposite> composite(double vin);
  std::optional<TwoTrMirror> mirrorAt(double vin);
  std::optional<TwoTrLimiter> limiterAt(double vin);
  std::optional<TwoTrHighSide> highSideAt(bool pinHigh);
  std::optional<TwoTrDiff> diffAt(double b1, double b2);
  std::optional<TwoTrGains> diffGains();

  TwoTrSignal analyze() const;
  std::optional<double> astableFreq() const;
  // How far the record's steps may put astableFreq off the circuit's, in Hz: the edges, a few
  // steps long, land up to half a step off per period, so f²·dt/2 (0 without a frequency).
  double astableFreqRes() const;

  // The value cached under key while the settings and CH1's switch and range stay.
  template <class T>
  T memo(std::string_view key, const std::function<T()> &compute) {
    checkMemo();
    auto it = memoValues.find(key);
    if (it != memoValues.end())
      if (const T *v = std::any_cast<T>(&it->second)) return *v;
    T v = compute();
    memoValues.insert_or_assign(std::string(key), v);
    return v;
  }

  // Scope nodes.
  const std::vector<TwoTrProbe> &nodes() const;
  std::vector<int> probes() override;
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &board, int id) override;
  double sampledFrom(int id) override;
  // The time of the oldest sample the rings still hold.
  double oldestT() const;
  double stepT() override { return dt > 1 ? dt : 1; }
  void pa8Full(Board &board, int64_t t) override;
  bool followsPa8() const override { return mode == TwoTrMode::highSide; }

  // The sandbox's side.
  void attach(Board &board, Scope &scope);
  void fixProbes(Scope &scope);

  // Fixed values a net may be built with in place of the running sources.
  struct Fixed {
    std::optional<double> vin = {};
    std::optional<double> b1 = {};
    std::optional<double> b2 = {};
    std::optional<bool> pin = {};
    double start = 0;
    // The source as the value this points to, whatever the time.
    const double *live = nullptr;
  };
  std::unique_ptr<tr_amp::TrNet> build(const Fixed &f);

 private:
  void restart(double t);
  void run(double t);
  // The astable starts at tick 0 at every restart, whatever t, and is carried on across any
  // jump: the circuit run continuously from Run.
  bool fromRun() const;
  // The samples that many of its nominal cycles span, and whether it has been stepped that
  // far past the most cycles it ever takes to settle without its cycle repeating.
  int64_t lateSamples(double cycles) const;
  bool astableStuck() const;
  void record(int64_t k);
  // Solves a net of the current mode with the fixed values at time 0.
  std::unique_ptr<tr_amp::TrNet> dcNet(const Fixed &f, bool &converged);
  void checkMemo();

  struct MemoKey {
    TwoTrCfg cfg;
    bool on = false;
    double lo = 0, hi = 0;
    bool operator==(const MemoKey &) const = default;
  };
  std::optional<MemoKey> memoKey_;
  struct FreqKey {
    int64_t count, restarts;
    double t0, vcc;
    TwoTrMode mode;
    bool operator==(const FreqKey &) const = default;
  };
  mutable std::optional<FreqKey> freqKey_;
  mutable std::optional<double> freq_;
  // The time last asked of advance, and the frequency last read off a record that reached
  // it, with the astable's settings it was read at: what the panel keeps while a record
  // catches up (none after those settings changed).
  double asked_ = -INFINITY;
  struct AstKey {
    int r, c;
    double vcc;
    bool operator==(const AstKey &) const = default;
  };
  AstKey astKey() const { return {astR, astC, astVcc}; }
  mutable std::optional<AstKey> heldKey_;
  mutable std::optional<double> heldFreq_;
  std::optional<double> freqOfRecord() const;
  int halves_ = 0;  // astable steps still to be taken as two halves
  // The astable's long steps, each spanning several samples where nothing switches: the
  // net stands at sample solved_ (at or after count − 1), and the samples from span_
  // before it are filled in as they fall due, on the straight line between its ends.
  int64_t solved_ = 0;
  int span_ = 1;
  int cool_ = 0;  // samples to go before the next long step is tried
  // The last two steps' slopes of every unknown node and their lengths, for the
  // truncation error a longer step would make.
  std::vector<double> vBefore_, slope_, slopePrev_;
  double hLast_ = 0, hPrev_ = 0;
  std::vector<const tr_amp::TrBjt *> bjts_;
  bool settled() const;
  int longSpan() const;
  void noteStep(double h);
  void recordBetween(int64_t k);
  LastRing lastRing_;  // forgotten on a restart
  // The source held at its mean since the last restart (above the bandwidth), and that mean.
  bool held_ = false;
  double mean_ = 0;
  // The periodic steady state of the circuits without memory, over the net's whole
  // solution: once a period repeats, the record is carried on by copying the period before.
  PeriodCopy copy_;
  // Two solutions this close, node by node, are the same state (as in the amplifier).
  static constexpr double kSamePeriod = PeriodCopy::kSame;
  // The most samples a repeat may span.
  static constexpr int64_t kMostPer = 2048;
  int64_t repeatSteps() const;
  // The running net's source. Where the step is no whole number of ticks, the samples of
  // one phase lie at times that differ by rounding as well as by whole periods: the source
  // is read once a phase (srcPhase_, empty otherwise), so that the record repeats exactly.
  double runSrc(double t);
  std::vector<double> srcPhase_;
  // Sample `count` solved: into the history; copying starts once a period repeats.
  void notePeriod();
  // The samples due by t copied from a period before; false (the net set to step on from
  // the last sample) when the sources no longer repeat.
  bool copyOn(double t);
  // Where the source does not repeat: the net's solution as a function of the source's
  // value (SrcMap), solved on a net of its own whose source stands at mapS_.
  SrcMap map_;
  double mapS_ = 0;
  std::unique_ptr<tr_amp::TrNet> mapNet_;
  void startMap();
  std::vector<std::pair<const std::function<double()> *, double *>> rec_;
  // The high-side switch follows PA8 over each step: the run net's pin stands at pinV_,
  // and the last solutions at either level (empty: none since the restart) stand in for
  // the two ends of a step the pin spends partly high.
  double pinV_ = 0;
  std::array<std::vector<double>, 2> pinSol_;
  mutable size_t pinHint_ = 0;
  // The step to tc solved (the DC point at tc when first), or mixed from both levels when
  // PA8 changed within it; true when the net then holds the mix, which pinEnd puts back
  // to the level PA8 has at tc once the sample is recorded.
  bool stepPin(double tc, bool first);
  void pinEnd(double tc);
  // The astable's settled cycle. It runs by itself, so once it repeats, the rest of the run
  // is that cycle again, until a restart. Its phase point is B1 rising through −Vcc/2, in
  // the slow part of the waveform, read from the record at a fraction of a sample. The
  // stepped cycles never repeat exactly (the sample grid slides along the cycle, moving
  // the nodes by up to about 5e-4 V and a cycle's length by a few hundredths of a sample;
  // at some settings the step control also alternates between two lengths 0.6 samples
  // apart), so cycles agree within that noise, and the length is the mean of several.
  struct Cycle {
    int64_t scanned = 0;      // the last sample looked at for the phase point
    std::vector<double> xs;   // the phase points of the cycles in a row that agree
    std::array<double, 4> at{};  // the nodes at the last phase point
    bool on = false;
    double len = 0, end = 0;  // samples a cycle; the phase point that ends the stored cycle
    int64_t first = 0;        // the sample of buf's first entry
    std::vector<std::vector<double>> buf;  // per recorded probe, as rec_
  } cyc_;
  // The astable's run from Run up to its cycle is the same at the same settings every time:
  // the last few are kept, so that a knob turned back (or a restart that changed nothing of
  // it) takes the record up to there as it was, and the cycle after it.
  struct Settled {
    AstKey key;
    double dt = 0;
    int64_t k = 0;  // the sample the cycle was found at
    std::vector<std::vector<double>> tail;  // per recorded probe, the samples up to k a ring keeps
    Cycle cyc;
    int64_t passes = 0, givenUp = 0;  // what stepping there cost the net, counted again
  };
  std::vector<Settled> settled_;  // the most recent last
  static constexpr size_t kSettledKept = 6;
  int64_t netPasses_ = 0, netGivenUp_ = 0;  // the net's counts after the restart's DC point
  void keepSettled(int64_t k);
  bool takeSettled();
  // Cycles in a row agree when their nodes at the phase point are this close (volts) and
  // their lengths (samples); the copy starts after kFewestCycles of them once their mean
  // length is known to about 1e-5, or after kMostCycles.
  static constexpr double kSameCycle = 1e-3;
  static constexpr double kSameLength = 0.2;
  static constexpr size_t kFewestCycles = 4, kMostCycles = 24;
  // Sample k is final: a phase point between it and the one before starts the copy once
  // enough cycles agree.
  void notePhase(int64_t k);
  // The samples due by t from the stored cycle, each read at its place in the cycle.
  void replayTo(double t);
};

// The two-transistor setups of the examples, applied after the defaults.
using TwoTrSetup = std::function<void(TwoTr &)>;
const std::map<std::string, TwoTrSetup, std::less<>> &twoTrSetups();

struct TwoTrPreset {
  // Defaults, then the example's setup, then changed; nothing for an id without one.
  static void preset(TwoTr &bench, const std::optional<std::string> &id);
};

}  // namespace sandbox
