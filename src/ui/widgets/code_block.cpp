#include "ui/widgets/code_block.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QScrollBar>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>

#include "content/manifest.h"
#include "ui/app/app_state.h"
#include "ui/kit/icons.h"
#include "ui/kit/snack_bar.h"
#include "ui/theme/style.h"

namespace ui::widgets {
namespace {
constexpr int kCopyDisc = 32;
constexpr int kCopyMs = 1000;

class CodeText : public QTextEdit {
 public:
  using QTextEdit::QTextEdit;
  using QTextEdit::setViewportMargins;
};
}  // namespace

CodeBlock::CodeBlock(std::string code, std::string language, const content::CodePalette &palette,
                     const QFont &textStyle, const QColor &background, QWidget *parent)
    : QWidget(parent), code_(std::move(code)), language_(std::move(language)), background_(background) {
  setObjectName("codeBlock");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto *text = new CodeText(this);
  view_ = text;
  view_->setObjectName("codeText");
  view_->setReadOnly(true);
  view_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  view_->setLineWrapMode(QTextEdit::NoWrap);
  view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view_->setFrameShape(QFrame::NoFrame);
  view_->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; }"));
  view_->viewport()->setAutoFillBackground(false);
  // Room on the right keeps the last characters clear of the copy button.
  text->setViewportMargins(0, 0, kCopyDisc + 8, 0);

  QTextCursor cur(view_->document());
  QTextCharFormat base;
  base.setFont(textStyle);
  base.setForeground(theme::qcolor(palette.text));
  const QString all = QString::fromStdString(code_);
  if (language_ == "c") {
    for (const content::CodeSpan &span : content::highlightC(code_, palette)) {
      QTextCharFormat f = base;
      if (span.style) {
        f.setForeground(theme::qcolor(span.style->color));
        f.setFontItalic(span.style->italic);
        f.setFontWeight(span.style->weight);
      }
      cur.insertText(QString::fromStdString(span.text), f);
    }
  } else {
    cur.insertText(all, base);
  }

  copy_ = new kit::IconButton("content_copy", QString(), this);
  copy_->setObjectName("codeCopy");
  copy_->setOutlined(true);
  copy_->setFixedSize(kCopyDisc, kCopyDisc);
  copy_->setFont(kit::iconFont(18));
  QColor disc = background_;
  disc.setAlphaF(0.92f);
  copy_->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: %3px; "
                                      "font-family: \"%4\"; font-size: 18px; }")
                           .arg(disc.name(QColor::HexArgb), theme::qcolor(palette.comment).name())
                           .arg(kCopyDisc / 2)
                           .arg(kit::iconFamily()));
  copy_->setToolTip(content::englishUi ? QStringLiteral("Copy") : QStringLiteral("Скопировать"));
  connect(copy_, &QToolButton::clicked, this, &CodeBlock::copy);
}

void CodeBlock::copy() {
  QGuiApplication::clipboard()->setText(QString::fromStdString(code_));
  kit::SnackBarHost *host = kit::SnackBarHost::of(this);
  host->hideCurrent();
  const L10n t = App::instance() ? App::instance()->t() : L10n(content::englishUi ? Lang::en : Lang::ru);
  host->show(QString::fromStdString(t.codeCopied()), kCopyMs);
}

QSize CodeBlock::sizeHint() const {
  const QSizeF doc = view_->document()->size();
  const int scrollH = view_->horizontalScrollBar()->isVisible() ? view_->horizontalScrollBar()->height() : 0;
  return {static_cast<int>(doc.width()) + kCopyDisc + 16, static_cast<int>(doc.height()) + 4 + scrollH};
}

void CodeBlock::resizeEvent(QResizeEvent *e) {
  QWidget::resizeEvent(e);
  view_->setGeometry(rect());
  copy_->move(width() - kCopyDisc - 4, 4);
  copy_->raise();
  updateGeometry();
}

CodeBlock *CodeElementBuilder::visitElementAfter(std::string_view classAttr, std::string_view text,
                                                 QWidget *parent) const {
  auto src = content::codeBlockOf(classAttr, text);
  if (!src) return nullptr;
  return new CodeBlock(std::move(src->code), std::move(src->language), palette_, font_, background_, parent);
}

}  // namespace ui::widgets
