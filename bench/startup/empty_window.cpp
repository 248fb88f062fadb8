// An empty Qt window of the program's size that quits after its first paint, printing
// the same trace as the program: the floor the start-up benchmark compares against.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMainWindow>
#include <QTimer>
#include <cstdio>

namespace {

void mark(const char *step) {
  QElapsedTimer now;
  now.start();
  std::fprintf(stderr, "startup %s %lld\n", step, static_cast<long long>(now.msecsSinceReference()));
  std::fflush(stderr);
}

class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Paint) {
      o->removeEventFilter(this);
      mark("first-frame");
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
    return false;
  }
};

}  // namespace

int main(int argc, char **argv) {
  mark("main");
  QApplication app(argc, argv);
  mark("toolkit");
  QMainWindow window;
  window.setWindowTitle("Voltaria");
  window.setGeometry(10, 10, 1280, 720);
  FirstPaint first;
  window.installEventFilter(&first);
  window.show();
  mark("shown");
  return app.exec();
}
