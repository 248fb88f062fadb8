/*
 * Places items from left to right at their hinted sizes and starts a new line when the next one
 * doesn't fit. A single routine, doLayout, does the wrapping both for measuring (heightForWidth)
 * and for placing (setGeometry), so the height reported and the actual lines agree. The layout
 * owns its items until takeAt hands them over.
 */
#include "ui/kit/flow_layout.h"

#include <QWidget>
#include <algorithm>
#include <utility>
#include <vector>

namespace kit {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpace_(hSpacing), vSpace_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem *item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem *item) { items_.append(item); }

// Gives null past the end, which is how QLayout's callers know to stop.
QLayoutItem *FlowLayout::itemAt(int index) const { return items_.value(index); }

QLayoutItem *FlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

int FlowLayout::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// Room for the widest and the tallest single item, so the layout can shrink to one item a line.
QSize FlowLayout::minimumSize() const {
  QSize s;
  for (const QLayoutItem *item : items_) s = s.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // One line of everything, which the parent narrows as it must.
  int w = 0, h = 0;
  for (const QLayoutItem *item : items_) {
    if (w > 0) w += hSpace_;
    w += item->sizeHint().width();
    h = std::max(h, item->sizeHint().height());
  }
  const QMargins m = contentsMargins();
  return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void FlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  doLayout(rect, true);
}

// Returns the height used, margins included; items move only when apply is set. A line is
// collected first and placed by flush, as centring needs its full width.
int FlowLayout::doLayout(const QRect &rect, bool apply) const {
  const QMargins m = contentsMargins();
  const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x(), y = area.y(), lineHeight = 0;
  std::vector<std::pair<QLayoutItem *, QRect>> line;  // the current line, placed from the left
  auto flush = [&] {
    if (apply && !line.empty()) {
      // QRect::right() is the last pixel inside, hence the 1. A line of 60 in an area of 100 is
      // shifted by 20 when centred.
      const int used = line.back().second.right() - area.x() + 1;
      const int shift = centered_ ? std::max(0, (area.width() - used) / 2) : 0;
      for (auto &[item, r] : line) item->setGeometry(r.translated(shift, 0));
    }
    line.clear();
  };
  for (QLayoutItem *item : items_) {
    // Asks for visibility relative to the parent, so items still count before the parent itself is
    // shown.
    if (item->widget() && !item->widget()->isVisibleTo(parentWidget())) continue;
    const QSize hint = item->sizeHint();
    int nextX = x + hint.width() + hSpace_;
    // With a width of 100, items of 40 and a gap of 8, the second ends at 88 and fits, while the
    // third would end at 136 and wraps. The first test keeps an item wider than the area from
    // leaving an empty line before it.
    if (x > area.x() && nextX - hSpace_ > area.right() + 1) {
      flush();
      x = area.x();
      y += lineHeight + vSpace_;
      nextX = x + hint.width() + hSpace_;
      lineHeight = 0;
    }
    line.emplace_back(item, QRect(QPoint(x, y), hint));
    x = nextX;
    lineHeight = std::max(lineHeight, hint.height());
  }
  flush();
  return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace kit
