#pragma once
// The drawing helpers and colours of the lab-3 pictures and panel: a painter's strokes,
// tags, ground and resistor symbols, texts and boxes in design units, the stand accent
// and the voltage colour of a bus line.
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "board/stand.h"

namespace sandbox_lab3 {

// The stand's colour from its look for the dark or the light theme.
QColor accent(sandbox::Stand stand, bool dark);
// a→b by t in 0..1 (clamped), every channel linearly.
QColor blend(QColor a, QColor b, double t);
// A line's colour by its voltage: grey at 0 V to the accent at 3.3 V.
QColor voltColor(double volts, bool dark, QColor accent);
// A font of a design size (pixels before the picture's scale).
QFont font(double size, bool mono = false, int weight = QFont::Normal);

// How a text is set; chained: TextOpt().centred().colour(c).
struct TextOpt {
  bool isCentred = false;
  QColor col;  // invalid: the painter's text colour
  bool isMono = false;
  double wrapAt = 0;  // wrap at this width when above zero
  bool isRight = false;  // end at the point
  int wt = QFont::Normal;
  TextOpt &centred() { return isCentred = true, *this; }
  TextOpt &colour(QColor c) { return col = c, *this; }
  TextOpt &mono() { return isMono = true, *this; }
  TextOpt &maxWidth(double w) { return wrapAt = w, *this; }
  TextOpt &right() { return isRight = true, *this; }
  TextOpt &weight(int w) { return wt = w, *this; }
};

class Draw {
 public:
  Draw(QPainter &p, QColor text) : p_(p), text_(text) {}

  QPen stroke(QColor c, double width) const;
  void tag(const QString &text, QPointF centre, QColor colour);
  void ground(QPointF at, QColor colour);
  void resistorV(QPointF top, QColor colour, double length);
  void text(const QString &text, QPointF at, double size, const TextOpt &o = TextOpt());
  void box(const QRectF &r, QColor fill, QColor border);

 protected:
  QPainter &p_;
  QColor text_;
};

}  // namespace sandbox_lab3
