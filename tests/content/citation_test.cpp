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
                          "src/calc", "src/sci", "src/ui"}) {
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
