// The oscilloscope on a board whose pin capture is written by the test.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/scope.h"

using namespace sandbox;

namespace {

constexpr double kDiv13 = 14400;  // 200 µs/div in ticks

struct Bench {
  SignalGen gen;
  Board board{gen, Stand::scope};
  Scope scope;
  EdgeLog &pin(int p) { return board.capture->logs[static_cast<size_t>(p)]; }
  void at(int64_t t) { board.time = t; }
  void acquireAt(int64_t t) {
    board.time = t;
    scope.acquire(board);
  }
};

// Where a 50 MHz-speed rising edge at tick t crosses 1.65 V.
double crossing(int64_t t) { return static_cast<double>(t) + 8.4758 / 2.2 * 0.072 * std::log(2.0); }

std::shared_ptr<ScopeTrace> flatTrace(double lo, double hi) {
  auto t = std::make_shared<ScopeTrace>();
  t->lo[0] = std::vector<double>(kScopeSamples, lo);
  t->hi[0] = std::vector<double>(kScopeSamples, hi);
  return t;
}

}  // namespace

TEST(Scope, NewScopeDefaults) {
  Scope s;
  EXPECT_TRUE(s.channels[0].on && s.channels[1].on);
  EXPECT_EQ(s.channels[0].probe, 0);
  EXPECT_EQ(s.channels[1].probe, 1);
  EXPECT_DOUBLE_EQ(s.channels[0].voltsPerDiv(), 1.0);
  EXPECT_DOUBLE_EQ(s.channels[0].offset, 0.2);
  EXPECT_DOUBLE_EQ(s.channels[1].offset, -3.7);
  EXPECT_DOUBLE_EQ(s.divT(), kDiv13);
  EXPECT_EQ(s.mode, TrigMode::auto_);
  EXPECT_EQ(s.trigType, TrigType::edge);
  EXPECT_TRUE(s.rising);
  EXPECT_DOUBLE_EQ(s.level, 1.65);
  EXPECT_EQ(s.status, ScopeStatus::run);
  EXPECT_STREQ(statusText(s.status), "RUN");
  EXPECT_FALSE(s.trace);
  EXPECT_EQ(s.lastAcquire, -1);
  EXPECT_FALSE(s.rolling());
  s.cursorA = 7;
  s.cursorB = 2;
  EXPECT_NEAR(s.cursorDt(), 5 * 200e-6, 1e-15);
}

TEST(Scope, TriggerSitsAtTheCentreShiftedByPosition) {
  struct { double position; double leftOfCentreDivs; } cases[] = {{0, 0}, {200e-6, 1}, {-400e-6, -2}};
  for (auto &c : cases) {
    Bench b;
    b.scope.channels[1].on = false;
    b.scope.position = c.position;
    const int64_t T = 1'000'000;
    b.pin(0).add(T, true, 3);
    b.acquireAt(T + 12 * static_cast<int64_t>(kDiv13));
    ASSERT_TRUE(b.scope.trace) << c.position;
    EXPECT_EQ(b.scope.status, ScopeStatus::trigd);
    ASSERT_TRUE(b.scope.lastTrig);
    EXPECT_NEAR(*b.scope.lastTrig, crossing(T), 1e-3);
    double centre = b.scope.trace->start + 5 * kDiv13;
    EXPECT_NEAR(centre - crossing(T), c.leftOfCentreDivs * kDiv13, 1e-3) << c.position;
    // The sample just after the edge is high, the one a division before is low.
    const auto &lo = *b.scope.trace->lo[0];
    int col = static_cast<int>((crossing(T) - b.scope.trace->start) / (10 * kDiv13) * 500);
    EXPECT_GT(lo[static_cast<size_t>(col + 2)], 3.0);
    EXPECT_LT(lo[static_cast<size_t>(col - 50)], 0.3);
    ASSERT_TRUE(b.scope.trace->meas[0]);
    EXPECT_FALSE(b.scope.trace->lo[1]);
  }
}

TEST(Scope, NoEdgeAutoSweepsFreelyNormalWaitsWithTheOldTrace) {
  Bench b;
  b.acquireAt(5'000'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::auto_);
  ASSERT_TRUE(b.scope.trace);
  EXPECT_DOUBLE_EQ(b.scope.trace->start, 5'000'000 - 10 * kDiv13);
  EXPECT_EQ(b.scope.lastTake, 5'000'000);
  auto old = b.scope.trace;
  // Same board time: nothing new happened.
  b.acquireAt(5'000'000);
  EXPECT_EQ(b.scope.trace, old);
  b.scope.mode = TrigMode::normal;
  b.scope.changed();
  b.acquireAt(6'000'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
  EXPECT_EQ(b.scope.trace, old);
  // A trigger channel without a source never triggers.
  b.scope.channels[0].probe = 250;
  b.pin(0).add(6'100'000, true, 3);
  b.acquireAt(7'000'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
}

TEST(Scope, TriggersOnlyAfterThePreviousOne) {
  Bench b;
  b.scope.mode = TrigMode::normal;
  b.pin(0).add(1'000'000, true, 3);
  b.acquireAt(2'000'000);
  ASSERT_EQ(b.scope.status, ScopeStatus::trigd);
  auto first = b.scope.trace;
  b.acquireAt(2'100'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
  EXPECT_EQ(b.scope.trace, first);
  b.pin(0).add(2'050'000, false, 3);
  b.pin(0).add(2'060'000, true, 3);
  b.acquireAt(2'300'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::trigd);
  EXPECT_NEAR(*b.scope.lastTrig, crossing(2'060'000), 1e-3);
}

TEST(Scope, SingleIgnoresEdgesBeforeArmingAndStopsAfterOne) {
  Bench b;
  b.pin(0).add(1'000'000, true, 3);
  b.pin(0).add(1'010'000, false, 3);
  b.at(1'100'000);
  b.scope.single(b.board.time);
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
  b.acquireAt(1'500'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
  EXPECT_TRUE(b.scope.running);
  EXPECT_FALSE(b.scope.trace);
  b.pin(0).add(1'600'000, true, 3);
  b.pin(0).add(1'700'000, false, 3);
  b.pin(0).add(1'800'000, true, 3);
  b.acquireAt(2'000'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::stop);
  EXPECT_FALSE(b.scope.running);
  ASSERT_TRUE(b.scope.lastTrig);
  EXPECT_NEAR(*b.scope.lastTrig, crossing(1'800'000), 1e-3);
  auto kept = b.scope.trace;
  b.acquireAt(2'500'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::stop);
  EXPECT_EQ(b.scope.trace, kept);
}

TEST(Scope, RollOnlyAtSlowTimeBasesWithAutoRoll) {
  struct { int tdiv; bool autoRoll; bool rolls; } cases[] = {
      {20, true, true}, {24, true, true}, {20, false, false}, {19, true, false}};
  for (auto &c : cases) {
    Bench b;
    b.scope.tdiv = c.tdiv;
    b.scope.autoRoll = c.autoRoll;
    b.pin(0).add(180'000'000, true, 3);
    b.acquireAt(200'000'000);
    EXPECT_EQ(b.scope.rolling(), c.rolls) << c.tdiv;
    EXPECT_EQ(b.scope.status, c.rolls ? ScopeStatus::roll : ScopeStatus::trigd) << c.tdiv;
  }
}

TEST(Scope, RollGrowsFromTheRightAndSingleStopsWhenFull) {
  Bench b;
  b.scope.tdiv = 20;  // 50 ms/div
  const double div = 0.05 * 72e6;
  b.scope.mode = TrigMode::single;
  b.acquireAt(100'000'000);
  ASSERT_TRUE(b.scope.trace);
  EXPECT_EQ(b.scope.status, ScopeStatus::roll);
  b.acquireAt(100'000'000 + static_cast<int64_t>(3 * div));
  const auto &lo = *b.scope.trace->lo[0];
  EXPECT_TRUE(std::isnan(lo[0]));
  EXPECT_TRUE(std::isnan(lo[340]));
  EXPECT_FALSE(std::isnan(lo[360]));
  EXPECT_FALSE(std::isnan(lo[499]));
  EXPECT_TRUE(b.scope.persistTraces.empty());
  b.acquireAt(100'000'000 + static_cast<int64_t>(10 * div));
  EXPECT_EQ(b.scope.status, ScopeStatus::stop);
  EXPECT_FALSE(b.scope.running);
}

TEST(Scope, AverageCopiesThenWeighsUpToOneEighth) {
  Bench b;
  b.scope.channels[1].on = false;
  b.scope.level = 5;  // never crosses: Auto sweeps the last 10 divisions
  b.scope.acqMode = Acquire::average;
  int64_t t = 10'000'000;
  bool high = false;
  double expect = 0;
  auto sweep = [&](bool level, double weightWanted) {
    if (level != high) {
      b.pin(0).add(t + 1, level, 3);
      high = level;
    }
    t += 200'000;
    b.acquireAt(t);
    double v = level ? 3.3 : 0.0;
    expect = weightWanted == 1 ? v : expect + (v - expect) * weightWanted;
    const auto &lo = *b.scope.trace->lo[0];
    for (size_t j = 0; j < lo.size(); j += 97) EXPECT_NEAR(lo[j], expect, 0.05) << b.scope.avgCount;
    EXPECT_EQ(*b.scope.trace->lo[0], *b.scope.trace->hi[0]);
  };
  sweep(false, 1);
  EXPECT_EQ(b.scope.avgCount, 1);
  sweep(true, 1.0 / 2);
  sweep(true, 1.0 / 3);
  for (int k = 4; k <= 8; ++k) sweep(true, 1.0 / k);
  sweep(false, 1.0 / 8);
  sweep(false, 1.0 / 8);
  EXPECT_EQ(b.scope.avgCount, 10);
  b.scope.changed();
  EXPECT_EQ(b.scope.avgCount, 0);
  sweep(true, 1);
}

TEST(Scope, PeakKeepsAPulseBetweenSamples) {
  for (Acquire mode : {Acquire::normal, Acquire::peak}) {
    Bench b;
    b.scope.channels[1].on = false;
    b.scope.level = 5;
    b.scope.tdiv = 15;  // 1 ms/div: a column is 1440 ticks
    b.scope.acqMode = mode;
    b.pin(0).add(5'000'100, true, 3);
    b.pin(0).add(5'000'150, false, 3);  // 0.7 µs
    b.acquireAt(5'000'000 + 5 * 72'000);
    const auto &hi = *b.scope.trace->hi[0];
    double top = *std::max_element(hi.begin(), hi.end());
    if (mode == Acquire::peak) EXPECT_GT(top, 3.2);
    else EXPECT_LT(top, 0.2);
  }
}

TEST(Scope, OneSecondPersistenceKeepsAtMost64RecentSweeps) {
  Bench b;
  b.scope.persist = Persist::oneSec;
  for (int i = 1; i <= 100; ++i) b.acquireAt(i * 100'000);
  EXPECT_EQ(b.scope.persistTraces.size(), 64u);
  EXPECT_EQ(b.scope.persistTraces.back().second, 10'000'000);
  for (int i = 1; i <= 5; ++i) b.acquireAt(10'000'000 + i * 30'000'000);
  ASSERT_EQ(b.scope.persistTraces.size(), 3u);
  for (auto &e : b.scope.persistTraces) EXPECT_LE(b.scope.lastTake - e.second, 72'000'000);
  b.scope.persist = Persist::off;
  b.acquireAt(200'000'000);
  EXPECT_TRUE(b.scope.persistTraces.empty());
}

TEST(Scope, InfinitePersistenceCountsAndJoinsColumns) {
  Scope s;
  s.persist = Persist::infinite;
  // CH1 at 1 V/div with +0.2 V offset: 0 V is row round((0.2 + 4) / 8 × 200) = 105.
  auto t = std::make_shared<ScopeTrace>();
  std::vector<double> v(kScopeSamples, 0.0);
  v[10] = 2.0;  // row 155: a spike that joins its neighbours
  t->lo[0] = v;
  t->hi[0] = v;
  t->lo[0]->at(20) = NAN;
  t->hi[0]->at(20) = NAN;
  s.persistAdd(t);
  const auto &g = s.persistGrid[0];
  ASSERT_EQ(g.size(), static_cast<size_t>(kPersistCells));
  EXPECT_TRUE(s.persistGrid[1].empty());
  auto cell = [&](int col, int row) { return g[static_cast<size_t>(col * 200 + row)]; };
  EXPECT_EQ(cell(0, 105), 1);
  EXPECT_EQ(cell(0, 104), 0);
  EXPECT_EQ(cell(9, 105), 1);
  EXPECT_EQ(cell(10, 105), 1);  // joined down to the previous column's middle
  EXPECT_EQ(cell(10, 155), 1);
  EXPECT_EQ(cell(11, 130), 1);  // and the next one up to this column's middle
  EXPECT_EQ(cell(20, 105), 0);  // nothing sampled
  EXPECT_EQ(cell(21, 105), 1);
  EXPECT_EQ(cell(21, 106), 0);  // no joining across the gap
  s.persistGrid[0][static_cast<size_t>(5 * 200 + 105)] = 65534;
  s.persistAdd(t);
  s.persistAdd(t);
  EXPECT_EQ(cell(5, 105), 65535);
  EXPECT_EQ(cell(0, 105), 3);
}

TEST(Scope, InfinitePersistenceStaysInsideItsRowsOffScreen) {
  struct { double lo, hi; int first, last; } cases[] = {
      {1e300, 1e300, -1, -1},        // far above: nothing
      {-1e300, -1e300, -1, -1},      // far below: nothing
      {-INFINITY, INFINITY, 0, 199},  // the whole column
      {-50, 3.8, 0, 200 - 1},        // from below to the top line
      {3.0, 1e9, 180, 199},
  };
  for (auto &c : cases) {
    Scope s;
    s.persist = Persist::infinite;
    s.persistAdd(flatTrace(c.lo, c.hi));
    const auto &g = s.persistGrid[0];
    ASSERT_EQ(g.size(), static_cast<size_t>(kPersistCells));
    int first = -1, last = -1;
    for (int r = 0; r < 200; ++r)
      if (g[static_cast<size_t>(250 * 200 + r)]) {
        if (first < 0) first = r;
        last = r;
      }
    EXPECT_EQ(first, c.first) << c.lo << ' ' << c.hi;
    EXPECT_EQ(last, c.last) << c.lo << ' ' << c.hi;
  }
}

TEST(Scope, PulseLessThanCatchesOnlyTheGlitch) {
  Bench b;
  b.scope.channels[1].on = false;
  b.scope.mode = TrigMode::normal;
  b.scope.tdiv = 7;  // 2 µs/div
  b.scope.trigType = TrigType::pulse;
  b.scope.pulseCond = PulseCond::less;
  b.scope.pulseWidth = 10e-6;
  // 1 kHz square with one 2 µs glitch in a low half.
  const int64_t P = 72'000;
  for (int i = 0; i < 20; ++i) {
    b.pin(0).add(i * P, true, 3);
    b.pin(0).add(i * P + P / 2, false, 3);
    if (i == 7) {
      b.pin(0).add(i * P + 50'000, true, 3);
      b.pin(0).add(i * P + 50'144, false, 3);
    }
  }
  b.acquireAt(12 * P);
  ASSERT_EQ(b.scope.status, ScopeStatus::trigd);
  EXPECT_NEAR(*b.scope.lastTrig, 7 * P + 50'144, 1);
  b.acquireAt(19 * P);
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
  // Greater than 10 µs: the last whole high half.
  b.scope.pulseCond = PulseCond::greater;
  b.scope.clear();
  b.acquireAt(19 * P + 100);
  EXPECT_NEAR(*b.scope.lastTrig, 18 * P + P / 2, 1);
}

// A serial line idles for half a second between frames, longer than the trigger looks back:
// "longer than 2 ms" must still fire on the frame's start bit, in either polarity.
TEST(Scope, PulseLongerThanFiresAfterAnIdleOlderThanTheLookBack) {
  const int64_t kMsT = 72'000, frame = 600 * kMsT;
  for (bool rising : {true, false}) {
    Bench b;
    b.scope.channels[1].on = false;
    b.scope.mode = TrigMode::normal;
    b.scope.trigType = TrigType::pulse;
    b.scope.pulseCond = PulseCond::greater;
    b.scope.pulseWidth = 0.002;
    b.scope.rising = rising;
    b.pin(0).add(kMsT, rising, 3);
    for (int i = 0; i < 8; ++i) b.pin(0).add(frame + i * 7'500, (i % 2 == 0) != rising, 3);
    b.acquireAt(frame + 20 * static_cast<int64_t>(kDiv13));
    ASSERT_EQ(b.scope.status, ScopeStatus::trigd) << rising;
    EXPECT_NEAR(*b.scope.lastTrig, static_cast<double>(frame), 20) << rising;
    // The next frame half a second later fires again.
    for (int i = 0; i < 8; ++i) b.pin(0).add(frame + 500 * kMsT + i * 7'500, (i % 2 == 0) != rising, 3);
    b.acquireAt(frame + 500 * kMsT + 20 * static_cast<int64_t>(kDiv13));
    ASSERT_EQ(b.scope.status, ScopeStatus::trigd) << rising;
    EXPECT_NEAR(*b.scope.lastTrig, static_cast<double>(frame + 500 * kMsT), 20) << rising;
  }
  // Shorter than: the width of a pulse older than the look-back is unknown, so it never qualifies.
  Bench b;
  b.scope.channels[1].on = false;
  b.scope.mode = TrigMode::normal;
  b.scope.trigType = TrigType::pulse;
  b.scope.pulseCond = PulseCond::less;
  b.scope.pulseWidth = 0.002;
  b.pin(0).add(kMsT, true, 3);
  b.pin(0).add(frame, false, 3);
  b.acquireAt(frame + 20 * static_cast<int64_t>(kDiv13));
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
}

TEST(Scope, TriggerRulesOverCrossingLists) {
  Scope s;
  s.pulseWidth = 100.0 / 72e6;  // 100 ticks
  const Crossings pulses = {{0, true}, {100, false}, {200, true}, {304, false}, {400, true}, {450, false}};
  struct { PulseCond cond; bool rising; double t0, t1; std::optional<double> want; } pulseCases[] = {
      {PulseCond::greater, true, -1, 1000, 304},
      {PulseCond::less, true, -1, 1000, 450},
      {PulseCond::equal, true, -1, 1000, 304},  // 104 is within 5 %
      {PulseCond::equal, true, -1, 300, 100},
      {PulseCond::less, true, 450, 1000, std::nullopt},  // the end must lie after t0
      {PulseCond::less, false, -1, 1000, 400},           // negative pulse 304 → 400 is 96
  };
  for (auto &c : pulseCases) {
    s.pulseCond = c.cond;
    s.rising = c.rising;
    EXPECT_EQ(s.lastPulseEnd(pulses, c.t0, c.t1), c.want) << static_cast<int>(c.cond) << ' ' << c.t1;
  }
  s.rising = true;
  s.timeout = 150.0 / 72e6;
  const Crossings burst = {{0, false}, {10, true}, {100, false}, {120, true}, {500, false}};
  struct { double t0, t1; std::optional<double> want; } timeoutCases[] = {
      {0, 1000, 270}, {0, 260, std::nullopt}, {270, 1000, std::nullopt}, {-1, 165, std::nullopt}};
  for (auto &c : timeoutCases) EXPECT_EQ(s.lastTimeout(burst, c.t0, c.t1), c.want) << c.t1;

  // Runt between 1.65 and 2.5 V: low and high threshold crossings.
  const Crossings low = {{10, true}, {50, false}, {110, true}, {190, false}, {210, true}, {250, false}};
  const Crossings high = {{120, true}, {180, false}};
  s.rising = true;
  EXPECT_EQ(s.lastRunt(low, high, 0, 1000), 250);  // the full pulse 110–190 is no runt
  EXPECT_EQ(s.lastRunt(low, high, 0, 200), 50);
  EXPECT_EQ(s.lastRunt(low, high, 250, 1000), std::nullopt);
  // A negative runt: falls through the high threshold and rises back before the low one.
  const Crossings nHigh = {{10, false}, {40, true}, {100, false}, {190, true}};
  const Crossings nLow = {{120, false}, {170, true}};
  s.rising = false;
  EXPECT_EQ(s.lastRunt(nLow, nHigh, 0, 1000), 40);
}

TEST(Scope, GeneratorPinsAndSyncAreFunctionSources) {
  Bench b;
  b.gen.channels[0].on = true;  // 1 kHz square on PB0
  b.gen.channels[0].sync = true;
  b.scope.channels[0].probe = 16;
  b.scope.channels[1].probe = 100;
  b.scope.tdiv = 15;
  b.acquireAt(50 * 72'000);
  ASSERT_EQ(b.scope.status, ScopeStatus::trigd);
  for (int c = 0; c < 2; ++c) {
    const auto &m = b.scope.trace->meas[static_cast<size_t>(c)];
    ASSERT_TRUE(m && m->freq) << c;
    EXPECT_NEAR(*m->freq, 1000, 0.01);
    EXPECT_NEAR(*m->duty, 50, 0.1);
    EXPECT_NEAR(m->vpp, 3.3, 1e-9);
  }
  EXPECT_NEAR(std::fmod(*b.scope.lastTrig, 72'000), 0.288, 0.02);  // half of the 8 ns edge
  // With the output off, PB0 is the pin again: flat, never triggers.
  b.gen.channels[0].on = false;
  b.scope.clear();
  b.acquireAt(60 * 72'000);
  EXPECT_EQ(b.scope.status, ScopeStatus::auto_);
  EXPECT_FALSE(b.scope.trace->meas[0]->freq);
  EXPECT_DOUBLE_EQ(b.scope.trace->meas[1]->vpp, 0);  // SYNC of an output that is off
}

namespace {

// A node provider that records one slow square on node 200 up to the board's time, from
// tick `from` on: before it the record's first sample is held, as a bench's ring reads.
struct FakeNodes : ScopeNodes {
  int calls = 0;
  int64_t upTo = 0;
  double from = -INFINITY;
  std::vector<int> probes() override { return {200, 201}; }
  std::string nodeName(int id) override { return id == 200 ? "OUT" : "IN"; }
  std::function<double(double)> nodeSignal(Board &b, int id) override {
    ++calls;
    if (id != 200 && id != 201) return nullptr;
    upTo = b.time;
    int64_t end = upTo;
    return [end, from = from](double t) {
      t = std::max(t, from);
      return t > static_cast<double>(end) ? 0.0 : std::fmod(t, 72'000) < 36'000 ? 2.0 : 0.0;
    };
  }
  double sampledFrom(int /*id*/) override { return from; }
  double stepT() override { return 0.25; }
};

}  // namespace

TEST(Scope, NodeProbesGoThroughTheBoardsProvider) {
  Bench b;
  b.scope.channels[0].probe = 200;
  b.scope.channels[1].probe = 203;
  b.scope.tdiv = 15;
  // No provider: no source, no trace.
  b.acquireAt(10 * 72'000);
  EXPECT_FALSE(b.scope.trace->lo[0]);
  EXPECT_EQ(probeName(203), "N3");
  FakeNodes nodes;
  b.board.nodes = &nodes;
  b.scope.changed();
  b.acquireAt(20 * 72'000);
  ASSERT_TRUE(b.scope.trace->lo[0]);
  EXPECT_FALSE(b.scope.trace->lo[1]);  // 203 is not offered
  EXPECT_NEAR(*b.scope.trace->meas[0]->freq, 1000, 0.01);
  int calls = nodes.calls;
  b.acquireAt(30 * 72'000);
  EXPECT_GT(nodes.calls, calls);
  EXPECT_EQ(nodes.upTo, 30 * 72'000);
  EXPECT_EQ(nodeSource(b.board, 201, false)->step, 1.0);  // at least one tick
  EXPECT_FALSE(nodeSource(b.board, 202, false));
}

// A sweep reaching back before a node's record: blank there, measured over the record alone,
// and no trigger made of the first sample held before it.
TEST(Scope, NothingSampledBeforeANodesRecord) {
  Bench b;
  FakeNodes nodes;
  nodes.from = 72'000 * 95 + 100;  // high from here: the held level reads high before it
  b.board.nodes = &nodes;
  b.scope.channels[0].probe = 200;
  b.scope.channels[1].on = false;
  b.scope.tdiv = 18;  // 10 ms/div: a sweep of 100 ms
  b.at(72'000 * 100);
  b.scope.force(b.board);
  const ScopeTrace &tr = *b.scope.trace;
  const auto &lo = *tr.lo[0];
  const auto sampled = static_cast<size_t>(std::find_if(lo.begin(), lo.end(), [](double v) { return !std::isnan(v); }) - lo.begin());
  EXPECT_EQ(sampled, 476u);  // 95 ms of the 100 in columns of 0.2 ms, the next one straddling
  EXPECT_TRUE(std::none_of(lo.begin() + static_cast<std::ptrdiff_t>(sampled), lo.end(), [](double v) { return std::isnan(v); }));
  ASSERT_TRUE(tr.meas[0]);
  EXPECT_NEAR(tr.meas[0]->vavg, 1.0, 0.01);  // the held high level counted would give 1.95 V
  EXPECT_NEAR(*tr.meas[0]->freq, 1000, 0.01);
  // Longer than 2 ms: the square's half periods are not, and the held level is no pulse.
  b.scope.mode = TrigMode::normal;
  b.scope.trigType = TrigType::pulse;
  b.scope.pulseCond = PulseCond::greater;
  b.scope.pulseWidth = 0.002;
  b.scope.tdiv = 15;  // the search up to 5 ms before now
  b.scope.clear();
  b.acquireAt(72'000 * 101);
  EXPECT_EQ(b.scope.status, ScopeStatus::wait);
  // Where the whole sweep lies before the record, nothing is drawn or measured.
  b.scope.tdiv = 18;
  nodes.from = 72'000 * 200;
  b.scope.force(b.board);
  EXPECT_TRUE(std::all_of(b.scope.trace->lo[0]->begin(), b.scope.trace->lo[0]->end(), [](double v) { return std::isnan(v); }));
  EXPECT_FALSE(b.scope.trace->meas[0]);
}

TEST(Scope, AcCouplingSubtractsTheMeanAndShiftsTheLevel) {
  Bench b;
  b.scope.channels[1].on = false;
  b.scope.channels[0].ac = true;
  b.scope.tdiv = 15;
  b.scope.level = 0;  // counted from the mean
  for (int i = 0; i < 40; ++i) {
    b.pin(0).add(i * 72'000, true, 3);
    b.pin(0).add(i * 72'000 + 18'000, false, 3);  // 25 %
  }
  b.acquireAt(30 * 72'000);
  ASSERT_TRUE(b.scope.trace->meas[0]);
  EXPECT_NEAR(b.scope.acOffset[0], 3.3 * 0.25, 0.01);
  EXPECT_NEAR(b.scope.trace->meas[0]->vavg, 0, 0.01);
  EXPECT_NEAR(b.scope.trace->meas[0]->vpp, 3.3, 1e-9);
  EXPECT_NEAR(*b.scope.trace->meas[0]->duty, 25, 0.01);
  const auto &lo = *b.scope.trace->lo[0];
  EXPECT_LT(*std::min_element(lo.begin(), lo.end()), -0.7);
  // The next search uses level 0 + mean: it triggers on the rising edges.
  b.acquireAt(31 * 72'000 + 100);
  EXPECT_EQ(b.scope.status, ScopeStatus::trigd);
  EXPECT_NEAR(std::fmod(*b.scope.lastTrig, 72'000), 0, 1);
}

TEST(Scope, RunControlStatuses) {
  Bench b;
  b.scope.runStop(100);
  EXPECT_FALSE(b.scope.running);
  EXPECT_EQ(b.scope.status, ScopeStatus::stop);
  b.acquireAt(1000);
  EXPECT_EQ(b.scope.status, ScopeStatus::stop);
  EXPECT_FALSE(b.scope.trace);
  b.scope.force(b.board);
  EXPECT_FALSE(b.scope.trace);
  b.scope.runStop(2000);
  EXPECT_TRUE(b.scope.running);
  EXPECT_EQ(b.scope.armAt, 2000);
  EXPECT_EQ(b.scope.status, ScopeStatus::run);
  b.at(3'000'000);
  b.scope.force(b.board);
  EXPECT_EQ(b.scope.status, ScopeStatus::trigd);
  ASSERT_TRUE(b.scope.trace);
  EXPECT_DOUBLE_EQ(b.scope.trace->start, 3'000'000 - 10 * kDiv13);
  EXPECT_DOUBLE_EQ(*b.scope.lastTrig, 3'000'000 - 5 * kDiv13);
  struct { TrigMode mode; bool running; ScopeStatus want; } clears[] = {
      {TrigMode::auto_, true, ScopeStatus::run},
      {TrigMode::normal, true, ScopeStatus::wait},
      {TrigMode::single, true, ScopeStatus::wait},
      {TrigMode::auto_, false, ScopeStatus::stop},
  };
  for (auto &c : clears) {
    b.scope.mode = c.mode;
    b.scope.running = c.running;
    b.scope.clear();
    EXPECT_EQ(b.scope.status, c.want);
    EXPECT_FALSE(b.scope.trace);
    EXPECT_FALSE(b.scope.lastTrig);
  }
  b.scope.mode = TrigMode::single;
  b.scope.running = true;
  b.scope.force(b.board);
  EXPECT_EQ(b.scope.status, ScopeStatus::stop);
  EXPECT_FALSE(b.scope.running);
}

TEST(Scope, ResetExtRestoresOnlyTheSecondGroup) {
  Scope s;
  s.tdiv = 3;
  s.level = 2;
  s.trigType = TrigType::runt;
  s.persist = Persist::infinite;
  s.autoRoll = false;
  s.uartDecode = true;
  s.uartSource = 0;
  s.baud = 115200;
  s.i2cDecode = true;
  s.resetExt();
  EXPECT_EQ(s.tdiv, 3);
  EXPECT_DOUBLE_EQ(s.level, 2);
  EXPECT_EQ(s.trigType, TrigType::edge);
  EXPECT_EQ(s.persist, Persist::off);
  EXPECT_TRUE(s.autoRoll);
  EXPECT_FALSE(s.uartDecode);
  EXPECT_EQ(s.uartSource, 1);
  EXPECT_EQ(s.baud, 9600);
  EXPECT_FALSE(s.i2cDecode);
}
