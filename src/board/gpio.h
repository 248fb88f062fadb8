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

  bool isOutput(int n) const { return mode(n) != 0; }
  bool drivesHigh(int n) const { return mode(n) != 0 && cnf(n) == 0 && odrBit(n); }
  bool drivesLow(int n) const { return mode(n) != 0 && cnf(n) <= 1 && !odrBit(n); }
};

}  // namespace sandbox
