#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/prefs.h"

namespace fs = std::filesystem;
using namespace base;

namespace {
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("voltaria-prefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(path);
  }
  ~TempDir() { fs::remove_all(path); }
};
}  // namespace

TEST(Prefs, TypedValuesSurviveReopen) {
  TempDir dir;
  std::string file = (dir.path / "sub" / "prefs.json").string();
  {
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
    EXPECT_TRUE(s.setString("ui.lang", "en"));
    EXPECT_TRUE(s.setInt("pos.s1", 12));
    EXPECT_TRUE(s.setDouble("ui.scale", 1.15));
    EXPECT_TRUE(s.setBool("read.s1", true));
    EXPECT_TRUE(s.setStringList("sandbox.practicum.solved", {"pr_a", "pr_b"}));
    EXPECT_TRUE(s.setString("gone", "x"));
    EXPECT_TRUE(s.remove("gone"));
  }
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.getString("ui.lang"), "en");
  EXPECT_EQ(s.getInt("pos.s1"), 12);
  EXPECT_DOUBLE_EQ(s.getDouble("ui.scale", 0), 1.15);
  EXPECT_EQ(s.getBool("read.s1"), true);
  EXPECT_EQ(s.getStringList("sandbox.practicum.solved"), (std::vector<std::string>{"pr_a", "pr_b"}));
  EXPECT_FALSE(s.contains("gone"));
  // A value of another type reads as absent.
  EXPECT_FALSE(s.getInt("ui.lang"));
  EXPECT_EQ(s.getInt("ui.lang", 7), 7);
  EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST(Prefs, BrokenFileIsMovedAsideAndStoreStartsEmpty) {
  TempDir dir;
  fs::create_directories(dir.path);
  std::string file = (dir.path / "prefs.json").string();
  std::ofstream(file) << "{not json";
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  EXPECT_TRUE(s.keys().empty());
  EXPECT_TRUE(fs::exists(file + ".bad"));
  EXPECT_TRUE(s.setInt("a", 1));
}

TEST(Prefs, ClosedStoreGivesDefaultsAndSkipsWrites) {
  MemoryPrefStore s;
  s.setOpen(false);
  EXPECT_FALSE(s.setString("k", "v"));
  EXPECT_EQ(s.getString("k", "def"), "def");
  EXPECT_FALSE(s.contains("k"));
}

namespace {
std::string readAll(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace

TEST(Prefs, DamagedFilesAreMovedAsideAndNeverBreakTheStore) {
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  const std::string deepInKey = "{\"a\":" + std::string(10000, '[') + std::string(10000, ']') + "}";
  struct Case {
    const char *what;
    std::string text;
    bool movedAside;
    size_t keys;  // keys of the store after opening
  } cases[] = {
      {"empty object", "{}", false, 0},
      {"what the store writes", R"({"a":["x","y"],"b":1,"c":"[[[{{{"})", false, 3},
      {"an object value", R"({"a":{"b":1}})", false, 1},
      {"three levels", R"({"a":[[1]]})", true, 0},
      {"100,000 levels", deep, true, 0},
      {"10,000 levels under a key", deepInKey, true, 0},
      {"not JSON", "{not json", true, 0},
      {"not an object", "[1, 2]", true, 0},
      {"invalid UTF-8", "{\"a\":\"\xff\"}", true, 0},
      {"nothing", "", true, 0},
  };
  for (const Case &c : cases) {
    TempDir dir;
    fs::create_directories(dir.path);
    const std::string file = (dir.path / "prefs.json").string();
    std::ofstream(file, std::ios::binary) << c.text;
    FilePrefStore s(file);
    ASSERT_TRUE(s.open()) << c.what;
    EXPECT_EQ(fs::exists(file + ".bad"), c.movedAside) << c.what;
    if (c.movedAside) {
      EXPECT_EQ(readAll(file + ".bad"), c.text) << c.what;
    }
    EXPECT_EQ(s.keys().size(), c.keys) << c.what;
    // The next write works and gives a small file that opens again.
    EXPECT_TRUE(s.setInt("z", 5)) << c.what;
    EXPECT_LT(fs::file_size(file), 200u) << c.what;
    FilePrefStore again(file);
    ASSERT_TRUE(again.open()) << c.what;
    EXPECT_EQ(again.getInt("z"), 5) << c.what;
    EXPECT_FALSE(fs::exists(file + ".bad.2")) << c.what;
  }
}

TEST(Prefs, EveryBadFileIsKeptUnderItsOwnName) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  for (const char *text : {"{one", "{two", "{three"}) {
    std::ofstream(file, std::ios::binary) << text;
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
  }
  EXPECT_EQ(readAll(file + ".bad"), "{one");
  EXPECT_EQ(readAll(file + ".bad.2"), "{two");
  EXPECT_EQ(readAll(file + ".bad.3"), "{three");
}

TEST(Prefs, StaleTemporaryFileIsRemovedOnOpen) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  std::ofstream(file) << R"({"a":1})";
  std::ofstream(file + ".tmp") << R"({"a":)";
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_EQ(s.getInt("a"), 1);
}

TEST(Prefs, FailedSaveLeavesMemoryAsTheFileIs) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  ASSERT_TRUE(s.setInt("a", 1));
  ASSERT_TRUE(s.setString("b", "x"));
  // The temporary file cannot be made: every write fails from here on.
  fs::create_directories(file + ".tmp/blocked");
  EXPECT_FALSE(s.setInt("a", 2));
  EXPECT_FALSE(s.setInt("new", 3));
  EXPECT_FALSE(s.remove("b"));
  EXPECT_EQ(s.getInt("a"), 1);
  EXPECT_FALSE(s.contains("new"));
  EXPECT_EQ(s.getString("b"), "x");
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "b"}));
  fs::remove_all(file + ".tmp");
  EXPECT_TRUE(s.setInt("a", 2));
  FilePrefStore again(file);
  ASSERT_TRUE(again.open());
  EXPECT_EQ(again.getInt("a"), 2);
  EXPECT_EQ(again.getString("b"), "x");
}

TEST(Prefs, MalformedUtf8IsReplacedAndLaterWritesWork) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  struct Case {
    std::string in, stored;
  } cases[] = {
      {"ok \xd0\xaf", "ok \xd0\xaf"},                        // valid Cyrillic stays
      {"\xff" "a", "\xef\xbf\xbd" "a"},                      // a stray byte
      {"cut \xd0", "cut \xef\xbf\xbd"},                      // a sequence cut short
      {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},  // an encoded surrogate
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(s.setString("v", c.in));
    EXPECT_EQ(s.getString("v"), c.stored);
  }
  ASSERT_TRUE(s.setStringList("list", {"fine", "bad \xfe"}));
  EXPECT_EQ(s.getStringList("list"), (std::vector<std::string>{"fine", "bad \xef\xbf\xbd"}));
  ASSERT_TRUE(s.setBool("pos.\xff", true));  // a key is made valid the same way
  EXPECT_EQ(s.getBool("pos.\xff"), true);
  EXPECT_TRUE(s.setInt("after", 1));
  FilePrefStore again(file);
  ASSERT_TRUE(again.open());
  EXPECT_EQ(again.getInt("after"), 1);
  EXPECT_EQ(again.getStringList("list"), (std::vector<std::string>{"fine", "bad \xef\xbf\xbd"}));
  EXPECT_FALSE(fs::exists(file + ".bad"));
}
