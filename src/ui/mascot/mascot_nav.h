#pragma once
// The mascot navigator: the round mascot button floating in a bottom corner of the
// reading screens (or, with the mascot off, an app-bar button in its place) and the
// navigator sheet it opens: where the reader is, the neighbours or the section to
// continue, ten quick actions, the bookmarks and the tree of parts.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "ui/kit/icons.h"
#include "ui/reading/bits.h"
#include "ui/widgets/mascot_prefs.h"

class QLabel;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace base {
class Random;
}
namespace content {
class Repository;
struct Manifest;
struct Section;
}  // namespace content
namespace kit {
class BottomSheet;
class Navigator;
}  // namespace kit

namespace ui::mascot_nav {

using OpenFn = std::function<void(const content::Section &)>;
using SettingsFn = std::function<void()>;

// ---- placement ----

struct Insets {
  int left = 0, right = 0, bottom = 0;
};

// The corner of the floating button.
struct MascotLocation {
  bool left = false;
  static MascotLocation leftCorner() { return {true}; }
  static MascotLocation rightCorner() { return {false}; }
  std::string toString() const { return left ? "MascotLocation.left" : "MascotLocation.right"; }
  // The button's top-left corner in a page W × H whose body ends at B (above any
  // bottom bar), for a button w × h: 6 from the side and the bottom; where a centred
  // 940-wide column leaves no room beside it, above the bottom bar.
  QPoint place(int W, int H, Insets insets, int w, int h, int B) const;
  bool operator==(const MascotLocation &) const = default;
};

// ---- the two entry points ----

// The round mascot button; shows nothing while the mascot is off.
class MascotFab : public QAbstractButton {
  Q_OBJECT
 public:
  MascotFab(content::Repository &repo, const content::Section *current, OpenFn open, SettingsFn settings,
            QWidget *parent = nullptr);
  QSize sizeHint() const override;
  int diameter() const;
  // Opens the navigator sheet as a tap does.
  kit::BottomSheet *openSheet();

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  void refresh();
  content::Repository &repo_;
  const content::Section *current_;
  OpenFn open_;
  SettingsFn settings_;
  MascotPrefs prefs_;
};

// The app-bar button shown in the mascot's place while it is off.
class NavMenuButton : public kit::IconButton {
  Q_OBJECT
 public:
  NavMenuButton(content::Repository &repo, const content::Section *current, OpenFn open, SettingsFn settings,
                QWidget *parent = nullptr);
  kit::BottomSheet *openSheet();

 private:
  void refresh();
  content::Repository &repo_;
  const content::Section *current_;
  OpenFn open_;
  SettingsFn settings_;
};

// Keeps a floating button in the mascot's corner of its host page: on every resize of
// the host and every change of the mascot settings.
class MascotCorner : public QObject {
  Q_OBJECT
 public:
  // bottomBar: the page's bar along its bottom edge, if any.
  MascotCorner(QWidget *host, QWidget *button, QWidget *bottomBar = nullptr);
  MascotLocation location() const;
  void place();

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  QPointer<QWidget> host_, button_, bottomBar_;
};

// Puts a mascot button into host's corner; the host page keeps it.
MascotFab *installMascot(QWidget *host, content::Repository &repo, const content::Section *current, OpenFn open,
                         SettingsFn settings, QWidget *bottomBar = nullptr);

// Opens the navigator sheet over host's navigator. onClosed runs when it closes, however.
kit::BottomSheet *showNavigatorSheet(QWidget *host, const content::Section *current, OpenFn open, SettingsFn settings,
                                     content::Repository &repo, std::function<void()> onClosed = {});

// ---- the sheet's logic ----

enum class QuickKind { search, routes, random, trainer, calc, sandbox, pdfMain, pdfRegs, settings, move };

// The quick actions in order; the corner switch only while the mascot is shown.
std::vector<QuickKind> quickActions(bool mascotEnabled);
// Columns of the quick-action grid at a width and text scale, for n actions; a tile is
// never narrower than minTile, the room its widest title asks for.
int quickColumns(double width, double textScale, int n, double minTile = 0);
// The neighbours of a section in manifest order; none at either end or for a stranger.
const content::Section *previousOf(const content::Manifest &m, const content::Section *current);
const content::Section *nextOf(const content::Manifest &m, const content::Section *current);
// Every section but the current one, in manifest order.
std::vector<const content::Section *> randomCandidates(const content::Manifest &m, const content::Section *current);
// One candidate drawn uniformly; null when there is none.
const content::Section *pickRandom(const content::Manifest &m, const content::Section *current, base::Random &rng);

// ---- the sheet's views ----

class Header : public QLabel {
  Q_OBJECT
 public:
  explicit Header(const QString &text, QWidget *parent = nullptr);
};

class IconBadge : public QLabel {
  Q_OBJECT
 public:
  IconBadge(std::string_view icon, uint32_t color, int size, QWidget *parent = nullptr);
  void setIcon(std::string_view icon);
};

// A tinted tile with an icon badge, a title and a subtitle, and a chevron.
class ActionTile : public reading::ClickCard {
  Q_OBJECT
 public:
  ActionTile(std::string_view icon, uint32_t accent, const QString &title, const QString &subtitle,
             QWidget *parent = nullptr);
};

// A tile of the quick-action grid.
class QuickAction : public reading::ClickCard {
  Q_OBJECT
 public:
  QuickAction(QuickKind kind, std::string_view icon, uint32_t accent, const QString &title, const QString &hint,
              QWidget *parent = nullptr);
  QuickKind kind() const { return kind_; }
  QString title() const;
  QString hint() const;
  QString icon() const;
  void setTexts(std::string_view icon, const QString &hint);
  // The width that shows the whole title on its one line.
  int titleWidth() const;

 protected:
  bool event(QEvent *e) override;

 private:
  QuickKind kind_;
  IconBadge *badge_;
  QLabel *title_, *hint_;
  QTimer *tipTimer_;
};

// The grid of quick actions: as many columns as fit, the rows of equal-share tiles.
class QuickGrid : public QWidget {
  Q_OBJECT
 public:
  explicit QuickGrid(QWidget *parent = nullptr);
  void add(QuickAction *a);
  int columns() const;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  int arrange(int width, bool apply) const;
  int minTile() const;
  std::vector<QuickAction *> actions_;
};

class NeighborButton : public QAbstractButton {
  Q_OBJECT
 public:
  NeighborButton(const content::Section *section, const QString &caption, std::string_view icon, bool trailing,
                 OpenFn open, QWidget *parent = nullptr);
  const content::Section *section() const { return section_; }
  QString sectionText() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  const content::Section *section_;
  QLabel *text_;
};

class PartTile : public reading::ClickCard {
  Q_OBJECT
 public:
  PartTile(const QString &title, int64_t count, bool unfolded, uint32_t color, QWidget *parent = nullptr);
  bool unfolded() const { return unfolded_; }
  QString trailing() const;

 private:
  bool unfolded_;
  QLabel *trail_;
};

class SectionRow : public reading::ClickCard {
  Q_OBJECT
 public:
  SectionRow(const content::Section &section, OpenFn open, bool dark, bool current, bool indented,
             QWidget *parent = nullptr);
  const content::Section &section() const { return section_; }
  bool current() const { return current_; }

 private:
  const content::Section &section_;
  bool current_;
};

// The sheet's content.
class NavigatorBody : public QWidget {
  Q_OBJECT
 public:
  // open and settings are the wrapped actions (they close the sheet first); close closes
  // the sheet for the actions that push a screen.
  NavigatorBody(content::Repository &repo, const content::Section *current, OpenFn open, SettingsFn settings,
                std::function<void()> close, QWidget *parent = nullptr);
  void rebuild();
  void toggle(const std::string &partTitle);
  const std::optional<std::string> &unfolded() const { return unfolded_; }
  void trigger(QuickKind kind);
  QuickAction *action(QuickKind kind) const;
  std::vector<QuickAction *> actions() const;
  QuickGrid *grid() const { return grid_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;

 private:
  void pushScreen(int screenId);
  void rebuildParts();
  content::Repository &repo_;
  const content::Section *current_;
  OpenFn open_;
  SettingsFn settings_;
  std::function<void()> close_;
  std::optional<std::string> unfolded_;
  QWidget *column_ = nullptr, *partsBox_ = nullptr;
  QuickGrid *grid_ = nullptr;
};

}  // namespace ui::mascot_nav
