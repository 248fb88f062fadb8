#include "ui/kit/wrap_label.h"

#include <QEvent>
#include <QPainter>
#include <QTextLayout>

namespace kit {

WrapLabel::Shape WrapLabel::shape() const {
  // A text set with its shape is known by the shape; any other by itself.
  const QString t = text();
  return {t == keyFor_ ? key_ : t, font(),     contentsMargins(), margin(),     indent(),     alignment(),
          textFormat(),            wordWrap(), maximumSize(),     styleSheet(), frameWidth(), logicalDpiY()};
}

std::shared_ptr<WrapLabel::Table> WrapLabel::newTable() { return std::make_shared<Table>(); }

void WrapLabel::shareSizes(std::shared_ptr<Table> table) {
  table_ = std::move(table);
  known_ = false;
}

void WrapLabel::check() const {
  Shape now = shape();
  if (!known_ || !(now == shape_)) {
    shape_ = std::move(now);
    answers_ = {};
    answers_.hfw.fill({-1, 0});
    if (table_)
      for (const auto &[shape, answers] : table_->shapes)
        if (shape == shape_) answers_ = answers;
    known_ = true;
  }
}

void WrapLabel::keep() const {
  if (!table_) return;
  auto &shapes = table_->shapes;
  for (auto &[shape, answers] : shapes)
    if (shape == shape_) {
      answers = answers_;
      return;
    }
  // A few dozen shapes: a log's lines come in a few.
  if (shapes.size() >= 48) shapes.erase(shapes.begin());
  shapes.emplace_back(shape_, answers_);
}

void WrapLabel::setText(const QString &text, const QString &sameSizeAs) {
  keyFor_ = text;
  // Told apart from a plain text that happens to read the same.
  key_ = QLatin1Char('\x1f') + sameSizeAs;
  QLabel::setText(text);
}

QSize WrapLabel::sizeHint() const {
  // A picture in place of a text is measured by the label.
  if (text().isEmpty()) return QLabel::sizeHint();
  check();
  if (!answers_.hint) {
    answers_.hint = QLabel::sizeHint();
    keep();
  }
  return *answers_.hint;
}

QSize WrapLabel::minimumSizeHint() const {
  if (text().isEmpty()) return QLabel::minimumSizeHint();
  check();
  if (!answers_.minHint) {
    answers_.minHint = QLabel::minimumSizeHint();
    keep();
  }
  return *answers_.minHint;
}

int WrapLabel::heightForWidth(int w) const {
  check();
  for (const auto &[width, height] : answers_.hfw)
    if (width == w) return height;
  const int h = QLabel::heightForWidth(w);
  answers_.hfw[answers_.next] = {w, h};
  answers_.next = (answers_.next + 1) % answers_.hfw.size();
  keep();
  return h;
}

void WrapLabel::changeEvent(QEvent *e) {
  // A style sheet may change what the text is laid out with.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange ||
      e->type() == QEvent::LayoutDirectionChange)
    known_ = false;
  QLabel::changeEvent(e);
}

void LineLabel::paintEvent(QPaintEvent *e) {
  const Qt::Alignment align = alignment();
  if (hasSelectedText() || hasFocus() || wordWrap() || textFormat() != Qt::PlainText || margin() != 0 ||
      indent() > 0 || !(align & Qt::AlignLeft) || layoutDirection() != Qt::LeftToRight || text().contains(QLatin1Char('\n'))) {
    QLabel::paintEvent(e);
    return;
  }
  QPainter p(this);
  drawFrame(&p);
  QTextLayout layout(text(), font());
  QTextOption option(align);
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.beginLayout();
  QTextLine line = layout.createLine();
  layout.endLayout();
  if (!line.isValid()) return;
  line.setPosition(QPointF(0, 0));
  // Placed as the label places its document: centred on whole pixels, drawn from the top.
  const QRect cr = contentsRect();
  double top = 0;
  if (align & Qt::AlignVCenter) top = std::max((cr.height() - line.height()) / 2, 0.0);
  else if (align & Qt::AlignBottom) top = std::max(cr.height() - line.height(), 0.0);
  const QRect box = QRectF(cr.x(), cr.y() + top, cr.width(), cr.height()).toAlignedRect();
  p.translate(box.topLeft());
  p.setClipRect(QRect(QPoint(0, 0), box.size()));
  p.setPen(palette().color(foregroundRole()));
  layout.draw(&p, QPointF(0, 0));
}

}  // namespace kit
