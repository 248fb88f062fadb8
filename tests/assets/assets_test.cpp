// Consistency checks of the shipped course assets: the manifest and every
// section body, the references the practicum and the lab links make into the
// course, the hint table, the courses, the trainer bank and the figures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Both roots come from macros that the build has to define. The asset reads below all start from
// kAssets, and kFixtures is used for the list of course references.
const fs::path kAssets = VOLTARIA_ASSETS_DIR;
const fs::path kFixtures = VOLTARIA_FIXTURES_DIR;

// Binary mode keeps the bytes as they are on disk, since later checks count and compare bytes. A
// file that can't be opened gives nullopt, while an empty one gives an empty string: inserting an
// empty buffer sets failbit on ss, but str() still works.
std::optional<std::string> readFile(const fs::path &p) {
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Throws both for an absent file and for malformed JSON, so a test that calls it ends there
// instead of going on with an empty document.
json loadJson(const std::string &name) {
    auto text = readFile(kAssets / name);
    if (!text) throw std::runtime_error("missing asset " + name);
    return json::parse(*text);
}

// Checks the byte structure: a lead byte followed by the number of continuation bytes it
// announces. It does not look at the code point those bytes make. An empty string is valid.
bool validUtf8(const std::string &s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // n is the number of continuation bytes. 0xD0 >> 5 is 6, so n is 1; 0xE2 >> 4 is 14, so n
        // is 2; 0xF0 >> 3 is 30, so n is 3. The value 99 marks a byte that can't begin a
        // character, such as 0x80.
        size_t n = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : 99;
        // Keeps s[i + k] below inside the string. A two-byte lead at the last position of a 2-byte
        // string has i + n = 2, which is not less than the size, so the cut-off character is
        // rejected. For ASCII the added 1 makes this bound pass.
        if (n == 99 || i + n >= s.size() + (n ? 0 : 1)) return false;
        for (size_t k = 1; k <= n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n + 1;
    }
    return true;
}

// Returns at least one element, and text ending in a newline gets an empty last one: "a\n" gives
// "a" and "". A carriage return stays part of its line.
std::vector<std::string> splitLines(const std::string &s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == '\n') {
            out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    out.push_back(cur);
    return out;
}

// Leading spaces and tabs are allowed, and so is text after the marker, so "```cpp" counts. A line
// shorter than three characters compares unequal.
bool isFence(const std::string &line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos) return false;
    return line.compare(i, 3, "```") == 0 || line.compare(i, 3, "~~~") == 0;
}

// Lines outside fenced code, as the hint linker and the table of contents see them.
std::vector<std::string> proseLines(const std::string &body) {
    std::vector<std::string> out;
    // Each fence line flips this flag, whichever marker it uses, and is itself left out. After an
    // unclosed fence the rest of the body would vanish from the result, headings included.
    bool inFence = false;
    for (const auto &l : splitLines(body)) {
        if (isFence(l)) {
            inFence = !inFence;
            continue;
        }
        if (!inFence) out.push_back(l);
    }
    return out;
}

// Single-backtick code spans, with the same neighbour rules as the hint linker.
std::vector<std::string> codeSpans(const std::string &line) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < line.size()) {
        // A backtick preceded by another backtick or by "[" does not open a span. At the start of
        // a line there is no left neighbour to check.
        if (line[i] == '`' && (i == 0 || (line[i - 1] != '`' && line[i - 1] != '['))) {
            size_t j = line.find('`', i + 1);
            // The closing backtick has a matching rule on its right side, and j > i + 1 rejects an
            // empty span. So "use `init()` now" gives "init()", while "``x``" gives nothing.
            if (j != std::string::npos && j > i + 1 &&
                (j + 1 == line.size() || (line[j + 1] != '`' && line[j + 1] != ']'))) {
                out.push_back(line.substr(i + 1, j - i - 1));
                // Continue behind the closing backtick, or it would be tried as the opening of
                // another span.
                i = j + 1;
                continue;
            }
        }
        ++i;
    }
    return out;
}

// Turns a code span into the key used in hints.json: " init() " becomes "init". A call with
// arguments, "init(1)", stays as it is and is then turned down by isIdentifier.
std::string hintKey(std::string s) {
    auto b = s.find_first_not_of(" \t");
    auto e = s.find_last_not_of(" \t");
    // For a blank string b is npos, and substr(npos) would throw, so the result is set to an empty
    // string, which isIdentifier rejects.
    s = b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "()") == 0) s.resize(s.size() - 2);
    return s;
}

// ASCII names only. This decides which spans need a hint: expressions, numbers and dotted names
// don't match and are passed over.
bool isIdentifier(const std::string &s) {
    static const std::regex re("^[A-Za-z_][A-Za-z0-9_]*$");
    return std::regex_match(s, re);
}

// The numbers of the level-2 headings outside fenced code ("8.1", "36е.9").
std::vector<std::string> headingNumbers(const std::string &body) {
    // std::regex works on single chars here, so in the pattern below a Cyrillic letter is spelt as
    // its two UTF-8 bytes: 0xD0 with 0xB0-0xBF, or 0xD1 with 0x80-0x8F.
    static const std::regex h2("^##\\s+(.+)$");
    // Appendix numbers ("A.1") or section numbers with an optional Cyrillic or Latin letter ("36е.9").
    static const std::regex num(
        "^([A-G]\\d*(?:\\.\\d+)+|\\d+(?:\\xD0[\\xB0-\\xBF]|\\xD1[\\x80-\\x8F]|[a-z])?(?:\\.\\d+)*)\\.?\\s+.+$");
    std::vector<std::string> out;
    for (const auto &l : proseLines(body)) {
        std::smatch m;
        if (!std::regex_match(l, m, h2)) continue;
        std::string text = m[1].str();
        std::smatch n;
        // Group 1 leaves out a closing dot, so "## 8.1. Title" and "## 8.1 Title" both give "8.1".
        // Headings without a number are skipped, and file order is kept.
        if (std::regex_match(text, n, num)) out.push_back(n[1].str());
    }
    return out;
}

// Puts ".en" before the first ".md": "intro.md" becomes "intro.en.md". The name has to contain
// ".md".
std::string enFile(const std::string &file) {
    auto pos = file.find(".md");
    return file.substr(0, pos) + ".en.md" + file.substr(pos + 3);
}

// The manifest together with the Russian and English text of each section, read once and shared by
// the tests. Sections are keyed by id in byId, ru and en; idByLabel leads from the label used in
// references, such as "8" or "A", to an id.
struct Course {
    json manifest;
    std::map<std::string, json> byId;
    std::map<std::string, std::string> idByLabel;  // first section of each label
    std::map<std::string, std::string> ru, en;     // bodies by id

    Course() {
        manifest = loadJson("manifest.json");
        for (const auto &s : manifest.at("sections")) {
            std::string id = s.at("id").get<std::string>();
            byId[id] = s;
            // A letter takes precedence over a number, and a section with neither gets the label
            // "0" here.
            std::string label =
                s.contains("letter") ? s.at("letter").get<std::string>() : std::to_string(s.value("number", 0));
            // emplace leaves an existing entry alone, so a later section with the same label
            // doesn't replace the first. The id maps are overwritten instead, which is why
            // duplicate ids have to be looked for in the manifest itself.
            idByLabel.emplace(label, id);
            std::string file = s.at("file").get<std::string>();
            // A body that can't be read is stored as an empty string, so a test can report it by
            // section id rather than the constructor failing.
            ru[id] = readFile(kAssets / "content" / file).value_or("");
            en[id] = readFile(kAssets / "content" / enFile(file)).value_or("");
        }
    }
};

// Built on the first call, so the tests can run in any order or alone. If the constructor throws,
// nothing is kept and the next call tries again.
const Course &course() {
    static const Course c;
    return c;
}

TEST(Assets, ManifestAndSectionFilesParse) {
    const auto &c = course();
    const json &m = c.manifest;
    ASSERT_TRUE(m.is_object());
    EXPECT_TRUE(m.at("version").is_string());
    EXPECT_TRUE(m.at("generated").is_string());
    EXPECT_TRUE(m.at("stats").at("chars").is_number_integer());
    ASSERT_GE(m.at("sections").size(), 66u);

    // Filled in the order tracks, parts, sections, because each step looks things up in the sets
    // before it. Membership is checked both ways: a part may list known ids only, and each section
    // must be listed by some part.
    std::set<std::string> partTitles, trackKeys, listed;
    for (const auto &t : m.at("tracks")) trackKeys.insert(t.at("key").get<std::string>());
    for (const auto &p : m.at("parts")) {
        std::string title = p.at("title").get<std::string>();
        // The title has to start with a Roman numeral, a dot and a space, as in "X. Приложения".
        EXPECT_TRUE(std::regex_search(title, std::regex("^[IVXL]+\\. "))) << title;
        EXPECT_FALSE(p.at("title_en").get<std::string>().empty());
        EXPECT_TRUE(trackKeys.count(p.at("track").get<std::string>())) << title;
        partTitles.insert(title);
        for (const auto &id : p.at("sections")) {
            EXPECT_TRUE(c.byId.count(id.get<std::string>())) << "part lists unknown section " << id;
            listed.insert(id.get<std::string>());
        }
    }
    long total = 0;
    std::set<std::string> ids;
    for (const auto &s : m.at("sections")) {
        std::string id = s.at("id").get<std::string>();
        // byId can't show a repeated id, since the second entry would overwrite the first, so the
        // ids are collected again while walking the array.
        EXPECT_TRUE(ids.insert(id).second) << "duplicate id " << id;
        EXPECT_TRUE(listed.count(id)) << id << " belongs to no part";
        EXPECT_TRUE(partTitles.count(s.at("part").get<std::string>())) << id;
        EXPECT_TRUE(trackKeys.count(s.at("track").get<std::string>())) << id;
        EXPECT_FALSE(s.at("title").get<std::string>().empty()) << id;
        EXPECT_FALSE(s.at("title_en").get<std::string>().empty()) << id;
        for (const auto &t : s.at("tags")) EXPECT_TRUE(t.is_string());
        const std::string &ru = c.ru.at(id);
        const std::string &en = c.en.at(id);
        // An empty body means the file is absent or has no content. ASSERT ends the whole test
        // here, so later sections are not looked at until this is put right.
        ASSERT_FALSE(ru.empty()) << "no Russian body for " << id;
        ASSERT_FALSE(en.empty()) << "no English body for " << id;
        EXPECT_TRUE(validUtf8(ru)) << id;
        EXPECT_TRUE(validUtf8(en)) << id;
        EXPECT_GT(s.at("chars").get<long>(), 1000) << id;
        total += s.at("chars").get<long>();

        // Both languages carry the same numbered headings, all under the section's label.
        auto nr = headingNumbers(ru), ne = headingNumbers(en);
        // Compares numbers and their order, not the wording, which differs between the languages.
        EXPECT_EQ(nr, ne) << id;
        std::string label = s.contains("letter") ? s.at("letter").get<std::string>()
                                                 : std::to_string(s.at("number").get<int>());
        // The part before the first dot must be the label: "8.1" gives "8", and "A.1" gives "A".
        for (const auto &n : nr) EXPECT_EQ(n.substr(0, n.find('.')), label) << id << " heading " << n;
        EXPECT_EQ(s.at("subsections").size(), nr.size()) << id;

        // Every fence is closed.
        int fences = 0;
        // isFence adds 0 or 1. An odd total means one block is left open, which would make
        // proseLines drop the text after it.
        for (const auto &l : splitLines(ru)) fences += isFence(l);
        EXPECT_EQ(fences % 2, 0) << id;
    }
    EXPECT_EQ(m.at("stats").at("chars").get<long>(), total);
}

// The manifest's counts and subsection lists are generated from the files
// (tools/manifest-gen/gen.py); a section edited without regenerating shows here.
TEST(Assets, ManifestFollowsTheSectionFiles) {
    const auto &c = course();
    // Unlike headingNumbers, the pattern below requires a dotted part after digits: "8.1 Title"
    // matches, "8 Title" does not. A heading with a bare number would therefore be counted there
    // and be missing from the pairs collected here.
    static const std::regex h2("^##\\s+(.+)$");
    static const std::regex numbered(
        "^([A-G]\\d*(?:\\.\\d+)+|\\d+(?:\\xD0[\\xB0-\\xBF]|\\xD1[\\x80-\\x8F]|[a-z])?(?:\\.\\d+)+)\\.?\\s+(.+)$");
    for (const auto &s : c.manifest.at("sections")) {
        std::string id = s.at("id").get<std::string>();
        const std::string &ru = c.ru.at(id);
        long points = 0;
        // Counts code points by skipping continuation bytes, which have the form 10xxxxxx. "36е"
        // with a Cyrillic letter is 4 bytes but 3 characters.
        for (unsigned char ch : ru) points += (ch & 0xC0) != 0x80;
        EXPECT_EQ(s.at("chars").get<long>(), points) << id << ": run tools/manifest-gen/gen.py";
        std::vector<std::pair<std::string, std::string>> heads, listed;
        for (const auto &l : proseLines(ru)) {
            std::smatch m, n;
            if (!std::regex_match(l, m, h2)) continue;
            std::string text = m[1].str();
            // Trailing blanks would otherwise end up in the title and make it differ from the one
            // in the manifest.
            text.erase(text.find_last_not_of(" \t") + 1);
            if (std::regex_match(text, n, numbered)) heads.emplace_back(n[1].str(), n[2].str());
        }
        // A subsection without "num" or "title" gets an empty string, so it shows up as a
        // difference in the comparison below instead of an exception.
        for (const auto &sub : s.at("subsections"))
            listed.emplace_back(sub.value("num", ""), sub.value("title", ""));
        // Numbers, titles and order must all agree, so renaming or moving a heading also needs a
        // new manifest.
        EXPECT_EQ(listed, heads) << id << ": run tools/manifest-gen/gen.py";
    }
}

// Sections are lessons, not summaries: none under 5,000 characters in either language,
// and half of them at least 7,000.
TEST(Assets, EverySectionIsALesson) {
    const auto &c = course();
    for (const auto *bodies : {&c.ru, &c.en}) {
        std::vector<long> sizes;
        for (const auto &[id, body] : *bodies) {
            long points = 0;
            for (unsigned char ch : body) points += (ch & 0xC0) != 0x80;
            EXPECT_GE(points, 5000) << id << (bodies == &c.ru ? " (ru)" : " (en)");
            sizes.push_back(points);
        }
        ASSERT_FALSE(sizes.empty());
        std::sort(sizes.begin(), sizes.end());
        // With 66 sizes the index is 33, the upper of the two middle values. Sizes 33 to 65 are at
        // least as large, so 33 sections reach the limit.
        EXPECT_GE(sizes[sizes.size() / 2], 7000) << (bodies == &c.ru ? "ru" : "en") << " median";
    }
}

TEST(Assets, EveryReferencedLabelAndSubsectionExists) {
    const auto &c = course();
    auto text = readFile(kFixtures / "assets" / "course_refs.txt");
    ASSERT_TRUE(text);
    int labels = 0, subs = 0;
    // Each line holds one reference: "8" names a section and "8.1" a heading inside it. The text
    // before the first dot is the label, or the whole line if there is no dot.
    for (const auto &line : splitLines(*text)) {
        if (line.empty()) continue;
        auto dot = line.find('.');
        std::string label = line.substr(0, dot);
        auto it = c.idByLabel.find(label);
        if (it == c.idByLabel.end()) {
            ADD_FAILURE() << "no section with label " << label;
            // An unknown label is left out of both counters, so the totals at the end fail as
            // well.
            continue;
        }
        if (dot == std::string::npos) {
            ++labels;
            continue;
        }
        ++subs;
        for (const auto *bodies : {&c.ru, &c.en}) {
            auto nums = headingNumbers(bodies->at(it->second));
            // The whole line is compared with the heading number, so a stray blank in the fixture
            // counts as a missing heading. Both language versions must have it.
            EXPECT_NE(std::find(nums.begin(), nums.end(), line), nums.end())
                << "no heading " << line << " in " << it->second << (bodies == &c.ru ? " (ru)" : " (en)");
        }
    }
    // Exact totals, so a shortened fixture can't pass unnoticed. Adding or removing a reference
    // means changing the matching number here.
    EXPECT_EQ(labels, 66);
    EXPECT_EQ(subs, 185);
}

TEST(Assets, FiguresExistAndAvoidClipPathAndMask) {
    const auto &c = course();
    // Group 1 is the target of a Markdown image: "![Scheme](img/a.svg)" gives "img/a.svg". It is
    // resolved against kAssets, not against the content directory.
    static const std::regex img("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)");
    std::set<std::string> used;
    for (const auto *bodies : {&c.ru, &c.en})
        for (const auto &[id, body] : *bodies)
            for (auto it = std::sregex_iterator(body.begin(), body.end(), img); it != std::sregex_iterator(); ++it) {
                std::string path = (*it)[1].str();
                EXPECT_TRUE(fs::exists(kAssets / path)) << id << " shows missing " << path;
                used.insert(path);
            }
    // used is a set, so a figure shown in both languages or several times counts once.
    EXPECT_GE(used.size(), 5u);
    int svgs = 0;
    for (const auto &e : fs::directory_iterator(kAssets / "img")) {
        if (e.path().extension() != ".svg") continue;
        ++svgs;
        auto text = readFile(e.path()).value_or("");
        EXPECT_NE(text.find("<svg"), std::string::npos) << e.path();
        // Plain text searches over every SVG directly in img, whether a section shows it or not. A
        // mention inside an SVG comment would fail too.
        EXPECT_EQ(text.find("clipPath"), std::string::npos) << e.path();
        EXPECT_EQ(text.find("<mask"), std::string::npos) << e.path();
    }
    EXPECT_TRUE(fs::exists(kAssets / "img" / "mascot.svg"));
    EXPECT_TRUE(fs::exists(kAssets / "img" / "mascot-wink.svg"));
    EXPECT_GE(svgs, 7);
}

// An English section's figures carry English labels: no Cyrillic text in them.
TEST(Assets, EnglishSectionsShowEnglishFigures) {
    const auto &c = course();
    static const std::regex img("!\\[[^\\]]*\\]\\(([^)\\s]+)\\)");
    int figures = 0;
    for (const auto &[id, body] : c.en)
        for (auto it = std::sregex_iterator(body.begin(), body.end(), img); it != std::sregex_iterator(); ++it) {
            const std::string path = (*it)[1].str();
            // An absent figure reads as empty text and passes here;
            // FiguresExistAndAvoidClipPathAndMask is the test that reports it.
            const std::string svg = readFile(kAssets / path).value_or("");
            ++figures;
            bool cyrillic = false;
            // 0xD0 and 0xD1 are the lead bytes of U+0400 to U+047F, which includes the Russian
            // alphabet. Continuation bytes stop at 0xBF, so in valid UTF-8 neither value can turn
            // up inside another character.
            for (size_t i = 0; i + 1 < svg.size() && !cyrillic; ++i)
                cyrillic = static_cast<unsigned char>(svg[i]) == 0xD0 || static_cast<unsigned char>(svg[i]) == 0xD1;
            EXPECT_FALSE(cyrillic) << id << " shows " << path << ", which has Russian labels";
        }
    // Counts each use, so one figure shown in two sections adds two.
    EXPECT_GT(figures, 10);
}

TEST(Assets, EveryHintTermOfTheSectionsHasAHint) {
    const auto &c = course();
    json hints = loadJson("hints.json");
    ASSERT_TRUE(hints.is_object());
    // Entries are well-typed and point at existing sections.
    for (const auto &[key, h] : hints.items()) {
        ASSERT_TRUE(h.is_object()) << key;
        for (const char *f : {"tr", "en", "d", "w", "p", "d_en", "w_en", "p_en"}) {
            if (h.contains(f)) {
                EXPECT_TRUE(h.at(f).is_string()) << key << "." << f;
            }
        }
        EXPECT_TRUE(h.contains("d")) << key;
        for (const char *f : {"g", "s"}) {
            if (!h.contains(f)) continue;
            // Entries of "g" and "s" are section labels, not ids. "s" may be absent, while "g"
            // needs at least one entry, as checked below.
            for (const auto &l : h.at(f)) {
                EXPECT_TRUE(c.idByLabel.count(l.get<std::string>())) << key << " -> " << l;
            }
        }
        EXPECT_FALSE(h.value("g", json::array()).empty()) << key;
    }
    // A code span that is a bare identifier (or a call "name()") is a hint term.
    for (const auto *bodies : {&c.ru, &c.en})
        for (const auto &[id, body] : *bodies)
            for (const auto &line : proseLines(body))
                for (const auto &span : codeSpans(line)) {
                    // For example, `init()` in prose becomes "init" and must be a key of
                    // hints.json, while `a + b` is not an identifier and needs no entry. The
                    // failure message prints the span as it stands in the text.
                    std::string key = hintKey(span);
                    if (isIdentifier(key)) {
                        EXPECT_TRUE(hints.contains(key)) << id << ": no hint for `" << span << "`";
                    }
                }
}

// The English interface shows d_en, w_en and p_en (or p where its comment needs no
// translation) and never the Russian fields: each is there and holds no Russian.
TEST(Assets, EveryHintSpeaksEnglish) {
    json hints = loadJson("hints.json");
    auto cyrillic = [](const std::string &s) {
        for (unsigned char c : s)
            if (c >= 0xD0 && c <= 0xD3) return true;
        return false;
    };
    int checked = 0;
    for (const auto &[key, h] : hints.items()) {
        EXPECT_FALSE(cyrillic(key)) << key;
        // Equality means both fields are there or both are absent.
        // EveryHintTermOfTheSectionsHasAHint demands "d" for every entry, so together the two
        // tests demand "d_en" as well.
        EXPECT_EQ(h.contains("d"), h.contains("d_en")) << key;
        EXPECT_EQ(h.contains("w"), h.contains("w_en")) << key;
        for (const char *f : {"en", "d_en", "w_en", "p_en"})
            if (h.contains(f)) {
                EXPECT_FALSE(cyrillic(h.at(f).get<std::string>())) << key << "." << f;
                ++checked;
            }
        // Without "p_en" the English side falls back to "p", so "p" itself must then be free of
        // Cyrillic.
        if (h.contains("p") && !h.contains("p_en")) {
          EXPECT_FALSE(cyrillic(h.at("p").get<std::string>())) << key << ".p";
        }
    }
    EXPECT_GT(checked, 300);
}

TEST(Assets, CoursesNameExistingSections) {
    const auto &c = course();
    json r = loadJson("routes.json");
    ASSERT_TRUE(r.at("routes").is_array());
    ASSERT_GE(r.at("routes").size(), 4u);
    for (const auto &route : r.at("routes")) {
        std::string key = route.at("key").get<std::string>();
        EXPECT_FALSE(route.at("title").get<std::string>().empty());
        ASSERT_FALSE(route.at("steps").empty()) << key;
        bool anyHard = false;
        for (const auto &step : route.at("steps")) {
            EXPECT_TRUE(step.at("n").is_number_integer()) << key;
            ASSERT_FALSE(step.at("labels").empty()) << key;
            for (const auto &l : step.at("labels"))
                EXPECT_TRUE(c.idByLabel.count(l.get<std::string>())) << key << " names unknown label " << l;
            for (const char *f : {"take", "skip", "stage"}) {
                if (step.contains(f)) {
                    EXPECT_TRUE(step.at(f).is_string()) << key;
                }
            }
            // A step may have no "hard" list, but a course needs at least one such entry over all
            // its steps.
            for (const auto &h : step.value("hard", json::array())) {
                EXPECT_FALSE(h.at("symptom").get<std::string>().empty()) << key;
                anyHard = true;
            }
        }
        EXPECT_TRUE(anyHard) << key << " has no tricky spots";
    }
}

TEST(Assets, TrainerBankHasElevenFamiliesOfValidItems) {
    const auto &c = course();
    json t = loadJson("trainer.json");
    // The fields each family's items must have: "opts" is an array of strings, the others are
    // strings. A new family has to be added here to be checked, and the choice of the right answer
    // below has to suit it.
    const std::map<std::string, std::vector<std::string>> keys = {
        {"terms", {"id", "sec", "en", "ru", "opts"}},
        {"questions", {"id", "sec", "q", "a", "opts", "src"}},
        {"code", {"id", "sec", "a", "opts", "why", "code"}},
        {"pitfalls", {"id", "sec", "sym", "a", "opts"}},
        {"rterms", {"id", "sec", "ru", "en", "opts"}},
        {"regs", {"id", "sec", "q", "a", "opts", "why"}},
        {"calc", {"id", "sec", "q", "a", "opts", "why"}},
        {"facts", {"id", "sec", "q", "a", "opts", "src", "ask"}},
        {"order", {"id", "sec", "q", "a", "opts", "why"}},
        {"frames", {"id", "sec", "q", "a", "opts", "why"}},
        {"bugs", {"id", "sec", "a", "opts", "why", "code"}},
    };
    // Shared by all families, so an id may not be reused even in a different one.
    std::set<std::string> ids;
    for (const auto &[family, need] : keys) {
        ASSERT_TRUE(t.contains(family)) << family;
        const json &items = t.at(family);
        ASSERT_TRUE(items.is_array()) << family;
        EXPECT_GE(items.size(), 15u) << family;
        for (const auto &it : items) {
            for (const auto &k : need) {
                // ASSERT rather than EXPECT, because the code below reads these fields and would
                // throw on one that is absent or of the wrong type.
                ASSERT_TRUE(it.contains(k)) << family << " item lacks " << k << ": " << it.dump();
                if (k == "opts") {
                    ASSERT_TRUE(it.at(k).is_array());
                    for (const auto &o : it.at(k)) ASSERT_TRUE(o.is_string()) << it.dump();
                } else {
                    ASSERT_TRUE(it.at(k).is_string()) << family << "." << k << ": " << it.dump();
                }
            }
            // "arm" may be absent, null or a boolean.
            if (it.contains("arm") && !it.at("arm").is_null()) {
                EXPECT_TRUE(it.at("arm").is_boolean()) << it.dump();
            }
            std::string id = it.at("id").get<std::string>();
            EXPECT_TRUE(ids.insert(id).second) << "duplicate trainer id " << id;
            EXPECT_TRUE(c.byId.count(it.at("sec").get<std::string>())) << id << " names unknown section";
            std::vector<std::string> opts = it.at("opts").get<std::vector<std::string>>();
            // The set drops repeats, so options A, B, A give 2 against 3 and fail.
            EXPECT_EQ(std::set<std::string>(opts.begin(), opts.end()).size(), opts.size()) << id << ": repeated option";
            // "terms" is answered with the Russian word and "rterms" with the English one; in the
            // other families the answer is in "a".
            std::string right = family == "terms" ? it.at("ru").get<std::string>()
                                : family == "rterms" ? it.at("en").get<std::string>()
                                                     : it.at("a").get<std::string>();
            if (family == "order") {
                // The answer is the offered steps, rearranged, one per line.
                auto steps = splitLines(right);
                // Sorting both sides checks that they hold the same steps, whatever their order.
                // The answer "open\nread\nclose" matches the options close, open, read. A newline
                // at the end of the answer would add an empty step and fail.
                std::sort(steps.begin(), steps.end());
                std::sort(opts.begin(), opts.end());
                EXPECT_EQ(steps, opts) << id;
            } else {
                if (family == "bugs") {
                    auto lines = splitLines(it.at("code").get<std::string>());
                    // The answer must equal a complete line of the code, indentation included.
                    EXPECT_NE(std::find(lines.begin(), lines.end(), right), lines.end()) << id << ": answer is not a line of the code";
                }
                EXPECT_GE(opts.size(), 2u) << id;
                EXPECT_NE(std::find(opts.begin(), opts.end(), right), opts.end()) << id << ": answer not among options";
            }
        }
    }
}

}  // namespace

// The register map viewer names the appendix that holds its series' map: a real appendix
// whose two bodies list every block's base address and every register.
TEST(Assets, RegisterMapLetterNamesTheAppendixThatHoldsIt) {
    const auto &c = course();
    const json regs = loadJson("registers.json");
    for (const auto &series : regs.at("series")) {
        const std::string letter = series.at("letter").get<std::string>();
        // Here the letter is looked up as a label, so it leads to the first section that carries
        // it.
        auto it = c.idByLabel.find(letter);
        ASSERT_NE(it, c.idByLabel.end()) << "no appendix " << letter;
        EXPECT_EQ(c.byId.at(it->second).at("part").get<std::string>(), "X. Приложения");
        for (const auto *bodies : {&c.ru, &c.en}) {
            const std::string &body = bodies->at(it->second);
            for (const auto &b : series.at("blocks")) {
                const std::string title = b.at("title").get<std::string>();
                // The base address is the last word of the block's title: "Port A 0x4000" gives
                // "0x4000". A title without spaces is taken whole, since npos + 1 is 0.
                const std::string base = title.substr(title.rfind(' ') + 1);
                EXPECT_NE(body.find("`" + base + "`"), std::string::npos) << base;
                // The block's heading, then its registers in the order of the map.
                const std::string name = b.at("name").get<std::string>();
                // The space in front and the colon behind keep the name from matching part of a
                // longer word. Each block is searched from the start of the body, so the blocks
                // themselves may come in any order.
                size_t at = body.find(" " + name + ": ");
                ASSERT_NE(at, std::string::npos) << name;
                for (const auto &r : b.at("regs")) {
                    // The search goes on from the previous match, so a register listed earlier in
                    // the text than its predecessor is not found. The ASSERT below also keeps npos
                    // from being used as the next starting point.
                    at = body.find("| " + r.at("n").get<std::string>() + " |", at);
                    ASSERT_NE(at, std::string::npos) << name << " " << r.at("n");
                }
            }
        }
    }
}
