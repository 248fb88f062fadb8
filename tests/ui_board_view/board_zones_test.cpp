/*
 * Checks the text, lamp states and marker positions that free functions work out for the zones of
 * a simulated board. Each test builds a small simulator object or passes plain values, calls one
 * of these functions and compares the result, so no widget is created here. Times are in simulator
 * ticks, and the cases sit on both sides of each switching point. The tests share no state, only
 * the `entry` helper for log records.
 */
#include <gtest/gtest.h>

#include "board/board.h"
#include "board/periph_can.h"
#include "ui/sandbox/board_zones.h"

using namespace ui::sb;

namespace {
// Sets just the two fields these cases depend on; the rest of the record keeps its defaults.
sandbox::CanLogEntry entry(int64_t time, bool ok) {
  sandbox::CanLogEntry e;
  e.time = time;
  e.ok = ok;
  return e;
}
}  // namespace

TEST(BoardZones, CanBusFlashesForThreeMillisecondsAfterAFrame) {
  // An empty log has no last frame to age, so the bus stays idle.
  EXPECT_EQ(canBusFlash({}, 1'000'000), BusFlash::idle);
  struct Case {
    int64_t age;
    bool ok;
    BusFlash want;
  } cases[] = {
      {0, true, BusFlash::ok},           {215'999, true, BusFlash::ok},   {215'999, false, BusFlash::failed},
      {216'000, true, BusFlash::idle},   {216'000, false, BusFlash::idle}, {5'000'000, false, BusFlash::idle},
  };
  // Large enough that the oldest case still has a positive time: 10 000 000 - 5 000 000 - 1000 = 4
  // 999 000.
  const int64_t now = 10'000'000;
  for (const auto &c : cases) {
    // Only the last frame counts: an older failure does not colour the bus.
    std::vector<sandbox::CanLogEntry> log{entry(now - c.age - 1000, false), entry(now - c.age, c.ok)};
    // The limit is exclusive: 215 999 ticks after the frame still flashes, 216 000 does not. Three
    // milliseconds of 72 000 ticks each make that 216 000.
    EXPECT_EQ(canBusFlash(log, now), c.want) << c.age << " " << c.ok;
  }
}

TEST(BoardZones, CanModeLine) {
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::can);
  auto *can = dynamic_cast<sandbox::CanPeriph *>(board.periph(sandbox::Periph::can));
  // Fatal on purpose, since the lines below dereference the pointer.
  ASSERT_NE(can, nullptr);
  const SandboxL10n en(Lang::en), ru(Lang::ru);
  // Reset value: SLEEP requested.
  EXPECT_EQ(canModeLine(*can, en).text, "CAN1: sleep");
  EXPECT_FALSE(canModeLine(*can, en).red);
  // Bit 0 selects initialisation here; bit 16 is set as well and must not disturb the reading.
  can->mcr = 0x00010001;
  EXPECT_EQ(canModeLine(*can, ru).text, "CAN1: инициализация");
  can->mcr = 0;
  EXPECT_EQ(canModeLine(*can, en).text, "CAN1: normal");
  // The four values cover each combination of the two low mode bits, so bus-off has to win over
  // sleep, initialisation and normal alike, and turn the line red.
  for (uint32_t mcr : {0u, 1u, 2u, 3u}) {
    can->mcr = mcr;
    can->busOff = true;
    EXPECT_EQ(canModeLine(*can, ru).text, "CAN1: bus-off") << mcr;
    EXPECT_TRUE(canModeLine(*can, ru).red);
  }
  EXPECT_EQ(canRateText(500'000), "500.0 kbit/s");
  EXPECT_EQ(canRateText(250'000), "250.0 kbit/s");
  EXPECT_EQ(canCountersText(8, 0), "TEC 8 · REC 0");
}

// Connected, the lamp gives two 100 ms flashes at 0 and 200 ms of a 2000 ms cycle: 4250 ms is 250
// ms into its cycle, so lit. Disconnected, it blinks evenly over 250 ms: 1375 ms leaves 125, the
// first dark millisecond.
TEST(BoardZones, BluetoothStateLed) {
  auto at = [](int64_t ms) { return ms * sandbox::kTicksPerMs; };
  struct Case {
    int64_t ms;
    bool connected, lit;
  } cases[] = {
      {0, true, true},      {99, true, true},      {100, true, false},  {199, true, false},
      {200, true, true},    {299, true, true},     {300, true, false},  {1999, true, false},
      {2000, true, true},   {4250, true, true},    {0, false, true},    {124, false, true},
      {125, false, false},  {249, false, false},   {250, false, true},  {1375, false, false},
  };
  for (const auto &c : cases) EXPECT_EQ(btLedLit(c.connected, at(c.ms)), c.lit) << c.ms << " " << c.connected;
  // Within a millisecond the whole millisecond counts.
  EXPECT_FALSE(btLedLit(true, at(100) - 1 + sandbox::kTicksPerMs));
  // One tick before 100 ms rounds down to 99, still lit. The line above is one tick before 101 ms,
  // which rounds down to 100, already dark.
  EXPECT_TRUE(btLedLit(true, at(100) - 1));
}

TEST(BoardZones, GeneratorLines) {
  sandbox::SignalGen gen;
  EXPECT_EQ(genLineText(gen.channels[0], 0), "CH1 → PB0  Square 1kHz");
  EXPECT_EQ(genLineText(gen.channels[1], 1), "CH2 → PB1  Pulse 100Hz");
  // Burst mode adds a suffix to the line; the count of 5 is not set here, so it is a default.
  gen.channels[0].mode = sandbox::GenMode::burst;
  gen.channels[0].wave = sandbox::GenWave::sine;
  gen.channels[0].freq = 2500;
  EXPECT_EQ(genLineText(gen.channels[0], 0), "CH1 → PB0  Sine 2.5kHz · Burst ×5");
}

TEST(BoardZones, ShiftCounters) {
  sandbox::Shift595Chain chain;
  const SandboxL10n en(Lang::en);
  // These 16 bits must not show up in the text: the count of shifted bits starts again at the
  // latch, leaving the 3 that follow it.
  for (int i = 0; i < 16; ++i) chain.shiftIn(1);
  chain.latch();
  chain.shiftIn(0);
  chain.shiftIn(1);
  chain.shiftIn(1);
  EXPECT_EQ(shiftCountsText(chain, en), "shifted: 3 · latches: 1");
  EXPECT_EQ(shiftCountsText(sandbox::Shift595Chain{}, SandboxL10n(Lang::ru)), "сдвинуто: 0 · защёлок: 0");
}

TEST(BoardZones, ProbeMarks) {
  // PA9 is on the top row at x = 145; PB0 on the bottom row at x = 292.
  auto marks = probeMarks({9, 16});
  // Fatal, because the marks are indexed next.
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].pin, QPointF(145, 130));
  EXPECT_TRUE(marks[0].top);
  // A tag stands 32 away from its pin on the outer side: 130 - 32 = 98 above the top row, 226 + 32
  // = 258 below the bottom one.
  EXPECT_EQ(marks[0].tag, QPointF(145, 98));
  EXPECT_EQ(marks[1].pin, QPointF(292, 226));
  EXPECT_FALSE(marks[1].top);
  EXPECT_EQ(marks[1].tag, QPointF(292, 258));

  // Both channels on one pin: the CH2 tag moves 22 to the right.
  marks = probeMarks({10, 10});
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].tag, QPointF(166, 98));
  EXPECT_EQ(marks[1].tag, QPointF(188, 98));
  EXPECT_EQ(marks[1].pin, marks[0].pin);

  // No mark: off, a node id, a pin on neither header (PA13, PA14, PB2, PC0); a third entry is never drawn.
  for (int e : {-1, 48, 200, 13, 14, 18, 32}) EXPECT_TRUE(probeMarks({e, -1}).empty()) << e;
  // Entries number the pins 16 to a port, so 45 is 32 + 13. The mark keeps the index of its entry,
  // 1, although it is the only one returned.
  marks = probeMarks({-1, 45, 9});
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].channel, 1);
  EXPECT_EQ(marks[0].pin, QPointF(61, 226));  // PC13
  EXPECT_TRUE(probeMarks({}).empty());
}
