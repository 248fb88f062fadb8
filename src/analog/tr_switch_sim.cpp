#include "analog/tr_switch_sim.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "analog/solve_small.h"
#include "board/board.h"
#include "board/pin_capture.h"

namespace sandbox::tr_switch {

namespace {

constexpr double kTicksPerS = 7.2e7;
constexpr double kTicksPerMsD = 72000.0;
constexpr double kFloor = 2e-9;
constexpr double kCeiling = 1e-4;
constexpr double kLongStep = 1e-6;
constexpr size_t kEdgeStepsKept = 32;
// Every circuit steps with BDF2 once two points are known: backward Euler at a step that is a
// sizeable share of an edge's time constant stretches the edge by about half that share (an
// RC rise 9 % long), BDF2 by a few hundredths of its square. Under a fast PWM backward Euler's
// error over a period depends on where the steps fall, and where they fall depends on the
// state: a coil's settled current then depended on where the run started (a relay at 1.5 MHz
// settled at 19.74 or 19.85 mA where the circuit has 19.94). A step that grew more than
// kOrder2Growth times is taken by backward Euler, where BDF2's parasitic root would grow (it
// stays below one up to 1 + √2); a step with any error to speak of grows by no more than that,
// so that an edge is followed at second order rather than by backward Euler's lagging steps
// (the NPN's 0.37 µs collector fall at Rb 100 kΩ read 14 % long).
constexpr double kOrder2Growth = 2.4;
// With a coil the steps that grow fourfold after an edge are BDF2 all the same: by backward Euler
// a pulse of a few gate time constants is mostly such lagging steps, and under a fast PWM the
// gate's lag over them, millivolts at its peak, moves the channel's charge per pulse and with it
// the coil's settled current many times over (a relay at 1.8 MHz, 12 %, Rg 10 Ω: 6.62 where the
// circuit has 6.83 mA). The parasitic root grows only while the error stays next to nothing, a
// few steps, and the steps keep their sizes (grown by 2.4 instead, the landing on the next edge
// fell on either side of its threshold in turn, and a run settled in one of two patterns).
constexpr double kRampGrowth = 4.0;
// A coil's current settles where its period's integral of the drain voltage balances, and a
// fast PWM's period holds a small share of the coil's L/R: an error of that integral in one
// step moves the settled current by L/(R·T) times as much. A step stretched to land on an
// edge, taken by backward Euler across the drain's ramp, held the ramp's end value for its
// whole length (a relay at 221 kHz, Rg 1 kΩ, settled at 20.2 where the circuit has 21.6 mA).
// Such a step, at most 1.25 times the rule's, stays second order: one step's growth of the
// parasitic root is harmless.
constexpr double kLandGrowth = 3.0;
// With a coil a step is taken again above this error ratio, and after an edge the steps grow
// fourfold only until the first one with an error to speak of. A step accepted at up to six
// times its tolerance, or one that grows fourfold in the middle of an edge because its error
// fell just below 0.02, gives the period an error of its own: each pattern of steps then
// settles the coil at its own current, and a nudge of the state moves the run from one to
// another for good. Held to its tolerance and growing with its error, the step size is a
// continuous function of the state almost everywhere, and the runs meet.
constexpr double kCoilReject = 2;
// With a coil no step is shorter than this share of the time since the last edge (it is forced
// through whatever its error). Away from an edge the coil's or motor's ringing with the drain's
// capacitance is all that would hold the step short: a motor whose current runs out in the
// off-time rings at 356 kHz for some 100 µs, and BDF2 followed it at 100 ns steps, three times
// the steps of a period at 1 kHz. A step of a hundredth of the time since the edge damps the
// ring within a few steps as backward Euler did, leaves the edges themselves to the error
// rule, and depends on the time, not on the state.
constexpr double kLeastShare = 0.01;
// Short steps of those circuits hold a node to a quarter of the voltage tolerance: the
// collector's bend from its fast rise into the LED's slow tail, taken at the full tolerance,
// left the tail millivolts high and the 90 % point of the rise 5 % early.
constexpr double kNodeTight = 0.25;
// The voltage tolerance lets a node that moves less than it per step (the slow tail of an LED
// turning off, charging the collector ever more slowly) take steps longer than its time
// constant: a node's error is also held to a share of its move over the step, which keeps
// a long step within about a fifth of the time constant, until the move drops below the floor.
constexpr double kMoveShare = 0.25;
constexpr double kMoveFloor = 2e-3;
// Steps shorter than this are left to the voltage tolerance: an edge's first nanoseconds (the
// drain's small kick through the gate-drain capacitance) would pin the step at its floor.
constexpr double kMoveStep = 1e-7;
// A coil current's long-step tolerance: relative and absolute. While the clamp carries the
// current (a relay's 30 mA decaying through its diode) the absolute part is four times
// tighter, so that the decay is not stretched; elsewhere a coil's small ringing current keeps
// the looser one, and with it backward Euler's damping.
constexpr double kLongRel = 0.0006;
constexpr double kLongAbs = 2e-5;
constexpr double kLongAbsClamped = 5e-6;
constexpr double kClampCarries = 1e-4;
// A coil current's long-step absolute tolerance is at most this share of the current at the
// last two edges, down to the floor: under a PWM that barely opens the switch the current is a
// few hundred microamperes, settled by the period's integral of the drain voltage, and the
// usual absolute part read it 1-2 % off (a relay at 38 kHz, 5 %: 131 µA where the circuit has
// 129). The short steps' part stays: tightened, it moved the steps of an edge's ringing, and a
// motor barely switched at 1 kHz settled by one digit apart after a click.
constexpr double kScaleShare = 0.01;
constexpr double kScaleFloor = 1e-6;
// While a coil circuit's channel is fully on, its drain is the load current over the gate's
// overdrive: a gate held to the voltage tolerance alone (40 mV, a few percent of the
// overdrive behind a slow gate resistor) read the drain and the switch's power as many
// percent off (a relay at 58 kHz, Rg 10 kΩ, 74 %: 7.19 where the circuit has 7.48 mV). The
// gate is held to this share of its overdrive there, but never below the floor: a channel
// barely on at a current next to nothing would hold every step at its shortest.
constexpr double kGateOn = 0.01;
constexpr double kGateOnFloor = 0.005;
// A stretch is replayed when every unknown at its edge is within these shares of its
// long-step tolerance of the recorded one: a node's at its present value, a current's or
// speed's at the largest it reaches along the stretch (a current that rings about zero at
// the edge matters no more than its tolerance at the stretch's peak). After 64 replays one
// is solved again, so that the record follows a slow drift and the statistics do not rest on
// one stretch's steps. Longer stretches than kMaxTaken steps are not recorded.
constexpr double kReplayNode = 0.05;
constexpr double kReplayBranch = 1;
// A relay's coil current is held to half of it: stepped at second order, the drain's spike
// into a zener clamp is steep enough that a replay's shift, linear in the offset, read its
// peak 0.26 V high (36.7 V where every step solved has 36.5 V, at 100 kHz) from a start the
// whole room away.
constexpr double kRelayReplay = 0.5;
constexpr double kPeakShare = 0.01;
constexpr int kReplays = 64;
// Stretches shorter than a 64th of this (a PWM above 16 kHz) may be replayed until 4 ms have
// passed since their level's last solved one, rather than 64 times, while what the replays
// skip of the nodes' drift stays small (see edge).
constexpr double kReplaySpan = 4 * 72000;
// A coil's current under a PWM far faster than its L/R keeps all but about R/L times the
// period of an offset (1.3 % at 300 kHz for the motor): a pair of stretches solved afresh
// settles it at its own drift over that share, and a drift within a step's error (µA a
// period, from where the steps fall) puts that a few replay tolerances from the record, on
// either side of the steady current; the pair was solved again every dozen periods. There
// the coil's current may settle, and be matched at an edge, kCoilSettle times the tolerance
// off the record (about 0.2 % of its peak).
constexpr double kCoilSettle = 3;
// A stretch over which the coil keeps all but this share of its current's offset counts as
// far faster than its L/R.
constexpr double kFastShare = 0.02;
// Periods replayed at once are taken one by one at first, then in strides whose ends must stay
// within this share of the room (see bulk).
constexpr int64_t kStrideFrom = 32;
constexpr double kStrideRoom = 0.9;
// bulk's periods whose offsets are within this share of the room of their mean read as it.
constexpr double kApart = 0.1;
// An offset that keeps no more than this share of the room anywhere by a stretch's end is
// forgotten (see sensOf).
constexpr double kKept = 0.05;
// The fewest whole periods worth replaying at once.
constexpr int64_t kFewestBulk = 2;
constexpr size_t kMaxTaken = 4096;
// What the fast path pays for, counted in solved steps: a replayed step earns most of what
// solving it would have cost, a record's sensitivities cost about two solved steps a step.
// Past kDebt in debt (records whose replays never repay their sensitivities: a state that
// comes back near a record but drifts off it within an edge or two) the records rest for
// kFirstRest, twice as long at every debt in a row up to kLongestRest, and every step is
// solved; kDebt in credit ends the run of rests.
constexpr double kReplayEarns = 0.8;
constexpr double kSensCost = 2;
constexpr double kDebt = 20000;
constexpr double kFirstRest = 72000;
constexpr double kLongestRest = 16 * 72000;
// A solved stretch whose switch energy or load charge differs from those of the record nearest
// its start by more than this share took another form (see narrow_): a few tenths of a percent
// come from the offsets within the tolerance. A stretch's figures next to nothing (a relay's
// off-stretch under a fast PWM) are held to kFormFloor of the period's. The narrowed share.
constexpr double kFormShare = 0.01;
constexpr double kFormFloor = 1e-3;
constexpr double kNarrow = 0.25;
// The stretches solved in a run that checks the records, and the replayed steps between two
// runs per step of a run.
constexpr int kCheckRun = 32;
constexpr int64_t kCheckGap = 2048;
// The most runs of equal gaps PA8's edges may take while a run waits aside (about 2.6 MB): a
// pin that never repeats itself drops the run.
constexpr size_t kShelfRuns = size_t(1) << 16;
// How far back a restart may start at the pin's last rise (ticks).
constexpr double kLookBack = 72e6;
// Ticks within which a replayed step counts as landing on the target.
constexpr double kLand = 1e-3;

// The area under |i| over a step of h along which i goes straight from i0 to i1. The end
// value alone, as the step's, is first order in the step: a stalled motor's current ringing
// through zero read a mean of 34.7 mA where the circuit has 30.3, and a finer run came nearer
// only as the steps' square root.
double magnitudeArea(double i0, double i1, double h) {
  const double a = std::fabs(i0), b = std::fabs(i1);
  if ((i0 < 0) == (i1 < 0) || a + b == 0) return 0.5 * (a + b) * h;
  return 0.5 * h * (a * a + b * b) / (a + b);
}

bool sameSettings(const TrBench &a, const TrBench &b) {
  return a.mode == b.mode && a.rb == b.rb && a.beta == b.beta && a.logicLevel == b.logicLevel && a.rg == b.rg &&
         a.clamp == b.clamp && a.npnDriver == b.npnDriver && a.rPull == b.rPull;
}

// The tick of the pin's rise before its last fall at or before x in the log, or of its last
// rise where there is no such (NaN: no rise there).
double riseBeforeFall(const EdgeLog &log, double x) {
  const auto &ts = log.times;
  const size_t n = size_t(std::upper_bound(ts.begin(), ts.end(), x, [](double v, int64_t e) { return v < double(e); }) -
                          ts.begin());
  if (n == 0) return NAN;
  const size_t last = n - 1;
  // Levels alternate: a rise is followed by a fall.
  const size_t fall = log.levels[last] ? last - (last > 0 ? 1 : 0) : last;
  if (!log.levels[fall] && fall > 0) return double(ts[fall - 1]);
  return log.levels[last] ? double(ts[last]) : NAN;
}

int64_t msOf(double ticks) { return static_cast<int64_t>(std::floor(ticks / kTicksPerMsD)); }

// The netlists' sizes known at compile time, so that the loops unroll; the same operations in
// the same order for any n. out = x + S·d (S n×n by rows).
template <int N>
void shiftRows(const double *S, const double *x, const double *d, double *out, size_t n) {
  if constexpr (N > 0) n = N;
#pragma GCC unroll 8
  for (size_t r = 0; r < n; ++r) {
    double v = x[r];
#pragma GCC unroll 8
    for (size_t k = 0; k < n; ++k) v += S[r * n + k] * d[k];
    out[r] = v;
  }
}
// out = A·B, all n×n by rows.
template <int N>
void product(const double *A, const double *B, double *out, size_t n) {
  if constexpr (N > 0) n = N;
#pragma GCC unroll 8
  for (size_t r = 0; r < n; ++r)
#pragma GCC unroll 8
    for (size_t col = 0; col < n; ++col) {
      double v = 0;
#pragma GCC unroll 8
      for (size_t k = 0; k < n; ++k) v += A[r * n + k] * B[k * n + col];
      out[r * n + col] = v;
    }
}

}  // namespace

struct TrSwitchSim::Kept {
  double t = 0, dt = 0, prevDt = 0;
  bool pinHigh = false, hasPrev = false, ramping = true;
  double edgeAt = 0, iEdge = 0, iScale = 0;
  std::vector<double> prev, x, x0;
  int64_t steps = 0, replayed = 0, bulked = 0, sensed = 0;
  std::vector<double> edgeSteps;
  std::array<Bucket, kBuckets> buckets{};
  size_t pend = 0, pendX = 0, pendDone = 0;
  ptrdiff_t chainAt = -1;
  int64_t ms = 0, msSeen = 0;
  double msLo = 0, msHi = 0;
  size_t bucket = 0;
  double pSw = 0, pAval = 0, pClamp = 0, iLoad = 0, vSw = 0;
  TrRegion region = TrRegion::off;
  const Stretch *replay = nullptr, *done = nullptr;
  size_t cursor = 0;
  double pay = 0, rest = 0, restUntil = 0;
  bool taking = false, bulkWaits = false, solveNext = false;
  int checking = 0;
  int64_t checkFrom = 0;
  int used = 0, start = 0;
  std::array<int, 2> newest{}, replays{};
  std::array<double, 2> solvedAt{};
  std::vector<double> skipped, delta;
  // Past an edge whose periods wait, the report meets edges of its own: the records and
  // segments are kept whole. Otherwise it only adds to the record being taken.
  bool whole = false;
  std::array<std::array<Stretch, kRecords>, 2> stretches;
  double narrow = 1;
  Stretch takingWhole;
  size_t takingXs = 0, takingSteps = 0;
  std::vector<double> takingPeak;
  std::deque<Segment> segments;
};

TrSwitchSim::~TrSwitchSim() = default;

namespace {

constexpr size_t kHuge = size_t(2) << 20;

// Whether the kernel gives huge pages to memory that asks for them.
bool hugePages() {
#ifdef __linux__
  static const bool on = [] {
    std::FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!f) return false;
    char text[128] = {};
    const size_t got = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    const std::string_view v(text, got);
    return v.find("[always]") != std::string_view::npos || v.find("[madvise]") != std::string_view::npos;
  }();
  return on;
#else
  return false;
#endif
}

}  // namespace

void *bigBlock(size_t bytes) {
#ifdef __linux__
  if (hugePages() && bytes >= kHuge) {
    const size_t whole = (bytes + kHuge - 1) / kHuge * kHuge;
    if (void *p = std::aligned_alloc(kHuge, whole)) {
      madvise(p, whole, MADV_HUGEPAGE);
      return p;
    }
  }
#endif
  if (void *p = std::malloc(bytes)) return p;
  throw std::bad_alloc();
}

void *BigPieces::take() {
  if (free_.empty()) {
    // A huge page's worth at once where huge pages come, else one piece.
    const size_t count = hugePages() ? kHuge / kPiece : 1;
    blocks_.emplace_back(bigBlock(count * kPiece));
    char *b = static_cast<char *>(blocks_.back().get());
    for (size_t k = count; k-- > 0;) free_.push_back(b + k * kPiece);
  }
  void *p = free_.back();
  free_.pop_back();
  return p;
}

TrSwitchSim::Slab::~Slab() {
  if (pieces) pieces->give(mem);
  else std::free(mem);
}

std::shared_ptr<TrSwitchSim::Pattern> TrSwitchSim::newPattern(size_t n) {
  const size_t need = 5 * n;
  if (!slabNow_ || slabNow_->used + need > slabNow_->size) {
    slabNow_ = nullptr;
    for (const std::shared_ptr<Slab> &sl : slabs_)
      if (sl.use_count() == 1 && sl->size >= need) {
        slabNow_ = sl;
        break;
      }
    if (!slabNow_) {
      slabNow_ = std::make_shared<Slab>();
      constexpr size_t kPieceDoubles = BigPieces::kPiece / sizeof(double);
      if (need <= kPieceDoubles) {
        slabNow_->pieces = pieces_;
        slabNow_->mem = static_cast<double *>(pieces_->take());
        slabNow_->size = kPieceDoubles;
      } else {
        slabNow_->mem = static_cast<double *>(bigBlock(need * sizeof(double)));
        slabNow_->size = need;
      }
      slabs_.push_back(slabNow_);
    }
    slabNow_->used = 0;
  }
  auto pat = std::make_shared<Pattern>();
  double *at = slabNow_->mem + slabNow_->used;
  slabNow_->used += need;
  pat->slab = slabNow_;
  pat->n = n;
  pat->ends = at;
  pat->values = reinterpret_cast<std::array<double, 4> *>(at + n);
  return pat;
}

void TrSwitchSim::keep() {
  if (!kept_) kept_ = std::make_unique<Kept>();
  Kept &k = *kept_;
  k.t = t;
  k.dt = dt;
  k.ramping = ramping_;
  k.edgeAt = edgeAt_;
  k.iEdge = iEdge_;
  k.iScale = iScale_;
  k.prevDt = prevDt;
  k.pinHigh = pinHigh;
  k.hasPrev = prev.has_value();
  if (prev) k.prev = *prev;
  k.x = circuit->c.x;
  k.x0 = circuit->c.x0;
  k.steps = steps;
  k.replayed = replayed;
  k.bulked = bulked;
  k.sensed = sensed;
  k.edgeSteps = edgeSteps;
  k.buckets = buckets_;
  k.pend = pend_.size();
  k.pendX = pendX_.size();
  k.pendDone = pendDone_;
  k.chainAt = chainAt_;
  k.ms = ms;
  k.msSeen = msSeen_;
  k.msLo = msLo_;
  k.msHi = msHi_;
  k.bucket = bucket_;
  k.pSw = pSw_;
  k.pAval = pAval_;
  k.pClamp = pClamp_;
  k.iLoad = iLoad_;
  k.vSw = vSw_;
  k.region = region_;
  k.replay = replay_;
  k.done = done_;
  k.cursor = cursor_;
  k.pay = pay_;
  k.rest = rest_;
  k.restUntil = restUntil_;
  k.taking = taking;
  k.bulkWaits = bulkWaits_;
  k.solveNext = solveNext_;
  k.checking = checking_;
  k.checkFrom = checkFrom_;
  k.used = used;
  k.start = start;
  k.newest = newest_;
  k.replays = replays_;
  k.solvedAt = solvedAt_;
  k.narrow = narrow_;
  k.skipped = skipped_;
  k.delta = delta_;
  k.whole = bulkWaits_;
  if (k.whole) {
    k.stretches = stretches_;
    k.takingWhole = taking_;
    k.segments = segments_;
  } else {
    k.takingXs = taking_.xs.size();
    k.takingSteps = taking_.steps.size();
    k.takingPeak = taking_.peak;
  }
  overwritten_.clear();
  reporting_ = true;
  reported_ = true;
}

void TrSwitchSim::takeBack() {
  reporting_ = false;
  if (!reported_) return;
  reported_ = false;
  Kept &k = *kept_;
  t = k.t;
  dt = k.dt;
  ramping_ = k.ramping;
  edgeAt_ = k.edgeAt;
  iEdge_ = k.iEdge;
  iScale_ = k.iScale;
  prevDt = k.prevDt;
  pinHigh = k.pinHigh;
  if (k.hasPrev) {
    if (prev) *prev = k.prev;
    else prev = k.prev;
  } else {
    prev.reset();
  }
  circuit->c.x = k.x;
  circuit->c.x0 = k.x0;
  steps = k.steps;
  replayed = k.replayed;
  bulked = k.bulked;
  sensed = k.sensed;
  edgeSteps = k.edgeSteps;
  buckets_ = k.buckets;
  pend_.resize(k.pend);
  pendX_.resize(k.pendX);
  pendDone_ = k.pendDone;
  chainAt_ = k.chainAt;
  ms = k.ms;
  msSeen_ = k.msSeen;
  msLo_ = k.msLo;
  msHi_ = k.msHi;
  bucket_ = k.bucket;
  pSw_ = k.pSw;
  pAval_ = k.pAval;
  pClamp_ = k.pClamp;
  iLoad_ = k.iLoad;
  vSw_ = k.vSw;
  region_ = k.region;
  replay_ = k.replay;
  done_ = k.done;
  cursor_ = k.cursor;
  pay_ = k.pay;
  rest_ = k.rest;
  restUntil_ = k.restUntil;
  taking = k.taking;
  bulkWaits_ = k.bulkWaits;
  solveNext_ = k.solveNext;
  checking_ = k.checking;
  checkFrom_ = k.checkFrom;
  // The ring's slots the report overwrote, newest first.
  for (auto it = overwritten_.rbegin(); it != overwritten_.rend(); ++it) {
    const size_t i = size_t((*it)[0]);
    times[i] = (*it)[1];
    for (size_t r = 0; r < (auxRing_ ? 4u : 3u); ++r) rings[r][i] = (*it)[2 + r];
  }
  overwritten_.clear();
  used = k.used;
  start = k.start;
  newest_ = k.newest;
  replays_ = k.replays;
  solvedAt_ = k.solvedAt;
  narrow_ = k.narrow;
  skipped_ = k.skipped;
  delta_ = k.delta;
  if (k.whole) {
    stretches_ = k.stretches;
    taking_ = k.takingWhole;
    segments_ = k.segments;
  } else {
    taking_.xs.resize(k.takingXs);
    taking_.steps.resize(k.takingSteps);
    taking_.peak = k.takingPeak;
  }
  segHint_ = 0;
  hint_ = 1;
  forgetPair();
}

TrSwitchSim::TrSwitchSim() : ownBench_(std::make_unique<TrBench>()), bench(*ownBench_) { init(); }

TrSwitchSim::TrSwitchSim(TrBench &b) : bench(b) { init(); }

void TrSwitchSim::init() {
  // Left unwritten until the samples reach them: nothing reads past `used`, and a simulation
  // is made with every board of the stand and by every check.
  ringBlock_.reset(static_cast<double *>(bigBlock(5 * size_t(kRing) * sizeof(double))));
  times = ringBlock_.get();
  for (size_t r = 0; r < 4; ++r) rings[r] = times + (r + 1) * size_t(kRing);
  restart(false, 0);
}

TrSwitchSim &TrSwitchSim::of(Board &board) {
  auto *sim = dynamic_cast<TrSwitchSim *>(board.benchNodes.get());
  if (!sim) {
    auto made = std::make_unique<TrSwitchSim>();
    sim = made.get();
    board.benchNodes = std::move(made);
  }
  board.nodes = sim;
  return *sim;
}

TrSwitchSim &TrSwitchSim::of(Board &board, TrBench &bench) {
  auto *sim = dynamic_cast<TrSwitchSim *>(board.benchNodes.get());
  if (!sim || &sim->bench != &bench) {
    auto made = std::make_unique<TrSwitchSim>(bench);
    sim = made.get();
    board.benchNodes = std::move(made);
  }
  board.nodes = sim;
  return *sim;
}

void TrSwitchSim::restart(bool high, double x) {
  reported_ = reporting_ = false;
  overwritten_.clear();
  bulkWaits_ = false;
  held_ = false;
  revisionSeen = bench.revision;
  bornAt_ = x;
  circuit = std::make_unique<TrCircuit>(bench);
  circuit->settle(high);
  scratch_.assign(size_t(circuit->c.count), 0.0);
  guess_.assign(size_t(circuit->c.count), 0.0);
  t = x;
  pinHigh = high;
  dt = kFloor * floorScale;
  ramping_ = true;
  edgeAt_ = x;
  // No scale yet: the first stretches keep the usual tolerance.
  iEdge_ = iScale_ = INFINITY;
  prev.reset();
  used = 0;
  start = 0;
  for (Bucket &b : buckets_) b = Bucket{};
  pend_.clear();
  // A state's run never straddles two blocks.
  pendX_.clear(size_t(circuit->c.count - 2));
  pendXFrom_ = 0;
  pendDone_ = 0;
  chainAt_ = -1;
  ms = std::isfinite(x) ? msOf(x) : 0;
  msSeen_ = INT64_MIN;
  steps = 0;
  replayed = 0;
  edgeSteps.clear();
  for (auto &level : stretches_)
    for (Stretch &st : level) st.valid = false;
  newest_ = {};
  replays_ = {};
  solvedAt_ = {x, x};
  narrow_ = 1;
  checking_ = 0;
  checkFrom_ = 0;
  skipped_.assign(size_t(circuit->c.count), 0.0);
  solveNext_ = false;
  done_ = nullptr;
  pay_ = 0;
  rest_ = 0;
  restUntil_ = x;
  segments_.clear();
  segHint_ = 0;
  bulked = 0;
  sensed = 0;
  taking = false;
  replay_ = nullptr;
  sens_ = circuit->iUnknown >= 0;
  auxRing_ = circuit->nAux >= 0;
  delta_.assign(size_t(circuit->c.n), 0.0);
  sensStep_.assign(size_t(circuit->c.n * circuit->c.n), 0.0);
  scale_ = scale();
  // The clamp's voltage at kClampCarries, found once: the diode's current rises with it.
  clampOn_ = INFINITY;
  if (const Diode *d = circuit->clampDiode) {
    double lo = -1, hi = 200;
    for (int i = 0; i < 60; ++i) {
      const double mid = (lo + hi) / 2;
      (d->current(mid) > kClampCarries ? hi : lo) = mid;
    }
    clampOn_ = hi;
  }
  loadScale_ = scale_ / circuit->loadOhms;
  coilRate_ = circuit->coilRate();
  branches_.clear();
  for (int k = 3; k < circuit->c.count; ++k)
    if (!circuit->isNode[size_t(k)]) branches_.push_back(k);
  powersNow();
  record();
  names();
}

TrSwitchSim::Acc TrSwitchSim::measureAt(const double *x) const {
  const TrOp o = circuit->opAt(x);
  Acc a;
  a.p = o.p;
  a.pAval = o.region == TrRegion::avalanche ? o.p : 0.0;
  a.pClamp = circuit->clampPowerAt(x);
  a.iLoad = std::fabs(o.iLoad);
  a.iSigned = o.iLoad;
  a.v = o.v;
  a.region = o.region;
  return a;
}

void TrSwitchSim::powersNow() {
  const Acc a = measure();
  pSw_ = a.p;
  pAval_ = a.pAval;
  pClamp_ = a.pClamp;
  iLoad_ = a.iSigned;
  vSw_ = a.v;
  region_ = a.region;
}

void TrSwitchSim::swapRun(TrSwitchSim &o) {
  using std::swap;
  // Places in the records rather than pointers: each run's stay with its own records.
  auto place = [](const TrSwitchSim &s, const Stretch *p) -> ptrdiff_t {
    if (!p) return -1;
    if (p == &s.taking_) return -2;
    return p - &s.stretches_[0][0];
  };
  auto at = [](TrSwitchSim &s, ptrdiff_t i) -> const Stretch * {
    return i == -1 ? nullptr : i == -2 ? &s.taking_ : &s.stretches_[0][0] + i;
  };
  const ptrdiff_t r0 = place(*this, replay_), d0 = place(*this, done_), r1 = place(o, o.replay_), d1 = place(o, o.done_);
  swap(circuit, o.circuit);
  swap(revisionSeen, o.revisionSeen);
  swap(bornAt_, o.bornAt_);
  swap(t, o.t);
  swap(dt, o.dt);
  swap(pinHigh, o.pinHigh);
  swap(prev, o.prev);
  swap(prevDt, o.prevDt);
  swap(ringBlock_, o.ringBlock_);
  swap(times, o.times);
  swap(rings, o.rings);
  swap(used, o.used);
  swap(start, o.start);
  swap(ms, o.ms);
  swap(nameMap, o.nameMap);
  swap(steps, o.steps);
  swap(replayed, o.replayed);
  swap(bulked, o.bulked);
  swap(sensed, o.sensed);
  swap(edgeSteps, o.edgeSteps);
  swap(auxRing_, o.auxRing_);
  swap(kept_, o.kept_);
  swap(reported_, o.reported_);
  swap(reportLog_, o.reportLog_);
  swap(reportEdits_, o.reportEdits_);
  swap(reporting_, o.reporting_);
  swap(overwritten_, o.overwritten_);
  swap(bulkWaits_, o.bulkWaits_);
  swap(buckets_, o.buckets_);
  swap(pieces_, o.pieces_);
  pend_.swap(o.pend_);
  pendX_.swap(o.pendX_);
  swap(pendFull_, o.pendFull_);
  swap(pendXFrom_, o.pendXFrom_);
  swap(pendDone_, o.pendDone_);
  swap(chainAt_, o.chainAt_);
  swap(pendY_, o.pendY_);
  swap(held_, o.held_);
  swap(scale_, o.scale_);
  swap(loadScale_, o.loadScale_);
  swap(coilRate_, o.coilRate_);
  swap(branches_, o.branches_);
  swap(pSw_, o.pSw_);
  swap(pAval_, o.pAval_);
  swap(pClamp_, o.pClamp_);
  swap(iLoad_, o.iLoad_);
  swap(vSw_, o.vSw_);
  swap(msSeen_, o.msSeen_);
  swap(msLo_, o.msLo_);
  swap(msHi_, o.msHi_);
  swap(bucket_, o.bucket_);
  swap(clampOn_, o.clampOn_);
  swap(region_, o.region_);
  swap(scratch_, o.scratch_);
  swap(guess_, o.guess_);
  swap(ramping_, o.ramping_);
  swap(edgeAt_, o.edgeAt_);
  swap(iEdge_, o.iEdge_);
  swap(iScale_, o.iScale_);
  swap(hint_, o.hint_);
  swap(pairA_, o.pairA_);
  swap(pairB_, o.pairB_);
  swap(pairTa_, o.pairTa_);
  swap(pairTb_, o.pairTb_);
  swap(stretches_, o.stretches_);
  swap(newest_, o.newest_);
  swap(narrow_, o.narrow_);
  swap(checking_, o.checking_);
  swap(checkFrom_, o.checkFrom_);
  swap(taking_, o.taking_);
  swap(taking, o.taking);
  swap(cursor_, o.cursor_);
  swap(replays_, o.replays_);
  swap(delta_, o.delta_);
  swap(sens_, o.sens_);
  swap(sensStep_, o.sensStep_);
  swap(sensMix_, o.sensMix_);
  swap(bulkD_, o.bulkD_);
  swap(bulkMid_, o.bulkMid_);
  swap(bulkNext_, o.bulkNext_);
  swap(firstMid_, o.firstMid_);
  swap(lastA_, o.lastA_);
  swap(bulkSum_, o.bulkSum_);
  swap(bulkY_, o.bulkY_);
  swap(skipped_, o.skipped_);
  swap(solveNext_, o.solveNext_);
  swap(solvedAt_, o.solvedAt_);
  swap(pay_, o.pay_);
  swap(rest_, o.rest_);
  swap(restUntil_, o.restUntil_);
  swap(segments_, o.segments_);
  swap(slabs_, o.slabs_);
  swap(slabNow_, o.slabNow_);
  swap(bulkDx_, o.bulkDx_);
  swap(segHint_, o.segHint_);
  replay_ = at(*this, r1);
  done_ = at(*this, d1);
  o.replay_ = at(o, r0);
  o.done_ = at(o, d0);
}

void TrSwitchSim::EdgeRuns::add(int64_t t, bool level) {
  if (!runs.empty()) {
    Run &r = runs.back();
    const bool next = (r.n % 2 == 0) == r.level0;
    if (level == next) {
      if (r.n == 1) r.a = t - r.t0;
      else if (r.n == 2) r.b = t - r.t0 - r.a;
      if (r.n <= 2 || t == r.at(r.n)) {
        ++r.n;
        last = t;
        return;
      }
    }
  }
  runs.push_back(Run{t, 0, 0, 1, level});
  last = t;
}

void TrSwitchSim::dropShelf() {
  if (shelf_) shelf_->circuit.reset();
  shelfEdges_.clear(false);
}

void TrSwitchSim::shelve(const EdgeLog *log, double now) {
  takeBack();
  const bool behind = lagging_;
  lagging_ = false;
  if (!circuit || !(t <= now)) return;
  // Of two runs the older stays aside: a detour through other settings on the way back ends
  // on the run that never saw it.
  if (shelf_ && shelf_->circuit && shelf_->bornAt_ <= bornAt_) return;
  // A log that no longer holds the run's next edges cannot bring it forward.
  if (!behind && log && log->dropped > 0 && !log->times.empty() && double(log->times.front()) > t) {
    dropShelf();
    return;
  }
  if (!shelf_) shelf_ = std::make_unique<TrSwitchSim>(bench);
  shelf_->replay = replay;
  shelf_->bulkPeriods = bulkPeriods;
  shelf_->figuresLater = figuresLater;
  shelf_->tolerance = tolerance;
  shelf_->unknownTolerance = unknownTolerance;
  shelf_->leastScale = leastScale;
  shelf_->floorScale = floorScale;
  swapRun(*shelf_);
  // A run still catching up goes aside with the edges it has kept.
  if (behind) return;
  shelfEdges_.clear(log ? log->initial : false);
  // The edges up to now: a later one may yet be taken back.
  if (log)
    for (size_t i = 0; i < log->times.size() && double(log->times[i]) <= now; ++i)
      shelfEdges_.add(log->times[i], log->levels[i]);
}

bool TrSwitchSim::resume(const EdgeLog *log, double now) {
  if (!shelf_ || !shelf_->circuit) return false;
  if (!sameSettings(shelf_->circuit->bench, bench) || !(shelf_->t <= now) || now == 0) return false;
  takeBack();
  swapRun(*shelf_);
  // The run turned away from is this one's: it holds no run of its own any more.
  shelf_->circuit.reset();
  revisionSeen = bench.revision;
  lagging_ = true;
  past_.clear(shelfEdges_.initial);
  pastRun_ = 0;
  pastK_ = 0;
  // Held in the window's frames, they catch it up; otherwise it is there at once.
  if (now != heldAt_ && catchUp(log, now)) follow(log, now);
  return true;
}

bool TrSwitchSim::onOwnSettings() const {
  return revisionSeen == bench.revision || (circuit && sameSettings(circuit->bench, bench));
}

bool TrSwitchSim::catchUpBy(Board &board, const std::function<int64_t()> &clock, int64_t deadline) {
  const double now = static_cast<double>(board.time);
  heldAt_ = now;
  if (!lagging_) return true;
  if (!onOwnSettings() || !(t <= now)) {
    // Settings turned away again, or the board set back: the next sync sees to it.
    return true;
  }
  const EdgeLog *log = board.capture ? &board.capture->logs[8] : nullptr;
  if (!catchUp(log, now, &clock, deadline)) return false;
  follow(log, now);
  return true;
}

bool TrSwitchSim::catchUp(const EdgeLog *log, double now, const std::function<int64_t()> *clock, int64_t deadline) {
  takeBack();
  clock_ = clock;
  deadline_ = deadline;
  moved_ = outOfBudget_ = false;
  catching_ = true;
  struct Unbound {
    TrSwitchSim &s;
    ~Unbound() {
      s.catching_ = false;
      s.clock_ = nullptr;
    }
  } unbound{*this};
  // The edges kept since the run went aside, through a log that holds what the board's held
  // and drops as it does, followed up to its last entry before each drop as the board's was:
  // the run is walked where it would have been.
  const auto &runs = shelfEdges_.runs;
  auto walkPast = [&] {
    if (t < double(past_.lastTime())) walk(&past_, double(past_.lastTime()), true, false);
    return !outOfBudget_;
  };
  while (pastRun_ < runs.size()) {
    const EdgeRuns::Run &r = runs[pastRun_];
    if (pastK_ >= r.n) {
      if (pastRun_ + 1 == runs.size()) break;
      ++pastRun_;
      pastK_ = 0;
      continue;
    }
    if (past_.size() >= EdgeLog::kCap && !walkPast()) return false;
    past_.add(r.at(pastK_), (pastK_ % 2 == 0) == r.level0, 3);
    ++pastK_;
  }
  // Full, it stands where the board's log last was about to drop (its later edges are the
  // board's own).
  if (past_.size() >= EdgeLog::kCap && !walkPast()) return false;
  // The board's log holds every edge after the last one kept.
  if (t < now) walk(log, now, true, true);
  if (outOfBudget_) return false;
  lagging_ = false;
  shelfEdges_.clear(false);
  past_.clear(false);
  return true;
}

void TrSwitchSim::sync(Board &board) {
  const EdgeLog *log = board.capture ? &board.capture->logs[8] : nullptr;
  const double now = static_cast<double>(board.time);
  // Settings changed back to the circuit's own before this sync change nothing.
  if (onOwnSettings() && t <= now && now != 0) {
    revisionSeen = bench.revision;
    // A run brought back from aside, held in the window's frames, shows where it has got to;
    // asked at any other time, it catches up there at once.
    if (lagging_ && (now == heldAt_ || !catchUp(log, now))) return;
    follow(log, now);
    return;
  }
  if (resume(log, now)) return;
  // A click keeps the run aside; a board set back or time run back drops it.
  if (revisionSeen != bench.revision && now != 0 && t <= now) shelve(log, now);
  else dropShelf();
  lagging_ = false;
  // From rest, as Run starts it, the pin's level at now an edge there. A circuit settled at
  // the level instead (a coil at its full current under a PWM) may run into another periodic
  // state than the one Run reaches, with other figures at another cost.
  // Where the pin rose and fell not long before, the circuit starts at that rise, as the run
  // from Run met it after a low stretch: started at now, a slow PWM's stretch would be stepped
  // on another grid than Run's, the statistics' milliseconds would hold other steps, and the
  // next stretch of either level would find no record to replay where Run's does.
  const double rise = log ? riseBeforeFall(*log, now) : NAN;
  if (rise < now && now - rise <= kLookBack) {
    restart(false, rise);
    follow(log, now);
    return;
  }
  restart(false, now);
  if (log && log->levelAt(now)) pinEdge(true);
}

void TrSwitchSim::pa8Full(Board &board, int64_t x) {
  if (!board.capture) return;
  // The edges the log is about to drop are kept for the run aside, or for the run catching up.
  if ((shelf_ && shelf_->circuit) || lagging_) {
    const EdgeLog &log = board.capture->logs[8];
    for (size_t i = size_t(std::upper_bound(log.times.begin(), log.times.end(), shelfEdges_.last) - log.times.begin());
         i < log.times.size(); ++i)
      shelfEdges_.add(log.times[i], log.levels[i]);
    if (shelfEdges_.runs.size() > kShelfRuns && !lagging_) dropShelf();
  }
  if (revisionSeen != bench.revision || lagging_) return;
  // The log is about to drop its oldest entries: everything up to its last one is kept now,
  // as the board asks it at the same place however the frames are cut.
  takeBack();
  if (t < static_cast<double>(x)) walk(&board.capture->logs[8], static_cast<double>(x), true, false);
}

void TrSwitchSim::advance(const EdgeLog *log, double x) { advanceTo(log, x, false); }

void TrSwitchSim::follow(const EdgeLog *log, double x) { advanceTo(log, x, true); }

void TrSwitchSim::keepTo(const EdgeLog *log, double x) {
  // Changed settings restart the circuit at the next sync: the old one is not walked on. A
  // run catching up does so at the sync.
  if (revisionSeen != bench.revision || lagging_) return;
  takeBack();
  if (t < x) walk(log, x, true, true);
}

void TrSwitchSim::advanceTo(const EdgeLog *log, double x, bool live) {
  // Asked again at the time it reports, along the same log: the report stands (a frame's
  // panel, picture and scope each ask).
  if (reported_ && t == x && log == reportLog_ && (!log || log->edits == reportEdits_)) return;
  takeBack();
  if (t < x) walk(log, x, true, live);
  if (t < x) {
    keep();
    walk(log, x, false, false);
    reporting_ = false;
    reportLog_ = log;
    reportEdits_ = log ? log->edits : 0;
  }
}

void TrSwitchSim::walk(const EdgeLog *log, double x, bool keeping, bool live) {
  for (int64_t round = 0; round < kMaxRounds && t < x; ++round) {
    // Out of a catch-up's time, at an edge or where the last stretch was left: a run taken up
    // again there goes on as one never stopped.
    if (catching_ && clock_) {
      if (moved_ && (*clock_)() >= deadline_) {
        outOfBudget_ = true;
        return;
      }
      moved_ = true;
    }
    double target = x;
    bool open = keeping;
    if (log) {
      const auto &ts = log->times;
      // The last entry at or before t gives the level; the next one ends this stretch.
      auto it = std::upper_bound(ts.begin(), ts.end(), t, [](double v, int64_t e) { return v < double(e); });
      const bool level = it == ts.begin() ? log->initial : bool(log->levels[size_t(it - ts.begin() - 1)]);
      if (level != pinHigh) pinEdge(level);
      if (bulkWaits_) {
        const int r = bulk(*log, size_t(it - ts.begin()), x, keeping && live);
        if (r == 2) return;
        bulkWaits_ = false;
        if (r == 1) continue;
      }
      if (it != ts.end() && double(*it) <= x) {
        target = double(*it);
        open = false;
      }
    }
    if (!run(target, open)) return;
  }
}

void TrSwitchSim::pinEdge(bool level) {
  pinHigh = level;
  dt = kFloor * floorScale;
  ramping_ = true;
  edgeAt_ = t;
  if (circuit->iUnknown >= 0) {
    const double now = std::fabs(circuit->c.x[size_t(circuit->iUnknown)]);
    iScale_ = std::max(now, iEdge_);
    iEdge_ = now;
  }
  prev.reset();
  edgeSteps.clear();
  edge();
  bulkWaits_ = replay_ != nullptr;
}

void TrSwitchSim::edge() {
  Ctx &c = circuit->c;
  if (taking && !taking_.steps.empty()) {
    // The newer record takes the place of the oldest one of that level.
    const size_t level = size_t(!pinHigh);
    if (sens_ && replay && narrow_ > kNarrow) checkForm(taking_, level);
    Stretch &into = stretches_[level][size_t(newest_[level])];
    std::swap(into, taking_);
    into.valid = true;
    // Under a PWM far faster than the coil's L/R, its current may be off the record by what
    // periods replayed at once let it settle at (see kCoilSettle).
    into.widen = 1;
    double span = 0;
    for (const Taken &tk : into.steps) span += tk.h;
    into.ticks = span * kTicksPerS;
    if (coilRate_ > 0 && coilRate_ * span < kFastShare) into.widen = kCoilSettle;
    // Two records a level, the newer taking the older's place, unless the forms part finely:
    // then a record of each form.
    newest_[level] = int((size_t(newest_[level]) + 1) % records());
  }
  taking = false;
  replay_ = nullptr;
  if (resting()) return;
  // Of the records of this level, the one whose edge lies nearest within its tolerance: a
  // circuit whose stretches alternate between forms matches the one of its form.
  Stretch *best = nullptr;
  double bestRatio = 0;
  const size_t lv = size_t(pinHigh);
  const bool extending = replays_[lv] >= kReplays && t - solvedAt_[lv] < kReplaySpan;
  const bool forced = solveNext_ || checking_ > 0;
  solveNext_ = false;
  if (checking_ > 0) --checking_;
  if (replay && !forced && (replays_[lv] < kReplays || extending))
    for (Stretch &st : stretches_[size_t(pinHigh)]) {
      if (!st.valid) continue;
      const double ratio = offRecord(st, c.x.data(), narrow_);
      if (ratio <= narrow_ && (!best || ratio < bestRatio)) {
        best = &st;
        bestRatio = ratio;
      }
    }
  // A replay puts the nodes back on the record, skipping how far they are off it: a slow
  // node's drift (a gate behind 10 kΩ under a fast PWM) would be lost edge after edge. Past
  // kReplays in a row, what the replays skipped since a stretch was last solved stays within
  // the voltage tolerance of a step.
  // With a coil the replays follow the nodes' offsets and skip nothing.
  if (best && sens_ && best->sens.empty()) {
    pay_ -= kSensCost * double(best->steps.size());
    if (!sensOf(*best)) best = nullptr;
  }
  if (best && extending && !sens_)
    for (int k = 3; k < c.count; ++k) {
      const size_t i = size_t(k);
      if (!circuit->isNode[i]) continue;
      if (std::fabs(skipped_[i] + c.x[i] - best->start[i]) > 0.005 * std::fabs(c.x[i]) + 0.04) {
        best = nullptr;
        break;
      }
    }
  if (best && !sens_)
    for (int k = 3; k < c.count; ++k)
      if (circuit->isNode[size_t(k)]) skipped_[size_t(k)] += c.x[size_t(k)] - best->start[size_t(k)];
  if (best) ++replays_[size_t(pinHigh)];
  else replays_[size_t(pinHigh)] = 0;
  if (best) {
    // Without a coil the nodes forget their start within nanoseconds to microseconds: the
    // replay puts them back on the record. With one, the offsets ride along the stretch.
    for (int k = 3; k < c.count; ++k) delta_[size_t(k - 3)] = sens_ ? c.x[size_t(k)] - best->start[size_t(k)] : 0.0;
    replay_ = best;
    cursor_ = 0;
    return;
  }
  taking = true;
  solvedAt_[lv] = t;
  std::fill(skipped_.begin(), skipped_.end(), 0.0);
  // A long run of replays ends here: the other level's record is as old, and the pair would
  // not close (one's end off the other's start by what the circuit drifted between them), so
  // its next stretch is solved too.
  if (extending) solveNext_ = true;
  done_ = nullptr;
  taking_.valid = false;
  taking_.figured = false;
  taking_.start = c.x;
  taking_.peak.assign(c.x.size(), 0.0);
  for (size_t k = 0; k < c.x.size(); ++k) taking_.peak[k] = std::fabs(c.x[k]);
  taking_.xs.clear();
  taking_.steps.clear();
  taking_.sens.clear();
}

void TrSwitchSim::earn(double steps) { pay_ = std::min(pay_ + kReplayEarns * steps, kDebt); }

bool TrSwitchSim::resting() {
  if (t < restUntil_) return true;
  if (pay_ >= kDebt) rest_ = 0;
  if (!(pay_ < -kDebt)) return false;
  // The records have not paid: they rest, and are made afresh after it.
  rest_ = rest_ > 0 ? std::min(2 * rest_, kLongestRest) : kFirstRest;
  restUntil_ = t + rest_;
  pay_ = 0;
  for (auto &level : stretches_)
    for (Stretch &st : level) st.valid = false;
  replays_ = {};
  done_ = nullptr;
  return true;
}

bool TrSwitchSim::replaySteps(double x, bool open) {
  const Stretch &st = *replay_;
  Ctx &c = circuit->c;
  const size_t n = st.steps.size();
  const size_t first = cursor_;
  c.x[2] = c.x0[2] = pinHigh ? 3.3 : 0.0;
  // The unknowns before the first step; those before a later last step are its predecessor's.
  scratch_ = c.x;
  while (cursor_ < n && t < x - 1e-9) {
    const Taken &k = st.steps[cursor_];
    const double end = t + k.h * kTicksPerS;
    // An edge at x or later could still cut this step or land it on the edge.
    if (open && !(end + kLand < x)) {
      held_ = true;
      break;
    }
    if (end > x + kLand) break;
    // Solving tries to land a step on its target once the step reaches most of the way there,
    // and the record's last step landed on the edge that ended it. Where the record ends
    // elsewhere than x (a stretch longer or shorter than the record, as after a restart), a
    // step either landing makes is solved: replayed, it would move every later step's place,
    // and with it what the statistics' milliseconds hold.
    const double recEnd = edgeAt_ + st.ticks;
    if (std::fabs(recEnd - x) > kLand) {
      const double least =
          circuit->iUnknown >= 0 ? leastScale * tolerance * kLeastShare * (t - edgeAt_) / kTicksPerS : 0.0;
      const double h = std::min(std::max(dt, least), kCeiling);
      auto lands = [h](double d) { return h >= 0.8 * d && d <= kCeiling; };
      const bool here = lands((x - t) / kTicksPerS), there = cursor_ + 1 == n || lands((recEnd - t) / kTicksPerS);
      // Open, an edge may still come at x or at the record's end beyond it.
      if (open && (here || (there && recEnd > x))) held_ = true;
      if (here || there) break;
    }
    shifted(st, ptrdiff_t(cursor_), delta_.data(), c.x.data());
    const double at = std::fabs(end - x) <= kLand ? x : end;
    // Off the record, the figures are the circuit's own at the shifted unknowns.
    if (sens_) defer(k.h, c.x.data(), t, at);
    else account(k.h, k.acc, t, at);
    t = at;
    prevDt = k.h;
    if (edgeSteps.size() < kEdgeStepsKept) edgeSteps.push_back(k.h);
    record();
    dt = k.dtNext;
    ramping_ = k.ramping;
    ++cursor_;
  }
  const size_t done = cursor_ - first;
  if (done == 0) return false;
  if (done > 1) shifted(st, ptrdiff_t(cursor_) - 2, delta_.data(), scratch_.data());
  if (cursor_ == n) done_ = replay_;
  steps += int64_t(done);
  replayed += int64_t(done);
  earn(double(done));
  if (prev) *prev = scratch_;
  else prev = scratch_;
  return true;
}

double TrSwitchSim::replayRoom(const Stretch &st, int k, double xk) const {
  if (circuit->isNode[size_t(k)]) return kReplayNode * (0.005 * std::fabs(xk) + 0.04);
  // The absolute part never above a share of the stretch's peak: a circuit that is nearly off
  // (a motor's gate barely reaching its threshold) carries microamperes.
  const double peak = std::max(std::fabs(xk), st.peak[size_t(k)]);
  const double widen = k == circuit->iUnknown ? st.widen : 1.0;
  const double share = circuit->speedUnknown < 0 ? kRelayReplay : kReplayBranch;
  return share * widen * (0.0006 * peak + std::min(2e-5, kPeakShare * peak));
}

double TrSwitchSim::offRecord(const Stretch &st, const double *x, double stop) const {
  double ratio = 0;
  for (int k = 3; ratio <= stop && k < circuit->c.count; ++k)
    ratio = std::max(ratio, std::fabs(x[k] - st.start[size_t(k)]) / replayRoom(st, k, x[k]));
  return ratio;
}

void TrSwitchSim::figuresOf(Stretch &st) const {
  if (st.figured) return;
  const size_t cnt = size_t(circuit->c.count);
  double energy = 0, charge = 0, p = measureAt(st.start.data()).p;
  for (size_t j = 0; j < st.steps.size(); ++j) {
    const Acc a = measureAt(st.xs.data() + j * cnt);
    energy += 0.5 * (p + a.p) * st.steps[j].h;
    charge += a.iLoad * st.steps[j].h;
    p = a.p;
  }
  st.energy = energy;
  st.charge = charge;
  st.figured = true;
}

void TrSwitchSim::checkForm(Stretch &solved, size_t level) {
  auto span = [](const Stretch &st) {
    double d = 0;
    for (const Taken &k : st.steps) d += k.h;
    return d;
  };
  const double own = span(solved);
  Stretch *near = nullptr;
  double nearest = 0;
  for (Stretch &st : stretches_[level]) {
    if (!st.valid) continue;
    const double ratio = offRecord(st, solved.start.data());
    // A stretch of another length (the duty changed) is another stretch.
    if (ratio > 1 || (near && ratio >= nearest) || std::fabs(span(st) - own) * kTicksPerS > 0.01) continue;
    near = &st;
    nearest = ratio;
  }
  if (!near) return;
  figuresOf(solved);
  figuresOf(*near);
  // The period's figures: this level's and the other level's last record's.
  double ePeriod = std::fabs(solved.energy), qPeriod = std::fabs(solved.charge);
  Stretch &other = stretches_[level ^ 1][(size_t(newest_[level ^ 1]) + records() - 1) % records()];
  if (other.valid) {
    figuresOf(other);
    ePeriod += std::fabs(other.energy);
    qPeriod += std::fabs(other.charge);
  }
  const double e = std::max(std::fabs(solved.energy), std::fabs(near->energy)),
               q = std::max(std::fabs(solved.charge), std::fabs(near->charge));
  if (std::fabs(solved.energy - near->energy) > kFormShare * e + kFormFloor * ePeriod ||
      std::fabs(solved.charge - near->charge) > kFormShare * q + kFormFloor * qPeriod) {
    narrow_ = kNarrow;
    checking_ = 0;
    return;
  }
  // Agreed: a run of solved stretches follows, costing no more than a share of the replays.
  if (checking_ == 0 && replayed >= checkFrom_) {
    checking_ = kCheckRun;
    checkFrom_ = replayed + kCheckGap * kCheckRun * int64_t(solved.steps.size());
  }
}

bool TrSwitchSim::sensOf(Stretch &st) {
  Ctx &c = circuit->c;
  const size_t cnt = size_t(c.count), n = cnt - 3, m = st.steps.size();
  scratch_ = c.x;
  sensed += int64_t(m);
  st.sens.assign(m * n * n, 0.0);
  const double pin = pinHigh ? 3.3 : 0.0;
  const double *from = st.start.data();
  bool ok = true;
  const size_t nn = n * n;
  for (size_t j = 0; ok && j < m; ++j) {
    const double *to = st.xs.data() + j * cnt;
    double *S = st.sens.data() + j * nn;
    if (st.steps[j].order2 && j > 0) {
      // A BDF2 step moves with the two points before it: step j's own map times
      // c1·(the stretch's up to step j − 1) + c2·(up to step j − 2, the edge's own for j = 1).
      double c1 = 0, c2 = 0;
      ok = circuit->stepSens2(st.steps[j].h, st.steps[j - 1].h, pin, to, sensStep_.data(), c1, c2);
      if (ok) {
        sensMix_.resize(nn);
        const double *S1 = S - nn;
        for (size_t i = 0; i < nn; ++i) {
          const double s2 = j >= 2 ? S1[i - nn] : (i / n == i % n ? 1.0 : 0.0);
          sensMix_[i] = c1 * S1[i] + c2 * s2;
        }
      }
    } else {
      ok = circuit->stepSens(st.steps[j].h, pin, from, to, j == 0 ? S : sensStep_.data());
      if (ok && j > 0) sensMix_.assign(S - nn, S);
    }
    // Step j's own times the stretch's up to step j − 1.
    if (ok && j > 0) switch (n) {
        case 3: product<3>(sensStep_.data(), sensMix_.data(), S, n); break;
        case 4: product<4>(sensStep_.data(), sensMix_.data(), S, n); break;
        case 5: product<5>(sensStep_.data(), sensMix_.data(), S, n); break;
        default: product<0>(sensStep_.data(), sensMix_.data(), S, n); break;
      }
    from = to;
  }
  c.x = scratch_;
  if (!ok) {
    st.sens.clear();
    return false;
  }
  // An unknown whose offset at the edge has all but gone from every unknown by the end (a
  // gate behind a small resistor) is put back on the record, as without a coil: carried, the
  // few millivolts two records of it differ by would pass from stretch to stretch.
  const double *end = st.sens.data() + (m - 1) * n * n;
  for (size_t k = 0; k < n; ++k) {
    const double roomK = replayRoom(st, int(k + 3), st.start[k + 3]);
    bool keeps = false;
    for (size_t r = 0; r < n && !keeps; ++r)
      keeps = std::fabs(end[r * n + k]) * roomK > kKept * replayRoom(st, int(r + 3), st.start[r + 3]);
    if (!keeps)
      for (size_t j = 0; j < m; ++j)
        for (size_t r = 0; r < n; ++r) st.sens[j * n * n + r * n + k] = 0;
  }
  return true;
}

void TrSwitchSim::shifted(const Stretch &st, ptrdiff_t j, const double *delta, double *out) const {
  const size_t cnt = size_t(circuit->c.count), n = cnt - 3;
  const double *xs = j < 0 ? st.start.data() : st.xs.data() + size_t(j) * cnt;
  if (!sens_ || st.sens.empty()) {
    std::copy(xs + 3, xs + cnt, out + 3);
    return;
  }
  if (j < 0) {
    for (size_t r = 0; r < n; ++r) out[r + 3] = xs[r + 3] + delta[r];
    return;
  }
  const double *S = st.sens.data() + size_t(j) * n * n;
  switch (n) {
    case 3: return shiftRows<3>(S, xs + 3, delta, out + 3, n);
    case 4: return shiftRows<4>(S, xs + 3, delta, out + 3, n);
    case 5: return shiftRows<5>(S, xs + 3, delta, out + 3, n);
    default: return shiftRows<0>(S, xs + 3, delta, out + 3, n);
  }
}

int TrSwitchSim::bulk(const EdgeLog &log, size_t next, double x, bool live) {
  const Stretch *A = replay_, *B = done_;
  const auto &ts = log.times;
  if (!replay || !bulkPeriods || !A || !B || A == B || cursor_ != 0 || next == 0) return 0;
  const size_t L = size_t(pinHigh);
  // B is the other level's: the stretch replayed to its end just before this edge.
  if (std::none_of(stretches_[L ^ 1].begin(), stretches_[L ^ 1].end(), [B](const Stretch &st) { return &st == B; }))
    return 0;
  if (sens_ && (A->sens.empty() || B->sens.empty())) return 0;
  if (t != double(ts[next - 1]) || msOf(t) != ms) return 0;
  auto span = [](const Stretch &st) {
    double d = 0;
    for (const Taken &k : st.steps) d += k.h * kTicksPerS;
    return d;
  };
  if (next + 1 >= ts.size()) {
    if (!live) return 0;
    // A gap the log has not closed yet lasts at least up to x: the records' spans either
    // cannot match any more, or the periods they make are too long to take two at once.
    const double sA = span(*A), sB = span(*B);
    if (next < ts.size() ? std::fabs(sA - double(ts[next] - ts[next - 1])) > 0.01 : sA < x - t - 0.01) return 0;
    if (next < ts.size() && sB < x - double(ts[next]) - 0.01) return 0;
    const double least = sA + sB - 0.05;
    if (!(least > 0) || t + double(kFewestBulk) * least >= double(ms + 1) * kTicksPerMsD) return 0;
    return 2;
  }
  const int64_t gapA = ts[next] - ts[next - 1], gapB = ts[next + 1] - ts[next], period = gapA + gapB;
  if (std::fabs(span(*A) - double(gapA)) > 0.01 || std::fabs(span(*B) - double(gapB)) > 0.01) return 0;
  const double P = double(period);

  // The periods that end before the millisecond does, so that one bucket takes them all.
  int64_t most = int64_t(std::floor((double(ms + 1) * kTicksPerMsD - t) / P));
  while (most > 0 && t + double(most) * P >= double(ms + 1) * kTicksPerMsD) --most;
  if (most < kFewestBulk) return 0;

  Ctx &c = circuit->c;
  const size_t cnt = size_t(c.count), n = cnt - 3, nA = A->steps.size(), nB = B->steps.size();
  const double *aLast = A->xs.data() + (nA - 1) * cnt, *bLast = B->xs.data() + (nB - 1) * cnt;
  auto lastFine = [](double f0, double step, double within) -> int64_t {
    if (std::fabs(f0) > within) return -1;
    if (step == 0) return INT64_MAX / 4;
    return int64_t(std::floor(((step > 0 ? within : -within) - f0) / step));
  };
  // The replays allowed in a row, A's at the edges t + j·P (j ≥ 1; this one is counted), B's
  // at t + gapA + j·P (j ≥ 0): kReplays of them, or more while the level's last solved stretch
  // is less than kReplaySpan back and what the replays skip stays within the step's voltage
  // tolerance (sA, sB). Without a coil the replays put the nodes back on the records, off them
  // by the same amounts a and b at every edge, so the skipped drift grows by them: at B's edges
  // skipped + a + j·(a + b), at A's skipped + j·(a + b). With a coil nothing is skipped.
  int64_t skipA = INT64_MAX / 4, skipB = INT64_MAX / 4;
  for (int k = 3; !sens_ && k < c.count; ++k) {
    if (!circuit->isNode[size_t(k)]) continue;
    const size_t i = size_t(k);
    const double a = aLast[i] - B->start[i], b = bLast[i] - A->start[i];
    const double wB = kReplayNode * (0.005 * std::fabs(aLast[i]) + 0.04),
                 wA = kReplayNode * (0.005 * std::fabs(bLast[i]) + 0.04);
    if (std::fabs(a) > wB || std::fabs(b) > wA) return 0;
    const double sB = wB / kReplayNode, sA = wA / kReplayNode;
    skipB = std::min(skipB, lastFine(skipped_[i] + a, a + b, sB) + 1);
    skipA = std::min(skipA, lastFine(skipped_[i], a + b, sA));
  }
  auto allowed = [&](size_t lv, double first, int before, int64_t skipping) {
    const int64_t byCount = int64_t(kReplays) - before;
    const double room = solvedAt_[lv] + kReplaySpan - first;
    const int64_t byTime = room > 0 ? int64_t(std::ceil(room / P)) : 0;
    return std::max(byCount, std::min(byTime, skipping));
  };
  most = std::min({most, allowed(L, t + P, replays_[L], skipA) + 1,
                   allowed(L ^ 1, t + double(gapA), replays_[L ^ 1], skipB)});
  if (most < kFewestBulk) return 0;

  // The pin's log must go on with the same two gaps. The offsets from the records at A's
  // edges (none without a coil) go period by period as the replays one by one would carry
  // them, and every edge must stay within its replay tolerance: a period maps them affinely,
  // to mid = SA·d + a at B's edge and d' = SB·mid + b at the next A edge, with SA and SB the
  // stretches' sensitivities at their ends and a, b what each record's end is off the other's
  // start. The first kStrideFrom periods are taken one by one, then strides of the map's powers,
  // each doubling the last while its end stays well within the room (the offsets move smoothly
  // at that scale: a coil's decay, a motor's speed), halving it where it does not.
  int64_t most2 = 0;
  size_t e = next - 1;
  for (; most2 < most && e + 2 < ts.size() && ts[e + 1] - ts[e] == gapA && ts[e + 2] - ts[e + 1] == gapB &&
         double(ts[e + 2]) <= x;
       e += 2)
    ++most2;
  // Live, periods cut short by the end of what the log says yet may go on: without a coil
  // they are all taken, with one they are until an edge leaves the room, which a short log
  // may settle already.
  const bool waits = live && most2 < most && (e + 2 >= ts.size() || double(ts[e + 2]) > x);
  if (waits && !sens_) return 2;
  std::vector<double> &d = bulkD_, &dMid = bulkMid_, &mid = bulkNext_;
  d = delta_;
  dMid.assign(n, 0.0);
  mid.assign(n, 0.0);
  int64_t K = 0;
  // The sum of the offsets at the A edges of the periods taken.
  std::vector<double> &sumD = bulkSum_;
  sumD.assign(n, 0.0);
  if (!sens_) {
    K = most2;
  } else {
    const double *SA = A->sens.data() + (nA - 1) * n * n, *SB = B->sens.data() + (nB - 1) * n * n;
    auto apply = [n](const double *S, const std::vector<double> &in, const double *last, const Stretch &into,
                     std::vector<double> &out) {
      for (size_t r = 0; r < n; ++r) {
        double v = last[r + 3] - into.start[r + 3];
        for (size_t k = 0; k < n; ++k) v += S[r * n + k] * in[k];
        out[r] = v;
      }
    };
    // Every edge within the share of the room a replay's start is held to there.
    auto fits = [&](const Stretch &st, const std::vector<double> &off, double share) {
      share *= narrow_;
      for (size_t r = 0; r < n; ++r)
        if (!(std::fabs(off[r]) <= share * replayRoom(st, int(r + 3), st.start[r + 3] + off[r]))) return false;
      return true;
    };
    // One period from d: mid and the next d, false when an edge is out of the room.
    auto period1 = [&](double share) {
      if (K > 0 && !fits(*A, d, share)) return false;
      apply(SA, d, aLast, *B, mid);
      if (!fits(*B, mid, share)) return false;
      lastA_ = d;
      for (size_t r = 0; r < n; ++r) sumD[r] += d[r];
      dMid.swap(mid);
      if (K == 0) firstMid_ = dMid;
      apply(SB, dMid, bLast, *A, d);
      ++K;
      return true;
    };
    const int64_t last = most2 - 1;  // the final period is taken alone, for its B edge
    while (K < std::min(kStrideFrom, last) && period1(1)) {
    }
    if (waits && !(K < std::min(kStrideFrom, last))) return 2;
    if (K == kStrideFrom && K < last) {
      // The period's map on (d, 1), and its powers by squaring.
      const size_t m = n + 1;
      auto mul = [m](const std::vector<double> &p, const std::vector<double> &q) { return mulSmall(p, q, m); };
      std::vector<double> TA(m * m, 0.0), TB(m * m, 0.0);
      for (size_t r = 0; r < n; ++r) {
        for (size_t k = 0; k < n; ++k) {
          TA[r * m + k] = SA[r * n + k];
          TB[r * m + k] = SB[r * n + k];
        }
        TA[r * m + n] = aLast[r + 3] - B->start[r + 3];
        TB[r * m + n] = bLast[r + 3] - A->start[r + 3];
      }
      TA[m * m - 1] = TB[m * m - 1] = 1;
      // pow[j] the map 2^j times over, sum[j] the sum of its powers below 2^j (the offsets'
      // sum over a stride from its start).
      std::vector<std::vector<double>> pow{mul(TB, TA)}, sum(1, std::vector<double>(m * m, 0.0));
      for (size_t r = 0; r < m; ++r) sum[0][r * m + r] = 1;
      std::vector<double> next(n);
      size_t j = 0;
      for (;;) {
        while (pow.size() <= j) {
          std::vector<double> grown = mul(pow.back(), sum.back());
          for (size_t i = 0; i < m * m; ++i) grown[i] += sum.back()[i];
          sum.push_back(std::move(grown));
          pow.push_back(mul(pow.back(), pow.back()));
        }
        const int64_t stride = int64_t(1) << j;
        bool ok = K + stride <= last;
        if (ok) {
          const std::vector<double> &T = pow[j];
          for (size_t r = 0; r < n; ++r) {
            double v = T[r * m + n];
            for (size_t k = 0; k < n; ++k) v += T[r * m + k] * d[k];
            next[r] = v;
          }
          apply(SA, next, aLast, *B, mid);
          ok = fits(*A, next, kStrideRoom) && fits(*B, mid, kStrideRoom);
        }
        if (ok) {
          const std::vector<double> &S = sum[j];
          for (size_t r = 0; r < n; ++r) {
            double v = S[r * m + n];
            for (size_t k = 0; k < n; ++k) v += S[r * m + k] * d[k];
            sumD[r] += v;
          }
          d = next;
          K += stride;
          ++j;
        } else if (j == 0) {
          break;
        } else {
          --j;
        }
      }
      // The last period alone, for its B edge (after a stride it fits: the stride tried it).
      period1(1);
    } else if (K == last) {
      period1(1);
    }
  }
  if (K < kFewestBulk) return 0;

  // The first period as the replays would record it, and what each period adds.
  std::shared_ptr<Pattern> pat = newPattern(nA + nB);
  size_t into = 0;
  double at = 0;
  std::array<double, 4> v{};
  if (!sens_) firstMid_.assign(n, 0.0);
  std::vector<double> &y = bulkY_;
  y = c.x;
  for (int part = 0; part < 2; ++part) {
    const Stretch &st = part == 0 ? *A : *B;
    y[2] = (part == 0) == pinHigh ? 3.3 : 0.0;
    for (size_t j = 0; j < st.steps.size(); ++j) {
      shifted(st, ptrdiff_t(j), part == 0 ? delta_.data() : firstMid_.data(), y.data());
      at += st.steps[j].h * kTicksPerS;
      pat->ends[into] = at;
      ringsOf(y, v);
      pat->values[into++] = v;
    }
    pat->ends[into - 1] = double(part == 0 ? gapA : period);
  }
  // The offsets drift little within the tolerance: each period adds the mean of their change.
  std::vector<double> &dx = bulkDx_;
  dx.assign(cnt, 0.0);
  for (size_t r = 0; sens_ && r < n; ++r) dx[r + 3] = (d[r] - delta_[r]) / double(K);
  ringsOf(dx, pat->drift);

  // The statistics: one period from where B's replay left them (where the period also
  // ends), times K, into this millisecond's bucket. With a coil the figures are the circuit's
  // own, off the records by the offsets (a small current's room may be as large as the current
  // itself): the sums of a period at the offsets' mean, which they follow to first order, and
  // the peaks of the first, that mean and the last period.
  if (!sens_) {
    Bucket one{};
    for (const Stretch *st : {A, B})
      for (const Taken &k : st->steps) addStep(one, k.h, k.acc);
    addPeriods(bucketFor(t + double(K) * P), one, double(K));
  } else {
    // The passes' states wait for the statistics to be read, as the steps' do.
    bucketFor(t + double(K) * P);
    const size_t head = pend_.size();
    Pending e;
    e.kind = Pending::bulk;
    e.ms = ms;
    pend_.push_back(e);
    std::vector<double> &mean = sumD, &meanMid = bulkY_, &y = pendY_;
    y = c.x;
    for (size_t r = 0; r < n; ++r) mean[r] /= double(K);
    meanMid.assign(n, 0.0);
    for (size_t r = 0; r < n; ++r) {
      double v = aLast[r + 3] - B->start[r + 3];
      for (size_t k = 0; k < n; ++k) v += A->sens[(nA - 1) * n * n + r * n + k] * mean[k];
      meanMid[r] = v;
    }
    // The first and the last period's peaks only where their offsets are off the mean by a
    // sizeable share of the room.
    auto apart = [&](const std::vector<double> &off) {
      for (size_t r = 0; r < n; ++r)
        if (std::fabs(off[r] - mean[r]) > kApart * replayRoom(*A, int(r + 3), A->start[r + 3] + mean[r])) return true;
      return false;
    };
    for (int which = 0; which < 3; ++which) {
      if (which > 0 && !apart(which == 1 ? delta_ : lastA_)) continue;
      e.kind = Pending::pass;
      e.which = uint8_t(which);
      pend_.push_back(e);
      for (int lv = 0; lv < 2; ++lv) {
        const Stretch &st = lv == 0 ? *A : *B;
        y[2] = (lv == 0) == pinHigh ? 3.3 : 0.0;
        const std::vector<double> &off = which == 0 ? (lv == 0 ? mean : meanMid)
                                         : which == 1 ? (lv == 0 ? delta_ : firstMid_)
                                                      : (lv == 0 ? lastA_ : dMid);
        for (size_t j = 0; j < st.steps.size(); ++j) {
          shifted(st, ptrdiff_t(j), off.data(), y.data());
          e.kind = Pending::bulkStep;
          e.h = st.steps[j].h;
          e.x = pendState(y.data());
          pend_.push_back(e);
        }
      }
      e.kind = Pending::passEnd;
      pend_.push_back(e);
    }
    e.kind = Pending::bulkEnd;
    e.h = double(K);
    pend_.push_back(e);
    pend_[head].x = pend_.size() - head;
    if (!figuresLater) settle();
  }

  // The state at the end of the last period, as B's replay from the last B edge leaves it.
  const double t0 = t;
  std::vector<double> before(c.x);
  shifted(*B, ptrdiff_t(nB) - 1, dMid.data(), c.x.data());
  if (nB > 1 || sens_) shifted(*B, ptrdiff_t(nB) - 2, dMid.data(), before.data());
  else std::copy(aLast + 3, aLast + cnt, before.begin() + 3);
  c.x[2] = c.x0[2] = pinHigh ? 0.0 : 3.3;
  before[2] = c.x[2];
  pinHigh = !pinHigh;
  t = t0 + double(K) * P;
  prev = std::move(before);
  prevDt = B->steps.back().h;
  dt = B->steps.back().dtNext;
  ramping_ = B->steps.back().ramping;
  const int64_t taken = K * int64_t(nA + nB);
  steps += taken;
  replayed += taken;
  bulked += taken;
  earn(double(taken));
  replays_[L] += int(std::min<int64_t>(K - 1, 1 << 28));
  replays_[L ^ 1] += int(std::min<int64_t>(K, 1 << 28));
  const double kd = double(K);
  for (int k = 3; !sens_ && k < c.count; ++k) {
    const size_t i = size_t(k);
    if (!circuit->isNode[i]) continue;
    const double a = aLast[i] - B->start[i], b = bLast[i] - A->start[i];
    skipped_[i] += kd * a + (kd - 1) * b;
  }
  replay_ = nullptr;
  cursor_ = 0;
  done_ = B;
  segments_.push_back({t0, P, K, std::move(pat)});
  record();
  // Segments the ring has left behind go.
  while (!segments_.empty() && segments_.front().end() <= times[size_t(start)]) segments_.pop_front();
  segHint_ = 0;
  return 1;
}

void TrSwitchSim::ringsOf(const std::vector<double> &x, std::array<double, 4> &out) const {
  const TrCircuit &cir = *circuit;
  out[0] = cir.nCtrl >= 0 ? x[size_t(cir.nCtrl)] : 0.0;
  out[1] = cir.nSw >= 0 ? x[size_t(cir.nSw)] : 0.0;
  out[2] = cir.iUnknown >= 0                      ? x[size_t(cir.iUnknown)] * scale_
           : cir.loadA < 0 || cir.loadB < 0 ? 0.0
                                            : (x[size_t(cir.loadA)] - x[size_t(cir.loadB)]) * loadScale_;
  out[3] = cir.nAux >= 0 ? x[size_t(cir.nAux)] : 0.0;
}

const TrSwitchSim::Segment *TrSwitchSim::segmentAt(double x) const {
  if (segments_.empty() || x < segments_.front().from || !(x < segments_.back().end())) return nullptr;
  size_t i = segHint_ < segments_.size() ? segHint_ : 0;
  if (!(x >= segments_[i].from && x < segments_[i].end())) {
    auto it = std::upper_bound(segments_.begin(), segments_.end(), x,
                               [](double v, const Segment &sg) { return v < sg.from; });
    i = size_t(it - segments_.begin()) - 1;
  }
  segHint_ = i;
  const Segment &sg = segments_[i];
  return x >= sg.from && x < sg.end() ? &sg : nullptr;
}

double TrSwitchSim::segmentValue(const Segment &sg, int ring, double x) {
  const Pattern &p = *sg.pattern;
  const size_t n = p.n;
  const double u = x - sg.from;
  const double j = std::min(std::floor(u / sg.period), double(sg.count - 1));
  const double w = u - j * sg.period;
  size_t i = size_t(std::upper_bound(p.ends, p.ends + n, w) - p.ends);
  if (i >= n) i = n - 1;
  const size_t r = size_t(ring);
  const double vb = p.values[i][r] + p.gain(r, j);
  const double ta = i == 0 ? 0.0 : p.ends[i - 1];
  const double va = i == 0 ? p.values[n - 1][r] + p.gain(r, j - 1) : p.values[i - 1][r] + p.gain(r, j);
  const double span = p.ends[i] - ta;
  return span > 0 ? va + (vb - va) * (w - ta) / span : vb;
}

bool TrSwitchSim::run(double x, bool open) {
  TrCircuit &cir = *circuit;
  Ctx &c = cir.c;
  const double pin = pinHigh ? 3.3 : 0.0;
  std::vector<double> &saved = scratch_;
  const bool coil = cir.iUnknown >= 0;
  // With a coil the switch's node rings with it, and a tolerance that grows with the node's
  // level lets the steps at an edge grow while the drain is high: the gate's rise lags more
  // and each pulse draws less charge just then, which feeds the ring (a bare relay at
  // 1.18 MHz, 11 %, rang at 14.5 kHz up to 24 V for good where the circuit damps it in
  // 15 ms). The node keeps the tolerance's absolute part alone, whatever its level; the
  // supply's level instead (0.1 V) fed no ring but read the switch's power a few percent
  // off where the drain sits low, and stretched the avalanche.
  constexpr double swTol = 0.04;
  while (t < x - 1e-9) {
    if (replay_) {
      held_ = false;
      if (replaySteps(x, open)) continue;
      if (held_) return false;
      // Cut short or run out: the rest of the stretch is solved, and not kept.
      replay_ = nullptr;
    }
    done_ = nullptr;
    const double least = coil ? leastScale * tolerance * kLeastShare * (t - edgeAt_) / kTicksPerS : 0.0;
    // At or below this the step is forced through: its error is not held against it.
    const double forced = std::max(2.02e-9 * floorScale, 1.25 * least);
    double h = std::min(std::max(dt, least), kCeiling);
    const double d = (x - t) / kTicksPerS;
    // An edge at x or later could make this step land on it.
    if (open && !(d > kCeiling || h < 0.8 * d)) return false;
    // Land on the target, but never with a step over the ceiling.
    const bool landing = h >= 0.8 * d && d <= kCeiling;
    if (landing) h = d;
    saved = c.x;
    // Newton starts from the straight line through the last two points, the same the
    // error estimate predicts; a start it cannot finish from is tried again from the last point.
    const double *guess = nullptr;
    if (prev && prevDt > 0) {
      const std::vector<double> &q = *prev;
      for (int k = 3; k < c.count; ++k) {
        const double xs = saved[size_t(k)];
        guess_[size_t(k)] = xs + (xs - q[size_t(k)]) * h / prevDt;
      }
      guess = guess_.data();
    }
    const double order2Growth = coil && landing ? kLandGrowth : coil && ramping_ ? kRampGrowth : kOrder2Growth;
    const double *before = prev && prevDt > 0 && h <= order2Growth * prevDt ? prev->data() : nullptr;
    if (!cir.step(h, pin, guess, before, prevDt) && !(guess && cir.step(h, pin, nullptr, before, prevDt))) {
      if (h > forced) {
        dt = h / 4;
        continue;
      }
      c.x = saved;
      for (int i = 0; i < 8; ++i) cir.step(h / 8, pin);
      before = nullptr;
    }
    double e = 0;
    if (prev && prevDt > 0) {
      const double longAbs =
          cir.clampDiode && c.x[size_t(cir.clampDiode->a)] - c.x[size_t(cir.clampDiode->k)] > clampOn_ ? kLongAbsClamped
                                                                                                       : kLongAbs;
      const double scaled = std::max(kScaleShare * iScale_, kScaleFloor);
      double vov = 0;
      bool gateOn = false;
      if (coil && cir.mos) {
        const Mos &m = *cir.mos;
        vov = c.x[size_t(m.g)] - c.x[size_t(m.s)] - m.params.vth;
        gateOn = vov > 0 && c.x[size_t(m.d)] - c.x[size_t(m.s)] < vov;
      }
      for (int k = 3; k < c.count; ++k) {
        const double xs = saved[size_t(k)];
        // The prediction is Newton's start, worked out above from the same points.
        const double y = guess_[size_t(k)];
        const double xk = c.x[size_t(k)];
        // A long step's error adds up over a slow decay (a coil's current over a
        // millisecond), so currents are held tighter there than just after an edge.
        // A node is also held to a share of its own move, so that a slow edge or a tail moving
        // less than the voltage tolerance still takes steps well within its time constant.
        const double tol = cir.isNode[size_t(k)]
                               ? (coil              ? (k == cir.nSw ? swTol : 0.005 * std::fabs(xk) + 0.04)
                                  : h < kMoveStep ? kNodeTight * (0.005 * std::fabs(xk) + 0.04)
                                                  : std::min(0.005 * std::fabs(xk) + 0.04,
                                                             std::max(kMoveShare * std::fabs(xk - xs), kMoveFloor)))
                           : h > kLongStep ? kLongRel * std::fabs(xk) + (k == cir.iUnknown ? std::min(longAbs, scaled) : longAbs)
                                           : 0.005 * std::fabs(xk) + 3e-4;
        double scaled = tolerance * (gateOn && k == cir.nCtrl ? std::min(tol, std::max(kGateOn * vov, kGateOnFloor)) : tol);
        if (size_t(k) < unknownTolerance.size()) scaled *= unknownTolerance[size_t(k)];
        e = std::max(e, std::fabs(xk - y) / scaled);
      }
      if (e > (coil ? kCoilReject : 6.0) && h > forced) {
        c.x = saved;
        dt = h / 3;
        continue;
      }
    }
    // With a coil the figures wait for the statistics to be read (the records' own are not used).
    Acc acc;
    if (sens_) defer(h, c.x.data(), t, t + h * kTicksPerS);
    else account(h, acc = measure(), t, t + h * kTicksPerS);
    t += h * kTicksPerS;
    // The unknowns before the step become the last point; saved is written afresh next step.
    if (prev) prev->swap(saved);
    else prev = saved;
    prevDt = h;
    ++steps;
    if (edgeSteps.size() < kEdgeStepsKept) edgeSteps.push_back(h);
    record();
    if (e > 0.02) ramping_ = false;
    const double grow = (coil ? ramping_ : e <= 0.02) ? kRampGrowth : std::clamp(0.9 / std::sqrt(e), 0.3, kOrder2Growth);
    dt = std::max(h * grow, kFloor * floorScale);
    if (taking) {
      if (taking_.steps.size() < kMaxTaken) {
        taking_.xs.insert(taking_.xs.end(), c.x.begin(), c.x.end());
        for (int k : branches_) taking_.peak[size_t(k)] = std::max(taking_.peak[size_t(k)], std::fabs(c.x[size_t(k)]));
        taking_.steps.push_back({h, dt, acc, before != nullptr, ramping_});
      } else {
        taking = false;
      }
    }
  }
  if (open) return false;
  t = std::max(t, x);
  return true;
}

double TrSwitchSim::headShare(double from, double end) const {
  const double edge = double(ms) * kTicksPerMsD;
  if (!(from < edge && end >= edge)) return 0;
  return std::min((edge - from) / (end - from), 1.0);
}

void TrSwitchSim::account(double h, const Acc &a, double from, double end) {
  // A step that crosses a millisecond's edge is cut there: counted whole where it ends, a long
  // step put up to 0.1 ms of its figures into the buckets' oldest millisecond or took them
  // out of it, as the PWM's edges fell against the milliseconds (the means moved by 0.5 %).
  Bucket &b = bucketFor(end);
  const double head = headShare(from, end);
  if (head == 0) return addStep(b, h, a);
  addSplit(&buckets_[size_t((ms - 1) % kBuckets)], &b, h, a, head);
  chainTo(a);
}

Bucket &TrSwitchSim::bucketFor(double end) {
  // Most steps end in the millisecond of the last one: from an end already found in it up to
  // a tick before the next (the millisecond of a tick never falls as the tick grows).
  if (!(msSeen_ == ms && end >= msLo_ && end <= msHi_)) {
    const int64_t stepMs = msOf(end), was = ms;
    // A long jump clears every bucket once, not once per millisecond.
    if (stepMs - ms > kBuckets) {
      for (Bucket &b : buckets_) b = Bucket{};
      ms = stepMs;
    }
    while (ms < stepMs) {
      ++ms;
      buckets_[size_t(ms % kBuckets)] = Bucket{};
    }
    // Entries of the buckets cleared are passed over.
    if (ms != was && pendDone_ < pend_.size()) dropPassed();
    if (stepMs == ms) {
      msLo_ = msSeen_ == ms ? std::min(msLo_, end) : end;
      msSeen_ = ms;
      msHi_ = double(ms + 1) * kTicksPerMsD - 1;
    }
    bucket_ = size_t(ms % kBuckets);
  }
  return buckets_[bucket_];
}

TrSwitchSim::Acc TrSwitchSim::lastAcc() const {
  Acc s;
  s.p = pSw_;
  s.pAval = pAval_;
  s.pClamp = pClamp_;
  s.iLoad = std::fabs(iLoad_);
  s.v = vSw_;
  s.iSigned = iLoad_;
  s.region = region_;
  return s;
}

void TrSwitchSim::addPiece(Bucket &b, const Acc &s, const Acc &e, double h, double inS, double inE, bool startPeak) {
  // A step's power falls or rises along it: the end power alone misses a long step's
  // start, most of all the last step of an avalanche, which ends where the power is gone.
  b.time += h;
  b.energy += 0.5 * (s.p + e.p) * h;
  b.charge += magnitudeArea(s.iSigned, e.iSigned, h);
  if (startPeak) {
    b.iPeak = std::max(b.iPeak, s.iLoad);
    b.vPeak = std::max(b.vPeak, s.v);
  }
  b.iPeak = std::max(b.iPeak, e.iLoad);
  b.vPeak = std::max(b.vPeak, e.v);
  b.regionTime[size_t(s.region)] += inS;
  b.regionTime[size_t(e.region)] += inE;
  b.eAval += 0.5 * (s.pAval + e.pAval) * h;
  b.eClamp += 0.5 * (s.pClamp + e.pClamp) * h;
}

void TrSwitchSim::addTo(Bucket &b, double h, const Acc &a) const {
  // A step that leaves a region is shared half and half with the one it enters.
  const bool turns = a.region != region_;
  addPiece(b, lastAcc(), a, h, turns ? h / 2 : 0, turns ? h / 2 : h, false);
}

void TrSwitchSim::addSplit(Bucket *before, Bucket *after, double h, const Acc &a, double head) const {
  // The figures at the edge, straight along the step; the region changes halfway along a step
  // that changes it.
  const Acc s = lastAcc();
  auto at = [head](double x0, double x1) { return x0 + head * (x1 - x0); };
  Acc mid;
  mid.p = at(s.p, a.p);
  mid.pAval = at(s.pAval, a.pAval);
  mid.pClamp = at(s.pClamp, a.pClamp);
  mid.iSigned = at(s.iSigned, a.iSigned);
  mid.iLoad = std::fabs(mid.iSigned);
  mid.v = at(s.v, a.v);
  mid.region = region_;
  const bool turns = a.region != region_;
  const double h0 = head * h, h1 = h - h0;
  if (before) {
    const bool late = turns && head > 0.5;
    Acc toEdge = mid;
    toEdge.region = a.region;
    addPiece(*before, s, toEdge, h0, late ? h / 2 : h0, late ? h0 - h / 2 : 0, false);
  }
  if (after) {
    const bool early = turns && head < 0.5;
    addPiece(*after, mid, a, h1, early ? h / 2 - h0 : 0, early ? h / 2 : h1, true);
  }
}

void TrSwitchSim::addPeriods(Bucket &b, const Bucket &one, double k) {
  b.time += k * one.time;
  b.energy += k * one.energy;
  b.charge += k * one.charge;
  b.eAval += k * one.eAval;
  b.eClamp += k * one.eClamp;
  for (size_t r = 0; r < 4; ++r) b.regionTime[r] += k * one.regionTime[r];
  b.iPeak = std::max(b.iPeak, one.iPeak);
  b.vPeak = std::max(b.vPeak, one.vPeak);
}

void TrSwitchSim::chainTo(const Acc &a) const {
  region_ = a.region;
  pSw_ = a.p;
  pAval_ = a.pAval;
  pClamp_ = a.pClamp;
  iLoad_ = a.iSigned;
  vSw_ = a.v;
}

size_t TrSwitchSim::pendState(const double *x) {
  const size_t at = pendXFrom_ + pendX_.size();
  pendX_.append(x + 2, size_t(circuit->c.count - 2));
  return at;
}

TrSwitchSim::Acc TrSwitchSim::measurePending(size_t at) const {
  const size_t cnt = size_t(circuit->c.count);
  pendFull_.resize(cnt);
  pendFull_[0] = circuit->c.x[0];
  pendFull_[1] = circuit->c.x[1];
  const double *from = pendX_.at(at - pendXFrom_);
  std::copy(from, from + (cnt - 2), pendFull_.begin() + 2);
  return measureAt(pendFull_.data());
}

void TrSwitchSim::defer(double h, const double *x, double from, double end) {
  bucketFor(end);
  Pending e;
  e.kind = Pending::step;
  e.ms = ms;
  e.h = h;
  e.head = float(headShare(from, end));
  e.x = pendState(x);
  pend_.push_back(e);
  if (!figuresLater) settle();
}

void TrSwitchSim::chainNow() const {
  if (chainAt_ < 0) return;
  chainTo(measurePending(size_t(chainAt_)));
  chainAt_ = -1;
}

void TrSwitchSim::settle() const {
  if (pendDone_ == pend_.size()) return;
  // In a report, the entries before it are taken by the kept buckets as well, and what they
  // hand on is kept.
  if (reported_ && kept_ && pendDone_ < kept_->pend) {
    Kept &k = *kept_;
    settleTo(k.pend, &k.buckets, k.ms);
    k.pendDone = pendDone_;
    k.chainAt = chainAt_;
    k.pSw = pSw_;
    k.pAval = pAval_;
    k.pClamp = pClamp_;
    k.iLoad = iLoad_;
    k.vSw = vSw_;
    k.region = region_;
  }
  settleTo(pend_.size(), nullptr, 0);
  // Outside a report nothing can take them back: the lists start afresh.
  if (!reported_) {
    chainNow();
    pend_.clear();
    pendXFrom_ += pendX_.size();
    pendX_.clear();
    pendDone_ = 0;
  }
}

void TrSwitchSim::settleTo(size_t to, std::array<Bucket, kBuckets> *also, int64_t alsoMs) const {
  auto takes = [](int64_t now, int64_t at) { return now - at < kBuckets; };
  Bucket one{}, part{};
  uint8_t which = 0;
  while (pendDone_ < to) {
    const Pending &e = pend_[pendDone_];
    const bool here = takes(ms, e.ms), kept = also && takes(alsoMs, e.ms);
    const size_t slot = size_t(e.ms % kBuckets);
    if (e.kind == Pending::step || e.kind == Pending::bulk) {
      if (!here && !kept) {
        // Gone from the buckets: only the powers and region at its end go on.
        chainAt_ = ptrdiff_t(pendLast(pendDone_));
        pendDone_ += e.kind == Pending::step ? 1 : e.x;
        continue;
      }
      chainNow();
    }
    switch (e.kind) {
      case Pending::step: {
        const Acc a = measurePending(e.x);
        if (e.head > 0) {
          // Cut at the millisecond's edge: the head's bucket may have gone already.
          const size_t slot0 = size_t((e.ms - 1) % kBuckets);
          const double head = double(e.head);
          if (here) addSplit(takes(ms, e.ms - 1) ? &buckets_[slot0] : nullptr, &buckets_[slot], e.h, a, head);
          if (kept) addSplit(takes(alsoMs, e.ms - 1) ? &(*also)[slot0] : nullptr, &(*also)[slot], e.h, a, head);
          chainTo(a);
          break;
        }
        if (here) addTo(buckets_[slot], e.h, a);
        if (kept) addTo((*also)[slot], e.h, a);
        chainTo(a);
        break;
      }
      case Pending::bulk: one = Bucket{}; break;
      case Pending::pass:
        part = Bucket{};
        which = e.which;
        break;
      case Pending::bulkStep: addStep(which == 0 ? one : part, e.h, measurePending(e.x)); break;
      case Pending::passEnd:
        one.iPeak = std::max(one.iPeak, part.iPeak);
        one.vPeak = std::max(one.vPeak, part.vPeak);
        break;
      case Pending::bulkEnd:
        if (here) addPeriods(buckets_[slot], one, e.h);
        if (kept) addPeriods((*also)[slot], one, e.h);
        break;
    }
    ++pendDone_;
  }
}

void TrSwitchSim::dropPassed() {
  // A report's entries, and those before it, are kept until it is taken back.
  if (reported_) return;
  while (pendDone_ < pend_.size()) {
    const Pending &e = pend_[pendDone_];
    if (ms - e.ms < kBuckets) break;
    chainAt_ = ptrdiff_t(pendLast(pendDone_));
    pendDone_ += e.kind == Pending::step ? 1 : e.x;
  }
  // The passed entries go in blocks; their memory serves the entries to come.
  if (pendDone_ < 1024) return;
  chainNow();
  size_t cut = pendX_.size();
  for (size_t i = pendDone_; i < pend_.size(); ++i)
    if (pend_[i].kind == Pending::step || pend_[i].kind == Pending::bulkStep) {
      cut = pend_[i].x - pendXFrom_;
      break;
    }
  pend_.dropFront(pendDone_);
  pendX_.dropFront(cut);
  // The entries keep their places: the list's start moves instead.
  pendXFrom_ += cut;
  pendDone_ = 0;
}

double TrSwitchSim::scale() const {
  switch (bench.mode) {
    case TrMode::npnLed: return 10;
    case TrMode::relay: return 100;
    case TrMode::openDrain: return 1000;
    default: return 1;
  }
}

void TrSwitchSim::record() {
  forgetPair();
  int i;
  if (used == kRing) {
    i = start;
    if (reporting_) {
      const size_t o = size_t(i);
      overwritten_.push_back({double(i), times[o], rings[0][o], rings[1][o], rings[2][o], auxRing_ ? rings[3][o] : 0.0});
    }
    start = start + 1 == kRing ? 0 : start + 1;
  } else {
    i = start + used;
    if (i >= kRing) i -= kRing;
    ++used;
  }
  const TrCircuit &cir = *circuit;
  const double *x = cir.c.x.data();
  const size_t k = size_t(i);
  times[k] = t;
  rings[0][k] = cir.nCtrl >= 0 ? x[cir.nCtrl] : 0.0;
  rings[1][k] = cir.nSw >= 0 ? x[cir.nSw] : 0.0;
  // The load current as the circuit reads it, inline and without a division: this runs at
  // every step, replayed ones too.
  rings[2][k] = cir.iUnknown >= 0                      ? x[cir.iUnknown] * scale_
                : cir.loadA < 0 || cir.loadB < 0 ? 0.0
                                                 : (x[cir.loadA] - x[cir.loadB]) * loadScale_;
  if (auxRing_) rings[3][k] = x[cir.nAux];
}

void TrSwitchSim::names() {
  nameMap.clear();
  const TrMode m = bench.mode;
  nameMap[200] = m == TrMode::npnLed ? "B" : "G";
  nameMap[201] = m == TrMode::npnLed                                                      ? "C"
                 : m == TrMode::highSide || m == TrMode::openDrain ? "OUT"
                                                                                          : "D";
  const double s = scale();
  const std::string sc = s >= 1000 ? std::to_string(static_cast<long long>(std::lround(s / 1000))) + "k"
                                   : std::to_string(static_cast<long long>(std::lround(s)));
  nameMap[202] = "I×" + sc + "Ω";
  if (m == TrMode::highSide) nameMap[203] = "Bdrv";
}

double TrSwitchSim::nodeVolts(int id, double x) const {
  if (id < 200 || id > 203 || used == 0 || (id == 203 && !auxRing_)) return 0;
  const double *r = rings[size_t(id - 200)];
  // The scope reads along the time, many times between two samples: the pair the last
  // reading found answers without a search.
  if (inPair(x)) return pairAt(r, x);
  if (const Segment *sg = segmentAt(x)) return segmentValue(*sg, id - 200, x);
  auto phys = [this](int age) {
    const int i = start + age;
    return size_t(i >= kRing ? i - kRing : i);
  };
  if (x <= times[phys(0)]) return r[phys(0)];
  if (x >= times[phys(used - 1)]) return r[phys(used - 1)];
  // The first sample later than x. The scope reads along the time, so the last answer and
  // the few after it are tried before the search.
  int hi = -1;
  for (int age = std::max(hint_, 1), end = std::min(hint_ + 4, used); age < end; ++age)
    if (times[phys(age)] > x) {
      if (times[phys(age - 1)] <= x) hi = age;
      break;
    }
  if (hi < 0) {
    int lo = 0;
    hi = used - 1;
    while (lo < hi) {
      const int mid = (lo + hi) / 2;
      if (times[phys(mid)] > x) hi = mid;
      else lo = mid + 1;
    }
  }
  hint_ = hi;
  const size_t a = phys(hi - 1), b = phys(hi);
  const double ta = times[a], tb = times[b];
  if (tb == ta) return r[b];
  pairA_ = a;
  pairB_ = b;
  pairTa_ = ta;
  pairTb_ = tb;
  return r[a] + (r[b] - r[a]) * (x - ta) / (tb - ta);
}

bool TrSwitchSim::probeRange(int id, double from, double &lo, double &hi) const {
  if (id < 200 || id > 203) return false;
  const double *r = rings[size_t(id - 200)];
  const bool zero = id == 203 && !auxRing_;
  bool any = false;
  auto take = [&](double v) {
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  };
  for (int age = 0; age < used; ++age) {
    const size_t i = size_t((start + age) % kRing);
    if (times[i] >= from) take(zero ? 0.0 : r[i]);
  }
  // A segment's values drift linearly from cycle to cycle: its first and last cycles hold them.
  for (const Segment &sg : segments_) {
    if (sg.end() <= from) continue;
    const Pattern &p = *sg.pattern;
    const size_t ring = size_t(id - 200);
    const double first = std::max(0.0, std::ceil((from - sg.from) / sg.period));
    for (double j : {first, double(sg.count - 1)}) {
      if (j > double(sg.count - 1)) continue;
      for (size_t i = 0; i < p.n; ++i)
        if (sg.from + j * sg.period + p.ends[i] >= from) take(p.values[i][ring] + p.gain(ring, j));
    }
  }
  return any;
}

TrStats TrSwitchSim::stats() const {
  settle();
  double time = 0, energy = 0, charge = 0, eAval = 0, eClamp = 0, iPeak = 0, vPeak = 0;
  std::array<double, 4> rt{};
  for (const Bucket &b : buckets_) {
    time += b.time;
    energy += b.energy;
    charge += b.charge;
    eAval += b.eAval;
    eClamp += b.eClamp;
    for (size_t k = 0; k < 4; ++k) rt[k] += b.regionTime[k];
    iPeak = std::max(iPeak, b.iPeak);
    vPeak = std::max(vPeak, b.vPeak);
  }
  TrStats s;
  if (time > 0) {
    for (size_t k = 0; k < 4; ++k) s.shares[k] = rt[k] / time;
    s.pAvg = energy / time;
    s.iAvg = charge / time;
    s.pClamp = eClamp / time;
    s.eAval = eAval;
    s.iPeak = iPeak;
    s.vPeak = vPeak;
    return s;
  }
  const TrOp o = circuit->op();
  s.shares[size_t(o.region)] = 1;
  s.pAvg = o.p;
  s.iAvg = s.iPeak = std::fabs(o.iLoad);
  s.vPeak = o.v;
  s.pClamp = circuit->clampPower();
  s.eAval = 0;
  return s;
}

std::vector<int> TrSwitchSim::probes() {
  if (circuit->nAux >= 0) return {200, 201, 202, 203};
  return {200, 201, 202};
}

std::string TrSwitchSim::nodeName(int id) {
  auto it = nameMap.find(id);
  if (it != nameMap.end()) return it->second;
  return "N" + std::to_string(id - 200);
}

std::function<double(double)> TrSwitchSim::nodeSignal(Board &board, int id) {
  const std::vector<int> p = probes();
  if (std::find(p.begin(), p.end(), id) == p.end()) return nullptr;
  sync(board);
  // The pair's answer is tried before the call. The ring is looked up at each call: a run
  // turned back to trades its rings with the one turned away from.
  const size_t r = size_t(id - 200);
  return [this, id, r](double x) { return inPair(x) ? pairAt(rings[r], x) : nodeVolts(id, x); };
}

double TrSwitchSim::sampledFrom(int /*id*/) {
  if (used == 0) return INFINITY;
  // Whole periods replayed at once may reach back past the oldest sample the ring holds.
  const double oldest = times[size_t(start)];
  return segments_.empty() ? oldest : std::min(oldest, segments_.front().from);
}

void registerBoardSim() {
  static const bool done = [] {
    BenchFactory f = benchFactory();
    auto next = f.makeNodes;
    f.makeNodes = [next](Board &board) -> std::unique_ptr<ScopeNodes> {
      if (board.stand == Stand::trSwitch) return std::make_unique<TrSwitchSim>();
      return next ? next(board) : nullptr;
    };
    registerBenchFactory(std::move(f));
    return true;
  }();
  (void)done;
}

}  // namespace sandbox::tr_switch
