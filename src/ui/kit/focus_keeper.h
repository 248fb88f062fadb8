#pragma once
// Keys such as Esc and the run keys go to the focused widget. When that widget is
// disabled, hidden or closed and Qt finds no other one, the focus would stay nowhere and
// the keys would be dead until a click: the keeper hands it back to the screen on top.
class QWidget;

namespace kit {

// Installs the keeper on the application once; later calls do nothing.
void installFocusKeeper();
// Where a lost focus goes in a window: the open sheet, else the top page of the window's
// navigator, else the window itself.
QWidget *focusHome(QWidget *window);

// A control that is disabled while its work runs (Check during a check) takes the focus
// back once it is enabled again, when the focus was meanwhile only kept by the screen.
void refocusWhenEnabled(QWidget *w);

}  // namespace kit
