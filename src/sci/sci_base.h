#pragma once
// The base-N integer calculator: fixed widths of 8 to 64 bits, signed or unsigned
// readings, bitwise operations, shifts and rotations, with an overflow flag.
// Results are bit patterns within the width; intermediates are exact.
#include <cstdint>
#include <string>
#include <string_view>

#include "sci/sci_calc.h"

enum class SciBase { dec, hex, bin, oct };
// "DEC", "HEX", "BIN", "OCT"
const char *sciBaseLabel(SciBase b);
int sciBaseRadix(SciBase b);

class SciBaseCalc {
 public:
  SciBase base = SciBase::dec;
  int bits = 32;        // 8, 16, 32 or 64
  bool signed_ = true;  // two's complement reading
  uint64_t ans = 0;     // the last answer, as a bit pattern
  bool overflow = false;

  uint64_t mask() const;
  // The low `bits` bits of v (two's complement for negative v).
  uint64_t wrap(__int128 v) const;
  // The reading of wrap(v): negative when signed and the top bit is set.
  __int128 valueOf(__int128 v) const;
  // Evaluates one line to a bit pattern; clears and sets `overflow`; throws SciError.
  uint64_t eval(std::string_view text);
  // The text of v in any of the four bases (DEC with "−", HEX and BIN padded and
  // grouped by four, OCT plain).
  std::string format(__int128 v, SciBase b) const;
};
