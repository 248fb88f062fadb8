#pragma once
// The buzzer stand: a piezo on PA8, driven by TIM1 CH1 PWM or by the program toggling
// PA8. Once per simulated millisecond it measures the drive, decides what is heard
// (passive: the drive frequency; active: its own 2.4 kHz when powered) and logs the
// notes played.
#include <cstdint>
#include <string>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"

namespace sandbox {

// One logged millisecond: the frequency heard, 0 when silent.
struct BuzzSample {
  double hz = 0;
};

// A tone that was played: its start tick, frequency and length in ms.
struct BuzzNote {
  int64_t start = 0;
  double hz = 0;
  int64_t ms = 0;
};

class BuzzerBench : public BoardExt {
 public:
  static constexpr int64_t kStepT = 72'000;
  static constexpr size_t kSamplesMax = 8000, kSamplesDrop = 2000, kNotesMax = 64;

  explicit BuzzerBench(Board &board);

  Board &board;
  double freq = 0;
  double duty = 0;
  double soundHz = 0;
  double loudness = 0;
  std::string source;
  int64_t stepAt = 0;
  bool pinHigh = false;
  int64_t lastRiseAt = -1;
  int64_t lastEdgeAt = -1;
  int64_t periodTicks = 0;
  int64_t highTicks = 0;
  std::vector<BuzzSample> samples;
  std::vector<BuzzNote> notes;
  double toneHz = 0;
  int64_t toneStart = 0;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  // The next millisecond step: advance does nothing before it.
  int64_t advanceDue(int64_t) override { return stepAt + kStepT; }
  // The piezo only listens: an IDR read need not ask it about any pin.
  uint64_t drivenPins() const override { return 0; }

  // PA8's drive level at a tick, for the panel's trace.
  bool levelAt(int64_t t);

 private:
  const Lab6Cfg &cfg() const;
  void measure(int64_t t);
  void decide();
  // PA8's level at the tick of this millisecond.
  bool driveHigh(int64_t t);
};

}  // namespace sandbox
