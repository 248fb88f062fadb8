#include "ui/reading/md_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include "content/markdown.h"
#include "ui/theme/style.h"
#include "ui/widgets/code_block.h"

namespace reading {
namespace {

void addPieces(QVBoxLayout *col, QWidget *owner, const std::vector<MdPiece> &pieces, const MdContext &ctx) {
  for (const MdPiece &p : pieces) {
    switch (p.kind) {
      case MdPiece::Kind::html:
        col->addWidget(new MdLabel(QString::fromStdString(p.html), &ctx, owner));
        break;
      case MdPiece::Kind::code:
        if (ctx.code) {
          // The builder's rule: a language class or a final line feed marks a block.
          if (auto *b = ctx.code->visitElementAfter("language-" + p.language, p.code + "\n")) {
            auto *box = new QFrame(owner);
            box->setObjectName("codeBox");
            box->setStyleSheet(QStringLiteral("QFrame#codeBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                   .arg(theme::cssColor(ctx.style.codeBg), theme::cssColor(ctx.style.codeBorder)));
            auto *bl = new QVBoxLayout(box);
            bl->setContentsMargins(10, 8, 4, 6);
            bl->addWidget(b);
            col->addWidget(box);
            col->addSpacing(8);
          }
        }
        break;
      case MdPiece::Kind::image:
        if (ctx.onImage) {
          if (QWidget *w = ctx.onImage(p.src, p.alt)) {
            w->setParent(owner);
            col->addWidget(w);
            col->addSpacing(8);
          }
        }
        break;
      case MdPiece::Kind::note: {
        auto *inner = new QWidget;
        auto *innerCol = new QVBoxLayout(inner);
        innerCol->setContentsMargins(0, 0, 0, 0);
        innerCol->setSpacing(0);
        addPieces(innerCol, inner, p.children, ctx);
        col->addWidget(calloutBox(inner, ctx.note, owner));
        col->addSpacing(8);
        break;
      }
    }
  }
}

}  // namespace

MdLabel::MdLabel(const QString &html, const MdContext *ctx, QWidget *parent) : QLabel(parent), ctx_(ctx) {
  setObjectName("mdText");
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
  setOpenExternalLinks(false);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setFont(theme::sansFont(ctx->style.textPx, ctx->style.scale));
  setText(html);
  connect(this, &QLabel::linkActivated, this, [this](const QString &target) {
    if (ctx_->onLink) ctx_->onLink(target);
  });
}

void MdLabel::mousePressEvent(QMouseEvent *e) {
  if (ctx_->onPress) ctx_->onPress(e->globalPosition().toPoint());
  QLabel::mousePressEvent(e);
}

void MdLabel::mouseReleaseEvent(QMouseEvent *e) {
  QLabel::mouseReleaseEvent(e);
  if (ctx_->onSelect) ctx_->onSelect(this);
}

void MdLabel::keyReleaseEvent(QKeyEvent *e) {
  QLabel::keyReleaseEvent(e);
  if (ctx_->onSelect) ctx_->onSelect(this);
}

void MdLabel::contextMenuEvent(QContextMenuEvent *e) {
  if (ctx_->onMenu) {
    ctx_->onMenu(this, e->globalPos());
    e->accept();
    return;
  }
  QLabel::contextMenuEvent(e);
}

QWidget *markdownView(std::string_view md, const MdContext &ctx, QWidget *parent) {
  auto *w = new QWidget(parent);
  w->setObjectName("markdown");
  auto *col = new QVBoxLayout(w);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  addPieces(col, w, renderMarkdown(content::linkifyBare(md), ctx.style), ctx);
  // Trailing space after the last piece is not wanted: the list spaces its items.
  if (col->count() > 0 && col->itemAt(col->count() - 1)->spacerItem()) delete col->takeAt(col->count() - 1);
  return w;
}

QWidget *calloutBox(QWidget *child, CalloutColors colors, QWidget *parent) {
  auto *box = new QFrame(parent);
  box->setObjectName("callout");
  box->setAttribute(Qt::WA_StyledBackground);
  box->setStyleSheet(QStringLiteral("QFrame#callout { background: %1; border: none; border-left: 4px solid %2; "
                                    "border-radius: 6px; }")
                         .arg(theme::cssColor(colors.background), theme::cssColor(colors.bar)));
  auto *lay = new QVBoxLayout(box);
  lay->setContentsMargins(14, 10, 12, 4);
  child->setParent(box);
  lay->addWidget(child);
  return box;
}

}  // namespace reading
