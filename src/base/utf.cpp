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
