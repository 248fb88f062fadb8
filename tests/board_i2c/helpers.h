#pragma once
// A bare I2C stand driven through its register bus, as a program would.
#include <string>
#include <vector>

#include "board/board.h"
#include "board/periph_i2c.h"

namespace i2c_test {

using namespace sandbox;

constexpr uint32_t kRccApb2 = 0x40021018, kRccApb1 = 0x4002101C;
constexpr uint32_t kGpiobCrl = 0x40010C00, kGpiobIdr = 0x40010C08, kGpiobBsrr = 0x40010C10;
constexpr uint32_t kI2c = 0x40005400;
constexpr uint32_t kCr1 = kI2c, kCr2 = kI2c + 4, kDr = kI2c + 16, kSr1 = kI2c + 20, kSr2 = kI2c + 24,
                   kCcr = kI2c + 28, kTrise = kI2c + 32;
enum : uint32_t { PE = 1, START = 1 << 8, STOP = 1 << 9, ACK = 1 << 10, SWRST = 1 << 15 };
enum : uint32_t { SB = 1, ADDR = 2, BTF = 4, RXNE = 1 << 6, TXE = 1 << 7, AF = 1 << 10 };

struct Rig {
  SignalGen gen;
  Board board;
  explicit Rig(Stand s = Stand::i2c) : board(gen, s) { board.clockMhz = 72; }
  I2cPeriph &i2c() { return *dynamic_cast<I2cPeriph *>(board.periph(Periph::i2c)); }
  void w(uint32_t a, uint32_t v) { board.write(a, v); }
  uint32_t r(uint32_t a) { return board.read(a).value_or(0xDEADBEEF); }
  void at(int64_t t) { board.advanceTo(t); }
  void wait(int64_t ticks) { at(board.time + ticks); }
  bool hinted(const std::string &key) const { return board.shown.count(key) > 0; }
  std::string hintEn(const std::string &key) const {
    for (auto &h : board.hints)
      if (h.key == key) return h.en;
    return {};
  }
  // Waits (polling every 20 ticks) until one of the SR1 bits is set; false on a timeout.
  bool waitSr1(uint32_t bits, int64_t limit = 200'000) {
    for (int64_t end = board.time + limit; board.time < end; wait(20))
      if (r(kSr1) & bits) return true;
    return false;
  }
  // PB6/PB7 AF open-drain, 100 kHz (or 400 kHz) at PCLK1 36 MHz.
  void init(bool fast = false, uint32_t pins = 0xFF) {
    w(kRccApb2, 1u << 3);
    w(kRccApb1, 1u << 21);
    w(kGpiobCrl, (pins << 24) | 0x444444u);
    w(kCr1, SWRST);
    w(kCr1, 0);
    w(kCr2, 36);
    w(kCcr, fast ? (0x8000u | 30) : 180);
    w(kTrise, fast ? 11 : 37);
    w(kCr1, PE);
  }
  // START and address; true on ADDR (still set), false on AF (cleared, STOP sent).
  bool start(int addrRw) {
    w(kCr1, r(kCr1) | START);
    if (!waitSr1(SB)) return false;
    w(kDr, static_cast<uint32_t>(addrRw));
    waitSr1(ADDR | AF);
    if (r(kSr1) & AF) {
      w(kSr1, ~AF & 0xFFFF);
      w(kCr1, r(kCr1) | STOP);
      return false;
    }
    return true;
  }
  void clearAddr() {
    r(kSr1);
    r(kSr2);
  }
  void send(int b) {
    waitSr1(TXE | AF);
    w(kDr, static_cast<uint32_t>(b));
  }
  std::vector<int> readN(int addr, int n) {
    std::vector<int> out;
    w(kCr1, r(kCr1) | ACK);
    if (!start((addr << 1) | 1)) return out;
    if (n == 1) {
      w(kCr1, r(kCr1) & ~ACK);
      clearAddr();
      w(kCr1, r(kCr1) | STOP);
    } else {
      clearAddr();
    }
    for (int i = 0; i < n; ++i) {
      waitSr1(RXNE);
      if (n > 1 && i == n - 2) w(kCr1, (r(kCr1) & ~ACK) | STOP);
      out.push_back(static_cast<int>(r(kDr)));
    }
    return out;
  }
  // Pointer write then a repeated START and n bytes.
  std::vector<int> sensorRead(int reg, int n) {
    if (!start(0x90)) return {};
    clearAddr();
    send(reg);
    waitSr1(BTF | AF);
    return readN(0x48, n);
  }
  std::vector<std::string> labels(double from = 0) {
    std::vector<std::string> out;
    for (auto &f : i2c().decode(from, static_cast<double>(board.time))) out.push_back(f.label);
    return out;
  }
};

}  // namespace i2c_test
