// The lab-4 stands in simulated time per wall time, prepared and run as the sandbox
// does: st_ramp (TIM1 interrupts driving the stepper, the rotor simulated every 10 µs)
// and pid_pid (a 200 Hz controller, the motor simulated every 20 µs). Target: faster
// than 10× real time.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>

#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

std::map<std::string, double> gFigures;

void simRate(benchmark::State &state, const std::string &id) {
  const SandboxExample *e = findExample(id);
  double simMs = 0, wallMs = 0;
  for (auto _ : state) {
    frame::Options opt;
    opt.stand = e->stand;
    opt.example = id;
    std::string error;
    auto s = frame::prepare(opt, error);
    auto t0 = std::chrono::steady_clock::now();
    frame::run(*s, e->code(false), 2000);
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    simMs += 2000;
  }
  const double rate = wallMs > 0 ? simMs / wallMs : 0;
  state.counters["sim_ms_per_wall_ms"] = rate;
  gFigures[id] = rate;
}

BENCHMARK_CAPTURE(simRate, st_ramp, std::string("st_ramp"))->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(simRate, pid_pid, std::string("pid_pid"))->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const auto &[id, rate] : gFigures)
    std::printf("%s: %.1f simulated ms per wall ms (target > 10)\n", id.c_str(), rate);
  benchmark::Shutdown();
  return 0;
}
