#pragma once
// Stand-ins for screens that are not built yet: a page that says so instead of a crash,
// and the home entry, which leads to the settings, the PDF menu and the other screens.
#include <QWidget>
#include <utility>
#include <vector>

#include "ui/screens/screens.h"

class QLabel;
class QPushButton;

namespace kit {
class AppBar;
}

namespace ui::screens {

class ComingPage : public QWidget {
  Q_OBJECT
 public:
  explicit ComingPage(ScreenId id, QWidget *parent = nullptr);
  ScreenId screen() const { return id_; }
  void refresh();

 private:
  ScreenId id_;
  kit::AppBar *bar_;
  QLabel *text_;
};

class HomeEntry : public QWidget {
  Q_OBJECT
 public:
  explicit HomeEntry(const ScreenArgs &args, QWidget *parent = nullptr);
  void refresh();

 protected:
  void showEvent(QShowEvent *e) override;

 private:
  void open(ScreenId id);
  ScreenArgs args_;
  bool started_ = false;
  kit::AppBar *bar_;
  QLabel *title_, *stamp_, *note_;
  std::vector<std::pair<ScreenId, QPushButton *>> buttons_;
};

// The screen's name in the current language.
QString screenTitle(ScreenId id);

}  // namespace ui::screens
