/*
 * Shows the card of a code term near the spot it was opened from, on an overlay that covers and
 * dims the window. The constructor builds the rows from the hint, and place() sizes and positions
 * the card, again at each window resize. Escape, the close button and a press outside the card end
 * in dismiss(); a related section goes through eventFilter() to chooseRelated(). The card keeps
 * pointers into the manifest's sections, so these must stay in place while it is open.
 */
#include "ui/reading/hint_popover.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "content/manifest.h"
#include "ui/kit/focus_keeper.h"
#include "ui/kit/icons.h"
#include "ui/reading/bits.h"
#include "ui/theme/style.h"

namespace reading {

QSize PopoverLayout::maxSize(QSize window) {
  return {std::clamp(window.width() - 24, 0, 360), std::max(0, window.height() - 32)};
}

// With a window of 800 x 600, a card of 360 x 200 and the anchor at (100, 500), x is raised from
// -80 to 12. Below the anchor the card would end at 718, past 588, so it goes above, at y = 282.
// The inner max keeps the clamp bounds in order when the card is larger than the window.
QPoint PopoverLayout::position(QSize window, QSize card) const {
  const int W = window.width(), H = window.height(), w = card.width(), h = card.height();
  const int x = std::clamp(anchor.x() - w / 2, 12, std::max(12, W - w - 12));
  int y = anchor.y() + 18;
  if (y + h > H - 12) y = std::clamp(anchor.y() - 18 - h, 12, std::max(12, H - h - 12));
  return {x, y};
}

QString keepOperators(QString text) {
  static const QString ops = QStringLiteral("|&^=!<>+-*/%");
  // Runs from the end, so an insertion does not move the pairs still to be tested. "<<=" gets two
  // joiners; an empty text skips the loop.
  for (qsizetype i = text.size() - 1; i > 0; --i)
    if (ops.contains(text[i]) && ops.contains(text[i - 1])) text.insert(i, QChar(0x2060));
  return text;
}

namespace {
QLabel *line(const QString &text, const QString &css, QWidget *parent) {
  auto *l = new QLabel(text, parent);
  l->setWordWrap(true);
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  l->setStyleSheet(css);
  return l;
}

// The code line, left as written to be copied, on one line at its size or smaller, scrolled
// sideways when even the smallest size is wider than the card.
QScrollArea *codeLine(const QString &text, const QString &css, int px, int width, QWidget *parent) {
  auto *l = new QLabel(text);
  l->setObjectName("hintP");
  l->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont f(QString::fromUtf8(theme::kMonoFamily));
  f.setPixelSize(codeLineSize(text, f, px, width));
  l->setStyleSheet(css + QStringLiteral("font-size: %1px;").arg(f.pixelSize()));
  auto *area = new QScrollArea(parent);
  area->setObjectName("hintCode");
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  area->viewport()->setAutoFillBackground(false);
  area->setWidget(l);
  // A line too wide even at the smallest size needs room for the scroll bar, which would otherwise
  // cover the text.
  const bool scrolls = QFontMetrics(f).horizontalAdvance(text) > width;
  area->setFixedHeight(l->sizeHint().height() + (scrolls ? area->horizontalScrollBar()->sizeHint().height() : 0));
  return area;
}
}  // namespace

int codeLineSize(const QString &text, QFont font, int px, int width) {
  // A px below the floor is returned as it is, never enlarged. For 50 characters at 0.6 of the
  // size each and a width of 336, sizes 13 and 12 need 390 and 360, so 11 is chosen with 330. The
  // floor itself is returned untested.
  const int floor = std::min(px, kCodeFloorPx);
  for (int s = px; s > floor; --s) {
    font.setPixelSize(s);
    if (QFontMetrics(font).horizontalAdvance(text) <= width) return s;
  }
  return floor;
}

HintPopover::HintPopover(QWidget *window, const content::Hint &hint, const content::Manifest &manifest,
                         const std::string &openId, QPoint anchor,
                         std::function<void(const content::Section &)> openSection)
    : kit::Overlay(window), layout_{anchor}, openId_(openId), open_(std::move(openSection)) {
  setObjectName("hintPopover");
  kit::installFocusKeeper();
  setAccessibleName(QString::fromStdString(hint.key));
  setGeometry(window->rect());
  setFocusPolicy(Qt::StrongFocus);
  const theme::Theme &th = theme::current();
  const auto &sc = th.scheme;
  const double k = theme::currentScale();
  card_ = new QFrame(this);
  card_->setObjectName("hintCard");
  card_->setAttribute(Qt::WA_StyledBackground);
  card_->setStyleSheet(QStringLiteral("QFrame#hintCard { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(theme::cssColor(sc.surfaceContainerHigh), theme::cssColor(sc.outlineVariant)));
  auto *outer = new QVBoxLayout(card_);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *area = new QScrollArea(card_);
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  outer->addWidget(area);
  // Has no parent until setWidget() below hands it to the scroll area, once its layout is filled.
  auto *inner = new QWidget;
  inner->setObjectName("hintInner");
  auto *col = new QVBoxLayout(inner);
  col->setContentsMargins(14, 8, 8, 12);
  col->setSpacing(6);
  const QString mono = QStringLiteral("font-family: '%1';").arg(theme::kMonoFamily);
  const QString small = QStringLiteral("font-size: %1px;").arg(theme::scaled(12.5, k));
  const QString variant = QStringLiteral("color: %1;").arg(theme::cssColor(sc.onSurfaceVariant));
  auto *top = new QHBoxLayout;
  auto *key = line(QString::fromStdString(hint.key), mono + "font-weight: 700;", inner);
  key->setObjectName("hintKey");
  top->addWidget(key, 1);
  auto *close = new kit::IconButton("close", QString(), inner);
  close->setObjectName("hintClose");
  close->setToolTip(content::englishUi ? QStringLiteral("Close") : QStringLiteral("Закрыть"));
  close->setFixedSize(32, 32);
  connect(close, &QToolButton::clicked, this, &HintPopover::dismiss);
  top->addWidget(close, 0, Qt::AlignTop);
  col->addLayout(top);
  auto add = [&](const std::optional<std::string> &v, const QString &css, const char *name) {
    if (!v) return;
    auto *l = line(keepOperators(QString::fromStdString(*v)), css, inner);
    l->setObjectName(name);
    col->addWidget(l);
  };
  // The English interface shows the English fields: the Russian reading is left out.
  const bool english = content::englishUi;
  if (!english) add(hint.tr, QString(), "hintTr");
  // The key already heads the card, so an equal English term is not repeated.
  if (hint.en && *hint.en != hint.key) add(hint.en, small + variant + "font-style: italic;", "hintEn");
  add(english ? hint.dEn : hint.d, QString(), "hintD");
  add(english ? hint.wEn : hint.w, small + variant, "hintW");
  // The code line falls back to p when the English one is absent; the text fields above have no
  // such fallback and simply get no row.
  if (const auto &p = english && hint.pEn ? hint.pEn : hint.p) {
    const int cardW = std::min(PopoverLayout::maxSize(window->size()).width(), 360);
    const QMargins m = col->contentsMargins();
    col->addWidget(codeLine(QString::fromStdString(*p), mono, static_cast<int>(std::lround(theme::scaled(12.5, k))),
                            cardW - m.left() - m.right() - 2, inner));
  }
  for (const std::string &label : hint.sections()) {
    // The limit counts sections found: labels without a match in the manifest are passed over.
    if (related_.size() >= 3) break;
    auto it = std::find_if(manifest.sections.begin(), manifest.sections.end(),
                           [&](const content::Section &s) { return s.label() == label; });
    if (it != manifest.sections.end()) related_.push_back(&*it);
  }
  for (size_t i = 0; i < related_.size(); ++i) {
    const content::Section *s = related_[i];
    const bool here = s->id == openId_;
    const QString text =
        QString::fromStdString((here ? "· " : "→ ") + s->shownLabel() + ". " + s->title());
    // Cut with an ellipsis to the width the card gives it, in the font it is shown in.
    auto *l = new LinesLabel(text, 1, inner);
    l->setObjectName("hintSection");
    l->setStyleSheet(small + QStringLiteral("color: %1;").arg(theme::cssColor(here ? sc.onSurfaceVariant : sc.primary)));
    l->setToolTip(text);
    l->setProperty("index", static_cast<int>(i));
    if (!here) {
      l->setCursor(Qt::PointingHandCursor);
      l->setFocusPolicy(Qt::TabFocus);
      l->installEventFilter(this);
    }
    col->addWidget(l);
  }
  area->setWidget(inner);
  window->installEventFilter(this);
  place();
  keepOpener();
  show();
  raise();
  setFocus();
}

void HintPopover::place() {
  QWidget *w = parentWidget();
  setGeometry(w->rect());
  const QSize max = PopoverLayout::maxSize(w->size());
  const int width = std::min(max.width(), 360);
  auto *inner = card_->findChild<QWidget *>("hintInner");
  inner->setFixedWidth(width);
  // The height of wrapped rows depends on the width, so the width is fixed and the layout brought
  // up to date before measuring.
  inner->layout()->activate();
  // heightForWidth() is -1 for a layout in which nothing depends on the width.
  const int want = inner->layout()->heightForWidth(width) > 0 ? inner->layout()->heightForWidth(width)
                                                               : inner->sizeHint().height();
  // In a window 600 high the other two limits are 568 and 360, so a taller card stops at 360 and
  // scrolls inside.
  const int height = std::min({want + 2, max.height(), static_cast<int>(w->height() * 0.6)});
  card_->resize(width, height);
  card_->move(layout_.position(w->size(), card_->size()));
}

void HintPopover::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 31));
}

void HintPopover::mousePressEvent(QMouseEvent *e) {
  // A press on a bare part of the card also arrives here, as a plain QFrame does not accept it,
  // hence the test.
  if (!card_->geometry().contains(e->position().toPoint())) dismiss();
}

void HintPopover::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape) dismiss();
}

void HintPopover::dismiss() {
  if (closing_) return;
  // Set first, so that a second call during the closing does nothing.
  closing_ = true;
  hide();
  returnFocus();
  // Deferred, since dismiss() can be reached from an event of one of the card's own children,
  // which is still being handled.
  deleteLater();
}

void HintPopover::chooseRelated(int i) {
  if (i < 0 || i >= static_cast<int>(related_.size())) return;
  const content::Section *s = related_[static_cast<size_t>(i)];
  if (s->id == openId_) return;
  // Copied so that the call after dismiss() does not rest on the popover's members; s points into
  // the manifest, not into the popover.
  auto open = open_;
  dismiss();
  if (open) open(*s);
}

bool HintPopover::eventFilter(QObject *o, QEvent *e) {
  // The filter sits on the window and on the section labels other than the open one, so an object
  // that is not the parent is a label. The resize is not consumed, and the window still handles
  // it.
  if (o == parentWidget() && e->type() == QEvent::Resize) place();
  if (o != parentWidget() && e->type() == QEvent::MouseButtonRelease) {
    chooseRelated(o->property("index").toInt());
    return true;
  }
  if (o != parentWidget() && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      chooseRelated(o->property("index").toInt());
      return true;
    }
  }
  return QWidget::eventFilter(o, e);
}

}  // namespace reading
