// The calculator evaluates synchronously on the UI thread: a typical line must take
// microseconds and the worst cases (a million-term sum, an integral that reaches its
// evaluation cap, SOLVE without a real root) well under 100 ms.
#include <benchmark/benchmark.h>

#include "sci/sci_base.h"
#include "sci/sci_calc.h"
#include "sci/sci_pad.h"

namespace {

// Each benchmark builds its calculator outside the timed loop, so a pass covers only evaluation,
// and registers itself with the macro below it. Inputs that may end in SciError are caught inside
// the loop, so a refused line counts as a finished pass and its error position is what gets kept.
// BM_WorkBound is the shared body for the captured cases: each supplies a line and the flag that
// eval takes second, true for the live preview and false for "=". Here the flag is true, and the
// modulus 6 must match the number of sample lines.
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
      // Towards the lower limit 1/X runs up to 1e300, so the sine oscillates ever faster and
      // refining the interval does not settle the result.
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
      // X^2+1 is at least 1 for every real X, so a search for a zero cannot succeed.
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
    // Changes the input on each pass (0.1, 1.3345, 2.569 and so on), so the timing is not tied to
    // the digits of one number.
    v += 1.2345;
  }
}
BENCHMARK(BM_Format);

void BM_PadFse(benchmark::State &state) {
  for (auto _ : state) benchmark::DoNotOptimize(sciFse(SciFse::eng, 0, false, 6.02214076e23));
}
BENCHMARK(BM_PadFse);

// Lines that run into the engine's work bound: on "=" each must end well under a
// second, in the live preview within a frame (16 ms).
void BM_WorkBound(benchmark::State &state, const char *text, bool preview) {
  SciCalc calc;
  for (auto _ : state) {
    try {
      benchmark::DoNotOptimize(calc.eval(text, preview));
    } catch (const SciError &e) {
      benchmark::DoNotOptimize(e.position);
    }
  }
}
BENCHMARK_CAPTURE(BM_WorkBound, deriv8_equals, "d/dx(d/dx(d/dx(d/dx(d/dx(d/dx(d/dx(d/dx(X;1);1);1);1);1);1);1);1)",
                  false)->Unit(benchmark::kMillisecond);
// Three nested sums of 1000 terms ask for 1000^3 = 10^9 inner terms.
BENCHMARK_CAPTURE(BM_WorkBound, sum3_equals, "Σ(Σ(Σ(X;1;1000);1;1000);1;1000)", false)->Unit(benchmark::kMillisecond);
// nCr(2000;1000) is about 2e600, beyond the range of a double, while 170! is the largest factorial
// that still fits.
BENCHMARK_CAPTURE(BM_WorkBound, ncr_sum_equals, "Σ(nCr(2000;1000)+170!;1;100000)", false)
    ->Unit(benchmark::kMillisecond);
// X/1e6 stays at or below 1, so the hyperbolic functions stay small and no term overflows over the
// whole range.
BENCHMARK_CAPTURE(BM_WorkBound, long_term_sum_equals, "Σ(sinh(X/1e6)·cosh(X/1e6)^2/(1+X^2);1;1000000)", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, deriv8_preview, "d/dx(d/dx(d/dx(d/dx(d/dx(d/dx(d/dx(d/dx(X;1);1);1);1);1);1);1);1)",
                  true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, sum_preview, "Σ(X;1;1000000)", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, integral_preview, "∫(sin(1/X)/X;1e-300;1)", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, ncr_preview, "Σ(nCr(2000;1000)+170!;1;100000)", true)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(BM_WorkBound, pow_chain, "Σ(X^X^X^X^X^X^X^X^X^X^X^X^X^X^X;1;1000000)", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, pow_frac, "Σ(1.0001^1.0001^1.0001^1.0001^X;1;1000000)", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, hyper, "Σ(atanh(1/X)+asinh X+acosh X+tan X;1;1000000)", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, roots, "Σ(root(3;X)+∛X+√X+log(3;X)+Pol(X;1)+Rec(X;X);1;1000000)", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, gcd, "Σ(GCD(X;987654321987)+LCM(X;3);1;1000000)", false)->Unit(benchmark::kMillisecond);
// The first sum stops at 170 because 171! exceeds a double; the second asks for 170! a million
// times.
BENCHMARK_CAPTURE(BM_WorkBound, fact, "Σ(X!;1;170)+Σ(Σ(170!;1;1000);1;1000)", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WorkBound, vars, "Σ(AB+CD+EF+XY+M+Ans+PreAns;1;1000000)", false)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
