/*
 * Shows content in a panel at the bottom of a dimmed overlay that covers its host. Both showModal
 * forms build the sheet, place it and give it the focus. The place method computes the panel's
 * geometry from the content's wanted height, the host's size and the height last set by a drag,
 * and runs again on host resizes, drag moves and relayout. Scrim taps, Escape and a long enough
 * pull down all end in dismiss, which takes effect once and deletes the sheet later.
 */
#include "ui/kit/bottom_sheet.h"

#include <QEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/kit/navigator.h"

namespace kit {

BottomSheet *BottomSheet::showModal(QWidget *host, QWidget *content, std::function<void()> onClosed,
                                    Options options) {
  // The host may itself be the navigator; otherwise the one around it is looked up, and the host's
  // window serves as parent when there is none, so nav_ can be null.
  Navigator *nav = qobject_cast<Navigator *>(host);
  if (!nav) nav = Navigator::of(host);
  QWidget *overlayParent = nav ? static_cast<QWidget *>(nav) : host->window();
  auto *sheet = new BottomSheet(overlayParent, content, options);
  sheet->nav_ = nav;
  sheet->onClosed_ = std::move(onClosed);
  if (nav) nav->addOverlay(sheet);
  sheet->place();
  // Runs before setFocus below, while the focus has not yet moved to the sheet.
  sheet->keepOpener();
  sheet->show();
  sheet->raise();
  sheet->setFocus();
  return sheet;
}

BottomSheet *BottomSheet::showModal(QWidget *host, QWidget *content, std::function<void()> onClosed,
                                    double maxHeightFactor) {
  Options o;
  o.maxHeightFactor = maxHeightFactor;
  return showModal(host, content, std::move(onClosed), o);
}

// The content is reparented into the panel, so it is destroyed with the sheet. Two event filters
// are set: the one on the panel sees drags, the one on the parent sees resizes. StrongFocus lets
// the sheet take the focus that showModal gives it, so Escape reaches keyPressEvent.
BottomSheet::BottomSheet(QWidget *overlayParent, QWidget *content, Options options)
    : Overlay(overlayParent), opt_(options), content_(content) {
  setObjectName("sheetScrim");
  setAttribute(Qt::WA_StyledBackground, false);
  setFocusPolicy(Qt::StrongFocus);
  panel_ = new QFrame(this);
  panel_->setObjectName("sheetPanel");
  panel_->setProperty("kit", "sheet");
  auto *lay = new QVBoxLayout(panel_);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  if (opt_.handle) {
    auto *strip = new QWidget(panel_);
    strip->setObjectName("sheetHandleStrip");
    strip->setFixedHeight(22);
    auto *sv = new QVBoxLayout(strip);
    sv->setContentsMargins(0, 10, 0, 8);
    auto *bar = new QFrame(strip);
    bar->setObjectName("dragHandle");
    bar->setFixedSize(32, 4);
    sv->addWidget(bar, 0, Qt::AlignHCenter);
    lay->addWidget(strip);
  }
  content->setParent(panel_);
  lay->addWidget(content);
  panel_->installEventFilter(this);
  overlayParent->installEventFilter(this);
}

int BottomSheet::maxPanelHeight() const {
  return std::max(1, static_cast<int>(parentWidget()->height() * opt_.maxHeightFactor));
}

int BottomSheet::panelHeight() const { return panel_->height(); }

int BottomSheet::floorHeight() const {
  if (opt_.minHeightFactor <= 0) return 1;
  return std::max(1, static_cast<int>(parentWidget()->height() * opt_.minHeightFactor));
}

void BottomSheet::relayout() { place(); }

void BottomSheet::place() {
  QWidget *p = parentWidget();
  setGeometry(0, 0, p->width(), p->height());
  const int w = std::min(p->width(), opt_.maxWidth);
  const int limit = maxPanelHeight();
  // A content of fixed height is as tall as it says (a scroll area's height for width
  // would be its inner list's); the handle's strip comes on top.
  int want = content_->minimumHeight() == content_->maximumHeight() ? content_->minimumHeight()
             : content_->hasHeightForWidth()                         ? content_->heightForWidth(w)
                                                                      : content_->sizeHint().height();
  // Must equal the strip's fixed height set in the constructor, or the content would be laid out
  // too short or too tall.
  if (opt_.handle) want += 22;
  int h = std::min(want, limit);
  int drop = 0;
  if (userHeight_ >= 0) {
    // The floor is capped by the limit because std::clamp needs its lower bound not above the
    // upper one. In a host 800 high with a floor of 400, a dragged height of 300 gives h = 400 and
    // drop = 100, so the panel keeps its size and its top sits at 500.
    h = std::clamp(userHeight_, std::min(floorHeight(), limit), limit);
    // Below the floor the whole panel follows the pointer down.
    drop = std::max(0, h - userHeight_);
  }
  panel_->setGeometry((p->width() - w) / 2, p->height() - h + drop, w, h);
}

void BottomSheet::dismiss() {
  if (closing_) return;
  // Set before anything else, so that a dismiss called again from the steps below returns at once
  // and onClosed runs a single time.
  closing_ = true;
  if (nav_) nav_->removeOverlay(this);
  if (parentWidget()) parentWidget()->removeEventFilter(this);
  hide();
  // Before the callback, which may send it elsewhere on purpose.
  returnFocus();
  auto cb = std::move(onClosed_);
  emit closed();
  if (cb) cb();
  // Deferred because dismiss is called from the sheet's own event handlers, which still have to
  // return.
  deleteLater();
}

bool BottomSheet::eventFilter(QObject *o, QEvent *e) {
  if (o == parentWidget() && (e->type() == QEvent::Resize) && !closing_) place();
  if (o == panel_ && opt_.draggable) {
    // Dragging from the strip at the top of the panel.
    constexpr int kStrip = 48;
    switch (e->type()) {
      case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(e);
        if (me->button() == Qt::LeftButton && me->position().y() < kStrip) {
          // Global coordinates, because the panel moves or resizes under the pointer during the
          // drag and local ones would shift with it.
          dragStartY_ = static_cast<int>(me->globalPosition().y());
          dragStartHeight_ = panel_->height();
          return true;
        }
        break;
      }
      case QEvent::MouseMove: {
        if (dragStartY_ < 0) break;
        auto *me = static_cast<QMouseEvent *>(e);
        // Moving down makes the panel lower: started at 500 and pulled down by 80, the wanted
        // height is 420. The value is kept unclamped so that place can work out the drop and the
        // release can judge the pull.
        userHeight_ = dragStartHeight_ - (static_cast<int>(me->globalPosition().y()) - dragStartY_);
        place();
        return true;
      }
      case QEvent::MouseButtonRelease: {
        if (dragStartY_ < 0) break;
        // Pulled down by more than a third of its height (of the floor's, when it has
        // one and reached it): the sheet goes; otherwise it rests at the floor at least.
        const int base = opt_.minHeightFactor > 0 ? std::min(dragStartHeight_, floorHeight()) : dragStartHeight_;
        // Without a floor, a panel 600 high at the press closes when released below 400. With a
        // floor of 400 the base is 400, so it closes below 266.
        const bool close = userHeight_ >= 0 && userHeight_ < base * 2 / 3;
        dragStartY_ = -1;
        if (close) {
          dismiss();
        } else if (userHeight_ >= 0 && opt_.minHeightFactor > 0) {
          // Raising the stored height to the floor makes the drop in place zero again, so a panel
          // released slightly below the floor moves back up.
          userHeight_ = std::max(userHeight_, std::min(floorHeight(), maxPanelHeight()));
          place();
        }
        return true;
      }
      default:
        break;
    }
  }
  return QWidget::eventFilter(o, e);
}

// Presses that the panel and its children leave unhandled also arrive here, so the position is
// checked and only those on the scrim close the sheet.
void BottomSheet::mousePressEvent(QMouseEvent *e) {
  if (!panel_->geometry().contains(e->position().toPoint())) dismiss();
}

void BottomSheet::keyPressEvent(QKeyEvent *e) {
  if (e->key() == Qt::Key_Escape)
    dismiss();
  else
    QWidget::keyPressEvent(e);
}

void BottomSheet::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.fillRect(rect(), QColor(0, 0, 0, 0x52));
}

}  // namespace kit
