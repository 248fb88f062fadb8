#pragma once
// The part screen: one part of the course as a grid of section tiles. Also the helpers
// the home screen's part tiles share with it: the shown name of a part and the font
// size that keeps every word of a title on one line.
#include <QFont>
#include <QWidget>
#include <memory>
#include <string>

#include "l10n/l10n.h"
#include "ui/reading/bits.h"

namespace content {
class Repository;
struct Part;
struct Section;
}  // namespace content
namespace kit {
class AppBar;
}
class QLabel;
class QScrollArea;

namespace ui::screens {

// The shown name of a part from its Russian title: the English title in an English
// interface when there is one, without a leading numeral of up to 5 characters and ". ";
// L10n::appendices for an empty title.
std::string partName(const std::string &ruTitle, const L10n &t);

// The font size that fits the widest word (widestPx wide at basePx) into width:
// base × width ÷ widest × 0.97, held within [minPx, base]; base when it fits.
double fitWordsSize(double basePx, double widestPx, double width, double minPx);
// style with a smaller pixel size when the widest word of text is wider than width; the
// floor is 11 at the current text scale.
QFont fitWords(const QString &text, const QFont &style, double width);

// The tile of a section on the part screen.
class SectionTile : public reading::ClickCard {
  Q_OBJECT
 public:
  SectionTile(const content::Section &section, const L10n &t, bool read, bool bookmarked, QWidget *parent = nullptr);
  ~SectionTile() override;
  bool wide() const { return wide_; }
  QLabel *title() const;

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void applyWidth();
  const content::Section &section_;
  L10n t_;
  bool wide_ = true;
  class Parts;
  std::unique_ptr<Parts> p_;
};

// The tile of a part in the home screen's grid.
class PartTile : public reading::ClickCard {
  Q_OBJECT
 public:
  PartTile(const content::Part &part, int64_t total, int64_t read, const L10n &t, QWidget *parent = nullptr);
  bool compact() const { return compact_; }
  QLabel *badge() const { return badge_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void applyWidth();
  std::string title_;
  L10n t_;
  bool compact_ = false;
  QLabel *badge_;
  reading::LinesLabel *name_;
};

class PartScreen : public QWidget {
  Q_OBJECT
 public:
  PartScreen(content::Repository &repo, const content::Part &part, QWidget *parent = nullptr);
  void refresh();
  // Records the section as the last one read and opens it.
  void open(const content::Section &section);
  // Pops with true: the home screen shows this part in its list.
  void askList();
  reading::TileGrid *grid() const { return grid_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  content::Repository &repo_;
  const content::Part &part_;
  kit::AppBar *bar_ = nullptr;
  QLabel *title_, *count_, *readOf_;
  QScrollArea *scroll_;
  QWidget *column_;
  reading::TileGrid *grid_ = nullptr;
};

}  // namespace ui::screens
