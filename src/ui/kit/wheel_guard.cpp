/*
 * Filters the whole application's events to keep the wheel from changing unfocused value controls
 * inside scroll areas. As a control is polished, its focus policy is narrowed so that wheeling
 * cannot focus it; each later wheel event is tested by wheelGuarded() and, if guarded, sent on to
 * the viewport of the nearest scroll area instead.
 */
#include "ui/kit/wheel_guard.h"

#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QScrollBar>
#include <QWheelEvent>

namespace kit {
namespace {

bool isValueControl(const QWidget *w) {
  if (qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w)) return true;
  // A scroll bar is the panel's own way to scroll.
  return qobject_cast<const QAbstractSlider *>(w) && !qobject_cast<const QScrollBar *>(w);
}

// The walk ends at the window's edge, so a control in a dialog never scrolls the panel behind it;
// a window that is itself a scroll area still counts.
QAbstractScrollArea *scrollAreaAround(const QWidget *w) {
  for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
    if (auto *a = qobject_cast<QAbstractScrollArea *>(p)) return a;
    if (p->isWindow()) break;
  }
  return nullptr;
}

class WheelGuard : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Polish) {
      // A wheel would otherwise hand such a control the focus before it arrives here.
      if (auto *w = qobject_cast<QWidget *>(o); w && isValueControl(w) && w->focusPolicy() == Qt::WheelFocus)
        w->setFocusPolicy(Qt::StrongFocus);
      return false;
    }
    if (e->type() != QEvent::Wheel) return false;
    auto *w = qobject_cast<QWidget *>(o);
    if (!w || !wheelGuarded(w)) return false;
    // Not null here, as wheelGuarded() has just found one.
    QAbstractScrollArea *area = scrollAreaAround(w);
    auto *we = static_cast<QWheelEvent *>(e);
    QWidget *viewport = area->viewport();
    // An event's position is relative to its receiver, so it is worked out again for the viewport.
    const QPointF at = viewport->mapFromGlobal(we->globalPosition());
    QWheelEvent moved(at, we->globalPosition(), we->pixelDelta(), we->angleDelta(), we->buttons(), we->modifiers(),
                      we->phase(), we->inverted(), we->source(), we->pointingDevice());
    QCoreApplication::sendEvent(viewport, &moved);
    e->accept();
    return true;
  }
};

}  // namespace

bool wheelGuarded(const QWidget *w) {
  return w && isValueControl(w) && !w->hasFocus() && scrollAreaAround(w) != nullptr;
}

void installWheelGuard() {
  static WheelGuard *guard = nullptr;
  // Without an application nothing is recorded, so a later call can still install the guard.
  if (guard || !qApp) return;
  guard = new WheelGuard(qApp);
  qApp->installEventFilter(guard);
}

}  // namespace kit
