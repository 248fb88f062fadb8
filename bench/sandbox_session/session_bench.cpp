// One frame of the sandbox run loop at speed ×10: the target is under 4 ms, so that the
// screen keeps 60 frames per second. Reported with median and 99th percentile over single
// frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "content/highlight.h"
#include "sandbox/session/session.h"

namespace {

// One session per program, kept across repetitions: every repetition times one more
// frame of the same run, so the statistics are over single frames in steady state.
sandbox::SandboxSession &session(const char *exampleId, const char *code) {
  static std::map<std::string, std::unique_ptr<sandbox::SandboxSession>> sessions;
  auto &slot = sessions[std::string(exampleId ? exampleId : "") + "|" + (code ? code : "")];
  if (!slot) {
    slot = std::make_unique<sandbox::SandboxSession>(nullptr);
    slot->restore(exampleId ? std::optional<std::string>(exampleId) : std::nullopt);
    if (code) slot->edit(code);
    slot->setSpeed(6);
    slot->run();
  }
  return *slot;
}

void frameAt10(benchmark::State &state, const char *exampleId, const char *code) {
  sandbox::SandboxSession &s = session(exampleId, code);
  static std::map<const sandbox::SandboxSession *, int64_t> clocks;
  int64_t &clock = clocks[&s];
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

// The scope stand also takes a sweep after every frame.
void BM_FrameScopeSquare(benchmark::State &state) { frameAt10(state, "sc_square", nullptr); }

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

BENCHMARK(BM_FrameBlinkRegs)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1000)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameBusyPoll)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1000)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameScopeSquare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(1000)
    ->ComputeStatistics("p99", p99)->ReportAggregatesOnly(true);
BENCHMARK(BM_HighlightLargestExample)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
