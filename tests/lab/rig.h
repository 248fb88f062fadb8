#pragma once
// A bare lab stand driven through its register bus, as a program would.
#include <cstdint>
#include <memory>
#include <string>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"
#include "lab/lab_chain.h"

namespace lab_test {

using namespace sandbox;

constexpr uint32_t kRccApb2 = 0x40021018, kRccApb1 = 0x4002101C;
constexpr uint32_t kGpioaCrl = 0x40010800, kGpioaCrh = 0x40010804, kGpioaBsrr = 0x40010810;
constexpr uint32_t kGpiobCrl = 0x40010C00, kGpiobBsrr = 0x40010C10;
constexpr uint32_t kTim1 = 0x40012C00, kTim2 = 0x40000000;
enum : uint32_t { CR1 = 0x00, SMCR = 0x08, EGR = 0x14, CCMR1 = 0x18, CCER = 0x20, CNT = 0x24, PSC = 0x28,
                  ARR = 0x2C, CCR1 = 0x34, BDTR = 0x44 };
constexpr int64_t kMs = 72'000;

struct Rig {
  SignalGen gen;
  std::shared_ptr<Lab4Cfg> cfg;
  std::unique_ptr<Board> board;
  explicit Rig(Stand s, const std::function<void(Lab4Cfg &)> &set = {}) {
    registerLab4Factory();
    board = std::make_unique<Board>(gen, s);
    cfg = std::make_shared<Lab4Cfg>();
    if (set) set(*cfg);
    board->lab4Cfg = cfg;
    board->clockMhz = 72;
    if (board->ext) board->ext->reset();
  }
  template <class T>
  T &ext() {
    return *dynamic_cast<T *>(board->ext.get());
  }
  void w(uint32_t a, uint32_t v) { board->write(a, v); }
  uint32_t r(uint32_t a) { return board->read(a).value_or(0xDEADBEEF); }
  void at(int64_t t) { board->advanceTo(t); }
  bool hinted(const std::string &key) const { return board->shown.count(key) > 0; }

  // STEP (PA8), DIR (PB0) and EN (PB1) as 2 MHz outputs, EN low unless told.
  void stepperPins(bool enPin = true) {
    w(kRccApb2, 0xC);
    w(kGpioaCrh, 0x44444442);
    w(kGpiobCrl, enPin ? 0x44444422 : 0x44444442);
    w(kGpiobBsrr, 1u << 17);
  }
  void dir(bool fwd) { w(kGpiobBsrr, fwd ? 1u : 1u << 16); }
  // A STEP pulse of `width` ticks at tick t.
  void pulse(int64_t t, int64_t width) {
    at(t);
    w(kGpioaBsrr, 1u << 8);
    at(t + width);
    w(kGpioaBsrr, 1u << 24);
  }
  // n pulses of 2 µs at `hz`, starting at t0; returns the tick after the last period.
  int64_t train(int64_t t0, int n, double hz) {
    const double period = 72e6 / hz;
    for (int i = 0; i < n; ++i) pulse(t0 + static_cast<int64_t>(i * period), 144);
    return t0 + static_cast<int64_t>(n * period);
  }
  // TIM2 in encoder mode on both edges, inputs filtered by `filter` (IC1F/IC2F).
  void encoder(uint32_t filter = 0) {
    w(kRccApb2, r(kRccApb2) | 0x4);
    w(kRccApb1, 1);
    w(kTim2 + CCMR1, 0x0101 | (filter << 4) | (filter << 12));
    w(kTim2 + SMCR, 3);
    w(kTim2 + ARR, 0xFFFF);
    w(kTim2 + CR1, 1);
  }
  int64_t cnt2() { return r(kTim2 + CNT); }
};

}  // namespace lab_test
