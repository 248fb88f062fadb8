// The calculator's number forms.
#include <charconv>
#include <cmath>
#include <limits>

#include "sci/sci_calc.h"

namespace {

const std::string kMinus = "−";

// The first "-" becomes "−"; with the comma flag every "." becomes ",".
std::string finish(std::string s, bool comma) {
  size_t m = s.find('-');
  if (m != std::string::npos) s.replace(m, 1, kMinus);
  if (comma)
    for (char &c : s)
      if (c == '.') c = ',';
  return s;
}

std::string shortestDigits(double x, int &exp10) {
  // Digits and exponent of the shortest round-trip form of |x| > 0.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  std::string s(buf, r.ptr);
  size_t e = s.find('e');
  std::string mant = s.substr(0, e);
  exp10 = std::stoi(s.substr(e + 1));
  std::string digits;
  for (char c : mant)
    if (c != '.') digits += c;
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return digits;
}

// Plain decimal from digits d.ddd × 10^exp (no sign).
std::string plainFrom(const std::string &digits, int exp) {
  std::string out;
  if (exp >= 0) {
    size_t intLen = static_cast<size_t>(exp) + 1;
    if (digits.size() <= intLen) {
      out = digits + std::string(intLen - digits.size(), '0');
    } else {
      out = digits.substr(0, intLen) + "." + digits.substr(intLen);
    }
  } else {
    out = "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
  }
  return out;
}

std::string stripZeros(std::string d) {
  while (d.size() > 1 && d.back() == '0') d.pop_back();
  return d;
}

const char *prefixFor(int k) {
  switch (k) {
    case -12: return "p";
    case -9: return "n";
    case -6: return "µ";
    case -3: return "m";
    case 3: return "k";
    case 6: return "M";
    case 9: return "G";
    case 12: return "T";
    default: return "";
  }
}

}  // namespace

namespace sci_calc {

Digits sigDigits(double x, int n) {
  Digits out;
  double a = std::fabs(x);
  if (n < 1) n = 1;
  if (a == 0 || !std::isfinite(a)) {
    out.digits = std::string(static_cast<size_t>(n), '0');
    return out;
  }
  // The exact expansion, then half away from zero on it.
  static thread_local std::string buf(1200, '\0');
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), a, std::chars_format::scientific, 800);
  std::string_view s(buf.data(), static_cast<size_t>(r.ptr - buf.data()));
  size_t e = s.find('e');
  int ex = 0;
  std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), ex);
  std::string all;
  all.reserve(static_cast<size_t>(n) + 1);
  for (size_t i = 0; i < e && all.size() <= static_cast<size_t>(n); ++i)
    if (s[i] != '.') all += s[i];
  bool up = all.size() > static_cast<size_t>(n) && all[static_cast<size_t>(n)] >= '5';
  all.resize(static_cast<size_t>(n));
  if (up) {
    int i = n - 1;
    for (; i >= 0; --i) {
      if (all[static_cast<size_t>(i)] == '9') {
        all[static_cast<size_t>(i)] = '0';
      } else {
        ++all[static_cast<size_t>(i)];
        break;
      }
    }
    if (i < 0) {
      all.insert(all.begin(), '1');
      all.pop_back();
      ++ex;
    }
  }
  out.digits = all;
  out.exp = ex;
  return out;
}

double roundSig(double x, int n) {
  if (x == 0 || !std::isfinite(x)) return x;
  Digits d = sigDigits(x, n);
  std::string t = d.digits + "e" + std::to_string(d.exp - n + 1);
  double v = 0;
  auto r = std::from_chars(t.data(), t.data() + t.size(), v);
  if (r.ec == std::errc::result_out_of_range) v = d.exp < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  return x < 0 ? -v : v;
}

std::string shortText(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x < 0 ? "-Infinity" : "Infinity";
  if (x == 0) return "0";
  int ex = 0;
  std::string d = shortestDigits(x, ex);
  std::string sign = x < 0 ? "-" : "";
  double a = std::fabs(x);
  if (a >= 1e-6 && a < 1e21) return sign + plainFrom(d, ex);
  std::string m = d.substr(0, 1);
  if (d.size() > 1) m += "." + d.substr(1);
  return sign + m + "e" + (ex < 0 ? "-" : "+") + std::to_string(std::abs(ex));
}

}  // namespace sci_calc

std::string sciFormat(double x, bool comma) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "∞" : "−∞";
  if (x == 0) return "0";
  double a = std::fabs(x);
  std::string sign = x < 0 ? "-" : "";
  if (a >= 1e15 || a < 1e-9) {
    auto d = sci_calc::sigDigits(x, 11);
    std::string digits = stripZeros(d.digits);
    std::string m = digits.substr(0, 1);
    if (digits.size() > 1) m += "." + digits.substr(1);
    return finish(sign + m + "·10^" + std::to_string(d.exp), comma);
  }
  auto d = sci_calc::sigDigits(x, 12);
  return finish(sign + plainFrom(stripZeros(d.digits), d.exp), comma);
}

std::string sciEng(bool comma, double x) {
  if (x == 0 || !std::isfinite(x)) return sciFormat(x, comma);
  int k = 3 * static_cast<int>(std::floor(std::floor(sci_calc::log10c(std::fabs(x))) / 3));
  k = std::clamp(k, -12, 12);
  double m = x / std::pow(10.0, k);
  if (std::fabs(sci_calc::roundSig(m, 6)) >= 1000 && k < 12) {
    k += 3;
    m = x / std::pow(10.0, k);
  }
  std::string t = finish(sci_calc::shortText(sci_calc::roundSig(m, 6)), comma);
  const char *p = prefixFor(k);
  return *p ? t + " " + p : t;
}

std::pair<int, std::string> sciEngShift(int steps, bool comma, double x) {
  int k = 0;
  if (x != 0 && std::isfinite(x)) {
    k = 3 * static_cast<int>(std::floor(std::floor(sci_calc::log10c(std::fabs(x))) / 3));
    if (std::fabs(sci_calc::roundSig(x / std::pow(10.0, k), 10)) >= 1000) k += 3;
  }
  k += 3 * steps;
  double m = x / std::pow(10.0, k);
  double r = sci_calc::roundSig(m, 10);
  std::string t = sci_calc::shortText(r);
  if (t.find('e') != std::string::npos || !std::isfinite(r)) return {k, sciFormat(m, comma)};
  return {k, finish(t, comma)};
}

std::optional<SciFraction> sciFraction(double x) {
  if (!std::isfinite(x) || std::fabs(x) > 1e12) return std::nullopt;
  if (x == std::round(x)) return SciFraction{1, static_cast<int64_t>(x)};
  double b = std::fabs(x), r = b;
  double p2 = 0, p1 = 1, q2 = 1, q1 = 0;
  for (int i = 0; i < 64; ++i) {
    double an = std::floor(r);
    double p = an * p1 + p2, q = an * q1 + q2;
    if (q > 1e6) return std::nullopt;
    if (std::fabs(b - p / q) <= 1e-15 * std::max(b, 1.0)) {
      auto num = static_cast<int64_t>(p);
      return SciFraction{static_cast<int64_t>(q), x < 0 ? -num : num};
    }
    if (r - an < 1e-15) return std::nullopt;
    r = 1 / (r - an);
    p2 = p1;
    p1 = p;
    q2 = q1;
    q1 = q;
  }
  return std::nullopt;
}

std::string sciDms(bool comma, double x) {
  if (!std::isfinite(x)) return sciFormat(x, comma);
  double scaled = std::round(std::fabs(x) * 360000);
  // Hundredths of a second beyond 64 bits: the plain number is all that can be shown.
  if (scaled >= 9.0e18) return sciFormat(x, comma);
  auto t = static_cast<int64_t>(scaled);
  int64_t deg = t / 360000, rest = t % 360000;
  int64_t min = rest / 6000, hs = rest % 6000;
  std::string sec = std::to_string(hs / 100);
  if (hs % 100) {
    std::string frac = std::to_string(hs % 100);
    if (frac.size() < 2) frac = "0" + frac;
    if (frac.back() == '0') frac.pop_back();
    sec += (comma ? "," : ".") + frac;
  }
  return std::string(x < 0 ? kMinus : "") + std::to_string(deg) + "°" + std::to_string(min) + "′" + sec + "″";
}

bool sciIsInt(double x) { return std::isfinite(x) && x == std::round(x) && std::fabs(x) <= 9007199254740991.0; }

std::optional<SciFactors> sciFactor(double x) {
  if (!sciIsInt(x) || x < 2 || x > 1e12) return std::nullopt;
  auto n = static_cast<int64_t>(x);
  SciFactors out;
  auto take = [&](int64_t f) {
    int c = 0;
    while (n % f == 0) {
      n /= f;
      ++c;
    }
    if (c) out.emplace_back(f, c);
  };
  take(2);
  take(3);
  for (int64_t f = 5; f * f <= n; f += 6) {
    take(f);
    take(f + 2);
  }
  if (n > 1) out.emplace_back(n, 1);
  return out;
}

std::string sciSup(int64_t n) {
  static const char *const sup[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string s = std::to_string(n), out;
  for (char c : s) out += c == '-' ? "⁻" : sup[c - '0'];
  return out;
}

std::string sciFactorText(const SciFactors &f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    if (i) out += "·";
    out += std::to_string(f[i].first);
    if (f[i].second != 1) out += sciSup(f[i].second);
  }
  return out;
}

std::optional<std::string> sciHex(double x) {
  if (!sciIsInt(x) || x < -2147483648.0) return std::nullopt;
  auto n = static_cast<int64_t>(x);
  if (n < 0) n += int64_t(1) << 32;
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(n), 16);
  std::string s(buf, r.ptr);
  for (char &c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "0x" + s;
}

std::optional<std::string> sciBin(double x) {
  if (!sciIsInt(x) || x < -2147483648.0 || x > 4294967295.0) return std::nullopt;
  auto n = static_cast<int64_t>(x);
  if (n < 0) n += int64_t(1) << 32;
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, static_cast<uint64_t>(n), 2);
  std::string s(buf, r.ptr);
  if (s.size() % 4) s.insert(0, 4 - s.size() % 4, '0');
  std::string out = "0b";
  for (size_t i = 0; i < s.size(); i += 4) {
    if (i) out += ' ';
    out += s.substr(i, 4);
  }
  return out;
}

std::optional<double> sciNearest(const std::vector<double> &series, double x) {
  if (!(x > 0) || !std::isfinite(x)) return std::nullopt;
  int d = static_cast<int>(std::floor(sci_calc::log10c(x)));
  std::optional<double> best;
  double bestErr = 0;
  for (int dec = d - 1; dec <= d + 1; ++dec) {
    double p = std::pow(10.0, dec);
    for (double v : series) {
      double cand = sci_calc::roundSig(v * p, 3);
      double err = std::fabs(std::log(cand / x));
      if (!best || err < bestErr) {
        best = cand;
        bestErr = err;
      }
    }
  }
  return best;
}

const std::vector<double> &sciE24() {
  static const std::vector<double> v{1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                                     3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};
  return v;
}

const std::vector<double> &sciE96() {
  static const std::vector<double> v{
      1.00, 1.02, 1.05, 1.07, 1.10, 1.13, 1.15, 1.18, 1.21, 1.24, 1.27, 1.30, 1.33, 1.37, 1.40, 1.43,
      1.47, 1.50, 1.54, 1.58, 1.62, 1.65, 1.69, 1.74, 1.78, 1.82, 1.87, 1.91, 1.96, 2.00, 2.05, 2.10,
      2.15, 2.21, 2.26, 2.32, 2.37, 2.43, 2.49, 2.55, 2.61, 2.67, 2.74, 2.80, 2.87, 2.94, 3.01, 3.09,
      3.16, 3.24, 3.32, 3.40, 3.48, 3.57, 3.65, 3.74, 3.83, 3.92, 4.02, 4.12, 4.22, 4.32, 4.42, 4.53,
      4.64, 4.75, 4.87, 4.99, 5.11, 5.23, 5.36, 5.49, 5.62, 5.76, 5.90, 6.04, 6.19, 6.34, 6.49, 6.65,
      6.81, 6.98, 7.15, 7.32, 7.50, 7.68, 7.87, 8.06, 8.25, 8.45, 8.66, 8.87, 9.09, 9.31, 9.53, 9.76};
  return v;
}

std::string SciComplex::format(bool comma) const {
  if (im == 0) return sciFormat(re, comma);
  std::string coef = std::fabs(im) == 1 ? "" : sciFormat(std::fabs(im), comma);
  if (re != 0) return sciFormat(re, comma) + (im > 0 ? "+" : kMinus) + coef + "i";
  return (im < 0 ? kMinus : "") + coef + "i";
}

// ---- Unit conversions ----

namespace {

double ratioPositive(double x, const char *msg) {
  if (!(x > 0)) throw SciError(msg, 0);
  return x;
}

constexpr double kPsi = 6894.757293168;

}  // namespace

const std::vector<SciConv> kSciConvs = {
    {"in", "mm", [](double x) { return x * 25.4; }},
    {"mm", "in", [](double x) { return x / 25.4; }},
    {"mil", "mm", [](double x) { return x * 0.0254; }},
    {"mm", "mil", [](double x) { return x / 0.0254; }},
    {"°C", "°F", [](double x) { return x * 9 / 5 + 32; }},
    {"°F", "°C", [](double x) { return (x - 32) * 5 / 9; }},
    {"°C", "K", [](double x) { return x + 273.15; }},
    {"K", "°C", [](double x) { return x - 273.15; }},
    {"dB (P)", "×", [](double x) { return sci_calc::power(10, x / 10); }},
    {"×", "dB (P)", [](double x) { return 10 * sci_calc::log10c(ratioPositive(x, "отношение > 0")); }},
    {"dB (U)", "×", [](double x) { return sci_calc::power(10, x / 20); }},
    {"×", "dB (U)", [](double x) { return 20 * sci_calc::log10c(ratioPositive(x, "отношение > 0")); }},
    {"dBm", "mW", [](double x) { return sci_calc::power(10, x / 10); }},
    {"mW", "dBm", [](double x) { return 10 * sci_calc::log10c(ratioPositive(x, "отношение > 0")); }},
    {"dBm", "mV 50Ω", [](double x) { return std::sqrt(sci_calc::power(10, (x - 30) / 10) * 50) * 1000; }},
    {"mV 50Ω", "dBm",
     [](double x) {
       ratioPositive(x, "напряжение > 0");
       return 10 * sci_calc::log10c(sci_calc::power(x / 1000, 2) / 50) + 30;
     }},
    {"AWG", "mm²",
     [](double x) {
       double d = 0.127 * sci_calc::power(92, (36 - x) / 39);
       return 0.7853981633974483 * sci_calc::power(d, 2);
     }},
    {"mm²", "AWG",
     [](double x) {
       ratioPositive(x, "сечение > 0");
       double d = std::sqrt(4 * x / 3.141592653589793);
       return 36 - 39 * std::log(d / 0.127) / std::log(92.0);
     }},
    {"Pa", "psi", [](double x) { return x / kPsi; }},
    {"psi", "Pa", [](double x) { return x * kPsi; }},
    {"bar", "psi", [](double x) { return x * 1e5 / kPsi; }},
    {"psi", "bar", [](double x) { return x * kPsi / 1e5; }},
    {"Pa", "bar", [](double x) { return x / 1e5; }},
    {"bar", "Pa", [](double x) { return x * 1e5; }},
};

std::string sciConvUnit(std::string_view unit, bool ru) {
  if (!ru) return unit == "×" ? "times" : std::string(unit);
  static const std::pair<std::string_view, const char *> table[] = {
      {"in", "дюйм"},       {"mm", "мм"},          {"mil", "mil"},    {"K", "К"},
      {"dB (P)", "дБ (мощн.)"}, {"dB (U)", "дБ (напр.)"}, {"×", "раз"}, {"dBm", "дБм"},
      {"mW", "мВт"},        {"mV 50Ω", "мВ на 50 Ом"}, {"mm²", "мм²"}, {"Pa", "Па"},
      {"bar", "бар"}};
  for (const auto &[u, l] : table)
    if (u == unit) return l;
  return std::string(unit);
}

double sciAngleConvert(AngleMode from, AngleMode to, double x) {
  if (from == to) return x;
  auto full = [](AngleMode m) {
    switch (m) {
      case AngleMode::deg: return 360.0;
      case AngleMode::rad: return 6.283185307179586;
      case AngleMode::grad: return 400.0;
    }
    return 360.0;
  };
  return x * full(to) / full(from);
}
