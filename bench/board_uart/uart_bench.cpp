// Serial stands in simulated time per wall time: the echo at 115200 baud that busy-polls
// RXNE (bound by the machine's instruction rate), programs that wait in delays and
// interrupts, and the wire's level look-up on a long unsampled history.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "../common/board_session.h"
#include "board/machine.h"
#include "board/periph_terminal.h"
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

// uart_echo moved to 72 MHz and 115200 baud.
std::string echo115200() {
  std::string src = findExample("uart_echo")->code(false);
  const std::string from = "USART1->BRR = 8000000 / 9600;";
  auto at = src.find(from);
  if (at != std::string::npos) src.replace(at, from.size(), "SystemClock_Config();\n  USART1->BRR = 72000000 / 115200;");
  return src;
}

// Runs frame by frame as the sandbox does (1/60 s of board time, 150,000 instructions at
// most); with `typing`, the terminal types a 32-byte line whenever its wire is idle.
void simRate(benchmark::State &state, const std::string &name, const std::string &src, Stand stand,
             int64_t baud, bool typing) {
  Session s(src, stand);
  TerminalDevice *term = terminalOf(s.board);
  if (term && baud) term->baud = baud;
  const int64_t frame = kTicksPerSecond / 60;
  int64_t t = 0, instr = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (typing && term && term->wire.end <= s.board.time) {
      term->send("The quick brown fox jumps over\r\n");
      s.machine.poke();
    }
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
}

void BM_UartEcho115200(benchmark::State &state) {
  simRate(state, "uart_echo 115200", echo115200(), Stand::uart, 115200, true);
}
BENCHMARK(BM_UartEcho115200)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The catalogue's echo as it is: 8 MHz core, 9600 baud.
void BM_UartEcho9600(benchmark::State &state) {
  simRate(state, "uart_echo 9600", findExample("uart_echo")->code(false), Stand::uart, 0, true);
}
BENCHMARK(BM_UartEcho9600)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_UartHello(benchmark::State &state) {
  simRate(state, "uart_hello", findExample("uart_hello")->code(false), Stand::uart, 0, false);
}
BENCHMARK(BM_UartHello)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_UartCmdTyping(benchmark::State &state) {
  simRate(state, "uart_cmd + typing", findExample("uart_cmd")->code(false), Stand::uart, 0, true);
}
BENCHMARK(BM_UartCmdTyping)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

void BM_BtAt(benchmark::State &state) {
  simRate(state, "bt_at", findExample("bt_at")->code(false), Stand::bt, 0, false);
}
BENCHMARK(BM_BtAt)->Unit(benchmark::kMicrosecond)->MinTime(0.5);

// The level of a wire holding as many frames as an unsampled wire keeps.
void BM_WireLevelLongHistory(benchmark::State &state) {
  UartWire w;
  int64_t t = 0;
  for (size_t i = 0; i < UartWire::kCap; ++i, t += 6250) w.add(t, 625, static_cast<int>(i & 0xFF));
  int64_t q = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(w.level(q));
    benchmark::DoNotOptimize(w.nextFall(q));
    q = (q + 7919) % t;
  }
}
BENCHMARK(BM_WireLevelLongHistory);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!gFigures.empty()) {
    std::printf("\nSimulated ms per wall ms, frame by frame (150,000 instructions a frame at most):\n");
    for (auto &[name, f] : gFigures)
      std::printf("  %-20s %10.4g   instructions/s %.3g\n", name.c_str(), f.simPerWall, f.instrPerSec);
  }
  return 0;
}
