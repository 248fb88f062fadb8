// The lab-3 panel and pictures are rebuilt after every frame while a program runs: the
// ADC panel's refresh with its inputs at their caps, and a paint of each picture.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "board/periph_adc.h"
#include "board/periph_terminal.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/session.h"
#include "ui/lab/lab3_panel.h"
#include "ui/lab/lab3_view.h"

namespace {

using sandbox::SandboxSession;
using sandbox::Stand;

// A session after a program ran long enough to fill the ADC log and the terminal.
std::unique_ptr<SandboxSession> ran(Stand stand, const char *example, int64_t ms) {
  auto s = std::make_unique<SandboxSession>(nullptr, false);
  s->prepareStand(stand);
  s->applyPreset(std::string(example));
  s->edit(sandbox::findExample(example)->code(false));
  s->buildProgram();
  s->machine->runUntil(ms * sandbox::kTicksPerMs, INT64_MAX);
  return s;
}

void BM_AdcPanelRefresh(benchmark::State &state) {
  auto s = ran(Stand::adc, "adc_avg", 2000);
  auto *adc = dynamic_cast<sandbox::AdcPeriph *>(s->board->periph(sandbox::Periph::adc));
  auto *term = dynamic_cast<sandbox::TerminalDevice *>(s->board->periph(sandbox::Periph::terminal));
  // Noisy raw codes beside a smoother column, as the averaging example prints them.
  uint32_t x = 1;
  while (term->received.size() < sandbox::TerminalDevice::kKeep) {
    x = x * 1664525u + 1013904223u;
    const std::string line = std::to_string(2040 + (x >> 28)) + " " + std::to_string(2046 + ((x >> 20) & 3)) + "\n";
    for (char c : line) term->received.push_back({static_cast<unsigned char>(c), false});
  }
  state.counters["conversions"] = double(adc->log.size());
  state.counters["terminal"] = double(term->received.size());
  sandbox_lab3::Lab3Panel panel(*s, Lang::en, {}, {});
  panel.resize(420, 1100);
  panel.show();
  for (auto _ : state) {
    panel.refresh();
    panel.repaint();
  }
}
BENCHMARK(BM_AdcPanelRefresh)->Unit(benchmark::kMicrosecond);

void paintOnce(benchmark::State &state, Stand stand, const char *example) {
  auto s = ran(stand, example, 300);
  sandbox_lab3::Lab3View view(*s, Lang::en);
  QWidget *pic = view.picture();
  pic->setParent(nullptr);
  pic->resize(600, pic->heightForWidth(600));
  QImage img(pic->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    img.fill(Qt::white);
    pic->render(&img);
  }
  delete pic;
}

void BM_PaintI2c600(benchmark::State &state) { paintOnce(state, Stand::i2c, "i2c_temp"); }
void BM_PaintOled600(benchmark::State &state) { paintOnce(state, Stand::oled, "ol_graph"); }
void BM_PaintAdc600(benchmark::State &state) { paintOnce(state, Stand::adc, "adc_avg"); }
BENCHMARK(BM_PaintI2c600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintOled600)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintAdc600)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_lab3";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
