#pragma once
// The narrow layout's stand chooser: one horizontally scrolling row of 29 choice chips.
#include <QScrollArea>
#include <array>
#include <functional>

#include "board/stand.h"
#include "l10n/l10n.h"

namespace kit {
class Chip;
}

namespace ui::sb {

class StandChips : public QScrollArea {
  Q_OBJECT
 public:
  StandChips(Lang lang, sandbox::Stand current, std::function<void(sandbox::Stand)> onPick, QWidget *parent = nullptr);
  void setStand(sandbox::Stand stand);
  kit::Chip *chip(sandbox::Stand stand) const { return chips_[static_cast<size_t>(stand)]; }
  // Centres the current chip as far as the row allows, over 250 ms with an ease-out; does
  // nothing while the row is not laid out yet. False when it could not measure.
  bool scrollIntoView(bool animate = true);
  // The scroll value that centres a chip: its left edge plus half its width minus half
  // the viewport, clamped to 0 … maxScroll.
  static int centreTarget(int chipLeft, int chipWidth, int viewport, int maxScroll);

 private:
  sandbox::Stand current_;
  std::array<kit::Chip *, sandbox::kStandCount> chips_{};
};

}  // namespace ui::sb
