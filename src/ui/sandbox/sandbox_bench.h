#pragma once
// Where the sandbox's areas go: the choice among the five layouts, their sizes, and the
// bench items each stand shows. Plain functions, so that tests check the numbers.
#include <optional>
#include <vector>

#include "board/stand.h"

namespace ui::sb {

// Wide layouts from this window width on.
inline constexpr int kWideFrom = 900;
inline constexpr int kExamplesWidth = 270;
inline constexpr int kNarrowMax = 560;
inline constexpr int kCompactBelow = 480;
inline constexpr int kSplitterWidth = 12;
// A picture drawn 480 units wide shows its 10-unit labels at 9 px or more from this column
// on (432 px and the card's insets); the split layouts give it that much beside a right
// side of 360.
inline constexpr double kMinPictureColumn = 448;
// From this width the split layouts have the full examples column beside that.
inline constexpr int kSplitFrom = kExamplesWidth + 1 + 32 + int(kMinPictureColumn) + 360;
// Below kSplitFrom the examples column of a split layout takes what the picture column, the
// splitter and the right side leave, down to this width; narrower, it goes and the app
// bar's examples button stands in for it.
inline constexpr int kExamplesMin = 200;

enum class SbLayout { narrow, wide, scope, lab3, mos };
SbLayout layoutFor(int windowWidth, sandbox::Stand stand);
// The examples column's width in a split layout (0: none) and the work area beside it.
int splitExamplesWidth(int windowWidth);
double splitWorkWidth(int windowWidth);
bool isLab4Stand(sandbox::Stand stand);  // encStep to irNec

// Side margin of the narrow list: centred at most 560 wide once the width exceeds 592.
double narrowMargin(double width);
// Height of a board card of a width: the 480 × 360 picture and an 8-pixel inset.
double boardCardHeight(double width);

// The plain wide layout for a body of W × H, with a side panel or not.
struct WideGeom {
  double a = 0;     // work-area width
  double h = 0;     // work-area height
  double p = 0;     // height kept under the board for messages when a side panel exists
  double board = 0; // board card width at the current zoom
  double top = 0;   // height of the top row
  bool canGrow = false;
};
double widthAt(double zoom, double W, double H, bool panel);
WideGeom wideGeom(double W, double H, double zoom, bool panel);

// The left column of a split layout: the fallback, or the split share clamped to
// 320 … max(total − 360, 320).
double leftW(double total, double fallback, std::optional<double> split);
double splitDefault(SbLayout layout, double a);
// The picture column of a split layout: leftW on the layout's default, kept at
// kMinPictureColumn or more while the right side keeps its 360.
double splitLeft(double total, SbLayout layout, std::optional<double> split);
// A drag of the splitter: the new share, 0.25 … 0.75.
double splitAfterDrag(double total, double left, double delta);

// What stands in a stand's bench area, in order (the narrow list after the board card, the
// split layouts' right column). The generator is the summary in the narrow layout and the
// full panel in the wide ones; a side panel is the terminal, phone or CAN monitor.
enum class BenchItem { ampPanel, twoPanel, anPanel, switchPanel, mosPanel, lab3Panel, lab4Panel, scope, generator,
                       terminal, phone, canMonitor };
std::vector<BenchItem> benchItems(sandbox::Stand stand);
bool isSidePanel(BenchItem item);
// Height of the side panel in the narrow list (300 on leds to can, else 200) or in the
// split layouts (220).
int sidePanelHeight(sandbox::Stand stand, SbLayout layout);

}  // namespace ui::sb
