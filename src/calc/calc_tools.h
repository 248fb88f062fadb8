/*
 * Holds small value types whose inputs are plain public fields and whose results are computed anew
 * on each call, so nothing cached can go stale, SchedCalc's stored results excepted. Callers are
 * expected to go through the optional-returning factories, because the inline formulas do no
 * checking of their own. The field defaults are chosen so that a default-built object does not
 * divide by zero. Numbers carry no unit in their types; the formulas fix the units, for example
 * amperes against mAh in BatteryCalc.
 */
#pragma once
// Circuit, protocol and number-encoding calculators: PWM, faults, CAN, LoRa, float
// and fixed point, CRC, I²C addresses, schedulability, battery, divider, RC,
// resistors and pull-ups, LDO and crystal.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "calc/numbers.h"

namespace calc {

// ---- PWM ----
struct PwmCalc {
  // psc and arr hold the values as written to the registers, each one less than the factor it
  // stands for. With fTim = 72000000, psc = 71 and arr = 999, frequency() is 72000000 / (72 *
  // 1000) = 1000 and tick() is one microsecond.
  int64_t fTim = 1, psc = 0, arr = 0, ccr = 0;
  static std::optional<PwmCalc> of(int64_t fTim, int64_t psc, int64_t arr, int64_t ccr);
  static std::optional<int64_t> arrFor(int64_t fTim, double target);
  // round(fTim / target) − 1 without range checks; none only when it is not a finite integer.
  static std::optional<int64_t> arrRaw(int64_t fTim, double target);
  static int64_t ccrFor(int64_t arr, double duty);
  double frequency() const { return double(fTim) / (double(psc + 1) * double(arr + 1)); }
  double dutyPercent() const { return double(ccr) / double(arr + 1) * 100; }
  double tick() const { return double(psc + 1) / double(fTim); }
};

// ---- Fault decoder ----
struct FaultBit {
  // name and key point to string literals in the tables, so copying a row is cheap and the
  // pointers stay valid for the whole run.
  const char *name;
  int bit;
  const char *key;
};
struct FaultDecode {
  static const std::vector<FaultBit> &cfsrTable();
  static const std::vector<FaultBit> &hfsrTable();
  static std::vector<FaultBit> set(const std::vector<FaultBit> &table, uint32_t value);
  static std::vector<FaultBit> cfsr(uint32_t v) { return set(cfsrTable(), v); }
  static std::vector<FaultBit> hfsr(uint32_t v) { return set(hfsrTable(), v); }
  // Bits of v that cfsr(v) would not report.
  static uint32_t unknownCfsr(uint32_t v);
};

// ---- CAN ----
struct CanTiming {
  // Segment lengths and the prescaler are true counts, not register codes. Both factories set sjw
  // to 1.
  int64_t clock = 1, brp = 1, ts1 = 1, ts2 = 1, sjw = 1;
  static std::optional<CanTiming> of(int64_t clock, int64_t brp, int64_t ts1, int64_t ts2);
  static std::optional<CanTiming> forBitrate(int64_t clock, int64_t bitrate);
  int64_t quanta() const { return 1 + ts1 + ts2; }
  double samplePoint() const { return double(1 + ts1) / double(quanta()); }
  double bitrate() const { return double(clock) / double(brp * quanta()); }
  // Each field is stored less one: brp 9, ts1 6, ts2 1 encode as 8 | 5 << 16 | 0, which is
  // 0x50008. Out-of-range values would spill into neighbouring fields, so build the object through
  // a factory.
  uint32_t btr() const { return static_cast<uint32_t>((brp - 1) | (ts1 - 1) << 16 | (ts2 - 1) << 20); }
};

// ---- LoRa ----
struct LoraAirtime {
  int64_t sf = 7, bw = 125000, cr = 1, payload = 0;
  static std::optional<LoraAirtime> of(int64_t sf, int64_t bw, int64_t cr, int64_t payload);
  // Length of one symbol in microseconds. The three bandwidths accepted by of() divide 1000000
  // exactly, so nothing is lost: sf 7 at 125000 gives 1024.
  int64_t symbolUs() const { return (int64_t{1000000} << sf) / bw; }
  // Becomes true at 125 kHz from sf 11 (16384 µs) and at 250 kHz for sf 12; payloadSymbols() then
  // carries fewer bits per block.
  bool lowRateOptimize() const { return symbolUs() > 16000; }
  int64_t payloadSymbols() const;
  // The 49 quarter symbols are the 12.25 symbols of preamble; working in quarters keeps the sum in
  // integers. 28 payload symbols of 1024 µs give (112 + 49) * 1024 / 4 = 41216.
  int64_t airtimeUs() const { return ((4 * payloadSymbols() + 49) * symbolUs()) / 4; }
  double bitrate() const { return 8.0 * double(payload) / (double(airtimeUs()) / 1e6); }
  // 36000000 µs is 1 % of an hour, so this is the number of whole packets within a 1 % duty cycle:
  // 873 at 41216 µs each.
  int64_t perHour() const { return 36000000 / airtimeUs(); }
};

// ---- Float and fixed point ----
struct FloatBits {
  // value and word describe the same float. Set them through of() or fromWord(), since the field
  // readers use word while stored() uses value.
  double value = 0;
  uint32_t word = 0;
  static FloatBits of(double x);
  static FloatBits fromWord(uint64_t w);
  int sign() const { return static_cast<int>(word >> 31); }
  int exponentField() const { return static_cast<int>(word >> 23 & 0xFF); }
  uint32_t mantissa() const { return word & 0x7FFFFF; }
  std::string hex() const;
  // Removes the bias of 127, so 1.0 (field 127) gives 0. Meaningful for normal numbers only.
  int exponent() const { return exponentField() - 127; }
  double significand() const;
  double ulp() const;
  bool isDenormal() const { return exponentField() == 0 && mantissa() != 0; }
  bool isSpecial() const { return exponentField() == 255; }
  // `value` with 9 significant digits, "." as the point.
  std::string stored() const;
};
// The float tab's reading: "0x…" words, or parseEng numbers.
std::optional<FloatBits> parseFloatInput(std::string_view text);
// n significant digits, trailing zeros kept; exponent form below 1e-6 or from 10^n up.
std::string precisionText(double v, int n);

struct FixedPoint {
  // intBits includes the sign bit, so Q15 is 1 + 15 = 16 bits with raw values from −32768 to
  // 32767. The sum must stay within 1 to 63 for the shifts to be valid.
  int intBits = 1, fracBits = 15;
  int64_t rawMax() const { return (int64_t{1} << (intBits + fracBits - 1)) - 1; }
  int64_t rawMin() const { return -(int64_t{1} << (intBits + fracBits - 1)); }
  std::optional<int64_t> raw(double x) const;
  double valueOf(int64_t raw) const { return double(raw) / double(int64_t{1} << fracBits); }
};
inline constexpr FixedPoint kQ15{1, 15};
inline constexpr FixedPoint kQ16_16{16, 16};

// ---- CRC ----
struct CrcSpec {
  std::string name;
  // width is the register size in bits, from 8 to 32. poly is written top bit first without its
  // leading 1, even for the reflected presets.
  int width = 32;
  uint32_t poly = 0, init = 0, xorOut = 0;
  bool refIn = false, refOut = false;

  // Shifting a 32-bit value by 32 is undefined, so the full width is handled apart.
  uint32_t mask() const { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1; }
  uint32_t compute(const std::vector<uint8_t> &bytes) const;
  std::string format(uint32_t crc) const;
  static uint32_t reflect(uint32_t v, int n);
  static std::optional<std::vector<uint8_t>> parseBytes(std::string_view text, bool hex);
  static std::vector<uint8_t> padToWords(std::vector<uint8_t> bytes);
};
const std::vector<CrcSpec> &crcPresets();

// ---- I²C address ----
struct I2cAddress {
  // The 7-bit address moves up one place to make room for the direction bit: 0x68 is written as
  // 0xD0 and read as 0xD1.
  static int writeByte(int a) { return (a & 0x7F) * 2; }
  static int readByte(int a) { return (a & 0x7F) * 2 + 1; }
  static std::string hex2(int b) { return "0x" + hexPad(static_cast<uint64_t>(b & 0xFF), 2); }
  // "0xD0  (11010000)"
  static std::string byteText(int b) { return hex2(b) + "  (" + binPad(static_cast<uint64_t>(b & 0xFF), 8) + ")"; }
  // 120 to 123 are the addresses of the form 11110xx, which announce a 10-bit address.
  static bool isTenBitHeader(int a) { return a >= 120 && a <= 123; }
  // Puts the top two of the ten address bits into bits 2 and 1: 0x2A5 gives 0xF4, and tenRestart
  // adds the read bit for 0xF5. The low eight bits are not part of this byte.
  static int tenHead(int t) { return 0xF0 + 2 * ((t / 256) & 3); }
  static int tenRestart(int t) { return 0xF1 + 2 * ((t / 256) & 3); }
};

// ---- Schedulability ----
struct SchedTask {
  std::string name;
  // Both times share one unit. SchedCalc::of demands 0 < work ≤ period.
  double work = 0, period = 0;
};
struct SchedResult {
  SchedTask task;
  // Empty when the iteration gave no usable figure; feasible() counts that as a miss.
  std::optional<double> response;
};
struct SchedCalc {
  // Ordered by rising period, not in the caller's order, so match rows by task and not by index.
  std::vector<SchedResult> results;
  double utilization = 0, bound = 0;
  static std::optional<SchedCalc> of(const std::vector<SchedTask> &tasks);
  // Utilization up to which n tasks fit for certain: 1 for one task, 0.828 for two, falling toward
  // ln 2.
  static double liuLayland(int n);
  bool feasible() const;
  // sure means the bound alone proves the set, exact means that the response times had to, and
  // miss means that some task fails.
  enum class Verdict { sure, exact, miss };
  Verdict verdict() const;
};
// Reads the rows' texts; none when a time is unreadable. Empty names become "—".
struct SchedRowText {
  std::string name, work, period;
};
std::optional<std::vector<SchedTask>> schedTasks(const std::vector<SchedRowText> &rows);
// A time in ms: whole with no decimals, else two ("2,50").
std::string schedMs(double ms, bool ru);

// ---- Battery, divider, RC ----
struct BatteryCalc {
  // Times are in seconds and currents in amperes; activeTime is the part of period spent at
  // activeCurrent.
  double activeCurrent = 0, activeTime = 0, period = 1, sleepCurrent = 0;
  static std::optional<BatteryCalc> of(double ia, double t, double period, double is);
  double average() const;
  double activeShare() const;
  double hours(double capacityMah) const;
  double meterHit() const;
  static std::string lifeText(double hours, bool ru);
};

struct DividerCalc {
  double vin = 0, r1 = 0, r2 = 1;
  static std::optional<DividerCalc> of(double vin, double r1, double r2);
  double vout() const { return vin * r2 / (r1 + r2); }
  // Resistance seen from the tap, both resistors in parallel: two of 10000 give 5000. It slows the
  // settling that tau() and settle() work out.
  double source() const { return r1 == 0 ? 0 : r1 * r2 / (r1 + r2); }
  double current() const { return vin / (r1 + r2); }
  double tau() const { return (source() + 1000) * 8e-12; }
  double settle() const;
  int64_t code(double vref) const;
  static std::optional<double> minSample(const std::vector<double> &settings, double settle, double adcClockHz);
  static const char *defaultAdcClock(Family f) { return f == Family::f1 ? "12M" : "21M"; }
};

struct RcCalc {
  double r = 1, c = 1;
  static std::optional<RcCalc> of(double r, double c);
  double tau() const { return r * c; }
  double cutoff() const;
  std::optional<double> timeTo(double fraction) const;
};

// ---- Resistor and pull-up ----
struct ResistorCalc {
  double supply = 0, forward = 0, current = 1;
  static double nearestUp(double x);
  static double nearest(double x);
  static std::optional<ResistorCalc> led(double supply, double forward, double current);
  double exact() const { return (supply - forward) / current; }
  // Rounding up keeps the current at or below the request, apart from a rounding hair: 3 V at
  // 0.018 A needs 166.7, becomes 180, and realCurrent() is 0.0167 A.
  double pick() const { return nearestUp(exact()); }
  double realCurrent() const { return (supply - forward) / pick(); }
  double power() const { return (supply - forward) * (supply - forward) / pick(); }
};

struct PullupCalc {
  double vdd = 3.3, cbus = 1e-10, riseMax = 3e-7;
  // ln(7/3), about 0.847: the time constants an RC edge needs to climb from 30 % to 70 % of the
  // supply.
  static double k();
  static std::optional<PullupCalc> of(bool fast, double vdd, double cbus);
  double rMin() const { return (vdd - 0.4) / 0.003; }
  double rMax() const { return riseMax / (k() * cbus); }
  // Too much capacitance pushes rMax() below rMin(); then verdict() returns ok for no resistor.
  // The defaults leave a window from about 967 to 3541.
  bool possible() const { return rMin() <= rMax(); }
  double rise(double r) const { return k() * r * cbus; }
  bool fits(double r) const { return rMin() <= r && r <= rMax(); }
  enum class Verdict { tooLow, tooHigh, ok };
  Verdict verdict(double r) const { return r < rMin() ? Verdict::tooLow : r > rMax() ? Verdict::tooHigh : Verdict::ok; }
};

// ---- LDO and crystal ----
struct LdoCalc {
  double vin = 0, vout = 0, iout = 0;
  static std::optional<LdoCalc> of(double vin, double vout, double iout);
  double power() const { return (vin - vout) * iout; }
  double efficiency() const { return vout / vin * 100; }
  double junction(double rth, double tamb) const { return power() * rth + tamb; }
  // Power that heats the junction to exactly 125: a package of 60 at 25 ambient allows 1.67 W.
  static double allowed(double rth, double tamb) { return (125 - tamb) / rth; }
  std::optional<double> rthNeeded(double tamb) const;
};

struct LdoPackage {
  const char *en;
  const char *ru;
  double rth;
};
const std::vector<LdoPackage> &ldoPackages();

struct AdjustableLdo {
  double vref = 1.25, r1 = 1, r2 = 0;
  static std::optional<AdjustableLdo> of(double r1, double r2);
  double output() const { return 1.25 * (1 + r2 / r1); }
  // Two percent either way of the nominal output: 5.0 gives 4.9 to 5.1.
  std::pair<double, double> spread() const { return {0.98 * output(), 1.02 * output()}; }
  double dividerCurrent() const { return 1.25 / r1; }
  // The same current flows through both resistors, so the full output voltage times that current
  // covers the pair.
  double dividerPower() const { return output() * 1.25 / r1; }
};

struct XtalCalc {
  // Each of C1 = C2 for the load CL with stray Cpar; none unless CL > Cpar ≥ 0.
  static std::optional<double> loadCaps(double cl, double cpar);
  // Two capacitors in series plus the stray one; at least one of c1 and c2 must be above zero.
  static double seen(double c1, double c2, double cpar) { return c1 * c2 / (c1 + c2) + cpar; }
  // The tolerance is 10 % of cl in either direction: for 20, anything from 18 to 22 passes.
  static bool mismatch(double seen, double cl);
};

}  // namespace calc
