#include "analog/analog_bench.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <list>
#include <numbers>

#include "analog/pin_share.h"
#include "analog/solve_small.h"
#include "analog/tr_amp.h"
#include "board/board.h"
#include "board/scope.h"

namespace sandbox {

using tr_amp::TrNet;

namespace {

// CH1 running on, or modulated by a PWM that only a pulse has a width for: the same wave, which
// repeats and settles as one running on does.
bool plainWave(const GenChannel &c) {
  return c.mode == GenMode::cont || (c.mode == GenMode::mod && c.modType == ModType::pwm && c.wave != GenWave::pulse);
}

bool same(const AnalogBench::Key &a, const AnalogBench::Key &b) {
  return std::memcmp(a.data(), b.data(), sizeof(AnalogBench::Key)) == 0;
}

double frac(double y) { return y - std::floor(y); }

// How often a modulated CH1 repeats whole, in ticks: the fewest modulation periods that hold
// whole carrier cycles, or the fewest carrier cycles that hold whole modulation periods
// (20 kHz on 1 kHz: one cycle); 0 where neither comes within a few.
double modRepeatT(const GenChannel &c) {
  if (!(c.modFreq > 0) || !std::isfinite(c.modFreq) || !(c.freq > 0)) return 0;
  const double byMod = repeatT(c);
  if (byMod > 0) return byMod;
  const double per = c.modFreq / c.freq;
  for (int n = 1; n <= kModPeriods; ++n) {
    const double x = n * per;
    if (std::fabs(x - std::round(x)) < 1e-9 && x >= 1) return n * 7.2e7 / c.freq;
  }
  return 0;
}

// v ← M^e·v, M an m-square matrix by rows, by squaring.
void powerTimes(std::vector<double> M, size_t m, int64_t e, std::vector<double> &v) {
  std::vector<double> tmp(m), P(m * m);
  for (; e > 0; e >>= 1) {
    if (e & 1) {
      for (size_t i = 0; i < m; ++i) {
        double sum = 0;
        for (size_t k = 0; k < m; ++k) sum += M[i * m + k] * v[k];
        tmp[i] = sum;
      }
      v.swap(tmp);
    }
    if (e > 1) {
      for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < m; ++j) {
          double sum = 0;
          for (size_t k = 0; k < m; ++k) sum += M[i * m + k] * M[k * m + j];
          P[i * m + j] = sum;
        }
      M.swap(P);
    }
  }
}

// anNoise's value at knot n.
double noiseKnot(double n) {
  return frac(std::sin(12.9898 * n + 0.5) * 43758.5453) + frac(std::sin(78.233 * n + 1.5) * 43758.5453) - 1;
}

}  // namespace

const char *anModeName(AnMode m) {
  switch (m) {
    case AnMode::nonInv: return "nonInv";
    case AnMode::inv: return "inv";
    case AnMode::follower: return "follower";
    case AnMode::comparator: return "comparator";
    case AnMode::schmitt: return "schmitt";
    case AnMode::integrator: return "integrator";
    case AnMode::differentiator: return "differentiator";
    case AnMode::rcLow: return "rcLow";
    case AnMode::rcHigh: return "rcHigh";
    case AnMode::rc2: return "rc2";
    case AnMode::lcSeries: return "lcSeries";
    case AnMode::lcParallel: return "lcParallel";
    case AnMode::bandPass: return "bandPass";
    case AnMode::pwmDac: return "pwmDac";
  }
  return "?";
}

double AnBode::db() const { return 20 * std::log10(std::max(mag, 1e-12)); }

double anNoise(double t) {
  const double x = t / 7200;
  const double k = std::floor(x);
  return noiseKnot(k) * (1 - (x - k)) + noiseKnot(k + 1) * (x - k);
}

double AnalogBench::noiseAt(double t) const {
  // anNoise with its two knots kept: a step is far shorter than the 100 µs between them.
  const double x = t / 7200;
  const double k = std::floor(x);
  if (k != noiseK_) {
    noiseH0_ = k == noiseK_ + 1 ? noiseH1_ : noiseKnot(k);
    noiseH1_ = noiseKnot(k + 1);
    noiseK_ = k;
  }
  return noiseH0_ * (1 - (x - k)) + noiseH1_ * (x - k);
}

AnalogBench::AnalogBench(SignalGen &g) : gen(g) {}

// ---------------------------------------------------------------------------
// Steps by kept solutions

// The bench's nets hold resistors, capacitors, inductors and at most one op-amp, and the
// bench steps them itself. A net without an op-amp has linear step equations whose matrix
// only the step length sets, so the unknowns are one fixed affine function of the
// histories and the sources: it is worked out once and each step is a small product. With
// the op-amp's output stage in a straight stretch (OpAmp::outRegion) the same holds with
// the input stage's current as one more input, and the step comes down to one equation in
// that current (opStep). Elsewhere the step runs Newton as the net does, on the same
// equations kept flat; a step that this does not finish goes to the net itself (halving,
// limiting), the histories handed over and taken back.
class AnalogBench::Stepper {
 public:
  static std::unique_ptr<Stepper> make(TrNet &net, double x) {
    auto st = std::unique_ptr<Stepper>(new Stepper(net));
    Stepper &S = *st;
    const int N = static_cast<int>(net.v.size());
    S.col_.assign(static_cast<size_t>(N), -1);
    for (size_t l = 0; l < net.unk.size(); ++l) S.col_[static_cast<size_t>(net.unk[l])] = static_cast<int>(l);
    S.n_ = static_cast<int>(net.unk.size());
    for (const auto &e : net.els) {
      El *el = e.get();
      if (auto *r = dynamic_cast<tr_amp::Res *>(el)) {
        S.res_.push_back({r->a, r->b, r->g});
      } else if (auto *c = dynamic_cast<tr_amp::Cap *>(el)) {
        S.dyn_.push_back({kBe, c->a, c->b, c->c * x, S.m_, el});
        S.m_ += 1;
      } else if (auto *ct = dynamic_cast<tr_amp::CapTr *>(el)) {
        S.dyn_.push_back({kTr, ct->a, ct->b, 2 * ct->c * x, S.m_, el});
        S.m_ += 2;
      } else if (auto *l = dynamic_cast<tr_amp::Ind *>(el)) {
        S.dyn_.push_back({kInd, l->a, l->b, 1 / (2 * l->l * x), S.m_, el});
        S.m_ += 2;
      } else if (auto *o = dynamic_cast<tr_amp::OpAmp *>(el); o && !S.op_) {
        S.op_ = o;
      } else {
        return nullptr;
      }
    }
    if (S.n_ > kMaxUnk || S.n_ == 0) return nullptr;
    S.x_ = x;
    // Ground (node 0, fixed at 0 V from the start) adds nothing to any equation.
    for (const auto &[k, fn] : net.fixed) {
      if (k == 0) continue;
      S.fixNode_.push_back(k);
      S.fns_.push_back(&fn);
    }
    S.p_ = static_cast<int>(S.fixNode_.size());
    S.cols_ = S.m_ + S.p_ + 1;
    S.colsK_ = S.cols_ + (S.op_ ? 1 : 0);
    // One slot more than the kept rows read: the output stage's voltage for curveStep.
    S.w_.assign(static_cast<size_t>(S.colsK_ + 1), 0.0);
    S.w_[static_cast<size_t>(S.cols_ - 1)] = 1;
    S.v_ = net.v;
    S.vNew_ = net.v;
    S.f_.assign(net.v.size(), 0.0);
    S.a_.assign(static_cast<size_t>(S.n_ * (S.n_ + 1)), 0.0);
    S.bw_.assign(static_cast<size_t>(S.n_), 0.0);
    S.dx_.assign(static_cast<size_t>(S.n_), 0.0);
    S.equations(-1, S.g_, S.b_);
    st->take();
    return st;
  }

  // The present voltages of every node.
  const double *v() const { return on_ ? v_.data() : net_.v.data(); }

  void step(double t0, double t1) {
    if (on_) {
      double *w = w_.data();
      for (int q = 0; q < p_; ++q) w[m_ + q] = (*fns_[static_cast<size_t>(q)])(t1);
      double *vn = vNew_.data();
      for (int q = 0; q < p_; ++q) vn[fixNode_[static_cast<size_t>(q)]] = w[m_ + q];
      if (op_ ? opStep(vn) : kept(vn, K_ ? K_->K.data() : nullptr)) {
        ++net_.passes;
        finish(vn);
        return;
      }
      if (op_ && curveStep(vn)) {
        ++net_.passes;
        finish(vn);
        return;
      }
      if (op_ && newton(vn)) {
        finish(vn);
        settle(vn);
        return;
      }
      give();
    }
    net_.step(t0, t1);
    take();
  }

  // The whole state after a step: every node's voltage, the histories and the sources.
  size_t stateSize() const { return v_.size() + static_cast<size_t>(m_ + p_); }
  // Where the histories lie in a state, and how many there are.
  size_t historyAt() const { return v_.size(); }
  int histories() const { return m_; }
  bool on() const { return on_; }
  void saveState(double *s) const {
    std::copy(v_.begin(), v_.end(), s);
    std::copy(w_.begin(), w_.begin() + m_ + p_, s + v_.size());
  }
  // The state s taken as the one after the step to t1, when the sources at t1 are s's
  // (within PeriodCopy::kSame); false, and nothing changed, when they are not.
  // slack: how far a source read may stray from the same point of its wave read a period
  // before (the phase rounds either side of an edge's start).
  bool copyState(const double *s, double t1, double slack = PeriodCopy::kSame) {
    if (!on_) return false;
    const double *src = s + v_.size() + m_;
    for (int q = 0; q < p_; ++q)
      if (!(std::fabs((*fns_[static_cast<size_t>(q)])(t1) - src[q]) <= slack)) return false;
    std::copy(s, s + v_.size(), v_.begin());
    std::copy(s + v_.size(), s + stateSize(), w_.begin());
    if (op_) settle(v_.data());
    return true;
  }

  // The state s with the sources at their values at t1, as after a step to t1.
  bool loadState(const double *s, double t1) {
    if (!on_) return false;
    std::copy(s, s + v_.size(), v_.begin());
    std::copy(s + v_.size(), s + stateSize(), w_.begin());
    for (int q = 0; q < p_; ++q) {
      const double x = (*fns_[static_cast<size_t>(q)])(t1);
      w_[static_cast<size_t>(m_ + q)] = x;
      v_[static_cast<size_t>(fixNode_[static_cast<size_t>(q)])] = x;
    }
    if (op_) settle(v_.data());
    return true;
  }

  // The state s as it stands, sources and all.
  void putState(const double *s) {
    std::copy(s, s + v_.size(), v_.begin());
    std::copy(s + v_.size(), s + stateSize(), w_.begin());
    if (op_) settle(v_.data());
  }
  // The histories handed to the net's elements for a step of the net's own, and taken back.
  void lend() {
    if (on_) give();
  }
  void takeBack() { take(); }

  // Leaves the net as if it had made every step itself.
  void sync() {
    if (on_) give();
    take();
  }

 private:
  static constexpr int kMaxUnk = 8;
  // A stretch code whose output stage enters as its source voltage, one more column of w_.
  static constexpr int kSat = 64;
  enum Kind { kBe, kTr, kInd };
  using El = tr_amp::El;
  struct Dy {
    Kind kind;
    int a, b;
    double g;  // the companion conductance at this step length
    int s;     // its first history in w_
    El *el;
  };
  struct Rs {
    int a, b;
    double g;
  };
  // A kept solution: the unknowns as rows over w_, and for an op-amp the row of its
  // input difference.
  struct Kept {
    int r = 0;
    std::vector<double> K, d;
  };

  template <int C>
  [[gnu::always_inline]] static inline double dotN(const double *a, const double *b) {
    double s = 0;
#pragma GCC unroll 16
    for (int j = 0; j < C; ++j) s += a[j] * b[j];
    return s;
  }
  // Σ a[j]·b[j] over j < c, the usual widths unrolled.
  [[gnu::always_inline]] static inline double dot(const double *a, const double *b, int c) {
    switch (c) {
      case 2: return dotN<2>(a, b);
      case 3: return dotN<3>(a, b);
      case 4: return dotN<4>(a, b);
      case 5: return dotN<5>(a, b);
      case 6: return dotN<6>(a, b);
      case 7: return dotN<7>(a, b);
      case 8: return dotN<8>(a, b);
      case 9: return dotN<9>(a, b);
      default: {
        double s = 0;
        for (int j = 0; j < c; ++j) s += a[j] * b[j];
        return s;
      }
    }
  }

  explicit Stepper(TrNet &net) : net_(net) {}

  // The unknowns by a kept solution, the usual widths unrolled.
  bool kept(double *vn, const double *K) const {
    if (!K) return false;
    switch (colsK_) {
      case 3: return product<3>(K, vn);
      case 4: return product<4>(K, vn);
      case 5: return product<5>(K, vn);
      case 6: return product<6>(K, vn);
      case 7: return product<7>(K, vn);
      case 8: return product<8>(K, vn);
      default: return product<0>(K, vn);
    }
  }
  template <int C>
  bool product(const double *K, double *vn) const {
    const int c = C > 0 ? C : colsK_;
    const double *w = w_.data();
    const int *unk = net_.unk.data();
    bool ok = true;
    for (int i = 0; i < n_; ++i, K += c) {
      double sum = 0;
#pragma GCC unroll 8
      for (int j = 0; j < c; ++j) sum += K[j] * w[j];
      ok = ok && std::fabs(sum) < 1e4;
      vn[unk[i]] = sum;
    }
    return ok;
  }

  // With the output stage straight (outRegion), the unknowns are affine in the input
  // stage's current I, and so is the input difference: v[p] − v[n] = α + β·I. The step
  // is then the one equation I = imax · tanh(gm · (α + β·I + vos) / imax). With β ≤ 0
  // (no positive feedback) it has one root; with β > 0 only a saturated input stage is
  // taken here (the op-amp's affine stretch), the rest goes to Newton.
  bool opStep(double *vn) {
    const tr_amp::OpAmp &o = *op_;
    constexpr double imax = tr_amp::OpAmpModel::imax;
    const double gm = o.model.gain / tr_amp::OpAmpModel::rInt;
    int code = code_;
    for (int tries = 0; tries < 3 && code >= 0; ++tries) {
      const Kept *k = kCode_ == code ? kCur_ : solution(code);
      if (!k) return false;
      kCode_ = code;
      kCur_ = k;
      const double *K = k->K.data(), *D = k->d.data();
      // D: the row of v[p] − v[n] (fixed nodes' values enter through fixedD).
      const double alpha = dot(D, w_.data(), cols_) + fixedD(vNew_.data()), beta = D[cols_];
      // In the input stage's own variable u = gm · (v[p] − v[n] + vos) / imax, with
      // I = imax · T(u): u + γ · T(u) = u0, γ = −gm · β.
      const double u0 = gm * (alpha + o.model.vos) / imax, gamma = -gm * beta;
      double u, t;
      if (gamma < 0) {
        // Positive feedback: only the saturated input stage of the last step.
        u = u_ >= 0 ? u0 + gamma : u0 - gamma;
        if (!(u_ >= 0 ? u > 20 : u < -20)) return false;
        t = u_ >= 0 ? 1.0 : -1.0;
      } else if (gamma == 0) {
        u = u0;
        t = tr_amp::opTanh(u);
      } else {
        // One root, inside [u0 − γ, u0 + γ]: Newton from the last steps' trend, kept
        // inside a shrinking bracket. Its last step is below 1e-7, so the answer is off
        // by some 1e-14, and tanh there is taken on its tangent (off by less).
        double lo = u0 - gamma, hi = u0 + gamma;
        u = std::clamp(u_ + du_, lo, hi);
        bool done = false;
        for (int it = 0; it < 100 && !done; ++it) {
          t = tr_amp::opTanh(u);
          const double g = u + gamma * t - u0;
          if (g == 0) {
            done = true;
            break;
          }
          (g > 0 ? hi : lo) = u;
          const double d = g / (1 + gamma * (1 - t * t));
          const double next = u - d;
          if (!(next >= lo && next <= hi)) {
            u = 0.5 * (lo + hi);
            continue;
          }
          if (std::fabs(d) <= 1e-7) {
            t += (1 - t * t) * (next - u);
            done = true;
          }
          u = next;
        }
        if (!done) return false;
      }
      const double I = imax * t;
      w_[static_cast<size_t>(cols_)] = I;
      if (!kept(vn, K)) return false;
      const int now = o.outRegion(vn);
      if (now == code) {
        code_ = code;
        du_ = u - u_;
        u_ = u;
        return true;
      }
      code = now;
    }
    return false;
  }

  // With the output stage near a rail (curved: outRegion −1) the op-amp's internal node
  // sees nothing of the net but the input stage's current I: it is affine in the
  // histories and I, and the output stage's source voltage S is a function of it. With S
  // as one more input the rest is affine too, and the step comes down to one equation in
  // I: I = imax · tanh(gm · (v[p] − v[n] + vos) / imax), v[p] − v[n] affine in I and S(I).
  // Where the feedback through both is too weak to bend it back (its slope stays
  // positive) it has one root, found by Newton inside [−imax, imax]; without feedback
  // (a comparator) it is solved at once. A comparator or a Schmitt trigger spends nearly
  // all its time here, pinned at a rail.
  bool curveStep(double *vn) {
    const tr_amp::OpAmp &o = *op_;
    constexpr double imax = tr_amp::OpAmpModel::imax;
    const double gm = o.model.gain / tr_amp::OpAmpModel::rInt;
    double *w = w_.data();
    const int c = colsK_ + 1;
    const int mid = col_[static_cast<size_t>(o.mid)];
    int rail = railOf(v_[static_cast<size_t>(o.mid)]);
    for (int tries = 0; tries < 2; ++tries) {
      const int code = kSat | rail << 3;
      const Kept *k = curCode_ == code ? curKept_ : solution(code);
      if (!k) return false;
      curCode_ = code;
      curKept_ = k;
      const double *K = k->K.data(), *D = k->d.data();
      // The internal node's row has nothing in S's column.
      const double m0 = dot(K + mid * c, w, cols_), m1 = K[mid * c + cols_];
      const double d0 = dot(D, w, cols_) + fixedD(vNew_.data()), dI = D[cols_], dS = D[colsK_];
      if (!(gm * (std::max(dI, 0.0) + std::max(dS * m1, 0.0)) < 0.5)) return false;
      double I, S, u;
      if (dI == 0 && dS == 0) {
        u = gm * (d0 + o.model.vos) / imax;
        I = imax * tr_amp::opTanh(u);
        S = outStage(m0 + m1 * I, nullptr);
      } else {
        double lo = -imax, hi = imax;
        I = std::clamp(w[cols_], lo, hi);
        bool done = false;
        for (int it = 0; it < 60 && !done; ++it) {
          double dSdw;
          S = outStage(m0 + m1 * I, &dSdw);
          u = gm * (d0 + dI * I + dS * S + o.model.vos) / imax;
          const double T = tr_amp::opTanh(u);
          const double g = I - imax * T;
          if (g == 0) {
            done = true;
            break;
          }
          (g > 0 ? hi : lo) = I;
          const double step = g / (1 - gm * (1 - T * T) * (dI + dS * dSdw * m1));
          const double next = I - step;
          if (!(next >= lo && next <= hi)) {
            I = 0.5 * (lo + hi);
            continue;
          }
          if (std::fabs(step) <= 1e-9 * imax) {
            // What the last move leaves is of the order of its square, some 1e-20 A: S and
            // u follow on their tangent.
            S -= dSdw * m1 * step;
            u -= gm * (dI + dS * dSdw * m1) * step / imax;
            done = true;
          }
          I = next;
        }
        if (!done) return false;
      }
      const double wm = m0 + m1 * I;
      if (const int now = railOf(wm); now != rail) {
        rail = now;
        continue;
      }
      w[cols_] = I;
      w[colsK_] = S;
      const int *unk = net_.unk.data();
      bool ok = true;
      for (int i = 0; i < n_; ++i) {
        const double sum = dot(K + i * c, w, c);
        ok = ok && std::fabs(sum) < 1e4;
        vn[unk[i]] = sum;
      }
      if (!ok || railOf(vn[o.mid]) != rail) return false;
      code_ = o.outRegion(vn);
      du_ = u - u_;
      u_ = u;
      return true;
    }
    return false;
  }

  // OpAmp::eval's output stage at internal voltage wm, with its slope.
  double outStage(double wm, double *slope) const {
    // Pinned at a rail the internal node settles to one value, step after step.
    if (wm == osWm_) {
      if (slope) *slope = osSlope_;
      return osV_;
    }
    const tr_amp::OpAmp &o = *op_;
    const double zh = (wm - o.hi) / 0.03, zl = (o.lo - wm) / 0.03;
    // Softplus and its slope from one exp.
    double sig[2];
    auto sp = [&sig](double z, int i) {
      if (z > 30) {
        sig[i] = 1;
        return z;
      }
      if (z < -30) {
        sig[i] = 0;
        return 0.0;
      }
      const double e = std::exp(z);
      sig[i] = e / (1 + e);
      return std::log1p(e);
    };
    const double v = wm - 0.03 * sp(zh, 0) + 0.03 * sp(zl, 1);
    osWm_ = wm;
    osV_ = v;
    osSlope_ = 1 - sig[0] - sig[1];
    if (slope) *slope = osSlope_;
    return v;
  }
  // outStage's last answer.
  mutable double osWm_ = std::numeric_limits<double>::quiet_NaN(), osV_ = 0, osSlope_ = 0;

  int railOf(double w) const { return w > op_->hi + 0.05 ? 1 : w < op_->lo - 0.05 ? 2 : 0; }

  // After a step by Newton: the output stage's stretch and the input stage's variable.
  void settle(const double *vn) {
    const tr_amp::OpAmp &o = *op_;
    constexpr double imax = tr_amp::OpAmpModel::imax;
    u_ = o.model.gain / tr_amp::OpAmpModel::rInt * (vn[o.p] - vn[o.n] + o.model.vos) / imax;
    code_ = o.outRegion(vn);
    du_ = 0;
  }

  // TrNet::newton's first 40 passes from the last step's voltages, each solving the
  // linear part's kept equations with the op-amp's stamp at the present voltages.
  bool newton(double *vn) {
    const int n = n_, c = cols_;
    const double *w = w_.data();
    for (int i = 0; i < n; ++i) {
      const size_t d = static_cast<size_t>(net_.unk[static_cast<size_t>(i)]);
      vn[d] = v_[d];
      double sum = 0;
      const double *B = b_.data() + i * colsK_;
      for (int j = 0; j < c; ++j) sum += B[j] * w[j];
      bw_[static_cast<size_t>(i)] = sum;
    }
    const tr_amp::OpAmp &o = *op_;
    for (int pass = 0; pass < 40; ++pass) {
      ++net_.passes;
      const int r0 = o.region(vn);
      double *a = a_.data();
      for (int i = 0; i < n; ++i) {
        const double *G = g_.data() + i * n;
        double *row = a + i * (n + 1);
        double sum = bw_[static_cast<size_t>(i)];
        for (int j = 0; j < n; ++j) {
          row[j] = G[j];
          sum += G[j] * vn[net_.unk[static_cast<size_t>(j)]];
        }
        row[n] = sum;
      }
      f_[static_cast<size_t>(o.mid)] = 0;
      f_[static_cast<size_t>(o.out)] = 0;
      tr_amp::UnkSink sink{a, col_.data(), n + 1};
      op_->stamp(vn, f_.data(), sink, x_);
      for (int i = 0; i < n; ++i) {
        const size_t d = static_cast<size_t>(net_.unk[static_cast<size_t>(i)]);
        double &rhs = a[i * (n + 1) + n];
        rhs = -(rhs + (static_cast<int>(d) == o.mid || static_cast<int>(d) == o.out ? f_[d] : 0.0));
      }
      if (!solve()) return false;
      double largest = 0;
      for (int l = 0; l < n; ++l) {
        const double dx = dx_[static_cast<size_t>(l)];
        if (std::isnan(dx) || std::fabs(dx) > 1e4) return false;
        largest = std::max(largest, std::fabs(dx));
        vn[net_.unk[static_cast<size_t>(l)]] += std::clamp(dx, -0.5, 0.5);
      }
      if (largest < 1e-7) return true;
      if (r0 >= 0 && largest <= 0.5 && o.region(vn) == r0) return true;
    }
    return false;
  }

  // The Newton system a_ solved into dx_.
  bool solve() {
    double *r[kMaxUnk];
    for (int i = 0; i < n_; ++i) r[i] = a_.data() + i * (n_ + 1);
    return tr_amp::solveRows(n_, r, dx_.data());
  }

  // The step's voltages vn are taken: the histories accept them.
  void finish(const double *vn) {
    double *w = w_.data();
    for (const Dy &d : dyn_) {
      const double vab = vn[d.a] - vn[d.b];
      double *s = w + d.s;
      switch (d.kind) {
        case kBe: s[0] = vab; break;
        case kTr:
          s[1] = d.g * (vab - s[0]) - s[1];
          s[0] = vab;
          break;
        case kInd:
          s[1] += d.g * (s[0] + vab);
          s[0] = vab;
          break;
      }
    }
    v_.swap(vNew_);
  }

  // v[p] − v[n] of the fixed nodes among p and n.
  double fixedD(const double *vn) const {
    const tr_amp::OpAmp &o = *op_;
    return (col_[static_cast<size_t>(o.p)] < 0 ? vn[o.p] : 0.0) - (col_[static_cast<size_t>(o.n)] < 0 ? vn[o.n] : 0.0);
  }

  // The histories from the elements.
  void take() {
    if (op_)
      settle(net_.v.data());
    else if (!K_)
      K_ = solution(0);
    for (const Dy &d : dyn_) {
      double *s = w_.data() + d.s;
      switch (d.kind) {
        case kBe: s[0] = static_cast<tr_amp::Cap *>(d.el)->vPrev; break;
        case kTr: {
          auto *c = static_cast<tr_amp::CapTr *>(d.el);
          s[0] = c->vPrev;
          s[1] = c->iPrev;
          break;
        }
        case kInd: {
          auto *l = static_cast<tr_amp::Ind *>(d.el);
          s[0] = l->vPrev;
          s[1] = l->iPrev;
          break;
        }
      }
    }
    v_ = net_.v;
    on_ = op_ || K_;
  }

  // The histories back into the elements, as their accept after a step of this length leaves them.
  void give() {
    for (const Dy &d : dyn_) {
      const double *s = w_.data() + d.s;
      switch (d.kind) {
        case kBe: {
          // The capacitor steps from vHist; accept sets both.
          auto *c = static_cast<tr_amp::Cap *>(d.el);
          c->vPrev2 = c->vPrev;
          c->vPrev = c->vHist = s[0];
          break;
        }
        case kTr: {
          auto *c = static_cast<tr_amp::CapTr *>(d.el);
          c->vPrev = s[0];
          c->iPrev = s[1];
          c->geq = d.g;
          break;
        }
        case kInd: {
          auto *l = static_cast<tr_amp::Ind *>(d.el);
          l->vPrev = s[0];
          l->iPrev = s[1];
          l->geq = d.g;
          l->dcMode = false;
          break;
        }
      }
    }
    net_.v = v_;
    on_ = false;
  }

  // The step's equations G·v + B·w = 0 over the unknowns v, with the op-amp's output
  // stage in its stretch r (outRegion) and its input stage a current w[cols_], or without
  // the op-amp for r < 0: G is n × n, B n × colsK_ over w_.
  void equations(int r, std::vector<double> &g, std::vector<double> &b) const {
    const int n = n_, c = stride(r);
    g.assign(static_cast<size_t>(n * n), 0.0);
    b.assign(static_cast<size_t>(n * c), 0.0);
    // An entry of the whole Jacobian (row node d, column node e); fixed columns go to B.
    auto jac = [&](int d, int e, double val) {
      const int rd = col_[static_cast<size_t>(d)];
      if (rd < 0) return;
      const int ce = col_[static_cast<size_t>(e)];
      if (ce >= 0)
        g[static_cast<size_t>(rd * n + ce)] += val;
      else if (const int q = fixOf(e); q >= 0)
        b[static_cast<size_t>(rd * c + m_ + q)] += val;
    };
    auto pair = [&](int a, int bb, double val) {
      jac(a, a, val);
      jac(bb, bb, val);
      jac(a, bb, -val);
      jac(bb, a, -val);
    };
    // A current val · w[j] leaving node d.
    auto term = [&](int d, int j, double val) {
      const int rd = col_[static_cast<size_t>(d)];
      if (rd >= 0) b[static_cast<size_t>(rd * c + j)] += val;
    };
    for (const Rs &e : res_) pair(e.a, e.b, e.g);
    for (const Dy &d : dyn_) {
      pair(d.a, d.b, d.g);
      switch (d.kind) {
        case kBe:
          term(d.a, d.s, -d.g);
          term(d.b, d.s, d.g);
          break;
        case kTr:
          term(d.a, d.s, -d.g);
          term(d.a, d.s + 1, -1);
          term(d.b, d.s, d.g);
          term(d.b, d.s + 1, 1);
          break;
        case kInd:
          term(d.a, d.s, d.g);
          term(d.a, d.s + 1, 1);
          term(d.b, d.s, -d.g);
          term(d.b, d.s + 1, -1);
          break;
      }
    }
    if (op_ && r >= 0) {
      // OpAmp::eval with the clamp and the soft limit straight.
      const tr_amp::OpAmp &o = *op_;
      const int one = cols_ - 1;
      term(o.mid, cols_, -1);
      const int rail = (r >> 3) & 3;
      if (rail == 1) {
        jac(o.mid, o.mid, 0.01);
        term(o.mid, one, -0.01 * (o.hi + 0.05));
      } else if (rail == 2) {
        jac(o.mid, o.mid, 0.01);
        term(o.mid, one, 0.01 * (0.05 - o.lo));
      }
      const double gOut = 1 / o.model.rOut;
      jac(o.out, o.out, gOut);
      if (r & kSat) {
        term(o.out, colsK_, -gOut);
      } else {
        const double H = (r & 2) ? 1.0 : 0.0, L = (r & 4) ? 1.0 : 0.0;
        jac(o.out, o.mid, -gOut * (1 - H - L));
        term(o.out, one, -gOut * (o.hi * H + o.lo * L));
      }
    }
    for (int i = 0; i < n; ++i) g[static_cast<size_t>(i * n + i)] += 1e-12;
  }

  // The unknowns as rows over w_ for the stretch r: v = −G⁻¹·B·w. Null where G is
  // singular.
  const Kept *solution(int r) {
    for (const Kept &k : kept_)
      if (k.r == r) return k.K.empty() ? nullptr : &k;
    const int n = n_, c = stride(r);
    std::vector<double> g, b;
    equations(r, g, b);
    // Gauss–Jordan with partial pivoting over [g | b].
    auto G = [&](int i, int k) -> double & { return g[static_cast<size_t>(i * n + k)]; };
    auto B = [&](int i, int k) -> double & { return b[static_cast<size_t>(i * c + k)]; };
    bool ok = true;
    for (int i = 0; i < n && ok; ++i) {
      int piv = i;
      for (int row = i + 1; row < n; ++row)
        if (std::fabs(G(row, i)) > std::fabs(G(piv, i))) piv = row;
      if (!(std::fabs(G(piv, i)) >= 1e-30)) {
        ok = false;
        break;
      }
      if (piv != i) {
        for (int k = 0; k < n; ++k) std::swap(G(i, k), G(piv, k));
        for (int k = 0; k < c; ++k) std::swap(B(i, k), B(piv, k));
      }
      const double d = G(i, i);
      for (int row = 0; row < n; ++row) {
        if (row == i) continue;
        const double f = G(row, i) / d;
        if (f == 0) continue;
        for (int k = i; k < n; ++k) G(row, k) -= f * G(i, k);
        for (int k = 0; k < c; ++k) B(row, k) -= f * B(i, k);
      }
    }
    Kept &kept = kept_.emplace_back();
    kept.r = r;
    if (!ok) return nullptr;
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < c; ++k) B(i, k) /= -G(i, i);
    kept.K = std::move(b);
    if (op_) {
      kept.d.assign(static_cast<size_t>(c), 0.0);
      const int up = col_[static_cast<size_t>(op_->p)], un = col_[static_cast<size_t>(op_->n)];
      for (int k = 0; k < c; ++k)
        kept.d[static_cast<size_t>(k)] = (up >= 0 ? kept.K[static_cast<size_t>(up * c + k)] : 0.0) -
                                         (un >= 0 ? kept.K[static_cast<size_t>(un * c + k)] : 0.0);
    }
    return &kept;
  }

  // The width of a kept solution's rows: a curveStep code has the output stage's column.
  int stride(int r) const { return r >= 0 && (r & kSat) ? colsK_ + 1 : colsK_; }

  int fixOf(int node) const {
    for (size_t q = 0; q < fixNode_.size(); ++q)
      if (fixNode_[q] == node) return static_cast<int>(q);
    return -1;
  }

  TrNet &net_;
  double x_ = 0;
  int n_ = 0, m_ = 0, p_ = 0, cols_ = 0, colsK_ = 0;
  std::vector<int> col_;  // node -> unknown number, -1 when fixed
  std::vector<Rs> res_;
  std::vector<Dy> dyn_;
  tr_amp::OpAmp *op_ = nullptr;
  std::vector<int> fixNode_;
  std::vector<const tr_amp::NodeFn *> fns_;
  std::vector<double> w_;      // histories, sources at the step's end, 1, the input stage's current
  std::vector<double> g_, b_;  // the equations without the op-amp
  std::vector<double> v_, vNew_, f_, a_, bw_, dx_;
  std::list<Kept> kept_;
  const Kept *K_ = nullptr;  // a linear net's solution
  int kCode_ = -2;           // the op-amp's last solution and its stretch
  const Kept *kCur_ = nullptr;
  int code_ = -1;              // the op-amp's output stretch at the last step
  double u_ = 0, du_ = 0;      // and its input stage's variable, with its last change
  int curCode_ = -1;  // curveStep's last solution
  const Kept *curKept_ = nullptr;
  bool on_ = false;  // the histories live here rather than in the elements
};

AnalogBench::~AnalogBench() = default;

// ---------------------------------------------------------------------------
// Settings

AnGroup AnalogBench::group() const {
  const int i = static_cast<int>(mode);
  return i <= 6 ? AnGroup::opamp : i <= 12 ? AnGroup::filter : AnGroup::pwm;
}

int AnalogBench::fRi() const {
  if (auto it = fRiByMode.find(mode); it != fRiByMode.end()) return it->second;
  switch (mode) {
    case AnMode::lcSeries:
    case AnMode::bandPass: return 3;
    case AnMode::lcParallel: return 7;
    default: return 9;
  }
}

int AnalogBench::setFRi(int value) {
  const int v = std::clamp(value, 0, 12);
  fRiByMode[mode] = v;
  return v;
}

double AnalogBench::vHi() const { return supply - (railToRail ? 0.05 : 1.5); }
double AnalogBench::vLo() const { return -supply + (railToRail ? 0.05 : 1.5); }

std::vector<AnPart> AnalogBench::filterParts() const {
  const double R = fRv(), C = kAnFilterC[static_cast<size_t>(fCi)], L = kAnFilterL[static_cast<size_t>(fLi)];
  switch (mode) {
    case AnMode::rcLow: return {{"R", "in", "out", R}, {"C", "out", "gnd", C}};
    case AnMode::rcHigh: return {{"C", "in", "out", C}, {"R", "out", "gnd", R}};
    case AnMode::rc2: return {{"R", "in", "m", R}, {"C", "m", "gnd", C}, {"R", "m", "out", R}, {"C", "out", "gnd", C}};
    case AnMode::lcSeries: return {{"R", "in", "m", R}, {"L", "m", "out", L}, {"C", "out", "gnd", C}};
    case AnMode::lcParallel: return {{"R", "in", "out", R}, {"L", "out", "gnd", L}, {"C", "out", "gnd", C}};
    case AnMode::bandPass: return {{"C", "in", "m", C}, {"L", "m", "out", L}, {"R", "out", "gnd", R}};
    default: return {};
  }
}

void AnalogBench::defaults() {
  mode = AnMode::nonInv;
  rfi = 3;
  supply = 12;
  railToRail = true;
  noisei = 0;
  r2i = 1;
  ci = 1;
  leak = true;
  fRiByMode.clear();
  fCi = 1;
  fLi = 1;
  pwRi = 3;
  pwCi = 1;
  stages = 1;
  changed();
}

AnalogBench::Key AnalogBench::cfg() const {
  return {static_cast<double>(mode),
          static_cast<double>(rfi),
          supply,
          railToRail ? 1.0 : 0.0,
          static_cast<double>(noisei),
          static_cast<double>(r2i),
          static_cast<double>(ci),
          leak ? 1.0 : 0.0,
          static_cast<double>(fRi()),
          static_cast<double>(fCi),
          static_cast<double>(fLi),
          static_cast<double>(pwRi),
          static_cast<double>(pwCi),
          static_cast<double>(stages),
          0.0};
}

AnalogBench::Key AnalogBench::genSig() const {
  if (group() == AnGroup::pwm) return {};
  const GenChannel &c = gen.channels[0];
  return {c.on ? 1.0 : 0.0,
          static_cast<double>(c.wave),
          c.freq,
          c.amp,
          c.offset,
          c.highZ ? 1.0 : 0.0,
          static_cast<double>(c.mode),
          c.duty,
          c.symmetry,
          c.width,
          c.phase,
          c.phaseOffset,
          static_cast<double>(c.modType),
          c.amDepth,
          c.modFreq};
}

// ---------------------------------------------------------------------------
// Sources, step and probes

double AnalogBench::srcAt(double t) const {
  const GenChannel &c = gen.channels[0];
  double v;
  if (kick_) return *kick_;
  if (settling)
    v = c.on ? c.offset * (c.highZ ? 1.0 : 2.0) : 0.0;
  else if (t == srcT_)
    v = srcV_;
  else
    v = c.on ? c.openVolts(pastDrop(t)) : 0.0;
  const double amp = kAnNoise[static_cast<size_t>(std::clamp(noisei, 0, 2))];
  if (amp > 0 && (mode == AnMode::comparator || mode == AnMode::schmitt) && !settling && !quiet_) v += amp * noiseAt(t);
  return v;
}

double AnalogBench::pastDrop(double t) const {
  if (!instantDrops_) return t;
  // A saw's drop at once is placed a little after its tick (jumpsIn): read at the tick itself,
  // the wave gave either level as the phase rounded, and the sample there was before the drop
  // in one period and after it in the next.
  const GenChannel &c = gen.channels[0];
  const double base = c.phase / 360 + c.phaseOffset;
  const double n = std::round(c.freq * (t / 72e6) + base);
  const double at = (n - base) / c.freq * 72e6;
  const double shift = dropShift(at);
  return std::fabs(t - at) <= shift ? at - shift : t;
}

double AnalogBench::dropShift(double at) const {
  // Beyond the tick's rounding and no further: the leaky integrator's gain of 100 shows where
  // the drop lies to the picosecond (1e-3 ticks early put a 60.5 kHz saw's level 0.44 mV low).
  // After the tick, not before: a drop on a sample's tick is then cut within the step after it,
  // where the record keeps the edge's end, not at the sample itself.
  const double ulp = std::nextafter(std::fabs(at), INFINITY) - std::fabs(at);
  return std::min(std::max(1e-6, 8 * ulp), hMin_ / 4);
}

double AnalogBench::instantCut(double at) const { return instantDrops_ ? at + dropShift(at) : at - std::min(1e-3, hMin_ / 4); }

double AnalogBench::readSlack(double t) const {
  const GenChannel &c = gen.channels[0];
  if (!usesGen() || !c.on || !plainWave(c) || (c.wave != GenWave::square && c.wave != GenWave::pulse))
    return PeriodCopy::kSame;
  // A sample on an edge's start reads the flat level or the ramp's first bit, as CH1's phase
  // (some ulps of the cycles counted) rounds: the same point of the wave either way.
  const double P = 72e6 / std::max(c.freq, 0.001), g = std::min(0.01 * P, 0.576);
  const double cycles = std::fabs(c.freq * (t / 72e6)) + std::fabs(c.phase / 360) + std::fabs(c.phaseOffset) + 1;
  const double phaseUlps = 16 * cycles * std::numeric_limits<double>::epsilon();
  const double slope = std::fabs(c.amp) * (c.highZ ? 1.0 : 2.0) * P / g;
  return PeriodCopy::kSame + slope * phaseUlps;
}

double AnalogBench::pinAt(double t) const { return settling ? pinMean : 3.3 * highFrac(t - dt, t); }

double AnalogBench::highFrac(double a, double b) const {
  if (!board || !board->capture) return 0;
  return highShare(board->capture->logs[8], a, b, hfHint_);
}

double AnalogBench::tauMin() const {
  const double R = fRv(), C = kAnFilterC[static_cast<size_t>(fCi)], L = kAnFilterL[static_cast<size_t>(fLi)];
  switch (group()) {
    case AnGroup::opamp: return 1;
    case AnGroup::pwm: {
      const double tau = (kAnPwmR[static_cast<size_t>(pwRi)] + 40) * kAnPwmC[static_cast<size_t>(pwCi)];
      return stages == 2 ? tau / 2.6 : tau;
    }
    case AnGroup::filter: break;
  }
  switch (mode) {
    case AnMode::rcLow:
    case AnMode::rcHigh: return R * C;
    case AnMode::rc2: return R * C / 2.6;
    default: return std::min({std::sqrt(L * C), L / R, R * C});
  }
}

double AnalogBench::periodT() const {
  const GenChannel &c = gen.channels[0];
  return usesGen() && c.on ? c.periodT() : 72000.0;
}

double AnalogBench::stepFor(double T) const {
  if (group() == AnGroup::pwm) return 144;
  double x = T / 400;
  if (group() == AnGroup::filter) x = std::min(x, tauMin() / 4 * 72e6);
  if (mode == AnMode::comparator || mode == AnMode::schmitt) x = std::min(x, 144.0);
  // At the floor an op-amp stage's period is a whole number of steps, the step just above
  // the floor: a fraction left over shifts the wave against the steps from period to period,
  // and a stage that slews carries that beat into its op-amp's 16 ms pole, where it wanders
  // for good (the output's mean moving by millivolts from one ms to the next).
  if (group() == AnGroup::opamp && x < 0.72 && T >= 0.72) return T / std::floor(T / 0.72 + 1e-9);
  x = std::clamp(x, 0.72, 3600.0);
  // A filter whose own time constant sets a step finer than the period's share: the step is
  // the period's next whole share below it, so that its record repeats every period and is
  // copied once settled, not solved afresh (or restarted) over the jumps of every frame.
  // Where no window settles the filter, longer periods too (their restart then settles as the
  // run from Run, at fine steps, where a coarse settle came only near it and restarted every
  // frame); at the floor, the
  // share just above it (a period under 400 steps of the floor too: a fraction of a step left
  // over would have every frame restart it).
  if (group() == AnGroup::filter && usesGen() && gen.channels[0].on && (x < T / 400 || T / 400 < 0.72)) {
    const double fade = kSlowFade * slowestTau() * 72e6;
    const int64_t most =
        fade / std::min(std::ceil(fade / x), slowMost(fade)) > T / kSlowPerPeriod || !windowSettles(x) ? kMostFilterPer : 32768;
    const double w = wholeStep(T, x, most);
    const double up = std::floor(T / 0.72 + 1e-9);
    x = w >= 0.72 || !(up >= 1 && up <= static_cast<double>(most)) ? w : T / up;
  }
  return x;
}

bool AnalogBench::aboveBandwidth() const {
  return usesGen() && (beyondStep(gen.channels[0], stepFor(periodT())) || amBeyondStep());
}

bool AnalogBench::amBeyondStep() const {
  const GenChannel &c = gen.channels[0];
  if (!usesGen() || !c.on || c.wave == GenWave::noise || c.mode != GenMode::mod || c.modType != ModType::am ||
      c.amDepth == 0 || !(std::fabs(c.modFreq) > 0) || !std::isfinite(c.modFreq))
    return false;
  // The step follows the carrier; the envelope's sidebands reach its rate plus the modulation's.
  return 7.2e7 / (std::max(c.freq, 0.001) + std::fabs(c.modFreq)) < kBandSteps * stepFor(periodT());
}

const std::vector<AnProbe> &AnalogBench::nodes() const {
  static const std::vector<AnProbe> amp{{200, "in", "IN"}, {201, "m", "V−"}, {203, "out", "OUT"}};
  static const std::vector<AnProbe> plain{{200, "in", "IN"}, {203, "out", "OUT"}};
  static const std::vector<AnProbe> schmitt{{200, "in", "IN"}, {202, "p", "V+"}, {203, "out", "OUT"}};
  static const std::vector<AnProbe> rc2{{200, "in", "IN"}, {204, "m", "M"}, {203, "out", "OUT"}};
  static const std::vector<AnProbe> lc{{200, "in", "IN"}, {204, "m", "A"}, {203, "out", "OUT"}};
  static const std::vector<AnProbe> pwm1{{205, "pin", "PA8"}, {206, "o1", "OUT1"}};
  static const std::vector<AnProbe> pwm2{{205, "pin", "PA8"}, {206, "o1", "OUT1"}, {207, "o2", "OUT2"}};
  switch (mode) {
    case AnMode::nonInv:
    case AnMode::inv:
    case AnMode::integrator:
    case AnMode::differentiator: return amp;
    case AnMode::schmitt: return schmitt;
    case AnMode::rc2: return rc2;
    case AnMode::lcSeries:
    case AnMode::bandPass: return lc;
    case AnMode::pwmDac: return stages == 2 ? pwm2 : pwm1;
    default: return plain;
  }
}

std::vector<int> AnalogBench::probes() {
  std::vector<int> ids;
  for (const AnProbe &p : nodes()) ids.push_back(p.id);
  return ids;
}

std::string AnalogBench::nodeName(int id) {
  for (const AnProbe &p : nodes())
    if (p.id == id) return p.label;
  return "—";
}

// ---------------------------------------------------------------------------
// Netlists

bool AnalogBench::integratorCapTr() const { return dt <= 10e3 * kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))] * 72e6; }

bool AnalogBench::integratorPoleTr() const {
  return dt <= 2 * 72e6 / (2 * std::numbers::pi * tr_amp::kOpAmp.gain * tr_amp::kOpAmp.pole);
}

std::unique_ptr<TrNet> AnalogBench::build() {
  auto n = std::make_unique<TrNet>();
  TrNet &N = *n;
  N.dampedRetry = true;
  if (group() == AnGroup::pwm) {
    N.fix("pa8", [this](double t) { return pinAt(t); });
    const double R = kAnPwmR[static_cast<size_t>(pwRi)], C = kAnPwmC[static_cast<size_t>(pwCi)];
    N.res("pa8", "pin", 40);
    N.res("pin", "o1", R);
    N.capTr("o1", "gnd", C);
    if (stages == 2) {
      N.res("o1", "o2", R);
      N.capTr("o2", "gnd", C);
    }
    N.finish();
    return n;
  }
  N.fix("src", [this](double t) { return srcAt(t); });
  N.res("src", "in", 50);
  const double rf = kAnRf[static_cast<size_t>(rfi)];
  const double hi = vHi(), lo = vLo();
  switch (mode) {
    case AnMode::nonInv:
      N.res("m", "gnd", 10e3);
      N.res("out", "m", rf);
      N.opamp("in", "m", hi, lo);
      break;
    case AnMode::inv:
      N.res("in", "m", 10e3);
      N.res("m", "out", rf);
      N.opamp("gnd", "m", hi, lo);
      break;
    case AnMode::follower: N.opamp("in", "out", hi, lo); break;
    case AnMode::comparator: N.opamp("in", "gnd", hi, lo); break;
    case AnMode::schmitt:
      N.res("in", "p", 10e3);
      N.res("out", "p", kAnR2[static_cast<size_t>(r2i)]);
      N.opamp("p", "gnd", hi, lo);
      break;
    case AnMode::integrator:
      N.res("in", "m", 10e3);
      // Trapezoidal: a backward step integrates each step's end value, which stretches the
      // leak's time constant by half a step (a 89.3 Hz triangle 0.13 % short) and, where
      // the wave has no falling slope to cancel its rising one (a saw), shifts CH1's mean by
      // a 400th of its swing, which the leak's gain of 100 shows as volts of DC.
      // Where the step outlasts R·C of the input (slow waves on 1 nF), the output held at a
      // rail leaves V− to that time constant, which a trapezoidal step would ring against
      // from step to step: those stay backward.
      if (integratorCapTr())
        N.capTr("m", "out", kAnC[static_cast<size_t>(ci)]);
      else
        N.cap("m", "out", kAnC[static_cast<size_t>(ci)]);
      if (leak) N.res("m", "out", 1e6);
      // A backward step of the op-amp's pole takes each step's input current at its end, so
      // V− runs half a step behind: along a saw's ramp a steady offset, which the leak's gain
      // of 100 shows as DC (a 1 nF stage under a 26.6 kHz saw 10 mV low). Where the step is at
      // most two of the loop's time constants (the op-amp's bandwidth, the noise gain near 1),
      // where a trapezoidal step does not ring, the pole is stepped trapezoidally too.
      N.opamp("gnd", "m", hi, lo, integratorPoleTr());
      break;
    case AnMode::differentiator:
      N.cap("in", "a", kAnC[static_cast<size_t>(ci)]);
      N.res("a", "m", 1e3);
      N.res("m", "out", 10e3);
      N.opamp("gnd", "m", hi, lo);
      break;
    default:
      for (const AnPart &p : filterParts()) {
        if (p.kind == "R")
          N.res(p.a, p.b, p.value);
        else if (p.kind == "C")
          N.capTr(p.a, p.b, p.value);
        else
          N.ind(p.a, p.b, p.value);
      }
      break;
  }
  N.finish();
  return n;
}

// ---------------------------------------------------------------------------
// Run cycle

void AnalogBench::attach(Board &b, Scope &sc) {
  scope = &sc;
  attached = b.stand == Stand::analog;
  dirty = true;
  if (attached) {
    board = &b;
    b.nodes = this;
    b.inputHook = nullptr;
    b.inputScan = nullptr;
    fixProbes(sc);
  } else {
    // The old board goes with the stand change: never read its capture again.
    board = nullptr;
  }
}

void AnalogBench::fixProbes(Scope &sc) {
  if (!attached) return;
  const std::vector<int> ids = probes();
  for (int i = 0; i < 2; ++i) {
    ScopeChannel &ch = sc.channels[static_cast<size_t>(i)];
    if (std::find(ids.begin(), ids.end(), ch.probe) != ids.end()) continue;
    ch.probe = i == 0 ? ids.front() : ids.back();
  }
}

bool AnalogBench::restartDue(double t) const {
  // A slow settle under way goes on while the settings it settles stay.
  if (slow_ && net && !dirty && same(cfg(), cfgSeen) && same(genSig(), sig) && t >= restartT_) return false;
  if (!net || dirty || count <= 0 || !same(cfg(), cfgSeen) || !same(genSig(), sig)) return true;
  const double end = recEnd();
  // A record that starts after t (the integrator's, at its phase 0.25) has nothing to run yet,
  // as long as time goes on from the restart's.
  if (count == 1 && t <= end && t >= restartT_) return false;
  // A record that repeats its period runs on however far ahead: the periods between are skipped.
  // A jump no longer than a restart's window runs on too: it costs no more than the restart,
  // and it is the circuit itself, where a window that cannot cover a slow settling is not.
  // The window's start is on the step grid, up to a step before t − W: a restart's own record
  // is not restarted again for that.
  // A record that copied and lapsed at one sample runs on too: it copies again a period on.
  // A linear net whose period's map is known takes whole periods at once, settled or not.
  // The PWM DAC's restart runs its filter's fade before the window: a jump no longer than both
  // runs on.
  // A slow filter's restart runs its coarse settle before the window: a jump that costs no
  // more steps than both runs on (the run itself, where a settle only comes near it).
  const double span = windowT(dt) + (group() == AnGroup::pwm && !plainStart ? pwmFadeT() : slowSettleT());
  return !(t >= end - 2 * dt && ((t - end) / dt <= 60000 || copy_.copying() || copy_.resuming(count) ||
                                 t - end <= span + dt || !linMap_.empty()));
}

void AnalogBench::advance(int64_t tick) {
  const double t = static_cast<double>(tick);
  if (restartDue(t)) {
    restart(t);
    return;
  }
  if (slow_) {
    if (slowOn(t)) finishRestart(t, false);
    return;
  }
  skipPeriods(t);
  run(std::min(t, reach), t);
  // A record that lapsed and did not copy again within a period starts afresh, as it would
  // have at the jump.
  if (nextSampleT() <= std::min(t, reach) && restartDue(t)) restart(t);
}

double AnalogBench::slowestTau(bool *backward) const {
  double tau = 0;
  if (backward) *backward = false;
  const double R = fRv() + 50, C = kAnFilterC[static_cast<size_t>(fCi)], L = kAnFilterL[static_cast<size_t>(fLi)];
  // A second-order circuit's slower root, from its damping a and resonance w0 (rad/s).
  const auto slower = [](double a, double w0) {
    return a * a < w0 * w0 ? 1 / a : 1 / (a - std::sqrt(a * a - w0 * w0));
  };
  switch (mode) {
    // Without Rf only the op-amp's own gain bleeds the capacitor: a drift of seconds.
    case AnMode::integrator:
      tau = (leak ? 1e6 : tr_amp::kOpAmp.gain * 10e3) * kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))];
      if (backward) *backward = true;
      break;
    case AnMode::differentiator:
      tau = 1050 * kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))];
      if (backward) *backward = true;
      break;
    case AnMode::rcLow:
    case AnMode::rcHigh: tau = R * C; break;
    case AnMode::rc2: tau = 2.62 * R * C; break;
    case AnMode::lcSeries:
    case AnMode::bandPass: tau = slower(R / (2 * L), 1 / std::sqrt(L * C)); break;
    case AnMode::lcParallel: tau = slower(1 / (2 * R * C), 1 / std::sqrt(L * C)); break;
    default: break;
  }
  return tau;
}

double AnalogBench::settleT(double step) const {
  // Ten time constants of the slowest decay a start from the DC point sets off: e^−10, below
  // the readouts' last digit.
  constexpr double kFade = 10;
  // The integrator's and the differentiator's capacitors step backward: a step much longer
  // than their time constant decays by 1 + step/τ only, not by e^(step/τ).
  bool backward = false;
  const double tau = slowestTau(&backward);
  // The op-amp's output slews from its DC level to the wave: at most rail to rail.
  const double slewT = group() == AnGroup::opamp ? 2 * supply / tr_amp::kOpAmp.slew : 0;
  const double h = step / 72e6;
  const double fade = backward && tau > 0 ? kFade * h / std::log1p(h / tau) : kFade * tau;
  // The output's swing from the DC point to the wave takes a few steps however short its slew.
  return fade * 72e6 + std::max(2 * slewT * 72e6, group() == AnGroup::opamp ? 4 * step : 0.0);
}

double AnalogBench::windowT(double step) const {
  const double T = periodT();
  const double D = scope ? scope->divT() : 72000.0;
  double W = std::max({6 * T, 14 * D, 360000.0});
  if (group() == AnGroup::pwm) W = std::max(W, 8 * tauMin() * (stages == 2 ? 2.6 : 1.0) * 72e6);
  W = std::min(W, 32766 * step);
  // The start from the DC point has faded before the span the readouts look back over (eight
  // periods of V− or OUT, four of the response; the trigger's thresholds skip the first period),
  // as it has in a run from Run, as far as the solving it takes stays within bounds.
  const double lookBack = mode == AnMode::inv || mode == AnMode::integrator || mode == AnMode::differentiator ? 8 * T
                          : mode == AnMode::comparator || mode == AnMode::schmitt                       ? 0
                                                                                                        : 4 * T;
  // The readouts look back no further than the rings hold.
  if (group() != AnGroup::pwm && lookBack > 0)
    W = std::max(W, std::min(std::min(lookBack, 32768 * step) + settleT(step), kMostSettleSteps * step));
  // The comparator's and the trigger's readouts walk the whole ring: a window no longer than
  // it would walk the swing from the DC point too, which a run from Run left long before.
  // The ring's worth is run past the op-amp's slew from there, and for the trigger past half
  // a period, within which a wave reaches a peak and sets its state as the run's last did.
  if (mode == AnMode::comparator || mode == AnMode::schmitt) {
    const double half = mode == AnMode::schmitt && gen.channels[0].on ? T / 2 : 0;
    W = std::max(W, std::min(32768 * step + settleT(step) + half, kMostSettleSteps * step));
  }
  return W;
}

double AnalogBench::srcFresh(double x) const {
  const GenChannel &c = gen.channels[0];
  const double noise = kAnNoise[static_cast<size_t>(std::clamp(noisei, 0, 2))];
  return (c.on ? c.openVolts(x) : 0.0) + (noise > 0 ? noise * noiseAt(x) : 0.0);
}

bool AnalogBench::noiseSetsSwing() const {
  return mode == AnMode::comparator && kAnNoise[static_cast<size_t>(std::clamp(noisei, 0, 2))] > 0 && slewCut();
}

int AnalogBench::firstSide() const {
  const GenChannel &c = gen.channels[0];
  const double mean = c.on ? c.offset * (c.highZ ? 1.0 : 2.0) : 0.0;
  // Within the first period (or a ring's worth of steps) a source that moves at all has.
  const double span = std::min(periodT(), 32768 * dt);
  for (double x = dt; x <= span + dt; x += dt) {
    const double v = srcFresh(x);
    if (v > mean) return 1;
    if (v < mean) return -1;
  }
  return 1;
}

AnalogBench::TriggerStart AnalogBench::triggerStart(double t, double from) const {
  if (!(from > 0)) return {0, firstSide()};
  if (slewCut()) return fastTriggerStart(t, from);
  // The input at which the output switches either way, with the output at its rail. Past
  // one of them by a margin (the 50 Ω source, the op-amp's own gain and offset) the state is
  // the input's; within the margin it may or may not have switched.
  const auto [up, down] = thTheory();
  const double margin = 0.02 * (up - down) + 0.01;
  const double slew = 2 * supply / tr_amp::kOpAmp.slew * 72e6 + 4 * dt;
  const double onGrid = std::floor((from - slew) / dt + 1e-9) * dt;
  // A wave that repeats and comes near neither threshold within a period never does.
  const GenChannel &c = gen.channels[0];
  const bool repeats = noisei == 0 && (!c.on || (plainWave(c) && c.wave != GenWave::noise));
  const double scan = std::min(kMostTriggerScan, repeats ? periodT() / dt + 2 : kMostTriggerScan) * dt;
  const double lo = std::max(0.0, onGrid - scan);
  const double most = std::max(0.0, std::floor((t - kMostSettleSteps * dt) / dt + 1e-9) * dt);
  const auto side = [up, down](double v) { return v > up ? 1 : v < down ? -1 : 0; };
  const bool known = clear_.dt == dt && clear_.lo <= lo && same(clear_.cfg, cfg()) && clear_.ch == c;
  double x = onGrid;
  for (; x >= lo; x -= dt) {
    if (known && x <= clear_.top) {
      x = -INFINITY;
      break;
    }
    const double v = srcFresh(x);
    if (v > up + margin || v < down - margin) return {from, side(v)};
    if (v > up - margin || v < down + margin) break;
  }
  // Nothing near either threshold back to the run's start, or over a period of a wave that
  // repeats: the state is Run's.
  if (x < lo) {
    if (!known) clear_ = {c, cfg(), dt, lo, onGrid};
    clear_.top = std::max(clear_.top, onGrid);
    return {from, firstSide()};
  }
  // At a threshold: the run itself from the last sample past one, or from Run's state where
  // there is none within reach (a wave that comes near a threshold each period and flips
  // there or not as the circuit decides, from either state alike).
  for (x -= dt; x >= most; x -= dt) {
    const double v = srcFresh(x);
    if (v > up + margin || v < down - margin) return {std::max(0.0, x - dt), side(v)};
  }
  return {most, firstSide()};
}

AnalogBench::TriggerStart AnalogBench::fastTriggerStart(double t, double from) const {
  // A wave too fast for the output to finish a swing within a period moves it by the slew's
  // share of the time the input lies past a threshold less the time it lies short of it: a
  // period past one threshold for most of its length drives the output there over enough
  // periods (a lopsided square, noise that carries the long side past), one past neither or
  // for half its length holds it where Run left it. Judged period by period back from the
  // window's start: the latest stretch that drives it all the way decides; a period that may
  // have moved it (near a threshold, or a drive too short to finish) is left to the run itself,
  // from the stretch before.
  const auto [up, down] = thTheory();
  const double margin = 0.02 * (up - down) + 0.01;
  const double T = periodT();
  const double need = (vHi() - vLo()) / tr_amp::kOpAmp.slew * 72e6;
  constexpr int kPoints = 128;
  constexpr double kSure = 0.05;
  const GenChannel &c = gen.channels[0];
  const bool repeats = noisei == 0 && (!c.on || (plainWave(c) && c.wave != GenWave::noise));
  const double onGrid = std::floor(from / dt + 1e-9) * dt;
  const double lo = std::max(0.0, onGrid - (repeats ? T : kMostTriggerScan * dt));
  const double most = std::max(0.0, std::floor((t - kMostSettleSteps * dt) / dt + 1e-9) * dt);
  bool unsure = false;
  int side = 0;
  double drive = 0, stretchEnd = onGrid;
  for (double x = onGrid; x - T >= lo && (!unsure || x - T >= most); x -= T) {
    int upSure = 0, upNear = 0, downSure = 0, downNear = 0;
    for (int i = 0; i < kPoints; ++i) {
      const double v = srcFresh(x - (i + 0.5) * T / kPoints);
      upSure += v > up + margin;
      upNear += v > up - margin;
      downSure += v < down - margin;
      downNear += v < down + margin;
    }
    const double fUp = static_cast<double>(upSure) / kPoints, fDown = static_cast<double>(downSure) / kPoints;
    const int now = fUp >= 0.5 + kSure ? 1 : fDown >= 0.5 + kSure ? -1 : 0;
    // A wave that repeats drives as this period does from Run on.
    if (repeats && now != 0 && (2 * std::max(fUp, fDown) - 1) * from >= need) return {from, now};
    if (now != 0) {
      if (now != side) {
        if (side != 0) unsure = true;
        side = now;
        drive = 0;
        stretchEnd = x;
      }
      drive += (2 * std::max(fUp, fDown) - 1) * T;
      if (drive >= need) {
        if (!unsure) return {from, side};
        return {std::max(0.0, std::floor(stretchEnd / dt + 1e-9) * dt - dt), side};
      }
      continue;
    }
    if (side != 0 || static_cast<double>(std::max(upNear, downNear)) / kPoints >= 0.5 - kSure) unsure = true;
    side = 0;
    drive = 0;
  }
  // Nothing that decides within reach: Run's state, from as far back as the run may have moved
  // it (a wave that repeats is judged by its one period).
  return {unsure && !repeats ? std::max(most, lo) : from, firstSide()};
}

void AnalogBench::kickTrigger(int side, double rest) {
  const auto [up, down] = thTheory();
  const int64_t g0 = net->givenUp;
  const auto k = static_cast<int64_t>(std::ceil(2 * supply / tr_amp::kOpAmp.slew * 72e6 / dt)) + 8;
  constexpr int64_t kRest = 8;
  kick_ = side > 0 ? up + (up - down) : down - (up - down);
  for (int64_t i = k + kRest; i > 0; --i) {
    if (i == kRest) kick_ = rest;
    net->step(t0 - static_cast<double>(i) * dt, t0 - static_cast<double>(i - 1) * dt);
  }
  kick_.reset();
  stepsGivenUp += net->givenUp - g0;
}

void AnalogBench::skipPeriods(double t) {
  if (!copy_.copying() && !linMap_.empty()) {
    skipByMap(t);
    return;
  }
  // Copied periods are the run's own: skipping whole ones moves nothing but the count. The
  // last ring's worth before t is run, so the ring holds what the run would have written.
  const int64_t per = copy_.per();
  if (!copy_.copying() || per <= 0 || !(t >= recEnd())) return;
  const double left = std::floor((t - recEnd()) / dt);
  const double m = std::floor((left - 32768) / static_cast<double>(per));
  if (!(m >= 2)) return;
  const int64_t J = static_cast<int64_t>(m) * per;
  copy_.shift(count, J);
  // The pieces between the samples of the periods skipped are those of the ones before.
  if (nextCopyK_ != INT64_MAX) nextCopyK_ += J;
  for (Between &x : between_) {
    x.k += J;
    const size_t w = 1 + rec_.size();
    for (size_t i = 0; i < x.pts.size(); i += w) x.pts[i] += static_cast<double>(J) * dt;
  }
  count += J;
  copied += J;
  steps += J;
}

void AnalogBench::skipByMap(double t) {
  const int64_t per = linPer_;
  // Not within the restart's own window, which a call not paced runs step by step.
  if (!stepper_ || !stepper_->on() || !(t >= recEnd()) || recEnd() < restartT_) return;
  // To a sample the map starts from, then whole periods, the last ring's worth before t run.
  const double left = std::floor((t - recEnd()) / dt);
  const int64_t align = (per - (count - 1) % per) % per;
  const double J = std::floor((left - static_cast<double>(align) - 32768) / static_cast<double>(per));
  if (!(J >= 2)) return;
  run(t0 + static_cast<double>(count - 1 + align) * dt, t);
  if ((count - 1) % per != 0) return;
  Stepper &S = *stepper_;
  const size_t at = S.historyAt(), n = static_cast<size_t>(S.histories()), m = n + 1;
  std::vector<double> st(S.stateSize()), v(m);
  S.saveState(st.data());
  for (size_t i = 0; i < n; ++i) v[i] = st[at + i];
  v[n] = 1;
  powerTimes(linMap_, m, static_cast<int64_t>(J), v);
  for (size_t i = 0; i < n; ++i) st[at + i] = v[i];
  const auto skip = static_cast<int64_t>(J) * per;
  count += skip;
  steps += skip;
  S.loadState(st.data(), recEnd());
  // What the rings and the pieces between samples held is the run's before the skip: the ring's
  // worth run after it writes them anew.
  between_.clear();
  nextCopyK_ = INT64_MAX;
  copy_.shift(count, skip);
  copy_.stop();
}

void AnalogBench::restart(double t) {
  // Nothing changed but the time, past what a run on costs: a slow filter's settle runs on
  // from where the record ends, not from a DC point ten of its time constants back.
  const bool carry = !slow_ && net && stepper_ && stepper_->on() && !dirty && count > 0 && same(cfg(), cfgSeen) &&
                     same(genSig(), sig) && t > recEnd() && stepFor(periodT()) == dt;
  const double carryFrom = recEnd();
  // The PWM DAC's filter holds PA8's past, which its log keeps only so far back: with its
  // circuit unchanged (a setting put back is none) it runs on from the record's end wherever
  // a start from its DC point would not reach back as far.
  const bool pwmKeep = group() == AnGroup::pwm && !plainStart && !slow_ && net && count > 0 &&
                       same(cfg(), cfgSeen) && t > recEnd();
  linMap_.clear();
  linPer_ = 0;
  slow_.reset();
  slowRan_ = false;
  ++restarts;
  restartT_ = t;
  dirty = false;
  sig = genSig();
  cfgSeen = cfg();
  const double T = periodT();
  dt = stepFor(T);
  const double W = windowT(dt);
  // Samples on the run's own grid from tick 0: a restart reads the source where a run from
  // Run does.
  const auto onGrid = [this](double x) { return std::floor(x / dt + 1e-9) * dt; };
  t0 = std::max(0.0, onGrid(t - W));
  // PA8's log cut by overflow holds nothing before its first entry: the run starts there.
  const EdgeLog *pa8 = group() == AnGroup::pwm && board && board->capture ? &board->capture->logs[8] : nullptr;
  const bool cut = pa8 && pa8->dropped > 0 && !pa8->times.empty();
  if (cut) t0 = onGrid(std::min(std::max(t0, static_cast<double>(pa8->times.front())), t));
  const GenChannel &c = gen.channels[0];
  // The trigger keeps the state its input last drove it to: the window starts before that,
  // so that it holds the state a run from Run holds, not the one its DC point picks.
  std::optional<int> side;
  if (mode == AnMode::schmitt) {
    const TriggerStart s = triggerStart(t, t0);
    t0 = s.t0;
    side = s.side;
  }
  // A window that reaches back to Run starts at Run, however soon the first look came: with Rf
  // on the settled wave there (a start at the wave's phase 0.25 left out up to a period of the
  // run, so that a short run's figures hung on CH1's phase); without it because the integrator
  // holds the whole run's integral, not a part of a period later under a drift that only knows
  // the wave's mean. Past Run the window starts at phase 0.25, where the wave's start has
  // nothing to fade.
  const bool fromRun0 = t0 == 0;
  if (mode == AnMode::integrator && c.on && plainWave(c) &&
      t - t0 > 2 * T && !fromRun0) {
    const double phi = c.phaseAt(t0).value_or(0.25);
    t0 += std::round(frac(0.25 - phi) * T / dt) * dt;
  }
  // Where a fresh start of the PWM DAC's filter would begin.
  const double pwmFrom = group() != AnGroup::pwm ? t0
                         : plainStart ? t0
                                      : std::min(t0, std::max(cut ? onGrid(static_cast<double>(pa8->times.front())) : 0.0,
                                                              onGrid(t0 - pwmFadeT())));
  double planFrom = 0, planH = 0, planN = 0;
  const bool pwmCarried = pwmKeep && t0 > carryFrom && carryFrom >= pwmFrom;
  const bool carried = (carry && t0 > carryFrom && slowPlan(carryFrom, planFrom, planH, planN)) || pwmCarried;
  if (carried && stepper_) stepper_->sync();
  rec_.clear();
  pieceSteppers_.clear();
  stepper_.reset();
  if (!carried) {
    net.reset();
    net = build();
  }
  subSetup();
  probeFns.clear();
  lastRing_.forget();
  // The rings keep their memory from one restart to the next: fresh pages cost more than
  // the whole fill. Samples are read only where written, so the old ones may stay.
  const std::vector<AnProbe> &ps = nodes();
  for (auto it = rings.begin(); it != rings.end();)
    it = std::any_of(ps.begin(), ps.end(), [&](const AnProbe &p) { return p.id == it->first; }) ? std::next(it)
                                                                                                : rings.erase(it);
  for (const AnProbe &p : ps) {
    const int k = net->idx(p.node);
    const TrNet *N = net.get();
    probeFns[p.id] = [N, k] { return k >= 0 ? N->v[static_cast<size_t>(k)] : 0.0; };
    std::vector<double> &ring = rings[p.id];
    if (ring.size() != 32768) ring.assign(32768, 0.0);
    rec_.emplace_back(k, ring.data());
  }
  // No step time (the settled start may step before tick 0).
  srcT_ = std::numeric_limits<double>::quiet_NaN();
  sineK_ = -1;
  sineSteps_ = usesGen() && c.on && c.wave == GenWave::sine && plainWave(c);
  if (sineSteps_) {
    const double turn = 2 * std::numbers::pi * c.freq * dt / 72e6;
    turnC_ = std::cos(turn);
    turnS_ = std::sin(turn);
  }
  count = 0;
  settling = true;
  // The PWM DAC's filter holds PA8's past over its slowest time constant: its DC point lies
  // that far back (or at Run), and the run from there to t0 brings it where the run from Run
  // has it, whenever the restart came.
  double from = t0;
  if (group() == AnGroup::pwm) {
    from = pwmFrom;
    const double H = std::min(tauMin() * 10 * 2.6 * 72e6, 3600000.0);
    pinMean = cut && from - H < static_cast<double>(pa8->times.front()) ? 3.3 * highFrac(from, std::min(from + H, t))
                                                                          : 3.3 * highFrac(from - H, from);
  }
  if (carried) {
    settling = false;
    if ((pwmCarried ? beginPwmSettle(carryFrom) : beginSlow(carryFrom)) && !slowOn(t)) return;
    finishRestart(t, false);
    return;
  }
  const int64_t p0 = net->passes;
  if (!net->dc(from)) ++dcFailed;
  // The trigger rests on its rail with the source at the DC point's mean at Run, and where the
  // run has it at a restart.
  if (side) kickTrigger(*side, t0 > 0 ? srcFresh(t0) : srcAt(t0));
  const bool fromRun = driftFromRun();
  settling = false;
  passes += net->passes - p0;
  // A slow filter's settle may run up in pieces too: the rest of the restart waits for it.
  if ((from < t0 ? beginPwmSettle(from) : beginSlow()) && !slowOn(t)) return;
  finishRestart(t, fromRun);
}

void AnalogBench::finishRestart(double t, bool fromRun) {
  const GenChannel &c = gen.channels[0];
  const double T = periodT();
  const bool fromRun0 = t0 == 0;
  unstablePer_ = 0;
  if (fastSteps) stepper_ = Stepper::make(*net, 7.2e7 / dt);
  // CH1 repeating every whole number of steps, with no noise on it: once the circuit
  // repeats a period, the record copies it.
  const double perSteps = T / dt;
  const bool noisy = (mode == AnMode::comparator || mode == AnMode::schmitt) &&
                     kAnNoise[static_cast<size_t>(std::clamp(noisei, 0, 2))] > 0;
  const bool repeats = copyPeriods && stepper_ && usesGen() && c.on && plainWave(c) &&
                       c.wave != GenWave::noise && !noisy && std::fabs(perSteps - std::round(perSteps)) < 1e-9 &&
                       perSteps >= 1 && perSteps <= (group() == AnGroup::filter ? kMostFilterPer : 32768);
  // Past the run's start a run from Run has long left the DC point: its slow parts have
  // settled to the wave. The window starts from that settled state where it is found. The
  // comparator and the trigger too: under a wave too fast for the output to finish its swing,
  // the op-amp's own pole (16 ms) sets where the swing sits; the trigger's Newton starts on
  // the rail its input last drove it to, which a wave that repeats holds.
  // Noise, which never repeats, is far smaller than the wave that sets where the swing sits: the
  // start settles to the wave without it.
  const bool quietRepeats = noisy && copyPeriods && stepper_ && c.on && plainWave(c) &&
                            c.wave != GenWave::noise && std::fabs(perSteps - std::round(perSteps)) < 1e-9 &&
                            perSteps >= 1;
  // The integrator's leak (1 MΩ·C, up to 0.1 s) holds a start's offset from the wave for
  // longer than many runs last, where every restart starts settled: Run starts it settled
  // too, over the wave's periods before tick 0, so that the record is the same whenever the
  // first look at it came.
  const bool leaky = mode == AnMode::integrator && leak;
  // A drift that has held the output at a rail for many periods before t0: the run from Run
  // has long settled to the wave there, which the window's start then is, where from the
  // drift's end the clamp took some hundreds of periods to settle (every step solved).
  const bool railSettled = fromRun && railSince_ + kRailPeriods * T <= t0;
  if ((repeats || quietRepeats) && (!fromRun0 || leaky) && group() != AnGroup::pwm && (!fromRun || railSettled)) {
    quiet_ = quietRepeats;
    const auto per = static_cast<int64_t>(std::round(perSteps));
    if ((perSteps <= kMostSettlePer || group() == AnGroup::filter || (leaky && perSteps <= mostQuasiPer())) &&
        !(runsFromRun() && settleByRun(per)))
      settlePeriodic(per);
    quiet_ = false;
  } else if (copyPeriods && stepper_ && usesGen() && c.on && plainWave(c) && c.wave != GenWave::noise &&
             !fromRun && group() != AnGroup::pwm && (!fromRun0 || leaky) && (!windowSettles(dt) || (leaky && t < windowT(dt))) && !slowRan_) {
    // A period no whole number of steps long, and a circuit that settles slower than any
    // window of them covers: the start settles over the whole number of steps that a few
    // periods come nearest to, as if the wave repeated over those exactly.
    quiet_ = noisy;
    if (const int64_t L = quasiPeriod(perSteps); L > 0) settlePeriodic(L);
    quiet_ = false;
  }
  // Past a period that does not keep, the circuit may keep one over two.
  const auto perCopy = static_cast<int64_t>(std::round(perSteps));
  // A modulated wave that repeats whole every whole number of steps (an envelope over whole
  // carrier cycles): once the circuit repeats that, it is copied too. Its start is solved as
  // before. A stage that slews under it can match one repeat at every sample and still not
  // repeat the next (its steps cut as the last slew left them): two are asked.
  // Only a sine under a smooth envelope or sweep: an edge, read a hair either side of it as
  // its phase rounds from one repeat to the next, is cut differently each time.
  const bool smoothMod = c.wave == GenWave::sine && (c.modType == ModType::am || c.modType == ModType::fm) &&
                         (c.modShape == ModShape::sine || c.modShape == ModShape::triangle);
  const double modSteps = modRepeatT(c) / dt;
  const bool modRepeats = !repeats && copyPeriods && stepper_ && usesGen() && c.on && c.mode == GenMode::mod &&
                          smoothMod && !noisy && group() != AnGroup::pwm &&
                          std::fabs(modSteps - std::round(modSteps)) < 1e-9 && modSteps >= 1 &&
                          2 * modSteps <= (group() == AnGroup::filter ? kMostFilterPer : 32768);
  copy_.reset(repeats      ? (unstablePer_ == perCopy ? 2 : 1) * perCopy
              : modRepeats ? 2 * static_cast<int64_t>(std::round(modSteps))
                           : 0,
              stepper_ ? stepper_->stateSize() : 0);
  if (copy_.per() > 0) stepper_->saveState(copy_.at(0));
  record(0);
  count = 1;
  run(std::min(t, reach), t);
}

bool AnalogBench::runsFromRun() const {
  const GenChannel &c = gen.channels[0];
  const bool stage = mode == AnMode::nonInv || mode == AnMode::inv || mode == AnMode::follower ||
                     mode == AnMode::differentiator || (mode == AnMode::comparator && noisei == 0);
  if (!stage || plainStart || !copyPeriods || !stepper_ || !stepper_->on() || !c.on || !plainWave(c) ||
      c.wave == GenWave::noise || !(t0 > 0))
    return false;
  const Key k = cfg(), g = genSig();
  return std::none_of(noFromRun_.begin(), noFromRun_.end(),
                      [&](const std::pair<Key, Key> &x) { return same(x.first, k) && same(x.second, g); });
}

bool AnalogBench::settleByRun(int64_t per) {
  Stepper &S = *stepper_;
  const double w0 = t0;
  const auto K = static_cast<int64_t>(std::llround(w0 / dt));
  std::vector<double> start(S.stateSize());
  S.saveState(start.data());
  const int64_t p0 = net->passes, g0 = net->givenUp;
  // Sample k at k·dt from Run, stepped as the record of a restart at tick 0 steps it.
  t0 = 0;
  copy_.reset(per, S.stateSize());
  S.saveState(copy_.at(0));
  int64_t solved = 0;
  bool ok = true;
  for (int64_t k = 1; k <= K; ++k) {
    const double a = static_cast<double>(k - 1) * dt, b = static_cast<double>(k) * dt;
    if (sineSteps_) {
      srcV_ = sineAt(k);
      srcT_ = b;
    }
    if (copy_.copying() && S.copyState(copy_.before(k), b, readSlack(b))) {
      S.saveState(copy_.at(k));
      continue;
    }
    if (copy_.copying()) copy_.lapse(k);
    if (copy_.lapsedLong(k) || ++solved > kMostFromRunSolved || net->passes - p0 > kMostFromRunPasses) {
      ok = false;
      break;
    }
    gridStep(a, b, -1);
    S.saveState(copy_.at(k));
    if (smoothWave_ && cut_ && cutSteps && settled == settledSeen_ && a < slewSpan_)
      copy_.stop();
    else
      copy_.solved(k);
    // Copying from the next sample on: whole periods are skipped up to t0.
    if (copy_.copying()) {
      const int64_t J = (K - k) / per * per;
      copy_.shift(k + 1, J);
      k += J;
    }
  }
  t0 = w0;
  sineK_ = -1;
  srcT_ = std::numeric_limits<double>::quiet_NaN();
  turnK_ = -1;
  quietFrom_ = INFINITY;
  settleSteps += solved;
  if (!ok) {
    lastSlew_ = -INFINITY;
    slewed_ = 0;
    S.putState(start.data());
    if (noFromRun_.size() >= 32) noFromRun_.erase(noFromRun_.begin());
    noFromRun_.emplace_back(cfg(), genSig());
  } else {
    // The window's start is no jump from the DC point.
    ++settled;
  }
  S.sync();
  passes += net->passes - p0;
  stepsGivenUp += net->givenUp - g0;
  return ok;
}

bool AnalogBench::periodSettles() const {
  const GenChannel &c = gen.channels[0];
  const double per = periodT() / dt;
  return group() == AnGroup::filter && copyPeriods && fastSteps && c.on && plainWave(c) &&
         c.wave != GenWave::noise && std::fabs(per - std::round(per)) < 1e-9 && per >= 1 && per <= kMostFilterPer;
}

int64_t AnalogBench::quasiPeriod(double per) const {
  if (!(per >= 1)) return 0;
  int64_t best = 0;
  double slip = INFINITY;
  for (double q = 1; q * per <= mostQuasiPer(); ++q) {
    const double steps = q * per, d = std::fabs(steps - std::round(steps));
    if (d < slip) {
      slip = d;
      best = static_cast<int64_t>(std::round(steps));
    }
  }
  // The wave as the settling sees it jumps by the slip once every `best` steps: a share of a
  // period far below what the readouts show.
  return slip <= kMostQuasiSlip || slip <= kQuasiShare * static_cast<double>(best) ? best : 0;
}

bool AnalogBench::windowSettles(double step) const {
  // The comparator's and the trigger's swing, where the wave cuts it short, sits where the
  // op-amp's own pole (16 ms) takes it.
  if (mode == AnMode::comparator || mode == AnMode::schmitt) return !slewCut();
  const double T = periodT();
  const double lookBack = mode == AnMode::inv || mode == AnMode::integrator || mode == AnMode::differentiator ? 8 * T : 4 * T;
  return std::min(lookBack, 32768 * step) + settleT(step) <= kMostSettleSteps * step;
}

bool AnalogBench::driftFromRun() {
  const GenChannel &c = gen.channels[0];
  railSince_ = INFINITY;
  if (plainStart || mode != AnMode::integrator || leak || !c.on || !plainWave(c) || !(t0 > 0)) return false;
  // The source's mean as a run's steps take it: over the samples of whole periods on the run's
  // grid (a square's edge falls between two samples, and the side it is counted on drives the
  // drift as much as the op-amp's offset), or over a period where no whole number of steps
  // makes one.
  const double T = c.periodT(), per = T / dt;
  const int64_t whole = std::fabs(per - std::round(per)) < 1e-9 && per <= kMostQuasiPer
                            ? static_cast<int64_t>(std::round(per))
                            : quasiPeriod(per);
  double mean = 0;
  if (whole > 0) {
    for (int64_t k = 0; k < whole; ++k) mean += c.openVolts(t0 - static_cast<double>(k) * dt);
    mean /= static_cast<double>(whole);
  } else {
    constexpr int kMeanPoints = 4096;
    for (int i = 0; i < kMeanPoints; ++i) mean += c.openVolts(t0 - T + (i + 0.5) * T / kMeanPoints);
    mean /= kMeanPoints;
  }
  // A constant current ramps a backward capacitor exactly at any step: steps of an eighth of
  // R·C, the input's own time constant, at most kDriftSteps of them.
  const double rc = 10e3 * kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))] * 72e6;
  const double n = std::clamp(std::ceil(t0 / (rc / 8)), 16.0, kDriftSteps);
  const double h = t0 / n;
  const int64_t p0 = net->passes, g0 = net->givenUp;
  const auto out = static_cast<size_t>(net->idx("out"));
  kick_ = mean;
  for (double i = 1; i <= n; ++i) {
    net->step((i - 1) * h, i * h);
    const double v = net->v[out];
    if (!(v > vHi() - kAtRail || v < vLo() + kAtRail))
      railSince_ = INFINITY;
    else if (railSince_ == INFINITY)
      railSince_ = i * h;
  }
  kick_.reset();
  passes += net->passes - p0;
  stepsGivenUp += net->givenUp - g0;
  ++drifted;
  return true;
}

bool AnalogBench::slowPlan(double carryFrom, double &from, double &h, double &n) const {
  const GenChannel &c = gen.channels[0];
  if (plainStart || !fastSteps || group() != AnGroup::filter || !c.on || c.wave == GenWave::noise || !(t0 > 0) ||
      windowSettles(dt) || periodSettles())
    return false;
  // From Run's own DC point where the fade reaches back that far.
  const double span = std::min(t0, kSlowFade * slowestTau() * 72e6);
  n = std::min(std::ceil(span / dt - 1e-9), slowMost(span));
  h = span / n;
  // Steps that would not follow the wave itself would settle the circuit to another source.
  if (!(n >= 1) || h > periodT() / kSlowPerPeriod) return false;
  from = t0 - span;
  // Carried on from the record's end: no more steps than a fresh settle's, over the gap alone
  // (as fine as the record's where they reach).
  if (carryFrom < t0) {
    from = carryFrom;
    n = std::min(n, std::ceil((t0 - from) / dt - 1e-9));
    h = (t0 - from) / n;
  }
  return true;
}

bool AnalogBench::beginSlow(double carryFrom) {
  double from = 0, h = 0, n = 0;
  if (!slowPlan(carryFrom, from, h, n)) return false;
  slow_ = Stepper::make(*net, 7.2e7 / h);
  if (!slow_) return false;
  slowFrom_ = from;
  slowH_ = h;
  slowN_ = n;
  slowI_ = 0;
  return true;
}

double AnalogBench::pwmFadeT() const {
  // The slowest of two equal sections is 2.62 of R·C.
  const double tau = (kAnPwmR[static_cast<size_t>(pwRi)] + 40) * kAnPwmC[static_cast<size_t>(pwCi)];
  return kPwmFade * tau * (stages == 2 ? 2.62 : 1.0) * 72e6;
}

bool AnalogBench::beginPwmSettle(double from) {
  const double n = std::round((t0 - from) / dt);
  if (!(n >= 1)) return false;
  // The run's own steps on the run's own grid: from Run, the very samples a run from Run makes.
  if (fastSteps) slow_ = Stepper::make(*net, 7.2e7 / dt);
  if (!slow_) {
    const int64_t p0 = net->passes, g0 = net->givenUp;
    for (double i = 1; i <= n; ++i) net->step(from + (i - 1) * dt, i == n ? t0 : from + i * dt);
    passes += net->passes - p0;
    stepsGivenUp += net->givenUp - g0;
    settleSteps += static_cast<int64_t>(n);
    return false;
  }
  slowFrom_ = from;
  slowH_ = dt;
  slowN_ = n;
  slowI_ = 0;
  return true;
}

double AnalogBench::slowSettleT() const {
  const GenChannel &c = gen.channels[0];
  if (plainStart || !fastSteps || group() != AnGroup::filter || !c.on || c.wave == GenWave::noise ||
      windowSettles(dt) || periodSettles())
    return 0;
  // As beginSlow takes it for a start far from Run.
  const double span = kSlowFade * slowestTau() * 72e6;
  const double n = std::min(std::ceil(span / dt - 1e-9), slowMost(span));
  return n >= 1 && span / n <= periodT() / kSlowPerPeriod ? n * dt : 0;
}

double AnalogBench::slowMost(double span) const {
  // A ringing circuit's coarse steps shift its resonance by (ω0·h)²/12 of itself: a harmonic
  // near it answers off by that times Q, which the window's fine steps decay no faster than the
  // ring. Its steps keep that under kSlowRingShare, within kMostSettleSolved.
  double most = kMostSlowSteps;
  if (mode == AnMode::lcSeries || mode == AnMode::bandPass || mode == AnMode::lcParallel) {
    const double R = fRv() + 50, C = kAnFilterC[static_cast<size_t>(fCi)], L = kAnFilterL[static_cast<size_t>(fLi)];
    const double w0 = 1 / std::sqrt(L * C), Q = mode == AnMode::lcParallel ? w0 * R * C : w0 * L / R;
    if (Q > 0.5) most = std::clamp(span / 72e6 * w0 / std::sqrt(12 * kSlowRingShare / Q), most, kMostSettleSolved);
  }
  return most;
}

bool AnalogBench::slowOn(double t) {
  // A piece of a paced run-up takes as many steps as it has samples to run; a call not paced,
  // all of them. Either way the same steps one after another.
  double budget = INFINITY;
  if (paced()) budget = std::max(1.0, std::floor((std::min(t, reach) - nextSampleT()) / dt));
  const int64_t p0 = net->passes, g0 = net->givenUp;
  for (; slowI_ < slowN_ && budget > 0; --budget) {
    ++slowI_;
    slow_->step(slowFrom_ + (slowI_ - 1) * slowH_, slowI_ == slowN_ ? t0 : slowFrom_ + slowI_ * slowH_);
  }
  passes += net->passes - p0;
  stepsGivenUp += net->givenUp - g0;
  if (slowI_ < slowN_) return false;
  slow_->sync();
  slow_.reset();
  slowRan_ = true;
  settleSteps += static_cast<int64_t>(slowN_);
  return true;
}

bool AnalogBench::periodFrom(const std::vector<double> &x, std::vector<double> &y, std::vector<double> &base,
                             std::vector<double> &out, int64_t per) {
  Stepper &S = *stepper_;
  const auto at = static_cast<std::ptrdiff_t>(S.historyAt());
  const double a = t0 - static_cast<double>(per) * dt;
  std::copy(x.begin(), x.end(), base.begin() + at);
  if (!S.loadState(base.data(), a)) return false;
  for (int64_t k = 1; k <= per; ++k) gridStep(a + static_cast<double>(k - 1) * dt, a + static_cast<double>(k) * dt, -1);
  S.saveState(out.data());
  y.assign(out.begin() + at, out.begin() + at + static_cast<std::ptrdiff_t>(x.size()));
  settleSteps += per;
  return S.on();
}

bool AnalogBench::settleFromRun(int64_t per) {
  if (!stepper_ || !stepper_->on() || per < 1) return false;
  Stepper &S = *stepper_;
  const size_t at = S.historyAt(), n = static_cast<size_t>(S.histories());
  if (n == 0) return false;
  const int64_t p0 = net->passes, g0 = net->givenUp;
  const auto K = static_cast<int64_t>(std::llround(t0 / dt));
  const int64_t N = K / per, r = K - N * per;
  std::vector<double> base(S.stateSize()), out(S.stateSize());
  // The run's own first steps from its DC point, its start cut as the run's is.
  const double w0 = t0;
  t0 = 0;
  for (int64_t k = 1; k <= (N > 0 ? r : K); ++k) gridStep(static_cast<double>(k - 1) * dt, static_cast<double>(k) * dt, -1);
  t0 = w0;
  settleSteps += N > 0 ? r : K;
  if (N > 0) {
    S.saveState(base.data());
    std::vector<double> z(base.begin() + static_cast<std::ptrdiff_t>(at), base.begin() + static_cast<std::ptrdiff_t>(at + n));
    auto period = [&](const std::vector<double> &x, std::vector<double> &y) { return periodFrom(x, y, base, out, per); };
    if (N > 1) {
      // The map y = A·x + c over (n + 1) runs: from z and from z moved along each history
      // (the net is linear; a small move keeps an inductor's current to what the steps take).
      // Then z ← A^(N−1)·z + (A^(N−2) + … + 1)·c by squaring the map taken as one
      // (n + 1)-square matrix.
      const size_t m = n + 1;
      std::vector<double> M(m * m, 0.0), y0, y1, x;
      if (!period(z, y0)) return false;
      for (size_t j = 0; j < n; ++j) {
        x = z;
        const double d = 1e-4 * (1 + std::fabs(z[j]));
        x[j] += d;
        if (!period(x, y1)) return false;
        for (size_t i = 0; i < n; ++i) M[i * m + j] = (y1[i] - y0[i]) / d;
      }
      for (size_t i = 0; i < n; ++i) {
        double c = y0[i];
        for (size_t k = 0; k < n; ++k) c -= M[i * m + k] * z[k];
        M[i * m + n] = c;
      }
      M[n * m + n] = 1;
      // Kept only where the wave repeats over `per` steps exactly (not over a few periods that
      // come nearest to a whole number of steps, which slip from one to the next).
      if (std::fabs(periodT() / dt - static_cast<double>(per)) < 1e-9) {
        linMap_ = M;
        linPer_ = per;
      }
      std::vector<double> v(z);
      v.push_back(1);
      powerTimes(M, m, N - 1, v);
      z.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n));
    }
    std::vector<double> y;
    if (!period(z, y)) return false;
  }
  S.sync();
  passes += net->passes - p0;
  stepsGivenUp += net->givenUp - g0;
  ++settled;
  return true;
}

bool AnalogBench::settlePeriodic(int64_t per) {
  // A filter is linear: the run from Run is worked out whole, its slow start and all.
  const bool linear = group() == AnGroup::filter;
  if (linear && !plainStart) return settleFromRun(per);
  if (plainStart || !stepper_ || !stepper_->on() || per < 1 || static_cast<double>(per) > (linear ? kMostFilterPer : mostQuasiPer()))
    return false;
  const double a = t0 - static_cast<double>(per) * dt;
  // Before tick 0 only the leaky integrator's start looks (a plain wave, periodic there too).
  if (a < 0 && !(mode == AnMode::integrator && leak)) return false;
  Stepper &S = *stepper_;
  const size_t at = S.historyAt(), n = static_cast<size_t>(S.histories());
  if (n == 0) return false;
  const int64_t p0 = net->passes, g0 = net->givenUp;
  std::vector<double> base(S.stateSize()), out(S.stateSize());
  S.saveState(base.data());
  const std::vector<double> start = base;
  // The period ends where it began in the wave, so its last state is a fair start for the next.
  auto period = [&](const std::vector<double> &x, std::vector<double> &y) { return periodFrom(x, y, base, out, per); };
  std::vector<double> x(base.begin() + static_cast<std::ptrdiff_t>(at), base.begin() + static_cast<std::ptrdiff_t>(at + n));
  std::vector<double> y, yp, F(n), best, bestEnd, bestF, J(n * n), dx(n);
  double bestMiss = INFINITY;
  // Newton on x = period(x): the slow parts hardly move in a period, and the plain
  // iteration would take as many periods as they take to settle. A step that misses by more
  // than where it began (an output that slews bends the period's map) is halved back.
  std::vector<double> lastDx;
  double lambda = 1;
  bool plainTried = false;
  // 1: x is the plain step's point; 2: x is a Newton step from there.
  int plainStage = 0;
  // The plain steps taken in a row, and the miss of the point before the last.
  int plainSteps = 0;
  double plainFrom = INFINITY;
  bool haveJ = false;
  int periods = 0;
  // The slope at x (y its period, from its start) into J, and Newton's step from x into dx.
  const auto newtonStep = [&](const std::vector<double> &from) {
    for (size_t j = 0; j < n; ++j) {
      base = from;
      std::vector<double> xp = x;
      const double d = 1e-6 * (1 + std::fabs(x[j]));
      xp[j] += d;
      ++periods;
      if (!period(xp, yp)) return false;
      for (size_t i = 0; i < n; ++i) J[i * n + j] = (yp[i] - y[i]) / d - (i == j ? 1.0 : 0.0);
    }
    haveJ = true;
    for (size_t i = 0; i < n; ++i) dx[i] = -F[i];
    return solveSmall(J, dx, 1e-300);
  };
  int most = std::min(kSettlePeriods, static_cast<int>(kMostSettleSolved / static_cast<double>(per)));
  if (linear) most = std::max(most, 2 * static_cast<int>(n) + 3);
  while (periods + static_cast<int>(n) + 2 <= most) {
    ++periods;
    // The slope is taken from the same start as the period itself: the rest of the state (the
    // nodes, the solver's first guess) moves a period's end by more than a small move of the
    // histories does where the output slews.
    const std::vector<double> from = base;
    if (!period(x, y)) return false;
    const std::vector<double> end = out;
    double miss = 0;
    for (size_t i = 0; i < n; ++i) {
      F[i] = y[i] - x[i];
      miss = std::max(miss, std::fabs(F[i]) / (1 + std::fabs(y[i])));
    }
    if (!(miss < bestMiss)) {
      // A step past a rail lands where the period's map is flat: one period on from there is
      // near the state the run settles to (a comparator drifting onto its rail), where backing
      // off would crawl back along the drift. Tried once before backing off.
      if (!plainTried && !best.empty()) {
        plainTried = true;
        plainStage = 1;
        plainSteps = 1;
        plainFrom = miss;
        x = y;
        base = end;
        continue;
      }
      // Where the plain step still misses, the rest of the state it left is on the rail's side
      // of the kink (the leaky integrator's capacitor far past where the clamp holds the output):
      // the slope there leads to the period held at the rail. Tried once too, once the plain
      // steps no longer halve the miss (an output still slewing back from the step's overshoot
      // is no point to take a slope at).
      if (plainStage == 1 && miss < plainFrom / 2 && plainSteps < kMostPlainSteps) {
        ++plainSteps;
        plainFrom = miss;
        x = y;
        base = end;
        continue;
      }
      if (plainStage == 1) {
        plainStage = 2;
        if (!(periods + static_cast<int>(n) + 2 <= most)) break;
        const std::vector<double> at = x;
        if (newtonStep(from)) {
          for (size_t i = 0; i < n; ++i) x[i] = at[i] + dx[i];
          base = end;
          continue;
        }
      }
      plainStage = 0;
      lambda *= 0.5;
      if (best.empty() || lambda < 1.0 / 64) break;
      for (size_t i = 0; i < n; ++i) x[i] = best[i] + lambda * lastDx[i];
      base = bestEnd;
      continue;
    }
    lambda = 1;
    plainTried = false;
    plainStage = 0;
    plainSteps = 0;
    bestMiss = miss;
    best = x;
    bestEnd = end;
    bestF = F;
    if (miss < kSettleMiss) break;
    if (!newtonStep(from)) break;
    lastDx = dx;
    for (size_t i = 0; i < n; ++i) x[i] += dx[i];
    base = end;
  }
  if (best.empty()) return false;
  // One history whose period's map is a drift nearly the same everywhere (an output that slews
  // as far up as down in a period and moves only by what is left over, some millivolts): the
  // slope Newton sees is that drift's noise, and its steps miss. The drift's root is
  // bracketed, stepping along the drift in doublings, then closed in on by false position.
  if (n == 1 && !(bestMiss < kSettleMiss) && bestF[0] != 0) {
    const int mostEvals = std::min(kMostDriftEvals, static_cast<int>(kMostSettleSolved / static_cast<double>(per)) - periods);
    int evals = 0;
    std::vector<double> xv(1), yv;
    // The drift over a period from the history `at`, and the state the period ends in.
    const auto drift = [&](double at, double &d, std::vector<double> &ends) {
      xv[0] = at;
      base = bestEnd;
      ++evals;
      if (!period(xv, yv)) return false;
      d = yv[0] - at;
      ends = out;
      const double miss = std::fabs(d) / (1 + std::fabs(yv[0]));
      if (miss < bestMiss) {
        bestMiss = miss;
        best = xv;
        bestEnd = out;
      }
      return true;
    };
    double lo = best[0], dLo = bestF[0], hi = lo, dHi = dLo;
    const double dir = dLo > 0 ? 1 : -1;
    std::vector<double> ends;
    bool bracketed = false;
    for (double h = std::max(16 * std::fabs(dLo), 1e-3); evals < mostEvals; h *= 2) {
      hi = lo + dir * h;
      if (!drift(hi, dHi, ends)) break;
      if (!(dHi * dLo > 0)) {
        bracketed = true;
        break;
      }
      lo = hi;
      dLo = dHi;
    }
    // False position, the side that stays kept at half its weight (Illinois).
    for (int stay = 0; bracketed && evals < mostEvals && !(bestMiss < kSettleMiss) && dHi != dLo;) {
      const double at = hi - dHi * (hi - lo) / (dHi - dLo);
      double d = 0;
      if (!drift(at, d, ends)) break;
      if (d == 0) break;
      if (d * dHi > 0) {
        hi = at;
        dHi = d;
        if (stay == -1) dLo /= 2;
        stay = -1;
      } else {
        lo = at;
        dLo = d;
        if (stay == 1) dHi /= 2;
        stay = 1;
      }
    }
  }
  // A search that found no period (an output slewing under lopsided fast edges, whose map
  // Newton's steps throw past a rail to where it is flat) leaves the start at the DC point, as
  // Run's is: its best guess is no state of the circuit (V− tens of volts off), and copied on
  // it would hold the output at a rail the circuit leaves.
  // A period that repeats where any departure from it grows period by period is no state the
  // circuit keeps (a differentiator slewing under a lopsided square, whose swing alternates
  // between two periods): Newton finds it all the same, and copied on it would be shown for good.
  const bool unstable = haveJ && growsAway(J, n);
  if (unstable) unstablePer_ = per;
  if (!(bestMiss < kSettleKept) || unstable) {
    S.putState(start.data());
    S.sync();
    passes += net->passes - p0;
    stepsGivenUp += net->givenUp - g0;
    return false;
  }
  base = bestEnd;
  if (!period(best, y)) return false;
  S.sync();
  passes += net->passes - p0;
  stepsGivenUp += net->givenUp - g0;
  ++settled;
  return true;
}

bool AnalogBench::growsAway(const std::vector<double> &J, size_t n) {
  // The period's map's slope J + 1 taken 2^11 times: a stable period's departures fade (the
  // op-amp's 16 ms pole over a 15 µs period keeps 0.16 of one), an unstable one's grow.
  std::vector<double> M(J), P(n * n);
  for (size_t i = 0; i < n; ++i) M[i * n + i] += 1;
  for (int sq = 0; sq < 11; ++sq) {
    double most = 0;
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        double sum = 0;
        for (size_t k = 0; k < n; ++k) sum += M[i * n + k] * M[k * n + j];
        P[i * n + j] = sum;
        most = std::max(most, std::fabs(sum));
      }
    M.swap(P);
    if (!(most < 1e100)) return true;
  }
  double most = 0;
  for (const double x : M) most = std::max(most, std::fabs(x));
  return most > kGrowsAway;
}

void AnalogBench::run(double t, double asked) {
  const int64_t p0 = net->passes, g0 = net->givenUp;
  // A sample at t itself, whichever restart's t0 its time was summed from (t0 + count·dt
  // rounds either side of t by an ulp): every framing's record then ends on the same sample.
  const double upTo = t + 1e-6;
  while (t0 + static_cast<double>(count) * dt <= upTo) {
    // A lapse not mended within a period: the rest of a far jump is a restart's, in a paced
    // piece too (whose samples, sized at what copies cost, would be solved).
    if (copy_.lapsedLong(count) && restartDue(asked)) break;
    const bool copied0 = copy_.copying();
    const double a = t0 + static_cast<double>(count - 1) * dt, b = t0 + static_cast<double>(count) * dt;
    if (sineSteps_) {
      srcV_ = sineAt(count);
      srcT_ = b;
    }
    if (copy_.copying() && stepper_->copyState(copy_.before(count), b, readSlack(b))) {
      stepper_->saveState(copy_.at(count));
      ++copied;
      // The pieces between the samples repeat with them.
      if (cut_ && cutSteps) copyBetween(count, copy_.per());
    } else {
      // A source that stopped repeating (a setting the fingerprint leaves out): solved on
      // from the last samples.
      if (copy_.copying()) copy_.lapse(count);
      gridStep(a, b, count);
      if (copy_.per() > 0) {
        stepper_->saveState(copy_.at(count));
        // A smooth wave's start is cut and the rest is not: periods repeat only past it.
        if (smoothWave_ && cut_ && cutSteps && settled == settledSeen_ && a - t0 < slewSpan_)
          copy_.stop();
        else
          copy_.solved(count);
      }
    }
    record(count);
    ++count;
    ++steps;
    // Copying again after a lapse: the whole periods left are skipped as at a jump.
    if (!copied0 && copy_.copying()) skipPeriods(t);
  }
  if (stepper_) stepper_->sync();
  passes += net->passes - p0;
  stepsGivenUp += net->givenUp - g0;
  pruneBetween();
}

// ---------------------------------------------------------------------------
// Steps across a jump of CH1
//
// A backward step places a jump of the source at the step's start and answers it with the
// stage's response over one whole step, where the stage may answer within a fraction of
// one (the op-amp's loop, the differentiator's capacitor): a spike after an edge came out a
// third of its height. Such a step is cut at the edge, the edge's ramp taken as one piece,
// and the answer followed with pieces a sixteenth of the fastest time constant long at
// first, growing with the time since the edge (at most an eighth of it), each to second
// order by two halves against the whole. The samples stay on the step grid; the pieces'
// ends between them are kept for the readouts of extremes and of the wave's shape.

void AnalogBench::subSetup() {
  pieceSteppers_.clear();
  between_.clear();
  cut_ = false;
  corners_ = false;
  subK_ = 0;
  edgeK_ = 0;
  hMin_ = dt;
  subHorizon_ = slewSpan_ = 0;
  lastSrc_ = std::numeric_limits<double>::quiet_NaN();
  lastEdge_ = -INFINITY;
  lastSlew_ = -INFINITY;
  slewed_ = 0;
  turnK_ = -1;
  opP_ = opN_ = -1;
  curveP_ = curveN_ = curveMid_ = -1;
  fastestT_ = INFINITY;
  quietFrom_ = INFINITY;
  nextCopyK_ = INT64_MAX;
  const GenChannel &c = gen.channels[0];
  instantDrops_ = c.on && plainWave(c) && c.wave == GenWave::ramp && (c.symmetry <= 0 || c.symmetry >= 100);
  // The comparator and the trigger read IN at the samples, and their edges are the op-amp's
  // slew, which the step resolves.
  const bool linearStage = mode == AnMode::nonInv || mode == AnMode::inv || mode == AnMode::follower ||
                           mode == AnMode::integrator || mode == AnMode::differentiator;
  // (The integrator's loop answers within its step by design: what its fast answer moves is
  // the spike's area, which the step keeps.)
  if (linearStage && mode != AnMode::integrator)
    for (const auto &e : net->els)
      if (const auto *o = dynamic_cast<const tr_amp::OpAmp *>(e.get())) curveP_ = o->p, curveN_ = o->n, curveMid_ = o->mid;
  // A backward step places where the stage comes onto or off its curve up to half a step late,
  // and an output that slews to and fro lags by that much: ω·dt/2 of the phase (83° where the
  // circuit gives 84.4° at 673 kHz, where the step is at its floor), and V− reached 985 mV where
  // the circuit reaches 988.9 mV. The steps that meet the curve are taken to second order.
  // The differentiator meets the curve in its answer to CH1's edges, which the pieces after an
  // edge take to second order already; its grid steps taken again too made a period at the
  // step's floor settle elsewhere after a restart than in the run (a 356 kHz square). Under a
  // wave without edges it meets the curve where its output slews and the loop takes over again:
  // first-order steps there damped the overshoot (±5.9 V where the circuit reaches ±6.11 V under
  // a 6.58 kHz triangle).
  const double sym = std::clamp(c.symmetry / 100, 0.0, 1.0);
  const bool smooth = c.wave == GenWave::sine || (c.wave == GenWave::ramp && sym > 0 && sym < 1);
  gridCurve_ = curveP_ >= 0 && c.on && (mode != AnMode::differentiator || (smooth && plainWave(c)));
  if (!(linearStage || group() == AnGroup::filter) || !c.on || c.wave == GenWave::noise) return;
  // An envelope faster than the steps resolve: the record cannot show it, and the panel says
  // so. Cut at every move of it, each step took thousands of pieces (seconds a frame).
  if (amBeyondStep()) return;
  genericJumps_ = !plainWave(c);
  // A smooth wave jumps only where the run starts from the DC point of its mean.
  // A triangle's corners are jumps of the differentiator's output, which its loop answers with an
  // overshoot far within the step: they are cut and followed as edges are.
  // The integrator's trapezoidal capacitor takes a step across a corner on its chord, off by
  // the corner's bend times the step squared: a lopsided triangle's two corners, at other
  // places within their steps, leave a mean of some µV, which the leak's gain of 100 shows
  // (a 28 kHz triangle's level 0.45 mV high). Its corners are cut too.
  corners_ = (mode == AnMode::differentiator || (mode == AnMode::integrator && leak)) && plainWave(c) &&
             c.wave == GenWave::ramp && sym > 0 && sym < 1;
  smoothWave_ = !genericJumps_ && smooth && !corners_;
  settledSeen_ = settled;
  // Every edge is placed where it falls within its step.
  cut_ = !smoothWave_;
  // The integrator's trapezoidal capacitor counts a piece across a jump at the mean of its
  // two ends, whatever the place of the jump within it: an error in the charge of the jump's
  // height times up to half a piece, which the leak's gain of 100 shows as volts where it
  // adds up period after period. Its edges are placed 32 times finer.
  if (mode == AnMode::integrator) edgeK_ = kEdgeFine;
  // The stage's own time constants (s): the loop's, its bandwidth the op-amp's over the noise
  // gain at high frequencies, and the differentiator's input. (The integrator's output is the
  // integral of its input, and its loop's fast answer to an edge a spike of V− that it does not
  // show; but that spike goes through the input stage's curve, whose bend moves the mean of
  // V−, which the leak's gain of 100 shows: a 98.9 kHz saw's level 0.4 mV low, a 2650 Hz saw's
  // slope 6.14 V/ms where the circuit gives 6.151. It is followed in pieces too, as long as the
  // loop answers, not while the output slews. A filter's step is a quarter of its fastest time
  // constant.)
  if (group() != AnGroup::opamp) return;
  double noiseGain = 1;
  if (mode == AnMode::nonInv || mode == AnMode::inv) noiseGain = 1 + kAnRf[static_cast<size_t>(std::clamp(rfi, 0, 4))] / 10e3;
  if (mode == AnMode::differentiator) noiseGain = 1 + 10e3 / 1050;
  const double C = kAnC[static_cast<size_t>(std::clamp(ci, 0, 2))];
  const double taus[] = {noiseGain / (2 * std::numbers::pi * tr_amp::kOpAmp.gain * tr_amp::kOpAmp.pole),
                         mode == AnMode::differentiator ? 1050 * C : INFINITY};
  const double h = dt / 72e6;
  double fastest = INFINITY, slowest = 0;
  for (const double tau : taus) {
    fastest = std::min(fastest, tau);
    // Sixteen steps a time constant and more: the step resolves it.
    if (tau < 16 * h) slowest = std::max(slowest, tau);
  }
  fastestT_ = fastest * 72e6;
  if (!(slowest > 0)) return;
  for (const auto &e : net->els)
    if (const auto *o = dynamic_cast<const tr_amp::OpAmp *>(e.get())) opP_ = o->p, opN_ = o->n;
  cut_ = true;
  // The integrator's answer to an edge, a spike of V− through the input stage's curve, moves its
  // level by what the curve takes of it, which the leak's gain of 100 shows: pieces a sixteenth
  // of the loop's time placed a 60.5 kHz saw's level 35 µV either way by where the drop fell
  // within its step; a sixty-fourth, 4 µV.
  subK_ = std::clamp(static_cast<int>(std::ceil(std::log2((mode == AnMode::integrator ? 64 : 16) * h / fastest))), 1, 24);
  hMin_ = std::ldexp(dt, -subK_);
  subHorizon_ = 10 * slowest * 72e6;
  // An edge may set the stage slewing for as long as a swing from rail to rail takes.
  slewSpan_ = subHorizon_ + (mode == AnMode::integrator ? 0 : 2 * (vHi() - vLo()) / tr_amp::kOpAmp.slew * 72e6);
}

AnalogBench::Stage AnalogBench::stageOf(const double *v) const {
  if (curveP_ < 0) return Stage::straight;
  // Held past the clamp's knee the internal node stays where the clamp holds it.
  const double w = v[curveMid_];
  if (w > vHi() + 0.05 || w < vLo() - 0.05) return Stage::pinned;
  constexpr double imax = tr_amp::OpAmpModel::imax;
  const double gm = tr_amp::kOpAmp.gain / tr_amp::OpAmpModel::rInt;
  const double u = std::fabs(gm * (v[curveP_] - v[curveN_] + tr_amp::kOpAmp.vos) / imax);
  return u < kCurved ? Stage::straight : u < kSaturated ? Stage::curve : Stage::slews;
}

double AnalogBench::stageU(const double *v) const {
  if (curveP_ < 0) return 0;
  constexpr double imax = tr_amp::OpAmpModel::imax;
  const double gm = tr_amp::kOpAmp.gain / tr_amp::OpAmpModel::rInt;
  return gm * (v[curveP_] - v[curveN_] + tr_amp::kOpAmp.vos) / imax;
}

double AnalogBench::straightBend(double u0, double u1) const {
  // The backward step charges the internal node with the current at the step's end: off by
  // half the change over the step, times the step over the node's capacitance.
  constexpr double imax = tr_amp::OpAmpModel::imax;
  return dt / 72e6 * imax * std::fabs(tr_amp::opTanh(u1) - tr_amp::opTanh(u0)) / (2 * tr_amp::OpAmpModel::c1);
}

bool AnalogBench::curvedAcross(Stage a, Stage b) {
  // On the curve at either end, or across it within the step.
  return a == Stage::curve || b == Stage::curve || (a == Stage::straight) != (b == Stage::straight);
}

int AnalogBench::slewing(const double *v) const {
  if (opP_ < 0) return 0;
  constexpr double imax = tr_amp::OpAmpModel::imax;
  const double gm = tr_amp::kOpAmp.gain / tr_amp::OpAmpModel::rInt;
  const double u = gm * (v[opP_] - v[opN_] + tr_amp::kOpAmp.vos) / imax;
  return u > 0.05 ? 1 : u < -0.05 ? -1 : 0;
}

void AnalogBench::jumpsIn(double a, double b, std::vector<Jump> &out) {
  out.clear();
  const GenChannel &c = gen.channels[0];
  if (a == t0 && settled == settledSeen_) out.push_back({a, 0});
  if (smoothWave_) return;
  if (genericJumps_) {
    // Bursts, modulations and sweeps: a move between two step ends far beyond what a smooth
    // wave makes over a step (π/400 of its swing), found by halving to its edge.
    const double va = std::isnan(lastSrc_) ? c.openVolts(a) : lastSrc_, vb = c.openVolts(b);
    lastSrc_ = vb;
    // The step's last piece reads the source at b again: the same value (no saw's drop is moved
    // off its tick here), worked out once.
    srcT_ = b;
    srcV_ = vb;
    const double swing = std::fabs(c.amp) * (c.highZ ? 1.0 : 2.0);
    if (!(std::fabs(vb - va) > 0.1 * swing)) return;
    const double mid = (va + vb) / 2, dir = vb - va;
    double lo = a, hi = b;
    for (int i = 0; i < 64 && hi - lo > std::max(hMin_ / 8, 1e-3); ++i) {
      const double m = lo + (hi - lo) / 2;
      ((c.openVolts(m) - mid) * dir < 0 ? lo : hi) = m;
    }
    out.push_back({lo, hi - lo});
    return;
  }
  const double f = std::max(c.freq, 0.001), P = 72e6 / f, base = c.phase / 360 + c.phaseOffset;
  const auto q = [&](double t) { return c.freq * (t / 72e6) + base; };
  const auto at = [&](double n) { return (n - base) / c.freq * 72e6; };
  double offs[2] = {0, -1};
  double ramp = 0;
  if (c.wave == GenWave::square || c.wave == GenWave::pulse) {
    offs[1] = std::clamp(c.wave == GenWave::square ? c.duty / 100 : c.width * f, 0.0001, 0.9999);
    ramp = std::min(0.01 * P, 0.576);
  }
  if (corners_) offs[1] = c.symmetry / 100;
  for (const double off : offs) {
    if (off < 0) continue;
    const double n0 = std::floor(q(a - ramp) - off), n1 = std::floor(q(b) - off) + 1;
    for (double n = n0; n <= n1; ++n) {
      double t = at(n + off);
      // An edge at once is cut a little off its tick, as pastDrop reads it.
      if (ramp == 0) t = instantCut(t);
      if (t < b && t + ramp > a) out.push_back({t, ramp});
    }
  }
  std::sort(out.begin(), out.end(), [](const Jump &x, const Jump &y) { return x.t < y.t; });
}

double AnalogBench::nextEdge(double b) const {
  const GenChannel &c = gen.channels[0];
  const double f = std::max(c.freq, 0.001), base = c.phase / 360 + c.phaseOffset;
  double next = INFINITY;
  for (const double off : {0.0, c.wave == GenWave::square || c.wave == GenWave::pulse
                                    ? std::clamp(c.wave == GenWave::square ? c.duty / 100 : c.width * f, 0.0001, 0.9999)
                                    : corners_ ? c.symmetry / 100 : -1.0}) {
    if (off < 0) continue;
    double n = std::floor(c.freq * (b / 72e6) + base - off);
    for (int i = 0; i < 3; ++i, ++n) {
      // Kept a tick early: jumpsIn places an edge at once a little before it.
      const double t = (n + off - base) / c.freq * 72e6;
      if (t > b - 1) {
        next = std::min(next, t - 1);
        break;
      }
    }
  }
  return next;
}

double AnalogBench::lastJumpEnd(double a) const {
  const double start = settled == settledSeen_ && a >= t0 ? t0 : -INFINITY;
  if (smoothWave_) return start;
  if (genericJumps_) return std::max(start, lastEdge_);
  const GenChannel &c = gen.channels[0];
  const double f = std::max(c.freq, 0.001), P = 72e6 / f, base = c.phase / 360 + c.phaseOffset;
  double offs[2] = {0, -1};
  double ramp = 0;
  if (c.wave == GenWave::square || c.wave == GenWave::pulse) {
    offs[1] = std::clamp(c.wave == GenWave::square ? c.duty / 100 : c.width * f, 0.0001, 0.9999);
    ramp = std::min(0.01 * P, 0.576);
  }
  if (corners_) offs[1] = c.symmetry / 100;
  double last = -INFINITY;
  for (const double off : offs) {
    if (off < 0) continue;
    // From the edge at or just after a: an edge at once ends where jumpsIn places it, a little
    // off its tick, and a step that starts at its end (within rounding) follows its answer.
    double n = std::floor(c.freq * (a / 72e6) + base - off) + 1;
    for (int i = 0; i < 4; ++i, --n) {
      const double at = (n + off - base) / c.freq * 72e6;
      const double end = ramp == 0 ? instantCut(at) : at + ramp;
      if (end <= a) {
        last = std::max(last, end);
        break;
      }
    }
  }
  return std::max(start, last);
}

void AnalogBench::saveAll(std::vector<double> &s) {
  if (stepper_) {
    s.resize(stepper_->stateSize());
    stepper_->saveState(s.data());
    return;
  }
  s = net->v;
  for (const auto &e : net->els) {
    if (auto *c = dynamic_cast<tr_amp::Cap *>(e.get())) {
      s.insert(s.end(), {c->vPrev, c->vPrev2, c->vHist});
    } else if (auto *ct = dynamic_cast<tr_amp::CapTr *>(e.get())) {
      s.insert(s.end(), {ct->vPrev, ct->iPrev, ct->geq});
    } else if (auto *l = dynamic_cast<tr_amp::Ind *>(e.get())) {
      s.insert(s.end(), {l->vPrev, l->iPrev, l->geq});
    }
  }
}

void AnalogBench::loadAll(const std::vector<double> &s) {
  if (stepper_) {
    stepper_->putState(s.data());
    return;
  }
  std::copy(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(net->v.size()), net->v.begin());
  size_t i = net->v.size();
  for (const auto &e : net->els) {
    if (auto *c = dynamic_cast<tr_amp::Cap *>(e.get())) {
      c->vPrev = s[i], c->vPrev2 = s[i + 1], c->vHist = s[i + 2];
      i += 3;
    } else if (auto *ct = dynamic_cast<tr_amp::CapTr *>(e.get())) {
      ct->vPrev = s[i], ct->iPrev = s[i + 1], ct->geq = s[i + 2];
      i += 3;
    } else if (auto *l = dynamic_cast<tr_amp::Ind *>(e.get())) {
      l->vPrev = s[i], l->iPrev = s[i + 1], l->geq = s[i + 2];
      i += 3;
    }
  }
}

AnalogBench::Stepper *AnalogBench::stepperFor(double h) {
  if (h == dt) return stepper_.get();
  int e = 0;
  // The pieces' own lengths, dt over a power of two: each keeps its solutions.
  if (std::frexp(dt / h, &e) != 0.5 || e - 1 > subK_ + kFine + edgeK_ + 5 || e < 2) return nullptr;
  auto it = pieceSteppers_.find(h);
  if (it == pieceSteppers_.end()) it = pieceSteppers_.emplace(h, Stepper::make(*net, 7.2e7 / h)).first;
  return it->second.get();
}

void AnalogBench::piece(std::vector<double> &s, double a, double b, double h) {
  if (!stepper_) {
    loadAll(s);
    net->step(a, b);
    saveAll(s);
    return;
  }
  if (Stepper *P = stepperFor(h > 0 ? h : b - a)) {
    P->putState(s.data());
    P->step(a, b);
    P->saveState(s.data());
    return;
  }
  // Any other length by the net's own step.
  stepper_->putState(s.data());
  stepper_->lend();
  net->step(a, b);
  stepper_->takeBack();
  stepper_->saveState(s.data());
}

void AnalogBench::piece2(std::vector<double> &s, double a, double b, double h) {
  sWhole_ = s;
  piece(sWhole_, a, b, h);
  const double m = a + (b - a) / 2;
  piece(s, a, m, h / 2);
  piece(s, m, b, h / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = 2 * s[i] - sWhole_[i];
}

bool AnalogBench::subStep(double a, double b, int64_t k, bool force) {
  // The settled start runs a period again from its start: what a later run left is forgotten.
  if (lastSlew_ > a) lastSlew_ = -INFINITY, slewed_ = 0;
  double last;
  // Between two edges of a plain wave nothing needs working out again: the next edge's start
  // and the last one's end are kept from the step that found none.
  if (!genericJumps_ && a >= quietFrom_ && b < quietUntil_) {
    jumps_.clear();
    last = quietLast_;
  } else {
    jumpsIn(a, b, jumps_);
    last = lastJumpEnd(a);
    quietFrom_ = INFINITY;
    if (jumps_.empty() && !genericJumps_ && !smoothWave_) {
      quietFrom_ = a;
      quietUntil_ = nextEdge(b);
      quietLast_ = last;
    }
  }
  if (!force && jumps_.empty() && !(a - last < subHorizon_) && !(a - lastSlew_ < subHorizon_) &&
      !(a - last < slewSpan_ && slewing(stepper_ ? stepper_->v() : net->v.data()) != 0))
    return false;
  std::vector<double> s;
  saveAll(s);
  Between rec{k, {}, {}};
  // Places within the step in units of a 64th of the finest piece, hMin_, where an edge is
  // placed: every piece is dt over a power of two and starts at a multiple of its own
  // length, so each has its kept solutions.
  const int levels = subK_ + kFine + edgeK_;
  const int64_t whole = int64_t{1} << levels;
  const double unit = std::ldexp(dt, -levels);
  const auto tickOf = [&](int64_t m) { return m >= whole ? b : a + static_cast<double>(m) * unit; };
  // An edge's start is placed at or before it and its end at or after it, so that no piece
  // ends within its ramp (where the source's phase, read at a tick further from 0 each
  // period, would differ in its last bits from one period to the next); a tick within a
  // millionth of a piece of a place is that place.
  const auto placeOf = [&](double t, bool up) {
    double x = (t - a) / unit;
    if (const double r = std::round(x); std::fabs(x - r) < 1e-6) x = r;
    return std::clamp<int64_t>(static_cast<int64_t>(up ? std::ceil(x) : std::floor(x)), 0, whole);
  };
  int64_t m = 0;
  bool edgeEnd = false;
  const auto mark = [&] {
    if (k < 0 || m >= whole) return;
    rec.edge.push_back(edgeEnd);
    rec.pts.push_back(tickOf(m));
    for (const auto &[node, ring] : rec_) rec.pts.push_back(node >= 0 ? s[static_cast<size_t>(node)] : 0.0);
  };
  // A turn of OUT or V− at a piece's end (a spike's top, where the stage comes off its slew)
  // lies between its neighbours no finer than the pieces place it: the two pieces either
  // side are looked at again in eighths, for the record between the samples only (the run
  // goes on from the pieces' own ends).
  // (The extremes shown: V− of the inverting stage, OUT of the differentiator.)
  std::vector<size_t> watch;
  const int shown = mode == AnMode::inv ? 201 : mode == AnMode::differentiator ? 203 : 0;
  if (k >= 0)
    for (size_t i = 0; i < rec_.size() && i < nodes().size(); ++i)
      if (nodes()[i].id == shown) watch.push_back(i);
  const size_t w = 1 + rec_.size(), none = SIZE_MAX;
  std::vector<double> sA, sB, sR;
  double tA = 0, hA = 0;
  bool haveA = false;
  size_t atB = none;
  using Pt = std::pair<double, std::vector<double>>;
  // The points strictly between A and C, B among them, where B (a piece's end h1 after A, h2
  // before C) is a turn of probe p: each side in eighths, and again about the turn they find.
  std::function<std::vector<Pt>(const Pt &, double, const Pt &, double, size_t, int)> zoom =
      [&](const Pt &A, double h1, const Pt &B, double h2, size_t node, int depth) {
        std::vector<Pt> out;
        std::vector<double> hs;
        for (const auto &[from, h] : {std::pair{&A, h1}, std::pair{&B, h2}}) {
          sR = from->second;
          for (int i = 1; i <= 8; ++i) {
            if (i < 8) {
              piece2(sR, from->first + h * (i - 1) / 8, from->first + h * i / 8, h / 8);
              out.emplace_back(from->first + h * i / 8, sR);
            } else if (from == &A) {
              out.push_back(B);
            }
            hs.push_back(h / 8);
          }
        }
        if (depth <= 1) return out;
        // The turn among them (its neighbours the ends A and C where it falls at either).
        const bool top = B.second[node] > A.second[node];
        size_t j = 0;
        for (size_t i = 1; i < out.size(); ++i)
          if (top ? out[i].second[node] > out[j].second[node] : out[i].second[node] < out[j].second[node]) j = i;
        if (j == 0 || j + 1 >= out.size()) return out;
        std::vector<Pt> inner = zoom(out[j - 1], hs[j], out[j], hs[j + 1], node, depth - 1);
        std::vector<Pt> merged(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(j));
        merged.insert(merged.end(), inner.begin(), inner.end());
        merged.insert(merged.end(), out.begin() + static_cast<std::ptrdiff_t>(j + 1), out.end());
        return merged;
      };
  const auto pointOf = [&](const Pt &x) {
    std::vector<double> pt{x.first};
    for (const auto &[node, ring] : rec_) pt.push_back(node >= 0 ? x.second[static_cast<size_t>(node)] : 0.0);
    return pt;
  };
  // A turn at the step's first sample looks back into the step before, where that was cut too.
  const size_t atStart = none - 1;
  if (!watch.empty() && turnK_ == k - 1 && !turnA_.empty()) {
    sA = turnA_, tA = turnTA_, hA = turnHA_;
    haveA = true;
    atB = atStart;
  }
  // An edge's end is a corner of the source's own, placed exactly.
  bool edgeA = false;
  const auto turn = [&](double tB, double h) {
    if (!haveA || atB == none || edgeA) return;
    for (const size_t p : watch) {
      if (rec_[p].first < 0) continue;
      const auto node = static_cast<size_t>(rec_[p].first);
      const double va = sA[node], vb = sB[node], vc = s[node];
      if (!((vb > va && vb > vc) || (vb < va && vb < vc)) || !(std::fabs(va - 2 * vb + vc) / 2 > 1e-3 * std::fabs(vb) + 1e-4))
        continue;
      const std::vector<Pt> fine = zoom(Pt{tA, sA}, hA, Pt{tB, sB}, h, node, 2);
      std::vector<double> before, after;
      for (const Pt &x : fine) {
        if (x.first == tB) continue;
        const std::vector<double> pt = pointOf(x);
        (x.first < tB ? before : after).insert((x.first < tB ? before : after).end(), pt.begin(), pt.end());
      }
      const auto flags = [&](Between &x, size_t at, size_t n) {
        x.edge.insert(x.edge.begin() + static_cast<std::ptrdiff_t>(at / w), n / w, false);
      };
      if (atB == atStart) {
        rec.pts.insert(rec.pts.begin(), after.begin(), after.end());
        flags(rec, 0, after.size());
        if (between_.empty() || between_.back().k != k - 1) pushBetween({k - 1, {}, {}});
        Between &prev = between_.back();
        flags(prev, prev.pts.size(), before.size());
        prev.pts.insert(prev.pts.end(), before.begin(), before.end());
        return;
      }
      rec.pts.insert(rec.pts.begin() + static_cast<std::ptrdiff_t>(atB + w), after.begin(), after.end());
      flags(rec, atB + w, after.size());
      rec.pts.insert(rec.pts.begin() + static_cast<std::ptrdiff_t>(atB), before.begin(), before.end());
      flags(rec, atB, before.size());
      return;
    }
  };
  // Pieces up to place e: while the stage still answers the last edge, no longer than an
  // eighth of the time since it, each to second order; past that, as long as they fit.
  // A piece in which the stage comes off its slew is taken again in halves, down to the
  // finest piece, so that the corner where the loop takes over is placed as finely.
  const int64_t finest = int64_t{1} << (kFine + edgeK_);
  // The differentiator's answer is the edge's height ten times over: its pieces grow half
  // as fast.
  const double grade = mode == AnMode::differentiator ? 16 : 8;
  int64_t cap = whole;
  std::vector<double> sPre;
  // ramp: the edge's ramp that a linear stage's input stage flips within, in pieces.
  const auto run = [&](int64_t e, bool edge, double ramp = 0) {
    while (m < e) {
      // The stage still answers an edge, or slews after one, or comes off its slew: the
      // loop's own answer starts where the slew ends.
      const int slews = slewing(s.data());
      if (slews != slewed_) lastSlew_ = tickOf(m);
      slewed_ = slews;
      // (Both ends often lie on the places of pieces: since is then a whole number of places,
      // and the rounding of the two ticks must not decide how long the next piece is.)
      const double since = tickOf(m) - std::max(last, lastSlew_);
      // The input stage on its curve, between straight and slewing: its answer turns within
      // the loop's own time, which pieces of a step do not follow to first order.
      const Stage st = stageOf(s.data());
      const bool curved = !edge && st == Stage::curve;
      const bool answering =
          !edge && (since < subHorizon_ || (slews != 0 && tickOf(m) - last < slewSpan_) || curved);
      int64_t n = 1;
      while (n < whole && (m % (2 * n)) == 0 && m + 2 * n <= e && 2 * n <= cap &&
             (!answering || static_cast<double>(2 * n) * unit <= hMin_ ||
              static_cast<double>(2 * n) * unit * grade <= since + 1e-6 * unit) &&
             (!curved || static_cast<double>(2 * n) * unit * kCurvedPieces <= fastestT_) &&
             (!(ramp > 0) || static_cast<double>(2 * n) * unit * kRampPieces <= ramp))
        n *= 2;
      const double x = tickOf(m), y = tickOf(m + n);
      const double h = std::ldexp(static_cast<double>(n), -levels) * dt;
      if (!watch.empty()) sB = s;
      if (answering || curveP_ >= 0) sPre = s;
      if (answering)
        piece2(s, x, y, h);
      else
        piece(s, x, y, h);
      const int after = slewing(s.data());
      if (answering && n > finest && after != slews) {
        s.swap(sPre);
        cap = n / 2;
        continue;
      }
      // A piece that brought the stage onto its curve is taken again as the curve asks.
      if (!edge && !curved && n > 1 && static_cast<double>(n) * unit * kCurvedPieces > fastestT_ &&
          curvedAcross(st, stageOf(s.data()))) {
        s.swap(sPre);
        cap = n / 2;
        continue;
      }
      if (after == slews) cap = whole;
      m += n;
      if (!watch.empty()) {
        turn(x, h);
        sA.swap(sB);
        tA = x, hA = h, haveA = true, edgeA = edge;
        atB = m < whole ? rec.pts.size() : none;
      }
      edgeEnd = edge;
      mark();
    }
  };
  for (const Jump &j : jumps_) {
    const int64_t at = placeOf(j.t, false);
    if (at >= whole) break;
    run(std::max(at, m), false);
    // The edge's ramp as it comes (an edge at once in the finest place), then the answer
    // from its end.
    run(std::min(std::max(placeOf(j.t + j.ramp, true), m + 1), whole), true,
        (curveP_ >= 0 || mode == AnMode::integrator) && !genericJumps_ ? j.ramp : 0);
    last = std::max(last, tickOf(m));
  }
  run(whole, false);
  turnK_ = -1;
  if (!watch.empty() && haveA) {
    turnA_ = sA, turnTA_ = tA, turnHA_ = hA;
    turnK_ = k;
  }
  loadAll(s);
  if (genericJumps_) lastEdge_ = last;
  if (k >= 0 && !rec.pts.empty()) pushBetween(std::move(rec));
  return true;
}

void AnalogBench::gridStep(double a, double b, int64_t k) {
  // (A smooth wave's only edge is the start's from the DC point.)
  if (cut_ && cutSteps && (!smoothWave_ || (settled == settledSeen_ && a - t0 < slewSpan_)) && subStep(a, b, k))
    return;
  if (!gridCurve_ || !cutSteps) {
    if (stepper_)
      stepper_->step(a, b);
    else
      net->step(a, b);
    return;
  }
  // A step that meets the curve is taken again to second order, two halves against the whole.
  const Stage s0 = stageOf(stepper_ ? stepper_->v() : net->v.data());
  const double u0 = stageU(stepper_ ? stepper_->v() : net->v.data());
  saveAll(gridS_);
  if (stepper_)
    stepper_->step(a, b);
  else
    net->step(a, b);
  const double *v1 = stepper_ ? stepper_->v() : net->v.data();
  const Stage s1 = stageOf(v1);
  if (!curvedAcross(s0, s1) && !(s0 == Stage::straight && s1 == Stage::straight && straightBend(u0, stageU(v1)) > kStraightBend))
    return;
  // Where the loop's time constant spans a few steps, the whole step to second order; where it
  // is shorter, in pieces as the curve asks.
  if (static_cast<double>(dt) * 2 <= fastestT_) {
    // The whole step is the one just taken.
    saveAll(sWhole_);
    const double m = a + (b - a) / 2;
    piece(gridS_, a, m, dt / 2);
    piece(gridS_, m, b, dt / 2);
    for (size_t i = 0; i < gridS_.size(); ++i) gridS_[i] = 2 * gridS_[i] - sWhole_[i];
    loadAll(gridS_);
    return;
  }
  if (!cut_) return;
  loadAll(gridS_);
  subStep(a, b, k, true);
}

void AnalogBench::copyBetween(int64_t k, int64_t per) {
  // Most copied steps were not cut: the next record a copy may meet is kept.
  if (k - per < nextCopyK_) return;
  const auto it = std::lower_bound(between_.begin(), between_.end(), k - per,
                                   [](const Between &x, int64_t v) { return x.k < v; });
  nextCopyK_ = INT64_MAX;
  if (it == between_.end()) return;
  if (it->k != k - per) {
    nextCopyK_ = it->k;
    return;
  }
  nextCopyK_ = std::next(it) != between_.end() ? std::next(it)->k : INT64_MAX;
  Between x{k, it->pts, it->edge};
  const size_t w = 1 + rec_.size();
  for (size_t i = 0; i < x.pts.size(); i += w) x.pts[i] += static_cast<double>(per) * dt;
  pushBetween(std::move(x));
}

void AnalogBench::pushBetween(Between &&x) {
  nextCopyK_ = std::min(nextCopyK_, x.k);
  between_.push_back(std::move(x));
  pruneBetween();
}

void AnalogBench::pruneBetween() {
  while (!between_.empty() && between_.front().k <= count - 32768) between_.pop_front();
}

double AnalogBench::sineAt(int64_t k) {
  // CH1's open voltage at step k: exact every 256 steps, in between the phasor turned by
  // one step at a time, which strays by a few 1e-16 a turn.
  const GenChannel &c = gen.channels[0];
  const double t = t0 + static_cast<double>(k) * dt;
  const double lf = c.highZ ? 1.0 : 2.0;
  if (k != sineK_ + 1 || (k & 255) == 0) {
    const double ph = 2 * std::numbers::pi * c.phaseAt(t).value_or(0);
    cos_ = std::cos(ph);
    sin_ = std::sin(ph);
    sineK_ = k;
    return c.openVolts(t);
  }
  const double cn = cos_ * turnC_ - sin_ * turnS_;
  sin_ = sin_ * turnC_ + cos_ * turnS_;
  cos_ = cn;
  sineK_ = k;
  return lf * (c.offset + c.amp / 2 * sin_);
}

void AnalogBench::record(int64_t k) {
  const size_t slot = static_cast<size_t>(k & 32767);
  const double *v = stepper_ ? stepper_->v() : net->v.data();
  for (const auto &[node, ring] : rec_) ring[slot] = node >= 0 ? v[static_cast<size_t>(node)] : 0.0;
}

double AnalogBench::recStart() const {
  return t0 + static_cast<double>(firstKept()) * dt;
}

const double *AnalogBench::ringOf(int id) const {
  const std::vector<double> *ring = lastRing_.find(rings, id);
  return ring ? ring->data() : nullptr;
}

double AnalogBench::voltsAt(int id, double t) const {
  const double *ring = ringOf(id);
  if (!ring || count == 0) return 0;
  return sampleAt(ring, t);
}

void AnalogBench::pa8Full(Board &b, int64_t t) {
  if (!attached || group() != AnGroup::pwm || board != &b) return;
  if (!net || static_cast<double>(t) > recEnd()) advance(t);
}

std::function<double(double)> AnalogBench::nodeSignal(Board &b, int id) {
  if (b.stand != Stand::analog) return nullptr;
  board = &b;
  advance(b.time);
  // The scope reads both channels' rings in turn within one acquisition, which never
  // restarts the bench: each function holds its own ring.
  const double *ring = ringOf(id);
  if (!ring) return nullptr;
  return [this, ring](double t) { return count == 0 ? 0.0 : sampleAt(ring, t); };
}

double AnalogBench::sampledFrom(int /*id*/) { return count > 0 ? recStart() : INFINITY; }

ScopeNodes::Samples AnalogBench::nodeSamples(Board &b, int id) {
  if (b.stand != Stand::analog) return nullptr;
  const double *ring = ringOf(id);
  if (!ring) return nullptr;
  return [this, ring](const double *ts, double *out, int n) {
    for (int i = 0; i < n; ++i) out[i] = count == 0 ? 0.0 : sampleAt(ring, ts[i]);
  };
}

// ---------------------------------------------------------------------------
// Setups

const std::map<std::string, AnalogSetup, std::less<>> &analogSetups() {
  static const std::map<std::string, AnalogSetup, std::less<>> m = [] {
    std::map<std::string, AnalogSetup, std::less<>> t;
    auto modeOnly = [](AnMode md) { return [md](AnalogBench &b) { b.mode = md; }; };
    t["an_noninv"] = [](AnalogBench &b) {
      b.mode = AnMode::nonInv;
      b.rfi = 3;
    };
    t["an_inv"] = [](AnalogBench &b) {
      b.mode = AnMode::inv;
      b.rfi = 2;
    };
    t["an_slew"] = modeOnly(AnMode::follower);
    t["an_clip"] = [](AnalogBench &b) {
      b.mode = AnMode::nonInv;
      b.rfi = 3;
      b.railToRail = false;
    };
    t["an_comp"] = [](AnalogBench &b) {
      b.mode = AnMode::comparator;
      b.noisei = 2;
    };
    t["an_schmitt"] = [](AnalogBench &b) {
      b.mode = AnMode::schmitt;
      b.noisei = 2;
    };
    t["an_integr"] = modeOnly(AnMode::integrator);
    t["an_integr_drift"] = [](AnalogBench &b) {
      b.mode = AnMode::integrator;
      b.leak = false;
    };
    t["an_diff"] = modeOnly(AnMode::differentiator);
    t["an_rc_low"] = modeOnly(AnMode::rcLow);
    t["an_rc_high"] = modeOnly(AnMode::rcHigh);
    t["an_rc2"] = modeOnly(AnMode::rc2);
    t["an_lc_ring"] = [](AnalogBench &b) {
      b.mode = AnMode::lcSeries;
      b.fCi = 2;
    };
    t["an_tank"] = [](AnalogBench &b) {
      b.mode = AnMode::lcParallel;
      b.fCi = 2;
    };
    t["an_band"] = [](AnalogBench &b) {
      b.mode = AnMode::bandPass;
      b.fCi = 2;
    };
    const AnalogSetup pwm = modeOnly(AnMode::pwmDac);
    t["an_pwm"] = pwm;
    t["an_pwm_step"] = pwm;
    t["an_pwm_sine"] = [](AnalogBench &b) {
      b.mode = AnMode::pwmDac;
      b.stages = 2;
    };
    return t;
  }();
  return m;
}

void AnalogPreset::preset(AnalogBench &bench, const std::optional<std::string> &id) {
  if (!id) return;
  const auto &m = analogSetups();
  auto it = m.find(*id);
  if (it == m.end()) return;
  bench.defaults();
  it->second(bench);
  bench.changed();
}

}  // namespace sandbox
