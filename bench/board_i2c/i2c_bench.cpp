// The I2C stand in simulated time per wall time: the EEPROM example (page writes, ACK
// polling and reads, busy-polling the status register between bit steps), the sensor
// example that mostly waits in delays, and the decoder over a long window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "../common/board_session.h"
#include "board/machine.h"
#include "board/periph_i2c.h"
#include "sandbox/examples/examples.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

struct Figure {
  double simPerWall = 0;
  double instrPerSec = 0;
};
std::map<std::string, Figure> gFigures;

using Session = bench_common::BoardSession;

// Frame by frame as the sandbox runs: 1/60 s of board time, 150,000 instructions at most.
void simRate(benchmark::State &state, const std::string &id) {
  Session s(findExample(id)->code(false), Stand::i2c);
  const int64_t frame = kTicksPerSecond / 60;
  int64_t t = 0, instr = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    t += frame;
    instr += s.machine.runUntil(t, 150'000);
    if (s.machine.cycles < t) t = s.machine.cycles;
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  double simMs = static_cast<double>(s.machine.cycles) / static_cast<double>(kTicksPerMs);
  state.counters["sim_ms/wall_ms"] = benchmark::Counter(simMs / 1000.0, benchmark::Counter::kIsRate);
  state.counters["instr/s"] = benchmark::Counter(static_cast<double>(instr), benchmark::Counter::kIsRate);
  if (wall > 0) gFigures[id] = {simMs / (wall * 1000.0), static_cast<double>(instr) / wall};
  if (s.machine.state == VmState::error) state.SkipWithError("the program failed");
}

void BM_I2cEeprom(benchmark::State &state) { simRate(state, "i2c_eeprom"); }
BENCHMARK(BM_I2cEeprom)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_I2cTemp(benchmark::State &state) { simRate(state, "i2c_temp"); }
BENCHMARK(BM_I2cTemp)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// Decoding one second of the sensor example's traffic (50 reads).
void BM_DecodeOneSecond(benchmark::State &state) {
  Session s(findExample("i2c_temp")->code(false), Stand::i2c);
  for (int i = 0; i < 1000 && s.machine.cycles < kTicksPerSecond; ++i) s.machine.runUntil(kTicksPerSecond, 150'000);
  auto *i2c = dynamic_cast<I2cPeriph *>(s.board.periph(Periph::i2c));
  size_t items = 0;
  for (auto _ : state) items = i2c->decode(0, static_cast<double>(s.board.time)).size();
  state.counters["items"] = static_cast<double>(items);
}
BENCHMARK(BM_DecodeOneSecond)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto &[name, f] : gFigures)
    std::printf("%-12s  %8.1f simulated ms per wall ms  %12.0f instructions per second\n", name.c_str(), f.simPerWall,
                f.instrPerSec);
  return 0;
}
