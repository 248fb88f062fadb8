// The lab 4..7 panel refreshes after every run slice and its picture repaints with it:
// one refresh of a section and one paint of its picture, the logs at their caps.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "board/board.h"
#include "board/periph_rs485.h"
#include "lab/enc_step.h"
#include "lab/pid_bench.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/session/stand_frame.h"
#include "ui/lab/lab4_draw.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab4_view.h"
#include "ui/theme/style.h"

namespace {

using sandbox::Stand;
namespace l4 = sandbox_lab4;

std::unique_ptr<sandbox::SandboxSession> stand(Stand s) {
  sandbox::frame::Options o;
  o.stand = s;
  std::string err;
  return sandbox::frame::prepare(o, err);
}

void fill(sandbox::SandboxSession &s) {
  if (auto *b = dynamic_cast<sandbox::EncStepBench *>(s.board->ext.get())) {
    b->samples.clear();
    for (int i = 0; i < 6000; ++i)
      b->samples.push_back({int64_t(i) * 72'000, i * 0.01, i * 0.0099, 30 + std::sin(i * 0.01), 30.0});
  }
  if (auto *b = dynamic_cast<sandbox::PidBench *>(s.board->ext.get())) {
    b->samples.clear();
    for (int i = 0; i < 8000; ++i)
      b->samples.push_back({int64_t(i) * 72'000, i < 100 ? 0.0 : 1500.0, 1500 * (1 - std::exp(-i / 80.0)), 40, 0});
  }
  if (auto *b = dynamic_cast<sandbox::Rs485Bus *>(s.board->ext.get())) {
    b->entries.clear();
    for (size_t i = 0; i < sandbox::Rs485Bus::kLogCap; ++i) {
      sandbox::MbEntry e;
      e.at = int64_t(i) * 720'000;
      e.from = i % 2 ? 1 : 0;
      e.bytes = {1, 3, 0, 0, 0, 2, 0xC4, 0x0B};
      e.ru = "→ 1: 03: чтение 2 регистров с 0x0000";
      e.en = "→ 1: 03: read 2 regs from 0x0000";
      b->entries.push_back(e);
    }
  }
}

void refresh(benchmark::State &state, Stand st) {
  auto s = stand(st);
  fill(*s);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::ru), [] {}, {}, std::nullopt);
  panel.resize(420, 1400);
  panel.show();
  for (auto _ : state) {
    s->board->time += 72'000 * 16;  // a new slice: every reading may have moved
    panel.refresh();
  }
}

void paint(benchmark::State &state, Stand st) {
  auto s = stand(st);
  fill(*s);
  const auto &th = theme::current();
  QImage img(480, int(480 * l4::heightFactor(st)), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    l4::paintLab4Picture(p, QSizeF(img.size()), *s->board, L10n(Lang::ru), th.scheme, th.dark());
  }
}

void BM_EncStepRefresh(benchmark::State &state) { refresh(state, Stand::encStep); }
void BM_EncStepPaint(benchmark::State &state) { paint(state, Stand::encStep); }
void BM_PidRefresh(benchmark::State &state) { refresh(state, Stand::pid); }
void BM_PidPaint(benchmark::State &state) { paint(state, Stand::pid); }
void BM_ModbusRefresh(benchmark::State &state) { refresh(state, Stand::modbus); }
void BM_ModbusPaint(benchmark::State &state) { paint(state, Stand::modbus); }
BENCHMARK(BM_EncStepRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EncStepPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PidRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PidPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModbusRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ModbusPaint)->Unit(benchmark::kMicrosecond);

// One of the stepper's plots, 1500 samples per curve, as the panel paints it.
void BM_TrendPaint1500(benchmark::State &state) {
  std::vector<std::vector<double>> series(2);
  for (int i = 0; i < 1500; ++i) {
    series[0].push_back(i * 0.01);
    series[1].push_back(i * 0.0099);
  }
  const auto &th = theme::current();
  l4::TrendPainter t(series, th.scheme, th.dark(), "empty");
  QImage img(400, 110, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    t.paint(p, QSizeF(img.size()));
  }
}
BENCHMARK(BM_TrendPaint1500)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_lab4";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
