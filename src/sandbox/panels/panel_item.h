#pragma once
// panels/: the Qt-free panel view models, one per stand family, with their shared helpers.
// One item of a bench's side panel as its Qt-free view model gives it: the Qt panel
// renders these, and the headless tool prints them one a line.
#include <string>
#include <vector>

namespace sandbox {

enum class PanelKind { title, header, row, line, note, muted, divider, plot, links, probes, watch };
// The colour roles a view model hands to the interface, which resolves them per theme.
enum class Role { none, accent, error, orange, muted };

struct PanelItem {
  PanelKind kind = PanelKind::row;
  std::string label;
  // A readout or slider text. A choice row leaves it empty and fills `choices`.
  std::string value;
  std::vector<std::string> choices;
  int chosen = -1;
  std::string note;
  Role role = Role::none;
  // The setting the control edits ("lab.knobRpm"); empty for a readout.
  std::string path;
};

std::string_view panelKindName(PanelKind k);
std::string_view roleName(Role r);
// "<kind>\t<label>\t<value>\t<note>\t<role>", a choice row's value as "a|[b]|c", "-" for
// an empty field, every field escaped onto one line.
std::string panelLine(const PanelItem &item);

}  // namespace sandbox
