#pragma once
// Work that must wait until a widget has been painted once (the start target, the home
// widgets' sync): the callback runs from the event loop right after the widget's first
// paint, so the frame is on screen before it.
#include <QWidget>
#include <functional>

namespace kit {

void afterFirstFrame(QWidget *w, std::function<void()> callback);

}  // namespace kit
