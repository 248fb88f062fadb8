/*
 * Loads a figure from an SVG or raster file, shows it in the reading list on a white box, and
 * opens it in a black page where it can be zoomed and dragged. Picture reads and draws, while the
 * widgets decide the rectangle it is drawn in. In the zoom view an image point i appears at
 * offset_ + i * scale_; the input handlers change that pair, keep it within the limits of the
 * current view size and ask for a repaint.
 */
#include "ui/reading/figure.h"

#include <QKeyEvent>

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/theme/style.h"

namespace reading {

// The extension decides the reader, not the content. An empty path, a failed load or an invalid
// SVG leaves both members empty, which valid() reports as false.
Picture::Picture(const QString &path) {
  if (path.isEmpty()) return;
  if (path.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
    auto r = std::make_unique<QSvgRenderer>(path);
    if (r->isValid()) svg_ = std::move(r);
  } else {
    pixmap_.load(path);
  }
}

// Defined here because the header only forward-declares QSvgRenderer, and unique_ptr needs the
// complete type to delete it.
Picture::~Picture() = default;

bool Picture::valid() const { return svg_ != nullptr || !pixmap_.isNull(); }

QSizeF Picture::naturalSize() const {
  if (svg_) {
    QSizeF s = svg_->viewBoxF().size();
    if (s.isEmpty()) s = svg_->defaultSize();
    return s;
  }
  return pixmap_.size();
}

void Picture::paint(QPainter &p, const QRectF &target) const {
  if (svg_) {
    svg_->render(&p, target);
  } else if (!pixmap_.isNull()) {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(target, pixmap_, QRectF(pixmap_.rect()));
  }
}

ZoomLimits zoomLimits(QSizeF image, QSizeF view) {
  // The early return avoids dividing by zero and gives the default 1 to 5. Otherwise a 200 x 100
  // image in a 400 x 400 view has ratios 2 and 4, so the scale runs from 2 to 20.
  if (image.isEmpty() || view.isEmpty()) return {};
  const double sx = view.width() / image.width(), sy = view.height() / image.height();
  return {std::min(sx, sy), 5 * std::max(sx, sy)};
}

ZoomPanView::ZoomPanView(std::shared_ptr<Picture> picture, bool whiteBack, QWidget *parent)
    : QWidget(parent), pic_(std::move(picture)), white_(whiteBack) {
  setObjectName("zoomPanView");
  setCursor(Qt::OpenHandCursor);
}

ZoomLimits ZoomPanView::limits() const { return zoomLimits(pic_ ? pic_->naturalSize() : QSizeF(), size()); }

void ZoomPanView::fit() {
  const ZoomLimits l = limits();
  scale_ = l.min;
  const QSizeF s = (pic_ ? pic_->naturalSize() : QSizeF()) * scale_;
  offset_ = QPointF((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void ZoomPanView::clampOffset() {
  if (!pic_) return;
  const QSizeF s = pic_->naturalSize() * scale_;
  auto axis = [](double off, double img, double view) {
    // An axis that fits is centred, and this test must come first, since std::clamp needs view -
    // img not above 0. With a view of 400 and an image of 1000 the offset stays between -600 and
    // 0, so no gap opens at an edge.
    if (img <= view) return (view - img) / 2;
    return std::clamp(off, view - img, 0.0);
  };
  offset_ = QPointF(axis(offset_.x(), s.width(), width()), axis(offset_.y(), s.height(), height()));
}

void ZoomPanView::zoomAt(QPointF at, double factor) {
  const ZoomLimits l = limits();
  const double next = std::clamp(scale_ * factor, l.min, l.max);
  if (next == scale_) return;
  // Keeps the image point under the cursor in place, so it needs the old scale_. With at 100,
  // offset 20 and the scale going from 1 to 2, the offset becomes 100 - 80 * 2 = -60, and image
  // point 80 lands on 100 again.
  offset_ = at - (at - offset_) * (next / scale_);
  scale_ = next;
  clampOffset();
  update();
}

void ZoomPanView::resizeEvent(QResizeEvent *) {
  // Shown at first scaled to fit; later resizes keep the zoom within the new limits.
  if (!fitted_) {
    fit();
    fitted_ = true;
  } else {
    const ZoomLimits l = limits();
    scale_ = std::clamp(scale_, l.min, l.max);
    clampOffset();
  }
}

void ZoomPanView::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (!pic_) return;
  const QRectF target(offset_, pic_->naturalSize() * scale_);
  // An SVG may leave its background transparent, so dark strokes would vanish on the black view
  // without this.
  if (white_) p.fillRect(target, Qt::white);
  pic_->paint(p, target);
}

void ZoomPanView::wheelEvent(QWheelEvent *e) {
  // Qt reports 120 units for a usual wheel notch: one notch scales by 1.2, half a notch by about
  // 1.095, and a negative delta shrinks.
  const double steps = e->angleDelta().y() / 120.0;
  if (steps != 0) zoomAt(e->position(), std::pow(1.2, steps));
  e->accept();
}

void ZoomPanView::mousePressEvent(QMouseEvent *e) { dragFrom_ = e->position(); }

void ZoomPanView::mouseMoveEvent(QMouseEvent *e) {
  if (!(e->buttons() & Qt::LeftButton)) return;
  // Moves by the step since the last event, not since the press. As the offset is clamped each
  // time, dragging beyond an edge builds up nothing, and reversing moves the image at once.
  offset_ += e->position() - dragFrom_;
  dragFrom_ = e->position();
  clampOffset();
  update();
}

void ZoomPanView::mouseDoubleClickEvent(QMouseEvent *e) {
  const ZoomLimits l = limits();
  // The 1% margin keeps rounding from counting as zoomed in; at about the fitted scale a double
  // click enlarges instead.
  if (scale_ > l.min * 1.01) {
    fit();
    update();
  } else {
    zoomAt(e->position(), 2.5);
  }
}

FullscreenImage::FullscreenImage(const QString &fullPath, const QString &caption, QWidget *parent)
    : QWidget(parent) {
  setObjectName("fullscreenImage");
  setAttribute(Qt::WA_StyledBackground);
  setStyleSheet(QStringLiteral("QWidget#fullscreenImage, QWidget#fullscreenBar { background: black; }"
                               "QLabel#fullscreenTitle { color: white; }"
                               "QToolButton#fullscreenBack { color: white; }"));
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto *bar = new QWidget(this);
  bar->setObjectName("fullscreenBar");
  bar->setAttribute(Qt::WA_StyledBackground);
  auto *row = new QHBoxLayout(bar);
  row->setContentsMargins(8, 8, 16, 8);
  auto *back = new kit::IconButton("arrow_back", QString(), bar);
  back->setObjectName("fullscreenBack");
  connect(back, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  row->addWidget(back);
  title_ = new QLabel(caption.isEmpty() ? QStringLiteral("Figure") : caption, bar);
  title_->setObjectName("fullscreenTitle");
  title_->setProperty("role", "appBarTitle");
  row->addWidget(title_, 1);
  col->addWidget(bar);
  const bool svg = fullPath.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
  view_ = new ZoomPanView(std::make_shared<Picture>(fullPath), svg, this);
  col->addWidget(view_, 1);
}

QString FullscreenImage::title() const { return title_->text(); }

namespace {
constexpr int kPad = 12;
}

Figure::Figure(const QString &fullPath, const QString &shownPath, const QString &caption,
               std::function<void()> remark, QWidget *parent)
    : QWidget(parent), fullPath_(fullPath), caption_(caption), remark_(std::move(remark)) {
  setObjectName("figure");
  pic_ = std::make_shared<Picture>(fullPath);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  QSizePolicy sp = sizePolicy();
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  if (missing()) {
    missing_ = new QLabel(QStringLiteral("missing: ") + shownPath, this);
    missing_->setObjectName("figureMissing");
    missing_->setStyleSheet(QStringLiteral("color: red;"));
    missing_->setWordWrap(true);
  } else {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
  }
  if (!caption.isEmpty()) {
    captionLabel_ = new QLabel(caption, this);
    captionLabel_->setObjectName("figureCaption");
    captionLabel_->setAlignment(Qt::AlignCenter);
    captionLabel_->setWordWrap(true);
    const theme::Theme &t = theme::current();
    captionLabel_->setStyleSheet(QStringLiteral("color: %1; font-style: italic; font-size: %2px;")
                                     .arg(theme::cssColor(t.scheme.onSurfaceVariant))
                                     .arg(theme::scaled(12.5, theme::currentScale())));
  }
}

int Figure::pictureHeight(int w) const {
  if (missing()) return missing_ ? missing_->heightForWidth(w) : 20;
  return static_cast<int>(std::ceil(pictureRect(w).height())) + 2 * kPad;
}

// A 400 x 200 raster at w = 624 has 600 available but stays 400 wide, at x = 112. An SVG of that
// size may reach 640, so it takes 600 x 300, and pictureHeight() adds the padding to give 324.
QRectF Figure::pictureRect(int w) const {
  const QSizeF n = pic_->naturalSize();
  if (n.isEmpty()) return {};
  // Vector figures may grow a little past their drawn size; raster ones never.
  const double maxW = pic_->svg() ? n.width() * 1.6 : n.width();
  const double avail = std::max(10, w - 2 * kPad);
  const double pw = std::min(avail, maxW);
  const double ph = pw * n.height() / n.width();
  return {(w - pw) / 2, kPad, pw, ph};
}

int Figure::heightForWidth(int w) const {
  int h = pictureHeight(w);
  // resizeEvent() uses the same gap of 6, and the two must agree or the caption is cut off.
  if (captionLabel_) h += 6 + captionLabel_->heightForWidth(w);
  return h;
}

QSize Figure::sizeHint() const { return {600, heightForWidth(600)}; }

void Figure::resizeEvent(QResizeEvent *) {
  const int ph = pictureHeight(width());
  if (missing_) missing_->setGeometry(0, 0, width(), ph);
  if (captionLabel_) captionLabel_->setGeometry(0, ph + 6, width(), captionLabel_->heightForWidth(width()));
}

void Figure::paintEvent(QPaintEvent *) {
  if (missing()) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const int ph = pictureHeight(width());
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);  // white in the dark theme too: the figures are drawn for paper
  p.drawRoundedRect(QRectF(0, 0, width(), ph), 10, 10);
  pic_->paint(p, pictureRect(width()));
}

void Figure::openFullscreen() {
  if (missing()) return;
  if (auto *nav = kit::Navigator::of(this)) nav->push(new FullscreenImage(fullPath_, caption_));
}

void Figure::mouseReleaseEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) openFullscreen();
}

void Figure::keyPressEvent(QKeyEvent *e) {
  const bool act = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
  // The keypad's Enter carries KeypadModifier, so that one is ignored; with Ctrl, Shift or Alt
  // held the key goes on to the base class.
  if (act && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !missing()) {
    openFullscreen();
    return;
  }
  QWidget::keyPressEvent(e);
}

void Figure::contextMenuEvent(QContextMenuEvent *e) {
  // Accepted even without a callback, so that the event does not travel on to the parent.
  e->accept();
  if (remark_) remark_();
}

}  // namespace reading
