#pragma once
// The switch circuit in board time: it follows PA8 edge by edge with an adaptive step
// that starts at 2 ns after every edge, keeps the probe rings the oscilloscope reads and
// one-millisecond statistics for the panel. A board owns its simulation (made with the
// board through the bench factory); the practicum makes private ones.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analog/tr_switch.h"
#include "board/bench.h"
#include "board/pin_capture.h"

namespace sandbox {
class Board;
class EdgeLog;
}  // namespace sandbox

namespace sandbox::tr_switch {

struct Bucket {
  double time = 0, energy = 0, charge = 0, iPeak = 0, vPeak = 0, eAval = 0, eClamp = 0;
  std::array<double, 4> regionTime{};
};

struct TrStats {
  std::array<double, 4> shares{};
  double pAvg = 0, iAvg = 0, iPeak = 0, vPeak = 0, eAval = 0, pClamp = 0;
};

// Memory that a long run writes from end to end. On Linux, where the kernel gives huge pages,
// it is aligned to and asked for in them: a fresh small page costs a trap, dearly so on a
// virtual machine, and a motor's two seconds write megabytes. Free it with std::free.
void *bigBlock(size_t bytes);
struct BigFree {
  void operator()(void *p) const { std::free(p); }
};

// Pieces of kPiece bytes for one simulation's queues and patterns, cut from big blocks: a
// piece given back serves the next one taken, so the run touches no more memory than it held
// at once, and on a virtual machine far fewer fresh pages.
class BigPieces {
 public:
  static constexpr size_t kPiece = size_t(256) << 10;
  void *take();
  void give(void *p) { free_.push_back(p); }

 private:
  std::vector<std::unique_ptr<void, BigFree>> blocks_;
  std::vector<void *> free_;
};

// A queue taken from the front and added at the back, in pieces: a piece the front gives up
// serves the back again. Values appended together in runs of a length that divides a piece's
// count, and taken from the front in whole runs, never straddle two pieces: at() gives a run
// in one piece.
template <class T>
class Fifo {
 public:
  Fifo(std::shared_ptr<BigPieces> pieces, size_t run = 1) : pieces_(std::move(pieces)) { clear(run); }
  Fifo(const Fifo &) = delete;
  Fifo &operator=(const Fifo &) = delete;
  ~Fifo() { clear(); }
  size_t size() const { return size_; }
  T &operator[](size_t i) { return *at(i); }
  const T &operator[](size_t i) const { return *at(i); }
  T *at(size_t i) const {
    const size_t q = head_ + i;
    return blocks_[q / block_] + q % block_;
  }
  // Empties the queue, for runs of `run` values from now on (0: as before).
  void clear(size_t run = 0) {
    for (T *b : blocks_) pieces_->give(b);
    blocks_.clear();
    head_ = size_ = room_ = 0;
    if (run != 0) block_ = BigPieces::kPiece / sizeof(T) / run * run;
  }
  // Shortens the queue (or lengthens it with default values).
  void resize(size_t n) {
    while (size_ < n) push_back(T{});
    if (n < size_) room_ = 0;
    size_ = n;
  }
  void push_back(const T &v) {
    if (room_ == 0) findTail();
    *tail_++ = v;
    --room_;
    ++size_;
  }
  void append(const T *v, size_t n) {
    if (room_ == 0) findTail();
    if (room_ < n) {
      for (size_t k = 0; k < n; ++k) push_back(v[k]);
      return;
    }
    std::copy(v, v + n, tail_);
    tail_ += n;
    room_ -= n;
    size_ += n;
  }
  // Trades contents with another queue (their pieces' pools go along).
  void swap(Fifo &o) {
    std::swap(pieces_, o.pieces_);
    std::swap(block_, o.block_);
    blocks_.swap(o.blocks_);
    std::swap(head_, o.head_);
    std::swap(size_, o.size_);
    std::swap(tail_, o.tail_);
    std::swap(room_, o.room_);
  }
  void dropFront(size_t n) {
    head_ += n;
    size_ -= n;
    size_t whole = head_ / block_;
    if (size_ == 0) {
      whole = blocks_.size();
      room_ = 0;
    }
    for (size_t k = 0; k < whole; ++k) pieces_->give(blocks_[k]);
    blocks_.erase(blocks_.begin(), blocks_.begin() + ptrdiff_t(whole));
    head_ = size_ == 0 ? 0 : head_ - whole * block_;
  }

 private:
  std::shared_ptr<BigPieces> pieces_;
  size_t block_ = 0;
  std::vector<T *> blocks_;
  size_t head_ = 0, size_ = 0;
  // Where the next value goes and the room left in its piece (0: to be found).
  T *tail_ = nullptr;
  size_t room_ = 0;
  void findTail() {
    const size_t q = head_ + size_;
    if (q == blocks_.size() * block_) {
      T *b = static_cast<T *>(pieces_->take());
      std::uninitialized_default_construct_n(b, block_);
      blocks_.push_back(b);
    }
    tail_ = blocks_[q / block_] + q % block_;
    room_ = block_ - q % block_;
  }
};

class TrSwitchSim : public ScopeNodes {
 public:
  static constexpr int kRing = 131072;
  static constexpr int kBuckets = 21;
  static constexpr int64_t kMaxRounds = 10'000'000;

  // On the given settings, which must outlive it; without them, on settings of its own.
  explicit TrSwitchSim(TrBench &bench);
  TrSwitchSim();
  ~TrSwitchSim() override;

  // The board's simulation (made on settings of its own when the board has none yet);
  // every call makes it the board's scope-node source.
  static TrSwitchSim &of(Board &board);
  // The same on the given settings: a simulation on other settings gives way to a new one.
  // Each session keeps its own, so that one session's edits never restart another's.
  static TrSwitchSim &of(Board &board, TrBench &bench);

  // To the board's present time; a changed bench, a reset board or time running back restart it.
  void sync(Board &board);
  void restart(bool pinHigh, double x);
  // To tick x along a log that holds the pin's whole say up to x.
  void advance(const EdgeLog *log, double x);
  // To tick x along a log that only grows (the board's: edges at or after x may still come,
  // and pa8Full comes before it drops entries). Only what no later edge can change is kept;
  // the rest up to x is reported and taken back at the next call, so that a run asked in any
  // slices reads as the same run asked whole.
  void follow(const EdgeLog *log, double x);
  // follow's first half: only what no later edge can change up to x, no report. Between the
  // slices of a frame, where nothing reads the circuit, a report would be work taken back.
  void keepTo(const EdgeLog *log, double x);
  double nodeVolts(int id, double t) const;
  // The lowest and highest value of probe id from tick `from` on, over the samples and the
  // periods replayed at once; false when there is none.
  bool probeRange(int id, double from, double &lo, double &hi) const;
  TrStats stats() const;
  // The statistics' buckets, every step's figures in them.
  const std::array<Bucket, kBuckets> &bucketsNow() const {
    settle();
    return buckets_;
  }
  TrOp op() const { return circuit->op(); }

  std::vector<int> probes() override;
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &board, int id) override;
  double sampledFrom(int id) override;
  double stepT() override { return 1.5; }
  void pa8Full(Board &board, int64_t t) override;
  // A run brought back from aside that has not yet caught up with the board: its figures and
  // traces are those of its own time t, which lies before the board's.
  bool behind() const { return lagging_; }
  // The window's timed frames: the board stays where it is while a run brought back catches
  // up, a share a frame until the clock passes the deadline; true once it is there (and
  // brought to the board's time). Syncs at this board time meanwhile leave it where it is.
  bool catchUpBy(Board &board, const std::function<int64_t()> &clock, int64_t deadline);
  // The board is held from now on for a catch-up (a click in the window's frames), or no
  // longer (the next sync catches up whole).
  void holdCatchUp(double now) { heldAt_ = now; }
  void releaseCatchUp() { heldAt_ = NAN; }

 private:
  std::unique_ptr<TrBench> ownBench_;
  void init();
  // The run a click turned away from, kept aside: turned back to its settings, the circuit
  // goes on with that run brought up to the board's time, as if the settings had never
  // changed. It waits where it was left; PA8's edges since then are kept in runs of equal
  // gaps (a PWM's take one), for the board's log drops its oldest.
  std::unique_ptr<TrSwitchSim> shelf_;
  struct EdgeRuns {
    struct Run {
      int64_t t0 = 0, a = 0, b = 0, n = 0;  // edges at t0, t0 + a, t0 + a + b, …
      bool level0 = false;                  // the level from t0 on; then they alternate
      int64_t at(int64_t k) const { return t0 + k / 2 * (a + b) + (k % 2) * a; }
    };
    bool initial = false;
    std::vector<Run> runs;
    int64_t last = INT64_MIN;
    void clear(bool level) {
      initial = level;
      runs.clear();
      last = INT64_MIN;
    }
    void add(int64_t t, bool level);
  };
  EdgeRuns shelfEdges_;
  // A run brought back from aside and still catching up over the edges kept (shelfEdges_ fed
  // into past_, up to pastRun_/pastK_), then the board's log.
  bool lagging_ = false;
  EdgeLog past_;
  size_t pastRun_ = 0;
  int64_t pastK_ = 0;
  // The settings are the circuit's own (none changed since, or changed back).
  bool onOwnSettings() const;
  // The board time at which the window's frames hold the board for the catch-up (NaN: none):
  // a sync there leaves the run where it has got to, any other catches it up whole.
  double heldAt_ = NAN;
  // In a catch-up with a clock, walk stops between stretches once the clock passes the
  // deadline (after one stretch at least); and whether it did.
  bool catching_ = false;
  const std::function<int64_t()> *clock_ = nullptr;
  int64_t deadline_ = 0;
  bool moved_ = false, outOfBudget_ = false;
  // The catch-up up to now, or as far as the clock allows; true once it is there.
  bool catchUp(const EdgeLog *log, double now, const std::function<int64_t()> *clock = nullptr,
               int64_t deadline = 0);
  // The tick the run started at (from rest): of two runs, the older is kept aside.
  double bornAt_ = 0;
  // Trades every state of the run with another simulation on the same settings object.
  void swapRun(TrSwitchSim &o);
  // Keeps this run aside (at the board's time now), unless an older one is.
  void shelve(const EdgeLog *log, double now);
  void dropShelf();
  // Goes on with the run kept aside where it is on the bench's present settings.
  bool resume(const EdgeLog *log, double now);

 public:
  TrBench &bench;
  std::unique_ptr<TrCircuit> circuit;
  int revisionSeen = -1;
  double t = 0;
  double dt = 1e-9;
  bool pinHigh = false;
  std::optional<std::vector<double>> prev;
  double prevDt = 0;
  // The sample times and the four rings, in one block (ring 3 is written only where the circuit
  // has an auxiliary node: elsewhere it reads 0).
  double *times = nullptr;
  std::array<double *, 4> rings{};
  int used = 0;
  int start = 0;
  int64_t ms = 0;
  std::map<int, std::string> nameMap;
  // Steps accepted since the last restart, and how many of them were replayed (those of the
  // periods replayed at once among them, also counted in `bulked`).
  int64_t steps = 0;
  int64_t replayed = 0;
  int64_t bulked = 0;
  // Recorded steps whose sensitivities were found since the last restart: the fast path's own
  // cost, each about two solved steps.
  int64_t sensed = 0;
  // The sizes of the steps accepted since the last edge or restart, first ones only (tests).
  std::vector<double> edgeSteps;
  // Repeated stretches are replayed (off: every step is solved, for comparisons), and a fast
  // PWM's whole periods at once (off: one by one, for comparisons).
  bool replay = true;
  bool bulkPeriods = true;
  // With a coil, the steps' figures are worked out when the statistics are read (off: at
  // every step, for comparisons).
  bool figuresLater = true;
  // The error tolerances' scale (a circuit's steps after an edge included): below 1 for a
  // finer reference than the panel's (tests).
  double tolerance = 1;
  // Further scales, to find which quantity's error a figure rests on (hand-run tools): per
  // unknown, of its own tolerance (missing ones 1), and of the shortest step a coil's
  // circuit takes (it damps the ringing after an edge).
  std::vector<double> unknownTolerance;
  double leastScale = 1;
  // The scale of the shortest step (the first one after an edge, and the one forced through
  // whatever its error): a reference finer than the panel's scales it with its tolerance,
  // since steps held at that floor keep their error however fine the tolerance.
  double floorScale = 1;

 private:
  // What the statistics take from the circuit after a step.
  struct Acc {
    double p = 0, pAval = 0, pClamp = 0, iLoad = 0, v = 0;
    // The load current with its sign (iLoad is its magnitude).
    double iSigned = 0;
    TrRegion region = TrRegion::off;
  };
  // One accepted step of a stretch: its size, the step tried next, the circuit's figures.
  struct Taken {
    double h = 0, dtNext = 0;
    Acc acc;
    // A second-order step (from the two points before it), and whether the step still grows
    // fourfold after it.
    bool order2 = false, ramping = false;
  };
  // A stretch from a pin edge to the next one as it was stepped: the unknowns at the edge
  // and after every step. PWM repeats its stretches, and once the circuit's state at an edge
  // repeats too, the stretch is replayed rather than solved again.
  struct Stretch {
    bool valid = false;
    std::vector<double> start, xs;
    // The largest magnitude of each current or speed along the stretch (of a node, its
    // magnitude at the edge).
    std::vector<double> peak;
    std::vector<Taken> steps;
    // In a circuit with a coil, how the unknowns after each step move with those at the edge
    // (free ones, n×n per step; empty until the stretch is first replayed): a replay from a
    // state off the record follows it rather than snapping its nodes back onto the record,
    // which under a PWM whose on-time leaves the drain ringing with the coil would kick the
    // ring at every replay.
    std::vector<double> sens;
    // Its coil current's replay tolerance is this many times the usual one.
    double widen = 1;
    // Its length, edge to edge, in ticks.
    double ticks = 0;
    // Its switch energy and load charge from its own states, once found.
    bool figured = false;
    double energy = 0, charge = 0;
  };
  std::unique_ptr<double, BigFree> ringBlock_;
  bool auxRing_ = false;
  // To x; when open, x is where the board is, not an edge: a step a later edge could still
  // make land on it is not taken, and false says one was left.
  bool run(double x, bool open = false);
  // Along the log to x. Keeping, only what no later edge can change is taken (when live, the
  // periods at once also wait for the log to say how many); otherwise the rest up to x, as
  // the run asked once takes it.
  void walk(const EdgeLog *log, double x, bool keeping, bool live);
  void advanceTo(const EdgeLog *log, double x, bool live);
  // What a report changes, saved before it and put back before the next run.
  struct Kept;
  std::unique_ptr<Kept> kept_;
  bool reported_ = false;
  const EdgeLog *reportLog_ = nullptr;
  uint64_t reportEdits_ = 0;
  // A report overwrites the ring's oldest samples: they are kept here (slot, time, values).
  bool reporting_ = false;
  std::vector<std::array<double, 6>> overwritten_;
  void keep();
  void takeBack();
  // At the edge just passed, the decision on whole periods at once waits for more of the log.
  bool bulkWaits_ = false;
  Acc measure() const { return measureAt(circuit->c.x.data()); }
  Acc measureAt(const double *x) const;
  // A step of h seconds from the tick `from` to the tick end.
  void account(double h, const Acc &a, double from, double end);
  // The share of a step from its start to the millisecond's edge it crosses (0: it crosses none),
  // once bucketFor has found the millisecond of its end.
  double headShare(double from, double end) const;
  // The bucket of the millisecond a step ending at the tick end falls in (clearing those passed).
  Bucket &bucketFor(double end);
  // The step's share of a bucket; the powers and region at its end become the next step's start.
  void addStep(Bucket &b, double h, const Acc &a) const {
    addTo(b, h, a);
    chainTo(a);
  }
  void addTo(Bucket &b, double h, const Acc &a) const;
  // The figures at the last step's end (the next step's start).
  Acc lastAcc() const;
  // A piece of a step h seconds long from the figures s to e, inS and inE of it in s's and e's
  // regions; startPeak: s's peaks count too (a piece that starts at a millisecond's edge).
  static void addPiece(Bucket &b, const Acc &s, const Acc &e, double h, double inS, double inE, bool startPeak);
  // A step cut at a millisecond's edge, the share `head` of it before the edge: each bucket
  // (null: gone from the statistics) takes its own part, the figures going straight along the
  // step as the probes read them.
  void addSplit(Bucket *before, Bucket *after, double h, const Acc &a, double head) const;
  // k periods whose sums and peaks are one's.
  static void addPeriods(Bucket &b, const Bucket &one, double k);
  void chainTo(const Acc &a) const;
  // The statistics' buckets, of the last kBuckets milliseconds (mutable: settled when read).
  mutable std::array<Bucket, kBuckets> buckets_{};

  // With a coil, each step's figures are its own state's (replays are off their records), and
  // they are worked out when the statistics are read: a headless run reads them once at its
  // end, and most steps have left the buckets by then. The steps wait here in their order,
  // with the states they end in, and the buckets take them in that order when read: the same
  // sums as taken step by step. A step whose millisecond has left the buckets only hands its
  // powers and region on to the next one.
  struct Pending {
    int64_t ms = 0;  // whose bucket takes it
    double h = 0;
    size_t x = 0;  // the state's place (pendXFrom_ on); of a bulk, its entries
    // A step; a bulk of whole periods, one of its passes (`which`), a step of the pass, the
    // pass's end, the bulk's end (h periods).
    enum Kind : uint8_t { step, bulk, pass, bulkStep, passEnd, bulkEnd };
    Kind kind = step;
    uint8_t which = 0;
    // A step's share before the millisecond's edge it crosses (0: none), whose bucket is ms − 1.
    float head = 0;
  };
  // Both taken from the front and added at the back, in blocks whose memory is used again.
  std::shared_ptr<BigPieces> pieces_ = std::make_shared<BigPieces>();
  mutable Fifo<Pending> pend_{pieces_};
  // The states from the pin on (ground and supply are the circuit's own).
  mutable Fifo<double> pendX_{pieces_};
  mutable std::vector<double> pendFull_;
  // The place of pendX_'s first value among all the states waited for since the restart.
  mutable size_t pendXFrom_ = 0;
  // The figures of the state at `at` in pendX_.
  Acc measurePending(size_t at) const;
  // The state whose figures hand on what an entry leaves: a step's own, a bulk's last.
  size_t pendLast(size_t i) const { return pend_[i].kind == Pending::step ? pend_[i].x : pend_[i + pend_[i].x - 3].x; }
  // The entries the buckets have taken, and the state whose figures hand on their powers and
  // region to the next step (−1: pSw_, pAval_, pClamp_ and region_ hold them).
  mutable size_t pendDone_ = 0;
  mutable ptrdiff_t chainAt_ = -1;
  std::vector<double> pendY_;
  size_t pendState(const double *x);
  // A step of h seconds from the tick `from` to the tick end, ending in the state x (all unknowns).
  void defer(double h, const double *x, double from, double end);
  // The buckets take every entry waiting (a report's also bring what was kept before it up to
  // date, so that taking it back does not take them back).
  void settle() const;
  // Entries up to `to`; `also` (the kept buckets, of the millisecond alsoMs) takes those of
  // its own milliseconds too.
  void settleTo(size_t to, std::array<Bucket, kBuckets> *also, int64_t alsoMs) const;
  void chainNow() const;
  // Entries no bucket takes any more are passed over, and the list shortened.
  void dropPassed();
  // The pin turns to level at t: the step starts again at the floor.
  void pinEdge(bool level);
  // At a pin edge: keeps the stretch that ends there, then replays or records the next one.
  void edge();
  // The replayed steps that fit before x, up to x; false when none does and the rest must be solved.
  bool replaySteps(double x, bool open = false);
  bool held_ = false;  // an open replay stopped at a step a later edge could change
  void record();
  void names();
  double scale() const;
  double scale_ = 1;
  // The scale over the load resistance: ring 2 from the voltage across the load.
  double loadScale_ = 1;
  // The coil's R/L (1/s; 0 without a coil).
  double coilRate_ = 0;
  // The unknowns that are currents or speeds.
  std::vector<int> branches_;
  // The powers and the region at the start of the next step (the end of the last one):
  // switch, its avalanche share, clamp. Energies and the load's charge are integrated over
  // each step as trapezoids.
  void powersNow();
  mutable double pSw_ = 0, pAval_ = 0, pClamp_ = 0;
  // The load current there, with its sign: the charge is integrated over each step too.
  mutable double iLoad_ = 0;
  // The switch voltage there: a step cut at a millisecond's edge gives both buckets its value at the edge.
  mutable double vSw_ = 0;
  // The earliest step end found in the millisecond msSeen_, and a tick before its end.
  int64_t msSeen_ = INT64_MIN;
  double msLo_ = 0, msHi_ = 0;
  // The bucket of that millisecond.
  size_t bucket_ = 0;
  // The voltage across the clamp above which it carries the coil current (infinite without one).
  double clampOn_ = 0;
  mutable TrRegion region_ = TrRegion::off;
  std::vector<double> scratch_;
  std::vector<double> guess_;
  // With a coil, the steps after an edge grow fourfold only until the first whose error is
  // worth speaking of; from then on in proportion to their error.
  bool ramping_ = true;
  // The tick of the last pin edge or restart.
  double edgeAt_ = 0;
  // The coil's or motor's current at the last edge (or restart), and the larger of it and the
  // one at the edge before: the scale of the current's absolute tolerance.
  double iEdge_ = 0, iScale_ = 0;
  // The age of the sample the last reading found, and the two samples around it with their
  // times (mutable: readings are const). Every new sample forgets the pair.
  mutable int hint_ = 1;
  mutable size_t pairA_ = 0, pairB_ = 0;
  mutable double pairTa_ = 0, pairTb_ = 0;
  void forgetPair() { pairTa_ = pairTb_ = 0; }
  bool inPair(double x) const { return x >= pairTa_ && x < pairTb_; }
  double pairAt(const double *r, double x) const {
    return r[pairA_] + (r[pairB_] - r[pairA_]) * (x - pairTa_) / (pairTb_ - pairTa_);
  }
  // The last records by the pin level, and the slot of each level the next one takes (its
  // oldest): two a level, or kRecords once the replays are narrowed, where a PWM's stretches
  // may cycle through several forms (a motor's at 200 kHz through four off-stretches and three
  // on-stretches, 14 periods a cycle) and a record of each keeps them replayed from starts
  // near their own.
  static constexpr size_t kRecords = 16;
  std::array<std::array<Stretch, kRecords>, 2> stretches_;
  std::array<int, 2> newest_{};
  size_t records() const { return narrow_ < 1 ? kRecords : 2; }
  // The share of the replay tolerance a replay's start must lie within (circuits with a coil).
  // Where a stretch solved from a start within the usual tolerance of a record took another
  // path than the record's, with other figures (the adaptive step rejects a step in one and
  // accepts it in the other), the stretches' forms part at finer offsets than the tolerance:
  // a replay would hold one form where solving takes another, and lead the circuit into a
  // state of its own (a motor at 200 kHz settled 4 % off in switch power). From then on until
  // the circuit restarts only starts this much nearer replay.
  double narrow_ = 1;
  // A stretch just solved against the record its start lies nearest within the usual tolerance.
  void checkForm(Stretch &solved, size_t level);
  // Stretches still to be solved in a run that checks the records, and the count of replayed
  // steps from which the next run may start. A record's replays may settle into a form of their
  // own that a single stretch solved from their state repeats, while solving on leaves it
  // within a few periods: a stretch that agrees with its record is followed by such a run.
  int checking_ = 0;
  int64_t checkFrom_ = 0;
  // A stretch's switch energy and load charge, from its own states (once).
  void figuresOf(Stretch &st) const;
  Stretch taking_;
  bool taking = false;
  const Stretch *replay_ = nullptr;
  size_t cursor_ = 0;
  std::array<int, 2> replays_{};  // replays in a row, by the pin level
  // The free unknowns at the replayed stretch's edge less its record's (circuits with a coil).
  std::vector<double> delta_;
  bool sens_ = false;  // the circuit has a coil: replays follow the records' sensitivities
  std::vector<double> sensStep_, sensMix_;
  // The stretch's sensitivities, found along its recorded steps; false when a step's is singular.
  bool sensOf(Stretch &st);
  // The unknowns after step j of a record (the edge for j = −1) shifted by delta, into out.
  void shifted(const Stretch &st, ptrdiff_t j, const double *delta, double *out) const;
  // The largest share of its replay tolerance by which a state (all unknowns) is off a record's
  // start; past stop the search ends.
  double offRecord(const Stretch &st, const double *x, double stop = 1) const;
  // How far unknown k, at xk, may be off the record's start for a replay.
  double replayRoom(const Stretch &st, int k, double xk) const;
  // bulk's offsets at A's edges, at B's, at the first B edge and at the last A edge, their sum,
  // and a state (kept between calls).
  std::vector<double> bulkD_, bulkMid_, bulkNext_, firstMid_, lastA_, bulkSum_, bulkY_;
  // Per node, how far the replays since the last solved stretch put it back on the record.
  std::vector<double> skipped_;
  bool solveNext_ = false;  // the next edge's stretch is solved, not replayed
  // Where the last stretch of each level was solved rather than replayed (ticks).
  std::array<double, 2> solvedAt_{};
  // The stretch whose replay ran to its end last, while nothing was solved since.
  const Stretch *done_ = nullptr;
  // What the records have earned less what their sensitivities cost, in solved steps, and the
  // rest they take when it runs into debt: until restUntil_ (ticks) every step is solved.
  double pay_ = 0, rest_ = 0, restUntil_ = 0;
  void earn(double steps);
  // Whether the records rest at this edge (starting a rest when they are in debt).
  bool resting();

  // A PWM far faster than the circuit repeats one pair of stretches edge after edge: once a
  // stretch is replayed after its partner's replay, as many whole periods as the pin's log,
  // the replay tolerances, the replays allowed in a row and the millisecond allow are taken
  // at once. The replays would carry the currents' offsets on by the same amount every
  // period, so their state and statistics are those of one period, times the count. The
  // periods' samples are not written to the rings: a segment gives them when read.
  // The patterns' values live in slabs that serve again once no pattern holds them.
  struct Slab {
    std::shared_ptr<BigPieces> pieces;  // where mem goes back (null: mem is its own block)
    double *mem = nullptr;
    size_t size = 0, used = 0;
    ~Slab();
  };
  struct Pattern {
    std::shared_ptr<Slab> slab;
    size_t n = 0;                                // steps in a period
    double *ends = nullptr;                      // ticks from the period's start to each step's end
    std::array<double, 4> *values = nullptr;     // the rings after each step, in the first period
    std::array<double, 4> drift{};               // what each ring gains in the first period
    // What a ring has gained after j periods.
    double gain(size_t r, double j) const { return j * drift[r]; }
  };
  struct Segment {
    double from = 0, period = 0;
    int64_t count = 0;
    std::shared_ptr<const Pattern> pattern;
    double end() const { return from + period * static_cast<double>(count); }
  };
  std::deque<Segment> segments_;
  std::vector<std::shared_ptr<Slab>> slabs_;
  std::shared_ptr<Slab> slabNow_;
  // A pattern of n steps, its values in a slab.
  std::shared_ptr<Pattern> newPattern(size_t n);
  std::vector<double> bulkDx_;
  mutable size_t segHint_ = 0;
  // Whole periods replayed at once from the edge at t, the log's next entry at `next`: 0 none,
  // 1 taken, 2 (live only) the log does not yet say how many.
  int bulk(const EdgeLog &log, size_t next, double x, bool live = false);
  // The segment holding tick x, or null.
  const Segment *segmentAt(double x) const;
  static double segmentValue(const Segment &s, int ring, double x);
  void ringsOf(const std::vector<double> &x, std::array<double, 4> &out) const;
};

// Installs the board simulation in the bench factory's chain: every trSwitch board is made
// with its own simulation. Safe to call more than once.
void registerBoardSim();

}  // namespace sandbox::tr_switch
