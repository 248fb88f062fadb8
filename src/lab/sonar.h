#pragma once
// The sonar stand: an HC-SR04 with TRIG on PA0 and ECHO on PA1. Each accepted TRIG pulse
// schedules one ECHO pulse whose ticks are kept, so its level is known at any tick.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"

namespace sandbox {

class SonarBench : public TimedPins {
 public:
  static constexpr int64_t kBurstT = 33'120;  // ECHO rises 460 µs after TRIG falls

  explicit SonarBench(Board &board);

  Board &board;
  bool trigLevel = false;
  int64_t trigRiseT = 0;
  int64_t echoStartT = kNever;
  int64_t echoEndT = kNever;
  int64_t pings = 0;
  bool stuck = false;
  double trigUs = 0;

  void reset() override;
  void gpioChanged() override;
  // TRIG's edges made by TIM2 CH1 on PA0 (alternate function), taken at their ticks.
  void advance(int64_t t) override;
  int64_t advanceDue(int64_t) override { return timTrig_.empty() ? kNever : timTrig_.front().first; }
  int64_t nextEvent() const override;
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return uint64_t{1} << 1; }  // PA1 (ECHO)
  uint64_t edgePins() const override { return uint64_t{1} << 1; }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  bool advances() const override { return true; }
  std::optional<bool> levelAt(int port, int pin, int64_t t) override;
  // ECHO's next edge as scheduled; a stuck module that a read may free can change at any tick.
  int64_t nextChange(int port, int pin, int64_t t) override;

  double speed() const;  // m/s
  bool hasEcho() const;
  double echoUs() const;

  // One TRIG level change at tick t (byTimer: TIM2 CH1 made it).
  void trig(int64_t t, bool h, bool byTimer = false);

 private:
  const Lab5Cfg &cfg() const;
  LabCfgRef cfg_;  // ECHO is read in polling loops: no type check per read
  // TIM2 CH1's edges on TRIG still to come in its present cycle, in time order; whether it
  // drove TRIG at the last look.
  std::vector<std::pair<int64_t, bool>> timTrig_;
  bool timOn_ = false;
  void planTrig(int64_t t);
};

}  // namespace sandbox
