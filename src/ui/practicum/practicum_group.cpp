/*
 * Lists the tasks under a clickable header and keeps what it shows in step with two sources: the
 * shared progress and the id of the open task. Changes in progress reach refresh() through a
 * listener, which passes fresh counts and marks to the label, the ring and the tiles. The expanded
 * state lives in open_; whoever changes it then calls applyOpen(), which moves the body and the
 * chevron to match. A tap on a tile only calls the handler given by the owner, and the highlight
 * moves when the owner answers with setOpenId().
 */
#include "ui/practicum/practicum_group.h"

#include <QEasingCurve>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

#include "practicum/progress.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/practicum_texts.h"
#include "ui/kit/icons.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace ui::practicum {

using ui::sb::setLabelStyle;

namespace {

constexpr int kAnimMs = 180;
constexpr theme::Argb kSolvedGreen = 0xFF2E7D32u;

QString q(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

bool dark() { return theme::current().dark(); }

// Replaces the colour's own alpha; `a` is a fraction from 0 to 1.
QColor withAlpha(theme::Argb c, double a) {
  QColor k = theme::qcolor(c);
  k.setAlphaF(float(a));
  return k;
}

// The expand button's chevron, turned by `turn` half-turns.
class Chevron : public QToolButton {
 public:
  // A fraction of a full circle: 0 leaves the glyph as drawn, 0.5 turns it by 0.5 * 360 = 180
  // degrees.
  qreal turn = 0;
  Chevron() {
    setFixedSize(32, 32);
    setCursor(Qt::PointingHandCursor);
    setAutoRaise(true);
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The origin moves to the centre first, so that the rotation turns the glyph in place; the
    // text rectangle is therefore centred on 0, 0.
    p.translate(width() / 2.0, height() / 2.0);
    p.rotate(turn * 360.0);
    p.setFont(kit::iconFont(22));
    p.setPen(theme::qcolor(theme::current().scheme.onSurfaceVariant));
    p.drawText(QRectF(-16, -16, 32, 32), Qt::AlignCenter, kit::iconGlyph("expand_more"));
  }
};

}  // namespace

theme::Argb accent(bool darkTheme) { return darkTheme ? 0xFFFFB74Du : 0xFFE65100u; }

// ---- TaskTile ----

TaskTile::TaskTile(const ::practicum::PracticumTask &task, const L10n &l10n, bool current, bool solved,
                   std::function<void()> onTap, QWidget *parent)
    : QAbstractButton(parent), task_(task), lang_(l10n.lang), current_(current), solved_(solved) {
  setObjectName("prTaskTile");
  setCursor(Qt::PointingHandCursor);
  setToolTip(q(SandboxL10n(lang_).standName(task.stand)));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  connect(this, &QAbstractButton::clicked, this, [fn = std::move(onTap)] {
    if (fn) fn();
  });
}

void TaskTile::setState(bool current, bool solved) {
  // refresh() calls this for every tile on every change, so a tile whose state is the same skips
  // the new layout and repaint.
  if (current == current_ && solved == solved_) return;
  current_ = current;
  solved_ = solved;
  // A bold title or the room taken by the tick can wrap the text into another line, so the height
  // has to be asked for again.
  updateGeometry();
  update();
}

// Shared by heightForWidth() and paintEvent(), so the title is measured in the same weight it is
// drawn in.
QFont TaskTile::titleFont() const {
  return theme::sansFont(13, theme::currentScale(), current_ ? QFont::Bold : QFont::Normal);
}

int TaskTile::heightForWidth(int w) const {
  // Must equal the text width in paintEvent(). At 240 px an unsolved tile gets 240 - 10 - 26 - 8 =
  // 196, the same as drawing from 40 to 236; the tick takes 26 more and leaves 170. The floor of
  // 40 keeps very narrow widths from giving a zero or negative rectangle.
  const int textW = std::max(40, w - 10 - 26 - (solved_ ? 26 : 0) - 8);
  const QFontMetrics fm(titleFont());
  const QRect r = fm.boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, q(task_.title(lang_ == Lang::ru)));
  // The 12 px are the margins of 6 above and below the title in paintEvent(); 32 is the least
  // height of a line.
  return std::max(32, r.height() + 12);
}

QSize TaskTile::sizeHint() const { return {240, heightForWidth(240)}; }

void TaskTile::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const auto &sc = theme::current().scheme;
  const theme::Argb acc = accent(dark());
  const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
  if (current_) {
    QPainterPath path;
    path.addRoundedRect(box, 6, 6);
    p.fillPath(path, withAlpha(acc, 0.12));
  }
  const double bar = current_ ? 4 : 1;
  p.fillRect(QRectF(box.left(), box.top(), bar, box.height()), theme::qcolor(current_ ? acc : sc.outlineVariant));
  const auto look = ui::sb::standLook(task_.stand, theme::current().scheme.brightness);
  p.setFont(kit::iconFont(18));
  p.setPen(theme::qcolor(look.color));
  p.drawText(QRectF(10, 0, 22, height()), Qt::AlignCenter, ui::sb::standIconGlyph(look.icon));
  double right = width() - 4;
  if (solved_) {
    p.setFont(kit::iconFont(18));
    p.setPen(theme::qcolor(dark() ? 0xFF81C784u : kSolvedGreen));
    p.drawText(QRectF(width() - 26, 0, 22, height()), Qt::AlignCenter, kit::iconGlyph("check_circle"));
    // Ends the title 4 px before the tick's box, which starts at width() - 26.
    right = width() - 30;
  }
  p.setFont(titleFont());
  p.setPen(theme::qcolor(sc.onSurface));
  p.drawText(QRectF(40, 6, right - 40, height() - 12), Qt::TextWordWrap | Qt::AlignVCenter,
             q(task_.title(lang_ == Lang::ru)));
}

// ---- ProgressRing ----

ProgressRing::ProgressRing(QWidget *parent) : QWidget(parent) {
  setObjectName("prRing");
  setFixedSize(34, 34);
}

void ProgressRing::setCount(int solved, int all) {
  solved_ = solved;
  // At least 1, because paintEvent() divides by it; an empty catalogue then draws an empty ring.
  all_ = std::max(1, all);
  update();
}

void ProgressRing::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::Argb acc = accent(dark());
  // The pen is 3.5 px wide and reaches 1.75 px to each side of the circle, so the inset of 3 keeps
  // the stroke inside the widget.
  const QRectF r = QRectF(rect()).adjusted(3, 3, -3, -3);
  p.setPen(QPen(withAlpha(acc, 0.18), 3.5));
  p.drawEllipse(r);
  if (solved_ > 0) {
    p.setPen(QPen(theme::qcolor(acc), 3.5, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. The arc
    // starts at 90 degrees, the top, and the minus sign makes it run clockwise: 5 of 20 solved
    // gives -1440, a quarter of the ring.
    p.drawArc(r, 90 * 16, -int(std::lround(360.0 * 16 * solved_ / all_)));
  }
  p.setPen(theme::qcolor(theme::current().scheme.onSurface));
  p.setFont(theme::sansFont(11, theme::currentScale(), QFont::Bold));
  p.drawText(rect(), Qt::AlignCenter, QString::number(solved_));
}

// ---- PracticumGroup ----

PracticumGroup::PracticumGroup(const L10n &l10n, std::optional<std::string> openId, OpenFn onOpen,
                               base::PrefStore *prefs, QWidget *parent)
    : QWidget(parent),
      lang_(l10n.lang),
      openId_(std::move(openId)),
      onOpen_(std::move(onOpen)),
      prefs_(prefs),
      open_(openId_.has_value()),
      turnAt_(open_ ? 0.5 : 0) {
  // open_ is initialised from openId_, since the argument has been moved from by then, and turnAt_
  // from open_. The members must stay declared in that order.
  setObjectName("practicumGroup");
  const PracticumL10n t(l10n);
  const bool ru = lang_ == Lang::ru;
  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);

  header_ = new QWidget;
  header_->setObjectName("prHeader");
  header_->setCursor(Qt::PointingHandCursor);
  header_->setAttribute(Qt::WA_StyledBackground);
  // A plain QWidget has no click signal, so eventFilter() turns mouse releases on the header into
  // toggle().
  header_->installEventFilter(this);
  auto *h = new QHBoxLayout(header_);
  h->setContentsMargins(6, 6, 2, 6);
  h->setSpacing(8);
  auto *badge = new QLabel(kit::iconGlyph("school"));
  badge->setAlignment(Qt::AlignCenter);
  badge->setFixedSize(28, 28);
  const QColor bg = withAlpha(accent(dark()), 0.16);
  badge->setStyleSheet(QStringLiteral("QLabel { font-family: \"%1\"; font-size: 18px; color: %2; "
                                      "background: rgba(%3, %4, %5, %6); border-radius: 7px; }")
                           .arg(kit::iconFamily(), theme::cssColor(accent(dark())))
                           .arg(bg.red())
                           .arg(bg.green())
                           .arg(bg.blue())
                           .arg(bg.alphaF()));
  // The badge, the texts and the ring let the mouse through, so that a click on them lands on the
  // header and its filter. The expand button keeps its own clicks and toggles through its signal.
  badge->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *texts = new QWidget;
  texts->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *tv = new QVBoxLayout(texts);
  tv->setContentsMargins(0, 0, 0, 0);
  tv->setSpacing(0);
  title_ = new QLabel(q(t.prTitle()));
  count_ = new QLabel;
  count_->setObjectName("prSolvedCount");
  setLabelStyle(count_, theme::sansFont(11.5, theme::currentScale()), theme::current().scheme.onSurfaceVariant);
  tv->addWidget(title_);
  tv->addWidget(count_);
  ring_ = new ProgressRing;
  ring_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto *chev = new Chevron;
  chev->turn = turnAt_;
  expand_ = chev;
  expand_->setObjectName("prExpand");
  connect(expand_, &QToolButton::clicked, this, [this] { toggle(); });
  h->addWidget(badge);
  h->addWidget(texts, 1);
  h->addWidget(ring_);
  h->addWidget(expand_);
  v->addWidget(header_);

  body_ = new QWidget;
  body_->setObjectName("prBody");
  auto *bv = new QVBoxLayout(body_);
  bv->setContentsMargins(4, 0, 4, 6);
  bv->setSpacing(0);
  auto *about = new QLabel(q(t.prAbout()));
  about->setObjectName("prAbout");
  about->setWordWrap(true);
  setLabelStyle(about, theme::sansFont(11.5, theme::currentScale()), theme::current().scheme.onSurfaceVariant);
  bv->addWidget(about);
  bv->addSpacing(4);
  auto &progress = ::practicum::practicumProgress();
  for (const ::practicum::PracticumTask &task : ::practicum::practicumTasks()) {
    // The tile and its handler refer to the catalogue entry without copying it, so the list from
    // practicumTasks() must stay in place for as long as the group lives.
    const ::practicum::PracticumTask *tp = &task;
    auto *tile = new TaskTile(task, l10n, openId_ && *openId_ == task.id, progress.isSolved(task.id), [this, tp] {
      // Calls a copy of the handler, because opening a task may lead the owner to replace this
      // group, and the function must survive that until it returns.
      if (auto fn = onOpen_) fn(*tp);
    });
    tiles_.push_back(tile);
    bv->addWidget(tile);
  }
  (void)ru;
  v->addWidget(body_);
  auto *div = new QFrame;
  div->setFixedHeight(1);
  div->setStyleSheet(QStringLiteral("background: %1;").arg(theme::cssColor(theme::current().divider)));
  v->addWidget(div);

  height_ = new QVariantAnimation(this);
  height_->setDuration(kAnimMs);
  height_->setEasingCurve(QEasingCurve::OutCubic);
  // The animation works through the body's maximum height; the layout follows each step and moves
  // whatever lies below.
  connect(height_, &QVariantAnimation::valueChanged, this, [this](const QVariant &val) {
    body_->setMaximumHeight(val.toInt());
  });
  // Lifts the cap at the end, so the body can grow when titles wrap into more lines. Hiding waits
  // until here, as the body has to stay visible while it shrinks.
  connect(height_, &QVariantAnimation::finished, this, [this] {
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
    body_->setVisible(open_);
  });
  turn_ = new QVariantAnimation(this);
  turn_->setDuration(kAnimMs);
  connect(turn_, &QVariantAnimation::valueChanged, this, [this](const QVariant &val) {
    turnAt_ = val.toReal();
    static_cast<Chevron *>(expand_)->turn = turnAt_;
    expand_->update();
  });

  // Registered only after the labels, ring and tiles exist, because refresh() touches all of them.
  listener_ = progress.listen([this] { refresh(); });
  applyOpen(false);
  refresh();
}

// The listener captures `this`, so it has to be removed before the group is gone.
PracticumGroup::~PracticumGroup() { ::practicum::practicumProgress().unlisten(listener_); }

void PracticumGroup::showEvent(QShowEvent *e) {
  // The store is read on showing, not in the constructor, which uses only what the shared progress
  // already holds.
  QWidget::showEvent(e);
  ::practicum::practicumProgress().load(prefs_);
}

bool PracticumGroup::eventFilter(QObject *o, QEvent *e) {
  if (o == header_ && e->type() == QEvent::MouseButtonRelease) {
    auto *me = static_cast<QMouseEvent *>(e);
    // Acts on release and only inside the header, so dragging off before letting go cancels the
    // click.
    if (me->button() == Qt::LeftButton && header_->rect().contains(me->position().toPoint())) {
      toggle();
      return true;
    }
  }
  // Consumes the press, which a plain QWidget would otherwise ignore and pass on to its parent.
  if (o == header_ && e->type() == QEvent::MouseButtonPress) return true;
  return QWidget::eventFilter(o, e);
}

// Returns null when no tile has this id.
TaskTile *PracticumGroup::tile(const std::string &id) const {
  for (TaskTile *t : tiles_)
    if (t->task().id == id) return t;
  return nullptr;
}

void PracticumGroup::toggle() {
  open_ = !open_;
  applyOpen(true);
}

// Jumps straight to the state, so a group that takes over from another does not visibly unfold
// again.
void PracticumGroup::keepOpen(bool open) {
  if (open == open_) return;
  open_ = open;
  applyOpen(false);
}

void PracticumGroup::setOpenId(const std::optional<std::string> &openId) {
  // Compared before openId_ is overwritten. If the user collapses the group while "a" is open,
  // setting "a" again leaves it collapsed, while "b" expands it. Clearing the id never collapses
  // it.
  const bool expand = openId && openId != openId_;
  openId_ = openId;
  if (expand && !open_) {
    open_ = true;
    applyOpen(true);
  }
  refresh();
}

// Brings the tooltip, body and chevron in line with open_, which the caller must set first.
// Without animation, or while the group is not visible, the end state is applied at once.
void PracticumGroup::applyOpen(bool animate) {
  const SandboxL10n st(lang_);
  expand_->setToolTip(q(open_ ? st.sbCollapse() : st.sbExpand()));
  const qreal turnTo = open_ ? 0.5 : 0;
  const int full = body_->sizeHint().height();
  if (!animate || !isVisible()) {
    // stop() in mid-run does not emit finished(), so the cap on the height and the visibility are
    // put right by hand below.
    height_->stop();
    turn_->stop();
    turnAt_ = turnTo;
    static_cast<Chevron *>(expand_)->turn = turnTo;
    body_->setMaximumHeight(QWIDGETSIZE_MAX);
    body_->setVisible(open_);
  } else {
    body_->setVisible(true);
    height_->stop();
    // Opening starts from 0; closing starts from the present height, so a collapse during the
    // unfolding continues from where the body is. The chevron likewise starts from turnAt_, its
    // last painted angle.
    height_->setStartValue(open_ ? 0 : body_->height());
    height_->setEndValue(open_ ? full : 0);
    height_->start();
    turn_->stop();
    turn_->setStartValue(turnAt_);
    turn_->setEndValue(turnTo);
    turn_->start();
  }
  refresh();
}

// Rebuilds everything that depends on progress or openId_ from scratch, so it can be called at any
// time after construction, and repeatedly.
void PracticumGroup::refresh() {
  const PracticumL10n t(lang_);
  auto &progress = ::practicum::practicumProgress();
  const int all = int(::practicum::practicumTasks().size());
  const int k = progress.count();
  count_->setText(q(t.prSolved(k, all)));
  ring_->setCount(k, all);
  setLabelStyle(title_, theme::sansFont(14, theme::currentScale(), openId_ ? QFont::Black : QFont::Bold),
                theme::current().scheme.onSurface);
  const QColor tint = withAlpha(accent(dark()), 0.08);
  // The selector names the header, so the tint does not spread to its child widgets. An empty
  // sheet removes the tint when no task is open.
  header_->setStyleSheet(openId_ ? QStringLiteral("QWidget#prHeader { background: rgba(%1, %2, %3, %4); "
                                                  "border-radius: 8px; }")
                                       .arg(tint.red())
                                       .arg(tint.green())
                                       .arg(tint.blue())
                                       .arg(tint.alphaF())
                                 : QString());
  for (TaskTile *tile : tiles_)
    tile->setState(openId_ && *openId_ == tile->task().id, progress.isSolved(tile->task().id));
}

}  // namespace ui::practicum
