/*
 * Models one MAX7219 or a chain of four as 16-bit shift registers feeding a register array per
 * module. Bits enter through shift, either from spiFrame, a whole SPI frame at a time, or from
 * gpioChanged on a CLK rise made by GPIO. A rise of LOAD brings the SPI peripheral up to the
 * present and then calls latch, which copies the shifted words into the registers. Hints about
 * register settings wait until 200 ms after the first lit row, while rows, picture and duty work
 * out the display from the registers when asked.
 */
#include "lab/max7219.h"

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {

constexpr int kLoad = 4, kClk = 5, kDin = 7;  // on port A
constexpr int64_t kCheckT = 14'400'000;       // 200 ms after the first row write
// Indexed by the low four bits of a row register. Bit 7 is clear in all entries, because rows
// takes it from the register itself.
constexpr std::array<int, 16> kCodeB = {0x7E, 0x30, 0x6D, 0x79, 0x33, 0x5B, 0x5F, 0x70,
                                        0x7F, 0x7B, 0x01, 0x4F, 0x37, 0x0E, 0x67, 0x00};

// Indexes into a module's register array, where 1 to 8 are the rows.
enum Reg { decodeReg = 9, intensityReg = 10, scanReg = 11, shutdownReg = 12, testReg = 15 };

}  // namespace

Max7219Bench::Max7219Bench(Board &b) : board(b) { reset(); }

void Max7219Bench::reset() {
  // Zeroed registers mean shutdown, with a scan limit of one row, so nothing shows until the
  // program sets up the chip.
  for (auto &r : regs) r.fill(0);
  shiftRegs.fill(0);
  bitsSinceLatch = 0;
  // Matches gpioChanged, which treats an undriven LOAD as high; otherwise the first GPIO change
  // would look like a rise and latch.
  loadHigh = true;
  clkHigh = false;
  heldBit = 0;
  latches = regWrites = busyLatches = 0;
  clockMhz = 0;
  firstDigitAt = -1;
}

int Max7219Bench::modules() const { return cfg_.get(board).lab7.cascade ? 4 : 1; }

// The bit leaving one module has to be read before that module shifts, as it is the input of the
// next. After 64 bits into four modules, the first word sent sits in module 3 and the last in
// module 0.
void Max7219Bench::shift(int bit) {
  const int m = modules();
  int c = bit & 1;
  for (int i = 0; i < m; ++i) {
    const int out = (shiftRegs[static_cast<size_t>(i)] >> 15) & 1;
    shiftRegs[static_cast<size_t>(i)] = ((shiftRegs[static_cast<size_t>(i)] << 1) | c) & 0xFFFF;
    c = out;
  }
  ++bitsSinceLatch;
}

void Max7219Bench::spiFrame(const SpiFrameInfo &f) {
  if (!f.sckAf) {
    if (!board.clocked(0)) {
      auto [ru, en] = board.unclockedPinText(0, 5);
      board.hint("mx-af", "SPI1 передаёт, но " + ru, "SPI1 transmits but " + en);
    }
    if (board.wantsHint("mx-af"))
      board.hint("mx-af",
                 "SPI1 передаёт, а PA5 (SCK) не в режиме альтернативной функции — тактов на CLK нет. PA5 и PA7 — "
                 "полубайт 0xB",
                 "SPI1 transmits but PA5 (SCK) is not in alternate-function mode — no clock on CLK. PA5 and PA7 need "
                 "nibble 0xB");
    // Without a clock on CLK nothing shifts, so bitsSinceLatch stays as it was.
    return;
  }
  // A bit of 8 ticks gives 72 / 8 = 9 MHz, within the limit; 4 ticks give 18 MHz and lose bits.
  clockMhz = 72.0 / static_cast<double>(f.bitTicks);
  const bool lose = clockMhz > 10;
  if (lose && board.wantsHint("mx-fast")) {
    const std::string rate = base::fixed(clockMhz, clockMhz < 20 ? 1 : 0);
    board.hint("mx-fast",
               "CLK " + rate +
                   " МГц: MAX7219 успевает не больше 10 МГц — биты теряются, матрица показывает мусор. Делитель SPI не "
                   "меньше /8 при 72 МГц (BR = 010, 9 МГц)",
               "CLK at " + rate +
                   " MHz: the MAX7219 handles at most 10 MHz — bits get lost, the matrix shows garbage. Use an SPI "
                   "divider of at least /8 at 72 MHz (BR = 010, 9 MHz)");
  }
  if (f.lsbFirst && board.wantsHint("mx-lsb"))
    board.hint("mx-lsb",
               "LSBFIRST = 1: MAX7219 ждёт слово старшим битом вперёд (D15 первым) — адрес и данные перевернулись",
               "LSBFIRST = 1: the MAX7219 expects the word MSB first (D15 first) — address and data come out reversed");
  // In these modes data changes on the rising edge that the chip samples on, so it picks up the
  // preceding bit.
  const bool late = f.mode == 1 || f.mode == 2;
  if (late && board.wantsHint("mx-mode")) {
    const std::string m = std::to_string(f.mode);
    board.hint("mx-mode",
               "Режим SPI " + m +
                   ": MAX7219 берёт бит по подъёму CLK, а в режимах 1 и 2 на подъёме MOSI как раз меняется — всё "
                   "сдвинуто на бит. Нужен режим 0 (CPOL = 0, CPHA = 0)",
               "SPI mode " + m +
                   ": the MAX7219 samples on the CLK rise, and in modes 1 and 2 MOSI changes exactly then — everything "
                   "shifts by a bit. Use mode 0 (CPOL = 0, CPHA = 0)");
  }
  // Too fast a clock costs each frame its last bit: two 8-bit frames bring in 14 bits instead of
  // 16, which latch then reports as a broken word.
  const int n = lose ? f.bits - 1 : f.bits;
  for (int i = 0; i < n; ++i) {
    const int pos = f.lsbFirst ? i : f.bits - 1 - i;
    // With MOSI not routed to the pin the clocks still count, but zeros are shifted in.
    int bit = f.mosiAf ? static_cast<int>((f.frame >> pos) & 1) : 0;
    if (late) {
      // heldBit survives from frame to frame, so the entire stream is one bit late, not just the
      // start of each frame.
      const int b = heldBit;
      heldBit = bit;
      bit = b;
    }
    shift(bit);
  }
}

void Max7219Bench::gpioChanged() {
  const int64_t t = board.time;
  const GpioPort &a = board.ports[0];
  const bool clocked = board.clocked(0);
  // CLK counts here only as a general-purpose output. In alternate-function mode its bits come
  // through spiFrame and would otherwise be counted twice.
  const bool plain = clocked && a.mode(kClk) != 0 && a.cnf(kClk) <= 1;
  const bool high = plain && a.drivesHigh(kClk);
  if (high && !clkHigh) {
    clockMhz = 0;
    // DIN is sampled at the CLK rise, so the program has to set it before that write or in the
    // same one. This runs ahead of the LOAD check, so a bit clocked in by the write that raises
    // LOAD is still latched.
    shift(a.drivesHigh(kDin) ? 1 : 0);
  }
  clkHigh = high;

  // LOAD reads as high when the port has no clock or the pin is not a general-purpose output.
  // Switching a low LOAD back to input therefore counts as a rise and latches.
  const bool load = !clocked || !a.isOutput(kLoad) || a.drivesHigh(kLoad) || (a.cnf(kLoad) & 2);
  if (load && !loadHigh) {
    // The frame that ends by now reaches the shift registers before the latch.
    if (auto *spi = board.periph(Periph::spi)) {
      spi->advance(t);
      // BSY still set after catching up means a frame is unfinished. The latch below goes ahead
      // all the same, with the bits shifted so far.
      if (auto *s = dynamic_cast<SpiPeriph *>(spi); s && (s->sr & SpiPeriph::kBsy)) {
        ++busyLatches;
        if (board.wantsHint("mx-bsy"))
          board.hint("mx-bsy",
                     "LOAD (PA4) поднят, пока SPI ещё передаёт (BSY = 1): TXE = 1 значит лишь, что байт ушёл в "
                     "сдвиговый регистр. MAX7219 защёлкнул недоговорённое слово. Перед подъёмом LOAD — while "
                     "(SPI1->SR & SPI_SR_BSY);",
                     "LOAD (PA4) went up while SPI was still sending (BSY = 1): TXE = 1 only means the byte moved into "
                     "the shift register. The MAX7219 latched an unfinished word. Before raising LOAD — while "
                     "(SPI1->SR & SPI_SR_BSY);");
      }
    }
    latch(t);
  }
  loadHigh = load;
}

void Max7219Bench::latch(int64_t t) {
  ++latches;
  // A LOAD pulse with no clocks in between is counted but writes no register.
  if (bitsSinceLatch == 0) return;
  const int m = modules();
  // A wrong bit count gives a hint but does not stop the latch; the modules take whatever their
  // shift registers hold.
  if (bitsSinceLatch % 16 != 0 && board.wantsHint("mx-bits")) {
    const std::string n = std::to_string(bitsSinceLatch), mm = std::to_string(m), all = std::to_string(16 * m);
    board.hint("mx-bits",
               "С прошлой защёлки вдвинуто " + n +
                   " бит — не кратно 16: слово MAX7219 собрано из чужих половинок. На модуль — ровно 16 бит (адрес + "
                   "данные), на каскад из " + mm + " — " + all,
               n + " bits were shifted in since the last latch — not a multiple of 16: the MAX7219 word is built from "
                   "wrong halves. Exactly 16 bits per module (address + data), " + all + " for a chain of " + mm);
  }
  for (int i = 0; i < m; ++i) {
    const int w = shiftRegs[static_cast<size_t>(i)];
    // The address is bits 8 to 11 and the top four bits are ignored: 0x0A03 writes 3 to register
    // 10, the intensity.
    const int a = (w >> 8) & 0x0F;
    // Address 0 is the no-op that lets a program write one module of a chain and leave the others
    // unchanged.
    if (a == 0) continue;
    const int d = w & 0xFF;
    regs[static_cast<size_t>(i)][static_cast<size_t>(a)] = d;
    ++regWrites;
    // Zeros written to clear the rows do not start the 200 ms wait; the first nonzero row does,
    // and later ones do not move it.
    if (a <= 8 && d != 0 && firstDigitAt < 0) firstDigitAt = t;
  }
  bitsSinceLatch = 0;
}

int64_t Max7219Bench::advanceDue(int64_t t) {
  if (firstDigitAt < 0) return kNever;
  if (t - firstDigitAt < kCheckT) return firstDigitAt + kCheckT;
  // hintDue has to test the same conditions as advance. If it were true where advance gives no
  // hint, the answer would remain t however often advance ran.
  return hintDue() ? t : kNever;
}

namespace {

// Whether a module's row registers hold anything.
bool rowsWritten(const std::array<int, 16> &r) {
  for (int k = 1; k <= 8; ++k)
    if (r[static_cast<size_t>(k)] != 0) return true;
  return false;
}

// Whether a row beyond the module's scan limit is written.
bool beyondScan(const std::array<int, 16> &r, int limit) {
  // k counts rows from 0 while the registers start at 1, hence k + 1 below. A limit of 0 checks
  // registers 2 to 8, and a limit of 7 checks none.
  for (int k = limit + 1; k < 8; ++k)
    if (r[static_cast<size_t>(k + 1)] != 0) return true;
  return false;
}

}  // namespace

// Whether advance would give a hint now.
bool Max7219Bench::hintDue() const {
  const int m = modules();
  for (int i = 0; i < m; ++i) {
    const auto &r = regs[static_cast<size_t>(i)];
    if (!rowsWritten(r)) continue;
    if (!(r[shutdownReg] & 1)) {
      // A module in shutdown is not tested for its scan limit, since the dark matrix has to be
      // explained first. Decode mode is tested in both cases.
      if (board.wantsHint("mx-shutdown")) return true;
    } else if (beyondScan(r, r[scanReg] & 7) && board.wantsHint("mx-scan")) {
      return true;
    }
    if (r[decodeReg] != 0 && board.wantsHint("mx-decode")) return true;
  }
  return false;
}

void Max7219Bench::advance(int64_t t) {
  if (firstDigitAt < 0 || t - firstDigitAt < kCheckT) return;
  const int m = modules();
  for (int i = 0; i < m; ++i) {
    const auto &r = regs[static_cast<size_t>(i)];
    // A module with empty rows is skipped, so an unused one in the chain raises no hints.
    if (!rowsWritten(r)) continue;
    if (!(r[shutdownReg] & 1)) {
      if (board.wantsHint("mx-shutdown"))
        board.hint("mx-shutdown",
                   "Строки записаны, а матрица тёмная: после включения MAX7219 в режиме shutdown. Регистр 0x0C = 0x01",
                   "The rows are written but the matrix is dark: the MAX7219 starts in shutdown. Register 0x0C = 0x01");
    } else {
      const int limit = r[scanReg] & 7;
      if (beyondScan(r, limit) && board.wantsHint("mx-scan")) {
        const std::string n = std::to_string(limit + 1);
        board.hint("mx-scan",
                   "Горят строк: " + n +
                       " из 8. Scan limit (0x0B) после включения — 0, сканируется одна строка. Для всей матрицы — "
                       "0x0B = 0x07",
                   "Only " + n +
                       " of 8 rows light up: scan limit (0x0B) is 0 after power-up, a single row is scanned. For the "
                       "whole matrix — 0x0B = 0x07");
      }
    }
    if (r[decodeReg] != 0 && board.wantsHint("mx-decode")) {
      std::string h = base::hexDigits(static_cast<uint64_t>(r[decodeReg]), true);
      // Pads to two digits, so 0x1 is shown as 0x01.
      if (h.size() < 2) h = "0" + h;
      board.hint("mx-decode",
                 "Decode mode (0x09) = 0x" + h +
                     ": строки превращаются в цифры кода B семисегментного индикатора. Для матрицы — 0x09 = 0x00",
                 "Decode mode (0x09) = 0x" + h + ": rows turn into code-B seven-segment digits. For a matrix — 0x09 = 0x00");
    }
  }
}

std::array<int, 8> Max7219Bench::rows(int module) const {
  const auto &r = regs[static_cast<size_t>(module)];
  std::array<int, 8> out{};
  // Tested before shutdown because display test lights everything even when the module is shut
  // down.
  if (r[testReg] & 1) {
    out.fill(0xFF);
    return out;
  }
  if (!(r[shutdownReg] & 1)) return out;
  const int limit = r[scanReg] & 7;
  // Rows past the scan limit keep the 0 from initialization and appear dark.
  for (int k = 0; k <= limit; ++k) {
    const int v = r[static_cast<size_t>(k + 1)];
    // Bit k of the decode register selects code B for row k alone. A decoded row holding 0x85
    // becomes 0x5B | 0x80 = 0xDB; without decoding the byte is shown as it is.
    out[static_cast<size_t>(k)] = (r[decodeReg] >> k) & 1 ? (kCodeB[static_cast<size_t>(v & 0x0F)] | (v & 0x80)) : v;
  }
  return out;
}

// Appends the modules from left to right, module 0 first and bit 7 leftmost, so a chain of four
// gives lines of 32 characters.
std::array<std::string, 8> Max7219Bench::picture() const {
  std::array<std::string, 8> lines;
  const int m = modules();
  for (int i = 0; i < m; ++i) {
    const auto r = rows(i);
    for (size_t k = 0; k < 8; ++k)
      for (int b = 7; b >= 0; --b) lines[k] += (r[k] >> b) & 1 ? '#' : '.';
  }
  return lines;
}

// Share of time a lit row is driven, in odd 32nds: intensity 0 gives 1/32 and 15 gives 31/32, the
// same as display test. Shutdown is not considered, so a dark module still reports its set
// intensity.
double Max7219Bench::duty(int module) const {
  const auto &r = regs[static_cast<size_t>(module)];
  if (r[testReg] & 1) return 31.0 / 32.0;
  return ((r[intensityReg] & 0x0F) * 2 + 1) / 32.0;
}

}  // namespace sandbox
