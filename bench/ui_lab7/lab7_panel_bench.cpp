// The lab-7 sections refresh after every run slice and their pictures repaint with it:
// one refresh of each section (its rows, and the panel's widgets), the receiver trace
// over its 74 ms window, and one paint of each picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "board/board.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/tm1637.h"
#include "sandbox/panels/lab7_panel.h"
#include "sandbox/session/stand_frame.h"
#include "ui/lab/lab4_draw.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab4_view.h"
#include "ui/lab/lab7_pictures.h"
#include "ui/theme/style.h"

namespace {

using sandbox::Stand;
namespace l4 = sandbox_lab4;
namespace l7 = sandbox_lab7;

std::unique_ptr<sandbox::SandboxSession> stand(Stand s) {
  sandbox::frame::Options o;
  o.stand = s;
  std::string err;
  return sandbox::frame::prepare(o, err);
}

// A recorded frame, a full conversion log, a held key: each section at its busiest.
void fill(sandbox::SandboxSession &s) {
  s.board->time = 72'000'000;
  if (auto *d = dynamic_cast<sandbox::Tm1637Bench *>(s.board->ext.get())) {
    d->frameStartAt = 36'000'000;
    d->frameStopAt = 36'000'000 + 28'800;
    for (int i = 0; i < 120; ++i) {
      d->clkWave.add(36'000'000 + i * 240, i % 2);
      d->dioWave.add(36'000'000 + i * 240 + 60, (i / 3) % 2);
    }
    d->grid = {0x06, 0xDB, 0x4F, 0x66, 0, 0};
    d->displayOn = true;
    d->brightness = 7;
  }
  if (auto *d = dynamic_cast<sandbox::Hx711Bench *>(s.board->ext.get())) {
    for (int i = 0; i < 600; ++i) d->log.push_back({int64_t(i) * 7'200'000, 300651 + (i % 7) * 25, 1000});
    d->reads = 600;
  }
  if (auto *d = dynamic_cast<sandbox::IrNecBench *>(s.board->ext.get())) {
    s.lab4.cfg->lab7.irNoise = true;
    d->hold(7);
  }
}

void rows(benchmark::State &state, Stand st) {
  auto s = stand(st);
  fill(*s);
  const l4::Ctx c{s->lab4, *s->board, true};
  for (auto _ : state) benchmark::DoNotOptimize(l7::lab7Rows(c));
}

void refresh(benchmark::State &state, Stand st) {
  auto s = stand(st);
  fill(*s);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::ru), [] {}, {}, std::nullopt);
  panel.resize(420, 1400);
  panel.show();
  for (auto _ : state) {
    s->board->time += 72'000 * 16;
    panel.refresh();
  }
}

void paint(benchmark::State &state, Stand st) {
  auto s = stand(st);
  fill(*s);
  l4::installLab7Pictures();
  const auto &th = theme::current();
  QImage img(480, int(480 * l4::heightFactor(st)), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    l4::paintLab4Picture(p, QSizeF(img.size()), *s->board, L10n(Lang::ru), th.scheme, th.dark());
  }
}

// The receiver trace's window sampled as the panel's 400-wide trace samples it.
void BM_IrTraceLevels(benchmark::State &state) {
  auto s = stand(Stand::irNec);
  fill(*s);
  auto *d = dynamic_cast<sandbox::IrNecBench *>(s->board->ext.get());
  const int n = l4::traceN(400);
  for (auto _ : state) {
    int lows = 0;
    for (int i = 0; i <= n; ++i) lows += d->lowAt(l4::traceTick(d->lastFrameAt - 144'000, d->lastFrameAt + 5'184'000, i, n));
    benchmark::DoNotOptimize(lows);
  }
}
BENCHMARK(BM_IrTraceLevels)->Unit(benchmark::kMicrosecond);

// The receiver trace as the panel paints it, 400 wide: lowAt at every sample.
void BM_IrTracePaint(benchmark::State &state) {
  auto s = stand(Stand::irNec);
  fill(*s);
  auto *d = dynamic_cast<sandbox::IrNecBench *>(s->board->ext.get());
  const auto &th = theme::current();
  l4::LogicTrace t([d](int64_t x) { return !d->lowAt(x); }, d->lastFrameAt - 144'000, d->lastFrameAt + 5'184'000,
                   Qt::red, th.scheme, th.dark(), "74 мс");
  QImage img(400, 72, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    t.paint(p, QSizeF(img.size()));
  }
}
BENCHMARK(BM_IrTracePaint)->Unit(benchmark::kMicrosecond);

void BM_TmRows(benchmark::State &state) { rows(state, Stand::tm1637); }
void BM_MxRows(benchmark::State &state) { rows(state, Stand::max7219); }
void BM_HxRows(benchmark::State &state) { rows(state, Stand::hx711); }
void BM_IrRows(benchmark::State &state) { rows(state, Stand::irNec); }
void BM_TmRefresh(benchmark::State &state) { refresh(state, Stand::tm1637); }
void BM_MxRefresh(benchmark::State &state) { refresh(state, Stand::max7219); }
void BM_HxRefresh(benchmark::State &state) { refresh(state, Stand::hx711); }
void BM_IrRefresh(benchmark::State &state) { refresh(state, Stand::irNec); }
void BM_TmPaint(benchmark::State &state) { paint(state, Stand::tm1637); }
void BM_MxPaint(benchmark::State &state) { paint(state, Stand::max7219); }
void BM_HxPaint(benchmark::State &state) { paint(state, Stand::hx711); }
void BM_IrPaint(benchmark::State &state) { paint(state, Stand::irNec); }
BENCHMARK(BM_TmRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MxRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HxRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IrRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TmRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MxRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HxRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IrRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TmPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MxPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HxPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IrPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_lab7";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
