#pragma once
// One GPIO port of the F103: the configuration words, the output latch and LCKR.
#include <cstdint>

namespace sandbox {

struct GpioPort {
  uint32_t crl = 0x44444444;
  uint32_t crh = 0x44444444;
  uint32_t odr = 0;   // 16 bits
  uint32_t lckr = 0;  // 17 bits, stored only

  // The four configuration bits of pin n: MODE in the low two, CNF in the high two.
  uint32_t nibble(int n) const { return ((n < 8 ? crl : crh) >> (4 * (n & 7))) & 0xF; }
  uint32_t mode(int n) const { return nibble(n) & 3; }
  uint32_t cnf(int n) const { return nibble(n) >> 2; }
  bool odrBit(int n) const { return (odr >> n) & 1; }
  // Bit k of every pin's nibble as a 16-bit pin mask: 0 and 1 the MODE bits, 2 and 3 CNF's.
  uint32_t nibbleBits(int k) const {
    auto pack = [](uint32_t x) {
      x &= 0x11111111u;
      x = (x | x >> 3) & 0x03030303u;
      x = (x | x >> 6) & 0x000F000Fu;
      return (x | x >> 12) & 0xFFu;
    };
    return pack(crl >> k) | pack(crh >> k) << 8;
  }
  // Per pin, as 16-bit masks: an output (MODE ≠ 0) and its two CNF bits.
  struct Masks {
    uint32_t out, cnf0, cnf1;
  };
  Masks masks() const { return {nibbleBits(0) | nibbleBits(1), nibbleBits(2), nibbleBits(3)}; }

  bool isOutput(int n) const { return mode(n) != 0; }
  bool drivesHigh(int n) const { return mode(n) != 0 && cnf(n) == 0 && odrBit(n); }
  bool drivesLow(int n) const { return mode(n) != 0 && cnf(n) <= 1 && !odrBit(n); }
};

}  // namespace sandbox
