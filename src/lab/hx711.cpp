/*
 * Simulates the HX711 on its two wires: PD_SCK edges come in through gpioChanged(), and dout()
 * works out DOUT from the model's state. advance() brings that state up to a tick, first the
 * power-down of a PD_SCK held high, then the conversions due; gpioChanged() and pinLevel() call it
 * before they take in an edge or read DOUT. A read is closed by finishRead() only when a later
 * conversion comes, and its pulse count picks the channel for that conversion. lineLevel() and
 * lineNextChange() answer for future ticks without changing state. Times are board ticks, 72 to a
 * microsecond.
 */
#include "lab/hx711.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "board/board.h"

namespace sandbox {

namespace {

constexpr int kDout = 0, kSck = 1;  // on port B
constexpr int64_t kSleepT = 4320;   // 60 µs
constexpr int64_t kStaleT = 144'000;  // 2 ms: a read left this long is over
constexpr size_t kLogMax = 600, kLogCut = 200;

}  // namespace

Hx711Bench::Hx711Bench(Board &b) : board(b) {
  reset();
  nextConvAt = 0;
}

void Hx711Bench::reset() {
  ready = poweredDown = sckHigh = false;
  pulses = 0;
  word = 0;
  nextSel = wordSel = lastSel = 1;
  nextConvAt = settleT();
  sckRiseAt = 0;
  reads = notReadyPulses = sleepsMidRead = badPulseReads = 0;
  lastPulses = 0;
  lastValue = 0;
  lastMaxHighUs = maxHighUs = 0;
  rng = Rng(17);
  log.clear();
  doutEdges_.clear();
  ++rev_;
}

int64_t Hx711Bench::settleT() const { return cfg_.get(board).lab7.fastRate ? 3'600'000 : 28'800'000; }
int64_t Hx711Bench::periodT() const { return cfg_.get(board).lab7.fastRate ? 900'000 : 7'200'000; }

// gramsStepAt is in seconds: a step at 2 applies from tick 144,000,000 on, and a negative value
// means the load does not step.
double Hx711Bench::gramsAt(int64_t t) const {
  const Lab7Cfg &c = cfg_.get(board).lab7;
  if (c.gramsStepAt >= 0 && static_cast<double>(t) >= c.gramsStepAt * 72'000'000.0) return c.gramsStep;
  return c.grams;
}

int64_t Hx711Bench::advanceDue(int64_t) {
  if (poweredDown) return kNever;
  // The extra tick matches the strict comparison in advance(): after exactly 4320 ticks high the
  // chip is still awake, after 4321 it sleeps.
  return sckHigh ? std::min(nextConvAt, sckRiseAt + kSleepT + 1) : nextConvAt;
}

bool Hx711Bench::lineLevel(int port, int pin, int64_t t) const {
  if (port != 1 || pin != kDout) return true;
  if (poweredDown || (sckHigh && t - sckRiseAt > kSleepT)) return true;
  // A conversion is served unless a read is under way (one left over, it is over then).
  const bool converts = pulses == 0 || pulses > 24 || (!sckHigh && nextConvAt - sckRiseAt >= kStaleT);
  // Same test as in convert(): a due conversion that would be dropped there must not pull the line
  // low here.
  if (t >= nextConvAt && converts) return false;
  return dout();
}

int64_t Hx711Bench::lineNextChange(int port, int pin, int64_t t) const {
  if (port != 1 || pin != kDout || poweredDown) return kNever;
  int64_t e = kNever;
  if (nextConvAt > t) e = nextConvAt;
  if (sckHigh && sckRiseAt + kSleepT + 1 > t) e = std::min(e, sckRiseAt + kSleepT + 1);
  return e;
}

void Hx711Bench::advance(int64_t t) {
  if (!poweredDown && sckHigh && t - sckRiseAt > kSleepT) {
    ++rev_;
    const bool before = dout();
    poweredDown = true;
    ready = false;
    if (pulses > 0 && pulses < 25) {
      ++sleepsMidRead;
      if (board.wantsHint("hx-sleep")) {
        const std::string n = std::to_string(pulses);
        board.hint("hx-sleep",
                   "PD_SCK держится в «1» дольше 60 мкс посреди чтения (импульс " + n +
                       "): HX711 ушёл в отключение, число потеряно, после включения — снова A ×128 и 400 мс до данных. "
                       "Импульс 1–50 мкс; прерывания на время чтения запрещают",
                   "PD_SCK stayed high longer than 60 µs in the middle of a read (pulse " + n +
                       "): the HX711 powered down, the number is lost, after power-up it is A ×128 again and 400 ms to "
                       "data. Keep the pulse 1–50 µs; disable interrupts during the read");
      }
    }
    // The broken read is dropped without finishRead(), so reads, lastPulses and lastValue still
    // describe the previous read.
    pulses = 0;
    maxHighUs = 0;
    noteDout(sckRiseAt + kSleepT + 1, before);
  }
  if (poweredDown) return;
  while (t >= nextConvAt) {
    ++rev_;
    const bool before = dout();
    convert(nextConvAt);
    noteDout(nextConvAt, before);
    nextConvAt += periodT();
  }
}

bool Hx711Bench::dout() const {
  if (poweredDown) return true;
  // Pulse 1 shows bit 23 and pulse 24 shows bit 0.
  if (pulses >= 1 && pulses <= 24) return ((word >> (24 - pulses)) & 1) != 0;
  if (pulses == 0) return !ready;
  return true;
}

void Hx711Bench::noteDout(int64_t t, bool before) {
  if (dout() == before) return;
  doutEdges_.emplace_back(t, !before);
  // The capture asks after every catch-up: only the latest few are ever needed.
  if (doutEdges_.size() > 64) doutEdges_.erase(doutEdges_.begin(), doutEdges_.begin() + 32);
}

void Hx711Bench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 1 || pin != kDout) return;
  // The window excludes from and includes to, so adjoining windows neither repeat nor lose an
  // edge.
  auto it = std::upper_bound(doutEdges_.begin(), doutEdges_.end(), from,
                             [](int64_t x, const std::pair<int64_t, bool> &e) { return x < e.first; });
  for (; it != doutEdges_.end() && it->first <= to; ++it) out.push_back(*it);
}

void Hx711Bench::convert(int64_t c) {
  if (pulses > 0) {
    // A read in progress keeps its word: this conversion is lost and the next comes a period
    // later. Past pulse 24, or with PD_SCK low and 2 ms or more since its last rise, the read is
    // over and is closed first, so that nextSel is current below.
    if (pulses > 24 || (!sckHigh && c - sckRiseAt >= kStaleT))
      finishRead();
    else
      return;
  }
  const Lab7Cfg &cfg = cfg_.get(board).lab7;
  const double g = gramsAt(c);
  static constexpr double kSigma[3] = {25, 120, 600};
  double sigma = kSigma[std::clamp(cfg.noiseIdx, 0, 2)];
  if (cfg.fastRate) sigma *= 3;
  if (nextSel != 1) sigma *= 0.5;
  // Selection 2 ignores the load. For the others zero lies near 300 g: before noise, 300 g gives 1
  // and 0 g gives −128,849, which selection 3 then halves.
  double v = nextSel == 2 ? 350.0 : 429.5 * g - 128'849.0;
  if (nextSel == 3) v /= 2;
  const double noisy = std::round(v + sigma * 1.73 * rng.gauss());
  const int64_t value = static_cast<int64_t>(std::clamp(noisy, -8'388'608.0, 8'388'607.0));
  // Two's complement in 24 bits: −1 is stored as 0xFFFFFF, and finishRead() subtracts 0x1000000 to
  // get −1 back.
  word = value & 0xFFFFFF;
  wordSel = nextSel;
  ready = true;
  log.push_back({c, value, g});
  if (log.size() > kLogMax) log.erase(log.begin(), log.begin() + kLogCut);
}

void Hx711Bench::finishRead() {
  lastPulses = pulses;
  if (pulses < 25 || pulses > 27) {
    ++badPulseReads;
    if (board.wantsHint("hx-pulses")) {
      const std::string n = std::to_string(pulses);
      board.hint("hx-pulses",
                 "Чтение кончилось на " + n +
                     "-м импульсе PD_SCK: HX711 нужно 25 (A ×128), 26 (B ×32) или 27 (A ×64) — 24 бита данных и выбор "
                     "канала на следующее преобразование",
                 "The read ended at pulse " + n +
                     " on PD_SCK: the HX711 needs 25 (A ×128), 26 (B ×32) or 27 (A ×64) — 24 data bits plus the "
                     "channel choice for the next conversion");
    }
  } else {
    // 25, 26 and 27 pulses give 1, 2 and 3; after any other count the earlier choice stands.
    nextSel = pulses - 24;
  }
  // 24 pulses deliver the whole word, so such a read counts both here and in badPulseReads.
  if (pulses > 23) {
    ++reads;
    lastValue = (word & 0x800000) ? word - 0x1000000 : word;
    lastMaxHighUs = maxHighUs;
    lastSel = wordSel;
  }
  maxHighUs = 0;
  pulses = 0;
}

void Hx711Bench::gpioChanged() {
  ++rev_;
  const int64_t t = board.time;
  // Must come before sckHigh changes: a conversion or power-down due by now depends on how the
  // line stood until this edge.
  advance(t);
  const bool high = board.clocked(1) && board.ports[1].drivesHigh(kSck);
  if (high == sckHigh) return;
  sckHigh = high;
  if (high) {
    sckRiseAt = t;
    if (poweredDown) return;
    // One count per read, at its first pulse.
    if (pulses == 0 && !ready) {
      ++notReadyPulses;
      if (board.wantsHint("hx-notready")) {
        const bool fast = cfg_.get(board).lab7.fastRate;
        board.hint("hx-notready",
                   std::string("Импульсы PD_SCK, пока DOUT в «1»: HX711 ещё не готов (первое данное — через ") +
                       (fast ? "50" : "400") + " мс после включения, дальше — раз в " + (fast ? "12,5" : "100") +
                       " мс). Сначала ждут DOUT = 0",
                   std::string("PD_SCK pulses while DOUT is high: the HX711 is not ready yet (the first data comes ") +
                       (fast ? "50" : "400") + " ms after power-up, then every " + (fast ? "12.5" : "100") +
                       " ms). Wait for DOUT = 0 first");
      }
    }
    ++pulses;
    if (pulses == 25) ready = false;
    return;
  }
  if (poweredDown) {
    // The falling edge wakes the chip: it settles afresh and goes back to selection 1, whatever
    // was chosen before.
    poweredDown = false;
    nextSel = 1;
    nextConvAt = t + settleT();
    return;
  }
  maxHighUs = std::max(maxHighUs, (t - sckRiseAt) / 72.0);
}

std::optional<bool> Hx711Bench::pinLevel(int port, int pin) {
  if (port != 1 || pin != kDout) return std::nullopt;
  advance(board.time);
  return dout();
}

}  // namespace sandbox
