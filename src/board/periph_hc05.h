#pragma once
// The HC-05 Bluetooth module on USART2: AT commands while no phone is connected, a
// chat between the board and a phone while one is. It talks at 9600 baud in both modes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/periph_tim_input.h"
#include "board/periph_uart.h"

namespace sandbox {

struct PhoneMsg {
  bool fromPhone = false;
  std::string text;
};

class Hc05Device : public Peripheral, public DeviceLine {
 public:
  static constexpr int64_t kBitTicks = 7500;  // 9600 Bd
  static constexpr size_t kChatKeep = 200;    // chat lines kept
  static constexpr size_t kLineMax = 200;     // bytes of a data-mode line before it is cut
  static constexpr size_t kAtMax = 64;        // bytes of a command line before it is thrown away
  static constexpr size_t kAtLogKeep = 500;   // answered commands kept

  explicit Hc05Device(Board &board);

  Board &board;
  int64_t baud = 9600;
  bool connected = false;
  std::string name = "HC-05";
  UartWire wire;  // what the module sends to the board
  UartRx rx;      // samples USART2's transmit wire
  std::vector<PhoneMsg> chat;
  std::string atLine;
  std::string incoming;
  int64_t rev = 0;
  std::vector<std::string> atLog;

  // A line typed on the phone: to the chat and, with CR LF, to the board.
  void phoneSend(std::string_view text);
  void setConnected(bool value);
  // The part of a line the phone has received so far.
  std::string pending() const { return decodeUtf8Lossy(incoming); }
  void onByte(int ch);
  void flushIncoming();
  void command(const std::string &line);
  void send(std::string_view bytes);

  void advance(int64_t t) override;
  // advance(t) would be only bookkeeping (see UartRx::quietAt); settle does it.
  bool quietAt(int64_t t) const { return rx.quietAt(t, kBitTicks); }
  void settle(int64_t t) { rx.settle(t, kBitTicks); }
  int64_t nextEvent() const override { return rx.nextEvent(kBitTicks); }
  void reset() override;
  // PA3 reads the module's TX wire, PA1 its STATE output (high while connected).
  std::optional<bool> inputLevel(int port, int pin, int64_t t) override;
  // PA3's wire and STATE on PA1 for a timer input; STATE moves only with the panel (rev),
  // at the tick the pin log shows.
  bool lineLevel(int /*port*/, int pin, int64_t t) const override {
    return pin == 3 ? wire.level(t) : t >= stateT_ ? connected : !connected;
  }
  int64_t lineNextChange(int /*port*/, int pin, int64_t t) const override {
    return pin == 3 ? wire.nextChange(t) : t < stateT_ ? stateT_ : kNever;
  }
  uint64_t lineRev() const override { return wire.version() + static_cast<uint64_t>(rev); }
  uint64_t edgePins() const override { return uint64_t{1} << 3; }  // PA3
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override {
    if (port == 0 && pin == 3) wire.edges(from, to, out);
  }

 private:
  void addChat(PhoneMsg m);
  int64_t stateT_ = INT64_MIN;  // STATE's last change
};

// The board's HC-05 module, or none on a stand without one.
Hc05Device *hc05Of(const Board &board);

}  // namespace sandbox
