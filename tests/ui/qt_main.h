#pragma once
// One QApplication for every widget test of the executable. It is never destroyed:
// tearing it down from exit handlers races the toolkit's own static objects.
#include <QApplication>

inline QApplication &testApp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char *argv[] = {name, nullptr};
  static QApplication *app = new QApplication(argc, argv);
  return *app;
}
