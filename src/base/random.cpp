#include "base/random.h"

#include <chrono>
#include <cmath>

namespace base {

namespace {
uint64_t splitmix(uint64_t &x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Random::Random(uint64_t seed) { this->seed(seed); }

Random::Random() {
  auto t = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  seed(t ^ reinterpret_cast<uintptr_t>(this));
}

void Random::seed(uint64_t s) {
  for (auto &w : s_) w = splitmix(s);
  haveSpare_ = false;
}

uint64_t Random::next64() {
  uint64_t result = rotl(s_[1] * 5, 7) * 9;
  uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

double Random::nextDouble() { return static_cast<double>(next64() >> 11) * 0x1.0p-53; }

uint32_t Random::nextInt(uint32_t max) {
  // Lemire's multiply-shift; bias is below 2^-32 and irrelevant here.
  return static_cast<uint32_t>(((next64() >> 32) * static_cast<uint64_t>(max)) >> 32);
}

bool Random::nextBool() { return (next64() >> 63) != 0; }

double Random::nextGaussian() {
  if (haveSpare_) {
    haveSpare_ = false;
    return spare_;
  }
  double u, v, s;
  do {
    u = nextDouble() * 2 - 1;
    v = nextDouble() * 2 - 1;
    s = u * u + v * v;
  } while (s >= 1 || s == 0);
  double m = std::sqrt(-2 * std::log(s) / s);
  spare_ = v * m;
  haveSpare_ = true;
  return u * m;
}

}  // namespace base
