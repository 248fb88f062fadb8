#include "ui/kit/first_frame.h"

#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace kit {

namespace {

class FirstFrame : public QObject {
 public:
  FirstFrame(QWidget *w, std::function<void()> cb) : QObject(w), cb_(std::move(cb)) { w->installEventFilter(this); }

 protected:
  bool eventFilter(QObject *o, QEvent *e) override {
    if (e->type() == QEvent::Paint && !fired_) {
      fired_ = true;
      o->removeEventFilter(this);
      // The paint is still in progress here; the callback comes once it has been flushed.
      QTimer::singleShot(0, parent(), [cb = std::move(cb_)] {
        if (cb) cb();
      });
      deleteLater();
    }
    return false;
  }

 private:
  std::function<void()> cb_;
  bool fired_ = false;
};

}  // namespace

void afterFirstFrame(QWidget *w, std::function<void()> callback) { new FirstFrame(w, std::move(callback)); }

}  // namespace kit
