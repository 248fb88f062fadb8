#include "ui/sandbox/board_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "sandbox/sandbox_l10n.h"
#include "ui/theme/style.h"

namespace ui::sb {

using ::sandbox::Stand;

QRectF boardButtonRect() { return {360, 240, 60, 60}; }
QRectF boardPc13Rect() { return {60, 80, 26, 26}; }
QRectF boardPa8Rect() { return {60, 150, 26, 26}; }

namespace {

QColor mix(QColor off, QColor on, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return QColor::fromRgbF(float(off.redF() + (on.redF() - off.redF()) * t),
                          float(off.greenF() + (on.greenF() - off.greenF()) * t),
                          float(off.blueF() + (on.blueF() - off.blueF()) * t));
}

// One seven-segment digit, segments a..g and dp at duty[first..first+7].
void digit(QPainter &p, QPointF at, double h, const std::array<double, ::sandbox::kLightCount> &duty, size_t first) {
  const double w = h * 0.55, t = h * 0.1;
  const QRectF seg[7] = {
      {at.x() + t, at.y(), w - 2 * t, t},                      // a
      {at.x() + w - t, at.y() + t, t, h / 2 - 1.5 * t},        // b
      {at.x() + w - t, at.y() + h / 2 + t / 2, t, h / 2 - 1.5 * t},  // c
      {at.x() + t, at.y() + h - t, w - 2 * t, t},              // d
      {at.x(), at.y() + h / 2 + t / 2, t, h / 2 - 1.5 * t},    // e
      {at.x(), at.y() + t, t, h / 2 - 1.5 * t},                // f
      {at.x() + t, at.y() + h / 2 - t / 2, w - 2 * t, t},      // g
  };
  const QColor off(0x40, 0x14, 0x14), on(0xFF, 0x3B, 0x30);
  for (int i = 0; i < 7; ++i) p.fillRect(seg[i], mix(off, on, duty[first + size_t(i)]));
  p.setBrush(mix(off, on, duty[first + 7]));
  p.setPen(Qt::NoPen);
  p.drawEllipse(QPointF(at.x() + w + t, at.y() + h - t / 2), t / 2, t / 2);
}

}  // namespace

BoardView::BoardView(::sandbox::SandboxSession &session, QWidget *parent) : QWidget(parent), s_(session) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setMinimumSize(240, 180);
}

double BoardView::scale() const { return std::min(width() / 480.0, height() / 360.0); }

void BoardView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double k = scale();
  p.translate((width() - 480 * k) / 2, 0);
  p.scale(k, k);
  SandboxL10n t(s_.ru ? Lang::ru : Lang::en);
  // The board.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x1E, 0x4F, 0x9C));
  p.drawRoundedRect(QRectF(20, 20, 440, 320), 14, 14);
  p.setBrush(QColor(0x22, 0x22, 0x26));
  p.drawRect(QRectF(260, 90, 110, 110));
  p.setPen(QColor(0xCC, 0xCC, 0xCC));
  p.setFont(QFont(theme::kMonoFamily, 11));
  p.drawText(QRectF(260, 90, 110, 110), Qt::AlignCenter, QStringLiteral("STM32\nF103C8"));
  p.setPen(Qt::white);
  p.drawText(QRectF(300, 30, 150, 20), Qt::AlignRight, t.sbMhz(s_.board->clockMhz).c_str());
  // LEDs.
  const auto &d = s_.duty;
  auto led = [&](QRectF r, double v, QColor on, const QString &label) {
    p.setPen(QPen(QColor(0, 0, 0, 110), 1.5));
    p.setBrush(mix(QColor(0x3A, 0x3A, 0x3A), on, v));
    p.drawEllipse(r);
    p.setPen(Qt::white);
    p.setFont(QFont(theme::kSansFamily, 10));
    p.drawText(QPointF(r.right() + 10, r.center().y() + 4), label);
  };
  led(boardPc13Rect(), d[0], QColor(0x4C, 0xFF, 0x6A), QString::fromUtf8("PC13 · " + t.sbLedLow()));
  led(boardPa8Rect(), d[1], QColor(0xFF, 0xC1, 0x07), QString::fromUtf8("PA8 · " + t.sbLedHigh()));
  // The button.
  const QRectF b = boardButtonRect();
  p.setPen(QPen(QColor(0, 0, 0, 140), 2));
  p.setBrush(s_.board->button ? QColor(0x55, 0x55, 0x55) : QColor(0x90, 0x90, 0x90));
  p.drawRoundedRect(b, 8, 8);
  p.setPen(Qt::white);
  p.setFont(QFont(theme::kSansFamily, 10, QFont::Bold));
  p.drawText(QRectF(b.x() - 40, b.bottom() + 4, b.width() + 80, 18), Qt::AlignCenter,
             QString::fromUtf8("PB12 · " + t.sbButton()));
  // Displays.
  const Stand st = s_.stand();
  if (st == Stand::shift || st == Stand::can) {
    p.fillRect(QRectF(40, 240, 300, 80), QColor(0x10, 0x10, 0x10));
    for (size_t dg = 0; dg < 4; ++dg) digit(p, QPointF(60 + 70.0 * double(dg), 250), 60, d, 10 + 8 * dg);
    p.setBrush(mix(QColor(0x40, 0x14, 0x14), QColor(0xFF, 0x3B, 0x30), d[42]));
    p.drawEllipse(QPointF(190, 268), 3, 3);
    p.drawEllipse(QPointF(190, 292), 3, 3);
  } else if (st == Stand::leds) {
    p.fillRect(QRectF(40, 230, 70, 90), QColor(0x10, 0x10, 0x10));
    digit(p, QPointF(52, 245), 60, d, 2);
    p.setPen(Qt::white);
    p.setFont(QFont(theme::kSansFamily, 9));
    p.drawText(QPointF(120, 318), QString::fromUtf8("PA0–PA7 · " + t.sbDisplay()));
  }
}

void BoardView::mousePressEvent(QMouseEvent *e) {
  const double k = scale();
  const QPointF pt((e->position().x() - (width() - 480 * k) / 2) / k, e->position().y() / k);
  if (boardButtonRect().contains(pt)) {
    s_.setButton(true);
    update();
    emit buttonChanged();
  }
}

void BoardView::mouseReleaseEvent(QMouseEvent *) {
  if (s_.board->button) {
    s_.setButton(false);
    update();
    emit buttonChanged();
  }
}

}  // namespace ui::sb
