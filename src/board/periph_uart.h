#pragma once
// USART1 and USART2, and the serial line every UART device of the board shares: a wire
// that holds characters as timed 8N1 frames, and the sampling receiver that turns a
// wire back into bytes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/peripheral.h"

namespace sandbox {

class Board;

// One character on a wire: start bit low, the data bits LSB first (the parity bit, when
// there is one, as the last of them), stop bits high; or a break, low through the stop bit.
struct UartFrame {
  int64_t start = 0;     // the falling edge of the start bit
  int64_t bitTicks = 0;
  int byte = 0;          // the bits as sent, parity included
  int bits = 8;          // data bits on the line, parity included: 8 or 9
  int stopHalves = 2;    // the stop length in half bits: 1, 2, 3 or 4
  bool brk = false;      // a break character: low for start, data and stop bit, then one bit high
  int64_t end() const {
    return brk ? start + (bits + 3) * bitTicks : start + (1 + bits) * bitTicks + (stopHalves * bitTicks) / 2;
  }
  // The level at t (idle high outside the frame).
  bool level(int64_t t) const {
    if (t < start || bitTicks <= 0 || t >= end()) return true;
    const int64_t k = (t - start) / bitTicks;
    if (brk) return k >= bits + 2;
    if (k == 0) return false;
    if (k > bits) return true;
    return (byte >> (k - 1)) & 1;
  }
};

// One direction of a serial line. Writers add frames in non-decreasing start.
class UartWire {
 public:
  // Live frames beyond which a writer's `bound` drops old ones (a wire nobody samples).
  static constexpr size_t kCap = 4096;

  int64_t end = 0;  // the largest frame end added so far
  // Receivers drop what they have consumed; an RS-485 master wire keeps its frames.
  bool prunable = true;

  // An 8N1 character, or a frame of any format.
  void add(int64_t start, int64_t bitTicks, int byte) { add(UartFrame{start, bitTicks, byte & 0xFF}); }
  void add(const UartFrame &f);
  // The line level at tick t (idle high).
  bool level(int64_t t) const;
  // The first tick after t at which the level differs from its level at t, as the frames
  // stand; kNever when none does.
  int64_t nextChange(int64_t t) const;
  // The earliest falling edge at or after t.
  std::optional<int64_t> nextFall(int64_t t) const;
  // Removes every frame that ended before t (and before `keep`).
  void prune(int64_t t);
  // Frames ending after this tick stay through prune: the pin capture has still to log them.
  int64_t keep = INT64_MAX;
  // The line's level changes in (from, to], each the level from that tick on, for the
  // pin capture; frames ending by `to` may go from then on.
  void edges(int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out);
  void reset();
  // Keeps an unsampled wire bounded: with more than kCap frames, the frames that ended
  // over a second before now go, and if that is not enough, every frame ended by now.
  void bound(int64_t now);

  size_t size() const { return frames_.size() - head_; }
  // Moves on every change of the frames, so that readers can keep what they looked up.
  uint64_t version() const { return version_; }
  const UartFrame &frame(size_t i) const { return frames_[head_ + i].f; }

 private:
  struct Entry {
    UartFrame f;
    int64_t endMax;  // the largest end among this frame and every earlier one
  };
  // The first live index whose frame (or an earlier one) ends after t.
  size_t firstEndingAfter(int64_t t) const;
  void dropFront(size_t n);
  void pruneAt(int64_t t);

  std::vector<Entry> frames_;
  size_t head_ = 0;            // frames_[0..head_) are dropped
  bool monotoneEnds_ = true;   // every frame ends no earlier than the one before
  uint64_t version_ = 0;
};

// A received byte kept for display.
struct RxByte {
  int byte = 0;
  bool frameErr = false;
};

// The sampling receiver of one wire.
class UartRx {
 public:
  using Sink = std::function<void(int byte, bool frameErr, int64_t t)>;

  UartWire *wire = nullptr;
  Sink sink;
  int64_t bitTicks = 0;  // 0 or less: the receiver is off; the owner sets it before advance
  int dataBits = 8;      // data bits it samples, parity included (the owner sets it too)
  int64_t pos = 0;       // the wire is consumed up to this tick
  int64_t lastFall = 0;  // the start bit of the character the sink was last given

  UartRx() = default;
  UartRx(UartWire *w, Sink s) : wire(w), sink(std::move(s)) {}

  void advance(int64_t now);
  // The board steps every device on every register access, so the common steps are
  // settled inline: quietAt(now, b) tells that advance(now) with bit length b would be
  // only bookkeeping (a receiver that is off follows the time; between characters
  // nothing is due), and settle(now, b) does that bookkeeping.
  bool quietAt(int64_t now, int64_t b) const {
    if (b <= 0 || !wire) return true;
    if (fallWire_ != wire || fallPos_ != pos || fallVersion_ != wire->version()) return false;
    return !fall_ || now < *fall_ + stopMiddle(b);
  }
  // From a start bit's fall to the middle of the stop bit, where the character is complete.
  int64_t stopMiddle(int64_t b) const { return ((2 * dataBits + 3) * b) / 2; }
  // The next fall the receiver will look at, or none.
  std::optional<int64_t> pendingFall() const { return wire ? fall() : std::nullopt; }
  void settle(int64_t now, int64_t b) {
    bitTicks = b;
    if (b <= 0 || !wire) pos = now;
  }
  int64_t nextEvent() const { return nextEvent(bitTicks); }
  // The tick of the next complete character were the bit length b.
  int64_t nextEvent(int64_t b) const;
  void reset() { pos = 0; }

 private:
  // The wire's next fall at or after `pos`, looked up again only when either moved: the
  // board asks on every register access.
  std::optional<int64_t> fall() const;
  mutable int64_t fallPos_ = -1;
  mutable uint64_t fallVersion_ = 0;
  mutable const UartWire *fallWire_ = nullptr;
  mutable std::optional<int64_t> fall_;
};

// round(72 MHz / baud); 0 for a rate of 0 or less.
int64_t bitTicksForBaud(int64_t baud);

// Display text of received bytes: runs decoded as UTF-8 (malformed sequences become
// U+FFFD), a framing error as U+FFFD, CR dropped, other control bytes but LF and TAB
// as "·".
std::string bytesToText(const std::vector<RxByte> &bytes);

// Decodes UTF-8 with malformed sequences replaced by U+FFFD (each maximal ill-formed
// subpart gives one replacement).
std::string decodeUtf8Lossy(const std::string &bytes);

// USART1 (n = 1, PA9/PA10, IRQ 37) or USART2 (n = 2, PA2/PA3, IRQ 38): 8 or 9 data bits,
// parity, 0.5 to 2 stop bits, breaks and the IDLE flag.
class UsartPeriph : public Peripheral {
 public:
  static constexpr uint32_t kPE = 0x01, kFE = 0x02, kORE = 0x08, kIDLE = 0x10, kRXNE = 0x20, kTC = 0x40, kTXE = 0x80;
  static constexpr uint32_t kSBK = 0x01, kRE = 0x04, kTE = 0x08, kIDLEIE = 0x10, kRXNEIE = 0x20, kTCIE = 0x40,
                            kTXEIE = 0x80, kPEIE = 0x100, kPS = 0x200, kPCE = 0x400, kM = 0x1000, kUE = 0x2000;

  UsartPeriph(Board &board, int n);

  Board &board;
  const int num;
  const int irqNum;
  const int txPin;
  const int rxPin;
  uint32_t sr = 0xC0, dr = 0, brr = 0, cr1 = 0, cr2 = 0, cr3 = 0, gtpr = 0;
  std::optional<int> txBuf;
  int64_t txEnd = kNever;
  UartWire wire;               // everything this port transmits
  std::optional<UartRx> rx;    // installed by the device on the RX pin
  int64_t txCount = 0;
  // Where the receiver's line is not a wire of its own (the RS-485 transceiver's RO): the
  // first fall after the last character it delivered.
  std::function<std::optional<int64_t>()> lineFall;
  // IDLE is due at idleAt unless a start bit comes first.
  bool idleArmed = false;
  int64_t idleAt = kNever;
  bool breakPending = false;

  uint32_t read(uint32_t offset) override;
  // Every register but DR, whose read clears RXNE and the error flags.
  bool readSteady(uint32_t offset) const override { return offset != 0x04; }
  void write(uint32_t offset, uint32_t value) override;
  // Transmitter and then the installed receiver.
  void advance(int64_t t) override;
  // advance(t) would be only bookkeeping (see UartRx::quietAt); settle does it.
  bool quietAt(int64_t t) const {
    if (txEnd != kNever && t >= txEnd) return false;
    if (idleArmed && t >= idleAt) return false;
    if (!rx) return true;
    if (rx->dataBits != rxDataBits()) return false;  // set again in advance
    int64_t b = 0;
    if ((cr1 & kUE) && (cr1 & kRE)) {
      if (brr != memoBrr_ || *clock_ != memoMhz_) return false;  // worked out again in advance
      b = memoTicks_;
    }
    return rx->quietAt(t, b);
  }
  void settle(int64_t t) {
    if (rx) rx->settle(t, (cr1 & kUE) && (cr1 & kRE) ? memoTicks_ : 0);
  }
  int64_t nextEvent() const override;
  void irqs(IrqList &out) const override;
  void reset() override;
  std::optional<bool> afLevel(int port, int pin, int64_t t) override;

  void advanceTx(int64_t now);
  // A character whose start bit fell at `fall`, as the receiver sampled it (parity included).
  void received(int value, bool frameError, int64_t fall);
  std::optional<int> irq() const;
  // Connects a device's transmit wire to this port's RX pin.
  void installRx(UartWire *deviceWire);
  std::string name() const;  // "USART1", "USART2"

  int pclkMhz() const;
  int64_t bitTicks() const;
  int64_t baud() const;
  // The bit length the receiver listens with now: 0 unless CR1 has UE and RE.
  int64_t rxBitTicks() const;
  // Data bits on the line, parity included: 9 with M, else 8.
  int rxDataBits() const { return (cr1 & kM) ? 9 : 8; }
  // The stop length in half bits from CR2's STOP field: 1, 0.5, 2 or 1.5 stop bits.
  int stopHalves() const {
    static constexpr int kHalves[4] = {2, 1, 4, 3};
    return kHalves[(cr2 >> 12) & 3];
  }
  // "8N1", "8E1", "7O1", "9N2", "8N1.5": data bits without parity, parity, stop bits.
  std::string formatName() const;
  // The "uart-format" hint when this port's frames are not what a peer that takes 8N1 expects.
  void checkFormat(const char *peerRu, const char *peerEn);

 private:
  void startByte(int64_t t, int byte);
  void startBreak(int64_t t);
  // The "not modelled on this stand" hint for a control bit of a mode the model leaves out.
  void unmodelled(uint32_t off, uint32_t v);
  void putFrame(const UartFrame &f);
  const int *clock_;  // the board's core clock in MHz
  // bitTicks for the BRR and core clock it was last worked out for (asked on every access).
  mutable uint32_t memoBrr_ = 0;
  mutable int memoMhz_ = 0;
  mutable int64_t memoTicks_ = 0;
};

// The USART of a board (n = 1 or 2), or none.
UsartPeriph *usartOf(const Board &board, int n);

}  // namespace sandbox
