// The shipped assets read through the content engine itself: every file loads,
// the search index is the one the generator makes from the content now, and
// searches find the sections a student expects.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "base/prefs.h"
#include "content/assets.h"
#include "content/index_gen.h"
#include "content/manifest.h"
#include "content/markdown.h"
#include "content/repository.h"
#include "content/trainer.h"

namespace {

const std::string kAssets = VOLTARIA_ASSETS_DIR;

class EngineAssets : public ::testing::Test {
 protected:
  void SetUp() override {
    content::englishUi = false;
    auto st = repo.load();
    ASSERT_TRUE(st.ok()) << st.error().message;
  }
  base::MemoryPrefStore prefs;
  content::Repository repo{kAssets, prefs};
};

TEST_F(EngineAssets, EverySectionBodyLoadsAndSplitsIntoItsSubsections) {
  const auto &m = repo.manifest();
  ASSERT_GE(m.sections.size(), 66u);
  EXPECT_GT(m.pages(), 0);
  for (const auto &s : m.sections) {
    for (const char *lang : {"ru", "en"}) {
      auto body = repo.body(s, lang);
      ASSERT_TRUE(body.ok()) << s.id << " " << lang << ": " << body.error().message;
      auto blocks = content::splitBlocks(**body);
      ASSERT_FALSE(blocks.empty()) << s.id;
      int numbered = 0;
      for (const auto &t : content::tocEntries(blocks)) numbered += !t.number.empty();
      EXPECT_EQ(numbered, static_cast<int>(s.subsections.size())) << s.id << " " << lang;
      std::set<content::BlockKind> kinds;
      for (const auto &b : blocks) kinds.insert(b.kind);
      EXPECT_TRUE(kinds.count(content::BlockKind::heading) || s.subsections.empty()) << s.id;
    }
    auto pair = repo.pairBody(s, "ru");
    ASSERT_TRUE(pair.ok()) << s.id;
    EXPECT_TRUE(pair->has_value()) << s.id << " has no English pair";
  }
}

TEST_F(EngineAssets, TheCourseUsesEveryBlockKind) {
  std::set<content::BlockKind> kinds;
  bool code = false, table = false, figure = false, hidden = false;
  for (const auto &s : repo.manifest().sections) {
    auto body = repo.body(s, "ru");
    ASSERT_TRUE(body.ok()) << s.id;
    for (const auto &b : content::splitBlocks(**body)) {
      kinds.insert(b.kind);
      code = code || b.text.rfind("```c", 0) == 0;
      table = table || b.text.rfind("| ", 0) == 0;
      figure = figure || b.text.rfind("![", 0) == 0;
      hidden = hidden || (b.kind == content::BlockKind::footnote && content::unsub(b.text).rfind("\u2705", 0) == 0);
    }
  }
  for (auto k : {content::BlockKind::plain, content::BlockKind::heading, content::BlockKind::footnote,
                 content::BlockKind::rule, content::BlockKind::warning})
    EXPECT_TRUE(kinds.count(k)) << static_cast<int>(k);
  EXPECT_TRUE(code);
  EXPECT_TRUE(table);
  EXPECT_TRUE(figure);
  EXPECT_TRUE(hidden);
}

TEST_F(EngineAssets, HintsCoursesAndTrainerLoad) {
  auto hs = repo.ensureHints();
  ASSERT_TRUE(hs.ok()) << hs.error().message;
  for (const char *key : {"BSRR", "CRH", "TXE", "SystemClock_Config", "delay_ms"}) {
    auto h = repo.hint(key);
    ASSERT_TRUE(h.ok()) << key;
    ASSERT_TRUE(h->has_value()) << key;
    EXPECT_FALSE((*h)->sections().empty()) << key;
  }
  auto routes = repo.routes();
  ASSERT_TRUE(routes.ok()) << routes.error().message;
  EXPECT_GE((*routes)->size(), 4u);
  for (const auto &r : **routes)
    for (const auto &step : r.steps)
      for (const auto &l : step.labels) EXPECT_NE(repo.sectionByLabel(l), nullptr) << r.key << " " << l;

  auto text = repo.assets().read("trainer.json");
  ASSERT_TRUE(text.ok());
  auto bank = content::TrainerData::parse(*text);
  ASSERT_TRUE(bank.ok()) << bank.error().message;
  EXPECT_GE(bank->all().size(), 11u * 15u);
}

TEST_F(EngineAssets, SearchIndexEqualsAFreshRegenerationAndCoversEverySection) {
  content::AssetReader assets(kAssets);
  auto bodyOf = [&](const content::Section &s, std::string_view lang) -> std::optional<std::string> {
    auto body = assets.read("content/" + content::Repository::bodyFile(s.file, lang));
    if (!body) return std::nullopt;
    return *body;
  };
  std::string fresh = content::buildSearchIndex(repo.manifest(), bodyOf);
  auto stored = assets.read("search_index.json");
  ASSERT_TRUE(stored.ok());
  // Run tools/index-gen (voltaria-index-gen assets assets/search_index.json) after editing content.
  EXPECT_TRUE(*stored == fresh) << "assets/search_index.json is out of date";
  for (const auto &s : repo.manifest().sections)
    EXPECT_NE(stored->find("\"" + s.id + "\""), std::string::npos) << s.id << " is not in the index";
}

TEST_F(EngineAssets, SearchFindsTheExpectedSectionFirst) {
  struct Case {
    const char *query;
    const char *first;
  };
  for (const Case &c : {Case{"GPIO", "08-gpio"}, Case{"таймер", "13-timers"}, Case{"I2C", "17-i2c"},
                        Case{"Modbus", "198v-modbus"}, Case{"дребезг", "80-inputs"}, Case{"USART", "16-usart"},
                        Case{"SPI", "18-spi"}, Case{"сервопривод", "13a-servo"}}) {
    auto hits = repo.search(c.query);
    ASSERT_TRUE(hits.ok()) << c.query;
    ASSERT_FALSE(hits->empty()) << c.query;
    EXPECT_EQ(hits->front().section->id, c.first) << c.query;
  }
}

}  // namespace
