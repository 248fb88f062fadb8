#pragma once
// Mouse aids for scrolling: arrows, wheel and drag on a horizontal strip (EdgeScroll),
// and the browsers' middle-button autoscroll on a vertical list (MiddleClickScroll).
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QAbstractScrollArea;
class QTimer;
class QVariantAnimation;

namespace reading {

// Whether the strip can move left and right at pixels p with maximum extent m.
struct EdgeFlags {
  bool left = false, right = false;
  bool operator==(const EdgeFlags &) const = default;
};
EdgeFlags edgeFlags(double p, double m);
// Where an arrow click of direction d (−1 or 1) moves a strip w wide.
double edgeStepTarget(double p, double w, double m, int d);

// The new position of an autoscrolling list, or none when it does not move: the pointer
// dy away from the origin, dt seconds since the last tick.
std::optional<double> autoscrollTarget(double pixels, double minExtent, double maxExtent, double dy, double dt);

class Edge;

class EdgeScroll : public QWidget {
  Q_OBJECT
 public:
  // content is put into a horizontal strip that scrolls without scroll bars.
  explicit EdgeScroll(QWidget *content, QWidget *parent = nullptr);
  QScrollArea *area() const { return area_; }
  EdgeFlags flags() const { return flags_; }
  void step(int d);
  // Brings x of the content to the middle of the strip, animated.
  void centreOn(int x);
  void update();
  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  void animateTo(double target, int ms);
  QScrollArea *area_;
  Edge *left_, *right_;
  EdgeFlags flags_;
  QVariantAnimation *anim_ = nullptr;
  int dragX_ = -1, dragStart_ = 0;
  bool dragged_ = false;
};

class MiddleClickScroll : public QObject {
  Q_OBJECT
 public:
  // Watches area (and everything inside it) for middle-button presses.
  explicit MiddleClickScroll(QAbstractScrollArea *area);
  ~MiddleClickScroll() override;
  bool active() const { return origin_.has_value(); }
  bool latched() const { return latched_; }
  void stop();
  // One frame of scrolling, elapsedUs since the ticker started (tests drive it directly).
  void tick(qint64 elapsedUs);
  void setCursor(QPoint global) { cursor_ = global; }

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void start(QPoint global, QPoint local);
  bool inside(QObject *o) const;
  QPointer<QAbstractScrollArea> area_;
  QWidget *mark_;
  QTimer *ticker_;
  QElapsedTimer clock_;
  std::optional<QPoint> origin_;
  QPoint cursor_;
  bool pressed_ = false, latched_ = false;
  qint64 lastTick_ = 0;
};

}  // namespace reading
