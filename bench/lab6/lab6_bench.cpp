// Simulated time per wall time of the lab-6 stands' examples under their bench setups,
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
  lab6Setups().at(id).apply(*dynamic_cast<Lab4Cfg *>(s->board.lab4Cfg.get()));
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

// The keypad scan with bounce on and its key script, the complementary filter and the
// melody; the DHT22 reader busy-polls PA1 on DWT through every answer.
void BM_KpScan(benchmark::State &state) { simRate(state, "kp_scan"); }
BENCHMARK(BM_KpScan)->Unit(benchmark::kMicrosecond);
void BM_MpuComp(benchmark::State &state) { simRate(state, "mpu_comp"); }
BENCHMARK(BM_MpuComp)->Unit(benchmark::kMicrosecond);
void BM_BzMelody(benchmark::State &state) { simRate(state, "bz_melody"); }
BENCHMARK(BM_BzMelody)->Unit(benchmark::kMicrosecond);
void BM_DhtRead(benchmark::State &state) { simRate(state, "dht_read"); }
BENCHMARK(BM_DhtRead)->Unit(benchmark::kMicrosecond);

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
