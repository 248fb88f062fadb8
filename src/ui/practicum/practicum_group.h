#pragma once
// The practicum's task list: a collapsible group with the solved count and a progress
// ring, one line per task in catalogue order. A tap on a line opens the task.
#include <QAbstractButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "practicum/task.h"
#include "ui/theme/theme.h"

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace base {
class PrefStore;
}

namespace ui::practicum {

// The practicum's accent: orange, a light and a dark variant.
theme::Argb accent(bool dark);

// One task line: the stand's icon, the title and, when solved, a green tick.
class TaskTile : public QAbstractButton {
  Q_OBJECT
 public:
  TaskTile(const ::practicum::PracticumTask &task, const L10n &l10n, bool current, bool solved,
           std::function<void()> onTap, QWidget *parent = nullptr);
  const ::practicum::PracticumTask &task() const { return task_; }
  bool current() const { return current_; }
  bool solved() const { return solved_; }
  void setState(bool current, bool solved);
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QFont titleFont() const;
  const ::practicum::PracticumTask &task_;
  Lang lang_;
  bool current_, solved_;
};

// The ring of solved tasks with the count in its middle.
class ProgressRing : public QWidget {
 public:
  ProgressRing(QWidget *parent = nullptr);
  void setCount(int solved, int all);
  int solved() const { return solved_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  int solved_ = 0, all_ = 1;
};

class PracticumGroup : public QWidget {
  Q_OBJECT
 public:
  using OpenFn = std::function<void(const ::practicum::PracticumTask &)>;
  // prefs: the store the solved list is loaded from when the group is first shown.
  PracticumGroup(const L10n &l10n, std::optional<std::string> openId, OpenFn onOpen, base::PrefStore *prefs,
                 QWidget *parent = nullptr);
  ~PracticumGroup() override;

  // The sandbox's open task changed: a new present id expands the group.
  void setOpenId(const std::optional<std::string> &openId);
  bool isOpen() const { return open_; }
  void toggle();
  // Carries the expanded state over from the group this one replaces, without animation.
  void keepOpen(bool open);
  QLabel *countLabel() const { return count_; }
  ProgressRing *ring() const { return ring_; }
  QToolButton *expandButton() const { return expand_; }
  const std::vector<TaskTile *> &tiles() const { return tiles_; }
  TaskTile *tile(const std::string &id) const;

 protected:
  void showEvent(QShowEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void refresh();
  void applyOpen(bool animate);
  Lang lang_;
  std::optional<std::string> openId_;
  OpenFn onOpen_;
  base::PrefStore *prefs_;
  bool open_;
  int listener_ = 0;
  QWidget *header_ = nullptr;
  QLabel *title_ = nullptr;
  QLabel *count_ = nullptr;
  ProgressRing *ring_ = nullptr;
  QToolButton *expand_ = nullptr;
  QWidget *body_ = nullptr;
  std::vector<TaskTile *> tiles_;
  QVariantAnimation *height_ = nullptr;
  QVariantAnimation *turn_ = nullptr;
  qreal turnAt_ = 0;
};

}  // namespace ui::practicum
