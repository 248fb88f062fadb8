/*
 * Builds the side panel of a transistor switching bench, along with the values and colours its
 * picture needs. The simulator is synced to the board first; choice groups, notes and readout
 * tiles are then taken from it as a Panel, which a separate step flattens into generic panel
 * items. A chip's setter only writes one bench field. The change mark and the owner's notice come
 * from the common set path, so a setter called directly skips both.
 */
#include "sandbox/panels/tr_switch_panel.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"
#include "board/scope.h"
#include "sandbox/texts/tr_switch_texts.h"

namespace sandbox_tr_switch {

using sandbox::tr_switch::TrClamp;
using sandbox::tr_switch::TrRegion;
using sandbox::tr_switch::TrStats;

// Below 1000 the value is rounded to whole ohms with no space before the unit, as in "100Ω"; from
// 1000 the shared SI formatter takes over.
std::string ohm(double x) {
  if (x >= 1000) return sandbox::formatSi("Ω", x);
  return intText(x) + "Ω";
}

// The finite test has to come first, because llround gives no specified result for NaN or
// infinity. A finite value must still fit a long long.
std::string intText(double x) {
  if (!std::isfinite(x)) return "****";
  return std::to_string(static_cast<long long>(std::llround(x)));
}

// Degrees per watt, as junctionTemp multiplies it by the average power.
double thermalResistance(TrMode m) {
  switch (m) {
    case TrMode::npnLed: return 200;
    case TrMode::openDrain: return 350;
    default: return 62;
  }
}

// A linear estimate on a base of 25 °C with no thermal lag: 0.5 W in the npnLed mode gives 200 ·
// 0.5 + 25 = 125.
double junctionTemp(TrMode m, double pAvg) { return thermalResistance(m) * pAvg + 25; }

namespace {

// The value is captured by copy, so the chip outlives the loop that made it. Selection is exact
// equality, and a bench value outside the list lights no chip. Callers spell out T because a
// lambda cannot be matched to the std::function parameter during deduction.
template <class T>
Chip chip(T value, T current, std::string label, std::function<void(TrBench &, T)> setter) {
  return {std::move(label), value == current, [value, setter](TrBench &b) { setter(b, value); }};
}

bool relayOrMotor(TrMode m) { return m == TrMode::relay || m == TrMode::motor; }

}  // namespace

// The conditions are independent, so groups add up: nmos gets the type and Rg, relay and motor get
// Rg and the clamp. Each group's key must be the bench field's name, since panelItems builds the
// setting's path from it.
std::vector<Group> groups(const TrBench &b, bool ru) {
  const SandboxTrSwitchL10n t(ru ? Lang::ru : Lang::en);
  std::vector<Group> g;
  const TrMode m = b.mode;
  if (m == TrMode::npnLed) {
    Group rb{"rb", "Rb", {}};
    for (double v : {1000.0, 4700.0, 10000.0, 47000.0, 100000.0})
      rb.chips.push_back(chip<double>(v, b.rb, ohm(v), [](TrBench &x, double v) { x.rb = v; }));
    g.push_back(std::move(rb));
    Group beta{"beta", "β", {}};
    for (double v : {50.0, 100.0, 200.0, 400.0})
      beta.chips.push_back(chip<double>(v, b.beta, intText(v), [](TrBench &x, double v) { x.beta = v; }));
    g.push_back(std::move(beta));
  }
  if (m == TrMode::nmos) {
    Group ty{"logicLevel", t.trMosType(), {}};
    auto set = [](TrBench &x, bool v) { x.logicLevel = v; };
    ty.chips.push_back(chip<bool>(true, b.logicLevel, t.trLogic(), set));
    ty.chips.push_back(chip<bool>(false, b.logicLevel, t.trStd(), set));
    g.push_back(std::move(ty));
  }
  if (m == TrMode::nmos || relayOrMotor(m)) {
    Group rg{"rg", "Rg", {}};
    for (double v : {10.0, 100.0, 1000.0, 10000.0})
      rg.chips.push_back(chip<double>(v, b.rg, ohm(v), [](TrBench &x, double v) { x.rg = v; }));
    g.push_back(std::move(rg));
  }
  if (relayOrMotor(m)) {
    Group cl{"clamp", t.trClampLabel(), {}};
    auto set = [](TrBench &x, TrClamp v) { x.clamp = v; };
    cl.chips.push_back(chip<TrClamp>(TrClamp::none, b.clamp, ru ? "нет" : "none", set));
    cl.chips.push_back(chip<TrClamp>(TrClamp::diode, b.clamp, ru ? "диод" : "diode", set));
    cl.chips.push_back(
        chip<TrClamp>(TrClamp::zener, b.clamp, ru ? "диод + стабилитрон 24 В" : "diode + 24 V zener", set));
    g.push_back(std::move(cl));
  }
  if (m == TrMode::highSide) {
    Group dr{"npnDriver", t.trDrive(), {}};
    auto set = [](TrBench &x, bool v) { x.npnDriver = v; };
    dr.chips.push_back(chip<bool>(true, b.npnDriver, t.trNpnDriver(), set));
    dr.chips.push_back(chip<bool>(false, b.npnDriver, t.trDirect(), set));
    g.push_back(std::move(dr));
  }
  if (m == TrMode::openDrain) {
    Group pu{"rPull", t.trPullUp(), {}};
    for (double v : {1000.0, 10000.0, 100000.0})
      pu.chips.push_back(chip<double>(v, b.rPull, ohm(v), [](TrBench &x, double v) { x.rPull = v; }));
    g.push_back(std::move(pu));
  }
  return g;
}

// The shares are indexed by TrRegion's numeric values, so the enum's order matters here. Shares of
// 0.7, 0, 0.299 and 0.001 give two entries, "70 %" and "30 %". When no share reaches half a
// percent, the name of the present region stands alone.
std::string stateText(TrMode m, const std::array<double, 4> &shares, TrRegion now, bool ru) {
  const SandboxTrSwitchL10n t(ru ? Lang::ru : Lang::en);
  const bool bipolar = m == TrMode::npnLed;
  std::string s;
  for (int r = 0; r < 4; ++r) {
    // NaN fails the comparison and is left out with the small shares.
    if (!(shares[size_t(r)] >= 0.005)) continue;
    if (!s.empty()) s += " · ";
    s += t.trRegion(TrRegion(r), bipolar) + " " + intText(shares[size_t(r)] * 100) + " %";
  }
  return s.empty() ? t.trRegion(now, bipolar) : s;
}

namespace {

// Energy and power sums leave rounding noise around zero (a "−0.07 pW" in the clamp): below
// what the readout means to show, and below zero, they read 0.
double floored(double x, double resolution) { return x < resolution ? 0.0 : x; }

}  // namespace

std::vector<Tile> tiles(TrMode m, const TrStats &stats, TrRegion now, double motorSpeed, bool ru) {
  const SandboxTrSwitchL10n t(ru ? Lang::ru : Lang::en);
  using sandbox::formatSi;
  // The flooring works on a copy and precedes both the texts and the alarm tests: a residue of
  // 1e-12 J in eAval would otherwise turn the avalanche tile red. NaN fails the comparison in
  // floored and passes through unchanged.
  TrStats st = stats;
  st.pAvg = floored(st.pAvg, 1e-6);
  st.pClamp = floored(st.pClamp, 1e-6);
  st.eAval = floored(st.eAval, 1e-9);
  std::vector<Tile> v;
  v.push_back({t.trState(), stateText(m, st.shares, now, ru), std::nullopt});
  v.push_back({t.trPower() + " (" + t.trWindow() + ")", formatSi("W", st.pAvg), std::nullopt});
  const double tj = junctionTemp(m, st.pAvg);
  // The alarm starts above 125, so a junction at exactly 125 °C is still shown plainly.
  v.push_back({t.trTj(), "≈ " + intText(tj) + " °C", tj > 125 ? std::optional(Role::error) : std::nullopt});
  v.push_back({t.trLoadI() + ", " + t.trAvgPeak(), formatSi("A", st.iAvg) + " / " + formatSi("A", st.iPeak),
               std::nullopt});
  v.push_back({t.trVswPeak(), formatSi("V", st.vPeak), st.vPeak > 40 ? std::optional(Role::error) : std::nullopt});
  if (relayOrMotor(m)) {
    v.push_back({t.trAval(), formatSi("J", st.eAval), st.eAval > 0 ? std::optional(Role::error) : std::nullopt});
    v.push_back({t.trClampP(), formatSi("W", st.pClamp), std::nullopt});
  }
  // The factor turns radians per second into revolutions per minute: 314.16 reads as 3000.
  if (m == TrMode::motor)
    v.push_back({t.trMotorSpeed(), intText(motorSpeed * 60 / (2 * M_PI)) + " " + t.trRpm(), std::nullopt});
  return v;
}

// Either callback may be empty, but the bench is marked changed in every case, and before the
// owner is told, so the owner finds the mark already set.
void set(TrBench &b, const std::function<void(TrBench &)> &change, const std::function<void()> &onChanged) {
  if (change) change(b);
  b.changed();
  if (onChanged) onChanged();
}

// Picking the present mode returns early, so it neither calls select nor marks the bench changed.
void chooseMode(TrBench &b, std::optional<TrMode> m, const std::function<void()> &onChanged) {
  if (!m || *m == b.mode) return;
  const TrMode to = *m;
  set(b, [to](TrBench &x) { x.select(to); }, onChanged);
}

Panel panel(TrSwitchSim &sim, sandbox::Board &board, bool ru) {
  // The statistics, the operating point and the notes below all read the simulator, so the sync
  // has to come first. It may still lag afterwards, which the behind() branch reports.
  sim.sync(board);
  const TrStats st = sim.stats();
  const auto op = sim.op();
  const SandboxTrSwitchL10n t(ru ? Lang::ru : Lang::en);
  const TrBench &b = sim.bench;
  Panel p;
  p.title = t.trSwitchName();
  p.circuitLabel = t.trCircuit();
  for (int i = 0; i < sandbox::tr_switch::kTrModeCount; ++i) p.modes.push_back(t.trMode(TrMode(i)));
  p.mode = int(b.mode);
  p.groups = groups(b, ru);
  p.note = t.trModeNote(b.mode, b.rg);
  // Its figures are of the time the run has reached, not the board's: the panel says so.
  if (sim.behind()) {
    // Both times are counted in ticks; dividing by ticks per second gives the note seconds.
    constexpr double kTicksPerS = 1000.0 * sandbox::kTicksPerMs;
    p.note = t.trCatchingUp(sim.t / kTicksPerS, double(board.time) / kTicksPerS) + ". " + p.note;
  }
  p.tiles = tiles(b.mode, st, op.region, sim.circuit->motorSpeed(), ru);
  p.model = t.trModel();
  return p;
}

// Only labels, indices and paths are carried over. The chips' setters are dropped, and the path
// names the setting in their place.
std::vector<sandbox::PanelItem> panelItems(const Panel &p) {
  using sandbox::PanelItem;
  using sandbox::PanelKind;
  std::vector<PanelItem> out;
  PanelItem h;
  h.kind = PanelKind::header;
  h.label = p.title;
  out.push_back(h);
  PanelItem c;
  c.label = p.circuitLabel;
  c.choices = p.modes;
  c.chosen = p.mode;
  c.path = "trBench.mode";
  out.push_back(c);
  for (const Group &g : p.groups) {
    PanelItem r;
    r.label = g.label;
    r.path = "trBench." + g.key;
    for (size_t i = 0; i < g.chips.size(); ++i) {
      r.choices.push_back(g.chips[i].label);
      // If no chip is selected, chosen keeps its default of -1.
      if (g.chips[i].selected) r.chosen = int(i);
    }
    out.push_back(r);
  }
  PanelItem n;
  n.kind = PanelKind::note;
  n.label = p.note;
  out.push_back(n);
  for (const Tile &tl : p.tiles) {
    PanelItem r;
    r.kind = PanelKind::row;
    r.label = tl.label;
    r.value = tl.value;
    r.role = tl.alarm.value_or(Role::none);
    out.push_back(r);
  }
  PanelItem m;
  m.kind = PanelKind::muted;
  m.label = p.model;
  out.push_back(m);
  return out;
}

// Precision depends on the unrounded magnitude, so 9.999 still gets two decimals.
std::string voltText(double v) {
  if (!std::isfinite(v)) return "**** V";
  return base::fixedReadout(v, std::fabs(v) < 10 ? 2 : 1) + " V";
}

// Magnitudes below a microampere read as zero; non-finite values skip this test and go to the
// formatter.
std::string ampsText(double a) {
  if (std::isfinite(a) && std::fabs(a) < 1e-6) return "0A";
  return sandbox::formatSi("A", a);
}

// Opacity grows by 1/200 per degree above 40 °C and stops at 0.55, reached at 150 °C; 125 °C gives
// 0.425. Positive infinity takes the cap, while NaN and negative infinity draw nothing.
double heatOpacity(TrMode m, double pAvg) {
  const double tj = junctionTemp(m, pAvg);
  if (!std::isfinite(tj)) return std::isnan(tj) ? 0.0 : tj > 0 ? 0.55 : 0.0;
  if (tj < 40) return 0;
  return std::min((tj - 40) / 200, 0.55);
}

// Full brightness comes at 20 mA, and 10 mA gives 0.425. At 3 % of full current, 0.6 mA, or less
// the LED is dark. The negated test also catches NaN.
double ledGlow(double ledCurrent) {
  if (!(ledCurrent > 0)) return 0;
  const double b = std::min(ledCurrent / 0.02, 1.0);
  return b > 0.03 ? 0.85 * b : 0.0;
}

// The sign is dropped, so the lamp glows for either direction of current. It is full at 1 A, gives
// 0.45 at 0.5 A and is dark up to 30 mA.
double lampGlow(double loadCurrent) {
  const double a = std::fabs(loadCurrent);
  if (!(a > 0)) return 0;
  const double b = std::min(a / 1.0, 1.0);
  return b > 0.03 ? 0.9 * b : 0.0;
}

// The contact follows the present current alone, with no memory of its last state, so pull-in and
// release share one threshold.
bool contactClosed(double loadCurrent) { return std::fabs(loadCurrent) > 0.018; }

// The set of keys varies: 203 is present only in the highSide mode with the NPN driver, so callers
// have to check for it before reading.
std::map<int, sandbox_analog::Pt> spots(const TrBench &b) {
  std::map<int, sandbox_analog::Pt> s;
  s[8] = {92, 220};
  if (b.mode == TrMode::highSide) {
    s[200] = {254, 150};
    s[201] = {330, 214};
    s[202] = {330, 262};
    if (b.npnDriver) s[203] = {188, 250};
    return s;
  }
  // Spots 201 and 202 share this x and so stand on one vertical line; only the height of 202
  // depends on the mode further.
  const double xs = b.mode == TrMode::npnLed ? 240 : 244;
  s[200] = {204, 250};
  s[201] = {xs, 190};
  const double y202 = b.mode == TrMode::relay || b.mode == TrMode::motor ? 112
                      : b.mode == TrMode::openDrain                      ? 150
                                                                         : 118;
  s[202] = {xs, y202};
  return s;
}

// Only the off colour follows the theme. The switch has no default, which lets a compiler warn
// when a region is added, and the last return covers a value outside the enum.
uint32_t regionColour(TrRegion r, bool dark) {
  switch (r) {
    case TrRegion::off: return dark ? 0xFF5F6673 : 0xFF8A919E;
    case TrRegion::linear: return 0xFFEF6C00;
    case TrRegion::on: return 0xFF2E7D32;
    case TrRegion::avalanche: return 0xFFD32F2F;
  }
  return 0xFF8A919E;
}

}  // namespace sandbox_tr_switch
