#include "ui/theme/theme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace theme {

ColorScheme schemeFromSeed(Argb seed, Brightness brightness) {
  const Lch s = toLch(seed);
  const TonalPalette p(s.h, std::max(48.0, s.c)), sec(s.h, 16), ter(std::fmod(s.h + 60.0, 360.0), 24),
      n(s.h, 5), nv(s.h, 9), err(25.0, 84.0);
  ColorScheme c;
  c.brightness = brightness;
  const bool light = brightness == Brightness::light;
  auto roles = [&](const TonalPalette &pal, Argb &main, Argb &on, Argb &cont, Argb &onCont) {
    main = pal.tone(light ? 40 : 80);
    on = pal.tone(light ? 100 : 20);
    cont = pal.tone(light ? 90 : 30);
    onCont = pal.tone(light ? 10 : 90);
  };
  roles(p, c.primary, c.onPrimary, c.primaryContainer, c.onPrimaryContainer);
  roles(sec, c.secondary, c.onSecondary, c.secondaryContainer, c.onSecondaryContainer);
  roles(ter, c.tertiary, c.onTertiary, c.tertiaryContainer, c.onTertiaryContainer);
  roles(err, c.error, c.onError, c.errorContainer, c.onErrorContainer);
  c.surface = n.tone(light ? 98 : 6);
  c.onSurface = n.tone(light ? 10 : 90);
  c.surfaceVariant = nv.tone(light ? 90 : 30);
  c.onSurfaceVariant = nv.tone(light ? 30 : 80);
  c.surfaceDim = n.tone(light ? 87 : 6);
  c.surfaceBright = n.tone(light ? 98 : 24);
  c.surfaceContainerLowest = n.tone(light ? 100 : 4);
  c.surfaceContainerLow = n.tone(light ? 96 : 10);
  c.surfaceContainer = n.tone(light ? 94 : 12);
  c.surfaceContainerHigh = n.tone(light ? 92 : 17);
  c.surfaceContainerHighest = n.tone(light ? 90 : 22);
  c.outline = nv.tone(light ? 50 : 60);
  c.outlineVariant = nv.tone(light ? 80 : 30);
  c.inverseSurface = n.tone(light ? 20 : 90);
  c.onInverseSurface = n.tone(light ? 95 : 20);
  c.inversePrimary = p.tone(light ? 80 : 40);
  c.shadow = 0xFF000000u;
  c.scrim = 0xFF000000u;
  return c;
}

bool setSchemeColor(ColorScheme &scheme, std::string_view role, Argb argb) {
  struct Slot {
    std::string_view name;
    Argb ColorScheme::*member;
  };
  static constexpr Slot kSlots[] = {
      {"primary", &ColorScheme::primary},
      {"onPrimary", &ColorScheme::onPrimary},
      {"primaryContainer", &ColorScheme::primaryContainer},
      {"onPrimaryContainer", &ColorScheme::onPrimaryContainer},
      {"secondary", &ColorScheme::secondary},
      {"onSecondary", &ColorScheme::onSecondary},
      {"secondaryContainer", &ColorScheme::secondaryContainer},
      {"onSecondaryContainer", &ColorScheme::onSecondaryContainer},
      {"tertiary", &ColorScheme::tertiary},
      {"onTertiary", &ColorScheme::onTertiary},
      {"tertiaryContainer", &ColorScheme::tertiaryContainer},
      {"onTertiaryContainer", &ColorScheme::onTertiaryContainer},
      {"error", &ColorScheme::error},
      {"onError", &ColorScheme::onError},
      {"errorContainer", &ColorScheme::errorContainer},
      {"onErrorContainer", &ColorScheme::onErrorContainer},
      {"surface", &ColorScheme::surface},
      {"onSurface", &ColorScheme::onSurface},
      {"surfaceVariant", &ColorScheme::surfaceVariant},
      {"onSurfaceVariant", &ColorScheme::onSurfaceVariant},
      {"surfaceDim", &ColorScheme::surfaceDim},
      {"surfaceBright", &ColorScheme::surfaceBright},
      {"surfaceContainerLowest", &ColorScheme::surfaceContainerLowest},
      {"surfaceContainerLow", &ColorScheme::surfaceContainerLow},
      {"surfaceContainer", &ColorScheme::surfaceContainer},
      {"surfaceContainerHigh", &ColorScheme::surfaceContainerHigh},
      {"surfaceContainerHighest", &ColorScheme::surfaceContainerHighest},
      {"outline", &ColorScheme::outline},
      {"outlineVariant", &ColorScheme::outlineVariant},
      {"inverseSurface", &ColorScheme::inverseSurface},
      {"onInverseSurface", &ColorScheme::onInverseSurface},
      {"inversePrimary", &ColorScheme::inversePrimary},
      {"shadow", &ColorScheme::shadow},
      {"scrim", &ColorScheme::scrim},
  };
  for (const Slot &s : kSlots)
    if (s.name == role) {
      scheme.*s.member = argb;
      return true;
    }
  return false;
}

Theme buildTheme(Brightness brightness) {
  const bool dark = brightness == Brightness::dark;
  Theme t;
  t.scheme = schemeFromSeed(kSeed, brightness);
  t.scaffold = dark ? 0xFF121316u : 0xFFFAFAFAu;
  t.appBar = dark ? 0xFF16181Cu : 0xFFFFFFFFu;
  t.card = dark ? 0xFF1B1D22u : 0xFFFFFFFFu;
  t.cardBorder = dark ? 0xFF2A2D34u : 0xFFE3E5EAu;
  t.chip = dark ? 0xFF1B1D22u : 0xFFF3F4F7u;
  t.chipBorder = dark ? 0xFF2A2D34u : 0xFFDDE0E5u;
  t.chipLabel = dark ? 0xFFC9CCD4u : 0xFF41454Eu;
  t.divider = dark ? 0xFF25282Fu : 0xFFE8EAEEu;
  return t;
}

std::string partBadge(std::string_view partTitle) {
  auto dot = partTitle.find('.');
  if (dot == std::string_view::npos || dot == 0) return "?";
  return std::string(partTitle.substr(0, dot));
}

Argb partColor(std::string_view partTitle, Brightness brightness) {
  struct Row {
    std::string_view badge;
    Argb light, dark;
  };
  static constexpr std::array<Row, 23> rows{{
      {"I", 0xFF1565C0, 0xFF6BA8FF},     {"II", 0xFF6A1B9A, 0xFFB388FF},   {"III", 0xFFE65100, 0xFFFFB74D},
      {"IV", 0xFF2E7D32, 0xFF81C784},    {"V", 0xFFC62828, 0xFFE57373},    {"VI", 0xFF00838F, 0xFF4DD0E1},
      {"VII", 0xFFAD1457, 0xFFF06292},   {"VIII", 0xFFA67C00, 0xFFFFD54F}, {"IX", 0xFF6D4C41, 0xFFBCAAA4},
      {"X", 0xFF827717, 0xFFDCE775},     {"XI", 0xFF3949AB, 0xFF9FA8DA},   {"XII", 0xFF00695C, 0xFF4DB6AC},
      {"XIII", 0xFFD84315, 0xFFFF8A65},  {"XIV", 0xFF8E24AA, 0xFFCE93D8},  {"XV", 0xFFF57F17, 0xFFFFD54F},
      {"XVI", 0xFF558B2F, 0xFFAED581},   {"XVII", 0xFF00838F, 0xFF80DEEA}, {"XVIII", 0xFF0277BD, 0xFF4FC3F7},
      {"XIX", 0xFF8E3B46, 0xFFE8A0AA},   {"XX", 0xFF5E548E, 0xFFB3A9E6},   {"XXI", 0xFF1B5E20, 0xFFA5D6A7},
      {"XXII", 0xFFE65100, 0xFFFFCC80},  {"XXIII", 0xFF006064, 0xFF80DEEA},
  }};
  const std::string badge = partBadge(partTitle);
  const bool dark = brightness == Brightness::dark;
  for (const Row &r : rows)
    if (r.badge == badge) return dark ? r.dark : r.light;
  return dark ? 0xFF90A4AEu : 0xFF455A64u;
}

double sidePad(double windowWidth, double contentWidth, double minPad) {
  if (windowWidth > contentWidth + 2 * minPad) return (windowWidth - contentWidth) / 2;
  return minPad;
}

}  // namespace theme
