#include "content/markdown.h"

#include <gtest/gtest.h>

using namespace content;

namespace {
using B = std::vector<MdBlock>;
const auto P = BlockKind::plain, H = BlockKind::heading, F = BlockKind::footnote, R = BlockKind::rule, W = BlockKind::warning;
}  // namespace

TEST(SplitBlocks, Cases) {
  struct Case {
    const char *in;
    B out;
  } cases[] = {
      {"", {}},
      {"\n \n\t\n", {}},
      {"A\r\nB", {{"A\nB", P}}},
      {"A\n\nB", {{"A", P}, {"B", P}}},
      {"```c\nx\n\n## not a heading\n```\nafter\n\nnext", {{"```c\nx\n\n## not a heading\n```\nafter", P}, {"next", P}}},
      {"text\n```\nopen\n\n\nrest\n\n", {{"text\n```\nopen\n\n\nrest", P}}},
      {"- a\n\n- b", {{"- a\n\n- b", P}}},
      {"Intro:\n- a\n\n- b", {{"Intro:\n- a", P}, {"- b", P}}},
      {"text\n\n    indented", {{"text\n\n    indented", P}}},
      {"## 3.2 Timers", {{"## 3.2 Timers", H}}},
      {"## Title\ntext", {{"## Title\ntext", P}}},
      {" --- ", {{" --- ", R}}},
      {"----", {{"----", P}}},
      {"> ⚠ Careful\n> more", {{"> ⚠ Careful\n> more", W}}},
      {"> ⚠ Careful\nmore", {{"> ⚠ Careful\nmore", P}}},
      {"<sub>Source: datasheet</sub>", {{"<sub>Source: datasheet</sub>", F}}},
      {" <sub>Source: datasheet</sub>", {{" <sub>Source: datasheet</sub>", P}}},
  };
  for (auto &c : cases) EXPECT_EQ(splitBlocks(c.in), c.out) << c.in;
}

TEST(SplitBlocks, HeadingPartsAndToc) {
  struct Case {
    const char *heading, *number, *title;
  } cases[] = {
      {"## 3.2 Timers", "3.2", "Timers"},
      {"## A.1. Setup", "A.1", "Setup"},
      {"## 12а Extra", "12а", "Extra"},
      {"## Введение", "", "Введение"},
      {"## 1.2", "", "1.2"},
      {"## B2.3 `TIM2` **x**", "B2.3", "`TIM2` **x**"},
  };
  for (auto &c : cases) EXPECT_EQ(headingParts(c.heading), std::make_pair(std::string(c.number), std::string(c.title))) << c.heading;

  auto blocks = splitBlocks("## 2.1 `GPIO` **ports** [see](x)\n\n```\n## 9 code\n```\n\n## Title\ntext\n\n## <sub>Итоги</sub>");
  std::vector<TocEntry> want = {{0, "2.1", "GPIO ports see"}, {2, "", "Title"}, {3, "", "Итоги"}};
  EXPECT_EQ(tocEntries(blocks), want);
}

TEST(PlainText, StripsMarkup) {
  EXPECT_EQ(plainMd("<sub> `a` **b** [c](d) ![e](f.png) \\*g\\_ _h_ *i* </sub>"), "a b c !e *g_ _h_ *i*");
  EXPECT_EQ(unsub("  <sub>x</sub> "), "x");
  EXPECT_EQ(unquote("> ⚠ a\n   >b\n    > c"), "⚠ a\nb\n    > c");
}

TEST(FindBlocks, NormalisedSubstrings) {
  std::vector<std::string> texts = {findNormalize("Ёжик в тумане"), findNormalize("GPIO"), findNormalize("еж")};
  EXPECT_EQ(findBlocks(texts, "ЁЖ"), (std::vector<int>{0, 2}));
  EXPECT_EQ(findBlocks(texts, " g "), std::vector<int>{});
  EXPECT_EQ(findBlocks(texts, "   "), std::vector<int>{});
  EXPECT_EQ(findBlocks(texts, "gp"), std::vector<int>{1});
}

TEST(LinkifyBare, Cases) {
  struct Case {
    const char *in, *out;
  } cases[] = {
      {"See www.st.com/en/mcu.html.", "See [www.st.com/en/mcu.html](https://www.st.com/en/mcu.html)."},
      {"github.com/user/repo, ok", "[github.com/user/repo](https://github.com/user/repo), ok"},
      {"https://www.st.com/x [www.st.com/x](y) (www.st.com/x)", "https://www.st.com/x [www.st.com/x](y) (www.st.com/x)"},
      {"www.st.com/ and www.st.com", "www.st.com/ and www.st.com"},
      {"`www.st.com/x` www.st.com/x", "`www.st.com/x` [www.st.com/x](https://www.st.com/x)"},
      {"```\nwww.st.com/x\n```\n", "```\nwww.st.com/x\n```\n"},
      {"mail@www.st.com/x", "mail@www.st.com/x"},
  };
  for (auto &c : cases) EXPECT_EQ(linkifyBare(c.in), c.out) << c.in;
}

#include <fstream>
#include <sstream>

#include "content/hints.h"

TEST(SplitBlocks, FixtureBodyHasEveryKind) {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/content/assets/content/intro.md");
  std::stringstream ss;
  ss << in.rdbuf();
  auto blocks = splitBlocks(ss.str());
  std::vector<BlockKind> kinds;
  for (const auto &b : blocks) kinds.push_back(b.kind);
  EXPECT_EQ(kinds, (std::vector<BlockKind>{H, P, H, P, P, W, P, P, R, F}));
  EXPECT_EQ(blocks[4].text.substr(0, 4), "```c");
  EXPECT_EQ(blocks[6].text, "- Шина APB1 — не выше 36 МГц.\n\n- Шина APB2 — до 72 МГц.");
  // Hint links in one block, the kind kept as split.
  auto linked = linkHints(blocks[3].text, [](std::string_view k) { return k == "RCC->APB2ENR"; });
  EXPECT_NE(linked.find("[RCC-\\>APB2ENR](hint:RCC-%3EAPB2ENR)"), std::string::npos);
  EXPECT_NE(linked.find("`FLASH->ACR`"), std::string::npos);
  auto toc = tocEntries(blocks);
  ASSERT_EQ(toc.size(), 2u);
  EXPECT_EQ(toc[1], (TocEntry{2, "1.1", "Тактирование от HSE"}));
  EXPECT_NE(linkifyBare(blocks[7].text).find("](https://www.st.com/resource/en/reference_manual/rm0008.pdf)."), std::string::npos);
}
