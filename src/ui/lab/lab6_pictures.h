#pragma once
// The pictures of the lab-6 stands (keypad, DHT22, MPU6050, buzzer), drawn in a space
// 480 units wide, and the choice among them.
#include <QPainter>
#include <QSizeF>
#include <functional>
#include <string>

#include "ui/lab/lab4_pictures.h"

namespace sandbox_lab4 {

class KeypadPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

class DhtPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

class MpuPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

class BuzzPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

// The picture of a lab-6 stand at width w: its painter, its height and its description.
struct Lab6Picture {
  std::function<void(QPainter &, QSizeF)> paint;
  double height = 0;
  std::string label;
};
Lab6Picture lab6View(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark, double w);

}  // namespace sandbox_lab4
