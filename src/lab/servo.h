#pragma once
// The servo stand: a hobby servo on PA8, driven by TIM1 CH1 PWM or by toggling PA8. It
// measures pulse and period, turns towards the commanded angle at 0.6° per ms and logs
// a sample every 5 ms.
#include <cstdint>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"

namespace sandbox {

class ServoBench : public BoardExt {
 public:
  static constexpr int64_t kStepT = 72'000;       // 1 ms model step
  static constexpr int64_t kSignalT = 4'320'000;  // a bit-banged signal lasts 60 ms after its last edge
  static constexpr size_t kSamplesMax = 6000, kSamplesDrop = 1500;

  explicit ServoBench(Board &board);

  Board &board;
  double angle = 90;
  double target = 90;
  bool stop = false;
  bool periodBad = false;
  bool hasSignal = false;
  double pulseUs = 0;
  double periodMs = 0;
  int64_t stepT = 0;
  int64_t riseT = -1, lastRiseT = -1, edgeT = -1;
  double gpioPulseUs = 0;
  double gpioPeriodMs = 0;
  bool level = false;
  int64_t seed = 1;
  std::vector<MotionSample> samples;  // target, shaft angle, pulse µs, 0

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  // The next millisecond step: advance does nothing before it.
  int64_t advanceDue(int64_t) override { return stepT + kStepT; }
  uint64_t drivenPins() const override { return 0; }

  double currentA() const;

 private:
  bool wide() const;
  void measure(int64_t t);
  void step();
};

}  // namespace sandbox
