#include "base/prefs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "util.h"

// A preferences file that does not parse is moved aside; when that is impossible the
// store refuses to open rather than overwrite the user's file later.
TEST(PrefStoreFile, BrokenFileIsNeverOverwritten) {
  TempAssets dir;
  std::string file = (dir.path / "prefs.json").string();
  std::ofstream(file) << "{\"ui.lang\": \"en\",";
  // Every name a bad file may be kept under is taken: the move aside is impossible.
  for (int n = 1; n <= base::FilePrefStore::kMaxBadFiles; ++n)
    std::filesystem::create_directories(file + ".bad" + (n == 1 ? "" : "." + std::to_string(n)) + "/keep");
  base::FilePrefStore s(file);
  EXPECT_FALSE(s.open());
  EXPECT_FALSE(s.setString("ui.lang", "ru"));
  std::ifstream in(file);
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_EQ(ss.str(), "{\"ui.lang\": \"en\",");
}

TEST(PrefStoreFile, OpenThroughTheInterface) {
  TempAssets dir;
  base::FilePrefStore file((dir.path / "p" / "prefs.json").string());
  base::PrefStore &store = file;
  EXPECT_FALSE(store.isOpen());
  EXPECT_TRUE(store.open());
  EXPECT_TRUE(store.setInt("pos.a", 3));
  base::MemoryPrefStore mem;
  EXPECT_TRUE(static_cast<base::PrefStore &>(mem).open());
}
