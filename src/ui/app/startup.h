#pragma once
// Start-up: the preference store and the Repository, what to open first, and the root
// view in the window. A failure is told to the user, naming the file and the reason.
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "base/prefs.h"
#include "content/repository.h"
#include "l10n/l10n.h"
#include "ui/app/store_bar.h"

class QMainWindow;

namespace ui {

class AppState;
class AppRoot;

// What the application opens first.
struct StartPlan {
  std::optional<std::string> s;  // a section id
  bool openCalc = false;
  std::optional<std::string> page;  // the launch query's p, read again by the home screen
};
// tileSection: the id of a pending "section" tile request; queryS and queryP: the launch
// address's query keys (none on the desktop).
StartPlan planStart(const std::optional<std::string> &tileSection, const std::optional<std::string> &queryS,
                    const std::optional<std::string> &queryP);

// Everything start-up makes; lives as long as the window.
struct Application {
  // The process-wide practicum progress lets go of the store it read from this one.
  ~Application();
  std::unique_ptr<base::FilePrefStore> prefs;
  std::unique_ptr<content::Repository> repo;
  AppState *state = nullptr;  // owned by the root
  AppRoot *root = nullptr;    // owned by the window
};

struct StartError {
  QString message;  // bilingual, names the file and the reason
};

// Another running copy writes the same store: it brought its window forward, and this
// copy has nothing to show.
struct HandedOver {};

using StartResult = std::variant<std::shared_ptr<Application>, StartError, HandedOver>;

// Builds the application into window: dataDir holds "assets"; prefsPath is the store's file.
// On failure, and after a hand-over, nothing is put into the window.
StartResult startApp(QMainWindow *window, const std::string &dataDir, const std::string &prefsPath);


// How a start-up failure reaches the user (a message box, and standard error); tests
// replace it.
void setStartErrorReporter(std::function<void(const QString &)> reporter);
void reportStartError(const QString &message);

// The start-up benchmark's trace: with VOLTARIA_STARTUP_TRACE set, "startup <step> <ms>" on
// standard error when a step ended (ms of the system's monotonic clock).
void startupMark(const char *step);

}  // namespace ui
