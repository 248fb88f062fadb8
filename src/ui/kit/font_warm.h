#pragma once
// The screen's fonts made ready before its first frame: a font's first use finds and opens
// its face and sizes it, which the first frame after Run would pay for every new row's font
// at once. Done once per process; the fonts stay loaded.
#include <QFont>
#include <QString>
#include <vector>

namespace kit {

// Loads each font of the list that was not loaded here before.
void warmFonts(const std::vector<QFont> &fonts);

// Renders each character of `chars` in each font at every quarter-pixel offset a line of
// text can place it at, so that the glyphs are in the font's cache before a frame draws
// them (a readout's digits take a different offset at each position of the line). Each
// font's characters are rendered once per process.
void warmGlyphs(const std::vector<QFont> &fonts, const QString &chars);

}  // namespace kit
