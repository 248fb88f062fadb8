/*
 * Keeps a window's place between runs as one preference string. save encodes the normal rectangle
 * and the maximised flag; restore decodes them and fits the rectangle to a screen that is present
 * now.
 */
#include "ui/app/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringList>
#include <QWidget>
#include <algorithm>

#include "base/prefs.h"

namespace ui::window_place {

std::string encode(const Placement &p) {
  return QStringLiteral("%1,%2,%3,%4,%5")
      .arg(p.normal.x())
      .arg(p.normal.y())
      .arg(p.normal.width())
      .arg(p.normal.height())
      .arg(p.maximised ? 1 : 0)
      .toStdString();
}

// Takes "100,50,1200,800,1" as x, y, width, height and maximised. Negative positions pass, since a
// screen may lie left of or above the primary one.
std::optional<Placement> decode(const std::string &text) {
  const QStringList parts = QString::fromStdString(text).split(',');
  if (parts.size() != 5) return std::nullopt;
  int v[5];
  for (int i = 0; i < 5; ++i) {
    bool ok = false;
    v[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (v[2] <= 0 || v[3] <= 0 || (v[4] != 0 && v[4] != 1)) return std::nullopt;
  return Placement{QRect(v[0], v[1], v[2], v[3]), v[4] == 1};
}

QRect fitInside(const QRect &rect, const QRect &screen) {
  if (screen.isEmpty()) return rect;
  // Shrinking comes first: std::clamp needs its lower bound not above the upper one. On a 1920
  // wide screen at 0, a window 800 wide at 1800 moves to 1919 + 1 - 800 = 1120, as QRect's right()
  // is the last pixel inside.
  QRect r(rect.topLeft(), rect.size().boundedTo(screen.size()));
  r.moveLeft(std::clamp(r.left(), screen.left(), screen.right() + 1 - r.width()));
  r.moveTop(std::clamp(r.top(), screen.top(), screen.bottom() + 1 - r.height()));
  return r;
}

namespace {

QRect availableFor(const QRect &rect) {
  QScreen *s = QGuiApplication::screenAt(rect.center());
  if (!s) s = QGuiApplication::primaryScreen();
  return s ? s->availableGeometry() : QRect();
}

}  // namespace

void restore(QWidget *window, const base::PrefStore &prefs) {
  std::optional<Placement> p;
  if (auto text = prefs.getString(kPrefKey)) p = decode(*text);
  const QRect want = p ? p->normal : window->geometry();
  // Set before maximising, so that leaving the maximised state returns to this rectangle.
  window->setGeometry(fitInside(want, availableFor(want)));
  if (p && p->maximised) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

bool save(const QWidget *window, base::PrefStore &prefs) {
  const bool maximised = window->isMaximized();
  const QRect normal = maximised || window->isFullScreen() ? window->normalGeometry() : window->geometry();
  // Returns without writing, so an earlier saved place stays.
  if (normal.isEmpty()) return false;
  return prefs.setString(kPrefKey, encode({normal, maximised}));
}

}  // namespace ui::window_place
