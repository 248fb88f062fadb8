// A program that asks for more operand stack or array memory than the machine gives
// ends in the error state with a message that names the bound and the line, quickly and
// without taking the memory it asked for.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/machine.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

std::string args(int n, const std::string &each) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + each;
  return s;
}

std::string params(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", int p" : "int p") + std::to_string(i);
  return s;
}

// f(1, …, 1, f(1, …, f(…))) nested `depth` deep.
std::string nestedCall(int n, int depth) {
  std::string s = "0";
  for (int d = 0; d < depth; ++d) s = "f(" + args(n - 1, "1") + ", " + s + ")";
  return s;
}

std::string localArrays(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "  int a" + std::to_string(i) + "[4096];\n";
  return s;
}

const std::string kStackEn = "The operand stack overflowed: it holds over 4096 values — too many arguments in calls nested "
                             "inside each other?";
const std::string kArraysEn =
    "The program's arrays need too much memory: over 20480 elements together, and the STM32F103 has only 20 KB of "
    "RAM. Make the arrays smaller (or the recursion with local arrays shallower)";

// 5 × 4096 elements: the whole budget.
const std::string kFiveArrays = "uint8_t a[4096];\nuint8_t b[4096];\nuint8_t c[4096];\nuint8_t d[4096];\nuint8_t e[4096];\n";

}  // namespace

TEST(MachineLimits, StackAndArrayMemoryBounds) {
  struct Case {
    const char *name;
    std::string code;
    VmState state;
    std::string en;  // the last message's English text when the run fails
    int64_t line;
  };
  const Case cases[] = {
      {"one call with 5000 arguments",
       "int f(" + params(5000) + ") { return p0; }\nint main(void) {\n  f(" + args(5000, "1") + ");\n}\n",
       VmState::error, kStackEn, 3},
      {"nested calls of 207 parameters",
       "int f(" + params(207) + ") { return p0; }\nint main(void) {\n  int x = " + nestedCall(207, 80) + ";\n}\n",
       VmState::error, kStackEn, 3},
      {"nested calls within the bound",
       "int f(" + params(20) + ") { return p0 + p19; }\nint r;\nint main(void) {\n  r = " + nestedCall(20, 60) +
           ";\n}\n",
       VmState::halted, "", 0},
      {"local arrays in deep recursion",
       "void r(int d) {\n" + localArrays(1000) + "  if (d) r(d - 1);\n}\nint main(void) {\n  r(60);\n}\n",
       VmState::error, kArraysEn, 7},
      {"arrays exactly at the budget", kFiveArrays + "int main(void) {\n  a[0] = e[4095];\n}\n", VmState::halted, "",
       0},
      {"one element past the budget", kFiveArrays + "int main(void) {\n  uint8_t f[1];\n  f[0] = a[0];\n}\n",
       VmState::error, kArraysEn, 7},
      {"local arrays freed on return",
       "void r(int d) {\n  int a[300];\n  a[0] = d;\n  if (d) r(d - 1);\n}\nint main(void) {\n"
       "  for (int i = 0; i < 200; i++) r(60);\n}\n",
       VmState::halted, "", 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SignalGen gen;
    Board board(gen, Stand::leds);
    Program program = compileC(c.code);
    Machine m(program, board);
    m.runUntil(72'000'000, int64_t{1} << 40);
    EXPECT_EQ(m.state, c.state);
    auto msgs = m.takeMessages();
    ASSERT_FALSE(msgs.empty());
    if (c.state == VmState::error) {
      EXPECT_EQ(msgs.back().kind, MsgKind::error);
      EXPECT_EQ(msgs.back().en, c.en);
      EXPECT_EQ(msgs.back().line, c.line);
      EXPECT_NE(msgs.back().ru.find(c.en.find("4096") != std::string::npos ? "4096" : "20480"), std::string::npos);
    }
  }
}

// The fused steps of the fast loop stop at the stack's bound exactly where the
// instruction-by-instruction loop does: around the bound, a run in one piece and a run
// of one instruction per call end alike.
TEST(MachineLimits, StackBoundIsExactInFusedSteps) {
  for (int n = 4092; n <= 4098; ++n) {
    SCOPED_TRACE(n);
    for (const char *last : {"x + 1", "x < 3", "g * 3"}) {
      const std::string code = "int g = 2;\nint f(" + params(n) + ") { return p0; }\nint main(void) {\n  int x = 2;\n  f(" +
                               args(n - 1, "1") + ", " + last + ");\n}\n";
      Program program = compileC(code);
      SignalGen gen1, gen2;
      Board b1(gen1, Stand::leds), b2(gen2, Stand::leds);
      Machine whole(program, b1), sliced(program, b2);
      whole.runUntil(72'000'000, int64_t{1} << 40);
      for (int i = 0; i < 100'000 && sliced.state == VmState::ready; ++i) sliced.runUntil(72'000'000, 1);
      EXPECT_EQ(whole.state, sliced.state);
      if (n <= 4094) {
        EXPECT_EQ(whole.state, VmState::halted);
      }
      if (n >= 4097) {
        EXPECT_EQ(whole.state, VmState::error);
      }
      EXPECT_EQ(whole.cycles, sliced.cycles);
      EXPECT_EQ(whole.pc, sliced.pc);
      EXPECT_EQ(whole.takeMessages().back().en, sliced.takeMessages().back().en);
    }
  }
}
