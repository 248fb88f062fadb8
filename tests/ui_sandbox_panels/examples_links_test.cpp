#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QTest>
#include <QToolButton>
#include <QVariantAnimation>

#include "../ui/qt_main.h"
#include "base/prefs.h"
#include "content/repository.h"
#include "sandbox/examples/examples.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/app/app_state.h"
#include "ui/kit/navigator.h"
#include "ui/sandbox/examples_column.h"
#include "ui/sandbox/sandbox_links.h"
#include "ui/services/links.h"

using sandbox::SandboxExample;
using sandbox::Stand;
using ui::sb::ExamplesColumn;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// Runs every animation of the column to its end, as time would.
void finishAnimations(QWidget *w) {
  for (QVariantAnimation *a : w->findChildren<QVariantAnimation *>())
    if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->duration());
}

std::vector<std::string> titles(const ExamplesColumn &c, Stand stand) {
  std::vector<std::string> out;
  for (ui::sb::ExampleTile *t : c.tiles(stand)) out.push_back(s(t->text()));
  return out;
}

struct ColumnFixture {
  explicit ColumnFixture(Stand stand, Lang lang = Lang::en, std::optional<std::string> id = std::nullopt)
      : column(L10n(lang), stand, std::move(id), [this](Stand st) { stands.push_back(st); },
               [this](const SandboxExample &e) { examples.push_back(e.id); }) {}
  std::vector<Stand> stands;
  std::vector<std::string> examples;
  ExamplesColumn column;
};

}  // namespace

// First display: only the current stand is open, with its examples in catalogue order in
// the interface language; the other headers show their counts.
TEST(ExamplesColumn, OpensTheCurrentStandOnly) {
  testApp();
  for (Lang lang : {Lang::en, Lang::ru}) {
    ColumnFixture f(Stand::uart, lang);
    std::vector<std::string> want;
    for (const SandboxExample &e : sandbox::examplesFor(Stand::uart))
      want.push_back(lang == Lang::ru ? e.titleRu : e.titleEn);
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(titles(f.column, Stand::uart), want);
    const SandboxL10n t(lang);
    for (int i = 0; i < sandbox::kStandCount; ++i) {
      const Stand st = Stand(i);
      ui::sb::StandHeader *h = f.column.header(st);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(f.column.isOpen(st), st == Stand::uart) << i;
      EXPECT_EQ(h->current(), st == Stand::uart) << i;
      EXPECT_EQ(s(h->nameLabel()->text()), t.standName(st)) << i;
      EXPECT_EQ(s(h->toolTip()), t.standHint(st)) << i;
      EXPECT_EQ(h->countLabel()->isHidden(), st == Stand::uart) << i;
      EXPECT_EQ(s(h->countLabel()->text()), std::to_string(sandbox::examplesFor(st).size())) << i;
      if (st != Stand::uart) {
        EXPECT_TRUE(f.column.tiles(st).empty()) << i;
      }
    }
    EXPECT_EQ(s(f.column.header(Stand::uart)->expandButton()->toolTip()), t.sbCollapse());
    EXPECT_EQ(s(f.column.header(Stand::leds)->expandButton()->toolTip()), t.sbExpand());
  }
}

// A header tap keeps or opens the group and always reports the stand; the expand button
// only folds and unfolds.
TEST(ExamplesColumn, HeaderTapAndExpandButton) {
  testApp();
  ColumnFixture f(Stand::leds);
  f.column.header(Stand::leds)->expandButton()->click();
  EXPECT_FALSE(f.column.isOpen(Stand::leds));
  EXPECT_TRUE(f.column.tiles(Stand::leds).empty());
  finishAnimations(&f.column);
  EXPECT_FALSE(f.column.header(Stand::leds)->countLabel()->isHidden());
  EXPECT_TRUE(f.stands.empty());

  QTest::mouseClick(f.column.header(Stand::leds), Qt::LeftButton);
  EXPECT_TRUE(f.column.isOpen(Stand::leds));
  QTest::mouseClick(f.column.header(Stand::leds), Qt::LeftButton);
  EXPECT_TRUE(f.column.isOpen(Stand::leds));  // an open group stays open
  EXPECT_EQ(f.stands, (std::vector<Stand>{Stand::leds, Stand::leds}));

  f.column.header(Stand::can)->expandButton()->click();
  EXPECT_TRUE(f.column.isOpen(Stand::can));
  EXPECT_EQ(f.column.tiles(Stand::can).size(), sandbox::examplesFor(Stand::can).size());
  EXPECT_EQ(f.stands.size(), 2u);
}

// A stand change opens the new stand's group and keeps the others as they were; a
// collapsed group opens again when its stand comes back.
TEST(ExamplesColumn, StandChangeOpensItsGroup) {
  testApp();
  ColumnFixture f(Stand::leds);
  f.column.header(Stand::leds)->expandButton()->click();
  finishAnimations(&f.column);
  f.column.refresh(Stand::bt, std::nullopt);
  EXPECT_TRUE(f.column.isOpen(Stand::bt));
  EXPECT_TRUE(f.column.header(Stand::bt)->current());
  EXPECT_FALSE(f.column.header(Stand::leds)->current());
  EXPECT_FALSE(f.column.isOpen(Stand::leds));
  f.column.refresh(Stand::leds, std::nullopt);
  EXPECT_TRUE(f.column.isOpen(Stand::leds));
  EXPECT_TRUE(f.column.isOpen(Stand::bt));
}

// A tile hands its example back; after the screen switched stands and rebuilt with the
// new id, that tile is the selected one.
TEST(ExamplesColumn, TileLoadsAndShowsTheSelection) {
  testApp();
  ColumnFixture f(Stand::leds);
  f.column.header(Stand::can)->expandButton()->click();
  const std::vector<SandboxExample> can = sandbox::examplesFor(Stand::can);
  ASSERT_GE(can.size(), 2u);
  f.column.tiles(Stand::can)[1]->click();
  EXPECT_EQ(f.examples, std::vector<std::string>{can[1].id});
  for (ui::sb::ExampleTile *t : f.column.tiles(Stand::can)) EXPECT_FALSE(t->selected());

  f.column.refresh(Stand::can, can[1].id);
  const auto tiles = f.column.tiles(Stand::can);
  for (size_t i = 0; i < tiles.size(); ++i) EXPECT_EQ(tiles[i]->selected(), i == 1) << i;
  EXPECT_TRUE(f.column.header(Stand::can)->current());
}

// In the narrow sheet a choice closes the sheet, and the column goes with it.
TEST(ExamplesColumn, ChoiceMayDeleteTheColumn) {
  testApp();
  std::vector<std::string> loaded;
  std::vector<Stand> chosen;
  ExamplesColumn *col = nullptr;
  auto make = [&] {
    col = new ExamplesColumn(
        L10n(Lang::en), Stand::uart, std::nullopt,
        [&](Stand st) {
          chosen.push_back(st);
          delete col;
          col = nullptr;
        },
        [&](const SandboxExample &e) {
          loaded.push_back(e.id);
          delete col;
          col = nullptr;
        });
  };
  make();
  col->tiles(Stand::uart).front()->click();
  EXPECT_EQ(col, nullptr);
  EXPECT_EQ(loaded, std::vector<std::string>{sandbox::examplesFor(Stand::uart).front().id});
  make();
  QTest::mouseClick(col->header(Stand::bt), Qt::LeftButton);
  EXPECT_EQ(col, nullptr);
  EXPECT_EQ(chosen, std::vector<Stand>{Stand::bt});
}

// The practicum's task list, when given, comes first.
TEST(ExamplesColumn, TopViewComesFirst) {
  testApp();
  auto *top = new QLabel("tasks");
  ExamplesColumn column(L10n(Lang::en), Stand::leds, std::nullopt, {}, {}, top);
  EXPECT_EQ(column.top(), top);
  EXPECT_EQ(column.widget()->layout()->itemAt(0)->widget(), top);
}

TEST(SandboxLinks, SectionLabelOfReference) {
  const std::pair<const char *, const char *> cases[] = {
      {"22г.3", "22г"}, {"5.3", "5"}, {"17", "17"}, {"", ""}, {"4.1.2", "4"}, {".5", ""}};
  for (const auto &[ref, label] : cases) EXPECT_EQ(ui::sb::sectionLabelOf(ref), label) << ref;
}

namespace {

struct CourseFixture {
  CourseFixture() : repo(VOLTARIA_ASSETS_DIR, prefs) {
    testApp();
    loaded = repo.load().ok();
  }
  base::MemoryPrefStore prefs;
  content::Repository repo;
  bool loaded = false;
};

}  // namespace

// A reference opens the section of its label above the sandbox; no repository, no label
// or an unknown label give no link, and the course link hides itself then.
TEST(SandboxLinks, SectionLinkOpensTheSectionPage) {
  CourseFixture c;
  ASSERT_TRUE(c.loaded);
  const content::Section &first = c.repo.manifest().sections.front();
  const std::string ref = first.label() + ".1";

  kit::Navigator nav;
  auto *host = new QWidget;
  nav.push(host);
  EXPECT_FALSE(ui::sb::sectionLink(host, nullptr, ref));
  EXPECT_FALSE(ui::sb::sectionLink(host, &c.repo, ""));
  EXPECT_FALSE(ui::sb::sectionLink(host, &c.repo, "999.1"));
  EXPECT_FALSE(ui::sb::sectionLink(host, &c.repo, "999"));

  ui::AppState state(c.repo);  // the section page reads the language from the app
  ui::sb::SectionAction open = ui::sb::sectionLink(host, &c.repo, ref);
  ASSERT_TRUE(open);
  open();
  EXPECT_EQ(nav.depth(), 2);
  EXPECT_NE(nav.top(), host);

  const ui::sb::SectionLinkFn link = ui::sb::sectionLinker(host, &c.repo);
  ui::sb::CourseLink course(L10n(Lang::en), ref, link);
  EXPECT_FALSE(course.isHidden());
  EXPECT_EQ(s(course.text()), "Section " + ref);
  course.setReference("");
  EXPECT_TRUE(course.isHidden());
  course.setReference("999.2");
  EXPECT_TRUE(course.isHidden());
  course.setReference(first.label());
  EXPECT_FALSE(course.isHidden());
  // A section with a Cyrillic letter: the English link writes it in Latin and still opens it.
  bool lettered = false;
  for (const content::Section &x : c.repo.manifest().sections) {
    if (content::latinLabels(x.label()) == x.label()) continue;
    lettered = true;
    course.setReference(x.label() + ".2");
    EXPECT_FALSE(course.isHidden()) << x.label();
    EXPECT_EQ(s(course.text()), "Section " + content::latinLabels(x.label()) + ".2");
    ui::sb::CourseLink russian(L10n(Lang::ru), x.label() + ".2", link);
    EXPECT_EQ(s(russian.text()), "Раздел " + x.label() + ".2");
    break;
  }
  EXPECT_TRUE(lettered);
  ui::sb::CourseLink none(L10n(Lang::en), ref, ui::sb::sectionLinker(host, nullptr));
  EXPECT_TRUE(none.isHidden());
}

// The remark names the sandbox and the stand, and the example only when it is one of the
// stand's catalogue examples.
TEST(SandboxLinks, RemarkWhere) {
  const SandboxL10n en(Lang::en), ru(Lang::ru);
  const std::vector<SandboxExample> shift = sandbox::examplesFor(Stand::shift);
  const std::vector<SandboxExample> leds = sandbox::examplesFor(Stand::leds);
  ASSERT_FALSE(shift.empty());
  ASSERT_FALSE(leds.empty());
  EXPECT_EQ(ui::sb::remarkWhere(L10n(Lang::en), Stand::shift, std::nullopt), "Lab: " + en.standName(Stand::shift));
  EXPECT_EQ(ui::sb::remarkWhere(L10n(Lang::en), Stand::shift, shift[0].id),
            "Lab: " + en.standName(Stand::shift) + " — " + shift[0].titleEn);
  EXPECT_EQ(ui::sb::remarkWhere(L10n(Lang::ru), Stand::shift, shift[0].id),
            "Лаборатория: " + ru.standName(Stand::shift) + " — " + shift[0].titleRu);
  // A task's own example, or one of another stand: the stand alone.
  EXPECT_EQ(ui::sb::remarkWhere(L10n(Lang::en), Stand::shift, std::string("task-own")),
            "Lab: " + en.standName(Stand::shift));
  EXPECT_EQ(ui::sb::remarkWhere(L10n(Lang::en), Stand::shift, leds[0].id), "Lab: " + en.standName(Stand::shift));

  const ui::links::RemarkRequest r = ui::sb::remarkRequest(L10n(Lang::en), Stand::shift, std::nullopt);
  EXPECT_EQ(r.source, "sandbox");
  EXPECT_TRUE(r.quote.empty());
  EXPECT_FALSE(r.figure.has_value());
}

// The remark goes to the feedback page through the browser.
TEST(SandboxLinks, RemarkOpensTheFeedbackPage) {
  testApp();
  struct Catch : ui::links::UrlLauncher {
    std::vector<std::string> urls;
    bool launch(const std::string &url, ui::links::LaunchMode) override {
      urls.push_back(url);
      return true;
    }
  };
  auto launcher = std::make_shared<Catch>();
  ui::links::setLauncher(launcher);
  QWidget host;
  ui::sb::remark(&host, L10n(Lang::en), Stand::shift, std::nullopt);
  ui::links::setLauncher(nullptr);
  ASSERT_EQ(launcher->urls.size(), 1u);
  EXPECT_EQ(launcher->urls[0],
            ui::links::remarkUrl(ui::sb::remarkRequest(L10n(Lang::en), Stand::shift, std::nullopt)));
}
