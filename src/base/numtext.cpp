/*
 * Converts numbers to text and back through std::to_chars and std::from_chars, so the locale never
 * chooses the decimal point. Fixed-decimal text starts from the library's half-even rounding and
 * is corrected by string arithmetic on the exact expansion when the value is a true tie; the
 * readout variant then strips a minus left on zero. The parsers accept a text just when the
 * conversion consumes it to its end.
 */
#include "base/numtext.h"

#include <charconv>
#include <iterator>
#include <cmath>
#include <system_error>
#include <vector>

namespace base {

namespace {

std::string toFixedRaw(double v, int precision) {
  // Exact expansion of a double needs at most ~1100 fractional digits plus 310 integer digits.
  std::vector<char> buf(static_cast<size_t>(precision) + 400);
  auto r = std::to_chars(buf.data(), buf.data() + buf.size(), v, std::chars_format::fixed, precision);
  return std::string(buf.data(), r.ptr);
}

// Adds one unit in the last place to the digits of s (sign and separator untouched).
void bumpLast(std::string &s) {
  // Carries leftwards through nines: "1.99" becomes "2.00". "-9" becomes "-0" here, then "-10" by
  // the insert below.
  for (size_t i = s.size(); i-- > 0;) {
    char &c = s[i];
    if (c < '0' || c > '9') continue;
    if (c != '9') { ++c; return; }
    c = '0';
  }
  size_t first = (!s.empty() && s[0] == '-') ? 1 : 0;
  s.insert(s.begin() + static_cast<std::ptrdiff_t>(first), '1');
}

}  // namespace

std::string fixed(double v, int decimals, char sep) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  if (decimals < 0) decimals = 0;
  std::string out = toFixedRaw(v, decimals);  // round-half-even on the exact value
  std::string next = toFixedRaw(v, decimals + 1);
  // A tie ends in 5 one place further on, so other values skip the long expansion. 2.675 at 2
  // passes this test, but its exact digits begin 2.67499, so it is no tie.
  if (!next.empty() && next.back() == '5') {
    // Maybe an exact tie: look at the whole exact expansion.
    std::string exact = toFixedRaw(v, 1100);
    size_t dot = exact.find('.');
    size_t tieDigit = dot + 1 + static_cast<size_t>(decimals);
    bool tie = tieDigit < exact.size() && exact[tieDigit] == '5';
    for (size_t i = tieDigit + 1; tie && i < exact.size(); ++i)
      if (exact[i] != '0') tie = false;
    if (tie) {
      // Cut, not rounded: 0.125 at 2 gives "0.12", which the bump turns into "0.13". With no
      // decimals the point goes too.
      out = exact.substr(0, decimals == 0 ? dot : tieDigit);
      bumpLast(out);
    }
  }
  if (sep != '.') {
    size_t dot = out.find('.');
    if (dot != std::string::npos) out[dot] = sep;
  }
  return out;
}

void dropNegativeZero(std::string &text) {
  if (text.size() < 2 || text[0] != '-' || text[1] != '0') return;
  for (size_t i = 2; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '1' && c <= '9') return;
    if (c != '0' && c != '.' && c != ',') break;  // the number ends at its unit
  }
  text.erase(0, 1);
}

std::string fixedReadout(double v, int decimals, char sep) {
  std::string out = fixed(v, decimals, sep);
  dropNegativeZero(out);
  return out;
}

std::string shortest(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string itos(int64_t v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::string hexDigits(uint64_t v, bool upper) {
  const char *d = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char buf[16];
  int n = 0;
  // Digits come out lowest first, hence the reversed copy below.
  do {
    buf[n++] = d[v & 15];
    v >>= 4;
  } while (v);
  return std::string(std::make_reverse_iterator(buf + n), std::make_reverse_iterator(buf));
}

std::optional<double> parseDouble(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const char *b = s.data(), *e = s.data() + s.size();
  // from_chars refuses a leading plus, so it is skipped here; a lone "+" then leaves nothing to
  // parse and fails.
  if (*b == '+') ++b;
  double v = 0;
  auto r = std::from_chars(b, e, v);
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

std::optional<int64_t> parseInt(std::string_view s, int base) {
  if (s.empty()) return std::nullopt;
  const char *b = s.data(), *e = s.data() + s.size();
  if (*b == '+') ++b;
  int64_t v = 0;
  auto r = std::from_chars(b, e, v, base);
  if (r.ec != std::errc() || r.ptr != e) return std::nullopt;
  return v;
}

bool fitsInt64(double v) {
  // The upper bound is exclusive: 2^63 overflows int64, and the largest int64 has no exact double.
  return std::isfinite(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

}  // namespace base
