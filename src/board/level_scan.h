#pragma once
// The first tick in (from, to] at which a sampled input is no longer at `level`: probes
// every `step` ticks, then bisects the probe interval that changed. The timers' capture
// search and a bench that answers it for its own pin make the same reads in this order.
#include <algorithm>
#include <cstdint>
#include <optional>

namespace sandbox {

// skip(lo, to, step) may pass over probes it knows would read `level`: it returns the last
// of them (lo + k·step, or to), having done what those reads would have done, or lo.
template <class Read, class Skip>
std::optional<int64_t> firstLevelChange(int64_t from, int64_t to, bool level, int64_t step, Read &&read, Skip &&skip) {
  const int64_t s = std::max<int64_t>(1, step);
  int64_t lo = from;
  while (lo < to) {
    lo = skip(lo, to, s);
    if (lo >= to) break;
    const int64_t probe = to - lo > s ? lo + s : to;
    if (read(probe) != level) {
      int64_t hi = probe;
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (read(mid) != level) hi = mid;
        else lo = mid;
      }
      return hi;
    }
    lo = probe;
  }
  return std::nullopt;
}

template <class Read>
std::optional<int64_t> firstLevelChange(int64_t from, int64_t to, bool level, int64_t step, Read &&read) {
  return firstLevelChange(from, to, level, step, read, [](int64_t lo, int64_t, int64_t) { return lo; });
}

// The same search, told by `holdsThrough(t)` the last tick through which the input keeps
// the level it reads at probe t: past the first probe, the probes in between would all
// read `level`, so the search steps over them on its own grid and lands exactly where
// probing would.
template <class Read, class Holds>
std::optional<int64_t> firstLevelChangeHolding(int64_t from, int64_t to, bool level, int64_t step, Read &&read,
                                               Holds &&holdsThrough) {
  auto skip = [&](int64_t lo, int64_t end, int64_t s) {
    if (lo == from) return lo;  // nothing probed yet
    const int64_t sure = holdsThrough(lo);
    if (sure >= end) return end;
    return sure - lo >= s ? lo + (sure - lo) / s * s : lo;
  };
  return firstLevelChange(from, to, level, step, read, skip);
}

}  // namespace sandbox
