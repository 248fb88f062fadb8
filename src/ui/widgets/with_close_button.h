#pragma once
// The header strip of the modal sheets: a drag handle in the middle, a close button at the
// right, and the sheet's content below, clipped to the room that is left.
#include <QWidget>

namespace kit {
class IconButton;
}

namespace ui::widgets {

class WithCloseButton : public QWidget {
  Q_OBJECT
 public:
  explicit WithCloseButton(QWidget *content, QWidget *parent = nullptr);
  QWidget *content() const { return content_; }
  kit::IconButton *closeButton() const { return close_; }
  static constexpr int kStripHeight = 48;
  // The height the strip and the whole content want at a width (a scrolling content
  // counts with its inner widget), so that a sheet grows up to its limit before scrolling.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 private:
  QWidget *content_;
  kit::IconButton *close_;
};

}  // namespace ui::widgets
