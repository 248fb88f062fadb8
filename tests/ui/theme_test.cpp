#include <gtest/gtest.h>

#include <cmath>

#include "ui/theme/theme.h"

using namespace theme;

namespace {
double hueDistance(double a, double b) {
  double d = std::fabs(a - b);
  return d > 180 ? 360 - d : d;
}
}  // namespace

TEST(Tonal, TonesKeepLightnessAndHue) {
  const Lch seed = toLch(kSeed);
  TonalPalette p(seed.h, 40);
  for (double t : {10.0, 30.0, 40.0, 50.0, 80.0, 90.0}) {
    const Lch got = toLch(p.tone(t));
    EXPECT_NEAR(got.l, t, 0.6) << t;
    EXPECT_LT(hueDistance(got.h, seed.h), 4.0) << t;
  }
  EXPECT_EQ(p.tone(0), 0xFF000000u);
  EXPECT_EQ(p.tone(100), 0xFFFFFFFFu);
  // A colour converted there and back stays itself.
  const Lch s = toLch(kSeed);
  EXPECT_EQ(fromLch(s.l, s.c, s.h), kSeed);
}

TEST(Theme, RolesForLightAndDark) {
  for (Brightness b : {Brightness::light, Brightness::dark}) {
    const ColorScheme s = buildTheme(b).scheme;
    const bool light = b == Brightness::light;
    EXPECT_EQ(s.brightness, b);
    // Text roles are readable on the surfaces they go with.
    EXPECT_GE(contrast(s.primary, s.onPrimary), 4.5);
    EXPECT_GE(contrast(s.primaryContainer, s.onPrimaryContainer), 4.5);
    EXPECT_GE(contrast(s.secondaryContainer, s.onSecondaryContainer), 4.5);
    EXPECT_GE(contrast(s.error, s.onError), 4.5);
    EXPECT_GE(contrast(s.surface, s.onSurface), 7.0);
    EXPECT_GE(contrast(s.surfaceContainerHighest, s.onSurfaceVariant), 4.5);
    EXPECT_GE(contrast(s.inverseSurface, s.onInverseSurface), 4.5);
    // Tones: primary 40 in light, 80 in dark; the seed's hue is kept.
    EXPECT_NEAR(toLch(s.primary).l, light ? 40 : 80, 0.6);
    EXPECT_LT(hueDistance(toLch(s.primary).h, toLch(kSeed).h), 4.0);
    EXPECT_NEAR(toLch(s.surface).l, light ? 98 : 6, 0.6);
    // Containers step away from the surface in order.
    const double lo = luminance(s.surfaceContainerLowest), hi = luminance(s.surfaceContainerHighest);
    EXPECT_TRUE(light ? lo > hi : lo < hi);
    // Error keeps its red hue.
    EXPECT_LT(hueDistance(toLch(s.error).h, 25), 8.0);
  }
  EXPECT_EQ(buildTheme(Brightness::light).scheme.onPrimary, 0xFFFFFFFFu);
  EXPECT_EQ(buildTheme(Brightness::dark).scaffold, 0xFF121316u);
  EXPECT_EQ(buildTheme(Brightness::light).cardBorder, 0xFFE3E5EAu);
}

TEST(Theme, PartBadgeAndColour) {
  struct Case {
    const char *title;
    const char *badge;
    Argb light, dark;
  };
  const Case cases[] = {
      {"IV. Таймеры", "IV", 0xFF2E7D32, 0xFF81C784},
      {"I. Начало", "I", 0xFF1565C0, 0xFF6BA8FF},
      {"XXIII. Приложения", "XXIII", 0xFF006064, 0xFF80DEEA},
      {"VIII. Шины", "VIII", 0xFFA67C00, 0xFFFFD54F},
      {"Без номера", "?", 0xFF455A64, 0xFF90A4AE},
      {".Начало с точки", "?", 0xFF455A64, 0xFF90A4AE},
      {"XXIV. Дальше", "XXIV", 0xFF455A64, 0xFF90A4AE},
      {"iv. строчные", "iv", 0xFF455A64, 0xFF90A4AE},
      {"", "?", 0xFF455A64, 0xFF90A4AE},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(partBadge(c.title), c.badge) << c.title;
    EXPECT_EQ(partColor(c.title, Brightness::light), c.light) << c.title;
    EXPECT_EQ(partColor(c.title, Brightness::dark), c.dark) << c.title;
  }
}

TEST(Theme, SidePad) {
  EXPECT_DOUBLE_EQ(sidePad(1000, 900), 50);  // 1000 is above 900 + 2 × 16
  EXPECT_DOUBLE_EQ(sidePad(1200, 900), 150);
  EXPECT_DOUBLE_EQ(sidePad(932, 900), 16);
  EXPECT_DOUBLE_EQ(sidePad(933, 900), 16.5);
  EXPECT_DOUBLE_EQ(sidePad(1100, 1100, 0), 0);
  EXPECT_DOUBLE_EQ(sidePad(1280, 1100, 0), 90);
  EXPECT_DOUBLE_EQ(sidePad(300, 900, 8), 8);
}
