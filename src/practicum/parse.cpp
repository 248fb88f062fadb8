#include "practicum/parse.h"

#include <cctype>
#include <cmath>
#include <string>

#include "base/numtext.h"

namespace practicum {

namespace {

bool space(std::string_view s, size_t i, size_t &len) {
  if (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v') {
    len = 1;
    return true;
  }
  if (s.compare(i, 2, "\xC2\xA0") == 0) {  // no-break space
    len = 2;
    return true;
  }
  return false;
}

// The text with its ends trimmed, inner blanks and no-break spaces dropped, "," as "." and
// the minus sign U+2212 as "-".
std::string clean(std::string_view s) {
  size_t b = 0, e = s.size(), len = 0;
  while (b < e && space(s, b, len)) b += len;
  while (e > b) {
    size_t k = e - 1;
    if (k > b && static_cast<unsigned char>(s[k]) == 0xA0 && static_cast<unsigned char>(s[k - 1]) == 0xC2) k = e - 2;
    if (!space(s, k, len)) break;
    e = k;
  }
  std::string out;
  for (size_t i = b; i < e;) {
    if (s[i] == ' ') {
      ++i;
    } else if (s.compare(i, 2, "\xC2\xA0") == 0) {
      i += 2;
    } else if (s.compare(i, 3, "\xE2\x88\x92") == 0) {  // U+2212, the minus the programs print
      out += '-';
      i += 3;
    } else {
      out += s[i] == ',' ? '.' : s[i];
      ++i;
    }
  }
  return out;
}

// Optional sign, digits with an optional point, optional exponent.
bool decimalForm(std::string_view t) {
  size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  size_t digits = 0;
  while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp = 0;
    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  return i == t.size();
}

}  // namespace

bool prBlank(std::string_view text) { return clean(text).empty(); }

std::optional<double> prParse(std::string_view text, bool hex) {
  std::string t = clean(text);
  if (t.empty()) return std::nullopt;
  if (!hex) {
    if (!decimalForm(t)) return std::nullopt;
    std::string_view v = t;
    if (v[0] == '+') v.remove_prefix(1);
    auto d = base::parseDouble(v);
    if (!d || !std::isfinite(*d)) return std::nullopt;
    return d;
  }
  for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool neg = false;
  std::string_view v = t;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.substr(0, 2) == "0x") v.remove_prefix(2);
  if (!v.empty() && v.back() == 'h') v.remove_suffix(1);
  if (v.empty() || v.size() > 16) return std::nullopt;
  for (char c : v)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  double x = 0;
  for (char c : v) x = x * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
  return neg ? -x : x;
}

}  // namespace practicum
