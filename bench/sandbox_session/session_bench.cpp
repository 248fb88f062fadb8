// One frame of the sandbox run loop at speed ×10: the target is under 4 ms, so that the
// screen keeps 60 frames per second. Reported with median and 99th percentile over single
// frames. And every catalogue example through the window's timed frames beside whole ones.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <ctime>

#include "board/periph_terminal.h"
#include "content/highlight.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

namespace {

// One session per program, kept across repetitions: every repetition times one more
// frame of the same run, so the statistics are over single frames in steady state.
sandbox::SandboxSession &session(const char *exampleId, const char *code) {
  static std::map<std::string, std::unique_ptr<sandbox::SandboxSession>> sessions;
  auto &slot = sessions[std::string(exampleId ? exampleId : "") + "|" + (code ? code : "")];
  if (!slot) {
    slot = std::make_unique<sandbox::SandboxSession>(nullptr);
    slot->restore(exampleId ? std::optional<std::string>(exampleId) : std::nullopt);
    if (code) slot->edit(code);
    slot->setSpeed(6);
    slot->run();
  }
  return *slot;
}

void frameAt10(benchmark::State &state, const char *exampleId, const char *code) {
  sandbox::SandboxSession &s = session(exampleId, code);
  static std::map<const sandbox::SandboxSession *, int64_t> clocks;
  int64_t &clock = clocks[&s];
  for (auto _ : state) {
    clock += 16'667;
    s.onTick(clock);
    if (!s.running) {
      s.run();
      clock = 0;
    }
  }
}

void BM_FrameBlinkRegs(benchmark::State &state) { frameAt10(state, "blink_regs", nullptr); }
void BM_FrameBusyPoll(benchmark::State &state) {
  frameAt10(state, nullptr,
            "int main(void) {\n  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n  volatile int n = 0;\n"
            "  while (1) { if (GPIOB->IDR & (1 << 12)) n++; }\n}\n");
}

// The scope stand also takes a sweep after every frame.
void BM_FrameScopeSquare(benchmark::State &state) { frameAt10(state, "sc_square", nullptr); }

void BM_HighlightLargestExample(benchmark::State &state) {
  std::string largest;
  for (const auto &e : sandbox::catalogue())
    if (e.codeRu.size() > largest.size()) largest = e.code(true);
  for (auto _ : state) benchmark::DoNotOptimize(content::highlightC(largest, content::CodePalette::light));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largest.size()));
}

// This thread's CPU time in ms.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The example from Run at the speed index given (3: ×1, 6: ×10), in the window's timed frames
// or whole: false, the benchmark told why, when it does not run.
bool startExample(benchmark::State &state, sandbox::SandboxSession &s, const std::string &id, bool timed,
                  int speed = 3) {
  s.restore(id);
  if (timed) s.frameClock = &sandbox::SandboxSession::wallClockUs;
  s.setSpeed(speed);
  s.run();
  if (!s.running) state.SkipWithError("the example does not run");
  return s.running;
}

// An example from Run for 32 frames 16.7 ms apart at ×1 or ×10, as the window's ticker runs
// them (timed: the frame's wall-clock budget) or whole, as headless runs do. board_ms_per_frame
// is the board time a frame got done (16.7 × the speed keeps real time), cpu_ms_per_frame and
// worst_ms what the frames cost (worst_frame: which one), behind_frames the frames that fell
// behind (behind_under_budget: of them, those that took under 90 % of their wall-clock budget),
// lagged_share those whose status line said "slower than real time".
void exampleFrames(benchmark::State &state, const std::string &id, bool timed, int speed) {
  const SandboxL10n texts(Lang::en);
  for (auto _ : state) {
    sandbox::SandboxSession s(nullptr);
    if (!startExample(state, s, id, timed, speed)) return;
    int64_t clock = 0;
    int frames = 0, lagged = 0, behind = 0, worstAt = 0, cheapBehind = 0;
    double cpu = 0, worst = 0;
    for (; frames < 32 && s.running; ++frames) {
      const double t0 = cpuMs();
      s.onTick(clock += 16'700);
      const double took = cpuMs() - t0;
      cpu += took;
      if (took > worst) worstAt = frames;
      worst = std::max(worst, took);
      lagged += s.status(texts).lagging ? 1 : 0;
      behind += s.lagging ? 1 : 0;
      // Behind while the frame took less than its wall-clock budget: no board ran out of CPU.
      if (s.lagging && took * 1000.0 < 0.9 * double(s.frameTimeUs)) ++cheapBehind;
    }
    const double boardMs = s.machine ? double(s.machine->cycles) / 72'000.0 : 0;
    state.counters["board_ms_per_frame"] = boardMs / std::max(frames, 1);
    state.counters["cpu_ms_per_frame"] = cpu / std::max(frames, 1);
    state.counters["worst_ms"] = worst;
    state.counters["worst_frame"] = worstAt;
    state.counters["behind_frames"] = behind;
    state.counters["behind_under_budget"] = cheapBehind;
    state.counters["lagged_share"] = double(lagged) / std::max(frames, 1);
  }
}

// timed/<id> and whole/<id> at ×1, timed10/<id> and whole10/<id> at ×10.
[[maybe_unused]] const bool examplesRegistered = [] {
  for (int speed : {3, 6})
    for (const sandbox::SandboxExample &e : sandbox::catalogue())
      for (bool timed : {true, false}) {
        const std::string name = std::string(timed ? "timed" : "whole") + (speed == 6 ? "10/" : "/") + e.id;
        benchmark::RegisterBenchmark(name.c_str(), [id = e.id, timed, speed](benchmark::State &state) {
          exampleFrames(state, id, timed, speed);
        })->Unit(benchmark::kMillisecond)->Iterations(1);
      }
  return true;
}();

// The generator's modes and the circuit chips a student turns on a running analog stage, in
// the window's timed frames and whole, side by side: 8 frames of the example, the change (as
// the panels make it: the setting, then benchChanged), 24 frames more. worst_ms is the
// dearest frame from the change on (the restart's among them), cpu_per_board_ms what a
// millisecond of board cost those frames: with the budget no more than whole where whole
// frames fit (worst_ms under the frame's 20 ms).
struct Turn {
  const char *label, *example;
  std::vector<std::pair<std::string, std::string>> sets;
};
const std::vector<Turn> &turns() {
  static const std::vector<Turn> t = {
      {"classb_ce_noise", "tr_classb", {{"amp.mode", "ce"}, {"gen1.wave", "noise"}}},
      {"classb_mos_noise", "tr_classb", {{"amp.mode", "mosfet"}, {"gen1.wave", "noise"}}},
      {"ce_noise", "tr_ce", {{"gen1.wave", "noise"}}},
      {"ce_sweep", "tr_ce", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "1000"}, {"gen1.sweepStop", "1000000"}}},
      {"ce_fm", "tr_ce", {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "300000"}}},
      {"ce_burst", "tr_ce", {{"gen1.freq", "10000"}, {"gen1.mode", "burst"}}},
      {"ce_100k", "tr_ce", {{"gen1.freq", "100000"}}},
      {"schmitt_noise", "tr_schmitt", {{"gen1.wave", "noise"}}},
      {"darl_noise", "tt_darl", {{"gen1.wave", "noise"}}},
      {"an_schmitt_100k", "an_schmitt", {{"gen1.freq", "100000"}}},
      {"an_schmitt_1M", "an_schmitt", {{"gen1.freq", "1000000"}}},
      {"an_integr_300k", "an_integr", {{"gen1.freq", "300000"}}},
      {"an_inv_300k", "an_inv", {{"gen1.freq", "300000"}}},
      // Each of the generator's modes and waves on the other stages of the three benches.
      {"ce_square_50k", "tr_ce", {{"gen1.wave", "square"}, {"gen1.freq", "50000"}}},
      {"ce_ramp", "tr_ce", {{"gen1.wave", "ramp"}}},
      {"ce_log_sweep", "tr_ce", {{"gen1.mode", "sweep"}, {"gen1.sweepType", "log"}, {"gen1.sweepStart", "10"},
                                 {"gen1.sweepStop", "1000000"}, {"gen1.sweepTime", "0.1"}}},
      {"ce_am", "tr_ce", {{"gen1.mode", "mod"}, {"gen1.modType", "am"}, {"gen1.modFreq", "1000"}}},
      {"ce_gated", "tr_ce", {{"gen1.mode", "burst"}, {"gen1.burstType", "gated"}}},
      {"follower_pulse", "tr_follower", {{"gen1.wave", "pulse"}, {"gen1.freq", "20000"}}},
      {"classab_sweep", "tr_classab", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "100"}, {"gen1.sweepStop", "200000"}}},
      {"mos_fm", "tr_mos", {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "20000"}}},
      {"schmitt_sweep", "tr_schmitt", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "100"}, {"gen1.sweepStop", "100000"}}},
      {"schmitt_square", "tr_schmitt", {{"gen1.wave", "square"}, {"gen1.freq", "30000"}}},
      {"diff_noise", "tt_diff", {{"gen1.wave", "noise"}}},
      {"diff_sweep", "tt_diff", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "1000"}, {"gen1.sweepStop", "50000"}}},
      {"diff_fm", "tt_diff", {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "5000"}}},
      {"diff_burst", "tt_diff", {{"gen1.mode", "burst"}}},
      {"diff_square", "tt_diff", {{"gen1.wave", "square"}}},
      {"diff_15625", "tt_diff", {{"gen1.freq", "15625"}}},
      {"sziklai_ramp", "tt_sziklai", {{"gen1.wave", "ramp"}, {"gen1.freq", "20000"}}},
      {"an_schmitt_noise", "an_schmitt", {{"gen1.wave", "noise"}}},
      {"an_schmitt_sweep", "an_schmitt", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "100"}, {"gen1.sweepStop", "300000"}}},
      {"an_comp_fm", "an_comp", {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "500"}}},
      {"an_comp_100k", "an_comp", {{"gen1.freq", "100000"}}},
      {"an_integr_burst", "an_integr", {{"gen1.mode", "burst"}}},
      {"an_integr_square", "an_integr", {{"gen1.wave", "square"}, {"gen1.freq", "30000"}}},
      {"an_inv_noise", "an_inv", {{"gen1.wave", "noise"}}},
      {"an_noninv_sweep", "an_noninv", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "10"}, {"gen1.sweepStop", "1000000"}}},
      {"an_band_fm", "an_band", {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "1000"}}},
  };
  return t;
}

void turnTo(benchmark::State &state, const Turn &turn, bool timed) {
  for (auto _ : state) {
    sandbox::SandboxSession s(nullptr);
    s.restore(std::string(turn.example));
    // Whole: a clock that never moves runs every frame whole, without the headless runs'
    // instruction budget, which a stage's busy program outruns.
    if (timed) s.frameClock = &sandbox::SandboxSession::wallClockUs;
    else s.frameClock = [] { return int64_t{0}; };
    s.setSpeed(3);
    s.run();
    int64_t clock = 0;
    for (int i = 0; i < 8; ++i) s.onTick(clock += 16'700);
    for (const auto &[path, value] : turn.sets)
      if (auto err = sandbox::frame::set(s, path, value)) {
        state.SkipWithError(err->c_str());
        return;
      }
    const double c0 = cpuMs();
    s.benchChanged();
    double worst = cpuMs() - c0, cpu = worst;
    const int64_t board0 = s.machine->cycles;
    int lagged = 0;
    for (int i = 0; i < 24; ++i) {
      const double t0 = cpuMs();
      s.onTick(clock += 16'700);
      const double took = cpuMs() - t0;
      cpu += took;
      worst = std::max(worst, took);
      lagged += s.lagging ? 1 : 0;
    }
    const double boardMs = double(s.machine->cycles - board0) / 72'000.0;
    state.counters["worst_ms"] = worst;
    state.counters["board_ms_per_frame"] = boardMs / 24;
    state.counters["cpu_per_board_ms"] = cpu / std::max(boardMs, 1e-9);
    state.counters["lagged_share"] = lagged / 24.0;
  }
}

[[maybe_unused]] const bool turnsRegistered = [] {
  for (const Turn &t : turns())
    for (bool timed : {true, false}) {
      const std::string name = std::string("turn/") + t.label + (timed ? "/timed" : "/whole");
      benchmark::RegisterBenchmark(name.c_str(), [&t, timed](benchmark::State &state) { turnTo(state, t, timed); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  return true;
}();

// Timer captures on lines a wired device drives, from Run for 60 frames at ×1 in the
// window's timed frames and whole: the terminal typing into TIM1 CH3 on PA10 (polled, and in
// the interrupt beside a delay), the HC-05 answering AT into TIM2 CH4 on PA3, the sensor's
// answers on RO into TIM2 CH4. board_ms_per_frame 16.7 keeps real time.
struct LineCapture {
  const char *label, *example;
  std::string code;
  const char *typed;
};
const char *const kPa10Poll = R"(#include "stm32f10x.h"
volatile uint32_t n, last;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 8)) | (0x4u << 8);
  TIM1->ARR = 0xFFFF;
  TIM1->CCMR2 = TIM_CCMR2_CC3S_0;
  TIM1->CCER = TIM_CCER_CC3E | TIM_CCER_CC3P;
  TIM1->CR1 = TIM_CR1_CEN;
  while (1) {
    while (!(TIM1->SR & TIM_SR_CC3IF)) {}
    last = TIM1->CCR3;
    n++;
  }
}
)";
const char *const kPa10Irq = R"(#include "stm32f10x.h"
volatile uint32_t n, last, ticks;
void TIM1_CC_IRQHandler(void) {
  last = TIM1->CCR3;
  n++;
}
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;
  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 8)) | (0x4u << 8);
  TIM1->PSC = 71;
  TIM1->ARR = 0xFFFF;
  TIM1->CCMR2 = TIM_CCMR2_CC3S_0;
  TIM1->CCER = TIM_CCER_CC3E | TIM_CCER_CC3P;
  TIM1->DIER = TIM_DIER_CC3IE;
  NVIC_EnableIRQ(TIM1_CC_IRQn);
  TIM1->CR1 = TIM_CR1_CEN;
  while (1) {
    HAL_Delay(10);
    ticks++;
  }
}
)";
// USART2 at 9600 Bd beside TIM2 CH4 capturing PA3's falls (in its interrupt where irq),
// the port set up by crl, main's loop body `loop`.
std::string usart2Capture(bool irq, const std::string &crl, const std::string &loop) {
  std::string code = "#include \"stm32f10x.h\"\nvolatile uint32_t n, last;\n";
  if (irq) code += "void TIM2_IRQHandler(void) {\n  last = TIM2->CCR4;\n  n++;\n}\n";
  code += "void put(char c) {\n  while (!(USART2->SR & USART_SR_TXE)) {}\n  USART2->DR = c;\n}\n"
          "int main(void) {\n  SystemClock_Config();\n  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
          "  RCC->APB1ENR |= RCC_APB1ENR_USART2EN | RCC_APB1ENR_TIM2EN;\n" + crl +
          "  USART2->BRR = 3750;\n  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n"
          "  TIM2->PSC = 71;\n  TIM2->ARR = 0xFFFF;\n  TIM2->CCMR2 = TIM_CCMR2_CC4S_0;\n"
          "  TIM2->CCER = TIM_CCER_CC4E | TIM_CCER_CC4P;\n";
  if (irq) code += "  TIM2->DIER = TIM_DIER_CC4IE;\n  NVIC_EnableIRQ(TIM2_IRQn);\n";
  return code + "  TIM2->CR1 = TIM_CR1_CEN;\n" + loop + "}\n";
}
// AT every 100 ms to the HC-05, the capture flag polled.
const std::string kPa3Poll = usart2Capture(false, "  GPIOA->CRL = (GPIOA->CRL & ~0xFF00u) | 0x4B00u;\n",
                                           "  uint32_t t0 = HAL_GetTick() - 100;\n  while (1) {\n"
                                           "    if (HAL_GetTick() - t0 >= 100) {\n      t0 += 100;\n"
                                           "      put('A');\n      put('T');\n      put('\\r');\n      put('\\n');\n    }\n"
                                           "    if (TIM2->SR & TIM_SR_CC4IF) {\n      last = TIM2->CCR4;\n      n++;\n    }\n  }\n");
// The sensor's two registers read every 200 ms, DE on PA1.
const std::string kRoIrq = usart2Capture(true,
                                         "  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B20u;\n  GPIOA->BSRR = GPIO_BSRR_BR1;\n",
                                         "  while (1) {\n    GPIOA->BSRR = GPIO_BSRR_BS1;\n"
                                         "    put(1); put(3); put(0); put(0); put(0); put(2); put(0xC4); put(0x0B);\n"
                                         "    while (!(USART2->SR & USART_SR_TC)) {}\n    GPIOA->BSRR = GPIO_BSRR_BR1;\n"
                                         "    delay_ms(200);\n  }\n");
const std::vector<LineCapture> &lineCaptures() {
  static const std::vector<LineCapture> l = {
      {"pa10_poll", "uart_echo", kPa10Poll, "The quick brown fox jumps over the lazy dog 0123456789\r\n"},
      {"pa10_idle", "uart_echo", kPa10Poll, ""},
      {"pa10_irq", "uart_echo", kPa10Irq, "status\r\n"},
      {"pa3_poll", "bt_at", kPa3Poll, ""},
      {"ro_irq", "mb_read", kRoIrq, ""},
  };
  return l;
}

void lineFrames(benchmark::State &state, const LineCapture &c, bool timed) {
  for (auto _ : state) {
    sandbox::SandboxSession s(nullptr);
    s.restore(std::string(c.example));
    s.edit(c.code);
    if (timed) s.frameClock = &sandbox::SandboxSession::wallClockUs;
    s.setSpeed(3);
    s.run();
    if (!s.running) {
      state.SkipWithError("the program does not run");
      return;
    }
    int64_t clock = 0;
    int frames = 0, behind = 0;
    double cpu = 0, worst = 0;
    for (; frames < 60 && s.running; ++frames) {
      if (frames == 1 && *c.typed)
        if (sandbox::TerminalDevice *t = sandbox::terminalOf(*s.board)) t->send(c.typed);
      const double t0 = cpuMs();
      s.onTick(clock += 16'700);
      const double took = cpuMs() - t0;
      cpu += took;
      worst = std::max(worst, took);
      behind += s.lagging ? 1 : 0;
    }
    const double boardMs = s.machine ? double(s.machine->cycles) / 72'000.0 : 0;
    state.counters["board_ms_per_frame"] = boardMs / std::max(frames, 1);
    state.counters["cpu_ms_per_frame"] = cpu / std::max(frames, 1);
    state.counters["worst_ms"] = worst;
    state.counters["behind_frames"] = behind;
  }
}

[[maybe_unused]] const bool linesRegistered = [] {
  for (const LineCapture &c : lineCaptures())
    for (bool timed : {true, false}) {
      const std::string name = std::string("line/") + c.label + (timed ? "/timed" : "/whole");
      benchmark::RegisterBenchmark(name.c_str(), [&c, timed](benchmark::State &state) { lineFrames(state, c, timed); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  return true;
}();

// Every change a student makes to a running analog stage, by kind, on every example of the
// circuit stands, in the window's timed frames: 4 frames of the example, the change as the
// panels make it (each setting, then benchChanged), 12 frames more. worst_ms is the dearest
// of those frames and changes over the kind's changes, the restart's whole window among
// them; lagged_share the frames that said "slower than real time" after the change.
using Sets = std::vector<std::pair<std::string, std::string>>;
struct ChangeKind {
  const char *label;
  std::vector<Sets> (*of)(sandbox::Stand stand, sandbox::SandboxSession &s);
};

std::string num(double v) { return sandbox::frame::num(v); }

std::string setting(sandbox::SandboxSession &s, const std::string &path) {
  for (const auto &[p, v] : sandbox::frame::cfg(s))
    if (p == path) return v;
  return {};
}
// Generator channel 1, or none on the switch stand, which the program's PA8 drives.
const sandbox::GenChannel *ch1(sandbox::SandboxSession &s) {
  return s.stand() == sandbox::Stand::trSwitch ? nullptr : &s.gen.channels[0];
}

std::vector<Sets> chips(sandbox::Stand stand, sandbox::SandboxSession &s) {
  std::vector<std::string> names;
  std::string prefix;
  switch (stand) {
    case sandbox::Stand::trAmp:
      prefix = "amp.mode";
      for (int m = 0; m < 6; ++m) names.emplace_back(sandbox::trAmpModeName(static_cast<sandbox::TrAmpMode>(m)));
      break;
    case sandbox::Stand::twoTr:
      prefix = "two.mode";
      for (int m = 0; m < 7; ++m) names.emplace_back(sandbox::twoTrModeName(static_cast<sandbox::TwoTrMode>(m)));
      break;
    case sandbox::Stand::analog:
      prefix = "analog.mode";
      for (int m = 0; m < sandbox::kAnModeCount; ++m) names.emplace_back(sandbox::anModeName(static_cast<sandbox::AnMode>(m)));
      break;
    default:
      prefix = "trBench.mode";
      names = {"npnLed", "nmos", "relay", "motor", "highSide", "openDrain"};
  }
  std::vector<Sets> out;
  const std::string now = setting(s, prefix);
  for (const std::string &n : names)
    if (n != now) out.push_back({{prefix, n}});
  return out;
}
std::vector<Sets> waves(sandbox::Stand, sandbox::SandboxSession &s) {
  if (!ch1(s)) return {};
  return {{{"gen1.wave", "sine"}}, {{"gen1.wave", "square"}}, {{"gen1.wave", "ramp"}}, {{"gen1.wave", "pulse"}},
          {{"gen1.wave", "noise"}}};
}
std::vector<Sets> genModes(sandbox::Stand, sandbox::SandboxSession &s) {
  if (!ch1(s)) return {};
  const double f = ch1(s)->freq;
  return {{{"gen1.mode", "sweep"}, {"gen1.sweepStart", num(f / 10)}, {"gen1.sweepStop", num(f * 10)}},
          {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", num(f / 2)}},
          {{"gen1.mode", "mod"}, {"gen1.modType", "am"}},
          {{"gen1.mode", "burst"}}};
}
std::vector<Sets> freqs(sandbox::Stand, sandbox::SandboxSession &s) {
  if (!ch1(s)) return {};
  const double f = ch1(s)->freq;
  return {{{"gen1.freq", num(f * 10)}}, {{"gen1.freq", num(f * 100)}}, {{"gen1.freq", num(f / 10)}}};
}
std::vector<Sets> levels(sandbox::Stand, sandbox::SandboxSession &s) {
  if (!ch1(s)) return {};
  const double a = ch1(s)->amp, o = ch1(s)->offset;
  return {{{"gen1.amp", num(a / 2)}}, {{"gen1.offset", num(o + 0.5)}}, {{"gen1.duty", "25"}}, {{"gen1.on", "false"}}};
}
// Every other chip with the dearest sources on: noise (the finest step at any frequency), and
// channel 1 a hundred times faster.
std::vector<Sets> chipsWith(sandbox::Stand stand, sandbox::SandboxSession &s, const Sets &source) {
  if (!ch1(s)) return {};
  std::vector<Sets> out = chips(stand, s);
  for (Sets &sets : out) sets.insert(sets.end(), source.begin(), source.end());
  return out;
}
std::vector<Sets> chipsNoise(sandbox::Stand stand, sandbox::SandboxSession &s) {
  return chipsWith(stand, s, {{"gen1.wave", "noise"}});
}
std::vector<Sets> chipsFast(sandbox::Stand stand, sandbox::SandboxSession &s) {
  return ch1(s) ? chipsWith(stand, s, {{"gen1.freq", num(ch1(s)->freq * 100)}}) : std::vector<Sets>{};
}
// The scope's time base and its probes, set on the scope itself as its keys do.
std::vector<Sets> scopeKeys(sandbox::Stand, sandbox::SandboxSession &) { return {{{"tdiv", "-3"}}, {{"tdiv", "3"}}, {{"probes", ""}}}; }
std::vector<Sets> speed10(sandbox::Stand, sandbox::SandboxSession &) { return {{{"speed", "6"}}}; }

const ChangeKind kKinds[] = {{"chip", chips},  {"wave", waves},      {"genmode", genModes}, {"freq", freqs},
                             {"level", levels}, {"scope", scopeKeys}, {"speed10", speed10},
                             {"chip_noise", chipsNoise}, {"chip_fast", chipsFast}};

void restartKind(benchmark::State &state, const std::string &id, const ChangeKind &kind) {
  const SandboxL10n texts(Lang::en);
  for (auto _ : state) {
    double worst = 0;
    int lagged = 0, frames = 0;
    sandbox::SandboxSession probe(nullptr);
    probe.restore(id);
    const std::vector<Sets> changes = kind.of(probe.stand(), probe);
    for (const Sets &sets : changes) {
      sandbox::SandboxSession s(nullptr);
      if (!startExample(state, s, id, true)) return;
      int64_t clock = 0;
      for (int i = 0; i < 4; ++i) s.onTick(clock += 16'700);
      // Each setting is an event of its own in the window (a chip, a key), the benchChanged
      // after it included; the scope's keys and the speed only repaint.
      for (const auto &[path, value] : sets) {
        const double c0 = cpuMs();
        if (path == "speed") {
          s.setSpeed(std::stoi(value));
        } else if (path == "tdiv" || path == "probes") {
          if (path == "tdiv") s.scope.tdiv = std::clamp(s.scope.tdiv + std::stoi(value), 0, 24);
          else if (s.board->nodes && !s.board->nodes->probes().empty())
            s.scope.channels[0].probe = s.board->nodes->probes().back();
          s.benchChanged();
        } else if (auto err = sandbox::frame::set(s, path, value)) {
          state.SkipWithError(err->c_str());
          return;
        }
        worst = std::max(worst, cpuMs() - c0);
      }
      for (int i = 0; i < 12 && s.running; ++i) {
        const double t0 = cpuMs();
        s.onTick(clock += 16'700);
        worst = std::max(worst, cpuMs() - t0);
        lagged += s.status(texts).lagging ? 1 : 0;
        ++frames;
      }
    }
    state.counters["worst_ms"] = worst;
    state.counters["lagged_share"] = double(lagged) / std::max(frames, 1);
    state.counters["changes"] = double(changes.size());
  }
}

[[maybe_unused]] const bool restartsRegistered = [] {
  for (const sandbox::SandboxExample &e : sandbox::catalogue()) {
    if (e.stand != sandbox::Stand::trAmp && e.stand != sandbox::Stand::twoTr && e.stand != sandbox::Stand::analog &&
        e.stand != sandbox::Stand::trSwitch)
      continue;
    for (const ChangeKind &k : kKinds) {
      const std::string name = std::string("restart/") + e.id + "/" + k.label;
      benchmark::RegisterBenchmark(name.c_str(), [id = e.id, &k](benchmark::State &state) { restartKind(state, id, k); })
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1);
    }
  }
  return true;
}();

double p99(const std::vector<double> &v) {
  std::vector<double> c = v;
  std::sort(c.begin(), c.end());
  return c.empty() ? 0 : c[std::min(c.size() - 1, size_t(double(c.size()) * 0.99))];
}

}  // namespace

BENCHMARK(BM_FrameBlinkRegs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1000)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameBusyPoll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1000)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameScopeSquare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1000)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);
BENCHMARK(BM_HighlightLargestExample)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
