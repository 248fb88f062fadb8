#pragma once
// The Qt-free half of the analog stand's panel and picture: the SI texts, the accent,
// the panel as rows (chips, slider, readout lines with colour roles and notes), the one
// set path every control takes, and the Bode plot's scale rules.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sandbox/panels/analog_common.h"
#include "sandbox/panels/panel_item.h"

namespace sandbox {
class AnalogBench;
class Scope;
enum class AnMode;
}  // namespace sandbox

namespace sandbox_analog {

using sandbox::PanelItem;
using sandbox::PanelKind;
using sandbox::Role;

// SI text: the number scaled to its prefix (M, k, none, m, µ, n, p), 0 decimals from 100
// or on a whole number, 1 from 10, else 2; a blank, the prefix and the unit. Zero prints
// "0" and the bare unit.
std::string si(std::string_view unit, bool ru, double x);
// Unit texts, and with a value the SI text in that unit.
std::string hz(bool ru);
std::string sec(bool ru);
std::string volt(bool ru);
std::string ohm(bool ru);
std::string farad(bool ru);
std::string henry(bool ru);
std::string hz(bool ru, double x);
std::string sec(bool ru, double x);
std::string volt(bool ru, double x);
// A phase in degrees to d decimals, within (−180, 180] as shown: a value that rounds to −180
// shows as 180, as a phase just above −180 reads.
std::string phaseText(int d, bool ru, double ph);
// A part value on the schematic: the SI text without unit or blanks ("4.70k", "1µ").
std::string shortSi(bool ru, double x);

uint32_t accentOf(bool dark);

// How the interface draws a row.
enum class Style { header, groups, modes, chips, slider, probes, divider, line, noteLine, about, inputNote, modelNote };

struct Row {
  Style style = Style::line;
  std::string label;
  std::string value;
  std::string note;
  Role role = Role::none;
  // Chips, segments, probe chips and the slider's value texts; the chosen index.
  std::vector<std::string> choices;
  int chosen = -1;
  // Picking index i (through the set path).
  std::function<void(int)> choose;
  int channel = -1;  // probe rows
  std::string path;  // the setting a control edits
  // The other texts a note line may turn to (before and after Run): it keeps the room of
  // the tallest, so that the rows under it stay put.
  std::vector<std::string> room;
};

// A change wrapped in the set path.
using SetFn = std::function<void(const std::function<void()> &change)>;

// Every control: the change, the bench's change mark, the probe fix-up, the scope forgets
// its sweeps, then the owner hears of it.
void set(sandbox::AnalogBench &bench, sandbox::Scope &scope, const std::function<void()> &change,
         const std::function<void()> &onChanged);
// The same order for any bench with `changed` and `fixProbes` and any scope with `changed`
// (the amplifier and two-transistor panels take it too).
template <class Bench, class ScopeT>
void setPath(Bench &bench, ScopeT &scope, const std::function<void()> &change, const std::function<void()> &onChanged) {
  if (change) change();
  bench.changed();
  bench.fixProbes(scope);
  scope.changed();
  if (onChanged) onChanged();
}

// The first mode of a group and the group's modes in index order.
std::vector<sandbox::AnMode> groupModes(int group);

// The whole panel, top to bottom. The bench is first brought up to `boardTime`.
std::vector<Row> panelRows(sandbox::AnalogBench &bench, sandbox::Scope &scope, int64_t boardTime, bool ru,
                           const SetFn &setFn);
// How the headless tool prints a row.
PanelItem item(const Row &row);
std::vector<PanelItem> panelItems(const std::vector<Row> &rows);

// --- The picture's rules ---
// The schematic is 480 × 300 units; a filter adds the Bode plot below a gap of 6.
inline constexpr double kSchemeUnits = 300;
inline constexpr double kBodeGap = 6;
double bodeHeight(double width);
struct BodeAxis {
  double top = 0, bottom = -40;
};
BodeAxis bodeAxis(double maxDb, double minDb);
double dbOf(double mag);
// Geometry of the plot on a W × H area.
struct BodeFrame {
  double W = 0, H = 0;
  BodeAxis axis;
  double left() const { return 44; }
  double right() const { return W - 12; }
  double yM() const { return 22 + 0.66 * (H - 44); }
  double yP() const { return yM() + 10; }
  double x(double f) const;
  double yDb(double db) const;
  double yPhase(double deg) const;
};
// The −3 dB reference level.
double minus3Level(sandbox::AnMode mode, double maxDb);

}  // namespace sandbox_analog
