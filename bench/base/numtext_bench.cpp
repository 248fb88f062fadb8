#include <benchmark/benchmark.h>

#include "base/numtext.h"

static void BM_FixedNoTie(benchmark::State &state) {
  double v = 1234.56789;
  for (auto _ : state) benchmark::DoNotOptimize(base::fixed(v, 2, ','));
}
BENCHMARK(BM_FixedNoTie);

static void BM_FixedTie(benchmark::State &state) {
  double v = 0.125;
  for (auto _ : state) benchmark::DoNotOptimize(base::fixed(v, 2));
}
BENCHMARK(BM_FixedTie);

BENCHMARK_MAIN();
