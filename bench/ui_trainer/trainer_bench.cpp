// The trainer's interactive paths on the shipped bank: an answer (box move, the store's
// atomic file write and the rebuilt question view) and the menu rebuilt over all eleven
// families; and the longest course screen rebuilt from the read marks.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <filesystem>
#include <unistd.h>

#include "content/repository.h"
#include "ui/app/app_root.h"
#include "ui/app/startup.h"
#include "ui/courses/routes_screen.h"
#include "ui/kit/navigator.h"
#include "ui/trainer/trainer_screen.h"

namespace {

namespace fs = std::filesystem;

// Runs the application in a window, with its preferences in a temporary directory named by process
// id, so that parallel runs do not share them. app stays null when startApp() returns its other
// alternative, so the benchmarks test it before calling nav().
struct Fixture {
  QMainWindow window;
  std::shared_ptr<ui::Application> app;
  fs::path dir;

  Fixture() {
    dir = fs::temp_directory_path() / ("voltaria-bench-trainer-" + std::to_string(::getpid()));
    auto r = ui::startApp(&window, VOLTARIA_DATA_DIR, (dir / "prefs.json").string());
    if (auto *a = std::get_if<std::shared_ptr<ui::Application>>(&r)) app = *a;
    if (!app) return;
    window.resize(1280, 720);
    window.show();
  }
  ~Fixture() { fs::remove_all(dir); }
  kit::Navigator *nav() const { return app->root->navigator(); }
};

// Built on first use, inside a benchmark and so after main() has made the QApplication that
// widgets need; the benchmarks share the one instance.
Fixture &fixture() {
  static Fixture *f = new Fixture;
  return *f;
}

// Outside a running event loop processEvents() does not carry out deleteLater(), so deferred
// deletions are sent explicitly and do not pile up between iterations.
void settle() {
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Pumps events until the screen reports itself loaded, since callers use it at once; they take it
// off again with pop().
ui::trainer::TrainerScreen *openTrainer(Fixture &f) {
  auto *s = new ui::trainer::TrainerScreen(*f.app->repo, std::nullopt);
  f.nav()->push(s);
  while (!s->loaded()) QApplication::processEvents();
  return s;
}

void BM_AnswerAndStore(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.app) {
    state.SkipWithError("no course");
    return;
  }
  auto *s = openTrainer(f);
  const auto all = s->data()->all();
  for (auto _ : state) {
    state.PauseTiming();
    // The timed part has to meet an unanswered question, so a session is started when there is
    // none or the current question is already answered.
    if (s->session().empty() || s->chosen()) s->start(all);
    settle();
    state.ResumeTiming();
    const content::TrainerItem *it = s->session()[static_cast<size_t>(s->index())];
    s->pick(it->a);
    state.PauseTiming();
    s->next();
    // An index past the last question would read beyond the session on the next pass.
    if (s->index() >= static_cast<int>(s->session().size())) s->again();
    settle();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(s->leitner()->boxes().size()) + " boxes stored");
  f.nav()->pop();
  settle();
}
BENCHMARK(BM_AnswerAndStore)->Unit(benchmark::kMicrosecond);

void BM_MenuRebuild(benchmark::State &state) {
  Fixture &f = fixture();
  if (!f.app) {
    state.SkipWithError("no course");
    return;
  }
  auto *s = openTrainer(f);
  for (auto _ : state) {
    s->refresh();
    settle();
  }
  f.nav()->pop();
  settle();
}
BENCHMARK(BM_MenuRebuild)->Unit(benchmark::kMicrosecond);

void BM_CourseRebuild(benchmark::State &state) {
  Fixture &f = fixture();
  // Without an app an error result is made, so the check below covers a failed start, a failed
  // load and an empty list alike.
  auto routes = f.app ? f.app->repo->routes() : content::Result<std::shared_ptr<const std::vector<content::RoutePlan>>>(
                                                    content::Error{});
  if (!routes || (*routes)->empty()) {
    state.SkipWithError("no courses");
    return;
  }
  // Points into the vector that routes keeps alive. The strict comparison keeps the first of
  // equals: of plans with 4, 9 and 9 steps, the second.
  const content::RoutePlan *longest = nullptr;
  for (const auto &p : **routes)
    if (!longest || p.steps.size() > longest->steps.size()) longest = &p;
  auto *s = new ui::courses::RouteScreen(*f.app->repo, *longest);
  f.nav()->push(s);
  settle();
  for (auto _ : state) {
    s->refresh();
    settle();
  }
  state.SetLabel(longest->key);
  f.nav()->pop();
  settle();
}
BENCHMARK(BM_CourseRebuild)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char **argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int qargc = 1;
  static char name[] = "bench_ui_trainer";
  static char *qargv[] = {name, nullptr};
  new QApplication(qargc, qargv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
