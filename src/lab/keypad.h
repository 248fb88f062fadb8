#pragma once
// The keypad stand: a 4×4 matrix, rows on PB12..PB15 driven by the program, columns on
// PA0..PA3 read by it. Every key keeps a timeline of its contact with bounce; a column
// reads what the net of closed keys joins it to, so three closed keys make a ghost and a
// push-pull "1" row meeting a "0" row is a short.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "board/periph_tim_input.h"
#include "lab/lab4_models.h"
#include "lab/rng.h"

namespace sandbox {

// What a column read may override: the drive of each row (1, −1, 0), the closed keys
// and the rows that pull low; whether a short is counted and hinted.
struct KeypadColArgs {
  std::optional<std::array<int, 4>> drive;
  std::optional<std::array<bool, 16>> keys;
  std::optional<std::array<bool, 4>> low;
  bool report = true;
};

class KeypadBench : public BoardExt, public DeviceLine {
 public:
  static constexpr int64_t kFarPast = -(int64_t{1} << 40);
  static constexpr int64_t kTapT = 10'800'000;  // a tap is released 150 ms later
  static constexpr int64_t kReleaseT = 86;      // a released row still reads low this long
  static constexpr int64_t kNoiseSlotT = 2'664'000;
  static constexpr char kLabels[] = "123A456B789C*0#D";

  struct Pending {
    int64_t t;
    int key;
    bool closed;
  };
  explicit KeypadBench(Board &board);

  Board &board;
  std::array<std::vector<std::pair<int64_t, bool>>, 16> timelines;
  std::array<bool, 16> baseState{};
  std::array<bool, 16> down{};
  std::array<bool, 16> latched{};
  std::vector<Pending> pending;
  std::array<int64_t, 4> rowReleasedAt{};
  std::array<bool, 4> rowWasLow{};
  Rng rng{7};
  size_t scriptIdx = 0;
  int64_t presses = 0;
  int64_t bounceEdges = 0;
  int64_t shorts = 0;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  int64_t nextEvent() const override;
  // advance only applies the script and the pending changes: nothing before the next one.
  int64_t advanceDue(int64_t) override { return nextEvent(); }
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return 0xFu; }  // PA0..PA3, the columns
  uint64_t edgePins() const override { return 0xFu; }
  // A column's changes from the keys' contacts (bounce included), a released row's
  // last moment low and the noise of a floating column.
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  // The first of the moments pinEdges would list after from, found without listing them.
  int64_t pinQuietUntil(int port, int pin, int64_t from, int64_t end) override;
  // A pulled-up column no row drives high rises through its pull-up, as a released row does.
  std::optional<PullRise> pullRise(int port, int pin) const override;
  // With every key open and every column pulled, nothing moves before a contact changes.
  int64_t edgesQuietUntil(int64_t from) override;
  // A short is counted at every read of a shorted column.
  int64_t accessTally() const override { return shorts; }
  void addAccessTally(int64_t n) override { shorts += n; }
  // A scan that repeats: while no contact changes (and no floating column's noise), every
  // column answers a row setting alike; the rows' releases move on with the turns.
  int64_t repeatsUntil(int64_t from, int64_t end) override;
  void repeatTurns(int64_t from, int64_t shift) override;

  // A column as a timer input sees it: its net at each tick, known ahead up to the next
  // write of the rows or change of a contact the model has not drawn yet.
  bool lineLevel(int port, int pin, int64_t t) const override;
  int64_t lineNextChange(int port, int pin, int64_t t) const override;
  uint64_t lineRev() const override { return epoch_; }

  int rowDrive(int row) const {
    const Pins &p = pins();
    return (p.high >> row) & 1 ? 1 : (p.low >> row) & 1 ? -1 : 0;
  }
  bool contact(int key, int64_t t) const;
  std::optional<bool> colLevel(int col, int64_t t) { return colLevel(col, t, KeypadColArgs{}); }
  std::optional<bool> colLevel(int col, int64_t t, const KeypadColArgs &args);
  std::array<bool, 16> scanView();
  void tap(int key);
  void toggle(int key);

 private:
  const Lab6Cfg &cfg() const;
  // The rows' drive and pulls and the columns' pulls as bit masks (bit r, bit c), worked
  // out once per setting of the two ports: a scan asks at every read and write.
  struct Pins {
    uint64_t from = ~uint64_t{0};  // the port words they were worked out from
    uint8_t high = 0, low = 0;     // rows driven high, driven low
    uint8_t rowUp = 0, rowDown = 0, colUp = 0, colDown = 0;
  };
  mutable std::array<Pins, 8> pins_{};
  mutable size_t lastPins_ = 0;  // the entry asked last
  const Pins &pins() const {
    const GpioPort &a = board.ports[0], &b = board.ports[1];
    const uint64_t from = uint64_t{board.clocked(0)} | uint64_t{board.clocked(1)} << 1 |
                          uint64_t{a.crl & 0xFFFFu} << 2 | uint64_t{a.odr & 0xFu} << 18 | uint64_t{b.crh >> 16} << 22 |
                          uint64_t{(b.odr >> 12) & 0xFu} << 38;
    const Pins &last = pins_[lastPins_];
    return last.from == from ? last : pinsFor(from);
  }
  const Pins &pinsFor(uint64_t from) const;
  // Rows reading low at t: driven low, or released less than kReleaseT ago and not driven high.
  uint8_t lowAt(const Pins &p, int64_t t) const;
  int rowPull(int row) const {
    const Pins &p = pins();
    return (p.rowUp >> row) & 1 ? 1 : (p.rowDown >> row) & 1 ? -1 : 0;
  }
  int colPull(int col) const {
    const Pins &p = pins();
    return (p.colUp >> col) & 1 ? 1 : (p.colDown >> col) & 1 ? -1 : 0;
  }
  // Every column's level (1, 0, or −1 for a floating net) for the closed keys (bit k), the
  // rows reading low and the rows driven high, and the columns whose net joins a low row
  // to a high one (a short, read as 0).
  struct Net {
    std::array<int8_t, 4> level{};
    uint8_t shorted = 0;
  };
  Net net(uint16_t keys, uint8_t low, uint8_t high, const Pins &p);
  static Net solveNet(uint16_t keys, uint8_t low, uint8_t high, const Pins &pins, bool diodes);
  // Nets met before: a scan goes round a few row settings with the same keys closed.
  struct NetMemo {
    uint64_t key = ~uint64_t{0};
    Net net;
  };
  std::array<NetMemo, 32> netMemo_{};
  // The contacts at t as a mask, through the cache below.
  uint16_t contactsAt(int64_t t);
  Net netAt(int64_t t) {
    const Pins &p = pins();
    return net(contactsAt(t), lowAt(p, t), p.high, p);
  }
  // What a read of column c gives at tick t from its net (a floating one reads noise).
  static bool levelOr(const Net &n, int c, int64_t t);
  void change(int key, bool closed, int64_t t);

  static bool noise(int64_t t);
  static int64_t nextNoiseSlot(int64_t t) { return (t / kNoiseSlotT + 1) * kNoiseSlotT; }
  // The tick a released row stops reading low (a driven row: long past).
  int64_t lowEnds(int row, const Pins &p) const {
    return ((p.high | p.low) >> row) & 1 ? kFarPast : rowReleasedAt[static_cast<size_t>(row)] + kReleaseT;
  }
  // A column's last reading by the program, good from `from` up to `until` while nothing
  // it rests on moves: no write, no key change, the same settings.
  struct ColMemo {
    bool valid = false;
    bool level = false;
    int64_t from = 0, until = 0;
  };
  std::array<ColMemo, 4> colMemo_{};
  struct MemoKey {
    const Lab6Cfg *cfg = nullptr;
    const Lab6Key *script = nullptr;
    size_t scriptLen = 0;
    bool diodes = false, clockA = false, clockB = false;
    bool operator==(const MemoKey &) const = default;
  };
  MemoKey memoKey_{};
  std::vector<std::pair<int64_t, bool>> oneEdge_;
  std::vector<int64_t> when_;
  // The moments a column may change between two catch-ups (the noise of a floating one
  // left out) and the nets there: the capture asks for the four columns in a row.
  void moments(int64_t from, int64_t to, const Pins &p, bool noise, std::vector<int64_t> &when);
  std::vector<int64_t> sweep_;
  std::vector<Net> sweepNets_;
  int64_t sweepFrom_ = 0, sweepTo_ = -1;
  uint64_t sweepEpoch_ = 0, epoch_ = 0;
  MemoKey memoKey() const;
  int64_t keyCheckedT_ = -1;
  bool keyHolds_ = false;
  void forgetColumns() {
    ++epoch_;
    colMemo_.fill(ColMemo{});
    keyCheckedT_ = -1;
  }
  // Port A's column setting (CRL's low half, ODR's low nibble) when the columns were last
  // logged at a write; any key closed at edgeFrom_ (the contacts hold up to edgeNext_).
  uint32_t colKey_ = ~0u;
  bool closedFrom_ = false;
  void noteEdges(int64_t from);
  // The first change of any key's contact after edgeFrom_, while no timeline changed.
  int64_t edgeFrom_ = 0, edgeNext_ = 0;
  bool edgeValid_ = false;
  LabCfgRef cfg_;
  // The contacts from keysFrom_ (the last change of any timeline before the tick they were
  // worked out for) up to the next change after it, while no timeline has changed: every
  // column read asks for all of them.
  uint16_t keys_ = 0;
  int64_t keysFrom_ = 0, keysUntil_ = 0;
  bool keysValid_ = false;
};

}  // namespace sandbox
