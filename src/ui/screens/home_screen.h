#pragma once
// The home screen: the course by parts, filtered by a track, the reading progress, the
// way back to the last section, and the entry points to every other tool.
#include <QLayout>
#include <QPointer>
#include <QWidget>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "l10n/l10n.h"

namespace content {
class Repository;
struct Manifest;
struct Part;
struct Section;
}  // namespace content
class QLabel;
class QProgressBar;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace reading {
class EdgeScroll;
class MiddleClickScroll;
class PillButton;
}  // namespace reading

namespace ui::screens {

// The app bar's title area in wide windows: the title at the left, the pills starting at
// `side` or 20 right of the title, whichever lies further right, never beyond the width.
class HeadLayout : public QLayout {
 public:
  explicit HeadLayout(double side, QWidget *parent = nullptr) : QLayout(parent), side_(side) {}
  ~HeadLayout() override;
  void setSide(double side);
  double side() const { return side_; }
  // x of the pills for a title of width titleW in an area W wide.
  static double pillsX(double side, double titleW, double W);
  void addItem(QLayoutItem *item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem *itemAt(int i) const override;
  QLayoutItem *takeAt(int i) override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect &r) override;

 private:
  double side_;
  std::vector<QLayoutItem *> items_;  // title, pills
};

class HomeScreen : public QWidget {
  Q_OBJECT
 public:
  HomeScreen(content::Repository &repo, std::optional<std::string> s, bool openCalc, QWidget *parent = nullptr);

  // Records the section as the last one read, opens it, and on return rebuilds and
  // scrolls to the last section read.
  void open(const content::Section &section);
  void openPart(const content::Part &part);
  void openCourses();
  void setTrack(const std::string &key);
  void togglePart(const std::string &ruTitle);
  void setAllCollapsed(bool collapse);
  void setView(bool tiles);
  void revealLast();
  std::vector<const content::Part *> parts() const;
  // Rebuilds everything from the preferences and the state.
  void rebuild();
  // Takes in the folded parts the store holds now (after it took another copy's saves in)
  // and rebuilds when they differ from the ones shown.
  Q_INVOKABLE void followStore();

  // What the state holds (for tests).
  const std::string &track() const { return track_; }
  const std::set<std::string> &collapsed() const { return collapsed_; }
  bool tiles() const { return tiles_; }
  bool wide() const;
  bool narrow() const;
  QScrollArea *body() const { return scroll_; }
  QWidget *cardOf(const std::string &id) const;
  QWidget *headerOf(const std::string &ruTitle) const;

 protected:
  void showEvent(QShowEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;

 private:
  void startTarget();
  void buildBar(const L10n &t);
  QWidget *buildTrackBar(const L10n &t);
  QWidget *viewControls(const L10n &t, bool allCollapsed, bool spread);
  void buildList(QVBoxLayout *col, const L10n &t);
  QWidget *buildCard(const content::Section &s, const L10n &t);
  // Cards below the first screenful wait until the first frame is on screen.
  void fillSome();
  void fillAll() const;
  QWidget *buildGrid(const L10n &t);
  QWidget *titleBlock(const L10n &t);
  void scrollTo(QWidget *target, double alignment, int ms);
  // The first section card or part header still in view, and its top against the view's top.
  struct Place {
    std::string sectionId, partTitle;
    int offset = 0;
  };
  std::optional<Place> topPlace() const;
  // Scrolls the place back to its offset; a card folded away leaves its part's header there.
  void keepPlace(const Place &place);
  void push(int screenId);

  content::Repository &repo_;
  std::optional<std::string> s_;
  bool openCalc_;
  bool started_ = false;
  std::string track_;
  std::set<std::string> collapsed_;
  bool tiles_ = false;
  int widthClass_ = -1;

  QWidget *bar_ = nullptr;
  QProgressBar *progress_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  reading::MiddleClickScroll *middle_ = nullptr;
  std::map<std::string, QPointer<QWidget>> cards_, heads_;
  struct Pending {
    const content::Section *section;
    QPointer<QWidget> after;  // the widget the card goes below
  };
  std::vector<Pending> pending_;
  QPointer<QVBoxLayout> pendingCol_;
  QPointer<QWidget> lastFilled_;
  bool framed_ = false;  // the first frame is on screen
};

}  // namespace ui::screens
