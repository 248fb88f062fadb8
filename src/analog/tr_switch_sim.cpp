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
  steps = 0;
  edgeSteps.clear();
  powersNow();
  record();
  names();
}

void TrSwitchSim::powersNow() {
  const TrOp o = circuit->op();
  pSw_ = o.p;
  pAval_ = o.region == TrRegion::avalanche ? o.p : 0.0;
  pClamp_ = circuit->clampPower();
  region_ = o.region;
}

void TrSwitchSim::sync(Board &board) {
  const EdgeLog *log = board.capture ? &board.capture->logs[8] : nullptr;
  const double now = static_cast<double>(board.time);
  if (revisionSeen == bench.revision && t <= now && now != 0) advance(log, now);
  else restart(log ? log->levelAt(now) : false, now);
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
      }
      if (it != ts.end() && double(*it) < x) target = double(*it);
    }
    run(target);
  }
}

void TrSwitchSim::run(double x) {
  TrCircuit &cir = *circuit;
  Ctx &c = cir.c;
  const double pin = pinHigh ? 3.3 : 0.0;
  std::vector<double> &saved = scratch_;
  while (t < x - 1e-9) {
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
    if (!cir.step(h, pin, guess) && !(guess && cir.step(h, pin))) {
      if (h > 2.02e-9) {
        dt = h / 4;
        continue;
      }
      c.x = saved;
      for (int i = 0; i < 8; ++i) cir.step(h / 8, pin);
    }
    double e = 0;
    if (prev && prevDt > 0) {
      const std::vector<double> &q = *prev;
      for (int k = 3; k < c.count; ++k) {
        const double xs = saved[size_t(k)];
        const double y = xs + (xs - q[size_t(k)]) * h / prevDt;
        const double xk = c.x[size_t(k)];
        // A long step's error adds up over a slow decay (a coil's current over a
        // millisecond), so currents are held tighter there than just after an edge.
        const double tol = cir.isNode[size_t(k)] ? 0.005 * std::fabs(xk) + 0.04
                           : h > kLongStep     ? 0.0006 * std::fabs(xk) + 2e-5
                                               : 0.005 * std::fabs(xk) + 3e-4;
        e = std::max(e, std::fabs(xk - y) / tol);
      }
      if (e > 6 && h > 2.02e-9) {
        c.x = saved;
        dt = h / 3;
        continue;
      }
    }
    account(h);
    t += h * kTicksPerS;
    if (prev) *prev = saved;
    else prev = saved;
    prevDt = h;
    ++steps;
    if (edgeSteps.size() < kEdgeStepsKept) edgeSteps.push_back(h);
    record();
    const double grow = e > 0.02 ? std::clamp(0.9 / std::sqrt(e), 0.3, 3.0) : 4.0;
    dt = std::max(h * grow, kFloor);
  }
  t = std::max(t, x);
}

void TrSwitchSim::account(double h) {
  const int64_t stepMs = msOf(t + h * kTicksPerS);
  // A long jump clears every bucket once, not once per millisecond.
  if (stepMs - ms > kBuckets) {
    for (Bucket &b : buckets) b = Bucket{};
    ms = stepMs;
  }
  while (ms < stepMs) {
    ++ms;
    buckets[size_t(ms % kBuckets)] = Bucket{};
  }
  Bucket &b = buckets[size_t(ms % kBuckets)];
  const TrOp o = circuit->op();
  // A step's power falls or rises along it: the end power alone misses a long step's
  // start, most of all the last step of an avalanche, which ends where the power is gone.
  const double pAval = o.region == TrRegion::avalanche ? o.p : 0.0;
  const double pClamp = circuit->clampPower();
  b.time += h;
  b.energy += 0.5 * (pSw_ + o.p) * h;
  b.charge += std::fabs(o.iLoad) * h;
  b.iPeak = std::max(b.iPeak, std::fabs(o.iLoad));
  b.vPeak = std::max(b.vPeak, o.v);
  // A step that leaves a region is shared half and half with the one it enters.
  if (o.region == region_) {
    b.regionTime[size_t(o.region)] += h;
  } else {
    b.regionTime[size_t(o.region)] += h / 2;
    b.regionTime[size_t(region_)] += h / 2;
  }
  region_ = o.region;
  b.eAval += 0.5 * (pAval_ + pAval) * h;
  b.eClamp += 0.5 * (pClamp_ + pClamp) * h;
  pSw_ = o.p;
  pAval_ = pAval;
  pClamp_ = pClamp;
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
  int i;
  if (used == kRing) {
    i = start;
    start = (start + 1) % kRing;
  } else {
    i = (start + used) % kRing;
    ++used;
  }
  const TrCircuit &cir = *circuit;
  times[size_t(i)] = t;
  rings[0][size_t(i)] = cir.volts(cir.nCtrl);
  rings[1][size_t(i)] = cir.volts(cir.nSw);
  rings[2][size_t(i)] = cir.loadCurrent() * scale();
  rings[3][size_t(i)] = cir.volts(cir.nAux);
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
  auto phys = [this](int age) { return size_t((start + age) % kRing); };
  if (x <= times[phys(0)]) return r[phys(0)];
  if (x >= times[phys(used - 1)]) return r[phys(used - 1)];
  // The first sample later than x.
  int lo = 0, hi = used - 1;
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (times[phys(mid)] > x) hi = mid;
    else lo = mid + 1;
  }
  const size_t a = phys(hi - 1), b = phys(hi);
  const double ta = times[a], tb = times[b];
  if (tb == ta) return r[b];
  return r[a] + (r[b] - r[a]) * (x - ta) / (tb - ta);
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
  return [this, id](double x) { return nodeVolts(id, x); };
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
