/*
 * Paints the encoder-and-stepper, PID motor and RS-485 pictures from the live state of the board's
 * bench. A paint call scales the painter so that 480 units span the given width, then the
 * subclass's draw() places its shapes at fixed coordinates in that space. Each draw() first casts
 * board.ext to the bench it knows and leaves the picture empty if another device, or none, is
 * plugged in. The painters keep no state between calls: values are taken from the bench, and the
 * time-dependent ones are asked for at board.time.
 */
#include "ui/lab/lab4_pictures.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_rs485.h"
#include "board/periph_tim.h"
#include "lab/enc_step.h"
#include "lab/pid_bench.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/texts/lab4_texts.h"
#include "ui/kit/picture_text.h"
#include "ui/sandbox/stand_look.h"

// Text options are given by name, the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace sandbox_lab4 {

namespace {
constexpr double kPi = std::numbers::pi;
QString q(const std::string &s) { return QString::fromStdString(s); }
// Built once at start-up, so the many text calls below share one string instead of converting the
// family name each time.
const QString kMonoQ = QString(kMono);
}  // namespace

// The board is kept by reference and must outlive the picture, while the texts are copied.
Lab4Picture::Lab4Picture(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark)
    : Draw(scheme), board(board), l10n(l10n), dark(dark) {}

// Only the width sets the scale, so the proportions stay fixed and the caller has to provide a
// matching height. A width of 960 gives k = 2, and a point at (90, 108) lands at (180, 216).
void Lab4Picture::paint(QPainter &p, QSizeF size) {
  // The scale and the render hint must not leak into what the caller paints next, so they are
  // undone by the restore at the end.
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double k = size.width() / 480.0;
  p.scale(k, k);
  // A named local, so that it lives until paint() returns and spans the whole draw() call; an
  // unnamed temporary would be gone before the first text.
  const kit::PictureTextScale textScale(k);
  draw(p);
  p.restore();
}

QColor Lab4Picture::accent() const {
  return c(ui::sb::standLook(board.stand, dark ? theme::Brightness::dark : theme::Brightness::light).color);
}

// The length is passed along with the pointer because a string_view need not end in a zero byte.
QString Lab4Picture::tr(std::string_view r, std::string_view e) const {
  return QString::fromUtf8(ru() ? r.data() : e.data(), int(ru() ? r.size() : e.size()));
}

// ---------------- encoder and stepper ----------------

void EncStepPainter::draw(QPainter &p) {
  // The cast gives null both for an empty ext and for another kind of bench, so one check covers
  // the two cases.
  auto *b = dynamic_cast<sandbox::EncStepBench *>(board.ext.get());
  if (!b) return;
  const SandboxLab4L10n t(l10n);
  const QColor acc = accent(), outline = c(cs.outline);
  // One instant is used for the knob and the timer counter, so the drawn angle, the A and B lamps
  // and the CNT text belong together.
  const int64_t now = board.time;
  const int64_t qd = b->knob.quadAt(now, 0);

  // Knob.
  text(p, q(t.esKnob()), {90, 14}, 11, {.center = true, .weight = 700});
  p.setPen(Qt::NoPen);
  p.setBrush(c(cs.surfaceContainerHigh));
  p.drawEllipse(QPointF(90, 108), 58, 58);
  p.setPen(stroke(outline, 1.2));
  // Twenty ticks, 18° apart. Sine for x and minus cosine for y put k = 0 at the top and run
  // clockwise, as y grows downwards. For k = 5 the tick goes from (142, 108) to (148, 108), the
  // right edge of the dial.
  for (int k = 0; k < 20; ++k) {
    const double a = k * kPi / 10;
    p.drawLine(QPointF(90 + 52 * std::sin(a), 108 - 52 * std::cos(a)), QPointF(90 + 58 * std::sin(a), 108 - 58 * std::cos(a)));
  }
  // Eighty quadrature counts make one turn, which is four counts per tick of the dial: qd = 20
  // turns the shaft by π/2. The division is done in double, otherwise the angle would move in
  // whole turns only.
  shaft(p, {90, 108}, acc, 44, static_cast<double>(qd) / 80.0 * 2 * kPi);

  // A and B.
  const auto [a, bl] = quadLeds(qd);
  led(p, {32, 196}, a, c(0xFF43A047));
  text(p, "A · PA0", {44, 196}, 10, {.family = kMonoQ});
  led(p, {108, 196}, bl, c(0xFF1E88E5));
  text(p, "B · PA1", {120, 196}, 10, {.family = kMonoQ});
  // The lookup can give something that is not a timer model; the counter then reads 0 instead of
  // the picture failing.
  auto *tim = dynamic_cast<sandbox::TimPeriph *>(board.periph(sandbox::Periph::tim2));
  const int64_t cnt = tim ? tim->cntAt(now) : 0;
  text(p, q("TIM2 CNT = " + base::itos(cnt)), {90, 222}, 11, {.center = true, .color = acc, .family = kMonoQ, .weight = 700});

  // Driver.
  box(p, QRectF(QPointF(188, 70), QPointF(278, 150)), c(cs.surfaceContainerHighest), outline);
  text(p, q(t.esDriver()), {233, 82}, 10, {.center = true, .weight = 700});
  text(p, "STEP PA8", {196, 102}, 9, {.family = kMonoQ});
  text(p, "DIR  PB0", {196, 118}, 9, {.family = kMonoQ});
  text(p, "EN   PB1", {196, 134}, 9, {.family = kMonoQ});
  led(p, {266, 134}, b->enabled(), acc);
  text(p, q("×" + base::itos(b->micro())), {233, 162}, 11, {.center = true, .family = kMonoQ, .weight = 700});

  // Cable and motor.
  p.setPen(stroke(outline, 3));
  p.drawLine(QPointF(278, 110), QPointF(306, 110));
  p.setPen(QPen(outline, 1.2));
  p.setBrush(c(cs.surfaceContainerHigh));
  p.drawRect(QRectF(390 - 75, 108 - 75, 150, 150));
  // Two angles go to the shaft: the real one, theta, and the commanded one in the error colour, so
  // that lag shows as a gap between them. Two hundred commanded steps make a turn, so cmdSteps =
  // 50 gives π/2.
  shaft(p, {390, 108}, acc, 56, b->theta, b->cmdSteps * kPi / 100, c(cs.error));
  text(p, q(num(b->rpm(), 0, ru()) + " " + t.rpm()), {390, 196}, 11, {.center = true, .family = kMonoQ, .weight = 700});
  // Lost steps take the place of the lag text, as both use the same spot. The count is signed, and
  // only its size is shown: −3 reads as 3.
  if (const int64_t lost = b->lostSteps(); lost != 0)
    text(p, q(t.esLost() + ": " + base::itos(lost < 0 ? -lost : lost)), {390, 214}, 10.5,
         {.center = true, .color = c(cs.error), .weight = 700});
  else
    text(p, q(t.esLag() + ": " + num(b->lag(), 1, ru())), {390, 214}, 10.5,
         {.center = true, .color = c(cs.onSurfaceVariant)});
}

// ---------------- PID motor ----------------

void PidPainter::draw(QPainter &p) {
  auto *b = dynamic_cast<sandbox::PidBench *>(board.ext.get());
  if (!b) return;
  const SandboxLab4L10n t(l10n);
  const QColor acc = accent(), outline = c(cs.outline);

  box(p, QRectF(QPointF(14, 60), QPointF(104, 160)), c(cs.surfaceContainerHighest), outline);
  text(p, "STM32", {59, 74}, 11, {.center = true, .weight = 700});
  text(p, "TIM1 CH1", {22, 96}, 9, {.family = kMonoQ});
  text(p, "TIM2 enc", {22, 116}, 9, {.family = kMonoQ});
  text(p, "TIM4 5 ms", {22, 136}, 9, {.family = kMonoQ});
  p.setPen(QPen(outline, 2));
  p.drawLine(QPointF(104, 96), QPointF(150, 96));
  text(p, "PA8", {110, 88}, 9, {.family = kMonoQ});

  box(p, QRectF(QPointF(150, 66), QPointF(230, 126)), c(cs.surfaceContainerHighest), outline);
  text(p, q(t.pdBridge()), {190, 80}, 10, {.center = true, .weight = 700});
  const double duty = b->duty();
  // The bar needs a finite width inside its frame, and std::clamp would let a NaN through, so a
  // non-finite duty is turned into an empty bar first. The percentage below is made from the
  // unclamped value.
  const double d = std::isfinite(duty) ? std::clamp(duty, 0.0, 1.0) : 0.0;
  p.setPen(Qt::NoPen);
  p.setBrush(c(cs.surface));
  p.drawRect(QRectF(160, 96, 60, 16));
  p.setBrush(acc);
  // The fill grows from the left of the 60-unit track: a duty of 0.25 covers 15 units. The frame
  // is stroked afterwards so that the fill does not hide its edge.
  p.drawRect(QRectF(160, 96, 60 * d, 16));
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(outline, 1));
  p.drawRect(QRectF(160, 96, 60, 16));
  text(p, q(num(duty * 100, 0, ru()) + " %"), {190, 138}, 10, {.center = true, .family = kMonoQ});

  p.setPen(QPen(outline, 2));
  p.drawLine(QPointF(230, 96), QPointF(266, 96));
  box(p, QRectF(QPointF(266, 60), QPointF(346, 132)), c(cs.surfaceContainerHigh), outline);
  text(p, "M", {306, 96}, 22, {.center = true, .color = c(cs.onSurfaceVariant), .weight = 800});
  text(p, q(t.pdCurrent() + " " + num(b->current, 2, ru()) + " " + t.amp()), {306, 146}, 10,
       {.center = true, .family = kMonoQ});

  p.setPen(QPen(outline, 4));
  p.drawLine(QPointF(346, 96), QPointF(372, 96));
  shaft(p, {412, 96}, acc, 40, b->theta);
  p.setPen(QPen(outline, 1));
  // The encoder's way back to the controller: it leaves the shaft at its lower edge (96 + 40 =
  // 136), drops to y = 150 and runs left into the STM32 box.
  p.drawLine(QPointF(412, 136), QPointF(412, 150));
  p.drawLine(QPointF(412, 150), QPointF(59, 150));
  text(p, "A, B → PA0, PA1", {240, 158}, 9, {.center = true, .family = kMonoQ});

  text(p, q(num(b->rpm(), 0, ru()) + " " + t.rpm()), {412, 26}, 15,
       {.center = true, .color = acc, .family = kMonoQ, .weight = 800});
  // There may be no setpoint at all, which is different from a setpoint of 0: the first leaves the
  // line out, the second prints 0.
  if (const std::optional<double> sp = b->setpoint())
    text(p, q(t.pdSetpoint() + " " + num(*sp, 0, ru())), {412, 46}, 10, {.center = true, .family = kMonoQ});
  // The load depends on time, so it is asked for at the board's present moment. The text appears
  // only for a load above zero.
  const double load = b->loadAt(board.time);
  if (load > 0)
    text(p, q(t.esLoad() + " " + num(load, 2, ru()) + " " + t.nm()), {412, 168}, 10,
         {.center = true, .color = c(cs.error)});
}

// ---------------- RS-485 bus ----------------

void BusPainter::draw(QPainter &p) {
  auto *b = dynamic_cast<sandbox::Rs485Bus *>(board.ext.get());
  if (!b) return;
  const SandboxLab4L10n t(l10n);
  const QColor acc = accent(), outline = c(cs.outline);
  // Shared by the DE lamp and the bus state, so that the lamp and the wire colour describe the
  // same moment.
  const int64_t now = board.time;

  box(p, QRectF(QPointF(10, 40), QPointF(92, 140)), c(cs.surfaceContainerHighest), outline);
  text(p, "STM32", {51, 54}, 11, {.center = true, .weight = 700});
  text(p, "TX  PA2", {16, 80}, 9, {.family = kMonoQ});
  text(p, "RX  PA3", {16, 98}, 9, {.family = kMonoQ});
  text(p, "DE  PA1", {16, 116}, 9, {.family = kMonoQ});
  text(p, q(base::itos(b->slaveBaud()) + " " + t.baud()), {51, 160}, 10, {.center = true, .family = kMonoQ});
  p.setPen(QPen(outline, 2));
  p.drawLine(QPointF(92, 90), QPointF(112, 90));

  box(p, QRectF(QPointF(112, 56), QPointF(180, 124)), c(cs.surfaceContainerHighest), outline);
  text(p, "485", {146, 72}, 11, {.center = true, .weight = 700});
  led(p, {130, 104}, b->deAt(now), acc);
  text(p, "DE", {140, 104}, 9, {.family = kMonoQ});

  const auto [drivers, level] = b->busState(now);
  // The colour follows the number of transmitters driving the pair: two or more give the error
  // colour, one the accent, none the plain outline with a thinner line.
  const QColor wire = drivers >= 2 ? c(cs.error) : drivers == 1 ? acc : outline;
  p.setPen(QPen(wire, drivers > 0 ? 2.6 : 1.6));
  p.drawLine(QPointF(180, 80), QPointF(470, 80));
  p.drawLine(QPointF(180, 100), QPointF(470, 100));
  text(p, "A", {186, 70}, 9, {.family = kMonoQ});
  text(p, "B", {186, 110}, 9, {.family = kMonoQ});
  text(p, q(num(b->cableM(), 0, false) + " " + t.metre()), {330, 68}, 10, {.center = true, .family = kMonoQ});
  // With nobody driving there is no caption. A single driver shows the level as 1 or 0; with
  // several the level is not shown, and the collision word replaces it.
  if (drivers > 0)
    text(p, drivers >= 2 ? q(t.mbCollision()) : QString(level ? "1" : "0"), {330, 114}, 10,
         {.center = true, .color = wire, .family = kMonoQ});

  if (b->cfg().mbTerm) {
    // A terminator at each end of the cable, bridging the wires at y = 80 and y = 100: a lead from
    // 80 to 83, the body down to 97, a lead to 100. The value is written once, under the right
    // one.
    for (double x : {200.0, 456.0}) {
      p.setPen(stroke(acc, 1.4));
      p.drawLine(QPointF(x, 80), QPointF(x, 83));
      p.drawLine(QPointF(x, 97), QPointF(x, 100));
      p.setBrush(c(cs.surface));
      p.setPen(QPen(acc, 1.4));
      p.drawRect(QRectF(QPointF(x - 5, 83), QPointF(x + 5, 97)));
    }
    text(p, "120 Ω", {456, 122}, 9, {.center = true, .family = kMonoQ});
  }

  // There is room for two slaves, centred at x = 250 and x = 390; further ones are not drawn, and
  // a shorter list simply leaves its place empty.
  for (size_t k = 0; k < 2 && k < b->slaves.size(); ++k) {
    const double x = k == 0 ? 250 : 390;
    p.setPen(stroke(outline, 1));
    // The left tap starts on wire A at y = 80 and the right one on wire B at y = 100; both end at
    // the top of the slave's box.
    p.drawLine(QPointF(x - 8, 80), QPointF(x - 8, 130));
    p.drawLine(QPointF(x + 8, 100), QPointF(x + 8, 130));
    box(p, QRectF(QPointF(x - 50, 130), QPointF(x + 50, 220)), c(cs.surfaceContainerHigh), outline);
    text(p, q(t.mbSlaveWord() + " " + base::itos(b->slaves[k].address)), {x, 144}, 10.5, {.center = true, .weight = 700});
  }
  // Both registers are read below, so the size is checked first. The second one holds tenths: 453
  // is shown as 45.3 %.
  if (!b->slaves.empty() && b->slaves[0].holding.size() >= 2) {
    const auto &h = b->slaves[0].holding;
    text(p, q(slaveTemp(h[0], ru())), {250, 170}, 14, {.center = true, .color = acc, .family = kMonoQ, .weight = 700});
    text(p, q(num(double(h[1]) / 10, 1, ru()) + " %"), {250, 196}, 11, {.center = true, .family = kMonoQ});
  }
  // The second slave's first register carries the relay states, asked for by index 0 to 3 and
  // labelled K1 to K4. The lamps stand at 354, 378, 402 and 426, which centres the group on the
  // box at 390.
  if (b->slaves.size() >= 2 && !b->slaves[1].holding.empty()) {
    const int64_t reg = b->slaves[1].holding[0];
    for (int i = 0; i < 4; ++i) {
      led(p, {354.0 + 24 * i, 172}, relayOn(reg, i), c(0xFFFFA000));
      text(p, q("K" + base::itos(i + 1)), {354.0 + 24 * i, 196}, 9, {.center = true, .family = kMonoQ});
    }
  }
}

}  // namespace sandbox_lab4
