#include "ui/kit/wrap_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QAbstractTextDocumentLayout>
#include <QTextFrame>
#include <QTextLayout>
#include <cmath>

namespace kit {

WrapLabel::Shape WrapLabel::shape() const {
  // A text set with its shape is known by the shape; any other by itself.
  const QString t = text();
  return {t == keyFor_ ? key_ : t, font(),         contentsMargins(), margin(),     indent(),       alignment(),
          textFormat(),            wordWrap(),     maximumSize(),     minimumSize(), layoutDirection(), styleSheet(),
          frameWidth(),            logicalDpiY()};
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
    docFresh_ = false;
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

bool WrapLabel::measuredHere() const {
  const Qt::TextFormat f = textFormat();
  const bool rich = f == Qt::RichText || (f == Qt::AutoText && Qt::mightBeRichText(text()));
  // Left to right only: the label takes the direction from its document's option.
  return rich && wordWrap() && !buddy() && layoutDirection() == Qt::LeftToRight;
}

QTextDocument &WrapLabel::doc() const {
  if (!docFresh_ || docText_ != text()) {
    docText_ = text();
    doc_ = std::make_unique<QTextDocument>();
    doc_->setUndoRedoEnabled(false);
    doc_->setDefaultFont(font());
    doc_->setHtml(docText_);
    QTextOption opt = doc_->defaultTextOption();
    opt.setAlignment(alignment());
    opt.setWrapMode(QTextOption::WordWrap);
    doc_->setDefaultTextOption(opt);
    QTextFrameFormat fmt = doc_->rootFrame()->frameFormat();
    fmt.setMargin(0);
    doc_->rootFrame()->setFrameFormat(fmt);
    docFresh_ = true;
  }
  return *doc_;
}

QSize WrapLabel::sizeFor(int w) const {
  // The label's own sum for a text in its document: the document at the width, or at its
  // natural size when no width is asked, with the margins, indent and frame around it.
  doc();
  if (minimumWidth() > 0) w = std::max(w, minimumWidth());
  const QMargins cm = contentsMargins();
  const QSize around(cm.left() + cm.right(), cm.top() + cm.bottom());
  int hextra = 2 * margin(), vextra = hextra;
  Qt::Alignment align = alignment();
  if (!(align & Qt::AlignHorizontal_Mask)) align |= Qt::AlignLeft;
  int m = indent();
  if (m < 0 && frameWidth()) m = fontMetrics().horizontalAdvance(u'x') - margin() * 2;
  if (m > 0) {
    if (align & (Qt::AlignLeft | Qt::AlignRight)) hextra += m;
    if (align & (Qt::AlignTop | Qt::AlignBottom)) vextra += m;
  }
  if (w >= 0)
    doc_->setTextWidth(std::max(w - hextra - around.width(), 0));
  else
    doc_->adjustSize();
  const QSizeF size = doc_->size();
  const QSize text(int(std::ceil(size.width())), int(std::ceil(size.height())));
  return (text + QSize(hextra, vextra) + around).expandedTo(minimumSize());
}

QSize WrapLabel::sizeHint() const {
  // A picture in place of a text is measured by the label.
  if (text().isEmpty()) return QLabel::sizeHint();
  check();
  if (!answers_.hint) {
    if (measuredHere()) {
      (void)minimumSizeHint();
    } else {
      answers_.hint = QLabel::sizeHint();
      keep();
    }
  }
  return *answers_.hint;
}

QSize WrapLabel::minimumSizeHint() const {
  if (text().isEmpty()) return QLabel::minimumSizeHint();
  check();
  if (!answers_.minHint) {
    if (measuredHere()) {
      // As the label: the hint, then the height of one line and the width of the longest word.
      ensurePolished();
      check();
      const QSize hint = sizeFor(-1);
      QSize least(sizeFor(0).width(), sizeFor(QWIDGETSIZE_MAX).height());
      if (hint.height() < least.height()) least.setHeight(hint.height());
      answers_.hint = hint;
      answers_.minHint = least;
    } else {
      answers_.minHint = QLabel::minimumSizeHint();
    }
    keep();
  }
  return *answers_.minHint;
}

int WrapLabel::heightForWidth(int w) const {
  check();
  for (const auto &[width, height] : answers_.hfw)
    if (width == w) return height;
  const int h = measuredHere() ? sizeFor(w).height() : QLabel::heightForWidth(w);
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

void WrapLabel::paintEvent(QPaintEvent *e) {
  // The copy is drawn as the label draws its own document, which it would first read
  // and lay out again: only while no text can be selected, and the copy holds this text.
  const Qt::TextInteractionFlags picks =
      Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::TextEditable | Qt::LinksAccessibleByKeyboard;
  if (text().isEmpty() || !measuredHere() || (textInteractionFlags() & picks) || hasFocus()) {
    QLabel::paintEvent(e);
    return;
  }
  check();
  QPainter p(this);
  drawFrame(&p);
  // The document's rectangle: the contents less the margin and the indent.
  QRect cr = contentsRect();
  cr.adjust(margin(), margin(), -margin(), -margin());
  Qt::Alignment align = alignment();
  if (!(align & Qt::AlignHorizontal_Mask)) align |= Qt::AlignLeft;
  int m = indent();
  if (m < 0 && frameWidth()) m = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
  if (m > 0) {
    if (align & Qt::AlignLeft) cr.setLeft(cr.left() + m);
    if (align & Qt::AlignRight) cr.setRight(cr.right() - m);
    if (align & Qt::AlignTop) cr.setTop(cr.top() + m);
    if (align & Qt::AlignBottom) cr.setBottom(cr.bottom() - m);
  }
  QTextDocument &d = doc();
  if (d.textWidth() != cr.width()) d.setTextWidth(cr.width());
  const qreal rh = d.documentLayout()->documentSize().height();
  qreal yo = 0;
  if (align & Qt::AlignVCenter) yo = std::max((cr.height() - rh) / 2, qreal(0));
  else if (align & Qt::AlignBottom) yo = std::max(cr.height() - rh, qreal(0));
  const QRect lr = QRectF(cr.x(), yo + cr.y(), cr.width(), cr.height()).toAlignedRect();
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  if (foregroundRole() != QPalette::Text && isEnabled())
    context.palette.setColor(QPalette::Text, context.palette.color(foregroundRole()));
  p.translate(lr.topLeft());
  p.setClipRect(lr.translated(-lr.x(), -lr.y()));
  d.documentLayout()->draw(&p, context);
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
