// The search screen on the real course: identifier hits, the filter bar, a search on
// every change of the field.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <QScrollArea>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "../ui/qt_main.h"
#include "content/manifest.h"
#include "content/repository.h"
#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/app/startup.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/navigator.h"
#include "ui/reading/bits.h"
#include "ui/screens/section_screen.h"
#include "ui/search/search_filter.h"
#include "ui/search/search_screen.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::search_screen;

namespace {

// The application on the built assets, with preferences of its own.
struct Running {
  // Members are built in the order they are declared, so testApp() runs before window is
  // constructed: a QWidget needs the application object to exist already.
  struct AppFirst {
    AppFirst() { testApp(); }
  } first;
  fs::path config;
  // Declared before window and so destroyed after it: the screens opened in the window are given
  // the Repository reached through app.
  std::shared_ptr<Application> app;
  QMainWindow window;
  Running() {
    reading::instantMotion() = true;
    static int n = 0;
    // The process id separates parallel runs and the counter separates instances within one run,
    // for example voltaria-search-4321-1 and voltaria-search-4321-2, so none of them reads
    // another's preferences.
    config = fs::temp_directory_path() / ("voltaria-search-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(config);
    const std::string data = fs::path(VOLTARIA_ASSETS_DIR).parent_path().string();
    auto r = startApp(&window, data, (config / "prefs.json").string());
    // An ASSERT macro cannot be used in a constructor because it returns, so a failed start is
    // reported with ADD_FAILURE and app stays null.
    if (auto *e = std::get_if<StartError>(&r))
      ADD_FAILURE() << e->message.toStdString();
    else
      app = std::get<std::shared_ptr<Application>>(r);
    window.resize(1280, 720);
    window.show();
    settle();
  }
  ~Running() {
    window.close();
    fs::remove_all(config);
  }
  // processEvents() alone may leave objects passed to deleteLater() alive, so their deletion
  // events are sent explicitly. Handling an event can post further ones, hence several rounds;
  // tests call this before looking at widgets that an action may have rebuilt.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  kit::Navigator *nav() const { return app->root->navigator(); }
  content::Repository &repo() const { return *app->repo; }
  const content::Manifest &manifest() const { return repo().manifest(); }
  SearchScreen *open(const std::string &query = {}) {
    auto *s = new SearchScreen(repo(), query);
    nav()->push(s);
    settle();
    return s;
  }
};

// One application for the screen tests: starting it is the slow part.
class SearchScreenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { shared = new Running; }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  // pop() returns false once nothing is left to remove, so each test starts from the navigator's
  // bottom screen even when the previous one stopped early at an ASSERT. Preferences and window
  // size are not reset here.
  void TearDown() override {
    while (shared->nav()->pop()) {
    }
    shared->settle();
  }
  static Running *shared;
};
Running *SearchScreenTest::shared = nullptr;

// Order and duplicates are kept, so comparing two results checks the ranking too, not just which
// sections were found.
std::vector<std::string> ids(const std::vector<content::SearchHit> &hits) {
  std::vector<std::string> out;
  for (const auto &h : hits) out.push_back(h.section->id);
  return out;
}

// Reads the tiles on screen, after the filter; ids(s->hits()) gives the hits before it. Comparing
// both tells a new search from a change of filter.
std::vector<std::string> tileIds(SearchScreen *s) {
  std::vector<std::string> out;
  for (HitTile *t : s->tiles()) out.push_back(t->hit().section->id);
  return out;
}

}  // namespace

TEST(SearchFilterTest, ByFrequencyOrdersByCountThenByCodeUnits) {
  // In the first case b and c both occur twice and tie, so b comes first by its text, and a with
  // one occurrence goes last, though it came first in the input.
  struct Case {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"a", "b", "b", "c", "c"}, {"b", "c", "a"}},
      {{}, {}},
      {{"STM32F103", "GD32F103", "STM32F103"}, {"STM32F103", "GD32F103"}},
      // U+1D400 is D835 DC00 in UTF-16, below U+FB01, though its UTF-8 bytes sort after.
      {{"\xEF\xAC\x81", "\xF0\x9D\x90\x80"}, {"\xF0\x9D\x90\x80", "\xEF\xAC\x81"}},
  };
  for (const Case &c : cases) EXPECT_EQ(byFrequency(c.in), c.out);
}

TEST(SearchFilterTest, RestrictionsAndReplacement) {
  content::Section s;
  s.track = "mcu";
  s.part = "I. Старт";
  s.level = "базовый";
  s.mcu = {"STM32F103", "GD32F103"};
  EXPECT_TRUE(SearchFilter::empty().isEmpty());
  EXPECT_TRUE(SearchFilter::empty().passes(s));
  // The fields are track, part, level and mcu. A section can list several MCUs and passes when the
  // chosen one is among them. The four checks that must fail each replace one restriction, so a
  // match on the others cannot make up for it.
  const SearchFilter all{"mcu", "I. Старт", "базовый", "GD32F103"};
  EXPECT_TRUE(all.passes(s));
  EXPECT_FALSE(all.withMcu("STM32F030").passes(s));
  EXPECT_FALSE(all.withLevel("средний").passes(s));
  EXPECT_FALSE(all.withPart("II. Таймеры").passes(s));
  EXPECT_FALSE(all.withTrack("bus").passes(s));
  // A track lifts the part; the other setters keep the rest.
  EXPECT_EQ(all.withTrack("bus"), (SearchFilter{"bus", std::nullopt, "базовый", "GD32F103"}));
  EXPECT_EQ(all.withTrack(std::nullopt), (SearchFilter{std::nullopt, std::nullopt, "базовый", "GD32F103"}));
  EXPECT_EQ(all.withLevel(std::nullopt), (SearchFilter{"mcu", "I. Старт", std::nullopt, "GD32F103"}));
  EXPECT_EQ(all.withPart("X"), (SearchFilter{"mcu", "X", "базовый", "GD32F103"}));
}

TEST(FilterBarTest, TitlesBadgesAndLevels) {
  const std::vector<content::Track> tracks{{"mcu", "Микроконтроллер", "Microcontroller"}};
  const L10n ru(Lang::ru), en(Lang::en);
  EXPECT_EQ(FilterBar::trackTitle(tracks, std::nullopt), std::nullopt);
  EXPECT_EQ(FilterBar::trackTitle(tracks, std::string("mcu")), "Микроконтроллер");
  EXPECT_EQ(FilterBar::trackTitle(tracks, std::string("gone")), "gone");
  // The badge is the text before the first dot. With no dot, or with nothing before it as in the
  // third case, the appendices label is used instead.
  EXPECT_EQ(FilterBar::partBadge("IV. Последовательные интерфейсы", ru), "IV");
  EXPECT_EQ(FilterBar::partBadge("Приложения", ru), ru.appendices());
  EXPECT_EQ(FilterBar::partBadge(".Странная", en), en.appendices());
  EXPECT_EQ(FilterBar::levelText("продвинутый", en), "advanced");
  EXPECT_EQ(FilterBar::levelText("справочник", en), "reference");
  EXPECT_EQ(FilterBar::levelText("экспертный", en), "экспертный");
  EXPECT_EQ(FilterBar::levelText("средний", ru), "средний");

  // Three sections have the unknown level, one has продвинутый and two have базовый. The unknown
  // one still goes last in spite of its count, duplicates collapse, and средний is missing because
  // no section has it.
  std::vector<content::Section> secs(6);
  const char *levels[] = {"экспертный", "экспертный", "экспертный", "продвинутый", "базовый", "базовый"};
  for (size_t i = 0; i < secs.size(); ++i) secs[i].level = levels[i];
  // Known levels by rank, others after them however frequent.
  EXPECT_EQ(FilterBar::levelValues(secs), (std::vector<std::string>{"базовый", "продвинутый", "экспертный"}));
}

TEST_F(SearchScreenTest, IdentifierHitsAreMarkedAsCode) {
  Running &r = *shared;
  for (const char *q : {"GPIOC", "RCC_APB2ENR"}) {
    SearchScreen *s = r.open();
    QTest::keyClicks(s->field(), q);
    r.settle();
    ASSERT_TRUE(s->searched()) << q;
    const auto tiles = s->tiles();
    ASSERT_FALSE(tiles.empty()) << q;
    // Counted so that the check of the marks cannot pass on a list where no tile is an identifier
    // hit.
    int marked = 0;
    for (HitTile *t : tiles) {
      EXPECT_EQ(t->codeMarked(), t->hit().identHit) << q;
      if (t->codeMarked()) {
        ++marked;
        EXPECT_EQ(t->badgeText().toStdString(), r.app->state->t().inCode());
      }
    }
    EXPECT_GT(marked, 0) << q;
    EXPECT_FALSE(tiles.front()->grab().isNull());
    r.nav()->pop();
    r.settle();
  }
  // The section that lists GPIOC most is among the marked hits.
  SearchScreen *s = r.open("GPIOC");
  bool gpio = false;
  // The |= takes in the whole && expression, so it needs one tile that is both the 08-gpio section
  // and an identifier hit.
  for (HitTile *t : s->tiles()) gpio |= t->hit().section->id == "08-gpio" && t->hit().identHit;
  EXPECT_TRUE(gpio);
}

TEST_F(SearchScreenTest, EveryKeystrokeSearches) {
  Running &r = *shared;
  SearchScreen *s = r.open();
  EXPECT_TRUE(s->field()->hasFocus());
  EXPECT_TRUE(qobject_cast<Hint *>(s->bodyView()));
  const std::string word = "GPIOC";
  // Keys go in one at a time and the screen is compared with a direct repository search after
  // each. G alone must not count as a search and keeps the Hint; from GP on, the tiles must follow
  // the hits in the same order.
  for (size_t n = 1; n <= word.size(); ++n) {
    QTest::keyClick(s->field(), word[n - 1]);
    r.settle();
    const std::string prefix = word.substr(0, n);
    auto expect = r.repo().search(prefix);
    ASSERT_TRUE(expect.ok());
    EXPECT_EQ(ids(s->hits()), ids(*expect)) << prefix;
    EXPECT_EQ(s->searched(), n >= 2) << prefix;
    EXPECT_EQ(qobject_cast<Hint *>(s->bodyView()) != nullptr, n < 2) << prefix;
    if (n >= 2) {
      EXPECT_EQ(tileIds(s), ids(*expect)) << prefix;
    }
  }
  // Back to one character: the placeholder again.
  for (int i = 0; i < 4; ++i) QTest::keyClick(s->field(), Qt::Key_Backspace);
  r.settle();
  EXPECT_EQ(s->field()->text(), "G");
  EXPECT_FALSE(s->searched());
  EXPECT_TRUE(qobject_cast<Hint *>(s->bodyView()));
  // A query that matches nothing.
  QTest::keyClicks(s->field(), "zqxw");
  // The letters follow the G still in the field, so the query is Gzqxw. A search without hits
  // shows Empty, which differs from the Hint shown when nothing was searched.
  r.settle();
  EXPECT_TRUE(s->searched());
  EXPECT_TRUE(qobject_cast<Empty *>(s->bodyView()));
  // The close button empties the field and shows the placeholder at once.
  ASSERT_TRUE(s->clearButton()->isVisibleTo(s));
  // There is no settle() after this click, so the reset has to be done by the time click()
  // returns.
  s->clearButton()->click();
  EXPECT_TRUE(s->field()->text().isEmpty());
  EXPECT_FALSE(s->searched());
  EXPECT_TRUE(s->hits().empty());
  EXPECT_TRUE(qobject_cast<Hint *>(s->bodyView()));
  EXPECT_FALSE(s->clearButton()->isVisibleTo(s));
}

TEST_F(SearchScreenTest, InitialQuery) {
  Running &r = *shared;
  // Three characters, but spaces at the ends do not count towards the two that a search needs; the
  // field still shows the query as given.
  SearchScreen *one = r.open(" a ");
  EXPECT_EQ(one->field()->text(), " a ");
  EXPECT_FALSE(one->searched());
  EXPECT_TRUE(qobject_cast<Hint *>(one->bodyView()));
  SearchScreen *blank = r.open("  ");
  EXPECT_TRUE(blank->field()->text().isEmpty());
  SearchScreen *q = r.open("GPIOC");
  EXPECT_EQ(q->field()->text(), "GPIOC");
  EXPECT_TRUE(q->searched());
  EXPECT_FALSE(q->tiles().empty());
}

TEST_F(SearchScreenTest, FilterNarrowsHitsWithoutSearchingAgain) {
  Running &r = *shared;
  SearchScreen *s = r.open("GPIO");
  const auto before = s->hits();
  ASSERT_GT(before.size(), 3u);
  // The level chip "средний".
  kit::Chip *mid = nullptr;
  // Chips are found by their level property, which holds the manifest's Russian value, so the
  // lookup does not depend on the caption.
  for (kit::Chip *c : s->filterBar()->levelChips())
    if (c->property("level").toString() == QStringLiteral("средний")) mid = c;
  ASSERT_NE(mid, nullptr);
  mid->click();
  r.settle();
  EXPECT_EQ(s->filter().level(), "средний");
  EXPECT_EQ(ids(s->hits()), ids(before));  // the same hits, filtered again
  std::vector<std::string> expect;
  for (const auto &h : before)
    if (h.section->level == "средний") expect.push_back(h.section->id);
  // The level must keep some hits and drop some; otherwise the comparison below would also hold
  // for a filter that does nothing or hides everything.
  ASSERT_FALSE(expect.empty());
  ASSERT_LT(expect.size(), before.size());
  EXPECT_EQ(tileIds(s), expect);
  auto *count = s->bodyView()->findChild<QLabel *>("foundCount");
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text().toStdString(), r.app->state->t().found(static_cast<int64_t>(expect.size())));
  // The reset button returns every hit.
  ASSERT_NE(s->filterBar()->resetButton(), nullptr);
  s->filterBar()->resetButton()->click();
  r.settle();
  EXPECT_TRUE(s->filter().isEmpty());
  // The button exists only while a restriction is set, so it has to be fetched again after each
  // change and checked for null.
  EXPECT_EQ(s->filterBar()->resetButton(), nullptr);
  EXPECT_EQ(tileIds(s), ids(before));
}

TEST_F(SearchScreenTest, FilterWithoutQueryBrowsesTheCourse) {
  Running &r = *shared;
  SearchScreen *s = r.open();
  const auto &m = r.manifest();
  // Level "базовый": every such section in manifest order.
  for (kit::Chip *c : s->filterBar()->levelChips())
    if (c->property("level").toString() == QStringLiteral("базовый")) c->click();
  r.settle();
  std::vector<std::string> basic;
  for (const auto &sec : m.sections)
    if (sec.level == "базовый") basic.push_back(sec.id);
  EXPECT_EQ(tileIds(s), basic);
  // Tapping the chosen level again lifts it: the placeholder returns.
  for (kit::Chip *c : s->filterBar()->levelChips())
    if (c->isChecked()) c->click();
  r.settle();
  EXPECT_TRUE(s->filter().isEmpty());
  EXPECT_TRUE(qobject_cast<Hint *>(s->bodyView()));

  // A part, then a track: the track clears the part and narrows the part menu.
  const std::string part = m.parts[1].title;
  s->filterBar()->partChip()->pick(part);
  r.settle();
  EXPECT_EQ(s->filter().part(), part);
  const L10n t = r.app->state->t();
  EXPECT_EQ(s->filterBar()->partChip()->text().toStdString(), t.filterPart() + ": II \u25BE");
  EXPECT_TRUE(s->filterBar()->partChip()->selected());
  s->filterBar()->trackChip()->pick("bus");
  r.settle();
  EXPECT_EQ(s->filter().track(), "bus");
  EXPECT_EQ(s->filter().part(), std::nullopt);
  const QStringList parts = s->filterBar()->partChip()->entries();
  // Entry 0 lifts the restriction and the parts start at 1, so two entries are the least that
  // leaves the loop something to check.
  ASSERT_GE(parts.size(), 2);
  EXPECT_EQ(parts[0].toStdString(), t.filterAll());
  for (int i = 1; i < parts.size(); ++i) {
    bool inTrack = false;
    for (const auto &sec : m.sections) inTrack |= sec.track == "bus" && sec.part == parts[i].toStdString();
    EXPECT_TRUE(inTrack) << parts[i].toStdString();
  }
  for (HitTile *h : s->tiles()) EXPECT_EQ(h->hit().section->track, "bus");
  // The first entry of the track menu lifts the track: every part is offered again.
  s->filterBar()->trackChip()->menu()->actions().at(0)->trigger();
  r.settle();
  EXPECT_EQ(s->filter().track(), std::nullopt);
  EXPECT_EQ(s->filterBar()->partChip()->entries().size(), static_cast<qsizetype>(m.parts.size()) + 1);
}

TEST_F(SearchScreenTest, HitOpensItsSectionWithoutRecordingIt) {
  Running &r = *shared;
  SearchScreen *s = r.open("GPIOC");
  ASSERT_FALSE(s->tiles().empty());
  HitTile *first = s->tiles().front();
  const std::string id = first->hit().section->id;
  first->click();
  r.settle();
  auto *sec = qobject_cast<ui::screens::SectionScreen *>(r.nav()->top());
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->section().id, id);
  // The repository is shared by the suite, so this also needs the tests run before it to have
  // recorded no section.
  EXPECT_EQ(r.repo().lastSectionId(), std::nullopt);
}

// From the keyboard alone: Ctrl+F opens the search, Down leads from the field into the
// hits and along them with a focus ring, Up back, Enter opens the hit, Alt+Left returns.
TEST_F(SearchScreenTest, KeyboardAloneOpensAHit) {
  Running &r = *shared;
  r.window.activateWindow();
  // QApplication::focusWidget() is null while no window of the application is active, so without
  // this wait the key presses would go to the window and not to the focused widget.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
  // Keys go to whatever has the focus now, as from a real keyboard, so a wrong focus move shows up
  // in the next step.
  auto key = [&r](int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QWidget *to = QApplication::focusWidget();
    QTest::keyClick(to ? to : &r.window, static_cast<Qt::Key>(k), m);
    r.settle();
  };
  key(Qt::Key_F, Qt::ControlModifier);
  auto *s = qobject_cast<SearchScreen *>(r.nav()->top());
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(QApplication::focusWidget(), s->field());
  QTest::keyClicks(s->field(), "GPIOC");
  r.settle();
  const std::vector<HitTile *> hits = s->tiles();
  ASSERT_GE(hits.size(), 2u);
  key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), hits[0]);
  EXPECT_TRUE(kit::showsFocusRing(hits[0]));
  key(Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), hits[1]);
  key(Qt::Key_Up);
  key(Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), s->field());
  key(Qt::Key_Down);
  key(Qt::Key_Down);
  // Two Downs from the field end on hits[1], so Enter must open the second hit, not the first.
  const std::string id = hits[1]->hit().section->id;
  key(Qt::Key_Return);
  auto *sec = qobject_cast<ui::screens::SectionScreen *>(r.nav()->top());
  ASSERT_NE(sec, nullptr);
  EXPECT_EQ(sec->section().id, id);
  key(Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(r.nav()->top(), s);
}

TEST(SearchScreenFailureTest, UnreadableIndexLeavesTheScreenAsItWas) {
  // This test runs outside the fixture because it needs its own assets, so it prepares the
  // application object itself before creating a window.
  testApp();
  reading::instantMotion() = true;
  const fs::path dir = fs::temp_directory_path() / ("voltaria-search-noindex-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "data/assets/content");
  // The temporary stream is closed at the end of this statement, so the manifest is complete on
  // disk before startApp is called. Only the manifest is written: the content folder stays empty
  // and there is nothing to search.
  std::ofstream(dir / "data/assets/manifest.json") << R"({
    "version": "1", "generated": "2026-12-01", "stats": {"chars": 100, "pdf_pages": 1},
    "parts": [{"title": "I. Старт", "sections": ["a", "b"], "track": "mcu"}],
    "tracks": [{"key": "mcu", "short": "МК", "short_en": "MCU"}],
    "sections": [
      {"id": "a", "file": "a.md", "number": 1, "part": "I. Старт", "track": "mcu", "title": "Порты",
       "level": "базовый", "chars": 100},
      {"id": "b", "file": "b.md", "number": 2, "part": "I. Старт", "track": "mcu", "title": "Такты",
       "level": "средний", "chars": 100}]
  })";
  {
    // The inner block destroys the window and releases the application before remove_all deletes
    // the folder they were started on.
    QMainWindow window;
    auto r = startApp(&window, (dir / "data").string(), (dir / "config/prefs.json").string());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
    auto app = std::get<std::shared_ptr<Application>>(r);
    window.show();
    auto *s = new SearchScreen(*app->repo, "");
    app->root->navigator()->push(s);
    QApplication::processEvents();
    // Two characters are enough to start a search, so the Hint that remains comes from the failed
    // search and not from a short query.
    QTest::keyClicks(s->field(), "GP");
    QApplication::processEvents();
    EXPECT_FALSE(s->searched());
    EXPECT_TRUE(qobject_cast<Hint *>(s->bodyView()));
    // The filter still lists the course.
    s->setFilter(SearchFilter::empty().withLevel("средний"));
    QApplication::processEvents();
    // Section b is the only one of the two at that level; listing it needs the manifest alone.
    EXPECT_EQ(tileIds(s), std::vector<std::string>{"b"});
    window.close();
  }
  fs::remove_all(dir);
}

// The back arrow keeps its place at the bar's start when the clear button comes and goes,
// and the filter strip keeps its height when the reset button joins the chips.
TEST_F(SearchScreenTest, BackArrowAndFilterStripStayPut) {
  Running &r = *shared;
  for (int w : {1600, 1000}) {
    r.window.resize(w, 720);
    r.settle();
    SearchScreen *s = r.open();
    auto *back = s->findChild<QWidget *>("searchBack");
    auto *bar = s->findChild<QWidget *>("searchBar");
    auto *strip = s->findChild<QWidget *>("filterStripBox");
    ASSERT_TRUE(back && bar && strip);
    const QRect backAt = back->geometry();
    EXPECT_LE(backAt.left(), 8) << w;
    // The field still takes the width up to its limit.
    const int fieldW = s->findChild<QWidget *>("searchFieldBox")->width();
    // At 1600 the field stops at its limit of 900 pixels; at 1000 it has to be wider than 840,
    // which leaves under 160 for everything beside it.
    if (w >= 1600) EXPECT_EQ(fieldW, 900);
    else EXPECT_GT(fieldW, w - 160);
    const int stripH = strip->height();
    s->field()->setText(QStringLiteral("GPIO"));
    r.settle();
    EXPECT_TRUE(s->findChild<QWidget *>("searchClear")->isVisible());
    EXPECT_EQ(back->geometry(), backAt) << w;
    kit::Chip *chip = s->filterBar()->levelChips().front();
    chip->click();
    r.settle();
    ASSERT_NE(s->filterBar()->resetButton(), nullptr);
    EXPECT_EQ(strip->height(), stripH) << w;
    s->filterBar()->resetButton()->click();
    r.settle();
    EXPECT_EQ(strip->height(), stripH) << w;
    // Scrolled, the strip takes the bar's elevated colour with it.
    auto *body = s->findChild<QScrollArea *>("searchBody");
    ASSERT_NE(body, nullptr);
    for (bool scrolled : {false, true}) {
      body->verticalScrollBar()->setValue(scrolled ? body->verticalScrollBar()->maximum() : 0);
      r.settle();
      if (scrolled) {
        // Without a real scroll range the second pass would repeat the first, so the hits for GPIO
        // have to overflow the window.
        ASSERT_GT(body->verticalScrollBar()->value(), 0);
      }
      EXPECT_EQ(bar->property("elevated").toBool(), scrolled);
      EXPECT_EQ(strip->grab().toImage().pixel(strip->width() - 3, 2), bar->grab().toImage().pixel(bar->width() - 3, 2))
          << w << " " << scrolled;
    }
    s->field()->clear();
    r.settle();
    EXPECT_EQ(back->geometry(), backAt) << w;
    r.nav()->pop();
    r.settle();
  }
  // The window is shared, so the size given by Running is put back for the tests that follow.
  r.window.resize(1280, 720);
  r.settle();
}
