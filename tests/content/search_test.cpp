#include "content/search.h"

#include <gtest/gtest.h>

#include "content/repository.h"
#include "util.h"

using namespace content;

TEST(Stem, SuffixRules) {
  struct Case {
    const char *word, *stem;
  } cases[] = {
      {"порт", "порт"},          // 4 letters stay
      {"порта", "порт"},         // a 5-letter word loses "а"
      {"полями", "полям"},       // "ами" would leave 3 letters: only "и" goes
      {"регистрами", "регистр"},
      {"тактирования", "тактировани"},
      {"новое", "ново"},  // "ое" would leave 3 letters: only "е" goes
      {"timers", "timers"},
      {"", ""},
  };
  for (auto &c : cases) EXPECT_EQ(stem(c.word), c.stem) << c.word;
  EXPECT_EQ(stemSuffixes().size(), 35u);
}

TEST(Stem, WordRuns) {
  auto runs = wordRuns("Регистр GPIOx_CRL, ёж и 3 порта: ab abc");
  std::vector<std::string> got(runs.begin(), runs.end());
  EXPECT_EQ(got, (std::vector<std::string>{"Регистр", "GPIOx", "CRL", "порта", "abc"}));
}

namespace {
struct Fixture : ::testing::Test {
  base::MemoryPrefStore prefs;
  Repository repo{fixtureAssets(), prefs};
  void SetUp() override { ASSERT_TRUE(repo.load()); }
  std::vector<std::tuple<std::string, int64_t, bool>> hits(std::string_view q) {
    auto r = repo.search(q);
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    std::vector<std::tuple<std::string, int64_t, bool>> out;
    if (r)
      for (auto &h : *r) out.emplace_back(h.section->id, h.score, h.identHit);
    return out;
  }
};
using T = std::vector<std::tuple<std::string, int64_t, bool>>;
}  // namespace

TEST_F(Fixture, ShortQueriesGiveNothing) {
  EXPECT_EQ(hits(" a "), T{});
  EXPECT_EQ(hits(""), T{});
}

TEST_F(Fixture, IdentifiersExactAndPartial) {
  // "brr" matches BRR exactly (×40) and USART_BRR partly (×12); "gone" is not in the manifest.
  EXPECT_EQ(hits("brr"), (T{{"usart", 2 * 12 + 1 * 40, true}}));
  // APB2ENR partly; the word "apb" has no stem entry; app-a's subsection-free title does not match.
  EXPECT_EQ(hits("apb2enr"), (T{{"app-a", 48, true}, {"gpio", 24, true}, {"intro", 12, true}}));
}

TEST_F(Fixture, WordsTitlesTagsSubsections) {
  // "регистры": stem "регистр" ×3; gpio's tag "регистры" +25 and subsection "Регистры CRL и CRH" +35;
  // app-a's title "Справочник регистров RCC" does not hold "регистры".
  EXPECT_EQ(hits("регистры"), (T{{"gpio", 6 + 25 + 35, false}, {"app-a", 15, false}}));
  // A two-letter query skips identifiers and words; only titles, tags, subsections.
  EXPECT_EQ(hits("CR"), (T{{"gpio", 35, false}}));
  // Digits and punctuation make no words but still match titles and identifiers.
  EXPECT_EQ(hits("103"), (T{{"intro", 60, false}}));
  EXPECT_EQ(hits("->apb"), (T{{"app-a", 48, true}, {"gpio", 24, true}, {"intro", 12, true}}));
  // A word twice scores twice.
  EXPECT_EQ(hits("uart uart"), (T{{"usart", 18, false}}));
}

TEST_F(Fixture, TiesKeepTheOrderOfFirstScoring) {
  // "порта" stems to "порт".
  EXPECT_EQ(hits("порта"), (T{{"gpio", 15, false}, {"intro", 3, false}}));
  EXPECT_EQ(hits("тактирования flash"), (T{{"intro", 18, false}, {"app-a", 6, false}}));
  // Equal scores keep the index's order (usart first), not the manifest's.
  EXPECT_EQ(hits("частоты"), (T{{"usart", 6, false}, {"intro", 6, false}}));
}

TEST_F(Fixture, EnglishTitlesFollowTheInterface) {
  EXPECT_EQ(hits("meeting"), T{});
  EnglishUi en(true);
  EXPECT_EQ(hits("meeting"), (T{{"intro", 60, false}}));
  EXPECT_EQ(hits("знакомство"), T{});
}

TEST(Search, IndexFailures) {
  TempAssets dir;
  dir.write("manifest.json", R"({"sections": [{"id": "a", "file": "a.md", "title": "Таймеры"}]})");
  base::MemoryPrefStore prefs;
  Repository r(dir.dir(), prefs);
  ASSERT_TRUE(r.load());
  EXPECT_TRUE(r.search("x"));   // one character never reads the index
  EXPECT_FALSE(r.search("таймер"));  // no index file
  dir.write("search_index.json", R"({"words": {}})");
  EXPECT_FALSE(r.search("таймер"));  // held, but "idents" is missing
  EXPECT_TRUE(r.search("т"));

  auto m = parseManifest(R"({"sections": [{"id": "a", "file": "a.md"}]})");
  auto idx = SearchIndex::parse(R"({"words": {"таймер": {"a": "x"}, "порт": {"a": 2}}, "idents": {"TIM2": [1], "GPIOA": {"a": 1}}})", *m);
  ASSERT_TRUE(idx);
  EXPECT_FALSE((*idx)->search("таймеры"));  // a bad word entry fails the search that reaches it
  EXPECT_FALSE((*idx)->search("tim2"));     // so does a bad identifier entry that matches
  // Identifiers match the whole query: "gpioa порта" is no identifier, only a word.
  auto ok = (*idx)->search("gpioa порта");
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 1u);
  EXPECT_EQ((*ok)[0].score, 6);
  EXPECT_FALSE((*ok)[0].identHit);
  auto exact = (*idx)->search("gpioa");
  ASSERT_TRUE(exact && exact->size() == 1u);
  EXPECT_EQ((*exact)[0].score, 40);
  EXPECT_TRUE((*exact)[0].identHit);
  EXPECT_FALSE(SearchIndex::parse("[]", *m));
}
