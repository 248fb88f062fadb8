/*
 * Draws the amplifier bench's schematic on a fixed 480 by 340 drawing area that is scaled to the
 * widget's width. The painter picks one drawing by the bench's mode. Each drawing lays out its
 * parts and then places its nodes, which both prints DC voltages and records where the probe marks
 * go, so the marks are drawn after it. The widget makes a new painter for each paint event.
 * Between paints it compares a key of the shown values and asks for a repaint only when that key
 * differs.
 */
#include "ui/analog/tr_amp_view.h"

#include <QPainter>
#include <QPainterPath>
#include <bit>
#include <cmath>

#include "analog/tr_amp.h"
#include "sandbox/texts/tr_amp_texts.h"
#include "sandbox/panels/tr_amp_panel.h"
#include "ui/analog/analog_common.h"
#include "ui/analog/circuit_ink.h"
#include "ui/theme/style.h"

namespace sandbox_tr_amp {

using sandbox::TrAmpMode;
using Pt = sandbox_analog::Pt;
using sandbox_analog_ui::kCentre;
using sandbox_analog_ui::kLeft;
using sandbox_analog_ui::kRight;

namespace {

QPointF qp(Pt p) { return {p.x, p.y}; }

}  // namespace

SchemePainter::SchemePainter(const sandbox::TrAmp &amp, const L10n &t, const theme::ColorScheme &scheme, bool dark,
                             std::vector<int> probes)
    : CircuitInk(scheme, dark, accentOf(dark)), amp_(amp), t_(t), ru_(t.lang == Lang::ru), probes_(std::move(probes)) {}

// The symbol's leads end at (256, 190), (302, 156) and (302, 224), exactly where the wires and the
// source resistor of drawCe begin. Moving the centre or changing the 34-unit reach breaks those
// joints.
void SchemePainter::mos() {
  const Pt c{290, 190};
  p_->setPen(QPen(ink_, 1.6));
  p_->setBrush(surface_);
  p_->drawEllipse(qp(c), 22, 22);
  w({{c.x - 34, c.y}, {c.x - 10, c.y}});
  p_->setPen(QPen(ink_, 2));
  p_->drawLine(QPointF(c.x - 10, c.y - 13), QPointF(c.x - 10, c.y + 13));
  for (double y0 : {-15.0, -4.0, 7.0}) p_->drawLine(QPointF(c.x - 4, c.y + y0), QPointF(c.x - 4, c.y + y0 + 8));
  p_->setPen(QPen(ink_, 1.6));
  p_->drawLine(QPointF(c.x - 4, c.y - 11), QPointF(c.x + 12, c.y - 11));
  p_->drawLine(QPointF(c.x + 12, c.y - 11), QPointF(c.x + 12, c.y - 34));
  p_->drawLine(QPointF(c.x - 4, c.y + 11), QPointF(c.x + 12, c.y + 11));
  p_->drawLine(QPointF(c.x + 12, c.y + 11), QPointF(c.x + 12, c.y + 34));
  // The middle lead runs right and then down to the lower lead at 11 units below the centre, which
  // ties the body to the source. The filled arrowhead on it points left, towards the channel.
  p_->drawLine(QPointF(c.x - 4, c.y), QPointF(c.x + 12, c.y));
  p_->drawLine(QPointF(c.x + 12, c.y), QPointF(c.x + 12, c.y + 11));
  QPainterPath head;
  head.moveTo(c.x - 3, c.y);
  head.lineTo(c.x + 4, c.y - 3.5);
  head.lineTo(c.x + 4, c.y + 3.5);
  head.closeSubpath();
  p_->setBrush(ink_);
  p_->drawPath(head);
  text("VT1", {c.x + 26, c.y + 14}, 8.5, muted_, kLeft);
}

// Records the spot first, so that the input and output nodes can still carry probe marks although
// they return before any voltage is printed. The label position is an offset from the point, not
// an absolute place. A node without a DC entry passes an empty value on to nodeText.
void SchemePainter::node(int id, Pt pt, Pt label) {
  spots[id] = pt;
  if (id == sandbox::kProbeIn || id == sandbox::kProbeOut) return;
  // The painter holds the bench as const but calls nodeName through a non-const reference.
  // TrAmpView holds the same bench as non-const.
  auto &a = const_cast<sandbox::TrAmp &>(amp_);
  std::optional<double> v;
  if (auto it = amp_.dcV.find(id); it != amp_.dcV.end()) v = it->second;
  // A DC point that did not converge is no reading.
  const QColor c = v && !amp_.dcOk ? error_ : accent_;
  text(nodeText(ru_, a.nodeName(id), v), {pt.x + label.x, pt.y + label.y}, 9.5, c, kLeft, 700, true);
}

void SchemePainter::qBadge(bool mosfet) {
  if (!amp_.q) return;
  const sandbox::TrQ &q = *amp_.q;
  const SandboxTrAmpL10n t(t_.lang);
  text(badgeText(ru_, q.ic, q.vce, mosfet), {12, 300}, 10.5, amp_.dcOk ? accent_ : error_, kLeft, 700, true);
  text(t.trAmpRegion(q.region, mosfet), {12, 314}, 9, muted_, kLeft);
}

// Serves both the bipolar and the MOSFET stage: the input, divider and output parts are shared,
// while the device, some values and the lower leg differ. Only the supply, R2, the load and the
// bypass state come from the bench. The other values are literals here, so a changed part in the
// model must be changed here too.
void SchemePainter::drawCe(bool mosfet) {
  const std::string sup = supplyText(ru_, amp_.vcc);
  const std::string mu = ru_ ? "мк" : "µ";
  supply({200, 40}, sup);
  w({{200, 40}, {302, 40}});
  res({200, 40}, {200, 190}, "R1 " + ohm(ru_, mosfet ? 1.5e6 : 33000));
  dot({200, 190});
  res({200, 190}, {200, 314}, "R2 " + ohm(ru_, amp_.r2().value_or(0)));
  gnd({200, 314});
  port({36, 190}, "IN");
  w({{36, 190}, {110, 190}});
  cap({110, 190}, {146, 190}, "C1 10" + mu);
  w({{146, 190}, {256, 190}});
  if (mosfet) mos();
  else bjt({290, 190});
  res({302, 40}, {302, 124}, std::string(mosfet ? "Rd " : "Rc ") + ohm(ru_, mosfet ? 1000 : 2200));
  w({{302, 124}, {302, 156}});
  dot({302, 136});
  w({{302, 136}, {360, 136}});
  cap({360, 136}, {396, 136}, "C2 10" + mu);
  w({{396, 136}, {440, 136}});
  dot({440, 136});
  port({440, 136}, "OUT", true);
  res({440, 136}, {440, 314}, "RL " + ohm(ru_, amp_.rLoad()), 26, true);
  gnd({440, 314});
  // With the bypass off, the capacitor's branch stays in the picture but its lead is thinner and
  // at 40% opacity, and a note is added beside it.
  const bool on = amp_.bypass;
  QColor line = on ? wire_ : muted_;
  if (!on) line.setAlphaF(0.4f);
  if (mosfet) {
    res({302, 224}, {302, 314}, "Rs " + ohm(ru_, 270), 30);
    gnd({302, 314});
    dot({302, 236});
    p_->setPen(QPen(line, on ? 1.6 : 1.1));
    p_->drawLine(QPointF(302, 236), QPointF(372, 236));
    p_->drawLine(QPointF(372, 236), QPointF(372, 258));
    cap({372, 258}, {372, 314}, "Cs 100" + mu, on);
  } else {
    // The capacitor joins at y 258, between the two resistors, so it shunts only the 430 ohm part
    // and 47 ohms stay in the signal path. In the MOSFET stage above it spans the whole 270 ohm
    // resistor.
    res({302, 224}, {302, 258}, "Re1 " + ohm(ru_, 47), 18);
    dot({302, 258});
    res({302, 258}, {302, 314}, "Re2 " + ohm(ru_, 430), 24);
    gnd({302, 314});
    p_->setPen(QPen(line, on ? 1.6 : 1.1));
    p_->drawLine(QPointF(302, 258), QPointF(372, 258));
    cap({372, 258}, {372, 314}, "Ce 100" + mu, on);
  }
  gnd({372, 314});
  if (!on) text(offNote(ru_), {386, 268}, 8.5, muted_, kLeft);
  node(sandbox::kProbeIn, {70, 190});
  node(201, {230, 190}, {-26, -11});
  node(202, {302, 136}, {6, -10});
  node(203, {302, mosfet ? 236.0 : 232.0}, {-66, 0});
  node(sandbox::kProbeOut, {420, 136});
  qBadge(mosfet);
}

// The collector goes straight to the supply rail, so there is no collector resistor and no spot
// for node 202. The output is taken from the emitter line at y 240.
void SchemePainter::drawFollower() {
  const std::string mu = ru_ ? "мк" : "µ";
  supply({200, 40}, supplyText(ru_, amp_.vcc));
  w({{200, 40}, {302, 40}});
  dot({302, 40});
  res({200, 40}, {200, 190}, "R1 " + ohm(ru_, 10000));
  dot({200, 190});
  res({200, 190}, {200, 314}, "R2 " + ohm(ru_, amp_.r2().value_or(0)));
  gnd({200, 314});
  port({36, 190}, "IN");
  w({{36, 190}, {110, 190}});
  cap({110, 190}, {146, 190}, "C1 10" + mu);
  w({{146, 190}, {256, 190}});
  bjt({290, 190});
  w({{302, 40}, {302, 156}});
  res({302, 224}, {302, 314}, "Re " + ohm(ru_, 1000));
  gnd({302, 314});
  dot({302, 240});
  w({{302, 240}, {360, 240}});
  cap({360, 240}, {396, 240}, "C2 10" + mu);
  w({{396, 240}, {440, 240}});
  dot({440, 240});
  port({440, 240}, "OUT", true);
  res({440, 240}, {440, 314}, "RL " + ohm(ru_, amp_.rLoad()), 26, true);
  gnd({440, 314});
  node(sandbox::kProbeIn, {70, 190});
  node(201, {230, 190}, {-26, -11});
  node(203, {302, 232}, {8, -12});
  node(sandbox::kProbeOut, {420, 240});
  qBadge(false);
}

// Both push-pull stages share the transistors, rails and load, with input and output on the middle
// line at y 185. A transistor's outer terminals lie 34 units from its centre, so the upper one at
// 106 connects at 72 and 140, and the lower one at 264 at 230 and 298.
void SchemePainter::drawPush(bool ab) {
  supply({302, 40}, supplyText(ru_, amp_.vcc), true);
  supply({302, 306}, supplyText(ru_, amp_.vcc, true), true);
  bjt({290, 106}, false, "VT1");
  bjt({290, 264}, true, "VT2", true);
  w({{302, 40}, {302, 72}});
  w({{302, 298}, {302, 306}});
  dot({302, 185});
  if (ab) {
    res({302, 140}, {302, 185}, "Re " + ohm(ru_, 10), 16);
    res({302, 185}, {302, 230}, "Re " + ohm(ru_, 10), 16);
    w({{302, 40}, {220, 40}});
    res({220, 40}, {220, 106}, "Rb " + ohm(ru_, 4700));
    diode({220, 106}, {220, 185}, "VD1");
    diode({220, 185}, {220, 264}, "VD2");
    res({220, 264}, {220, 306}, "Rb " + ohm(ru_, 4700));
    w({{220, 306}, {302, 306}});
    w({{220, 106}, {256, 106}});
    w({{220, 264}, {256, 264}});
    for (Pt d : {Pt{220, 106}, Pt{220, 264}, Pt{220, 185}}) dot(d);
  } else {
    // Without the bias chain, both bases join the input directly and both emitters join the output
    // without resistors.
    w({{302, 140}, {302, 230}});
    w({{256, 106}, {220, 106}, {220, 264}, {256, 264}});
    dot({220, 185});
  }
  port({36, 185}, "IN");
  w({{36, 185}, {220, 185}});
  w({{302, 185}, {430, 185}});
  port({430, 185}, "OUT", true);
  res({430, 185}, {430, 300}, "RL " + ohm(ru_, amp_.rLoad()), 26, true);
  gnd({430, 300});
  node(sandbox::kProbeIn, {80, 185});
  node(sandbox::kProbeOut, {400, 185});
  // Only with the diodes between them do the two bases have voltages of their own to label.
  if (ab) {
    node(201, {232, 106}, {-84, -10});
    node(205, {232, 264}, {-84, 10});
  }
  const SandboxTrAmpL10n t(t_.lang);
  // The pair current takes the place of the badge used by the single-transistor stages. It shows 0
  // while there is no operating point.
  text(t.trIq() + ": " + pairCurrent(ru_, amp_.q ? amp_.quiescent() : 0), {12, 318}, 11, amp_.dcOk ? accent_ : error_,
       kLeft, 700);
}

// The first collector drives the second base through R3 and R4, two equal resistors that halve its
// voltage before any base current is drawn. The common emitter resistor is the path back from the
// second transistor to the first.
void SchemePainter::drawSchmitt() {
  supply({240, 40}, supplyText(ru_, amp_.vcc));
  w({{240, 40}, {392, 40}});
  port({36, 190}, "IN");
  w({{36, 190}, {100, 190}});
  res({100, 190}, {194, 190}, "Rb " + ohm(ru_, 1000));
  bjt({228, 190}, false, "VT1");
  res({240, 40}, {240, 124}, "Rc1 " + ohm(ru_, 4700));
  w({{240, 124}, {240, 156}});
  dot({240, 132});
  res({240, 132}, {320, 132}, "R3 " + ohm(ru_, 10000));
  w({{320, 132}, {320, 190}, {346, 190}});
  dot({320, 190});
  res({320, 190}, {320, 238}, "R4 " + ohm(ru_, 10000), 22);
  gnd({320, 238});
  bjt({380, 190}, false, "VT2");
  res({392, 40}, {392, 124}, "Rc2 " + ohm(ru_, 4700));
  w({{392, 124}, {392, 156}});
  dot({392, 132});
  w({{392, 132}, {446, 132}});
  port({446, 132}, "OUT", true);
  text("→ PA0 (10 " + std::string(ru_ ? "кОм" : "kΩ") + ")", {400, 150}, 9, muted_, kLeft);
  w({{240, 224}, {240, 270}, {392, 270}, {392, 224}});
  dot({300, 270});
  res({300, 270}, {300, 314}, "Re " + ohm(ru_, 330), 22);
  gnd({300, 314});
  node(sandbox::kProbeIn, {70, 190});
  node(206, {240, 132}, {-62, 10});
  node(203, {300, 270}, {-64, 12});
  node(sandbox::kProbeOut, {430, 132});
}

// The scale comes from the width alone, so a 960-wide widget draws at factor 2 whatever its
// height. The painter's state is saved and restored around it.
void SchemePainter::paint(QPainter &p, QSizeF size) {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double k = size.width() / kSchemeW;
  p.scale(k, k);
  const sandbox_analog::PictureScale readable(k);
  p_ = &p;
  // Spots of an earlier mode must go, or a probe on node 205 would keep its place from class AB in
  // a mode that has no such node.
  spots.clear();
  switch (amp_.mode) {
    case TrAmpMode::ce: drawCe(false); break;
    case TrAmpMode::follower: drawFollower(); break;
    case TrAmpMode::classB: drawPush(false); break;
    case TrAmpMode::classAB: drawPush(true); break;
    case TrAmpMode::mosfet: drawCe(true); break;
    case TrAmpMode::schmitt: drawSchmitt(); break;
  }
  sandbox_analog::drawProbeMarks(p, spots, probes_);
  text(SandboxTrAmpL10n(t_.lang).trModeTitle(amp_.mode), {12, 12}, 12, muted_, kLeft, 700);
  // The drawing helpers use this pointer, which is valid only during the call.
  p_ = nullptr;
  p.restore();
}

}  // namespace sandbox_tr_amp

namespace sandbox_analog_ui {

TrAmpView::TrAmpView(sandbox::TrAmp &amp, const L10n &t, std::vector<int> probes, QWidget *parent)
    : QWidget(parent), amp_(amp), t_(t), probes_(std::move(probes)) {
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  const SandboxTrAmpL10n tx(t.lang);
  setAccessibleName(QString::fromStdString(tx.trSchematic() + ": " + tx.trModeTitle(amp.mode)));
}

// The probes are stored before the key is built because the key includes them. The remembered key
// starts empty and a built one never is, so the first call gets through.
void TrAmpView::refresh(std::vector<int> probes) {
  probes_ = std::move(probes);
  std::vector<uint64_t> key = shownKey();
  // A run's frames leave the picture as it was: it changes with a restart or a setting.
  if (key == shown_) return;
  shown_ = std::move(key);
  const SandboxTrAmpL10n tx(t_.lang);
  setAccessibleName(QString::fromStdString(tx.trSchematic() + ": " + tx.trModeTitle(amp_.mode)));
  update();
}

// A value newly read by the painter has to be added here too, or its change would not trigger a
// repaint. Doubles go in as bit patterns, so a NaN equals itself and does not force a repaint at
// each refresh.
std::vector<uint64_t> TrAmpView::shownKey() const {
  std::vector<uint64_t> k;
  auto d = [&k](double x) { k.push_back(std::bit_cast<uint64_t>(x)); };
  k.push_back(uint64_t(amp_.mode));
  d(amp_.vcc);
  k.push_back(amp_.bypass);
  // An absent R2 goes in as -1 to stay distinct from an R2 of zero.
  d(amp_.r2().value_or(-1));
  d(amp_.rLoad());
  k.push_back(amp_.dcOk);
  for (const auto &[id, v] : amp_.dcV) {
    k.push_back(uint64_t(id));
    d(v);
  }
  k.push_back(amp_.q.has_value());
  if (amp_.q) {
    d(amp_.q->ic);
    d(amp_.q->vce);
    k.push_back(uint64_t(amp_.q->region));
  }
  d(amp_.quiescent());
  k.push_back(probes_.size());
  for (int id : probes_) k.push_back(uint64_t(id));
  return k;
}

int TrAmpView::heightForWidth(int w) const { return int(std::lround(sandbox_tr_amp::schemeHeight(w))); }
QSize TrAmpView::sizeHint() const { return {480, 340}; }

// The theme is read at each paint, so the colours follow the theme current at that moment.
void TrAmpView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  const auto &th = theme::current();
  sandbox_tr_amp::SchemePainter painter(amp_, t_, th.scheme, th.dark(), probes_);
  painter.paint(p, size());
}

}  // namespace sandbox_analog_ui
