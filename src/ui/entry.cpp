// The one exported entry of data/app.so, resolved by the Voltaria runner.
#include <QMainWindow>

#include "ui/app_root.h"

extern "C" __attribute__((visibility("default"))) int voltariaAppStart(QMainWindow *window, const char *dataDir,
                                                                       int argc, char **argv) {
  (void)argc;
  (void)argv;  // launch arguments are accepted and ignored
  if (!window || !dataDir) return 1;
  window->setCentralWidget(new ui::AppRoot(QString::fromUtf8(dataDir), window));
  return 0;
}
