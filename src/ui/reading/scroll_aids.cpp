#include "ui/reading/scroll_aids.h"

#include "ui/reading/bits.h"

#include <QApplication>
#include <QCursor>
#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui/app/app_state.h"
#include "ui/kit/icons.h"
#include "ui/theme/style.h"

namespace reading {

EdgeFlags edgeFlags(double p, double m) { return {p > 1, p < m - 1}; }

double edgeStepTarget(double p, double w, double m, int d) {
  return std::clamp(p + (d < 0 ? -1 : 1) * w * 0.66, 0.0, std::max(0.0, m));
}

std::optional<double> autoscrollTarget(double pixels, double minExtent, double maxExtent, double dy, double dt) {
  if (!(dt > 0) || std::abs(dy) <= 8) return std::nullopt;
  const double sign = dy < 0 ? -1 : 1;
  const double target = std::clamp(pixels + (std::abs(dy) - 8) * 14 * sign * dt, minExtent, maxExtent);
  if (target == pixels) return std::nullopt;
  return target;
}

// One end of the strip: a fade over the content and a small round arrow button.
class Edge : public QWidget {
 public:
  Edge(int direction, QWidget *parent) : QWidget(parent), dir_(direction) {
    setObjectName(direction < 0 ? "edgeLeft" : "edgeRight");
    button_ = new kit::IconButton(direction < 0 ? "chevron_left" : "chevron_right", QString(), this);
    button_->setFixedSize(30, 30);
    button_->setObjectName("edgeButton");
  }
  kit::IconButton *button() const { return button_; }
  static constexpr int kWidth = 64;

 protected:
  void resizeEvent(QResizeEvent *) override {
    const int x = dir_ < 0 ? 2 : width() - 32;
    button_->move(x, (height() - 30) / 2);
  }
  void paintEvent(QPaintEvent *) override {
    const theme::Theme &t = theme::current();
    QPainter p(this);
    QLinearGradient g(dir_ < 0 ? QPointF(0, 0) : QPointF(width(), 0), dir_ < 0 ? QPointF(width(), 0) : QPointF(0, 0));
    QColor c = theme::qcolor(t.scaffold);
    g.setColorAt(0, c);
    g.setColorAt(0.42, c);
    c.setAlpha(0);
    g.setColorAt(1, c);
    p.fillRect(rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::qcolor(t.scheme.outlineVariant), 1));
    p.setBrush(theme::qcolor(t.scheme.surface));
    p.drawEllipse(QRectF(button_->geometry()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  int dir_;
  kit::IconButton *button_;
};

EdgeScroll::EdgeScroll(QWidget *content, QWidget *parent) : QWidget(parent) {
  setObjectName("edgeScroll");
  area_ = new QScrollArea(this);
  area_->setFrameShape(QFrame::NoFrame);
  area_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area_->setWidgetResizable(false);
  area_->setWidget(content);
  area_->viewport()->installEventFilter(this);
  content->installEventFilter(this);
  for (QWidget *c : content->findChildren<QWidget *>()) c->installEventFilter(this);
  left_ = new Edge(-1, this);
  right_ = new Edge(1, this);
  left_->hide();
  right_->hide();
  connect(left_->button(), &QToolButton::clicked, this, [this] { step(-1); });
  connect(right_->button(), &QToolButton::clicked, this, [this] { step(1); });
  QScrollBar *bar = area_->horizontalScrollBar();
  connect(bar, &QScrollBar::valueChanged, this, &EdgeScroll::update);
  connect(bar, &QScrollBar::rangeChanged, this, &EdgeScroll::update);
  QTimer::singleShot(0, this, &EdgeScroll::update);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize EdgeScroll::sizeHint() const {
  const QWidget *c = area_->widget();
  return {200, c ? c->sizeHint().height() : 40};
}

void EdgeScroll::resizeEvent(QResizeEvent *) {
  area_->setGeometry(rect());
  if (QWidget *c = area_->widget()) c->resize(c->sizeHint().width(), height());
  left_->setGeometry(0, 0, Edge::kWidth, height());
  right_->setGeometry(width() - Edge::kWidth, 0, Edge::kWidth, height());
  update();
}

void EdgeScroll::update() {
  const QScrollBar *bar = area_->horizontalScrollBar();
  const EdgeFlags f = edgeFlags(bar->value(), bar->maximum());
  if (f == flags_ && left_->isVisible() == f.left && right_->isVisible() == f.right) return;
  flags_ = f;
  left_->setVisible(f.left);
  right_->setVisible(f.right);
  if (f.left) left_->raise();
  if (f.right) right_->raise();
  const L10n t = ui::App::instance() ? ui::App::instance()->t() : L10n();
  left_->button()->setToolTip(QString::fromStdString(t.scrollLeft()));
  right_->button()->setToolTip(QString::fromStdString(t.scrollRight()));
}

void EdgeScroll::animateTo(double target, int ms) {
  QScrollBar *bar = area_->horizontalScrollBar();
  if (instantMotion()) {
    bar->setValue(static_cast<int>(std::lround(target)));
    return;
  }
  if (!anim_) {
    anim_ = new QVariantAnimation(this);
    connect(anim_, &QVariantAnimation::valueChanged, this,
            [bar](const QVariant &v) { bar->setValue(static_cast<int>(std::lround(v.toDouble()))); });
  }
  anim_->stop();
  anim_->setDuration(ms);
  anim_->setEasingCurve(QEasingCurve::OutCubic);
  anim_->setStartValue(static_cast<double>(bar->value()));
  anim_->setEndValue(target);
  anim_->start();
}

void EdgeScroll::step(int d) {
  const QScrollBar *bar = area_->horizontalScrollBar();
  animateTo(edgeStepTarget(bar->value(), area_->viewport()->width(), bar->maximum(), d), 280);
}

void EdgeScroll::centreOn(int x) {
  const QScrollBar *bar = area_->horizontalScrollBar();
  const double target = std::clamp(x - area_->viewport()->width() / 2.0, 0.0, static_cast<double>(bar->maximum()));
  animateTo(target, 250);
}

bool EdgeScroll::eventFilter(QObject *, QEvent *e) {
  QScrollBar *bar = area_->horizontalScrollBar();
  switch (e->type()) {
    case QEvent::Wheel: {
      auto *w = static_cast<QWheelEvent *>(e);
      const int dy = w->angleDelta().y(), dx = w->angleDelta().x();
      if (dy == 0 || dx != 0) return false;
      // Wheel down moves right; at an end the enclosing list takes the wheel.
      if ((dy < 0 && bar->value() >= bar->maximum()) || (dy > 0 && bar->value() <= bar->minimum())) {
        w->ignore();
        return false;
      }
      bar->setValue(bar->value() - dy);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto *m = static_cast<QMouseEvent *>(e);
      if (m->button() == Qt::LeftButton) {
        dragX_ = static_cast<int>(m->globalPosition().x());
        dragStart_ = bar->value();
        dragged_ = false;
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto *m = static_cast<QMouseEvent *>(e);
      if (dragX_ < 0 || !(m->buttons() & Qt::LeftButton)) return false;
      const int dx = static_cast<int>(m->globalPosition().x()) - dragX_;
      if (std::abs(dx) > 4) dragged_ = true;
      if (dragged_) {
        bar->setValue(dragStart_ - dx);
        return true;
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      const bool wasDrag = dragged_;
      dragX_ = -1;
      dragged_ = false;
      return wasDrag;  // a drag is not a click on the pill under it
    }
    default: return false;
  }
}

// The mark at the autoscroll origin.
class AutoscrollMark : public QWidget {
 public:
  explicit AutoscrollMark(QWidget *parent) : QWidget(parent) {
    setObjectName("autoscrollMark");
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(30, 30);
    hide();
  }

 protected:
  void paintEvent(QPaintEvent *) override {
    const theme::ColorScheme &s = theme::current().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c(width() / 2.0, height() / 2.0);
    const double r = width() / 2.0 - 1;
    QColor fill = theme::qcolor(s.surface);
    fill.setAlphaF(0.92f);
    QColor ring = theme::qcolor(s.onSurface);
    ring.setAlphaF(0.55f);
    QColor ink = theme::qcolor(s.onSurface);
    ink.setAlphaF(0.85f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(c, r, r);
    p.setPen(QPen(ring, 1.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    for (int sgn : {-1, 1}) {
      QPainterPath tri;
      tri.moveTo(c.x(), c.y() + sgn * (r - 4));
      tri.lineTo(c.x() - 4, c.y() + sgn * (r - 9));
      tri.lineTo(c.x() + 4, c.y() + sgn * (r - 9));
      tri.closeSubpath();
      p.drawPath(tri);
    }
    p.drawEllipse(c, 1.6, 1.6);
  }
};

MiddleClickScroll::MiddleClickScroll(QAbstractScrollArea *area) : QObject(area), area_(area) {
  mark_ = new AutoscrollMark(area);
  ticker_ = new QTimer(this);
  ticker_->setInterval(16);
  connect(ticker_, &QTimer::timeout, this, [this] {
    // Hover moves reach no widget without mouse tracking: read the pointer directly.
    if (latched_) cursor_ = QCursor::pos();
    tick(clock_.nsecsElapsed() / 1000);
  });
  qApp->installEventFilter(this);
}

MiddleClickScroll::~MiddleClickScroll() {
  if (qApp) qApp->removeEventFilter(this);
}

bool MiddleClickScroll::inside(QObject *o) const {
  if (!area_ || !o->isWidgetType()) return false;
  auto *w = static_cast<QWidget *>(o);
  return w == area_ || area_->isAncestorOf(w);
}

void MiddleClickScroll::start(QPoint global, QPoint local) {
  origin_ = global;
  cursor_ = global;
  lastTick_ = 0;
  mark_->move(local - QPoint(15, 15));
  mark_->show();
  mark_->raise();
  if (!ticker_->isActive()) {
    clock_.start();
    ticker_->start();
  }
}

void MiddleClickScroll::stop() {
  ticker_->stop();
  origin_.reset();
  pressed_ = latched_ = false;
  mark_->hide();
}

void MiddleClickScroll::tick(qint64 elapsedUs) {
  if (!origin_ || !area_) return;
  const double dt = lastTick_ != 0 ? (elapsedUs - lastTick_) / 1e6 : 0;
  lastTick_ = elapsedUs;
  if (!(dt > 0)) return;
  QScrollBar *bar = area_->verticalScrollBar();
  const auto target = autoscrollTarget(bar->value(), bar->minimum(), bar->maximum(), cursor_.y() - origin_->y(), dt);
  if (target) bar->setValue(static_cast<int>(std::lround(*target)));
}

bool MiddleClickScroll::eventFilter(QObject *o, QEvent *e) {
  switch (e->type()) {
    case QEvent::MouseButtonPress: {
      if (latched_) {
        stop();
        return false;
      }
      auto *m = static_cast<QMouseEvent *>(e);
      if (!inside(o) || m->button() != Qt::MiddleButton || m->device()->type() != QInputDevice::DeviceType::Mouse)
        return false;
      pressed_ = true;
      const QPoint g = m->globalPosition().toPoint();
      start(g, area_->mapFromGlobal(g));
      return true;
    }
    case QEvent::MouseMove: {
      auto *m = static_cast<QMouseEvent *>(e);
      if (pressed_ || latched_) cursor_ = m->globalPosition().toPoint();
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto *m = static_cast<QMouseEvent *>(e);
      if (!pressed_ || m->button() != Qt::MiddleButton) return false;
      pressed_ = false;
      const QPoint g = m->globalPosition().toPoint();
      if (origin_ && std::hypot(g.x() - origin_->x(), g.y() - origin_->y()) < 8) {
        latched_ = true;
        cursor_ = g;
      } else {
        stop();
      }
      return true;
    }
    default: return false;
  }
}

}  // namespace reading
