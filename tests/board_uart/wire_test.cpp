#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

#include "board/periph_uart.h"

using namespace sandbox;

namespace {

// The wire rules written out as plainly as possible, to hold the indexed wire against.
struct PlainWire {
  std::vector<UartFrame> frames;
  bool level(int64_t t) const {
    for (const auto &f : frames)
      if (f.start <= t && t < f.end()) {
        int64_t k = (t - f.start) / f.bitTicks;
        if (k == 0) return false;
        if (k == 9) return true;
        return (f.byte >> (k - 1)) & 1;
      }
    return true;
  }
  std::optional<int64_t> nextFall(int64_t t) const {
    int64_t prev = -1;
    for (const auto &f : frames) {
      if (f.end() <= t) {
        prev = f.end();
        continue;
      }
      if (f.start >= t && prev <= f.start) return f.start;
      for (int j = 1; j <= 8; ++j) {
        int64_t at = f.start + j * f.bitTicks;
        bool before = j - 1 == 0 ? false : (f.byte >> (j - 2)) & 1;
        bool after = (f.byte >> (j - 1)) & 1;
        if (at >= t && before && !after) return at;
      }
      prev = f.end();
    }
    return std::nullopt;
  }
};

std::vector<RxByte> raw(std::initializer_list<int> bytes) {
  std::vector<RxByte> v;
  for (int b : bytes) v.push_back({b, false});
  return v;
}

}  // namespace

TEST(UartWire, LevelsOfOneFrame) {
  UartWire w;
  EXPECT_EQ(w.end, 0);
  w.add(100, 10, 0x55);  // 0101 0101: bit 0 is 1
  EXPECT_EQ(w.end, 200);
  struct { int64_t t; bool level; } cases[] = {
      {99, true}, {100, false}, {109, false}, {110, true}, {120, false}, {130, true},
      {180, false}, {189, false}, {190, true}, {199, true}, {200, true}, {5000, true},
  };
  for (auto &c : cases) EXPECT_EQ(w.level(c.t), c.level) << c.t;
}

TEST(UartWire, NextFall) {
  UartWire w;
  w.add(0, 10, 0xFF);   // no falling edge inside the frame
  w.add(100, 10, 0x00); // back to back: the stop bit ends where the next start begins
  w.add(300, 10, 0x01); // bit 0 high, bit 1 low: a fall at 300 + 2 × 10
  struct { int64_t t; std::optional<int64_t> fall; } cases[] = {
      {0, 0}, {1, 100}, {100, 100}, {101, 300}, {300, 300}, {301, 320}, {320, 320}, {321, std::nullopt},
  };
  for (auto &c : cases) EXPECT_EQ(w.nextFall(c.t), c.fall) << c.t;
}

TEST(UartWire, MatchesThePlainRulesOnRandomWires) {
  std::mt19937 rng(7);
  for (int round = 0; round < 40; ++round) {
    UartWire w;
    PlainWire p;
    int64_t t = 0;
    bool overlap = round % 4 == 3;  // several writers on one line
    for (int i = 0; i < 30; ++i) {
      int64_t b = 1 + static_cast<int64_t>(rng() % 12);
      t += overlap ? static_cast<int64_t>(rng() % 60) : static_cast<int64_t>(rng() % 3) * 7;
      UartFrame f{t, b, static_cast<int>(rng() % 256)};
      w.add(f.start, f.bitTicks, f.byte);
      p.frames.push_back(f);
      if (!overlap) t = f.end() + static_cast<int64_t>(rng() % 2) * 5;
    }
    for (int64_t q = -3; q < t + 200; ++q) {
      ASSERT_EQ(w.level(q), p.level(q)) << "round " << round << " t " << q;
      ASSERT_EQ(w.nextFall(q), p.nextFall(q)) << "round " << round << " t " << q;
    }
    // Pruning keeps the level of every tick from the cut on.
    int64_t cut = t / 2;
    w.prune(cut);
    std::vector<UartFrame> kept;
    for (auto &f : p.frames)
      if (f.end() >= cut) kept.push_back(f);
    p.frames = kept;
    ASSERT_EQ(w.size(), kept.size()) << round;
    for (int64_t q = cut; q < t + 200; ++q) {
      ASSERT_EQ(w.level(q), p.level(q)) << "pruned, round " << round;
      ASSERT_EQ(w.nextFall(q), p.nextFall(q)) << "pruned, round " << round;
    }
  }
}

TEST(UartWire, UnsampledWireStaysBounded) {
  UartWire w;
  size_t most = 0;
  int64_t t = 0;
  for (int i = 0; i < 20000; ++i) {
    w.add(t, 625, i & 0xFF);
    w.bound(t);
    most = std::max(most, w.size());
    t += 6250;
  }
  EXPECT_LE(most, UartWire::kCap + 1);
  EXPECT_EQ(w.end, t);
  EXPECT_EQ(w.frame(w.size() - 1).byte, 19999 & 0xFF);
}

TEST(UartRx, BackToBackAtTheSameRate) {
  UartWire w;
  std::vector<RxByte> got;
  UartRx rx(&w, [&](int b, bool fe, int64_t) { got.push_back({b, fe}); });
  rx.bitTicks = 7500;
  const std::string text = "Hello, 9600!";
  int64_t t = 1000;
  for (unsigned char c : text) {
    w.add(t, 7500, c);
    t += 75000;
  }
  EXPECT_EQ(rx.nextEvent(), 1000 + 19 * 7500 / 2);
  rx.advance(t);
  EXPECT_EQ(bytesToText(got), text);
  for (auto &b : got) EXPECT_FALSE(b.frameErr);
  EXPECT_LE(w.size(), 1u);  // consumed frames are pruned
  EXPECT_EQ(rx.nextEvent(), kNever);
}

TEST(UartRx, CharacterIsDeliveredAtTheStopBitMiddle) {
  UartWire w;
  std::vector<int64_t> at;
  UartRx rx(&w, [&](int, bool, int64_t t) { at.push_back(t); });
  rx.bitTicks = 100;
  w.add(0, 100, 'A');
  rx.advance(949);
  EXPECT_TRUE(at.empty());
  rx.advance(950);
  EXPECT_EQ(at, std::vector<int64_t>{950});
  EXPECT_EQ(rx.pos, 950);
}

TEST(UartRx, GlitchIsNoStartBit) {
  UartWire w;
  int calls = 0;
  UartRx rx(&w, [&](int, bool, int64_t) { ++calls; });
  rx.bitTicks = 100;  // the sender is ten times faster: the line is high again at 50
  w.add(0, 10, 0xFF);
  rx.advance(10'000);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(rx.pos, 50);
}

TEST(UartRx, OffReceiverSkipsWhatWasSent) {
  UartWire w;
  int calls = 0;
  UartRx rx(&w, [&](int, bool, int64_t) { ++calls; });
  w.add(0, 100, 0x03);  // its only inner fall, at 300, is before the receiver turns on
  rx.bitTicks = 0;
  rx.advance(500);
  EXPECT_EQ(rx.pos, 500);
  EXPECT_EQ(rx.nextEvent(), kNever);
  rx.bitTicks = 100;
  rx.advance(5000);
  EXPECT_EQ(calls, 0);
}

TEST(UartRx, SlowSenderGivesFramingErrors) {
  UartWire w;
  std::vector<RxByte> got;
  UartRx rx(&w, [&](int b, bool fe, int64_t) { got.push_back({b, fe}); });
  rx.bitTicks = 7500;
  w.add(0, 67500, 'H');  // 1067 Bd against 9600: the start bit outlasts the whole character
  rx.advance(700'000);
  ASSERT_FALSE(got.empty());
  EXPECT_EQ(got[0].byte, 0);
  EXPECT_TRUE(got[0].frameErr);
  EXPECT_EQ(bytesToText({got[0]}), "\uFFFD");
}

TEST(UartText, BitTicksForBaud) {
  struct { int64_t baud, ticks; } cases[] = {{9600, 7500}, {19200, 3750}, {115200, 625}, {4800, 15000},
                                             {57600, 1250}, {1, 72'000'000}, {0, 0}, {-5, 0}};
  for (auto &c : cases) EXPECT_EQ(bitTicksForBaud(c.baud), c.ticks) << c.baud;
}

TEST(UartText, BytesToText) {
  struct { std::vector<RxByte> in; const char *out; } cases[] = {
      {raw({'A', 13, 10, 1}), "A\n·"},
      {raw({9, 'x', 127}), "\tx\x7f"},
      {raw({0xD0, 0x9F, 0xD1, 0x80, 0xD0, 0xB8}), "При"},
      {raw({0xD0, 1, 0x9F}), "\uFFFD·\uFFFD"},           // a control byte splits a character
      {raw({0xD0, 13, 0x9F}), "П"},                      // CR does not end the run
      {raw({0xC3, 'A'}), "\uFFFDA"},
      {raw({0xE2, 0x82, 'x'}), "\uFFFDx"},               // a cut sequence is one replacement
      {raw({0xF0, 0x9F, 0x98, 0x80}), "\U0001F600"},
      {raw({0xED, 0xA0, 0x80}), "\uFFFD\uFFFD\uFFFD"},   // no surrogates
      {raw({0xC0, 0xAF}), "\uFFFD\uFFFD"},               // no overlong forms
      {raw({0x80, 0xFF}), "\uFFFD\uFFFD"},
      {{{'o', false}, {'k', true}, {'!', false}}, "o\uFFFD!"},
      {raw({0, 8, 11, 12, 14, 31}), "······"},
      {{}, ""},
  };
  for (auto &c : cases) EXPECT_EQ(bytesToText(c.in), c.out) << c.out;
}
