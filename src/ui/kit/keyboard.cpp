#include "ui/kit/keyboard.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "ui/kit/focus_keeper.h"
#include "ui/kit/navigator.h"
#include "ui/kit/overlay.h"
#include "ui/theme/style.h"

namespace kit {
namespace {

// The ring lies over its widget as a child, so it moves, scrolls and clips with it.
class FocusRing : public QWidget {
 public:
  FocusRing() {
    setObjectName("kitFocusRing");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // A page's own rule for its children's background must not fill the ring.
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  }
  void attach(QWidget *target) {
    if (parentWidget() != target) setParent(target);
    follow();
    show();
    raise();
  }
  void follow() {
    if (QWidget *t = parentWidget()) setGeometry(t->rect());
  }
  // Off its widget while hidden: a page that shows all its children again must not
  // bring back a stale ring.
  void detach() {
    hide();
    if (parentWidget()) setParent(nullptr);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &sc = theme::current().scheme;
    p.setBrush(Qt::NoBrush);
    const QWidget *t = parentWidget();
    const bool round = t && t->property("kit").toString() == QLatin1String("icon");
    const auto box = [&](double inset) {
      const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
      const double radius = round ? r.height() / 2 : std::max(0.0, std::min(12.0, r.height() / 2) - inset + 1);
      p.drawRoundedRect(r, radius, radius);
    };
    // The primary ring, lined inside with the colour drawn on primary: it shows on a
    // filled button, whose fill is the primary colour itself, as well as on the page.
    p.setPen(QPen(theme::qcolor(sc.primary), 2));
    box(1);
    p.setPen(QPen(theme::qcolor(sc.onPrimary), 1.5));
    box(2.75);
  }
};

bool isPageKey(const QKeyEvent *k) {
  const Qt::KeyboardModifiers m = k->modifiers() & ~Qt::KeypadModifier;
  switch (k->key()) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: return m == Qt::NoModifier;
    case Qt::Key_Home:
    case Qt::Key_End: return m == Qt::NoModifier || m == Qt::ControlModifier;
    default: return false;
  }
}

// The scroll areas a page key moves: lists of widgets and item views, not text editors,
// which take the keys themselves while they have the focus.
bool isList(const QWidget *w) {
  return qobject_cast<const QScrollArea *>(w) || qobject_cast<const QAbstractItemView *>(w);
}

bool canScroll(const QAbstractScrollArea *a) {
  const QScrollBar *b = a->verticalScrollBar();
  return b && b->maximum() > b->minimum();
}

bool wantsRing(const QWidget *w) {
  if (!w || w->isWindow() || w->property(kOwnFocusLook).toBool()) return false;
  if (qobject_cast<const Overlay *>(w)) return false;
  // A screen of the navigator, a text field or editor shows its focus otherwise.
  if (w->parentWidget() && w->parentWidget()->objectName() == QLatin1String("navigator")) return false;
  if (qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w)) return false;
  if (qobject_cast<const QAbstractScrollArea *>(w) && !isList(w)) return false;
  if (qobject_cast<const QAbstractItemView *>(w)) return false;
  // A text with links marks its focused link itself.
  if (auto *l = qobject_cast<const QLabel *>(w); l && (l->textInteractionFlags() & Qt::LinksAccessibleByKeyboard))
    return false;
  return true;
}

class KeyboardUse : public QObject {
 public:
  explicit KeyboardUse(QObject *parent) : QObject(parent) {}
  ~KeyboardUse() override { delete ring.data(); }
  QPointer<FocusRing> ring;

  bool eventFilter(QObject *o, QEvent *e) override {
    switch (e->type()) {
      case QEvent::KeyPress: {
        fromKeys_ = true;
        auto *w = qobject_cast<QWidget *>(o);
        return w && keyPress(w, static_cast<QKeyEvent *>(e));
      }
      case QEvent::MouseButtonPress:
        fromKeys_ = false;
        break;
      case QEvent::FocusIn: {
        auto *w = qobject_cast<QWidget *>(o);
        const Qt::FocusReason r = static_cast<QFocusEvent *>(e)->reason();
        if (!w || r == Qt::ActiveWindowFocusReason || r == Qt::PopupFocusReason) break;
        const bool keys = r == Qt::TabFocusReason || r == Qt::BacktabFocusReason || r == Qt::ShortcutFocusReason ||
                          (r != Qt::MouseFocusReason && fromKeys_);
        // A stop Tab reached inside a list that hides it comes into view, every list out.
        if (r == Qt::TabFocusReason || r == Qt::BacktabFocusReason)
          for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *a = qobject_cast<QScrollArea *>(p); a && a->widget() && a->widget()->isAncestorOf(w))
              a->ensureWidgetVisible(w, 16, 16);
        // A sheet or pop-over opened from the keyboard shows no focus of its own: its first
        // stop takes it.
        if (auto *layer = qobject_cast<Overlay *>(w); layer && keys) {
          QPointer<Overlay> guard(layer);
          QMetaObject::invokeMethod(
              this,
              [guard] {
                if (!guard || !guard->hasFocus() || guard->isClosing()) return;
                if (QWidget *first = nextTabStop(guard, nullptr, true)) first->setFocus(Qt::TabFocusReason);
              },
              Qt::QueuedConnection);
        }
        if (keys && wantsRing(w)) {
          if (!ring) ring = new FocusRing;
          ring->attach(w);
        } else if (ring) {
          ring->detach();
        }
        break;
      }
      case QEvent::FocusOut: {
        const Qt::FocusReason r = static_cast<QFocusEvent *>(e)->reason();
        if (ring && o == ring->parentWidget() && r != Qt::ActiveWindowFocusReason && r != Qt::PopupFocusReason)
          ring->detach();
        break;
      }
      case QEvent::Resize:
        if (ring && o == ring->parentWidget()) ring->follow();
        break;
      case QEvent::ChildAdded:
        // A child laid over the widget later would cover the ring.
        if (ring && o == ring->parentWidget() && static_cast<QChildEvent *>(e)->child() != ring)
          QMetaObject::invokeMethod(ring, &QWidget::raise, Qt::QueuedConnection);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  bool keyPress(QWidget *w, QKeyEvent *k) {
    const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
    // Enter on a focused button acts as Space does (outside dialogs a button ignores it).
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::NoModifier &&
        w == QApplication::focusWidget()) {
      if (auto *b = qobject_cast<QAbstractButton *>(w); b && b->isEnabled() && !k->isAutoRepeat()) {
        b->click();
        return true;
      }
    }
    if (!isPageKey(k)) return false;
    // A list that cannot move (a row of chips scrolling sideways) would take PageDown for
    // nothing: the list around it moves instead.
    if (auto *a = qobject_cast<QScrollArea *>(w); a && !canScroll(a))
      return scrollByPageKey(focusHome(w->window()), a->parentWidget(), k->key());
    // Nothing on the way took the key: the list of the screen on top.
    if (w->isWindow()) return scrollByPageKey(focusHome(w), QApplication::focusWidget(), k->key());
    return false;
  }
  bool fromKeys_ = false;
};

QPointer<KeyboardUse> &instance() {
  static QPointer<KeyboardUse> use;
  return use;
}

}  // namespace

void installKeyboardUse() {
  if (instance() || !qApp) return;
  instance() = new KeyboardUse(qApp);
  qApp->installEventFilter(instance());
}

bool showsFocusRing(const QWidget *w) {
  const KeyboardUse *use = instance();
  return use && use->ring && w && use->ring->parentWidget() == w && !use->ring->isHidden();
}

bool scrollByPageKey(QWidget *home, QWidget *from, int key) {
  QAbstractScrollArea *target = nullptr;
  for (QWidget *p = from; p && !target; p = p->parentWidget())
    if (auto *a = qobject_cast<QAbstractScrollArea *>(p); a && isList(a) && canScroll(a) && a->isVisible()) target = a;
  if (!target && home) {
    int best = 0;
    for (QAbstractScrollArea *a : home->findChildren<QAbstractScrollArea *>()) {
      if (!isList(a) || !canScroll(a) || !a->isVisible()) continue;
      const int area = a->viewport()->width() * a->viewport()->height();
      if (area > best) {
        best = area;
        target = a;
      }
    }
  }
  if (!target) return false;
  QScrollBar *bar = target->verticalScrollBar();
  switch (key) {
    case Qt::Key_PageUp: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
    case Qt::Key_PageDown: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
    case Qt::Key_Home: bar->setValue(bar->minimum()); break;
    case Qt::Key_End: bar->setValue(bar->maximum()); break;
    default: return false;
  }
  return true;
}

namespace {

// Siblings in the order the eye reads them: side by side (their heights overlap) left to
// right, else top to bottom.
bool readsBefore(const QRect &a, const QRect &b) {
  const int overlap = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top());
  if (overlap > 4) return a.left() != b.left() ? a.left() < b.left() : a.top() < b.top();
  return a.top() < b.top();
}

bool isTabStop(const QWidget *w) {
  return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->focusProxy();
}

// The visible widgets under w in screen order, w's children before their own children.
void screenOrder(QWidget *w, std::vector<QWidget *> &out) {
  std::vector<QWidget *> kids;
  for (QObject *o : w->children()) {
    auto *c = qobject_cast<QWidget *>(o);
    if (!c || c->isWindow() || c->isHidden()) continue;
    // Insertion keeps the made order among widgets the eye cannot tell apart.
    auto at = kids.begin();
    const bool last = c->property(kTabLast).toBool();
    auto before = [&](QWidget *o) {
      const bool oLast = o->property(kTabLast).toBool();
      return last != oLast ? oLast : readsBefore(c->geometry(), o->geometry());
    };
    while (at != kids.end() && !before(*at)) ++at;
    kids.insert(at, c);
  }
  for (QWidget *c : kids) {
    out.push_back(c);
    screenOrder(c, out);
  }
}

}  // namespace

QString focusKey(const QWidget *w) {
  if (!w) return {};
  QString text;
  if (auto *b = qobject_cast<const QAbstractButton *>(w)) text = b->text();
  if (text.isEmpty()) text = w->toolTip();
  return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('|') + w->objectName() + QLatin1Char('|') +
         text;
}

QWidget *findByFocusKey(QWidget *root, const QString &key) {
  if (key.isEmpty()) return nullptr;
  for (QWidget *w : tabStops(root))
    if (focusKey(w) == key) return w;
  return nullptr;
}

std::vector<QWidget *> tabStops(QWidget *root) {
  std::vector<QWidget *> all, stops;
  if (!root || !root->isVisible()) return stops;
  screenOrder(root, all);
  for (QWidget *w : all)
    if (isTabStop(w)) stops.push_back(w);
  return stops;
}

QWidget *nextTabStop(QWidget *root, QWidget *from, bool forward) {
  if (!root || !root->isVisible()) return nullptr;
  std::vector<QWidget *> all;
  screenOrder(root, all);
  // Where from stands among everything shown; a widget that takes no Tab (a list's
  // viewport, the page itself) still has its place.
  auto here = all.end();
  for (QWidget *p = from; p && p != root && here == all.end(); p = p->parentWidget())
    here = std::find(all.begin(), all.end(), p);
  const auto n = static_cast<std::ptrdiff_t>(all.size());
  if (n == 0) return nullptr;
  std::ptrdiff_t i = here == all.end() ? (forward ? -1 : n) : here - all.begin();
  for (std::ptrdiff_t step = 0; step < n; ++step) {
    i = forward ? (i + 1) % n : (i - 1 + n) % n;
    QWidget *w = all[static_cast<size_t>(i)];
    if (w != from && isTabStop(w)) return w;
  }
  return nullptr;
}

bool Navigator::focusNextPrevChild(bool next) {
  // Tab goes in the order of the screen, not the order its widgets were made in (a group
  // opened later, an editor moved between layouts). The page on top and whatever the
  // window lays over it are the window's shown widgets.
  QWidget *win = window();
  if (QWidget *w = nextTabStop(win, QApplication::focusWidget(), next)) {
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return QStackedWidget::focusNextPrevChild(next);
}

void Overlay::keepOpener() {
  QWidget *f = QApplication::focusWidget();
  if (f && f != this && !isAncestorOf(f)) opener_ = f;
}

void Overlay::returnFocus() {
  if (!opener_ || !opener_->isVisible() || !opener_->isEnabled() || opener_->window() != window()) return;
  // Shown again with a ring when the layer was closed from the keyboard.
  opener_->setFocus(Qt::OtherFocusReason);
}

bool Overlay::focusNextPrevChild(bool next) {
  // Tab goes round the layer: the page below is out of reach while it is open.
  if (QWidget *w = nextTabStop(this, QApplication::focusWidget(), next)) {
    w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
  }
  return true;
}

}  // namespace kit
