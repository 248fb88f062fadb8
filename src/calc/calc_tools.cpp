/*
 * Checks engineering inputs, searches for register or part values, and turns numbers into text and
 * back. Factories that return an optional refuse inputs outside their range, so the short formulas
 * in the header can divide and shift without testing again. Text enters by two routes:
 * parseFloatInput leads to FloatBits, and schedTasks leads to SchedCalc::of, whose stored results
 * verdict() then reads. precisionText serves both the float display and the resistor search, so a
 * change to its rounding moves both. The only shared state is a few constants and tables, built on
 * first use and never changed afterwards.
 */
#include "calc/calc_tools.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>

#include "base/numtext.h"
#include "base/utf.h"

namespace calc {

// ---- PWM ----

std::optional<PwmCalc> PwmCalc::of(int64_t fTim, int64_t psc, int64_t arr, int64_t ccr) {
  // ccr may reach arr + 1, one past the largest counter value, because that is how 100 % duty is
  // expressed: with arr = 999, ccr = 1000 gives dutyPercent() = 100.
  if (fTim < 1 || psc < 0 || psc > 65535 || arr < 0 || arr > 65535 || ccr < 0 || ccr > arr + 1) return std::nullopt;
  return PwmCalc{fTim, psc, arr, ccr};
}

// Puts the 16-bit limit on top of arrRaw. 1000000 / 1000 gives 999; a target more than twice fTim
// rounds to 0, becomes −1 and is refused here.
std::optional<int64_t> PwmCalc::arrFor(int64_t fTim, double target) {
  // Written as !(target > 0) so that NaN is refused together with zero and negatives.
  if (fTim <= 0 || !(target > 0)) return std::nullopt;
  auto a = arrRaw(fTim, target);
  if (!a || *a < 0 || *a > 65535) return std::nullopt;
  return a;
}

std::optional<int64_t> PwmCalc::arrRaw(int64_t fTim, double target) {
  auto n = roundInt(static_cast<double>(fTim) / target);
  if (!n) return std::nullopt;
  // The counter runs from 0 to arr, so a period of n ticks needs arr = n − 1.
  return *n - 1;
}

// Takes duty as a fraction, not a percentage: arr = 999 and duty 0.25 give 250. Results are
// clamped to 0..arr + 1, the same range that of() accepts.
int64_t PwmCalc::ccrFor(int64_t arr, double duty) {
  double v = std::round(duty * static_cast<double>(arr + 1));
  if (!(v > 0)) return 0;  // also NaN
  // Clamping happens on the double, before the cast, since converting an out-of-range double to an
  // integer is undefined.
  if (v > static_cast<double>(arr + 1)) return arr + 1;
  return static_cast<int64_t>(v);
}

// ---- Fault decoder ----

const std::vector<FaultBit> &FaultDecode::cfsrTable() {
  // Bit numbers count from bit 0 of the whole 32-bit register. Row order is also the order in
  // which set() reports faults.
  static const std::vector<FaultBit> t = {
      {"IACCVIOL", 0, "iaccviol"},   {"DACCVIOL", 1, "daccviol"},      {"MUNSTKERR", 3, "munstkerr"},
      {"MSTKERR", 4, "mstkerr"},     {"MLSPERR", 5, "lsperr"},         {"MMARVALID", 7, "mmarvalid"},
      {"IBUSERR", 8, "ibuserr"},     {"PRECISERR", 9, "preciserr"},    {"IMPRECISERR", 10, "impreciserr"},
      {"UNSTKERR", 11, "unstkerr"},  {"STKERR", 12, "stkerr"},         {"LSPERR", 13, "lsperr"},
      {"BFARVALID", 15, "bfarvalid"}, {"UNDEFINSTR", 16, "undefinstr"}, {"INVSTATE", 17, "invstate"},
      {"INVPC", 18, "invpc"},        {"NOCP", 19, "nocp"},             {"UNALIGNED", 24, "unaligned"},
      {"DIVBYZERO", 25, "divbyzero"},
  };
  return t;
}

const std::vector<FaultBit> &FaultDecode::hfsrTable() {
  static const std::vector<FaultBit> t = {{"VECTTBL", 1, "vecttbl"}, {"FORCED", 30, "forced"}, {"DEBUGEVT", 31, "debugevt"}};
  return t;
}

// Returns the table rows whose bit is 1 in value, in table order. Set bits that have no row are
// dropped silently; unknownCfsr recovers them for the CFSR.
std::vector<FaultBit> FaultDecode::set(const std::vector<FaultBit> &table, uint32_t value) {
  std::vector<FaultBit> out;
  for (const FaultBit &b : table)
    if (value >> b.bit & 1u) out.push_back(b);
  return out;
}

// Clears each named bit and returns what is left. For 0x104, bit 8 is in the table and bit 2 is
// not, so the result is 0x4; zero means that the table explains the whole value.
uint32_t FaultDecode::unknownCfsr(uint32_t v) {
  for (const FaultBit &b : cfsrTable()) v &= ~(1u << b.bit);
  return v;
}

// ---- CAN ----

std::optional<CanTiming> CanTiming::of(int64_t clock, int64_t brp, int64_t ts1, int64_t ts2) {
  if (clock < 1 || brp < 1 || brp > 1024 || ts1 < 1 || ts1 > 16 || ts2 < 1 || ts2 > 8) return std::nullopt;
  return CanTiming{clock, brp, ts1, ts2, 1};
}

// Searches upward from 8 quanta per bit and takes the first count that divides the clock exactly,
// so an inexact bit rate is never returned. For 36 MHz and 500 kbit/s, q = 8 gives n = 4000000,
// brp = 9, ts1 = 6 and ts2 = 1, which samples at 7/8 of the bit.
std::optional<CanTiming> CanTiming::forBitrate(int64_t clock, int64_t bitrate) {
  if (clock <= 0 || bitrate <= 0) return std::nullopt;
  // 25 is the longest bit the limits in of() allow: 1 + 16 + 8.
  for (int64_t q = 8; q <= 25; ++q) {
    // Tested before multiplying, because signed overflow is undefined. Larger q would overflow
    // too, hence break and not continue.
    if (bitrate > INT64_MAX / q) break;
    int64_t n = bitrate * q;
    if (clock % n != 0) continue;
    int64_t brp = clock / n;
    if (brp < 1 || brp > 1024) continue;
    // Aims for a sample point at 87.5 % of the bit. The 1 subtracted is the leading quantum that
    // quanta() adds back.
    int64_t ts1 = static_cast<int64_t>(std::round(0.875 * static_cast<double>(q))) - 1;
    // From q = 20 upward the target exceeds 16, so ts2 takes the surplus and the sample point
    // moves earlier: q = 25 gives ts1 = 16, ts2 = 8 and 68 %.
    if (ts1 > 16) ts1 = 16;
    if (ts1 < 1) continue;
    int64_t ts2 = q - 1 - ts1;
    if (ts2 >= 1 && ts2 <= 8) return CanTiming{clock, brp, ts1, ts2, 1};
  }
  return std::nullopt;
}

// ---- LoRa ----

std::optional<LoraAirtime> LoraAirtime::of(int64_t sf, int64_t bw, int64_t cr, int64_t payload) {
  if (sf < 7 || sf > 12 || (bw != 125000 && bw != 250000 && bw != 500000) || cr < 1 || cr > 4 || payload < 0 ||
      payload > 255)
    return std::nullopt;
  return LoraAirtime{sf, bw, cr, payload};
}

// Counts the symbols after the preamble: a fixed 8, plus blocks of cr + 4. For sf 7, cr 1 and 10
// bytes, n = 96 and d = 28, so 4 blocks give 8 + 5 * 4 = 28.
int64_t LoraAirtime::payloadSymbols() const {
  int64_t n = 8 * payload - 4 * sf + 44;
  // Reached with an empty payload at sf 11 or 12, where nothing spills over the first 8 symbols.
  if (n <= 0) return 8;
  int64_t d = 4 * (sf - 2 * (lowRateOptimize() ? 1 : 0));
  // Adding d − 1 before the integer division rounds a partly filled block up to a whole one.
  return 8 + (cr + 4) * ((n + d - 1) / d);
}

// ---- Float and fixed point ----

FloatBits FloatBits::of(double x) {
  float f;
  // Beyond the largest float plus half a step the value rounds to infinity.
  constexpr double kOverflow = 340282356779733661637539395458142568448.0;  // 2^128 − 2^103
  // NaN and overflow are settled before the cast, since converting a double outside the float
  // range is undefined. The limit itself counts as overflow: it is a tie, and ties go to the even
  // neighbour.
  if (std::isnan(x))
    f = std::numeric_limits<float>::quiet_NaN();
  else if (std::fabs(x) >= kOverflow)
    f = x < 0 ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::infinity();
  else
    f = static_cast<float>(x);
  FloatBits b;
  // Stores the rounded float, not x, so that value and word describe the same number.
  b.value = static_cast<double>(f);
  b.word = std::bit_cast<uint32_t>(f);
  return b;
}

FloatBits FloatBits::fromWord(uint64_t w) {
  FloatBits b;
  // Keeps the low 32 bits as given, so a NaN pattern survives in word even though value shows only
  // NaN.
  b.word = static_cast<uint32_t>(w);
  b.value = static_cast<double>(std::bit_cast<float>(b.word));
  return b;
}

std::string FloatBits::hex() const { return "0x" + hexPad(word, 8); }

double FloatBits::significand() const {
  double m = static_cast<double>(mantissa()) / 8388608.0;
  // A zero exponent field has no implicit leading 1, so zero and denormals return the bare
  // fraction.
  return exponentField() != 0 ? 1 + m : m;
}

// Spacing of floats at this exponent: field 127 (values from 1 up to 2) gives 2^−23. Infinity and
// NaN have no spacing and return NaN.
double FloatBits::ulp() const {
  int e = exponentField();
  if (e == 255) return std::numeric_limits<double>::quiet_NaN();
  // Denormals share the spacing of the smallest normal exponent, 2^−149.
  if (e == 0) e = 1;
  return std::ldexp(1.0, e - 150);
}

std::string FloatBits::stored() const { return precisionText(value, 9); }

// Works on decimal digits instead of scaling by powers of ten, so no rounding error enters before
// the one deliberate rounding. n is raised to 1 if smaller and must not exceed 800, the number of
// decimals expanded below. Zero, including −0, prints unsigned: n = 3 gives "0.00".
std::string precisionText(double v, int n) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  if (n < 1) n = 1;
  std::string digits;
  int e = 0;
  if (v == 0) {
    digits.assign(static_cast<size_t>(n), '0');
  } else {
    // Exact decimal expansion, then half-up on the magnitude (ties away from zero).
    char buf[900];
    // No double has more than 767 significant digits, so 800 decimals make the expansion exact and
    // a following digit of 5 can be trusted as half or more. The text takes at most 807 characters
    // of buf.
    auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 800);
    std::string s(buf, r.ptr);
    size_t ep = s.find('e');
    // from_chars does not accept a leading plus, so it is stepped over; a minus is left in place
    // to be read.
    std::from_chars(s.data() + ep + (s[ep + 1] == '+' ? 2 : 1), s.data() + s.size(), e);
    // Drops the point, leaving all[i] as the digit worth 10^(e − i).
    std::string all = s.substr(0, 1) + s.substr(2, ep - 2);
    digits = all.substr(0, static_cast<size_t>(n));
    if (all[static_cast<size_t>(n)] >= '5') {
      int i = n - 1;
      while (i >= 0 && digits[static_cast<size_t>(i)] == '9') digits[static_cast<size_t>(i--)] = '0';
      if (i >= 0) {
        ++digits[static_cast<size_t>(i)];
      } else {
        // Every digit was 9. For 9.996 with n = 3, "999" has become "000"; prefixing 1 and
        // dropping the last zero gives "100" with e = 1, printed as "10.0".
        digits.insert(0, "1");
        digits.pop_back();
        ++e;
      }
    }
  }
  std::string out = (v < 0) ? "-" : "";
  // With n = 3, 1234 has e = 3 and prints as "1.23e+3", while 0.00012345 has e = −4 and prints as
  // "0.000123".
  if (e < -6 || e >= n) {
    out += digits.substr(0, 1);
    if (n > 1) out += "." + digits.substr(1);
    out += "e";
    out += e < 0 ? "-" : "+";
    out += base::itos(e < 0 ? -e : e);
  } else if (e >= 0) {
    out += digits.substr(0, static_cast<size_t>(e) + 1);
    if (n > e + 1) out += "." + digits.substr(static_cast<size_t>(e) + 1);
  } else {
    out += "0." + std::string(static_cast<size_t>(-e - 1), '0') + digits;
  }
  return out;
}

// Trims blanks and lowers the case in a copy, which serves the hex branch alone; parseEng receives
// the original text with its case intact. The sign of a hex word follows the prefix: "0x-1"
// becomes 0xFFFFFFFF.
std::optional<FloatBits> parseFloatInput(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
  while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
  std::string t(text.substr(b, e - b));
  for (char &c : t)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (t.rfind("0x", 0) == 0) {
    std::string_view rest = std::string_view(t).substr(2);
    bool neg = false;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
      neg = rest[0] == '-';
      rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    uint64_t v = 0;
    auto r = std::from_chars(rest.data(), rest.data() + rest.size(), v, 16);
    // The end pointer must reach the end of the text, otherwise trailing characters after a valid
    // number would be ignored.
    if (r.ec != std::errc() || r.ptr != rest.data() + rest.size()) return std::nullopt;
    if (!neg && v > 0xFFFFFFFFull) return std::nullopt;
    return FloatBits::fromWord(neg ? (0 - v) : v);  // a negative number stands for its pattern mod 2^32
  }
  auto x = parseEng(text);
  if (!x) return std::nullopt;
  return FloatBits::of(*x);
}

// Scales by 2^fracBits and truncates toward zero. In Q15, 0.5 gives 16384, while 1.0 gives 32768,
// one above rawMax, and is refused instead of saturated.
std::optional<int64_t> FixedPoint::raw(double x) const {
  double r = std::trunc(x * static_cast<double>(int64_t{1} << fracBits));
  if (!std::isfinite(r) || r < static_cast<double>(rawMin()) || r > static_cast<double>(rawMax())) return std::nullopt;
  return static_cast<int64_t>(r);
}

// ---- CRC ----

const std::vector<CrcSpec> &crcPresets() {
  static const std::vector<CrcSpec> p = {
      {"CRC-8", 8, 0x07, 0x00, 0x00, false, false},
      {"CRC-16/MODBUS", 16, 0x8005, 0xFFFF, 0x0000, true, true},
      {"CRC-16/CCITT (XMODEM)", 16, 0x1021, 0x0000, 0x0000, false, false},
      {"CRC-32", 32, 0x04C11DB7, 0xFFFFFFFF, 0xFFFFFFFF, true, true},
      {"CRC-32/MPEG-2 (STM32)", 32, 0x04C11DB7, 0xFFFFFFFF, 0x00000000, false, false},
  };
  return p;
}

// Mirrors the low n bits and drops the rest: 0x01 with n = 8 becomes 0x80.
uint32_t CrcSpec::reflect(uint32_t v, int n) {
  uint32_t r = 0;
  for (int i = 0; i < n; ++i)
    if (v >> i & 1u) r |= 1u << (n - 1 - i);
  return r;
}

// Runs one bit at a time with the top bit first; reflected variants mirror each input byte and the
// final register instead of using a mirrored polynomial. CRC-8 over the byte 0x01 shifts seven
// times to 0x80, then the eighth step gives 0x07. No bytes at all still yields a value from init
// and xorOut.
uint32_t CrcSpec::compute(const std::vector<uint8_t> &bytes) const {
  uint64_t m = mask();
  uint64_t reg = init & m;
  uint64_t top = uint64_t{1} << (width - 1);
  for (uint8_t byte : bytes) {
    uint64_t b = refIn ? reflect(byte, 8) : byte;
    // Lines the byte up with the top of the register, so width must be at least 8.
    reg ^= b << (width - 8);
    for (int i = 0; i < 8; ++i) reg = (reg & top) ? ((reg << 1) ^ poly) & m : (reg << 1) & m;
  }
  if (refOut) reg = reflect(static_cast<uint32_t>(reg), width);
  return static_cast<uint32_t>((reg ^ xorOut) & m);
}

std::string CrcSpec::format(uint32_t crc) const { return "0x" + hexPad(crc, (width + 3) / 4); }

// Text mode keeps characters with codes below 256 as one byte each, skips the others and cannot
// fail. Hex mode joins all digits before pairing them, so "0x31, 32" becomes "3132" and then two
// bytes; empty input, an odd digit count or a foreign character returns none.
std::optional<std::vector<uint8_t>> CrcSpec::parseBytes(std::string_view text, bool hex) {
  std::vector<uint8_t> out;
  if (!hex) {
    for (char16_t u : base::toUtf16(text))
      if (u < 256) out.push_back(static_cast<uint8_t>(u));
    return out;
  }
  std::string s;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v' || c == ',') continue;
    // Only a lowercase x forms a prefix; an uppercase one reaches the digit check and makes the
    // input fail.
    if (c == '0' && i + 1 < text.size() && text[i + 1] == 'x') {
      ++i;
      continue;
    }
    s += c;
  }
  if (s.empty() || s.size() % 2) return std::nullopt;
  auto hv = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (size_t i = 0; i < s.size(); i += 2) {
    int h = hv(s[i]), l = hv(s[i + 1]);
    if (h < 0 || l < 0) return std::nullopt;
    out.push_back(static_cast<uint8_t>(h * 16 + l));
  }
  return out;
}

// Appends zeros up to a multiple of four: 5 bytes become 8, while 4 or none stay as they are.
std::vector<uint8_t> CrcSpec::padToWords(std::vector<uint8_t> bytes) {
  while (bytes.size() % 4) bytes.push_back(0);
  return bytes;
}

// ---- Schedulability ----

double SchedCalc::liuLayland(int n) { return n < 1 ? 0 : n * (std::pow(2.0, 1.0 / n) - 1); }

// Finds each task's worst response by fixed-point iteration, shorter periods ranking higher. With
// work 1, period 4 and work 2, period 6, the second starts at r = 2, gets 2 + ceil(2 / 4) * 1 = 3,
// and repeats 3, so its response is 3. One unusable task rejects the whole set.
std::optional<SchedCalc> SchedCalc::of(const std::vector<SchedTask> &tasks) {
  if (tasks.empty()) return std::nullopt;
  for (const SchedTask &t : tasks)
    if (!(t.period > 0) || !(t.work > 0) || t.work > t.period || !std::isfinite(t.period)) return std::nullopt;
  std::vector<SchedTask> order = tasks;
  // A stable sort keeps tasks of equal period in input order, which then decides their rank.
  std::stable_sort(order.begin(), order.end(), [](const SchedTask &a, const SchedTask &b) { return a.period < b.period; });
  SchedCalc c;
  for (size_t i = 0; i < order.size(); ++i) {
    const SchedTask &ti = order[i];
    double r = ti.work;
    std::optional<double> response;
    bool done = false;
    for (int it = 0; it < 1000; ++it) {
      double next = ti.work;
      // Each higher-ranked task can start ceil(r / period) times within r, and each start adds its
      // full work.
      for (size_t j = 0; j < i; ++j) next += std::ceil(r / order[j].period) * order[j].work;
      if (std::fabs(next - r) < 1e-9) {
        response = r;
        done = true;
        break;
      }
      if (next > 4 * ti.period) break;
      r = next;
    }
    // Without convergence, a last r beyond the period is kept to show how late the task runs;
    // otherwise response stays empty. feasible() fails on both.
    if (!done && r > ti.period) response = r;
    c.results.push_back({ti, response});
    c.utilization += ti.work / ti.period;
  }
  c.bound = liuLayland(static_cast<int>(tasks.size()));
  return c;
}

bool SchedCalc::feasible() const {
  for (const SchedResult &r : results)
    if (!r.response || *r.response > r.task.period) return false;
  return true;
}

// Low utilization settles the matter without the response times; above the bound the set may still
// fit. Work 2, period 4 with work 4, period 8 uses 1.0 against a bound of 0.83, yet the second
// response is 8, so the answer is exact.
SchedCalc::Verdict SchedCalc::verdict() const {
  if (utilization <= bound) return Verdict::sure;
  return feasible() ? Verdict::exact : Verdict::miss;
}

// Checks only that the times can be read; their ranges are left to SchedCalc::of. Row order is
// kept.
std::optional<std::vector<SchedTask>> schedTasks(const std::vector<SchedRowText> &rows) {
  std::vector<SchedTask> out;
  for (const SchedRowText &r : rows) {
    auto w = parseEng(r.work), p = parseEng(r.period);
    if (!w || !p) return std::nullopt;
    std::string_view n = r.name;
    while (!n.empty() && (n.front() == ' ' || n.front() == '\t')) n.remove_prefix(1);
    while (!n.empty() && (n.back() == ' ' || n.back() == '\t')) n.remove_suffix(1);
    out.push_back({n.empty() ? std::string("\u2014") : std::string(n), *w, *p});
  }
  return out;
}

std::string schedMs(double ms, bool ru) { return grouped(ms, ms == std::floor(ms) ? 0 : 2, ru); }

// ---- Battery, divider, RC ----

std::optional<BatteryCalc> BatteryCalc::of(double ia, double t, double period, double is) {
  if (ia < 0 || is < 0 || !(period > 0) || t < 0 || t > period) return std::nullopt;
  return BatteryCalc{ia, t, period, is};
}

double BatteryCalc::average() const {
  double d = activeTime / period;
  return activeCurrent * d + sleepCurrent * (1 - d);
}

double BatteryCalc::activeShare() const {
  double avg = average();
  return avg == 0 ? 0 : activeCurrent * (activeTime / period) / avg;
}

double BatteryCalc::hours(double capacityMah) const {
  double avg = average();
  // Currents are in amperes, so the average is multiplied by 1000 to match mAh. A zero average
  // gives infinity, which lifeText prints as ∞.
  return avg == 0 ? std::numeric_limits<double>::infinity() : capacityMah / (avg * 1000);
}

// Averages over a 0.1 s window that begins with the active phase: 0.02 A for 0.01 s with no sleep
// current reads as 0.002 A.
double BatteryCalc::meterHit() const {
  if (activeTime >= 0.1) return activeCurrent;
  return (activeCurrent * activeTime + sleepCurrent * (0.1 - activeTime)) / 0.1;
}

std::string BatteryCalc::lifeText(double hours, bool ru) {
  if (std::isinf(hours)) return "\u221E";
  // 8760 is 365 days of 24 hours. The tests run from the largest unit down, so their order
  // matters.
  if (hours >= 8760) return grouped(hours / 8760, 1, ru) + (ru ? " года" : " years");
  if (hours >= 48) return grouped(hours / 24, 0, ru) + (ru ? " сут" : " days");
  return grouped(hours, 1, ru) + (ru ? " ч" : " h");
}

std::optional<DividerCalc> DividerCalc::of(double vin, double r1, double r2) {
  if (r1 < 0 || !(r2 > 0) || vin < 0) return std::nullopt;
  return DividerCalc{vin, r1, r2};
}

// Waits 13 · ln 2, about 9 time constants, after which the remaining error is 2^−13 of the step.
// The product before it repeats tau(), so the two must change together.
double DividerCalc::settle() const { return (source() + 1000) * 8e-12 * 13 * 0.6931471805599453; }

// Scales to 0..4095 and clamps: 1.65 V against 3.3 V gives 2047.5, rounded to 2048. The negated
// test also sends NaN to 0.
int64_t DividerCalc::code(double vref) const {
  double c = std::round(vout() / vref * 4095);
  if (!(c > 0)) return 0;
  if (c > 4095) return 4095;
  return static_cast<int64_t>(c);
}

// Converts the time to clock cycles and returns the first setting that covers it, so the list must
// ascend for that to be the shortest.
std::optional<double> DividerCalc::minSample(const std::vector<double> &settings, double settle, double adcClockHz) {
  double need = settle * adcClockHz;
  for (double s : settings)
    if (s >= need) return s;
  return std::nullopt;
}

std::optional<RcCalc> RcCalc::of(double r, double c) {
  if (!(r > 0) || !(c > 0)) return std::nullopt;
  return RcCalc{r, c};
}

double RcCalc::cutoff() const { return 1 / (2 * std::numbers::pi * r * c); }

std::optional<double> RcCalc::timeTo(double fraction) const {
  // A fraction of 1 is never reached in finite time, and log(0) would return infinity. At 0.5 the
  // result is 0.693 tau().
  if (!(fraction > 0 && fraction < 1)) return std::nullopt;
  return -r * c * std::log(1 - fraction);
}

// ---- Resistor and pull-up ----

namespace {

constexpr double kE24[24] = {1.0, 1.1, 1.2, 1.3, 1.5, 1.6, 1.8, 2.0, 2.2, 2.4, 2.7, 3.0,
                             3.3, 3.6, 3.9, 4.3, 4.7, 5.1, 5.6, 6.2, 6.8, 7.5, 8.2, 9.1};

// Lists the decade holding x and the next, in ascending order. The second is needed above 9.1 (950
// must find 1000), and when log(x) / ln 10 falls just under a whole number.
std::vector<double> e24Candidates(double x) {
  double decade = std::floor(std::log(x) / 2.302585092994046);
  double base = std::pow(10.0, decade);
  std::vector<double> c;
  for (double m : kE24) c.push_back(m * base);
  for (double m : kE24) c.push_back(m * 10 * base);
  return c;
}

// Removes binary noise from the products by passing through three-digit text, which is enough for
// two-digit E24 values.
double round3(double v) {
  std::string t = precisionText(v, 3);
  double r = v;
  std::from_chars(t.data(), t.data() + t.size(), r);
  return r;
}

}  // namespace

double ResistorCalc::nearestUp(double x) {
  if (!(x > 0) || !std::isfinite(x)) return x > 0 ? x : 0;
  for (double c : e24Candidates(x)) {
    double r = round3(c);
    // The tiny allowance keeps a quotient that lands a hair above 470 from jumping to 510.
    if (r >= 0.999999999 * x) return r;
  }
  return x;
}

// Compares ratios, not differences, to suit a geometric series: 1.049 goes to 1.1 although 1.0 is
// closer by subtraction. A tie keeps the smaller value.
double ResistorCalc::nearest(double x) {
  if (!(x > 0) || !std::isfinite(x)) return x > 0 ? x : 0;
  auto cands = e24Candidates(x);
  double best = cands[0];
  for (double c : cands)
    if (std::fabs(std::log(c / x)) < std::fabs(std::log(best / x))) best = c;
  return round3(best);
}

std::optional<ResistorCalc> ResistorCalc::led(double supply, double forward, double current) {
  if (!(supply > forward) || forward < 0 || !(current > 0)) return std::nullopt;
  return ResistorCalc{supply, forward, current};
}

double PullupCalc::k() {
  static const double v = std::log(7.0 / 3.0);
  return v;
}

std::optional<PullupCalc> PullupCalc::of(bool fast, double vdd, double cbus) {
  // rMin() subtracts 0.4 from vdd, so anything at or below that would give no positive resistance.
  if (!(vdd > 0.4) || !(cbus > 0)) return std::nullopt;
  return PullupCalc{vdd, cbus, fast ? 3e-7 : 1e-6};
}

// ---- LDO and crystal ----

std::optional<LdoCalc> LdoCalc::of(double vin, double vout, double iout) {
  // Strict tests on the voltage drop and the current keep power() above zero, which rthNeeded()
  // divides by.
  if (!(vin > vout) || vout < 0 || !(iout > 0)) return std::nullopt;
  return LdoCalc{vin, vout, iout};
}

// Largest thermal resistance that holds the junction at 125: 0.85 W at 25 ambient allows 100 /
// 0.85, about 118. From 125 ambient up no value works.
std::optional<double> LdoCalc::rthNeeded(double tamb) const {
  if (tamb >= 125) return std::nullopt;
  return (125 - tamb) / power();
}

const std::vector<LdoPackage> &ldoPackages() {
  static const std::vector<LdoPackage> p = {
      {"SOT-23", "SOT-23", 250}, {"SOT-223", "SOT-223", 60}, {"TO-220", "TO-220", 62}, {"heatsink", "радиатор", 5}};
  return p;
}

std::optional<AdjustableLdo> AdjustableLdo::of(double r1, double r2) {
  if (!(r1 > 0) || r2 < 0) return std::nullopt;
  return AdjustableLdo{1.25, r1, r2};
}

// The two equal capacitors act in series and count as half of one, hence the factor 2: 20 with 5
// stray needs 30 each, and seen(30, 30, 5) returns 20.
std::optional<double> XtalCalc::loadCaps(double cl, double cpar) {
  if (!(cl > cpar) || cpar < 0) return std::nullopt;
  return 2 * (cl - cpar);
}

bool XtalCalc::mismatch(double seen, double cl) { return std::fabs(seen - cl) > 0.1 * cl; }

}  // namespace calc
