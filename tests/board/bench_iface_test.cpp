#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "board/board.h"

using namespace sandbox;

namespace {

constexpr uint32_t APB2ENR = kRccBase + 0x18;

// A device model that drives PA1 high, leaves every other pin alone, and counts calls.
struct FakeExt : BoardExt {
  int resets = 0, changes = 0, advances = 0;
  int64_t lastT = -1, next = kNever;
  void reset() override { ++resets; }
  void gpioChanged() override { ++changes; }
  void advance(int64_t t) override {
    ++advances;
    EXPECT_GE(t, lastT);  // never called with a time earlier than before
    lastT = t;
  }
  int64_t nextEvent() const override { return next; }
  std::optional<bool> pinLevel(int port, int pin) override {
    if (port == 0 && pin == 1) return true;
    return std::nullopt;
  }
};

}  // namespace

TEST(BenchContract, DeviceModelCalls) {
  SignalGen gen;
  Board b(gen);
  auto fake = std::make_unique<FakeExt>();
  auto *m = fake.get();
  b.ext = std::move(fake);
  // A port's clock moves its pins' levels: the model hears of it as of a GPIO write; an RCC
  // write that moves no port's clock is no pin change.
  b.write(APB2ENR, 0x1C);
  EXPECT_EQ(m->changes, 1);
  b.write(APB2ENR, 0x101C);
  b.write(kRccBase + 0x1C, 1);
  EXPECT_EQ(m->changes, 1);
  b.write(kGpioaBase, 0x44444444);
  EXPECT_EQ(m->changes, 2);
  // PA1 floating input: the model drives it high; PA2 is left to the pull resistors.
  b.write(kGpioaBase, 0x44444844);
  b.write(kGpioaBase + 12, 0);
  uint32_t idr = *b.busRead(kGpioaBase + 8);
  EXPECT_EQ((idr >> 1) & 1, 1u);
  EXPECT_EQ((idr >> 2) & 1, 0u);  // pull-down
  // Open-drain PA1 with ODR 1 reads what the model drives.
  b.write(kGpioaBase, 0x44444464);
  b.write(kGpioaBase + 12, 2);
  EXPECT_EQ((*b.busRead(kGpioaBase + 8) >> 1) & 1, 1u);
  m->next = 777;
  EXPECT_EQ(b.nextEvent(), 777);
  int before = m->advances;
  b.advanceTo(500);
  EXPECT_EQ(m->advances, before + 2);
  b.reset();
  EXPECT_EQ(m->resets, 1);
}

TEST(BenchContract, FactoryMakesTheModelOnce) {
  static int made = 0;
  struct Counting : BoardExt {
    int resets = 0;
    void reset() override { ++resets; }
  };
  registerBenchFactory({[](Board &b) -> std::unique_ptr<BoardExt> {
                          if (b.stand != Stand::encStep) return nullptr;
                          ++made;
                          return std::make_unique<Counting>();
                        },
                        nullptr, nullptr});
  SignalGen gen;
  {
    Board leds(gen);
    EXPECT_FALSE(leds.ext);
    Board enc(gen, Stand::encStep);
    ASSERT_TRUE(enc.ext);
    EXPECT_EQ(static_cast<Counting *>(enc.ext.get())->resets, 1);  // reset by the first board reset
    enc.reset();
    EXPECT_EQ(made, 1);
    EXPECT_EQ(static_cast<Counting *>(enc.ext.get())->resets, 2);
    EXPECT_TRUE(enc.lab4Cfg);
  }
  registerBenchFactory({});
}

TEST(BenchContract, InputHookAndGeneratorOnScope) {
  SignalGen gen;
  Board b(gen, Stand::scope);
  b.write(APB2ENR, 0x1C);
  // PB0 follows generator channel 1 while it is on.
  gen.channels[0].on = true;
  b.time = 72'000 / 4;  // a quarter of a 1 kHz period: high
  EXPECT_EQ(b.idr(1) & 1, 1u);
  b.time = 3 * 72'000 / 4;
  EXPECT_EQ(b.idr(1) & 1, 0u);
  EXPECT_TRUE(b.takeHints().empty());
  // With the 50 Ω setting the pin would see 0…6.6 V: a one-time hint.
  gen.channels[0].highZ = false;
  b.idr(1);
  b.idr(1);
  auto hints = b.takeHints();
  ASSERT_EQ(hints.size(), 1u);
  EXPECT_EQ(hints[0].key, "gen-over:0");
  EXPECT_NE(hints[0].en.find("0.00…6.60 V on PB0"), std::string::npos);
  EXPECT_NE(hints[0].en.find("Imped = Load"), std::string::npos);
  // The input hook comes before the generator.
  b.inputHook = [](int port, int pin, int64_t) -> std::optional<bool> {
    if (port == 1 && pin == 0) return false;
    return std::nullopt;
  };
  b.time = 72'000 / 4;
  EXPECT_EQ(b.idr(1) & 1, 0u);
  // The CAN receive pin PA11 reads recessive on this stand.
  EXPECT_EQ((b.idr(0) >> 11) & 1, 1u);
}

namespace {

// A device model that puts `count` edges of a square wave of the given period on PA0
// from tick `start` (count −1: for ever), listing them honestly and noting how many it
// listed: a span with more than kMost of them fails instead of listing.
struct SquareExt : BoardExt {
  static constexpr int64_t kMost = 1000;
  int64_t start = 0, period = 0, count = -1;
  int64_t listed = 0;
  uint64_t drivenPins() const override { return 1; }
  uint64_t edgePins() const override { return 1; }
  std::optional<bool> pinLevel(int port, int pin) override {
    if (port != 0 || pin != 0) return std::nullopt;
    return false;
  }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override {
    if (port != 0 || pin != 0 || to <= from || to < start || count == 0) return;
    const int64_t half = period / 2;
    const int64_t first = from < start ? 0 : (from - start) / half + 1;
    int64_t last = (to - start) / half;
    if (count > 0) last = std::min(last, count - 1);
    if (last - first >= kMost) {
      ADD_FAILURE() << "asked for every edge in (" << from << ", " << to << "]";
      return;
    }
    for (int64_t k = first; k <= last; ++k) {
      out.emplace_back(start + k * half, k % 2 == 0);
      ++listed;
    }
  }
};

}  // namespace

// The next change of a pin is asked with a horizon far ahead (the idle pass asks up to
// when anything next happens, which may be never): the answer is the first edge, and the
// model is asked for about as many edges as lie before it, however far the horizon.
TEST(BenchContract, FirstEdgeCostsWhatLiesBeforeIt) {
  constexpr int64_t kMin = int64_t{60} * 72'000'000;
  struct Case {
    const char *name;
    int64_t start, period, count, from, end, want, most;
  };
  const Case cases[] = {
      {"1 kHz square, mid-period", 0, 72'000, -1, 100'000, kNever, 108'000, 8},
      {"1 kHz square, from on an edge", 0, 72'000, -1, 108'000, kNever, 144'000, 8},
      {"1 kHz square, the edge one tick on", 0, 72'000, -1, 107'999, kNever, 108'000, 8},
      {"20 kHz square", 0, 3'600, -1, 1'000'000, kNever, 1'000'800, 8},
      {"a square ten minutes on", 0, 72'000, -1, 10 * kMin, kNever, 10 * kMin + 36'000, 8},
      {"one rise ten minutes on", 10 * kMin, 2, 1, 5'000, kNever, 10 * kMin, 1},
      {"no edge at all", 0, 2, 0, 5'000, kNever, kNever, 0},
      {"the horizon before the first edge", 10 * kMin, 2, 1, 5'000, kMin, kMin, 0},
      {"a burst of 68 edges an hour on", 60 * kMin, 81'000, 68, 0, kNever, 60 * kMin, 68},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SignalGen gen;
    Board b(gen);
    auto ext = std::make_unique<SquareExt>();
    SquareExt &m = *ext;
    m.start = c.start;
    m.period = c.period;
    m.count = c.count;
    b.ext = std::move(ext);
    b.write(APB2ENR, 0x1C);
    b.write(kGpioaBase, 0x44444444);  // PA0 a floating input the model drives
    b.time = c.from;
    const uint32_t idr = *b.busRead(kGpioaBase + 8);
    m.listed = 0;
    EXPECT_EQ(b.readQuietUntil(kGpioaBase + 8, c.from, idr, c.end), c.want);
    EXPECT_LE(m.listed, c.most);
  }
}
