#pragma once
// Pieces the lab 4..7 models share: the sample ring with interpolation, one logged point
// of a motion bench, the note finder, and the bench factory chain of the lab stands.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/board.h"
#include "board/lab4_cfg.h"

namespace sandbox {

class Board;

// One logged point of a motion bench: a board tick and four numbers whose meaning each
// bench gives.
struct MotionSample {
  int64_t t = 0;
  double set = 0;
  double actual = 0;
  double aux1 = 0;
  double aux2 = 0;
};

// A note: its name ("C#"), octave and how far off the frequency is, in cents.
struct Note {
  std::string name;
  int octave = 0;
  double cents = 0;
};
// The nearest note of a frequency; none below 16 Hz or for a non-finite value.
std::optional<Note> noteOf(double hz);

// The lab settings a model reads on every use: the board's settings object through a
// checked cast, defaults when the board holds another kind.
const Lab4Cfg &labCfg(const Board &board);

class TimPeriph;
// A timer's PWM output `ch` over its cycle from tick t (the counter at position `from`) to
// the cycle's end, as the registers stand: the level at t, then each change, in time order.
// OC can change only where the count reaches CCR (counting up or down), so those positions
// alone are looked at. For a device that listens to a pin the timer drives.
void pwmCycleEdges(TimPeriph &tim, int ch, int64_t t, int64_t from, std::vector<std::pair<int64_t, bool>> &out);

// The same for a model on its hot path: the cast is redone only when the board's
// settings object changes (the object is held, so its address cannot be reused).
class LabCfgRef {
 public:
  const Lab4Cfg &get(const Board &board) const {
    if (cfg_ && board.lab4Cfg.get() == held_.get()) return *cfg_;
    return fetch(board);
  }

 private:
  const Lab4Cfg &fetch(const Board &board) const;
  mutable std::shared_ptr<BenchCfg> held_;
  mutable const Lab4Cfg *cfg_ = nullptr;
};

namespace lab4_models {

// A ring of doubles sampled every `spacing` ticks; sample k stands for tick k × spacing.
class Hist {
 public:
  Hist(int spacing, size_t length) : spacing(spacing), data(length, 0.0) {}

  int spacing;
  std::vector<double> data;
  int64_t count = 0;

  void add(double v) {
    data[static_cast<size_t>(count % static_cast<int64_t>(data.size()))] = v;
    ++count;
  }
  // After a clear the ring holds one sample, 0 at tick 0.
  void clear() {
    count = 0;
    add(0);
  }
  double at(double t) const;

 private:
  double sample(int64_t j) const { return data[static_cast<size_t>(j % static_cast<int64_t>(data.size()))]; }
};

}  // namespace lab4_models

}  // namespace sandbox
