#include "ui/kit/wrap_label.h"

#include <QEvent>

namespace kit {

WrapLabel::Shape WrapLabel::shape() const {
  return {text(), font(), contentsMargins(), margin(), indent(), alignment(), textFormat(), wordWrap()};
}

int WrapLabel::heightForWidth(int w) const {
  Shape now = shape();
  if (!known_ || !(now == shape_)) {
    shape_ = std::move(now);
    answers_.fill({-1, 0});
    known_ = true;
  }
  for (const auto &[width, height] : answers_)
    if (width == w) return height;
  const int h = QLabel::heightForWidth(w);
  answers_[next_] = {w, h};
  next_ = (next_ + 1) % answers_.size();
  return h;
}

void WrapLabel::changeEvent(QEvent *e) {
  // A style sheet may change what the text is laid out with.
  if (e->type() == QEvent::FontChange || e->type() == QEvent::StyleChange ||
      e->type() == QEvent::LayoutDirectionChange)
    known_ = false;
  QLabel::changeEvent(e);
}

}  // namespace kit
