/*
 * Draws the circuit of the two-transistor stand as a schematic with live figures, and shows it in
 * a widget. Coordinates are fixed in a picture 480 units wide; Painter::paint scales them to the
 * widget, picks the drawing method from the stand's mode, and that method lays out parts and wires
 * while recording its measurable nodes in spots. Probe marks are drawn from spots afterwards, so
 * they depend on the mode's method having run first. TwoTrView builds a new Painter for each draw,
 * and uses the same draw path both for the screen and for finding out whether the picture has
 * changed.
 */
#include "ui/analog/two_tr_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "analog/two_tr.h"
#include "sandbox/texts/two_tr_texts.h"
#include "sandbox/panels/two_tr_panel.h"
#include "ui/analog/analog_common.h"
#include "ui/theme/style.h"

namespace sandbox_two_tr {

using sandbox::TwoTrMode;
using sandbox_analog_ui::kLeft;
using sandbox_analog_ui::kRight;
using Pt = sandbox_analog::Pt;

namespace {

// Looks up a table value by a setting's index, pulling an index out of range to the nearest end:
// with four entries, -1 reads entry 0 and 7 reads entry 3. The array must not be empty, as the
// clamp bounds would then cross.
template <class T, size_t N>
double pick(const std::array<T, N> &a, int i) {
  return a[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(N) - 1))];
}

}  // namespace

Painter::Painter(sandbox::TwoTr &two, const L10n &t, const theme::ColorScheme &scheme, bool dark, std::vector<int> probes)
    : CircuitInk(scheme, dark, accentOf(dark)), two_(two), t_(t), ru_(t.lang == Lang::ru), probes_(std::move(probes)) {}

std::string Painter::p12() const { return ru_ ? "+12 В" : "+12 V"; }

// The position goes into spots before the quiet check, so a node without a label can still carry a
// probe mark. The label argument is an offset from the node, and with right set the text ends
// there: {-8, 0} at x 262 puts the end of the name at 254.
void Painter::node(int id, Pt pt, Pt label, bool quiet, bool right) {
  spots[id] = pt;
  p_->setPen(Qt::NoPen);
  p_->setBrush(accent_);
  p_->drawEllipse(QPointF(pt.x, pt.y), 2.6, 2.6);
  if (quiet) return;
  text(two_.nodeName(id), {pt.x + label.x, pt.y + label.y}, 9.5, accent_, right ? kRight : kLeft, 700, true);
}

// Callers pass the solver's converged flag as ok, so figures from a solution that did not settle
// are still shown, but in the error colour.
void Painter::badge(const std::string &s, Pt at, bool ok) { text(s, at, 10.5, ok ? accent_ : error_, kLeft, 700, true); }

// Draws a wire that hops over the crossings at the given x positions. Hops are placed at the
// height of the start point, so the run must be horizontal up to the last one. From 330 to 190
// over 290, the line stops at 295, the half circle lands at 285, and the line goes on to 190.
void Painter::wHop(Pt from, Pt to, std::vector<double> xs) {
  const double d = to.x >= from.x ? 1 : -1;
  // The path is built in travel order, so crossings are sorted along the direction of the wire;
  // out of order it would double back over itself.
  std::sort(xs.begin(), xs.end(), [d](double a, double b) { return d > 0 ? a < b : a > b; });
  QPainterPath path(QPointF(from.x, from.y));
  for (double x : xs) {
    path.lineTo(x - 5 * d, from.y);
    // A half circle over the crossing wire, bulging upward.
    path.arcTo(QRectF(x - 5, from.y - 5, 10, 10), d > 0 ? 180 : 0, d > 0 ? -180 : 180);
  }
  path.lineTo(to.x, to.y);
  p_->setPen(QPen(wire_, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  // A brush left over from an earlier shape would fill the half circles.
  p_->setBrush(Qt::NoBrush);
  p_->drawPath(path);
}

// Serves both compound pairs and the single transistor put in their place. The collector resistor
// and the output at {420, 120} are common; only the part below the collector point changes.
void Painter::composite() {
  const std::string rc = ru_ ? "Rк" : "Rc", rb = ru_ ? "Rб" : "Rb";
  const std::string rbv = rb + " " + ohm(ru_, pick(sandbox::kTwoTrRb, two_.rbIdx));
  supply({330, 50}, p12());
  res({330, 50}, {330, 120}, rc + " " + ohm(ru_, 1000));
  dot({330, 120});
  w({{330, 120}, {420, 120}});
  port({420, 120}, "C", true);
  // Tested before the mode, so the single transistor replaces either pair.
  if (two_.single) {
    port({40, 200}, "IN");
    w({{40, 200}, {90, 200}});
    res({90, 200}, {200, 200}, rbv);
    w({{200, 200}, {284, 200}});
    // The wires around a transistor rely on its lead offsets: the base is 34 left of the centre,
    // the other two leads 12 right and 34 up or down. Here that gives {284, 200}, {330, 166} and
    // {330, 234}; moving the centre means moving these wire ends too.
    bjt({318, 200});
    w({{330, 166}, {330, 120}});
    w({{330, 234}, {330, 306}});
    gnd({330, 306});
    node(200, {64, 200}, {}, true);
    node(201, {240, 200});
  } else if (two_.mode == TwoTrMode::darlington) {
    port({40, 176}, "IN");
    w({{40, 176}, {80, 176}});
    res({80, 176}, {180, 176}, rbv);
    w({{180, 176}, {216, 176}});
    bjt({250, 176}, false, "VT1");
    bjt({318, 246}, false, "VT2");
    w({{262, 142}, {262, 120}, {330, 120}});
    w({{330, 120}, {330, 212}});
    w({{262, 210}, {262, 246}, {284, 246}});
    dot({262, 246});
    res({262, 246}, {262, 306}, "R " + ohm(ru_, 100000), 22, true);
    gnd({262, 306});
    w({{330, 280}, {330, 306}});
    gnd({330, 306});
    node(200, {60, 176}, {}, true);
    node(201, {198, 176});
    node(202, {262, 226}, {-8, 0}, false, true);
  } else {
    port({40, 236}, "IN");
    w({{40, 236}, {70, 236}});
    res({70, 236}, {150, 236}, rbv);
    w({{150, 236}, {166, 236}});
    bjt({200, 236}, false, "VT1");
    w({{212, 270}, {212, 306}});
    gnd({212, 306});
    // VT2 is of the opposite polarity, with its emitter at the top, and VT1's collector drives its
    // base. The 100 kΩ resistor runs from that base to VT2's emitter and so bleeds the base when
    // VT1 is off.
    bjt({318, 176}, true, "VT2", true);
    w({{330, 142}, {330, 120}});
    w({{330, 210}, {330, 306}});
    gnd({330, 306});
    w({{212, 202}, {212, 176}, {284, 176}});
    dot({250, 120});
    w({{250, 120}, {330, 120}});
    res({250, 120}, {250, 176}, "R " + ohm(ru_, 100000), 22, true);
    dot({250, 176});
    node(200, {56, 236}, {}, true);
    node(201, {170, 236});
    node(202, {212, 176}, {-8, 12}, false, true);
  }
  // Near the output port: a probe tag above it stays clear of the collector resistor's
  // label, also where a small picture makes the tag grow.
  node(203, {398, 120}, {}, true);
  const double vin = two_.genTop(5);
  if (auto c = compTop(two_)) {
    const SandboxTwoTrL10n t(t_.lang);
    badge(std::string(ru_ ? "вход" : "in") + " " + v(ru_, vin, 1) + ": " + t.ttVbe() + " " + v(ru_, c->vb1) + "  " +
              t.ttVce() + " " + v(ru_, c->vc) + "  β " + num(0, ru_, c->beta()),
          {12, 322}, c->converged);
  }
}

void Painter::mirror() {
  const SandboxTwoTrL10n t(t_.lang);
  port({40, 110}, "IN");
  w({{40, 110}, {70, 110}});
  res({70, 110}, {150, 110}, "Rref " + ohm(ru_, 10000));
  w({{150, 110}, {180, 110}, {180, 176}});
  // The mirrored symbol has its base on the right, at {226, 210}, and its other leads at x 180, so
  // the two bases face each other.
  bjt({192, 210}, false, "VT1", false, true);
  bjt({304, 210}, false, "VT2");
  w({{226, 210}, {270, 210}});
  dot({180, 140});
  // Joins VT1's collector to the shared base line. This makes VT1 act as a diode, and the base
  // voltage set by the current through Rref is what VT2 copies.
  w({{180, 140}, {248, 140}, {248, 210}});
  dot({248, 210});
  w({{180, 244}, {180, 300}});
  gnd({180, 300});
  w({{316, 244}, {316, 300}});
  gnd({316, 300});
  supply({316, 50}, p12(), true);
  res({316, 50}, {316, 140}, t.ttRload() + " " + ohm(ru_, pick(sandbox::kTwoTrRl, two_.rlIdx)));
  w({{316, 140}, {316, 176}});
  node(200, {56, 110}, {}, true);
  node(208, {165, 110}, {-6, 12}, false, true);
  node(201, {248, 170}, {6, 0});
  node(209, {316, 66}, {-8, 0}, false, true);
  node(203, {316, 156}, {8, 0});
  if (auto r = mirTop(two_))
    badge("Iref " + ma(ru_, r->iref, 3) + "  Iout " + ma(ru_, r->iout, 3) + "  ×" + ratioText(ru_, r->iout, r->iref),
          {12, 322}, r->converged);
}

void Painter::diff() {
  const SandboxTwoTrL10n t(t_.lang);
  const std::string rc = ru_ ? "Rк" : "Rc";
  w({{150, 40}, {330, 40}});
  // The supply on a stub above the rail, so that its label stays off the rail line.
  w({{240, 40}, {240, 24}});
  supply({240, 24}, ru_ ? "+9 В" : "+9 V", true);
  res({150, 40}, {150, 105}, rc + " " + ohm(ru_, 10000), 26, true);
  res({330, 40}, {330, 105}, rc + " " + ohm(ru_, 10000));
  w({{150, 105}, {150, 116}});
  w({{330, 105}, {330, 116}});
  bjt({138, 150}, false, "VT1");
  bjt({342, 150}, false, "VT2", false, true);
  w({{150, 184}, {150, 200}, {330, 200}, {330, 184}});
  dot({240, 200});
  port({40, 150}, "B1");
  w({{40, 150}, {104, 150}});
  port({440, 150}, "B2");
  w({{376, 150}, {440, 150}});
  const std::string m9 = ru_ ? "−9 В" : "−9 V";
  // The tail is either a plain resistor or the current source VT3; both start at the joined
  // emitters and end on the negative supply at {240, 318}.
  if (!two_.tailSource) {
    res({240, 200}, {240, 318}, std::string(ru_ ? "Rхв" : "Rt") + " " + ohm(ru_, 8200));
    supply({240, 318}, m9, true);
  } else {
    bjt({228, 236}, false, "VT3");
    w({{240, 202}, {240, 202}});
    res({240, 270}, {240, 318}, std::string(ru_ ? "Rэ" : "Re") + " " + ohm(ru_, 1000), 18);
    supply({240, 318}, m9, true);
    w({{194, 236}, {170, 236}});
    supply({170, 236}, ru_ ? "−7,35 В" : "−7.35 V");
  }
  node(206, {70, 150}, {}, true);
  node(207, {410, 150}, {}, true);
  node(204, {150, 118}, {-8, 0}, false, true);
  node(205, {330, 118}, {8, 0});
  node(213, {240, 200}, {8, 9});
  if (auto g = gains(two_)) {
    // Gains are shown as magnitudes, without the sign of the inversion. A small common-mode gain
    // gets four decimals, since 0.0042 would read as 0.00 with two.
    const double acm = std::fabs(g->acm);
    badge(t.ttAd() + " " + num(0, ru_, std::fabs(g->ad)) + "  " + t.ttAcm() + " " + num(acm >= 0.1 ? 2 : 4, ru_, acm) +
              "  " + t.ttCmrr() + " " + cmrrText(ru_, g->cmrr),
          {12, 300}, g->converged);
  }
}

// Two mirrored halves share one R and one C setting, so each value is read once and labelled on
// both sides.
void Painter::astable() {
  const std::string rc = ru_ ? "Rк" : "Rc";
  const double r = pick(sandbox::kTwoTrAstR, two_.astR), c = pick(sandbox::kTwoTrAstC, two_.astC);
  w({{100, 40}, {380, 40}});
  // The supply on a stub above the rail, as on the differential pair, off the rail line.
  w({{240, 40}, {240, 24}});
  supply({240, 24}, "+" + num(0, ru_, two_.astVcc) + (ru_ ? " В" : " V"), true);
  for (double x : {100.0, 190.0, 290.0, 380.0}) dot({x, 40});
  res({100, 40}, {100, 110}, rc + " " + ohm(ru_, 1000), 26, true);
  res({380, 40}, {380, 110}, rc + " " + ohm(ru_, 1000));
  res({190, 40}, {190, 110}, "R " + ohm(ru_, r), 26, true);
  res({290, 40}, {290, 110}, "R " + ohm(ru_, r));
  bjt({112, 232}, false, "VT1", false, true);
  bjt({368, 232}, false, "VT2");
  w({{100, 110}, {100, 198}});
  w({{380, 110}, {380, 198}});
  w({{190, 110}, {190, 232}, {146, 232}});
  w({{290, 110}, {290, 232}, {334, 232}});
  w({{100, 266}, {100, 304}});
  gnd({100, 304});
  w({{380, 266}, {380, 304}});
  gnd({380, 304});
  const std::string cl = "C " + farad(ru_, c);
  dot({100, 140});
  w({{100, 140}, {118, 140}});
  cap({118, 140}, {150, 140}, cl);
  // Each capacitor links one collector to the opposite base, so its wire has to cross the other
  // base wire, here at x 190. The hop shows that they do not touch; the real joint at 290 gets a
  // dot.
  wHop({150, 140}, {290, 140}, {190});
  dot({290, 140});
  dot({380, 180});
  cap({380, 180}, {330, 180}, cl);
  wHop({330, 180}, {190, 180}, {290});
  dot({190, 180});
  node(204, {100, 170}, {-8, 0}, false, true);
  node(205, {380, 150}, {8, 0});
  node(206, {190, 205}, {8, 0});
  node(207, {290, 205}, {-8, 0}, false, true);
  // Without a frequency a dash is shown, while the estimate beside it depends only on R and C. The
  // 1.38 is about 2 ln 2, two halves of 0.69 RC each: 47 kΩ and 100 nF give about 154 Hz.
  const std::optional<double> f = two_.astableFreq();
  const std::string hz = ru_ ? "Гц" : "Hz";
  badge("f " + (f ? num(0, ru_, *f) + " " + hz : std::string("—")) + "   1/(" + (ru_ ? "1,38" : "1.38") + "RC) = " +
            num(0, ru_, 1 / (1.38 * r * c)) + " " + hz,
        {12, 326});
}

void Painter::highSide() {
  const SandboxTwoTrL10n t(t_.lang);
  supply({342, 40}, p12(), true);
  w({{342, 40}, {250, 40}});
  dot({250, 40});
  bjt({330, 120}, true, "VT2", true);
  w({{342, 86}, {342, 40}});
  // R3 ties VT2's base to its emitter supply, which holds the switch off when nothing draws
  // current from the base.
  res({250, 40}, {250, 120}, "R3 " + ohm(ru_, 10000), 26, true);
  dot({250, 120});
  w({{250, 120}, {296, 120}});
  w({{342, 154}, {342, 200}});
  dot({342, 200});
  w({{342, 200}, {430, 200}});
  port({430, 200}, "OUT", true);
  res({342, 200}, {342, 306}, t.ttRload() + " " + ohm(ru_, 100));
  gnd({342, 306});
  // With VT1 a high pin turns the load on, as VT1 pulls R2 to ground. Without it the pin draws
  // base current through R2 itself, so the sense is reversed and a low pin turns the load on.
  if (two_.npnDriver) {
    res({250, 120}, {250, 212}, "R2 " + ohm(ru_, 2200), 26, true);
    bjt({238, 246}, false, "VT1");
    w({{250, 280}, {250, 306}});
    gnd({250, 306});
    port({40, 246}, "PA8");
    w({{40, 246}, {90, 246}});
    res({90, 246}, {170, 246}, "R1 " + ohm(ru_, 4700));
    w({{170, 246}, {204, 246}});
    node(210, {64, 246}, {}, true);
    node(206, {186, 246}, {-2, 12});
  } else {
    port({40, 120}, "PA8");
    w({{40, 120}, {110, 120}});
    res({110, 120}, {200, 120}, "R2 " + ohm(ru_, 2200));
    w({{200, 120}, {250, 120}});
    node(210, {70, 120}, {}, true);
  }
  node(207, {268, 120}, {-2, 12});
  node(211, {400, 200}, {}, true);
  // Both pin levels are solved whatever the pin is doing now, and the badge needs both results.
  // The qualified name is required: plain highSide would find this member function, which takes no
  // arguments.
  auto hi = sandbox_two_tr::highSide(two_, true);
  auto lo = sandbox_two_tr::highSide(two_, false);
  if (hi && lo)
    badge("PA8=1: " + ma(ru_, hi->iLoad, 0) + "   PA8=0: " + ma(ru_, lo->iLoad, 0), {12, 322},
          hi->converged && lo->converged);
}

void Painter::limiter() {
  const SandboxTwoTrL10n t(t_.lang);
  const double rs = pick(sandbox::kTwoTrRs, two_.rsIdx);
  port({40, 60}, "IN");
  w({{40, 60}, {300, 60}});
  res({300, 60}, {300, 116}, t.ttRload() + " " + ohm(ru_, 47));
  bjt({288, 150}, false, "VT1");
  supply({200, 84}, p12());
  res({200, 84}, {200, 150}, std::string(ru_ ? "Rб" : "Rb") + " " + ohm(ru_, 4700), 26, true);
  w({{200, 150}, {254, 150}});
  w({{300, 184}, {300, 215}});
  dot({300, 215});
  res({300, 215}, {300, 306}, t.ttRs() + " " + ohm(ru_, rs));
  gnd({300, 306});
  // VT2 has its base on the top of Rs and its collector on VT1's base. Once the drop on Rs reaches
  // about 0.65 V it takes base current away from VT1, which holds the load current: 10 Ω gives
  // about 65 mA.
  if (two_.vt2) {
    dot({200, 150});
    w({{200, 150}, {200, 216}});
    bjt({212, 250}, false, "VT2", false, true);
    w({{200, 284}, {200, 306}});
    gnd({200, 306});
    w({{246, 250}, {266, 250}, {266, 215}, {300, 215}});
  } else {
    text(t.ttLimitOff(), {150, 250}, 10, muted_, kLeft);
  }
  node(200, {70, 60}, {}, true);
  node(212, {240, 60});
  node(201, {244, 150}, {-6, -10}, false, true);
  node(213, {300, 215}, {8, 0});
  if (auto r = limTop(two_))
    badge("I " + ma(ru_, r->i) + "  " + (ru_ ? "0,65" : "0.65") + "/" + t.ttRs() + " = " + ma(ru_, 0.65 / rs), {12, 326},
          r->converged);
}

void Painter::paint(QPainter &p, QSizeF size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Only the width sets the scale, so 960 pixels doubles the picture; the height has to follow
  // through heightForWidth.
  const double k = size.width() / 480;
  p.scale(k, k);
  const sandbox_analog::PictureScale readable(k);
  // The painter is borrowed for this call alone and cleared at the end, so the drawing methods
  // must not be called outside paint.
  p_ = &p;
  // Node sets differ between modes, so positions from an earlier paint must not remain for the
  // probe marks to find.
  spots.clear();
  switch (two_.mode) {
    case TwoTrMode::darlington:
    case TwoTrMode::sziklai: composite(); break;
    case TwoTrMode::mirror: mirror(); break;
    case TwoTrMode::diffPair: diff(); break;
    case TwoTrMode::astable: astable(); break;
    case TwoTrMode::highSide: highSide(); break;
    case TwoTrMode::limiter: limiter(); break;
  }
  sandbox_analog::drawProbeMarks(p, spots, probes_, {}, !recording());
  text(SandboxTwoTrL10n(t_.lang).ttModeTitle(two_.mode), {12, 12}, 12, muted_, kLeft, 700);
  p_ = nullptr;
  p.restore();
}

}  // namespace sandbox_two_tr

namespace sandbox_analog_ui {

TwoTrView::TwoTrView(sandbox::TwoTr &two, const L10n &t, std::vector<int> probes, QWidget *parent)
    : QWidget(parent), two_(two), t_(t), probes_(std::move(probes)) {
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // Layouts ask for heightForWidth only when the size policy says so.
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  refresh(probes_);
}

// Call after a change of the stand or the probes. The accessible name is set even if the picture
// turns out the same, and the list is taken by value, so the constructor can pass the member
// itself.
void TwoTrView::refresh(std::vector<int> probes) {
  probes_ = std::move(probes);
  const SandboxTwoTrL10n tx(t_.lang);
  setAccessibleName(QString::fromStdString(tx.twoTrName() + ": " + tx.ttModeTitle(two_.mode)));
  // Most frames draw what the last one did: the picture is painted again only on a change.
  if (shown_.changed(size(), [this](QPainter &p, std::string &texts) { draw(p, &texts); })) update();
}

int TwoTrView::heightForWidth(int w) const { return int(std::lround(sandbox_two_tr::schemeHeight(w))); }
// The width matches the 480 units of the drawing, so at this size the scale is 1.
QSize TwoTrView::sizeHint() const { return {480, 340}; }

void TwoTrView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  draw(p);
}

// The theme is read anew on each draw, so a switch of colours shows at the next one. The texts
// pointer lets refresh collect the drawn strings for its comparison.
void TwoTrView::draw(QPainter &p, std::string *texts) {
  const auto &th = theme::current();
  sandbox_two_tr::Painter painter(two_, t_, th.scheme, th.dark(), probes_);
  painter.recordTextsInto(texts);
  painter.paint(p, size());
}

}  // namespace sandbox_analog_ui
