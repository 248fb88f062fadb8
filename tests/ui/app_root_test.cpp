#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>

extern "C" int voltariaAppStart(QMainWindow *window, const char *dataDir, int argc, char **argv);

namespace {
QApplication &qapp() {
  static int argc = 1;
  static char name[] = "test_ui";
  static char *argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}
}  // namespace

TEST(AppEntry, BuildsRootIntoWindow) {
  qapp();
  QMainWindow w;
  ASSERT_EQ(voltariaAppStart(&w, VOLTARIA_ASSETS_DIR, 0, nullptr), 0);
  ASSERT_NE(w.centralWidget(), nullptr);
  EXPECT_EQ(w.centralWidget()->objectName(), "AppRoot");
  EXPECT_NE(voltariaAppStart(nullptr, "x", 0, nullptr), 0);
}
