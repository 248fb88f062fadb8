#pragma once
// The mascot settings held by the root state.
#include <algorithm>
#include <optional>

namespace ui {

enum class MascotSize { small, medium, large };

// Diameter of the round mascot button in logical pixels.
constexpr int mascotDiameter(MascotSize s) {
  switch (s) {
    case MascotSize::small: return 44;
    case MascotSize::medium: return 56;
    case MascotSize::large: return 72;
  }
  return 44;
}

// A stored index outside 0..2 gives the small size.
constexpr MascotSize mascotSizeFromIndex(long long index) {
  return index == 1 ? MascotSize::medium : index == 2 ? MascotSize::large : MascotSize::small;
}

struct MascotPrefs {
  bool enabled = true;
  bool left = false;
  MascotSize size = MascotSize::small;

  MascotPrefs copyWith(std::optional<bool> enabled_ = {}, std::optional<bool> left_ = {},
                       std::optional<MascotSize> size_ = {}) const {
    return {enabled_.value_or(enabled), left_.value_or(left), size_.value_or(size)};
  }
  // The tap area is at least 44 wide.
  int hitSize() const { return std::max(mascotDiameter(size), 44); }
  bool operator==(const MascotPrefs &) const = default;
};

}  // namespace ui
