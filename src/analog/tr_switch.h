#pragma once
// The transistor-switch circuits: the bench settings, the six netlists built from them
// and a small Newton engine of their own (dense system, backward Euler or BDF2) that settles
// them and steps them in time after the pin PA8.
#include <cmath>
#include <memory>
#include <vector>

namespace sandbox::tr_switch {

enum class TrMode { npnLed, nmos, relay, motor, highSide, openDrain };
enum class TrClamp { none, diode, zener };
enum class TrRegion { off, linear, on, avalanche };

inline constexpr int kTrModeCount = 6;

// The settings of the switch bench. Whoever changes a field calls changed() afterwards.
struct TrBench {
  TrMode mode = TrMode::npnLed;
  double rb = 1000;
  double beta = 100;
  bool logicLevel = true;
  double rg = 100;
  TrClamp clamp = TrClamp::diode;
  bool npnDriver = true;
  double rPull = 10000;
  int revision = 0;

  // The mode with every other setting at its default (the motor's gate resistor is 1 kΩ).
  void select(TrMode m);
  // The revision before the increment.
  int changed() { return revision++; }
};

// The Newton workspace over all unknowns; 0 ground, 1 supply and 2 the pin are fixed.
struct Ctx {
  int count = 0;
  std::vector<int> map;
  int n = 0;
  std::vector<double> x, x0, f, j, dx;
  double dt = 1e-9;
  // A second-order step (BDF2) takes each derivative as a0·x + hist, the history from the
  // unknowns at the last two points; a first-order one (backward Euler) as (x − x0)/dt.
  bool order2 = false;
  double a0 = 0;
  std::vector<double> hist;

  void make(int unknowns);
  // The free row or column of unknown k (map's, worked out: the fixed ones come first).
  static int free(int k) { return k >= 3 ? k - 3 : -1; }
  // Current i from unknown a through the element to unknown b.
  void cur(int a, int b, double i) {
    if (int r = free(a); r >= 0) f[size_t(r)] += i;
    if (int r = free(b); r >= 0) f[size_t(r)] -= i;
  }
  // Its derivative by unknown k.
  void der(int a, int b, int k, double g) {
    const int c = free(k);
    if (c < 0 || g == 0) return;
    if (int r = free(a); r >= 0) j[size_t(r * n + c)] += g;
    if (int r = free(b); r >= 0) j[size_t(r * n + c)] -= g;
  }
  // The residual of unknown k's own branch row and its derivatives.
  void eq(int k, double v) {
    if (int r = free(k); r >= 0) f[size_t(r)] += v;
  }
  void eqDer(int k, int m, double g) {
    const int r = free(k), c = free(m);
    if (r >= 0 && c >= 0) j[size_t(r * n + c)] += g;
  }
};

// A current from unknown a to unknown b as Ctx::cur and Ctx::der stamp it, with the rows and
// the Jacobian's entries found once the free system's size n is known (−1: a fixed unknown's).
struct Stamp {
  int ra = -1, rb = -1;
  void bind(int a, int b) {
    ra = Ctx::free(a);
    rb = Ctx::free(b);
  }
  void cur(double *f, double i) const {
    if (ra >= 0) f[ra] += i;
    if (rb >= 0) f[rb] -= i;
  }
  // Its derivative by one unknown: that unknown's column in rows a and b.
  struct By {
    bool free = false;
    int at = -1, bt = -1;
    void der(double *j, double g) const {
      if (!free || g == 0) return;
      if (at >= 0) j[at] += g;
      if (bt >= 0) j[bt] -= g;
    }
  };
  By by(int k, int n) const {
    By d;
    const int c = Ctx::free(k);
    d.free = c >= 0;
    if (d.free && ra >= 0) d.at = ra * n + c;
    if (d.free && rb >= 0) d.bt = rb * n + c;
    return d;
  }
};
// Entry (row k, column m) of the Jacobian as Ctx::eqDer adds to it (−1: none).
inline int entry(int k, int m, int n) {
  const int r = Ctx::free(k), c = Ctx::free(m);
  return r >= 0 && c >= 0 ? r * n + c : -1;
}

class El {
 public:
  virtual ~El() = default;
  virtual void load(Ctx &c) const = 0;
  // Loads; where the residual then holds nothing from this element but one current i from a
  // to b that the step's start does not move, says so: a step's sensitivities load the
  // element once and add that current again for every column.
  virtual bool loadOnce(Ctx &c, int & /*a*/, int & /*b*/, double & /*i*/) const {
    load(c);
    return false;
  }
  // The figures of the load that cost an exponential, a logarithm or a tanh, worked out at the
  // unknowns x (figureCount of them), and the loads that take them rather than work them out
  // anew: the same operations on the same values. A step's sensitivities load one state once
  // and again for every column.
  virtual int figureCount() const { return 0; }
  virtual void figures(const double * /*x*/, double * /*out*/) const {}
  virtual void loadWith(Ctx &c, const double * /*fig*/) const { load(c); }
  virtual bool loadOnceWith(Ctx &c, const double * /*fig*/, int &a, int &b, double &i) const {
    return loadOnce(c, a, b, i);
  }
  // Whether the residual reads the step's start of unknown k (an element that says nothing is
  // taken to read every one).
  virtual bool readsStart(int /*k*/) const { return true; }
};

class Res final : public El {
 public:
  Res(int a, int b, double g) : a(a), b(b), g(g) {}
  void load(Ctx &c) const override;
  int a, b;
  double g;
};

class Cap final : public El {
 public:
  Cap(int a, int b, double c) : a(a), b(b), c(c) {}
  void load(Ctx &cx) const override;
  int a, b;
  double c;
};

// A smooth piecewise-linear diode: about (v − vKnee)/rOn above the knee.
class Diode final : public El {
 public:
  Diode(int a, int k, double vKnee, double vSoft, double rOn);
  void load(Ctx &c) const override;
  bool loadOnce(Ctx &c, int &from, int &to, double &i) const override;
  // The current and its conductance.
  int figureCount() const override { return 2; }
  void figures(const double *x, double *out) const override;
  void loadWith(Ctx &c, const double *fig) const override;
  bool loadOnceWith(Ctx &c, const double *fig, int &from, int &to, double &i) const override;
  bool readsStart(int) const override { return false; }
  double current(double v) const;
  int a, k;
  const double vKnee, vSoft, rOn;

 private:
  // vSoft/rOn; and below the knee by more than off_, the ramp and its slope are surely zero:
  // the current and conductance are Gmin's alone, without the division.
  const double ramped_, off_;
  // Where the loads land in a free system of boundN_ unknowns (found at the first load).
  void bind(int n) const {
    boundN_ = n;
    at_.bind(a, k);
    byA_ = at_.by(a, n);
    byK_ = at_.by(k, n);
  }
  mutable int boundN_ = -1;
  mutable Stamp at_;
  mutable Stamp::By byA_, byK_;
  // Loads, giving the current from a to k; with its current i and conductance g given.
  double stamp(Ctx &c) const;
  [[gnu::always_inline]] inline void stampWith(Ctx &c, double i, double g) const;
  [[gnu::always_inline]] inline void eval(const double *x, double &i, double &g) const;
};

struct NpnCurrents {
  double ic = 0, ib = 0;
};

class Npn final : public El {
 public:
  Npn(int b, int c, double beta) : b(b), c(c), beta(beta) {}
  void load(Ctx &cx) const override;
  NpnCurrents currents(double vbe, double vbc) const;
  int b, c, e = 0;
  double beta;
};

struct MosParams {
  bool pChannel = false;
  double vth = 1.5, k = 20, lambda = 0.01;
  double cgs = 1e-9, cgd = 150e-12, cds = 250e-12;
  double vbr = 70;
};

MosParams logicLevelN();
MosParams standardN();
MosParams smallSignalN();
MosParams pChannelSet();

// Drain-to-source current with its derivatives by gate, drain and source.
struct MosCur {
  double id = 0, dg = 0, dd = 0, ds = 0;
};

class Mos final : public El {
 public:
  Mos(int g, int d, int s, MosParams p) : g(g), d(d), s(s), params(p) {}
  void load(Ctx &c) const override;
  bool loadOnce(Ctx &c, int &from, int &to, double &i) const override;
  // The channel's current and its derivatives (MosCur).
  int figureCount() const override { return 4; }
  void figures(const double *x, double *out) const override;
  void loadWith(Ctx &c, const double *fig) const override;
  bool loadOnceWith(Ctx &c, const double *fig, int &from, int &to, double &i) const override;
  bool readsStart(int) const override { return false; }
  // The core for vds ≥ 0: (id, gm, gds).
  [[gnu::always_inline]] inline void core(double vgs, double vds, double &id, double &gm, double &gds) const;
  [[gnu::always_inline]] inline MosCur n(double vg, double vd, double vs) const;
  // Drain-to-source current at the unknowns x (negative through a conducting P device).
  double channel(const std::vector<double> &x) const { return channel(x.data()); }
  double channel(const double *x) const;
  int g, d, s;
  MosParams params;

 private:
  [[gnu::always_inline]] inline MosCur at(const double *x) const;
  // Loads r, giving the channel current from d to s.
  double stampWith(Ctx &c, const MosCur &r) const;
  // Where the loads land in a free system of boundN_ unknowns (found at the first load).
  void bind(int n) const {
    boundN_ = n;
    at_.bind(d, s);
    byG_ = at_.by(g, n);
    byD_ = at_.by(d, n);
    byS_ = at_.by(s, n);
  }
  mutable int boundN_ = -1;
  mutable Stamp at_;
  mutable Stamp::By byG_, byD_, byS_;
};

// The relay coil: 0.3 H and 400 Ω from the supply into the drain.
class Ind final : public El {
 public:
  Ind(int a, int b, int i) : a(a), b(b), i(i) {}
  void load(Ctx &c) const override;
  bool readsStart(int k) const override { return k == i; }
  int a, b, i;
  double l = 0.3, r = 400;

 private:
  // Where the loads land in a free system of boundN_ unknowns (found at the first load).
  void bind(int n) const {
    boundN_ = n;
    at_.bind(a, b);
    byI_ = at_.by(i, n);
    ri_ = Ctx::free(i);
    ii_ = entry(i, i, n);
    ia_ = entry(i, a, n);
    ib_ = entry(i, b, n);
  }
  mutable int boundN_ = -1;
  mutable Stamp at_;
  mutable Stamp::By byI_;
  mutable int ri_ = -1, ii_ = -1, ia_ = -1, ib_ = -1;
  // l/dt at the step size dtSeen_ (NaN: none yet).
  mutable double dtSeen_ = NAN, lOverDt_ = 0;
};

// A small DC motor: 0.5 mH, 2 Ω, 0.02 V·s/rad, inertia and friction.
class Motor final : public El {
 public:
  Motor(int a, int b, int i, int w) : a(a), b(b), i(i), w(w) {}
  void load(Ctx &c) const override;
  // The friction's tanh.
  int figureCount() const override { return 1; }
  void figures(const double *x, double *out) const override;
  void loadWith(Ctx &c, const double *fig) const override;
  bool readsStart(int k) const override { return k == i || k == w; }
  int a, b, i, w;
  static constexpr double kL = 5e-4, kR = 2, kJ = 2e-5;

 private:
  static double friction(double speed) {
    const double q = speed / 5;
    return q > 20 ? 1.0 : q < -20 ? -1.0 : std::tanh(q);
  }
  [[gnu::always_inline]] inline void stampWith(Ctx &c, double h) const;
  // kL/dt and the inertia over dt at the step size dtSeen_ (NaN: none yet).
  mutable double dtSeen_ = NAN, lOverDt_ = 0, jOverDt_ = 0;
  // Where the loads land in a free system of boundN_ unknowns (found at the first load).
  void bind(int n) const {
    boundN_ = n;
    at_.bind(a, b);
    byI_ = at_.by(i, n);
    ri_ = Ctx::free(i);
    rw_ = Ctx::free(w);
    ii_ = entry(i, i, n);
    iw_ = entry(i, w, n);
    ia_ = entry(i, a, n);
    ib_ = entry(i, b, n);
    ww_ = entry(w, w, n);
    wi_ = entry(w, i, n);
  }
  mutable int boundN_ = -1;
  mutable Stamp at_;
  mutable Stamp::By byI_;
  mutable int ri_ = -1, rw_ = -1, ii_ = -1, iw_ = -1, ia_ = -1, ib_ = -1, ww_ = -1, wi_ = -1;
};

struct TrOp {
  TrRegion region = TrRegion::off;
  double v = 0, i = 0, vCtrl = 0, p = 0, ib = 0, iLoad = 0;
};

// Solves a·out = b for the row-major n×n matrix a; a and b are destroyed. False when singular.
bool solve(std::vector<double> &a, std::vector<double> &b, std::vector<double> &out, int n);

class TrCircuit {
 public:
  explicit TrCircuit(const TrBench &bench);
  TrCircuit(const TrCircuit &) = delete;
  TrCircuit &operator=(const TrCircuit &) = delete;

  // One backward-Euler step; false (unknowns as before, the pin excepted) without convergence.
  // Newton starts from guess (all unknowns, fixed ones ignored) when given, else from the
  // unknowns as they are. Given the unknowns one step back (before, prevDt seconds before
  // the present ones), the step is second order (BDF2) instead.
  bool step(double dt, double pinVolts, const double *guess = nullptr, const double *before = nullptr,
            double prevDt = 0);
  void settle(bool pinHigh);
  // For a backward-Euler step of dt that went from the unknowns x0 to x (all unknowns): how
  // the free unknowns after it move with those before it, d x / d x0, n×n row-major into out,
  // from the Jacobian at x. The present unknowns are left as x. False when it is singular.
  bool stepSens(double dt, double pinVolts, const double *x0, const double *x, double *out);
  // For a BDF2 step of dt after one of prevDt that went to the unknowns x: J⁻¹·M into out
  // (n×n row-major), J the step's Jacobian at x and M the capacitances, inductances and inertia
  // over the free rows and columns. The free unknowns after the step move with those one and
  // two points back, d1 and d2, as out·(c1·d1 + c2·d2), with c1 and c2 given back. The present
  // unknowns are left as x. False when it is singular.
  bool stepSens2(double dt, double prevDt, double pinVolts, const double *x, double *out, double &c1, double &c2);
  TrOp op() const { return opAt(c.x.data()); }
  // At the unknowns x (all of them).
  TrOp opAt(const double *x) const;
  double clampPowerAt(const double *x) const;
  double volts(int k) const { return k < 0 || k >= c.count ? 0.0 : c.x[size_t(k)]; }

  double loadCurrent() const { return loadCurrentAt(c.x.data()); }
  double loadCurrentAt(const double *x) const;
  double clampPower() const { return clampPowerAt(c.x.data()); }
  double motorSpeed() const { return speedUnknown < 0 ? 0.0 : c.x[size_t(speedUnknown)]; }
  // The rate (1/s) at which an offset of the coil current dies away through the coil's own
  // resistance, R/L; 0 without a coil.
  double coilRate() const;
  double ledCurrent() const;

  const TrBench bench;
  std::vector<std::unique_ptr<El>> elements;
  Ctx c;
  int count = 3;
  std::vector<bool> isNode{true, true, true};
  int nCtrl = -1, nSw = -1, nAux = -1;
  const Npn *npn = nullptr;
  const Mos *mos = nullptr;
  const Diode *aval = nullptr, *body = nullptr;
  const Diode *clampDiode = nullptr;
  int iUnknown = -1;
  int loadA = -1, loadB = -1;
  double loadOhms = 1;
  const Diode *led = nullptr;
  int ledA = -1, ledK = -1;
  int speedUnknown = -1;

 private:
  int node(bool isNodeVoltage = true);
  template <class T, class... A>
  T *add(A &&...args);
  void mosWithCaps(int g, int d, int s, const MosParams &p);
  void addClamp(int d);
  void build();
  // Splits the elements into the resistors and capacitors, whose part of the system is fixed
  // for a step and is summed once per step, and the rest, loaded at every Newton pass.
  void gather();
  size_t gathered_ = size_t(-1);
  std::vector<const El *> nonlinear_;
  // Where each nonlinear element's figures start in sensFig_.
  std::vector<int> figAt_;
  std::vector<double> sensFig_;
  // Free rows × all unknowns: conductances, capacitances.
  std::vector<double> g_, cap_;
  // The linear part for the present step: its Jacobian and its residual at zero free unknowns.
  std::vector<double> jLin_, fLin_;
  std::vector<char> freeIsNode_;
  // stepSens' workspace: the Jacobian at x, the residual's x0-free part, the columns' sides and solutions.
  std::vector<double> sensJ_, sensF_, sensB_, sensX_;
  // C/dt over the free rows and columns.
  std::vector<double> sensC_;
  // The capacitances, the coil's or the motor's inductance and the motor's inertia over the
  // free rows and columns: what multiplies the derivatives.
  std::vector<double> mass_;
  // Per nonlinear element, the current stepSens adds again for each column (a < 0: loaded anew).
  struct Once {
    int a = -1, b = -1;
    double i = 0;
  };
  std::vector<Once> once_;
  // A step's linear part for n unknowns (0: any n), then its Newton passes; false without convergence.
  template <int N>
  bool solveStep();
  template <int N>
  bool newton();
};

}  // namespace sandbox::tr_switch
