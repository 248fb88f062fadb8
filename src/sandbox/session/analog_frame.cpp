// The op-amp, filter and PWM-DAC bench in the headless frame: its settings under
// "analog", its frame work and its readouts.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "sandbox/panels/analog_panel.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

// An index setting of the bench: a whole number inside its table.
Field index(std::string name, AnalogBench &b, int &v, int lo, int hi) {
  // The setter and getter keep references to b and v, so the bench must outlive the Field; lo and
  // hi are copied. Both bounds are accepted, so index("rfi", b, b.rfi, 0, 4) takes 0, 1, 2, 3 or
  // 4.
  Field f;
  f.name = std::move(name);
  f.set = [&b, &v, lo, hi](std::string_view text) -> std::optional<std::string> {
    double d = 0;
    // A rejected text returns here, before v is written or the bench is told, so a failed set
    // leaves the setting as it was.
    if (auto err = readWholeIn(text, Range::span(lo, hi), d)) return err;
    v = static_cast<int>(d);
    b.changed();
    return std::nullopt;
  };
  f.get = [&v] { return std::to_string(v); };
  return f;
}

Field flagField(std::string name, AnalogBench &b, bool &v) {
  Field f = field(std::move(name), v);
  // The plain setter is copied out before f.set is replaced, because the new setter calls it and
  // tells the bench only when it reports no error.
  auto set = f.set;
  f.set = [&b, set](std::string_view text) {
    auto err = set(text);
    if (!err) b.changed();
    return err;
  };
  return f;
}

// On any other stand the list is empty, so the analog settings exist only while their bench is in
// use. The fields refer straight into s.analog and must not outlive the session.
std::vector<Field> analogFields(SandboxSession &s) {
  if (s.stand() != Stand::analog) return {};
  AnalogBench &b = s.analog;
  std::vector<Field> f;
  Field mode;
  mode.name = "mode";
  mode.set = [&b](std::string_view text) -> std::optional<std::string> {
    std::vector<std::string_view> all;
    // The text is matched against each mode's name in turn. Only when none fits has the loop
    // gathered the full list of names, which the error then offers as the choices.
    for (int i = 0; i < kAnModeCount; ++i) {
      if (text == anModeName(static_cast<AnMode>(i))) {
        b.mode = static_cast<AnMode>(i);
        b.changed();
        return std::nullopt;
      }
      all.push_back(anModeName(static_cast<AnMode>(i)));
    }
    return notOneOf(all, text);
  };
  mode.get = [&b] { return std::string(anModeName(b.mode)); };
  f.push_back(std::move(mode));
  f.push_back(index("rfi", b, b.rfi, 0, 4));
  Field supply;
  supply.name = "supply";
  // The supply's chips.
  supply.set = [&b](std::string_view text) -> std::optional<std::string> {
    double d = 0;
    // Only 5, 12 and 15 pass; a value between them, such as 9, is refused rather than rounded.
    if (auto err = readIn(text, Range::oneOf({5, 12, 15}), d)) return err;
    b.supply = d;
    b.changed();
    return std::nullopt;
  };
  supply.get = [&b] { return base::shortest(b.supply); };
  f.push_back(std::move(supply));
  f.push_back(flagField("railToRail", b, b.railToRail));
  f.push_back(index("noisei", b, b.noisei, 0, 2));
  f.push_back(index("r2i", b, b.r2i, 0, 2));
  f.push_back(index("ci", b, b.ci, 0, 2));
  f.push_back(flagField("leak", b, b.leak));
  // This index is reached through setFRi and fRi() instead of a reference, so index() cannot serve
  // it. The upper bound follows the table: with 8 entries in kAnFilterR, 0 to 7 would be accepted.
  Field fri;
  fri.name = "fRi";
  fri.set = [&b](std::string_view text) -> std::optional<std::string> {
    double d = 0;
    if (auto err = readWholeIn(text, Range::span(0, static_cast<double>(kAnFilterR.size()) - 1), d)) return err;
    b.setFRi(static_cast<int>(d));
    b.changed();
    return std::nullopt;
  };
  fri.get = [&b] { return std::to_string(b.fRi()); };
  f.push_back(std::move(fri));
  f.push_back(index("fCi", b, b.fCi, 0, 3));
  f.push_back(index("fLi", b, b.fLi, 0, 2));
  f.push_back(index("pwRi", b, b.pwRi, 0, 6));
  f.push_back(index("pwCi", b, b.pwCi, 0, 2));
  // Unlike the table indices above, this range starts at 1, so 0 is refused.
  f.push_back(index("stages", b, b.stages, 1, 2));
  return f;
}

void analogReadouts(SandboxSession &s, const ReadoutOptions &opt, std::vector<Readout> &out) {
  AnalogBench &b = s.analog;
  // The bench is brought up to the board's time first, so the rows below describe that moment and
  // not the last frame's.
  b.advance(s.board->time);
  out.push_back({"step", {num(b.dt), num(b.t0), std::to_string(b.count)}});
  const auto [up, down] = b.thTheory();
  out.push_back({"theory", {num(b.kTheory()), num(b.fChar()), num(b.q()), num(up), num(down), num(b.pwTau()),
                            num(b.settle1())}});
  const AnSignal sig = b.signal();
  out.push_back({"signal", {num(sig.gain), num(sig.phase)}});
  // These rows appear for the filter group alone. Cutoff and peak go through the bench's memo,
  // each under its own key, while the bode points are worked out one by one, a row for each
  // frequency asked for in opt.bode.
  if (b.group() == AnGroup::filter) {
    out.push_back({"cutoff", {num(b.memo<std::optional<double>>("cutoff", [&b] { return b.cutoff(); }))}});
    const AnBode pk = b.memo<AnBode>("peak", [&b] { return b.peak(); });
    out.push_back({"peak", {num(pk.f), num(pk.mag), num(pk.phase)}});
    for (double f : opt.bode) {
      const AnBode p = b.bodeAt(f);
      out.push_back({"bode", {num(p.f), num(p.mag), num(p.phase)}});
    }
  }
  const auto [thUp, thDown] = b.thresholds();
  out.push_back({"thresholds", {num(thUp), num(thDown)}});
  out.push_back({"flips", {std::to_string(b.switchesPerPeriod())}});
  out.push_back({"vground", {num(b.virtualGround())}});
  if (b.mode == AnMode::integrator) {
    const auto [meas, expect] = b.slope();
    out.push_back({"slope", {num(meas), num(expect)}});
  }
  if (b.mode == AnMode::pwmDac) {
    // The row is written even when pwm() has no result, with a single "-" in place of the four
    // numbers, so a reader must check for it before parsing.
    if (auto p = b.pwm())
      out.push_back({"pwm", {num(p->duty), num(p->period), num(p->mean), num(p->ripple)}});
    else
      out.push_back({"pwm", {"-"}});
  }
  // Each probe's range over the last 5 ms of the record.
  for (const AnProbe &p : b.nodes()) {
    // With no steps recorded there is no range to report, so no probe row is written at all.
    if (b.count == 0) break;
    // range() gives the high value first, but the row puts the low one first.
    const auto [hi, lo] = b.range(p.id, 0.005);
    out.push_back({"probe", {std::to_string(p.id), p.label, num(lo), num(hi)}});
  }
  out.push_back({"solver", {std::to_string(b.dcFailed), std::to_string(b.stepsGivenUp)}});
}

// As the panel does after each change: the scope's channels move off probes the
// circuit no longer has.
std::vector<Field> analogFieldsFixed(SandboxSession &s) {
  std::vector<Field> f = analogFields(s);
  for (Field &x : f) {
    // The wrapped setter runs first and has already called changed() by the time the probes are
    // fixed, so fixProbes sees the new circuit. After a refused value the scope is left alone. The
    // loop needs a reference to x, or the new setter would be lost with a copy.
    auto set = x.set;
    x.set = [&s, set](std::string_view text) {
      auto err = set(text);
      if (!err) s.analog.fixProbes(s.scope);
      return err;
    };
  }
  return f;
}

}  // namespace

void registerAnalogFrame() {
  registerOwner({"analog", analogFieldsFixed, true, true});
  StandHooks h;
  h.stands = {Stand::analog};
  h.frame = [](SandboxSession &s) {
    // The bench advances before the acquisition, so whatever acquire() takes from it is already
    // worked out up to the board's time.
    s.analog.advance(s.board->time);
    s.acquire();
  };
  h.readouts = analogReadouts;
  h.panel = [](SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
    const auto rows = sandbox_analog::panelRows(s.analog, s.scope, s.board->time, ru,
                                                [&s](const std::function<void()> &change) {
                                                  // A change made from a panel row goes through the
                                                  // panel's own set with the same bench and scope; the
                                                  // last argument is a callback with nothing to do
                                                  // here.
                                                  sandbox_analog::set(s.analog, s.scope, change, [] {});
                                                });
    for (PanelItem &p : sandbox_analog::panelItems(rows)) out.push_back(std::move(p));
  };
  registerStand(std::move(h));
}

}  // namespace sandbox::frame
