#pragma once
// The light and dark themes, derived from one seed colour, and the part colours.
// Qt-free: the widgets turn a Theme into palettes and style sheets (ui/theme/style.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/theme/tonal.h"

namespace theme {

enum class Brightness { light, dark };

inline constexpr Argb kSeed = 0xFF00629Bu;

// Material-3 colour roles.
struct ColorScheme {
  Brightness brightness = Brightness::light;
  Argb primary, onPrimary, primaryContainer, onPrimaryContainer;
  Argb secondary, onSecondary, secondaryContainer, onSecondaryContainer;
  Argb tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
  Argb error, onError, errorContainer, onErrorContainer;
  Argb surface, onSurface, surfaceVariant, onSurfaceVariant;
  Argb surfaceDim, surfaceBright;
  Argb surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
      surfaceContainerHighest;
  Argb outline, outlineVariant;
  Argb inverseSurface, onInverseSurface, inversePrimary;
  Argb shadow, scrim;
};

// The scheme generated from a seed colour (tonal-spot style: the seed's hue carries the
// primary colour, softer palettes of the same hue the secondary and neutral ones, the
// tertiary palette is turned by 60 degrees).
ColorScheme schemeFromSeed(Argb seed, Brightness brightness);
// Replaces one colour of a scheme by its role's name ("surfaceContainerLow"); an unknown
// name changes nothing and gives false.
bool setSchemeColor(ColorScheme &scheme, std::string_view role, Argb argb);

// The generated scheme with the flat, bordered look of our app bars, cards and chips.
struct Theme {
  ColorScheme scheme;
  Argb scaffold;        // page background
  Argb appBar;          // app bar background; foreground is scheme.onSurface
  Argb card, cardBorder;
  Argb chip, chipBorder, chipLabel;
  Argb divider;
  static constexpr int cardRadius = 14;
  static constexpr int sheetRadius = 28;
  static constexpr int chipLabelSize = 12;
  bool dark() const { return scheme.brightness == Brightness::dark; }
};

Theme buildTheme(Brightness brightness);

// Text before the title's first "."; "?" when there is none or the title starts with it.
std::string partBadge(std::string_view partTitle);
// The part's colour by its Roman numeral; unknown badges take blue-grey.
Argb partColor(std::string_view partTitle, Brightness brightness);

// Padding on each side that centres a column of contentWidth in a window of windowWidth.
double sidePad(double windowWidth, double contentWidth, double minPad = 16);

}  // namespace theme
