// The amplifier and two-transistor stands redraw their panel and schematic after every
// frame of a run and after every edit: one frame at ×1 (16 ms of bench time) and the
// first frame after an edit (a restart; the pair's gains; a DC point), at the sizes of a
// 1280 × 720 window.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "analog/tr_amp.h"
#include "analog/two_tr.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/panels/tr_amp_panel.h"
#include "sandbox/panels/two_tr_panel.h"
#include "ui/analog/tr_amp_view.h"
#include "ui/analog/tr_panels.h"
#include "ui/analog/two_tr_view.h"
#include "ui/theme/style.h"

namespace {

using namespace sandbox;

// Channel 0 gets a 1 kHz sine without offset, so a run has a moving signal to follow; TwoRig
// raises its amplitude from 0.5 to 5 afterwards.
void sine(SignalGen &gen) {
  GenChannel &c = gen.channels[0];
  c.on = true;
  c.wave = GenWave::sine;
  c.amp = 0.5;
  c.offset = 0;
  c.freq = 1000;
}

// Keeps one amplifier stand, its panel and the image its schematic is painted into. Member order
// matters: amp and board are constructed from gen, so gen has to be declared before them and is
// destroyed after them.
struct AmpRig {
  SignalGen gen;
  TrAmp amp{gen};
  Scope scope;
  Board board{gen, Stand::trAmp};
  sandbox_analog_ui::TrAmpPanel *panel = nullptr;
  QImage img{430, 305, QImage::Format_ARGB32_Premultiplied};
  explicit AmpRig(TrAmpMode mode) {
    sine(gen);
    amp.attach(board, scope);
    amp.setMode(mode);
    panel = new sandbox_analog_ui::TrAmpPanel(amp, scope, board, L10n(Lang::en), [] {});
    panel->resize(420, 700);
    panel->show();
    // Draws once here, so the cost of the first paint falls outside the timed loops.
    frame();
  }
  // The destructor body runs before the members go, so the panel is deleted while the amp, scope
  // and board it was given still exist.
  ~AmpRig() { delete panel; }
  void frame() {
    panel->refresh();
    // repaint() paints at once, where update() would only queue a paint event and its cost would
    // miss the measurement.
    panel->repaint();
    const auto &th = theme::current();
    // The image is kept between frames, so the last drawing has to be wiped or the new one would
    // blend over it.
    img.fill(Qt::transparent);
    QPainter p(&img);
    sandbox_tr_amp::SchemePainter(amp, L10n(Lang::en), th.scheme, th.dark(), {200, 204}).paint(p, QSizeF(img.size()));
  }
};

struct TwoRig {
  SignalGen gen;
  TwoTr two{gen};
  Scope scope;
  Board board{gen, Stand::twoTr};
  sandbox_analog_ui::TwoTrPanel *panel = nullptr;
  QImage img{430, 305, QImage::Format_ARGB32_Premultiplied};
  explicit TwoRig(TwoTrMode mode) {
    sine(gen);
    gen.channels[0].amp = 5;
    two.attach(board, scope);
    two.mode = mode;
    // The mode is written straight to its field, so changed() and fixProbes() are called by hand
    // before the panel is built.
    two.changed();
    two.fixProbes(scope);
    panel = new sandbox_analog_ui::TwoTrPanel(two, scope, board, L10n(Lang::en), [] {});
    panel->resize(420, 700);
    panel->show();
    frame();
  }
  ~TwoRig() { delete panel; }
  void frame() {
    panel->refresh();
    panel->repaint();
    const auto &th = theme::current();
    img.fill(Qt::transparent);
    QPainter p(&img);
    sandbox_two_tr::Painter(two, L10n(Lang::en), th.scheme, th.dark(), {scope.channels[0].probe, scope.channels[1].probe})
        .paint(p, QSizeF(img.size()));
  }
};

void BM_TrAmpFrame(benchmark::State &state) {
  AmpRig r(static_cast<TrAmpMode>(state.range(0)));
  for (auto _ : state) {
    // Moves the clock by 72000 × 16 = 1,152,000 ticks, 16 ms at 72 MHz, so each iteration has new
    // time to cover.
    r.board.time += 72000 * 16;
    r.frame();
  }
}
BENCHMARK(BM_TrAmpFrame)->Arg(int(TrAmpMode::ce))->Arg(int(TrAmpMode::schmitt))->Unit(benchmark::kMillisecond);

void BM_TrAmpFrameAfterEdit(benchmark::State &state) {
  AmpRig r(TrAmpMode::ce);
  for (auto _ : state) {
    r.board.time += 72000 * 16;
    // The bypass flips: the bench restarts from a new DC point.
    sandbox_tr_amp::set(r.amp, r.scope, [&r] { r.amp.setBypass(!r.amp.bypass); }, {});
    r.frame();
  }
}
BENCHMARK(BM_TrAmpFrameAfterEdit)->Unit(benchmark::kMillisecond);

void BM_TwoTrFrame(benchmark::State &state) {
  TwoRig r(static_cast<TwoTrMode>(state.range(0)));
  for (auto _ : state) {
    r.board.time += 72000 * 16;
    r.frame();
  }
}
BENCHMARK(BM_TwoTrFrame)->Arg(int(TwoTrMode::diffPair))->Arg(int(TwoTrMode::astable))->Unit(benchmark::kMillisecond);

void BM_TwoTrFrameAfterEdit(benchmark::State &state) {
  const auto mode = static_cast<TwoTrMode>(state.range(0));
  TwoRig r(mode);
  for (auto _ : state) {
    r.board.time += 72000 * 16;
    // The diff pair's tail (its gains solved again) or the mirror's load (its DC point).
    sandbox_two_tr::set(r.two, r.scope, [&r, mode] {
      // Either branch changes its value on each pass: the load index alternates between 1 and 2,
      // and any other starting index goes to 1 first.
      if (mode == TwoTrMode::diffPair) r.two.tailSource = !r.two.tailSource;
      else r.two.rlIdx = r.two.rlIdx == 1 ? 2 : 1;
    }, {});
    r.frame();
  }
}
BENCHMARK(BM_TwoTrFrameAfterEdit)->Arg(int(TwoTrMode::diffPair))->Arg(int(TwoTrMode::mirror))->Unit(benchmark::kMillisecond);

// The bench's own share of a frame: the simulation carried 16 ms on, and the readouts.
void BM_TrAmpModelOnly(benchmark::State &state) {
  AmpRig r(static_cast<TrAmpMode>(state.range(0)));
  for (auto _ : state) {
    r.board.time += 72000 * 16;
    r.amp.advance(r.board.time);
    // DoNotOptimize keeps the compiler from dropping a readout whose result nothing else uses.
    benchmark::DoNotOptimize(r.amp.analyze());
  }
}
BENCHMARK(BM_TrAmpModelOnly)->Arg(int(TrAmpMode::ce))->Arg(int(TrAmpMode::schmitt))->Unit(benchmark::kMillisecond);

void BM_TwoTrModelOnly(benchmark::State &state) {
  TwoRig r(static_cast<TwoTrMode>(state.range(0)));
  for (auto _ : state) {
    r.board.time += 72000 * 16;
    r.two.advance(double(r.board.time));
    benchmark::DoNotOptimize(r.two.analyze());
    benchmark::DoNotOptimize(r.two.astableFreq());
  }
}
BENCHMARK(BM_TwoTrModelOnly)->Arg(int(TwoTrMode::diffPair))->Arg(int(TwoTrMode::astable))->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Has to be set before QApplication is constructed, which is when Qt picks its platform plugin;
  // the run then needs no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication refers to argc and argv for its whole life, hence the static storage. The
  // benchmark flags stay in main's own argv for Initialize().
  static int qargc = 1;
  static char name[] = "bench_ui_tr";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
