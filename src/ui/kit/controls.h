#pragma once
// The small controls every screen uses: chips, segmented buttons, a switch, a switch row,
// a slider with its value label and a pill button.
#include <QAbstractButton>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <vector>

class QButtonGroup;
class QLabel;
class QSlider;

namespace kit {

// A chip: choice chips act as one-of-many, filter chips as independent toggles with a check.
class Chip : public QPushButton {
  Q_OBJECT
 public:
  enum class Kind { choice, filter, action };
  Chip(const QString &label, Kind kind, QWidget *parent = nullptr);
  Kind kind() const { return kind_; }

 private:
  void refreshLabel();
  QString label_;
  Kind kind_;
};

// A wrapping row of chips: choice chips keep exactly one (or no) chip selected, filter
// chips any number. changed is sent only when the user chooses.
class ChipGroup : public QWidget {
  Q_OBJECT
 public:
  ChipGroup(const QStringList &labels, Chip::Kind kind, QWidget *parent = nullptr);
  int count() const { return static_cast<int>(chips_.size()); }
  Chip *chip(int i) const { return chips_.at(static_cast<size_t>(i)); }
  void setSelected(int index, bool on = true);
  std::vector<int> selected() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 signals:
  void changed();

 private:
  QButtonGroup *group_;
  std::vector<Chip *> chips_;
};

// One-of-many segments in a row; selected(i) is sent only when the user chooses.
class SegmentedButton : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedButton(const QStringList &labels, QWidget *parent = nullptr);
  void setSelected(int index);
  int selectedIndex() const;
  int count() const { return static_cast<int>(buttons_.size()); }
  QAbstractButton *button(int i) const { return buttons_.at(static_cast<size_t>(i)); }
  void setLabels(const QStringList &labels);

 signals:
  void selected(int index);

 private:
  QButtonGroup *group_;
  std::vector<QAbstractButton *> buttons_;
};

// An on/off switch drawn in the theme's colours.
class Switch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit Switch(QWidget *parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;
};

// A list row with a title, an optional subtitle and a switch at the right; the whole row
// toggles it.
class SwitchRow : public QWidget {
  Q_OBJECT
 public:
  SwitchRow(const QString &title, const QString &subtitle, QWidget *parent = nullptr);
  void setChecked(bool on);
  bool isChecked() const;
  void setTexts(const QString &title, const QString &subtitle);
  Switch *toggle() const { return switch_; }

 signals:
  void toggled(bool on);

 protected:
  void mouseReleaseEvent(QMouseEvent *e) override;

 private:
  Switch *switch_;
  QLabel *title_, *subtitle_;
};

// A slider over [min, max] in a number of equal divisions, with a label showing the value.
// valueChanged is sent on every change the user makes, also while dragging.
class ValueSlider : public QWidget {
  Q_OBJECT
 public:
  ValueSlider(double min, double max, int divisions, QWidget *parent = nullptr);
  void setValue(double v);
  double value() const;
  void setFormatter(std::function<QString(double)> f);
  QSlider *slider() const { return slider_; }
  QLabel *label() const { return label_; }

 signals:
  void valueChanged(double v);

 private:
  double at(int step) const;
  void refreshLabel();
  double min_, max_;
  int divisions_;
  QSlider *slider_;
  QLabel *label_;
  std::function<QString(double)> format_;
};

// A stadium-shaped button with an icon and a one-line label: filled (the one primary action)
// or neutral (tonal).
class Pill : public QPushButton {
  Q_OBJECT
 public:
  Pill(std::string_view icon, const QString &label, bool filled, QWidget *parent = nullptr);
  QSize sizeHint() const override;
  // The least width that shows the label without an ellipsis, and whether it has it.
  int wholeWidth() const;
  bool showsWholeLabel() const { return width() >= wholeWidth(); }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QString glyph_;
  bool filled_;
};

}  // namespace kit
