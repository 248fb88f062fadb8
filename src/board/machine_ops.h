#pragma once
// Arithmetic of the machine's code shared by its loops and its pass over idle loops:
// results as the instruction set makes them, and the binary operations in one order.
#include <cstdint>

#include "toolchain/program.h"

namespace sandbox::vmops {

inline constexpr int64_t kCyccntAddr = 0xE0001004;

inline int64_t norm(int64_t u, uint64_t x) {
  return u ? static_cast<int64_t>(static_cast<uint32_t>(x)) : static_cast<int64_t>(static_cast<int32_t>(x));
}

inline int64_t conv(int64_t code, int64_t x) {
  switch (code) {
    case 0: return static_cast<int32_t>(x);
    case 1: return static_cast<uint32_t>(x);
    case 2: return static_cast<int8_t>(x);
    case 3: return static_cast<uint8_t>(x);
    case 4: return static_cast<int16_t>(x);
    default: return static_cast<uint16_t>(x);
  }
}

#define VOLTARIA_BINOPS(X) \
  X(ADD) X(SUB) X(MUL) X(AND) X(OR) X(XOR) X(SHL) X(SHR) X(DIV) X(MOD) X(EQ) X(NE) X(LT) X(LE) X(GT) X(GE)

enum Bin : int32_t {
#define VOLTARIA_BIN_ENUM(x) B_##x,
  VOLTARIA_BINOPS(VOLTARIA_BIN_ENUM)
#undef VOLTARIA_BIN_ENUM
  kBins
};

inline int binOf(int64_t op) {
  switch (op) {
#define VOLTARIA_BIN_CASE(x) case static_cast<int64_t>(Op::x): return B_##x;
    VOLTARIA_BINOPS(VOLTARIA_BIN_CASE)
#undef VOLTARIA_BIN_CASE
    default: return -1;
  }
}

}  // namespace sandbox::vmops
