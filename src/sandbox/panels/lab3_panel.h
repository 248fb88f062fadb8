#pragma once
// The lab-3 panel as rows without widgets: the stand's header, its section (the I2C
// bus, the display or the ADC) and the course links. The Qt panel draws these rows and
// the headless tool prints them; every control edits its setting through the frame's
// one set path (frame::set with the row's path).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/stand.h"
#include "sandbox/panels/panel_item.h"

namespace sandbox {
class SandboxSession;
}

namespace sandbox_lab3 {

// x with exactly n decimals, a comma in Russian.
std::string num(int decimals, bool ru, double x);
// x with an SI prefix and the unit: "4.7 kΩ", "500 µV", "0 pV"; "—" when not finite.
std::string si(std::string_view unit, bool ru, double x, int digits = 3);
// The colour of a terminal column (0 grey, 1 blue, others orange), ARGB.
uint32_t colColor(int index, bool dark);

enum class Control { none, chips, slider };
enum class Picture { none, plot, hist };

struct Row {
  sandbox::PanelItem item;
  Control control = Control::none;
  std::vector<std::string> setValues;  // chips: what each choice sets at item.path
  double min = 0, max = 0;             // slider range
  int steps = 0;
  double at = 0;                       // slider position
  int series = -1;                     // a value in the colour of this terminal column
  Picture picture = Picture::none;
  double space = 0;                    // extra space above, in panel units
  std::vector<std::string> links;      // links row: section labels in order
};

// The course links of an example id and a stand: the example's labels, then the stand's
// that are not already there.
std::vector<std::string> sectionLabels(const std::optional<std::string> &exampleId, sandbox::Stand stand);

// The whole panel of the session's stand (i2c, oled or adc).
std::vector<Row> panelRows(sandbox::SandboxSession &s, bool ru);
// The sections alone.
std::vector<Row> i2cRows(sandbox::SandboxSession &s, bool ru);
std::vector<Row> oledRows(sandbox::SandboxSession &s, bool ru);
std::vector<Row> adcRows(sandbox::SandboxSession &s, bool ru);

std::vector<sandbox::PanelItem> panelItems(const std::vector<Row> &rows);

// The statistics text of a set of codes: "2048.3 · σ 1.52 LSB (1.22 mV) · ENOB 9.6".
std::string statsText(bool ru, double mean, double sd);

}  // namespace sandbox_lab3
