#pragma once
// The calculators screen: three groups of tabs under a group selector and a scrollable tab
// bar, each group in its accent colour; and the screens that show one calculator alone.
#include <QAbstractButton>
#include <QColor>
#include <QScrollArea>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "calc/screen_model.h"
#include "l10n/l10n.h"

class QHBoxLayout;
class QStackedWidget;

namespace kit {
class AppBar;
class IconButton;
class SegmentedButton;
}  // namespace kit

namespace ui::calc {

// The group's tint over the calculators' body: kTint of the accent at the top, gone at
// kTintReach of the body's height; tintedPage is the page colour under it at a height y.
inline constexpr double kTint = 0.10, kTintReach = 0.35;
QColor tintedPage(QColor page, QColor accent, double y, double height);

// One tab of the bar: the icon above the title, the indicator under the chosen one.
class TabButton : public QAbstractButton {
  Q_OBJECT
 public:
  TabButton(const char *icon, QWidget *parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  const char *icon_;
};

// The scrollable row of tabs; it can be dragged sideways.
class TabStrip : public QScrollArea {
  Q_OBJECT
 public:
  explicit TabStrip(QWidget *parent = nullptr);
  void setTabs(const std::vector<std::pair<const char *, QString>> &tabs);
  void setTitles(const QStringList &titles);
  int current() const { return current_; }
  void setCurrent(int i);
  int count() const { return static_cast<int>(buttons_.size()); }
  TabButton *button(int i) const { return buttons_.at(size_t(i)); }
  // Whether tabs lie hidden past the left and the right edge; a fade over that edge
  // shows it.
  bool moreLeft() const;
  bool moreRight() const;
  // The colour the strip lies on, for its fades to end in; the page's colour without one.
  void setBackdrop(std::function<QColor()> backdrop);
  void updateFades() { placeFades(); }

 signals:
  void currentChanged(int index);

 protected:
  // A vertical wheel or trackpad swipe scrolls the row sideways.
  void wheelEvent(QWheelEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void changeEvent(QEvent *e) override;

 private:
  void placeFades();
  QWidget *fadeLeft_ = nullptr;
  QWidget *fadeRight_ = nullptr;
  std::function<QColor()> backdrop_;
  QWidget *row_;
  QHBoxLayout *lay_;
  std::vector<TabButton *> buttons_;
  int current_ = 0;
};

class CalcScreen : public QWidget {
  Q_OBJECT
 public:
  explicit CalcScreen(QWidget *parent = nullptr);
  int group() const { return group_; }
  void setGroup(int group);
  int currentTab() const;
  void setCurrentTab(int index);
  // The page of a tab of the shown group; made when first needed.
  QWidget *page(int index);
  TabStrip *tabs() const { return strip_; }
  kit::SegmentedButton *groups() const { return groups_; }
  // The report's place text for the current tab ("Calculators: Timer").
  std::string remarkPlace() const;
  void refresh();

 protected:
  void paintEvent(QPaintEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  void report();
  QColor accent() const;
  QColor stripBackdrop() const;
  kit::AppBar *bar_;
  kit::IconButton *report_;
  kit::SegmentedButton *groups_;
  TabStrip *strip_;
  QStackedWidget *pages_;
  QWidget *body_;
  int group_ = 0;
};

// A screen around one calculator tab, with the title and the report button.
class SoloCalcScreen : public QWidget {
  Q_OBJECT
 public:
  SoloCalcScreen(std::string id, std::function<std::string(const L10n &)> title, QWidget *child, bool dark,
                 QWidget *parent = nullptr);
  const std::string &id() const { return id_; }
  QWidget *child() const { return child_; }
  std::string place() const;
  void refresh();

 private:
  std::string id_;
  std::function<std::string(const L10n &)> title_;
  QWidget *child_;
  bool dark_;
  kit::AppBar *bar_;
  kit::IconButton *report_;
};

// The bit calculator on a screen of its own.
QWidget *makeBitsScreen();

}  // namespace ui::calc
