// Desktop conventions: the theme on every screen, clicks and edits that are not lost,
// the window's keys and geometry.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QTest>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "qt_main.h"
#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/app/startup.h"
#include "ui/kit/navigator.h"
#include "ui/kit/keyboard.h"
#include "ui/screens/screens.h"
#include "ui/screens/section_screen.h"
#include "ui/search/search_screen.h"
#include <QLineEdit>
#include "ui/theme/style.h"
#include "ui/kit/icons.h"
#include "ui/kit/snack_bar.h"
#include "ui/kit/controls.h"
#include "ui/app/window_place.h"
#include <QScreen>
#include "ui/sci/sci_calc_widget.h"
#include <QPushButton>
#include "ui/widgets/pdf_menu.h"
#include "content/hints.h"
#include "practicum/task.h"
#include "ui/practicum/practicum_card.h"
#include "ui/reading/hint_popover.h"
#include "ui/sandbox/sandbox_screen.h"
#include <QMenu>
#include <QTextEdit>
#include <QTextCursor>
#include <iterator>
#include <QEventLoop>
#include <QTimer>

// Unlike startApp, this entry takes no prefs path, so the two tests that call it point
// XDG_CONFIG_HOME at their temporary directory first and expect 0 as success. A C symbol carries
// no parameter types, so the linker would not notice if this signature and the definition drifted
// apart.
extern "C" int voltariaAppStart(QMainWindow *window, const char *dataDir, int argc, char **argv);

namespace fs = std::filesystem;
using namespace ui;

namespace {

// The smallest manifest the tests need: one part with two sections. The tests open only s1; its
// number and title are what the window title test expects, "1. Порты GPIO". s2 is listed, but Dir
// writes no s2.md, so a test that opens it must add that file first.
const char *kManifest = R"({
  "version": "2.3", "generated": "2025-11-02T10:30",
  "stats": {"chars": 2700, "pdf_pages": 120},
  "parts": [{"title": "I. Начало", "title_en": "I. Start", "sections": ["s1", "s2"], "track": "base"}],
  "tracks": [{"key": "base", "short": "База"}],
  "sections": [
    {"id": "s1", "file": "s1.md", "number": 1, "part": "I. Начало", "title": "Порты GPIO", "title_en": "GPIO ports"},
    {"id": "s2", "file": "s2.md", "number": 2, "part": "I. Начало", "title": "Таймеры"}
  ]
})";

const char *kSection =
    "# Порты GPIO\n\nКаждый вывод настраивается битами `GPIOC->CRH`; запись в `GPIOC->ODR` меняет уровень.\n\n"
    "## Регистры\n\nТекст абзаца о регистрах порта.\n";

// A throwaway data tree for one test, removed again by the destructor. The tests declare it before
// the application and the window, and since locals die in reverse order, the files are still there
// while those two shut down.
struct Dir {
  fs::path dir;
  Dir() {
    static int n = 0;
    // The process id keeps parallel test runs apart and the counter keeps the tests within one run
    // apart, so no two live Dir objects share a path.
    dir = fs::temp_directory_path() / ("voltaria-desk-" + std::to_string(::getpid()) + "-" + std::to_string(++n));
    // Process ids are reused, so a run that died before its destructor may have left files under
    // the same name.
    fs::remove_all(dir);
    fs::create_directories(dir / "data/assets/content");
    // The stream is a temporary, so it is flushed and closed at the end of the statement and the
    // file is complete before the application reads it.
    std::ofstream(dir / "data/assets/manifest.json") << kManifest;
    std::ofstream(dir / "data/assets/hints.json") << "{}";
    std::ofstream(dir / "data/assets/content/s1.md") << kSection;
  }
  ~Dir() { fs::remove_all(dir); }
  std::string data() const { return (dir / "data").string(); }
  // Neither this file nor its config directory is created here, so an application started with
  // this path begins without stored preferences.
  std::string prefs() const { return (dir / "config/prefs.json").string(); }
};

// Relative luminance as WCAG defines it: each sRGB channel is made linear, then weighted by how
// bright the eye sees it. Black gives 0 and white gives 1, since the three weights add up to 1.
double luminance(QColor c) {
  auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
}
// WCAG contrast ratio, from 1 for equal colours to 21 for black on white: (1 + 0.05) / (0 + 0.05).
// The swap puts the lighter colour on top, so the order of the arguments does not matter.
double contrast(QColor a, QColor b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

}  // namespace

// The most frequent colour of an image's pixels inside rect.
QColor dominant(const QImage &img, const QRect &rect) {
  // The map is sorted by colour value and the search below replaces the best only on a strictly
  // higher count, so a tie goes to the lowest value and the result is the same on each run.
  std::map<QRgb, int> count;
  // Clipping keeps pixel() inside the image. If nothing is left, the loops do not run and the
  // result is black, so callers should pass a rectangle that overlaps the image.
  const QRect r = rect.intersected(img.rect());
  // Every second pixel in both directions is enough to find the main colour and costs a quarter of
  // the reads. Forcing the alpha bits makes pixels that differ only in alpha count as one colour.
  for (int y = r.top(); y <= r.bottom(); y += 2)
    for (int x = r.left(); x <= r.right(); x += 2) ++count[img.pixel(x, y) | 0xFF000000u];
  QRgb best = 0;
  int n = -1;
  for (auto [c, k] : count)
    if (k > n) best = c, n = k;
  return QColor::fromRgb(best);
}

// Every screen in both themes: the page is the theme's, and its text reads against it.
TEST(DesktopTheme, EveryScreenTakesTheTheme) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.resize(1100, 800);
  w.show();
  using screens::ScreenId;
  const std::pair<ScreenId, const char *> ids[] = {{ScreenId::home, "home"},       {ScreenId::section, "section"},
                                                   {ScreenId::search, "search"},   {ScreenId::trainer, "trainer"},
                                                   {ScreenId::routes, "routes"},   {ScreenId::sandbox, "sandbox"},
                                                   {ScreenId::calc, "calc"},       {ScreenId::bits, "bits"}};
  // Mode 2 is dark and mode 1 is light. Dark comes first and the switch to light happens in the
  // same window, so colours that stay behind from the earlier theme are caught too.
  for (int mode : {2, 1}) {
    app->state->setThemeMode(mode);
    // The cross-fade's picture of the old look.
    for (QLabel *l : w.findChildren<QLabel *>())
      if (l->graphicsEffect()) delete l;
    // Built separately from the running application, so the expected page colour does not come
    // from the widgets under test.
    const theme::Theme th = theme::buildTheme(mode == 2 ? theme::Brightness::dark : theme::Brightness::light);
    for (auto [id, name] : ids) {
      SCOPED_TRACE(std::string(name) + (mode == 2 ? " dark" : " light"));
      screens::ScreenArgs a;
      a.repo = app->repo.get();
      a.sectionId = "s1";
      // Home is already at the bottom of the navigator, so it is neither pushed here nor popped at
      // the end of the round.
      if (id != ScreenId::home) app->root->navigator()->push(screens::make(id, a));
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      // Outside a running event loop processEvents may leave deleteLater() requests pending.
      // Sending them by hand removes widgets that are on their way out before the picture is
      // taken.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QWidget *page = app->root->navigator()->top();
      // The whole window is grabbed, not the page, so each rectangle below has to be mapped to
      // window coordinates before it is looked up in this image.
      const QImage img = w.grab().toImage();
      if (std::getenv("VOLTARIA_SHOTS")) img.save(QString("/tmp/shots/%1-%2.png").arg(name).arg(mode));
      // The page's side margin below the app bar.
      const QPoint at = page->mapTo(&w, QPoint(0, 0));
      // A strip 12 px wide at the page's left edge, starting 80 px down to skip the bar. Taking
      // the dominant colour means a few stray pixels of content do not change the answer.
      const QColor bg = dominant(img, QRect(at.x(), at.y() + 80, 12, page->height() - 80));
      const bool darkBg = luminance(bg) < 0.2;
      EXPECT_EQ(darkBg, mode == 2) << bg.name().toStdString();
      // The sandbox is held only to the dark or light test above; its left edge need not have the
      // exact scaffold colour.
      if (id != ScreenId::sandbox) {
        EXPECT_EQ(bg.rgb(), theme::qcolor(th.scaffold).rgb()) << bg.name().toStdString();
      }
      for (QLabel *l : page->findChildren<QLabel *>()) {
        // Only plain text has a single ink colour to judge. Rich text can carry its own colours,
        // pictures have none, and labels under 8 px give too few samples for a background.
        if (!l->isVisibleTo(&w) || l->text().trimmed().isEmpty() || Qt::mightBeRichText(l->text()) ||
            !l->pixmap().isNull() || l->width() < 8 || l->height() < 8)
          continue;
        if (l->font().family() != QString::fromLatin1(theme::kSansFamily)) continue;  // icon glyphs
        const QRect lr(l->mapTo(&w, QPoint(0, 0)), l->size());
        // A label that is partly scrolled out has no pixels in the grab for the missing part, so
        // its background could not be measured.
        if (!QRect(QPoint(0, 0), w.size()).contains(lr)) continue;
        // Letters cover less of a label than the space around them, so the most frequent colour is
        // the background. The ink is read from the palette instead, because smoothed glyph edges
        // blend both colours.
        const QColor under = dominant(img, lr);
        const QColor ink = l->palette().color(l->foregroundRole());
        // 4.5 is the WCAG AA minimum for normal-size text.
        EXPECT_GE(contrast(ink, under), 4.5)
            << l->text().toStdString() << " ink " << ink.name().toStdString() << " on " << under.name().toStdString();
      }
      if (id != ScreenId::home) app->root->navigator()->pop();
      QApplication::processEvents();
    }
  }
}

// The PDF menu opens on hover; the click that follows on a neighbouring app-bar button
// closes it and still presses that button. A click on the PDF button itself only closes.
TEST(DesktopInput, ClickOutsideTheOpenPdfMenuReachesItsTarget) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.resize(1300, 800);
  w.show();
  // The clicks below go to the native window handle, which must exist and be on screen first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  auto *pdf = w.findChild<widgets::PdfMenuButton *>();
  ASSERT_NE(pdf, nullptr);
  kit::IconButton *next = nullptr;
  // Picks the visible sibling button whose x is closest to the PDF button, on either side, so the
  // test does not depend on which buttons the bar holds or on their order.
  for (auto *b : pdf->parentWidget()->findChildren<kit::IconButton *>(Qt::FindDirectChildrenOnly))
    if (b != pdf && b->isVisible() && (!next || std::abs(b->x() - pdf->x()) < std::abs(next->x() - pdf->x()))) next = b;
  ASSERT_NE(next, nullptr);
  int clicks = 0;
  QObject::connect(next, &QAbstractButton::clicked, [&] { ++clicks; });
  // The click is sent to the window, not to the widget, so Qt finds the receiver as it does for a
  // real mouse. Sent straight to the target, it would bypass the open menu and prove nothing.
  auto clickAt = [&](QWidget *target) {
    const QPoint p = target->mapTo(&w, target->rect().center());
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, p);
    QApplication::processEvents();
  };
  pdf->toggleMenu();
  QApplication::processEvents();
  ASSERT_TRUE(pdf->isMenuOpen());
  clickAt(next);
  EXPECT_FALSE(pdf->isMenuOpen());
  // Exactly one: 0 would mean the menu swallowed the click, 2 that it was delivered both by the
  // menu and by Qt.
  EXPECT_EQ(clicks, 1);
  // Nothing open now: a screen was pushed by the neighbour, back to home.
  while (app->root->navigator()->depth() > 1) app->root->navigator()->pop();
  QApplication::processEvents();
  pdf->toggleMenu();
  QApplication::processEvents();
  ASSERT_TRUE(pdf->isMenuOpen());
  // This click must leave the menu closed. If the menu closed on the press and the button then
  // toggled it, it would be open again here.
  clickAt(pdf);
  EXPECT_FALSE(pdf->isMenuOpen());
}

// Text typed just before the window closes is in the store once the window is gone.
TEST(DesktopEdits, EditorTextIsWrittenWhenTheWindowCloses) {
  testApp();
  Dir d;
  // The environment belongs to the whole process, so the old value is kept and put back at the end
  // for the tests that follow.
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", (d.dir / "xdg").string().c_str());
  // On the heap, because the test has to destroy the window in the middle and then look at what
  // was written.
  auto *w = new QMainWindow;
  w->resize(1200, 800);
  ASSERT_EQ(voltariaAppStart(w, d.data().c_str(), 0, nullptr), 0);
  w->show();
  auto *root = w->findChild<AppRoot *>();
  ASSERT_NE(root, nullptr);
  screens::ScreenArgs a;
  a.repo = &root->state().repo();
  root->navigator()->push(screens::make(screens::ScreenId::sandbox, a));
  QApplication::processEvents();
  auto *editor = root->navigator()->top()->findChild<QTextEdit *>("sbEditor");
  ASSERT_NE(editor, nullptr);
  editor->moveCursor(QTextCursor::End);
  editor->insertPlainText("\n// typed just before closing\n");
  // No events are processed between the edit and this line, so a delayed save has had no chance to
  // run. The text can reach the file only through the shutdown path.
  delete w;  // before the save delay has passed
  std::ifstream in(d.dir / "xdg/voltaria/prefs.json");
  const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The phrase leaves out the line breaks around it, because JSON stores those as escapes and a
  // search of the raw file would miss them.
  EXPECT_NE(stored.find("typed just before closing"), std::string::npos);
  // isNull tells a variable that was not set from one set to an empty string, so each case is
  // restored as it was.
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// A focused widget that closes or disables itself hands the focus back to the screen in
// front, so Esc, F5 and Shift+F5 work without a click: a hint pop-over closed with Esc,
// and the practicum's Check, which is disabled while it runs.
TEST(DesktopKeys, FocusReturnsToTheScreenWhenItsWidgetGoes) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.resize(1280, 800);
  w.show();
  w.activateWindow();
  // Qt reports no focus widget while no window of the application is active, so the focus checks
  // below need this wait.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  // The first rounds let closing widgets ask for deletion, the next line carries it out, and the
  // last rounds handle what the deletion itself posted, such as focus changes.
  auto settle = [] {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  };
  kit::Navigator *nav = app->root->navigator();
  // True when the focus is on the top screen or inside it. Focus on nothing, or on a widget of a
  // covered screen, counts as lost.
  auto inFront = [nav] {
    QWidget *f = QApplication::focusWidget();
    return f && (f == nav->top() || nav->top()->isAncestorOf(f));
  };
  screens::ScreenArgs a;
  a.repo = app->repo.get();
  a.sectionId = "s1";
  nav->push(screens::make(screens::ScreenId::section, a));
  settle();
  const int depth = nav->depth();
  content::Hint hint;
  hint.key = "GPIOC->ODR";
  hint.d = "Output data register";
  // The pop-over gives the focus back to the control that had it (the text's link).
  const std::vector<QWidget *> stops = kit::tabStops(nav->top());
  // The test takes the third stop, index 2, so at least three must exist.
  ASSERT_GT(stops.size(), 2u);
  QWidget *opener = stops[2];
  opener->setFocus(Qt::TabFocusReason);
  auto *pop = new reading::HintPopover(&w, hint, app->repo->manifest(), "s1", QPoint(300, 300), {});
  settle();
  ASSERT_TRUE(pop->hasFocus() || pop->isAncestorOf(QApplication::focusWidget()));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  settle();
  // The pop-over was created as a child of the window, so finding none shows it was deleted and
  // not just hidden. The pointer pop must not be used after the Escape.
  EXPECT_EQ(w.findChild<reading::HintPopover *>(), nullptr);
  EXPECT_TRUE(inFront());
  EXPECT_EQ(QApplication::focusWidget(), opener);
  // The second Escape has no pop-over to close, so it must reach the section screen and pop it.
  // The window stands in as receiver if the focus was lost, so the depth check below reports the
  // failure.
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget *>(&w), Qt::Key_Escape);
  settle();
  EXPECT_EQ(nav->depth(), depth - 1);

  nav->push(screens::make(screens::ScreenId::sandbox, a));
  settle();
  auto *sb = qobject_cast<ui::sb::SandboxScreen *>(nav->top());
  ASSERT_NE(sb, nullptr);
  sb->loadTask(*::practicum::findTask("pr_led_2hz"));
  settle();
  ui::practicum::PracticumCard *card = sb->practicumCard();
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->checkButton(), Qt::LeftButton);
  // Checked before any events run: the button has to be disabled within the click itself, which is
  // the moment it loses the focus.
  EXPECT_FALSE(card->checkButton()->isEnabled());
  // qWaitFor keeps the event loop turning, so the check can finish and report back; it returns as
  // soon as the card is idle, and gives up after 20 seconds.
  ASSERT_TRUE(QTest::qWaitFor([card] { return !card->busy(); }, 20000));
  settle();
  ASSERT_TRUE(inFront());
  // The key goes to whatever holds the focus, not to the sandbox directly, so it works only if the
  // focus really came back to the screen.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5);
  EXPECT_TRUE(sb->session().running);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_FALSE(sb->session().running);
}

// Ctrl+F reaches the screen in front: a section opens its own find bar, any other screen
// opens search; Alt+Left goes back even while the code editor has the focus.
TEST(DesktopKeys, FindAndBackFromTheScreenInFront) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.resize(1200, 800);
  w.show();
  w.activateWindow();
  auto settle = [] {
    for (int i = 0; i < 4; ++i) QApplication::processEvents();
  };
  kit::Navigator *nav = app->root->navigator();
  screens::ScreenArgs a;
  a.repo = app->repo.get();
  a.sectionId = "s1";
  nav->push(screens::make(screens::ScreenId::section, a));
  settle();
  auto *section = qobject_cast<screens::SectionScreen *>(nav->top());
  ASSERT_TRUE(section && section->loaded());
  // Sent to the window, not to a field in the section, so the shortcut has to find its own way to
  // the screen in front.
  QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_EQ(nav->depth(), 2);
  EXPECT_TRUE(section->findOpen());
  EXPECT_TRUE(section->findField()->hasFocus());

  nav->push(screens::make(screens::ScreenId::sandbox, a));
  settle();
  auto *editor = nav->top()->findChild<QTextEdit *>("sbEditor");
  ASSERT_NE(editor, nullptr);
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_F, Qt::ControlModifier);
  settle();
  // Home, section, sandbox and search make 4. The pop below leaves 3, and Alt+Left from the editor
  // then leaves 2, with the section on top.
  ASSERT_EQ(nav->depth(), 4);
  EXPECT_NE(qobject_cast<search_screen::SearchScreen *>(nav->top()), nullptr);
  nav->pop();
  settle();
  // Search was in front and may have taken the focus, so the editor is given it again before the
  // key is sent.
  editor->setFocus();
  QTest::keyClick(editor, Qt::Key_Left, Qt::AltModifier);
  settle();
  EXPECT_EQ(nav->depth(), 2);
  EXPECT_EQ(nav->top(), section);
  // The same from the inputs of the calculators, inside their scrolling pages.
  for (screens::ScreenId id : {screens::ScreenId::sci, screens::ScreenId::calc}) {
    nav->push(screens::make(id, a));
    settle();
    ASSERT_EQ(nav->depth(), 3);
    QWidget *input = id == screens::ScreenId::sci ? nav->top()->findChild<QWidget *>("sciInput")
                                                  : static_cast<QWidget *>(nav->top()->findChild<QLineEdit *>());
    ASSERT_NE(input, nullptr);
    input->setFocus();
    settle();
    QTest::keyClick(input, Qt::Key_Left, Qt::AltModifier);
    settle();
    EXPECT_EQ(nav->depth(), 2) << int(id);
    EXPECT_EQ(nav->top(), section);
  }
}

// The window's title names the screen or section on top.
TEST(DesktopWindow, TitleNamesTheScreen) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.show();
  auto settle = [] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  screens::ScreenArgs a;
  a.repo = app->repo.get();
  a.sectionId = "s1";
  app->root->navigator()->push(screens::make(screens::ScreenId::section, a));
  settle();
  EXPECT_EQ(w.windowTitle(), QString("1. Порты GPIO — Voltaria"));
  app->root->navigator()->pop();
  settle();
  EXPECT_EQ(w.windowTitle(), QString("Voltaria"));
  app->root->navigator()->push(screens::make(screens::ScreenId::calc, a));
  settle();
  // The calculator's name is not spelled out here. The title must end with the suffix and be
  // longer than it, so an empty screen name fails.
  EXPECT_TRUE(w.windowTitle().endsWith(" — Voltaria")) << w.windowTitle().toStdString();
  EXPECT_GT(w.windowTitle().size(), QString(" — Voltaria").size());
}

// A notice on the section screen sits above the reading bar: "Mark as read" still takes
// the first click.
TEST(DesktopInput, SnackBarsKeepClearOfTheReadingBar) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.resize(700, 600);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  screens::ScreenArgs a;
  a.repo = app->repo.get();
  a.sectionId = "s1";
  app->root->navigator()->push(screens::make(screens::ScreenId::section, a));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QWidget *bar = app->root->navigator()->top()->findChild<QWidget *>("readingBar");
  auto *mark = app->root->navigator()->top()->findChild<QPushButton *>("readMark");
  ASSERT_TRUE(bar && mark);
  ASSERT_TRUE(bar->isVisible());
  auto *host = kit::SnackBarHost::of(&w);
  host->show("Продолжаем с места, где вы остановились", kit::SnackBarHost::kDefaultMs, "Наверх", [] {});
  QApplication::processEvents();
  ASSERT_NE(host->current(), nullptr);
  // The two widgets have different parents, so both rectangles are put into window coordinates
  // before they are compared.
  const QRect snack(host->current()->mapTo(&w, QPoint(0, 0)), host->current()->size());
  const QRect reading(bar->mapTo(&w, QPoint(0, 0)), bar->size());
  // QRect::bottom() is the last row inside the rectangle, so a strict less-than means the notice
  // and the bar share no row.
  EXPECT_LT(snack.bottom(), reading.top());
  const bool before = app->repo->isRead("s1");
  // Sent through the window, so a notice lying over the button would take this click and the read
  // state would stay as it was.
  QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, mark->mapTo(&w, mark->rect().center()));
  QApplication::processEvents();
  EXPECT_NE(app->repo->isRead("s1"), before);
  host->clear();
}

// After a mode switch the scientific calculator's input line still takes the keys.
TEST(DesktopInput, SciInputKeepsFocusAcrossModeSwitches) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.resize(1000, 800);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  app->root->navigator()->push(screens::make(screens::ScreenId::sci, {}));
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  QWidget *page = app->root->navigator()->top();
  auto inputFocused = [] { return qobject_cast<ui::sci::SciInputLine *>(QApplication::focusWidget()) != nullptr; };
  // Nothing has been clicked yet: the page has to focus its input line by itself when it opens.
  ASSERT_TRUE(inputFocused());
  // The order ends on 0 so that the Escape checks after the loop run in a mode whose input line
  // was just seen to have the focus.
  for (int mode : {1, 2, 3, 0}) {
    SCOPED_TRACE(mode);
    // Looked up again on each round, so no pointer is held across a switch that might rebuild the
    // bar.
    auto *bar = page->findChild<kit::SegmentedButton *>("sciModeBar");
    ASSERT_NE(bar, nullptr);
    QAbstractButton *b = bar->button(mode);
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, b->mapTo(&w, b->rect().center()));
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Mode 3 is left out of the focus check, but the switch from it back to 0 must still give the
    // focus to the input line.
    if (mode != 3) {
      EXPECT_TRUE(inputFocused()) << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                  : "none");
    }
  }
  // Escape first clears the line; on an empty line it goes back like anywhere else.
  kit::Navigator *nav = app->root->navigator();
  const int depth = nav->depth();
  auto *input = page->findChild<ui::sci::SciInputLine *>();
  ASSERT_NE(input, nullptr);
  input->setFocus();
  QTest::keyClicks(input, "12");
  QTest::keyClick(input, Qt::Key_Escape);
  QApplication::processEvents();
  // The first Escape is used up by clearing "12", so the screen stays. Only the second one, on the
  // empty line, lowers the depth.
  EXPECT_EQ(nav->depth(), depth);
  QTest::keyClick(input, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_EQ(nav->depth(), depth - 1);
}

// The window's place is stored on close and given back at the next start, always inside
// the available screen.
TEST(DesktopWindow, PlacementRoundTripsAndFitsTheScreen) {
  using namespace window_place;
  // Five whole numbers are expected: x, y, width, height and a flag of 0 or 1. A negative x is
  // fine, as on a second screen to the left, while a missing field, a letter, a zero width or a
  // flag of 2 is refused.
  struct Case {
    const char *text;
    bool valid;
  } cases[] = {{"10,20,1280,720,0", true}, {"-5,0,900,700,1", true}, {"1,2,3,4", false},
               {"a,2,3,4,0", false},      {"0,0,0,10,0", false},    {"0,0,10,10,2", false}};
  for (const Case &c : cases) EXPECT_EQ(decode(c.text).has_value(), c.valid) << c.text;
  EXPECT_EQ(encode(*decode("-5,0,900,700,1")), "-5,0,900,700,1");
  const QRect screen(0, 0, 1366, 728);
  // The size fits, but 10 + 720 = 730 passes the bottom at 728, so the window moves up by 2 to y =
  // 8. x stays, since 10 + 1280 is below 1366.
  EXPECT_EQ(fitInside(QRect(10, 10, 1280, 720), screen), QRect(10, 8, 1280, 720));
  // Too large both ways: the size is cut to the screen's first, and then only the corner 0,0 is
  // left for it.
  EXPECT_EQ(fitInside(QRect(-300, 500, 1920, 1080), screen), QRect(0, 0, 1366, 728));
  // The size is kept and the window is pushed back from the far edges: 1366 - 400 = 966 and 728 -
  // 300 = 428.
  EXPECT_EQ(fitInside(QRect(1300, 700, 400, 300), screen), QRect(966, 428, 400, 300));

  testApp();
  Dir d;
  const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", (d.dir / "xdg").string().c_str());
  const QRect avail = QGuiApplication::primaryScreen()->availableGeometry();
  // Three quarters of the available area with a small offset fits on screens of ordinary size, so
  // the restored size should need no cutting.
  const QRect placed(avail.x() + 20, avail.y() + 30, avail.width() * 3 / 4, avail.height() * 3 / 4);
  {
    auto *w = new QMainWindow;
    ASSERT_EQ(voltariaAppStart(w, d.data().c_str(), 0, nullptr), 0);
    // Set after the start, so that it replaces whatever geometry the start itself chose.
    w->setGeometry(placed);
    w->show();
    w->close();
    delete w;
  }
  {
    auto *w = new QMainWindow;
    // Done before the start and far from the stored size, so a match below can come only from the
    // restored value and not from the window's own geometry.
    w->setGeometry(avail.x(), avail.y(), avail.width() * 3, avail.height() * 3);  // larger than the screen
    ASSERT_EQ(voltariaAppStart(w, d.data().c_str(), 0, nullptr), 0);
    // Only the size is compared exactly. For the position it is enough that the window lies within
    // the available area.
    EXPECT_EQ(w->geometry().size(), placed.size());
    EXPECT_TRUE(avail.contains(w->geometry()));
    delete w;
  }
  if (oldConfig.isNull())
    qunsetenv("XDG_CONFIG_HOME");
  else
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// Keyboard focus is visible on the app bar's icon buttons.
TEST(DesktopWindow, FocusRingShows) {
  testApp();
  Dir d;
  std::shared_ptr<Application> app;  // outlives the window's pages
  QMainWindow w;
  auto r = startApp(&w, d.data(), d.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  w.resize(1100, 700);
  w.show();
  w.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  auto *pdf = w.findChild<widgets::PdfMenuButton *>();
  ASSERT_NE(pdf, nullptr);
  w.setFocus();
  QApplication::processEvents();
  // Taken while the window itself holds the focus, so the button is drawn without its ring.
  const QImage before = pdf->grab().toImage();
  // The Tab reason marks this as keyboard focus, the case in which the ring has to show.
  pdf->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  ASSERT_TRUE(pdf->hasFocus());
  const QImage after = pdf->grab().toImage();
  const QColor ring = theme::qcolor(theme::current().scheme.primary);
  EXPECT_NE(before, after);
  // The middle of the top row lies on the ring's upper edge, clear of the corners and of the icon,
  // so it must have the theme's primary colour exactly.
  EXPECT_EQ(after.pixelColor(after.width() / 2, 0).rgb(), ring.rgb());
}

// Started at 800 px, home has one app bar, and Tab first reaches its buttons.
TEST(DesktopKeys, OneAppBarAtEveryStartWidth) {
  testApp();
  // Each width gets a fresh directory and application, so nothing laid out or stored for one width
  // carries over to the next.
  for (int width : {800, 1280, 500}) {
    SCOPED_TRACE(width);
    Dir d;
    std::shared_ptr<Application> app;
    QMainWindow w;
    // As the program starts: the window's first size, then the one kept from last time.
    w.setGeometry(10, 10, 1280, 720);
    auto r = startApp(&w, d.data(), d.prefs());
    ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
    app = std::get<std::shared_ptr<Application>>(r);
    // Home was built while the window was 1280 wide. At 800 and 500 this resize comes before the
    // first show, which is when a bar for the old width could be left beside the new one.
    w.setGeometry(10, 10, width, 600);
    w.ensurePolished();
    w.show();
    w.activateWindow();
    // Inside a running loop, as in the program: a deferred delete posted while the window
    // first showed does not come there.
    QEventLoop loop;
    // A zero timer fires only once exec() is running, so the event rounds happen one loop level
    // down; quit() then ends the loop.
    QTimer::singleShot(0, &loop, [&loop] {
      for (int i = 0; i < 6; ++i) QApplication::processEvents();
      loop.quit();
    });
    loop.exec();
    int bars = 0;
    // isVisibleTo leaves out bars that are hidden, so the count is of bars a user would see, not
    // of those that exist.
    for (QWidget *b : w.findChildren<QWidget *>("homeBar")) bars += b->isVisibleTo(&w) ? 1 : 0;
    EXPECT_EQ(bars, 1);
    // Every stop Tab reaches shows on screen.
    w.setFocus();
    for (int i = 0; i < 12; ++i) {
      // The key goes to the current focus widget, so each press continues from where the last one
      // stopped; the window takes it if nothing has the focus.
      QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Tab);
      QWidget *f = QApplication::focusWidget();
      ASSERT_NE(f, nullptr);
      EXPECT_TRUE(f->isVisibleTo(&w)) << f->objectName().toStdString();
      // Climbs the parents to see whether this stop belongs to a home bar. The result is null for
      // stops elsewhere, and those need no further check.
      QWidget *bar = f;
      while (bar && bar->objectName() != "homeBar") bar = bar->parentWidget();
      if (bar) EXPECT_TRUE(bar->isVisible());
    }
  }
}
