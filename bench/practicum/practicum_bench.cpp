// The practicum's checks run on the interface thread: each built task's first check (an
// empty memo) of its starting program and of its reference, a check answered from the
// memo, the first build of the lab links, and the memory one memo entry holds. Loading a
// planted solved list of a million ids, and one solve over it.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "analog/tr_switch.h"
#include "base/prefs.h"
#include "board/lab4_cfg.h"
#include "practicum/analog_tasks.h"
#include "practicum/host.h"
#include "practicum/lab4_tasks.h"
#include "practicum/lab5_tasks.h"
#include "practicum/lab_links.h"
#include "practicum/led_tasks.h"
#include "practicum/memo.h"
#include "practicum/progress.h"
#include "practicum/task.h"
#include "practicum/tr_tasks.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

namespace {

using namespace practicum;

std::string reference(const PracticumTask &t) {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/" + t.id + ".c", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The passing answer line of a measure task, tab-separated boxes.
std::vector<std::string> values(const PracticumTask &t) {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/" + t.id + ".values");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') break;
  std::vector<std::string> boxes;
  std::istringstream f(line);
  std::string box;
  while (std::getline(f, box, '\t')) boxes.push_back(box);
  return boxes;
}

// The stands whose checks read the session's benches rather than a program.
bool benchStand(Stand s) {
  return s == Stand::analog || s == Stand::trSwitch || s == Stand::twoTr || s == Stand::trAmp ||
         s == Stand::mosModes;
}

void FirstCheck(benchmark::State &state, const PracticumTask *t, bool ref) {
  PrCtx ctx;
  ctx.code = ref && !reference(*t).empty() ? reference(*t) : t->example().code(true);
  const std::vector<std::string> boxes = values(*t);
  for (auto _ : state) {
    state.PauseTiming();
    clearMemos();
    state.ResumeTiming();
    benchmark::DoNotOptimize(runCheck(*t, ctx, boxes));
  }
}

// The analog tasks read the live bench: the check runs on a session that opened the task
// as the sandbox does, with the fixture's panel settings for the reference.
std::unique_ptr<sandbox::SandboxSession> analogSession(const PracticumTask &t, bool ref) {
  sandbox::frame::Options opt;
  opt.stand = t.stand;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  openTask(*s, t);
  if (!ref) return s;
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/" + t.id + ".set");
  std::string line;
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '#') {
      const size_t eq = line.find('=');
      if (eq != std::string::npos) sandbox::frame::set(*s, line.substr(0, eq), line.substr(eq + 1));
    }
  return s;
}

void AnalogFirstCheck(benchmark::State &state, const PracticumTask *t, bool ref) {
  auto s = analogSession(*t, ref);
  const std::vector<std::string> boxes = values(*t);
  for (auto _ : state) {
    state.PauseTiming();
    clearMemos();
    state.ResumeTiming();
    benchmark::DoNotOptimize(runCheck(*t, prCtx(*s), boxes));
  }
}

// The analog references by themselves: the cutoff and peak searches, the 400 ms Schmitt
// run and the 60 ms PWM-DAC run.
void AnalogRef(benchmark::State &state, int which) {
  sandbox::SignalGen g;
  sandbox::AnalogBench b(g);
  if (which == 2) {
    b.mode = sandbox::AnMode::schmitt;
    b.noisei = 2;
    b.r2i = 2;
  } else if (which == 3) {
    b.mode = sandbox::AnMode::pwmDac;
    b.pwRi = 2;
    b.stages = 2;
  }
  for (auto _ : state) {
    state.PauseTiming();
    clearMemos();
    state.ResumeTiming();
    switch (which) {
      case 0: benchmark::DoNotOptimize(anRcRef()); break;
      case 1: benchmark::DoNotOptimize(anLcRef()); break;
      case 2: benchmark::DoNotOptimize(anFlipsRef(b)); break;
      default: benchmark::DoNotOptimize(anPwmRun(b)); break;
    }
  }
}

void MemoHitAnalog(benchmark::State &state) {
  const PracticumTask &t = *findTask("pr_an_pwm");
  auto s = analogSession(t, true);
  runCheck(t, prCtx(*s), {});
  for (auto _ : state) benchmark::DoNotOptimize(runCheck(t, prCtx(*s), {}));
}

// The servo travel run alone: 3.2 s of simulated time sampled after every step.
void SvRangeRun(benchmark::State &state, bool ref) {
  const PracticumTask &t = *findTask("pr_sv_range");
  const std::string code = ref ? reference(t) : t.example().code(true);
  for (auto _ : state) {
    state.PauseTiming();
    clearMemos();
    state.ResumeTiming();
    benchmark::DoNotOptimize(svRangeRun(code));
  }
}

// The transistor references named, each computed afresh.
void TrReference(benchmark::State &state, int which) {
  for (auto _ : state) {
    state.PauseTiming();
    clearMemos();
    state.ResumeTiming();
    switch (which) {
      case 0: benchmark::DoNotOptimize(millerRef()); break;
      case 1: benchmark::DoNotOptimize(relayOff(sandbox::tr_switch::TrClamp::diode)); break;
      case 2: benchmark::DoNotOptimize(openDrainRef(10e3)); break;
      case 3: benchmark::DoNotOptimize(astableRef(0, 1, 9)); break;
      case 4: benchmark::DoNotOptimize(cmrrRef()); break;
      case 5: benchmark::DoNotOptimize(prCeGain(true)); break;
      case 6: benchmark::DoNotOptimize(prSchmittTh()); break;
      case 7: benchmark::DoNotOptimize(ceQ(0.25, 9)); break;
    }
  }
}

// A relay check answered from the memo.
void MemoHitRelay(benchmark::State &state) {
  const PracticumTask &t = *findTask("pr_relay");
  sandbox::tr_switch::TrBench relay;
  relay.select(sandbox::tr_switch::TrMode::relay);  // the diode clamp
  PrCtx ctx;
  ctx.trBench = &relay;
  runCheck(t, ctx, {});
  for (auto _ : state) benchmark::DoNotOptimize(runCheck(t, ctx, {}));
}

void MemoHit(benchmark::State &state) {
  const PracticumTask &t = *findTask("pr_led_2hz");
  PrCtx ctx;
  ctx.code = t.example().code(true);
  runCheck(t, ctx, {});
  for (auto _ : state) benchmark::DoNotOptimize(runCheck(t, ctx, {}));
}

// A lab-7 check answered from its own memo (the IR run is the longest of the table).
void MemoHitLab7(benchmark::State &state) {
  const PracticumTask &t = *findTask("pr_ir_psc");
  PrCtx ctx;
  ctx.code = t.example().code(true);
  runCheck(t, ctx, {});
  for (auto _ : state) benchmark::DoNotOptimize(runCheck(t, ctx, {}));
}

void LabLinksFirst(benchmark::State &state) {
  // The first use builds the catalogue as well; later builds reuse it.
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    static bool first = true;
    if (first) {
      benchmark::DoNotOptimize(labLinks().size());
      first = false;
    } else {
      benchmark::DoNotOptimize(buildLabLinks().size());
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
}

// Heap bytes that one more memo entry keeps alive (the run's board and machine included).
void MemoEntryBytes(benchmark::State &state) {
  const PracticumTask &t = *findTask("pr_led_pullup");
  double bytes = 0;
  int n = 0;
  for (auto _ : state) {
    clearMemos();
    const size_t before = mallinfo2().uordblks;
    ledRun(t.example().code(true) + "\n// " + std::to_string(n), 600, 300, 10);
    bytes += double(mallinfo2().uordblks) - double(before);
    ++n;
  }
  state.counters["bytes_per_entry"] = bytes / std::max(1, n);
}

// The machine's instruction rate on the heaviest lab-4 check: the encoder task's starting
// program polls the bouncing knob for 2 simulated seconds without a pause.
void L4InstructionRate(benchmark::State &state) {
  const std::string code = findTask("pr_enc_timer")->example().code(true);
  double instr = 0, secs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sandbox::SandboxSession session(nullptr, true);
    session.prepareStand(sandbox::Stand::encStep);
    sandbox::Board &board = *session.board;
    if (auto *c = dynamic_cast<sandbox::Lab4Cfg *>(board.lab4Cfg.get())) {
      c->defaults();
      c->knobRpm = 30;
      c->knobBounce = true;
    }
    if (board.ext) board.ext->reset();
    sandbox::Program program = sandbox::compileC(code);
    sandbox::Machine m(program, board);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    int64_t n = 0;
    for (int t = 50; t <= 2000; t += 50) {
      const int64_t target = int64_t(t) * sandbox::kTicksPerMs;
      while (m.cycles < target && m.state != sandbox::VmState::halted && m.state != sandbox::VmState::error)
        n += m.runUntil(target, kRunBudget);
      board.advanceTo(target);
    }
    secs += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    instr += double(n);
  }
  state.counters["instructions"] = instr / double(state.iterations());
  state.counters["instr_per_s"] = secs > 0 ? instr / secs : 0;
}

double percentile(const std::vector<double> &v, double p) {
  std::vector<double> s = v;
  std::sort(s.begin(), s.end());
  if (s.empty()) return 0;
  return s[std::min(s.size() - 1, size_t(p * double(s.size() - 1) + 0.5))];
}

// The load and its count when solve is false; one new solve (read, merged and written)
// when it is true.
void ProgressOverPlantedList(benchmark::State &state, bool solve) {
  const int n = static_cast<int>(state.range(0));
  std::vector<std::string> ids;
  for (int i = 0; i < n; ++i) ids.push_back("zz_" + std::to_string(i));
  practicumTasks();
  for (auto _ : state) {
    state.PauseTiming();
    base::MemoryPrefStore prefs;
    prefs.setStringList(kSolvedKey, ids);
    PracticumProgress p;
    if (solve) p.load(&prefs);
    state.ResumeTiming();
    if (solve) {
      p.mark("pr_uart");
    } else {
      p.load(&prefs);
      benchmark::DoNotOptimize(p.count());
    }
  }
}

void registerAll() {
  for (bool solve : {false, true})
    benchmark::RegisterBenchmark(solve ? "ProgressOverPlantedList/solve" : "ProgressOverPlantedList/load",
                                 ProgressOverPlantedList, solve)
        ->Arg(60'000)
        ->Arg(1'000'000)
        ->Iterations(1)
        ->Repetitions(3)
        ->Unit(benchmark::kMillisecond);
  for (const PracticumTask &t : practicumTasks())
    for (bool ref : {false, true})
      benchmark::RegisterBenchmark(("FirstCheck/" + t.id + (ref ? "/reference" : "/start")).c_str(),
                                   benchStand(t.stand) ? AnalogFirstCheck : FirstCheck, &t, ref)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(1)
          ->Repetitions(5)
          ->ComputeStatistics("p95", [](const std::vector<double> &v) { return percentile(v, 0.95); })
          ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); })
          ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("L4InstructionRate/pr_enc_timer", L4InstructionRate)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(1)
      ->Repetitions(3);
  for (bool ref : {false, true})
    benchmark::RegisterBenchmark(ref ? "SvRangeRun/reference" : "SvRangeRun/start", SvRangeRun, ref)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  const char *trRefs[] = {"millerRef", "relayOff/diode", "openDrainRef/10k", "astableRef/22k_47n_9V",
                          "cmrrRef", "prCeGain/withCe", "prSchmittTh", "ceQ"};
  for (int i = 0; i < 8; ++i)
    benchmark::RegisterBenchmark((std::string("TrReference/") + trRefs[i]).c_str(), TrReference, i)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  const char *refs[] = {"AnalogRef/rcCutoff", "AnalogRef/lcPeak", "AnalogRef/schmitt400ms", "AnalogRef/pwm60ms"};
  for (int i = 0; i < 4; ++i)
    benchmark::RegisterBenchmark(refs[i], AnalogRef, i)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("MemoHitRelay", MemoHitRelay)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MemoHit", MemoHit)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MemoHitAnalog", MemoHitAnalog)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("MemoHitLab7", MemoHitLab7)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("LabLinksFirst", LabLinksFirst)
      ->UseManualTime()
      ->Iterations(1)
      ->Repetitions(5)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("MemoEntryBytes", MemoEntryBytes)->Iterations(20);
}

}  // namespace

int main(int argc, char **argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
