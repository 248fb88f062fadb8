#pragma once
// Peripheral calculators of the STM32: UART, timer, ADC, clock tree, I²C and SPI,
// GPIO decoder, RTC, bits, SysTick and IWDG. Pure value types; no texts of the
// interface except the value texts their tabs show verbatim.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/numbers.h"

namespace calc {

// ---- UART ----
struct UartCalc {
  int64_t brr = 0;     // USARTDIV × 16, 16..65535
  int64_t actual = 0;  // bit/s
  double error = 0;    // percent, the size of the deviation
  double deviation = 0;  // percent, signed: below the requested rate is negative

  static std::optional<UartCalc> of(int64_t clock, int64_t baud);
  int64_t mantissa() const { return brr / 16; }
  int64_t fraction() const { return brr % 16; }
  bool risky() const { return error > 2; }
  // "625  (0x271)"
  std::string brrText() const;
  // "Mantissa 39, Fraction 1"
  std::string fieldsText() const;
  // Why a rate is refused: too fast for clock/16 or too slow for a 16-bit BRR.
  enum class Limit { none, tooFast, tooSlow };
  static Limit limitOf(int64_t clock, int64_t baud);
  // Lowest rate that still fits: the smallest baud with a BRR of at most 65535.
  static int64_t lowest(int64_t clock);
};

// ---- Timer ----
struct TimerSolution {
  int64_t psc = 0;
  int64_t arr = 0;
  double freq = 0;
  double error = 0;
};

struct TimerCalc {
  static std::optional<TimerSolution> finest(int64_t clock, double target);
  static std::optional<TimerSolution> microsecondTick(int64_t clock, double target);
  static TimerSolution make(int64_t clock, int64_t psc, int64_t arr, double target);
};

// Value texts of one timer solution row by row (PSC, ARR, Tick, Frequency, Error).
struct TimerRows {
  std::string psc, arr, tick, freq, error;
};
TimerRows timerRows(const TimerSolution &s, int64_t clock, bool ru);

// ---- ADC ----
struct AdcFamily {
  std::vector<double> samples;  // sampling times in chip order
  double fixedCycles;
  int64_t limit;  // ADCCLK limit, Hz
  const char *defaultPclk2;
  int defaultDiv;
};
const AdcFamily &adcFamily(Family f);
inline constexpr int kAdcDividers[] = {2, 4, 6, 8};

struct AdcCalc {
  Family family = Family::f1;
  int64_t adcClk = 0;
  double totalCycles = 0;

  // None when pclk2 is 0 or the divider is not positive.
  static std::optional<AdcCalc> of(Family f, int64_t pclk2, int div, double sample);
  bool overLimit() const { return adcClk > adcFamily(family).limit; }
  int64_t limitMhz() const { return adcFamily(family).limit / 1000000; }
  double conversionUs() const { return 1e6 * totalCycles / static_cast<double>(adcClk); }
  double rateKsps() const { return static_cast<double>(adcClk) / totalCycles / 1000; }
};
// A cycle count: whole without decimals, else shortest form with a comma ("1,5").
std::string cyc(double cycles, bool ru);

// ---- Clock tree ----
struct ClockPlan {
  Family family = Family::f1;
  int64_t hse = 0, sysclk = 0;
  int64_t pllMul = 0, xtPre = 1;
  int64_t m = 0, n = 0, p = 0, q = 0;
  int64_t ahbDiv = 1, apb1Div = 1, apb2Div = 1;
  std::optional<int64_t> usbClk;

  int64_t apb1() const { return sysclk / apb1Div; }
  int64_t apb2() const { return sysclk / apb2Div; }
  int64_t timApb1() const { return apb1Div == 1 ? sysclk : 2 * (sysclk / apb1Div); }
  int64_t timApb2() const { return apb2Div == 1 ? sysclk : 2 * (sysclk / apb2Div); }
  int64_t vcoOut() const { return m ? (hse / m) * n : 0; }
  int64_t flashLatency() const { return (sysclk - 1) / (family == Family::f1 ? 24000000 : 30000000); }
  bool needsScale1() const { return family == Family::f4 && sysclk > 144000000; }
  bool usbOk() const { return usbClk && *usbClk == 48000000; }
};

struct ClockCalc {
  static std::optional<ClockPlan> plan(Family f, int64_t hse, int64_t sysclk);
  static std::optional<ClockPlan> f1(int64_t hse, int64_t sysclk);
  static std::optional<ClockPlan> f4(int64_t hse, int64_t sysclk);
  static int64_t busDiv(int64_t clock, int64_t limit);
  static int64_t sysclkLimit(Family f) { return f == Family::f1 ? 72000000 : 168000000; }
  static const char *defaultSysclk(Family f) { return f == Family::f1 ? "72000000" : "168000000"; }
};

// ---- I²C and SPI ----
struct I2cCalc {
  int64_t freq = 0, ccr = 0, trise = 0, scl = 0;
  static std::optional<I2cCalc> of(int64_t pclk, int64_t speed, bool fast);
};

struct SpiCalc {
  int64_t pclk = 0;
  int br = 0;
  static std::optional<SpiCalc> atMost(int64_t pclk, int64_t max);
  int64_t divider() const { return int64_t{2} << br; }
  int64_t speed() const { return pclk / divider(); }
  double seconds(int64_t bits) const { return static_cast<double>(bits) / static_cast<double>(speed()); }
};

// ---- GPIO F1 ----
struct GpioF1Pin {
  int pin = 0, mode = 0, cnf = 0;
  // "analog", "floating", "pull", "reserved", "pp", "od", "af_pp", "af_od".
  std::string kind() const;
  // Output speed in MHz by MODE (0 for input).
  int speedMhz() const;
  // CNF1 CNF0 MODE1 MODE0 as four binary digits.
  std::string bits() const;
};

struct GpioF1 {
  static std::vector<GpioF1Pin> decode(uint32_t value, bool high);
  // The setter's eight (MODE, CNF) combinations in order.
  static const std::pair<int, int> kChoices[8];
  // The value with pin position 0..7 set to choice 0..7.
  static uint32_t compose(uint32_t value, int pos, int choice);
};
// The kind text in one language: "push-pull output, 50 MHz".
std::string gpioKindText(std::string_view kind, int mhz, bool ru);

// ---- RTC ----
struct DateTime {
  int64_t year = 1970;
  int month = 1, day = 1, hour = 0, minute = 0, second = 0;
  // "2106-02-07 06:28:00"
  std::string text() const;
};

struct RtcCalc {
  static uint32_t bcd(int x) { return static_cast<uint32_t>((x / 10) * 16 + x % 10); }
  static uint32_t alrmar(uint32_t mask, int h, int m, int s);
  static uint32_t everyDay(int h, int m, int s) { return alrmar(0x80000000u, h, m, s); }
  static uint32_t everyHour(int m, int s) { return alrmar(0x80800000u, 0, m, s); }
  static uint32_t everyMinute(int s) { return alrmar(0x80808000u, 0, 0, s); }
  static DateTime f1Date(uint32_t counter);
  // "0x07 · 0x15 · 0x00"
  static std::string bcdText(int h, int m, int s);
  // ":30", ":45:30", "07:15:00" for modes 0, 1, 2.
  static std::string pattern(int mode, int h, int m, int s);
};

// ---- Bits ----
enum class Radix { dec = 10, hex = 16, bin = 2 };
struct BitsCalc {
  // A field's text in its radix; the decimal field takes a signed 32-bit value too.
  static std::optional<uint32_t> parse(std::string_view text, Radix radix);
  // The text a field is rewritten with: plain digits without prefix or leading zeros.
  static std::string text(uint32_t v, Radix radix);
  static int64_t asSigned(uint32_t v) { return v >= 0x80000000u ? int64_t(v) - 4294967296LL : int64_t(v); }
  // "—", "0–31 (all)" or "0, 2, 3, 7".
  static std::string setBitsText(uint32_t v, bool ru);
};

// ---- SysTick and IWDG ----
struct SysTickCalc {
  int64_t clock = 1;
  int64_t load = 0;
  double rate() const { return static_cast<double>(clock) / static_cast<double>(load + 1); }
  double period() const { return static_cast<double>(load + 1) / static_cast<double>(clock); }
  static std::optional<SysTickCalc> ofTicks(int64_t clock, int64_t count);
  static std::optional<SysTickCalc> ofRate(int64_t clock, double rate);
  // "71 999  (0x1193F)"
  std::string loadText() const;
  static double longest(int64_t clock) { return 16777216.0 / static_cast<double>(clock); }
};

struct IwdgCalc {
  int64_t lsi = 0;
  int prescaler = 4;
  int reload = 0;
  int prField() const;
  double timeout() const { return static_cast<double>(prescaler) * (reload + 1) / static_cast<double>(lsi); }
  // Timeout when the LSI runs `drift` percent fast.
  double timeoutFast(double drift) const {
    return static_cast<double>(prescaler) * (reload + 1) / (static_cast<double>(lsi) * (1 + drift / 100));
  }
  static std::optional<IwdgCalc> forTimeout(int64_t lsi, double timeout);
  static int64_t lsiOf(Family f) { return f == Family::f1 ? 40000 : 32000; }
  // The longest timeout in seconds: 4096 · 256 / LSI.
  static double limit(int64_t lsi) { return 1048576.0 / static_cast<double>(lsi); }
};

}  // namespace calc
