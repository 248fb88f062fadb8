#pragma once
// SPI1 as a transmit-only master. Each DR write becomes one whole frame that occupies
// the bus for frameBits × bitTicks and is handed, in one piece, to whatever the stand
// wires to SPI1: a bench device, the OLED or the 74HC595 chain. Nothing drives MISO.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board/peripheral.h"

namespace sandbox {

class Board;

// One finished SPI1 frame as a receiving device sees it.
struct SpiFrameInfo {
  uint32_t frame = 0;
  int bits = 8;            // 8 or 16
  int64_t bitTicks = 2;    // board ticks per bit
  int64_t start = 0;       // tick at which the first bit went out
  bool sckAf = false;      // SCK and MOSI are alternate-function outputs (after the remap)
  bool mosiAf = false;
  bool lsbFirst = false;
  int mode = 0;            // CPOL × 2 + CPHA
};

// A stand's device model that takes SPI1 frames (the LED strip and MAX7219 benches):
// the board's extension implements it next to BoardExt.
class SpiReceiver {
 public:
  virtual ~SpiReceiver() = default;
  virtual void spiFrame(const SpiFrameInfo &f) = 0;
};

class SpiPeriph : public Peripheral {
 public:
  static constexpr uint32_t kTxe = 0x0002, kRxne = 0x0001, kModf = 0x0020, kOvr = 0x0040, kBsy = 0x0080;
  static constexpr int kIrq = 35;

  explicit SpiPeriph(Board &board) : board(board) {}

  Board &board;
  uint32_t cr1 = 0;
  uint32_t cr2 = 0;
  uint32_t sr = kTxe;
  std::optional<uint32_t> pending;
  int64_t frameEnd = kNever;
  uint32_t shifting = 0;
  int delayBit = 0;
  bool ovrDrRead = false;     // DR was read while OVR was set: the next SR read clears it
  bool modfSrAccess = false;  // SR was accessed while MODF was set: the next CR1 write clears it

  uint32_t read(uint32_t offset) override;
  // Every register but DR, whose read clears RXNE, and SR while a read of it clears OVR.
  bool readSteady(uint32_t offset) const override { return offset != 0x0C && (offset != 0x08 || !ovrDrRead); }
  void write(uint32_t offset, uint32_t value) override;
  void advance(int64_t t) override;
  // True when advance(t) has nothing to do: no frame ends by t.
  bool quietAt(int64_t t) const { return t < frameEnd; }
  void settle(int64_t) {}
  int64_t nextEvent() const override { return frameEnd; }
  void irqs(IrqList &out) const override;
  void reset() override;
  // NSS as the mode-fault input sees it may have moved (PA4, or PA15 remapped).
  void gpioChanged() override;
  std::optional<bool> afLevel(int port, int pin, int64_t t) override;

  int frameBits() const { return (cr1 >> 11) & 1 ? 16 : 8; }
  int64_t bitTicks() const;
  int mode() const { return static_cast<int>(cr1 & 3); }
  bool remapped() const;
  std::optional<int> irq() const;
  bool nssLevel() const;

 private:
  bool nssLow();
  // A master enabled while NSS is low fails: MODF, SPE and MSTR cleared.
  void checkModf();
  void start(int64_t t, uint32_t frame);
  void deliver(uint32_t frame);
  void deliverChain(uint32_t frame, int bits, bool lsbFirst);
  void capture(int64_t t, uint32_t frame);

  std::vector<std::pair<int64_t, bool>> edges_;  // reused for every captured frame
};

}  // namespace sandbox
