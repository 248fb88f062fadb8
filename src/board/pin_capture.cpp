#include "board/pin_capture.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace sandbox {

// τ in sixteenths of a tick above the share in percent.
int pullDrive(PullRise r) {
  const double tau = std::isfinite(r.tau) ? r.tau : 0;
  const double t16 = std::clamp(tau * 16, 1.0, static_cast<double>((INT32_MAX - kPullDrive) >> 7));
  const int share = std::clamp(static_cast<int>(std::lround(r.at * 100)), 1, 99);
  return kPullDrive + (static_cast<int>(std::lround(t16)) << 7) + share;
}

PullRise pullRiseReaching(double ticks) { return {ticks / std::log(1 / 0.3), 0.7}; }

std::optional<PullRise> pullRiseOf(int drive) {
  if (drive < kPullDrive) return std::nullopt;
  const int c = drive - kPullDrive;
  return PullRise{(c >> 7) / 16.0, (c & 127) / 100.0};
}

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

size_t EdgeLog::keptAfter(size_t size, int64_t n, int64_t &drops) {
  // A drop comes when an add makes kCap + 1 entries, then every kDrop adds.
  const int64_t total = static_cast<int64_t>(size) + n, over = total - static_cast<int64_t>(kCap + 1);
  drops = over < 0 ? 0 : 1 + over / static_cast<int64_t>(kDrop);
  return static_cast<size_t>(total - drops * static_cast<int64_t>(kDrop));
}

void EdgeLog::takeTail(int64_t n, const std::vector<std::pair<int64_t, bool>> &tail, int drive) {
  ++edits;
  int64_t drops = 0;
  keptAfter(times.size(), n, drops);
  dropped += drops * static_cast<int64_t>(kDrop);
  // Neighbours differ: the last dropped entry's level is the first kept one's other.
  initial = tail.empty() ? last() : !tail.front().second;
  times.clear();
  levels.clear();
  drives.clear();
  for (const auto &[t, level] : tail) {
    times.push_back(t);
    levels.push_back(level);
    drives.push_back(drive);
  }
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
