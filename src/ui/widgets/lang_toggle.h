#pragma once
// The app-bar button that switches between Russian and English in one press. Its icon is
// a small outlined box with "EN" while the interface is Russian and "RU" while it is English.
#include <QToolButton>

namespace ui::widgets {

class LangToggleButton : public QToolButton {
  Q_OBJECT
 public:
  explicit LangToggleButton(QWidget *parent = nullptr);
  QSize sizeHint() const override { return {40, 40}; }
  QString boxText() const;

 protected:
  void paintEvent(QPaintEvent *) override;
  void showEvent(QShowEvent *e) override;

 private:
  void refresh();
};

}  // namespace ui::widgets
