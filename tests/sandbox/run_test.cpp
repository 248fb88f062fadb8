#include <gtest/gtest.h>

#include "board/machine.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

constexpr int64_t kMs = 72'000;

// Compiles a program and runs it headless on a fresh board, as the sandbox does.
struct Headless {
  SignalGen gen;
  Board board;
  Program program;
  Machine machine;
  Headless(std::string_view source, Stand stand = Stand::leds)
      : board(gen, stand), program(compileC(source)), machine(program, board) {
    board.enableCapture();
  }
  void runTo(int64_t ticks) {
    for (int i = 0; i < 100000 && machine.cycles < ticks; ++i) {
      machine.runUntil(ticks, 150'000);
      if (machine.state == VmState::halted || machine.state == VmState::error) break;
    }
  }
  const EdgeLog &pin(int port, int n) { return board.capture->logs[port * 16 + n]; }
  std::vector<std::string> keys() {
    std::vector<std::string> k;
    for (auto &m : machine.takeMessages())
      if (m.key) k.push_back(*m.key);
    return k;
  }
};

std::string code(const char *id, bool ru = true) { return findExample(id)->code(ru); }

}  // namespace

TEST(LedsExamples, BlinkRegsTogglesEvery500ms) {
  for (bool ru : {true, false}) {
    Headless h(code("blink_regs", ru));
    h.runTo(3200 * kMs);
    const auto &pc13 = h.pin(2, 13);
    ASSERT_GE(pc13.size(), 8u);
    // Once the pin is set up, every change is 500 ms after the previous one (plus a few
    // instructions at 8 MHz).
    for (size_t i = pc13.size() - 5; i < pc13.size(); ++i) {
      int64_t dt = pc13.times[i] - pc13.times[i - 1];
      EXPECT_GE(dt, 500 * kMs);
      EXPECT_LT(dt, 500 * kMs + 1000);
    }
    EXPECT_EQ(h.machine.state, VmState::waiting);
    EXPECT_TRUE(h.machine.takeMessages().empty());
  }
}

TEST(LedsExamples, BlinkHalAt72MHz) {
  Headless h(code("blink_hal"));
  h.runTo(1600 * kMs);
  EXPECT_EQ(h.board.clockMhz, 72);
  const auto &pc13 = h.pin(2, 13);
  ASSERT_GE(pc13.size(), 6u);
  for (size_t i = pc13.size() - 3; i < pc13.size(); ++i) EXPECT_NEAR(pc13.times[i] - pc13.times[i - 1], 250 * kMs, 100);
}

TEST(LedsExamples, CounterAndRunningLight) {
  Headless c(code("counter"));
  const uint32_t digits[] = {0x3F, 0x06, 0x5B, 0x4F};
  for (int d = 0; d < 4; ++d) {
    c.runTo((1000 * d + 500) * kMs);
    EXPECT_EQ(c.board.segments(), digits[d]) << d;
  }
  Headless r(code("running", false));
  for (int s = 0; s < 9; ++s) {
    r.runTo((100 * s + 50) * kMs);
    EXPECT_EQ(r.board.segments(), 1u << (s % 8)) << s;
  }
}

TEST(LedsExamples, ButtonLightsPa8) {
  Headless h(code("button"));
  h.runTo(50 * kMs);
  EXPECT_FALSE(h.board.ledPa8());
  h.board.button = true;
  h.machine.poke();
  h.runTo(100 * kMs);
  EXPECT_TRUE(h.board.ledPa8());
  h.board.button = false;
  h.runTo(150 * kMs);
  EXPECT_FALSE(h.board.ledPa8());
  EXPECT_TRUE(h.keys().empty());
}

TEST(LedsExamples, MistakesRaiseTheirHints) {
  Headless nc(code("no_clock"));
  nc.runTo(2000 * kMs);
  EXPECT_EQ(nc.keys(), std::vector<std::string>{"clk:C"});
  EXPECT_EQ(nc.pin(2, 13).size(), 0u);
  EXPECT_FALSE(nc.board.ledPc13());

  Headless fl(code("floating", false));
  fl.runTo(2000 * kMs);
  EXPECT_EQ(fl.keys(), std::vector<std::string>{"float:B12"});
  EXPECT_GT(fl.pin(0, 8).size(), 4u);  // the LED flashes by itself
}

TEST(Run, DivisionByZeroStopsWithItsLine) {
  Headless h("int main(void) {\n  int a = 0;\n  int b = 5 / a;\n  return b;\n}\n");
  h.runTo(10 * kMs);
  EXPECT_EQ(h.machine.state, VmState::error);
  auto msgs = h.machine.takeMessages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, MsgKind::error);
  EXPECT_EQ(msgs[0].line, 3);
  EXPECT_EQ(msgs[0].ru, "Деление на ноль");
  EXPECT_EQ(msgs[0].en, "Division by zero");
}

TEST(Run, NegativeDelayEndsAtOnce) {
  Headless h("int main(void) {\n  HAL_Delay(-5);\n  delay_us(-1);\n  return 0;\n}\n");
  h.runTo(10 * kMs);
  EXPECT_EQ(h.machine.state, VmState::halted);
  EXPECT_LT(h.machine.cycles, kMs);
}

TEST(Run, MultiplicationWrapsLikeC) {
  Headless h(
      "int r1; uint32_t r2; int r3;\n"
      "int main(void) {\n"
      "  int a = 100000; r1 = a * a;\n"
      "  uint32_t b = 4294967295u; r2 = b * b;\n"
      "  int c = -46341; r3 = c * c;\n"
      "  return 0;\n}\n");
  h.runTo(10 * kMs);
  ASSERT_EQ(h.machine.state, VmState::halted);
  int32_t a = 100000, c = -46341;
  EXPECT_EQ(*h.machine.global("r1"), static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(a)));
  EXPECT_EQ(*h.machine.global("r2"), 1);
  EXPECT_EQ(*h.machine.global("r3"), static_cast<int32_t>(static_cast<uint32_t>(c) * static_cast<uint32_t>(c)));
}

TEST(Run, FusedStepsMatchOneByOne) {
  // The same program run with a large budget and one instruction at a time must end in
  // the same place: same time, counters, line and variables, at an odd target tick.
  const char *src =
      "uint32_t iter = 0; uint32_t sum = 0; int neg = 0; uint8_t small = 0;\n"
      "int main(void) {\n"
      "  uint32_t x = 1;\n"
      "  while (1) {\n"
      "    x = x * 1103515245u + 12345u;\n"
      "    sum = sum + (x >> 16);\n"
      "    neg = -(int)(x & 0xFF) + (sum < 1000u);\n"
      "    small = small + 3;\n"
      "    if ((iter & 7u) == 3u) { sum ^= 0x55u; }\n"
      "    iter++;\n"
      "  }\n"
      "}\n";
  for (int64_t target : {12'345, 100'003, 777'777}) {
    Headless fast(src), slow(src);
    fast.machine.runUntil(target, 1'000'000'000);
    int64_t n = 0;
    for (int i = 0; i < 10'000'000 && slow.machine.cycles < target; ++i) n += slow.machine.runUntil(target, 1);
    EXPECT_EQ(fast.machine.cycles, slow.machine.cycles) << target;
    EXPECT_EQ(fast.machine.pc, slow.machine.pc) << target;
    EXPECT_EQ(fast.machine.line, slow.machine.line) << target;
    for (const char *g : {"iter", "sum", "neg", "small"})
      EXPECT_EQ(*fast.machine.global(g), *slow.machine.global(g)) << g << " at " << target;
    EXPECT_GT(*fast.machine.global("iter"), 10);
  }
}

TEST(Run, GpioBuiltins) {
  Headless h(
      "uint32_t r1; uint32_t r2; uint32_t r3;\n"
      "int main(void) {\n"
      "  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_0, 1);\n"  // port A not clocked yet: one hint
      "  HAL_GPIO_WritePin(GPIOA, GPIO_PIN_1, 1);\n"
      "  __HAL_RCC_GPIOA_CLK_ENABLE();\n"
      "  GPIOA->CRL = 0x44442222;\n"
      "  GPIOA->ODR = 0x5;\n"
      "  HAL_GPIO_TogglePin(GPIOA, GPIO_PIN_0 | GPIO_PIN_1 | GPIO_PIN_2 | GPIO_PIN_3);\n"
      "  r1 = GPIOA->ODR;\n"
      "  r2 = HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_1);\n"
      "  NVIC_EnableIRQ(67);\n"
      "  r3 = NVIC->ISER[2];\n"
      "  return 0;\n}\n");
  h.runTo(10 * kMs);
  ASSERT_EQ(h.machine.state, VmState::halted);
  EXPECT_EQ(*h.machine.global("r1"), 0xA);
  EXPECT_EQ(*h.machine.global("r2"), 1);  // 1, not the pin mask
  EXPECT_EQ(*h.machine.global("r3"), 8);
  EXPECT_EQ(h.keys(), std::vector<std::string>{"clk:A"});
}

TEST(Run, NopAndPriorityAreNoProgress) {
  Headless h(
      "int main(void) {\n"
      "  while (1) {\n"
      "    __NOP();\n"
      "    NVIC_SetPriority(28, 1);\n"
      "  }\n}\n");
  h.runTo(600 * kMs);
  auto msgs = h.machine.takeMessages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, MsgKind::warning);
  EXPECT_TRUE(msgs[0].line == 3 || msgs[0].line == 4);  // the line running at that moment
}
