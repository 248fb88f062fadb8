#pragma once
// The desktop keyboard on every screen. Tab shows where the focus went with a ring in the
// theme's primary colour (a click leaves none); Enter acts on a focused button as Space
// does; PageUp, PageDown, Home and End that no focused widget took scroll the list the
// focus is in, else the largest list of the sheet or page on top; Tab stays inside an
// open sheet or pop-over.
#include <vector>

class QKeyEvent;
class QString;
class QWidget;

namespace kit {

// Installs the keyboard handling on the application once; later calls do nothing.
void installKeyboardUse();

// Whether w shows the focus ring now.
bool showsFocusRing(const QWidget *w);

// A widget that draws its own focus (a text field, a painted input) sets this property
// to true and gets no ring.
inline constexpr const char *kOwnFocusLook = "ownFocusLook";

// A widget with this property true comes after its siblings in the Tab order wherever it
// lies (a sheet's close strip above the options).
inline constexpr const char *kTabLast = "tabLast";

// Scrolls by a page key (PageUp, PageDown, Home, End): the nearest list around from that
// can still move, else the largest list inside home. False when the key moved nothing
// because there was no list to move.
bool scrollByPageKey(QWidget *home, QWidget *from, int key);

// The next (or previous) widget that Tab may reach inside root, after from, in the order
// the screen reads (rows left to right, columns in turn, a column top to bottom), round
// from the last to the first; null when root holds none.
QWidget *nextTabStop(QWidget *root, QWidget *from, bool forward);
// What names a control across a rebuild of its page: its kind, name and text. Empty for
// none.
QString focusKey(const QWidget *w);
// The shown control inside root with that key; null when there is none.
QWidget *findByFocusKey(QWidget *root, const QString &key);
// Every widget Tab may reach inside root, in that order.
std::vector<QWidget *> tabStops(QWidget *root);

}  // namespace kit
