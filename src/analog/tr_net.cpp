#include "analog/tr_net.h"

#include <cmath>
#include <numbers>

namespace tr_amp {

// Inlined where a pass evaluates its junctions; exp below for the other callers.
[[gnu::always_inline]] inline std::pair<double, double> expIn(double vd) {
  const double u = vd / kVt;
  if (u > 40) return {(u + 1 - 40) * kE40, kE40};
  // Far below, e^u (under 2e-22) vanishes beside the 1 in Is·(e^u − 1) and its slope
  // beside the 1e-12 S every junction carries: a reverse-biased junction costs no exp
  // (and never reaches the library's slow underflow path).
  if (u < -50) return {0.0, 0.0};
  const double e = std::exp(u);
  return {e, e};
}

std::pair<double, double> exp(double vd) { return expIn(vd); }

void stampG(Mat &j, int a, int b, double g) {
  j[a][a] += g;
  j[b][b] += g;
  j[a][b] -= g;
  j[b][a] -= g;
}

double pnLimit(double vNew, double vOld) {
  // Vt · ln(Vt / (√2 · Is)) for Is = 1e-14 A.
  static const double vCrit = kVt * std::log(kVt / (std::numbers::sqrt2 * 1e-14));
  if (vNew > vCrit && std::fabs(vNew - vOld) > 2 * kVt) {
    if (vOld > 0) {
      const double arg = 1 + (vNew - vOld) / kVt;
      return arg > 0 ? vOld + kVt * std::log(arg) : vCrit;
    }
    return kVt * std::log(vNew / kVt);
  }
  return vNew;
}

namespace {

// A limited junction voltage: counts the pass as held back when it moved.
inline double limited(Limiter *lim, double vNew, double &vOld) {
  if (!lim || !lim->on) return vNew;
  const double v = pnLimit(vNew, vOld);
  if (v != vNew) ++lim->hits;
  vOld = v;
  return v;
}

inline void flow(double *f, int a, int b, double i) {
  f[a] += i;
  f[b] -= i;
}

// g between a and b, in stampG's order.
template <class S>
inline void stampPair(S &jac, int a, int b, double g) {
  jac.add(a, a, g);
  jac.add(b, b, g);
  jac.sub(a, b, g);
  jac.sub(b, a, g);
}

}  // namespace

#define TR_NET_ELEMENT(Cls)                                                                        \
  void Cls::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) {         \
    JacSink jac{j};                                                                                \
    eval(v.data(), f.data(), jac, x);                                                              \
  }                                                                                                \
  void Cls::stamp(const double *v, double *f, UnkSink &sink, double x) { eval(v, f, sink, x); }    \
  void Cls::flows(const double *v, double *f, double x) {                                          \
    NoSink none;                                                                                   \
    eval(v, f, none, x);                                                                           \
  }

template <class S>
void Res::eval(const double *v, double *f, S &jac, double) {
  flow(f, a, b, g * (v[a] - v[b]));
  stampPair(jac, a, b, g);
}
TR_NET_ELEMENT(Res)

template <class S>
void Cap::eval(const double *v, double *f, S &jac, double x) {
  if (x == 0) return;
  const double geq = c * x;
  flow(f, a, b, geq * (v[a] - v[b] - vHist));
  stampPair(jac, a, b, geq);
}
TR_NET_ELEMENT(Cap)

void Cap::accept(const std::vector<double> &v) {
  vPrev2 = vPrev;
  vPrev = v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)];
  vHist = vPrev;
}

template <class S>
void CapTr::eval(const double *v, double *f, S &jac, double x) {
  if (x == 0) {
    geq = 0;
    return;
  }
  geq = 2 * c * x;
  flow(f, a, b, geq * (v[a] - v[b] - vPrev) - iPrev);
  stampPair(jac, a, b, geq);
}
TR_NET_ELEMENT(CapTr)

void CapTr::accept(const std::vector<double> &v) {
  const double vab = v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)];
  iPrev = geq != 0 ? geq * (vab - vPrev) - iPrev : 0;
  vPrev = vab;
}

template <class S>
void Ind::eval(const double *v, double *f, S &jac, double x) {
  const double vab = v[a] - v[b];
  double i;
  if (x == 0) {
    dcMode = true;
    geq = 1000;
    i = 1000 * vab;
  } else {
    dcMode = false;
    geq = 1 / (2 * l * x);
    i = iPrev + geq * (vab + vPrev);
  }
  flow(f, a, b, i);
  stampPair(jac, a, b, geq);
}
TR_NET_ELEMENT(Ind)

void Ind::accept(const std::vector<double> &v) {
  const double vab = v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)];
  iPrev = dcMode ? 1000 * vab : iPrev + geq * (vPrev + vab);
  vPrev = vab;
}

template <class S>
void Diode::eval(const double *v, double *f, S &jac, double) {
  const double vd = v[a] - v[b];
  const double vl = limited(lim, vd, vdLim_);
  const auto [e, de] = tr_amp::exp(vl);
  const double g = 1e-14 * de / kVt;
  // Linearised at the limited voltage; the same current when nothing was limited.
  flow(f, a, b, vl == vd ? 1e-14 * (e - 1) : 1e-14 * (e - 1) + g * (vd - vl));
  // The extra 1e-12 S helps the Jacobian of a reverse-biased junction only.
  stampPair(jac, a, b, g + 1e-12);
}
TR_NET_ELEMENT(Diode)

void Diode::limitFrom(const std::vector<double> &v) { vdLim_ = v[static_cast<size_t>(a)] - v[static_cast<size_t>(b)]; }

namespace {

// The transport model's currents from the junctions' exponentials: forward and reverse,
// the Early factor k and its slope r, and the collector and base currents (NPN frame).
struct Transport {
  double iF, iR, k, r, iC, iB;
};
Transport transport(double e1, double e2, double vbe, double vbc) {
  Transport t;
  t.iF = 1e-14 * (e1 - 1);
  t.iR = 1e-14 * (e2 - 1);
  t.k = 1 + (vbe - vbc) / 100;
  t.r = 0.01;
  if (t.k < 0.2) {
    t.k = 0.2;
    t.r = 0;
  }
  t.iC = (t.iF - t.iR) * t.k - t.iR / 2;
  t.iB = t.iF / 200 + t.iR / 2;
  return t;
}

}  // namespace

template <class S>
void TrBjt::eval(const double *v, double *f, S &jac, double) {
  const double p = pol;
  const double vbeRaw = p * (v[b] - v[e]);
  const double vbcRaw = p * (v[b] - v[c]);
  const double vbe_ = limited(lim, vbeRaw, vbeLim_);
  const double vbc = limited(lim, vbcRaw, vbcLim_);
  const auto [e1, de1] = tr_amp::exp(vbe_);
  const auto [e2, de2] = tr_amp::exp(vbc);
  const auto [iF, iR, k, r, iC, iB] = transport(e1, e2, vbe_, vbc);
  const double gF = 1e-14 * de1 / kVt, gR = 1e-14 * de2 / kVt;
  const double cA = gF * k + (iF - iR) * r, cB = -gR * k - (iF - iR) * r - gR / 2;
  const double bA = gF / 200, bB = gR / 2;
  const double eA = -(cA + bA), eB = -(cB + bB);
  if (vbe_ == vbeRaw && vbc == vbcRaw) {
    f[c] += p * iC;
    f[b] += p * iB;
    f[e] -= p * (iC + iB);
  } else {
    // Linearised at the limited junction voltages.
    const double dA = vbeRaw - vbe_, dB = vbcRaw - vbc;
    f[c] += p * (iC + cA * dA + cB * dB);
    f[b] += p * (iB + bA * dA + bB * dB);
    f[e] -= p * (iC + iB - eA * dA - eB * dB);
  }
  auto row = [&](int x, double dA, double dB) {
    jac.add(x, b, dA + dB);
    jac.sub(x, e, dA);
    jac.sub(x, c, dB);
  };
  row(c, cA, cB);
  row(b, bA, bB);
  row(e, eA, eB);
  ic = iC;
  ib = iB;
  vbe = vbe_;
  vce = vbe_ - vbc;
}
TR_NET_ELEMENT(TrBjt)

void TrBjt::currents(const double *v, double &iC, double &iB) {
  // eval's currents where no junction is limited, without the derivatives.
  const double p = pol;
  const double vbe_ = p * (v[b] - v[e]);
  const double vbc = p * (v[b] - v[c]);
  const Transport t = transport(tr_amp::exp(vbe_).first, tr_amp::exp(vbc).first, vbe_, vbc);
  iC = t.iC;
  iB = t.iB;
  ic = iC;
  ib = iB;
  vbe = vbe_;
  vce = vbe_ - vbc;
}

void TrBjt::limitFrom(const std::vector<double> &v) {
  vbeLim_ = pol * (v[static_cast<size_t>(b)] - v[static_cast<size_t>(e)]);
  vbcLim_ = pol * (v[static_cast<size_t>(b)] - v[static_cast<size_t>(c)]);
}

namespace {

// A gate voltage's change per pass, held to half a volt near the threshold and more
// above it (a simple form of SPICE's FET limit).
inline double fetLimited(Limiter *lim, double vNew, double &vOld) {
  if (!lim || !lim->on) return vNew;
  const double most = 0.5 + 0.5 * std::fabs(vOld - 2.0);
  const double v = std::clamp(vNew, vOld - most, vOld + most);
  if (v != vNew) ++lim->hits;
  vOld = v;
  return v;
}

}  // namespace

namespace {

// The square law: the drain current at the overdrive and Vds (Vds ≥ 0), and its slopes.
inline void mosLaw(double vov, double vds, double &iD, double &gm, double &gds) {
  if (!(vov > 0)) return;
  const double m = 1 + 0.01 * vds;
  if (vds >= vov) {
    iD = 0.02 * vov * vov * m;
    gm = 0.04 * vov * m;
    gds = 0.02 * vov * vov * 0.01;
  } else {
    const double id0 = 0.04 * (vov * vds - vds * vds / 2);
    iD = id0 * m;
    gm = 0.04 * vds * m;
    gds = 0.04 * (vov - vds) * m + 0.01 * id0;
  }
}

}  // namespace

template <class S>
void TrMos::eval(const double *v, double *f, S &jac, double) {
  // With limiting, the gate and drain are read as their limited voltages against the
  // source, and the currents linearised there.
  const double vsN = v[s];
  const double vgsRaw = v[g] - vsN, vgdRaw = v[g] - v[d];
  const double vgsL = fetLimited(lim, vgsRaw, vgsLim_);
  const double vgdL = fetLimited(lim, vgdRaw, vgdLim_);
  const double vgN = vsN + vgsL, vdN = vgN - vgdL;
  const bool lim_ = vgsL != vgsRaw || vgdL != vgdRaw;
  auto V = [&](int k) { return k == g ? (lim_ ? vgN : v[g]) : k == d ? (lim_ ? vdN : v[d]) : v[k]; };
  const bool reversed = V(d) < V(s);
  const int dD = reversed ? s : d, sS = reversed ? d : s;
  const double vov = V(g) - V(sS) - 2.0;
  const double vds_ = V(dD) - V(sS);
  double iD = 0, gm = 0, gds = 0;
  mosLaw(vov, vds_, iD, gm, gds);
  double i = iD;
  if (lim_) {
    // dI/dv of the drain-side current by each node, applied to the distance from the limited point.
    const double dg = v[g] - vgN;
    const double dd = v[d] - vdN;
    const double byG = gm, byDD = gds;
    i += byG * dg + (dD == d ? byDD * dd : -(gm + gds) * dd);
  }
  f[dD] += i;
  f[sS] -= i;
  jac.add(dD, g, gm);
  jac.sub(dD, sS, gm + gds);
  jac.add(dD, dD, gds);
  jac.sub(sS, g, gm);
  jac.add(sS, sS, gm + gds);
  jac.sub(sS, dD, gds);
  if (!reversed) {
    id = iD;
    vgs = V(g) - V(s);
    vds = vds_;
  }
}
TR_NET_ELEMENT(TrMos)

void TrMos::limitFrom(const std::vector<double> &v) {
  vgsLim_ = v[static_cast<size_t>(g)] - v[static_cast<size_t>(s)];
  vgdLim_ = v[static_cast<size_t>(g)] - v[static_cast<size_t>(d)];
}

int OpAmp::region(const double *v) const {
  // The same tests as eval: beyond them tanh, the soft rails and their slopes are constant
  // or straight.
  const double gm = model.gain / OpAmpModel::rInt;
  const double u = gm * (v[p] - v[n] + model.vos) / OpAmpModel::imax;
  const double w = v[mid];
  const double zh = (w - hi) / 0.03, zl = (lo - w) / 0.03;
  auto far = [](double z, double lim) { return z > lim || z < -lim; };
  if (!far(u, 20) || !far(zh, 30) || !far(zl, 30)) return -1;
  const int rail = w > hi + 0.05 ? 1 : w < lo - 0.05 ? 2 : 0;
  return (u > 20 ? 1 : 0) | (zh > 30 ? 2 : 0) | (zl > 30 ? 4 : 0) | rail << 3;
}

int OpAmp::outRegion(const double *v) const {
  const double w = v[mid];
  // More than 30 · 0.03 V inside both limits: the usual case, decided at once.
  if (w < hi - 1 && w > lo + 1) return 0;
  const double zh = (w - hi) / 0.03, zl = (lo - w) / 0.03;
  auto far = [](double z, double lim) { return z > lim || z < -lim; };
  if (!far(zh, 30) || !far(zl, 30)) return -1;
  const int rail = w > hi + 0.05 ? 1 : w < lo - 0.05 ? 2 : 0;
  return (zh > 30 ? 2 : 0) | (zl > 30 ? 4 : 0) | rail << 3;
}

template <class S>
void OpAmp::eval(const double *v, double *f, S &jac, double) {
  const double gm = model.gain / OpAmpModel::rInt;  // 1e-3 S: gm · Rint is the open-loop gain
  constexpr double imax = OpAmpModel::imax;
  const double vd = v[p] - v[n] + model.vos;
  const double u = gm * vd / imax;
  const double T = opTanh(u);
  f[mid] -= imax * T;
  jac.sub(mid, p, gm * (1 - T * T));
  jac.add(mid, n, gm * (1 - T * T));

  const double w = v[mid];
  if (w > hi + 0.05) {
    f[mid] += 0.01 * (w - hi - 0.05);
    jac.add(mid, mid, 0.01);
  } else if (w < lo - 0.05) {
    f[mid] += 0.01 * (w - lo + 0.05);
    jac.add(mid, mid, 0.01);
  }

  auto sp = [](double z) { return z > 30 ? z : z < -30 ? 0.0 : std::log1p(std::exp(z)); };
  auto sig = [](double z) { return z > 30 ? 1.0 : z < -30 ? 0.0 : 1 / (1 + std::exp(-z)); };
  const double zh = (w - hi) / 0.03, zl = (lo - w) / 0.03;
  const double vs = w - 0.03 * sp(zh) + 0.03 * sp(zl);
  const double gOut = 1 / model.rOut;
  f[out] += gOut * (v[out] - vs);
  jac.add(out, out, gOut);
  jac.sub(out, mid, gOut * (1 - sig(zh) - sig(zl)));
}
TR_NET_ELEMENT(OpAmp)

#undef TR_NET_ELEMENT

// ---------------------------------------------------------------------------
// The net

TrNet::TrNet() {
  names.emplace_back("gnd");
  fixed.emplace_back(0, [](double) { return 0.0; });
}

int TrNet::node(std::string_view name) {
  const int k = idx(name);
  if (k >= 0) return k;
  names.emplace_back(name);
  return static_cast<int>(names.size()) - 1;
}

int TrNet::idx(std::string_view name) const {
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k] == name) return static_cast<int>(k);
  return -1;
}

double TrNet::at(std::string_view name) const {
  const int k = idx(name);
  if (k < 0 || static_cast<size_t>(k) >= v.size()) return 0;
  return v[static_cast<size_t>(k)];
}

void TrNet::res(std::string_view a_, std::string_view b_, double ohms) {
  const int na = node(a_), nb = node(b_);
  els.push_back(std::make_unique<Res>(na, nb, 1 / ohms));
}

void TrNet::cap(std::string_view a_, std::string_view b_, double farads) {
  const int na = node(a_), nb = node(b_);
  auto c = std::make_unique<Cap>(na, nb, farads);
  dyns.push_back(c.get());
  els.push_back(std::move(c));
}

void TrNet::capTr(std::string_view a_, std::string_view b_, double farads) {
  const int na = node(a_), nb = node(b_);
  auto c = std::make_unique<CapTr>(na, nb, farads);
  dyns.push_back(c.get());
  els.push_back(std::move(c));
}

Ind &TrNet::ind(std::string_view a_, std::string_view b_, double henries) {
  const int na = node(a_), nb = node(b_);
  auto l = std::make_unique<Ind>(na, nb, henries);
  Ind &ref = *l;
  dyns.push_back(l.get());
  els.push_back(std::move(l));
  return ref;
}

void TrNet::diode(std::string_view anode, std::string_view cathode) {
  const int na = node(anode), nc = node(cathode);
  els.push_back(std::make_unique<Diode>(na, nc));
  els.back()->lim = lim_.get();
}

TrBjt &TrNet::bjt(std::string_view c, std::string_view b, std::string_view e, bool pnp) {
  const int nc = node(c), nb = node(b), ne = node(e);
  auto t = std::make_unique<TrBjt>(nc, nb, ne, pnp ? -1 : 1);
  t->lim = lim_.get();
  TrBjt &ref = *t;
  els.push_back(std::move(t));
  return ref;
}

TrMos &TrNet::nmos() {
  const int nd = node("d"), ng = node("g"), ns = node("s");
  auto t = std::make_unique<TrMos>(nd, ng, ns);
  t->lim = lim_.get();
  TrMos &ref = *t;
  els.push_back(std::move(t));
  return ref;
}

void TrNet::opamp(std::string_view p, std::string_view n, double hi, double lo, bool trPole) {
  const int np = node(p), nn = node(n), nm = node("out~oa"), no = node("out");
  els.push_back(std::make_unique<OpAmp>(np, nn, nm, no, hi, lo));
  res("out~oa", "gnd", OpAmpModel::rInt);
  if (trPole)
    capTr("out~oa", "gnd", OpAmpModel::c1);
  else
    cap("out~oa", "gnd", OpAmpModel::c1);
}

const NodeFn &TrNet::fix(std::string_view name, NodeFn fn) {
  const int k = node(name);
  for (auto &[n, g] : fixed)
    if (n == k) {
      g = std::move(fn);
      return g;
    }
  fixed.emplace_back(k, std::move(fn));
  return fixed.back().second;
}

bool TrNet::isFixed(int k) const {
  for (const auto &[n, g] : fixed)
    if (n == k) return true;
  return false;
}

void TrNet::finish() {
  const int N = static_cast<int>(names.size());
  v.assign(static_cast<size_t>(N), 0.0);
  f.assign(static_cast<size_t>(N), 0.0);
  save.assign(static_cast<size_t>(N), 0.0);
  j.size(N, N);
  unk.clear();
  unkOf_.assign(static_cast<size_t>(N), -1);
  for (int k = 0; k < N; ++k)
    if (!isFixed(k)) {
      unkOf_[static_cast<size_t>(k)] = static_cast<int>(unk.size());
      unk.push_back(k);
    }
  const int n = static_cast<int>(unk.size());
  a.size(n, n + 1);
  rhs.assign(static_cast<size_t>(n), 0.0);
  rows_.assign(static_cast<size_t>(n), nullptr);
  isLin_.clear();
  nonlin_.clear();
  for (const auto &e : els) {
    isLin_.push_back(e->linear());
    if (!e->linear()) nonlin_.push_back(e.get());
  }
  regions_.assign(nonlin_.size(), -1);
  caps_.clear();
  for (Dyn *d : dyns)
    if (auto *c = dynamic_cast<Cap *>(d)) caps_.push_back(c);
  onlyCaps_ = caps_.size() == dyns.size();
  hLast_ = 0;
  linear_ = std::all_of(isLin_.begin(), isLin_.end(), [](char l) { return l != 0; });
  linKept_ = false;
  linA_.assign(static_cast<size_t>(n) * static_cast<size_t>(n + 1), 0.0);
  fLin_.assign(static_cast<size_t>(N), 0.0);
  factored_ = false;
  lu_.size(n, n + 1);
  luRows_.assign(static_cast<size_t>(n), nullptr);
  perm_.assign(static_cast<size_t>(n), 0);
}

bool TrNet::factor(int n) {
  // As solve eliminates, on a copy of a's matrix; each multiplier is kept where it zeroed
  // its element, a column that elimination never reads again.
  double **r = luRows_.data();
  for (int i = 0; i < n; ++i) {
    r[i] = lu_[i];
    std::copy(a[i], a[i] + n, r[i]);
  }
  for (int i = 0; i < n; ++i) {
    int p = i;
    double best = std::fabs(r[i][i]);
    for (int row = i + 1; row < n; ++row)
      if (std::fabs(r[row][i]) > best) {
        best = std::fabs(r[row][i]);
        p = row;
      }
    if (best < 1e-30) return false;
    std::swap(r[p], r[i]);
    perm_[static_cast<size_t>(i)] = p;
    const double *piv = r[i];
    for (int row = i + 1; row < n; ++row) {
      double *x = r[row];
      const double fac = x[i] / piv[i];
      x[i] = fac;
      if (fac == 0) continue;
      for (int c = i + 1; c < n; ++c) x[c] -= piv[c] * fac;
    }
  }
  return true;
}

namespace {

// The step's length in ticks is a difference of two large times and wanders by up to a
// few 1e-8 of itself from step to step (a 1.8-tick step two seconds in): within 1e-7 it
// counts as the same. A Jacobian that much off changes nothing Newton converges to, and a
// linear step's answer by less than 1e-7 of that step's change.
bool sameX(double x, double kept) { return x == kept || std::fabs(x - kept) <= 1e-7 * std::fabs(kept); }

}  // namespace

namespace {

// Forward and back substitution with kept factors (the multipliers left of the diagonal),
// b in place; N > 0 fixes n at compile time for the small systems, as in eliminate. With
// Inv the pivots' reciprocals are given: a multiplication in place of each division, which
// the chord passes can afford (their factors are approximate anyway).
template <int N, bool Inv = false>
void substitute(int n, double *const *r, double *b, const double *inv = nullptr) {
  const int m = N > 0 ? N : n;
#pragma GCC unroll 8
  for (int i = 0; i < m; ++i)
#pragma GCC unroll 8
    for (int row = i + 1; row < m; ++row) b[row] -= b[i] * r[row][i];
#pragma GCC unroll 8
  for (int k = m - 1; k >= 0; --k) {
    const double *q = r[k];
    double s = b[k];
#pragma GCC unroll 8
    for (int c = k + 1; c < m; ++c) s -= q[c] * b[c];
    if constexpr (Inv)
      b[k] = s * inv[k];
    else
      b[k] = s / q[k];
  }
}

}  // namespace

// The unknowns' residuals at v, negated (the right-hand side of a pass with kept factors).
void TrNet::residual(int n, double x, double *b) {
  std::fill(f.begin(), f.end(), 0.0);
  double *fv = f.data();
  const double *vv = v.data();
  for (auto &e : els) e->flows(vv, fv, x);
  for (int k = 0; k < n; ++k) {
    const size_t d = static_cast<size_t>(unk[static_cast<size_t>(k)]);
    b[k] = -(f[d] + 1e-12 * v[d]);
  }
}

bool TrNet::linearStep(double t, double x) {
  // Linear: the first Newton pass lands on the solution, and the matrix changes only with
  // x, so the factors of the last step serve while x stays (sameX).
  for (auto &[k, fn] : fixed) v[static_cast<size_t>(k)] = fn(t);
  ++passes;
  const int n = static_cast<int>(unk.size());
  double *b = rhs.data();
  if (!factored_ || !sameX(x, xFactored_)) {
    assemble(n, x);
    factored_ = factor(n);
    if (!factored_) return false;
    xFactored_ = x;
    for (int k = 0; k < n; ++k) b[k] = a[k][n];
  } else {
    residual(n, x, b);
  }
  for (int i = 0; i < n; ++i) std::swap(b[perm_[static_cast<size_t>(i)]], b[i]);
  double *const *r = luRows_.data();
  switch (n) {
    case 1: substitute<1>(n, r, b); break;
    case 2: substitute<2>(n, r, b); break;
    case 3: substitute<3>(n, r, b); break;
    case 4: substitute<4>(n, r, b); break;
    case 5: substitute<5>(n, r, b); break;
    case 6: substitute<6>(n, r, b); break;
    case 7: substitute<7>(n, r, b); break;
    default: substitute<0>(n, r, b); break;
  }
  for (int l = 0; l < n; ++l)
    if (!(std::fabs(b[l]) <= 1e4)) return false;
  for (int l = 0; l < n; ++l) v[static_cast<size_t>(unk[static_cast<size_t>(l)])] += b[l];
  return true;
}

namespace {

// Gaussian elimination of the augmented rows r (m of m + 1), partial pivoting, into x.
// Rows are exchanged by their pointers; columns left of the pivot are never read again,
// so neither exchanging nor eliminating touches them. N > 0 fixes m at compile time,
// which lets the small systems' loops unroll; the arithmetic is the same either way.
template <int N>
bool eliminate(int n, double **r, double *x) {
  const int m = N > 0 ? N : n;
#pragma GCC unroll 8
  for (int i = 0; i < m; ++i) {
    int p = i;
    double best = std::fabs(r[i][i]);
#pragma GCC unroll 8
    for (int row = i + 1; row < m; ++row)
      if (std::fabs(r[row][i]) > best) {
        best = std::fabs(r[row][i]);
        p = row;
      }
    if (best < 1e-30) return false;
    std::swap(r[p], r[i]);
    const double *piv = r[i];
#pragma GCC unroll 8
    for (int row = i + 1; row < m; ++row) {
      double *q = r[row];
      const double fac = q[i] / piv[i];
      if (fac == 0) continue;
#pragma GCC unroll 8
      for (int c = i + 1; c <= m; ++c) q[c] -= piv[c] * fac;
    }
  }
#pragma GCC unroll 8
  for (int k = m - 1; k >= 0; --k) {
    const double *q = r[k];
    double s = q[m];
#pragma GCC unroll 8
    for (int c = k + 1; c < m; ++c) s -= q[c] * x[c];
    x[k] = s / q[k];
  }
  return true;
}

}  // namespace

bool solveRows(int n, double **r, double *x) {
  switch (n) {
    case 0: return true;
    case 1: return eliminate<1>(n, r, x);
    case 2: return eliminate<2>(n, r, x);
    case 3: return eliminate<3>(n, r, x);
    case 4: return eliminate<4>(n, r, x);
    case 5: return eliminate<5>(n, r, x);
    case 6: return eliminate<6>(n, r, x);
    case 7: return eliminate<7>(n, r, x);
    default: return eliminate<0>(n, r, x);
  }
}

bool TrNet::solve(int n) {
  double **r = rows_.data();
  for (int i = 0; i < n; ++i) r[i] = a[i];
  return solveRows(n, r, rhs.data());
}

// Loads every element at the present voltages into the reduced system of the unknown
// nodes in a, with a tiny conductance to ground on each. The linear elements' part of the
// matrix depends on x alone: it is kept and copied in, and they add only their currents.
void TrNet::assemble(int n, double x) {
  std::fill(f.begin(), f.end(), 0.0);
  const size_t cells = static_cast<size_t>(n) * static_cast<size_t>(n + 1);
  if (!linKept_ || !sameX(x, linX_)) {
    a.zero();
    UnkSink sink{a[0], unkOf_.data(), n + 1};
    std::fill(fLin_.begin(), fLin_.end(), 0.0);
    for (size_t e = 0; e < els.size(); ++e)
      if (isLin_[e]) els[e]->stamp(v.data(), fLin_.data(), sink, x);
    for (int k = 0; k < n; ++k) a[k][k] += 1e-12;
    if (cells > 0) std::copy(a[0], a[0] + cells, linA_.begin());
    linX_ = x;
    linKept_ = true;
  } else if (cells > 0) {
    std::copy(linA_.begin(), linA_.end(), a[0]);
  }
  UnkSink sink{a[0], unkOf_.data(), n + 1};
  double *fv = f.data();
  const double *vv = v.data();
  for (size_t e = 0; e < els.size(); ++e)
    if (isLin_[e])
      els[e]->flows(vv, fv, x);
    else
      els[e]->stamp(vv, fv, sink, x);
  for (int k = 0; k < n; ++k) {
    const int d = unk[static_cast<size_t>(k)];
    a[k][n] = -(f[static_cast<size_t>(d)] + 1e-12 * v[static_cast<size_t>(d)]);
  }
}

bool TrNet::newton(int count, double t, double x) {
  for (auto &[k, fn] : fixed) v[static_cast<size_t>(k)] = fn(t);
  const int budget = dampedRetry ? 3 * count : count;
  const int n = static_cast<int>(unk.size());
  for (int i = 0; i < budget; ++i) {
    ++passes;
    assemble(n, x);
    if (!solve(n)) return false;
    // Where every nonlinear element sits in an affine stretch, the system is affine there
    // and a whole Newton step lands on its solution; if the step also ends in the same
    // stretches (convex, so it never left them), the next pass would only confirm it.
    const bool affine = affineStop_ && i < count && affineRegions();
    double largest = 0;
    for (int l = 0; l < n; ++l) {
      double dx = rhs[static_cast<size_t>(l)];
      if (std::isnan(dx) || std::fabs(dx) > 1e4) return false;
      largest = std::max(largest, std::fabs(dx));
      if (i < count)
        dx = std::clamp(dx, -0.5, 0.5);
      else
        dx = std::clamp(dx * 0.3, -0.05, 0.05);
      v[static_cast<size_t>(unk[static_cast<size_t>(l)])] += dx;
    }
    if (largest < 1e-7) return true;
    if (affine && largest <= 0.5) {
      bool same = true;
      for (size_t e = 0; e < nonlin_.size() && same; ++e) same = nonlin_[e]->region(v.data()) == regions_[e];
      if (same) return true;
    }
  }
  return false;
}

bool TrNet::affineRegions() {
  if (nonlin_.empty()) return false;
  for (size_t e = 0; e < nonlin_.size(); ++e)
    if ((regions_[e] = nonlin_[e]->region(v.data())) < 0) return false;
  return true;
}

bool TrNet::newtonLimited(int count, double t, double x, const std::vector<double> *from, double lambda) {
  for (auto &[k, fn] : fixed) {
    const size_t i = static_cast<size_t>(k);
    v[i] = from ? (*from)[i] + lambda * (fn(t) - (*from)[i]) : fn(t);
  }
  for (auto &e : els) e->limitFrom(v);
  lim_->on = true;
  const int n = static_cast<int>(unk.size());
  bool ok = false;
  for (int i = 0; i < count && !ok; ++i) {
    ++passes;
    lim_->hits = 0;
    assemble(n, x);
    if (!solve(n)) break;
    double largest = 0;
    bool bad = false;
    for (int l = 0; l < n; ++l) {
      const double dx = rhs[static_cast<size_t>(l)];
      if (!std::isfinite(dx)) bad = true;
      largest = std::max(largest, std::fabs(dx));
    }
    if (bad) break;
    // The whole update shrinks together, keeping Newton's direction; the junctions
    // themselves are held back by their limits.
    const double scale = largest > 10 ? 10 / largest : 1.0;
    for (int l = 0; l < n; ++l) v[static_cast<size_t>(unk[static_cast<size_t>(l)])] += scale * rhs[static_cast<size_t>(l)];
    ok = largest < 1e-7 && lim_->hits == 0;
  }
  lim_->on = false;
  return ok;
}

bool TrNet::stepOnce(double t0, double t1) {
  const double x = 7.2e7 / (t1 - t0);
  save = v;
  if (linear_) {
    if (linearStep(t1, x)) return true;
    v = save;
  }
  affineStop_ = true;
  const bool ok = newton(plainPasses, t1, x);
  affineStop_ = false;
  if (ok) return true;
  v = save;
  if (limitedPasses > 0 && newtonLimited(limitedPasses, t1, x)) {
    ++rescued;
    return true;
  }
  v = save;
  return false;
}

void TrNet::guess(double h) {
  // Each unknown goes on along the last step's line.
  if (!predict || hLast_ <= 0) return;
  const double r = h / hLast_;
  for (const int k : unk) {
    const size_t i = static_cast<size_t>(k);
    v[i] += r * (v[i] - back_[i]);
  }
}

bool TrNet::keep(double maxMove) {
  for (size_t l = 0; l < unk.size(); ++l) {
    const size_t k = static_cast<size_t>(unk[l]);
    if (!(std::fabs(v[k] - save[k]) <= maxMove)) return false;
  }
  return true;
}

bool TrNet::tryStep(double t0, double t1, double maxMove, int count) {
  const double x = 7.2e7 / (t1 - t0);
  save = v;
  guess(t1 - t0);
  const bool damped = dampedRetry;
  dampedRetry = false;
  const bool ok = newton(count, t1, x) && keep(maxMove);
  dampedRetry = damped;
  if (!ok) {
    v = save;
    return false;
  }
  accepted(t1 - t0, save);
  return true;
}

void TrNet::keepSlots(int count) {
  const size_t n = unk.size();
  slotInvM_.resize(static_cast<size_t>(count) * n * n);
  slotOk_.assign(static_cast<size_t>(count), 0);
  keptD_.assign(n, 0.0);
  keptC_.assign(n, 0.0);
  buildKept();
}

bool TrNet::refreshSlot(int s, double t0, double t1) {
  const auto slot = static_cast<size_t>(s);
  if (slot >= slotOk_.size()) return false;
  const double x = 7.2e7 / (t1 - t0);
  const int n = static_cast<int>(unk.size());
  if (!sameX(x, slotX_)) std::fill(slotOk_.begin(), slotOk_.end(), 0);
  slotX_ = x;
  slotH_ = t1 - t0;
  assemble(n, x);
  factored_ = false;
  slotOk_[slot] = factor(n);
  if (!slotOk_[slot]) return false;
  // The inverse itself, column by column from the factors: a pass then multiplies by it,
  // n independent sums, where substituting is one long chain of dependent steps.
  const size_t un = static_cast<size_t>(n);
  double *inv = &slotInvM_[slot * un * un];
  double *b = rhs.data();
  for (size_t col = 0; col < un; ++col) {
    std::fill(b, b + n, 0.0);
    b[col] = 1;
    for (int i = 0; i < n; ++i) std::swap(b[perm_[static_cast<size_t>(i)]], b[i]);
    substitute<0>(n, luRows_.data(), b);
    for (size_t row = 0; row < un; ++row) inv[row * un + col] = b[row];
  }
  return true;
}

void TrNet::buildKept() {
  keptOk_ = false;
  capRows_.clear();
  if (!onlyCaps_) return;
  const int n = static_cast<int>(unk.size());
  const size_t N = v.size();
  const auto un = static_cast<size_t>(n);
  std::vector<double> G(un * N, 0.0), C(un * N, 0.0);  // row-major
  // G column by column: the other linear elements' currents (those of the capacitors are
  // nothing at x = 0) with that node alone at 1 V. They are linear, so this is their matrix.
  std::vector<double> unit(N, 0.0), cur(N, 0.0);
  for (size_t jn = 0; jn < N; ++jn) {
    unit[jn] = 1;
    std::fill(cur.begin(), cur.end(), 0.0);
    for (size_t e = 0; e < els.size(); ++e)
      if (isLin_[e]) els[e]->flows(unit.data(), cur.data(), 0);
    unit[jn] = 0;
    for (size_t k = 0; k < un; ++k) {
      const auto d = static_cast<size_t>(unk[k]);
      G[k * N + jn] = cur[d] + (d == jn ? 1e-12 : 0.0);
    }
  }
  for (Cap *c : caps_) {
    const int ra = unkOf_[static_cast<size_t>(c->a)], rb = unkOf_[static_cast<size_t>(c->b)];
    const auto a = static_cast<size_t>(c->a), b = static_cast<size_t>(c->b);
    if (ra >= 0) {
      C[static_cast<size_t>(ra) * N + a] += c->c;
      C[static_cast<size_t>(ra) * N + b] -= c->c;
    }
    if (rb >= 0) {
      C[static_cast<size_t>(rb) * N + b] += c->c;
      C[static_cast<size_t>(rb) * N + a] -= c->c;
    }
    capRows_.push_back({c, ra, rb});
  }
  // C's cells over the unknowns alone (a correction moves no fixed node), for a net small
  // enough for the blocks' local sums.
  capU_.clear();
  for (size_t k = 0; k < un; ++k)
    for (size_t l = 0; l < un; ++l)
      if (const double c = C[k * N + static_cast<size_t>(unk[l])]; c != 0)
        capU_.push_back({static_cast<int>(k), static_cast<int>(l), c});
  // Kept by rows, only the cells that are not zero; ground (node 0, fixed at 0 V) never
  // counts.
  rowStart_.assign(1, 0);
  cols_.clear();
  cellG_.clear();
  cellC_.clear();
  for (size_t k = 0; k < un; ++k) {
    for (size_t jn = 1; jn < N; ++jn) {
      if (G[k * N + jn] != 0 || C[k * N + jn] != 0) {
        cols_.push_back(static_cast<int>(jn));
        cellG_.push_back(G[k * N + jn]);
        cellC_.push_back(C[k * N + jn]);
      }
    }
    rowStart_.push_back(static_cast<int>(cols_.size()));
  }
  // Where every nonlinear element is a transistor, their currents are taken by direct
  // calls, and only their nodes are cleared and gathered.
  bjts_.clear();
  nlNodes_.clear();
  for (El *e : nonlin_) {
    auto *t = dynamic_cast<TrBjt *>(e);
    if (!t) {
      bjts_.clear();
      nlNodes_.clear();
      break;
    }
    bjts_.push_back(t);
    bjtRow_ = {unkOf_[static_cast<size_t>(t->c)], unkOf_[static_cast<size_t>(t->b)], unkOf_[static_cast<size_t>(t->e)]};
    for (const int k : {t->c, t->b, t->e})
      if (std::none_of(nlNodes_.begin(), nlNodes_.end(), [k](const std::pair<int, int> &p) { return p.first == k; }))
        nlNodes_.emplace_back(k, unkOf_[static_cast<size_t>(k)]);
  }
  keptOk_ = un <= kMaxU;
}

namespace {

// d = M·b for the u × u matrix M (rows of u); U > 0 fixes u at compile time, which lets
// the loops unroll.
template <int U>
void invTimes(size_t u, const double *__restrict M, const double *__restrict b, double *__restrict d) {
  const size_t m = U > 0 ? static_cast<size_t>(U) : u;
#pragma GCC unroll 8
  for (size_t r = 0; r < m; ++r) {
    double s = 0;
#pragma GCC unroll 8
    for (size_t c = 0; c < m; ++c) s += M[r * m + c] * b[c];
    d[r] = s;
  }
}

}  // namespace

// residual from the kept matrices, at the voltages vk: the same currents summed in another
// order. The capacitors' history is that of the voltages vprev, or their own where none.
void TrNet::residualKept(int n, double x, double *b, const double *vk, const double *vprev) {
  const auto un = static_cast<size_t>(n);
  const double *__restrict vv = vk ? vk : v.data();
  const int *__restrict start = rowStart_.data(), *__restrict col = cols_.data();
  const double *__restrict g = cellG_.data(), *__restrict k = cellC_.data();
  if (vprev) {
    const double *__restrict vp = vprev;
    for (size_t r = 0; r < un; ++r) {
      double sg = 0, sc = 0;
      for (int e = start[r]; e < start[r + 1]; ++e) {
        const int q = col[e];
        sg += g[e] * vv[q];
        sc += k[e] * (vv[q] - vp[q]);
      }
      b[r] = -(sg + x * sc);
    }
  } else {
    double *__restrict c = keptC_.data();
    std::fill(c, c + n, 0.0);
    for (const CapRow &r : capRows_) {
      const double h = r.cap->c * r.cap->vHist;
      if (r.ra >= 0) c[r.ra] -= h;
      if (r.rb >= 0) c[r.rb] += h;
    }
    for (size_t r = 0; r < un; ++r) {
      double sg = 0, sc = c[r];
      for (int e = start[r]; e < start[r + 1]; ++e) {
        const double ve = vv[col[e]];
        sg += g[e] * ve;
        sc += k[e] * ve;
      }
      b[r] = -(sg + x * sc);
    }
  }
  // b holds the linear currents negated: the others are taken off in turn, which rounds as
  // negating the whole sum would.
  if (bjts_.size() == 1 && !lim_->on) {
    // One transistor: its currents straight into its rows, as the gathering below adds them.
    TrBjt &t = *bjts_[0];
    double iC, iB;
    t.currents(vv, iC, iB);
    const double p = t.pol;
    if (bjtRow_[0] >= 0) b[bjtRow_[0]] -= p * iC;
    if (bjtRow_[1] >= 0) b[bjtRow_[1]] -= p * iB;
    if (bjtRow_[2] >= 0) b[bjtRow_[2]] -= -(p * (iC + iB));
  } else if (!bjts_.empty()) {
    double *__restrict fv = f.data();
    for (const auto &[node, row] : nlNodes_) fv[node] = 0;
    for (TrBjt *t : bjts_) t->TrBjt::flows(vv, fv, x);
    for (const auto &[node, row] : nlNodes_)
      if (row >= 0) b[row] -= fv[node];
  } else if (!nonlin_.empty()) {
    double *__restrict fv = f.data();
    std::fill(f.begin(), f.end(), 0.0);
    for (El *e : nonlin_) e->flows(vv, fv, x);
    const int *__restrict u = unk.data();
    for (size_t r = 0; r < un; ++r) b[r] -= fv[u[r]];
  }
}


template <int U>
int TrNet::correct(int m, const double *h, const int *slots, double *p, double tol) {
  const size_t N = v.size();
  const size_t un = U > 0 ? static_cast<size_t>(U) : unk.size();
  const int *__restrict u = unk.data();
  const CapCell *__restrict cu = capU_.data();
  const size_t cells = capU_.size();
  double *__restrict dn = keptD_.data();
  constexpr size_t kS = U > 0 ? static_cast<size_t>(U) : kMaxU;
  double *__restrict dPrev = keptC_.data();  // the step before's correction
  int kept = 0;
  const size_t invSize = un * un;
  // Where a period has thousands of samples their inverses lie far beyond the caches: the
  // next ones are asked for ahead of their turn.
  auto fetch = [&](int k) {
    const char *q = reinterpret_cast<const char *>(&slotInvM_[static_cast<size_t>(slots[k]) * invSize]);
    for (size_t o = 0; o < invSize * sizeof(double); o += 64) __builtin_prefetch(q + o);
  };
  for (int k = 0; k < std::min(m, 2); ++k) fetch(k);
  for (int k = 0; k < m; ++k) {
    if (k + 2 < m) fetch(k + 2);
    const double x = 7.2e7 / h[k];
    double *__restrict b = &blockB_[static_cast<size_t>(k) * un];
    if (k > 0) {
      double s[kS] = {};
      for (size_t e = 0; e < cells; ++e) s[cu[e].row] += cu[e].c * dPrev[cu[e].col];
#pragma GCC unroll 8
      for (size_t r = 0; r < un; ++r) b[r] += x * s[r];
    }
    invTimes<U>(un, &slotInvM_[static_cast<size_t>(slots[k]) * un * un], b, dn);
    double largest = 0;
#pragma GCC unroll 8
    for (size_t l = 0; l < un; ++l) largest = std::max(largest, std::fabs(dn[l]));
    if (!(largest < tol)) break;
    double *__restrict pk = p + static_cast<size_t>(k) * N;
#pragma GCC unroll 8
    for (size_t l = 0; l < un; ++l) {
      pk[u[l]] += dn[l];
      dPrev[l] = dn[l];
    }
    ++kept;
  }
  return kept;
}

int TrNet::keptBlock(int count, const double *h, const int *slots, double *p, double tol) {
  if (!keptOk_ || predict || count <= 0) return 0;
  const size_t N = v.size();
  const int n = static_cast<int>(unk.size());
  const auto un = static_cast<size_t>(n);
  int m = 0;
  while (m < count) {
    if (!slotReady(slots[m], h[m])) break;
    ++m;
  }
  if (m == 0) return 0;
  // Every step's residual at its prediction, with the step before's prediction as its
  // history: none waits for another's correction.
  blockB_.resize(static_cast<size_t>(m) * un);
  for (int k = 0; k < m; ++k)
    residualKept(n, 7.2e7 / h[k], &blockB_[static_cast<size_t>(k) * un], p + static_cast<size_t>(k) * N,
                  k > 0 ? p + static_cast<size_t>(k - 1) * N : nullptr);
  // Then the corrections in turn: the one before enters through the capacitors' history,
  // x · C · d. A step whose update is not below tol ends the block before it.
  int kept = 0;
  switch (n) {
    case 4: kept = correct<4>(m, h, slots, p, tol); break;
    case 5: kept = correct<5>(m, h, slots, p, tol); break;
    case 6: kept = correct<6>(m, h, slots, p, tol); break;
    case 7: kept = correct<7>(m, h, slots, p, tol); break;
    default: kept = correct<0>(m, h, slots, p, tol); break;
  }
  if (kept == 0) return 0;
  passes += kept;
  const double *last = p + static_cast<size_t>(kept - 1) * N;
  std::copy(last, last + N, v.begin());
  accepted(h[kept - 1], v);
  return kept;
}

bool TrNet::tryStepKept(double t0, double t1, int s, int count, double tol, const double *fixedAt) {
  const auto slot = static_cast<size_t>(s);
  const double x = 7.2e7 / (t1 - t0);
  if (slot >= slotOk_.size() || !slotOk_[slot] || !sameX(x, slotX_)) return false;
  const int n = static_cast<int>(unk.size());
  const size_t un = static_cast<size_t>(n);
  const double *inv = &slotInvM_[slot * un * un];
  save = v;
  if (fixedAt)
    for (size_t i = 0; i < fixed.size(); ++i) v[static_cast<size_t>(fixed[i].first)] = fixedAt[i];
  else
    for (auto &[k, fn] : fixed) v[static_cast<size_t>(k)] = fn(t1);
  double *b = rhs.data();
  double *d = keptD_.data();
  bool ok = false;
  double last = INFINITY;
  const bool kept = keptOk_;
  for (int pass = 0; pass < count && !ok; ++pass) {
    ++passes;
    if (kept)
      residualKept(n, x, b, nullptr, nullptr);
    else
      residual(n, x, b);
    switch (n) {
      case 4: invTimes<4>(un, inv, b, d); break;
      case 5: invTimes<5>(un, inv, b, d); break;
      case 6: invTimes<6>(un, inv, b, d); break;
      case 7: invTimes<7>(un, inv, b, d); break;
      default: invTimes<0>(un, inv, b, d); break;
    }
    double largest = 0;
    for (int l = 0; l < n; ++l) largest = std::max(largest, std::fabs(d[l]));
    // A first update far above tol: the start or the factors are too far off to be worth
    // another pass. A later one that shrank by less than ten times: the factors are too far
    // off for the update to bound what remains.
    if (!(largest <= (pass == 0 ? 1e3 * tol : 0.1 * last))) break;
    for (int l = 0; l < n; ++l) v[static_cast<size_t>(unk[static_cast<size_t>(l)])] += d[l];
    ok = largest < tol;
    last = largest;
  }
  if (!ok) {
    v = save;
    return false;
  }
  accepted(t1 - t0, save);
  return true;
}

bool TrNet::redBuild(double x) {
  const size_t n = unk.size();
  if (redState_ == 0) {
    redState_ = -1;
    if (!onlyCaps_ || linear_ || nonlin_.empty() || n == 0) return false;
    // The nodes each kind of nonlinear element reads and feeds; any other kind: none kept.
    redTOf_.assign(v.size(), -1);
    redT_.clear();
    redNl_.clear();
    auto touch = [this](int k) {
      redNl_.push_back(k);
      if (unkOf_[static_cast<size_t>(k)] < 0 || redTOf_[static_cast<size_t>(k)] >= 0) return;
      redTOf_[static_cast<size_t>(k)] = static_cast<int>(redT_.size());
      redT_.push_back(k);
    };
    for (El *e : nonlin_) {
      if (auto *t = dynamic_cast<TrBjt *>(e)) {
        for (const int k : {t->c, t->b, t->e}) touch(k);
      } else if (auto *m = dynamic_cast<TrMos *>(e)) {
        for (const int k : {m->d, m->g, m->s}) touch(k);
      } else if (auto *d = dynamic_cast<Diode *>(e)) {
        for (const int k : {d->a, d->b}) touch(k);
      } else {
        return false;
      }
    }
    if (redT_.empty() || redT_.size() > kMaxU) return false;
    // The linear elements' residual by rows, as the kept passes read it.
    if (!keptOk_) buildKept();
    if (!keptOk_) return false;
    redTRow_.clear();
    for (const int k : redT_) redTRow_.push_back(unkOf_[static_cast<size_t>(k)]);
    redF_.assign(v.size(), 0.0);
    redH_.assign(n, 0.0);
    redFix_.clear();
    for (const auto &[k, fn] : fixed)
      if (k != 0) redFix_.push_back(k);

    ctrlOk_ = ctrlBuild();
    redState_ = 1;
    redX_ = 0;
  }
  if (redState_ < 0) return false;
  if (redX_ != 0 && sameX(x, redX_)) return true;
  // The linear elements' matrix over the unknowns at x, inverted column by column.
  const size_t m = redT_.size();
  std::vector<double> A(n * n, 0.0), aug(n * (n + 1));
  for (size_t r = 0; r < n; ++r)
    for (int e = rowStart_[r]; e < rowStart_[r + 1]; ++e)
      if (const int u = unkOf_[static_cast<size_t>(cols_[static_cast<size_t>(e)])]; u >= 0)
        A[r * n + static_cast<size_t>(u)] += cellG_[static_cast<size_t>(e)] + x * cellC_[static_cast<size_t>(e)];
  std::vector<double *> rows(n);
  std::vector<double> col(n);
  redInv_.assign(n * n, 0.0);
  for (size_t c = 0; c < n; ++c) {
    for (size_t r = 0; r < n; ++r) {
      std::copy(&A[r * n], &A[r * n] + n, &aug[r * (n + 1)]);
      aug[r * (n + 1) + n] = r == c ? 1.0 : 0.0;
      rows[r] = &aug[r * (n + 1)];
    }
    if (!solveRows(static_cast<int>(n), rows.data(), col.data())) {
      redX_ = 0;
      return false;
    }
    for (size_t r = 0; r < n; ++r) redInv_[r * n + c] = col[r];
  }
  // The inverse's columns of the touched nodes' rows, row by row, and its block among them.
  redA_ = A;
  const size_t nf = redFix_.size();
  redAf_.assign(n * nf, 0.0);
  for (size_t r = 0; r < n; ++r)
    for (int e = rowStart_[r]; e < rowStart_[r + 1]; ++e)
      for (size_t q = 0; q < nf; ++q)
        if (cols_[static_cast<size_t>(e)] == redFix_[q])
          redAf_[r * nf + q] += cellG_[static_cast<size_t>(e)] + x * cellC_[static_cast<size_t>(e)];
  redInvT_.assign(n * m, 0.0);
  for (size_t r = 0; r < n; ++r)
    for (size_t j = 0; j < m; ++j) redInvT_[r * m + j] = redInv_[r * n + static_cast<size_t>(redTRow_[j])];
  auto byColumns = [](const std::vector<double> &a, size_t rows, size_t cols, std::vector<double> &out) {
    out.resize(rows * cols);
    for (size_t r = 0; r < rows; ++r)
      for (size_t c = 0; c < cols; ++c) out[c * rows + r] = a[r * cols + c];
  };
  byColumns(redA_, n, n, redAc_);
  byColumns(redInv_, n, n, redInvc_);
  byColumns(redAf_, n, nf, redAfc_);
  if (ctrlOk_) ctrlMatrices();
  redZ_.assign(m * m, 0.0);
  for (size_t i = 0; i < m; ++i)
    for (size_t j = 0; j < m; ++j) redZ_[i * m + j] = redInvT_[static_cast<size_t>(redTRow_[i]) * m + j];
  redX_ = x;
  return true;
}

namespace {

// out[r] = Σ_l M[r][l]·x[l] added to (Sub: taken from) out's own start, M (N rows, even)
// kept by columns: two rows at a time, each row's terms in the order a row's own loop takes them.
template <int N, bool Sub = false>
[[gnu::always_inline]] inline void addColumns(const double *Mc, const double *x, int cols, double *out) {
  typedef double V2 __attribute__((vector_size(16)));
  static_assert(N % 2 == 0);
  V2 acc[N / 2];
#pragma GCC unroll 8
  for (int i = 0; i < N / 2; ++i) __builtin_memcpy(&acc[i], out + 2 * i, sizeof(V2));
  // Unrolled over the columns too: most callers' count is a constant, and the loop's own
  // counting cost as much as its sums.
#pragma GCC unroll 8
  for (int l = 0; l < cols; ++l) {
    const V2 xl = {x[l], x[l]};
    const double *col = Mc + static_cast<size_t>(l) * N;
#pragma GCC unroll 8
    for (int i = 0; i < N / 2; ++i) {
      V2 a;
      __builtin_memcpy(&a, col + 2 * i, sizeof(V2));
      if constexpr (Sub)
        acc[i] -= a * xl;
      else
        acc[i] += a * xl;
    }
  }
#pragma GCC unroll 8
  for (int i = 0; i < N / 2; ++i) __builtin_memcpy(out + 2 * i, &acc[i], sizeof(V2));
}

}  // namespace

bool TrNet::tryStepReduced(double t0, double t1, int count) {
  const double x = 7.2e7 / (t1 - t0);
  // (A net that predicts from its own last step keeps the whole system's passes.)
  if (redState_ < 0 || lim_->on || predict || !redBuild(x)) return false;
  // The fixed nodes take their values at t1 (as any step's first pass sets them); the
  // unknowns change only with a step taken.
  for (auto &[k, fn] : fixed) v[static_cast<size_t>(k)] = fn(t1);
  // The rows' share of the fixed nodes and the capacitors' histories, the same for every
  // pass of the step.
  const size_t n = unk.size(), nf = redFix_.size();
  double *bf = redH_.data();
  if (n == 6 && nf <= kMaxU) {
    double vf[kMaxU];
    for (size_t q = 0; q < nf; ++q) vf[q] = v[static_cast<size_t>(redFix_[q])];
    std::fill(bf, bf + 6, 0.0);
    addColumns<6>(redAfc_.data(), vf, static_cast<int>(nf), bf);
  } else {
    for (size_t r = 0; r < n; ++r) {
      const double *af = &redAf_[r * nf];
      double s = 0;
      for (size_t q = 0; q < nf; ++q) s += af[q] * v[static_cast<size_t>(redFix_[q])];
      bf[r] = s;
    }
  }
  for (const CapRow &r : capRows_) {
    const double h = x * r.cap->c * r.cap->vHist;
    if (r.ra >= 0) bf[r.ra] -= h;
    if (r.rb >= 0) bf[r.rb] += h;
  }
  // Newton over the transistors' junctions where it gets there without a large move; the
  // touched nodes' passes from the same start otherwise.
  bool ctrl = false;
  if (ctrlOk_) {
    if (ctrl_.size() == 2 && n == 6) ctrl = ctrlPasses<2, 6>(count);
    else if (ctrl_.size() == 2) ctrl = ctrlPasses<2, 0>(count);
    else if (ctrl_.size() == 1 && n == 6) ctrl = ctrlPasses<1, 6>(count);
    else if (ctrl_.size() == 1 && n == 4) ctrl = ctrlPasses<1, 4>(count);
    else if (ctrl_.size() == 1) ctrl = ctrlPasses<1, 0>(count);
    else ctrl = ctrlPasses<0, 0>(count);
  }
  if (ctrl) {
    accepted(t1 - t0, v);
    return true;
  }
  save = v;
  bool ok = false;
  switch (n * 16 + redT_.size()) {
    case 2 * 16 + 2: ok = reducedPasses<2, 2>(x, count); break;
    case 4 * 16 + 2: ok = reducedPasses<4, 2>(x, count); break;
    case 6 * 16 + 3: ok = reducedPasses<6, 3>(x, count); break;
    case 6 * 16 + 5: ok = reducedPasses<6, 5>(x, count); break;
    default: ok = reducedPasses<0, 0>(x, count); break;
  }
  if (!ok) {
    v = save;
    return false;
  }
  accepted(t1 - t0, save);
  return true;
}

bool TrNet::ctrlBuild() {
  // Each transistor's currents in its own frame (a bipolar one's collector and base
  // currents, a MOSFET's drain current) and the two junction voltages they depend on.
  ctrl_.clear();
  for (El *e : nonlin_) {
    Ctrl c;
    if (auto *t = dynamic_cast<TrBjt *>(e)) {
      c.bjt = t;
      c.p = t->pol;
      c.n = {t->c, t->b, t->e};
    } else if (auto *m = dynamic_cast<TrMos *>(e)) {
      c.mos = m;
      c.n = {m->d, m->g, m->s};
    } else {
      ctrl_.clear();
      return false;
    }
    ctrl_.push_back(c);
  }
  const size_t K = ctrl_.size();
  if (K == 0 || 2 * K > kMaxCtrl) return false;
  return true;
}

void TrNet::ctrlMatrices() {
  // Kc = A⁻¹·P: each current's share of every unknown (P puts a current into its rows);
  // Zc = the controls' rows of it.
  const size_t n = unk.size(), K = ctrl_.size(), Q = 2 * K;
  for (Ctrl &c : ctrl_)
    for (size_t i = 0; i < 3; ++i) c.row[i] = unkOf_[static_cast<size_t>(c.n[i])];
  ctrlK_.assign(n * Q, 0.0);
  auto into = [&](size_t q, int node, double w) {
    const int u = unkOf_[static_cast<size_t>(node)];
    if (u < 0) return;
    for (size_t r = 0; r < n; ++r) ctrlK_[r * Q + q] += redInv_[r * n + static_cast<size_t>(u)] * w;
  };
  for (size_t k = 0; k < K; ++k) {
    const Ctrl &c = ctrl_[k];
    if (c.bjt) {
      // iC into c and out of e, iB into b and out of e (times the polarity).
      into(2 * k, c.n[0], c.p);
      into(2 * k, c.n[2], -c.p);
      into(2 * k + 1, c.n[1], c.p);
      into(2 * k + 1, c.n[2], -c.p);
    } else {
      // The drain current into d and out of s; the second column stays empty.
      into(2 * k, c.n[0], 1);
      into(2 * k, c.n[2], -1);
    }
  }
  ctrlZ_.assign(Q * Q, 0.0);
  ctrlZMax_.assign(Q, 0.0);
  auto ctrlRow = [&](size_t j, int plus, int minus, double w, size_t q) {
    double s = 0;
    if (const int u = unkOf_[static_cast<size_t>(plus)]; u >= 0) s += ctrlK_[static_cast<size_t>(u) * Q + q];
    if (const int u = unkOf_[static_cast<size_t>(minus)]; u >= 0) s -= ctrlK_[static_cast<size_t>(u) * Q + q];
    ctrlZ_[j * Q + q] = w * s;
  };
  for (size_t k = 0; k < K; ++k) {
    const Ctrl &c = ctrl_[k];
    for (size_t q = 0; q < Q; ++q) {
      if (c.bjt) {
        ctrlRow(2 * k, c.n[1], c.n[2], c.p, q);      // vbe
        ctrlRow(2 * k + 1, c.n[1], c.n[0], c.p, q);  // vbc
      } else {
        ctrlRow(2 * k, c.n[1], c.n[2], 1, q);      // vgs
        ctrlRow(2 * k + 1, c.n[1], c.n[0], 1, q);  // vgd
      }
    }
  }
  for (size_t i = 0; i < Q; ++i)
    for (size_t q = 0; q < Q; ++q) ctrlZMax_[q] = std::max(ctrlZMax_[q], std::fabs(ctrlZ_[i * Q + q]));
  ctrlZc_.resize(Q * Q);
  for (size_t i = 0; i < Q; ++i)
    for (size_t q = 0; q < Q; ++q) ctrlZc_[q * Q + i] = ctrlZ_[i * Q + q];
  ctrlKc_.resize(n * Q);
  for (size_t r = 0; r < n; ++r)
    for (size_t q = 0; q < Q; ++q) ctrlKc_[q * n + r] = ctrlK_[r * Q + q];
}

namespace {

// eliminate's arithmetic with the multipliers kept left of the diagonal and where each
// final row came from (perm), so that a second right-hand side can follow the first.
template <int N>
[[gnu::always_inline]] inline bool factorRows(double **r, int *perm) {
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) perm[i] = i;
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i) {
    int p = i;
    double best = std::fabs(r[i][i]);
#pragma GCC unroll 8
    for (int row = i + 1; row < N; ++row)
      if (std::fabs(r[row][i]) > best) {
        best = std::fabs(r[row][i]);
        p = row;
      }
    if (best < 1e-30) return false;
    std::swap(r[p], r[i]);
    std::swap(perm[p], perm[i]);
    const double *piv = r[i];
#pragma GCC unroll 8
    for (int row = i + 1; row < N; ++row) {
      double *q = r[row];
      const double fac = q[i] / piv[i];
      q[i] = fac;
      if (fac == 0) continue;
#pragma GCC unroll 8
      for (int c = i + 1; c <= N; ++c) q[c] -= piv[c] * fac;
    }
  }
  return true;
}

// The factored rows' forward substitution of b (in the rows' final order), in place.
template <int N>
[[gnu::always_inline]] inline void forwardRows(double *const *r, double *b) {
#pragma GCC unroll 8
  for (int i = 0; i < N; ++i)
#pragma GCC unroll 8
    for (int row = i + 1; row < N; ++row)
      if (const double fac = r[row][i]; fac != 0) b[row] -= b[i] * fac;
}

// Back substitution into x: of the rows' own right-hand side (column N), or (Own false)
// of x itself, in place.
template <int N, bool Own = true>
[[gnu::always_inline]] inline void backRows(double *const *r, double *x) {
#pragma GCC unroll 8
  for (int k = N - 1; k >= 0; --k) {
    const double *q = r[k];
    double s = Own ? q[N] : x[k];
#pragma GCC unroll 8
    for (int c = k + 1; c < N; ++c) s -= q[c] * x[c];
    x[k] = s / q[k];
  }
}

// out[r] = Σ_l M[r][l]·x[l] from its first term, M (N rows, even) kept by columns, as
// addColumns takes it.
template <int N>
[[gnu::always_inline]] inline void mulColumns(const double *Mc, const double *x, int cols, double *out) {
  typedef double V2 __attribute__((vector_size(16)));
  static_assert(N % 2 == 0);
  V2 acc[N / 2];
  const V2 x0 = {x[0], x[0]};
#pragma GCC unroll 8
  for (int i = 0; i < N / 2; ++i) {
    __builtin_memcpy(&acc[i], Mc + 2 * i, sizeof(V2));
    acc[i] *= x0;
  }
#pragma GCC unroll 8
  for (int i = 0; i < N / 2; ++i) __builtin_memcpy(out + 2 * i, &acc[i], sizeof(V2));
  addColumns<N>(Mc + N, x + 1, cols - 1, out);
}

// Two transistors' controls where the second (by on: 0 or 1) is off: m holds the on one's
// columns of M, its rows first (2 × 2), then the off one's; the solution for b into x.
[[gnu::always_inline]] inline bool solveOn(const double *m, size_t on, const double *b, double *x) {
  const size_t a0 = 2 * on, a1 = a0 + 1, q0 = 2 - a0, q1 = q0 + 1;
  const double det = m[0] * m[3] - m[1] * m[2];
  if (!(std::fabs(det) > 1e-300)) return false;
  x[a0] = (b[a0] * m[3] - m[1] * b[a1]) / det;
  x[a1] = (m[0] * b[a1] - b[a0] * m[2]) / det;
  x[q0] = b[q0] - (m[4] * x[a0] + m[5] * x[a1]);
  x[q1] = b[q1] - (m[6] * x[a0] + m[7] * x[a1]);
  return true;
}

// A bipolar transistor's currents' second-order change for the controls' change d (two),
// from ctrlEval's S: the junctions' curvature and the Early factor's cross term.
[[gnu::always_inline]] inline void curv2(const double *S, const double *d, double *o) {
  const double a = d[0], b = d[1];
  const double f1 = S[0] * a, r1 = S[1] * b;
  const double f2 = 0.5 * f1 * a / kVt, r2 = 0.5 * r1 * b / kVt;
  o[0] = (f2 - r2) * S[2] + (f1 - r1) * S[3] * (a - b) - r2 / 2;
  o[1] = f2 / 200 + r2 / 2;
}

}  // namespace

// The currents of transistor c at its controls u (two), and their slopes by them (rows of
// two, a current each), as its eval takes them where nothing is limited.
[[gnu::always_inline]] inline void TrNet::ctrlEval(Ctrl &c, const double *u, double *I, double *D, double *S) {
  if (c.bjt) {
    const double vbe = u[0], vbc = u[1];
    const auto [e1, de1] = tr_amp::expIn(vbe);
    const auto [e2, de2] = tr_amp::expIn(vbc);
    const auto [iF, iR, k, r, iC, iB] = transport(e1, e2, vbe, vbc);
    const double gF = 1e-14 * de1 / kVt, gR = 1e-14 * de2 / kVt;
    I[0] = iC;
    I[1] = iB;
    // What the currents' second-order terms take: both junctions' slopes (0 where the
    // exponential runs on as a line), the Early factor and its slope.
    S[0] = vbe / kVt > 40 ? 0.0 : gF;
    S[1] = vbc / kVt > 40 ? 0.0 : gR;
    S[2] = k;
    S[3] = r;
    D[0] = gF * k + (iF - iR) * r;
    D[1] = -gR * k - (iF - iR) * r - gR / 2;
    D[2] = gF / 200;
    D[3] = gR / 2;
    return;
  }
  // vgs, vgd; the channel conducts from the higher of d and s.
  const double vgs = u[0], vgd = u[1];
  const bool reversed = vgd > vgs;  // v[d] < v[s]
  double iD = 0, gm = 0, gds = 0;
  if (!reversed) {
    mosLaw(vgs - 2.0, vgs - vgd, iD, gm, gds);
    I[0] = iD;
    D[0] = gm + gds;
    D[1] = -gds;
  } else {
    mosLaw(vgd - 2.0, vgd - vgs, iD, gm, gds);
    I[0] = -iD;
    D[0] = gds;
    D[1] = -(gm + gds);
  }
  I[1] = 0;
  D[2] = D[3] = 0;
}

template <int K_, int N_>
bool TrNet::ctrlPasses(int count) {
  // Newton over the transistors' junction voltages u: the unknowns are v_s − y0 −
  // Kc·(I(u) − I_s), with y0 = A⁻¹·F the linear solve of the whole residual at the start
  // v_s (where the currents are I_s); the controls' rows say u = u_s − Cy0 − Zc·(I(u) − I_s).
  // Every term is a change from the start, so the kept inverse's rounding scales with the
  // step's change, not with the voltages.
  const size_t n = N_ > 0 ? static_cast<size_t>(N_) : unk.size();
  const size_t K = K_ > 0 ? static_cast<size_t>(K_) : ctrl_.size(), Q = 2 * K;
  double *__restrict vv = v.data();
  const int *__restrict un = unk.data();
  const double *__restrict A = redA_.data();
  const double *__restrict inv = redInv_.data();
  const double *__restrict bf = redH_.data();
  double F[kMaxU], y[kMaxU];
  double u[kMaxCtrl], u0[kMaxCtrl], uLin[kMaxCtrl], I[kMaxCtrl], Is[kMaxCtrl], D[kMaxCtrl * 2], S[kMaxCtrl * 2]{};
  double M[kMaxCtrl * (kMaxCtrl + 1)], du[kMaxCtrl];
  double *rows[kMaxCtrl];
  int perm[kMaxCtrl];
  auto controls = [&](const Ctrl &c, double *w) {
    const double p = c.bjt ? c.p : 1.0;
    w[0] = p * (vv[c.n[1]] - vv[c.n[2]]);
    w[1] = p * (vv[c.n[1]] - vv[c.n[0]]);
  };
  for (size_t k = 0; k < K; ++k) controls(ctrl_[k], &u0[2 * k]);
  // The residual at the start, and y0.
  for (size_t k = 0; k < K; ++k) ctrlEval(ctrl_[k], &u0[2 * k], &Is[2 * k], &D[4 * k], &S[4 * k]);
  double vu[kMaxU]{};
#pragma GCC unroll 16
  for (size_t l = 0; l < n; ++l) vu[l] = vv[un[l]];
  if constexpr (N_ == 6) {
    std::copy(bf, bf + 6, F);
    addColumns<6>(redAc_.data(), vu, 6, F);
  } else {
#pragma GCC unroll 16
    for (size_t r = 0; r < n; ++r) {
      double s = bf[r];
#pragma GCC unroll 16
      for (size_t l = 0; l < n; ++l) s += A[r * n + l] * vu[l];
      F[r] = s;
    }
  }
  auto inject = [&](const Ctrl &c, const double *i, double *into) {
    auto add = [&](int r, double w) {
      if (r >= 0) into[r] += w;
    };
    if (c.bjt) {
      add(c.row[0], c.p * i[0]);
      add(c.row[1], c.p * i[1]);
      add(c.row[2], -c.p * (i[0] + i[1]));
    } else {
      add(c.row[0], i[0]);
      add(c.row[2], -i[0]);
    }
  };
  for (size_t k = 0; k < K; ++k) inject(ctrl_[k], &Is[2 * k], F);
  if constexpr (N_ == 6) {
    std::fill(y, y + 6, 0.0);
    addColumns<6>(redInvc_.data(), F, 6, y);
  } else {
#pragma GCC unroll 16
    for (size_t r = 0; r < n; ++r) {
      double s = 0;
#pragma GCC unroll 16
      for (size_t l = 0; l < n; ++l) s += inv[r * n + l] * F[l];
      y[r] = s;
    }
  }
  // The controls' share of y0.
  for (size_t k = 0; k < K; ++k) {
    const Ctrl &c = ctrl_[k];
    const double p = c.bjt ? c.p : 1.0;
    auto at = [&](int r) { return r >= 0 ? y[r] : 0.0; };
    uLin[2 * k] = u0[2 * k] - p * (at(c.row[1]) - at(c.row[2]));
    uLin[2 * k + 1] = u0[2 * k + 1] - p * (at(c.row[1]) - at(c.row[0]));
  }
  bool isBjt[kMaxCtrl / 2];
  for (size_t k = 0; k < K; ++k) isBjt[k] = ctrl_[k].bjt != nullptr;
  [[maybe_unused]] const bool bothBjt = K_ == 2 && isBjt[0] && isBjt[1];
  const double *__restrict Z = ctrlZ_.data();
  std::copy(u0, u0 + Q, u);
  std::copy(Is, Is + Q, I);  // D holds the slopes at u0
  for (int pass = 0; pass < count; ++pass) {
    ++passes;
    if (pass > 0)
      for (size_t k = 0; k < K; ++k) ctrlEval(ctrl_[k], &u[2 * k], &I[2 * k], &D[4 * k], &S[4 * k]);
    // The controls' residual u − uLin + Zc·(I − Is); M = 1 + Zc·∂I/∂u (∂I/∂u block diagonal, 2 × 2 a transistor).
    // Two transistors where one is off: its slopes move every control by less than
    // kCtrlDrop (its columns of M are the identity's to that), and the pass solves the
    // other's two by two in closed form, its own controls following from that.
    int off = -1;
    double weakest = INFINITY;
    if constexpr (K_ == 2) {
      const double *zm = ctrlZMax_.data();
      for (int k = 0; k < 2; ++k) {
        const double *d = &D[4 * k];
        const double w = std::max(std::fabs(d[0]) * zm[2 * k] + std::fabs(d[2]) * zm[2 * k + 1],
                                  std::fabs(d[1]) * zm[2 * k] + std::fabs(d[3]) * zm[2 * k + 1]);
        if (w < kCtrlDrop && off < 0) off = k;
        weakest = std::min(weakest, w);
      }
    }
    // One transistor far too weak to close a loop with the other: the passes' root is
    // the only one near, and a large update may take a better step towards it than
    // Newton's own (below).
    const bool lone = weakest < kCtrlWeak;
    double g[kMaxCtrl]{}, dIs0[kMaxCtrl];
#pragma GCC unroll 8
    for (size_t q = 0; q < Q; ++q) dIs0[q] = I[q] - Is[q];
    if constexpr (K_ == 2) {
#pragma GCC unroll 4
      for (size_t i = 0; i < 4; ++i) g[i] = u[i] - uLin[i];
      addColumns<4>(ctrlZc_.data(), dIs0, 4, g);
    } else {
#pragma GCC unroll 8
      for (size_t i = 0; i < Q; ++i) {
        double s = u[i] - uLin[i];
#pragma GCC unroll 8
        for (size_t q = 0; q < Q; ++q) s += Z[i * Q + q] * dIs0[q];
        g[i] = s;
      }
    }
    // The on transistor's columns of M (rows in the order on, off) when one is off.
    double m[8]{}, fed[4]{};
    size_t on = 0;
    if (off < 0 && K_ == 2) {
      // A transistor's two columns of a row at once.
      typedef double V2 __attribute__((vector_size(16)));
      V2 d[4];
      __builtin_memcpy(d, D, sizeof d);
#pragma GCC unroll 4
      for (size_t i = 0; i < 4; ++i) {
        double *row = &M[i * 5];
#pragma GCC unroll 2
        for (size_t k = 0; k < 2; ++k) {
          const V2 one = {i == 2 * k ? 1.0 : 0.0, i == 2 * k + 1 ? 1.0 : 0.0};
          const V2 z0 = {Z[i * 4 + 2 * k], Z[i * 4 + 2 * k]}, z1 = {Z[i * 4 + 2 * k + 1], Z[i * 4 + 2 * k + 1]};
          const V2 two = one + z0 * d[2 * k] + z1 * d[2 * k + 1];
          __builtin_memcpy(row + 2 * k, &two, sizeof(V2));
        }
        row[4] = -g[i];
        rows[i] = row;
      }
    } else if (off < 0) {
#pragma GCC unroll 8
      for (size_t i = 0; i < Q; ++i) {
        double *row = &M[i * (Q + 1)];
#pragma GCC unroll 8
        for (size_t j = 0; j < Q; ++j) {
          const size_t k = j / 2, c = j % 2;
          row[j] = (i == j ? 1.0 : 0.0) + Z[i * Q + 2 * k] * D[4 * k + c] + Z[i * Q + 2 * k + 1] * D[4 * k + 2 + c];
        }
        row[Q] = -g[i];
        rows[i] = row;
      }
    } else if constexpr (K_ == 2) {
      on = 1 - static_cast<size_t>(off);
      // Both columns of a row at once.
      auto fill = [&]<size_t On>() {
        typedef double V2 __attribute__((vector_size(16)));
        constexpr size_t at[4] = {2 * On, 2 * On + 1, 2 - 2 * On, 3 - 2 * On};
        V2 d0, d1;
        __builtin_memcpy(&d0, &D[4 * On], sizeof(V2));
        __builtin_memcpy(&d1, &D[4 * On + 2], sizeof(V2));
#pragma GCC unroll 4
        for (size_t r = 0; r < 4; ++r) {
          const size_t i = at[r];
          const V2 one = {r == 0 ? 1.0 : 0.0, r == 1 ? 1.0 : 0.0};
          const V2 z0 = {Z[i * 4 + 2 * On], Z[i * 4 + 2 * On]}, z1 = {Z[i * 4 + 2 * On + 1], Z[i * 4 + 2 * On + 1]};
          const V2 row = one + z0 * d0 + z1 * d1;
          __builtin_memcpy(&m[2 * r], &row, sizeof(V2));
        }
      };
      if (on == 0) fill.template operator()<0>();
      else fill.template operator()<1>();
    }
    if constexpr (K_ == 1) {
      // Two by two, in closed form.
      const double det = M[0] * M[4] - M[1] * M[3];
      if (!(std::fabs(det) > 1e-300)) return false;
      du[0] = (M[2] * M[4] - M[1] * M[5]) / det;
      du[1] = (M[0] * M[5] - M[2] * M[3]) / det;
    } else if constexpr (K_ == 2) {
      if (off >= 0) {
        const double b[4] = {-g[0], -g[1], -g[2], -g[3]};
        if (!solveOn(m, on, b, du)) return false;
        fed[2 * on] = m[0] - 1;
        fed[2 * on + 1] = m[3] - 1;
        fed[2 - 2 * on] = fed[3 - 2 * on] = 0;
      } else {
        for (size_t i = 0; i < 4; ++i) fed[i] = M[i * 5 + i] - 1;
        if (!factorRows<4>(rows, perm)) return false;
        backRows<4>(rows, du);
      }
    } else if (!solveRows(static_cast<int>(Q), rows, du)) {
      return false;
    }
    // Two bipolar transistors' second-order term of the update du through the pass's own
    // factors, into c.
    [[maybe_unused]] auto secondOrder = [&](double *c) __attribute__((always_inline)) {
      if constexpr (K_ == 2) {
        double h[4], r[4];
        curv2(S, du, h);
        curv2(S + 4, du + 2, h + 2);
        mulColumns<4>(ctrlZc_.data(), h, 4, r);
        if (off >= 0) return solveOn(m, on, r, c);
        for (size_t i = 0; i < 4; ++i) c[i] = r[perm[i]];
        forwardRows<4>(rows, c);
        backRows<4, false>(rows, c);
        return true;
      } else {
        (void)c;
        return false;
      }
    };
    double largest = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < Q; ++i) largest = std::max(largest, std::fabs(du[i]));
    // A junction that moves far is left to the passes that clamp every node as plain
    // Newton does.
    if (!(largest <= 1e4)) return false;
    // A forward-biased junction moves by at most 0.1 V a pass, far along its exponential
    // as it is: the whole update shrinks together, keeping Newton's direction.
    double scale = 1;
    if (largest > 0.1)
#pragma GCC unroll 8
      for (size_t i = 0; i < Q; ++i)
        if (isBjt[i / 2] && u[i] + du[i] > 0.5 && std::fabs(du[i]) > 0.1) scale = std::min(scale, 0.1 / std::fabs(du[i]));
    // (No junction moves past 0.5 V on most passes: the division waits for one that does.)
    if (largest > 0.5) scale = std::min(scale, 0.5 / largest);
    // A large update moves a junction whose current the circuit around it sets (its own
    // slope's share of M far above the 1 of its voltage) as Newton over its exponential
    // would: the current's linear change, in place of the voltage's, which overshoots
    // going up and falls short going down. The same root, in fewer passes; ln(1 + x) by
    // its Padé form, exact enough for a step that the next pass checks anyway.
    // A moderate update beside a lone transistor takes its second-order term as the finish
    // below does (Chebyshev's step: the error left is of third order, not second); a larger
    // one moves each junction whose current the circuit around it sets (its own slope's
    // share of M far above the 1 of its voltage) as Newton over its exponential would: the
    // current's linear change, in place of the voltage's, which overshoots going up and
    // falls short going down (ln(1 + x) by its Padé form: the next pass checks the step
    // anyway). The same root in fewer passes.
    if constexpr (K_ == 2) {
      if (lone && largest >= 1e-4 && scale == 1 && bothBjt) {
        bool done = false;
        if (largest < 1e-2) {
          double c[4];
          if (secondOrder(c) && std::max(std::max(std::fabs(c[0]), std::fabs(c[1])), std::max(std::fabs(c[2]), std::fabs(c[3]))) <
                                    0.5 * largest) {
            for (size_t i = 0; i < 4; ++i) du[i] -= c[i];
            done = true;
          }
        }
        if (!done)
          for (size_t i = 0; i < 4; ++i)
            if (fed[i] > 1 && du[i] > -0.8 * kVt) {
              const double x = du[i] / kVt;
              du[i] = kVt * x * (6 + x) / (6 + 4 * x);
            }
      }
    }
    for (size_t i = 0; i < Q; ++i) u[i] += scale * du[i];
    // A lone bipolar transistor's update, small but above the test, takes its
    // second-order term in closed form (Chebyshev's step): what the update leaves is
    // then of third order, and where that is far below what the test leaves, the pass
    // that would only confirm it is spared.
    bool second = false;
    double dIs[4] = {0, 0, 0, 0};
    if constexpr (K_ == 1) {
      if (largest >= 1e-8 && largest < 1e-4 && scale == 1 && ctrl_[0].bjt) {
        auto curv = [&](double a, double b, double *o) {
          const double f1 = S[0] * a, r1 = S[1] * b;
          const double f2 = 0.5 * f1 * a / kVt, r2 = 0.5 * r1 * b / kVt;
          o[0] = (f2 - r2) * S[2] + (f1 - r1) * S[3] * (a - b) - r2 / 2;
          o[1] = f2 / 200 + r2 / 2;
        };
        double h[2];
        curv(du[0], du[1], h);
        const double r0 = Z[0] * h[0] + Z[1] * h[1], r1 = Z[2] * h[0] + Z[3] * h[1];
        const double det = M[0] * M[4] - M[1] * M[3];
        const double c0 = (r0 * M[4] - M[1] * r1) / det, c1 = (M[0] * r1 - r0 * M[3]) / det;
        if (std::max(std::fabs(c0), std::fabs(c1)) * largest / kVt < kCtrlThird) {
          u[0] -= c0;
          u[1] -= c1;
          du[0] -= c0;
          du[1] -= c1;
          curv(du[0], du[1], dIs);
          second = true;
        }
      }
    }
    if constexpr (K_ == 2) {
      // The same for two bipolar transistors, the second-order term through the factors
      // just taken.
      if (largest >= 1e-8 && largest < 1e-4 && scale == 1 && bothBjt) {
        double c[4]{};
        const bool got = secondOrder(c);
        const double most = std::max(std::max(std::fabs(c[0]), std::fabs(c[1])), std::max(std::fabs(c[2]), std::fabs(c[3])));
        if (got && most * largest / kVt < kCtrlThird) {
          for (size_t i = 0; i < 4; ++i) {
            u[i] -= c[i];
            du[i] -= c[i];
          }
          curv2(S, du, dIs);
          curv2(S + 4, du + 2, dIs + 2);
          second = true;
        }
      }
    }
    if (largest < 1e-8 || second) {
      // The currents on their tangent at the new controls, as the whole system's last pass
      // takes them; every unknown from them.
      double dI[kMaxCtrl];
      for (size_t k = 0; k < K; ++k)
        for (size_t c = 0; c < 2; ++c)
          dI[2 * k + c] = I[2 * k + c] - Is[2 * k + c] + D[4 * k + 2 * c] * du[2 * k] + D[4 * k + 2 * c + 1] * du[2 * k + 1];
      if (second)
        for (size_t q = 0; q < std::min<size_t>(Q, 4); ++q) dI[q] += dIs[q];
      const double *__restrict Kc = ctrlK_.data();
      if constexpr (K_ == 2 && N_ == 6) {
        double s[6];
#pragma GCC unroll 6
        for (size_t r = 0; r < 6; ++r) s[r] = -y[r];
        addColumns<6, true>(ctrlKc_.data(), dI, 4, s);
#pragma GCC unroll 6
        for (size_t r = 0; r < 6; ++r) vv[un[r]] += s[r];
      } else {
        for (size_t r = 0; r < n; ++r) {
          double s = -y[r];
          for (size_t q = 0; q < Q; ++q) s -= Kc[r * Q + q] * dI[q];
          vv[un[r]] += s;
        }
      }
      // The transistors' kept operating point, as their last evaluation leaves it.
      for (size_t k = 0; k < K; ++k) {
        Ctrl &c = ctrl_[k];
        if (c.bjt) {
          c.bjt->ic = I[2 * k];
          c.bjt->ib = I[2 * k + 1];
          c.bjt->vbe = u[2 * k] - du[2 * k];
          c.bjt->vce = (u[2 * k] - du[2 * k]) - (u[2 * k + 1] - du[2 * k + 1]);
        } else if (u[2 * k + 1] - du[2 * k + 1] <= u[2 * k] - du[2 * k]) {
          c.mos->id = I[2 * k];
          c.mos->vgs = u[2 * k] - du[2 * k];
          c.mos->vds = c.mos->vgs - (u[2 * k + 1] - du[2 * k + 1]);
        }
      }
      return true;
    }
  }
  return false;
}

template <int N, int M>
bool TrNet::reducedPasses(double x, int count) {
  // Each pass is plain Newton's: the update solves J · d = −F for the whole residual F,
  // with J = A + E·Jn·Eᵀ (A the linear elements' matrix, Jn the nonlinear elements' among
  // the touched nodes, E their rows). With y = A⁻¹·F, the touched nodes' share solves
  // (I + Z·Jn) · dT = −yT (Z the inverse's block among them), and d = −y − A⁻¹·E·Jn·dT.
  // The residual is taken whole each pass, so the kept inverse's rounding costs no
  // accuracy, only (hardly) speed. N > 0 and M > 0 fix n and m at compile time.
  const size_t n = N > 0 ? static_cast<size_t>(N) : unk.size();
  const size_t m = M > 0 ? static_cast<size_t>(M) : redT_.size();
  constexpr size_t kN = N > 0 ? static_cast<size_t>(N) : kMaxU;
  constexpr size_t kM = M > 0 ? static_cast<size_t>(M) : kMaxU;
  double *__restrict vv = v.data();
  const int *__restrict un = unk.data();
  const int *__restrict tr = redTRow_.data();
  const double *__restrict A = redA_.data();
  const double *__restrict inv = redInv_.data();
  const double *__restrict Z = redZ_.data();
  const double *__restrict invT = redInvT_.data();
  const double *__restrict bf = redH_.data();
  double *__restrict fN = redF_.data();
  double vu[kN]{}, F[kN]{}, y[kN]{};
  double J[kM * kM], store[kM * (kM + 1)], dT[kM], jd[kM];
  double *rows[kM];
#pragma GCC unroll 16
  for (size_t r = 0; r < n; ++r) vu[r] = vv[un[r]];
  for (int pass = 0; pass < count; ++pass) {
    ++passes;
    for (const int k : redNl_) fN[k] = 0;
    std::fill(J, J + m * m, 0.0);
    UnkSink sink{J, redTOf_.data(), static_cast<int>(m)};
    for (El *e : nonlin_) e->stamp(vv, fN, sink, x);
    // F, then y = A⁻¹·F.
#pragma GCC unroll 16
    for (size_t r = 0; r < n; ++r) {
      double s = bf[r];
#pragma GCC unroll 16
      for (size_t l = 0; l < n; ++l) s += A[r * n + l] * vu[l];
      F[r] = s;
    }
#pragma GCC unroll 8
    for (size_t i = 0; i < m; ++i) F[tr[i]] += fN[redT_[i]];
#pragma GCC unroll 16
    for (size_t r = 0; r < n; ++r) {
      double s = 0;
#pragma GCC unroll 16
      for (size_t l = 0; l < n; ++l) s += inv[r * n + l] * F[l];
      y[r] = s;
    }
#pragma GCC unroll 8
    for (size_t i = 0; i < m; ++i) {
      double *row = &store[i * (m + 1)];
#pragma GCC unroll 8
      for (size_t j = 0; j < m; ++j) {
        double s = i == j ? 1.0 : 0.0;
#pragma GCC unroll 8
        for (size_t q = 0; q < m; ++q) s += Z[i * m + q] * J[q * m + j];
        row[j] = s;
      }
      row[m] = -y[tr[i]];
      rows[i] = row;
    }
    if (!eliminate<M>(static_cast<int>(m), rows, dT)) return false;
#pragma GCC unroll 8
    for (size_t i = 0; i < m; ++i) {
      double s = 0;
#pragma GCC unroll 8
      for (size_t j = 0; j < m; ++j) s += J[i * m + j] * dT[j];
      jd[i] = s;
    }
    // The whole update, clamped as plain Newton clamps it.
    double largest = 0;
#pragma GCC unroll 16
    for (size_t r = 0; r < n; ++r) {
      double d = -y[r];
#pragma GCC unroll 8
      for (size_t i = 0; i < m; ++i) d -= invT[r * m + i] * jd[i];
      largest = std::max(largest, std::fabs(d));
      vu[r] += std::clamp(d, -0.5, 0.5);
    }
    if (!(largest <= 1e4)) return false;
#pragma GCC unroll 16
    for (size_t r = 0; r < n; ++r) vv[un[r]] = vu[r];
    if (largest < 1e-8) return true;
  }
  return false;
}

bool TrNet::tryStep2(double t0, double t1, double maxMove, int count) {
  const double h = t1 - t0;
  if (!onlyCaps_ || hLast_ <= 0 || h > 2 * hLast_) return false;
  // v' at t1 ≈ (a0·v1 − a1·v0 + a2·v−1) / h with w = h / hLast_.
  const double w = h / hLast_;
  const double a0 = (1 + 2 * w) / (1 + w), a1 = 1 + w, a2 = w * w / (1 + w);
  for (Cap *c : caps_) c->vHist = (a1 * c->vPrev - a2 * c->vPrev2) / a0;
  save = v;
  guess(h);
  const bool damped = dampedRetry;
  dampedRetry = false;
  const bool ok = newton(count, t1, a0 * 7.2e7 / h) && keep(maxMove);
  dampedRetry = damped;
  if (!ok) {
    v = save;
    for (Cap *c : caps_) c->vHist = c->vPrev;
    return false;
  }
  accepted(h, save);
  return true;
}

bool TrNet::dc(double t) {
  const std::vector<double> start = v;
  bool ok = newton(600, t, 0);
  if (!ok) {
    v = start;
    ok = newtonLimited(200, t, 0);
    // Source stepping: every fixed node rises from 0 V to its value in stages, each
    // stage starting from the last one's operating point (all zero at 0 V).
    if (!ok) {
      std::fill(v.begin(), v.end(), 0.0);
      from_.assign(v.size(), 0.0);
      ok = stageSources(200, t, 0, 0.1, 1e-6);
    }
    if (ok) ++rescued;
  }
  for (Dyn *d : dyns) d->accept(v);
  hLast_ = 0;
  return ok;
}

bool TrNet::stageSources(int count, double t, double x, double h, double hMin) {
  double lambda = 0;
  while (lambda < 1) {
    const double next = std::min(1.0, lambda + h);
    const std::vector<double> keep = v;
    if (newtonLimited(count, t, x, &from_, next)) {
      lambda = next;
      h = std::min(2 * h, 0.5);
    } else {
      v = keep;
      h /= 4;
      if (h < hMin) return false;
    }
  }
  return true;
}

void TrNet::step(double t0, double t1, int depth) {
  // Plain Newton, then limited junctions; a step that neither finishes is halved, down to
  // 1/1024 of the interval first asked for.
  constexpr int kDepth = 10;
  if (stepOnce(t0, t1)) {
    accepted(t1 - t0, save);
    return;
  }
  if (depth < kDepth) {
    const double mid = (t0 + t1) / 2;
    step(t0, mid, depth + 1);
    step(mid, t1, depth + 1);
    return;
  }
  // A fixed node that jumps (a square edge) is not helped by a shorter step: at the
  // floor the sources are moved to their new values in stages, each stage from the last
  // one's solution, the last stage being the sub-step itself.
  const double x = 7.2e7 / (t1 - t0);
  from_ = v;
  if (stageSources(60, t1, x, 0.25, 1e-3)) {
    ++rescued;
    accepted(t1 - t0, from_);
    return;
  }
  // Given up: the interval keeps its starting values and no history changes.
  v = from_;
  hLast_ = 0;
  ++givenUp;
}

}  // namespace tr_amp
