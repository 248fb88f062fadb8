/*
 * Small building blocks for the reading screens: colour helpers, clickable surfaces, a tile grid
 * and a label limited to a number of lines. The two layout widgets answer heightForWidth() with
 * the same calculation they later use to place or cut their content: TileGrid through
 * gridColumns(), LinesLabel through elideLines(). Those pairs must change together, or the parent
 * layout reserves a height that does not fit what is drawn. Sizes and colours taken from the theme
 * are read at the moment of the call.
 */
#include "ui/reading/bits.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <cmath>

#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace reading {

// Hands out a reference to one flag for the whole process, off at the start; callers both read and
// set it through this.
bool &instantMotion() {
  static bool on = false;
  return on;
}

QColor withAlpha(uint32_t argb, double alpha) {
  QColor c = theme::qcolor(argb);
  c.setAlphaF(static_cast<float>(alpha));
  return c;
}

QString rgba(uint32_t argb, double alpha) {
  const QColor c = withAlpha(argb, alpha);
  // The last number is the alpha from 0 to 255, not the fraction passed in: 0.2 becomes 51.
  return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

ClickCard::ClickCard(QWidget *parent) : QFrame(parent) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_StyledBackground);
  setAttribute(Qt::WA_Hover);
  // Reached by Tab; a click opens it without taking the focus from a field or editor.
  setFocusPolicy(Qt::TabFocus);
}

void ClickCard::keyPressEvent(QKeyEvent *e) {
  // Enter on the number pad arrives with the keypad modifier, so that one is masked out; with
  // Ctrl, Shift or Alt the key goes to the base class.
  const bool plain = (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  // Auto-repeat is left out so that holding the key down opens the card once.
  if (plain && !e->isAutoRepeat() &&
      (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)) {
    emit clicked();
    return;
  }
  QFrame::keyPressEvent(e);
}

void ClickCard::mousePressEvent(QMouseEvent *e) {
  if (e->button() == Qt::LeftButton) pressed_ = true;
  QFrame::mousePressEvent(e);
}

void ClickCard::mouseReleaseEvent(QMouseEvent *e) {
  // The mark is cleared before the signal and by the release of any button, so one press can give
  // at most one click.
  const bool was = pressed_;
  pressed_ = false;
  // The base handler still runs after the signal, so a slot must not delete the card directly;
  // deleteLater() is the way to drop it from there.
  if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) emit clicked();
  QFrame::mouseReleaseEvent(e);
}

void ClickCard::enterEvent(QEnterEvent *e) {
  setProperty("hover", true);
  update();
  QFrame::enterEvent(e);
}

void ClickCard::leaveEvent(QEvent *e) {
  setProperty("hover", false);
  update();
  QFrame::leaveEvent(e);
}

PillButton::PillButton(QWidget *parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PillButton::setLook(uint32_t background, uint32_t border, uint32_t foreground, int weight, std::string_view icon) {
  bg_ = background;
  border_ = border;
  fg_ = foreground;
  weight_ = weight;
  // An empty name means no icon; sizeHint() and paintEvent() then leave out its room.
  glyph_ = icon.empty() ? QString() : kit::iconGlyph(icon);
  updateGeometry();
  update();
}

QSize PillButton::sizeHint() const {
  QFont f = font();
  f.setWeight(static_cast<QFont::Weight>(weight_));
  const QFontMetrics fm(f);
  // 18 px for the glyph and 6 for the gap, the same 24 that paintEvent() moves the text by. With
  // the 24 px of side padding, a text of width W asks for W + 48 with an icon and is drawn in W +
  // 2.
  const int iconW = glyph_.isEmpty() ? 0 : 18 + 6;
  return {fm.horizontalAdvance(text()) + iconW + 24, std::max(32, fm.height() + 14)};
}

void PillButton::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Half a pixel of inset puts the 1 px border on whole pixels and inside the widget.
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  QColor bg = theme::qcolor(bg_);
  // Darkening a fully transparent background would show nothing, so hover tints it with 6% of the
  // text colour instead.
  if (underMouse()) bg = bg.alpha() == 0 ? withAlpha(fg_, 0.06) : bg.darker(104);
  p.setPen(QPen(theme::qcolor(border_), 1));
  p.setBrush(bg);
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  int x = 12;
  p.setPen(theme::qcolor(fg_));
  if (!glyph_.isEmpty()) {
    p.setFont(kit::iconFont(18));
    p.drawText(QRect(x, 0, 18, height()), Qt::AlignCenter, glyph_);
    x += 24;
  }
  QFont f = font();
  f.setWeight(static_cast<QFont::Weight>(weight_));
  p.setFont(f);
  p.drawText(QRect(x, 0, width() - x - 10, height()), Qt::AlignVCenter | Qt::AlignLeft,
             QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - x - 10));
}

QLabel *iconLabel(std::string_view name, int px, uint32_t color, QWidget *parent) {
  auto *l = new QLabel(kit::iconGlyph(name), parent);
  l->setStyleSheet(QStringLiteral("font-family: \"%1\"; font-size: %2px; color: %3; background: transparent;")
                       .arg(kit::iconFamily())
                       .arg(px)
                       .arg(rgba(color, theme::qcolor(color).alphaF())));
  l->setFixedSize(px + 2, px + 2);
  l->setAlignment(Qt::AlignCenter);
  return l;
}

int gridColumns(double available, double maxTile, double gap) {
  // Written as a negation so that NaN also ends up with one column.
  if (!(available > 0)) return 1;
  // Rounds up, so tiles shrink rather than leave a space at the right. With maxTile 250 and gap
  // 10, a width of 800 gives 800 / 260, so 4 columns of 192.5 px. The limit is approximate: a
  // width of 520 gives exactly 2 columns of 255 px.
  return std::max(1, static_cast<int>(std::ceil(available / (maxTile + gap))));
}

TileGrid::TileGrid(double maxTile, double gap, double tileHeight, QWidget *parent)
    : QWidget(parent), maxTile_(maxTile), gap_(gap), tileHeight_(tileHeight) {
  QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
}

// Tiles fill the rows in the order they are added. They get their geometry only in resizeEvent(),
// so add them before the grid is laid out.
void TileGrid::addTile(QWidget *tile) {
  tile->setParent(this);
  tiles_.push_back(tile);
  updateGeometry();
}

double TileGrid::tileWidth(int w) const {
  const int cols = gridColumns(w, maxTile_, gap_);
  return (w - (cols - 1) * gap_) / cols;
}

int TileGrid::heightForWidth(int w) const {
  const int cols = gridColumns(w, maxTile_, gap_);
  // Division rounded up: 7 tiles in 3 columns give (7 + 2) / 3 = 3 rows.
  const int rows = (static_cast<int>(tiles_.size()) + cols - 1) / cols;
  // Without tiles the formula below would count -1 gaps.
  if (rows == 0) return 0;
  return static_cast<int>(std::ceil(rows * tileHeight_ + (rows - 1) * gap_));
}

QSize TileGrid::sizeHint() const { return {800, heightForWidth(800)}; }

void TileGrid::resizeEvent(QResizeEvent *) {
  const int cols = gridColumns(width(), maxTile_, gap_);
  const double tw = tileWidth(width());
  for (size_t i = 0; i < tiles_.size(); ++i) {
    const int r = static_cast<int>(i) / cols, c = static_cast<int>(i) % cols;
    const double x = c * (tw + gap_), y = r * (tileHeight_ + gap_);
    // Both edges are rounded and the width is their difference, so rounding errors do not add up
    // along a row. With tiles of 192.5 and a gap of 10, the first spans 0 to 193 and the second
    // 203 to 395.
    tiles_[i]->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)),
                           static_cast<int>(std::lround(x + tw)) - static_cast<int>(std::lround(x)),
                           static_cast<int>(std::lround(tileHeight_)));
  }
}

// Breaks the text into lines of the given width and joins them with newlines. The last allowed
// line takes all the remaining text and is elided if that does not fit. Without a positive width
// or line limit the text comes back unchanged.
QString elideLines(const QString &text, const QFont &font, int width, int maxLines) {
  if (width <= 0 || maxLines <= 0) return text;
  QTextLayout layout(text, font);
  layout.beginLayout();
  QString out;
  const QFontMetrics fm(font);
  for (int n = 0;; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const QString part = text.mid(line.textStart(), line.textLength());
    if (n == maxLines - 1) {
      const QString rest = text.mid(line.textStart());
      const bool more = line.textStart() + line.textLength() < text.size();
      // The width is checked even when no text follows, since a single word that cannot be broken
      // may be wider than the line.
      out += more || fm.horizontalAdvance(rest.trimmed()) > width ? fm.elidedText(rest.simplified(), Qt::ElideRight, width)
                                                               : rest;
      break;
    }
    // Drops the one space at the break, which the newline replaces.
    out += part.endsWith(' ') || part.endsWith('\n') ? part.left(part.size() - 1) + '\n' : part + '\n';
  }
  layout.endLayout();
  while (out.endsWith('\n')) out.chop(1);
  return out;
}

LinesLabel::LinesLabel(const QString &text, int maxLines, QWidget *parent)
    : QLabel(parent), full_(text), maxLines_(maxLines) {
  setWordWrap(false);
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The text's own width is ignored, so a long text cannot widen the parent.
  QSizePolicy sp(QSizePolicy::Ignored, QSizePolicy::Preferred);
  sp.setHeightForWidth(true);
  setSizePolicy(sp);
  setText(full_);
}

void LinesLabel::setFullText(const QString &text) {
  // full_ keeps the uncut text; every cut starts from it, so words return when the label gets
  // wider.
  full_ = text;
  relayout();
}

void LinesLabel::setMaxLines(int n) {
  maxLines_ = n;
  relayout();
}

QSize LinesLabel::minimumSizeHint() const { return {10, fontMetrics().height()}; }

int LinesLabel::heightForWidth(int w) const {
  const QString t = elideLines(full_, font(), w, maxLines_);
  // Counts the newlines put in by elideLines(), so an empty text still takes one line.
  return fontMetrics().lineSpacing() * static_cast<int>(t.count('\n') + 1);
}

void LinesLabel::relayout() {
  setText(elideLines(full_, font(), width(), maxLines_));
  updateGeometry();
}

void LinesLabel::resizeEvent(QResizeEvent *e) {
  QLabel::resizeEvent(e);
  const QString t = elideLines(full_, font(), width(), maxLines_);
  if (t != text()) setText(t);
}

void LinesLabel::changeEvent(QEvent *e) {
  QLabel::changeEvent(e);
  // A new style can bring another font, and with it other line breaks.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange) relayout();
}

void styleLabel(QLabel *label, double px, uint32_t color, int weight) {
  // Replaces the label's whole style sheet. The scale is fixed into the size here, so a later
  // change of scale needs another call.
  label->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
                           .arg(theme::cssColor(color))
                           .arg(theme::scaled(px, theme::currentScale()))
                           .arg(weight));
}

QLabel *styledLabel(const QString &text, double px, uint32_t color, int weight, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  styleLabel(l, px, color, weight);
  return l;
}

QPushButton *filledButton(std::string_view icon, const QString &text, QWidget *parent) {
  const auto &sc = theme::current().scheme;
  auto *b = new QPushButton(kit::iconGlyph(icon) + "  " + text, parent);
  b->setCursor(Qt::PointingHandCursor);
  // The least height is 22 + 2 * 9 = 40 px, so the radius of 20 gives fully round ends.
  b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 20px; "
                                  "min-height: 22px; padding: 9px 20px; font-weight: 600; } QPushButton:hover { background: %3; }")
                       .arg(theme::cssColor(sc.primary), theme::cssColor(sc.onPrimary),
                            withAlpha(sc.primary, 0.88).name(QColor::HexArgb)));
  return b;
}

}  // namespace reading
