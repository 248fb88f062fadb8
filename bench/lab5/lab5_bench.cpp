// Simulated time per wall time of the lab-5 stands' examples under their bench setups,
// frame by frame as the sandbox runs them (150,000 instructions a 60 Hz frame), with the
// instruction rate for the programs that busy-poll.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "../common/board_session.h"
#include "lab/lab4_models.h"
#include "lab/lab_chain.h"
#include "sandbox/examples/examples.h"

using namespace sandbox;

namespace {

std::map<std::string, double> gSim, gIps;

std::unique_ptr<bench_common::BoardSession> session(const char *id) {
  registerLab4Factory();
  const SandboxExample *e = findExample(id);
  auto s = std::make_unique<bench_common::BoardSession>(e->code(false), e->stand);
  lab5Setups().at(id).apply(*dynamic_cast<Lab4Cfg *>(s->board.lab4Cfg.get()));
  s->board.reset();
  return s;
}

void simRate(benchmark::State &state, const char *id) {
  auto s = session(id);
  int64_t t = 0, instr = 0;
  const int64_t frame = 72'000'000 / 60;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += frame;
    instr += s->machine.runUntil(t, 150'000);
    if (s->machine.cycles < t) t = s->machine.cycles;
  }
  double wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  double simMs = static_cast<double>(s->machine.cycles) / 72'000.0;
  state.counters["sim_ms/wall_ms"] = benchmark::Counter(simMs / 1000.0, benchmark::Counter::kIsRate);
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instr), benchmark::Counter::kIsRate);
  if (wallMs > 0) {
    gSim[id] = simMs / wallMs;
    gIps[id] = static_cast<double>(instr) / wallMs * 1000.0;
  }
}

void BM_WsRainbow(benchmark::State &state) { simRate(state, "ws_rainbow"); }
BENCHMARK(BM_WsRainbow)->Unit(benchmark::kMicrosecond);
void BM_LcdCounter(benchmark::State &state) { simRate(state, "lcd_counter"); }
BENCHMARK(BM_LcdCounter)->Unit(benchmark::kMicrosecond);
void BM_SvSweep(benchmark::State &state) { simRate(state, "sv_sweep"); }
BENCHMARK(BM_SvSweep)->Unit(benchmark::kMicrosecond);
void BM_SrCapture(benchmark::State &state) { simRate(state, "sr_capture"); }
BENCHMARK(BM_SrCapture)->Unit(benchmark::kMicrosecond);
// Busy-polling ones: ECHO polled on DWT, and a clone that never lets go.
void BM_SrPoll(benchmark::State &state) { simRate(state, "sr_poll"); }
BENCHMARK(BM_SrPoll)->Unit(benchmark::kMicrosecond);
void BM_SrNoTimeout(benchmark::State &state) { simRate(state, "sr_no_timeout"); }
BENCHMARK(BM_SrNoTimeout)->Unit(benchmark::kMicrosecond);
void BM_WsBitbang(benchmark::State &state) { simRate(state, "ws_bitbang"); }
BENCHMARK(BM_WsBitbang)->Unit(benchmark::kMicrosecond);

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
