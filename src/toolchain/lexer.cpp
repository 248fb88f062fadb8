#include "toolchain/lexer.h"

#include <algorithm>

#include "base/utf.h"

namespace sandbox {

namespace {

bool isSpace(char c) { return c == 9 || c == 11 || c == 12 || c == 13 || c == 32; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isIdentStart(char c) { return isAlpha(c) || c == '_'; }
bool isIdentChar(char c) { return isIdentStart(c) || isDigit(c); }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The first UTF-16 code unit of the character starting at byte i.
uint32_t firstUnit(std::string_view s, size_t i) {
  char32_t cp = base::nextCodePoint(s, i);
  if (cp >= 0x10000) return 0xD800 + ((cp - 0x10000) >> 10);
  return cp;
}

// The length of the well-formed UTF-8 character starting at byte i, or 0.
size_t utf8Length(std::string_view s, size_t i) {
  auto b = [&](size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
  auto cont = [&](size_t k, unsigned lo = 0x80, unsigned hi = 0xBF) { return b(k) >= lo && b(k) <= hi; };
  const unsigned c = b(0);
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c == 0xE0) return cont(1, 0xA0) && cont(2) ? 3 : 0;
  if (c == 0xED) return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;  // no surrogates
  if (c >= 0xE1 && c <= 0xEF) return cont(1) && cont(2) ? 3 : 0;
  if (c == 0xF0) return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return cont(1) && cont(2) && cont(3) ? 4 : 0;
  if (c == 0xF4) return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
  return 0;
}

// The whole UTF-8 character starting at byte i, for a message; a byte that starts no
// well-formed character is written as \xHH so that the message stays valid text.
std::string charAt(std::string_view s, size_t i) {
  if (const size_t len = utf8Length(s, i)) return std::string(s.substr(i, len));
  static const char hex[] = "0123456789ABCDEF";
  const auto c = static_cast<unsigned char>(s[i]);
  return std::string("\\x") + hex[c >> 4] + hex[c & 15];
}

constexpr std::string_view kPuncts[] = {
    "<<=", ">>=", "...", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
    "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", "##", "+",
    "-",   "*",   "/",   "%",  "&",  "|",  "^",  "~",  "!",  "<",  ">",  "=",
    "?",   ":",   ";",   ",",  ".",  "(",  ")",  "[",  "]",  "{",  "}",  "#"};

std::string_view trim(std::string_view s) {
  size_t a = 0, b = s.size();
  while (a < b && isSpace(s[a])) ++a;
  while (b > a && isSpace(s[b - 1])) --b;
  return s.substr(a, b - a);
}

[[noreturn]] void expansionTooBig(int line, int depth) {
  if (depth == 0)
    throw SandboxError(line, "Программа слишком длинная для лаборатории", "The program is too long for the lab");
  throw SandboxError(line, "Подстановка макросов слишком глубокая или слишком длинная",
                     "Macro expansion is too deep or too long");
}

}  // namespace

std::string stripComments(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (c == '/' && i + 1 < n && text[i + 1] == '/') {
      while (i < n && text[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
      size_t j = text.find("*/", i + 2);
      size_t end = j == std::string_view::npos ? n : j + 2;
      for (size_t k = i; k < end; ++k)
        if (text[k] == '\n') out += '\n';
      out += ' ';
      i = end;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < n && text[j] != '"' && text[j] != '\n') j += text[j] == '\\' ? 2 : 1;
      if (j < n && text[j] == '"') ++j;
      j = std::min(j, n);
      out.append(text.substr(i, j - i));
      i = j;
    } else if (c == '\'') {
      size_t e = lexer::charEnd(text, i);
      size_t end;
      if (e < n) {
        end = e + 1;
      } else {
        end = text.find('\n', i);
        if (end == std::string_view::npos) end = n;
      }
      out.append(text.substr(i, end - i));
      i = end;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

namespace lexer {

size_t charEnd(std::string_view text, size_t open) {
  const size_t n = text.size();
  size_t b = open + 1;
  if (b >= n) return n;
  size_t i;
  if (text[b] == '\\') {
    // A line feed never belongs to a constant: an unclosed one ends at its line.
    if (b + 1 >= n || text[b + 1] == '\n') return n;
    i = b + 2;
  } else if (text[b] == '\'') {
    return b;
  } else if (text[b] == '\n') {
    return n;
  } else {
    i = b + 1;
  }
  while (i < n && text[i] != '\'' && text[i] != '\n') ++i;
  return i < n && text[i] == '\'' ? i : n;
}

int64_t charValue(std::string_view body, int line) {
  if (body.empty()) throw SandboxError(line, "Пустая символьная константа", "Empty character constant");
  if (body[0] != '\\') return firstUnit(body, 0) & 0xFF;
  if (body.size() < 2) return '\\';
  switch (body[1]) {
    case 'n': return 10;
    case 'r': return 13;
    case 't': return 9;
    case '0': return 0;
    case '\\': return 92;
    case '\'': return 39;
    case 'x': {
      std::string_view hex = body.substr(2);
      if (hex.empty()) return 0;
      uint64_t v = 0;
      for (char c : hex) {
        int d = hexDigit(c);
        if (d < 0) return 0;
        v = v * 16 + d;
        // Bounded: a constant must fit the 32 bits of a value.
        if (v > 0xFFFFFFFFull) {
          std::string s = "'" + std::string(body) + "'";
          throw SandboxError(line, "Число " + s + " не помещается в 32 бита",
                             "Number " + s + " does not fit in 32 bits");
        }
      }
      return static_cast<int64_t>(v);
    }
    default: return firstUnit(body, 1);
  }
}

Token number(std::string_view written, int line) {
  Token t;
  t.kind = TK::number;
  t.text = std::string(written);
  t.line = line;
  std::string_view s = written;
  while (!s.empty()) {
    char c = s.back();
    if (c == 'u' || c == 'U') t.isUnsigned = true;
    else if (c != 'l' && c != 'L') break;
    s.remove_suffix(1);
  }
  int base = 10;
  std::string_view rest = s;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    rest = s.substr(2);
  } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) {
    base = 2;
    rest = s.substr(2);
  } else if (s.size() >= 2 && s[0] == '0') {
    base = 8;
    rest = s.substr(1);
  }
  const std::string ws(written);
  if (s.find('.') != std::string_view::npos || (base == 10 && s.find('e') != std::string_view::npos))
    throw SandboxError(line, "Дробные числа («" + ws + "») в лаборатории не поддерживаются — только целые",
                       "Floating-point numbers (“" + ws + "”) are not supported — integers only");
  bool ok = !rest.empty();
  uint64_t v = 0;
  bool big = false;
  for (char c : rest) {
    int d = hexDigit(c);
    if (d < 0 || d >= base) {
      ok = false;
      break;
    }
    if (!big) {
      v = v * base + d;
      if (v > 0xFFFFFFFFull) big = true;
    }
  }
  if (!ok) throw SandboxError(line, "Неверное число «" + ws + "»", "Bad number “" + ws + "”");
  if (big)
    throw SandboxError(line, "Число " + ws + " не помещается в 32 бита",
                       "Number " + ws + " does not fit in 32 bits");
  t.value = static_cast<int64_t>(v);
  if (v > 0x7FFFFFFF) t.isUnsigned = true;
  return t;
}

void utf8(std::vector<uint8_t> &out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<uint8_t>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<uint8_t>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<uint8_t>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<uint8_t>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<uint8_t>(0x80 | (cp & 0x3F)));
  }
}

StringLit string(std::string_view text, size_t open, int line) {
  StringLit r;
  const size_t n = text.size();
  size_t i = open + 1;
  while (i < n) {
    char c = text[i];
    if (c == '"') {
      r.end = i + 1;
      return r;
    }
    if (c == '\\') {
      if (i + 1 >= n) {
        r.bytes.push_back(92);
        break;
      }
      char d = text[i + 1];
      if (d == 'n' || d == 'r' || d == 't' || d == '0') {
        r.bytes.push_back(d == 'n' ? 10 : d == 'r' ? 13 : d == 't' ? 9 : 0);
        i += 2;
      } else if (d == 'x') {
        size_t j = i + 2;
        int v = 0;
        while (j < n && j < i + 4 && hexDigit(text[j]) >= 0) v = v * 16 + hexDigit(text[j++]);
        r.bytes.push_back(static_cast<uint8_t>(v));
        i = j;
      } else {
        size_t j = i + 1;
        utf8(r.bytes, base::nextCodePoint(text, j));
        i = j;
      }
      continue;
    }
    utf8(r.bytes, base::nextCodePoint(text, i));
  }
  throw SandboxError(line, "Незакрытая строка — нет второй кавычки",
                     "Unterminated string — missing closing quote");
}

}  // namespace lexer

std::vector<Token> tokenizeLine(std::string_view text, int line, size_t maxTokens) {
  std::vector<Token> out;
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    char c = text[i];
    if (isSpace(c)) {
      ++i;
      continue;
    }
    if (out.size() >= maxTokens) expansionTooBig(line, 0);
    Token t;
    t.line = line;
    if (c == '"') {
      lexer::StringLit s = lexer::string(text, i, line);
      t.kind = TK::string;
      t.text = std::string(text.substr(i, s.end - i));
      t.bytes = std::move(s.bytes);
      i = s.end;
    } else if (c == '\'') {
      size_t e = lexer::charEnd(text, i);
      if (e >= n)
        throw SandboxError(line, "Незакрытая символьная константа", "Unterminated character constant");
      t.kind = TK::number;
      t.text = std::string(text.substr(i, e - i + 1));
      t.value = lexer::charValue(text.substr(i + 1, e - i - 1), line);
      i = e + 1;
    } else if (isDigit(c)) {
      size_t j = i;
      while (j < n && (isIdentChar(text[j]) || text[j] == '.')) ++j;
      t = lexer::number(text.substr(i, j - i), line);
      i = j;
    } else if (isIdentStart(c)) {
      size_t j = i;
      while (j < n && isIdentChar(text[j])) ++j;
      t.kind = TK::ident;
      t.text = std::string(text.substr(i, j - i));
      i = j;
    } else {
      std::string_view rest = text.substr(i);
      bool found = false;
      for (std::string_view p : kPuncts) {
        if (p[0] == c && rest.size() >= p.size() && (p.size() == 1 || rest.compare(0, p.size(), p) == 0)) {
          t.kind = TK::punct;
          t.text = std::string(p);
          i += p.size();
          found = true;
          break;
        }
      }
      if (!found) {
        std::string ch = charAt(text, i);
        throw SandboxError(line, "Непонятный символ «" + ch + "»", "Unexpected character “" + ch + "”");
      }
    }
    out.push_back(std::move(t));
  }
  return out;
}

// ---------------------------------------------------------------------------

Preprocessor::Preprocessor(const MacroTable &b) : builtins(b) {}

bool Preprocessor::isDefined(const std::string &name) const {
  return macros.count(name) > 0 || builtins.count(name) > 0;
}

std::vector<Token> Preprocessor::run(std::string_view text) {
  // Windows editors begin a UTF-8 file with a byte-order mark.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  // The length first: a huge source is refused at the line where it passes the bound,
  // before any of it is tokenised.
  if (text.size() > kMaxSourceBytes)
    expansionTooBig(1 + static_cast<int>(std::count(text.begin(), text.begin() + kMaxSourceBytes, '\n')), 0);
  const std::string stripped = stripComments(text);
  std::vector<std::string_view> lines;
  {
    std::string_view s = stripped;
    size_t start = 0;
    for (;;) {
      size_t nl = s.find('\n', start);
      if (nl == std::string_view::npos) {
        lines.push_back(s.substr(start));
        break;
      }
      lines.push_back(s.substr(start, nl - start));
      start = nl + 1;
    }
  }
  std::vector<Token> out;
  // One allocation up front: a token takes at least two bytes of source in practice.
  out.reserve(stripped.size() / 2 + 16);
  CondStack stack;
  int lastLine = 1;
  std::string logical;
  for (size_t idx = 0; idx < lines.size();) {
    const int n = static_cast<int>(idx) + 1;
    logical.assign(lines[idx]);
    ++idx;
    while (!logical.empty() && logical.back() == '\\' && idx < lines.size()) {
      logical.back() = ' ';
      logical.append(lines[idx]);
      ++idx;
    }
    lastLine = n;
    std::string_view body = logical;
    size_t a = 0;
    while (a < body.size() && isSpace(body[a])) ++a;
    body.remove_prefix(a);
    const bool active = stack.active();
    if (!body.empty() && body[0] == '#') {
      directive(trim(body.substr(1)), n, stack, active);
    } else if (active) {
      std::vector<Token> toks = tokenizeLine(logical, n, kMaxTokens - std::min(produced, kMaxTokens));
      std::vector<std::string> hidden;
      expandInto(toks, 0, toks.size(), n, hidden, out, 0);
    }
  }
  if (!stack.v.empty()) throw SandboxError(lastLine, "Не хватает #endif", "Missing #endif");
  Token eof;
  eof.kind = TK::eof;
  eof.line = lastLine;
  out.push_back(std::move(eof));
  return out;
}

void Preprocessor::directive(std::string_view text, int line, CondStack &stack, bool active) {
  // A NUL byte would end the directive's name or argument where the student sees none.
  if (const size_t nul = text.find('\0'); active && nul != std::string_view::npos) {
    const std::string before = base::quoteText(trim(text.substr(0, nul)));
    throw SandboxError(line, "В директиве #" + before + " стоит нулевой байт (\\x00) — удалите его",
                       "The directive #" + before + " holds a NUL byte (\\x00) — remove it");
  }
  size_t k = 0;
  while (k < text.size() && text[k] >= 'a' && text[k] <= 'z') ++k;
  if (k == 0) return;
  const std::string name(text.substr(0, k));
  const std::string_view args = trim(text.substr(k));
  if (name == "ifdef" || name == "ifndef") {
    size_t w = 0;
    while (w < args.size() && !isSpace(args[w])) ++w;
    std::string_view word = args.substr(0, w);
    bool def = !word.empty() && isDefined(std::string(word));
    stack.push(name == "ifdef" ? def : !def);
  } else if (name == "if") {
    std::string_view v = args;
    bool ok = false, nonzero = false;
    if (v.size() > 2 && v[0] == '0' && (v[1] == 'x' || v[1] == 'X')) {
      ok = std::all_of(v.begin() + 2, v.end(), [](char c) { return hexDigit(c) >= 0; });
      nonzero = std::any_of(v.begin() + 2, v.end(), [](char c) { return c != '0'; });
    } else {
      std::string_view d = v;
      if (!d.empty() && (d[0] == '+' || d[0] == '-')) d.remove_prefix(1);
      ok = !d.empty() && std::all_of(d.begin(), d.end(), isDigit);
      nonzero = std::any_of(d.begin(), d.end(), [](char c) { return c != '0'; });
    }
    if (!ok) throw SandboxError(line, "#if понимает только 0 или 1", "#if understands only 0 or 1");
    stack.push(nonzero);
  } else if (name == "else") {
    if (stack.v.empty()) throw SandboxError(line, "#else без #if", "#else without #if");
    stack.flip();
  } else if (name == "endif") {
    if (stack.v.empty()) throw SandboxError(line, "#endif без #if", "#endif without #if");
    stack.pop();
  } else if (name == "include" || name == "pragma") {
    // The built-in table stands in for every header.
  } else if (name == "undef") {
    if (active) macros.erase(std::string(args));
  } else if (name == "define") {
    if (active) define(args, line);
  } else if (active) {
    throw SandboxError(line, "Директива #" + name + " в лаборатории не поддерживается",
                       "Directive #" + name + " is not supported");
  }
}

void Preprocessor::define(std::string_view args, int line) {
  if (args.empty() || !isIdentStart(args[0]))
    throw SandboxError(line, "После #define нужно имя", "#define needs a name");
  size_t k = 1;
  while (k < args.size() && isIdentChar(args[k])) ++k;
  Macro m;
  const std::string name(args.substr(0, k));
  std::string_view rest = args.substr(k);
  if (!rest.empty() && rest[0] == '(') {
    size_t close = rest.find(')');
    if (close != std::string_view::npos) {
      std::vector<std::string> params;
      std::string_view list = rest.substr(1, close - 1);
      size_t start = 0;
      for (;;) {
        size_t comma = list.find(',', start);
        std::string_view p = trim(list.substr(start, comma == std::string_view::npos ? std::string_view::npos
                                                                                      : comma - start));
        if (!p.empty()) params.emplace_back(p);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
      }
      m.params = std::move(params);
      rest = rest.substr(close + 1);
    }
  }
  m.body = tokenizeLine(rest, line, kMaxTokens);
  macros[name] = std::move(m);
}

const Macro *Preprocessor::lookup(const std::string &name) {
  auto it = macros.find(name);
  if (it != macros.end()) return &it->second;
  auto c = cache.find(name);
  if (c != cache.end()) return &c->second;
  auto b = builtins.find(name);
  if (b == builtins.end()) return nullptr;
  Macro m;
  m.body = tokenizeLine(b->second, 0);
  return &cache.emplace(name, std::move(m)).first->second;
}

std::vector<Token> Preprocessor::expand(const std::vector<Token> &tokens, int line,
                                        const std::vector<std::string> &hidden) {
  std::vector<Token> out;
  std::vector<std::string> h = hidden;
  expandInto(tokens, 0, tokens.size(), line, h, out, 0);
  return out;
}

void Preprocessor::push(std::vector<Token> &out, const Token &t, int line, int depth) {
  if (++produced > kMaxTokens) expansionTooBig(line, depth);
  out.push_back(t);
  out.back().line = line;
}

void Preprocessor::expandInto(const std::vector<Token> &tokens, size_t from, size_t to, int line,
                              std::vector<std::string> &hidden, std::vector<Token> &out, int depth) {
  if (depth > kMaxExpansionDepth || ++produced > kMaxTokens) expansionTooBig(line, depth);
  size_t i = from;
  while (i < to) {
    const Token &t = tokens[i];
    const Macro *m = nullptr;
    if (t.kind == TK::ident && std::find(hidden.begin(), hidden.end(), t.text) == hidden.end())
      m = lookup(t.text);
    if (!m) {
      push(out, t, line, depth);
      ++i;
      continue;
    }
    if (!m->params) {
      hidden.push_back(t.text);
      expandInto(m->body, 0, m->body.size(), line, hidden, out, depth + 1);
      hidden.pop_back();
      ++i;
      continue;
    }
    if (i + 1 >= to || tokens[i + 1].kind != TK::punct || tokens[i + 1].text != "(") {
      push(out, t, line, depth);
      ++i;
      continue;
    }
    const std::string name = t.text;
    std::vector<std::pair<size_t, size_t>> args;
    size_t j = i + 2, start = j;
    int nest = 0;
    for (;; ++j) {
      if (j >= to)
        throw SandboxError(line, "Макрос " + name + ": не закрыта скобка",
                           "Macro " + name + ": unclosed parenthesis");
      const Token &a = tokens[j];
      if (a.kind != TK::punct) continue;
      if (a.text == "(") {
        ++nest;
      } else if (a.text == ")") {
        if (nest == 0) break;
        --nest;
      } else if (a.text == "," && nest == 0) {
        args.emplace_back(start, j);
        start = j + 1;
      }
    }
    args.emplace_back(start, j);
    if (args.size() == 1 && args[0].first == args[0].second) args.clear();
    const auto &params = *m->params;
    if (args.size() != params.size()) {
      const std::string p = std::to_string(params.size()), a = std::to_string(args.size());
      throw SandboxError(line, "Макрос " + name + " ждёт аргументов: " + p + ", передано: " + a,
                         "Macro " + name + " expects " + p + " argument(s), got " + a);
    }
    std::vector<std::vector<Token>> expanded(args.size());
    for (size_t k = 0; k < args.size(); ++k)
      expandInto(tokens, args[k].first, args[k].second, line, hidden, expanded[k], depth + 1);
    std::vector<Token> subst;
    for (const Token &b : m->body) {
      size_t k = params.size();
      if (b.kind == TK::ident)
        k = static_cast<size_t>(std::find(params.begin(), params.end(), b.text) - params.begin());
      if (k < params.size()) {
        produced += expanded[k].size();
        if (produced > kMaxTokens) expansionTooBig(line, depth + 1);
        subst.insert(subst.end(), expanded[k].begin(), expanded[k].end());
      } else {
        subst.push_back(b);
      }
    }
    hidden.push_back(name);
    expandInto(subst, 0, subst.size(), line, hidden, out, depth + 1);
    hidden.pop_back();
    i = j + 1;
  }
}

}  // namespace sandbox
