#pragma once
// The pictures of the TM1637, MAX7219, HX711 and NEC remote stands, drawn in a space
// 480 units wide, and the view's choice among them.
#include <QPainter>
#include <QPointF>
#include <QSizeF>
#include <functional>
#include <string>

#include "l10n/l10n.h"
#include "ui/lab/lab4_pictures.h"

namespace sandbox {
class Board;
}

namespace sandbox_lab4 {

class TmPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;
  // One digit 40 × 78 from its top-left origin: segments a..g from bits 0..6.
  static void seg7(QPainter &p, QPointF origin, int bits, const QColor &lit);

 protected:
  void draw(QPainter &p) override;
};

class MxPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

class HxPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

class IrPainter : public Lab4Picture {
 public:
  using Lab4Picture::Lab4Picture;

 protected:
  void draw(QPainter &p) override;
};

// What the view shows on a lab-7 stand: the picture, its height and the description.
struct Lab7View {
  std::function<void(QPainter &, QSizeF)> paint;
  double height = 0;
  std::string description;
};
Lab7View lab7View(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark, double w);
// Registers the four pictures and the drawn remote's keys with the view (done at start-up).
void installLab7Pictures();

}  // namespace sandbox_lab4
