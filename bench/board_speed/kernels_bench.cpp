// Four small kernels a student's program is made of, on the machine and on Lua 5.4 in
// the same run: a 32-bit recurrence, array bit-twiddling, a call in a loop and a switch
// state machine. Both sides count processor time (Lua's os.clock, start-up excluded) and
// must agree on the result; the table at the end gives the machine's pace as a multiple
// of Lua's.
//
//   build/bench/bench_kernels [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/machine.h"
#include "board/signal_gen.h"
#include "toolchain/program.h"
#include "lua_run.h"

using namespace sandbox;

namespace {

struct Kernel {
  const char *name;
  int64_t n;        // iterations
  const char *c;    // the program; its result is the global s
  const char *lua;  // the same loop; N is replaced by n, it writes "<seconds> <s>"
};

const Kernel kKernels[] = {
    {"recurrence", 20'000'000,
     R"(#include "stm32f10x.h"
uint32_t s = 1;
int main(void) {
  SystemClock_Config();
  for (uint32_t i = 0; i < 20000000; i++) s = s * 3 + (i ^ (s >> 5));
  return 0;
}
)",
     "local s, t = 1, os.clock() for i = 0, N - 1 do s = (s * 3 + (i ~ (s >> 5))) & 0xFFFFFFFF end "
     "io.write(string.format('%.6f %d', os.clock() - t, s))"},
    {"arrays", 5'000'000,
     R"(#include "stm32f10x.h"
uint32_t a[64];
uint32_t s = 0;
int main(void) {
  SystemClock_Config();
  for (int i = 0; i < 64; i++) a[i] = i * 40503 + 1;
  for (uint32_t i = 0; i < 5000000; i++) {
    uint32_t k = i & 63;
    a[k] = (a[k] ^ (a[k] << 3)) + a[(k + 7) & 63];
    s ^= a[k] >> 4;
  }
  return 0;
}
)",
     "local a, s = {}, 0 for i = 0, 63 do a[i] = i * 40503 + 1 end local t = os.clock() "
     "for i = 0, N - 1 do local k = i & 63 a[k] = ((a[k] ~ (a[k] << 3)) + a[(k + 7) & 63]) & 0xFFFFFFFF "
     "s = s ~ (a[k] >> 4) end io.write(string.format('%.6f %d', os.clock() - t, s))"},
    {"calls", 5'000'000,
     R"(#include "stm32f10x.h"
uint32_t s = 7;
uint32_t mix(uint32_t x, uint32_t y) {
  return x * 5 + (y ^ 3);
}
int main(void) {
  SystemClock_Config();
  for (uint32_t i = 0; i < 5000000; i++) s = mix(s, i);
  return 0;
}
)",
     "local function mix(x, y) return (x * 5 + (y ~ 3)) & 0xFFFFFFFF end local s, t = 7, os.clock() "
     "for i = 0, N - 1 do s = mix(s, i) end io.write(string.format('%.6f %d', os.clock() - t, s))"},
    {"state_machine", 10'000'000,
     R"(#include "stm32f10x.h"
uint32_t s = 0;
int main(void) {
  SystemClock_Config();
  int st = 0;
  for (uint32_t i = 0; i < 10000000; i++) {
    switch (st) {
      case 0: s += i; st = 1; break;
      case 1: s ^= i << 2; st = (s & 1) ? 2 : 3; break;
      case 2: s = s * 3; st = 3; break;
      default: s -= i >> 1; st = 0; break;
    }
  }
  return 0;
}
)",
     "local s, st, t = 0, 0, os.clock() for i = 0, N - 1 do "
     "if st == 0 then s = (s + i) & 0xFFFFFFFF st = 1 "
     "elseif st == 1 then s = s ~ ((i << 2) & 0xFFFFFFFF) if s & 1 ~= 0 then st = 2 else st = 3 end "
     "elseif st == 2 then s = (s * 3) & 0xFFFFFFFF st = 3 "
     "else s = (s - (i >> 1)) & 0xFFFFFFFF st = 0 end end "
     "io.write(string.format('%.6f %d', os.clock() - t, s))"},
};

struct Pace {
  double vm = 0, lua = 0;  // iterations per processor second
  int64_t vmResult = -1, luaResult = -2;
};
std::map<std::string, Pace> gPace;

void BM_Machine(benchmark::State &state, const Kernel *k) {
  Program p;
  try {
    p = compileC(k->c);
  } catch (const SandboxError &e) {
    state.SkipWithError(("the kernel does not build: " + e.en).c_str());
    return;
  }
  Pace &pace = gPace[k->name];
  for (auto _ : state) pace.vm = static_cast<double>(k->n) / runMachine(p, "s", pace.vmResult);
  state.counters["Miter/s"] = pace.vm / 1e6;
}

void BM_Lua(benchmark::State &state, const Kernel *k) {
  std::string script = k->lua;
  for (size_t at; (at = script.find("N - 1")) != std::string::npos;)
    script.replace(at, 1, std::to_string(k->n));
  Pace &pace = gPace[k->name];
  for (auto _ : state) {
    double secs = 0;
    long long result = 0;
    if (!runLua(script, secs, result)) {
      state.SkipWithError("lua5.4 not found");
      return;
    }
    pace.lua = static_cast<double>(k->n) / secs;
    pace.luaResult = result;
  }
  state.counters["Miter/s"] = pace.lua / 1e6;
}

}  // namespace

int main(int argc, char **argv) {
  for (const Kernel &k : kKernels) {
    benchmark::RegisterBenchmark((std::string(k.name) + "/machine").c_str(), BM_Machine, &k)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(k.name) + "/lua5.4").c_str(), BM_Lua, &k)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\n%-14s %12s %12s %8s  %s\n", "kernel", "machine M/s", "lua5.4 M/s", "x Lua", "results");
  for (const Kernel &k : kKernels) {
    auto it = gPace.find(k.name);
    if (it == gPace.end() || it->second.vm <= 0 || it->second.lua <= 0) continue;
    const Pace &p = it->second;
    std::printf("%-14s %12.1f %12.1f %8.2f  %s\n", k.name, p.vm / 1e6, p.lua / 1e6, p.vm / p.lua,
                p.vmResult == p.luaResult ? "agree" : "DIFFER");
  }
  return 0;
}
