#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

// A throw-away asset folder for the malformed and missing cases.
struct TempAssets {
  std::filesystem::path path;
  TempAssets() {
    auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = std::filesystem::temp_directory_path() /
           ("voltaria-content-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path / "content");
  }
  ~TempAssets() { std::filesystem::remove_all(path); }
  void write(const std::string &name, const std::string &text) const {
    std::filesystem::create_directories((path / name).parent_path());
    std::ofstream(path / name, std::ios::binary) << text;
  }
  std::string dir() const { return path.string(); }
};

inline std::string fixtureAssets() { return std::string(VOLTARIA_FIXTURES_DIR) + "/content/assets"; }

// Flips the interface language for one scope.
struct EnglishUi {
  bool saved;
  explicit EnglishUi(bool on);
  ~EnglishUi();
};
