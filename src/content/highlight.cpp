#include "content/highlight.h"

#include <algorithm>
#include <array>

#include "content/text.h"

namespace content {

const CodePalette CodePalette::light{0xFF1F2328, 0xFF0033B3, 0xFF007A7A, 0xFF8C8C8C, 0xFF067D17,
                                     0xFF1750EB, 0xFF9E880D, 0xFF871094, 0xFF795E26};
const CodePalette CodePalette::dark{0xFFD4D7DD, 0xFFCF8E6D, 0xFF4EC9B0, 0xFF7A7E85, 0xFF6AAB73,
                                    0xFF2AACB8, 0xFFB3AE60, 0xFFC77DBB, 0xFF56A8F5};

CodeStyle codeStyle(CodeRole role, const CodePalette &p) {
  switch (role) {
    case CodeRole::comment: return {role, p.comment, true, 400};
    case CodeRole::string: return {role, p.string};
    case CodeRole::preprocessor: return {role, p.preprocessor};
    case CodeRole::number: return {role, p.number};
    case CodeRole::keyword: return {role, p.keyword, false, 600};
    case CodeRole::type: return {role, p.type};
    case CodeRole::macro: return {role, p.macro};
    case CodeRole::call: return {role, p.call};
  }
  return {role, p.text};
}

namespace {

constexpr std::array<std::string_view, 32> kKeywords = {
    "auto",     "break",  "case",    "const",  "continue", "default",        "do",            "else",
    "enum",     "extern", "for",     "goto",   "if",       "inline",         "register",      "restrict",
    "return",   "sizeof", "static",  "struct", "switch",   "typedef",        "union",         "volatile",
    "while",    "_Static_assert", "static_assert", "true", "false", "asm", "__asm", "__attribute__"};
constexpr std::array<std::string_view, 11> kTypes = {"void", "char",   "short",    "int",  "long", "float",
                                                     "double", "signed", "unsigned", "bool", "_Bool"};

bool inSet(std::string_view w, const auto &set) { return std::find(set.begin(), set.end(), w) != set.end(); }

bool isWord(std::string_view s, size_t i) { return i < s.size() && isWordByte(s[i]); }
bool isHex(unsigned char c) { return isDigitByte(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isSuffix(unsigned char c) { return c == 'u' || c == 'U' || c == 'l' || c == 'L' || c == 'f' || c == 'F'; }

// A word boundary between s[e-1] and s[e].
bool boundary(std::string_view s, size_t e) {
  bool before = e > 0 && isWordByte(s[e - 1]);
  return before != isWord(s, e);
}

bool atLineStart(std::string_view s, size_t p) {
  if (p == 0) return true;
  unsigned char b = s[p - 1];
  if (b == '\n' || b == '\r') return true;
  // U+2028, U+2029 in UTF-8.
  return p >= 3 && static_cast<unsigned char>(s[p - 3]) == 0xE2 && static_cast<unsigned char>(s[p - 2]) == 0x80 &&
         (b == 0xA8 || b == 0xA9);
}

size_t suffixEnd(std::string_view s, size_t q) {
  while (q < s.size() && isSuffix(s[q])) ++q;
  return q;
}

// The number token at p (\b already checked): its end, or 0.
size_t numberAt(std::string_view s, size_t p) {
  // Hex and binary: only the longest run can end on a boundary.
  if (s[p] == '0' && p + 1 < s.size() && (s[p + 1] == 'x' || s[p + 1] == 'X')) {
    size_t q = p + 2;
    while (q < s.size() && isHex(s[q])) ++q;
    if (q > p + 2) {
      size_t e = suffixEnd(s, q);
      if (boundary(s, e)) return e;
    }
  }
  if (s[p] == '0' && p + 1 < s.size() && (s[p + 1] == 'b' || s[p + 1] == 'B')) {
    size_t q = p + 2;
    while (q < s.size() && (s[q] == '0' || s[q] == '1')) ++q;
    if (q > p + 2) {
      size_t e = suffixEnd(s, q);
      if (boundary(s, e)) return e;
    }
  }
  // Decimal: \d+\.?\d*(?:[eE][+-]?\d+)?[uUlLfF]*\b, in backtracking order.
  size_t d1 = p;
  while (d1 < s.size() && isDigitByte(s[d1])) ++d1;
  auto tail = [&](size_t q) -> size_t {  // exponent then suffix from q
    size_t e = q;
    if (e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
      size_t r = e + 1;
      if (r < s.size() && (s[r] == '+' || s[r] == '-')) ++r;
      size_t ds = r;
      while (r < s.size() && isDigitByte(s[r])) ++r;
      if (r > ds) {
        size_t end = suffixEnd(s, r);
        if (boundary(s, end)) return end;
      }
    }
    size_t end = suffixEnd(s, q);
    if (boundary(s, end)) return end;
    // A shorter suffix run can end on a boundary only right after a ".".
    if (end > q && q > 0 && s[q - 1] == '.' && boundary(s, q)) return q;
    return 0;
  };
  if (d1 < s.size() && s[d1] == '.') {
    size_t d2 = d1 + 1;
    while (d2 < s.size() && isDigitByte(s[d2])) ++d2;
    if (size_t e = tail(d2)) return e;
    if (d2 > d1 + 1 && boundary(s, d1 + 1)) return d1 + 1;  // "1." before a digit
  }
  return tail(d1);
}

}  // namespace

std::vector<CodeSpan> highlightC(std::string_view s, const CodePalette &palette) {
  std::vector<CodeSpan> out;
  size_t plainStart = 0, i = 0;
  size_t closeFrom = std::string_view::npos, close = std::string_view::npos;
  auto emit = [&](size_t start, size_t end, std::optional<CodeRole> role) {
    if (start > plainStart) out.push_back({plainStart, std::string(s.substr(plainStart, start - plainStart)), std::nullopt});
    CodeSpan span{start, std::string(s.substr(start, end - start)), std::nullopt};
    if (role) span.style = codeStyle(*role, palette);
    out.push_back(std::move(span));
    plainStart = i = end;
  };
  while (i < s.size()) {
    unsigned char c = s[i];
    // 1: comments.
    if (c == '/' && i + 1 < s.size()) {
      if (s[i + 1] == '*') {
        // The next "*/" is remembered: many openers without a closer stay linear.
        if (closeFrom == std::string_view::npos || closeFrom > i + 2 || (close != std::string_view::npos && close < i + 2)) {
          closeFrom = i + 2;
          close = s.find("*/", i + 2);
        }
        if (close != std::string_view::npos) {
          emit(i, close + 2, CodeRole::comment);
          continue;
        }
      } else if (s[i + 1] == '/') {
        size_t nl = s.find('\n', i);
        emit(i, nl == std::string_view::npos ? s.size() : nl, CodeRole::comment);
        continue;
      }
    }
    // 2: string and character literals, never across a line end.
    if (c == '"' || c == '\'') {
      size_t q = i + 1;
      bool closed = false;
      while (q < s.size()) {
        unsigned char d = s[q];
        if (d == c) {
          closed = true;
          break;
        }
        if (d == '\n') break;
        if (d == '\\') {
          if (q + 1 >= s.size()) break;
          unsigned char n = s[q + 1];
          if (n == '\n' || n == '\r') break;
          if (n == 0xE2 && q + 3 < s.size() && static_cast<unsigned char>(s[q + 2]) == 0x80 &&
              (static_cast<unsigned char>(s[q + 3]) == 0xA8 || static_cast<unsigned char>(s[q + 3]) == 0xA9))
            break;
          q += 2;
          continue;
        }
        ++q;
      }
      if (closed) {
        emit(i, q + 1, CodeRole::string);
        continue;
      }
    }
    // 3: a preprocessor directive at the start of a line.
    if ((c == ' ' || c == '\t' || c == '#') && atLineStart(s, i)) {
      size_t q = i;
      while (q < s.size() && (s[q] == ' ' || s[q] == '\t')) ++q;
      if (q < s.size() && s[q] == '#') {
        ++q;
        while (q < s.size() && (s[q] == ' ' || s[q] == '\t')) ++q;
        size_t w = q;
        while (q < s.size() && s[q] >= 'a' && s[q] <= 'z') ++q;
        if (q > w) {
          emit(i, q, CodeRole::preprocessor);
          continue;
        }
      }
    }
    // 4: a header name.
    if (c == '<') {
      size_t q = i + 1;
      while (q < s.size() && (isWordByte(s[q]) || s[q] == '.' || s[q] == '/')) ++q;
      if (q < s.size() && s[q] == '>' && q - (i + 1) >= 3 && s.substr(q - 2, 2) == ".h") {
        emit(i, q + 1, CodeRole::string);
        continue;
      }
    }
    // 5: a number, starting on a word boundary.
    if (isDigitByte(c) && (i == 0 || !isWordByte(s[i - 1]))) {
      if (size_t e = numberAt(s, i)) {
        emit(i, e, CodeRole::number);
        continue;
      }
    }
    // 6: a name.
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') {
      size_t q = i + 1;
      while (q < s.size() && isWordByte(s[q])) ++q;
      std::string_view w = s.substr(i, q - i);
      std::optional<CodeRole> role;
      auto endsWith = [&](std::string_view suf) { return w.size() >= suf.size() && w.substr(w.size() - suf.size()) == suf; };
      if (inSet(w, kKeywords)) {
        role = CodeRole::keyword;
      } else if (inSet(w, kTypes) || endsWith("_t") || endsWith("TypeDef")) {
        role = CodeRole::type;
      } else {
        size_t u = 0;
        while (u < w.size() && w[u] == '_') ++u;
        bool upper = u < w.size() && w[u] >= 'A' && w[u] <= 'Z';
        for (size_t k = u + 1; upper && k < w.size(); ++k)
          upper = (w[k] >= 'A' && w[k] <= 'Z') || isDigitByte(w[k]) || w[k] == '_';
        if (w.size() >= 2 && upper) {
          role = CodeRole::macro;
        } else {
          size_t a = q;
          while (a < s.size() && (s[a] == ' ' || s[a] == '\t')) ++a;
          if (a < s.size() && s[a] == '(') role = CodeRole::call;
        }
      }
      emit(i, q, role);
      continue;
    }
    ++i;
  }
  if (plainStart < s.size()) out.push_back({plainStart, std::string(s.substr(plainStart)), std::nullopt});
  return out;
}

std::optional<CodeBlockSource> codeBlockOf(std::string_view cls, std::string_view text) {
  bool lang = cls.substr(0, 9) == "language-";
  if (!lang && (text.empty() || text.back() != '\n')) return std::nullopt;
  CodeBlockSource b;
  b.code = std::string(text);
  if (!b.code.empty() && b.code.back() == '\n') b.code.pop_back();
  b.language = lang ? std::string(cls.substr(9)) : std::string();
  return b;
}

}  // namespace content
