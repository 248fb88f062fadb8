#include "content/repository.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "content/assets.h"
#include "util.h"
#include "../base/racing_store.h"

using namespace content;

namespace {
const char *kManifest = R"({"sections": [
  {"id": "a", "file": "a.md", "number": 1, "title": "A", "title_en": "A en"},
  {"id": "b", "file": "b.md.md", "number": 14, "title": "B"},
  {"id": "c", "file": "c.md", "number": 14, "letter": "14а", "title": "C", "title_en": "C en"},
  {"id": "evil", "file": "../secret.md", "number": 3}
]})";
}

TEST(Repository, LoadFailsWithoutManifestOrOnBadJson) {
  TempAssets dir;
  base::MemoryPrefStore prefs;
  Repository r(dir.dir(), prefs);
  auto st = r.load();
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().kind, ErrorKind::missing);
  dir.write("manifest.json", "{\"parts\": 1}");
  EXPECT_FALSE(r.load());
  EXPECT_FALSE(r.loaded());
}

TEST(Repository, LoadFailsWhenTheStoreCannotOpen) {
  TempAssets dir;
  dir.write("manifest.json", "{}");
  base::MemoryPrefStore prefs;
  prefs.setOpen(false);
  Repository r(dir.dir(), prefs);
  EXPECT_FALSE(r.load());
}

TEST(Repository, BodiesFallBackAndAreCached) {
  TempAssets dir;
  dir.write("manifest.json", kManifest);
  dir.write("content/a.md", "ru a");
  dir.write("content/b.md.md", "ru b");
  dir.write("content/b.en.md.md", "en b");
  dir.write("content/c.md", "ru c");
  dir.write("content/c.en.md", "en c");
  base::MemoryPrefStore prefs;
  Repository r(dir.dir(), prefs);
  ASSERT_TRUE(r.load());
  const auto &m = r.manifest();

  auto a = r.body(m.sections[0], "en");
  ASSERT_TRUE(a);
  EXPECT_EQ(**a, "ru a");  // no English twin
  std::filesystem::remove(dir.path / "content/a.md");
  auto again = r.body(m.sections[0], "en");
  ASSERT_TRUE(again);
  EXPECT_EQ(**again, "ru a");  // from the cache, the assets are not touched
  EXPECT_EQ(again->get(), a->get());
  EXPECT_FALSE(r.body(m.sections[0], "ru"));  // a missing Russian body fails

  EXPECT_EQ(**r.body(m.sections[1], "en"), "en b");  // only the first ".md" changes
  EXPECT_EQ(Repository::bodyFile("a.md.md", "en"), "a.en.md.md");
  EXPECT_EQ(Repository::bodyFile("intro.md", "ru"), "intro.md");
  EXPECT_EQ(**r.body(m.sections[2], "ru"), "ru c");  // "ru" never looks for a twin

  // Side by side: none without an English title, even when a twin file exists.
  auto pb = r.pairBody(m.sections[1], "ru");
  ASSERT_TRUE(pb);
  EXPECT_FALSE(pb->has_value());
  auto pc = r.pairBody(m.sections[2], "ru");
  ASSERT_TRUE(pc && pc->has_value());
  EXPECT_EQ(***pc, "en c");
  EXPECT_EQ(***r.pairBody(m.sections[2], "en"), "ru c");

  // A file name that leaves the asset folder is refused.
  auto evil = r.body(m.sections[3], "ru");
  ASSERT_FALSE(evil);
  EXPECT_EQ(evil.error().kind, ErrorKind::refused);
}

TEST(Repository, SafeAssetNames) {
  for (const char *ok : {"a.md", "img/fig 1.png", "content/x..y.md"}) EXPECT_TRUE(safeAssetName(ok)) << ok;
  for (const char *bad : {"", "/etc/passwd", "../a.md", "img/../../a", "img//a", "C:\\a", "\\\\host\\a", "a/.."})
    EXPECT_FALSE(safeAssetName(bad)) << bad;
}

TEST(Repository, SectionByLabelAndReadCount) {
  TempAssets dir;
  dir.write("manifest.json", kManifest);
  base::MemoryPrefStore prefs;
  Repository r(dir.dir(), prefs);
  ASSERT_TRUE(r.load());
  EXPECT_EQ(r.sectionByLabel("14")->id, "b");  // the lettered section is found only by its letter
  EXPECT_EQ(r.sectionByLabel("14а")->id, "c");
  EXPECT_EQ(r.sectionByLabel("2"), nullptr);
  EXPECT_TRUE(r.setRead("a", true));
  EXPECT_TRUE(r.setRead("nowhere", true));
  EXPECT_EQ(r.readCount(), 1);
}

TEST(Repository, PreferencesDefaultsAndRemovals) {
  TempAssets dir;
  dir.write("manifest.json", kManifest);
  base::MemoryPrefStore prefs;
  Repository r(dir.dir(), prefs);
  // Before load: defaults, writes skipped.
  EXPECT_EQ(r.langCode(), "ru");
  EXPECT_TRUE(r.setLangCode("en"));
  EXPECT_FALSE(prefs.contains("ui.lang"));
  ASSERT_TRUE(r.load());

  EXPECT_EQ(r.langCode(), "ru");
  EXPECT_EQ(r.themeMode(), 0);
  EXPECT_DOUBLE_EQ(r.fontScale(), 1.0);
  EXPECT_FALSE(r.parallel());
  EXPECT_TRUE(r.mascotEnabled());
  EXPECT_FALSE(r.mascotLeft());
  EXPECT_EQ(r.mascotSize(), 0);
  EXPECT_EQ(r.track(), "");
  EXPECT_FALSE(r.homeTiles());
  EXPECT_TRUE(r.collapsedParts().empty());
  EXPECT_FALSE(r.lastSectionId());

  int told = 0;
  r.setOnLastChanged([&](Repository &) { ++told; });
  EXPECT_TRUE(r.setLangCode("en"));
  EXPECT_TRUE(r.setThemeMode(2));
  EXPECT_TRUE(r.setFontScale(1.3));
  EXPECT_TRUE(r.setParallel(true));
  EXPECT_TRUE(r.setMascotEnabled(false));
  EXPECT_TRUE(r.setMascotLeft(true));
  EXPECT_TRUE(r.setHomeTiles(true));
  EXPECT_TRUE(r.setCollapsedParts({"I. Основы"}));
  EXPECT_TRUE(r.setLastSection("c"));
  EXPECT_EQ(r.langCode(), "en");
  EXPECT_EQ(r.themeMode(), 2);
  EXPECT_DOUBLE_EQ(r.fontScale(), 1.3);
  EXPECT_TRUE(r.parallel());
  EXPECT_FALSE(r.mascotEnabled());
  EXPECT_TRUE(r.mascotLeft());
  EXPECT_TRUE(r.homeTiles());
  EXPECT_EQ(r.collapsedParts(), std::vector<std::string>{"I. Основы"});
  EXPECT_EQ(r.lastSectionId(), "c");

  // Removed keys read as their defaults; the store never holds false, 0 or "".
  EXPECT_TRUE(r.setReadPos("a", 7));
  EXPECT_EQ(r.readPos("a"), 7);
  EXPECT_TRUE(r.setReadPos("a", 0));
  EXPECT_FALSE(prefs.contains("pos.a"));
  EXPECT_EQ(r.readPos("a"), 0);
  EXPECT_TRUE(r.setTrack("core"));
  EXPECT_EQ(r.track(), "core");
  EXPECT_TRUE(r.setTrack(""));
  EXPECT_FALSE(prefs.contains("ui.track"));
  EXPECT_TRUE(r.setRead("a", true));
  EXPECT_TRUE(r.isRead("a"));
  EXPECT_TRUE(r.setRead("a", false));
  EXPECT_FALSE(prefs.contains("read.a"));
  EXPECT_TRUE(r.setBookmark("b", true));
  EXPECT_TRUE(r.isBookmarked("b"));
  EXPECT_TRUE(r.setBookmark("b", false));
  EXPECT_FALSE(prefs.contains("bm.b"));
  EXPECT_EQ(told, 3);  // last section and both read-mark changes

  // Mascot size: the stored index wins over the older flag.
  EXPECT_TRUE(prefs.setBool("ui.mascotBig", true));
  EXPECT_EQ(r.mascotSize(), 2);
  EXPECT_TRUE(prefs.setBool("ui.mascotBig", false));
  EXPECT_EQ(r.mascotSize(), 0);
  EXPECT_TRUE(prefs.setBool("ui.mascotBig", true));
  EXPECT_TRUE(r.setMascotSize(1));
  EXPECT_EQ(r.mascotSize(), 1);
  EXPECT_TRUE(prefs.contains("ui.mascotBig"));  // only read, never removed
}

TEST(Repository, FixturePartNames) {
  base::MemoryPrefStore prefs;
  Repository r(fixtureAssets(), prefs);
  ASSERT_TRUE(r.load());
  EXPECT_EQ(Part::enNames.at("I. Основы"), "I. Basics");
  EXPECT_EQ(Part::enNames.count("II. Периферия"), 0u);
}

TEST(Courses, FixtureAndDerivedNames) {
  base::MemoryPrefStore prefs;
  Repository r(fixtureAssets(), prefs);
  ASSERT_TRUE(r.load());
  auto routes = r.routes();
  ASSERT_TRUE(routes) << routes.error().message;
  const auto &list = **routes;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name(), "Курс новичка");
  EXPECT_EQ(list[0].subtitle(), "От светодиода до UART");
  EXPECT_EQ(list[0].steps[0].hard[1].why, "");
  EXPECT_EQ(list[0].steps[1].labels, (std::vector<std::string>{"14а", "99"}));
  EXPECT_TRUE(list[0].steps[1].hard.empty());
  EXPECT_EQ(list[0].steps[1].take, "");
  EXPECT_EQ(list[1].name(), "справочник регистров");
  EXPECT_EQ(list[1].subtitle(), "Справочник регистров");
  EXPECT_EQ(routes->get(), r.routes()->get());  // held after the first read
}

TEST(Courses, TitleSplitting) {
  struct Case {
    const char *title, *name, *subtitle;
  } cases[] = {
      {"Маршрут А: часть: вторая", "Курс А", "Часть: вторая"},
      {"Маршрут и Маршрут: x", "Курс и Маршрут", "X"},
      {"Путь: 2 шага", "Путь", "2 шага"},
      {"Путь: ", "Путь", ""},
  };
  for (auto &c : cases) {
    RoutePlan p;
    p.title = c.title;
    EXPECT_EQ(p.name(), c.name) << c.title;
    EXPECT_EQ(p.subtitle(), c.subtitle) << c.title;
  }
}

TEST(Courses, MissingFileIsEmptyMalformedFailsAndIsReadAgain) {
  TempAssets dir;
  dir.write("manifest.json", "{}");
  base::MemoryPrefStore prefs;
  {
    Repository r(dir.dir(), prefs);
    ASSERT_TRUE(r.load());
    auto routes = r.routes();
    ASSERT_TRUE(routes);
    EXPECT_TRUE((*routes)->empty());
  }
  Repository r(dir.dir(), prefs);
  ASSERT_TRUE(r.load());
  dir.write("routes.json", R"({"routes": [{"key": "k", "title": "t", "steps": [{"n": 1, "labels": [], "hard": [{"why": "x"}]}]}]})");
  EXPECT_FALSE(r.routes());  // a tricky spot without its symptom spoils the file
  dir.write("routes.json", R"({"routes": [{"key": "k", "title": "t", "steps": [{"n": 1, "labels": ["1"]}]}]})");
  auto routes = r.routes();
  ASSERT_TRUE(routes);
  EXPECT_EQ((*routes)->size(), 1u);
  for (const char *bad : {R"({"routes": {}})", R"({})", R"({"routes": [{"title": "t", "steps": []}]})",
                          R"({"routes": [{"key": "k", "title": "t", "steps": [{"labels": []}]}]})",
                          R"({"routes": [{"key": "k", "title": "t", "steps": [{"n": 1}]}]})"})
    EXPECT_FALSE(parseRoutes(bad)) << bad;
}

// Two copies fold parts at the same moment, the other copy's fold landing after this one
// read the list and before its save: as a second writer after the lock file was deleted just
// after this copy's check, or as the writer that saves and exits just before this reader's
// fold takes the store over. Both folds stay, and the other copy's unfold too.
TEST(Repository, FoldsOfTwoCopiesAtOneMomentBothStay) {
  TempAssets dir;
  dir.write("manifest.json", kManifest);
  const std::string file = (dir.path / "prefs.json").string();
  const std::vector<std::string> both{"P1", "P2"};
  auto otherFolds = [&](base::PrefStore &store) {
    Repository other(dir.dir(), store);
    ASSERT_TRUE(other.load());
    EXPECT_TRUE(other.setPartCollapsed("P1", true));
    EXPECT_TRUE(other.setPartCollapsed("P0", false));
  };
  {
    RacingStore a(file);
    ASSERT_TRUE(a.open());
    Repository mine(dir.dir(), a);
    ASSERT_TRUE(mine.load());
    ASSERT_TRUE(mine.setPartCollapsed("P0", true));
    base::FilePrefStore b(file);
    a.afterCheck = [&] {
      std::filesystem::remove(file + ".lock");
      ASSERT_TRUE(b.open() && !b.readOnly());
      otherFolds(b);
    };
    EXPECT_TRUE(mine.setPartCollapsed("P2", true));
    EXPECT_EQ(mine.collapsedParts(), both);
  }
  std::filesystem::remove(file);
  {
    auto a = std::make_unique<base::FilePrefStore>(file);
    ASSERT_TRUE(a->open());
    ASSERT_TRUE(a->setStringList("ui.collapsedParts", {"P0"}));
    RacingStore b(file);
    ASSERT_TRUE(b.open() && b.readOnly());
    Repository mine(dir.dir(), b);
    ASSERT_TRUE(mine.load());
    b.beforeCheck = [&] {
      otherFolds(*a);
      a.reset();
    };
    EXPECT_TRUE(mine.setPartCollapsed("P2", true));
    EXPECT_EQ(mine.collapsedParts(), both);
  }
  base::FilePrefStore check(file);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getStringList("ui.collapsedParts"), both);
}
