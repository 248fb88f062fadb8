#include "content/text.h"

#include "base/utf.h"

namespace content {

bool isLineTerminator(char32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

bool isJsSpace(char32_t c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
    case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000: case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

namespace {
// Byte length of the white space that starts s.
size_t leadingSpace(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    char32_t c = base::nextCodePoint(s, j);
    if (!isJsSpace(c)) break;
    i = j;
  }
  return i;
}

// Start of the trailing white space of s.
size_t trailingSpaceStart(std::string_view s) {
  size_t end = s.size();
  while (end > 0) {
    size_t start = end - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t j = start;
    char32_t c = base::nextCodePoint(s, j);
    if (j != end || !isJsSpace(c)) break;
    end = start;
  }
  return end;
}
}  // namespace

std::string_view trimLeft(std::string_view s) { return s.substr(leadingSpace(s)); }

std::string_view trim(std::string_view s) {
  s = trimLeft(s);
  return s.substr(0, trailingSpaceStart(s));
}

namespace {
// Ranges of case pairs where the upper letter sits at an even (or odd) code point.
struct PairRange {
  char32_t lo, hi;
  bool upperEven;
};
constexpr PairRange kPairs[] = {
    {0x100, 0x137, true}, {0x139, 0x148, false}, {0x14A, 0x177, true}, {0x179, 0x17E, false},
    {0x460, 0x481, true}, {0x48A, 0x4BF, true},  {0x4C1, 0x4CE, false}, {0x4D0, 0x4FF, true},
};
}  // namespace

char32_t toLowerCp(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                 // Cyrillic А–Я
  if (c >= 0x400 && c <= 0x40F) return c + 80;                 // Ѐ–Џ, Ё among them
  if (c == 0x178) return 0xFF;
  for (const auto &r : kPairs) {
    if (c >= r.lo && c <= r.hi) {
      bool isUpper = ((c & 1) == 0) == r.upperEven;
      return isUpper && c + 1 <= r.hi ? c + 1 : c;
    }
  }
  return c;
}

char32_t toUpperCp(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) return c - 32;
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return c - 32;
  if (c >= 0x450 && c <= 0x45F) return c - 80;
  for (const auto &r : kPairs) {
    if (c >= r.lo && c <= r.hi) {
      bool isUpper = ((c & 1) == 0) == r.upperEven;
      return !isUpper && c - 1 >= r.lo ? c - 1 : c;
    }
  }
  return c;
}

namespace {
template <class F>
std::string mapCase(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      out += static_cast<char>(f(b));
      ++i;
      continue;
    }
    size_t start = i;
    char32_t c = base::nextCodePoint(s, i);
    char32_t m = f(c);
    if (m == c) {
      out.append(s.substr(start, i - start));  // keeps invalid bytes as they were
    } else {
      base::appendUtf8(out, m);
    }
  }
  return out;
}
}  // namespace

std::string toLower(std::string_view s) { return mapCase(s, toLowerCp); }
std::string toUpper(std::string_view s) { return mapCase(s, toUpperCp); }

void replaceAll(std::string &s, std::string_view from, std::string_view to) {
  if (from.empty()) return;
  std::string out;
  size_t pos = 0;
  bool any = false;
  while (true) {
    size_t hit = s.find(from, pos);
    if (hit == std::string::npos) break;
    any = true;
    out.append(s, pos, hit - pos);
    out.append(to);
    pos = hit + from.size();
  }
  if (!any) return;
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

}  // namespace content
