/*
 * Holds the shared drawing vocabulary of the lab-3 pictures: colour mixing, fonts and a few
 * circuit symbols painted through the QPainter that Draw keeps by reference. The symbol methods
 * set the pen and brush they need and do not put the old ones back, so a caller sets its own again
 * before drawing more. Text sizes go through font(), which may enlarge them for a small picture.
 */
#include "ui/lab/lab3_draw.h"

#include "ui/kit/picture_text.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace sandbox_lab3 {

QColor accent(sandbox::Stand stand, bool dark) {
  return theme::qcolor(ui::sb::standLook(stand, dark ? theme::Brightness::dark : theme::Brightness::light).color);
}

QColor blend(QColor a, QColor b, double t) {
  // A NaN or infinite t counts as 0 and gives a, because std::clamp would let NaN through to
  // lround. Halfway from 0 to 255 is 127.5, which rounds to 128.
  t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
  auto mix = [t](int x, int y) { return int(std::lround(x + (y - x) * t)); };
  return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

QColor voltColor(double volts, bool dark, QColor accentColour) {
  return blend(QColor::fromRgba(dark ? 0xFF8A919E : 0xFF5F6673), accentColour, volts / 3.3);
}

QFont font(double size, bool mono, int weight) {
  QFont f(mono ? theme::kMonoFamily : theme::kSansFamily);
  // Whole pixels; raised in a small picture, up rather than to the nearest.
  const double s = kit::pictureTextSize(size);
  // The 1e-6 keeps a raised size such as 11.0000001 at 11 instead of 12. A size that is not raised
  // rounds to nearest, so 8.5 becomes 9. Qt needs a pixel size above zero, hence the floor of 1.
  f.setPixelSize(std::max(1, s > size ? int(std::ceil(s - 1e-6)) : int(std::lround(size))));
  f.setWeight(QFont::Weight(weight));
  return f;
}

QPen Draw::stroke(QColor c, double width) const {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

void Draw::tag(const QString &text, QPointF centre, QColor colour) {
  const QFont f = font(9, true, 800);
  const QFontMetricsF fm(f);
  const double w = fm.horizontalAdvance(text) + 8, h = fm.height() + 4;
  const QRectF r(centre.x() - w / 2, centre.y() - h / 2, w, h);
  p_.setPen(Qt::NoPen);
  p_.setBrush(colour);
  p_.drawRoundedRect(r, 3, 3);
  p_.setFont(f);
  p_.setPen(Qt::black);
  p_.drawText(r, Qt::AlignCenter, text);
}

void Draw::ground(QPointF at, QColor colour) {
  p_.setPen(stroke(colour, 1.4));
  p_.drawLine(QPointF(at.x() - 7, at.y()), QPointF(at.x() + 7, at.y()));
  p_.setPen(stroke(colour, 1.2));
  p_.drawLine(QPointF(at.x() - 4, at.y() + 3), QPointF(at.x() + 4, at.y() + 3));
  p_.setPen(stroke(colour, 1.0));
  p_.drawLine(QPointF(at.x() - 1.5, at.y() + 6), QPointF(at.x() + 1.5, at.y() + 6));
}

void Draw::resistorV(QPointF top, QColor colour, double length) {
  // A quarter of the length is lead, half is body and a quarter is lead, so the symbol ends
  // exactly at top.y + length.
  const double q = length / 4;
  p_.setPen(stroke(colour, 1.4));
  p_.setBrush(Qt::NoBrush);
  p_.drawLine(top, QPointF(top.x(), top.y() + q));
  p_.drawRect(QRectF(top.x() - 5, top.y() + q, 10, 2 * q));
  p_.drawLine(QPointF(top.x(), top.y() + 3 * q), QPointF(top.x(), top.y() + length));
}

void Draw::text(const QString &text, QPointF at, double size, const TextOpt &o) {
  const QFont f = font(size, o.isMono, o.wt);
  const QFontMetricsF fm(f);
  p_.setFont(f);
  p_.setPen(o.col.isValid() ? o.col : text_);
  if (o.wrapAt > 0) {
    // The huge height lets the width alone decide the wrapping. Wrapped text starts at at.x, and
    // the centred and right options have no effect on it.
    const QRectF box = fm.boundingRect(QRectF(0, 0, o.wrapAt, 1e6), Qt::TextWordWrap, text);
    p_.drawText(QRectF(at.x(), at.y() - size * 0.55, o.wrapAt, box.height() + 2), Qt::TextWordWrap, text);
    return;
  }
  const double w = fm.horizontalAdvance(text), h = size * 1.1;
  double x = at.x();
  if (o.isCentred) x -= w / 2;
  else if (o.isRight) x -= w;
  p_.drawText(QRectF(x, at.y() - h / 2 - 2, w + 2, h + 4), Qt::AlignLeft | Qt::AlignVCenter, text);
}

void Draw::box(const QRectF &r, QColor fill, QColor border) {
  p_.setPen(stroke(border, 1.2));
  p_.setBrush(fill);
  p_.drawRoundedRect(r, 6, 6);
}

}  // namespace sandbox_lab3
