#include <gtest/gtest.h>

#include "board/board.h"

using namespace sandbox;

TEST(EdgeLog, AddRules) {
  EdgeLog l;
  l.add(10, true, 2);
  l.add(10, true, 2);  // same level: one entry
  EXPECT_EQ(l.size(), 1u);
  l.add(20, false, 2);
  l.add(30, true, 2);
  l.add(20, true, 2);  // earlier than the last entry: later entries go first, entries at 20 stay
  ASSERT_EQ(l.size(), 3u);
  EXPECT_EQ(l.times, (std::vector<int64_t>{10, 20, 20}));
  EXPECT_TRUE(l.levelAt(20));  // two changes at one tick: the later one holds
  EXPECT_FALSE(l.levelAt(9.5));
  EXPECT_TRUE(l.levelAt(10));
  EXPECT_TRUE(l.levelAt(1e12));
}

TEST(EdgeLog, OverflowDropsOldestBlock) {
  EdgeLog l;
  for (int i = 0; i < 16385; ++i) l.add(i, i % 2 == 0, 2);
  EXPECT_EQ(l.size(), 16385u - 4096u);
  EXPECT_EQ(l.times.front(), 4096);
  EXPECT_EQ(l.initial, false);  // entry 4095 was a low level
  EXPECT_FALSE(l.levelAt(4095.5));
  EXPECT_TRUE(l.levelAt(4096));
}

TEST(PinCaptureBoard, UartFrameAndReset) {
  SignalGen gen;
  Board b(gen, Stand::scope);
  ASSERT_TRUE(b.capture);
  for (auto &l : b.capture->logs) EXPECT_EQ(l.size(), 0u);  // unclocked ports log low = initial
  auto &l = b.capture->logs[9];
  l.add(0, true, 3);  // idle-high line
  b.captureUart(9, 100, 10, 0x55);
  l.times.erase(l.times.begin());
  l.levels.erase(l.levels.begin());
  l.drives.erase(l.drives.begin());
  // 0x55 LSB first: start 0, 1,0,1,0,1,0,1,0, stop 1: every bit changes.
  ASSERT_EQ(l.size(), 10u);
  EXPECT_FALSE(l.levels[0]);
  EXPECT_EQ(l.times[0], 100);
  EXPECT_EQ(l.drives[0], 3);
  b.write(kRccBase + 0x18, 1u << 4);  // port C clocked: PC13 is pulled up by the LED
  auto &pc13 = b.capture->logs[2 * 16 + 13];
  ASSERT_EQ(pc13.size(), 1u);
  EXPECT_TRUE(pc13.last());
}

TEST(PinCaptureBoard, NoCaptureOnLeds) {
  SignalGen gen;
  Board b(gen);
  EXPECT_FALSE(b.capture);
  b.captureUart(9, 0, 10, 0x55);  // nothing, no crash
  b.captureEdges(0, 0, {{1, true}});
  b.enableCapture();
  ASSERT_TRUE(b.capture);
  b.write(kRccBase + 0x18, 0x1C);
  b.write(kGpioaBase, 0x44444442);
  b.time = 500;
  b.write(kGpioaBase + 12, 1);
  EXPECT_EQ(b.capture->logs[0].times, (std::vector<int64_t>{500}));
}
