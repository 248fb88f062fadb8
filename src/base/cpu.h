#pragma once
// Processor state that the simulation's speed depends on.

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

}  // namespace base
