// The two-transistor bench in the headless frame: its settings under "two", its frame
// work (the bench brought to board time and a scope sweep) and its readouts.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/session/stand_frame.h"
#include "sandbox/panels/two_tr_panel.h"

namespace sandbox::frame {

namespace {

// An index setting that only takes the positions of its value list.
Field index(std::string name, int &v, int size) { return field(std::move(name), v, Range::span(0, size - 1)); }

// These setters write the bench's members directly, unlike the amplifier's, which go through its
// methods. The restart and the probe check are therefore added in one loop at the end, and a
// setting pushed after that loop would miss both.
std::vector<Field> twoFields(SandboxSession &s) {
  if (s.stand() != Stand::twoTr) return {};
  TwoTr &b = s.two;
  using M = TwoTrMode;
  std::vector<Field> f;
  f.push_back(enumField<M>("mode", b.mode,
                           {{"darlington", M::darlington},
                            {"sziklai", M::sziklai},
                            {"mirror", M::mirror},
                            {"diffPair", M::diffPair},
                            {"astable", M::astable},
                            {"highSide", M::highSide},
                            {"limiter", M::limiter}}));
  f.push_back(field("single", b.single));
  // The top position follows the value list's size: a list of 4 takes 0 to 3 and refuses 4. Adding
  // a value to the list widens the range by itself.
  f.push_back(index("rbIdx", b.rbIdx, static_cast<int>(kTwoTrRb.size())));
  f.push_back(index("rlIdx", b.rlIdx, static_cast<int>(kTwoTrRl.size())));
  f.push_back(enumField<DiffDrive>("drive", b.drive,
                                   {{"diff", DiffDrive::diff}, {"common", DiffDrive::common}, {"single", DiffDrive::single}}));
  f.push_back(field("tailSource", b.tailSource));
  f.push_back(field("att", b.att, Range::oneOf({1, 0.1, 0.01})));
  f.push_back(index("astR", b.astR, static_cast<int>(kTwoTrAstR.size())));
  f.push_back(index("astC", b.astC, static_cast<int>(kTwoTrAstC.size())));
  f.push_back(field("astVcc", b.astVcc, Range::oneOf({5, 9, 12})));
  f.push_back(field("npnDriver", b.npnDriver));
  f.push_back(index("rsIdx", b.rsIdx, static_cast<int>(kTwoTrRs.size())));
  f.push_back(field("vt2", b.vt2));
  // As the panel does after each edit: the bench restarts, the scope's channels move
  // off probes the circuit no longer has.
  for (Field &x : f) {
    // Each closure owns a copy of the setter it replaces, since x.set is overwritten next and x is
    // only a reference into the vector.
    auto set = x.set;
    x.set = [&s, set](std::string_view text) {
      auto err = set(text);
      if (!err) {
        // The bench is told of the change before the probes are checked, so that the channels are
        // matched to the circuit the new setting gives. A refused value does neither, and the run
        // goes on undisturbed.
        s.two.changed();
        s.two.fixProbes(s.scope);
      }
      return err;
    };
  }
  return f;
}

void twoReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  TwoTr &b = s.two;
  // Brought to board time first, so that the values below belong to the present moment and not to
  // the last frame.
  b.advance(static_cast<double>(s.board->time));
  // Only the present mode's own lines are given. Where a calculation yields no result its line is
  // left out, so a missing line means no solution rather than zero.
  switch (b.mode) {
    case TwoTrMode::darlington:
    case TwoTrMode::sziklai:
      if (auto r = b.composite(b.genTop(5)))
        out.push_back({"composite", {num(r->vb1), num(r->vc), num(r->ic), num(r->ib), num(r->beta())}});
      break;
    case TwoTrMode::mirror:
      if (auto r = b.mirrorAt(b.genTop(10))) out.push_back({"mirror", {num(r->iout), num(r->iref), num(r->vout)}});
      break;
    case TwoTrMode::limiter:
      if (auto r = b.limiterAt(b.genTop(12))) out.push_back({"limiter", {num(r->i), num(r->p), num(r->vce)}});
      break;
    case TwoTrMode::highSide:
      // The low input is reported before the high one, and each line can be missing without the
      // other.
      for (bool high : {false, true})
        if (auto r = b.highSideAt(high))
          out.push_back({"highSide", {high ? "high" : "low", num(r->iLoad), num(r->veb)}});
      break;
    // The braces are needed: without them the jump to the astable case would pass the
    // initialisation of `r`, which C++ does not allow.
    case TwoTrMode::diffPair: {
      if (auto g = b.diffGains()) out.push_back({"diffGains", {num(g->acm), num(g->ad), num(g->cmrr)}});
      const TwoTrSignal r = b.analyze();
      out.push_back({"signal", {num(r.gainC1), num(r.gainC2), num(r.phaseC1), num(r.phaseC2)}});
      break;
    }
    case TwoTrMode::astable:
      out.push_back({"astable", {num(b.astableFreq())}});
      break;
  }
  out.push_back({"step", {num(b.dt), num(b.t0), std::to_string(b.count)}});
  // Each probe's range over the last 5 ms of the record.
  if (b.count > 0) {
    const double newest = b.t0 + static_cast<double>(b.count - 1) * b.dt;
    // Samples before this one have been overwritten. With a count of kRing + 100 the oldest is
    // sample 100 and the newest kRing + 99, which is exactly one full ring; before the ring fills,
    // the oldest is sample 0.
    const double oldest = b.t0 + static_cast<double>(std::max<int64_t>(b.count - TwoTr::kRing, 0)) * b.dt;
    // The later of the two bounds wins, so a short record gives a window of less than 5 ms instead
    // of reads outside the ring.
    const double from = std::max(oldest, newest - 5 * 72000.0);
    for (const TwoTrProbe &p : b.nodes()) {
      if (b.rings.find(p.id) == b.rings.end()) continue;
      // Both ends start at the newest sample, so a record of one sample gives equal limits and no
      // false zero enters the range.
      double lo = b.voltsAt(p.id, newest), hi = lo;
      // With dt = 7200 the window takes 50 steps back, 51 samples in all. The loop ends only
      // because dt is positive.
      for (double t = newest; t >= from; t -= b.dt) {
        const double v = b.voltsAt(p.id, t);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
      }
      out.push_back({"probe", {std::to_string(p.id), p.label, num(lo), num(hi)}});
    }
  }
  // Stands outside the check on count, so the solver's counters are printed even when there is no
  // record yet.
  out.push_back({"solver", {std::to_string(b.dcFailed), std::to_string(b.stepsGivenUp)}});
}

}  // namespace

void registerTwoTrFrame() {
  registerOwner({"two", twoFields, true, true});
  StandHooks h;
  h.stands = {Stand::twoTr};
  h.frame = [](SandboxSession &s) {
    // The sweep that follows reads the record, so the bench has to reach the board's time first.
    s.two.advance(static_cast<double>(s.board->time));
    s.acquire();
  };
  h.readouts = twoReadouts;
  h.panel = [](SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
    // The session is captured by reference, so the callback is valid only while the session lives.
    // An edit made through it takes the panel's own path, sandbox_two_tr::set, and not the wrapped
    // setters in twoFields.
    const auto rows = sandbox_two_tr::panelRows(s.two, s.scope, s.board->time, ru, [&s](const std::function<void()> &change) {
      sandbox_two_tr::set(s.two, s.scope, change, [] {});
    });
    for (PanelItem &item : sandbox_analog::panelItems(rows)) out.push_back(std::move(item));
  };
  registerStand(std::move(h));
}

}  // namespace sandbox::frame
