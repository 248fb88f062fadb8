#include "board/periph_rs485.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {

constexpr std::array<int64_t, 3> kBauds{9600, 19200, 115200};
constexpr std::array<double, 3> kCableM{10.0, 100.0, 1200.0};
constexpr int64_t kDriverMargin = 1440;    // 20 µs of a slave's driver around its characters
constexpr int64_t kAnswerDelay = 72'000;   // a slave thinks 1 ms before it answers
constexpr int64_t kPruneAge = 144'000'000;  // two seconds of bus history
constexpr int kRxPerCall = 10'000;

size_t clampIdx(int i, size_t n) { return i < 0 ? 0 : std::min(static_cast<size_t>(i), n - 1); }

// A character's level at t: start bit low, data LSB first, stop bit and idle high.
bool frameLevel(const UartFrame &f, int64_t t) { return f.level(t); }

const Lab4Cfg &defaultCfg() {
  static const Lab4Cfg c;
  return c;
}

}  // namespace

std::string MbEntry::hex() const {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    std::string d = base::hexDigits(static_cast<uint64_t>(bytes[i] & 0xFF), true);
    if (d.size() < 2) out += '0';
    out += d;
  }
  return out;
}

Rs485Bus::Rs485Bus(Board &b) : board(b) {
  slaves.emplace_back(1, 4);
  slaves.emplace_back(2, 0);
  deLog.clear(false);
  txAf.clear(false);
  txPin.clear(true);
  // USART2's receiver is this bench's own: it samples RO, which no plain wire can hold.
  board.nodes = this;
}

// ---------------------------------------------------------------------------
// Settings and timing

const Lab4Cfg &Rs485Bus::cfg() const {
  // Benches may replace the settings object at any time; look it up again when they do.
  if (board.lab4Cfg != cfgHeld_ || !cfg_) {
    cfgHeld_ = board.lab4Cfg;
    cfg_ = dynamic_cast<const Lab4Cfg *>(cfgHeld_.get());
    if (!cfg_) cfg_ = &defaultCfg();
  }
  return *cfg_;
}

int64_t Rs485Bus::slaveBaud() const { return kBauds[clampIdx(cfg().mbBaudIdx, kBauds.size())]; }
int64_t Rs485Bus::bt() const { return bitTicksForBaud(slaveBaud()); }
int64_t Rs485Bus::t15() const { return slaveBaud() <= 19200 ? (bt() * 11 * 3) / 2 : 54'000; }
int64_t Rs485Bus::t35() const { return slaveBaud() <= 19200 ? (bt() * 11 * 7) / 2 : 126'000; }
double Rs485Bus::cableM() const { return kCableM[clampIdx(cfg().mbCableIdx, kCableM.size())]; }

int64_t Rs485Bus::tempReg() const {
  double v = std::round(cfg().mbTemp * 10.0);
  if (!std::isfinite(v)) return 0;
  return static_cast<int64_t>(std::clamp(v, -32768.0, 65535.0));
}

UsartPeriph *Rs485Bus::usart2() const {
  const Peripheral *p = board.periph(Periph::usart2);
  if (p != u2Raw_) {
    u2Raw_ = p;
    u2_ = usartOf(board, 2);
  }
  return u2_;
}

// ---------------------------------------------------------------------------
// Line levels

bool Rs485Bus::deAt(int64_t t) const { return deLog.levelAt(static_cast<double>(t)); }

bool Rs485Bus::wireLevel(int64_t t) const {
  const UsartPeriph *u = usart2();
  if (!u) return true;
  const UartWire &w = u->wire;
  size_t lo = 0, hi = w.size();  // the first frame starting after t
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (w.frame(mid).start <= t) lo = mid + 1;
    else hi = mid;
  }
  return lo == 0 ? true : frameLevel(w.frame(lo - 1), t);
}

bool Rs485Bus::txAt(int64_t t) const {
  // As PA2 was set up then, not now: a trace and the bus read alike whenever asked.
  return txAf.levelAt(static_cast<double>(t)) ? wireLevel(t) : txPin.levelAt(static_cast<double>(t));
}

bool Rs485Bus::slaveLevel(int64_t t) const {
  auto it = std::upper_bound(slaveFrames.begin(), slaveFrames.end(), t,
                             [](int64_t x, const UartFrame &f) { return x < f.start; });
  return it == slaveFrames.begin() ? true : frameLevel(*(it - 1), t);
}

std::pair<int, bool> Rs485Bus::busState(int64_t t) const {
  int n = 0;
  bool level = true, conflict = false;
  if (deAt(t)) {
    n = 1;
    level = txAt(t);
  }
  // Starts and ends of the intervals both rise, so those containing t are one run.
  auto first = std::upper_bound(drivers.begin(), drivers.end(), t, [](int64_t x, const MbDriver &d) { return x < d.to; });
  auto past = std::upper_bound(first, drivers.end(), t, [](int64_t x, const MbDriver &d) { return x < d.from; });
  if (first != past) {
    bool s = slaveLevel(t);
    for (auto it = first; it != past; ++it) {
      if (n > 0 && s != level) conflict = true;
      level = s;
      ++n;
    }
  }
  if (n == 0) return {0, true};
  return {n, conflict ? false : level};
}

bool Rs485Bus::roAt(int64_t t) const { return deAt(t) ? true : busAt(t); }

std::optional<bool> Rs485Bus::pinLevel(int port, int pin) {
  if (port == 0 && pin == 3) return roAt(board.time);
  return std::nullopt;
}

void Rs485Bus::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 0 || pin != 3 || to <= from) return;
  // RO changes only at the bus's breaks (DE, the master's and the slaves' bit edges).
  const std::vector<int64_t> &br = breaks();
  bool l = roAt(from);
  for (auto it = std::upper_bound(br.begin(), br.end(), from); it != br.end() && *it <= to; ++it) {
    const bool n = roAt(*it);
    if (n == l) continue;
    l = n;
    out.emplace_back(*it, n);
  }
}

int64_t Rs485Bus::lineNextChange(int /*port*/, int /*pin*/, int64_t t) const {
  const std::vector<int64_t> &br = breaks();
  const bool l = roAt(t);
  for (auto it = std::upper_bound(br.begin(), br.end(), t); it != br.end(); ++it)
    if (roAt(*it) != l) return *it;
  return kNever;
}

int Rs485Bus::slaveAt(int64_t t) const {
  for (const MbDriver &d : drivers) {
    if (d.from > t) break;
    if (t < d.to) return d.address;
  }
  return 0;
}

int Rs485Bus::deChangesBetween(int64_t s, int64_t e) const {
  auto lo = std::upper_bound(deLog.times.begin(), deLog.times.end(), s);
  auto hi = std::lower_bound(lo, deLog.times.end(), e);
  return static_cast<int>(hi - lo);
}

// ---------------------------------------------------------------------------
// Edges

void Rs485Bus::refresh() const {
  WireSeen seen;
  const UsartPeriph *u = usart2();
  if (u && u->wire.size()) {
    const UartWire &w = u->wire;
    seen = {w.version(), w.size(), w.frame(0).start, w.frame(w.size() - 1).start};
  } else if (u) {
    seen.version = u->wire.version();
  }
  if (!(seen == wireSeen_)) {
    const WireSeen &old = wireSeen_;
    bool appended = u && seen.size > old.size &&
                    (old.size == 0 || (seen.first == old.first && u->wire.frame(old.size - 1).start == old.last));
    touch(appended ? u->wire.frame(old.size).start : kAll);
    wireSeen_ = seen;
  }
  if (dirtyFrom_ == kClean) return;
  int64_t x = dirtyFrom_;
  dirtyFrom_ = kClean;
  rebuildFrom(x);
}

// Levels before x are unchanged: keep what was found there and work out the rest.
void Rs485Bus::rebuildFrom(int64_t x) const {
  ++fallGen_;
  if (x == kAll) {
    breakList_.clear();
    fallCache_[0].reset();
    fallCache_[1].reset();
    stepsTerm_.reset();
    steps_.clear();
  } else {
    breakList_.erase(std::lower_bound(breakList_.begin(), breakList_.end(), x), breakList_.end());
    for (auto &f : fallCache_)
      if (f) f->erase(std::lower_bound(f->begin(), f->end(), x), f->end());
    steps_.erase(std::lower_bound(steps_.begin(), steps_.end(), x, [](const Step &s, int64_t v) { return s.at < v; }),
                 steps_.end());
  }
  const size_t keep = breakList_.size();
  auto addFrame = [this, x](const UartFrame &f) {
    for (int64_t k = 0; k <= 10; ++k)
      if (f.start + k * f.bitTicks >= x) breakList_.push_back(f.start + k * f.bitTicks);
  };
  if (const UsartPeriph *u = usart2()) {
    const UartWire &w = u->wire;
    size_t lo = 0, hi = w.size();  // the first frame starting at or after x, then back over those still going
    while (lo < hi) {
      size_t mid = (lo + hi) / 2;
      if (w.frame(mid).start < x) lo = mid + 1;
      else hi = mid;
    }
    while (lo > 0 && w.frame(lo - 1).end() >= x) --lo;
    for (size_t i = lo; i < w.size(); ++i) addFrame(w.frame(i));
  }
  auto sf = std::lower_bound(slaveFrames.begin(), slaveFrames.end(), x,
                             [](const UartFrame &f, int64_t v) { return f.end() < v; });
  for (; sf != slaveFrames.end(); ++sf) addFrame(*sf);
  for (const EdgeLog *l : {&deLog, &txAf, &txPin})
    breakList_.insert(breakList_.end(), std::lower_bound(l->times.begin(), l->times.end(), x), l->times.end());
  auto dr = std::lower_bound(drivers.begin(), drivers.end(), x, [](const MbDriver &d, int64_t v) { return d.to < v; });
  for (; dr != drivers.end(); ++dr) {
    if (dr->from >= x) breakList_.push_back(dr->from);
    breakList_.push_back(dr->to);
  }
  std::sort(breakList_.begin() + static_cast<ptrdiff_t>(keep), breakList_.end());
  breakList_.erase(std::unique(breakList_.begin() + static_cast<ptrdiff_t>(keep), breakList_.end()), breakList_.end());
  for (int k = 0; k < 2; ++k) {
    if (!fallCache_[k]) continue;
    Line kind = k == 0 ? Line::ro : Line::bus;
    for (size_t i = keep; i < breakList_.size(); ++i) {
      int64_t p = breakList_[i];
      if (levelOf(kind, p - 1) && !levelOf(kind, p)) fallCache_[k]->push_back(p);
    }
  }
  if (stepsTerm_)
    for (size_t i = keep; i < breakList_.size(); ++i) {
      int64_t f = breakList_[i];
      double h = vIdeal(f) - vIdeal(f - 1);
      if (h != 0.0) steps_.push_back({f, h});
    }
}

// Bus records that ended before cut are gone; nothing at or after cut changes.
void Rs485Bus::dropBefore(int64_t cut) {
  refresh();
  ++fallGen_;
  breakList_.erase(breakList_.begin(), std::lower_bound(breakList_.begin(), breakList_.end(), cut));
  for (auto &f : fallCache_)
    if (f) f->erase(f->begin(), std::lower_bound(f->begin(), f->end(), cut));
  steps_.erase(steps_.begin(),
               std::lower_bound(steps_.begin(), steps_.end(), cut, [](const Step &s, int64_t v) { return s.at < v; }));
}

const std::vector<int64_t> &Rs485Bus::breaks() const {
  refresh();
  return breakList_;
}

const std::vector<int64_t> &Rs485Bus::falls(Line kind) const {
  refresh();
  auto &slot = fallCache_[kind == Line::ro ? 0 : 1];
  if (!slot) {
    std::vector<int64_t> out;
    for (int64_t p : breakList_)
      if (levelOf(kind, p - 1) && !levelOf(kind, p)) out.push_back(p);
    slot = std::move(out);
  }
  return *slot;
}

std::optional<int64_t> Rs485Bus::nextFall(int64_t t, Line kind) const {
  const auto &f = falls(kind);
  FallMemo &m = fallMemo_[kind == Line::ro ? 0 : 1];
  if (m.gen == fallGen_ && m.t == t) return m.fall;
  auto it = std::lower_bound(f.begin(), f.end(), t);
  m = {t, fallGen_, it == f.end() ? std::nullopt : std::optional<int64_t>(*it)};
  return m.fall;
}

// ---------------------------------------------------------------------------
// The bench contract

void Rs485Bus::reset() {
  int64_t t = tempReg();
  slaves[0].holding = {t, 456, 10, 1, 0, 0, 0, 257};
  slaves[0].input = {t, 456, 0, 257};
  slaves[1].holding.assign(8, 0);
  for (MbSlave &s : slaves) {
    s.requests = 0;
    s.failure = 0;
  }
  deLog.clear(false);
  txAf.clear(false);
  txPin.clear(true);
  entries.clear();
  slaveFrames.clear();
  drivers.clear();
  lost.clear();
  lostStart = lostEnd = 0;
  rxPos = 0;
  rxBytes.clear();
  lastEnd = -1;
  gapSeen = shortGap = false;
  requests = answers = crcErrors = exceptions = collisions = cutFrames = 0;
  txChecked = -1;
  txVersion_ = UINT64_MAX;
  quietUntil_ = 0;
  masterPos = 0;
  ++logRev;
  ++busRev;
  touch(kAll);
}

void Rs485Bus::gpioChanged() {
  const GpioPort &g = board.ports[0];
  bool de = board.clocked(0) && g.mode(1) != 0 && g.cnf(1) == 0 && g.odrBit(1);
  if (de != deLog.last()) {
    const int64_t dropped = deLog.dropped;
    deLog.add(board.time, de, 3);
    ++busRev;
    touch(board.time);
    if (deLog.dropped != dropped) forgetBeforeDe();
  }
  const bool af = board.pinAfOut(0, 2);
  const bool pin = !(board.clocked(0) && g.mode(2) != 0) || (g.cnf(2) == 0 && g.odrBit(2));
  if (af != txAf.last() || (!af && pin != txPin.last())) {
    txAf.add(board.time, af, 3);
    if (!af) txPin.add(board.time, pin, 3);
    ++busRev;
    touch(board.time);
  }
  checkBaud();
}

// The DE log keeps its last changes only, so the edges worked out from the changes it
// dropped go too; falls the receivers have still to take stay.
void Rs485Bus::forgetBeforeDe() {
  int64_t cut = deLog.times.front();
  if (auto f = nextFall(rxPos, Line::bus)) cut = std::min(cut, *f);
  if (auto f = nextFall(masterPos, Line::ro)) cut = std::min(cut, *f);
  dropBefore(cut);
}

void Rs485Bus::checkBaud() {
  const UsartPeriph *u2 = usart2();
  if (!u2 || u2->brr == 0 || !(u2->cr1 & UsartPeriph::kUE) || !board.wantsHint("mb-baud")) return;
  int64_t u = u2->baud(), s = slaveBaud();
  if (std::abs(u - s) * 100 <= s * 3) return;
  int64_t p = u2->pclkMhz();
  std::string brr = base::itos((p * 1'000'000 * 2 + s) / (2 * s));
  std::string us = base::itos(u), ss = base::itos(s), ps = base::itos(p);
  board.hint("mb-baud",
             "USART2 работает на " + us + " бод, а ведомые — на " + ss + ": они видят мусор. При PCLK1 " + ps +
                 " МГц BRR = " + brr,
             "USART2 runs at " + us + " baud while the slaves use " + ss + ": they see garbage. At PCLK1 " + ps +
                 " MHz BRR = " + brr);
}

void Rs485Bus::advance(int64_t now) {
  int64_t t = tempReg();
  slaves[0].holding[0] = t;
  slaves[0].input[0] = t;
  // The board advances on every register access; most of them find nothing due.
  const UsartPeriph *u = usart2();
  const int64_t rxB = u ? u->rxBitTicks() : 0;
  const uint64_t wireVersion = u ? u->wire.version() : 0;
  const int64_t b = bt();
  bool quiet = now < quietUntil_ && dirtyFrom_ == kClean && wireVersion == quietWire_ && fallGen_ == quietGen_ &&
               b == quietBt_ && rxB == quietRxB_;
  if (quiet) {
    if (rxB <= 0) masterPos = now;
  } else {
    checkTx(now);
    slaveRx(now);
    masterRx(now);
  }
  if (drivers.size() > 40 && drivers.front().to < now - kPruneAge) {
    int64_t cut = now - kPruneAge;
    drivers.erase(std::remove_if(drivers.begin(), drivers.end(), [cut](const MbDriver &d) { return d.to < cut; }),
                  drivers.end());
    slaveFrames.erase(std::remove_if(slaveFrames.begin(), slaveFrames.end(),
                                     [cut](const UartFrame &f) { return f.end() < cut; }),
                      slaveFrames.end());
    ++busRev;
    dropBefore(cut);
  }
  if (!quiet) {
    int64_t due = std::min(nextEvent(), txDue_);
    if (!lost.empty()) due = std::min(due, lostEnd + t35() + 1);
    quietUntil_ = due;
    quietWire_ = u ? u->wire.version() : 0;
    quietGen_ = fallGen_;
    quietBt_ = b;
    quietRxB_ = rxB;
  }
}

int64_t Rs485Bus::advanceDue(int64_t t) {
  const int64_t temp = tempReg();
  if (slaves[0].holding[0] != temp || slaves[0].input[0] != temp) return t;
  const UsartPeriph *u = usart2();
  // USART2 may add to its wire while the board catches up, before the bus is advanced.
  if (u && u->nextEvent() <= t) return t;
  const int64_t rxB = u ? u->rxBitTicks() : 0;
  const uint64_t wireVersion = u ? u->wire.version() : 0;
  if (!(t < quietUntil_ && dirtyFrom_ == kClean && wireVersion == quietWire_ && fallGen_ == quietGen_ &&
        bt() == quietBt_ && rxB == quietRxB_))
    return t;
  if (rxB <= 0) masterPos = t;  // what the skipped advance would note
  int64_t due = quietUntil_;
  if (drivers.size() > 40 && drivers.front().to < kNever - kPruneAge)
    due = std::min(due, drivers.front().to + kPruneAge + 1);
  return due;
}

int64_t Rs485Bus::nextEvent() const {
  int64_t e = kNever;
  if (auto f = nextFall(rxPos, Line::bus)) e = *f + (19 * bt()) / 2;
  if (!rxBytes.empty()) e = std::min(e, frameCloseAt());
  if (const UsartPeriph *u = usart2()) {
    int64_t b = u->rxBitTicks();
    if (b > 0)
      if (auto f = nextFall(masterPos, Line::ro)) e = std::min(e, *f + ((2 * u->rxDataBits() + 3) * b) / 2);
  }
  return e;
}

// ---------------------------------------------------------------------------
// The master's transmitter against DE

void Rs485Bus::checkTx(int64_t now) {
  UsartPeriph *u = usart2();
  if (!u) return;
  UartWire &w = u->wire;
  if (w.version() == txVersion_ && now < txDue_ && (lost.empty() || now - lostEnd <= t35())) return;
  txDue_ = kNever;
  size_t lo = 0, hi = w.size();  // the first frame starting after txChecked
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (w.frame(mid).start <= txChecked) lo = mid + 1;
    else hi = mid;
  }
  for (size_t i = lo; i < w.size(); ++i) {
    const UartFrame f = w.frame(i);
    int64_t s = f.start, e = f.end();
    if (e > now) {
      txDue_ = e;
      break;
    }
    txChecked = s;
    bool d0 = deAt(s), d1 = deAt(e - 1);
    int k = deChangesBetween(s, e);
    if (d0 && (!d1 || k > 0)) {
      ++cutFrames;
      board.hint("mb-de-early",
                 "DE снят раньше, чем ушёл стоп-бит: последний байт обрезан, ведомый видит неверный CRC и молчит. "
                 "TXE = 1 значит «буфер пуст», а байт ещё в сдвиговом регистре — ждите TC (USART_SR_TC)",
                 "DE dropped before the stop bit went out: the last byte is cut, the slave sees a bad CRC and stays "
                 "silent. TXE = 1 means \"buffer empty\" while the byte is still shifting — wait for TC (USART_SR_TC)");
    } else if (!d0 && !d1 && k == 0) {
      if (!lost.empty() && s - lostEnd > t35()) flushLost();
      if (lost.empty()) lostStart = s;
      lost.push_back(f.byte);
      lostEnd = e;
      board.hint("mb-no-de",
                 "USART2 передаёт, а DE (PA1) = 0: драйвер приёмопередатчика выключен, на шину ничего не выходит. "
                 "Перед передачей — DE = 1 (GPIOA->BSRR = GPIO_BSRR_BS1)",
                 "USART2 is sending while DE (PA1) = 0: the transceiver driver is off and nothing reaches the bus. "
                 "Before sending set DE = 1 (GPIOA->BSRR = GPIO_BSRR_BS1)");
    }
  }
  if (!lost.empty() && now - lostEnd > t35()) flushLost();
  if (w.size() > 600) w.prune(w.frame(w.size() - 400).start + 1);
  txVersion_ = w.version();
}

void Rs485Bus::flushLost() {
  std::string n = base::itos(static_cast<int64_t>(lost.size()));
  log({lostStart, 0, lost, MbStatus::lost, n + " байт ушли из USART2 при DE = 0 — на шине тишина",
       n + " bytes left USART2 with DE = 0 — silence on the bus"});
  lost.clear();
}

void Rs485Bus::reply(int address, const std::vector<int> &bytes, int64_t t0) {
  const int64_t b = bt();
  int64_t start = t0;
  if (!slaveFrames.empty()) start = std::max(start, slaveFrames.back().end() + b);
  int64_t n = static_cast<int64_t>(bytes.size());
  for (int64_t i = 0; i < n; ++i) slaveFrames.push_back({start + i * 10 * b, b, bytes[static_cast<size_t>(i)] & 0xFF});
  drivers.push_back({start - kDriverMargin, start + n * 10 * b + kDriverMargin, address});
  ++busRev;
  touch(start - kDriverMargin);
}

// ---------------------------------------------------------------------------
// The slaves' receiver and the log

void Rs485Bus::slaveRx(int64_t now) {
  const int64_t b = bt();
  for (int n = 0; n < kRxPerCall; ++n) {
    auto f = nextFall(rxPos, Line::bus);
    if (!f) break;
    int64_t e = *f + (19 * b) / 2;
    if (now < e) break;
    if (busAt(*f + b / 2)) {  // a glitch, not a start bit
      rxPos = *f + b / 2;
      continue;
    }
    int v = 0;
    for (int i = 0; i < 8; ++i)
      if (busAt(*f + (3 * b) / 2 + i * b)) v |= 1 << i;
    bool frameErr = !busAt(e);
    rxPos = e;
    if (UsartPeriph *u = usart2()) u->checkFormat("датчики на шине", "the bus's sensors");
    byte({v, frameErr, *f, e});
  }
  if (!rxBytes.empty() && now >= frameCloseAt()) endFrame();
}

// A frame ends only after t3.5 of silence: a start bit begun before then keeps it open until its
// character arrives (and joins the frame as one after a gap).
int64_t Rs485Bus::frameCloseAt() const {
  const int64_t close = lastEnd + t35(), b = bt();
  int64_t pos = rxPos;
  for (int n = 0; n < kRxPerCall; ++n) {
    auto f = nextFall(pos, Line::bus);
    if (!f || *f >= close) return close;
    if (!busAt(*f + b / 2)) return kNever;
    pos = *f + b / 2;  // a glitch, not a start bit
  }
  return kNever;
}

void Rs485Bus::byte(const RxB &c) {
  if (!rxBytes.empty()) {
    int64_t g = c.start - lastEnd;
    if (g >= t35()) {
      endFrame();
    } else if (slaveAt(rxBytes.front().start) != 0 && slaveAt(c.start) == 0 &&
               cleanAnswer(rxBytes.front().start, lastEnd)) {
      // The answer is over and the master begins a frame of its own: the drivers never met,
      // the answer is judged alone and the request is early. (Where they met, the rest of
      // the request stays with the collision.)
      endFrame();
      shortGap = true;
    } else if (g > t15() && slaveAt(c.start) == 0) {
      gapSeen = true;
    }
  }
  rxBytes.push_back(c);
  lastEnd = c.end;
}

void Rs485Bus::endFrame() {
  std::vector<int> bytes;
  bool err = false;
  for (const RxB &r : rxBytes) {
    bytes.push_back(r.byte);
    err = err || r.frameErr;
  }
  const int64_t a = rxBytes.front().start, last = lastEnd;
  const bool broken = gapSeen, early = shortGap;
  rxBytes.clear();
  gapSeen = shortGap = false;

  if (int src = slaveAt(a)) {
    if (cleanAnswer(a, last)) {
      auto d = modbusDescribe(bytes, false);
      bool ok = modbusCrcOk(bytes);
      if (ok) ++answers;
      MbStatus st = !ok ? MbStatus::crc : (bytes.size() > 3 && (bytes[1] & 0x80)) ? MbStatus::exception : MbStatus::ok;
      log({a, src, bytes, st, d.first, d.second});
    } else {
      collide(a, src, src, bytes, a);
    }
    return;
  }

  ++requests;
  // A request sent over a slave's answer: both drivers were on the line.
  int64_t answerAt = 0;
  if (int other = slaveOverlapping(a, last, answerAt)) {
    collide(a, 0, other, bytes, answerAt);
    return;
  }
  if (early) {
    log({a, 0, bytes, MbStatus::broken,
         "пауза после ответа меньше 3,5 символа — ведомые приняли запрос за хвост ответа и выбросили",
         "less than 3.5 characters of silence after the answer — the slaves took the request for the answer's tail "
         "and dropped it"});
    board.hint("mb-t35",
               "Запрос начат раньше, чем после ответа прошло 3,5 символа тишины: для ведомых кадр ещё не кончился, и "
               "запрос они выбрасывают вместе с ним. Дождитесь конца ответа (или его тайм-аута), затем t3.5 — и только "
               "потом следующий запрос",
               "The request began before 3.5 characters of silence had passed after the answer: to the slaves the "
               "frame has not ended, and they drop the request with it. Wait for the answer to end (or its time-out), "
               "then t3.5, and only then send the next request");
    return;
  }
  if (broken) {
    log({a, 0, bytes, MbStatus::broken, "пауза внутри кадра больше 1,5 символа — ведомые его выбросили",
         "a gap inside the frame longer than 1.5 characters — the slaves dropped it"});
    board.hint("mb-gap",
               "Внутри кадра пауза больше 1,5 символа: для ведомых это два обрывка, оба выброшены. Байты кадра — "
               "подряд, без задержек между ними",
               "A gap longer than 1.5 characters inside a frame: the slaves see two fragments and drop both. Send the "
               "bytes of a frame back to back");
    return;
  }

  auto d = modbusDescribe(bytes, true);
  if (!err && modbusCrcOk(bytes)) {
    const int addr = bytes[0] & 0xFF;
    bool known = addr == 0 || std::any_of(slaves.begin(), slaves.end(), [addr](const MbSlave &s) { return s.address == addr; });
    std::string as = base::itos(addr);
    if (!known) {
      log({a, 0, bytes, MbStatus::foreign, "адрес " + as + " — на шине такого нет, ответа не будет (" + d.first + ")",
           "address " + as + " — no such slave, no answer (" + d.second + ")"});
      return;
    }
    log({a, 0, bytes, MbStatus::ok, "→ " + (addr ? as : std::string("всем")) + ": " + d.first,
         "→ " + (addr ? as : std::string("all")) + ": " + d.second});
    for (MbSlave &s : slaves) {
      if (addr != 0 && s.address != addr) continue;
      ++s.requests;
      std::vector<int> ans = s.failure ? modbusFrame({s.address, (bytes[1] | 0x80) & 0xFF, s.failure})
                                       : modbusAnswer(bytes, s.holding, s.input);
      if (addr == 0) continue;  // a broadcast is never answered
      if (ans.size() > 1 && (ans[1] & 0x80)) ++exceptions;
      reply(s.address, ans, last + t35() + kAnswerDelay);
    }
    return;
  }

  ++crcErrors;
  log({a, 0, bytes, MbStatus::crc, "CRC не сошёлся — ведомые молчат (" + d.first + ")",
       "CRC mismatch — the slaves stay silent (" + d.second + ")"});
  const size_t n = bytes.size();
  if (n > 3) {
    int c = modbusCrc(std::vector<int>(bytes.begin(), bytes.end() - 2));
    if ((bytes[n - 2] & 0xFF) == (c >> 8) && (bytes[n - 1] & 0xFF) == (c & 0xFF))
      board.hint("mb-crc-order",
                 "CRC в кадре — старшим байтом вперёд. В Modbus RTU CRC идёт младшим байтом вперёд: buf[n] = crc & "
                 "0xFF; buf[n + 1] = crc >> 8",
                 "The CRC in the frame is high byte first. Modbus RTU sends the CRC low byte first: buf[n] = crc & "
                 "0xFF; buf[n + 1] = crc >> 8");
  }
}

bool Rs485Bus::cleanAnswer(int64_t a, int64_t last) const {
  return !deAt(a) && !deAt(last - 1) && deChangesBetween(a, last) == 0;
}

int Rs485Bus::slaveOverlapping(int64_t a, int64_t last, int64_t &answerAt) const {
  for (const MbDriver &d : drivers) {
    if (d.from >= last) break;
    if (d.to <= a) continue;
    const int64_t s = std::max(a, d.from), e = std::min(last, d.to);
    if (deAt(s) || deChangesBetween(s, e) > 0) {
      answerAt = d.from + kDriverMargin;
      return d.address;
    }
  }
  return 0;
}

void Rs485Bus::collide(int64_t a, int from, int slave, const std::vector<int> &bytes, int64_t answerAt) {
  ++collisions;
  const std::string s = base::itos(slave);
  // DE held high from the request the slave answers into its answer: never released. Any
  // drop in between means the master released it and began its next frame too soon.
  const int64_t asked = answerAt - t35() - kAnswerDelay;
  if (deAt(asked) && deChangesBetween(asked, answerAt + 1) == 0)
    board.hint("mb-collision",
               "Коллизия на шине: ведомый " + s +
                   " отвечает, а DE ведущего ещё 1 — два драйвера спорят, ответ испорчен, а приёмник ведущего (RE "
                   "= DE) выключен. Снимайте DE сразу после TC",
               "A bus collision: slave " + s +
                   " answers while the master DE is still 1 — two drivers fight, the answer is garbled and the master "
                   "receiver (RE = DE) is off. Release DE right after TC");
  else
    board.hint("mb-collision",
               "Коллизия на шине: ведомый " + s +
                   " отвечает, а ведущий снова поднял DE и шлёт следующий кадр — два драйвера спорят, ответ испорчен. "
                   "Дождитесь конца ответа (или его тайм-аута), затем 3,5 символа тишины — и только потом следующий "
                   "запрос",
               "A bus collision: slave " + s +
                   " answers while the master raises DE again for its next frame — two drivers fight and the answer is "
                   "garbled. Wait for the answer to end (or its time-out), then 3.5 characters of silence, before the "
                   "next request");
  log({a, from, bytes, MbStatus::collision, "коллизия: DE ведущего = 1", "collision: master DE = 1"});
}

void Rs485Bus::log(MbEntry entry) {
  entries.push_back(std::move(entry));
  if (entries.size() > kLogCap)
    entries.erase(entries.begin(), entries.begin() + static_cast<ptrdiff_t>(entries.size() - kLogCap));
  ++logRev;
}

// ---------------------------------------------------------------------------
// USART2's receiver on RO

void Rs485Bus::masterRx(int64_t now) {
  UsartPeriph *u = usart2();
  const int64_t b = u ? u->rxBitTicks() : 0;
  if (b <= 0) {
    masterPos = now;
    return;
  }
  if (!u->lineFall) u->lineFall = [this] { return nextFall(masterPos, Line::ro); };
  const int bits = u->rxDataBits();
  for (int n = 0; n < kRxPerCall; ++n) {
    auto f = nextFall(masterPos, Line::ro);
    if (!f) return;
    int64_t e = *f + ((2 * bits + 3) * b) / 2;
    if (now < e) return;
    if (roAt(*f + b / 2)) {
      masterPos = *f + b / 2;
      continue;
    }
    int v = 0;
    for (int i = 0; i < bits; ++i)
      if (roAt(*f + (3 * b) / 2 + i * b)) v |= 1 << i;
    bool frameErr = !roAt(e);
    masterPos = e;
    u->received(v, frameErr, *f);
  }
}

// ---------------------------------------------------------------------------
// Scope nodes

std::string Rs485Bus::nodeName(int id) {
  switch (id) {
    case 200: return "A\u2212B";
    case 201: return "TX";
    case 202: return "DE";
    default: return "RO";
  }
}

double Rs485Bus::rise() const {
  double l = cableM() / 1200.0;
  return (l * l * 1e-6 + 2e-8) * 72'000'000.0;
}

double Rs485Bus::trt() const { return cableM() * 2.0 / 2e8 * 72'000'000.0; }

double Rs485Bus::stepT() { return std::max(1.0, std::min(rise(), trt()) / 6.0); }

std::function<double(double)> Rs485Bus::nodeSignal(Board &b, int id) {
  if (&b != &board || id < 200 || id > 203) return nullptr;
  advance(board.time);
  falls(Line::bus);
  auto volts = [](bool high) { return high ? 3.3 : 0.0; };
  auto tick = [](double t) {
    double f = std::floor(t);
    return std::isfinite(f) ? static_cast<int64_t>(std::clamp(f, -9e15, 9e15)) : int64_t{0};
  };
  switch (id) {
    case 200: return [this](double t) { return vab(t); };
    case 201: return [this, volts, tick](double t) { return volts(txAt(tick(t))); };
    case 202: return [this, volts, tick](double t) { return volts(deAt(tick(t))); };
    default: return [this, volts, tick](double t) { return volts(roAt(tick(t))); };
  }
}

double Rs485Bus::vIdeal(int64_t t) const {
  auto [n, level] = busState(t);
  if (n == 0) return cfg().mbTerm ? 0.25 : 0.9;
  if (n == 1 || level) return level ? 2.0 : -2.0;
  return 0.05;
}

const std::vector<Rs485Bus::Step> &Rs485Bus::steps() const {
  refresh();
  bool term = cfg().mbTerm;
  if (!stepsTerm_ || *stepsTerm_ != term) {
    stepsTerm_ = term;
    steps_.clear();
    for (int64_t f : breakList_) {
      double h = vIdeal(f) - vIdeal(f - 1);
      if (h != 0.0) steps_.push_back({f, h});
    }
  }
  return steps_;
}

double Rs485Bus::vab(double t) const {
  double tf = std::floor(t);
  if (!std::isfinite(tf)) return 0.0;
  const int64_t T = static_cast<int64_t>(std::clamp(tf, -9e15, 9e15));
  double v = vIdeal(T);
  const bool term = cfg().mbTerm;
  const double r = rise(), tr = trt();
  const double d = std::max(r, term ? 0.0 : 1.5 * tr);
  const double from = static_cast<double>(T) - (12.0 * d + 2.0);
  const double tau = std::max(r, 1.0);
  const auto &st = steps();
  auto it = std::lower_bound(st.begin(), st.end(), from,
                             [](const Step &s, double x) { return static_cast<double>(s.at) < x; });
  for (; it != st.end() && it->at <= T; ++it) {
    double x = t - static_cast<double>(it->at);
    double grow = 1.0 - std::exp(-x / tau);
    double u = grow;
    if (!term) u += std::cos(std::numbers::pi * x / tr) * 0.5 * std::exp(-x / (1.5 * tr)) * grow;
    v += it->h * (u - 1.0);
  }
  return v;
}

}  // namespace sandbox
