/*
 * Turns clocks and wanted rates into peripheral register values, and decodes registers, counters
 * and typed numbers back into readable form. The factory functions check their input, search or
 * compute integer divider settings, and return an empty optional when no setting fits the register
 * fields. A successful result is a plain value, whose accessors in calc.h derive further figures
 * from the stored fields. Text functions format such values, in Russian or English where a flag
 * asks for it. The tables are constant, so calls do not depend on each other or on their order.
 */
#include "calc/calc.h"

#include <cmath>

#include "base/numtext.h"

namespace calc {

// ---- UART ----

std::optional<UartCalc> UartCalc::of(int64_t clock, int64_t baud) {
  if (clock <= 0 || baud <= 0) return std::nullopt;
  // Adding half the baud before dividing rounds BRR to the nearest integer. 8 MHz at 115200 gives
  // 69, so the actual rate is 115942 and the error about 0.64 %.
  int64_t brr = (clock + baud / 2) / baud;
  // Below 16 the mantissa would be zero; above 65535 the value no longer fits 16 bits.
  if (brr < 16 || brr > 65535) return std::nullopt;
  UartCalc u;
  u.brr = brr;
  u.actual = clock / brr;
  int64_t diff = u.actual > baud ? u.actual - baud : baud - u.actual;
  u.error = static_cast<double>(diff * 100) / static_cast<double>(baud);
  u.deviation = u.actual < baud ? -u.error : u.error;
  return u;
}

std::string UartCalc::brrText() const { return base::itos(brr) + "  (0x" + hexUpper(static_cast<uint64_t>(brr)) + ")"; }

std::string UartCalc::fieldsText() const {
  return "Mantissa " + base::itos(mantissa()) + ", Fraction " + base::itos(fraction());
}

// Classifies a refusal only after of() has failed. A clock or baud of zero or less is also
// reported as tooFast.
UartCalc::Limit UartCalc::limitOf(int64_t clock, int64_t baud) {
  if (of(clock, baud)) return Limit::none;
  if (clock > 0 && baud > 0 && (clock + baud / 2) / baud > 65535) return Limit::tooSlow;
  return Limit::tooFast;
}

int64_t UartCalc::lowest(int64_t clock) {
  if (clock <= 0) return 0;
  // Starts just below the answer and steps up, using the same rounded division as of() so that
  // both agree on the limit. At 72 MHz it starts at 1096 and ends at 1099, whose BRR is 65514.
  int64_t b = clock / 65536 > 2 ? clock / 65536 - 2 : 1;
  while ((clock + b / 2) / b > 65535) ++b;
  return b;
}

// ---- Timer ----

std::optional<TimerSolution> TimerCalc::finest(int64_t clock, double target) {
  if (clock <= 0 || !(target > 0)) return std::nullopt;
  double f = static_cast<double>(clock);
  // The wanted product (psc + 1) · (arr + 1). Below 2 there is no room for an ARR of at least 1.
  double ratio = f / target;
  if (!std::isfinite(ratio) || ratio < 2) return std::nullopt;
  // The smallest prescaler that lets ARR fit 16 bits. For 72 MHz and 50 Hz the ratio is 1440000,
  // so the search starts at PSC 21.
  double firstD = std::ceil(ratio / 65536) - 1;
  if (firstD > 65535) return std::nullopt;
  int64_t first = static_cast<int64_t>(firstD);
  std::optional<TimerSolution> best;
  // Looks at no more than 64 prescalers, ending early on an exact hit. The 50 Hz example stops at
  // PSC 23 with ARR 59999.
  for (int64_t psc = first; psc <= 65535 && psc < first + 64; ++psc) {
    auto n = roundInt(ratio / static_cast<double>(psc + 1));
    if (!n) continue;
    int64_t arr = *n - 1;
    if (arr < 1 || arr > 65535) continue;
    TimerSolution s;
    s.psc = psc;
    s.arr = arr;
    s.freq = f / static_cast<double>((psc + 1) * *n);
    s.error = std::fabs(s.freq - target) * 100 / target;
    // The small margin makes near-equal errors keep the earlier solution, which has the lower
    // prescaler and therefore the finer counter step.
    if (!best || s.error < best->error - 1e-12) best = s;
    if (s.error == 0) break;
  }
  return best;
}

// Fixes the counter step at 1 µs, which needs a clock of whole megahertz, then rounds the period
// to whole steps. 72 MHz and 50 Hz give PSC 71 and ARR 19999; periods outside 2 to 65536 steps are
// refused.
std::optional<TimerSolution> TimerCalc::microsecondTick(int64_t clock, double target) {
  if (clock <= 0 || !(target > 0)) return std::nullopt;
  if (clock % 1000000 != 0) return std::nullopt;
  int64_t psc = clock / 1000000 - 1;
  if (psc > 65535) return std::nullopt;
  auto n = roundInt(1000000.0 / target);
  if (!n) return std::nullopt;
  int64_t arr = *n - 1;
  if (arr < 1 || arr > 65535) return std::nullopt;
  return make(clock, psc, arr, target);
}

// Evaluates a given register pair without range checks; the target must not be zero, since the
// error is relative to it.
TimerSolution TimerCalc::make(int64_t clock, int64_t psc, int64_t arr, double target) {
  TimerSolution s;
  s.psc = psc;
  s.arr = arr;
  s.freq = static_cast<double>(clock) / static_cast<double>((psc + 1) * (arr + 1));
  s.error = std::fabs(s.freq - target) * 100 / target;
  return s;
}

TimerRows timerRows(const TimerSolution &s, int64_t clock, bool ru) {
  TimerRows r;
  r.psc = base::itos(s.psc);
  r.arr = base::itos(s.arr) + "  (" + grouped(static_cast<double>(s.arr + 1)) + " " +
          (ru ? "\u0448\u0430\u0433\u043E\u0432 \u0428\u0418\u041C" : "PWM steps") + ")";
  // Length of one counter step in microseconds: PSC 71 at 72 MHz gives 1. Steps shorter than 10 µs
  // get four decimals instead of two.
  double tick = static_cast<double>(s.psc + 1) / static_cast<double>(clock) * 1e6;
  r.tick = grouped(tick, tick >= 10 ? 2 : 4, ru) + (ru ? " \u043C\u043A\u0441" : " \u00B5s");
  bool frac = std::fabs(s.freq - std::round(s.freq)) >= 1e-9;
  r.freq = grouped(s.freq, frac ? 3 : 0, ru) + (ru ? " \u0413\u0446" : " Hz");
  r.error = grouped(s.error, 4, ru) + " %";
  return r;
}

// ---- ADC ----

const AdcFamily &adcFamily(Family f) {
  // Built once on the first call, so the returned reference stays valid for the rest of the run.
  static const AdcFamily f1{{1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5}, 12.5, 14000000, "72000000", 6};
  static const AdcFamily f4{{3, 15, 28, 56, 84, 112, 144, 480}, 12, 36000000, "84000000", 4};
  return f == Family::f1 ? f1 : f4;
}

std::optional<AdcCalc> AdcCalc::of(Family f, int64_t pclk2, int div, double sample) {
  if (pclk2 <= 0 || div <= 0) return std::nullopt;
  AdcCalc a;
  a.family = f;
  a.adcClk = pclk2 / div;
  // A divider larger than the clock truncates to zero, which conversionUs() would then divide by.
  if (a.adcClk <= 0) return std::nullopt;
  // On F1, a 1.5-cycle sample makes 14 cycles in total; at 72 MHz divided by 6 that takes about
  // 1.17 µs.
  a.totalCycles = sample + adcFamily(f).fixedCycles;
  return a;
}

std::string cyc(double cycles, bool ru) {
  // The magnitude bound keeps the cast to int64_t in range; infinities and NaN take the other
  // path.
  if (std::isfinite(cycles) && cycles == std::floor(cycles) && std::fabs(cycles) < 1e15)
    return base::itos(static_cast<int64_t>(cycles));
  return dec(base::shortest(cycles), ru);
}

// ---- Clock tree ----

int64_t ClockCalc::busDiv(int64_t clock, int64_t limit) {
  // Takes the smallest divider that respects the limit: 168 MHz against 42 MHz gives 4. If even 16
  // is not enough, 16 is still returned, so the caller must keep the clock in range.
  for (int64_t d : {1, 2, 4, 8, 16})
    if (clock / d <= limit) return d;
  return 16;
}

std::optional<ClockPlan> ClockCalc::plan(Family f, int64_t hse, int64_t sysclk) {
  // The family's SYSCLK limit is checked only here; f1() and f4() called directly test just for
  // positive input.
  if (hse < 1 || sysclk < 1 || sysclk > sysclkLimit(f)) return std::nullopt;
  return f == Family::f1 ? f1(hse, sysclk) : f4(hse, sysclk);
}

std::optional<ClockPlan> ClockCalc::f1(int64_t hse, int64_t sysclk) {
  if (hse < 1 || sysclk < 1) return std::nullopt;
  for (int64_t xt : {1, 2}) {
    // Besides demanding an exact half, this keeps pllIn from becoming zero when hse is 1.
    if (hse % xt != 0) continue;
    int64_t pllIn = hse / xt;
    if (sysclk % pllIn != 0) continue;
    // The undivided crystal is tried first: 8 MHz to 72 MHz gives a multiplier of 9. With 16 MHz
    // that division is not whole, so the halved input is used, again with 9.
    int64_t mul = sysclk / pllIn;
    if (mul < 2 || mul > 16) continue;
    ClockPlan p;
    p.family = Family::f1;
    p.hse = hse;
    p.sysclk = sysclk;
    p.xtPre = xt;
    p.pllMul = mul;
    p.apb1Div = busDiv(sysclk, 36000000);
    p.apb2Div = busDiv(sysclk, 72000000);
    // The F1 USB prescaler divides by 1 or 1.5, so only these two system clocks yield 48 MHz;
    // otherwise usbClk stays empty.
    if (sysclk == 48000000 || sysclk == 72000000) p.usbClk = 48000000;
    return p;
  }
  return std::nullopt;
}

// Searches the M and P combinations, with N following from them, and keeps the best score. 8 MHz
// to 168 MHz gives M 4, N 168, P 2 and Q 7 from a 336 MHz VCO.
std::optional<ClockPlan> ClockCalc::f4(int64_t hse, int64_t sysclk) {
  if (hse < 1 || sysclk < 1) return std::nullopt;
  std::optional<ClockPlan> best;
  int bestScore = -1;
  for (int64_t m = 2; m <= 63; ++m) {
    if (hse % m != 0) continue;
    int64_t vcoIn = hse / m;
    if (vcoIn < 1000000 || vcoIn > 2000000) continue;
    for (int64_t p : {2, 4, 6, 8}) {
      int64_t vco = sysclk * p;
      if (vco % vcoIn != 0) continue;
      int64_t n = vco / vcoIn;
      if (n < 50 || n > 432 || vco < 100000000 || vco > 432000000) continue;
      int64_t usbQ = 0;
      for (int64_t q = 2; q <= 15; ++q)
        if (vco % q == 0 && vco / q == 48000000) {
          usbQ = q;
          break;
        }
      // An exact 48 MHz USB clock outweighs a 2 MHz VCO input. On equal scores the first hit
      // stays, meaning the smaller M, then the smaller P.
      int score = (usbQ ? 2 : 0) + (vcoIn == 2000000 ? 1 : 0);
      if (best && score <= bestScore) continue;
      bestScore = score;
      ClockPlan c;
      c.family = Family::f4;
      c.hse = hse;
      c.sysclk = sysclk;
      c.m = m;
      c.n = n;
      c.p = p;
      if (usbQ) {
        c.q = usbQ;
      } else {
        // Without an exact Q, rounding up keeps the USB clock below 48 MHz: a 200 MHz VCO gives Q
        // 5 and 40 MHz.
        int64_t q = (vco + 48000000 - 1) / 48000000;
        c.q = q < 2 ? 2 : q > 15 ? 15 : q;
      }
      c.apb1Div = busDiv(sysclk, 42000000);
      c.apb2Div = busDiv(sysclk, 84000000);
      c.usbClk = vco / c.q;
      best = c;
    }
  }
  return best;
}

// ---- I²C and SPI ----

std::optional<I2cCalc> I2cCalc::of(int64_t pclk, int64_t speed, bool fast) {
  if (pclk <= 0 || speed <= 0) return std::nullopt;
  if (pclk % 1000000 != 0) return std::nullopt;
  int64_t freq = pclk / 1000000;
  if (freq < 2 || freq > 50) return std::nullopt;
  if (speed > (fast ? 400000 : 100000)) return std::nullopt;
  // SCL periods per CCR unit: fast mode uses a 2:1 low to high ratio, standard mode 1:1.
  int64_t k = fast ? 3 : 2;
  // Rounding up keeps SCL at or below the requested speed. 8 MHz at 400 kHz fast gives CCR 7 and
  // about 381 kHz; rounding down to 6 would exceed the request.
  int64_t ccr = (pclk + k * speed - 1) / (k * speed);
  if (ccr < (fast ? 1 : 4) || ccr > 4095) return std::nullopt;
  I2cCalc c;
  c.freq = freq;
  c.ccr = ccr;
  // The permitted rise time, 300 ns in fast mode or 1000 ns in standard, counted in PCLK periods
  // plus one. 36 MHz gives 11 or 37.
  c.trise = fast ? freq * 300 / 1000 + 1 : freq + 1;
  c.scl = pclk / (k * ccr);
  return c;
}

std::optional<SpiCalc> SpiCalc::atMost(int64_t pclk, int64_t max) {
  if (pclk <= 0 || max <= 0) return std::nullopt;
  // Dividers run from 2 to 256, so the first match is the fastest allowed speed: 72 MHz with a
  // maximum of 18 MHz gives br 1. If 256 is still too fast, there is no result.
  for (int br = 0; br <= 7; ++br)
    if (pclk / (int64_t{2} << br) <= max) return SpiCalc{pclk, br};
  return std::nullopt;
}

// ---- GPIO F1 ----

std::string GpioF1Pin::kind() const {
  static const char *input[] = {"analog", "floating", "pull", "reserved"};
  static const char *output[] = {"pp", "od", "af_pp", "af_od"};
  // MODE 0 means input, and it changes the meaning of CNF; the mask keeps the index inside the
  // table.
  return mode == 0 ? input[cnf & 3] : output[cnf & 3];
}

int GpioF1Pin::speedMhz() const {
  // Indexed by the MODE bits, whose codes do not rise with speed: 1 is 10 MHz and 2 is 2 MHz.
  static const int speeds[] = {0, 10, 2, 50};
  return speeds[mode & 3];
}

std::string GpioF1Pin::bits() const { return binPad(static_cast<uint64_t>((cnf & 3) * 4 + (mode & 3)), 4); }

// Splits the register into eight 4-bit groups, MODE in the low two bits and CNF above it. The high
// flag only shifts pin numbers to 8–15. A group of 4 decodes as a floating input.
std::vector<GpioF1Pin> GpioF1::decode(uint32_t value, bool high) {
  std::vector<GpioF1Pin> out;
  for (int i = 0; i < 8; ++i)
    out.push_back({high ? i + 8 : i, static_cast<int>(value >> (4 * i) & 3u), static_cast<int>(value >> (4 * i + 2) & 3u)});
  return out;
}

const std::pair<int, int> GpioF1::kChoices[8] = {{0, 0}, {0, 1}, {0, 2}, {2, 0}, {2, 1}, {3, 0}, {3, 2}, {3, 3}};

// Replaces one 4-bit group and leaves the others alone. Position and choice wrap to 0–7. Position
// 5 with choice 5 turns 0x44444444 into 0x44344444.
uint32_t GpioF1::compose(uint32_t value, int pos, int choice) {
  pos &= 7;
  auto [mode, cnf] = kChoices[choice & 7];
  uint32_t shift = static_cast<uint32_t>(4 * pos);
  return (value & ~(0xFu << shift)) | (static_cast<uint32_t>(cnf * 4 + mode) << shift);
}

std::string gpioKindText(std::string_view kind, int mhz, bool ru) {
  std::string m = base::itos(mhz);
  if (kind == "analog") return ru ? "аналоговый вход" : "analog input";
  if (kind == "floating") return ru ? "плавающий вход" : "floating input";
  if (kind == "pull") return ru ? "вход с подтяжкой (направление — бит ODR)" : "input with pull (direction by ODR bit)";
  if (kind == "reserved") return ru ? "зарезервировано" : "reserved";
  if (kind == "pp") return ru ? "выход push-pull, " + m + " МГц" : "push-pull output, " + m + " MHz";
  if (kind == "od") return ru ? "выход open-drain, " + m + " МГц" : "open-drain output, " + m + " MHz";
  if (kind == "af_pp") return ru ? "альт. функция push-pull, " + m + " МГц" : "alternate push-pull, " + m + " MHz";
  // Reached for "af_od", but also for a kind not listed above.
  return ru ? "альт. функция open-drain, " + m + " МГц" : "alternate open-drain, " + m + " MHz";
}

// ---- RTC ----

namespace {
std::string two(int64_t x) {
  std::string s = base::itos(x);
  return s.size() < 2 ? "0" + s : s;
}
}  // namespace

std::string DateTime::text() const {
  std::string y = base::itos(year);
  while (y.size() < 4) y.insert(0, "0");
  return y + "-" + two(month) + "-" + two(day) + " " + two(hour) + ":" + two(minute) + ":" + two(second);
}

// Packs hours, minutes and seconds as BCD bytes under the mask bits: everyDay(7, 15, 0) gives
// 0x80071500.
uint32_t RtcCalc::alrmar(uint32_t mask, int h, int m, int s) { return mask | bcd(h) << 16 | bcd(m) << 8 | bcd(s); }

DateTime RtcCalc::f1Date(uint32_t counter) {
  int64_t secs = counter;
  int64_t days = secs / 86400, rem = secs % 86400;
  DateTime d;
  d.hour = static_cast<int>(rem / 3600);
  d.minute = static_cast<int>(rem / 60 % 60);
  d.second = static_cast<int>(rem % 60);
  // Civil date from days since 1970-01-01 (proleptic Gregorian).
  int64_t z = days + 719468;
  // Splits the days into 400-year cycles of 146097 days. The counter is unsigned, so z is never
  // negative and plain division is enough.
  int64_t era = z / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Years here start on 1 March, which puts the leap day last and lets one formula cover the month
  // lengths. Counter 0 gives day 306 of the year, so mp is 10, which is January.
  int64_t mp = (5 * doy + 2) / 153;
  d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the next calendar year; for counter 0 that turns 1969 into
  // 1970.
  d.year = yoe + era * 400 + (d.month <= 2 ? 1 : 0);
  return d;
}

std::string RtcCalc::bcdText(int h, int m, int s) {
  return "0x" + hexPad(bcd(h), 2) + " \u00B7 0x" + hexPad(bcd(m), 2) + " \u00B7 0x" + hexPad(bcd(s), 2);
}

std::string RtcCalc::pattern(int mode, int h, int m, int s) {
  if (mode == 0) return ":" + two(s);
  if (mode == 1) return ":" + two(m) + ":" + two(s);
  return two(h) + ":" + two(m) + ":" + two(s);
}

// ---- Bits ----

namespace {
int digitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Larger than the radixes in use, so the caller's range test rejects the character.
  return 99;
}

// One optional sign and digits of the radix; none beyond 64 bits.
std::optional<int64_t> readInt(std::string_view s, int radix) {
  bool neg = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  // Wider than the result so that a digit can be added before the limit is tested. The test in
  // every round stops the value from growing further.
  unsigned __int128 v = 0;
  for (char c : s) {
    int d = digitValue(c);
    if (d >= radix) return std::nullopt;
    v = v * static_cast<unsigned>(radix) + static_cast<unsigned>(d);
    if (v > (static_cast<unsigned __int128>(1) << 63)) return std::nullopt;
  }
  // A magnitude of 2^63 is valid only with a minus sign, and it is mapped to INT64_MIN directly
  // because negating it would overflow.
  if (!neg && v > static_cast<unsigned __int128>(INT64_MAX)) return std::nullopt;
  int64_t r = v == (static_cast<unsigned __int128>(1) << 63) ? INT64_MIN : static_cast<int64_t>(v);
  return neg ? (r == INT64_MIN ? INT64_MIN : -r) : r;
}
}  // namespace

std::optional<uint32_t> BitsCalc::parse(std::string_view text, Radix radix) {
  std::string s;
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t' || text[b] == '\n' || text[b] == '\r')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t' || text[e - 1] == '\n' || text[e - 1] == '\r')) --e;
  for (char c : text.substr(b, e - b))
    if (c != ' ' && c != '_' && c != '\'') s += c;
  // Only the field's own prefix is removed: in the hex field "0b1" stays as digits and reads as
  // 0xB1.
  if (radix == Radix::hex && s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
  if (radix == Radix::bin && s.size() >= 2 && s[0] == '0' && (s[1] == 'b' || s[1] == 'B')) s.erase(0, 2);
  if (s.empty()) return std::nullopt;
  // Negative decimals become their 32-bit two's complement, so "-1" gives 4294967295. The lowest
  // accepted value is -2147483648, and a hex magnitude such as "-0x10" is read too.
  if (radix == Radix::dec && s[0] == '-') {
    std::string_view rest = std::string_view(s).substr(1);
    std::optional<int64_t> n;
    if (rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
      n = readInt(rest.substr(2), 16);
    else
      n = readInt(rest, 10);
    if (!n || (!rest.empty() && (rest[0] == '+' || rest[0] == '-'))) return std::nullopt;
    int64_t v = -*n;
    if (*n < 0 || v < -2147483648LL) return std::nullopt;
    return static_cast<uint32_t>(v < 0 ? v + 4294967296LL : v);
  }
  // The Radix enumerators are the number bases themselves, so their values must not change.
  auto n = readInt(s, static_cast<int>(radix));
  if (!n || *n < 0 || *n > 4294967295LL) return std::nullopt;
  return static_cast<uint32_t>(*n);
}

std::string BitsCalc::text(uint32_t v, Radix radix) {
  if (radix == Radix::hex) return hexUpper(v);
  if (radix == Radix::bin) return binPad(v, 1);
  return base::itos(v);
}

std::string BitsCalc::setBitsText(uint32_t v, bool ru) {
  if (v == 0) return "\u2014";
  if (v == 0xFFFFFFFFu) return std::string("0\u201331 (") + (ru ? "все" : "all") + ")";
  std::string out;
  for (int b : setBits(v)) {
    if (!out.empty()) out += ", ";
    out += base::itos(b);
  }
  return out;
}

// ---- SysTick and IWDG ----

std::optional<SysTickCalc> SysTickCalc::ofTicks(int64_t clock, int64_t count) {
  // The counter takes load + 1 ticks per period, and load has 24 bits, so count may be 1 to
  // 16777216.
  if (clock < 1 || count < 1 || count - 1 > 16777215) return std::nullopt;
  return SysTickCalc{clock, count - 1};
}

std::optional<SysTickCalc> SysTickCalc::ofRate(int64_t clock, double rate) {
  if (!(rate > 0) || clock < 1) return std::nullopt;
  // Dropping the fraction makes the real rate equal to or slightly above the request. 72 MHz at
  // 1000 Hz gives 72000 ticks and load 71999; a rate above the clock gives 0, which ofTicks
  // refuses.
  double count = std::trunc(static_cast<double>(clock) / rate);
  if (!base::fitsInt64(count)) return std::nullopt;
  return ofTicks(clock, static_cast<int64_t>(count));
}

std::string SysTickCalc::loadText() const {
  return grouped(static_cast<double>(load)) + "  (0x" + hexUpper(static_cast<uint64_t>(load)) + ")";
}

int IwdgCalc::prField() const {
  static const int list[] = {4, 8, 16, 32, 64, 128, 256};
  for (int i = 0; i < 7; ++i)
    if (list[i] == prescaler) return i;
  // The position in the list is the field code, so 64 gives 4; -1 marks a prescaler that has none.
  return -1;
}

std::optional<IwdgCalc> IwdgCalc::forTimeout(int64_t lsi, double timeout) {
  if (lsi <= 0 || !(timeout > 0)) return std::nullopt;
  // Ascending prescalers make the first fit the one with the finest step. For 1 s at 40 kHz, 4 and
  // 8 need too many counts, and 16 gives reload 2499.
  for (int p : {4, 8, 16, 32, 64, 128, 256}) {
    auto n = roundInt(timeout * static_cast<double>(lsi) / p);
    if (!n) continue;
    int64_t reload = *n - 1;
    // A timeout that rounds to zero steps would make reload -1, so it is refused, as are those
    // beyond 4096 steps.
    if (reload >= 0 && reload <= 4095) return IwdgCalc{lsi, p, static_cast<int>(reload)};
  }
  return std::nullopt;
}

}  // namespace calc
