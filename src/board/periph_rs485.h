#pragma once
// The RS-485 bench of the modbus stand: USART2 (TX PA2, RX PA3) through a transceiver
// whose DE and /RE are both PA1, a two-wire bus shared with two Modbus RTU slaves
// (1: temperature and humidity sensor, 2: four relays), the slaves' receiver that
// frames the bus by t1.5/t3.5, the bus log, and the scope nodes A−B, TX, DE and RO.
//
// Receivers decide by the drivers on the bus (none: bias high; two that disagree: 0);
// only the A−B node is analog, for viewing.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "board/modbus.h"
#include "board/periph_tim_input.h"
#include "board/periph_uart.h"
#include "board/pin_capture.h"

namespace sandbox {

class Board;

// One line of the bus log.
struct MbEntry {
  int64_t at = 0;  // start of the frame's first character
  int from = 0;    // 0: the master; otherwise the answering slave's address
  std::vector<int> bytes;
  MbStatus status = MbStatus::ok;
  std::string ru, en;
  // "01 03 00 00" — two upper-case hexadecimal digits per byte.
  std::string hex() const;
};

// One character the slaves' receiver took off the bus.
struct RxB {
  int byte = 0;
  bool frameErr = false;
  int64_t start = 0;  // its falling start edge
  int64_t end = 0;    // the middle of its stop bit
};

// A slave's transceiver driving the bus over [from, to).
struct MbDriver {
  int64_t from = 0;
  int64_t to = 0;
  int address = 0;
};

class Rs485Bus : public BoardExt, public ScopeNodes, public DeviceLine {
 public:
  enum class Line { ro, bus };
  static constexpr size_t kLogCap = 200;

  explicit Rs485Bus(Board &board);

  Board &board;
  std::vector<MbSlave> slaves;
  EdgeLog deLog;
  // PA2 as it was at each tick: USART2's alternate function (txAf), else the level the pin
  // puts on DI itself (txPin: its push-pull drive, high when it drives nothing).
  EdgeLog txAf, txPin;
  std::vector<MbEntry> entries;
  std::vector<UartFrame> slaveFrames;
  std::vector<MbDriver> drivers;
  // The slaves' receiver.
  int64_t rxPos = 0;
  std::vector<RxB> rxBytes;
  int64_t lastEnd = -1;
  bool gapSeen = false;
  // The frame being received is the master's, begun within t3.5 after a slave's answer.
  bool shortGap = false;
  // The master transmitter check.
  int64_t txChecked = -1;
  std::vector<int> lost;
  int64_t lostStart = 0, lostEnd = 0;
  // Counters.
  int64_t requests = 0, answers = 0, crcErrors = 0, exceptions = 0, collisions = 0, cutFrames = 0;
  int64_t logRev = 0, busRev = 0;
  // USART2's receiver: samples RO up to here.
  int64_t masterPos = 0;

  // The bench contract.
  void reset() override;
  void gpioChanged() override;
  void advance(int64_t now) override;
  // advance(t) while it would find the bus quiet has nothing due before quietUntil_.
  int64_t advanceDue(int64_t t) override;
  int64_t nextEvent() const override;
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return uint64_t{1} << 3; }  // PA3 (RO)
  uint64_t edgePins() const override { return uint64_t{1} << 3; }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;

  // Line levels at any tick (true is high).
  bool deAt(int64_t t) const;
  bool txAt(int64_t t) const;
  std::pair<int, bool> busState(int64_t t) const;
  bool busAt(int64_t t) const { return busState(t).second; }
  bool roAt(int64_t t) const;
  // RO (PA3) for a timer input there: it changes only at the bus's breaks.
  bool lineLevel(int /*port*/, int /*pin*/, int64_t t) const override { return roAt(t); }
  int64_t lineNextChange(int port, int pin, int64_t t) const override;
  uint64_t lineRev() const override {
    refresh();
    return fallGen_;
  }

  // Settings and timing, read from the board's lab settings on every use.
  const Lab4Cfg &cfg() const;
  int64_t slaveBaud() const;
  int64_t bt() const;
  int64_t t15() const;
  int64_t t35() const;
  int64_t tempReg() const;
  double cableM() const;

  // Edges.
  const std::vector<int64_t> &breaks() const;
  const std::vector<int64_t> &falls(Line kind) const;
  std::optional<int64_t> nextFall(int64_t t, Line kind) const;
  int slaveAt(int64_t t) const;

  void checkBaud();
  void checkTx(int64_t now);
  void flushLost();
  void reply(int address, const std::vector<int> &bytes, int64_t t0);
  void slaveRx(int64_t now);
  int64_t frameCloseAt() const;
  void byte(const RxB &c);
  void endFrame();
  void log(MbEntry entry);

  // Scope nodes: 200 "A−B", 201 "TX", 202 "DE", 203 "RO".
  std::vector<int> probes() override { return {200, 201, 202, 203}; }
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &board, int id) override;
  double stepT() override;
  double rise() const;
  double trt() const;
  double vIdeal(int64_t t) const;
  double vab(double t) const;

 private:
  UsartPeriph *usart2() const;
  // The level of USART2's transmit wire at t.
  bool wireLevel(int64_t t) const;
  bool slaveLevel(int64_t t) const;
  int deChangesBetween(int64_t s, int64_t e) const;
  // The master's DE stayed low over a slave's characters from a to last.
  bool cleanAnswer(int64_t a, int64_t last) const;
  // The address of a slave whose driver was on the line together with the master's DE
  // within [a, last], or 0.
  // `answerAt` gets the start of that slave's first character.
  int slaveOverlapping(int64_t a, int64_t last, int64_t &answerAt) const;
  // Counts, hints and logs a frame two drivers garbled; `from` as the frame is assigned,
  // `answerAt` the start of the slave's answer.
  void collide(int64_t a, int from, int slave, const std::vector<int> &bytes, int64_t answerAt);
  void masterRx(int64_t now);

  // The edge cache. It is kept up to date from the earliest tick a change can touch:
  // the bus's own changes (DE, answers, pruning, reset) mark that tick as they happen,
  // and USART2's wire is compared whole with the state last seen — frames only added
  // at its end touch ticks from the first new start, any other change rebuilds all.
  struct WireSeen {
    uint64_t version = 0;
    size_t size = 0;
    int64_t first = 0, last = 0;
    bool operator==(const WireSeen &) const = default;
  };
  static constexpr int64_t kClean = INT64_MAX, kAll = INT64_MIN;
  void touch(int64_t from) const { dirtyFrom_ = std::min(dirtyFrom_, from); }
  void refresh() const;
  void rebuildFrom(int64_t x) const;
  void dropBefore(int64_t cut);
  void forgetBeforeDe();
  bool levelOf(Line kind, int64_t t) const { return kind == Line::ro ? roAt(t) : busAt(t); }
  mutable int64_t dirtyFrom_ = kAll;
  mutable uint64_t fallGen_ = 0;  // moves whenever a fall list may have changed
  struct FallMemo {
    int64_t t = 0;
    uint64_t gen = UINT64_MAX;
    std::optional<int64_t> fall;
  };
  mutable FallMemo fallMemo_[2];
  // The transmitter check has nothing to do before this tick while the wire stays as seen.
  uint64_t txVersion_ = UINT64_MAX;
  int64_t txDue_ = 0;
  // Nothing is due before quietUntil_ while the wire, the edges and the bit times stay as seen.
  int64_t quietUntil_ = 0;
  uint64_t quietWire_ = 0, quietGen_ = 0;
  int64_t quietBt_ = 0, quietRxB_ = 0;
  mutable WireSeen wireSeen_;
  mutable std::vector<int64_t> breakList_;
  mutable std::optional<std::vector<int64_t>> fallCache_[2];
  // Non-zero steps of the ideal A−B level at the breaks, for the terminator setting
  // they were worked out with.
  struct Step {
    int64_t at;
    double h;
  };
  mutable std::optional<bool> stepsTerm_;
  mutable std::vector<Step> steps_;
  // Lookups the board is asked for on every access, kept while their source stays.
  mutable const Peripheral *u2Raw_ = nullptr;
  mutable UsartPeriph *u2_ = nullptr;
  mutable std::shared_ptr<BenchCfg> cfgHeld_;  // held, so its address cannot come back as another object
  mutable const Lab4Cfg *cfg_ = nullptr;
  const std::vector<Step> &steps() const;
};

}  // namespace sandbox
