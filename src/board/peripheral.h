#pragma once
// The contract every on-chip peripheral and attached bus device follows. Each
// peripheral is one file that derives from Peripheral and is made by
// makePeripheral (peripherals.cpp) when the board is built, on the stands that
// standHas says carry it. The board routes its register block to read/write (only
// while the block is clocked), steps it in advanceTo, asks nextEvent and irqs, and
// resets it in Board::reset's order; code that needs the concrete type reaches it
// with Board::periph and a cast.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "board/pin_capture.h"
#include "board/stand.h"

namespace sandbox {

class Board;

// The board's peripheral slots. The order is the order of Board::reset.
enum class Periph {
  spi, dma, usart1, usart2, can, terminal, hc05, i2c, adc, oled, tim1, tim2, tim3, tim4
};
inline constexpr int kPeriphCount = 14;

// Pending interrupt lines of one peripheral, without allocation.
struct IrqList {
  std::array<int, 16> v{};
  int n = 0;
  void add(int irq) {
    if (n < static_cast<int>(v.size())) v[n++] = irq;
  }
};

// A register that reads a running count: from tick t0 on, while its part is not stepped
// and nothing is written, a read at tick t gives start + dir·⌊(t − t0)·num / den⌋ (num 0:
// a count that stands still).
struct ReadCount {
  int64_t start = 0, t0 = 0, num = 0, den = 1;
  int dir = 1;
};

class Peripheral {
 public:
  virtual ~Peripheral() = default;
  // Register access at an offset from the block base; only while the block is clocked.
  virtual uint32_t read(uint32_t /*offset*/) { return 0; }
  virtual void write(uint32_t /*offset*/, uint32_t /*value*/) {}
  // Bring the peripheral to tick t, handling every internal event up to it.
  virtual void advance(int64_t /*t*/) {}
  // The earliest tick of a self-timed change.
  virtual int64_t nextEvent() const { return kNever; }
  // The earliest tick at which advance could change anything, while no register is
  // written and nothing outside the board changes: before it the board skips the step,
  // and a polled read before every part's answer steps nothing. t is the board's time;
  // answering t (the default) means "step me at every access".
  virtual int64_t quietUntil(int64_t t) const { return t; }
  // Interrupt lines whose flag and enable bit are both set (before NVIC filtering).
  virtual void irqs(IrqList & /*out*/) const {}
  virtual void reset() {}
  // A read of the register at this offset changes nothing and answers the same at every
  // tick until the peripheral next steps or a register is written: a loop that only polls
  // it waits, and the machine may pass over its turns up to the board's quiet horizon.
  // False (the default) where a read clears a flag or the value moves with time (a count).
  virtual bool readSteady(uint32_t /*offset*/) const { return false; }
  // A steady register read at tick from answers the same up to this tick (at most end):
  // end, unless something the board does not step moves it (an encoder's inputs).
  virtual int64_t readQuietUntil(uint32_t /*offset*/, int64_t /*from*/, int64_t end) const { return end; }
  // A register at this offset that reads a running count worked out in closed form until
  // the peripheral next steps (a counting timer's CNT), so that a loop waiting on it is
  // passed over as one on the cycle counter; false for every other register.
  virtual bool readCount(uint32_t /*offset*/, ReadCount & /*out*/) const { return false; }
  // A write of value at this offset would change nothing at all (a timer's CCR given its
  // own value): false (the default) where it may change anything.
  virtual bool writeChangesNothing(uint32_t /*offset*/, uint32_t /*value*/) const { return false; }
  // Pins the peripheral watches may have changed (I2C1 after GPIOB writes, the OLED always).
  virtual void gpioChanged() {}
  // The level the peripheral (or attached device) puts on an input pin now, if any:
  // the terminal's wire on PA10, the I2C bus lines, the HC-05 outputs.
  virtual std::optional<bool> inputLevel(int /*port*/, int /*pin*/, int64_t /*t*/) { return std::nullopt; }
  // The level of an alternate-function output pin of this peripheral at tick t:
  // a USART's transmit wire, SPI1's idle clock and NSS.
  virtual std::optional<bool> afLevel(int /*port*/, int /*pin*/, int64_t /*t*/) { return std::nullopt; }
  // Timers: log the PWM outputs into the pin capture up to tick t.
  virtual void logPwm(int64_t /*t*/) {}
  // The pins whose level the peripheral's device or bus puts on the line (bit port * 16 +
  // pin), and its level changes on one of them in (from, to], in time order, each the
  // level from that tick on, as the pin reads it; the board logs them where the pin reads.
  virtual uint64_t edgePins() const { return 0; }
  virtual void pinEdges(int /*port*/, int /*pin*/, int64_t /*from*/, int64_t /*to*/,
                        std::vector<std::pair<int64_t, bool>> & /*out*/) {}
  // How a pull-up raises a line the model puts on a pin (the scope draws that R·C), or none.
  virtual std::optional<PullRise> pullRise(int /*port*/, int /*pin*/) const { return std::nullopt; }
};

// Whether a stand carries the peripheral at all.
bool standHas(Stand stand, Periph p);

// Makes the peripheral of a slot for a board, or none while that peripheral is not
// modelled yet. Each peripheral file adds its case here.
std::unique_ptr<Peripheral> makePeripheral(Board &board, Periph p);

}  // namespace sandbox
