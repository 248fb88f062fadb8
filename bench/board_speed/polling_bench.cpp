// Busy-polling programs in simulated time per wall time: every turn of such a loop is a
// register access that brings the whole board up to date, so these measure the board's
// per-access cost more than the instruction loop. Runs go as the headless tool runs
// them (no instruction budget) on the scope stand, which keeps a pin capture; then a
// polling superloop on each lab stand against the same loop on board stands.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "../common/board_session.h"
#include "board/machine.h"
#include "board/signal_gen.h"
#include "practicum/host.h"
#include "practicum/memo.h"
#include "practicum/task.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

struct Figure {
  double simPerWall = 0;
  double instrPerSec = 0;
};
std::map<std::string, Figure> gFigures;

// 'A' forever through USART1 at 9600 baud, waiting on TXE.
const char *kUsartTxe = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);
  USART1->BRR = 72000000 / 9600;
  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;
  while (1) {
    while (!(USART1->SR & USART_SR_TXE)) {}
    USART1->DR = 'A';
  }
}
)";

// PB0 (the generator's 1 kHz square) copied to PA0 by polling IDR.
const char *kGpioIdr = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x3u;
  GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;
  uint32_t last = 0;
  while (1) {
    uint32_t now = GPIOB->IDR & 1u;
    if (now != last) {
      last = now;
      if (now) GPIOA->BSRR = 1u; else GPIOA->BRR = 1u;
    }
  }
}
)";

// A timer's update flag polled while its PWM runs on PA0.
const char *kTimUif = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0xBu;
  TIM2->PSC = 71;
  TIM2->ARR = 999;
  TIM2->CCR1 = 250;
  TIM2->CCMR1 = 6u << 4;
  TIM2->CCER = 1;
  TIM2->CR1 = 1;
  int n = 0;
  while (1) {
    while (!(TIM2->SR & 1u)) {}
    TIM2->SR = 0;
    n++;
  }
}
)";

// TIM3 capturing the generator's 1 kHz square on PB0, its CC3IF flag polled.
const char *kTimCapture = R"(#include "stm32f10x.h"
uint32_t period = 0;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;
  TIM3->ARR = 0xFFFF;
  TIM3->CCMR2 = TIM_CCMR2_CC3S_0;
  TIM3->CCER = TIM_CCER_CC3E;
  TIM3->CR1 = TIM_CR1_CEN;
  uint16_t last = 0;
  while (1) {
    while (!(TIM3->SR & TIM_SR_CC3IF)) {}
    uint16_t r = TIM3->CCR3;
    period = (uint16_t)(r - last);
    last = r;
  }
}
)";

// TIM2 capturing PA0, which nothing drives: floating (it picks up noise now and then) or
// pulled up (it never changes); CC1IF polled. pa0 sets the pin up.
std::string timCaptureUndriven(const char *pa0) {
  return std::string("#include \"stm32f10x.h\"\nuint32_t n = 0, last = 0;\nint main(void) {\n"
                     "  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
                     "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n") +
         pa0 +
         "  TIM2->PSC = 71;\n  TIM2->ARR = 0xFFFF;\n  TIM2->CCMR1 = TIM_CCMR1_CC1S_0;\n"
         "  TIM2->CCER = TIM_CCER_CC1E;\n  TIM2->CR1 = TIM_CR1_CEN;\n  while (1) {\n"
         "    while (!(TIM2->SR & TIM_SR_CC1IF)) {}\n    last = TIM2->CCR1;\n    n++;\n  }\n}\n";
}

void simRate(benchmark::State &state, const std::string &name, const char *src, bool generator,
             int64_t slice = kTicksPerMs) {
  bench_common::BoardSession s(src, Stand::scope);
  if (generator) {
    s.gen.channels[0].on = true;
    s.gen.resetRun();
  }
  int64_t t = 0, instr = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += slice;
    instr += s.machine.runUntil(t, int64_t{1} << 40);
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double simMs = static_cast<double>(s.machine.cycles) / static_cast<double>(kTicksPerMs);
  state.counters["sim_ms/wall_ms"] = benchmark::Counter(simMs / 1000.0, benchmark::Counter::kIsRate);
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instr), benchmark::Counter::kIsRate);
  if (wall > 0) gFigures[name] = {simMs / (wall * 1000.0), static_cast<double>(instr) / wall};
  if (s.machine.state == VmState::error) state.SkipWithError("the program failed");
}

void BM_PollUsartTxe(benchmark::State &state) { simRate(state, "poll USART1 TXE", kUsartTxe, false); }
BENCHMARK(BM_PollUsartTxe)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// The same as the headless tool runs it: 100 ms of board time per call.
void BM_PollUsartTxeLong(benchmark::State &state) {
  simRate(state, "poll USART1 TXE, 100 ms runs", kUsartTxe, false, 100 * kTicksPerMs);
}
BENCHMARK(BM_PollUsartTxeLong)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PollGpioIdr(benchmark::State &state) { simRate(state, "poll GPIOB IDR", kGpioIdr, true); }
BENCHMARK(BM_PollGpioIdr)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_PollTimCapture(benchmark::State &state) { simRate(state, "poll TIM3 capture of gen", kTimCapture, true); }
BENCHMARK(BM_PollTimCapture)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

void BM_PollTimCaptureFloating(benchmark::State &state) {
  static const std::string code = timCaptureUndriven("");
  simRate(state, "poll TIM2 cap. floating", code.c_str(), false, 100 * kTicksPerMs);
}
BENCHMARK(BM_PollTimCaptureFloating)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PollTimCapturePulled(benchmark::State &state) {
  static const std::string code = timCaptureUndriven("  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x8u;\n  GPIOA->BSRR = 1u;\n");
  simRate(state, "poll TIM2 cap. pulled-up", code.c_str(), false, 100 * kTicksPerMs);
}
BENCHMARK(BM_PollTimCapturePulled)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PollTimUif(benchmark::State &state) { simRate(state, "poll TIM2 UIF with PWM", kTimUif, false); }
BENCHMARK(BM_PollTimUif)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A lab stand's catalogue example with every wait turned into a loop that polls the cycle
// counter and a port, as the headless tool runs it with --example (the device model, the
// example's setup, 16 ms frames): a polled read there should cost what it costs above.
std::string pollingCode(const std::string &code, const char *port) {
  std::string out = code;
  auto swap = [&out](const std::string &from, const std::string &to) {
    for (size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size())) out.replace(p, from.size(), to);
  };
  swap("delay_ms(", "wait_ms(");
  swap("__WFI();", "wait_ms(1);");
  const std::string head = "#include \"stm32f10x.h\"\n";
  const size_t at = out.find(head);
  if (at == std::string::npos) return {};
  out.insert(at + head.size(), std::string("volatile uint32_t seen;\n"
                                           "void wait_ms(uint32_t ms) {\n"
                                           "  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n"
                                           "  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n"
                                           "  uint32_t start = DWT->CYCCNT;\n"
                                           "  while (DWT->CYCCNT - start < ms * 72000u) seen = ") +
                                   port + "->IDR;\n}\n");
  return out;
}

// The wall seconds of one headless run of code for ms simulated ms on the example's stand,
// prepared as the tool prepares it (preparation left out of the time); negative after an
// error, which the state is told.
double runSeconds(benchmark::State &state, const SandboxExample &ex, const std::string &code, int64_t ms) {
  double wall = 0;
  for (auto _ : state) {
    frame::Options opt;
    opt.stand = ex.stand;
    opt.ru = false;
    opt.example = ex.id;
    std::string error;
    auto s = frame::prepare(opt, error);
    if (!s) {
      state.SkipWithError(error.c_str());
      return -1;
    }
    const auto t0 = std::chrono::steady_clock::now();
    frame::run(*s, code, ms);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s->machine && s->machine->state == VmState::error) state.SkipWithError("the program failed");
  }
  return wall / static_cast<double>(state.iterations());
}

// Times code (empty: the example or an edit of it is missing) for ms simulated ms on the
// example's stand and files its simulated ms per wall ms under name; the wall seconds of a
// run, negative when none was timed.
double timeCode(benchmark::State &state, const SandboxExample *ex, const std::string &code, int64_t ms,
                const std::string &name) {
  if (!ex || code.empty()) {
    state.SkipWithError("no such example or edit");
    return -1;
  }
  const double perRun = runSeconds(state, *ex, code, ms);
  if (perRun < 0) return perRun;
  const double rate = static_cast<double>(ms) / (perRun * 1000.0);
  state.counters["sim_ms/wall_ms"] = rate;
  gFigures[name] = {rate, 0};
  return perRun;
}

void labPoll(benchmark::State &state, const char *id, const char *port) {
  const SandboxExample *ex = findExample(id);
  const std::string code = ex ? pollingCode(ex->code(false), port) : std::string();
  timeCode(state, ex, code, 1000, ex ? std::string(standName(ex->stand)) + " " + id : std::string());
}

BENCHMARK_CAPTURE(labPoll, keypad, "kp_scan", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, tm1637, "tm_count", "GPIOB")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, hx711, "hx_raw", "GPIOB")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, irNec, "ir_decode", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, lcd1602, "lcd_counter", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, ledStrip, "ws_chase", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, max7219, "mx_scroll", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, servo, "sv_sweep", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, modbus, "mb_read", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, buzzer, "bz_melody", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, pid, "pid_pi", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
// Programs that poll a flag the board's own time decides, as a check or the headless tool
// runs them (no per-frame budget), for a simulated second: the generator sweep printing at
// 9600 baud while TIM3 captures every rise (its TXE wait), an MPU6050 read in a loop with
// no pause (I2C1's SR1 polled through each transfer), and an IR decoder that polls CC1IF
// instead of taking the interrupt (the practicum's pr_ir_psc run).
std::string edited(std::string code, const std::vector<std::pair<std::string, std::string>> &edits) {
  for (const auto &[from, to] : edits) {
    const size_t at = code.find(from);
    if (at == std::string::npos) return {};
    code.replace(at, from.size(), to);
  }
  return code;
}
void flagPoll(benchmark::State &state, const char *id, std::vector<std::pair<std::string, std::string>> edits,
              int64_t ms) {
  const SandboxExample *ex = findExample(id);
  const double perRun = timeCode(state, ex, ex ? edited(ex->code(false), edits) : std::string(), ms,
                                 ex ? std::string(standName(ex->stand)) + " " + id + " (flag poll)" : std::string());
  if (perRun >= 0) state.counters["cpu_s/sim_s"] = perRun * 1000.0 / static_cast<double>(ms);
}
BENCHMARK_CAPTURE(flagPoll, gen_sweep, "gen_sweep", {}, 3000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(flagPoll, mpu_superloop, "mpu_accel",
                  {{"        say(\"roll=\");", "        if (0) {\n        say(\"roll=\");"},
                   {"        delay_ms(100);\n", "        }\n"}},
                  1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(flagPoll, ir_poll_capture, "ir_psc",
                  {{"#define IR_PSC 0 ", "#define IR_PSC 71 "},
                   {"    TIM2->DIER = TIM_DIER_CC1IE;\n", ""},
                   {"    NVIC_EnableIRQ(TIM2_IRQn);\n", ""},
                   {"void TIM2_IRQHandler(void)", "void ir_edge(void)"},
                   {"        __WFI();", "        if (TIM2->SR & TIM_SR_CC1IF) ir_edge();"}},
                  2200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The generator read at every turn of a loop that copies PB0 to PA0 (most writes leave PA0
// as it is): the bare copy for 20 s, past where a square's plateau went unpromised after
// 14 s, the copy with work in the loop, and an AM ramp through its envelope's lows.
BENCHMARK_CAPTURE(flagPoll, gen_echo_20s, "gen_echo", {}, 20000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(flagPoll, sc_jitter, "sc_jitter", {}, 3000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(flagPoll, gen_am, "gen_am", {}, 2000)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, mpu6050, "mpu_accel", "GPIOB")->Unit(benchmark::kMillisecond)->Iterations(2);
// CAN1 left in initialisation, its TME0 waited for with the sensor's frames on the bus.
BENCHMARK_CAPTURE(flagPoll, can_init_stuck, "can_init_stuck", {}, 2000)->Unit(benchmark::kMillisecond)->Iterations(2);
// The encoder knob polled for two simulated seconds with the stepper at rest or following:
// pin A's edges through IDR or HAL (with a debounce delay, or the button on PA2 read too),
// TIM2's encoder count alone; each turn of the knob's bounce is a change the pass stops at.
// The figures are those of the run with its example's bench settings.
void knobPoll(benchmark::State &state, const char *id, const char *label,
              std::vector<std::pair<std::string, std::string>> edits) {
  const SandboxExample *ex = findExample(id);
  timeCode(state, ex, ex ? edited(ex->code(false), edits) : std::string(), 2000, std::string("encStep ") + label);
}
BENCHMARK_CAPTURE(knobPoll, enc_poll, "enc_poll", "enc_poll", {})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(knobPoll, enc_follow, "enc_follow", "enc_follow", {})->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(knobPoll, enc_hal, "enc_poll", "knob by HAL",
                  {{"int prev = GPIOA->IDR & 1;", "int prev = HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_0);"},
                   {"    int a = GPIOA->IDR & 1;", "    int a = HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_0);"},
                   {"if (GPIOA->IDR & 2)", "if (HAL_GPIO_ReadPin(GPIOA, GPIO_PIN_1))"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(knobPoll, enc_debounce, "enc_poll", "knob debounced",
                  {{"      if (GPIOA->IDR & 2) count--;\n      else count++;",
                    "      delay_us(500);\n      if (GPIOA->IDR & 1) {\n        if (GPIOA->IDR & 2) count--;\n"
                    "        else count++;\n      }"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(knobPoll, enc_button, "enc_poll", "knob and button",
                  {{"GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x88u;", "GPIOA->CRL = (GPIOA->CRL & ~0xFFFu) | 0x888u;"},
                   {"GPIOA->BSRR = GPIO_BSRR_BS0 | GPIO_BSRR_BS1;", "GPIOA->BSRR = 7u;"},
                   {"    prev = a;\n", "    prev = a;\n    if (!(GPIOA->IDR & 4)) count = 0;\n"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(knobPoll, enc_count, "enc_poll", "TIM2 count alone",
                  {{"    int a = GPIOA->IDR & 1;\n", ""},
                   {"    if (a && !prev) {", "    if (0) {"},
                   {"    prev = a;\n", ""}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The shaft's encoder polled through TIM2 once the turns are done, the rotor at rest.
BENCHMARK_CAPTURE(knobPoll, shaft_count, "st_shaft", "shaft count at rest",
                  {{"  while (1) {\n    delay_ms(100);\n  }", "  while (1) {\n    seen = (int16_t)TIM2->CNT / 2;\n  }"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The same wait on board stands, for comparison.
BENCHMARK_CAPTURE(labPoll, shift, "counter4", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(labPoll, uart, "uart_hello", "GPIOA")->Unit(benchmark::kMillisecond)->Iterations(2);

// Superloops with no wait at all, under an example's setup for a simulated second.
// The keypad: the rows scanned over and over, a key taken after 20 ms without a change.
const char *kKeypadSuperloop = R"(#include "stm32f10x.h"
volatile int mask, stable, keys;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;
  GPIOA->ODR |= 0xFu;
  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x66660000u;
  GPIOB->BSRR = 0xF000u;
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
  uint32_t changed = DWT->CYCCNT;
  int last = 0;
  while (1) {
    int m = 0;
    for (int r = 0; r < 4; r++) {
      GPIOB->BSRR = 0x10000000u << r;
      uint32_t s0 = DWT->CYCCNT;
      while (DWT->CYCCNT - s0 < 360u) {}
      int idr = GPIOA->IDR;
      for (int c = 0; c < 4; c++)
        if (!(idr & (1 << c))) m |= 1 << (4 * r + c);
      GPIOB->BSRR = 0x1000u << r;
    }
    if (m != last) {
      last = m;
      changed = DWT->CYCCNT;
    }
    if (DWT->CYCCNT - changed > 20u * 72000u && m != stable) {
      if (m & ~stable) keys++;
      stable = m;
    }
    mask = m;
  }
}
)";

// The buzzer: a 440 Hz tone toggled on PA8 from the cycle counter, port B read meanwhile.
const char *kBuzzerSuperloop = R"(#include "stm32f10x.h"
volatile int presses;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;
  CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;
  DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;
  uint32_t next = DWT->CYCCNT;
  while (1) {
    if ((int32_t)(DWT->CYCCNT - next) >= 0) {
      next += 72000000u / 880u;
      GPIOA->ODR ^= 1u << 8;
    }
    if (!(GPIOB->IDR & 1u)) presses++;
  }
}
)";

void superloop(benchmark::State &state, const char *id, const char *code) {
  const SandboxExample *ex = findExample(id);
  if (!ex) {
    state.SkipWithError("no such example");
    return;
  }
  constexpr int64_t kMs = 1000;
  double wall = 0;
  for (auto _ : state) {
    frame::Options opt;
    opt.stand = ex->stand;
    opt.ru = false;
    opt.example = id;
    std::string error;
    auto s = frame::prepare(opt, error);
    if (!s) {
      state.SkipWithError(error.c_str());
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    frame::run(*s, std::string(code), kMs);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!s->machine || s->machine->state == VmState::error) state.SkipWithError("the program failed");
  }
  const double perRun = wall / static_cast<double>(state.iterations());
  state.counters["cpu_s/sim_s"] = perRun * 1000.0 / static_cast<double>(kMs);
  gFigures["superloop " + std::string(standName(ex->stand))] = {static_cast<double>(kMs) / (perRun * 1000.0), 0};
}

BENCHMARK_CAPTURE(superloop, keypad, "kp_scan", kKeypadSuperloop)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(superloop, buzzer, "bz_tone", kBuzzerSuperloop)->Unit(benchmark::kMillisecond)->Iterations(2);

// Whole practicum checks of correct programs that poll and write at every turn, each
// within a second of CPU: a code lock whose superloop scans the keypad every 5 ms by the
// cycle counter (no delay anywhere), then the writing forms of polling programs.
// `edits` turn the task's starting program into the program; the check runs from cold
// memos in each iteration.
void prCheck(benchmark::State &state, const char *id, std::vector<std::pair<std::string, std::string>> edits) {
  const practicum::PracticumTask *t = practicum::findTask(id);
  if (!t) {
    state.SkipWithError("no such task");
    return;
  }
  const std::string code = edited(t->example().code(false), edits);
  if (code.empty()) {
    state.SkipWithError("the starting program changed");
    return;
  }
  practicum::PrCtx ctx;
  ctx.code = code;
  bool passed = true;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    practicum::clearMemos();
    state.ResumeTiming();
    const std::clock_t c0 = std::clock();
    passed = practicum::runCheck(*t, ctx, {}).ok && passed;
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
  }
  if (!passed) state.SkipWithError("the check failed the program");
  state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
}

const char *const kSettleUs5 = "{ uint32_t s0 = DWT->CYCCNT; while (DWT->CYCCNT - s0 < 360u) {} }";
const char *const kCycOn = "    CoreDebug->DEMCR |= CoreDebug_DEMCR_TRCENA_Msk;\n    DWT->CTRL |= DWT_CTRL_CYCCNTENA_Msk;\n";

// The starting program with the fix the task asks for, its waits on the cycle counter.
BENCHMARK_CAPTURE(prCheck, kp_lock_dwt_5ms, "pr_kp_lock",
                  {{"delay_us(5);", kSettleUs5},
                   {"            say(\"\\r\\nERR\\r\\n\");\n        }",
                    "            say(\"\\r\\nERR\\r\\n\");\n        }\n        len = 0;"},
                   {"    while (1) {\n        int now = kp_read();",
                    std::string(kCycOn) + "    uint32_t due = DWT->CYCCNT;\n    while (1) {\n"
                    "        if ((int32_t)(DWT->CYCCNT - due) < 0) continue;\n        due += 360000u;\n"
                    "        int now = kp_read();"},
                   {"        delay_ms(5);\n", ""}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The MPU6050 read back to back with no pause and no printing (SR1 polled through every
// transfer at 400 kHz), the formulas or the scale put right.
BENCHMARK_CAPTURE(prCheck, mpu_tilt_back_to_back, "pr_mpu_tilt",
                  {{"        roll = atan2_cd(ax, az);", "        roll = atan2_cd(ay, az);"},
                   {"        pitch = atan2_cd(ay, az);", "        pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));"},
                   {"        say(\"roll=\");", "        if (0) {\n        say(\"roll=\");"},
                   {"        delay_ms(100);\n", "        }\n"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(prCheck, mpu_4g_back_to_back, "pr_mpu_4g",
                  {{"#define LSB_G 16384", "#define LSB_G 8192"},
                   {"        say(\"ax=\");", "        if (0) {\n        say(\"ax=\");"},
                   {"        delay_ms(100);\n", "        }\n"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The same, each of the six bytes read alone (START, pointer, repeated START, one byte with
// NACK and STOP): the dearest I2C1 traffic per byte, every transfer's phases polled; waits:
// further edits of the byte waits.
std::vector<std::pair<std::string, std::string>> singleReads(std::vector<std::pair<std::string, std::string>> waits) {
  std::vector<std::pair<std::string, std::string>> edits = {
      {"        mpu_get(0x3B, 6);\n        ax = word(0);\n        ay = word(2);\n        az = word(4);\n",
       "        uint8_t r[6];\n        for (int k = 0; k < 6; k++) {\n            mpu_get(0x3B + k, 1);\n"
       "            r[k] = buf[0];\n        }\n        ax = (int16_t)((r[0] << 8) | r[1]);\n"
       "        ay = (int16_t)((r[2] << 8) | r[3]);\n        az = (int16_t)((r[4] << 8) | r[5]);\n"},
      {"        roll = atan2_cd(ax, az);", "        roll = atan2_cd(ay, az);"},
      {"        pitch = atan2_cd(ay, az);", "        pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));"},
      {"        say(\"roll=\");", "        if (0) {\n        say(\"roll=\");"},
      {"        delay_ms(100);\n", "        }\n"}};
  edits.insert(edits.end(), waits.begin(), waits.end());
  return edits;
}
BENCHMARK_CAPTURE(prCheck, mpu_tilt_single_reads, "pr_mpu_tilt", singleReads({}))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// Each byte's wait given up after a count of polls, as a program with a timeout waits.
BENCHMARK_CAPTURE(prCheck, mpu_tilt_single_reads_timeout, "pr_mpu_tilt",
                  singleReads({{"    while (!(I2C1->SR1 & I2C_SR1_BTF)) {}",
                                "    for (uint32_t n = 100000; n && !(I2C1->SR1 & I2C_SR1_BTF); n--) {}"},
                               {"        while (!(I2C1->SR1 & I2C_SR1_RXNE)) {}",
                                "        for (uint32_t n = 100000; n && !(I2C1->SR1 & I2C_SR1_RXNE); n--) {}"}}))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A scanner that never pauses: the rows driven and the columns read over and over, a key
// taken after 20 ms by the cycle counter without a change.
const char *const kScanHead =
    "    uint32_t changed = DWT->CYCCNT;\n    while (1) {\n        int now = kp_read();\n        if (now != last) {\n"
    "            last = now;\n            changed = DWT->CYCCNT;\n        }\n";
BENCHMARK_CAPTURE(prCheck, kp_debounce_scan, "pr_kp_debounce",
                  {{"delay_us(5);", kSettleUs5},
                   {"    int prev = 0;\n    while (1) {\n        int now = kp_read();\n",
                    std::string(kCycOn) + "    int prev = 0, last = 0;\n" + kScanHead +
                        "        if (now == prev || DWT->CYCCNT - changed <= 20u * 72000u) continue;\n"},
                   {"        delay_ms(1);", ""}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The lock's scanner with no pause, each row settled by the cycle counter or by delay_us(5).
std::vector<std::pair<std::string, std::string>> lockScan(bool cycleSettle) {
  std::vector<std::pair<std::string, std::string>> edits = {
      {"            say(\"\\r\\nERR\\r\\n\");\n        }",
       "            say(\"\\r\\nERR\\r\\n\");\n        }\n        len = 0;"},
      {"    int stable = 0, last = 0, same = 0;\n    while (1) {\n        int now = kp_read();\n"
       "        if (now == last) {\n            if (same < 4) same++;\n        } else {\n"
       "            same = 0;\n            last = now;\n        }\n",
       std::string(kCycOn) + "    int stable = 0, last = 0;\n" + kScanHead},
      {"if (same == 3 && now != stable) {", "if (now != stable && DWT->CYCCNT - changed > 20u * 72000u) {"},
      {"        delay_ms(5);\n", ""}};
  if (cycleSettle) edits.insert(edits.begin(), {"delay_us(5);", kSettleUs5});
  return edits;
}
BENCHMARK_CAPTURE(prCheck, kp_lock_scan, "pr_kp_lock", lockScan(true))->Unit(benchmark::kMillisecond)->Iterations(2);

// The same scanners settling each row by delay_us(5): the rows written at every turn, the
// cycle counter read in every turn (into a local) or only while a change settles.
const char *const kScanDelayHead =
    "    uint32_t changed = DWT->CYCCNT;\n    while (1) {\n        int now = kp_read();\n"
    "        uint32_t t = DWT->CYCCNT;\n        if (now != last) {\n            last = now;\n            changed = t;\n"
    "        }\n";
BENCHMARK_CAPTURE(prCheck, kp_debounce_scan_delay, "pr_kp_debounce",
                  {{"    int prev = 0;\n    while (1) {\n        int now = kp_read();\n",
                    std::string(kCycOn) + "    int prev = 0, last = 0;\n" + kScanDelayHead +
                        "        if (now == prev || t - changed <= 20u * 72000u) continue;\n"},
                   {"        delay_ms(1);", ""}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(prCheck, kp_lock_scan_delay, "pr_kp_lock", lockScan(false))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The MPU6050 read back to back, no pause: I2C1 is polled through every transfer.
BENCHMARK_CAPTURE(prCheck, mpu_back_to_back, "pr_mpu_tilt",
                  {{"roll = atan2_cd(ax, az);", "roll = atan2_cd(ay, az);"},
                   {"pitch = atan2_cd(ay, az);", "pitch = atan2_cd(-ax, isqrt(ay * ay + az * az));"},
                   {"        delay_ms(100);\n", ""}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The servo's pulse bit-banged from the cycle counter instead of TIM1, PA8 written at every
// turn; `turn` is the loop's body before the write, which tests `on`.
std::vector<std::pair<std::string, std::string>> servoBitBang(const std::string &turn, const std::string &on) {
  return {{"    pulse = 1500;", "    pulse = 1250;"},
          {"    servo_init(20000 - 1);\n    while (1) {\n        TIM1->CCR1 = pulse;\n        delay_ms(20);\n",
           "    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n    GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;\n" + std::string(kCycOn) +
               "    uint32_t start = DWT->CYCCNT;\n    while (1) {\n" + turn + "        if (" + on +
               ") GPIOA->BSRR = 1u << 8;\n        else GPIOA->BRR = 1u << 8;\n"}};
}
BENCHMARK_CAPTURE(prCheck, servo_bit_bang, "pr_sv_45",
                  servoBitBang("        if (DWT->CYCCNT - start >= 20000u * 72u) start += 20000u * 72u;\n",
                               "DWT->CYCCNT - start < pulse * 72u"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The time into the period kept in a local the turn stores before reading it.
BENCHMARK_CAPTURE(prCheck, servo_bit_bang_local, "pr_sv_45",
                  servoBitBang("        uint32_t t = DWT->CYCCNT - start;\n        if (t >= 20000u * 72u) {\n"
                               "            start += 20000u * 72u;\n            t -= 20000u * 72u;\n        }\n",
                               "t < pulse * 72u"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The time into the period in microseconds, the counter's difference divided by 72.
BENCHMARK_CAPTURE(prCheck, servo_bit_bang_us, "pr_sv_45",
                  servoBitBang("        uint32_t us = (DWT->CYCCNT - start) / 72u;\n        if (us >= 20000u) {\n"
                               "            start += 20000u * 72u;\n            us -= 20000u;\n        }\n",
                               "us < pulse"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The time into the period as the counter's microseconds modulo the period.
BENCHMARK_CAPTURE(prCheck, servo_bit_bang_mod, "pr_sv_45",
                  servoBitBang("        uint32_t us = (DWT->CYCCNT / 72u) % 20000u;\n", "us < pulse"))
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// DMA's half and full flags polled in main instead of its interrupt, each poll counted.
BENCHMARK_CAPTURE(prCheck, adc_half_dma_flags, "pr_adc_half",
                  {{"void DMA1_Channel1_IRQHandler(void) {\n    // HT is enabled in CCR (HTIE) but not handled here\n",
                    "void dma_poll(void) {\n    if (DMA1->ISR & DMA_ISR_HTIF1) {\n        DMA1->IFCR = DMA_IFCR_CHTIF1;\n"
                    "        add_half(0);\n    }\n"},
                   {"    NVIC_EnableIRQ(DMA1_Channel1_IRQn);\n", ""},
                   {"        HAL_Delay(50);\n",
                    "        uint32_t t0 = HAL_GetTick();\n        while (HAL_GetTick() - t0 < 50) dma_poll();\n"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// An encoder-mode CNT polled as tightly as the loop turns, both counts taken from it and
// the pins left unread.
BENCHMARK_CAPTURE(prCheck, enc_timer_cnt_only, "pr_enc_timer",
                  {{"  int prev = GPIOA->IDR & 1;\n  while (1) {\n",
                    "  int prev = GPIOA->IDR & 1;\n  while (1) {\n    count = (int16_t)TIM2->CNT / 4;\n    timer = count;\n"
                    "    if (count > -10000) continue;\n"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// The HX711 bit-banged: DOUT waited for with an empty loop, PD_SCK pulsed by the cycle counter.
const char *const kPulse1us = "{ uint32_t s0 = DWT->CYCCNT; while (DWT->CYCCNT - s0 < 72u) {} }";
BENCHMARK_CAPTURE(prCheck, hx_bit_bang, "pr_hx_sign",
                  {{"while (GPIOB->IDR & GPIO_IDR_IDR0) delay_us(100);", "while (GPIOB->IDR & GPIO_IDR_IDR0) {}"},
                   {"        delay_us(PULSE_US);", std::string("        ") + kPulse1us},
                   {"        delay_us(1);", std::string("        ") + kPulse1us},
                   {"    delay_us(PULSE_US);", std::string("    ") + kPulse1us},
                   {"    return v;", "    if (v & 0x800000) v |= 0xFF000000;\n    return v;"},
                   {"    hx_pins();\n", std::string("    hx_pins();\n") + kCycOn}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// DOUT waited for with a bound on the turns, PD_SCK's pulses timed by empty counted loops.
const char *const kPulseLoop = "for (volatile int k = 0; k < 6; k++) {}";
BENCHMARK_CAPTURE(prCheck, hx_counted_waits, "pr_hx_sign",
                  {{"while (GPIOB->IDR & GPIO_IDR_IDR0) delay_us(100);",
                    "uint32_t spins = 0;\n    while ((GPIOB->IDR & GPIO_IDR_IDR0) && ++spins < 50000000u) {}"},
                   {"        delay_us(PULSE_US);", std::string("        ") + kPulseLoop},
                   {"        delay_us(1);", std::string("        ") + kPulseLoop},
                   {"    delay_us(PULSE_US);", std::string("    ") + kPulseLoop},
                   {"    return v;", "    if (v & 0x800000) v |= 0xFF000000;\n    return v;"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Waiting forms: programs whose loop turns only read and wait, which the machine passes
// over up to the first moment anything they read can change (the idle-loop pass). First
// each form alone on the scope stand, run as the headless tool runs (100 ms per call).
// HAL_GetTick() waited on: PA0 toggled every 5 ms.
const char *kTickWait = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  uint32_t next = HAL_GetTick();
  while (1) {
    next += 5;
    while (HAL_GetTick() < next) {}
    GPIOA->ODR ^= 1u;
  }
}
)";

// A superloop that skips its work until the tick comes: `if (HAL_GetTick() < next) continue;`.
const char *kTickContinue = R"(#include "stm32f10x.h"
volatile uint32_t seen;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  uint32_t next = 0;
  while (1) {
    if (HAL_GetTick() < next) continue;
    next = HAL_GetTick() + 5;
    seen = GPIOB->IDR;
    GPIOA->ODR ^= 1u;
  }
}
)";

// Elapsed time compared in a superloop that also polls a pulled-up pin.
const char *kTickElapsed = R"(#include "stm32f10x.h"
volatile uint32_t presses;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  GPIOB->CRL = (GPIOB->CRL & ~0xF0000u) | 0x80000u;
  GPIOB->ODR |= 1u << 4;
  uint32_t t0 = HAL_GetTick();
  while (1) {
    if (HAL_GetTick() - t0 >= 500) {
      t0 += 500;
      GPIOA->ODR ^= 1u;
    }
    if (!(GPIOB->IDR & (1u << 4))) presses++;
  }
}
)";

// A flag an interrupt sets: TIM3 at 1 kHz, main waits with `while (!flag) {}`.
const char *kIrqFlag = R"(#include "stm32f10x.h"
volatile uint32_t flag, n;
void TIM3_IRQHandler(void) {
  TIM3->SR = 0;
  flag = 1;
}
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->DIER = TIM_DIER_UIE;
  NVIC_EnableIRQ(TIM3_IRQn);
  TIM3->CR1 = TIM_CR1_CEN;
  while (1) {
    while (!flag) {}
    flag = 0;
    if (++n % 10 == 0) GPIOA->ODR ^= 1u;
  }
}
)";

// A status bit: TIM3's update flag polled with no interrupt and no PWM.
const char *kStatusBit = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  TIM3->PSC = 71;
  TIM3->ARR = 999;
  TIM3->CR1 = TIM_CR1_CEN;
  while (1) {
    while (!(TIM3->SR & TIM_SR_UIF)) {}
    TIM3->SR = 0;
    GPIOA->ODR ^= 1u;
  }
}
)";

// A pin: the generator's 50 Hz square on PB0 waited for edge by edge.
const char *kPinEdge = R"(#include "stm32f10x.h"
volatile uint32_t edges;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;
  while (1) {
    while (!(GPIOB->IDR & 1u)) {}
    GPIOA->BSRR = 1u;
    while (GPIOB->IDR & 1u) {}
    GPIOA->BRR = 1u;
    edges++;
  }
}
)";

// A timer's count: a microsecond delay on TIM2's free-running CNT, PA0 toggled every 5 ms.
const char *kTimerCount = R"(#include "stm32f10x.h"
void delay_us(uint16_t us) {
  uint16_t s = TIM2->CNT;
  while ((uint16_t)(TIM2->CNT - s) < us) {}
}
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  TIM2->PSC = 71;
  TIM2->ARR = 0xFFFF;
  TIM2->CR1 = TIM_CR1_CEN;
  while (1) {
    delay_us(5000);
    GPIOA->ODR ^= 1u;
  }
}
)";

// A superloop that writes PA0's level at every turn from a software timer (250 ms).
const char *kSameLevel = R"(#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;
  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;
  uint32_t last = HAL_GetTick();
  int on = 0;
  while (1) {
    if (HAL_GetTick() - last >= 250) {
      last += 250;
      on = !on;
    }
    if (on) GPIOA->BRR = 1u;
    else GPIOA->BSRR = 1u;
  }
}
)";

void waitForm(benchmark::State &state, const char *name, const char *src, bool generator) {
  bench_common::BoardSession s(src, Stand::scope, true);
  if (generator) {
    s.gen.channels[0].on = true;
    s.gen.channels[0].freq = 50;
    s.gen.resetRun();
  }
  int64_t t = 0, instr = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += 100 * kTicksPerMs;
    instr += s.machine.runUntil(t, int64_t{1} << 40);
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const double simMs = static_cast<double>(s.machine.cycles) / static_cast<double>(kTicksPerMs);
  state.counters["sim_ms/wall_ms"] = benchmark::Counter(simMs / 1000.0, benchmark::Counter::kIsRate);
  state.counters["passed_over"] = static_cast<double>(s.machine.spun) / static_cast<double>(std::max<int64_t>(instr, 1));
  if (wall > 0) gFigures[std::string("wait: ") + name] = {simMs / (wall * 1000.0), static_cast<double>(instr) / wall};
  if (s.machine.state != VmState::ready) state.SkipWithError("the program stopped");
}

BENCHMARK_CAPTURE(waitForm, tick_wait, "while (HAL_GetTick() < next)", kTickWait, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(waitForm, tick_continue, "if (HAL_GetTick() < next) continue", kTickContinue, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(waitForm, tick_elapsed, "HAL_GetTick() - t0 >= 500", kTickElapsed, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(waitForm, irq_flag, "while (!flag), TIM3 at 1 kHz", kIrqFlag, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(waitForm, status_bit, "while (!(TIM3->SR & UIF))", kStatusBit, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(waitForm, pin, "while (GPIOB->IDR & 1), 50 Hz", kPinEdge, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(waitForm, timer_count, "while ((uint16_t)(TIM2->CNT - s) < us)", kTimerCount, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK_CAPTURE(waitForm, same_level_write, "BSRR/BRR at the level it has, every turn", kSameLevel, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

// Then whole practicum checks of correct programs that wait in these forms, each the
// task's starting program with the fix it asks for made in that form: a check must stay
// well within a second.
using Edits = std::vector<std::pair<std::string, std::string>>;
void waitCheck(benchmark::State &state, const char *task, Edits edits) {
  const practicum::PracticumTask *t = practicum::findTask(task);
  if (!t) {
    state.SkipWithError("no such task");
    return;
  }
  const std::string code = edited(t->example().code(false), edits);
  if (code.empty()) {
    state.SkipWithError("the starting program changed");
    return;
  }
  practicum::PrCtx ctx;
  ctx.code = code;
  bool passed = true;
  for (auto _ : state) {
    state.PauseTiming();
    practicum::clearMemos();
    state.ResumeTiming();
    passed = practicum::runCheck(*t, ctx, {}).ok && passed;
  }
  if (!passed) state.SkipWithError("the check failed the fixed program");
}

// The code lock: the keypad read every 5 ms by `if (HAL_GetTick() < next) continue;`.
BENCHMARK_CAPTURE(waitCheck, kp_lock_tick_continue, "pr_kp_lock",
                  Edits{{"            say(\"\\r\\nERR\\r\\n\");\n        }",
                         "            say(\"\\r\\nERR\\r\\n\");\n        }\n        len = 0;"},
                        {"    while (1) {\n        int now = kp_read();",
                         "    uint32_t next = 0;\n    while (1) {\n        if (HAL_GetTick() < next) continue;\n"
                         "        next = HAL_GetTick() + 5;\n        int now = kp_read();"},
                        {"        delay_ms(5);\n", ""}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The DHT22 polled every 2.5 s by `if (HAL_GetTick() >= next)`.
BENCHMARK_CAPTURE(waitCheck, dht_poll_tick_compare, "pr_dht_poll",
                  Edits{{"    delay_ms(1000);\n    while (1) {\n        err = dht_read();",
                         "    uint32_t next = HAL_GetTick() + 1000;\n    while (1) {\n"
                         "        if (HAL_GetTick() >= next) {\n        next += 2500;\n        err = dht_read();"},
                        {"        delay_ms(495);", "        }"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The tune played from a step table on HAL_GetTick().
BENCHMARK_CAPTURE(waitCheck, bz_seq_tick_steps, "pr_bz_seq",
                  Edits{{"const uint16_t notes[4] = {0, 0, 0, 0};",
                         "const uint16_t tune[9] = {E4, 0, E4, 0, G4, 0, A4, 0, 0};\n"
                         "const uint16_t len[9] = {230, 20, 230, 20, 230, 20, 230, 20, 0};"},
                        {"    delay_ms(100);\n    for (i = 0; i < 4; i++) {\n        tone(notes[i]);\n        delay_ms(250);\n"
                         "    }\n    tone(0);\n    while (1) {\n        delay_ms(100);\n    }",
                         "    uint32_t due = HAL_GetTick() + 100;\n    i = -1;\n    while (1) {\n"
                         "        if (HAL_GetTick() < due) continue;\n        if (i == 8) continue;\n        i++;\n"
                         "        tone(tune[i]);\n        due += len[i];\n    }"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The sonar: the echo captured in TIM2's interrupt, main waiting on the flag with a
// HAL_GetTick() time-out.
BENCHMARK_CAPTURE(waitCheck, sr_timeout_irq_flag, "pr_sr_timeout",
                  Edits{{"int n = 0, cm = 0;\n",
                         "int n = 0, cm = 0;\nvolatile uint32_t t_rise, t_fall;\nvolatile int phase;\n"
                         "void TIM2_IRQHandler(void) {\n    if (TIM2->SR & TIM_SR_CC2IF) {\n"
                         "        uint32_t c = TIM2->CCR2;\n        if (phase == 0) {\n            t_rise = c;\n"
                         "            phase = 1;\n            TIM2->CCER |= TIM_CCER_CC2P;\n        } else if (phase == 1) {\n"
                         "            t_fall = c;\n            phase = 2;\n        }\n    }\n    TIM2->SR = 0;\n}\n"},
                        {"    uart_puts(\"start\\r\\n\");\n",
                         "    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n    TIM2->PSC = 71;\n    TIM2->ARR = 0xFFFF;\n"
                         "    TIM2->CCMR1 = TIM_CCMR1_CC2S_0;\n    TIM2->CCER = TIM_CCER_CC2E;\n"
                         "    TIM2->DIER = TIM_DIER_CC2IE;\n    NVIC_EnableIRQ(TIM2_IRQn);\n    TIM2->CR1 = TIM_CR1_CEN;\n"
                         "    uart_puts(\"start\\r\\n\");\n"},
                        {"        GPIOA->BSRR = GPIO_BSRR_BS0;",
                         "        phase = 0;\n        TIM2->CCER &= ~TIM_CCER_CC2P;\n        TIM2->SR = 0;\n"
                         "        GPIOA->BSRR = GPIO_BSRR_BS0;"},
                        {"        while (!(GPIOA->IDR & GPIO_IDR_IDR1));      // wait for ECHO to rise\n"
                         "        uint32_t t1 = DWT->CYCCNT;\n"
                         "        while (GPIOA->IDR & GPIO_IDR_IDR1);         // wait for ECHO to fall\n"
                         "        cm = (DWT->CYCCNT - t1) / 72 / 58;\n        n++;\n        uart_putnum(cm);\n"
                         "        uart_puts(\" cm\\r\\n\");",
                         "        uint32_t t0 = HAL_GetTick();\n        while (phase != 2 && HAL_GetTick() - t0 < 30) {}\n"
                         "        n++;\n        if (phase == 2) {\n            cm = (uint16_t)(t_fall - t_rise) / 58;\n"
                         "            uart_putnum(cm);\n            uart_puts(\" cm\\r\\n\");\n        } else {\n"
                         "            uart_puts(\"timeout\\r\\n\");\n        }"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The 2 Hz blinker as a superloop that writes the LED's level at every turn from a software
// timer, and as a loop of microsecond delays on TIM2's count.
BENCHMARK_CAPTURE(waitCheck, led_2hz_same_level, "pr_led_2hz",
                  Edits{{"  while (1) {\n    GPIOC->ODR ^= (1u << 13);           // toggle PC13\n"
                         "    HAL_Delay(500);                     // half a period: 500 ms\n  }",
                         "  SystemClock_Config();\n  uint32_t last = HAL_GetTick();\n  int on = 0;\n  while (1) {\n"
                         "    if (HAL_GetTick() - last >= 250) {\n      last += 250;\n      on = !on;\n    }\n"
                         "    if (on) GPIOC->BRR = 1u << 13;\n    else GPIOC->BSRR = 1u << 13;\n  }"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(waitCheck, led_2hz_timer_count, "pr_led_2hz",
                  Edits{{"int main(void) {\n",
                         "void delay_us(uint16_t us) {\n  uint16_t s = TIM2->CNT;\n"
                         "  while ((uint16_t)(TIM2->CNT - s) < us) {}\n}\n\nint main(void) {\n  SystemClock_Config();\n"
                         "  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n  TIM2->PSC = 71;\n  TIM2->ARR = 0xFFFF;\n"
                         "  TIM2->CR1 = TIM_CR1_CEN;\n"},
                        {"    HAL_Delay(500);                     // half a period: 500 ms\n",
                         "    for (int i = 0; i < 250; i++) delay_us(1000);\n"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// The scales: DOUT waited for by `while (GPIOB->IDR & GPIO_IDR_IDR0) {}`, the sign extended.
BENCHMARK_CAPTURE(waitCheck, hx_sign_pin_spin, "pr_hx_sign",
                  Edits{{"while (GPIOB->IDR & GPIO_IDR_IDR0) delay_us(100);", "while (GPIOB->IDR & GPIO_IDR_IDR0) {}"},
                        {"    return v;", "    if (v & 0x800000) v |= 0xFF000000;\n    return v;"}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// A floating or noisy input waited on, change by change, for minutes of board time as a
// check runs it: every wait is passed over up to the input's next change, which must cost
// what lies before that change (not what lies before the far horizon the pass asks with),
// and the run must keep to the logs' fixed sizes. Reports the resident memory after the
// first simulated minute and its growth from there to the end (flat: about 0), the
// process's peak, and CPU seconds per simulated second.
std::string changeWait(const char *port, int pin) {
  const std::string mask = "(1u << " + std::to_string(pin) + ")";
  return std::string("#include \"stm32f10x.h\"\nvolatile int changes, stamp;\nint main(void) {\n"
                     "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;\n  uint32_t last = ") +
         port + "->IDR & " + mask + ";\n  while (1) {\n    while ((" + port + "->IDR & " + mask +
         ") == last) {}\n    last = " + port + "->IDR & " + mask +
         ";\n    changes++;\n    stamp = HAL_GetTick();\n  }\n}\n";
}

double residentMb() {
  long pages = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double peakMb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void noisyWait(benchmark::State &state, Stand stand, const char *port, int pin,
               std::vector<std::pair<std::string, std::string>> sets, int64_t seconds) {
  const std::string code = changeWait(port, pin);
  double cpu = 0, firstMinute = 0, growth = 0;
  int64_t changes = 0;
  for (auto _ : state) {
    frame::Options opt;
    opt.stand = stand;
    opt.ru = false;
    opt.sets = sets;
    std::string error;
    auto s = frame::prepare(opt, error);
    if (!s) {
      state.SkipWithError(error.c_str());
      return;
    }
    // Sampled at each simulated minute, the first one after the program's start.
    std::vector<int64_t> stops;
    for (int64_t m = 1; m * 60 <= seconds; ++m) stops.push_back(m * 60'000);
    const int64_t firstStop = std::min<int64_t>(60'000, seconds * 1000 / 2);
    if (stops.empty() || stops.front() != firstStop) stops.insert(stops.begin(), firstStop);
    double atFirst = -1;
    auto each = [&](SandboxSession &ss) {
      if (atFirst < 0 && ss.board->time >= firstStop * kTicksPerMs) atFirst = residentMb();
    };
    const std::clock_t c0 = std::clock();
    frame::run(*s, code, seconds * 1000, {}, each, stops);
    cpu += static_cast<double>(std::clock() - c0) / CLOCKS_PER_SEC;
    firstMinute = atFirst;
    growth = residentMb() - atFirst;
    changes = s->machine ? s->machine->global("changes").value_or(-1) : -1;
    if (!s->machine || s->machine->state != VmState::ready) state.SkipWithError("the program stopped");
  }
  const double perRun = cpu / static_cast<double>(state.iterations());
  state.counters["cpu_s/sim_s"] = perRun / static_cast<double>(seconds);
  state.counters["rss_MB@1min"] = firstMinute;
  state.counters["rss_growth_MB"] = growth;
  state.counters["peak_MB"] = peakMb();
  state.counters["changes"] = static_cast<double>(changes);
}

using Sets = std::vector<std::pair<std::string, std::string>>;
// The keypad's columns left floating (the reset state: CNF 01, no pull).
BENCHMARK_CAPTURE(noisyWait, keypad_floating_column, Stand::keypad, "GPIOA", 0, Sets{}, 180)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The button's PB12 left floating.
BENCHMARK_CAPTURE(noisyWait, leds_floating_pb12, Stand::leds, "GPIOB", 12, Sets{}, 180)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The IR receiver's output with its noise glitches on.
BENCHMARK_CAPTURE(noisyWait, irNec_noise, Stand::irNec, "GPIOA", 0, Sets{{"lab.lab7.irNoise", "true"}}, 180)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The encoder knob turning with bouncing contacts.
BENCHMARK_CAPTURE(noisyWait, encStep_bouncing_knob, Stand::encStep, "GPIOA", 0,
                  Sets{{"lab.knobRpm", "20"}, {"lab.knobBounce", "true"}}, 180)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The HX711's DOUT with high noise in its readings.
BENCHMARK_CAPTURE(noisyWait, hx711_noisy_dout, Stand::hx711, "GPIOB", 0, Sets{{"lab.lab7.noiseIdx", "2"}}, 180)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The generator's square on PB0 (a repeating signal), then its noise, which changes every
// 0.5 µs: no wait there is long enough to pass over, so a shorter run.
BENCHMARK_CAPTURE(noisyWait, scope_gen_square, Stand::scope, "GPIOB", 0,
                  Sets{{"gen1.on", "true"}, {"gen1.wave", "square"}, {"gen1.freq", "50"}}, 180)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(noisyWait, scope_gen_noise, Stand::scope, "GPIOB", 0, Sets{{"gen1.on", "true"}, {"gen1.wave", "noise"}},
                  10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
// The amplifier's output on PA0 fed with the generator's noise.
BENCHMARK_CAPTURE(noisyWait, trAmp_gen_noise, Stand::trAmp, "GPIOA", 0, Sets{{"gen1.on", "true"}, {"gen1.wave", "noise"}},
                  10)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-26s %16s %16s\n", "program", "sim ms/wall ms", "instr/s");
  for (const auto &[name, f] : gFigures) std::printf("%-26s %16.2f %16.3g\n", name.c_str(), f.simPerWall, f.instrPerSec);
  return 0;
}
