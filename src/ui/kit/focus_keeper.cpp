#include "ui/kit/focus_keeper.h"

#include <QApplication>
#include <QEvent>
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

class Refocus : public QObject {
 public:
  explicit Refocus(QWidget *w) : QObject(w) {
    setObjectName(QStringLiteral("kitRefocus"));
    w->installEventFilter(this);
  }
  bool eventFilter(QObject *o, QEvent *e) override {
    auto *w = static_cast<QWidget *>(parent());
    if (o != w || e->type() != QEvent::EnabledChange || !w->isEnabled()) return false;
    QWidget *now = QApplication::focusWidget();
    // Only where the screen kept the focus for it, never taken from what the user chose.
    if (w->isVisible() && (!now || now == focusHome(w->window()) || now == w->window()))
      w->setFocus(Qt::OtherFocusReason);
    w->removeEventFilter(this);
    setObjectName(QString());
    deleteLater();
    return false;
  }
};

}  // namespace

void refocusWhenEnabled(QWidget *w) {
  if (!w || w->findChild<QObject *>(QStringLiteral("kitRefocus"), Qt::FindDirectChildrenOnly)) return;
  new Refocus(w);
}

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
