#pragma once
// The catalogue as a side column: all 29 stands in order, each a collapsible group of its
// examples. A header switches to its stand, a tile loads its example.
#include <QAbstractButton>
#include <QScrollArea>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "sandbox/examples/examples.h"
#include "ui/theme/theme.h"

class QLabel;
class QToolButton;
class QVBoxLayout;
class QVariantAnimation;

namespace ui::sb {

// One example of a group; a selected tile is tinted and carries a wide accent bar.
class ExampleTile : public QAbstractButton {
  Q_OBJECT
 public:
  ExampleTile(const QString &title, bool selected, theme::Argb accent, std::function<void()> onTap,
              QWidget *parent = nullptr);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  QRect textRect(int width) const;
  QFont titleFont() const;
  bool selected_;
  theme::Argb accent_;
};

// A stand's header: its icon and name, the example count while collapsed and the
// expand button. The stand's hint shows after the pointer rests on it.
// Where a header's stand hint goes, all in global pixels: beside the header, right of it and
// centred on it, so it never covers the header's own example tiles below; where the window
// leaves no room there (the narrow sheet), just above the header. It keeps off the rects
// in `avoid` (the Run and Step bar), moving down past them or else up above them, so that a
// click aimed there is not caught by the hint.
QPoint standHintPlace(const QRect &header, const QSize &tip, const QRect &window, const std::vector<QRect> &avoid = {});

class StandHeader : public QWidget {
  Q_OBJECT
  Q_PROPERTY(qreal tint READ tint WRITE setTint)
  Q_PROPERTY(qreal turn READ turn WRITE setTurn)
 public:
  StandHeader(const L10n &l10n, sandbox::Stand stand, bool current, bool open, int count, std::function<void()> onTap,
              std::function<void()> onToggle, QWidget *parent = nullptr);
  void setState(bool current, bool open);
  bool current() const { return current_; }
  bool open() const { return open_; }
  sandbox::Stand stand() const { return stand_; }
  QToolButton *expandButton() const { return expand_; }
  QLabel *countLabel() const { return count_; }
  QLabel *nameLabel() const { return name_; }
  qreal tint() const { return tint_; }
  void setTint(qreal t);
  qreal turn() const { return turn_; }
  void setTurn(qreal t);
  // Shows the stand hint at standHintPlace.
  void showHint();

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  // Enter or Space picks the stand, as a tap does.
  void keyPressEvent(QKeyEvent *e) override;
  bool event(QEvent *e) override;

 private:
  void applyTexts();
  Lang lang_;
  sandbox::Stand stand_;
  bool current_;
  bool open_;
  theme::Argb color_;
  std::function<void()> onTap_;
  std::function<void()> onToggle_;
  qreal tint_;
  qreal turn_;
  QLabel *name_;
  QLabel *count_;
  QToolButton *expand_;
  QVariantAnimation *tintAnim_;
  QVariantAnimation *turnAnim_;
};

class ExamplesColumn : public QScrollArea {
  Q_OBJECT
 public:
  static constexpr int kWidth = 270;  // in the wide layouts
  using StandFn = std::function<void(sandbox::Stand)>;
  using ExampleFn = std::function<void(const sandbox::SandboxExample &)>;

  // top: placed first in the column (the practicum's task list); may be null.
  ExamplesColumn(const L10n &l10n, sandbox::Stand stand, std::optional<std::string> exampleId, StandFn onStand,
                 ExampleFn onExample, QWidget *top = nullptr, QWidget *parent = nullptr);

  // The screen's rebuild after a change: a new current stand opens its group too.
  void refresh(sandbox::Stand stand, const std::optional<std::string> &exampleId);
  // Puts a view first in the column in place of the one there (null removes it).
  void setTop(QWidget *top);
  QWidget *top() const { return top_; }

  bool isOpen(sandbox::Stand stand) const { return open_.count(stand) > 0; }
  const std::set<sandbox::Stand> &openStands() const { return open_; }
  // A column built afresh (the screen's rebuild on a stand change) takes back the groups
  // the old one had open and its scroll position, without animating.
  void restoreView(const std::set<sandbox::Stand> &open, int scroll);
  StandHeader *header(sandbox::Stand stand) const;
  // The tiles of an expanded group, in catalogue order; none while collapsed.
  std::vector<ExampleTile *> tiles(sandbox::Stand stand) const;
  sandbox::Stand stand() const { return stand_; }

 private:
  struct Group {
    StandHeader *header = nullptr;
    QWidget *body = nullptr;
    QVBoxLayout *bodyLayout = nullptr;
    std::vector<ExampleTile *> tiles;
    std::vector<sandbox::SandboxExample> examples;
    QVariantAnimation *anim = nullptr;
  };
  void setOpen(sandbox::Stand stand, bool open);
  void tapHeader(sandbox::Stand stand);
  void fillTiles(Group &g);
  void syncHeaders();
  Lang lang_;
  sandbox::Stand stand_;
  std::optional<std::string> exampleId_;
  StandFn onStand_;
  ExampleFn onExample_;
  QWidget *top_ = nullptr;
  QVBoxLayout *column_;
  std::set<sandbox::Stand> open_;
  std::map<sandbox::Stand, Group> groups_;
  std::optional<int> pendingScroll_;
};

}  // namespace ui::sb
