#pragma once
// A bare board driven through its register bus, as a program would.
#include <algorithm>
#include <string>
#include <vector>

#include "board/board.h"

namespace spican_test {

using namespace sandbox;

struct Rig {
  SignalGen gen;
  Board board;
  explicit Rig(Stand s) : board(gen, s) {}
  void w(uint32_t a, uint32_t v) { board.write(a, v); }
  uint32_t r(uint32_t a) { return board.read(a).value_or(0xDEADBEEF); }
  void at(int64_t t) { board.advanceTo(t); }
  bool hinted(const std::string &key) const { return board.shown.count(key) > 0; }
  // The text of a hint raised since the last reset, in English.
  std::string hintEn(const std::string &key) const {
    for (auto &h : board.hints)
      if (h.key == key) return h.en;
    return {};
  }
  std::string hintRu(const std::string &key) const {
    for (auto &h : board.hints)
      if (h.key == key) return h.ru;
    return {};
  }
};

constexpr uint32_t kRccApb2 = 0x40021018, kRccApb1 = 0x4002101C;
constexpr uint32_t kGpioaCrl = 0x40010800, kGpioaCrh = 0x40010804, kGpioaBsrr = 0x40010810;
constexpr uint32_t kGpiobCrl = 0x40010C00, kGpiobBsrr = 0x40010C10;
constexpr uint32_t kAfioMapr = 0x40010004;
constexpr uint32_t kSpi = 0x40013000, kCan = 0x40006400;

}  // namespace spican_test
