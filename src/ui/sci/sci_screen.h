#pragma once
// The scientific calculator alone on a screen, with its title bar and report button.
#include <QWidget>

#include "ui/sci/sci_calc_widget.h"

namespace ui::sci {

// The calculator on a scrolling page that fits its keypad to the visible height, made
// with the language, the protocols group's accent and the dark key look: the solo
// screen's body and the calculators screen's scientific tab.
QWidget *sciPage(bool dark, SciCalcView **view = nullptr, QWidget *parent = nullptr);

class SciScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SciScreen(QWidget *parent = nullptr);
  SciCalcView *view() const { return view_; }

 private:
  SciCalcView *view_ = nullptr;
};

}  // namespace ui::sci
