#pragma once
// The Qt-free half of the transistor amplifier's panel and schematic: the resistance
// texts, the panel as rows (chips, switch, bias slider, readouts with colour roles), the
// harmonic bars' rules and the one set path every control takes.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/panels/analog_panel.h"

namespace sandbox {
class TrAmp;
class Scope;
}  // namespace sandbox

namespace sandbox_tr_amp {

using sandbox_analog::num;
using sandbox_analog::Row;
using sandbox_analog::SetFn;
using sandbox_analog::Style;

// Resistance without a unit: "6.8k", "1M", "430"; Russian "6,8к", "1,5М".
std::string ohm(bool ru, double x);
// Resistance with its unit: "2.2 kΩ", "31 Ω"; Russian "2,2 кОм", "31 Ом".
std::string ohmUnit(bool ru, double x);
uint32_t accentOf(bool dark);
// The output counts as inverted beyond 90° either way.
bool invertedAt(double phaseDeg);
// A gain: 1 decimal from 10 in magnitude, else 2 ("-9.85", "10.0").
std::string gainText(bool ru, double k);
// The push-pull pair's current: "1.25 mA", below 0.1 mA three decimals ("0.050 mA").
std::string pairCurrent(bool ru, double amps);

// The harmonic bars: the tooltip ("H2 0.8%, H3 2.1%", always a decimal point) and a bar's
// height in a 30-unit row.
std::string harmTooltip(const std::string &title, const std::vector<double> &values);
double harmBarHeight(double value);

// The schematic's texts. The supply: "+9 V"; a push-pull stage's lower rail "−9 V" (U+2212).
std::string supplyText(bool ru, double vcc, bool negative = false);
// A node's label: the name, and its DC voltage when known ("B 1.63 V").
std::string nodeText(bool ru, const std::string &name, std::optional<double> volts);
// The badge's first line: "Ic 1.02 mA  Vce 4.31 V" ("Id …  Vds …" for the MOSFET).
std::string badgeText(bool ru, double ic, double vce, bool mosfet);
// The note by a disconnected bypass capacitor.
std::string offNote(bool ru);

struct Panel {
  std::vector<Row> rows;
  // The bias slider's position and its move (no set-path restart of the screen needed
  // beyond the set path itself); absent outside the biased modes.
  bool hasBias = false;
  double bias = 0;
  std::function<void(double)> slide;
  // The THD row's bars; empty without one.
  std::vector<double> harmonics;
  std::string harmTitle;
};

// Every control: the change, the bench's change mark, the probe fix-up, the scope forgets
// its sweeps, then the owner hears of it.
void set(sandbox::TrAmp &amp, sandbox::Scope &scope, const std::function<void()> &change,
         const std::function<void()> &onChanged);

// The whole panel, top to bottom; the bench is first brought up to `boardTime`.
Panel panel(sandbox::TrAmp &amp, sandbox::Scope &scope, int64_t boardTime, bool ru, const SetFn &setFn);

}  // namespace sandbox_tr_amp
