#pragma once
// The root state: the settings the whole interface follows (language, theme mode, text
// scale, side-by-side reading, mascot). Every screen reaches it through App::of.
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "content/repository.h"
#include "l10n/l10n.h"
#include "ui/theme/theme.h"
#include "ui/widgets/mascot_prefs.h"

class QWidget;

namespace ui {

// A home-screen tile request; on the desktop none is ever made.
struct WidgetTarget {
  std::string kind;  // "section", "search", "trainer", "sci", "bits" or "calc"
  std::optional<std::string> id;
};

// The home-screen tile service. The desktop has no tiles: every call does nothing.
struct HomeWidgets {
  static std::optional<WidgetTarget> takeOpen() { return std::nullopt; }
  static void refresh() {}
  static void lastChanged(content::Repository &) {}
  static void sync(content::Repository &) {}
};

// Told when a modal sheet of the reading side closes; nothing to do on the desktop.
inline void sheetHidden() {}

class AppState : public QObject {
  Q_OBJECT
 public:
  explicit AppState(content::Repository &repo, QObject *parent = nullptr);
  ~AppState() override;

  content::Repository &repo() const { return repo_; }
  Lang lang() const { return lang_; }
  int themeMode() const { return themeMode_; }
  double fontScale() const { return fontScale_; }
  bool parallel() const { return parallel_; }
  const MascotPrefs &mascot() const { return mascot_; }
  // A new L10n bound to the current language.
  L10n t() const { return L10n(lang_); }

  // The brightness in force: the theme mode, or the system's setting when it follows it.
  theme::Brightness brightness() const;
  bool systemDark() const { return systemDark_; }
  void setSystemDark(bool dark);

  // Each setter writes its preference first and changes the value only when the write
  // went through; false (and nothing changed) when the store refused it.
  bool setLang(Lang lang);
  bool setThemeMode(int mode);
  bool setFontScale(double scale);
  bool setParallel(bool on);
  bool setMascotEnabled(bool on);
  bool setMascotLeft(bool on);
  bool setMascotSize(MascotSize size);

  // Opens a tile request on the root navigator.
  void openFromWidget(const WidgetTarget &target);

  // What the window's root does for the state: take new settings before the screens
  // rebuild, and open a tile request. The root hands these over when it is made.
  struct RootHooks {
    std::function<void()> rebuild;
    std::function<void(const WidgetTarget &)> open;
  };
  void setRoot(QWidget *root, RootHooks hooks);

 signals:
  // Language, theme, text scale or side-by-side reading changed: the root rebuilds.
  void rootChanged();
  void mascotChanged(const ui::MascotPrefs &prefs);
  // The window is asked to close: pages store the edits they would store as they go, so
  // that whether anything is left unsaved is known before the window goes.
  void aboutToClose();

 private:
  void changed();
  content::Repository &repo_;
  Lang lang_;
  int themeMode_;
  double fontScale_;
  bool parallel_;
  MascotPrefs mascot_;
  bool systemDark_ = false;
  QPointer<QWidget> root_;  // the root owns this state
  RootHooks hooks_;
};

// The root view's access point.
struct App {
  // The root state of the application that holds w. There is always one under the root.
  static AppState &of(const QWidget *w);
  // The one root state of the process, or null before start-up.
  static AppState *instance();
};

}  // namespace ui
