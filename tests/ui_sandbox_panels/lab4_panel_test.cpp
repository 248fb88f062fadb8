#include <gtest/gtest.h>

#include <QImage>
#include <QScreen>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <algorithm>

#include "../ui/qt_main.h"
#include "base/prefs.h"
#include "board/board.h"
#include "board/periph_rs485.h"
#include "lab/lab4_bench.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/texts/lab4_texts.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "ui/kit/controls.h"
#include "ui/kit/label_style.h"
#include "ui/kit/wrap_label.h"
#include "ui/lab/lab4_panel.h"
#include "ui/lab/lab4_view.h"
#include "ui/sandbox/sandbox_screen.h"
#include "ui/theme/style.h"

using sandbox::Stand;
namespace l4 = sandbox_lab4;

namespace {

std::unique_ptr<sandbox::SandboxSession> stand(Stand s, std::optional<std::string> example = std::nullopt) {
  sandbox::frame::Options o;
  o.stand = s;
  o.example = std::move(example);
  std::string err;
  return sandbox::frame::prepare(o, err);
}

QImage render(sandbox::Board &board, bool dark) {
  const auto th = theme::buildTheme(dark ? theme::Brightness::dark : theme::Brightness::light);
  const int h = int(std::lround(480 * l4::heightFactor(board.stand)));
  QImage img(480, h, QImage::Format_ARGB32);
  img.fill(Qt::transparent);
  QPainter p(&img);
  l4::paintLab4Picture(p, QSizeF(480, h), board, L10n(Lang::en), th.scheme, dark);
  p.end();
  return img;
}

int painted(const QImage &img) {
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x) n += qAlpha(img.pixel(x, y)) != 0;
  return n;
}

}  // namespace

TEST(Lab4View, PicturesOfTheThreeStandsRenderOffscreen) {
  testApp();
  for (Stand st : {Stand::encStep, Stand::pid, Stand::modbus})
    for (bool dark : {false, true}) {
      auto s = stand(st);
      ASSERT_TRUE(s);
      const QImage img = render(*s->board, dark);
      EXPECT_EQ(img.height(), st == Stand::pid ? 221 : 240);
      EXPECT_GT(painted(img), 480 * 20) << int(st);
    }
}

TEST(Lab4View, BusPictureShowsRelaysAndTerminators) {
  testApp();
  auto s = stand(Stand::modbus);
  auto *bus = dynamic_cast<sandbox::Rs485Bus *>(s->board->ext.get());
  ASSERT_TRUE(bus);
  bus->slaves[1].holding[0] = 5;
  const QImage on = render(*s->board, false);
  const QColor amber = QColor::fromRgba(0xFFFFA000);
  for (int i = 0; i < 4; ++i) {
    const QColor c = on.pixelColor(354 + 24 * i, 172);
    EXPECT_EQ(c == amber, i == 0 || i == 2) << i;
  }
  // The resistor body is filled with the surface colour only while terminators are fitted.
  const QColor withTerm = on.pixelColor(200, 90);
  s->lab4.cfg->mbTerm = false;
  const QImage off = render(*s->board, false);
  EXPECT_NE(off.pixelColor(200, 90), withTerm);
}

TEST(Lab4View, DescriptionAndHeightPerStand) {
  testApp();
  auto s = stand(Stand::pid);
  l4::Lab4View view(*s->board, L10n(Lang::ru));
  EXPECT_EQ(view.accessibleName().toStdString(), SandboxLab4L10n(Lang::ru).pdHint());
  EXPECT_EQ(view.heightForWidth(500), 230);
}

TEST(Lab4Panel, WatchChipsAndTheSetPath) {
  testApp();
  auto s = stand(Stand::pid, "pid_p");
  ASSERT_TRUE(s);
  int changed = 0;
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::en), [&] { ++changed; },
                      [](const std::string &) { return std::function<void()>(); }, s->exampleId);
  panel.resize(420, 900);
  // No program built: every watched name shows a dash.
  const auto values = panel.findChildren<QLabel *>("lab4WatchValue");
  ASSERT_EQ(values.size(), 3);
  for (QLabel *v : values) EXPECT_EQ(v->text(), QStringLiteral("—"));
  // The load chips: choosing one goes through set; the chosen one calls again.
  auto chips = panel.findChildren<kit::Chip *>("lab4Chip");
  ASSERT_EQ(chips.size(), 4);
  chips[2]->click();
  EXPECT_EQ(s->lab4.cfg->pidLoadIdx, 2);
  EXPECT_EQ(changed, 1);
  panel.refresh();
  chips = panel.findChildren<kit::Chip *>("lab4Chip");
  EXPECT_TRUE(chips[2]->isChecked());
  chips[2]->click();
  EXPECT_EQ(changed, 2);
  // Course chips: the example's labels then the stand's, disabled without a section.
  QWidget *links = panel.findChild<QWidget *>("lab4Links");
  ASSERT_TRUE(links);
  const auto linkChips = links->findChildren<kit::Chip *>();
  ASSERT_EQ(linkChips.size(), 4);
  EXPECT_EQ(linkChips[0]->text(), QStringLiteral("47.2"));
  EXPECT_FALSE(linkChips[0]->isEnabled());
}

TEST(Lab4Panel, WidgetsSurviveARefreshOfTheSameShape) {
  testApp();
  auto s = stand(Stand::encStep);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, std::nullopt);
  auto *slider = panel.findChild<kit::ValueSlider *>("lab4Slider");
  ASSERT_TRUE(slider);
  s->lab4.cfg->knobRpm = -35;
  panel.refresh();
  EXPECT_EQ(panel.findChild<kit::ValueSlider *>("lab4Slider"), slider);
  EXPECT_EQ(panel.findChild<QLabel *>("lab4SliderValue")->text(), QStringLiteral("-35 rpm"));
  // The back button turns the knob one detent back through the set path.
  auto *back = panel.findChild<QWidget *>("lab4Back");
  ASSERT_TRUE(back);
  const double before = s->board->time;
  (void)before;
  QTest::mouseClick(back, Qt::LeftButton);
  EXPECT_EQ(panel.rows().size(), 21u);
}

TEST(Lab4Panel, SandboxScreenShowsViewAndPanelOnLabStands) {
  testApp();
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen screen(&prefs, Lang::en, false);
  screen.resize(1280, 720);
  screen.show();
  screen.setStand(Stand::modbus);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_TRUE(screen.lab4View());
  EXPECT_TRUE(screen.lab4Panel());
  EXPECT_FALSE(screen.boardView());
  EXPECT_NEAR(screen.boardCard()->height(), (screen.boardCard()->width() - 16) * 0.5 + 16, 1.5);
  auto *panel = screen.lab4Panel();
  screen.benchChanged();
  EXPECT_EQ(screen.lab4Panel(), panel);
  screen.setStand(Stand::leds);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  EXPECT_FALSE(screen.lab4View());
  EXPECT_TRUE(screen.boardView());
}

// A newcomer on pid: pid_p runs and the watch, the step figures and the plot follow.
TEST(Lab4Panel, PidExampleRunsIntoTheWatchAndTheStep) {
  testApp();
  base::MemoryPrefStore prefs;
  ui::sb::SandboxScreen screen(&prefs, Lang::en, false);
  screen.resize(1280, 720);
  screen.show();
  screen.setStand(Stand::pid);
  const sandbox::SandboxExample *ex = sandbox::findExample("pid_p");
  ASSERT_TRUE(ex);
  screen.loadExample(*ex);
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  auto *panel = screen.lab4Panel();
  ASSERT_TRUE(panel);
  screen.runClicked();
  int64_t clock = 0;
  for (int i = 0; i < 40; ++i) {
    clock += 16'700;
    screen.frame(clock);
  }
  EXPECT_EQ(screen.lab4Panel(), panel);
  const auto values = panel->findChildren<QLabel *>("lab4WatchValue");
  ASSERT_EQ(values.size(), 3);
  EXPECT_EQ(values[0]->text(), QStringLiteral("1800"));
  bool step = false, plotted = false;
  for (const l4::Row &r : panel->rows()) {
    step = step || r.label == "Step";
    plotted = plotted || (r.kind == sandbox::PanelKind::plot && l4::trendHasData(r.series));
  }
  EXPECT_TRUE(step);
  EXPECT_TRUE(plotted);
}

// The remote's hit test comes with the infrared stand's own code; the view only routes.
TEST(Lab4View, RemoteTapsAndLongPressesGoToTheModel) {
  testApp();
  sandbox::SignalGen gen;
  sandbox::Board board(gen, Stand::irNec);
  std::vector<int> taps, holds;
  l4::Lab4View::setIrHooks({[](QPointF at, double) -> std::optional<int> {
                              if (at.x() < 100) return 3;
                              return std::nullopt;
                            },
                            [&](sandbox::Board &, int k) { taps.push_back(k); },
                            [&](sandbox::Board &, int k) { holds.push_back(k); }});
  l4::Lab4View view(board, L10n(Lang::en));
  view.resize(480, view.heightForWidth(480));
  view.show();
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(50, 50));
  QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(300, 50));  // between keys: nothing
  EXPECT_EQ(taps, std::vector<int>{3});
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(50, 50));
  QTRY_COMPARE_WITH_TIMEOUT(holds.size(), size_t(1), 5000);
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(50, 50));
  EXPECT_EQ(holds, std::vector<int>{3});
  EXPECT_EQ(taps.size(), 1u);  // a long press is no tap
  l4::Lab4View::setIrHooks({});
}

// The log's first lines take the labels made with the panel (hidden until then), and each
// draws and measures as a label made for its line where it stands.
TEST(Lab4Panel, LogLinesTakeTheLabelsMadeWithThePanel) {
  testApp();
  auto s = stand(Stand::modbus);
  auto *bus = dynamic_cast<sandbox::Rs485Bus *>(s->board->ext.get());
  ASSERT_TRUE(bus);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, std::nullopt);
  panel.resize(380, 1400);
  panel.show();
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
  const QList<kit::WrapLabel *> made = panel.findChildren<kit::WrapLabel *>();
  for (int k = 1; k <= 12; ++k) {
    sandbox::MbEntry e;
    e.at = 72000 * 37 * k;
    e.from = k % 3;
    e.bytes = {1, 3, 0, 0, 0, k & 255, 0xC4, 0x0B};
    e.en = e.ru = k % 4 ? "read " + std::to_string(k) : "a longer answer that wraps onto a second line of the log";
    e.status = k % 5 == 0 ? sandbox::MbStatus::exception : sandbox::MbStatus::ok;
    bus->entries.push_back(e);
    panel.refresh();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    int lines = 0;
    for (kit::WrapLabel *l : panel.findChildren<kit::WrapLabel *>()) {
      if (!l->isVisible() || !l->text().contains(QStringLiteral("→"))) continue;
      ++lines;
      EXPECT_TRUE(made.contains(l)) << k;
      auto *plain = new kit::WrapLabel(QString(), l->parentWidget());
      plain->setTextFormat(Qt::RichText);
      plain->setWordWrap(true);
      kit::setLabelStyle(plain, theme::sansFont(11.5, theme::currentScale()));
      plain->setContentsMargins(0, 4, 0, 0);
      plain->setText(l->text());
      plain->setGeometry(l->geometry());
      plain->show();
      EXPECT_EQ(plain->heightForWidth(l->width()), l->heightForWidth(l->width())) << k;
      EXPECT_EQ(plain->sizeHint(), l->sizeHint()) << k;
      EXPECT_TRUE(plain->grab().toImage() == l->grab().toImage()) << k;
      delete plain;
    }
    EXPECT_EQ(lines, std::min(k, 10)) << k;
  }
}

// The log's labels move down with their lines as entries arrive, one or many at a time: the
// panel looks as one built afresh on the same log.
TEST(Lab4Panel, LogLinesMoveDownAsAFreshPanelShowsThem) {
  testApp();
  auto s = stand(Stand::modbus);
  auto *bus = dynamic_cast<sandbox::Rs485Bus *>(s->board->ext.get());
  ASSERT_TRUE(bus);
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, std::nullopt);
  panel.resize(380, 1400);
  panel.show();
  int k = 0;
  for (int step : {1, 1, 3, 1, 7, 1, 2, 12, 1, 0}) {
    for (int j = 0; j < step; ++j) {
      sandbox::MbEntry e;
      e.at = 72000 * ++k;
      e.from = k % 3;
      e.bytes = {1, 3, k & 255};
      e.en = e.ru = "entry " + std::to_string(k);
      e.status = k % 5 == 0 ? sandbox::MbStatus::exception : sandbox::MbStatus::ok;
      bus->entries.push_back(e);
    }
    panel.refresh();
    l4::Lab4Panel fresh(s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, std::nullopt);
    fresh.resize(380, 1400);
    fresh.show();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(panel.grab().toImage() == fresh.grab().toImage()) << k;
  }
}

namespace {

// An example's run, refreshed frame by frame as the window does. At the frames compared,
// what is on screen (a picture left unpainted shows its last paint) is what a full repaint
// of the panel draws, which is what a panel built afresh on the same board draws; and
// every readout measured by its shape answers the layout as a plain label does.
void panelAsFreshThroughTheRun(const std::string &id, int speed, int frames, std::vector<int> compareAt, int width = 380,
                               bool withFresh = true) {
  SCOPED_TRACE(id);
  auto s = std::make_unique<sandbox::SandboxSession>(nullptr);
  ASSERT_TRUE(sandbox::findExample(id));
  s->loadExample(*sandbox::findExample(id));
  l4::Lab4Panel panel(s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, id);
  panel.resize(width, 1600);
  panel.show();
  s->setSpeed(speed);
  s->run();
  int64_t clock = 0;
  int compared = 0;
  for (int f = 0; f < frames; ++f) {
    s->onTick(clock += 16'667);
    panel.refresh();
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    if (std::find(compareAt.begin(), compareAt.end(), f) == compareAt.end()) continue;
    const QImage shown = panel.screen()->grabWindow(panel.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage now = panel.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(shown == now) << "frame " << f;
    if (withFresh) {
      l4::Lab4Panel fresh(s->lab4, *s->board, s->scope, L10n(Lang::en), [] {}, {}, id);
      fresh.resize(width, 1600);
      fresh.show();
      for (int i = 0; i < 3; ++i) QApplication::processEvents();
      EXPECT_TRUE(now == fresh.grab().toImage().convertToFormat(QImage::Format_RGB32)) << "frame " << f;
    }
    for (auto *l : panel.findChildren<kit::WrapLabel *>()) {
      if (!l->isVisible() || !l->text().contains(QStringLiteral("font-family"))) continue;
      QLabel plain;
      plain.setTextFormat(l->textFormat());
      plain.setWordWrap(l->wordWrap());
      plain.setStyleSheet(l->styleSheet());
      plain.setFont(l->font());
      plain.setContentsMargins(l->contentsMargins());
      plain.setAlignment(l->alignment());
      plain.setMinimumSize(l->minimumSize());
      plain.setMaximumSize(l->maximumSize());
      plain.setText(l->text());
      plain.ensurePolished();
      EXPECT_EQ(l->sizeHint(), plain.sizeHint()) << l->text().toStdString();
      for (int w : {120, 240, 340}) EXPECT_EQ(l->heightForWidth(w), plain.heightForWidth(w)) << l->text().toStdString();
    }
    ++compared;
  }
  EXPECT_EQ(compared, int(compareAt.size()));
}

}  // namespace

TEST(Lab4Panel, AnExampleRunLooksAsAFreshPanel) {
  testApp();
  for (const char *id : {"mb_term", "mb_read", "st_fast", "lcd_counter", "tm_count"})
    panelAsFreshThroughTheRun(id, 6, 30, {0, 1, 29});
  // The remote's trace changes from frame 18; its keys fade over 200 ms of the wall clock,
  // so it is held to its own full repaint alone.
  panelAsFreshThroughTheRun("ir_edge", 3, 26, {17, 18, 19, 22, 25}, 380, false);
  // Narrow, where readouts wrap.
  panelAsFreshThroughTheRun("mb_read", 6, 30, {1, 9, 29}, 200);
  // The buzzer's notes and its held line, the keypad's grid.
  panelAsFreshThroughTheRun("bz_melody", 6, 30, {0, 16, 29});
  panelAsFreshThroughTheRun("kp_ghost", 6, 10, {0, 8});
  // The first reading at frame 60 at ×1.
  panelAsFreshThroughTheRun("dht_read", 3, 62, {59, 60, 61});
  // Rows that change in the middle of the section (the stepper's readouts at frame 3, the
  // bus's first lines) leave those above and below them their widgets.
  panelAsFreshThroughTheRun("st_shaft", 6, 8, {2, 3, 4, 7});
  panelAsFreshThroughTheRun("mb_no_de", 3, 5, {0, 1, 2, 4});
  panelAsFreshThroughTheRun("mb_de_early", 6, 4, {0, 1, 3});
  // Its readings every 2 s at ×10 redraw the trace.
  panelAsFreshThroughTheRun("dht_read", 6, 38, {7, 25, 37});
}
