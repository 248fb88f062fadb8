/*
 * Simulates a TM1637 display chip listening on two pulled-up lines. gpioChanged() turns pin
 * changes into falls, applied at once, and rises, kept as ticks that settle() applies in time
 * order; together they make the start, stop, clock and ACK steps. clockRise() collects bits, and
 * clockFall() acknowledges the eighth and hands the byte to byteStep(), which updates the digit
 * registers and display control that text() shows. Code that uses the line levels has to settle up
 * to the present tick first, or it sees a line as low that has already risen.
 */
#include "lab/tm1637.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {

constexpr int kClk = 6, kDio = 7;  // on port B
// Past 1200 entries the oldest 400 go in one cut, so the erase from the front runs once per 400
// additions, not at each one.
constexpr size_t kWaveMax = 1200, kWaveCut = 400;
constexpr int64_t kDarkT = 21'600'000;  // 300 ms

std::string hex2(int v) {
  std::string h = base::hexDigits(static_cast<uint64_t>(v & 0xFF), true);
  return h.size() < 2 ? "0" + h : h;
}

// Mirrors the eight bits. A program that sends 0x40 MSB first makes the chip receive 0x02, and
// mirroring that gives 0x40 again.
int reversed(int b) {
  int r = 0;
  for (int i = 0; i < 8; ++i)
    if ((b >> i) & 1) r |= 0x80 >> i;
  return r;
}

// Data commands: 0x40/0x44 write (auto-increment or fixed address), 0x42/0x46 read the keys.
bool isDataCommand(int b) { return b == 0x40 || b == 0x42 || b == 0x44 || b == 0x46; }
bool isCommand(int b) { return isDataCommand(b) || (b >= 0x80 && b <= 0x8F) || (b >= 0xC0 && b <= 0xC5); }

}  // namespace

void Wave::add(int64_t t, bool level) {
  times.push_back(t);
  levels.push_back(level);
  if (times.size() > kWaveMax) {
    // The level set by the last dropped change becomes the starting level of the part that
    // remains.
    initial = levels[kWaveCut - 1];
    times.erase(times.begin(), times.begin() + kWaveCut);
    levels.erase(levels.begin(), levels.begin() + kWaveCut);
  }
}

void Wave::clear() {
  times.clear();
  levels.clear();
  initial = true;
}

Tm1637Bench::Tm1637Bench(Board &b) : board(b) { reset(); }

// Both lines start high, as the pull-ups leave them. kNever means no rise is pending and −1 means
// the event has not happened yet. The frame minimum starts at infinity so that the first measured
// clock replaces it.
void Tm1637Bench::reset() {
  clk = dio = true;
  clkRiseAt = dioRiseAt = kNever;
  mcuClkLow = mcuDioLow = chipDio = inFrame = ackPhase = ackClkHigh = false;
  clkReleasedAt = 0;
  dioReleasedAt = clkHighFrom = lastClkHigh = -1;
  bitCount = rxByte = byteIdx = addr = 0;
  command = -1;
  autoInc = true;
  grid.fill(0);
  displayOn = false;
  brightness = 0;
  frames = ackedBytes = lostClocks = badCommands = 0;
  minClkHighUs = std::numeric_limits<double>::quiet_NaN();
  frameMinClkHighUs = std::numeric_limits<double>::infinity();
  lastClkRise = 0;
  frameStartAt = frameStopAt = firstWriteAt = -1;
  clkWave.clear();
  dioWave.clear();
}

// In ticks: 86 / 72 ≈ 1.19 µs with the capacitors, 18 / 72 = 0.25 µs without them.
int64_t Tm1637Bench::riseT() const { return cfg_.get(board).lab7.caps ? 86 : 18; }

bool Tm1637Bench::pushPullHigh(int pin) const { return board.clocked(1) && board.ports[1].drivesHigh(pin); }

// A pin that drives the line high itself takes 4 ticks instead of the pull-up's delay.
int64_t Tm1637Bench::releaseRise(int pin, int64_t t) const { return t + (pushPullHigh(pin) ? 4 : riseT()); }

void Tm1637Bench::settle(int64_t t) {
  while (std::min(clkRiseAt, dioRiseAt) <= t) {
    // On a tie CLK goes first, so one write that releases both lines gives a CLK rise and then a
    // DIO rise with CLK high, which is a stop.
    if (clkRiseAt <= dioRiseAt) {
      const int64_t at = clkRiseAt;
      clkRiseAt = kNever;
      if (clk) continue;
      clk = true;
      clkWave.add(at, true);
      lastClkRise = at;
      clockRise();
    } else {
      const int64_t at = dioRiseAt;
      dioRiseAt = kNever;
      if (dio) continue;
      dio = true;
      dioWave.add(at, true);
      if (clk && inFrame) stopStep(at);
    }
  }
}

void Tm1637Bench::gpioChanged() {
  const int64_t t = board.time;
  // Rises due by now belong to the time before this write, so they are applied before the new pin
  // states are compared.
  settle(t);
  const bool clocked = board.clocked(1);
  const GpioPort &b = board.ports[1];

  // CLK is handled before DIO: when one write pulls both low, DIO falls with CLK already low and
  // makes no start.
  const bool clkLow = clocked && b.drivesLow(kClk);
  if (clkLow != mcuClkLow) {
    mcuClkLow = clkLow;
    if (clkLow) {
      // The line was pulled down again before it reached 1. With capacitors, a release of 50 ticks
      // against the 86 needed is such a lost clock; clk has stayed low, so clkFall() below then
      // does nothing.
      if (clkRiseAt != kNever && t < clkRiseAt) {
        ++lostClocks;
        if (board.wantsHint("tm-fast")) {
          const bool caps = cfg_.get(board).lab7.caps;
          const std::string held = base::fixed((t - clkReleasedAt) / 72.0, 2);
          const std::string rise = base::fixed(riseT() / 72.0, 2);
          board.hint("tm-fast",
                     "CLK отпущен на " + held + " мкс, а линия с подтяжкой 10 кОм" +
                         (caps ? " и конденсатором 100 пФ" : "") + " поднимается до «1» за " + rise +
                         " мкс: такт не дошёл до TM1637, биты съехали. Держите каждый уровень CLK 2–5 мкс (delay_us)",
                     "CLK was released for " + held + " µs, while the line with a 10 kΩ pull-up" +
                         (caps ? " and a 100 pF capacitor" : "") + " needs " + rise +
                         " µs to reach \"1\": the clock never reached the TM1637, the bits slipped. Hold each CLK "
                         "level for 2–5 µs (delay_us)");
        }
      }
      clkRiseAt = kNever;
      // Counted from the release, not from the later rise, because bitsSent() compares it with a
      // time that also starts at CLK's release.
      if (clkHighFrom >= 0) lastClkHigh = t - clkHighFrom;
      clkFall(t);
    } else {
      clkReleasedAt = clkHighFrom = t;
      clkRiseAt = releaseRise(kClk, t);
    }
  }

  const bool dioLow = clocked && b.drivesLow(kDio);
  if (dioLow != mcuDioLow) {
    mcuDioLow = dioLow;
    if (dioLow) {
      dioRiseAt = kNever;
      dioFall(t);
    } else {
      dioReleasedAt = t;
      // While the chip holds DIO low for its ACK no rise is scheduled; clockFall() schedules it
      // when the chip lets go.
      if (!chipDio) dioRiseAt = releaseRise(kDio, t);
    }
  }

  if (chipDio && pushPullHigh(kDio) && board.wantsHint("tm-pp"))
    board.hint("tm-pp",
               "PB7 — выход push-pull в «1», а TM1637 прижимает DIO (ACK): ключи МК и микросхемы закорочены. DIO — "
               "открытый сток (полубайт 0x7 или 0x5) или вход на время ACK",
               "PB7 is a push-pull output at \"1\" while the TM1637 pulls DIO low (ACK): the MCU and chip switches are "
               "shorted. Make DIO open-drain (nibble 0x7 or 0x5) or an input during the ACK");
  settle(t);
}

void Tm1637Bench::clkFall(int64_t t) {
  if (!clk) return;
  clk = false;
  clkWave.add(t, false);
  // Runs from the tick when the line reached 1, or from the start condition for the first fall
  // after a start.
  if (inFrame) frameMinClkHighUs = std::min(frameMinClkHighUs, (t - lastClkRise) / 72.0);
  clockFall(t);
}

void Tm1637Bench::dioFall(int64_t t) {
  if (!dio) return;
  dio = false;
  dioWave.add(t, false);
  // With CLK low a falling DIO is only data, or the chip's own ACK coming from clockFall().
  if (!clk) return;
  if (inFrame && bitCount > 1 && board.wantsHint("tm-dio-high"))
    board.hint("tm-dio-high",
               "DIO поменялся, пока CLK в «1», посреди байта: TM1637 принял это за новый старт. Данные меняют только "
               "при CLK = 0, а старт и стоп — при CLK = 1",
               "DIO changed while CLK was high in the middle of a byte: the TM1637 took it as a new start. Change data "
               "only while CLK = 0; start and stop happen while CLK = 1");
  startStep(t);
}

// A start inside a frame drops the bits gathered so far. addr and autoInc are left alone, so a
// write mode sent in one frame still governs the data of a later one.
void Tm1637Bench::startStep(int64_t t) {
  inFrame = true;
  byteIdx = rxByte = bitCount = 0;
  command = -1;
  ackPhase = ackClkHigh = false;
  frameStartAt = t;
  lastClkRise = clkHighFrom = t;
  frameMinClkHighUs = std::numeric_limits<double>::infinity();
}

int Tm1637Bench::bitsSent() const {
  // Every rise of CLK in the byte shifted a bit in, the stop's own clock too when the stop
  // sequence made one (DIO low, CLK released, DIO released). That clock keeps CLK released
  // before DIO goes at least about as long as the frame's clocks stay high (any longer
  // too); DIO let go sooner cut a data bit's clock short. One write that lets both go is a
  // stop of its own, and a single rise is a normal stop's: before it CLK stayed high only for
  // the start or the ACK, no data clock to measure the stop's against.
  if (bitCount <= 1) return 0;
  const int64_t high = dioReleasedAt - clkReleasedAt;
  // The stop's clock counts as its own from three quarters of the last high phase. With clocks 360
  // ticks high, DIO released 300 ticks after CLK gives 1200 >= 1080 and one rise is subtracted;
  // 100 ticks give 400 and the rise stays a data bit.
  const bool ownClock = high <= 0 || lastClkHigh < 0 || 4 * high >= 3 * lastClkHigh;
  return bitCount - (ownClock ? 1 : 0);
}

void Tm1637Bench::stopStep(int64_t t) {
  // A whole byte sent (its ACK not clocked) loses nothing the hint could name.
  const int bits = bitsSent();
  if (bits >= 1 && bits < 8 && board.wantsHint("tm-stop-mid")) {
    const std::string n = std::to_string(bits);
    board.hint("tm-stop-mid",
               "Стоп пришёл посреди байта (" + n +
                   " бит из 8): байт потерян. Восемь бит, девятый такт под ACK — и только потом стоп",
               "A stop came in the middle of a byte (" + n +
                   " of 8 bits): the byte is lost. Eight bits, a ninth clock for the ACK — and only then the stop");
  }
  inFrame = false;
  ++frames;
  frameStopAt = t;
  // Infinity means CLK did not fall within the frame, so there is no measurement and NaN is
  // stored.
  minClkHighUs = std::isfinite(frameMinClkHighUs) ? frameMinClkHighUs : std::numeric_limits<double>::quiet_NaN();
}

void Tm1637Bench::clockRise() {
  if (!inFrame) return;
  if (ackPhase) {
    ackClkHigh = true;
    return;
  }
  if (bitCount < 8) {
    // LSB first: the third bit arrives with bitCount at 2 and sets 0x04.
    if (dio) rxByte |= 1 << bitCount;
    ++bitCount;
  }
}

// The fall after the eighth bit starts the ACK and delivers the byte; the fall of the ninth clock
// ends the ACK and empties the bit counter for the next byte.
void Tm1637Bench::clockFall(int64_t t) {
  if (!inFrame) return;
  if (ackPhase) {
    if (!ackClkHigh) return;
    ackPhase = ackClkHigh = chipDio = false;
    rxByte = bitCount = 0;
    // If the program holds DIO low as well, the line stays down until gpioChanged() sees it
    // released.
    if (!mcuDioLow) dioRiseAt = releaseRise(kDio, t);
    return;
  }
  if (bitCount != 8) return;
  ackPhase = chipDio = true;
  dioRiseAt = kNever;
  // clkFall() has already set clk to false, so this fall is logged without being taken as a start.
  dioFall(t);
  ++ackedBytes;
  byteStep(rxByte, t);
}

void Tm1637Bench::byteStep(int b, int64_t t) {
  const int i = byteIdx++;
  if (i > 0) {
    // Data counts only in a frame opened by an address command; after another command the byte is
    // acknowledged and ignored.
    if (command < 0xC0 || command > 0xC5) return;
    // Addresses past the last register are dropped: after 0xC4 with auto-increment, three data
    // bytes fill grid[4] and grid[5] and the third goes nowhere.
    if (addr < 6) {
      grid[static_cast<size_t>(addr)] = b;
      if (firstWriteAt < 0) firstWriteAt = t;
    }
    if (autoInc) ++addr;
    return;
  }
  command = b;
  if (b == 0x40 || b == 0x44) {
    // Bit 2 selects the fixed address: 0x40 steps addr after each data byte, 0x44 keeps writing
    // the same digit.
    autoInc = !(b & 0x04);
  } else if (b == 0x42 || b == 0x46) {
    // Key scan: the chip drives the next byte on DIO, 0xFF with no key (the stand has none),
    // which leaves the line to its pull-up.
  } else if (b >= 0x80 && b <= 0x8F) {
    // 0x8A switches the display on with brightness 2; 0x82 switches it off and still stores 2.
    displayOn = b & 0x08;
    brightness = b & 0x07;
  } else if (b >= 0xC0 && b <= 0xC5) {
    addr = b & 0x0F;
  } else {
    ++badCommands;
    // An unknown byte that is a command when mirrored points to the wrong bit order, which
    // deserves a more exact hint than an unknown command.
    const int r = reversed(b);
    if (isCommand(r)) {
      if (board.wantsHint("tm-msb"))
        board.hint("tm-msb",
                   "Команда 0x" + hex2(b) + " неизвестна TM1637, но это 0x" + hex2(r) +
                       " задом наперёд: биты ушли старшим вперёд. TM1637 читает байт младшим битом первым (не как I²C "
                       "и SPI)",
                   "Command 0x" + hex2(b) + " is unknown to the TM1637, but it is 0x" + hex2(r) +
                       " backwards: the bits went out MSB first. The TM1637 reads a byte LSB first (unlike I²C and SPI)");
    } else if (board.wantsHint("tm-cmd")) {
      board.hint("tm-cmd",
                 "Первый байт кадра 0x" + hex2(b) +
                     " — не команда TM1637 (0x40/0x44 — запись, 0x42 — чтение кнопок, 0xC0 + адрес, 0x88 | яркость): "
                     "кадр пропущен",
                 "The first byte of the frame, 0x" + hex2(b) +
                     ", is not a TM1637 command (0x40/0x44 — write, 0x42 — read keys, 0xC0 + address, 0x88 | "
                     "brightness): the frame is ignored");
    }
  }
}

int64_t Tm1637Bench::advanceDue(int64_t) {
  int64_t due = std::min(clkRiseAt, dioRiseAt);
  // One tick past kDarkT, because advance() tests for strictly more than that.
  if (firstWriteAt >= 0 && !displayOn && board.wantsHint("tm-off")) due = std::min(due, firstWriteAt + kDarkT + 1);
  return due;
}

void Tm1637Bench::advance(int64_t t) {
  settle(t);
  if (firstWriteAt >= 0 && !displayOn && t - firstWriteAt > kDarkT && board.wantsHint("tm-off"))
    board.hint("tm-off",
               "Сегменты записаны, а дисплей тёмный: после включения TM1637 выключен. Нужна команда 0x88 | яркость "
               "(0x88…0x8F) отдельным кадром",
               "The segments are written but the display is dark: the TM1637 starts switched off. Send 0x88 | "
               "brightness (0x88…0x8F) in a frame of its own");
}

std::optional<bool> Tm1637Bench::pinLevel(int port, int pin) {
  if (port != 1 || (pin != kClk && pin != kDio)) return std::nullopt;
  // Without this a poll could miss a rise that is already due, since rises are applied only when
  // the model is settled.
  settle(board.time);
  return pin == kClk ? clk : dio;
}

void Tm1637Bench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 1 || (pin != kClk && pin != kDio) || to <= from) return;
  const Wave &w = pin == kClk ? clkWave : dioWave;
  // The window leaves out `from` and includes `to`, so an edge exactly at `from` is not reported.
  auto it = std::upper_bound(w.times.begin(), w.times.end(), from);
  for (; it != w.times.end() && *it <= to; ++it) out.emplace_back(*it, w.levels[static_cast<size_t>(it - w.times.begin())]);
  // A rise due by `to` that the model has not settled yet (it settles it at the next read).
  const int64_t rise = pin == kClk ? clkRiseAt : dioRiseAt;
  const bool level = pin == kClk ? clk : dio;
  if (!level && rise > from && rise <= to) out.emplace_back(rise, true);
}

std::optional<PullRise> Tm1637Bench::pullRise(int port, int pin) const {
  if (port != 1 || (pin != kClk && pin != kDio)) return std::nullopt;
  return pullRiseReaching(static_cast<double>(riseT()));
}

std::string Tm1637Bench::segChar(int b) {
  // Bit 7 is masked off, so 0x86 reads as 1 just like 0x06.
  switch (b & 0x7F) {
    case 0x3F: return "0";
    case 0x06: return "1";
    case 0x5B: return "2";
    case 0x4F: return "3";
    case 0x66: return "4";
    case 0x6D: return "5";
    case 0x7D: return "6";
    case 0x07: return "7";
    case 0x7F: return "8";
    case 0x6F: return "9";
    case 0x00: return " ";
    case 0x40: return "-";
    case 0x77: return "A";
    case 0x7C: return "b";
    case 0x39: return "C";
    case 0x5E: return "d";
    case 0x79: return "E";
    case 0x71: return "F";
    default: return "?";
  }
}

std::string Tm1637Bench::text() const {
  if (!displayOn) return "    ";
  std::string s;
  for (size_t i = 0; i < 4; ++i) {
    s += segChar(grid[i]);
    // Bit 7 of the second digit is the colon: 0x06, 0xDB, 0x4F, 0x66 read as 12:34. The text is
    // then five characters long instead of four.
    if (i == 1 && (grid[1] & 0x80)) s += ":";
  }
  return s;
}

}  // namespace sandbox
