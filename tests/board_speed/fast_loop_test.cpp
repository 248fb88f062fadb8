// The fast loop runs calls, returns, array access, loops and switches in its own laid-out
// form; the one-by-one loop is the reference. A program run in one piece, in slices of a
// few instructions and line by line must end in the same machine: state, time, pc, line,
// variables, arrays and messages.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "board/machine.h"
#include "board/signal_gen.h"
#include "lab_models.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

struct Outcome {
  VmState state = VmState::ready;
  int64_t cycles = 0, pc = 0, line = 0;
  std::vector<int64_t> globals;
  std::vector<std::vector<int64_t>> arrays;
  std::vector<std::string> messages;
  int64_t spun = 0, passed = 0;  // not compared: how the run got there
  int64_t progressAt = 0, irqCount = 0;
  std::vector<std::string> pins;  // the pin capture's logs
  std::vector<int64_t> lit;        // the lights' on-times and the tick they are counted to
};

// Frames that end on their target time, and frames that end on their budget.
constexpr int64_t kShortFrames = -2, kTightBudget = -3;

// slice 0: one runUntil for everything; -1: line by line; kShortFrames, kTightBudget;
// else runUntil with that budget.
// idle: the idle-loop pass on (off: every turn runs).
Outcome run(const Program &program, int64_t slice, bool idle = true) {
  SignalGen gen;
  Board board(gen, Stand::leds);
  board.enableCapture();
  Machine m(program, board);
  m.passWaits = idle;
  // A broken loop may run away: a simulated second is far more than any case needs.
  constexpr int64_t kEnd = 72'000'000;
  for (int i = 0; i < 2'000'000 && m.state == VmState::ready && m.cycles < kEnd; ++i) {
    if (slice == kShortFrames) m.runUntil(m.cycles + 2'401, 150'000);
    else if (slice == kTightBudget) m.runUntil(m.cycles + 1'000'000, 777);
    else if (slice < 0) m.step();
    else m.runUntil(kEnd, slice ? slice : int64_t{1} << 40);
  }
  Outcome o{m.state, m.cycles, m.pc, m.line, m.globals, m.arrays, {}, m.spun, m.spun, m.progressAt, m.irqCount, {}};
  for (const auto &msg : m.takeMessages())
    o.messages.push_back(std::string(msgKindName(msg.kind)) + " " + std::to_string(msg.line) + " " + msg.en);
  board.advanceTo(m.cycles);
  for (const EdgeLog &l : board.capture->logs) {
    std::string s;
    for (size_t i = 0; i < l.size(); ++i)
      s += std::to_string(l.times[i]) + ":" + std::to_string(l.levels[i]) + "/" + std::to_string(l.drives[i]) + " ";
    o.pins.push_back(s);
  }
  o.lit.assign(board.litTime.begin(), board.litTime.end());
  o.lit.push_back(board.litT);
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

// Idle loops, first waits on the cycle counter: the turns of a loop that change nothing
// but time are passed over at once, where the loop's condition can be worked out for every
// later counter value and everything else it reads stays as it is; every other loop turns
// one by one. Either way the machine ends as every turn run leaves it (the pass off, and
// the one-by-one loop), with frames cut anywhere in a wait and interrupts taken in the
// middle of one.
struct SpinCase {
  const char *name;
  std::string code;
  bool passedOver;  // whether the fast loop passes over turns at all
  // Line by line an interrupt is taken at the first register access after its event,
  // not at the event: such cases are compared in frames and slices only.
  bool interrupts = false;
};

// A program of the case's globals and main's statements.
std::string withProgram(const std::string &globals, const std::string &body) {
  return "#include \"stm32f10x.h\"\nuint32_t r = 0;\nuint32_t n = 0;\n" + globals + "int main(void) {\n" + body +
         "  return 0;\n}\n";
}

// The counter started; then the case's statements.
std::string withCounter(const std::string &globals, const std::string &body) {
  return "#include \"stm32f10x.h\"\nuint32_t r = 0;\nuint32_t n = 0;\n" + globals +
         "int main(void) {\n  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n"
         "  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n" +
         body + "  return 0;\n}\n";
}

// TIM3 update every 100 µs at 72 MHz; its handler stamps the counter.
const char *kTimer = R"(uint32_t hits = 0;
uint32_t stamp[8];
void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  stamp[hits & 7] = DWT->CYCCNT;
  hits++;
}
void timer_on(void) {
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->PSC = 0;
  TIM3->ARR = 7199;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
}
)";

const std::vector<SpinCase> &spinCases() {
  static const std::vector<SpinCase> kCases = {
      // Delay loops that step more than their counter, each scalar by an amount the same in
      // every turn: a volatile accumulator by a global, a local going down beside a global
      // counter, three at once with one crossing 2^31.
      {"delay_two_scalars", withProgram(R"(volatile uint32_t acc;
uint32_t step = 3;
void spin(uint32_t k) {
  for (uint32_t i = 0; i < k; i++) acc += step;
}
)",
                                        R"(  for (int j = 0; j < 3; j++) {
    spin(20000 + 7 * j);
    r += acc;
    step += j;
  }
  n = HAL_GetTick();
)"),
       true},
      {"delay_local_down_global_up", withProgram(R"(uint32_t k = 0;
)",
                                                 R"(  int32_t left = 90000;
  for (k = 0; k < 12345u; k++) left -= 7;
  r = left;
  n = k;
)"),
       true},
      {"delay_three_scalars", withProgram(R"(volatile uint32_t a = 2147480000u;
volatile int32_t b = -5;
)",
                                          R"(  for (uint32_t i = 0; i < 30000u; i += 2) {
    a += 1000;
    b -= 3;
  }
  r = a;
  n = b;
)"),
       true},
      {"unsigned_elapsed", withCounter("", R"(  for (int i = 0; i < 5; i++) {
    uint32_t s0 = DWT->CYCCNT;
    while (DWT->CYCCNT - s0 < 3000u) {}
    r += DWT->CYCCNT - s0;
  }
)"),
       true},
      {"signed_deadline_across_the_wrap", withCounter("", R"(  DWT->CYCCNT = 0xFFFFF000u;
  uint32_t due = DWT->CYCCNT;
  for (int i = 0; i < 5; i++) {
    due += 2500u;
    while ((int32_t)(DWT->CYCCNT - due) < 0) continue;
    r ^= DWT->CYCCNT;
  }
)"),
       true},
      {"absolute_and_mirrored_at_72_mhz", withCounter("", R"(  SystemClock_Config();
  uint32_t end = DWT->CYCCNT + 20000u;
  while (DWT->CYCCNT < end) {}
  r = DWT->CYCCNT;
  end += 7000u;
  while (end > DWT->CYCCNT) {}
  end += 7000u;
  while (!(DWT->CYCCNT >= end)) {}
  end += 7000u;
  while ((int32_t)(end - DWT->CYCCNT) > 0) {}
  uint32_t s0 = DWT->CYCCNT;
  do {} while (DWT->CYCCNT - s0 <= 999u);
  s0 = DWT->CYCCNT;
  for (;;) {
    if (DWT->CYCCNT - s0 >= 4001u) break;
  }
  r ^= DWT->CYCCNT;
)"),
       true},
      {"bounds_in_globals_and_truths_compared", withCounter("uint32_t span = 2345u;\nint32_t lead = -1800;\n", R"(  uint32_t s0 = DWT->CYCCNT;
  while ((int32_t)(DWT->CYCCNT - s0) <= (int32_t)span) {}
  r = DWT->CYCCNT - s0;
  s0 = DWT->CYCCNT;
  while ((DWT->CYCCNT - s0 < span) == 1) {}
  s0 = DWT->CYCCNT;
  while (!(DWT->CYCCNT - s0 >= span) != 0) {}
  uint32_t due = DWT->CYCCNT + 1500u;
  while ((int32_t)(DWT->CYCCNT - due) < lead + 1800) {}
  while ((int32_t)DWT->CYCCNT < (int32_t)(due + span)) {}
  r ^= DWT->CYCCNT - due;
)"),
       true},
      {"superloop_over_several_lines", withCounter("", R"(  uint32_t due = DWT->CYCCNT;
  while (1) {
    if ((int32_t)(DWT->CYCCNT
                  - due) < 0)
      continue;
    due += 3600u;
    n++;
    if (n == 8) break;
  }
  r = DWT->CYCCNT - due;
)"),
       true},
      {"in_a_function_with_a_constant_condition", withCounter(R"(uint32_t mode = 1;
void wait_cycles(uint32_t c) {
  uint32_t s0 = DWT->CYCCNT;
  while (mode == 1 && DWT->CYCCNT - s0 < c) {}
}
)",
                                                              R"(  for (uint32_t i = 1; i < 6; i++) {
    wait_cycles(i * 1111u);
    r += DWT->CYCCNT;
  }
)"),
       true},
      {"interrupts_in_the_middle_of_waits", withCounter(kTimer, R"(  SystemClock_Config();
  timer_on();
  for (int i = 0; i < 4; i++) {
    uint32_t s0 = DWT->CYCCNT;
    while (DWT->CYCCNT - s0 < 9000u) {}
    r += hits;
  }
  TIM3->CR1 = 0;
)"),
       true, true},
      {"a_wait_inside_the_handler", withCounter(R"(uint32_t hits = 0;
void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  uint32_t s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 2000u) {}
  hits++;
}
)",
                                                R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->ARR = 7199;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  uint32_t s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 30000u) {}
  TIM3->CR1 = 0;
  r = hits;
)"),
       true, true},
      {"counter_started_by_an_interrupt",
       std::string("#include \"stm32f10x.h\"\nuint32_t r = 0;\n") + R"(void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  TIM3->CR1 = 0;
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
}
int main(void) {
  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->ARR = 7199;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  while (DWT->CYCCNT < 5000u) {}
  r = DWT->CYCCNT;
  return 0;
}
)",
       true, true},
      {"interrupt_held_back_until_the_wait_ends", withCounter(kTimer, R"(  SystemClock_Config();
  __disable_irq();
  timer_on();
  uint32_t s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 20000u) {}
  r = hits;
  __enable_irq();
  s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 100u) {}
  TIM3->CR1 = 0;
  r = r * 100 + hits;
)"),
       true, true},
      {"a_store_in_the_body", withCounter("", R"(  uint32_t s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 3000u) n++;
  r = n;
)"),
       true},
      {"one_bit_of_the_counter", withCounter("", R"(  for (int i = 0; i < 6; i++) {
    while (DWT->CYCCNT & 0x100u) {}
    while (!(DWT->CYCCNT & 0x100u)) {}
    r += DWT->CYCCNT;
  }
)"),
       false},
      {"a_product_that_wraps", withCounter("", R"(  uint32_t s0 = DWT->CYCCNT;
  while ((DWT->CYCCNT - s0) * 1000000u < 3000000000u) {}
  r = DWT->CYCCNT - s0;
)"),
       false},
      // A pin that holds still (the floating PB12 until its next wander) and a store of
      // what it reads change nothing either.
      {"another_register_in_the_condition", withCounter("", R"(  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  uint32_t s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 3000u && !(GPIOB->IDR & (1u << 12))) {}
  r = DWT->CYCCNT - s0;
)"),
       true},
      {"a_pin_stored_while_the_counter_runs", withCounter("volatile uint32_t seen;\n", R"(  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  for (int i = 0; i < 3; i++) {
    uint32_t s0 = DWT->CYCCNT;
    while (DWT->CYCCNT - s0 < 50000u) seen = GPIOB->IDR;
    r += seen;
  }
)"),
       true},
      {"two_reads_of_the_counter", withCounter("", R"(  uint32_t s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 3000u && DWT->CYCCNT - s0 < 5000u) {}
  r = DWT->CYCCNT - s0;
)"),
       true},
      // A value of the counter stored is a new store at every turn: turned one by one.
      {"the_counter_stored_in_the_turn", withCounter("uint32_t e = 0;\n", R"(  uint32_t s0 = DWT->CYCCNT;
  while (e < 3000u) e = DWT->CYCCNT - s0;
  r = e;
)"),
       false},
      // Values of the counter stored before the turn reads them (a servo pulse timed by
      // hand): each turn stores afresh, and a pass leaves what its last turn stored, as an
      // interrupt in the middle of it sees.
      {"the_counter_stored_before_it_is_read",
       withCounter(std::string("uint32_t el = 0;\nint late = 0;\nint16_t low = 0;\nuint32_t seen[8];\n"
                               "uint32_t seenAt = 0;\n") +
                       R"(void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  seen[seenAt & 7] = el + (late << 20) + ((uint32_t)low << 12);
  seenAt++;
}
)",
                   R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->ARR = 7211;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;
  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);
  uint32_t start = DWT->CYCCNT;
  while (n < 6) {
    uint32_t t = DWT->CYCCNT - start;
    el = t;
    late = t >= 5000u;
    low = (int16_t)(start - DWT->CYCCNT);
    if (t >= 7200u) {
      start += 7200u;
      t -= 7200u;
      n++;
    }
    if (t < 900u) GPIOC->BSRR = 1u << 13; else GPIOC->BRR = 1u << 13;
  }
  r = el + late + low;
)"),
       true, true},
      // Idle loops: turns that store nothing new and read only what stays as it is for a
      // while (the tick until the next millisecond, a flag until an interrupt, a status bit
      // or a pin until the board's next change for it).
      {"tick_wait", withProgram("", R"(  SystemClock_Config();
  for (int i = 0; i < 5; i++) {
    uint32_t next = HAL_GetTick() + 3;
    while (HAL_GetTick() < next) {}
    r += HAL_GetTick();
  }
)"),
       true},
      {"tick_superloop_that_skips_the_rest", withProgram("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;
  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);
  uint32_t next = HAL_GetTick();
  while (1) {
    if (HAL_GetTick() < next) continue;
    next += 2;
    GPIOC->ODR ^= 1u << 13;
    n++;
    if (n == 8) break;
  }
  r = HAL_GetTick();
)"),
       true},
      {"tick_elapsed_into_a_local_at_8_mhz", withProgram("", R"(  uint32_t t0 = HAL_GetTick();
  while (1) {
    uint32_t now = HAL_GetTick();
    if (now - t0 >= 4) {
      t0 = now;
      n++;
      if (n == 5) break;
    }
  }
  r = t0;
)"),
       true},
      {"tick_wait_in_a_function_with_a_nop", withProgram(R"(uint32_t since(uint32_t t0) {
  return HAL_GetTick() - t0;
}
void wait_ms(uint32_t ms) {
  uint32_t t0 = HAL_GetTick();
  while (since(t0) < ms) __NOP();
}
)",
                                                       R"(  SystemClock_Config();
  for (uint32_t i = 1; i < 5; i++) {
    wait_ms(i);
    r += HAL_GetTick();
  }
)"),
       true},
      {"flag_set_by_an_interrupt", withProgram(R"(volatile uint32_t flag = 0, hits = 0;
void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  hits++;
  if ((hits & 3) == 0) flag = 1;
}
)",
                                               R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->ARR = 7199;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  for (int i = 0; i < 4; i++) {
    while (!flag) {}
    flag = 0;
    r = r * 7 + hits;
  }
  TIM3->CR1 = 0;
)"),
       true, true},
      {"flag_or_a_tick_timeout", withProgram(R"(volatile uint32_t flag = 0, hits = 0;
void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  hits++;
  if (hits % 37 == 0) flag = 1;
}
)",
                                             R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->ARR = 7199;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  for (int i = 0; i < 6; i++) {
    uint32_t t0 = HAL_GetTick();
    while (!flag && HAL_GetTick() - t0 < 2) {}
    r = r * 3 + flag;
    flag = 0;
  }
  TIM3->CR1 = 0;
)"),
       true, true},
      {"a_long_flag_wait_the_watchdog_sees", withProgram(R"(volatile uint32_t flag = 0;
void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  TIM3->CR1 = 0;
  flag = 1;
}
)",
                                                         R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->PSC = 7199;
  TIM3->ARR = 6999;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  while (!flag) {}
  r = HAL_GetTick();
)"),
       true, true},
      {"status_bit_of_a_timer", withProgram("", R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->CR1 = TIM_CR1_CEN;
  for (int i = 0; i < 6; i++) {
    while (!(TIM3->SR & TIM_SR_UIF)) {}
    TIM3->SR = 0;
    r += TIM3->CNT;
  }
)"),
       true},
      {"status_bits_of_a_usart", withProgram("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 4)) | (0xBu << 4);
  USART1->BRR = 625;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  for (int i = 0; i < 6; i++) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = 'a' + i;
  }
  while (!(USART1->SR & USART_SR_TC)) {}
  r = HAL_GetTick();
)"),
       true},
      // The button's PB12 left floating wanders (first at 111 ms).
      {"a_floating_pin", withProgram("", R"(  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  uint32_t was = GPIOB->IDR & (1u << 12);
  while ((GPIOB->IDR & (1u << 12)) == was) {}
  r = HAL_GetTick();
)"),
       true},
      {"a_floating_pin_through_hal", withProgram("", R"(  __HAL_RCC_GPIOB_CLK_ENABLE();
  while (HAL_GPIO_ReadPin(GPIOB, GPIO_PIN_12) == GPIO_PIN_RESET) {}
  r = HAL_GetTick();
)"),
       true},
      {"a_count_in_the_tick_wait", withProgram("", R"(  uint32_t next = HAL_GetTick() + 2;
  while (HAL_GetTick() < next) n++;
  r = n;
)"),
       true},
      // From the second turn on the write sets a bit already set: it changes nothing.
      {"a_write_in_the_status_wait", withProgram("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->CR1 = TIM_CR1_CEN;
  while (!(TIM3->SR & TIM_SR_UIF)) GPIOC->BSRR = 1u << 13;
  r = TIM3->CNT;
)"),
       true},
      // A counting timer's CNT, as the cycle counter: between two updates it runs one way,
      // one count every (PSC + 1) core clocks, so a wait on it is worked out the same way.
      {"timer_count_delay_us", withProgram(R"(void delay_us(uint16_t us) {
  uint16_t s = TIM2->CNT;
  while ((uint16_t)(TIM2->CNT - s) < us) {}
}
)",
                                           R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  TIM2->PSC = 71;
  TIM2->ARR = 0xFFFF;
  TIM2->CR1 = TIM_CR1_CEN;
  for (uint16_t i = 1; i < 7; i++) {
    delay_us(i * 997u);
    r += TIM2->CNT;
  }
  TIM2->CNT = 0xFF00;
  delay_us(700);
  r ^= TIM2->CNT;
)"),
       true},
      {"timer_count_to_zero_and_bounds", withProgram("", R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->CR1 = TIM_CR1_CEN;
  for (int i = 0; i < 3; i++) {
    while (TIM3->CNT != 0) {}
    r += TIM3->CNT;
    while (TIM3->CNT < 400u + 100u * i) {}
    r += TIM3->CNT;
    while (!(TIM3->CNT >= 900)) {}
    r = r * 3 + TIM3->CNT;
  }
)"),
       true},
      {"timer_count_signed_difference_at_8_mhz", withProgram("int16_t span = 300;\n", R"(  RCC->APB1ENR |= RCC_APB1ENR_TIM4EN;
  TIM4->PSC = 0;
  TIM4->ARR = 0xFFFF;
  TIM4->CR1 = TIM_CR1_CEN;
  for (int i = 0; i < 4; i++) {
    uint16_t s = TIM4->CNT;
    while ((int16_t)(TIM4->CNT - s) < span) {}
    r += (uint16_t)(TIM4->CNT - s);
    span += 777;
  }
)"),
       true},
      {"timer_count_down_and_centre_aligned", withProgram("", R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN | RCC_APB1ENR_TIM2EN;
  TIM3->PSC = 35;
  TIM3->ARR = 1999;
  TIM3->CR1 = TIM_CR1_CEN | TIM_CR1_DIR;
  for (int i = 0; i < 3; i++) {
    while (TIM3->CNT > 1500u - 400u * i) {}
    r += TIM3->CNT;
    while (TIM3->CNT < 1000) {}
    r = r * 5 + TIM3->CNT;
  }
  TIM2->PSC = 7;
  TIM2->ARR = 1000;
  TIM2->CR1 = TIM_CR1_CEN | TIM_CR1_CMS_0;
  for (int i = 0; i < 3; i++) {
    while (TIM2->CNT < 900) {}
    r += TIM2->CNT;
    while (TIM2->CNT > 100) {}
    r = r * 7 + TIM2->CNT;
  }
)"),
       true},
      // Writes that change nothing (an output bit set to the level it has, ODR or a CCR
      // written with its own value) are no work: the loop that makes them still waits.
      {"led_level_written_every_turn", withProgram("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPCEN | RCC_APB2ENR_IOPAEN;
  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;
  uint32_t last = HAL_GetTick();
  int on = 0;
  while (n < 4) {
    if (HAL_GetTick() - last >= 1) {
      last += 1;
      on = !on;
      n++;
    }
    if (on) GPIOC->BRR = 1u << 13;
    else GPIOC->BSRR = 1u << 13;
  }
  uint32_t level = 0;
  while (n < 7) {
    if (HAL_GetTick() - last >= 1) {
      last += 1;
      level ^= 1u << 13;
      n++;
    }
    GPIOC->ODR = level;
    HAL_GPIO_WritePin(GPIOA, GPIO_PIN_8, level ? GPIO_PIN_SET : GPIO_PIN_RESET);
  }
  r = HAL_GetTick();
)"),
       true},
      {"pulse_bit_banged_from_the_cycle_counter", withCounter("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  uint32_t t0 = DWT->CYCCNT;
  uint32_t pulse = 150u * 72u;
  while (n < 6) {
    if (DWT->CYCCNT - t0 >= 2000u * 72u) {
      t0 += 2000u * 72u;
      pulse += 25u * 72u;
      n++;
    }
    if (DWT->CYCCNT - t0 < pulse) GPIOA->BSRR = 1u;
    else GPIOA->BRR = 1u;
  }
  r = DWT->CYCCNT - t0;
)"),
       true},
      {"duty_written_every_turn_and_a_count_in_software_pwm", withProgram("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN | RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xF000000Fu) | 0xB0000002u;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->CCMR1 = 6u << 4;
  TIM3->CCER = TIM_CCER_CC1E;
  TIM3->CR1 = TIM_CR1_CEN;
  TIM2->PSC = 71;
  TIM2->ARR = 499;
  TIM2->CR1 = TIM_CR1_CEN;
  uint32_t duty = 100, last = HAL_GetTick();
  while (n < 5) {
    TIM3->CCR1 = duty;
    GPIOA->BSRR = TIM2->CNT < duty ? 1u : 1u << 16;
    if (HAL_GetTick() - last >= 2) {
      last += 2;
      duty += 150;
      n++;
    }
  }
  r = TIM3->CNT + TIM2->CNT;
)"),
       true},
      {"quotients_of_the_counter", withCounter("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  uint32_t start = DWT->CYCCNT;
  while (n < 6) {
    uint32_t us = (DWT->CYCCNT - start) / 72u;
    if (us >= 500u) {
      start += 500u * 72u;
      us -= 500u;
      n++;
    }
    HAL_GPIO_WritePin(GPIOA, GPIO_PIN_0, us < 125u + n * 40u ? GPIO_PIN_SET : GPIO_PIN_RESET);
  }
  uint32_t s0 = DWT->CYCCNT;
  while ((DWT->CYCCNT - s0) / 7u / 3u <= 150u) {}
  r = DWT->CYCCNT - s0;
  uint32_t due = (DWT->CYCCNT >> 4) + 333u;
  while ((DWT->CYCCNT >> 4) != due) {}
  while ((int32_t)((DWT->CYCCNT - s0) / 9u) < 4000) {}
  while ((DWT->CYCCNT - s0) / 8u + 5u < 9000u) {}
  r ^= DWT->CYCCNT;
  for (uint32_t k = 0; k < 40u; k++) {
    uint32_t s1 = DWT->CYCCNT;
    while ((DWT->CYCCNT - s1) / 3u < 200u + k) {}
    while ((DWT->CYCCNT - s1) >> 2 <= 300u + k) {}
    while (!((DWT->CYCCNT - s1) / 5u >= 500u + k)) {}
    while ((DWT->CYCCNT - s1) / 64u != 60u + k) {}
    r = r * 3u + DWT->CYCCNT - s1;
  }
)"),
       true},
      {"remainders_of_the_counter", withCounter("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x22u;
  uint32_t s0 = DWT->CYCCNT;
  while (DWT->CYCCNT - s0 < 90000u) {
    uint32_t us = (DWT->CYCCNT / 72u) % 2000u;
    if (us < 125u) GPIOA->BSRR = 1u;
    else GPIOA->BRR = 1u;
    if (DWT->CYCCNT % 1637u >= 818u) GPIOA->BSRR = 2u;
    else GPIOA->BRR = 2u;
  }
  r = DWT->CYCCNT - s0;
  for (uint32_t k = 0; k < 30u; k++) {
    uint32_t s1 = DWT->CYCCNT;
    while ((DWT->CYCCNT - s1) / 32u % (70u + k) != 69u) {}
    while ((s1 + 12000u - DWT->CYCCNT) / 3u % 5000u >= 2000u + k) {}
    while ((DWT->CYCCNT >> 2) % 64u > 7u) {}
    uint32_t t = DWT->CYCCNT % 999u;
    while (t == DWT->CYCCNT % 999u) {}
    r = r * 7u + (DWT->CYCCNT - s1);
  }
)"),
       true},
      // Counters the turn steps by a constant: worked out for every turn passed over, up
      // to their bounds, across zero and across 2^31 whether signed or not.
      {"counters_stepped_in_the_turn", withProgram("int32_t k = 0;\nvolatile uint32_t spins = 0;\n", R"(  SystemClock_Config();
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->CR1 = TIM_CR1_CEN;
  for (volatile uint32_t i = 0; i < 5000u; i++) {}
  r = TIM3->CNT;
  uint32_t timeout = 100000u;
  while (!(TIM3->SR & TIM_SR_UIF) && --timeout) {}
  r += timeout;
  TIM3->SR = 0;
  timeout = 300u;
  while (!(TIM3->SR & TIM_SR_UIF) && --timeout) {}
  r += timeout * 3u;
  while (!(TIM3->SR & TIM_SR_UIF)) spins++;
  r += spins;
  k = -3000;
  while (k < 2000) k += 7;
  uint32_t u = 0x7FFFF000u;
  while (u < 0x80001000u) u += 3u;
  int32_t s = 0x7FFFF000;
  while (s > 0) s += 5;
  n = u ^ (uint32_t)s;
  uint32_t t0 = HAL_GetTick();
  uint32_t c = 0;
  while (HAL_GetTick() - t0 < 3u) {
    if (++c > 50000000u) break;
  }
  int d = 40000;
  while (d-- > 0) {}
  uint32_t h = 1000000u;
  while (h > 5u) h = (h + 2u) / 2u;
  uint32_t w = 1u;
  while (w < 3000000u) w = w * 3u + 1u;
  r ^= h + w;
  r += c + (uint32_t)k + (uint32_t)d;
)"),
       true},
      {"a_toggle_in_the_status_wait", withProgram("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x2u;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->CR1 = TIM_CR1_CEN;
  while (!(TIM3->SR & TIM_SR_UIF)) GPIOB->ODR ^= 1u;
  r = TIM3->CNT;
)"),
       false},
      {"a_read_that_clears_a_flag", withProgram("", R"(  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_USART1EN;
  USART1->CR1 = USART_CR1_UE | USART_CR1_RE;
  uint32_t next = HAL_GetTick() + 2;
  while (HAL_GetTick() < next) (void)USART1->DR;
  r = HAL_GetTick();
)"),
       false},
  };
  return kCases;
}

TEST(FastLoop, CycleCounterWaitsEndAsTurnByTurn) {
  for (const SpinCase &c : spinCases()) {
    SCOPED_TRACE(c.name);
    Program program;
    try {
      program = compileC(c.code);
    } catch (const SandboxError &e) {
      FAIL() << e.line << ": " << e.en;
    }
    const Outcome whole = run(program, 0);
    EXPECT_EQ(whole.state, VmState::halted);
    ASSERT_FALSE(whole.messages.empty());
    EXPECT_NE(whole.messages.back().find("main() returned"), std::string::npos) << whole.messages.back();
    EXPECT_EQ(whole.spun > 0, c.passedOver) << whole.spun;
    // Every turn run (the idle-loop pass off), then in frames, slices and line by line.
    for (int64_t slice : {int64_t{0}, int64_t{-1}, kShortFrames, kTightBudget, int64_t{1}, int64_t{7}, int64_t{50}}) {
      for (bool idle : {false, true}) {
        if (slice == 0 && idle) continue;  // whole itself
        SCOPED_TRACE(std::to_string(slice) + (idle ? " idle" : " every turn"));
        if (slice == -1 && c.interrupts) continue;
        const Outcome o = run(program, slice, idle);
        EXPECT_EQ(o.state, whole.state);
        EXPECT_EQ(o.cycles, whole.cycles);
        EXPECT_EQ(o.pc, whole.pc);
        EXPECT_EQ(o.line, whole.line);
        EXPECT_EQ(o.globals, whole.globals);
        EXPECT_EQ(o.arrays, whole.arrays);
        EXPECT_EQ(o.messages, whole.messages);
        EXPECT_EQ(o.progressAt, whole.progressAt);
        EXPECT_EQ(o.irqCount, whole.irqCount);
        EXPECT_EQ(o.pins, whole.pins);
        EXPECT_EQ(o.lit, whole.lit);
      }
    }
  }
}

// A keypad scanner that never pauses: its turns write the rows and read the columns, so
// none is idle, but with no key moving every turn repeats the last one a period later, and
// the keypad stand's model vouches for that. A key counts once it read alike for `steady`
// scans (a debounce count that moves at every turn until it saturates); `extra` goes at the
// end of every turn.
std::string keypadScan(int steady, const std::string &extra = "") {
  return R"(#include "stm32f10x.h"
volatile int keys, last = -1;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;
  GPIOA->ODR |= 0xFu;
  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x66660000u;
  GPIOB->BSRR = 0xF000u;
  int was = -1, same = 0, stable = -1;
  while (1) {
    int key = -1;
    for (int r = 0; r < 4; r++) {
      GPIOB->BSRR = 0x10000000u << r;
      int idr = GPIOA->IDR & 0xF;
      GPIOB->BSRR = 0x1000u << r;
      for (int c = 0; c < 4; c++)
        if (!(idr & (1 << c))) key = 4 * r + c;
    }
    if (key == was) {
      if (same < )" +
         std::to_string(steady) + R"() same++;
      else if (key != stable) {
        stable = key;
        if (key >= 0) {
          keys++;
          last = key;
        }
      }
    } else {
      was = key;
      same = 0;
    }
)" + extra + R"(  }
}
)";
}

// Every stop of a run in calls of runUntil: the tick, the code address and the line.
struct Stops {
  std::vector<int64_t> at;
  std::vector<int64_t> globals;
  int64_t spun = 0;
};

// target: each call's target past the last stop (0: far); budget: each call's budget.
Stops runKeypad(const Program &program, bool pass, int64_t target, int64_t budget, int64_t until) {
  LabModels lab;
  Stops out;
  {
    SignalGen gen;
    Board board(gen, Stand::keypad);
    dynamic_cast<Lab4Cfg &>(*board.lab4Cfg).lab6.keyScript = {{3, 5, 9}, {21, 10, 6}, {64, 3, 2}};
    board.ext->reset();
    board.enableCapture();
    Machine m(program, board);
    m.passWaits = pass;
    for (int i = 0; i < 200'000 && m.state == VmState::ready && m.cycles < until; ++i) {
      m.runUntil(target ? m.cycles + target : until, budget);
      out.at.insert(out.at.end(), {m.cycles, m.pc, m.line});
    }
    out.globals = m.globals;
    out.spun = m.spun;
  }
  return out;
}

// A scanner's turns passed over as repeated stop where every turn run stops: the same tick,
// code address and line (the last statement run, not the loop's first) at every end of a
// call, with frames that end on their target or budget anywhere in a turn. A debounce count
// that runs long before it saturates (thousands of turns that do not repeat yet) leaves the
// loop to be passed over once it does.
TEST(FastLoop, RepeatedTurnsStopAsTurnByTurn) {
  const std::vector<std::pair<std::string, std::string>> programs = {
      {"debounce to 20", keypadScan(20)},
      {"debounce to 3000", keypadScan(3000)},
      {"debounce to 20, a statement after it", keypadScan(20, "    last = last;\n")},
  };
  constexpr int64_t kUntil = 75 * 72'000;
  for (const auto &[name, code] : programs) {
    SCOPED_TRACE(name);
    const Program program = compileC(code);
    for (const auto &[target, budget] : std::vector<std::pair<int64_t, int64_t>>{
             {0, 1'000}, {0, 1'733}, {0, 4'096}, {0, 9'973}, {2'401, 150'000}, {72'000, 150'000}, {0, 150'000}}) {
      SCOPED_TRACE(std::to_string(target) + " ticks, budget " + std::to_string(budget));
      const Stops on = runKeypad(program, true, target, budget, kUntil);
      const Stops off = runKeypad(program, false, target, budget, kUntil);
      // A call of a thousand instructions holds too few turns to find two that repeat.
      if (budget > 1'000) EXPECT_GT(on.spun, 0);
      EXPECT_EQ(on.globals, off.globals);
      ASSERT_EQ(on.at.size(), off.at.size());
      for (size_t k = 0; k < on.at.size(); k += 3) {
        ASSERT_EQ(on.at[k], off.at[k]) << "stop " << k / 3;
        ASSERT_EQ(on.at[k + 1], off.at[k + 1]) << "stop " << k / 3;
        ASSERT_EQ(on.at[k + 2], off.at[k + 2]) << "stop " << k / 3 << " at " << on.at[k];
      }
    }
  }
}

}  // namespace
