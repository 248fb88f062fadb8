#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QTest>

#include "../ui/qt_main.h"
#include "base/prefs.h"
#include "sci/view/sci_natural.h"
#include "ui/kit/bottom_sheet.h"
#include "ui/kit/controls.h"
#include "ui/kit/keyboard.h"
#include "ui/kit/navigator.h"
#include <QVBoxLayout>
#include <set>
#include "ui/sci/sci_calc_widget.h"
#include "ui/sci/sci_screen.h"
#include "ui/screens/screens.h"
#include "ui/theme/style.h"

using ui::sci::SciCalcView;
using sci_calc_view::Mode;

namespace {

struct Window {
  QApplication &app = testApp();
  QWidget win;
  SciCalcView *view;
  explicit Window(int w, int h = 900, base::PrefStore *store = nullptr) {
    view = new SciCalcView(false, QColor(0xFF00695C), false, std::nullopt, store, &win);
    win.resize(w, h);
    view->resize(w, h);
    win.show();
    settle();
  }
  void settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  QAbstractButton *key(const QString &k) {
    for (auto *b : view->findChildren<QAbstractButton *>(QStringLiteral("key:") + k))
      if (b->isVisible()) return b;
    return nullptr;
  }
  void click(const QString &k) {
    QAbstractButton *b = key(k);
    ASSERT_NE(b, nullptr) << k.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    settle();
  }
  QStringList texts(const QString &name) {
    QStringList out;
    for (auto *l : view->findChildren<QLabel *>(name))
      if (l->isVisible()) out << l->text();
    return out;
  }
};

class MemPrefs : public base::JsonPrefStore {
 public:
  MemPrefs() { open_ = true; }
};

TEST(SciView, TwoPlusThreeShowsFiveAndOneHistoryLine) {
  MemPrefs prefs;
  Window w(420, 900, &prefs);
  w.view->act([](SciCalcViewState &s) {
    if (!s.histOpen) s.toggleHistory();
  });
  w.settle();
  for (const char *k : {"2", "+", "3", "="}) w.click(QString::fromUtf8(k));
  EXPECT_TRUE(w.texts("sciResultText").join(" ").contains("5")) << w.texts("sciResultText").join("|").toStdString();
  QStringList hist = w.texts("sciHistResult");
  ASSERT_EQ(hist.size(), 1);
  EXPECT_TRUE(hist.front().contains("5"));
  EXPECT_EQ(w.view->state().hist.size(), 1u);
}

// An exponent's exponent stands a level higher than the exponent, so 2^3^2 does not read as
// 2 to the 32nd; the preview and the history both draw the natural pieces this way.
TEST(SciView, PowersOfPowersStandALevelHigher) {
  testApp();
  // The top row of ink with the baseline at y = 40.
  auto top = [](const char *text) {
    QImage img(300, 60, QImage::Format_ARGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(Qt::black);
    ui::sci::natLayout(&p, sci_nat::build(text, false), 2, 40, 17, 400);
    p.end();
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) return y;
    return img.height();
  };
  EXPECT_LT(top("2^3^2"), top("2^32") - 1);
  EXPECT_LT(top("2^0.5^2"), top("2^0.52") - 1);
  EXPECT_LT(top("2^3^2^2"), top("2^3^2") - 1);
  EXPECT_EQ(top("2^(3^2)"), top("2^3^2"));
}

// The line above the input is lower than a fraction of fractions, a sum or an integral
// with its limits: the preview shrinks to the row's height too and is drawn whole.
TEST(SciView, PreviewAboveTheInputFitsItsRow) {
  for (int width : {420, 1000}) {
    Window w(width);
    for (const char *line : {"1/2/3", "∫(X²;0;3)", "Σ(X;1;100)", "1/2^3^2", "√(2)/3"}) {
      w.view->act([line](SciCalcViewState &s) {
        s.setLine(line);
        ++s.rev;  // a line set from outside is shown as typed
      });
      w.settle();
      auto *nat = w.view->findChild<ui::sci::NatLabel *>(QStringLiteral("sciPrev"));
      ASSERT_NE(nat, nullptr) << line;
      const QRectF ink = nat->inkRect();
      EXPECT_GE(ink.top(), 0.0) << line << " at " << width;
      EXPECT_LE(ink.bottom(), nat->height()) << line << " at " << width;
      EXPECT_GE(ink.left(), 0.0) << line;
      EXPECT_LE(ink.right(), nat->width()) << line;
      // The label itself lies inside its row, and no ink reaches its top or bottom edge.
      EXPECT_TRUE(nat->parentWidget()->rect().contains(nat->geometry())) << line;
      QImage img(nat->size(), QImage::Format_ARGB32_Premultiplied);
      img.fill(Qt::transparent);
      nat->render(&img, QPoint(), QRegion(), QWidget::DrawChildren);
      for (int y : {0, img.height() - 1})
        for (int x = 0; x < img.width(); ++x)
          ASSERT_LT(qAlpha(img.pixel(x, y)), 96) << line << " ink at the edge, row " << y << " at " << width;
    }
  }
}

TEST(SciView, TypingAndEnterFromTheKeyboard) {
  Window w(420);
  ASSERT_NE(w.view->input(), nullptr);
  w.view->input()->setFocus();
  QTest::keyClicks(w.view->input(), "6*7");
  w.settle();
  QTest::keyClick(w.view->input(), Qt::Key_Return);
  w.settle();
  EXPECT_TRUE(w.texts("sciResultText").join(" ").contains("42"));
}

// After an answer a typed digit, letter or "(" starts a new line, as the keypad's keys
// do; a typed operator continues the answer and Backspace edits it.
TEST(SciView, KeyboardAfterAnAnswer) {
  struct Case {
    const char *typed;  // null: the key below
    Qt::Key key;
    const char *line;
  };
  const Case cases[] = {{"7", Qt::Key_unknown, "7"},     {"s", Qt::Key_unknown, "s"},
                        {"(", Qt::Key_unknown, "("},     {"+", Qt::Key_unknown, "42+"},
                        {"*", Qt::Key_unknown, "42*"},   {"/", Qt::Key_unknown, "42/"},
                        {"^", Qt::Key_unknown, "42^"},   {")", Qt::Key_unknown, "42)"},
                        {nullptr, Qt::Key_Backspace, "4"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : "Backspace");
    Window w(420);
    QWidget *in = w.view->input();
    ASSERT_NE(in, nullptr);
    in->setFocus();
    QTest::keyClicks(in, "12+30");
    QTest::keyClick(in, Qt::Key_Return);
    w.settle();
    ASSERT_TRUE(w.view->state().resultShown);
    in = w.view->input();
    if (c.typed)
      QTest::keyClicks(in, c.typed);
    else
      QTest::keyClick(in, c.key);
    w.settle();
    EXPECT_EQ(QString::fromStdU16String(w.view->state().controller.text), QString::fromUtf8(c.line));
    EXPECT_FALSE(w.view->state().resultShown);
  }
  // A whole expression typed after an answer is its own, not a product with the answer.
  Window w(420);
  w.view->input()->setFocus();
  QTest::keyClicks(w.view->input(), "3.3/(4k7+10k)");
  QTest::keyClick(w.view->input(), Qt::Key_Return);
  w.settle();
  QTest::keyClicks(w.view->input(), "sin(30)+2^10");
  QTest::keyClick(w.view->input(), Qt::Key_Return);
  w.settle();
  EXPECT_DOUBLE_EQ(w.view->state().calc.ans, 1024.5);
  QTest::keyClicks(w.view->input(), "1/3*3");
  QTest::keyClick(w.view->input(), Qt::Key_Return);
  w.settle();
  EXPECT_NEAR(w.view->state().calc.ans, 1, 1e-12);
  // In base-N a typed shift or operator word goes on with the answer, as its key does.
  w.view->state().selectMode(SciCalcViewState::Mode::base);
  for (const char *typed : {"<<2", " << 2", "and 4", "AND 4"}) {
    SCOPED_TRACE(typed);
    QTest::keyClicks(w.view->input(), "12");
    QTest::keyClick(w.view->input(), Qt::Key_Return);
    w.settle();
    QTest::keyClicks(w.view->input(), typed);
    QTest::keyClick(w.view->input(), Qt::Key_Return);
    w.settle();
    EXPECT_EQ(w.view->state().line(), std::string(typed).find('<') != std::string::npos ? "48" : "4");
    QTest::keyClick(w.view->input(), Qt::Key_Escape);
    w.settle();
  }
}

TEST(SciView, KeypadFitsNarrowAndWideWindows) {
  for (int width : {320, 420, 760, 1200}) {
    Window w(width);
    auto *pad = w.view->findChild<QWidget *>("sciKeypad");
    ASSERT_NE(pad, nullptr);
    EXPECT_LE(pad->width(), width) << width;
    for (auto *b : pad->findChildren<QAbstractButton *>()) {
      if (!b->isVisible()) continue;
      QRect r(b->mapTo(&w.win, QPoint(0, 0)), b->size());
      EXPECT_GE(r.left(), 0) << width << " " << b->objectName().toStdString();
      EXPECT_LE(r.right(), width) << width << " " << b->objectName().toStdString();
      EXPECT_GE(b->width(), 16) << width;
    }
    // Wide: the two blocks stand side by side, so the keypad is lower than stacked.
    bool wide = width >= 700;
    EXPECT_EQ(w.view->state().layout(width).wide, wide);
  }
}

TEST(SciView, AllFourModesShow) {
  Window w(420);
  auto *bar = w.view->findChild<kit::SegmentedButton *>("sciModeBar");
  ASSERT_NE(bar, nullptr);
  const char *parts[] = {"sciDisplay", "sciDisplay", "sciBaseControls", "sciEqn"};
  for (int m = 0; m < 4; ++m) {
    bar = w.view->findChild<kit::SegmentedButton *>("sciModeBar");
    QTest::mouseClick(bar->button(m), Qt::LeftButton);
    w.settle();
    EXPECT_EQ(static_cast<int>(w.view->state().mode), m);
    QWidget *part = nullptr;
    for (auto *c : w.view->findChildren<QWidget *>(parts[m]))
      if (c->isVisible()) part = c;
    EXPECT_NE(part, nullptr) << m;
  }
  // Base mode evaluates hexadecimal digits.
  w.view->act([](SciCalcViewState &s) { s.selectMode(Mode::base); });
  w.settle();
  for (const char *k : {"1", "2", "="}) w.click(QString::fromUtf8(k));
  EXPECT_FALSE(w.view->state().baseDisplay().lines[0].text.empty());
  // Equations: x² − 3x + 2 = 0 has the roots 1 and 2.
  w.view->act([](SciCalcViewState &s) {
    s.selectMode(Mode::eqn);
    s.setEqnType(0);
  });
  w.settle();
  auto panel = w.view->state().eqnPanel();
  ASSERT_GE(panel.fields.size(), 3u);
  const char *coef[] = {"1", "-3", "2"};
  for (int k = 0; k < 3; ++k) {
    auto *e = w.view->findChild<QLineEdit *>(QStringLiteral("sciCoef%1").arg(k));
    ASSERT_NE(e, nullptr);
    e->setFocus();
    QTest::keyClicks(e, coef[k]);
    w.settle();
  }
  QStringList vals = w.texts("sciEqnValue");
  ASSERT_EQ(vals.size(), 2) << w.view->state().eqnPanel().message.value_or("");
  EXPECT_TRUE(vals.join(" ").contains("1") && vals.join(" ").contains("2"));
}

TEST(SciView, HelpExampleFillsTheInput) {
  Window w(420);
  w.view->act([](SciCalcViewState &s) { s.openHelp(); });
  w.settle();
  ASSERT_NE(w.view->openSheet(), nullptr);
  QWidget *sheet = w.view->openSheet()->content();
  // Pick the first calculation example.
  QAbstractButton *use = nullptr;
  std::optional<std::string> expr;
  auto buttons = sheet->findChildren<QAbstractButton *>("sciHelpExample");
  ASSERT_FALSE(buttons.isEmpty());
  size_t n = 0;
  for (const auto &sec : w.view->state().helpSections(""))
    for (const auto &item : sec.items)
      for (const auto &e : item.examples) {
        if (!expr && e.kind == SciHelpKind::calc && e.setup.empty() && !e.expr.empty() &&
            n < size_t(buttons.size())) {
          expr = e.expr;
          use = buttons[qsizetype(n)];
        }
        ++n;
      }
  ASSERT_NE(use, nullptr);
  QTest::mouseClick(use, Qt::LeftButton);
  w.settle();
  EXPECT_EQ(w.view->state().sheet, SciSheet::none);
  EXPECT_FALSE(w.view->state().line().empty());
  EXPECT_EQ(w.view->state().line(), sciHelpLocal(*expr, false)) << *expr;
}

TEST(SciView, ScreenIsRegistered) {
  testApp();
  EXPECT_TRUE(ui::screens::isRegistered(ui::screens::ScreenId::sci));
}

}  // namespace

namespace {

// Sheets picked by a tap close and leave their effect in the state.
TEST(SciView, ConstantsSheetPickInsertsAndCloses) {
  Window w(420);
  w.view->act([](SciCalcViewState &s) { s.constSheet(); });
  w.settle();
  ASSERT_NE(w.view->openSheet(), nullptr);
  auto rows = w.view->openSheet()->content()->findChildren<QAbstractButton *>("sciSheetRow");
  ASSERT_FALSE(rows.isEmpty());
  QTest::mouseClick(rows.front(), Qt::LeftButton);
  w.settle();
  EXPECT_EQ(w.view->state().sheet, SciSheet::none);
  EXPECT_FALSE(w.view->state().line().empty());
}

TEST(SciView, PadLinesListTheirAnswers) {
  Window w(420);
  w.view->act([](SciCalcViewState &s) { s.selectMode(Mode::pad); });
  w.settle();
  for (const char *k : {"2", "+", "2", "="}) w.click(QString::fromUtf8(k));
  ASSERT_EQ(w.view->state().pad.lines.size(), 1u);
  EXPECT_TRUE(w.texts("sciResultText").join(" ").contains("4"));
  // The new line holds the input field again.
  EXPECT_NE(w.view->input(), nullptr);
}

TEST(SciView, LanguageChangeSwitchesTheSeparator) {
  Window w(420);
  w.view->act([](SciCalcViewState &s) { s.setRu(true); });
  w.settle();
  w.view->input()->setFocus();
  QTest::keyClicks(w.view->input(), "1,5+1");
  w.settle();
  QTest::keyClick(w.view->input(), Qt::Key_Return);
  w.settle();
  EXPECT_TRUE(w.texts("sciResultText").join(" ").contains("2,5")) << w.texts("sciResultText").join("|").toStdString();
}

// The keypad stays where it is through an answer, the key after it, an error and the
// ALPHA layer, so that a click aimed at a key lands on it.
TEST(SciView, KeypadDoesNotMoveAfterAnAnswer) {
  for (int width : {360, 420, 760}) {
    for (bool ru : {false, true}) {
      SCOPED_TRACE(std::to_string(width) + (ru ? " ru" : " en"));
      Window w(width);
      if (ru) w.view->act([](SciCalcViewState &s) { s.setRu(true); });
      w.settle();
      auto top = [&] {
        auto *pad = w.view->findChild<QWidget *>("sciKeypad");
        return pad ? pad->mapTo(&w.win, QPoint(0, 0)).y() : -1;
      };
      const int y0 = top();
      ASSERT_GT(y0, 0);
      for (const char *k : {"2", "+", "3", "=", "×", "=", "AC", "1", "÷", "3", "=", "x²", "ALPHA", "ALPHA", "AC"}) {
        QString key = QString::fromUtf8(k);
        if (!w.key(key)) {
          w.view->act([k](SciCalcViewState &s) { s.key(k == std::string("x²") ? "x2" : k); });
          w.settle();
        } else {
          w.click(key);
        }
        EXPECT_EQ(top(), y0) << "after " << k;
      }
    }
  }
}

// Alt+Left in the input line is the window's back key, not a caret move, also through the
// calculator's scrolling page.
TEST(SciView, AltLeftInTheInputGoesBack) {
  struct Host : QWidget {
    int backs = 0;
    void keyPressEvent(QKeyEvent *e) override {
      if (e->key() == Qt::Key_Left && e->modifiers() == Qt::AltModifier) ++backs;
    }
  };
  testApp();
  Host host;
  SciCalcView *view = nullptr;
  QWidget *page = ui::sci::sciPage(false, &view, &host);
  ASSERT_NE(view, nullptr);
  host.resize(420, 900);
  page->resize(420, 900);
  host.show();
  QApplication::processEvents();
  view->input()->setFocus();
  QTest::keyClicks(view->input(), "12");
  QApplication::processEvents();
  QTest::keyClick(view->input(), Qt::Key_Left, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_EQ(host.backs, 1);
  EXPECT_EQ(view->state().controller.base, 2);
  QTest::keyClick(view->input(), Qt::Key_Left);
  QApplication::processEvents();
  EXPECT_EQ(host.backs, 1);
  EXPECT_EQ(view->state().controller.base, 1);
}

}  // namespace

// The solo screen in a dark application paints every part in the calculator's own dark
// theme; the calculators screen's tab keeps the application's colours and light keys.
TEST(SciView, OwnDarkThemeReachesEveryPainterOnlyOnTheSoloScreen) {
  testApp();
  const theme::Theme saved = theme::current();
  const double scale = theme::currentScale();
  theme::setCurrent(theme::buildTheme(theme::Brightness::dark), scale);
  {
    ui::sci::SciScreen screen;
    screen.resize(1280, 900);
    screen.show();
    QApplication::processEvents();
    SciCalcView *v = screen.view();
    EXPECT_EQ(v->scheme().surface, 0xFF1A1D21u);
    EXPECT_EQ(v->scheme().surfaceContainerLow, 0xFF131B19u);
    EXPECT_EQ(v->scheme().primary, 0xFF4DD0C4u);
    EXPECT_EQ(v->ink(SciInk::normal), QColor::fromRgba(0xFFF1F3F5));
    // The input line's fill is the theme's surfaceContainerLow, not the application's.
    QImage img(v->input()->size(), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    v->input()->render(&img);
    const QColor mid = img.pixelColor(img.width() / 2, img.height() / 2);
    EXPECT_EQ(mid.rgb() & 0xFFFFFF, 0x131B19u);
    EXPECT_NE(theme::current().scheme.surfaceContainerLow, 0xFF131B19u);

    QWidget *tab = ui::sci::sciPage(false);
    SciCalcView *inTab = tab->findChild<SciCalcView *>();
    ASSERT_NE(inTab, nullptr);
    EXPECT_EQ(inTab->scheme().surface, theme::current().scheme.surface);
    delete tab;
  }
  theme::setCurrent(saved, scale);
}

// A narrow solo screen in a dark application settles: a rebuild that shows or hides the
// page's scroll bar does not rebuild again and again.
TEST(SciView, NarrowDarkScreenSettles) {
  testApp();
  const theme::Theme saved = theme::current();
  const double scale = theme::currentScale();
  theme::setCurrent(theme::buildTheme(theme::Brightness::dark), scale);
  {
    ui::sci::SciScreen screen;
    screen.resize(420, 900);
    screen.show();
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_NE(screen.view()->input(), nullptr);
  }
  theme::setCurrent(saved, scale);
}

// Without a mouse: Tab reaches the mode bar, the keys, the chips and the buttons in the
// screen's order; Enter presses a key and the focus stays on it; Ctrl+1 to Ctrl+4 choose
// the modes.
TEST(SciView, EveryControlFromTheKeyboard) {
  testApp();
  kit::installKeyboardUse();
  QWidget win;
  auto *lay = new QVBoxLayout(&win);
  auto *nav = new kit::Navigator(&win);
  lay->addWidget(nav);
  auto *view = new SciCalcView(false, QColor(0xFF00695C), false, std::nullopt, nullptr);
  nav->push(view);
  win.resize(1280, 900);
  win.show();
  win.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&win));
  const auto settle = [] {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  settle();
  view->input()->setFocus();
  // One round of Tab: every kind of control is a stop.
  std::set<QString> kinds;
  int keys = 0;
  QWidget *f = view->input();
  for (int i = 0; i < 400; ++i) {
    QTest::keyClick(f, Qt::Key_Tab);
    f = QApplication::focusWidget();
    ASSERT_NE(f, nullptr);
    if (f == view->input()) break;
    if (f->objectName().startsWith("key:")) ++keys;
    kinds.insert(f->objectName().startsWith("key:") ? QString("key") : f->parentWidget()->objectName() + "/" + f->objectName());
    EXPECT_TRUE(kit::showsFocusRing(f) || f->property(kit::kOwnFocusLook).toBool()) << f->objectName().toStdString();
  }
  EXPECT_EQ(f, view->input()) << "Tab goes round the calculator";
  EXPECT_GT(keys, 40);
  EXPECT_TRUE(kinds.count("sciModeBar/")) << "the mode bar";
  EXPECT_TRUE(kinds.count("sciChips/")) << "the chips";
  // Enter on a key types it, and the keyboard stays on that key.
  QAbstractButton *seven = nullptr;
  for (auto *b : view->findChildren<QAbstractButton *>("key:7"))
    if (b->isVisible()) seven = b;
  ASSERT_NE(seven, nullptr);
  seven->setFocus(Qt::TabFocusReason);
  QTest::keyClick(seven, Qt::Key_Return);
  settle();
  EXPECT_EQ(QString::fromStdU16String(view->state().controller.text), "7");
  f = QApplication::focusWidget();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->objectName(), "key:7");
  QTest::keyClick(f, Qt::Key_Space);
  settle();
  EXPECT_EQ(QString::fromStdU16String(view->state().controller.text), "77");
  // The modes by their shortcuts, from the input line and from a key.
  const Mode order[] = {Mode::comp, Mode::pad, Mode::base, Mode::eqn};
  for (int i : {2, 3, 1, 0}) {
    QWidget *at = QApplication::focusWidget();
    ASSERT_NE(at, nullptr);
    QTest::keyClick(at, static_cast<Qt::Key>(Qt::Key_1 + i), Qt::ControlModifier);
    settle();
    EXPECT_EQ(view->state().mode, order[i]) << i;
    EXPECT_TRUE(QApplication::focusWidget() && view->isAncestorOf(QApplication::focusWidget())) << i;
  }
}

// The example of a calculation is the empty input's placeholder, not a line under it, in
// the view's language.
TEST(SciView, ExampleIsTheEmptyInputsPlaceholder) {
  for (bool ru : {false, true}) {
    testApp();
    QWidget win;
    auto *view = new SciCalcView(ru, QColor(0xFF00695C), false, std::nullopt, nullptr, &win);
    win.resize(900, 900);
    view->resize(900, 900);
    win.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    const QString example = ru ? "3,3/(4k7+10k)" : "3.3/(4k7+10k)";
    auto *in = qobject_cast<ui::sci::SciInputLine *>(view->input());
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->placeholder(), example);
    for (auto *l : view->findChildren<QLabel *>()) EXPECT_NE(l->text(), example);
    // Drawn while the line is empty, gone once something is typed.
    const QImage empty = in->grab().toImage();
    in->setFocus();
    QTest::keyClicks(in, "1");
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    in = qobject_cast<ui::sci::SciInputLine *>(view->input());
    in->clearFocus();
    QTest::keyClick(in, Qt::Key_Backspace);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    in = qobject_cast<ui::sci::SciInputLine *>(view->input());
    EXPECT_EQ(in->grab().toImage(), empty);
    view->act([](SciCalcViewState &s) { s.key("7"); });
    in = qobject_cast<ui::sci::SciInputLine *>(view->input());
    EXPECT_NE(in->grab().toImage(), empty);
  }
}
