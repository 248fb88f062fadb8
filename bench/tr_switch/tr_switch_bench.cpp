// The switch simulation following PA8 as the examples drive it: simulated milliseconds per
// wall millisecond and accepted steps per edge.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <malloc.h>
#include <memory>
#include <cmath>
#include <optional>
#include <vector>

#include "analog/tr_switch_sim.h"
#include "board/pin_capture.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/presets/tr_switch_presets.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;
using namespace sandbox::tr_switch;

namespace {

constexpr double kMs = 72000;

// This thread's CPU time in ms: a frame's worst on a shared machine.
double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// A PWM on PA8: low for lowTicks, then high for highTicks, from tick 0 on; the edges after
// `from`, the level at `from` before them.
EdgeLog pwm(double highTicks, double lowTicks, double untilTicks, double from = 0) {
  EdgeLog log;
  const double period = highTicks + lowTicks;
  const double m0 = std::max(0.0, std::floor(from / period) - 1);
  bool initial = false;
  std::vector<std::pair<int64_t, bool>> kept;
  for (double m = m0;; ++m) {
    const double rise = m * period + lowTicks, fall = (m + 1) * period;
    if (rise >= untilTicks) break;
    for (auto [e, l] : {std::pair<double, bool>{rise, true}, {fall, false}}) {
      if (e >= untilTicks) break;
      if (e <= from) initial = l;
      else kept.push_back({int64_t(e), l});
    }
  }
  log.clear(initial);
  for (auto [e, l] : kept) log.add(e, l, 3);
  return log;
}
// A square wave on PA8 with the given half period, high first, its edges from `from` on.
EdgeLog square(double halfTicks, double untilTicks, double from = 0) {
  return pwm(halfTicks, halfTicks, untilTicks, from);
}

// warmMs of the wave run first, untimed and in pieces the log can hold, so that a motor
// has spun up and the stretches between edges repeat.
void follow(benchmark::State &state, const char *id, double halfUs, double warmMs = 0, double kSpanMs = 50,
            bool figuresLater = true) {
  TrBench bench;
  TrSwitchPreset::preset(bench, std::string(id));
  const double half = halfUs * 72;
  // The log keeps 16384 entries: run in pieces short enough for it.
  const double from = warmMs * kMs;
  EdgeLog log = square(half, from + kSpanMs * kMs + half, from);
  double simMs = 0, wallMs = 0;
  int64_t steps = 0, edges = 0, replayed = 0;
  for (auto _ : state) {
    TrSwitchSim sim(bench);
    sim.figuresLater = figuresLater;
    for (double t = 0; t < from;) {
      const double next = std::min(from, t + 500 * kMs);
      const EdgeLog piece = square(half, next + half, t);
      sim.advance(&piece, next);
      t = next;
    }
    const int64_t steps0 = sim.steps, replayed0 = sim.replayed;
    const auto t0 = std::chrono::steady_clock::now();
    // In 16 ms frames, as the headless runs and the stand follow the board.
    for (double t = from; t < from + kSpanMs * kMs;) {
      const double next = std::min(from + kSpanMs * kMs, t + 16 * kMs);
      sim.advance(kSpanMs > 50 ? &(log = square(half, next + half, t)) : &log, next);
      t = next;
    }
    const auto t1 = std::chrono::steady_clock::now();
    wallMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
    simMs += kSpanMs;
    steps += sim.steps - steps0;
    replayed += sim.replayed - replayed0;
    edges += int64_t(kSpanMs * kMs / half);
    benchmark::DoNotOptimize(sim.t);
  }
  state.counters["sim_ms_per_wall_ms"] = simMs / wallMs;
  state.counters["steps_per_edge"] = double(steps) / double(edges);
  state.counters["replayed_share"] = double(replayed) / double(std::max<int64_t>(steps, 1));
}

// One sandbox frame at ×1 (16.7 ms of board time) after warmMs of the wave, as the stand
// advances it once the circuit runs steadily: the simulation's share of the frame.
// A fast PWM fills the pin's log many times a frame: the board then hands the simulation
// each full log (pa8Full), so the frame goes in pieces of at most 8000 edges. The pieces are
// made before the frame is timed (the board's share).
struct Piece {
  EdgeLog log;
  double until;
};
std::vector<Piece> piecesOf(double high, double low, double t) {
  std::vector<Piece> out;
  const double end = t + 16.667 * kMs, period = high + low;
  while (t < end) {
    const double next = std::min(end, t + 4000 * period);
    out.push_back({pwm(high, low, next + period, t), next});
    t = next;
  }
  return out;
}
[[gnu::noinline]] void frameOf(TrSwitchSim &sim, const std::vector<Piece> &pieces, double &t) {
  for (const Piece &p : pieces) sim.advance(&p.log, p.until);
  t = pieces.back().until;
}
// The frames timed, apart from the warm-up's (callgrind --toggle-collect='*timedFrame*').
[[gnu::noinline]] void timedFrame(TrSwitchSim &sim, const std::vector<Piece> &pieces, double &t) {
  frameOf(sim, pieces, t);
}
void frameOf(TrSwitchSim &sim, double high, double low, double &t) { frameOf(sim, piecesOf(high, low, t), t); }

// A PWM high for `high` and low for `low` ticks; the example's clamp and gate resistor, or those
// given (a resistor of 0: the example's). worst_ms: the dearest frame timed, in CPU time.
void framesOf(benchmark::State &state, const char *id, double high, double low, double warmMs,
              std::optional<TrClamp> clamp = std::nullopt, double rg = 0, bool everyStep = false) {
  TrBench bench;
  TrSwitchPreset::preset(bench, std::string(id));
  if (clamp) bench.clamp = *clamp;
  if (rg > 0) bench.rg = rg;
  TrSwitchSim sim(bench);
  sim.replay = !everyStep;
  double t = 0;
  while (t < warmMs * kMs) frameOf(sim, high, low, t);
  const int64_t steps0 = sim.steps, replayed0 = sim.replayed, bulked0 = sim.bulked;
  double worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<Piece> pieces = piecesOf(high, low, t);
    state.ResumeTiming();
    const double t0 = cpuMs();
    timedFrame(sim, pieces, t);
    worst = std::max(worst, cpuMs() - t0);
  }
  state.counters["worst_ms"] = worst;
  state.counters["replayed_share"] =
      double(sim.replayed - replayed0) / double(std::max<int64_t>(sim.steps - steps0, 1));
  state.counters["steps_per_frame"] = double(sim.steps - steps0) / double(state.iterations());
  state.counters["bulked_share"] = double(sim.bulked - bulked0) / double(std::max<int64_t>(sim.steps - steps0, 1));
}

// A PWM of the given period whose high share is duty %.
void frames(benchmark::State &state, const char *id, double periodUs, double warmMs, double duty = 50,
            std::optional<TrClamp> clamp = std::nullopt, double rg = 0) {
  const double high = std::round(periodUs * 72 * duty) / 100, low = periodUs * 72 - high;
  framesOf(state, id, high, low, warmMs, clamp, rg);
}

// The example on a headless session at ×1, frame by frame after the first second: the
// program, the simulation brought up to the board and the scope's sweep, without the screen.
[[gnu::noinline]] void sessionFrame(SandboxSession &s, int64_t &clock) {
  clock += 16'667;
  s.onTick(clock);
}

// A stand's example with the given program at ×1, frame by frame after warmFrames (the first
// second), with the window's time budget when timed. worst_ms: the dearest frame timed, in CPU time.
void runSession(benchmark::State &state, Stand stand, const char *id, const std::string &code, bool timed = false,
                int warmFrames = 60, std::optional<TrClamp> clamp = std::nullopt) {
  frame::Options o;
  o.stand = stand;
  o.example = id;
  std::string err;
  auto s = frame::prepare(o, err);
  if (!s) {
    state.SkipWithError(err.c_str());
    return;
  }
  if (clamp) {
    s->trBench.clamp = *clamp;
    s->trBench.changed();
  }
  s->edit(code);
  if (!s->buildProgram()) {
    state.SkipWithError("the program does not build");
    return;
  }
  if (timed) s->frameClock = &SandboxSession::wallClockUs;
  s->setSpeed(3);
  s->start();
  int64_t clock = 0;
  for (int i = 0; i < warmFrames; ++i) s->onTick(clock += 16'667);
  double worst = 0, cpu = 0;
  int lagged = 0;
  const int64_t board0 = s->machine->cycles;
  for (auto _ : state) {
    const double t0 = cpuMs();
    sessionFrame(*s, clock);
    const double took = cpuMs() - t0;
    worst = std::max(worst, took);
    cpu += took;
    lagged += s->lagging ? 1 : 0;
  }
  const double frames = double(std::max<int64_t>(state.iterations(), 1));
  const double boardMs = double(s->machine->cycles - board0) / kMs;
  state.counters["worst_ms"] = worst;
  state.counters["lagged_share"] = double(lagged) / frames;
  state.counters["board_ms_per_frame"] = boardMs / frames;
  state.counters["cpu_ms_per_frame"] = cpu / frames;
  state.counters["cpu_per_board_ms"] = cpu / std::max(boardMs, 1e-9);
}

void session(benchmark::State &state, const char *id) {
  runSession(state, Stand::trSwitch, id, findExample(id)->code(true));
}

// The example from Run in the window's timed frames at ×1, the first 32 frames from rest,
// each read as the window's picture reads it (the statistics and the operating point).
// first_ms: the first frame's CPU; worst_ms and worst_frame the dearest one.
void fromRest(benchmark::State &state, const char *id) {
  for (auto _ : state) {
    frame::Options o;
    o.stand = Stand::trSwitch;
    o.example = id;
    std::string err;
    auto s = frame::prepare(o, err);
    if (s) s->edit(findExample(id)->code(true));
    if (!s || !s->buildProgram()) {
      state.SkipWithError("the example does not run");
      return;
    }
    s->frameClock = &SandboxSession::wallClockUs;
    s->setSpeed(3);
    s->start();
    int64_t clock = 0;
    double first = 0, worst = 0, cpu = 0;
    int worstAt = 0;
    for (int i = 0; i < 32; ++i) {
      const double t0 = cpuMs();
      s->onTick(clock += 16'667);
      TrSwitchSim &sim = TrSwitchSim::of(*s->board);
      sim.sync(*s->board);
      benchmark::DoNotOptimize(sim.stats());
      benchmark::DoNotOptimize(sim.op());
      const double took = cpuMs() - t0;
      if (i == 0) first = took;
      if (took > worst) worstAt = i;
      worst = std::max(worst, took);
      cpu += took;
    }
    state.counters["first_ms"] = first;
    state.counters["worst_ms"] = worst;
    state.counters["worst_frame"] = worstAt;
    state.counters["cpu_ms_per_frame"] = cpu / 32;
  }
}

// The motor example's program with TIM1's period and compare set: a PWM on PA8 of
// 72 MHz / (arr + 1).
std::string pwmProgram(int arr, int ccr) {
  std::string code = findExample("tr_motor_10k")->code(false);
  auto put = [&code](const std::string &from, const std::string &to) {
    const size_t at = code.find(from);
    if (at != std::string::npos) code.replace(at, from.size(), to);
  };
  put("TIM1->ARR = 7200 - 1;", "TIM1->ARR = " + std::to_string(arr) + ";");
  put("TIM1->CCR1 = 3600;", "TIM1->CCR1 = " + std::to_string(ccr) + ";");
  return code;
}

// A stand's example with that PWM program in place of its own (arr 0: its own program).
void pwmSession(benchmark::State &state, Stand stand, const char *id, int arr, int ccr, bool timed = false,
                int warmFrames = 60, std::optional<TrClamp> clamp = std::nullopt) {
  runSession(state, stand, id, arr > 0 ? pwmProgram(arr, ccr) : findExample(id)->code(false), timed, warmFrames,
             clamp);
}

}  // namespace

// A circuit a microsecond into its fall (50 steps of 20 ns from the settled start), with its
// unknowns before and after one more such step.
struct InFall {
  explicit InFall(TrMode mode) {
    b.select(mode);
    c = std::make_unique<TrCircuit>(b);
    c->settle(true);
    for (int i = 0; i < 50; ++i) c->step(20e-9, 0);
    before = c->c.x;
    c->step(20e-9, 0);
    after = c->c.x;
  }
  TrBench b;
  std::unique_ptr<TrCircuit> c;
  std::vector<double> before, after;
};

// One step's sensitivities to the unknowns at its start, as a record's replays need them for
// every step: the motor and the relay a microsecond into their fall, a 20 ns step.
void sensitivities(benchmark::State &state, TrMode mode) {
  InFall f(mode);
  std::vector<double> out(size_t(f.c->c.n * f.c->c.n));
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.c->stepSens(20e-9, 0, f.before.data(), f.after.data(), out.data()));
    benchmark::DoNotOptimize(out.data());
  }
}

// One solved step as the motor's spin-up takes tens of thousands a frame: a second-order step
// of 20 ns a microsecond into the fall, from the prediction through the last two points (the
// same step every time: its unknowns are put back after it).
void solvedStep(benchmark::State &state, TrMode mode) {
  InFall f(mode);
  std::vector<double> guess(f.after.size());
  for (size_t k = 0; k < f.after.size(); ++k) guess[k] = 2 * f.after[k] - f.before[k];
  for (auto _ : state) {
    f.c->c.x = f.after;
    benchmark::DoNotOptimize(f.c->step(20e-9, 0, guess.data(), f.before.data(), 20e-9));
    benchmark::DoNotOptimize(f.c->c.x.data());
  }
}

BENCHMARK_CAPTURE(solvedStep, motor, TrMode::motor)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(solvedStep, relay, TrMode::relay)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(sensitivities, motor, TrMode::motor)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(sensitivities, relay, TrMode::relay)->Unit(benchmark::kNanosecond);

// tr_npn_sat and tr_npn_active (Rb 100 kΩ, the LED's slow turn-off tail): 1 kHz square; tr_miller: 200 µs on, 200 µs off; tr_relay_bare: 10 ms on, 10 ms off;
// tr_motor_10k and tr_od_shift: 10 kHz. From rest, and the motor after a second of PWM.
BENCHMARK_CAPTURE(follow, tr_npn_sat, "tr_npn_sat", 500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_npn_active, "tr_npn_active", 500)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_miller, "tr_miller", 200)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_relay_bare, "tr_relay_bare", 10000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_motor_10k, "tr_motor_10k", 50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_od_shift, "tr_od_shift", 50)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(follow, tr_motor_10k_spun, "tr_motor_10k", 50, 1000)->Unit(benchmark::kMillisecond)->Iterations(1);
// The motor examples' first two seconds from rest, as the catalogue's headless runs take them.
BENCHMARK_CAPTURE(follow, tr_motor_1k_2s, "tr_motor_1k", 500, 0, 2000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(follow, tr_motor_10k_2s, "tr_motor_10k", 50, 0, 2000)->Unit(benchmark::kMillisecond)->Iterations(1);
// The same with every step's figures worked out as it is taken, as a reader each frame has them.
BENCHMARK_CAPTURE(follow, tr_motor_1k_2s_every_step, "tr_motor_1k", 500, 0, 2000, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(follow, tr_motor_10k_2s_every_step, "tr_motor_10k", 50, 0, 2000, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Frames after a second of PWM, as the stand runs them (the PWM's period in µs).
BENCHMARK_CAPTURE(frames, tr_motor_10k, "tr_motor_10k", 100, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_1k, "tr_motor_1k", 1000, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_od_shift, "tr_od_shift", 100, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_miller, "tr_miller", 400, 1000)->Unit(benchmark::kMillisecond);

// A PWM far faster than the examples' (0.1 to 6 MHz, half on) against the same circuit at its
// example's own rate (the frames above and the "plain" ones here): a frame should cost about
// the same.
BENCHMARK_CAPTURE(frames, tr_motor_100k, "tr_motor_10k", 10, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_300k, "tr_motor_10k", 240.0 / 72, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_500k, "tr_motor_10k", 2, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_750k, "tr_motor_10k", 96.0 / 72, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_1M, "tr_motor_10k", 1, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_2M, "tr_motor_10k", 0.5, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_6M, "tr_motor_10k", 1.0 / 6, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_mos_logic_plain, "tr_mos_logic", 1000, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_mos_logic_100k, "tr_mos_logic", 10, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_mos_logic_1M, "tr_mos_logic", 1, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_od_shift_2M, "tr_od_shift", 0.5, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_npn_sat_plain, "tr_npn_sat", 1000, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_npn_sat_1M, "tr_npn_sat", 1, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_diode_plain, "tr_relay_diode", 20000, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_diode_500k, "tr_relay_diode", 2, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_diode_1M, "tr_relay_diode", 1, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_diode_2M, "tr_relay_diode", 0.5, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_bare_plain, "tr_relay_bare", 20000, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_bare_500k, "tr_relay_bare", 2, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_bare_1M, "tr_relay_bare", 1, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_high_npn_plain, "tr_high_npn", 1000, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_high_npn_1M, "tr_high_npn", 1, 100)->Unit(benchmark::kMillisecond);

// Other duties than half on: a timer's PWM repeats its periods whatever its duty (TIM1 at
// 72 MHz: 1 MHz is 72 ticks, 18 of them high at 25 %).
BENCHMARK_CAPTURE(frames, tr_motor_1M_10, "tr_motor_10k", 1, 1000, 10)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_1M_25, "tr_motor_10k", 1, 1000, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_1M_40, "tr_motor_10k", 1, 1000, 40)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_1M_75, "tr_motor_10k", 1, 1000, 75)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_1M_90, "tr_motor_10k", 1, 1000, 90)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_2M_25, "tr_motor_10k", 0.5, 1000, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_6M_25, "tr_motor_10k", 1.0 / 6, 1000, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_6M_rg100, "tr_motor_10k", 1.0 / 6, 1000, 50, std::nullopt, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_6M_25_rg100, "tr_motor_10k", 1.0 / 6, 1000, 25, std::nullopt, 100)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_motor_10k_25, "tr_motor_10k", 100, 1000, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_diode_1M_25, "tr_relay_diode", 1, 100, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_zener_1M_25, "tr_relay_diode", 1, 100, 25, TrClamp::zener)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_relay_bare_1M_25, "tr_relay_bare", 1, 100, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_mos_logic_1M_25, "tr_mos_logic", 1, 100, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_high_npn_1M_25, "tr_high_npn", 1, 100, 25)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(frames, tr_od_shift_1M_25, "tr_od_shift", 1, 100, 25)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(fromRest, tr_motor_10k, "tr_motor_10k")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(fromRest, tr_motor_1k, "tr_motor_1k")->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK_CAPTURE(session, tr_motor_10k, "tr_motor_10k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(session, tr_motor_1k, "tr_motor_1k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(session, tr_od_shift, "tr_od_shift")->Unit(benchmark::kMillisecond);

// A PWM of 6 MHz (12 ticks, half on) against the example's own program, on stands whose
// circuit ignores PA8 and on the switch stand: the timer's edges are logged for PA8.
BENCHMARK_CAPTURE(pwmSession, tt_mirror_plain, Stand::twoTr, "tt_mirror", 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pwmSession, tt_mirror_6M, Stand::twoTr, "tt_mirror", 11, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pwmSession, tr_ce_plain, Stand::trAmp, "tr_ce", 0, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pwmSession, tr_ce_6M, Stand::trAmp, "tr_ce", 11, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pwmSession, tr_motor_10k_6M, Stand::trSwitch, "tr_motor_10k", 11, 6)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pwmSession, tr_motor_10k_8M, Stand::trSwitch, "tr_motor_10k", 8, 3)->Unit(benchmark::kMillisecond);

// The duty swept from 10 to 90 % at 1, 2 and 6 MHz on the motor and the relays bare and
// zener-clamped: frames/sweep_<circuit>_<MHz>M_<duty>.
namespace {
[[maybe_unused]] const bool sweepRegistered = [] {
  struct Circuit {
    const char *name, *id;
    double warmMs;
    std::optional<TrClamp> clamp;
  };
  for (const Circuit &c : {Circuit{"motor", "tr_motor_10k", 1000, std::nullopt}, Circuit{"relay_bare", "tr_relay_bare", 100, std::nullopt},
                           Circuit{"relay_zener", "tr_relay_diode", 100, TrClamp::zener}})
    for (int mhz : {1, 2, 6})
      for (int duty = 10; duty <= 90; duty += 10) {
        const std::string name = "frames/sweep_" + std::string(c.name) + "_" + std::to_string(mhz) + "M_" + std::to_string(duty);
        benchmark::RegisterBenchmark(name.c_str(), [c, mhz, duty](benchmark::State &state) {
          frames(state, c.id, 1.0 / mhz, c.warmMs, duty, c.clamp);
        })->Unit(benchmark::kMillisecond);
      }
  return true;
}();
}  // namespace

// The grid a student reaches by editing TIM1's ARR and CCR1: the ten circuits of the examples
// (the relay also zener-clamped) at 100 kHz to 8 MHz (720 to 9 ticks) and 10 to 90 % duty, the
// first frames after the edit (the circuit starts again from rest). grid/<circuit>_<kHz>k_<duty>: the simulation alone, whole frames;
// solved/…: the simulation with every step solved; budget/<circuit>_<kHz>k_<duty>: the session
// as the window runs it, with its time budget; whole/…: the same session in whole frames.
// worst_ms is the dearest frame of each, in CPU time; board_ms_per_frame and cpu_per_board_ms
// what the session's frames got done and what a millisecond of board cost them.
namespace {
[[maybe_unused]] const bool gridRegistered = [] {
  struct Circuit {
    const char *name, *id;
    std::optional<TrClamp> clamp;
  };
  static const Circuit kCircuits[] = {
      {"npn", "tr_npn_sat", std::nullopt},          {"mos_logic", "tr_mos_logic", std::nullopt},
      {"mos_std", "tr_mos_std", std::nullopt},      {"relay_bare", "tr_relay_bare", std::nullopt},
      {"relay_diode", "tr_relay_diode", std::nullopt}, {"relay_zener", "tr_relay_diode", TrClamp::zener},
      {"motor", "tr_motor_10k", std::nullopt},      {"high_direct", "tr_high_direct", std::nullopt},
      {"high_npn", "tr_high_npn", std::nullopt},    {"od", "tr_od_shift", std::nullopt}};
  // The grid, and the edits a student makes first off it: 300 kHz at 25 %, 1 and 2 MHz at 39 %.
  std::vector<std::pair<int, int>> points;
  for (int khz : {100, 300, 1000, 2000, 4000, 6000, 8000})
    for (int duty = 10; duty <= 90; duty += 10) points.push_back({khz, duty});
  for (auto p : {std::pair{300, 25}, std::pair{1000, 39}, std::pair{2000, 39}}) points.push_back(p);
  for (const Circuit &c : kCircuits)
    for (auto [khz, duty] : points) {
      const int period = 72000 / khz;
      const int high = std::clamp(int(std::lround(period * duty / 100.0)), 1, period - 1);
      const std::string tail = std::string(c.name) + "_" + std::to_string(khz) + "k_" + std::to_string(duty);
      benchmark::RegisterBenchmark(("grid/" + tail).c_str(), [c, period, high](benchmark::State &state) {
        framesOf(state, c.id, high, period - high, 0, c.clamp);
      })->Unit(benchmark::kMillisecond)->Iterations(6);
      // The same solved at every step, against which the fast path must pay.
      benchmark::RegisterBenchmark(("solved/" + tail).c_str(), [c, period, high](benchmark::State &state) {
        framesOf(state, c.id, high, period - high, 0, c.clamp, 0, true);
      })->Unit(benchmark::kMillisecond)->Iterations(2);
      benchmark::RegisterBenchmark(("budget/" + tail).c_str(), [c, period, high](benchmark::State &state) {
        pwmSession(state, Stand::trSwitch, c.id, period - 1, high, true, 0, c.clamp);
      })->Unit(benchmark::kMillisecond)->Iterations(12);
      // The same session with whole frames, beside it: with the budget a frame that fits must
      // not cost more a millisecond of board.
      benchmark::RegisterBenchmark(("whole/" + tail).c_str(), [c, period, high](benchmark::State &state) {
        pwmSession(state, Stand::trSwitch, c.id, period - 1, high, false, 0, c.clamp);
      })->Unit(benchmark::kMillisecond)->Iterations(12);
    }
  return true;
}();
}  // namespace

// The sessions' rings are large: without a fixed threshold the allocator maps the first ones
// afresh (page faults a frame) and serves later ones from its heap, so whichever ran first
// would look dearer. A session run before the benchmarks warms the rest.
int main(int argc, char **argv) {
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  {
    // The first session in a process pays what later ones find ready (tables, the heap).
    frame::Options o;
    o.stand = Stand::trSwitch;
    o.example = "tr_motor_10k";
    std::string err;
    if (auto s = frame::prepare(o, err); s && s->buildProgram()) {
      s->start();
      int64_t clock = 0;
      for (int i = 0; i < 4; ++i) s->onTick(clock += 16'667);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
