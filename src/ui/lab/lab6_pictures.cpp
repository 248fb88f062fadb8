/*
 * Draws the pictures of the four lab-6 stands and registers them with the lab view, together with
 * their hints. lab6View() picks the painter for the board's stand and gives back a paint closure,
 * a height in proportion to the width and a label. Each painter casts the board's attached device
 * to the bench it expects, draws nothing if that fails, and otherwise reads the live state and
 * draws it at fixed coordinates. Nothing is kept from one frame to the next, so the picture
 * follows the board.
 */
#include "ui/lab/lab6_pictures.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "board/board.h"
#include "board/gpio.h"
#include "board/lab4_cfg.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab4_models.h"
#include "lab/mpu6050.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/panels/lab6_panel.h"
#include "sandbox/texts/lab6_texts.h"
#include "ui/lab/lab4_view.h"

// Text options are given by name, the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace sandbox_lab4 {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
const QString kMonoQ = QString(kMono);

const sandbox::Lab6Cfg &lab6Cfg(const sandbox::Board &b) { return sandbox::labCfg(b).lab6; }

// Null when the board has no device or one of another type; each painter checks this before it
// draws anything.
template <class T>
T *device(sandbox::Board &b) {
  return dynamic_cast<T *>(b.ext.get());
}

// Replaces the colour's alpha instead of scaling it. The clamp lets callers pass a computed
// opacity that may fall outside 0 to 1.
QColor faded(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}

}  // namespace

// ---------------- keypad ----------------

void KeypadPainter::draw(QPainter &p) {
  auto *d = device<sandbox::KeypadBench>(board);
  if (!d) return;
  const QColor acc = accent(), err = c(cs.error);
  const int64_t now = board.time;
  // The bench is brought up to the board's time before it is queried, so the scan, the column
  // levels and the contacts below all describe the same moment.
  d->advance(now);
  const auto scan = d->scanView();

  box(p, QRectF(QPointF(10, 40), QPointF(100, 160)), c(cs.surfaceContainerHighest), c(cs.outline));
  text(p, "STM32", {55, 54}, 11, {.center = true, .weight = 700});

  // The sign of the drive gives the state: positive is 1, negative is 0 and zero is a released
  // line, shown as Z. Only a low row is highlighted.
  std::array<int, 4> drive{};
  for (int r = 0; r < 4; ++r) {
    drive[r] = d->rowDrive(r);
    const QString lvl = drive[r] > 0 ? "1" : drive[r] < 0 ? "0" : "Z";
    Draw::TextOpt o{.family = kMonoQ};
    if (drive[r] < 0) o.color = acc;
    text(p, QStringLiteral("PB%1 %2").arg(12 + r).arg(lvl), {18, 78.0 + 18 * r}, 9, o);
  }
  for (int r = 0; r < 4; ++r) {
    const bool low = drive[r] < 0;
    QPen pen = low ? stroke(acc, 2) : stroke(c(cs.outlineVariant), 1.2);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Each wire leaves its pin, turns at its own x and runs along its row of keys. For r = 2 it
    // goes from (100, 114) to x = 124, down to y = 185 and on to 418. Lower rows turn 12 units
    // earlier, which keeps the wires from crossing.
    QPainterPath path({100, 78.0 + 18 * r});
    path.lineTo(148 - 12.0 * r, 78 + 18.0 * r);
    path.lineTo(148 - 12.0 * r, 61 + 62.0 * r);
    path.lineTo(418, 61 + 62.0 * r);
    p.drawPath(path);
  }
  // These reads come from drawing and not from the user's program, so they are made with report
  // switched off.
  sandbox::KeypadColArgs quiet;
  quiet.report = false;
  for (int col = 0; col < 4; ++col) {
    // The level may be absent; such a column is drawn like a high one, in the quiet colour.
    const auto l = d->colLevel(col, now, quiet);
    const bool low = l && !*l;
    const double x = 201 + 62.0 * col;
    p.setPen(low ? stroke(err, 2) : stroke(c(cs.outlineVariant), 1.2));
    p.drawLine(QPointF(x, 30), QPointF(x, 288));
    text(p, QStringLiteral("PA%1").arg(col), {x, 298}, 9,
         {.center = true, .color = low ? err : c(cs.onSurfaceVariant), .family = kMonoQ});
  }
  for (int r = 0; r < 4; ++r)
    for (int col = 0; col < 4; ++col) {
      // Row 2, column 1 gives i = 9 and a key centred at (263, 185), where its row and column
      // wires cross. The keys are drawn after the wires so that they cover the crossings.
      const int i = 4 * r + col;
      const bool closed = d->contact(i, now);
      // A ghost is a key that the scan shows although it is not held down. Its red outline takes
      // precedence over the latched one, while the fill depends on the contact alone.
      const bool ghost = scan[static_cast<size_t>(i)] && !d->down[static_cast<size_t>(i)];
      const QRectF k(201 + 62.0 * col - 21, 61 + 62.0 * r - 21, 42, 42);
      p.setBrush(closed ? faded(acc, 0.85) : c(cs.surfaceContainerHigh));
      p.setPen(ghost ? stroke(err, 3) : d->latched[static_cast<size_t>(i)] ? stroke(acc, 1.2) : stroke(c(cs.outline), 1.2));
      p.drawRoundedRect(k, 8, 8);
      const QColor label = closed ? (dark ? QColor(Qt::black) : QColor(Qt::white)) : c(cs.onSurface);
      text(p, QString(QChar(sandbox::KeypadBench::kLabels[i])), k.center(), 16, {.center = true, .color = label, .weight = 700});
      if (ghost) text(p, "?", {k.right() - 8, k.top() + 8}, 10, {.center = true, .color = err, .weight = 800});
    }
  const SandboxLab6L10n t(l10n);
  text(p, q(lab6Cfg(board).diodes ? t.kpWithDiodes() : t.kpNoDiodes()), {55, 180}, 10,
       {.center = true, .color = c(cs.onSurfaceVariant)});
}

// ---------------- DHT22 ----------------

void DhtPainter::draw(QPainter &p) {
  auto *d = device<sandbox::Dht22Bench>(board);
  if (!d) return;
  const SandboxLab6L10n t(l10n);
  const QColor acc = accent(), err = c(cs.error), outline = c(cs.outline);
  const int64_t now = board.time;

  box(p, QRectF(QPointF(10, 40), QPointF(100, 130)), c(cs.surfaceContainerHighest), outline);
  text(p, "STM32", {55, 56}, 11, {.center = true, .weight = 700});
  text(p, "PA1", {55, 90}, 10, {.center = true, .family = kMonoQ});

  const sandbox::GpioPort &pa = board.ports[0];
  // The data line is shared and pulled up: it is low if either the chip's PA1 drives it low or the
  // sensor does, and high when neither pulls. The wire, the lamp and the digit all use this one
  // value.
  const bool low = (pa.isOutput(1) && pa.drivesLow(1)) || d->sensorLowAt(now);
  p.setPen(stroke(low ? err : acc, 2.2));
  p.drawLine(QPointF(100, 90), QPointF(300, 90));

  p.setPen(stroke(outline, 1.4));
  p.setBrush(Qt::NoBrush);
  p.drawLine(QPointF(200, 90), QPointF(200, 74));
  p.drawRect(QRectF(QPointF(194, 40), QPointF(206, 74)));
  p.drawLine(QPointF(200, 40), QPointF(200, 26));
  text(p, t.ru() ? "3,3 V" : "3.3 V", {200, 18}, 9, {.center = true, .family = kMonoQ});
  text(p, "10k", {214, 57}, 9, {.family = kMonoQ});

  led(p, {250, 112}, !low, acc);
  text(p, low ? "0" : "1", {262, 112}, 10, {.family = kMonoQ});

  box(p, QRectF(QPointF(300, 30), QPointF(400, 160)), dark ? c(0xFFE0E0E0) : QColor(Qt::white), outline);
  p.setPen(Qt::NoPen);
  p.setBrush(c(0xFF90A4AE));
  // The grille has six rows of four slots; the last one spans 372 to 386 across and 117 to 125
  // down, still inside the sensor's body.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j) p.drawRect(QRectF(312 + 20.0 * j, 42 + 15.0 * i, 14, 8));
  text(p, "DHT22", {350, 146}, 11, {.center = true, .color = QColor(0, 0, 0, 222), .weight = 700});

  const bool ru = t.ru();
  // These two lines show the conditions set on the bench. The line below them shows the
  // temperature from the last decoded frame, so the two can differ; a stale frame turns it to the
  // error colour.
  text(p, q(num(d->tempAt(now), 1, ru) + " °C"), {440, 70}, 14,
       {.center = true, .color = acc, .family = kMonoQ, .weight = 700});
  text(p, q(num(lab6Cfg(board).humidity, 1, ru) + " %"), {440, 98}, 12, {.center = true, .family = kMonoQ});
  if (const auto v = d->decoded())
    text(p, q(t.dhFramePic() + ": " + num(v->second, 1, ru) + " °C"), {170, 150}, 10,
         {.center = true, .color = d->stale ? err : c(cs.onSurfaceVariant), .family = kMonoQ});
}

// ---------------- MPU6050 ----------------

void MpuPainter::draw(QPainter &p) {
  auto *d = device<sandbox::Mpu6050Bench>(board);
  if (!d) return;
  const SandboxLab6L10n t(l10n);
  const QColor acc = accent(), outline = c(cs.outline);

  box(p, QRectF(QPointF(10, 50), QPointF(96, 150)), c(cs.surfaceContainerHighest), outline);
  text(p, "STM32", {53, 64}, 11, {.center = true, .weight = 700});
  text(p, "SCL PB6", {18, 96}, 9, {.family = kMonoQ});
  text(p, "SDA PB7", {18, 114}, 9, {.family = kMonoQ});
  p.setPen(stroke(outline, 1.6));
  p.drawLine(QPointF(96, 96), QPointF(130, 96));
  p.drawLine(QPointF(96, 114), QPointF(130, 114));

  const double r = d->roll, pt = d->pitch, w = d->yaw;
  // Takes a point in the sensor board's own axes and gives its place on the canvas for the current
  // angles, so all the shapes and axes below tilt together.
  auto P = [&](double x, double y, double z) {
    const auto [sx, sy] = sandbox_lab6::project(x, y, z, r, pt, w);
    return QPointF(sx, sy);
  };
  auto poly = [&](std::initializer_list<QPointF> pts, const QColor &fill, const QPen &pen) {
    p.setBrush(fill);
    p.setPen(pen);
    p.drawPolygon(QPolygonF(QList<QPointF>(pts)));
  };
  // There is no depth sorting: what is drawn later covers what came before, so the order is the
  // plate, the chip 3 units above it, then the axes.
  poly({P(-70, -45, 0), P(70, -45, 0), P(70, 45, 0), P(-70, 45, 0)}, faded(c(0xFF1565C0), 0.85), stroke(outline, 1.4));
  poly({P(-14, -14, 3), P(14, -14, 3), P(14, 14, 3), P(-14, 14, 3)}, c(0xFF212121), Qt::NoPen);
  const QColor red = c(0xFFE53935), green = c(0xFF43A047);
  const QPointF o = P(0, 0, 0);
  p.setPen(stroke(red, 2));
  p.drawLine(o, P(95, 0, 0));
  p.setPen(stroke(green, 2));
  p.drawLine(o, P(0, 70, 0));
  p.setPen(stroke(acc, 2));
  p.drawLine(o, P(0, 0, 55));
  // The letters sit 9 or 10 units past the tips of the axes, such as X at 104 for an axis of 95,
  // and they are projected too, so they turn with the board.
  text(p, "X", P(104, 0, 0), 10, {.center = true, .color = red, .weight = 700});
  text(p, "Y", P(0, 80, 0), 10, {.center = true, .color = green, .weight = 700});
  text(p, "Z", P(0, 0, 64), 10, {.center = true, .color = acc, .weight = 700});

  p.setBrush(c(cs.surfaceContainerHigh));
  p.setPen(stroke(outline, 1.4));
  p.drawEllipse(QPointF(420, 90), 42, 42);
  p.setBrush(Qt::NoBrush);
  p.setPen(stroke(c(cs.outlineVariant), 1));
  p.drawEllipse(QPointF(420, 90), 14, 14);
  // The bubble's position comes back in canvas coordinates and is used as it is, so the level's
  // centre at (420, 90) has to match the one bubbleAt() works with.
  const auto [bx, by] = sandbox_lab6::bubbleAt(r, pt);
  p.setPen(Qt::NoPen);
  p.setBrush(faded(acc, 0.8));
  p.drawEllipse(QPointF(bx, by), 9, 9);

  const bool ru = t.ru();
  text(p, q(t.muRollPic() + " " + num(r, 1, ru) + "°"), {420, 148}, 10, {.center = true, .family = kMonoQ});
  text(p, q(t.muPitchPic() + " " + num(pt, 1, ru) + "°"), {420, 164}, 10, {.center = true, .family = kMonoQ});
  // Yaw is wrapped for the text only; the projection above uses the raw angle.
  text(p, q(t.muYawPic() + " " + sandbox_lab6::yawWrapped(w) + "°"), {420, 180}, 10, {.center = true, .family = kMonoQ});

  // Bit 6 of this register is the chip's sleep bit, so the picture reads RUN once the program has
  // cleared it.
  const bool asleep = (d->dev->regs[sandbox::Mpu6050::kPwrMgmt1] & 0x40) != 0;
  text(p, asleep ? "SLEEP" : "RUN", {53, 136}, 10,
       {.center = true, .color = asleep ? c(cs.error) : acc, .family = kMonoQ, .weight = 700});
}

// ---------------- buzzer ----------------

void BuzzPainter::draw(QPainter &p) {
  auto *d = device<sandbox::BuzzerBench>(board);
  if (!d) return;
  const SandboxLab6L10n t(l10n);
  const QColor acc = accent(), outline = c(cs.outline);
  const bool ru = t.ru();

  box(p, QRectF(QPointF(10, 50), QPointF(100, 140)), c(cs.surfaceContainerHighest), outline);
  text(p, "STM32", {55, 66}, 11, {.center = true, .weight = 700});
  // On two lines where a small picture raises the text past the chip's width.
  const QString pin = q(d->source.empty() ? std::string("PA8") : "PA8 · " + d->source);
  // The chip is 90 wide, and 84 leaves 3 on each side. When the text is wider, the two lines are
  // centred half a line height above and below y = 100, where the single line would be.
  if (!d->source.empty() && QFontMetricsF(font(8.5, kMonoQ)).horizontalAdvance(pin) > 84) {
    const double h = QFontMetricsF(font(8.5, kMonoQ)).height();
    text(p, "PA8", {55, 100 - h / 2}, 8.5, {.center = true, .family = kMonoQ});
    text(p, q(d->source), {55, 100 + h / 2}, 8.5, {.center = true, .family = kMonoQ});
  } else {
    text(p, pin, {55, 100}, 8.5, {.center = true, .family = kMonoQ});
  }
  // The wire shows that the pin is being driven, not that there is sound: it can be lit while the
  // loudness is zero.
  p.setPen(stroke(d->duty > 0 ? acc : outline, 2));
  p.drawLine(QPointF(100, 100), QPointF(200, 100));

  p.setBrush(c(0xFF263238));
  p.setPen(stroke(outline, 1.4));
  p.drawEllipse(QPointF(240, 100), 40, 40);
  p.setBrush(c(0xFF90A4AE));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(240, 100), 6, 6);
  const bool active = lab6Cfg(board).buzzType == sandbox::BuzzType::active;
  text(p, q(active ? t.bzActivePic() : t.bzPassivePic()), {240, 154}, 10,
       {.center = true, .color = c(cs.onSurfaceVariant)});

  if (d->loudness > 0) {
    p.setBrush(Qt::NoBrush);
    // Three arcs at radii 56, 72 and 88, each fainter than the last: at full loudness the
    // opacities are 0.82, 0.54 and 0.26. The floor of 0.05 keeps a faint trace of them when the
    // sound is weak.
    for (int i = 1; i <= 3; ++i) {
      const double rad = 40 + 16.0 * i;
      // Qt's arcs run counter-clockwise from 3 o'clock in 1/16 degrees; y grows down.
      p.setPen(stroke(faded(acc, std::clamp((1.1 - 0.28 * i) * d->loudness, 0.05, 1.0)), 2.2));
      // 0.6 radians is 550 sixteenths of a degree and the span of 1.2 radians is 1100. The
      // negative span runs clockwise, so the arc reaches equally far above and below the
      // horizontal on the right.
      p.drawArc(QRectF(240 - rad, 100 - rad, 2 * rad, 2 * rad), int(std::lround(0.6 * 180 / std::numbers::pi * 16)),
                -int(std::lround(1.2 * 180 / std::numbers::pi * 16)));
    }
  }

  if (d->soundHz > 0) {
    text(p, q(sandbox_lab6::hzText(d->soundHz, ru) + " " + t.bzHz()), {400, 70}, 14,
         {.center = true, .color = acc, .family = kMonoQ, .weight = 700});
    // A frequency may have no matching note, in which case only the value in hertz is shown.
    if (const auto n = sandbox::noteOf(d->soundHz))
      text(p, q(n->name + std::to_string(n->octave) + " " + sandbox_lab6::centsText(n->cents) + "¢"), {400, 96}, 12,
           {.center = true, .family = kMonoQ});
  } else {
    // With no audible sound, a drive above 20 kHz is reported as inaudible and anything else as
    // silence.
    text(p, q(d->freq > 20'000 ? t.bzInaudible() : t.bzSilence()), {400, 70}, 14,
         {.center = true, .color = c(cs.onSurfaceVariant), .family = kMonoQ, .weight = 700});
  }
  text(p, q(t.bzLoudness() + ": " + num(d->loudness * 100, 0, ru) + " %"), {400, 122}, 10.5, {.center = true});
}

// ---------------- choice ----------------

Lab6Picture lab6View(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark, double w) {
  // Stands not listed fall to the buzzer picture, which stays blank without a buzzer bench. The
  // height is a fixed share of the width, so a keypad picture 500 wide is 320 high.
  const SandboxLab6L10n t(l10n);
  std::shared_ptr<Lab4Picture> pic;
  Lab6Picture out;
  switch (board.stand) {
    case sandbox::Stand::keypad:
      pic = std::make_shared<KeypadPainter>(board, l10n, scheme, dark);
      out.height = 0.64 * w;
      out.label = t.kpHint();
      break;
    case sandbox::Stand::dht22:
      pic = std::make_shared<DhtPainter>(board, l10n, scheme, dark);
      out.height = 0.36 * w;
      out.label = t.dhHint();
      break;
    case sandbox::Stand::mpu6050:
      pic = std::make_shared<MpuPainter>(board, l10n, scheme, dark);
      out.height = 0.44 * w;
      out.label = t.muHint();
      break;
    default:
      pic = std::make_shared<BuzzPainter>(board, l10n, scheme, dark);
      out.height = 0.34 * w;
      out.label = t.bzHint();
      break;
  }
  // The closure shares ownership of the painter, so the result can outlive this call.
  out.paint = [pic](QPainter &p, QSizeF size) { pic->paint(p, size); };
  return out;
}

namespace {

// The registered closure builds a new painter on each paint, which picks up the current language
// and theme without any update step. A stand without a hint gets an empty text.
const bool kRegistered = [] {
  for (sandbox::Stand s : {sandbox::Stand::keypad, sandbox::Stand::dht22, sandbox::Stand::mpu6050, sandbox::Stand::buzzer})
    Lab4View::registerPicture(
        s, {[](QPainter &p, QSizeF size, sandbox::Board &b, const L10n &l, const theme::ColorScheme &cs, bool dark) {
              lab6View(b, l, cs, dark, size.width()).paint(p, size);
            },
            [s](const L10n &l) { return SandboxLab6L10n(l).standHint(s).value_or(std::string()); }});
  return true;
}();

}  // namespace

}  // namespace sandbox_lab4
