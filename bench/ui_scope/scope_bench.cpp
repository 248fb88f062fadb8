// One repaint of the oscilloscope screen: in its heaviest state (two peak traces, dense
// infinite persistence on both channels, cursors, the UART strip), with a plain sweep,
// and empty; the generator previews; a refresh of the full generator panel as the
// sandbox does after every frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <memory>

#include "board/board.h"
#include "board/scope.h"
#include "board/signal_gen.h"
#include "ui/sandbox/gen_panel.h"
#include "ui/sandbox/scope_screen.h"

namespace {

QApplication &app() {
  static int argc = 1;
  static char name[] = "bench_ui_scope";
  static char *argv[] = {name, nullptr};
  static QApplication *a = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *a;
}

std::unique_ptr<sandbox::Scope> busyScope() {
  auto s = std::make_unique<sandbox::Scope>();
  auto t = std::make_shared<sandbox::ScopeTrace>();
  t->span = 10 * 200e-6 * 72e6;
  for (int ch = 0; ch < 2; ++ch) {
    std::vector<double> lo(500), hi(500);
    for (int i = 0; i < 500; ++i) {
      const double v = 1.65 + 1.6 * std::sin(i * 0.05 + ch);
      lo[static_cast<size_t>(i)] = v - 0.2;
      hi[static_cast<size_t>(i)] = v + 0.2;
    }
    t->lo[static_cast<size_t>(ch)] = lo;
    t->hi[static_cast<size_t>(ch)] = hi;
    auto &grid = s->persistGrid[static_cast<size_t>(ch)];
    grid.assign(sandbox::kPersistCells, 0);
    for (int c = 0; c < 500; ++c)
      for (int r = 60; r < 140; ++r) grid[static_cast<size_t>(c * 200 + r)] = static_cast<uint16_t>((c + r) % 20);
  }
  for (int i = 0; i < 60; ++i) t->uart.push_back({i * 2000.0, i * 2000.0 + 1800, 'A' + i % 26, i % 7 != 0});
  s->trace = t;
  s->acqMode = sandbox::Acquire::peak;
  s->persist = sandbox::Persist::infinite;
  s->cursors = true;
  s->uartDecode = true;
  return s;
}

// 0: everything at once; 1: a plain sweep of two channels; 2: the empty screen.
void BM_ScopePaint(benchmark::State &state) {
  app();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  auto scope = busyScope();
  if (state.range(0) >= 1) {
    scope->persist = sandbox::Persist::off;
    scope->acqMode = sandbox::Acquire::normal;
    scope->uartDecode = false;
    scope->cursors = false;
  }
  if (state.range(0) >= 2) scope->trace = nullptr;
  state.SetLabel(state.range(0) == 0 ? "busy" : state.range(0) == 1 ? "plain" : "empty");
  const int w = 720;
  const int h = int(std::ceil(ui::sb::scopeHeightFor(*scope, w)));
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&img);
    ui::sb::ScopePainter(*scope, Lang::en, &board).paint(p, QSizeF(w, h));
    p.end();
    benchmark::DoNotOptimize(img.bits());
  }
}
BENCHMARK(BM_ScopePaint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_WavePreview(benchmark::State &state) {
  sandbox::GenChannel c;
  c.wave = sandbox::GenWave::sine;
  c.mode = state.range(0) ? sandbox::GenMode::mod : sandbox::GenMode::cont;
  c.modType = sandbox::ModType::fm;
  for (auto _ : state) benchmark::DoNotOptimize(ui::sb::wavePreviewPoints(c, 64, 22));
}
BENCHMARK(BM_WavePreview)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_GeneratorPanelRefresh(benchmark::State &state) {
  app();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::scope);
  ui::sb::GeneratorPanel panel(gen, board, Lang::en, [] {});
  for (auto _ : state) panel.refresh();
}
BENCHMARK(BM_GeneratorPanelRefresh)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
