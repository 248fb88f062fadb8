#pragma once
// The irNec stand: an IR receiver (active low) on PA0, which is also TIM2_CH1, and a
// 21-key NEC remote. Presses become sorted low intervals in board time; noise glitches
// are computed from the 4 ms slot number, so any tick's level is known without storage
// and the board wakes exactly at every edge.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "board/bench.h"
#include "board/lab4_cfg.h"
#include "lab/lab4_models.h"

namespace sandbox {

struct NecKey {
  const char *label;
  int code;
};

// The remote's keys in panel order; the address is 0x00 for every key.
inline constexpr std::array<NecKey, 21> necKeys = {{{"CH-", 0x45}, {"CH", 0x46},   {"CH+", 0x47}, {"PREV", 0x44},
                                                   {"NEXT", 0x40}, {"PLAY", 0x43}, {"-", 0x07},   {"+", 0x15},
                                                   {"EQ", 0x09},   {"0", 0x16},    {"100+", 0x19}, {"200+", 0x0D},
                                                   {"1", 0x0C},    {"2", 0x18},    {"3", 0x5E},   {"4", 0x08},
                                                   {"5", 0x1C},    {"6", 0x5A},    {"7", 0x42},   {"8", 0x52},
                                                   {"9", 0x4A}}};

class IrNecBench : public TimedPins {
 public:
  static constexpr int64_t kSlotT = 288'000;  // 4 ms noise slots

  explicit IrNecBench(Board &board);

  Board &board;
  std::vector<std::pair<int64_t, int64_t>> marks;  // low intervals [start, end), sorted by start
  // What the remote has sent by the board's time: a press scheduled ahead counts once its
  // frame (or repeat) begins.
  int64_t frames = 0;
  int64_t repeats = 0;
  int lastKey = -1;
  int64_t lastFrameAt = -1;
  size_t scriptIdx = 0;
  bool wrapHinted = false;

  void reset() override;
  void gpioChanged() override;
  void advance(int64_t t) override;
  // The first mark, then TIM2's next update: advance only looks at TIM2's settings.
  int64_t advanceDue(int64_t t) override;
  int64_t nextEvent() const override;
  std::optional<bool> pinLevel(int port, int pin) override;
  uint64_t drivenPins() const override { return 1u; }  // PA0
  uint64_t edgePins() const override { return 1u; }
  void pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) override;
  std::optional<bool> levelAt(int port, int pin, int64_t t) override;
  int64_t nextChange(int port, int pin, int64_t t) override;

  void press(int key, int64_t t, int holdMs = 0);
  void tap(int key);
  void hold(int key);
  bool lowAt(int64_t t) const;

  // The noise glitch of a slot as [start, end), or none; the same in every run.
  static std::optional<std::pair<int64_t, int64_t>> glitch(int64_t slot);
  static uint64_t glitchSeed(int64_t slot);

 private:
  bool noise() const;
  void schedule();
  // Counts the frames and repeats that began by `t`.
  void catchUp(int64_t t);
  // When the wrap hint may next be decided.
  int64_t wrapDue(int64_t t);

  struct Sent {
    int64_t at;
    int key;  // −1 for a repeat
  };
  std::vector<Sent> due_;  // sorted by time

  LabCfgRef cfg_;
};

}  // namespace sandbox
