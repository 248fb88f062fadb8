#pragma once
// The periodic steady state of a circuit stepped at a fixed step under a source that
// repeats every whole number of steps: the circuit's whole state at each of the last
// period + 3 samples, each solved one compared with the one a period before. Once a whole
// period and the samples a step starts from repeat, the next samples can be copied from a
// period before instead of solved, for as long as the source at each repeats too.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sandbox {

class PeriodCopy {
 public:
  // Two states this close, value by value, are the same state.
  static constexpr double kSame = 1e-9;

  // Off (per 0), or on for a source that repeats every per samples, states of width values.
  void reset(int64_t per, size_t width) {
    per_ = per > 0 ? per : 0;
    width_ = width;
    calm_ = 0;
    copying_ = false;
    if (per_ > 0) hist_.assign(static_cast<size_t>(per_ + 3) * width_, 0.0);
  }
  int64_t per() const { return per_; }
  bool copying() const { return copying_; }

  // Where sample k's state goes.
  double *at(int64_t k) { return hist_.data() + static_cast<size_t>(k % (per_ + 3)) * width_; }
  // Sample k − per's state: what sample k repeats.
  const double *before(int64_t k) const {
    return hist_.data() + static_cast<size_t>((k - per_) % (per_ + 3)) * width_;
  }

  // Sample k was solved and its state written at at(k): compared with a period before.
  void solved(int64_t k) {
    if (k < per_ + 1) return;
    const double *cur = at(k), *old = before(k);
    for (size_t i = 0; i < width_; ++i)
      if (!(std::fabs(cur[i] - old[i]) <= kSame)) {
        calm_ = 0;
        return;
      }
    // A whole period and the three samples a step starts from repeat the one before.
    if (++calm_ >= per_ + 3) copying_ = true;
  }

  // The source no longer repeats: solved again until a whole period repeats anew.
  void stop() {
    copying_ = false;
    calm_ = 0;
  }

 private:
  int64_t per_ = 0, calm_ = 0;
  size_t width_ = 0;
  bool copying_ = false;
  std::vector<double> hist_;
};

}  // namespace sandbox
