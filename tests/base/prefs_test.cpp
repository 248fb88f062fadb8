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
