#include "analog/tr_net.h"

#include <cmath>

namespace tr_amp {

std::pair<double, double> exp(double vd) {
  const double u = vd / kVt;
  if (u > 40) return {(u + 1 - 40) * kE40, kE40};
  const double e = std::exp(u);
  return {e, e};
}

void stampG(Mat &j, int a, int b, double g) {
  j[a][a] += g;
  j[b][b] += g;
  j[a][b] -= g;
  j[b][a] -= g;
}

namespace {

inline void flow(std::vector<double> &f, int a, int b, double i) {
  f[static_cast<size_t>(a)] += i;
  f[static_cast<size_t>(b)] -= i;
}

inline double at(const std::vector<double> &v, int k) { return v[static_cast<size_t>(k)]; }

}  // namespace

void Res::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double) {
  flow(f, a, b, g * (at(v, a) - at(v, b)));
  stampG(j, a, b, g);
}

void Cap::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) {
  if (x == 0) return;
  const double geq = c * x;
  flow(f, a, b, geq * (at(v, a) - at(v, b) - vPrev));
  stampG(j, a, b, geq);
}

void Cap::accept(const std::vector<double> &v) { vPrev = at(v, a) - at(v, b); }

void CapTr::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) {
  if (x == 0) {
    geq = 0;
    return;
  }
  geq = 2 * c * x;
  flow(f, a, b, geq * (at(v, a) - at(v, b) - vPrev) - iPrev);
  stampG(j, a, b, geq);
}

void CapTr::accept(const std::vector<double> &v) {
  const double vab = at(v, a) - at(v, b);
  iPrev = geq != 0 ? geq * (vab - vPrev) - iPrev : 0;
  vPrev = vab;
}

void Ind::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) {
  const double vab = at(v, a) - at(v, b);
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
  stampG(j, a, b, geq);
}

void Ind::accept(const std::vector<double> &v) {
  const double vab = at(v, a) - at(v, b);
  iPrev = dcMode ? 1000 * vab : iPrev + geq * (vPrev + vab);
  vPrev = vab;
}

void Diode::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double) {
  const auto [e, de] = tr_amp::exp(at(v, a) - at(v, b));
  flow(f, a, b, 1e-14 * (e - 1));
  // The extra 1e-12 S helps the Jacobian of a reverse-biased junction only.
  stampG(j, a, b, 1e-14 * de / kVt + 1e-12);
}

void TrBjt::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double) {
  const double p = pol;
  const double vbe_ = p * (at(v, b) - at(v, e));
  const double vbc = p * (at(v, b) - at(v, c));
  const auto [e1, de1] = tr_amp::exp(vbe_);
  const auto [e2, de2] = tr_amp::exp(vbc);
  const double iF = 1e-14 * (e1 - 1), iR = 1e-14 * (e2 - 1);
  const double gF = 1e-14 * de1 / kVt, gR = 1e-14 * de2 / kVt;
  double k = 1 + (vbe_ - vbc) / 100, r = 0.01;
  if (k < 0.2) {
    k = 0.2;
    r = 0;
  }
  const double iC = (iF - iR) * k - iR / 2;
  const double iB = iF / 200 + iR / 2;
  f[static_cast<size_t>(c)] += p * iC;
  f[static_cast<size_t>(b)] += p * iB;
  f[static_cast<size_t>(e)] -= p * (iC + iB);
  const double cA = gF * k + (iF - iR) * r, cB = -gR * k - (iF - iR) * r - gR / 2;
  const double bA = gF / 200, bB = gR / 2;
  const double eA = -(cA + bA), eB = -(cB + bB);
  auto row = [&](int x, double dA, double dB) {
    j[x][b] += dA + dB;
    j[x][e] -= dA;
    j[x][c] -= dB;
  };
  row(c, cA, cB);
  row(b, bA, bB);
  row(e, eA, eB);
  ic = iC;
  ib = iB;
  vbe = vbe_;
  vce = vbe_ - vbc;
}

void TrMos::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double) {
  const bool reversed = at(v, d) < at(v, s);
  const int dD = reversed ? s : d, sS = reversed ? d : s;
  const double vov = at(v, g) - at(v, sS) - 2.0;
  const double vds_ = at(v, dD) - at(v, sS);
  double iD = 0, gm = 0, gds = 0;
  if (vov > 0) {
    const double m = 1 + 0.01 * vds_;
    if (vds_ >= vov) {
      iD = 0.02 * vov * vov * m;
      gm = 0.04 * vov * m;
      gds = 0.02 * vov * vov * 0.01;
    } else {
      const double id0 = 0.04 * (vov * vds_ - vds_ * vds_ / 2);
      iD = id0 * m;
      gm = 0.04 * vds_ * m;
      gds = 0.04 * (vov - vds_) * m + 0.01 * id0;
    }
  }
  f[static_cast<size_t>(dD)] += iD;
  f[static_cast<size_t>(sS)] -= iD;
  j[dD][g] += gm;
  j[dD][sS] -= gm + gds;
  j[dD][dD] += gds;
  j[sS][g] -= gm;
  j[sS][sS] += gm + gds;
  j[sS][dD] -= gds;
  if (!reversed) {
    id = iD;
    vgs = at(v, g) - at(v, s);
    vds = vds_;
  }
}

void OpAmp::load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double) {
  const double gm = model.gain / OpAmpModel::rInt;  // 1e-3 S: gm · Rint is the open-loop gain
  constexpr double imax = OpAmpModel::imax;
  const double vd = at(v, p) - at(v, n) + model.vos;
  const double u = gm * vd / imax;
  const double T = u > 20 ? 1.0 : u < -20 ? -1.0 : std::tanh(u);
  f[static_cast<size_t>(mid)] -= imax * T;
  j[mid][p] -= gm * (1 - T * T);
  j[mid][n] += gm * (1 - T * T);

  const double w = at(v, mid);
  if (w > hi + 0.05) {
    f[static_cast<size_t>(mid)] += 0.01 * (w - hi - 0.05);
    j[mid][mid] += 0.01;
  } else if (w < lo - 0.05) {
    f[static_cast<size_t>(mid)] += 0.01 * (w - lo + 0.05);
    j[mid][mid] += 0.01;
  }

  auto sp = [](double z) { return z > 30 ? z : z < -30 ? 0.0 : std::log1p(std::exp(z)); };
  auto sig = [](double z) { return z > 30 ? 1.0 : z < -30 ? 0.0 : 1 / (1 + std::exp(-z)); };
  const double zh = (w - hi) / 0.03, zl = (lo - w) / 0.03;
  const double vs = w - 0.03 * sp(zh) + 0.03 * sp(zl);
  const double gOut = 1 / model.rOut;
  f[static_cast<size_t>(out)] += gOut * (at(v, out) - vs);
  j[out][out] += gOut;
  j[out][mid] -= gOut * (1 - sig(zh) - sig(zl));
}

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
}

TrBjt &TrNet::bjt(std::string_view c, std::string_view b, std::string_view e, bool pnp) {
  const int nc = node(c), nb = node(b), ne = node(e);
  auto t = std::make_unique<TrBjt>(nc, nb, ne, pnp ? -1 : 1);
  TrBjt &ref = *t;
  els.push_back(std::move(t));
  return ref;
}

TrMos &TrNet::nmos() {
  const int nd = node("d"), ng = node("g"), ns = node("s");
  auto t = std::make_unique<TrMos>(nd, ng, ns);
  TrMos &ref = *t;
  els.push_back(std::move(t));
  return ref;
}

void TrNet::opamp(std::string_view p, std::string_view n, double hi, double lo) {
  const int np = node(p), nn = node(n), nm = node("out~oa"), no = node("out");
  els.push_back(std::make_unique<OpAmp>(np, nn, nm, no, hi, lo));
  res("out~oa", "gnd", OpAmpModel::rInt);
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
  for (int k = 0; k < N; ++k)
    if (!isFixed(k)) unk.push_back(k);
  const int n = static_cast<int>(unk.size());
  a.size(n, n + 1);
  rhs.assign(static_cast<size_t>(n), 0.0);
}

bool TrNet::solve(int n) {
  for (int i = 0; i < n; ++i) {
    int r = i;
    double best = std::fabs(a[i][i]);
    for (int row = i + 1; row < n; ++row)
      if (std::fabs(a[row][i]) > best) {
        best = std::fabs(a[row][i]);
        r = row;
      }
    if (best < 1e-30) return false;
    if (r != i)
      for (int c = 0; c <= n; ++c) std::swap(a[r][c], a[i][c]);
    const double *piv = a[i];
    for (int row = i + 1; row < n; ++row) {
      double *x = a[row];
      const double fac = x[i] / piv[i];
      if (fac == 0) continue;
      for (int c = i; c <= n; ++c) x[c] -= piv[c] * fac;
    }
  }
  for (int r = n - 1; r >= 0; --r) {
    const double *x = a[r];
    double s = x[n];
    for (int c = r + 1; c < n; ++c) s -= x[c] * rhs[static_cast<size_t>(c)];
    rhs[static_cast<size_t>(r)] = s / x[r];
  }
  return true;
}

bool TrNet::newton(int count, double t, double x) {
  for (auto &[k, fn] : fixed) v[static_cast<size_t>(k)] = fn(t);
  const int budget = dampedRetry ? 3 * count : count;
  const int n = static_cast<int>(unk.size());
  for (int i = 0; i < budget; ++i) {
    ++passes;
    std::fill(f.begin(), f.end(), 0.0);
    j.zero();
    for (auto &e : els) e->load(v, f, j, x);
    for (int k = 0; k < n; ++k) {
      const int d = unk[static_cast<size_t>(k)];
      double *row = a[k];
      const double *jr = j[d];
      for (int l = 0; l < n; ++l) row[l] = jr[unk[static_cast<size_t>(l)]];
      row[k] += 1e-12;
      row[n] = -(f[static_cast<size_t>(d)] + 1e-12 * v[static_cast<size_t>(d)]);
    }
    if (!solve(n)) return false;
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
  }
  return false;
}

bool TrNet::dc(double t) {
  const bool ok = newton(600, t, 0);
  for (Dyn *d : dyns) d->accept(v);
  return ok;
}

void TrNet::step(double t0, double t1, int depth) {
  save = v;  // same size: copies in place
  if (newton(40, t1, 7.2e7 / (t1 - t0))) {
    for (Dyn *d : dyns) d->accept(v);
    return;
  }
  v = save;
  if (depth < 10) {
    const double mid = (t0 + t1) / 2;
    step(t0, mid, depth + 1);
    step(mid, t1, depth + 1);
    return;
  }
  ++givenUp;
}

}  // namespace tr_amp
