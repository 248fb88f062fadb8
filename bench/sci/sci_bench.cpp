// The calculator evaluates synchronously on the UI thread: a typical line must take
// microseconds and the worst cases (a million-term sum, an integral that reaches its
// evaluation cap, SOLVE without a real root) well under 100 ms.
#include <benchmark/benchmark.h>

#include "sci/sci_base.h"
#include "sci/sci_calc.h"
#include "sci/sci_pad.h"

namespace {

void BM_EvalTypical(benchmark::State &state) {
  static const char *const lines[] = {"3.3/(4k7+10k)", "sin 30+2^10", "Pol(3;4)", "√2·π+ln 10", "1k∥2k2∥4k7",
                                      "30°15′+nCr(10;3)"};
  SciCalc calc;
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(calc.eval(lines[i++ % 6], true));
}
BENCHMARK(BM_EvalTypical);

void BM_SumMillionTerms(benchmark::State &state) {
  SciCalc calc;
  for (auto _ : state) benchmark::DoNotOptimize(calc.eval("Σ(1/X^2;1;1000000)"));
}
BENCHMARK(BM_SumMillionTerms)->Unit(benchmark::kMillisecond);

void BM_IntegralAtCap(benchmark::State &state) {
  SciCalc calc;
  for (auto _ : state) {
    try {
      calc.eval("∫(sin(1/X)/X;1e-300;1)");
    } catch (const SciError &e) {
      benchmark::DoNotOptimize(e.position);
    }
  }
}
BENCHMARK(BM_IntegralAtCap)->Unit(benchmark::kMillisecond);

void BM_SolveNoRealRoot(benchmark::State &state) {
  SciCalc calc;
  for (auto _ : state) {
    try {
      calc.solve("X^2+1", 0);
    } catch (const SciError &e) {
      benchmark::DoNotOptimize(e.position);
    }
  }
}
BENCHMARK(BM_SolveNoRealRoot)->Unit(benchmark::kMillisecond);

void BM_BaseEval(benchmark::State &state) {
  SciBaseCalc calc;
  calc.bits = 64;
  for (auto _ : state) benchmark::DoNotOptimize(calc.eval("(0xFF AND 0x0F) << 2 xor 12345 rol 7"));
}
BENCHMARK(BM_BaseEval);

void BM_Format(benchmark::State &state) {
  double v = 0.1;
  for (auto _ : state) {
    benchmark::DoNotOptimize(sciFormat(v));
    v += 1.2345;
  }
}
BENCHMARK(BM_Format);

void BM_PadFse(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(sciFse(SciFse::eng, 0, false, 6.02214076e23));
}
BENCHMARK(BM_PadFse);

}  // namespace

BENCHMARK_MAIN();
