// What the tabs show for the inputs of the worked examples.
#include <gtest/gtest.h>

#include "calc/views.h"

using namespace calc;
using namespace calc::view;

namespace {

const std::string T = "\u2009";
const L10n en(Lang::en), ru(Lang::ru);

// The value of the first row with this label in any card.
std::string val(const View &v, const std::string &label) {
  for (const Card &c : v.cards)
    for (const Item &i : c.items)
      if (i.kind == Item::Kind::row && i.label == label) return i.value;
  return "<no row " + label + ">";
}

const Item *item(const View &v, const std::string &label) {
  for (const Card &c : v.cards)
    for (const Item &i : c.items)
      if (i.label == label) return &i;
  return nullptr;
}

bool hasText(const View &v, const std::string &text) {
  for (const Card &c : v.cards)
    for (const Item &i : c.items)
      if (i.text == text) return true;
  return false;
}

}  // namespace

TEST(Views, Uart) {
  View v = uart(en, "72000000", "115200");
  EXPECT_EQ(val(v, "BRR"), "625  (0x271)");
  EXPECT_EQ(val(v, en.calcFields()), "Mantissa 39, Fraction 1");
  EXPECT_EQ(val(v, en.calcReal()), "115" + T + "200");
  EXPECT_EQ(val(v, en.calcError()), "0.00 %");
  EXPECT_EQ(v.note, en.calcUartNote());
  EXPECT_TRUE(hasText(uart(en, "1000000", "115200"), en.calcUnreachable(62500)));
  EXPECT_TRUE(hasText(uart(en, "72000000", "0"), "The rate must be above 0 bit/s"));
  EXPECT_FALSE(hasText(uart(en, "72000000", "0"), en.calcUnreachable(4500000)));
  EXPECT_TRUE(hasText(uart(en, "0", "9600"), en.calcBad()));
  EXPECT_TRUE(hasText(uart(en, "72000000", "1000"), "Not reachable: BRR is at most 65535, the lowest rate is 1099 bit/s"));
  View r = uart(ru, "4000000", "230400");
  EXPECT_TRUE(item(r, ru.calcError())->warn);
  EXPECT_TRUE(hasText(r, std::string(kWarn) + ru.calcRisky()));
}

TEST(Views, Timer) {
  View v = timer(ru, "72000000", "1000");
  ASSERT_EQ(v.cards.size(), 2u);
  EXPECT_EQ(*v.cards[0].title, ru.calcFinest());
  EXPECT_EQ(v.cards[0].items[1].value, "35999  (36" + T + "000 " + ru.calcSteps() + ")");
  EXPECT_EQ(v.cards[0].items[2].value, "0,0278 мкс");
  EXPECT_EQ(v.cards[1].items[0].value, "71");
  EXPECT_EQ(v.cards[1].items[3].value, "1" + T + "000 Гц");
  EXPECT_EQ(v.note.rfind("f = f_tim / ((PSC + 1) × (ARR + 1))\n", 0), 0u);
  View n = timer(en, "72000000", "40000000");
  EXPECT_EQ(n.cards[0].items[0].text, en.calcNoSolution());
  EXPECT_EQ(n.cards[1].items[0].text, en.calcNoSolution());
  EXPECT_TRUE(hasText(timer(en, "72000000", "1k"), en.calcBad()));
  EXPECT_EQ(timer(en, "72000000", "1,5").cards.size(), 2u);
}

// Numbers follow the interface language (point in English, comma in Russian), and the
// UART error says which way the rate is off: 115 015 against 115 200 is below it.
TEST(Views, UartAndTimerNumbersFollowTheLanguage) {
  struct UartCase {
    const char *clock, *baud;
    const char *en, *ru;
  };
  for (const UartCase &c : {UartCase{"36000000", "115200", "-0.16 %", "-0,16 %"},
                            UartCase{"72000000", "115200", "0.00 %", "0,00 %"},
                            UartCase{"8000000", "115200", "0.64 %", "0,64 %"},
                            UartCase{"4000000", "230400", "2.12 %", "2,12 %"},
                            UartCase{"5000000", "230400", "-1.36 %", "-1,36 %"},
                            UartCase{"3824640", "230400", "-2.35 %", "-2,35 %"}}) {
    SCOPED_TRACE(std::string(c.clock) + " " + c.baud);
    EXPECT_EQ(val(uart(en, c.clock, c.baud), en.calcError()), c.en);
    EXPECT_EQ(val(uart(ru, c.clock, c.baud), ru.calcError()), c.ru);
    auto u = UartCalc::of(std::stoll(c.clock), std::stoll(c.baud));
    ASSERT_TRUE(u);
    EXPECT_EQ(item(uart(en, c.clock, c.baud), en.calcError())->warn, u->error > 2);
  }
  View t = timer(en, "72000000", "1000");
  ASSERT_EQ(t.cards.size(), 2u);
  EXPECT_EQ(t.cards[0].items[2].value, "0.0278 µs");
  EXPECT_EQ(t.cards[0].items[4].value, "0.0000 %");
  EXPECT_EQ(t.cards[1].items[2].value, "1.0000 µs");
  View f = timer(en, "7372800", "1000");
  EXPECT_EQ(f.cards[0].items[3].value, "999.973 Hz");
  EXPECT_EQ(f.cards[0].items[4].value, "0.0027 %");
  View r = timer(ru, "7372800", "1000");
  EXPECT_EQ(r.cards[0].items[3].value, "999,973 Гц");
  EXPECT_EQ(r.cards[0].items[4].value, "0,0027 %");
  // No decimal comma anywhere in an English tab's values.
  for (const View &v : {uart(en, "36000000", "115200"), timer(en, "7372800", "1000"), timer(en, "72000000", "600000")})
    for (const Card &c : v.cards)
      for (const Item &i : c.items)
        for (size_t k = 1; k + 1 < i.value.size(); ++k)
          EXPECT_FALSE(i.value[k] == ',' && isdigit(uint8_t(i.value[k - 1])) && isdigit(uint8_t(i.value[k + 1])))
              << i.value;
}

TEST(Views, Pwm) {
  View v = pwm(en, {});
  EXPECT_EQ(val(v, en.pwmFreq()), "1.00 kHz");
  EXPECT_EQ(val(v, en.pwmDuty()), "25.0 %");
  EXPECT_EQ(val(pwm(ru, {}), ru.pwmDuty()), "25,0 %");
  EXPECT_EQ(val(v, en.pwmTick()), "1.00 µs");
  EXPECT_EQ(v.cards[1].items[0].value, "3" + T + "599");
  EXPECT_EQ(v.cards[1].items[1].value, "3" + T + "600");
  EXPECT_EQ(val(v, en.pwmCcr()), "900");
  PwmInputs slow;
  slow.target = "1k";
  View s = pwm(en, slow);
  EXPECT_EQ(s.cards[1].items[0].text, en.pwmNoFit("71" + T + "999"));
  EXPECT_TRUE(s.cards[1].items[0].warn);
  EXPECT_EQ(val(s, en.pwmCcr()), "250");
  PwmInputs fast;
  fast.target = "200M";
  EXPECT_EQ(pwm(en, fast).cards[1].items[0].text, "ARR -1 is negative: the target is above half the timer clock");
  PwmInputs bad;
  bad.ccr = "1001";
  EXPECT_TRUE(hasText(pwm(en, bad), en.pwmBad()));
  bad.duty = "120";
  EXPECT_EQ(item(pwm(en, bad), en.pwmCcr()), nullptr);
}

TEST(Views, AdcAndClock) {
  View a = adc(ru, Family::f1, "72000000", 6, 1.5);
  EXPECT_EQ(val(a, "ADCCLK"), "12 МГц");
  EXPECT_EQ(val(a, ru.calcAdcTotal()), "1,5 + 12,5 = 14");
  EXPECT_EQ(val(a, ru.calcAdcTime()), "1,17 мкс");
  EXPECT_EQ(val(a, ru.calcAdcRate()), "857,1 тыс./с");
  View o = adc(en, Family::f1, "72000000", 2, 1.5);
  EXPECT_TRUE(item(o, "ADCCLK")->warn);
  EXPECT_TRUE(hasText(o, std::string(kWarn) + en.calcAdcOver(14)));
  View f4 = adc(en, Family::f4, "84000000", 4, 1.5);  // a sampling time of the other family falls back
  EXPECT_EQ(val(f4, en.calcAdcTotal()), "3 + 12 = 15");
  EXPECT_EQ(val(f4, en.calcAdcRate()), "1" + T + "400.0 kS/s");
  EXPECT_TRUE(hasText(adc(en, Family::f1, "0", 6, 1.5), en.calcBad()));

  View c = clock(en, Family::f1, "8000000", "72000000");
  EXPECT_EQ(val(c, "PLLMUL"), "×9");
  EXPECT_EQ(val(c, "USB 48 MHz"), "✓");
  EXPECT_EQ(val(c, "APB1"), "36 MHz  (/2)");
  EXPECT_EQ(val(c, en.calcLatency()), "2");
  View c4 = clock(en, Family::f4, "8000000", "168000000");
  EXPECT_EQ(val(c4, "M, N, P, Q"), "4, 168, 2, 7");
  EXPECT_EQ(val(c4, "VCO"), "2 MHz → 336 MHz");
  EXPECT_TRUE(hasText(c4, std::string(kWarn) + en.calcScale1()));
  EXPECT_TRUE(item(clock(en, Family::f1, "8000000", "56000000"), "USB 48 MHz")->warn);
  EXPECT_EQ(val(clock(ru, Family::f1, "8000000", "72000000"), "USB 48 МГц"), "✓");
  EXPECT_TRUE(hasText(clock(en, Family::f1, "8000000", "0"), en.calcNoPlan()));
  EXPECT_TRUE(hasText(clock(en, Family::f1, "x", "0"), en.calcBad()));
}

TEST(Views, BusAndGpio) {
  View b = bus(en, {});
  EXPECT_EQ(val(b, "CCR"), "180");
  EXPECT_EQ(val(b, "SCL"), "100" + T + "000 Hz");
  EXPECT_EQ(val(b, "BR"), "0  (/2)");
  EXPECT_EQ(val(b, "SCK"), "36 MHz");
  EXPECT_EQ(val(b, en.calcSpiTime()), "34.13 ms");
  EXPECT_EQ(val(b, "Per second"), "29.3");
  BusInputs ms;
  ms.spiPclk = "2000000";
  ms.spiMax = "1000000";
  ms.spiBits = "1000";
  EXPECT_EQ(val(bus(en, ms), en.calcSpiTime()), "1.00 ms");
  ms.spiBits = "999";
  EXPECT_EQ(val(bus(en, ms), en.calcSpiTime()), "999.00 µs");

  GpioView g = gpio(en, "0x44444444", false, 1, 5);
  ASSERT_TRUE(g.valid);
  ASSERT_EQ(g.view.cards[0].items.size(), 8u);
  EXPECT_EQ(g.view.cards[0].items[0].value, "0100");
  EXPECT_EQ(g.view.cards[0].items[0].text, "floating input");
  EXPECT_EQ(g.button, "→ 0x44444434");
  EXPECT_EQ(g.choiceChips[5], "push-pull output, 50 MHz");
  EXPECT_EQ(gpio(en, "0x44444444", true, 0, 1).pinChips.front(), "8");
  GpioView bad = gpio(en, "0x100000000", false, 0, 1);
  EXPECT_FALSE(bad.valid);
  EXPECT_TRUE(hasText(bad.view, en.calcBad()));
}

TEST(Views, RegisterMap) {
  RegField hi{"HI", 4, 7, "high nibble"};
  RegField lo{"LO", 0, 3, ""};
  std::vector<RegSeries> maps{{"STM32F1", "A1", {{"X", "Block", {{"R", 4, "", {lo, hi}}, {"E", 0x1C, "Empty", {}}}}}}};
  RegView r = reg(en, maps, {0, 0, 0}, "0xA5");
  EXPECT_EQ(r.regItems[0], "R  +0x04");
  ASSERT_EQ(r.view.cards[0].items.size(), 2u);
  EXPECT_EQ(r.view.cards[0].items[1].text, "10  (0b1010)");
  EXPECT_TRUE(r.view.cards[0].items[1].accent);
  EXPECT_EQ(r.view.cards[0].items[1].value, "7:4");
  EXPECT_EQ(r.view.note, en.calcRegNote("A1"));
  r = reg(en, maps, {0, 0, 1}, "0xA0");
  EXPECT_EQ(r.desc, "Empty");
  EXPECT_EQ(val(r.view, "hex"), "0x000000A0");
  EXPECT_EQ(val(r.view, "dec"), "160");
  EXPECT_TRUE(hasText(reg(en, maps, {0, 0, 9}, "zz").view, en.calcBad()));
}

TEST(Views, Rtc) {
  View v = rtc(en, {});
  EXPECT_EQ(*v.cards[0].title, en.rtcSchedule() + ": 07:15:00");
  EXPECT_EQ(val(v, "RTC->ALRMAR"), "0x80071500");
  EXPECT_EQ(val(v, en.rtcBcd()), "0x07 · 0x15 · 0x00");
  EXPECT_EQ(val(v, en.rtcMasks()), "date");
  RtcInputs m;
  m.mode = 0;
  m.seconds = "30";
  EXPECT_EQ(val(rtc(ru, m), ru.rtcMasks()), "дату, часы, минуты");
  m.hours = "24";
  EXPECT_TRUE(hasText(rtc(en, m), en.rtcBadTime()));
  RtcInputs f1;
  f1.family = Family::f1;
  View w = rtc(en, f1);
  EXPECT_EQ(val(w, en.rtcDate()), "2106-02-07 06:28:00");
  EXPECT_EQ(val(w, en.rtcAlarmAt()), "0x00000010");
  EXPECT_TRUE(hasText(w, en.rtcWrapped()));
  EXPECT_EQ(val(w, en.rtcWrap()), en.rtcYears("136"));
  EXPECT_EQ(val(rtc(ru, f1), ru.rtcLow()), ru.rtcHours("18,2"));
  f1.counter = "100";
  f1.alarmIn = "20";
  EXPECT_FALSE(hasText(rtc(en, f1), en.rtcWrapped()));
}

TEST(Views, McuFinder) {
  std::vector<Mcu> db;
  for (int i = 0; i < 61; ++i) {
    Mcu m;
    m.name = "P" + std::to_string(100 + i);
    m.core = "Cortex-M3";
    m.mhz = 72;
    m.flash = 64;
    m.ram = 20;
    m.pins = 48;
    if (i == 0) m.per = {{"CAN", 1}};
    db.push_back(m);
  }
  McuView v = mcu(en, db, {}, {});
  EXPECT_EQ(v.rows.size(), 60u);
  EXPECT_TRUE(v.more);
  EXPECT_EQ(val(v.view, "Matches"), "61 of 61");
  EXPECT_EQ(val(v.view, "Smallest fit"), "P100");
  EXPECT_EQ(v.moreNote, "First 60 shown — narrow the query.");
  db.pop_back();
  EXPECT_TRUE(mcu(en, db, {}, {}).moreNote.empty());
  McuView c = mcu(ru, db, {}, {&db[0], &db[1]});
  EXPECT_EQ(val(c.view, "CAN"), "1  |  ?");
  EXPECT_EQ(val(c.view, "Ядро"), "M3  |  M3");
  EXPECT_TRUE(c.rows[0].compared);
  EXPECT_EQ(c.rows[0].mcu, &db[0]);
  EXPECT_NE(c.view.note.find("60"), std::string::npos);
}

TEST(Views, Fault) {
  View v = fault(en, "0x00080000", "0x40000000");
  EXPECT_EQ(val(v, en.faultUsage()), "0x0008");
  EXPECT_EQ(val(v, en.faultBus()), "0x00");
  ASSERT_EQ(v.cards.size(), 4u);
  EXPECT_EQ(*v.cards[1].title, "FORCED · bit 30");
  EXPECT_EQ(*v.cards[2].title, "NOCP · bit 19");
  EXPECT_EQ(v.cards[2].items[0].text, en.faultText("nocp"));
  EXPECT_TRUE(item(v, "BFAR")->muted);
  View z = fault(en, "0x00000004", "0");
  EXPECT_TRUE(hasText(z, std::string(kWarn) + en.faultUnknown("0x00000004")));
  EXPECT_TRUE(hasText(z, en.faultNone()));
  EXPECT_EQ(item(z, "BFAR"), nullptr);
  EXPECT_FALSE(item(fault(en, "0x00008200", "0"), "BFAR")->muted);
}

TEST(Views, ToolsTabs) {
  View s = sched(en, schedSeed(en));
  EXPECT_EQ(val(s, en.schedLoad()), "85.0 %");
  EXPECT_EQ(val(s, en.schedBound(3)), "77.98 %");
  EXPECT_EQ(val(s, en.schedVerdict()), en.schedExact());
  EXPECT_EQ(val(s, "display · 50 ms"), "39 ms");
  View miss = sched(en, {{"a", "3", "4"}, {"b", "3", "5"}});
  EXPECT_EQ(val(miss, "b · 5 ms"), "12 ms  ⚠️");
  EXPECT_TRUE(item(miss, en.schedLoad())->warn);

  View b = battery(ru, {});
  EXPECT_EQ(val(b, ru.batAverage()), "69,9 мкА");
  EXPECT_EQ(val(b, ru.batLife()), "4,1 года");
  EXPECT_EQ(val(battery(en, {}), en.batMeter()), "519 µA  /  20.0 µA");

  View d = divider(en, {});
  EXPECT_EQ(val(d, en.divCode()), "2048  (0x800)");
  EXPECT_EQ(val(d, en.divNeed()), "3.68 µs  ·  44.1 cycles");
  EXPECT_EQ(val(d, en.divMin()), "55.5 " + en.divCycles());
  DividerInputs big;
  big.r1 = big.r2 = "1M";
  EXPECT_TRUE(item(divider(en, big), en.divMin())->warn);

  View r = rc(en, "40k", "100n", "70");
  EXPECT_EQ(val(r, en.rcTimeTo()), "4.82 ms");
  EXPECT_EQ(val(rc(en, "40k", "100n", "100"), en.rcTimeTo()), en.rcLevelBad());

  View led = resistor(en, "3,3", "2,0", "10m", "3541");
  EXPECT_EQ(val(led, en.resPick()), "130 Ω");
  EXPECT_EQ(val(led, en.resReal()), "10.00 mA");
  EXPECT_EQ(val(led, en.resNearest()), "3.60 kΩ");
  EXPECT_TRUE(hasText(resistor(en, "3,3", "3,3", "10m", ""), en.resBad()));

  View p = pullup(en, {});
  EXPECT_EQ(val(p, en.pullMin()), "967 Ω");
  EXPECT_EQ(val(p, en.pullRise()), "398 ns  /  300 ns");
  EXPECT_EQ(val(p, en.schedVerdict()), en.pullTooHigh());
  PullupInputs slow;
  slow.fast = false;
  EXPECT_EQ(val(pullup(en, slow), en.schedVerdict()), en.pullOk());

  View w = iwdg(en, Family::f1, "2", "25");
  EXPECT_EQ(val(w, "IWDG->PR"), "3  (÷ 32)");
  EXPECT_EQ(val(w, "IWDG->RLR"), "2499  (0x9C3)");
  EXPECT_EQ(val(w, en.iwdgWorst("25")), "1.60 s");
  EXPECT_TRUE(hasText(iwdg(ru, Family::f1, "30", "25"), ru.iwdgTooLong("26,2")));

  View l = ldo(en, {});
  EXPECT_EQ(val(l, en.ldoPower()), "255 mW");
  EXPECT_EQ(val(l, en.ldoEff()), "66 %");
  EXPECT_EQ(val(l, en.ldoTj()), "104 °C");
  EXPECT_EQ(val(ldo(ru, {}), ru.ldoRthNeed()), "333,3 °C/Вт");
  EXPECT_EQ(val(l, en.ldoAdjOut()), "3.281 V");
  EXPECT_EQ(ldoChips(ru).back().first, "радиатор 5 °C/Вт");
  LdoInputs hot;
  hot.vin = "12";
  hot.vout = "5";
  hot.iout = "500m";
  hot.rth = "62";
  EXPECT_EQ(val(ldo(en, hot), en.ldoTj()), "257 °C — " + en.ldoOver());

  View x = xtal(en, "18p", "5p", "22p", "22p");
  EXPECT_EQ(val(x, "C1 = C2"), "26.0 pF");
  EXPECT_EQ(val(x, en.resNearest()), "27.0 pF");
  EXPECT_EQ(val(x, en.xtalSeen()), "16.0 pF — " + en.xtalMismatch());
  EXPECT_TRUE(hasText(xtal(en, "5p", "5p", "", ""), en.xtalBad()));
}

TEST(Views, ProtocolTabs) {
  View b = bits(en, 141);
  EXPECT_EQ(val(b, "int32"), "141");
  EXPECT_EQ(val(b, "hex"), "0x0000008D");
  EXPECT_TRUE(hasText(b, "0, 2, 3, 7"));
  EXPECT_TRUE(hasText(bits(ru, 0xFFFFFFFF), "0–31 (все)"));
  EXPECT_TRUE(hasText(bits(en, std::nullopt), en.calcBad()));

  View s = sysTick(en, "72M", "1000");
  EXPECT_EQ(val(s, "SysTick->LOAD"), "71" + T + "999  (0x1193F)");
  EXPECT_EQ(val(s, en.stMax()), "233 ms");
  EXPECT_TRUE(hasText(sysTick(en, "72M", "4"), en.stTooLong()));
  EXPECT_TRUE(hasText(sysTick(en, "0.6", "4"), en.engBad()));

  View c = can(en, {});
  EXPECT_EQ(val(c, "BRP / TS1 / TS2"), "9 / 6 / 1");
  EXPECT_EQ(val(c, en.canSample()), "87.5 %");
  EXPECT_EQ(val(can(ru, {}), ru.canSample()), "87,5 %");
  EXPECT_EQ(val(c, en.canReal()), "500 kbit/s");
  EXPECT_EQ(val(c, "CAN->BTR"), "0x00050008");
  CanInputs nf;
  nf.bitrate = "700k";
  nf.ts1 = "17";
  View n = can(en, nf);
  EXPECT_TRUE(hasText(n, en.canNoFit()));
  EXPECT_TRUE(hasText(n, en.canBad()));

  View l = lora(en, 125000, "7", "1", "23");
  EXPECT_EQ(val(l, en.loraSymbols()), "48");
  EXPECT_EQ(val(l, en.loraAir()), "61.7 ms");
  EXPECT_EQ(val(l, en.loraPerHour()), "583");
  EXPECT_EQ(val(l, en.loraLdro()), en.loraOff());
  EXPECT_TRUE(hasText(lora(en, 125000, "6", "1", "23"), en.loraBad()));

  View f = floatQ(ru, "0,1");
  EXPECT_EQ(val(f, ru.fltStored()), "0,100000001");
  EXPECT_EQ(val(f, ru.fltMant()), "0x4CCCCD  →  1,6000000");
  EXPECT_EQ(val(f, "Q15"), "3" + T + "276  →  0,09998");
  View inf = floatQ(en, "0x7F800000");
  EXPECT_TRUE(hasText(inf, en.fltSpecial()));
  EXPECT_EQ(inf.cards.size(), 1u);
  EXPECT_EQ(val(floatQ(en, "1"), "Q15"), en.fltRange());

  View k = crc(en, false, "123456789");
  EXPECT_EQ(*k.cards[0].title, en.crcBytes(9));
  EXPECT_EQ(val(k, "CRC-16/MODBUS"), "0x4B37");
  EXPECT_EQ(val(k, "CRC-32/MPEG-2 (STM32), " + en.crcBytes(12)).substr(0, 2), "0x");
  EXPECT_TRUE(hasText(crc(en, true, "313"), en.crcBad()));
  EXPECT_TRUE(hasText(crc(en, false, "привет"), en.engBad()));
  EXPECT_EQ(item(crc(en, false, "1234"), "CRC-32/MPEG-2 (STM32), " + en.crcBytes(4)), nullptr);

  View a = i2cAddr(en, "0x68", "0xD0", "0x1A5");
  EXPECT_EQ(val(a, en.i2cWrite()), "0xD0  (11010000)");
  EXPECT_EQ(val(a, en.i2cBack()), "0x68");
  EXPECT_EQ(val(a, en.i2cHead()), "0xF2");
  EXPECT_TRUE(hasText(i2cAddr(en, "0x78", "", "0"), std::string(kWarn) + en.i2cHeader()));
  View bad = i2cAddr(en, "0x80", "0x100", "0x400");
  EXPECT_EQ(bad.cards.size(), 2u);
}

TEST(Views, AssetErrorIsShownNotAwaited) {
  auto load = loadMcuDb(VOLTARIA_FIXTURES_DIR "/calc/broken");
  ASSERT_FALSE(load.db);
  View v = assetError(en, load.error);
  ASSERT_EQ(v.cards.size(), 1u);
  EXPECT_TRUE(v.cards[0].items[0].warn);
  EXPECT_NE(v.cards[0].items[0].text.find("mcu.json"), std::string::npos);
  EXPECT_NE(assetError(ru, "x").cards[0].items[0].text.find("Файл данных"), std::string::npos);
}
