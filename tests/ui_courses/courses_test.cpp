// The courses list and the course screen on the shipped courses and manifest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

#include "../ui/qt_main.h"
#include "content/repository.h"
#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/app/startup.h"
#include "ui/courses/routes_screen.h"
#include "ui/kit/navigator.h"
#include "ui/reading/bits.h"
#include "ui/screens/screens.h"

namespace fs = std::filesystem;
using content::RoutePlan;
using content::RouteStep;
using ui::courses::RouteScreen;
using ui::courses::RoutesScreen;

namespace {

void settle() {
  // Closed screens and replaced tiles go through deferred deletion, which processEvents() does not
  // carry out when called from outside an event loop. Sending those events here makes sure that
  // later searches do not find widgets on their way out.
  for (int i = 0; i < 6; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The whole application on the shipped assets, with its own window and an empty store of
// preferences. Tests push screens on its navigator and mark sections read directly in its
// repository.
struct Bench {
  // A member only for its constructor: being first, it creates the application object before the
  // QMainWindow below, which cannot exist without one.
  struct AppFirst {
    AppFirst() { testApp(); }
  } first;
  fs::path dir;
  std::shared_ptr<ui::Application> app;
  QMainWindow window;

  Bench() {
    // settle() does not wait for time to pass, so screens have to change without animation.
    reading::instantMotion() = true;
    const fs::path assets = VOLTARIA_ASSETS_DIR;
    dir = fs::temp_directory_path() / ("voltaria-courses-" + std::to_string(::getpid()));
    // Tests in one process share this folder name, so what an earlier one left is removed;
    // otherwise its read sections would count here.
    fs::remove_all(dir);
    auto r = ui::startApp(&window, assets.parent_path().string(), (dir / "prefs.json").string());
    // ASSERT cannot be used in a constructor, so the error is recorded as a failure and `app`
    // stays empty.
    if (auto *e = std::get_if<ui::StartError>(&r)) ADD_FAILURE() << e->message.toStdString();
    else app = std::get<std::shared_ptr<ui::Application>>(r);
    window.resize(1280, 720);
    window.show();
    settle();
  }
  ~Bench() {
    window.close();
    fs::remove_all(dir);
  }
  kit::Navigator *nav() const { return app->root->navigator(); }
  content::Repository &repo() const { return *app->repo; }
  // Returns a reference into the repository's own list, so it must not outlive the bench. An
  // unknown key throws, which ends the test as failed.
  const RoutePlan &course(const std::string &key) {
    for (const RoutePlan &p : **repo().routes())
      if (p.key == key) return p;
    throw std::runtime_error("no course " + key);
  }
  // Takes the plan by value and moves it into the screen, so a plan local to a test or loop may be
  // passed.
  RouteScreen *openCourse(RoutePlan plan) {
    auto *s = new RouteScreen(repo(), std::move(plan));
    nav()->push(s);
    settle();
    return s;
  }
  // Marks the sections that the step's labels lead to, the same lookup the tests compare the
  // screen with.
  void readAll(const RouteStep &step) {
    for (const content::Section *s : ui::courses::routes_screen::sections(repo(), step)) repo().setRead(s->id, true);
  }
};

// Settles first so that tiles replaced by a refresh are gone. The pointers hold until the next
// refresh, so tests fetch them again after each one.
std::vector<QWidget *> tiles(QWidget *s) {
  settle();
  auto l = s->findChildren<QWidget *>("stepTile");
  return {l.begin(), l.end()};
}

// Tells whether the widget exists, not whether it is visible: parts that do not apply are expected
// to be absent.
bool shows(QWidget *s, const char *name) {
  settle();
  return s->findChild<QWidget *>(name) != nullptr;
}

RouteStep step(int64_t n, std::vector<std::string> labels, std::string stage = {}) {
  RouteStep s;
  s.n = n;
  s.labels = std::move(labels);
  s.stage = std::move(stage);
  return s;
}

}  // namespace

TEST(CoursesTest, StepsBecomeDoneAsTheirSectionsAreRead) {
  Bench b;
  const RoutePlan &start = b.course("START");
  ASSERT_GE(start.steps.size(), 2u);
  const RouteStep &first = start.steps[0];
  const auto secs = ui::courses::routes_screen::sections(b.repo(), first);
  // Each label leads to a section, so the indexes below can be relied on. The test also needs the
  // first step to have two of them.
  ASSERT_EQ(secs.size(), first.labels.size());
  EXPECT_FALSE(ui::courses::stepDone(b.repo(), first));

  RouteScreen *s = b.openCourse(start);
  auto t = tiles(s);
  ASSERT_EQ(t.size(), start.steps.size());
  EXPECT_TRUE(t[0]->property("current").toBool());
  EXPECT_FALSE(shows(s, "routeDone"));
  auto *next = s->findChild<QPushButton *>("routeNext");
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->property("sectionId").toString().toStdString(), secs[0]->id);

  // One section of two read: not done yet, and the button moves on to the unread one.
  b.repo().setRead(secs[0]->id, true);
  // The repository was changed behind the screen's back, so the screen is told to read it again.
  s->refresh();
  EXPECT_FALSE(tiles(s)[0]->property("done").toBool());
  // Looked up anew, as a refresh may have replaced the button.
  EXPECT_EQ(s->findChild<QPushButton *>("routeNext")->property("sectionId").toString().toStdString(), secs[1]->id);
  b.repo().setRead(secs[1]->id, true);
  s->refresh();
  t = tiles(s);
  EXPECT_TRUE(t[0]->property("done").toBool());
  EXPECT_TRUE(t[1]->property("current").toBool());
  EXPECT_TRUE(ui::courses::stepDone(b.repo(), first));
  EXPECT_EQ(ui::courses::doneCount(b.repo(), start), 1);

  // All but the last step: still no "Course complete".
  for (size_t i = 0; i + 1 < start.steps.size(); ++i) b.readAll(start.steps[i]);
  s->refresh();
  EXPECT_FALSE(shows(s, "routeDone"));
  // With the other steps done, the last one has to be the current one.
  EXPECT_TRUE(tiles(s).back()->property("current").toBool());
  b.readAll(start.steps.back());
  s->refresh();
  EXPECT_TRUE(shows(s, "routeDone"));
  EXPECT_FALSE(shows(s, "routeNext"));
  for (QWidget *tile : tiles(s)) EXPECT_TRUE(tile->property("done").toBool());
}

TEST(CoursesTest, CourseCompleteOnlyWhenEveryStepIsReallyDone) {
  Bench b;
  // Step 2 names no known section: it is never done, so the course is never complete,
  // and with nothing to continue with neither the button nor the complete line shows.
  RoutePlan plan;
  plan.key = "X";
  plan.title = "Маршрут «Проба»: шаги";
  // Steps 1 and 3 can be completed; step 2 has labels that lead nowhere.
  plan.steps = {step(1, {"1"}), step(2, {"no-such-label", "also-none"}), step(3, {"2"})};
  b.repo().setRead(b.repo().sectionByLabel("1")->id, true);
  b.repo().setRead(b.repo().sectionByLabel("2")->id, true);
  EXPECT_FALSE(ui::courses::stepDone(b.repo(), plan.steps[1]));
  EXPECT_TRUE(ui::courses::routes_screen::sections(b.repo(), plan.steps[1]).empty());
  RouteScreen *s = b.openCourse(plan);
  auto t = tiles(s);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_TRUE(t[0]->property("done").toBool());
  // The current step is the first one not done, even if it has nothing to open, and step 3 being
  // done does not move it on.
  EXPECT_TRUE(t[1]->property("current").toBool());
  EXPECT_FALSE(t[1]->property("done").toBool());
  EXPECT_TRUE(t[2]->property("done").toBool());
  EXPECT_FALSE(shows(s, "routeDone"));
  EXPECT_FALSE(shows(s, "routeNext"));
  EXPECT_TRUE(t[1]->findChildren<QWidget *>("sectionLink").isEmpty());

  // A course without steps: complete, 0 of 0, blue-grey.
  RoutePlan empty;
  empty.key = "E";
  RouteScreen *e = b.openCourse(empty);
  // No step is left undone, so an empty course counts as complete.
  EXPECT_TRUE(shows(e, "routeDone"));
  EXPECT_TRUE(tiles(e).empty());
  // No step gives a colour to use, so the fallback is expected.
  EXPECT_EQ(ui::courses::routeColor(b.repo(), empty, theme::Brightness::light), 0xFF607D8Bu);
  bool chip = false;
  // Only the start is compared, because the chip's text may go on after the count.
  for (auto *l : e->findChildren<QLabel *>("routeChip")) chip = chip || l->text().startsWith("0 из 0");
  EXPECT_TRUE(chip);
}

TEST(CoursesTest, StageHeadingsAndConnectors) {
  Bench b;
  struct Case {
    std::vector<std::string> stages;
    std::vector<QString> headings;
    std::vector<bool> last;
  };
  // An empty stage continues the one before: in the first row step 3 belongs to A, so step 2 is
  // not the last of its group and step 3 is. A heading marks a change of stage, so in the second
  // row A appears twice.
  const Case cases[] = {
      {{"A", "A", "", "B"}, {"A", "B"}, {false, false, true, true}},
      {{"A", "B", "A"}, {"A", "B", "A"}, {true, true, true}},
  };
  for (const Case &c : cases) {
    RoutePlan plan;
    plan.key = "S";
    for (size_t i = 0; i < c.stages.size(); ++i) plan.steps.push_back(step(static_cast<int64_t>(i + 1), {"1"}, c.stages[i]));
    RouteScreen *s = b.openCourse(plan);
    std::vector<QString> heads;
    for (auto *h : s->findChildren<QLabel *>("stageHeading")) heads.push_back(h->text());
    EXPECT_EQ(heads, c.headings);
    auto t = tiles(s);
    ASSERT_EQ(t.size(), c.last.size());
    for (size_t i = 0; i < t.size(); ++i) {
      EXPECT_EQ(t[i]->property("lastOfGroup").toBool(), c.last[i]) << i;
      // The connector leads to the next step of the same group, so the last step has none.
      EXPECT_EQ(t[i]->findChild<ui::courses::StepRail *>()->connector(), !c.last[i]) << i;
    }
  }
}

TEST(CoursesTest, ListShowsProgressAndFollowsReadingFromTheCourse) {
  Bench b;
  b.nav()->push(ui::screens::make(ui::screens::ScreenId::routes, [&] {
    ui::screens::ScreenArgs a;
    a.repo = &b.repo();
    return a;
  }()));
  settle();
  auto *list = qobject_cast<RoutesScreen *>(b.nav()->top());
  ASSERT_NE(list, nullptr);
  auto cards = list->findChildren<reading::ClickCard *>("routeCard");
  // The number of shipped courses; it changes with the content, as does the count of steps below.
  ASSERT_EQ(cards.size(), 5);
  EXPECT_EQ(cards[0]->property("key").toString(), "START");
  EXPECT_EQ(cards[0]->findChild<QLabel *>("routeCount")->text(), "0 из 6");

  // Open the first course, then its next section from the button; coming back from the
  // section after marking it read moves the button; "last.section" stays unchanged.
  cards[0]->click();
  settle();
  auto *course = qobject_cast<RouteScreen *>(b.nav()->top());
  ASSERT_NE(course, nullptr);
  const RouteStep &first = course->plan().steps[0];
  const auto secs = ui::courses::routes_screen::sections(b.repo(), first);
  course->findChild<QPushButton *>("routeNext")->click();
  settle();
  // Four deep: the first screen, the list, the course and the section.
  EXPECT_EQ(b.nav()->depth(), 4);
  EXPECT_FALSE(b.repo().lastSectionId().has_value());
  // Marked while the section is on top. The course gets no refresh() call here, so it has to
  // update itself when it comes back into view.
  for (const auto *sec : secs) b.repo().setRead(sec->id, true);
  b.nav()->pop();
  settle();
  EXPECT_TRUE(tiles(course)[0]->property("done").toBool());
  b.nav()->pop();
  settle();
  // Fetched again, since the list may have built new cards on the return.
  cards = list->findChildren<reading::ClickCard *>("routeCard");
  EXPECT_EQ(cards[0]->findChild<QLabel *>("routeCount")->text(), "1 из 6");
  EXPECT_EQ(cards[0]->findChild<QProgressBar *>("routeBar")->value(), 1);
}

// On an English screen every section number is written in Latin letters, the subsections of the
// tricky spots ("22g.3") and the sections of each step alike.
TEST(CoursesTest, EnglishScreensWriteSectionNumbersInLatin) {
  Bench b;
  b.app->state->setLang(Lang::en);
  settle();
  // A number followed by a single lower-case Cyrillic letter, as in "13а" or "22г.3". A longer
  // word after the digits does not match, nor does one after a blank. The Unicode option makes \w
  // cover Cyrillic letters too.
  static const QRegularExpression cyrillicNumber(QStringLiteral("(?<![\\d\\w.,])\\d+[а-яё](?!\\w)"),
                                                 QRegularExpression::UseUnicodePropertiesOption);
  int spots = 0;
  for (const RoutePlan &p : **b.repo().routes()) {
    RouteScreen *s = b.openCourse(p);
    for (QLabel *l : s->findChildren<QLabel *>()) EXPECT_FALSE(l->text().contains(cyrillicNumber)) << l->text().toStdString();
    spots += static_cast<int>(s->findChildren<QLabel *>("trickyText").size());
    b.nav()->pop();
    settle();
  }
  // Makes sure that tricky spots were really among the labels searched.
  EXPECT_GT(spots, 5);
  b.app->state->setLang(Lang::ru);
  settle();
}

// A tricky spot's section number is one word: no line may break inside "13a.7" (Qt
// offers a break after the dot), in either language.
TEST(CoursesTest, TrickySpotNumbersDoNotBreakAtTheirDots) {
  Bench b;
  // Between the dot and the next digits there may be an invisible word joiner, U+2060, which
  // forbids a break there.
  static const QRegularExpression number(QStringLiteral("\\d+\\w?\\.\\x{2060}?\\d+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  int checked = 0;
  for (Lang lang : {Lang::ru, Lang::en}) {
    b.app->state->setLang(lang);
    settle();
    for (const RoutePlan &p : **b.repo().routes()) {
      RouteScreen *s = b.openCourse(p);
      for (QLabel *l : s->findChildren<QLabel *>("trickyText")) {
        // The label holds HTML; the breaks have to be looked for in the text as displayed, without
        // tags.
        QTextDocument doc;
        doc.setHtml(l->text());
        const QString text = doc.toPlainText();
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        for (auto m = number.globalMatch(text); m.hasNext();) {
          const QRegularExpressionMatch n = m.next();
          // Only positions inside the number: for "13a.7" the four between its five characters. A
          // break before or after the whole number is allowed.
          for (qsizetype at = n.capturedStart() + 1; at < n.capturedEnd(); ++at) {
            breaks.setPosition(at);
            EXPECT_FALSE(breaks.isAtBoundary()) << text.toStdString() << " breaks inside " << n.captured().toStdString();
          }
          ++checked;
        }
      }
      b.nav()->pop();
      settle();
    }
  }
  // Without numbers to check the loops would pass silently.
  EXPECT_GT(checked, 10);
  b.app->state->setLang(Lang::ru);
  settle();
}

// Alt+Left goes back from the courses list and from a course even while their scroll area
// has the focus (it takes Left for itself); Enter on a focused course card opens it.
TEST(CoursesTest, AltLeftGoesBackFromAFocusedList) {
  Bench b;
  b.window.activateWindow();
  // Keyboard focus needs an active window, and activation can take time, so it is waited for.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&b.window));
  b.nav()->push(ui::screens::make(ui::screens::ScreenId::routes, [&] {
    ui::screens::ScreenArgs a;
    a.repo = &b.repo();
    return a;
  }()));
  settle();
  auto *list = qobject_cast<RoutesScreen *>(b.nav()->top());
  ASSERT_NE(list, nullptr);
  auto cards = list->findChildren<reading::ClickCard *>("routeCard");
  ASSERT_FALSE(cards.empty());
  cards[0]->setFocus(Qt::TabFocusReason);
  QTest::keyClick(cards[0], Qt::Key_Return);
  settle();
  // The first screen, the list and the course that Return has just opened.
  ASSERT_EQ(b.nav()->depth(), 3);
  // First from the course back to the list, then from the list to the first screen; each time the
  // depth drops by one.
  for (int depth : {3, 2}) {
    auto *area = b.nav()->top()->findChild<QScrollArea *>();
    ASSERT_NE(area, nullptr) << depth;
    // The key is sent to the scroll area itself, the widget that would otherwise use Left for
    // scrolling.
    area->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(area, Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_EQ(b.nav()->depth(), depth - 1);
  }
}
