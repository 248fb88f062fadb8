// Signal sources, measurements, the UART decoder and the small texts of the scope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "board/scope.h"

using namespace sandbox;

namespace {

constexpr double kTps = 72'000'000.0;

// A pin log of a square wave: `periods` periods of `period` ticks, high for `high` ticks.
EdgeLog square(int64_t t0, int64_t period, int64_t high, int periods, int drive = 3) {
  EdgeLog log;
  log.clear(false);
  for (int i = 0; i < periods; ++i) {
    log.add(t0 + i * period, true, drive);
    log.add(t0 + i * period + high, false, drive);
  }
  return log;
}

// A pin log of one 8N1 byte at `bit` ticks per bit, LSB first, starting at t0.
void uartByte(EdgeLog &log, int64_t t0, int64_t bit, int byte) {
  log.add(t0, false, 3);
  for (int j = 0; j < 8; ++j) log.add(t0 + (j + 1) * bit, (byte >> j) & 1, 3);
  log.add(t0 + 9 * bit, true, 3);
}

}  // namespace

TEST(ScopeTexts, ProbeNames) {
  struct { int id; const char *name; } cases[] = {
      {0, "PA0"}, {12, "PA12"}, {16, "PB0"}, {45, "PC13"}, {47, "PC15"},
      {100, "SYNC1"}, {101, "SYNC2"}, {200, "N0"}, {203, "N3"},
  };
  for (auto &c : cases) EXPECT_EQ(probeName(c.id), c.name) << c.id;
}

TEST(ScopeTexts, ProbeChoicesLeaveOutTheDebugPins) {
  const auto &v = probeChoices();
  ASSERT_EQ(v.size(), 13u + 1 + 16 + 3 + 2);
  EXPECT_EQ(v[12], 12);
  EXPECT_EQ(v[13], 15);
  EXPECT_EQ(v[14], 16);
  EXPECT_EQ(v.back(), 101);
  for (int id : v) EXPECT_TRUE(id != 13 && id != 14);
}

TEST(ScopeTexts, FormatSi) {
  const double nan = std::nan("");
  struct { double v; const char *unit; int digits; const char *text; } cases[] = {
      {2e-4, "s", 3, "200µs"},     {1.65, "V", 3, "1.65V"},   {1000, "Hz", 3, "1kHz"},
      {-0.0123, "V", 3, "-12.3mV"}, {999.96, "Hz", 3, "1000Hz"}, {0, "V", 3, "0V"},
      {nan, "V", 3, "****"},        {INFINITY, "s", 3, "****"}, {-INFINITY, "s", 3, "****"},
      {2.5e-8, "s", 3, "25ns"},     {72e6, "Hz", 3, "72MHz"},   {3e12, "Hz", 3, "3000GHz"},
      {1e-15, "s", 3, "0ps"},   {1.2345, "V", 2, "1.2V"},   {0.5, "", 3, "500m"},
      {1.5, "V", 1, "2V"},
  };
  for (auto &c : cases) EXPECT_EQ(formatSi(c.unit, c.v, c.digits), c.text) << c.v;
}

TEST(ScopeTexts, UartByteText) {
  struct { int v; bool ascii; const char *text; } cases[] = {
      {32, true, "␣"}, {65, true, "A"}, {126, true, "~"}, {13, true, "\\r"}, {10, true, "\\n"},
      {0, true, "00"}, {127, true, "7F"}, {0xA5, true, "A5"}, {65, false, "41"}, {13, false, "0D"},
  };
  for (auto &c : cases) EXPECT_EQ(uartByteText(c.v, c.ascii), c.text) << c.v;
}

TEST(DigSrc, RiseTimeFollowsPinSpeedAndBandwidth) {
  // A pull-up's rise (R·C = 72 ticks, 1 µs) keeps its own 2.2·R·C whatever the pin's speed.
  struct { int drive; bool bw; double ns; } cases[] = {
      {1, false, 25.16}, {1, true, 30.52}, {2, false, 125.03}, {0, false, 125.03}, {3, false, 8.48},
      {pullDrive({72, 0.7}), false, 2200.0}, {pullDrive({72, 0.5}), true, 2200.07},
  };
  for (auto &c : cases) {
    EdgeLog log;
    log.clear(false);
    log.add(1000, true, c.drive);
    DigSrc src(log, c.bw);
    auto r = src.rise(0, 2000);
    ASSERT_TRUE(r);
    EXPECT_NEAR(*r / 0.072, c.ns, 0.01) << c.drive << ' ' << c.bw;
    // The curve itself crosses 10 % and 90 % that far apart.
    auto t10 = src.lastCross(true, 0, 2000, 0.33), t90 = src.lastCross(true, 0, 2000, 2.97);
    ASSERT_TRUE(t10 && t90);
    EXPECT_NEAR((*t90 - *t10) / 0.072, c.ns * std::log(9.0) / 2.2, 0.01);
  }
}

TEST(DigSrc, PullUpRiseReachesItsShareAtTheLoggedTick) {
  // The model turned the level high at 1000, 70 % (or 50 %) of the way up: the curve set out
  // τ·ln(1 / 0.3) (or τ·ln 2) before, not before the fall it follows.
  for (double share : {0.7, 0.5}) {
    EdgeLog log;
    log.clear(true);
    log.add(800, false, 3);
    log.add(1000, true, pullDrive({72, share}));
    DigSrc src(log, false);
    const double lead = 72 * std::log(1 / (1 - share));
    EXPECT_NEAR(src.volts(1000), 3.3 * share, 0.01) << share;
    EXPECT_NEAR(src.volts(1000 - lead), 0, 0.01) << share;
    EXPECT_NEAR(src.volts(1000 - lead / 2), 3.3 * (1 - std::exp(-lead / 2 / 72)), 0.01) << share;
    auto mid = src.lastCross(true, 0, 2000, 1.65);
    ASSERT_TRUE(mid);
    EXPECT_NEAR(*mid, 1000 - lead + 72 * std::log(2.0), 0.05) << share;
    EXPECT_EQ(src.crossings(900, 2000, 1.65).size(), 1u);
    ASSERT_TRUE(src.riseAt(*mid, 0, 2000));  // timed at the middle, before the logged tick
    EXPECT_NEAR(*src.riseAt(*mid, 0, 2000) / 0.072, 2200, 0.1);
  }
  // A fall just before: the rise sets out from it, no earlier.
  EdgeLog log;
  log.clear(true);
  log.add(980, false, 3);
  log.add(1000, true, pullDrive({72, 0.7}));
  DigSrc src(log, false);
  EXPECT_NEAR(src.volts(990), 3.3 * (1 - std::exp(-10 / 72.0)), 0.05);
}

// DigSrc walks its log once for the edges through a band: the same edges at the same ticks
// as the three levels' crossings sorted together, on fast and slow pins, pull-up rises that
// a fall cuts short, windows that open inside the band, levels off the rails and a log long
// enough for a level's crossings to reach their cap.
TEST(DigSrc, EdgesAreTheThreeLevelsCrossingsSorted) {
  uint64_t seed = 12345;
  auto next = [&seed](int64_t lo, int64_t hi) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    return lo + static_cast<int64_t>((seed >> 33) % static_cast<uint64_t>(hi - lo + 1));
  };
  struct Log {
    const char *name;
    EdgeLog log;
    bool bw;
  };
  std::vector<Log> logs;
  {
    // SCK at 9 MHz past the crossings' cap (entries laid down directly, beyond a log's own).
    // Every fifth pulse a slow 2-tick one that stops short of the top: the top level's
    // crossings reach the cap later than the others'.
    Log l{"a 9 MHz clock of 50000 edges", {}, false};
    l.log.clear(false);
    for (int i = 0; i < 50000; ++i) {
      const bool runt = i % 10 == 0;
      l.log.times.push_back(1000 + 4 * i - (i % 10 == 1 ? 2 : 0));
      l.log.levels.push_back(i % 2 == 0);
      l.log.drives.push_back(runt ? 2 : 3);
    }
    logs.push_back(std::move(l));
  }
  for (bool bw : {false, true}) {
    Log l{bw ? "a slow pin, 20 MHz bandwidth" : "a slow pin", {}, bw};
    l.log.clear(true);
    int64_t t = 500;
    for (int i = 0; i < 3000; ++i) l.log.add(t += next(1, 60), i % 2 == 1, static_cast<int>(next(0, 3)));
    logs.push_back(std::move(l));
  }
  {
    Log l{"pull-up rises cut short by falls", {}, false};
    l.log.clear(false);
    int64_t t = 300;
    for (int i = 0; i < 1500; ++i) {
      l.log.add(t += next(20, 400), true, pullDrive({static_cast<double>(next(10, 200)), next(0, 1) ? 0.7 : 0.5}));
      l.log.add(t += next(5, 300), false, 1);
    }
    logs.push_back(std::move(l));
  }
  struct Band {
    double level, half;
  } bands[] = {{1.65, 1.32}, {1.65, 0}, {2.9, 0.6}, {0.5, 0.3}, {1.2, 0.9}};
  for (const Log &l : logs) {
    DigSrc src(l.log, l.bw);
    const double first = static_cast<double>(l.log.times.front()), last = static_cast<double>(l.log.times.back());
    const double windows[][2] = {{0, last + 1000},
                                 {first + 2.5, last - 1000},
                                 {(first + last) / 2, (first + last) / 2 + 5000.25},
                                 {last + 10, last + 2000}};
    for (const Band &b : bands)
      for (const auto &w : windows) {
        const Crossings walked = src.edges(w[0], w[1], b.level, b.half);
        const Crossings sorted = src.Src::edges(w[0], w[1], b.level, b.half);
        ASSERT_EQ(walked.size(), sorted.size()) << l.name << " " << b.level << "±" << b.half << " from " << w[0];
        for (size_t i = 0; i < walked.size(); ++i) {
          ASSERT_EQ(walked[i].t, sorted[i].t) << l.name << " " << i;
          ASSERT_EQ(walked[i].rising, sorted[i].rising) << l.name << " " << i;
        }
      }
  }
}

TEST(DigSrc, ShortGlitchNeverReachesFullHeight) {
  EdgeLog log;
  log.clear(false);
  log.add(1000, true, 0);
  log.add(1001, false, 0);  // 14 ns later on a 125 ns pin
  DigSrc src(log, false);
  double peak = src.volts(1001);
  EXPECT_GT(peak, 0.4);
  EXPECT_LT(peak, 1.0);
  EXPECT_LT(src.volts(1001.5), peak);  // the fall starts from the partly risen value
  EXPECT_TRUE(src.crossings(0, 5000, 1.65).empty());
  EXPECT_EQ(src.crossings(0, 5000, 0.3).size(), 2u);
}

TEST(DigSrc, LevelsOutsideTheSwingNeverCross) {
  EdgeLog log = square(1000, 72000, 36000, 5);
  DigSrc src(log, false);
  for (double L : {0.0, -1.0, 3.3, 4.0}) {
    EXPECT_TRUE(src.crossings(0, 1e6, L).empty()) << L;
    EXPECT_FALSE(src.lastCross(true, 0, 1e6, L)) << L;
  }
  EXPECT_EQ(src.crossings(0, 1e6, 1.65).size(), 10u);
}

TEST(DigSrc, EmptyLogIsAFlatLine) {
  EdgeLog log;
  log.clear(true);
  DigSrc src(log, false);
  EXPECT_DOUBLE_EQ(src.volts(123), 3.3);
  SrcStats s = src.stats(0, 1000);
  EXPECT_DOUBLE_EQ(s.mean, 3.3);
  EXPECT_DOUBLE_EQ(s.min, 3.3);
  EXPECT_TRUE(src.crossings(0, 1000, 1.65).empty());
  EXPECT_FALSE(src.rise(0, 1000));
}

TEST(DigSrc, StatsTakeEdgesAsInstant) {
  EdgeLog log;
  log.clear(false);
  log.add(100, true, 3);
  log.add(400, false, 3);
  log.add(1000, true, 3);  // at the window's end: does not count
  DigSrc src(log, false);
  SrcStats s = src.stats(0, 1000);
  EXPECT_NEAR(s.mean, 3.3 * 0.3, 1e-12);
  EXPECT_DOUBLE_EQ(s.max, 3.3);
  EXPECT_DOUBLE_EQ(s.min, 0);
  SrcStats high = src.stats(150, 350);
  EXPECT_DOUBLE_EQ(high.mean, 3.3);
  EXPECT_DOUBLE_EQ(high.min, 3.3);
}

TEST(ScopeMeasure, KiloHertzSquareOverWholePeriods) {
  // 1 kHz, 50 %: 72,000 ticks per period; the window holds exactly 5 periods.
  EdgeLog log = square(72000, 72000, 36000, 8);
  DigSrc src(log, false);
  double t0 = 72000 - 100, t1 = t0 + 5 * 72000;
  SrcStats st = src.stats(t0, t1);
  ScopeMeas m = Scope::measure(src, t0, t1, st.mean, st.max, st.min, 0);
  ASSERT_TRUE(m.freq && m.period && m.widthPos && m.widthNeg && m.duty && m.rise);
  EXPECT_NEAR(*m.freq, 1000, 1e-6);
  EXPECT_NEAR(*m.period, 1e-3, 1e-12);
  EXPECT_NEAR(*m.widthPos, 5e-4, 1e-12);
  EXPECT_NEAR(*m.widthNeg, 5e-4, 1e-12);
  EXPECT_NEAR(*m.duty, 50, 1e-6);
  EXPECT_DOUBLE_EQ(m.vpp, 3.3);
  EXPECT_NEAR(m.vavg, 1.65, 1e-3);
  EXPECT_NEAR(*m.rise, 8.48e-9, 1e-11);
}

TEST(ScopeMeasure, FlatOrNearlyFlatGivesOnlyLevels) {
  FnSrc flat([](double) { return 1.2; }, 100, false);
  FnSrc ripple([](double t) { return 1.2 + 0.02 * std::sin(t / 1000); }, 100, false);
  for (const Src *s : {static_cast<const Src *>(&flat), static_cast<const Src *>(&ripple)}) {
    SrcStats st = s->stats(0, 1e6);
    ScopeMeas m = Scope::measure(*s, 0, 1e6, st.mean, st.max, st.min, 0);
    EXPECT_LE(m.vpp, 0.05);
    EXPECT_NEAR(m.vavg, 1.2, 1e-3);
    EXPECT_FALSE(m.freq || m.period || m.widthPos || m.widthNeg || m.duty || m.rise);
  }
}

TEST(ScopeMeasure, OneRisingCrossingHasNoPeriod) {
  EdgeLog log = square(1000, 72000, 36000, 1);
  DigSrc src(log, false);
  SrcStats st = src.stats(0, 200000);
  ScopeMeas m = Scope::measure(src, 0, 200000, st.mean, st.max, st.min, 0);
  EXPECT_FALSE(m.freq || m.period || m.duty);
  ASSERT_TRUE(m.widthPos);
  EXPECT_NEAR(*m.widthPos, 0.5e-3, 1e-9);
}

// A 1 kHz drain-like wave: 0 V while on, a spike and 10 V after switch-off, then a shelf
// on the middle level with noise on it (the back-EMF of a motor) until the next switch-on.
double drainLike(double t) {
  const double period = 72000;
  const double x = std::fmod(t, period);
  if (x < 36000) return 0.0;
  if (x < 36720) return 12.0;  // the flyback spike, 10 µs
  if (x < 50000) return 10.0;
  // Middle of the 0 … 12 V span, wobbling across it every few ticks.
  return 6.0 + 0.3 * std::sin(x / 37.0) + 0.2 * std::sin(x / 11.0);
}

TEST(ScopeMeasure, AShelfOnTheMiddleLevelMakesNoEdges) {
  FnSrc src(drainLike, 36, false);
  const double t0 = 1000, t1 = t0 + 10 * 72000;
  SrcStats st = src.stats(t0, t1);
  ScopeMeas m = Scope::measure(src, t0, t1, st.mean, st.max, st.min, 0);
  ASSERT_TRUE(m.freq && m.period && m.widthPos && m.duty);
  EXPECT_NEAR(*m.freq, 1000, 1);
  // High from switch-off to switch-on: the shelf counts as high, its noise as nothing.
  EXPECT_NEAR(*m.widthPos, 0.5e-3, 5e-6);
  EXPECT_NEAR(*m.duty, 50, 1);
  // Instant edges of a sampled function are no rise time to show.
  EXPECT_FALSE(m.rise);
}

// An I2C clock through a pull-up and a bus capacitance: idle at the rail, then 20 clocks of
// 525 ticks (137 kHz), each 200 ticks low and then rising with τ = 240 ticks to ≈ 2.45 V
// only, and after the last one a rise back to the rail.
double rcClock(double t) {
  constexpr double kT0 = 20000, kPeriod = 525, kLow = 200, kTau = 240;
  const double x = t - kT0;
  if (x < 0) return 3.3;
  const double p = x >= 20 * kPeriod ? x - 19 * kPeriod : std::fmod(x, kPeriod);
  return p < kLow ? 0.04 : 0.04 + 3.26 * (1 - std::exp(-(p - kLow) / kTau));
}

// A bus read in a loop: the same clocks in bursts of 20, each burst followed by an idle
// stretch at the rail (the STOP and the next START), one every 15,000 ticks.
double rcBursts(double t) {
  constexpr double kEvery = 15000;
  const double x = std::fmod(t, kEvery);
  return rcClock(x + 20000 - 1000);
}

// Pulses that cross the middle level but never reach the band of the window's swing are
// timed in a band of their own; a window that swings rail to rail or holds the shelf of a
// single cycle keeps to the usual band (one cycle: no period).
TEST(ScopeMeasure, PulsesShortOfTheRailAreTimedInTheirOwnBand) {
  struct Case {
    const char *what;
    double (*fn)(double);
    double t0, t1;
    std::optional<double> freq;
  } cases[] = {
      {"RC clock under an idle line", rcClock, 10000, 40000, 72e6 / 525},
      {"RC clock, the window inside the clocks", rcClock, 21000, 29000, 72e6 / 525},
      {"RC clock, its last clock and the idle line", rcClock, 30000, 40000, std::nullopt},
      {"RC clock in bursts with idle highs between", rcBursts, 500, 500 + 4 * 15000, 72e6 / 525},
      {"RC clock in bursts, ten of them", rcBursts, 0, 10 * 15000, 72e6 / 525},
      {"one drain cycle with its shelf", drainLike, 1000, 1000 + 72000, std::nullopt},
  };
  for (const Case &c : cases) {
    FnSrc src(c.fn, 4, false);
    SrcStats st = src.stats(c.t0, c.t1);
    ScopeMeas m = Scope::measure(src, c.t0, c.t1, st.mean, st.max, st.min, 0);
    EXPECT_EQ(m.freq.has_value(), c.freq.has_value()) << c.what;
    if (!c.freq || !m.freq) continue;
    EXPECT_NEAR(*m.freq, *c.freq, *c.freq * 0.002) << c.what;
    ASSERT_TRUE(m.widthPos && m.widthNeg && m.duty) << c.what;
    EXPECT_NEAR(*m.widthPos + *m.widthNeg, *m.period, *m.period * 1e-9) << c.what;
  }
}

// A noisy comparator's output: a 20 Hz square whose edges chatter for a while.
double chatter(double t) {
  const double p = std::fmod(t, 3.6e6) / 3.6e6;
  const double n = std::sin(t * 0.0137) * std::sin(t * 0.00071);
  const bool high = p < 0.5 ? (p > 0.02 || n > 0.3) : (p < 0.52 && n < -0.3);
  return high ? 11.95 : -11.95;
}

bool sameCrossings(const Crossings &a, const Crossings &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].t != b[i].t || a[i].rising != b[i].rising) return false;
  return true;
}

// The generator's pin under an AM of 80 % and under a linear sweep, as the scope stand reads them.
double amPin(double t) {
  static const GenChannel g = [] {
    GenChannel c;
    c.on = true;
    c.wave = GenWave::sine;
    c.freq = 10000;
    c.mode = GenMode::mod;
    c.modType = ModType::am;
    c.modFreq = 500;
    c.amDepth = 80;
    return c;
  }();
  return g.pinVolts(t);
}
double sweptPin(double t) {
  static const GenChannel g = [] {
    GenChannel c;
    c.on = true;
    c.wave = GenWave::square;
    c.mode = GenMode::sweep;
    c.sweepStart = 1000;
    c.sweepStop = 20000;
    c.sweepTime = 0.01;
    return c;
  }();
  return g.pinVolts(t);
}

// One source asked in turn for edges, middle crossings and another band over one window, then
// over other windows and back, finds exactly what a fresh source finds for each search alone;
// so does one that hands out its samples many ticks at once.
TEST(FnSrc, SearchesSharingAWindowFindWhatEachFindsAlone) {
  struct Case {
    const char *what;
    double (*fn)(double);
    double step;
    double t0, t1;
  } cases[] = {
      {"RC clock under an idle line", rcClock, 4, 10000, 40000},
      {"RC clock in bursts", rcBursts, 4, 0, 10 * 15000},
      {"drain with its shelf", drainLike, 36, 1000, 1000 + 72000},
      {"chattering comparator, 20 000 samples", chatter, 144, 0, 14.4e6},
      {"chattering comparator, a short window", chatter, 144, 1.79e6, 1.81e6},
      {"AM carrier", amPin, 7200.0 / 64, 0, 720000},
      {"AM carrier, another window", amPin, 7200.0 / 64, 123456.5, 123456.5 + 72000},
      {"swept square", sweptPin, 72e6 / 20000 / 64, 0, 720000},
  };
  for (const Case &c : cases) {
    FnSrc shared(c.fn, c.step, false);
    // A source that hands out many ticks at once, as a circuit's record does.
    FnSrc batched(c.fn, c.step, false);
    batched.many = [f = c.fn](const double *ts, double *out, int n) {
      for (int i = 0; i < n; ++i) out[i] = f(ts[i]);
    };
    const SrcStats st = FnSrc(c.fn, c.step, false).stats(c.t0, c.t1);
    const SrcStats bst = batched.stats(c.t0, c.t1);
    EXPECT_TRUE(bst.mean == st.mean && bst.max == st.max && bst.min == st.min) << c.what;
    const double L = (st.max + st.min) / 2, half = 0.4 * (st.max - st.min);
    const double mid = (c.t0 + c.t1) / 2;
    struct Ask {
      double t0, t1, level, half;  // half < 0: crossings
    } asks[] = {
        {c.t0, c.t1, L, half},       {c.t0, c.t1, L, -1},          {c.t0, c.t1, L + half / 2, half / 4},
        {c.t0, mid, L, -1},          {c.t0, c.t1, L - half / 2, -1}, {mid, c.t1, L, half},
        {c.t0, c.t1, L, half},
    };
    for (const Ask &a : asks) {
      FnSrc alone(c.fn, c.step, false);
      const bool band = a.half >= 0;
      const Crossings got = band ? shared.edges(a.t0, a.t1, a.level, a.half) : shared.crossings(a.t0, a.t1, a.level);
      const Crossings want = band ? alone.edges(a.t0, a.t1, a.level, a.half) : alone.crossings(a.t0, a.t1, a.level);
      EXPECT_TRUE(sameCrossings(got, want)) << c.what << " from " << a.t0 << " to " << a.t1 << " at " << a.level
                                            << (band ? " (band)" : "");
      const Crossings many =
          band ? batched.edges(a.t0, a.t1, a.level, a.half) : batched.crossings(a.t0, a.t1, a.level);
      EXPECT_TRUE(sameCrossings(many, want)) << c.what << " from " << a.t0 << " to " << a.t1 << " at " << a.level
                                             << (band ? " (band)" : "") << ", many at once";
    }
    FnSrc one(c.fn, c.step, false);
    // Asked first for another window's statistics and refinements, then for this window's
    // as a sweep asks them (the trace's offset, then the figures).
    (void)one.stats(c.t0, mid);
    (void)one.crossings(c.t0, mid, L + half / 2);
    (void)one.stats(c.t0, c.t1);
    const ScopeMeas m = Scope::measure(one, c.t0, c.t1, st.mean, st.max, st.min, 0);
    // The same figures from a source that samples afresh for every search.
    struct Fresh : Src {
      double (*fn)(double);
      double step;
      double volts(double t) const override { return fn(t); }
      Crossings crossings(double t0, double t1, double level) const override {
        return FnSrc(fn, step, false).crossings(t0, t1, level);
      }
      Crossings edges(double t0, double t1, double level, double half) const override {
        return FnSrc(fn, step, false).edges(t0, t1, level, half);
      }
      std::optional<double> lastCross(bool r, double t0, double t1, double level) const override {
        return FnSrc(fn, step, false).lastCross(r, t0, t1, level);
      }
      SrcStats stats(double t0, double t1) const override { return FnSrc(fn, step, false).stats(t0, t1); }
      std::optional<double> rise(double t0, double t1) const override { return FnSrc(fn, step, false).rise(t0, t1); }
      std::optional<double> riseAt(double t, double t0, double t1) const override {
        return FnSrc(fn, step, false).riseAt(t, t0, t1);
      }
      double resolution() const override { return step; }
    } fresh;
    fresh.fn = c.fn;
    fresh.step = c.step;
    const ScopeMeas f = Scope::measure(fresh, c.t0, c.t1, st.mean, st.max, st.min, 0);
    EXPECT_EQ(m.freq, f.freq) << c.what;
    EXPECT_EQ(m.period, f.period) << c.what;
    EXPECT_EQ(m.widthPos, f.widthPos) << c.what;
    EXPECT_EQ(m.widthNeg, f.widthNeg) << c.what;
    EXPECT_EQ(m.duty, f.duty) << c.what;
    EXPECT_EQ(m.rise, f.rise) << c.what;
  }
}

// Period, widths and duty come from the same cycles, so the widths add up to the period and
// the duty stays within 0–100 % on signals whose cycles differ: bytes with idle line between
// them, a PWM whose duty moves, a sweep, bursts.
TEST(ScopeMeasure, TimingFiguresShareTheirCycles) {
  struct Case {
    const char *name;
    EdgeLog log;
    double t0, t1;
    double period, widthPos, duty;  // expected; duty within 1e-6 %
  };
  std::vector<Case> cases;
  {
    // 0x55 at 9600 Bd once every 6 ms: the in-frame cycles are two bits, one up, one down.
    EdgeLog log;
    log.clear(true);
    for (int k = 0; k < 8; ++k) uartByte(log, 72000 + k * 432000, 7500, 0x55);
    cases.push_back({"uart55", log, 36000, 36000 + 20 * 72000.0, 15000 / kTps, 7500 / kTps, 50});
  }
  {
    // 1 kHz PWM whose high time steps 10 %, 20 % … 90 % and back: the mean duty, 50 %.
    EdgeLog log;
    log.clear(false);
    const int steps[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4};
    for (int i = 0; i < 20; ++i) {
      log.add(1000 + i * 72000, true, 3);
      log.add(1000 + i * 72000 + steps[i] * 7200, false, 3);
    }
    // The window holds the cycles from the 3rd rise to the 19th: duties 3…9…3…2 average out.
    double sum = 0;
    for (int i = 2; i < 18; ++i) sum += steps[i] * 10;
    cases.push_back({"pwm", log, 1000 + 2 * 72000 - 500, 1000 + 18 * 72000 + 500, 1e-3, sum / 16 * 1e-5, sum / 16});
  }
  {
    // A sweep: symmetric cycles lengthening 2 % each, the window holding 30 of them.
    EdgeLog log;
    log.clear(false);
    double t = 1000, p = 7200;
    for (int i = 0; i < 40; ++i) {
      log.add(static_cast<int64_t>(t), true, 3);
      log.add(static_cast<int64_t>(t + p / 2), false, 3);
      t += p;
      p = std::round(p * 1.02 / 2) * 2;
    }
    cases.push_back({"sweep", log, 500, t - 5 * p, -1, -1, 50});
  }
  {
    // Bursts of five 1 kHz cycles every 20 ms, the line low between them.
    EdgeLog log;
    log.clear(false);
    for (int b = 0; b < 3; ++b)
      for (int i = 0; i < 5; ++i) {
        log.add(1000 + b * 1'440'000 + i * 72000, true, 3);
        log.add(1000 + b * 1'440'000 + i * 72000 + 36000, false, 3);
      }
    cases.push_back({"burst", log, 0, 3 * 1'440'000.0, 1e-3, 0.5e-3, 50});
  }
  for (const Case &c : cases) {
    DigSrc src(c.log, false);
    SrcStats st = src.stats(c.t0, c.t1);
    ScopeMeas m = Scope::measure(src, c.t0, c.t1, st.mean, st.max, st.min, 0);
    ASSERT_TRUE(m.freq && m.period && m.widthPos && m.widthNeg && m.duty) << c.name;
    EXPECT_NEAR(*m.widthPos + *m.widthNeg, *m.period, *m.period * 1e-12) << c.name;
    EXPECT_NEAR(*m.freq * *m.period, 1, 1e-12) << c.name;
    EXPECT_GE(*m.duty, 0) << c.name;
    EXPECT_LE(*m.duty, 100) << c.name;
    EXPECT_NEAR(*m.duty, c.duty, 1e-6) << c.name;
    if (c.period > 0) {
      EXPECT_NEAR(*m.period, c.period, 1e-12) << c.name;
      EXPECT_NEAR(*m.widthPos, c.widthPos, 1e-12) << c.name;
    }
  }
}

TEST(ScopeMeasure, RiseOnlyForEdgesTheSourceResolves) {
  // A 1 kHz square with instant steps: no rise, though the period is measured.
  FnSrc steps([](double t) { return std::fmod(t, 72000) < 36000 ? 3.3 : 0.0; }, 36, false);
  // The same with a 20 µs linear ramp: its 10–90 % time is 16 µs.
  FnSrc ramps(
      [](double t) {
        const double x = std::fmod(t, 72000);
        return x < 1440 ? 3.3 * x / 1440 : x < 36000 ? 3.3 : 0.0;
      },
      36, false);
  const double t0 = 500, t1 = t0 + 4 * 72000;
  SrcStats a = steps.stats(t0, t1), b = ramps.stats(t0, t1);
  ScopeMeas ms = Scope::measure(steps, t0, t1, a.mean, a.max, a.min, 0);
  ScopeMeas mr = Scope::measure(ramps, t0, t1, b.mean, b.max, b.min, 0);
  ASSERT_TRUE(ms.freq && mr.freq);
  EXPECT_NEAR(*ms.freq, 1000, 0.1);
  EXPECT_FALSE(ms.rise);
  ASSERT_TRUE(mr.rise);
  EXPECT_NEAR(*mr.rise, 16e-6, 0.2e-6);
}

TEST(ScopeTexts, FormatSiKeepsItsUnitWhileTheRangeHolds) {
  struct Step {
    double value;
    const char *text;
  };
  // One reading frame after frame: the unit stays while the value still reads well in it.
  const Step steps[] = {{999.7, "999.7Hz"},  {1000.2, "1000.2Hz"}, {999.9, "999.9Hz"},
                        {1999.0, "1999Hz"},   {2500.0, "2.5kHz"},   {1000.4, "1kHz"},
                        {600.0, "0.6kHz"},    {400.0, "400Hz"},     {std::nan(""), "****"},
                        {0.0, "0Hz"},         {450.0, "450Hz"}};
  int prefix = -1;
  for (const Step &s : steps) EXPECT_EQ(formatSiKept("Hz", s.value, 4, prefix), s.text) << s.value;
  prefix = -1;
  EXPECT_EQ(formatSiKept("s", -2e-4, 3, prefix), "-200µs");
  EXPECT_EQ(formatSiKept("s", -1.2e-3, 3, prefix), "-1200µs");
}

TEST(FnSrc, SineCrossingsRiseAndBandwidth) {
  // 10 kHz sine around 1.65 V.
  auto f = [](double t) { return 1.65 + 1.65 * std::sin(2 * M_PI * t / 7200); };
  FnSrc src(f, 7200 / 64.0, false);
  auto c = src.crossings(100, 100 + 5 * 7200, 1.65);
  ASSERT_EQ(c.size(), 10u);
  EXPECT_FALSE(c[0].rising);
  EXPECT_NEAR(c[0].t, 3600, 0.02);
  EXPECT_NEAR(c[1].t, 7200, 0.02);
  auto last = src.lastCross(true, 0, 20000, 1.65);
  ASSERT_TRUE(last);
  EXPECT_NEAR(*last, 14400, 0.02);
  EXPECT_FALSE(src.lastCross(true, 14400.5, 20000, 1.65));
  // Sine 10–90 %: asin(0.8) × 2 / 2π of a period.
  auto r = src.rise(0, 5 * 7200);
  ASSERT_TRUE(r);
  EXPECT_NEAR(*r, 2 * std::asin(0.8) / (2 * M_PI) * 7200, 0.2);
  FnSrc limited(f, 7200 / 64.0, true);
  EXPECT_NEAR(limited.volts(5000), (f(5000) + f(4999.685) + f(4999.37) + f(4999.055) + f(4998.74)) / 5, 1e-12);
}

TEST(UartDecode, ReadsBytesAndKeepsAFrameBegunBeforeTheWindow) {
  Scope scope;
  const int64_t bit = 7500;  // 9600 Bd
  EdgeLog log;
  log.clear(true);
  const char *text = "Ok!";
  for (int i = 0; i < 3; ++i) uartByte(log, 100000 + i * 12 * bit, bit, text[i]);
  DigSrc src(log, false);
  auto all = scope.decodeUart(src, 0, 1e6);
  ASSERT_EQ(all.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(all[static_cast<size_t>(i)].value, text[i]);
    EXPECT_TRUE(all[static_cast<size_t>(i)].stopOk);
  }
  EXPECT_NEAR(all[0].end - all[0].start, 10 * bit, 1e-6);
  // A window opening in the middle of the second frame still shows it.
  double mid = 100000 + 12 * bit + 5 * bit;
  auto part = scope.decodeUart(src, mid, 1e6);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(part[0].value, 'k');
  // A window after the end of the second frame leaves it out.
  auto late = scope.decodeUart(src, 100000 + 12 * bit + 10.5 * bit, 1e6);
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].value, '!');
  scope.msbFirst = true;
  auto msb = scope.decodeUart(src, 0, 1e6);
  ASSERT_EQ(msb.size(), 3u);
  EXPECT_EQ(msb[0].value, 0xF2);  // 'O' = 0x4F reversed
}

TEST(UartDecode, ShortGlitchIsNoStartBitAndMissingStopIsFlagged) {
  Scope scope;
  const int64_t bit = 7500;
  EdgeLog log;
  log.clear(true);
  log.add(100000, false, 3);
  log.add(100000 + bit / 3, true, 3);  // a third of a bit
  // A break: the line stays low through the stop bit.
  log.add(300000, false, 3);
  log.add(300000 + 12 * bit, true, 3);
  DigSrc src(log, false);
  auto f = scope.decodeUart(src, 0, 1e6);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_NEAR(f[0].start, 300000, 1);
  EXPECT_EQ(f[0].value, 0);
  EXPECT_FALSE(f[0].stopOk);
}
