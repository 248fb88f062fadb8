#pragma once
// The courses: the list of guided routes through the course, and one course as a chain
// of steps. Progress is never stored: a step is done when all its sections are read.
#include <QFrame>
#include <QWidget>
#include <memory>
#include <vector>

#include "content/courses.h"
#include "l10n/l10n.h"
#include "ui/theme/theme.h"

namespace content {
class Repository;
struct Section;
}  // namespace content
namespace kit {
class AppBar;
}
class QScrollArea;

namespace ui::courses {

namespace routes_screen {
// The step's sections by label, in order; labels that name no section are dropped.
std::vector<const content::Section *> sections(const content::Repository &repo, const content::RouteStep &step);
}  // namespace routes_screen

// True when the step names at least one known section and every one is marked read.
bool stepDone(const content::Repository &repo, const content::RouteStep &step);
int64_t doneCount(const content::Repository &repo, const content::RoutePlan &plan);
// The part colour of the first section of the first step; blue-grey without one.
theme::Argb routeColor(const content::Repository &repo, const content::RoutePlan &plan, theme::Brightness b);

// What the course screen shows at the top, worked out from the read marks.
struct RouteProgress {
  int64_t done = 0;
  int current = -1;                            // index of the first step not done; -1 when none
  const content::Section *next = nullptr;      // the section the button continues with
  bool complete() const { return current < 0; }
};
RouteProgress routeProgress(const content::Repository &repo, const content::RoutePlan &plan);

// The courses list.
class RoutesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit RoutesScreen(content::Repository &repo, QWidget *parent = nullptr);
  void refresh();
  // Opens a course; on return the cards show the new progress.
  void openRoute(const content::RoutePlan &plan);
  // The courses read (none while pending or when the file could not be read).
  const std::vector<content::RoutePlan> *routes() const { return routes_.get(); }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  content::Repository &repo_;
  std::shared_ptr<const std::vector<content::RoutePlan>> routes_;
  kit::AppBar *bar_;
  QScrollArea *scroll_;
};

// One course.
class RouteScreen : public QWidget {
  Q_OBJECT
 public:
  RouteScreen(content::Repository &repo, content::RoutePlan plan, QWidget *parent = nullptr);
  void refresh();
  // Opens a section without recording it as the last one read; rebuilds on return.
  void open(const content::Section &section);
  const content::RoutePlan &plan() const { return plan_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  content::Repository &repo_;
  const content::RoutePlan plan_;
  kit::AppBar *bar_;
  QScrollArea *scroll_;
};

// A step's numbered circle and, below it, the connector to the next step of its group.
class StepRail : public QWidget {
  Q_OBJECT
 public:
  StepRail(int64_t n, theme::Argb color, bool done, bool current, bool connector, QWidget *parent = nullptr);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }
  bool done() const { return done_; }
  bool current() const { return current_; }
  bool connector() const { return connector_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  int64_t n_;
  theme::Argb color_;
  bool done_, current_, connector_;
};

}  // namespace ui::courses
