#include <cmath>

#include <gtest/gtest.h>

#include "base/numtext.h"
#include "calc/calc_tools.h"

using namespace calc;

namespace {
const std::string T = "\u2009";
}

TEST(Pwm, SettingAndPick) {
  auto p = PwmCalc::of(*roundInt(*parseEng("72M")), 71, 999, 250);
  ASSERT_TRUE(p);
  EXPECT_EQ(engFormat(false, "Hz", p->frequency()), "1.00 kHz");
  EXPECT_EQ(dec(base::fixed(p->dutyPercent(), 1), true), "25,0");
  EXPECT_EQ(engFormat(false, "s", p->tick()), "1.00 µs");
  auto a = PwmCalc::arrFor(72000000, 20000);
  EXPECT_EQ(a, 3599);
  EXPECT_EQ(PwmCalc::ccrFor(3599, 0.25), 900);
  EXPECT_TRUE(PwmCalc::of(72000000, 71, 999, 1000));
  EXPECT_EQ(PwmCalc::of(72000000, 71, 999, 1000)->dutyPercent(), 100);
  EXPECT_FALSE(PwmCalc::of(72000000, 71, 999, 1001));
  EXPECT_TRUE(PwmCalc::of(72000000, 0, 0, 1));
  EXPECT_FALSE(PwmCalc::of(0, 0, 0, 0));
  EXPECT_FALSE(PwmCalc::arrFor(72000000, 1000));
  EXPECT_EQ(PwmCalc::arrRaw(72000000, 1000), 71999);
  EXPECT_EQ(PwmCalc::ccrFor(999, 0.25), 250);
  EXPECT_EQ(PwmCalc::ccrFor(999, 0), 0);
  EXPECT_EQ(PwmCalc::ccrFor(999, 1.2), 1000);
  EXPECT_EQ(PwmCalc::arrRaw(72000000, 1e9), -1);  // negative: the target is above the clock
  EXPECT_EQ(*roundInt(*parseEng("72,5M")), 72500000);
}

TEST(Fault, Decoding) {
  auto h = FaultDecode::hfsr(0x40000000);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_STREQ(h[0].name, "FORCED");
  auto c = FaultDecode::cfsr(0x00080000);
  ASSERT_EQ(c.size(), 1u);
  EXPECT_STREQ(c[0].name, "NOCP");
  EXPECT_EQ(c[0].bit, 19);
  EXPECT_EQ(FaultDecode::unknownCfsr(0x00080000), 0u);
  EXPECT_EQ(FaultDecode::unknownCfsr(4), 4u);
  EXPECT_TRUE(FaultDecode::cfsr(4).empty());
  EXPECT_EQ(FaultDecode::cfsr(0xFFFFFFFF).size(), 19u);
  uint32_t undefined = (1u << 2) | (1u << 6) | (1u << 14) | (0xFu << 20) | (0x3Fu << 26);
  EXPECT_EQ(FaultDecode::unknownCfsr(0xFFFFFFFF), undefined);
  EXPECT_STREQ(FaultDecode::cfsr(0x20)[0].key, "lsperr");
  EXPECT_STREQ(FaultDecode::cfsr(0x2000)[0].key, "lsperr");
  EXPECT_TRUE(FaultDecode::hfsr(1).empty());
  auto pb = FaultDecode::cfsr((1u << 9) | (1u << 15));
  ASSERT_EQ(pb.size(), 2u);
  EXPECT_STREQ(pb[1].name, "BFARVALID");
}

TEST(Can, Suggestions) {
  struct Case {
    int64_t clock, rate;
    int64_t brp, ts1, ts2;
    const char *sample;
  } cases[] = {
      {36000000, 500000, 9, 6, 1, "87.5"},
      {36000000, 1000000, 4, 7, 1, "88.9"},
      {42000000, 500000, 7, 10, 1, "91.7"},
      {42000000, 1000000, 3, 11, 2, "85.7"},
  };
  for (const Case &c : cases) {
    auto t = CanTiming::forBitrate(c.clock, c.rate);
    ASSERT_TRUE(t) << c.rate;
    EXPECT_EQ(t->brp, c.brp);
    EXPECT_EQ(t->ts1, c.ts1);
    EXPECT_EQ(t->ts2, c.ts2);
    EXPECT_EQ(base::fixed(100 * t->samplePoint(), 1), c.sample);
    EXPECT_EQ(t->bitrate(), static_cast<double>(c.rate));
  }
  EXPECT_FALSE(CanTiming::forBitrate(72000000, 1000));
  EXPECT_FALSE(CanTiming::forBitrate(36000000, 700000));
  EXPECT_FALSE(CanTiming::forBitrate(0, 500000));
  auto t = CanTiming::of(36000000, 9, 6, 1);
  ASSERT_TRUE(t);
  EXPECT_EQ(hex32(t->btr()), "0x00050008");
  EXPECT_EQ(t->quanta(), 8);
  EXPECT_FALSE(CanTiming::of(36000000, 9, 17, 1));
  EXPECT_FALSE(CanTiming::of(36000000, 9, 6, 9));
  EXPECT_FALSE(CanTiming::of(36000000, 0, 6, 1));
  // q from 19 on cuts TS1 at 16 and grows TS2.
  t = CanTiming::forBitrate(25 * 1000, 1000);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->ts1, 16);
  EXPECT_EQ(t->ts2, 8);
}

TEST(Lora, AirtimesOfThePublishedFormula) {
  struct Case {
    int64_t sf, bw, cr, pl;
    int64_t tsym, symbols, airUs, perHour;
    bool ldro;
  } cases[] = {
      {7, 125000, 1, 23, 1024, 48, 61696, 583, false},
      {12, 125000, 1, 23, 32768, 33, 1482752, 24, true},
      {11, 125000, 1, 0, 16384, 8, 0, 0, true},
      {7, 125000, 1, 0, 1024, 13, 0, 0, false},
      {12, 125000, 4, 255, 32768, 416, 0, 2, true},
      {12, 250000, 1, 10, 16384, 0, 0, 0, true},
      {11, 250000, 1, 10, 8192, 0, 0, 0, false},
      {9, 125000, 1, 51, 4096, 0, 0, 0, false},
  };
  for (const Case &c : cases) {
    auto l = LoraAirtime::of(c.sf, c.bw, c.cr, c.pl);
    ASSERT_TRUE(l);
    EXPECT_EQ(l->symbolUs(), c.tsym);
    EXPECT_EQ(l->lowRateOptimize(), c.ldro);
    if (c.symbols) {
      EXPECT_EQ(l->payloadSymbols(), c.symbols) << c.sf;
    }
    if (c.airUs) {
      EXPECT_EQ(l->airtimeUs(), c.airUs) << c.sf;
    }
    if (c.perHour) {
      EXPECT_EQ(l->perHour(), c.perHour) << c.sf;
    }
  }
  EXPECT_EQ(LoraAirtime::of(9, 125000, 1, 51)->airtimeUs(), 328704);
  EXPECT_EQ(engFormat(false, "bit/s", LoraAirtime::of(11, 125000, 1, 0)->bitrate()), "0 bit/s");
  EXPECT_EQ(engFormat(false, "s", LoraAirtime::of(12, 125000, 1, 23)->airtimeUs() / 1e6), "1.48 s");
  for (auto [sf, cr, pl] : {std::tuple<int, int, int>{6, 1, 1}, {13, 1, 1}, {7, 0, 1}, {7, 5, 1}, {7, 1, 256}})
    EXPECT_FALSE(LoraAirtime::of(sf, 125000, cr, pl));
  EXPECT_FALSE(LoraAirtime::of(7, 200000, 1, 1));
}

TEST(Float, SinglePrecision) {
  auto f = parseFloatInput("0,1");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->hex(), "0x3DCCCCCD");
  EXPECT_EQ(f->sign(), 0);
  EXPECT_EQ(f->exponentField(), 123);
  EXPECT_EQ(f->exponent(), -4);
  EXPECT_EQ(precisionText(f->significand(), 8), "1.6000000");
  EXPECT_EQ(f->stored(), "0.100000001");
  EXPECT_EQ(dec(f->stored(), true), "0,100000001");
  EXPECT_EQ(precisionText(f->ulp(), 3), "7.45e-9");
  EXPECT_EQ(kQ15.raw(f->value), 3276);
  EXPECT_EQ(base::fixed(kQ15.valueOf(3276), 5), "0.09998");
  EXPECT_EQ(kQ16_16.raw(f->value), 6553);
  EXPECT_EQ(base::fixed(kQ16_16.valueOf(6553), 5), "0.09999");

  f = parseFloatInput("3.3");
  EXPECT_EQ(f->stored(), "3.29999995");
  EXPECT_FALSE(kQ15.raw(f->value));
  EXPECT_EQ(kQ16_16.raw(f->value), 216268);
  EXPECT_EQ(base::fixed(kQ16_16.valueOf(216268), 5), "3.29999");

  f = FloatBits::of(16777217.0);
  EXPECT_EQ(f->value, 16777216.0);
  EXPECT_EQ(f->stored(), "16777216.0");
  EXPECT_EQ(f->ulp(), 2);

  EXPECT_FALSE(kQ15.raw(1));
  EXPECT_EQ(kQ15.raw(-1), -32768);

  f = parseFloatInput("-0");
  EXPECT_EQ(f->hex(), "0x80000000");
  EXPECT_EQ(f->sign(), 1);
  EXPECT_FALSE(f->isDenormal());
  EXPECT_EQ(precisionText(f->significand(), 8), "0.0000000");
  EXPECT_EQ(kQ15.raw(f->value), 0);

  f = parseFloatInput("0x1");
  EXPECT_TRUE(f->isDenormal());
  EXPECT_EQ(precisionText(f->significand(), 8), "1.1920929e-7");
  EXPECT_EQ(precisionText(f->ulp(), 3), "1.40e-45");

  f = parseFloatInput("0x7F800000");
  EXPECT_TRUE(f->isSpecial());
  EXPECT_EQ(f->stored(), "Infinity");
  EXPECT_EQ(f->exponent(), 128);

  EXPECT_TRUE(parseFloatInput("1e39")->isSpecial());
  f = parseFloatInput("1e30");
  EXPECT_FALSE(f->isSpecial());
  EXPECT_FALSE(kQ15.raw(f->value));
  EXPECT_FALSE(kQ16_16.raw(f->value));

  f = parseFloatInput("-1.52587890625");
  EXPECT_EQ(kQ16_16.raw(f->value), -100000);
  EXPECT_EQ(grouped(-100000), "-100" + T + "000");
  EXPECT_EQ(base::fixed(kQ16_16.valueOf(-100000), 5), "-1.52588");

  EXPECT_FALSE(parseFloatInput("0x100000000"));
  f = parseFloatInput("0xFFFFFFFF");
  EXPECT_TRUE(f->isSpecial());
  EXPECT_EQ(f->sign(), 1);
  EXPECT_EQ(f->stored(), "NaN");
  EXPECT_TRUE(std::isnan(f->ulp()));
  EXPECT_EQ(parseFloatInput("0x-1")->word, 0xFFFFFFFFu);
  EXPECT_FALSE(parseFloatInput("abc"));
  EXPECT_EQ(parseFloatInput("10m")->value, static_cast<double>(0.01f));
}

TEST(Float, PrecisionText) {
  EXPECT_EQ(precisionText(1234567, 3), "1.23e+6");
  EXPECT_EQ(precisionText(0.5, 1), "0.5");
  EXPECT_EQ(precisionText(9.995, 3), "9.99");  // 9.995 is below the tie in binary
  EXPECT_EQ(precisionText(0.125, 2), "0.13");  // an exact tie goes away from zero
  EXPECT_EQ(precisionText(999.5, 3), "1.00e+3");
  EXPECT_EQ(precisionText(-2.5, 1), "-3");
  EXPECT_EQ(precisionText(0.000001, 3), "0.00000100");
}

TEST(I2cAddr, Bytes) {
  EXPECT_EQ(I2cAddress::byteText(I2cAddress::writeByte(0x68)), "0xD0  (11010000)");
  EXPECT_EQ(I2cAddress::byteText(I2cAddress::readByte(0x68)), "0xD1  (11010001)");
  EXPECT_EQ(I2cAddress::hex2((0xD1 / 2) & 0x7F), "0x68");
  EXPECT_EQ(I2cAddress::hex2(I2cAddress::tenHead(0x1A5)), "0xF2");
  EXPECT_EQ(I2cAddress::hex2(0x1A5 & 0xFF), "0xA5");
  EXPECT_EQ(I2cAddress::hex2(I2cAddress::tenRestart(0x1A5)), "0xF3");
  EXPECT_EQ(I2cAddress::tenHead(0x50), 0xF0);
  EXPECT_EQ(I2cAddress::tenRestart(0x50), 0xF1);
  for (int a = 0; a < 128; ++a) EXPECT_EQ(I2cAddress::isTenBitHeader(a), a >= 0x78 && a <= 0x7B);
}

TEST(Sched, ResponseTimes) {
  auto c = SchedCalc::of({{"sensor", 1, 5}, {"control", 3, 20}, {"display", 25, 50}});
  ASSERT_TRUE(c);
  EXPECT_EQ(grouped(100 * c->utilization, 1, true), "85,0");
  EXPECT_EQ(grouped(100 * c->bound, 2, true), "77,98");
  EXPECT_EQ(*c->results[0].response, 1);
  EXPECT_EQ(*c->results[1].response, 4);
  EXPECT_EQ(*c->results[2].response, 39);
  EXPECT_EQ(c->verdict(), SchedCalc::Verdict::exact);

  c = SchedCalc::of({{"a", 1, 10}, {"b", 2, 10}, {"c", 3, 10}});
  EXPECT_EQ(c->verdict(), SchedCalc::Verdict::sure);
  EXPECT_EQ(*c->results[0].response, 1);
  EXPECT_EQ(*c->results[1].response, 3);
  EXPECT_EQ(*c->results[2].response, 6);
  EXPECT_EQ(c->results[2].task.name, "c");

  c = SchedCalc::of({{"a", 3, 4}, {"b", 3, 5}});
  EXPECT_EQ(grouped(100 * c->utilization, 1, true), "135,0");
  EXPECT_EQ(*c->results[1].response, 12);
  EXPECT_EQ(c->verdict(), SchedCalc::Verdict::miss);

  EXPECT_EQ(grouped(100 * SchedCalc::liuLayland(1), 2, true), "100,00");
  EXPECT_EQ(grouped(100 * SchedCalc::liuLayland(2), 2, true), "82,84");
  EXPECT_EQ(grouped(100 * SchedCalc::liuLayland(8), 2, true), "72,41");
  EXPECT_EQ(SchedCalc::liuLayland(0), 0);

  EXPECT_TRUE(SchedCalc::of({{"a", 5, 5}}));
  EXPECT_FALSE(SchedCalc::of({{"a", 0, 5}}));
  EXPECT_FALSE(SchedCalc::of({{"a", 6, 5}}));
  EXPECT_FALSE(SchedCalc::of({{"a", 1, 0}}));
  EXPECT_FALSE(SchedCalc::of({}));

  auto tasks = schedTasks({{"  ", "1", "1k"}});
  ASSERT_TRUE(tasks);
  EXPECT_EQ((*tasks)[0].name, "—");
  EXPECT_EQ((*tasks)[0].period, 1000);
  EXPECT_FALSE(schedTasks({{"x", "a", "1"}}));
  EXPECT_EQ(schedMs(2.5, true), "2,50");
  EXPECT_EQ(schedMs(50, false), "50");
}

TEST(Battery, Life) {
  auto b = BatteryCalc::of(10e-3, 5e-3, 1, 20e-6);
  ASSERT_TRUE(b);
  EXPECT_EQ(engFormat(false, "A", b->average()), "69.9 µA");
  EXPECT_EQ(grouped(b->activeTime / b->period * 100, 2, true), "0,50");
  EXPECT_EQ(grouped(b->activeShare() * 100, 0, true), "72");
  EXPECT_EQ(grouped(b->hours(2500), 0, true), "35" + T + "765");
  EXPECT_EQ(BatteryCalc::lifeText(b->hours(2500), false), "4.1 years");
  EXPECT_EQ(engFormat(false, "A", b->meterHit()), "519 µA");
  auto z = BatteryCalc::of(0, 5e-3, 1, 0);
  EXPECT_EQ(z->average(), 0);
  EXPECT_EQ(z->activeShare(), 0);
  EXPECT_EQ(BatteryCalc::lifeText(z->hours(2500), false), "∞");
  EXPECT_FALSE(BatteryCalc::of(1, 2, 1, 0));
  EXPECT_EQ(BatteryCalc::of(5e-3, 0.2, 1, 1e-6)->meterHit(), 5e-3);
  EXPECT_EQ(BatteryCalc::lifeText(100, true), "4 сут");
  EXPECT_EQ(BatteryCalc::lifeText(10, false), "10.0 h");
}

TEST(Divider, AdcSettling) {
  auto d = DividerCalc::of(3.3, 100e3, 100e3);
  ASSERT_TRUE(d);
  EXPECT_EQ(engFormat(false, "V", d->vout()), "1.65 V");
  EXPECT_EQ(d->code(3.3), 2048);
  EXPECT_EQ(engFormat(false, "A", d->current()), "16.5 µA");
  EXPECT_EQ(engFormat(false, "Ω", d->source()), "50.0 kΩ");
  EXPECT_EQ(engFormat(false, "s", d->tau()), "408 ns");
  EXPECT_EQ(engFormat(false, "s", d->settle()), "3.68 µs");
  EXPECT_EQ(grouped(d->settle() * 12e6, 1, true), "44,1");
  std::vector<double> f1 = {1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5};
  std::vector<double> f4 = {3, 15, 28, 56, 84, 112, 144, 480};
  EXPECT_EQ(DividerCalc::minSample(f1, d->settle(), 12e6), 55.5);
  EXPECT_EQ(grouped(d->settle() * 21e6, 1, true), "77,2");
  EXPECT_EQ(DividerCalc::minSample(f4, d->settle(), 21e6), 84);
  auto z = DividerCalc::of(3.3, 0, 100e3);
  EXPECT_EQ(z->source(), 0);
  EXPECT_EQ(engFormat(false, "s", z->tau()), "8.00 ns");
  EXPECT_EQ(z->vout(), 3.3);
  EXPECT_EQ(DividerCalc::of(5, 1000, 10000)->code(3.3), 4095);
  auto m = DividerCalc::of(3.3, 1e6, 1e6);
  EXPECT_EQ(engFormat(false, "s", m->settle()), "36.1 µs");
  EXPECT_EQ(grouped(m->settle() * 12e6, 1, true), "433,4");
  EXPECT_FALSE(DividerCalc::minSample(f1, m->settle(), 12e6));
  EXPECT_FALSE(DividerCalc::of(1, -1, 1));
  EXPECT_FALSE(DividerCalc::of(1, 1, 0));
}

TEST(Rc, Network) {
  auto r = RcCalc::of(40e3, 100e-9);
  ASSERT_TRUE(r);
  EXPECT_EQ(engFormat(false, "s", r->tau()), "4.00 ms");
  EXPECT_EQ(engFormat(false, "Hz", r->cutoff()), "39.8 Hz");
  EXPECT_EQ(engFormat(false, "s", *r->timeTo(0.7)), "4.82 ms");
  EXPECT_EQ(engFormat(false, "s", 5 * r->tau()), "20.0 ms");
  EXPECT_FALSE(r->timeTo(0));
  EXPECT_FALSE(r->timeTo(1));
  EXPECT_FALSE(RcCalc::of(0, 1));
}

TEST(Resistor, E24) {
  auto l = ResistorCalc::led(3.3, 2.0, 10e-3);
  ASSERT_TRUE(l);
  EXPECT_EQ(engFormat(false, "Ω", l->exact()), "130 Ω");
  EXPECT_EQ(l->pick(), 130);
  EXPECT_EQ(engFormat(false, "A", l->realCurrent()), "10.00 mA");
  EXPECT_EQ(engFormat(false, "W", l->power()), "13.0 mW");
  for (double x : {130.0, 4700.0, 1000.0, 10.0, 1.0, 100e3, 1e6}) {
    EXPECT_EQ(ResistorCalc::nearestUp(x), x) << x;
    EXPECT_EQ(ResistorCalc::nearest(x), x) << x;
  }
  EXPECT_EQ(ResistorCalc::nearestUp(131), 150);
  EXPECT_EQ(ResistorCalc::nearest(131), 130);
  EXPECT_EQ(ResistorCalc::nearestUp(9.5), 10);
  EXPECT_EQ(ResistorCalc::nearest(9.5), 9.1);
  EXPECT_EQ(engFormat(false, "Ω", ResistorCalc::nearest(3541)), "3.60 kΩ");
  EXPECT_EQ(engFormat(false, "Ω", ResistorCalc::nearestUp(3541)), "3.60 kΩ");
  EXPECT_EQ(engFormat(false, "F", ResistorCalc::nearest(26e-12)), "27.0 pF");
  EXPECT_EQ(ResistorCalc::nearest(0), 0);
  EXPECT_FALSE(ResistorCalc::led(3.3, 3.3, 1e-3));
  EXPECT_FALSE(ResistorCalc::led(3.3, 2, 0));
}

TEST(Pullup, Range) {
  auto p = PullupCalc::of(true, 3.3, 100e-12);
  ASSERT_TRUE(p);
  EXPECT_EQ(engFormat(false, "Ω", p->rMin()), "967 Ω");
  EXPECT_EQ(engFormat(false, "Ω", p->rMax()), "3.54 kΩ");
  EXPECT_EQ(engFormat(false, "s", p->rise(4700)), "398 ns");
  EXPECT_EQ(p->verdict(4700), PullupCalc::Verdict::tooHigh);
  EXPECT_FALSE(p->fits(4700));
  auto s = PullupCalc::of(false, 3.3, 100e-12);
  EXPECT_EQ(engFormat(false, "Ω", s->rMax()), "11.8 kΩ");
  EXPECT_EQ(s->verdict(4700), PullupCalc::Verdict::ok);
  EXPECT_EQ(engFormat(false, "Ω", 4700.0 / 5), "940 Ω");
  EXPECT_EQ(p->verdict(940), PullupCalc::Verdict::tooLow);
  auto c = PullupCalc::of(true, 3.3, 400e-12);
  EXPECT_EQ(engFormat(false, "Ω", c->rMax()), "885 Ω");
  EXPECT_FALSE(c->possible());
  EXPECT_FALSE(PullupCalc::of(true, 0.4, 1e-10));
}

TEST(Ldo, HeatAndAdjustable) {
  auto l = LdoCalc::of(5, 3.3, 150e-3);
  ASSERT_TRUE(l);
  EXPECT_EQ(engFormat(false, "W", l->power()), "255 mW");
  EXPECT_EQ(base::fixed(l->efficiency(), 0), "66");
  EXPECT_NEAR(l->junction(250, 40), 103.75, 1e-9);
  EXPECT_EQ(*roundInt(l->junction(250, 40)), 104);
  EXPECT_EQ(engFormat(false, "W", LdoCalc::allowed(250, 40)), "340 mW");
  EXPECT_EQ(dec(base::fixed(*l->rthNeeded(40), 1), true), "333,3");
  auto h = LdoCalc::of(12, 5, 0.5);
  EXPECT_EQ(engFormat(false, "W", h->power()), "3.50 W");
  EXPECT_EQ(*roundInt(h->junction(62, 40)), 257);
  EXPECT_EQ(base::fixed(*h->rthNeeded(40), 1), "24.3");
  EXPECT_FALSE(l->rthNeeded(125));
  EXPECT_FALSE(LdoCalc::of(3.3, 3.3, 1));
  auto a = AdjustableLdo::of(240, 720);
  EXPECT_EQ(base::fixed(a->output(), 3), "5.000");
  EXPECT_EQ(base::fixed(a->spread().first, 3) + " … " + base::fixed(a->spread().second, 3), "4.900 … 5.100");
  EXPECT_EQ(engFormat(false, "A", a->dividerCurrent()), "5.21 mA");
  EXPECT_EQ(engFormat(false, "W", a->dividerPower()), "26.0 mW");
  EXPECT_EQ(AdjustableLdo::of(240, 390)->output(), 3.28125);
  EXPECT_EQ(base::fixed(AdjustableLdo::of(240, 0)->output(), 3), "1.250");
  EXPECT_FALSE(AdjustableLdo::of(0, 1));
  EXPECT_EQ(ldoPackages().size(), 4u);
}

TEST(Xtal, LoadCaps) {
  auto c = XtalCalc::loadCaps(18e-12, 5e-12);
  ASSERT_TRUE(c);
  EXPECT_EQ(engFormat(false, "F", *c), "26.0 pF");
  EXPECT_EQ(engFormat(false, "F", ResistorCalc::nearest(*c)), "27.0 pF");
  double seen = XtalCalc::seen(22e-12, 22e-12, 5e-12);
  EXPECT_EQ(engFormat(false, "F", seen), "16.0 pF");
  EXPECT_TRUE(XtalCalc::mismatch(seen, 18e-12));
  EXPECT_EQ(engFormat(false, "F", *XtalCalc::loadCaps(12.5e-12, 5e-12)), "15.0 pF");
  EXPECT_EQ(engFormat(false, "F", ResistorCalc::nearest(15e-12)), "15.0 pF");
  EXPECT_FALSE(XtalCalc::loadCaps(5e-12, 5e-12));
  seen = XtalCalc::seen(27e-12, 27e-12, 5e-12);
  EXPECT_EQ(engFormat(false, "F", seen), "18.5 pF");
  EXPECT_FALSE(XtalCalc::mismatch(seen, 18e-12));
}
