#include "calc/views.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "base/utf.h"

namespace calc::view {

Item row(std::string label, std::string value, bool warn) {
  Item i;
  i.kind = Item::Kind::row;
  i.label = std::move(label);
  i.value = std::move(value);
  i.warn = warn;
  return i;
}

Item text(std::string s, bool warn) {
  Item i;
  i.kind = Item::Kind::text;
  i.text = std::move(s);
  i.warn = warn;
  return i;
}

Item note(std::string s) {
  Item i;
  i.kind = Item::Kind::note;
  i.text = std::move(s);
  return i;
}

namespace {

Item gap() {
  Item i;
  i.kind = Item::Kind::gap;
  return i;
}

Card card(std::vector<Item> items, std::optional<std::string> title = std::nullopt) {
  Card c;
  c.title = std::move(title);
  c.items = std::move(items);
  return c;
}

Card single(std::string s, bool warn = false) { return card({text(std::move(s), warn)}); }

std::string itos(int64_t v) { return base::itos(v); }
std::string hz(const L10n &t) { return t.s("Гц", "Hz"); }
std::string sec(const L10n &t) { return t.s("с", "s"); }
std::string amp(const L10n &t) { return t.s("А", "A"); }
std::string volt(const L10n &t) { return t.s("В", "V"); }
std::string watt(const L10n &t) { return t.s("Вт", "W"); }
std::string ohm(const L10n &t) { return t.s("Ом", "Ω"); }
std::string farad(const L10n &t) { return t.s("Ф", "F"); }
std::string fmt(const L10n &t, std::string_view unit, double v) { return engFormat(t.isRu(), unit, v); }
std::string fixedDec(const L10n &t, double v, int d) { return dec(base::fixed(v, d), t.isRu()); }
std::string warnNote(std::string s) { return std::string(kWarn) + s; }

// A whole number of hertz from an engineering text; none when unreadable or out of range.
std::optional<int64_t> wholeHz(std::string_view s) {
  auto v = parseEng(s);
  if (!v) return std::nullopt;
  return roundInt(*v);
}

}  // namespace

View assetError(const L10n &t, std::string_view error) {
  View v;
  std::string e(error);
  v.cards.push_back(single(t.s("Файл данных не прочитан (" + e + "). Переустановите программу: файл мог быть повреждён.",
                               "The data file could not be read (" + e + "). Reinstall the program: the file may be damaged."),
                           true));
  return v;
}

// ---------------- Peripherals group ----------------

View uart(const L10n &t, std::string_view clockText, std::string_view baudText) {
  View v;
  v.note = t.calcUartNote();
  auto clock = parseNumber(clockText);
  auto baud = parseNumber(baudText);
  if (!clock || !baud || *clock == 0) {
    v.cards.push_back(single(t.calcBad()));
    return v;
  }
  if (*baud == 0) {
    v.cards.push_back(single(t.s("Скорость должна быть больше 0 бит/с", "The rate must be above 0 bit/s")));
    return v;
  }
  auto u = UartCalc::of(*clock, *baud);
  if (!u) {
    if (UartCalc::limitOf(*clock, *baud) == UartCalc::Limit::tooSlow) {
      // BRR is 16 bits wide: name the lower limit rather than the upper one.
      std::string n = itos(UartCalc::lowest(*clock));
      v.cards.push_back(single(t.s("Недостижимо: BRR не больше 65535, наименьшая скорость — " + n + " бит/с",
                                   "Not reachable: BRR is at most 65535, the lowest rate is " + n + " bit/s")));
    } else {
      v.cards.push_back(single(t.calcUnreachable(*clock / 16)));
    }
    return v;
  }
  Card c;
  c.items = {row("BRR", u->brrText()), row(t.calcFields(), u->fieldsText()), row(t.calcReal(), grouped(double(u->actual))),
             row(t.calcError(), grouped(u->deviation, 2, t.isRu()) + " %", u->risky())};
  if (u->risky()) c.items.push_back(note(warnNote(t.calcRisky())));
  v.cards.push_back(c);
  return v;
}

namespace {
Card timerCard(const L10n &t, std::string title, const std::optional<TimerSolution> &s, int64_t clock) {
  if (!s) return card({text(t.calcNoSolution())}, title);
  TimerRows r = timerRows(*s, clock, t.isRu());
  return card({row("PSC", r.psc), row("ARR", r.arr), row(t.s("Тик", "Tick"), r.tick),
               row(t.s("Частота", "Frequency"), r.freq), row(t.calcError(), r.error)},
              title);
}
}  // namespace

View timer(const L10n &t, std::string_view clockText, std::string_view targetText) {
  View v;
  v.note = "f = f_tim / ((PSC + 1) × (ARR + 1))\n" + t.calcTimerNote();
  auto clock = parseNumber(clockText);
  auto target = parseReal(targetText);
  if (!clock || !target || !(*target > 0)) {
    v.cards.push_back(single(t.calcBad()));
    return v;
  }
  v.cards.push_back(timerCard(t, t.calcFinest(), TimerCalc::finest(*clock, *target), *clock));
  v.cards.push_back(timerCard(t, t.calcTick(), TimerCalc::microsecondTick(*clock, *target), *clock));
  return v;
}

View pwm(const L10n &t, const PwmInputs &in) {
  View v;
  v.note = t.pwmNote();
  auto fr = wholeHz(in.fTim);
  auto psc = parseNumber(in.psc), arr = parseNumber(in.arr), ccr = parseNumber(in.ccr);
  std::optional<PwmCalc> set;
  if (fr && psc && arr && ccr) set = PwmCalc::of(*fr, *psc, *arr, *ccr);
  if (!set) {
    v.cards.push_back(single(t.pwmBad()));
  } else {
    v.cards.push_back(card({row(t.pwmFreq(), fmt(t, hz(t), set->frequency())),
                            row(t.pwmDuty(), fixedDec(t, set->dutyPercent(), 1) + " %"),
                            row(t.pwmSteps(), grouped(double(set->arr + 1))),
                            row(t.pwmTick(), fmt(t, sec(t), set->tick()))}));
  }
  auto target = parseEng(in.target);
  auto duty = parseEng(in.duty);
  bool dutyOk = duty && *duty >= 0 && *duty <= 100;
  if (fr && target && *target > 0) {
    Card c;
    c.title = t.pwmPick();
    if (auto a = PwmCalc::arrFor(*fr, *target)) {
      c.items.push_back(row("ARR", grouped(double(*a))));
      c.items.push_back(row(t.pwmSteps(), grouped(double(*a + 1))));
      if (dutyOk) c.items.push_back(row(t.pwmCcr(), grouped(double(PwmCalc::ccrFor(*a, *duty / 100)))));
    } else {
      auto raw = PwmCalc::arrRaw(*fr, *target);
      if (raw && *raw < 0) {
        std::string n = grouped(double(*raw));
        c.items.push_back(text(t.s("ARR " + n + " отрицательный: частота выше половины частоты таймера",
                                   "ARR " + n + " is negative: the target is above half the timer clock"),
                               true));
      } else {
        c.items.push_back(text(t.pwmNoFit(raw ? grouped(double(*raw)) : std::string("\u221E")), true));
      }
      if (arr && dutyOk) c.items.push_back(row(t.pwmCcr(), grouped(double(PwmCalc::ccrFor(*arr, *duty / 100)))));
    }
    v.cards.push_back(c);
  }
  return v;
}

double adcSample(Family f, double sample) {
  const auto &s = adcFamily(f).samples;
  return std::find(s.begin(), s.end(), sample) != s.end() ? sample : s.front();
}

View adc(const L10n &t, Family f, std::string_view pclk2, int div, double sample) {
  View v;
  v.note = t.calcAdcNote();
  sample = adcSample(f, sample);
  auto p = parseNumber(pclk2);
  std::optional<AdcCalc> a;
  if (p && *p != 0) a = AdcCalc::of(f, *p, div, sample);
  if (!a) {
    v.cards.push_back(single(t.calcBad()));
    return v;
  }
  Card c;
  c.items.push_back(row("ADCCLK", mhz(a->adcClk, t.isRu()), a->overLimit()));
  if (a->overLimit()) c.items.push_back(note(warnNote(t.calcAdcOver(a->limitMhz()))));
  c.items.push_back(row(t.calcAdcTotal(), cyc(sample, t.isRu()) + " + " + cyc(adcFamily(f).fixedCycles, t.isRu()) + " = " + cyc(a->totalCycles, t.isRu())));
  c.items.push_back(row(t.calcAdcTime(), grouped(a->conversionUs(), 2, t.isRu()) + " " + t.s("мкс", "µs")));
  c.items.push_back(row(t.calcAdcRate(), grouped(a->rateKsps(), 1, t.isRu()) + " " + t.s("тыс./с", "kS/s")));
  v.cards.push_back(c);
  return v;
}

View clock(const L10n &t, Family f, std::string_view hseText, std::string_view sysText) {
  View v;
  v.note = t.calcClockNote();
  auto hse = parseNumber(hseText), sys = parseNumber(sysText);
  if (!hse || !sys) {
    v.cards.push_back(single(t.calcBad()));
    return v;
  }
  auto p = ClockCalc::plan(f, *hse, *sys);
  if (!p) {
    v.cards.push_back(single(t.calcNoPlan()));
    return v;
  }
  bool ru = t.isRu();
  Card pll;
  pll.title = "PLL";
  if (f == Family::f1) {
    pll.items.push_back(row("PLLXTPRE", "/" + itos(p->xtPre)));
    pll.items.push_back(row("PLLMUL", "×" + itos(p->pllMul)));
  } else {
    pll.items.push_back(row("M, N, P, Q", itos(p->m) + ", " + itos(p->n) + ", " + itos(p->p) + ", " + itos(p->q)));
    pll.items.push_back(row("VCO", mhz(p->hse / p->m, ru) + " → " + mhz(p->vcoOut(), ru)));
  }
  pll.items.push_back(row("SYSCLK", mhz(p->sysclk, ru)));
  const std::string usb = t.s("USB 48 МГц", "USB 48 MHz");
  pll.items.push_back(p->usbOk() ? row(usb, "✓") : row(usb, t.calcUsbNo(), true));
  Card buses;
  buses.title = t.calcBuses();
  buses.items = {row("APB1", mhz(p->apb1(), ru) + "  (/" + itos(p->apb1Div) + ")"),
                 row("APB2", mhz(p->apb2(), ru) + "  (/" + itos(p->apb2Div) + ")"),
                 row(t.calcTimers(), mhz(p->timApb1(), ru) + " / " + mhz(p->timApb2(), ru)),
                 row(t.calcLatency(), itos(p->flashLatency()))};
  if (p->needsScale1()) buses.items.push_back(note(warnNote(t.calcScale1())));
  v.cards = {pll, buses};
  return v;
}

View bus(const L10n &t, const BusInputs &in) {
  View v;
  v.note = t.calcBusNote();
  Card i2c;
  i2c.heading = "I²C";
  auto pclk = parseNumber(in.i2cPclk), speed = parseNumber(in.i2cSpeed);
  std::optional<I2cCalc> ic;
  if (pclk && speed) ic = I2cCalc::of(*pclk, *speed, in.fast);
  if (!ic) {
    i2c.items.push_back(text(t.calcI2cBad()));
  } else {
    i2c.items = {row("CR2.FREQ", itos(ic->freq)), row("CCR", itos(ic->ccr)), row("TRISE", itos(ic->trise)),
                 row("SCL", grouped(double(ic->scl)) + " " + hz(t))};
  }
  Card spi;
  spi.heading = "SPI";
  auto sp = parseNumber(in.spiPclk), mx = parseNumber(in.spiMax), nb = parseNumber(in.spiBits);
  std::optional<SpiCalc> sc;
  if (sp && mx) sc = SpiCalc::atMost(*sp, *mx);
  if (!sc) {
    spi.items.push_back(text(t.calcSpiBad()));
  } else {
    spi.items = {row("BR", itos(sc->br) + "  (/" + itos(sc->divider()) + ")"), row("SCK", mhz(sc->speed(), t.isRu()))};
    if (nb && *nb > 0) {
      double s = sc->seconds(*nb);
      std::string tt = s >= 0.001 ? grouped(s * 1000, 2, t.isRu()) + " " + t.s("мс", "ms") : grouped(s * 1e6, 2, t.isRu()) + " " + t.s("мкс", "µs");
      spi.items.push_back(row(t.calcSpiTime(), tt));
      spi.items.push_back(row(t.s("Раз в секунду", "Per second"), grouped(1 / s, 1, t.isRu())));
    }
  }
  v.cards = {i2c, spi};
  return v;
}

GpioView gpio(const L10n &t, std::string_view valueText, bool high, int pin, int choice) {
  GpioView g;
  g.view.note = t.calcGpioNote();
  auto value = parseNumber(valueText);
  if (!value) {
    g.view.cards.push_back(single(t.calcBad()));
    return g;
  }
  g.valid = true;
  Card list;
  for (const GpioF1Pin &p : GpioF1::decode(*value, high)) {
    Item i;
    i.kind = Item::Kind::line;
    i.label = itos(p.pin);
    i.value = p.bits();
    i.text = t.gpioKind(p.kind(), p.speedMhz());
    i.accent = true;
    list.items.push_back(i);
  }
  g.view.cards.push_back(list);
  pin = std::clamp(pin, 0, 7);
  choice = std::clamp(choice, 0, 7);
  int first = high ? 8 : 0;
  for (int i = 0; i < 8; ++i) g.pinChips.push_back(itos(first + i));
  g.selectedChip = pin;
  for (auto [mode, cnf] : GpioF1::kChoices) {
    GpioF1Pin p{0, mode, cnf};
    g.choiceChips.push_back(t.gpioKind(p.kind(), p.speedMhz()));
  }
  g.composed = hex32(GpioF1::compose(*value, pin, choice));
  g.button = "→ " + g.composed;
  return g;
}

RegView reg(const L10n &t, const std::vector<RegSeries> &maps, RegChoice c, std::string_view valueText) {
  RegView r;
  r.choice = clampChoice(maps, c);
  if (maps.empty()) return r;
  const RegSeries &s = maps[size_t(r.choice.series)];
  r.view.note = t.calcRegNote(s.letter);
  for (const RegSeries &x : maps) r.seriesItems.push_back(x.itemText());
  for (const RegBlock &b : s.blocks) r.blockItems.push_back(b.itemText());
  if (s.blocks.empty()) return r;
  const RegBlock &b = s.blocks[size_t(r.choice.block)];
  for (const Reg &x : b.regs) r.regItems.push_back(x.itemText());
  if (b.regs.empty()) return r;
  const Reg &g = b.regs[size_t(r.choice.reg)];
  r.desc = g.desc;
  auto value = parseNumber(valueText);
  Card card;
  if (!value) {
    card.items.push_back(text(t.calcBad()));
  } else if (!g.fields.empty()) {
    for (const RegField &f : g.fields) {
      Item i;
      i.kind = Item::Kind::line;
      i.label = f.name;
      i.accent = f.valueOf(*value) != 0;
      i.value = f.rangeText();
      i.text = f.valueText(*value);
      i.sub = f.desc;
      card.items.push_back(i);
    }
  } else {
    card.items = {text(t.calcRegNoFields()), row("hex", hex32(*value)), row("dec", grouped(double(*value)))};
  }
  r.view.cards.push_back(card);
  return r;
}

View rtc(const L10n &t, const RtcInputs &in) {
  View v;
  v.note = t.rtcNote();
  if (in.family == Family::f1) {
    auto cnt = parseNumber(in.counter);
    if (!cnt) {
      v.cards.push_back(single(t.engBad()));
      return v;
    }
    Card c;
    c.items.push_back(row(t.rtcDate(), RtcCalc::f1Date(*cnt).text()));
    if (auto d = parseNumber(in.alarmIn)) {
      uint64_t sum = uint64_t{*cnt} + *d;
      c.items.push_back(row(t.rtcAlarmAt(), hex32(static_cast<uint32_t>(sum))));
      if (sum > 0xFFFFFFFFull) {
        Item w = text(t.rtcWrapped());
        w.small = true;
        c.items.push_back(w);
      }
    }
    c.items.push_back(row(t.rtcWrap(), t.rtcYears(grouped(4294967296.0 / (365.25 * 86400)))));
    c.items.push_back(row(t.rtcLow(), t.rtcHours(fixedDec(t, 65536.0 / 3600, 1))));
    v.cards.push_back(c);
    return v;
  }
  auto h = parseNumber(in.hours), m = parseNumber(in.minutes), s = parseNumber(in.seconds);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) {
    v.cards.push_back(single(t.rtcBadTime()));
    return v;
  }
  int hh = int(*h), mm = int(*m), ss = int(*s);
  int mode = std::clamp(in.mode, 0, 2);
  uint32_t word = mode == 0 ? RtcCalc::everyMinute(ss) : mode == 1 ? RtcCalc::everyHour(mm, ss) : RtcCalc::everyDay(hh, mm, ss);
  auto lower = [](std::string s) {
    // The field names are lower-cased for the list; both alphabets in UTF-8.
    std::u16string u = base::toUtf16(s);
    for (char16_t &c : u) {
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
      else if (c >= u'А' && c <= u'Я') c = char16_t(c + 32);
      else if (c == u'Ё') c = u'ё';
    }
    return base::toUtf8(u);
  };
  std::string masks = lower(t.rtcDateField());
  if (mode <= 1) masks += ", " + lower(t.rtcH());
  if (mode == 0) masks += ", " + lower(t.rtcM());
  Card c;
  c.title = t.rtcSchedule() + ": " + RtcCalc::pattern(mode, hh, mm, ss);
  c.items = {row("RTC->ALRMAR", hex32(word)), row(t.rtcBcd(), RtcCalc::bcdText(hh, mm, ss)), row(t.rtcMasks(), masks)};
  v.cards.push_back(c);
  return v;
}

// ---------------- Tools group ----------------

McuQuery mcuQuery(const McuInputs &in) {
  McuQuery q;
  auto num = [](const std::string &s) { return int64_t(parseNumber(s).value_or(0)); };
  q.minMhz = num(in.minMhz);
  q.minFlash = num(in.minFlash);
  q.minRam = num(in.minRam);
  q.maxPins = num(in.maxPins);
  q.cores = in.cores;
  q.peripherals = in.peripherals;
  q.needFpu = in.needFpu;
  q.needTz = in.needTz;
  return q;
}

McuView mcu(const L10n &t, const std::vector<Mcu> &db, const McuInputs &in, const std::vector<const Mcu *> &compare) {
  McuView m;
  auto found = selectMcuRefs(db, mcuQuery(in));
  Card count;
  count.items.push_back(row(t.s("Подходит", "Matches"),
                            grouped(double(found.size())) + t.s(" из ", " of ") + grouped(double(db.size()))));
  if (!found.empty()) count.items.push_back(row(t.s("Самый скромный", "Smallest fit"), found.front()->name));
  m.view.cards.push_back(count);
  if (!compare.empty()) {
    Card c;
    c.title = t.s("Сравнение", "Comparison");
    auto cells = [&](auto f) {
      std::string s;
      for (const Mcu *x : compare) s += (s.empty() ? "" : "  |  ") + f(*x);
      return s;
    };
    c.items.push_back(row("", cells([](const Mcu &x) { return x.name; })));
    c.items.push_back(row(t.s("Ядро", "Core"), cells([](const Mcu &x) { return mcuCoreText(x); })));
    const bool ru = t.isRu();
    c.items.push_back(row(t.s("Частота", "Clock"), cells([ru](const Mcu &x) { return mcuMhz(x.mhz, ru); })));
    c.items.push_back(row("Flash", cells([ru](const Mcu &x) { return mcuKb(x.flash, ru); })));
    c.items.push_back(row(t.s("ОЗУ", "RAM"), cells([ru](const Mcu &x) { return mcuKb(x.ram, ru); })));
    c.items.push_back(row(t.s("Выводов", "Pins"), cells([](const Mcu &x) { return x.pins < 1 ? std::string("—") : base::itos(x.pins); })));
    c.items.push_back(row(t.s("Питание", "Supply"), cells([ru](const Mcu &x) { return mcuSupply(x, ru); })));
    for (const std::string &k : kMcuPeripherals) {
      bool any = std::any_of(compare.begin(), compare.end(), [&](const Mcu *x) { return x->count(k) > 0; });
      if (!any) continue;
      c.items.push_back(row(k, cells([&](const Mcu &x) { return x.perKnown() ? base::itos(x.count(k)) : std::string("?"); })));
    }
    m.view.cards.push_back(c);
  }
  // The rows point into the database so the comparison can hold them by identity.
  for (const Mcu *f : found) {
    if (m.rows.size() == 60) {
      m.more = true;
      break;
    }
    McuRow r;
    r.mcu = f;
    r.title = f->name;
    r.subtitle = mcuSubtitle(*f, t.isRu());
    r.compared = std::find(compare.begin(), compare.end(), f) != compare.end();
    m.rows.push_back(r);
  }
  if (m.more) m.moreNote = t.s("Показаны первые 60 — сузьте условия.", "First 60 shown — narrow the query.");
  std::string size = grouped(double(db.size()));
  m.view.note = t.s("Данные — из описаний пакетов Keil для " + size +
                        " вариантов STM32: ядро, частота, Flash, ОЗУ, выводы. Периферию пакет указывает не для всех серий — у новых её нет, и такие кристаллы при выборе периферии отсеиваются. Перед заказом — сверять с даташитом. Нажатие на строку добавляет кристалл в сравнение (до трёх).",
                    "Data from Keil pack descriptions for " + size +
                        " STM32 variants. Not every series lists peripherals. Check the datasheet before ordering. Tap a row to compare (up to three).");
  return m;
}

View fault(const L10n &t, std::string_view cfsrText, std::string_view hfsrText) {
  View v;
  v.note = t.faultNote();
  auto c = parseNumber(cfsrText), h = parseNumber(hfsrText);
  if (!c || !h) {
    v.cards.push_back(single(t.calcBad()));
    return v;
  }
  Card parts;
  parts.title = t.faultBytes();
  parts.items = {row(t.faultUsage(), "0x" + hexPad(*c >> 16, 4)), row(t.faultBus(), "0x" + hexPad(*c >> 8 & 0xFF, 2)),
                 row(t.faultMem(), "0x" + hexPad(*c & 0xFF, 2))};
  if (uint32_t u = FaultDecode::unknownCfsr(*c)) parts.items.push_back(note(warnNote(t.faultUnknown(hex32(u)))));
  v.cards.push_back(parts);
  auto hs = FaultDecode::hfsr(*h), cs = FaultDecode::cfsr(*c);
  for (const auto *list : {&hs, &cs})
    for (const FaultBit &b : *list)
      v.cards.push_back(card({text(t.faultText(b.key))}, std::string(b.name) + " · " + t.s("бит", "bit") + " " + itos(b.bit)));
  if (hs.empty() && cs.empty()) v.cards.push_back(single(t.faultNone()));
  if (!cs.empty()) {
    auto addr = [&](const char *name, bool ok) {
      Item i = row(name, ok ? t.faultAddrOk() : t.faultAddrBad());
      i.muted = !ok;
      return i;
    };
    v.cards.push_back(card({addr("BFAR", *c >> 15 & 1u), addr("MMFAR", *c >> 7 & 1u)}, t.faultAddr()));
  }
  return v;
}

std::vector<SchedRowText> schedSeed(const L10n &t) {
  return {{t.schedSensor(), "1", "5"}, {t.schedControl(), "3", "20"}, {t.schedDisplay(), "25", "50"}};
}

View sched(const L10n &t, const std::vector<SchedRowText> &rows) {
  View v;
  v.note = t.schedNote();
  auto tasks = schedTasks(rows);
  std::optional<SchedCalc> a;
  if (tasks) a = SchedCalc::of(*tasks);
  if (!a) {
    v.cards.push_back(single(t.schedBad()));
    return v;
  }
  std::string verdict = a->verdict() == SchedCalc::Verdict::sure    ? t.schedSure()
                        : a->verdict() == SchedCalc::Verdict::exact ? t.schedExact()
                                                                    : t.schedMiss();
  v.cards.push_back(card({row(t.schedLoad(), grouped(100 * a->utilization, 1, t.isRu()) + " %", a->utilization > 1),
                          row(t.schedBound(int64_t(rows.size())), grouped(100 * a->bound, 2, t.isRu()) + " %"),
                          row(t.schedVerdict(), verdict, !a->feasible())}));
  Card resp;
  resp.title = t.schedResponse();
  std::string ms = t.s("мс", "ms");
  for (const SchedResult &r : a->results) {
    std::string label = r.task.name + " · " + schedMs(r.task.period, t.isRu()) + " " + ms;
    if (!r.response) {
      resp.items.push_back(row(label, t.s("не сходится", "does not converge"), true));
    } else {
      bool late = *r.response > r.task.period;
      resp.items.push_back(row(label, schedMs(*r.response, t.isRu()) + " " + ms + (late ? "  ⚠️" : ""), late));
    }
  }
  v.cards.push_back(resp);
  return v;
}

View battery(const L10n &t, const BatteryInputs &in) {
  View v;
  v.note = t.batNote();
  auto ia = parseEng(in.activeI), ta = parseEng(in.activeT), p = parseEng(in.period), is = parseEng(in.sleepI),
       cap = parseEng(in.capacity);
  std::optional<BatteryCalc> b;
  if (ia && ta && p && is) b = BatteryCalc::of(*ia, *ta, *p, *is);
  if (!b || !cap || !(*cap > 0)) {
    v.cards.push_back(single(t.engBad()));
    return v;
  }
  v.cards.push_back(card({row(t.batAverage(), fmt(t, amp(t), b->average())),
                          row(t.batDuty(), grouped(b->activeTime / b->period * 100, 2, t.isRu()) + " %"),
                          row(t.batShare(), grouped(b->activeShare() * 100, 0, t.isRu()) + " %"),
                          row(t.batLife(), BatteryCalc::lifeText(b->hours(*cap), t.isRu())),
                          row(t.batMeter(), fmt(t, amp(t), b->meterHit()) + "  /  " + fmt(t, amp(t), b->sleepCurrent))}));
  return v;
}

View divider(const L10n &t, const DividerInputs &in) {
  View v;
  v.note = t.divNote();
  auto vin = parseEng(in.vin), r1 = parseEng(in.r1), r2 = parseEng(in.r2), vref = parseEng(in.vref),
       clk = parseEng(in.adcClock);
  std::optional<DividerCalc> d;
  if (vin && r1 && r2 && vref && clk && *vref > 0 && *clk > 0) d = DividerCalc::of(*vin, *r1, *r2);
  if (!d) {
    v.cards.push_back(single(t.engBad()));
    return v;
  }
  bool over = d->vout() > *vref;
  int64_t code = d->code(*vref);
  Card first;
  first.items.push_back(row(t.divVout(), fmt(t, volt(t), d->vout()), over));
  if (over) first.items.push_back(note(warnNote(t.divOver())));
  first.items.push_back(row(t.divCode(), itos(code) + "  (0x" + hexUpper(uint64_t(code)) + ")"));
  first.items.push_back(row(t.divCurrent(), fmt(t, amp(t), d->current())));
  v.cards.push_back(first);
  Card s;
  s.title = t.divSampling();
  s.items = {row(t.divSource(), fmt(t, ohm(t), d->source())), row("τ", fmt(t, sec(t), d->tau())),
             row(t.divNeed(), fmt(t, sec(t), d->settle()) + "  ·  " + grouped(d->settle() * *clk, 1, t.isRu()) + " " +
                                  t.s("такта", "cycles"))};
  if (auto m = DividerCalc::minSample(adcFamily(in.family).samples, d->settle(), *clk)) {
    s.items.push_back(row(t.divMin(), cyc(*m, t.isRu()) + " " + t.divCycles()));
  } else {
    s.items.push_back(row(t.divMin(), t.divNone(), true));
    s.items.push_back(note(warnNote(t.divTooHigh())));
  }
  v.cards.push_back(s);
  return v;
}

View rc(const L10n &t, std::string_view rText, std::string_view cText, std::string_view levelText) {
  View v;
  v.note = t.rcNote();
  auto r = parseEng(rText), c = parseEng(cText), level = parseEng(levelText);
  std::optional<RcCalc> m;
  if (r && c) m = RcCalc::of(*r, *c);
  if (!m) {
    v.cards.push_back(single(t.engBad()));
    return v;
  }
  std::optional<double> to;
  if (level) to = m->timeTo(*level / 100);
  v.cards.push_back(card({row("τ = R · C", fmt(t, sec(t), m->tau())), row(t.rcCutoff(), fmt(t, hz(t), m->cutoff())),
                          row(t.rcTimeTo(), to ? fmt(t, sec(t), *to) : t.rcLevelBad()),
                          row(t.rcFive(), fmt(t, sec(t), 5 * m->tau()))}));
  return v;
}

View resistor(const L10n &t, std::string_view supply, std::string_view forward, std::string_view current,
              std::string_view any) {
  View v;
  v.note = t.resNote();
  auto s = parseEng(supply), f = parseEng(forward), i = parseEng(current);
  std::optional<ResistorCalc> l;
  if (s && f && i) l = ResistorCalc::led(*s, *f, *i);
  if (!l) {
    v.cards.push_back(single(t.resBad()));
  } else {
    v.cards.push_back(card({row(t.resExact(), fmt(t, ohm(t), l->exact())), row(t.resPick(), fmt(t, ohm(t), l->pick())),
                            row(t.resReal(), fmt(t, amp(t), l->realCurrent())),
                            row(t.resPower(), fmt(t, watt(t), l->power()))},
                           t.resLed()));
  }
  if (auto x = parseEng(any); x && *x > 0)
    v.cards.push_back(card({row(t.resNearest(), fmt(t, ohm(t), ResistorCalc::nearest(*x))),
                            row(t.resNearestUp(), fmt(t, ohm(t), ResistorCalc::nearestUp(*x)))},
                           std::string("E24")));
  return v;
}

View pullup(const L10n &t, const PullupInputs &in) {
  View v;
  v.note = t.pullNote();
  auto vdd = parseEng(in.vdd), cbus = parseEng(in.cbus);
  std::optional<PullupCalc> p;
  if (vdd && cbus) p = PullupCalc::of(in.fast, *vdd, *cbus);
  if (!p) {
    v.cards.push_back(single(t.engBad()));
    return v;
  }
  Card range;
  range.title = t.pullRange();
  range.items = {row(t.pullMin(), fmt(t, ohm(t), p->rMin())), row(t.pullMax(), fmt(t, ohm(t), p->rMax()), !p->possible())};
  if (!p->possible()) range.items.push_back(note(warnNote(t.pullImpossible())));
  v.cards.push_back(range);
  auto r = parseEng(in.r);
  auto n = parseNumber(in.count);
  if (r && *r > 0 && n && *n > 0) {
    double total = *r / double(*n);
    double rise = p->rise(total);
    std::string verdict = p->verdict(total) == PullupCalc::Verdict::tooLow    ? t.pullTooLow()
                          : p->verdict(total) == PullupCalc::Verdict::tooHigh ? t.pullTooHigh()
                                                                              : t.pullOk();
    v.cards.push_back(card({row(t.pullTotal(), fmt(t, ohm(t), total)),
                            row(t.pullRise(), fmt(t, sec(t), rise) + "  /  " + fmt(t, sec(t), p->riseMax), rise > p->riseMax),
                            row(t.schedVerdict(), verdict, !p->fits(total))},
                           t.pullYours()));
  }
  return v;
}

View iwdg(const L10n &t, Family f, std::string_view timeoutText, std::string_view driftText) {
  View v;
  v.note = t.iwdgNote();
  auto to = parseEng(timeoutText);
  if (!to || !(*to > 0)) {
    v.cards.push_back(single(t.engBad()));
    return v;
  }
  int64_t lsi = IwdgCalc::lsiOf(f);
  auto w = IwdgCalc::forTimeout(lsi, *to);
  if (!w) {
    v.cards.push_back(single(t.iwdgTooLong(grouped(IwdgCalc::limit(lsi), 1, t.isRu()))));
    return v;
  }
  Card c;
  c.items = {row("LSI", grouped(double(lsi)) + " " + hz(t)),
             row("IWDG->PR", itos(w->prField()) + "  (÷ " + itos(w->prescaler) + ")"),
             row("IWDG->RLR", itos(w->reload) + "  (0x" + hexUpper(uint64_t(w->reload)) + ")"),
             row(t.iwdgReal(), fmt(t, sec(t), w->timeout()))};
  if (auto d = parseEng(driftText); d && *d > 0)
    c.items.push_back(row(t.iwdgWorst(grouped(*d, 0, t.isRu())), fmt(t, sec(t), w->timeoutFast(*d)), true));
  v.cards.push_back(c);
  return v;
}

View ldo(const L10n &t, const LdoInputs &in) {
  View v;
  v.note = t.ldoNote();
  auto vi = parseEng(in.vin), vo = parseEng(in.vout), io = parseEng(in.iout), ta = parseEng(in.tamb), rth = parseEng(in.rth);
  std::optional<LdoCalc> l;
  if (vi && vo && io) l = LdoCalc::of(*vi, *vo, *io);
  if (!l) {
    v.cards.push_back(single(t.ldoBad()));
  } else {
    Card heat;
    heat.title = t.ldoHeat();
    heat.items = {row(t.ldoPower(), fmt(t, watt(t), l->power())), row(t.ldoEff(), fixedDec(t, l->efficiency(), 0) + " %")};
    if (ta && rth && *rth > 0) {
      double tj = l->junction(*rth, *ta);
      bool hot = tj > 125;
      std::string tjText = base::itos(roundInt(tj).value_or(0)) + " °C";
      if (!roundInt(tj)) tjText = "— °C";
      if (hot) tjText += " — " + t.ldoOver();
      heat.items.push_back(row(t.ldoTj(), tjText, hot));
      heat.items.push_back(row(t.ldoMaxP(), fmt(t, watt(t), LdoCalc::allowed(*rth, *ta))));
      auto need = l->rthNeeded(*ta);
      heat.items.push_back(row(t.ldoRthNeed(), need ? fixedDec(t, *need, 1) + " °C/" + watt(t) : t.ldoRthNone()));
    }
    v.cards.push_back(heat);
  }
  auto r1 = parseEng(in.r1), r2 = parseEng(in.r2);
  std::optional<AdjustableLdo> a;
  if (r1 && r2) a = AdjustableLdo::of(*r1, *r2);
  if (a) {
    auto [lo, hi] = a->spread();
    v.cards.push_back(card({row(t.ldoAdjOut(), fixedDec(t, a->output(), 3) + " " + volt(t)),
                            row(t.ldoSpread(), fixedDec(t, lo, 3) + " … " + fixedDec(t, hi, 3) + " " + volt(t)),
                            row(t.ldoDivI(), fmt(t, amp(t), a->dividerCurrent())),
                            row(t.ldoDivP(), fmt(t, watt(t), a->dividerPower()))},
                           t.ldoAdj()));
  }
  return v;
}

std::vector<std::pair<std::string, std::string>> ldoChips(const L10n &t) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const LdoPackage &p : ldoPackages()) {
    std::string g = grouped(p.rth);
    out.push_back({std::string(t.isRu() ? p.ru : p.en) + " " + g + " °C/" + watt(t), g});
  }
  return out;
}

View xtal(const L10n &t, std::string_view clText, std::string_view cparText, std::string_view c1Text,
          std::string_view c2Text) {
  View v;
  v.note = t.xtalNote();
  auto cl = parseEng(clText), cpar = parseEng(cparText);
  if (!cl || !cpar) {
    v.cards.push_back(single(t.engBad()));
  } else if (auto caps = XtalCalc::loadCaps(*cl, *cpar)) {
    v.cards.push_back(card({row("C1 = C2", fmt(t, farad(t), *caps)),
                            row(t.resNearest(), fmt(t, farad(t), ResistorCalc::nearest(*caps)))}));
  } else {
    v.cards.push_back(single(t.xtalBad()));
  }
  auto c1 = parseEng(c1Text), c2 = parseEng(c2Text);
  if (c1 && c2 && *c1 > 0 && *c2 > 0 && cpar && *cpar >= 0) {
    double seen = XtalCalc::seen(*c1, *c2, *cpar);
    bool off = cl && XtalCalc::mismatch(seen, *cl);
    std::string s = fmt(t, farad(t), seen);
    if (off) s += " — " + t.xtalMismatch();
    v.cards.push_back(card({row(t.xtalSeen(), s, off)}, t.xtalYours()));
  }
  return v;
}

// ---------------- Protocols group ----------------

View bits(const L10n &t, std::optional<uint32_t> value) {
  View v;
  v.note = t.calcTapBits();
  if (!value) {
    v.cards.push_back(single(t.calcBad()));
    return v;
  }
  Item bin = text(bin32(*value));
  Item caption = text(t.calcSetBits());
  caption.muted = true;
  v.cards.push_back(card({row("uint32", grouped(double(*value))), row("int32", itos(BitsCalc::asSigned(*value))),
                          row("hex", hex32(*value)), row("bin", ""), bin, caption,
                          text(BitsCalc::setBitsText(*value, t.isRu()))}));
  return v;
}

View sysTick(const L10n &t, std::string_view clockText, std::string_view rateText) {
  View v;
  v.note = t.stNote();
  auto clk = parseEng(clockText), rate = parseEng(rateText);
  std::optional<int64_t> clock = clk ? roundInt(*clk) : std::nullopt;
  if (!clk || !rate || *clk < 1 || !(*rate > 0) || !clock) {
    v.cards.push_back(single(t.engBad()));
    return v;
  }
  std::string longest = fmt(t, sec(t), SysTickCalc::longest(*clock));
  auto s = SysTickCalc::ofRate(*clock, *rate);
  if (!s) {
    v.cards.push_back(card({text(t.stTooLong(), true), gap(), row(t.stMax(), longest)}));
    return v;
  }
  v.cards.push_back(card({row("SysTick->LOAD", s->loadText()), row(t.stTicks(), grouped(double(s->load + 1))),
                          row(t.stPeriod(), fmt(t, sec(t), s->period())), row(t.stRealRate(), fmt(t, hz(t), s->rate())),
                          row("SysTick->CTRL", "7  (ENABLE | TICKINT | CLKSOURCE)"), row(t.stMax(), longest)}));
  return v;
}

namespace {
std::vector<Item> canRows(const L10n &t, const CanTiming &c) {
  return {row("BRP / TS1 / TS2", itos(c.brp) + " / " + itos(c.ts1) + " / " + itos(c.ts2)),
          row(t.canQuanta(), itos(c.quanta())), row(t.canReal(), fmt(t, t.s("бит/с", "bit/s"), c.bitrate())),
          row(t.canSample(), fixedDec(t, 100 * c.samplePoint(), 1) + " %"), row("CAN->BTR", hex32(c.btr()))};
}
}  // namespace

View can(const L10n &t, const CanInputs &in) {
  View v;
  v.note = t.canNote();
  auto clock = wholeHz(in.clock), rate = wholeHz(in.bitrate);
  if (!clock || !rate) {
    v.cards.push_back(single(t.engBad()));
  } else if (auto s = CanTiming::forBitrate(*clock, *rate)) {
    v.cards.push_back(card(canRows(t, *s), t.canPick()));
  } else {
    v.cards.push_back(card({text(t.canNoFit())}, t.canPick()));
  }
  auto brp = parseNumber(in.brp), ts1 = parseNumber(in.ts1), ts2 = parseNumber(in.ts2);
  std::optional<CanTiming> m;
  if (clock && brp && ts1 && ts2) m = CanTiming::of(*clock, *brp, *ts1, *ts2);
  v.cards.push_back(m ? card(canRows(t, *m), t.canManual()) : card({text(t.canBad())}, t.canManual()));
  return v;
}

View lora(const L10n &t, int64_t bw, std::string_view sfText, std::string_view crText, std::string_view plText) {
  View v;
  v.note = t.loraNote();
  auto sf = parseNumber(sfText), cr = parseNumber(crText), pl = parseNumber(plText);
  std::optional<LoraAirtime> l;
  if (sf && cr && pl) l = LoraAirtime::of(*sf, bw, *cr, *pl);
  if (!l) {
    v.cards.push_back(single(t.loraBad()));
    return v;
  }
  v.cards.push_back(card({row(t.loraTsym(), fmt(t, sec(t), double(l->symbolUs()) / 1e6)),
                          row(t.loraSymbols(), itos(l->payloadSymbols())),
                          row(t.loraAir(), fmt(t, sec(t), double(l->airtimeUs()) / 1e6)),
                          row(t.loraPerHour(), grouped(double(l->perHour()))),
                          row(t.loraBitrate(), fmt(t, t.s("бит/с", "bit/s"), l->bitrate())),
                          row(t.loraLdro(), l->lowRateOptimize() ? t.loraOn() : t.loraOff())}));
  return v;
}

View floatQ(const L10n &t, std::string_view number) {
  View v;
  v.note = t.fltNote();
  auto f = parseFloatInput(number);
  if (!f) {
    v.cards.push_back(single(t.engBad()));
    return v;
  }
  bool ru = t.isRu();
  Card c;
  c.title = "float";
  c.items = {row(t.fltWord(), f->hex()), row(t.fltSign(), itos(f->sign())),
             row(t.fltExp(), itos(f->exponentField()) + "  →  2^" + itos(f->exponent())),
             row(t.fltMant(), "0x" + hexPad(f->mantissa(), 6) + "  →  " + dec(precisionText(f->significand(), 8), ru)),
             row(t.fltStored(), dec(f->stored(), ru))};
  if (f->isSpecial()) {
    c.items.push_back(text(t.fltSpecial(), true));
    v.cards.push_back(c);
    return v;
  }
  if (f->isDenormal()) c.items.push_back(text(t.fltDenormal(), true));
  c.items.push_back(row(t.fltUlp(), dec(precisionText(f->ulp(), 3), ru)));
  v.cards.push_back(c);
  Card q;
  q.title = t.fltFixed();
  for (auto [name, fp] : {std::pair<const char *, FixedPoint>{"Q15", kQ15}, {"Q16.16", kQ16_16}}) {
    auto raw = fp.raw(f->value);
    q.items.push_back(row(name, raw ? grouped(double(*raw)) + "  →  " + fixedDec(t, fp.valueOf(*raw), 5) : t.fltRange()));
  }
  v.cards.push_back(q);
  return v;
}

View crc(const L10n &t, bool hex, std::string_view data) {
  View v;
  v.note = t.crcNote();
  auto bytes = CrcSpec::parseBytes(data, hex);
  if (!bytes || bytes->empty()) {
    v.cards.push_back(single(hex ? t.crcBad() : t.engBad()));
    return v;
  }
  Card c;
  c.title = t.crcBytes(int64_t(bytes->size()));
  for (const CrcSpec &s : crcPresets()) c.items.push_back(row(s.name, s.format(s.compute(*bytes))));
  if (bytes->size() % 4) {
    auto padded = CrcSpec::padToWords(*bytes);
    const CrcSpec &hw = crcPresets()[4];
    c.items.push_back(gap());
    c.items.push_back(row(hw.name + ", " + t.crcBytes(int64_t(padded.size())), hw.format(hw.compute(padded))));
    Item p = text(t.crcPadded());
    p.small = true;
    c.items.push_back(p);
  }
  v.cards.push_back(c);
  return v;
}

View i2cAddr(const L10n &t, std::string_view seven, std::string_view eight, std::string_view ten) {
  View v;
  v.note = t.i2cNote();
  auto a = parseNumber(seven);
  if (a && *a <= 127) {
    int x = int(*a);
    Card c;
    c.items = {row(t.i2cWrite(), I2cAddress::byteText(I2cAddress::writeByte(x))),
               row(t.i2cRead(), I2cAddress::byteText(I2cAddress::readByte(x)))};
    if (I2cAddress::isTenBitHeader(x)) c.items.push_back(text(warnNote(t.i2cHeader()), true));
    v.cards.push_back(c);
  } else {
    v.cards.push_back(single(t.i2cBad()));
  }
  if (auto b = parseNumber(eight); b && *b <= 255) {
    int s = int(*b / 2) & 0x7F;
    v.cards.push_back(card({row(t.i2cBack(), I2cAddress::hex2(s)), row(t.i2cWrite(), I2cAddress::hex2(s * 2)),
                            row(t.i2cRead(), I2cAddress::hex2(I2cAddress::readByte(s)))}));
  }
  if (auto x = parseNumber(ten); x && *x <= 1023) {
    int n = int(*x);
    v.cards.push_back(card({row(t.i2cHead(), I2cAddress::hex2(I2cAddress::tenHead(n))),
                            row(t.i2cSecond(), I2cAddress::hex2(n & 0xFF)),
                            row(t.i2cRestart(), I2cAddress::hex2(I2cAddress::tenRestart(n)))}));
  } else {
    v.cards.push_back(single(t.i2cBad()));
  }
  return v;
}

}  // namespace calc::view
