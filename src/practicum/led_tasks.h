#pragma once
// The LED stand's tasks and their sampler.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "practicum/run.h"

namespace practicum {

using Samples = std::vector<std::pair<int64_t, bool>>;  // (ms, lit)

struct LedRun {
  Samples pa8, pc13;
  PrRun run;
  // PC13's level changes to the tick, when the run logged its pins.
  std::vector<int64_t> pc13Edges;
};

// A memoised headless run on the LED stand sampling both LEDs after every step; the
// button is pressed after the step ending at pressAt and stays pressed, or is released
// again after the step ending at releaseAt.
std::shared_ptr<const LedRun> ledRun(const std::string &code, int ms, int pressAt = -1, int stepMs = 10,
                                     int releaseAt = -1);
// The same, the button pressed again after the step ending at againAt (none when negative),
// ending after the first step at which `done` holds of the samples so far (ms is the cap; doneKey
// names it in the memo key), and with `edges` logging PC13's changes to the tick.
std::shared_ptr<const LedRun> ledRun(const std::string &code, int ms, int pressAt, int stepMs, int releaseAt,
                                     int againAt, const std::string &doneKey,
                                     std::function<bool(const LedRun &)> done = {}, bool edges = false);
// The blink frequency from the toggles of the samples, the period taken between toggles of
// the same direction so that an uneven duty does not bend it; none below three toggles.
std::optional<double> prBlinkHz(const Samples &samples);
// The share of that span, in percent, for which the LED was lit; none below three toggles.
std::optional<double> prBlinkDuty(const Samples &samples);

}  // namespace practicum
