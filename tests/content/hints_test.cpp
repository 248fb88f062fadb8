#include "content/hints.h"

#include <gtest/gtest.h>

#include <set>

#include "content/repository.h"
#include "util.h"

using namespace content;

namespace {
std::string link(std::string_view md) {
  static const std::set<std::string, std::less<>> known = {"GPIOA", "HAL_Delay", "x*y", "a b", "прерывание"};
  return linkHints(md, [](std::string_view k) { return known.count(k) > 0; });
}
}  // namespace

TEST(Hints, LinkingRules) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"Порт `GPIOA` и `other`.", "Порт [GPIOA](hint:GPIOA) и `other`."},
      {"``GPIOA`` stays", "``GPIOA`` stays"},
      {"[`GPIOA`](x) and `GPIOA`]", "[`GPIOA`](x) and `GPIOA`]"},
      {"` GPIOA `", "[ GPIOA ](hint:GPIOA)"},
      {"call `HAL_Delay()`", "call [HAL\\_Delay()](hint:HAL_Delay)"},
      {"`x*y`", "[x\\*y](hint:x*y)"},
      {"`a b` `прерывание`", "[a b](hint:a%20b) [прерывание](hint:%D0%BF%D1%80%D0%B5%D1%80%D1%8B%D0%B2%D0%B0%D0%BD%D0%B8%D0%B5)"},
      {"```c\n`GPIOA`\n```\n`GPIOA`", "```c\n`GPIOA`\n```\n[GPIOA](hint:GPIOA)"},
      {"  ~~~\n`GPIOA`\n~~~\n", "  ~~~\n`GPIOA`\n~~~\n"},
      {"`GPIOA`\r\nx", "[GPIOA](hint:GPIOA)\r\nx"},
      {"", ""},
  };
  for (auto &c : cases) EXPECT_EQ(link(c.in), c.out) << c.in;
}

TEST(Hints, KeysAndUriComponents) {
  EXPECT_EQ(hintKey("  HAL_Delay()  "), "HAL_Delay");
  EXPECT_EQ(hintKey("f() "), "f");
  EXPECT_EQ(encodeUriComponent("a-b_c.d!~*'()"), "a-b_c.d!~*'()");
  EXPECT_EQ(encodeUriComponent("RCC->APB2ENR"), "RCC-%3EAPB2ENR");
  for (std::string k : {"a b", "прерывание по RXNE", "x%y/z"}) EXPECT_EQ(decodeUriComponent(encodeUriComponent(k)), k);
}

TEST(Hints, RecordAndSections) {
  auto h = Hint::fromJson("k", nlohmann::ordered_json::parse(R"({"d": "text", "g": ["2", "A"], "s": ["A", "1", "2", "1"]})"));
  ASSERT_TRUE(h);
  EXPECT_EQ(h->d, "text");
  EXPECT_FALSE(h->tr.has_value());  // missing stays missing
  EXPECT_EQ(h->sections(), (std::vector<std::string>{"2", "A", "1"}));
  EXPECT_FALSE(Hint::fromJson("k", nlohmann::ordered_json::parse(R"({"d": 5})")));
  // The English interface's fields; a missing one stays missing, a wrong type fails.
  auto en = Hint::fromJson("k", nlohmann::ordered_json::parse(
                                    R"({"d": "описание", "d_en": "description", "w_en": "note", "p": "x = 1;"})"));
  ASSERT_TRUE(en);
  EXPECT_EQ(en->dEn, "description");
  EXPECT_EQ(en->wEn, "note");
  EXPECT_FALSE(en->pEn);
  EXPECT_FALSE(Hint::fromJson("k", nlohmann::ordered_json::parse(R"({"w_en": ["no"]})")));
  EXPECT_FALSE(Hint::fromJson("k", nlohmann::ordered_json::parse(R"({"g": ["1", 2]})")));
}

TEST(Hints, RepositoryTable) {
  base::MemoryPrefStore prefs;
  Repository r(fixtureAssets(), prefs);
  ASSERT_TRUE(r.load());
  EXPECT_FALSE(r.hasHint("GPIOx_BSRR"));  // not loaded yet
  ASSERT_TRUE(r.ensureHints());
  EXPECT_TRUE(r.hasHint("GPIOx_BSRR"));
  EXPECT_FALSE(r.hasHint("gpiox_bsrr"));
  auto h = r.hint("RCC->APB2ENR");
  ASSERT_TRUE(h && h->has_value());
  EXPECT_EQ((*h)->sections(), (std::vector<std::string>{"2", "A", "1"}));
  auto none = r.hint("nothing");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value());
  EXPECT_FALSE(r.hint("broken"));  // a bad entry fails only when asked for
}

TEST(Hints, MissingTableIsEmptyMalformedFailsAndIsReadAgain) {
  TempAssets dir;
  dir.write("manifest.json", "{}");
  base::MemoryPrefStore prefs;
  Repository r(dir.dir(), prefs);
  ASSERT_TRUE(r.load());
  dir.write("hints.json", "[1, 2]");
  EXPECT_FALSE(r.ensureHints());
  dir.write("hints.json", R"({"GPIOA": {"d": "port A"}})");
  ASSERT_TRUE(r.ensureHints());
  EXPECT_TRUE(r.hasHint("GPIOA"));

  TempAssets empty;
  empty.write("manifest.json", "{}");
  Repository r2(empty.dir(), prefs);
  ASSERT_TRUE(r2.load());
  ASSERT_TRUE(r2.ensureHints());
  EXPECT_FALSE(r2.hasHint("GPIOA"));
}
