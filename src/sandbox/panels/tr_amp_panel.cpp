/*
 * Turns the state of a transistor amplifier bench into short texts, colours and an ordered list of
 * panel rows. The builder first advances the bench to the board's time and takes one readout, then
 * appends the choice rows, the bias slider, a divider, the DC and measured readouts, the two probe
 * rows and the closing notes. Control rows carry closures that hand their change to the caller's
 * set function, so building the panel edits no setting by itself. Those closures hold raw pointers
 * to the amplifier and the scope, and both must outlive the returned panel.
 */
#include "sandbox/panels/tr_amp_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "analog/resolve.h"
#include "analog/tr_amp.h"
#include "board/scope.h"
#include "sandbox/texts/tr_amp_texts.h"

namespace sandbox_tr_amp {

using sandbox::Role;
using sandbox::TrAmp;
using sandbox::TrAmpMode;

namespace {

// One decimal below 10, none from 10; a ".0" ending goes.
std::string trim(bool ru, double v) {
  // The number of decimals is chosen before rounding, so 9.96 becomes "10.0" and the strip below
  // then makes it "10".
  std::string s = num(v < 10 ? 1 : 0, ru, v);
  const std::string zero = ru ? ",0" : ".0";
  if (s.size() > 2 && s.compare(s.size() - 2, 2, zero) == 0) s.erase(s.size() - 2);
  return s;
}

// These modes get the Q-point line, and the slider if they have a bias range. The Schmitt mode
// belongs neither here nor to push, so it takes its own branches in the panel.
bool biased(TrAmpMode m) { return m == TrAmpMode::ce || m == TrAmpMode::follower || m == TrAmpMode::mosfet; }
bool push(TrAmpMode m) { return m == TrAmpMode::classB || m == TrAmpMode::classAB; }

}  // namespace

// The scale is picked from the unrounded value: 4700 gives "4.7k", while 999.6 stays in the last
// branch and prints "1000" rather than "1k".
std::string ohm(bool ru, double x) {
  if (x >= 1e6) return trim(ru, x / 1e6) + (ru ? "М" : "M");
  if (x >= 1e3) return trim(ru, x / 1e3) + (ru ? "к" : "k");
  return trim(ru, x);
}

// Unlike ohm, this keeps a trailing zero and has no mega step: 1000 Ω reads "1.0 kΩ", and a megohm
// is still counted in kilohms.
std::string ohmUnit(bool ru, double x) {
  if (x >= 1000) return num(1, ru, x / 1000) + (ru ? " кОм" : " kΩ");
  return num(x < 10 ? 1 : 0, ru, x) + (ru ? " Ом" : " Ω");
}

uint32_t accentOf(bool dark) { return dark ? 0xFFCE93D8 : 0xFF7B1FA2; }
bool invertedAt(double phaseDeg) { return std::fabs(phaseDeg) > 90; }
std::string gainText(bool ru, double k) { return num(sandbox::ampGainDecimals(k), ru, k); }
std::string pairCurrent(bool ru, double amps) {
  return num(amps >= 1e-4 ? 2 : 3, ru, amps * 1000) + (ru ? " мА" : " mA");
}

// The first value belongs to the second harmonic, hence i + 2 in the label.
std::string harmTooltip(const std::string &title, const std::vector<double> &values) {
  std::string s = title + ": ";
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) s += ", ";
    char buf[48];
    // The C library's own spelling of NaN differs between platforms, so it is written out here.
    if (std::isnan(values[i]))
      std::snprintf(buf, sizeof buf, "H%zu NaN%%", i + 2);
    else
      std::snprintf(buf, sizeof buf, "H%zu %.1f%%", i + 2, values[i]);
    s += buf;
  }
  return s;
}

// The square root lifts small shares: 0.5 % gives 18·√0.01 = 1.8, 12.5 % gives 9, and 50 % or more
// the full 18. NaN becomes 0 first because clamp would pass it through, and the floor of 1.5 keeps
// a zero bar visible.
double harmBarHeight(double value) {
  const double v = std::isnan(value) ? 0 : std::clamp(value, 0.0, 50.0);
  return std::max(1.5, 18 * std::sqrt(v / 50));
}

// The sign is only a prefix, so vcc has to be a magnitude for the lower rail too.
std::string supplyText(bool ru, double vcc, bool negative) {
  return std::string(negative ? "−" : "+") + num(0, ru, vcc) + (ru ? " В" : " V");
}
// An absent voltage leaves the bare name, while a non-finite one adds a dash, so the two cases
// stay distinct on the schematic.
std::string nodeText(bool ru, const std::string &name, std::optional<double> volts) {
  if (!volts) return name;
  if (!std::isfinite(*volts)) return name + " —";
  return name + " " + num(2, ru, *volts) + (ru ? " В" : " V");
}
// The current comes in amperes and is shown in milliamperes; the voltage is in volts.
std::string badgeText(bool ru, double ic, double vce, bool mosfet) {
  return std::string(mosfet ? "Id" : "Ic") + " " + num(2, ru, ic * 1000) + " " + (ru ? "мА" : "mA") + "  " +
         (mosfet ? (ru ? "Uси" : "Vds") : (ru ? "Uкэ" : "Vce")) + " " + num(2, ru, vce) + " " + (ru ? "В" : "V");
}
std::string offNote(bool ru) { return ru ? "откл." : "off"; }

void set(TrAmp &amp, sandbox::Scope &scope, const std::function<void()> &change, const std::function<void()> &onChanged) {
  sandbox_analog::setPath(amp, scope, change, onChanged);
}

// The order in which rows are pushed is their order on the panel. The bench is not const: it is
// advanced here, and its address goes into the closures.
Panel panel(TrAmp &a, sandbox::Scope &scope, int64_t boardTime, bool ru, const SetFn &setFn) {
  a.advance(boardTime);
  const sandbox::TrReadout r = a.shownReadout(static_cast<double>(boardTime));
  const SandboxTrAmpL10n t(ru ? Lang::ru : Lang::en);
  const TrAmpMode m = a.mode;
  const bool mos = m == TrAmpMode::mosfet;
  const std::string V = ru ? "В" : "V", mA = ru ? "мА" : "mA";
  TrAmp *ap = &a;
  Panel p;
  auto &rows = p.rows;
  // Appends one choice row. Callers pass the bare setting name, as the "amp." prefix is added
  // here, and a chosen of -1 means that no chip is marked.
  auto chips = [&](std::string label, std::vector<std::string> choices, int chosen, std::string path, Role role,
                   std::function<void(int)> write) {
    Row row;
    row.style = Style::chips;
    row.label = std::move(label);
    row.choices = std::move(choices);
    row.chosen = chosen;
    row.path = "amp." + path;
    row.role = role;
    // The outer closure receives the chip index; the inner one takes no argument and keeps the
    // index and the writer by copy, so the set function decides when the write happens.
    row.choose = [sf = setFn, write = std::move(write)](int i) { sf([write, i] { write(i); }); };
    rows.push_back(std::move(row));
  };

  Row head;
  head.style = Style::header;
  head.label = t.trAmpName();
  head.role = Role::accent;
  rows.push_back(head);

  {
    std::vector<std::string> names;
    // Chip order follows the enum's numbers 0 to 5 and a click casts the index back, so a mode
    // added to TrAmpMode needs the 6 raised here and in the range check.
    for (int i = 0; i < 6; ++i) names.push_back(t.trModeShort(static_cast<TrAmpMode>(i)));
    chips("", names, static_cast<int>(m), "mode", Role::accent, [ap](int i) {
      if (i >= 0 && i < 6) ap->setMode(static_cast<TrAmpMode>(i));
    });
    // chips has just appended its row, so rows.back() is the mode row only while nothing is pushed
    // in between.
    rows.back().style = Style::modes;
  }
  {
    static constexpr double kV[] = {5, 9, 12};
    std::vector<std::string> names;
    int chosen = -1;
    for (int i = 0; i < 3; ++i) {
      names.push_back((push(m) ? "±" : "") + num(0, ru, kV[i]) + " " + V);
      // The comparison is exact: a supply other than these three leaves chosen at -1.
      if (a.vcc == kV[i]) chosen = i;
    }
    chips(t.trSupply(), names, chosen, "vcc", Role::none, [ap](int i) {
      if (i >= 0 && i < 3) ap->setVcc(kV[i]);
    });
  }
  // A switch, not a choice: choices stays empty, the state stands in both value and chosen, and a
  // non-zero index turns the bypass on.
  if (m == TrAmpMode::ce || mos) {
    Row sw;
    sw.style = Style::chips;
    sw.label = mos ? "Cs" : "Ce";
    sw.value = a.bypass ? "true" : "false";
    sw.note = t.trBypassTip();
    sw.path = "amp.bypass";
    sw.chosen = a.bypass ? 1 : 0;
    sw.choose = [sf = setFn, ap](int i) { sf([ap, i] { ap->setBypass(i != 0); }); };
    rows.push_back(std::move(sw));
  }
  // Index 1 is the heavy load in both lists, so one closure serves 100 Ω for the push-pull pair
  // and 1 kΩ for the other modes.
  if (m != TrAmpMode::schmitt) {
    const std::vector<std::string> names =
        push(m) ? std::vector<std::string>{ru ? "1 кОм" : "1 kΩ", ru ? "100 Ом" : "100 Ω"}
                : std::vector<std::string>{ru ? "100 кОм" : "100 kΩ", ru ? "1 кОм" : "1 kΩ"};
    chips(t.trLoad(), names, a.heavyLoad ? 1 : 0, "heavyLoad", Role::none, [ap](int i) { ap->setHeavyLoad(i == 1); });
  }
  {
    static constexpr double kAtt[] = {1.0, 0.1, 0.01};
    int chosen = -1;
    for (int i = 0; i < 3; ++i)
      if (a.att == kAtt[i]) chosen = i;
    chips(t.trAtt(), {"×1", "÷10", "÷100"}, chosen, "att", Role::none, [ap](int i) {
      if (i >= 0 && i < 3) ap->setAtt(kAtt[i]);
    });
  }
  // The slider's position and move live in the Panel, not in its row. When either test fails
  // hasBias stays false and slide stays empty, so check hasBias before calling it.
  if (sandbox::biasRange(m) && biased(m)) {
    Row sl;
    sl.style = Style::slider;
    sl.label = t.trBias();
    sl.value = "R2 " + ohm(ru, a.r2().value_or(0));
    sl.path = "amp.bias";
    sl.role = Role::accent;
    rows.push_back(std::move(sl));
    p.hasBias = true;
    p.bias = a.bias();
    p.slide = [sf = setFn, ap](double x) { sf([ap, x] { ap->setBias(x); }); };
  }

  Row div;
  div.style = Style::divider;
  rows.push_back(div);

  // An unconverged DC solve is shown, but not as a valid reading.
  const Role dcRole = a.dcOk ? Role::accent : Role::error;
  auto line = [&](std::string label, std::string value, std::string note, Role role) {
    Row row;
    row.style = Style::line;
    row.label = std::move(label);
    row.value = std::move(value);
    row.note = std::move(note);
    row.role = role;
    rows.push_back(std::move(row));
  };

  // Without an operating point the line is left out altogether, unlike the measured rows, which
  // stay and show dashes.
  if (biased(m) && a.q) {
    const sandbox::TrQ &q = *a.q;
    std::string v = std::string(mos ? "Id" : "Ic") + " " + num(2, ru, q.ic * 1000) + " " + mA + " · " +
                    (mos ? (ru ? "Uси" : "Vds") : (ru ? "Uкэ" : "Vce")) + " " + num(2, ru, q.vce) + " " + V + " · " +
                    (mos ? (ru ? "Uзи" : "Vgs") : (ru ? "Uбэ" : "Vbe")) + " " + num(3, ru, q.vbe) + " " + V;
    std::string note = "— " + t.trAmpRegion(q.region, mos);
    if (q.rOut) note += " · " + t.trRout() + " ≈ " + ohmUnit(ru, *q.rOut);
    line(t.trQ(), v, note, dcRole);
  }
  if (push(m)) {
    const double iq = a.quiescent();
    line(t.trIq(), pairCurrent(ru, iq), "", dcRole);
  }
  // The measured rows stand before the first measurement too, with dashes, and one note
  // line under them says what is missing or how they were read: Run adds no row.
  auto note = [&](std::string text, Role role) {
    Row row;
    row.style = Style::noteLine;
    row.label = std::move(text);
    row.role = role;
    rows.push_back(std::move(row));
  };
  // One threshold is enough for the Schmitt mode to count as measured; the missing one then prints
  // as a dash.
  const bool measured = !r.aboveBandwidth && (m == TrAmpMode::schmitt ? (r.thUp || r.thDown) : r.gain.has_value());
  // The digits shrink until half a unit covers the jump: 0.02 exceeds 0.005, so d drops to 1,
  // where 0.05 covers it. A jump above 0.05 leaves whole volts.
  if (m == TrAmpMode::schmitt) {
    // Only the digits the readings place: the input moves by thJump over a step or the
    // switching time at the crossings they are read at.
    int d = 2;
    while (d > 0 && r.thJump > 0.5 * std::pow(10.0, -d)) --d;
    auto th = [&](const std::optional<double> &x) { return x ? num(d, ru, *x) + " " + V : std::string("—"); };
    std::string dnote;
    // The difference of the figures shown, so that it reads as their difference.
    const double unit = std::pow(10.0, -d);
    // With d = 1, thresholds of 2.14 and 1.06 show as 2.1 and 1.1, so the note says 1.0, where the
    // raw difference of 1.08 would round to 1.1.
    if (measured && r.thUp && r.thDown)
      dnote = "(Δ " + num(d, ru, (std::round(*r.thUp / unit) - std::round(*r.thDown / unit)) * unit) + " " + V + ")";
    line(t.trThresholds(), "↑ " + th(measured ? r.thUp : std::nullopt) + "   ↓ " + th(measured ? r.thDown : std::nullopt),
         dnote, Role::accent);
  } else if (!measured) {
    line(t.trGain(), "—", "", Role::accent);
    line("THD ≈", "—", "", Role::accent);
  } else {
    // A gain without a phase is taken as 0°, so it reads as in phase.
    const double ph = r.phase.value_or(0);
    const bool inverted = invertedAt(ph);
    // The readout's gain is negated when inverted: 9.85 at 178° shows as K = -9.85.
    const double k = inverted ? -*r.gain : *r.gain;
    std::string gnote = "(" + (inverted ? t.trInverted() : t.trInPhase()) + ", " + num(0, ru, ph) + "°)";
    if (a.q && a.q->gain) {
      const double g = *a.q->gain;
      gnote += " · " + t.trTheory() + " " + gainText(ru, g);
    }
    // A gain the folded harmonics move keeps its row with a dash.
    line(t.trGain(), r.gainCut ? std::string("—") : "K = " + gainText(ru, k), gnote, Role::accent);
    // Below 48 steps a period the record cannot resolve the harmonics THD names: the row
    // keeps its place with a dash, and the note line says why.
    if (r.thd && !r.harmCut) {
      // The bars are filled only in this branch, so they disappear together with the THD figure.
      p.harmonics = r.harmonics;
      p.harmTitle = t.trHarm();
      line("THD ≈", num(sandbox::thdDecimals(*r.thd), ru, *r.thd) + " %", harmTooltip(p.harmTitle, r.harmonics),
           *r.thd > 5 ? Role::error : Role::accent);
    } else {
      line("THD ≈", "—", "", Role::accent);
    }
  }
  const std::string how = m == TrAmpMode::schmitt ? t.trThresholdsOn() : t.trMeasuredOn();
  const std::string step = num(2, ru, a.fineStep() / 72), steps = num(0, ru, r.periodSteps);
  // The gain and harmonic cuts concern the waveform modes only; in the Schmitt mode the chain
  // below passes over them.
  const bool wave = measured && m != TrAmpMode::schmitt;
  // The first cause that holds wins, from the widest to the narrowest: beyond the bandwidth,
  // nothing measured, no gain figure, no harmonics. Exactly one branch runs, so rows.back() after
  // the chain is this note.
  if (r.aboveBandwidth) note(t.trBandwidth(step), Role::error);
  else if (!measured) note(t.trNoSignal(), Role::muted);
  else if (wave && r.gainCut) note(t.trGainBandwidth(step, steps, std::to_string(r.gainSteps)), Role::error);
  else if (wave && r.harmCut) note(t.trHarmBandwidth(step, steps), Role::error);
  else note(how, Role::muted);
  rows.back().room = {t.trNoSignal(), how};

  sandbox::Scope *scp = &scope;
  for (int ch = 0; ch < 2; ++ch) {
    Row row;
    row.style = Style::probes;
    row.label = ch == 0 ? "CH1" : "CH2";
    row.channel = ch;
    std::vector<int> ids;
    const sandbox::ScopeChannel &sc = scope.channels[static_cast<size_t>(ch)];
    for (const sandbox::TrProbe &pr : a.nodes()) {
      // The index is taken before the id is pushed, so it equals the place this node is about to
      // get.
      if (pr.id == sc.probe) row.chosen = static_cast<int>(ids.size());
      ids.push_back(pr.id);
      row.choices.push_back(pr.label);
    }
    row.path = ch == 0 ? "scope.ch1" : "scope.ch2";
    // The ids are captured by copy, so a click is resolved against the node list this row was
    // built from.
    row.choose = [sf = setFn, scp, ch, ids](int i) {
      if (i < 0 || i >= static_cast<int>(ids.size())) return;
      const int id = ids[static_cast<size_t>(i)];
      // Choosing a probe also switches its channel on.
      sf([scp, ch, id] {
        scp->channels[static_cast<size_t>(ch)].probe = id;
        scp->channels[static_cast<size_t>(ch)].on = true;
      });
    };
    rows.push_back(std::move(row));
  }
  for (std::string s : {t.trGenNote(), t.trAmpModel()}) {
    Row row;
    row.style = Style::modelNote;
    row.label = std::move(s);
    row.role = Role::muted;
    rows.push_back(std::move(row));
  }
  return p;
}

}  // namespace sandbox_tr_amp
