// The headless tool's search and stem on the fixtures (the golden cases cover the same
// through the shared runner).
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "util.h"

namespace {
std::string run(const std::string &args, int *rc) {
  std::string cmd = std::string("'") + VOLTARIA_CLI_PATH + "' " + args + " 2>/dev/null";
  FILE *p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  *rc = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return out;
}
}  // namespace

TEST(Cli, SearchAndStemOnFixtures) {
  std::string assets = "--assets '" + fixtureAssets() + "' ";
  struct Case {
    std::string args, out;
    int rc;
  } cases[] = {
      {"stem полями", "полям\n", 0},
      {"search " + assets + "регистры", "66\tgpio\t0\n15\tapp-a\t0\n", 0},
      {"search " + assets + "brr", "64\tusart\t1\n", 0},
      {"search " + assets + "--lang en meeting", "60\tintro\t0\n", 0},
      {"search " + assets + "' x '", "", 0},
      {"search --assets /nonexistent-voltaria таймер", "", 1},
      {"search --lang de таймер", "", 2},
  };
  for (auto &c : cases) {
    int rc = 0;
    EXPECT_EQ(run(c.args, &rc), c.out) << c.args;
    EXPECT_EQ(rc, c.rc) << c.args;
  }
}
