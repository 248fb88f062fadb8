#include "ui/sandbox/code_editor.h"

#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>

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

CHighlighter::CHighlighter(QTextDocument *doc) : QSyntaxHighlighter(static_cast<QObject *>(nullptr)) {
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

CodeEditor::CodeEditor(QWidget *parent) : QPlainTextEdit(parent) {
  setFont(theme::monoFont(13, theme::currentScale()));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  setTabStopDistance(fontMetrics().horizontalAdvance(' ') * 4);
  gutter_ = new Gutter(this);
  hl_ = new CHighlighter(document());
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
  connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &r, int dy) {
    if (dy) gutter_->scroll(0, dy);
    else gutter_->update(0, r.y(), gutter_->width(), r.height());
  });
  setViewportMargins(gutterWidth(), 0, 0, 0);
}

void CodeEditor::setDark(bool dark) { hl_->setPalette(dark ? content::CodePalette::dark : content::CodePalette::light); }

void CodeEditor::setCurrentLine(int line) {
  if (line == current_) return;
  current_ = line;
  gutter_->update();
}

void CodeEditor::goToLine(int line) {
  if (line <= 0) return;
  // A line past the end (the text shrank after the build) goes to the last line.
  QTextBlock b = document()->findBlockByNumber(std::min(line, document()->blockCount()) - 1);
  QTextCursor c(b);
  c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  setTextCursor(c);
  setFocus();
}

int CodeEditor::gutterWidth() const {
  int digits = QString::number(std::max(1, blockCount())).size();
  return 14 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(2, digits);
}

void CodeEditor::resizeEvent(QResizeEvent *e) {
  QPlainTextEdit::resizeEvent(e);
  const QRect cr = contentsRect();
  gutter_->setGeometry(cr.left(), cr.top(), gutterWidth(), cr.height());
}

void CodeEditor::paintGutter(QPaintEvent *e) {
  QPainter p(gutter_);
  const auto &th = theme::current();
  p.fillRect(e->rect(), theme::qcolor(th.scheme.surfaceContainerLow));
  QTextBlock b = firstVisibleBlock();
  int top = qRound(blockBoundingGeometry(b).translated(contentOffset()).top());
  p.setFont(font());
  while (b.isValid() && top <= e->rect().bottom()) {
    const int h = qRound(blockBoundingRect(b).height());
    const int n = b.blockNumber() + 1;
    if (n == current_) {
      p.fillRect(0, top, gutter_->width(), h, theme::qcolor(th.scheme.primaryContainer));
      p.setPen(theme::qcolor(th.scheme.onPrimaryContainer));
    } else {
      p.setPen(theme::qcolor(th.scheme.onSurfaceVariant));
    }
    p.drawText(0, top, gutter_->width() - 6, h, Qt::AlignRight | Qt::AlignVCenter, QString::number(n));
    b = b.next();
    top += h;
  }
}

void CodeEditor::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Tab && e->modifiers() == Qt::NoModifier) {
    insertPlainText(QStringLiteral("    "));
    return;
  }
  QPlainTextEdit::keyPressEvent(e);
}

}  // namespace ui::sb
