#include "ui/app_root.h"

#include <QVBoxLayout>

namespace ui {

AppRoot::AppRoot(QString dataDir, QWidget *parent) : QWidget(parent), dataDir_(std::move(dataDir)) {
  setObjectName("AppRoot");
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

}  // namespace ui
