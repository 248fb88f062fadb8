/*
 * Keeps a stack of pages, each with a callback for its result, beside a list of open sheets marked
 * with the page depth they were opened at. Push and pop change that depth and then show or hide
 * the sheets to match. Pages that leave are removed and deleted here, while sheets are only
 * tracked.
 */
#include "ui/kit/navigator.h"

#include "ui/kit/overlay.h"

namespace kit {

Navigator::Navigator(QWidget *parent) : QStackedWidget(parent) { setObjectName("navigator"); }

Navigator::~Navigator() = default;

void Navigator::push(QWidget *page, ResultFn onResult) {
  addWidget(page);
  routes_.push_back({page, std::move(onResult)});
  setCurrentWidget(page);
  // Needs the new route in place, since depth() counts the routes.
  syncOverlays();
  emit stackChanged();
}

void Navigator::replace(QWidget *page, ResultFn onResult) {
  if (routes_.empty()) {
    push(page, std::move(onResult));
    return;
  }
  // One route goes and one comes, so the depth ends as it was and open sheets keep their state.
  Route old = std::move(routes_.back());
  routes_.pop_back();
  addWidget(page);
  routes_.push_back({page, std::move(onResult)});
  setCurrentWidget(page);
  if (old.page) {
    removeWidget(old.page);
    old.page->deleteLater();
  }
  if (old.onResult) old.onResult(std::any{});
  emit stackChanged();
}

bool Navigator::canPop() const { return topOverlay() != nullptr || routes_.size() > 1; }

bool Navigator::pop(std::any result) {
  if (Overlay *sheet = topOverlay()) {
    // The result passed to pop is dropped when a sheet takes the call.
    sheet->dismiss();
    return true;
  }
  if (routes_.size() <= 1) return false;
  removeTop(std::move(result));
  return true;
}

void Navigator::removeTop(std::any result) {
  Route r = std::move(routes_.back());
  routes_.pop_back();
  // The page below is made current before the old one is removed, so the stack does not pick one
  // itself.
  if (!routes_.empty() && routes_.back().page) setCurrentWidget(routes_.back().page);
  if (r.page) {
    removeWidget(r.page);
    // Deletion waits for the event loop, as the page's own code may have called pop.
    r.page->deleteLater();
  }
  syncOverlays();
  emit stackChanged();
  // Runs last, so the callback finds the stack settled and may push or pop again.
  if (r.onResult) r.onResult(std::move(result));
}

QWidget *Navigator::top() const { return routes_.empty() ? nullptr : routes_.back().page.data(); }

QWidget *Navigator::pageAt(int i) const {
  return i >= 0 && i < depth() ? routes_[static_cast<size_t>(i)].page.data() : nullptr;
}

void Navigator::addOverlay(Overlay *sheet) { overlays_.push_back({sheet, depth()}); }

void Navigator::removeOverlay(Overlay *sheet) {
  // Entries whose sheet is already destroyed go as well.
  std::erase_if(overlays_, [sheet](const Layer &o) { return !o.sheet || o.sheet == sheet; });
}

Overlay *Navigator::topOverlay() const {
  for (auto it = overlays_.rbegin(); it != overlays_.rend(); ++it)
    if (it->sheet && !it->sheet->isClosing() && it->depth == depth()) return it->sheet;
  return nullptr;
}

void Navigator::syncOverlays() {
  for (const Layer &o : overlays_) {
    if (!o.sheet || o.sheet->isClosing()) continue;
    o.sheet->setVisible(o.depth == depth());
    // Raising in opening order leaves the newest sheet on top.
    if (o.depth == depth()) o.sheet->raise();
  }
}

Navigator *Navigator::of(const QWidget *w) {
  for (const QWidget *p = w; p; p = p->parentWidget()) {
    if (auto *n = qobject_cast<Navigator *>(const_cast<QWidget *>(p))) return n;
    // A sheet lives beside the pages, as a child of the navigator's parent.
    if (auto *s = qobject_cast<const Overlay *>(p)) {
      if (s->navigator()) return s->navigator();
    }
  }
  return nullptr;
}

}  // namespace kit
