#pragma once
// The history of pin levels: one log of level changes per pin PA0..PC15.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace sandbox {

// A rise a pull-up makes: the line's R·C in ticks and the share of the high level at which
// its model turns the level high (where the change is logged).
struct PullRise {
  double tau = 0;
  double at = 0.5;
};

// Drive codes from kPullDrive on are such rises, their τ and share packed in the code.
inline constexpr int kPullDrive = 1 << 20;
int pullDrive(PullRise r);
std::optional<PullRise> pullRiseOf(int drive);
// A rise that reads high (70 % of the way up) `ticks` after the line was let go.
PullRise pullRiseReaching(double ticks);

class EdgeLog {
 public:
  static constexpr size_t kCap = 16384;  // entries kept
  static constexpr size_t kDrop = 4096;  // dropped at once on overflow

  std::vector<int64_t> times;  // non-decreasing
  std::vector<bool> levels;    // the level from that tick on; neighbours differ
  std::vector<int> drives;     // MODE bits at the change; 3 for a level a peripheral drives; a
                               // pullDrive code for a rise a pull-up makes
  bool initial = false;        // the level before the first change
  int64_t dropped = 0;         // entries cut off by overflow since the last clear

  // The level is `level` from tick t on; later entries are a stale account and go.
  void add(int64_t t, bool level, int drive);
  bool last() const { return levels.empty() ? initial : levels.back(); }
  bool levelAt(double x) const;
  void clear(bool level);
  size_t size() const { return times.size(); }
  // Level changes logged since the last clear, counting those cut off by overflow.
  int64_t changes() const { return dropped + static_cast<int64_t>(times.size()); }
  int64_t lastTime() const { return times.empty() ? INT64_MIN : times.back(); }
};

struct PinCapture {
  std::array<EdgeLog, 48> logs;  // pin p*16+n, also the scope's probe id of that pin
  void reset();
};

}  // namespace sandbox
