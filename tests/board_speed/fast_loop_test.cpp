// The fast loop runs calls, returns, array access, loops and switches in its own laid-out
// form; the one-by-one loop is the reference. A program run in one piece, in slices of a
// few instructions and line by line must end in the same machine: state, time, pc, line,
// variables, arrays and messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/machine.h"
#include "board/signal_gen.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

struct Outcome {
  VmState state = VmState::ready;
  int64_t cycles = 0, pc = 0, line = 0;
  std::vector<int64_t> globals;
  std::vector<std::vector<int64_t>> arrays;
  std::vector<std::string> messages;
};

// slice 0: one runUntil for everything; -1: line by line; else runUntil with that budget.
Outcome run(const Program &program, int64_t slice) {
  SignalGen gen;
  Board board(gen, Stand::leds);
  Machine m(program, board);
  // A broken loop may run away: a simulated second is far more than any case needs.
  constexpr int64_t kEnd = 72'000'000;
  for (int i = 0; i < 2'000'000 && m.state == VmState::ready && m.cycles < kEnd; ++i) {
    if (slice < 0) m.step();
    else m.runUntil(kEnd, slice ? slice : int64_t{1} << 40);
  }
  Outcome o{m.state, m.cycles, m.pc, m.line, m.globals, m.arrays, {}};
  for (const auto &msg : m.takeMessages())
    o.messages.push_back(std::string(msgKindName(msg.kind)) + " " + std::to_string(msg.line) + " " + msg.en);
  return o;
}

// A function with many scalar locals, called recursively, outgrows the locals the
// machine starts with.
std::string manyLocals() {
  std::string f = "int deep(int n) {\n";
  for (int i = 0; i < 24; ++i) f += "  int v" + std::to_string(i) + " = n + " + std::to_string(i) + ";\n";
  f += "  if (n == 0) return v23;\n  return deep(n - 1) + v0 - v23;\n}\n";
  return f;
}

struct Case {
  const char *name;
  std::string code;
  VmState end;
  const char *message;  // part of the last message
};

const std::vector<Case> &cases() {
  static const std::vector<Case> kCases = {
      {"calls_and_arrays",
       R"(#include "stm32f10x.h"
uint32_t s = 0;
uint32_t g[16];
int fib(int n) {
  if (n < 2) return n;
  return fib(n - 1) + fib(n - 2);
}
int sum(int a, int b, int c, int d, int e) {
  int t = a + b;
  int u = c * d;
  return t + u - e;
}
int local(int k) {
  int buf[8];
  for (int i = 0; i < 8; i++) buf[i] = i * k;
  return buf[k & 7];
}
int main(void) {
  for (int i = 0; i < 16; i++) g[i] = fib(i % 9);
  SystemClock_Config();
  for (int i = 0; i < 200; i++) {
    s += sum(i, 2, 3, i, 5) ^ local(i);
    s ^= g[i & 15] << 1;
    g[(i + 3) & 15] = s;
  }
  return 0;
}
)",
       VmState::halted, "main() returned"},
      {"loops_and_switch",
       R"(#include "stm32f10x.h"
uint32_t s = 0;
int main(void) {
  int st = 0;
  uint32_t i = 0;
  while (i < 300) {
    i++;
    if ((i & 7) == 3) continue;
    switch (st) {
      case 0: s += i; st = 1; break;
      case 1: s ^= i << 2; st = (s & 1) ? 2 : 3; break;
      case 2: s = s * 3; st = 3; break;
      default: s -= i >> 1; st = 0; break;
    }
    if (s == 12345) break;
  }
  int k = 0;
  do { s += k; k += 3; } while (k < 40);
  return 0;
}
)",
       VmState::halted, "main() returned"},
      {"read_past_the_end",
       R"(#include "stm32f10x.h"
uint32_t g[16];
uint32_t s = 0;
uint32_t get(int i) {
  return g[i];
}
int main(void) {
  for (int i = 0; i < 20; i++) {
    s += get(i) + 1;
  }
  return 0;
}
)",
       VmState::error, "index out of bounds: 16"},
      {"local_store_past_the_end",
       R"(#include "stm32f10x.h"
uint32_t s = 0;
int fill(int n) {
  int a[10];
  for (int i = 0; i <= n; i++) a[i] = i;
  return a[n / 2];
}
int main(void) {
  for (int n = 1; n < 12; n++) s += fill(n);
  return 0;
}
)",
       VmState::error, "index out of bounds: 10"},
      {"recursion_too_deep",
       R"(#include "stm32f10x.h"
uint32_t s = 0;
int down(int n) {
  if (n == 0) return 0;
  return 1 + down(n - 1);
}
int main(void) {
  s = down(40);
  s += down(70);
  return 0;
}
)",
       VmState::error, "Calls nested too deep"},
      {"locals_grow",
       "#include \"stm32f10x.h\"\nuint32_t s = 0;\n" + manyLocals() +
           "int main(void) {\n  s = deep(60);\n  s += deep(10);\n  return 0;\n}\n",
       VmState::halted, "main() returned"},
      {"division_by_constants",
       R"(#include "stm32f10x.h"
int32_t s = 0;
uint32_t u = 0;
int32_t g = -7;
uint32_t ug = 4000000000u;
int main(void) {
  int32_t low = (int32_t)0x80000000u;
  for (int i = -40; i < 40; i++) {
    int a = i * 123457;
    s += a / 7 + a % 7 - a / -1 + a % -1 + a / -3;
    s ^= g / 3 + g % -5;
    u += (uint32_t)a / 10u + (uint32_t)a % 10u;
    u ^= ug / 7u + ug % 1000u;
    s += low / -1 + low % -1;
    int q = a % 9;
    q = q / 2;
    s += q;
    g = g * 5 / 3;
    ug = ug / 3u + 1u;
  }
  return 0;
}
)",
       VmState::halted, "main() returned"},
      {"division_by_zero_in_a_call",
       R"(#include "stm32f10x.h"
int32_t s = 0;
int ratio(int a, int b) {
  return a / b;
}
int main(void) {
  for (int i = 5; i > -3; i--) s += ratio(100, i);
  return 0;
}
)",
       VmState::error, "Division by zero"},
  };
  return kCases;
}

TEST(FastLoop, InOnePieceInSlicesAndLineByLineAlike) {
  for (const Case &c : cases()) {
    SCOPED_TRACE(c.name);
    Program program = compileC(c.code);
    const Outcome whole = run(program, 0);
    EXPECT_EQ(whole.state, c.end);
    ASSERT_FALSE(whole.messages.empty());
    EXPECT_NE(whole.messages.back().find(c.message), std::string::npos) << whole.messages.back();
    for (int64_t slice : {int64_t{-1}, int64_t{1}, int64_t{2}, int64_t{7}, int64_t{50}}) {
      SCOPED_TRACE(slice);
      const Outcome o = run(program, slice);
      EXPECT_EQ(o.state, whole.state);
      EXPECT_EQ(o.cycles, whole.cycles);
      EXPECT_EQ(o.pc, whole.pc);
      EXPECT_EQ(o.line, whole.line);
      EXPECT_EQ(o.globals, whole.globals);
      EXPECT_EQ(o.arrays, whole.arrays);
      EXPECT_EQ(o.messages, whole.messages);
    }
  }
}

}  // namespace
