#pragma once
// A board of a lab-5 stand with its device model, driven through the register bus.
#include <memory>
#include <string>

#include "board/board.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"
#include "lab/lab_chain.h"

namespace lab5_test {

using namespace sandbox;

// Boards made here get their device models from the lab chain, as in the sandbox.
inline void useLab5Factory() { registerLab4Factory(); }

struct Rig {
  SignalGen gen;
  std::unique_ptr<Board> board;
  explicit Rig(Stand s, const char *setupId = nullptr) {
    useLab5Factory();
    board = std::make_unique<Board>(gen, s);
    if (setupId) lab5Setups().at(setupId).apply(cfg());
    board->reset();
  }
  Lab4Cfg &cfg() { return *dynamic_cast<Lab4Cfg *>(board->lab4Cfg.get()); }
  Lab5Cfg &c5() { return cfg().lab5; }
  template <class T>
  T &ext() {
    return *dynamic_cast<T *>(board->ext.get());
  }
  void w(uint32_t a, uint32_t v) { board->write(a, v); }
  void at(int64_t t) { board->advanceTo(t); }
  bool hinted(const std::string &key) const { return board->shown.count(key) > 0; }
  std::string hintEn(const std::string &key) const {
    for (auto &h : board->hints)
      if (h.key == key) return h.en;
    return {};
  }
};

constexpr uint32_t kRccApb2 = 0x40021018, kRccApb1 = 0x4002101C;
constexpr uint32_t kGpioaCrl = 0x40010800, kGpioaCrh = 0x40010804, kGpioaBsrr = 0x40010810, kGpioaIdr = 0x40010808;
constexpr int64_t kUs = 72, kMs = 72'000;

}  // namespace lab5_test
