#include "ui/widgets/with_close_button.h"

#include <QCoreApplication>
#include <QFrame>
#include <QGridLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/kit/icons.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/navigator.h"

namespace ui::widgets {

WithCloseButton::WithCloseButton(QWidget *content, QWidget *parent) : QWidget(parent), content_(content) {
  setObjectName("withCloseButton");
  auto *col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // Tab reaches the options before the close button above them.
  content->setParent(this);
  auto *strip = new QWidget(this);
  strip->setObjectName("sheetStrip");
  strip->setProperty(kit::kTabLast, true);
  strip->setFixedHeight(kStripHeight);
  auto *grid = new QGridLayout(strip);
  grid->setContentsMargins(8, 4, 8, 4);
  auto *handle = new QFrame(strip);
  handle->setObjectName("dragHandle");
  handle->setFixedSize(32, 4);
  grid->addWidget(handle, 0, 0, Qt::AlignCenter);
  // The toolkit's own text for a close button, in the application's language.
  close_ = new kit::IconButton("close", QCoreApplication::translate("QPlatformTheme", "Close"), strip);
  close_->setObjectName("sheetClose");
  grid->addWidget(close_, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
  connect(close_, &QToolButton::clicked, this, [this] {
    if (auto *nav = kit::Navigator::of(this)) nav->pop();
  });
  col->addWidget(strip);
  col->addWidget(content, 1);
}

}  // namespace ui::widgets

namespace ui::widgets {

int WithCloseButton::heightForWidth(int w) const {
  const QWidget *inner = content_;
  int extra = 0;
  if (auto *scroll = qobject_cast<const QScrollArea *>(content_); scroll && scroll->widget()) {
    inner = scroll->widget();
    extra = 2 * scroll->frameWidth();
  }
  const int h = inner->hasHeightForWidth() ? inner->heightForWidth(w) : inner->sizeHint().height();
  return kStripHeight + extra + std::max(h, 0);
}

}  // namespace ui::widgets
