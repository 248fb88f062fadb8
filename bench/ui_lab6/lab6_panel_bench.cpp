// The lab-6 sections rebuild after every run slice and their pictures repaint with them:
// one refresh of a section (its rows, then the Qt panel) and one paint of its picture,
// with the keypad's network solves and the buzzer's log at its cap.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "board/board.h"
#include "lab/buzzer.h"
#include "lab/keypad.h"
#include "lab/lab4_bench.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/panels/lab6_panel.h"
#include "sandbox/session/stand_frame.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab6_pictures.h"
#include "ui/theme/style.h"

namespace {

using sandbox::Stand;
namespace l4 = sandbox_lab4;

std::unique_ptr<sandbox::SandboxSession> stand(Stand s) {
  sandbox::frame::Options o;
  o.stand = s;
  std::string err;
  auto session = sandbox::frame::prepare(o, err);
  if (auto *k = dynamic_cast<sandbox::KeypadBench *>(session->board->ext.get()))
    for (int key : {0, 1, 4}) k->toggle(key);
  if (auto *b = dynamic_cast<sandbox::BuzzerBench *>(session->board->ext.get())) {
    b->freq = b->soundHz = 440;
    b->duty = 0.5;
    b->loudness = 1;
    b->source = "TIM1 CH1";
    for (size_t i = 0; i < sandbox::BuzzerBench::kSamplesMax; ++i) b->samples.push_back({i % 300 < 250 ? 440.0 : 0.0});
    for (size_t i = 0; i < sandbox::BuzzerBench::kNotesMax; ++i)
      b->notes.push_back({int64_t(i) * 72'000 * 300, 440 * std::pow(2.0, double(i % 12) / 12), 250});
  }
  session->board->time = 72'000 * 3000;
  return session;
}

void rows(benchmark::State &state, Stand st) {
  auto s = stand(st);
  const l4::Ctx c{s->lab4, *s->board, true};
  for (auto _ : state) benchmark::DoNotOptimize(sandbox_lab6::lab6Body(c));
}

void refresh(benchmark::State &state, Stand st) {
  auto s = stand(st);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::ru), [] {}, {}, std::nullopt);
  panel.resize(420, 1400);
  panel.show();
  for (auto _ : state) panel.refresh();
}

void paint(benchmark::State &state, Stand st) {
  auto s = stand(st);
  const auto &th = theme::current();
  const auto pic = l4::lab6View(*s->board, L10n(Lang::ru), th.scheme, th.dark(), 480);
  QImage img(480, int(pic.height), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::transparent);
    QPainter p(&img);
    pic.paint(p, QSizeF(img.size()));
  }
}

void BM_KeypadRows(benchmark::State &s) { rows(s, Stand::keypad); }
void BM_DhtRows(benchmark::State &s) { rows(s, Stand::dht22); }
void BM_MpuRows(benchmark::State &s) { rows(s, Stand::mpu6050); }
void BM_BuzzerRows(benchmark::State &s) { rows(s, Stand::buzzer); }
void BM_KeypadRefresh(benchmark::State &s) { refresh(s, Stand::keypad); }
void BM_DhtRefresh(benchmark::State &s) { refresh(s, Stand::dht22); }
void BM_MpuRefresh(benchmark::State &s) { refresh(s, Stand::mpu6050); }
void BM_BuzzerRefresh(benchmark::State &s) { refresh(s, Stand::buzzer); }
void BM_KeypadPaint(benchmark::State &s) { paint(s, Stand::keypad); }
void BM_DhtPaint(benchmark::State &s) { paint(s, Stand::dht22); }
void BM_MpuPaint(benchmark::State &s) { paint(s, Stand::mpu6050); }
void BM_BuzzerPaint(benchmark::State &s) { paint(s, Stand::buzzer); }
BENCHMARK(BM_KeypadRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DhtRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MpuRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuzzerRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeypadRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DhtRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MpuRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuzzerRefresh)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeypadPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DhtPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MpuPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuzzerPaint)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_lab6";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
