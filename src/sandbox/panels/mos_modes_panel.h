#pragma once
// The Qt-free half of the MOSFET stand's panel and pictures: the number texts, the region
// colours, the tick rules, the plots' ranges and geometry, and the panel as structured
// parts with one set path (the change, then the screen rebuilds).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analog/mos_modes.h"
#include "sandbox/panels/panel_item.h"

namespace sandbox_mos_modes {

using sandbox::mos_modes::MmDev;
using sandbox::mos_modes::MmGuard;
using sandbox::mos_modes::MmModel;
using sandbox::mos_modes::MmRegion;
using sandbox::mos_modes::MmView;
using sandbox::mos_modes::MosBench;
using sandbox::Role;

// "10,6 А", "250 µA", "-10 nA", "1 kA"; no mega step.
std::string si(const std::string &ruUnit, const std::string &enUnit, bool ru, double value);
std::string amp(bool ru, double value);
std::string volt(bool ru, double value);
std::string watt(bool ru, double value);
std::string ohm(bool ru, double value);

uint32_t accent(bool dark);
uint32_t mmRegionColor(MmRegion r, bool dark);
uint32_t otherCurve(bool dark);

// A tick step: the first of 1, 2, 2.5, 5, 10 times a power of ten reaching 0.999·x; 1 for
// a non-positive or non-finite x.
double nice(double x);
int tickDecimals(double step);
// A tick's text; a tick at −0 prints "0".
std::string tickLabel(bool ru, double step, double v);
struct Tick {
  double v = 0;
  std::string label;
};
// Ticks from ceil(from/step)·step while ≤ to + 1e-9, labelled with sign · v.
std::vector<Tick> ticks(bool ru, double from, double to, double step, int sign);

// --- Geometry ---
struct Area {
  double left = 52, top = 24, right = 0, bottom = 0;
  double x(double v, double x0, double x1) const { return left + (v - x0) / (x1 - x0) * (right - left); }
  double y(double i, double y0, double y1) const { return bottom - (i - y0) / (y1 - y0) * (bottom - top); }
};
Area plotArea(double W, double H);
// A picture narrower than 66 or lower than 54 has no room for the plot: background only.
bool drawsOnlyBackground(double W, double H);
double viewHeight(MmView view, double W);
struct GuardFit {
  double u = 1, dx = 0, dy = 0;
};
GuardFit guardFit(double W, double H);

// Dashes along a polyline, the pattern starting again at every vertex.
struct Seg {
  double x1, y1, x2, y2;
};
struct P2 {
  double x, y;
};
std::vector<Seg> dashes(const std::vector<P2> &pts, double on = 5, double off = 4);

// The output plot's ranges.
struct OutputRange {
  double x0 = 0, x1 = 12, y0 = 0, y1 = 1, top = 0;
};
OutputRange outputRange(const MosBench &b);
// Where the zone labels go: the linear one always, the saturation one when it fits.
struct Zones {
  double linearAt = 0;
  std::optional<double> satAt;
};
Zones zones(const MosBench &b, double y1);
// Vds of the transfer plot: the working one above 10 mV, else 5 V.
double transferVd(const MosBench &b);
double transferLinearTop(const MosBench &b);
double logY(const Area &a, double i);
// The point clamped into the output plot.
P2 outputPoint(const MosBench &b, const Area &a, const OutputRange &r);

// --- Panel ---
struct Chip {
  std::string label;
  bool selected = false;
  std::function<void(MosBench &)> apply;
};
struct Slider {
  double value = 0, min = 0, max = 1;
  int divisions = 1;
  std::string text;
  std::function<void(MosBench &, double)> move;
};
struct Line {
  std::string label, value;
  Role role = Role::none;
  uint32_t colour = 0;  // region colour, 0 for none
  bool chosen = false;
  std::string warning;  // in the error colour
  std::string region;   // in `colour`
};
struct Panel {
  std::string title;
  std::optional<std::string> note;  // "What to look at: …"
  std::vector<Chip> views;
  bool guardView = false;
  // Device view.
  std::vector<Chip> devices;
  std::string devTitle;
  Slider vgs;
  std::optional<Slider> vds;         // the slider while the load line is off
  std::optional<std::string> vdsText;  // the load-line text
  bool showVdsRow = true;
  bool load = false;
  std::vector<Chip> loads;
  std::vector<Chip> axes;
  bool showRev = false;
  std::vector<Chip> scales;
  bool output = true;
  std::string point;
  MmRegion region = MmRegion::cutoff;
  std::string regionName, regionWhat;
  std::vector<std::string> formulas;
  std::string tableTitle;
  std::vector<std::vector<std::string>> table;  // the head row first
  // Guard view.
  std::vector<Chip> guards;
  bool reversed = false;
  std::vector<Line> guardLines;
  std::string miller, millerOpen, modelNote;
};
Panel panel(const MosBench &b, bool ru, bool dark, const std::optional<std::string> &note);
std::vector<sandbox::PanelItem> panelItems(const Panel &p, bool ru);
// The one set path: the change, then the screen rebuilds.
void set(MosBench &b, const std::function<void(MosBench &)> &change, const std::function<void()> &onChanged);
// The Vds slider: a value below 0 also opens the reverse quadrant.
void moveVds(MosBench &b, double v);
// The example the panel's button opens.
inline constexpr const char *kMillerExample = "tr_miller";

}  // namespace sandbox_mos_modes
