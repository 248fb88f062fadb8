#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include "base/prefs.h"
#include "racing_store.h"

namespace fs = std::filesystem;
using namespace base;

namespace {
struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("voltaria-prefs-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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

// A change the writer could not save is shown and kept, and the next save that works
// writes it over what the file holds then: nothing shown as done is lost.
TEST(Prefs, RefusedChangesAreKeptUntilASaveWorks) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  {
    // A full disk: the temporary file cannot be made.
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.setInt("a", 1));
    ASSERT_TRUE(s.setString("b", "x"));
    fs::create_directories(s.tempPath() + "/blocked");
    EXPECT_FALSE(s.setInt("a", 2));
    EXPECT_FALSE(s.setInt("new", 3));
    EXPECT_FALSE(s.remove("b"));
    EXPECT_TRUE(s.lastChangeKept());
    EXPECT_EQ(s.unsavedChanges(), 3u);
    EXPECT_EQ(s.getInt("a"), 2);
    EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "new"}));
    fs::remove_all(s.tempPath());
    EXPECT_TRUE(s.retryWrite());
    EXPECT_EQ(s.unsavedChanges(), 0u);
    FilePrefStore again(file);
    ASSERT_TRUE(again.open());
    EXPECT_EQ(again.getInt("a"), 2);
    EXPECT_EQ(again.getInt("new"), 3);
    EXPECT_FALSE(again.contains("b"));
  }
  // Another copy's save holds the folder: every kind of change a screen makes is refused as
  // busy, and each save that can come next writes them all.
  struct Kind {
    const char *what;
    std::function<bool(PrefStore &)> make;
    std::function<bool(const PrefStore &)> landed;
  } kinds[] = {
      {"solve", [](PrefStore &s) { return setListMember(s, "sandbox.practicum.solved", "pr_x", true, true); },
       [](const PrefStore &s) { return s.getStringList("sandbox.practicum.solved") == std::vector<std::string>{"pr_a", "pr_x"}; }},
      {"read mark", [](PrefStore &s) { return s.setBool("read.s1", true); },
       [](const PrefStore &s) { return s.getBool("read.s1") == true; }},
      {"fold", [](PrefStore &s) { return setListMember(s, "ui.collapsedParts", "II", true); },
       [](const PrefStore &s) { return s.getStringList("ui.collapsedParts") == std::vector<std::string>{"II"}; }},
      {"trainer", [](PrefStore &s) { return s.setString("trainer.boxes", R"({"q1":2})"); },
       [](const PrefStore &s) { return s.getString("trainer.boxes") == R"({"q1":2})"; }},
      {"code", [](PrefStore &s) { return s.setString("sandbox.code", "int main(void) { for (;;) {} }"); },
       [](const PrefStore &s) { return s.getString("sandbox.code") == "int main(void) { for (;;) {} }"; }},
      {"scale", [](PrefStore &s) { return s.setDouble("ui.fontScale", 1.25); },
       [](const PrefStore &s) { return s.getDouble("ui.fontScale") == 1.25; }},
  };
  enum class Then { retry, laterChange, takeover, close };
  for (Then then : {Then::retry, Then::laterChange, Then::takeover, Then::close}) {
    SCOPED_TRACE(static_cast<int>(then));
    fs::remove_all(dir.path);
    auto s = std::make_unique<TurnStore>(file);
    s->waitMs = 0;
    ASSERT_TRUE(s->open());
    ASSERT_TRUE(setListMember(*s, "sandbox.practicum.solved", "pr_a", true, true));
    os::FolderLock other;
    ASSERT_EQ(other.take(dir.path.string(), 0), os::FolderLock::Result::held);
    for (const Kind &k : kinds) {
      EXPECT_FALSE(k.make(*s)) << k.what;
      EXPECT_EQ(s->problem().kind, PrefProblem::Kind::busy) << k.what;
      EXPECT_TRUE(s->lastChangeKept()) << k.what;
    }
    // The other copy's save lands meanwhile.
    std::ofstream(file + ".other") << R"({"sandbox.practicum.solved": ["pr_a"], "n": 7})";
    fs::rename(file + ".other", file);
    s->refresh();
    for (const Kind &k : kinds) EXPECT_TRUE(k.landed(*s)) << "shown: " << k.what;
    EXPECT_EQ(s->retryWrite(), false);  // still held
    other.release();
    switch (then) {
      case Then::retry: EXPECT_TRUE(s->retryWrite()); break;
      case Then::laterChange: EXPECT_TRUE(s->setInt("later", 1)); break;
      case Then::takeover: {
        // The lock file goes, another copy opens and closes, and this one takes the name again.
        fs::remove(file + ".lock");
        {
          FilePrefStore second(file);
          ASSERT_TRUE(second.open());
          EXPECT_FALSE(s->retryWrite());
          EXPECT_TRUE(s->readOnly());
        }
        EXPECT_TRUE(s->tryTakeOver());
        break;
      }
      case Then::close: EXPECT_TRUE(s->flush()); break;
    }
    EXPECT_EQ(s->unsavedChanges(), 0u);
    s.reset();
    FilePrefStore check(file);
    ASSERT_TRUE(check.open());
    for (const Kind &k : kinds) EXPECT_TRUE(k.landed(check)) << "saved: " << k.what;
    EXPECT_EQ(check.getInt("n"), 7);
  }
}

// Kept changes grow with the keys and parts changed, not with the changes made: a later set
// or removal of a key replaces what was kept for it, a list member's later change replaces
// its earlier one, and changes that build on the value are all kept. What lands is the same.
TEST(Prefs, KeptChangesKeepTheLatestValuePerKey) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  TurnStore s(file);
  s.waitMs = 0;
  ASSERT_TRUE(s.open());
  ASSERT_TRUE(s.setStringList("parts", {"I"}));
  os::FolderLock other;
  ASSERT_EQ(other.take(dir.path.string(), 0), os::FolderLock::Result::held);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_FALSE(s.setString("sandbox.code", std::string(2000, 'a') + std::to_string(i)));
    EXPECT_FALSE(s.setInt("pos.s1", i));
    EXPECT_FALSE(setListMember(s, "parts", i % 2 ? "II" : "III", i % 3 == 0));
  }
  EXPECT_FALSE(s.remove("pos.s1"));
  EXPECT_FALSE(s.setInt("pos.s1", 7));
  // Two changes that build on the value: both count.
  auto add = [](const nlohmann::json *now) {
    return std::optional<nlohmann::json>((now && now->is_number_integer() ? now->get<int64_t>() : 0) + 1);
  };
  EXPECT_FALSE(s.update("count", add));
  EXPECT_FALSE(s.update("count", add));
  EXPECT_TRUE(s.lastChangeKept());
  // code, pos, parts II, parts III, count twice.
  EXPECT_EQ(s.unsavedChanges(), 6u);
  EXPECT_EQ(s.unsavedKeys(), (std::vector<std::string>{"parts", "sandbox.code", "pos.s1", "count"}));
  other.release();
  ASSERT_TRUE(s.retryWrite());
  FilePrefStore check(file);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getString("sandbox.code"), std::string(2000, 'a') + "999");
  EXPECT_EQ(check.getInt("pos.s1"), 7);
  // 998 (III, not a multiple of 3) was the last word on III, 999 (II, a multiple of 3) on II.
  EXPECT_EQ(check.getStringList("parts"), (std::vector<std::string>{"I", "II"}));
  EXPECT_EQ(check.getInt("count"), 2);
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

// A failed write says why, once per failure, and a write that works clears it.
TEST(Prefs, FailedWriteIsToldWithItsReason) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  int told = 0;
  s.setOnWriteFailed([&] {
    ++told;
    EXPECT_EQ(s.problem().kind, PrefProblem::Kind::write);
    EXPECT_EQ(s.problem().path, file);
    EXPECT_FALSE(s.problem().detail.empty());  // the system's reason
  });
  fs::create_directories(s.tempPath());
  EXPECT_FALSE(s.setInt("a", 1));
  EXPECT_FALSE(s.remove("a"));
  EXPECT_EQ(told, 2);
  EXPECT_EQ(s.failuresInARow(), 2);
  // A folder under the name earlier versions wrote through blocks nothing.
  fs::remove_all(s.tempPath());
  fs::create_directories(file + ".tmp");
  EXPECT_TRUE(s.setInt("a", 1));
  EXPECT_EQ(s.failuresInARow(), 0);
  EXPECT_EQ(s.problem().kind, PrefProblem::Kind::none);
  EXPECT_EQ(told, 2);
}

// One writer per file: a second store reads what the first wrote, and its writes fail
// with a reason of their own and leave the file alone. Once the first is gone, a new store
// writes again.
TEST(Prefs, SecondStoreOnOneFileOnlyReads) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  auto first = std::make_unique<FilePrefStore>(file);
  ASSERT_TRUE(first->open());
  EXPECT_FALSE(first->readOnly());
  ASSERT_TRUE(first->setString("ui.lang", "en"));
  FilePrefStore second(file);
  ASSERT_TRUE(second.open());
  EXPECT_TRUE(second.readOnly());
  EXPECT_TRUE(second.heldElsewhere());
  EXPECT_EQ(second.getString("ui.lang"), "en");
  EXPECT_FALSE(second.setString("ui.lang", "ru"));
  EXPECT_EQ(second.problem().kind, PrefProblem::Kind::inUse);
  EXPECT_EQ(second.getString("ui.lang"), "en");
  EXPECT_EQ(readAll(file).find("\"ru\""), std::string::npos);
  // The second store never sets aside what it cannot parse: the writer does.
  first->setOnWriteFailed([] { ADD_FAILURE() << "the writer's writes fail"; });
  EXPECT_TRUE(first->setInt("n", 2));
  first.reset();
  FilePrefStore third(file);
  ASSERT_TRUE(third.open());
  EXPECT_FALSE(third.readOnly());
  EXPECT_TRUE(third.setString("ui.lang", "ru"));
  EXPECT_EQ(third.getInt("n"), 2);
}

// The realistic path: a copy holds the store, a second opens it read-only, then the first
// goes away. The second's next write takes the lock, reads what the first wrote last, and
// lands.
TEST(Prefs, ReadOnlyStoreBecomesTheWriterOnceTheFirstIsGone) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  int toChild[2], toParent[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(toParent), 0);
  const pid_t first = ::fork();
  if (first == 0) {
    FilePrefStore s(file);
    char c = 0;
    if (!s.open() || !s.setString("a", "first")) ::_exit(3);
    if (::write(toParent[1], "r", 1) != 1) ::_exit(4);
    if (::read(toChild[0], &c, 1) != 1) ::_exit(5);
    // A change made after the second store read the file.
    ::_exit(s.setString("b", "late") ? 0 : 6);
  }
  ASSERT_GT(first, 0);
  char c = 0;
  ASSERT_EQ(::read(toParent[0], &c, 1), 1);
  FilePrefStore second(file);
  int changes = 0;
  second.setOnWriterChanged([&] { ++changes; });
  ASSERT_TRUE(second.open());
  EXPECT_TRUE(second.heldElsewhere());
  EXPECT_EQ(second.readOnlyReason().kind, PrefProblem::Kind::inUse);
  EXPECT_FALSE(second.tryTakeOver());
  EXPECT_FALSE(second.setString("c", "refused"));
  EXPECT_EQ(second.problem().kind, PrefProblem::Kind::inUse);
  ASSERT_EQ(::write(toChild[1], "go", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(changes, 0);
  EXPECT_TRUE(second.setString("c", "second"));
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(second.readOnly());
  EXPECT_FALSE(second.heldElsewhere());
  ::close(toChild[0]);
  ::close(toChild[1]);
  ::close(toParent[0]);
  ::close(toParent[1]);
  FilePrefStore check(file);
  ASSERT_TRUE(check.open());  // reads only: the second still holds the lock
  EXPECT_TRUE(check.readOnly());
  EXPECT_EQ(check.getString("a"), "first");
  EXPECT_EQ(check.getString("b"), "late");
  EXPECT_EQ(check.getString("c"), "second");
}

// A lock file deleted or replaced under a running store never makes two writers: the holder
// takes the name again before its next write, or becomes a reader that says why.
TEST(Prefs, LockFileReplacedUnderARunningStore) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  FilePrefStore first(file);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(first.setInt("n", 1));
  // Nobody else there: the holder makes the lock again and goes on writing.
  ASSERT_TRUE(fs::remove(file + ".lock"));
  EXPECT_TRUE(first.setInt("n", 2));
  EXPECT_TRUE(fs::exists(file + ".lock"));
  EXPECT_FALSE(first.readOnly());
  // A second copy slipped in through the missing lock: the holder stops writing.
  ASSERT_TRUE(fs::remove(file + ".lock"));
  FilePrefStore second(file);
  ASSERT_TRUE(second.open());
  EXPECT_FALSE(second.readOnly());
  int changes = 0;
  first.setOnWriterChanged([&] { ++changes; });
  EXPECT_FALSE(first.setInt("n", 3));
  EXPECT_EQ(first.problem().kind, PrefProblem::Kind::inUse);
  EXPECT_TRUE(first.readOnly());
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(second.setInt("n", 4));
  EXPECT_NE(readAll(file).find("4"), std::string::npos);
}

// The file holds the student's code and progress: a new one is its owner's alone, and a
// save keeps the mode the file has.
TEST(Prefs, SaveKeepsTheFileModeAndNewFilesAreOwnerOnly) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  const mode_t oldMask = ::umask(022);
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  ASSERT_TRUE(s.setInt("n", 1));
  auto mode = [&] { return fs::status(file).permissions() & fs::perms::mask; };
  EXPECT_EQ(mode(), fs::perms::owner_read | fs::perms::owner_write);
  for (fs::perms p : {fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                      fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read,
                      fs::perms::owner_read | fs::perms::owner_write}) {
    fs::permissions(file, p);
    ASSERT_TRUE(s.setInt("n", 2));
    EXPECT_EQ(mode(), p);
  }
  ::umask(oldMask);
}

// A damaged file that cannot be set aside (nothing can be written beside it) starts the
// store empty, and the store says both: it did not read the file, and it will not save.
TEST(Prefs, UnreadFileWhereNothingCanBeWrittenIsNamed) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  std::ofstream(file) << R"({"ui.lang": "en",)";
  // The lock cannot be made (even as root): its name is taken by a folder.
  fs::create_directories(file + ".lock");
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  EXPECT_TRUE(s.readOnly());
  EXPECT_FALSE(s.heldElsewhere());
  ASSERT_TRUE(s.unread());
  EXPECT_EQ(s.unread()->path, file);
  EXPECT_EQ(s.readOnlyReason().kind, PrefProblem::Kind::write);
  EXPECT_EQ(s.readOnlyReason().path, file);  // the file the student knows, not the lock
  EXPECT_FALSE(s.readOnlyReason().detail.empty());
  EXPECT_FALSE(s.setString("ui.lang", "ru"));
  EXPECT_EQ(s.problem().path, file);
  EXPECT_EQ(readAll(file), R"({"ui.lang": "en",)");
}

// Temporary files of processes that no longer run are removed when a store opens; one of
// a running process is left to it.
TEST(Prefs, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  std::ofstream(file) << R"({"a":1})";
  const pid_t dead = ::fork();
  if (dead == 0) ::_exit(0);
  ASSERT_GT(dead, 0);
  ::waitpid(dead, nullptr, 0);
  const pid_t alive = ::fork();
  if (alive == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(alive, 0);
  struct Reap {
    pid_t pid;
    ~Reap() {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  } reap{alive};
  for (const std::string &suffix : std::vector<std::string>{".tmp", ".tmp." + std::to_string(dead), ".tmp." + std::to_string(::getpid()),
                                   ".tmp." + std::to_string(alive), ".tmp.x1"})
    std::ofstream(file + suffix) << R"({"a":)";
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  EXPECT_FALSE(fs::exists(file + ".tmp"));
  EXPECT_FALSE(fs::exists(file + ".tmp." + std::to_string(dead)));
  EXPECT_FALSE(fs::exists(file + ".tmp." + std::to_string(::getpid())));
  EXPECT_TRUE(fs::exists(file + ".tmp." + std::to_string(alive)));
  EXPECT_TRUE(fs::exists(file + ".tmp.x1"));  // not a name the store writes
  EXPECT_EQ(s.getInt("a"), 1);
}

// A file that is a symbolic link stays one: writes go to its target, and a bad target is
// set aside beside itself.
TEST(Prefs, SymbolicLinkStaysALink) {
  TempDir dir;
  fs::create_directories(dir.path / "real");
  const fs::path link = dir.path / "prefs.json";
  const fs::path target = dir.path / "real" / "mine.json";
  std::ofstream(target) << R"({"a":1})";
  fs::create_symlink("real/mine.json", link);
  {
    FilePrefStore s(link.string());
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.getInt("a"), 1);
    EXPECT_EQ(fs::path(s.filePath()), target);
    ASSERT_TRUE(s.setInt("b", 2));
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(readAll(target).find("\"b\""), std::string::npos);
  std::ofstream(target) << "{broken";
  FilePrefStore s(link.string());
  ASSERT_TRUE(s.open());
  ASSERT_TRUE(s.setAside());
  EXPECT_EQ(fs::path(*s.setAside()), fs::path(target.string() + ".bad"));
  EXPECT_EQ(readAll(target.string() + ".bad"), "{broken");
  ASSERT_TRUE(s.setInt("c", 3));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_NE(readAll(target).find("\"c\""), std::string::npos);
}

// The store says under which name it kept a file it could not parse, and why it cannot
// open when every name is taken.
TEST(Prefs, SetAsideFileIsNamed) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  {
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
    EXPECT_FALSE(s.setAside());  // nothing to set aside
  }
  std::ofstream(file) << "{one";
  {
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.setAside(), file + ".bad");
  }
  std::ofstream(file) << "{two";
  {
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.setAside(), file + ".bad.2");
  }
  for (int n = 3; n <= FilePrefStore::kMaxBadFiles; ++n) std::ofstream(file + ".bad." + std::to_string(n)) << "x";
  std::ofstream(file) << "{last";
  FilePrefStore s(file);
  EXPECT_FALSE(s.open());
  EXPECT_EQ(s.problem().kind, PrefProblem::Kind::badNamesTaken);
  EXPECT_EQ(readAll(file), "{last");
}

// Writers killed at random moments, with other copies trying to write the same file at the
// same time, never leave a file that does not parse: every read in between parses too.
TEST(Prefs, KilledWritersNeverLeaveABrokenFile) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  // A large value makes every write take a while, so that kills land inside writes.
  const std::string blob(64'000, 'x');
  auto writer = [&](int id) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    FilePrefStore s(file);
    if (!s.open()) ::_exit(3);
    for (int64_t i = 0;; ++i) {
      const bool ok = s.setInt("n", i) && s.setString("blob", blob) && s.setInt("writer", id);
      // A copy that found the file taken fails each write, and says why.
      if (!ok && s.problem().kind != PrefProblem::Kind::inUse) ::_exit(4);
      if (!ok) ::usleep(200);
    }
  };
  {
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.setString("blob", blob));
  }
  std::mt19937 rng(61);
  int reads = 0;
  for (int trial = 0; trial < 12; ++trial) {
    std::vector<pid_t> pids;
    for (int k = 0; k < 3; ++k) pids.push_back(writer(trial * 3 + k));
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(5 + rng() % 30);
    while (std::chrono::steady_clock::now() < until) {
      ++reads;
      if (!nlohmann::json::accept(readAll(file))) {
        ADD_FAILURE() << "a read of trial " << trial << " does not parse";
        break;
      }
    }
    for (pid_t pid : pids) ::kill(pid, SIGKILL);
    for (pid_t pid : pids) {
      int status = 0;
      ::waitpid(pid, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << "a writer gave up with " << WEXITSTATUS(status);
    }
    EXPECT_TRUE(nlohmann::json::accept(readAll(file))) << "trial " << trial;
  }
  EXPECT_GT(reads, 0);
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  EXPECT_FALSE(s.setAside());
  EXPECT_EQ(s.getString("blob"), blob);
  // The killed writers' temporary files went with them.
  int temps = 0;
  for (const auto &e : fs::directory_iterator(dir.path))
    temps += e.path().filename().string().find(".tmp") != std::string::npos;
  EXPECT_EQ(temps, 0);
}

// The store's folder holds the student's code and progress: every folder the store makes is
// its owner's alone whatever the umask, and a folder that exists keeps its mode.
TEST(Prefs, FoldersAreMadeOwnerOnlyUnderAnyUmask) {
  TempDir dir;
  fs::create_directories(dir.path / "kept");
  fs::permissions(dir.path / "kept", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const mode_t oldMask = ::umask(0);
  for (const fs::path &file : {dir.path / "a" / "b" / "prefs.json", dir.path / "kept" / "c" / "prefs.json"}) {
    FilePrefStore s(file.string());
    ASSERT_TRUE(s.open()) << file;
    ASSERT_TRUE(s.setInt("n", 1));
    for (fs::path p = file.parent_path(); p != dir.path && p != dir.path / "kept"; p = p.parent_path())
      EXPECT_EQ(fs::status(p).permissions() & fs::perms::mask, fs::perms::owner_all) << p;
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, fs::perms::owner_read | fs::perms::owner_write);
  }
  ::umask(oldMask);
  EXPECT_EQ(fs::status(dir.path / "kept").permissions() & fs::perms::mask,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

// Nothing stays reported as failing once its cause has gone: a window that takes the store
// over saves from then on, and a writer whose disk refused a write saves it on a retry.
// A reader that refreshes sees the writer's saves.
TEST(Prefs, ProblemsEndWithTheirCause) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  auto first = std::make_unique<FilePrefStore>(file);
  ASSERT_TRUE(first->open());
  FilePrefStore second(file);
  ASSERT_TRUE(second.open());
  EXPECT_FALSE(second.setInt("refused", 1));
  EXPECT_EQ(second.failuresInARow(), 1);
  ASSERT_TRUE(first->setString("late", "first"));
  EXPECT_FALSE(second.contains("late"));
  second.refresh();
  EXPECT_EQ(second.getString("late"), "first");
  EXPECT_TRUE(second.readOnly());
  first.reset();
  ASSERT_TRUE(second.tryTakeOver());
  EXPECT_EQ(second.failuresInARow(), 0);
  EXPECT_EQ(second.problem().kind, PrefProblem::Kind::none);
  EXPECT_FALSE(second.contains("refused"));  // a refused write was never kept

  // A write the disk refuses (a folder where the temporary file goes), then room again.
  fs::create_directories(second.tempPath());
  EXPECT_FALSE(second.setInt("n", 2));
  EXPECT_FALSE(second.retryWrite());
  EXPECT_EQ(second.failuresInARow(), 2);
  fs::remove_all(second.tempPath());
  EXPECT_TRUE(second.retryWrite());
  EXPECT_EQ(second.failuresInARow(), 0);
  EXPECT_EQ(second.problem().kind, PrefProblem::Kind::none);
  EXPECT_EQ(second.getString("late"), "first");
  // The refused change was kept, and the retry wrote it.
  FilePrefStore check(file);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getInt("n"), 2);
}

// A lock file deleted under a running store let another take the name and read the file
// before the first one's save landed: the new holder reads that save in before its own.
TEST(Prefs, SaveThatLandedAfterTheNewHolderReadIsKept) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  FilePrefStore first(file);
  ASSERT_TRUE(first.open());
  ASSERT_TRUE(first.setInt("n", 1));
  ASSERT_TRUE(fs::remove(file + ".lock"));
  FilePrefStore second(file);
  ASSERT_TRUE(second.open());
  ASSERT_FALSE(second.readOnly());
  // The first store's save lands now, as its rename would have.
  {
    std::ofstream(file + ".other") << R"({"n": 1, "first": "landed"})";
    fs::rename(file + ".other", file);
  }
  ASSERT_TRUE(second.setString("second", "too"));
  EXPECT_EQ(second.getString("first"), "landed");
  FilePrefStore check(file);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getString("first"), "landed");
  EXPECT_EQ(check.getString("second"), "too");
}

// Two writers while the lock file is deleted again and again (both may hold a lock for a
// while): every save either was told had landed is in the file at the end, whether each
// save sets a key of its own or adds one element to a list both change.
TEST(Prefs, DeletedLockFilesLoseNoCompletedSave) {
  // Also where the folder cannot be locked: then only each save's last look at its lock file
  // and at the file's version keeps the saves apart, and a save whose lock file was deleted
  // while it was written is refused, so that fewer land.
  struct Run {
    bool oneList, folderLocks;
    size_t atLeast;
  } runs[] = {{false, true, 21}, {true, true, 21}, {true, false, 1}};
  for (const auto [oneList, folderLocks, atLeast] : runs) {
    TempDir dir;
    fs::create_directories(dir.path);
    const std::string file = (dir.path / "prefs.json").string();
    auto name = [](int id, int32_t i) { return "w" + std::to_string(id) + "." + std::to_string(i); };
    int done[2][2];
    auto writer = [&](int id) -> pid_t {
      if (::pipe(done[id]) != 0) return -1;
      const pid_t pid = ::fork();
      if (pid != 0) {
        ::close(done[id][1]);
        return pid;
      }
      ::close(done[id][0]);
      TurnStore s(file);
      s.folderLocks = folderLocks;
      if (!s.open()) ::_exit(3);
      for (int32_t i = 0;; ++i) {
        if (oneList ? setListMember(s, "list", name(id, i), true) : s.setInt(name(id, i), i)) {
          if (::write(done[id][1], &i, sizeof i) != sizeof i) ::_exit(4);
        } else {
          ::usleep(100);
        }
      }
    };
    pid_t pids[2];
    for (int id = 0; id < 2; ++id) ASSERT_GT(pids[id] = writer(id), 0);
    std::vector<int32_t> completed[2];
    auto collect = [&] {
      for (int id = 0; id < 2; ++id)
        for (int32_t i = 0; ::read(done[id][0], &i, sizeof i) == sizeof i;) completed[id].push_back(i);
    };
    for (int id = 0; id < 2; ++id) ::fcntl(done[id][0], F_SETFL, O_NONBLOCK);
    // A loaded machine gets fewer saves in: the deleting goes on until enough have landed.
    std::mt19937 rng(81);
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
      std::error_code ignored;
      fs::remove(file + ".lock", ignored);
      ::usleep(200 + rng() % 3000);
      collect();
      const auto ran = std::chrono::steady_clock::now() - start;
      if (ran > std::chrono::seconds(30) ||
          (ran > std::chrono::milliseconds(800) && completed[0].size() + completed[1].size() >= atLeast))
        break;
    }
    for (int id = 0; id < 2; ++id) {
      ::kill(pids[id], SIGKILL);
      int status = 0;
      ::waitpid(pids[id], &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << "writer " << id << " gave up with " << WEXITSTATUS(status);
    }
    collect();
    for (int id = 0; id < 2; ++id) ::close(done[id][0]);
    FilePrefStore s(file);
    ASSERT_TRUE(s.open());
    const std::vector<std::string> list = s.getStringList("list").value_or(std::vector<std::string>{});
    int lost = 0;
    for (int id = 0; id < 2; ++id)
      for (int32_t i : completed[id])
        lost += oneList ? std::find(list.begin(), list.end(), name(id, i)) == list.end() : !s.contains(name(id, i));
    EXPECT_EQ(lost, 0) << completed[0].size() << " and " << completed[1].size() << " saves, one list " << oneList
                       << ", folder locks " << folderLocks;
    EXPECT_GE(completed[0].size() + completed[1].size(), atLeast) << "one list " << oneList << ", folder locks " << folderLocks;
  }
}

// A change made through update is made from the value the file holds at its save: a
// reader that takes the store over inside its change builds it from the last writer's
// list. A list member added twice is stored once; removing drops it.
TEST(Prefs, UpdateIsMadeFromTheValueAtTheSave) {
  TempDir dir;
  const std::string file = (dir.path / "prefs.json").string();
  auto a = std::make_unique<FilePrefStore>(file);
  ASSERT_TRUE(a->open());
  FilePrefStore b(file);
  ASSERT_TRUE(b.open() && b.readOnly());
  ASSERT_TRUE(setListMember(*a, "l", "x", true));
  ASSERT_TRUE(setListMember(*a, "l", "y", true));
  a.reset();
  ASSERT_TRUE(b.update("l", [&](const nlohmann::json *now) {
    EXPECT_TRUE(now && *now == nlohmann::json::array({"x", "y"}));
    return std::optional<nlohmann::json>(nlohmann::json::array({"x", "y", "w"}));
  }));
  ASSERT_TRUE(setListMember(b, "l", "z", true));
  ASSERT_TRUE(setListMember(b, "l", "z", true));
  EXPECT_EQ(b.getStringList("l"), (std::vector<std::string>{"x", "y", "w", "z"}));
  ASSERT_TRUE(setListMember(b, "l", "x", false));
  ASSERT_TRUE(setListMember(b, "sorted", "m", true, true));
  ASSERT_TRUE(setListMember(b, "sorted", "c", true, true));
  ASSERT_TRUE(b.update("l2", [](const nlohmann::json *) { return std::optional<nlohmann::json>(1); }));
  ASSERT_TRUE(b.update("l2", [](const nlohmann::json *now) {
    EXPECT_TRUE(now && *now == 1);
    return std::optional<nlohmann::json>();
  }));
  FilePrefStore check(file);
  ASSERT_TRUE(check.open());
  EXPECT_EQ(check.getStringList("l"), (std::vector<std::string>{"y", "w", "z"}));
  EXPECT_EQ(check.getStringList("sorted"), (std::vector<std::string>{"c", "m"}));
  EXPECT_FALSE(check.contains("l2"));
  // A store that cannot save does not call the change.
  MemoryPrefStore closed;
  closed.setOpen(false);
  bool called = false;
  EXPECT_FALSE(closed.update("k", [&](const nlohmann::json *) {
    called = true;
    return std::optional<nlohmann::json>(1);
  }));
  EXPECT_FALSE(called);
}

// A folder, FIFO or device at the file's name (or at a link's target) is refused before a
// lock file is made beside it, with what it is.
TEST(Prefs, NotAFileAtTheNameIsRefusedBeforeAnyLockIsMade) {
  TempDir dir;
  fs::create_directories(dir.path / "target");
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir.path / "fifo", dir.path / "link");
  fs::create_directories(dir.path / "folder.json");
  struct Case {
    fs::path path, target;
    const char *what;
  } cases[] = {{dir.path / "folder.json", dir.path / "folder.json", "folder"},
               {dir.path / "fifo", dir.path / "fifo", "fifo"},
               {dir.path / "link", dir.path / "fifo", "fifo"}};
  for (const Case &c : cases) {
    FilePrefStore s(c.path.string());
    EXPECT_FALSE(s.open()) << c.path;
    EXPECT_EQ(s.problem().kind, PrefProblem::Kind::notAFile) << c.path;
    EXPECT_EQ(s.problem().detail, c.what) << c.path;
    EXPECT_FALSE(fs::exists(c.target.string() + ".lock")) << c.path;
  }
  // /dev/null is a device; nothing is made beside it.
  FilePrefStore dev("/dev/null");
  EXPECT_FALSE(dev.open());
  EXPECT_EQ(dev.problem().detail, "device");
  EXPECT_FALSE(fs::exists("/dev/null.lock"));
}

// A save held up just before its rename (a slow disk, a stopped process) while another copy
// saves keeps every change told landed, whether the folder can be locked or not: a save that
// landed meanwhile is taken in and the slow one made again from it; a copy that took a deleted
// lock file's name is refused while the slow save holds its turn, or, where the folder cannot
// be locked, the slow save finds its lock file gone and stops.
TEST(Prefs, SlowSaveKeepsEveryChangeToldLanded) {
  for (bool folderLocks : {true, false}) {
    SCOPED_TRACE(folderLocks ? "folder locks" : "no folder locks");
    TempDir dir;
    const std::string file = (dir.path / "prefs.json").string();
    std::vector<std::string> landed;
    auto add = [&](FilePrefStore &s, const std::string &v) {
      const bool ok = setListMember(s, "list", v, true);
      if (ok) landed.push_back(v);
      return ok;
    };
    TurnStore slow(file);
    slow.folderLocks = folderLocks;
    ASSERT_TRUE(slow.open());
    ASSERT_TRUE(add(slow, "a"));
    // Another copy's save lands while the slow one is written.
    slow.duringSave = [&] {
      std::ofstream(file + ".other") << R"({"list": ["a", "other"], "n": 7})";
      fs::rename(file + ".other", file);
    };
    ASSERT_TRUE(add(slow, "b"));
    landed.push_back("other");
    EXPECT_EQ(slow.getStringList("list"), (std::vector<std::string>{"a", "other", "b"}));
    EXPECT_EQ(slow.getInt("n"), 7);
    // The lock file is deleted while the slow save is written, and a second copy opens and
    // saves; it stays open until the slow save is over.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    pid_t second = -1;
    char secondSaid = 0;
    slow.duringSave = [&] {
      fs::remove(file + ".lock");
      second = ::fork();
      if (second != 0) {
        if (::read(toParent[0], &secondSaid, 1) != 1) secondSaid = '?';
        return;
      }
      TurnStore s(file);
      s.folderLocks = folderLocks;
      s.waitMs = 0;  // as if it had waited out the slow save's turn
      char said = 'x';
      if (s.open() && !s.readOnly())
        said = setListMember(s, "list", "c", true) ? 'L' : s.problem().kind == PrefProblem::Kind::busy ? 'B' : 'F';
      char go = 0;
      if (::write(toParent[1], &said, 1) != 1 || ::read(toChild[0], &go, 1) != 1) ::_exit(2);
      ::_exit(0);
    };
    const bool slowLanded = add(slow, "d");
    ASSERT_GT(second, 0);
    // With folder locks the second copy is refused while the slow save holds its turn;
    // without, the slow save finds its lock file gone and stops.
    EXPECT_EQ(secondSaid, folderLocks ? 'B' : 'L');
    if (secondSaid == 'L') landed.push_back("c");
    EXPECT_EQ(slowLanded, folderLocks);
    EXPECT_TRUE(slow.readOnly());
    ASSERT_EQ(::write(toChild[1], "q", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) ::close(fd);
    // Once the second copy is gone the slow one saves again, from what the file holds.
    ASSERT_TRUE(add(slow, "e"));
    FilePrefStore check(file);
    ASSERT_TRUE(check.open());
    const std::vector<std::string> list = check.getStringList("list").value_or(std::vector<std::string>{});
    for (const std::string &v : landed) EXPECT_NE(std::find(list.begin(), list.end(), v), list.end()) << v;
    EXPECT_EQ(check.getInt("n"), 7);
  }
}

namespace {

// Runs body in a child process as a user other than root (root opens every file), and gives
// its exit code.
int asAnotherUser(const std::function<int()> &body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
    ::_exit(body());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// A lock file the student may not open (another user's) is named as the cause, and what to
// do about it; the settings file itself is read.
TEST(Prefs, LockFileOfAnotherUserIsNamed) {
  TempDir dir;
  fs::create_directories(dir.path);
  fs::permissions(dir.path, fs::perms::all);
  const std::string file = (dir.path / "prefs.json").string();
  std::ofstream(file) << R"({"ui.lang": "en"})";
  fs::permissions(file, fs::perms::all & ~(fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec));
  std::ofstream(file + ".lock").flush();
  fs::permissions(file + ".lock", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(asAnotherUser([&] {
              FilePrefStore s(file);
              if (!s.open() || !s.readOnly() || s.heldElsewhere()) return 1;
              if (s.getString("ui.lang") != "en") return 2;
              const PrefProblem why = s.readOnlyReason();
              if (why.kind != PrefProblem::Kind::lockFile || why.path != file + ".lock" || why.detail.empty()) return 3;
              if (s.setString("ui.lang", "ru") || s.problem().path != file + ".lock") return 4;
              return 0;
            }),
            0);
  EXPECT_EQ(readAll(file), R"({"ui.lang": "en"})");
}

// A start that is refused (a link loop at the name, a file that cannot be read) leaves no
// lock file behind.
TEST(Prefs, RefusedStartLeavesNoLockFile) {
  TempDir dir;
  fs::create_directories(dir.path);
  fs::permissions(dir.path, fs::perms::all);
  fs::create_symlink("loop-b.json", dir.path / "loop-a.json");
  fs::create_symlink("loop-a.json", dir.path / "loop-b.json");
  const std::string closed = (dir.path / "closed.json").string();
  std::ofstream(closed) << "{}";
  fs::permissions(closed, fs::perms::none);
  EXPECT_EQ(asAnotherUser([&] {
              int code = 10;
              for (const fs::path &p : {dir.path / "loop-a.json", fs::path(closed)}) {
                FilePrefStore s(p.string());
                if (s.open()) return code + 1;
                if (s.problem().kind != PrefProblem::Kind::unreadable || s.problem().detail.empty()) return code + 2;
                code += 10;
              }
              return 0;
            }),
            0);
  for (const auto &e : fs::directory_iterator(dir.path)) EXPECT_NE(e.path().extension(), ".lock") << e.path();
}

// A stored list with elements that are not strings keeps its strings, and a change of one
// member keeps them too.
TEST(Prefs, ListKeepsItsStringsBesideOtherElements) {
  TempDir dir;
  fs::create_directories(dir.path);
  const std::string file = (dir.path / "prefs.json").string();
  std::ofstream(file) << R"({"l": ["a", 1, "b", null, true, 2.5], "n": [1, 2], "s": "a"})";
  FilePrefStore s(file);
  ASSERT_TRUE(s.open());
  EXPECT_EQ(s.getStringList("l"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.getStringList("n"), std::vector<std::string>{});
  EXPECT_FALSE(s.getStringList("s"));
  ASSERT_TRUE(setListMember(s, "l", "c", true));
  ASSERT_TRUE(setListMember(s, "n", "x", true));
  FilePrefStore again(file);
  ASSERT_TRUE(again.open());
  EXPECT_EQ(again.getStringList("l"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(again.getStringList("n"), (std::vector<std::string>{"x"}));
}
