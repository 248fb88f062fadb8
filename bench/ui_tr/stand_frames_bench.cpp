// A whole sandbox frame at ×1 on each analog stand's heaviest example, as the window runs
// it: 16.7 ms of board time with the program, the bench brought up to it and the scope
// sweep (the screen's frame), then the screen painted with its panel and picture. The
// budget is 4 ms a frame.
#include <benchmark/benchmark.h>

#include <string>

#include "base/prefs.h"
#include "sandbox/session/session.h"
#include "ui/sandbox/sandbox_screen.h"

namespace {

// The heaviest examples of each stand by the catalogue's headless run, and one light one each.
const char *const kHeaviest[] = {"tr_ce",      "tr_ce_q",      "tr_classb",  "tr_schmitt", "tt_diff",
                                  "tt_astable", "an_slew",      "an_band",    "an_tank",    "an_pwm",
                                  "an_lc_ring", "mm_output",    "tr_motor_10k", "tr_motor_1k", "tr_od_shift"};
constexpr int kCount = sizeof(kHeaviest) / sizeof(kHeaviest[0]);

void BM_StandFrame(benchmark::State &state) {
  const std::string id = kHeaviest[state.range(0)];
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen s(&prefs, Lang::en, false, id);
  s.resize(1280, 720);
  s.show();
  s.session().setSpeed(3);  // ×1
  s.runClicked();
  int64_t clock = 0;
  // The first second: the bench's restart and the scope's first sweeps.
  for (int i = 0; i < 60; ++i) {
    clock += 16'667;
    s.frame(clock);
  }
  for (auto _ : state) {
    clock += 16'667;
    s.frame(clock);
    s.repaint();
  }
  state.SetLabel(id);
}
BENCHMARK(BM_StandFrame)->DenseRange(0, kCount - 1)->Unit(benchmark::kMillisecond);

}  // namespace
