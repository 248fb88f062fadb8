#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform.h"

namespace fs = std::filesystem;

TEST(Platform, ArgumentsWithoutProgramName) {
  char prog[] = "Voltaria", a[] = "--x", b[] = "Привет";
  char *argv1[] = {prog, nullptr};
  EXPECT_TRUE(platform::commandLineUtf8(1, argv1).empty());
  char *argv3[] = {prog, a, b, nullptr};
  EXPECT_EQ(platform::commandLineUtf8(3, argv3), (std::vector<std::string>{"--x", "Привет"}));
}

TEST(Platform, PosixLeavesThemeToPalette) {
  EXPECT_FALSE(platform::systemPrefersDark().has_value());
  EXPECT_FALSE(platform::isColorChangeMessage(nullptr));
}

namespace {

// A copy of the program in a folder of its own; runs it and gives its exit code and
// standard error.
struct Installed {
  fs::path dir;
  Installed() {
    dir = fs::temp_directory_path() / ("voltaria-runner-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(VOLTARIA_RUNNER_PATH, dir / "Voltaria");
  }
  ~Installed() { fs::remove_all(dir); }
  std::pair<int, std::string> run() const {
    const fs::path err = dir / "stderr.txt";
    const std::string cmd = "QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME='" + (dir / "config").string() + "' '" +
                            (dir / "Voltaria").string() + "' 2>'" + err.string() + "' >/dev/null";
    const int status = std::system(cmd.c_str());
    std::ifstream in(err);
    std::stringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
  }
};

}  // namespace

// Without data/app.so the program refuses to start, says why, and exits 1.
TEST(Runner, MissingApplicationLibraryExitsOne) {
  Installed inst;
  auto [rc, err] = inst.run();
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.find("The application library is missing"), std::string::npos) << err;
  EXPECT_NE(err.find("data/app.so"), std::string::npos) << err;
}

// The library loads and its entry runs; a course without its manifest stops start-up
// with a message that names the file, and the program exits 1.
TEST(Runner, EntryFailureExitsOne) {
  Installed inst;
  fs::create_directories(inst.dir / "data/assets");
  fs::copy_file(VOLTARIA_APP_PATH, inst.dir / "data/app.so");
  auto [rc, err] = inst.run();
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.find("manifest.json"), std::string::npos) << err;
  EXPECT_NE(err.find("the file is missing"), std::string::npos) << err;
}
