#pragma once
// The board picture: the BluePill with its PC13 and PA8 LEDs, the PB12 button and the
// display of the stand, drawn in a 480 × 360 frame scaled to the width.
#include <QRectF>
#include <QWidget>

#include "sandbox/session.h"

namespace ui::sb {

// Geometry in the 480 × 360 frame.
QRectF boardButtonRect();
QRectF boardPc13Rect();
QRectF boardPa8Rect();

class BoardView : public QWidget {
  Q_OBJECT
 public:
  BoardView(::sandbox::SandboxSession &session, QWidget *parent = nullptr);
  QSize sizeHint() const override { return {480, 360}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 360 / 480; }
  double scale() const;

 signals:
  void buttonChanged();

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

 private:
  ::sandbox::SandboxSession &s_;
};

}  // namespace ui::sb
