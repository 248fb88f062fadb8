// What the MOSFET panel computes at each repaint: the three reverse-polarity guards, and the
// load-line point.
#include <benchmark/benchmark.h>

#include "analog/mos_modes.h"

using namespace sandbox::mos_modes;

static void guardTriple(benchmark::State &state) {
  for (auto _ : state)
    for (MmGuard g : {MmGuard::none, MmGuard::diode, MmGuard::pmos}) benchmark::DoNotOptimize(mmGuard(g, 12, 12));
}
BENCHMARK(guardTriple)->Unit(benchmark::kMicrosecond);

static void loadLine(benchmark::State &state) {
  const MmModel m = modelOf(MmDev::std);
  for (auto _ : state) benchmark::DoNotOptimize(mmLoadVds(m, 3.3, 12));
}
BENCHMARK(loadLine)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
