#pragma once
// What the panels and pictures of the analog benches share, free of Qt: the fixed-decimal
// number text, the channel colours, the probe list the pictures mark and where the marks
// go, and the design space of the schematics.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sandbox {
class Scope;
}

namespace sandbox_analog {

// x with exactly `decimals` decimals, ties away from zero, "," for "." in Russian; a value
// that rounds to zero prints without a minus and a non-finite one prints "—".
std::string num(int decimals, bool ru, double x);

// The oscilloscope's trace colours: the pictures' marks and the probe chips' fill.
inline constexpr uint32_t kCh1 = 0xFFF5D90A;
inline constexpr uint32_t kCh2 = 0xFF22D3EE;
uint32_t channelColour(int channel);
// The panels' "CH1"/"CH2" labels, darker on a light theme.
uint32_t channelLabelColour(int channel, bool dark);

// Per scope channel in order: its probe when on, else −1.
std::vector<int> probeList(const sandbox::Scope &scope);

struct Pt {
  double x = 0, y = 0;
  bool operator==(const Pt &) const = default;
};

// One channel's mark on a node: the ring's centre and the tag's centre, leader from
// (point.y − 7) up to 6 below the tag's centre.
struct ProbeMark {
  int channel = 0;
  Pt at;
  Pt tag;
};
// The marks of CH1 and CH2 over the nodes a picture drew; an entry of −1 or an id it did
// not draw gets none. `tagDx`, `tagDy` place the tag from the node, `sameShift` moves
// CH2's tag right when both channels probe one node.
std::vector<ProbeMark> probeMarks(const std::map<int, Pt> &spots, const std::vector<int> &probes, double tagDx = -4,
                                  double tagDy = -24, double sameShift = 30);

// The schematics' design space is 480 units wide.
inline constexpr double kDesignWidth = 480;
inline double designScale(double width) { return width / kDesignWidth; }
inline double designHeight(double width, double units) { return width * units / kDesignWidth; }

}  // namespace sandbox_analog
