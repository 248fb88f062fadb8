// The transistor switch in the headless frame: the session's switch settings as trBench.<field>
// and the simulation's readouts on the trSwitch stand.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"

#include "analog/tr_switch_sim.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/session/stand_frame.h"
#include "sandbox/panels/tr_switch_panel.h"

namespace sandbox::frame {

namespace {

using tr_switch::TrBench;
using tr_switch::TrClamp;
using tr_switch::TrMode;
using tr_switch::TrRegion;
using tr_switch::TrSwitchSim;

const char *regionName(TrRegion r) {
  switch (r) {
    case TrRegion::off: return "off";
    case TrRegion::linear: return "linear";
    case TrRegion::on: return "on";
    case TrRegion::avalanche: return "avalanche";
  }
  // Reached only by a value outside the four regions. The switch has no default label, so
  // compilers can warn when a new region is left out.
  return "off";
}

// A setting of the bench; every change bumps its revision so that the simulation restarts.
Field changing(TrBench &b, Field f) {
  // The original setter is copied because f.set is overwritten on the next line; the closure then
  // owns the copy.
  auto set = f.set;
  f.set = [set, &b](std::string_view v) -> std::optional<std::string> {
    auto err = set(v);
    // A refused value does not bump the revision, so a mistyped setting does not restart the
    // simulation.
    if (!err) b.changed();
    return err;
  };
  return f;
}

std::vector<Field> benchFields(TrBench &b) {
  std::vector<Field> f;
  // Choosing a circuit puts the other settings back to their defaults, as the panel does.
  Field mode = enumField<TrMode>("mode", b.mode,
                                 {{"npnLed", TrMode::npnLed}, {"nmos", TrMode::nmos}, {"relay", TrMode::relay},
                                  {"motor", TrMode::motor}, {"highSide", TrMode::highSide},
                                  {"openDrain", TrMode::openDrain}});
  // The enum setter serves only to parse the name, but it writes b.mode as it does so. The swap
  // below undoes that: going from npnLed to "relay", b.mode becomes relay while m is npnLed; after
  // the swap b.mode is npnLed again and m is relay. select() then makes the change itself,
  // starting from the old mode.
  auto setMode = mode.set;
  mode.set = [setMode, &b](std::string_view v) -> std::optional<std::string> {
    TrMode m = b.mode;
    auto err = setMode(v);
    if (err) return err;
    std::swap(m, b.mode);
    b.select(m);
    return std::nullopt;
  };
  // Mode goes first in the list, and cfg keeps field order, so settings replayed in that order
  // survive. Setting rb and then mode would lose rb to the defaults.
  f.push_back(std::move(mode));
  // The chips' values.
  f.push_back(changing(b, field("rb", b.rb, Range::oneOf({1000, 4700, 10000, 47000, 100000}))));
  // The match is exact, not nearest: 200 is taken and 150 is refused.
  f.push_back(changing(b, field("beta", b.beta, Range::oneOf({50, 100, 200, 400}))));
  f.push_back(changing(b, field("logicLevel", b.logicLevel)));
  f.push_back(changing(b, field("rg", b.rg, Range::oneOf({10, 100, 1000, 10000}))));
  f.push_back(changing(b, enumField<TrClamp>(
      "clamp", b.clamp, {{"none", TrClamp::none}, {"diode", TrClamp::diode}, {"zener", TrClamp::zener}})));
  f.push_back(changing(b, field("npnDriver", b.npnDriver)));
  f.push_back(changing(b, field("rPull", b.rPull, Range::oneOf({1000, 10000, 100000}))));
  return f;
}

// Finds the simulation that belongs to this board and bench, then syncs it. The frame work and the
// readouts both come through here, so settings changed since the last frame are taken up before
// any value is read.
TrSwitchSim &synced(SandboxSession &s) {
  TrSwitchSim &sim = TrSwitchSim::of(*s.board, s.trBench);
  sim.sync(*s.board);
  return sim;
}

void switchReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  TrSwitchSim &sim = synced(s);
  const tr_switch::TrOp o = sim.op();
  out.push_back({"op", {regionName(o.region), num(o.v), num(o.i), num(o.vCtrl), num(o.p), num(o.ib), num(o.iLoad)}});
  const tr_switch::TrStats st = sim.stats();
  out.push_back({"stats", {num(st.shares[0]), num(st.shares[1]), num(st.shares[2]), num(st.shares[3]), num(st.pAvg),
                           num(st.iAvg), num(st.iPeak), num(st.vPeak), num(st.eAval), num(st.pClamp)}});
  // The reference is taken after the sync and used only within this call; do not keep it, since a
  // changed setting restarts the simulation.
  const tr_switch::TrCircuit &c = *sim.circuit;
  out.push_back({"loadCurrent", {num(c.loadCurrent())}});
  out.push_back({"clampPower", {num(c.clampPower())}});
  out.push_back({"motorSpeed", {num(c.motorSpeed())}});
  out.push_back({"ledCurrent", {num(c.ledCurrent())}});
  // Each probe over the last 5 ms of the record.
  const double from = sim.t - 5 * 72000.0;
  // Early in a run `from` is negative: at sim.t = 72000, which is 1 ms, it is -288000. It is
  // passed to probeRange as it stands, with no clamp to the start of the record here.
  for (int id : sim.probes()) {
    double lo = 0, hi = 0;
    sim.probeRange(id, from, lo, hi);
    out.push_back({"probe", {std::to_string(id), sim.nodeName(id), num(lo), num(hi)}});
  }
  out.push_back({"steps", {std::to_string(sim.steps)}});
}

}  // namespace

void registerTrSwitchFrame() {
  // Both branches of the choice need one type, hence the spelled-out empty vector for the other
  // stands.
  registerOwner({"trBench", [](SandboxSession &s) {
                   return s.stand() == Stand::trSwitch ? benchFields(s.trBench) : std::vector<Field>{};
                 },
                 true, true});
  StandHooks h;
  h.stands = {Stand::trSwitch};
  // The panel follows the simulation on every rebuild.
  h.frame = [](SandboxSession &s) { synced(s); };
  // The same work as a frame, done once the settings are in place, so that the probe names come
  // from the chosen circuit even before the first slice. h.frame must be assigned before this
  // copy.
  h.prepared = h.frame;
  h.readouts = switchReadouts;
  h.panel = [](SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
    // This hook does not call sync() itself; the frame hook does so after each slice, and the
    // prepared hook once before the run.
    TrSwitchSim &sim = TrSwitchSim::of(*s.board, s.trBench);
    for (PanelItem &item : sandbox_tr_switch::panelItems(sandbox_tr_switch::panel(sim, *s.board, ru)))
      out.push_back(std::move(item));
  };
  registerStand(std::move(h));
}

}  // namespace sandbox::frame
