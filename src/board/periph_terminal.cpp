/*
 * Two one-way wires join the terminal to USART1. Text given to send is queued as timed frames on
 * the terminal's wire, while the receiver samples USART1's transmit wire at the terminal's own
 * rate and passes each byte to onByte, which logs it and checks the line settings. The pin methods
 * expose the terminal's wire as the level and edges of PA10.
 */
#include "board/periph_terminal.h"

#include <algorithm>
#include <cstdlib>

#include "base/numtext.h"
#include "board/board.h"

namespace sandbox {

namespace {

bool fastTerminal(Stand s) {
  switch (s) {
    case Stand::adc: case Stand::keypad: case Stand::dht22: case Stand::mpu6050: case Stand::hx711:
    case Stand::irNec:
      return true;
    default:
      return false;
  }
}

}  // namespace

TerminalDevice::TerminalDevice(Board &b) : board(b) {
  if (fastTerminal(board.stand)) baud = 115200;
  // One spare slot lets onByte append before it trims without reallocating.
  received.reserve(kKeep + 1);
  if (UsartPeriph *u = usartOf(board, 1)) {
    rx.wire = &u->wire;
    u->installRx(&wire);
  }
  rx.sink = [this](int byte, bool fe, int64_t) { onByte(byte, fe); };
}

TerminalDevice *terminalOf(const Board &board) {
  return dynamic_cast<TerminalDevice *>(board.periph(Periph::terminal));
}

void TerminalDevice::send(std::string_view bytes) {
  int64_t b = bitT();
  if (b <= 0) return;
  // Starting no earlier than the end of the queue keeps a second call from overlapping bytes still
  // being sent.
  int64_t t = std::max(board.time, wire.end);
  for (unsigned char c : bytes) {
    wire.add(t, b, c);
    // A frame is ten bits, so at 7500 ticks per bit successive bytes start 75000 ticks apart.
    t += 10 * b;
  }
  wire.bound(board.time);
  if (UsartPeriph *u = usartOf(board, 1); u && (u->cr1 & UsartPeriph::kUE)) u->checkFormat("терминал", "the terminal");
}

void TerminalDevice::onByte(int byte, bool frameErr) {
  received.push_back({byte & 0xFF, frameErr});
  // Trimming in blocks spares a shift per byte: the 4001st entry cuts the log to 3001.
  if (received.size() > kKeep) received.erase(received.begin(), received.begin() + kTrim);
  ++rev;
  checkBaud();
  if (UsartPeriph *u = usartOf(board, 1)) u->checkFormat("терминал", "the terminal");
}

void TerminalDevice::checkBaud() {
  UsartPeriph *u = usartOf(board, 1);
  if (!u) return;
  int64_t ub = u->baud();
  // At 9600 baud a difference of 288 passes and 289 gives the hint.
  if (ub == 0 || std::llabs(ub - baud) * 100 <= baud * 3) return;
  // Runs for each received byte, so the texts are built only if the hint is wanted.
  if (!board.wantsHint("uart-baud")) return;
  int64_t pclk = u->pclkMhz();
  // Rounds to nearest: 36 MHz at 115200 baud is 312.5, giving 313.
  int64_t right = baud > 0 ? (2 * pclk * 1'000'000 + baud) / (2 * baud) : 0;
  std::string B = base::itos(baud), U = base::itos(ub), P = base::itos(pclk), R = base::itos(u->brr),
              D = base::itos(right);
  board.hint("uart-baud",
             "Терминал на " + B + " бод, а USART1 передаёт на " + U + " бод (fPCLK2 " + P + " МГц / BRR " + R +
                 "): биты берутся не в тех местах — на экране мусор. Для " + B + " при " + P + " МГц BRR = " + D,
             "The terminal runs at " + B + " baud but USART1 sends at " + U + " baud (fPCLK2 " + P + " MHz / BRR " +
                 R + "): bits are sampled in the wrong places — garbage on screen. For " + B + " at " + P +
                 " MHz BRR = " + D);
}

void TerminalDevice::advance(int64_t t) {
  // baud can change between calls, so the bit length is refreshed before sampling.
  rx.bitTicks = bitT();
  rx.advance(t);
}

void TerminalDevice::reset() {
  wire.reset();
  rx.reset();
  received.clear();
  ++rev;
}

uint64_t TerminalDevice::edgePins() const {
  // PA10 reads the wire on the stands where Board::external asks the terminal.
  return board.stand == Stand::uart || board.stand == Stand::scope ? uint64_t{1} << 10 : 0;
}

void TerminalDevice::pinEdges(int port, int pin, int64_t from, int64_t to,
                              std::vector<std::pair<int64_t, bool>> &out) {
  if (port == 0 && pin == 10 && edgePins()) wire.edges(from, to, out);
}

std::optional<bool> TerminalDevice::inputLevel(int port, int pin, int64_t t) {
  // Unlike pinEdges, this does not check the stand.
  if (port == 0 && pin == 10) return wire.level(t);
  return std::nullopt;
}

}  // namespace sandbox
