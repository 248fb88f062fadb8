#pragma once
// The history of pin levels: one log of level changes per pin PA0..PC15.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sandbox {

class EdgeLog {
 public:
  static constexpr size_t kCap = 16384;  // entries kept
  static constexpr size_t kDrop = 4096;  // dropped at once on overflow

  std::vector<int64_t> times;  // non-decreasing
  std::vector<bool> levels;    // the level from that tick on; neighbours differ
  std::vector<int> drives;     // MODE bits at the change; 3 for a level a peripheral drives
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

 private:
  void change(int64_t t, bool level, int drive);
};

struct PinCapture {
  std::array<EdgeLog, 48> logs;  // pin p*16+n, also the scope's probe id of that pin
  void reset();
};

}  // namespace sandbox
