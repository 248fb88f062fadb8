#pragma once
// The TM1637, MAX7219, HX711 and NEC remote sections of the lab side panel: the rows of
// their view model drawn with the panel's helpers, plus the logic traces, the mass
// slider and the remote's keys (a tap sends one frame, a long press holds the key).
#include <QColor>
#include <QString>
#include <functional>

#include "sandbox/panels/lab7_panel.h"
#include "ui/lab/lab4_draw.h"
#include "ui/lab/lab4_panel.h"

namespace Lab7Panels {

using sandbox_lab4::Ctx;
using sandbox_lab4::Lab4Panel;
using sandbox_lab4::Lab4Section;

inline constexpr int kLongPressMs = 500;

// A trace across the panel's width, 72 high, with 6 of space above.
QWidget *trace7(const sandbox_lab4::LogicTrace &trace);
// A panel row: a slider 0..5000 in 500 steps and the value text at its right.
QWidget *slider7(Lab4Panel &panel, const Ctx &ctx, const QString &label, const QString &valueText,
                 const QColor &accent, std::function<void(double)> onChange, double value);

// The section of a lab-7 stand (tm1637, max7219, hx711, any other the remote).
Lab4Section *lab7Body(Lab4Panel &panel, const Ctx &ctx, const QColor &accent);

// The remote's key buttons shown now (tests): index, label, lit.
struct KeyLook {
  QString label;
  bool lit = false;
};
std::vector<KeyLook> remoteKeys(const Lab4Section *section);

}  // namespace Lab7Panels
