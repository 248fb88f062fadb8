#pragma once
// The scope hooks of the transistor-switch presets: each puts a circuit on the global
// switch bench and the two scope channels on the switch's probes.
#include <functional>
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
std::function<void(Scope &)> bench(tr_switch::TrMode mode, std::vector<Channel> channels,
                                   std::function<void(tr_switch::TrBench &)> change = nullptr);

}  // namespace sandbox::tr_switch_examples
