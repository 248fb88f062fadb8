#include "base/utf.h"

#include <cctype>

namespace base {

char32_t nextCodePoint(std::string_view s, size_t &i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) { ++i; return c; }
  int n = (c >= 0xF0 && c < 0xF8) ? 3 : (c >= 0xE0) ? 2 : (c >= 0xC0) ? 1 : -1;
  if (n < 0 || i + static_cast<size_t>(n) >= s.size()) { ++i; return 0xFFFD; }
  char32_t cp = c & (0x3F >> n);
  for (int k = 1; k <= n; ++k) {
    unsigned char cc = b(i + static_cast<size_t>(k));
    if ((cc & 0xC0) != 0x80) { ++i; return 0xFFFD; }
    cp = (cp << 6) | (cc & 0x3F);
  }
  i += static_cast<size_t>(n) + 1;
  return cp;
}

void appendUtf8(std::string &out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

size_t utf16Length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) n += nextCodePoint(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

std::string utf16Prefix(std::string_view s, size_t units) {
  size_t n = 0, i = 0;
  while (i < s.size()) {
    size_t j = i;
    size_t w = nextCodePoint(s, j) >= 0x10000 ? 2 : 1;
    if (n + w > units) break;
    n += w;
    i = j;
  }
  return std::string(s.substr(0, i));
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = nextCodePoint(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string toUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return out;
}

std::string escapeLine(std::string_view t) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(t.size());
  for (unsigned char c : t) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += hex[c >> 4];
          out += hex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out;
}

namespace {

// The length of the well-formed UTF-8 sequence at i; 0 when none starts there.
size_t sequenceAt(std::string_view s, size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  size_t n;
  char32_t cp, least;
  if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F, least = 0x80;
  else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F, least = 0x800;
  else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07, least = 0x10000;
  else return 0;
  if (i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The character at i as shown in a message (advancing i); a line break stays one when
// keepBreaks.
std::string shownAt(std::string_view s, size_t &i, bool keepBreaks) {
  static const char hex[] = "0123456789ABCDEF";
  const size_t n = sequenceAt(s, i);
  const auto b = static_cast<unsigned char>(s[i]);
  if (n == 0 || (n == 1 && (b < 0x20 || b == 0x7F) && !(keepBreaks && b == '\n'))) {
    ++i;
    switch (b) {
      case '\n': return "\\n";
      case '\r': return "\\r";
      case '\t': return "\\t";
      default: return std::string("\\x") + hex[b >> 4] + hex[b & 15];
    }
  }
  // C1 controls, U+0080 to U+009F.
  if (n == 2 && b == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
    const auto c = static_cast<unsigned char>(s[i + 1]);
    i += 2;
    return std::string("\\u00") + hex[c >> 4] + hex[c & 15];
  }
  std::string out(s.substr(i, n));
  i += n;
  return out;
}

}  // namespace

std::string quoteText(std::string_view text, size_t maxChars) {
  std::string out;
  size_t shown = 0;
  for (size_t i = 0; i < text.size();) {
    const std::string c = shownAt(text, i, false);
    const size_t width = c.size() == 1 || sequenceAt(c, 0) == c.size() ? 1 : c.size();
    if (shown + width > maxChars) {
      out += "…";
      break;
    }
    out += c;
    shown += width;
  }
  return out;
}

std::string tidyMessage(std::string_view m) {
  static constexpr std::string_view kOpen[] = {"«", "“"}, kClose[] = {"»", "”"};
  std::string out;
  out.reserve(m.size());
  for (size_t i = 0; i < m.size();) {
    bool quoted = false;
    for (size_t q = 0; q < 2 && !quoted; ++q) {
      if (m.compare(i, kOpen[q].size(), kOpen[q]) != 0) continue;
      const size_t from = i + kOpen[q].size(), to = m.find(kClose[q], from);
      if (to == std::string_view::npos) continue;
      out.append(kOpen[q]).append(quoteText(m.substr(from, to - from))).append(kClose[q]);
      i = to + kClose[q].size();
      quoted = true;
    }
    if (!quoted) out += shownAt(m, i, true);
  }
  return out;
}

std::string latinLabels(std::string_view text) {
  // а б в г д е ж з и й к л м н о п р с т у ф х ц ч ш
  static const char *const latin[] = {"a", "b", "v", "g", "d", "e", "zh", "z", "i", "y", "k", "l", "m",
                                      "n", "o", "p", "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh"};
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const bool afterDigit = i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9';
    if (afterDigit && i + 1 < text.size() && (b == 0xD0 || b == 0xD1)) {
      const auto c = static_cast<unsigned char>(text[i + 1]);
      int k = -1;
      if (b == 0xD0 && c >= 0xB0 && c <= 0xBF) k = c - 0xB0;         // а … п
      else if (b == 0xD1 && c >= 0x80 && c <= 0x88) k = c - 0x80 + 16;  // р … ш
      // A letter that ends the word: "36л", "36л.2", not the "36 мс" of a measure.
      const size_t next = i + 2;
      const bool wordEnds = next >= text.size() || !(static_cast<unsigned char>(text[next]) == 0xD0 ||
                                                     static_cast<unsigned char>(text[next]) == 0xD1 ||
                                                     std::isalpha(static_cast<unsigned char>(text[next])));
      if (k >= 0 && k < 25 && wordEnds) {
        out += latin[k];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace base
