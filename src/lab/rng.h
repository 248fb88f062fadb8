#pragma once
// The pseudo-random source of the lab device models: a 31-bit linear congruential
// generator, so that seeded noise (contact bounce, jitter) repeats from run to run.
#include <cstdint>

namespace sandbox {

struct Rng {
  int64_t state = 1;

  explicit Rng(int64_t seed = 1) : state(seed) {}
  // The next value in [0, 1). The product needs 64 bits.
  double next() {
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF;
    return static_cast<double>(state) / 2147483648.0;
  }
  // The sum of four values minus 2: mean 0, deviation about 0.577.
  double gauss() { return next() + next() + next() + next() - 2.0; }
};

}  // namespace sandbox
