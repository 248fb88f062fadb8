// The practicum in the sandbox: the task list, the card and its check flow.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "../ui/qt_main.h"
#include "practicum/progress.h"
#include "practicum/task.h"
#include "sandbox/texts/practicum_texts.h"
#include "ui/practicum/practicum_card.h"
#include "ui/practicum/practicum_group.h"
#include "ui/sandbox/examples_column.h"
#include "ui/sandbox/sandbox_chips.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/kit/navigator.h"
#include "ui/kit/keyboard.h"
#include "ui/practicum/practicum_group.h"
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QAbstractButton>

using sandbox::Stand;
using ui::practicum::PracticumCard;
using ui::practicum::PracticumGroup;
using ui::sb::SandboxScreen;

namespace {

// One store for the process, as the application has: the progress keeps a pointer to it.
base::MemoryPrefStore &store() {
  static base::MemoryPrefStore prefs;
  return prefs;
}

void fresh() {
  practicum::practicumProgress().clear();
  store().remove(practicum::kSolvedKey);
}

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

std::string blink250() {
  std::string code = practicum::findTask("pr_led_2hz")->example().code(false);
  code.replace(code.find("HAL_Delay(500)"), 14, "HAL_Delay(250)");
  return code;
}

void pressCheck(PracticumCard *card) {
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->checkButton(), Qt::LeftButton);
  EXPECT_TRUE(card->busy());
  EXPECT_FALSE(card->checkButton()->isEnabled());
  EXPECT_EQ(card->checkButton()->text(), QStringLiteral("Computing…"));
  // The check starts after its delay and runs on the event loop: wait for its end, not
  // for a fixed time, so a loaded machine does not fail the test.
  EXPECT_TRUE(QTest::qWaitFor([card] { return !card->busy(); }, 20000));
}

}  // namespace

TEST(Practicum, SolveTheBlinkerFromTheList) {
  testApp();
  for (int w : {1280, 899}) {
    SCOPED_TRACE(w);
    fresh();
    base::MemoryPrefStore &prefs = store();
    SandboxScreen s(&prefs, Lang::en, false);
    s.resize(w, 720);
    s.show();
    settle();
    if (w < 900) s.openExamplesSheet();
    settle();
    auto *group = w < 900 ? s.findChild<PracticumGroup *>() : s.practicumGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_FALSE(group->isOpen());
    group->toggle();
    auto *tile = group->tile("pr_led_2hz");
    ASSERT_NE(tile, nullptr);
    // The group opens over 180 ms.
    EXPECT_TRUE(QTest::qWaitFor([tile] { return tile->isVisible(); }, 5000));
    tile->click();
    settle();
    EXPECT_EQ(s.session().taskId, "pr_led_2hz");
    EXPECT_EQ(s.session().stand(), Stand::leds);
    PracticumCard *card = s.practicumCard();
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(card->noteLabel()->text().toStdString(), PracticumL10n(Lang::en).prCodeNote());
    // The wide layout keeps the card on top of the message pane; the narrow one under the chips.
    if (w >= 900) {
      EXPECT_TRUE(s.messagePane()->isAncestorOf(card));
    }
    ASSERT_NE(s.practicumGroup() ? s.practicumGroup() : group, nullptr);

    pressCheck(card);
    ASSERT_TRUE(card->verdict());
    EXPECT_FALSE(card->verdict()->ok);
    EXPECT_EQ(card->verdict()->en, "The LED blinks at 1.00 Hz — 1.98…2.02 Hz is needed.");
    EXPECT_FALSE(card->reviewButton()->isVisible() && !practicum::practicumProgress().isSolved("pr_led_2hz"));

    s.editor()->setPlainText(QString::fromStdString(blink250()));
    pressCheck(card);
    ASSERT_TRUE(card->verdict());
    EXPECT_TRUE(card->verdict()->ok);
    EXPECT_EQ(card->verdictBox()->text(), QStringLiteral("Solved. The LED blinks at 2.00 Hz — exactly."));
    EXPECT_TRUE(practicum::practicumProgress().isSolved("pr_led_2hz"));
    EXPECT_TRUE(card->reviewOpen());
    ASSERT_NE(card->reviewPanel(), nullptr);
    EXPECT_TRUE(card->solvedBadge()->isVisible());
    EXPECT_EQ(card->solvedBadgeText()->isVisible(), w >= 480);
    EXPECT_FALSE(card->reviewButton()->isVisible());
    EXPECT_EQ(prefs.getStringList(practicum::kSolvedKey).value_or(std::vector<std::string>{}),
              std::vector<std::string>{"pr_led_2hz"});

    // Loading an example closes the task and its card.
    s.loadExample(*sandbox::findExample("button"));
    settle();
    EXPECT_FALSE(s.session().taskId);
    EXPECT_EQ(s.practicumCard(), nullptr);
  }
}

TEST(Practicum, ACheckOfAnotherTaskIsNotRun) {
  testApp();
  fresh();
  base::MemoryPrefStore &prefs = store();
  SandboxScreen s(&prefs, Lang::ru, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.loadTask(*practicum::findTask("pr_led_pullup"));
  settle();
  PracticumCard *card = s.practicumCard();
  ASSERT_NE(card, nullptr);
  QTest::mouseClick(card->checkButton(), Qt::LeftButton);
  EXPECT_TRUE(card->busy());
  // Another task within the wait: the card is rebuilt for it and nothing is checked.
  s.loadTask(*practicum::findTask("pr_led_2hz"));
  QTest::qWait(PracticumCard::kCheckDelayMs + 40);
  ASSERT_NE(s.practicumCard(), nullptr);
  EXPECT_FALSE(s.practicumCard()->verdict());
  EXPECT_FALSE(s.practicumCard()->busy());
  EXPECT_FALSE(practicum::practicumProgress().isSolved("pr_led_pullup"));
  // Closing the card clears the task and leaves the list as it was.
  ASSERT_NE(s.practicumGroup(), nullptr);
  EXPECT_TRUE(s.practicumGroup()->isOpen());
  s.closeTask();
  settle();
  EXPECT_FALSE(s.session().taskId);
  EXPECT_EQ(s.practicumCard(), nullptr);
  ASSERT_NE(s.practicumGroup(), nullptr);
  EXPECT_TRUE(s.practicumGroup()->isOpen());
  s.practicumGroup()->toggle();
  s.setStand(Stand::uart);
  settle();
  EXPECT_FALSE(s.practicumGroup()->isOpen());  // the user's collapse survives a new layout
}

// A check that runs long keeps the window alive: its timers fire and it paints, the progress
// line under the disabled Check counts runs and board time, and input waits for the end. A
// program whose interrupt leaves main() no time ends on the check's budget with the reason.
TEST(Practicum, TheWindowPaintsWhileACheckRuns) {
  testApp();
  fresh();
  base::MemoryPrefStore &prefs = store();
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.loadTask(*practicum::findTask("pr_adc_smp"));
  settle();
  PracticumCard *card = s.practicumCard();
  ASSERT_NE(card, nullptr);
  EXPECT_FALSE(card->progressLabel()->isVisible());
  // The timer's prescaler left at 0: an update every 72 ticks of the 72 MHz clock.
  std::string code = practicum::findTask("pr_adc_smp")->example().code(false);
  code.insert(code.find("int main(void)"), "void TIM2_IRQHandler(void) {\n  TIM2->SR = 0;\n  USART1->DR = '.';\n}\n");
  code.insert(code.find('{', code.find("int main(void)")) + 1,
              "\n  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n  TIM2->ARR = 71;\n  TIM2->DIER = TIM_DIER_UIE;\n"
              "  TIM2->CR1 = TIM_CR1_CEN;\n  NVIC_EnableIRQ(TIM2_IRQn);\n");
  s.editor()->setPlainText(QString::fromStdString(code));
  struct Seen {
    int ticks = 0, paints = 0;
    bool disabled = true;
    QString progress;
  } seen;
  struct Painted : QObject {
    Seen *seen;
    PracticumCard *card;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::Paint && card->busy()) ++seen->paints;
      return false;
    }
  } painted;
  painted.seen = &seen;
  painted.card = card;
  card->progressLabel()->installEventFilter(&painted);
  QTimer tick;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    if (!card->busy()) return;
    ++seen.ticks;
    seen.disabled = seen.disabled && !card->checkButton()->isEnabled();
    if (card->progressLabel()->isVisible()) seen.progress = card->progressLabel()->text();
  });
  tick.start(5);
  pressCheck(card);
  tick.stop();
  EXPECT_GT(seen.ticks, 2);
  EXPECT_GT(seen.paints, 0);
  EXPECT_TRUE(seen.disabled);
  EXPECT_TRUE(seen.progress.startsWith(QStringLiteral("Checking: run "))) << seen.progress.toStdString();
  EXPECT_TRUE(seen.progress.endsWith(QStringLiteral(" s of board time simulated"))) << seen.progress.toStdString();
  ASSERT_TRUE(card->verdict());
  EXPECT_FALSE(card->verdict()->ok);
  EXPECT_EQ(card->verdict()->en.rfind("The interrupt comes every 1 µs and leaves main() no time: the check stopped after ", 0), 0u)
      << card->verdict()->en;
  EXPECT_FALSE(card->progressLabel()->isVisible());
  EXPECT_TRUE(card->checkButton()->isEnabled());
  EXPECT_EQ(PracticumL10n(Lang::ru).prProgress(2, 12345), "Идёт проверка: прогон 2, смоделировано 12,3 с работы платы");
  EXPECT_EQ(PracticumL10n(Lang::en).prProgress(0, 0), "Checking…");
}

TEST(Practicum, HintsOneAtATimeAndTheReviewOfASolvedTask) {
  testApp();
  fresh();
  base::MemoryPrefStore &prefs = store();
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.loadTask(*practicum::findTask("pr_led_pullup"));
  settle();
  PracticumCard *card = s.practicumCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->hintButton()->text(), QStringLiteral("Hint"));
  card->showHint();
  EXPECT_EQ(card->hintButton()->text(), QStringLiteral("Hint 2/2"));
  card->showHint();
  EXPECT_FALSE(card->hintButton()->isVisible());
  EXPECT_EQ(card->hintsShown(), 2);
  EXPECT_EQ(card->reviewButton()->isVisible(), practicum::practicumProgress().isSolved("pr_led_pullup"));
  // A solve elsewhere: the card follows the store and offers the review.
  practicum::practicumProgress().mark("pr_led_pullup");
  settle();
  EXPECT_TRUE(card->solvedBadge()->isVisible());
  EXPECT_TRUE(card->reviewButton()->isVisible());
  QTest::mouseClick(card->reviewButton(), Qt::LeftButton);
  ASSERT_NE(card->reviewPanel(), nullptr);
  EXPECT_FALSE(card->reviewButton()->isVisible());
  // No application repository here: the section is plain text.
  EXPECT_NE(card->reviewPanel()->findChild<QLabel *>("prSectionText"), nullptr);
  // A section with a Cyrillic letter reads in Latin on the English card.
  s.loadTask(*practicum::findTask("pr_astable"));
  settle();
  card = s.practicumCard();
  ASSERT_NE(card, nullptr);
  practicum::practicumProgress().mark("pr_astable");
  settle();
  QTest::mouseClick(card->reviewButton(), Qt::LeftButton);
  ASSERT_NE(card->reviewPanel(), nullptr);
  auto *section = card->reviewPanel()->findChild<QLabel *>("prSectionText");
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->text(), QStringLiteral("Handbook section 170a.5"));
}

TEST(Practicum, AnswerBoxesOfAMeasureTask) {
  testApp();
  fresh();
  SandboxScreen s(&store(), Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.loadTask(*practicum::findTask("pr_ua_find"));
  settle();
  EXPECT_EQ(s.session().stand(), Stand::uart);
  PracticumCard *card = s.practicumCard();
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->noteLabel()->text().toStdString(), PracticumL10n(Lang::en).prMeasureNote());
  ASSERT_EQ(card->boxes().size(), 1u);
  // Enter in the last box starts the check.
  QTest::keyClicks(card->boxes()[0], "115 200");
  QTest::keyClick(card->boxes()[0], Qt::Key_Return);
  EXPECT_TRUE(card->busy());
  EXPECT_TRUE(QTest::qWaitFor([card] { return !card->busy(); }, 20000));
  ASSERT_TRUE(card->verdict());
  EXPECT_EQ(card->verdict()->en, "Correct: at 115200 baud the terminal reads “OK 42” cleanly.");
  // An empty box is the check's own business.
  card->boxes()[0]->clear();
  pressCheck(card);
  ASSERT_TRUE(card->verdict());
  EXPECT_EQ(card->verdict()->en, "Fill in all the fields.");
}

// The wide Lab from the keyboard: Tab follows the screen (columns in turn, an open group's
// examples under its chevron), a stop Tab reaches comes into view, and the editor, where
// Tab indents, is left by Ctrl+Tab or by Esc and then Tab.
TEST(PracticumKeys, WideLabTabFollowsTheScreenAndLeavesTheEditor) {
  testApp();
  kit::installKeyboardUse();
  fresh();
  QWidget win;
  auto *lay = new QVBoxLayout(&win);
  lay->setContentsMargins(0, 0, 0, 0);
  auto *nav = new kit::Navigator(&win);
  lay->addWidget(nav);
  nav->push(new QWidget);
  auto *s = new SandboxScreen(&store(), Lang::en, false);
  nav->push(s);
  win.resize(1920, 1000);
  win.show();
  win.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
  s->loadTask(*practicum::findTask("pr_led_2hz"));
  settle();
  PracticumCard *card = s->practicumCard();
  ASSERT_NE(card, nullptr);
  const auto tab = [](Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, m);
    settle();
    return QApplication::focusWidget();
  };

  // Tab walks the stops in the screen's order, each one brought into view.
  const std::vector<QWidget *> stops = kit::tabStops(&win);
  ASSERT_GT(stops.size(), 100u);
  stops.front()->setFocus(Qt::TabFocusReason);
  int openTiles = 0;
  for (size_t i = 1; i < stops.size(); ++i) {
    QWidget *f = tab();
    ASSERT_EQ(f, stops[i]) << i << " " << f->metaObject()->className();
    const QRect shown(f->mapTo(&win, QPoint(0, 0)), f->size());
    if (f->height() < 100) EXPECT_TRUE(win.rect().contains(shown.center())) << i;
    if (auto *tile = qobject_cast<ui::sb::ExampleTile *>(f)) {
      // An open group's examples follow its chevron, before the next group's.
      auto *prev = stops[i - 1];
      if (!qobject_cast<ui::sb::ExampleTile *>(prev)) {
        EXPECT_TRUE(qobject_cast<QToolButton *>(prev)) << prev->metaObject()->className();
        EXPECT_LT(prev->mapTo(&win, QPoint(0, 0)).y(), tile->mapTo(&win, QPoint(0, 0)).y());
      }
      ++openTiles;
    }
  }
  EXPECT_GT(openTiles, 0);
  // A column goes top to bottom: Check comes after the card's task text and the run bar
  // after Check; the editor, the lowest, is the last, and Tab goes round.
  const auto at = [&](QWidget *w) { return std::find(stops.begin(), stops.end(), w) - stops.begin(); };
  EXPECT_LT(at(card->checkButton()), at(card->hintButton()));
  EXPECT_EQ(stops.back(), s->editor());

  s->editor()->setFocus(Qt::MouseFocusReason);
  const QString text = s->editor()->toPlainText();
  EXPECT_EQ(tab(Qt::ControlModifier), stops.front());
  s->editor()->setFocus(Qt::MouseFocusReason);
  // Shift+Tab leaves backwards; Check is a few stops up.
  int back = 0;
  for (QWidget *f = s->editor(); f != card->checkButton() && back < 10; ++back) {
    QTest::keyClick(f, Qt::Key_Backtab, Qt::ShiftModifier);
    f = QApplication::focusWidget();
  }
  EXPECT_LE(back, 8);
  // Check from the keyboard: the focus is back on it when the check is over.
  ASSERT_EQ(QApplication::focusWidget(), card->checkButton());
  QTest::keyClick(card->checkButton(), Qt::Key_Return);
  EXPECT_TRUE(card->busy());
  ASSERT_TRUE(QTest::qWaitFor([card] { return !card->busy(); }, 20000));
  settle();
  EXPECT_EQ(QApplication::focusWidget(), card->checkButton())
      << QApplication::focusWidget()->metaObject()->className() << " " << qPrintable(QApplication::focusWidget()->objectName());
  s->editor()->setFocus(Qt::MouseFocusReason);
  const int depth = nav->depth();
  QTest::keyClick(s->editor(), Qt::Key_Escape);
  EXPECT_EQ(nav->depth(), depth);
  EXPECT_TRUE(s->editor()->hasFocus());
  EXPECT_EQ(tab(), stops.front());
  EXPECT_EQ(s->editor()->toPlainText(), text);
  // Esc and then any other key: Tab indents again.
  s->editor()->setFocus(Qt::MouseFocusReason);
  QTest::keyClick(s->editor(), Qt::Key_Escape);
  QTest::keyClick(s->editor(), Qt::Key_End);
  EXPECT_EQ(tab(), s->editor());
  EXPECT_EQ(s->editor()->toPlainText().size(), text.size() + 4);
}

// Choosing a stand, an example or a task from the keyboard keeps the focus on what was
// chosen, also where the choice rebuilds the screen.
TEST(PracticumKeys, ChoosingKeepsTheFocusOnTheChoice) {
  testApp();
  kit::installKeyboardUse();
  fresh();
  QWidget win;
  auto *lay = new QVBoxLayout(&win);
  lay->setContentsMargins(0, 0, 0, 0);
  auto *nav = new kit::Navigator(&win);
  lay->addWidget(nav);
  nav->push(new QWidget);
  auto *s = new SandboxScreen(&store(), Lang::en, false);
  nav->push(s);
  const auto finish = [&win] {
    for (int i = 0; i < 3; ++i) {
      for (auto *a : win.findChildren<QVariantAnimation *>()) a->setCurrentTime(a->duration());
      settle();
    }
  };
  const auto choose = [&](QWidget *w) {
    ASSERT_NE(w, nullptr);
    const QString key = kit::focusKey(w);
    w->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w, Qt::Key_Return);
    finish();
    QWidget *f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kit::focusKey(f), key);
    EXPECT_TRUE(f->isVisible());
  };
  for (int width : {800, 1920}) {
    SCOPED_TRACE(width);
    win.resize(width, 1000);
    win.show();
    win.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
    finish();
    if (width == 800) {
      // A stand chip: the chips are made anew for the stand's layout.
      auto *chips = win.findChild<ui::sb::StandChips *>();
      ASSERT_NE(chips, nullptr);
      const auto all = chips->findChildren<QAbstractButton *>();
      ASSERT_GT(all.size(), 10);
      choose(all[7]);
      choose(win.findChild<ui::sb::StandChips *>()->findChildren<QAbstractButton *>()[2]);
      continue;
    }
    ui::sb::ExamplesColumn *col = s->examplesColumn();
    ASSERT_NE(col, nullptr);
    col->header(static_cast<sandbox::Stand>(6))->expandButton()->click();
    finish();
    choose(s->examplesColumn()->tiles(static_cast<sandbox::Stand>(6)).front());
    // A stand's own header picks it.
    auto *head = s->examplesColumn()->header(static_cast<sandbox::Stand>(3));
    ASSERT_NE(head, nullptr);
    choose(head);
    EXPECT_EQ(s->session().stand(), static_cast<sandbox::Stand>(3));
    win.findChild<QToolButton *>("prExpand")->click();
    finish();
    choose(win.findChild<ui::practicum::TaskTile *>());
  }
}
