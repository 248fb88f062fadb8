#include "board/periph_tim.h"

#include <algorithm>
#include <cstring>

#include "base/numtext.h"
#include "board/board.h"
#include "board/level_scan.h"

namespace sandbox {

using base::floorDiv;
using base::floorMod;

namespace {

constexpr int64_t kPwmWindow = 3'600'000;  // 50 ms of PWM history per log call

struct FilterRow {
  int divider, n;
};
constexpr FilterRow kFilter[16] = {{1, 0},  {1, 2},  {1, 4},  {1, 8},  {2, 6},  {2, 8},  {4, 6},  {4, 8},
                                   {8, 6},  {8, 8},  {16, 5}, {16, 6}, {16, 8}, {32, 5}, {32, 6}, {32, 8}};

std::string bits3(uint32_t v) {
  std::string s;
  for (int b = 2; b >= 0; --b) s += ((v >> b) & 1) ? '1' : '0';
  return s;
}

}  // namespace

TimPeriph *timOf(const Board &board, int number) {
  if (number < 1 || number > 4) return nullptr;
  return static_cast<TimPeriph *>(board.periph(static_cast<Periph>(static_cast<int>(Periph::tim1) + number - 1)));
}

TimPeriph::TimPeriph(Board &board, int n)
    : number(n), name("TIM" + std::to_string(n)), board_(board), clock_(&board.clockMhz) {
  records_.reserve(256);
  reset();
}

void TimPeriph::reset() {
  cr1 = cr2 = smcr = dier = sr = ccmr1 = ccmr2 = ccer = rcr = bdtr = 0;
  psc = 0;
  arr = arrActive = 0xFFFF;
  ccr.fill(0);
  pscActive = 0;
  ccrActive.fill(0);
  running = false;
  originT = originPos = comparedT = 0;
  nextUpdateT = kNever;
  updates = captures = 0;
  shadowsMovedT = -1;
  before_ = {};
  pwmLogT.fill(std::nullopt);
  pwmLogging_ = false;
  tiOn.fill(false);
  tiT.fill(0);
  tiLevel.fill(false);
  tiPending.fill(std::nullopt);
  icCount.fill(0);
  genIn_.fill(false);
  hookIn_.fill(false);
  restIn_.fill(restNone);
  deviceIn_.fill(false);
  encBase = encQ0 = encQLast = 0;
  encDirT = 0;
  encDown = false;
  aheadValid_ = false;
  aheadT_ = kNever;
  quietValid_ = false;
  pwmNextValid_.fill(false);
}

void TimPeriph::hintOnce(const std::string &key, const std::string &ru, const std::string &en) {
  board_.hint(key, ru, en);
}

// ---------------------------------------------------------------------------
// Time base

int64_t TimPeriph::tpc() const { return std::max<int64_t>(1, 72 / std::max(1, board_.clockMhz)); }

int64_t TimPeriph::cntOfPos(int64_t pos) const {
  int64_t a = arrActive;
  if (center()) return pos <= a ? pos : 2 * a - pos;
  return ((cr1 >> 4) & 1) ? a - pos : pos;
}

bool TimPeriph::downAtPos(int64_t pos) const {
  if (center()) return pos >= arrActive && arrActive > 0;
  return (cr1 >> 4) & 1;
}

int64_t TimPeriph::posOfCnt(int64_t count, bool down) const {
  int64_t a = arrActive;
  if (center()) return (down && count > 0 && count < a) ? 2 * a - count : count;
  return down ? a - count : count;
}

int64_t TimPeriph::posAt(int64_t t) const {
  int64_t c = cycle();
  if (counting() && c >= 1) return floorMod(originPos + floorDiv(t - originT, countT()), c);
  return originPos;
}

int64_t TimPeriph::timeAtPos(int64_t p, int64_t a) const {
  int64_t c = cycle();
  if (!counting() || p < 0 || p >= c) return kNever;
  int64_t ct = countT();
  int64_t h = floorDiv(a - originT, ct);
  int64_t k = h + 1 + floorMod(p - originPos - h - 1, c);
  return originT + k * ct;
}

int64_t TimPeriph::cntAt(int64_t t) {
  if (encoder()) return encAt(t);
  return cntOfPos(posAt(t)) & 0xFFFF;
}

bool TimPeriph::downAt(int64_t t) {
  if (encoder()) return encDown;
  return downAtPos(posAt(t));
}

void TimPeriph::rebase(int64_t t) {
  if (encoder()) return;
  if (counting()) {
    int64_t ct = countT();
    int64_t g = floorDiv(t - originT, ct);
    originPos = floorMod(originPos + g, cycle());
    originT += g * ct;
  }
  comparedT = t;
}

void TimPeriph::schedule() {
  if (!counting()) {
    nextUpdateT = kNever;
    return;
  }
  int64_t a = arrActive, rem;
  if (center()) rem = originPos < a ? a - originPos : 2 * a - originPos;
  else rem = a - originPos + 1;
  nextUpdateT = originT + countT() * std::max<int64_t>(rem, 1);
}

void TimPeriph::load() {
  pscActive = psc;
  arrActive = arr;
  for (int ch = 0; ch < 4; ++ch)
    if (ccs(ch) == 0) ccrActive[static_cast<size_t>(ch)] = ccr[static_cast<size_t>(ch)];
}

bool TimPeriph::pending() const {
  if (psc != pscActive) return true;
  if (((cr1 >> 7) & 1) && arr != arrActive) return true;
  for (int ch = 0; ch < 4; ++ch)
    if (ccr[static_cast<size_t>(ch)] != ccrActive[static_cast<size_t>(ch)]) return true;
  return false;
}

void TimPeriph::update(int64_t u, bool ug) {
  int64_t pos = ug ? 0 : posAt(u);
  // UDIS: the counter still wraps (or restarts on UG and a slave reset), but no update
  // event comes: the shadows keep their values, no UIF, and one-pulse mode does not stop.
  const bool event = !udis();
  const bool stop = event && ((cr1 >> 3) & 1) && !ug;
  // The output's last stretch before the stop, up to the wrap itself: once stopped, the
  // channels hold the level of the stopped count and logPwm no longer walks them.
  if (stop && board_.capture) logPwm(u);
  // A load that moves the duty or the period: the output up to the wrap is logged with the
  // shadows it ran on, or the next log would read the whole stretch with the new ones, its
  // edges depending on where the board happened to be asked.
  else if (event && board_.capture && pending()) logPwm(u - 1);
  const Shadows was{pscActive, arrActive, ccrActive, running};
  if (event) load();
  originT = u;
  originPos = center() && pos != 0 ? arrActive : 0;
  comparedT = u;
  if (event) {
    if (!(ug && ((cr1 >> 2) & 1))) sr |= 1;
    ++updates;
  }
  if (stop) {
    running = false;
    cr1 &= ~1u;
    if (board_.capture) holdPwm(u);
  }
  if (was.psc != pscActive || was.arr != arrActive || was.ccr != ccrActive || was.running != running) {
    before_ = was;
    shadowsMovedT = u;
  }
  schedule();
  // The stepper follows the PWM period, which the wrap starts whether or not it is an event.
  if (onUpdate) onUpdate(u);
}

void TimPeriph::swapShadows() {
  std::swap(before_.psc, pscActive);
  std::swap(before_.arr, arrActive);
  std::swap(before_.ccr, ccrActive);
  std::swap(before_.running, running);
}

void TimPeriph::holdPwm(int64_t u) {
  for (int ch = 0; ch < 4; ++ch) {
    auto &logT = pwmLogT[static_cast<size_t>(ch)];
    if (!logT) continue;
    logT.reset();
    const auto [port, pin] = chPin(ch);
    records_.assign(1, {u, levelAtPos(ch, originPos)});
    board_.captureEdges(port, pin, records_);
  }
  notePwmLogging();
}

int64_t TimPeriph::matchAfter(int ch, int64_t a) const {
  int64_t c = ccrActive[static_cast<size_t>(ch)], A = arrActive;
  if (A < c) return kNever;
  if (!center()) return ((cr1 >> 4) & 1) ? timeAtPos(A - c, a) : timeAtPos(c, a);
  uint32_t cms = (cr1 >> 5) & 3;
  int64_t m = kNever;
  if ((cms & 2) && c < A) m = std::min(m, timeAtPos(c, a));
  if ((cms & 1) && c > 0) m = std::min(m, timeAtPos(2 * A - c, a));
  return m;
}

void TimPeriph::compareUpTo(int64_t t) {
  if (comparedT >= t) return;
  if (counting())
    for (int ch = 0; ch < 4; ++ch)
      if (ccs(ch) == 0 && matchAfter(ch, comparedT) <= t) sr |= 2u << ch;
  comparedT = t;
}

void TimPeriph::advance(int64_t t) {
  // A stopped timer without tracked inputs has nothing due (starting it re-bases).
  if (!running && !icActive()) return;
  if (icActive()) {
    // Inputs on pins that timers drive are read from the pin log: bring the PWM records
    // up to t first (the board logs them only after every peripheral has advanced).
    if (board_.capture)
      for (int n = 1; n <= 4; ++n)
        if (TimPeriph *other = timOf(board_, n)) other->logPwm(t);
    for (int steps = 0; steps < 400'000;) {
      int best = -1;
      std::pair<int64_t, bool> edge{};
      for (int x = 0; x < 4; ++x) {
        if (!tiOn[static_cast<size_t>(x)]) continue;
        auto e = scanTi(x, t);
        if (e && (best < 0 || e->first < edge.first)) {
          best = x;
          edge = *e;
        }
      }
      if (best < 0) break;
      while (nextUpdateT < edge.first && steps < 400'000) {
        compareUpTo(nextUpdateT);
        update(nextUpdateT);
        ++steps;
      }
      compareUpTo(edge.first);
      onEdge(edge.first, best, edge.second);
      ++steps;
    }
  }
  if (t >= nextUpdateT) {
    // Without update events the preloads wait and one-pulse mode never stops the counter.
    const bool opm = ((cr1 >> 3) & 1) && !udis();
    if (!onUpdate && (!pending() || udis()) && !opm) {
      int64_t span = (center() ? int64_t{arrActive} : int64_t{arrActive} + 1) * countT();
      if (span > 0 && t - nextUpdateT > span) {
        int64_t k = (t - nextUpdateT) / span;
        compareUpTo(nextUpdateT + k * span - 1);
        nextUpdateT += k * span;
        if (!udis()) {
          updates += k;
          sr |= 1;
        }
      }
    }
    for (int i = 0; i < 200'000 && t >= nextUpdateT; ++i) {
      compareUpTo(nextUpdateT);
      update(nextUpdateT);
    }
  }
  compareUpTo(t);
  noteQuiet();
  if (icActive()) lookAhead(t);
}

void TimPeriph::noteQuiet() {
  // The first update and the first match after comparedT: until then an advance only
  // moves comparedT (matches after a tick do not depend on the tick while none falls
  // in between).
  int64_t q = nextUpdateT;
  if (counting())
    for (int ch = 0; ch < 4; ++ch)
      if (ccs(ch) == 0) q = std::min(q, matchAfter(ch, comparedT));
  quietUntil_ = q;
  quietFrom_ = comparedT;
  quietKey_ = quietKey();
  quietValid_ = true;
}

int64_t TimPeriph::nextEvent() const {
  if (!running && !icActive()) return kNever;
  int64_t e = (((dier & 1) && !udis()) || onUpdate) ? nextUpdateT : kNever;
  if (encoder()) return e;
  for (int ch = 0; ch < 4; ++ch)
    if (ccs(ch) == 0 && ((dier >> (ch + 1)) & 1)) e = std::min(e, matchAfter(ch, board_.time));
  if (icActive() && (dier & 0x5F)) e = std::min(e, ahead());
  return e;
}

std::optional<int> TimPeriph::irq() const {
  if (number == 1) {
    if ((dier & 1) && (sr & 1)) return 25;
    return std::nullopt;
  }
  if (dier & sr & 0x5F) return 26 + number;
  return std::nullopt;
}

void TimPeriph::irqs(IrqList &out) const {
  if (!(dier & sr)) return;
  if (auto n = irq()) out.add(*n);
  if (number != 1) return;
  if ((dier >> 6) & 1 && (sr >> 6) & 1) out.add(26);
  if (dier & sr & 0x1E) out.add(27);
}

// ---------------------------------------------------------------------------
// Registers

uint32_t TimPeriph::read(uint32_t off) {
  int64_t now = board_.time;
  switch (off) {
    case 0x00: {
      bool dir = encoder() ? dirNow() : downAt(now);
      return (cr1 & ~0x10u) | (dir ? 0x10u : 0u);
    }
    case 0x04: return cr2;
    case 0x08: return smcr;
    case 0x0C: return dier;
    case 0x10: return sr;
    case 0x14: return 0;
    case 0x18: return ccmr1;
    case 0x1C: return ccmr2;
    case 0x20: return ccer;
    case 0x24:
      if (encoder()) {
        if (running) encReady(true);
        return static_cast<uint32_t>(encAt(now));
      }
      return static_cast<uint32_t>(cntAt(now));
    case 0x28: return psc;
    case 0x2C: return arr;
    case 0x30: return rcr;
    case 0x34: case 0x38: case 0x3C: case 0x40: {
      int ch = static_cast<int>((off - 0x34) / 4);
      if (ccs(ch) != 0) sr &= ~(2u << ch);
      return ccr[static_cast<size_t>(ch)];
    }
    case 0x44: return bdtr;
    default: return 0;
  }
}

bool TimPeriph::readCount(uint32_t off, ReadCount &out) const {
  if (off != 0x24 || !counting() || arrActive > 0xFFFF || originPos < 0 || originPos >= cycle()) return false;
  // Up to the next update the position only grows from originPos: no wrap and no turn
  // (centre-aligned, the update comes at the top and at the bottom).
  const int64_t a = arrActive;
  const bool down = center() ? originPos >= a : ((cr1 >> 4) & 1) != 0;
  out.start = cntOfPos(originPos);
  out.t0 = originT;
  out.num = 1;
  out.den = countT();
  out.dir = down ? -1 : 1;
  return true;
}

bool TimPeriph::writeChangesNothing(uint32_t off, uint32_t v) const {
  if (off < 0x34 || off > 0x40 || (off & 3)) return false;
  const int ch = static_cast<int>((off - 0x34) / 4);
  if (ccs(ch) != 0) return true;
  const auto i = static_cast<size_t>(ch);
  const uint32_t ocpe = ((ch < 2 ? ccmr1 : ccmr2) >> (8 * (ch & 1) + 3)) & 1;
  return ccr[i] == (v & 0xFFFF) && (ocpe || ccrActive[i] == (v & 0xFFFF));
}

void TimPeriph::writeCr1(uint32_t v, int64_t now) {
  encRebase(now);
  rebase(now);
  int64_t cnt = cntAt(now);
  bool dir = downAt(now);
  uint32_t old = cr1;
  v &= 0xFFFF;
  bool oldCenter = ((old >> 5) & 3) != 0, newCenter = ((v >> 5) & 3) != 0;
  if (oldCenter && newCenter) v = (v & ~0x10u) | (old & 0x10u);
  cr1 = v;
  bool changed = ((old ^ v) & 0x70u) != 0;
  if (!encoder() && changed) {
    // The count stays; centre-aligned the half comes from the noted direction, edge-aligned
    // the direction is the one just written.
    bool d = center() ? dir : ((v >> 4) & 1) != 0;
    int64_t p = posOfCnt(cnt, d), c = cycle();
    originPos = c > 0 ? floorMod(p, c) : p;
  }
  if (!(old & 1) && (v & 1)) {
    running = true;
    originT = comparedT = now;
    if (!encoder()) {
      schedule();
      if (onUpdate) onUpdate(now);
    } else {
      encRebase(now);
      encReady(true);
    }
  } else if ((old & 1) && !(v & 1)) {
    running = false;
  }
  schedule();
  invalidate();
}

void TimPeriph::write(uint32_t off, uint32_t v) {
  int64_t now = board_.time;
  switch (off) {
    case 0x00: writeCr1(v, now); break;
    case 0x04: cr2 = v & 0xFFFF; break;
    case 0x08: writeSmcr(v & 0xFFFF, now); break;
    case 0x0C:
      dier = v & 0xFFFF;
      invalidate();
      break;
    case 0x10: sr &= v; break;
    case 0x14:
      if (v & 1) {
        if (!encoder()) {
          compareUpTo(now);
          update(now, true);
        } else {
          if (!udis()) load();
          encBase = 0;
          if (quad) encQ0 = q(now);
        }
      }
      for (int ch = 0; ch < 4; ++ch) {
        if (!((v >> (ch + 1)) & 1)) continue;
        if (ccs(ch) != 0 && ccEnabled(ch)) capture(ch, now);
        sr |= 2u << ch;
      }
      if ((v >> 6) & 1) sr |= 1u << 6;
      break;
    case 0x18:
      encRebase(now);
      ccmr1 = v & 0xFFFF;
      icSync(now);
      checkInputs();
      break;
    case 0x1C:
      ccmr2 = v & 0xFFFF;
      icSync(now);
      checkInputs();
      break;
    case 0x20:
      encRebase(now);
      ccer = v & 0xFFFF;
      icSync(now);
      checkInputs();
      break;
    case 0x24:
      v &= 0xFFFF;
      if (encoder()) {
        encBase = v;
        if (quad) encQ0 = q(now);
        break;
      }
      {
        rebase(now);
        int64_t p = posOfCnt(v, downAt(now)), c = cycle();
        originPos = c > 0 ? floorMod(p, c) : p;
        originT = comparedT = now;
        schedule();
      }
      break;
    case 0x28: psc = v & 0xFFFF; break;
    case 0x2C: {
      encRebase(now);
      rebase(now);
      int64_t cnt = cntAt(now);
      bool dir = downAt(now);
      arr = v & 0xFFFF;
      if (!((cr1 >> 7) & 1)) {
        arrActive = arr;
        if (!encoder()) {
          int64_t p = posOfCnt(cnt, dir), c = cycle();
          originPos = c > 0 ? floorMod(p, c) : p;
        }
      }
      schedule();
      break;
    }
    case 0x30:
      rcr = v & 0xFF;
      if (rcr)
        hintOnce(name + "-rcr",
                 name + ": счётчик повторений RCR лаборатория не моделирует — событие обновления идёт на каждом "
                        "переполнении",
                 name + ": the repetition counter RCR is not modelled — an update event comes on every overflow");
      break;
    case 0x34: case 0x38: case 0x3C: case 0x40: {
      int ch = static_cast<int>((off - 0x34) / 4);
      if (ccs(ch) != 0) break;
      ccr[static_cast<size_t>(ch)] = v & 0xFFFF;
      uint32_t ocpe = ((ch < 2 ? ccmr1 : ccmr2) >> (8 * (ch & 1) + 3)) & 1;
      if (!ocpe) ccrActive[static_cast<size_t>(ch)] = v & 0xFFFF;
      break;
    }
    case 0x44: bdtr = v & 0xFFFF; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// PWM output

bool TimPeriph::pwmActive(int ch, bool warn) {
  if (!ccOut(ch) || !ccEnabled(ch)) return false;
  uint32_t m = ocm(ch);
  if (m == 0) return false;
  // Channel digits for the hints, made only when one is given.
  auto k = [ch] { return std::string(1, static_cast<char>('1' + ch)); };
  auto i = [ch] { return std::string(1, static_cast<char>('0' + ch)); };
  if (m == 6 || m == 7) {
    if (number == 1 && !((bdtr >> 15) & 1)) {
      if (warn)
        hintOnce("TIM1-moe",
                 "TIM1 — расширенный таймер: без бита MOE в BDTR выходы каналов отключены, ШИМ на вывод не выходит. "
                 "TIM1->BDTR |= TIM_BDTR_MOE",
                 "TIM1 is an advanced timer: without MOE in BDTR the channel outputs are off and no PWM reaches the "
                 "pin. TIM1->BDTR |= TIM_BDTR_MOE");
      return false;
    }
    auto [port, pin] = chPin(ch);
    if (!board_.pinAfOut(port, pin)) {
      if (warn && board_.wantsHint(name + "-af" + i())) {
        std::string P = pinName(port * 16 + pin);
        if (!board_.clocked(port)) {
          auto [ru, en] = board_.unclockedPinText(port, pin);
          hintOnce(name + "-af" + i(), name + " CH" + k() + " включён, но " + ru,
                   name + " CH" + k() + " is enabled but " + en);
        }
        hintOnce(name + "-af" + i(),
                 name + " CH" + k() + " включён, но " + P +
                     " не в режиме альтернативной функции — ШИМ на вывод не выходит. Нужен полубайт 0xB (AF push-pull "
                     "50 МГц)",
                 name + " CH" + k() + " is enabled but " + P +
                     " is not in alternate-function mode — the PWM never reaches the pin. Use nibble 0xB (AF push-pull "
                     "50 MHz)");
      }
      return false;
    }
    return running && !encoder();
  }
  if (m != 0 && warn && board_.wantsHint(name + "-ocm" + i()))
    hintOnce(name + "-ocm" + i(),
             name + " CH" + k() + ": OC" + k() + "M = " + bits3(m) +
                 " — на выводе лаборатория показывает только ШИМ 1/2 (110/111); флаг совпадения CC" + k() + "IF ставится",
             name + " CH" + k() + ": OC" + k() + "M = " + bits3(m) + " — the lab shows only PWM 1/2 (110/111) on the pin; the CC" +
                 k() + "IF match flag is set");
  return false;
}

bool TimPeriph::levelAtPos(int ch, int64_t pos) const {
  int64_t cnt = cntOfPos(pos), c = ccrActive[static_cast<size_t>(ch)];
  bool active = downAtPos(pos) ? cnt <= c : cnt < c;
  if (ocm(ch) == 7) active = !active;
  if (ccPol(ch)) active = !active;
  return active;
}

void TimPeriph::logPwm(int64_t t) {
  if (!(ccer & 0x1111) && !pwmLogT[0] && !pwmLogT[1] && !pwmLogT[2] && !pwmLogT[3]) return;
  // The next level change found for a channel stays the next one while the time base
  // holds; the board logs on every register access, mostly with no change due.
  if (!keyIs(pwmKey_)) {
    pwmKey_ = quietKey();
    pwmNextValid_.fill(false);
  }
  // Input capture enables CCxE too: with no output channel that could be active and none
  // being logged there is nothing to look at (the timer is read on every poll).
  if (!pwmLogT[0] && !pwmLogT[1] && !pwmLogT[2] && !pwmLogT[3]) {
    bool any = false;
    for (int ch = 0; ch < 4 && !any; ++ch) any = ccEnabled(ch) && ccOut(ch) && ocm(ch) != 0;
    if (!any) return;
  }
  for (int ch = 0; ch < 4; ++ch) {
    auto &logT = pwmLogT[static_cast<size_t>(ch)];
    if (!pwmActive(ch) || arrActive == 0) {
      logT.reset();
      continue;
    }
    if (logT && *logT > t) continue;  // logged past t already
    int64_t from = logT.value_or(t);
    if (t - from > kPwmWindow) from = t - kPwmWindow;
    logT = t;
    records_.clear();
    auto ci = static_cast<size_t>(ch);
    if (from == t) {
      records_.push_back({t, levelAtPos(ch, posAt(t))});
    } else if (pwmNextValid_[ci] && from >= pwmFrom_[ci] && t < pwmNext_[ci]) {
      continue;  // no change in (from, t]: nothing to log
    } else {
      int64_t c = ccrActive[static_cast<size_t>(ch)], A = arrActive, cyc = cycle();
      int64_t cand[9] = {0, c, c + 1, A, A + 1, A - c, A - c + 1, 2 * A - c, 2 * A - c + 1};
      std::sort(std::begin(cand), std::end(cand));
      int64_t ps[9];
      int np = 0;
      for (int64_t p : cand)
        if (p >= 0 && p < cyc && (np == 0 || ps[np - 1] != p)) ps[np++] = p;
      pwmNextValid_[ci] = false;
      // Each candidate comes round once a cycle, so one cycle of them from `from`, shifted by
      // whole cycles, gives every record up to t in order; the window bounds the loop. A long
      // catch-up of a fast PWM hands its records over in parts and loses none of them.
      std::pair<int64_t, int64_t> round[9];  // (tick, position), ties to the smaller position
      for (int i = 0; i < np; ++i) round[i] = {timeAtPos(ps[i], from), ps[i]};
      std::sort(round, round + np);
      const int64_t span = cyc * countT();
      if (np > 0 && logTail(ch, round, np, span, t)) continue;
      for (int64_t j = 0;; ++j) {
        if (records_.size() >= 100'000) {
          auto [port, pin] = chPin(ch);
          board_.captureEdges(port, pin, records_);
          records_.clear();
        }
        const auto [first, p] = np > 0 ? round[j % np] : std::pair<int64_t, int64_t>{kNever, 0};
        const int64_t e = first == kNever ? kNever : first + j / np * span;
        if (e > t) {
          // The first candidate after `from`: no change before it.
          pwmNextValid_[ci] = true;
          pwmFrom_[ci] = from;
          pwmNext_[ci] = e;
          break;
        }
        records_.push_back({e, levelAtPos(ch, p)});
        from = e;
      }
    }
    auto [port, pin] = chPin(ch);
    board_.captureEdges(port, pin, records_);
  }
  notePwmLogging();
}

bool TimPeriph::logTail(int ch, const std::pair<int64_t, int64_t> *round, int np, int64_t span, int64_t t) {
  const auto [port, pin] = chPin(ch);
  if (!board_.capture) return false;
  EdgeLog &L = board_.capture->logs[static_cast<size_t>(port * 16 + pin)];
  if (!L.times.empty() && L.times.back() >= round[0].first) return false;
  // Record j comes at round[j mod np] plus j / np cycles; those at or before t are logged.
  int64_t count[9], records = 0;
  for (int i = 0; i < np; ++i) {
    count[i] = round[i].first <= t ? (t - round[i].first) / span + 1 : 0;
    records += count[i];
  }
  if (records < static_cast<int64_t>(EdgeLog::kCap)) return false;
  // A record changes the level where its candidate's level differs from the one before it.
  bool level[9], change[9];
  for (int i = 0; i < np; ++i) level[i] = levelAtPos(ch, round[i].second);
  for (int i = 0; i < np; ++i) change[i] = level[i] != level[(i + np - 1) % np];
  const bool first = level[0] != L.last();
  const auto at = [&](int64_t j) { return round[j % np].first + j / np * span; };
  const int drive = static_cast<int>(board_.ports[port].mode(pin));
  const auto ci = static_cast<size_t>(ch);
  pwmNextValid_[ci] = true;
  pwmFrom_[ci] = at(records - 1);
  pwmNext_[ci] = at(records);
  tail_.clear();
  if (port == 0 && pin == 8 && board_.nodes && board_.nodes->followsPa8()) {
    // A source that follows PA8 reads every change as the log fills: the changes go in
    // order, a block at a time between the fills.
    ScopeNodes &nodes = *board_.nodes;
    auto full = [&] { nodes.pa8Full(board_, L.lastTime()); };
    if (first) tail_.push_back({at(0), level[0]});
    int which[9], nw = 0;
    for (int i = 0; i < np; ++i)
      if (change[i]) which[nw++] = i;
    int64_t cycleT = 0;
    for (int64_t base = 0; base < records; base += np, cycleT += span)
      for (int w = 0; w < nw; ++w) {
        const int i = which[w];
        const int64_t j = base + i;
        if (j == 0) continue;
        if (j >= records) break;
        tail_.push_back({round[i].first + cycleT, level[i]});
        if (tail_.size() == EdgeLog::kDrop) {
          L.addChanges(tail_.data(), tail_.size(), drive, full);
          tail_.clear();
        }
      }
    L.addChanges(tail_.data(), tail_.size(), drive, full);
    return true;
  }
  int64_t changes = first ? 1 : 0;
  for (int i = 0; i < np; ++i)
    if (change[i]) changes += count[i] - (i == 0 ? 1 : 0);
  int64_t drops = 0;
  const size_t kept = EdgeLog::keptAfter(L.size(), changes, drops);
  if (drops * static_cast<int64_t>(EdgeLog::kDrop) < static_cast<int64_t>(L.size())) {
    // Some of the present entries stay: the changes go in order.
    if (first) tail_.push_back({at(0), level[0]});
    for (int64_t j = 1; j < records; ++j)
      if (change[j % np]) tail_.push_back({at(j), level[j % np]});
    L.addChanges(tail_.data(), tail_.size(), drive, [] {});
    return true;
  }
  // Only the changes the log keeps are made, from the last record back.
  for (int64_t j = records - 1; j >= 0 && tail_.size() < kept; --j) {
    const auto i = static_cast<size_t>(j % np);
    if (j == 0 ? first : change[i]) tail_.push_back({at(j), level[i]});
  }
  std::reverse(tail_.begin(), tail_.end());
  L.takeTail(changes, tail_, drive);
  return true;
}

int64_t TimPeriph::pulseT() const {
  // The high time of the pin: PWM mode 2 and CC1P each swap the active and the idle part.
  const int64_t active = activeCounts();
  const bool inverted = (ocm(0) == 7) != ccPol(0);
  return (inverted ? cycle() - active : active) * countT();
}

int64_t TimPeriph::activeCounts() const {
  int64_t c = ccrActive[0], A = arrActive;
  if (center()) return std::clamp<int64_t>(c, 0, A) * 2;
  if (!((cr1 >> 4) & 1)) return std::clamp<int64_t>(c, 0, A + 1);
  return c < A ? c + 1 : A + 1;
}

std::optional<double> TimPeriph::duty() {
  int64_t cyc = cycle();
  if (!pwmActive(0) || cyc <= 0) return std::nullopt;
  double x = static_cast<double>(activeCounts()) / static_cast<double>(cyc);
  if (ocm(0) == 7) x = 1 - x;
  if (ccPol(0)) x = 1 - x;
  return x;
}

double TimPeriph::pwmHz() const {
  if (!running || encoder() || arrActive == 0) return 0;
  return 72'000'000.0 / static_cast<double>(periodT());
}

std::optional<bool> TimPeriph::pwmLevel(int64_t t) {
  if (!pwmActive(0)) return std::nullopt;
  return levelAtPos(0, posAt(t));
}

// ---------------------------------------------------------------------------
// Inputs: capture, filters, slave reset and the look-ahead

int TimPeriph::inputOf(int ch) const {
  switch (ccs(ch)) {
    case 1: return ch;
    case 2: return ch ^ 1;
    default: return -1;
  }
}

int64_t TimPeriph::filterOf(int x) const {
  // ICxF shares its bits with OCxM: a channel set up as an output has no input filter.
  if (ccs(x) == 0) return 0;
  uint32_t f = ((x < 2 ? ccmr1 : ccmr2) >> (8 * (x & 1) + 4)) & 15;
  if (f == 0) return 0;
  static const int64_t dtsOf[4] = {1, 2, 4, 4};
  int64_t dts = f >= 4 ? dtsOf[(cr1 >> 8) & 3] : 1;
  return int64_t{kFilter[f].n} * kFilter[f].divider * dts * tpc();
}

TimInput TimPeriph::src(int x) const {
  auto [port, pin] = chPin(x);
  return board_.timInput(port, pin, name, x);
}

bool TimPeriph::tiNeeded(int x) const {
  if (encoder()) return false;
  for (int ch = 0; ch < 4; ++ch)
    if (ccEnabled(ch) && inputOf(ch) == x) return true;
  if ((smcr & 7) == 4) {
    uint32_t ts = (smcr >> 4) & 7;
    if ((ts == 4 || ts == 5) && x == 0) return true;
    if (ts == 6 && x == 1) return true;
  }
  return false;
}

void TimPeriph::icSync(int64_t now) {
  for (int x = 0; x < 4; ++x) {
    auto i = static_cast<size_t>(x);
    bool need = tiNeeded(x);
    if (need && (!tiOn[i] || tiT[i] < now)) {
      tiLevel[i] = src(x).level(now);
      tiT[i] = now;
      tiPending[i].reset();
      genIn_[i] = false;
      hookIn_[i] = false;
      restIn_[i] = restNone;
      deviceIn_[i] = false;
    }
    tiOn[i] = need;
  }
  for (int ch = 0; ch < 4; ++ch)
    if (!ccEnabled(ch)) icCount[static_cast<size_t>(ch)] = 0;
  invalidate();
}

std::optional<int64_t> TimPeriph::firstDiff(const TimInput &in, int64_t from, int64_t to, bool level) const {
  // A model brought to the board's time after the timer may have changed the line at the very
  // tick the timer last looked: the edge is there.
  if (in.kind == TimInput::Kind::device && from <= to && in.level(from) != level) return from;
  if (from >= to) return std::nullopt;
  if (in.kind == TimInput::Kind::log) {
    const EdgeLog &L = *in.log;
    if (L.levelAt(static_cast<double>(from)) != level) return from + 1;
    auto it = std::upper_bound(L.times.begin(), L.times.end(), from);
    for (; it != L.times.end() && *it <= to; ++it)
      if (L.levels[static_cast<size_t>(it - L.times.begin())] != level) return *it;
    return std::nullopt;
  }
  if (in.isConstant()) return in.value != level ? std::optional<int64_t>(from + 1) : std::nullopt;
  if (in.kind == TimInput::Kind::hook && in.board->inputHook && in.board->inputScan) {
    std::optional<int64_t> found;
    if (in.board->inputScan(in.port, in.pin, from, to, level, in.step, found)) return found;
  }
  auto read = [&in](int64_t t) { return in.level(t); };
  if (in.kind == TimInput::Kind::device && !board_.exactSteps) {
    // The device lists its line's changes ahead: no probing between them.
    return firstLevelChangeHolding(from, to, level, in.step, read, [&in](int64_t t) {
      return in.device->lineNextChange(in.port, in.pin, t) - 1;
    });
  }
  if (in.kind == TimInput::Kind::gen && !board_.exactSteps) {
    // The generator's plateaus are known in closed form: no probing across them.
    const GenChannel &g = board_.gen.channels[static_cast<size_t>(in.channel)];
    return firstLevelChangeHolding(from, to, level, in.step, read, [&g](int64_t t) { return g.levelHoldsThrough(t); });
  }
  return firstLevelChange(from, to, level, in.step, read);
}

std::optional<int64_t> TimPeriph::firstDiffOf(int x, const TimInput &in, int64_t from, int64_t to, bool level) const {
  if (in.kind != TimInput::Kind::gen && in.kind != TimInput::Kind::noise) return firstDiff(in, from, to, level);
  if (from >= to) return std::nullopt;
  ScanMemo &m = memo_[static_cast<size_t>(x)][level ? 1 : 0];
  const GenChannel *g = in.kind == TimInput::Kind::gen ? &board_.gen.channels[static_cast<size_t>(in.channel)] : nullptr;
  bool usable = m.valid && m.kind == in.kind && m.channel == in.channel && m.step == in.step && m.from <= from &&
                (!g || sameGen(m, *g));
  if (usable && m.found && from < *m.found) return *m.found <= to ? m.found : std::nullopt;
  if (usable && !m.found && from <= m.to) {
    if (to <= m.to) return std::nullopt;
    m.found = firstDiff(in, m.to, to, level);
    m.to = m.found ? *m.found : to;
    return m.found;
  }
  std::optional<int64_t> p = firstDiff(in, from, to, level);
  m.valid = true;
  m.kind = in.kind;
  m.channel = in.channel;
  m.step = in.step;
  m.from = from;
  m.to = p ? *p : to;
  m.found = p;
  if (g) {
    m.gen = *g;
    std::memcpy(m.genBytes.data(), static_cast<const void *>(g), sizeof(GenChannel));
  }
  return p;
}

std::optional<std::pair<int64_t, bool>> TimPeriph::scanTi(int x, int64_t t) {
  auto i = static_cast<size_t>(x);
  if (tiPending[i]) {
    if (tiPending[i]->first <= t) return tiPending[i];
    return std::nullopt;
  }
  TimInput in = src(x);
  noteGenInput(x, in);
  int64_t f = filterOf(x);
  bool level = tiLevel[i];
  int64_t c = tiT[i];
  std::optional<int64_t> p;
  int pass = 0;
  for (; pass < 100'000; ++pass) {
    p = firstDiffOf(x, in, c, t, level);
    if (!p) {
      tiT[i] = t;
      return std::nullopt;
    }
    if (f == 0) {
      tiT[i] = *p - 1;
      tiPending[i] = std::make_pair(*p, !level);
      return tiPending[i];
    }
    auto r = firstDiffOf(x, in, *p, std::min(*p + f, t), !level);
    if (!r) break;
    c = *r;
  }
  if (pass >= 100'000) return std::nullopt;
  tiT[i] = *p - 1;
  if (t >= *p + f) {
    tiPending[i] = std::make_pair(*p + f, !level);
    return tiPending[i];
  }
  return std::nullopt;
}

std::optional<int64_t> TimPeriph::peek(int x, int64_t horizon) const {
  auto i = static_cast<size_t>(x);
  TimInput in = src(x);
  if (!in.lookAhead) return std::nullopt;
  int64_t f = filterOf(x);
  bool level = tiLevel[i];
  int64_t c = tiT[i];
  for (int pass = 0; pass < 1'000; ++pass) {
    auto p = firstDiffOf(x, in, c, horizon, level);
    if (!p) return std::nullopt;
    if (f == 0) return *p;
    auto r = firstDiffOf(x, in, *p, *p + f, !level);
    if (!r) return *p + f;
    c = *r;
  }
  return std::nullopt;
}

void TimPeriph::noteGenInput(int x, const TimInput &in) {
  auto i = static_cast<size_t>(x);
  genIn_[i] = in.kind == TimInput::Kind::gen;
  hookIn_[i] = in.kind == TimInput::Kind::hook;
  timedIn_[i] = in.kind == TimInput::Kind::timed && in.timed;
  timedSrc_[i] = timedIn_[i] ? in.timed : nullptr;
  timedExt_[i] = timedIn_[i] ? board_.ext.get() : nullptr;
  deviceIn_[i] = in.kind == TimInput::Kind::device;
  deviceSrc_[i] = deviceIn_[i] ? in.device : nullptr;
  auto [port, pin] = chPin(x);
  const uint32_t nib = board_.ports[static_cast<size_t>(port)].nibble(pin);
  const bool constant = in.kind == TimInput::Kind::constant;
  restIn_[i] = in.kind == TimInput::Kind::noise                  ? restFloating
               : constant && board_.heldRecessive(port, pin)     ? restHeld
               : constant && nib == 0x8                          ? restPulled
                                                                 : restNone;
  if (!genIn_[i] && !hookIn_[i] && !timedIn_[i] && !restIn_[i] && !deviceIn_[i]) return;
  inNibble_[i] = nib;
}

bool TimPeriph::sameGen(ScanMemo &m, const GenChannel &g) {
  // Byte for byte the same settings behave the same; the gate records live outside the
  // object. Anything else (padding, a −0 for a 0) is left to the comparison proper.
  if (std::memcmp(m.genBytes.data(), static_cast<const void *>(&g), sizeof(GenChannel)) == 0 &&
      g.gateTimes == m.gen.gateTimes && g.gateLevels == m.gen.gateLevels)
    return true;
  if (!(m.gen == g)) return false;
  std::memcpy(m.genBytes.data(), static_cast<const void *>(&g), sizeof(GenChannel));
  return true;
}

int64_t TimPeriph::genQuietUntil(int x) const {
  auto i = static_cast<size_t>(x);
  if (!genIn_[i]) return 0;
  auto [port, pin] = chPin(x);
  if (!board_.clocked(port) || board_.ports[static_cast<size_t>(port)].nibble(pin) != inNibble_[i]) return 0;
  ScanMemo &m = memo_[i][tiLevel[i] ? 1 : 0];
  if (!m.valid || m.kind != TimInput::Kind::gen || m.from > tiT[i]) return 0;
  if (!sameGen(m, board_.gen.channels[static_cast<size_t>(m.channel)])) return 0;
  // firstDiffOf's own answers from the memo: the known first change, or no change up to
  // the end of the search.
  if (m.found) return tiT[i] < *m.found ? *m.found : 0;
  return tiT[i] <= m.to ? m.to + 1 : 0;
}

int64_t TimPeriph::hookQuietUntil(int x) const {
  auto i = static_cast<size_t>(x);
  if (!hookIn_[i] || !board_.inputQuiet) return 0;
  auto [port, pin] = chPin(x);
  if (!board_.clocked(port) || board_.ports[static_cast<size_t>(port)].nibble(pin) != inNibble_[i]) return 0;
  // scanTi from tiT would read only ticks after it, and src() the board's present one.
  return board_.inputQuiet(port, pin, tiT[i], tiLevel[i]);
}

int64_t TimPeriph::restQuietUntil(int x) const {
  auto i = static_cast<size_t>(x);
  auto [port, pin] = chPin(x);
  const GpioPort &g = board_.ports[static_cast<size_t>(port)];
  if (!board_.clocked(port) || g.nibble(pin) != inNibble_[i]) return 0;
  if (restIn_[i] == restHeld) return board_.heldRecessive(port, pin) && tiLevel[i] ? kNever : 0;
  if (!board_.undrivenPin(port, pin)) return 0;
  // scanTi from tiT reads the level after it: the pull itself, or the noise slot by slot.
  if (restIn_[i] == restPulled) return g.odrBit(pin) == tiLevel[i] ? kNever : 0;
  if (Board::floatingNoise(tiT[i]) != tiLevel[i]) return 0;
  constexpr int64_t kSlot = Board::kNoiseSlotT;
  int64_t b = (base::floorDiv(tiT[i], kSlot) + 1) * kSlot;
  for (int k = 0; k < 64 && Board::floatingNoise(b) == tiLevel[i]; ++k) b += kSlot;
  return b;
}

int64_t TimPeriph::timedQuietUntil(int x) const {
  auto i = static_cast<size_t>(x);
  if (!timedIn_[i] || board_.inputHook || timedExt_[i] != board_.ext.get()) return 0;
  auto [port, pin] = chPin(x);
  if (!board_.clocked(port) || board_.ports[static_cast<size_t>(port)].nibble(pin) != inNibble_[i]) return 0;
  // scanTi from tiT reads the model's level after it: none differs before its next change.
  TimedPins *tp = timedSrc_[i];
  const auto l = tp->levelAt(port, pin, tiT[i]);
  if (!l || *l != tiLevel[i]) return 0;
  return tp->nextChange(port, pin, tiT[i]);
}

int64_t TimPeriph::deviceQuietUntil(int x) const {
  auto i = static_cast<size_t>(x);
  if (!deviceIn_[i] || board_.inputHook) return 0;
  auto [port, pin] = chPin(x);
  if (!board_.clocked(port) || board_.ports[static_cast<size_t>(port)].nibble(pin) != inNibble_[i]) return 0;
  // An open-drain output the program may pull low again: only while let go is it the device's.
  const GpioPort &g = board_.ports[static_cast<size_t>(port)];
  if (g.mode(pin) != 0 && !g.odrBit(pin)) return 0;
  // scanTi from tiT reads the device's line after it: none differs before its next change.
  const DeviceLine *d = deviceSrc_[i];
  if (d->lineLevel(port, pin, tiT[i]) != tiLevel[i]) return 0;
  return d->lineNextChange(port, pin, tiT[i]);
}

bool TimPeriph::inputsQuietAt(int64_t t) const {
  if (board_.exactSteps) return false;
  // With an input hook, every input must be one its owner vouches for.
  const bool hook = static_cast<bool>(board_.inputHook);
  for (size_t i = 0; i < 4; ++i) {
    if (!tiOn[i]) continue;
    if (tiPending[i]) {
      if (tiPending[i]->first <= t) return false;
      continue;
    }
    if (inputQuietUntil(static_cast<int>(i), hook) <= t) return false;
  }
  return true;
}

int64_t TimPeriph::quietUntil(int64_t t) const {
  if (!quietAt(t)) return t;
  int64_t h = running ? quietUntil_ : kNever;
  if (!icActive()) return h;
  const bool hook = static_cast<bool>(board_.inputHook);
  for (size_t i = 0; i < 4; ++i) {
    if (!tiOn[i]) continue;
    h = std::min(h, tiPending[i] ? tiPending[i]->first : inputQuietUntil(static_cast<int>(i), hook));
  }
  return h > t ? h : t;
}

void TimPeriph::lookAhead(int64_t t) {
  // A generator on an input is a pure function of time: search on to its next edge now,
  // so that the polls before it find the timer quiet.
  constexpr int64_t kLook = 1'440'000;
  if (board_.exactSteps) return;
  for (int x = 0; x < 4; ++x) {
    auto i = static_cast<size_t>(x);
    if (!tiOn[i] || tiPending[i] || !genIn_[i] || genQuietUntil(x) > t + 1) continue;
    TimInput in = src(x);
    noteGenInput(x, in);
    if (in.kind == TimInput::Kind::gen) firstDiffOf(x, in, tiT[i], t + kLook, tiLevel[i]);
  }
}

int64_t TimPeriph::ahead() const {
  int64_t now = board_.time;
  const int64_t horizon = now + 1'440'000;
  // Each input is searched up to the timers' reach or its source's, whichever is nearer.
  std::array<int64_t, 4> reach;
  int64_t nearest = horizon;
  // A wired device's frames added since move what lies ahead.
  uint64_t rev = 0;
  for (int x = 0; x < 4; ++x) {
    auto i = static_cast<size_t>(x);
    reach[i] = horizon;
    if (!tiOn[i]) continue;
    if (const DeviceLine *d = board_.lineDevice(chPin(x).first, chPin(x).second)) rev += d->lineRev();
    if (!board_.inputReach) continue;
    const TimInput in = src(x);
    if (in.kind == TimInput::Kind::hook) reach[i] = std::clamp(board_.inputReach(in.port, in.pin, now), now + 1, horizon);
    nearest = std::min(nearest, reach[i]);
  }
  std::array<int64_t, 13> key{tiT[0], tiT[1], tiT[2], tiT[3], ccmr1, ccmr2, ccer, smcr, dier, floorDiv(now, 1'440'000),
                              (tiOn[0] ? 1 : 0) | (tiOn[1] ? 2 : 0) | (tiOn[2] ? 4 : 0) | (tiOn[3] ? 8 : 0), nearest,
                              static_cast<int64_t>(rev)};
  if (aheadValid_ && key == aheadKey_) return aheadT_;
  int64_t best = kNever, searched = kNever;
  bool any = false;
  for (int x = 0; x < 4; ++x) {
    auto i = static_cast<size_t>(x);
    if (!tiOn[i]) continue;
    if (!src(x).lookAhead) continue;
    any = true;
    if (tiPending[i]) {
      best = std::min(best, tiPending[i]->first);
      continue;
    }
    if (auto e = peek(x, reach[i]))
      best = std::min(best, *e);
    else if (reach[i] < horizon)
      searched = std::min(searched, reach[i]);  // nothing known past it
  }
  if (any && best == kNever) best = horizon;
  best = std::min(best, searched);
  aheadKey_ = key;
  aheadValid_ = true;
  aheadT_ = best;
  return best;
}

void TimPeriph::capture(int ch, int64_t e) {
  auto i = static_cast<size_t>(ch);
  uint32_t value = encoder() ? static_cast<uint32_t>(encAt(e)) : static_cast<uint32_t>(cntOfPos(posAt(e)) & 0xFFFF);
  if ((sr >> (ch + 1)) & 1) sr |= 1u << (9 + ch);
  ccr[i] = ccrActive[i] = value;
  sr |= 2u << ch;
  ++captures;
}

void TimPeriph::onEdge(int64_t e, int x, bool v) {
  auto xi = static_cast<size_t>(x);
  tiT[xi] = e;
  tiLevel[xi] = v;
  tiPending[xi].reset();
  invalidate();
  for (int ch = 0; ch < 4; ++ch) {
    if (!ccEnabled(ch) || inputOf(ch) != x) continue;
    if (v == ccPol(ch)) continue;  // CCxP = 0 counts rising edges, 1 falling ones
    auto i = static_cast<size_t>(ch);
    ++icCount[i];
    if (icCount[i] % (int64_t{1} << icpsc(ch)) != 0) continue;
    capture(ch, e);
  }
  if ((smcr & 7) != 4) return;
  uint32_t ts = (smcr >> 4) & 7;
  bool reset = (ts == 4 && x == 0) || (ts == 5 && x == 0 && v != ccPol(0)) || (ts == 6 && x == 1 && v != ccPol(1));
  if (!reset) return;
  compareUpTo(e);
  sr |= 1u << 6;
  update(e, true);
}

void TimPeriph::writeSmcr(uint32_t v, int64_t now) {
  encRebase(now);
  rebase(now);
  int64_t cnt = cntAt(now);
  bool wasEnc = encoder();
  smcr = v;
  bool isEnc = encoder();
  if (isEnc && !wasEnc) {
    encBase = cnt;
    if (quad) encQ0 = encQLast = q(now);
    encDirT = now;
  } else if (!isEnc && wasEnc) {
    originPos = posOfCnt(encBase, false);
    originT = now;
  }
  uint32_t sms = smcr & 7, ts = (smcr >> 4) & 7;
  if (sms >= 5)
    hintOnce(name + "-sms",
             name + ": SMS = " + bits3(sms) +
                 " (стробирование, запуск, внешний такт) лаборатория не моделирует; есть энкодер SMS = 001/010/011 и "
                 "сброс SMS = 100 (ШИМ-вход)",
             name + ": SMS = " + bits3(sms) +
                 " (gated, trigger, external clock) is not modelled; the lab has encoder SMS = 001/010/011 and reset "
                 "SMS = 100 (PWM input)");
  if (sms == 4 && ts < 4)
    hintOnce(name + "-ts",
             name + ": сброс от внутреннего триггера ITR" + std::to_string(ts) +
                 " (связка таймеров) не моделируется; для ШИМ-входа — TS = 101 (TI1FP1) или 110 (TI2FP2)",
             name + ": a reset from the internal trigger ITR" + std::to_string(ts) +
                 " (timer chaining) is not modelled; for PWM input use TS = 101 (TI1FP1) or 110 (TI2FP2)");
  icSync(now);
  schedule();
}

void TimPeriph::checkInputs() {
  for (int ch = 0; ch < 4; ++ch) {
    if (ccs(ch) != 3) continue;
    std::string k = std::to_string(ch + 1);
    hintOnce(name + "-trc" + std::to_string(ch),
             name + ": CC" + k +
                 "S = 11 (вход TRC от внутреннего триггера) лаборатория не моделирует. Свой вход — 01, соседний — 10",
             name + ": CC" + k + "S = 11 (the TRC input from the internal trigger) is not modelled. Own input — 01, "
                                 "the neighbour — 10");
  }
}

// ---------------------------------------------------------------------------
// Encoder mode

int64_t TimPeriph::q(int64_t t) const { return quad ? quad->quadAt(t, filterTicks()) : 0; }

int64_t TimPeriph::readQuietUntil(uint32_t offset, int64_t from, int64_t end) const {
  if (offset != 0x24 || !encoder() || !running || !quad) return end;
  return std::min(end, quad->quadQuietUntil(from, filterTicks()));
}

int64_t TimPeriph::edges(int64_t n) const {
  switch (smcr & 7) {
    case 1: return floorDiv(n + 1, 2);
    case 2: return floorDiv(n, 2);
    default: return n;
  }
}

bool TimPeriph::encReady(bool warn) {
  if (!quad) return false;
  // Asked twice on every CNT read: the answer follows from CCMR1, the two pins' port
  // configuration and the port clocks; only a "not ready" has hints to give.
  auto a = chPin(0), b = chPin(1);
  const GpioPort &pa = board_.ports[static_cast<size_t>(a.first)], &pb = board_.ports[static_cast<size_t>(b.first)];
  const std::array<uint32_t, 6> key{ccmr1, pa.crl, pa.crh, pb.crl, pb.crh, board_.rcc[rccAPB2ENR]};
  if (encMemoValid_ && key == encMemoKey_ && (encMemo_ || !warn)) return encMemo_;
  const bool ready = encReadyNow(warn, a, b);
  encMemoValid_ = true;
  encMemoKey_ = key;
  encMemo_ = ready;
  return ready;
}

bool TimPeriph::encReadyNow(bool warn, std::pair<int, int> a, std::pair<int, int> b) {
  if (ccs(0) != 1 || ccs(1) != 1) {
    if (warn)
      hintOnce(name + "-cc1s",
               name + " в режиме энкодера, но каналы не входы: CC1S и CC2S должны быть 01 (TI1 → IC1, TI2 → IC2). " +
                   name + "->CCMR1 = TIM_CCMR1_CC1S_0 | TIM_CCMR1_CC2S_0",
               name + " is in encoder mode but the channels are not inputs: CC1S and CC2S must be 01 (TI1 → IC1, TI2 "
                      "→ IC2). " +
                   name + "->CCMR1 = TIM_CCMR1_CC1S_0 | TIM_CCMR1_CC2S_0");
    return false;
  }
  if (!board_.pinIn(a.first, a.second) || !board_.pinIn(b.first, b.second)) {
    if (warn) {
      std::string pins = pinName(a.first * 16 + a.second) + "/" + pinName(b.first * 16 + b.second);
      hintOnce(name + "-encpins",
               pins + " должны быть входами (полубайт 0x4 или 0x8) и порт тактирован — иначе сигналы энкодера до "
                      "таймера не доходят",
               pins + " must be inputs (nibble 0x4 or 0x8) on a clocked port — otherwise the encoder signals never "
                      "reach the timer");
    }
    return false;
  }
  return true;
}

int64_t TimPeriph::encAt(int64_t t) {
  int64_t m = int64_t{arrActive} + 1;
  if (running && encReady(false)) return floorMod(encBase + sign() * (edges(q(t)) - edges(encQ0)), m);
  return floorMod(encBase, m);
}

void TimPeriph::encRebase(int64_t now) {
  if (!encoder()) return;
  // DIR first, under the settings that counted until now.
  dirUpTo(now);
  encBase = encAt(now);
  if (quad) encQ0 = q(now);
}

void TimPeriph::dirUpTo(int64_t t) {
  // DIR is the direction of the last count: the last step of the inputs that moved the
  // counter, however the inputs went back and forth before it and however often DIR is read.
  if (!quad) {
    encDirT = t;
    return;
  }
  const int64_t now = q(t);
  if (running && encReady(false)) {
    const int64_t f = filterTicks();
    int64_t cur = now, s = t;
    bool found = false;
    for (int guard = 0; guard < 100'000 && s > encDirT; ++guard) {
      const auto step = quad->quadLastChange(encDirT, s, f);
      if (!step) break;
      if (edges(step->before) != edges(cur)) {
        encDown = (edges(cur) - edges(step->before)) * sign() < 0;
        found = true;
        break;
      }
      cur = step->before;
      s = step->at - 1;
    }
    // A source without a past (or one that moved without time passing) still shows its
    // net move since DIR was last worked out.
    if (!found && edges(cur) != edges(encQLast)) encDown = (edges(cur) - edges(encQLast)) * sign() < 0;
  }
  // Moves while the counter stands still (stopped, or inputs not connected) count for nothing.
  encQLast = now;
  encDirT = t;
}

bool TimPeriph::dirNow() {
  if (encoder()) dirUpTo(board_.time);
  return encDown;
}

std::optional<QuadInput::Step> QuadInput::lastChangeLinear(int64_t from, int64_t t, int64_t spacing, int64_t filter) {
  const int64_t cur = quadAt(t, filter);
  for (int64_t x = t; x > from;) {
    const int64_t lo = std::max(floorDiv(x - 1, spacing) * spacing, from);
    const int64_t v = quadAt(lo, filter);
    // A segment moves one way: the same value at both ends means none changed within.
    if (v != cur) return Step{lo + 1, v};
    x = lo;
  }
  return std::nullopt;
}

}  // namespace sandbox
