#pragma once
// The search screen's filter: four optional restrictions on a section (track, part,
// level, MCU). An absent restriction lets every section through.
#include <optional>
#include <string>
#include <vector>

namespace content {
struct Section;
}

namespace ui::search_screen {

class SearchFilter {
 public:
  using Opt = std::optional<std::string>;

  SearchFilter() = default;
  SearchFilter(Opt track, Opt part, Opt level, Opt mcu)
      : track_(std::move(track)), part_(std::move(part)), level_(std::move(level)), mcu_(std::move(mcu)) {}

  // The filter with nothing restricted.
  static const SearchFilter &empty();

  const Opt &track() const { return track_; }
  const Opt &part() const { return part_; }
  const Opt &level() const { return level_; }
  const Opt &mcu() const { return mcu_; }
  bool isEmpty() const { return !track_ && !part_ && !level_ && !mcu_; }

  bool passes(const content::Section &section) const;

  // A new track always lifts the part: a part belongs to one track.
  SearchFilter withTrack(Opt track) const { return {std::move(track), std::nullopt, level_, mcu_}; }
  SearchFilter withPart(Opt part) const { return {track_, std::move(part), level_, mcu_}; }
  SearchFilter withLevel(Opt level) const { return {track_, part_, std::move(level), mcu_}; }
  SearchFilter withMcu(Opt mcu) const { return {track_, part_, level_, std::move(mcu)}; }

  bool operator==(const SearchFilter &) const = default;

 private:
  Opt track_, part_, level_, mcu_;
};

// The distinct texts, most frequent first; equally frequent ones by UTF-16 code units.
std::vector<std::string> byFrequency(const std::vector<std::string> &texts);

}  // namespace ui::search_screen
