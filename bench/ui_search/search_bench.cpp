// What a reader waits for on the search screen and in the navigator: one keystroke to
// the painted hit list, one filter chip to the painted list of the whole course, and the
// navigator sheet from the mascot's tap to its first frame.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <filesystem>
#include <unistd.h>

#include "content/manifest.h"
#include "content/repository.h"
#include "ui/app/app_root.h"
#include "ui/app/startup.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/controls.h"
#include "ui/kit/navigator.h"
#include "ui/mascot/mascot_nav.h"
#include "ui/reading/bits.h"
#include "ui/search/search_screen.h"

namespace {

// The running application that the three benchmarks share. If startApp returns no application, app
// stays null and the window is never shown, so each benchmark checks app first and skips with an
// error.
struct Fixture {
  QMainWindow window;
  std::shared_ptr<ui::Application> app;

  Fixture() {
    // The process id in the path keeps two bench processes running at once from sharing a
    // preferences file.
    const std::string prefs = (std::filesystem::temp_directory_path() /
                               ("voltaria-bench-search-" + std::to_string(::getpid())) / "prefs.json")
                                  .string();
    auto r = ui::startApp(&window, VOLTARIA_DATA_DIR, prefs);
    if (auto *a = std::get_if<std::shared_ptr<ui::Application>>(&r)) app = *a;
    if (!app) return;
    window.resize(1280, 720);
    window.show();
    // The index is read once per process, as in the application.
    app->repo->search("GPIO");
  }
  kit::Navigator *nav() const { return app->root->navigator(); }
};

Fixture &fixture() {
  // Built on the first call, which must come after main has made the QApplication, since the
  // fixture holds a widget. It is never deleted, so no widget is torn down during static
  // destruction.
  static Fixture *f = new Fixture;
  return *f;
}

void settle() {
  QApplication::processEvents();
  // processEvents leaves deferred deletions pending when no event loop is running, so they are
  // sent by hand; otherwise discarded widgets would pile up from one iteration to the next.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void BM_KeystrokeToFrame(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.app) {
    state.SkipWithError("no course");
    return;
  }
  auto *s = new ui::search_screen::SearchScreen(*f.app->repo, "GPI");
  f.nav()->push(s);
  settle();
  // The field starts at GPI, so the first pass must set GPIO: setting the same text again would
  // signal no change. Passes then go GPIO, GPI, GPIO, and the hit count in the label belongs to
  // whichever came last.
  bool flip = false;
  for (auto _ : state) {
    s->field()->setText(flip ? QStringLiteral("GPI") : QStringLiteral("GPIO"));
    flip = !flip;
    settle();
    s->repaint();
  }
  state.SetLabel(std::to_string(s->tiles().size()) + " hits");
  f.nav()->pop();
  settle();
}
BENCHMARK(BM_KeystrokeToFrame)->Unit(benchmark::kMillisecond);

void BM_LevelChipToFrame(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.app) {
    state.SkipWithError("no course");
    return;
  }
  auto *s = new ui::search_screen::SearchScreen(*f.app->repo, "");
  f.nav()->push(s);
  settle();
  for (auto _ : state) {
    // Choosing the most common level, then lifting it again.
    s->filterBar()->levelChips().front()->click();
    settle();
    s->repaint();
    // The chip is looked up again because settle runs deferred deletions, and a pointer kept
    // across it could dangle.
    s->filterBar()->levelChips().front()->click();
    settle();
  }
  f.nav()->pop();
  settle();
}
BENCHMARK(BM_LevelChipToFrame)->Unit(benchmark::kMillisecond);

void BM_NavigatorSheetToFrame(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.app) {
    state.SkipWithError("no course");
    return;
  }
  QWidget *home = f.nav()->pageAt(0);
  for (auto _ : state) {
    kit::BottomSheet *sheet =
        ui::mascot_nav::showNavigatorSheet(home, nullptr, {}, {}, *f.app->repo);
    settle();
    sheet->repaint();
    // Closing the sheet is untimed, but must finish before the next pass opens another.
    state.PauseTiming();
    sheet->dismiss();
    settle();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NavigatorSheetToFrame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  // Qt reads the platform when QApplication is constructed, so this has to come first.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // QApplication keeps references to its argc and argv, so they must outlive it.
  static int qargc = 1;
  static char name[] = "bench_ui_search";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  reading::instantMotion() = true;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
