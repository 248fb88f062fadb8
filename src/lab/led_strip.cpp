/*
 * Rebuilds LED colours from the waveform on DIN. Level changes come from GPIO writes and from SPI1
 * frames, and both paths end in edge, which times the highs and adds a bit on the fall. The bits
 * wait until the line has been low for the reset pause; then either the next rise or advance,
 * whichever comes first, calls latch. There the bits become colours, the pulse widths of the frame
 * move from the cur fields to the last fields, and hints about timing are given.
 */
#include "lab/led_strip.h"

#include <cmath>
#include <limits>
#include <string>

#include "base/numtext.h"
#include "board/board.h"
#include "lab/lab4_models.h"

namespace sandbox {

namespace {

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
// Starting value for the minimums, so the first pulse measured replaces it through std::min.
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// The cast gives null when the peripheral is not an SpiPeriph, which is why spi_ is tested before
// each use.
LedStripBench::LedStripBench(Board &b)
    : board(b), spi_(dynamic_cast<SpiPeriph *>(b.periph(Periph::spi))) {
  // The pulse statistics have no initializers in the class, so this call gives them their first
  // values.
  reset();
}

const Lab5Cfg &LedStripBench::cfg() const { return cfg_.get(board).lab5; }

// Threshold in µs: a high strictly longer than this is a 1, anything else a 0.
double LedStripBench::thrUs() const { return cfg().stripType == StripType::ws2812b ? 0.6 : 0.45; }
double LedStripBench::resetUs() const { return cfg().stripType == StripType::ws2812b ? 50 : 80; }
int LedStripBench::bitsPerLed() const { return cfg().stripType == StripType::sk6812rgbw ? 32 : 24; }
// The pause in ticks at 72 per µs: 50 µs is 3600 ticks and 80 µs is 5760.
int64_t LedStripBench::pauseT() const { return static_cast<int64_t>(std::ceil(resetUs() * 72)); }

// Counts 20 mA for a channel at 255 and scales linearly. Eight LEDs with R, G and B full give 8 ×
// 3 × 0.02 = 0.48 A; no idle current is added.
double LedStripBench::currentA() const {
  double a = 0;
  for (const auto &led : leds)
    for (int v : led) a += v / 255.0 * 0.02;
  return a;
}

// A maximum left at 0 means that no pulse of that kind came; latch relies on this to tell whether
// the minimum is still infinite.
void LedStripBench::startFrame() {
  cur0Min = cur1Min = kInf;
  cur0Max = cur1Max = 0;
}

void LedStripBench::reset() {
  for (auto &led : leds) led.fill(0);
  bits.clear();
  level = false;
  riseT = fallT = 0;
  frames = frameBits = flips = 0;
  last0Min = last0Max = last1Min = last1Max = kNan;
  startFrame();
  // A fixed seed makes the bit flips of the 5 V option repeat exactly after each reset.
  seed = 9541;
  // Far in the past, so the first latch is not taken for one following closely on another.
  latchT = -1'000'000'000'000;
}

void LedStripBench::gpioChanged() {
  const GpioPort &a = board.ports[0];
  // An output pin with CNF above 1 is in alternate-function mode. Reading its level here as well
  // would mix GPIO edges into the SPI waveform.
  if (a.mode(7) != 0 && a.cnf(7) > 1) return;  // SPI1's MOSI: its frames come through spiFrame
  edge(board.time, board.ownLevel(0, 7));
}

void LedStripBench::spiFrame(const SpiFrameInfo &f) {
  if (!f.mosiAf) {
    if (!board.clocked(0)) {
      auto [ru, en] = board.unclockedPinText(0, 7);
      board.hint("strip-af", "SPI1 передаёт, но " + ru, "SPI1 transmits but " + en);
    }
    if (board.wantsHint("strip-af"))
      board.hint("strip-af",
                 "SPI1 передаёт, а PA7 (MOSI) не в режиме альтернативной функции — на DIN ничего не выходит. Полубайт "
                 "0xB (AF push-pull 50 МГц)",
                 "SPI1 transmits but PA7 (MOSI) is not in alternate-function mode — nothing reaches DIN. Use nibble 0xB "
                 "(AF push-pull 50 MHz)");
    return;
  }
  // Replays the frame as level changes at bit boundaries. Equal neighbours merge, since edge
  // ignores an unchanged level: at 32 ticks per bit, 110 is one high of 64 ticks (0.89 µs, a 1)
  // and 100 one of 32 ticks (0.44 µs, a 0). No closing edge is added, so a high last bit runs on
  // into the next frame.
  for (int i = 0; i < f.bits; ++i) {
    int k = f.lsbFirst ? i : f.bits - 1 - i;
    edge(f.start + i * f.bitTicks, (f.frame >> k) & 1);
  }
}

void LedStripBench::advance(int64_t t) {
  if (level || bits.empty()) return;
  // A frame still on the wire started before t: the line was not idle past its start.
  if (spi_ && spi_->frameEnd != kNever) t = std::min(t, spi_->frameEnd - spi_->frameBits() * spi_->bitTicks());
  // Latches at the moment the pause ran out, not at t, so the recorded time does not depend on how
  // far the board stepped.
  int64_t at = fallT + pauseT();
  if (at <= t) latch(at);
}

int64_t LedStripBench::nextEvent() const {
  if (!level && !bits.empty()) return fallT + pauseT();
  return kNever;
}

void LedStripBench::edge(int64_t t, bool h) {
  if (h == level) return;
  if (h) {
    // The new pulse may arrive before advance has seen the pause. The old frame must be latched
    // first, or its bits would run together with the new ones.
    if (!bits.empty() && t - fallT >= pauseT()) latch(fallT + pauseT());
    riseT = t;
  } else {
    double w = (t - riseT) / 72.0;
    // A high under 0.1 µs (7.2 ticks) gives no bit, yet it still moves fallT below and so restarts
    // the pause.
    if (w >= 0.1) {
      bool one = w > thrUs();
      if (one) {
        cur1Min = std::min(cur1Min, w);
        cur1Max = std::max(cur1Max, w);
      } else {
        cur0Min = std::min(cur0Min, w);
        cur0Max = std::max(cur0Max, w);
      }
      if (cfg().strip5v) {
        // The mask keeps seed below 2^31, so the product stays below 2^62 and fits in int64_t.
        // Roughly one bit in 33 is inverted, after its true width has gone into the statistics.
        seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
        if (seed % 33 == 0) {
          one = !one;
          ++flips;
        }
      }
      bits.push_back(one);
    }
    fallT = t;
  }
  level = h;
}

void LedStripBench::latch(int64_t t) {
  const int n = bitsPerLed();
  const int64_t prevLatch = latchT;
  latchT = t;
  const bool wwa = cfg().stripType == StripType::sk6812wwa;
  // Takes whole LEDs only: with 24 bits each, 50 bits set two LEDs and the last 2 are dropped.
  // LEDs the frame does not reach keep their colours, and bits past the eighth are ignored.
  for (int i = 0; i < 8 && bits.size() >= static_cast<size_t>(n * (i + 1)); ++i) {
    std::array<int, 4> b{};
    for (int k = 0; k < n / 8; ++k) {
      int v = 0;
      for (int j = 0; j < 8; ++j) v = v * 2 + (bits[static_cast<size_t>(i * n + k * 8 + j)] ? 1 : 0);
      b[static_cast<size_t>(k)] = v;
    }
    // Bytes arrive green first, so the first two are swapped to store R, G, B; the fourth is white
    // only with 32 bits per LED.
    leds[static_cast<size_t>(i)] = wwa ? std::array<int, 4>{b[0], b[1], b[2], 0}
                                       : std::array<int, 4>{b[1], b[0], b[2], n == 32 ? b[3] : 0};
  }
  frameBits = static_cast<int64_t>(bits.size());
  ++frames;
  // Must be read before startFrame clears the maximums.
  const bool had0 = cur0Max > 0, had1 = cur1Max > 0;
  last0Min = had0 ? cur0Min : kNan;
  last0Max = had0 ? cur0Max : kNan;
  last1Min = had1 ? cur1Min : kNan;
  last1Max = had1 ? cur1Max : kNan;
  startFrame();
  bits.clear();

  const std::string pause = base::itos(static_cast<int64_t>(resetUs()));
  const std::string nText = base::itos(n);
  const std::string thr = base::fixed(thrUs(), 2);
  if (frameBits < n && board.wantsHint("strip-short")) {
    const std::string b = base::itos(frameBits);
    board.hint("strip-short",
               "Кадр короче одного светодиода (" + b + " бит из " + nText +
                   "): защёлка пришла посреди данных. Пауза между байтами длиннее " + pause + " мкс сбрасывает приём",
               "The frame is shorter than one LED (" + b + " of " + nText +
                   " bits): the latch came in the middle of the data. A gap between bytes longer than " + pause +
                   " µs resets the receiver");
  }
  // Exactly one LED's worth of bits within 144,000 ticks (2 ms) of the previous latch points to a
  // frame cut up by pauses.
  if (frameBits == n && t - prevLatch < 144'000 && board.wantsHint("strip-gap"))
    board.hint("strip-gap",
               "Защёлки идут одна за другой по " + nText + " бит: между светодиодами были паузы длиннее " + pause +
                   " мкс, и каждая порция досталась первому светодиоду. Кадр должен уходить целиком без пауз — буфер "
                   "заранее, SPI без перерывов (или DMA)",
               "Latches come one after another, " + nText + " bits each: there were gaps longer than " + pause +
                   " µs between LEDs, and every chunk went to the first LED. The frame must go out in one piece — a "
                   "ready buffer, SPI without breaks (or DMA)");
  // Either some 1 lasted over 5 µs, or there were no zeros and even the narrowest 1 took 1 µs or
  // more. A white frame with 0.89 µs pulses therefore passes.
  if (had1 && (last1Max > 5 || (!had0 && last1Min >= 1)) && board.wantsHint("strip-slow")) {
    const std::string mn = base::fixed(last1Min, 1), mx = base::fixed(last1Max, 1);
    board.hint("strip-slow",
               "Импульсы на DIN — " + mn + "…" + mx + " мкс при пороге " + thr +
                   " мкс: светодиод читает каждый бит как «1», лента белая. Ногодрыг через delay_us слишком медленный "
                   "(шаг — целая микросекунда, а бит — 1,25 мкс): нужен SPI (или таймер с DMA)",
               "Pulses on DIN are " + mn + "…" + mx + " µs against a " + thr +
                   " µs threshold: the LED reads every bit as a \"1\", the strip is white. Bit-banging with delay_us is "
                   "too slow (a whole microsecond per step, while a bit is 1.25 µs): use SPI (or a timer with DMA)");
  }
  if (!had1 && had0 && board.wantsHint("strip-fast"))
    board.hint("strip-fast",
               "Все импульсы короче порога " + thr +
                   " мкс — светодиод видит одни нули: SPI слишком быстрый. Для схемы «100/110» нужен бит SPI ≈ 0,4 мкс "
                   "(BR = /32 при 72 МГц)",
               "Every pulse is shorter than the " + thr +
                   " µs threshold — the LED sees only zeros: SPI is too fast. The \"100/110\" scheme needs a ≈ 0.4 µs "
                   "SPI bit (BR = /32 at 72 MHz)");
  // flips adds up since reset, so the flip may belong to an earlier frame.
  if (cfg().strip5v && flips > 0 && board.wantsHint("strip-5v"))
    board.hint("strip-5v",
               "Лента на 5 В, а DIN — 3,3 В без сдвига уровня: порог «1» у входа ≈ 3,5 В, часть битов читается неверно "
               "(цвета мигают). Нужен сдвиг уровня (74AHCT125) или питание первого светодиода чуть ниже",
               "The strip runs at 5 V while DIN is 3.3 V without a level shifter: the input \"1\" threshold is ≈ 3.5 V, "
               "some bits are misread (the colours flicker). Use a level shifter (74AHCT125) or power the first LED a "
               "bit lower");
}

}  // namespace sandbox
