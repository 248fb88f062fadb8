#pragma once
// The mouse wheel over a drop-down, slider or spin box that sits in a scrolling panel
// scrolls the panel, unless that control has the keyboard focus: a student who wheels
// down a column of settings must not change one on the way.
class QWidget;

namespace kit {

// Installs the guard on the application once; later calls do nothing.
void installWheelGuard();
// True when the wheel over w would be taken from it for the panel around it.
bool wheelGuarded(const QWidget *w);

}  // namespace kit
