// The amplifier bench in the headless frame: its settings under "amp", its frame work
// (the bench brought to board time and a scope sweep) and its readouts.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/session/stand_frame.h"
#include "sandbox/panels/tr_amp_panel.h"

namespace sandbox::frame {

namespace {

// Bundles a name and two closures into a Field. It serves the settings that must go through a
// TrAmp method, where the plain field() helpers would write the member directly.
Field setter(std::string name, std::function<std::optional<std::string>(std::string_view)> set,
             std::function<std::string()> get) {
  Field f;
  f.name = std::move(name);
  f.set = std::move(set);
  f.get = std::move(get);
  return f;
}

// Writing and reading take different ways: text goes through readIn and then the bench's own
// setter `put`, while printing reads the member itself, so the printed value is the one the bench
// holds after its setter. The closures keep a reference to the bench, so a Field must not outlive
// the session it came from.
Field number(std::string name, TrAmp &a, double TrAmp::*member, void (TrAmp::*put)(double), Range r) {
  return setter(
      std::move(name),
      [&a, put, r](std::string_view text) -> std::optional<std::string> {
        double d = 0;
        // The return comes before `put`, so a refused value leaves the bench as it was.
        if (auto err = readIn(text, r, d)) return err;
        (a.*put)(d);
        return std::nullopt;
      },
      [&a, member] { return base::shortest(a.*member); });
}

Field boolean(std::string name, TrAmp &a, bool TrAmp::*member, void (TrAmp::*put)(bool)) {
  return setter(
      std::move(name),
      [&a, put](std::string_view text) -> std::optional<std::string> {
        // Only the two exact words pass: "1", "True" and an empty text are refused.
        if (text != "true" && text != "false") return "not true or false: " + echoed(text);
        (a.*put)(text == "true");
        return std::nullopt;
      },
      [&a, member] { return std::string(a.*member ? "true" : "false"); });
}

std::vector<Field> ampFields(SandboxSession &s) {
  if (s.stand() != Stand::trAmp) return {};
  TrAmp &a = s.amp;
  std::vector<Field> f;
  f.push_back(setter(
      "mode",
      [&a](std::string_view text) -> std::optional<std::string> {
        std::vector<std::string_view> all;
        // The list is written out by hand. A mode missing here could not be chosen by text and
        // would not be named in the refusal, though the getter would still print it.
        for (TrAmpMode m : {TrAmpMode::ce, TrAmpMode::follower, TrAmpMode::classB, TrAmpMode::classAB,
                            TrAmpMode::mosfet, TrAmpMode::schmitt}) {
          if (text == trAmpModeName(m)) {
            a.setMode(m);
            return std::nullopt;
          }
          all.push_back(trAmpModeName(m));
        }
        return notOneOf(all, text);
      },
      [&a] { return std::string(trAmpModeName(a.mode)); }));
  f.push_back(number("vcc", a, &TrAmp::vcc, &TrAmp::setVcc, Range::oneOf({5, 9, 12})));
  f.push_back(boolean("bypass", a, &TrAmp::bypass, &TrAmp::setBypass));
  f.push_back(boolean("heavyLoad", a, &TrAmp::heavyLoad, &TrAmp::setHeavyLoad));
  f.push_back(number("att", a, &TrAmp::att, &TrAmp::setAtt, Range::oneOf({1, 0.1, 0.01})));
  f.push_back(setter(
      "bias",
      // The slider's position from end to end.
      [&a](std::string_view text) -> std::optional<std::string> {
        double d = 0;
        // Both ends belong to the span, so 0 and 1 are accepted and 1.01 is refused.
        if (auto err = readIn(text, Range::span(0, 1), d)) return err;
        a.setBias(d);
        return std::nullopt;
      },
      [&a] { return base::shortest(a.bias()); }));
  return f;
}

void ampReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  TrAmp &a = s.amp;
  // The bench catches up first, since the step, signal and probe lines below are all read at the
  // board's time.
  a.advance(s.board->time);
  // What the record holds up to the board's time, however far the timers ran it ahead.
  const double now = static_cast<double>(s.board->time);
  const int64_t held = a.countAt(now);
  out.push_back({"step", {num(a.dt), num(a.t0), std::to_string(held)}});
  // The q line is left out when the bench has no operating point, so a reader of the output must
  // not count on it.
  if (a.q)
    out.push_back({"q",
                   {num(a.q->ic), num(a.q->vce), num(a.q->vbe), trAmpRegionName(a.q->region), num(a.q->gain),
                    num(a.q->rOut)}});
  const TrReadout r = a.analyze(now);
  out.push_back({"signal", {num(r.gain), num(r.phase), num(r.thd), num(r.thUp), num(r.thDown)}});
  if (!r.harmonics.empty()) {
    Readout h{"harmonics", {}};
    for (double x : r.harmonics) h.values.push_back(num(x));
    out.push_back(std::move(h));
  }
  out.push_back({"quiescent", {num(a.quiescent())}});
  for (const TrProbe &p : a.nodes())
    if (auto it = a.dcV.find(p.id); it != a.dcV.end())
      out.push_back({"dc", {std::to_string(p.id), p.label, num(it->second)}});
  // Each probe's range over the last 5 ms of the record.
  const double newest = a.t0 + static_cast<double>(held - 1) * a.dt;
  // The ring's oldest sample is counted from `count`, which includes samples run ahead of the
  // board, because those have already pushed old ones out. With count 1000, a ring of 800 and held
  // 900, the usable samples are 200 to 899.
  const double oldest = a.t0 + static_cast<double>(std::max<int64_t>(a.count - a.ringLen(), 0)) * a.dt;
  const double from = std::max(oldest, newest - 5 * 72000.0);
  for (const TrProbe &p : a.nodes()) {
    // With nothing held, `newest` would lie one step before t0, so no probe line is given; a probe
    // without a ring is passed over too.
    if (a.rings.find(p.id) == a.rings.end() || held == 0) continue;
    double lo = a.voltsAt(p.id, newest), hi = lo;
    // Walks back one sample at a time from the newest, both ends included: with dt = 720 the
    // 360000 units of 5 ms give at most 501 samples. It relies on dt being positive.
    for (double t = newest; t >= from; t -= a.dt) {
      const double v = a.voltsAt(p.id, t);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    out.push_back({"probe", {std::to_string(p.id), p.label, num(lo), num(hi)}});
  }
  out.push_back({"solver", {std::to_string(a.dcFailed), std::to_string(a.stepsGivenUp)}});
}

// As the panel does after each change: the scope's channels move off probes the
// circuit no longer has.
std::vector<Field> ampFieldsFixed(SandboxSession &s) {
  std::vector<Field> f = ampFields(s);
  for (Field &x : f) {
    // The old setter is copied before x.set is replaced; the new closure owns that copy, so it
    // calls the original and not itself.
    auto set = x.set;
    x.set = [&s, set](std::string_view text) {
      auto err = set(text);
      // Runs after the change, so the channels are checked against the new circuit, and is skipped
      // for a refused value.
      if (!err) s.amp.fixProbes(s.scope);
      return err;
    };
  }
  return f;
}

}  // namespace

void registerTrAmpFrame() {
  registerOwner({"amp", ampFieldsFixed, true, true});
  StandHooks h;
  h.stands = {Stand::trAmp};
  h.frame = [](SandboxSession &s) {
    // Advance comes before the sweep, so that the scope reads a record that reaches the board's
    // time.
    s.amp.advance(s.board->time);
    s.acquire();
  };
  h.readouts = ampReadouts;
  h.panel = [](SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
    // The callback holds the session by reference and must not be called once the session is gone.
    // Panel changes go through sandbox_tr_amp::set, not through the field setters above.
    const auto p = sandbox_tr_amp::panel(s.amp, s.scope, s.board->time, ru, [&s](const std::function<void()> &change) {
      sandbox_tr_amp::set(s.amp, s.scope, change, [] {});
    });
    for (PanelItem &item : sandbox_analog::panelItems(p.rows)) out.push_back(std::move(item));
  };
  registerStand(std::move(h));
}

}  // namespace sandbox::frame
