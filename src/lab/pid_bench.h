#pragma once
// The pid stand: a 12 V brushed DC motor driven by TIM1 CH1 on PA8 through a bridge,
// with a 500-line encoder (2000 counts a turn) on PA0/PA1 for TIM2, a load torque that
// may step up at a set time, and the step response of the program's speed control.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "lab/lab4_models.h"

namespace sandbox {

class Board;
class TimPeriph;

// Step-response figures of the latest setpoint change.
struct StepMetrics {
  double start = 0;      // rpm before the step
  double target = 0;     // rpm
  double overshoot = 0;  // percent of the step, never below 0
  std::optional<double> settle;  // s into ±5 % of the step for good; none while outside
  double error = 0;      // target minus the mean of the last samples, rpm
  std::optional<double> rise;    // s from 10 % to 90 % of the step
};

class PidBench : public BoardExt, public QuadInput, public ScopeNodes {
 public:
  static constexpr int64_t kSimStep = 1440;  // 20 µs
  static constexpr size_t kHistLen = 65536;
  static constexpr size_t kSamplesMax = 8000;
  using Reader = std::function<std::optional<double>(std::string_view)>;

  explicit PidBench(Board &board);

  Board &board;
  double current = 0;
  double omega = 0;
  double theta = 0;
  int64_t simT = 0;
  lab4_models::Hist thetaHist{static_cast<int>(kSimStep), kHistLen};
  lab4_models::Hist currentHist{static_cast<int>(kSimStep), kHistLen};
  std::vector<MotionSample> samples;  // setpoint, rpm, duty %, load N·m
  Reader globalReader;

  void reset() override;
  void advance(int64_t t) override;
  // The next simulation step: advance does nothing before it.
  int64_t advanceDue(int64_t) override { return simT + kSimStep; }
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return 3u; }  // PA0, PA1
  uint64_t edgePins() const override { return 3u; }
  // The encoder's edges on PA0/PA1 from the shaft's angle, as node A and B show them.
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  // pinEdges keeps track of what it has logged, so it is not asked ahead: no answer.
  int64_t pinQuietUntil(int, int, int64_t from, int64_t) override { return from; }
  int64_t quadAt(int64_t t, int64_t filterTicks) override;
  // The angle is linear between the simulation's steps.
  std::optional<Step> quadLastChange(int64_t from, int64_t t, int64_t filterTicks) override {
    return lastChangeLinear(from, t, kSimStep, filterTicks);
  }

  std::vector<int> probes() override { return {200, 201, 202, 203}; }
  std::string nodeName(int id) override;
  std::function<double(double)> nodeSignal(Board &board, int id) override;
  double stepT() override { return 18; }

  double duty() const;
  double loadAt(int64_t t) const;
  std::optional<StepMetrics> metrics() const;
  double rpm() const;
  // The program's "setpoint", when there is a reader and such a global.
  std::optional<double> setpoint() const;

 private:
  TimPeriph *tim1() const;
  LabCfgRef cfg_;
  // The figures of a step whose samples were dropped, held until the next step; and
  // whether any were dropped (then the first sample is no step from rest).
  std::optional<StepMetrics> held_;
  bool trimmed_ = false;
  // PA0's and PA1's edges are logged from the steps' history up to here.
  std::array<int64_t, 2> edgesDone_{};
  double angleAt(int64_t t) const;
  // The latest step in the samples (its index), and its figures.
  std::optional<size_t> stepIndex() const;
  std::optional<StepMetrics> measure(size_t a) const;
};

}  // namespace sandbox
