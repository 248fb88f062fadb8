#include "board/scope.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {

constexpr double kTps = 72'000'000.0;
constexpr double kHigh = 3.3;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

template <class T, size_t N>
const T &clampedAt(const std::array<T, N> &a, int i) {
  return a[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(N) - 1))];
}

// 10–90 % rise time in ns of a pin edge seen through the scope.
double riseNs(int drive, bool bw) {
  double a = drive == 1 ? 25.0 : drive == 3 ? 8.0 : 125.0;
  if (const auto p = pullRiseOf(drive)) a = 2.2 * p->tau / 0.072;  // the pull-up's R·C
  double b = bw ? 17.5 : 2.8;
  return std::sqrt(a * a + b * b);
}

double tauTicks(double riseNs) { return riseNs / 2.2 * 0.072; }

// Where a crossing sits in time among crossings of the band's three levels at one instant:
// a rise meets the bottom, the middle, then the top; a fall the reverse.
int bandOrder(int which, bool rising) { return rising ? which : 2 - which; }

// A crossing of one of a band's three levels: 0 bottom, 1 middle, 2 top.
struct BandEv {
  double t;
  int which;
  bool rising;
};

bool bandBefore(const BandEv &a, const BandEv &b) {
  if (a.t != b.t) return a.t < b.t;
  return bandOrder(a.which, a.rising) < bandOrder(b.which, b.rising);
}

// Walks a band's crossings in time order and gives its edges. From inside the band at the
// window's start, an edge counts when it passed the middle within the window (a sweep that
// starts on its trigger's edge).
struct BandWalk {
  int state;  // high, low, inside: 1, -1, 0
  double mid = 0;  // the last middle crossing since the last edge, when `seen`
  bool seen = false;
  BandWalk(double v0, double level, double half) : state(v0 >= level + half ? 1 : v0 < level - half ? -1 : 0) {}
  void take(const BandEv &e, Crossings &out) {
    if (e.which == 1) {
      mid = e.t;
      seen = true;
      return;
    }
    if (e.which == 2 && e.rising && state != 1) {
      if (state == -1 || seen) out.push_back({seen ? mid : e.t, true});
      state = 1;
      seen = false;
    } else if (e.which == 0 && !e.rising && state != -1) {
      if (state == 1 || seen) out.push_back({seen ? mid : e.t, false});
      state = -1;
      seen = false;
    }
  }
};

// Display noise: a small generator per sweep, seeded apart from every other sweep.
class Noise {
 public:
  Noise() {
    static uint64_t base = std::random_device{}();
    static uint64_t counter = 0;
    state_ = mix(base + 0x9E3779B97F4A7C15ull * ++counter);
  }
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

 private:
  static uint64_t mix(uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t next() {
    state_ += 0x9E3779B97F4A7C15ull;
    return mix(state_);
  }
  uint64_t state_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Labels

const char *trigModeLabel(TrigMode m) {
  switch (m) {
    case TrigMode::auto_: return "Auto";
    case TrigMode::normal: return "Normal";
    case TrigMode::single: return "Single";
  }
  return "";
}

const char *trigTypeLabel(TrigType t) {
  switch (t) {
    case TrigType::edge: return "Edge";
    case TrigType::pulse: return "Pulse";
    case TrigType::timeout: return "Timeout";
    case TrigType::runt: return "Runt";
  }
  return "";
}

const char *pulseCondLabel(PulseCond c) {
  switch (c) {
    case PulseCond::greater: return ">";
    case PulseCond::less: return "<";
    case PulseCond::equal: return "= ±5%";
  }
  return "";
}

const char *acquireLabel(Acquire a) {
  switch (a) {
    case Acquire::normal: return "Normal";
    case Acquire::peak: return "Peak";
    case Acquire::average: return "Average";
  }
  return "";
}

const char *acquireStatus(Acquire a) {
  switch (a) {
    case Acquire::normal: return "";
    case Acquire::peak: return "Peak  ";
    case Acquire::average: return "Avg 8  ";
  }
  return "";
}

const char *persistLabel(Persist p) {
  switch (p) {
    case Persist::off: return "Persist Off";
    case Persist::oneSec: return "1 s";
    case Persist::infinite: return "Infinite";
  }
  return "";
}

const char *persistStatus(Persist p) {
  switch (p) {
    case Persist::off: return "";
    case Persist::oneSec: return "P1s  ";
    case Persist::infinite: return "P∞  ";
  }
  return "";
}

const char *statusText(ScopeStatus s) {
  switch (s) {
    case ScopeStatus::run: return "RUN";
    case ScopeStatus::stop: return "STOP";
    case ScopeStatus::wait: return "WAIT";
    case ScopeStatus::trigd: return "T'D";
    case ScopeStatus::auto_: return "AUTO";
    case ScopeStatus::roll: return "ROLL";
  }
  return "";
}

// ---------------------------------------------------------------------------
// Pin sources

long DigSrc::edgeAtOrBefore(double t) const {
  auto it = std::upper_bound(log.times.begin(), log.times.end(), t,
                             [](double v, int64_t x) { return v < static_cast<double>(x); });
  return static_cast<long>(it - log.times.begin()) - 1;
}

double DigSrc::tau(long k) const { return tauTicks(riseNs(log.drives[static_cast<size_t>(k)], bw)); }

double DigSrc::start(long k) const {
  const auto i = static_cast<size_t>(k);
  const double tk = static_cast<double>(log.times[i]);
  if (!log.levels[i] || log.drives[i] < kPullDrive) return tk;
  const auto p = pullRiseOf(log.drives[i]);
  // A pull-up's rise is logged where its model turned the level high, p->at of the way up:
  // the curve set out that much earlier, not before the change it follows.
  const double from = tk - tau(k) * std::log(1 / (1 - p->at));
  return k > 0 ? std::max(from, static_cast<double>(log.times[i - 1])) : from;
}

long DigSrc::edgeIn(double t) const {
  const long k = edgeAtOrBefore(t);
  return k + 1 < static_cast<long>(log.times.size()) && start(k + 1) <= t ? k + 1 : k;
}

double DigSrc::from(long k, int depth) const {
  const auto i = static_cast<size_t>(k);
  const double sk = start(k);
  // Deep enough, or a pull-up's rise held back to the change before it (its model let the
  // line go sooner than R·C allows): that change is taken as done.
  if (depth > 7 || (k > 0 && sk <= static_cast<double>(log.times[i - 1]) && sk < static_cast<double>(log.times[i])))
    return (k == 0 ? log.initial : static_cast<bool>(log.levels[i - 1])) ? kHigh : 0.0;
  return at(k - 1, depth + 1, sk);
}

double DigSrc::at(long k, int depth, double t) const {
  if (k < 0) return log.initial ? kHigh : 0.0;
  auto i = static_cast<size_t>(k);
  double vk = log.levels[i] ? kHigh : 0.0;
  double tk = start(k);
  double tk_tau = tau(k);
  if (t - tk > 12 * tk_tau) return vk;
  const double s = from(k, depth);
  return vk + (s - vk) * std::exp(-(t - tk) / tk_tau);
}

std::optional<double> DigSrc::crossAt(long k, double L) const {
  if (!(L > 0 && L < kHigh)) return std::nullopt;
  auto i = static_cast<size_t>(k);
  double tk = start(k);
  double vk = log.levels[i] ? kHigh : 0.0;
  double s = from(k, 0);
  if (!((s - L) * (vk - L) < 0)) return std::nullopt;
  double c = tk + tau(k) * std::log((s - vk) / (L - vk));
  if (i + 1 < log.times.size() && !(c < start(k + 1))) return std::nullopt;
  return c;
}

std::optional<double> DigSrc::crossAt(long k, double L, double tk, double vk, double s, double next) const {
  if (!(L > 0 && L < kHigh)) return std::nullopt;
  if (!((s - L) * (vk - L) < 0)) return std::nullopt;
  double c = tk + tau(k) * std::log((s - vk) / (L - vk));
  if (!(c < next)) return std::nullopt;
  return c;
}

Crossings DigSrc::edges(double t0, double t1, double level, double half) const {
  // Src::edges sorts the three levels' crossings by time, and at one instant in the order a
  // rise or a fall meets the levels. Edge k's crossings all lie before edge k + 1 sets out
  // and those come at or after it, so sorting each edge's own few gives that order; each
  // level stops at crossings() cap as there.
  const double levels[3] = {level - half, level, level + half};
  BandWalk walk(volts(t0), level, half);
  Crossings out;
  if (log.times.empty()) return out;
  const double back = 20 * tauTicks(riseNs(0, bw));
  long k = std::max(edgeAtOrBefore(t0 - back), 0L);
  const long n = static_cast<long>(log.times.size());
  size_t taken[3] = {0, 0, 0};
  constexpr size_t kCap = 20000;
  double tk = k < n ? start(k) : 0;
  for (; k < n && tk <= t1 && (taken[0] < kCap || taken[1] < kCap || taken[2] < kCap); ++k) {
    const auto i = static_cast<size_t>(k);
    const bool rising = log.levels[i];
    const double vk = rising ? kHigh : 0.0;
    const double next = k + 1 < n ? start(k + 1) : std::numeric_limits<double>::infinity();
    const double s = from(k, 0);
    BandEv ev[3];
    int m = 0;
    for (int w = 0; w < 3; ++w) {
      if (taken[w] >= kCap) continue;
      const auto c = crossAt(k, levels[w], tk, vk, s, next);
      if (!c || !(*c >= t0 && *c <= t1)) continue;
      ++taken[w];
      // In place by time, then by the order the edge meets the levels at one instant.
      const BandEv e{*c, w, rising};
      int j = m++;
      for (; j > 0 && bandBefore(e, ev[j - 1]); --j) ev[j] = ev[j - 1];
      ev[j] = e;
    }
    for (int j = 0; j < m; ++j) walk.take(ev[j], out);
    tk = next;
  }
  return out;
}

double DigSrc::volts(double t) const { return at(edgeIn(t), 0, t); }

Crossings DigSrc::crossings(double t0, double t1, double level) const {
  Crossings out;
  if (log.times.empty()) return out;
  double back = 20 * tauTicks(riseNs(0, bw));
  long k = std::max(edgeAtOrBefore(t0 - back), 0L);
  long n = static_cast<long>(log.times.size());
  for (; k < n && start(k) <= t1 && out.size() < 20000; ++k) {
    auto c = crossAt(k, level);
    if (c && *c >= t0 && *c <= t1) out.push_back({*c, static_cast<bool>(log.levels[static_cast<size_t>(k)])});
  }
  return out;
}

std::optional<double> DigSrc::lastCross(bool rising, double t0, double t1, double level) const {
  double stopAt = t0 - 20 * tauTicks(riseNs(1, bw));
  long k = edgeIn(t1);
  for (int walked = 0; k >= 0 && walked < 200000; --k, ++walked) {
    auto i = static_cast<size_t>(k);
    if (static_cast<double>(log.times[i]) < stopAt) break;
    if (static_cast<bool>(log.levels[i]) != rising) continue;
    auto c = crossAt(k, level);
    if (c && *c > t0 && *c <= t1) return c;
  }
  return std::nullopt;
}

SrcStats DigSrc::stats(double t0, double t1) const {
  bool lvl = log.levelAt(t0);
  bool seenHigh = lvl, seenLow = !lvl;
  double highTime = 0;
  double from = t0;
  long k = edgeAtOrBefore(t0) + 1;
  long n = static_cast<long>(log.times.size());
  for (; k < n; ++k) {
    auto i = static_cast<size_t>(k);
    double te = static_cast<double>(log.times[i]);
    if (te >= t1) break;
    if (lvl) highTime += te - from;
    from = te;
    lvl = log.levels[i];
    (lvl ? seenHigh : seenLow) = true;
  }
  if (lvl && t1 > from) highTime += t1 - from;
  double mean = t1 > t0 ? kHigh * highTime / (t1 - t0) : (lvl ? kHigh : 0.0);
  return {mean, seenHigh ? kHigh : 0.0, seenLow ? 0.0 : kHigh};
}

std::optional<double> DigSrc::rise(double t0, double t1) const {
  long k = std::max(edgeAtOrBefore(t0), 0L);
  long n = static_cast<long>(log.times.size());
  for (; k < n; ++k) {
    auto i = static_cast<size_t>(k);
    double te = static_cast<double>(log.times[i]);
    if (te > t1) break;
    if (te >= t0 && log.levels[i]) return 2.2 * tau(k);
  }
  return std::nullopt;
}

std::optional<double> DigSrc::riseAt(double t, double, double) const {
  long k = edgeIn(t);
  if (k < 0 || !log.levels[static_cast<size_t>(k)]) return std::nullopt;
  return 2.2 * tau(k);
}

// ---------------------------------------------------------------------------
// Function sources

double FnSrc::volts(double t) const {
  if (!bw) return fn(t);
  double sum = 0;
  for (int i = 0; i < 5; ++i) sum += fn(t - i * 0.315);
  return sum / 5;
}

template <class Tick>
void FnSrc::sample(int n, double *out, Tick &&tick) const {
  if (!many || bw) {
    for (int i = 0; i < n; ++i) out[i] = volts(tick(i));
    return;
  }
  // In pieces, so that the ticks stay in a small buffer of their own.
  constexpr int kPiece = 256;
  double ts[kPiece];
  for (int from = 0; from < n; from += kPiece) {
    const int len = std::min(kPiece, n - from);
    for (int i = 0; i < len; ++i) ts[i] = tick(from + i);
    many(ts, out + from, len);
  }
}

SrcStats FnSrc::stats(double t0, double t1) const {
  if (stats_ && std::bit_cast<uint64_t>(stats_->first.first) == std::bit_cast<uint64_t>(t0) &&
      std::bit_cast<uint64_t>(stats_->first.second) == std::bit_cast<uint64_t>(t1))
    return stats_->second;
  double sum = 0, mx = -std::numeric_limits<double>::infinity(), mn = std::numeric_limits<double>::infinity();
  double vs[2000];
  sample(2000, vs, [&](int i) { return t0 + (i + 0.5) * (t1 - t0) / 2000; });
  for (double v : vs) {
    sum += v;
    mx = std::max(mx, v);
    mn = std::min(mn, v);
  }
  stats_ = {{t0, t1}, {sum / 2000, mx, mn}};
  return stats_->second;
}

double FnSrc::bisect(double lo, double hi, double L) const {
  // Open addressing over the arguments' bits; the table starts afresh when half full.
  constexpr size_t kSlots = 4096, kMost = kSlots / 2;
  const uint64_t a = std::bit_cast<uint64_t>(lo), b = std::bit_cast<uint64_t>(hi), c = std::bit_cast<uint64_t>(L);
  uint64_t h = a * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ b) * 0xBF58476D1CE4E5B9ull;
  h = (h ^ (h >> 32) ^ c) * 0x94D049BB133111EBull;
  h ^= h >> 31;
  if (refinedSlots_.empty()) refinedSlots_.assign(kSlots, -1);
  size_t i = h & (kSlots - 1);
  for (; refinedSlots_[i] >= 0; i = (i + 1) & (kSlots - 1)) {
    const Refined &r = refined_[static_cast<size_t>(refinedSlots_[i])];
    if (std::bit_cast<uint64_t>(r.lo) == a && std::bit_cast<uint64_t>(r.hi) == b && std::bit_cast<uint64_t>(r.level) == c)
      return r.at;
  }
  const double at = bisectAfresh(lo, hi, L);
  if (refined_.size() >= kMost) {
    refined_.clear();
    std::fill(refinedSlots_.begin(), refinedSlots_.end(), -1);
    i = h & (kSlots - 1);
  }
  refinedSlots_[i] = static_cast<int32_t>(refined_.size());
  refined_.push_back({lo, hi, L, at});
  return at;
}

double FnSrc::bisectAfresh(double lo, double hi, double L) const {
  bool below = volts(lo) < L;
  for (int i = 0; i < 40 && hi - lo > 0.01; ++i) {
    double mid = (lo + hi) / 2;
    if ((volts(mid) < L) == below) lo = mid;
    else hi = mid;
  }
  return hi;
}

const double *FnSrc::grid(double t0, double t1, int n) const {
  if (gridN_ == n && gridT0_ == t0 && gridT1_ == t1) return grid_.get();
  if (gridCap_ < static_cast<size_t>(n) + 2) {
    gridCap_ = static_cast<size_t>(n) + 2;
    grid_ = std::make_unique_for_overwrite<double[]>(gridCap_);
  }
  sample(n + 2, grid_.get(), [&](int i) { return i == 0 ? t0 - (t1 - t0) / n : t0 + (i - 1) * (t1 - t0) / n; });
  gridT0_ = t0;
  gridT1_ = t1;
  gridN_ = n;
  return grid_.get();
}

Crossings FnSrc::crossings(double t0, double t1, double level) const {
  Crossings out;
  if (!(t1 > t0)) return out;
  double want = step > 0 ? std::ceil((t1 - t0) / step) : 20000.0;
  int n = static_cast<int>(std::clamp(std::isnan(want) ? 20000.0 : want, 2000.0, 20000.0));
  const double *g = grid(t0, t1, n) + 1;
  // Sample i's time, worked out only where a crossing needs it.
  auto at = [&](int i) { return i == 0 ? t0 : t0 + i * (t1 - t0) / n; };
  double prev = g[0];
  int refined = 0;
  for (int i = 1; i <= n; ++i) {
    double v = g[i];
    if ((prev < level) != (v < level)) {
      const double t = at(i);
      double c = t;
      if (refined < 400) {
        c = bisect(at(i - 1), t, level);
        ++refined;
      }
      out.push_back({c, v >= level});
    }
    prev = v;
  }
  return out;
}

std::optional<double> FnSrc::lastCross(bool rising, double t0, double t1, double level) const {
  double d = std::max(step, (t1 - t0) / 8000);
  if (!(d > 0)) return std::nullopt;
  double t = t1;
  double f = volts(t1);
  for (int i = 0; i < 8000 && t0 < t; ++i) {
    double v = volts(t - d);
    bool hit = rising ? (v < level && level <= f) : (v > level && level >= f);
    if (hit) {
      double c = bisect(t - d, t, level);
      if (c > t0) return c;
      return std::nullopt;
    }
    t -= d;
    f = v;
  }
  return std::nullopt;
}


Crossings Src::edges(double t0, double t1, double level, double half) const {
  std::vector<BandEv> ev;
  const double levels[3] = {level - half, level, level + half};
  for (int w = 0; w < 3; ++w)
    for (const Crossing &c : crossings(t0, t1, levels[w])) ev.push_back({c.t, w, c.rising});
  std::stable_sort(ev.begin(), ev.end(), bandBefore);
  BandWalk walk(volts(t0), level, half);
  Crossings out;
  for (const BandEv &e : ev) walk.take(e, out);
  return out;
}

Crossings FnSrc::edges(double t0, double t1, double level, double half) const {
  // One pass over the samples: three crossing searches would sample the function thrice.
  Crossings out;
  if (!(t1 > t0)) return out;
  double want = step > 0 ? std::ceil((t1 - t0) / step) : 20000.0;
  int n = static_cast<int>(std::clamp(std::isnan(want) ? 20000.0 : want, 2000.0, 20000.0));
  // From one sample before the window: a sweep that starts on its trigger's edge has that
  // edge's middle crossing right at its start.
  const double *g = grid(t0, t1, n) + 1;
  // Sample i's time (−1: the one before the window), worked out only where an edge needs it.
  auto at = [&](int i) { return i < 0 ? t0 - (t1 - t0) / n : t0 + i * (t1 - t0) / n; };
  double prev = g[-1];
  int state = prev >= level + half ? 1 : prev < level - half ? -1 : 0;
  int mid = -2;  // the sample after the last middle crossing, −2 for none
  int refined = 0;
  for (int i = 0; i <= n; ++i) {
    double v = g[i];
    if ((prev < level) != (v < level)) mid = i;
    bool up = v >= level + half && state != 1;
    bool down = v < level - half && state != -1;
    if (up || down) {
      if (state != 0 || mid > -2) {
        double c = at(mid > -2 ? mid : i);
        if (mid > -2 && refined < 400) {
          c = bisect(at(mid - 1), c, level);
          ++refined;
        }
        out.push_back({c, up});
      }
      state = up ? 1 : -1;
      mid = -2;
    }
    prev = v;
  }
  return out;
}

std::optional<double> FnSrc::rise(double t0, double t1) const {
  SrcStats s = stats(t0, t1);
  if (!(s.max - s.min >= 0.05)) return std::nullopt;
  double mid = (s.max + s.min) / 2;
  for (const Crossing &c : crossings(t0, t1, mid))
    if (c.rising) return riseThrough(c.t, s, t1 - t0);
  return std::nullopt;
}

std::optional<double> FnSrc::riseAt(double tm, double t0, double t1) const {
  SrcStats s = stats(t0, t1);
  if (!(s.max - s.min >= 0.05)) return std::nullopt;
  return riseThrough(tm, s, t1 - t0);
}

std::optional<double> FnSrc::riseThrough(double tm, const SrcStats &s, double span) const {
  double lo10 = s.min + 0.1 * (s.max - s.min);
  double hi90 = s.min + 0.9 * (s.max - s.min);
  double c = 0.02;
  while (volts(tm - c) > lo10 && c < span) c *= 2;
  double t10 = volts(tm - c) > lo10 ? tm : bisect(tm - c, tm, lo10);
  c = 0.02;
  while (volts(tm + c) < hi90 && c < span) c *= 2;
  double t90 = volts(tm + c) < hi90 ? tm : bisect(tm, tm + c, hi90);
  if (t90 - t10 > 0) return t90 - t10;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Sources, names and texts

double ScopeChannel::voltsPerDiv() const { return clampedAt(kScopeVoltsPerDiv, vdiv); }

std::unique_ptr<FnSrc> nodeSource(Board &board, int id, bool bw) {
  if (!board.nodes) return nullptr;
  auto fn = board.nodes->nodeSignal(board, id);
  if (!fn) return nullptr;
  double step = std::max(board.nodes->stepT(), 1.0);
  auto src = std::make_unique<FnSrc>(std::move(fn), step, bw);
  src->many = board.nodes->nodeSamples(board, id);
  src->sampledFrom = board.nodes->sampledFrom(id);
  return src;
}

std::unique_ptr<Src> Scope::source(Board &board, int channel) const {
  const ScopeChannel &ch = clampedAt(channels, channel);
  int p = ch.probe;
  if (p == kProbeSync1 || p == kProbeSync1 + 1) {
    const GenChannel &g = board.gen.channels[static_cast<size_t>(p - kProbeSync1)];
    return std::make_unique<FnSrc>([&g](double t) { return g.syncVolts(t); }, g.periodT() / 64, ch.bw);
  }
  if (p >= kProbeNode0) return nodeSource(board, p, ch.bw);
  if (board.stand == Stand::scope && (p == 16 || p == 17)) {
    const GenChannel &g = board.gen.channels[static_cast<size_t>(p - 16)];
    if (g.on) {
      double step = g.wave == GenWave::noise ? 36.0 : g.periodT() / 64;
      return std::make_unique<FnSrc>([&g](double t) { return g.pinVolts(t); }, step, ch.bw);
    }
  }
  if (board.capture && p >= 0 && p < 48) {
    board.syncCapture();  // a device's edges since the last catch-up
    return std::make_unique<DigSrc>(board.capture->logs[static_cast<size_t>(p)], ch.bw);
  }
  return nullptr;
}

const std::vector<int> &probeChoices() {
  static const std::vector<int> choices = [] {
    std::vector<int> v;
    for (int i = 0; i <= 12; ++i) v.push_back(i);
    v.push_back(15);
    for (int i = 16; i <= 31; ++i) v.push_back(i);
    for (int i : {45, 46, 47, 100, 101}) v.push_back(i);
    return v;
  }();
  return choices;
}

std::string probeName(int id) {
  if (id == kProbeSync1) return "SYNC1";
  if (id == kProbeSync1 + 1) return "SYNC2";
  if (id >= kProbeNode0) return "N" + base::itos(id - kProbeNode0);
  std::string s = "P";
  s += static_cast<char>('A' + base::floorDiv(id, 16));
  return s + base::itos(base::floorMod(id, 16));
}

namespace {

const char *const kSiPrefixes[] = {"p", "n", "µ", "m", "", "k", "M", "G"};

// The magnitude's prefix index (4 for none) and its value in that prefix.
int siPrefix(double &a) {
  int idx = 4;
  while (a >= 1000 && idx < 7) {
    a /= 1000;
    ++idx;
  }
  while (a < 1 && idx > 0) {
    a *= 1000;
    --idx;
  }
  return idx;
}

// digits significant figures of a (already in its prefix), trailing zeros dropped.
std::string siText(std::string_view unit, double value, double a, int idx, int digits) {
  int decimals = std::max(0, digits - (a >= 100 ? 3 : a >= 10 ? 2 : 1));
  std::string num = base::fixed(a, decimals);
  if (num.find('.') != std::string::npos) {
    while (num.back() == '0') num.pop_back();
    if (num.back() == '.') num.pop_back();
  }
  std::string out = (value < 0 ? "-" : "") + num + kSiPrefixes[idx] + std::string(unit);
  base::dropNegativeZero(out);
  return out;
}

}  // namespace

std::string formatSi(std::string_view unit, double value, int digits) {
  if (!std::isfinite(value)) return "****";
  if (value == 0) return "0" + std::string(unit);
  double a = std::fabs(value);
  const int idx = siPrefix(a);
  return siText(unit, value, a, idx, digits);
}

std::string formatSiKept(std::string_view unit, double value, int digits, int &prefix) {
  if (!std::isfinite(value) || value == 0) return formatSi(unit, value, digits);
  double a = std::fabs(value);
  if (prefix >= 0 && prefix <= 7) {
    const double kept = a / std::pow(1000.0, prefix - 4);
    if (kept >= 0.5 && kept < 2000) return siText(unit, value, kept, prefix, digits);
  }
  const std::string out = formatSi(unit, value, digits);
  prefix = siPrefix(a);
  return out;
}

std::string uartByteText(int value, bool ascii) {
  if (ascii) {
    if (value == 32) return "␣";
    if (value >= 33 && value <= 126) return std::string(1, static_cast<char>(value));
    if (value == 13) return "\\r";
    if (value == 10) return "\\n";
  }
  static const char hex[] = "0123456789ABCDEF";
  int v = value & 0xFF;
  return {hex[v >> 4], hex[v & 15]};
}

// ---------------------------------------------------------------------------
// Settings and run control

Scope::Scope() {
  channels[1].probe = 1;
  channels[1].offset = -3.7;
}

double Scope::divT() const { return clampedAt(kScopeTimeBase, tdiv) * kTps; }

bool Scope::rolling() const { return autoRoll && clampedAt(kScopeTimeBase, tdiv) >= 0.04995; }

double Scope::cursorDt() const { return std::fabs(cursorB - cursorA) * clampedAt(kScopeTimeBase, tdiv); }

void Scope::changed() {
  lastAcquire = -1;
  avgCount = 0;
  for (auto &b : avgBuf) b.clear();
  persistTraces.clear();
  for (auto &g : persistGrid) g.clear();
  rollStart.reset();
}

void Scope::clear() {
  trace.reset();
  lastTrig.reset();
  armAt = 0;
  changed();
  if (!running) status = ScopeStatus::stop;
  else status = mode == TrigMode::auto_ ? ScopeStatus::run : ScopeStatus::wait;
}

void Scope::resetExt() {
  Scope fresh;
  trigType = fresh.trigType;
  pulseCond = fresh.pulseCond;
  pulseWidth = fresh.pulseWidth;
  timeout = fresh.timeout;
  runtLevel = fresh.runtLevel;
  persist = fresh.persist;
  autoRoll = fresh.autoRoll;
  uartDecode = fresh.uartDecode;
  uartSource = fresh.uartSource;
  baud = fresh.baud;
  msbFirst = fresh.msbFirst;
  ascii = fresh.ascii;
  i2cDecode = fresh.i2cDecode;
}

void Scope::arm(int64_t now) {
  armAt = now;
  lastTrig.reset();
}

void Scope::single(int64_t now) {
  mode = TrigMode::single;
  running = true;
  arm(now);
  status = ScopeStatus::wait;
  changed();
}

void Scope::runStop(int64_t now) {
  running = !running;
  if (running) arm(now);
  status = running ? ScopeStatus::run : ScopeStatus::stop;
  changed();
}

void Scope::force(Board &board) {
  if (!running) return;
  double now = static_cast<double>(board.time);
  double dT = divT();
  lastTrig = now - 5 * dT - position * kTps;
  take(board, now - 10 * dT);
  if (mode == TrigMode::single) {
    running = false;
    status = ScopeStatus::stop;
  } else {
    status = ScopeStatus::trigd;
  }
}

// ---------------------------------------------------------------------------
// Acquisition and triggers

void Scope::acquire(Board &board) {
  if (!running) {
    status = ScopeStatus::stop;
    return;
  }
  int64_t nowI = board.time;
  if (nowI == lastAcquire) return;
  lastAcquire = nowI;
  double now = static_cast<double>(nowI);
  double dT = divT();
  if (rolling()) {
    if (!rollStart) rollStart = now;
    take(board, now - 10 * dT, rollStart);
    if (mode == TrigMode::single && now - *rollStart >= 10 * dT) {
      running = false;
      status = ScopeStatus::stop;
    } else {
      status = ScopeStatus::roll;
    }
    return;
  }
  double end = now - (5 * dT + position * kTps);
  double window = std::max(40 * dT, 14'400'000.0);
  double start = end - window;
  if (lastTrig) start = std::max(start, *lastTrig);
  if (mode == TrigMode::single) start = std::max(start, static_cast<double>(armAt));

  std::optional<double> trig;
  int ts = std::clamp(trigSource, 0, 1);
  if (auto src = source(board, ts); src && end > start) {
    double shift = 0;
    if (channels[static_cast<size_t>(ts)].ac && trace && trace->meas[static_cast<size_t>(ts)])
      shift = trace->meas[static_cast<size_t>(ts)]->vavg + acOffset[static_cast<size_t>(ts)];
    trig = search(*src, start, end, shift);
  }
  if (!trig) {
    if (mode == TrigMode::auto_) {
      take(board, now - 10 * dT);
      status = ScopeStatus::auto_;
    } else {
      status = ScopeStatus::wait;
    }
    return;
  }
  lastTrig = *trig;
  take(board, *trig + position * kTps - 5 * dT);
  if (mode == TrigMode::single) {
    running = false;
    status = ScopeStatus::stop;
  } else {
    status = ScopeStatus::trigd;
  }
}

double Scope::lookBack(double ticks) const { return std::min(std::max(4 * ticks, 10 * divT()), 36'000'000.0); }

std::optional<double> Scope::search(const Src &src, double start, double end, double shift) const {
  double L = level + shift;
  switch (trigType) {
    case TrigType::edge:
      return src.lastCross(rising, start, end, L);
    case TrigType::pulse: {
      // Nor from before a record's start: the level held there would pass for a long pulse.
      double from = std::max(start - lookBack(pulseWidth * kTps), src.sampledFrom);
      Crossings c = src.crossings(from, end, L);
      // A pulse already under way when the look-back begins is at least that long: enough to
      // call it longer than W (an idle line of half a second before a frame), never shorter.
      if (pulseCond == PulseCond::greater && (src.volts(from) >= L) == rising)
        c.insert(c.begin(), Crossing{from, rising});
      return lastPulseEnd(c, start, end);
    }
    case TrigType::timeout:
      return lastTimeout(src.crossings(start - timeout * kTps, end, L), start, end);
    case TrigType::runt: {
      double lo = std::min(runtLevel, level) + shift;
      double hi = std::max(runtLevel, level) + shift;
      double from = start - lookBack(0);
      return lastRunt(src.crossings(from, end, lo), src.crossings(from, end, hi), start, end);
    }
  }
  return std::nullopt;
}

std::optional<double> Scope::lastPulseEnd(const Crossings &c, double t0, double t1) const {
  std::optional<double> out;
  double W = pulseWidth * kTps;
  for (size_t i = 0; i + 1 < c.size(); ++i) {
    const Crossing &a = c[i], &b = c[i + 1];
    if (a.rising != rising || b.rising == rising) continue;
    if (!(b.t > t0 && b.t <= t1)) continue;
    double w = b.t - a.t;
    bool ok = pulseCond == PulseCond::greater ? w > W
              : pulseCond == PulseCond::less  ? w < W
                                              : std::fabs(w - W) <= 0.05 * W;
    if (ok) out = b.t;
  }
  return out;
}

std::optional<double> Scope::lastTimeout(const Crossings &c, double t0, double t1) const {
  std::optional<double> out;
  double T = timeout * kTps;
  for (size_t i = 0; i < c.size(); ++i) {
    if (c[i].rising != rising) continue;
    double e = c[i].t + T;
    if (!(e > t0 && e <= t1)) continue;
    if (i + 1 == c.size() || c[i + 1].t > e) out = e;
  }
  return out;
}

std::optional<double> Scope::lastRunt(const Crossings &low, const Crossings &high, double t0, double t1) const {
  struct Mark {
    double t;
    bool rising;
    bool low;
  };
  std::vector<Mark> all;
  all.reserve(low.size() + high.size());
  for (const Crossing &c : low) all.push_back({c.t, c.rising, true});
  for (const Crossing &c : high) all.push_back({c.t, c.rising, false});
  std::stable_sort(all.begin(), all.end(), [](const Mark &a, const Mark &b) { return a.t < b.t; });
  // A positive pulse starts through the low threshold, a negative one through the high one.
  bool firstIsLow = rising;
  bool armed = false, reached = false;
  std::optional<double> out;
  for (const Mark &m : all) {
    if (m.low == firstIsLow) {
      if (m.rising == rising) {
        armed = true;
        reached = false;
      } else {
        if (armed && !reached && m.t > t0 && m.t <= t1) out = m.t;
        armed = false;
      }
    } else if (armed) {
      reached = true;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Sweeps

void Scope::take(Board &board, double start, std::optional<double> validFrom) {
  double dT = divT();
  double span = 10 * dT;
  double end = start + span;
  double dt = span / kScopeSamples;
  const double sweepFrom = validFrom ? std::max(start, *validFrom) : start;
  bool roll = validFrom.has_value();
  bool averaging = acqMode == Acquire::average && !roll;
  bool peak = acqMode == Acquire::peak;
  Noise rng;

  auto t = std::make_shared<ScopeTrace>();
  t->start = start;
  t->span = span;
  for (size_t c = 0; c < 2; ++c) {
    const ScopeChannel &ch = channels[c];
    if (!ch.on) {
      avgBuf[c].clear();
      continue;
    }
    auto src = source(board, static_cast<int>(c));
    if (!src) continue;
    // Blank, and measured from there on, where the source sampled nothing.
    const double from = std::max(sweepFrom, src->sampledFrom);
    if (from >= end - 1) {
      t->lo[c] = std::vector<double>(kScopeSamples, kNaN);
      t->hi[c] = std::vector<double>(kScopeSamples, kNaN);
      continue;
    }
    SrcStats st = src->stats(from, end);
    double off = ch.ac ? st.mean : 0.0;
    acOffset[c] = off;
    double n = (ch.voltsPerDiv() * 0.012 + 0.006) * (ch.bw ? 0.5 : 1.0);
    auto draw = [&] { return ((rng.uniform() + rng.uniform() + rng.uniform()) / 1.5 - 1) * n * 1.7; };
    const auto *dig = peak ? dynamic_cast<const DigSrc *>(src.get()) : nullptr;
    std::vector<double> lo(kScopeSamples), hi(kScopeSamples);
    for (int j = 0; j < kScopeSamples; ++j) {
      double x = start + j * dt;
      auto uj = static_cast<size_t>(j);
      if (x < from) {
        lo[uj] = hi[uj] = kNaN;
        continue;
      }
      if (peak) {
        double mn = std::numeric_limits<double>::infinity(), mx = -mn;
        for (int k = 0; k <= 4; ++k) {
          double v = src->volts(x + k * dt / 4);
          mn = std::min(mn, v);
          mx = std::max(mx, v);
        }
        if (dig) {
          // Short pulses between the five samples still show in the column.
          long e = dig->edgeAtOrBefore(x) + 1;
          long ne = static_cast<long>(dig->log.times.size());
          for (int seen = 0; e < ne && seen < 4; ++e) {
            double te = static_cast<double>(dig->log.times[static_cast<size_t>(e)]);
            if (te <= x) continue;
            if (te >= x + dt) break;
            double v1 = dig->volts(te + 0.999 * dt / 4);
            double v2 = dig->log.levels[static_cast<size_t>(e)] ? kHigh : 0.0;
            mn = std::min({mn, v1, v2});
            mx = std::max({mx, v1, v2});
            ++seen;
          }
        }
        lo[uj] = mn - off - std::fabs(draw());
        hi[uj] = mx - off + std::fabs(draw());
      } else {
        lo[uj] = hi[uj] = src->volts(x + dt / 2) - off + draw();
      }
    }
    if (averaging) {
      auto &buf = avgBuf[c];
      if (buf.size() != lo.size() || avgCount == 0) {
        buf = lo;
      } else {
        double w = std::min(avgCount + 1, 8);
        // A column that had nothing sampled starts its average afresh.
        for (size_t j = 0; j < buf.size(); ++j) buf[j] = std::isnan(buf[j]) ? lo[j] : buf[j] + (lo[j] - buf[j]) / w;
      }
      lo = buf;
      hi = buf;
    }
    t->lo[c] = std::move(lo);
    t->hi[c] = std::move(hi);
    t->meas[c] = measure(*src, from, end, st.mean - off, st.max - off, st.min - off, off);
  }
  if (averaging) ++avgCount;
  if (uartDecode)
    if (auto s = source(board, std::clamp(uartSource, 0, 1)); s && std::max(sweepFrom, s->sampledFrom) < end)
      t->uart = decodeUart(*s, std::max(sweepFrom, s->sampledFrom), end);
  if (i2cDecode)
    if (auto *i2c = dynamic_cast<I2cPeriph *>(board.periph(Periph::i2c))) t->i2c = i2c->decode(sweepFrom, end);
  trace = t;
  lastTake = board.time;
  if (!roll) persistAdd(trace);
}

void Scope::persistAdd(const std::shared_ptr<const ScopeTrace> &tr) {
  switch (persist) {
    case Persist::off:
      persistTraces.clear();
      return;
    case Persist::oneSec:
      persistTraces.emplace_back(tr, lastTake);
      std::erase_if(persistTraces, [&](const auto &e) { return lastTake - e.second > 72'000'000; });
      if (persistTraces.size() > 64)
        persistTraces.erase(persistTraces.begin(), persistTraces.end() - 64);
      return;
    case Persist::infinite:
      break;
  }
  for (size_t c = 0; c < 2; ++c) {
    if (!tr->lo[c] || !tr->hi[c]) continue;
    auto &grid = persistGrid[c];
    if (grid.size() != static_cast<size_t>(kPersistCells)) grid.assign(kPersistCells, 0);
    const ScopeChannel &ch = channels[c];
    double vpd = ch.voltsPerDiv();
    // Rows are clamped just outside the map before they become integers, so a voltage
    // far off the screen (or infinite) neither overflows nor indexes past the rows.
    auto row = [&](double v) {
      double r = std::round(((v + ch.offset) / vpd + 4) / 8 * kPersistRows);
      return static_cast<int>(std::clamp(r, -1.0, static_cast<double>(kPersistRows)));
    };
    const auto &lo = *tr->lo[c];
    const auto &hi = *tr->hi[c];
    std::optional<int> prev;
    for (int j = 0; j < kScopeSamples; ++j) {
      auto uj = static_cast<size_t>(j);
      if (std::isnan(lo[uj]) || std::isnan(hi[uj])) {
        prev.reset();
        continue;
      }
      int r = row(lo[uj]), h = row(hi[uj]);
      int mid = (r + h) / 2;
      if (prev) {
        r = std::min({r, *prev, mid});
        h = std::max({h, *prev, mid});
      }
      for (int y = std::max(r, 0); y <= std::min(h, kPersistRows - 1); ++y) {
        uint16_t &cell = grid[static_cast<size_t>(j * kPersistRows + y)];
        if (cell < 65535) ++cell;
      }
      prev = mid;
    }
  }
}

// ---------------------------------------------------------------------------
// Measurements and UART decoding

namespace {

std::vector<size_t> risesOf(const Crossings &cr) {
  std::vector<size_t> rises;
  for (size_t i = 0; i < cr.size(); ++i)
    if (cr[i].rising) rises.push_back(i);
  return rises;
}

double medianOf(std::vector<double> v) {
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
  return v[v.size() / 2];
}

struct Band {
  double level, half;
};

// Pulses that cross the middle level L but stop short of the window's band (an RC-limited
// clock under a line idling at the rail): the band of their own usual peak and trough, or
// none when most of them reach the band or they are too small to be pulses (noise on a shelf).
std::optional<Band> pulseBand(const Src &src, const Crossings &cr, double L, double half, double vpp) {
  if (std::count_if(cr.begin(), cr.end(), [](const Crossing &c) { return c.rising; }) < 2) return std::nullopt;
  // The extreme of each excursion between two crossings, from a few samples: the usual one
  // needs no more, and the samples stay few whatever the window holds.
  constexpr int kSamples = 16;
  constexpr size_t kExcursions = 128;
  std::vector<double> peaks, troughs;
  for (size_t i = 0; i + 1 < cr.size() && i < kExcursions; ++i) {
    const double a = cr[i].t, b = cr[i + 1].t;
    double ext = L;
    for (int k = 1; k < kSamples; ++k) {
      const double v = src.volts(a + k * (b - a) / kSamples);
      ext = cr[i].rising ? std::max(ext, v) : std::min(ext, v);
    }
    (cr[i].rising ? peaks : troughs).push_back(ext);
  }
  if (peaks.size() < 2 || troughs.empty()) return std::nullopt;
  const double top = medianOf(std::move(peaks)), bottom = medianOf(std::move(troughs));
  if (top >= L + half && bottom < L - half) return std::nullopt;
  if (!(top - bottom >= 0.5 * vpp)) return std::nullopt;
  return Band{(top + bottom) / 2, 0.4 * (top - bottom)};
}

}  // namespace

ScopeMeas Scope::measure(const Src &src, double t0, double t1, double vavg, double vmax, double vmin, double off) {
  ScopeMeas m;
  m.vpp = vmax - vmin;
  m.vavg = vavg;
  if (!(m.vpp > 0.05)) return m;
  double L = (vmax + vmin) / 2 + off;
  // An edge counts once the signal has gone from below 10 % of the swing to above 90 % (or
  // back): a shelf on the middle level, noise on it or the ringing after an edge would
  // otherwise count as edges. Each is still timed at the middle level.
  const Crossings edges = src.edges(t0, t1, L, 0.4 * m.vpp);
  // Edges alternate, so one fall lies between two neighbouring rises: a cycle.
  std::vector<size_t> rises = risesOf(edges);
  // Pulses that cross the middle level but never reach the rail are timed in their own
  // band: with fewer than two full rises, or when they outnumber those (an RC-limited clock
  // whose line reaches the rail only when the bus idles between transfers).
  Crossings pulses;
  const Crossings middle = src.crossings(t0, t1, L);
  const auto midRises =
      static_cast<size_t>(std::count_if(middle.begin(), middle.end(), [](const Crossing &c) { return c.rising; }));
  if (rises.size() < 2 || midRises > rises.size())
    if (auto b = pulseBand(src, middle, L, 0.4 * m.vpp, m.vpp)) {
      pulses = src.edges(t0, t1, b->level, b->half);
      if (auto r = risesOf(pulses); r.size() >= 2 && r.size() > rises.size()) rises = std::move(r);
      else pulses.clear();
    }
  const Crossings &cr = pulses.empty() ? edges : pulses;
  if (rises.size() >= 2) {
    // Period, widths and duty come from the same cycles: those near the usual rise spacing.
    // A period whose swing stays short of the band (the troughs of an AM signal) or the idle
    // line between bursts would otherwise stretch one figure and not the others.
    std::vector<double> gaps;
    for (size_t i = 1; i < rises.size(); ++i) gaps.push_back(cr[rises[i]].t - cr[rises[i - 1]].t);
    const double usual = medianOf(gaps);
    double sumP = 0, sumH = 0;
    int n = 0;
    for (size_t i = 0; i < gaps.size(); ++i) {
      if (std::fabs(gaps[i] - usual) > 0.25 * usual) continue;
      sumP += gaps[i];
      sumH += cr[rises[i] + 1].t - cr[rises[i]].t;
      ++n;
    }
    if (n && sumP > 0) {
      m.period = sumP / n / kTps;
      m.freq = 1 / *m.period;
      m.widthPos = sumH / n / kTps;
      m.widthNeg = (sumP - sumH) / n / kTps;
      m.duty = sumH * 100 / sumP;
    }
  } else {
    // Less than a cycle: the one pulse there is (a single shot) still has its width.
    for (size_t i = 0; i + 1 < cr.size(); ++i) {
      double w = (cr[i + 1].t - cr[i].t) / kTps;
      (cr[i].rising ? m.widthPos : m.widthNeg) = w;
    }
  }
  // The rise of the first edge that left the band; one finer than the source resolves,
  // or as long as a period or the window, is no edge the trace can show. A pulse that stops
  // short of the rail has no 10–90 % rise of the window's swing.
  auto first = std::find_if(edges.begin(), edges.end(), [](const Crossing &c) { return c.rising; });
  if (first != edges.end())
    if (auto r = src.riseAt(first->t, t0, t1);
        r && *r > src.resolution() && *r < t1 - t0 && (!m.period || *r < *m.period * kTps))
      m.rise = *r / kTps;
  return m;
}

std::vector<UartDecodeFrame> Scope::decodeUart(const Src &src, double t0, double t1) const {
  std::vector<UartDecodeFrame> out;
  if (baud <= 0) return out;
  double bit = kTps / baud;
  double resume = t0 - 30 * bit;
  for (const Crossing &c : src.crossings(resume, t1, 1.65)) {
    if (c.rising || c.t < resume || src.volts(c.t + bit / 2) > 1.65) continue;
    UartDecodeFrame f;
    f.start = c.t;
    f.end = c.t + 10 * bit;
    for (int j = 0; j < 8; ++j)
      if (src.volts(c.t + (j + 1.5) * bit) > 1.65) f.value |= 1 << (msbFirst ? 7 - j : j);
    f.stopOk = src.volts(c.t + 9.5 * bit) > 1.65;
    resume = c.t + 9.5 * bit;
    if (f.end > t0) out.push_back(f);
    if (out.size() >= 2000) break;
  }
  return out;
}

}  // namespace sandbox
