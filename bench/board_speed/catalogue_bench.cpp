// Every catalogue example run headless for 2 simulated seconds, as the headless tool
// runs it with --example (the stand's benches, the example's setups and presets, a pin
// capture, 16 ms frames with no instruction budget), build included: simulated ms per
// wall ms, sorted, and the instruction rate of the examples that busy-poll. Then the
// machine's own loop against Lua 5.4.
//
//   build/bench/bench_catalogue_speed [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/machine.h"
#include "board/periph_terminal.h"
#include "board/pin_capture.h"
#include "board/scope.h"
#include "board/signal_gen.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"
#include "lua_run.h"

using namespace sandbox;

namespace {

// VOLTARIA_BENCH_MS shortens the runs for profiling; VOLTARIA_BENCH_DIGEST=FILE writes one
// line per example of what the run left (pins, terminal, machine, messages), to compare
// two builds.
int64_t runMs() {
  const char *e = std::getenv("VOLTARIA_BENCH_MS");
  return e && std::atoll(e) > 0 ? std::atoll(e) : 2000;
}

// FNV-1a over the observable end of a run.
struct Fnv {
  uint64_t h = 1469598103934665603ull;
  Fnv &operator<<(int64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<uint64_t>(v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
    return *this;
  }
  Fnv &operator<<(const std::string &s) {
    for (unsigned char c : s) {
      h ^= c;
      h *= 1099511628211ull;
    }
    return *this << static_cast<int64_t>(s.size());
  }
};
std::vector<std::string> gDigests;

void digestRun(const std::string &id, SandboxSession &s, const frame::RunResult &run) {
  Fnv d;
  Board &b = *s.board;
  if (b.capture)
    for (const EdgeLog &l : b.capture->logs) {
      d << static_cast<int64_t>(l.initial) << l.changes();
      for (size_t i = 0; i < l.size(); ++i) d << l.times[i] << static_cast<int64_t>(l.levels[i]);
    }
  if (TerminalDevice *t = terminalOf(b)) d << t->text();
  for (const SbMessage &m : run.messages) d << m.toString();
  std::string line = id + " time " + std::to_string(b.time);
  if (s.machine) {
    const Machine &m = *s.machine;
    line += " state " + std::string(vmStateName(m.state)) + " cycles " + std::to_string(m.cycles) + " instr " +
            std::to_string(m.instructions) + " pc " + std::to_string(m.pc) + " irqs " + std::to_string(m.irqCount);
    for (int64_t g : m.globals) d << g;
  }
  char hex[24];
  std::snprintf(hex, sizeof hex, " %016llx", static_cast<unsigned long long>(d.h));
  gDigests.push_back(line + hex);
}

struct Figure {
  std::string id;
  std::string stand;
  double simPerWall = 0;
  double instrPerSec = 0;
  bool busy = false;
  std::string state;
};
std::vector<Figure> gFigures;

struct Result {
  int64_t instructions = 0;
  int64_t ticks = 0;
  int64_t cost = 1;  // ticks per instruction at the end
  VmState state = VmState::ready;
};

Result runExample(const SandboxExample &ex) {
  // The stand as the headless tool prepares it for --example: the benches attached, the
  // example's setups and presets, then 16 ms frames with the benches' hooks.
  std::string error;
  frame::Options opt;
  opt.stand = ex.stand;
  opt.ru = false;
  opt.example = ex.id;
  std::unique_ptr<SandboxSession> s = frame::prepare(opt, error);
  Result r;
  if (!s) return r;
  s->board->enableCapture();
  frame::RunResult run = frame::run(*s, ex.code(false), runMs());
  if (std::getenv("VOLTARIA_BENCH_DIGEST")) digestRun(ex.id, *s, run);
  if (s->machine) {
    r.instructions = s->machine->instructions;
    r.state = s->machine->state;
  }
  r.ticks = s->board->time;
  r.cost = 72 / std::max(s->board->clockMhz, 1);
  return r;
}

void BM_Example(benchmark::State &state, const SandboxExample *ex) {
  Result r;
  double wall = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    r = runExample(*ex);
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  wall /= static_cast<double>(state.iterations());
  double simMs = static_cast<double>(r.ticks) / static_cast<double>(kTicksPerMs);
  Figure f;
  f.id = ex->id;
  f.stand = std::string(standName(ex->stand));
  f.simPerWall = simMs / (wall * 1000.0);
  f.instrPerSec = static_cast<double>(r.instructions) / wall;
  // Busy: the core executed for most of the run rather than waiting or sleeping.
  f.busy = static_cast<double>(r.instructions * r.cost) > 0.5 * static_cast<double>(r.ticks);
  f.state = std::string(vmStateName(r.state));
  gFigures.push_back(f);
  state.counters["sim_ms/wall_ms"] = f.simPerWall;
  state.counters["Minstr/s"] = f.instrPerSec / 1e6;
}

// The loop `s = s * 3 + (i ^ (s >> 5))` over 32-bit unsigned values.
constexpr int64_t kLoopN = 20'000'000;
const char *kLoopC = R"(#include "stm32f10x.h"
uint32_t s = 1;
int main(void) {
  SystemClock_Config();
  for (uint32_t i = 0; i < 20000000; i++) s = s * 3 + (i ^ (s >> 5));
  return 0;
}
)";
double gVmLoopRate = 0, gLuaLoopRate = 0;
int64_t gVmLoopResult = 0;

void BM_VmLoop(benchmark::State &state) {
  Program p = compileC(kLoopC);
  for (auto _ : state) gVmLoopRate = static_cast<double>(kLoopN) / runMachine(p, "s", gVmLoopResult);
  state.counters["Miter/s"] = gVmLoopRate / 1e6;
}

// Lua 5.4 runs the same loop in the same process run (its own clock, start excluded).
void BM_LuaLoop(benchmark::State &state) {
  const std::string script =
      "local s, t = 1, os.clock() for i = 0, " + std::to_string(kLoopN - 1) +
      " do s = (s * 3 + (i ~ (s >> 5))) & 0xFFFFFFFF end io.write(string.format('%.6f %d', os.clock() - t, s))";
  for (auto _ : state) {
    double secs = 0;
    long long result = 0;
    if (!runLua(script, secs, result)) {
      state.SkipWithError("lua5.4 not found");
      return;
    }
    gLuaLoopRate = static_cast<double>(kLoopN) / secs;
    if (gVmLoopResult >= 0 && result != gVmLoopResult) state.SkipWithError("Lua and the machine disagree");
  }
  state.counters["Miter/s"] = gLuaLoopRate / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
  for (const SandboxExample &ex : catalogue())
    benchmark::RegisterBenchmark(("catalogue/" + ex.id).c_str(), BM_Example, &ex)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("loop/machine", BM_VmLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("loop/lua5.4", BM_LuaLoop)->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (const char *path = std::getenv("VOLTARIA_BENCH_DIGEST")) {
    std::sort(gDigests.begin(), gDigests.end());
    if (FILE *f = std::fopen(path, "w")) {
      for (const std::string &l : gDigests) std::fprintf(f, "%s\n", l.c_str());
      std::fclose(f);
    }
  }

  std::sort(gFigures.begin(), gFigures.end(), [](const Figure &a, const Figure &b) { return a.simPerWall < b.simPerWall; });
  std::printf("\n%-16s %-10s %14s %12s  %s\n", "example", "stand", "sim ms/wall ms", "Minstr/s", "state");
  int below10 = 0, below1 = 0;
  for (const Figure &f : gFigures) {
    std::printf("%-16s %-10s %14.2f %12s  %s\n", f.id.c_str(), f.stand.c_str(), f.simPerWall,
                f.busy ? std::to_string(static_cast<int>(f.instrPerSec / 1e6)).c_str() : "-", f.state.c_str());
    if (f.simPerWall < 10) ++below10;
    if (f.simPerWall < 1) ++below1;
  }
  if (!gFigures.empty())
    std::printf("%zu examples, median %.1fx, %d below 10x, %d below 1x\n", gFigures.size(),
                gFigures[gFigures.size() / 2].simPerWall, below10, below1);
  if (gVmLoopRate > 0)
    std::printf("loop s = s * 3 + (i ^ (s >> 5)), processor time: machine %.1f M iter/s, lua5.4 %.1f M iter/s\n",
                gVmLoopRate / 1e6,
                gLuaLoopRate / 1e6);
  return 0;
}
