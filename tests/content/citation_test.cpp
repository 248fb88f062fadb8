// Every section or subsection a reader is sent to ("Раздел 35", "Разделы 130.4 и 174",
// "Section 4в.10") exists in the course manifest.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "practicum/task.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A lower-case Cyrillic letter (UTF-8, а…я) at s[i]; 0 when there is none.
size_t cyrLetter(const std::string &s, size_t i) {
  if (i + 1 >= s.size()) return 0;
  unsigned char a = s[i], b = s[i + 1];
  if ((a == 0xD0 && b >= 0xB0 && b <= 0xBF) || (a == 0xD1 && b >= 0x80 && b <= 0x8F)) return 2;
  return 0;
}

// "35", "4в", "130.4", "4в.10" at s[i]; empty when none.
std::string label(const std::string &s, size_t &i) {
  size_t j = i;
  while (j < s.size() && isDigit(s[j])) ++j;
  if (j == i) return {};
  std::string out = s.substr(i, j - i);
  if (size_t n = cyrLetter(s, j)) {
    out += s.substr(j, n);
    j += n;
  } else {
    // The English texts write the letter in Latin, as the section ids do ("4v", "22zh").
    static const std::pair<const char *, const char *> latin[] = {
        {"zh", "ж"}, {"kh", "х"}, {"ts", "ц"}, {"ch", "ч"}, {"sh", "ш"}, {"a", "а"}, {"b", "б"}, {"v", "в"},
        {"g", "г"},  {"d", "д"},  {"e", "е"},  {"z", "з"},  {"i", "и"},  {"k", "к"}, {"l", "л"}, {"m", "м"},
        {"n", "н"},  {"o", "о"},  {"p", "п"},  {"r", "р"},  {"s", "с"},  {"t", "т"}, {"u", "у"}, {"f", "ф"}};
    for (const auto &[lat, cyr] : latin) {
      const size_t n = std::char_traits<char>::length(lat);
      const bool ends = j + n >= s.size() || !std::isalpha(static_cast<unsigned char>(s[j + n]));
      if (s.compare(j, n, lat) == 0 && ends) {
        out += cyr;
        j += n;
        break;
      }
    }
  }
  const size_t tail = j;
  while (j + 1 < s.size() && s[j] == '.' && isDigit(s[j + 1])) {
    ++j;
    while (j < s.size() && isDigit(s[j])) ++j;
  }
  out += s.substr(tail, j - tail);
  i = j;
  return out;
}

// Citations of the course in a text. Citations of other documents ("RM0008, раздел 7.2",
// "PM0056, раздел 4.3") are not the course's and are skipped.
std::vector<std::string> citations(const std::string &text) {
  static const std::regex word("(Раздел|раздел|Section|section|§)((?:\xD0[\x80-\xBF]|\xD1[\x80-\xBF]|[a-z])*)\\s*");
  static const std::regex otherDoc("([A-Z]{2}[0-9]{3,5}|Register Map|Reference Manual|datasheet),?\\s*$");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), word); it != std::sregex_iterator(); ++it) {
    size_t start = static_cast<size_t>(it->position(0));
    std::string before = text.substr(start >= 40 ? start - 40 : 0, start >= 40 ? 40 : start);
    if (std::regex_search(before, otherDoc)) continue;
    size_t i = start + static_cast<size_t>(it->length(0));
    for (;;) {
      std::string l = label(text, i);
      if (l.empty()) break;
      out.push_back(l);
      bool more = false;
      for (const char *sep : {", ", " и ", " and ", " or ", " или ", "–", "—", "-"}) {
        std::string s(sep);
        if (text.compare(i, s.size(), s) == 0 && i + s.size() < text.size() && isDigit(text[i + s.size()])) {
          i += s.size();
          more = true;
          break;
        }
      }
      if (!more) break;
    }
  }
  return out;
}

struct Known {
  std::set<std::string> labels;
  std::set<std::string> subsections;
  Known() {
    json m = json::parse(slurp(fs::path(VOLTARIA_SOURCE_DIR) / "assets" / "manifest.json"));
    for (const auto &s : m.at("sections")) {
      labels.insert(s.contains("letter") ? s.at("letter").get<std::string>()
                                         : std::to_string(s.at("number").get<int>()));
      for (const auto &sub : s.at("subsections")) subsections.insert(sub.at("num").get<std::string>());
    }
  }
  bool has(const std::string &ref) const {
    auto dot = ref.find('.');
    if (dot == std::string::npos) return labels.count(ref) > 0;
    // "7.2.1": the subsection 7.2 carries it.
    auto second = ref.find('.', dot + 1);
    return subsections.count(ref.substr(0, second)) > 0;
  }
};

// The sources that hold the texts the program shows: interface texts, sandbox, lab, analog
// and practicum texts with the calculator notes. Comment lines are not shown to anyone.
std::vector<std::pair<std::string, std::string>> sourceTexts() {
  std::vector<std::pair<std::string, std::string>> out;
  for (const char *dir : {"src/l10n", "src/sandbox", "src/practicum", "src/lab", "src/analog", "src/content",
                          "src/calc", "src/sci", "src/ui", "src/board"}) {
    fs::path root = fs::path(VOLTARIA_SOURCE_DIR) / dir;
    if (!fs::exists(root)) continue;
    for (const auto &e : fs::recursive_directory_iterator(root)) {
      if (e.path().extension() != ".cpp") continue;
      std::istringstream in(slurp(e.path()));
      std::string line, kept;
      while (std::getline(in, line)) {
        auto first = line.find_first_not_of(" \t");
        if (first != std::string::npos && line.compare(first, 2, "//") == 0) continue;
        kept += line + "\n";
      }
      out.emplace_back(fs::relative(e.path(), VOLTARIA_SOURCE_DIR).string(), kept);
    }
  }
  for (const char *asset : {"hints.json", "trainer.json"})
    out.emplace_back(std::string("assets/") + asset, slurp(fs::path(VOLTARIA_SOURCE_DIR) / "assets" / asset));
  return out;
}

}  // namespace

TEST(Citations, ParserReadsListsAndSkipsOtherDocuments) {
  struct Case {
    std::string text;
    std::vector<std::string> refs;
  } cases[] = {
      {"Раздел 35.", {"35"}},
      {"Разделы 130.4 и 174.", {"130.4", "174"}},
      {"Sections 55.2, 55.4.", {"55.2", "55.4"}},
      {"Section 4в.10.", {"4в.10"}},
      {"Section 4v.10.", {"4в.10"}},
      {"Sections 198v.2 and 22zh", {"198в.2", "22ж"}},
      {"(see section 39)", {"39"}},
      {"из раздела 61: подтяжка", {"61"}},
      {"RM0008, раздел 7.2.1", {}},
      {"PM0056, раздел 4.5: период", {}},
      {"a Section *section", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(citations(c.text), c.refs) << c.text;
}

TEST(Citations, EveryCitedSectionExists) {
  Known known;
  std::map<std::string, std::set<std::string>> missing;
  for (const auto &[where, text] : sourceTexts())
    for (const auto &ref : citations(text))
      if (!known.has(ref)) missing[ref].insert(where);
  for (const auto &t : practicum::practicumTasks()) {
    std::vector<std::string> texts{t.statementRu, t.statementEn, t.explanationRu, t.explanationEn};
    for (const auto &[ru, en] : t.hints) texts.insert(texts.end(), {ru, en});
    for (const auto &text : texts)
      for (const auto &ref : citations(text))
        if (!known.has(ref)) missing[ref].insert("task " + t.id);
    if (!t.section.empty() && !known.has(t.section)) missing[t.section].insert("task " + t.id + " link");
  }
  for (const auto &[ref, where] : missing) {
    std::string list;
    for (const auto &w : where) list += " " + w;
    ADD_FAILURE() << "cited section " << ref << " is not in the course:" << list;
  }
}

namespace {

// Section numbers written with a Cyrillic letter ("36д", "198в.2") in a text; "10мс" and
// "5 мс" are measures, not numbers.
std::vector<std::string> cyrillicNumbers(const std::string &text) {
  std::vector<std::string> out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Not inside a word or after a decimal point ("4,7к" is a measure).
    const char before = i > 0 ? text[i - 1] : ' ';
    if (!isDigit(text[i]) || isDigit(before) || std::isalpha(static_cast<unsigned char>(before)) || before == ',' ||
        before == '.')
      continue;
    size_t j = i;
    while (j < text.size() && isDigit(text[j])) ++j;
    const size_t n = cyrLetter(text, j);
    const size_t after = j + n;
    const auto next = after < text.size() ? static_cast<unsigned char>(text[after]) : 0;
    if (n && next != 0xD0 && next != 0xD1 && !std::isalpha(next)) out.push_back(text.substr(i, after - i));
    i = j;
  }
  return out;
}

// True when the text has Cyrillic letters besides those of its section numbers: a Russian text.
bool russian(const std::string &text) {
  const size_t numbered = cyrillicNumbers(text).size();
  size_t letters = 0;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0xD0 || c == 0xD1) ++letters, ++i;
  }
  return letters > numbered;
}

// The string literals of a C++ source, adjacent ones joined ("a" "b" is one text); comments
// and character literals are skipped, raw strings read whole.
std::vector<std::string> literals(const std::string &src) {
  std::vector<std::string> out;
  std::string cur;
  bool open = false;  // cur may still be joined
  size_t i = 0;
  const size_t n = src.size();
  while (i < n) {
    const char c = src[i];
    if (c == '/' && i + 1 < n && src[i + 1] == '/') {
      while (i < n && src[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && src[i + 1] == '*') {
      const size_t e = src.find("*/", i + 2);
      i = e == std::string::npos ? n : e + 2;
    } else if (c == '\'' && i > 0 && isDigit(src[i - 1]) && i + 1 < n && std::isxdigit(static_cast<unsigned char>(src[i + 1]))) {
      ++i;  // a digit separator: 40'000
    } else if (c == '\'') {
      for (++i; i < n && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
      ++i;
      if (open) out.push_back(cur), open = false;
    } else if (c == 'R' && i + 1 < n && src[i + 1] == '"' && (i == 0 || !std::isalnum(static_cast<unsigned char>(src[i - 1])))) {
      const size_t paren = src.find('(', i + 2);
      const std::string end = ")" + src.substr(i + 2, paren - i - 2) + "\"";
      const size_t e = src.find(end, paren);
      const size_t stop = e == std::string::npos ? n : e;
      if (!open) cur.clear();
      cur += src.substr(paren + 1, stop - paren - 1);
      open = true;
      i = e == std::string::npos ? n : e + end.size();
    } else if (c == '"') {
      if (!open) cur.clear();
      for (++i; i < n && src[i] != '"'; ++i) {
        if (src[i] == '\\') ++i;
        cur += src[i];
      }
      ++i;
      open = true;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else {
      if (open) out.push_back(cur), open = false;
      ++i;
    }
  }
  if (open) out.push_back(cur);
  return out;
}

void englishStrings(const json &j, const std::string &key, std::vector<std::string> &out) {
  if (j.is_object()) {
    for (const auto &[k, v] : j.items()) englishStrings(v, k, out);
  } else if (j.is_array()) {
    for (const auto &v : j) englishStrings(v, key, out);
  } else if (j.is_string() && (key == "en" || key.ends_with("_en"))) {
    out.push_back(j.get<std::string>());
  }
}

}  // namespace

TEST(Citations, CyrillicNumbersAndLiterals) {
  const struct {
    std::string text;
    std::vector<std::string> numbers;
  } cases[] = {
      {"(Section 36д), (36д.3) and 198в", {"36д", "36д", "198в"}},
      {"16а.5 — see 22zh", {"16а"}},
      {"5 мс, 10мс, 4k7, 4,7к, 100к", {"100к"}},
      {"x4в, 36d.3", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(cyrillicNumbers(c.text), c.numbers) << c.text;
  EXPECT_TRUE(russian("Раздел 36д"));
  EXPECT_FALSE(russian("Section 36д"));
  EXPECT_EQ(literals("f(\"a \" /* \"no\" */ \"b\", '\"', 40'000, \"c\\\"d\"); // \"e\"\nR\"x(r\"aw)x\""),
            (std::vector<std::string>{"a b", "c\"d", "r\"aw"}));
}

// Every English text the program shows writes section numbers in Latin letters ("Section 36d",
// "(198v.2)"), as the section ids do: the English course bodies (their headings' numbers are the
// keys both languages share, shown through the interface's mapping), the English fields of the
// hints and the trainer, the practicum tasks, and the English texts of the sources (interface
// texts, example notes, panel and board hints). A bare label ("22а.2") is a lookup key.
TEST(Citations, EnglishTextsWriteSectionNumbersInLatin) {
  std::vector<std::pair<std::string, std::string>> texts;
  json m = json::parse(slurp(fs::path(VOLTARIA_SOURCE_DIR) / "assets" / "manifest.json"));
  static const std::regex heading("^(#+\\s+)\\d+(?:\xD0[\xB0-\xBF]|\xD1[\x80-\x8F])?(?:\\.\\d+)*");
  for (const auto &sec : m.at("sections")) {
    std::string file = sec.at("file").get<std::string>();
    file.insert(file.rfind(".md"), ".en");
    std::istringstream in(slurp(fs::path(VOLTARIA_SOURCE_DIR) / "assets" / "content" / file));
    std::string line;
    for (int no = 1; std::getline(in, line); ++no)
      texts.emplace_back(file + ":" + std::to_string(no), std::regex_replace(line, heading, "$1"));
  }
  for (const char *asset : {"hints.json", "trainer.json"}) {
    std::vector<std::string> en;
    englishStrings(json::parse(slurp(fs::path(VOLTARIA_SOURCE_DIR) / "assets" / asset)), "", en);
    for (auto &t : en) texts.emplace_back(asset, std::move(t));
  }
  for (const auto &t : practicum::practicumTasks()) {
    for (const std::string *en : {&t.titleEn, &t.statementEn, &t.explanationEn}) texts.emplace_back("task " + t.id, *en);
    for (const auto &h : t.hints) texts.emplace_back("task " + t.id, h.second);
    for (const auto &f : t.fields) texts.emplace_back("task " + t.id, f.labelEn + " " + f.unitEn);
  }
  static const std::regex bareLabel("^\\d+(?:\xD0[\xB0-\xBF]|\xD1[\x80-\x8F])(?:\\.\\d+)*$");
  for (const auto &[where, src] : sourceTexts()) {
    if (!where.starts_with("src/")) continue;
    for (const auto &lit : literals(src))
      if (!russian(lit) && !std::regex_match(lit, bareLabel)) texts.emplace_back(where, lit);
  }
  EXPECT_GT(texts.size(), 5000u);
  for (const auto &[where, text] : texts)
    for (const auto &n : cyrillicNumbers(text)) ADD_FAILURE() << where << ": " << n << " in \"" << text.substr(0, 160) << "\"";
}
