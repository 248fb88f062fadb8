#pragma once
// The desktop keyboard on every screen. Tab shows where the focus went with a ring in the
// theme's primary colour (a click leaves none); Enter acts on a focused button as Space
// does; PageUp, PageDown, Home and End that no focused widget took scroll the list the
// focus is in, else the largest list of the sheet or page on top; Tab stays inside an
// open sheet or pop-over.
class QKeyEvent;
class QWidget;

namespace kit {

// Installs the keyboard handling on the application once; later calls do nothing.
void installKeyboardUse();

// Whether w shows the focus ring now.
bool showsFocusRing(const QWidget *w);

// A widget that draws its own focus (a text field, a painted input) sets this property
// to true and gets no ring.
inline constexpr const char *kOwnFocusLook = "ownFocusLook";

// Scrolls by a page key (PageUp, PageDown, Home, End): the nearest list around from that
// can still move, else the largest list inside home. False when the key moved nothing
// because there was no list to move.
bool scrollByPageKey(QWidget *home, QWidget *from, int key);

// The next (or previous) widget that Tab may reach inside root, after from; null when
// root holds none.
QWidget *nextTabStop(QWidget *root, QWidget *from, bool forward);

}  // namespace kit
