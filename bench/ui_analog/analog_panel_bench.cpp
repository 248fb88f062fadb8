// The analog stand redraws its panel, schematic and Bode plot after every frame of a run
// and after every edit: one frame at ×1 (16 ms of bench time) and the first frame after an
// edit (a restart, the 241-point sweep, cutoff and peak), at the sizes of a 1280 × 720
// window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "analog/analog_bench.h"
#include "board/board.h"
#include "board/scope.h"
#include "ui/analog/analog_panel.h"
#include "ui/analog/analog_view.h"
#include "ui/theme/style.h"

namespace {

using namespace sandbox;

struct Rig {
  SignalGen gen;
  AnalogBench bench{gen};
  Scope scope;
  Board board{gen, Stand::analog};
  sandbox_analog::AnalogPanel *panel = nullptr;
  QImage scheme{430, 269, QImage::Format_ARGB32_Premultiplied};
  QImage bode{430, 250, QImage::Format_ARGB32_Premultiplied};
  Rig() {
    GenChannel &c = gen.channels[0];
    c.on = true;
    c.wave = GenWave::sine;
    c.amp = 2;
    c.offset = 0;
    bench.attach(board, scope);
    bench.mode = AnMode::rcLow;
    c.freq = bench.fChar();
    panel = new sandbox_analog::AnalogPanel(bench, scope, board, L10n(Lang::en), [] {});
    panel->resize(500, 700);
    panel->show();
    frame();
  }
  ~Rig() { delete panel; }
  void frame() {
    panel->refresh();
    panel->repaint();
    const auto &th = theme::current();
    scheme.fill(Qt::transparent);
    bode.fill(Qt::transparent);
    QPainter ps(&scheme);
    sandbox_analog::SchemePainter(bench, L10n(Lang::en), th.scheme, th.dark(), {200, 203})
        .paint(ps, QSizeF(scheme.size()));
    QPainter pb(&bode);
    sandbox_analog::BodePainter(bench, L10n(Lang::en), th.scheme, th.dark()).paint(pb, QSizeF(bode.size()));
  }
};

void BM_AnalogFrame(benchmark::State &state) {
  Rig r;
  for (auto _ : state) {
    r.board.time += 72000 * 16;
    r.frame();
  }
}
BENCHMARK(BM_AnalogFrame)->Unit(benchmark::kMillisecond);

void BM_AnalogFrameAfterEdit(benchmark::State &state) {
  Rig r;
  int k = 0;
  for (auto _ : state) {
    r.board.time += 72000 * 16;
    // Alternate the capacitor: a new configuration each time, so the sweeps run again.
    sandbox_analog::set(r.bench, r.scope, [&r, &k] { r.bench.fCi = 1 + (k++ & 1); }, {});
    r.frame();
  }
}
BENCHMARK(BM_AnalogFrameAfterEdit)->Unit(benchmark::kMillisecond);
void BM_Scheme(benchmark::State &state) {
  Rig r;
  const auto &th = theme::current();
  for (auto _ : state) {
    QPainter ps(&r.scheme);
    sandbox_analog::SchemePainter(r.bench, L10n(Lang::en), th.scheme, th.dark(), {200, 203})
        .paint(ps, QSizeF(r.scheme.size()));
  }
}
BENCHMARK(BM_Scheme)->Unit(benchmark::kMillisecond);
void BM_Bode(benchmark::State &state) {
  Rig r;
  const auto &th = theme::current();
  for (auto _ : state) {
    QPainter pb(&r.bode);
    sandbox_analog::BodePainter(r.bench, L10n(Lang::en), th.scheme, th.dark()).paint(pb, QSizeF(r.bode.size()));
  }
}
BENCHMARK(BM_Bode)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_analog";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
