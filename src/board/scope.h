#pragma once
// The two-channel oscilloscope that looks at the simulated board: its settings,
// trigger search, sweeps of 500 samples over 10 divisions, averaging, peaks,
// persistence, roll, measurements and UART/I2C decoding. It never drives the
// board; it reads signal sources made anew for every search and sweep.
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/periph_i2c.h"
#include "board/pin_capture.h"
#include "board/signal_gen.h"

namespace sandbox {

class Board;

// Seconds per division, index 0..24 (10 ns/div .. 1 s/div).
inline constexpr std::array<double, 25> kScopeTimeBase = {
    1e-8, 2e-8, 5e-8, 1e-7, 2e-7, 5e-7, 1e-6, 2e-6, 5e-6, 1e-5, 2e-5, 5e-5, 1e-4,
    2e-4, 5e-4, 0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1.0};
// Volts per division, index 0..9.
inline constexpr std::array<double, 10> kScopeVoltsPerDiv = {0.01, 0.02, 0.05, 0.1, 0.2,
                                                             0.5,  1.0,  2.0,  5.0, 10.0};
inline constexpr int kScopeSamples = 500;     // one per screen column
inline constexpr int kPersistRows = 200;      // rows of the infinite-persistence map
inline constexpr int kPersistCells = kScopeSamples * kPersistRows;
inline constexpr int kProbeSync1 = 100;       // SYNC of generator CH1; 101 for CH2
inline constexpr int kProbeNode0 = 200;       // first node probe of the stand's provider

// `auto` is a keyword: the enumerators carry a trailing underscore.
enum class TrigMode { auto_, normal, single };
enum class TrigType { edge, pulse, timeout, runt };
enum class PulseCond { greater, less, equal };
enum class Acquire { normal, peak, average };
enum class Persist { off, oneSec, infinite };
enum class ScopeStatus { run, stop, wait, trigd, auto_, roll };

// Panel labels and status texts.
const char *trigModeLabel(TrigMode m);    // "Auto", "Normal", "Single"
const char *trigTypeLabel(TrigType t);    // "Edge", "Pulse", "Timeout", "Runt"
const char *pulseCondLabel(PulseCond c);  // ">", "<", "= ±5%"
const char *acquireLabel(Acquire a);      // "Normal", "Peak", "Average"
const char *acquireStatus(Acquire a);     // "", "Peak  ", "Avg 8  "
const char *persistLabel(Persist p);      // "Persist Off", "1 s", "Infinite"
const char *persistStatus(Persist p);     // "", "P1s  ", "P∞  "
const char *statusText(ScopeStatus s);    // "RUN", "STOP", "WAIT", "T'D", "AUTO", "ROLL"

// A crossing of a level: time in ticks, and whether the signal went up through it.
struct Crossing {
  double t = 0;
  bool rising = false;
};
using Crossings = std::vector<Crossing>;

struct SrcStats {
  double mean = 0;
  double max = 0;
  double min = 0;
};

// A signal the scope can look at; every time is a board tick held as a double.
class Src {
 public:
  virtual ~Src() = default;
  virtual double volts(double t) const = 0;
  // Crossings of `level` in [t0, t1], in time order.
  virtual Crossings crossings(double t0, double t1, double level) const = 0;
  // The latest crossing in the given direction in (t0, t1].
  virtual std::optional<double> lastCross(bool rising, double t0, double t1, double level) const = 0;
  virtual SrcStats stats(double t0, double t1) const = 0;
  // 10–90 % rise time in ticks of the first rising edge in the window.
  virtual std::optional<double> rise(double t0, double t1) const = 0;
  // The same for the rising edge that crosses the middle of the window's swing at t.
  virtual std::optional<double> riseAt(double t, double t0, double t1) const = 0;
  // Edges through `level` that leave the band level ± half: noise and shelves inside the
  // band make none. Each is timed where it crossed `level`.
  virtual Crossings edges(double t0, double t1, double level, double half) const;
  // The finest detail the source resolves in ticks; 0 for exact edges.
  virtual double resolution() const { return 0; }
  // Nothing was sampled before this tick (a circuit's record starts there): a sweep leaves
  // it blank and measures, triggers and decodes from here on.
  double sampledFrom = -std::numeric_limits<double>::infinity();
};

// A pin: its recorded level changes, with exponential edges.
class DigSrc : public Src {
 public:
  DigSrc(const EdgeLog &log, bool bw) : log(log), bw(bw) {}
  const EdgeLog &log;
  bool bw;

  double volts(double t) const override;
  Crossings crossings(double t0, double t1, double level) const override;
  std::optional<double> lastCross(bool rising, double t0, double t1, double level) const override;
  SrcStats stats(double t0, double t1) const override;
  std::optional<double> rise(double t0, double t1) const override;
  std::optional<double> riseAt(double t, double t0, double t1) const override;
  // Src::edges in one walk over the log: each edge's curve is monotone and ends before the
  // next one sets out, so its crossings of the three levels come in time order edge by edge.
  Crossings edges(double t0, double t1, double level, double half) const override;

  // Voltage at t when edge k is the last edge at or before t (k < 0: before the first).
  double at(long k, int depth, double t) const;
  // Where the curve of edge k crosses L, or none.
  std::optional<double> crossAt(long k, double L) const;
  // The same from the curve's start tk, end level vk, starting voltage s and the next
  // curve's start (infinity after the last edge), worked out once for several levels.
  std::optional<double> crossAt(long k, double L, double tk, double vk, double s, double next) const;
  // Time constant of edge k in ticks.
  double tau(long k) const;
  // Index of the last edge at or before t, −1 when none.
  long edgeAtOrBefore(double t) const;
  // Where edge k's curve sets out: its tick, or earlier for a pull-up's rise.
  double start(long k) const;
  // The voltage edge k's curve sets out from (depth as for at).
  double from(long k, int depth) const;
  // The edge whose curve holds at t (a pull-up's rise sets out before its tick).
  long edgeIn(double t) const;
};

// A function of time sampled at `step` ticks: generator outputs, SYNC, circuit nodes.
class FnSrc : public Src {
 public:
  FnSrc(std::function<double(double)> fn, double step, bool bw)
      : fn(std::move(fn)), step(step), bw(bw) {}
  std::function<double(double)> fn;
  double step;
  bool bw;
  // fn at many ticks at once, when the source offers it.
  ScopeNodes::Samples many;

  double volts(double t) const override;
  Crossings crossings(double t0, double t1, double level) const override;
  std::optional<double> lastCross(bool rising, double t0, double t1, double level) const override;
  SrcStats stats(double t0, double t1) const override;
  std::optional<double> rise(double t0, double t1) const override;
  std::optional<double> riseAt(double t, double t0, double t1) const override;
  Crossings edges(double t0, double t1, double level, double half) const override;
  double resolution() const override { return step > 0 ? step : 0; }
  double bisect(double lo, double hi, double L) const;
  // The same without the answers kept.
  double bisectAfresh(double lo, double hi, double L) const;

 private:
  // The 10–90 % time of the edge through tm, with the window's extremes s.
  std::optional<double> riseThrough(double tm, const SrcStats &s, double span) const;
  // The samples that the searches over [t0, t1] take: the one before the window, then n + 1
  // from t0 to t1. A measurement searches one window for its edges, its middle crossings and
  // its pulses' own band; the function is sampled there once.
  const double *grid(double t0, double t1, int n) const;
  // volts at tick(i) into out[i], i < n.
  template <class Tick>
  void sample(int n, double *out, Tick &&tick) const;
  mutable std::unique_ptr<double[]> grid_;
  mutable size_t gridCap_ = 0;
  mutable double gridT0_ = 0, gridT1_ = 0;
  mutable int gridN_ = -1;
  // A sweep's measurement asks the same window's statistics twice (the trace's offset, the
  // rise) and refines the same middle crossings twice (the edges, then the crossings): the
  // answers are kept, keyed by their exact arguments.
  mutable std::optional<std::pair<std::pair<double, double>, SrcStats>> stats_;
  struct Refined {
    double lo, hi, level, at;
  };
  mutable std::vector<Refined> refined_;
  mutable std::vector<int32_t> refinedSlots_;
};

// Measurements of one channel of one sweep; none where a quantity cannot be measured.
struct ScopeMeas {
  std::optional<double> freq;      // Hz
  std::optional<double> period;    // s
  std::optional<double> widthPos;  // s
  std::optional<double> widthNeg;  // s
  std::optional<double> duty;      // %
  double vpp = 0;                  // V
  double vavg = 0;                 // V
  std::optional<double> rise;      // s
};

struct UartDecodeFrame {
  double start = 0;  // tick of the start bit's falling crossing
  double end = 0;    // start + 10 bit times
  int value = 0;
  bool stopOk = false;
};

// One sweep; never changed after it is made.
struct ScopeTrace {
  double start = 0;  // tick of the left screen edge
  double span = 0;   // 10 divisions in ticks
  // Per channel 500 volts, or none when the channel is off or has no source; NaN where
  // nothing was sampled. Source volts minus the AC offset plus display noise.
  std::array<std::optional<std::vector<double>>, 2> lo;
  std::array<std::optional<std::vector<double>>, 2> hi;
  std::array<std::optional<ScopeMeas>, 2> meas;
  std::vector<UartDecodeFrame> uart;
  std::vector<I2cFrame> i2c;
};

struct ScopeChannel {
  bool on = true;
  int probe = 0;
  int vdiv = 6;          // index into kScopeVoltsPerDiv
  double offset = 0.2;   // V, added before scaling to divisions
  bool ac = false;
  bool bw = false;       // 20 MHz limit instead of 125 MHz
  double voltsPerDiv() const;
};

// The probe's signal source through the board's scope-node provider, or none.
std::unique_ptr<FnSrc> nodeSource(Board &board, int id, bool bw);

class Scope {
 public:
  Scope();

  // Settings.
  std::array<ScopeChannel, 2> channels;
  int tdiv = 13;
  double position = 0;  // s
  int trigSource = 0;
  bool rising = true;
  double level = 1.65;
  TrigMode mode = TrigMode::auto_;
  Acquire acqMode = Acquire::normal;
  bool running = true;
  ScopeStatus status = ScopeStatus::run;
  bool cursors = false;
  double cursorA = 3, cursorB = 7;  // divisions from the left edge
  // The second group (resetExt).
  TrigType trigType = TrigType::edge;
  PulseCond pulseCond = PulseCond::greater;
  double pulseWidth = 1e-4;  // s
  double timeout = 0.001;    // s
  double runtLevel = 2.5;    // V
  Persist persist = Persist::off;
  bool autoRoll = true;
  bool uartDecode = false;
  int uartSource = 1;
  int baud = 9600;
  bool msbFirst = false;
  bool ascii = true;
  bool i2cDecode = false;

  // Run state.
  std::shared_ptr<const ScopeTrace> trace;
  std::optional<double> lastTrig;
  int64_t lastAcquire = -1;
  int64_t lastTake = 0;
  int64_t armAt = 0;
  int avgCount = 0;
  std::array<std::vector<double>, 2> avgBuf;  // empty: none
  std::array<double, 2> acOffset{};
  std::vector<std::pair<std::shared_ptr<const ScopeTrace>, int64_t>> persistTraces;
  // Per channel kPersistCells hit counts (cell = column × 200 + row, row 0 at the
  // bottom), or empty before the first infinite-persistence sweep.
  std::array<std::vector<uint16_t>, 2> persistGrid;
  std::optional<double> rollStart;

  // One acquisition step at the board's present time.
  void acquire(Board &board);
  void changed();
  void clear();
  void resetExt();
  void single(int64_t now);
  void runStop(int64_t now);
  void force(Board &board);
  void arm(int64_t now);

  double divT() const;
  bool rolling() const;
  double cursorDt() const;
  std::unique_ptr<Src> source(Board &board, int channel) const;

  std::optional<double> lastPulseEnd(const Crossings &c, double t0, double t1) const;
  std::optional<double> lastTimeout(const Crossings &c, double t0, double t1) const;
  std::optional<double> lastRunt(const Crossings &low, const Crossings &high, double t0, double t1) const;

  // A sweep from `start`; validFrom only in roll mode.
  void take(Board &board, double start, std::optional<double> validFrom = std::nullopt);
  void persistAdd(const std::shared_ptr<const ScopeTrace> &t);

  static ScopeMeas measure(const Src &src, double t0, double t1, double vavg, double vmax, double vmin,
                           double off);
  std::vector<UartDecodeFrame> decodeUart(const Src &src, double t0, double t1) const;

 private:
  std::optional<double> search(const Src &src, double start, double end, double shift) const;
  double lookBack(double ticks) const;
};

// The probe ids the panel always offers: PA0–PA12, PA15, PB0–PB15, PC13–PC15, SYNC1, SYNC2.
const std::vector<int> &probeChoices();
std::string probeName(int id);
// "200µs", "1.65V", "-12.3mV"; a point in both languages; "****" for NaN or infinity.
std::string formatSi(std::string_view unit, double value, int digits = 3);
// formatSi in the prefix of the last call (`prefix`, 0 "p" … 7 "G", −1 none) while the value
// reads between 0.5 and 2000 in it, so that a value near a step keeps one unit.
std::string formatSiKept(std::string_view unit, double value, int digits, int &prefix);
// "␣", a printable character, "\r", "\n", or two upper-case hexadecimal digits.
std::string uartByteText(int value, bool ascii);

}  // namespace sandbox
