#pragma once
// The PC terminal on USART1: a serial port of its own rate that shows what the board
// sends and types text back.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/periph_tim_input.h"
#include "board/periph_uart.h"

namespace sandbox {

class TerminalDevice : public Peripheral, public DeviceLine {
 public:
  static constexpr size_t kKeep = 4000;  // received bytes kept
  static constexpr size_t kTrim = 1000;  // dropped at once beyond that

  explicit TerminalDevice(Board &board);

  Board &board;
  int64_t baud = 9600;     // the terminal's own rate; reset keeps it
  UartWire wire;           // what the terminal sends to the board
  UartRx rx;               // samples USART1's transmit wire
  std::vector<RxByte> received;
  int64_t rev = 0;

  // Puts the bytes on the wire at the terminal's rate, after whatever is still queued.
  void send(std::string_view bytes);
  int64_t bitT() const {
    if (baud != memoBaud_) {
      memoBaud_ = baud;
      memoBitT_ = bitTicksForBaud(baud);
    }
    return memoBitT_;
  }
  std::string text() const { return bytesToText(received); }
  // The "uart-baud" hint when USART1's rate is more than 3 % off the terminal's.
  void checkBaud();

  void advance(int64_t t) override;
  // advance(t) would be only bookkeeping (see UartRx::quietAt); settle does it.
  bool quietAt(int64_t t) const { return rx.quietAt(t, bitT()); }
  void settle(int64_t t) { rx.settle(t, bitT()); }
  int64_t nextEvent() const override { return rx.nextEvent(bitT()); }
  void reset() override;
  // PA10 reads the terminal's wire.
  std::optional<bool> inputLevel(int port, int pin, int64_t t) override;
  // PA10's wire, for a timer input there.
  bool lineLevel(int /*port*/, int /*pin*/, int64_t t) const override { return wire.level(t); }
  int64_t lineNextChange(int /*port*/, int /*pin*/, int64_t t) const override { return wire.nextChange(t); }
  uint64_t lineRev() const override { return wire.version(); }
  // PA10, on the stands where it reads the wire (pinEdges lists nothing on the others).
  uint64_t edgePins() const override;
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;

 private:
  void onByte(int byte, bool frameErr);
  mutable int64_t memoBaud_ = 0, memoBitT_ = 0;
};

// The board's terminal, or none on a stand without one.
TerminalDevice *terminalOf(const Board &board);

}  // namespace sandbox
