// A whole sandbox frame at ×1 on each analog stand's heaviest example, as the window runs
// it: 16.7 ms of board time with the program, the bench brought up to it and the scope
// sweep (the screen's frame), then the screen's refresh and the repaint of what it marked
// changed, with the window exposed as on a desktop. The budget is 4 ms a frame; the
// counters split it into the simulation (sim_ms) and the screen's share (ui_ms).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSlider>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "base/prefs.h"
#include "sandbox/session/session.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"
#include "ui/sandbox/sandbox_screen.h"
#include "frame_timing.h"

namespace {

using namespace frame_timing;

// The heaviest examples of each stand by the catalogue's headless run, and one light one each.
const char *const kHeaviest[] = {"tr_ce",      "tr_ce_q",      "tr_classb",  "tr_schmitt", "tt_diff",
                                  "tt_astable", "an_slew",      "an_band",    "an_tank",    "an_pwm",
                                  "an_lc_ring", "mm_output",    "tr_motor_10k", "tr_motor_1k", "tr_od_shift"};
constexpr int kCount = sizeof(kHeaviest) / sizeof(kHeaviest[0]);

// Ordinary settings a student reaches from an example's panel: its id, then settings by
// path as the headless tool sets them, with the example's program running. (The amplifier
// bench alone, without a program, is in bench/analog.)
struct Setting {
  const char *id;
  std::vector<std::pair<std::string, std::string>> sets;
};
const Setting kSettings[] = {
    {"tt_astable", {{"two.astC", "0"}}},      {"an_comp", {}},
    {"an_schmitt", {}},                       {"tr_schmitt", {{"gen1.freq", "1000"}}},
    {"tr_classab", {{"gen1.amp", "40"}}},     {"tr_ce", {{"gen1.freq", "10000"}}},
    {"tr_ce", {{"gen1.freq", "100000"}}},     {"tr_ce", {{"gen1.freq", "300000"}}},
    {"tr_ce", {{"gen1.freq", "10000"}, {"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "5000"}}},
    {"tr_ce", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "1000"}, {"gen1.sweepStop", "1000000"}}},
    {"tt_diff", {{"gen1.freq", "300000"}}},   {"tt_diff", {{"gen1.freq", "100000"}}},
    {"tt_diff", {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "1000"}, {"gen1.sweepStop", "1000000"}}},
    // Sources that never repeat sample for sample at the step floor (noise, AM, bursts),
    // and periods that are no whole number of steps (frequencies off the 1-2-5 knob).
    {"tr_ce", {{"gen1.wave", "noise"}, {"gen1.freq", "10000"}}},
    {"tr_ce", {{"gen1.wave", "noise"}, {"gen1.freq", "100000"}}},
    {"tr_ce", {{"gen1.freq", "10000"}, {"gen1.mode", "mod"}, {"gen1.modType", "am"}}},
    {"tr_ce", {{"gen1.freq", "10000"}, {"gen1.mode", "burst"}}},
    {"tr_mos", {{"gen1.wave", "noise"}}},
    {"tr_mos", {{"gen1.wave", "noise"}, {"gen1.freq", "10000"}}},
    {"tr_follower", {{"gen1.wave", "noise"}, {"gen1.freq", "10000"}}},
    {"an_schmitt", {{"gen1.freq", "5000"}}},
    {"an_schmitt", {{"gen1.freq", "20000"}}},
    {"tr_schmitt", {{"gen1.freq", "5500"}}},
    {"tr_schmitt", {{"gen1.freq", "33000"}}},
    {"tr_schmitt", {{"gen1.freq", "70000"}}},
    {"tr_ce", {{"gen1.freq", "13000"}}},
    {"tr_ce", {{"gen1.freq", "150000"}}},
    {"tr_ce", {{"gen1.freq", "13000"}, {"gen1.wave", "square"}}},
    // Noise at the one-click 1 kHz and on the push-pull and Schmitt stages, a burst on class
    // AB, AM off whole cycles in one modulation period, PWM on the clipping stage.
    {"tr_classab", {{"gen1.wave", "noise"}}},
    {"tr_classab", {{"gen1.wave", "noise"}, {"gen1.freq", "10000"}}},
    {"tr_classb", {{"gen1.wave", "noise"}, {"gen1.freq", "10000"}}},
    {"tr_schmitt", {{"gen1.wave", "noise"}, {"gen1.freq", "1000"}}},
    {"tr_schmitt", {{"gen1.wave", "noise"}, {"gen1.freq", "10000"}}},
    {"tr_classab", {{"gen1.freq", "10000"}, {"gen1.mode", "burst"}}},
    {"tr_ce", {{"gen1.freq", "10000"}, {"gen1.mode", "mod"}, {"gen1.modType", "am"}, {"gen1.modFreq", "300"}}},
    {"tr_ce_clip", {{"gen1.wave", "square"}, {"gen1.mode", "mod"}, {"gen1.modType", "pwm"}}},
    {"tr_ce_clip", {{"gen1.freq", "10000"}, {"gen1.wave", "square"}, {"gen1.mode", "mod"}, {"gen1.modType", "pwm"}}},
    // The two-transistor circuits at a period off the knob, beside the knob's own.
    {"tt_sziklai", {{"gen1.freq", "20000"}}},
    {"tt_sziklai", {{"gen1.freq", "21690.8"}}},
    {"tt_diff", {{"gen1.freq", "21690.8"}}},
};
constexpr int kSettingCount = sizeof(kSettings) / sizeof(kSettings[0]);

void runFrames(benchmark::State &state, const std::string &id, const Setting *setting) {
  base::MemoryPrefStore prefs;
  benchTheme();
  ui::sb::SandboxScreen s(&prefs, Lang::en, false, id);
  std::string label = id;
  if (setting)
    for (const auto &[path, value] : setting->sets) {
      if (auto err = sandbox::frame::set(s.session(), path, value)) {
        state.SkipWithError(err->c_str());
        return;
      }
      label += " " + path + "=" + value;
    }
  if (!showExposed(s)) {
    state.SkipWithError("the window was never exposed");
    return;
  }
  s.session().setSpeed(3);  // ×1
  s.runClicked();
  // The MOSFET bench has nothing that runs in time: its frames that cost are those of a
  // dragged gate slider (the value beside it and the picture follow, the panel waits).
  QSlider *vgs = nullptr;
  if (QWidget *panel = s.findChild<QWidget *>("mosModesPanel")) vgs = panel->findChild<QSlider *>();
  if (vgs) vgs->setSliderDown(true);
  int step = 1;
  auto drag = [&] {
    if (!vgs) return;
    if (vgs->value() + step > vgs->maximum() || vgs->value() + step < vgs->minimum()) step = -step;
    vgs->setValue(vgs->value() + step);
  };
  int64_t clock = 0;
  // The first second: the bench's restart and the scope's first sweeps.
  for (int i = 0; i < 60; ++i) {
    clock += 16'667;
    s.frame(clock);
    paintPending();
  }
  double simMs = 0, uiMs = 0;
  QElapsedTimer t;
  for (auto _ : state) {
    clock += 16'667;
    t.start();
    s.session().onTick(clock);
    simMs += double(t.nsecsElapsed()) / 1e6;
    t.start();
    drag();
    showAndPaint(s);
    uiMs += double(t.nsecsElapsed()) / 1e6;
  }
  state.counters["sim_ms"] = simMs / double(state.iterations());
  state.counters["ui_ms"] = uiMs / double(state.iterations());
  state.counters["restarts"] = double(s.session().amp.restarts);
  state.SetLabel(label);
}

void BM_StandFrame(benchmark::State &state) { runFrames(state, kHeaviest[state.range(0)], nullptr); }
BENCHMARK(BM_StandFrame)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond);

void BM_StandSetting(benchmark::State &state) {
  const Setting &k = kSettings[state.range(0)];
  runFrames(state, k.id, &k);
}
BENCHMARK(BM_StandSetting)->DenseRange(0, kSettingCount - 1)->Unit(benchmark::kMillisecond);

// Every catalogue example from Run in the window's timed frames at ×1 or ×10, 90 frames, each
// split into the board's share (the session's frame: program, benches, scope sweep) and the
// screen's refresh with the repaint it asks for, in CPU time. The budget is 20 ms a frame
// all told: worst_ms is the dearest frame, worst_refresh_ms the dearest refresh, lagged_frames
// those that fell behind real time. FRAMES_THEME=light|dark shows the screen in the
// application's theme and style sheet.
void exampleFrames(benchmark::State &state, const std::string &id, int speed) {
  for (auto _ : state) {
    base::MemoryPrefStore prefs;
    benchTheme();
    ui::sb::SandboxScreen s(&prefs, Lang::en, false, id);
    showExposed(s);
    s.session().setSpeed(speed);
    s.runClicked();
    // FRAMES_FIXED: every frame runs its whole board time, the same in every run whatever
    // the machine's load (for counting a frame's instructions under a profiler).
    if (!std::getenv("FRAMES_FIXED")) s.session().frameClock = &sandbox::SandboxSession::wallClockUs;
    paintPending();
    int64_t clock = 0;
    timeFrames(state, s, clock, framesWanted());
  }
}

// frames/<id> at ×1, frames10/<id> at ×10.
[[maybe_unused]] const bool examplesRegistered = [] {
  for (int speed : {3, 6})
    for (const sandbox::SandboxExample &e : sandbox::catalogue()) {
      const std::string name = std::string(speed == 6 ? "frames10/" : "frames/") + e.id;
      benchmark::RegisterBenchmark(name.c_str(), [id = e.id, speed](benchmark::State &state) {
        exampleFrames(state, id, speed);
      })->Unit(benchmark::kMillisecond)->Iterations(1);
    }
  return true;
}();

}  // namespace
