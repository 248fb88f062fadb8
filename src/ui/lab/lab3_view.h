#pragma once
// The board card's picture on the lab-3 stands: the I2C bus, the OLED glass with its pin
// caption, or the ADC input chain. The widgets stay for the stand and repaint from the
// session's board on every refresh.
#include <QWidget>
#include <vector>

#include "board/stand.h"
#include "l10n/l10n.h"

namespace sandbox {
class SandboxSession;
}

namespace sandbox_lab3 {

// The height of the lab-3 picture of a stand at a width (the board card holds it).
double pictureHeight(sandbox::Stand stand, double width);

// A picture as wide as its space and `factor` times as high.
class PictureBox : public QWidget {
 public:
  PictureBox(sandbox::SandboxSession &session, Lang lang, double factor, QWidget *parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }
  std::vector<int> probes() const;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  sandbox::SandboxSession &s_;
  Lang lang_;
  double factor_;
};

// The display module, at most 640 wide and 0.62 times as high, centred, with its caption.
class OledGlass : public QWidget {
 public:
  OledGlass(sandbox::SandboxSession &session, Lang lang, QWidget *parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override { return {480, heightForWidth(480)}; }
  // The module's rectangle inside the widget.
  QRectF moduleRect() const;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  sandbox::SandboxSession &s_;
  Lang lang_;
};

class Lab3View : public QWidget {
 public:
  Lab3View(sandbox::SandboxSession &session, Lang lang, QWidget *parent = nullptr);
  void refresh();
  QWidget *picture() const { return picture_; }

 private:
  QWidget *picture_ = nullptr;
};

}  // namespace sandbox_lab3
