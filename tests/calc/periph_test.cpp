#include <cmath>

#include <gtest/gtest.h>

#include "base/numtext.h"
#include "calc/calc.h"

using namespace calc;

namespace {
const std::string T = "\u2009";
}

TEST(Uart, ExamplesAndLimits) {
  auto u = UartCalc::of(72000000, 115200);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->brr, 625);
  EXPECT_EQ(u->actual, 115200);
  EXPECT_EQ(u->error, 0);
  EXPECT_EQ(u->brrText(), "625  (0x271)");
  EXPECT_EQ(u->fieldsText(), "Mantissa 39, Fraction 1");

  u = UartCalc::of(36000000, 115200);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->brr, 313);
  EXPECT_EQ(u->actual, 115015);
  EXPECT_NEAR(u->error, 0.1606, 1e-4);

  EXPECT_FALSE(UartCalc::of(1000000, 115200));  // brr 9
  EXPECT_EQ(UartCalc::limitOf(1000000, 115200), UartCalc::Limit::tooFast);
  EXPECT_FALSE(UartCalc::of(72000000, 0));
  EXPECT_EQ(UartCalc::limitOf(72000000, 0), UartCalc::Limit::tooFast);
  EXPECT_FALSE(UartCalc::of(0, 9600));
  // Too slow for a 16-bit BRR: the lower limit is named.
  EXPECT_FALSE(UartCalc::of(72000000, 1000));
  EXPECT_EQ(UartCalc::limitOf(72000000, 1000), UartCalc::Limit::tooSlow);
  int64_t lo = UartCalc::lowest(72000000);
  EXPECT_TRUE(UartCalc::of(72000000, lo));
  EXPECT_FALSE(UartCalc::of(72000000, lo - 1));
  EXPECT_EQ(lo, 1099);
}

TEST(Uart, ReferenceManualBaudTable) {
  // fPCLK, rate, actual rate, error in hundredths of a percent (16× oversampling table).
  struct Row {
    int64_t clock, baud, actual;
    int err100;
  } rows[] = {
      {36000000, 2400, 2400, 0},        {36000000, 9600, 9600, 0},       {36000000, 19200, 19200, 0},
      {36000000, 57600, 57600, 0},      {36000000, 230400, 230769, 16},  {36000000, 460800, 461538, 16},
      {36000000, 921600, 923076, 16},   {36000000, 2250000, 2250000, 0}, {72000000, 2400, 2400, 0},
      {72000000, 9600, 9600, 0},        {72000000, 19200, 19200, 0},     {72000000, 57600, 57600, 0},
      {72000000, 115200, 115200, 0},    {72000000, 460800, 461538, 16},  {72000000, 921600, 923076, 16},
      {72000000, 2250000, 2250000, 0},  {72000000, 4500000, 4500000, 0},
  };
  for (const Row &r : rows) {
    auto u = UartCalc::of(r.clock, r.baud);
    ASSERT_TRUE(u) << r.clock << " " << r.baud;
    EXPECT_EQ(u->actual, r.actual) << r.baud;
    EXPECT_EQ(std::lround(u->error * 100), r.err100) << r.baud;
  }
}

TEST(Uart, WarningIsStrictlyAboveTwoPercent) {
  // 8 MHz at 230400: brr 35, 228571 bit/s, 0.79 %; 1 MHz at 62500 exact.
  auto u = UartCalc::of(1000000, 62500);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->brr, 16);
  EXPECT_FALSE(u->risky());
  // 4 MHz at 230400: brr 17, 235294 bit/s, 2.12 %.
  u = UartCalc::of(4000000, 230400);
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->risky());
}

TEST(Timer, Examples) {
  auto f = TimerCalc::finest(72000000, 1000);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->psc, 1);
  EXPECT_EQ(f->arr, 35999);
  auto rows = timerRows(*f, 72000000, true);
  EXPECT_EQ(rows.arr, "35999  (36" + T + "000 шагов ШИМ)");
  EXPECT_EQ(rows.tick, "0,0278 мкс");
  EXPECT_EQ(rows.freq, "1" + T + "000 Гц");
  EXPECT_EQ(rows.error, "0,0000 %");

  auto m = TimerCalc::microsecondTick(72000000, 1000);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->psc, 71);
  EXPECT_EQ(m->arr, 999);
  rows = timerRows(*m, 72000000, false);
  EXPECT_EQ(rows.arr, "999  (1" + T + "000 PWM steps)");
  EXPECT_EQ(rows.tick, "1.0000 µs");

  EXPECT_FALSE(TimerCalc::finest(72000000, 40000000));
  EXPECT_FALSE(TimerCalc::microsecondTick(72000000, 40000000));

  f = TimerCalc::finest(7372800, 1000);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->psc, 0);
  EXPECT_EQ(f->arr, 7372);
  rows = timerRows(*f, 7372800, true);
  EXPECT_EQ(rows.freq, "999,973 Гц");
  EXPECT_EQ(rows.error, "0,0027 %");
  EXPECT_FALSE(TimerCalc::microsecondTick(7372800, 1000));

  f = TimerCalc::finest(72000000, 600000);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->psc, 0);
  EXPECT_EQ(f->arr, 119);
  m = TimerCalc::microsecondTick(72000000, 600000);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->arr, 1);
  EXPECT_EQ(m->freq, 500000);
  EXPECT_EQ(timerRows(*m, 72000000, false).error, "16.6667 %");

  f = TimerCalc::finest(72000000, 0.5);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->psc, 2249);
  EXPECT_EQ(f->arr, 63999);
  EXPECT_EQ(f->error, 0);
  EXPECT_FALSE(TimerCalc::microsecondTick(72000000, 0.5));

  EXPECT_FALSE(TimerCalc::finest(0, 1000));
  EXPECT_FALSE(TimerCalc::finest(72000000, 1e-300));  // far beyond 32 bits of prescaling
}

TEST(Adc, DefaultsAndLimits) {
  auto a = AdcCalc::of(Family::f1, 72000000, 6, 1.5);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->adcClk, 12000000);
  EXPECT_EQ(cyc(1.5, true) + " + " + cyc(12.5, true) + " = " + cyc(a->totalCycles, true), "1,5 + 12,5 = 14");
  EXPECT_EQ(cyc(1.5, false) + " + " + cyc(12.5, false), "1.5 + 12.5");
  EXPECT_EQ(grouped(a->conversionUs(), 2, true), "1,17");
  EXPECT_EQ(grouped(a->rateKsps(), 1, true), "857,1");
  EXPECT_FALSE(a->overLimit());

  a = AdcCalc::of(Family::f1, 72000000, 2, 1.5);
  EXPECT_TRUE(a->overLimit());
  EXPECT_EQ(a->limitMhz(), 14);

  a = AdcCalc::of(Family::f4, 84000000, 4, 3);
  EXPECT_EQ(a->adcClk, 21000000);
  EXPECT_EQ(cyc(a->totalCycles, true), "15");
  EXPECT_EQ(grouped(a->conversionUs(), 2, true), "0,71");
  EXPECT_EQ(grouped(a->rateKsps(), 1, true), "1" + T + "400,0");
  EXPECT_FALSE(AdcCalc::of(Family::f1, 0, 6, 1.5));
  EXPECT_EQ(cyc(239.5, true), "239,5");
  EXPECT_EQ(cyc(480, false), "480");
}

TEST(Clock, WorkedExamples) {
  struct Case {
    Family f;
    int64_t hse, sys;
    int64_t xt, mul, m, n, p, q, apb1, apb2, lat;
    bool usb, scale1;
  } cases[] = {
      {Family::f1, 8000000, 72000000, 1, 9, 0, 0, 0, 0, 2, 1, 2, true, false},
      {Family::f1, 8000000, 36000000, 2, 9, 0, 0, 0, 0, 1, 1, 1, false, false},
      {Family::f1, 8000000, 8000000, 2, 2, 0, 0, 0, 0, 1, 1, 0, false, false},
      {Family::f1, 8000000, 56000000, 1, 7, 0, 0, 0, 0, 2, 1, 2, false, false},
      {Family::f4, 8000000, 168000000, 1, 0, 4, 168, 2, 7, 4, 2, 5, true, true},
      {Family::f4, 16000000, 84000000, 1, 0, 8, 168, 4, 7, 2, 1, 2, true, false},
      {Family::f4, 25000000, 168000000, 1, 0, 25, 336, 2, 7, 4, 2, 5, true, true},
      {Family::f4, 8000000, 100000000, 1, 0, 4, 100, 2, 5, 4, 2, 3, false, false},
      {Family::f4, 25000000, 100000000, 1, 0, 16, 128, 2, 5, 4, 2, 3, false, false},
      {Family::f4, 8000000, 144000000, 1, 0, 4, 144, 2, 6, 4, 2, 4, true, false},
      {Family::f4, 8000000, 150000000, 1, 0, 4, 150, 2, 7, 4, 2, 4, false, true},
  };
  for (const Case &c : cases) {
    auto p = ClockCalc::plan(c.f, c.hse, c.sys);
    ASSERT_TRUE(p) << c.sys;
    EXPECT_EQ(p->xtPre, c.xt) << c.sys;
    EXPECT_EQ(p->pllMul, c.mul) << c.sys;
    EXPECT_EQ(p->m, c.m) << c.sys;
    EXPECT_EQ(p->n, c.n) << c.sys;
    EXPECT_EQ(p->p, c.p) << c.sys;
    EXPECT_EQ(p->q, c.q) << c.sys;
    EXPECT_EQ(p->apb1Div, c.apb1) << c.sys;
    EXPECT_EQ(p->apb2Div, c.apb2) << c.sys;
    EXPECT_EQ(p->flashLatency(), c.lat) << c.sys;
    EXPECT_EQ(p->usbOk(), c.usb) << c.sys;
    EXPECT_EQ(p->needsScale1(), c.scale1) << c.sys;
  }
  auto p = ClockCalc::plan(Family::f4, 8000000, 168000000);
  EXPECT_EQ(mhz(p->hse / p->m, false) + " → " + mhz(p->vcoOut(), false), "2 MHz → 336 MHz");
  EXPECT_EQ(p->timApb1(), 84000000);
  EXPECT_EQ(p->timApb2(), 168000000);
  p = ClockCalc::plan(Family::f4, 25000000, 100000000);
  EXPECT_EQ(mhz(p->hse / p->m, true), "1,563 МГц");

  EXPECT_FALSE(ClockCalc::plan(Family::f1, 8000000, 70000000));
  EXPECT_FALSE(ClockCalc::plan(Family::f1, 8000000, 80000000));
  EXPECT_FALSE(ClockCalc::plan(Family::f4, 8000000, 180000000));
  EXPECT_FALSE(ClockCalc::plan(Family::f1, 0, 72000000));
  EXPECT_FALSE(ClockCalc::plan(Family::f1, 8000000, 0));
  EXPECT_FALSE(ClockCalc::plan(Family::f1, 25000000, 72000000));
}

TEST(Bus, I2cAndSpi) {
  auto i = I2cCalc::of(36000000, 100000, false);
  ASSERT_TRUE(i);
  EXPECT_EQ(i->freq, 36);
  EXPECT_EQ(i->ccr, 180);
  EXPECT_EQ(i->trise, 37);
  EXPECT_EQ(i->scl, 100000);
  i = I2cCalc::of(36000000, 400000, true);
  EXPECT_EQ(i->ccr, 30);
  EXPECT_EQ(i->trise, 11);
  EXPECT_EQ(i->scl, 400000);
  i = I2cCalc::of(2000000, 400000, true);
  EXPECT_EQ(i->ccr, 2);
  EXPECT_EQ(i->trise, 1);
  EXPECT_EQ(i->scl, 333333);
  i = I2cCalc::of(50000000, 7000, false);
  EXPECT_EQ(i->ccr, 3572);
  EXPECT_EQ(i->scl, 6998);
  EXPECT_TRUE(I2cCalc::of(2000000, 100000, false));
  EXPECT_TRUE(I2cCalc::of(50000000, 100000, false));
  for (auto [pclk, speed] : {std::pair<int64_t, int64_t>{36500000, 100000}, {1000000, 100000}, {51000000, 100000},
                             {36000000, 100001}, {50000000, 6000}, {36000000, 0}})
    EXPECT_FALSE(I2cCalc::of(pclk, speed, false)) << pclk << " " << speed;

  auto s = SpiCalc::atMost(72000000, 40000000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->br, 0);
  EXPECT_EQ(s->speed(), 36000000);
  EXPECT_NEAR(s->seconds(1228800), 0.034133, 1e-6);
  EXPECT_FALSE(SpiCalc::atMost(72000000, 100000));
  s = SpiCalc::atMost(72000000, 300000);
  EXPECT_EQ(s->br, 7);
  EXPECT_EQ(s->divider(), 256);
}

TEST(Gpio, DecodeAndCompose) {
  auto pins = GpioF1::decode(0x44444444, false);
  ASSERT_EQ(pins.size(), 8u);
  for (const auto &p : pins) {
    EXPECT_EQ(p.bits(), "0100");
    EXPECT_EQ(gpioKindText(p.kind(), p.speedMhz(), false), "floating input");
  }
  EXPECT_EQ(GpioF1::decode(0x44444444, true)[0].pin, 8);
  EXPECT_EQ(GpioF1::decode(0x44444444, true)[7].pin, 15);
  EXPECT_EQ(GpioF1::decode(0, false)[3].kind(), "analog");
  EXPECT_EQ(GpioF1::decode(0xCCCCCCCC, false)[3].kind(), "reserved");
  auto p = GpioF1::decode(0x33333333, false)[0];
  EXPECT_EQ(p.bits(), "0011");
  EXPECT_EQ(gpioKindText(p.kind(), p.speedMhz(), false), "push-pull output, 50 MHz");
  p = GpioF1::decode(0x11111111, false)[0];
  EXPECT_EQ(gpioKindText(p.kind(), p.speedMhz(), true), "выход push-pull, 10 МГц");
  auto b = GpioF1::decode(0x0000000B, false);
  EXPECT_EQ(b[0].bits(), "1011");
  EXPECT_EQ(gpioKindText(b[0].kind(), b[0].speedMhz(), false), "alternate push-pull, 50 MHz");
  EXPECT_EQ(b[1].kind(), "analog");
  uint32_t v = GpioF1::compose(0x44444444, 1, 5);
  EXPECT_EQ(hex32(v), "0x44444434");
  EXPECT_EQ(GpioF1::decode(v, false)[1].bits(), "0011");
  EXPECT_EQ(gpioKindText("af_od", 2, false), "alternate open-drain, 2 MHz");
}

TEST(Rtc, AlarmWordsAndDates) {
  EXPECT_EQ(hex32(RtcCalc::everyDay(7, 15, 0)), "0x80071500");
  EXPECT_EQ(hex32(RtcCalc::everyMinute(30)), "0x80808030");
  EXPECT_EQ(hex32(RtcCalc::everyHour(45, 30)), "0x80804530");
  EXPECT_EQ(RtcCalc::bcdText(7, 15, 0), "0x07 · 0x15 · 0x00");
  EXPECT_EQ(RtcCalc::pattern(2, 7, 15, 0), "07:15:00");
  EXPECT_EQ(RtcCalc::pattern(1, 7, 45, 30), ":45:30");
  EXPECT_EQ(RtcCalc::pattern(0, 7, 45, 30), ":30");
  EXPECT_EQ(RtcCalc::f1Date(0xFFFFFFF0u).text(), "2106-02-07 06:28:00");
  EXPECT_EQ(RtcCalc::f1Date(0).text(), "1970-01-01 00:00:00");
  EXPECT_EQ(RtcCalc::f1Date(951782400).text(), "2000-02-29 00:00:00");
  EXPECT_EQ(grouped(4294967296.0 / (365.25 * 86400)), "136");
  EXPECT_EQ(dec(base::fixed(65536.0 / 3600, 1), true), "18,2");
}

TEST(Bits, FieldReading) {
  struct Case {
    const char *in;
    Radix r;
    std::optional<uint32_t> out;
  } cases[] = {
      {"-1", Radix::dec, 0xFFFFFFFFu},       {"-2147483648", Radix::dec, 0x80000000u},
      {"-2147483649", Radix::dec, std::nullopt}, {"4294967295", Radix::dec, 4294967295u},
      {"4294967296", Radix::dec, std::nullopt},  {"0x10", Radix::dec, std::nullopt},
      {"-0x10", Radix::dec, 4294967280u},    {"0x8d", Radix::hex, 141},
      {"8D", Radix::hex, 141},               {"1_000'000", Radix::dec, 1000000},
      {"1 000 000", Radix::dec, 1000000},    {"\u2212" "1", Radix::dec, std::nullopt},
      {"", Radix::dec, std::nullopt},        {"-0", Radix::dec, 0},
      {"0b1010", Radix::bin, 10},            {"102", Radix::bin, std::nullopt},
      {"+5", Radix::dec, 5},                 {"-5", Radix::hex, std::nullopt},
      {"99999999999999999999", Radix::dec, std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(BitsCalc::parse(c.in, c.r), c.out) << c.in;
}

TEST(Bits, Texts) {
  EXPECT_EQ(BitsCalc::text(141, Radix::hex), "8D");
  EXPECT_EQ(BitsCalc::text(141, Radix::bin), "10001101");
  EXPECT_EQ(BitsCalc::text(0, Radix::bin), "0");
  EXPECT_EQ(BitsCalc::asSigned(0xFFFFFFFFu), -1);
  EXPECT_EQ(BitsCalc::asSigned(141u + 0x80000000u), 141 - 2147483648LL);
  EXPECT_EQ(BitsCalc::setBitsText(0, false), "—");
  EXPECT_EQ(BitsCalc::setBitsText(0xFFFFFFFFu, true), "0–31 (все)");
  EXPECT_EQ(BitsCalc::setBitsText(0xFFFFFFFFu, false), "0–31 (all)");
  EXPECT_EQ(BitsCalc::setBitsText(141, false), "0, 2, 3, 7");
}

TEST(SysTick, Settings) {
  auto s = SysTickCalc::ofRate(72000000, 1000);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->load, 71999);
  EXPECT_EQ(s->loadText(), "71" + T + "999  (0x1193F)");
  EXPECT_EQ(engFormat(false, "s", s->period()), "1.00 ms");
  EXPECT_EQ(engFormat(false, "Hz", s->rate()), "1.00 kHz");
  EXPECT_EQ(engFormat(false, "s", SysTickCalc::longest(72000000)), "233 ms");
  EXPECT_FALSE(SysTickCalc::ofRate(72000000, 4));
  EXPECT_TRUE(SysTickCalc::ofRate(72000000, 5));
  s = SysTickCalc::ofRate(72000000, 7);
  EXPECT_EQ(s->load, 10285713);
  EXPECT_GT(s->rate(), 7);
  EXPECT_FALSE(SysTickCalc::ofRate(1000, 2000));
  EXPECT_FALSE(SysTickCalc::ofRate(0, 1));
  EXPECT_FALSE(SysTickCalc::ofRate(72000000, 0));
}

TEST(Iwdg, Settings) {
  auto w = IwdgCalc::forTimeout(IwdgCalc::lsiOf(Family::f1), 2);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->prField(), 3);
  EXPECT_EQ(w->prescaler, 32);
  EXPECT_EQ(w->reload, 2499);
  EXPECT_EQ(engFormat(false, "s", w->timeout()), "2.00 s");
  EXPECT_EQ(engFormat(false, "s", w->timeoutFast(25)), "1.60 s");
  w = IwdgCalc::forTimeout(32000, 2);
  EXPECT_EQ(w->prField(), 2);
  EXPECT_EQ(w->reload, 3999);
  EXPECT_FALSE(IwdgCalc::forTimeout(40000, 30));
  EXPECT_EQ(grouped(IwdgCalc::limit(40000), 1, true), "26,2");
  EXPECT_EQ(grouped(IwdgCalc::limit(32000), 1, true), "32,8");
  w = IwdgCalc::forTimeout(40000, 26.21);
  EXPECT_EQ(w->prField(), 6);
  EXPECT_EQ(w->reload, 4094);
  EXPECT_FALSE(IwdgCalc::forTimeout(40000, 26.22));
  w = IwdgCalc::forTimeout(32000, 30);
  EXPECT_EQ(w->reload, 3749);
  EXPECT_FALSE(IwdgCalc::forTimeout(40000, 10e-6));
  w = IwdgCalc::forTimeout(40000, 100e-6);
  EXPECT_EQ(w->prField(), 0);
  EXPECT_EQ(w->reload, 0);
  w = IwdgCalc::forTimeout(40000, 1e-3);
  EXPECT_EQ(w->reload, 9);
}
