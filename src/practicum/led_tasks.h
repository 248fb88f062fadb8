#pragma once
// The LED stand's tasks and their sampler.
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
};

// A memoised headless run on the LED stand sampling both LEDs after every step; the
// button is pressed after the step ending at pressAt and stays pressed, or is released
// again after the step ending at releaseAt.
std::shared_ptr<const LedRun> ledRun(const std::string &code, int ms, int pressAt = -1, int stepMs = 10,
                                     int releaseAt = -1);
// The blink frequency from the toggles of the samples, the period taken between toggles of
// the same direction so that an uneven duty does not bend it; none below three toggles.
std::optional<double> prBlinkHz(const Samples &samples);
// The share of that span, in percent, for which the LED was lit; none below three toggles.
std::optional<double> prBlinkDuty(const Samples &samples);

}  // namespace practicum
