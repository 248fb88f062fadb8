// The machine's speed: instructions per second on a busy loop, that loop side by side
// with the Lua 5.4 interpreter and with native code, and simulated time per wall time
// for a blinking and a polling program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "../common/board_session.h"
#include "board/machine.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

// Sums, multiplies and shifts; iter counts the passes.
const char *kBusyLoop = R"(
uint32_t iter = 0;
uint32_t sum = 0;
int main(void) {
  SystemClock_Config();
  uint32_t x = 1;
  while (1) {
    x = x * 1103515245u + 12345u;
    sum = sum + (x >> 16);
    iter++;
  }
}
)";

// Polls PB12 as fast as it can and mirrors it on PA8.
const char *kPoll = R"(
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0x2u;
  GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16);
  GPIOB->BSRR = (1u << 12);
  while (1) {
    if (GPIOB->IDR & (1u << 12)) GPIOA->BRR = (1u << 8);
    else GPIOA->BSRR = (1u << 8);
  }
}
)";

double gVmIterPerSec = 0, gNativeIterPerSec = 0, gLuaIterPerSec = 0;
double gBlinkRate = 0, gPollRate = 0;  // simulated ms per wall ms

struct Session : bench_common::BoardSession {
  explicit Session(std::string_view src) : BoardSession(src, Stand::leds) {}
};

void BM_MachineBusyLoop(benchmark::State &state) {
  Session s(kBusyLoop);
  int64_t instr = 0;
  s.machine.runUntil(kNever - 1, 1000);  // past the start-up code
  int64_t iter0 = *s.machine.global("iter");
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) instr += s.machine.runUntil(kNever - 1, 150'000);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  int64_t iters = static_cast<uint32_t>(*s.machine.global("iter") - iter0);
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instr), benchmark::Counter::kIsRate);
  state.counters["iter/s"] = benchmark::Counter(static_cast<double>(iters), benchmark::Counter::kIsRate);
  if (secs > 0) gVmIterPerSec = static_cast<double>(iters) / secs;
}
BENCHMARK(BM_MachineBusyLoop)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The same loop compiled natively with -O2: the physical limit.
__attribute__((noinline)) uint32_t nativeLoop(uint32_t n, uint32_t &sum, uint32_t &iter) {
  uint32_t x = 1;
  for (uint32_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    sum = sum + (x >> 16);
    iter++;
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(iter);
  }
  return x;
}

void BM_NativeLoop(benchmark::State &state) {
  const uint32_t n = 1'000'000;
  uint32_t sum = 0, iter = 0;
  int64_t iters = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    benchmark::DoNotOptimize(nativeLoop(n, sum, iter));
    iters += n;
  }
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["iter/s"] = benchmark::Counter(static_cast<double>(iters), benchmark::Counter::kIsRate);
  if (secs > 0) gNativeIterPerSec = static_cast<double>(iters) / secs;
}
BENCHMARK(BM_NativeLoop)->Unit(benchmark::kMicrosecond);

// The equivalent loop under the Lua 5.4 interpreter, timed by Lua itself: the same three
// statements on 32-bit values, all in locals (Lua's fastest case), the loop run by Lua's
// numeric for.
void BM_LuaLoop(benchmark::State &state) {
  const char *script =
      "lua5.4 -e 'local x, sum, iter = 1, 0, 0; local n = 20000000; local t0 = os.clock(); "
      "for _ = 1, n do x = (x * 1103515245 + 12345) & 0xFFFFFFFF; sum = (sum + (x >> 16)) & 0xFFFFFFFF; "
      "iter = (iter + 1) & 0xFFFFFFFF end; "
      "print(string.format(\"%.0f\", n / (os.clock() - t0)))' 2>/dev/null";
  double rate = 0;
  for (auto _ : state) {
    FILE *p = popen(script, "r");
    if (!p) {
      state.SkipWithError("cannot start lua5.4");
      return;
    }
    char buf[64] = {};
    if (fgets(buf, sizeof buf, p)) rate = std::strtod(buf, nullptr);
    if (pclose(p) != 0 || rate <= 0) {
      state.SkipWithError("lua5.4 is not installed (scripts/install-deps.sh)");
      return;
    }
  }
  state.counters["iter/s"] = rate;
  gLuaIterPerSec = rate;
}
BENCHMARK(BM_LuaLoop)->Iterations(1)->Unit(benchmark::kMillisecond);

// One screen frame of the sandbox: 150,000 instructions.
void BM_Frame150k(benchmark::State &state) {
  Session s(kBusyLoop);
  for (auto _ : state) benchmark::DoNotOptimize(s.machine.runUntil(kNever - 1, 150'000));
}
BENCHMARK(BM_Frame150k)->Unit(benchmark::kMicrosecond);

// Simulated milliseconds per wall millisecond, frame by frame as the sandbox runs.
void simRate(benchmark::State &state, std::string_view src, double &out) {
  Session s(src);
  int64_t t = 0;
  const int64_t frame = 72'000'000 / 60;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += frame;
    s.machine.runUntil(t, 150'000);
    if (s.machine.cycles < t) t = s.machine.cycles;
  }
  double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double simMs = static_cast<double>(s.machine.cycles) / 72'000.0;
  state.counters["sim_ms/wall_ms"] = benchmark::Counter(simMs / 1000.0, benchmark::Counter::kIsRate);
  if (wallMs > 0) out = simMs / wallMs;
}

void BM_SimBlinkRegs(benchmark::State &state) { simRate(state, findExample("blink_regs")->code(false), gBlinkRate); }
BENCHMARK(BM_SimBlinkRegs)->Unit(benchmark::kMicrosecond);

void BM_SimPollGpio(benchmark::State &state) { simRate(state, kPoll, gPollRate); }
BENCHMARK(BM_SimPollGpio)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (gVmIterPerSec > 0) {
    std::printf("\nBusy loop, iterations per second (same run):\n");
    std::printf("  machine  %.3g\n", gVmIterPerSec);
    if (gLuaIterPerSec > 0)
      std::printf("  lua5.4   %.3g   machine / lua    = %.2f\n", gLuaIterPerSec, gVmIterPerSec / gLuaIterPerSec);
    if (gNativeIterPerSec > 0)
      std::printf("  native   %.3g   machine / native = %.4f\n", gNativeIterPerSec,
                  gVmIterPerSec / gNativeIterPerSec);
  }
  if (gBlinkRate > 0 || gPollRate > 0) {
    std::printf("\nSimulated ms per wall ms, frame by frame with 150,000 instructions a frame:\n");
    std::printf("  blink_regs   %.4g\n", gBlinkRate);
    std::printf("  GPIO polling %.4g\n", gPollRate);
  }
  return 0;
}
