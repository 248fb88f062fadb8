#pragma once
// Two cascaded 74HC595 shift registers behind the four-digit display of the shift
// and can stands. Bits come from SPI1 frames or from GPIO bit-banging.
#include <cstdint>

namespace sandbox {

struct Shift595Chain {
  uint32_t shift = 0;    // first bit shifted in ends in bit 15 after sixteen shifts
  uint32_t latched = 0;  // the output latches
  int64_t bitsSinceLatch = 0;
  int64_t latches = 0;
  // Latch edges that came while SPI1 still had a frame on the wire: a real 595 would
  // take half-shifted bits there, while this chain only ever holds whole frames.
  int64_t busyLatches = 0;

  void shiftIn(int bit) {
    shift = ((shift << 1) | (bit & 1)) & 0xFFFF;
    ++bitsSinceLatch;
  }
  void latch() {
    latched = shift;
    bitsSinceLatch = 0;
    ++latches;
  }
  void reset() { *this = Shift595Chain{}; }
};

}  // namespace sandbox
