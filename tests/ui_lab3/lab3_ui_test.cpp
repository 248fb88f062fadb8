#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "../ui/qt_main.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/kit/controls.h"
#include "ui/kit/strip_stroke.h"
#include "ui/lab/lab3_panel.h"
#include "ui/lab/lab3_pictures.h"
#include "ui/lab/lab3_view.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/theme/style.h"

using sandbox::SandboxSession;
using sandbox::Stand;
using namespace sandbox_lab3;

namespace {

void settle() {
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

QImage render(QWidget &w, int width) {
  w.resize(width, w.heightForWidth(width));
  QImage img(w.size(), QImage::Format_ARGB32);
  img.fill(Qt::white);
  w.render(&img);
  return img;
}

bool near(QColor a, QColor b, int tol = 8) {
  return std::abs(a.red() - b.red()) <= tol && std::abs(a.green() - b.green()) <= tol &&
         std::abs(a.blue() - b.blue()) <= tol;
}

TEST(Lab3Pictures, ProbeTagsOnlyForBusNodes) {
  EXPECT_TRUE(probeTags({0, 1}).empty());
  auto both = probeTags({201, 201});
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[0].line, 1);
  EXPECT_EQ(both[1].line, 1);
  EXPECT_LT(both[0].at.y(), 168);
  EXPECT_GT(both[1].at.y(), 168);
  auto off = probeTags({-1, 200});
  ASSERT_EQ(off.size(), 1u);
  EXPECT_EQ(off[0].channel, 1);
  EXPECT_EQ(off[0].line, 0);
}

TEST(Lab3Pictures, BusLinesTakeTheColourOfTheirVoltage) {
  testApp();
  for (int pull : {2, 0}) {
    SandboxSession s(nullptr);
    s.lab3.i2c->pullIdx = pull;
    s.prepareStand(Stand::i2c);
    PictureBox box(s, Lang::en, 0.5);
    const QImage img = render(box, 480);
    const bool dark = theme::current().dark();
    const QColor want = pull ? accent(Stand::i2c, dark) : voltColor(0, dark, accent(Stand::i2c, dark));
    // SCL at y 136, between the pull-ups and the slaves.
    EXPECT_TRUE(near(img.pixelColor(300, 136), want)) << pull << " " << img.pixelColor(300, 136).name().toStdString();
  }
}

TEST(Lab3Pictures, OledGlassStatesAndContrast) {
  testApp();
  SandboxSession s(nullptr);
  s.prepareStand(Stand::oled);
  auto *o = dynamic_cast<sandbox::OledDevice *>(s.board->periph(sandbox::Periph::oled));
  EXPECT_EQ(oledMessage(*o, Lang::en), "waiting for a RES pulse");
  o->resetSeen = true;
  EXPECT_EQ(oledMessage(*o, Lang::en), "off");
  o->displayOn = true;
  EXPECT_EQ(oledMessage(*o, Lang::ru), "накачка выключена");
  o->pumpOn = true;
  EXPECT_TRUE(oledMessage(*o, Lang::en).isEmpty());
  o->ram.fill(0xFF);
  OledGlass glass(s, Lang::en);
  for (int contrast : {0, 255}) {
    o->contrast = contrast;
    const QImage img = render(glass, 480);
    const QRectF m = glass.moduleRect();
    const QPointF c = oledPixelRect(m.width(), m.height(), 64, 32).center() + m.topLeft();
    EXPECT_TRUE(near(img.pixelColor(c.toPoint()), oledPixelColor(o->brightness()))) << contrast;
  }
  EXPECT_EQ(oledPixelColor(1.0), QColor::fromRgba(0xFFDDF6FF));
  // Dark glass when the display is off.
  o->displayOn = false;
  const QImage img = render(glass, 480);
  const QRectF m = glass.moduleRect();
  const QPointF c = oledPixelRect(m.width(), m.height(), 2, 2).center() + m.topLeft();
  EXPECT_TRUE(near(img.pixelColor(c.toPoint()), QColor::fromRgba(0xFF05070A)));
}

TEST(Lab3Pictures, AdcPictureAndPanelPlotsRender) {
  testApp();
  std::string error;
  SandboxSession s(nullptr);
  s.prepareStand(Stand::adc);
  Lab3View view(s, Lang::ru);
  EXPECT_TRUE(view.picture());
  PictureBox box(s, Lang::ru, 0.62);
  EXPECT_EQ(render(box, 600).height(), 372);
  s.edit(sandbox::findExample("adc_avg")->code(true));
  ASSERT_TRUE(s.buildProgram());
  s.machine->runUntil(300 * sandbox::kTicksPerMs, INT64_MAX);
  const QImage img = render(box, 600);
  // The traces cross the plot: many of its pixels differ from its fill.
  const QColor fill = QColor::fromRgba(theme::current().dark() ? 0xFF0E1215 : 0xFFF5F7F8);
  int drawn = 0;
  for (int x = 60; x < 580; ++x)
    for (int y = 150; y < 350; ++y) drawn += !near(img.pixelColor(x, y), fill, 4);
  EXPECT_GT(drawn, 500);
  Lab3Panel panel(s, Lang::en, {}, {});
  panel.resize(420, 1200);
  panel.refresh();
  EXPECT_GE(panel.adcData().rows.size(), 2u);
  QImage p(420, 1200, QImage::Format_ARGB32);
  panel.render(&p);
  // The plot's lines stroked strip by strip draw what one stroke of each draws.
  auto plot = [&](int strips, const std::vector<std::vector<double>> &rows) {
    QImage img(400, 130, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter painter(&img);
    const int was = kit::stripWidth;
    kit::stripWidth = strips;
    PlotPainter(rows, theme::current().dark(), theme::current().scheme, Lang::en).paint(painter, 400, 130);
    kit::stripWidth = was;
    return img;
  };
  std::vector<std::vector<double>> rows = panel.adcData().rows;
  ASSERT_GE(rows.size(), 64u);
  EXPECT_TRUE(plot(16, rows) == plot(0, rows));
  // Short rows cut the second and third columns' lines.
  for (size_t k = 0; k < rows.size(); ++k) {
    rows[k].resize(3, 2048 + 40 * std::sin(double(k)));
    rows[k][1] += double(k % 7);
    if (k % 41 == 20) rows[k].resize(1);
  }
  EXPECT_TRUE(plot(16, rows) == plot(0, rows));
}

TEST(Lab3Panel, WidgetsStayAndChipsGoThroughTheSetPath) {
  testApp();
  SandboxSession s(nullptr);
  s.prepareStand(Stand::i2c);
  int changed = 0;
  Lab3Panel panel(s, Lang::en, [&] { ++changed; }, {});
  panel.show();
  settle();
  size_t pullRow = 0, riseRow = 0;
  for (size_t i = 0; i < panel.rows().size(); ++i) {
    if (panel.rows()[i].item.label == "Pull-up R") pullRow = i;
    if (panel.rows()[i].item.label == "Edge 30–70 %") riseRow = i;
  }
  QWidget *row = panel.rowWidget(pullRow);
  ASSERT_TRUE(row);
  auto chips = row->findChildren<kit::Chip *>();
  ASSERT_EQ(chips.size(), 4);
  chips[3]->click();  // 10 kΩ
  EXPECT_EQ(s.lab3.i2c->pullIdx, 3);
  EXPECT_EQ(changed, 1);
  chips[3]->click();  // the chosen one again still runs the set path
  EXPECT_EQ(changed, 2);
  panel.refresh();
  EXPECT_EQ(panel.rowWidget(pullRow), row);  // the same widgets, new values
  EXPECT_TRUE(chips[3]->isChecked());
  EXPECT_FALSE(chips[2]->isChecked());
  EXPECT_EQ(panel.rows()[riseRow].item.value, "424 ns");
  EXPECT_EQ(panel.rows()[riseRow].item.role, sandbox::Role::accent);
}

// Rows that come and go (the sequence and DMA lines at Run, a column's statistics when its
// first value is printed, a setting that drops a row) leave the other rows their widgets:
// after each refresh the panel looks as one built afresh on the same board, and what is on
// screen is what a full repaint draws (a plot whose data stay is not painted again).
TEST(Lab3Panel, RowsThatKeepTheirKeyKeepTheirWidgetsAndThePanelLooksAsAFreshOne) {
  testApp();
  for (const char *id : {"adc_scan_dma", "adc_avg", "i2c_temp"}) {
    SCOPED_TRACE(id);
    SandboxSession s(nullptr);
    ASSERT_TRUE(sandbox::findExample(id));
    s.loadExample(*sandbox::findExample(id));
    Lab3Panel panel(s, Lang::en, {}, {});
    panel.resize(420, 1500);
    panel.show();
    settle();
    auto rowOf = [&](const Lab3Panel &p, const std::string &label) -> QWidget * {
      for (size_t i = 0; i < p.rows().size(); ++i)
        if (p.rows()[i].item.label == label) return p.rowWidget(i);
      return nullptr;
    };
    QWidget *noise = rowOf(panel, "Noise σ");
    const size_t before = panel.rows().size();
    auto sameAsFresh = [&](int step) {
      Lab3Panel fresh(s, Lang::en, {}, {});
      fresh.resize(420, 1500);
      fresh.show();
      settle();
      settle();
      ASSERT_EQ(panel.rows().size(), fresh.rows().size()) << step;
      const QImage now = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
      EXPECT_TRUE(now == fresh.grab().toImage().convertToFormat(QImage::Format_RGB32)) << step;
      // What is on screen, not a new rendering: a plot left unpainted shows its last paint.
      EXPECT_TRUE(panel.screen()->grabWindow(panel.winId()).toImage().convertToFormat(QImage::Format_RGB32) == now)
          << step;
    };
    s.setSpeed(6);
    s.run();
    int64_t clock = 0;
    for (int step = 0; step < 12; ++step) {
      s.onTick(clock += 16'667);
      panel.refresh();
      settle();
      sameAsFresh(step);
    }
    if (std::string(id) != "i2c_temp") {
      EXPECT_NE(panel.rows().size(), before);  // the rows changed under the panel
      EXPECT_EQ(rowOf(panel, "Noise σ"), noise);
      // A source that drops the sine's rows, and back.
      for (const char *source : {"sine", "dc"}) {
        sandbox::frame::set(s, "adc.source", source);
        panel.refresh();
        settle();
        sameAsFresh(100);
        EXPECT_EQ(rowOf(panel, "Noise σ"), noise);
      }
    }
  }
}

TEST(Lab3Panel, LinksWithoutASectionAreDisabled) {
  testApp();
  SandboxSession s(nullptr);
  s.prepareStand(Stand::oled);
  int opened = 0;
  Lab3Panel panel(s, Lang::en, {}, [&](const std::string &ref) -> ui::sb::SectionAction {
    if (ref != "18.8") return {};
    return [&] { ++opened; };
  });
  QWidget *links = panel.rowWidget(panel.rows().size() - 1);
  ASSERT_TRUE(links);
  auto chips = links->findChildren<kit::Chip *>();
  ASSERT_EQ(chips.size(), 3);
  EXPECT_EQ(chips[1]->text(), "18.8");
  EXPECT_FALSE(chips[0]->isEnabled());
  EXPECT_TRUE(chips[1]->isEnabled());
  chips[1]->click();
  EXPECT_EQ(opened, 1);
}

TEST(Lab3Screen, TheLabStandsShowTheirPictureAndPanel) {
  testApp();
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen screen(&prefs, Lang::en, false);
  screen.resize(1280, 720);
  screen.show();
  settle();
  screen.setStand(Stand::i2c);
  settle();
  ASSERT_TRUE(screen.lab3View());
  ASSERT_TRUE(screen.lab3Panel());
  EXPECT_FALSE(screen.boardView());
  // The card holds the picture: half as high as wide on the bus stand.
  EXPECT_NEAR(screen.boardCard()->height(), pictureHeight(Stand::i2c, screen.boardCard()->width() - 16) + 16, 1.0);
  screen.loadExample(*sandbox::findExample("i2c_temp"));
  settle();
  auto *panel = screen.lab3Panel();
  ASSERT_TRUE(panel);
  // 10 kΩ and 400 pF from the panel: the rise turns red in standard mode too.
  for (const auto &[label, index] : {std::pair<std::string, int>{"Pull-up R", 3}, {"Bus C", 2}})
    for (size_t i = 0; i < panel->rows().size(); ++i)
      if (panel->rows()[i].item.label == label) panel->rowWidget(i)->findChildren<kit::Chip *>()[index]->click();
  EXPECT_EQ(screen.session().lab3.i2c->pullIdx, 3);
  EXPECT_EQ(screen.session().lab3.i2c->capIdx, 2);
  int64_t clock = 0;
  screen.runClicked();
  for (int i = 0; i < 10; ++i) screen.frame(clock += 16'700);
  EXPECT_EQ(screen.lab3Panel(), panel);
  for (const Row &r : panel->rows())
    if (r.item.label == "Edge 30–70 %") {
      EXPECT_EQ(r.item.role, sandbox::Role::error);
    }
  screen.setStand(Stand::leds);
  settle();
  EXPECT_FALSE(screen.lab3View());
  EXPECT_TRUE(screen.boardView());
}

}  // namespace
