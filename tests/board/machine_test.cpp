#include <gtest/gtest.h>

#include "board/machine.h"

using namespace sandbox;

namespace {

// A hand-assembled program: main is function 0, <init> function 1 (empty).
struct Asm {
  Program p;
  Asm() {
    p.code = {int64_t(Op::CALL), 1, int64_t(Op::CALL), 0, int64_t(Op::HALT)};
    p.funcs = {{"main", 0, 5, 0}, {"<init>", 0, -1, 0}};
  }
  Asm &op(Op o, std::initializer_list<int64_t> args = {}) {
    p.code.push_back(int64_t(o));
    for (auto a : args) p.code.push_back(a);
    return *this;
  }
  int64_t here() const { return static_cast<int64_t>(p.code.size()); }
  // Ends main with "return 0" and adds <init>.
  Program done(int locals = 0) {
    op(Op::PUSH, {0}).op(Op::RET);
    p.funcs[0].locals = locals;
    p.funcs[1].addr = here();
    op(Op::PUSH, {0}).op(Op::RET);
    return p;
  }
  Asm &global(const char *name) {
    p.globalSlots.push_back({name, p.globalCount++});
    return *this;
  }
};

struct VmRun {
  SignalGen gen;
  Board board{gen};
  Program prog;
  Machine m;
  explicit VmRun(Program p, Stand s = Stand::leds) : board(gen, s), prog(std::move(p)), m(prog, board) {}
  void go(int64_t ticks = 72'000'000, int64_t budget = 10'000'000) { m.runUntil(ticks, budget); }
};

// r = a OP(u) b, then halt.
int64_t binop(Op o, int64_t u, int64_t a, int64_t b, VmState *st = nullptr) {
  Asm s;
  s.global("r");
  s.op(Op::PUSH, {a}).op(Op::PUSH, {b});
  if (kOpInfo[int(o)].operands) s.op(o, {u});
  else s.op(o);
  s.op(Op::STG, {0}).op(Op::POP);
  VmRun r(s.done());
  r.go();
  if (st) *st = r.m.state;
  return r.m.global("r").value();
}

}  // namespace

TEST(Machine, ArithmeticTable) {
  struct Case { Op o; int64_t u, a, b, want; } cases[] = {
      {Op::ADD, 0, 2147483647, 1, -2147483648LL},
      {Op::ADD, 1, 2147483647, 1, 2147483648LL},
      {Op::SUB, 1, 0, 1, 4294967295LL},
      {Op::MUL, 0, 65536, 65536, 0},
      {Op::MUL, 0, -3, 4294967295LL, 3},
      {Op::MUL, 1, 4294967295LL, 4294967295LL, 1},
      {Op::DIV, 0, -7, 2, -3},
      {Op::MOD, 0, -7, 2, -1},
      {Op::DIV, 0, -2147483648LL, -1, -2147483648LL},
      {Op::MOD, 0, -2147483648LL, -1, 0},
      {Op::SHR, 0, -1, 4, -1},
      {Op::SHR, 1, 4294967295LL, 4, 268435455},
      {Op::SHL, 0, 1, 31, -2147483648LL},
      {Op::SHL, 1, 3, 31, 2147483648LL},
      {Op::AND, 1, -1, 0xF0, 0xF0},
      {Op::XOR, 0, 0x7FFFFFFF, -1, -2147483648LL},
      {Op::LT, 0, -1, 0, 1},
      {Op::GE, 0, 4294967295LL, -1, 1},
  };
  for (auto c : cases) EXPECT_EQ(binop(c.o, c.u, c.a, c.b), c.want) << kOpInfo[int(c.o)].name << " " << c.a << " " << c.b;
}

TEST(Machine, UnaryAndConversions) {
  struct Case { std::vector<int64_t> code; int64_t want; } cases[] = {
      {{int64_t(Op::PUSH), 300, int64_t(Op::CONV), 3}, 44},
      {{int64_t(Op::PUSH), 200, int64_t(Op::CONV), 2}, -56},
      {{int64_t(Op::PUSH), 40000, int64_t(Op::CONV), 4}, -25536},
      {{int64_t(Op::PUSH), -1, int64_t(Op::CONV), 1}, 4294967295LL},
      {{int64_t(Op::PUSH), 0, int64_t(Op::BNOT), 1}, 4294967295LL},
      {{int64_t(Op::PUSH), 5, int64_t(Op::BNOT), 0}, -6},
      {{int64_t(Op::PUSH), -2147483648LL, int64_t(Op::NEG), 0}, -2147483648LL},
      {{int64_t(Op::PUSH), 0, int64_t(Op::LNOT)}, 1},
      {{int64_t(Op::PUSH), 300, int64_t(Op::PUSH), 7, int64_t(Op::CONV2), 3, int64_t(Op::POP)}, 44},
  };
  for (auto &c : cases) {
    Asm s;
    s.global("r");
    for (auto w : c.code) s.p.code.push_back(w);
    s.op(Op::STG, {0}).op(Op::POP);
    VmRun r(s.done());
    r.go();
    EXPECT_EQ(r.m.global("r").value(), c.want);
  }
}

TEST(Machine, RunTimeErrorsNameTheLine) {
  struct Case { std::vector<int64_t> code; std::string en; } cases[] = {
      {{int64_t(Op::PUSH), 7, int64_t(Op::PUSH), 0, int64_t(Op::DIV), 0}, "Division by zero"},
      {{int64_t(Op::PUSH), 7, int64_t(Op::PUSH), 0, int64_t(Op::MOD), 1}, "Division by zero"},
      {{int64_t(Op::PUSH), 1, int64_t(Op::PUSH), 32, int64_t(Op::SHL), 0},
       "Shift by 32 bits: shifting by 32 or more (or a negative amount) is undefined behaviour in C"},
      {{int64_t(Op::PUSH), 1, int64_t(Op::PUSH), -1, int64_t(Op::SHR), 0},
       "Shift by -1 bits: shifting by 32 or more (or a negative amount) is undefined behaviour in C"},
      {{int64_t(Op::PUSH), 0, int64_t(Op::LDP)}, "NULL dereference: the pointer points nowhere"},
      {{int64_t(Op::PUSH), 0x12345678, int64_t(Op::RDREG), 0},
       "Address 0x12345678 is outside the model: the lab has RCC, GPIOA…GPIOC, AFIO, SPI1, USART1, USART2, CAN1, "
       "NVIC, DWT and CoreDebug"},
      {{int64_t(Op::BUILTIN), 10, 0, int64_t(Op::POP), int64_t(Op::PUSH), 0x40010800, int64_t(Op::PUSH), 1,
        int64_t(Op::WRREG), 28},
       "Address 0x4001081C is outside the model: the lab has RCC, GPIOA…GPIOC, AFIO, SPI1, USART1, USART2, CAN1, "
       "NVIC, DWT and CoreDebug"},
      {{99}, "Internal lab error: opcode 99"},
      {{int64_t(Op::PUSH), 68, int64_t(Op::BUILTIN), 17, 1}, "NVIC_EnableIRQ(68): F103 interrupts are 0…67"},
  };
  for (auto &c : cases) {
    Asm s;
    s.op(Op::LINE, {7});
    for (auto w : c.code) s.p.code.push_back(w);
    VmRun r(s.done());
    r.go();
    EXPECT_EQ(r.m.state, VmState::error) << c.en;
    auto msgs = r.m.takeMessages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().kind, MsgKind::error);
    EXPECT_EQ(msgs.back().line, 7);
    EXPECT_EQ(msgs.back().en, c.en);
  }
}

TEST(Machine, ArraysPointersAndStringLiterals) {
  Asm s;
  s.global("a").global("r");
  s.p.roArrays = {{'h', 'i', 0}};
  s.p.names = {"a"};
  // Global array of 3 in <init> is built by hand below; here main reads a string literal.
  s.op(Op::PUSH, {65536 + 1}).op(Op::LDP).op(Op::STG, {1}).op(Op::POP);
  s.op(Op::PUSH, {65536}).op(Op::PUSH, {5}).op(Op::STP);
  Program p = s.done();
  VmRun r(p);
  r.go();
  EXPECT_EQ(r.m.global("r").value(), 'i');
  auto msgs = r.m.takeMessages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_EQ(msgs.back().en,
            "Writing into a string literal: a quoted string is read-only (it lives in flash on an MCU)");
}

TEST(Machine, NamedArrayBoundsAndLocalArrays) {
  // The name is quoted on one line and cut to a line's worth, in both languages.
  const std::string longName(5'001, 'n');
  struct Case {
    std::string name, en, ru;
  } cases[] = {
      {"buf", "Array buf index out of bounds: 3, valid indices are 0…2",
       "Выход за границы массива buf: индекс 3, а элементы — от 0 до 2"},
      {longName, "Array " + longName.substr(0, 64) + "… index out of bounds: 3, valid indices are 0…2",
       "Выход за границы массива " + longName.substr(0, 64) + "…: индекс 3, а элементы — от 0 до 2"},
  };
  for (const Case &c : cases) {
    Asm s;
    s.global("r");
    s.p.names = {c.name};
    int64_t loop = 0;
    // local 0 = array of 3 allocated in a loop twice; second pass must see zeros.
    s.op(Op::PUSH, {2}).op(Op::STL, {1}).op(Op::POP);
    loop = s.here();
    s.op(Op::ALLOCL, {0, 3});
    s.op(Op::LDL, {1}).op(Op::PUSH, {0}).op(Op::LDEL, {0, 0}).op(Op::STG, {0}).op(Op::POP);  // r = a[0]
    s.op(Op::PUSH, {0}).op(Op::PUSH, {9}).op(Op::STEL, {0, 0}).op(Op::POP);                 // a[0] = 9
    s.op(Op::LDL, {1}).op(Op::PUSH, {1}).op(Op::SUB, {0}).op(Op::STL, {1}).op(Op::JNZ, {loop});
    s.op(Op::PUSH, {3}).op(Op::LDEL, {0, 0});  // one past the end
    VmRun r(s.done(2));
    r.go();
    EXPECT_EQ(r.m.global("r").value(), 0);
    auto msgs = r.m.takeMessages();
    ASSERT_FALSE(msgs.empty());
    EXPECT_EQ(msgs.back().en, c.en);
    EXPECT_EQ(msgs.back().ru, c.ru);
  }
}

TEST(Machine, CallDepthAndRecursion) {
  // int f(int n) { if (n) f(n - 1); return 0; }: main plus n + 1 frames of f.
  for (int64_t n : {62, 63}) {
    Asm s;
    s.p.funcs.push_back({"f", 1, 0, 1});
    s.op(Op::PUSH, {n}).op(Op::CALL, {2}).op(Op::POP);
    Program p = s.done();
    int64_t f = static_cast<int64_t>(p.code.size());
    p.funcs[2].addr = f;
    p.code.insert(p.code.end(), {int64_t(Op::LDL), 0, int64_t(Op::JZ), f + 13, int64_t(Op::LDL), 0,
                                 int64_t(Op::PUSH), 1, int64_t(Op::SUB), 0, int64_t(Op::CALL), 2,
                                 int64_t(Op::POP), int64_t(Op::PUSH), 0, int64_t(Op::RET)});
    VmRun r(p);
    r.go();
    EXPECT_EQ(r.m.state, n == 62 ? VmState::halted : VmState::error) << n;
    if (n == 63) {
      auto msgs = r.m.takeMessages();
      ASSERT_FALSE(msgs.empty());
      EXPECT_EQ(msgs.back().en, "Calls nested too deep (over 64) — recursion without an exit?");
    }
  }
}

TEST(Machine, DelaysClockAndTime) {
  Asm s;
  s.global("t");
  s.op(Op::PUSH, {5}).op(Op::BUILTIN, {0, 1}).op(Op::POP);             // HAL_Delay(5)
  s.op(Op::PUSH, {4294967295LL}).op(Op::BUILTIN, {0, 1}).op(Op::POP);  // HAL_Delay(-1) ends at once
  s.op(Op::BUILTIN, {3, 0}).op(Op::STG, {0}).op(Op::POP);              // t = HAL_GetTick()
  VmRun r(s.done());
  r.go(72'000'000);
  EXPECT_EQ(r.m.state, VmState::halted);
  EXPECT_EQ(r.m.global("t").value(), 5);
  EXPECT_LT(r.m.cycles, 6 * 72'000);

  // 8 MHz: nine ticks per instruction; after SystemClock_Config one tick.
  Asm c;
  c.op(Op::PUSH, {1}).op(Op::POP);
  VmRun slow(c.done());
  slow.go();
  // CALL, <init> (PUSH, RET), CALL, PUSH, POP, PUSH, RET, HALT: nine instructions
  EXPECT_EQ(slow.m.cycles, 9 * 9);
}

TEST(Machine, GpioBuiltinsBlinkPc13) {
  // __HAL_RCC_GPIOC_CLK_ENABLE(); GPIOC->CRH = 0x44244444; loop { toggle PC13; HAL_Delay(500); }
  Asm s;
  s.op(Op::BUILTIN, {12, 0}).op(Op::POP);
  s.op(Op::PUSH, {kGpiocBase}).op(Op::PUSH, {0x44244444}).op(Op::WRREG, {4}).op(Op::POP);
  int64_t loop = s.here();
  s.op(Op::LINE, {3});
  s.op(Op::PUSH, {kGpiocBase}).op(Op::PUSH, {1 << 13}).op(Op::BUILTIN, {7, 2}).op(Op::POP);
  s.op(Op::PUSH, {500}).op(Op::BUILTIN, {0, 1}).op(Op::POP);
  s.op(Op::JMP, {loop});
  VmRun r(s.done());
  r.board.enableCapture();
  r.go(72'000'000 * 3 + 1000);
  auto &log = r.board.capture->logs[2 * 16 + 13];
  // Port C's clock on: the floating PC13 rises to the LED's pull-up at once, as by a write
  // to RCC; the output then pulls it low. Six toggles in three seconds (first at start),
  // 500 ms apart.
  ASSERT_GE(log.size(), 8u);
  EXPECT_TRUE(log.levels[0]);
  EXPECT_FALSE(log.levels[1]);
  EXPECT_LT(log.times[2], 1000);
  for (size_t i = 3; i < log.size(); ++i) EXPECT_NEAR(log.times[i] - log.times[i - 1], 36'000'000, 100);
  EXPECT_EQ(r.m.state, VmState::waiting);
  EXPECT_TRUE(r.m.takeMessages().empty());
}

TEST(Machine, EndlessLoopWarningAndIdle) {
  Asm s;
  s.op(Op::LINE, {4});
  int64_t loop = s.here();
  s.op(Op::JMP, {loop});
  VmRun r(s.done());
  r.go(72'000'000);
  auto msgs = r.m.takeMessages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, MsgKind::warning);
  EXPECT_EQ(msgs[0].line, 4);
  r.go(144'000'000);
  EXPECT_TRUE(r.m.takeMessages().empty());  // once per stall

  Asm i;
  i.op(Op::IDLE);
  VmRun idle(i.done());
  idle.go(72'000'000);
  EXPECT_EQ(idle.m.state, VmState::idle);
  EXPECT_EQ(idle.m.cycles, 72'000'000);
  auto im = idle.m.takeMessages();
  ASSERT_EQ(im.size(), 1u);
  EXPECT_EQ(im[0].kind, MsgKind::info);
}

namespace {
struct IrqSource : Peripheral {
  std::vector<int> lines;
  void irqs(IrqList &out) const override {
    for (int l : lines) out.add(l);
  }
  void write(uint32_t off, uint32_t) override {
    lines.erase(std::remove(lines.begin(), lines.end(), static_cast<int>(off)), lines.end());
  }
};
}  // namespace

TEST(Machine, InterruptsLowestFirstNoNesting) {
  // Handlers for 28 and 29 append their number to global "log" (log = log*100 + n) and clear
  // their line by writing TIM2 at offset n. main enables both and sleeps in __WFI.
  Asm s;
  s.global("log");
  s.p.funcs.push_back({"TIM2_IRQHandler", 0, 0, 0});
  s.p.funcs.push_back({"TIM3_IRQHandler", 0, 0, 0});
  s.p.irqHandlers = {{28, 2}, {29, 3}};
  s.op(Op::BUILTIN, {21, 0}).op(Op::POP);  // __disable_irq: both become pending before either runs
  s.op(Op::PUSH, {kRccBase}).op(Op::PUSH, {1}).op(Op::WRREG, {0x1C}).op(Op::POP);  // TIM2 clock
  s.op(Op::PUSH, {28}).op(Op::BUILTIN, {17, 1}).op(Op::POP);
  s.op(Op::PUSH, {29}).op(Op::BUILTIN, {17, 1}).op(Op::POP);
  s.op(Op::BUILTIN, {20, 0}).op(Op::POP);
  s.op(Op::BUILTIN, {22, 0}).op(Op::POP);
  Program p = s.done();
  for (int n : {28, 29}) {
    p.funcs[n == 28 ? 2 : 3].addr = static_cast<int64_t>(p.code.size());
    std::initializer_list<int64_t> h = {int64_t(Op::LDG), 0, int64_t(Op::PUSH), 100, int64_t(Op::MUL), 0,
                                        int64_t(Op::PUSH), n, int64_t(Op::ADD), 0, int64_t(Op::STG), 0,
                                        int64_t(Op::POP), int64_t(Op::PUSH), 0x40000000, int64_t(Op::PUSH), 0,
                                        int64_t(Op::WRREG), n, int64_t(Op::POP), int64_t(Op::PUSH), 0,
                                        int64_t(Op::RET)};
    p.code.insert(p.code.end(), h);
  }
  VmRun r(p);
  auto src = std::make_unique<IrqSource>();
  src->lines = {29, 28};
  r.board.setPeriph(Periph::tim2, std::move(src));
  r.go(72'000);
  EXPECT_EQ(r.m.global("log").value(), 2829);
  EXPECT_EQ(r.m.irqCount, 2);
  EXPECT_EQ(r.m.state, VmState::sleep);
  EXPECT_EQ(r.m.cycles, 72'000);
}

TEST(Machine, MissingHandlerStops) {
  Asm s;
  s.op(Op::PUSH, {30}).op(Op::BUILTIN, {17, 1}).op(Op::POP);
  s.op(Op::PUSH, {44}).op(Op::BUILTIN, {17, 1}).op(Op::POP);
  VmRun r(s.done());
  auto src = std::make_unique<IrqSource>();
  src->lines = {44, 30};
  r.board.setPeriph(Periph::tim4, std::move(src));
  r.go(72'000);
  EXPECT_EQ(r.m.state, VmState::error);
  auto msgs = r.m.takeMessages();
  ASSERT_FALSE(msgs.empty());
  EXPECT_NE(msgs.back().en.find("there is no TIM4_IRQHandler"), std::string::npos);
}

TEST(Machine, StepRunsOneLine) {
  Asm s;
  s.global("x");
  s.op(Op::LINE, {2}).op(Op::PUSH, {1}).op(Op::STG, {0}).op(Op::POP);
  s.op(Op::LINE, {3}).op(Op::PUSH, {2}).op(Op::STG, {0}).op(Op::POP);
  VmRun r(s.done());
  r.m.step();  // the start-up code up to the first line marker, then line 2
  EXPECT_EQ(r.m.global("x").value(), 1);
  EXPECT_EQ(r.m.line, 3);
  r.m.step();
  EXPECT_EQ(r.m.global("x").value(), 2);
}

TEST(Machine, MemWriteHookAndGlobals) {
  Asm s;
  s.global("buf");
  s.p.roArrays = {{'a', 0}};
  Program p = s.done();
  // <init>: ALLOCG 0, 4
  p.code.insert(p.code.begin() + p.funcs[1].addr, {int64_t(Op::ALLOCG), 0, 4});
  VmRun r(p);
  r.go();
  ASSERT_TRUE(r.board.memWrite);
  EXPECT_FALSE(r.board.memWrite(0, 1));
  EXPECT_FALSE(r.board.memWrite(65536, 1));          // string literal
  EXPECT_FALSE(r.board.memWrite(3 * 65536, 1));      // no such array
  EXPECT_FALSE(r.board.memWrite(2 * 65536 + 4, 1));  // beyond the end
  EXPECT_TRUE(r.board.memWrite(2 * 65536 + 3, 42));
  EXPECT_EQ(r.m.globalArray().value(), (std::vector<int64_t>{0, 0, 0, 42}));
  EXPECT_FALSE(r.m.global("nope").has_value());
}

namespace {
// An interrupt line that becomes pending at a fixed tick; a write at offset 0 clears it.
struct TimedIrq : Peripheral {
  int line = 28;
  int64_t at = kNever;
  bool pending = false;
  void advance(int64_t t) override {
    if (t >= at) {
      pending = true;
      at = kNever;
    }
  }
  int64_t nextEvent() const override { return at; }
  void irqs(IrqList &out) const override {
    if (pending) out.add(line);
  }
  void write(uint32_t, uint32_t) override { pending = false; }
};

// main: enable TIM2 clock and IRQ 28, then the given tail; handler: count++, clear.
Program timedProgram(std::initializer_list<int64_t> tail) {
  Asm s;
  s.global("count").global("after");
  s.p.funcs.push_back({"TIM2_IRQHandler", 0, 0, 0});
  s.p.irqHandlers = {{28, 2}};
  s.op(Op::PUSH, {kRccBase}).op(Op::PUSH, {1}).op(Op::WRREG, {0x1C}).op(Op::POP);
  s.op(Op::PUSH, {28}).op(Op::BUILTIN, {17, 1}).op(Op::POP);
  s.p.code.insert(s.p.code.end(), tail);
  s.op(Op::PUSH, {1}).op(Op::STG, {1}).op(Op::POP);  // after = 1
  Program p = s.done();
  p.funcs[2].addr = static_cast<int64_t>(p.code.size());
  p.code.insert(p.code.end(), {int64_t(Op::LDG), 0, int64_t(Op::PUSH), 1, int64_t(Op::ADD), 0, int64_t(Op::STG), 0,
                               int64_t(Op::POP), int64_t(Op::PUSH), 0x40000000, int64_t(Op::PUSH), 0,
                               int64_t(Op::WRREG), 0, int64_t(Op::POP), int64_t(Op::PUSH), 0, int64_t(Op::RET)});
  return p;
}
}  // namespace

TEST(Machine, InterruptDuringDelayThenWaitContinues) {
  // HAL_Delay(10) with the interrupt at 3 ms: the handler runs at 3 ms, the delay still
  // ends at 10 ms.
  VmRun r(timedProgram({int64_t(Op::PUSH), 10, int64_t(Op::BUILTIN), 0, 1, int64_t(Op::POP)}));
  auto src = std::make_unique<TimedIrq>();
  src->at = 3 * 72'000;
  r.board.setPeriph(Periph::tim2, std::move(src));
  r.go(5 * 72'000);
  EXPECT_EQ(r.m.global("count").value(), 1);
  EXPECT_EQ(r.m.state, VmState::waiting);
  EXPECT_EQ(r.m.global("after").value(), 0);
  r.go(11 * 72'000);
  EXPECT_EQ(r.m.global("after").value(), 1);
  EXPECT_EQ(r.m.state, VmState::halted);
}

TEST(Machine, MaskedInterruptWakesWfiOnly) {
  // __disable_irq; __WFI; (woken) after = 1 ... the handler runs only after __enable_irq.
  VmRun r(timedProgram({int64_t(Op::BUILTIN), 21, 0, int64_t(Op::POP), int64_t(Op::BUILTIN), 22, 0, int64_t(Op::POP),
                        int64_t(Op::PUSH), 2, int64_t(Op::STG), 1, int64_t(Op::POP), int64_t(Op::BUILTIN), 20, 0,
                        int64_t(Op::POP)}));
  auto src = std::make_unique<TimedIrq>();
  src->at = 2 * 72'000;
  r.board.setPeriph(Periph::tim2, std::move(src));
  r.go(72'000);
  EXPECT_EQ(r.m.state, VmState::sleep);
  EXPECT_EQ(r.m.cycles, 72'000);  // a sleeping machine jumps to the target
  r.go(3 * 72'000);
  EXPECT_EQ(r.m.global("count").value(), 1);  // entered right after __enable_irq
  EXPECT_EQ(r.m.global("after").value(), 1);
  EXPECT_EQ(r.m.state, VmState::halted);
}

TEST(Machine, StepOnWaitingJumpsToWake) {
  Asm s;
  s.global("x");
  s.op(Op::LINE, {2}).op(Op::PUSH, {4}).op(Op::BUILTIN, {0, 1}).op(Op::POP);
  s.op(Op::LINE, {3}).op(Op::PUSH, {7}).op(Op::STG, {0}).op(Op::POP);
  VmRun r(s.done());
  r.m.step();
  EXPECT_EQ(r.m.state, VmState::waiting);
  r.m.step();
  EXPECT_GE(r.m.cycles, 4 * 72'000);
  EXPECT_EQ(r.m.global("x").value(), 7);
}

TEST(Machine, RunUntilAtOrPastTheEnd) {
  Asm s;
  s.op(Op::LINE, {2}).op(Op::PUSH, {1}).op(Op::POP);
  VmRun r(s.done());
  // Already at the target: nothing runs, but the board is advanced and hints drained.
  r.board.hint("k", "ру", "en");
  EXPECT_EQ(r.m.runUntil(0, 1000), 0);
  auto msgs = r.m.takeMessages();
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].kind, MsgKind::hint);
  EXPECT_EQ(msgs[0].key, "k");
  // A halted machine moves no time.
  r.go(1000);
  EXPECT_EQ(r.m.state, VmState::halted);
  int64_t at = r.m.cycles;
  EXPECT_EQ(r.m.runUntil(1'000'000, 1000), 0);
  EXPECT_EQ(r.m.cycles, at);
  // A zero budget runs nothing either.
  Asm t;
  t.op(Op::PUSH, {1}).op(Op::POP);
  VmRun z(t.done());
  EXPECT_EQ(z.m.runUntil(1000, 0), 0);
  EXPECT_EQ(z.m.cycles, 0);
}

// After SystemClock_Config every instruction costs one 72 MHz tick, however the run is
// sliced: one long call counts as many loop passes as many short ones.
TEST(Machine, ClockSwitchTakesEffectAtOnce) {
  const char *src = "volatile int n = 0;\nint main(void) { SystemClock_Config(); while (1) n++; }\n";
  auto passes = [&](int64_t budget) {
    VmRun r(compileC(src));
    while (r.m.cycles < 72'000 && r.m.state == VmState::ready) r.m.runUntil(72'000, budget);
    return r.m.global("n").value();
  };
  const int64_t whole = passes(int64_t(1) << 40), sliced = passes(100);
  EXPECT_EQ(whole, sliced);
  EXPECT_GT(whole, 72'000 / 20);  // a pass is a handful of instructions, not nine ticks each
}
