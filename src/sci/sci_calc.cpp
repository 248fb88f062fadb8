#include "sci/sci_calc.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "base/utf.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kE = 2.718281828459045;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Deeper nesting than this is refused rather than risking the stack.
constexpr int kMaxNest = 250;
// The messages the engine also has in English (sciMessageText).
const char *const kTooMuchRu = "слишком много вычислений";
const char *const kTooMuchEn = "too much computation";
const char *const kLongPreviewRu = "долгий расчёт — по «=»";
const char *const kLongPreviewEn = "long calculation — press “=”";
const char *const kRanRangeRu = "RanInt(a;b): числа до 2⁵³, b − a < 2⁵³";
const char *const kRanRangeEn = "RanInt(a;b): numbers up to 2⁵³, b − a < 2⁵³";
// Work units of one function call beyond its name's characters (a call costs about as
// much as parsing that many characters).
constexpr int64_t kCallWork = 8;

std::string u8(std::u16string_view s) { return base::toUtf8(s); }

bool isLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'µ' || c == u'μ';
}
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

double siFactor(char16_t c) {
  switch (c) {
    case u'p': return 1e-12;
    case u'n': return 1e-9;
    case u'u': case u'µ': case u'μ': return 1e-6;
    case u'm': return 1e-3;
    case u'k': case u'K': return 1e3;
    case u'M': return 1e6;
    case u'G': return 1e9;
    case u'T': return 1e12;
    default: return 0;
  }
}
int siExponent(char16_t c) {
  switch (c) {
    case u'p': return -12;
    case u'n': return -9;
    case u'u': case u'µ': case u'μ': return -6;
    case u'm': return -3;
    case u'k': case u'K': return 3;
    case u'M': return 6;
    case u'G': return 9;
    default: return 12;
  }
}

bool isVarLetter(char16_t c) {
  switch (c) {
    case u'A': case u'B': case u'C': case u'D': case u'E': case u'F': case u'X': case u'Y': case u'M':
      return true;
    default:
      return false;
  }
}

// Remainder into [0, m) for m > 0.
double reduce(double x, double m) {
  double r = std::fmod(x, m);
  if (r < 0) r += m;
  if (r >= m) r = 0;
  return r;
}

bool isFiniteInt(double x) { return std::isfinite(x) && x == std::round(x); }

enum class Fn {
  sin, cos, tan, asin, acos, atan, sinh, cosh, tanh, asinh, acosh, atanh,
  sqrt, cbrt, ln, log, lg, log2, exp, abs, ceil, floor, round, none
};

Fn oneArgFn(std::string_view lw) {
  static const std::pair<std::string_view, Fn> table[] = {
      {"sin", Fn::sin},     {"cos", Fn::cos},     {"tan", Fn::tan},     {"asin", Fn::asin},
      {"acos", Fn::acos},   {"atan", Fn::atan},   {"sinh", Fn::sinh},   {"cosh", Fn::cosh},
      {"tanh", Fn::tanh},   {"asinh", Fn::asinh}, {"acosh", Fn::acosh}, {"atanh", Fn::atanh},
      {"sqrt", Fn::sqrt},   {"cbrt", Fn::cbrt},   {"ln", Fn::ln},       {"log", Fn::log},
      {"lg", Fn::lg},       {"log2", Fn::log2},   {"exp", Fn::exp},     {"abs", Fn::abs},
      {"ceil", Fn::ceil},   {"floor", Fn::floor}, {"round", Fn::round}};
  for (const auto &[n, f] : table)
    if (n == lw) return f;
  return Fn::none;
}

bool isTwoArgFn(std::string_view lw) {
  return lw == "root" || lw == "npr" || lw == "ncr" || lw == "gcd" || lw == "lcm" || lw == "pol" ||
         lw == "rec" || lw == "ranint";
}

// Reads an ASCII decimal text ("4.7e3", "5.", ".5") correctly rounded.
double readDecimal(std::string &buf) {
  if (!buf.empty() && buf[0] == '.') buf.insert(buf.begin(), '0');
  size_t dot = buf.find('.');
  if (dot != std::string::npos && (dot + 1 == buf.size() || !isDigit(static_cast<char16_t>(buf[dot + 1]))))
    buf.erase(dot, 1);
  double v = 0;
  auto r = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves v untouched on range errors: decide between 0 and infinity.
    size_t e = buf.find_first_of("eE");
    bool tiny = e != std::string::npos && e + 1 < buf.size() && buf[e + 1] == '-';
    return tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return v;
}

}  // namespace

std::string SciError::toString() const { return "SciError(" + message + " @ " + std::to_string(position) + ")"; }

const char *angleModeName(AngleMode m) {
  switch (m) {
    case AngleMode::deg: return "deg";
    case AngleMode::rad: return "rad";
    case AngleMode::grad: return "grad";
  }
  return "deg";
}

std::optional<AngleMode> angleModeFromName(std::string_view name) {
  if (name == "deg") return AngleMode::deg;
  if (name == "rad") return AngleMode::rad;
  if (name == "grad") return AngleMode::grad;
  return std::nullopt;
}

namespace sci_calc {

std::u16string rewrite(std::u16string_view t) {
  std::u16string out;
  out.reserve(t.size() + 8);
  for (size_t i = 0; i < t.size(); ++i) {
    char16_t c = t[i];
    switch (c) {
      case u'×': case u'·': out += u'*'; break;
      case u'÷': out += u'/'; break;
      case u'−': out += u'-'; break;
      case u'⁻':
        if (i + 1 < t.size() && t[i + 1] == u'¹') {
          out += u"^(-1)";
          ++i;
        } else {
          out += c;
        }
        break;
      case u'²': out += u"^2"; break;
      case u'³': out += u"^3"; break;
      case u'π': out += u"pi"; break;
      case u'\'': out += u'′'; break;
      case u'"': out += u'″'; break;
      case u'|':
        if (i + 1 < t.size() && t[i + 1] == u'|') {
          out += u'∥';
          ++i;
        } else {
          out += c;
        }
        break;
      default: out += c;
    }
  }
  return out;
}

double tidy(double x) {
  double r = std::round(x);
  return std::fabs(x - r) <= 4e-15 * std::max(std::fabs(x), 1.0) ? r : x;
}

double snap(double v, double ref) { return std::fabs(v) <= 1e-12 * std::max(ref, 1.0) ? 0.0 : v; }

double power(double b, double e) {
  if (e == 0) return 1;
  if (e == 1) return b;
  if (e == 2) return b * b;
  if (e == 3) return b * b * b;
  if (b == 1) return 1;
  if (std::isnan(b) || std::isnan(e)) return kNaN;
  if (e == 0.5 && b != -std::numeric_limits<double>::infinity()) return b == 0 ? 0.0 : std::sqrt(b);
  return std::pow(b, e);
}

double cbrt(double x) {
  if (x < 0) return -power(-x, 1.0 / 3.0);
  return power(x, 1.0 / 3.0);
}

double log10c(double x) { return std::log(x) / 2.302585092994046; }

// Reads one line straight to a number; made afresh for every evaluation.
class Parser {
 public:
  Parser(std::u16string_view text, SciCalc &calc, bool preview, std::optional<double> localX)
      : s_(text), calc_(calc), preview_(preview), localX_(localX) {}

  double parse() {
    calc_.charge(static_cast<int64_t>(s_.size()) + 8);
    ws();
    if (pos_ >= s_.size()) fail("пусто", 0);
    double v = expr();
    ws();
    if (pos_ < s_.size()) leftover(pos_);
    return v;
  }

 private:
  struct Nest {
    explicit Nest(Parser &p) : calc(p.calc_) {
      if (++calc.nest_ > kMaxNest) {
        --calc.nest_;
        p.fail("слишком глубокая вложенность", static_cast<int>(p.pos_));
      }
    }
    ~Nest() { --calc.nest_; }
    SciCalc &calc;
  };

  [[noreturn]] void fail(const std::string &msg, size_t at) { throw SciError(msg, static_cast<int>(at)); }
  [[noreturn]] void fail(const std::string &msg, int at) { throw SciError(msg, at); }

  [[noreturn]] void leftover(size_t at) {
    size_t len = 1;
    if (at + 1 < s_.size() && s_[at] >= 0xD800 && s_[at] < 0xDC00) len = 2;
    fail("лишнее «" + u8(s_.substr(at, len)) + "»", at);
  }

  char16_t peek(size_t off = 0) const { return pos_ + off < s_.size() ? s_[pos_ + off] : 0; }
  bool atEnd() const { return pos_ >= s_.size(); }
  void ws() {
    while (pos_ < s_.size() && s_[pos_] == u' ') ++pos_;
  }
  bool isSep(char16_t c) const { return c == u';' || (c == u',' && !calc_.decComma); }
  bool isPoint(char16_t c) const { return c == u'.' || (c == u',' && (calc_.decComma || depth_ == 0)); }
  bool startsWith(std::u16string_view w) const { return s_.substr(pos_, w.size()) == w; }

  bool canStartFactor(char16_t c) const {
    return c == u'(' || c == u'√' || c == u'∛' || c == u'∫' || c == u'Σ' || c == u'Π' || isDigit(c) ||
           c == u'.' || isLetter(c);
  }

  double expr() {
    double v = term();
    for (;;) {
      ws();
      char16_t c = peek();
      if (c == u'+') {
        ++pos_;
        v += term();
      } else if (c == u'-') {
        ++pos_;
        v -= term();
      } else {
        return v;
      }
    }
  }

  double term() {
    double v = signedOperand();
    for (;;) {
      ws();
      if (atEnd()) return v;
      char16_t c = peek();
      if (c == u'*') {
        ++pos_;
        v *= signedOperand();
      } else if (c == u'/') {
        ++pos_;
        double b = signedOperand();
        if (b == 0) fail("деление на ноль", pos_);
        v /= b;
      } else if (c == u'∥') {
        ++pos_;
        double b = signedOperand();
        if (v + b == 0) fail("∥: сумма равна нулю", pos_);
        v = v * b / (v + b);
      } else if (startsWith(u"mod") && !isLetter(peek(3))) {
        pos_ += 3;
        double b = signedOperand();
        if (b == 0) fail("mod 0", pos_);
        v = v - b * std::floor(v / b);
      } else if (canStartFactor(c)) {
        v *= powerLevel();
      } else {
        return v;
      }
    }
  }

  double signedOperand() {
    bool neg = false;
    for (;;) {
      ws();
      char16_t c = peek();
      if (c == u'-') {
        neg = !neg;
        ++pos_;
      } else if (c == u'+') {
        ++pos_;
      } else {
        break;
      }
    }
    double v = powerLevel();
    return neg ? -v : v;
  }

  double powerLevel() {
    Nest guard(*this);
    double b = postfix();
    ws();
    if (peek() != u'^') return b;
    ++pos_;
    double e = signedOperand();
    double v = power(b, e);
    if (std::isnan(v)) fail("степень не определена", pos_);
    if (std::isinf(v) && b == 0) fail("деление на ноль", pos_);
    return v;
  }

  double postfix() {
    double v = primary();
    for (;;) {
      ws();
      char16_t c = peek();
      if (c == u'!') {
        ++pos_;
        if (!(v >= 0 && v <= 170 && v == std::floor(v))) fail("факториал — целого 0…170", pos_);
        calc_.charge(static_cast<int64_t>(v));
        double p = 1;
        for (int k = 2; k <= static_cast<int>(v); ++k) p *= k;
        v = p;
      } else if (c == u'%') {
        ++pos_;
        v /= 100;
      } else {
        return v;
      }
    }
  }

  // After "√", "∛" and one-argument names: leading minus signs, then a postfix operand.
  double funcArg() {
    Nest guard(*this);
    bool neg = false;
    for (;;) {
      ws();
      if (peek() == u'-') {
        neg = !neg;
        ++pos_;
      } else {
        break;
      }
    }
    double v = postfix();
    return neg ? -v : v;
  }

  double primary() {
    ws();
    if (atEnd()) fail("не хватает числа", pos_);
    char16_t c = peek();
    if (c == u'(') {
      ++pos_;
      double v = expr();
      closeParen();
      return v;
    }
    if (c == u'√' || c == u'∛') {
      ++pos_;
      double x = funcArg();
      if (c == u'√') {
        if (x < 0) fail("корень из отрицательного", pos_);
        return std::sqrt(x);
      }
      return tidy(cbrtFn(x));
    }
    if (c == u'∫' || c == u'Σ' || c == u'Π') {
      ++pos_;
      return calculus(std::u16string(1, c));
    }
    if (startsWith(u"d/dx")) {
      pos_ += 4;
      return calculus(u"d/dx");
    }
    if (isDigit(c) || c == u'.') return number();
    if (c == u',') {
      // A comma that separates arguments where a number should stand: root(,2).
      if (isSep(c) && depth_ > 0) fail("не хватает числа", pos_);
      return number();
    }
    if (isLetter(c)) return name();
    leftover(pos_);
  }

  void closeParen() {
    ws();
    if (peek() == u')') {
      ++pos_;
      return;
    }
    if (atEnd()) return;
    fail("нет «)»", pos_);
  }

  static double cbrtFn(double x) {
    if (x < 0) return -power(-x, 1.0 / 3.0);
    return power(x, 1.0 / 3.0);
  }

  // ---- Number literals ----

  double number() {
    size_t start = pos_;
    if (peek() == u'0' && (peek(1) == u'x' || peek(1) == u'X' || peek(1) == u'b' || peek(1) == u'B')) {
      bool hex = peek(1) == u'x' || peek(1) == u'X';
      pos_ += 2;
      uint64_t v = 0;
      bool any = false, wide = false;
      unsigned radix = hex ? 16 : 2;
      for (; !atEnd(); ++pos_) {
        char16_t d = peek();
        int dv;
        if (d == u'_') continue;
        if (d >= u'0' && d <= u'9') dv = d - u'0';
        else if (hex && d >= u'a' && d <= u'f') dv = d - u'a' + 10;
        else if (hex && d >= u'A' && d <= u'F') dv = d - u'A' + 10;
        else break;
        if (static_cast<unsigned>(dv) >= radix) break;
        any = true;
        if (v > (std::numeric_limits<uint64_t>::max() - static_cast<uint64_t>(dv)) / radix) wide = true;
        v = v * radix + static_cast<uint64_t>(dv);
      }
      if (!any) fail(std::string("нет цифр после ") + (hex ? "0x" : "0b"), start);
      if (wide) fail("число шире 64 бит", start);
      return static_cast<double>(v);
    }
    // Short plain integers, the common case inside Σ and ∫, need no conversion.
    {
      size_t i = pos_;
      uint64_t n = 0;
      while (i < s_.size() && isDigit(s_[i]) && i - pos_ < 15) n = n * 10 + (s_[i++] - u'0');
      char16_t next = i < s_.size() ? s_[i] : 0;
      if (i > pos_ && !isDigit(next) && !isPoint(next) && next != u'e' && next != u'E' && siFactor(next) == 0 &&
          next != u'°' && next != u'′' && next != u'″') {
        pos_ = i;
        return static_cast<double>(n);
      }
    }
    std::string buf;
    bool point = false, digits = false;
    for (; !atEnd(); ++pos_) {
      char16_t d = peek();
      if (isDigit(d)) {
        buf += static_cast<char>(d);
        digits = true;
      } else if (isPoint(d) && !point) {
        buf += '.';
        point = true;
      } else {
        break;
      }
    }
    if (!digits) fail("нет цифр", start);
    // A prefix letter standing for the point: 4k7, 2M2, 1n5.
    if (!point && siFactor(peek()) != 0 && isDigit(peek(1))) {
      int ex = siExponent(peek());
      ++pos_;
      buf += '.';
      while (!atEnd() && isDigit(peek())) buf += static_cast<char>(s_[pos_++]);
      buf += 'e';
      buf += std::to_string(ex);
      return readDecimal(buf);
    }
    if ((peek() == u'e' || peek() == u'E')) {
      size_t k = 1;
      if (peek(1) == u'+' || peek(1) == u'-') k = 2;
      if (isDigit(peek(k))) {
        buf += 'e';
        if (peek(1) == u'-') buf += '-';
        pos_ += k;
        while (!atEnd() && isDigit(peek())) buf += static_cast<char>(s_[pos_++]);
      }
    }
    double v = readDecimal(buf);
    char16_t m = peek();
    if (m == u'°' || m == u'′' || m == u'″') return sexagesimal(v);
    double f = siFactor(m);
    if (f != 0 && !isLetter(peek(1))) {
      ++pos_;
      v *= f;
    }
    return v;
  }

  double sexagesimal(double value) {
    double sum = 0;
    int prev = -1;
    for (;;) {
      char16_t m = peek();
      int unit = m == u'°' ? 0 : m == u'′' ? 1 : 2;
      if (unit <= prev) fail("°′″: по порядку — градусы, минуты, секунды", pos_);
      sum += value * (unit == 0 ? 1.0 : unit == 1 ? 1.0 / 60 : 1.0 / 3600);
      ++pos_;
      prev = unit;
      if (unit == 2 || atEnd() || !(isDigit(peek()) || peek() == u'.')) return sum;
      size_t start = pos_;
      std::string buf;
      bool point = false, digits = false;
      for (; !atEnd(); ++pos_) {
        char16_t d = peek();
        if (isDigit(d)) {
          buf += static_cast<char>(d);
          digits = true;
        } else if (isPoint(d) && !point) {
          buf += '.';
          point = true;
        } else {
          break;
        }
      }
      if (!digits) fail("нет цифр", start);
      char16_t next = peek();
      if (next == u'°' || next == u'′' || next == u'″') {
        value = readDecimal(buf);
        continue;
      }
      pos_ = start;
      return sum;
    }
  }

  // ---- Names ----

  double readVar(char16_t letter) const {
    if (letter == u'X' && localX_) return *localX_;
    char name[2] = {static_cast<char>(letter), 0};
    return calc_.var(name);
  }

  double name() {
    size_t start = pos_;
    while (!atEnd() && isLetter(peek())) ++pos_;
    std::u16string_view w = s_.substr(start, pos_ - start);
    if (w.size() == 1) {
      // Single letters: the bound variable and the memory are read in every term of Σ and ∫.
      char16_t c = w[0];
      if (c == u'X' || c == u'x') return readVar(u'X');
      if (c == u'y') return readVar(u'Y');
      if (c == u'e') return kE;
      if (isVarLetter(c)) return readVar(c);
    }
    std::string lw;  // ASCII lower case; letters outside ASCII keep a marker
    for (char16_t c : w) lw += (c < 128) ? static_cast<char>(c | (c >= u'A' && c <= u'Z' ? 0x20 : 0)) : '?';
    if (lw == "log" && peek() == u'2' && peek(1) == u'(') {
      ++pos_;
      lw = "log2";
      w = s_.substr(start, pos_ - start);
    }
    if (w == u"pi") return kPi;
    if (w == u"e") return kE;
    if (w == u"Ans" || w == u"ans") return calc_.ans;
    if (lw == "preans") return calc_.preAns;
    if (w == u"x") return readVar(u'X');
    if (w == u"y") return readVar(u'Y');
    if (w.size() == 1 && isVarLetter(w[0])) return readVar(w[0]);
    if (lw == "ran" && peek() == u'#') {
      ++pos_;
      if (preview_) fail("Ran# — по «=»", start);
      return std::floor(calc_.rng.nextDouble() * 1000) / 1000;
    }
    if (lw == "log" && groupHasSeparator()) {
      auto args = argList(w, 2);
      return logBase(args[0], args[1], start);
    }
    if (isTwoArgFn(lw)) {
      auto args = argList(w, 2);
      return multiFn(lw, args[0], args[1], start);
    }
    Fn f = oneArgFn(lw);
    if (f != Fn::none) {
      double x = funcArg();
      return apply(f, lw, start, x);
    }
    bool allVars = !w.empty();
    for (char16_t c : w) allVars = allVars && isVarLetter(c);
    if (allVars) {
      double v = 1;
      for (char16_t c : w) v *= readVar(c);
      return v;
    }
    fail("неизвестно «" + u8(w) + "»", start);
  }

  // Does the "(" after blanks open a group with a separator at its own top level?
  bool groupHasSeparator() const {
    size_t i = pos_;
    while (i < s_.size() && s_[i] == u' ') ++i;
    if (i >= s_.size() || s_[i] != u'(') return false;
    int level = 0;
    for (; i < s_.size(); ++i) {
      char16_t c = s_[i];
      if (c == u'(') {
        ++level;
      } else if (c == u')') {
        if (--level == 0) return false;
      } else if (level == 1 && isSep(c)) {
        return true;
      }
    }
    return false;
  }

  std::vector<double> argList(std::u16string_view w, size_t arity) {
    ws();
    if (peek() != u'(') fail(u8(w) + ": нужны скобки", pos_);
    ++pos_;
    ++depth_;
    std::vector<double> vals;
    vals.push_back(expr());
    for (;;) {
      ws();
      if (!isSep(peek())) break;
      ++pos_;
      vals.push_back(expr());
    }
    --depth_;
    closeParen();
    if (vals.size() != arity)
      fail(u8(w) + ": аргументов " + std::to_string(arity) + ", через «;»", pos_);
    return vals;
  }

  // ---- Functions ----

  double toRad(double v) const {
    switch (calc_.angle) {
      case AngleMode::deg: return v * kPi / 180;
      case AngleMode::grad: return v * kPi / 200;
      case AngleMode::rad: break;
    }
    return v;
  }
  double fromRad(double r) const {
    switch (calc_.angle) {
      case AngleMode::deg: return r * 180 / kPi;
      case AngleMode::grad: return r * 200 / kPi;
      case AngleMode::rad: break;
    }
    return r;
  }
  double quarter() const { return calc_.angle == AngleMode::deg ? 90 : 100; }

  double apply(Fn f, const std::string &lw, size_t at, double x) {
    calc_.charge(kCallWork);
    switch (f) {
      case Fn::sin:
      case Fn::cos: {
        if (calc_.angle != AngleMode::rad) {
          double q = quarter();
          if (reduce(x, q) == 0) {
            double k = reduce(x / q, 4);
            double a = k * kPi / 2;
            return std::round(f == Fn::sin ? std::sin(a) : std::cos(a));
          }
        }
        return f == Fn::sin ? std::sin(toRad(x)) : std::cos(toRad(x));
      }
      case Fn::tan: {
        if (calc_.angle != AngleMode::rad) {
          double q = quarter();
          if (reduce(x - q, 2 * q) == 0)
            fail(calc_.angle == AngleMode::deg ? "tan 90° не определён" : "tan 100 град не определён", at);
          if (reduce(x, 2 * q) == 0) return 0;
        }
        return std::tan(toRad(x));
      }
      case Fn::asin:
        if (x < -1 || x > 1) fail("asin — от −1 до 1", at);
        return fromRad(std::asin(x));
      case Fn::acos:
        if (x < -1 || x > 1) fail("acos — от −1 до 1", at);
        return fromRad(std::acos(x));
      case Fn::atan: return fromRad(std::atan(x));
      case Fn::sinh: return (std::exp(x) - std::exp(-x)) / 2;
      case Fn::cosh: return (std::exp(x) + std::exp(-x)) / 2;
      case Fn::tanh: {
        double t = std::exp(2 * x);
        return std::isinf(t) ? 1.0 : (t - 1) / (t + 1);
      }
      case Fn::asinh: {
        double v = std::log(std::fabs(x) + std::sqrt(x * x + 1));
        return x < 0 ? -v : v;
      }
      case Fn::acosh:
        if (x < 1) fail("acosh — от 1", at);
        return std::log(x + std::sqrt(x * x - 1));
      case Fn::atanh:
        if (x <= -1 || x >= 1) fail("atanh — строго от −1 до 1", at);
        return 0.5 * std::log((1 + x) / (1 - x));
      case Fn::sqrt:
        if (x < 0) fail("корень из отрицательного", at);
        return std::sqrt(x);
      case Fn::cbrt: return tidy(cbrtFn(x));
      case Fn::ln:
        if (x <= 0) fail("ln — только от положительного", at);
        return std::log(x);
      case Fn::log:
      case Fn::lg:
        if (x <= 0) fail("log — только от положительного", at);
        return log10c(x);
      case Fn::log2:
        if (x <= 0) fail("log2 — только от положительного", at);
        return std::log(x) / 0.6931471805599453;
      case Fn::exp: return std::exp(x);
      case Fn::abs: return std::fabs(x);
      case Fn::ceil: return std::ceil(x);
      case Fn::floor: return std::floor(x);
      case Fn::round: return std::round(x);
      case Fn::none: break;
    }
    fail("неизвестно «" + lw + "»", at);
  }

  double logBase(double a, double b, size_t at) {
    if (!(a > 0 && a != 1)) fail("log: основание > 0 и ≠ 1", at);
    if (!(b > 0)) fail("log — только от положительного", at);
    return std::log(b) / std::log(a);
  }

  double multiFn(const std::string &lw, double a, double b, size_t at) {
    calc_.charge(kCallWork);
    if (lw == "root") {
      double n = a, x = b;
      if (n == 0) fail("корень нулевой степени", at);
      if (!(x < 0)) return tidy(power(x, 1 / n));
      bool odd = isFiniteInt(n) && std::fabs(std::fmod(n, 2.0)) == 1;
      if (!odd) fail("чётный корень из отрицательного", at);
      return -power(std::fabs(x), 1 / n);
    }
    if (lw == "npr" || lw == "ncr") {
      double n = a, r = b;
      if (!(isFiniteInt(n) && isFiniteInt(r) && r >= 0 && r <= n))
        fail(std::string(lw == "npr" ? "nPr" : "nCr") + ": целые 0 ≤ r ≤ n", at);
      // Both products pass any double within a few thousand steps and stop there.
      if (lw == "npr") {
        double p = 1, k = 0;
        for (; k < r && !std::isinf(p); ++k) p *= n - k;
        calc_.charge(static_cast<int64_t>(k));
        return p;
      }
      double rr = std::min(r, n - r), p = 1, k = 0;
      for (; k < rr && !std::isinf(p); ++k) p = p * (n - k) / (k + 1);
      calc_.charge(static_cast<int64_t>(k));
      return std::round(p);
    }
    if (lw == "gcd" || lw == "lcm") {
      if (!(isFiniteInt(a) && isFiniteInt(b))) fail(std::string(lw == "gcd" ? "GCD" : "LCM") + ": только целые", at);
      // Euclid takes up to a few thousand steps on doubles; each one counts.
      calc_.charge(static_cast<int64_t>(std::fabs(std::log2(std::fabs(a) + 1) - std::log2(std::fabs(b) + 1))) + 64);
      double g = sciGcd(a, b);
      if (lw == "gcd") return g;
      if (g == 0) return 0;
      return std::fabs(a / g * b);
    }
    if (lw == "pol") {
      double r = std::sqrt(a * a + b * b);
      double th = tidy(fromRad(std::atan2(b, a)));
      calc_.pair = SciPair{"r", "θ", r, th};
      return r;
    }
    if (lw == "rec") {
      double r = a, th = b, t = toRad(th), c, s;
      if (calc_.angle != AngleMode::rad && reduce(th, quarter()) == 0) {
        c = std::round(std::cos(t));
        s = std::round(std::sin(t));
      } else {
        c = std::cos(t);
        s = std::sin(t);
      }
      double x = r * c, y = r * s;
      calc_.pair = SciPair{"x", "y", x, y};
      return x;
    }
    // ranint
    if (!(isFiniteInt(a) && isFiniteInt(b) && a <= b)) fail("RanInt(a;b): целые, a ≤ b", at);
    // Every integer of the range must be a double of its own and the count must fit the
    // draw; beyond 2^53 neither holds (RanInt(−1e308;1e308) would give ∞).
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (!(std::fabs(a) <= kExact && std::fabs(b) <= kExact && b - a < kExact))
      fail(kRanRangeRu, at);
    if (preview_) fail("RanInt — по «=»", at);
    const uint64_t n = static_cast<uint64_t>(b - a) + 1;
    return a + static_cast<double>(calc_.rng.next64() % n);
  }

  // ---- Calculus operators ----

  double calculus(const std::u16string &op) {
    size_t p = pos_;
    std::string ops = u8(op);
    ws();
    if (peek() != u'(') fail(ops + ": нужны скобки", p);
    ++pos_;
    ++depth_;
    // The function text, up to a top-level separator or an unmatched ")".
    ws();
    size_t start = pos_, i = pos_;
    int level = 0;
    for (; i < s_.size(); ++i) {
      char16_t c = s_[i];
      if (c == u'(') {
        ++level;
      } else if (c == u')') {
        if (level == 0) break;
        --level;
      } else if (level == 0 && isSep(c)) {
        break;
      }
    }
    size_t end = i;
    while (end > start && s_[end - 1] == u' ') --end;
    std::u16string_view fn = s_.substr(start, end - start);
    if (fn.empty()) fail(ops + ": нет выражения", start);
    if (i >= s_.size() || !isSep(s_[i])) fail(ops + ": после выражения — «;» и пределы", i);
    pos_ = i + 1;
    std::vector<double> lim;
    lim.push_back(expr());
    for (;;) {
      ws();
      if (!isSep(peek())) break;
      ++pos_;
      lim.push_back(expr());
    }
    --depth_;
    closeParen();

    auto f = [this, fn](double v) { return calc_.evalAtRewritten(fn, v); };
    if (op == u"d/dx") {
      if (lim.size() != 1) fail("d/dx(f;a): одна точка", p);
      return sciDerivative(f, lim[0]);
    }
    if (op == u"∫") {
      if (lim.size() != 2) fail("∫(f;a;b): два предела", p);
      return sciIntegral(f, lim[0], lim[1]);
    }
    if (lim.size() != 2) fail(ops + "(f;a;b): два предела", p);
    double a = lim[0], b = lim[1];
    if (!(a == std::round(a) && b == std::round(b))) fail(ops + ": пределы — целые", p);
    if (a > b) fail(ops + ": нижний предел больше верхнего", p);
    // Infinite limits give a NaN span and fail here too.
    if (!(b - a <= 1e6)) fail(ops + ": не больше миллиона слагаемых", p);
    bool sum = op == u"Σ";
    double acc = sum ? 0.0 : 1.0;
    // Counted by an integer: beyond 2^53 adding 1 to k would no longer move it.
    auto terms = static_cast<int64_t>(b - a) + 1;
    for (int64_t i = 0; i < terms; ++i) {
      double v = f(a + static_cast<double>(i));
      acc = sum ? acc + v : acc * v;
    }
    return acc;
  }

  std::u16string_view s_;
  SciCalc &calc_;
  bool preview_;
  std::optional<double> localX_;
  size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace sci_calc

// ---- SciCalc ----

SciCalc::SciCalc(bool decComma) : decComma(decComma) {
  for (const char *n : {"A", "B", "C", "D", "E", "F", "X", "Y", "M"}) vars[n] = 0;
}

double SciCalc::var(const std::string &name) const {
  auto it = vars.find(name);
  return it == vars.end() ? 0.0 : it->second;
}

std::string sciMessageText(const std::string &ru, bool ruUi) {
  if (ruUi) return ru;
  if (ru == kTooMuchRu) return kTooMuchEn;
  if (ru == kLongPreviewRu) return kLongPreviewEn;
  if (ru == kRanRangeRu) return kRanRangeEn;
  return ru;
}

void SciCalc::charge(int64_t units) {
  work_ += units;
  if (work_ > workLimit_) throw SciError(workPreview_ ? kLongPreviewRu : kTooMuchRu, 0);
}

double SciCalc::eval(std::string_view text, bool preview) {
  Work work(*this, preview);
  pair.reset();
  std::u16string u = base::toUtf16(text);
  std::u16string r = sci_calc::rewrite(u);
  nest_ = 0;
  double v = sci_calc::Parser(r, *this, preview, std::nullopt).parse();
  if (std::isnan(v)) throw SciError("нет значения", static_cast<int>(u.size()));
  if (!preview && pair) {
    vars["X"] = pair->value1;
    vars["Y"] = pair->value2;
  }
  return v;
}

double SciCalc::evalAt(std::string_view text, double x) {
  Work work(*this, false);
  std::u16string r = sci_calc::rewrite(base::toUtf16(text));
  int saved = nest_;
  try {
    double v = sci_calc::Parser(r, *this, true, x).parse();
    nest_ = saved;
    if (std::isnan(v)) throw SciError("нет значения", static_cast<int>(base::utf16Length(text)));
    return v;
  } catch (...) {
    nest_ = saved;
    throw;
  }
}

double SciCalc::evalAtRewritten(std::u16string_view text, double x) {
  double v = sci_calc::Parser(text, *this, true, x).parse();
  if (std::isnan(v)) throw SciError("нет значения", static_cast<int>(text.size()));
  return v;
}

void SciCalc::pushAns(double value) {
  preAns = ans;
  ans = value;
}

double SciCalc::clean(double x) {
  double r = std::round(x);
  return std::fabs(x - r) <= 1e-10 * std::max(std::fabs(x), 1.0) ? r : x;
}

// ---- Numeric methods ----

double sciGcd(double a, double b) {
  a = std::fabs(a);
  b = std::fabs(b);
  while (b != 0) {
    double t = reduce(a, b);
    a = b;
    b = t;
  }
  return a;
}

namespace {

struct Integrator {
  const std::function<double(double)> &f;
  int count = 0;

  double eval(double x) {
    if (++count > 200000) throw SciError("∫: не сходится", 0);
    double v = f(x);
    if (!std::isfinite(v)) throw SciError("∫: функция уходит в бесконечность", 0);
    return v;
  }

  double refine(double l, double r, double fl, double fm, double fr, double whole, double eps, int depth) {
    double m = (l + r) / 2;
    double flm = eval((l + m) / 2);
    double frm = eval((m + r) / 2);
    double left = (m - l) / 6 * (fl + 4 * flm + fm);
    double right = (r - m) / 6 * (fm + 4 * frm + fr);
    double delta = left + right - whole;
    if (depth > 0 && (std::fabs(delta) > 15 * eps || std::isnan(delta)))
      return refine(l, m, fl, flm, fm, left, eps / 2, depth - 1) +
             refine(m, r, fm, frm, fr, right, eps / 2, depth - 1);
    return left + right + delta / 15;
  }
};

}  // namespace

double sciIntegral(const std::function<double(double)> &f, double a, double b) {
  if (a == b) return 0;
  if (a > b) return -sciIntegral(f, b, a);
  Integrator in{f};
  double h = (b - a) / 8, total = 0;
  for (int i = 0; i < 8; ++i) {
    double left = a + i * h;
    double right = i == 7 ? b : left + h;
    double mid = (left + right) / 2;
    double fl = in.eval(left), fr = in.eval(right), fm = in.eval(mid);
    double whole = (right - left) / 6 * (fl + 4 * fm + fr);
    total += in.refine(left, right, fl, fm, fr, whole, 1e-12, 40);
  }
  return SciCalc::clean(total);
}

double sciDerivative(const std::function<double(double)> &f, double x) {
  double h = 0.01 * std::max(std::fabs(x), 1.0);
  double R[6][6] = {};
  for (int i = 0; i < 6; ++i) {
    double fp = f(x + h);
    double fm = f(x - h);
    R[i][0] = (fp - fm) / (2 * h);
    double p4 = 1;
    for (int j = 1; j <= i; ++j) {
      p4 *= 4;
      R[i][j] = R[i][j - 1] + (R[i][j - 1] - R[i - 1][j - 1]) / (p4 - 1);
    }
    h /= 2;
  }
  double d = R[5][5];
  if (!std::isfinite(d)) throw SciError("d/dx: функция не гладкая в точке", 0);
  double r = std::round(d);
  return std::fabs(d - r) <= 1e-9 * std::max(std::fabs(d), 1.0) ? r : d;
}
