#pragma once
// Tonal palettes in the Material-3 manner: a palette keeps one hue and chroma and gives a
// colour for every tone from 0 (black) to 100 (white). Tone is CIE L*; hue and chroma are
// taken in CIE LCh(ab). Qt has no scheme generator, so this is our own.
#include <cstdint>

namespace theme {

using Argb = uint32_t;

struct Lch {
  double l = 0;  // 0..100
  double c = 0;  // chroma
  double h = 0;  // degrees, 0..360
};

Lch toLch(Argb argb);
// The colour of the given lightness and hue whose chroma is as close to the wanted one as
// sRGB allows (chroma is reduced until the colour fits the gamut).
Argb fromLch(double l, double c, double h);
// Relative luminance (WCAG) and the contrast ratio of two colours.
double luminance(Argb argb);
double contrast(Argb a, Argb b);

class TonalPalette {
 public:
  TonalPalette(double hue, double chroma) : hue_(hue), chroma_(chroma) {}
  Argb tone(double t) const { return fromLch(t, chroma_, hue_); }
  double hue() const { return hue_; }
  double chroma() const { return chroma_; }

 private:
  double hue_;
  double chroma_;
};

}  // namespace theme
