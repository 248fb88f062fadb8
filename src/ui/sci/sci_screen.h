#pragma once
// The scientific calculator alone on a screen, with its title bar and report button.
#include <QWidget>

#include "ui/sci/sci_calc_widget.h"

namespace ui::sci {

class SciScreen : public QWidget {
  Q_OBJECT
 public:
  explicit SciScreen(QWidget *parent = nullptr);
  SciCalcView *view() const { return view_; }

 private:
  SciCalcView *view_ = nullptr;
};

}  // namespace ui::sci
