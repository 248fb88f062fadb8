/*
 * Gives tests a ready board for one stand, with short calls to reach registers, move time on and
 * look up hints. Time is in ticks of the 72 MHz clock.
 */
#pragma once
// A board of a lab-7 stand with its device model, driven through the register bus.
#include <memory>
#include <string>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"
#include "lab/lab_chain.h"

namespace lab7_test {

using namespace sandbox;

struct Rig {
  // Declared before the board, which is built from it, and so destroyed after it.
  SignalGen gen;
  std::unique_ptr<Board> board;
  // The factory is registered before the board is made, and the setup is applied before the reset
  // so that the reset runs with it in place.
  explicit Rig(Stand s, const char *setupId = nullptr) {
    registerLab4Factory();
    board = std::make_unique<Board>(gen, s);
    if (setupId) lab7Setups().at(setupId).apply(cfg());
    board->reset();
    board->clockMhz = 72;  // as after SystemClock_Config
  }
  Lab4Cfg &cfg() { return *dynamic_cast<Lab4Cfg *>(board->lab4Cfg.get()); }
  Lab7Cfg &c7() { return cfg().lab7; }
  template <class T>
  T &ext() {
    return *dynamic_cast<T *>(board->ext.get());
  }
  void w(uint32_t a, uint32_t v) { board->write(a, v); }
  // An address that gives no value reads as 0, just like a register holding zero.
  uint32_t r(uint32_t a) { return board->read(a).value_or(0); }
  void at(int64_t t) { board->advanceTo(t); }
  bool hinted(const std::string &key) const { return board->shown.count(key) > 0; }
  std::string hintEn(const std::string &key) const {
    for (auto &h : board->hints)
      if (h.key == key) return h.en;
    return {};
  }
};

constexpr uint32_t kRccApb2 = 0x40021018, kRccApb1 = 0x4002101C;
constexpr uint32_t kGpioaCrl = 0x40010800, kGpioaIdr = 0x40010808, kGpioaBsrr = 0x40010810;
constexpr uint32_t kGpiobCrl = 0x40010C00, kGpiobIdr = 0x40010C08, kGpiobBsrr = 0x40010C10;
constexpr uint32_t kSpiCr1 = 0x40013000, kSpiSr = 0x40013008, kSpiDr = 0x4001300C;
constexpr uint32_t kTim2 = 0x40000000;
constexpr int64_t kUs = 72, kMs = 72'000;

}  // namespace lab7_test
