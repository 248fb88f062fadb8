#pragma once
// Figures of a section: the picture on a white box with its caption, and the full-screen
// page that zooms and pans it.
#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <memory>

class QSvgRenderer;
class QLabel;

namespace reading {

// A picture from a file: an SVG drawn as vectors, or a raster image. Invalid when the
// file is missing or cannot be read.
class Picture {
 public:
  explicit Picture(const QString &path);
  ~Picture();
  bool valid() const;
  bool svg() const { return svg_ != nullptr; }
  QSizeF naturalSize() const;
  void paint(QPainter &p, const QRectF &target) const;

 private:
  std::unique_ptr<QSvgRenderer> svg_;
  QPixmap pixmap_;
};

// The scale limits of the zoom-and-pan view: the smallest (and first) fits the whole
// image into the view, the largest is 5 times the scale at which it covers the view.
struct ZoomLimits {
  double min = 1, max = 5;
};
ZoomLimits zoomLimits(QSizeF image, QSizeF view);

class ZoomPanView : public QWidget {
  Q_OBJECT
 public:
  ZoomPanView(std::shared_ptr<Picture> picture, bool whiteBack, QWidget *parent = nullptr);
  double scale() const { return scale_; }
  ZoomLimits limits() const;
  // Zooms by factor around a point of the view.
  void zoomAt(QPointF at, double factor);

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;
  void wheelEvent(QWheelEvent *e) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseDoubleClickEvent(QMouseEvent *e) override;

 private:
  void fit();
  void clampOffset();
  std::shared_ptr<Picture> pic_;
  bool white_;
  double scale_ = 1;
  QPointF offset_;  // image origin in view coordinates
  QPointF dragFrom_;
  bool fitted_ = false;
};

// The full-screen page: black, a black app bar titled with the caption (or "Figure").
class FullscreenImage : public QWidget {
  Q_OBJECT
 public:
  FullscreenImage(const QString &fullPath, const QString &caption, QWidget *parent = nullptr);
  ZoomPanView *view() const { return view_; }
  QString title() const;

 private:
  QLabel *title_;
  ZoomPanView *view_;
};

// The figure in the reading list.
class Figure : public QWidget {
  Q_OBJECT
 public:
  // fullPath: the resolved file, or empty when the address was refused; shownPath: what
  // the "missing" line names.
  Figure(const QString &fullPath, const QString &shownPath, const QString &caption, std::function<void()> remark,
         QWidget *parent = nullptr);
  bool missing() const { return !pic_ || !pic_->valid(); }
  void openFullscreen();
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  // Enter or Space opens the zoom, as a click does.
  void keyPressEvent(QKeyEvent *e) override;
  void contextMenuEvent(QContextMenuEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  QRectF pictureRect(int w) const;
  int pictureHeight(int w) const;
  std::shared_ptr<Picture> pic_;
  QString fullPath_, caption_;
  std::function<void()> remark_;
  QLabel *missing_ = nullptr;
  QLabel *captionLabel_ = nullptr;
};

}  // namespace reading
