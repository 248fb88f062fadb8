// The Voltaria program: one window, the application loaded from data/app.so beside it.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMainWindow>
#include <QMessageBox>

#include "platform.h"

namespace {

using AppStart = int (*)(QMainWindow *, const char *, int, char **);

int fail(const QString &why) {
  QMessageBox::critical(nullptr, "Voltaria", why);
  return 1;
}

}  // namespace

int main(int argc, char **argv) {
  platform::prepareConsole();
  platform::initCom();
  QApplication app(argc, argv);
  QApplication::setApplicationName("Voltaria");

  const QString dataDir = QDir(QCoreApplication::applicationDirPath()).filePath("data");
  QLibrary lib(QDir(dataDir).filePath("app.so"));
  if (!QFileInfo::exists(lib.fileName()) || !lib.load())
    return fail(QString("Не удалось загрузить приложение / Cannot load the application:\n%1\n%2")
                    .arg(lib.fileName(), lib.errorString()));
  auto start = reinterpret_cast<AppStart>(lib.resolve("voltariaAppStart"));
  if (!start) return fail("voltariaAppStart: " + lib.errorString());

  QMainWindow window;
  window.setWindowTitle("Voltaria");
  window.setGeometry(10, 10, 1280, 720);
  QByteArray dataUtf8 = dataDir.toUtf8();
  if (start(&window, dataUtf8.constData(), argc, argv) != 0) return 1;
  window.show();
  int rc = app.exec();
  platform::shutdownCom();
  return rc;
}
