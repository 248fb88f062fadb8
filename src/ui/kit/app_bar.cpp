/*
 * Provides the bar at the top of a page, with a back button, a title, room for actions and a thin
 * progress line, and the page frame that puts it above a scroll area. The bar stays outside the
 * scrolled content and is restyled through a dynamic property once that content leaves its top
 * position. The frame returns the bar and the scroll area, and the caller then supplies the title
 * and the body.
 */
#include "ui/kit/app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QStyle>
#include <QProgressBar>
#include <QVBoxLayout>
#include <cmath>

#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"

namespace kit {

AppBar::AppBar(const QString &title, QWidget *parent) : QFrame(parent) {
  setObjectName("appBar");
  setProperty("kit", "appbar");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto *row = new QHBoxLayout;
  row->setContentsMargins(8, 8, 8, 8);
  row->setSpacing(4);
  back_ = new IconButton("arrow_back", QString(), this);
  back_->setObjectName("appBarBack");
  // Hidden by default; barPage() shows it for the pages it sets up.
  back_->hide();
  // The navigator is looked up at the click, not here, because a page and its bar can be built
  // before being pushed. Without one the click does nothing.
  connect(back_, &QToolButton::clicked, this, [this] {
    if (auto *nav = Navigator::of(this)) nav->pop();
  });
  title_ = new QLabel(title, this);
  title_->setProperty("role", "appBarTitle");
  title_->setTextInteractionFlags(Qt::NoTextInteraction);
  row->addWidget(back_);
  row->addSpacing(8);
  // The title takes the spare width, which pushes the actions to the far end.
  row->addWidget(title_, 1);
  actions_ = new QHBoxLayout;
  actions_->setSpacing(2);
  row->addLayout(actions_);
  col->addLayout(row);
  progress_ = new QProgressBar(this);
  progress_->setObjectName("appBarProgress");
  progress_->setTextVisible(false);
  progress_->setFixedHeight(3);
  progress_->setRange(0, 1000);
  // Keeps its room so that the bar's height does not jump.
  QSizePolicy sp = progress_->sizePolicy();
  sp.setRetainSizeWhenHidden(true);
  progress_->setSizePolicy(sp);
  progress_->hide();
  col->addWidget(progress_);
}

void AppBar::setTitle(const QString &title) { title_->setText(title); }
QString AppBar::title() const { return title_->text(); }

void AppBar::setBackButton(bool shown) { back_->setVisible(shown); }

// The bar becomes the parent and deletes the action with itself. Actions stand in the order they
// were added.
void AppBar::addAction(QWidget *action) {
  action->setParent(this);
  actions_->addWidget(action);
}

void AppBar::setProgress(std::optional<double> progress) {
  // NaN has to be caught here: it would fail the test for a negative value, pass through std::min
  // and reach lround, which has no meaningful result for it.
  if (!progress || std::isnan(*progress)) {
    progress_->hide();
    return;
  }
  // A negative value means the length is unknown, and the empty range makes the line show its busy
  // animation.
  if (*progress < 0) {
    progress_->setRange(0, 0);
  } else {
    // Restores the range a busy state may have replaced. Values are in thousandths: 0.256 becomes
    // 256, and 1.7 is cut to 1000.
    progress_->setRange(0, 1000);
    progress_->setValue(static_cast<int>(std::lround(std::min(*progress, 1.0) * 1000)));
  }
  progress_->show();
}

void elevateOnScroll(QWidget *bar, QAbstractScrollArea *area) {
  QScrollBar *sb = area->verticalScrollBar();
  auto follow = [bar = QPointer<QWidget>(bar), sb = QPointer<QScrollBar>(sb)] {
    if (!bar || !sb) return;
    const bool up = sb->value() > sb->minimum();
    // Most scroll steps do not change the state, and leaving here spares them the re-polish below.
    if (bar->property("elevated").toBool() == up) return;
    bar->setProperty("elevated", up);
    // A dynamic property takes effect in the style sheet only after a re-polish.
    bar->style()->unpolish(bar);
    bar->style()->polish(bar);
    bar->update();
  };
  QObject::connect(sb, &QScrollBar::valueChanged, bar, follow);
  // New content or a new size can change the range, so the state is checked then as well. The
  // direct call after it sets the state for the starting position.
  QObject::connect(sb, &QScrollBar::rangeChanged, bar, follow);
  follow();
}

// Installs the page's layout, so the page must not have one yet. The page owns both returned
// widgets.
BarPage barPage(QWidget *page) {
  auto *col = new QVBoxLayout(page);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  auto *bar = new AppBar(QString(), page);
  bar->setBackButton(true);
  col->addWidget(bar);
  auto *scroll = new QScrollArea(page);
  // The body follows the width of the view, so its labels wrap; with the horizontal bar switched
  // off there is no sideways scrolling to reach wider content.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  col->addWidget(scroll, 1);
  elevateOnScroll(bar, scroll);
  return {bar, scroll};
}

// Returns a widget without a parent, which the caller has to place or delete. The range of 0 to 0
// makes the bar a busy indicator, and the equal stretches above and below centre it.
QWidget *loadingBody(const char *name, const char *spinnerName) {
  auto *body = new QWidget;
  body->setObjectName(name);
  auto *lay = new QVBoxLayout(body);
  auto *spin = new QProgressBar(body);
  spin->setObjectName(spinnerName);
  spin->setRange(0, 0);
  spin->setTextVisible(false);
  spin->setFixedWidth(160);
  lay->addStretch(1);
  lay->addWidget(spin, 0, Qt::AlignCenter);
  lay->addStretch(1);
  return body;
}

}  // namespace kit
