/*
 * Turns a window size, a stand and the user's zoom or splitter share into a layout, pixel sizes
 * and an ordered list of bench items. layoutFor() picks the layout first; widthAt() and wideGeom()
 * then size the plain wide one, and the split functions size the others. The functions keep no
 * state, so a result depends on the arguments alone.
 */
#include "ui/sandbox/sandbox_bench.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/sandbox/zoom_pill.h"

namespace ui::sb {

using sandbox::Stand;

// Compares enumerator positions, so a stand placed after encStep in the enum counts as lab 4.
bool isLab4Stand(Stand s) { return static_cast<int>(s) >= static_cast<int>(Stand::encStep); }

SbLayout layoutFor(int windowWidth, Stand s) {
  if (windowWidth < kWideFrom) return SbLayout::narrow;
  SbLayout split = SbLayout::wide;
  switch (s) {
    case Stand::i2c: case Stand::oled: case Stand::adc: split = SbLayout::lab3; break;
    case Stand::mosModes: split = SbLayout::mos; break;
    case Stand::scope: case Stand::trSwitch: case Stand::trAmp: case Stand::twoTr: case Stand::analog:
      split = SbLayout::scope;
      break;
    case Stand::leds: case Stand::shift: case Stand::uart: case Stand::bt: case Stand::can: return SbLayout::wide;
    default: if (!isLab4Stand(s)) return SbLayout::wide; split = SbLayout::lab3; break;
  }
  return split;
}

int splitExamplesWidth(int windowWidth) {
  if (windowWidth >= kSplitFrom) return kExamplesWidth;
  // Comes to windowWidth − 853: a window of 1100 gives a column of 247, 1053 gives exactly 200,
  // and 1052 gives none.
  const int room = windowWidth - 1 - 32 - int(kMinPictureColumn) - kSplitterWidth - 360;
  return room >= kExamplesMin ? room : 0;
}

double splitWorkWidth(int windowWidth) {
  const int ex = splitExamplesWidth(windowWidth);
  return windowWidth - (ex > 0 ? ex + 1 : 0) - 32;
}

double narrowMargin(double width) { return width > kNarrowMax + 32 ? (width - kNarrowMax) / 2 : 16; }

double boardCardHeight(double width) { return (width - 16) * 0.75 + 16; }

// The smallest of three limits wins: a share of the work width, the room beside the right side,
// and the width whose picture fits the height. For 1400 × 900 at zoom 1 without a panel these are
// 614.32, 825 and 506.56, so the card is 506.56 wide.
double widthAt(double z, double W, double H, bool panel) {
  const double a = W - kExamplesWidth - 1 - 32;
  const double h = H - 24;
  const double p = panel ? 120 : 0;
  const double hb = H - 304;        // room left for the board under the controls and editor
  const double wb = a - 12 - 260;   // room left beside the right side
  const double byHeight = (std::min(0.42 * h * z, hb) - p) / 0.75 + 16;
  return std::clamp(std::min({0.56 * a * z, wb, byHeight}), 320.0, 1400.0);
}

WideGeom wideGeom(double W, double H, double zoom, bool panel) {
  WideGeom g;
  g.a = W - kExamplesWidth - 1 - 32;
  g.h = H - 24;
  g.p = panel ? 120 : 0;
  g.board = widthAt(zoom, W, H, panel);
  const size_t i = size_t(zoomStepIndex(zoom));
  // A further zoom step counts only if it widens the card by more than a pixel; once a limit that
  // ignores zoom decides, it no longer does.
  g.canGrow = i + 1 < kBoardZoomSteps.size() && widthAt(kBoardZoomSteps[i + 1], W, H, panel) > g.board + 1;
  g.top = (g.board - 16) * 0.75 + 16 + g.p;
  return g;
}

double leftW(double total, double fallback, std::optional<double> split) {
  if (!split) return fallback;
  // The inner max keeps the upper bound from falling under 320, as std::clamp requires; a total of
  // 600 would otherwise give 240.
  return std::clamp(*split * total, 320.0, std::max(total - 360, 320.0));
}

double splitDefault(SbLayout layout, double a) {
  switch (layout) {
    case SbLayout::lab3: return std::min(0.46 * a, 600.0);
    case SbLayout::mos: return std::min(0.58 * a, 720.0);
    default: return std::min(0.44 * a, 560.0);
  }
}

double splitLeft(double total, SbLayout layout, std::optional<double> split) {
  double left = leftW(total, splitDefault(layout, total), split);
  // The default share leaves the right side its 360 too where the work area is narrow.
  if (!split) left = std::min(left, total - kSplitterWidth - 360);
  // For lab3 with a total of 820 and no split, the default 377.2 is raised to 448. Below a total
  // of 808 the floor shrinks to total − 360.
  return std::max(left, std::min(kMinPictureColumn, total - 360));
}

double splitAfterDrag(double total, double left, double delta) {
  // Written as a negation so that NaN is caught along with zero and negative totals, before the
  // division.
  if (!(total > 0)) return 0.5;
  return std::clamp((left + delta) / total, 0.25, 0.75);
}

std::vector<BenchItem> benchItems(Stand s) {
  using B = BenchItem;
  switch (s) {
    case Stand::leds: case Stand::shift: return {};
    case Stand::uart: return {B::terminal};
    case Stand::bt: return {B::phone};
    case Stand::can: return {B::canMonitor};
    case Stand::scope: return {B::scope, B::generator, B::terminal};
    case Stand::trAmp: return {B::ampPanel, B::scope, B::generator, B::terminal};
    case Stand::twoTr: return {B::twoPanel, B::scope, B::generator};
    case Stand::analog: return {B::anPanel, B::scope, B::generator};
    case Stand::trSwitch: return {B::scope, B::switchPanel};
    case Stand::mosModes: return {B::mosPanel};
    case Stand::i2c: return {B::scope, B::lab3Panel, B::terminal};
    case Stand::oled: return {B::scope, B::lab3Panel};
    case Stand::adc: return {B::lab3Panel, B::terminal};
    case Stand::encStep: case Stand::pid: case Stand::modbus: return {B::scope, B::lab4Panel};
    case Stand::sonar: case Stand::keypad: case Stand::dht22: case Stand::mpu6050: case Stand::hx711:
    case Stand::irNec:
      return {B::lab4Panel, B::terminal};
    default: return {B::lab4Panel};  // ledStrip, lcd1602, servo, buzzer, tm1637, max7219
  }
}

bool isSidePanel(BenchItem item) {
  return item == BenchItem::terminal || item == BenchItem::phone || item == BenchItem::canMonitor;
}

int sidePanelHeight(Stand s, SbLayout layout) {
  if (layout != SbLayout::narrow) return 220;
  // Relies on the enum order as well: stands up to can get the taller panel.
  return static_cast<int>(s) <= static_cast<int>(Stand::can) ? 300 : 200;
}

}  // namespace ui::sb
