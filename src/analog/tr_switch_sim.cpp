#include "analog/tr_switch_sim.h"

#include <algorithm>
#include <cmath>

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
// Circuits without a coil step with BDF2 once two points are known: backward Euler at a step
// that is a sizeable share of an edge's time constant stretches the edge by about half that
// share (an RC rise 9 % long), BDF2 by a few hundredths of its square. The coil circuits keep
// backward Euler: its damping of the coil's ringing with the drain capacitance is what their
// replays and their cost rest on. A step that grew more than kOrder2Growth times is taken by
// backward Euler, where BDF2's parasitic root would grow (it stays below one up to 1 + √2);
// a step with any error to speak of grows by no more than that, so that an edge is followed
// at second order rather than by backward Euler's lagging steps (the NPN's 0.37 µs collector
// fall at Rb 100 kΩ read 14 % long).
constexpr double kOrder2Growth = 2.4;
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
// A stretch is replayed when every unknown at its edge is within these shares of its
// long-step tolerance of the recorded one: a node's at its present value, a current's or
// speed's at the largest it reaches along the stretch (a current that rings about zero at
// the edge matters no more than its tolerance at the stretch's peak). After 64 replays one
// is solved again, so that the record follows a slow drift and the statistics do not rest on
// one stretch's steps. Longer stretches than kMaxTaken steps are not recorded.
constexpr double kReplayNode = 0.05;
constexpr double kReplayBranch = 1;
constexpr int kReplays = 64;
// Stretches shorter than a 64th of this (a PWM above 16 kHz) may be replayed until 4 ms have
// passed since their level's last solved one, rather than 64 times, while what the replays
// skip of the nodes' drift stays small (see edge).
constexpr double kReplaySpan = 4 * 72000;
// Two records of a level whose starts are this far apart (volts) tell how much of its start
// a node forgets over a stretch (see bulk); a node found to forget no more than kForgetLeast
// of it a period is taken to forget nothing.
constexpr double kForgetApart = 1e-4;
constexpr double kForgetLeast = 0.5;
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
// The fewest whole periods worth replaying at once.
constexpr int64_t kFewestBulk = 2;
constexpr size_t kMaxTaken = 4096;
// Ticks within which a replayed step counts as landing on the target.
constexpr double kLand = 1e-3;

int64_t msOf(double ticks) { return static_cast<int64_t>(std::floor(ticks / kTicksPerMsD)); }

}  // namespace

TrSwitchSim::TrSwitchSim(TrBench &b) : bench(b) {
  times.assign(kRing, 0.0);
  for (auto &r : rings) r.assign(kRing, 0.0);
  restart(false, 0);
}

TrSwitchSim &TrSwitchSim::of(Board &board) {
  auto *sim = dynamic_cast<TrSwitchSim *>(board.benchNodes.get());
  if (!sim) {
    auto made = std::make_unique<TrSwitchSim>(trBench);
    sim = made.get();
    board.benchNodes = std::move(made);
  }
  board.nodes = sim;
  return *sim;
}

void TrSwitchSim::restart(bool high, double x) {
  revisionSeen = bench.revision;
  circuit = std::make_unique<TrCircuit>(bench);
  circuit->settle(high);
  scratch_.assign(size_t(circuit->c.count), 0.0);
  guess_.assign(size_t(circuit->c.count), 0.0);
  t = x;
  pinHigh = high;
  dt = kFloor;
  prev.reset();
  used = 0;
  start = 0;
  for (Bucket &b : buckets) b = Bucket{};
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
  skipped_.assign(size_t(circuit->c.count), 0.0);
  solveNext_ = false;
  done_ = nullptr;
  segments_.clear();
  segHint_ = 0;
  bulked = 0;
  taking = false;
  replay_ = nullptr;
  offset_.assign(size_t(circuit->c.count), 0.0);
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

TrSwitchSim::Acc TrSwitchSim::measure() const {
  const TrOp o = circuit->op();
  Acc a;
  a.p = o.p;
  a.pAval = o.region == TrRegion::avalanche ? o.p : 0.0;
  a.pClamp = circuit->clampPower();
  a.iLoad = std::fabs(o.iLoad);
  a.v = o.v;
  a.region = o.region;
  return a;
}

void TrSwitchSim::powersNow() {
  const Acc a = measure();
  pSw_ = a.p;
  pAval_ = a.pAval;
  pClamp_ = a.pClamp;
  region_ = a.region;
}

void TrSwitchSim::sync(Board &board) {
  const EdgeLog *log = board.capture ? &board.capture->logs[8] : nullptr;
  const double now = static_cast<double>(board.time);
  if (revisionSeen == bench.revision && t <= now && now != 0) advance(log, now);
  else restart(log ? log->levelAt(now) : false, now);
}

void TrSwitchSim::pa8Full(Board &board, int64_t x) {
  if (board.capture && revisionSeen == bench.revision && t < static_cast<double>(x))
    advance(&board.capture->logs[8], static_cast<double>(x));
}

void TrSwitchSim::advance(const EdgeLog *log, double x) {
  for (int64_t round = 0; round < kMaxRounds && t < x; ++round) {
    double target = x;
    if (log) {
      const auto &ts = log->times;
      // The last entry at or before t gives the level; the next one ends this stretch.
      auto it = std::upper_bound(ts.begin(), ts.end(), t, [](double v, int64_t e) { return v < double(e); });
      const bool level = it == ts.begin() ? log->initial : bool(log->levels[size_t(it - ts.begin() - 1)]);
      if (level != pinHigh) {
        pinHigh = level;
        dt = kFloor;
        prev.reset();
        edgeSteps.clear();
        edge();
        if (replay_ && bulk(*log, size_t(it - ts.begin()), x)) continue;
      }
      if (it != ts.end() && double(*it) < x) target = double(*it);
    }
    run(target);
  }
}

void TrSwitchSim::edge() {
  Ctx &c = circuit->c;
  if (taking && !taking_.steps.empty()) {
    // The newer record takes the place of the older one of that level.
    const size_t level = size_t(!pinHigh);
    Stretch &into = stretches_[level][size_t(newest_[level] ^ 1)];
    std::swap(into, taking_);
    into.valid = true;
    newest_[level] ^= 1;
  }
  taking = false;
  replay_ = nullptr;
  // Of the two records of this level, the one whose edge lies nearer within its tolerance:
  // a circuit whose stretches alternate between two forms matches the one of two edges back.
  const Stretch *best = nullptr;
  double bestRatio = 0;
  const size_t lv = size_t(pinHigh);
  const bool extending = replays_[lv] >= kReplays && t - solvedAt_[lv] < kReplaySpan;
  const bool forced = solveNext_;
  solveNext_ = false;
  if (replay && !forced && (replays_[lv] < kReplays || extending))
    for (const Stretch &st : stretches_[size_t(pinHigh)]) {
      if (!st.valid) continue;
      double ratio = 0;
      // Under a PWM far faster than the coil's L/R, its current may be off the record by what
      // periods replayed at once let it settle at (see kCoilSettle).
      double coilWiden = 1;
      if (coilRate_ > 0) {
        double span = 0;
        for (const Taken &tk : st.steps) span += tk.h;
        if (coilRate_ * span < kFastShare) coilWiden = kCoilSettle;
      }
      for (int k = 3; ratio <= 1 && k < c.count; ++k) {
        const double xk = c.x[size_t(k)];
        const double within = circuit->isNode[size_t(k)]
                                  ? kReplayNode * (0.005 * std::fabs(xk) + 0.04)
                                  : kReplayBranch * (k == circuit->iUnknown ? coilWiden : 1.0) *
                                        (0.0006 * std::max(std::fabs(xk), st.peak[size_t(k)]) + 2e-5);
        ratio = std::max(ratio, std::fabs(xk - st.start[size_t(k)]) / within);
      }
      if (ratio <= 1 && (!best || ratio < bestRatio)) {
        best = &st;
        bestRatio = ratio;
      }
    }
  // A replay puts the nodes back on the record, skipping how far they are off it: a slow
  // node's drift (a gate behind 10 kΩ under a fast PWM) would be lost edge after edge. Past
  // kReplays in a row, what the replays skipped since a stretch was last solved stays within
  // the voltage tolerance of a step.
  if (best && extending)
    for (int k = 3; k < c.count; ++k) {
      const size_t i = size_t(k);
      if (!circuit->isNode[i]) continue;
      if (std::fabs(skipped_[i] + c.x[i] - best->start[i]) > 0.005 * std::fabs(c.x[i]) + 0.04) {
        best = nullptr;
        break;
      }
    }
  if (best)
    for (int k = 3; k < c.count; ++k)
      if (circuit->isNode[size_t(k)]) skipped_[size_t(k)] += c.x[size_t(k)] - best->start[size_t(k)];
  if (best) ++replays_[size_t(pinHigh)];
  else replays_[size_t(pinHigh)] = 0;
  if (best) {
    // The offset of a current or a speed at the edge rides along the whole stretch, so a slow
    // drift carries on. A node forgets its start within nanoseconds to microseconds: carried,
    // its offset would pass from stretch to stretch and keep the next edges from matching.
    for (int k = 3; k < c.count; ++k)
      offset_[size_t(k)] = circuit->isNode[size_t(k)] ? 0.0 : c.x[size_t(k)] - best->start[size_t(k)];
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
  taking_.start = c.x;
  taking_.peak.assign(c.x.size(), 0.0);
  for (size_t k = 0; k < c.x.size(); ++k) taking_.peak[k] = std::fabs(c.x[k]);
  taking_.xs.clear();
  taking_.steps.clear();
}

bool TrSwitchSim::replaySteps(double x) {
  const Stretch &st = *replay_;
  Ctx &c = circuit->c;
  const size_t cnt = size_t(c.count), n = st.steps.size();
  const size_t first = cursor_;
  // The unknowns before the first step, should it be the only one.
  scratch_ = c.x;
  c.x[2] = c.x0[2] = pinHigh ? 3.3 : 0.0;
  while (cursor_ < n && t < x - 1e-9) {
    const Taken &k = st.steps[cursor_];
    const double end = t + k.h * kTicksPerS;
    if (end > x + kLand) break;
    const double *xs = st.xs.data() + cursor_ * cnt;
    for (size_t i = 3; i < cnt; ++i) c.x[i] = xs[i] + offset_[i];
    const double at = std::fabs(end - x) <= kLand ? x : end;
    account(k.h, k.acc, at);
    t = at;
    prevDt = k.h;
    if (edgeSteps.size() < kEdgeStepsKept) edgeSteps.push_back(k.h);
    record();
    dt = k.dtNext;
    ++cursor_;
  }
  const size_t done = cursor_ - first;
  if (done == 0) return false;
  if (cursor_ == n) done_ = replay_;
  steps += int64_t(done);
  replayed += int64_t(done);
  // The unknowns before the last step.
  if (done > 1) {
    const double *xs = st.xs.data() + (cursor_ - 2) * cnt;
    for (size_t i = 3; i < cnt; ++i) scratch_[i] = xs[i] + offset_[i];
  }
  if (prev) *prev = scratch_;
  else prev = scratch_;
  return true;
}

bool TrSwitchSim::bulk(const EdgeLog &log, size_t next, double x) {
  const Stretch *A = replay_, *B = done_;
  const auto &ts = log.times;
  if (!replay || !bulkPeriods || !A || !B || A == B || cursor_ != 0 || next == 0 || next + 1 >= ts.size()) return false;
  const size_t L = size_t(pinHigh);
  // B is the other level's: the stretch replayed to its end just before this edge.
  if (B != &stretches_[L ^ 1][0] && B != &stretches_[L ^ 1][1]) return false;
  if (t != double(ts[next - 1]) || msOf(t) != ms) return false;
  const int64_t gapA = ts[next] - ts[next - 1], gapB = ts[next + 1] - ts[next], period = gapA + gapB;
  auto span = [](const Stretch &st) {
    double d = 0;
    for (const Taken &k : st.steps) d += k.h * kTicksPerS;
    return d;
  };
  if (std::fabs(span(*A) - double(gapA)) > 0.01 || std::fabs(span(*B) - double(gapB)) > 0.01) return false;
  const double P = double(period);

  // The periods that end before the millisecond does, so that one bucket takes them all.
  int64_t most = int64_t(std::floor((double(ms + 1) * kTicksPerMsD - t) / P));
  while (most > 0 && t + double(most) * P >= double(ms + 1) * kTicksPerMsD) --most;
  if (most < kFewestBulk) return false;

  Ctx &c = circuit->c;
  const size_t cnt = size_t(c.count), nA = A->steps.size(), nB = B->steps.size();
  const double *aLast = A->xs.data() + (nA - 1) * cnt, *bLast = B->xs.data() + (nB - 1) * cnt;
  auto lastFine = [](double f0, double step, double within) -> int64_t {
    if (std::fabs(f0) > within) return -1;
    if (step == 0) return INT64_MAX / 4;
    return int64_t(std::floor(((step > 0 ? within : -within) - f0) / step));
  };
  // The same for f0 settling towards fInf, losing the share `keep` of its distance a period.
  auto settling = [](double f0, double fInf, double keep, double within) -> int64_t {
    if (std::fabs(f0) > within) return -1;
    if (std::fabs(fInf) <= within) return INT64_MAX / 4;
    const double ratio = ((fInf > 0 ? within : -within) - fInf) / (f0 - fInf);
    if (!(ratio > 0)) return 0;
    return int64_t(std::floor(std::log(ratio) / std::log1p(-keep)));
  };
  // The replays allowed in a row, A's at the edges t + j·P (j ≥ 1; this one is counted), B's
  // at t + gapA + j·P (j ≥ 0): kReplays of them, or more while the level's last solved stretch
  // is less than kReplaySpan back and what the replays skip stays within the step's voltage
  // tolerance (sA, sB). The nodes are off the record by the same amounts a and b at every
  // edge, so the skipped drift grows by them: at B's edges skipped + a + j·(a + b), at A's
  // skipped + j·(a + b).
  // A node that forgets most of its start within a period (a relay's gate behind 100 Ω
  // under a 1 MHz PWM) does not carry what was skipped on: the skipped drift then settles at
  // (a + b) / f rather than growing, f being the share forgotten a period. The share kept over
  // a stretch is read off the two records of its level, from how much nearer each other they
  // end than they start (negative: their starts are too near to tell).
  auto kept = [&](size_t lv, size_t i) {
    const Stretch &p = stretches_[lv][0], &q = stretches_[lv][1];
    if (!p.valid || !q.valid || p.steps.empty() || q.steps.empty()) return -1.0;
    const double ds = p.start[i] - q.start[i];
    if (std::fabs(ds) < kForgetApart) return -1.0;
    const double de = p.xs[(p.steps.size() - 1) * cnt + i] - q.xs[(q.steps.size() - 1) * cnt + i];
    return std::min(1.0, std::fabs(de / ds));
  };
  // The reading is a straight line through two points, per node, while the nodes pull on each
  // other (a drain through the gate-drain capacitance): one node found to keep much of its
  // start lets none be taken to forget. And only a circuit with a coil is read so: elsewhere
  // the slow nodes are a base behind 100 kΩ or a gate on its Miller plateau behind 10 kΩ,
  // which the line takes for forgetting what the shelf only postpones.
  std::vector<double> &nodeKeep = nodeKeep_;
  nodeKeep.assign(cnt, 0.0);
  bool forgets = circuit->iUnknown >= 0;
  for (int k = 3; forgets && k < c.count; ++k) {
    if (!circuit->isNode[size_t(k)]) continue;
    const double kl = kept(L, size_t(k)), ko = kept(L ^ 1, size_t(k));
    if (kl < 0 || ko < 0) continue;
    nodeKeep[size_t(k)] = 1 - kl * ko;
    if (nodeKeep[size_t(k)] < kForgetLeast) forgets = false;
  }
  if (!forgets) std::fill(nodeKeep.begin(), nodeKeep.end(), 0.0);
  int64_t skipA = INT64_MAX / 4, skipB = INT64_MAX / 4;
  for (int k = 3; k < c.count; ++k) {
    if (!circuit->isNode[size_t(k)]) continue;
    const size_t i = size_t(k);
    const double a = aLast[i] - B->start[i], b = bLast[i] - A->start[i];
    const double wB = kReplayNode * (0.005 * std::fabs(aLast[i]) + 0.04),
                 wA = kReplayNode * (0.005 * std::fabs(bLast[i]) + 0.04);
    if (std::fabs(a) > wB || std::fabs(b) > wA) return false;
    const double sB = wB / kReplayNode, sA = wA / kReplayNode;
    const double keep = nodeKeep[i];
    if (keep > kForgetLeast) {
      const double fInf = (a + b) / keep;
      skipB = std::min(skipB, settling(skipped_[i] + a, fInf + a, keep, sB) + 1);
      skipA = std::min(skipA, settling(skipped_[i], fInf, keep, sA));
    } else {
      skipB = std::min(skipB, lastFine(skipped_[i] + a, a + b, sB) + 1);
      skipA = std::min(skipA, lastFine(skipped_[i], a + b, sA));
    }
  }
  auto allowed = [&](size_t lv, double first, int before, int64_t skipping) {
    const int64_t byCount = int64_t(kReplays) - before;
    const double room = solvedAt_[lv] + kReplaySpan - first;
    const int64_t byTime = room > 0 ? int64_t(std::ceil(room / P)) : 0;
    return std::max(byCount, std::min(byTime, skipping));
  };
  most = std::min({most, allowed(L, t + P, replays_[L], skipA) + 1,
                   allowed(L ^ 1, t + double(gapA), replays_[L ^ 1], skipB)});
  if (most < kFewestBulk) return false;
  // The currents' offsets from the records at A's edges, period by period: a pair that does
  // not quite close (A's end off B's start by a, B's end off A's start by b) adds to them, and
  // the coil's resistance takes back a share of them, as it does of any offset of its current
  // (lA and lB, over A and B). Replays one by one carry an offset on unchanged: under a PWM
  // far faster than the coil's L/R it then runs linearly out of the tolerance, one way past
  // the steady current and, solved again, the other way, every hundred periods or so. Here
  // the offset settles towards dd / (1 − lA·lB) instead, within the tolerance of a pair
  // solved near the steady current. The edges stay within the replay tolerance (taken at the
  // stretch's peak alone, the smaller) while the offsets do.
  std::vector<double> &off0 = off0_, &gain1 = gain1_, &lamOf = lamOf_;
  off0.assign(cnt, 0.0);
  gain1.assign(cnt, 0.0);
  lamOf.assign(cnt, 1.0);
  const double rate = coilRate_;
  for (int k : branches_) {
    const size_t i = size_t(k);
    const bool coil = k == circuit->iUnknown && rate > 0;
    const double keepA = coil ? -std::expm1(-rate * double(gapA) / kTicksPerS) : 0.0,
                 keepB = coil ? -std::expm1(-rate * double(gapB) / kTicksPerS) : 0.0;
    const double lA = 1 - keepA, lB = 1 - keepB, keep = keepA + keepB - keepA * keepB;
    const double a = aLast[i] - B->start[i], b = bLast[i] - A->start[i], dd = b + lB * a;
    const double f0 = c.x[i] - A->start[i];
    const double wA = kReplayBranch * (0.0006 * A->peak[i] + 2e-5), wB = kReplayBranch * (0.0006 * B->peak[i] + 2e-5);
    off0[i] = f0;
    lamOf[i] = 1 - keep;
    gain1[i] = dd - keep * f0;
    if (keep > 0) {
      const double fInf = dd / keep;
      const double widen = coil && keep < 2 * kFastShare ? kCoilSettle : 1.0;
      most = std::min({most, settling(f0, fInf, keep, widen * wA) + 1,
                       settling(a + lA * f0, a + lA * fInf, keep, widen * wB) + 1});
    } else {
      most = std::min({most, lastFine(f0, dd, wA) + 1, lastFine(a + f0, dd, wB) + 1});
    }
  }
  if (most < kFewestBulk) return false;
  // The pin's log must go on with the same two gaps that long.
  int64_t K = 0;
  for (size_t e = next - 1; K < most && e + 2 < ts.size() && ts[e + 1] - ts[e] == gapA && ts[e + 2] - ts[e + 1] == gapB &&
                            double(ts[e + 2]) <= x;
       e += 2)
    ++K;
  if (K < kFewestBulk) return false;

  // The first period as the replays would record it, and what each period adds.
  auto pat = std::make_shared<Pattern>();
  pat->ends.reserve(nA + nB);
  pat->values.reserve(nA + nB);
  std::vector<double> y = c.x, off(cnt, 0.0);
  for (int k : branches_) off[size_t(k)] = c.x[size_t(k)] - A->start[size_t(k)];
  double at = 0;
  std::array<double, 4> v{};
  for (int part = 0; part < 2; ++part) {
    const Stretch &st = part == 0 ? *A : *B;
    y[2] = (part == 0) == pinHigh ? 3.3 : 0.0;
    if (part == 1)
      for (int k : branches_) off[size_t(k)] = aLast[size_t(k)] + off[size_t(k)] - B->start[size_t(k)];
    for (size_t j = 0; j < st.steps.size(); ++j) {
      const double *xs = st.xs.data() + j * cnt;
      for (size_t i = 3; i < cnt; ++i) y[i] = xs[i] + off[i];
      at += st.steps[j].h * kTicksPerS;
      pat->ends.push_back(at);
      ringsOf(y, v);
      pat->values.push_back(v);
    }
    pat->ends.back() = double(part == 0 ? gapA : period);
  }
  std::vector<double> dx(cnt, 0.0);
  for (int k : branches_) dx[size_t(k)] = gain1[size_t(k)];
  ringsOf(dx, pat->drift);
  // Only the load current's ring follows a branch with a coil.
  if (circuit->iUnknown >= 0) pat->setLam(2, lamOf[size_t(circuit->iUnknown)]);

  // The statistics: one period from where B's replay left them (where the period also
  // ends), times K, into this millisecond's bucket.
  Bucket one{};
  for (const Stretch *st : {A, B})
    for (const Taken &k : st->steps) addStep(one, k.h, k.acc);
  Bucket &b = bucketFor(t + double(K) * P);
  const double kd = double(K);
  b.time += kd * one.time;
  b.energy += kd * one.energy;
  b.charge += kd * one.charge;
  b.eAval += kd * one.eAval;
  b.eClamp += kd * one.eClamp;
  for (size_t r = 0; r < 4; ++r) b.regionTime[r] += kd * one.regionTime[r];
  b.iPeak = std::max(b.iPeak, one.iPeak);
  b.vPeak = std::max(b.vPeak, one.vPeak);

  // The state at the end of the last period, as B's replay leaves it.
  const double t0 = t;
  std::vector<double> before(c.x);
  for (size_t i = 3; i < cnt; ++i) {
    const bool branch = !circuit->isNode[i];
    c.x[i] = branch ? A->start[i] + off0[i] + Pattern::gainOf(gain1[i], lamOf[i], kd) : bLast[i];
    const double *pb = nB > 1 ? B->xs.data() + (nB - 2) * cnt : aLast;
    before[i] = branch ? c.x[i] - (bLast[i] - pb[i]) : pb[i];
  }
  c.x[2] = c.x0[2] = pinHigh ? 0.0 : 3.3;
  before[2] = c.x[2];
  pinHigh = !pinHigh;
  t = t0 + double(K) * P;
  prev = std::move(before);
  prevDt = B->steps.back().h;
  dt = B->steps.back().dtNext;
  const int64_t taken = K * int64_t(nA + nB);
  steps += taken;
  replayed += taken;
  bulked += taken;
  replays_[L] += int(std::min<int64_t>(K - 1, 1 << 28));
  replays_[L ^ 1] += int(std::min<int64_t>(K, 1 << 28));
  for (int k = 3; k < c.count; ++k) {
    const size_t i = size_t(k);
    if (!circuit->isNode[i]) continue;
    const double a = aLast[i] - B->start[i], b = bLast[i] - A->start[i], keep = nodeKeep[i];
    if (keep > kForgetLeast) {
      // At the last B edge: settled K − 1 periods towards (a + b) / keep from the A edge's.
      const double fInf = (a + b) / keep;
      skipped_[i] = fInf + (skipped_[i] - fInf) * std::pow(1 - keep, kd - 1) + a;
    } else {
      skipped_[i] += kd * a + (kd - 1) * b;
    }
  }
  replay_ = nullptr;
  cursor_ = 0;
  done_ = B;
  segments_.push_back({t0, P, K, std::move(pat)});
  record();
  // Segments the ring has left behind go.
  while (!segments_.empty() && segments_.front().end() <= times[size_t(start)]) segments_.pop_front();
  segHint_ = 0;
  return true;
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
  const size_t n = p.ends.size();
  const double u = x - sg.from;
  const double j = std::min(std::floor(u / sg.period), double(sg.count - 1));
  const double w = u - j * sg.period;
  size_t i = size_t(std::upper_bound(p.ends.begin(), p.ends.end(), w) - p.ends.begin());
  if (i >= n) i = n - 1;
  const size_t r = size_t(ring);
  const double vb = p.values[i][r] + p.gain(r, j);
  const double ta = i == 0 ? 0.0 : p.ends[i - 1];
  const double va = i == 0 ? p.values[n - 1][r] + p.gain(r, j - 1) : p.values[i - 1][r] + p.gain(r, j);
  const double span = p.ends[i] - ta;
  return span > 0 ? va + (vb - va) * (w - ta) / span : vb;
}

void TrSwitchSim::run(double x) {
  TrCircuit &cir = *circuit;
  Ctx &c = cir.c;
  const double pin = pinHigh ? 3.3 : 0.0;
  std::vector<double> &saved = scratch_;
  const bool coil = cir.iUnknown >= 0;
  while (t < x - 1e-9) {
    if (replay_) {
      if (replaySteps(x)) continue;
      // Cut short or run out: the rest of the stretch is solved, and not kept.
      replay_ = nullptr;
    }
    done_ = nullptr;
    double h = std::min(dt, kCeiling);
    const double d = (x - t) / kTicksPerS;
    // Land on the target, but never with a step over the ceiling.
    if (h >= 0.8 * d && d <= kCeiling) h = d;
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
    const double *before =
        !coil && prev && prevDt > 0 && h <= kOrder2Growth * prevDt ? prev->data() : nullptr;
    if (!cir.step(h, pin, guess, before, prevDt) && !(guess && cir.step(h, pin, nullptr, before, prevDt))) {
      if (h > 2.02e-9) {
        dt = h / 4;
        continue;
      }
      c.x = saved;
      for (int i = 0; i < 8; ++i) cir.step(h / 8, pin);
    }
    double e = 0;
    if (prev && prevDt > 0) {
      const double longAbs =
          cir.clampDiode && c.x[size_t(cir.clampDiode->a)] - c.x[size_t(cir.clampDiode->k)] > clampOn_ ? kLongAbsClamped
                                                                                                       : kLongAbs;
      const std::vector<double> &q = *prev;
      for (int k = 3; k < c.count; ++k) {
        const double xs = saved[size_t(k)];
        const double y = xs + (xs - q[size_t(k)]) * h / prevDt;
        const double xk = c.x[size_t(k)];
        // A long step's error adds up over a slow decay (a coil's current over a
        // millisecond), so currents are held tighter there than just after an edge.
        // A node is also held to a share of its own move, so that a slow edge or a tail moving
        // less than the voltage tolerance still takes steps well within its time constant.
        const double tol = cir.isNode[size_t(k)]
                               ? (coil              ? 0.005 * std::fabs(xk) + 0.04
                                  : h < kMoveStep ? kNodeTight * (0.005 * std::fabs(xk) + 0.04)
                                                  : std::min(0.005 * std::fabs(xk) + 0.04,
                                                             std::max(kMoveShare * std::fabs(xk - xs), kMoveFloor)))
                           : h > kLongStep ? kLongRel * std::fabs(xk) + longAbs
                                           : 0.005 * std::fabs(xk) + 3e-4;
        e = std::max(e, std::fabs(xk - y) / tol);
      }
      if (e > 6 && h > 2.02e-9) {
        c.x = saved;
        dt = h / 3;
        continue;
      }
    }
    const Acc acc = measure();
    account(h, acc, t + h * kTicksPerS);
    t += h * kTicksPerS;
    if (prev) *prev = saved;
    else prev = saved;
    prevDt = h;
    ++steps;
    if (edgeSteps.size() < kEdgeStepsKept) edgeSteps.push_back(h);
    record();
    const double grow = e > 0.02 ? std::clamp(0.9 / std::sqrt(e), 0.3, coil ? 3.0 : kOrder2Growth) : 4.0;
    dt = std::max(h * grow, kFloor);
    if (taking) {
      if (taking_.steps.size() < kMaxTaken) {
        taking_.xs.insert(taking_.xs.end(), c.x.begin(), c.x.end());
        for (int k : branches_) taking_.peak[size_t(k)] = std::max(taking_.peak[size_t(k)], std::fabs(c.x[size_t(k)]));
        taking_.steps.push_back({h, dt, acc});
      } else {
        taking = false;
      }
    }
  }
  t = std::max(t, x);
}

void TrSwitchSim::account(double h, const Acc &a, double end) { addStep(bucketFor(end), h, a); }

Bucket &TrSwitchSim::bucketFor(double end) {
  // Most steps end in the millisecond of the last one: from an end already found in it up to
  // a tick before the next (the millisecond of a tick never falls as the tick grows).
  if (!(msSeen_ == ms && end >= msLo_ && end <= msHi_)) {
    const int64_t stepMs = msOf(end);
    // A long jump clears every bucket once, not once per millisecond.
    if (stepMs - ms > kBuckets) {
      for (Bucket &b : buckets) b = Bucket{};
      ms = stepMs;
    }
    while (ms < stepMs) {
      ++ms;
      buckets[size_t(ms % kBuckets)] = Bucket{};
    }
    if (stepMs == ms) {
      msLo_ = msSeen_ == ms ? std::min(msLo_, end) : end;
      msSeen_ = ms;
      msHi_ = double(ms + 1) * kTicksPerMsD - 1;
    }
    bucket_ = size_t(ms % kBuckets);
  }
  return buckets[bucket_];
}

void TrSwitchSim::addStep(Bucket &b, double h, const Acc &a) {
  // A step's power falls or rises along it: the end power alone misses a long step's
  // start, most of all the last step of an avalanche, which ends where the power is gone.
  b.time += h;
  b.energy += 0.5 * (pSw_ + a.p) * h;
  b.charge += a.iLoad * h;
  b.iPeak = std::max(b.iPeak, a.iLoad);
  b.vPeak = std::max(b.vPeak, a.v);
  // A step that leaves a region is shared half and half with the one it enters.
  if (a.region == region_) {
    b.regionTime[size_t(a.region)] += h;
  } else {
    b.regionTime[size_t(a.region)] += h / 2;
    b.regionTime[size_t(region_)] += h / 2;
  }
  region_ = a.region;
  b.eAval += 0.5 * (pAval_ + a.pAval) * h;
  b.eClamp += 0.5 * (pClamp_ + a.pClamp) * h;
  pSw_ = a.p;
  pAval_ = a.pAval;
  pClamp_ = a.pClamp;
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
  rings[3][k] = cir.nAux >= 0 ? x[cir.nAux] : 0.0;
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
  if (id < 200 || id > 203 || used == 0) return 0;
  const std::vector<double> &r = rings[size_t(id - 200)];
  // The scope reads along the time, many times between two samples: the pair the last
  // reading found answers without a search.
  if (inPair(x)) return pairAt(r.data(), x);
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
  const std::vector<double> &r = rings[size_t(id - 200)];
  bool any = false;
  auto take = [&](double v) {
    lo = any ? std::min(lo, v) : v;
    hi = any ? std::max(hi, v) : v;
    any = true;
  };
  for (int age = 0; age < used; ++age) {
    const size_t i = size_t((start + age) % kRing);
    if (times[i] >= from) take(r[i]);
  }
  // A segment's values drift linearly from cycle to cycle: its first and last cycles hold them.
  for (const Segment &sg : segments_) {
    if (sg.end() <= from) continue;
    const Pattern &p = *sg.pattern;
    const size_t ring = size_t(id - 200);
    const double first = std::max(0.0, std::ceil((from - sg.from) / sg.period));
    for (double j : {first, double(sg.count - 1)}) {
      if (j > double(sg.count - 1)) continue;
      for (size_t i = 0; i < p.values.size(); ++i)
        if (sg.from + j * sg.period + p.ends[i] >= from) take(p.values[i][ring] + p.gain(ring, j));
    }
  }
  return any;
}

TrStats TrSwitchSim::stats() const {
  double time = 0, energy = 0, charge = 0, eAval = 0, eClamp = 0, iPeak = 0, vPeak = 0;
  std::array<double, 4> rt{};
  for (const Bucket &b : buckets) {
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
  // The rings are never reallocated; the pair's answer is tried before the call.
  const double *r = rings[size_t(id - 200)].data();
  return [this, id, r](double x) { return inPair(x) ? pairAt(r, x) : nodeVolts(id, x); };
}

void registerBoardSim() {
  static const bool done = [] {
    BenchFactory f = benchFactory();
    auto next = f.makeNodes;
    f.makeNodes = [next](Board &board) -> std::unique_ptr<ScopeNodes> {
      if (board.stand == Stand::trSwitch) return std::make_unique<TrSwitchSim>(trBench);
      return next ? next(board) : nullptr;
    };
    registerBenchFactory(std::move(f));
    return true;
  }();
  (void)done;
}

}  // namespace sandbox::tr_switch
