#include "practicum/parse.h"

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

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

namespace {

bool digitAt(std::string_view s, size_t i) { return i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); }
bool wordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The number starting at i (its sign included), or none.
std::optional<OutNum> numberAt(std::string_view s, size_t i) {
  const size_t start = i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
    neg = s[i] == '-';
    ++i;
  } else if (s.compare(i, 3, "\xE2\x88\x92") == 0) {
    neg = true;
    i += 3;
  }
  // A point may open the number (".5"), a comma may not.
  if (!digitAt(s, i) && !(i < s.size() && s[i] == '.' && digitAt(s, i + 1))) return std::nullopt;
  std::string t = neg ? "-" : "";
  while (digitAt(s, i)) t += s[i++];
  if (i < s.size() && (s[i] == '.' || s[i] == ',') && digitAt(s, i + 1)) {
    size_t j = i + 1;
    while (digitAt(s, j)) ++j;
    // "1,2,3", "1,-2,3": commas that part a list, not a decimal comma.
    const bool list = s[i] == ',' && ((j < s.size() && s[j] == ',') || (start > 0 && s[start - 1] == ','));
    if (!list) {
      t += '.';
      t.append(s.substr(i + 1, j - i - 1));
      i = j;
    }
  } else if (i < s.size() && s[i] == '.' && !t.empty() && t.back() != '-') {
    ++i;  // "700." is 700
  }
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    if (digitAt(s, j)) {
      size_t k = j;
      while (digitAt(s, k)) ++k;
      // An exponent ends the number: "5e3x" reads no exponent, it is a word.
      if (k >= s.size() || !wordChar(s[k])) {
        t.append(s.substr(i, k - i));
        i = k;
      }
    }
  }
  auto d = base::parseDouble(t);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return OutNum{*d, start, i - start};
}

}  // namespace

std::vector<OutNum> numbersIn(std::string_view line) {
  std::vector<OutNum> out;
  size_t i = 0;
  while (i < line.size()) {
    const bool glued = i > 0 && (wordChar(line[i - 1]) || line[i - 1] == '.');
    if (!glued) {
      if (line[i] == '0' && i + 1 < line.size() && (line[i + 1] == 'x' || line[i + 1] == 'X')) {
        i += 2;
        while (i < line.size() && wordChar(line[i])) ++i;
        continue;
      }
      if (auto n = numberAt(line, i)) {
        // A sign glued after a digit or a letter ("3-4", "a-5") is a dash, read the digits alone.
        if ((line[i] == '-' || line[i] == '+') && i > 0 && wordChar(line[i - 1])) n = numberAt(line, i + 1);
        if (n) {
          out.push_back(*n);
          i = n->at + n->len;
          while (i < line.size() && wordChar(line[i]) && digitAt(line, i)) ++i;
          continue;
        }
      }
    }
    // Skip the rest of a word, digits and all.
    if (wordChar(line[i])) {
      while (i < line.size() && wordChar(line[i])) ++i;
    } else {
      ++i;
    }
  }
  return out;
}

std::optional<double> labelled(std::string_view line, std::string_view label) {
  if (auto n = labelledNum(line, label)) return n->v;
  return std::nullopt;
}

std::optional<OutNum> labelledNum(std::string_view line, std::string_view label) {
  if (label.empty()) return std::nullopt;
  for (size_t p = 0; p + label.size() <= line.size(); ++p) {
    bool same = true;
    for (size_t k = 0; k < label.size() && same; ++k) same = line[p + k] == label[k];
    if (!same) continue;
    if (wordChar(label.front()) && p > 0 && wordChar(line[p - 1])) continue;
    size_t i = p + label.size();
    if (wordChar(label.back()) && i < line.size() && wordChar(line[i])) continue;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '=' || line[i] == ':' || line[i] == '~'))
      ++i;
    if (auto n = numberAt(line, i)) return n;
  }
  return std::nullopt;
}

std::optional<double> labelled(std::string_view line, std::initializer_list<std::string_view> labels) {
  for (std::string_view l : labels)
    if (auto v = labelled(line, l)) return v;
  return std::nullopt;
}

std::optional<double> beforeUnit(std::string_view line, std::string_view unit) {
  for (const OutNum &n : numbersIn(line)) {
    size_t i = n.at + n.len;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (line.compare(i, unit.size(), unit) != 0) continue;
    const size_t e = i + unit.size();
    if (!unit.empty() && wordChar(unit.back()) && e < line.size() && wordChar(line[e])) continue;
    return n.v;
  }
  return std::nullopt;
}

std::vector<std::string> textLines(std::string_view text, bool partial) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos && !partial) break;
    std::string_view l = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    while (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    out.emplace_back(l);
    if (nl == std::string_view::npos) break;
    pos = nl + 1;
  }
  return out;
}

std::string lookedFor(std::string_view label, bool ru) {
  const std::string l(label);
  return ru ? "«" + l + " = …»" : "“" + l + " = …”";
}

}  // namespace practicum
