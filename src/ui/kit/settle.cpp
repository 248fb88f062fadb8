#include "ui/kit/settle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLayout>

namespace kit {

void showAdded(QLayout *layout) {
  if (!layout || !layout->parentWidget() || !layout->parentWidget()->isVisible()) return;
  for (int i = 0; i < layout->count(); ++i) {
    QWidget *w = layout->itemAt(i)->widget();
    // A widget hidden on purpose stays hidden.
    if (w && w->isHidden() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide)) w->show();
  }
}

namespace {

class LayoutRequests : public QObject {
 public:
  int seen = 0;

 protected:
  bool eventFilter(QObject *, QEvent *e) override {
    if (e->type() == QEvent::LayoutRequest) ++seen;
    return false;
  }
};

}  // namespace

void settleLayouts() {
  // A round delivers the requests posted before it; those it posts wait for the next one.
  LayoutRequests requests;
  QCoreApplication::instance()->installEventFilter(&requests);
  for (int round = 0; round < 16; ++round) {
    const int before = requests.seen;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (requests.seen == before) break;
  }
  QCoreApplication::instance()->removeEventFilter(&requests);
}

}  // namespace kit
