// The lab-5 panel refreshes after every run slice and its picture repaints with it: one
// refresh of a section and one paint of its picture 600 px wide while the stand's first
// example runs, the servo's motion record at its cap. Each iteration first runs the
// example 16 ms more (untimed), so the count is fixed.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "board/board.h"
#include "lab/servo.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/session/stand_frame.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab4_view.h"
#include "ui/theme/style.h"

namespace {

using sandbox::Stand;
namespace l4 = sandbox_lab4;

std::unique_ptr<sandbox::SandboxSession> running(Stand st, const char *example) {
  sandbox::frame::Options o;
  o.stand = st;
  o.example = example;
  std::string err;
  auto s = sandbox::frame::prepare(o, err);
  sandbox::frame::run(*s, sandbox::findExample(example)->code(true), 300);
  if (auto *b = dynamic_cast<sandbox::ServoBench *>(s->board->ext.get()))
    while (b->samples.size() < sandbox::ServoBench::kSamplesMax)
      b->samples.push_back({int64_t(b->samples.size()) * 360'000, 90 + 60 * std::sin(b->samples.size() * 0.01),
                            90 + 58 * std::sin(b->samples.size() * 0.01), 1500, 0});
  return s;
}

void refresh(benchmark::State &state, Stand st, const char *example) {
  auto s = running(st, example);
  l4::Lab4Panel panel(
      s->lab4, *s->board, s->scope, L10n(Lang::ru), [] {}, {}, s->exampleId);
  panel.resize(420, 1400);
  panel.show();
  int64_t ms = 300;
  for (auto _ : state) {
    state.PauseTiming();
    ms += 16;  // a new slice of the running example: every reading may have moved
    sandbox::frame::run(*s, std::nullopt, ms);
    state.ResumeTiming();
    panel.refresh();
  }
}

void paint(benchmark::State &state, Stand st, const char *example) {
  auto s = running(st, example);
  const auto &th = theme::current();
  QImage img(600, int(std::lround(600 * l4::heightFactor(st))), QImage::Format_ARGB32_Premultiplied);
  int64_t ms = 300;
  for (auto _ : state) {
    state.PauseTiming();
    ms += 16;
    sandbox::frame::run(*s, std::nullopt, ms);
    state.ResumeTiming();
    img.fill(Qt::transparent);
    QPainter p(&img);
    l4::paintLab4Picture(p, QSizeF(img.size()), *s->board, L10n(Lang::ru), th.scheme, th.dark());
  }
}

void BM_StripRefresh(benchmark::State &state) { refresh(state, Stand::ledStrip, "ws_rainbow"); }
void BM_StripPaint(benchmark::State &state) { paint(state, Stand::ledStrip, "ws_rainbow"); }
void BM_LcdRefresh(benchmark::State &state) { refresh(state, Stand::lcd1602, "lcd_hello"); }
void BM_LcdPaint(benchmark::State &state) { paint(state, Stand::lcd1602, "lcd_hello"); }
void BM_ServoRefresh(benchmark::State &state) { refresh(state, Stand::servo, "sv_center"); }
void BM_ServoPaint(benchmark::State &state) { paint(state, Stand::servo, "sv_center"); }
void BM_SonarRefresh(benchmark::State &state) { refresh(state, Stand::sonar, "sr_poll"); }
void BM_SonarPaint(benchmark::State &state) { paint(state, Stand::sonar, "sr_poll"); }
BENCHMARK(BM_StripRefresh)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_StripPaint)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_LcdRefresh)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_LcdPaint)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_ServoRefresh)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_ServoPaint)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_SonarRefresh)->Unit(benchmark::kMicrosecond)->Iterations(300);
BENCHMARK(BM_SonarPaint)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_lab5";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
