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

// A copy of the program in a folder without data/app.so must refuse to start, say why,
// and exit 1.
TEST(Runner, MissingApplicationLibraryExitsOne) {
  const fs::path dir = fs::temp_directory_path() / ("voltaria-runner-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::copy_file(VOLTARIA_RUNNER_PATH, dir / "Voltaria");
  const fs::path err = dir / "stderr.txt";
  const std::string cmd =
      "QT_QPA_PLATFORM=offscreen '" + (dir / "Voltaria").string() + "' 2>'" + err.string() + "' >/dev/null";
  const int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(err);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("The application library is missing"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("data/app.so"), std::string::npos) << text.str();
  fs::remove_all(dir);
}
