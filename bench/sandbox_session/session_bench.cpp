// One frame of the sandbox run loop at speed ×10: the target is under 4 ms, so that the
// screen keeps 60 frames per second. Reported with median and 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "content/highlight.h"
#include "sandbox/session.h"

namespace {

void frameAt10(benchmark::State &state, const char *exampleId, const char *code) {
  sandbox::SandboxSession s(nullptr);
  s.restore(exampleId ? std::optional<std::string>(exampleId) : std::nullopt);
  if (code) s.edit(code);
  s.setSpeed(6);
  s.run();
  int64_t clock = 0;
  for (auto _ : state) {
    clock += 16'667;
    s.onTick(clock);
    if (!s.running) {
      s.run();
      clock = 0;
    }
  }
}

void BM_FrameBlinkRegs(benchmark::State &state) { frameAt10(state, "blink_regs", nullptr); }
void BM_FrameBusyPoll(benchmark::State &state) {
  frameAt10(state, nullptr,
            "int main(void) {\n  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n  volatile int n = 0;\n"
            "  while (1) { if (GPIOB->IDR & (1 << 12)) n++; }\n}\n");
}

void BM_HighlightLargestExample(benchmark::State &state) {
  std::string largest;
  for (const auto &e : sandbox::catalogue())
    if (e.codeRu.size() > largest.size()) largest = e.code(true);
  for (auto _ : state) benchmark::DoNotOptimize(content::highlightC(largest, content::CodePalette::light));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(largest.size()));
}

double p99(const std::vector<double> &v) {
  std::vector<double> c = v;
  std::sort(c.begin(), c.end());
  return c.empty() ? 0 : c[std::min(c.size() - 1, size_t(double(c.size()) * 0.99))];
}

}  // namespace

BENCHMARK(BM_FrameBlinkRegs)->Unit(benchmark::kMillisecond)->Repetitions(20)->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameBusyPoll)->Unit(benchmark::kMillisecond)->Repetitions(20)->ComputeStatistics("p99", p99)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_HighlightLargestExample)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
