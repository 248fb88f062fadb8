#pragma once
// The scientific calculator's engine: one line of input read straight to a double,
// the functions and calculus operators behind it, the solvers, the number forms and
// the unit conversions. Qt-free; texts are UTF-8, positions are UTF-16 indexes.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/random.h"

// The one error type of the calculator: a Russian message and a position in the
// rewritten input (0 when it belongs to no place).
class SciError : public std::exception {
 public:
  SciError(std::string message, int position) : message(std::move(message)), position(position) {}
  const char *what() const noexcept override { return message.c_str(); }
  // "SciError(<message> @ <position>)"
  std::string toString() const;

  std::string message;
  int position = 0;
};

enum class AngleMode { deg, rad, grad };
// "deg", "rad", "grad"
const char *angleModeName(AngleMode m);
std::optional<AngleMode> angleModeFromName(std::string_view name);

struct SciPair {
  std::string name1;
  std::string name2;
  double value1 = 0;
  double value2 = 0;
  bool operator==(const SciPair &) const = default;
};

namespace sci_calc {
class Parser;
}

class SciCalc {
 public:
  explicit SciCalc(bool decComma = false);

  AngleMode angle = AngleMode::deg;
  double ans = 0;
  double preAns = 0;
  bool decComma = false;
  std::map<std::string, double> vars;
  std::optional<SciPair> pair;
  base::Random rng;

  // Evaluates one line; throws SciError.
  double eval(std::string_view text, bool preview = false);
  // The line in preview mode with X bound to x (the calculus operators and SOLVE).
  double evalAt(std::string_view text, double x);
  void pushAns(double value);
  // One real root of an expression or equation in X, from x0; throws SciError.
  double solve(std::string_view text, double x0);

  // The two sides of an equation ("X^2=4"); no right side without "=".
  // Throws SciError at the first "=" when there are two or more.
  static std::pair<std::string, std::optional<std::string>> splitEq(std::string_view text);

  // The nearest integer when within 1e-10 relative, else x.
  static double clean(double x);

  double var(const std::string &name) const;

  // The engine counts its work so that nested calculus or a huge sum cannot freeze the
  // window: a unit per character of every text it parses plus a few per parse and per
  // function call, and one per step of n!, nPr, nCr and GCD. One evaluation on "="
  // (eval, evalAt, solve) may take kWorkLimit units, well under a second ("слишком
  // много вычислений"); a preview kPreviewWorkLimit, a few milliseconds ("долгий
  // расчёт — по «=»"). A million-term sum of a short term fits on "=".
  static constexpr int64_t kWorkLimit = 20'000'000;
  static constexpr int64_t kPreviewWorkLimit = 200'000;

 private:
  struct Work;

 public:
  // While a batch is open, the evaluations made in it share one work count: the
  // previews made for one frame (the equation panel's coefficient fields) stay within
  // one preview's bound together.
  class Batch {
   public:
    Batch(SciCalc &calc, bool preview) : calc_(calc) { calc_.enterWork(preview); }
    ~Batch() { --calc_.entries_; }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

   private:
    SciCalc &calc_;
  };

 private:
  friend class sci_calc::Parser;
  // Opened by each public entry point; the outermost resets the count and sets the bound.
  struct Work {
    Work(SciCalc &calc, bool preview) : c(calc) { c.enterWork(preview); }
    ~Work() { --c.entries_; }
    Work(const Work &) = delete;
    Work &operator=(const Work &) = delete;
    SciCalc &c;
  };
  void enterWork(bool preview) {
    if (entries_++ > 0) return;
    work_ = 0;
    workPreview_ = preview;
    workLimit_ = preview ? kPreviewWorkLimit : kWorkLimit;
  }
  void charge(int64_t units);
  bool overBudget() const { return work_ > workLimit_; }
  int64_t work_ = 0;
  int64_t workLimit_ = kWorkLimit;
  bool workPreview_ = false;
  int entries_ = 0;  // public entry points open on the stack; the outermost resets the count
  // Already rewritten text; no allocation on the hot path of the calculus operators.
  double evalAtRewritten(std::u16string_view text, double x);
  double solveF(std::u16string_view left, std::optional<std::u16string_view> right, double x);
  int nest_ = 0;  // parser recursion across nested evaluations
};

namespace sci_calc {

// The display symbols replaced by their ASCII spellings before parsing.
std::u16string rewrite(std::u16string_view text);

// round(x) when within 4e-15 relative, else x.
double tidy(double x);
// 0 when |v| <= 1e-12·max(ref, 1), else v.
double snap(double v, double ref);
// The power rules of the engine (exact squares and cubes, square root for 0.5).
double power(double base, double exponent);
// The real cube root used by the cubic, not tidied.
double cbrt(double x);
// Common logarithm as ln x / ln 10 (log 1000 is 2.9999999999999996).
double log10c(double x);

}  // namespace sci_calc

// The calculator's messages are Russian; the few the engine also has in English (its
// work bounds and the range of RanInt) are given in English for an English interface.
std::string sciMessageText(const std::string &ru, bool ruUi);

double sciGcd(double a, double b);
double sciIntegral(const std::function<double(double)> &f, double a, double b);
double sciDerivative(const std::function<double(double)> &f, double x);

// ---- Solvers ----

struct SciComplex {
  double re = 0;
  double im = 0;
  std::string format(bool comma = false) const;
  bool operator==(const SciComplex &) const = default;
};

std::vector<SciComplex> sciQuadratic(double a, double b, double c);
std::vector<SciComplex> sciCubic(double a, double b, double c, double d);
std::optional<std::vector<double>> sciLinear(const std::vector<std::vector<double>> &rows,
                                             const std::vector<double> &rhs);

// ---- Number forms ----

struct SciFraction {
  int64_t den = 1;
  int64_t num = 0;
  bool operator==(const SciFraction &) const = default;
};
using SciFactors = std::vector<std::pair<int64_t, int>>;

std::string sciFormat(double x, bool comma = false);
std::string sciEng(bool comma, double x);
std::pair<int, std::string> sciEngShift(int steps, bool comma, double x);
std::optional<SciFraction> sciFraction(double x);
std::string sciDms(bool comma, double x);
std::optional<SciFactors> sciFactor(double x);
std::string sciFactorText(const SciFactors &f);
std::optional<std::string> sciHex(double x);
std::optional<std::string> sciBin(double x);
std::optional<double> sciNearest(const std::vector<double> &series, double x);
bool sciIsInt(double x);
std::string sciSup(int64_t n);

// IEC 60063 mantissas.
const std::vector<double> &sciE24();
const std::vector<double> &sciE96();

namespace sci_calc {
// Decimal digits of |x| rounded half away from zero to n significant digits, with
// the decimal exponent of the first digit ("314", 0 for 3.14159 at 3).
struct Digits {
  std::string digits;
  int exp = 0;
};
Digits sigDigits(double x, int n);
// |x| rounded to n significant digits (sign kept).
double roundSig(double x, int n);
// Shortest round-trip text: plain from 1e-6 up to 1e21, exponent form outside
// ("1e-8", "1.5e+21"); no trailing ".0".
std::string shortText(double x);
}  // namespace sci_calc

// ---- Unit conversions ----

struct SciConv {
  std::string from;
  std::string to;
  std::function<double(double)> convert;  // may throw SciError
};

extern const std::vector<SciConv> kSciConvs;
std::string sciConvUnit(std::string_view unit, bool ru);
double sciAngleConvert(AngleMode from, AngleMode to, double x);
