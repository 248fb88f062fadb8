/*
 * Draws the LED strip, LCD, servo and sonar stands. Unlike the lab 4 pictures, these are laid out
 * in the size they are given: a geometry function turns width and height into positions, and
 * shapes are placed from that. Each paint() reads its settings through cfg() and looks up its
 * bench with device(); without a bench it still draws the stand, using resting values. Painter
 * state is saved at the start and restored at the end, and later shapes cover earlier ones, so the
 * order of the calls matters.
 */
#include "ui/lab/lab5_pictures.h"

#include <QPainterPath>
#include <cmath>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "sandbox/panels/lab5_panel.h"
#include "sandbox/texts/lab5_texts.h"

namespace sandbox_lab5 {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
QPointF pt(Pt p) { return {p.x, p.y}; }
QRectF rect(const Box &b) { return QRectF(QPointF(b.x0, b.y0), QPointF(b.x1, b.y1)); }
// Clamped because a computed opacity may fall outside 0 to 1, the range setAlphaF accepts.
QColor alpha(QColor c, double a) {
  c.setAlphaF(std::clamp(a, 0.0, 1.0));
  return c;
}
enum class Al { left, center, right };
sandbox_lab4::Draw::TextOpt opt(Al al, std::optional<QColor> color = std::nullopt, bool mono = false,
                                std::optional<int> weight = std::nullopt) {
  sandbox_lab4::Draw::TextOpt o;
  // Left alignment has no flag of its own: it is what remains when both center and right are
  // false.
  o.center = al == Al::center;
  o.right = al == Al::right;
  o.color = color;
  if (mono) o.family = QString(sandbox_lab4::kMono);
  o.weight = weight;
  return o;
}

template <class T>
T *device(sandbox::Board &b) {
  return dynamic_cast<T *>(b.ext.get());
}

}  // namespace

Lab5Picture::Lab5Picture(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark)
    : Draw(scheme), board(board), l10n(l10n), dark(dark) {}

// Returns a reference, so the fallback is a static object that outlives the call. The other result
// points into the board's own configuration and is good only while that object exists.
const sandbox::Lab5Cfg &Lab5Picture::cfg() const {
  if (auto *c = dynamic_cast<const sandbox::Lab4Cfg *>(board.lab4Cfg.get())) return c->lab5;
  static const sandbox::Lab5Cfg defaults;
  return defaults;
}

// ---------------- LED strip ----------------

void StripPainter::paint(QPainter &p, QSizeF size) {
  const double w = size.width(), h = size.height();
  const StripGeom g = stripGeom(w, h);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  box(p, rect(g.mcu), c(cs.surfaceContainerHigh), c(cs.outline));
  text(p, "STM32", {40, 0.42 * h}, 10, opt(Al::center, std::nullopt, false, 700));
  text(p, "PA7", {40, 0.58 * h}, 9, opt(Al::center, std::nullopt, true));

  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(dark ? 0xFF37474Fu : 0xFFE0E0E0u));
  p.drawRoundedRect(rect(g.body), 4, 4);
  p.setPen(stroke(c(cs.primary), 2));
  p.drawLine(QPointF(72, 0.5 * h), QPointF(100, 0.5 * h));
  text(p, "DIN", {86, 0.5 * h - 9}, 8.5, opt(Al::center, muted()));

  auto *strip = device<sandbox::LedStripBench>(board);
  const sandbox::StripType type = cfg().stripType;
  for (int i = 0; i < 8; ++i) {
    // Without a bench the channels are zeros, so the loop needs no second path.
    const std::array<int, 4> ch = strip ? strip->leds[size_t(i)] : std::array<int, 4>{};
    const QPointF at = pt(g.led(i));
    const double r = g.r;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(dark ? 0xFFBDBDBDu : 0xFFFFFFFFu));
    // The LED's square housing, 2.4 radii wide and centred on the LED: with r = 10 it is 24 units
    // across.
    p.drawRect(QRectF(at.x() - 1.2 * r, at.y() - 1.2 * r, 2.4 * r, 2.4 * r));
    const bool lit = ledLit(ch);
    const Rgb col = ledColor(ch, type);
    const QColor led(col.r, col.g, col.b);
    if (lit) {
      // The glow has twice the LED's radius and is painted first, so the LED's own disc covers its
      // middle and only a ring of light remains around it.
      p.setBrush(alpha(led, glowOpacity(ch)));
      // A faint glow needs no smooth edge, and a smoothed one costs most of the paint.
      p.setRenderHint(QPainter::Antialiasing, false);
      p.drawEllipse(at, 2 * r, 2 * r);
      p.setRenderHint(QPainter::Antialiasing);
    }
    p.setBrush(lit ? led : c(cs.surfaceContainerHighest));
    p.setPen(QPen(c(cs.outline), 1));
    p.drawEllipse(at, r, r);
    text(p, QString::number(i + 1), {at.x(), 0.82 * h}, 8.5, opt(Al::center, muted()));
  }

  text(p, q(stripCaption(type)), {106, 0.14 * h}, 10, opt(Al::left, std::nullopt, false, 600));
  const double amps = strip ? strip->currentA() : 0;
  // The current turns to the error colour only above the limit; a value equal to it stays muted.
  // Without a bench it is shown as 0.
  text(p, q(pictureCurrent(amps, ru())), {w - 16, 0.14 * h}, 10,
       opt(Al::right, amps > kCurrentLimit ? c(cs.error) : muted(), true));
  p.restore();
}

// ---------------- LCD1602 ----------------

void LcdPainter::paint(QPainter &p, QSizeF size) {
  const double w = size.width(), h = size.height();
  const LcdGeom g = lcdGeom(w, h);
  const sandbox::Lab5Cfg &set = cfg();
  const LcdColors col = lcdColors(set.lcdBacklight);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(QColor::fromRgba(0xFF2E7D32u), dark ? 0.6 : 0.85));
  p.drawRoundedRect(QRectF(4, 4, w - 8, h - 8), 6, 6);
  const QRectF glass(QPointF(g.a, g.b), QPointF(g.a1, g.b1));
  // The dark bezel is the glass rectangle grown by 4 units on each side; filling the glass over it
  // leaves a frame 4 units wide.
  p.fillRect(glass.adjusted(-4, -4, 4, 4), QColor::fromRgba(0xFF212121u));
  p.fillRect(glass, QColor::fromRgba(col.glass));

  const QColor lit = QColor::fromRgba(col.lit), unlit = QColor::fromRgba(col.unlit);
  const QColor darkBox = alpha(lit, 0.85);
  const LcdShade shade = lcdShade(set.lcdContrast);
  // Starts zeroed, so a board without the LCD bench shows a display with no dots set.
  LcdCells cells{};
  if (auto *lcd = device<sandbox::Lcd1602Bench>(board)) cells = lcdCells(*lcd, board.time);
  const double side = 0.86 * g.e;
  // Smoothing goes off for the 2 × 16 × 8 × 5 = 1280 small squares and comes back on for the
  // captions.
  p.setRenderHint(QPainter::Antialiasing, false);
  for (int i = 0; i < 2; ++i)
    for (int j = 0; j < 16; ++j) {
      const auto &cell = cells[size_t(i)][size_t(j)];
      for (int k = 0; k < 8; ++k)
        for (int l = 0; l < 5; ++l) {
          // Bit 4 is the leftmost of the five columns and bit 0 the rightmost, so the row value 17
          // (binary 10001) sets the two outer dots. Higher bits are ignored.
          const bool on = (cell[size_t(k)] >> (4 - l)) & 1;
          // The contrast setting comes before the data: blank hides the text by painting each dot
          // unlit, dark fills each dot whatever its bit, and only otherwise does the bit decide.
          const QColor &fill = shade == LcdShade::blank ? unlit : shade == LcdShade::dark ? darkBox : on ? lit : unlit;
          const Pt at = g.pixel(i, j, l, k);
          p.fillRect(QRectF(at.x, at.y, side, side), fill);
        }
    }
  p.setRenderHint(QPainter::Antialiasing);
  text(p, "LCD1602 · HD44780", {g.a, 0.09 * h}, 9.5, opt(Al::left, QColor(Qt::white), false, 600));
  text(p, "RS PA0 · E PA1 · D4…D7 PA4…PA7", {0.93 * w, 0.91 * h}, 8.5, opt(Al::right, alpha(Qt::white, 0.7), true));
  p.restore();
}

// ---------------- servo ----------------

void ServoPainter::paint(QPainter &p, QSizeF size) {
  const double w = size.width(), h = size.height();
  const ServoGeom g = servoGeom(w, h);
  const QPointF o = pt(g.o);
  const double R = g.r;
  // Gives the point at distance r from the axis in the servo's direction deg. A negative r lands
  // on the opposite side of the axis, which the horn's tail makes use of.
  auto along = [&](double deg, double r) {
    const Pt d = servoDir(deg);
    return QPointF(o.x() + r * d.x, o.y() + r * d.y);
  };
  const SandboxLab5L10n t(l10n);
  auto *s = device<sandbox::ServoBench>(board);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  // Thirteen ticks, 15° apart. Those at 0, 45, 90, 135 and 180 are longer, thicker and labelled.
  for (int a = 0; a <= 180; a += 15) {
    const bool major = a % 45 == 0;
    p.setPen(QPen(c(cs.outline), major ? 1.6 : 1.0));
    p.drawLine(along(a, 1.02 * R), along(a, major ? 1.14 * R : 1.08 * R));
    if (major) text(p, QString::number(a) + "°", along(a, 1.26 * R), 9, opt(Al::center, muted()));
  }
  box(p, QRectF(QPointF(o.x() - 0.55 * R, o.y() - 0.05 * h), QPointF(o.x() + 0.55 * R, o.y() + 0.2 * h)),
      QColor::fromRgba(dark ? 0xFF455A64u : 0xFF1976D2u), c(cs.outline));
  text(p, q(t.l5ServoWord()), {o.x(), o.y() + 0.15 * h}, 9, opt(Al::center, QColor(Qt::white)));

  // Without a bench both angles rest at 90°, the middle of the scale.
  const double angle = s ? s->angle : 90, target = s ? s->target : 90;
  const bool stop = s && s->stop;
  // The target line is drawn before the horn, so the horn covers it where the two angles agree and
  // it stands out while the servo is still turning.
  p.setPen(stroke(alpha(c(cs.tertiary), 0.6), 1.5));
  p.drawLine(o, along(target, 0.92 * R));
  const QColor horn = stop ? c(cs.error) : QColor::fromRgba(dark ? 0xFFFFB74Du : 0xFFE65100u);
  p.setPen(stroke(horn, 10));
  // The horn reaches slightly behind the axis: with R = 100 it runs from 10 units on the far side
  // to 86 units on the near one.
  p.drawLine(along(angle, -0.1 * R), along(angle, 0.86 * R));
  p.setPen(Qt::NoPen);
  p.setBrush(horn);
  p.drawEllipse(along(angle, 0.86 * R), 6, 6);
  p.setBrush(c(cs.surfaceContainerHighest));
  p.setPen(QPen(c(cs.outline), 1.4));
  // Drawn after the horn so that the hub covers it at the axis.
  p.drawEllipse(o, 9, 9);

  const QString mono(sandbox_lab4::kMono);
  text(p, q(sandbox_lab4::num(angle, 0, ru())) + "°", {0.06 * w, 0.12 * h}, 13, opt(Al::left, horn, true, 700));
  const bool sig = s && s->hasSignal;
  // Without a signal there is no pulse width to show, so a dash takes its place, and the period
  // text below is left out altogether.
  text(p, "PA8 · " + (sig ? q(sandbox_lab4::num(s->pulseUs, 0, ru()) + " " + t.us()) : QStringLiteral("—")),
       {0.04 * w, 0.9 * h}, 9.5, opt(Al::left, muted(), true));
  if (sig)
    text(p, q(picturePeriod(s->periodMs, ru())), {0.96 * w, 0.9 * h}, 9.5,
         opt(Al::right, s->periodBad ? c(cs.error) : muted(), true));
  p.restore();
}

// ---------------- sonar ----------------

void SonarPainter::paint(QPainter &p, QSizeF size) {
  const double w = size.width(), h = size.height();
  const SonarGeom g = sonarGeom(w, h);
  const sandbox::Lab5Cfg &set = cfg();
  auto *s = device<sandbox::SonarBench>(board);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  box(p, rect(g.module), QColor::fromRgba(dark ? 0xFF0D47A1u : 0xFF1565C0u), c(cs.outline));
  p.setPen(Qt::NoPen);
  for (const Pt &tr : {g.upper, g.lower}) {
    p.setBrush(QColor::fromRgba(0xFFE0E0E0u));
    p.drawEllipse(pt(tr), g.t, g.t);
    p.setBrush(QColor::fromRgba(0xFF424242u));
    p.drawEllipse(pt(tr), 0.6 * g.t, 0.6 * g.t);
  }
  text(p, "HC-SR04", {10 + g.m / 2, 0.12 * h}, 9.5, opt(Al::center, std::nullopt, false, 700));

  const double x = targetX(g, set.sonarCm);
  // A target that gives no echo is drawn as a tilted, half-transparent plate. Moving the origin to
  // the plate's centre before rotating makes it turn in place; rotate() takes degrees, so 0.45 rad
  // becomes about 25.8°. The inner save and restore keep the tilt away from the arcs and captions
  // that follow.
  if (set.noEcho) {
    p.save();
    p.translate(x, 0.5 * h);
    p.rotate(0.45 * 180 / M_PI);
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(c(cs.tertiary), 0.5));
    p.drawRect(QRectF(-4, -0.3 * h, 8, 0.6 * h));
    p.restore();
  } else {
    p.fillRect(QRectF(QPointF(x, 0.16 * h), QPointF(x + 8, 0.84 * h)), c(cs.outline));
  }

  if (s && pingArcs(board.time, s->echoEndT)) {
    p.setBrush(Qt::NoBrush);
    // Three wave fronts between the module and the target. Dividing by 3.2 keeps the last one
    // short of the target: over a distance of 320 the radii are 100, 200 and 300. The opacity
    // falls with k from 0.6 to 0.3 and 0.2. drawArc takes sixteenths of a degree, so the start of
    // −0.5 rad becomes −458 and the span of 1 rad becomes 917.
    for (int k = 1; k <= 3; ++k) {
      const double r = (x - g.x0) * k / 3.2;
      p.setPen(stroke(alpha(c(cs.primary), 0.6 / k), 1.5));
      // From −0.5 rad over 1 rad around the direction of the target.
      p.drawArc(QRectF(g.x0 - r, 0.5 * h - r, 2 * r, 2 * r), int(std::lround(-0.5 * 180 / M_PI * 16)),
                int(std::lround(1.0 * 180 / M_PI * 16)));
    }
  }

  const QString mono(sandbox_lab4::kMono);
  text(p, q(distanceText(set.sonarCm, ru())), {g.x1, 0.1 * h}, 11, opt(Al::right, std::nullopt, true, 700));
  text(p, "TRIG PA0 · ECHO PA1", {10, 0.9 * h}, 8.5, opt(Al::left, muted(), true));
  // The pin level is optional: with no level, or no bench, the lamp stays off.
  const bool echo = s && s->pinLevel(0, 1).value_or(false);
  led(p, {g.x1 - 36, 0.9 * h}, echo, c(cs.primary));
  text(p, "ECHO", {g.x1, 0.9 * h}, 8.5, opt(Al::right, muted()));
  p.restore();
}

}  // namespace sandbox_lab5
