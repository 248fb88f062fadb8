/*
 * Models the master side of SPI1 at the level of whole frames, with time counted in board ticks. A
 * data register write either starts a frame or parks one in a single-slot buffer, and starting a
 * frame fixes its end tick and hands all its pin edges to the capture at once. Advancing time past
 * that end delivers the frame to one attached device, raises the receive flags and chains the
 * parked frame. Status flags drive the interrupt line, and two small latches remember the first
 * half of the register sequences that clear overrun and mode fault.
 */
#include "board/periph_spi.h"

#include <string>

#include "board/board.h"
#include "board/periph_oled.h"

namespace sandbox {

namespace {
constexpr uint32_t kCpha = 1u << 0, kCpol = 1u << 1, kMstr = 1u << 2, kSpe = 1u << 6, kLsb = 1u << 7,
                   kSsi = 1u << 8, kSsm = 1u << 9, kDff = 1u << 11;
// These bits belong to CR2; the group above belongs to CR1.
constexpr uint32_t kSsoe = 1u << 2, kErrie = 1u << 5, kRxneie = 1u << 6, kTxeie = 1u << 7;
}  // namespace

// The transmit buffer starts empty, so TXE is set, and frameEnd at kNever is what marks the
// shifter as idle.
void SpiPeriph::reset() {
  cr1 = cr2 = 0;
  sr = kTxe;
  pending.reset();
  frameEnd = kNever;
  shifting = 0;
  delayBit = 0;
  ovrDrRead = modfSrAccess = false;
}

// A tick is 1/72 µs, so 72 / mhz is the ticks per peripheral clock, held to at least 1. The
// divider is 2^(BR+1): at 8 MHz with BR = 0 a bit takes 9 << 1 = 18 ticks. The shift is at least
// 1, so the result is even and halves exactly.
int64_t SpiPeriph::bitTicks() const {
  int mhz = board.clockMhz > 0 ? board.clockMhz : 8;
  int64_t per = 72 / mhz;
  if (per < 1) per = 1;
  return per << (((cr1 >> 3) & 7) + 1);
}

bool SpiPeriph::remapped() const { return board.mapr & 1; }

uint32_t SpiPeriph::read(uint32_t off) {
  switch (off) {
    case 0x00: return cr1;
    case 0x04: return cr2;
    case 0x08: {
      // OVR clears on a DR read followed by this SR read; a MODF seen here may be
      // cleared by the next CR1 write.
      const uint32_t v = sr;
      // The value was copied first, so the read that clears OVR still reports it.
      if (ovrDrRead) sr &= ~kOvr;
      ovrDrRead = false;
      if (sr & kModf) modfSrAccess = true;
      return v;
    }
    case 0x0C:
      // Received data is not modelled: the read returns 0 and matters for its effect on the flags.
      sr &= ~kRxne;
      if (sr & kOvr) ovrDrRead = true;
      return 0;
    default: return 0;
  }
}

void SpiPeriph::write(uint32_t off, uint32_t v) {
  switch (off) {
    case 0x00: {
      // An SR access while MODF is set, then this write, clears it; until then SPE and
      // MSTR cannot be set.
      if ((sr & kModf) && modfSrAccess) sr &= ~kModf;
      modfSrAccess = false;
      cr1 = v & 0xFFFF;
      // 0xFFBB masks out bits 2 and 6, MSTR and SPE, and keeps the rest of the written value.
      if (sr & kModf) cr1 &= 0xFFBB;
      // Runs on the new CR1, so a write that enables the master while NSS is still low faults
      // again at once.
      checkModf();
      bool cpol = cr1 & kCpol, cpha = cr1 & kCpha;
      // CPOL differing from CPHA means mode 1 or 2.
      if ((cr1 & kSpe) && board.chain && cpol != cpha)
        board.hint("spi-mode",
                   "74HC595 берёт бит по фронту SHCP — нужен режим SPI 0 (CPOL=0, CPHA=0) или 3. В режимах 1 и 2 "
                   "биты сдвигаются на один — цифры будут неверные",
                   "74HC595 samples on the rising SHCP edge — use SPI mode 0 (CPOL=0, CPHA=0) or 3. In modes 1 and 2 "
                   "the bits shift by one — the digits come out wrong");
      break;
    }
    case 0x04:
      cr2 = v & 0xFFFF;
      // Dropping SSOE turns NSS back into an input, which can fault a running master immediately.
      checkModf();
      break;
    case 0x08:
      // Writing 0 to bit 4 clears it and writing 1 leaves it; the other flags ignore the write.
      if (!(v & 0x10)) sr &= ~0x10u;
      if (sr & kModf) modfSrAccess = true;
      break;
    case 0x0C: {
      if (!((cr1 & kMstr) && (cr1 & kSpe))) {
        if (sr & kModf)
          board.hint("spi-off",
                     "SPI1 выключен: стоит флаг MODF (сбой режима мастера), и пока он стоит, SPE и MSTR не "
                     "включаются — запись в DR никуда не уходит. Сброс MODF: прочитать SPI1->SR, затем записать "
                     "SPI1->CR1",
                     "SPI1 is off: MODF (mode fault) is set, and while it is set SPE and MSTR cannot be set — writing "
                     "DR goes nowhere. Clear MODF: read SPI1->SR, then write SPI1->CR1");
        else
          board.hint("spi-off",
                     "SPI1 выключен или не мастер: запись в DR никуда не уходит. Нужны SPI_CR1_MSTR и SPI_CR1_SPE",
                     "SPI1 is off or not a master: writing DR goes nowhere. Set SPI_CR1_MSTR and SPI_CR1_SPE");
        break;
      }
      // An 8-bit frame keeps the low byte: writing 0x1234 sends 0x34.
      uint32_t frame = (cr1 & kDff) ? (v & 0xFFFF) : (v & 0xFF);
      if (frameEnd == kNever) {
        start(board.time, frame);
      } else {
        // The shifter is busy, so the frame waits for advance() to start it. Another write before
        // then replaces it.
        pending = frame;
        sr &= ~kTxe;
      }
      break;
    }
    default: break;
  }
}

// With software management SSI stands in for the pin; otherwise the level is read from PA4, or
// PA15 when remapped.
bool SpiPeriph::nssLow() {
  if (cr1 & kSsm) return !(cr1 & kSsi);
  if (cr2 & kSsoe) return false;  // the master drives NSS itself
  return !((board.idr(0) >> (remapped() ? 15 : 4)) & 1);
}

void SpiPeriph::checkModf() {
  if (!((cr1 & kSpe) && (cr1 & kMstr)) || !nssLow()) return;
  // A status access made before this fault must not count towards clearing it.
  if (!(sr & kModf)) modfSrAccess = false;
  sr |= kModf;
  // Clearing MSTR and SPE also makes later calls return at the first check until software enables
  // the master again.
  cr1 &= 0xFFBB;
  board.hint("spi-modf",
             "SPI1: режим мастера сорвался (MODF) — вход NSS не подтянут. Включите программный NSS: SPI1->CR1 "
             "|= SPI_CR1_SSM | SPI_CR1_SSI (одновременно с MSTR)",
             "SPI1: master mode failed (MODF) — NSS is not held high. Use software NSS: SPI1->CR1 |= "
             "SPI_CR1_SSM | SPI_CR1_SSI (together with MSTR)");
}

// Pin changes matter just when NSS is a hardware input of an enabled master.
void SpiPeriph::gpioChanged() {
  if ((cr1 & kSpe) && (cr1 & kMstr) && !(cr1 & kSsm) && !(cr2 & kSsoe)) checkModf();
}

// The frame has left the buffer, so TXE rises here even while BSY is set. Eight bits at 18 ticks
// set the end 144 ticks after t.
void SpiPeriph::start(int64_t t, uint32_t frame) {
  shifting = frame;
  frameEnd = t + frameBits() * bitTicks();
  sr |= kBsy | kTxe;
  if (board.capture) capture(t, frame);
}

// Catches up on all frames due by t. The next frame starts at the previous end and not at t, so
// late calls add no gaps: with an end at 144, a parked frame of equal length and t = 300, the
// second runs from 144 to 288 and is delivered in the same call.
void SpiPeriph::advance(int64_t t) {
  while (t >= frameEnd) {
    int64_t end = frameEnd;
    // Must come before start(), because deliver() works out the frame's start from frameEnd.
    deliver(shifting);
    // The previous frame was not read from DR in time, so this one counts as an overrun.
    if (sr & kRxne) {
      if (!(sr & kOvr)) ovrDrRead = false;
      sr |= kOvr;
    }
    sr |= kRxne;
    if (pending) {
      uint32_t f = *pending;
      pending.reset();
      start(end, f);
    } else {
      frameEnd = kNever;
      sr &= ~kBsy;
    }
  }
}

// Derived from the flags on each call with no latch, so enabling TXEIE with an empty buffer
// requests the interrupt at once.
std::optional<int> SpiPeriph::irq() const {
  if (((cr2 & kTxeie) && (sr & kTxe)) || ((cr2 & kRxneie) && (sr & kRxne)) ||
      ((cr2 & kErrie) && (sr & (kModf | kOvr))))
    return kIrq;
  return std::nullopt;
}

void SpiPeriph::irqs(IrqList &out) const {
  if (auto i = irq()) out.add(*i);
}

bool SpiPeriph::nssLevel() const { return !((cr1 & kSpe) && (cr1 & kMstr) && (cr2 & kSsoe)); }

// Gives resting levels: SCK sits at CPOL, and the clock pulses reach the capture separately
// through capture(). Pins other than SCK and NSS, MOSI included, get no answer here.
std::optional<bool> SpiPeriph::afLevel(int port, int pin, int64_t /*t*/) {
  bool rm = remapped();
  int sckPort = rm ? 1 : 0, sckPin = rm ? 3 : 5;
  int nssPort = 0, nssPin = rm ? 15 : 4;
  if (port == sckPort && pin == sckPin) return static_cast<bool>(cr1 & kCpol);
  if (port == nssPort && pin == nssPin) return nssLevel();
  return std::nullopt;
}

void SpiPeriph::deliver(uint32_t frame) {
  bool rm = remapped();
  SpiFrameInfo f;
  f.frame = frame;
  f.bits = frameBits();
  f.bitTicks = bitTicks();
  f.start = frameEnd - f.bits * f.bitTicks;
  f.sckAf = rm ? board.pinAfOut(1, 3) : board.pinAfOut(0, 5);
  f.mosiAf = rm ? board.pinAfOut(1, 5) : board.pinAfOut(0, 7);
  f.lsbFirst = cr1 & kLsb;
  f.mode = mode();
  // One consumer takes the frame: the board's extension if it receives SPI, else the OLED, else
  // the register chain.
  if (auto *rx = dynamic_cast<SpiReceiver *>(board.ext.get())) {
    rx->spiFrame(f);
    return;
  }
  if (auto *oled = dynamic_cast<OledDevice *>(board.periph(Periph::oled))) {
    oled->spiFrame(f.frame, f.bits, f.bitTicks, f.sckAf, f.mosiAf, f.lsbFirst, f.mode);
    return;
  }
  if (board.chain) deliverChain(frame, f.bits, f.lsbFirst);
}

void SpiPeriph::deliverChain(uint32_t frame, int bits, bool lsbFirst) {
  bool sck = board.pinAfOut(0, 5), mosi = board.pinAfOut(0, 7);
  if (!sck || !mosi) {
    if (board.wantsHint("spi-pins")) {
      std::string pin = sck ? "PA7 (MOSI)" : "PA5 (SCK)";
      if (!board.clocked(0)) {
        auto [ru, en] = board.unclockedPinText(0, sck ? 7 : 5);
        board.hint("spi-pins", "SPI1 передаёт, но " + ru, "SPI1 transmits but " + en);
      }
      board.hint("spi-pins",
                 "SPI1 передаёт, но " + pin +
                     " не в режиме альтернативной функции: на 74HC595 ничего не приходит. Для SPI: MODE ≠ 00 и CNF = "
                     "10 (push-pull AF), например полубайт 0xB",
                 "SPI1 transmits but " + pin +
                     " is not in alternate-function mode: nothing reaches the 74HC595. For SPI: MODE ≠ 00 and CNF = 10 "
                     "(AF push-pull), e.g. nibble 0xB");
    }
    // Without a clock nothing shifts. With a clock but no MOSI the chain still shifts, taking in
    // zeros.
    if (!sck) return;
  }
  // In modes 1 and 2 data changes on the rising edge that the register samples, so it takes the
  // previous bit. delayBit carries the last bit into the next frame: 0x81 sent MSB first after a 0
  // shifts in as 0x40 and leaves a 1 waiting.
  bool late = mode() == 1 || mode() == 2;
  for (int i = 0; i < bits; ++i) {
    int k = lsbFirst ? i : bits - 1 - i;
    int d = mosi ? static_cast<int>((frame >> k) & 1) : 0;
    if (late) {
      board.chain->shiftIn(delayBit);
      delayBit = d;
    } else {
      board.chain->shiftIn(d);
    }
  }
}

// Writes the edges of the entire frame ahead of time, when it starts. SCK and MOSI are checked
// separately, so one may be recorded without the other.
void SpiPeriph::capture(int64_t t, uint32_t frame) {
  bool rm = remapped();
  int sckPort = rm ? 1 : 0, sckPin = rm ? 3 : 5;
  int mosiPort = rm ? 1 : 0, mosiPin = rm ? 5 : 7;
  int64_t b = bitTicks(), h = b / 2;
  int bits = frameBits();
  bool lsb = cr1 & kLsb;
  bool cpol = cr1 & kCpol, cpha = cr1 & kCpha;
  if (!board.pinAfOut(sckPort, sckPin)) {
    if (board.wantsHint("spi-sck-scope")) {
      std::string pin = rm ? "PB3" : "PA5";
      if (!board.clocked(sckPort)) {
        auto [ru, en] = board.unclockedPinText(sckPort, sckPin);
        board.hint("spi-sck-scope", "SPI1 передаёт, но " + ru, "SPI1 transmits but " + en);
      }
      board.hint("spi-sck-scope",
                 "SPI1 передаёт, но " + pin +
                     " (SCK) не в режиме альтернативной функции — на выводе тактов нет. Нужен полубайт 0xB (выход AF "
                     "push-pull 50 МГц); то же для MOSI",
                 "SPI1 transmits but " + pin +
                     " (SCK) is not in alternate-function mode — there is no clock on the pin. Use nibble 0xB (AF "
                     "push-pull 50 MHz); the same for MOSI");
    }
  } else {
    edges_.clear();
    for (int i = 0; i < bits; ++i) {
      int64_t g = t + i * b;
      // With CPHA = 1 the clock leaves idle at the start of each bit and returns at its middle.
      // With CPHA = 0 it leaves at the middle and returns at the end, so an 18-tick bit has edges
      // at 9 and 18.
      if (cpha) {
        edges_.emplace_back(g, !cpol);
        edges_.emplace_back(g + h, cpol);
      } else {
        edges_.emplace_back(g + h, !cpol);
        edges_.emplace_back(g + b, cpol);
      }
    }
    board.captureEdges(sckPort, sckPin, edges_);
  }
  if (board.pinAfOut(mosiPort, mosiPin)) {
    edges_.clear();
    for (int i = 0; i < bits; ++i) {
      int k = lsb ? i : bits - 1 - i;
      // Data is placed at the start of each bit, and an entry is added even if the level repeats.
      edges_.emplace_back(t + i * b, (frame >> k) & 1);
    }
    board.captureEdges(mosiPort, mosiPin, edges_);
  }
}

}  // namespace sandbox
