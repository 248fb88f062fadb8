#include <gtest/gtest.h>

#include <cmath>

#include "rig.h"

using namespace rig;

namespace {

enum : uint32_t { ASR = 0x00, ACR1 = 0x04, ACR2 = 0x08, SMPR1 = 0x0C, SMPR2 = 0x10, SQR1 = 0x2C, SQR3 = 0x34, DR = 0x4C };
constexpr uint32_t ADON = 1, CONT = 2, CAL = 4, DMA = 1 << 8, TSVREFE = 1 << 23;

// ADC stand at 72 MHz with port A and ADC1 clocked, PA0 and PA1 analog, ADCPRE /6.
Rig &adcRig(Rig &g, uint32_t adcpre = 2) {
  g.w(kApb2Enr, 4 | (1 << 9));
  g.w(kGpioaCrl, 0x44444400);
  g.w(kCfgr, adcpre << 14);
  return g;
}

void calibrate(Rig &g) {
  g.w(kAdc + ACR2, ADON | CAL);
  g.to(g.board.time + 1000);
  ASSERT_TRUE(g.adc().calibrated);
  ASSERT_EQ(g.r(kAdc + ACR2), ADON);
}

// Starts one conversion and returns its code.
int convert(Rig &g) {
  g.w(kAdc + ACR2, g.r(kAdc + ACR2));
  g.to(g.adc().convEndT);
  return static_cast<int>(g.r(kAdc + DR));
}

}  // namespace

TEST(Adc, ConversionTimes) {
  struct Case {
    int mhz;
    uint32_t adcpre, smp;
    int64_t ticks;
  };
  for (auto c : {Case{72, 2, 0, 84}, Case{72, 2, 7, 1512}, Case{8, 0, 1, 361}}) {
    Rig g(Stand::adc, c.mhz);
    adcRig(g, c.adcpre);
    g.w(kAdc + SMPR2, c.smp);
    g.w(kAdc + ACR2, ADON);
    EXPECT_EQ(g.adc().convEndT, kNever);  // the first ADON only powers up
    g.to(100);
    g.w(kAdc + ACR2, ADON);
    EXPECT_EQ(g.adc().convEndT - 100, c.ticks) << c.mhz << " " << c.smp;
    EXPECT_EQ(g.board.nextEvent(), g.adc().convEndT + 72'000);  // nothing to wake for: at most 1 ms on
    g.w(kAdc + ACR1, 1 << 5);                                   // EOCIE: every conversion
    EXPECT_EQ(g.board.nextEvent(), g.adc().convEndT);
  }
}

TEST(Adc, StartRulesAndHints) {
  Rig g(Stand::adc);
  adcRig(g, 0);  // ADCPRE /2: 36 MHz
  g.w(kAdc + ACR2, ADON);
  g.w(kAdc + ACR2, ADON | CONT);  // a new value does not start
  EXPECT_EQ(g.adc().convEndT, kNever);
  g.w(kAdc + ACR2, ADON | CONT);  // the same value again starts
  EXPECT_NE(g.adc().convEndT, kNever);
  auto h = g.board.takeHints();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].key, "adc-stab");
  EXPECT_EQ(h[1].key, "adc-clk");
  EXPECT_EQ(h[1].en,
            "The ADC clock is 36 MHz — above the 14 MHz of the datasheet. At PCLK2 72 MHz: RCC->CFGR |= "
            "RCC_CFGR_ADCPRE_DIV6 (12 MHz)");
  EXPECT_EQ(h[2].key, "adc-cal");
  g.w(kAdc + ACR2, 0);
  EXPECT_EQ(g.adc().convEndT, kNever);
  g.w(kAdc + ACR2, CAL);
  g.w(kAdc + ACR2, (1 << 22));
  g.w(kAdc + ACR1, 1 << 11);
  EXPECT_EQ(g.keys(), (std::vector<std::string>{"adc-cal-off", "adc-swstart", "adc-disc"}));
}

TEST(Adc, DividerCodeCalibratedAndNot) {
  Rig g(Stand::adc);
  adcRig(g);
  g.w(kAdc + SQR3, 1);
  g.w(kAdc + ACR2, ADON);
  g.to(100);
  EXPECT_EQ(convert(g), 626);
  calibrate(g);
  EXPECT_EQ(convert(g), 620);
  // Left alignment, and the EOC flag cleared by reading DR or writing 0.
  g.w(kAdc + ACR2, ADON | (1 << 11));
  g.w(kAdc + ACR2, ADON | (1 << 11));
  g.to(g.adc().convEndT);
  EXPECT_EQ(g.r(kAdc + ASR) & 2, 2u);
  EXPECT_EQ(g.r(kAdc + DR), 620u << 4);
  EXPECT_EQ(g.r(kAdc + ASR) & 2, 0u);
  convert(g);
  g.w(kAdc + ASR, ~2u);
  EXPECT_EQ(g.r(kAdc + ASR) & 2, 0u);
}

TEST(Adc, SourceResistanceLeavesTheCapacitorBehind) {
  Rig g(Stand::adc);
  g.board.adcCfg->vin = 3.0;
  g.board.adcCfg->noise = 0;
  g.board.adcCfg->rs = 3;  // 100 kΩ
  adcRig(g);
  g.w(kAdc + SQR1, 1 << 20);
  g.w(kAdc + SQR3, 1 | (0 << 5));  // channel 1 (0.5 V), then channel 0
  g.w(kAdc + ACR1, 1 << 8);
  g.w(kAdc + ACR2, ADON | CONT);
  calibrate(g);
  g.w(kAdc + ACR2, ADON | CONT);
  g.w(kAdc + ACR2, ADON | CONT);
  g.to(g.board.time + 84 * 40);
  auto last = g.adc().last(5, 0);
  ASSERT_EQ(last.size(), 5u);
  for (auto &c : last) {
    EXPECT_NEAR((c.code + 0.5) * 0.0008056640625, 0.86, 0.005);
    EXPECT_DOUBLE_EQ(c.volts, 3.0);
  }
  EXPECT_NEAR(g.adc().settleError(3.0), -2.5 * 0.8567, 0.001);
  EXPECT_EQ(g.keys(), std::vector<std::string>{"adc-scan-nodma"});
}

// The newest conversions of a channel, oldest first: as filtering the whole log would give,
// for counts below, at and above what the log holds and for a channel it never converted.
TEST(Adc, LastConversionsAreTheLogsNewestOfTheChannel) {
  Rig g(Stand::adc);
  auto &log = g.adc().log;
  log.clear();
  for (int i = 0; i < 500; ++i) log.push_back({i, i % 7 == 3 ? 16 : i % 3, i, 0.5 * i});
  for (int ch : {0, 1, 2, 16, 17})
    for (int n : {-1, 0, 1, 5, 70, 166, 167, 168, 1000}) {
      SCOPED_TRACE("channel " + std::to_string(ch) + ", " + std::to_string(n) + " asked");
      std::vector<sandbox::AdcConv> all;
      for (const auto &c : log)
        if (c.channel == ch) all.push_back(c);
      const size_t k = std::min(all.size(), size_t(std::max(n, 0)));
      const auto got = g.adc().last(n, ch);
      ASSERT_EQ(got.size(), k);
      for (size_t i = 0; i < k; ++i) EXPECT_EQ(got[i].tick, all[all.size() - k + i].tick);
    }
}

TEST(Adc, ScanWithoutDmaOverwritesDr) {
  Rig g(Stand::adc);
  g.board.adcCfg->noise = 0;
  adcRig(g);
  g.w(kAdc + SQR1, 2 << 20);
  g.w(kAdc + SQR3, 0 | (17 << 5) | (1 << 10));
  g.w(kAdc + ACR1, 1 << 8);
  g.w(kAdc + ACR2, ADON | TSVREFE);
  calibrate(g);
  g.w(kAdc + ACR2, ADON | TSVREFE);
  g.w(kAdc + ACR2, ADON | TSVREFE);
  g.to(g.board.time + 10'000);
  EXPECT_EQ(g.adc().conversions, 3);
  EXPECT_EQ(g.adc().sequence(), (std::vector<int>{0, 17, 1}));
  EXPECT_EQ(g.r(kAdc + DR), 620u);
  EXPECT_EQ(g.adc().log[1].code, 1489);  // VREFINT 1.2 V
  EXPECT_EQ(g.adc().convEndT, kNever);
  EXPECT_EQ(g.keys(), std::vector<std::string>{"adc-scan-nodma"});
}

TEST(Adc, NoiseRepeatsFromReset) {
  Rig g(Stand::adc);
  std::vector<int> runs[2];
  for (auto &codes : runs) {
    g.board.reset();
    g.board.clockMhz = 72;
    adcRig(g);
    g.w(kAdc + ACR2, ADON | CONT);
    g.w(kAdc + ACR2, ADON | CONT);
    g.to(g.board.time + 84 * 200);
    for (auto &c : g.adc().log) codes.push_back(c.code);
  }
  ASSERT_GT(runs[0].size(), 100u);
  EXPECT_EQ(runs[0], runs[1]);
  std::vector<double> v(runs[0].begin(), runs[0].end());
  auto s = AdcStats::of(v);
  ASSERT_TRUE(s);
  EXPECT_NEAR(s->mean, 2047.5 + 6, 1.5);  // uncalibrated
  EXPECT_NEAR(s->sd, 0.005 / 0.0008056640625, 1.0);
}

TEST(Adc, StatsAndPlotParsing) {
  EXPECT_FALSE(AdcStats::of({1, 2, 3}));
  auto s = AdcStats::of({1, 2, 3, 4});
  ASSERT_TRUE(s);
  EXPECT_DOUBLE_EQ(s->mean, 2.5);
  EXPECT_NEAR(s->sd, 1.2909944, 1e-6);

  auto rows = parsePlot("1,2;3\n4 5\nx 6\n7");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0], (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(rows[1], (std::vector<double>{4, 5}));
  EXPECT_EQ(parsePlot("  -1.5\t+2 ;\n\n1e3\n.5\n3.\n"),
            (std::vector<std::vector<double>>{{-1.5, 2}, {0.5}, {3}}));
  std::string many;
  for (int i = 0; i < 500; ++i) many += std::to_string(i) + "\n";
  auto last = parsePlot(many);
  ASSERT_EQ(last.size(), 400u);
  EXPECT_EQ(last.front()[0], 100);
  EXPECT_EQ(parsePlot(many, 3).size(), 3u);
}

TEST(Adc, BenchSources) {
  AdcCfg c;
  c.source = AdcSrc::sine;
  c.vin = 1.5;
  c.amp = 2;
  c.freq = 1;  // 5 Hz
  EXPECT_NEAR(c.clean(72'000'000.0 / 20), 2.5, 1e-12);
  c.source = AdcSrc::square;
  EXPECT_DOUBLE_EQ(c.clean(0), 2.5);
  EXPECT_DOUBLE_EQ(c.clean(72'000'000.0 * 0.15), 0.5);
  c.defaults();
  EXPECT_EQ(c.source, AdcSrc::dc);
  EXPECT_DOUBLE_EQ(c.clean(12345), 1.65);
  EXPECT_EQ(c.noise, 3);
}
