// One paint of the board picture per stand, as the sandbox repaints it after every frame
// of the run loop: at the natural 480 × 360 and at twice that (a zoomed card on a HiDPI
// screen), with every light lit so that every glow and segment halo is drawn.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "board/board.h"
#include "ui/sandbox/board_painter.h"
#include "ui/theme/style.h"

namespace {

void BM_PaintStand(benchmark::State &state) {
  const auto stand = static_cast<sandbox::Stand>(state.range(0));
  const int width = int(state.range(1));
  sandbox::SignalGen gen;
  gen.channels[0].on = true;
  sandbox::Board board(gen, stand);
  board.rcc[sandbox::rccAPB2ENR] = 0x7Cu | (1u << 12) | (1u << 14);
  board.ports[0].crl = 0x33333333;
  board.ports[0].odr = 0x55;
  ui::sb::Duty duty;
  duty.fill(1.0);
  const std::vector<int> probes{9, 16};
  const theme::Theme &th = theme::current();
  QImage img(width, width * 3 / 4, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    ui::sb::BoardPainter(board, duty, Lang::ru, th.scheme, true, false, probes).paint(p, QSizeF(img.size()));
    p.end();
    benchmark::DoNotOptimize(img.constBits());
  }
  state.SetLabel(std::string(sandbox::standName(stand)));
}
BENCHMARK(BM_PaintStand)
    ->ArgsProduct({{0, 1, 2, 3, 4, 5}, {480, 960}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_board_view";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  theme::setCurrent(theme::buildTheme(theme::Brightness::dark), 1.0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
