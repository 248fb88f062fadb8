/*
 * Lays the remote's presses out ahead of time as low intervals on PA0 and answers questions about
 * the pin from them. press() fills marks, which give the waveform, and due_, from which catchUp()
 * counts frames and repeats once the board's time reaches them. lowAt() merges the marks with the
 * computed noise, and the edge and next-change queries search the same two sources. Those searches
 * need marks sorted, which press() restores before it returns. advance() also watches TIM2 and
 * hints once if its period is too short to time a frame.
 */
#include "lab/ir_nec.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_tim.h"
#include "lab/rng.h"

namespace sandbox {

namespace {

constexpr int64_t kLeaderT = 651'600;      // 9 ms + 50 µs
constexpr int64_t kFirstBitT = 972'000;    // 13.5 ms from the frame's start
constexpr int64_t kBurstT = 44'100;        // 562.5 µs + 50 µs
// From one burst's start to the next: 2.25 ms for a one, 1.125 ms for a zero.
constexpr int64_t kOneT = 162'000, kZeroT = 81'000;
// 11.25 ms after the repeat's start.
constexpr int64_t kRepeatBurstAt = 810'000;
constexpr int64_t kRepeatEvery = 7'776'000;  // 108 ms
constexpr int64_t kGapT = 1'440'000;         // 20 ms after the previous activity
// Just over 13.5 ms, the longest distance between two falls inside a frame.
constexpr int64_t kWrapT = 1'008'000;        // 14 ms
constexpr size_t kMarksMax = 3000, kMarksCut = 1000;

}  // namespace

IrNecBench::IrNecBench(Board &b) : board(b) {}

bool IrNecBench::noise() const { return cfg_.get(board).lab7.irNoise; }

void IrNecBench::reset() {
  marks.clear();
  frames = repeats = 0;
  lastKey = -1;
  lastFrameAt = -1;
  scriptIdx = 0;
  wrapHinted = false;
  due_.clear();
  schedule();
  catchUp(board.time);
}

void IrNecBench::catchUp(int64_t t) {
  // due_ is sorted, so what has begun is a prefix; an entry is counted once and then removed.
  size_t n = 0;
  for (; n < due_.size() && due_[n].at <= t; ++n) {
    if (due_[n].key < 0) {
      ++repeats;
    } else {
      ++frames;
      lastKey = due_[n].key;
      lastFrameAt = due_[n].at;
    }
  }
  if (n) due_.erase(due_.begin(), due_.begin() + static_cast<std::ptrdiff_t>(n));
}

void IrNecBench::schedule() {
  const auto &script = cfg_.get(board).lab7.irScript;
  while (scriptIdx < script.size()) {
    const IrPress &p = script[scriptIdx];
    press(p.key, int64_t{p.ms} * 72'000, p.holdMs);
    ++scriptIdx;
  }
}

void IrNecBench::press(int key, int64_t t, int holdMs) {
  if (key < 0 || key >= static_cast<int>(necKeys.size())) return;
  // marks.back() is the last mark laid out, even one still to come: a press that would start
  // before its end is moved to 20 ms after it, so two presses do not interleave.
  if (!marks.empty() && marks.back().second > t) t = marks.back().second + kGapT;
  marks.emplace_back(t, t + kLeaderT);
  const int code = necKeys[static_cast<size_t>(key)].code;
  // Sent from bit 0 up: address 0x00, its complement, the code, its complement. Key "1" (0x0C)
  // gives 0xF30CFF00. The complements make 16 ones and 16 zeros whatever the key, so the last
  // burst starts 13.5 + 36 + 18 = 67.5 ms in, well before a repeat at 108 ms.
  const uint32_t bits = 0x00u | (0xFFu << 8) | (static_cast<uint32_t>(code) << 16) |
                        (static_cast<uint32_t>(~code & 0xFF) << 24);
  int64_t b = t + kFirstBitT;
  for (int i = 0; i < 32; ++i) {
    marks.emplace_back(b, b + kBurstT);
    b += (bits >> i) & 1 ? kOneT : kZeroT;
  }
  // The closing burst gives the last bit its end: a bit's value is the distance between two falls.
  marks.emplace_back(b, b + kBurstT);
  due_.push_back({t, key});
  // Repeats start strictly before holdMs: 1000 gives nine, the last at 972 ms, and 0 gives none.
  for (int64_t k = 1; k * 108 < holdMs; ++k) {
    const int64_t c = t + k * kRepeatEvery;
    marks.emplace_back(c, c + kLeaderT);
    marks.emplace_back(c + kRepeatBurstAt, c + kRepeatBurstAt + kBurstT);
    due_.push_back({c, -1});
  }
  std::stable_sort(due_.begin(), due_.end(), [](const Sent &a, const Sent &b) { return a.at < b.at; });
  catchUp(board.time);
  std::sort(marks.begin(), marks.end());
  if (marks.size() > kMarksMax) marks.erase(marks.begin(), marks.begin() + kMarksCut);
}

// Starts 2 ms ahead of the board's time, so the first fall is still to come.
void IrNecBench::tap(int key) { press(key, board.time + 144'000); }
void IrNecBench::hold(int key) { press(key, board.time + 144'000, 1000); }

// (slot × 2 654 435 761 + 12 345) mod 2^31, in wrapping unsigned arithmetic: the
// product passes 2^63 for late slots.
uint64_t IrNecBench::glitchSeed(int64_t slot) {
  return (static_cast<uint64_t>(slot) * 2'654'435'761ull + 12'345ull) & 0x7FFF'FFFFull;
}

std::optional<std::pair<int64_t, int64_t>> IrNecBench::glitch(int64_t slot) {
  if (slot < 0) return std::nullopt;
  Rng r(static_cast<int64_t>(glitchSeed(slot)));
  if (r.next() > 0.6) return std::nullopt;
  const int64_t start = slot * kSlotT + std::llround(r.next() * 3600 * 72);
  const int64_t len = std::llround((80 + r.next() * 120) * 72);
  return std::make_pair(start, start + len);
}

bool IrNecBench::lowAt(int64_t t) const {
  if (noise() && t >= 0) {
    auto g = glitch(t / kSlotT);
    if (g && g->first <= t && t < g->second) return true;
  }
  // The only candidate is the last mark that starts by t. Its end is exclusive: at that tick the
  // line is high again.
  auto it = std::upper_bound(marks.begin(), marks.end(), t,
                             [](int64_t v, const std::pair<int64_t, int64_t> &m) { return v < m.first; });
  if (it == marks.begin()) return false;
  --it;
  return t < it->second;
}

int64_t IrNecBench::nextEvent() const {
  const int64_t t = board.time;
  // Finds the first mark that ends after t: inside it the next edge is its end, before it its
  // start.
  auto it = std::upper_bound(marks.begin(), marks.end(), t,
                             [](int64_t v, const std::pair<int64_t, int64_t> &m) { return v < m.second; });
  int64_t cand = kNever;
  if (it != marks.end()) cand = t < it->first ? it->first : it->second;
  if (noise() && t >= 0) {
    const int64_t s0 = t / kSlotT;
    for (int64_t s = s0; s <= s0 + 3; ++s) {
      auto g = glitch(s);
      if (!g) continue;
      if (t < g->first) return std::min(g->first, cand);
      if (t < g->second) return std::min(g->second, cand);
    }
  }
  return cand;
}

int64_t IrNecBench::nextChange(int port, int pin, int64_t t) {
  if (port != 0 || pin != 0 || t < 0) return t + 1;
  int64_t c = kNever;
  // The marks' ends about t and the next start (marks go in start order).
  auto it = std::upper_bound(marks.begin(), marks.end(), t,
                             [](int64_t v, const std::pair<int64_t, int64_t> &m) { return v < m.second; });
  if (it != marks.begin()) --it;
  for (; it != marks.end(); ++it) {
    if (it->first > t) {
      c = std::min(c, it->first);
      break;
    }
    if (it->second > t) c = std::min(c, it->second);
  }
  if (noise()) {
    // A slot's glitch lies inside the slot: past the slots looked at, none starts earlier.
    const int64_t s0 = t / kSlotT;
    // If none of the four slots has an edge left, the start of the fifth is the answer: possibly
    // early, but no glitch edge is skipped.
    int64_t g = (s0 + 4) * kSlotT;
    for (int64_t s = s0; s <= s0 + 3; ++s)
      if (auto gl = glitch(s)) {
        if (gl->first > t) {
          g = gl->first;
          break;
        }
        if (gl->second > t) {
          g = gl->second;
          break;
        }
      }
    c = std::min(c, g);
  }
  return std::max(c, t + 1);
}

std::optional<bool> IrNecBench::levelAt(int port, int pin, int64_t t) {
  if (port != 0 || pin != 0) return std::nullopt;
  return !lowAt(t);
}

std::optional<bool> IrNecBench::pinLevel(int port, int pin) { return levelAt(port, pin, board.time); }

void IrNecBench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 0 || pin != 0 || to <= from) return;
  // Every tick at which the level may change: the marks' and the glitches' ends.
  std::vector<int64_t> at;
  auto it = std::upper_bound(marks.begin(), marks.end(), from,
                             [](int64_t v, const std::pair<int64_t, int64_t> &m) { return v < m.second; });
  // One mark early as well: the ends are in start order only as long as no marks overlap.
  if (it != marks.begin()) --it;
  for (; it != marks.end() && it->first <= to; ++it) {
    if (it->first > from) at.push_back(it->first);
    if (it->second > from && it->second <= to) at.push_back(it->second);
  }
  if (noise()) {
    for (int64_t s = std::max<int64_t>(0, from / kSlotT); s <= to / kSlotT; ++s)
      if (auto g = glitch(s)) {
        if (g->first > from && g->first <= to) at.push_back(g->first);
        if (g->second > from && g->second <= to) at.push_back(g->second);
      }
  }
  std::sort(at.begin(), at.end());
  // Compared with the level at from, only real changes are passed on: a glitch that ends inside a
  // burst leaves the line low and yields no edge.
  bool level = !lowAt(from);
  for (int64_t t : at) {
    const bool l = !lowAt(t);
    if (l == level) continue;
    level = l;
    out.emplace_back(t, l);
  }
}

void IrNecBench::gpioChanged() {
  const GpioPort &a = board.ports[0];
  if (board.clocked(0) && a.isOutput(0) && a.cnf(0) == 0 && board.wantsHint("ir-out"))
    board.hint("ir-out",
               "PA0 — выход push-pull: он спорит с выходом ИК-приёмника, импульсов пульта МК не увидит. PA0 — вход "
               "(полубайт 0x4 или 0x8)",
               "PA0 is a push-pull output: it fights the IR receiver output, the MCU will not see the remote pulses. "
               "PA0 must be an input (nibble 0x4 or 0x8)");
}

int64_t IrNecBench::advanceDue(int64_t t) {
  // A frame or repeat counts at its start: advance must come then.
  const int64_t sent = due_.empty() ? kNever : std::max(t, due_.front().at);
  return std::min(sent, wrapDue(t));
}

// Mirrors the tests in advance(): t when the hint would come now, else the next tick at which the
// answer could change.
int64_t IrNecBench::wrapDue(int64_t t) {
  if (wrapHinted || marks.empty()) return kNever;
  if (t < marks.front().first) return marks.front().first;
  // Written settings change by a register write, which asks again; the shadow ones only
  // at an update, and a slave mode may start the counter at any input edge.
  auto *tim = dynamic_cast<TimPeriph *>(board.periph(Periph::tim2));
  if (!tim) return kNever;
  if (tim->smcr & 7) return t;
  if (tim->counting() && (tim->ccer & 1) && (tim->ccmr1 & 3) == 1 && tim->periodT() < kWrapT) return t;
  return tim->running ? tim->nextUpdateT : kNever;
}

void IrNecBench::advance(int64_t t) {
  // Counting comes before the early returns, so it goes on after the hint has been given.
  catchUp(t);
  if (wrapHinted || marks.empty() || t < marks.front().first) return;
  auto *tim = dynamic_cast<TimPeriph *>(board.periph(Periph::tim2));
  // CC1E set and CC1S = 01: channel 1 captures TI1.
  if (!tim || !tim->counting() || !(tim->ccer & 1) || (tim->ccmr1 & 3) != 1) return;
  const int64_t period = tim->periodT();
  if (period >= kWrapT) return;
  wrapHinted = true;
  // Cut, not rounded, to the digits shown: a period just under 14 ms must not read 14.0.
  // Below 10 µs as many decimals as two significant digits need.
  int decimals = period >= 720'000 ? 1 : 2;
  int64_t scale = decimals == 1 ? 10 : 100;
  while (period > 0 && period * scale < 720'000 && decimals < 8) {
    ++decimals;
    scale *= 10;
  }
  // The integer division does the cutting: 1,007,999 ticks give 139 / 10 = 13.9. A period of 72
  // ticks, 1 µs, leaves the loop above at scale 10,000 and gives 10 / 10,000 = 0.0010.
  const std::string p = base::fixed(static_cast<double>(period * scale / 72'000) / static_cast<double>(scale), decimals);
  board.hint("ir-wrap",
             "Период счёта TIM2 — " + p +
                 " мс, а между спадами в кадре NEC до 13,5 мс: разность захватов «переворачивается» через ARR, "
                 "длительности бит не узнать. Счёт 1 МГц (PSC = 71) и ARR = 0xFFFF — 65 мс",
             "The TIM2 count period is " + p +
                 " ms, while falls in a NEC frame are up to 13.5 ms apart: the capture difference wraps through ARR and "
                 "the bit lengths are lost. Count at 1 MHz (PSC = 71) with ARR = 0xFFFF — 65 ms");
}

}  // namespace sandbox
