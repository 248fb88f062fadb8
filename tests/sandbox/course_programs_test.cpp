// Every program the course marks as runnable (a fence opened with "```c run=<stand>")
// builds and runs a simulated second on that stand without a fault, in both languages,
// and the two languages carry the same programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/stand.h"
#include "content/manifest.h"
#include "sandbox/session/stand_frame.h"

namespace fs = std::filesystem;
using namespace sandbox;

namespace {

const fs::path kContent = fs::path(VOLTARIA_ASSETS_DIR) / "content";

struct Block {
  std::string file;  // "08-gpio.en.md"
  int index = 0;     // among the file's marked blocks
  int line = 0;
  std::string stand;
  std::string code;
};

void PrintTo(const Block &b, std::ostream *os) { *os << b.file << ":" << b.line << " on " << b.stand; }

std::string slurp(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::vector<Block> blocksOf(const fs::path &file) {
  std::vector<Block> out;
  std::istringstream in(slurp(file));
  std::string line;
  bool inFence = false, marked = false;
  int n = 0;
  Block cur;
  while (std::getline(in, line)) {
    ++n;
    const size_t lead = line.find_first_not_of(" \t");
    const bool fence = lead != std::string::npos && (line.compare(lead, 3, "```") == 0 || line.compare(lead, 3, "~~~") == 0);
    if (!inFence) {
      if (!fence) continue;
      inFence = true;
      // The info string: the language, then our attributes, which the reader never sees.
      std::istringstream info(line.substr(lead + 3));
      std::string lang, attr;
      info >> lang;
      marked = false;
      while (info >> attr)
        if (attr.rfind("run=", 0) == 0) {
          marked = lang == "c";
          cur = Block{file.filename().string(), static_cast<int>(out.size()), n, attr.substr(4), {}};
        }
      continue;
    }
    if (fence) {
      inFence = false;
      if (marked) out.push_back(cur);
      continue;
    }
    if (marked) cur.code += line + "\n";
  }
  return out;
}

std::vector<Block> allBlocks() {
  std::vector<Block> out;
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(kContent))
    if (e.path().extension() == ".md") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto &f : files)
    for (Block &b : blocksOf(f)) out.push_back(std::move(b));
  return out;
}

// The code without comments and with white space runs made one blank: what must agree
// between the two languages.
std::string program(const std::string &code) {
  std::string out;
  bool space = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < code.size() && code[j] != c) j += code[j] == '\\' ? 2 : 1;
      out += code.substr(i, j + 1 - i);
      i = j;
      space = false;
      continue;
    }
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
      while (i < code.size() && code[i] != '\n') ++i;
      space = true;
      continue;
    }
    if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
      const size_t end = code.find("*/", i + 2);
      i = end == std::string::npos ? code.size() : end + 1;
      space = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = true;
      continue;
    }
    if (space && !out.empty()) out += ' ';
    space = false;
    out += c;
  }
  return out;
}

class CoursePrograms : public ::testing::TestWithParam<Block> {};

TEST_P(CoursePrograms, BuildsAndRunsASecond) {
  const Block &b = GetParam();
  const auto stand = standFromName(b.stand);
  ASSERT_TRUE(stand) << b.file << ":" << b.line << ": no stand " << b.stand;
  std::string error;
  frame::Options opt;
  opt.stand = *stand;
  opt.ru = b.file.find(".en.md") == std::string::npos;
  auto session = frame::prepare(opt, error);
  ASSERT_TRUE(session) << error;
  const frame::RunResult r = frame::run(*session, b.code, 1000);
  std::string errors;
  for (const SbMessage &m : r.messages)
    if (m.kind == MsgKind::error) errors += "\n  " + m.toString();
  ASSERT_TRUE(session->machine) << b.file << ":" << b.line << " does not build:" << errors;
  EXPECT_NE(session->machine->state, VmState::error) << b.file << ":" << b.line << errors;
  EXPECT_TRUE(errors.empty()) << b.file << ":" << b.line << errors;
}

std::string blockName(const ::testing::TestParamInfo<Block> &info) {
  std::string name = info.param.file.substr(0, info.param.file.size() - 3) + "_" + std::to_string(info.param.index);
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Course, CoursePrograms, ::testing::ValuesIn(allBlocks()), blockName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(CoursePrograms);

TEST(CourseProgramsBothLanguages, SameProgramsOnTheSameStands) {
  for (const auto &e : fs::directory_iterator(kContent)) {
    const std::string name = e.path().filename().string();
    if (e.path().extension() != ".md" || name.find(".en.md") != std::string::npos) continue;
    const fs::path en = kContent / (name.substr(0, name.size() - 3) + ".en.md");
    if (!fs::exists(en)) continue;
    const auto ru = blocksOf(e.path()), other = blocksOf(en);
    ASSERT_EQ(ru.size(), other.size()) << name << ": the languages mark different numbers of programs";
    for (size_t i = 0; i < ru.size(); ++i) {
      EXPECT_EQ(ru[i].stand, other[i].stand) << name << " program " << i;
      EXPECT_EQ(program(ru[i].code), program(other[i].code)) << name << " program " << i << " differs beyond comments";
    }
  }
}

// A section of the microcontroller, bus or device tracks teaches a peripheral, so it
// holds a program the reader can run.
TEST(CourseProgramsBothLanguages, EveryPeripheralSectionHasOne) {
  auto manifest = content::parseManifest(slurp(kContent.parent_path() / "manifest.json"));
  ASSERT_TRUE(manifest.ok()) << manifest.error().message;
  int checked = 0;
  for (const content::Section &s : manifest->sections) {
    if (s.track != "mcu" && s.track != "bus" && s.track != "dev") continue;
    ++checked;
    EXPECT_FALSE(blocksOf(kContent / s.file).empty()) << s.id << " has no marked program";
  }
  EXPECT_GT(checked, 40);
}

}  // namespace
