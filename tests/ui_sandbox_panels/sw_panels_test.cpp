// The transistor-switch and MOSFET panels and pictures drawn offscreen.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSlider>

#include "../ui/qt_main.h"
#include "analog/mos_modes.h"
#include "analog/tr_switch_sim.h"
#include "board/board.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/analog/sw_panels.h"
#include "ui/analog/sw_views.h"
#include "ui/theme/style.h"

using namespace sandbox;

namespace {

bool anyLabelHas(QWidget *w, const QString &text) {
  for (QLabel *l : w->findChildren<QLabel *>())
    if (l->text().contains(text)) return true;
  return false;
}

std::unique_ptr<SandboxSession> running(Stand stand, const std::string &id, int ms) {
  frame::Options o;
  o.stand = stand;
  o.example = id;
  std::string err;
  auto s = frame::prepare(o, err);
  EXPECT_TRUE(s) << err;
  if (!s) return s;
  const SandboxExample *e = findExample(id);
  EXPECT_NE(e, nullptr);
  if (ms > 0 && e) frame::run(*s, e->code(false), ms);
  return s;
}

template <class P>
QImage painted(const P &painter, QSize size) {
  QImage img(size, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  painter.paint(p, QSizeF(size));
  p.end();
  return img;
}

int colours(const QImage &img) {
  QSet<QRgb> seen;
  for (int y = 0; y < img.height(); y += 2)
    for (int x = 0; x < img.width(); x += 2) seen.insert(img.pixel(x, y));
  return int(seen.size());
}

// What a panel shows, widget by widget in the order they were made: texts, checked
// states and slider positions.
QStringList shown(QWidget *panel) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QStringList out;
  for (QWidget *w : panel->findChildren<QWidget *>()) {
    if (auto *l = qobject_cast<QLabel *>(w)) out << "label " + l->text();
    else if (auto *b = qobject_cast<QAbstractButton *>(w)) out << QString("button %1 %2").arg(b->text()).arg(b->isChecked());
    else if (auto *sl = qobject_cast<QSlider *>(w)) out << QString("slider %1").arg(sl->value());
  }
  return out;
}

}  // namespace

TEST(SwPanels, RelayWithoutDiodeInBothLanguages) {
  testApp();
  auto s = running(Stand::trSwitch, "tr_relay_bare", 100);
  ASSERT_TRUE(s);
  for (Lang lang : {Lang::en, Lang::ru}) {
    int changes = 0;
    sandbox_analog_ui::TrSwitchPanel panel(*s->board, L10n(lang), [&] { ++changes; });
    panel.resize(420, 600);
    panel.show();
    EXPECT_FALSE(panel.grab().isNull());
    EXPECT_TRUE(anyLabelHas(&panel, lang == Lang::ru ? "Лавина" : "Avalanche"));
    EXPECT_TRUE(anyLabelHas(&panel, "69."));
    sandbox_tr_switch::TrSwitchBoardView view(*s->board, L10n(lang), {201, 202});
    view.resize(480, 360);
    view.show();
    const QImage img = view.grab().toImage();
    EXPECT_GT(colours(img), 20);
    EXPECT_EQ(view.accessibleName().startsWith(lang == Lang::ru ? "Транзистор-ключ: " : "Transistor switch: "), true);
  }
  // A chip tapped through the panel's path counts a revision and calls the screen.
  auto &bench = tr_switch::TrSwitchSim::of(*s->board).bench;
  const int rev = bench.revision;
  int calls = 0;
  sandbox_analog_ui::TrSwitchPanel panel(*s->board, L10n(Lang::en), [&] { ++calls; });
  panel.set([] {});
  EXPECT_EQ(bench.revision, rev + 1);
  EXPECT_EQ(calls, 1);
  panel.chooseMode(int(bench.mode));
  EXPECT_EQ(calls, 1);
}

// The switch panel's tiles take new values in place and show what a panel built anew for
// the same moment shows, text and pixels; the state tile keeps its place and size while its
// text changes length, so the tiles under the pointer stay put.
TEST(SwPanels, SwitchTilesTakeNewValuesInPlaceAsAFreshPanelShowsThem) {
  testApp();
  for (const char *id : {"tr_motor_10k", "tr_od_shift"})
    for (Lang lang : {Lang::en, Lang::ru}) {
      SCOPED_TRACE(testing::Message() << id << " lang " << int(lang));
      auto s = running(Stand::trSwitch, id, 0);
      ASSERT_TRUE(s);
      sandbox_analog_ui::TrSwitchPanel panel(*s->board, L10n(lang), [] {});
      panel.resize(420, 700);
      panel.show();
      QCoreApplication::sendPostedEvents();
      const QStringList before = shown(&panel);
      QList<QPointer<QWidget>> tiles;
      for (QWidget *w : panel.findChildren<QWidget *>("trTile")) tiles << w;
      ASSERT_GE(tiles.size(), 4);
      QPointer<QWidget> state = panel.findChild<QWidget *>("trStateTile");
      ASSERT_FALSE(state.isNull());
      const QRect stateAt = state->geometry();
      const QString stateText = state->findChildren<QLabel *>().at(1)->text();
      // From the bench at rest to a running circuit: other values, of other lengths.
      frame::run(*s, findExample(id)->code(false), 60);
      panel.refresh();
      QCoreApplication::sendPostedEvents();
      const QStringList after = shown(&panel);
      EXPECT_NE(after, before);
      for (int i = 0; i < tiles.size(); ++i) ASSERT_FALSE(tiles[i].isNull());
      ASSERT_FALSE(state.isNull());
      EXPECT_NE(state->findChildren<QLabel *>().at(1)->text().size(), stateText.size());
      EXPECT_EQ(state->geometry(), stateAt);
      sandbox_analog_ui::TrSwitchPanel fresh(*s->board, L10n(lang), [] {});
      fresh.resize(panel.size());
      fresh.show();
      QCoreApplication::sendPostedEvents();
      EXPECT_EQ(after, shown(&fresh));
      const QImage look = panel.grab().toImage();
      EXPECT_GT(colours(look), 20);
      EXPECT_EQ(look, fresh.grab().toImage());
    }
}

TEST(SwPanels, MosfetPicturesInBothLanguages) {
  testApp();
  const auto &th = theme::current();
  for (const char *id : {"mm_output", "mm_reverse"}) {
    auto s = running(Stand::mosModes, id, 0);
    ASSERT_TRUE(s);
    for (Lang lang : {Lang::en, Lang::ru}) {
      QImage img = s->mosBench.view == mos_modes::MmView::guard
                       ? painted(sandbox_mos_modes::GuardPainter(s->mosBench, L10n(lang), th.scheme, th.dark()), {480, 270})
                       : painted(sandbox_mos_modes::PlotPainter(s->mosBench, L10n(lang), th.scheme, th.dark()), {480, 317});
      EXPECT_GT(colours(img), 20) << id;
      std::string opened;
      sandbox_analog_ui::MosModesPanel panel(s->mosBench, L10n(lang), [] {}, std::string("note"),
                                             [&](const std::string &e) { opened = e; });
      panel.resize(420, 800);
      panel.show();
      EXPECT_FALSE(panel.grab().isNull());
      auto *btn = panel.findChild<QPushButton *>("mmMillerOpen");
      ASSERT_NE(btn, nullptr);
      btn->click();
      EXPECT_EQ(opened, "tr_miller");
    }
  }
  auto s = running(Stand::mosModes, "mm_output", 0);
  sandbox_analog_ui::MosModesPanel panel(s->mosBench, L10n(Lang::en), {}, std::nullopt, {});
  EXPECT_TRUE(anyLabelHas(&panel, "10.6 A"));
  auto r = running(Stand::mosModes, "mm_reverse", 0);
  sandbox_analog_ui::MosModesPanel guards(r->mosBench, L10n(Lang::en), {}, std::nullopt, {});
  EXPECT_TRUE(anyLabelHas(&guards, "No protection"));
  EXPECT_TRUE(anyLabelHas(&guards, "Diode"));
  EXPECT_TRUE(anyLabelHas(&guards, "P-MOSFET"));
}

TEST(SwPanels, SmallMosfetPictureIsBackgroundOnly) {
  testApp();
  const auto &th = theme::current();
  mos_modes::MosBench b;
  const QImage small = painted(sandbox_mos_modes::PlotPainter(b, L10n(Lang::en), th.scheme, th.dark()), {65, 200});
  // The background only: away from the rounded corners every pixel is its colour.
  const QRgb bg = small.pixel(32, 100);
  for (int y = 8; y < small.height() - 8; ++y)
    for (int x = 8; x < small.width() - 8; ++x) ASSERT_EQ(small.pixel(x, y), bg) << x << "," << y;
  const QImage big = painted(sandbox_mos_modes::PlotPainter(b, L10n(Lang::en), th.scheme, th.dark()), {300, 200});
  EXPECT_GT(colours(big), 20);
  sandbox_mos_modes::MosModesView view(b, L10n(Lang::en));
  EXPECT_EQ(view.heightForWidth(100), 230);
  EXPECT_EQ(view.heightForWidth(1000), 460);
}

// A change of values keeps the panel's widgets and shows in them what a panel built anew
// for the same bench shows; a change of rows builds them again.
TEST(SwPanels, MosfetPanelShowsAChangeInPlaceAsARebuildWould) {
  testApp();
  using mos_modes::MosBench;
  struct Case {
    const char *example;
    std::function<void(MosBench &, QWidget &)> change;
    bool inPlace;
  };
  const std::vector<Case> cases = {
      {"mm_output", [](MosBench &b, QWidget &) { b.vgs = 3.0; }, true},
      {"mm_output", [](MosBench &b, QWidget &) { b.vds = 7; b.axis = 3; b.showRev = true; }, true},
      // Into the linear region: another colour and other formulas, as many of them.
      {"mm_output", [](MosBench &b, QWidget &) { b.vds = 0.5; }, true},
      {"mm_output", [](MosBench &b, QWidget &) { b.view = mos_modes::MmView::transfer; b.logScale = false; }, false},
      {"mm_output", [](MosBench &b, QWidget &) { b.vgs = 1.0; }, false},  // cutoff: no formulas
      {"mm_output", [](MosBench &b, QWidget &) { b.load = true; }, false},
      {"mm_reverse", [](MosBench &b, QWidget &) { b.reversed = true; }, true},
      {"mm_reverse", [](MosBench &b, QWidget &) { b.guard = mos_modes::MmGuard::diode; }, true},
      // Through the panel's own slider, as a step of the keyboard or a click on the groove.
      {"mm_output", [](MosBench &, QWidget &p) {
         auto *sl = p.findChild<QSlider *>();
         sl->setValue(sl->value() + 10);
       }, true},
  };
  for (Lang lang : {Lang::en, Lang::ru}) {
    for (size_t i = 0; i < cases.size(); ++i) {
      SCOPED_TRACE(testing::Message() << cases[i].example << " case " << i << " lang " << int(lang));
      auto s = running(Stand::mosModes, cases[i].example, 0);
      ASSERT_TRUE(s);
      int calls = 0;
      sandbox_analog_ui::MosModesPanel panel(s->mosBench, L10n(lang), [&] { ++calls; }, std::string("note"), {});
      panel.resize(420, 900);
      panel.show();
      const QStringList before = shown(&panel);
      QPointer<QLabel> first = panel.findChild<QLabel *>();
      cases[i].change(s->mosBench, panel);
      const int changes = calls;
      panel.rebuild();
      // Bringing the controls up to date sends nothing back to the bench.
      EXPECT_EQ(calls, changes);
      const QStringList after = shown(&panel);
      EXPECT_EQ(!first.isNull(), cases[i].inPlace);
      EXPECT_NE(after, before);
      sandbox_analog_ui::MosModesPanel fresh(s->mosBench, L10n(lang), [] {}, std::string("note"), {});
      EXPECT_EQ(after, shown(&fresh));
      // And looks the same, once both have laid out their rows.
      fresh.resize(panel.size());
      fresh.show();
      QCoreApplication::sendPostedEvents();
      const QImage look = panel.grab().toImage();
      EXPECT_GT(colours(look), 20);
      EXPECT_EQ(look, fresh.grab().toImage());
    }
  }
}
