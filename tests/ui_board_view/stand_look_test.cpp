/*
 * Checks how each stand is represented by an icon and a colour per brightness, and how the zoom
 * control picks its next step. The stand tests compare the lookup with fixed rows and with itself
 * across stands and themes, then follow one colour through to the pixels of a rendered icon. The
 * zoom tests first check the pure step functions, then the widget built on them, whose clicks come
 * back through a callback. Tests that need Qt's graphics or widgets call testApp() before anything
 * else.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QToolButton>
#include <set>
#include <string>

#include "../ui/qt_main.h"
#include "ui/sandbox/stand_look.h"
#include "ui/sandbox/zoom_pill.h"

using sandbox::Stand;
using theme::Brightness;
using ui::sb::standLook;

TEST(StandLook, EveryStandHasOneIconAndTwoColours) {
  testApp();
  std::set<std::string> icons;
  for (int i = 0; i < sandbox::kStandCount; ++i) {
    // The cast relies on the stands being numbered from 0 to kStandCount - 1 without gaps.
    const Stand s = static_cast<Stand>(i);
    const auto dark = standLook(s, Brightness::dark), light = standLook(s, Brightness::light);
    EXPECT_FALSE(dark.icon.empty()) << i;
    EXPECT_EQ(dark.icon, light.icon) << i;
    EXPECT_NE(dark.color, light.color) << i;
    // The colour is ARGB, so the top byte is alpha; 0xFF means fully opaque.
    EXPECT_EQ(dark.color >> 24, 0xFFu) << i;
    EXPECT_FALSE(ui::sb::standIconGlyph(dark.icon).isEmpty()) << dark.icon;
    // Copied into an owning string, so the set does not depend on the lifetime of the lookup's
    // text.
    icons.insert(std::string(dark.icon));
  }
  // A set drops duplicates, so two stands with the same icon would leave it one short.
  EXPECT_EQ(icons.size(), size_t(sandbox::kStandCount));
}

TEST(StandLook, TableRows) {
  struct Case {
    Stand stand;
    std::string_view icon;
    theme::Argb dark, light;
  } cases[] = {
      {Stand::leds, "lightbulb_outline", 0xFFFFD54F, 0xFFA67C00},
      {Stand::can, "lan_outlined", 0xFF81C784, 0xFF2E7D32},
      {Stand::scope, "monitor_heart_outlined", 0xFFF5D90A, 0xFF8A6D00},
      {Stand::mpu6050, "threed_rotation", 0xFFFFAB91, 0xFF9C2A00},
      {Stand::irNec, "settings_remote", 0xFFEA80FC, 0xFF8E24AA},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(standLook(c.stand, Brightness::dark).icon, c.icon);
    EXPECT_EQ(standLook(c.stand, Brightness::dark).color, c.dark);
    EXPECT_EQ(standLook(c.stand, Brightness::light).color, c.light);
  }
}

TEST(StandLook, SharedColourPairsKeepTheirOwnIcons) {
  // A colour pair may be shared by two stands, so the icon is what tells them apart; both
  // brightnesses are checked.
  for (auto [a, b] : {std::pair{Stand::trAmp, Stand::ledStrip}, std::pair{Stand::adc, Stand::lcd1602}}) {
    for (auto br : {Brightness::dark, Brightness::light}) {
      EXPECT_EQ(standLook(a, br).color, standLook(b, br).color);
      EXPECT_NE(standLook(a, br).icon, standLook(b, br).icon);
    }
  }
}

TEST(StandLook, PixmapIsTintedInTheStandColour) {
  // Pixmaps need a running GUI application.
  testApp();
  const QImage img = ui::sb::standIconPixmap(Stand::bt, Brightness::dark, 32).toImage();
  bool tinted = false;
  for (int y = 0; y < img.height() && !tinted; ++y)
    for (int x = 0; x < img.width() && !tinted; ++x) {
      const QColor c = img.pixelColor(x, y);
      // Only opaque pixels count, because the half-transparent ones at the glyph's edges may have
      // rounded colour values. One exact match is enough and ends both loops.
      tinted = c.alpha() == 255 && c.rgb() == QColor::fromRgba(0xFF6BA8FF).rgb();
    }
  EXPECT_TRUE(tinted);
}

TEST(ZoomPill, StepsAtTheEnds) {
  using ui::sb::zoomInStep;
  using ui::sb::zoomOutStep;
  // canGrow only affects growing: at 0.8 without it neither direction is left, while 1.5 can still
  // shrink to 1.3. At 1.75 growing stops even with canGrow true, since that is the top step. An
  // empty optional means no step that way.
  struct Case {
    double zoom;
    bool canGrow;
    std::optional<double> out, in;
  } cases[] = {
      {0.8, true, std::nullopt, 0.9},  {0.8, false, std::nullopt, std::nullopt},
      {1.0, true, 0.9, 1.15},          {1.5, false, 1.3, std::nullopt},
      {1.75, true, 1.5, std::nullopt}, {1.75, false, 1.5, std::nullopt},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(zoomOutStep(c.zoom), c.out) << c.zoom;
    EXPECT_EQ(zoomInStep(c.zoom, c.canGrow), c.in) << c.zoom << " " << c.canGrow;
  }
}

TEST(ZoomPill, MissingActionShowsItsKeyDisabled) {
  testApp();
  double zoom = 0;
  // Records the zoom the pill asks for; it captures by reference, so `zoom` has to outlive the
  // pills.
  auto set = [&](double z) { zoom = z; };
  {
    // The pill is made without a parent, so the test owns it.
    std::unique_ptr<ui::sb::ZoomPill> pill(ui::sb::ZoomPill::forZoom(0.8, true, "out", "in", set));
    EXPECT_FALSE(pill->outButton()->isEnabled());
    EXPECT_TRUE(pill->inButton()->isEnabled());
    EXPECT_EQ(pill->outButton()->toolTip(), QStringLiteral("out"));
    // click() runs the handler before it returns, so the new value can be read at once.
    pill->inButton()->click();
    EXPECT_DOUBLE_EQ(zoom, 0.9);
  }
  {
    std::unique_ptr<ui::sb::ZoomPill> pill(ui::sb::ZoomPill::forZoom(1.75, true, "out", "in", set));
    EXPECT_TRUE(pill->outButton()->isEnabled());
    EXPECT_FALSE(pill->inButton()->isEnabled());
    pill->outButton()->click();
    EXPECT_DOUBLE_EQ(zoom, 1.5);
  }
  {
    // Empty callbacks for both directions: the buttons still exist but are disabled.
    ui::sb::ZoomPill pill({}, {}, "out", "in");
    EXPECT_FALSE(pill.outButton()->isEnabled());
    EXPECT_FALSE(pill.inButton()->isEnabled());
  }
}
