#include "ui/app/startup.h"


#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMainWindow>
#include <QDir>
#include <QMessageBox>
#include <QPointer>
#include <QVBoxLayout>
#include <cstdio>

#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/app/single_instance.h"
#include "practicum/progress.h"
#include "ui/app/close_guard.h"
#include "ui/app/store_bar.h"
#include "ui/screens/screens.h"
#include "ui/kit/first_frame.h"
#include "ui/kit/snack_bar.h"
#include "ui/kit/focus_keeper.h"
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

QString native(const std::string &path) { return QDir::toNativeSeparators(q(path)); }

// Why the store did not open, in both languages.
QString reasonOf(const base::PrefProblem &p) {
  using K = base::PrefProblem::Kind;
  const QString detail = p.detail.empty() ? QString() : QStringLiteral(" (%1)").arg(q(p.detail));
  switch (p.kind) {
    case K::folder:
      return QStringLiteral("папку %1 нельзя создать / the folder %1 cannot be created").arg(native(p.path)) + detail;
    case K::badNamesTaken: {
      const QString first = native(p.path + ".bad");
      const QString last = native(p.path + ".bad." + std::to_string(base::FilePrefStore::kMaxBadFiles));
      return QStringLiteral("файл повреждён, а все имена для его копии, от %1 до %2, заняты — переместите или "
                            "удалите их / the file is damaged, and every name to keep it under, %1 to %2, is "
                            "taken — move or delete them")
          .arg(first, last);
    }
    case K::notMovedAside:
      return QStringLiteral("файл повреждён, а переименовать его нельзя / the file is damaged and cannot be renamed") +
             detail;
    case K::notAFile:
      return q(storeWriteFailure(L10n(Lang::ru), p)) + QStringLiteral(" / ") + q(storeWriteFailure(L10n(Lang::en), p));
    case K::none:
    case K::unreadable:
    case K::inUse:
    case K::write:
    case K::lockFile:
    case K::busy:
      break;
  }
  return QStringLiteral("файл не читается / the file cannot be read") + detail;
}

// A notice about the store stays this long: it names a file the user may want to find.
constexpr int kStoreNoticeMs = 15000;

// The user learns once that an unreadable store was set aside, in both languages, since the
// language setting went with it.
void tellSetAside(QMainWindow *window, const std::string &kept) {
  const QString text =
      QStringLiteral("Файл настроек не читался, поэтому программа начала с настроек по умолчанию. Прежний файл "
                     "сохранён как «%1».\nThe settings file could not be read, so the program started with the "
                     "default settings. The old file is kept as “%1”.")
          .arg(native(kept));
  kit::SnackBarHost::of(window)->show(text, kStoreNoticeMs, QStringLiteral("OK"));
}

// A failed write is told with its reason, once while writes keep failing, and never while
// the window is going away. The window is held as a plain widget: pages that save as they die
// write while it is already past its QMainWindow part.
void tellWriteFailures(QMainWindow *window, AppState *state, base::FilePrefStore &prefs, StoreBar *bar) {
  auto told = std::make_shared<bool>(false);
  prefs.setOnWriteFailed([w = QPointer<QWidget>(window), st = QPointer<AppState>(state), p = &prefs, told,
                          b = QPointer<StoreBar>(bar)] {
    if (b) b->refresh();
    if (p->failuresInARow() == 1) *told = false;
    if (*told || !w || !st || !w->isVisible()) return;
    *told = true;
    const L10n t = st->t();
    kit::SnackBarHost::of(w)->showOnTopic(
        kStoreNoticeTopic,
        q(t.s("Изменения не сохранены: ", "Changes were not saved: ") + storeWriteFailure(t, p->problem()) + "."),
        kStoreNoticeMs);
  });
}

}  // namespace

Application::~Application() {
  // Changes refused while another copy saved are written as the window goes: the pages
  // have written their last edits by now.
  if (prefs) prefs->flush();
  auto &progress = ::practicum::practicumProgress();
  if (prefs && progress.store() == prefs.get()) progress.clear();
}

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

StartResult startApp(QMainWindow *window, const std::string &dataDir, const std::string &prefsPath) {
  auto app = std::make_shared<Application>();
  kit::installWheelGuard();
  kit::installFocusKeeper();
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
                          .arg(native(prefsPath), reasonOf(app->prefs->problem()))};
  }
  base::FilePrefStore &prefs = *app->prefs;
  // One running copy per store: the one that writes it brings its window forward instead.
  const QStringList instance = single_instance::serverNames(prefs.filePath());
  if (prefs.heldElsewhere() && single_instance::handOver(instance)) return HandedOver{};
  // A copy that does not answer leaves this one reading the store: a standing bar says so,
  // and the store keeps trying to become the writer (then this copy answers later starts).
  auto server = std::make_shared<QPointer<single_instance::Server>>();
  if (!prefs.readOnly()) *server = new single_instance::Server(window, instance);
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
  auto *bar = new StoreBar(
      prefs, *state,
      [window, instance, server, shownHome = QPointer<QWidget>(home)] {
        if (!*server) *server = new single_instance::Server(window, instance);
        // The copy that wrote before may have solved tasks or folded parts since this one
        // read the store.
        ::practicum::practicumProgress().sync();
        if (shownHome) QMetaObject::invokeMethod(shownHome.data(), "followStore");
      },
      [server] { delete server->data(); }, root);
  auto *guard = new CloseGuard(prefs, *state, window, root);
  if (auto *lay = qobject_cast<QVBoxLayout *>(root->layout())) {
    lay->insertWidget(0, bar);
    lay->insertWidget(0, guard);
  }
  tellWriteFailures(window, state, prefs, bar);
  // A pending tile request opens, and the home widgets learn the state, once the first
  // frame is on screen.
  kit::afterFirstFrame(root, [window, state, target, r = &repo, kept = prefs.setAside()] {
    if (kept) tellSetAside(window, *kept);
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
