#pragma once
// One QApplication for every widget test of the executable. It is never destroyed:
// tearing it down from exit handlers races the toolkit's own static objects.
#include <QApplication>
#include <QEvent>

inline QApplication &testApp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char *argv[] = {name, nullptr};
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}

// Counts the paint events of the widgets it is installed on.
struct PaintCounter : QObject {
  int *n;
  explicit PaintCounter(int *n) : n(n) {}
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::Paint) ++*n;
    return false;
  }
};
