/*
 * Draws a small bar with a minus and a plus key and works out which fixed zoom step each key leads
 * to. A zoom factor is first snapped to its nearest step, and the neighbour on either side becomes
 * the key's target. A missing neighbour becomes an empty action, which disables the key. The
 * targets are fixed when the actions are made, so new ones are needed after the zoom changes.
 */
#include "ui/sandbox/zoom_pill.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <cmath>

#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace ui::sb {

// A later step wins only when strictly nearer, so a tie keeps the smaller one. For 1.2 the
// distances to 1.15 and 1.3 are 0.05 and 0.1, giving index 3.
int zoomStepIndex(double zoom) {
  int best = 0;
  for (int i = 1; i < int(kBoardZoomSteps.size()); ++i)
    if (std::abs(kBoardZoomSteps[size_t(i)] - zoom) < std::abs(kBoardZoomSteps[size_t(best)] - zoom)) best = i;
  return best;
}

// Counts from the snapped step: 1.2 snaps to 1.15 and goes out to 1.0, not to 1.15.
std::optional<double> zoomOutStep(double zoom) {
  const int i = zoomStepIndex(zoom);
  if (i < 1) return std::nullopt;
  return kBoardZoomSteps[size_t(i - 1)];
}

// In the same way 1.2 snaps to 1.15 and goes in to 1.3.
std::optional<double> zoomInStep(double zoom, bool canGrow) {
  const int i = zoomStepIndex(zoom);
  if (!canGrow || i >= int(kBoardZoomSteps.size()) - 1) return std::nullopt;
  return kBoardZoomSteps[size_t(i + 1)];
}

namespace {

QToolButton *key(std::string_view icon, const QString &tip, QWidget *parent) {
  auto *b = new QToolButton(parent);
  b->setAutoRaise(true);
  b->setFixedSize(32, 32);
  b->setToolTip(tip);
  b->setFont(kit::iconFont(18));
  b->setText(kit::iconGlyph(icon));
  // The application's style sheet sets a text font on every widget; the key's own sheet
  // names the icon font so the glyph is not drawn in text.
  b->setStyleSheet(QStringLiteral("QToolButton { font-family: \"%1\"; font-size: 18px; padding: 0; border: none;"
                                  " border-radius: 16px; }")
                       .arg(kit::iconFamily()));
  b->setCursor(Qt::PointingHandCursor);
  return b;
}

QColor edgeColor() {
  const auto &s = theme::current().scheme;
  return theme::qcolor(s.outlineVariant);
}

}  // namespace

ZoomPill::ZoomPill(std::function<void()> onOut, std::function<void()> onIn, const QString &tipOut,
                   const QString &tipIn, QWidget *parent)
    : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(4, 2, 4, 2);
  row->setSpacing(0);
  out_ = key("remove", tipOut, this);
  in_ = key("add", tipIn, this);
  auto *divider = new QWidget(this);
  divider->setFixedSize(1, 18);
  divider->setAutoFillBackground(true);
  QPalette pal = divider->palette();
  pal.setColor(QPalette::Window, edgeColor());
  divider->setPalette(pal);
  row->addWidget(out_);
  row->addWidget(divider);
  row->addWidget(in_);
  // The keys must exist by now, because setActions enables or disables them.
  setActions(std::move(onOut), std::move(onIn));
  // The member is read at click time, so actions set later work without connecting again.
  connect(out_, &QToolButton::clicked, this, [this] {
    if (onOut_) onOut_();
  });
  connect(in_, &QToolButton::clicked, this, [this] {
    if (onIn_) onIn_();
  });
  adjustSize();
}

void ZoomPill::setActions(std::function<void()> onOut, std::function<void()> onIn) {
  onOut_ = std::move(onOut);
  onIn_ = std::move(onIn);
  out_->setEnabled(bool(onOut_));
  in_->setEnabled(bool(onIn_));
}

ZoomPill *ZoomPill::forZoom(double zoom, bool canGrow, const QString &tipOut, const QString &tipIn,
                            std::function<void(double)> setZoom, QWidget *parent) {
  std::function<void()> out, in;
  if (auto z = zoomOutStep(zoom)) out = [setZoom, v = *z] { setZoom(v); };
  if (auto z = zoomInStep(zoom, canGrow)) in = [setZoom, v = *z] { setZoom(v); };
  return new ZoomPill(std::move(out), std::move(in), tipOut, tipIn, parent);
}

void ZoomPill::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto &s = theme::current().scheme;
  QColor fill = theme::qcolor(s.surfaceContainerHigh);
  fill.setAlphaF(0.92f);
  // Half a pixel inwards, so the one pixel outline falls on whole pixels and is not cut at the
  // widget's edge.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(QPen(edgeColor(), 1));
  p.setBrush(fill);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

}  // namespace ui::sb
