/*
 * Draws schematic symbols with a QPainter held in p_, which has to be set before a drawing method
 * is called. Symbols are placed by their end points or centre, and their wires go through w() and
 * their labels through text(). The methods share the painter and do not restore its pen, brush or
 * font, so the order of calls inside a symbol matters. Text takes one of two paths: it is painted,
 * or, while texts_ is set, appended to a string that identifies the picture.
 */
#include "ui/analog/circuit_ink.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "ui/analog/analog_common.h"
#include "ui/theme/style.h"

namespace sandbox_analog_ui {

using Pt = sandbox_analog::Pt;

namespace {

QPointF qp(Pt p) { return {p.x, p.y}; }
QString q(const std::string &s) { return QString::fromStdString(s); }

}  // namespace

CircuitInk::CircuitInk(const theme::ColorScheme &scheme, bool dark, uint32_t accent) {
  // fromRgba takes the top byte as alpha, as it does for accent below: 0xFF in that byte is
  // opaque, while a value with 0x00 there would draw nothing visible.
  ink_ = QColor::fromRgba(dark ? 0xFFE6E9EF : 0xFF263238);
  wire_ = QColor::fromRgba(dark ? 0xFF8A919E : 0xFF5F6673);
  accent_ = QColor::fromRgba(accent);
  supply_ = QColor::fromRgba(dark ? 0xFFFF8A65 : 0xFFD84315);
  on_ = theme::qcolor(scheme.onSurface);
  muted_ = theme::qcolor(scheme.onSurfaceVariant);
  surface_ = theme::qcolor(scheme.surface);
  error_ = theme::qcolor(scheme.error);
}

// at.y is the vertical middle of the text. at.x is its left edge, centre or right edge, depending
// on align.
void CircuitInk::text(const std::string &s, Pt at, double size, QColor c, int align, int weight, bool mono) {
  QPainter &p = *p_;
  p.setFont(sandbox_analog::pictureFont(size, weight, mono));
  p.setPen(c);
  if (texts_) {
    // Everything the text is drawn with: a pen or font set here reaches the record only
    // with the next drawing, which may set its own first.
    const double where[7] = {at.x, at.y, size, double(align), double(c.rgba()), double(weight), double(mono)};
    // A record is seven raw doubles, the characters and a closing zero byte. The doubles are in
    // the machine's own layout, so compare records within one run and do not store them. Records
    // are appended, so the owner of the string has to empty it between pictures.
    texts_->append(reinterpret_cast<const char *>(where), sizeof where);
    *texts_ += s;
    *texts_ += '\0';
    return;
  }
  const QFontMetricsF fm(p.font());
  const double wd = fm.horizontalAdvance(q(s));
  double x = at.x;
  if (align == kCentre) x -= wd / 2;
  if (align == kRight) x -= wd;
  // The box is symmetric about at.y: size 10 gives a top of at.y - 7.5 and a height of 15. The
  // alignment is already in x, hence AlignLeft whatever align was.
  p.drawText(QRectF(x, at.y - size * 0.55 - 2, wd + 2, size * 1.1 + 4), Qt::AlignLeft | Qt::AlignVCenter, q(s));
}

// Draws one polyline through the points in order. It leaves the wire pen and an empty brush on the
// painter, so callers set their own again afterwards.
void CircuitInk::w(std::initializer_list<Pt> pts) {
  QPainterPath path;
  bool first = true;
  for (Pt pt : pts) {
    if (first) path.moveTo(qp(pt));
    else path.lineTo(qp(pt));
    first = false;
  }
  p_->setPen(QPen(wire_, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p_->setBrush(Qt::NoBrush);
  p_->drawPath(path);
}

void CircuitInk::dot(Pt pt) {
  p_->setPen(Qt::NoPen);
  p_->setBrush(wire_);
  p_->drawEllipse(qp(pt), 2.6, 2.6);
}

void CircuitInk::gnd(Pt pt) {
  p_->setPen(QPen(ink_, 1.6));
  for (auto [dy, hw] : {std::pair{0.0, 9.0}, {3.5, 6.0}, {7.0, 3.0}})
    p_->drawLine(QPointF(pt.x - hw, pt.y + dy), QPointF(pt.x + hw, pt.y + dy));
}

// a must be the upper end, or the left one when horizontal, because its lead runs to the near edge
// of the body. With a = (100, 50), b = (100, 110) and len 26 the middle is 80, the body spans 67
// to 93, and the leads run 50 to 67 and 93 to 110. labelLeft matters only when vertical.
void CircuitInk::res(Pt a, Pt b, const std::string &label, double len, bool labelLeft) {
  const bool vertical = std::fabs(a.x - b.x) < 0.5;
  const Pt m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  QRectF box;
  if (vertical) {
    w({a, {a.x, m.y - len / 2}});
    w({{b.x, m.y + len / 2}, b});
    box = QRectF(m.x - 5, m.y - len / 2, 10, len);
  } else {
    w({a, {m.x - len / 2, a.y}});
    w({{m.x + len / 2, b.y}, b});
    box = QRectF(m.x - len / 2, m.y - 5, len, 10);
  }
  p_->setPen(QPen(ink_, 1.6));
  p_->setBrush(surface_);
  p_->drawRect(box);
  if (vertical && labelLeft) text(label, {m.x - 9, m.y}, 10, on_, kRight);
  else if (vertical) text(label, {m.x + 9, m.y}, 10, on_, kLeft);
  else text(label, {m.x, m.y - 13}, 10, on_, kCentre);
}

void CircuitInk::cap(Pt a, Pt b, const std::string &label, bool on) {
  const bool vertical = std::fabs(a.x - b.x) < 0.5;
  const Pt m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  QColor lead = wire_, plate = ink_;
  double lw = 1.6;
  // A capacitor that is off keeps its place and size and is drawn thinner and half transparent, so
  // the rest of the schematic does not move.
  if (!on) {
    lead = muted_;
    lead.setAlphaF(0.4f);
    plate = muted_;
    plate.setAlphaF(0.45f);
    lw = 1.1;
  }
  p_->setPen(QPen(lead, lw));
  if (vertical) {
    p_->drawLine(qp(a), QPointF(m.x, m.y - 3.5));
    p_->drawLine(QPointF(m.x, m.y + 3.5), qp(b));
    p_->setPen(QPen(plate, 2));
    p_->drawLine(QPointF(m.x - 10, m.y - 3.5), QPointF(m.x + 10, m.y - 3.5));
    p_->drawLine(QPointF(m.x - 10, m.y + 3.5), QPointF(m.x + 10, m.y + 3.5));
    text(label, {m.x + 14, m.y}, 10, on ? on_ : muted_, kLeft);
  } else {
    p_->drawLine(qp(a), QPointF(m.x - 3.5, m.y));
    p_->drawLine(QPointF(m.x + 3.5, m.y), qp(b));
    p_->setPen(QPen(plate, 2));
    p_->drawLine(QPointF(m.x - 3.5, m.y - 10), QPointF(m.x - 3.5, m.y + 10));
    p_->drawLine(QPointF(m.x + 3.5, m.y - 10), QPointF(m.x + 3.5, m.y + 10));
    text(label, {m.x, m.y - 17}, 10, on ? on_ : muted_, kCentre);
  }
}

// Drawn vertically and pointing down the page: a is the upper, anode end and b the cathode, whose
// bar is at the tip.
void CircuitInk::diode(Pt a, Pt b, const std::string &name) {
  const Pt m{(a.x + b.x) / 2, (a.y + b.y) / 2};
  w({a, {a.x, m.y - 6}});
  w({{b.x, m.y + 6}, b});
  QPainterPath tri;
  tri.moveTo(m.x - 7, m.y - 6);
  tri.lineTo(m.x + 7, m.y - 6);
  tri.lineTo(m.x, m.y + 6);
  tri.closeSubpath();
  p_->setPen(QPen(ink_, 1.6));
  p_->setBrush(surface_);
  p_->drawPath(tri);
  p_->drawLine(QPointF(m.x - 7, m.y + 6), QPointF(m.x + 7, m.y + 6));
  text(name, {m.x - 12, m.y}, 9, on_, kRight);
}

void CircuitInk::bjt(Pt c, bool flip, const std::string &name, bool pnp, bool mirror) {
  // Multiplying the x offsets by m reflects the symbol about its centre. The wires have to meet it
  // at c.x - 34m for the base and at (c.x + 12m, c.y ± 34) for the other two legs.
  const double m = mirror ? -1 : 1;
  p_->setPen(QPen(ink_, 1.6));
  p_->setBrush(surface_);
  p_->drawEllipse(qp(c), 22, 22);
  w({{c.x - 34 * m, c.y}, {c.x - 8 * m, c.y}});
  p_->setPen(QPen(ink_, 2.4));
  p_->drawLine(QPointF(c.x - 8 * m, c.y - 12), QPointF(c.x - 8 * m, c.y + 12));
  p_->setPen(QPen(ink_, 1.6));
  const Pt up0{c.x - 8 * m, c.y - 6}, up1{c.x + 12 * m, c.y - 34}, dn0{c.x - 8 * m, c.y + 6}, dn1{c.x + 12 * m, c.y + 34};
  p_->drawLine(qp(up0), qp(up1));
  p_->drawLine(qp(dn0), qp(dn1));
  // The arrow on the emitter leg, away from the base (NPN) or toward it (PNP).
  const Pt e0 = flip ? up0 : dn0, e1 = flip ? up1 : dn1;
  const double dx = e1.x - e0.x, dy = e1.y - e0.y, len = std::hypot(dx, dy);
  const double ux = dx / len, uy = dy / len;
  // The tip is measured along the leg from its base end: 22 units out for NPN, 8 for PNP. (sx, sy)
  // points from the tip to the tail, so the head is 7 long and 3.5 wide to either side.
  const Pt tip = pnp ? Pt{e0.x + ux * 8, e0.y + uy * 8} : Pt{e0.x + ux * 22, e0.y + uy * 22};
  const double sx = pnp ? ux : -ux, sy = pnp ? uy : -uy;
  QPainterPath head;
  head.moveTo(qp(tip));
  head.lineTo(tip.x + sx * 7 - sy * 3.5, tip.y + sy * 7 + sx * 3.5);
  head.lineTo(tip.x + sx * 7 + sy * 3.5, tip.y + sy * 7 - sx * 3.5);
  head.closeSubpath();
  p_->setBrush(ink_);
  p_->drawPath(head);
  text(name, {c.x + 26 * m, c.y + (flip ? -12 : 12)}, 8.5, muted_, mirror ? kRight : kLeft);
}

void CircuitInk::port(Pt pt, const std::string &label, bool right) {
  p_->setPen(QPen(accent_, 1.8));
  // The fill covers the end of a wire already drawn to pt, so draw the wires before the terminal.
  p_->setBrush(surface_);
  p_->drawEllipse(qp(pt), 4, 4);
  if (right) text(label, {pt.x + 8, pt.y}, 10, accent_, kLeft, 800);
  else text(label, {pt.x, pt.y - 13}, 10, accent_, kCentre, 800);
}

void CircuitInk::supply(Pt pt, const std::string &label, bool right) {
  p_->setPen(QPen(supply_, 1.8));
  p_->setBrush(surface_);
  p_->drawEllipse(qp(pt), 3.5, 3.5);
  if (right) text(label, {pt.x + 7, pt.y}, 10, supply_, kLeft, 700);
  else text(label, {pt.x - 7, pt.y}, 10, supply_, kRight, 700);
}

}  // namespace sandbox_analog_ui
