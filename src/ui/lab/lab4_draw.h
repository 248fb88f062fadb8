#pragma once
// Drawing helpers of the lab 4..7 pictures, the trend picture of the panels' plots and
// the one-wire logic trace. Geometry and decisions live in sandbox/lab4_panel_model.h.
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/theme/theme.h"

namespace sandbox_lab4 {

// Mixed into every lab 4..7 picture; colours come from the picture's scheme.
class Draw {
 public:
  explicit Draw(const theme::ColorScheme &scheme) : cs(scheme) {}
  theme::ColorScheme cs;

  QColor c(theme::Argb a) const { return QColor::fromRgba(a); }
  static QPen stroke(const QColor &color, double width);
  void box(QPainter &p, const QRectF &r, const QColor &fill, const QColor &border) const;
  void led(QPainter &p, QPointF centre, bool on, const QColor &color) const;
  // Angles in radians, 0 up, clockwise.
  void shaft(QPainter &p, QPointF centre, const QColor &color, double r, double angle,
             std::optional<double> arrow = std::nullopt, std::optional<QColor> arrowCol = std::nullopt) const;
  struct TextOpt {
    bool center = false;
    std::optional<QColor> color;
    std::optional<QString> family;
    bool right = false;
    std::optional<int> weight;  // CSS-style 100..900
  };
  void text(QPainter &p, const QString &text, QPointF at, double size, const TextOpt &o) const;
  void text(QPainter &p, const QString &t, QPointF at, double size) const { text(p, t, at, size, TextOpt{}); }
  static QFont font(double size, const std::optional<QString> &family = std::nullopt,
                    std::optional<int> weight = std::nullopt);
};

// Series colour by index, shared by curves and legends.
QColor seriesColor(size_t index, bool dark);
double seriesWidth(size_t index);
QColor plotBackground(bool dark);
inline constexpr const char *kMono = "DejaVu Sans Mono";

class TrendPainter {
 public:
  TrendPainter(std::vector<std::vector<double>> series, const theme::ColorScheme &scheme, bool dark, QString emptyText,
               std::optional<double> lo = std::nullopt, std::optional<double> hi = std::nullopt);
  void paint(QPainter &p, QSizeF size) const;

  std::vector<std::vector<double>> series;
  theme::ColorScheme colorScheme;
  bool dark;
  QString emptyText;
  std::optional<double> lo, hi;
};

class LogicTrace {
 public:
  LogicTrace(std::function<bool(int64_t)> level, int64_t from, int64_t to, QColor color,
             const theme::ColorScheme &scheme, bool dark, QString label,
             std::function<double(double)> analog = nullptr);
  void paint(QPainter &p, QSizeF size) const;

  std::function<bool(int64_t)> level;
  int64_t from, to;
  QColor color;
  theme::ColorScheme colorScheme;
  bool dark;
  QString label;
  std::function<double(double)> analog;
};

// Everything a logic trace without an analog overlay paints from at a size, its levels
// sampled where its painter samples them: two traces of the same look paint the same.
struct TraceLook {
  int64_t from = 0, to = 0;
  QString label;
  bool dark = false;
  QRgb color = 0, outline = 0, text = 0;
  QSize size;
  bool level = false;
  std::vector<char> levels;
  bool operator==(const TraceLook &) const = default;
};
// None for a trace with an analog overlay.
std::optional<TraceLook> traceLook(const LogicTrace &t, QSize size);

// A widget that paints with a painter function on every repaint.
class PaintBox : public QWidget {
 public:
  using Fn = std::function<void(QPainter &, QSizeF)>;
  explicit PaintBox(Fn fn, QWidget *parent = nullptr) : QWidget(parent), fn_(std::move(fn)) {}
  void setPainter(Fn fn) {
    fn_ = std::move(fn);
    update();
  }
  // A painter that draws what is on screen already: no repaint.
  void swapPainter(Fn fn) { fn_ = std::move(fn); }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  Fn fn_;
};

}  // namespace sandbox_lab4
