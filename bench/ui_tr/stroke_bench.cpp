// Busy lines as the panels stroke them: the ADC panel's plot (300 rows of a noisy code, its
// filtered value and a slow third column) and a logic trace with many level changes, in one
// stroke (strips 0) and strip by strip.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QPen>
#include <cmath>
#include <random>
#include <vector>

#include "ui/kit/strip_stroke.h"
#include "ui/lab/lab3_pictures.h"
#include "ui/theme/style.h"

namespace {

std::vector<std::vector<double>> noisyRows(int shift) {
  std::vector<std::vector<double>> rows;
  double filtered = 2048;
  for (int k = 0; k < 300; ++k) {
    const int i = k + shift;
    const double raw = 2048 + std::lround(12 * std::sin(i * 1.7) + 9 * std::cos(i * 0.37 + 1));
    filtered += (raw - filtered) / 8;
    rows.push_back({raw, filtered, 2048 + 30 * std::sin(i * 0.05)});
  }
  return rows;
}

void BM_AdcPlotPaint(benchmark::State &state) {
  const auto &th = theme::current();
  kit::stripWidth = int(state.range(0));
  QImage img(400, 130, QImage::Format_ARGB32_Premultiplied);
  int shift = 0;
  for (auto _ : state) {
    const auto rows = noisyRows(shift++);
    img.fill(0);
    QPainter p(&img);
    sandbox_lab3::PlotPainter(rows, th.dark(), th.scheme, Lang::en).paint(p, img.width(), img.height());
  }
  kit::stripWidth = 16;
}
BENCHMARK(BM_AdcPlotPaint)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);

void BM_TraceStroke(benchmark::State &state) {
  std::mt19937 rng(7);
  QPolygonF pts;
  bool high = false;
  for (int i = 0, left = 0; i <= 800; ++i) {
    if (left-- <= 0) {
      high = !high;
      left = int(rng() % 16) + 1;
    }
    pts << QPointF(4 + i * 0.5, high ? 15.0 : 70.0);
  }
  kit::stripWidth = int(state.range(0));
  QImage img(408, 96, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(0);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::blue, 1.6));
    kit::strokeRuns(p, {pts});
  }
  kit::stripWidth = 16;
}
BENCHMARK(BM_TraceStroke)->Arg(0)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
