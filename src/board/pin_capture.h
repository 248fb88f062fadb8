#pragma once
// The history of pin levels: one log of level changes per pin PA0..PC15.
#include <algorithm>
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
  uint64_t edits = 0;          // changes and clears so far: a reader can tell the log moved

  // The level is `level` from tick t on; later entries are a stale account and go.
  void add(int64_t t, bool level, int drive) {
    // Most calls log the level the pin already has, at or after the last change.
    if (level == last() && !(lastTime() > t)) return;
    change(t, level, drive);
  }
  bool last() const { return levels.empty() ? initial : levels.back(); }
  bool levelAt(double x) const;
  void clear(bool level);
  size_t size() const { return times.size(); }
  // Level changes logged since the last clear, counting those cut off by overflow.
  int64_t changes() const { return dropped + static_cast<int64_t>(times.size()); }
  int64_t lastTime() const { return times.empty() ? INT64_MIN : times.back(); }
  // After n more changes added one by one, how many of the present entries and of the n are
  // kept; the overflows on the way into drops.
  static size_t keptAfter(size_t size, int64_t n, int64_t &drops);
  // What n changes added one by one leave when they overflow the log past all its present
  // entries: the last `kept` of them (tail: time and level, in order) are the log, and the
  // rest dropped.
  void takeTail(int64_t n, const std::vector<std::pair<int64_t, bool>> &tail, int drive);
  // add() of each change in turn (each differs from the one before and comes after the last
  // entry), calling full() first whenever the log is full: a block at a time between the fills.
  template <class Full>
  void addChanges(const std::pair<int64_t, bool> *c, size_t n, int drive, Full &&full) {
    for (size_t i = 0; i < n;) {
      if (times.size() >= kCap) {
        full();
        add(c[i].first, c[i].second, drive);
        ++i;
        continue;
      }
      const size_t block = std::min(n - i, kCap - times.size());
      ++edits;
      for (size_t k = i; k < i + block; ++k) {
        times.push_back(c[k].first);
        levels.push_back(c[k].second);
        drives.push_back(drive);
      }
      i += block;
    }
  }

 private:
  void change(int64_t t, bool level, int drive);
};

struct PinCapture {
  std::array<EdgeLog, 48> logs;  // pin p*16+n, also the scope's probe id of that pin
  void reset();
};

}  // namespace sandbox
