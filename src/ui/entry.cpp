// The one exported entry of data/app.so, resolved by the Voltaria runner. It returns 0 when
// the application is in the window, 1 after a failure it told the user of, and 2 when a copy
// already running took over.
#include <QMainWindow>
#include <QObject>

#include "base/prefs.h"
#include "ui/app/startup.h"
#include "ui/app/window_place.h"

extern "C" __attribute__((visibility("default"))) int voltariaAppStart(QMainWindow *window, const char *dataDir,
                                                                       int argc, char **argv) {
  (void)argc;
  (void)argv;  // the desktop has no launch address: the arguments are not read
  if (!window || !dataDir) return 1;
  auto started = ui::startApp(window, dataDir, base::FilePrefStore::defaultPath());
  if (auto *err = std::get_if<ui::StartError>(&started)) {
    ui::reportStartError(err->message);
    return 1;
  }
  // The copy already running shows its window: this one ends without showing one.
  if (std::holds_alternative<ui::HandedOver>(started)) return 2;
  // The application lives as long as the window's pages: a child made after the root
  // view goes after it, so the pages still write their last edits to the store.
  struct Keeper : QObject {
    std::shared_ptr<ui::Application> app;
  };
  auto *keeper = new Keeper;
  keeper->app = std::get<std::shared_ptr<ui::Application>>(started);
  // Where the window was last time, inside the screen as it is now.
  ui::window_place::restore(window, *keeper->app->prefs);
  keeper->setParent(window);
  return 0;
}
