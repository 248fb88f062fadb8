#pragma once
// The search screen: a query typed into the app bar searches the course on every change;
// a bar of chips filters the hits by track, part, level and MCU, or, with no query,
// lists the whole course by those attributes. A hit opens its section.
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/search.h"
#include "l10n/l10n.h"
#include "ui/reading/bits.h"
#include "ui/search/search_filter.h"

class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QVBoxLayout;

namespace content {
class Repository;
struct Track;
}  // namespace content
namespace kit {
class Chip;
class IconButton;
}  // namespace kit

namespace ui::search_screen {

// A chip that opens a menu of texts; the menu's first entry lifts the restriction.
class MenuChip : public QPushButton {
  Q_OBJECT
 public:
  using Shown = std::function<std::optional<std::string>(const std::string &)>;
  using Action = std::function<void(std::optional<std::string>)>;
  MenuChip(const QString &label, bool selected, std::vector<std::string> values, Shown shown,
           const QString &firstLabel, Action action, QWidget *parent = nullptr);
  bool selected() const { return selected_; }
  QMenu *menu() const { return menu_; }
  // The texts of the menu's entries, the first entry included.
  QStringList entries() const;
  // As picking an entry: the empty value stands for no restriction.
  void pick(const std::string &value);

 private:
  bool selected_;
  QMenu *menu_;
  Action action_;
};

class FilterBar : public QWidget {
  Q_OBJECT
 public:
  FilterBar(const std::vector<content::Section> &sections, const std::vector<content::Track> &tracks,
            const SearchFilter &filter, const L10n &t, std::function<void(const SearchFilter &)> action,
            QWidget *parent = nullptr);

  // The track's short name; the key itself when no track has it.
  static std::optional<std::string> trackTitle(const std::vector<content::Track> &tracks,
                                               const std::optional<std::string> &key);
  // The part's number, or the appendices' name for a title without one.
  static std::string partBadge(const std::string &partTitle, const L10n &t);
  // The level as shown in the language of t.
  static std::string levelText(const std::string &level, const L10n &t);
  // The values each chip offers.
  static std::vector<std::string> partValues(const std::vector<content::Section> &sections,
                                             const std::optional<std::string> &track);
  static std::vector<std::string> levelValues(const std::vector<content::Section> &sections);
  static std::vector<std::string> mcuValues(const std::vector<content::Section> &sections);

  MenuChip *trackChip() const { return track_; }
  MenuChip *partChip() const { return part_; }
  MenuChip *mcuChip() const { return mcu_; }
  const std::vector<kit::Chip *> &levelChips() const { return levels_; }
  // Null while the filter is empty.
  kit::IconButton *resetButton() const { return reset_; }

 private:
  MenuChip *track_ = nullptr, *part_ = nullptr, *mcu_ = nullptr;
  std::vector<kit::Chip *> levels_;
  kit::IconButton *reset_ = nullptr;
};

// One hit as a list row, painted in one piece: the list is rebuilt on every keystroke.
class HitTile : public reading::ClickCard {
  Q_OBJECT
 public:
  HitTile(const content::SearchHit &hit, const L10n &t, QWidget *parent = nullptr);
  const content::SearchHit &hit() const { return hit_; }
  // Whether the row carries the "in code" badge, and its text.
  bool codeMarked() const { return !badge_.isEmpty(); }
  const QString &badgeText() const { return badge_; }
  const QString &partText() const { return part_; }
  // A divider along the top, indented past the label box.
  void setDivider(bool on);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  struct Geometry;
  Geometry geometry(int width) const;
  content::SearchHit hit_;
  QString label_, title_, part_, badge_;
  QFont labelFont_, titleFont_, partFont_, badgeFont_;
  bool divider_ = false;
};

// Shown before any search.
class Hint : public QWidget {
  Q_OBJECT
 public:
  explicit Hint(const L10n &t, QWidget *parent = nullptr);
};

// Shown when nothing matches.
class Empty : public QWidget {
  Q_OBJECT
 public:
  explicit Empty(const L10n &t, QWidget *parent = nullptr);
};

class SearchScreen : public QWidget {
  Q_OBJECT
 public:
  SearchScreen(content::Repository &repo, std::string query, QWidget *parent = nullptr);

  // Searches the text and shows the hits; a failed search leaves the screen as it was.
  void run(const QString &text);
  // The hits to show: the filtered hits of an active search, else, under a filter, every
  // section that passes it.
  std::vector<content::SearchHit> shown() const;
  void setFilter(const SearchFilter &filter);
  // Empties the field and drops the hits.
  void clear();

  const std::vector<content::SearchHit> &hits() const { return hits_; }
  bool searched() const { return searched_; }
  const SearchFilter &filter() const { return filter_; }
  QLineEdit *field() const { return field_; }
  FilterBar *filterBar() const { return filterBar_; }
  kit::IconButton *clearButton() const { return clear_; }
  std::vector<HitTile *> tiles() const;
  // The body's view now: a Hint, an Empty, or the list.
  QWidget *bodyView() const;

 protected:
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  void buildBar();
  void rebuildFilterBar();
  void refreshBody();
  void refreshTexts();
  void openHit(const content::SearchHit &hit);

  content::Repository &repo_;
  const std::string query_;
  std::vector<content::SearchHit> hits_;
  bool searched_ = false;
  SearchFilter filter_;
  bool focused_ = false;

  QWidget *bar_ = nullptr;
  QWidget *fieldBox_ = nullptr;
  QLineEdit *field_ = nullptr;
  kit::IconButton *back_ = nullptr, *clear_ = nullptr;
  QWidget *strip_ = nullptr;
  QVBoxLayout *stripLayout_ = nullptr;
  FilterBar *filterBar_ = nullptr;
  QScrollArea *body_ = nullptr;
  QWidget *column_ = nullptr;
};

}  // namespace ui::search_screen
