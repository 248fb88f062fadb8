#include "lab/keypad.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "board/board.h"
#include "lab/lab4_models.h"

namespace sandbox {

KeypadBench::KeypadBench(Board &b) : board(b) { reset(); }

const Lab6Cfg &KeypadBench::cfg() const { return cfg_.get(board).lab6; }

void KeypadBench::reset() {
  for (auto &tl : timelines) tl.clear();
  baseState.fill(false);
  down.fill(false);
  latched.fill(false);
  pending.clear();
  rowReleasedAt.fill(kFarPast);
  rowWasLow.fill(false);
  rng = Rng(7);
  scriptIdx = 0;
  presses = bounceEdges = shorts = 0;
  keysValid_ = false;
  forgetColumns();
  edgeValid_ = false;
  colKey_ = ~0u;
}

const KeypadBench::Pins &KeypadBench::pinsFor(uint64_t from) const {
  const GpioPort &a = board.ports[0], &b = board.ports[1];
  const bool onA = from & 1, onB = (from >> 1) & 1;
  // A scan goes round five settings (each row low, and none): each keeps its place.
  lastPins_ = static_cast<size_t>((from ^ from >> 38 ^ from >> 41) & 7);
  Pins &p = pins_[lastPins_];
  if (from == p.from) return p;
  p = Pins{};
  p.from = from;
  // A nibble 0x8 (input with pull) pulls its pin the way its ODR bit says.
  auto pulls = [](const GpioPort &g, int shift, uint8_t &up, uint8_t &down) {
    const auto m = g.masks();
    const uint32_t pulled = (~m.out & m.cnf1 & ~m.cnf0) >> shift & 0xFu, odr = g.odr >> shift & 0xFu;
    up = static_cast<uint8_t>(pulled & odr);
    down = static_cast<uint8_t>(pulled & ~odr);
  };
  if (onB) {
    const auto m = b.masks();
    // A general-purpose output drives: low at ODR 0, high at ODR 1 only when push-pull.
    const uint32_t active = (m.out & ~m.cnf1) >> 12 & 0xFu, odr = b.odr >> 12 & 0xFu;
    p.high = static_cast<uint8_t>(active & odr & ~(m.cnf0 >> 12));
    p.low = static_cast<uint8_t>(active & ~odr);
    pulls(b, 12, p.rowUp, p.rowDown);
  }
  if (onA) pulls(a, 0, p.colUp, p.colDown);
  return p;
}

uint8_t KeypadBench::lowAt(const Pins &p, int64_t t) const {
  uint8_t low = p.low;
  for (int r = 0; r < 4; ++r)
    if (!((p.high >> r) & 1) && t - rowReleasedAt[static_cast<size_t>(r)] < kReleaseT) low |= uint8_t(1u << r);
  return low;
}

void KeypadBench::gpioChanged() {
  forgetColumns();
  const uint8_t drivenLow = pins().low;
  for (int r = 0; r < 4; ++r) {
    const bool low = (drivenLow >> r) & 1;
    const auto i = static_cast<size_t>(r);
    if (rowWasLow[i] && !low) rowReleasedAt[i] = board.time;
    rowWasLow[i] = low;
  }
  // A row written on port B moves the columns on port A at once: the capture logs only
  // the written port, so the columns that read the line are logged here.
  if (!board.capture || !board.clocked(0)) return;
  const GpioPort &a = board.ports[0];
  // With every key open the rows do not reach the columns: only their own setting does.
  const uint32_t colKey = (a.crl & 0xFFFFu) | (a.odr & 0xFu) << 16;
  noteEdges(board.time);
  if (!closedFrom_ && board.time < edgeNext_ && colKey == colKey_) return;
  colKey_ = colKey;
  const Net n = netAt(board.time);
  for (int c = 0; c < 4; ++c) {
    const uint32_t nib = a.nibble(c);
    if (nib != 0x4 && nib != 0x8 && !((nib & 3) != 0 && (nib >> 2) == 1 && a.odrBit(c))) continue;
    const bool level = levelOr(n, c, board.time);
    if (board.capture->logs[static_cast<size_t>(c)].last() == level) continue;
    oneEdge_.assign(1, {board.time, level});
    board.captureEdges(0, c, oneEdge_);
  }
}

bool KeypadBench::noise(int64_t t) {
  // A new value every 37 ms; the product needs 64 bits.
  const uint64_t k = static_cast<uint64_t>(t / kNoiseSlotT) % 1'000'003u;
  const uint64_t x = (k * 1103515245u + 12345u) & 0x7FFFFFFFu;
  return ((x >> 16) & 1) != 0;
}

bool KeypadBench::levelOr(const Net &n, int c, int64_t t) {
  const int8_t level = n.level[static_cast<size_t>(c)];
  return level < 0 ? noise(t) : level != 0;
}

void KeypadBench::moments(int64_t from, int64_t to, const Pins &p, bool noise, std::vector<int64_t> &when) {
  when.clear();
  if (edgeNext_ <= to)
    for (const auto &tl : timelines)
      for (auto it = std::upper_bound(tl.begin(), tl.end(), from,
                                      [](int64_t x, const std::pair<int64_t, bool> &e) { return x < e.first; });
           it != tl.end() && it->first <= to; ++it)
        when.push_back(it->first);
  for (int r = 0; r < 4; ++r)
    if (const int64_t e = lowEnds(r, p); e > from && e <= to) when.push_back(e);
  if (noise)
    for (int64_t s = nextNoiseSlot(from); s <= to; s += kNoiseSlotT) when.push_back(s);
  std::sort(when.begin(), when.end());
}

void KeypadBench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 0 || pin < 0 || pin > 3 || to <= from) return;
  noteEdges(from);
  const Pins &p = pins();
  const bool floating = !(((p.colUp | p.colDown) >> pin) & 1);
  // No key closed and none about to close: only a floating column's noise moves it.
  if (edgeNext_ > to && !closedFrom_ && !floating) return;
  // The level at each moment something may change it; the log keeps only the changes.
  if (floating) {
    moments(from, to, p, true, when_);
    for (int64_t t : when_) out.emplace_back(t, levelOr(netAt(t), pin, t));
    return;
  }
  if (sweepFrom_ != from || sweepTo_ != to || sweepEpoch_ != epoch_) {
    moments(from, to, p, false, sweep_);
    sweepNets_.clear();
    for (int64_t t : sweep_) sweepNets_.push_back(netAt(t));
    sweepFrom_ = from;
    sweepTo_ = to;
    sweepEpoch_ = epoch_;
  }
  for (size_t i = 0; i < sweep_.size(); ++i) out.emplace_back(sweep_[i], levelOr(sweepNets_[i], pin, sweep_[i]));
}

int64_t KeypadBench::pinQuietUntil(int port, int pin, int64_t from, int64_t end) {
  if (port != 0 || pin < 0 || pin > 3 || end <= from) return end;
  noteEdges(from);
  const Pins &p = pins();
  const bool floating = !(((p.colUp | p.colDown) >> pin) & 1);
  if (edgeNext_ > end && !closedFrom_ && !floating) return end;
  // As moments: the next contact change of any key, a released row's last moment low and
  // the next noise slot of a floating column.
  int64_t u = std::min(end, edgeNext_);
  for (int r = 0; r < 4; ++r)
    if (const int64_t e = lowEnds(r, p); e > from) u = std::min(u, e);
  if (floating) u = std::min(u, nextNoiseSlot(from));
  return u;
}

bool KeypadBench::lineLevel(int port, int pin, int64_t t) const {
  if (port != 0 || pin < 0 || pin > 3) return false;
  // The nets are memos of the model's own; asking changes nothing it shows.
  auto &self = const_cast<KeypadBench &>(*this);
  return levelOr(self.netAt(t), pin, t);
}

int64_t KeypadBench::lineNextChange(int port, int pin, int64_t t) const {
  if (port != 0 || pin < 0 || pin > 3) return kNever;
  const int64_t u = const_cast<KeypadBench &>(*this).pinQuietUntil(port, pin, t, kNever);
  return u > t ? u : t + 1;
}

int64_t KeypadBench::edgesQuietUntil(int64_t from) {
  noteEdges(from);
  const Pins &p = pins();
  return closedFrom_ || (p.colUp | p.colDown) != 0xF ? from : edgeNext_;
}

int64_t KeypadBench::repeatsUntil(int64_t from, int64_t end) {
  noteEdges(from);
  int64_t u = std::min(end, edgeNext_);
  if ((pins().colUp | pins().colDown) != 0xF) u = std::min(u, nextNoiseSlot(from));
  return std::max(u, from);
}

void KeypadBench::repeatTurns(int64_t from, int64_t shift) {
  for (int64_t &t : rowReleasedAt)
    if (t >= from) t += shift;
  forgetColumns();
}

std::optional<PullRise> KeypadBench::pullRise(int port, int pin) const {
  if (port != 0 || pin < 0 || pin > 3 || colPull(pin) <= 0) return std::nullopt;
  for (int r = 0; r < 4; ++r)
    if (rowDrive(r) == 1) return std::nullopt;
  return pullRiseReaching(static_cast<double>(kReleaseT));
}

void KeypadBench::noteEdges(int64_t from) {
  if (edgeValid_ && from >= edgeFrom_ && from < edgeNext_) return;
  edgeNext_ = kNever;
  closedFrom_ = false;
  for (size_t k = 0; k < 16; ++k) {
    const auto &tl = timelines[k];
    auto it = std::upper_bound(tl.begin(), tl.end(), from,
                               [](int64_t x, const std::pair<int64_t, bool> &e) { return x < e.first; });
    if (it != tl.end()) edgeNext_ = std::min(edgeNext_, it->first);
    if (it == tl.begin() ? baseState[k] : std::prev(it)->second) closedFrom_ = true;
  }
  edgeFrom_ = from;
  edgeValid_ = true;
}

bool KeypadBench::contact(int k, int64_t t) const {
  const auto i = static_cast<size_t>(k);
  // The timeline is in time order and asked mostly about its end: the last change by t.
  const auto &tl = timelines[i];
  for (auto it = tl.rbegin(); it != tl.rend(); ++it)
    if (it->first <= t) return it->second;
  return baseState[i];
}

void KeypadBench::change(int k, bool closed, int64_t t) {
  const auto i = static_cast<size_t>(k);
  if (down[i] == closed) return;
  keysValid_ = false;
  edgeValid_ = false;
  forgetColumns();
  auto &tl = timelines[i];
  while (!tl.empty() && tl.back().first > t) tl.pop_back();
  down[i] = closed;
  if (closed) ++presses;
  tl.emplace_back(t, closed);
  if (cfg().bounce) {
    const int64_t n = std::llround((rng.next() * 3 + 2) * 72'000);
    int64_t d = t;
    bool s = closed;
    for (;;) {
      d += std::llround((rng.next() * 0.7 + 0.1) * 72'000);
      if (d >= t + n) break;
      s = !s;
      tl.emplace_back(d, s);
      ++bounceEdges;
    }
    if (s != closed) tl.emplace_back(t + n, closed);
  }
  // A key held down with bounce on every change cannot grow its timeline for ever.
  if (tl.size() > 300) {
    baseState[i] = tl[149].second;
    tl.erase(tl.begin(), tl.begin() + 150);
  }
}

void KeypadBench::advance(int64_t t) {
  if (nextEvent() > t) return;  // nothing due (column reads ask at every poll)
  forgetColumns();
  const auto &script = cfg().keyScript;
  while (scriptIdx < script.size() && t >= script[scriptIdx].ms * 72'000) {
    const Lab6Key &e = script[scriptIdx++];
    if (e.key < 0 || e.key > 15) continue;
    pending.push_back({e.ms * 72'000, e.key, true});
    if (e.holdMs > 0) pending.push_back({e.ms * 72'000 + e.holdMs * 72'000, e.key, false});
  }
  if (pending.empty()) return;
  std::stable_sort(pending.begin(), pending.end(), [](const Pending &a, const Pending &b) { return a.t < b.t; });
  size_t n = 0;
  while (n < pending.size() && pending[n].t <= t) {
    change(pending[n].key, pending[n].closed, pending[n].t);
    ++n;
  }
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(n));
}

int64_t KeypadBench::nextEvent() const {
  int64_t e = kNever;
  for (const Pending &p : pending) e = std::min(e, p.t);
  const auto &script = cfg().keyScript;
  if (scriptIdx < script.size()) e = std::min(e, script[scriptIdx].ms * 72'000);
  return e;
}

uint16_t KeypadBench::contactsAt(int64_t t) {
  if (!(keysValid_ && t >= keysFrom_ && t < keysUntil_)) {
    keysUntil_ = kNever;
    keysFrom_ = kFarPast;
    keys_ = 0;
    for (size_t k = 0; k < 16; ++k) {
      const auto &tl = timelines[k];
      auto it = tl.end();
      while (it != tl.begin() && std::prev(it)->first > t) --it;
      if (it == tl.begin() ? baseState[k] : std::prev(it)->second) keys_ |= uint16_t(1u << k);
      if (it != tl.end()) keysUntil_ = std::min(keysUntil_, it->first);
      // Good back to the last change by t, so the pin capture's look back finds it too.
      if (it != tl.begin()) keysFrom_ = std::max(keysFrom_, std::prev(it)->first);
    }
    keysValid_ = true;
  }
  return keys_;
}

KeypadBench::Net KeypadBench::net(uint16_t keys, uint8_t low, uint8_t high, const Pins &p) {
  const bool diodes = cfg().diodes;
  if (board.exactSteps) return solveNet(keys, low, high, p, diodes);
  const uint64_t key = uint64_t{keys} | uint64_t{low} << 16 | uint64_t{high} << 20 | uint64_t{p.rowUp} << 24 |
                       uint64_t{p.rowDown} << 28 | uint64_t{p.colUp} << 32 | uint64_t{p.colDown} << 36 |
                       uint64_t{diodes} << 40;
  NetMemo &m = netMemo_[static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 59)];
  if (m.key != key) {
    m.key = key;
    m.net = solveNet(keys, low, high, p, diodes);
  }
  return m.net;
}

namespace {

int findRoot(std::array<int, 8> &parent, int x) {
  while (parent[static_cast<size_t>(x)] != x) {
    auto i = static_cast<size_t>(x);
    parent[i] = parent[static_cast<size_t>(parent[i])];  // path halving
    x = parent[i];
  }
  return x;
}

// 1 pulled up, 0 pulled down, −1 floating.
int8_t pulled(uint8_t up, uint8_t down, int bit) { return (up >> bit) & 1 ? 1 : (down >> bit) & 1 ? 0 : -1; }

}  // namespace

KeypadBench::Net KeypadBench::solveNet(uint16_t keys, uint8_t low, uint8_t high, const Pins &p, bool diodes) {
  Net n;
  auto closed = [keys](int r, int c) { return ((keys >> (r * 4 + c)) & 1) != 0; };
  if (diodes) {
    // A key passes a low row's pull to its column and nothing back.
    for (int c = 0; c < 4; ++c) {
      bool pulledLow = false;
      for (int r = 0; r < 4; ++r) pulledLow = pulledLow || (closed(r, c) && ((low >> r) & 1));
      n.level[static_cast<size_t>(c)] = pulledLow ? 0 : pulled(p.colUp, p.colDown, c);
    }
    return n;
  }
  // Nodes 0..3 are the rows, 4..7 the columns; every closed key joins its row and column.
  // A column no closed key touches is a net of its own: only its pull decides.
  std::array<int, 8> parent{0, 1, 2, 3, 4, 5, 6, 7};
  for (int r = 0; r < 4; ++r)
    for (int cc = 0; cc < 4; ++cc)
      if (closed(r, cc)) {
        const int a = findRoot(parent, r), b = findRoot(parent, 4 + cc);
        if (a != b) parent[static_cast<size_t>(a)] = b;
      }
  for (int c = 0; c < 4; ++c) {
    const int net = findRoot(parent, 4 + c);
    bool someLow = false, someHigh = false, pullUp = false, pullDown = false;
    for (int r = 0; r < 4; ++r) {
      if (findRoot(parent, r) != net) continue;
      someLow = someLow || ((low >> r) & 1);
      someHigh = someHigh || ((high >> r) & 1);
      pullUp = pullUp || ((p.rowUp >> r) & 1);
      pullDown = pullDown || ((p.rowDown >> r) & 1);
    }
    for (int cc = 0; cc < 4; ++cc) {
      if (findRoot(parent, 4 + cc) != net) continue;
      pullUp = pullUp || ((p.colUp >> cc) & 1);
      pullDown = pullDown || ((p.colDown >> cc) & 1);
    }
    int8_t &level = n.level[static_cast<size_t>(c)];
    if (someLow && someHigh) {
      n.shorted |= uint8_t(1u << c);
      level = 0;
    } else if (!someLow) {
      level = someHigh || pullUp ? 1 : !pullDown ? -1 : 0;
    } else {
      level = 0;
    }
  }
  return n;
}

std::optional<bool> KeypadBench::colLevel(int c, int64_t t, const KeypadColArgs &args) {
  uint16_t keys = 0;
  uint8_t low = 0, high = 0;
  const Pins &p = pins();
  if (args.keys) {
    for (size_t k = 0; k < 16; ++k) keys |= uint16_t((*args.keys)[k] ? 1u << k : 0u);
  } else {
    keys = contactsAt(t);
  }
  if (args.low) {
    for (size_t r = 0; r < 4; ++r) low |= uint8_t((*args.low)[r] ? 1u << r : 0u);
  } else {
    low = lowAt(p, t);
  }
  if (args.drive) {
    for (size_t r = 0; r < 4; ++r) high |= uint8_t((*args.drive)[r] == 1 ? 1u << r : 0u);
  } else {
    high = p.high;
  }
  const Net n = net(keys, low, high, p);
  if ((n.shorted >> c) & 1) {
    if (args.report) {
      ++shorts;
      if (board.wantsHint("kp-short"))
        board.hint("kp-short",
                   "Короткое замыкание: две нажатые кнопки в одном столбце соединили строку с «0» и строку с «1» "
                   "(выход push-pull). Ток ограничивают только ключи выводов. Неактивные строки — открытым стоком "
                   "(полубайт 0x6/0x7) или диоды последовательно с кнопками (22.5)",
                   "A short circuit: two pressed keys in one column connect a row at \"0\" to a row at \"1\" (push-pull "
                   "output). Only the pin switches limit the current. Make the idle rows open-drain (nibble 0x6/0x7) or "
                   "put diodes in series with the keys (22.5)");
    }
    return false;
  }
  const int8_t level = n.level[static_cast<size_t>(c)];
  if (level < 0) return std::nullopt;
  return level != 0;
}

KeypadBench::MemoKey KeypadBench::memoKey() const {
  const Lab6Cfg &c = cfg();
  return {&c, c.keyScript.data(), c.keyScript.size(), c.diodes, board.clocked(0), board.clocked(1)};
}

std::optional<bool> KeypadBench::pinLevel(int port, int pin) {
  if (port != 0 || pin < 0 || pin > 3) return std::nullopt;
  const int64_t t = board.time;
  // A polling program reads the columns again and again between two changes. An IDR
  // read asks for the four columns at one tick: the settings are compared once for them.
  ColMemo &memo = colMemo_[static_cast<size_t>(pin)];
  if (memo.valid && t >= memo.from && t < memo.until) {
    if (t != keyCheckedT_) {
      keyCheckedT_ = t;
      keyHolds_ = memoKey() == memoKey_;
    }
    if (keyHolds_) return memo.level;
  }
  const MemoKey key = memoKey();
  advance(t);
  KeypadColArgs args;
  args.report = !board.recording();
  if (auto l = colLevel(pin, t, args)) {
    // Kept only for a reading that counts nothing (a short is counted at every read), for
    // every column at once: the other three are read at this tick next.
    const Net n = netAt(t);
    if (args.report && keysValid_ && t >= keysFrom_) {
      int64_t until = std::min(keysUntil_, nextEvent());
      for (int r = 0; r < 4; ++r) {
        const int64_t e = rowReleasedAt[static_cast<size_t>(r)] + kReleaseT;
        if (e > t) until = std::min(until, e);
      }
      if (key != memoKey_) {
        forgetColumns();
        memoKey_ = key;
      }
      keyCheckedT_ = t;
      keyHolds_ = true;
      for (size_t c = 0; c < 4; ++c)
        if (n.level[c] >= 0 && !((n.shorted >> c) & 1)) colMemo_[c] = {true, n.level[c] != 0, t, until};
    }
    return l;
  }
  // A reading for the pin capture asks nothing of the program.
  if (!board.recording() && board.wantsHint("kp-float")) {
    const std::string n = std::to_string(pin);
    board.hint("kp-float",
               "Столбец PA" + n +
                   " — вход без подтяжки: отпущенная кнопка оставляет его висеть, читаются наводки. Нужен вход с "
                   "подтяжкой вверх: полубайт 0x8 и ODR = 1 (22.5)",
               "Column PA" + n +
                   " is an input without a pull-up: with the key released it floats and reads noise. Use an input with "
                   "a pull-up: nibble 0x8 and ODR = 1 (22.5)");
  }
  return noise(t);
}

std::array<bool, 16> KeypadBench::scanView() {
  const int64_t now = board.time;
  KeypadColArgs args;
  args.keys.emplace();
  for (int k = 0; k < 16; ++k) (*args.keys)[static_cast<size_t>(k)] = contact(k, now);
  args.drive = std::array<int, 4>{0, 0, 0, 0};
  args.report = false;
  std::array<bool, 16> out{};
  for (int a = 0; a < 4; ++a) {
    args.low = std::array<bool, 4>{a == 0, a == 1, a == 2, a == 3};
    for (int i = 0; i < 4; ++i) {
      auto l = colLevel(i, now, args);
      out[static_cast<size_t>(a * 4 + i)] = l.has_value() && !*l;
    }
  }
  return out;
}

void KeypadBench::tap(int k) {
  if (k < 0 || k > 15) return;
  forgetColumns();
  const int64_t t = board.time;
  advance(t);
  if (latched[static_cast<size_t>(k)]) return;
  change(k, true, t);
  pending.push_back({t + kTapT, k, false});
}

void KeypadBench::toggle(int k) {
  if (k < 0 || k > 15) return;
  forgetColumns();
  const int64_t t = board.time;
  advance(t);
  std::erase_if(pending, [k](const Pending &p) { return p.key == k; });
  const auto i = static_cast<size_t>(k);
  latched[i] = !latched[i];
  change(k, latched[i], t);
}

}  // namespace sandbox
