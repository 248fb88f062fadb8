#include <gtest/gtest.h>

#include <QTest>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include "../ui/qt_main.h"
#include "board/board.h"
#include "board/periph_can.h"
#include "sandbox/session/session.h"
#include "ui/sandbox/board_view.h"
#include "ui/theme/style.h"

using sandbox::Stand;
using namespace ui::sb;

namespace {

// A board of one stand with its view at the natural size (k = 1), recording button calls.
struct Bench {
  explicit Bench(Stand stand, std::vector<int> probes = {})
      : board(gen, stand), view(board, duty, Lang::en, [this](bool p) { presses.push_back(p); }, std::move(probes)) {
    view.resize(480, 360);
  }
  void clockPorts(uint32_t mask) { board.rcc[sandbox::rccAPB2ENR] = mask << 2; }
  BoardPainter painter() {
    return BoardPainter(board, duty, Lang::en, theme::current().scheme, theme::current().dark(), false, view.probes());
  }
  void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(type, at, view.mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(&view, &e);
  }
  QColor pixel(int x, int y) { return view.grab().toImage().pixelColor(x, y); }

  QApplication &app = testApp();  // before any widget
  sandbox::SignalGen gen;
  sandbox::Board board;
  Duty duty{};
  std::vector<bool> presses;
  SandboxBoardView view;
};

bool near(QColor a, QRgb b, int tol = 12) {
  const QColor c = QColor::fromRgba(b);
  return std::abs(a.red() - c.red()) <= tol && std::abs(a.green() - c.green()) <= tol &&
         std::abs(a.blue() - c.blue()) <= tol;
}

}  // namespace

TEST(BoardView, PinStatesFollowClockAndConfiguration) {
  Bench b(Stand::leds);
  auto &pa = b.board.ports[0];
  // PA0 analog input, PA1 open-drain output at 1, PA2 push-pull at 0, PA3 AF push-pull,
  // PA4 floating input, PA5 AF open-drain, PA6 push-pull at 1.
  pa.crl = 0x03F4B260;
  pa.odr = (1 << 1) | (1 << 6);
  struct Case {
    const char *pin;
    PinState want;
  } cases[] = {{"A0", PinState::input}, {"A1", PinState::high}, {"A2", PinState::low}, {"A3", PinState::af},
               {"A4", PinState::input}, {"A5", PinState::af},   {"A6", PinState::high}};
  b.clockPorts(0b001);
  for (const auto &c : cases) EXPECT_EQ(b.painter().state(c.pin), c.want) << c.pin;
  EXPECT_EQ(b.painter().pinWire("A3"), QColor::fromRgba(0xFFB388FF));
  EXPECT_EQ(b.painter().pinWire("A6"), QColor::fromRgba(0xFFFFA000));
  EXPECT_EQ(b.painter().pinWire("A2"), std::nullopt);
  EXPECT_EQ(b.painter().pinWire("A0"), std::nullopt);
  // Port A's clock off: every pin off, whatever CRL and ODR hold; port B still reads.
  b.clockPorts(0b010);
  for (const auto &c : cases) EXPECT_EQ(b.painter().state(c.pin), PinState::off) << c.pin;
  EXPECT_EQ(b.painter().pinWire("A6"), std::nullopt);
  EXPECT_EQ(b.painter().state("B12"), PinState::input);
}

TEST(BoardView, ButtonReadouts) {
  Bench b(Stand::leds);
  auto &pb = b.board.ports[1];
  struct Case {
    uint32_t clocks;
    uint32_t nibble;  // PB12's configuration
    bool odr, held;
    ButtonNote note;
    int level;
  } cases[] = {
      {0b000, 0x8, true, false, ButtonNote::press, 0},     // clock off: press hint, IDR12 = 0
      {0b010, 0x8, true, false, ButtonNote::pullUp, 1},    // pull-up, released
      {0b010, 0x8, true, true, ButtonNote::pullUp, 0},     // pull-up, held
      {0b010, 0x8, false, false, ButtonNote::pullDown, 0}, // pull-down
      {0b010, 0x4, false, false, ButtonNote::floating, -1},
      {0b010, 0x3, true, false, ButtonNote::press, 1},     // an output at 1
  };
  for (const auto &c : cases) {
    b.clockPorts(c.clocks);
    pb.crh = (0x44444444u & ~(0xFu << 16)) | (c.nibble << 16);
    pb.odr = c.odr ? 1u << 12 : 0;
    b.board.button = c.held;
    EXPECT_EQ(b.painter().buttonNote(), c.note) << c.nibble;
    if (c.level >= 0) {
      EXPECT_EQ(b.painter().buttonLevel(), c.level) << c.nibble << " " << c.held;
    }
  }
}

TEST(BoardView, LegendAndPeripheralPillPerStand) {
  struct Case {
    Stand stand;
    int rows;
    const char *block;
  } cases[] = {{Stand::leds, 3, nullptr},   {Stand::shift, 4, "SPI1"}, {Stand::uart, 4, "USART1"},
               {Stand::bt, 4, "USART2"},    {Stand::can, 0, "CAN1"},   {Stand::scope, 4, "USART1"}};
  for (const auto &c : cases) {
    Bench b(c.stand);
    EXPECT_EQ(b.painter().legendRows(), c.rows);
    const auto block = standBlock(c.stand);
    EXPECT_EQ(block.has_value(), c.block != nullptr);
    if (block && c.block) {
      EXPECT_EQ(block->name, c.block);
    }
  }
  EXPECT_EQ(standBlock(Stand::can)->bus, 1);
  EXPECT_EQ(standBlock(Stand::can)->bit, 25);
  EXPECT_EQ(standBlock(Stand::uart)->bus, 2);
  EXPECT_EQ(standBlock(Stand::uart)->bit, 14);
}

TEST(BoardView, ButtonPressDragOffAndRelease) {
  Bench b(Stand::leds);
  const QPointF onButton(40, 71), away(300, 300);
  // A release without a press on the button calls nothing.
  b.mouse(QEvent::MouseButtonRelease, onButton, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(b.presses.empty());
  // A press elsewhere does nothing either.
  b.mouse(QEvent::MouseButtonPress, away, Qt::LeftButton, Qt::LeftButton);
  b.mouse(QEvent::MouseButtonRelease, away, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(b.presses.empty());
  // Press on the button, drag off, release away: once true, once false.
  b.mouse(QEvent::MouseButtonPress, onButton, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(b.presses, std::vector<bool>{true});
  EXPECT_TRUE(b.view.viewState().pressed);
  b.mouse(QEvent::MouseMove, away, Qt::NoButton, Qt::LeftButton);
  b.mouse(QEvent::MouseButtonRelease, away, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(b.presses, (std::vector<bool>{true, false}));
  EXPECT_FALSE(b.view.viewState().pressed);
  // A press that loses its window lets the button go.
  b.mouse(QEvent::MouseButtonPress, onButton, Qt::LeftButton, Qt::LeftButton);
  QEvent deact(QEvent::WindowDeactivate);
  QApplication::sendEvent(&b.view, &deact);
  EXPECT_EQ(b.presses, (std::vector<bool>{true, false, true, false}));
  // From the keyboard: the LEDs board is a Tab stop, and Space holds the button down
  // until it is let go (a repeat of the held key is no new press).
  b.presses.clear();
  EXPECT_EQ(b.view.focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  QTest::keyPress(&b.view, Qt::Key_Space);
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(&b.view, &repeat);
  EXPECT_EQ(b.presses, std::vector<bool>{true});
  QTest::keyRelease(&b.view, Qt::Key_Space);
  EXPECT_EQ(b.presses, (std::vector<bool>{true, false}));
  // Other stands have no button to reach.
  Bench other(Stand::uart);
  EXPECT_EQ(other.view.focusPolicy(), Qt::NoFocus);
}

TEST(BoardView, HoverOnlyOverTheLedsButton) {
  Bench leds(Stand::leds);
  leds.mouse(QEvent::MouseMove, {40, 71}, Qt::NoButton, Qt::NoButton);
  EXPECT_TRUE(leds.view.viewState().hover);
  EXPECT_EQ(leds.view.cursor().shape(), Qt::PointingHandCursor);
  leds.mouse(QEvent::MouseMove, {200, 200}, Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(leds.view.viewState().hover);
  leds.mouse(QEvent::MouseMove, {40, 71}, Qt::NoButton, Qt::NoButton);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&leds.view, &leave);
  EXPECT_FALSE(leds.view.viewState().hover);

  Bench shift(Stand::shift);
  shift.mouse(QEvent::MouseMove, {40, 71}, Qt::NoButton, Qt::NoButton);
  EXPECT_FALSE(shift.view.viewState().hover);
  EXPECT_NE(shift.view.cursor().shape(), Qt::PointingHandCursor);
  shift.mouse(QEvent::MouseButtonPress, {40, 71}, Qt::LeftButton, Qt::LeftButton);
  shift.mouse(QEvent::MouseButtonRelease, {40, 71}, Qt::LeftButton, Qt::NoButton);
  EXPECT_TRUE(shift.presses.empty());
}

TEST(BoardView, BlinkRegsTogglesPc13OnThePicture) {
  testApp();
  sandbox::SandboxSession s(nullptr, false);
  s.restore(std::string("blink_regs"));
  ASSERT_EQ(s.stand(), Stand::leds);
  SandboxBoardView view(*s.board, s.duty, Lang::en, [](bool) {}, {});
  view.resize(480, 360);
  s.run();
  ASSERT_TRUE(s.machine);
  bool lit = false, dark = false;
  int64_t clock = 0;
  for (int i = 0; i < 200 && !(lit && dark); ++i) {
    clock += 16'700;
    s.onTick(clock);
    const QColor c = view.grab().toImage().pixelColor(318, 168);
    if (s.duty[0] > 0.9) {
      EXPECT_GT(c.green(), 180) << i;
      lit = true;
    } else if (s.duty[0] < 0.1) {
      EXPECT_LT(c.green(), 110) << i;
      dark = true;
    }
  }
  EXPECT_TRUE(lit);
  EXPECT_TRUE(dark);
}

TEST(BoardView, ClockDiscsAndPeripheralPill) {
  Bench b(Stand::scope);
  theme::setCurrent(theme::buildTheme(theme::Brightness::dark), 1.0);
  EXPECT_FALSE(near(b.pixel(380, 196), 0xFF26A65B));
  EXPECT_FALSE(near(b.pixel(298, 196), 0xFF26A65B));
  b.clockPorts(0b001);
  b.board.rcc[sandbox::rccAPB2ENR] |= 1u << 14;  // USART1
  EXPECT_TRUE(near(b.pixel(380, 196), 0xFF26A65B));
  EXPECT_FALSE(near(b.pixel(402, 196), 0xFF26A65B));  // port B still off
  EXPECT_TRUE(near(b.pixel(298, 196), 0xFF26A65B));
}

TEST(BoardView, CanBusFlashesOnThePicture) {
  Bench b(Stand::can);
  auto *can = dynamic_cast<sandbox::CanPeriph *>(b.board.periph(sandbox::Periph::can));
  ASSERT_NE(can, nullptr);
  for (auto br : {theme::Brightness::dark, theme::Brightness::light}) {
    theme::setCurrent(theme::buildTheme(br), 1.0);
    can->log.clear();
    b.board.time = 1'000'000;
    EXPECT_FALSE(near(b.pixel(300, 62), 0xFFFFA000));
    sandbox::CanLogEntry e;
    e.time = 1'000'000 - 215'999;
    e.ok = true;
    can->log.push_back(e);
    EXPECT_TRUE(near(b.pixel(300, 62), 0xFFFFA000));
    can->log.back().ok = false;
    EXPECT_TRUE(near(b.pixel(300, 82), 0xFFE53935));
    b.board.time += 1;
    EXPECT_FALSE(near(b.pixel(300, 82), 0xFFE53935));
  }
}

TEST(BoardView, EveryBoardStandPaintsInBothThemes) {
  for (auto br : {theme::Brightness::dark, theme::Brightness::light}) {
    theme::setCurrent(theme::buildTheme(br), 1.0);
    // The transistor-switch stand draws its schematic through the switch view instead.
    for (Stand st : {Stand::leds, Stand::shift, Stand::uart, Stand::bt, Stand::can, Stand::scope}) {
      Bench b(st, st == Stand::scope ? std::vector<int>{9, 9} : std::vector<int>{});
      b.duty.fill(1.0);
      b.gen.channels[0].on = true;
      const QImage img = b.view.grab().toImage();
      EXPECT_EQ(img.width(), 480);
      // The board body is there in every case.
      EXPECT_TRUE(near(img.pixelColor(440, 236), br == theme::Brightness::dark ? 0xFF173A68 : 0xFF1D5AA6, 4))
          << int(st);
    }
  }
}

// On the dark theme's card the black chips of the CAN and shift zones keep a visible edge
// (the transceiver at x = 160, the shift registers at x = 190), not black on near-black.
TEST(BoardView, DarkChipsKeepAnEdge) {
  theme::setCurrent(theme::buildTheme(theme::Brightness::dark), 1.0);
  Bench b(Stand::can);
  QImage img(480, 360, QImage::Format_ARGB32_Premultiplied);
  img.fill(QColor::fromRgba(theme::current().scheme.surfaceContainerLow));
  {
    QPainter p(&img);
    b.painter().paint(p, QSizeF(480, 360));
  }
  EXPECT_FALSE(near(img.pixelColor(160, 73), 0xFF1E1F22, 8)) << img.pixelColor(160, 73).name().toStdString();
  EXPECT_FALSE(near(img.pixelColor(190, 288), 0xFF1E1F22, 8)) << img.pixelColor(190, 288).name().toStdString();
  EXPECT_TRUE(near(img.pixelColor(200, 80), 0xFF1E1F22, 4));  // the body itself stays black
  theme::setCurrent(theme::buildTheme(theme::Brightness::light), 1.0);
}

TEST(BoardView, AccessibleLabel) {
  Bench leds(Stand::leds);
  EXPECT_EQ(leds.view.accessibleName().toStdString(), SandboxL10n(Lang::en).sbBoardSemantics());
  Bench uart(Stand::uart);
  EXPECT_EQ(uart.view.accessibleName().toStdString(), SandboxL10n(Lang::en).standHint(Stand::uart));
}

TEST(BoardView, ProbeListPerStand) {
  const std::vector<int> probes{9, 201};
  EXPECT_EQ(boardViewProbes(Stand::scope, probes), (std::vector<int>{9, -1}));
  EXPECT_EQ(boardViewProbes(Stand::scope, {-1, 47, 48}), (std::vector<int>{-1, 47, -1}));
  EXPECT_EQ(boardViewProbes(Stand::trSwitch, probes), probes);
  EXPECT_TRUE(boardViewProbes(Stand::leds, probes).empty());
  EXPECT_TRUE(boardViewProbes(Stand::uart, probes).empty());
}

TEST(BoardView, TrSwitchShowsTheSwitchViewInItsPlace) {
  testApp();
  std::vector<int> seen;
  setTrSwitchViewFactory([&](sandbox::Board &board, Lang, const std::vector<int> &probes, QWidget *parent) {
    EXPECT_EQ(board.stand, Stand::trSwitch);
    seen = probes;
    return new QWidget(parent);
  });
  {
    Bench sw(Stand::trSwitch, {203, -1});
    ASSERT_NE(sw.view.trSwitchView(), nullptr);
    EXPECT_EQ(sw.view.trSwitchView()->parentWidget(), &sw.view);
    EXPECT_EQ(seen, (std::vector<int>{203, -1}));
    Bench leds(Stand::leds);
    EXPECT_EQ(leds.view.trSwitchView(), nullptr);
  }
  setTrSwitchViewFactory({});
  Bench plain(Stand::trSwitch);
  EXPECT_EQ(plain.view.trSwitchView(), nullptr);
}

TEST(BoardView, GlowsOnlyAboveTwoPercent) {
  Bench b(Stand::leds);
  theme::setCurrent(theme::buildTheme(theme::Brightness::dark), 1.0);
  const QColor bg = b.pixel(196, 60);  // beside the PA8 LED, inside its glow
  b.duty[1] = 0.02;
  EXPECT_EQ(b.pixel(196, 60), bg);
  b.duty[1] = 1.0;
  const QColor lit = b.pixel(196, 60);
  EXPECT_GT(lit.red() - lit.green(), bg.red() - bg.green() + 20);

  // PC13 as an open-drain output at 0 lights the green LED.
  b.clockPorts(0b100);
  b.board.ports[2].crh = (0x44444444u & ~(0xFu << 20)) | (0x6u << 20);
  b.board.ports[2].odr = 0;
  b.duty = b.board.sampleDuty();
  EXPECT_DOUBLE_EQ(b.duty[0], 1.0);
  EXPECT_TRUE(near(b.pixel(318, 168), 0xFF2BD15A, 30));
}

TEST(BoardView, FollowsASessionAcrossStandChanges) {
  testApp();
  sandbox::SandboxSession s(nullptr, false);
  s.restore();
  s.setStand(Stand::leds, nullptr, false);
  SandboxBoardView view(s);
  view.resize(480, 360);
  int changed = 0;
  QObject::connect(&view, &SandboxBoardView::buttonChanged, [&] { ++changed; });
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(40, 71), view.mapToGlobal(QPointF(40, 71)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &press);
  EXPECT_TRUE(s.board->button);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(40, 71), view.mapToGlobal(QPointF(40, 71)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &release);
  EXPECT_FALSE(s.board->button);
  EXPECT_EQ(changed, 2);

  s.setStand(Stand::can, nullptr, false);
  view.grab();
  QApplication::processEvents();
  EXPECT_EQ(view.accessibleName().toStdString(), SandboxL10n(Lang::en).standHint(Stand::can));
  EXPECT_EQ(&view.board(), s.board.get());
}

TEST(BoardView, ShiftDisplayShowsItsDutyEntries) {
  Bench b(Stand::shift);
  // Middle bar (g) of each digit, whose left edges are at 316, 352, 398 and 434.
  auto g = [&](int d) { return b.pixel(int(std::array{316, 352, 398, 434}[size_t(d)]) + 12, 266 + 23); };
  b.duty[10 + 8 * 3 + 6] = 1.0;  // digit 4, segment g
  b.duty[42] = 1.0;              // colon
  for (int d = 0; d < 3; ++d) EXPECT_TRUE(near(g(d), 0xFF3A1D19, 20)) << d;
  EXPECT_TRUE(near(g(3), 0xFFFF3B1F, 20));
  EXPECT_TRUE(near(b.pixel(389, 280), 0xFFFF3B1F, 20));
}

// The labels' widths kept across paints draw the picture pixel for pixel as widths measured
// afresh: at the natural size and at a small one (where the labels are raised to stay
// legible), each painted after the other so that a width kept for one size would show in
// the other, and every width as the metrics give it at other weights and resolutions.
TEST(BoardView, LabelWidthsKeptAcrossPaintsDrawAsMeasuredAfresh) {
  struct Case {
    Stand stand;
    QSize size;
  };
  const Case cases[] = {{Stand::leds, {200, 150}}, {Stand::leds, {480, 360}}, {Stand::can, {480, 360}},
                        {Stand::can, {240, 180}},  {Stand::shift, {300, 225}}, {Stand::uart, {480, 360}},
                        {Stand::scope, {480, 360}}, {Stand::bt, {360, 270}}};
  auto paint = [](Bench &b, QSize size) {
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    b.painter().paint(p, QSizeF(size));
    return img;
  };
  for (const bool twice : {false, true})
    for (const Case &c : cases) {
      Bench b(c.stand, c.stand == Stand::scope ? std::vector<int>{9, 9} : std::vector<int>{});
      b.duty.fill(0.5);
      BoardPainter::keepWidths = false;
      const QImage afresh = paint(b, c.size);
      BoardPainter::keepWidths = true;
      QImage kept = paint(b, c.size);
      if (twice) kept = paint(b, c.size);
      EXPECT_TRUE(kept == afresh) << int(c.stand) << " " << c.size.width() << (twice ? " twice" : "");
    }
  Bench b(Stand::leds);
  const BoardPainter painter = b.painter();
  for (const int dpm : {3780, 5906})
    for (const int weight : {int(QFont::Normal), int(QFont::Bold)})
      for (const double size : {7.0, 8.5, 11.0})
        for (const char *text : {"PC13", "USART1\nTX RX", "3.3 V"}) {
          QImage img(64, 64, QImage::Format_ARGB32_Premultiplied);
          img.setDotsPerMeterX(dpm);
          img.setDotsPerMeterY(dpm);
          QPainter p(&img);
          BoardPainter::keepWidths = true;
          const double kept = painter.textWidth(p, text, size, weight);
          BoardPainter::keepWidths = false;
          const double afresh = painter.textWidth(p, text, size, weight);
          BoardPainter::keepWidths = true;
          EXPECT_EQ(kept, afresh) << text << " " << size << " " << weight << " " << dpm;
        }
}
