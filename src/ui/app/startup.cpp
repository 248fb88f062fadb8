#include "ui/app/startup.h"


#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <cstdio>

#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/screens/screens.h"
#include "ui/kit/first_frame.h"
#include "ui/kit/wheel_guard.h"

namespace ui {
namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

std::function<void(const QString &)> &reporter() {
  static std::function<void(const QString &)> r;
  return r;
}

// The reason of a failed read, in both languages.
QString reasonOf(const content::Error &e) {
  switch (e.kind) {
    case content::ErrorKind::missing:
      return QStringLiteral("файл не найден / the file is missing");
    case content::ErrorKind::refused:
      return QStringLiteral("путь вне папки данных / the path leaves the data folder");
    case content::ErrorKind::io:
      return QStringLiteral("файл не читается / the file cannot be read") +
             (e.message.empty() ? QString() : QStringLiteral(" (%1)").arg(q(e.message)));
    case content::ErrorKind::malformed:
      return QStringLiteral("файл повреждён / the file is malformed") +
             (e.message.empty() ? QString() : QStringLiteral(" (%1)").arg(q(e.message)));
  }
  return q(e.message);
}

}  // namespace

StartPlan planStart(const std::optional<std::string> &tileSection, const std::optional<std::string> &queryS,
                    const std::optional<std::string> &queryP) {
  StartPlan plan;
  const std::optional<std::string> candidate = tileSection ? tileSection : queryS;
  if (candidate && *candidate != "calc" && *candidate != "home" && *candidate != "sandbox") plan.s = candidate;
  if (candidate && *candidate == "calc")
    plan.page = "calc";
  else if (!plan.s)
    plan.page = queryP;
  plan.openCalc = plan.page && *plan.page == "calc";
  return plan;
}

namespace {

void mark(const char *step) { startupMark(step); }

}  // namespace

void startupMark(const char *step) {
  static const bool on = qEnvironmentVariableIsSet("VOLTARIA_STARTUP_TRACE");
  if (!on) return;
  QElapsedTimer now;
  now.start();
  std::fprintf(stderr, "startup %s %lld\n", step, static_cast<long long>(now.msecsSinceReference()));
  std::fflush(stderr);
}

std::variant<std::shared_ptr<Application>, StartError> startApp(QMainWindow *window, const std::string &dataDir,
                                                                const std::string &prefsPath) {
  auto app = std::make_shared<Application>();
  kit::installWheelGuard();
  const std::string assetDir = dataDir + "/assets";
  app->prefs = std::make_unique<base::FilePrefStore>(prefsPath);
  app->repo = std::make_unique<content::Repository>(assetDir, *app->prefs);
  const content::Status loaded = app->repo->load();
  mark("content");
  if (!loaded) {
    // The manifest is read first: when it is in, the store is what failed.
    if (!app->repo->loaded()) {
      return StartError{QStringLiteral("Не удалось открыть курс / Cannot open the course:\n%1\n%2")
                            .arg(q(assetDir + "/manifest.json"), reasonOf(loaded.error()))};
    }
    return StartError{QStringLiteral("Не удалось открыть файл настроек / Cannot open the settings file:\n%1\n%2")
                          .arg(q(prefsPath),
                               QStringLiteral("папку нельзя создать или файл не читается / the folder cannot be "
                                              "created or the file cannot be read"))};
  }
  // The desktop has no tiles and no launch address.
  const std::optional<WidgetTarget> tile = HomeWidgets::takeOpen();
  const StartPlan plan = planStart(tile && tile->kind == "section" ? tile->id : std::nullopt, std::nullopt, std::nullopt);
  std::optional<WidgetTarget> target;
  if (tile && tile->kind != "section") target = tile;

  content::Repository &repo = *app->repo;
  repo.setOnLastChanged([](content::Repository &r) { HomeWidgets::lastChanged(r); });
  auto *state = new AppState(repo);
  screens::ScreenArgs args;
  args.repo = &repo;
  args.s = plan.s;
  args.openCalc = plan.openCalc;
  args.parent = window;
  QWidget *home = screens::make(screens::ScreenId::home, args);
  mark("home");
  auto *root = new AppRoot(*state, home, window);
  mark("root");
  state->setParent(root);
  window->setCentralWidget(root);
  app->state = state;
  app->root = root;
  // A pending tile request opens, and the home widgets learn the state, once the first
  // frame is on screen.
  kit::afterFirstFrame(root, [state, target, r = &repo] {
    if (target) state->openFromWidget(*target);
    HomeWidgets::sync(*r);
  });
  return app;
}

void setStartErrorReporter(std::function<void(const QString &)> r) { reporter() = std::move(r); }

void reportStartError(const QString &message) {
  if (reporter()) {
    reporter()(message);
    return;
  }
  std::fprintf(stderr, "%s\n", message.toUtf8().constData());
  std::fflush(stderr);
  const QString platform = QGuiApplication::platformName();
  if (platform != "offscreen" && platform != "minimal") QMessageBox::critical(nullptr, "Voltaria", message);
}

}  // namespace ui
