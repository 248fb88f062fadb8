/*
 * Turns the bench's current settings into a list of drawable shapes with fixed coordinates, and
 * works out how tall the whole picture is. analogScheme picks one of three drawing routines by the
 * bench's group, and each routine appends wires, parts, ports, probe points and captions to one
 * shared result. Part values come from the same tables and indices the bench holds, while the line
 * of theory at the bottom mostly comes from the bench's own formulas. Nothing is kept between
 * calls, so a changed setting shows only once the scheme is built again.
 */
#include "sandbox/panels/analog_scheme.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "analog/analog_bench.h"
#include "sandbox/panels/analog_panel.h"
#include "sandbox/texts/analog_texts.h"

namespace sandbox_analog {

using sandbox::AnalogBench;
using sandbox::AnGroup;
using sandbox::AnMode;

namespace {

// Collects shapes in call order. Shape::flag carries a different meaning for each kind: label side
// for a part, side for a port, quiet for a node, plus input on top for the op-amp. Code that reads
// the flag must therefore look at the kind first.
struct Draw {
  const AnalogBench &b;
  bool ru;
  SandboxAnalogL10n t;
  Scheme out;

  void w(std::vector<Pt> pts, Ink ink = Ink::wire, double width = 1.6) {
    Shape s;
    s.kind = Shape::wire;
    s.pts = std::move(pts);
    s.ink = ink;
    s.width = width;
    out.shapes.push_back(std::move(s));
  }
  void dot(Pt p) {
    Shape s;
    s.kind = Shape::dot;
    s.pts = {p};
    out.shapes.push_back(s);
  }
  void ground(Pt p) {
    Shape s;
    s.kind = Shape::ground;
    s.pts = {p};
    out.shapes.push_back(s);
  }
  void el(char letter, Pt a, Pt c, std::string label, bool left = false) {
    Shape s;
    s.kind = Shape::part;
    s.letter = letter;
    s.pts = {a, c};
    s.text = std::move(label);
    s.flag = left;
    out.shapes.push_back(std::move(s));
  }
  void port(Pt p, std::string text, bool right) {
    Shape s;
    s.kind = Shape::port;
    s.pts = {p};
    s.text = std::move(text);
    s.flag = right;
    out.shapes.push_back(std::move(s));
  }
  // Besides the shape, this records the bare point under the node id, without the label offset. A
  // second call with the same id would replace the first point, so each scheme places an id once.
  void node(int id, Pt p, Pt offset = {6, -9}, bool quiet = false, bool right = false) {
    Shape s;
    s.kind = Shape::node;
    s.id = id;
    s.pts = {p};
    s.offset = offset;
    s.flag = quiet;
    s.right = right;
    s.text = const_cast<AnalogBench &>(b).nodeName(id);
    out.shapes.push_back(std::move(s));
    out.spots[id] = p;
  }
  void text(Pt p, std::string str, double size, int weight, Ink ink, Align align = Align::left, bool mono = false) {
    Shape s;
    s.kind = Shape::caption;
    s.pts = {p};
    s.text = std::move(str);
    s.size = size;
    s.weight = weight;
    s.ink = ink;
    s.align = align;
    s.mono = mono;
    out.shapes.push_back(std::move(s));
  }
  void badge(std::string s) { text({12, 288}, std::move(s), 10.5, 700, Ink::accent, Align::left, true); }
  std::string sh(double v) const { return shortSi(ru, v); }

  // The triangle and the output wire stay put in all modes; the first switch only draws what
  // surrounds them. The upper pin always takes the signal side, so the plus and minus signs swap
  // between modes instead of the wiring.
  void opamp() {
    const AnMode m = b.mode;
    // In these modes the signal, or the Schmitt trigger's positive feedback, goes to the plus
    // input. In the others the upper pin is the minus input, with the plus input grounded below.
    const bool plusTop =
        m == AnMode::nonInv || m == AnMode::follower || m == AnMode::comparator || m == AnMode::schmitt;
    const Pt up{234, 143}, lo{234, 177}, outp{306, 160};
    const std::string rg = ru ? "Rз" : "Rg", rf = t.anRf();
    // The indices are clamped before the lookup, so a ci of 5 reads entry 2 and not past the
    // table. The upper bounds are written out as numbers, so a longer table needs them raised here
    // too.
    const double C = sandbox::kAnC[static_cast<size_t>(std::clamp(b.ci, 0, 2))];
    const double Rf = sandbox::kAnRf[static_cast<size_t>(std::clamp(b.rfi, 0, 4))];
    const double R2 = sandbox::kAnR2[static_cast<size_t>(std::clamp(b.r2i, 0, 2))];

    w({outp, {430, 160}});
    port({40, 143}, "IN", false);
    auto groundLower = [&] {
      w({lo, {214, 177}, {214, 262}});
      ground({214, 262});
    };
    // Feedback above the op-amp from the upper input's junction to a riser at x = 350.
    auto feedback = [&](char letter, const std::string &label, double y = 82) {
      // Both risers land on wires drawn elsewhere: x = 196 lies between the end of the input part
      // and the upper pin, and (350, 160) lies on the output wire. Moving either wire means moving
      // these points and their dots.
      w({{196, 143}, {196, y}});
      w({{350, y}, {350, 160}});
      el(letter, {196, y}, {350, y}, label);
      dot({196, 143});
      dot({350, 160});
    };
    auto inputPart = [&](char letter, const std::string &label) {
      w({{40, 143}, {70, 143}});
      el(letter, {70, 143}, {180, 143}, label);
      w({{180, 143}, up});
      node(200, {56, 143}, {6, -9}, true);
    };
    switch (m) {
      case AnMode::nonInv:
        w({{40, 143}, up});
        node(200, {80, 143}, {6, -9}, true);
        // The divider hangs from the lower pin: Rf runs from (196, 220) to the output riser and Rg
        // from the same junction to ground, so the minus input sees a fraction of the output.
        w({lo, {196, 177}, {196, 220}});
        el('R', {196, 220}, {350, 220}, rf + " " + sh(Rf));
        w({{350, 220}, {350, 160}});
        dot({350, 160});
        dot({196, 220});
        el('R', {196, 220}, {196, 262}, rg + " " + sh(10e3), true);
        ground({196, 262});
        node(201, {196, 177}, {-8, 0}, false, true);
        break;
      case AnMode::inv:
        inputPart('R', rg + " " + sh(10e3));
        feedback('R', rf + " " + sh(Rf));
        groundLower();
        node(201, {208, 143}, {-4, 12});
        break;
      case AnMode::follower:
        w({{40, 143}, up});
        node(200, {80, 143}, {6, -9}, true);
        // The output returns to the minus input with no part in between, which is why no separate
        // inverting node is placed in this mode.
        w({lo, {214, 177}, {214, 230}, {350, 230}, {350, 160}});
        dot({350, 160});
        break;
      case AnMode::comparator:
        w({{40, 143}, up});
        node(200, {80, 143}, {6, -9}, true);
        groundLower();
        break;
      case AnMode::schmitt:
        inputPart('R', "R1 " + sh(10e3));
        feedback('R', "R2 " + sh(R2));
        groundLower();
        node(202, {208, 143}, {-4, 12});
        break;
      case AnMode::integrator:
        inputPart('R', "R " + sh(10e3));
        feedback('C', "C " + sh(C));
        // The leak resistor sits in parallel with the capacitor, 36 units above it, by extending
        // the same two risers from y = 82 to y = 46.
        if (b.leak) {
          w({{196, 82}, {196, 46}});
          w({{350, 82}, {350, 46}});
          el('R', {196, 46}, {350, 46}, rf + " " + sh(1e6));
        }
        groundLower();
        node(201, {208, 143}, {-4, 12});
        break;
      case AnMode::differentiator:
        // Two parts in series do not fit inputPart, so the input is drawn by hand. It ends at x =
        // 186, short of the feedback junction at 196.
        w({{40, 143}, {66, 143}});
        el('C', {66, 143}, {116, 143}, "C " + sh(C));
        el('R', {116, 143}, {186, 143}, "R " + sh(1e3));
        w({{186, 143}, up});
        node(200, {56, 143}, {6, -9}, true);
        feedback('R', rf + " " + sh(10e3));
        groundLower();
        node(201, {208, 143}, {-4, 12});
        break;
      default:
        break;
    }
    Shape amp;
    amp.kind = Shape::opamp;
    amp.pts = {{234, 122}, {306, 160}, {234, 198}};
    amp.flag = plusTop;
    out.shapes.push_back(amp);
    text({242, 143}, plusTop ? "+" : "−", 13, 800, Ink::outline);
    text({242, 177}, plusTop ? "−" : "+", 13, 800, Ink::outline);
    // The supply stubs start on the triangle's slanted edges: x = 270 is halfway from 234 to 306,
    // where the edges are at y = 141 and y = 179.
    w({{270, 141}, {270, 129}}, Ink::supply, 1.4);
    w({{270, 179}, {270, 191}}, Ink::supply, 1.4);
    text({276, 129}, "±" + num(0, ru, b.supply) + " " + volt(ru), 9.5, 700, Ink::supply);
    text({276, 116}, std::string(ru ? "выход" : "output") + " " + (b.railToRail ? t.anRailToRail() : t.anStdOut()), 9,
         400, Ink::muted);
    port({430, 160}, "OUT", true);
    node(203, {400, 160}, {6, -9}, true);

    const double noise = sandbox::kAnNoise[static_cast<size_t>(std::clamp(b.noisei, 0, 2))];
    if ((m == AnMode::comparator || m == AnMode::schmitt) && noise > 0)
      text({60, 161}, t.anNoise() + " ±" + volt(ru, noise), 9.5, 400, Ink::muted);

    switch (m) {
      case AnMode::nonInv:
      case AnMode::inv:
      case AnMode::follower: {
        const double K = b.kTheory().value_or(1);
        // Dividing by at least 1 keeps the bandwidth at 1 MHz or below and avoids a division by
        // zero. A gain of −10 gives 1e6 / 10 = 100 kHz, and a follower's gain of 1 gives 1 MHz.
        badge("K = " + num(std::fabs(K) >= 10 ? 1 : 2, ru, K) + "   GBW/|K| ≈ " +
              hz(ru, 1e6 / std::max(std::fabs(K), 1.0)));
        break;
      }
      case AnMode::schmitt: {
        const auto [upT, downT] = b.thTheory();
        badge(std::string(ru ? "±Uвых" : "±Vout") + "·R1/R2: " + volt(ru, upT) + " / " + volt(ru, downT));
        break;
      }
      case AnMode::comparator:
        badge(std::string("Aol 10⁵, ") + (ru ? "0,5 В/мкс" : "0.5 V/µs"));
        break;
      case AnMode::differentiator:
        // 1e4 is the 10 kΩ feedback resistor drawn above, so the two must change together. With 10
        // nF the product is 100 µs.
        badge(rf + "·C = " + sec(ru, C * 1e4));
        break;
      case AnMode::integrator:
        // The slope in volts per second is divided by 1000 to give volts per millisecond. With 10
        // kΩ and 10 nF, 1/(R·C) is 10000 V/s, shown as 10 V/ms.
        badge("1/(R·C) = " + num(1, ru, 1 / (C * 1e4) / 1000) + " " + (ru ? "В/мс на 1 В" : "V/ms per 1 V"));
        break;
      default:
        break;
    }
  }

  // Each filter is described as data: series parts along the line y = 120 and shunt parts hanging
  // from it to ground. One pair of loops then draws them all. A shunt's x must fall on a stretch
  // of wire, not inside a series part.
  void filter() {
    const AnMode m = b.mode;
    const double R = b.fRv();
    const double C = sandbox::kAnFilterC[static_cast<size_t>(std::clamp(b.fCi, 0, 3))];
    const double L = sandbox::kAnFilterL[static_cast<size_t>(std::clamp(b.fLi, 0, 2))];
    const std::string lr = "R " + sh(R), lc = "C " + sh(C), ll = "L " + sh(L);
    struct Series {
      char letter;
      double a, c;
      std::string label;
    };
    struct Shunt {
      char letter;
      double x;
      std::string label;
    };
    std::vector<Series> series;
    std::vector<Shunt> shunts;
    switch (m) {
      case AnMode::rcLow:
        series = {{'R', 90, 220, lr}}, shunts = {{'C', 260, lc}};
        break;
      case AnMode::rcHigh:
        series = {{'C', 110, 200, lc}}, shunts = {{'R', 260, lr}};
        break;
      case AnMode::rc2:
        series = {{'R', 70, 150, lr}, {'R', 220, 300, lr}}, shunts = {{'C', 180, lc}, {'C', 330, lc}};
        break;
      case AnMode::lcSeries:
        series = {{'R', 70, 150, lr}, {'L', 190, 270, ll}}, shunts = {{'C', 310, lc}};
        break;
      case AnMode::lcParallel:
        series = {{'R', 90, 190, lr}}, shunts = {{'L', 240, ll}, {'C', 320, lc}};
        break;
      case AnMode::bandPass:
        series = {{'C', 90, 140, lc}, {'L', 180, 260, ll}}, shunts = {{'R', 310, lr}};
        break;
      default:
        break;
    }
    port({40, 120}, "IN", false);
    // x is the right end of what is drawn so far, and each pass wires the gap up to the next part.
    // The list must therefore run left to right. For rcLow this gives wire 40 to 90, the resistor
    // 90 to 220, then wire 220 to 430 with the capacitor at 260.
    double x = 40;
    for (const Series &s : series) {
      w({{x, 120}, {s.a, 120}});
      el(s.letter, {s.a, 120}, {s.c, 120}, s.label);
      x = s.c;
    }
    w({{x, 120}, {430, 120}});
    for (const Shunt &s : shunts) {
      dot({s.x, 120});
      el(s.letter, {s.x, 120}, {s.x, 250}, s.label);
      ground({s.x, 250});
    }
    port({430, 120}, "OUT", true);
    node(200, {56, 120}, {6, -9}, true);
    node(203, {400, 120}, {6, -9}, true);
    // The middle node exists only where two series parts meet, and its point lies on the wire
    // between them: for lcSeries, 170 is between 150 and 190.
    if (m == AnMode::rc2) node(204, {180, 120}, {6, -12});
    if (m == AnMode::lcSeries) node(204, {170, 120}, {-4, 12});
    if (m == AnMode::bandPass) node(204, {160, 120}, {-4, 12});
    // Whether the bench reports a Q decides the caption: without one the RC formula and τ are
    // shown, with one the LC formula and Q.
    if (const auto q = b.q(); !q)
      badge("fc = 1/(2πRC) = " + hz(ru, b.fChar()) + "   τ = " + sec(ru, R * C));
    else
      badge("f0 = 1/(2π√LC) = " + hz(ru, b.fChar()) + "   Q = " + num(*q >= 10 ? 1 : 2, ru, *q));
  }

  void pwm() {
    const double R = sandbox::kAnPwmR[static_cast<size_t>(std::clamp(b.pwRi, 0, 6))];
    const double C = sandbox::kAnPwmC[static_cast<size_t>(std::clamp(b.pwCi, 0, 2))];
    port({40, 140}, "PA8", false);
    text({24, 160}, ru ? "ШИМ программы" : "program PWM", 9.5, 400, Ink::muted);
    w({{40, 140}, {90, 140}});
    el('R', {90, 140}, {180, 140}, "R " + sh(R));
    const bool two = b.stages == 2;
    // One stage ends its output wire at x = 330; two stages reuse the same R and C values and
    // extend it to 430. The first wire then stops at 260, where the second resistor begins.
    const double end = two ? 430 : 330;
    w({{180, 140}, {two ? 260.0 : end, 140}});
    dot({220, 140});
    el('C', {220, 140}, {220, 250}, "C " + sh(C));
    ground({220, 250});
    if (two) {
      el('R', {260, 140}, {340, 140}, "R " + sh(R));
      w({{340, 140}, {end, 140}});
      dot({370, 140});
      el('C', {370, 140}, {370, 250}, "C " + sh(C));
      ground({370, 250});
    }
    port({end, 140}, "OUT", true);
    node(205, {64, 140}, {6, -9}, true);
    node(206, {220, 140}, {6, 12});
    if (two) node(207, {370, 140}, {6, 12});
    const double tau = b.pwTau();
    // The corner frequency follows from the τ printed beside it: 1 ms gives 1/(2π · 0.001), about
    // 159 Hz.
    badge("τ = " + sec(ru, tau) + "   fc = " + hz(ru, 1 / (2 * std::numbers::pi * tau)) + "   " + t.anSettle() + " ≈ " +
          sec(ru, b.settle1()));
  }
};

}  // namespace

Scheme analogScheme(const AnalogBench &bench, bool ru) {
  // The initialisers follow Draw's member order, so reordering its fields breaks this line.
  Draw d{bench, ru, SandboxAnalogL10n(ru ? Lang::ru : Lang::en), {}};
  switch (bench.group()) {
    case AnGroup::opamp:
      d.opamp();
      break;
    case AnGroup::filter:
      d.filter();
      break;
    case AnGroup::pwm:
      d.pwm();
      break;
  }
  d.text({12, 12}, d.t.anModeTitle(bench.mode), 12, 700, Ink::muted);
  // A member of a local object is not moved implicitly on return, so without std::move the whole
  // shape list would be copied.
  return std::move(d.out);
}

// Only the filter group has a Bode plot, so only there are the gap and the plot's height added.
// The gap is added as it is, not scaled with the width.
double pictureHeight(const AnalogBench &bench, double width) {
  double h = designHeight(width, kSchemeUnits);
  if (bench.group() == AnGroup::filter) h += kBodeGap + bodeHeight(width);
  return h;
}

}  // namespace sandbox_analog
