#pragma once
// I2C1 as a master-only controller over two RC-modelled open-drain lines, with the
// slaves of the I2C stand (a temperature sensor at 0x48 and a 256-byte EEPROM at
// 0x50), the bus decoder and the scope nodes 200 (SCL) and 201 (SDA).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/peripheral.h"

namespace sandbox {

inline constexpr double kI2cVih = 2.31;
inline constexpr double kI2cVil = 0.99;
inline constexpr double kI2cMid = 1.65;
inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The I2C bench settings.
struct I2cCfg {
  int pullIdx = 2;  // none, 1 kΩ, 4.7 kΩ, 10 kΩ
  int capIdx = 0;   // 50, 200, 400 pF
  bool stuck = false;
  double tempC = 24.5;
  std::vector<int> eepromImage = std::vector<int>(256, 0xFF);
  void defaults() {
    pullIdx = 2;
    capIdx = 0;
    stuck = false;
    tempC = 24.5;
  }
};
inline constexpr std::array<double, 4> kI2cPullOhms{0.0, 1000.0, 4700.0, 10000.0};  // 0: none
inline constexpr std::array<double, 3> kI2cCapF{5e-11, 2e-10, 4e-10};

// A column of a line's segments: its oldest entries are let go by moving a start index, and
// the storage is packed to the front only when it fills, not at every trim.
class SegColumn {
 public:
  void reserve(size_t n) { buf_.reserve(n); }
  size_t size() const { return buf_.size() - off_; }
  bool empty() const { return buf_.size() == off_; }
  const double *begin() const { return buf_.data() + off_; }
  const double *end() const { return buf_.data() + buf_.size(); }
  double operator[](size_t i) const { return buf_[off_ + i]; }
  double front() const { return buf_[off_]; }
  double back() const { return buf_.back(); }
  void clear() {
    buf_.clear();
    off_ = 0;
  }
  void pop_back() { buf_.pop_back(); }
  [[gnu::always_inline]] void push_back(double v) {
    if (buf_.size() == buf_.capacity()) [[unlikely]]
      pack();
    buf_.push_back(v);
  }
  void dropFront(size_t n) { off_ += n; }

 private:
  // Moves the entries kept to the front of the storage.
  void pack();
  std::vector<double> buf_;
  size_t off_ = 0;
};

// One line as time-ordered exponential segments.
class BusLine {
 public:
  static constexpr size_t kMaxSegs = 20'000;
  static constexpr size_t kTrim = 5'000;
  SegColumn starts, v0s, targets, taus;
  double idleV = 3.3;
  uint64_t version = 0;  // counts changes of the segments

  BusLine();
  void clear(double v);
  // Index of the segment in force at t, or -1 before the first.
  int seg(double t) const;
  double vAt(double t) const;
  double targetAt(double t) const;
  void set(double target, double tau, double t);
  std::optional<double> reach(double t, double v) const;
  std::vector<std::pair<double, bool>> crossings(double a, double b) const;
  // vAt(t) > kI2cMid, remembered over the ticks about t where the segments promise it
  // (IDR of port B reads both lines on every poll).
  bool highAt(int64_t t) const;
  // The changes of that reading in (from, to], each the level from that tick on.
  void edges(int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) const;
  // The last tick through which vAt stays at or below v from tick t on, as the segments
  // stand (kNever: for good); t − 1 when it is above v at t or when that cannot be promised.
  int64_t belowThrough(int64_t t, double v) const;
  // std::exp(x), remembered for the arguments last asked.
  double expOf(double x) const;
  double logOf(double x) const;

 private:
  static constexpr size_t kExpMemo = 16;
  mutable std::array<std::pair<double, double>, kExpMemo> expMemo_{}, logMemo_{};
  mutable uint64_t highVer_ = ~uint64_t{0};
  mutable int64_t highFrom_ = 0, highTo_ = -1;
  mutable bool high_ = false;
};

class TempSensor : public I2cDevice {
 public:
  explicit TempSensor(std::shared_ptr<I2cCfg> c) : cfg(std::move(c)) {}
  std::shared_ptr<I2cCfg> cfg;
  int pointer = 0;
  int config = 0;
  int address() override { return 0x48; }
  bool ackAddress(double) override { return true; }
  void start() override {}
  void stop(double) override {}
  int read() override;
  void write(int byte, bool first) override;
  void reset() override { pointer = 0, config = 0; }
  int tempWord() const;
  int regByte(int r) const;
};

class Eeprom : public I2cDevice {
 public:
  explicit Eeprom(std::shared_ptr<I2cCfg> c) : cfg(std::move(c)) {}
  std::shared_ptr<I2cCfg> cfg;
  int pointer = 0;
  double busyUntil = -1;
  std::map<int, int> pending;
  bool addrSet = false;
  int busyNacks = 0;
  int address() override { return 0x50; }
  bool ackAddress(double t) override;
  void start() override;
  void stop(double t) override;
  int read() override;
  void write(int byte, bool first) override;
  void reset() override;
};

enum class I2cPhase { idle, addr, wdata, rdata, ignore };

// The slave side of the bus, following the levels the controller reports.
class I2cSlaves {
 public:
  std::vector<I2cDevice *> devices;  // not owned
  I2cPhase phase = I2cPhase::idle;
  int bitCnt = 0;
  int inByte = 0;
  bool reading = false;
  bool selected = false;
  bool first = true;
  bool masterAck = false;
  int outByte = 0;
  I2cDevice *dev = nullptr;
  bool pullsSda = false;
  bool clocked = false;

  void bitIn(bool s);
  bool sclFall(double t);
  void start();
  void stop(double t);
  void stick();
  void reset();
};

struct I2cFrame {
  double from = 0;
  double to = 0;
  std::string label;
  int kind = 0;  // 0 condition, 1 address ACK, 2 data ACK, 3 not acknowledged
};

std::vector<I2cFrame> decodeI2c(const BusLine &scl, const BusLine &sda, double a, double b);

class Board;

class I2cPeriph : public Peripheral, public ScopeNodes {
 public:
  enum class Step {
    none, rsRelease, startFall, startSclLow, stopSdaLow, stopRelease, stopSdaHigh,
    bitSetSda, bitRelease, bitSample, bitFall, startAttempt, hangCheck
  };

  explicit I2cPeriph(Board &b);

  Board &board;
  BusLine scl, sda;
  // The board's current bench settings; a bench may put its own here, then reset.
  std::shared_ptr<I2cCfg> i2cCfg = std::make_shared<I2cCfg>();
  TempSensor sensor{i2cCfg};
  Eeprom eeprom{i2cCfg};
  I2cSlaves slaves;
  int cr1 = 0, cr2 = 0, oar1 = 0, oar2 = 0, ccr = 0, trise = 2, sr1 = 0, dr = 0;
  bool msl = false, tra = false;
  bool sclLow = false, sdaLow = false;
  double stepAt = kInf;
  Step step = Step::none;
  double slaveSdaAt = kInf;
  bool sclSeen = true, sdaSeen = true;
  bool sr1Read = false;
  bool ready = false;
  bool startReq = false;
  std::optional<int> txNext, rxHeld;
  bool ackSent = true;
  bool isAddr = false;
  bool rx = false;
  int shift = 0;
  int bit = 0;
  bool acked = false;
  double lastFall = 0;
  double period = 0;
  int bytes = 0;
  int nacks = 0;

  // Peripheral.
  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void advance(int64_t t) override;
  // advance(t) would change nothing: the board then skips it. A START waiting for the
  // bus is quiet until a line can first pass VIH (busHeldAt).
  bool quietAt(int64_t t) const {
    auto tt = static_cast<double>(t);
    if (!(stepAt > tt && slaveSdaAt > tt)) return false;
    return !startReq || msl || step != Step::none || !(cr1 & 1) || busHeldAt(t);
  }
  // A read of this register changes nothing now: the status polls of a transfer (SR1 once
  // ADDR's first half is armed, SR2 without ADDR to clear, DR without RXNE) and the settings.
  bool readChangesNothing(uint32_t offset) const {
    switch (offset) {
      case 16: return !(sr1 & 0x40);  // RXNE
      case 20: return sr1Read && !(startReq && !msl && step == Step::none && !busyExplained());
      case 24: return !(sr1Read && (sr1 & 0x02));  // ADDR
      default: return offset <= 32 && (offset & 3) == 0;
    }
  }
  // Such a read answers the same until the block next steps, but SR2, whose BUSY follows
  // the lines' voltages as they rise. Within a transfer the engine steps every few dozen
  // ticks, where the polled reads' own fast path costs less than passing over turns.
  bool readSteady(uint32_t offset) const override {
    return offset != 24 &&
           (((step == Step::none || step == Step::hangCheck) && slaveSdaAt == kInf) || stepsUnseen()) &&
           readChangesNothing(offset);
  }
  // The steps under way (the bits of a byte, a START, a STOP) move only the lines and the
  // slaves until the byte ends, SB is set or the STOP is done: no register changes and no
  // hint can come before (lines open-drain on AF pins, pulled up, fast enough for SDA to
  // settle before each sample, no device that hints when read, no slave holding SDA at a STOP).
  bool stepsUnseen() const;
  bool sclSdaOpenDrain() const;
  // The earliest tick at which anything but the lines and the slaves may change: the next
  // step, or, while stepsUnseen, a tick no later than the byte's, START's or STOP's end. The bits before it
  // are stepped at the next catch-up, each at its own time, as they would have been one
  // by one; what reads the lines before then catches the engine up first (inputLevel) or
  // looks no further than its next step (Board::pinQuietUntil).
  int64_t seenFrom() const;
  // quietAt, or steps under way that nothing sees before seenFrom.
  bool unseenAt(int64_t t) const { return quietAt(t) || (stepsUnseen() && t < unseenTo()); }
  // busFree is false at tick t, known without reading the lines while their segments hold.
  bool busHeldAt(int64_t t) const;
  int64_t nextEvent() const override;
  void reset() override;
  void gpioChanged() override;
  std::optional<bool> inputLevel(int port, int pin, int64_t t) override;
  // SCL and SDA, either mapping: PB6/PB7 or PB8/PB9.
  uint64_t edgePins() const override { return uint64_t{0xF} << (16 + 6); }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  // A released line rises through the pull-up and the bus capacitance; pins read it at 1.65 V.
  std::optional<PullRise> pullRise(int port, int pin) const override;

  // Bench, panels and practicum.
  void benchChanged();
  bool busy() const;
  std::pair<int, int> sclPin() const;
  std::pair<int, int> sdaPin() const;
  double pclk1() const;
  double tHigh() const;
  double tLow() const;
  double tHd() const;
  double nominalHz() const;
  std::optional<double> expectedHz() const;
  double c() const;
  double pullOhms() const;  // 0: none
  std::optional<double> riseS() const;
  std::optional<double> toVihS() const;
  std::vector<I2cFrame> decode(double a, double b) const { return decodeI2c(scl, sda, a, b); }

  // Scope nodes.
  std::vector<int> probes() override { return {200, 201}; }
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &b, int id) override;
  double stepT() override;

  // Electrical side.
  std::pair<double, double> drive(int line);
  // Sets the line's segment from t on and answers its target.
  double upd(int line, double t);
  void updAll(double t);
  // updAll, then the slaves are told the levels: lines let go by a reset or a GPIO write
  // move without the engine reporting them.
  void updSeen(double t);

  // Bit engine entry points.
  void startCond(double t);
  // A START asked at t: at once when the bus is free, else at the first tick both lines are
  // above VIH as they rise now, whenever the program or a catch-up looks (a line held low
  // is looked at again at every catch-up).
  void startWhenFree(double t);
  void beginByte(int byte, bool receive, double t, bool addr);
  void afterIdle(double t);
  bool busFree(double t) const;
  void observe(bool sclHigh, bool sdaHigh, double t);
  void at(Step s, double t);

 private:
  void softReset();
  [[gnu::cold, gnu::noinline]] void fightHint(int line);
  void busyDiagnosis();
  // The hint busyDiagnosis gives a START waiting for the bus, or null.
  const char *busyKey() const;
  // busyDiagnosis would change nothing: its hint is the last this block gave (once shown, a
  // program stuck on START polls SR1 without end).
  bool busyExplained() const;
  void stuckHint();
  void configChecks();
  void endAddressPhase(double t);
  void startReceive(double t);
  void runStep(Step s, double t);
  void startFall(double t);
  void stopCond(double t);
  void byteDone(double t);
  void nack(double t);
  void hang(double t);
  void hint(std::string_view key, std::string_view ru, std::string_view en);
  double stopT0_ = 0;
  // The last hint this block found shown, and the board's count of shown hints then.
  std::string lastHint_;
  size_t lastHintShown_ = 0;
  // busHeldAt's answer: busFree is false over [heldFrom_, heldThrough_] while the lines'
  // versions are heldVer_.
  mutable bool heldValid_ = false;
  // seenFrom's bound for the steps under way, and what it was worked out from.
  struct SeenKey {
    double stepAt;
    uint64_t sclVersion;
    int step, bit, ccr, pullIdx, capIdx, clockMhz;
    bool operator==(const SeenKey &) const = default;
  };
  void timesFor() const;
  void timesWorkOut() const;
  // seenFrom while stepsUnseen.
  int64_t unseenTo() const;
  mutable int timesCcr_ = -1, timesMhz_ = -1;
  mutable double tHigh_ = 0, tLow_ = 0, tHd_ = 0;
  // Whether SDA settles before every sample, for these CCR, clock, pull-up and capacitance.
  mutable int settleKey_[4] = {-1, -1, -1, -1};
  mutable bool sdaSettles_ = false;
  // The least time from one SCL fall within a byte to the next, for that setting.
  mutable double bitAtLeast_ = 0;
  double riseOf(double v) const;
  // drive's answers while advance steps a bus whose lines only the pull-ups and the
  // switches move: pulled low, let go.
  bool fixedDrive_ = false;
  std::pair<double, double> lowDrive_{}, relDrive_{};
  mutable bool seenValid_ = false;
  mutable SeenKey seenKey_{};
  mutable int64_t seenAt_ = 0;
  mutable uint64_t heldVer_[2] = {0, 0};
  mutable int64_t heldFrom_ = 0, heldThrough_ = -1;
  bool sdaTargetHigh(double t) const { return sda.targetAt(t) > kI2cMid; }
  bool sclTargetHigh(double t) const { return scl.targetAt(t) > kI2cMid; }
};

// ---- BusLine: what the bit engine asks at every step, inline where it asks ----

inline int BusLine::seg(double t) const {
  // Mostly asked about the present: the last segment.
  if (!starts.empty() && starts.back() <= t) return static_cast<int>(starts.size()) - 1;
  auto it = std::upper_bound(starts.begin(), starts.end(), t);
  return static_cast<int>(it - starts.begin()) - 1;
}

namespace i2cdetail {
// f(x) from a small table keyed by x's bits: the same arguments come back step after step.
template <class Memo, class F>
inline double remembered(Memo &memo, double x, F f) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  auto &e = memo[(bits ^ (bits >> 21) ^ (bits >> 42)) & (memo.size() - 1)];
  if (e.first != x) e = {x, f(x)};
  return e.second;
}
}  // namespace i2cdetail

// A line let go from the same low level crosses the same threshold at the same offset.
inline double BusLine::logOf(double x) const {
  return i2cdetail::remembered(logMemo_, x, [](double v) { return std::log(v); });
}

// The engine's steps fall at the same offsets into segments of the same time constants
// bit after bit.
inline double BusLine::expOf(double x) const {
  return i2cdetail::remembered(expMemo_, x, [](double v) { return std::exp(v); });
}

inline double segV(const BusLine &l, size_t i, double t) {
  double tau = l.taus[i];
  if (tau <= 0) return l.targets[i];
  // A hundred time constants on, what is left of the step (under 1e-43 V) is below half a
  // unit in the last place of any target from 1 mV up: the sum rounds to the target itself.
  if (t - l.starts[i] > 100 * tau && std::fabs(l.targets[i]) >= 1e-3) return l.targets[i];
  // At the segment's start exp(-0) is 1 (asked there right after each set).
  if (t == l.starts[i]) return l.targets[i] + (l.v0s[i] - l.targets[i]);
  return l.targets[i] + (l.v0s[i] - l.targets[i]) * l.expOf(-(t - l.starts[i]) / tau);
}

inline double BusLine::vAt(double t) const {
  int i = seg(t);
  return i < 0 ? idleV : segV(*this, static_cast<size_t>(i), t);
}

inline double BusLine::targetAt(double t) const {
  int i = seg(t);
  return i < 0 ? idleV : targets[static_cast<size_t>(i)];
}

inline void BusLine::set(double target, double tau, double t) {
  while (!starts.empty() && starts.back() > t) {
    starts.pop_back();
    v0s.pop_back();
    targets.pop_back();
    taus.pop_back();
    ++version;
  }
  if (!starts.empty() && targets.back() == target && taus.back() == tau) return;
  ++version;
  // No segment starts after t now: the last is the one in force.
  const int last = static_cast<int>(starts.size()) - 1;
  const double v = last < 0 ? idleV : segV(*this, static_cast<size_t>(last), t);
  starts.push_back(t);
  v0s.push_back(v);
  targets.push_back(target);
  taus.push_back(tau);
  if (starts.size() > kMaxSegs) {
    for (auto *l : {&starts, &v0s, &targets, &taus}) l->dropFront(kTrim);
    idleV = v0s.front();
  }
}

inline std::optional<double> BusLine::reach(double t, double v) const {
  const int i = seg(t);
  const double d = i < 0 ? idleV : segV(*this, static_cast<size_t>(i), t);
  if (d == v) return t;
  double T = i < 0 ? idleV : targets[static_cast<size_t>(i)];
  double tau = i < 0 ? 0 : taus[static_cast<size_t>(i)];
  if (T != d) {
    bool up = T > d;
    if (up ? v < d : v > d) return t;
    if (up ? v < T : v > T) return t + std::max(tau, 0.0) * logOf((d - T) / (v - T));
    return std::nullopt;
  }
  if (v <= d) return t;
  return std::nullopt;
}

}  // namespace sandbox
