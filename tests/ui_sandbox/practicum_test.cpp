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
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/sandbox_screen.h"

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
