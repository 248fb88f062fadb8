#include "analog/tr_switch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace sandbox::tr_switch {

void TrBench::select(TrMode m) {
  mode = m;
  rb = 1000;
  beta = 100;
  logicLevel = true;
  rg = m == TrMode::motor ? 1000 : 100;
  clamp = TrClamp::diode;
  npnDriver = true;
  rPull = 10000;
  changed();
}

void Ctx::make(int unknowns) {
  count = unknowns;
  n = count - 3;
  map.assign(size_t(count), -1);
  for (int k = 3; k < count; ++k) map[size_t(k)] = k - 3;
  x.assign(size_t(count), 0.0);
  x0.assign(size_t(count), 0.0);
  f.assign(size_t(n), 0.0);
  j.assign(size_t(n * n), 0.0);
  dx.assign(size_t(n), 0.0);
  hist.assign(size_t(count), 0.0);
}

namespace {

constexpr double kVt = 0.02585;
constexpr double kIs = 1e-14;
constexpr double kGmin = 1e-12;

// Far below the knee the ramp is below 1e-19 and the junction's conductance below
// 1e-19 S, ten million times less than its Gmin: taken as zero, without the exponential.
constexpr double kNone = -44;

double softRamp(double u) {
  if (u > 30) return u;
  if (u < kNone) return 0;
  const double e = std::exp(u);
  if (u < -30) return e;
  // log1p(e) for a small e, to within rounding.
  if (u < -18) return e * (1 - e * (0.5 - e / 3));
  return std::log1p(e);
}

// Both at once, with one exponential (inline: every Newton pass takes it for each junction).
[[gnu::always_inline]] inline void softBoth(double u, double &ramp, double &slope) {
  if (u > 30) {
    ramp = u;
    slope = 1;
  } else if (u < kNone) {
    ramp = slope = 0;
  } else if (u < -30) {
    ramp = slope = std::exp(u);
  } else {
    const double e = std::exp(u);
    ramp = u < -18 ? e * (1 - e * (0.5 - e / 3)) : std::log1p(e);
    slope = e / (1 + e);
  }
}

// The junction exponential, continued by its tangent from 0.95 V so Newton cannot overflow.
const double kE95 = std::exp(0.95 / kVt);
double jexp(double v) { return v < 0.95 ? std::exp(v / kVt) : kE95 * (1 + (v - 0.95) / kVt); }
double jexpSlope(double v) { return v < 0.95 ? std::exp(v / kVt) / kVt : kE95 / kVt; }

}  // namespace

void Res::load(Ctx &c) const {
  c.cur(a, b, g * (c.x[size_t(a)] - c.x[size_t(b)]));
  c.der(a, b, a, g);
  c.der(a, b, b, -g);
}

void Cap::load(Ctx &cx) const {
  const double g = cx.order2 ? c * cx.a0 : c / cx.dt;
  const double v = cx.x[size_t(a)] - cx.x[size_t(b)];
  if (cx.order2) cx.cur(a, b, g * v + c * (cx.hist[size_t(a)] - cx.hist[size_t(b)]));
  else cx.cur(a, b, g * (v - (cx.x0[size_t(a)] - cx.x0[size_t(b)])));
  cx.der(a, b, a, g);
  cx.der(a, b, b, -g);
}

// off_ lies a billionth further down than the ramp's cut-off, more than the division's rounding.
Diode::Diode(int a, int k, double vKnee, double vSoft, double rOn)
    : a(a), k(k), vKnee(vKnee), vSoft(vSoft), rOn(rOn), ramped_(vSoft / rOn), off_(kNone * vSoft * (1 + 1e-9)) {}

double Diode::current(double v) const {
  const double below = v - vKnee;
  if (below < off_) return 0.0 + kGmin * v;
  return ramped_ * softRamp(below / vSoft) + kGmin * v;
}

void Diode::eval(const double *x, double &i, double &g) const {
  const double v = x[a] - x[k];
  const double below = v - vKnee;
  // Far below the knee (the avalanche junction always, the others while reverse biased):
  // what the zero ramp would give, to the bit.
  if (below < off_) {
    g = kGmin;
    i = 0.0 + kGmin * v;
    return;
  }
  double ramp, slope;
  softBoth(below / vSoft, ramp, slope);
  g = slope / rOn + kGmin;
  i = ramped_ * ramp + kGmin * v;
}

void Diode::figures(const double *x, double *out) const { eval(x, out[0], out[1]); }

double Diode::stamp(Ctx &c) const {
  double i, g;
  eval(c.x.data(), i, g);
  stampWith(c, i, g);
  return i;
}

void Diode::stampWith(Ctx &c, double i, double g) const {
  if (boundN_ != c.n) bind(c.n);
  double *f = c.f.data(), *j = c.j.data();
  at_.cur(f, i);
  byA_.der(j, g);
  byK_.der(j, -g);
}

void Diode::load(Ctx &c) const {
  double i, g;
  eval(c.x.data(), i, g);
  stampWith(c, i, g);
}

void Diode::loadWith(Ctx &c, const double *fig) const { stampWith(c, fig[0], fig[1]); }

bool Diode::loadOnce(Ctx &c, int &from, int &to, double &i) const {
  i = stamp(c);
  from = a;
  to = k;
  return true;
}

bool Diode::loadOnceWith(Ctx &c, const double *fig, int &from, int &to, double &i) const {
  stampWith(c, fig[0], fig[1]);
  i = fig[0];
  from = a;
  to = k;
  return true;
}

NpnCurrents Npn::currents(double vbe, double vbc) const {
  const double iF = kIs * (jexp(vbe) - 1), iR = kIs * (jexp(vbc) - 1);
  return {iF - 1.5 * iR, iF / beta + iR / 2};
}

void Npn::load(Ctx &cx) const {
  const double vbe = cx.x[size_t(b)] - cx.x[size_t(e)];
  const double vbc = cx.x[size_t(b)] - cx.x[size_t(c)];
  const NpnCurrents i = currents(vbe, vbc);
  const double gF = kIs * jexpSlope(vbe) + kGmin, gR = kIs * jexpSlope(vbc) + kGmin;
  cx.cur(c, e, i.ic);
  cx.der(c, e, b, gF - 1.5 * gR);
  cx.der(c, e, c, 1.5 * gR);
  cx.cur(b, e, i.ib);
  cx.der(b, e, b, gF / beta + gR / 2);
  cx.der(b, e, c, -gR / 2);
}

MosParams logicLevelN() { return {false, 1.5, 20, 0.01, 1e-9, 150e-12, 250e-12, 70}; }
MosParams standardN() { return {false, 3.0, 8, 0.01, 1.2e-9, 200e-12, 300e-12, 70}; }
MosParams smallSignalN() { return {false, 1.6, 0.25, 0.01, 25e-12, 5e-12, 10e-12, 70}; }
MosParams pChannelSet() { return {true, 2.0, 10, 0.01, 1e-9, 200e-12, 300e-12, 70}; }

void Mos::core(double vgs, double vds, double &id, double &gm, double &gds) const {
  double ramp, sg;
  softBoth((vgs - params.vth) / 0.05, ramp, sg);
  const double vov = 0.05 * ramp;
  const double m = 1 + params.lambda * vds;
  if (vds >= vov) {
    id = params.k / 2 * vov * vov * m;
    gm = params.k * vov * sg * m;
    gds = params.k / 2 * vov * vov * params.lambda;
  } else {
    const double q = params.k * (vov * vds - vds * vds / 2);
    id = q * m;
    gm = params.k * vds * sg * m;
    gds = params.k * (vov - vds) * m + params.lambda * q;
  }
}

MosCur Mos::n(double vg, double vd, double vs) const {
  double id, gm, gds;
  if (vd >= vs) {
    core(vg - vs, vd - vs, id, gm, gds);
    return {id, gm, gds, -gm - gds};
  }
  core(vg - vd, vs - vd, id, gm, gds);
  return {-id, -gm, gm + gds, -gds};
}

MosCur Mos::at(const double *x) const {
  const double vg = x[g], vd = x[d], vs = x[s];
  if (!params.pChannel) return n(vg, vd, vs);
  MosCur r = n(-vg, -vd, -vs);
  r.id = -r.id;
  return r;
}

double Mos::channel(const double *x) const { return at(x).id; }

void Mos::figures(const double *x, double *out) const {
  const MosCur r = at(x);
  out[0] = r.id;
  out[1] = r.dg;
  out[2] = r.dd;
  out[3] = r.ds;
}

double Mos::stampWith(Ctx &c, const MosCur &r) const {
  if (boundN_ != c.n) bind(c.n);
  double *f = c.f.data(), *j = c.j.data();
  at_.cur(f, r.id);
  byG_.der(j, r.dg);
  byD_.der(j, r.dd);
  byS_.der(j, r.ds);
  return r.id;
}

void Mos::load(Ctx &c) const { stampWith(c, at(c.x.data())); }

void Mos::loadWith(Ctx &c, const double *fig) const { stampWith(c, {fig[0], fig[1], fig[2], fig[3]}); }

bool Mos::loadOnce(Ctx &c, int &from, int &to, double &i) const {
  i = stampWith(c, at(c.x.data()));
  from = d;
  to = s;
  return true;
}

bool Mos::loadOnceWith(Ctx &c, const double *fig, int &from, int &to, double &i) const {
  i = stampWith(c, {fig[0], fig[1], fig[2], fig[3]});
  from = d;
  to = s;
  return true;
}

void Ind::load(Ctx &c) const {
  if (boundN_ != c.n) bind(c.n);
  double *f = c.f.data(), *j = c.j.data();
  const double cur = c.x[size_t(i)];
  at_.cur(f, cur);
  byI_.der(j, 1);
  // L/dt once per step size, not at every Newton pass.
  if (!c.order2 && c.dt != dtSeen_) {
    dtSeen_ = c.dt;
    lOverDt_ = l / c.dt;
  }
  const double emf = c.order2 ? l * (c.a0 * cur + c.hist[size_t(i)]) : lOverDt_ * (cur - c.x0[size_t(i)]);
  if (ri_ >= 0) f[ri_] += emf + r * cur - (c.x[size_t(a)] - c.x[size_t(b)]);
  if (ii_ >= 0) j[ii_] += (c.order2 ? l * c.a0 : lOverDt_) + r;
  if (ia_ >= 0) j[ia_] += -1;
  if (ib_ >= 0) j[ib_] += 1;
}

double TrCircuit::coilRate() const {
  for (const auto &e : elements) {
    if (const auto *k = dynamic_cast<const Ind *>(e.get())) return k->r / k->l;
    if (dynamic_cast<const Motor *>(e.get())) return Motor::kR / Motor::kL;
  }
  return 0;
}

void Motor::figures(const double *x, double *out) const { out[0] = friction(x[w]); }

void Motor::load(Ctx &c) const { stampWith(c, friction(c.x[size_t(w)])); }

void Motor::loadWith(Ctx &c, const double *fig) const { stampWith(c, fig[0]); }

void Motor::stampWith(Ctx &c, double h) const {
  if (boundN_ != c.n) bind(c.n);
  double *f = c.f.data(), *j = c.j.data();
  const double cur = c.x[size_t(i)], sp = c.x[size_t(w)];
  at_.cur(f, cur);
  byI_.der(j, 1);
  // L/dt and J/dt once per step size, not at every Newton pass.
  if (!c.order2 && c.dt != dtSeen_) {
    dtSeen_ = c.dt;
    lOverDt_ = kL / c.dt;
    jOverDt_ = kJ / c.dt;
  }
  const double emf = c.order2 ? kL * (c.a0 * cur + c.hist[size_t(i)]) : lOverDt_ * (cur - c.x0[size_t(i)]);
  if (ri_ >= 0) f[ri_] += emf + kR * cur + 0.02 * sp - (c.x[size_t(a)] - c.x[size_t(b)]);
  if (ii_ >= 0) j[ii_] += (c.order2 ? kL * c.a0 : lOverDt_) + kR;
  if (iw_ >= 0) j[iw_] += 0.02;
  if (ia_ >= 0) j[ia_] += -1;
  if (ib_ >= 0) j[ib_] += 1;
  const double spin = c.order2 ? kJ * (c.a0 * sp + c.hist[size_t(w)]) : jOverDt_ * (sp - c.x0[size_t(w)]);
  if (rw_ >= 0) f[rw_] += spin - 0.02 * cur + 1e-6 * sp + 0.02 * h;
  if (ww_ >= 0) j[ww_] += (c.order2 ? kJ * c.a0 : jOverDt_) + 1e-6 + 0.02 * (1 - h * h) / 5;
  if (wi_ >= 0) j[wi_] += -0.02;
}

namespace {

// The elimination for n known at compile time (the netlists have 2 to 5 unknowns), so that
// the loops unroll; the same operations in the same order as for any n. It takes m right-hand
// sides at once (each n long, one after another, and so their solutions): the matrix is
// eliminated once, and each side goes through the very operations it would alone.
template <int N, int M>
bool solveN(double *a, double *b, double *out, int n, int m) {
  if constexpr (N > 0) n = N;
  if constexpr (M > 0) m = M;
#pragma GCC unroll 8
  for (int i = 0; i < n; ++i) {
    double *ri = a + i * n;
    int piv = i;
    double best = std::fabs(ri[i]);
#pragma GCC unroll 8
    for (int r = i + 1; r < n; ++r)
      if (std::fabs(a[r * n + i]) > best) {
        best = std::fabs(a[r * n + i]);
        piv = r;
      }
    if (!(best >= 1e-30)) return false;
    // Columns left of the pivot are never read again: neither the exchange nor the
    // elimination touches them, nor the pivot column below the pivot.
    if (piv != i) {
      double *rp = a + piv * n;
#pragma GCC unroll 8
      for (int col = i; col < n; ++col) std::swap(ri[col], rp[col]);
      for (int k = 0; k < m; ++k) std::swap(b[k * n + i], b[k * n + piv]);
    }
#pragma GCC unroll 8
    for (int r = i + 1; r < n; ++r) {
      double *rr = a + r * n;
      const double factor = rr[i] / ri[i];
      if (factor == 0) continue;
#pragma GCC unroll 8
      for (int col = i + 1; col < n; ++col) rr[col] -= factor * ri[col];
      for (int k = 0; k < m; ++k) b[k * n + r] -= factor * b[k * n + i];
    }
  }
  for (int k = 0; k < m; ++k) {
    const double *bk = b + k * n;
    double *ok = out + k * n;
#pragma GCC unroll 8
    for (int i = n - 1; i >= 0; --i) {
      const double *ri = a + i * n;
      double s = bk[i];
#pragma GCC unroll 8
      for (int col = i + 1; col < n; ++col) s -= ri[col] * ok[col];
      ok[i] = s / ri[i];
    }
  }
  return true;
}

}  // namespace

bool solve(std::vector<double> &av, std::vector<double> &bv, std::vector<double> &outv, int n) {
  double *a = av.data(), *b = bv.data(), *out = outv.data();
  switch (n) {
    case 2: return solveN<2, 1>(a, b, out, n, 1);
    case 3: return solveN<3, 1>(a, b, out, n, 1);
    case 4: return solveN<4, 1>(a, b, out, n, 1);
    case 5: return solveN<5, 1>(a, b, out, n, 1);
    default: return solveN<0, 1>(a, b, out, n, 1);
  }
}

namespace {

// n right-hand sides of one n×n matrix at once.
bool solveSquare(double *a, double *b, double *out, int n) {
  switch (n) {
    case 2: return solveN<2, 2>(a, b, out, n, n);
    case 3: return solveN<3, 3>(a, b, out, n, n);
    case 4: return solveN<4, 4>(a, b, out, n, n);
    case 5: return solveN<5, 5>(a, b, out, n, n);
    default: return solveN<0, 0>(a, b, out, n, n);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The netlists

int TrCircuit::node(bool isNodeVoltage) {
  isNode.push_back(isNodeVoltage);
  return count++;
}

template <class T, class... A>
T *TrCircuit::add(A &&...args) {
  auto e = std::make_unique<T>(std::forward<A>(args)...);
  T *p = e.get();
  elements.push_back(std::move(e));
  return p;
}

void TrCircuit::mosWithCaps(int g, int d, int s, const MosParams &p) {
  mos = add<Mos>(g, d, s, p);
  add<Cap>(g, s, p.cgs);
  add<Cap>(g, d, p.cgd);
  add<Cap>(d, s, p.cds);
  if (!p.pChannel) {
    aval = add<Diode>(d, s, p.vbr, 0.3, 0.5);
    body = add<Diode>(s, d, 0.75, 0.045, 0.2);
  } else {
    aval = add<Diode>(s, d, p.vbr, 0.3, 0.5);
    body = add<Diode>(d, s, 0.75, 0.045, 0.2);
  }
}

void TrCircuit::addClamp(int d) {
  if (bench.clamp == TrClamp::diode) clampDiode = add<Diode>(d, 1, 0.75, 0.045, 0.2);
  else if (bench.clamp == TrClamp::zener) clampDiode = add<Diode>(d, 1, 24.75, 0.1, 1.0);
}

void TrCircuit::build() {
  constexpr int gnd = 0, sup = 1, pin = 2;
  constexpr double rPin = 40;
  switch (bench.mode) {
    case TrMode::npnLed: {
      const int b = node(), col = node(), an = node();
      nCtrl = b;
      nSw = col;
      add<Res>(pin, b, 1 / (bench.rb + rPin));
      npn = add<Npn>(b, col, bench.beta);
      add<Cap>(b, gnd, 20e-12);
      add<Cap>(b, col, 4e-12);
      add<Cap>(col, gnd, 10e-12);
      add<Res>(sup, an, 1 / 150.0);
      loadA = sup;
      loadB = an;
      loadOhms = 150;
      add<Cap>(an, gnd, 5e-12);
      led = add<Diode>(an, col, 1.85, 0.05, 8.0);
      ledA = an;
      ledK = col;
      break;
    }
    case TrMode::nmos:
    case TrMode::relay:
    case TrMode::motor:
    case TrMode::openDrain: {
      const int g = node(), d = node();
      nCtrl = g;
      nSw = d;
      const MosParams p = bench.mode == TrMode::openDrain                         ? smallSignalN()
                          : bench.mode == TrMode::nmos && !bench.logicLevel ? standardN()
                                                                              : logicLevelN();
      mosWithCaps(g, d, gnd, p);
      add<Res>(pin, g, 1 / (bench.rg + rPin));
      add<Res>(g, gnd, 1 / 100e3);
      if (bench.mode == TrMode::nmos) {
        add<Res>(sup, d, 1 / 12.0);
        loadA = sup;
        loadB = d;
        loadOhms = 12;
      } else if (bench.mode == TrMode::relay) {
        iUnknown = node(false);
        add<Ind>(sup, d, iUnknown);
        addClamp(d);
      } else if (bench.mode == TrMode::motor) {
        iUnknown = node(false);
        speedUnknown = node(false);
        add<Motor>(sup, d, iUnknown, speedUnknown);
        addClamp(d);
      } else {
        add<Res>(sup, d, 1 / bench.rPull);
        loadA = sup;
        loadB = d;
        loadOhms = bench.rPull;
        add<Cap>(d, gnd, 100e-12);
      }
      break;
    }
    case TrMode::highSide: {
      const int g = node(), out = node();
      nCtrl = g;
      nSw = out;
      mosWithCaps(g, out, sup, pChannelSet());
      add<Res>(out, gnd, 1 / 12.0);
      loadA = out;
      loadB = gnd;
      loadOhms = 12;
      add<Res>(g, sup, 1 / 10e3);
      if (bench.npnDriver) {
        nAux = node();
        add<Res>(pin, nAux, 1 / 10040.0);
        add<Res>(nAux, gnd, 1 / 47e3);
        add<Npn>(nAux, g, 150.0);
        add<Cap>(nAux, gnd, 20e-12);
        add<Cap>(nAux, g, 4e-12);
      } else {
        add<Res>(pin, g, 1 / (bench.rg + rPin));
      }
      break;
    }
  }
}

TrCircuit::TrCircuit(const TrBench &b) : bench(b) {
  build();
  c.make(count);
  for (int k = 3; k < count; ++k)
    if (isNode[size_t(k)]) add<Cap>(k, 0, 1e-12);
  const bool five = bench.mode == TrMode::npnLed || bench.mode == TrMode::openDrain;
  c.x[1] = c.x0[1] = five ? 5.0 : 12.0;
}

// ---------------------------------------------------------------------------
// Newton, settling, the operating point

void TrCircuit::gather() {
  gathered_ = elements.size();
  const int n = c.n, cnt = c.count;
  nonlinear_.clear();
  g_.assign(size_t(n * cnt), 0.0);
  cap_.assign(size_t(n * cnt), 0.0);
  jLin_.assign(size_t(n * n), 0.0);
  fLin_.assign(size_t(n), 0.0);
  freeIsNode_.assign(size_t(n), 0);
  for (int k = 3; k < cnt; ++k) freeIsNode_[size_t(k - 3)] = isNode[size_t(k)];
  auto put = [&](std::vector<double> &m, int a, int b, double v) {
    if (int r = c.map[size_t(a)]; r >= 0) {
      m[size_t(r * cnt + a)] += v;
      m[size_t(r * cnt + b)] -= v;
    }
    if (int r = c.map[size_t(b)]; r >= 0) {
      m[size_t(r * cnt + b)] += v;
      m[size_t(r * cnt + a)] -= v;
    }
  };
  for (const auto &e : elements) {
    if (const auto *r = dynamic_cast<const Res *>(e.get())) put(g_, r->a, r->b, r->g);
    else if (const auto *k = dynamic_cast<const Cap *>(e.get())) put(cap_, k->a, k->b, k->c);
    else nonlinear_.push_back(e.get());
  }
  mass_.assign(size_t(n * n), 0.0);
  for (int r = 0; r < n; ++r)
    for (int col = 0; col < n; ++col) mass_[size_t(r * n + col)] = cap_[size_t(r * cnt + col + 3)];
  auto massAt = [&](int k, double v) {
    if (int r = c.map[size_t(k)]; r >= 0) mass_[size_t(r * n + r)] += v;
  };
  for (const auto &e : elements) {
    if (const auto *k = dynamic_cast<const Ind *>(e.get())) massAt(k->i, k->l);
    if (const auto *m = dynamic_cast<const Motor *>(e.get())) {
      massAt(m->i, Motor::kL);
      massAt(m->w, Motor::kJ);
    }
  }
  figAt_.clear();
  int figs = 0;
  for (const El *e : nonlinear_) {
    figAt_.push_back(figs);
    figs += e->figureCount();
  }
  sensFig_.assign(size_t(figs), 0.0);
}

bool TrCircuit::step(double dt, double pinVolts, const double *guess, const double *before, double prevDt) {
  if (gathered_ != elements.size()) gather();
  const int n = c.n, cnt = c.count;
  c.dt = dt;
  c.order2 = before && prevDt > 0;
  if (c.order2) {
    // Variable-step BDF2: x' ≈ (a0·x(n+1) + b1·x(n) + b2·x(n−1)) with w = dt / prevDt.
    const double w = dt / prevDt;
    c.a0 = (1 + 2 * w) / ((1 + w) * dt);
    const double b1 = -(1 + w) / dt, b2 = w * w / ((1 + w) * dt);
    for (int k = 3; k < cnt; ++k) c.hist[size_t(k)] = b1 * c.x[size_t(k)] + b2 * before[k];
  }
  std::copy(c.x.begin(), c.x.end(), c.x0.begin());
  c.x[2] = c.x0[2] = pinVolts;
  if (guess)
    for (int k = 3; k < cnt; ++k) c.x[size_t(k)] = guess[k];
  bool ok;
  switch (n) {
    case 2: ok = solveStep<2>(); break;
    case 3: ok = solveStep<3>(); break;
    case 4: ok = solveStep<4>(); break;
    case 5: ok = solveStep<5>(); break;
    default: ok = solveStep<0>(); break;
  }
  if (!ok) std::copy(c.x0.begin(), c.x0.end(), c.x.begin());
  return ok;
}

template <int N>
bool TrCircuit::solveStep() {
  int n = c.n;
  if constexpr (N > 0) n = N;
  const int cnt = n + 3;
  const double dt = c.dt, a0 = c.a0;
  const double *x = c.x.data(), *x0 = c.x0.data(), *hist = c.hist.data();
  // The fixed unknowns do not move within a step, so their capacitor currents are zero:
  // f = jLin·x(free) + fLin, with the history of the capacitors in fLin. (The pin's unknown
  // is already the step's; the free ones' guess is not read here.)
#pragma GCC unroll 8
  for (int r = 0; r < n; ++r) {
    const double *g = g_.data() + r * cnt, *k = cap_.data() + r * cnt;
    double *jr = jLin_.data() + r * n;
    double f = 0;
    for (int col = 0; col < 3; ++col) f += g[col] * x[col];
    if (c.order2) {
#pragma GCC unroll 8
      for (int col = 3; col < cnt; ++col) {
        jr[col - 3] = g[col] + k[col] * a0;
        f += k[col] * hist[col];
      }
    } else {
#pragma GCC unroll 8
      for (int col = 3; col < cnt; ++col) {
        // Most of the matrix holds no capacitance: a zero over dt is that zero, without the division.
        const double kc = k[col] == 0 ? k[col] : k[col] / dt;
        jr[col - 3] = g[col] + kc;
        f -= kc * x0[col];
      }
    }
    fLin_[size_t(r)] = f;
  }
  return newton<N>();
}

bool TrCircuit::stepSens(double dt, double pinVolts, const double *x0, const double *x, double *out) {
  if (gathered_ != elements.size()) gather();
  const int n = c.n, cnt = c.count;
  const size_t nn = size_t(n * n);
  c.dt = dt;
  c.order2 = false;
  std::copy(x0, x0 + cnt, c.x0.begin());
  std::copy(x, x + cnt, c.x.begin());
  c.x[2] = c.x0[2] = pinVolts;
  sensJ_.resize(nn);
  sensF_.resize(size_t(n));
  sensB_.resize(nn);
  sensX_.resize(nn);
  sensC_.resize(nn);
  // The residual depends on x0 only linearly: through the capacitors (−C/dt) and through the
  // coil's and the motor's own rows, read off their loads with x0 moved by one. C/dt is
  // worked out once for the Jacobian and every column (a zero without the division).
  for (int r = 0; r < n; ++r)
    for (int col = 0; col < n; ++col) {
      const double k = cap_[size_t(r * cnt + col + 3)];
      const double kc = k == 0 ? k : k / dt;
      sensC_[size_t(r * n + col)] = kc;
      c.j[size_t(r * n + col)] = g_[size_t(r * cnt + col + 3)] + kc;
    }
  std::fill(c.f.begin(), c.f.end(), 0.0);
  once_.resize(nonlinear_.size());
  double *figs = sensFig_.data();
  for (size_t e = 0; e < nonlinear_.size(); ++e) {
    Once &o = once_[e];
    nonlinear_[e]->figures(c.x.data(), figs + figAt_[e]);
    if (!nonlinear_[e]->loadOnceWith(c, figs + figAt_[e], o.a, o.b, o.i)) o.a = -1;
  }
  std::copy(c.j.begin(), c.j.end(), sensJ_.begin());
  std::copy(c.f.begin(), c.f.end(), sensF_.begin());
  // The starts that the elements loaded anew read. Moving a start by one and back may leave it
  // a rounding off where it was, which later columns then read too.
  uint64_t read = 0, moved = 0;
  for (size_t e = 0; e < nonlinear_.size(); ++e)
    if (once_[e].a < 0)
      for (int m = 3; m < cnt; ++m)
        if (m >= 64 || nonlinear_[e]->readsStart(m)) read |= m < 64 ? uint64_t(1) << m : ~uint64_t(0);
  for (int k = 0; k < n; ++k) {
    const size_t at = size_t(k + 3);
    const double was = c.x0[at];
    const uint64_t bit = at < 64 ? uint64_t(1) << at : ~uint64_t(0);
    // Where nothing loaded anew reads this start or one moved, the residual is the first
    // load's, summed the same way: the difference is its own.
    if (!(read & (bit | moved))) {
      c.x0[at] += 1;
      c.x0[at] -= 1;
      if (!(c.x0[at] == was)) moved |= bit;
      for (int r = 0; r < n; ++r)
        sensB_[size_t(k * n + r)] = sensC_[size_t(r * n + k)] - (sensF_[size_t(r)] - sensF_[size_t(r)]);
      continue;
    }
    std::fill(c.f.begin(), c.f.end(), 0.0);
    c.x0[at] += 1;
    // Only the residual is read here, summed in the same order as the first load.
    for (size_t e = 0; e < nonlinear_.size(); ++e) {
      const Once &o = once_[e];
      if (o.a >= 0) c.cur(o.a, o.b, o.i);
      else nonlinear_[e]->loadWith(c, figs + figAt_[e]);
    }
    c.x0[at] -= 1;
    if (!(c.x0[at] == was)) moved |= bit;
    // J · column = −∂f/∂x0.
    for (int r = 0; r < n; ++r)
      sensB_[size_t(k * n + r)] = sensC_[size_t(r * n + k)] - (c.f[size_t(r)] - sensF_[size_t(r)]);
  }
  // Every column against the one Jacobian: it is eliminated once.
  if (!solveSquare(sensJ_.data(), sensB_.data(), sensX_.data(), n)) return false;
  for (int k = 0; k < n; ++k)
    for (int r = 0; r < n; ++r) out[r * n + k] = sensX_[size_t(k * n + r)];
  return true;
}

bool TrCircuit::stepSens2(double dt, double prevDt, double pinVolts, const double *x, double *out, double &c1,
                          double &c2) {
  if (gathered_ != elements.size()) gather();
  const int n = c.n, cnt = c.count;
  const size_t nn = size_t(n * n);
  // The step's coefficients as step() takes them: x' ≈ a0·x + b1·x(n) + b2·x(n−1).
  const double w = dt / prevDt;
  c.dt = dt;
  c.order2 = true;
  c.a0 = (1 + 2 * w) / ((1 + w) * dt);
  c1 = (1 + w) / dt;
  c2 = -w * w / ((1 + w) * dt);
  std::copy(x, x + cnt, c.x.begin());
  c.x[2] = pinVolts;
  for (int r = 0; r < n; ++r)
    for (int col = 0; col < n; ++col)
      c.j[size_t(r * n + col)] = g_[size_t(r * cnt + col + 3)] + cap_[size_t(r * cnt + col + 3)] * c.a0;
  std::fill(c.f.begin(), c.f.end(), 0.0);
  for (const El *e : nonlinear_) e->load(c);
  sensJ_.assign(c.j.begin(), c.j.end());
  // Column k of the right-hand sides is column k of M.
  sensB_.resize(nn);
  sensX_.resize(nn);
  for (int k = 0; k < n; ++k)
    for (int r = 0; r < n; ++r) sensB_[size_t(k * n + r)] = mass_[size_t(r * n + k)];
  if (!solveSquare(sensJ_.data(), sensB_.data(), sensX_.data(), n)) return false;
  for (int k = 0; k < n; ++k)
    for (int r = 0; r < n; ++r) out[r * n + k] = sensX_[size_t(k * n + r)];
  return true;
}

template <int N>
bool TrCircuit::newton() {
  int n = c.n;
  if constexpr (N > 0) n = N;
  double *x = c.x.data() + 3, *j = c.j.data(), *f = c.f.data(), *dx = c.dx.data();
  const double *jl = jLin_.data(), *fl = fLin_.data();
  const char *node = freeIsNode_.data();
  double rLast = 0;
  for (int pass = 0; pass < 60; ++pass) {
    if constexpr (N > 0) std::memcpy(j, jl, sizeof(double) * N * N);
    else std::copy(jl, jl + n * n, j);
#pragma GCC unroll 8
    for (int r = 0; r < n; ++r) {
      double fr = fl[r];
#pragma GCC unroll 8
      for (int col = 0; col < n; ++col) fr += jl[r * n + col] * x[col];
      f[r] = fr;
    }
    for (const El *e : nonlinear_) e->load(c);
    // The solve works in place: the next pass fills j and f afresh.
    if (!solve(c.j, c.f, c.dx, n)) return false;
    double m = 0;
#pragma GCC unroll 8
    for (int k = 0; k < n; ++k)
      if (node[k]) m = std::max(m, std::fabs(dx[k]));
    // No node moves by more than 1 V in a pass.
    const double s = m > 1 ? 1 / m : 1;
    // The largest move against the tolerance of 1e-7 · (|x| + 1).
    double r = 0;
#pragma GCC unroll 8
    for (int k = 0; k < n; ++k) {
      const double h = s * dx[k];
      x[k] -= h;
      r = std::max(r, std::fabs(h) / ((std::fabs(x[k]) + 1) * 1e-7));
    }
    if (s == 1 && !(r > 1)) return true;
    // Converging quadratically (the move shrank at least tenfold), the next move is about
    // r³/rLast²: when that is well within the tolerance, the pass that would show it is spared.
    if (s == 1 && rLast > 0 && r <= 0.1 * rLast && r * r * r <= 0.1 * rLast * rLast) return true;
    rLast = s == 1 ? r : 0;
  }
  return false;
}

void TrCircuit::settle(bool pinHigh) {
  static constexpr double kLadder[] = {1e-6, 1e-5, 1e-4, 1e-3, 0.01, 0.1, 1, 10, 10, 10, 10};
  const double pin = pinHigh ? 3.3 : 0.0;
  for (double dt : kLadder)
    if (!step(dt, pin))
      for (int i = 0; i < 40; ++i) step(dt / 1000, pin);
}

TrOp TrCircuit::opAt(const double *x) const {
  TrOp o;
  if (mos) {
    const MosParams &p = mos->params;
    const double sg = p.pChannel ? -1 : 1;
    const double ich = mos->channel(x);
    const double v = sg * (x[mos->d] - x[mos->s]);
    const double is = sg * ich;
    const double vov = p.pChannel ? x[mos->s] - x[mos->g] - p.vth : x[mos->g] - x[mos->s] - p.vth;
    double ia = 0, va = 0, ibd = 0, vbd = 0;
    if (aval) {
      va = x[aval->a] - x[aval->k];
      ia = aval->current(va);
    }
    if (body) {
      vbd = x[body->a] - x[body->k];
      ibd = body->current(vbd);
    }
    o.p = v * is + va * ia + vbd * ibd;
    if (ia > 1e-3) o.region = TrRegion::avalanche;
    else if ((vov >= 0 || is >= 1e-3) && is >= 1e-5) o.region = v >= vov ? TrRegion::linear : TrRegion::on;
    else o.region = TrRegion::off;
    o.v = v;
    o.i = is + ia;
    o.vCtrl = p.vth + vov;
    o.ib = 0;
    o.iLoad = loadCurrentAt(x);
    return o;
  }
  if (npn) {
    const double vbe = x[npn->b] - x[0], vce = x[npn->c] - x[0];
    const NpnCurrents i = npn->currents(vbe, vbe - vce);
    if (i.ic < 20e-6) o.region = TrRegion::off;
    else o.region = i.ic >= 0.9 * npn->beta * i.ib ? TrRegion::linear : TrRegion::on;
    o.v = vce;
    o.i = i.ic;
    o.vCtrl = vbe;
    o.p = vce * i.ic + vbe * i.ib;
    o.ib = i.ib;
    o.iLoad = loadCurrentAt(x);
  }
  return o;
}

double TrCircuit::loadCurrentAt(const double *x) const {
  if (iUnknown >= 0) return x[iUnknown];
  if (loadA < 0 || loadB < 0) return 0;
  return (x[loadA] - x[loadB]) / loadOhms;
}

double TrCircuit::clampPowerAt(const double *x) const {
  if (!clampDiode) return 0;
  const double v = x[clampDiode->a] - x[clampDiode->k];
  return v * clampDiode->current(v);
}

double TrCircuit::ledCurrent() const {
  if (!led) return 0;
  return led->current(c.x[size_t(ledA)] - c.x[size_t(ledK)]);
}

}  // namespace sandbox::tr_switch
