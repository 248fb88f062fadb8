#include "ui/reading/md_view.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QTextDocument>
#include <algorithm>
#include <QVBoxLayout>

#include "content/markdown.h"
#include "ui/theme/style.h"
#include "ui/widgets/code_block.h"

namespace reading {
namespace {

QString withoutJoiners(QString s) { return s.remove(QString::fromUtf8(kWordJoiner)); }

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

// The length of a view's document, the end position for a selection.
static int docLength(const MdLabel *label) {
  QTextDocument doc;
  doc.setDefaultFont(label->font());
  doc.setHtml(label->text());
  return std::max(0, doc.characterCount() - 1);
}

MdLabel::MdLabel(const QString &html, const MdContext *ctx, QWidget *parent) : QLabel(parent), ctx_(ctx) {
  setObjectName("mdText");
  setTextFormat(Qt::RichText);
  setWordWrap(true);
  // A text with links is a Tab stop that walks its links (a hint, a section, a figure);
  // plain text takes the focus from a click only, to select with the keys.
  Qt::TextInteractionFlags flags = Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse;
  if (html.contains(QLatin1String("<a "))) flags |= Qt::LinksAccessibleByKeyboard;
  setTextInteractionFlags(flags);
  setOpenExternalLinks(false);
  setContextMenuPolicy(Qt::DefaultContextMenu);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setFont(theme::sansFont(ctx->style.textPx, ctx->style.scale));
  setText(html);
  connect(this, &QLabel::linkActivated, this, [this](const QString &target) {
    if (ctx_->onLink) ctx_->onLink(target);
  });
  if (ctx_->selection) ctx_->selection->add(this);
}

void MdLabel::selectAllText() {
  if (ctx_->selection) ctx_->selection->selectAll();
  else setSelection(0, docLength(this));
}

QString MdLabel::groupSelectedText() const {
  if (ctx_->selection && ctx_->selection->spans()) return ctx_->selection->text();
  return withoutJoiners(selectedText());
}

void MdLabel::mousePressEvent(QMouseEvent *e) {
  if (ctx_->onPress) ctx_->onPress(e->globalPosition().toPoint());
  if (ctx_->selection && e->button() == Qt::LeftButton) ctx_->selection->press(this, e->position().toPoint());
  QLabel::mousePressEvent(e);
}

void MdLabel::mouseMoveEvent(QMouseEvent *e) {
  // Past this view's edge the group takes over; back inside, the view selects alone.
  if (ctx_->selection && (e->buttons() & Qt::LeftButton) && ctx_->selection->drag(e->globalPosition().toPoint())) {
    e->accept();
    return;
  }
  QLabel::mouseMoveEvent(e);
}

void MdLabel::keyPressEvent(QKeyEvent *e) {
  if (e == QKeySequence::Copy && hasSelectedText() && !(ctx_->selection && ctx_->selection->spans())) {
    QGuiApplication::clipboard()->setText(withoutJoiners(selectedText()));
    e->accept();
    return;
  }
  if (ctx_->selection) {
    if (e == QKeySequence::Copy && ctx_->selection->spans()) {
      QGuiApplication::clipboard()->setText(ctx_->selection->text());
      e->accept();
      return;
    }
    if (e == QKeySequence::SelectAll) {
      ctx_->selection->selectAll();
      e->accept();
      return;
    }
  }
  QLabel::keyPressEvent(e);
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

namespace {

int topOf(const QWidget *w) { return w->mapTo(w->window(), QPoint(0, 0)).y(); }
int leftOf(const QWidget *w) { return w->mapTo(w->window(), QPoint(0, 0)).x(); }

}  // namespace

void SelectionGroup::add(MdLabel *label) {
  labels_.erase(std::remove_if(labels_.begin(), labels_.end(), [](const QPointer<MdLabel> &p) { return !p; }),
                labels_.end());
  labels_.emplace_back(label);
}

std::vector<MdLabel *> SelectionGroup::ordered() const {
  std::vector<MdLabel *> out;
  for (const auto &p : labels_)
    if (p && p->isVisible()) out.push_back(p);
  std::stable_sort(out.begin(), out.end(), [](const MdLabel *a, const MdLabel *b) {
    const int ya = topOf(a), yb = topOf(b);
    return ya != yb ? ya < yb : leftOf(a) < leftOf(b);
  });
  return out;
}

int SelectionGroup::hitTest(const MdLabel *label, QPoint local) {
  QTextDocument doc;
  doc.setDefaultFont(label->font());
  doc.setHtml(label->text());
  doc.setDocumentMargin(0);
  const QRect r = label->contentsRect();
  doc.setTextWidth(r.width());
  const QPointF p = QPointF(local - r.topLeft());
  if (p.y() < 0) return 0;
  if (p.y() > doc.size().height()) return std::max(0, doc.characterCount() - 1);
  return std::max(0, doc.documentLayout()->hitTest(p, Qt::FuzzyHit));
}

void SelectionGroup::clear(MdLabel *except) {
  for (const auto &p : labels_)
    if (p && p != except && p->hasSelectedText()) p->setSelection(0, 0);
  spanning_ = false;
}

void SelectionGroup::press(MdLabel *label, QPoint local) {
  clear(label);
  anchor_ = label;
  anchorPos_ = hitTest(label, local);
}

MdLabel *SelectionGroup::labelAt(QPoint global) const {
  for (const auto &p : labels_) {
    if (!p || !p->isVisible()) continue;
    if (p->rect().contains(p->mapFromGlobal(global))) return p;
  }
  return nullptr;
}

bool SelectionGroup::drag(QPoint global) {
  if (!anchor_) return false;
  MdLabel *target = labelAt(global);
  if (!target || target == anchor_) {
    // Between views the run keeps its last shape; inside the anchor the view selects alone.
    if (target == anchor_ && spanning_) clear(anchor_);
    return target == nullptr && spanning_;
  }
  const auto list = ordered();
  const auto ia = std::find(list.begin(), list.end(), anchor_.data());
  const auto it = std::find(list.begin(), list.end(), target);
  if (ia == list.end() || it == list.end()) return false;
  const bool down = ia < it;
  const auto lo = down ? ia : it, hi = down ? it : ia;
  for (auto k = list.begin(); k != list.end(); ++k) {
    MdLabel *l = *k;
    if (k < lo || k > hi) {
      if (l->hasSelectedText()) l->setSelection(0, 0);
      continue;
    }
    const int len = docLength(l);
    if (l == anchor_) {
      if (down) l->setSelection(anchorPos_, len - anchorPos_);
      else l->setSelection(0, anchorPos_);
    } else if (l == target) {
      const int at = hitTest(l, l->mapFromGlobal(global));
      if (down) l->setSelection(0, at);
      else l->setSelection(at, len - at);
    } else {
      l->setSelection(0, len);
    }
  }
  spanning_ = true;
  return true;
}

void SelectionGroup::selectAll() {
  for (MdLabel *l : ordered()) l->setSelection(0, docLength(l));
  spanning_ = true;
}

QString SelectionGroup::text() const {
  QStringList parts;
  for (MdLabel *l : ordered())
    if (l->hasSelectedText()) parts << withoutJoiners(l->selectedText());
  return parts.join(QStringLiteral("\n\n"));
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
