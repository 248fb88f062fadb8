#pragma once
// One logged point of a motion bench: a tick and four values whose meaning each bench gives.
#include <cstdint>

namespace sandbox {

struct MotionSample {
  int64_t t = 0;
  double set = 0, actual = 0, aux1 = 0, aux2 = 0;
};

}  // namespace sandbox
