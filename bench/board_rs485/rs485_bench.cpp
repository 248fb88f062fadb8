// The modbus stand in simulated time per wall time, beside the I2C EEPROM example: the
// Modbus master at 9600 and at 115,200 baud (it mostly waits in delays between
// exchanges), and the same master busy-polling USART2 instead of waiting, for the
// instruction rate. Also the A−B node over a sweep of the long unterminated cable.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "../common/board_session.h"
#include "board/lab4_cfg.h"
#include "board/machine.h"
#include "board/periph_rs485.h"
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

std::string replaced(std::string s, const std::string &from, const std::string &to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

// mb_read with the slaves and USART2 at 115,200 baud, polling every 20 ms.
std::string fastRead() {
  std::string s = findExample("mb_read")->code(false);
  s = replaced(s, "rs485_init(3750);", "rs485_init(313);");
  s = replaced(s, "mb_request(req, 6, 30)", "mb_request(req, 6, 5)");
  return replaced(s, "delay_ms(170);", "delay_ms(15);");
}

// The same master spinning on USART2's status register instead of sleeping.
std::string busyRead() {
  std::string s = fastRead();
  s = replaced(s, "int temp, hum;", "int temp, hum;\nvolatile uint32_t seen;");
  return replaced(s, "delay_ms(15);",
                  "uint32_t t0 = HAL_GetTick();\n    while (HAL_GetTick() - t0 < 15) seen = USART2->SR;");
}

// Frame by frame as the sandbox runs: 1/60 s of board time, 150,000 instructions at most.
void simRate(benchmark::State &state, const std::string &name, const std::string &src, Stand stand, int baudIdx) {
  Session s(src, stand);
  if (auto *c = dynamic_cast<Lab4Cfg *>(s.board.lab4Cfg.get())) c->mbBaudIdx = baudIdx;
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
  if (wall > 0) gFigures[name] = {simMs / (wall * 1000.0), static_cast<double>(instr) / wall};
  if (s.machine.state == VmState::error) state.SkipWithError("the program failed");
  if (auto *bus = dynamic_cast<Rs485Bus *>(s.board.ext.get())) state.counters["answers"] = static_cast<double>(bus->answers);
}

void BM_I2cEeprom(benchmark::State &state) {
  simRate(state, "i2c_eeprom", findExample("i2c_eeprom")->code(false), Stand::i2c, 0);
}
BENCHMARK(BM_I2cEeprom)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_MbRead9600(benchmark::State &state) {
  simRate(state, "mb_read 9600", findExample("mb_read")->code(false), Stand::modbus, 0);
}
BENCHMARK(BM_MbRead9600)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_MbRead115200(benchmark::State &state) { simRate(state, "mb_read 115200", fastRead(), Stand::modbus, 2); }
BENCHMARK(BM_MbRead115200)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_MbBusyPoll115200(benchmark::State &state) { simRate(state, "mb_busy 115200", busyRead(), Stand::modbus, 2); }
BENCHMARK(BM_MbBusyPoll115200)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// One scope sweep of A−B (2,000 samples over 200 µs) on 1200 m without terminators,
// right after a second of traffic at 115,200 baud.
void BM_AbSweepRinging(benchmark::State &state) {
  Session s(fastRead(), Stand::modbus);
  auto *c = dynamic_cast<Lab4Cfg *>(s.board.lab4Cfg.get());
  c->mbBaudIdx = 2;
  c->mbCableIdx = 2;
  c->mbTerm = false;
  for (int i = 0; i < 1000 && s.machine.cycles < kTicksPerSecond; ++i) s.machine.runUntil(kTicksPerSecond, 150'000);
  auto *bus = dynamic_cast<Rs485Bus *>(s.board.ext.get());
  const double t1 = static_cast<double>(bus->slaveFrames.back().start) + 2000.0;
  double sum = 0;
  for (auto _ : state) {
    auto ab = bus->nodeSignal(s.board, 200);
    for (int i = 0; i < 2000; ++i) sum += ab(t1 - 14'400.0 + 7.2 * i);
  }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_AbSweepRinging)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (auto &[name, f] : gFigures)
    std::printf("%-16s  %8.1f simulated ms per wall ms  %12.0f instructions per second\n", name.c_str(), f.simPerWall,
                f.instrPerSec);
  return 0;
}
