#include "content/manifest.h"

#include <gtest/gtest.h>

#include "util.h"

using namespace content;

EnglishUi::EnglishUi(bool on) : saved(englishUi) { englishUi = on; }
EnglishUi::~EnglishUi() { englishUi = saved; }

TEST(Manifest, EmptyObjectLoads) {
  auto m = parseManifest("{}");
  ASSERT_TRUE(m);
  EXPECT_TRUE(m->parts.empty());
  EXPECT_TRUE(m->sections.empty());
  EXPECT_EQ(m->version, "");
  EXPECT_EQ(m->pages(), 0);
  EXPECT_EQ(m->updatedStamp(), "");
}

TEST(Manifest, RejectsWrongTypesAndMissingRequiredKeys) {
  const char *bad[] = {
      "[]",
      "not json",
      R"({"version": 3})",
      R"({"stats": []})",
      R"({"stats": {"chars": 1.5}})",
      R"({"parts": [1]})",
      R"({"parts": [{"sections": ["a", 2]}]})",
      R"({"tracks": [{"title": 5}]})",
      R"({"tracks": [{"parts": {}}]})",
      R"({"sections": [{"file": "a.md"}]})",
      R"({"sections": [{"id": "a"}]})",
      R"({"sections": [{"id": "a", "file": "a.md", "number": "1"}]})",
      R"({"sections": [{"id": "a", "file": "a.md", "updated": 2024}]})",
      R"({"sections": [{"id": "a", "file": "a.md", "subsections": [{"num": 1}]}]})",
      R"({"sections": [{"id": "a", "file": "a.md", "tags": "x"}]})",
  };
  for (const char *text : bad) {
    auto m = parseManifest(text);
    EXPECT_FALSE(m) << text;
    if (!m) {
      EXPECT_EQ(m.error().kind, ErrorKind::malformed);
    }
  }
}

TEST(Manifest, PagesCountsAndReadingTime) {
  struct Case {
    const char *json;
    int64_t pages;
  } cases[] = {
      {R"({})", 0},
      {R"({"stats": {"chars": 2700, "pdf_pages": 0}})", 2},
      {R"({"stats": {"chars": 2699}})", 1},
      {R"({"stats": {"chars": 2700, "pdf_pages": 7}})", 7},
  };
  for (auto &c : cases) EXPECT_EQ(parseManifest(c.json)->pages(), c.pages) << c.json;

  Section s;
  for (auto [chars, minutes] : {std::pair{0, 1}, {1100, 1}, {1101, 2}, {5000000, 999}}) {
    s.chars = chars;
    EXPECT_EQ(s.readingMinutes(), minutes) << chars;
  }
}

TEST(Manifest, FixtureRecordsAndGetters) {
  std::ifstream in(fixtureAssets() + "/manifest.json");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  auto m = parseManifest(text);
  ASSERT_TRUE(m) << m.error().message;
  EXPECT_EQ(m->sectionCount(), 3);
  EXPECT_EQ(m->appendixCount(), 1);
  EXPECT_EQ(m->pages(), 3);  // 5400 / 1800
  EXPECT_EQ(m->updatedStamp(), "07.03.2026 09:41");
  // Tracks: short from short, from title, or empty.
  EXPECT_EQ(m->tracks[0].shortRu, "Ядро");
  EXPECT_EQ(m->tracks[1].shortRu, "Периферия");
  EXPECT_EQ(m->tracks[2].shortRu, "");
  // Labels: the letter wins, the number otherwise.
  EXPECT_EQ(m->sections[1].label(), "2");
  EXPECT_EQ(m->sections[2].label(), "14а");
  EXPECT_EQ(m->byId("usart"), &m->sections[2]);
  EXPECT_EQ(m->byId("ghost"), nullptr);
  EXPECT_EQ(m->partsOf("").size(), 3u);
  EXPECT_EQ(m->partsOf("core").size(), 1u);
  EXPECT_EQ(m->sectionsIn("core"), 3);  // the unknown id counts too
  EXPECT_EQ(m->sectionsIn(""), 5);
  {
    EnglishUi en(true);
    EXPECT_EQ(m->sections[0].title(), "Meeting the STM32F103");
    EXPECT_EQ(m->sections[1].title(), "Порты ввода-вывода");  // no English title
    EXPECT_EQ(m->parts[1].name(), "II. Периферия");
    EXPECT_EQ(m->tracks[0].shortName(), "Core");
  }
  EXPECT_EQ(m->sections[0].title(), "Знакомство с STM32F103");
  EXPECT_EQ(m->tracks[0].shortName(), "Ядро");
}

TEST(Manifest, EmptyLetterIsTheLabel) {
  auto m = parseManifest(R"({"sections": [{"id": "x", "file": "x.md", "number": 5, "letter": ""}]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->sections[0].label(), "");
}

TEST(Manifest, EnglishShowsLabelsInLatin) {
  const struct {
    const char *text, *latin;
  } cases[] = {
      {"4в", "4v"},          {"36л", "36l"},         {"22ж", "22zh"},       {"198о", "198o"},
      {"14а.2", "14a.2"},    {"A", "A"},             {"35", "35"},          {"(198в.5)", "(198v.5)"},
      {"5 мс", "5 мс"},      {"10мс", "10мс"},       {"Раздел 4в", "Раздел 4v"}, {"x4В", "x4В"},
  };
  for (const auto &c : cases) EXPECT_EQ(content::latinLabels(c.text), c.latin) << c.text;
  auto m = parseManifest(R"({"sections": [{"id": "36l-busview", "file": "x.md", "number": 36, "letter": "36л"}]})");
  ASSERT_TRUE(m);
  const content::Section &s = m->sections[0];
  content::englishUi = true;
  EXPECT_EQ(s.shownLabel(), "36l");
  EXPECT_EQ(s.label(), "36л");  // lookups keep the label
  content::englishUi = false;
  EXPECT_EQ(s.shownLabel(), "36л");
}

TEST(Manifest, UpdatedStamp) {
  struct Case {
    const char *generated, *stamp;
  } cases[] = {
      {"2026-03-07", "07.03.2026"},
      {"2026-03-07T09:41:00+03:00", "07.03.2026 09:41"},
      {"2026-03-07T9:41", "07.03.2026"},
      {"07-03-2026", "07-03-2026"},
      {"", ""},
  };
  for (auto &c : cases) {
    Manifest m;
    m.generated = c.generated;
    EXPECT_EQ(m.updatedStamp(), c.stamp) << c.generated;
  }
}
