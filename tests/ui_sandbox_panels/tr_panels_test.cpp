// The amplifier and two-transistor side panels drawn offscreen.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <QLabel>
#include <QPixmap>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>

#include "../ui/qt_main.h"
#include "analog/tr_amp.h"
#include "analog/two_tr.h"
#include "board/board.h"
#include "board/scope.h"
#include "ui/analog/tr_panels.h"

using namespace sandbox;
using sandbox_analog_ui::TrAmpPanel;
using sandbox_analog_ui::TwoTrPanel;

namespace {

bool anyLabelHas(QWidget *w, const QString &text) {
  for (QLabel *l : w->findChildren<QLabel *>())
    if (l->text().contains(text)) return true;
  return false;
}

}  // namespace

TEST(TrPanels, AmplifierRendersInBothLanguages) {
  testApp();
  for (Lang lang : {Lang::en, Lang::ru}) {
    SignalGen gen;
    TrAmp amp{gen};
    Scope scope;
    Board board{gen, Stand::trAmp};
    amp.attach(board, scope);
    gen.channels[0].on = true;
    board.time = 72000 * 40;
    int changes = 0;
    TrAmpPanel panel(amp, scope, board, L10n(lang), [&] { ++changes; });
    panel.resize(420, 700);
    panel.show();
    EXPECT_FALSE(panel.grab().isNull());
    EXPECT_TRUE(anyLabelHas(&panel, lang == Lang::ru ? "Рабочая точка" : "Q point"));
    ASSERT_NE(panel.bars(), nullptr);
    EXPECT_TRUE(panel.bars()->toolTip().startsWith(lang == Lang::ru ? "Гармоники выхода: H2 " : "Output harmonics: H2 "));
  }
}

TEST(TrPanels, BiasDragSurvivesFrames) {
  testApp();
  SignalGen gen;
  TrAmp amp{gen};
  Scope scope;
  Board board{gen, Stand::trAmp};
  amp.attach(board, scope);
  int changes = 0;
  TrAmpPanel panel(amp, scope, board, L10n(Lang::en), [&] { ++changes; });
  QSlider *slider = panel.biasSlider();
  ASSERT_NE(slider, nullptr);
  slider->setSliderDown(true);
  slider->setValue(300);
  EXPECT_EQ(changes, 1);
  EXPECT_NEAR(amp.bias(), 0.3, 1e-9);
  // Frames of a run refresh the panel; the slider under the finger stays the same widget.
  for (int i = 1; i <= 3; ++i) {
    board.time = 72000 * 16 * i;
    panel.refresh();
  }
  EXPECT_EQ(panel.biasSlider(), slider);
  EXPECT_EQ(slider->value(), 300);
  slider->setValue(500);
  EXPECT_NEAR(amp.bias(), 0.5, 1e-9);
  slider->setSliderDown(false);
}

// The readouts keep what they show while their rows read the same; after each change
// they read as a panel built afresh on the same bench does.
TEST(TrPanels, ReadoutsFollowEveryChange) {
  testApp();
  SignalGen gen;
  TrAmp amp{gen};
  Scope scope;
  Board board{gen, Stand::trAmp};
  amp.attach(board, scope);
  gen.channels[0].on = true;
  TrAmpPanel panel(amp, scope, board, L10n(Lang::en), [] {});
  auto texts = [](QWidget *w) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    std::vector<std::string> out;
    for (QLabel *l : w->findChildren<QLabel *>()) out.push_back(l->text().toStdString());
    return out;
  };
  int64_t t = 72000 * 20;
  const std::vector<std::pair<const char *, std::function<void()>>> changes = {
      {"nothing", [] {}},
      {"supply", [&] { amp.setVcc(12); }},
      {"nothing again", [] {}},
      {"load", [&] { amp.setHeavyLoad(true); }},
      {"bypass", [&] { amp.setBypass(!amp.bypass); }},
      {"bias", [&] { amp.setBias(0.3); }},
      {"supply back", [&] { amp.setVcc(9); }},
  };
  std::vector<std::string> before;
  for (const auto &[what, change] : changes) {
    SCOPED_TRACE(what);
    panel.set(change);
    for (int i = 0; i < 3; ++i) {
      t += 72000 * 17;
      board.time = t;
      panel.refresh();
    }
    TrAmpPanel fresh(amp, scope, board, L10n(Lang::en), [] {});
    const auto shown = texts(&panel);
    EXPECT_EQ(shown, texts(&fresh));
    if (std::string(what) == "supply") {
      EXPECT_NE(shown, before);
    }
    before = shown;
  }
}

TEST(TrPanels, TwoTransistorsRenderInBothLanguages) {
  testApp();
  for (Lang lang : {Lang::en, Lang::ru}) {
    SignalGen gen;
    TwoTr two{gen};
    Scope scope;
    Board board{gen, Stand::twoTr};
    two.attach(board, scope);
    two.mode = TwoTrMode::diffPair;
    two.changed();
    TwoTrPanel panel(two, scope, board, L10n(lang), [] {});
    panel.resize(420, 700);
    panel.show();
    EXPECT_FALSE(panel.grab().isNull());
    EXPECT_TRUE(anyLabelHas(&panel, lang == Lang::ru ? "КОСС" : "CMRR"));
  }
}

#include <QImage>

#include "sandbox/panels/tr_amp_panel.h"
#include "ui/analog/tr_amp_view.h"
#include "ui/analog/two_tr_view.h"
#include "ui/theme/style.h"

namespace {

// Paints into an image and says how many pixels differ from the background.
template <class P>
int inked(P &painter) {
  QImage img(480, 340, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  painter.paint(p, QSizeF(480, 340));
  p.end();
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (qAlpha(img.pixel(x, y)) != 0) ++n;
  return n;
}

}  // namespace

TEST(TrViews, AmplifierSchematicPerMode) {
  testApp();
  SignalGen gen;
  TrAmp amp{gen};
  Scope scope;
  Board board{gen, Stand::trAmp};
  amp.attach(board, scope);
  amp.advance(board.time);
  const auto &th = theme::current();
  struct Case {
    TrAmpMode mode;
    std::vector<int> ids;
  };
  for (const Case &c : std::vector<Case>{{TrAmpMode::ce, {200, 201, 202, 203, 204}},
                                         {TrAmpMode::follower, {200, 201, 203, 204}},
                                         {TrAmpMode::classB, {200, 204}},
                                         {TrAmpMode::classAB, {200, 201, 204, 205}},
                                         {TrAmpMode::mosfet, {200, 201, 202, 203, 204}},
                                         {TrAmpMode::schmitt, {200, 203, 204, 206}}}) {
    amp.setMode(c.mode);
    for (Lang lang : {Lang::en, Lang::ru}) {
      sandbox_tr_amp::SchemePainter painter(amp, L10n(lang), th.scheme, th.dark(), {200, 200});
      EXPECT_GT(inked(painter), 2000);
      std::vector<int> ids;
      for (const auto &[id, pt] : painter.spots) ids.push_back(id);
      EXPECT_EQ(ids, c.ids) << trAmpModeName(c.mode);
    }
  }
  amp.setMode(TrAmpMode::ce);
  sandbox_tr_amp::SchemePainter painter(amp, L10n(Lang::en), th.scheme, th.dark(), {});
  inked(painter);
  EXPECT_EQ(painter.spots.at(203).y, 232);
  EXPECT_EQ(sandbox_tr_amp::supplyText(false, 9, true), "−9 V");
  EXPECT_EQ(sandbox_tr_amp::offNote(true), "откл.");
  EXPECT_EQ(sandbox_tr_amp::nodeText(true, "B", 1.634), "B 1,63 В");
  EXPECT_EQ(sandbox_tr_amp::badgeText(true, 0.00102, 4.31, false), "Ic 1,02 мА  Uкэ 4,31 В");
}

TEST(TrViews, TwoTransistorSchematicDrawsEveryProbe) {
  testApp();
  const auto &th = theme::current();
  for (int m = 0; m < 7; ++m) {
    for (bool variant : {false, true}) {
      SignalGen gen;
      TwoTr two{gen};
      Scope scope;
      Board board{gen, Stand::twoTr};
      two.attach(board, scope);
      two.mode = static_cast<TwoTrMode>(m);
      two.single = variant;
      two.npnDriver = !variant;
      two.tailSource = variant;
      two.changed();
      for (Lang lang : {Lang::en, Lang::ru}) {
        sandbox_two_tr::Painter painter(two, L10n(lang), th.scheme, th.dark(), {-1, -1});
        EXPECT_GT(inked(painter), 2000);
        for (const TwoTrProbe &p : two.nodes()) EXPECT_EQ(painter.spots.count(p.id), 1u) << twoTrModeName(two.mode) << p.id;
      }
      // The picture shares the panel's DC solves.
      if (two.mode == TwoTrMode::mirror) {
        EXPECT_EQ(two.memoValues.size(), 1u);
        EXPECT_EQ(two.memoValues.count("mirTop"), 1u);
      }
    }
  }
}

#include <QApplication>

#include "base/prefs.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/sandbox/sandbox_screen.h"

// The screen fills the bench slots and the board card on both stands, in the narrow and
// the wide layout, and keeps the panel across a change.
TEST(TrPanels, SandboxScreenShowsPanelsAndSchematics) {
  testApp();
  for (int width : {480, 1280}) {
    base::MemoryPrefStore prefs;
    ui::sb::SandboxScreen screen(&prefs, Lang::en, false);
    screen.resize(width, 720);
    screen.show();
    screen.setStand(Stand::trAmp);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    ASSERT_TRUE(screen.ampPanel());
    EXPECT_TRUE(screen.ampView());
    EXPECT_FALSE(screen.twoPanel());
    auto *panel = screen.ampPanel();
    screen.benchChanged();
    EXPECT_EQ(screen.ampPanel(), panel);
    screen.setStand(Stand::twoTr);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(screen.twoPanel());
    EXPECT_TRUE(screen.twoView());
    EXPECT_FALSE(screen.ampPanel());
    EXPECT_FALSE(screen.ampView());
  }
}

// The picture of a running bench is painted again only when what it shows moves: a run's
// frames leave it alone, a setting or a new probe paints it once.
TEST(TrViews, AmplifierPictureRepaintsOnlyOnChange) {
  testApp();
  SignalGen gen;
  gen.channels[0].on = true;
  TrAmp amp{gen};
  Scope scope;
  Board board{gen, Stand::trAmp};
  amp.attach(board, scope);
  TrAmpPreset::preset(amp, std::string("tr_schmitt"));
  amp.advance(board.time);
  sandbox_analog_ui::TrAmpView view(amp, L10n(Lang::en), {200, 204});
  int paints = 0;
  PaintCounter counter(&paints);
  view.installEventFilter(&counter);
  view.resize(480, 340);
  view.show();
  auto frame = [&](std::vector<int> probes) {
    board.time += 16'667 * 72;
    amp.advance(board.time);
    view.refresh(std::move(probes));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  frame({200, 204});
  const int first = paints;
  EXPECT_GE(first, 1);
  for (int i = 0; i < 5; ++i) frame({200, 204});
  EXPECT_EQ(paints, first);
  frame({200, 206});
  EXPECT_EQ(paints, first + 1);
  amp.setVcc(9);
  frame({200, 206});
  EXPECT_EQ(paints, first + 2);
  frame({200, 206});
  EXPECT_EQ(paints, first + 2);
}

// The harmonic bars paint again only when a bar or the tooltip would change.
TEST(TrViews, HarmonicBarsRepaintOnlyOnChange) {
  testApp();
  sandbox_analog_ui::HarmBars bars({1.0, 0.5, 0.2}, Qt::red, "H");
  int paints = 0;
  PaintCounter counter(&paints);
  bars.installEventFilter(&counter);
  bars.resize(200, 30);
  bars.show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const int first = paints;
  EXPECT_GE(first, 1);
  auto set = [&](std::vector<double> v) {
    bars.setValues(std::move(v), "H");
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  set({1.0 + 1e-6, 0.5, 0.2});  // far below a pixel
  EXPECT_EQ(paints, first);
  EXPECT_EQ(bars.values()[0], 1.0);
  // What it keeps is what a fresh panel with the new values draws, pixel for pixel, for
  // moves around the smallest one that repaints.
  // A drift in steps of about a 2000th of a pixel.
  int differ = 0;
  for (int k = 1; k <= 96; ++k) {
    const double v = 1.0 + 3.8e-4 * k;
    set({v, 0.5, 0.2});
    sandbox_analog_ui::HarmBars fresh({v, 0.5, 0.2}, Qt::red, "H");
    fresh.resize(200, 30);
    differ += bars.grab().toImage() != fresh.grab().toImage();
  }
  EXPECT_EQ(differ, 0);
  set({1.0, 0.5, 0.2});
  const int kept = paints;
  set({1.3, 0.5, 0.2});
  EXPECT_EQ(paints, kept + 1);
  EXPECT_EQ(bars.toolTip(), "H: H2 1.3%, H3 0.5%, H4 0.2%");
  set({1.3, 0.5, 0.2, 0.1});
  EXPECT_EQ(paints, kept + 2);
}

// The two-transistor picture is painted again only when what it draws moves: a run's
// frames leave it alone; a probe, a setting, the theme and a new size each paint it
// once more.
TEST(TrViews, TwoTransistorPictureRepaintsOnlyOnChange) {
  testApp();
  const theme::Theme before = theme::current();
  const double scale = theme::currentScale();
  SignalGen gen;
  gen.channels[0].on = true;
  TwoTr two{gen};
  Scope scope;
  Board board{gen, Stand::twoTr};
  two.attach(board, scope);
  two.mode = TwoTrMode::diffPair;
  two.changed();
  sandbox_analog_ui::TwoTrView view(two, L10n(Lang::en), {206, 204});
  int paints = 0;
  PaintCounter counter(&paints);
  view.installEventFilter(&counter);
  view.resize(480, 340);
  view.show();
  auto frame = [&](std::vector<int> probes) {
    board.time += 16'667 * 72;
    view.refresh(std::move(probes));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  };
  frame({206, 204});
  const int first = paints;
  EXPECT_GE(first, 1);
  for (int i = 0; i < 5; ++i) frame({206, 204});
  EXPECT_EQ(paints, first);
  frame({206, 205});  // another probe
  EXPECT_EQ(paints, first + 1);
  two.tailSource = true;  // another circuit
  two.changed();
  frame({206, 205});
  EXPECT_EQ(paints, first + 2);
  theme::setCurrent(theme::buildTheme(before.dark() ? theme::Brightness::light : theme::Brightness::dark), scale);
  frame({206, 205});
  EXPECT_EQ(paints, first + 3);
  theme::setCurrent(before, scale);
  frame({206, 205});
  EXPECT_EQ(paints, first + 4);
  view.resize(400, 284);
  frame({206, 205});
  EXPECT_GE(paints, first + 5);
  const int resized = paints;
  frame({206, 205});
  EXPECT_EQ(paints, resized);
}

// A picture's record tells every change of what it draws: each row draws a picture once
// as it was and once with one thing changed, and only the changed one is new. A pixmap
// is never taken for the same.
TEST(TrViews, ShownPictureTellsEveryChange) {
  testApp();
  const QSize size(200, 100);
  auto base = [](QPainter &p, const std::function<void(QPainter &)> &tweak) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 1.5));
    p.setBrush(Qt::blue);
    tweak(p);
    QPainterPath path(QPointF(10, 10));
    path.lineTo(50, 20);
    path.arcTo(QRectF(40, 10, 20, 20), 0, 180);
    p.drawPath(path);
    p.drawRect(QRectF(5, 5, 30, 20));
    p.drawEllipse(QPointF(80, 50), 6, 6);
    p.setFont(sandbox_analog::pictureFont(10));
    p.drawText(QPointF(20, 80), QStringLiteral("Ad 34"));
  };
  const std::vector<std::pair<const char *, std::function<void(QPainter &)>>> rows = {
      {"pen colour", [](QPainter &p) { p.setPen(QPen(QColor(254, 0, 0), 1.5)); }},
      {"pen width", [](QPainter &p) { p.setPen(QPen(Qt::red, 1.6)); }},
      {"pen cap", [](QPainter &p) { p.setPen(QPen(Qt::red, 1.5, Qt::SolidLine, Qt::FlatCap)); }},
      {"brush", [](QPainter &p) { p.setBrush(Qt::darkBlue); }},
      {"no brush", [](QPainter &p) { p.setBrush(Qt::NoBrush); }},
      {"moved", [](QPainter &p) { p.translate(0.25, 0); }},
      {"scaled", [](QPainter &p) { p.scale(1.01, 1); }},
      {"opacity", [](QPainter &p) { p.setOpacity(0.5); }},
      {"clip", [](QPainter &p) { p.setClipRect(QRectF(0, 0, 60, 60)); }},
      {"no antialiasing", [](QPainter &p) { p.setRenderHint(QPainter::Antialiasing, false); }},
      {"extra line", [](QPainter &p) { p.drawLine(QPointF(0, 0), QPointF(1, 1)); }},
  };
  for (const auto &[what, tweak] : rows) {
    SCOPED_TRACE(what);
    sandbox_analog::ShownPicture shown;
    auto same = [&](QPainter &p, std::string &) { base(p, [](QPainter &) {}); };
    EXPECT_TRUE(shown.changed(size, same));
    EXPECT_FALSE(shown.changed(size, same));
    EXPECT_TRUE(shown.changed(size, [&](QPainter &p, std::string &) { base(p, tweak); }));
    EXPECT_TRUE(shown.changed(size, same));
  }
  sandbox_analog::ShownPicture shown;
  auto text = [&](const char *s) {
    return [s, &base](QPainter &p, std::string &) {
      base(p, [s](QPainter &q) { q.drawText(QPointF(0, 90), QString::fromUtf8(s)); });
    };
  };
  EXPECT_TRUE(shown.changed(size, text("1.57 V")));
  EXPECT_FALSE(shown.changed(size, text("1.57 V")));
  EXPECT_TRUE(shown.changed(size, text("1.58 V")));
  EXPECT_TRUE(shown.changed(QSize(201, 100), text("1.58 V")));
  QPixmap pm(4, 4);
  pm.fill(Qt::green);
  auto pixmap = [&](QPainter &p, std::string &) { p.drawPixmap(0, 0, pm); };
  EXPECT_TRUE(shown.changed(size, pixmap));
  EXPECT_TRUE(shown.changed(size, pixmap));
}

namespace {

// The panel in the window is grabbed with an alpha channel, a window of its own without.
bool samePixels(const QImage &a, const QImage &b) {
  if (a.size() != b.size()) return false;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x)
      if (a.pixel(x, y) != b.pixel(x, y)) return false;
  return true;
}

// A panel's look without its harmonic bars: the amplifier's harmonics at a tick depend on
// where its window last restarted, so a panel made later reads them a little apart.
QImage lookOf(QWidget *panel) {
  auto *amp = dynamic_cast<TrAmpPanel *>(panel);
  QWidget *bars = amp ? amp->bars() : nullptr;
  if (bars) bars->hide();
  const QImage img = panel->grab().toImage();
  if (bars) bars->show();
  return img;
}

}  // namespace

// A note that turns to its other text at Run keeps its label, and the rows under it keep
// theirs: through the run the panel shows what a panel built afresh on the bench shows.
TEST(TrPanels, ANoteThatTurnsAtRunKeepsTheRowsAndThePanelLooksAsAFreshOne) {
  testApp();
  for (const char *id : {"tr_ce", "tt_diff"}) {
    SCOPED_TRACE(id);
    base::MemoryPrefStore prefs;
    ui::sb::SandboxScreen screen(&prefs, Lang::en, false, id);
    screen.resize(1280, 720);
    screen.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    sandbox::SandboxSession &s = screen.session();
    QWidget *panel = screen.ampPanel() ? static_cast<QWidget *>(screen.ampPanel()) : screen.twoPanel();
    ASSERT_TRUE(panel);
    auto labels = [&] {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      std::vector<std::pair<QLabel *, std::string>> out;
      for (QLabel *l : panel->findChildren<QLabel *>()) out.emplace_back(l, l->text().toStdString());
      return out;
    };
    const auto before = labels();
    screen.runClicked();
    int64_t clock = 0;
    for (int f = 0; f < 8; ++f) {
      screen.frame(clock += 16'667, false);
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      std::unique_ptr<QWidget> fresh;
      if (screen.ampPanel()) fresh = std::make_unique<TrAmpPanel>(s.amp, s.scope, *s.board, L10n(Lang::en), [] {});
      else fresh = std::make_unique<TwoTrPanel>(s.two, s.scope, *s.board, L10n(Lang::en), [] {});
      fresh->resize(panel->size());
      fresh->show();
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      EXPECT_TRUE(samePixels(lookOf(panel), lookOf(fresh.get()))) << "frame " << f;
    }
    const auto after = labels();
    // The labels are those of before Run, one made anew only where a note became a line.
    int turned = 0, made = 0;
    for (const auto &[l, text] : after) {
      auto it = std::find_if(before.begin(), before.end(), [&](const auto &b) { return b.first == l; });
      if (it == before.end()) {
        ++made;
        continue;
      }
      turned += it->second != text;
    }
    EXPECT_LE(made, std::string(id) == "tr_ce" ? 0 : 1);
    EXPECT_GT(turned + made, 0);
    // Another circuit mid-run, and back: other rows, the same look as a fresh panel.
    for (const char *mode : {"follower", "classAB", "ce"}) {
      if (std::string(id) != "tr_ce") break;
      ASSERT_FALSE(sandbox::frame::set(s, "amp.mode", mode));
      screen.benchChanged();
      screen.frame(clock += 16'667, false);
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      TrAmpPanel fresh(s.amp, s.scope, *s.board, L10n(Lang::en), [] {});
      fresh.resize(panel->size());
      fresh.show();
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      EXPECT_TRUE(samePixels(lookOf(panel), lookOf(&fresh))) << mode;
    }
  }
}
