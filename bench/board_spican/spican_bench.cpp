// Simulated time per wall time for the SPI, OLED and CAN stands' examples, frame by
// frame as the sandbox runs them, and the instruction rate of programs that busy-poll
// SPI1 and CAN1 registers.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "../common/board_session.h"
#include "board/machine.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

// Streams bytes into the 595 chain as fast as TXE allows: every instruction is a poll
// or a register access.
const char *kSpiPoll = R"(
#include "stm32f10x.h"
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_SPI1EN;
  GPIOA->CRL = (0x2u << 16) | (0xBu << 20) | (0x4u << 24) | (0xBu << 28);
  SPI1->CR1 = SPI_CR1_MSTR | SPI_CR1_SSM | SPI_CR1_SSI | SPI_CR1_BR_2 | SPI_CR1_SPE;
  uint32_t n = 0;
  while (1) {
    while (!(SPI1->SR & SPI_SR_TXE)) {}
    SPI1->DR = n++;
  }
}
)";

using Session = bench_common::BoardSession;

std::map<std::string, double> gSim, gIps;

// Simulated milliseconds per wall millisecond with 150,000 instructions a 60 Hz frame.
void simRate(benchmark::State &state, const char *id) {
  const SandboxExample *e = findExample(id);
  Session s(e->code(false), e->stand);
  int64_t t = 0, instr = 0;
  const int64_t frame = 72'000'000 / 60;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += frame;
    instr += s.machine.runUntil(t, 150'000);
    if (s.machine.cycles < t) t = s.machine.cycles;
  }
  double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double simMs = static_cast<double>(s.machine.cycles) / 72'000.0;
  state.counters["sim_ms/wall_ms"] = benchmark::Counter(simMs / 1000.0, benchmark::Counter::kIsRate);
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instr), benchmark::Counter::kIsRate);
  if (wallMs > 0) {
    gSim[id] = simMs / wallMs;
    gIps[id] = static_cast<double>(instr) / wallMs * 1000.0;
  }
}

void BM_SimCanTemp(benchmark::State &state) { simRate(state, "can_temp"); }
BENCHMARK(BM_SimCanTemp)->Unit(benchmark::kMicrosecond);
void BM_SimCanSend(benchmark::State &state) { simRate(state, "can_send"); }
BENCHMARK(BM_SimCanSend)->Unit(benchmark::kMicrosecond);
void BM_SimOlText(benchmark::State &state) { simRate(state, "ol_text"); }
BENCHMARK(BM_SimOlText)->Unit(benchmark::kMicrosecond);
void BM_SimOlGraph(benchmark::State &state) { simRate(state, "ol_graph"); }
BENCHMARK(BM_SimOlGraph)->Unit(benchmark::kMicrosecond);
void BM_SimClock(benchmark::State &state) { simRate(state, "clock"); }
BENCHMARK(BM_SimClock)->Unit(benchmark::kMicrosecond);
void BM_SimCanInitStuck(benchmark::State &state) { simRate(state, "can_init_stuck"); }
BENCHMARK(BM_SimCanInitStuck)->Unit(benchmark::kMicrosecond);

// A busy-polling SPI writer: the instruction rate is the limit.
void BM_SpiPollInstr(benchmark::State &state) {
  Session s(kSpiPoll, Stand::shift);
  int64_t instr = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) instr += s.machine.runUntil(kNever - 1, 150'000);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instr), benchmark::Counter::kIsRate);
  if (secs > 0) {
    gIps["spi poll"] = static_cast<double>(instr) / secs;
    gSim["spi poll"] = static_cast<double>(s.machine.cycles) / 72'000.0 / (secs * 1000.0);
  }
}
BENCHMARK(BM_SpiPollInstr)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!gSim.empty()) {
    std::printf("\nSimulated ms per wall ms (150,000 instructions a frame) and instructions per second:\n");
    for (auto &[id, rate] : gSim) std::printf("  %-16s %10.4g   %10.4g instr/s\n", id.c_str(), rate, gIps[id]);
  }
  return 0;
}
