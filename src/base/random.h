#pragma once
// A seedable random source (splitmix64 seeding an xoshiro256** state): the same seed
// gives the same sequence on every platform, which seeded noise relies on.
#include <cstdint>

namespace base {

class Random {
 public:
  explicit Random(uint64_t seed);
  Random();  // seeded from the clock and address entropy

  void seed(uint64_t s);
  uint64_t next64();
  // Uniform in [0, 1).
  double nextDouble();
  // Uniform in [0, max); max must be > 0.
  uint32_t nextInt(uint32_t max);
  bool nextBool();
  // Standard normal deviate (Box-Muller, cached pair).
  double nextGaussian();

 private:
  uint64_t s_[4];
  bool haveSpare_ = false;
  double spare_ = 0;
};

}  // namespace base
