/*
 * Paints the pictures of two stands with QPainter: the transistor-switch schematic with its live
 * voltages and currents, and the MOSFET bench's characteristic plots and reverse-polarity circuit.
 * Each widget's refresh updates the accessible name and requests a repaint, and paintEvent then
 * builds a short-lived painter object from the current theme. The switch view advances its
 * simulation in refresh, so painting reads a state that was already synced. The MOSFET view keeps
 * the layer that holds the fixed part of the output plot from one paint to the next.
 */
#include "ui/analog/sw_views.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <algorithm>
#include <cmath>

#include "analog/mos_modes.h"
#include "analog/tr_switch_sim.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/panels/mos_modes_panel.h"
#include "sandbox/texts/mos_modes_texts.h"
#include "sandbox/texts/tr_switch_texts.h"
#include "sandbox/panels/tr_switch_panel.h"
#include "ui/analog/analog_common.h"
#include "ui/kit/text_advance.h"
#include "ui/sandbox/board_view.h"
#include "ui/theme/style.h"

namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }

enum class Align { left, centre, right };


// Text with its top left at the point (centre/right move it left; `vcentre` centres it on y).
void textAt(QPainter &p, const std::string &s, QPointF at, const QColor &c, double size, int weight = QFont::Normal,
            Align align = Align::left, bool mono = false, bool vcentre = false) {
  // The same font serves for measuring and drawing, otherwise centred and right-aligned text would
  // land off its anchor.
  const QFont f = sandbox_analog::pictureFont(size, weight, mono);
  p.setFont(f);
  const QFontMetricsF fm(f);
  const QString t = q(s);
  const double w = kit::textAdvance(f, t);
  double x = at.x();
  if (align == Align::centre) x -= w / 2;
  if (align == Align::right) x -= w;
  double y = at.y();
  if (vcentre) y -= fm.height() / 2;
  p.setPen(c);
  // drawText with a point takes the baseline, so the ascent is added to turn the top edge into it.
  p.drawText(QPointF(x, y + fm.ascent()), t);
}

// Round caps and joins let wires drawn as separate lines meet at corners without notches.
QPen stroke(const QColor &c, double w) {
  QPen pen(c, w);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// A soft disc: full colour out to 0.55 of the gradient's radius, which is 0.88 r, then a fade to
// transparent at 1.6 r. The fade ends in the same hue with zero alpha, so the edge does not shift
// in colour.
void glow(QPainter &p, QPointF c, double r, QColor col, double opacity) {
  // Written as a negation so that a NaN opacity returns here too, as a zero or negative one does.
  if (!(opacity > 0)) return;
  QRadialGradient g(c, r * 1.6);
  QColor in = col;
  in.setAlphaF(std::clamp(opacity, 0.0, 1.0));
  QColor out = col;
  out.setAlphaF(0);
  g.setColorAt(0, in);
  g.setColorAt(0.55, in);
  g.setColorAt(1, out);
  p.setPen(Qt::NoPen);
  p.setBrush(g);
  p.drawEllipse(c, r * 1.6, r * 1.6);
}

}  // namespace

// --- The transistor switch ---

namespace sandbox_tr_switch {

using sandbox::tr_switch::TrClamp;
using sandbox::tr_switch::TrRegion;
using sandbox::tr_switch::TrSwitchSim;

namespace {

// Draws one frame of the schematic on a fixed sheet of 480 by 360 units; coordinates below are in
// those units, with y growing downwards. An instance is made for a single paint. Later shapes
// cover earlier ones, so the order of calls matters: glows go behind symbols, and filled bodies
// hide the ends of their leads.
class SchemePainter {
 public:
  SchemePainter(TrSwitchSim &sim, const L10n &l10n, const theme::ColorScheme &scheme, bool dark,
                const std::vector<int> &probes)
      : sim(sim), t(l10n), scheme(scheme), dark(dark), probes(probes) {
    paper = QColor::fromRgba(dark ? 0xFF1E2128 : 0xFFF7F5EF);
    ink = QColor::fromRgba(dark ? 0xFFB8BEC9 : 0xFF39404C);
    amber = QColor::fromRgba(0xFFFFA000);
  }

  // The scale comes from the width alone: 960 pixels give k = 2 and a sheet 720 high. The caller
  // has to pass a size in the 4:3 proportion, or the lower part falls outside it.
  void paint(QPainter &p, QSizeF size) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double k = size.width() / 480;
    p.scale(k, k);
    const sandbox_analog::PictureScale readable(k);
    p.setPen(Qt::NoPen);
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(0, 0, 480, 360), 8, 8);
    // The operating point and the statistics are taken once and handed down, so the chips, the
    // heat glow and the readings beside the transistor belong to the same moment.
    const auto op = sim.op();
    const auto st = sim.stats();
    const auto &b = sim.bench;
    drawMcu(p);
    if (b.mode == TrMode::highSide) drawHighSide(p, op, st);
    else drawLowSide(p, op, st);
    label(p, t.trMode(b.mode), {12, 10}, plain(), 12.5, 800);
    chip(p, t.trRegion(op.region, b.mode == TrMode::npnLed), {12, 30}, Qt::white,
         QColor::fromRgba(regionColour(op.region, dark)));
    // Rounding noise below a microwatt reads 0, as in the panel's tiles.
    chip(p, "P " + sandbox::formatSi("W", st.pAvg < 1e-6 ? 0.0 : st.pAvg), {12, 54}, plain(),
         QColor::fromRgba(dark ? 0xFF2B2F36 : 0xFFE6E2D6));
    // Probe marks come last, so that no wire or filled body covers a ring or its tag.
    drawProbes(p);
    p.restore();
  }

 private:
  QColor plain() const { return theme::qcolor(scheme.onSurface); }
  // A zero colour counts as unset, so the muted text then takes the ordinary text colour.
  QColor muted() const { return theme::qcolor(scheme.onSurfaceVariant ? scheme.onSurfaceVariant : scheme.onSurface); }
  double pinV() const { return sim.pinHigh ? 3.3 : 0.0; }

  // The meaning of y depends on the alignment: for left and centre it is the top of the text, for
  // right-aligned text it is the middle. Changing the alignment of a label therefore also moves it
  // by half a line.
  void label(QPainter &p, const std::string &s, QPointF at, const QColor &c, double size, int weight = 400,
             Align a = Align::left, bool mono = false) {
    textAt(p, s, at, c, size, weight, a, mono, a == Align::right);
  }
  // The box is measured with the font that the text is drawn in. The 10 and 6 added to it are
  // twice the text's offset of 5 and 3, so the margins are equal on opposite sides.
  void chip(QPainter &p, const std::string &s, QPointF at, const QColor &fg, const QColor &bg) {
    const QFont f = sandbox_analog::pictureFont(9.5, 700, true);
    const QFontMetricsF fm(f);
    const QRectF r(at, QSizeF(kit::textAdvance(f, q(s)) + 10, fm.height() + 6));
    p.setPen(Qt::NoPen);
    p.setBrush(bg);
    p.drawRoundedRect(r, 4, 4);
    textAt(p, s, at + QPointF(5, 3), fg, 9.5, 700, Align::left, true);
  }
  void volt(QPainter &p, double v, QPointF at, Align a = Align::left) {
    textAt(p, voltText(v), at, muted(), 9.5, 400, a, true, a == Align::right);
  }
  // Draws a polyline, tinted by its voltage when one is given. Up to 2 V, and without a voltage,
  // it stays in plain ink; above that it blends towards amber in proportion to v / 12. A 5 V wire
  // is thus about 42 % amber, and from 12 V up the colour is full amber.
  void wire(QPainter &p, std::vector<QPointF> pts, std::optional<double> v = std::nullopt) {
    QColor c = ink;
    double w = 1.6;
    if (v && *v > 2) {
      const double f = std::min(*v / 12, 1.0);
      c = QColor::fromRgbF(ink.redF() + (amber.redF() - ink.redF()) * f, ink.greenF() + (amber.greenF() - ink.greenF()) * f,
                           ink.blueF() + (amber.blueF() - ink.blueF()) * f);
      w = 2.0;
    }
    p.setPen(stroke(c, w));
    p.setBrush(Qt::NoBrush);
    for (size_t i = 1; i < pts.size(); ++i) p.drawLine(pts[i - 1], pts[i]);
  }
  // Centres a body of 34 by 11 units between the two ends and runs leads to it; min and max let
  // the ends come in either order. From (92, 250) to (214, 250) the centre is x 153, so the body
  // spans 136 to 170. Ends closer than 34 units are overlapped by the body.
  void res(QPainter &p, QPointF a, QPointF bb, std::optional<double> v, const std::string &text = {}, bool left = false) {
    const QPointF c = (a + bb) / 2;
    // The tolerance keeps ends that differ by a rounding error in x counted as vertical;
    // everything else is drawn as horizontal at the mean y.
    const bool upright = std::fabs(a.x() - bb.x()) < 0.1;
    const QRectF body = upright ? QRectF(c.x() - 5.5, c.y() - 17, 11, 34) : QRectF(c.x() - 17, c.y() - 5.5, 34, 11);
    if (upright) {
      wire(p, {a, {c.x(), std::min(a.y(), bb.y()) < c.y() ? body.top() : body.bottom()}}, v);
      wire(p, {{c.x(), body.bottom()}, {c.x(), std::max(a.y(), bb.y())}}, v);
      wire(p, {{c.x(), std::min(a.y(), bb.y())}, {c.x(), body.top()}}, v);
    } else {
      wire(p, {{std::min(a.x(), bb.x()), c.y()}, {body.left(), c.y()}}, v);
      wire(p, {{body.right(), c.y()}, {std::max(a.x(), bb.x()), c.y()}}, v);
    }
    p.setPen(stroke(ink, 1.6));
    // The paper fill hides whatever was drawn under the body, so glows, dots and crossing wires
    // that should stay visible have to be drawn after it.
    p.setBrush(paper);
    p.drawRect(body);
    if (text.empty()) return;
    if (!upright) label(p, text, {c.x(), c.y() - 15 - 10}, plain(), 9.5, 600, Align::centre);
    else if (left) label(p, text, {c.x() - 10, c.y()}, plain(), 9.5, 600, Align::right);
    else label(p, text, {c.x() + 10, c.y() - 6}, plain(), 9.5, 600);
  }
  void dot(QPainter &p, QPointF at) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(at, 2.6, 2.6);
  }
  void ground(QPainter &p, QPointF at) {
    p.setPen(stroke(ink, 1.6));
    p.drawLine(at, at + QPointF(0, 8));
    p.drawLine(at + QPointF(-12, 8), at + QPointF(12, 8));
    p.drawLine(at + QPointF(-8, 11.5), at + QPointF(8, 11.5));
    p.drawLine(at + QPointF(-4, 15), at + QPointF(4, 15));
  }
  // The supply rail lies at y 96 in every circuit, and the loads start from that height. The LED
  // and open-drain circuits are marked 5 V, the others 12 V; the figure here is for the label and
  // does not feed the simulation.
  void rail(QPainter &p, double x1, double x2) {
    const double v = sim.bench.mode == TrMode::npnLed || sim.bench.mode == TrMode::openDrain ? 5 : 12;
    p.setPen(stroke(amber, 2.4));
    p.drawLine(QPointF(x1, 96), QPointF(x2, 96));
    label(p, "+" + std::to_string(int(v)) + " V", {x1 - 6, 96}, amber, 11, 800, Align::right);
  }
  // Has to be called before the transistor's symbol, so that the glow lies behind its lines.
  void heat(QPainter &p, QPointF c, double r, double pAvg) {
    const double o = heatOpacity(sim.bench.mode, pAvg);
    if (o > 0) glow(p, c, r, QColor::fromRgba(0xFFFF3D00), o);
  }
  // Returns the output leads' ends (upper, lower).
  std::pair<QPointF, QPointF> npn(QPainter &p, QPointF at) {
    // The given point is the outer end of the base lead. The other two leads end 26 units to the
    // right, 22 above and 22 below, and callers attach their wires there.
    const double x = at.x(), y = at.y();
    p.setPen(stroke(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x + 24, y), 19, 19);
    p.drawLine(at, QPointF(x + 14, y));
    p.setPen(stroke(ink, 2.6));
    p.drawLine(QPointF(x + 14, y - 10), QPointF(x + 14, y + 10));
    p.setPen(stroke(ink, 1.6));
    p.drawLine(QPointF(x + 14, y - 5), QPointF(x + 26, y - 22));
    p.drawLine(QPointF(x + 14, y + 5), QPointF(x + 26, y + 22));
    QPainterPath head;
    // The emitter's slanted lead runs 12 across and 17 down, and 20.8 is its length (the root of
    // 144 + 289). Dividing by it gives a unit vector, so the arrow's tip sits 3 units short of the
    // lead's end and the head is 8 long and 8 wide.
    const QPointF tip(x + 26 - 3 * 12 / 20.8, y + 22 - 3 * 17 / 20.8);
    const QPointF dir = QPointF(12, 17) / 20.8;
    const QPointF n(-dir.y(), dir.x());
    head.moveTo(tip);
    head.lineTo(tip - dir * 8 + n * 4);
    head.lineTo(tip - dir * 8 - n * 4);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(head);
    return {{x + 26, y - 22}, {x + 26, y + 22}};
  }
  // The given point is the outer end of the gate lead; the channel's leads end 30 units to the
  // right, 24 above and below. The source is the lower lead for an N-channel part and the upper
  // one for a P-channel part.
  std::pair<QPointF, QPointF> mos(QPainter &p, QPointF at, bool pChannel) {
    const double x = at.x(), y = at.y();
    p.setPen(stroke(ink, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(x + 24, y), 20, 20);
    p.drawLine(at, QPointF(x + 12, y));
    p.setPen(stroke(ink, 1.8));
    p.drawLine(QPointF(x + 12, y - 11), QPointF(x + 12, y + 11));
    p.setPen(stroke(ink, 2.4));
    // Three separate dashes instead of a solid bar are the usual sign of an enhancement-mode
    // channel, which does not conduct without gate voltage.
    for (double dy : {-9.0, 0.0, 9.0}) p.drawLine(QPointF(x + 18, y + dy - 3), QPointF(x + 18, y + dy + 3));
    p.setPen(stroke(ink, 1.6));
    p.drawLine(QPointF(x + 18, y - 9), QPointF(x + 30, y - 9));
    p.drawLine(QPointF(x + 30, y - 9), QPointF(x + 30, y - 24));
    p.drawLine(QPointF(x + 18, y + 9), QPointF(x + 30, y + 9));
    p.drawLine(QPointF(x + 30, y + 9), QPointF(x + 30, y + 24));
    p.drawLine(QPointF(x + 18, y), QPointF(x + 30, y));
    // The middle lead is the body, tied to the source: upwards for the P-channel part, downwards
    // for the N-channel one.
    p.drawLine(QPointF(x + 30, y), QPointF(x + 30, pChannel ? y - 9 : y + 9));
    QPainterPath a;
    // The arrow on the body lead points at the channel for an N-channel part, with its tip at x +
    // 19, and away from it for a P-channel part, with its tip at x + 29.
    if (!pChannel) {
      a.moveTo(x + 19, y);
      a.lineTo(x + 26, y - 4);
      a.lineTo(x + 26, y + 4);
    } else {
      a.moveTo(x + 29, y);
      a.lineTo(x + 22, y - 4);
      a.lineTo(x + 22, y + 4);
    }
    a.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(a);
    return {{x + 30, y - 24}, {x + 30, y + 24}};
  }
  // From A (anode side) to B (cathode side).
  void diode(QPainter &p, QPointF a, QPointF bb, bool zener = false, double glowOpacity = 0) {
    const QPointF c = (a + bb) / 2;
    const double len = std::hypot(bb.x() - a.x(), bb.y() - a.y());
    // Coincident ends have no direction, and the division below would yield NaN coordinates.
    if (!(len > 0)) return;
    // d points along the current, n across it. With both as unit vectors the same code draws the
    // diode upwards, downwards or sideways.
    const QPointF d = (bb - a) / len, n(-d.y(), d.x());
    // The glow goes first so that the triangle and the leads are drawn over it.
    if (glowOpacity > 0) glow(p, c, 14, QColor::fromRgba(0xFFFF2D1A), glowOpacity);
    const QPointF base = c - d * 6, tip = c + d * 6;
    p.setPen(stroke(ink, 1.6));
    p.drawLine(a, base);
    p.drawLine(tip, bb);
    QPainterPath tri;
    tri.moveTo(base + n * 8);
    tri.lineTo(base - n * 8);
    tri.lineTo(tip);
    tri.closeSubpath();
    p.setBrush(paper);
    p.drawPath(tri);
    p.setPen(stroke(ink, 1.8));
    p.drawLine(tip + n * 8, tip - n * 8);
    // The cathode bar's two ends are bent in opposite directions, which makes it the Z-like bar of
    // a zener.
    if (zener) {
      p.drawLine(tip + n * 8, tip + n * 8 - d * 3);
      p.drawLine(tip - n * 8, tip - n * 8 + d * 3);
    }
  }
  // Expects the first end above the second, since the leads are taken from the top and the bottom
  // of the bulb.
  void lamp(QPainter &p, QPointF a, QPointF bb, double current) {
    const QPointF c = (a + bb) / 2;
    glow(p, c, 20, QColor::fromRgba(0xFFFFD54F), lampGlow(current));
    wire(p, {a, c - QPointF(0, 14)}, 12);
    wire(p, {c + QPointF(0, 14), bb});
    // A fill at 60 % opacity lets the glow drawn before it show through the bulb.
    QColor f = paper;
    f.setAlphaF(0.6);
    p.setPen(stroke(ink, 1.6));
    p.setBrush(f);
    p.drawEllipse(c, 14, 14);
    p.setPen(stroke(ink, 1.4));
    // The circle's radius over the root of 2, about 9.9, puts the ends of the diagonal cross
    // exactly on the circle.
    const double r = 14 / std::sqrt(2.0);
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
    label(p, "12 Ω", c + QPointF(-20, 0), muted(), 9, 400, Align::right);
  }
  void coil(QPainter &p, QPointF a, QPointF bb) {
    const QPointF c = (a + bb) / 2;
    wire(p, {a, c - QPointF(0, 24)}, 12);
    wire(p, {c + QPointF(0, 24), bb});
    p.setPen(stroke(ink, 1.8));
    p.setBrush(Qt::NoBrush);
    // Four half circles, each 12 units high, fill the 48 units between the leads. Qt counts arc
    // angles in sixteenths of a degree: the arc starts at the top and sweeps 180 degrees
    // clockwise, so the turns bulge to the right.
    for (int i = 0; i < 4; ++i) p.drawArc(QRectF(c.x() - 6, c.y() - 24 + 12 * i, 12, 12), 90 * 16, -180 * 16);
  }
  void motor(QPainter &p, QPointF a, QPointF bb) {
    const QPointF c = (a + bb) / 2;
    wire(p, {a, c - QPointF(0, 16)}, 12);
    wire(p, {c + QPointF(0, 16), bb});
    p.setPen(stroke(ink, 1.8));
    p.setBrush(paper);
    p.drawEllipse(c, 16, 16);
    textAt(p, "M", c, plain(), 13, 800, Align::centre, false, true);
    label(p, "2 Ω", c + QPointF(-22, -14), muted(), 9, 400, Align::right);
    label(p, "0.5 mH", c + QPointF(-22, -2), muted(), 9, 400, Align::right);
  }
  // Currents of 0.1 mA or less, in either direction, stay in the muted colour, so a switched-off
  // load does not look live. With `left` the text ends at the point instead of starting there; y
  // is the top of the text in both cases.
  void amps(QPainter &p, double i, QPointF at, bool left = false) {
    const QColor c = std::fabs(i) > 1e-4 ? QColor::fromRgba(dark ? 0xFFFFCC80 : 0xFFE65100) : muted();
    textAt(p, "I " + ampsText(i), at, c, 10, 700, left ? Align::right : Align::left, true);
  }
  // The pin's lead ends at (92, 220), which is where both schematics begin their gate or base
  // wiring. Moving the controller means moving those starting points too.
  void drawMcu(QPainter &p) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(dark ? 0xFF173A68 : 0xFF1D5AA6));
    p.drawRoundedRect(QRectF(10, 180, 70, 80), 5, 5);
    textAt(p, "STM32", {45, 190}, Qt::white, 10, 800, Align::centre);
    textAt(p, "PA8", {74, 220}, Qt::white, 10, 700, Align::right, false, true);
    QColor off = Qt::white;
    off.setAlphaF(0.7);
    textAt(p, sim.pinHigh ? "3.3 V" : "0 V", {45, 240}, sim.pinHigh ? amber : off, 9, 400, Align::centre, true);
    p.setPen(stroke(sim.pinHigh ? amber : ink, 2));
    p.drawLine(QPointF(80, 220), QPointF(92, 220));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(0xFFD4AF37));
    p.drawRect(QRectF(77, 217, 6, 6));
  }
  // The five low-side circuits share the transistor, its drive on the left, the rail and the
  // switching node D at y 190. They differ in the load between the rail and D, which the switch
  // below draws, and in the clamp that inductive loads may have. The simulation's circuit must
  // exist, as it is read directly.
  void drawLowSide(QPainter &p, const sandbox::tr_switch::TrOp &op, const sandbox::tr_switch::TrStats &st) {
    const auto &b = sim.bench;
    const auto &c = *sim.circuit;
    const double vc = c.volts(c.nCtrl), vs = c.volts(c.nSw);
    const bool bip = b.mode == TrMode::npnLed;
    const QPointF T(214, 250);
    res(p, {92, 220}, {92, 250}, pinV());
    res(p, {92, 250}, T, vc, bip ? "Rb " + ohm(b.rb) : "Rg " + ohm(b.rg));
    // Drawn after both resistors: the upright one is centred on y 235 and its filled body reaches
    // down to 252, so it would cover a dot placed earlier.
    dot(p, {92, 250});
    heat(p, T + QPointF(24, 0), bip ? 21 : 22, st.pAvg);
    auto [U, L] = bip ? npn(p, T) : mos(p, T, false);
    // The x of the output lead is 240 for the NPN and 244 for the MOSFETs. Everything on the
    // output side is placed relative to it, so the circuits line up with either symbol.
    const double xs = U.x();
    // Left of the gate's pull-down node, which the MOSFET circuits draw at x 190, and a
    // little below the resistor's body, clear of it.
    volt(p, vc, {bip ? 200.0 : 183.0, 266}, Align::right);
    if (!bip) {
      // The node sits on the lead between the gate resistor's body, which ends at x 170, and the
      // gate at 214. The 100k pull-down therefore hangs on the gate itself and holds it low when
      // nothing drives it.
      dot(p, {190, 250});
      res(p, {190, 250}, {190, 316}, std::nullopt, "100k", true);
      ground(p, {190, 316});
    }
    wire(p, {L, {xs, 316}});
    ground(p, {xs, 316});
    const QPointF D(xs, 190);
    wire(p, {U, D}, vs);
    dot(p, D);
    // Clear of a probe ring on the collector (7 units and its stroke).
    volt(p, vs, D + QPointF(13, -2 - 10));
    rail(p, xs - 30, xs + 110);
    const auto sp = spots(b);
    // Spot 202 is where the load current is written. It has to be in the map for each low-side
    // mode, since at() throws on a missing key.
    const QPointF s202(sp.at(202).x, sp.at(202).y);
    switch (b.mode) {
      case TrMode::npnLed:
        // The value on the left: the load current's label sits on the right.
        res(p, {xs, 96}, {xs, 150}, 5, "150", true);
        // The anode is at the top, towards the rail, and the brightness follows the LED's own
        // current.
        diode(p, {xs, 150}, D, false, ledGlow(c.ledCurrent()));
        label(p, "LED", {xs + 14, 164}, muted(), 9);
        break;
      case TrMode::nmos: lamp(p, {xs, 96}, D, c.loadCurrent()); break;
      case TrMode::relay: {
        coil(p, {xs, 96}, D);
        label(p, "400 Ω", {xs - 12, 124}, muted(), 9, 400, Align::right);
        label(p, "0.3 H", {xs - 12, 136}, muted(), 9, 400, Align::right);
        // The contact's text follows the coil current and not the pin: the inductance makes the
        // current lag, so the two can differ for a while after an edge.
        const bool on = contactClosed(c.loadCurrent());
        label(p, on ? t.trContactOn() : t.trContactOff(), {xs - 12, 152},
              on ? QColor::fromRgba(0xFF2E7D32) : muted(), 9, 700, Align::right);
        break;
      }
      case TrMode::motor: motor(p, {xs, 96}, D); break;
      case TrMode::openDrain:
        res(p, {xs, 96}, D, 5, ohm(b.rPull));
        // The input's capacitance stands right of the transistor's own values, not through them.
        wire(p, {D, {xs + 100, 190}}, vs);
        label(p, t.trOut5v(), {xs + 96, 178}, muted(), 9.5);
        dot(p, {xs + 100, 190});
        // The two plates at y 238 and 244 leave a gap between the wire from the output and the
        // wire to ground, which together form the capacitor's symbol.
        wire(p, {{xs + 100, 190}, {xs + 100, 238}}, vs);
        p.setPen(stroke(ink, 2));
        p.drawLine(QPointF(xs + 90, 238), QPointF(xs + 110, 238));
        p.drawLine(QPointF(xs + 90, 244), QPointF(xs + 110, 244));
        wire(p, {{xs + 100, 244}, {xs + 100, 316}});
        ground(p, {xs + 100, 316});
        label(p, "100p", {xs + 112, 236}, muted(), 9);
        break;
      default: break;
    }
    // Clamps belong to the inductive loads, whose current has to go on flowing somewhere when the
    // transistor turns off. For the other circuits the setting is ignored in the picture.
    if ((b.mode == TrMode::relay || b.mode == TrMode::motor) && b.clamp != TrClamp::none) {
      const double xk = xs + 56;
      wire(p, {D, {xk, 190}}, vs);
      if (b.clamp == TrClamp::diode) {
        // Anode at the switching node, cathode at the rail: it blocks while the transistor
        // conducts and takes over the current when the node rises above the rail.
        diode(p, {xk, 190}, {xk, 96});
      } else {
        // The diode points up from the node and the TVS points down from the rail, so their
        // cathodes face each other. The node must exceed the rail by the TVS voltage plus a diode
        // drop before they conduct, which makes the coil's current die away faster than with a
        // plain diode.
        diode(p, {xk, 190}, {xk, 149});
        diode(p, {xk, 96}, {xk, 137}, true);
        wire(p, {{xk, 137}, {xk, 149}});
        label(p, "TVS 24V", {xk + 12, 118}, muted(), 9);
      }
      dot(p, {xk, 96});
    }
    // Clear of a probe ring on the load; the pull-up's value takes the right of its resistor.
    if (b.mode == TrMode::openDrain) amps(p, c.loadCurrent(), s202 + QPointF(-14, -6), true);
    else amps(p, c.loadCurrent(), s202 + QPointF(14, -6));
    label(p, std::string(bip ? "Vce " : "Vds ") + voltText(op.v), {xs + 30, 236}, muted(), 9.5, 400, Align::left, true);
    label(p, std::string(bip ? "Ic " : "Id ") + ampsText(op.i), {xs + 30, 248}, muted(), 9.5, 400, Align::left, true);
    if (b.mode == TrMode::motor)
      // Under the motor's own values, clear of the flyback diode on the right.
      label(p, intText(c.motorSpeed() * 60 / (2 * M_PI)) + " " + t.trRpm(), {xs - 22, 156}, muted(), 9.5, 400,
            Align::right, true);
  }
  // The P-channel transistor sits between the 12 V rail and the lamp, its source at the rail. The
  // picture has two drives for the gate: an NPN that pulls it down against a 10k pull-up, or the
  // pin connected through Rg.
  void drawHighSide(QPainter &p, const sandbox::tr_switch::TrOp &op, const sandbox::tr_switch::TrStats &st) {
    const auto &b = sim.bench;
    const auto &c = *sim.circuit;
    const double vc = c.volts(c.nCtrl), vs = c.volts(c.nSw);
    const QPointF M(300, 150);
    heat(p, M + QPointF(24, 0), 22, st.pAvg);
    mos(p, M, true);
    rail(p, 180, 390);
    // The fixed coordinates here and below are the lead ends that mos() gives for M: x 300 + 30, y
    // 150 - 24 and 150 + 24. They have to be changed together with M.
    wire(p, {{330, 126}, {330, 96}}, 12);
    const QPointF O(330, 214);
    wire(p, {{330, 174}, O}, vs);
    dot(p, O);
    volt(p, vs, O + QPointF(8, -12));
    lamp(p, O, {330, 300}, c.loadCurrent());
    wire(p, {{330, 300}, {330, 316}});
    ground(p, {330, 316});
    const QPointF E(254, 150);
    wire(p, {E, M}, vc);
    dot(p, E);
    res(p, {254, 96}, E, 12, "10k", true);
    volt(p, vc, E + QPointF(-8, 8), Align::right);
    // With the driver the pin is inverted twice: a high pin turns the NPN on, which pulls the gate
    // low and turns the P-channel part on. With a low pin the 10k resistor brings the gate back to
    // the source's 12 V and the lamp goes out.
    if (b.npnDriver) {
      const QPointF N(196, 250);
      npn(p, N);
      // Starts at the collector end that npn() gives for N, (196 + 26, 250 - 22), and joins the
      // gate node; the emitter wire below starts at 250 + 22.
      wire(p, {{222, 228}, {222, 150}, E}, vc);
      wire(p, {{222, 272}, {222, 316}});
      ground(p, {222, 316});
      res(p, {92, 220}, {92, 250}, pinV());
      const double va = c.volts(c.nAux);
      res(p, {92, 250}, N, va, "Rb 10k");
      volt(p, va, {182, 260}, Align::right);
    } else {
      res(p, {92, 220}, {92, 150}, pinV());
      res(p, {92, 150}, E, vc, "Rg " + ohm(b.rg));
      char buf[48];
      // The source is at 12 V, so the gate voltage minus 12 is Vgs. A gate at 3.3 V still has 3.3
      // - 12 = -8.7 V, which is why a high pin does not bring Vgs near zero here.
      std::snprintf(buf, sizeof buf, "Vgs = %.1f V", vc - 12);
      label(p, buf, {224, 180}, QColor::fromRgba(0xFFD32F2F), 10, 700, Align::left, true);
    }
    amps(p, c.loadCurrent(), QPointF(330, 262) + QPointF(20, -6));
    char l1[48], l2[48];
    std::snprintf(l1, sizeof l1, "Vsd %.2f V", op.v);
    std::snprintf(l2, sizeof l2, "Vsg %.1f V", op.vCtrl);
    label(p, l1, {360, 136}, muted(), 9.5, 400, Align::left, true);
    label(p, l2, {360, 148}, muted(), 9.5, 400, Align::left, true);
  }
  void drawProbes(QPainter &p) {
    std::map<int, sandbox_analog::Pt> s = spots(sim.bench);
    // At most two probes are marked; further entries are dropped and a shorter list is taken as it
    // is.
    std::vector<int> two(probes.begin(), probes.begin() + long(std::min<size_t>(2, probes.size())));
    sandbox_analog::MarkStyle ms;
    ms.ring = 7;
    ms.ringWidth = 2.6;
    ms.tagDx = -2;
    ms.tagDy = -22;
    ms.sameShift = 30;
    ms.leaderWidth = 1.6;
    // On the NPN + LED circuit the LED sits right above the collector: a tag there hides it,
    // so the collector's tag goes to the left, where nothing is drawn.
    std::vector<int> beside(two.size(), -1);
    if (sim.bench.mode == TrMode::npnLed)
      for (size_t i = 0; i < two.size(); ++i)
        if (two[i] == 201) std::swap(two[i], beside[i]);
    // The swap above moves the collector's probe into the second list at the same index and leaves
    // -1 in its place. Probes {201, 202} become {-1, 202} here and {201, -1} there, so a probe
    // keeps its position in whichever list it is drawn from.
    sandbox_analog::drawProbeMarks(p, s, two, ms);
    if (std::any_of(beside.begin(), beside.end(), [](int id) { return id >= 0; })) {
      sandbox_analog::MarkStyle left = ms;
      left.tagDx = -40;
      left.tagDy = -6;
      sandbox_analog::drawProbeMarks(p, s, beside, left);
    }
  }

  // Borrowed for the length of the paint, while the colour scheme and the probe list below are
  // copies.
  TrSwitchSim &sim;
  SandboxTrSwitchL10n t;
  theme::ColorScheme scheme;
  bool dark;
  std::vector<int> probes;
  QColor paper, ink, amber;
};

}  // namespace

// Ends with a refresh, so the simulation is synced and the accessible name set before the first
// paint can happen.
TrSwitchBoardView::TrSwitchBoardView(sandbox::Board &board, L10n l10n, std::vector<int> probes, QWidget *parent)
    : QWidget(parent), board_(board), l10n_(std::move(l10n)) {
  setObjectName("trSwitchBoardView");
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  refresh(std::move(probes));
}

// To be called when the board's time, the bench or the choice of probes changes, since a repaint
// by itself does not move the simulation on.
void TrSwitchBoardView::refresh(std::vector<int> probes) {
  probes_ = std::move(probes);
  TrSwitchSim &sim = TrSwitchSim::of(board_);
  // Synced before the name is built, so that the mode read out is the one the coming paint shows.
  sim.sync(board_);
  const SandboxTrSwitchL10n t(l10n_);
  setAccessibleName(q(t.trSwitchName() + ": " + t.trMode(sim.bench.mode)));
  update();
}

void TrSwitchBoardView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const auto &th = theme::current();
  // The painter only reads: the simulation was brought up to date by the last refresh.
  SchemePainter sp(TrSwitchSim::of(board_), l10n_, th.scheme, th.dark(), probes_);
  // The largest 4:3 picture that fits. In a widget of 800 by 300 the height allows 400, so the
  // picture is 400 wide and starts at x 200; any spare height is left below it.
  const double w = std::min<double>(width(), height() * 480.0 / 360);
  p.translate((width() - w) / 2, 0);
  sp.paint(p, QSizeF(w, w * 360 / 480));
}

// Installs the function that creates this view for a board. The widget made there belongs to the
// parent given, as usual in Qt.
void registerBoardView() {
  ui::sb::setTrSwitchViewFactory(
      [](sandbox::Board &board, Lang lang, const std::vector<int> &probes, QWidget *parent) -> QWidget * {
        return new TrSwitchBoardView(board, L10n(lang), probes, parent);
      });
}

namespace {
// The UI is an object library, so this registration links with it.
const bool kRegistered = (registerBoardView(), true);
}  // namespace

}  // namespace sandbox_tr_switch

// --- The MOSFET modes ---

namespace sandbox_mos_modes {

using sandbox::mos_modes::mmGuard;
using sandbox::mos_modes::mmIdN;
using sandbox_analog::num;

namespace {

QColor bgColour(const theme::ColorScheme &s) { return theme::qcolor(s.surfaceContainerLow ? s.surfaceContainerLow : s.surface); }
QColor mutedOf(const theme::ColorScheme &s) { return theme::qcolor(s.onSurfaceVariant ? s.onSurfaceVariant : s.onSurface); }

// Like textAt, but `above` puts the text's bottom edge at y, and `bg` lays a nearly opaque plate
// under it with 2 units of margin. The alignment is resolved here, so the plate and the text use
// the same left edge.
void text(QPainter &p, const std::string &s, QPointF at, const QColor &c, double size, Align a = Align::left,
          bool above = false, std::optional<QColor> bg = std::nullopt, bool mono = false, int weight = QFont::Normal) {
  const QFont f = sandbox_analog::pictureFont(size, weight, mono);
  const QFontMetricsF fm(f);
  const double w = kit::textAdvance(f, q(s));
  double x = at.x(), y = at.y();
  if (a == Align::centre) x -= w / 2;
  if (a == Align::right) x -= w;
  if (above) y -= fm.height();
  if (bg) {
    QColor b = *bg;
    b.setAlphaF(0.85);
    p.fillRect(QRectF(x - 2, y - 2, w + 4, fm.height() + 4), b);
  }
  textAt(p, s, {x, y}, c, size, weight, Align::left, mono);
}

// Cuts the line into segments itself, so the dash lengths are in the painter's units; Qt's own
// dash patterns are counted in pen widths. The pen passed in should be a solid one.
void dashed(QPainter &p, const std::vector<P2> &pts, const QPen &pen, double on = 5, double off = 4) {
  p.setPen(pen);
  for (const Seg &s : dashes(pts, on, off)) p.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
}

void pointDisc(QPainter &p, QPointF at, const QColor &c, bool dark) {
  p.setPen(Qt::NoPen);
  p.setBrush(c);
  p.drawEllipse(at, 6, 6);
  // An outline of the opposite brightness keeps the point visible where it lies on a curve of
  // similar colour.
  p.setPen(QPen(dark ? Qt::black : Qt::white, 1.5));
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(at, 6, 6);
}

}  // namespace

QColor PlotPainter::axis() const { return mutedOf(scheme); }
QColor PlotPainter::grid() const {
  QColor c = theme::qcolor(scheme.outlineVariant ? scheme.outlineVariant : scheme.onSurface);
  c.setAlphaF(0.5);
  return c;
}

// Three outcomes: the background alone when the size is too small, the output view with its fixed
// part taken from the layer, or everything drawn directly. Without a layer the output view runs
// the same two steps in the same order, so the picture does not depend on the cache.
void PlotPainter::paint(QPainter &p, QSizeF size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const bool full = !drawsOnlyBackground(size.width(), size.height());
  if (full && bench.view == MmView::output && layer) {
    // What does not follow the operating point (the ground, grid, axes and the other
    // curves) is kept in a layer while the range and the device stay.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const OutputRange r = outputRange(bench);
    // The key stands for what the cached picture was drawn from. Anything new that outputGround
    // comes to depend on has to be represented here, or a change in it would leave the old image
    // on the screen. The operating point is left out on purpose, so moving it reuses the layer.
    const std::vector<double> key{size.width(), size.height(), dpr, double(dark), double(l10n.lang),
                                  double(bench.dev), bench.axis, double(bench.showRev), r.x0, r.x1, r.y0, r.y1,
                                  double(scheme.surface), double(scheme.onSurface)};
    if (layer->key != key) {
      layer->key = key;
      // The image is sized in device pixels and rounded up: a width of 300.5 at a ratio of 1.5 is
      // 450.75 and takes 451 pixels, so the last partial pixel is not cut off.
      layer->image = QImage(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
                            QImage::Format_ARGB32_Premultiplied);
      // Set before the painter is opened, so that the layer is drawn in the same logical units as
      // the widget.
      layer->image.setDevicePixelRatio(dpr);
      // A new QImage holds undefined pixels. The clearing also leaves the corners outside the
      // rounded rectangle transparent.
      layer->image.fill(Qt::transparent);
      // This painter ends with the block, before the image is drawn onto the widget.
      QPainter lp(&layer->image);
      lp.setRenderHint(QPainter::Antialiasing);
      lp.setPen(Qt::NoPen);
      lp.setBrush(bgColour(scheme));
      lp.drawRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);
      outputGround(lp, size);
    }
    p.drawImage(QPointF(0, 0), layer->image);
    outputLive(p, size);
    p.restore();
    return;
  }
  p.setBrush(bgColour(scheme));
  p.drawRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);
  // Too small to hold the plot rectangle: the background alone.
  if (full) {
    if (bench.view == MmView::transfer) {
      transfer(p, size);
    } else {
      outputGround(p, size);
      outputLive(p, size);
    }
  }
  p.restore();
}

// Draws what stays put while the operating point moves. Voltages and currents are handled as
// positive N-channel values; the sign of a P-channel device enters through the tick labels, so the
// geometry is the same for both.
void PlotPainter::outputGround(QPainter &p, QSizeF size) const {
  const bool ru = l10n.lang == Lang::ru;
  const MmModel m = bench.model();
  const int s = m.sign();
  const double Vmax = bench.axis;
  const Area a = plotArea(size.width(), size.height());
  const OutputRange r = outputRange(bench);
  auto X = [&](double v) { return a.x(v, r.x0, r.x1); };
  auto Y = [&](double i) { return a.y(i, r.y0, r.y1); };
  const QColor mu = mutedOf(scheme);
  // Grid and ticks.
  p.setPen(QPen(grid(), 1));
  // Aims at about six divisions across and five up, with nice() choosing the step from that raw
  // value.
  const double sx = nice((r.x1 - r.x0) / 6);
  for (const Tick &t : ticks(ru, r.x0, r.x1, sx, s)) {
    // The pen is set again on each pass because drawing the tick's label changes it to the text
    // colour.
    p.setPen(QPen(grid(), 1));
    p.drawLine(QPointF(X(t.v), a.top), QPointF(X(t.v), a.bottom));
    text(p, t.label, {X(t.v), a.bottom + 4}, mu, 9.5, Align::centre, false, std::nullopt, true);
  }
  const double sy = nice((r.y1 - r.y0) / 5);
  for (const Tick &t : ticks(ru, r.y0, r.y1, sy, s)) {
    p.setPen(QPen(grid(), 1));
    p.drawLine(QPointF(a.left, Y(t.v)), QPointF(a.right, Y(t.v)));
    text(p, t.label, {a.left - 5, Y(t.v) - 6}, mu, 9.5, Align::right, false, std::nullopt, true);
  }
  p.setPen(QPen(axis(), 1.2));
  // The axes go through zero and not along the plot's edge, as the range can reach below zero.
  p.drawLine(QPointF(X(0), a.top), QPointF(X(0), a.bottom));
  p.drawLine(QPointF(a.left, Y(0)), QPointF(a.right, Y(0)));
  text(p, ru ? "Vds, В" : "Vds, V", {a.right, a.bottom + 15}, mu, 10, Align::right, false, std::nullopt, false, 600);
  text(p, ru ? "Id, А" : "Id, A", {a.left - 40, 4}, mu, 10, Align::left, false, std::nullopt, false, 600);
  p.save();
  // The curves and the boundary may run past the range, and the clip keeps them off the tick
  // labels and the axis titles.
  p.setClipRect(QRectF(a.left, a.top, a.right - a.left, a.bottom - a.top));
  {
    std::vector<P2> bnd;
    for (int j = 0; j <= 80; ++j) {
      const double v = j * Vmax / 80;
      // The border between the linear and the saturation region, where Vds equals Vgs - Vth. There
      // the current is k / 2 · v², raised by 1 % per volt: with k = 2 and v = 4 it is 16 · 1.04 =
      // 16.64 A.
      bnd.push_back({X(v), Y(m.k / 2 * v * v * (1 + 0.01 * v))});
    }
    dashed(p, bnd, QPen(axis(), 1.2));
  }
  for (double vg : bench.family()) curve(p, a, r, vg, false);
  p.restore();
}

// Samples one drain curve at 241 points over the whole Vds range. The caller must have set a clip,
// since points beyond the top and bottom are kept on purpose.
void PlotPainter::curve(QPainter &p, const Area &a, const OutputRange &r, double vg, bool mine) const {
  const MmModel m = bench.model();
  QPolygonF line;
  line.reserve(241);
  for (int k = 0; k <= 240; ++k) {
    const double v = r.x0 + k * (r.x1 - r.x0) / 240;
    double i = mmIdN(m, vg, v);
    // A non-finite current is drawn as zero. The others are limited to a band wider than the plot:
    // for a range of -2 to 10 A it is -12 to 20 A. The line still leaves through the edge, while
    // its coordinates stay bounded.
    i = std::isfinite(i) ? std::clamp(i, r.y0 - r.y1, 2 * r.y1) : 0;
    line << QPointF(a.x(v, r.x0, r.x1), a.y(i, r.y0, r.y1));
  }
  p.setPen(stroke(QColor::fromRgba(mine ? accent(dark) : otherCurve(dark)), mine ? 2.6 : 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawPolyline(line);
}

// Draws what follows the operating point, over the ground: the bench's own curve, the load line,
// the labels and the point with its reading. It runs on every paint of the output view.
void PlotPainter::outputLive(QPainter &p, QSizeF size) const {
  const bool ru = l10n.lang == Lang::ru;
  const MmModel m = bench.model();
  const int s = m.sign();
  const double Vmax = bench.axis;
  const Area a = plotArea(size.width(), size.height());
  const OutputRange r = outputRange(bench);
  auto X = [&](double v) { return a.x(v, r.x0, r.x1); };
  auto Y = [&](double i) { return a.y(i, r.y0, r.y1); };
  const QColor mu = mutedOf(scheme);
  const QColor own = QColor::fromRgba(accent(dark)), other = QColor::fromRgba(otherCurve(dark));
  std::vector<double> curves = bench.family();
  // The bench's own gate voltage goes last, and the label loop below recognises it by that
  // position.
  curves.push_back(bench.vgs);
  p.save();
  p.setClipRect(QRectF(a.left, a.top, a.right - a.left, a.bottom - a.top));
  curve(p, a, r, bench.vgs, true);
  if (bench.load) {
    QColor e = theme::qcolor(scheme.error);
    e.setAlphaF(0.85);
    p.setPen(stroke(e, 1.6));
    // The load line joins the full supply at no current with the current at no voltage. With 6 Ω
    // it runs from 12 V, 0 A to 0 V, 2 A, and the circuit works where it crosses the device's
    // curve.
    p.drawLine(QPointF(X(12), Y(0)), QPointF(X(0), Y(12 / bench.rLoad)));
  }
  p.restore();
  for (size_t n = 0; n < curves.size(); ++n) {
    const bool mine = n + 1 == curves.size();
    const double i = mmIdN(m, curves[n], Vmax);
    // A curve that ends above the plot has no visible end to label, and below 4 % of the top the
    // labels would crowd the axis. The negated comparison also drops a NaN.
    if (!(i <= r.y1) || i < 0.04 * r.y1) continue;
    // A family curve at the bench's own gate voltage would put a second label on top of the
    // highlighted one.
    if (!mine && std::fabs(curves[n] - bench.vgs) < 1e-6) continue;
    text(p, num(1, ru, s * curves[n]) + (ru ? " В" : " V"), {a.right - 3, Y(i) - 2}, mine ? own : other, 9.5,
         Align::right, true, std::nullopt, false, mine ? 800 : QFont::Normal);
  }
  QColor zc = mu;
  zc.setAlphaF(0.85);
  const SandboxMosModesL10n t(l10n);
  // zones() supplies the places of the region labels. The linear one is held at least 24 units
  // from the left edge, and the saturation one is left out when it has no place.
  const Zones z = zones(bench, r.y1);
  // On the plot's ground: with a load line the steep upper curves run through these labels.
  text(p, t.mmLinearZone(), {std::max(X(z.linearAt), a.left + 24), a.top + 4}, zc, 9.5, Align::centre, false,
       bgColour(scheme));
  if (z.satAt) text(p, t.mmSatZone(), {X(*z.satAt), a.top + 4}, zc, 9.5, Align::centre, false, bgColour(scheme));
  text(p, t.mmCutZone() + ": |Vgs| ≤ " + num(1, ru, m.vth) + (ru ? " В" : " V"), {X(0.6 * Vmax), Y(0) - 3}, zc, 9.5,
       Align::centre, true, bgColour(scheme));
  if (bench.showRev) text(p, t.mmDiodeZone(), {X(-0.5), a.bottom - 4}, zc, 9.5, Align::centre, true);
  const QColor c = QColor::fromRgba(mmRegionColor(bench.region(), dark));
  const P2 P = outputPoint(bench, a, r);
  // Guide lines from the Vds axis up to the point and across to the Id axis, so that both values
  // can be read off.
  dashed(p, {{P.x, Y(0)}, {P.x, P.y}, {X(0), P.y}}, QPen(c, 1), 3, 3);
  pointDisc(p, {P.x, P.y}, c, dark);
  const std::string lbl = volt(ru, s * bench.vdsN()) + " · " + amp(ru, s * bench.idN());
  // The reading goes to the side with more room: right of a point in the left half, left of one in
  // the right half.
  const bool leftHalf = P.x < (a.left + a.right) / 2;
  // A point near the axis has its label above the cutoff zone's label.
  text(p, lbl, {P.x + (leftHalf ? 10 : -10), std::min(P.y - 16, Y(0) - 30)}, c, 10,
       leftHalf ? Align::left : Align::right, false, std::nullopt, true, 700);
}

// Draws Id against Vgs at one fixed drain voltage. As in the output view, the geometry is in
// positive N-channel values and the device's sign goes to the texts.
void PlotPainter::transfer(QPainter &p, QSizeF size) const {
  const bool ru = l10n.lang == Lang::ru;
  const MmModel m = bench.model();
  const int s = m.sign();
  const double Vd = transferVd(bench);
  const Area a = plotArea(size.width(), size.height());
  const bool lg = bench.logScale;
  // On the logarithmic scale the Y mapping does not use this top, so the 1 there has no effect on
  // the picture.
  const double y1 = lg ? 1 : transferLinearTop(bench);
  // Vgs always spans 0 to 10 V, so 3.3 V lies at a third of the width whatever the device.
  auto X = [&](double v) { return a.left + v / 10 * (a.right - a.left); };
  auto Y = [&](double i) { return lg ? logY(a, i) : a.bottom - i / y1 * (a.bottom - a.top); };
  const QColor mu = mutedOf(scheme);
  for (int v = 0; v <= 10; ++v) {
    p.setPen(QPen(grid(), 1));
    p.drawLine(QPointF(X(v), a.top), QPointF(X(v), a.bottom));
    if (v % 2 == 0) text(p, num(0, ru, s * v), {X(v), a.bottom + 4}, mu, 9.5, Align::centre, false, std::nullopt, true);
  }
  if (lg) {
    // One line per decade from 1 nA to 1000 A, with a label on every third: 1 nA, 1 µA, 1 mA, 1 A
    // and 1000 A.
    for (int c = -9; c <= 3; ++c) {
      const double i = std::pow(10.0, c);
      p.setPen(QPen(grid(), 1));
      p.drawLine(QPointF(a.left, Y(i)), QPointF(a.right, Y(i)));
      if ((c + 9) % 3 == 0) text(p, amp(ru, s * i), {a.left - 4, Y(i) - 6}, mu, 9, Align::right, false, std::nullopt, true);
    }
  } else {
    const double sy = nice(y1 / 5);
    for (const Tick &t : ticks(ru, 0, y1, sy, s)) {
      p.setPen(QPen(grid(), 1));
      p.drawLine(QPointF(a.left, Y(t.v)), QPointF(a.right, Y(t.v)));
      // Steps below 1 A need a decimal, or neighbouring ticks would round to the same number.
      text(p, num(sy < 1 ? 1 : 0, ru, s * t.v), {a.left - 5, Y(t.v) - 6}, mu, 9.5, Align::right, false, std::nullopt,
           true);
    }
  }
  p.setPen(QPen(axis(), 1.2));
  p.drawLine(QPointF(a.left, a.top), QPointF(a.left, a.bottom));
  p.drawLine(QPointF(a.left, a.bottom), QPointF(a.right, a.bottom));
  text(p, ru ? "Vgs, В" : "Vgs, V", {a.right, a.bottom + 15}, mu, 10, Align::right, false, std::nullopt, false, 600);
  text(p, std::string(ru ? "Id, А" : "Id, A") + "  (Vds = " + volt(ru, s * Vd) + ")", {a.left - 40, 4}, mu, 10,
       Align::left, false, std::nullopt, false, 600);
  const SandboxMosModesL10n t(l10n);
  dashed(p, {{X(3.3), a.top}, {X(3.3), a.bottom}}, QPen(axis(), 1), 3, 3);
  if (lg) {
    // 250 µA is the test current at which data sheets commonly give the threshold voltage. On a
    // linear scale of amperes the line would merge with the bottom axis, so it is drawn on the
    // logarithmic one.
    dashed(p, {{a.left, Y(250e-6)}, {a.right, Y(250e-6)}}, QPen(axis(), 1), 3, 3);
    text(p, t.mmThLine(), {a.right - 4, Y(250e-6) - 2}, mu, 9.5, Align::right, true);
  }
  // The two N-channel devices are compared on the same axes. The P-channel one is drawn alone,
  // because the axis labels carry a single sign.
  std::vector<MmDev> devs = bench.dev == MmDev::p ? std::vector<MmDev>{MmDev::p}
                                                  : std::vector<MmDev>{MmDev::logic, MmDev::std};
  p.save();
  // The clip is 2 units wider than the plot, so that thick strokes running along an edge are not
  // cut in half.
  p.setClipRect(QRectF(a.left - 2, a.top - 2, a.right - a.left + 4, a.bottom - a.top + 4));
  for (MmDev d : devs) {
    const MmModel dm = sandbox::mos_modes::modelOf(d);
    const bool mine = d == bench.dev;
    const QColor c = mine ? QColor::fromRgba(accent(dark)) : QColor::fromRgba(otherCurve(dark));
    QPolygonF line;
    line.reserve(301);
    for (int n = 0; n <= 300; ++n) {
      const double v = n / 30.0;
      // Steps of 1/30 V. The limit of 4 units above the top lies outside the clip, so a steep
      // curve leaves the plot there instead of running along the edge; at the bottom, small
      // currents rest on the axis.
      line << QPointF(X(v), std::clamp(Y(mmIdN(dm, v, Vd)), a.top - 4, a.bottom));
    }
    p.setPen(stroke(c, mine ? 2.6 : 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(line);
    QColor mc = c;
    mc.setAlphaF(0.6);
    dashed(p, {{X(dm.vth), a.bottom}, {X(dm.vth), a.top + 30}}, QPen(mc, 1), 2, 3);
  }
  // The labels over every curve and marker, each on the plot's ground, so that no line
  // strikes through them.
  const QColor ground = bgColour(scheme);
  text(p, num(1, ru, 3.3 * s) + (ru ? " В" : " V") + " — " + t.mmPin(), {X(3.3) + 4, a.top + 16}, mu, 9.5,
       Align::left, false, ground);
  for (MmDev d : devs) {
    const MmModel dm = sandbox::mos_modes::modelOf(d);
    const bool mine = d == bench.dev;
    const QColor c = mine ? QColor::fromRgba(accent(dark)) : QColor::fromRgba(otherCurve(dark));
    // The standard device's label stands 14 units lower, so that the two labels do not collide
    // when the thresholds are close.
    text(p, t.mmDevShort(d) + ": Vth " + num(1, ru, s * dm.vth), {X(dm.vth) + 3, a.top + 30 + (d == MmDev::std ? 14 : 0)},
         c, 9.5, Align::left, false, ground, false, mine ? 700 : QFont::Normal);
  }
  p.restore();
  // The point is computed for this plot's drain voltage, which need not be the bench's own Vds, so
  // that it lies on the curve drawn here.
  const double i = mmIdN(m, bench.vgs, Vd);
  const QColor c = QColor::fromRgba(mmRegionColor(sandbox::mos_modes::mmRegionN(m, bench.vgs, Vd), dark));
  // The disc is held inside the plot, while the text beside it gives the unclamped values: at a
  // Vgs of 12 V the disc stays at the 10 V edge and the label reads 12.
  const QPointF P(X(std::clamp(bench.vgs, 0.0, 10.0)), std::clamp(Y(i), a.top, a.bottom));
  pointDisc(p, P, c, dark);
  const bool leftHalf = P.x() < (a.left + a.right) / 2;
  text(p, volt(ru, s * bench.vgs) + " → " + amp(ru, s * i), P + QPointF(leftHalf ? 10 : -10, 4), c, 10,
       leftHalf ? Align::left : Align::right, false, std::nullopt, true, 700);
}

// Fits the fixed drawing into the widget: guardFit gives the scale and the offsets, and draw()
// then works in the sheet's own units.
void GuardPainter::paint(QPainter &p, QSizeF size) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(bgColour(scheme));
  p.drawRoundedRect(QRectF(QPointF(0, 0), size), 8, 8);
  const GuardFit g = guardFit(size.width(), size.height());
  // A size too small to give a positive, finite scale leaves the background alone, so the painter
  // does not get a degenerate transform.
  if (g.u > 0 && std::isfinite(g.u)) {
    p.translate(g.dx, g.dy);
    p.scale(g.u, g.u);
    const sandbox_analog::PictureScale readable(g.u);
    draw(p);
  }
  p.restore();
}

void GuardPainter::draw(QPainter &p) const {
  const bool ru = l10n.lang == Lang::ru;
  const SandboxMosModesL10n t(l10n);
  // A reversed battery is passed as -12 V. The current, load voltage, drop and loss shown below
  // all come from this one result.
  const auto r = mmGuard(bench.guard, bench.reversed ? -12.0 : 12.0, bench.rLoad);
  const bool on = std::fabs(r.i) > 0.001;
  const QColor mu = mutedOf(scheme), fg = theme::qcolor(scheme.onSurface), err = theme::qcolor(scheme.error);
  const QColor acc = QColor::fromRgba(accent(dark));
  // Below 1 mA the circuit counts as not conducting and is drawn muted. Otherwise the colour tells
  // whether the load sees the right polarity or a reversed one.
  const QColor cur = on ? (r.vLoad >= 0 ? acc : err) : mu;
  const QPen wp = stroke(cur, on ? 2.6 : 2);
  p.setPen(wp);
  // The loop is drawn with gaps: x 150 to 240 in the top wire for the protection element, y 110 to
  // 140 for the battery and y 95 to 155 for the load. Each case of the switch below has to close
  // the top gap itself.
  p.drawLine(QPointF(50, 110), QPointF(50, 60));
  p.drawLine(QPointF(50, 60), QPointF(150, 60));
  p.drawLine(QPointF(240, 60), QPointF(340, 60));
  p.drawLine(QPointF(340, 60), QPointF(340, 95));
  p.drawLine(QPointF(340, 155), QPointF(340, 190));
  p.drawLine(QPointF(340, 190), QPointF(50, 190));
  p.drawLine(QPointF(50, 190), QPointF(50, 140));
  p.setPen(stroke(mu, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(330, 95, 20, 60));
  p.drawLine(QPointF(195, 190), QPointF(195, 200));
  p.drawLine(QPointF(185, 200), QPointF(205, 200));
  p.drawLine(QPointF(189, 204), QPointF(201, 204));
  p.drawLine(QPointF(193, 208), QPointF(197, 208));
  // The battery: the long plate is the plus terminal.
  const double yLong = bench.reversed ? 133 : 115, yShort = bench.reversed ? 115 : 133;
  p.setPen(stroke(fg, 3));
  p.drawLine(QPointF(32, yLong), QPointF(68, yLong));
  p.drawLine(QPointF(40, yShort), QPointF(60, yShort));
  text(p, bench.reversed ? "−" : "+", {24, 102}, fg, 14, Align::left, false, std::nullopt, false, 800);
  text(p, bench.reversed ? "+" : "−", {24, 128}, fg, 14, Align::left, false, std::nullopt, false, 800);
  std::string cap = t.mmBattery() + " " + num(0, ru, 12) + (ru ? " В" : " V");
  if (bench.reversed) cap += " (" + t.mmReversed() + ")";
  text(p, cap, {20, 200}, bench.reversed ? err : mu, 10.5, Align::left, false, std::nullopt, false, 600);
  text(p, num(0, ru, bench.rLoad) + (ru ? " Ом" : " Ω"), {356, 118}, mu, 10.5);
  switch (bench.guard) {
    case MmGuard::none:
      p.setPen(wp);
      p.drawLine(QPointF(150, 60), QPointF(240, 60));
      break;
    // The triangle points towards the load, so the diode carries current with the battery the
    // right way round and blocks it when reversed, at the price of its forward drop in normal use.
    case MmGuard::diode: {
      p.setPen(wp);
      p.drawLine(QPointF(150, 60), QPointF(183, 60));
      p.drawLine(QPointF(207, 60), QPointF(240, 60));
      QPainterPath tri;
      tri.moveTo(183, 48);
      tri.lineTo(183, 72);
      tri.lineTo(205, 60);
      tri.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(mu);
      p.drawPath(tri);
      p.setPen(stroke(mu, 2.4));
      p.drawLine(QPointF(206, 48), QPointF(206, 72));
      break;
    }
    // The P-channel transistor has its drain at the battery and its source at the load, with the
    // gate tied through 10 kΩ to the return wire. With correct polarity the body diode first lifts
    // the source, the gate is then negative against it and the channel opens. With the battery
    // reversed the gate is not driven negative and the body diode blocks.
    case MmGuard::pmos: {
      p.setPen(wp);
      p.drawLine(QPointF(150, 60), QPointF(164, 60));
      p.drawLine(QPointF(164, 60), QPointF(164, 74));
      p.drawLine(QPointF(226, 74), QPointF(226, 60));
      p.drawLine(QPointF(226, 60), QPointF(240, 60));
      // The channel takes the current's colour while it conducts, so the path reads as continuous
      // through the transistor.
      p.setPen(stroke(on ? cur : fg, 3));
      p.drawLine(QPointF(158, 74), QPointF(232, 74));
      p.setPen(stroke(fg, 2));
      p.drawLine(QPointF(162, 81), QPointF(228, 81));
      p.drawLine(QPointF(195, 81), QPointF(195, 132));
      p.drawLine(QPointF(195, 164), QPointF(195, 190));
      p.setPen(stroke(mu, 2));
      p.drawRect(QRectF(189, 132, 12, 32));
      text(p, ru ? "10 кОм" : "10 kΩ", {205, 140}, mu, 9.5);
      text(p, "D", {152, 64}, mu, 10, Align::left, false, std::nullopt, false, 700);
      text(p, "S", {230, 64}, mu, 10, Align::left, false, std::nullopt, false, 700);
      text(p, "G", {199, 86}, mu, 10, Align::left, false, std::nullopt, false, 700);
      // The body diode, drawn as a branch above the channel from drain to source; its triangle
      // points towards the load.
      p.setPen(stroke(mu, 1.4));
      p.drawLine(QPointF(164, 60), QPointF(164, 40));
      p.drawLine(QPointF(164, 40), QPointF(226, 40));
      p.drawLine(QPointF(226, 40), QPointF(226, 60));
      QPainterPath tri;
      tri.moveTo(188, 34);
      tri.lineTo(188, 46);
      tri.lineTo(200, 40);
      tri.closeSubpath();
      p.setPen(Qt::NoPen);
      p.setBrush(mu);
      p.drawPath(tri);
      p.setPen(stroke(mu, 1.4));
      p.drawLine(QPointF(201, 34), QPointF(201, 46));
      break;
    }
  }
  const QColor arrow = on && r.vLoad < 0 ? err : acc;
  if (on) {
    // The sign of the current turns the arrow: for a positive one it runs from x 276 to 304, and
    // the strokes of the head mirror with it.
    const double dir = r.i > 0 ? 1 : -1;
    const QPointF tip(290 + 14 * dir, 50), tail(290 - 14 * dir, 50);
    p.setPen(stroke(arrow, 2));
    p.drawLine(tail, tip);
    p.drawLine(tip, tip + QPointF(-6 * dir, -4));
    p.drawLine(tip, tip + QPointF(-6 * dir, 4));
  }
  text(p, "I = " + amp(ru, r.i), {290, 30}, arrow, 11, Align::centre, false, std::nullopt, true, 800);
  text(p, t.mmLoadV() + ": " + volt(ru, r.vLoad), {360, 212}, r.vLoad < -0.5 ? err : fg, 10.5, Align::right, false,
       std::nullopt, true, 700);
  // Without a protection element there is no drop or loss to show.
  if (bench.guard != MmGuard::none)
    text(p, "ΔU " + volt(ru, r.drop) + " · " + watt(ru, r.loss), {195, 16}, fg, 10.5, Align::centre, false,
         std::nullopt, true, 700);
}

MosModesView::MosModesView(const sandbox::mos_modes::MosBench &bench, L10n l10n, QWidget *parent)
    : QWidget(parent), bench_(bench), l10n_(std::move(l10n)) {
  setObjectName("mosModesView");
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  refresh();
}

int MosModesView::heightForWidth(int w) const { return int(std::lround(viewHeight(bench_.view, w))); }

// To be called after the bench changes. The height is set again because it depends on the chosen
// view as well as on the width; the width is taken as at least 1 so that the height is never
// computed from zero.
void MosModesView::refresh() {
  const SandboxMosModesL10n t(l10n_);
  setAccessibleName(q(t.mmPlot() + ": " + t.mmViewShort(bench_.view)));
  setFixedHeight(heightForWidth(std::max(width(), 1)));
  update();
}

void MosModesView::resizeEvent(QResizeEvent *) {
  const int h = heightForWidth(width());
  // Setting the height causes another resize event. The height follows from the width and the
  // view, so the second pass finds it equal and stops; the comparison also spares needless layout
  // work.
  if (h != height()) setFixedHeight(h);
}

void MosModesView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const auto &th = theme::current();
  if (bench_.view == MmView::guard) {
    GuardPainter(bench_, l10n_, th.scheme, th.dark()).paint(p, size());
  } else {
    PlotPainter painter(bench_, l10n_, th.scheme, th.dark());
    // The painter lives for this paint alone, while the layer belongs to the widget. That is what
    // lets the next paint reuse the fixed part of the output plot.
    painter.layer = &layer_;
    painter.paint(p, size());
  }
}

}  // namespace sandbox_mos_modes
