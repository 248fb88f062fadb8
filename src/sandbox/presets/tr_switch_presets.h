#pragma once
// The transistor-switch presets: each example's circuit for the session's switch settings,
// and a scope hook that puts the two scope channels on the switch's probes.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analog/tr_switch.h"
#include "board/scope.h"

namespace sandbox::tr_switch_examples {

struct Channel {
  int channel;       // 0 CH1, 1 CH2
  int probe;
  double voltsPerDiv;
  double offsetDiv;  // 0 V sits this many divisions from the centre line
};

void ch(Scope &scope, int channel, int probe, double voltsPerDiv, double offsetDiv);
// The scope hook of an example on the switch's probes.
std::function<void(Scope &)> channels(std::vector<Channel> channels);

}  // namespace sandbox::tr_switch_examples

namespace sandbox {

struct TrSwitchPreset {
  // A known id selects its circuit with the other settings at their defaults, then applies
  // the example's own changes; anything else leaves the settings alone. Either way the
  // circuit is the example's: the board's simulation restarts on its next sync.
  static void preset(tr_switch::TrBench &bench, const std::optional<std::string> &id);
};

}  // namespace sandbox
