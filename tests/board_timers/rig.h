#pragma once
// A bare board driven through its register bus, for the timer, ADC and DMA tests.
#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/periph_adc.h"
#include "board/periph_dma.h"
#include "board/periph_tim.h"

namespace rig {

using namespace sandbox;

inline constexpr uint32_t kTim1 = 0x40012C00, kTim2 = 0x40000000, kTim3 = 0x40000400;
inline constexpr uint32_t kAdc = 0x40012400, kDma = 0x40020000;
inline constexpr uint32_t kAhbEnr = 0x40021014, kApb2Enr = 0x40021018, kApb1Enr = 0x4002101C, kCfgr = 0x40021004;
inline constexpr uint32_t kGpioaCrl = 0x40010800, kGpiobCrl = 0x40010C00;
// Timer register offsets.
enum : uint32_t { CR1 = 0, SMCR = 8, DIER = 0xC, SR = 0x10, EGR = 0x14, CCMR1 = 0x18, CCMR2 = 0x1C, CCER = 0x20,
                  CNT = 0x24, PSC = 0x28, ARR = 0x2C, CCR1 = 0x34, CCR2 = 0x38, CCR3 = 0x3C, BDTR = 0x44 };

struct Rig {
  SignalGen gen;
  Board board;
  explicit Rig(Stand stand = Stand::leds, int mhz = 72) : board(gen, stand) { board.clockMhz = mhz; }
  void w(uint32_t a, uint32_t v) { board.write(a, v); }
  uint32_t r(uint32_t a) { return board.read(a).value_or(0xDEADBEEF); }
  void to(int64_t t) { board.advanceTo(t); }
  TimPeriph &tim(int n) { return *timOf(board, n); }
  AdcPeriph &adc() { return *static_cast<AdcPeriph *>(board.periph(Periph::adc)); }
  DmaPeriph &dma() { return *static_cast<DmaPeriph *>(board.periph(Periph::dma)); }
  std::vector<std::string> keys() {
    std::vector<std::string> k;
    for (auto &h : board.takeHints()) k.push_back(h.key);
    return k;
  }
  bool hinted(const std::string &key) const { return !board.wantsHint(key); }
};

}  // namespace rig
