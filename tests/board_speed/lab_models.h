#pragma once
// The lab models on the boards made while a LabModels lives (the other tests run without
// them), and the factory before afterwards. The lab chain registers itself once per
// process, so every test file here takes it from this one place.
#include "board/bench.h"
#include "lab/lab_chain.h"

namespace sandbox {

inline const BenchFactory &labFactory() {
  static const BenchFactory lab = [] {
    const BenchFactory saved = benchFactory();
    registerLab4Factory();
    BenchFactory made = benchFactory();
    registerBenchFactory(saved);
    return made;
  }();
  return lab;
}

struct LabModels {
  BenchFactory saved = benchFactory();
  LabModels() { registerBenchFactory(labFactory()); }
  ~LabModels() { registerBenchFactory(saved); }
};

}  // namespace sandbox
