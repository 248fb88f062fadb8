#include "ui/kit/focus_keeper.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"

namespace kit {
namespace {

void giveBack() {
  if (QApplication::focusWidget()) return;
  // Another application's window, a menu or a dialog keeps its own focus.
  QWidget *win = QApplication::activeWindow();
  if (!win || QApplication::activePopupWidget() || QApplication::activeModalWidget()) return;
  if (QWidget *home = focusHome(win)) home->setFocus(Qt::OtherFocusReason);
}

class FocusKeeper : public QObject {
 public:
  explicit FocusKeeper(QObject *parent) : QObject(parent) {
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
      // Later, when the widget that had it has gone and Qt has made its own choice.
      if (!now) QTimer::singleShot(0, this, &giveBack);
    });
  }
};

}  // namespace

QWidget *focusHome(QWidget *window) {
  if (!window) return nullptr;
  if (auto *nav = window->findChild<Navigator *>()) {
    if (Overlay *sheet = nav->topOverlay()) return sheet;
    if (QWidget *top = nav->top(); top && top->isEnabled()) return top;
  }
  return window;
}

void installFocusKeeper() {
  static QPointer<FocusKeeper> keeper;
  if (keeper || !qApp) return;
  keeper = new FocusKeeper(qApp);
}

}  // namespace kit
