#pragma once
// The analog stand's schematic as a list of shapes in the 480 × 300 design space, with
// the points of the probe nodes it draws. The painter only strokes these.
#include <map>
#include <string>
#include <vector>

#include "sandbox/panels/analog_common.h"

namespace sandbox {
class AnalogBench;
}

namespace sandbox_analog {

enum class Ink { wire, outline, accent, supply, muted, onSurface };
enum class Align { left, centre, right };

struct Shape {
  enum Kind { wire, dot, ground, part, port, node, caption, opamp };
  Kind kind = wire;
  std::vector<Pt> pts;  // a wire's points; a part's two ends; else the one point
  std::string text;     // label, port or node name, text
  char letter = 'R';    // part: R, C or L
  bool flag = false;    // part: label on the left; port: text right; node: quiet; op-amp: "+" on top
  bool right = false;   // node: name ends at its point
  Pt offset{6, -9};     // node: where its name goes
  int id = -1;          // node
  double size = 10;     // text
  int weight = 400;
  Ink ink = Ink::onSurface;
  Align align = Align::left;
  bool mono = false;
  double width = 1.6;  // wire
};

struct Scheme {
  std::vector<Shape> shapes;
  std::map<int, Pt> spots;
};

Scheme analogScheme(const sandbox::AnalogBench &bench, bool ru);
// The card's picture height for a width: the schematic, and a filter's plot below.
double pictureHeight(const sandbox::AnalogBench &bench, double width);

}  // namespace sandbox_analog
