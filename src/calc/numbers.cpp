#include "calc/numbers.h"

#include <charconv>
#include <cmath>

#include "base/numtext.h"

namespace calc {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && isSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int digitOf(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// One optional sign, then digits of the base only; saturates far outside 64 bits.
std::optional<int64_t> readSigned(std::string_view s, int base) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d = digitOf(c);
    if (d >= base) return std::nullopt;
    if (v > (UINT64_MAX - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
    v = v * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
  }
  if (!neg) {
    if (v > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<int64_t>(v);
  }
  if (v > static_cast<uint64_t>(INT64_MAX) + 1) return std::nullopt;
  return v == static_cast<uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(v);
}

// Decimal or exponent notation with one optional sign; non-finite is none.
std::optional<double> readDouble(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s[0] == '+' || s[0] == '-') return std::nullopt;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ptr != s.data() + s.size()) return std::nullopt;
  if (r.ec == std::errc::result_out_of_range) {
    // Too small underflows to zero; too large is not a finite number.
    size_t e = s.find_first_of("eE");
    if (e == std::string_view::npos || e + 1 >= s.size() || s[e + 1] != '-') return std::nullopt;
    v = 0;
  } else if (r.ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return neg ? -v : v;
}

struct Prefix {
  const char *text;
  double factor;
};
// "мк" before "м"; letter case matters.
constexpr Prefix kPrefixes[] = {
    {"\u043C\u043A", 1e-6},  // мк
    {"p", 1e-12}, {"\u043F", 1e-12},  // п
    {"n", 1e-9},  {"\u043D", 1e-9},   // н
    {"u", 1e-6},  {"\u00B5", 1e-6},   // µ
    {"m", 1e-3},  {"\u043C", 1e-3},   // м
    {"k", 1e3},   {"K", 1e3},   {"\u043A", 1e3},  // к
    {"M", 1e6},   {"\u041C", 1e6},    // М
    {"G", 1e9},   {"\u0413", 1e9},    // Г
};

bool allDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

std::string familyName(Family f) { return f == Family::f1 ? "Family.f1" : "Family.f4"; }

std::optional<uint32_t> parseNumber(std::string_view text) {
  std::string s;
  for (char c : trim(text))
    if (c != ' ' && c != '_' && c != '\'') s += c;
  if (s.empty()) return std::nullopt;
  std::string lo = lower(s);
  int base = 10;
  if (lo.rfind("0x", 0) == 0) {
    base = 16;
    lo.erase(0, 2);
  } else if (lo.rfind("0b", 0) == 0) {
    base = 2;
    lo.erase(0, 2);
  }
  if (!lo.empty() && lo.back() == 'u') lo.pop_back();
  auto v = readSigned(lo, base);
  if (!v || *v < 0 || *v > 4294967295LL) return std::nullopt;
  return static_cast<uint32_t>(*v);
}

std::optional<double> parseEng(std::string_view text) {
  std::string s;
  for (char c : trim(text)) {
    if (c == ' ' || c == '_') continue;
    s += c == ',' ? '.' : c;
  }
  if (s.empty()) return std::nullopt;
  std::string_view sv = s;
  // Schematic form: digits, a prefix in place of the point, digits.
  size_t i = 0;
  while (i < sv.size() && sv[i] >= '0' && sv[i] <= '9') ++i;
  if (i > 0 && i < sv.size()) {
    for (const Prefix &p : kPrefixes) {
      std::string_view pt = p.text;
      if (sv.substr(i, pt.size()) == pt && allDigits(sv.substr(i + pt.size()))) {
        auto v = readDouble(std::string(sv.substr(0, i)) + "." + std::string(sv.substr(i + pt.size())));
        if (!v) return std::nullopt;
        double r = *v * p.factor;
        return std::isfinite(r) ? std::optional<double>(r) : std::nullopt;
      }
    }
  }
  // Ordinary number with an optional trailing prefix.
  double factor = 1;
  std::string_view body = sv;
  for (const Prefix &p : kPrefixes) {
    std::string_view pt = p.text;
    if (sv.size() > pt.size() && sv.substr(sv.size() - pt.size()) == pt) {
      factor = p.factor;
      body = sv.substr(0, sv.size() - pt.size());
      break;
    }
  }
  auto v = readDouble(body);
  if (!v) return std::nullopt;
  double r = *v * factor;
  if (!std::isfinite(r)) return std::nullopt;
  return r;
}

std::optional<double> parseReal(std::string_view text) {
  std::string s;
  for (char c : trim(text)) {
    if (c == ' ') continue;
    s += c == ',' ? '.' : c;
  }
  if (s.empty()) return std::nullopt;
  return readDouble(s);
}

std::string engFormat(bool ru, std::string_view unit, double value) {
  if (value == 0) return unit.empty() ? std::string("0") : "0 " + std::string(unit);
  if (!std::isfinite(value)) return "\u2014";
  struct Scale {
    double factor;
    const char *en;
    const char *ru;
  };
  static const Scale scales[] = {
      {1e9, "G", "\u0413"},  {1e6, "M", "\u041C"},  {1e3, "k", "\u043A"},       {1, "", ""},
      {1e-3, "m", "\u043C"}, {1e-6, "\u00B5", "\u043C\u043A"}, {1e-9, "n", "\u043D"}, {1e-12, "p", "\u043F"},
  };
  double a = std::fabs(value);
  const Scale *pick = &scales[7];
  for (const Scale &s : scales)
    if (s.factor * 0.9995 <= a) {
      pick = &s;
      break;
    }
  double x = value / pick->factor;
  int decimals = std::fabs(x) >= 100 ? 0 : std::fabs(x) >= 10 ? 1 : 2;
  std::string out = base::fixedReadout(x, decimals, ru ? ',' : '.');
  std::string sym = std::string(ru ? pick->ru : pick->en) + std::string(unit);
  if (!sym.empty()) out += " " + sym;
  return out;
}

std::string grouped(double value, int digits, bool ru) {
  if (!std::isfinite(value)) return base::fixed(value, digits);
  std::string t = base::fixed(value, digits, '.');
  bool neg = !t.empty() && t[0] == '-';
  if (neg) t.erase(0, 1);
  size_t dot = t.find('.');
  std::string ip = t.substr(0, dot), fp = dot == std::string::npos ? "" : t.substr(dot + 1);
  // A value that rounds to zero carries no sign.
  if (neg && ip.find_first_not_of('0') == std::string::npos && fp.find_first_not_of('0') == std::string::npos)
    neg = false;
  std::string out = neg ? "-" : "";
  for (size_t i = 0; i < ip.size(); ++i) {
    if (i > 0 && (ip.size() - i) % 3 == 0) out += "\u2009";
    out += ip[i];
  }
  if (dot != std::string::npos) out += (ru ? "," : ".") + fp;
  return out;
}

std::string grouped(double value) { return grouped(value, 0, true); }

std::string mhz(int64_t hz, bool ru) {
  double v = static_cast<double>(hz) / 1000000.0;
  std::string num = (hz % 1000000 == 0) ? base::itos(hz / 1000000) : base::fixed(v, 3, ru ? ',' : '.');
  return num + (ru ? " \u041C\u0413\u0446" : " MHz");
}

std::string dec(std::string_view text, bool ru) {
  std::string s(text);
  if (ru)
    for (char &c : s)
      if (c == '.') c = ',';
  return s;
}

std::string hexUpper(uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string s(buf, r.ptr);
  for (char &c : s)
    if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

std::string hexPad(uint64_t v, int digits) {
  std::string s = hexUpper(v);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

std::string binPad(uint64_t v, int digits) {
  char buf[72];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 2);
  std::string s(buf, r.ptr);
  if (static_cast<int>(s.size()) < digits) s.insert(0, static_cast<size_t>(digits) - s.size(), '0');
  return s;
}

std::string hex32(uint32_t v) { return "0x" + hexPad(v, 8); }

std::string bin32(uint32_t v) {
  std::string b = binPad(v, 32), out;
  for (int g = 0; g < 8; ++g) {
    if (g) out += ' ';
    out += b.substr(static_cast<size_t>(g) * 4, 4);
  }
  return out;
}

std::vector<int> setBits(uint32_t v) {
  std::vector<int> out;
  for (int i = 0; i < 32; ++i)
    if (v >> i & 1u) out.push_back(i);
  return out;
}

std::optional<int64_t> roundInt(double v) {
  if (!std::isfinite(v)) return std::nullopt;
  double r = std::round(v);  // halves away from zero
  if (!base::fitsInt64(r)) return std::nullopt;
  return static_cast<int64_t>(r);
}

std::string shortestText(double v) { return base::shortest(v); }

}  // namespace calc
