#pragma once
// The nonlinear circuit solver under the amplifier, op-amp/filter and two-transistor
// benches: named nodes, some fixed to functions of time, a small fixed element library,
// damped Newton over dense Gaussian elimination. Every working array is sized by
// finish(); the passes after it allocate nothing.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tr_amp {

inline constexpr double kVt = 0.02585;              // thermal voltage, V
inline constexpr double kE40 = 2.3538526683702e17;  // e^40, where the junction exponential turns straight

// Rows × columns of doubles in one block; m[r][c].
class Mat {
 public:
  void size(int rows, int cols) {
    cols_ = cols;
    d_.assign(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0.0);
  }
  double *operator[](int r) { return d_.data() + static_cast<size_t>(r) * static_cast<size_t>(cols_); }
  const double *operator[](int r) const { return d_.data() + static_cast<size_t>(r) * static_cast<size_t>(cols_); }
  void zero() { std::fill(d_.begin(), d_.end(), 0.0); }
  bool empty() const { return d_.empty(); }

 private:
  int cols_ = 0;
  std::vector<double> d_;
};

// The junction exponential with its straight continuation above 40 Vt: (value, d/du).
std::pair<double, double> exp(double vd);

// Adds g between nodes a and b of the Jacobian.
void stampG(Mat &j, int a, int b, double g);

// Where an element's derivatives go: the whole Jacobian (load), or straight into the
// unknowns' rows of the augmented matrix (the Newton passes), where the rows and columns
// of fixed nodes are never read and so are not written. Both add in the same order, so
// the two give the same numbers.
struct JacSink {
  Mat &j;
  void add(int r, int c, double g) { j[r][c] += g; }
  void sub(int r, int c, double g) { j[r][c] -= g; }
};
struct UnkSink {
  double *a;         // n rows of n + 1
  const int *u;      // node -> unknown number, -1 for a fixed node
  int stride;
  void add(int r, int c, double g) {
    const int ur = u[r], uc = u[c];
    if ((ur | uc) >= 0) a[ur * stride + uc] += g;
  }
  void sub(int r, int c, double g) {
    const int ur = u[r], uc = u[c];
    if ((ur | uc) >= 0) a[ur * stride + uc] -= g;
  }
};
// Currents only, for the steps that reuse the factors of an unchanged matrix.
struct NoSink {
  void add(int, int, double) {}
  void sub(int, int, double) {}
};

// Junction limiting between Newton passes, for the solves that plain Newton could not
// finish: a junction's voltage may rise only logarithmically above its critical voltage
// from one pass to the next, so that the exponential never throws the next pass far off.
struct Limiter {
  bool on = false;
  int hits = 0;  // junctions held back in the present pass
};

// The SPICE junction limit: the new junction voltage against the last one, Is 1e-14 A.
double pnLimit(double vNew, double vOld);

class El {
 public:
  virtual ~El() = default;
  // Adds this element's currents to f and their derivatives to j; x is 1/step in 1/s (0 in DC).
  virtual void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) = 0;
  // The same into the unknowns' rows of the Newton system.
  virtual void stamp(const double *v, double *f, UnkSink &s, double x) = 0;
  // The currents alone, as stamp adds them.
  virtual void flows(const double *v, double *f, double x) = 0;
  // True when the derivatives depend on x alone, never on the voltages.
  virtual bool linear() const { return false; }
  // For a nonlinear element: a number for the stretch of voltages around v where its
  // currents are affine in them (a convex set), or −1 where they are not.
  virtual int region(const double *) const { return -1; }
  // Takes the junction voltages of v as the start of limiting (elements without junctions: none).
  virtual void limitFrom(const std::vector<double> &) {}
  Limiter *lim = nullptr;
};

// An element with memory: takes the converged voltages of a finished step as its history.
class Dyn : public El {
 public:
  virtual void accept(const std::vector<double> &v) = 0;
};

class Res : public El {
 public:
  bool linear() const override { return true; }
  Res(int a, int b, double g) : a(a), b(b), g(g) {}
  int a, b;
  double g;
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
};

// Backward-Euler capacitor; for TrNet::tryStep2, the variable-step second-order backward
// formula, written as a backward-Euler step at a scaled x from the voltage vHist.
class Cap : public Dyn {
 public:
  bool linear() const override { return true; }
  Cap(int a, int b, double c) : a(a), b(b), c(c) {}
  int a, b;
  double c;
  double vPrev = 0, vPrev2 = 0;
  double vHist = 0;  // vPrev, but for a second-order step
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
  void accept(const std::vector<double> &v) override;
};

// Trapezoidal capacitor.
class CapTr : public Dyn {
 public:
  bool linear() const override { return true; }
  CapTr(int a, int b, double c) : a(a), b(b), c(c) {}
  int a, b;
  double c;
  double vPrev = 0, iPrev = 0, geq = 0;
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
  void accept(const std::vector<double> &v) override;
};

// Trapezoidal inductor; a 1 mΩ short in DC.
class Ind : public Dyn {
 public:
  bool linear() const override { return true; }
  Ind(int a, int b, double l) : a(a), b(b), l(l) {}
  int a, b;
  double l;
  double vPrev = 0, iPrev = 0, geq = 0;
  bool dcMode = true;
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
  void accept(const std::vector<double> &v) override;
};

class Diode : public El {
 public:
  Diode(int a, int b) : a(a), b(b) {}
  int a, b;  // anode, cathode
  double isat = 1e-14;
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
  void limitFrom(const std::vector<double> &v) override;

 private:
  double vdLim_ = 0;
};

struct BjtParams {
  double isat = 1e-14;
  double betaF = 200;
  double betaR = 2;
  double vaf = 100;
};
inline constexpr BjtParams kBjt{};

struct OpAmpModel {
  static constexpr double rInt = 1e8;
  double gain = 1e5;
  double pole = 10;
  double slew = 5e5;
  double rOut = 50;
  double vos = 5e-4;
  static constexpr double c1 = 1.5915494309189535e-10;  // 1 / (2π · rInt · pole)
  static constexpr double imax = 7.957747154594768e-5;  // slew · c1
};
inline constexpr OpAmpModel kOpAmp{};

// The op-amp input stage's tanh, exactly ±1 beyond ±20 (where tanh rounds to ±1 anyway).
// By one exp, which is several times cheaper than tanh and off by about 2e-16 at most,
// far below anything the solver resolves; near 0, where that would be a large share of
// the value, by its series (the next term is below 1e-22 there).
inline double opTanh(double u) {
  if (u > 20) return 1.0;
  if (u < -20) return -1.0;
  if (std::fabs(u) < 1e-3) {
    const double q = u * u;
    return u * (1 - q / 3 * (1 - q * 0.4));
  }
  const double e = std::exp(-2 * std::fabs(u));
  const double t = (1 - e) / (1 + e);
  return u < 0 ? -t : t;
}

class OpAmp : public El {
 public:
  OpAmp(int p, int n, int mid, int out, double hi, double lo) : p(p), n(n), mid(mid), out(out), hi(hi), lo(lo) {}
  int region(const double *v) const override;
  // The output stage's part of region (the clamp and the soft limit), −1 where it is
  // not straight: with it fixed, the currents are affine but for the input stage's.
  int outRegion(const double *v) const;
  int p, n, mid, out;
  const OpAmpModel &model = kOpAmp;
  double hi, lo;
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
};

// Ebers–Moll transport model with the Early effect; the kept operating point is in the NPN frame.
class TrBjt : public El {
 public:
  TrBjt(int c, int b, int e, int pol) : c(c), b(b), e(e), pol(pol) {}
  int c, b, e;
  int pol;  // +1 NPN, −1 PNP
  const BjtParams &params = kBjt;
  double ic = 0, ib = 0, vbe = 0, vce = 0;
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
  void limitFrom(const std::vector<double> &v) override;
  // The collector and base currents at v (NPN frame) where no junction is limited, as
  // flows adds them; the kept operating point follows.
  void currents(const double *v, double &iC, double &iB);

 private:
  double vbeLim_ = 0, vbcLim_ = 0;
};

// Gaussian elimination with partial pivoting of the n augmented rows r (n + 1 wide) into
// x; rows are exchanged by their pointers. False when a pivot vanishes.
bool solveRows(int n, double **r, double *x);

// Square-law n-channel MOSFET, Vth 2 V, K 0.04 A/V², λ 0.01 1/V, symmetric in d and s.
class TrMos : public El {
 public:
  TrMos(int d, int g, int s) : d(d), g(g), s(s) {}
  int d, g, s;
  double id = 0, vgs = 0, vds = 0;
  void load(const std::vector<double> &v, std::vector<double> &f, Mat &j, double x) override;
  void stamp(const double *v, double *f, UnkSink &s, double x) override;
  void flows(const double *v, double *f, double x) override;
  template <class S>
  void eval(const double *v, double *f, S &s, double x);
  void limitFrom(const std::vector<double> &v) override;

 private:
  double vgsLim_ = 0, vgdLim_ = 0;
};

using NodeFn = std::function<double(double)>;

class TrNet {
 public:
  TrNet();

  std::vector<std::string> names;
  std::vector<std::pair<int, NodeFn>> fixed;  // in the order of the first fix
  std::vector<std::unique_ptr<El>> els;
  std::vector<Dyn *> dyns;
  std::vector<double> v, f, save, rhs;
  Mat j;
  Mat a;
  std::vector<int> unk;
  bool dampedRetry = false;
  // The passes step gives plain and then limited Newton before it halves the step.
  int plainPasses = 40;
  int limitedPasses = 60;
  // tryStep and tryStep2 start Newton from the last step's line carried on, not from
  // the last solution (set before the DC point).
  bool predict = false;

  // What the benches count: Newton passes run, and intervals given up at the floor.
  int64_t passes = 0;
  int64_t givenUp = 0;
  // Solves that plain Newton could not finish and the limited one did.
  int64_t rescued = 0;

  // Building.
  int node(std::string_view name);
  void res(std::string_view a, std::string_view b, double ohms);
  void cap(std::string_view a, std::string_view b, double farads);
  void capTr(std::string_view a, std::string_view b, double farads);
  Ind &ind(std::string_view a, std::string_view b, double henries);
  void diode(std::string_view anode, std::string_view cathode);
  TrBjt &bjt(std::string_view c, std::string_view b, std::string_view e, bool pnp = false);
  TrMos &nmos();
  // trPole: the internal pole's capacitor stepped trapezoidally (second order) rather than
  // backward, for a loop whose time constant the step resolves.
  void opamp(std::string_view p, std::string_view n, double hi, double lo, bool trPole = false);
  const NodeFn &fix(std::string_view name, NodeFn fn);
  void finish();

  // Solving and reading.
  bool dc(double t);
  // A step that plain Newton cannot finish is tried with limited junctions, then halved
  // down to 1/1024 of the interval (depth 10), where its sources are also moved in stages;
  // a sub-step that still fails is given up (counted in givenUp).
  // A net of linear elements alone solves each step once, with the factors of its matrix
  // kept from the last step of the same length; the others run Newton.
  void step(double t0, double t1, int depth = 0);
  // One step by plain Newton with at most `count` passes, kept (histories too) only when
  // it converged and no unknown moved by more than maxMove volts; otherwise nothing changes.
  bool tryStep(double t0, double t1, double maxMove, int count = 6);
  // The same by the second-order backward formula over the last two points, for a net
  // whose only elements with memory are Cap; false (nothing changed) when the net has
  // others, when no step was taken since the DC point, or when the step is more than
  // twice the last one (where the formula loses its stability).
  bool tryStep2(double t0, double t1, double maxMove, int count = 6);
  // Factors kept by slot for tryStepKept (a bench whose source repeats keeps one per
  // sample of its period): `count` slots, all empty.
  void keepSlots(int count);
  // The factors of the matrix at the present voltages, for steps from t0 to t1, into slot s.
  bool refreshSlot(int s, double t0, double t1);
  // One step by passes that reuse slot s's factors (the chord method: taken near this
  // solution, they make each pass shrink the error by far more than the update that
  // remains), at most `count` of them, until the update is below tol. False, and nothing
  // changed, when the slot is empty or of another step length, or the passes do not get
  // there (a first update above 1000 tol ends them, and so does one that shrank by less
  // than ten times).
  // fixedAt, when given, holds the fixed nodes' values at t1 in the order of `fixed`, in
  // place of calling their functions.
  bool tryStepKept(double t0, double t1, int s, int count, double tol, const double *fixedAt = nullptr);
  // `count` steps at once, as tryStepKept would take them one by one with a single pass
  // each: step k of length h[k] ticks by slot slots[k], from the whole node vector p[k]
  // (N values; the unknowns predicted, the fixed nodes at their values), corrected in place.
  // Returns how many were taken: the steps before the first whose slot is missing or whose
  // update is not below tol (that one is left for tryStepKept). The net ends at the last
  // taken, as after tryStepKept. Only a net whose only memory is its capacitors, after
  // keepSlots, and without `predict`; 0 otherwise.
  int keptBlock(int count, const double *h, const int *slots, double *p, double tol);
  // One step by Newton over the nonlinear elements alone: the rest of the net is linear
  // for a fixed step, so its nodes follow from the elements' currents through the inverse
  // of its matrix, kept per step length. Where every nonlinear element is a transistor the
  // passes run over their junction voltages (ctrlPasses), otherwise over the nodes they
  // touch (reducedPasses), clamped as plain Newton clamps; each pass is the whole system's
  // in the solution it leads to, at a fraction of the cost. At most `count` passes, until
  // the update is below 1e-8; false, the unknowns unchanged and the fixed nodes at t1, where
  // they do not get there, or where the net has memory other than its capacitors, is linear
  // (it has its own kept factors) or predicts from its last step.
  bool tryStepReduced(double t0, double t1, int count = 8);
  // Whether slot s holds factors for steps of h ticks (within 1e-7 of the slots' own step,
  // as the passes' sameX compares their x).
  bool slotReady(int s, double h) const {
    const auto slot = static_cast<size_t>(s);
    return slot < slotOk_.size() && slotOk_[slot] && (h == slotH_ || std::fabs(h - slotH_) <= 1e-7 * h);
  }
  // The length of the last accepted step in ticks; 0 when none was taken since the DC point.
  double lastStep() const { return hLast_; }
  // The node's voltage; 0 V for a name that is no node.
  double at(std::string_view name) const;
  int idx(std::string_view name) const;

  bool newton(int count, double t, double x);
  bool solve(int n);
  void assemble(int n, double x);
  // Newton with junction limiting and whole-vector damping, the fixed nodes at
  // from + lambda · (their values at t − from) (from: none means lambda 1).
  bool newtonLimited(int count, double t, double x, const std::vector<double> *from = nullptr, double lambda = 1);

 private:
  bool isFixed(int k) const;
  bool stepOnce(double t0, double t1);
  // Moves the sources from from_ to their values at t in shares, each solved from the
  // last; the share starts at h, grows on success, shrinks on failure until below hMin.
  bool stageSources(int count, double t, double x, double h, double hMin);
  std::unique_ptr<Limiter> lim_ = std::make_unique<Limiter>();
  // The length of the last accepted step in ticks (0: none since the DC point), and the
  // net's capacitors when they are its only elements with memory.
  double hLast_ = 0;
  std::vector<Cap *> caps_;
  bool onlyCaps_ = false;
  std::vector<double> back_;  // the voltages where the last accepted step began
  void accepted(double h, const std::vector<double> &start) {
    if (onlyCaps_)
      for (Cap *c : caps_) c->Cap::accept(v);
    else
      for (Dyn *d : dyns) d->accept(v);
    hLast_ = h;
    if (predict) back_ = start;
  }
  void guess(double h);
  bool keep(double maxMove);
  std::vector<double> from_;
  std::vector<int> unkOf_;      // node -> unknown number, -1 when fixed
  std::vector<double *> rows_;  // the solve's row order
  // The kept factors of a linear net: the eliminated rows in their final order with the
  // multipliers left of the diagonal, each step's pivot row, and the x they belong to.
  bool linear_ = false;
  // The linear elements' part of the matrix at linX_, and which elements are linear.
  std::vector<char> isLin_;
  std::vector<El *> nonlin_;
  std::vector<int> regions_;
  bool affineStop_ = false;  // newton may stop where the last pass stayed in affine regions
  bool affineRegions();
  bool linKept_ = false;
  double linX_ = 0;
  std::vector<double> linA_, fLin_;
  bool factored_ = false;
  double xFactored_ = 0;
  Mat lu_;
  std::vector<double *> luRows_;
  std::vector<int> perm_;
  bool factor(int n);
  bool linearStep(double t, double x);
  void residual(int n, double x, double *b);
  // Slot inverses: n rows of n each, whether each slot holds one, and the x they all
  // belong to; the kept passes' update and capacitor sums.
  std::vector<double> slotInvM_;
  std::vector<char> slotOk_;
  std::vector<double> keptD_, keptC_;
  // For a net whose only memory is its capacitors, the linear elements' currents into the
  // unknowns' rows are G·v + x·(C·v − h): G the resistors' (with the tiny conductance to
  // ground) and C the capacitors' matrices, h their history (c · vHist into each end's
  // row). G and C are kept by rows, their cells that are not zero: the row's start, each
  // cell's node, its G and its C. The kept passes read their residual from these.
  std::vector<int> rowStart_, cols_;
  std::vector<double> cellG_, cellC_;
  // C's cells among the unknowns, for the corrections of a block.
  struct CapCell {
    int row, col;
    double c;
  };
  std::vector<CapCell> capU_;
  static constexpr size_t kMaxU = 16;
  // The nonlinear elements when all are transistors, and their nodes with each one's
  // unknown row (-1 for a fixed node).
  std::vector<TrBjt *> bjts_;
  std::array<int, 3> bjtRow_{};  // the only transistor's collector, base and emitter rows
  std::vector<std::pair<int, int>> nlNodes_;
  struct CapRow {
    Cap *cap;
    int ra, rb;  // unknown rows of its ends, -1 for a fixed end
  };
  std::vector<CapRow> capRows_;
  bool keptOk_ = false;
  void buildKept();
  void residualKept(int n, double x, double *b, const double *vk, const double *vprev);
  std::vector<double> blockB_;
  // keptBlock's corrections in turn for n = U (0: any n): how many steps were kept.
  template <int U>
  int correct(int m, const double *h, const int *slots, double *p, double tol);
  double slotX_ = 0, slotH_ = 0;
  // tryStepReduced's kept matrices for one x (redX_): the linear elements' matrix over the
  // unknowns (n × n) and at the fixed nodes (n × fixed), the first's inverse, its columns
  // of the touched nodes' rows (n × m), and its block among them (m × m). redState_ 0: not looked at; −1: the net has none.
  int redState_ = 0;
  double redX_ = 0;
  std::vector<int> redT_;     // the touched unknown nodes
  std::vector<int> redTOf_;   // node -> its place among them, -1 for the others
  std::vector<int> redTRow_;  // each touched node's unknown row
  std::vector<int> redFix_;   // the fixed nodes but ground
  std::vector<int> redNl_;    // every node of a nonlinear element
  std::vector<double> redA_, redAf_, redInv_, redInvT_, redZ_;
  // redA_, redInv_ and redAf_ by columns, where the passes take a column pair of rows at once.
  std::vector<double> redAc_, redInvc_, redAfc_;
  // The nonlinear elements' currents by node, and each row's share of the fixed nodes and
  // the capacitors' histories in the step under way.
  std::vector<double> redF_, redH_;
  bool redBuild(double x);
  template <int N, int M>
  bool reducedPasses(double x, int count);
  // Where every nonlinear element is a transistor: Newton over their junction voltages
  // alone (two a transistor), the unknowns following from the currents' change.
  struct Ctrl {
    TrBjt *bjt = nullptr;
    TrMos *mos = nullptr;
    double p = 1;                 // a bipolar transistor's polarity
    std::array<int, 3> n{};       // c, b, e or d, g, s
    std::array<int, 3> row{};     // their unknown rows, -1 for a fixed node
  };
  static constexpr size_t kMaxCtrl = 8;
  bool ctrlOk_ = false;
  std::vector<Ctrl> ctrl_;
  std::vector<double> ctrlK_, ctrlZ_;  // A⁻¹·P (n × 2k) and its controls' rows (2k × 2k)
  std::vector<double> ctrlZMax_;       // the largest of each column of ctrlZ_
  std::vector<double> ctrlZc_, ctrlKc_;  // ctrlZ_ and ctrlK_ by columns
  // An off transistor's slopes times ctrlZMax_ below this leave its columns of the
  // junctions' Newton matrix out: the update moves by that share of itself.
  static constexpr double kCtrlDrop = 1e-12;
  // A transistor whose slopes times ctrlZMax_ stay below this closes no loop with another.
  static constexpr double kCtrlWeak = 1e-6;
  bool ctrlBuild();
  void ctrlMatrices();
  static void ctrlEval(Ctrl &c, const double *u, double *I, double *D, double *S);
  // The error in a junction voltage a second-order finish may leave (see ctrlPasses).
  static constexpr double kCtrlThird = 1e-14;
  template <int K, int N>
  bool ctrlPasses(int count);
};

}  // namespace tr_amp
