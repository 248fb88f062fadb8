#pragma once
// Processor state that the simulation's speed depends on, and the CPU time it spends.

#include <cstdint>
#include <ctime>

namespace base {

// Clears the upper halves of the AVX registers. Code that ran before (a library's AVX
// painting code that returns without vzeroupper) can leave them marked in use; the plain
// SSE arithmetic of the simulation then runs with a false dependency on them, measured
// 1.5-1.7 times slower a frame. A no-op where the processor has no AVX.
inline void clearUpperVectorState() {
#if defined(__GNUC__) && defined(__x86_64__)
  static const bool avx = __builtin_cpu_supports("avx");
  if (avx) asm volatile("vzeroupper" ::: "memory");
#endif
}

// This thread's CPU time in ns (the process's where the system has no thread clock).
inline int64_t threadCpuNs() {
#ifdef CLOCK_THREAD_CPUTIME_ID
  timespec ts{};
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) return int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
#endif
  return int64_t(double(std::clock()) / CLOCKS_PER_SEC * 1e9);
}

}  // namespace base
