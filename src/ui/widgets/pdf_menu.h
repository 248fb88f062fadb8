#pragma once
// The app-bar menu of the two PDF documents on the maker's site.
#include "ui/kit/icons.h"

class QMenu;

namespace ui::widgets {

class PdfMenuButton : public kit::IconButton {
  Q_OBJECT
 public:
  explicit PdfMenuButton(QWidget *parent = nullptr);
  QMenu *menu() const { return menu_; }
  bool isMenuOpen() const;
  // Opens the menu when it is closed, closes it when it is open.
  void toggleMenu();
  // Chooses item 0 (the course) or 1 (the register maps).
  void choose(int item);

 protected:
  void enterEvent(QEnterEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void rebuild();
  QMenu *menu_;
};

}  // namespace ui::widgets
