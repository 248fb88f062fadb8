#pragma once
// DMA1: seven channels as registers, and the one data path of the board — ADC1
// results moved by channel 1 into an array of the running program.
#include <array>
#include <cstdint>
#include <functional>

#include "board/peripheral.h"

namespace sandbox {

class Board;

struct DmaChannel {
  uint32_t ccr = 0;    // 15 bits
  uint32_t cndtr = 0;  // transfers still to do
  uint32_t cpar = 0;
  uint32_t cmar = 0;   // a machine pointer: array number × 65536 + element index
  uint32_t count = 0;  // cndtr when enabled; the reload value in circular mode
  uint32_t index = 0;  // elements moved since enabled or reloaded
};

class DmaPeriph : public Peripheral {
 public:
  explicit DmaPeriph(Board &board) : board_(board) {}

  uint32_t isr = 0;
  std::array<DmaChannel, 7> channels{};
  int64_t transfers = 0;

  uint32_t read(uint32_t offset) override;
  void write(uint32_t offset, uint32_t value) override;
  void irqs(IrqList &out) const override;
  void reset() override;
  // No read changes anything, and only ADC1's requests move a register: each answers the
  // same until the board next steps ADC1 (its horizon) or the program writes.
  bool readSteady(uint32_t /*offset*/) const override { return true; }

  // One transfer on channel 1 for ADC1; `reader` gives the value at a bus address.
  // True when an element was written.
  using Reader = std::function<uint32_t(uint32_t address)>;
  bool request(const Reader &reader);

 private:
  Board &board_;
};

}  // namespace sandbox
