#include <gtest/gtest.h>

#include <QTimer>
#include <QClipboard>

#include <QAbstractTextDocumentLayout>
#include <QAbstractButton>
#include <QTest>
#include <QToolTip>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QVariantAnimation>
#include <map>
#include <set>

#include "../ui/qt_main.h"
#include "board/periph_terminal.h"
#include "practicum/task.h"
#include "sandbox/session/stand_frame.h"
#include "ui/kit/controls.h"
#include "ui/kit/icons.h"
#include "ui/kit/snack_bar.h"
#include "ui/sandbox/board_view.h"
#include "ui/sandbox/code_editor.h"
#include "ui/sandbox/examples_column.h"
#include "ui/sandbox/sandbox_bench.h"
#include "ui/sandbox/sandbox_chips.h"
#include "ui/sandbox/sandbox_links.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/sandbox/gen_panel.h"
#include "ui/sandbox/scope_controls.h"
#include "ui/sandbox/scope_keys.h"
#include "ui/sandbox/terminal_panel.h"
#include "ui/sandbox/zoom_pill.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"
#include "ui/theme/theme.h"

using sandbox::Stand;
using ui::sb::BenchItem;
using ui::sb::SandboxScreen;
using ui::sb::SbLayout;

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

void runFrames(SandboxScreen &s, int n, int64_t &clock) {
  for (int i = 0; i < n; ++i) {
    clock += 16'700;
    s.frame(clock);
  }
}

}  // namespace

TEST(SandboxScreen, OpensWideAndNarrow) {
  testApp();
  EXPECT_TRUE(ui::screens::isRegistered(ui::screens::ScreenId::sandbox));
  for (int w : {1280, 899}) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false);
    s.resize(w, 720);
    s.show();
    settle();
    const bool wide = w >= 900;
    EXPECT_EQ(s.layoutKind(), wide ? SbLayout::wide : SbLayout::narrow) << w;
    EXPECT_EQ(s.examplesColumn() != nullptr, wide) << w;
    EXPECT_EQ(s.examplesButton()->isVisible(), !wide) << w;
    EXPECT_EQ(s.chips() != nullptr, !wide) << w;
    EXPECT_EQ(s.zoomPill() != nullptr, wide) << w;
    EXPECT_TRUE(s.remarkButton()->isVisible());
    EXPECT_FALSE(s.editor()->toPlainText().isEmpty());
    EXPECT_EQ(s.statusLabel()->text(), QStringLiteral("0.000 s  ·  board is off"));
    EXPECT_EQ(s.statusTimer()->text(), kit::iconGlyph("timer"));
    EXPECT_FALSE(s.stopButton()->isEnabled());
    EXPECT_TRUE(s.startHint()->isVisible());
    EXPECT_TRUE(s.messageTiles().empty());
    // The plain wide layout's pane shows the stand hint above the start hint.
    EXPECT_EQ(s.standHintLabel() != nullptr && s.standHintLabel()->isVisible(), wide) << w;
    EXPECT_EQ(s.speedLabel()->text(), QStringLiteral("×1"));
  }
}

TEST(SandboxScreen, WideLayoutSizesTheBoardFromTheBody) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  const QWidget *body = s.findChild<QWidget *>("sbBody");
  ASSERT_NE(body, nullptr);
  const ui::sb::WideGeom g = ui::sb::wideGeom(body->width(), body->height(), 1.0, false);
  EXPECT_NEAR(s.boardCard()->width(), g.board, 1.0);
  EXPECT_NEAR(s.boardCard()->height(), ui::sb::boardCardHeight(g.board), 1.0);
  // Zooming out narrows the card; the pill's zoom-out key is off at the smallest step.
  s.setZoom(0.8);
  settle();
  EXPECT_LT(s.boardCard()->width(), g.board);
  auto *pill = s.zoomPill();
  ASSERT_NE(pill, nullptr);
  EXPECT_FALSE(pill->outButton()->isEnabled());
  EXPECT_TRUE(pill->inButton()->isEnabled());
  // At the top step the card cannot grow.
  s.setZoom(1.75);
  EXPECT_TRUE(pill->outButton()->isEnabled());
  EXPECT_FALSE(pill->inButton()->isEnabled());
}

TEST(SandboxScreen, PlainWideGeometry) {
  // A body of 1280 × 664 on leds: work area 977, board 374.4 at zoom 1, top row 284.8.
  ui::sb::WideGeom g = ui::sb::wideGeom(1280, 664, 1.0, false);
  EXPECT_DOUBLE_EQ(g.a, 977);
  EXPECT_NEAR(g.board, 374.4, 1e-9);
  EXPECT_NEAR(g.top, 284.8, 1e-9);
  EXPECT_TRUE(g.canGrow);
  // Held by the height from 1.5 on: zoom-in is off at 1.5.
  EXPECT_NEAR(ui::sb::wideGeom(1280, 664, 1.5, false).board, 496, 1e-9);
  EXPECT_NEAR(ui::sb::wideGeom(1280, 664, 1.75, false).board, 496, 1e-9);
  EXPECT_FALSE(ui::sb::wideGeom(1280, 664, 1.5, false).canGrow);
  // With a terminal: 0.8 to 1.15 give the minimum 320, 1.3 gives 321.92, so zoom 1 cannot grow.
  for (double z : {0.8, 0.9, 1.0, 1.15}) EXPECT_DOUBLE_EQ(ui::sb::widthAt(z, 1280, 664, true), 320) << z;
  EXPECT_NEAR(ui::sb::widthAt(1.3, 1280, 664, true), 321.92, 1e-9);
  EXPECT_FALSE(ui::sb::wideGeom(1280, 664, 1.0, true).canGrow);
  EXPECT_DOUBLE_EQ(ui::sb::wideGeom(1280, 664, 1.0, true).top, (320 - 16) * 0.75 + 16 + 120);
  // Never below 320 or above 1400.
  EXPECT_DOUBLE_EQ(ui::sb::widthAt(1.0, 900, 300, false), 320);
  EXPECT_DOUBLE_EQ(ui::sb::widthAt(1.75, 8000, 8000, false), 1400);
}

TEST(SandboxScreen, LayoutChoiceMarginsAndSplit) {
  struct Case {
    int width;
    Stand stand;
    SbLayout layout;
  };
  for (const Case &c : std::vector<Case>{{899, Stand::scope, SbLayout::narrow}, {900, Stand::leds, SbLayout::wide},
                                         {900, Stand::can, SbLayout::wide}, {1280, Stand::scope, SbLayout::scope},
                                         {1280, Stand::trSwitch, SbLayout::scope}, {1280, Stand::analog, SbLayout::scope},
                                         {1280, Stand::mosModes, SbLayout::mos}, {1280, Stand::i2c, SbLayout::lab3},
                                         {1280, Stand::adc, SbLayout::lab3}, {1280, Stand::encStep, SbLayout::lab3},
                                         {1280, Stand::irNec, SbLayout::lab3},
                                         // The split layouts hold from 900 on.
                                         {900, Stand::scope, SbLayout::scope}, {1000, Stand::analog, SbLayout::scope},
                                         {1110, Stand::i2c, SbLayout::lab3}, {1111, Stand::mosModes, SbLayout::mos},
                                         {1000, Stand::leds, SbLayout::wide}})
    EXPECT_EQ(ui::sb::layoutFor(c.width, c.stand), c.layout) << c.width << " " << int(c.stand);
  EXPECT_DOUBLE_EQ(ui::sb::narrowMargin(592), 16);
  EXPECT_DOUBLE_EQ(ui::sb::narrowMargin(800), 120);
  // The split share: none gives the default; a share is clamped to 320 … total − 360.
  EXPECT_DOUBLE_EQ(ui::sb::leftW(977, 429.88, std::nullopt), 429.88);
  EXPECT_DOUBLE_EQ(ui::sb::leftW(977, 429.88, 0.25), 320);
  EXPECT_DOUBLE_EQ(ui::sb::leftW(977, 429.88, 0.75), 977 - 360);
  EXPECT_DOUBLE_EQ(ui::sb::leftW(600, 300, 0.5), 320);
  EXPECT_DOUBLE_EQ(ui::sb::splitAfterDrag(977, 600, -5000), 0.25);
  EXPECT_DOUBLE_EQ(ui::sb::splitAfterDrag(977, 600, 5000), 0.75);
  EXPECT_DOUBLE_EQ(ui::sb::splitDefault(SbLayout::scope, 977), 977 * 0.44);
  EXPECT_DOUBLE_EQ(ui::sb::splitDefault(SbLayout::mos, 1400), 720);
  // The picture column keeps 448 while the right side keeps 360.
  EXPECT_DOUBLE_EQ(ui::sb::splitLeft(977, SbLayout::scope, std::nullopt), 448);
  EXPECT_DOUBLE_EQ(ui::sb::splitLeft(977, SbLayout::scope, 0.25), 448);
  EXPECT_DOUBLE_EQ(ui::sb::splitLeft(1400, SbLayout::scope, std::nullopt), 560);
  // Below the full examples column's width it narrows to what the picture column, the
  // splitter and a right side of 360 leave, and goes under 200.
  struct Ex {
    int width, examples;
    double work;
  };
  for (const Ex &e : std::vector<Ex>{{1280, 270, 977}, {1111, 270, 808}, {1110, 257, 820}, {1053, 200, 820},
                                     {1052, 0, 1020}, {900, 0, 868}}) {
    EXPECT_EQ(ui::sb::splitExamplesWidth(e.width), e.examples) << e.width;
    EXPECT_DOUBLE_EQ(ui::sb::splitWorkWidth(e.width), e.work) << e.width;
  }
}

// From 900 to the full split width the split stands keep their two columns: the picture
// and the editor both on screen, side panels beside them, nothing overlapping, and the
// examples in a narrower column or behind the app bar's button.
TEST(SandboxScreen, SplitLayoutsFitFrom900) {
  testApp();
  base::MemoryPrefStore prefs;
  for (Stand st : {Stand::scope, Stand::analog, Stand::i2c, Stand::mosModes, Stand::encStep})
    for (int w : {900, 1000, 1100}) {
      SCOPED_TRACE(testing::Message() << "stand " << int(st) << " width " << w);
      SandboxScreen s(&prefs, Lang::en, false);
      s.resize(w, 720);
      s.show();
      settle();
      s.setStand(st);
      settle();
      EXPECT_NE(s.layoutKind(), SbLayout::narrow);
      const bool column = w >= 1053;
      EXPECT_EQ(s.examplesColumn() != nullptr, column);
      EXPECT_EQ(s.examplesButton()->isVisible(), !column);
      auto rectIn = [&s](QWidget *x) { return QRect(x->mapTo(&s, QPoint(0, 0)), x->size()); };
      ASSERT_NE(s.boardCard(), nullptr);
      const QRect card = rectIn(s.boardCard()), editor = rectIn(s.editor());
      const QRect screen = s.rect();
      // Both on screen, the picture column wide enough for its 9-pixel labels.
      EXPECT_TRUE(screen.contains(card)) << card.x() << "," << card.y() << " " << card.width() << "x" << card.height();
      EXPECT_GE(card.width(), int(ui::sb::kMinPictureColumn));
      EXPECT_TRUE(s.editor()->isVisible());
      EXPECT_GE(editor.height(), 60);
      EXPECT_LE(editor.bottom(), screen.bottom());
      EXPECT_GE(editor.right(), 0);
      EXPECT_FALSE(card.intersects(editor));
      // The bench column beside them, at least 340 wide, overlapping neither.
      QWidget *right = nullptr;
      for (QWidget *x : s.findChildren<QWidget *>("sbRightColumn"))
        if (x->isVisible()) right = x;
      ASSERT_NE(right, nullptr);
      const QRect r = rectIn(right);
      EXPECT_GE(r.width(), 340);
      EXPECT_LE(r.right(), screen.right());
      EXPECT_FALSE(r.intersects(card)) << r.x() << " " << r.width() << " / " << card.x() << " " << card.width();
      EXPECT_FALSE(r.intersects(editor)) << r.x() << " " << r.width() << " / " << editor.x() << " " << editor.width();
      if (s.examplesColumn()) {
        const QRect ex = rectIn(s.examplesColumn());
        EXPECT_GE(ex.width(), ui::sb::kExamplesMin);
        EXPECT_FALSE(ex.intersects(card) || ex.intersects(editor) || ex.intersects(r));
      }
    }
}

// Coming back to a stand whose code is still an example's brings that example's scope and
// bench setup back with it; once the code is edited, the bench is left as it is.
TEST(SandboxScreen, ReentryRestoresTheSetupOfAnUnchangedExample) {
  testApp();
  base::MemoryPrefStore prefs;
  const ::sandbox::SandboxExample *relay = ::sandbox::findExample("tr_relay_diode");
  ASSERT_NE(relay, nullptr);
  auto open = [&prefs](auto &&check) {
    SandboxScreen s(&prefs, Lang::en, false);
    s.resize(1280, 720);
    s.show();
    settle();
    check(s);
  };
  open([&](SandboxScreen &s) {
    s.loadExample(*relay);
    settle();
    EXPECT_EQ(s.session().scope.channels[0].probe, 202);
    // The note quotes the example's circuit: another clamp hides it, the example's brings it back.
    for (const char *clamp : {"none", "diode"}) {
      ASSERT_FALSE(::sandbox::frame::set(s.session(), "trBench.clamp", clamp));
      s.benchChanged();
      EXPECT_EQ(s.scopeNote()->isVisibleTo(&s), std::string(clamp) == "diode") << clamp;
    }
    // A practicum task that starts from an example with its own values (β = 50 here), solved
    // with a base resistor the note does not describe: no note.
    const ::practicum::PracticumTask *task = ::practicum::findTask("pr_npn_rb");
    ASSERT_NE(task, nullptr);
    s.loadTask(*task);
    settle();
    EXPECT_EQ(s.session().exampleId, std::optional<std::string>("tr_npn_active"));
    EXPECT_TRUE(s.scopeNote() == nullptr || !s.scopeNote()->isVisibleTo(&s));
    s.loadExample(*::sandbox::findExample("tr_npn_active"));
    settle();
    ASSERT_NE(s.scopeNote(), nullptr);
    EXPECT_TRUE(s.scopeNote()->isVisibleTo(&s));
    ASSERT_FALSE(::sandbox::frame::set(s.session(), "trBench.rb", "4700"));
    s.benchChanged();
    EXPECT_FALSE(s.scopeNote()->isVisibleTo(&s));
    s.loadExample(*relay);
    settle();
  });
  for (int pass = 0; pass < 2; ++pass)
    open([&](SandboxScreen &s) {
      SCOPED_TRACE(pass);
      EXPECT_EQ(s.session().stand(), Stand::trSwitch);
      EXPECT_EQ(s.session().exampleId, std::optional<std::string>(relay->id));
      EXPECT_EQ(s.session().scope.channels[0].probe, 202);
      EXPECT_EQ(s.session().scope.channels[1].probe, 201);
      ASSERT_NE(s.scopeNote(), nullptr);
      EXPECT_TRUE(s.scopeNote()->isVisible());
      if (pass == 1) {
        // A stand away and back within the screen: the same.
        s.setStand(Stand::leds);
        s.setStand(Stand::trSwitch);
        settle();
        EXPECT_EQ(s.session().exampleId, std::optional<std::string>(relay->id));
        EXPECT_EQ(s.session().scope.channels[0].probe, 202);
        QTextCursor c = s.editor()->textCursor();
        c.movePosition(QTextCursor::End);
        c.insertText("// mine\n");
      }
    });
  open([&](SandboxScreen &s) {
    EXPECT_FALSE(s.session().exampleId);
    EXPECT_TRUE(s.editor()->toPlainText().endsWith("// mine\n"));
    EXPECT_NE(s.session().scope.channels[0].probe, 202);
    EXPECT_TRUE(s.scopeNote() == nullptr || !s.scopeNote()->isVisible());
  });
}

TEST(SandboxScreen, BenchItemsByStand) {
  using B = BenchItem;
  auto has = [](Stand s, B item) {
    const auto v = ui::sb::benchItems(s);
    return std::find(v.begin(), v.end(), item) != v.end();
  };
  EXPECT_TRUE(ui::sb::benchItems(Stand::leds).empty());
  EXPECT_EQ(ui::sb::benchItems(Stand::trAmp), (std::vector<B>{B::ampPanel, B::scope, B::generator, B::terminal}));
  EXPECT_EQ(ui::sb::benchItems(Stand::trSwitch), (std::vector<B>{B::scope, B::switchPanel}));
  EXPECT_FALSE(has(Stand::trSwitch, B::generator));
  for (Stand s : {Stand::buzzer, Stand::tm1637, Stand::max7219, Stand::ledStrip, Stand::lcd1602, Stand::servo})
    EXPECT_EQ(ui::sb::benchItems(s), std::vector<B>{B::lab4Panel}) << int(s);
  for (Stand s : {Stand::sonar, Stand::keypad, Stand::dht22, Stand::mpu6050, Stand::hx711, Stand::irNec})
    EXPECT_TRUE(has(s, B::terminal)) << int(s);
  EXPECT_EQ(ui::sb::sidePanelHeight(Stand::uart, SbLayout::narrow), 300);
  EXPECT_EQ(ui::sb::sidePanelHeight(Stand::i2c, SbLayout::narrow), 200);
  EXPECT_EQ(ui::sb::sidePanelHeight(Stand::scope, SbLayout::scope), 220);
}

TEST(SandboxScreen, StandChangeSwitchesLayoutAndKeepsTheWidthRule) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.setStand(Stand::scope);
  settle();
  EXPECT_EQ(s.layoutKind(), SbLayout::scope);
  ASSERT_NE(s.scopeBench(), nullptr);
  ASSERT_NE(s.terminal(), nullptr);
  EXPECT_EQ(s.terminal()->height(), 220);
  EXPECT_EQ(s.zoomPill(), nullptr);
  const QString text = s.editor()->toPlainText();
  s.resize(899, 720);
  settle();
  EXPECT_EQ(s.layoutKind(), SbLayout::narrow);
  EXPECT_EQ(s.editor()->toPlainText(), text);
  EXPECT_EQ(s.terminal()->height(), 200);
  EXPECT_FALSE(s.editor()->fill());
}

TEST(SandboxScreen, ChipsChooseTheStandAndCentreTheCurrentOne) {
  testApp();
  EXPECT_EQ(ui::sb::StandChips::centreTarget(900, 100, 400, 2000), 750);
  EXPECT_EQ(ui::sb::StandChips::centreTarget(3000, 100, 400, 2000), 2000);
  EXPECT_EQ(ui::sb::StandChips::centreTarget(50, 100, 400, 2000), 0);
  base::MemoryPrefStore prefs;
  prefs.setInt("sandbox.stand", int(Stand::irNec));
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(899, 720);
  s.show();
  settle();
  ASSERT_NE(s.chips(), nullptr);
  EXPECT_TRUE(s.chips()->chip(Stand::irNec)->isChecked());
  ASSERT_TRUE(s.chips()->scrollIntoView(false));
  EXPECT_EQ(s.chips()->horizontalScrollBar()->value(), s.chips()->horizontalScrollBar()->maximum());
  // The current chip does nothing; another one opens its stand.
  s.chips()->chip(Stand::irNec)->click();
  settle();
  EXPECT_EQ(s.session().stand(), Stand::irNec);
  EXPECT_TRUE(s.chips()->chip(Stand::irNec)->isChecked());
  s.chips()->chip(Stand::uart)->click();
  settle();
  EXPECT_EQ(s.session().stand(), Stand::uart);
  EXPECT_TRUE(s.chips()->chip(Stand::uart)->isChecked());
  EXPECT_FALSE(s.chips()->chip(Stand::irNec)->isChecked());
  EXPECT_EQ(prefs.getInt("sandbox.stand", -1), int(Stand::uart));
}

TEST(SandboxScreen, BuildErrorShowsItsLine) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.editor()->setPlainText("int main(void) {\n  int x = ;\n}\n");
  s.runClicked();
  const auto tiles = s.messageTiles();
  ASSERT_EQ(tiles.size(), 1u);
  EXPECT_TRUE(tiles[0]->text().startsWith("line 2: ")) << tiles[0]->text().toStdString();
  EXPECT_TRUE(tiles[0]->tappable());
  EXPECT_EQ(s.editor()->bandColor(2), ui::sb::editorColors(false).errorBand);
  EXPECT_FALSE(s.startHint()->isVisible() && s.startHint()->isVisibleTo(&s));
  // Tapping it selects that line in the editor.
  QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                 Qt::NoModifier);
  QApplication::sendEvent(tiles[0], &up);
  EXPECT_EQ(s.editor()->textCursor().selectedText(), QStringLiteral("  int x = ;"));
}

TEST(SandboxScreen, MessagesNewestFirstAndCleared) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::ru, false);
  for (const char *m : {"A", "B", "C"}) s.session().messages.push_back({sandbox::MsgKind::info, 0, m, m, std::nullopt});
  s.benchChanged();
  auto tiles = s.messageTiles();
  ASSERT_EQ(tiles.size(), 3u);
  EXPECT_EQ(tiles[0]->text(), QStringLiteral("C"));
  EXPECT_EQ(tiles[2]->text(), QStringLiteral("A"));
  EXPECT_FALSE(tiles[0]->tappable());  // no line: no tap
  s.clearButton()->click();
  EXPECT_TRUE(s.messageTiles().empty());
  EXPECT_TRUE(s.startHint()->isVisibleTo(&s));  // the board is off
  // A live machine with no messages shows nothing at all.
  s.stepClicked();
  s.clearButton()->click();
  EXPECT_FALSE(s.startHint()->isVisibleTo(&s));
  EXPECT_FALSE(s.clearButton()->isVisibleTo(&s));
}

TEST(SandboxScreen, BlinkRegsBlinksPc13) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::ru, true, std::string("blink_regs"));
  s.runClicked();
  EXPECT_EQ(s.runButton()->text(), QStringLiteral("Пауза"));
  EXPECT_TRUE(s.stopButton()->isEnabled());
  bool lit = false, dark = false;
  int64_t clock = 0;
  for (int i = 0; i < 200 && !(lit && dark); ++i) {
    runFrames(s, 1, clock);
    (s.session().duty[0] > 0.5 ? lit : dark) = true;
  }
  EXPECT_TRUE(lit);
  EXPECT_TRUE(dark);
  const QString st = s.statusLabel()->text();
  EXPECT_TRUE(st.contains(QStringLiteral("выполняется")) || st.contains(QStringLiteral("ждёт задержку")))
      << st.toStdString();
  EXPECT_TRUE(st.front().isDigit()) << st.toStdString();
  EXPECT_GT(s.editor()->currentLine(), 0);
  // An edit while running: the note asks for Reset and the line mark fades out.
  s.editor()->appendPlainText("// edit");
  EXPECT_TRUE(s.editedNote()->isVisibleTo(&s));
  for (int i = 0; i < 40 && s.editor()->currentLine() != 0; ++i) runFrames(s, 1, clock);
  EXPECT_EQ(s.editor()->currentLine(), 0);
  s.stopClicked();
  EXPECT_FALSE(s.editedNote()->isVisibleTo(&s));
  EXPECT_EQ(s.runButton()->text(), QStringLiteral("Запустить"));
}

// A program whose frames end now running, now in a delay: the status line keeps, each
// time, the size its text asks, also for a shape it had before.
TEST(SandboxScreen, StatusLineFitsEachShapeItTurnsBetween) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("tr_ce"));
  s.session().setSpeed(3);  // ×1
  s.runClicked();
  int64_t clock = 0;
  QLabel *l = s.statusLabel();
  auto fit = [l] {
    const QSize lo = l->minimumSize(), hi = l->maximumSize();
    l->setMinimumSize(0, 0);
    l->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize h = l->sizeHint();
    l->setMinimumSize(lo);
    l->setMaximumSize(hi);
    return h;
  };
  std::set<int> widths;
  for (int i = 0; i < 40; ++i) {
    runFrames(s, 1, clock);
    const QSize want = fit();
    EXPECT_EQ(l->minimumSize(), want) << l->text().toStdString();
    EXPECT_EQ(l->maximumSize(), want) << l->text().toStdString();
    widths.insert(want.width());
  }
  EXPECT_GE(widths.size(), 2u);
}

TEST(SandboxScreen, BusyLoopAtTopSpeedSaysSlowerThanRealTime) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.editor()->setPlainText("int main(void) { volatile int n = 1; while (1) { n = n * 3 + 1; } }\n");
  s.speedSlider()->setValue(6);
  EXPECT_EQ(s.speedLabel()->text(), QStringLiteral("×10"));
  s.runClicked();
  int64_t clock = 0;
  runFrames(s, 2, clock);
  EXPECT_TRUE(s.laggingNote()->isVisibleTo(&s));
  EXPECT_EQ(s.laggingNote()->text(), QStringLiteral("slower than real time"));
  s.runClicked();  // paused: the note goes
  EXPECT_FALSE(s.laggingNote()->isVisibleTo(&s));
}

TEST(SandboxScreen, TabTypesFourSpacesAndCodeIsSaved) {
  testApp();
  base::MemoryPrefStore prefs;
  {
    SandboxScreen s(&prefs, Lang::en, false);
    s.editor()->setPlainText("x");
    QTextCursor c = s.editor()->textCursor();
    c.setPosition(0);
    s.editor()->setTextCursor(c);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QApplication::sendEvent(s.editor(), &tab);
    EXPECT_EQ(s.editor()->toPlainText(), QStringLiteral("    x"));
  }
  EXPECT_EQ(prefs.getString("sandbox.code", ""), "    x");
}

TEST(SandboxScreen, TerminalReceivesWhatTheMcuSends) {
  testApp();
  base::MemoryPrefStore prefs;
  const auto uart = sandbox::examplesFor(Stand::uart);
  ASSERT_FALSE(uart.empty());
  SandboxScreen s(&prefs, Lang::en, false, uart.front().id);
  ASSERT_NE(s.terminal(), nullptr);
  s.runClicked();
  int64_t clock = 0;
  auto *term = dynamic_cast<sandbox::TerminalDevice *>(s.session().board->periph(sandbox::Periph::terminal));
  ASSERT_NE(term, nullptr);
  for (int i = 0; i < 120 && term->received.empty(); ++i) runFrames(s, 1, clock);
  EXPECT_FALSE(term->received.empty());
  // Leds has no terminal.
  base::MemoryPrefStore other;
  SandboxScreen leds(&other, Lang::en, false);
  EXPECT_EQ(leds.terminal(), nullptr);
}

TEST(SandboxScreen, ExampleOverOwnTextOffersUndo) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.editor()->setPlainText("int main(void) { return 5; }\n");
  const auto tiles = s.examplesColumn()->tiles(Stand::leds);
  ASSERT_GE(tiles.size(), 2u);
  tiles[1]->click();
  settle();
  EXPECT_NE(s.editor()->toPlainText(), QStringLiteral("int main(void) { return 5; }\n"));
  auto *host = kit::SnackBarHost::of(&s);
  ASSERT_NE(host->current(), nullptr);
  EXPECT_EQ(host->currentText(), QStringLiteral("The example replaced your code"));
  s.session().undoLoad();  // what the notice's action does
  EXPECT_EQ(s.session().code(), "int main(void) { return 5; }\n");
  host->clear();
}

TEST(SandboxScreen, EditorColoursTextSetAsAWhole) {
  testApp();
  ui::sb::CodeEditor ed;
  ed.setPlainText("int x; // note\n");
  ed.show();
  QApplication::processEvents();
  // setPlainText runs with undo off; the comment must still get its own colour.
  const QTextBlock b = ed.document()->firstBlock();
  QColor keyword, comment;
  for (const QTextLayout::FormatRange &r : b.layout()->formats()) {
    if (r.start == 0) keyword = r.format.foreground().color();
    if (r.start == 7) comment = r.format.foreground().color();
  }
  EXPECT_TRUE(keyword.isValid());
  EXPECT_TRUE(comment.isValid());
  EXPECT_NE(keyword, comment);
  ed.setPlainText("// only a comment\n");
  QApplication::processEvents();
  EXPECT_FALSE(ed.document()->firstBlock().layout()->formats().isEmpty());
}

TEST(SandboxScreen, EditorBandsAndNaturalHeight) {
  testApp();
  ui::sb::CodeEditor ed;
  ed.setDark(true);
  ed.setPlainText("a\nb\nc\nd\n");
  const auto &c = ui::sb::editorColors(true);
  // An error line keeps its red band while current; a warning line that is current is blue.
  ed.setMarks(2, {2}, {3});
  EXPECT_EQ(ed.bandColor(2), c.errorBand);
  EXPECT_EQ(ed.bandColor(3), c.warnBand);
  ed.setMarks(3, {2}, {3});
  EXPECT_EQ(ed.bandColor(3), c.currentBand);
  EXPECT_EQ(ed.bandColor(1), 0u);
  ed.setMarks(99, {}, {});  // outside the text: no current line
  EXPECT_EQ(ed.currentLine(), 0);
  // Without fill the editor is as high as its text, at least 8 lines.
  ed.setFill(false);
  const int eight = ed.height();
  std::string many;
  for (int i = 0; i < 40; ++i) many += "line\n";
  ed.setPlainText(QString::fromStdString(many));
  EXPECT_GT(ed.height(), eight * 4);
}

// A change of marks repaints only the lines marked before or now; what is on screen is then
// what a full repaint draws, for a current line that moves, errors and warnings that come
// and go, a line both current and wrong, and the text scrolled between the changes.
TEST(SandboxScreen, EditorMarksShowAsAFullRepaint) {
  testApp();
  ui::sb::CodeEditor ed;
  std::string code;
  for (int i = 1; i <= 40; ++i) code += "int v" + std::to_string(i) + " = " + std::to_string(i * 7) + "; // line\n";
  ed.setPlainText(QString::fromStdString(code));
  ed.resize(420, 300);
  ed.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&ed));
  settle();
  struct Step {
    int current;
    std::vector<int> errors, warnings;
    int scroll;  // the scroll bar's value before the change, -1 to leave it
  };
  const std::vector<Step> steps = {
      {3, {}, {}, -1},        {4, {}, {}, -1},          {4, {6}, {}, -1},     {6, {6}, {2}, -1},
      {0, {6}, {2}, -1},      {0, {}, {}, -1},          {9, {}, {}, 40},      {10, {9}, {11}, -1},
      {25, {9}, {11}, 200},   {26, {25}, {}, -1},       {1, {}, {}, 0},       {40, {2, 39}, {3}, 9999},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    const Step &st = steps[i];
    if (st.scroll >= 0) {
      ed.verticalScrollBar()->setValue(st.scroll);
      settle();
    }
    ed.setMarks(st.current, st.errors, st.warnings);
    QCoreApplication::sendPostedEvents();
    const QImage shown = ed.screen()->grabWindow(ed.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == ed.grab().toImage().convertToFormat(QImage::Format_RGB32)) << "step " << i;
  }
}

TEST(SandboxScreen, ScopeBenchFullWhenWideCompactWhenNarrow) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("sc_square"));
  s.resize(1280, 720);
  s.show();
  settle();
  ASSERT_EQ(s.layoutKind(), SbLayout::scope);
  ASSERT_NE(s.scopeBench(), nullptr);
  EXPECT_NE(s.scopeControls(), nullptr);
  ASSERT_NE(s.scopeKeys(), nullptr);
  EXPECT_EQ(s.scopeKeys()->settings(), nullptr);
  EXPECT_NE(s.generatorPanel(), nullptr);
  EXPECT_EQ(s.generatorSummary(), nullptr);
  ASSERT_NE(s.scopeNote(), nullptr);
  EXPECT_TRUE(s.scopeNote()->isVisibleTo(&s));
  EXPECT_TRUE(s.scopeNote()->text().contains(QStringLiteral("What to look at: "))) << s.scopeNote()->text().toStdString();
  s.resize(899, 720);
  settle();
  EXPECT_EQ(s.scopeControls(), nullptr);
  ASSERT_NE(s.scopeKeys(), nullptr);
  EXPECT_NE(s.scopeKeys()->settings(), nullptr);
  EXPECT_NE(s.generatorSummary(), nullptr);
  EXPECT_EQ(s.generatorPanel(), nullptr);
  // The user's own text has no preset note.
  s.editor()->setPlainText("int main(void) { while (1) { } }\n");
  s.setStand(Stand::scope);
  settle();
  EXPECT_FALSE(s.scopeNote()->isVisibleTo(&s));
  // Only pin probes are marked on the board of the scope stand.
  s.session().scope.channels[0].probe = 5;
  s.session().scope.channels[1].on = true;
  s.session().scope.channels[1].probe = 200;
  EXPECT_EQ(s.boardProbes(), (std::vector<int>{5, -1}));
  s.session().scope.channels[0].on = false;
  EXPECT_EQ(s.boardProbes()[0], -1);
  // The switch stand: no generator.
  s.setStand(Stand::trSwitch);
  settle();
  EXPECT_NE(s.scopeBench(), nullptr);
  EXPECT_EQ(s.generatorSummary(), nullptr);
  EXPECT_EQ(s.generatorPanel(), nullptr);
}

TEST(SandboxScreen, WideLayoutDoesNotHoldTheWindowWide) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.resize(470, 720);
  settle();
  EXPECT_EQ(s.width(), 470);
  EXPECT_EQ(s.layoutKind(), SbLayout::narrow);
  EXPECT_TRUE(s.compactControls());
  EXPECT_EQ(s.stopButton()->toolTip(), QStringLiteral("Stop: Stop the program and power the board off"));
  EXPECT_EQ(s.resetButton()->toolTip(), QStringLiteral("Reset: Like the RESET button: restart the program"));
}

TEST(SandboxScreen, ThemeChangeRecolorsAndRefillsAnEmptiedEditor) {
  testApp();
  const theme::Theme before = theme::current();
  const double scale = theme::currentScale();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("sc_glitch"));
  const int tdiv = s.session().scope.tdiv;
  s.session().scope.tdiv = 3;  // a setting of the user's: no preset runs again
  s.editor()->setPlainText("");
  theme::setCurrent(theme::buildTheme(before.dark() ? theme::Brightness::light : theme::Brightness::dark), scale);
  s.themeChanged();
  EXPECT_EQ(s.editor()->dark(), !before.dark());
  EXPECT_EQ(s.editor()->toPlainText().toStdString(), sandbox::examplesFor(Stand::scope).front().code(false));
  EXPECT_EQ(s.session().scope.tdiv, 3);
  EXPECT_NE(tdiv, 3);
  theme::setCurrent(before, scale);
  s.themeChanged();
  EXPECT_EQ(s.editor()->dark(), before.dark());
}

// Under the application's style sheet, which sets every widget's font, the editor, the
// status line and the icons keep their own fonts.
TEST(SandboxScreen, KeepsItsFontsUnderTheAppStyleSheet) {
  testApp();
  qApp->setStyleSheet(theme::styleSheetFor(theme::current(), 1.0));
  {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false);
    s.resize(1280, 720);
    s.show();
    settle();
    s.editor()->setPlainText("int main(void) {\n  int x = ;\n}\n");
    s.runClicked();
    settle();
    auto family = [](QWidget *w) {
      w->ensurePolished();
      return w->font().family().toStdString();
    };
    EXPECT_EQ(family(s.editor()), theme::kMonoFamily);
    EXPECT_EQ(family(s.statusLabel()), theme::kMonoFamily);
    for (QLabel *icon : s.findChildren<QLabel *>("sbIcon")) EXPECT_EQ(family(icon), kit::iconFamily().toStdString());
    ASSERT_NE(s.zoomPill(), nullptr);
    EXPECT_EQ(family(s.zoomPill()->outButton()), kit::iconFamily().toStdString());
    ASSERT_EQ(s.messageTiles().size(), 1u);
    EXPECT_EQ(family(s.messageTiles()[0]->findChild<QLabel *>("sbMessageIcon")), kit::iconFamily().toStdString());
  }
  qApp->setStyleSheet(QString());
}

// A live text-scale change (Ctrl+=) under the window's style sheet: the editor keeps its
// monospace font at the new size, whichever of the window and the screen hears of it first.
TEST(SandboxScreen, EditorStaysMonospaceThroughALiveTextScaleChange) {
  testApp();
  const theme::Theme saved = theme::current();
  const double scale = theme::currentScale();
  for (bool screenFirst : {false, true}) {
    SCOPED_TRACE(screenFirst ? "screen first" : "window first");
    QWidget window;
    window.setStyleSheet(theme::styleSheetFor(saved, 1.0));
    window.setFont(theme::sansFont(theme::kBodyPx, 1.0));
    base::MemoryPrefStore prefs;
    auto *s = new SandboxScreen(&prefs, Lang::en, false, std::nullopt, std::nullopt, &window);
    window.resize(1280, 720);
    s->resize(1280, 720);
    window.show();
    settle();
    auto family = [&] {
      s->editor()->ensurePolished();
      return s->editor()->font().family().toStdString();
    };
    const int before = QFontInfo(s->editor()->font()).pixelSize();
    EXPECT_EQ(family(), theme::kMonoFamily);
    for (double next : {1.1, 1.3, 1.0}) {
      theme::setCurrent(saved, next);
      auto restyle = [&] {
        window.setStyleSheet(theme::styleSheetFor(saved, next));
        window.setFont(theme::sansFont(theme::kBodyPx, next));
      };
      if (screenFirst) {
        s->themeChanged();
        restyle();
      } else {
        restyle();
        s->themeChanged();
      }
      settle();
      EXPECT_EQ(family(), theme::kMonoFamily) << next;
      EXPECT_TRUE(QFontInfo(s->editor()->font()).fixedPitch()) << next;
      if (next > 1.2) EXPECT_GT(QFontInfo(s->editor()->font()).pixelSize(), before);
    }
  }
  theme::setCurrent(saved, scale);
}

// A stand group's hint never covers Run and Step, at any width the examples column
// stands beside the editor, so a click on Run while it shows reaches Run.
TEST(SandboxScreen, StandHintKeepsOffRunAndStep) {
  testApp();
  // The rule alone: a tip that would cover the bar goes below it, or above when below is full.
  const QRect window(0, 0, 1280, 720), header(0, 100, 300, 36), bar(320, 90, 400, 40);
  const QPoint below = ui::sb::standHintPlace(header, QSize(280, 110), window, {bar});
  EXPECT_FALSE(QRect(below, QSize(280, 110)).intersects(bar));
  EXPECT_GT(below.y(), bar.bottom());
  const QRect lowBar(320, 600, 400, 40), lowHeader(0, 610, 300, 36);
  const QPoint above = ui::sb::standHintPlace(lowHeader, QSize(280, 110), window, {lowBar});
  EXPECT_FALSE(QRect(above, QSize(280, 110)).intersects(lowBar));
  for (int width : {1280, 1000}) {
    SCOPED_TRACE(width);
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false);
    s.resize(width, 720);
    s.show();
    settle();
    int shown = 0;
    for (auto *h : s.findChildren<ui::sb::StandHeader *>()) {
      if (!h->isVisible()) continue;
      h->showHint();
      settle();
      for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->inherits("QTipLabel") || !w->isVisible()) continue;
        ++shown;
        const QRect tip(w->pos(), w->size());
        for (QAbstractButton *b : {s.runButton(), s.stepButton()}) {
          if (!b || !b->isVisible()) continue;
          const QRect r(b->mapToGlobal(QPoint(0, 0)), b->size());
          EXPECT_FALSE(tip.intersects(r)) << h->toolTip().toStdString();
        }
      }
      QToolTip::hideText();
      settle();
    }
    EXPECT_GT(shown, 3);
  }
}

TEST(SandboxScreen, GoToLineSelectsTheLineWithoutItsNewline) {
  testApp();
  ui::sb::CodeEditor ed;
  ed.setPlainText("a\nbb\nccc");
  ed.goToLine(3);
  EXPECT_EQ(ed.textCursor().selectionStart(), 5);
  EXPECT_EQ(ed.textCursor().selectionEnd(), 8);
  ed.goToLine(0);  // no line: the selection stays
  EXPECT_EQ(ed.textCursor().selectionStart(), 5);
  ed.setPlainText("a\nbb");  // the text shrank after the build: the last line, inside the text
  ed.goToLine(7);
  EXPECT_EQ(ed.textCursor().selectionStart(), 2);
  EXPECT_EQ(ed.textCursor().selectionEnd(), 4);
}

namespace {

// An icon glyph: one character of the Private Use Area, where the icon font has its icons.
bool isIconGlyph(const QString &text) {
  return text.size() == 1 && text[0].unicode() >= 0xE000 && text[0].unicode() <= 0xF8FF;
}

}  // namespace

// Rendered under the application's style sheet, every label and button that shows an icon
// glyph draws it in the icon font, and the font has that glyph (no empty boxes).
TEST(SandboxScreen, EveryIconGlyphIsDrawnInTheIconFont) {
  testApp();
  qApp->setStyleSheet(theme::styleSheetFor(theme::current(), 1.0));
  struct Case {
    int width;
    std::string example;
    std::vector<std::string> icons;  // must be among the glyphs shown
  };
  const std::vector<Case> cases{
      {1280, "blink_regs", {"speed", "timer", "remove", "add", "error_outline"}},
      {1280, "sc_square", {"speed", "timer", "monitor", "error_outline"}},
      {899, "sc_square", {"speed", "timer", "monitor", "menu_book", "arrow_drop_down", "error_outline"}},
  };
  const QString family = kit::iconFamily();
  for (const Case &c : cases) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false, c.example);
    s.resize(c.width, 720);
    s.show();
    settle();
    s.editor()->setPlainText("int main(void) {\n  int x = ;\n}\n");
    s.runClicked();  // a build error: a message tile with its icon
    settle();
    (void)s.grab();
    std::vector<QString> seen;
    std::vector<QWidget *> widgets;
    for (QLabel *l : s.findChildren<QLabel *>()) widgets.push_back(l);
    for (QAbstractButton *b : s.findChildren<QAbstractButton *>()) widgets.push_back(b);
    for (QWidget *w : widgets) {
      const QString text = qobject_cast<QLabel *>(w) ? static_cast<QLabel *>(w)->text()
                                                     : static_cast<QAbstractButton *>(w)->text();
      if (!isIconGlyph(text) || !w->isVisibleTo(&s)) continue;
      w->ensurePolished();
      const QFontInfo info(w->font());
      EXPECT_EQ(info.family().toStdString(), family.toStdString()) << c.width << " " << c.example << " " << w->objectName().toStdString()
                                       << " U+" << std::hex << int(text[0].unicode());
      EXPECT_TRUE(QFontMetrics(w->font()).inFont(text[0])) << w->objectName().toStdString();
      seen.push_back(text);
    }
    for (const std::string &name : c.icons) {
      const QString glyph = kit::iconGlyph(name);
      ASSERT_FALSE(glyph.isEmpty()) << name;
      EXPECT_NE(std::find(seen.begin(), seen.end(), glyph), seen.end()) << c.width << " " << c.example << " " << name;
    }
  }
  qApp->setStyleSheet(QString());
}

// The remark the screen sends names the stand and the example on screen, in either language.
TEST(SandboxScreen, RemarkNamesTheStandAndExampleOnScreen) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("blink_regs"));
  const auto where = [&](Lang lang) {
    return ui::sb::remarkWhere(L10n(lang), s.session().stand(), s.session().exampleId);
  };
  EXPECT_EQ(where(Lang::en), "Lab: LEDs — Blink PC13 (registers)");
  EXPECT_EQ(where(Lang::ru), "Лаборатория: Светодиоды — Мигалка на PC13 (регистры)");
  s.setStand(Stand::shift);
  s.editor()->setPlainText("int main(void) { return 0; }\n");
  s.session().exampleId.reset();
  EXPECT_EQ(where(Lang::en), "Lab: 595 + 4 digits");
}

// A tile's background moves to the new theme's colour over 200 ms; its text stays.
TEST(SandboxScreen, MessageTileColourFollowsTheThemeOverTwoHundredMs) {
  testApp();
  struct Case {
    sandbox::MsgKind kind;
    uint32_t light, dark;
  };
  for (const Case &c : std::vector<Case>{{sandbox::MsgKind::error, 0xFFFDECEA, 0xFF3B1A1A},
                                         {sandbox::MsgKind::warning, 0xFFFFF6E5, 0xFF2A2113},
                                         {sandbox::MsgKind::hint, 0xFFEFF5FC, 0xFF17202B}}) {
    ui::sb::MessageTile tile({c.kind, 3, "x", "x", std::nullopt}, L10n(Lang::en), false, {});
    const QColor light = QColor::fromRgba(c.light), dark = QColor::fromRgba(c.dark);
    EXPECT_EQ(tile.background(), light);
    tile.setDark(true);
    EXPECT_EQ(tile.targetBackground(), dark);
    EXPECT_EQ(tile.background(), light);  // it starts from where it was
    QVariantAnimation *a = tile.colorAnimation();
    EXPECT_EQ(a->duration(), 200);
    a->setCurrentTime(100);
    EXPECT_NE(tile.background(), light);
    EXPECT_NE(tile.background(), dark);
    a->setCurrentTime(200);
    EXPECT_EQ(tile.background(), dark);
    EXPECT_EQ(tile.text(), QStringLiteral("line 3: x"));
  }
  // The screen's tiles, made anew after a theme change, start in the old colour.
  const theme::Theme before = theme::current();
  const double scale = theme::currentScale();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, before.dark());
  s.editor()->setPlainText("int main(void) {\n  int x = ;\n}\n");
  s.runClicked();
  ASSERT_EQ(s.messageTiles().size(), 1u);
  const QColor old = s.messageTiles()[0]->background();
  theme::setCurrent(theme::buildTheme(before.dark() ? theme::Brightness::light : theme::Brightness::dark), scale);
  s.themeChanged();
  ASSERT_EQ(s.messageTiles().size(), 1u);
  ui::sb::MessageTile *tile = s.messageTiles()[0];
  EXPECT_EQ(tile->dark(), !before.dark());
  EXPECT_EQ(tile->background(), old);
  EXPECT_NE(tile->targetBackground(), old);
  tile->colorAnimation()->setCurrentTime(200);
  EXPECT_EQ(tile->background(), tile->targetBackground());
  theme::setCurrent(before, scale);
  s.themeChanged();
}

// Tiles of messages that stay are kept as messages come and go; every tile reads and draws
// as the tile a fresh screen shows for the same list, in the same order, newest first.
TEST(SandboxScreen, KeptMessageTilesDrawAsFreshOnes) {
  testApp();
  using sandbox::MsgKind;
  const sandbox::SbMessage a{MsgKind::error, 12, "ошибка в строке", "a fault on this line", std::nullopt};
  const sandbox::SbMessage b{MsgKind::warning, 3, "предупреждение", "a warning that is long enough to wrap onto a second line "
                                                                  "of the tile beside its icon, and a third one too",
                             std::nullopt};
  const sandbox::SbMessage c{MsgKind::hint, 0, "подсказка", "a hint without a line", std::nullopt};
  const sandbox::SbMessage b2{MsgKind::warning, 4, "предупреждение", "a short warning", std::nullopt};
  const sandbox::SbMessage b3{MsgKind::warning, 3, "предупреждение", "the same warning in other words", std::nullopt};
  const std::vector<std::vector<sandbox::SbMessage>> lists = {
      {a}, {a, b}, {a, b, c}, {a, b, c, c}, {b, c}, {b3, c}, {b2, b, c}, {}, {c}, {a, b}};
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("blink_regs"));
  s.resize(1280, 720);
  s.show();
  settle();
  std::vector<std::string> keptTexts;
  for (size_t k = 0; k < lists.size(); ++k) {
    const std::vector<ui::sb::MessageTile *> before = s.messageTiles();
    std::vector<QString> beforeTexts;
    for (auto *t : before) beforeTexts.push_back(t->text());
    s.session().messages = lists[k];
    s.showFrame();
    settle();
    base::MemoryPrefStore freshPrefs;
    SandboxScreen fresh(&freshPrefs, Lang::en, false, std::string("blink_regs"));
    fresh.resize(1280, 720);
    fresh.show();
    settle();
    fresh.session().messages = lists[k];
    fresh.showFrame();
    settle();
    const std::vector<ui::sb::MessageTile *> now = s.messageTiles(), want = fresh.messageTiles();
    ASSERT_EQ(now.size(), lists[k].size()) << k;
    ASSERT_EQ(want.size(), now.size()) << k;
    for (size_t i = 0; i < now.size(); ++i) {
      EXPECT_EQ(now[i]->text(), want[i]->text()) << k << " " << i;
      EXPECT_EQ(now[i]->geometry(), want[i]->geometry()) << k << " " << i;
      EXPECT_TRUE(now[i]->grab().toImage() == want[i]->grab().toImage()) << k << " " << i;
    }
    // Messages that come after those shown leave the shown tiles as they are, under the new ones.
    const auto &prev = k > 0 ? lists[k - 1] : std::vector<sandbox::SbMessage>{};
    const bool appended = prev.size() <= lists[k].size() &&
                          std::equal(prev.begin(), prev.end(), lists[k].begin(), [](const auto &x, const auto &y) {
                            return x.kind == y.kind && x.line == y.line && x.en == y.en && x.ru == y.ru;
                          });
    std::set<std::string> distinct;
    for (const auto &m : lists[k]) distinct.insert(m.en);
    if (appended && distinct.size() == lists[k].size())
      for (size_t j = 0; j < before.size(); ++j) EXPECT_EQ(now[now.size() - before.size() + j], before[j]) << k << " " << j;
  }
}

// While the speed slider's handle is held, a label above it reads the factor under it.
TEST(SandboxScreen, SpeedSliderShowsItsFactorWhileDragged) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  QSlider *slider = s.speedSlider();
  QLabel *drag = s.speedDragLabel();
  EXPECT_FALSE(drag->isVisible());
  slider->setSliderDown(true);
  EXPECT_TRUE(drag->isVisible());
  EXPECT_EQ(drag->text(), QStringLiteral("×1"));
  struct Case {
    int position;
    const char *text;
  };
  int lastX = -1;
  for (const Case &c : std::vector<Case>{{0, "×0.1"}, {1, "×0.25"}, {3, "×1"}, {6, "×10"}}) {
    slider->setSliderPosition(c.position);
    EXPECT_EQ(drag->text(), QString::fromUtf8(c.text)) << c.position;
    EXPECT_EQ(s.speedLabel()->text(), QString::fromUtf8(c.text)) << c.position;
    // Above the slider, further right for a faster factor.
    const QRect r = drag->geometry();
    EXPECT_LE(r.bottom(), slider->mapTo(&s, QPoint(0, 0)).y()) << c.position;
    EXPECT_GT(r.center().x(), lastX) << c.position;
    lastX = r.center().x();
  }
  slider->setSliderDown(false);
  EXPECT_FALSE(drag->isVisible());
  EXPECT_EQ(s.session().speed, 6);
}

// Going to a line leaves 40 pixels between the cursor and the edges of what is visible:
// inside the editor when it scrolls itself, on the page around it when it does not.
TEST(SandboxScreen, EditorKeepsFortyPixelsAroundTheCursor) {
  testApp();
  constexpr int m = ui::sb::CodeEditor::kScrollPadding;
  ui::sb::CodeEditor ed;
  ed.resize(320, 240);
  QString text;
  for (int i = 1; i <= 100; ++i) text += QStringLiteral("line %1\n").arg(i);
  text += QString(300, QLatin1Char('x'));
  ed.setPlainText(text);
  ed.show();
  settle();
  struct Case {
    int line;
  };
  for (const Case &c : std::vector<Case>{{60}, {5}, {95}, {101}}) {
    ed.goToLine(c.line);
    const QRect r = ed.cursorRect();
    EXPECT_GE(r.top(), m) << c.line;
    // At the end of the text the margin is what the scroll range leaves.
    const QScrollBar *vb = ed.verticalScrollBar(), *hb = ed.horizontalScrollBar();
    EXPECT_TRUE(r.bottom() <= ed.viewport()->height() - m || vb->value() == vb->maximum()) << c.line;
    EXPECT_TRUE(r.right() <= ed.viewport()->width() - m || hb->value() == hb->maximum()) << c.line;
    EXPECT_GE(r.left(), 0) << c.line;
  }
  EXPECT_GT(ed.horizontalScrollBar()->value(), 0);  // the long line's end
  // Up again from the last line: the margin above the cursor.
  ed.goToLine(50);
  EXPECT_GE(ed.cursorRect().top(), m);
  EXPECT_LE(ed.cursorRect().bottom(), ed.viewport()->height() - m);

  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(600, 720);
  s.show();
  settle();
  auto *page = s.findChild<QScrollArea *>("sbNarrow");
  ASSERT_NE(page, nullptr);
  ASSERT_FALSE(s.editor()->fill());
  page->verticalScrollBar()->setValue(0);
  for (int line : {1, 12}) {
    s.editor()->goToLine(line);
    const QRect r = s.editor()->cursorRect();
    const QPoint top = s.editor()->viewport()->mapTo(page->viewport(), r.topLeft());
    EXPECT_GE(top.y(), m) << line;
    EXPECT_LE(top.y() + r.height(), page->viewport()->height() - m) << line;
  }
}

TEST(SandboxScreen, ScopeAndGeneratorSheetsHoldTheirPanels) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false, std::string("sc_square"));
  s.resize(899, 720);
  s.show();
  settle();
  s.openScopeSheet();
  settle();
  auto *scope = s.window()->findChild<QScrollArea *>("sbScopeSheet");
  ASSERT_NE(scope, nullptr);
  EXPECT_NE(scope->findChild<ui::sb::ScopeControls *>(), nullptr);
  EXPECT_EQ(scope->findChild<ui::sb::GeneratorPanel *>(), nullptr);
  s.openGenSheet();
  settle();
  auto *gen = s.window()->findChild<QScrollArea *>("sbGenSheet");
  ASSERT_NE(gen, nullptr);
  EXPECT_NE(gen->findChild<ui::sb::GeneratorPanel *>(), nullptr);
  EXPECT_EQ(gen->findChild<ui::sb::ScopeControls *>(), nullptr);
}

// F5 and Ctrl+Enter run, F10 steps, Shift+F5 stops, with the focus in the editor too.
TEST(SandboxScreen, RunStopAndStepFromTheKeyboard) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.editor()->setFocus();
  settle();
  QTest::keyClick(s.editor(), Qt::Key_F5);
  EXPECT_TRUE(s.session().running);
  QTest::keyClick(s.editor(), Qt::Key_F5, Qt::ShiftModifier);
  EXPECT_FALSE(s.session().running);
  EXPECT_FALSE(s.session().machine);
  QTest::keyClick(s.editor(), Qt::Key_F10);
  ASSERT_TRUE(s.session().machine);
  EXPECT_FALSE(s.session().running);
  QTest::keyClick(s.editor(), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(s.session().running);
}

// The editor's lines stand 1.5 of the font's line apart, whether the text was set as a
// whole, typed with Enter or pasted.
TEST(SandboxScreen, EditorLinesStandOneAndAHalfApart) {
  testApp();
  ui::sb::CodeEditor ed;
  ed.resize(400, 300);
  ed.setPlainText("int a;\nint b;\nint c;");
  ed.show();
  QApplication::processEvents();
  // The layout's text line is the font's ascent and descent, each rounded up.
  const QFontMetricsF fm(ed.document()->defaultFont());
  const qreal line = ed.document()->firstBlock().layout()->lineAt(0).height();
  EXPECT_NEAR(line, fm.height(), 1.0);
  const qreal want = 1.5 * line;
  auto top = [&](int n) {
    return ed.document()->documentLayout()->blockBoundingRect(ed.document()->findBlockByNumber(n)).top();
  };
  EXPECT_NEAR(top(1) - top(0), want, 0.5);
  EXPECT_NEAR(top(2) - top(1), want, 0.5);
  EXPECT_NEAR(ed.linePitch(), want, 0.5);
  // Enter at the end, then a pasted line.
  QTextCursor c(ed.document());
  c.movePosition(QTextCursor::End);
  ed.setTextCursor(c);
  ed.setFocus();
  QTest::keyClick(&ed, Qt::Key_Return);
  QTest::keyClicks(&ed, "x");
  ed.insertPlainText(QStringLiteral("\ny\nz"));
  ASSERT_EQ(ed.blockCount(), 6);
  for (int n = 3; n < 6; ++n) EXPECT_NEAR(top(n) - top(n - 1), want, 0.5) << n;
  // Pasted from the clipboard, and typed after the whole text was pasted over and deleted.
  QApplication::clipboard()->setText(QStringLiteral("p1\np2\r\np3\n"));
  QTest::keyClick(&ed, Qt::Key_V, Qt::ControlModifier);
  ASSERT_EQ(ed.blockCount(), 9);
  EXPECT_TRUE(ed.toPlainText().endsWith(QStringLiteral("zp1\np2\np3\n")));
  for (int n = 6; n < 9; ++n) EXPECT_NEAR(top(n) - top(n - 1), want, 0.5) << n;
  QTest::keyClick(&ed, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&ed, Qt::Key_V, Qt::ControlModifier);
  QTest::keyClick(&ed, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&ed, Qt::Key_Backspace);
  for (const char *l : {"q", "r", "s"}) {
    QTest::keyClicks(&ed, l);
    QTest::keyClick(&ed, Qt::Key_Return);
  }
  QApplication::processEvents();
  for (int n = 1; n < 4; ++n) EXPECT_NEAR(top(n) - top(n - 1), want, 0.5) << n;
  // The cursor's own box is one text line.
  EXPECT_LT(ed.cursorRect().height(), want);
}

// The start hint speaks of the PB12 button only on the stand whose picture draws it.
TEST(SandboxScreen, StartHintNamesTheButtonOnlyWhereItIsDrawn) {
  testApp();
  for (Lang lang : {Lang::en, Lang::ru}) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, lang, false);
    s.resize(1280, 720);
    s.show();
    settle();
    for (Stand st : {Stand::leds, Stand::uart, Stand::mosModes, Stand::mpu6050, Stand::trSwitch}) {
      s.setStand(st);
      settle();
      ASSERT_NE(s.startHint(), nullptr);
      const QString want = st == Stand::leds ? QString::fromStdString(SandboxL10n(lang).sbNoMessages())
                           : lang == Lang::en ? QStringLiteral("Press Run.")
                                              : QStringLiteral("Нажмите «Запустить».");
      EXPECT_EQ(s.startHint()->text(), want) << int(st);
    }
  }
}

// A new text scale reaches the run bar, the status line and the editor without reopening.
TEST(SandboxScreen, TextScaleReachesRunBarStatusAndEditor) {
  testApp();
  const theme::Theme saved = theme::current();
  const double scale = theme::currentScale();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::ru, false);
  s.resize(1280, 720);
  s.show();
  settle();
  auto px = [&s] {
    std::vector<int> v;
    for (QWidget *w : {static_cast<QWidget *>(s.runButton()), static_cast<QWidget *>(s.statusLabel()),
                       static_cast<QWidget *>(s.editor())}) {
      w->ensurePolished();
      v.push_back(QFontInfo(w->font()).pixelSize());
    }
    return v;
  };
  const std::vector<int> before = px();
  const qreal pitch = s.editor()->linePitch();
  theme::setCurrent(saved, 1.3);
  s.themeChanged();
  settle();
  const std::vector<int> after = px();
  for (size_t i = 0; i < before.size(); ++i) EXPECT_GT(after[i], before[i]) << i;
  EXPECT_GT(s.editor()->linePitch(), pitch);
  theme::setCurrent(saved, scale);
  s.themeChanged();
  settle();
  EXPECT_EQ(px(), before);
}

// Run turns into Pause while running; neither it nor the buttons after it move.
TEST(SandboxScreen, RunControlsKeepTheirPlaceWhenTheLabelChanges) {
  testApp();
  for (Lang lang : {Lang::en, Lang::ru}) {
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, lang, false);
    s.resize(1280, 720);
    s.show();
    settle();
    const auto geometry = [&] {
      return std::vector<QRect>{s.runButton()->geometry(), s.stepButton()->geometry(), s.stopButton()->geometry()};
    };
    const std::vector<QRect> before = geometry();
    const QString runLabel = s.runButton()->text();
    s.runClicked();
    settle();
    ASSERT_NE(s.runButton()->text(), runLabel);
    EXPECT_EQ(geometry(), before);
    // The label fits the reserved width.
    EXPECT_LE(s.runButton()->sizeHint().width(), s.runButton()->width());
    s.runClicked();
    settle();
    EXPECT_EQ(geometry(), before);
  }
}

// The lag note's line is reserved: the editor stays where it was when the note shows.
TEST(SandboxScreen, LagNoteDoesNotMoveTheEditor) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  s.editor()->setPlainText("int main(void) { volatile int n = 1; while (1) { n = n * 3 + 1; } }\n");
  s.speedSlider()->setValue(6);
  settle();
  const QPoint before = s.editor()->mapTo(&s, QPoint(0, 0));
  // Only the test's clock may drive frames: a real tick during settle() would redo the lag
  // from the wall clock.
  auto *ticker = s.findChild<QTimer *>("sbTicker");
  ASSERT_NE(ticker, nullptr);
  ticker->blockSignals(true);
  s.runClicked();
  int64_t clock = 0;
  runFrames(s, 2, clock);
  settle();
  ASSERT_TRUE(s.laggingNote()->isVisible());
  EXPECT_EQ(s.editor()->mapTo(&s, QPoint(0, 0)), before);
  s.runClicked();
  settle();
  ASSERT_FALSE(s.laggingNote()->isVisible());
  EXPECT_EQ(s.editor()->mapTo(&s, QPoint(0, 0)), before);
}

// A stand change rebuilds the screen; the examples column keeps the groups the user opened
// and where it was scrolled.
TEST(SandboxScreen, ExamplesColumnKeepsOpenGroupsAndScrollOverAStandChange) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  const auto finishAnimations = [](QWidget *w) {
    for (auto *a : w->findChildren<QVariantAnimation *>())
      if (a->state() == QAbstractAnimation::Running) a->setCurrentTime(a->duration());
    settle();
  };
  ui::sb::ExamplesColumn *col = s.examplesColumn();
  ASSERT_NE(col, nullptr);
  const Stand first = s.session().stand();
  std::vector<Stand> opened;
  for (int i : {6, 11, 17})
    if (static_cast<Stand>(i) != first) opened.push_back(static_cast<Stand>(i));
  for (Stand st : opened) col->header(st)->expandButton()->click();
  finishAnimations(col);
  QScrollBar *bar = col->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 100);
  bar->setValue(bar->maximum() / 2);
  const int scroll = bar->value();
  std::set<Stand> before;
  for (int i = 0; i < sandbox::kStandCount; ++i)
    if (col->isOpen(static_cast<Stand>(i))) before.insert(static_cast<Stand>(i));
  ASSERT_EQ(before.size(), opened.size() + 1);

  const Stand next = static_cast<Stand>(first == static_cast<Stand>(3) ? 4 : 3);
  s.setStand(next);
  settle();
  col = s.examplesColumn();
  ASSERT_NE(col, nullptr);
  ASSERT_EQ(s.session().stand(), next);
  for (Stand st : before) EXPECT_TRUE(col->isOpen(st)) << int(st);
  EXPECT_TRUE(col->isOpen(next));
  for (Stand st : opened) EXPECT_FALSE(col->tiles(st).empty()) << int(st);
  EXPECT_EQ(col->verticalScrollBar()->value(), scroll);
}

// Step brings the line it stopped at into view, without taking the keyboard.
TEST(SandboxScreen, StepShowsTheCurrentLine) {
  testApp();
  base::MemoryPrefStore prefs;
  SandboxScreen s(&prefs, Lang::en, false);
  s.resize(1280, 720);
  s.show();
  settle();
  // A long program whose first statement sits far below the top.
  std::string code = "#include \"stm32f10x.h\"\n";
  for (int i = 0; i < 120; ++i) code += "// filler line " + std::to_string(i) + "\n";
  code += "int main(void) {\n  int x = 1;\n  while (1) { x++; }\n}\n";
  s.editor()->setPlainText(QString::fromStdString(code));
  settle();
  s.editor()->verticalScrollBar()->setValue(0);
  s.stepClicked();
  settle();
  const int line = s.editor()->currentLine();
  ASSERT_GT(line, 100);
  QTextCursor c(s.editor()->document()->findBlockByNumber(line - 1));
  const QRect r = s.editor()->cursorRect(c);
  const int vh = s.editor()->viewport()->height();
  ASSERT_TRUE(s.editor()->fill());  // the wide layout's editor scrolls inside itself
  EXPECT_GE(r.top(), 0);
  EXPECT_LE(r.bottom(), vh);
  EXPECT_FALSE(s.editor()->hasFocus());
}

// A frame that adds rows deep in the bench (the ADC panel's readouts at Run, the Modbus
// log's first lines under the scope) is laid out before it is painted: one round of posted
// events, as the window's frame gets, leaves every widget where further rounds would, and
// what is on screen then is what a full repaint of the settled screen draws. So it is after
// a setting that drops rows and brings them back, and after the window's width changes (the
// ADC panel draws again only what moved).
TEST(SandboxScreen, AFrameIsLaidOutWholeBeforeItIsPainted) {
  testApp();
  struct Case {
    std::string id;
    int speed, height;  // a tall window shows the ADC panel's bottom edge, which moves with the rows
  };
  for (const auto &[id, speed, height] : std::vector<Case>{
           {"mb_term", 6, 720}, {"adc_scan_dma", 6, 720}, {"mb_read", 3, 720}, {"adc_smp", 6, 1600}}) {
    SCOPED_TRACE(id);
    base::MemoryPrefStore prefs;
    SandboxScreen s(&prefs, Lang::en, false, id);
    s.resize(1280, height);
    s.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s));
    settle();
    s.session().setSpeed(speed);
    s.runClicked();
    QCoreApplication::sendPostedEvents();
    auto places = [&s] {
      std::map<QWidget *, QRect> m;
      for (QWidget *w : s.findChildren<QWidget *>())
        if (w->isVisible()) m[w] = QRect(w->mapTo(&s, QPoint()), w->size());
      return m;
    };
    int64_t clock = 0;
    int moved = 0;
    std::map<QWidget *, QRect> before = places();
    for (int f = 0; f < 8; ++f) {
      s.session().onTick(clock += 16'667);
      s.showFrame();
      QCoreApplication::sendPostedEvents();
      const std::map<QWidget *, QRect> once = places();
      const QImage shown = s.screen()->grabWindow(s.winId()).toImage().convertToFormat(QImage::Format_RGB32);
      for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
      EXPECT_TRUE(once == places()) << "frame " << f;
      EXPECT_TRUE(shown == s.grab().toImage().convertToFormat(QImage::Format_RGB32)) << "frame " << f;
      moved += once != before;
      before = once;
    }
    EXPECT_GT(moved, 0);  // rows came in these frames
    // The bench's column: a narrower window also redraws the speed slider's ticks, which
    // the screen paints in another colour than a fresh rendering does (left aside here).
    auto shownIsWhole = [&s](const std::string &step) {
      s.session().onTick(s.session().lastElapsed + 16'667);
      s.showFrame();
      for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents();
      const QWidget *column = s.findChild<QScrollArea *>("sbRightColumn");
      ASSERT_TRUE(column);
      const QRect r(column->mapTo(&s, QPoint()), column->size());
      const QImage shown = s.screen()->grabWindow(s.winId()).toImage().convertToFormat(QImage::Format_RGB32);
      EXPECT_TRUE(shown.copy(r) == s.grab().toImage().convertToFormat(QImage::Format_RGB32).copy(r)) << step;
    };
    if (id.rfind("adc", 0) != 0) continue;
    for (const char *source : {"square", "dc", "sine"}) {
      ASSERT_FALSE(::sandbox::frame::set(s.session(), "adc.source", source));
      shownIsWhole(std::string("source ") + source);
    }
    for (int width : {1180, 1280}) {
      s.resize(width, height);
      QCoreApplication::processEvents();  // a narrower window may build its controls anew
      shownIsWhole("width " + std::to_string(width));
    }
  }
}
