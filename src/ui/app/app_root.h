#pragma once
// The root view: the navigator with the home page, the theme and text scale applied to
// everything in the window, the locale and the toolkit's own texts in the language.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "ui/app/app_state.h"

class QPixmap;
class QTranslator;

namespace kit {
class Navigator;
}

namespace ui {

// The window property through which the runner tells the system's light or dark setting.
inline constexpr const char *kSystemDarkProperty = "voltariaSystemDark";

class AppRoot : public QWidget {
  Q_OBJECT
 public:
  AppRoot(AppState &state, QWidget *home, QWidget *parent = nullptr);
  ~AppRoot() override;
  AppState &state() const { return state_; }
  kit::Navigator *navigator() const { return nav_; }
  // Applies language, theme and text scale to the window.
  void rebuild();
  // Back as the desktop does it (Esc, Alt+Left, the mouse's back button): the open sheet
  // closes first, else the top screen goes. False when there is nothing to close.
  bool goBack();
  // Ctrl+= / Ctrl+- / Ctrl+0: the text scale a step up or down within the settings'
  // range, or back to 1.
  void stepTextScale(int direction);
  // Ctrl+F: a section opens its find bar, the search screen focuses its field, any other
  // screen opens search; nothing while a sheet is open.
  void find();
  // The window's title: the top screen's name, or its app bar's title, then "Voltaria".
  void updateTitle();
  // Opens a home-screen tile request on the navigator.
  void openTarget(const WidgetTarget &target);

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;
  void showEvent(QShowEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void watchWindow();
  bool readSystemDark() const;
  void loadToolkitTexts(bool ru);
  int textsLang_ = -1;
  int appliedBrightness_ = -1;
  void fadeFrom(const QPixmap &before);
  AppState &state_;
  kit::Navigator *nav_;
  QPointer<QWidget> watched_;
  std::unique_ptr<QTranslator> qtTexts_;
  QString appliedSheet_;
};

}  // namespace ui
