#pragma once
// The screen's fonts made ready before its first frame: a font's first use finds and opens
// its face and sizes it, which the first frame after Run would pay for every new row's font
// at once. Done once per process; the fonts stay loaded.
#include <QFont>
#include <vector>

namespace kit {

// Loads each font of the list that was not loaded here before.
void warmFonts(const std::vector<QFont> &fonts);

}  // namespace kit
