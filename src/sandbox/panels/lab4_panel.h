#pragma once
// The Qt-free half of the lab 4..7 view and panel: number text, the course-label tables,
// the watch entries, the trend scale and logic-trace sampling, the stepper, motor and
// RS-485 sections as row lists, and the one path every panel edit takes. The Qt panel
// draws these rows; the headless tool prints them as panel items.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/stand.h"
#include "sandbox/panels/panel_item.h"

namespace sandbox {
class Board;
class Lab4Bench;
class Scope;
}  // namespace sandbox

namespace sandbox_lab4 {

using sandbox::PanelItem;
using sandbox::PanelKind;
using sandbox::Role;
using sandbox::Stand;

// Fixed-point text with exactly `digits` decimals, ties away from zero, a decimal comma
// when `ru`; a value that rounds to zero never keeps its minus sign.
std::string num(double value, int digits, bool ru);

// Course labels of a stand (empty for a stand outside the table) and of an example in
// the lab 4/5/7 and the lab 6 tables (null for an id that is not there).
const std::vector<std::string> &standLabels(Stand stand);
const std::vector<std::string> *exampleLabels(std::string_view id);
// The same tables in their own order: the lab 4, 5 and 7 examples, and the lab-6 ones,
// each with the course subsections it illustrates (the practicum's lab links read them).
using ExampleLabelRow = std::pair<std::string, std::vector<std::string>>;
const std::vector<ExampleLabelRow> &lab457ExampleRows();
const std::vector<ExampleLabelRow> &lab6ExampleRows();
const std::vector<std::string> *lab6ExampleLabels(std::string_view id);
// The chips' labels: the example's (both tables), then the stand's not yet listed.
std::vector<std::string> sectionLabels(Stand stand, const std::optional<std::string> &exampleId);

// One watched global: its name and value text ("—" without a machine or such a global).
struct WatchEntry {
  std::string name;
  std::string value;
};
std::vector<WatchEntry> watchEntries(const sandbox::Lab4Bench &bench);

// Height of a stand's picture per unit of width.
double heightFactor(Stand stand);

// --- The trend picture's rules ---
using Series = std::vector<std::vector<double>>;
struct TrendScale {
  double lo = 0, hi = 1;
};
// False while the first curve has fewer than two samples (the empty text is shown).
bool trendHasData(const Series &series);
// The vertical scale; none when no finite sample decides a missing bound.
std::optional<TrendScale> trendScale(const Series &series, std::optional<double> lo, std::optional<double> hi);
// A bound as the scale writes it: an integer from magnitude 100 on, else one decimal.
std::string scaleLabel(double v);
// Plot coordinates on a W × H canvas.
double trendX(size_t j, size_t m, double W);
double trendY(double v, const TrendScale &s, double H);

// --- The logic trace's rules ---
// N for a trace canvas W wide: the larger of 2 × round(W − 8) and 200; N + 1 samples.
int traceN(double W);
// Tick of sample i of N over from .. to, the fraction dropped.
int64_t traceTick(int64_t from, int64_t to, int i, int N);

// --- Section rows ---
struct Row {
  PanelKind kind = PanelKind::line;
  std::string label;
  std::string value;
  std::string note;
  Role role = Role::none;
  bool bold = false;  // a log entry's sender
  // Chips: labels, the chosen one, and what choosing index i does (through `set`).
  std::vector<std::string> choices;
  int chosen = -1;
  std::function<void(int)> choose;
  // A slider (the value label in `value`); with knob buttons on the knob row.
  bool slider = false;
  bool knobButtons = false;
  double min = 0, max = 0, at = 0;
  int divisions = 0;
  std::function<void(double)> slide;
  std::function<void(int)> click;  // ±1 detent
  std::vector<std::string> tips;   // back, forward
  // A plot.
  Series series;
  std::optional<double> lo, hi;
  std::vector<std::string> legend;
  std::string emptyText;
  // A log entry: time, sender and bytes; `value` holds the description.
  bool logEntry = false;
  std::string time, sender, bytes;
  std::string path;  // the setting a control edits
};

// What a section reads: the controller with its settings, the board and the language.
struct Ctx {
  sandbox::Lab4Bench &bench;
  sandbox::Board &board;
  bool ru = true;
};

std::vector<Row> encStepRows(const Ctx &c);
std::vector<Row> pidRows(const Ctx &c);
std::vector<Row> modbusRows(const Ctx &c);

// The sections of the later lab stands register here; a stand without one has no rows.
using Body = std::function<std::vector<Row>(const Ctx &)>;
void registerBody(std::vector<Stand> stands, Body body);
std::vector<Row> sectionRows(const Ctx &c);

// How the headless tool prints a row.
PanelItem item(const Row &row);
// The whole panel as items: header, section, watch entries, course chips.
std::vector<PanelItem> panelItems(const Ctx &c, const std::optional<std::string> &exampleId);

// Picture decisions: the knob's A and B levels from its transition count, a relay of
// slave 2, slave 1's temperature text, a register as four hex digits.
std::pair<bool, bool> quadLeds(int64_t q);
bool relayOn(int64_t reg, int i);
std::string slaveTemp(int64_t reg, bool ru);
std::string hex4(int64_t v);

// Every edit of a lab 4..7 panel: the model catches up to the board's time, the change,
// the scope drops its sweeps, then the owner hears of it (the screen rebuilds).
void set(sandbox::Lab4Bench &bench, sandbox::Board &board, sandbox::Scope &scope, const std::function<void()> &change,
         const std::function<void()> &onChanged);

}  // namespace sandbox_lab4
