// Compiled programs run on a small reference interpreter; expression semantics are
// compared with the host C compiler.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mini_vm.h"

using namespace sandbox;
using toolchain_test::MiniVm;

namespace {

// Compiles small C programs with compileC, runs each on its own MiniVm and checks the globals,
// dropped values or register writes it leaves behind. One table of expressions, read from a
// fixture, is used twice: against the interpreter, and against the host's cc, so the expected
// values are themselves checked. The remaining tests feed damaged source to the compiler, which
// may accept it or throw SandboxError, and start the command-line program on a FIFO.
struct ExprCase {
  std::string decls, expr;
  int64_t value;
};

// Rows are declarations, expression and expected value, split at the first two tabs; blank lines
// and lines starting with # are skipped. std::stoll throws if the last field does not start with a
// number, which fails the calling test.
std::vector<ExprCase> exprCases() {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/toolchain/expr_cases.tsv");
  std::vector<ExprCase> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    // For "a<tab>b<tab>5", t1 is 1 and t2 is 3, so the fields are substr(0, 1), substr(2, 1) and
    // the rest from 4. An empty declarations field still needs its tab.
    size_t t1 = line.find('\t'), t2 = line.find('\t', t1 + 1);
    out.push_back({line.substr(0, t1), line.substr(t1 + 1, t2 - t1 - 1), std::stoll(line.substr(t2 + 1))});
  }
  return out;
}

}  // namespace

TEST(HostCompare, ExpressionsMatchTheHostCompiler) {
  const auto cases = exprCases();
  // A fixture that cannot be opened yields no rows, and the loop below would then pass without
  // comparing anything.
  ASSERT_GT(cases.size(), 80u);
  for (const ExprCase &c : cases) {
    // The value of the last expression statement is the one its POP drops.
    Program p = compileC("int main(void) { " + c.decls + " (" + c.expr + "); }");
    MiniVm vm(p);
    ASSERT_TRUE(vm.run()) << c.expr << ": " << vm.error;
    ASSERT_TRUE(vm.lastPop.has_value());
    EXPECT_EQ(*vm.lastPop, c.value) << c.decls << " " << c.expr;
  }
}

TEST(HostCompare, TableMatchesTheHostCompiler) {
  // Regenerates the expected values with the system C compiler, when there is one.
  if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no host C compiler";
  // The process id keeps test processes running at the same time out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("voltaria_expr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream src(dir / "cases.c");
  src << "#include <stdio.h>\n#include <stdint.h>\nint main(void) {\n";
  const auto cases = exprCases();
  // Each case gets its own block, so declarations and host_value can repeat between cases. The
  // cast to long long makes every result match the %lld format, whatever type the expression has.
  for (const ExprCase &c : cases)
    src << "{ " << c.decls << " long long host_value = (long long)(" << c.expr << "); printf(\"%lld\\n\", host_value); }\n";
  src << "return 0; }\n";
  // Closing flushes the buffered source to disk before cc reads it.
  src.close();
  // -fwrapv makes signed overflow wrap instead of being undefined, so such cases have one definite
  // answer. The && runs the program only after a successful build, and the exit status checked
  // below covers both steps.
  const std::string cmd = "cc -O0 -fwrapv -w -o '" + (dir / "cases").string() + "' '" + (dir / "cases.c").string() +
                          "' && '" + (dir / "cases").string() + "' > '" + (dir / "out.txt").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream out(dir / "out.txt");
  // Output lines pair with cases by position alone, so both loops must walk the table in the same
  // order.
  for (const ExprCase &c : cases) {
    long long v = 0;
    ASSERT_TRUE(out >> v);
    EXPECT_EQ(v, c.value) << c.decls << " " << c.expr;
  }
  std::filesystem::remove_all(dir);
}

namespace {

// Uses EXPECT rather than ASSERT because a fatal assertion can only stand in a function returning
// void. After a failed run the caller therefore still goes on to its own checks.
MiniVm &runOk(MiniVm &vm) {
  EXPECT_TRUE(vm.run()) << vm.error;
  EXPECT_TRUE(vm.halted);
  return vm;
}

}  // namespace

TEST(Execution, ProgramsComputeTheirResults) {
  // Some results hinge on one rule. The switch case adds 11, 10, 1000, 1100 and 1000 for k = 0 to
  // 4, fall-through included, giving 3121. Storing 70000 in a uint16_t leaves 4464, plus the
  // pointer difference 3 is 4467. The array declared inside a loop must start from zeros on each
  // pass: 5 + 5 + 5 = 15, where kept contents would give 5 + 10 + 15 = 30.
  struct Case {
    const char *src;
    const char *global;
    int64_t value;
  } cases[] = {
      {"int r; int fact(int n) { if (n <= 1) return 1; return n * fact(n - 1); }\n"
       "int main(void) { r = fact(10); }", "r", 3628800},
      {"int r; uint8_t buf[8] = {1, 2, 3};\n"
       "int main(void) { for (int i = 0; i < 8; i++) r += buf[i] * i; }", "r", 8},
      {"int r;\nint main(void) { const char *s = \"hello\"; while (*s) { r++; s++; } }", "r", 5},
      {"int r;\nint main(void) { char m[6] = \"abc\"; uint8_t *p = m; p[3] = 'd'; r = m[3] + sizeof(m); }", "r", 106},
      {"int r;\nint main(void) { for (int i = 0; i < 10; i++) { if (i == 3) continue; if (i == 7) break; r += i; } }",
       "r", 18},
      {"int r;\nint main(void) { int i = 0; do { r += 2; i++; if (i > 3) break; } while (1); }", "r", 8},
      {"int r;\nint main(void) { for (int k = 0; k < 5; k++) switch (k) { case 0: r += 1; case 1: r += 10; break; "
       "case 3: r += 100; default: r += 1000; } }", "r", 3121},
      {"int r; int counter(void) { static int n; n++; return n; }\n"
       "int main(void) { counter(); counter(); r = counter(); }", "r", 3},
      {"int r;\nint main(void) { for (int i = 0; i < 3; i++) { int a[4]; a[i] += 5; r += a[0] + a[1] + a[2]; } }", "r",
       15},
      {"int r; GPIO_InitTypeDef g = {.Pin = GPIO_PIN_5, 7, .Speed = GPIO_SPEED_FREQ_HIGH};\n"
       "void set(GPIO_InitTypeDef *p) { p->Pull = GPIO_PULLUP; }\n"
       "int main(void) { set(&g); r = g.Pin + g.Mode * 1000 + g.Pull * 100000 + g.Speed * 10000000; }", "r", 30107032},
      {"int r; uint16_t w[5];\nint main(void) { uint16_t *p = w, *q = &w[3]; r = q - p; *q = 70000; r += w[3]; }", "r",
       4467},
      {"int r;\nint main(void) { int x = 1; { int x = 2; r = x; } r = r * 10 + x; }", "r", 21},
      {"int r; int sum(const uint8_t *d, int n) { int s = 0; while (n--) s += *d++; return s; }\n"
       "int main(void) { uint8_t v[] = {10, 20, 30}; r = sum(v, 3); }", "r", 60},
      {"int r;\nint main(void) { uint8_t a = 5; r = (a > 3 && a < 10) + (a == 4 || a == 5) * 2 + !a * 4; }", "r", 3},
      {"#define SQ(x) ((x)*(x))\nint r;\nint main(void) { r = SQ(3 + 1) + sizeof(uint16_t); }", "r", 18},
      {"int r; int g(void) { return 41; }\nint main(void) { r = 1; r = r ? g() + 1 : 0; }", "r", 42},
  };
  for (const Case &c : cases) {
    Program p = compileC(c.src);
    MiniVm vm(p);
    runOk(vm);
    EXPECT_EQ(vm.global(c.global), c.value) << c.src;
  }
}

TEST(Execution, ANameIsInScopeFromTheEndOfItsDeclarator) {
  // Its own initialiser already sees the new variable, not an outer one of that name.
  struct Case {
    const char *src;
    int64_t r;
  } cases[] = {
      {"int r;\nint main(void) { int a = 3; { int a = a = 4; } r = a; }", 3},
      {"int r;\nint main(void) { int a = 0 && a; r = a + 5; }", 5},
      {"int r;\nint main(void) { int a = 7; { uint8_t a = sizeof a; r = a; } }", 1},
      {"int r;\nint main(void) { int i = 9; for (uint8_t i = sizeof i; i < 3; i++) r += i; r = r * 10 + i; }", 39},
      {"int r; uint8_t n = 9;\nint f(void) { static int n = sizeof n; return n; }\nint main(void) { r = f() * 10 + n; }",
       49},
      {"int r;\nint f(int a) { { int a = a = 9; } return a; }\nint main(void) { r = f(2); }", 2},
      {"int r;\nint main(void) { int a = 1, b = a + 1; r = b; }", 2},
  };
  // The sizeof cases show which variable was seen. In f, sizeof n is 4 for the inner int, so r = 4
  // * 10 + 9 = 49; the outer uint8_t would give 19. In the for case i starts at 1, r becomes 1 + 2
  // = 3, and the outer i is still 9 afterwards, hence 39.
  for (const Case &c : cases) {
    Program p = compileC(c.src);
    MiniVm vm(p);
    runOk(vm);
    EXPECT_EQ(vm.global("r"), c.r) << c.src;
  }
}

TEST(Execution, StringInitialiserAndRegisterWrites) {
  Program p = compileC("char msg[] = \"Hi!\";\nint main(void) {\n for (int i = 0; msg[i]; i++) USART1->DR = msg[i];\n"
                       " CAN1->sTxMailBox[1].TDLR = 0x55;\n NVIC->ISER[(TIM2_IRQn) >> 5] = 1 << (TIM2_IRQn & 31);\n}");
  MiniVm vm(p);
  runOk(vm);
  EXPECT_EQ(vm.globalArray("msg"), (std::vector<int64_t>{'H', 'i', '!', 0}));
  // Three characters, the mailbox word and the ISER word make five writes; the terminating zero
  // ends the loop before it is sent.
  ASSERT_EQ(vm.regWrites.size(), 5u);
  EXPECT_EQ(vm.regWrites[0], (std::pair<int64_t, int64_t>{0x40013804, 'H'}));
  // Mailboxes start at offset 0x180 and take 16 bytes each, so index 1 adds 16, and TDLR lies 8
  // bytes into its mailbox.
  EXPECT_EQ(vm.regWrites[3], (std::pair<int64_t, int64_t>{0x40006400 + 0x180 + 16 + 8, 0x55}));
  // TIM2_IRQn is 28: 28 >> 5 selects ISER[0] and 28 & 31 selects bit 28.
  EXPECT_EQ(vm.regWrites[4], (std::pair<int64_t, int64_t>{0xE000E100, 1 << 28}));
}

TEST(Robustness, MutatedProgramsOnlyEverFailWithASandboxError) {
  // Untrusted input: damaged programs are rejected with a build error, never a crash.
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/toolchain/blink.c");
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string seed = ss.str() +
                           "\nint sum(const uint8_t *d, int n) { int s = 0; while (n--) s += *d++; return s; }\n"
                           "void TIM2_IRQHandler(void) { switch (TIM2->SR & 3) { case 1: TIM2->SR = 0; break; } }\n";
  const char *frags[] = {"(", ")", "{", "}", "[", "]", "*", "&", "->", ".", ";", "'", "\"", "\\",
                         "#define X X X\n", "#if 0\n", "#endif\n", "0x", "'\\x", "++", "case 1:", "sizeof(",
                         "NVIC->ISER[", "4294967296", "\xd0\xaf", "\xff", "/*"};
  // The fixed seed makes each run try the same 400 programs, so a failure can be repeated.
  std::mt19937 rng(7);
  int rejected = 0;
  for (int i = 0; i < 400; ++i) {
    std::string s = seed;
    // One to five edits per program, each inserting a fragment, erasing up to 8 bytes or
    // overwriting one byte. Five erasures remove at most 40 bytes, less than the text appended to
    // seed, so s.size() is not zero in the modulo.
    for (int m = 0, muts = 1 + static_cast<int>(rng() % 5); m < muts; ++m) {
      const size_t pos = rng() % s.size();
      switch (rng() % 3) {
        case 0: s.insert(pos, frags[rng() % std::size(frags)]); break;
        case 1: s.erase(pos, 1 + rng() % 8); break;
        default: s[pos] = static_cast<char>(rng() % 128); break;
      }
    }
    try {
      compileC(s);
    } catch (const SandboxError &e) {
      ++rejected;
      EXPECT_FALSE(e.ru.empty());
      EXPECT_FALSE(e.en.empty());
    }
  }
  // Guards against mutations so mild that the error paths are hardly exercised.
  EXPECT_GT(rejected, 100);
}

TEST(Cli, ReadsOnlyRegularFiles) {
  // A FIFO is refused at once instead of being waited on.
  const auto dir = std::filesystem::temp_directory_path() / ("voltaria_fifo_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string fifo = (dir / "prog.c").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Cmd {
    // Command-line text placed before and after the quoted path; after brings its own leading
    // space.
    const char *before, *after;
  } cmds[] = {{"compile", ""}, {"run --stand leds --ms 10", ""}, {"practicum check --code", " pr_an_gain"}};
  for (const auto &[cmd, after] : cmds) {
    const std::string err = (dir / "err.txt").string();
    // Nothing opens the FIFO for writing, so a blocking open would hang; timeout turns that into
    // exit status 124.
    const std::string line = "timeout 20 '" + std::string(VOLTARIA_CLI_PATH) + "' " + cmd + " '" + fifo + "'" +
                             after + " >/dev/null 2>'" + err + "'";
    const int status = std::system(line.c_str());
    // The exit status is meaningful only if the shell ended normally.
    ASSERT_TRUE(WIFEXITED(status)) << cmd;
    EXPECT_EQ(WEXITSTATUS(status), 2) << cmd;  // a usage error, not the timeout's 124
    std::ifstream in(err);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(text.find("cannot read"), std::string::npos) << cmd << ": " << text;
  }
  std::filesystem::remove_all(dir);
}
