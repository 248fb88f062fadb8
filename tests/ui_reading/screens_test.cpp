// The home, part and section screens on a small course of their own.
#include <gtest/gtest.h>

#include <set>
#include <limits>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "../ui/qt_main.h"
#include "content/manifest.h"
#include "content/repository.h"
#include "ui/app/app_root.h"
#include "ui/app/app_state.h"
#include "ui/app/startup.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/navigator.h"
#include "ui/reading/bits.h"
#include "ui/reading/figure.h"
#include "ui/reading/hint_popover.h"
#include "ui/reading/lab_links.h"
#include "ui/reading/md_view.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/screens/home_screen.h"
#include "ui/screens/part_screen.h"
#include "ui/screens/section_screen.h"
#include "ui/sandbox/sandbox_links.h"
#include "ui/widgets/code_block.h"

namespace fs = std::filesystem;
using namespace ui;
using ui::screens::HomeScreen;
using ui::screens::SectionScreen;

namespace {

const char *kManifest = R"({
  "version": "3.1", "generated": "2026-12-01T09:15",
  "stats": {"chars": 90000, "pdf_pages": 50},
  "parts": [
    {"title": "I. Основы", "title_en": "I. Basics", "sections": ["s1", "s2"], "track": "base"},
    {"title": "II. Периферия", "title_en": "II. Peripherals", "sections": ["s3", "gone"], "track": "periph"}
  ],
  "tracks": [{"key": "base", "short": "База", "short_en": "Basics"},
             {"key": "periph", "short": "Периферия", "short_en": "Peripherals"}],
  "sections": [
    {"id": "s1", "file": "s1.md", "number": 1, "part": "I. Основы", "title": "Порты", "title_en": "Ports",
     "chars": 5000, "mcu": ["STM32F103", "STM32F030", "GD32F103"], "subsections": [{"title": "a"}]},
    {"id": "s2", "file": "s2.md", "number": 2, "part": "I. Основы", "title": "Таймеры общего назначения: прерывания, захват, сравнение и широтно-импульсная модуляция", "chars": 800},
    {"id": "s3", "file": "s3.md", "number": 3, "part": "II. Периферия", "title": "Ёмкость", "title_en": "Capacity",
     "chars": 900}
  ]
})";

std::string longBody(const char *word, int paragraphs) {
  std::string s = "## 1.1 Начало\n\n";
  for (int i = 0; i < paragraphs; ++i) {
    if (i == 20) s += "## 1.2 Дальше\n\n";
    s += std::string(word) + " абзац " + std::to_string(i) + ". ";
    for (int k = 0; k < 12; ++k) s += "Текст для прокрутки списка блоков. ";
    s += "\n\n";
  }
  return s;
}

// Three parts of six sections, enough to scroll the home list; the first of part III has a
// label with a Cyrillic letter ("36г").
std::string longCourse() {
  std::string parts, sections;
  const char *titles[] = {"I. Основы", "II. Периферия", "III. Приборы"};
  for (int p = 0; p < 3; ++p) {
    std::string ids;
    for (int i = 0; i < 6; ++i) {
      const std::string id = "p" + std::to_string(p) + "s" + std::to_string(i);
      ids += std::string(i ? ", " : "") + "\"" + id + "\"";
      const int number = 10 * (p + 1) + i;
      sections += std::string(sections.empty() ? "" : ",\n") + "{\"id\": \"" + id + "\", \"file\": \"" + id +
                  ".md\", \"number\": " + (p == 2 && i == 0 ? "36, \"letter\": \"36г\"" : std::to_string(number)) +
                  ", \"part\": \"" + titles[p] + "\", \"title\": \"Раздел " + id + "\", \"title_en\": \"Section " + id +
                  "\", \"chars\": 3000}";
    }
    parts += std::string(p ? ",\n" : "") + "{\"title\": \"" + titles[p] + "\", \"title_en\": \"Part " +
             std::to_string(p + 1) + "\", \"sections\": [" + ids + "], \"track\": \"base\"}";
  }
  return R"({"version": "3.1", "generated": "2026-12-01T09:15", "stats": {"chars": 54000, "pdf_pages": 50},
  "tracks": [{"key": "base", "short": "База", "short_en": "Basics"}],
  "parts": [)" + parts + "],\n\"sections\": [" + sections + "]}";
}

struct Course {
  fs::path dir;
  explicit Course(const std::string &manifest = kManifest) {
    dir = fs::temp_directory_path() / ("voltaria-reading-" + std::to_string(::getpid()) + "-" + std::to_string(++n()));
    fs::remove_all(dir);
    fs::create_directories(dir / "data/assets/content");
    fs::create_directories(dir / "data/assets/img");
    std::ofstream(dir / "data/assets/manifest.json") << manifest;
    std::ofstream(dir / "data/assets/hints.json")
        << R"({"GPIOA": {"en": "GPIO port A", "tr": "порт A", "d": "Порт ввода-вывода.", "d_en": "An I/O port.", "g": ["2", "1", "77"]}})";
    std::ofstream(dir / "data/assets/content/s1.md") << longBody("Ёжик", 30);
    std::ofstream(dir / "data/assets/content/s1.en.md") << longBody("Hedgehog", 30);
    std::ofstream(dir / "data/assets/content/s2.md")
        << "## 2.1 Порт `GPIOA`\n\nПервый блок про ежа.\n\n<sub>✅ проверено</sub>\n\n<sub>Источник: RM0008</sub>\n\n"
           "---\n\n> ⚠ Осторожно: ЁЖ колется.\n\n```c\nint main(void) { return 0; }\n```\n\n"
           "![Рисунок](img/none.png)\n\n![Схема](img/pic.svg)\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n"
           "**Полные исходники**\n\nЕжевика и Еж.\n";
    std::ofstream(dir / "data/assets/img/pic.svg")
        << R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100"><rect width="200" height="100" fill="red"/></svg>)";
    std::ofstream(dir / "data/assets/content/s3.md") << "Короткий раздел.\n";
  }
  ~Course() { fs::remove_all(dir); }
  std::string data() const { return (dir / "data").string(); }
  std::string prefs() const { return (dir / "config/prefs.json").string(); }
  static int &n() {
    static int c = 0;
    return c;
  }
};

struct Running {
  struct AppFirst {
    AppFirst() { testApp(); }
  } first;  // the application exists before any widget
  Course course;
  std::shared_ptr<Application> app;  // outlives the window, as the entry keeps it
  QMainWindow window;
  explicit Running(QSize size = {1280, 720}, const char *prefsJson = nullptr, const std::string &manifest = kManifest)
      : course(manifest) {
    testApp();
    reading::instantMotion() = true;
    if (prefsJson) {
      fs::create_directories(course.dir / "config");
      std::ofstream(course.prefs()) << prefsJson;
    }
    auto r = startApp(&window, course.data(), course.prefs());
    if (auto *e = std::get_if<StartError>(&r)) ADD_FAILURE() << e->message.toStdString();
    else app = std::get<std::shared_ptr<Application>>(r);
    window.resize(size);
    window.show();
    settle();
  }
  ~Running() { window.close(); }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  kit::Navigator *nav() const { return app->root->navigator(); }
  HomeScreen *home() const { return qobject_cast<HomeScreen *>(nav()->pageAt(0)); }
  SectionScreen *section() const { return qobject_cast<SectionScreen *>(nav()->top()); }
  content::Repository &repo() const { return *app->repo; }
  const content::Section &sec(const char *id) const { return *repo().manifest().byId(id); }
  void resize(QSize s) {
    window.resize(s);
    settle();
  }
};

bool visible(QWidget *root, const char *name) {
  auto *w = root->findChild<QWidget *>(name);
  return w && w->isVisibleTo(root);
}

// A key to whatever has the focus in the window, as the keyboard sends it.
void press(Running &r, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QWidget *to = QApplication::focusWidget();
  QTest::keyClick(to ? to : &r.window, static_cast<Qt::Key>(key), mods);
  r.settle();
}

// Tab until the focus is on a widget of that name; null after 200 steps.
QWidget *tabTo(Running &r, const char *name) {
  for (int i = 0; i < 200; ++i) {
    press(r, Qt::Key_Tab);
    QWidget *f = QApplication::focusWidget();
    if (f && f->objectName() == QLatin1String(name)) return f;
  }
  return nullptr;
}

}  // namespace

TEST(HomeScreenTest, WideAndNarrowLayouts) {
  Running r({1280, 720}, R"({"last.section": "s1", "read.s2": true})");
  ASSERT_TRUE(r.app);
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->wide());
  for (const char *name : {"continuePill", "studiedPill", "viewControls", "homeRoutes", "homeRemark", "homeSettings"})
    EXPECT_TRUE(visible(home, name)) << name;
  for (const char *name : {"homeMore", "homeContinue", "viewControlsSpread"}) EXPECT_FALSE(visible(home, name)) << name;
  // Both parts are listed with their sections; the id that names no section has no card.
  EXPECT_NE(home->cardOf("s1"), nullptr);
  EXPECT_NE(home->cardOf("s3"), nullptr);
  EXPECT_EQ(home->cardOf("gone"), nullptr);
  EXPECT_EQ(home->findChild<QProgressBar *>("homeProgress")->value(), 333);  // 1 of 3

  r.resize({599, 720});
  EXPECT_TRUE(home->narrow());
  for (const char *name : {"homeMore", "homeContinue", "viewControlsSpread"}) EXPECT_TRUE(visible(home, name)) << name;
  for (const char *name : {"continuePill", "studiedPill", "homeRoutes", "homeRemark", "homeSettings"})
    EXPECT_FALSE(visible(home, name)) << name;

  r.resize({600, 720});
  EXPECT_FALSE(home->narrow());
  EXPECT_FALSE(home->wide());
  EXPECT_TRUE(visible(home, "homeRoutes"));
  EXPECT_TRUE(visible(home, "homeContinue"));
  r.resize({900, 720});
  EXPECT_TRUE(home->wide());
}

TEST(HomeScreenTest, TracksCollapseAndTiles) {
  Running r;
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  base::PrefStore &prefs = r.repo().prefs();
  home->setTrack("periph");
  EXPECT_EQ(home->parts().size(), 1u);
  EXPECT_EQ(r.repo().track(), "periph");
  home->setTrack("");
  EXPECT_EQ(home->parts().size(), 2u);
  EXPECT_FALSE(prefs.getString("ui.track").has_value());

  home->togglePart("I. Основы");
  EXPECT_EQ(r.repo().collapsedParts(), std::vector<std::string>{"I. Основы"});
  EXPECT_EQ(home->cardOf("s1"), nullptr);
  EXPECT_NE(home->headerOf("I. Основы"), nullptr);
  home->togglePart("I. Основы");
  EXPECT_TRUE(r.repo().collapsedParts().empty());
  home->setAllCollapsed(true);
  EXPECT_EQ(r.repo().collapsedParts().size(), 2u);
  home->setAllCollapsed(false);
  EXPECT_TRUE(r.repo().collapsedParts().empty());

  home->setView(true);
  r.settle();
  EXPECT_TRUE(r.repo().homeTiles());
  EXPECT_FALSE(visible(home, "collapseAll"));
  auto tiles = home->findChildren<ui::screens::PartTile *>();
  ASSERT_EQ(tiles.size(), 2);
  EXPECT_EQ(tiles[0]->badge()->text(), "I");
}

TEST(HomeScreenTest, OpeningASectionRecordsItAndComesBack) {
  Running r;
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  home->open(r.sec("s3"));
  r.settle();
  EXPECT_EQ(r.repo().lastSectionId().value_or(""), "s3");
  ASSERT_NE(r.section(), nullptr);
  EXPECT_EQ(r.section()->section().id, "s3");
  r.nav()->pop();
  r.settle();
  EXPECT_EQ(r.nav()->depth(), 1);
  EXPECT_TRUE(visible(home, "continuePill"));
}

TEST(HomeScreenTest, StartSectionOpensAfterTheFirstFrame) {
  testApp();
  Course course;
  reading::instantMotion() = true;
  std::shared_ptr<Application> app;
  QMainWindow w;
  // The entry hands the home screen a start section through the launch plan.
  content::Repository *repo = nullptr;
  auto r = startApp(&w, course.data(), course.prefs());
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<Application>>(r));
  app = std::get<std::shared_ptr<Application>>(r);
  repo = app->repo.get();
  auto *home = new HomeScreen(*repo, std::string("s2"), false);
  app->root->navigator()->push(home);
  w.resize(1280, 720);
  w.show();
  for (int i = 0; i < 6; ++i) QApplication::processEvents();
  EXPECT_EQ(repo->lastSectionId().value_or(""), "s2");
  auto *top = qobject_cast<SectionScreen *>(app->root->navigator()->top());
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->section().id, "s2");
}

// Parts folded by another copy (taken in from the store) or by a wider window move what stands
// above the place in view: the list keeps its first visible section where it stood, and a
// section folded away leaves its part's header at the top.
TEST(HomeScreenTest, RebuildsKeepTheFirstVisibleSection) {
  Running r({1280, 600}, nullptr, longCourse());
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  QScrollBar *bar = home->body()->verticalScrollBar();
  auto top = [&](QWidget *w) { return w->mapTo(home->body()->widget(), QPoint(0, 0)).y() - bar->value(); };
  QWidget *card = home->cardOf("p1s3");
  ASSERT_NE(card, nullptr);
  bar->setValue(card->mapTo(home->body()->widget(), QPoint(0, 0)).y() + 10);  // its top just above the view
  ASSERT_EQ(top(card), -10);
  ASSERT_TRUE(r.repo().setCollapsedParts({"I. Основы"}));
  home->followStore();
  r.settle();
  ASSERT_NE(home->cardOf("p1s3"), nullptr);
  EXPECT_EQ(top(home->cardOf("p1s3")), -10);
  r.resize({700, 600});  // narrower: view controls above, titles wrapping differently
  ASSERT_NE(home->cardOf("p1s3"), nullptr);
  EXPECT_EQ(top(home->cardOf("p1s3")), -10);
  r.resize({1280, 600});
  ASSERT_TRUE(r.repo().setCollapsedParts({"I. Основы", "II. Периферия"}));
  home->followStore();
  r.settle();
  EXPECT_EQ(home->cardOf("p1s3"), nullptr);
  QWidget *head = home->headerOf("II. Периферия");
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(top(head), 0);
  // At the top of the list nothing moves.
  bar->setValue(0);
  ASSERT_TRUE(r.repo().setCollapsedParts({}));
  home->followStore();
  r.settle();
  EXPECT_EQ(bar->value(), 0);
}

// An English screen writes every section number in Latin letters, wherever the number comes
// from: the title, the caption under it, the heading badges and the contents sheet.
TEST(SectionScreenTest, EnglishSectionNumbersAreLatin) {
  Running r({1280, 720}, nullptr, longCourse());
  const fs::path content = r.course.dir / "data/assets/content";
  std::string ru, en;
  for (int i = 1; i <= 3; ++i) {
    ru += "## 36г." + std::to_string(i) + " Заголовок\n\nТекст раздела.\n\n";
    en += "## 36г." + std::to_string(i) + " Source, edge, level\n\nThe section's text.\n\n";
  }
  std::ofstream(content / "p2s0.md") << ru;
  std::ofstream(content / "p2s0.en.md") << en;
  r.app->state->setLang(Lang::en);
  r.settle();
  r.home()->open(r.sec("p2s0"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_TRUE(s && s->loaded());
  r.settle();
  s->showToc();
  r.settle();
  static const QRegularExpression cyrillicNumber(QStringLiteral("\\d[а-яё]"));
  QStringList shown{r.window.windowTitle(), s->windowTitle()};
  for (QLabel *l : r.window.findChildren<QLabel *>()) shown << l->text() << l->toolTip();
  for (const QString &text : shown) EXPECT_FALSE(text.contains(cyrillicNumber)) << text.toStdString();
  EXPECT_TRUE(s->findChild<QLabel *>("sectionCaption")->text().startsWith(QStringLiteral("36g.1 Source")));
  EXPECT_EQ(s->findChild<QLabel *>("headingNumber")->text(), QStringLiteral("36g.1"));
  QStringList toc;
  for (QWidget *row : r.window.findChildren<QWidget *>("tocRow"))
    if (auto *lead = row->findChild<QLabel *>(); lead && lead->text().startsWith(QStringLiteral("36"))) toc << lead->text();
  EXPECT_EQ(toc, (QStringList{"36g.1", "36g.2", "36g.3"}));
  r.app->state->setLang(Lang::ru);
  r.settle();
}

TEST(PartScreenTest, NamesTilesAndListRequest) {
  Running r;
  const L10n ru(Lang::ru);
  EXPECT_EQ(ui::screens::partName("I. Основы", ru), "Основы");
  EXPECT_EQ(ui::screens::partName("XVIII. Связь", ru), "Связь");
  EXPECT_EQ(ui::screens::partName("Приложения. A", ru), "Приложения. A");  // ". " at 22 bytes
  EXPECT_EQ(ui::screens::partName(". x", ru), ". x");
  EXPECT_EQ(ui::screens::partName("", ru), ru.appendices());
  content::englishUi = true;
  EXPECT_EQ(ui::screens::partName("I. Основы", L10n(Lang::en)), "Basics");
  content::englishUi = false;

  const content::Part &part = r.repo().manifest().parts[0];
  auto *screen = new ui::screens::PartScreen(r.repo(), part);
  std::optional<bool> result;
  r.nav()->pushFor<bool>(screen, [&](std::optional<bool> v) { result = v; });
  r.settle();
  auto tiles = screen->findChildren<ui::screens::SectionTile *>();
  ASSERT_EQ(tiles.size(), 2);
  tiles[0]->resize(189, 150);
  EXPECT_FALSE(tiles[0]->wide());
  tiles[0]->resize(190, 150);
  EXPECT_TRUE(tiles[0]->wide());
  screen->askList();
  r.settle();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(*result);
}

TEST(SectionScreenTest, BlockKindsRender) {
  Running r;
  r.home()->open(r.sec("s2"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_NE(s, nullptr);
  ASSERT_TRUE(s->loaded());
  EXPECT_EQ(s->findChild<QLabel *>("headingNumber")->text(), "2.1");
  EXPECT_NE(s->findChild<QWidget *>("callout"), nullptr);           // the warning
  EXPECT_NE(s->findChild<widgets::CodeBlock *>(), nullptr);         // fenced C code
  EXPECT_NE(s->findChild<QWidget *>("sourcesHead"), nullptr);       // "**Полные исходники**"
  auto figures = s->findChildren<reading::Figure *>();
  ASSERT_EQ(figures.size(), 2);
  EXPECT_TRUE(figures[0]->missing());
  EXPECT_EQ(figures[0]->findChild<QLabel *>("figureMissing")->text(), "missing: assets/img/none.png");
  EXPECT_FALSE(figures[1]->missing());
  // The verified footnote is empty; the source footnote shows.
  auto notes = s->findChildren<QWidget *>("footnote");
  ASSERT_EQ(notes.size(), 1);
  bool table = false;
  for (QLabel *l : s->findChildren<QLabel *>("mdText")) table = table || l->text().contains("<table");
  EXPECT_TRUE(table);

  // A hint link opens the pop-over with the known related sections, the open one greyed.
  s->onLink("hint:GPIOA");
  auto *pop = r.window.findChild<reading::HintPopover *>();
  ASSERT_NE(pop, nullptr);
  // In Russian the reading and the Russian description; in English only English texts.
  auto card = [](QWidget *p, const char *name) {
    auto *l = p->findChild<QLabel *>(name);
    return l ? l->text().toStdString() : std::string("(none)");
  };
  EXPECT_EQ(card(pop, "hintTr"), "порт A");
  EXPECT_EQ(card(pop, "hintD"), "Порт ввода-вывода.");
  content::englishUi = true;
  auto *en = new reading::HintPopover(&r.window, r.repo().hint("GPIOA").value().value(), r.repo().manifest(), "s2",
                                      QPoint(100, 100), {});
  content::englishUi = false;
  EXPECT_EQ(card(en, "hintTr"), "(none)");
  EXPECT_EQ(card(en, "hintEn"), "GPIO port A");
  EXPECT_EQ(card(en, "hintD"), "An I/O port.");
  delete en;
  ASSERT_EQ(pop->related().size(), 2u);  // "77" names no section
  // Each related line is one line cut with an ellipsis to the card's own width.
  r.settle();
  const auto lines = pop->findChildren<reading::LinesLabel *>("hintSection");
  ASSERT_EQ(lines.size(), 2);
  for (reading::LinesLabel *l : lines) {
    EXPECT_LE(l->mapTo(pop->card(), QPoint(l->width(), 0)).x(), pop->card()->width());
    EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
    EXPECT_FALSE(l->text().contains('\n'));
  }
  EXPECT_TRUE(lines[0]->text().endsWith(QChar(0x2026))) << lines[0]->text().toStdString();
  EXPECT_TRUE(lines[0]->fullText().startsWith(lines[0]->text().chopped(1).trimmed()));
  EXPECT_EQ(pop->related()[0]->id, "s2");
  pop->chooseRelated(0);  // the open section does not react
  EXPECT_EQ(r.nav()->top(), s);
  pop->chooseRelated(1);
  r.settle();
  ASSERT_NE(r.section(), nullptr);
  EXPECT_EQ(r.section()->section().id, "s1");
  s->onLink("hint:NOPE");  // nothing
}

TEST(SectionScreenTest, FindFoldsYoAndCase) {
  Running r;
  r.home()->open(r.sec("s2"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_TRUE(s && s->loaded());
  s->openFind();
  EXPECT_TRUE(s->findOpen());
  s->findField()->setText(QString::fromUtf8("ЁЖ"));
  // "ежа", "ЁЖ колется", "Ежевика и Еж".
  ASSERT_EQ(s->matches().size(), 3u);
  EXPECT_EQ(s->counterText().toStdString(), "1/3");
  s->step(-1);
  EXPECT_EQ(s->matchIndex(), 2);
  s->step(1);
  EXPECT_EQ(s->matchIndex(), 0);
  s->findField()->setText(QString::fromUtf8("Ж"));
  EXPECT_TRUE(s->matches().empty());
  EXPECT_TRUE(s->counterText().isEmpty());
  s->closeFind();
  EXPECT_FALSE(s->findOpen());
  EXPECT_TRUE(s->findField()->text().isEmpty());
}

TEST(SectionScreenTest, PositionIsWrittenAndResumed) {
  Running r({1280, 720}, R"({"pos.s1": 5})");
  r.home()->open(r.sec("s1"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_TRUE(s && s->loaded());
  ASSERT_GT(s->blocks().size(), 20u);
  r.settle();
  EXPECT_EQ(s->topIndex(), 5);
  EXPECT_EQ(s->list()->verticalScrollBar()->value(), s->itemAt(5)->y());
  // Move on and leave before the timer: the screen stores its top block as it closes.
  s->jumpTo(12);
  r.settle();
  EXPECT_EQ(s->topIndex(), 12);
  r.nav()->pop();
  r.settle();
  EXPECT_EQ(r.repo().readPos("s1"), 12);
  // Leaving at the top removes the position.
  r.home()->open(r.sec("s1"));
  r.settle();
  r.section()->jumpTo(0);
  r.settle();
  r.nav()->pop();
  r.settle();
  EXPECT_EQ(r.repo().readPos("s1"), 0);
  EXPECT_FALSE(r.repo().prefs().getInt("pos.s1").has_value());
}

// A course reference to a subsection ("1.2") opens its section scrolled to that heading,
// over the stored reading position; a number the section lacks resumes as usual.
TEST(SectionScreenTest, SubsectionLinkOpensAtItsHeading) {
  Running r({1280, 720}, R"({"pos.s1": 5})");
  ui::sb::SectionAction open = ui::sb::sectionLink(r.home(), &r.repo(), "1.2");
  ASSERT_TRUE(open);
  open();
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_TRUE(s && s->loaded());
  r.settle();
  int heading = -1;
  for (size_t i = 0; i < s->blocks().size(); ++i)
    if (s->blocks()[i].text.starts_with("## 1.2")) heading = static_cast<int>(i);
  ASSERT_GT(heading, 5);
  EXPECT_EQ(s->topIndex(), heading);
  EXPECT_EQ(s->list()->verticalScrollBar()->value(), s->itemAt(heading)->y());
  r.nav()->pop();
  r.settle();
  ui::sb::sectionLink(r.home(), &r.repo(), "1.9")();
  r.settle();
  r.settle();
  ASSERT_TRUE(r.section() && r.section()->loaded());
  EXPECT_EQ(r.section()->topIndex(), heading);  // where the last visit left off
}

TEST(SectionScreenTest, OutOfRangePositionIsNotResumed) {
  Running r({1280, 720}, R"({"pos.s3": 1})");
  r.home()->open(r.sec("s3"));
  r.settle();
  ASSERT_TRUE(r.section()->loaded());
  EXPECT_EQ(r.section()->topIndex(), 0);
}

TEST(SectionScreenTest, SideBySidePairsAt1000) {
  Running r({999, 720}, R"({"ui.parallel": true})");
  r.home()->open(r.sec("s1"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_TRUE(s && s->loaded());
  EXPECT_EQ(s->reloadKey(), "ru/true");
  ASSERT_TRUE(s->hasPairs());
  EXPECT_FALSE(s->wideLayout());
  QWidget *item = s->itemAt(1);
  auto *pair = item->findChild<QWidget *>("pairSide");
  ASSERT_NE(pair, nullptr);
  EXPECT_GT(pair->y(), 0);  // under its block
  r.resize({1000, 720});
  EXPECT_TRUE(s->wideLayout());
  pair = s->itemAt(1)->findChild<QWidget *>("pairSide");
  ASSERT_NE(pair, nullptr);
  EXPECT_GT(pair->x(), 100);  // beside it
  // A section without an English title is never paired.
  r.nav()->pop();
  r.settle();
  r.home()->open(r.sec("s2"));
  r.settle();
  EXPECT_EQ(r.section()->reloadKey(), "ru/false");
  EXPECT_FALSE(r.section()->hasPairs());
}

TEST(SectionScreenTest, LanguageSwitchesReloadTheLastLanguage) {
  Running r;
  r.home()->open(r.sec("s1"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_TRUE(s && s->loaded());
  // Two quick switches: only the last language's body lands.
  r.app->state->setLang(Lang::en);
  r.app->state->setLang(Lang::ru);
  r.app->state->setLang(Lang::en);
  r.settle();
  EXPECT_EQ(s->reloadKey(), "en/false");
  EXPECT_NE(s->blocks()[1].text.find("Hedgehog"), std::string::npos);
  r.app->state->setLang(Lang::ru);
  r.settle();
}

TEST(SectionScreenTest, NeighboursReplaceTheScreen) {
  Running r;
  r.home()->open(r.sec("s1"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->findChild<QWidget *>("sectionPrev")->isEnabled());
  EXPECT_TRUE(s->findChild<QWidget *>("sectionPrev")->toolTip().isEmpty());
  s->openOther(r.sec("s2"));
  r.settle();
  EXPECT_EQ(r.nav()->depth(), 2);
  EXPECT_EQ(r.section()->section().id, "s2");
  EXPECT_EQ(r.repo().lastSectionId().value_or(""), "s2");
  r.section()->toggleRead();
  EXPECT_TRUE(r.repo().isRead("s2"));
  r.section()->toggleBookmark();
  EXPECT_TRUE(r.repo().isBookmarked("s2"));
}

TEST(LabTheoryButtonTest, OffersKnownSectionsAndGoesBack) {
  Running r;
  const std::string blink = "blink_regs", hal = "blink_hal";
  const practicum::LinkMap links{{"1", {blink}}, {"3.2", {blink, hal}}, {"99", {blink}}, {"2", {hal}}};
  // Label 99 has no section, so blink_regs offers sections 1 and 3 only.
  reading::LabTheoryButton many(blink, sandbox::Stand::leds, std::nullopt, true, nullptr, &links);
  EXPECT_EQ(many.labels(), (std::vector<std::string>{"1", "3"}));
  ASSERT_NE(many.menu(), nullptr);
  EXPECT_EQ(many.menu()->actions().size(), 2);
  // Without its own links an example borrows those of its stand, in catalogue order.
  reading::LabTheoryButton stand(std::string("running"), sandbox::Stand::leds, std::nullopt, false, nullptr, &links);
  EXPECT_EQ(stand.labels(), (std::vector<std::string>{"1", "3", "2"}));
  reading::LabTheoryButton one(hal, sandbox::Stand::leds, std::string("2"), true, nullptr, &links);
  EXPECT_EQ(one.labels(), (std::vector<std::string>{"3", "2"}));  // in the order the keys were added
  reading::LabTheoryButton none(std::string("uart_hello"), sandbox::Stand::uart, std::nullopt, true, nullptr, &links);
  EXPECT_TRUE(none.labels().empty());
  EXPECT_TRUE(none.isHidden());

  // A label equal to `from` pops back to that section; another pushes a new section screen.
  HomeScreen *home = r.home();
  home->open(r.sec("s2"));
  r.settle();
  auto *page = new QWidget;
  r.nav()->push(page);
  r.settle();
  auto *back = new reading::LabTheoryButton(hal, sandbox::Stand::leds, std::string("2"), true, page, &links);
  back->open("3");
  r.settle();
  ASSERT_NE(r.section(), nullptr);
  EXPECT_EQ(r.section()->section().id, "s3");
  EXPECT_EQ(r.nav()->depth(), 4);
  r.nav()->pop();
  r.settle();
  back->open("2");
  r.settle();
  EXPECT_EQ(r.nav()->depth(), 2);
  EXPECT_EQ(r.section()->section().id, "s2");
}

TEST(SectionScreenTest, SelectionRunsAcrossBlocks) {
  Running r;
  r.home()->open(r.sec("s1"));
  r.settle();
  SectionScreen *s = r.section();
  ASSERT_NE(s, nullptr);
  std::vector<reading::MdLabel *> paras;
  for (auto *l : s->findChildren<reading::MdLabel *>("mdText"))
    if (l->isVisible() && l->text().contains(QStringLiteral("абзац"))) paras.push_back(l);
  std::sort(paras.begin(), paras.end(), [](QWidget *a, QWidget *b) {
    return a->mapTo(a->window(), QPoint()).y() < b->mapTo(b->window(), QPoint()).y();
  });
  ASSERT_GE(paras.size(), 3u);
  reading::MdLabel *a = paras[0], *c = paras[2];
  auto send = [](QWidget *to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons) {
    const QPointF local = to->mapFromGlobal(global);
    QMouseEvent e(type, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
  };
  // From the middle of the first paragraph's first line to the start of the third.
  const QPoint from = a->mapToGlobal(QPoint(a->width() / 2, 6));
  const QPoint to = c->mapToGlobal(QPoint(2, 4));
  send(a, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(a, QEvent::MouseMove, to, Qt::LeftButton);  // the press keeps the mouse on the anchor
  send(a, QEvent::MouseButtonRelease, to, Qt::NoButton);
  r.settle();
  EXPECT_TRUE(paras[1]->hasSelectedText());
  EXPECT_EQ(paras[1]->selectedText(), QTextDocumentFragment::fromHtml(paras[1]->text()).toPlainText());
  const QString all = QString::fromStdString(s->selection());
  EXPECT_TRUE(all.contains(QStringLiteral("абзац 1.")));
  EXPECT_FALSE(all.startsWith(QStringLiteral("Ёжик абзац 0")));  // began mid-line
  EXPECT_TRUE(all.contains(QStringLiteral("\n\n")));
  // A new press in one block drops the run.
  send(paras[1], QEvent::MouseButtonPress, paras[1]->mapToGlobal(QPoint(3, 3)), Qt::LeftButton);
  send(paras[1], QEvent::MouseButtonRelease, paras[1]->mapToGlobal(QPoint(3, 3)), Qt::NoButton);
  EXPECT_FALSE(a->hasSelectedText());
  EXPECT_FALSE(c->hasSelectedText());
  // Select all takes every built block.
  a->selectAllText();
  EXPECT_TRUE(c->hasSelectedText());
  EXPECT_TRUE(a->groupSelectedText().contains(QStringLiteral("абзац 2.")));
  // The report pill stands over the text while there is a selection, and goes with it
  // even where the selection went without a release in the text (the focus moving on).
  send(a, QEvent::MouseButtonPress, from, Qt::LeftButton);
  send(a, QEvent::MouseMove, to, Qt::LeftButton);
  send(a, QEvent::MouseButtonRelease, to, Qt::NoButton);
  r.settle();
  QWidget *pill = s->findChild<QWidget *>("selectionPill");
  ASSERT_NE(pill, nullptr);
  EXPECT_TRUE(pill->isVisible());
  for (auto *l : s->findChildren<reading::MdLabel *>()) l->setSelection(0, 0);
  s->findChild<QWidget *>("sectionRemark")->setFocus(Qt::TabFocusReason);
  r.settle();
  EXPECT_FALSE(pill->isVisible());
  EXPECT_TRUE(s->selection().empty());
}

TEST(LabTryBlockTest, ExampleButtonsShowTheirStand) {
  Running r;
  const auto *uart = sandbox::findExample("uart_hello");
  const auto *blink = sandbox::findExample("blink_regs");
  ASSERT_TRUE(uart && blink);
  std::unique_ptr<QWidget> block(reading::labTryBlock({*blink, *uart}, "16", 0xFF3366CCu));
  auto names = block->findChildren<QLabel *>("exampleStandName");
  ASSERT_EQ(names.size(), 2);
  EXPECT_EQ(names[0]->text().toStdString(), SandboxL10n(Lang::ru).standName(sandbox::Stand::leds));
  EXPECT_EQ(names[1]->text().toStdString(), SandboxL10n(Lang::ru).standName(sandbox::Stand::uart));
  auto icons = block->findChildren<QLabel *>("exampleStandIcon");
  ASSERT_EQ(icons.size(), 2);
  EXPECT_FALSE(icons[0]->pixmap().isNull());
  // The rows are reached by Tab.
  block->show();
  EXPECT_NE(qobject_cast<reading::ClickCard *>(kit::nextTabStop(block.get(), nullptr, true)), nullptr);
}

// Between 900 and 1250 px the title block and both pills stand side by side without
// overlapping, and a long continue title ends in an ellipsis.
TEST(HomeScreenTest, AppBarPillsDoNotOverlapAndTheContinueTitleElides) {
  Running r({1280, 720}, R"({"last.section": "s2"})");
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  for (int w = 900; w <= 1250; w += 50) {
    r.resize({w, 720});
    ASSERT_TRUE(home->wide()) << w;
    auto *cont = home->findChild<QWidget *>("continuePill");
    auto *studied = home->findChild<QWidget *>("studiedPill");
    auto *pills = home->findChild<QWidget *>("homePills");
    auto *area = home->findChild<QWidget *>("homeTitleArea");
    auto *name = home->findChild<QLabel *>("continueName");
    ASSERT_TRUE(cont && studied && pills && area && name) << w;
    // Where both pills do not fit, the continue pill gives way to the app bar's button.
    EXPECT_NE(cont->isVisibleTo(home), visible(home, "homeContinue")) << w;
    if (w >= 1100) {
      EXPECT_TRUE(cont->isVisibleTo(home)) << w;
    }
    if (!cont->isVisibleTo(home)) continue;
    EXPECT_LE(cont->geometry().right(), studied->geometry().left()) << w;
    EXPECT_LE(studied->geometry().right(), pills->width()) << w;
    EXPECT_LE(pills->geometry().right(), area->width()) << w;
    const QString full = QStringLiteral("2. Таймеры общего назначения: прерывания, захват, сравнение и широтно-импульсная модуляция");
    EXPECT_TRUE(name->text().endsWith(QChar(0x2026))) << w << " " << name->text().toStdString();
    EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width()) << w;
    EXPECT_TRUE(full.startsWith(name->text().chopped(1))) << w;
  }
}

// On a wide bar the continue pill takes the room it has: the whole title when it fits,
// else all the space up to the actions, with the caption and title ending in "…".
TEST(HomeScreenTest, TheContinuePillTakesTheRoomItHas) {
  Running r({1280, 720}, R"({"last.section": "s2"})");
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  const QString full = QStringLiteral("2. Таймеры общего назначения: прерывания, захват, сравнение и широтно-импульсная модуляция");
  for (int w : {1000, 1300, 1600, 2200}) {
    r.resize({w, 800});
    auto *cont = home->findChild<QWidget *>("continuePill");
    auto *pills = home->findChild<QWidget *>("homePills");
    auto *area = home->findChild<QWidget *>("homeTitleArea");
    auto *name = home->findChild<QLabel *>("continueName");
    auto *caption = home->findChild<QLabel *>("continueCaption");
    ASSERT_TRUE(cont && pills && area && name && caption) << w;
    if (!cont->isVisibleTo(home)) continue;
    const bool whole = name->text() == full;
    EXPECT_TRUE(whole || pills->geometry().right() >= area->width() - 2)
        << w << ": " << name->text().toStdString() << " pills " << pills->geometry().right() << " area "
        << area->width();
    for (QLabel *l : {name, caption}) {
      EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width()) << w;
      if (l->fontMetrics().horizontalAdvance(l == name ? full : l->text()) > l->contentsRect().width()) {
        EXPECT_TRUE(l->text().endsWith(QChar(0x2026))) << w << ' ' << l->text().toStdString();
      }
    }
  }
  EXPECT_EQ(home->findChild<QLabel *>("continueName")->text(), full);  // 2200 px has room for it all
}

// Widened step by step from a bar that cuts it, the pill shows its title whole as soon as
// there is room, and until then takes the whole room. A cut title once asked for its whole
// width rounded to the nearest pixel, a fraction short of the text, and stayed cut with the
// rest of the bar empty (in Russian, where the widths rounded down).
TEST(HomeScreenTest, TheContinuePillGrowsBackStepByStep) {
  Running r({1000, 800}, R"({"last.section": "s2"})");
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  const QString full = QStringLiteral("2. Таймеры общего назначения: прерывания, захват, сравнение и широтно-импульсная модуляция");
  bool sawWhole = false, sawCut = false;
  for (int w = 1000; w <= 2300; w += 12) {
    r.resize({w, 800});
    auto *cont = home->findChild<QWidget *>("continuePill");
    auto *pills = home->findChild<QWidget *>("homePills");
    auto *area = home->findChild<QWidget *>("homeTitleArea");
    auto *name = home->findChild<QLabel *>("continueName");
    ASSERT_TRUE(cont && pills && area && name) << w;
    if (!cont->isVisibleTo(home)) continue;
    const bool whole = name->text() == full;
    (whole ? sawWhole : sawCut) = true;
    if (!whole) {
      EXPECT_GE(pills->geometry().right(), area->width() - 2) << w << ": " << name->text().toStdString();
    }
  }
  EXPECT_TRUE(sawWhole && sawCut);
}

// On a narrow bar the content date gives way (painted with an ellipsis), and it has room
// for its whole text again when the window widens.
TEST(HomeScreenTest, TheDateGivesWayAndComesBack) {
  Running r({1280, 720});
  HomeScreen *home = r.home();
  ASSERT_NE(home, nullptr);
  auto room = [&](int w) {
    // Twice: the wide layout's minimum holds the first resize until the bar turns narrow.
    r.resize({w, 720});
    r.resize({w, 720});
    QLabel *l = home->findChild<QLabel *>("homeUpdated");
    EXPECT_NE(l, nullptr) << w;
    if (!l) return 0;
    EXPECT_TRUE(l->text().startsWith(QString::fromStdString(L10n(Lang::ru).updatedWord()))) << w;
    return l->contentsRect().width() - l->fontMetrics().horizontalAdvance(l->text());
  };
  EXPECT_GE(room(1280), 0);
  EXPECT_LT(room(320), 0);
  EXPECT_GE(room(700), 0);
  EXPECT_GE(room(1280), 0);
}

// From 900 px up, in both languages, with and without a continue pill, the studied pill
// shows its caption and count whole: the title's date gives way first.
TEST(HomeScreenTest, TheStudiedPillStandsWhole) {
  for (Lang lang : {Lang::ru, Lang::en})
    for (const char *prefs : {"{}", R"({"last.section": "s2"})"}) {
      Running r({1280, 720}, prefs);
      r.app->state->setLang(lang);
      r.settle();
      HomeScreen *home = r.home();
      ASSERT_NE(home, nullptr);
      for (int w : {900, 950, 1000, 1100}) {
        r.resize({w, 720});
        auto *studied = home->findChild<QWidget *>("studiedPill");
        auto *title = home->findChild<QWidget *>("homeTitleBlock");
        ASSERT_TRUE(studied && title) << w;
        for (QLabel *l : studied->findChildren<QLabel *>()) {
          if (l->text().isEmpty()) continue;
          EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
              << w << " " << prefs << ": " << l->text().toStdString();
        }
        EXPECT_LE(title->geometry().right(), studied->mapTo(title->parentWidget(), QPoint(0, 0)).x()) << w;
      }
    }
}

// From the keyboard alone: the home list scrolls by the page keys wherever the focus is,
// Tab reaches a part header (Space folds it, the focus stays on it) and a section card
// with a ring, Enter opens the section, PageDown scrolls its body without a click, and
// Alt+Left comes back even with the body's scroll area focused.
TEST(HomeScreenTest, KeyboardAloneOpensASection) {
  Running r({1280, 600}, nullptr, longCourse());
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < 6; ++i)
      std::ofstream(r.course.dir / "data/assets/content" / ("p" + std::to_string(p) + "s" + std::to_string(i) + ".md"))
          << longBody("Ёжик", 30);
  r.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
  HomeScreen *home = r.home();
  QScrollBar *list = home->body()->verticalScrollBar();
  ASSERT_GT(list->maximum(), 0);
  press(r, Qt::Key_PageDown);
  EXPECT_GT(list->value(), 0);
  press(r, Qt::Key_End);
  EXPECT_EQ(list->value(), list->maximum());
  press(r, Qt::Key_Home);
  EXPECT_EQ(list->value(), 0);

  QWidget *head = tabTo(r, "partHeader");
  ASSERT_NE(head, nullptr);
  EXPECT_TRUE(kit::showsFocusRing(head));
  press(r, Qt::Key_Space);
  EXPECT_EQ(r.repo().collapsedParts().size(), 1u);
  QWidget *again = QApplication::focusWidget();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->objectName(), "partHeader");
  EXPECT_TRUE(kit::showsFocusRing(again));
  press(r, Qt::Key_Return);  // unfolds it again
  EXPECT_TRUE(r.repo().collapsedParts().empty());

  QWidget *card = tabTo(r, "sectionCard");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(kit::showsFocusRing(card));
  // A page key from a card scrolls the list it lies in.
  press(r, Qt::Key_End);
  EXPECT_EQ(list->value(), list->maximum());
  press(r, Qt::Key_Return);
  ASSERT_NE(r.section(), nullptr);
  EXPECT_EQ(r.nav()->depth(), 2);
  QScrollBar *body = r.section()->list()->verticalScrollBar();
  ASSERT_GT(body->maximum(), 0);
  const int before = body->value();
  press(r, Qt::Key_PageDown);
  EXPECT_GT(body->value(), before);
  r.section()->list()->setFocus(Qt::MouseFocusReason);
  press(r, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(r.nav()->depth(), 1);
}

// A hint link in the text is a Tab stop of its own: Enter opens its pop-over, whose
// related sections Tab reaches too, and Alt+Left closes it before leaving the section.
// Tab goes through a section as it reads: the text's stops top to bottom, the bar under
// the text after them, whatever order the blocks were made in.
TEST(SectionScreenTest, TabFollowsTheText) {
  Running r;
  r.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
  for (const char *id : {"s1", "s2"}) {
    SCOPED_TRACE(id);
    r.home()->open(r.sec(id));
    r.settle();
    SectionScreen *s = r.section();
    ASSERT_NE(s, nullptr);
    auto *list = s->findChild<QScrollArea *>("readingList");
    ASSERT_TRUE(list && list->widget());
    // Down the text a little, so that the reading bar shows.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 3);
    r.settle();
    QWidget *content = list->widget();
    QWidget *bar = s->findChild<QWidget *>("readingBar");
    const std::vector<QWidget *> stops = kit::tabStops(s);
    int lastY = std::numeric_limits<int>::min();
    std::ptrdiff_t lastText = -1, firstBar = -1;
    for (size_t i = 0; i < stops.size(); ++i) {
      if (content->isAncestorOf(stops[i])) {
        const int y = stops[i]->mapTo(content, QPoint(0, 0)).y();
        EXPECT_GE(y, lastY) << i << " " << stops[i]->objectName().toStdString();
        lastY = y;
        lastText = static_cast<std::ptrdiff_t>(i);
      } else if (bar && bar->isAncestorOf(stops[i]) && firstBar < 0) {
        firstBar = static_cast<std::ptrdiff_t>(i);
      }
    }
    // The second has a link and a figure in its text; the first plain paragraphs only.
    if (std::string(id) == "s2") EXPECT_GE(lastText, 0);
    if (firstBar >= 0) EXPECT_GT(firstBar, lastText);
    r.nav()->pop();
    r.settle();
  }
}

TEST(SectionScreenTest, HintLinksOpenFromTheKeyboard) {
  Running r;
  r.window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&r.window));
  r.home()->open(r.sec("s2"));
  r.settle();
  ASSERT_NE(r.section(), nullptr);
  reading::HintPopover *pop = nullptr;
  for (int i = 0; i < 100 && !pop; ++i) {
    press(r, Qt::Key_Tab);
    QWidget *f = QApplication::focusWidget();
    if (f && f->objectName() == "mdText") {
      press(r, Qt::Key_Return);
      pop = r.window.findChild<reading::HintPopover *>();
    }
  }
  ASSERT_NE(pop, nullptr);
  EXPECT_EQ(pop->accessibleName(), "GPIOA");
  QWidget *text = r.section()->findChild<QWidget *>("mdText");
  QWidget *line = nullptr;
  for (int i = 0; i < 6 && !line; ++i) {
    press(r, Qt::Key_Tab);
    QWidget *f = QApplication::focusWidget();
    ASSERT_TRUE(f && pop->isAncestorOf(f));
    if (f->objectName() == "hintSection") line = f;
  }
  ASSERT_NE(line, nullptr);
  EXPECT_TRUE(kit::showsFocusRing(line));
  press(r, Qt::Key_Left, Qt::AltModifier);
  EXPECT_EQ(r.window.findChild<reading::HintPopover *>(), nullptr);
  EXPECT_EQ(r.nav()->depth(), 2);
  // The text whose link opened it has the focus again.
  EXPECT_EQ(QApplication::focusWidget()->objectName(), "mdText");
  (void)text;

  // Further on, the figure and the report button are stops too: Enter on the figure
  // opens its zoom.
  std::set<QString> reached;
  reading::Figure *figure = nullptr;
  for (int i = 0; i < 60 && !figure; ++i) {
    press(r, Qt::Key_Tab);
    QWidget *f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    reached.insert(f->objectName());
    if (auto *fig = qobject_cast<reading::Figure *>(f)) figure = fig;
  }
  ASSERT_NE(figure, nullptr);
  EXPECT_FALSE(figure->missing());
  EXPECT_TRUE(kit::showsFocusRing(figure));
  for (int i = 0; i < 60 && !reached.count("sectionRemark"); ++i) {
    press(r, Qt::Key_Tab);
    reached.insert(QApplication::focusWidget()->objectName());
  }
  EXPECT_TRUE(reached.count("sectionRemark"));
  figure->setFocus(Qt::TabFocusReason);
  press(r, Qt::Key_Return);
  EXPECT_EQ(r.nav()->depth(), 3);
}
