#pragma once
// The share of an interval a pin's log spends high, for the benches that follow PA8 over
// a step rather than at its end (a PWM far faster than the step is its duty).
#include <algorithm>
#include <cstddef>

#include "board/pin_capture.h"

namespace sandbox {

// The share of (a, b] that L is high; 0 for an empty interval. hint is the last answer's
// place in the log: the steps ask for a moving forward, so it, walked on a little, is
// nearly always the new one; it is checked to be exactly what the binary search would find.
inline double highShare(const EdgeLog &L, double a, double b, size_t &hint) {
  if (a >= b) return 0;
  const size_t size = L.times.size();
  auto after = [&](size_t i) { return a < static_cast<double>(L.times[i]); };
  size_t at = std::min(hint, size);
  for (int k = 0; k < 8 && at < size && !after(at); ++k) ++at;
  if (!((at == 0 || !after(at - 1)) && (at == size || after(at))))
    at = static_cast<size_t>(std::upper_bound(L.times.begin(), L.times.end(), a,
                                              [](double x, int64_t t) { return x < static_cast<double>(t); }) -
                             L.times.begin());
  hint = at;
  auto it = L.times.begin() + static_cast<std::ptrdiff_t>(at);
  bool level = it == L.times.begin() ? L.initial : L.levels[static_cast<size_t>(it - L.times.begin() - 1)];
  double high = 0, from = a;
  for (; it != L.times.end() && static_cast<double>(*it) <= b; ++it) {
    const double t = static_cast<double>(*it);
    if (level) high += t - from;
    from = t;
    level = L.levels[static_cast<size_t>(it - L.times.begin())];
  }
  if (level) high += b - from;
  return high / (b - a);
}

}  // namespace sandbox
