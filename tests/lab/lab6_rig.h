/*
 * Sets up a simulated board for one stand and gives tests short calls to access its registers,
 * move its time on and look up hints. The register addresses and tick lengths below serve the same
 * tests.
 */
#pragma once
// A board of a lab-6 stand with its device model, driven through the register bus.
#include <memory>
#include <string>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"
#include "lab/lab_chain.h"

namespace lab6_test {

using namespace sandbox;

struct Rig {
  SignalGen gen;
  std::unique_ptr<Board> board;
  explicit Rig(Stand s, const char *setupId = nullptr) {
    registerLab4Factory();
    board = std::make_unique<Board>(gen, s);
    // The setup is applied before reset(), so the reset already runs with the chosen
    // configuration.
    if (setupId) lab6Setups().at(setupId).apply(cfg());
    board->reset();
  }
  Lab4Cfg &cfg() { return *dynamic_cast<Lab4Cfg *>(board->lab4Cfg.get()); }
  Lab6Cfg &c6() { return cfg().lab6; }
  template <class T>
  T &ext() {
    return *dynamic_cast<T *>(board->ext.get());
  }
  void w(uint32_t a, uint32_t v) { board->write(a, v); }
  // A read that returns no value becomes 0xDEADBEEF, which a comparison with an ordinary register
  // value will not match.
  uint32_t r(uint32_t a) { return board->read(a).value_or(0xDEADBEEF); }
  void at(int64_t t) { board->advanceTo(t); }
  bool hinted(const std::string &key) const { return board->shown.count(key) > 0; }
  std::string hintEn(const std::string &key) const {
    for (auto &h : board->hints)
      if (h.key == key) return h.en;
    return {};
  }
};

constexpr uint32_t kRccApb2 = 0x40021018;
constexpr uint32_t kGpioaCrl = 0x40010800, kGpioaCrh = 0x40010804, kGpioaIdr = 0x40010808, kGpioaOdr = 0x4001080C,
                   kGpioaBsrr = 0x40010810;
constexpr uint32_t kGpiobCrh = 0x40010C04, kGpiobOdr = 0x40010C0C, kGpiobBsrr = 0x40010C10;
constexpr uint32_t kTim1 = 0x40012C00;
// Ticks per microsecond and millisecond: 5 ms is 5 * 72'000 = 360'000 ticks.
constexpr int64_t kUs = 72, kMs = 72'000;

}  // namespace lab6_test
