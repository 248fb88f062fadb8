// The sandbox editor on the largest example: loading and highlighting the whole text, a
// keystroke (which highlights the whole text again), a repaint of the visible part, and
// one run-loop frame of the screen at ×10 with its refresh.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextCursor>

#include "base/prefs.h"
#include "sandbox/examples/examples.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/sandbox_screen.h"

namespace {

// The one QApplication of the process, built on the first call and never deleted. argc and argv
// are static because QApplication keeps referring to them for as long as it lives.
QApplication &app() {
  static int argc = 1;
  static char name[] = "bench_sandbox_editor";
  static char *argv[] = {name, nullptr};
  static QApplication *a = [] {
    // Set before the constructor below, which picks the platform plugin; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *a;
}

QString largestExample() {
  std::string largest;
  for (const auto &e : sandbox::catalogue())
    if (e.codeRu.size() > largest.size()) largest = e.code(true);
  return QString::fromStdString(largest);
}

void BM_EditorLoadLargest(benchmark::State &state) {
  app();
  ui::sb::CodeEditor ed;
  ed.resize(800, 600);
  const QString text = largestExample();
  for (auto _ : state) {
    ed.setPlainText(text);
    benchmark::DoNotOptimize(ed.document()->lastBlock().layout());
  }
}

void BM_EditorKeystrokeLargest(benchmark::State &state) {
  app();
  ui::sb::CodeEditor ed;
  ed.resize(800, 600);
  ed.setPlainText(largestExample());
  QTextCursor c(ed.document());
  c.movePosition(QTextCursor::End);
  for (auto _ : state) {
    c.insertText(QStringLiteral("x"));
    // Takes the typed character back, so the text is as long at each iteration's start; one
    // iteration therefore times two edits, not one.
    c.deletePreviousChar();
  }
}

void BM_EditorRepaintLargest(benchmark::State &state) {
  app();
  ui::sb::CodeEditor ed;
  ed.resize(800, 600);
  ed.setPlainText(largestExample());
  ed.setMarks(12, {20}, {30});
  QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    // Made anew in each pass, so the painter's begin and end on the image are timed with the
    // render.
    QPainter p(&img);
    ed.render(&p);
  }
}

void BM_ScreenFrameBlinkAt10(benchmark::State &state) {
  app();
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen s(&prefs, Lang::en, false, std::string("blink_regs"));
  s.resize(1280, 720);
  // Speed index 6 is ×10.
  s.session().setSpeed(6);
  s.runClicked();
  int64_t clock = 0;
  for (auto _ : state) {
    // Absolute time in microseconds, a 60 Hz frame further each pass: 16667, 33334, 50001.
    clock += 16'667;
    s.frame(clock);
    // A program that stopped is run again with the clock back at zero, so the next frame is again
    // given 16667. That restart falls inside the timed iteration.
    if (!s.session().running) {
      s.runClicked();
      clock = 0;
    }
  }
}

}  // namespace

BENCHMARK(BM_EditorLoadLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorKeystrokeLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EditorRepaintLargest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScreenFrameBlinkAt10)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
