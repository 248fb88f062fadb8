/*
 * Shows the stands as a row of checkable chips in a scroll area without scroll bars. A click on
 * another chip only reports its stand through onPick; the check mark moves when setStand is called
 * or when the row is built anew. chips_ is indexed by the Stand value, so the methods reach a chip
 * without a search. scrollIntoView needs the row laid out first.
 */
#include "ui/sandbox/sandbox_chips.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <algorithm>

#include "sandbox/texts/sandbox_texts.h"
#include "ui/kit/controls.h"
#include "ui/sandbox/stand_look.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Stand;

StandChips::StandChips(Lang lang, Stand current, std::function<void(Stand)> onPick, QWidget *parent)
    : QScrollArea(parent), current_(current) {
  setObjectName("sbStandChips");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto *row = new QWidget;
  row->setObjectName("sbStandChipRow");
  auto *h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(6);
  const SandboxL10n t(lang);
  for (int i = 0; i < sandbox::kStandCount; ++i) {
    const Stand s = static_cast<Stand>(i);
    auto *c = new kit::Chip(QString::fromStdString(t.standName(s)), kit::Chip::Kind::choice, row);
    c->setToolTip(QString::fromStdString(t.standHint(s)));
    c->setChecked(s == current);
    const auto brightness = theme::current().dark() ? theme::Brightness::dark : theme::Brightness::light;
    c->setIcon(QIcon(standIconPixmap(s, brightness, 16, devicePixelRatioF())));
    c->setIconSize(QSize(16, 16));
    // The current chip stays chosen; another one switches the stand.
    connect(c, &QPushButton::clicked, this, [this, s, onPick] {
      // The click has already toggled the button, so its check is put back to match current_.
      chips_[size_t(s)]->setChecked(s == current_);
      if (s != current_ && onPick) onPick(s);
    });
    chips_[size_t(i)] = c;
    h->addWidget(c);
  }
  h->addStretch(1);
  setWidget(row);
  // Measured once all chips are in the row, since the tallest one sets the height.
  setFixedHeight(row->sizeHint().height());
}

void StandChips::setStand(Stand s) {
  current_ = s;
  for (int i = 0; i < sandbox::kStandCount; ++i) chips_[size_t(i)]->setChecked(static_cast<Stand>(i) == s);
}

int StandChips::centreTarget(int chipLeft, int chipWidth, int viewport, int maxScroll) {
  // A chip at 300, 80 wide, in a 200 viewport gives 300 + 40 - 100 = 240; with maxScroll 150 the
  // result is 150.
  const int t = chipLeft + chipWidth / 2 - viewport / 2;
  // std::clamp needs its upper bound not below the lower one, hence the max with 0.
  return std::clamp(t, 0, std::max(0, maxScroll));
}

bool StandChips::scrollIntoView(bool animate) {
  kit::Chip *c = chip(current_);
  if (!c || c->width() <= 0 || viewport()->width() <= 0) return false;
  QScrollBar *bar = horizontalScrollBar();
  const int target = centreTarget(c->x(), c->width(), viewport()->width(), bar->maximum());
  if (!animate) {
    bar->setValue(target);
    return true;
  }
  auto *anim = new QPropertyAnimation(bar, "value", this);
  anim->setDuration(250);
  anim->setEasingCurve(QEasingCurve::OutCubic);
  anim->setStartValue(bar->value());
  anim->setEndValue(target);
  // The animation deletes itself when it ends; as a child of this widget it also goes if the row
  // is destroyed midway.
  anim->start(QAbstractAnimation::DeleteWhenStopped);
  return true;
}

}  // namespace ui::sb
