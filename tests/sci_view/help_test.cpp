// The key-help table: its shape, the look-ups and search, and every example
// replayed through the calculator in both languages.
#include <gtest/gtest.h>

#include <set>

#include "replay.h"
#include "sci/view/sci_help.h"

namespace {

TEST(SciHelpTable, ShapeAndCounts) {
  ASSERT_EQ(kSciHelp.size(), 12u);
  const size_t sizes[] = {11, 7, 14, 8, 5, 6, 5, 4, 2, 4, 7, 3};
  size_t items = 0, examples = 0;
  for (size_t i = 0; i < kSciHelp.size(); ++i) {
    EXPECT_EQ(kSciHelp[i].items.size(), sizes[i]) << kSciHelp[i].en;
    EXPECT_EQ(kSciHelp[i].base, i == 10) << kSciHelp[i].en;
    items += kSciHelp[i].items.size();
    for (const auto &it : kSciHelp[i].items) {
      examples += it.examples.size();
      EXPECT_FALSE(it.ru.empty());
      EXPECT_FALSE(it.en.empty());
      EXPECT_NE(it.ru, it.en) << it.label;
    }
  }
  EXPECT_EQ(items, 76u);
  EXPECT_EQ(examples, 117u);
  EXPECT_EQ(kSciHelp[10].ru, "Системы счисления");
  EXPECT_EQ(kSciHelp[10].en, "Base-N");
}

TEST(SciHelpTable, EntriesWithoutExamplesAndKeys) {
  std::set<std::string> noExamples, noKeys;
  for (const auto &sec : kSciHelp)
    for (const auto &it : sec.items) {
      if (it.examples.empty()) noExamples.insert(sec.en + "/" + it.label);
      if (it.keys.empty()) noKeys.insert(it.label);
    }
  EXPECT_EQ(noExamples, (std::set<std::string>{"Scientific mode (notepad)/DEL стр", "Scientific mode (notepad)/CLR",
                                               "Base-N/Ans"}));
  EXPECT_EQ(noKeys, (std::set<std::string>{"p n µ m k M G", "4k7", "0x 0b", "A–F X Y M", "Строки блокнота",
                                           "Долгое нажатие на строку", "DEC HEX BIN OCT", "8 16 32 64 · со знаком",
                                           "ax²+bx+c=0", "ax³+bx²+cx+d=0", "Система 2×2 и 3×3"}));
  // GCD(12;18) serves two entries.
  int gcd = 0;
  for (const auto &sec : kSciHelp)
    for (const auto &it : sec.items)
      for (const auto &ex : it.examples)
        if (ex.expr == "GCD(12;18)" && ex.result == "6") ++gcd;
  EXPECT_EQ(gcd, 2);
}

TEST(SciHelpTable, KeyLookupFollowsTheMode) {
  ASSERT_TRUE(sciHelpFor("mod", false));
  EXPECT_EQ(sciHelpFor("mod", false), &kSciHelp[3].items[4]);
  EXPECT_EQ(sciHelpFor("mod", true), &kSciHelp[10].items[4]);
  EXPECT_EQ(sciHelpFor("Ans", true)->en, "The last answer of this mode; in an expression it is the word ans.");
  EXPECT_EQ(sciHelpFor("Ans", false)->label, "Ans");
  EXPECT_NE(sciHelpFor("Ans", false), sciHelpFor("Ans", true));
  EXPECT_EQ(sciHelpFor("DELL", false)->label, "DEL стр");
  EXPECT_EQ(sciHelpFor("nosuchkey", false), nullptr);
  // Every key the keypads send that has an entry finds it; the rest have no tip.
  EXPECT_EQ(sciHelpFor("sin", false)->brief(true), "Синус, косинус, тангенс угла в текущих единицах (DEG, RAD, GRAD).");
}

TEST(SciHelpTable, BriefLocalAndPress) {
  const SciHelpItem *dms = sciHelpFor("°′″", false);
  ASSERT_TRUE(dms);
  EXPECT_EQ(dms->brief(false), dms->en);  // one sentence: the whole text
  EXPECT_EQ(sciHelpLocal("nCr(5;2)", false), "nCr(5,2)");
  EXPECT_EQ(sciHelpLocal("2,5×4", false), "2.5×4");
  EXPECT_EQ(sciHelpLocal("2,5×4", true), "2,5×4");
  EXPECT_EQ(sciHelpLocal("1,2,3", false), "1.2,3");  // matches do not overlap
  const SciHelpItem *arrows = sciHelpFor("◀", false);
  EXPECT_EQ(arrows->examples[1].press(false), "nCr 5 ▶ 2 =");
  EXPECT_EQ(arrows->examples[1].shownResult(false), "10");
  base::MemoryPrefStore prefs;
  SciCalcViewState en(false, &prefs);
  en.useExample(arrows->examples[1]);
  EXPECT_EQ(en.line(), "nCr(5,2)");
  EXPECT_EQ(en.controller.base, en.controller.len());
  EXPECT_EQ(kSciHelp[4].items[3].examples[0].shownResult(false), "r = 5, θ = 53.1301023542");
  EXPECT_EQ(kSciHelp[0].items[0].examples[0].press(false), "2.5×4 =");
  const auto &quad = kSciHelp[11].items[0].examples[0];
  EXPECT_EQ(quad.press(true), "1  -2  -3");
}

std::vector<std::string> labels(const std::vector<SciHelpSection> &secs) {
  std::vector<std::string> out;
  for (const auto &s : secs)
    for (const auto &it : s.items) out.push_back(s.en + "/" + it.label);
  return out;
}

TEST(SciHelpSearch, QueriesFromTheTable) {
  EXPECT_EQ(sciHelpSearch("  ", true).size(), 12u);
  EXPECT_EQ(labels(sciHelpSearch("nCr", true)),
            (std::vector<std::string>{"Entry and editing/SHIFT", "Combinatorics and integers/nCr",
                                      "Combinatorics and integers/nPr"}));
  EXPECT_EQ(labels(sciHelpSearch("nCr", false)), labels(sciHelpSearch("nCr", true)));
  EXPECT_EQ(labels(sciHelpSearch("mod", true)),
            (std::vector<std::string>{"Combinatorics and integers/mod", "Base-N/mod"}));
  auto enMod = sciHelpSearch("mod", false);
  bool wholeNotepad = false;
  for (const auto &s : enMod)
    if (s.en == "Scientific mode (notepad)") wholeNotepad = s.items.size() == 4;
  EXPECT_TRUE(wholeNotepad);
  EXPECT_GT(labels(enMod).size(), 6u);
  EXPECT_EQ(labels(sciHelpSearch("STO", true)), (std::vector<std::string>{"Memory/STO RCL"}));
  EXPECT_EQ(labels(sciHelpSearch("sto", false)),
            (std::vector<std::string>{"Entry and editing/AC", "Numbers and prefixes/∥", "Memory/STO RCL"}));
  auto fn = sciHelpSearch("функции", true);
  ASSERT_GE(fn.size(), 2u);
  EXPECT_EQ(fn[0].en, "Entry and editing");
  EXPECT_EQ(labels({fn[0]}), (std::vector<std::string>{"Entry and editing/◀ ▶", "Entry and editing/DEL"}));
  EXPECT_EQ(fn[1].items.size(), 14u);
  EXPECT_EQ(fn.size(), 2u);
  // A key must equal the query; "e" finds the π e entry by its key.
  bool pe = false;
  for (const auto &l : labels(sciHelpSearch("e", true))) pe |= l == "Numbers and prefixes/π e";
  EXPECT_TRUE(pe);
  EXPECT_TRUE(sciHelpSearch("qqqzzz", false).empty());
  EXPECT_EQ(sciHelpLower("ФункциИ AbC Ёж"), "функции abc ёж");
}

struct ExRef {
  const SciHelpItem *item;
  const SciHelpEx *ex;
};

std::vector<ExRef> allExamples() {
  std::vector<ExRef> out;
  for (const auto &sec : kSciHelp)
    for (const auto &it : sec.items)
      for (const auto &ex : it.examples) out.push_back({&it, &ex});
  return out;
}

void replayAll(bool ru) {
  for (const auto &[item, ex] : allExamples()) {
    base::MemoryPrefStore prefs;
    SciCalcViewState s(ru, &prefs);
    std::string got = replay::play(*ex, ru, s);
    std::string want = sciHelpLocal(ex->result, ru);
    SCOPED_TRACE(item->label + ": " + ex->press(ru));
    if (ex->kind == SciHelpKind::rand) {
      auto [lo, hi] = replay::range(want);
      double v = s.calc.ans;
      EXPECT_GE(v, lo);
      EXPECT_LE(v, hi);
      EXPECT_TRUE(s.resultShown);
    } else {
      EXPECT_EQ(got, want);
    }
  }
}

TEST(SciHelpReplay, EveryExampleInRussian) { replayAll(true); }
TEST(SciHelpReplay, EveryExampleInEnglish) { replayAll(false); }

TEST(SciHelpReplay, RandomExamplesStayInRange) {
  // Drawn many times, Ran# and RanInt(1;6) never leave their ranges.
  for (const auto &[item, ex] : allExamples()) {
    if (ex->kind != SciHelpKind::rand) continue;
    auto [lo, hi] = replay::range(ex->result);
    base::MemoryPrefStore prefs;
    SciCalcViewState s(true, &prefs);
    for (int i = 0; i < 200; ++i) {
      s.useExample(*ex);
      s.key("=");
      ASSERT_GE(s.calc.ans, lo);
      ASSERT_LE(s.calc.ans, hi);
    }
  }
}

}  // namespace

namespace {

// Every key an entry explains is one the keypads send, and every key sent by a
// keypad other than the plain digits and layers has an entry.
TEST(SciHelpTable, KeysMatchTheKeypads) {
  std::set<std::string> sent;
  for (auto mode : {sci_calc_view::Mode::comp, sci_calc_view::Mode::pad, sci_calc_view::Mode::base})
    for (bool wide : {false, true}) {
      SciKeypadCtx c;
      c.mode = mode;
      c.wide = wide;
      for (const auto &rows : {sciFnRows(c), sciDigitRows(c)})
        for (const auto &row : rows)
          for (const auto &k : row) {
            sent.insert(k.key);
            if (k.shiftKey) sent.insert(*k.shiftKey);
          }
    }
  for (const auto &sec : kSciHelp)
    for (const auto &it : sec.items)
      for (const auto &k : it.keys) EXPECT_TRUE(sent.count(k)) << it.label << ": " << k;
  for (const auto &k : sent) EXPECT_TRUE(sciHelpFor(k, false)) << k;
}

}  // namespace
