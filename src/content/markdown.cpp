#include "content/markdown.h"

#include "base/utf.h"
#include "content/text.h"

namespace content {

namespace {

constexpr std::string_view kWarn = "\xE2\x9A\xA0";  // ⚠

std::vector<std::string_view> splitLines(std::string_view s) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (true) {
    size_t nl = s.find('\n', pos);
    if (nl == std::string_view::npos) {
      out.push_back(s.substr(pos));
      return out;
    }
    out.push_back(s.substr(pos, nl - pos));
    pos = nl + 1;
  }
}

std::string join(const std::vector<std::string_view> &lines, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i) out += '\n';
    out.append(lines[i]);
  }
  return out;
}

bool isBlank(std::string_view line) { return trim(line).empty(); }

bool hasLineTerminator(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == '\n' || b == '\r') return true;
    if (b < 0x80) {
      ++i;
      continue;
    }
    if (isLineTerminator(base::nextCodePoint(s, i))) return true;
  }
  return false;
}

// "\s+(.+)$" anchored at p: the group, as a backtracking matcher would give it.
bool matchSpaceRest(std::string_view s, size_t p, std::string *group) {
  size_t q = p, lastStart = p;
  int count = 0;
  while (q < s.size()) {
    size_t j = q;
    if (!isJsSpace(base::nextCodePoint(s, j))) break;
    lastStart = q;
    q = j;
    ++count;
  }
  if (count == 0) return false;
  std::string_view rest = s.substr(q);
  if (!rest.empty()) {
    if (hasLineTerminator(rest)) return false;
    if (group) *group = std::string(rest);
    return true;
  }
  // Nothing after the run: the last white-space character becomes the group.
  std::string_view last = s.substr(lastStart, q - lastStart);
  if (count < 2 || hasLineTerminator(last)) return false;
  if (group) *group = std::string(last);
  return true;
}

size_t digitRun(std::string_view s, size_t p) {
  size_t q = p;
  while (q < s.size() && isDigitByte(s[q])) ++q;
  return q - p;
}

// One "а"–"я" or "a"–"z" letter at p: its byte length, or 0.
size_t numberLetter(std::string_view s, size_t p) {
  if (p >= s.size()) return 0;
  unsigned char b = s[p];
  if (b >= 'a' && b <= 'z') return 1;
  if (p + 1 < s.size()) {
    unsigned char c = s[p + 1];
    if ((b == 0xD0 && c >= 0xB0 && c <= 0xBF) || (b == 0xD1 && c >= 0x80 && c <= 0x8F)) return 2;
  }
  return 0;
}

// "^([A-G]\d*(?:\.\d+)+|\d+[а-яa-z]?(?:\.\d+)*)\.?\s+(.+)$"
bool matchHeadNum(std::string_view s, std::string *number, std::string *title) {
  size_t p = 0;
  if (s.empty()) return false;
  if (s[0] >= 'A' && s[0] <= 'G') {
    p = 1 + digitRun(s, 1);
    int groups = 0;
    while (p < s.size() && s[p] == '.' && digitRun(s, p + 1) > 0) {
      p += 1 + digitRun(s, p + 1);
      ++groups;
    }
    if (groups == 0) return false;
  } else if (isDigitByte(s[0])) {
    p = digitRun(s, 0);
    p += numberLetter(s, p);
    while (p < s.size() && s[p] == '.' && digitRun(s, p + 1) > 0) p += 1 + digitRun(s, p + 1);
  } else {
    return false;
  }
  size_t end = p;
  if (p < s.size() && s[p] == '.') ++p;
  std::string t;
  if (!matchSpaceRest(s, p, &t)) return false;
  if (number) *number = std::string(s.substr(0, end));
  if (title) *title = std::move(t);
  return true;
}

// "^ {0,3}> ?" at the start of a line: the length of the mark, or npos.
size_t quoteMarkLen(std::string_view line) {
  size_t p = 0;
  while (p < 3 && p < line.size() && line[p] == ' ') ++p;
  if (p >= line.size() || line[p] != '>') return std::string_view::npos;
  ++p;
  if (p < line.size() && line[p] == ' ') ++p;
  return p;
}

bool warningStart(std::string_view line) {
  size_t p = 0;
  while (p < 3 && p < line.size() && line[p] == ' ') ++p;
  if (p >= line.size() || line[p] != '>') return false;
  ++p;
  if (line.substr(p, kWarn.size()) == kWarn) return true;
  return p < line.size() && line[p] == ' ' && line.substr(p + 1, kWarn.size()) == kWarn;
}

bool continues(const std::vector<std::string_view> &block, std::string_view line) {
  if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) return true;
  return !block.empty() && isListItem(block.front()) && isListItem(line);
}

BlockKind kindOf(std::string_view text) {
  if (text.substr(0, 5) == "<sub>") return BlockKind::footnote;
  if (trim(text) == "---") return BlockKind::rule;
  if (text.find('\n') == std::string_view::npos && matchH2(text)) return BlockKind::heading;
  auto lines = splitLines(text);
  if (warningStart(lines.front())) {
    bool all = true;
    for (auto l : lines)
      if (quoteMarkLen(l) == std::string_view::npos) {
        all = false;
        break;
      }
    if (all) return BlockKind::warning;
  }
  return BlockKind::plain;
}

// "\[([^\]]*)\]\([^)]*\)" → group 1.
std::string stripLinks(std::string_view s) {
  std::string out;
  size_t copied = 0, i = 0;
  size_t close = std::string_view::npos, closeFrom = std::string_view::npos;
  size_t paren = std::string_view::npos, parenFrom = std::string_view::npos;
  while (i < s.size()) {
    if (s[i] != '[') {
      ++i;
      continue;
    }
    // Searches are remembered so that a run of unmatched brackets stays linear.
    if (close == std::string_view::npos ? closeFrom > i + 1 : close < i + 1) {
      closeFrom = i + 1;
      close = s.find(']', i + 1);
    }
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != '(') {
      ++i;
      continue;
    }
    if (paren == std::string_view::npos ? parenFrom > close + 2 : paren < close + 2) {
      parenFrom = close + 2;
      paren = s.find(')', close + 2);
    }
    if (paren == std::string_view::npos) {
      ++i;
      continue;
    }
    out.append(s.substr(copied, i - copied));
    out.append(s.substr(i + 1, close - i - 1));
    copied = i = paren + 1;
  }
  out.append(s.substr(copied));
  return out;
}

// "\\([\\`*_{}\[\]()#+\-.!|])" → group 1.
std::string unescapeMd(std::string_view s) {
  static constexpr std::string_view kSet = "\\`*_{}[]()#+-.!|";
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && kSet.find(s[i + 1]) != std::string_view::npos) {
      out += s[i + 1];
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

bool inClass(unsigned char c, std::string_view extra) { return isWordByte(c) || extra.find(static_cast<char>(c)) != std::string_view::npos; }

// The length of a bare address at p in a piece outside code spans, or 0.
size_t bareHostAt(std::string_view s, size_t p) {
  if (p > 0 && inClass(s[p - 1], "/[(.@-")) return 0;
  size_t q = p;
  std::string_view rest = s.substr(p);
  if (rest.substr(0, 10) == "github.com" || rest.substr(0, 10) == "gitlab.com") {
    q = p + 10;
  } else if (rest.substr(0, 4) == "www.") {
    q = p + 4;
    size_t a = q;
    while (q < s.size() && inClass(s[q], "-")) ++q;
    if (q == a || q >= s.size() || s[q] != '.') return 0;
    ++q;
    size_t b = q;
    while (q < s.size() && inClass(s[q], ".-")) ++q;
    if (q == b) return 0;
  } else {
    return 0;
  }
  if (q >= s.size() || s[q] != '/') return 0;
  ++q;
  size_t end = 0;
  for (size_t r = q; r < s.size() && inClass(s[r], "./#%~+-"); ++r)
    if (s[r] != '.') end = r + 1;
  return end == 0 ? 0 : end - p;
}

void linkifyPiece(std::string &out, std::string_view piece) {
  size_t copied = 0, i = 0;
  while (i < piece.size()) {
    char c = piece[i];
    size_t len = (c == 'g' || c == 'w') ? bareHostAt(piece, i) : 0;
    if (!len) {
      ++i;
      continue;
    }
    std::string_view m = piece.substr(i, len);
    out.append(piece.substr(copied, i - copied));
    out += '[';
    out.append(m);
    out += "](https://";
    out.append(m);
    out += ')';
    copied = i = i + len;
  }
  out.append(piece.substr(copied));
}

}  // namespace

bool isFenceLine(std::string_view line) {
  std::string_view t = trimLeft(line);
  return t.substr(0, 3) == "```" || t.substr(0, 3) == "~~~";
}

bool isListItem(std::string_view line) {
  size_t p;
  if (line.empty()) return false;
  if (line[0] == '-' || line[0] == '*' || line[0] == '+') {
    p = 1;
  } else {
    p = digitRun(line, 0);
    if (p == 0 || p >= line.size() || (line[p] != '.' && line[p] != ')')) return false;
    ++p;
  }
  if (p >= line.size()) return false;
  return isJsSpace(base::nextCodePoint(line, p));
}

bool matchH2(std::string_view line, std::string *text) {
  if (line.substr(0, 2) != "##") return false;
  return matchSpaceRest(line, 2, text);
}

std::vector<MdBlock> splitBlocks(std::string_view body) {
  std::string normalized(body);
  replaceAll(normalized, "\r\n", "\n");
  std::vector<MdBlock> out;
  std::vector<std::string_view> cur;
  bool inFence = false, blankSeen = false;
  auto flush = [&] {
    size_t n = cur.size();
    while (n > 0 && isBlank(cur[n - 1])) --n;
    if (n > 0) {
      std::string text = join(cur, n);
      BlockKind k = kindOf(text);
      out.push_back({std::move(text), k});
    }
    cur.clear();
  };
  for (std::string_view line : splitLines(normalized)) {
    bool fence = isFenceLine(line);
    if (inFence) {
      cur.push_back(line);
      if (fence) inFence = false;
    } else if (!isBlank(line)) {
      if (blankSeen && !continues(cur, line)) flush();
      cur.push_back(line);
      if (fence) inFence = true;
      blankSeen = false;
    } else if (!cur.empty()) {
      cur.push_back(line);
      blankSeen = true;
    }
  }
  flush();
  return out;
}

std::vector<TocEntry> tocEntries(const std::vector<MdBlock> &blocks) {
  std::vector<TocEntry> out;
  for (size_t i = 0; i < blocks.size(); ++i) {
    bool fence = false;
    for (std::string_view line : splitLines(blocks[i].text)) {
      if (isFenceLine(line)) {
        fence = !fence;
        if (fence) continue;
      } else if (fence) {
        continue;
      }
      std::string head;
      if (!matchH2(line, &head)) continue;
      std::string plain(trim(plainMd(head)));
      std::string num, title;
      if (matchHeadNum(plain, &num, &title))
        out.push_back({static_cast<int>(i), std::move(num), std::move(title)});
      else
        out.push_back({static_cast<int>(i), "", std::move(plain)});
    }
  }
  return out;
}

std::pair<std::string, std::string> headingParts(std::string_view text) {
  std::string_view rest = text;
  if (rest.substr(0, 2) == "##") {
    size_t p = 2, q = 2;
    while (q < rest.size()) {
      size_t j = q;
      if (!isJsSpace(base::nextCodePoint(rest, j))) break;
      q = j;
    }
    if (q > p) rest = rest.substr(q);
  }
  std::string t(trim(rest));
  std::string num, title;
  if (matchHeadNum(t, &num, &title)) return {num, title};
  return {"", t};
}

std::string unsub(std::string_view text) {
  std::string s(text);
  replaceAll(s, "<sub>", "");
  replaceAll(s, "</sub>", "");
  return std::string(trim(s));
}

std::string plainMd(std::string_view md) {
  std::string s = unescapeMd(stripLinks(unsub(md)));
  replaceAll(s, "`", "");
  replaceAll(s, "**", "");
  return s;
}

std::string unquote(std::string_view text) {
  std::string out;
  bool first = true;
  for (std::string_view line : splitLines(text)) {
    if (!first) out += '\n';
    first = false;
    size_t n = quoteMarkLen(line);
    out.append(n == std::string_view::npos ? line : line.substr(n));
  }
  return out;
}

std::string findNormalize(std::string_view text) {
  std::string s = toLower(trim(text));
  replaceAll(s, "ё", "е");
  return s;
}

std::vector<int> findBlocks(const std::vector<std::string> &texts, std::string_view query) {
  std::vector<int> out;
  std::string q = findNormalize(query);
  if (base::utf16Length(q) < 2) return out;
  for (size_t i = 0; i < texts.size(); ++i)
    if (texts[i].find(q) != std::string::npos) out.push_back(static_cast<int>(i));
  return out;
}

std::string linkifyBare(std::string_view md) {
  std::string out;
  out.reserve(md.size());
  bool fence = false, first = true;
  for (std::string_view line : splitLines(md)) {
    if (!first) out += '\n';
    first = false;
    std::string_view lead = trimLeft(line);
    if (lead.substr(0, 3) == "```" || lead.substr(0, 3) == "~~~") {
      fence = !fence;
      out.append(line);
      continue;
    }
    if (fence) {
      out.append(line);
      continue;
    }
    size_t pos = 0;
    int piece = 0;
    while (true) {
      size_t tick = line.find('`', pos);
      std::string_view part = line.substr(pos, tick == std::string_view::npos ? std::string_view::npos : tick - pos);
      if (piece % 2 == 0)
        linkifyPiece(out, part);
      else
        out.append(part);
      if (tick == std::string_view::npos) break;
      out += '`';
      pos = tick + 1;
      ++piece;
    }
  }
  return out;
}

}  // namespace content
