#pragma once
// What a record of samples, read between them on straight lines, can still tell about a
// periodic signal n steps a period long.
#include <cmath>
#include <numbers>

namespace sandbox {

// Harmonics 2…8 (THD's, and the list's 2…7) need two steps a period each of the highest:
// below that the higher ones fold onto the lower.
inline constexpr double kHarmSteps = 16;

// The share a sine's amplitude, read off the straight lines between samples n steps a
// period apart, comes out short by: 1 − sinc²(1/n), the triangle kernel's response at
// the fundamental (≈ π²/3n², 5 % at 8 steps).
inline double interpLoss(double n) {
  if (!(n > 0)) return 1;
  const double x = std::numbers::pi / n;
  const double s = std::sin(x) / x;
  return 1 - s * s;
}

// Whether gain g, shown with `decimals` decimals, loses less than its last digit that way.
inline bool gainHolds(double g, int decimals, double n) {
  return std::fabs(g) * interpLoss(n) < std::pow(10.0, -decimals);
}

// The fewest whole steps a period at which gain g keeps its last shown digit.
inline int gainSteps(double g, int decimals) {
  int n = 8;
  while (n < 100000 && !gainHolds(g, decimals, n)) ++n;
  return n;
}

// The decimals the differential pair's measured gains are shown with.
inline int pairGainDecimals(double g) { return std::fabs(g) >= 10 ? 1 : 3; }

}  // namespace sandbox
