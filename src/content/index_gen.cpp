#include "content/index_gen.h"

#include <algorithm>
#include <array>
#include <map>

#include <nlohmann/json.hpp>

#include "content/markdown.h"
#include "content/search.h"
#include "content/text.h"

namespace content {

namespace {

constexpr std::array<std::string_view, 43> kNotIdents = {
    "auto",     "break",  "case",    "const",  "continue", "default",        "do",            "else",
    "enum",     "extern", "for",     "goto",   "if",       "inline",         "register",      "restrict",
    "return",   "sizeof", "static",  "struct", "switch",   "typedef",        "union",         "volatile",
    "while",    "_Static_assert", "static_assert", "true", "false", "asm", "__asm", "__attribute__",
    "void",     "char",   "short",   "int",    "long",     "float",          "double",        "signed",
    "unsigned", "bool",   "_Bool"};

bool identLike(std::string_view w, bool called) {
  if (w.size() < 3) return false;
  if (std::find(kNotIdents.begin(), kNotIdents.end(), w) != kNotIdents.end()) return false;
  if (called) return true;
  for (char c : w)
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') return true;
  return false;
}

// Prose tokens that name hardware: a capital letter plus a digit, "_" or a second capital
// (USART1, PC13, GPIOA, BSRR), delimited by non-word bytes.
bool proseIdent(std::string_view w) {
  if (w.size() < 3 || !(w[0] >= 'A' && w[0] <= 'Z')) return false;
  int caps = 0;
  bool extra = false;
  for (char c : w) {
    if (c >= 'A' && c <= 'Z') ++caps;
    if ((c >= '0' && c <= '9') || c == '_') extra = true;
  }
  return caps >= 2 || (caps >= 1 && extra);
}

struct Tally {
  // key → (manifest index → weight)
  std::map<std::string, std::map<int, int64_t>> words, idents;

  void word(std::string_view text, int section, int weight) {
    std::string lower = toLower(text);
    for (std::string_view w : wordRuns(lower)) words[stem(w)][section] += weight;
  }
  void ident(const std::string &name, int section, int weight) { idents[name][section] += weight; }
};

// Splits prose into the text outside inline code spans and the spans' contents.
void splitSpans(std::string_view line, std::string &prose, std::vector<std::string_view> &spans) {
  size_t pos = 0;
  while (true) {
    size_t open = line.find('`', pos);
    if (open == std::string_view::npos) break;
    size_t close = line.find('`', open + 1);
    if (close == std::string_view::npos) break;
    prose.append(line.substr(pos, open - pos));
    prose += ' ';
    spans.push_back(line.substr(open + 1, close - open - 1));
    pos = close + 1;
  }
  prose.append(line.substr(pos));
}

void tallyBody(Tally &t, std::string_view body, int section) {
  bool fence = false;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t nl = body.find('\n', pos);
    std::string_view line = body.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    pos = nl == std::string_view::npos ? body.size() + 1 : nl + 1;
    if (isFenceLine(line)) {
      fence = !fence;
      continue;
    }
    if (fence) {
      for (const auto &id : codeIdentifiers(line)) t.ident(id, section, kIndexCode);
      continue;
    }
    std::string_view lead = trimLeft(line);
    bool heading = !lead.empty() && lead[0] == '#';
    std::string prose;
    std::vector<std::string_view> spans;
    splitSpans(line, prose, spans);
    std::string plain = plainMd(prose);
    t.word(plain, section, heading ? kIndexHeading : kIndexBody);
    for (auto span : spans)
      for (const auto &id : codeIdentifiers(span)) t.ident(id, section, kIndexSpan);
    // Hardware names written in prose.
    size_t i = 0;
    while (i < plain.size()) {
      if (!isWordByte(plain[i])) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < plain.size() && isWordByte(plain[j])) ++j;
      bool bounded = (i == 0 || static_cast<unsigned char>(plain[i - 1]) < 0x80) &&
                     (j == plain.size() || static_cast<unsigned char>(plain[j]) < 0x80);
      std::string_view w(plain.data() + i, j - i);
      if (bounded && proseIdent(w)) t.ident(std::string(w), section, kIndexCode);
      i = j;
    }
  }
}

void writeTable(std::string &out, const std::map<std::string, std::map<int, int64_t>> &table, const Manifest &m) {
  out += "{";
  bool firstKey = true;
  for (const auto &[key, weights] : table) {
    out += firstKey ? "\n" : ",\n";
    firstKey = false;
    out += "    ";
    out += nlohmann::json(key).dump();
    out += ": {";
    bool first = true;
    for (const auto &[idx, w] : weights) {
      if (!first) out += ", ";
      first = false;
      out += nlohmann::json(m.sections[idx].id).dump();
      out += ": ";
      out += std::to_string(w);
    }
    out += "}";
  }
  out += firstKey ? "}" : "\n  }";
}

}  // namespace

std::vector<std::string> codeIdentifiers(std::string_view code) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < code.size()) {
    unsigned char c = code[i];
    bool start = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    if (!start || (i > 0 && isWordByte(code[i - 1]))) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < code.size() && isWordByte(code[j])) ++j;
    size_t k = j;
    while (k < code.size() && (code[k] == ' ' || code[k] == '\t')) ++k;
    std::string_view w = code.substr(i, j - i);
    if (identLike(w, k < code.size() && code[k] == '(')) out.emplace_back(w);
    i = j;
  }
  return out;
}

std::string buildSearchIndex(const Manifest &m, const BodySource &bodyOf) {
  Tally t;
  for (size_t s = 0; s < m.sections.size(); ++s) {
    const Section &sec = m.sections[s];
    int idx = m.indexOf(sec.id);
    if (idx != static_cast<int>(s)) continue;  // a repeated id is served by its first section
    t.word(sec.titleRu, idx, kIndexTitle);
    t.word(sec.titleEn, idx, kIndexTitle);
    for (const auto &sub : sec.subsections) t.word(sub.title, idx, kIndexHeading);
    for (const char *lang : {"ru", "en"})
      if (auto body = bodyOf(sec, lang)) tallyBody(t, *body, idx);
  }
  std::string out = "{\n  \"words\": ";
  writeTable(out, t.words, m);
  out += ",\n  \"idents\": ";
  writeTable(out, t.idents, m);
  out += "\n}\n";
  return out;
}

}  // namespace content
