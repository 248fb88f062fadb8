// The mascot navigator: its button and corner, the sheet's content and its quick actions,
// on the real course and on a course of one section.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "../ui/qt_main.h"
#include "base/random.h"
#include "content/manifest.h"
#include "content/repository.h"
#include "l10n/config.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/app/startup.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/navigator.h"
#include "ui/kit/snack_bar.h"
#include "ui/mascot/mascot_nav.h"
#include "ui/reading/bits.h"
#include "ui/screens/coming_page.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/screens.h"
#include "ui/screens/section_screen.h"
#include "ui/search/search_screen.h"
#include "ui/services/links.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::mascot_nav;

namespace {

// The application on the built assets, or on a course of its own when given a manifest.
struct Running {
  // Declared as the first member so that testApp() runs before window is built: members are
  // initialised in declaration order, and a QWidget needs a QApplication to exist already.
  struct AppFirst {
    AppFirst() { testApp(); }
  } first;
  // Scratch directory of this instance. It holds the preferences in both modes and, when a
  // manifest is given, the whole course; the destructor deletes it.
  fs::path dir;
  // Stays null when startApp reports an error, so the accessors below may be used only after a
  // successful start. Since window is declared later, it is destroyed before this reference is
  // released.
  std::shared_ptr<Application> app;
  QMainWindow window;
  explicit Running(const char *manifest = nullptr, QSize size = {1280, 720}) {
    // A process-wide switch, set here and left on: with animations cut short, a few rounds of
    // event processing in settle() are enough to reach the final state.
    reading::instantMotion() = true;
    static int n = 0;
    // The process id separates test binaries running at the same time, and the counter separates
    // instances within one process. The remove_all that follows clears what an earlier process
    // with the same id may have left.
    dir = fs::temp_directory_path() / ("voltaria-mascot-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    fs::remove_all(dir);
    // startApp takes the directory that contains "assets", not the assets directory itself. That
    // is why the branch below builds dir/data/assets and passes dir/data.
    std::string data = fs::path(VOLTARIA_ASSETS_DIR).parent_path().string();
    if (manifest) {
      // Creating the content directory also creates assets above it, which must exist before the
      // manifest is written, as an ofstream makes no directories. Each stream below is a
      // temporary, so its file is closed by the end of the statement and complete when startApp
      // reads it.
      fs::create_directories(dir / "data/assets/content");
      std::ofstream(dir / "data/assets/manifest.json") << manifest;
      // The file name has to match the "file" entry of the manifest passed in; kOneSection names
      // only.md.
      std::ofstream(dir / "data/assets/content/only.md") << "## 1.1 Один\n\nЕдинственный раздел.\n";
      fs::create_directories(dir / "data/assets/img");
      // The small course still shows the mascot, so its two pictures are copied from the real
      // assets.
      for (const char *img : {"mascot.svg", "mascot-wink.svg"})
        fs::copy_file(fs::path(VOLTARIA_ASSETS_DIR) / "img" / img, dir / "data/assets/img" / img);
      data = (dir / "data").string();
    }
    // The preferences go to the scratch directory, so a run starts without stored settings and
    // leaves none behind.
    auto r = startApp(&window, data, (dir / "config/prefs.json").string());
    // ASSERT macros return from the function and can't be used in a constructor, so a failed start
    // is recorded with ADD_FAILURE and construction goes on with app null.
    if (auto *e = std::get_if<StartError>(&r))
      ADD_FAILURE() << e->message.toStdString();
    else
      app = std::get<std::shared_ptr<Application>>(r);
    window.resize(size);
    window.show();
    settle();
  }
  // Runs before the members are destroyed: the window is closed and the files are deleted while
  // the application object is still held.
  ~Running() {
    window.close();
    fs::remove_all(dir);
  }
  // Handling one event can post another, hence several rounds. Called from outside an event loop,
  // processEvents() leaves deferred deletions pending, so they are sent explicitly; without that,
  // widgets released with deleteLater() would still turn up in findChild and keep their place.
  void settle() {
    for (int i = 0; i < 4; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  kit::Navigator *nav() const { return app->root->navigator(); }
  content::Repository &repo() const { return *app->repo; }
  const content::Manifest &manifest() const { return repo().manifest(); }
  AppState &state() const { return *app->state; }
  // The bottom page of the stack, which stays there while sections and other screens are pushed
  // above it.
  QWidget *home() const { return nav()->pageAt(0); }
  // The content of the navigator sheet, or null when no overlay is up, when the top overlay is not
  // a bottom sheet, or when it is a sheet with other content. The settings test relies on that
  // last case.
  NavigatorBody *body() const {
    auto *s = qobject_cast<kit::BottomSheet *>(nav()->topOverlay());
    return s ? s->findChild<NavigatorBody *>() : nullptr;
  }
  // Opens a section as the home screen does and waits for it.
  screens::SectionScreen *openSection(const std::string &id) {
    // The id must exist in the manifest, as the result of byId is dereferenced, and page 0 must be
    // the home screen, as the cast is unchecked. The return value is null if something other than
    // a section screen ends up on top.
    static_cast<screens::HomeScreen *>(home())->open(*manifest().byId(id));
    settle();
    return qobject_cast<screens::SectionScreen *>(nav()->top());
  }
};

// One application on the real course for the tests that need one; each test leaves the
// navigator and the settings as it found them.
class MascotNavTest : public ::testing::Test {
 protected:
  // Starting the application on the real course is done once for the suite; the tests share the
  // instance, which is why TearDown has to undo what they change.
  static void SetUpTestSuite() { shared = new Running; }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  // pop() is repeated until it reports nothing left to remove, which takes down open sheets as
  // well as pushed pages. The settings come after that, and settle() runs last so that the removed
  // widgets are really gone before the next test searches for children.
  void TearDown() override {
    while (shared->nav()->pop()) {
    }
    shared->state().setMascotEnabled(true);
    shared->state().setMascotLeft(false);
    // Any section may have been bookmarked, so the mark is cleared on all of them;
    // WhereTheReaderIs expects to start with none.
    for (const auto &s : shared->manifest().sections) shared->repo().setBookmark(s.id, false);
    kit::SnackBarHost::of(&shared->window)->clear();
    shared->settle();
  }
  // Owned by the suite: set in SetUpTestSuite, deleted in TearDownTestSuite, valid in between.
  static Running *shared;
};
Running *MascotNavTest::shared = nullptr;

// findChildren searches the whole subtree, so the parent check keeps a button that belongs to a
// nested widget from being taken for the page's own. Returns null if the page has none.
MascotFab *fabOf(QWidget *page) {
  for (MascotFab *f : page->findChildren<MascotFab *>())
    if (f->parentWidget() == page) return f;
  return nullptr;
}

// The smallest course with a part and a track. The id "only" ties the part's list to the section
// and is what the test opens; the section's "part" repeats the part's title exactly.
const char *kOneSection = R"({
  "version": "1", "generated": "2026-12-01", "stats": {"chars": 100, "pdf_pages": 1},
  "parts": [{"title": "I. Старт", "title_en": "I. Start", "sections": ["only"], "track": "mcu"}],
  "tracks": [{"key": "mcu", "short": "МК", "short_en": "MCU"}],
  "sections": [{"id": "only", "file": "only.md", "number": 1, "part": "I. Старт", "title": "Один", "chars": 100}]
})";

// Reports failure for each launch without opening anything, which drives the fallback for links
// that can't be opened.
struct FailingLauncher : links::UrlLauncher {
  bool launch(const std::string &, links::LaunchMode) override { return false; }
};

}  // namespace

TEST(MascotPlacementTest, CornersAndBottomBar) {
  // W and H are the window, w and h the button, B the top of the bottom bar. The button keeps 6 px
  // from the edges: at 1280 wide, x = 1280 - 56 - 6 = 1218 and y = 720 - 56 - 6 = 658, with the
  // bar at 650 ignored. At 900 wide, y = 650 - 56 - 6 = 588. In the last case B equals H, so there
  // is no bar to clear and y = 720 - 44 - 6 = 670.
  struct Case {
    MascotLocation where;
    int W, H, w, h, B;
    QPoint expect;
  } cases[] = {
      // Wide window: the window's bottom, whatever the bar.
      {MascotLocation::rightCorner(), 1280, 720, 56, 56, 650, {1218, 658}},
      {MascotLocation::leftCorner(), 1280, 720, 56, 56, 650, {6, 658}},
      // 900 wide leaves no margin beside the 940 column: above the bottom bar.
      {MascotLocation::rightCorner(), 900, 720, 56, 56, 650, {838, 588}},
      {MascotLocation::leftCorner(), 900, 720, 44, 44, 720, {6, 670}},
  };
  for (const Case &c : cases) EXPECT_EQ(c.where.place(c.W, c.H, {}, c.w, c.h, c.B), c.expect);
  EXPECT_EQ(MascotLocation::leftCorner().toString(), "MascotLocation.left");
  EXPECT_EQ(MascotLocation::rightCorner().toString(), "MascotLocation.right");
}

TEST_F(MascotNavTest, GridColumnsAndRows) {
  // The gap between tiles is 8: one gap is added to the width (600 + 8) and to the tile's least
  // width (150 + 8), since n tiles have n - 1 gaps.
  EXPECT_EQ(quickColumns(600, 1, 10), 3);  // floor(608 / 158)
  EXPECT_EQ(quickColumns(600, 2, 10), 2);  // 1 is raised to 2
  EXPECT_EQ(quickColumns(5000, 1, 9), 9);  // never more than the actions
  EXPECT_EQ(quickActions(true).size(), 10u);
  // Without the mascot there is no corner to switch, so the move action drops out and settings
  // becomes the last one.
  EXPECT_EQ(quickActions(false).size(), 9u);
  EXPECT_EQ(quickActions(false).back(), QuickKind::settings);

  QuickGrid grid;
  // The tiles become children of the grid, as findChildren below shows, so they are destroyed with
  // it.
  for (QuickKind k : quickActions(true)) grid.add(new QuickAction(k, "search", 0xFF1565C0u, "T", "H"));
  // The grid stands alone with no layout around it, so the height for its width has to be applied
  // by hand.
  grid.resize(600, grid.heightForWidth(600));
  grid.show();
  QApplication::processEvents();
  const auto actions = grid.findChildren<QuickAction *>();
  ASSERT_EQ(actions.size(), 10);
  // 3 to a row in 4 rows; the last one alone across the full width.
  EXPECT_EQ(actions[0]->y(), actions[2]->y());
  EXPECT_LT(actions[2]->y(), actions[3]->y());
  EXPECT_EQ(actions[9]->x(), 0);
  EXPECT_EQ(actions[9]->width(), 600);
  EXPECT_GT(actions[9]->y(), actions[8]->y());
  // A tile must stay at least 44 px high to be easy to hit.
  EXPECT_GE(actions[0]->height(), 44);
}

// A tile is as wide as its widest title asks: every title shows whole, in both languages,
// at the widths of a wide window and of a narrow one.
TEST_F(MascotNavTest, QuickTitlesShowWhole) {
  for (Lang lang : {Lang::ru, Lang::en}) {
    // All ten titles go into one grid because the widest of them decides the column count for the
    // rest. The kind and icon are the same for each tile, as only the title matters here.
    const L10n t(lang);
    const std::string titles[] = {t.search(),     t.routes(),     t.navRandomShort(), t.trainer(),  t.calc(),
                                  SandboxL10n(lang).sandbox(), t.navPdfMain(), t.navPdfRegs(), t.settings(), t.navMove()};
    for (int width : {1560, 1100, 700}) {
      SCOPED_TRACE(testing::Message() << int(lang) << " " << width);
      QuickGrid grid;
      for (const std::string &title : titles)
        grid.add(new QuickAction(QuickKind::search, "search", 0xFF1565C0u, QString::fromStdString(title), "H"));
      grid.resize(width, grid.heightForWidth(width));
      grid.show();
      QApplication::processEvents();
      // The label's text is compared with the full title, so a title shortened to fit its tile
      // would fail.
      for (QuickAction *a : grid.findChildren<QuickAction *>())
        EXPECT_EQ(a->findChild<QLabel *>("quickTitle")->text(), a->title()) << a->width();
    }
  }
  // The fourth argument replaces the tile's least width of 150: (1560 + 8) / (230 + 8) = 6.59, so
  // 6 columns.
  EXPECT_EQ(quickColumns(1560, 1, 10, 230), 6);  // floor(1568 / 238)
}

// Drags the sheet's top strip by dy pixels (positive: down) without releasing.
void dragStrip(kit::BottomSheet *sheet, int dy, bool release) {
  // The events go straight to the panel with sendEvent, which delivers them before returning, so
  // the caller can check the panel's position at once. Global positions are given as well as local
  // ones, because the panel itself moves or grows under the pointer during a drag.
  QWidget *panel = sheet->panel();
  const QPoint at(panel->width() / 2, 10);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), panel->mapToGlobal(QPointF(at)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &press);
  const QPoint to = at + QPoint(0, dy);
  QMouseEvent move(QEvent::MouseMove, QPointF(to), panel->mapToGlobal(QPointF(at)) + QPointF(0, dy), Qt::LeftButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &move);
  // Leaves the drag in progress, so that the state under a held pointer can be checked. The next
  // call begins with a press of its own.
  if (!release) return;
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(to), panel->mapToGlobal(QPointF(at)) + QPointF(0, dy),
                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(panel, &up);
}

TEST_F(MascotNavTest, SheetDragStopsAtItsFloorBeforeClosing) {
  Running &r = *shared;
  QWidget *home = r.home();
  // With no section and empty callbacks the sheet opens as it does from home; this test looks at
  // its geometry alone.
  showNavigatorSheet(home, nullptr, {}, {}, r.repo());
  r.settle();
  auto *sheet = qobject_cast<kit::BottomSheet *>(r.nav()->topOverlay());
  ASSERT_NE(sheet, nullptr);
  const int H = sheet->height();
  // The sheet opens at 62 % of the overlay's height and grows to 92 % at most; the tolerance of 2
  // px allows for rounding.
  EXPECT_NEAR(sheet->panelHeight(), 0.62 * H, 2);
  // Up to the limit and no further.
  dragStrip(sheet, -H, true);
  EXPECT_NEAR(sheet->panelHeight(), 0.92 * H, 2);
  // Down past the floor: the panel keeps the floor's height and comes to rest there.
  const int floor = static_cast<int>(0.35 * H);
  // The first part of the distance brings the panel down to its floor, the rest pulls it a quarter
  // of the floor beyond. With H = 720 the floor is 252 and the excess 63, less than the third (84)
  // that closes the sheet. The last drag uses half, 126, and does close it.
  dragStrip(sheet, sheet->panelHeight() - floor + floor / 4, true);
  r.settle();
  ASSERT_EQ(r.nav()->topOverlay(), sheet);
  EXPECT_EQ(sheet->panelHeight(), floor);
  // QRect::bottom() is the last row inside the rectangle, so height - 1 means that the panel rests
  // exactly on the lower edge.
  EXPECT_EQ(sheet->panel()->geometry().bottom(), sheet->height() - 1);
  // While pulled below the floor the panel follows the pointer down.
  dragStrip(sheet, floor / 4, false);
  EXPECT_EQ(sheet->panelHeight(), floor);
  EXPECT_GT(sheet->panel()->geometry().bottom(), sheet->height() - 1);
  // A press and release without movement ends the drag left open above; the sheet has to survive
  // it.
  dragStrip(sheet, 0, true);
  r.settle();
  ASSERT_EQ(r.nav()->topOverlay(), sheet);
  // A third of the floor further: the sheet closes.
  dragStrip(sheet, floor / 2, true);
  r.settle();
  EXPECT_EQ(r.nav()->topOverlay(), nullptr);
}

TEST_F(MascotNavTest, RandomNeverTheCurrentSection) {
  Running &r = *shared;
  const auto &m = r.manifest();
  ASSERT_GT(m.sections.size(), 2u);
  const content::Section *cur = &m.sections[5];
  // Every section but the current one is a candidate; with no current section, as on home, none is
  // left out.
  const auto cands = randomCandidates(m, cur);
  EXPECT_EQ(cands.size(), m.sections.size() - 1);
  for (const content::Section *s : cands) EXPECT_NE(s->id, cur->id);
  EXPECT_EQ(randomCandidates(m, nullptr).size(), m.sections.size());
  // A fixed seed makes the 2000 draws the same on each run.
  base::Random rng(7);
  for (int i = 0; i < 2000; ++i) EXPECT_NE(pickRandom(m, cur, rng)->id, cur->id);

  // Through the sheet of a section screen: it opens another section.
  screens::SectionScreen *sec = r.openSection(cur->id);
  ASSERT_NE(sec, nullptr);
  // The sheet takes no generator from the test, so its draw is tried several times.
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> opened;
    // The callback records the choice in place of opening it, so the same section screen stays on
    // top and serves all three rounds.
    showNavigatorSheet(sec, cur, [&](const content::Section &s) { opened.push_back(s.id); }, {}, r.repo());
    ASSERT_NE(r.body(), nullptr);
    r.body()->action(QuickKind::random)->click();
    r.settle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0], cur->id);
    EXPECT_EQ(r.nav()->topOverlay(), nullptr);
  }
}

// Needs a course of its own, so it builds a private Running in place of the shared one. It also
// sits in another suite, as googletest doesn't allow TEST and TEST_F under one suite name.
TEST(MascotRandomTest, NoOtherSectionDoesNothing) {
  Running r(kOneSection);
  const auto &m = r.manifest();
  ASSERT_EQ(m.sections.size(), 1u);
  base::Random rng(1);
  // The current section is the whole course, so the candidate list is empty and null comes back;
  // the click below must cope with that null and do nothing.
  EXPECT_EQ(pickRandom(m, &m.sections[0], rng), nullptr);
  screens::SectionScreen *sec = r.openSection("only");
  ASSERT_NE(sec, nullptr);
  int opened = 0;
  showNavigatorSheet(sec, &m.sections[0], [&](const content::Section &) { ++opened; }, {}, r.repo());
  ASSERT_NE(r.body(), nullptr);
  r.body()->action(QuickKind::random)->click();
  r.settle();
  EXPECT_EQ(opened, 0);
  EXPECT_NE(r.nav()->topOverlay(), nullptr);  // the sheet stays
  EXPECT_EQ(r.nav()->top(), sec);
  // Both neighbours are missing in a course of one section.
  auto *prev = r.body()->findChild<NeighborButton *>("navPrev");
  auto *next = r.body()->findChild<NeighborButton *>("navNext");
  ASSERT_TRUE(prev && next);
  EXPECT_FALSE(prev->isEnabled());
  EXPECT_FALSE(next->isEnabled());
  EXPECT_EQ(prev->sectionText(), "—");
}

TEST_F(MascotNavTest, QuickActionsOpenTheirScreens) {
  Running &r = *shared;
  // The quick actions that push a screen, each with the id of the screen it should open.
  const struct {
    QuickKind kind;
    screens::ScreenId id;
  } cases[] = {{QuickKind::search, screens::ScreenId::search},   {QuickKind::routes, screens::ScreenId::routes},
               {QuickKind::trainer, screens::ScreenId::trainer}, {QuickKind::calc, screens::ScreenId::calc},
               {QuickKind::sandbox, screens::ScreenId::sandbox}};
  // Home stays at the bottom of the stack through the loop, so the one pointer to its button
  // remains usable.
  auto *fab = fabOf(r.home());
  ASSERT_NE(fab, nullptr);
  for (const auto &c : cases) {
    fab->click();
    r.settle();
    ASSERT_NE(r.body(), nullptr);
    r.body()->action(c.kind)->click();
    r.settle();
    EXPECT_EQ(r.nav()->topOverlay(), nullptr);
    // Home and the one new screen: the sheet has closed and the screen was pushed once.
    ASSERT_EQ(r.nav()->depth(), 2);
    QWidget *top = r.nav()->top();
    screens::ScreenArgs a;
    a.repo = &r.repo();
    // A second instance built by the same factory gives the class name to compare with, so the
    // test need not know the concrete class behind each id.
    std::unique_ptr<QWidget> expect(screens::make(c.id, a));
    EXPECT_STREQ(top->metaObject()->className(), expect->metaObject()->className());
    // Different ids can share the placeholder class, so a matching class name proves nothing there
    // and the id is compared too.
    if (auto *coming = qobject_cast<screens::ComingPage *>(top)) {
      EXPECT_EQ(coming->screen(), c.id);
    }
    if (c.id == screens::ScreenId::search) {
      auto *s = qobject_cast<search_screen::SearchScreen *>(top);
      ASSERT_NE(s, nullptr);
      EXPECT_TRUE(s->field()->text().isEmpty());
    }
    expect.reset();
    r.nav()->pop();
    r.settle();
  }
  // Settings: the sheet closes and the settings sheet opens.
  fab->click();
  r.settle();
  r.body()->action(QuickKind::settings)->click();
  r.settle();
  ASSERT_NE(r.nav()->topOverlay(), nullptr);
  // An overlay is up, yet body() is null: the sheet on top is the settings one and holds no
  // NavigatorBody.
  EXPECT_EQ(r.body(), nullptr);
  EXPECT_NE(r.nav()->topOverlay()->findChild<QWidget *>("settingsSheet"), nullptr);
  r.nav()->pop();
  r.settle();
  EXPECT_EQ(r.nav()->topOverlay(), nullptr);
}

TEST_F(MascotNavTest, CornerSwitchKeepsTheSheetOpen) {
  Running &r = *shared;
  auto *fab = fabOf(r.home());
  ASSERT_NE(fab, nullptr);
  EXPECT_TRUE(fab->isVisible());
  EXPECT_EQ(fab->x(), 1280 - fab->width() - 6);
  fab->click();
  r.settle();
  QuickAction *move = r.body()->action(QuickKind::move);
  ASSERT_NE(move, nullptr);
  // The icon shows where the button would go, not where it is: from the right corner it points
  // west.
  EXPECT_EQ(move->icon(), "west");
  EXPECT_EQ(move->hint().toStdString(), r.state().t().navMoveLeft());
  move->click();
  r.settle();
  // The switch has to reach both the live state, which moves the button, and the repository's
  // stored setting.
  EXPECT_TRUE(r.state().mascot().left);
  EXPECT_TRUE(r.repo().mascotLeft());
  ASSERT_NE(r.body(), nullptr);
  // The pointer taken before the click is used again: the open sheet updates its tile in place and
  // doesn't rebuild it.
  EXPECT_EQ(move->icon(), "east");
  EXPECT_EQ(move->hint().toStdString(), r.state().t().navMoveRight());
  EXPECT_EQ(fab->x(), 6);
  EXPECT_EQ(fab->y(), r.home()->height() - fab->height() - 6);
}

TEST_F(MascotNavTest, MascotOffShowsTheMenuButtonInstead) {
  Running &r = *shared;
  auto *home = r.home();
  auto *fab = fabOf(home);
  auto *menu = home->findChild<NavMenuButton *>();
  ASSERT_TRUE(fab && menu);
  // isVisibleTo(home) asks whether the widget would show along with home, so the answer doesn't
  // depend on what covers or hides the page itself.
  EXPECT_TRUE(fab->isVisibleTo(home));
  EXPECT_FALSE(menu->isVisibleTo(home));
  ASSERT_TRUE(r.state().setMascotEnabled(false));
  r.settle();
  // Looked up again because the setting may rebuild the part of the page that holds the menu
  // button.
  menu = home->findChild<NavMenuButton *>();
  EXPECT_FALSE(fab->isVisibleTo(home));
  EXPECT_TRUE(menu->isVisibleTo(home));
  // Opened from the menu button, the sheet has no corner switch.
  menu->click();
  r.settle();
  ASSERT_NE(r.body(), nullptr);
  EXPECT_EQ(r.body()->actions().size(), 9u);
  EXPECT_EQ(r.body()->action(QuickKind::move), nullptr);
}

TEST_F(MascotNavTest, WhereTheReaderIs) {
  Running &r = *shared;
  const auto &m = r.manifest();
  const content::Section &first = m.sections.front();
  const content::Section &last = m.sections.back();
  // From home with a last section: the continue tile, no neighbours.
  r.repo().setLastSection(m.sections[3].id);
  // The last section is stored before the sheet opens, since the sheet's content depends on it.
  fabOf(r.home())->click();
  r.settle();
  NavigatorBody *b = r.body();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->findChild<QWidget *>("continueTile"), nullptr);
  EXPECT_EQ(b->findChild<QWidget *>("navPrev"), nullptr);
  EXPECT_EQ(b->findChild<QLabel *>("noBookmarks")->text().toStdString(), r.state().t().noBookmarks());
  r.nav()->pop();
  r.settle();

  // From the first section: no previous one, the next one is the second.
  r.repo().setBookmark(m.sections[10].id, true);
  screens::SectionScreen *sec = r.openSection(first.id);
  ASSERT_NE(sec, nullptr);
  fabOf(sec)->click();
  r.settle();
  b = r.body();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->findChild<QWidget *>("continueTile"), nullptr);
  auto *prev = b->findChild<NeighborButton *>("navPrev");
  auto *next = b->findChild<NeighborButton *>("navNext");
  ASSERT_TRUE(prev && next);
  EXPECT_FALSE(prev->isEnabled());
  EXPECT_EQ(prev->sectionText(), "—");
  // Compared by address: the button refers to the entry in the manifest's own list, not to a copy.
  EXPECT_EQ(next->section(), &m.sections[1]);
  EXPECT_EQ(b->findChild<QLabel *>("noBookmarks"), nullptr);
  std::vector<std::string> marked;
  // Bookmarks and the sections of an unfolded part use the same row class; the "bookmark" property
  // tells them apart.
  for (SectionRow *row : b->findChildren<SectionRow *>())
    if (row->property("bookmark").toBool()) marked.push_back(row->section().id);
  EXPECT_EQ(marked, std::vector<std::string>{m.sections[10].id});
  // The next button replaces the section screen with the next section.
  next->click();
  r.settle();
  EXPECT_EQ(r.nav()->topOverlay(), nullptr);
  auto *now = qobject_cast<screens::SectionScreen *>(r.nav()->top());
  ASSERT_NE(now, nullptr);
  EXPECT_EQ(now->section().id, m.sections[1].id);
  // Still home plus one section: going to a neighbour replaces the screen, so going back leads
  // home and not through each section read.
  EXPECT_EQ(r.nav()->depth(), 2);
  EXPECT_EQ(r.repo().lastSectionId(), m.sections[1].id);

  // From the last section: no next one.
  r.nav()->pop();
  r.settle();
  sec = r.openSection(last.id);
  showNavigatorSheet(sec, &last, {}, {}, r.repo());
  r.settle();
  EXPECT_FALSE(r.body()->findChild<NeighborButton *>("navNext")->isEnabled());
}

TEST_F(MascotNavTest, PartsFoldOneAtATime) {
  Running &r = *shared;
  const auto &m = r.manifest();
  // The second section of the first part, so that unfolding part 0 later brings up a row for the
  // current section.
  const content::Section &cur = *m.byId(m.parts[0].sections[1]);
  screens::SectionScreen *sec = r.openSection(cur.id);
  ASSERT_NE(sec, nullptr);
  int opened = 0;
  showNavigatorSheet(sec, &cur, [&](const content::Section &) { ++opened; }, {}, r.repo());
  r.settle();
  NavigatorBody *b = r.body();
  // Searches anew by title on each call, because folding may rebuild the tiles and leave an old
  // pointer dangling. The cast on the final return is needed for the lambda's return type: both
  // returns must deduce PartTile *.
  auto tile = [&](size_t i) {
    for (PartTile *t : b->findChildren<PartTile *>())
      if (t->property("partTitle").toString().toStdString() == m.parts[i].title) return t;
    return static_cast<PartTile *>(nullptr);
  };
  // All parts start folded, including the one that holds the current section.
  EXPECT_EQ(b->unfolded(), std::nullopt);
  ASSERT_NE(tile(1), nullptr);
  EXPECT_TRUE(tile(1)->trailing().endsWith(QStringLiteral("▾")));
  tile(1)->click();
  r.settle();
  EXPECT_EQ(b->unfolded(), m.parts[1].title);
  EXPECT_TRUE(tile(1)->trailing().endsWith(QStringLiteral("▴")));
  // Unfolding part 0 folds part 1, as unfolded() holds one title at most.
  tile(0)->click();
  r.settle();
  EXPECT_EQ(b->unfolded(), m.parts[0].title);
  // The current section's row: marked and not tappable.
  SectionRow *current = nullptr;
  int rows = 0;
  for (SectionRow *row : b->findChildren<SectionRow *>()) {
    if (row->property("bookmark").toBool()) continue;
    ++rows;
    if (row->current()) current = row;
  }
  // Equal counts show that the rows of part 1 went away when part 0 opened.
  EXPECT_EQ(rows, static_cast<int>(m.parts[0].sections.size()));
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->section().id, cur.id);
  EXPECT_NE(current->findChild<QLabel *>("currentEye"), nullptr);
  current->click();
  r.settle();
  EXPECT_EQ(opened, 0);
  // A click on the tile that is already unfolded folds it, leaving none open.
  tile(0)->click();
  r.settle();
  EXPECT_EQ(b->unfolded(), std::nullopt);
}

TEST_F(MascotNavTest, FailedPdfLeavesTheAddressInTheClipboard) {
  Running &r = *shared;
  // The launcher is global, so it is replaced just for this click.
  links::setLauncher(std::make_shared<FailingLauncher>());
  fabOf(r.home())->click();
  r.settle();
  r.body()->action(QuickKind::pdfRegs)->click();
  r.settle();
  // Taken out before the checks, so that the failing launcher doesn't carry over to later tests.
  links::setLauncher(nullptr);
  EXPECT_EQ(r.nav()->topOverlay(), nullptr);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), std::string(app_config::pdfRegsUrl));
  auto *snack = kit::SnackBarHost::of(&r.window);
  // Compares the beginning alone, as the notice may continue after this text.
  EXPECT_TRUE(snack->currentText().startsWith(QString::fromStdString(r.state().t().navPdfFailed())));
  EXPECT_EQ(snack->currentDuration(), links::kLinkNoticeMs);
  snack->clear();
}

TEST_F(MascotNavTest, NarrowWindowKeepsTheButtonAboveTheReadingBar) {
  Running &r = *shared;
  screens::SectionScreen *sec = r.openSection(r.manifest().sections[2].id);
  ASSERT_NE(sec, nullptr);
  QWidget *bar = sec->findChild<QWidget *>("readingBar");
  MascotFab *fab = fabOf(sec);
  ASSERT_TRUE(bar && fab);
  ASSERT_TRUE(bar->isVisibleTo(sec));
  // 900 px is narrower than the 940 px column, so there is no free margin for the button and it
  // has to clear the bar.
  r.window.resize(900, 720);
  r.settle();
  // bottom() is the last row inside the button; adding 1 gives its lower edge, and 6 more is the
  // gap up to the bar's top.
  EXPECT_EQ(fab->geometry().bottom() + 1 + 6, bar->y());
  EXPECT_EQ(fab->x(), sec->width() - fab->width() - 6);
  // Checks the way back to the wide rule, and also restores the shared window's size, which
  // TearDown doesn't do.
  r.window.resize(1280, 720);
  r.settle();
  // In a wide window the button sits beside the column, so the gap is measured from the page's
  // bottom and no longer from the bar.
  EXPECT_EQ(fab->geometry().bottom() + 1 + 6, sec->height());
}
