/*
 * Queues notices per window and shows them one at a time near its bottom edge. A set bar_ means a
 * notice is up: a new item then waits, unless it shares the shown one's topic and replaces it.
 * next() builds the bar and starts its timer; the timeout, a click on the action or a caller leads
 * to hideCurrent(), which calls next() again until the queue is empty. The event filter places the
 * bar anew on a resize and raises it over children added later.
 */
#include "ui/kit/snack_bar.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace kit {

namespace {
constexpr const char *kKeepClear = "snackKeepClear";
}

void keepClearOfSnackBars(QWidget *bottomBar) { bottomBar->setProperty(kKeepClear, true); }

// Looks at direct children only, so the host of a dialog nested under this window is not taken for
// its own.
SnackBarHost *SnackBarHost::of(QWidget *w) {
  QWidget *win = w->window();
  if (auto *h = win->findChild<SnackBarHost *>(QString(), Qt::FindDirectChildrenOnly)) return h;
  return new SnackBarHost(win);
}

SnackBarHost::SnackBarHost(QWidget *window) : QObject(window), window_(window), timer_(new QTimer(this)) {
  timer_->setSingleShot(true);
  connect(timer_, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
  window_->installEventFilter(this);
}

void SnackBarHost::show(const QString &text, int durationMs, const QString &actionLabel, std::function<void()> action) {
  queue_.push_back({text, durationMs, actionLabel, std::move(action)});
  if (!bar_) next();
}

// Plain notices from show() carry an empty topic, so an empty one here would match them.
void SnackBarHost::showOnTopic(const QString &topic, const QString &text, int durationMs) {
  Item item{text, durationMs, {}, {}, topic};
  auto same = [&](const Item &i) { return i.topic == topic; };
  if (bar_ && currentTopic_ == topic) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(), same), queue_.end());
    // Goes to the front before hideCurrent(), whose call to next() then shows it at once.
    queue_.push_front(std::move(item));
    hideCurrent();
    return;
  }
  // The first queued match keeps its turn: A, T, B waiting stays A, T, B, with T's content
  // replaced.
  const auto at = std::find_if(queue_.begin(), queue_.end(), same);
  if (at == queue_.end()) {
    queue_.push_back(std::move(item));
  } else {
    *at = std::move(item);
    queue_.erase(std::remove_if(std::next(at), queue_.end(), same), queue_.end());
  }
  if (!bar_) next();
}

void SnackBarHost::next() {
  if (queue_.empty()) return;
  Item it = std::move(queue_.front());
  queue_.pop_front();
  auto *bar = new QFrame(window_);
  bar->setObjectName("snackBar");
  bar->setProperty("kit", "snack");
  auto *lay = new QHBoxLayout(bar);
  lay->setContentsMargins(16, 10, 8, 10);
  label_ = new QLabel(it.text, bar);
  label_->setObjectName("snackText");
  label_->setWordWrap(true);
  label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lay->addWidget(label_, 1);
  actionBtn_ = nullptr;
  currentAction_ = std::move(it.action);
  if (!it.actionLabel.isEmpty()) {
    actionBtn_ = new QPushButton(it.actionLabel, bar);
    actionBtn_->setObjectName("snackAction");
    actionBtn_->setFlat(true);
    actionBtn_->setCursor(Qt::PointingHandCursor);
    connect(actionBtn_, &QPushButton::clicked, this, [this] {
      // Copied first, since hideCurrent() clears currentAction_ and next() may set the following
      // notice's.
      auto a = currentAction_;
      hideCurrent();
      if (a) a();
    });
    lay->addWidget(actionBtn_);
  }
  bar_ = bar;
  currentMs_ = it.ms;
  currentTopic_ = it.topic;
  place();
  bar->show();
  bar->raise();
  timer_->start(it.ms);
  // Comes last: with bar_ set, a slot that calls show() only queues.
  emit shown(it.text);
}

void SnackBarHost::hideCurrent() {
  timer_->stop();
  if (bar_) {
    bar_->hide();
    // A click on this bar's own button may still be on the stack.
    bar_->deleteLater();
    bar_ = nullptr;
  }
  currentAction_ = nullptr;
  currentMs_ = 0;
  currentTopic_.clear();
  next();
}

void SnackBarHost::clear() {
  // Emptied first, or hideCurrent() would bring up the next queued notice.
  queue_.clear();
  hideCurrent();
}

QWidget *SnackBarHost::current() const { return bar_.data(); }

// label_ is not reset when its bar goes, so bar_ is tested before it.
QString SnackBarHost::currentText() const { return bar_ && label_ ? label_->text() : QString(); }

// In a 1000 by 700 window a notice 40 high gets x 180 and bottom 684; a marked bar across it with
// its top at 640 lifts bottom to 632, so y is 592.
void SnackBarHost::place() {
  if (!bar_) return;
  const int w = std::min(window_->width() - 24, 640);
  const int h = bar_->layout()->heightForWidth(w) > 0 ? bar_->layout()->heightForWidth(w) : bar_->sizeHint().height();
  const int x = (window_->width() - w) / 2;
  int bottom = window_->height() - 16;
  for (QWidget *clear : window_->findChildren<QWidget *>()) {
    if (!clear->property(kKeepClear).toBool() || !clear->isVisible()) continue;
    const QRect r(clear->mapTo(window_, QPoint(0, 0)), clear->size());
    if (r.left() < x + w && r.right() > x && r.bottom() >= bottom - h) bottom = std::min(bottom, r.top() - 8);
  }
  bar_->setGeometry(x, std::max(0, bottom - h), w, h);
}

bool SnackBarHost::eventFilter(QObject *o, QEvent *e) {
  if (o == window_ && e->type() == QEvent::Resize) place();
  if (o == window_ && e->type() == QEvent::ChildAdded && bar_) bar_->raise();
  return QObject::eventFilter(o, e);
}

}  // namespace kit
