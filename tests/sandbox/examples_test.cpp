#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "board/machine.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

TEST(Templates, Resolution) {
  struct Case { const char *in, *ru, *en; } cases[] = {
      {"// [[Часы||Clock]] 12:34", "// Часы 12:34", "// Clock 12:34"},
      {"// [[а||a]] и [[б||b]]", "// а и б", "// a и b"},       // two templates on one line
      {"// [[||only English]]", "// ", "// only English"},       // empty Russian half
      {"// [[a||b||c]]", "// a", "// b||c"},                     // the first "||" separates
      {"// [[open\n// ||x]]", "// [[open\n// ||x]]", "// [[open\n// ||x]]"},  // never across lines
      {"// [[x||y\n]]", "// [[x||y\n]]", "// [[x||y\n]]"},
      {"int a[[2]];", "int a[[2]];", "int a[[2]];"},
      // The closing "]]" is the last two of a run of brackets, so a half may end in "]".
      {"[[[a||b]]]", "[a", "b]"},
      {"// [[в buf[48]||into buf[48]]]", "// в buf[48]", "// into buf[48]"},
      {"// [[a[1]||b[2]]] x [[c||d]]", "// a[1] x c", "// b[2] x d"},
  };
  for (auto &c : cases) {
    EXPECT_EQ(localizeTemplate(c.in, true), c.ru) << c.in;
    EXPECT_EQ(localizeTemplate(c.in, false), c.en) << c.in;
  }
}

// Brackets of every comment line of every example, both languages: no half of a template
// is left behind.
TEST(Catalogue, CommentsKeepNoMarkerPieces) {
  for (auto &e : catalogue())
    for (bool ru : {true, false}) {
      const std::string code = e.code(ru);
      size_t from = 0;
      while (from < code.size()) {
        size_t eol = code.find('\n', from);
        if (eol == std::string::npos) eol = code.size();
        const std::string line = code.substr(from, eol - from);
        from = eol + 1;
        const size_t c = line.find("//");
        if (c == std::string::npos) continue;
        const std::string comment = line.substr(c);
        EXPECT_EQ(std::count(comment.begin(), comment.end(), '['), std::count(comment.begin(), comment.end(), ']'))
            << e.id << (ru ? " ru: " : " en: ") << line;
      }
    }
}

TEST(Catalogue, LedsStand) {
  auto leds = examplesFor(Stand::leds);
  ASSERT_EQ(leds.size(), 7u);
  std::vector<std::string> ids;
  for (auto &e : leds) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"blink_regs", "blink_hal", "running", "counter", "button", "no_clock",
                                           "floating"}));
  EXPECT_EQ(leds[0].titleRu, "Мигалка на PC13 (регистры)");
  EXPECT_EQ(leds[0].titleEn, "Blink PC13 (registers)");
  for (auto &e : leds) {
    EXPECT_NE(e.codeRu, e.codeEn) << e.id;
    EXPECT_EQ(e.code(true), e.codeRu) << e.id;  // no templates left to resolve
    EXPECT_EQ(e.code(false), e.codeEn) << e.id;
    bool bug = e.titleRu.rfind("Ошибка: ", 0) == 0;
    EXPECT_EQ(bug, e.titleEn.rfind("Bug: ", 0) == 0) << e.id;
  }
  EXPECT_NE(leds[1].codeRu.find("#include \"main.h\""), std::string::npos);
}

TEST(Catalogue, IdsUniqueAndStandsOrdered) {
  std::set<std::string> ids;
  for (auto &e : catalogue()) EXPECT_TRUE(ids.insert(e.id).second) << e.id;
  EXPECT_EQ(findExample("counter")->stand, Stand::leds);
  EXPECT_EQ(findExample("nope"), nullptr);
  // Every stand that has examples has at least two.
  for (int s = 0; s < kStandCount; ++s) {
    auto n = examplesFor(static_cast<Stand>(s)).size();
    EXPECT_TRUE(n == 0 || n >= 2) << standName(static_cast<Stand>(s));
  }
}

TEST(Catalogue, EveryExampleCompilesInBothLanguages) {
  for (auto &e : catalogue())
    for (bool ru : {true, false}) {
      try {
        Program p = compileC(e.code(ru));
        EXPECT_FALSE(p.code.empty());
      } catch (const SandboxError &err) {
        ADD_FAILURE() << e.id << (ru ? " ru: " : " en: ") << err.line << " " << err.en;
      }
    }
}
