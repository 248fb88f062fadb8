#include "sandbox/panels/analog_common.h"

#include <cmath>

#include "base/numtext.h"
#include "board/scope.h"

namespace sandbox_analog {

std::string num(int decimals, bool ru, double x) {
  if (!std::isfinite(x)) return "—";
  return base::fixedReadout(x, decimals < 0 ? 0 : decimals, ru ? ',' : '.');
}

uint32_t channelColour(int channel) { return channel == 0 ? kCh1 : kCh2; }

uint32_t channelLabelColour(int channel, bool dark) {
  if (dark) return channelColour(channel);
  return channel == 0 ? 0xFF8A6D00 : 0xFF00788A;
}

std::vector<int> probeList(const sandbox::Scope &scope) {
  std::vector<int> out;
  for (const auto &ch : scope.channels) out.push_back(ch.on ? ch.probe : -1);
  return out;
}

std::vector<ProbeMark> probeMarks(const std::map<int, Pt> &spots, const std::vector<int> &probes, double tagDx,
                                  double tagDy, double sameShift) {
  std::vector<ProbeMark> out;
  for (int i = 0; i < 2 && i < static_cast<int>(probes.size()); ++i) {
    const int id = probes[static_cast<size_t>(i)];
    auto it = id < 0 ? spots.end() : spots.find(id);
    if (it == spots.end()) continue;
    ProbeMark m;
    m.channel = i;
    m.at = it->second;
    m.tag = {m.at.x + tagDx, m.at.y + tagDy};
    if (i == 1 && !probes.empty() && probes[0] == id) m.tag.x += sameShift;
    out.push_back(m);
  }
  return out;
}

}  // namespace sandbox_analog
