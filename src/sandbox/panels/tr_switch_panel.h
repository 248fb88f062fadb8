#pragma once
// The Qt-free half of the transistor switch's panel: the resistance labels, the chip
// groups each circuit offers, the readout tiles of the last 20 ms with their alarms, and
// the set path every control takes (change, the bench's revision, the screen).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analog/tr_switch_sim.h"
#include "sandbox/panels/analog_panel.h"

namespace sandbox_tr_switch {

using sandbox::Role;
using sandbox::tr_switch::TrBench;
using sandbox::tr_switch::TrMode;
using sandbox::tr_switch::TrSwitchSim;

// "1kΩ", "4.7kΩ", "100Ω": the same in both languages.
std::string ohm(double x);
// A value rounded to an integer, or "****" when it is not a finite number.
std::string intText(double x);

// The junction temperature without a heatsink at a mean power.
double thermalResistance(TrMode m);
double junctionTemp(TrMode m, double pAvg);

struct Chip {
  std::string label;
  bool selected = false;
  std::function<void(TrBench &)> apply;
};
struct Group {
  std::string key;    // the bench field: "rb", "beta", "logicLevel", "rg", "clamp", "npnDriver", "rPull"
  std::string label;
  std::vector<Chip> chips;
};
std::vector<Group> groups(const TrBench &b, bool ru);

struct Tile {
  std::string label, value;
  std::optional<Role> alarm;
};
// The state text: the regions of at least half a percent, or the present region alone.
std::string stateText(TrMode m, const std::array<double, 4> &shares, sandbox::tr_switch::TrRegion now, bool ru);
std::vector<Tile> tiles(TrMode m, const sandbox::tr_switch::TrStats &st, sandbox::tr_switch::TrRegion now,
                        double motorSpeed, bool ru);

// The change, one more revision, then the screen.
void set(TrBench &b, const std::function<void(TrBench &)> &change, const std::function<void()> &onChanged);
// The circuit drop-down: the one already shown does nothing.
void chooseMode(TrBench &b, std::optional<TrMode> m, const std::function<void()> &onChanged);

struct Panel {
  std::string title;
  std::string circuitLabel;
  std::vector<std::string> modes;
  int mode = 0;
  std::vector<Group> groups;
  std::string note;
  std::vector<Tile> tiles;
  std::string model;
};
// The simulation is brought up to the board's time first.
Panel panel(TrSwitchSim &sim, sandbox::Board &board, bool ru);
std::vector<sandbox::PanelItem> panelItems(const Panel &p);

// --- The schematic's rules (480 × 360 design units) ---
// "0.72 V", "12.0 V": two decimals below 10 in magnitude, else one; chosen before rounding.
std::string voltText(double v);
// formatSi in amperes; under 1 µA "0A".
std::string ampsText(double a);
// The heat disc's opacity behind the switch: none below Tj 40, at most 0.55.
double heatOpacity(TrMode m, double pAvg);
// The LED's glow opacity (none at a brightness of 0.03 or less), and the lamp's.
double ledGlow(double ledCurrent);
double lampGlow(double loadCurrent);
bool contactClosed(double loadCurrent);
// Where the picture places the probe ids it marks: 8, 200, 201, 202 and, on the high side
// with the NPN driver, 203.
std::map<int, sandbox_analog::Pt> spots(const TrBench &b);
uint32_t regionColour(sandbox::tr_switch::TrRegion r, bool dark);

}  // namespace sandbox_tr_switch
