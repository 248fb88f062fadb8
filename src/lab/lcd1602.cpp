/*
 * Models an HD44780 character display wired to port A through RS, E and four data lines. Each pin
 * change is timed; a falling E with sufficient timing delivers a nibble, nibbles are paired into
 * bytes, and a byte is executed as a command or as data. A strobe that comes too short, too early
 * or while the controller is busy is dropped and counted, and a hint explains why. The drawing
 * side only reads the resulting memory, shift and cursor state.
 */
#include "lab/lcd1602.h"

#include <algorithm>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_oled.h"
#include "lab/lab4_models.h"

namespace sandbox {

using base::floorMod;

Lcd1602Bench::Lcd1602Bench(Board &b) : board(b) { reset(); }

void Lcd1602Bench::reset() {
  // 32 is the space character, so a cleared screen is blank rather than filled with custom
  // character 0.
  ddram.fill(32);
  cgram.fill(0);
  ac = shift = 0;
  cgMode = false;
  increment = true;
  shiftOnWrite = displayOn = cursorOn = blinkOn = fourBit = twoLines = false;
  highNext = true;
  highNibble = 0;
  busyUntil = commands = lost = 0;
  eLevel = false;
  eRoseAt = dataAt = shortHighs = lateData = narrowestHigh = narrowestSetup = 0;
  dataLevels = 0;
  // Read only here, so a change of the setting takes effect at the next reset.
  warm = labCfg(board).lab5.lcdWarm;
  firstStrobe = true;
  if (warm) {
    // What the screen showed before the MCU restarted; the controller kept its mode.
    displayOn = twoLines = fourBit = true;
    const char *text = "before MCU reset";
    // The text is exactly 16 characters, the width of the visible line.
    for (int i = 0; i < 16; ++i) ddram[static_cast<size_t>(i)] = static_cast<unsigned char>(text[i]);
  }
}

void Lcd1602Bench::gpioChanged() {
  const int64_t t = board.time;
  // Packs RS into bit 0 and D4…D7 into bits 1 to 4, so one comparison tells whether any of the
  // lines moved and the setup time restarts at the latest change.
  int d = board.ownLevel(0, 0) ? 1 : 0;
  for (int i = 0; i < 4; ++i)
    if (board.ownLevel(0, 4 + i)) d |= 2 << i;
  // Must precede the E check: when data and E change in the same write, the setup time is then 0
  // and the strobe is refused.
  if (d != dataLevels) {
    dataLevels = d;
    dataAt = t;
  }
  const bool e = board.ownLevel(0, 1);
  if (!eLevel && e) eRoseAt = t;
  if (eLevel && !e) fall(t, t - eRoseAt, t - dataAt);
  eLevel = e;
}

// Ticks of a 72 MHz clock, rounded to the nearest nanosecond: 32 ticks give 32036 / 72 = 444.
std::string Lcd1602Bench::nsText(int64_t ticks) { return base::itos((ticks * 1000 + 36) / 72); }

// A strobe that fails both limits is reported as too short only, so each one is counted as lost
// once.
void Lcd1602Bench::fall(int64_t t, int64_t high, int64_t setup) {
  if (high >= kMinHigh && setup >= kMinSetup) {
    strobe(t);
    return;
  }
  ++lost;
  if (high < kMinHigh) {
    // The counter is still 0 at the first short strobe, which therefore sets the minimum;
    // comparing with the initial 0 would keep it at 0 forever.
    narrowestHigh = shortHighs++ ? std::min(narrowestHigh, high) : high;
    if (board.wantsHint("lcd-strobe")) {
      const std::string w = nsText(high);
      board.hint("lcd-strobe",
                 "Строб E длился " + w +
                     " нс, а HD44780 при 3,3 В нужно не меньше 450 нс высокого уровня E: контроллер строб не принял, "
                     "полубайт потерян. Между подъёмом и спадом E — пауза, например delay_us(1)",
                 "The E strobe lasted " + w +
                     " ns, while at 3.3 V the HD44780 needs E high for at least 450 ns: the controller did not take "
                     "the strobe, the nibble is lost. Pause between raising and dropping E, e.g. delay_us(1)");
    }
    return;
  }
  narrowestSetup = lateData++ ? std::min(narrowestSetup, setup) : setup;
  if (board.wantsHint("lcd-setup")) {
    const std::string w = nsText(setup);
    board.hint("lcd-setup",
               "RS или D4…D7 изменились за " + w +
                   " нс до спада E, а HD44780 при 3,3 В нужно, чтобы данные стояли не меньше 195 нс до спада: строб "
                   "не принят, полубайт потерян. Выставляйте данные до подъёма E",
               "RS or D4…D7 changed " + w +
                   " ns before E fell, while at 3.3 V the HD44780 needs the data steady at least 195 ns before the "
                   "fall: the strobe is not taken, the nibble is lost. Set the data before raising E");
  }
}

int Lcd1602Bench::normalize(int a) const {
  if (a < 40) return a;
  if (a < 64) return twoLines ? 64 : 0;
  if (a < 104) return a;
  return 0;
}

// Takes a strobe whose timing was good. The checks run in order, and a refused nibble leaves
// highNext untouched. If a low half is lost, the next high half is therefore taken in its place
// and the bytes after it slip.
void Lcd1602Bench::strobe(int64_t t) {
  const GpioPort &a = board.ports[0];
  // Mode 0 is an input, and a cnf above 1 hands the pin to a peripheral. This only gives a hint;
  // the nibble is still processed.
  for (int pin : {0, 4, 5, 6, 7})
    if (a.mode(pin) == 0 || a.cnf(pin) > 1) {
      if (board.wantsHint("lcd-pins"))
        board.hint("lcd-pins", "RS (PA0) и D4…D7 (PA4…PA7) должны быть выходами: иначе контроллер читает с них что попало",
                   "RS (PA0) and D4…D7 (PA4…PA7) must be outputs: otherwise the controller reads garbage from them");
      break;
    }
  const bool rs = board.ownLevel(0, 0);
  int n = 0;
  for (int i = 0; i < 4; ++i)
    if (board.ownLevel(0, 4 + i)) n |= 1 << i;
  // A warm start skips the wait because the display never lost its power.
  if (!warm && t < kPowerUp) {
    ++lost;
    if (board.wantsHint("lcd-power"))
      board.hint("lcd-power",
                 "Строб E в первые 15 мс после включения: контроллер ещё не готов, команда потеряна. Перед "
                 "инициализацией — delay_ms(40)",
                 "An E strobe within 15 ms of power-up: the controller is not ready yet, the command is lost. Wait "
                 "delay_ms(40) before the init");
    return;
  }
  if (t < busyUntil) {
    ++lost;
    if (board.wantsHint("lcd-busy"))
      board.hint("lcd-busy",
                 "Строб E, пока контроллер занят прошлой командой: полубайт потерян, дальше байты «съезжают». После "
                 "clear (0x01) и home — 1,52 мс, после остальных — 37 мкс",
                 "An E strobe while the controller is busy with the last command: the nibble is lost and the bytes "
                 "after it slip. Clear (0x01) and home need 1.52 ms, the rest 37 µs");
    return;
  }
  if (firstStrobe) {
    firstStrobe = false;
    // Only the first accepted strobe is examined, since later a nibble of 2 is an ordinary half of
    // a byte.
    if (warm && fourBit && !rs && n == 2 && board.wantsHint("lcd-warm"))
      board.hint("lcd-warm",
                 "Контроллер уже в 4-битном режиме: МК сброшен, а питание дисплея не снимали. Одиночный полубайт 0x2 "
                 "стал старшей половиной байта: команда собрана из чужих половинок, а байты дальше могут съехать на "
                 "полубайт — на экране мусор или пропала строка. Начинайте с 0x3, 0x3, 0x3: из любого состояния они "
                 "возвращают 8-битный режим, а уже потом 0x2",
                 "The controller is already in 4-bit mode: the MCU was reset but the display kept its power. A lone "
                 "0x2 nibble became the high half of a byte: a command is built from the wrong halves, and the bytes "
                 "after it may slip by a nibble — garbage on screen or a missing line. Start with 0x3, 0x3, 0x3: from "
                 "any state they bring back 8-bit mode, and only then 0x2");
  }
  int byte;
  // In 4-bit mode the high half waits for the low one: 4 and then 1 make 0x41, "A". In 8-bit mode
  // each strobe is a whole byte with the unwired low lines read as 0, so 3 runs as 0x30, and 2 as
  // 0x20, which switches to 4-bit mode.
  if (fourBit) {
    if (highNext) {
      highNibble = n;
      highNext = false;
      return;
    }
    highNext = true;
    byte = highNibble * 16 + n;
  } else {
    byte = n * 16;
  }
  execute(rs, byte, t);
}

void Lcd1602Bench::moveCursor(int d) {
  if (cgMode) {
    ac = floorMod(ac + d, 64);
    return;
  }
  int m = ac + d;
  if (d < 0) {
    if (m < 0) m = twoLines ? 103 : 39;
    else if (m == 63) m = 39;
  } else {
    if (m == 40) m = twoLines ? 64 : 0;
    else if (m == 104) m = 0;
  }
  ac = m;
}

// The highest set bit of a command selects its meaning, so the tests must run from 0x80 down. A
// zero byte matches none of them but still counts as a command and keeps the controller busy.
void Lcd1602Bench::execute(bool rs, int b, int64_t t) {
  ++commands;
  int64_t busy = kCmdBusy;
  if (rs) {
    if (cgMode) {
      // A character row is five dots wide, so only the low five bits are kept.
      cgram[static_cast<size_t>(floorMod(ac, 64))] = b % 32;
    } else {
      ac = normalize(ac);
      ddram[static_cast<size_t>(cellOf(ac))] = b;
      if (shiftOnWrite) shift = static_cast<int>(floorMod(shift + (increment ? 1 : -1), 40));
    }
    moveCursor(increment ? 1 : -1);
    if ((b == 0xD0 || b == 0xD1) && board.wantsHint("lcd-cyr")) {
      const std::string code = b == 0xD0 ? "D0" : "D1";
      board.hint("lcd-cyr",
                 "Код 0x" + code +
                     " — первый байт русской буквы в UTF-8. В знакогенераторе A00 (как в модели) кириллицы нет — там "
                     "японская катакана. Русские буквы — своими символами в CGRAM (до 8 штук) или модуль с ROM "
                     "A02/кириллицей",
                 "Code 0x" + code +
                     " is the first byte of a Cyrillic letter in UTF-8. The A00 character ROM (as in the model) has no "
                     "Cyrillic — it holds Japanese katakana. Use custom CGRAM characters (up to 8) or a module with "
                     "another ROM");
    }
    busy = kDataBusy;
  } else if (b >= 0x80) {
    cgMode = false;
    ac = normalize(b % 128);
  } else if (b >= 0x40) {
    cgMode = true;
    ac = b % 64;
  } else if (b >= 0x20) {
    fourBit = !(b & 0x10);
    twoLines = b & 0x08;
    // The next strobe must start a new byte, whatever half was expected before the switch.
    if (fourBit) highNext = true;
  } else if (b >= 0x10) {
    // The shift is the first visible column, so moving the text left adds 1 and moving it right
    // subtracts 1.
    if (b & 0x08) shift = static_cast<int>(floorMod(shift + ((b & 0x04) ? -1 : 1), 40));
    else moveCursor((b & 0x04) ? 1 : -1);
  } else if (b >= 0x08) {
    displayOn = b & 0x04;
    cursorOn = b & 0x02;
    blinkOn = b & 0x01;
  } else if (b >= 0x04) {
    increment = b & 0x02;
    shiftOnWrite = b & 0x01;
  } else if (b >= 0x02) {
    // Home resets the address and the shift but keeps the text, unlike clear, and needs the same
    // long wait.
    ac = shift = 0;
    cgMode = false;
    busy = kSlowBusy;
  } else if (b == 0x01) {
    ddram.fill(32);
    ac = shift = 0;
    cgMode = false;
    increment = true;
    busy = kSlowBusy;
  }
  busyUntil = t + busy;
}

std::string Lcd1602Bench::line(int row) const {
  if (!displayOn || (row == 1 && !twoLines)) return std::string(16, ' ');
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // The window of 16 wraps within the 40 cells of its own line: with a shift of 38 it shows
    // cells 38, 39, 0, 1 and so on.
    int c = ddram[static_cast<size_t>(row * 40 + floorMod(shift + i, 40))];
    // Codes outside printable ASCII become a dot, which takes more than one byte in UTF-8, so the
    // length of the string is not the number of columns.
    if (c >= 32 && c <= 126) s += static_cast<char>(c);
    else s += "·";
  }
  return s;
}

std::array<int, 8> Lcd1602Bench::rows(int code) const {
  std::array<int, 8> r{};
  if (code >= 0 && code <= 15) {
    // There are eight custom characters, and codes 8..15 repeat 0..7.
    for (int i = 0; i < 8; ++i) r[static_cast<size_t>(i)] = cgram[static_cast<size_t>((code % 8) * 8 + i)];
    return r;
  }
  // Codes above 127 are drawn as a framed box in place of a real glyph.
  if (code > 127) return {31, 17, 21, 21, 21, 17, 31, 0};
  auto g = glyph(code);
  // The font stores columns with the top dot in bit 0, while the result is rows with the leftmost
  // dot in bit 4. The eighth row stays empty.
  for (int row = 0; row < 7; ++row) {
    int v = 0;
    for (int col = 0; col < 5; ++col)
      if ((g[static_cast<size_t>(col)] >> row) & 1) v |= 1 << (4 - col);
    r[static_cast<size_t>(row)] = v;
  }
  return r;
}

std::optional<std::pair<int, int>> Lcd1602Bench::cursorAt() const {
  if (cgMode || !displayOn || (!cursorOn && !blinkOn)) return std::nullopt;
  int a = normalize(ac);
  int row = a > 63 ? 1 : 0;
  // Column within the visible window: address 71 with a shift of 5 is row 1, column 2. Address 5
  // with a shift of 10 wraps to 35, which is off screen, so no cursor is returned.
  int col = static_cast<int>(floorMod((a < 64 ? a : a - 64) - shift, 40));
  if (col >= 16) return std::nullopt;
  return std::make_pair(row, col);
}

}  // namespace sandbox
