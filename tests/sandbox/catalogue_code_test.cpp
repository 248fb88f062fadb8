// Every catalogue example, in both languages, compiles to exactly the code recorded in
// catalogue_code_digests.txt: a change to the toolchain that should only refuse invalid
// programs or mend a fault must leave the code of every valid example alone.
//
// Examples added after the file was made are not compared until it is regenerated.
// To regenerate it (only when a change of code is intended):
//   VOLTARIA_CODE_REGEN=1 build/tests/test_sandbox --gtest_filter='CatalogueCode.*'
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

class Fnv {
 public:
  Fnv &operator<<(const std::string &s) {
    for (unsigned char c : s) mix(c);
    mix('\n');
    return *this;
  }
  Fnv &operator<<(int64_t v) { return *this << std::to_string(v); }
  uint64_t value() const { return h_; }

 private:
  void mix(unsigned char c) {
    h_ ^= c;
    h_ *= 1099511628211ull;
  }
  uint64_t h_ = 14695981039346656037ull;
};

// All of a compiled program that the machine reads, or the error that stopped the build.
std::string codeDigest(const std::string &source) {
  Fnv d;
  try {
    const Program p = compileC(source);
    for (const std::string &line : disassemble(p)) d << line;
    d << "names";
    for (const std::string &n : p.names) d << n;
    d << "funcs";
    for (const FuncInfo &f : p.funcs) d << f.name << int64_t{f.params} << f.addr << int64_t{f.locals};
    d << "globals" << int64_t{p.globalCount};
    for (const auto &[n, s] : p.globalSlots) d << n << int64_t{s};
    d << "ro";
    for (const auto &a : p.roArrays) {
      d << static_cast<int64_t>(a.size());
      for (int64_t v : a) d << v;
    }
    d << "irq";
    for (const auto &[irq, f] : p.irqHandlers) d << int64_t{irq} << int64_t{f};
  } catch (const SandboxError &e) {
    d << "error" << int64_t{e.line} << e.en;
  }
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(d.value()));
  return buf;
}

std::map<std::string, std::string> readGolden() {
  std::map<std::string, std::string> out;
  std::ifstream in(VOLTARIA_CODE_GOLDEN);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string key, digest;
    if (s >> key >> digest) out[key] = digest;
  }
  return out;
}

}  // namespace

TEST(CatalogueCode, EveryExampleKeepsItsCode) {
  std::map<std::string, std::string> now;
  for (const SandboxExample &e : catalogue())
    for (bool ru : {true, false}) now[e.id + (ru ? "/ru" : "/en")] = codeDigest(e.code(ru));

  if (std::getenv("VOLTARIA_CODE_REGEN")) {
    std::ofstream out(VOLTARIA_CODE_GOLDEN);
    out << "# Code digests of every catalogue example, key <id>/<ru|en>. Regenerate with\n"
           "# VOLTARIA_CODE_REGEN=1 (see catalogue_code_test.cpp).\n";
    for (const SandboxExample &e : catalogue())
      for (const char *lang : {"/ru", "/en"}) out << e.id << lang << ' ' << now[e.id + lang] << '\n';
    GTEST_SKIP() << "digests written to " << VOLTARIA_CODE_GOLDEN;
  }

  const auto golden = readGolden();
  ASSERT_FALSE(golden.empty()) << "no digests at " << VOLTARIA_CODE_GOLDEN;
  int compared = 0;
  for (const auto &[key, digest] : golden) {
    auto it = now.find(key);
    if (it == now.end()) continue;  // an example renamed or removed since
    EXPECT_EQ(it->second, digest) << key << ": the compiled code changed";
    ++compared;
  }
  EXPECT_GT(compared, 0);
  for (const auto &[key, digest] : now)
    if (!golden.count(key)) std::printf("  (no recorded code for %s yet)\n", key.c_str());
}
