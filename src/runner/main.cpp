// The Voltaria program: one window, the application loaded from data/app.so beside it.
#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>
#include <QPalette>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "platform.h"

namespace {

using AppStart = int (*)(QMainWindow *, const char *, int, char **);

// The property of the window through which the application learns the system's setting.
constexpr const char *kSystemDarkProperty = "voltariaSystemDark";

void report(const QString &text) {
  std::fprintf(stderr, "%s\n", text.toUtf8().constData());
  std::fflush(stderr);
  // Without a screen there is nobody to read a dialog.
  const QString platform = QGuiApplication::platformName();
  if (platform != "offscreen" && platform != "minimal") QMessageBox::critical(nullptr, "Voltaria", text);
}

// The system's light or dark setting: asked of the system where it tells, else inferred
// from the toolkit's palette (a window colour darker than its text means dark).
bool systemDark() {
  if (auto dark = platform::systemPrefersDark()) return *dark;
  const QPalette pal = QGuiApplication::palette();
  return pal.color(QPalette::Window).lightness() < pal.color(QPalette::WindowText).lightness();
}

// Keeps the window frame and the window's property in step with the system setting.
class ThemeFollower : public QObject, public QAbstractNativeEventFilter {
 public:
  explicit ThemeFollower(QMainWindow *window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    apply();
  }
  ~ThemeFollower() override { qApp->removeNativeEventFilter(this); }

  void apply() {
    const bool dark = systemDark();
    if (window_->property(kSystemDarkProperty).toBool() != dark || !window_->property(kSystemDarkProperty).isValid())
      window_->setProperty(kSystemDarkProperty, dark);
    if (window_->testAttribute(Qt::WA_WState_Created))
      platform::applyDarkFrame(reinterpret_cast<void *>(window_->winId()), dark);
  }

  bool eventFilter(QObject *o, QEvent *e) override {
    if (o == qApp && e->type() == QEvent::ApplicationPaletteChange) apply();
    if (o == window_ && e->type() == QEvent::WinIdChange) apply();
    return false;
  }

  bool nativeEventFilter(const QByteArray &, void *message, qintptr *) override {
    if (platform::isColorChangeMessage(message)) apply();
    return false;
  }

 private:
  QMainWindow *window_;
};

// With VOLTARIA_STARTUP_TRACE set the program reports when each start-up step ended
// ("startup <step> <ms>" on standard error, ms of the system's monotonic clock) and quits
// after its first painted frame: the start-up benchmark runs it this way.
class StartupTrace : public QObject {
 public:
  StartupTrace() : on_(qEnvironmentVariableIsSet("VOLTARIA_STARTUP_TRACE")) {}
  void mark(const char *step) {
    if (!on_) return;
    QElapsedTimer now;
    now.start();
    std::fprintf(stderr, "startup %s %lld\n", step, static_cast<long long>(now.msecsSinceReference()));
    std::fflush(stderr);
  }
  // The first paint of the window ends the traced run.
  void watch(QWidget *window) {
    if (on_) window->installEventFilter(this);
  }
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Paint) {
      o->removeEventFilter(this);
      mark("first-frame");
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }

 private:
  bool on_;
};

}  // namespace

int main(int argc, char **argv) {
  StartupTrace trace;
  trace.mark("main");
  platform::prepareConsole();
  platform::initCom();
  // Read before the toolkit takes the arguments it knows.
  std::vector<std::string> args = platform::commandLineUtf8(argc, argv);

  QApplication app(argc, argv);
  QApplication::setApplicationName("Voltaria");
  trace.mark("toolkit");

  const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath("data");
  const QString libPath = QDir(dataDir).filePath("app.so");
  QLibrary lib(libPath);
  AppStart start = nullptr;
  if (!QFileInfo::exists(libPath)) {
    report(QStringLiteral("Не найдена библиотека приложения — переустановите программу.\n"
                          "The application library is missing — reinstall the program.\n%1")
               .arg(QDir::toNativeSeparators(libPath)));
  } else if (!lib.load()) {
    report(QStringLiteral("Не удалось загрузить библиотеку приложения.\nCannot load the application library.\n%1")
               .arg(lib.errorString()));
  } else if (!(start = reinterpret_cast<AppStart>(lib.resolve("voltariaAppStart")))) {
    report(QStringLiteral("В библиотеке приложения нет точки входа.\nThe application library has no entry point.\n%1")
               .arg(QDir::toNativeSeparators(libPath)));
  }
  if (!start) {
    platform::shutdownCom();
    return 1;
  }
  trace.mark("library");

  QMainWindow window;
  window.setWindowTitle("Voltaria");
  window.setWindowIcon(QIcon(QDir(dataDir).filePath("assets/img/mascot.svg")));
  // Logical pixels: the toolkit scales them by the monitor's DPI.
  window.setGeometry(10, 10, 1280, 720);
  new ThemeFollower(&window);

  std::vector<char *> argvUtf8;
  for (std::string &a : args) argvUtf8.push_back(a.data());
  argvUtf8.push_back(nullptr);
  const QByteArray dataUtf8 = dataDir.toUtf8();
  // 2: a copy already running took over (it brings its window forward), so this one ends.
  const int started = start(&window, dataUtf8.constData(), static_cast<int>(args.size()), argvUtf8.data());
  if (started != 0) {
    platform::shutdownCom();
    return started == 2 ? 0 : 1;
  }
  trace.mark("application");
  // Laid out and polished before it is mapped, so that the first frame is complete.
  window.ensurePolished();
  trace.mark("polished");
  trace.watch(&window);
  window.show();
  trace.mark("shown");
  const int rc = app.exec();
  platform::shutdownCom();
  return rc == 0 ? 0 : 1;
}
