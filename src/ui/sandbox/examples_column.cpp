/*
 * Draws and runs the scrolling column of sandbox examples, grouped by stand, each group being a
 * header above a body of example tiles. A tap on a header opens its group and then reports the
 * stand, the chevron only opens or closes the group, and a tap on a tile reports its example. The
 * column holds the state: the chosen stand, the chosen example and the set of open stands, which
 * it pushes into headers and tiles. Tiles exist only while a group is open or still shrinking, so
 * code that walks them must expect an empty list. Callbacks may destroy the widget that calls
 * them, so header callbacks are copied and called last.
 */
#include "ui/sandbox/examples_column.h"

#include <QKeyEvent>

#include <QScrollBar>

#include <QApplication>
#include <QBoxLayout>
#include <QEasingCurve>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVariantAnimation>
#include <algorithm>

#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/icons.h"
#include "ui/theme/style.h"

#include "ui/sandbox/stand_look.h"
#include "ui/sandbox/terminal_panel.h"

namespace ui::sb {

using sandbox::Stand;

namespace {

// The length is passed along, so the conversion does not depend on a terminating zero.
QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Durations in milliseconds; the last one is a waiting time, the others are lengths of animations.
constexpr int kTintMs = 200;
constexpr int kTurnMs = 180;
constexpr int kBodyMs = 180;
constexpr int kHintDelayMs = 600;

struct Look {
  QString glyph;
  theme::Argb color;
};

// Resolves the stand's icon and colour for the theme brightness at the moment of the call. A
// caller that stores the result keeps that colour even if the theme changes later.
Look lookOf(Stand stand) {
  const StandLook l = standLook(stand, theme::current().scheme.brightness);
  return {standIconGlyph(l.icon), l.color};
}

// Alpha runs from 0 (clear) to 1 (opaque) and replaces whatever alpha the colour had.
QColor withAlpha(theme::Argb c, double a) {
  QColor col = theme::qcolor(c);
  col.setAlphaF(static_cast<float>(a));
  return col;
}

// The expand button: a chevron that turns half a turn while its group is open.
class Chevron : public QToolButton {
 public:
  explicit Chevron(QWidget *parent = nullptr) : QToolButton(parent) {
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(32, 32);
    setFocusPolicy(Qt::TabFocus);
  }
  // Fraction of a full turn: 0 points the chevron down, 0.5 turns it by 180 degrees. The header
  // sets it and must call update() itself, since a plain field triggers no repaint.
  qreal turn = 0;

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) {
      p.setPen(Qt::NoPen);
      p.setBrush(withAlpha(theme::current().scheme.onSurface, 0.08));
      p.drawEllipse(rect().adjusted(2, 2, -2, -2));
    }
    // The origin moves to the middle first, so the rotation turns the glyph in place. The text
    // rectangle below is therefore centred on (0, 0).
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(turn * 360.0);
    p.setFont(kit::iconFont(22));
    p.setPen(theme::qcolor(theme::current().scheme.onSurfaceVariant));
    p.drawText(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), Qt::AlignCenter, kit::iconGlyph("expand_more"));
  }
};

}  // namespace

// ---- Tile ----

ExampleTile::ExampleTile(const QString &title, bool selected, theme::Argb accent, std::function<void()> onTap,
                         QWidget *parent)
    : QAbstractButton(parent), selected_(selected), accent_(accent) {
  setText(title);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // A button click also covers the keyboard, so tiles need no key handling here. An empty callback
  // is allowed and does nothing.
  connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] {
    if (fn) fn();
  });
}

void ExampleTile::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  // The title gets heavier when selected and may wrap into another number of lines, so the layout
  // has to ask for the size again, not just repaint.
  updateGeometry();
  update();
}

// The title starts 28 pixels in and leaves 8 free on the right: a width of 240 gives 204 for the
// text. The floor of 20 keeps the rectangle valid in a very narrow tile, and the height of 10000
// leaves wrapping unlimited downwards.
QRect ExampleTile::textRect(int width) const { return QRect(28, 6, std::max(20, width - 28 - 8), 10000); }

QFont ExampleTile::titleFont() const {
  return theme::sansFont(13, theme::currentScale(), selected_ ? QFont::DemiBold : QFont::Normal);
}

// Measures with the same rectangle and font that paintEvent draws with; changing one side alone
// would cut titles off. The 12 is the top offset of 6 from textRect plus the same below.
int ExampleTile::heightForWidth(int w) const {
  const QRect r = QFontMetrics(titleFont()).boundingRect(textRect(w), Qt::TextWordWrap, text());
  return r.height() + 12;
}

QSize ExampleTile::sizeHint() const { return {240, heightForWidth(240)}; }

QSize ExampleTile::minimumSizeHint() const { return {120, QFontMetrics(titleFont()).height() + 12}; }

void ExampleTile::paintEvent(QPaintEvent *) {
  const theme::ColorScheme &c = theme::current().scheme;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The box starts at 16, so the title at 28 stands 12 pixels inside it. The one pixel above and
  // below separates neighbouring tiles, as the body layout has no spacing.
  const QRectF box = QRectF(rect()).adjusted(16, 1, -2, -1);
  if (selected_) {
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, theme::qcolor(c.secondaryContainer));
  } else if (underMouse()) {
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, withAlpha(c.onSurface, 0.05));
  }
  const double bar = selected_ ? 3 : 1;
  // Drawn after the fill so that the bar stays visible on top of it: 3 pixels in the accent colour
  // when selected, else a 1 pixel outline.
  p.fillRect(QRectF(box.left(), box.top(), bar, box.height()), theme::qcolor(selected_ ? accent_ : c.outlineVariant));
  p.setFont(titleFont());
  p.setPen(theme::qcolor(selected_ ? c.onSecondaryContainer : c.onSurface));
  p.drawText(textRect(width()), Qt::TextWordWrap, text());
}

// ---- Header ----

StandHeader::StandHeader(const L10n &l10n, Stand stand, bool current, bool open, int count,
                         std::function<void()> onTap, std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent),
      lang_(l10n.lang),
      stand_(stand),
      current_(current),
      open_(open),
      onTap_(std::move(onTap)),
      onToggle_(std::move(onToggle)),
      tint_(current ? 1 : 0),
      turn_(open ? 0.5 : 0) {
  SandboxL10n t(lang_);
  const Look look = lookOf(stand);
  // Kept for paintEvent, which tints the header with this stored colour instead of asking the
  // theme again.
  color_ = look.color;
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setAttribute(Qt::WA_Hover);
  // The toolkit's own tooltip comes later than ours; ours is shown from event().
  setToolTip(q(t.standHint(stand)));

  auto *h = new QHBoxLayout(this);
  h->setContentsMargins(6, 4, 2, 4);
  h->setSpacing(8);
  auto *icon = new QLabel(look.glyph);
  icon->setAlignment(Qt::AlignCenter);
  icon->setFixedSize(26, 26);
  const QColor bg = withAlpha(color_, 0.18);
  // The markers are filled in the order of their numbers, not of their place, so the font rules
  // given last land at the front. They run straight into "color", so they must end with their own
  // semicolon.
  icon->setStyleSheet(QStringLiteral("QLabel { %6color: %1; background: rgba(%2, %3, %4, %5); border-radius: 7px; }")
                          .arg(theme::cssColor(color_))
                          .arg(bg.red())
                          .arg(bg.green())
                          .arg(bg.blue())
                          .arg(bg.alphaF())
                          .arg(fontCss(kit::iconFont(16))));
  name_ = new QLabel(q(t.standName(stand)));
  name_->setWordWrap(true);
  count_ = new QLabel(QString::number(count));
  count_->setStyleSheet(QStringLiteral("color: %1;").arg(theme::cssColor(theme::current().scheme.onSurfaceVariant)));
  auto *chev = new Chevron;
  // Matches the initial turn_, so a group that starts open shows its chevron turned without an
  // animation.
  chev->turn = turn_;
  expand_ = chev;
  h->addWidget(icon);
  h->addWidget(name_, 1);
  h->addWidget(count_);
  h->addWidget(expand_);
  // The callback is copied before the call, so it stays alive if it destroys this header.
  connect(expand_, &QToolButton::clicked, this, [this] {
    if (auto fn = onToggle_) fn();
  });

  tintAnim_ = new QVariantAnimation(this);
  tintAnim_->setDuration(kTintMs);
  connect(tintAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setTint(v.toReal()); });
  turnAnim_ = new QVariantAnimation(this);
  turnAnim_->setDuration(kTurnMs);
  connect(turnAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setTurn(v.toReal()); });
  applyTexts();
}

void StandHeader::setTint(qreal t) {
  tint_ = t;
  update();
}

// The cast holds because the constructor puts a Chevron into expand_; another button type there
// would break it.
void StandHeader::setTurn(qreal t) {
  turn_ = t;
  static_cast<Chevron *>(expand_)->turn = t;
  expand_->update();
}

// Each animation starts from the value now shown, not from an end point, so a change halfway does
// not jump: a tint at 0.4 on its way to 1 runs back from 0.4 to 0. Unchanged flags start nothing,
// which makes repeated calls cheap.
void StandHeader::setState(bool current, bool open) {
  if (current != current_) {
    current_ = current;
    tintAnim_->stop();
    tintAnim_->setStartValue(tint_);
    tintAnim_->setEndValue(current ? 1.0 : 0.0);
    tintAnim_->start();
  }
  if (open != open_) {
    open_ = open;
    turnAnim_->stop();
    turnAnim_->setStartValue(turn_);
    turnAnim_->setEndValue(open ? 0.5 : 0.0);
    turnAnim_->start();
  }
  applyTexts();
}

// Sets what switches at once instead of being animated: the weight of the name, the button's tip,
// and the count, which shows only while the group is closed.
void StandHeader::applyTexts() {
  SandboxL10n t(lang_);
  name_->setStyleSheet(fontCss(theme::sansFont(13.5, theme::currentScale(), current_ ? QFont::Bold : QFont::DemiBold)));
  count_->setVisible(!open_);
  expand_->setToolTip(q(open_ ? t.sbCollapse() : t.sbExpand()));
}

void StandHeader::paintEvent(QPaintEvent *) {
  if (tint_ <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0, 1, 0, -1), 8, 8);
  // The tint scales the opacity: 0.14 when fully current, 0.07 halfway through the change.
  p.fillPath(path, withAlpha(color_, 0.14 * tint_));
}

void StandHeader::mousePressEvent(QMouseEvent *e) {
  // Taking the press is what brings the release here.
  if (e->button() == Qt::LeftButton) e->accept();
  else QWidget::mousePressEvent(e);
}

void StandHeader::mouseReleaseEvent(QMouseEvent *e) {
  // A release outside the header does not count, so a press can be cancelled by dragging away.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
    // The tap may close the sheet that holds this header: nothing of it is touched after.
    if (auto fn = onTap_) fn();
    return;
  }
  QWidget::mouseReleaseEvent(e);
}

void StandHeader::keyPressEvent(QKeyEvent *e) {
  const bool act = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space;
  // The keypad flag is masked out because the keypad's Enter carries it. Other modifiers pass on
  // to the base class, and so do auto-repeats, so holding a key taps once.
  if (act && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && !e->isAutoRepeat()) {
    if (auto fn = onTap_) fn();
    return;
  }
  QWidget::keyPressEvent(e);
}

// Finds the tip's top left corner, all in one coordinate system. A header at (0, 100) sized 200 by
// 40 puts a 100 by 30 tip at x = 199 + 1 + 8 = 208 and y = 119 - 15 = 104. In a window 300 wide
// that would end at 308, so the tip goes above the header instead, to (8, 66).
QPoint standHintPlace(const QRect &header, const QSize &tip, const QRect &window, const std::vector<QRect> &avoid) {
  constexpr int kGap = 8;
  QPoint p(header.right() + 1 + kGap, header.center().y() - tip.height() / 2);
  if (p.x() + tip.width() > window.right() + 1) p = QPoint(header.left() + kGap, header.top() - kGap / 2 - tip.height());
  // The outer max wins, so a tip wider than the window keeps its left edge visible.
  p.setX(std::max(window.left(), std::min(p.x(), window.right() + 1 - tip.width())));
  p.setY(std::max(window.top(), p.y()));
  // Each rectangle is tested against the position the previous ones left. An overlapping tip goes
  // below the rectangle if it still fits in the window, else above it.
  for (const QRect &a : avoid) {
    if (!QRect(p, tip).intersects(a)) continue;
    if (a.bottom() + 1 + kGap + tip.height() <= window.bottom() + 1) p.setY(a.bottom() + 1 + kGap);
    else p.setY(std::max(window.top(), a.top() - kGap - tip.height()));
  }
  return p;
}

void StandHeader::showHint() {
  const QString text = toolTip();
  if (text.isEmpty()) return;
  // As rich text the tip wraps into a compact block that fits beside the column.
  QToolTip::showText(mapToGlobal(QPoint(width(), height() / 2)), QStringLiteral("<p>%1</p>").arg(text.toHtmlEscaped()),
                     this, rect());
  // The toolkit puts its tip under the pointer, over the list; it goes beside the header.
  const QRect header(mapToGlobal(QPoint(0, 0)), size());
  // The tip is a top-level window and moves in global coordinates, so the window, the header and
  // the bars are all mapped to the screen.
  const QWidget *win = window();
  const QRect bounds(win->mapToGlobal(QPoint(0, 0)), win->size());
  std::vector<QRect> avoid;
  for (const QWidget *bar : win->findChildren<QWidget *>(QStringLiteral("sbRunBar")))
    if (bar->isVisible()) avoid.emplace_back(bar->mapToGlobal(QPoint(0, 0)), bar->size());
  // The toolkit offers no handle to its tip, so it is found by class name. This works only after
  // showText has created it.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (w->inherits("QTipLabel") && w->isVisible()) w->move(standHintPlace(header, w->size(), bounds, avoid));
}

bool StandHeader::event(QEvent *e) {
  switch (e->type()) {
    // Returning true stops the base class from showing the tip at its own time and place.
    case QEvent::ToolTip:
      return true;  // shown by our own delay below
    case QEvent::Enter: {
      // The hint shows once the pointer has rested on the header for a while.
      QTimer::singleShot(kHintDelayMs, this, [this] {
        // The pointer may have left during the delay.
        if (underMouse()) showHint();
      });
      break;
    }
    case QEvent::Leave: QToolTip::hideText(); break;
    default: break;
  }
  return QWidget::event(e);
}

// ---- Column ----

ExamplesColumn::ExamplesColumn(const L10n &l10n, Stand stand, std::optional<std::string> exampleId, StandFn onStand,
                               ExampleFn onExample, QWidget *top, QWidget *parent)
    : QScrollArea(parent),
      lang_(l10n.lang),
      stand_(stand),
      exampleId_(std::move(exampleId)),
      onStand_(std::move(onStand)),
      onExample_(std::move(onExample)) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  // The inner widget follows the width of the viewport, so long titles wrap instead of scrolling
  // sideways.
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(6, 6, 6, 6);
  column_->setSpacing(0);

  SandboxL10n t(lang_);
  auto *heading = new QLabel(q(t.sbExamples()));
  heading->setStyleSheet(fontCss(theme::sansFont(12.5, theme::currentScale(), QFont::Bold)) +
                         QStringLiteral("color: %1; padding: 6px 4px;")
                             .arg(theme::cssColor(theme::current().scheme.onSurfaceVariant)));
  column_->addWidget(heading);

  // Must come before the loop, which asks isOpen to set up each header and to decide which groups
  // get tiles.
  open_.insert(stand_);
  for (int i = 0; i < sandbox::kStandCount; ++i) {
    // The cast needs the stand values to run from 0 without gaps.
    const Stand s = static_cast<Stand>(i);
    Group &g = groups_[s];
    g.examples = sandbox::examplesFor(s);
    g.header = new StandHeader(
        l10n, s, s == stand_, isOpen(s), static_cast<int>(g.examples.size()), [this, s] { tapHeader(s); },
        [this, s] { setOpen(s, !isOpen(s)); });
    column_->addWidget(g.header);
    g.body = new QWidget;
    g.bodyLayout = new QVBoxLayout(g.body);
    g.bodyLayout->setContentsMargins(0, 0, 0, 6);
    g.bodyLayout->setSpacing(0);
    column_->addWidget(g.body);
    g.anim = new QVariantAnimation(this);
    g.anim->setDuration(kBodyMs);
    g.anim->setEasingCurve(QEasingCurve::OutCubic);
    QWidget *body = g.body;
    // The body opens and closes through its maximum height alone. With the body as context, the
    // connection ends when the body is destroyed.
    connect(g.anim, &QVariantAnimation::valueChanged, body, [body](const QVariant &v) { body->setMaximumHeight(v.toInt()); });
    connect(g.anim, &QVariantAnimation::finished, this, [this, s] {
      Group &gr = groups_[s];
      if (isOpen(s)) {
        // Lifts the limit left by the animation; otherwise the body could not grow when its titles
        // later wrap into more lines.
        gr.body->setMaximumHeight(QWIDGETSIZE_MAX);
      } else {
        // Collapsed: the tiles go once the body has shrunk.
        while (QLayoutItem *item = gr.bodyLayout->takeAt(0)) {
          // A layout item does not own its widget, so both are deleted.
          delete item->widget();
          delete item;
        }
        gr.body->hide();
      }
    });
    if (isOpen(s)) {
      fillTiles(g);
    } else {
      g.body->hide();
    }
    column_->addSpacing(4);
  }
  column_->addStretch(1);
  setWidget(inner);
  setTop(top);
}

// Puts a widget above the heading, replacing and deleting the previous one; null leaves the place
// empty. The column's inner widget becomes the parent, so the caller must not delete or reuse a
// widget it has replaced.
void ExamplesColumn::setTop(QWidget *top) {
  if (top == top_) return;
  if (top_) {
    column_->removeWidget(top_);
    top_->hide();  // out of the Tab order even where the delete comes late
    top_->deleteLater();
  }
  top_ = top;
  if (top_) column_->insertWidget(0, top_);
}

StandHeader *ExamplesColumn::header(Stand stand) const {
  auto it = groups_.find(stand);
  return it == groups_.end() ? nullptr : it->second.header;
}

// A closed group gives an empty list, even while its old tiles are still on screen shrinking away.
std::vector<ExampleTile *> ExamplesColumn::tiles(Stand stand) const {
  auto it = groups_.find(stand);
  return it == groups_.end() ? std::vector<ExampleTile *>{} : it->second.tiles;
}

void ExamplesColumn::fillTiles(Group &g) {
  // Removes tiles left over when a group is reopened before its closing animation has finished.
  while (QLayoutItem *item = g.bodyLayout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  g.tiles.clear();
  const theme::Argb accent = lookOf(g.header->stand()).color;
  const bool ru = lang_ == Lang::ru;
  for (size_t i = 0; i < g.examples.size(); ++i) {
    const sandbox::SandboxExample &e = g.examples[i];
    const Stand s = g.header->stand();
    auto *tile = new ExampleTile(q(ru ? e.titleRu : e.titleEn), exampleId_ && *exampleId_ == e.id, accent,
                                 [this, s, i] {
                                   // Copy first: the callback may rebuild this column.
                                   const sandbox::SandboxExample ex = groups_[s].examples[i];
                                   if (auto fn = onExample_) fn(ex);
                                 });
    g.bodyLayout->addWidget(tile);
    // Tiles are added in the order of the examples, so tiles[i] belongs to examples[i]; refresh
    // relies on this.
    g.tiles.push_back(tile);
  }
}

// Opens or closes with an animation, and does nothing if the state already fits. Closing only
// forgets the tile pointers; the widgets stay visible until the finished handler deletes them.
void ExamplesColumn::setOpen(Stand stand, bool open) {
  if (isOpen(stand) == open) return;
  Group &g = groups_[stand];
  if (open) {
    open_.insert(stand);
    fillTiles(g);
    g.body->setMaximumHeight(0);
    g.body->show();
    // Stopping midway does not emit finished, so an interrupted run leaves its clean-up to the one
    // that follows.
    g.anim->stop();
    g.anim->setStartValue(0);
    // Measured after fillTiles, since the height comes from the new tiles.
    g.anim->setEndValue(std::max(1, g.body->sizeHint().height()));
  } else {
    open_.erase(stand);
    g.tiles.clear();
    g.anim->stop();
    // Starts from the real height, so closing a half-open group does not jump.
    g.anim->setStartValue(g.body->height());
    g.anim->setEndValue(0);
  }
  g.anim->start();
  g.header->setState(g.header->current(), open);
}

// Brings back the open groups and scroll position of an earlier column, giving bodies their full
// height at once. It only adds: groups open already but not in the set stay open.
void ExamplesColumn::restoreView(const std::set<Stand> &open, int scroll) {
  for (Stand s : open) {
    if (isOpen(s)) continue;
    Group &g = groups_[s];
    open_.insert(s);
    fillTiles(g);
    g.body->setMaximumHeight(QWIDGETSIZE_MAX);
    g.body->show();
  }
  syncHeaders();
  // The range is known only once the new column is laid out.
  pendingScroll_ = scroll;
  QScrollBar *bar = verticalScrollBar();
  // The bar clamps values to its range. With 500 wanted and a range up to 300 it stops at 300 and
  // the wish stays pending; once the range reaches 800, the next call gets to 500 and clears it.
  auto apply = [this, bar] {
    if (!pendingScroll_) return;
    bar->setValue(*pendingScroll_);
    if (bar->value() == *pendingScroll_) pendingScroll_.reset();
  };
  connect(bar, &QScrollBar::rangeChanged, this, apply);
  // Once the user scrolls, the old position no longer matters.
  connect(bar, &QScrollBar::actionTriggered, this, [this] { pendingScroll_.reset(); });
  // Covers a range that is already large enough, where no change of range may follow.
  apply();
}

// A tap never closes a group. The group opens before the callback, because the callback may
// destroy this column.
void ExamplesColumn::tapHeader(Stand stand) {
  setOpen(stand, true);
  if (auto fn = onStand_) fn(stand);
}

void ExamplesColumn::syncHeaders() {
  for (auto &[s, g] : groups_) g.header->setState(s == stand_, isOpen(s));
}

// Takes over a choice made outside. A newly chosen stand is opened and the former one stays as it
// was; if the stand is the same, a group the user closed stays closed.
void ExamplesColumn::refresh(Stand stand, const std::optional<std::string> &exampleId) {
  // Set before setOpen, whose fillTiles reads it to mark the selected tile.
  exampleId_ = exampleId;
  if (stand != stand_) {
    stand_ = stand;
    setOpen(stand, true);
  }
  for (auto &[s, g] : groups_)
    for (size_t i = 0; i < g.tiles.size() && i < g.examples.size(); ++i)
      g.tiles[i]->setSelected(exampleId_ && *exampleId_ == g.examples[i].id);
  syncHeaders();
}

}  // namespace ui::sb
