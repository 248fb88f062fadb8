#pragma once
// The window's size, position and maximised state across runs (the "ui.window"
// preference, "x,y,width,height,maximised"), always placed inside the available screen.
#include <QRect>
#include <optional>
#include <string>

class QWidget;

namespace base {
class PrefStore;
}

namespace ui::window_place {

inline constexpr const char *kPrefKey = "ui.window";

struct Placement {
  QRect normal;  // the geometry when not maximised
  bool maximised = false;
};

std::string encode(const Placement &p);
// None for anything that is not five whole numbers with a positive size.
std::optional<Placement> decode(const std::string &text);
// rect moved and, when larger, shrunk so that it lies inside screen.
QRect fitInside(const QRect &rect, const QRect &screen);

// Gives window the stored placement, or keeps its own; either way inside the screen.
void restore(QWidget *window, const base::PrefStore &prefs);
// Stores window's placement; false when the store refused it.
bool save(const QWidget *window, base::PrefStore &prefs);

}  // namespace ui::window_place
