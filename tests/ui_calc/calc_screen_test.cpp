// The calculators screen and its tabs, driven the way a user would: typing, tapping and
// choosing, then reading the result cards.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "../ui/qt_main.h"
#include "base/prefs.h"
#include "calc/mcu_select.h"
#include "calc/regmap.h"
#include "content/repository.h"
#include "ui/app/app_state.h"
#include "ui/calc/calc_screen.h"
#include "ui/calc/form_kit.h"
#include "ui/calc/tab_page.h"
#include "ui/kit/controls.h"
#include "ui/screens/screens.h"
#include "ui/services/links.h"
#include "ui/kit/icons.h"
#include "ui/kit/navigator.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

namespace fs = std::filesystem;
using namespace ui;
using namespace ui::calc;

namespace {

// An application state over an asset folder, in one language.
struct Env {
  // The order of these members matters: repo is built on prefs and state on repo, and they are
  // destroyed in reverse.
  base::MemoryPrefStore prefs;
  content::Repository repo;
  AppState state;
  // testApp() runs in the body, after the members are built but before a test can create its first
  // widget, which needs the application object.
  explicit Env(const std::string &assets = VOLTARIA_ASSETS_DIR, Lang lang = Lang::en)
      : repo(assets, prefs), state(repo) {
    testApp();
    state.setLang(lang);
  }
};

void settle() {
  // Handling an event can post further ones, such as a layout after a show, so the queue is
  // emptied several times. The number of rounds is fixed: nothing here waits for a timer.
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

// Replaces a field's text as typing would.
void type(QWidget *page, const char *field, const QString &text) {
  // Fields are found by object name. A failed ASSERT only leaves this helper; the calling test
  // carries on.
  auto *f = page->findChild<Field *>(field);
  ASSERT_NE(f, nullptr) << field;
  // With everything selected, the first key typed replaces the old text.
  f->edit()->selectAll();
  if (text.isEmpty()) {
    // Empty text has no key to type, so Delete removes the selection. It is still an edit by key,
    // which setText() would not be.
    QTest::keyClick(f->edit(), Qt::Key_Delete);
  } else {
    QTest::keyClicks(f->edit(), text);
  }
}

// Grouped numbers use thin spaces; the expectations write them as blanks.
bool has(const QStringList &texts, const QString &s) {
  // A copy per text, because replace() changes the string in place.
  for (QString t : texts)
    if (t.replace(QChar(0x2009), ' ').contains(s)) return true;
  return false;
}

// The full list of card texts, for failure messages.
std::string joined(const QStringList &l) { return l.join(" | ").toStdString(); }

}  // namespace

// The groups hold 9, 11 and 8 tabs. Changing the group rebuilds the strip and selects its first
// tab, and the place given for remarks follows the current tab.
TEST(CalcScreenTest, ThreeGroupsEachStartingAtItsFirstTab) {
  Env env;
  CalcScreen s;
  s.resize(1200, 800);
  EXPECT_EQ(s.groups()->count(), 3);
  EXPECT_EQ(s.tabs()->count(), 9);
  EXPECT_EQ(s.tabs()->button(0)->text(), "UART");
  // Leaves the first tab, so that the return to 0 after the change of group is a real change.
  s.setCurrentTab(4);
  s.groups()->button(1)->click();
  EXPECT_EQ(s.group(), 1);
  EXPECT_EQ(s.tabs()->count(), 11);
  EXPECT_EQ(s.currentTab(), 0);
  // The next click goes through the mouse, so the screen is shown and laid out first.
  s.show();
  QTest::mouseClick(s.tabs()->button(2), Qt::LeftButton);
  settle();
  EXPECT_EQ(s.currentTab(), 2);
  EXPECT_EQ(s.remarkPlace(), "Calculators: Tasks");
  s.groups()->button(2)->click();
  EXPECT_EQ(s.tabs()->count(), 8);
  EXPECT_EQ(s.currentTab(), 0);
  EXPECT_EQ(s.tabs()->button(1)->text(), QString::fromUtf8("Dec · Hex · Bin"));
  // The language follows the application.
  env.state.setLang(Lang::ru);
  // A separate table of Russian texts, so the expected labels do not come from the screen under
  // test.
  const L10n ru(Lang::ru);
  EXPECT_EQ(s.tabs()->button(0)->text(), QString::fromStdString(ru.calcSci()));
  EXPECT_EQ(s.remarkPlace(), "Калькуляторы: " + ru.calcSci());
}

// Every tab of every group, with its starting inputs: English cards and fields write
// decimals with a point and units in Latin, Russian ones decimals with a comma.
TEST(CalcScreenTest, EveryTabWritesDecimalsInTheInterfaceLanguage) {
  // Both patterns want a digit directly on each side, so a list written "4, 168" is not taken for
  // a decimal.
  const QRegularExpression comma(QStringLiteral("\\d,\\d")), point(QStringLiteral("\\d\\.\\d"));
  const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
  // A digit, at most one blank (plain, thin or no-break) and a Latin unit that ends at a word
  // boundary.
  const QRegularExpression latinUnit(QStringLiteral("\\d[\\s\\x{2009}\\x{00A0}]?(MHz|kHz|Hz|KB|MB|mV|V|mA|µA|A|ms|µs|s|W|mW|Ω|kΩ)\\b"));
  for (Lang lang : {Lang::en, Lang::ru}) {
    Env env(VOLTARIA_ASSETS_DIR, lang);
    CalcScreen s;
    s.resize(1200, 800);
    // Count the texts with decimals, to prove at the end that there was something to check.
    int pointSeen = 0, commaSeen = 0;
    for (int g = 0; g < s.groups()->count(); ++g) {
      s.groups()->button(g)->click();
      for (int i = 0; i < s.tabs()->count(); ++i) {
        // Pages are asked for by index within the current group, so the group has to be selected
        // first.
        QWidget *p = s.page(i);
        settle();
        for (const QString &t : cardTexts(p)) {
          // Register names, versions and lists are not numbers of the reading ("STM32F103C8T6, …").
          if (lang == Lang::en) EXPECT_FALSE(t.contains(comma)) << g << "/" << i << ": " << t.toStdString();
          if (lang == Lang::en) EXPECT_FALSE(t.contains(cyrillic)) << g << "/" << i << ": " << t.toStdString();
          // The register tab's field notes are the reference manual's English ("HSI 8 MHz RC").
          const bool registerTab = g == 0 && i == 7;
          // The Latin unit check skips the register tab in Russian, as its notes stay in English.
          if (lang == Lang::ru && !registerTab) EXPECT_FALSE(t.contains(latinUnit)) << g << "/" << i << ": " << t.toStdString();
          pointSeen += t.contains(point);
          commaSeen += t.contains(comma);
        }
        // The starting inputs, and the finder's rows.
        for (Field *f : p->findChildren<Field *>()) {
          QString t = f->edit()->text();
          // The wrong separator is the comma in English and the point in Russian.
          EXPECT_FALSE(t.contains(lang == Lang::en ? comma : point)) << g << "/" << i << " " << f->objectName().toStdString()
                                                                      << ": " << t.toStdString();
        }
        // Labels outside the cards are checked too. The screen is not shown, so isVisible() would
        // be false throughout; isVisibleTo() tells whether a label would appear with its page.
        if (lang == Lang::en)
          for (QLabel *l : p->findChildren<QLabel *>())
            if (l->isVisibleTo(p)) EXPECT_FALSE(l->text().contains(cyrillic)) << g << "/" << i << ": " << l->text().toStdString();
      }
    }
    // Without this lower limit the test would also pass on pages that show no decimals.
    if (lang == Lang::en) EXPECT_GT(pointSeen, 5);
    else EXPECT_GT(commaSeen, 5);
  }
}

TEST(CalcScreenTest, TheRegistryOpensTheScreens) {
  Env env;
  std::unique_ptr<QWidget> calc(ui::screens::make(ui::screens::ScreenId::calc, {}));
  // The cast gives null if the registry made another kind of screen.
  EXPECT_NE(qobject_cast<CalcScreen *>(calc.get()), nullptr);
  std::unique_ptr<QWidget> bits(ui::screens::make(ui::screens::ScreenId::bits, {}));
  auto *solo = qobject_cast<SoloCalcScreen *>(bits.get());
  ASSERT_NE(solo, nullptr);
  EXPECT_EQ(solo->place(), "Bits: Dec · Hex · Bin");
}

// Stands in for the system's launcher: it keeps each address and reports success without opening a
// browser.
struct RecordingLauncher : links::UrlLauncher {
  std::vector<std::string> urls;
  bool launch(const std::string &url, links::LaunchMode) override {
    urls.push_back(url);
    return true;
  }
};

TEST(CalcScreenTest, ReportsNameTheCalculator) {
  Env env;
  // Shared, so the recorded addresses can still be read after the launcher has been reset.
  auto rec = std::make_shared<RecordingLauncher>();
  links::setLauncher(rec);
  CalcScreen s;
  s.setGroup(1);
  s.setCurrentTab(2);
  s.findChild<kit::IconButton *>("calcReport")->click();
  std::unique_ptr<QWidget> bits(makeBitsScreen());
  bits->findChild<kit::IconButton *>("calcReport")->click();
  // The launcher is global, so it is put back before the checks; a failing ASSERT below cannot
  // leave the recorder installed.
  links::setLauncher(nullptr);
  ASSERT_EQ(rec->urls.size(), 2u);
  // The expected address comes from the same function the application uses, so this checks which
  // place is reported, not how an address is encoded.
  EXPECT_EQ(rec->urls[0], links::remarkUrl({"calc", "Calculators: Tasks", "", std::nullopt}));
  EXPECT_EQ(rec->urls[1], links::remarkUrl({"calc", "Bits: Dec · Hex · Bin", "", std::nullopt}));
}

TEST(CalcTabsTest, UartShowsTheBaudRegisterAndItsLimits) {
  Env env;
  CalcScreen s;
  QWidget *p = s.page(0);
  // The divider is clock over rate: 72 000 000 / 115 200 = 625 exactly.
  EXPECT_TRUE(has(cardTexts(p), "625  (0x271)")) << joined(cardTexts(p));
  type(p, "clock", "36000000");
  // 36 000 000 / 115 200 = 312.5, rounded up to 313. The real rate is then 36 000 000 / 313, about
  // 115 015.97, which is 0.16 % too low.
  EXPECT_TRUE(has(cardTexts(p), "313  (0x139)"));
  EXPECT_TRUE(has(cardTexts(p), "115 015"));
  // English numbers with a point, and the rate is below the requested one.
  EXPECT_TRUE(has(cardTexts(p), "-0.16 %")) << joined(cardTexts(p));
  EXPECT_FALSE(has(cardTexts(p), "0,16")) << joined(cardTexts(p));
  // Alt+Left in a field is left to the window's back key.
  {
    QLineEdit *e = p->findChild<Field *>("clock")->edit();
    // Three characters in, so a plain Left would have room to move the cursor.
    e->setCursorPosition(3);
    const int at = e->cursorPosition();
    QKeyEvent altLeft(QEvent::KeyPress, Qt::Key_Left, Qt::AltModifier);
    QApplication::sendEvent(e, &altLeft);
    // A key event starts out accepted, so this shows that neither the field nor a parent of it
    // took the key.
    EXPECT_FALSE(altLeft.isAccepted());
    EXPECT_EQ(e->cursorPosition(), at);
  }
  // Trailing letters make the whole input invalid; the digits before them are not used on their
  // own.
  type(p, "baud", "1000000x");
  EXPECT_TRUE(has(cardTexts(p), "Not a number")) << joined(cardTexts(p));
  // The clock is still 36 MHz, so 300 baud would need a divider of 120 000, more than a 16-bit
  // register holds. The card names the lowest possible rate instead.
  type(p, "baud", "300");
  EXPECT_TRUE(has(cardTexts(p), "lowest rate")) << joined(cardTexts(p));
  auto *tp = qobject_cast<TabPage *>(p);
  ASSERT_NE(tp, nullptr);
  EXPECT_TRUE(tp->closingNote()->body().contains("USART1"));
}

TEST(CalcTabsTest, TimerPwmAndClockFollowTheirInputs) {
  Env env;
  CalcScreen s;
  QWidget *timer = s.page(1);
  // ARR is one less than the number of steps. At 0.0278 µs a step, 36 000 steps last about 1 ms.
  EXPECT_TRUE(has(cardTexts(timer), "35999  (36 000 PWM steps)")) << joined(cardTexts(timer));
  EXPECT_TRUE(has(cardTexts(timer), "0.0278 µs")) << joined(cardTexts(timer));
  EXPECT_TRUE(has(cardTexts(timer), "0.0000 %")) << joined(cardTexts(timer));
  // The same figures must not appear with a decimal comma on an English page.
  EXPECT_FALSE(has(cardTexts(timer), "0,0")) << joined(cardTexts(timer));
  auto *tp = qobject_cast<TabPage *>(timer);
  EXPECT_EQ(tp->closingNote()->heading(), "f = f_tim / ((PSC + 1) × (ARR + 1))");
  QWidget *pwm = s.page(2);
  EXPECT_TRUE(has(cardTexts(pwm), "1.00 kHz"));
  EXPECT_TRUE(has(cardTexts(pwm), "3 599"));
  QWidget *clock = s.page(4);
  EXPECT_TRUE(has(cardTexts(clock), "×9"));
  // Changing the family replaces the system clock with that family's own value, and the PLL
  // factors follow from it.
  clock->findChild<kit::SegmentedButton *>("family")->button(1)->click();
  EXPECT_EQ(clock->findChild<Field *>("sysclk")->text(), "168000000");
  // In the order M, N, P, Q. An 8 MHz input would give 8 / 4 × 168 = 336 MHz, then 336 / 2 = 168
  // MHz for the core and 336 / 7 = 48 MHz.
  EXPECT_TRUE(has(cardTexts(clock), "4, 168, 2, 7")) << joined(cardTexts(clock));
}

TEST(CalcTabsTest, SwitchesAndChipsRewriteTheirFields) {
  Env env;
  CalcScreen s;
  // ADC: the family brings its own clock, divider and sampling time.
  QWidget *adc = s.page(3);
  // Sampling time plus conversion time, in ADC cycles.
  EXPECT_TRUE(has(cardTexts(adc), "1.5 + 12.5 = 14")) << joined(cardTexts(adc));
  adc->findChild<kit::SegmentedButton *>("family")->button(1)->click();
  EXPECT_EQ(adc->findChild<Field *>("pclk2")->text(), "84000000");
  // The divider is 4 now: 84 / 4 = 21 MHz. Sampling and conversion change to 3 + 12 cycles.
  EXPECT_TRUE(has(cardTexts(adc), "21 MHz") && has(cardTexts(adc), "3 + 12 = 15")) << joined(cardTexts(adc));
  // The first chip divides by 2, and 84 / 2 = 42 MHz is over the limit, so the warning has to
  // appear beside the result.
  adc->findChild<ChoiceChips *>("div")->group()->chip(0)->click();
  EXPECT_TRUE(has(cardTexts(adc), "42 MHz"));
  EXPECT_TRUE(has(cardTexts(adc), "36 MHz limit"));
  // I²C: the mode writes its speed.
  QWidget *bus = s.page(5);
  bus->findChild<kit::SegmentedButton *>("i2cMode")->button(1)->click();
  EXPECT_EQ(bus->findChild<Field *>("i2cSpeed")->text(), "400000");
  EXPECT_TRUE(has(cardTexts(bus), "400 000 Hz")) << joined(cardTexts(bus));
  s.setGroup(1);
  QWidget *div = s.page(4);
  div->findChild<kit::SegmentedButton *>("family")->button(1)->click();
  EXPECT_EQ(div->findChild<Field *>("adcClock")->text(), "21M");
  EXPECT_TRUE(has(cardTexts(div), "84 cycles")) << joined(cardTexts(div));
  // A decimal starting value follows the language until it is edited.
  EXPECT_EQ(div->findChild<Field *>("vin")->text(), "3.3");
  // Typed with a comma while the interface is English: if a change of language reformatted edited
  // fields, this text would not survive both switches below.
  type(div, "vref", "2,5");
  env.state.setLang(Lang::ru);
  settle();
  EXPECT_EQ(div->findChild<Field *>("vin")->text(), "3,3");
  EXPECT_EQ(div->findChild<Field *>("vref")->text(), "2,5");
  // Back again, to see that the untouched field follows in both directions.
  env.state.setLang(Lang::en);
  settle();
  EXPECT_EQ(div->findChild<Field *>("vin")->text(), "3.3");
  EXPECT_EQ(div->findChild<Field *>("vref")->text(), "2,5");
  // LDO: a package chip writes its thermal resistance.
  QWidget *ldo = s.page(9);
  auto chips = ldo->findChild<QWidget *>("ldoChips")->findChildren<kit::Chip *>();
  // The second chip is used next, so there must be at least two.
  ASSERT_GE(chips.size(), 2);
  chips[1]->click();
  // Only shows that the field no longer holds 250; the new value depends on the chip.
  EXPECT_NE(ldo->findChild<Field *>("rth")->text(), "250");
}

TEST(CalcTabsTest, CrcOfTheCheckStringAndBadHex) {
  Env env;
  CalcScreen s;
  s.setGroup(2);
  s.setCurrentTab(6);
  QWidget *p = s.page(6);
  QStringList t = cardTexts(p);
  // The well-known check results of four CRCs over the nine characters 123456789. The starting
  // input is counted as 12 bytes, so these values stand apart from it.
  EXPECT_TRUE(has(t, "0xF4") && has(t, "0x4B37") && has(t, "0x31C3") && has(t, "0xCBF43926")) << joined(t);
  EXPECT_TRUE(has(t, "12 bytes"));
  p->findChild<kit::SegmentedButton *>("crcMode")->button(1)->click();
  // The last digit has no partner, so the input is refused rather than padded.
  type(p, "data", "31 3");
  EXPECT_TRUE(has(cardTexts(p), "pairs of hex digits")) << joined(cardTexts(p));
  // Read as text this would be 11 characters; 4 bytes proves that the hex mode is in force.
  type(p, "data", "31 32 33 34");
  EXPECT_TRUE(has(cardTexts(p), "4 bytes"));
  // The count of the earlier input must be gone, not left beside the new one.
  EXPECT_FALSE(has(cardTexts(p), "12 bytes"));
}

TEST(CalcTabsTest, GpioSetterWritesTheComposedValue) {
  Env env;
  CalcScreen s;
  QWidget *p = s.page(6);
  auto *pins = p->findChild<ChoiceChips *>("gpioPin");
  auto *kinds = p->findChild<ChoiceChips *>("gpioChoice");
  ASSERT_TRUE(pins && kinds);
  // A pin takes four bits of the register, so pin 1 is the second hex digit from the right. The
  // chosen kind turns that digit from 4 into 3, binary 0011.
  pins->group()->chip(1)->click();
  kinds->group()->chip(5)->click();
  auto *apply = p->findChild<QPushButton *>("gpioApply");
  // The button previews the composed value; the field changes only when it is clicked.
  EXPECT_EQ(apply->text(), "→ 0x44444434");
  apply->click();
  EXPECT_EQ(p->findChild<Field *>("value")->text(), "0x44444434");
  EXPECT_TRUE(has(cardTexts(p), "0011"));
  // One more than 32 bits can hold. With no valid value to compose into, the setter is hidden as
  // well.
  type(p, "value", "0x100000000");
  EXPECT_TRUE(has(cardTexts(p), "Not a number"));
  EXPECT_FALSE(p->findChild<QWidget *>("gpioSetter")->isVisibleTo(p));
}

TEST(CalcTabsTest, RegisterTabReadsTheRealMaps) {
  Env env;
  ::calc::clearRegMapsCache();
  CalcScreen s;
  QWidget *p = s.page(7);
  // Gives the page's loading a chance to finish before its lists are read.
  settle();
  auto *series = p->findChild<DropField *>("series");
  auto *block = p->findChild<DropField *>("block");
  ASSERT_TRUE(series && block);
  ASSERT_GT(series->box()->count(), 0);
  // Index 1 is chosen below, so one block would not be enough.
  ASSERT_GT(block->box()->count(), 1);
  QString first = block->box()->currentText();
  type(p, "value", "0xFFFFFFFF");
  QStringList t = cardTexts(p);
  EXPECT_FALSE(t.isEmpty());
  // The signal a user's choice sends, emitted by hand. Emitting it does not move the box by
  // itself, so the index checked next shows that the page handled it.
  emit block->box()->activated(1);
  EXPECT_EQ(block->box()->currentIndex(), 1);
  EXPECT_NE(block->box()->currentText(), first);
  // A new block has other registers, so the choice goes back to the first one.
  EXPECT_EQ(p->findChild<DropField *>("register")->box()->currentIndex(), 0);
  type(p, "value", "nope");
  EXPECT_TRUE(has(cardTexts(p), "Not a number"));
}

TEST(CalcTabsTest, McuFinderFiltersAndCompares) {
  Env env;
  ::calc::clearMcuDbCache();
  CalcScreen s;
  s.setGroup(1);
  QWidget *p = s.page(0);
  settle();
  // Counts the rows that would be visible with the page, since filtered rows may still exist as
  // hidden children.
  auto rowsShown = [p] {
    int n = 0;
    for (QFrame *f : p->findChildren<QFrame *>())
      if (f->property("calc").toString() == "mcuRow" && f->isVisibleTo(p)) ++n;
    return n;
  };
  QString before = cardTexts(p).join("|");
  int all = rowsShown();
  ASSERT_GT(all, 0);
  auto *pers = p->findChild<kit::ChipGroup *>("mcuPeripherals");
  pers->chip(0)->click();  // CAN
  // The filter has to change the cards but leave at least one row, which is needed for the
  // comparison.
  EXPECT_NE(cardTexts(p).join("|"), before);
  EXPECT_GT(rowsShown(), 0);
  // Tapping a row puts it into the comparison.
  QFrame *row = nullptr;
  // Takes the first row that passes the filter; clicking a hidden one would not be what a user can
  // do.
  for (QFrame *f : p->findChildren<QFrame *>())
    if (f->property("calc").toString() == "mcuRow" && f->isVisibleTo(p)) {
      row = f;
      break;
    }
  ASSERT_NE(row, nullptr);
  QTest::mouseClick(row, Qt::LeftButton);
  settle();
  EXPECT_TRUE(has(cardTexts(p), "Comparison"));
  // Clearing the comparison is checked through its card. The same row is used again below, so the
  // rows have to survive both this and the comparison being shown.
  p->findChild<QPushButton *>("mcuClear")->click();
  EXPECT_FALSE(has(cardTexts(p), "Comparison"));
  // From the keyboard: every row is a Tab stop and Space compares it.
  EXPECT_EQ(row->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  QTest::keyClick(row, Qt::Key_Space);
  settle();
  EXPECT_TRUE(has(cardTexts(p), "Comparison"));
}

TEST(CalcTabsTest, MissingAssetsShowTheErrorCard) {
  // The process id keeps test programs running at the same time out of each other's folder.
  fs::path dir = fs::temp_directory_path() / ("voltaria-calc-none-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  {
    // The inner block destroys the screen and the state before the folder is removed. Both caches
    // are cleared before the screen is made, or data read by an earlier test would hide the
    // missing files.
    Env env(dir.string());
    ::calc::clearRegMapsCache();
    ::calc::clearMcuDbCache();
    CalcScreen s;
    QWidget *reg = s.page(7);
    settle();
    EXPECT_TRUE(has(cardTexts(reg), "could not be read")) << joined(cardTexts(reg));
    // Loading that fails must also end, or the page would go on showing its progress sign next to
    // the error.
    EXPECT_FALSE(reg->findChild<QWidget *>("loading")->isVisibleTo(reg));
    s.setGroup(1);
    QWidget *mcu = s.page(0);
    settle();
    EXPECT_TRUE(has(cardTexts(mcu), "could not be read"));
  }
  fs::remove_all(dir);
}

TEST(CalcTabsTest, I2cAddressLeavesOutTheByteCardWithoutAByte) {
  Env env;
  CalcScreen s;
  s.setGroup(2);
  QWidget *p = s.page(7);
  // An address byte is the 7-bit address shifted left with the read bit last: 0x68 × 2 + 1 = 0xD1.
  EXPECT_TRUE(has(cardTexts(p), "0xD1"));
  EXPECT_TRUE(has(cardTexts(p), "0xF2"));
  // One above the largest byte. Only the card that depends on this field may go; the others stay,
  // at least three of them.
  type(p, "eight", "0x100");
  EXPECT_TRUE(has(cardTexts(p), "0xF2"));
  EXPECT_EQ(p->findChildren<CardView *>().size() >= 3, true);
}

// Whichever field is edited sets a 32-bit value and the other two are rewritten from it. The
// edited field keeps its text as typed, and invalid input leaves the others at the last valid
// value.
TEST(BitsScreenTest, ThreeFieldsStayInStep) {
  Env env;
  std::unique_ptr<QWidget> w(makeBitsScreen());
  auto *solo = qobject_cast<SoloCalcScreen *>(w.get());
  QWidget *p = solo->child();
  type(p, "dec", "-1");
  // -1 is taken as 32-bit two's complement, so each bit is set.
  EXPECT_EQ(p->findChild<Field *>("hex")->text(), "FFFFFFFF");
  EXPECT_EQ(p->findChild<Field *>("bin")->text(), std::string(32, '1'));
  EXPECT_EQ(p->findChild<Field *>("dec")->text(), "-1");
  type(p, "hex", "0x8d");
  EXPECT_EQ(p->findChild<Field *>("dec")->text(), "141");
  // Prefix and lower case stay as typed; only a change from elsewhere rewrites them.
  EXPECT_EQ(p->findChild<Field *>("hex")->text(), "0x8d");
  QTest::mouseClick(p->findChild<QWidget *>("bit31"), Qt::LeftButton);
  // Bit 31 adds 2 147 483 648 to 141. The result is written unsigned, although a negative number
  // was accepted as input.
  EXPECT_EQ(p->findChild<Field *>("dec")->text(), "2147483789");
  // The value now came from the grid, so the hex field is rewritten in its own form: eight
  // capitals without a prefix.
  EXPECT_EQ(p->findChild<Field *>("hex")->text(), "8000008D");
  type(p, "bin", "");
  EXPECT_TRUE(has(cardTexts(p), "Not a number"));
  // Without a value there are no bits to show, so the grid is hidden.
  EXPECT_FALSE(p->findChild<QWidget *>("bitGrid")->isVisibleTo(p));
  EXPECT_EQ(p->findChild<Field *>("dec")->text(), "2147483789");
}

// Sub-tabs that overflow the strip show it: a fade over each edge past which tabs lie.
TEST(CalcScreenTest, OverflowingTabsShowFadesAtTheirEdges) {
  Env env;
  CalcScreen s;
  // Too narrow for the nine tabs of the first group, which the check of moreRight() below
  // confirms.
  s.resize(420, 800);
  s.show();
  settle();
  auto *strip = s.tabs();
  auto *left = strip->findChild<QWidget *>("tabFadeLeft");
  auto *right = strip->findChild<QWidget *>("tabFadeRight");
  ASSERT_TRUE(left && right);
  ASSERT_TRUE(strip->moreRight());
  EXPECT_FALSE(left->isVisible());
  EXPECT_TRUE(right->isVisible());
  // At the far end the hidden tabs lie to the left only, so the fades change places.
  strip->horizontalScrollBar()->setValue(strip->horizontalScrollBar()->maximum());
  settle();
  EXPECT_TRUE(left->isVisible());
  EXPECT_FALSE(right->isVisible());
  // Wide enough for every tab: no fade.
  s.resize(2400, 800);
  settle();
  EXPECT_FALSE(strip->moreLeft() || strip->moreRight());
  EXPECT_FALSE(left->isVisible());
  EXPECT_FALSE(right->isVisible());
}

// A fade ends in the colour the strip lies on (the page under the group's tint), in the
// light and the dark theme alike: never black, no lighter patch at the edge.
TEST(CalcScreenTest, TabFadesEndInTheColourBehindTheStrip) {
  Env env;
  for (auto b : {theme::Brightness::light, theme::Brightness::dark}) {
    const theme::Theme t = theme::buildTheme(b);
    // Set before the widgets are built, so that they take their colours from this theme.
    theme::setCurrent(t, 1.0);
    QWidget host;  // as the application's root: the page colour under every screen
    host.setObjectName("appRoot");
    // Makes a plain widget paint the background its style sheet gives it.
    host.setAttribute(Qt::WA_StyledBackground);
    host.setStyleSheet(theme::styleSheetFor(t, 1.0));
    auto *nav = new kit::Navigator(&host);
    auto *s = new CalcScreen;
    nav->push(s);
    host.resize(420, 800);
    nav->resize(420, 800);
    host.show();
    settle();
    auto *strip = s->tabs();
    auto *right = strip->findChild<QWidget *>("tabFadeRight");
    // The fade exists to be measured only while tabs overflow, hence the narrow host.
    ASSERT_TRUE(right && right->isVisible());
    const QImage img = host.grab().toImage();
    // The last column of the fade at half its height, where it should have reached its end colour.
    const QPoint edge = right->mapTo(&host, QPoint(right->width() - 1, right->height() / 2));
    // Three pixels above the strip at the same edge: only the background is drawn there, so it
    // gives the colour to match.
    const QPoint above = strip->mapTo(&host, QPoint(strip->width() - 1, -3));
    const QColor got = img.pixelColor(edge), want = img.pixelColor(above);
    // The sum of the differences of red, green and blue. Up to 8 is allowed for rounding when
    // colours are blended; a black end on a light page would be off by hundreds.
    const int diff = std::abs(got.red() - want.red()) + std::abs(got.green() - want.green()) +
                     std::abs(got.blue() - want.blue());
    EXPECT_LE(diff, 8) << (b == theme::Brightness::dark ? "dark " : "light ") << got.name().toStdString() << " on "
                       << want.name().toStdString();
  }
  // The theme is global, so the light one is put back for the tests that follow.
  theme::setCurrent(theme::buildTheme(theme::Brightness::light), 1.0);
}
