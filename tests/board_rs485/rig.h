#pragma once
// A bare modbus stand at 72 MHz driven through its register bus, as a program would:
// USART2 on PA2/PA3 and DE on PA1.
#include <string>
#include <vector>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "board/periph_rs485.h"
#include "board/periph_uart.h"

namespace rs485_test {

using namespace sandbox;

constexpr int64_t kMs = 72'000;
constexpr uint32_t kApb2 = 0x40021018, kApb1 = 0x4002101C;
constexpr uint32_t kCrl = 0x40010800, kIdr = 0x40010808, kBsrr = 0x40010810;
constexpr uint32_t kSr = 0x40004400, kDr = 0x40004404, kBrr = 0x40004408, kCr1 = 0x4000440C;
constexpr uint32_t kTXE = 0x80, kTC = 0x40, kRXNE = 0x20;

struct Rig {
  SignalGen gen;
  Board board;
  std::vector<int> received;  // what USART2 took off RO

  explicit Rig(uint32_t brr = 3750) : board(gen, Stand::modbus) {
    board.clockMhz = 72;
    w(kApb2, 1u << 2);
    w(kApb1, 1u << 17);
    w(kCrl, 0x44444B24);  // PA1 output, PA2 AF push-pull, PA3 input
    w(kBrr, brr);
    w(kCr1, 0x200C);      // UE, TE, RE
  }
  Rs485Bus &bus() { return *dynamic_cast<Rs485Bus *>(board.ext.get()); }
  Lab4Cfg &cfg() { return *dynamic_cast<Lab4Cfg *>(board.lab4Cfg.get()); }
  UsartPeriph &usart() { return *usartOf(board, 2); }
  void w(uint32_t a, uint32_t v) { board.write(a, v); }
  uint32_t r(uint32_t a) { return board.read(a).value_or(0xDEADBEEF); }
  // Runs on, reading every character USART2 receives.
  void wait(int64_t ticks) {
    for (int64_t end = board.time + ticks; board.time < end;) {
      board.advanceTo(std::min(end, board.time + 500));
      if (r(kSr) & kRXNE) received.push_back(static_cast<int>(r(kDr) & 0xFF));
    }
  }
  void de(bool on) { w(kBsrr, on ? 2u : 2u << 16); }
  void put(int b) {
    while (!(r(kSr) & kTXE)) wait(100);
    w(kDr, static_cast<uint32_t>(b));
  }
  void waitTc() {
    while (!(r(kSr) & kTC)) wait(100);
  }
  // DE up, the bytes back to back, TC, DE down.
  void request(const std::vector<int> &bytes) {
    de(true);
    for (int b : bytes) put(b);
    waitTc();
    de(false);
  }
  bool hinted(const std::string &key) const { return board.shown.count(key) > 0; }
  std::string hintEn(const std::string &key) const {
    for (auto &h : board.hints)
      if (h.key == key) return h.en;
    return {};
  }
};

}  // namespace rs485_test
