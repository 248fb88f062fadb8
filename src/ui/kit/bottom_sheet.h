#pragma once
// Modal bottom sheets: a scrim over the host and a panel rising from its bottom edge. The
// panel can be dragged by its top strip: up and down between its natural height and the
// limit, and far enough down to close. A tap on the scrim, Escape, a downward fling and
// Navigator::pop all close it the same way, so onClosed runs in every case.
#include <QPointer>
#include <QWidget>
#include <functional>

#include "ui/kit/overlay.h"

class QFrame;
class QVBoxLayout;

namespace kit {

class Navigator;

struct SheetOptions {
  double maxHeightFactor = 0.9;  // of the host's height
  // A drag down stops at this share of the host's height; pulled on past it, the sheet
  // follows the pointer down and closes. 0: no floor.
  double minHeightFactor = 0;
  int maxWidth = 720;
  bool draggable = true;
  // A drag handle (a short bar) centred in a strip above the content.
  bool handle = false;
};

class BottomSheet : public Overlay {
  Q_OBJECT
 public:
  using Options = SheetOptions;

  // Opens content over host's navigator (or over host's window when it has none).
  static BottomSheet *showModal(QWidget *host, QWidget *content, std::function<void()> onClosed = {},
                                SheetOptions options = SheetOptions());
  static BottomSheet *showModal(QWidget *host, QWidget *content, std::function<void()> onClosed, double maxHeightFactor);

  void dismiss() override;
  bool isClosing() const override { return closing_; }
  Navigator *navigator() const override { return nav_; }
  QWidget *content() const { return content_; }
  QFrame *panel() const { return panel_; }
  // Panel height now and its limit, in pixels.
  int panelHeight() const;
  int maxPanelHeight() const;
  // The lowest height a drag leaves the panel at (1 without a floor).
  int floorHeight() const;
  // Called when the content's wanted height changes.
  void relayout();

 signals:
  void closed();

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void keyPressEvent(QKeyEvent *e) override;
  void paintEvent(QPaintEvent *e) override;

 private:
  BottomSheet(QWidget *overlayParent, QWidget *content, Options options);
  void place();

  Options opt_;
  QPointer<Navigator> nav_;
  QFrame *panel_ = nullptr;
  QWidget *content_ = nullptr;
  std::function<void()> onClosed_;
  bool closing_ = false;
  int dragStartY_ = -1;
  int dragStartHeight_ = 0;
  int userHeight_ = -1;  // set by dragging
};

}  // namespace kit
