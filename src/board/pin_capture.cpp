#include "board/pin_capture.h"

#include <algorithm>

namespace sandbox {

void EdgeLog::change(int64_t t, bool level, int drive) {
  ++edits;
  while (!times.empty() && times.back() > t) {
    times.pop_back();
    levels.pop_back();
    drives.pop_back();
  }
  if (level == last()) return;
  times.push_back(t);
  levels.push_back(level);
  drives.push_back(drive);
  if (times.size() > kCap) {
    initial = levels[kDrop - 1];
    dropped += static_cast<int64_t>(kDrop);
    times.erase(times.begin(), times.begin() + kDrop);
    levels.erase(levels.begin(), levels.begin() + kDrop);
    drives.erase(drives.begin(), drives.begin() + kDrop);
  }
}

bool EdgeLog::levelAt(double x) const {
  // The last change at or before x. Most look-ups fall among the newest changes: gallop
  // back from the end to a range holding the answer, then bisect it.
  size_t lo = times.size(), hi = lo, step = 1;
  while (lo > 0 && x < static_cast<double>(times[lo - 1])) {
    hi = lo - 1;  // a change after x
    lo = lo > step ? lo - step : 0;
    step *= 2;
  }
  auto it = std::upper_bound(times.begin() + static_cast<ptrdiff_t>(lo), times.begin() + static_cast<ptrdiff_t>(hi), x,
                             [](double v, int64_t t) { return v < static_cast<double>(t); });
  if (it == times.begin()) return initial;
  return levels[static_cast<size_t>(it - times.begin()) - 1];
}

void EdgeLog::clear(bool level) {
  ++edits;
  times.clear();
  levels.clear();
  drives.clear();
  initial = level;
  dropped = 0;
}

void PinCapture::reset() {
  for (auto &l : logs) l.clear(false);
}

}  // namespace sandbox
