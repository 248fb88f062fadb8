// The analog bench's readouts: by formula, in the frequency domain and from the record.
#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

#include "analog/analog_bench.h"
#include "board/board.h"

namespace sandbox {

namespace {

constexpr double kTicks = 72e6;
constexpr double kPi = std::numbers::pi;
// Two samples this close (a share of the level) lie on one flat stretch.
constexpr double kFlatTop = 1e-9;

double wrap180(double ph) {
  while (ph > 180) ph -= 360;
  while (ph <= -180) ph += 360;
  return ph;
}

}  // namespace

// ---------------------------------------------------------------------------
// By formula

std::optional<double> AnalogBench::kTheory() const {
  const double rf = kAnRf[static_cast<size_t>(rfi)];
  switch (mode) {
    case AnMode::nonInv: return 1 + rf / 10e3;
    case AnMode::inv: return -rf / 10e3;
    case AnMode::follower: return 1.0;
    default: return std::nullopt;
  }
}

double AnalogBench::fChar() const {
  const double C = kAnFilterC[static_cast<size_t>(fCi)], L = kAnFilterL[static_cast<size_t>(fLi)];
  if (mode == AnMode::lcSeries || mode == AnMode::lcParallel || mode == AnMode::bandPass)
    return 1 / (2 * kPi * std::sqrt(L * C));
  return 1 / (2 * kPi * fRv() * C);
}

std::optional<double> AnalogBench::q() const {
  const double C = kAnFilterC[static_cast<size_t>(fCi)], L = kAnFilterL[static_cast<size_t>(fLi)];
  const double Z = std::sqrt(L / C);
  switch (mode) {
    case AnMode::lcSeries:
    case AnMode::bandPass: return Z / fRv();
    case AnMode::lcParallel: return fRv() / Z;
    default: return std::nullopt;
  }
}

std::pair<double, double> AnalogBench::thTheory() const {
  const double vsat = supply - (railToRail ? 0.05 : 1.5);
  const double r2 = kAnR2[static_cast<size_t>(r2i)];
  return {vsat * 10e3 / r2, -vsat * 10e3 / r2};
}

double AnalogBench::pwTau() const {
  return (kAnPwmR[static_cast<size_t>(pwRi)] + 40) * kAnPwmC[static_cast<size_t>(pwCi)];
}

double AnalogBench::settle1() const {
  const double tau = pwTau();
  if (stages != 2) return tau * std::log(100.0);
  const double s1 = (-3 + std::sqrt(5.0)) / (2 * tau), s2 = (-3 - std::sqrt(5.0)) / (2 * tau);
  auto err = [&](double t) { return (s2 * std::exp(s1 * t) - s1 * std::exp(s2 * t)) / (s1 - s2); };
  const double step = tau / 200;
  double t = 20 * tau;
  for (; t > 0; t -= step) {
    const double e = err(t);
    if (std::isnan(e) || std::fabs(e) >= 0.01) break;
  }
  return t + step;
}

double AnalogBench::rippleEstimate(double D, double T) const {
  const double tau = pwTau();
  if (stages != 2) {
    const double x1 = std::exp(-D * T / tau), x2 = std::exp(-(1 - D) * T / tau);
    return 3.3 * (1 - x1) * (1 - x2) / (1 - x1 * x2);
  }
  const double x = 2 * kPi * tau / T;
  return 4.2016904976260365 * std::sin(kPi * D) / std::sqrt((1 - x * x) * (1 - x * x) + 9 * x * x);
}

// ---------------------------------------------------------------------------
// Frequency domain

AnBode AnalogBench::bodeAt(double f) const {
  using C = std::complex<double>;
  std::vector<AnPart> parts{{"R", "src", "in", 50}};
  for (AnPart &p : filterParts()) parts.push_back(std::move(p));
  std::vector<std::string> names{"gnd", "src"};
  auto index = [&names](const std::string &n) {
    for (size_t i = 0; i < names.size(); ++i)
      if (names[i] == n) return static_cast<int>(i) - 2;
    names.push_back(n);
    return static_cast<int>(names.size()) - 3;
  };
  std::vector<std::pair<int, int>> at;
  for (const AnPart &p : parts) {
    const int i = index(p.a);
    const int k = index(p.b);
    at.emplace_back(i, k);
  }
  const int u = static_cast<int>(names.size()) - 2;
  std::vector<std::vector<C>> M(static_cast<size_t>(u), std::vector<C>(static_cast<size_t>(u + 1)));
  const double w = 2 * kPi * f;
  auto add = [&](int row, int col, C y) {
    if (row < 0) return;
    if (col == -1)
      M[size_t(row)][size_t(u)] -= y;
    else if (col >= 0)
      M[size_t(row)][size_t(col)] += y;
  };
  for (size_t n = 0; n < parts.size(); ++n) {
    const AnPart &p = parts[n];
    C y = p.kind == "R" ? C(1 / p.value, 0) : p.kind == "C" ? C(0, w * p.value) : C(0, -1 / (w * p.value));
    const auto [i, k] = at[n];
    add(i, i, y);
    add(k, k, y);
    add(i, k, -y);
    add(k, i, -y);
  }
  for (int c = 0; c < u; ++c) {
    int piv = c;
    for (int r = c + 1; r < u; ++r)
      if (std::norm(M[size_t(r)][size_t(c)]) > std::norm(M[size_t(piv)][size_t(c)])) piv = r;
    std::swap(M[size_t(piv)], M[size_t(c)]);
    for (int r = c + 1; r < u; ++r) {
      const C fac = M[size_t(r)][size_t(c)] / M[size_t(c)][size_t(c)];
      if (fac == C(0, 0)) continue;
      for (int k = c; k <= u; ++k) M[size_t(r)][size_t(k)] -= fac * M[size_t(c)][size_t(k)];
    }
  }
  std::vector<C> x(static_cast<size_t>(u));
  for (int r = u - 1; r >= 0; --r) {
    C s = M[size_t(r)][size_t(u)];
    for (int k = r + 1; k < u; ++k) s -= M[size_t(r)][size_t(k)] * x[size_t(k)];
    x[size_t(r)] = s / M[size_t(r)][size_t(r)];
  }
  auto node = [&](const char *n) {
    for (size_t i = 2; i < names.size(); ++i)
      if (names[i] == n) return x[i - 2];
    return C(0, 0);
  };
  const C H = node("out") / node("in");
  return {f, std::abs(H), std::atan2(H.imag(), H.real()) * 180 / kPi};
}

std::vector<AnBode> AnalogBench::bode(int n) const {
  std::vector<AnBode> out;
  out.reserve(static_cast<size_t>(std::max(n, 0)));
  for (int i = 0; i < n; ++i) out.push_back(bodeAt(10 * std::pow(10.0, 5.0 * i / (n - 1))));
  return out;
}

std::optional<double> AnalogBench::cutoff() const {
  const std::vector<AnBode> s = bode(301);
  double M = 0;
  for (const AnBode &b : s) M = std::max(M, b.mag);
  const double level = M / std::sqrt(2.0);
  const bool rising = mode == AnMode::rcHigh;
  for (size_t i = 1; i < s.size(); ++i) {
    const bool cross = rising ? (s[i - 1].mag < level && s[i].mag >= level)
                              : (s[i - 1].mag >= level && s[i].mag < level);
    if (!cross) continue;
    double lo = s[i - 1].f, hi = s[i].f;
    for (int k = 0; k < 40; ++k) {
      const double d = std::sqrt(lo * hi);
      const double m = bodeAt(d).mag;
      if (rising ? m >= level : m < level)
        hi = d;
      else
        lo = d;
    }
    return std::sqrt(lo * hi);
  }
  return std::nullopt;
}

AnBode AnalogBench::peak() const {
  const std::vector<AnBode> s = bode(401);
  size_t best = 0;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i].mag > s[best].mag) best = i;
  double lo = s[best].f / 1.05, hi = s[best].f * 1.05;
  for (int k = 0; k < 50; ++k) {
    const double r = hi / lo;
    const double d = lo * std::pow(r, 0.382), e = lo * std::pow(r, 0.618);
    if (bodeAt(d).mag > bodeAt(e).mag)
      hi = e;
    else
      lo = d;
  }
  return bodeAt(std::sqrt(lo * hi));
}

// ---------------------------------------------------------------------------
// From the record

double AnalogBench::stepShare() const {
  const GenChannel &c = gen.channels[0];
  if (!c.on || group() != AnGroup::opamp || mode == AnMode::comparator || mode == AnMode::schmitt) return 0;
  const double w = 2 * std::numbers::pi * 72e6 / c.periodT();
  // The feedback's share at CH1's frequency: the loop's bandwidth is the op-amp's divided by
  // the noise gain 1 + |Zf / Zin|.
  double noiseGain = 1;
  switch (mode) {
    case AnMode::nonInv:
    case AnMode::inv: noiseGain = 1 + kAnRf[static_cast<size_t>(std::clamp(rfi, 0, 4))] / 10e3; break;
    case AnMode::integrator: {
      const double C = kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))];
      noiseGain = 1 + 1 / std::abs(std::complex<double>(leak ? 1e-6 : 0.0, w * C)) / 10e3;
      break;
    }
    case AnMode::differentiator: {
      const double C = kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))];
      noiseGain = 1 + 10e3 / std::abs(std::complex<double>(1e3, -1 / (w * C)));
      break;
    }
    default: break;
  }
  const double wc = 2 * std::numbers::pi * tr_amp::kOpAmp.gain * tr_amp::kOpAmp.pole / noiseGain;
  const double delta = w * w * (dt / 72e6) / 2;
  if (mode == AnMode::integrator) {
    // Its pole steps trapezoidally where the step allows (build): it then answers at the
    // frequency (2/h)·tan(ωh/2), some (ωh)²/12 above ω, which moves the loop's error term ω/ωc
    // by that share of itself. (A backward pole also lags V− half a step along a saw's ramp, a
    // DC offset the leak's gain of 100 shows, which its share here has covered.) The leak's
    // capacitor, with the resistor a time constant τ, moves the response by δ·τ / (1 + (ωτ)²).
    const double h = dt / 72e6, warp = w * h * w * h / 12;
    const double tau = leak ? 1e6 * kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))] : 0.0;
    return (integratorPoleTr() ? warp * w / wc : delta / wc) + delta * tau / (1 + w * w * tau * tau);
  }
  // The differentiator's backward input capacitor, with its 1 kΩ a time constant τ, moves the
  // response by δ·τ / (1 + (ωτ)²) more.
  const double tau = mode == AnMode::differentiator ? 1e3 * kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))] : 0.0;
  return delta / wc + delta * tau / (1 + w * w * tau * tau);
}

double AnalogBench::strainShare() const {
  const GenChannel &c = gen.channels[0];
  if (!c.on || group() != AnGroup::opamp || count < 3) return 0;
  const double T = c.periodT(), share = std::numbers::pi * dt / T;
  if (c.wave == GenWave::square || c.wave == GenWave::pulse) return share;
  const double *out = ringOf(203);
  if (!out) return 0;
  // Over the periods signal() reads, or the record where it holds fewer: an output that moves
  // at 0.3 of the slew rate has its input stage well off its straight stretch. (A rail is
  // reached smoothly, through the output's soft limit, and places nothing at a step.)
  const int64_t first = firstKept();
  const int64_t k0 = std::max<int64_t>(first, count - 1 - static_cast<int64_t>(std::ceil(4 * T / dt)));
  auto s = [out](int64_t j) { return ringAt(out, j); };
  const double most = 0.3 * tr_amp::kOpAmp.slew * dt / 72e6;
  for (int64_t k = k0 + 1; k < count; ++k)
    if (std::fabs(s(k) - s(k - 1)) >= most) return share;
  return 0;
}

namespace {

// ∫(1 − s)·e^(−jθs) and ∫s·e^(−jθs) over s in 0..1: a line's two ends' shares of its
// Fourier integral over a segment θ radians long.
std::pair<std::complex<double>, std::complex<double>> lineShares(double th) {
  using C = std::complex<double>;
  if (std::fabs(th) < 1e-2) {
    // The series to θ⁴, off by below 1e-13.
    const double q = th * th;
    const C a(0.5 - q / 24 + q * q / 720, -th / 6 + th * q / 120);
    const C b(0.5 - q / 8 + q * q / 144, -th / 3 + th * q / 30);
    return {a, b};
  }
  const C e = std::polar(1.0, -th);
  const C b = C(0, 1) * e / th + (e - 1.0) / (th * th);
  return {(1.0 - e) / C(0, th) - b, b};
}

}  // namespace

AnSignal AnalogBench::signal() const {
  const GenChannel &c = gen.channels[0];
  if (group() == AnGroup::pwm || count < 3 || !c.on || c.mode != GenMode::cont) return {};
  const double E = recEnd(), S = recStart();
  const double T = c.periodT();
  const int P = static_cast<int>(std::min(4.0, std::floor((E - S) / T)));
  if (P < 1) return {};
  // The Fourier integral at CH1's frequency of the record as the scope draws it (straight
  // between samples) over the last P periods. Read at points of their own, an edge between
  // two samples would alias into the bin differently for IN and OUT: a high-pass stage on a
  // square wave read ×0.127 where the circuit gives ×0.125.
  using C = std::complex<double>;
  const double w = 2 * kPi / T;
  const double th = w * dt;
  const auto [A, B] = lineShares(th);
  const double a = E - P * T;
  // Sample k0 is the last at or before a (a ≥ S: P periods fit in the record).
  const int64_t first = firstKept();
  const int64_t k0 = std::clamp<int64_t>(static_cast<int64_t>(std::floor((a - t0) / dt)), first, count - 2);
  const double *rin = ringOf(200), *rout = ringOf(203);
  if (!rin || !rout) return {};
  const auto s = ringAt;
  // Whole segments from sample k0 + 1 to the end, walked back from E with the phasor
  // e^(−jω(t − E)) turned one step at a time and set exactly every 256 steps.
  C in(0, 0), out(0, 0);
  const C turn = std::polar(1.0, th);
  C z(1, 0);
  // A step cut into pieces across a jump of CH1 is the pieces' line, not the samples': its
  // integral from `from` on, replacing the segment's.
  const size_t pIn = recIndex(rin), pOut = recIndex(rout), wd = 1 + rec_.size();
  const auto pieces = [&](const Between &x, size_t p, const double *ring, double from) {
    const size_t n = x.pts.size() / wd;
    C sum(0, 0);
    double ta = t0 + static_cast<double>(x.k - 1) * dt, va = ringAt(ring, x.k - 1);
    for (size_t i = 0; i <= n; ++i) {
      const double tb = i < n ? x.pts[i * wd] : t0 + static_cast<double>(x.k) * dt;
      const double vb = i < n ? x.pts[i * wd + 1 + p] : ringAt(ring, x.k);
      if (tb > from && tb > ta) {
        const double u = std::max(ta, from), vu = va + (vb - va) * (u - ta) / (tb - ta);
        const auto [a1, b1] = lineShares(w * (tb - u));
        sum += std::polar(tb - u, -w * (u - E)) * (a1 * vu + b1 * vb);
      }
      ta = tb, va = vb;
    }
    return sum;
  };
  auto bt = between_.rbegin();
  const auto cut = [&](int64_t k) -> const Between * {
    while (bt != between_.rend() && bt->k > k) ++bt;
    return bt != between_.rend() && bt->k == k && pIn < rec_.size() && pOut < rec_.size() ? &*bt : nullptr;
  };
  C inCut(0, 0), outCut(0, 0);
  for (int64_t k = count - 2, n = 1; k > k0; --k, ++n) {
    z = (n & 255) == 0 ? std::polar(1.0, th * static_cast<double>(n)) : z * turn;
    if (const Between *x = cut(k + 1)) {
      const double from = t0 + static_cast<double>(k) * dt;
      inCut += pieces(*x, pIn, rin, from);
      outCut += pieces(*x, pOut, rout, from);
      continue;
    }
    in += z * (A * s(rin, k) + B * s(rin, k + 1));
    out += z * (A * s(rout, k) + B * s(rout, k + 1));
  }
  in = in * dt + inCut;
  out = out * dt + outCut;
  // The part segment from a to sample k0 + 1.
  const double tk = t0 + static_cast<double>(k0 + 1) * dt;
  const double h = tk - a;
  if (const Between *x = h > 0 ? cut(k0 + 1) : nullptr) {
    in += pieces(*x, pIn, rin, a);
    out += pieces(*x, pOut, rout, a);
  } else if (h > 0) {
    const auto [a1, b1] = lineShares(w * h);
    const C za = std::polar(h, -w * (a - E));
    in += za * (a1 * sampleAt(rin, a) + b1 * s(rin, k0 + 1));
    out += za * (a1 * sampleAt(rout, a) + b1 * s(rout, k0 + 1));
  }
  if (std::abs(in) < P * T * 1e-9) return {};
  AnSignal sg;
  sg.gain = std::abs(out) / std::abs(in);
  sg.phase = wrap180((std::arg(out) - std::arg(in)) * 180 / kPi);
  return sg;
}

template <class F>
void AnalogBench::walk(const double *ring, double from, std::initializer_list<double> levels, F &&f) const {
  const double E = recEnd();
  // The sum t = from + j·dt strays from its exact value by less than a quarter step while
  // the steps times the spacing of doubles near E stay below that: then t lies between
  // samples j0 + j − 1 and j0 + j + 2, and the last t between j0 + j − 2 and j0 + j + 1.
  // Where those six samples lie surely on one side of each level, so do both values (an
  // interpolation lies between its samples, within rounding): nothing crosses there and
  // the values are not taken.
  const double far = std::fabs(E) + std::fabs(from);
  if (!(((E - from) / dt + 2) * (std::nextafter(far, INFINITY) - far) < dt / 4)) {
    double last = sampleAt(ring, from);
    for (double t = from + dt; t <= E; t += dt) {
      const double v = sampleAt(ring, t);
      f(last, v, t);
      last = v;
    }
    return;
  }
  // Whole ticks and a whole step add up exactly: t is from + j·dt, and a stretch where
  // nothing crosses is passed at once.
  const bool exact = dt == std::floor(dt) && from == std::floor(from) && far + dt < 0x1p52;
  // Each sample's side of every level (two bits a level: 01 surely above, 10 surely below;
  // 0 for the whole sample where it is too close to one to tell), and the run of samples
  // on the same sides that ends at the newest one looked at.
  const int64_t first = firstKept(), lastK = count - 1;
  auto sideOf = [&](int64_t i) {
    const double v = ringAt(ring, i);
    unsigned code = 0, shift = 0;
    for (const double L : levels) {
      const double e = 1e-12 * (1 + std::fabs(v) + std::fabs(L));
      const unsigned c = v >= L + e ? 1 : v <= L - e ? 2 : 0;
      if (c == 0) return 0u;
      code |= c << shift;
      shift += 2;
    }
    return code;
  };
  const auto j0 = static_cast<int64_t>(std::floor((from - t0) / dt));
  int64_t next = std::clamp<int64_t>(j0 - 1, first, lastK), runStart = next;
  unsigned runSide = 0;
  auto settled = [&](int64_t c) {
    const int64_t a = std::clamp<int64_t>(c - 2, first, lastK), b = std::clamp<int64_t>(c + 2, first, lastK);
    for (; next <= b; ++next) {
      const unsigned sd = sideOf(next);
      if (sd == 0 || sd != runSide) runStart = sd == 0 ? next + 1 : next;
      runSide = sd;
    }
    return runStart <= a;
  };
  double last = 0, lastT = from, t = from + dt;
  bool haveLast = false;
  for (int64_t j = 1; t <= E;) {
    if (!settled(j0 + j)) {
      if (!haveLast) last = sampleAt(ring, lastT);
      const double v = sampleAt(ring, t);
      f(last, v, t);
      last = v;
      haveLast = true;
    } else if (exact) {
      // The run goes on as far as its samples stay on their sides; every t whose six
      // samples lie in it is passed.
      while (next <= lastK && sideOf(next) == runSide) ++next;
      const int64_t to = next > lastK ? std::numeric_limits<int64_t>::max() / 2 : next - 1;
      haveLast = false;
      j = std::max(j + 1, to - 1 - j0);
      lastT = from + static_cast<double>(j - 1) * dt;
      t = from + static_cast<double>(j) * dt;
      continue;
    } else {
      haveLast = false;
    }
    lastT = t;
    ++j;
    t = exact ? from + static_cast<double>(j) * dt : t + dt;
  }
}

size_t AnalogBench::recIndex(const double *ring) const {
  size_t p = 0;
  while (p < rec_.size() && rec_[p].second != ring) ++p;
  return p;
}

template <class F>
void AnalogBench::betweenPoints(const double *ring, double from, F &&f) const {
  if (!ring || between_.empty()) return;
  const size_t p = recIndex(ring);
  if (p == rec_.size()) return;
  const size_t w = 1 + rec_.size();
  const int64_t first = firstKept();
  const double E = recEnd();
  for (const Between &x : between_) {
    if (x.k <= first || x.k >= count) continue;
    const size_t n = x.pts.size() / w;
    for (size_t i = 0; i < n; ++i) {
      const double t = x.pts[i * w];
      if (t < from || t > E) continue;
      const double before = i > 0 ? x.pts[(i - 1) * w + 1 + p] : ringAt(ring, x.k - 1);
      const double after = i + 1 < n ? x.pts[(i + 1) * w + 1 + p] : ringAt(ring, x.k);
      f(t, x.pts[i * w + 1 + p], before, after, i < x.edge.size() && x.edge[i] != 0);
    }
  }
}

std::pair<double, double> AnalogBench::range(int id, double seconds) const {
  double hi = -1e9, lo = 1e9;
  if (count == 0) return {hi, lo};
  const double E = recEnd();
  const double from = std::max(recStart(), E - seconds * kTicks);
  const double stride = std::max(dt, (E - from) / 20000);
  const double *ring = ringOf(id);
  for (double t = from; t <= E; t += stride) {
    const double v = ring ? sampleAt(ring, t) : 0.0;
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  // And what the stage reached between the samples.
  betweenPoints(ring, from, [&](double, double v, double, double, bool) {
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  });
  return {hi, lo};
}


double AnalogBench::rangeStep(int id, double seconds) const {
  const double *ring = ringOf(id);
  if (count < 2 || !ring) return 0;
  const double E = recEnd();
  const double from = std::max(recStart(), E - seconds * kTicks);
  const int64_t first = firstKept();
  const int64_t k0 = std::clamp<int64_t>(static_cast<int64_t>(std::ceil((from - t0) / dt - 1e-9)), first, count - 1);
  auto s = [ring](int64_t j) { return ringAt(ring, j); };
  int64_t kHi = k0, kLo = k0;
  for (int64_t k = k0 + 1; k < count; ++k) {
    if (s(k) > s(kHi)) kHi = k;
    if (s(k) < s(kLo)) kLo = k;
  }
  // An extreme the pieces between two samples reached lies above the highest piece's end by
  // less than a quarter of the turn the line makes there (a corner where the stage comes off
  // its slew, or a smooth top): half of it is allowed.
  double hiV = s(kHi), loV = s(kLo), hiRes = -1, loRes = -1;
  // At an edge's end the source itself turns, and the extreme is there: it is placed no
  // finer than the probe moves over the piece after it.
  betweenPoints(ring, t0 + static_cast<double>(k0) * dt, [&](double, double v, double before, double after, bool edge) {
    const double move = edge ? std::fabs(after - v) : std::fabs(before - 2 * v + after) / 2;
    if (v > hiV) hiV = v, hiRes = move;
    if (v < loV) loV = v, loRes = move;
  });
  double res = 0;
  for (const auto &[k, between] : {std::pair{kHi, hiRes}, std::pair{kLo, loRes}}) {
    if (between >= 0) {
      res = std::max(res, between);
      continue;
    }
    const double before = k > first ? std::fabs(s(k) - s(k - 1)) : 0, after = k + 1 < count ? std::fabs(s(k + 1) - s(k)) : 0;
    // A top the wave levels off at: which of its samples is highest is rounding's choice, and
    // one beside the fall after it is as much the top as one in its middle. The samples hold it.
    const double flat = kFlatTop * (1 + std::fabs(s(k)));
    if ((k > first && before <= flat) || (k + 1 < count && after <= flat)) {
      res = std::max(res, std::min(k > first ? before : INFINITY, k + 1 < count ? after : INFINITY));
      continue;
    }
    res = std::max({res, before, after});
  }
  return res;
}

AnalogBench::SlopeWalk AnalogBench::slopeWalk(double level) const {
  SlopeWalk w;
  const GenChannel &c = gen.channels[0];
  if (mode != AnMode::integrator || count < 10 || !c.on) return w;
  const double T = c.periodT();
  const double d = T / 40;
  // Over whole periods, at most six, that every record holds (a restart's window covers eight
  // and its start may move by a period to CH1's phase), each crossing with its d either side:
  // however much record the run happens to hold, the same crossings, so a lopsided wave's
  // rising and falling slopes are counted alike.
  const double E = recEnd();
  const double P = std::min(6.0, std::floor((E - recStart() - 2 * d) / T));
  if (!(P >= 1)) return w;
  const double from = E - d - P * T;
  const double C = kAnC[static_cast<size_t>(ci)];
  double last = voltsAt(203, from);
  for (double t = from + dt; t <= E - d; t += dt) {
    const double v = voltsAt(203, t);
    if ((v < 0) != (last < 0)) {
      // The crossing itself, on the line between the two readings: the slope a step after it
      // is off by the wave's bend over that step.
      const double tc = t - dt * (v / (v - last));
      const double a = voltsAt(203, tc - d), m = voltsAt(203, tc), b = voltsAt(203, tc + d);
      const double in = voltsAt(200, tc);
      w.meas += std::fabs(b - a) / (2 * d) * kTicks;
      w.expect += std::fabs(in) / (10e3 * C);
      w.bend += std::fabs(a - 2 * m + b) / (d * d) * dt;
      // IN's pace there, the faster side's at a corner.
      w.inPace += std::max(std::fabs(voltsAt(200, tc + dt) - in), std::fabs(in - voltsAt(200, tc - dt))) / dt;
      ++w.n;
      if (level >= 0) {
        // The crossing lies no finer than OUT's level over its pace, and than the pieces between
        // the two samples stray from the record's line.
        const double dev = lineStray(203, tc);
        const double pace = std::fabs(v - last) / dt;
        if (pace > 0 && level + dev > 0) {
          const double sh = (level + dev) / pace;
          const double s0 = std::fabs(b - a), i0 = std::fabs(in);
          for (const double x : {tc - sh, tc + sh}) {
            w.shift += 0.5 * std::fabs(std::fabs(voltsAt(203, x + d) - voltsAt(203, x - d)) - s0) / (2 * d) * kTicks;
            w.inShift += 0.5 * std::fabs(std::fabs(voltsAt(200, x)) - i0) / (10e3 * C);
          }
        }
      }
    }
    last = v;
  }
  return w;
}

std::pair<std::optional<double>, std::optional<double>> AnalogBench::slope() const {
  const SlopeWalk w = slopeWalk();
  if (w.n == 0) return {};
  return {w.meas / w.n, w.expect / w.n};
}

AnalogBench::SlopeRead AnalogBench::slopeRead(double level) const {
  SlopeRead r;
  const SlopeWalk w = slopeWalk(std::max(0.0, level));
  if (w.n == 0) return r;
  r.meas = w.meas / w.n;
  r.expect = w.expect / w.n;
  r.step = w.bend / w.n * kTicks;
  // The step places the output, and so its crossings, off the circuit's by its share of the
  // response, as a share of CH1's turn; IN moves on over that time.
  const double off = std::max(stepShare(), strainShare()) * periodT() / (2 * kPi);
  r.expectStep = w.inPace / w.n * off / (10e3 * kAnC[static_cast<size_t>(ci)]);
  r.shift = w.shift / w.n;
  r.inShift = w.inShift / w.n;
  return r;
}

double AnalogBench::lineStray(int id, double t) const {
  const double *ring = ringOf(id);
  if (!ring || between_.empty()) return 0;
  const size_t p = recIndex(ring);
  if (p == rec_.size()) return 0;
  const size_t w = 1 + rec_.size();
  // The step that holds t and the one either side: a crossing on the line may lie a step off
  // the stage's own.
  const int64_t kt = static_cast<int64_t>(std::floor((t - t0) / dt)) + 1;
  double most = 0;
  auto it = std::lower_bound(between_.begin(), between_.end(), kt - 1, [](const Between &x, int64_t kk) { return x.k < kk; });
  for (; it != between_.end() && it->k <= kt + 1; ++it) {
    const int64_t k = it->k;
    if (k <= firstKept() || k >= count) continue;
    const double ta = t0 + static_cast<double>(k - 1) * dt, va = ringAt(ring, k - 1), vb = ringAt(ring, k);
    for (size_t i = 0; i + w <= it->pts.size(); i += w)
      most = std::max(most, std::fabs(it->pts[i + 1 + p] - (va + (vb - va) * (it->pts[i] - ta) / dt)));
  }
  return most;
}

bool AnalogBench::swingCut() const {
  return slewCut() || (mode == AnMode::schmitt && count >= 10 && thresholdWalk().unfinished);
}

bool AnalogBench::slewCut() const {
  const GenChannel &c = gen.channels[0];
  return c.on && periodT() / 2 < (vHi() - vLo()) / tr_amp::kOpAmp.slew * kTicks;
}

AnalogBench::ThresholdWalk AnalogBench::thresholdWalk() const {
  ThresholdWalk w;
  const GenChannel &c = gen.channels[0];
  // The record as far back as a restart's window reaches, which every framing holds: a noisy
  // trigger's swings, finished or not, are judged over the same span however long the run.
  const double E = recEnd(), S = std::max(recStart(), t0 + std::ceil((E - windowT(dt) - t0) / dt - 1e-9) * dt);
  const double T = periodT();
  double from = S, sumFrom = S;
  // The first period is skipped. The levels and the swings are judged over the rest, the
  // thresholds read over the last two whole periods, which every record holds: the
  // crossings' sub-step places differ from period to period, and an average over however
  // many the record happens to hold would too.
  if (c.on && E - S > 2 * T) {
    // On the samples themselves: read between two of them, IN across a jump of CH1 would
    // be a blend of its levels before and after.
    from = t0 + std::ceil((S + T - t0) / dt - 1e-9) * dt;
    sumFrom = E - std::min(2.0, std::floor((E - S) / T) - 1) * T;
  }
  const auto [hi, lo] = range(203, (E - from) / kTicks);
  if (hi - lo < 1) return w;
  const double *out = ringOf(203);
  if (!out) return w;
  w.swings = true;
  const double m = 0.02 * (hi - lo);
  const double up = lo + m, down = hi - m;
  // Where the output is on its way: 0 not known yet, 1 rising from low, 2 high, 3 falling
  // from high, 4 low. A swing that turns back before it reaches the other level is one the
  // source cut short (a half period, or the part of one between the thresholds, shorter than
  // the slew), and the levels it crossed fall wherever it was.
  int state = 0;
  // What IN moves over the step at each crossing: how finely the crossings place it.
  const auto inAt = [this, &w](double t) {
    const double v = voltsAt(200, t);
    w.inStep += std::fabs(v - voltsAt(200, t - dt));
    return v;
  };
  walk(out, from, {up, down}, [&](double prev, double v, double t) {
    const bool read = t > sumFrom;
    if (prev < up && v >= up) {
      if (read) {
        w.upSum += inAt(t);
        ++w.ups;
      }
      if (state == 3) w.unfinished = true;
      state = 1;
    }
    if (prev < down && v >= down) {
      if (state == 3) w.unfinished = true;
      state = 2;
    }
    if (prev > down && v <= down) {
      if (read) {
        w.downSum += inAt(t);
        ++w.downs;
      }
      if (state == 1) w.unfinished = true;
      state = 3;
    }
    if (prev > up && v <= up) {
      if (state == 1) w.unfinished = true;
      state = 4;
    }
  });
  return w;
}

std::pair<std::optional<double>, std::optional<double>> AnalogBench::thresholds() const {
  if (count < 10 || slewCut()) return {};
  const ThresholdWalk w = thresholdWalk();
  // A comparator's output may turn back within its swing where noise flips it again (its
  // chatter, counted apart); the trigger's hysteresis leaves that to a source too fast for it.
  if (!w.swings || (w.unfinished && mode == AnMode::schmitt)) return {};
  std::pair<std::optional<double>, std::optional<double>> r;
  if (w.ups) r.first = w.upSum / w.ups;
  if (w.downs) r.second = w.downSum / w.downs;
  return r;
}

double AnalogBench::thresholdStep() const {
  if (count < 10 || slewCut()) return 0;
  const ThresholdWalk w = thresholdWalk();
  return w.ups + w.downs > 0 ? w.inStep / (w.ups + w.downs) : 0;
}

int AnalogBench::switchesPerPeriod() const {
  const GenChannel &c = gen.channels[0];
  if (count < 10 || !c.on) return 0;
  const double E = recEnd();
  const double start = std::max(recStart(), E - c.periodT());
  int n = 0;
  const double *out = ringOf(203);
  if (!out) return 0;
  walk(out, start, {0.0}, [&n](double prev, double v, double) {
    if (v > 0 && !(prev > 0)) ++n;
  });
  return n;
}

double AnalogBench::virtualGround() const {
  const GenChannel &c = gen.channels[0];
  const double P = c.on ? c.periodT() : 72000.0;
  const auto [hi, lo] = range(201, 8 * P / kTicks);
  return std::max(std::fabs(hi), std::fabs(lo));
}

std::optional<AnPwm> AnalogBench::pwm() const {
  if (mode != AnMode::pwmDac || count < 10 || !board || !board->capture) return std::nullopt;
  const EdgeLog &L = board->capture->logs[8];
  const double E = recEnd(), S = recStart();
  std::vector<double> rises;
  for (size_t i = L.times.size(); i-- > 0;) {
    const double t = static_cast<double>(L.times[i]);
    if (t > E) continue;
    if (t < S) break;
    if (rises.size() >= 400) break;
    if (L.levels[i]) rises.push_back(t);
    if (rises.size() >= 2 && rises.front() - t > 144000) break;
  }
  if (rises.size() < 2) return std::nullopt;
  const double newest = rises.front(), oldest = rises.back();
  // Two rises at one tick make no period.
  if (!(newest > oldest)) return std::nullopt;
  const double P = (newest - oldest) / static_cast<double>(rises.size() - 1);
  const int probe = stages == 2 ? 207 : 206;
  double sum = 0;
  int n = 0;
  for (double t = oldest; t < newest; t += dt) {
    sum += voltsAt(probe, t);
    ++n;
  }
  double hi = -1e9, lo = 1e9;
  for (double t = newest - P; t <= newest; t += dt) {
    const double v = voltsAt(probe, t);
    hi = std::max(hi, v);
    lo = std::min(lo, v);
  }
  AnPwm r;
  r.duty = highFrac(oldest, newest);
  r.period = P / kTicks;
  r.mean = n > 0 ? sum / n : 0;
  r.ripple = hi - lo;
  return r;
}

}  // namespace sandbox
