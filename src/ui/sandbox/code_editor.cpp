#include "ui/sandbox/code_editor.h"

#include <utility>

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <QTextLayout>
#include <cmath>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <algorithm>

#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/icons.h"
#include "ui/kit/wrap_label.h"
#include "ui/theme/style.h"

namespace ui::sb {

namespace {

class Gutter : public QWidget {
 public:
  explicit Gutter(CodeEditor *e) : QWidget(e), editor_(e) {}
  QSize sizeHint() const override { return {editor_->gutterWidth(), 0}; }

 protected:
  void paintEvent(QPaintEvent *e) override { editor_->paintGutter(e); }

 private:
  CodeEditor *editor_;
};

}  // namespace

// Owned by the document, but attached only after the connection below.
CHighlighter::CHighlighter(QTextDocument *doc) : QSyntaxHighlighter(static_cast<QObject *>(doc)) {
  // The document's revision does not move while undo is off (setPlainText turns it off),
  // so staleness is tracked from the change signal. Connected before the base class
  // attaches, so the flag is set before the changed blocks are highlighted.
  connect(doc, &QTextDocument::contentsChange, this, [this](int, int, int) { dirty_ = true; });
  setDocument(doc);
}

void CHighlighter::setPalette(const content::CodePalette &p) {
  palette_ = p;
  dirty_ = true;
  rehighlight();
}

void CHighlighter::recompute() {
  runs_.clear();
  const QString all = document()->toPlainText();
  const QByteArray utf8 = all.toUtf8();
  const auto spans = content::highlightC(std::string_view(utf8.constData(), size_t(utf8.size())), palette_);
  // The highlighter counts UTF-8 bytes; the document counts UTF-16 units.
  int byte = 0, unit = 0;
  auto advanceTo = [&](size_t target) {
    while (size_t(byte) < target && byte < utf8.size()) {
      const unsigned char c = static_cast<unsigned char>(utf8[byte]);
      const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      byte += len;
      unit += len == 4 ? 2 : 1;
    }
  };
  for (const auto &sp : spans) {
    advanceTo(sp.offset);
    const int start = unit;
    advanceTo(sp.offset + sp.text.size());
    QTextCharFormat f;
    const uint32_t color = sp.style ? sp.style->color : palette_.text;
    f.setForeground(theme::qcolor(color));
    if (sp.style) {
      f.setFontItalic(sp.style->italic);
      f.setFontWeight(sp.style->weight);
    }
    runs_.push_back({start, unit, f});
  }
  dirty_ = false;
}

void CHighlighter::highlightBlock(const QString &text) {
  if (dirty_) recompute();
  const int b0 = currentBlock().position();
  const int b1 = b0 + int(text.size());
  for (const Run &r : runs_) {
    if (r.end <= b0 || r.start >= b1) continue;
    const int s = std::max(r.start, b0), e = std::min(r.end, b1);
    setFormat(s - b0, e - s, r.fmt);
  }
}

const EditorColors &editorColors(bool dark) {
  static const EditorColors d{0xFF16181C, 0xFF2A2D34, 0xFF1B1E23, 0x55FF5252, 0x33FFB74D, 0x333D8BFD};
  static const EditorColors l{0xFFF6F8FA, 0xFFDDE0E5, 0xFFECEFF3, 0x33E53935, 0x33FFA000, 0x261565C0};
  return dark ? d : l;
}

CodeEditor::CodeEditor(QWidget *parent) : QTextEdit(parent) {
  setObjectName("sbEditor");
  setAcceptRichText(false);
  setFont(theme::monoFont(13, theme::currentScale()));
  setLineWrapMode(QTextEdit::NoWrap);
  setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 4);
  gutter_ = new Gutter(this);
  hl_ = new CHighlighter(document());
  connect(document(), &QTextDocument::blockCountChanged, this, [this] {
    setViewportMargins(gutterWidth(), 0, 0, 0);
    if (!fill_) setFixedHeight(naturalHeight());
  });
  // Typing and moving keep the margin; a program setting the text does not scroll the page.
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] {
    if (hasFocus()) keepCursorMargin();
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, gutter_, qOverload<>(&QWidget::update));
  connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, gutter_,
          [this](const QRectF &) { gutter_->update(); });
  setViewportMargins(gutterWidth(), 0, 0, 0);
  document()->setDocumentMargin(10);
  applyLineHeight();
  setDark(theme::current().dark());
}

void CodeEditor::applyScale() {
  // The style sheet carries the font too and would hold the old one: it goes first and
  // comes back with the new font. Without it the window's sheet gives the proportional
  // face, so the new sheet names the monospace font itself rather than font().
  setStyleSheet(QString());
  setFont(theme::monoFont(13, theme::currentScale()));
  setDark(dark_);
  setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 4);
  setViewportMargins(gutterWidth(), 0, 0, 0);
  const QRect cr = contentsRect();
  gutter_->setGeometry(cr.left(), cr.top(), gutterWidth(), cr.height());
  if (!fill_) setFixedHeight(naturalHeight());
}

void CodeEditor::applyLineHeight() {
  QTextBlockFormat f;
  f.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
  QTextCursor c(document());
  c.select(QTextCursor::Document);
  c.mergeBlockFormat(f);
}

void CodeEditor::setPlainText(const QString &text) {
  // One edit: the empty first block takes the line height and every line typed or
  // inserted after it inherits it; listeners see the new text once.
  QTextDocument *d = document();
  d->setUndoRedoEnabled(false);
  QTextCursor c(d);
  c.beginEditBlock();
  c.select(QTextCursor::Document);
  c.removeSelectedText();
  QTextBlockFormat f;
  f.setLineHeight(kLineHeightPercent, QTextBlockFormat::ProportionalHeight);
  c.setBlockFormat(f);
  c.setBlockCharFormat(QTextCharFormat());
  c.setCharFormat(QTextCharFormat());
  c.insertText(text);
  c.endEditBlock();
  d->setUndoRedoEnabled(true);
  d->setModified(false);
  setTextCursor(QTextCursor(d));
}

void CodeEditor::appendPlainText(const QString &text) {
  QTextCursor c(document());
  c.movePosition(QTextCursor::End);
  c.beginEditBlock();
  if (!document()->isEmpty()) c.insertBlock();
  c.insertText(text);
  c.endEditBlock();
}

int CodeEditor::blockCount() const { return document()->blockCount(); }

qreal CodeEditor::linePitch() const {
  // The layout's text line is the font's ascent and descent, each rounded up.
  const QTextBlock b = document()->firstBlock();
  qreal line = 0;
  if (b.layout() && b.layout()->lineCount()) line = b.layout()->lineAt(0).height();
  if (line <= 0) {
    const QFontMetricsF fm(document()->defaultFont());
    line = std::ceil(fm.ascent()) + std::ceil(fm.descent());
  }
  return line * kLineHeightPercent / 100;
}

QRectF CodeEditor::lineBox(const QTextBlock &b) const {
  // The text sits at the top of its block; the box around it shares the extra height
  // above and below, as the 1.5 line does between two lines.
  const QRectF r = document()->documentLayout()->blockBoundingRect(b);
  const qreal pitch = linePitch();
  return {r.left(), r.top() - (pitch - r.height()) / 2, r.width(), pitch};
}

void CodeEditor::setDark(bool dark) {
  dark_ = dark;
  hl_->setPalette(dark ? content::CodePalette::dark : content::CodePalette::light);
  const EditorColors &c = editorColors(dark);
  const auto &pal = dark ? content::CodePalette::dark : content::CodePalette::light;
  setStyleSheet(QStringLiteral("QTextEdit#sbEditor { background: %1; color: %2; border: 1px solid %3;"
                               " border-radius: 12px; %4 }")
                    .arg(theme::cssColor(c.background), theme::cssColor(pal.text), theme::cssColor(c.border),
                         fontSheet(theme::monoFont(13, theme::currentScale()))));
  applyBands();
  gutter_->update();
}

uint32_t CodeEditor::bandColor(int line) const {
  const EditorColors &c = editorColors(dark_);
  if (std::find(errors_.begin(), errors_.end(), line) != errors_.end()) return c.errorBand;
  if (line == current_) return c.currentBand;
  if (std::find(warnings_.begin(), warnings_.end(), line) != warnings_.end()) return c.warnBand;
  return 0;
}

void CodeEditor::setMarks(int current, std::vector<int> errors, std::vector<int> warnings) {
  if (current < 0 || current > blockCount()) current = 0;
  if (current == current_ && errors == errors_ && warnings == warnings_) return;
  // Only the lines marked before or now change: the rest of the text and the gutter stay.
  std::vector<int> lines = errors_;
  lines.insert(lines.end(), warnings_.begin(), warnings_.end());
  lines.insert(lines.end(), errors.begin(), errors.end());
  lines.insert(lines.end(), warnings.begin(), warnings.end());
  lines.push_back(current_);
  lines.push_back(current);
  current_ = current;
  errors_ = std::move(errors);
  warnings_ = std::move(warnings);
  std::sort(lines.begin(), lines.end());
  lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
  const int dy = verticalScrollBar()->value();
  for (int n : lines) {
    const QTextBlock b = n > 0 ? document()->findBlockByNumber(n - 1) : QTextBlock();
    if (!b.isValid()) continue;
    // The line's whole 1.5-line box, rounded out and a pixel more each way.
    const QRectF box = lineBox(b);
    const int top = int(std::floor(box.top())) - dy - 1, bottom = int(std::ceil(box.bottom())) - dy + 1;
    viewport()->update(QRect(0, top, viewport()->width(), bottom - top));
    gutter_->update(QRect(0, top, gutter_->width(), bottom - top));
  }
}

void CodeEditor::setCurrentLine(int line) { setMarks(line, errors_, warnings_); }

void CodeEditor::applyBands() { viewport()->update(); }

void CodeEditor::paintEvent(QPaintEvent *e) {
  // The bands span the whole 1.5 line, as in the gutter; the text is drawn over them.
  if (current_ > 0 || !errors_.empty() || !warnings_.empty()) {
    QPainter p(viewport());
    const int dy = verticalScrollBar()->value();
    const int w = viewport()->width();
    std::vector<int> lines = errors_;
    lines.insert(lines.end(), warnings_.begin(), warnings_.end());
    if (current_ > 0) lines.push_back(current_);
    for (int n : lines) {
      const uint32_t c = bandColor(n);
      const QTextBlock b = document()->findBlockByNumber(n - 1);
      if (!c || !b.isValid()) continue;
      const QRectF r = lineBox(b);
      p.fillRect(QRectF(0, r.top() - dy, w, r.height()), theme::qcolor(c));
    }
  }
  QTextEdit::paintEvent(e);
}

void CodeEditor::goToLine(int line) {
  if (line <= 0) return;
  // A line past the end (the text shrank after the build) goes to the last line.
  QTextBlock b = document()->findBlockByNumber(std::min(line, document()->blockCount()) - 1);
  QTextCursor c(b);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setFocus();
  setTextCursor(c);
  keepCursorMargin();
}

void CodeEditor::keepCursorMargin() { keepInView(cursorRect(), true); }

void CodeEditor::showLine(int line) {
  if (line <= 0 || line > document()->blockCount()) return;
  const QTextBlock b = document()->findBlockByNumber(line - 1);
  QTextCursor c(b);
  keepInView(cursorRect(c), false);
}

void CodeEditor::keepInView(const QRect &r, bool horizontal) {
  constexpr int m = kScrollPadding;
  if (horizontal) {
    QScrollBar *hb = horizontalScrollBar();
    const int vw = viewport()->width();
    if (r.left() < m) hb->setValue(hb->value() - (m - r.left()));
    else if (r.right() > vw - m) hb->setValue(hb->value() + (r.right() - (vw - m)));
  }
  if (fill_) {
    QScrollBar *vb = verticalScrollBar();
    const int vh = viewport()->height();
    if (r.top() < m) vb->setValue(vb->value() - (m - r.top()));
    else if (r.bottom() > vh - m) vb->setValue(vb->value() + (r.bottom() - (vh - m)));
    return;
  }
  // As high as its text: the page around the editor scrolls.
  for (QWidget *p = parentWidget(); p; p = p->parentWidget()) {
    auto *area = qobject_cast<QScrollArea *>(p);
    if (!area || !area->widget() || !area->widget()->isAncestorOf(this)) continue;
    const QPoint c = viewport()->mapTo(area->widget(), r.center());
    area->ensureVisible(c.x(), c.y(), m, m + r.height() - (r.height() - 1) / 2);
    return;
  }
}

void CodeEditor::setFill(bool fill) {
  fill_ = fill;
  if (fill) {
    setMinimumHeight(0);
    setMaximumHeight(QWIDGETSIZE_MAX);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  } else {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(naturalHeight());
  }
}

int CodeEditor::naturalHeight() const {
  const int lines = std::max(8, blockCount());
  const int scrollBar = horizontalScrollBar()->isVisible() ? horizontalScrollBar()->height() : 0;
  return int(std::ceil(lines * linePitch())) + 2 * int(document()->documentMargin()) + 2 + scrollBar + 4;
}

int CodeEditor::gutterWidth() const {
  const QFont num = theme::monoFont(12, theme::currentScale());
  const int digits = int(QString::number(std::max(1, blockCount())).size());
  return QFontMetrics(num).horizontalAdvance(QString(digits, QLatin1Char('8'))) + 22 + 2;
}

void CodeEditor::resizeEvent(QResizeEvent *e) {
  QTextEdit::resizeEvent(e);
  const QRect cr = contentsRect();
  gutter_->setGeometry(cr.left(), cr.top(), gutterWidth(), cr.height());
}

void CodeEditor::paintGutter(QPaintEvent *e) {
  QPainter p(gutter_);
  const auto &th = theme::current();
  const EditorColors &c = editorColors(dark_);
  const auto &pal = dark_ ? content::CodePalette::dark : content::CodePalette::light;
  p.fillRect(e->rect(), theme::qcolor(c.gutter));
  const QAbstractTextDocumentLayout *lay = document()->documentLayout();
  const int dy = verticalScrollBar()->value();
  QTextBlock b = cursorForPosition(QPoint(0, e->rect().top())).block();
  if (b.previous().isValid()) b = b.previous();
  const QFont num = theme::monoFont(12, theme::currentScale());
  const QFontMetrics numM(num);
  const QFont icon = kit::iconFont(12);
  const int w = gutter_->width();
  while (b.isValid()) {
    const QRectF br = lay->blockBoundingRect(b);
    const QRectF box = lineBox(b);
    const int top = qRound(box.top()) - dy;
    if (top > e->rect().bottom()) break;
    const int h = qRound(box.height());
    const int n = b.blockNumber() + 1;
    if (const uint32_t band = bandColor(n)) p.fillRect(0, top, w, h, theme::qcolor(band));
    const bool isErr = std::find(errors_.begin(), errors_.end(), n) != errors_.end();
    // The number stands on the baseline of the line's text, which sits at the top of its
    // 1.5-line box; the marker is centred on the text line.
    const QTextLine tl = b.layout() && b.layout()->lineCount() ? b.layout()->lineAt(0) : QTextLine();
    const qreal baseline = br.top() - dy + (tl.isValid() ? tl.y() + tl.ascent() : fontMetrics().ascent());
    const qreal textH = tl.isValid() ? tl.height() : fontMetrics().height();
    const qreal textTop = br.top() - dy + (tl.isValid() ? tl.y() : 0);
    const QString digits = QString::number(n);
    const int numW = numM.horizontalAdvance(digits);
    // The marker slot: 12 wide, left of the number, 6 from the right edge.
    const QRectF slot(w - 6 - numW - 12, textTop, 12, textH);
    if (n == current_) {
      p.setFont(icon);
      p.setPen(theme::qcolor(th.scheme.primary));
      p.drawText(slot, Qt::AlignCenter, kit::iconGlyph("play_arrow"));
    } else if (isErr) {
      p.setPen(Qt::NoPen);
      p.setBrush(theme::qcolor(th.scheme.error));
      p.drawEllipse(slot.center() + QPointF(0.5, 0.5), 3.5, 3.5);
    }
    p.setFont(num);
    p.setPen(theme::qcolor(n == current_ ? th.scheme.primary : pal.comment));
    p.drawText(QPointF(w - 6 - numW, baseline), digits);
    b = b.next();
  }
}

void CodeEditor::keyPressEvent(QKeyEvent *e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const bool escaped = std::exchange(escaped_, false);
  // Tab indents, so the way out is Ctrl+Tab, or Esc and then Tab, as in other code editors.
  const bool tab = e->key() == Qt::Key_Tab || e->key() == Qt::Key_Backtab;
  if (tab && ((mods & Qt::ControlModifier) || escaped)) {
    QWidget::focusNextPrevChild(e->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier));
    return;
  }
  if (e->key() == Qt::Key_Escape && mods == Qt::NoModifier && !escaped) {
    escaped_ = true;
    return;
  }
  if (e->key() == Qt::Key_Tab && mods == Qt::NoModifier) {
    insertPlainText(QStringLiteral("    "));
    return;
  }
  // Alt+Left is the window's back key; the text edit would scroll sideways with it.
  if (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) {
    e->ignore();
    return;
  }
  QTextEdit::keyPressEvent(e);
}

void CodeEditor::focusOutEvent(QFocusEvent *e) {
  escaped_ = false;
  QTextEdit::focusOutEvent(e);
}

void CodeEditor::insertFromMimeData(const QMimeData *source) {
  // Plain text in the cursor's own block format: a pasted or dropped fragment would bring
  // blocks of its own at the default line height, and the lines typed after them too.
  if (!source || !source->hasText()) return;
  QTextCursor c = textCursor();
  c.beginEditBlock();
  c.insertText(source->text());
  c.endEditBlock();
  setTextCursor(c);
  ensureCursorVisible();
}

EditorBox::EditorBox(CodeEditor *editor, const QString &title, QWidget *parent) : QWidget(parent), editor_(editor) {
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  title_ = new QLabel(title);
  title_->setObjectName("sbEditorTitle");
  setLabelStyle(title_, theme::sansFont(12.5, theme::currentScale(), QFont::DemiBold),
                theme::current().scheme.onSurfaceVariant);
  title_->setContentsMargins(4, 0, 0, 6);
  v->addWidget(title_);
  v->addWidget(editor_, 1);
}

void EditorBox::applyScale() {
  setLabelStyle(title_, theme::sansFont(12.5, theme::currentScale(), QFont::DemiBold),
                theme::current().scheme.onSurfaceVariant);
  editor_->applyScale();
}

void EditorBox::setFill(bool fill) {
  editor_->setFill(fill);
  layout()->setAlignment(editor_, fill ? Qt::Alignment() : Qt::AlignTop);
}

namespace {

struct TileStyle {
  uint32_t bg, accent;
  const char *icon;
};

TileStyle tileStyle(::sandbox::MsgKind kind, bool dark) {
  const auto &sc = theme::current().scheme;
  switch (kind) {
    case ::sandbox::MsgKind::error: return {dark ? 0xFF3B1A1Au : 0xFFFDECEAu, dark ? 0xFFFF8A80u : 0xFFB71C1Cu, "error_outline"};
    case ::sandbox::MsgKind::warning: return {dark ? 0xFF2A2113u : 0xFFFFF6E5u, dark ? 0xFFFFB74Du : 0xFFB26A00u, "warning"};
    case ::sandbox::MsgKind::hint: return {dark ? 0xFF17202Bu : 0xFFEFF5FCu, dark ? 0xFF7FB2E5u : 0xFF1565C0u, "lightbulb_outline"};
    case ::sandbox::MsgKind::info: break;
  }
  return {sc.surfaceContainerHighest, sc.onSurfaceVariant, "info_outline"};
}

}  // namespace

MessageTile::MessageTile(const ::sandbox::SbMessage &m, const L10n &l10n, bool dark, std::function<void()> onTap,
                         QWidget *parent)
    : QFrame(parent), message_(m), lang_(l10n.lang), dark_(dark), line_(m.line), onTap_(std::move(onTap)) {
  setObjectName("sbMessageTile");
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(8);
  icon_ = new QLabel(kit::iconGlyph(tileStyle(m.kind, dark).icon));
  icon_->setObjectName("sbMessageIcon");
  row->addWidget(icon_, 0, Qt::AlignTop);
  // Tiles are made anew as messages come: a text of a shape measured before (the same
  // message again, in any tile) is not laid out again to answer its size.
  static const std::shared_ptr<kit::WrapLabel::Table> sizes = kit::WrapLabel::newTable();
  auto *text = new kit::WrapLabel;
  text->shareSizes(sizes);
  text_ = text;
  text_->setObjectName("sbMessageText");
  text_->setTextFormat(Qt::RichText);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::NoTextInteraction);
  row->addWidget(text_, 1);
  anim_ = new QVariantAnimation(this);
  anim_->setDuration(kColorMs);
  connect(anim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
    bg_ = v.value<QColor>();
    update();
  });
  applyStyle();
  bg_ = target_;
  if (tappable()) setCursor(Qt::PointingHandCursor);
}

void MessageTile::applyStyle() {
  const TileStyle st = tileStyle(message_.kind, dark_);
  target_ = theme::qcolor(st.bg);
  const QColor accent = theme::qcolor(st.accent);
  setLabelStyle(icon_, kit::iconFont(18), st.accent);
  const SandboxL10n t(lang_);
  const std::string &body = lang_ == Lang::ru ? message_.ru : message_.en;
  QString html;
  if (message_.line >= 1)
    html = QStringLiteral("<span style=\"color:%1; font-weight:700\">%2: </span>")
               .arg(accent.name(QColor::HexRgb), QString::fromStdString(t.sbErrAt(message_.line)).toHtmlEscaped());
  html += QString::fromStdString(body).toHtmlEscaped().replace('\n', QStringLiteral("<br>"));
  text_->setText(html);
  setLabelStyle(text_, theme::sansFont(13, theme::currentScale()), theme::current().scheme.onSurface);
}

void MessageTile::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  applyStyle();
  anim_->stop();
  anim_->setStartValue(bg_);
  anim_->setEndValue(target_);
  anim_->start();
}

QString MessageTile::text() const {
  QTextDocument d;
  d.setHtml(text_->text());
  return d.toPlainText();
}

void MessageTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(bg_);
  p.drawRoundedRect(QRectF(rect()), 10, 10);
}

void MessageTile::mouseReleaseEvent(QMouseEvent *e) {
  QFrame::mouseReleaseEvent(e);
  if (tappable() && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

}  // namespace ui::sb
