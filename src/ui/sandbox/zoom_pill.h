#pragma once
// The board card's zoom control: a rounded bar with a minus and a plus key.
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

class QToolButton;

namespace ui::sb {

inline constexpr std::array<double, 7> kBoardZoomSteps{0.8, 0.9, 1.0, 1.15, 1.3, 1.5, 1.75};

// The position of a zoom factor among the steps (the nearest step for a value between them).
int zoomStepIndex(double zoom);
// The step the zoom-out key goes to, or none at the smallest step.
std::optional<double> zoomOutStep(double zoom);
// The step the zoom-in key goes to, or none at the largest step or when the card cannot grow.
std::optional<double> zoomInStep(double zoom, bool canGrow);

class ZoomPill : public QWidget {
  Q_OBJECT
 public:
  // An empty action shows its key disabled.
  ZoomPill(std::function<void()> onOut, std::function<void()> onIn, const QString &tipOut, const QString &tipIn,
           QWidget *parent = nullptr);
  // The pill for a zoom factor: each key sets the next or previous step through setZoom.
  static ZoomPill *forZoom(double zoom, bool canGrow, const QString &tipOut, const QString &tipIn,
                           std::function<void(double)> setZoom, QWidget *parent = nullptr);

  // New actions for the two keys (an empty one disables its key).
  void setActions(std::function<void()> onOut, std::function<void()> onIn);

  QToolButton *outButton() const { return out_; }
  QToolButton *inButton() const { return in_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QToolButton *out_;
  QToolButton *in_;
  std::function<void()> onOut_, onIn_;
};

}  // namespace ui::sb
