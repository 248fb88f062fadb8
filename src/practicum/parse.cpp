#include "practicum/parse.h"

#include <algorithm>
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
  // Figure, thin and narrow no-break spaces, as thousands are grouped in Russian text.
  if (s.compare(i, 3, "\xE2\x80\x87") == 0 || s.compare(i, 3, "\xE2\x80\x89") == 0 || s.compare(i, 3, "\xE2\x80\xAF") == 0) {
    len = 3;
    return true;
  }
  return false;
}

// The text with every blank dropped, the minus sign U+2212 and the dash U+2013 as "-", and a
// leading "≈" or "~" (a value read off a trace) dropped.
std::string clean(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t len = 0;
    if (space(s, i, len)) {
      i += len;
    } else if (s.compare(i, 3, "\xE2\x88\x92") == 0 || s.compare(i, 3, "\xE2\x80\x93") == 0) {
      out += '-';
      i += 3;
    } else {
      out += s[i];
      ++i;
    }
  }
  if (out.compare(0, 3, "\xE2\x89\x88") == 0) out.erase(0, 3);
  else if (!out.empty() && out[0] == '~') out.erase(0, 1);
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

// Whether every `group` mark in t[from, to) is followed by exactly three digits and then by
// another mark or the end, and follows a digit.
bool groupsOfThree(std::string_view t, char group) {
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] != group) continue;
    if (i == 0 || !std::isdigit(static_cast<unsigned char>(t[i - 1]))) return false;
    size_t j = i + 1, n = 0;
    while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j]))) ++j, ++n;
    if (n != 3) return false;
  }
  return true;
}

// The decimal and group marks settled: a comma alone is a decimal comma ("12,5"); with both
// marks the last one is the decimal one and the other groups thousands ("1,200.5", "1.200,5");
// a mark repeated only groups ("1,200,000"). The number with a point, or none when the marks
// cannot be read one way.
std::optional<std::string> settleMarks(std::string t) {
  const size_t commas = size_t(std::count(t.begin(), t.end(), ',')), points = size_t(std::count(t.begin(), t.end(), '.'));
  const auto drop = [&t](char c) { t.erase(std::remove(t.begin(), t.end(), c), t.end()); };
  if (commas > 0 && points > 0) {
    const size_t last = t.find_last_of(",.");
    const char dec = t[last], group = dec == ',' ? '.' : ',';
    if ((dec == ',' ? commas : points) != 1 || t.find(group, last) != std::string::npos) return std::nullopt;
    if (!groupsOfThree(std::string_view(t).substr(0, last), group)) return std::nullopt;
    drop(group);
    std::replace(t.begin(), t.end(), ',', '.');
    return t;
  }
  for (const char c : {',', '.'}) {
    const size_t n = c == ',' ? commas : points;
    if (n > 1) {
      if (!groupsOfThree(t, c)) return std::nullopt;
      drop(c);
    }
  }
  std::replace(t.begin(), t.end(), ',', '.');
  return t;
}

std::optional<double> decimalOf(const std::string &text) {
  auto t = settleMarks(text);
  if (!t || !decimalForm(*t)) return std::nullopt;
  std::string_view v = *t;
  if (v[0] == '+') v.remove_prefix(1);
  auto d = base::parseDouble(v);
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Cyrillic letters that look like hex digits or their marks, typed in the Russian layout.
std::string latinHex(std::string_view s) {
  static const std::pair<const char *, char> kLike[] = {{"\xD0\x90", 'a'}, {"\xD0\xB0", 'a'}, {"\xD0\x92", 'b'},
                                                        {"\xD0\xA1", 'c'}, {"\xD1\x81", 'c'}, {"\xD0\x95", 'e'},
                                                        {"\xD0\xB5", 'e'}, {"\xD0\xA5", 'x'}, {"\xD1\x85", 'x'},
                                                        {"\xD0\x9D", 'h'}};
  std::string out;
  for (size_t i = 0; i < s.size();) {
    bool like = false;
    for (const auto &[cyr, lat] : kLike)
      if (s.compare(i, 2, cyr) == 0) {
        out += lat;
        i += 2;
        like = true;
        break;
      }
    if (!like) out += s[i++];
  }
  return out;
}

std::optional<double> hexOf(std::string t) {
  t = latinHex(t);
  for (char &c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool neg = false;
  std::string_view v = t;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  // "0b" and binary digits only is a binary number, as C writes it.
  if (v.size() > 2 && v.substr(0, 2) == "0b" && v.find_first_not_of("01", 2) == std::string_view::npos) {
    if (v.size() > 2 + 64) return std::nullopt;
    double x = 0;
    for (char c : v.substr(2)) x = x * 2 + (c - '0');
    return neg ? -x : x;
  }
  // Bytes typed one by one, each with its prefix ("0x01 0x3B", blanks already gone): one number,
  // every byte after the first two digits wide.
  std::string joined;
  if (v.substr(0, 2) == "0x" && v.find("0x", 2) != std::string_view::npos) {
    for (size_t at = 0; at < v.size();) {
      if (v.substr(at, 2) != "0x") return std::nullopt;
      const size_t next = std::min(v.find("0x", at + 2), v.size());
      std::string_view byte = v.substr(at + 2, next - at - 2);
      if (byte.empty() || (!joined.empty() && byte.size() > 2)) return std::nullopt;
      if (!joined.empty() && byte.size() == 1) joined += '0';
      joined.append(byte);
      at = next;
    }
    v = joined;
  } else if (v.substr(0, 2) == "0x") v.remove_prefix(2);
  else if (!v.empty() && v[0] == '$') v.remove_prefix(1);
  if (!v.empty() && v.back() == 'h') v.remove_suffix(1);
  if (v.empty() || v.size() > 16) return std::nullopt;
  for (char c : v)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
  double x = 0;
  for (char c : v) x = x * 16 + (c <= '9' ? c - '0' : c - 'a' + 10);
  return neg ? -x : x;
}

// ---- Units of the answer boxes
// A unit's spellings, multiples included, by dimension; a box's unit and a typed
// one are compared within the box's dimension.
struct UnitName {
  int dim;
  const char *name;
};
constexpr UnitName kUnits[] = {
    {1, "Hz"},       {1, "hz"},       {1, "HZ"},       {1, "Гц"},       {1, "гц"},
    {1, "kHz"},      {1, "KHz"},      {1, "khz"},      {1, "KHZ"},      {1, "кГц"},
    {1, "кгц"},      {1, "КГц"},      {1, "MHz"},      {1, "Mhz"},      {1, "MHZ"},
    {1, "МГц"},      {1, "Мгц"},
    {2, "V"},        {2, "v"},        {2, "В"},        {2, "в"},        {2, "mV"},
    {2, "mv"},       {2, "мВ"},       {2, "мв"},       {2, "µV"},       {2, "μV"},
    {2, "uV"},       {2, "мкВ"},
    {3, "s"},        {3, "с"},        {3, "sec"},      {3, "сек"},      {3, "ms"},
    {3, "мс"},       {3, "µs"},       {3, "μs"},       {3, "us"},       {3, "мкс"},
    {3, "ns"},       {3, "нс"},
    {4, "%"},
    {5, "baud"},     {5, "Baud"},     {5, "бод"},      {5, "Бод"},      {5, "Bd"},
    {5, "bd"},       {5, "bps"},      {5, "bit/s"},    {5, "бит/с"},    {5, "kbaud"},
    {5, "kBd"},      {5, "kbps"},     {5, "kbit/s"},   {5, "кбод"},     {5, "кбит/с"},
    {6, "×"},        {6, "x"},        {6, "X"},        {6, "раз"},      {6, "раза"},
    {6, "times"},    {6, "V/V"},      {6, "В/В"},
    {7, "V/ms"},     {7, "В/мс"},     {7, "V/s"},      {7, "В/с"},      {7, "mV/ms"},
    {7, "мВ/мс"},    {7, "V/µs"},     {7, "V/μs"},     {7, "V/us"},     {7, "В/мкс"},
    {7, "mV/µs"},    {7, "mV/μs"},    {7, "mV/us"},    {7, "мВ/мкс"},
    {8, "rpm"},      {8, "RPM"},      {8, "об/мин"},   {8, "rps"},      {8, "об/с"},
    {9, "steps/s"},  {9, "step/s"},   {9, "шаг/с"},    {9, "шага/с"},   {9, "шагов/с"},
    {9, "Hz"},       {9, "Гц"},       {9, "kHz"},      {9, "кГц"},
    {10, "m"},       {10, "м"},       {10, "cm"},      {10, "см"},      {10, "mm"},
    {10, "мм"},
    // A multiplier alone, the unit understood: "0,7к" in a box of Hz, "650m" in a box of V.
    {1, "k"},        {1, "K"},        {1, "к"},        {1, "M"},        {1, "М"},
    {5, "k"},        {5, "K"},        {5, "к"},        {9, "k"},        {9, "K"},
    {9, "к"},        {2, "m"},        {2, "u"},        {2, "µ"},        {3, "m"},
    {3, "u"},        {3, "µ"},        {3, "n"},
};

const UnitName *unitNamed(std::string_view name, int dim) {
  for (const UnitName &u : kUnits)
    if ((dim == 0 || u.dim == dim) && name == u.name) return &u;
  return nullptr;
}

}  // namespace

bool prBlank(std::string_view text) { return clean(text).empty(); }

// A byte typed as the character a decoder shows in its text mode, in quotes: 'Y' is 0x59.
std::optional<double> quotedChar(std::string_view t) {
  static const std::pair<std::string_view, std::string_view> kQuotes[] = {
      {"'", "'"}, {"\"", "\""}, {"\xC2\xAB", "\xC2\xBB"}, {"\xE2\x80\x9C", "\xE2\x80\x9D"}, {"\xE2\x80\x98", "\xE2\x80\x99"}};
  size_t b = 0, e = t.size(), len = 0;
  while (b < e && space(t, b, len)) b += len;
  while (e > b && (t[e - 1] == ' ' || t[e - 1] == '\t' || t[e - 1] == '\r' || t[e - 1] == '\n')) --e;
  t = t.substr(b, e - b);
  for (const auto &[open, close] : kQuotes)
    if (t.size() == open.size() + 1 + close.size() && t.substr(0, open.size()) == open &&
        t.substr(t.size() - close.size()) == close) {
      const unsigned char c = static_cast<unsigned char>(t[open.size()]);
      if (c >= 0x20 && c <= 0x7E) return double(c);
    }
  return std::nullopt;
}

std::optional<double> prParse(std::string_view text, bool hex) {
  if (hex)
    if (auto c = quotedChar(text)) return c;
  std::string t = clean(text);
  if (t.empty()) return std::nullopt;
  return hex ? hexOf(t) : decimalOf(t);
}

BoxValue prParseBox(std::string_view text, bool hex, std::string_view unitRu, std::string_view unitEn) {
  BoxValue out;
  if ((out.value = prParse(text, hex)) || hex) return out;
  // The number, then the unit: the longest head that reads as a number.
  const std::string t = clean(text);
  size_t cut = 0;
  for (size_t i = 1; i <= t.size(); ++i)
    if (decimalOf(t.substr(0, i))) cut = i;
  if (cut == 0) return out;
  std::string unit = t.substr(cut);
  if (!unit.empty() && unit.back() == '.') unit.pop_back();  // "сек."
  const UnitName *box = unitNamed(unitEn, 0);
  if (!box) box = unitNamed(unitRu, 0);
  const UnitName *typed = box ? unitNamed(unit, box->dim) : nullptr;
  if (!typed) {
    // Only a word or a sign of a unit is named as one; other trailing text is no number.
    const unsigned char c0 = static_cast<unsigned char>(unit[0]);
    if (unitNamed(unit, 0) || std::isalpha(c0) || c0 >= 0x80 || c0 == '%') out.unit = unit;
    return out;
  }
  // The box's own kind of unit is still not read: the box takes the number alone, as the card's
  // box does, so a typed unit is named rather than converted.
  out.unit = unit;
  out.ownKind = true;
  return out;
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
