/*
 * Plays the sensor's side of the single-wire line on PA1. gpioChanged times the low pulse the
 * program sends and, once it is released and accepted, lays out the whole answer in advance as low
 * intervals in replyLows, in ticks. pinLevel, pinEdges, lineNextChange and lineAt only look times
 * up in that schedule, which must stay sorted, and treat replyEnd as its cut-off. heldHigh records
 * when the program drove the line high against the answer, for heldLows, answerLost and lineAt.
 */
#include "lab/dht22.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/board.h"
#include "lab/lab4_models.h"

namespace sandbox {

Dht22Bench::Dht22Bench(Board &b) : board(b) { reset(); }

const Lab6Cfg &Dht22Bench::cfg() const { return labCfg(board).lab6; }

void Dht22Bench::reset() {
  mcuLow = false;
  lowSince = 0;
  replyLows.clear();
  // "No answer planned" is recognised by replyStart being kNever. replyEnd alone cannot tell,
  // since a falling line may set it to the current tick.
  replyStart = replyEnd = kNever;
  startBegin = startEnd = lastStartAt = -1;
  startUs = intervalS = 0;
  // Makes the first accepted start take a fresh measurement.
  measuredAt = kFarPast;
  humX10 = tempX10 = 0;
  bytes.clear();
  frames = badStarts = fastPolls = 0;
  stale = false;
  // The fixed seed repeats the same bit jitter after each reset.
  rng = Rng(11);
  heldHigh.clear();
  ppHigh = false;
  // rev_ goes up whenever the reply schedule is replaced, cut or cleared.
  ++rev_;
}

bool Dht22Bench::programDrivesLow() const {
  const GpioPort &a = board.ports[0];
  // Bit 2 of cnf selects the alternate function, where ODR does not drive the pin. Open-drain and
  // push-pull outputs both count, since either can pull low.
  return board.clocked(0) && a.mode(1) != 0 && (a.cnf(1) & 2) == 0 && !a.odrBit(1);
}

bool Dht22Bench::programDrivesHigh() const { return board.clocked(0) && board.ports[0].drivesHigh(1); }

void Dht22Bench::silence() {
  ++rev_;
  replyLows.clear();
  replyStart = replyEnd = kNever;
}

// Takes tenths. A negative temperature is sent as magnitude plus a sign bit, not as two's
// complement. For h = 456 and t = -52 the bytes are 1, 200, 128, 52, and the sum 381 keeps its low
// byte, 125.
std::array<int, 5> Dht22Bench::frame(int h, int t) {
  const int c = t >= 0 ? (t & 0x7FFF) : (((-t) & 0x7FFF) | 0x8000);
  std::array<int, 5> b{(h >> 8) & 0xFF, h & 0xFF, c >> 8, c & 0xFF, 0};
  b[4] = (b[0] + b[1] + b[2] + b[3]) & 0xFF;
  return b;
}

double Dht22Bench::tempAt(int64_t t) const {
  const Lab6Cfg &c = cfg();
  // tempStepAt is in seconds and a negative value turns the step off; 3 s is tick 216,000,000.
  if (c.tempStepAt >= 0 && static_cast<double>(t) >= c.tempStepAt * 72'000'000.0) return c.tempStep;
  return c.temp;
}

void Dht22Bench::gpioChanged() {
  const int64_t t = board.time;
  const bool high = programDrivesHigh();
  // This must come before the early return below: going from push-pull high to an input ends a
  // held span without changing the low drive.
  if (high != ppHigh) {
    ppHigh = high;
    if (!high && !heldHigh.empty() && heldHigh.back().second == kNever) {
      heldHigh.back().second = t;
      // The output let go late: the sensor's low met it even if the program never looked.
      if (heldLows() > 0) ppHint();
    }
    // Only while an answer runs: the push-pull high matters against the sensor's lows.
    else if (high && replyStart != kNever && t < replyEnd) heldHigh.emplace_back(t, kNever);
  }
  const bool low = programDrivesLow();
  // From here on there is a real change: a fall starts the pulse timing, a rise judges the
  // finished pulse.
  if (low == mcuLow) return;
  mcuLow = low;
  if (low) {
    lowSince = t;
    // Pulling the line down cuts an answer that is still running.
    if (t < replyEnd) {
      ++rev_;
      // A low that has already begun stays in the list; readers clip it to replyEnd.
      std::erase_if(replyLows, [t](const auto &iv) { return iv.first >= t; });
      replyEnd = t;
    }
    return;
  }
  const double c = static_cast<double>(t - lowSince) / 72.0;
  startUs = c;
  startBegin = lowSince;
  startEnd = t;
  // Such a pulse is neither counted nor answered, yet its falling edge has already cut any running
  // answer.
  if (c < 5) return;  // a glitch
  // The threshold is 800 µs, looser than the 1 ms the hint recommends.
  if (c < 800) {
    ++badStarts;
    silence();
    if (board.wantsHint("dht-short")) {
      const std::string us = base::fixed(c, c < 10 ? 1 : 0);
      board.hint("dht-short",
                 "Старт " + us +
                     " мкс: DHT22 ждёт, что линию продержат в нуле не меньше 1 мс (DHT11 — 18 мс). Короче — датчик "
                     "молчит, линия так и остаётся в «1» (97.2)",
                 "A " + us +
                     " µs start: the DHT22 wants the line held low for at least 1 ms (the DHT11 — 18 ms). Shorter and the "
                     "sensor stays silent, the line just sits at \"1\" (97.2)");
    }
    return;
  }
  if (t < kBootT) {
    ++badStarts;
    silence();
    if (board.wantsHint("dht-boot"))
      board.hint("dht-boot",
                 "Первую секунду после включения DHT22 не отвечает — датчик запускается. Перед первым опросом — "
                 "delay_ms(1000) (97.7)",
                 "The DHT22 does not answer during the first second after power-up — it is still starting. Wait "
                 "delay_ms(1000) before the first poll (97.7)");
    return;
  }
  // Measured from fall to fall, so it has to be computed before lastStartAt is overwritten.
  if (lastStartAt >= 0) intervalS = static_cast<double>(lowSince - lastStartAt) / 72'000'000.0;
  lastStartAt = lowSince;
  // The age counts from the last real measurement, not the last poll. With a 2 s interval, polling
  // every 1.5 s gives fresh, stale, fresh.
  if (t - measuredAt >= kIntervalT) {
    measuredAt = t;
    // Both values are rounded to tenths and clamped to 0–100 % and -40–80 °C, which keeps them
    // within what frame can encode.
    humX10 = static_cast<int>(std::clamp<int64_t>(std::llround(cfg().humidity * 10), 0, 1000));
    tempX10 = static_cast<int>(std::clamp<int64_t>(std::llround(tempAt(t) * 10), -400, 800));
    stale = false;
  } else {
    // humX10 and tempX10 are left alone, so the answer below repeats the previous reading.
    ++fastPolls;
    stale = true;
    if (board.wantsHint("dht-fast"))
      board.hint("dht-fast",
                 "Опрос чаще раза в 2 с: DHT22 отвечает, но отдаёт прошлое измерение — новое он делает не чаще, чем "
                 "раз в 2 с. Опрашивайте раз в 2–3 с (97.7)",
                 "Polling more often than every 2 s: the DHT22 answers but returns the previous reading — it measures at "
                 "most once per 2 s. Poll every 2–3 s (97.7)");
  }
  const auto b = frame(humX10, tempX10);
  bytes.assign(b.begin(), b.end());
  replyLows.clear();
  // At 72 ticks per µs: 30 µs after the release the sensor pulls low for 80 µs, then lets the line
  // go for 80 µs before the first bit.
  replyStart = t + 2160;
  replyLows.emplace_back(t + 2160, t + 7920);
  int64_t a = t + 13'680;
  for (int j = 0; j < 40; ++j) {
    // The highest bit of each byte goes first: j = 9 is bit 6 of byte 1.
    const bool one = (bytes[static_cast<size_t>(j / 8)] >> (7 - j % 8)) & 1;
    replyLows.emplace_back(a, a + 3600);
    const int64_t jitter = std::llround((rng.next() - 0.5) * 2 * 72);
    // Each bit is a 50 µs low and then a high whose length carries the value, 70 µs for 1 and 27
    // µs for 0. Jitter changes only the high part and shifts all later bits with it.
    a += 3600 + (one ? 5040 : 1944) + jitter;
  }
  // This closing low ends the high of the last bit; without it that bit would have no falling edge
  // to be timed by.
  replyLows.emplace_back(a, a + 3600);
  replyEnd = a + 3600;
  ++rev_;
  ++frames;
  // Old spans belong to the previous answer. If the pin was released straight into push-pull high,
  // the new span has to be opened here, because the check at the top ran before this answer
  // existed.
  heldHigh.clear();
  if (ppHigh) heldHigh.emplace_back(t, kNever);
}

bool Dht22Bench::heldAt(int64_t t) const {
  for (const auto &[a, b] : heldHigh)
    if (a <= t && t < b) return true;
  return false;
}

// Counts the sensor's lows begun so far that overlap a held span even partly; each low counts
// once, however many spans touch it.
int64_t Dht22Bench::heldLows() const {
  int64_t n = 0;
  if (heldHigh.empty()) return 0;
  for (const auto &[s, e] : replyLows) {
    if (s >= replyEnd || s > board.time) break;
    const int64_t end = std::min(e, replyEnd);
    for (const auto &[a, b] : heldHigh)
      if (a < end && s < b) {
        ++n;
        break;
      }
  }
  return n;
}

// Stricter than heldLows: a single low that got through, even in part, makes the result false.
bool Dht22Bench::answerLost() const {
  if (heldHigh.empty() || replyStart == kNever || replyStart > board.time) return false;
  for (const auto &[s, e] : replyLows) {
    if (s >= replyEnd || s > board.time) break;
    // The part of this low that has passed must lie within one held span (they never touch).
    const int64_t end = std::min({e, replyEnd, board.time + 1});
    bool covered = false;
    for (const auto &[a, b] : heldHigh)
      if (a <= s && end <= b) {
        covered = true;
        break;
      }
    if (!covered) return false;
  }
  return true;
}

void Dht22Bench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 0 || pin != 1 || replyStart == kNever) return;
  // The sensor's lows that begin or end in (from, to]; the answer may have been cut.
  auto it = std::upper_bound(replyLows.begin(), replyLows.end(), from,
                             [](int64_t x, const std::pair<int64_t, int64_t> &iv) { return x < iv.second; });
  for (; it != replyLows.end() && it->first <= to && it->first < replyEnd; ++it) {
    const int64_t end = std::min(it->second, replyEnd);
    // Excluding from and including to lets back-to-back calls report each edge once. A cut answer
    // gets its rising edge at replyEnd.
    if (it->first > from) out.emplace_back(it->first, false);
    if (end > from && end <= to) out.emplace_back(end, true);
  }
}

int64_t Dht22Bench::lineNextChange(int port, int pin, int64_t t) const {
  if (port != 0 || pin != 1 || replyStart == kNever) return kNever;
  // The first low that has not ended by t: its end when t lies in it, else its start.
  auto it = std::upper_bound(replyLows.begin(), replyLows.end(), t,
                             [](int64_t x, const std::pair<int64_t, int64_t> &iv) { return x < iv.second; });
  if (it == replyLows.end() || it->first >= replyEnd) return kNever;
  if (it->first > t) return it->first;
  const int64_t end = std::min(it->second, replyEnd);
  // A low clipped by a cut may already be over at t, and then nothing more will change.
  return end > t ? end : kNever;
}

std::optional<PullRise> Dht22Bench::pullRise(int port, int pin) const {
  if (port != 0 || pin != 1) return std::nullopt;
  // The first value is an RC time in ticks: 10 kΩ times 100 pF is 1 µs, or 72 ticks.
  return PullRise{10e3 * 100e-12 * 72e6, 0.7};
}

bool Dht22Bench::sensorLowAt(int64_t t) const {
  if (t < replyStart || t >= replyEnd) return false;
  // The last interval that starts at or before t.
  auto it = std::upper_bound(replyLows.begin(), replyLows.end(), t,
                             [](int64_t x, const std::pair<int64_t, int64_t> &iv) { return x < iv.first; });
  // t lies before the first low, so there is no interval to step back to.
  if (it == replyLows.begin()) return false;
  --it;
  return t < it->second;
}

std::optional<bool> Dht22Bench::pinLevel(int port, int pin) {
  if (port != 0 || pin != 1) return std::nullopt;
  const bool s = sensorLowAt(board.time);
  if (s && programDrivesHigh()) ppHint();
  // Reports only the sensor's side: false while it pulls low, true once it lets go, even if the
  // program is driving the pin.
  return !s;
}

void Dht22Bench::ppHint() {
  if (!board.wantsHint("dht-pp")) return;
  board.hint("dht-pp",
             "PA1 — выход push-pull в «1»: датчик пытается прижать линию и не может (короткое замыкание через "
             "ключи). Линия DHT — открытый сток (полубайт 0x7) или вход, пока говорит датчик (95.7)",
             "PA1 is a push-pull output at \"1\": the sensor tries to pull the line low and cannot (a short through the "
             "switches). The DHT line must be open-drain (nibble 0x7) or an input while the sensor talks (95.7)");
}

bool Dht22Bench::lineAt(int64_t t) const {
  if (mcuLow && t >= lowSince) return false;
  // Only the latest finished pulse is remembered, so a trace further back does not show earlier
  // ones.
  if (startBegin >= 0 && startBegin <= t && t < startEnd) return false;
  // A push-pull output at "1" holds the line up: the sensor cannot pull it down.
  if (heldAt(t)) return true;
  return !sensorLowAt(t);
}

std::optional<std::pair<double, double>> Dht22Bench::decoded() const {
  if (bytes.size() < 5) return std::nullopt;
  const double h = (bytes[0] * 256 + bytes[1]) / 10.0;
  // Undoes frame: bytes 128 and 52 make 32,820, the mask leaves 52, and the sign bit turns 5.2
  // into -5.2.
  double t = ((bytes[2] * 256 + bytes[3]) & 0x7FFF) / 10.0;
  if (bytes[2] & 0x80) t = -t;
  return std::make_pair(h, t);
}

}  // namespace sandbox
