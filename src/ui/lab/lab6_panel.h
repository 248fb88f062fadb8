#pragma once
// The lab-6 sections of the lab 4..7 side panel (keypad, DHT22, MPU6050, buzzer): the
// rows of the Qt-free model drawn with the panel's helpers, plus the key tiles and the
// logic traces. Every edit goes through the panel's set path.
#include <QColor>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "sandbox/panels/lab6_panel.h"
#include "ui/lab/lab4_panel.h"

class QVBoxLayout;

namespace sandbox_lab4 {

// One key of the panel's grid: a tap, or a long press that latches; fill and border ease
// to their new look over 200 ms.
class KeyTile : public QWidget {
 public:
  static constexpr int kLongPressMs = 500;
  static constexpr int kAnimMs = 200;
  KeyTile(QString label, QColor accent, std::function<void(bool longPress)> press, QWidget *parent = nullptr);
  void show(const sandbox_lab6::Tile &tile, bool dark);

  // What is drawn now (tests).
  QColor fill() const { return fill_; }
  QColor border() const { return border_; }
  double borderWidth() const { return width_; }

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  // Space or Enter taps the key; with Shift they stand for the long press that latches.
  void keyPressEvent(QKeyEvent *e) override;

 private:
  void animateTo(QColor fill, QColor border, double width);
  QString label_;
  QColor accent_;
  std::function<void(bool)> press_;
  QTimer hold_;
  bool held_ = false;
  QColor fill_, border_, text_;
  double width_ = 1;
  QColor fromFill_, fromBorder_, toFill_, toBorder_;
  double fromWidth_ = 1, toWidth_ = 1;
  bool shown_ = false;
  QVariantAnimation anim_;
};

class Lab6Panels {
 public:
  // The section widget of the current lab-6 stand.
  static Lab4Section *lab6Body(Lab4Panel &panel, const QColor &accent);
  // A labelled slider with its value text in a 70-wide box at the right.
  static QWidget *slider(Lab4Panel &panel, const QString &label, int divisions, const QString &value,
                         const QColor &accent, double at, double min, double max, std::function<void(double)> onChange);
  // A logic trace 96 high across the panel, 6 below the previous entry.
  static QWidget *trace(const sandbox_lab6::Trace &t, const QColor &color);
};

}  // namespace sandbox_lab4
