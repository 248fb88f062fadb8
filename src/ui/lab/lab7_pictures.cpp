/*
 * Paints the four lab-7 stands from the state of their simulated devices and chooses the picture
 * for a board. Each draw casts the board's device to the bench it expects and draws nothing if
 * that fails; the TM1637 and HX711 pictures first hand the bench the current board time. lab7View
 * pairs the chosen painter with a height and a description. At load time a constant registers the
 * pictures with the view, together with hooks that turn a point on the drawn remote into a key and
 * send it a tap or a hold.
 */
#include "ui/lab/lab7_pictures.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <memory>

#include "board/board.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "sandbox/panels/lab7_panel.h"
#include "sandbox/texts/lab7_texts.h"
#include "ui/lab/lab4_view.h"

// Text options are given by name, the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace sandbox_lab4 {

namespace {

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
const QString kMonoQ = QString(kMono);
constexpr QRgb kUnlitSeg = 0xFF2A1515;

// Treats a colour of 0 as not set and takes the fallback.
QColor fillOr(theme::Argb a, theme::Argb fallback) { return QColor::fromRgba(a ? a : fallback); }

}  // namespace

// ---------------- TM1637 ----------------

void TmPainter::seg7(QPainter &p, QPointF o, int bits, const QColor &lit) {
  constexpr double t = 6.4;
  const QColor unlit = QColor::fromRgba(kUnlitSeg);
  auto fill = [&](const QRectF &r, bool on) {
    p.setPen(Qt::NoPen);
    p.setBrush(on ? lit : unlit);
    p.drawRoundedRect(r, 3.2, 3.2);
  };
  // Segments are shortened at both ends so that neighbours do not touch: a horizontal one runs
  // from 4.48 to 35.52, while the vertical one beside it starts at 36.8.
  auto hor = [&](double y, bool on) { fill(QRectF(o.x() + 0.7 * t, o.y() + y - t / 2, 40 - 1.4 * t, t), on); };
  auto ver = [&](double x, double y1, double y2, bool on) {
    fill(QRectF(o.x() + x - t / 2, o.y() + y1 + 0.6 * t, t, y2 - y1 - 1.2 * t), on);
  };
  p.save();
  hor(0, bits & 1);
  ver(40, 0, 39, bits & 2);
  ver(40, 39, 78, bits & 4);
  hor(78, bits & 8);
  ver(0, 39, 78, bits & 16);
  ver(0, 0, 39, bits & 32);
  hor(39, bits & 64);
  p.restore();
}

void TmPainter::draw(QPainter &p) {
  auto *b = dynamic_cast<sandbox::Tm1637Bench *>(board.ext.get());
  if (!b) return;
  // Comes before any field of the bench is read, so that the picture matches the board's present
  // time.
  b->settle(board.time);
  const SandboxLab7L10n t(l10n);
  const QColor acc = accent(), err = c(cs.error), outline = c(cs.outline);
  box(p, QRectF(QPointF(10, 40), QPointF(96, 140)), fillOr(cs.surfaceContainerHighest, cs.surface), outline);
  text(p, "STM32", {53, 56}, 11, {.center = true, .weight = 700});
  text(p, "CLK PB6", {18, 92}, 9, {.family = kMonoQ});
  text(p, "DIO PB7", {18, 112}, 9, {.family = kMonoQ});
  // Each wire takes the accent colour while its line is high and the error colour while it is low.
  p.setPen(stroke(b->clk ? acc : err, 2));
  p.drawLine(QPointF(96, 92), QPointF(150, 92));
  p.setPen(stroke(b->dio ? acc : err, 2));
  p.drawLine(QPointF(96, 112), QPointF(150, 112));

  p.setBrush(c(0xFF0D47A1));
  p.setPen(QPen(outline, 1.2));
  p.drawRoundedRect(QRectF(QPointF(150, 18), QPointF(470, 158)), 6, 6);
  p.setPen(Qt::NoPen);
  p.setBrush(c(0xFF1A1A1A));
  p.drawRect(QRectF(QPointF(172, 32), QPointF(456, 136)));

  const bool on = b->displayOn;
  const QColor lit = c(sandbox_lab7::tmLitColor(on, b->brightness));
  // The digits start at 186, 252, 328 and 394. The extra 10 from the third on makes room for the
  // colon at 318. With the display off the bits are 0, so every segment is still drawn, in the
  // unlit colour.
  for (int i = 0; i < 4; ++i)
    seg7(p, QPointF(186 + 66 * i + (i >= 2 ? 10 : 0), 44), on ? b->grid[size_t(i)] : 0, lit);
  // The colon hangs on bit 7 of the second digit, the bit that seg7 leaves out.
  const bool colon = on && (b->grid[1] & 0x80) != 0;
  p.setPen(Qt::NoPen);
  p.setBrush(colon ? lit : c(kUnlitSeg));
  p.drawEllipse(QPointF(318, 70), 4.5, 4.5);
  p.drawEllipse(QPointF(318, 98), 4.5, 4.5);
  QColor white(255, 255, 255);
  white.setAlphaF(0.7);
  text(p, "TM1637", {310, 148}, 10, {.center = true, .color = white, .weight = 700});
  if (on)
    text(p, q(t.tmBright() + " " + std::to_string(b->brightness)), {53, 156}, 9.5, {.center = true, .color = acc});
  else
    text(p, q(t.tmOff()), {53, 156}, 9.5, {.center = true, .color = err});
}

// ---------------- MAX7219 ----------------

void MxPainter::draw(QPainter &p) {
  auto *b = dynamic_cast<sandbox::Max7219Bench *>(board.ext.get());
  if (!b) return;
  const QColor acc = accent(), outline = c(cs.outline), muted = c(cs.onSurfaceVariant);
  box(p, QRectF(QPointF(8, 44), QPointF(78, 128)), fillOr(cs.surfaceContainerHighest, cs.surface), outline);
  text(p, "STM32", {43, 58}, 10, {.center = true, .weight = 700});
  text(p, "MOSI PA7", {13, 82}, 7.5, {.family = kMonoQ});
  text(p, "SCK PA5", {13, 98}, 7.5, {.family = kMonoQ});
  text(p, "LOAD PA4", {13, 114}, 7.5, {.family = kMonoQ});
  const int n = b->modules();
  const bool chain = n == 4;
  // Four modules use smaller dots to fit the width: each is 8 * 9.6 + 10 = 86.8 wide with a gap of
  // 4, so the last ends at 96 + 3 * 90.8 + 86.8 = 455.2. A single one is 130 wide and ends at 330.
  const double a = chain ? 9.6 : 15, x0 = chain ? 96 : 200;
  p.setPen(QPen(outline, 1.4));
  for (double y : {82.0, 98.0, 114.0}) p.drawLine(QPointF(78, y), QPointF(x0, y));
  const QColor unlit = c(dark ? 0xFF3A2020 : 0xFF4A2A2A);
  for (int i = 0; i < n; ++i) {
    const double side = 8 * a + 10, d = x0 + i * (side + 4);
    p.setPen(Qt::NoPen);
    p.setBrush(c(0xFF141414));
    p.drawRoundedRect(QRectF(d, 34, side, side), 3, 3);
    const auto rows = b->rows(i);
    // Full strength is reached at a duty of 0.4. A duty of 0.2 gives 0.5 and so an alpha of 0.675;
    // the floor of 0.35 keeps lit dots apart from unlit ones even at the lowest duty.
    const double bright = std::min(2.5 * b->duty(i), 1.0);
    QColor lit = c(0xFFFF3B30);
    lit.setAlphaF(0.35 + 0.65 * bright);
    for (int j = 0; j < 8; ++j)
      for (int k = 0; k < 8; ++k) {
        // Bit 7 is the leftmost column, so a row of 0x81 lights both outer dots.
        const bool on = (rows[size_t(j)] >> (7 - k)) & 1;
        p.setBrush(on ? lit : unlit);
        p.drawEllipse(QPointF(d + 5 + (k + 0.5) * a, 39 + (j + 0.5) * a), 0.38 * a, 0.38 * a);
      }
    text(p, QString::number(i), {d + side / 2, 34 + side + 9}, 9, {.center = true, .color = muted, .family = kMonoQ});
  }
  // The status line reads the first module's registers only. Shutdown is tested first, so it hides
  // the test state when both apply.
  const auto &r = b->regs[0];
  QString state;
  QColor col = acc;
  if ((r[12] & 1) == 0) {
    state = "SHUTDOWN";
    col = c(cs.error);
  } else if (r[15] & 1) {
    state = "TEST";
  } else {
    // The low three bits are shown as they stand, 0 to 7, without adding one.
    state = "SCAN " + QString::number(r[11] & 7);
  }
  text(p, state, {43, 150}, 9, {.center = true, .color = col, .family = kMonoQ, .weight = 700});
}

// ---------------- HX711 ----------------

void HxPainter::draw(QPainter &p) {
  auto *b = dynamic_cast<sandbox::Hx711Bench *>(board.ext.get());
  if (!b) return;
  // Must run before ready, pulses and word are read, since the DOUT level below is worked out from
  // them.
  b->advance(board.time);
  const SandboxLab7L10n t(l10n);
  const QColor acc = accent(), outline = c(cs.outline), muted = c(cs.onSurfaceVariant);
  box(p, QRectF(QPointF(10, 50), QPointF(92, 140)), fillOr(cs.surfaceContainerHighest, cs.surface), outline);
  text(p, "STM32", {51, 64}, 11, {.center = true, .weight = 700});
  text(p, "DOUT PB0", {16, 96}, 8, {.family = kMonoQ});
  text(p, "SCK  PB1", {16, 114}, 8, {.family = kMonoQ});
  const bool dout = sandbox_lab7::hxDout(b->poweredDown, b->ready, b->pulses, b->word);
  // The accent marks a low DOUT, the level shown as ready in the chip's text; power-down takes
  // precedence there.
  p.setPen(stroke(!dout ? acc : outline, 2));
  p.drawLine(QPointF(92, 96), QPointF(140, 96));
  p.setPen(stroke(outline, 1.6));
  p.drawLine(QPointF(92, 114), QPointF(140, 114));

  box(p, QRectF(QPointF(140, 74), QPointF(220, 136)), c(0xFF2E7D32), outline);
  const QColor white(255, 255, 255);
  text(p, "HX711", {180, 90}, 10, {.center = true, .color = white, .weight = 700});
  const std::string state = b->poweredDown ? t.hxDown() : dout ? t.hxBusy() : t.hxReady();
  text(p, q(state), {180, 118}, 8, {.center = true, .color = white});

  // The black lead in a grey the dark theme's card does not swallow.
  const QRgb wires[] = {0xFFE53935, dark ? 0xFF8A8A8Au : 0xFF212121u, 0xFF43A047, 0xFFFFFFFF};
  for (int k = 0; k < 4; ++k) {
    p.setPen(stroke(c(wires[k]), 1.6));
    // The four leads leave the chip 14 apart and meet the cell 3 apart, the last running from 126
    // to 129.
    p.drawLine(QPointF(220, 84 + 14 * k), QPointF(262, 120 + 3 * k));
  }
  const double g = b->gramsAt(board.time);
  // The load as a share of 5000 g: negative or non-finite readings give 0, and the bending stops
  // at 1.2, that is 6000 g.
  const double s = std::clamp(std::isfinite(g) ? g / 5000 : 0.0, 0.0, 1.2);
  // Only the right end sinks: 5000 g lowers it by 6 units, and the cap limits it to 7.2.
  QPolygonF beam({QPointF(262, 118), QPointF(452, 118 + 6 * s), QPointF(452, 138 + 6 * s), QPointF(262, 138)});
  p.setBrush(c(0xFFB0BEC5));
  p.setPen(QPen(outline, 1.2));
  p.drawPolygon(beam);
  p.setPen(Qt::NoPen);
  p.setBrush(outline);
  // Drawn after the beam so that the support covers its fixed left end.
  p.drawRect(QRectF(QPointF(250, 112), QPointF(268, 160)));
  p.setBrush(muted);
  p.drawRect(QRectF(QPointF(300, 108 + 1.8 * s), QPointF(470, 116 + 1.8 * s)));
  // NaN fails this test, so no weight is drawn for it, nor for zero or a negative mass.
  if (g > 0) {
    // The square root keeps small weights visible and large ones within the picture: 1250 g gives
    // 32 units, 5000 g gives 52, and from 6000 g on it stays near 55.8. The base follows the plate
    // as it sinks.
    const double h = 40 * std::sqrt(std::min(g, 6000.0) / 5000) + 12;
    QColor w = acc;
    w.setAlphaF(0.8);
    p.setBrush(w);
    p.drawRoundedRect(QRectF(QPointF(352, 108 + 1.8 * s - h), QPointF(418, 108 + 1.8 * s)), 3, 3);
  }
  text(p, q(sandbox_lab4::num(std::isfinite(g) ? g : 0, 0, ru()) + " " + t.g()), {385, 34}, 15,
       {.center = true, .color = acc, .family = kMonoQ, .weight = 700});
  text(p, q(t.hxCell()), {357, 156}, 9, {.center = true, .color = muted});
}

// ---------------- NEC remote ----------------

void IrPainter::draw(QPainter &p) {
  auto *b = dynamic_cast<sandbox::IrNecBench *>(board.ext.get());
  if (!b) return;
  const QColor acc = accent(), outline = c(cs.outline);
  const int64_t now = board.time;
  // One reading of the line drives the wire, the LED, the remote's emitter and the waves, so they
  // cannot disagree within a frame.
  const bool low = b->lowAt(now);
  box(p, QRectF(QPointF(10, 50), QPointF(96, 140)), fillOr(cs.surfaceContainerHighest, cs.surface), outline);
  text(p, "STM32", {53, 66}, 11, {.center = true, .weight = 700});
  text(p, "PA0 TIM2", {53, 100}, 8.5, {.center = true, .family = kMonoQ});
  p.setPen(stroke(low ? c(cs.error) : acc, 2));
  p.drawLine(QPointF(96, 100), QPointF(170, 100));

  box(p, QRectF(QPointF(170, 80), QPointF(214, 124)), c(0xFF263238), outline);
  p.setPen(Qt::NoPen);
  p.setBrush(c(0xFF37474F));
  p.drawEllipse(QPointF(192, 92), 12, 12);
  text(p, "VS1838", {192, 136}, 8.5, {.center = true, .family = kMonoQ});
  led(p, {192, 152}, low, acc);

  p.setPen(Qt::NoPen);
  p.setBrush(c(0xFF212121));
  p.drawRoundedRect(QRectF(QPointF(352, 14), QPointF(430, 172)), 10, 10);
  p.setBrush(c(low ? 0xFFE040FB : 0xFF5D4037));
  p.drawEllipse(QPointF(391, 26), 4, 4);

  // The last key stays highlighted for a limited span of board time after its frame. The test now
  // >= lastFrameAt rejects a frame time that lies ahead of the board's clock.
  const bool recent = b->lastKey >= 0 && b->lastFrameAt >= 0 && now >= b->lastFrameAt && now - b->lastFrameAt < 14'400'000;
  for (int i = 0; i < int(sandbox::necKeys.size()); ++i) {
    const sandbox_lab7::KeyRect r = sandbox_lab7::irKeyRect(i);
    const QRectF rect(r.x, r.y, r.w, r.h);
    p.setPen(Qt::NoPen);
    p.setBrush(recent && i == b->lastKey ? acc : c(0xFF424242));
    p.drawRoundedRect(rect, 3, 3);
    // A label that a small picture raises past its key's width draws its letters closer.
    const QString label = QString::fromUtf8(sandbox::necKeys[size_t(i)].label);
    QFont f = font(6.5, kMonoQ);
    const double w = QFontMetricsF(f).horizontalAdvance(label);
    // The negative spacing shares the excess among the letters, but never goes below -0.12 of the
    // font size. With 19 units of room, a label 22 wide with 3 letters asks for -1; at size 6 it
    // gets -0.72 and may overhang a little.
    if (w > rect.width() - 1 && !label.isEmpty())
      f.setLetterSpacing(QFont::AbsoluteSpacing, std::max(-0.12 * f.pixelSize(), (rect.width() - 1 - w) / label.size()));
    p.setFont(f);
    p.setPen(QColor(255, 255, 255));
    // The text rectangle is 4 larger on every side than the key, which leaves room for a label
    // that still overhangs while keeping it centred.
    p.drawText(rect.adjusted(-4, -4, 4, 4), Qt::AlignCenter, label);
  }
  if (low) {
    for (int k = 1; k <= 3; ++k) {
      QColor a = acc;
      // The waves fade outwards with alphas of 0.65, 0.40 and 0.15 at radii 30, 60 and 90.
      a.setAlphaF(0.9 - 0.25 * k);
      QPen pen = stroke(a, 2);
      p.setPen(pen);
      // The brush left from the keys would otherwise fill the area between each arc and its chord.
      p.setBrush(Qt::NoBrush);
      const double rad = 30 * k;
      QPainterPath path;
      // From 0.72π over 0.5 rad, angles measured in the drawing space (y down).
      const double start = 2.2619, sweep = 0.5;
      // The cosine is negative and the sine positive here, so the waves spread left and down from
      // the remote towards the receiver. The first one starts near (332.9, 49.1).
      path.moveTo(352 + rad * std::cos(start), 26 + rad * std::sin(start));
      const int steps = 16;
      for (int s = 1; s <= steps; ++s) {
        const double an = start + sweep * s / steps;
        path.lineTo(352 + rad * std::cos(an), 26 + rad * std::sin(an));
      }
      p.drawPath(path);
    }
  }
  // Unlike the highlight, the key's name and code stay up after the frame has aged. The bounds are
  // tested because lastKey indexes the key table.
  if (b->lastKey >= 0 && b->lastKey < int(sandbox::necKeys.size())) {
    const sandbox::NecKey &k = sandbox::necKeys[size_t(b->lastKey)];
    text(p, QString::fromUtf8(k.label) + "  0x" + q(sandbox_lab7::hex2(k.code)), {275, 40}, 12,
         {.center = true, .color = acc, .family = kMonoQ, .weight = 700});
  }
}

// ---------------- the view's choice ----------------

Lab7View lab7View(sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme, bool dark, double w) {
  const SandboxLab7L10n t(l10n);
  std::shared_ptr<Lab4Picture> pic;
  double f = 0.38;
  std::string d;
  switch (board.stand) {
    case sandbox::Stand::tm1637:
      pic = std::make_shared<TmPainter>(board, l10n, scheme, dark);
      f = 0.36;
      d = t.tmHint();
      break;
    case sandbox::Stand::max7219:
      pic = std::make_shared<MxPainter>(board, l10n, scheme, dark);
      f = 0.36;
      d = t.mxHint();
      break;
    case sandbox::Stand::hx711:
      pic = std::make_shared<HxPainter>(board, l10n, scheme, dark);
      d = t.hxHint();
      break;
    default:
      pic = std::make_shared<IrPainter>(board, l10n, scheme, dark);
      d = t.irHint();
      break;
  }
  // The returned function shares ownership of the painter, so the picture outlives this call and
  // the function can be copied.
  return {[pic](QPainter &p, QSizeF s) { pic->paint(p, s); }, f * w, d};
}

void installLab7Pictures() {
  for (sandbox::Stand s :
       {sandbox::Stand::tm1637, sandbox::Stand::max7219, sandbox::Stand::hx711, sandbox::Stand::irNec})
    Lab4View::registerPicture(
        s, {[](QPainter &p, QSizeF size, sandbox::Board &board, const L10n &l10n, const theme::ColorScheme &scheme,
               bool dark) { lab7View(board, l10n, scheme, dark, size.width()).paint(p, size); },
            [s](const L10n &l10n) { return SandboxLab7L10n(l10n).standHint(s); }});
  // The first hook maps a point at picture width w to a key. irKeyAt has to agree with irKeyRect,
  // which places the keys in the drawing, or clicks would land on the wrong one. The other two
  // reach the same tap and hold as the panel's buttons and do nothing on a board with another
  // device.
  Lab4View::setIrHooks({[](QPointF at, double w) { return sandbox_lab7::irKeyAt(at.x(), at.y(), w); },
                        [](sandbox::Board &board, int key) {
                          if (auto *d = dynamic_cast<sandbox::IrNecBench *>(board.ext.get())) d->tap(key);
                        },
                        [](sandbox::Board &board, int key) {
                          if (auto *d = dynamic_cast<sandbox::IrNecBench *>(board.ext.get())) d->hold(key);
                        }});
}

namespace {
// The pictures join the view when the interface library is linked.
const bool registered = [] {
  // Runs for its side effect while the program loads; the returned value only gives the constant
  // something to hold.
  installLab7Pictures();
  return true;
}();
}  // namespace

}  // namespace sandbox_lab4
