/*
 * Turns the state of a TwoTr bench and a scope into texts and an ordered list of panel rows, in
 * Russian or English. panelRows first advances the bench to the board's time, then appends the
 * chips for the current mode, its solved or measured figures and the probe choices of two scope
 * channels. Solved points come through small wrappers over the bench's memo, so callers asking for
 * the same key share one solve. Control flows back through the rows' choose callbacks, which hand
 * a change closure to setFn instead of writing to the bench or scope themselves.
 */
#include "sandbox/panels/two_tr_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "analog/resolve.h"
#include "board/board.h"
#include "board/periph_tim.h"
#include "board/scope.h"
#include "sandbox/texts/tr_amp_texts.h"
#include "sandbox/texts/two_tr_texts.h"

namespace sandbox_two_tr {

using sandbox::DiffDrive;
using sandbox::Role;
using sandbox::TwoTr;
using sandbox::TwoTrMode;

namespace {

// The number of decimals is chosen before rounding: one below 10, none from 10 up. A trailing zero
// decimal is then cut, so 4.7 stays "4.7" and 1 goes from "1.0" to "1". The separator tested must
// match the one num prints for the language.
std::string trim(bool ru, double x) {
  std::string s = num(x < 10 ? 1 : 0, ru, x);
  const std::string zero = ru ? ",0" : ".0";
  if (s.size() > 2 && s.compare(s.size() - 2, 2, zero) == 0) s.erase(s.size() - 2);
  return s;
}

// An index outside the table reads its nearest end instead of running past it. The table must hold
// at least one element, since with N = 0 the upper bound would fall below the lower one.
template <class T, size_t N>
double pick(const std::array<T, N> &a, int i) {
  return a[static_cast<size_t>(std::clamp(i, 0, static_cast<int>(N) - 1))];
}

// TIM1's PWM on PA8 stays high or low for less than two of the bench's steps: a step takes
// the mean of the two levels by its share high, so OUT's trace may stand between them.
bool pinWithinSteps(TwoTr &two) {
  sandbox::TimPeriph *tim = two.board ? sandbox::timOf(*two.board, 1) : nullptr;
  if (!tim || !tim->pwmActive(0)) return false;
  // Clamping the pulse to the period keeps both parts non-negative, so a compare value beyond the
  // period counts as constantly high.
  const int64_t period = tim->periodT(), high = std::clamp<int64_t>(tim->pulseT(), 0, period);
  const int64_t shorter = std::min(high, period - high);
  // A shorter part of zero means 0 % or 100 % duty, a constant level that no step can average. For
  // example, with dt = 720 the limit is 1440: a period of 3600 with 900 high qualifies, one with
  // 1800 high does not.
  return shorter > 0 && static_cast<double>(shorter) < 2 * two.dt;
}

}  // namespace

std::string ohm(bool ru, double r) {
  if (r >= 1e6) return trim(ru, r / 1e6) + (ru ? "М" : "M");
  if (r >= 1e3) return trim(ru, r / 1e3) + (ru ? "к" : "k");
  return trim(ru, r);
}
std::string ma(bool ru, double i, int decimals) { return num(decimals, ru, i * 1000) + (ru ? " мА" : " mA"); }
std::string v(bool ru, double u, int decimals) { return num(decimals, ru, u) + (ru ? " В" : " V"); }
std::string farad(bool ru, double c) { return num(0, ru, c * 1e9) + (ru ? "н" : "n"); }
uint32_t accentOf(bool dark) { return dark ? 0xFF80DEEA : 0xFF00838F; }

// genTop runs inside the closure, at the moment of the solve. Its argument must stay equal to the
// one in panelRows, which prints genTop(5) as the input voltage this point belongs to; the mirror
// (10) and the limiter (12) are tied in the same way.
std::optional<sandbox::TwoTrComposite> compTop(TwoTr &two) {
  return two.memo<std::optional<sandbox::TwoTrComposite>>("compTop", [&two] { return two.composite(two.genTop(5)); });
}
std::optional<sandbox::TwoTrMirror> mirTop(TwoTr &two) {
  return two.memo<std::optional<sandbox::TwoTrMirror>>("mirTop", [&two] { return two.mirrorAt(two.genTop(10)); });
}
std::optional<sandbox::TwoTrLimiter> limTop(TwoTr &two) {
  return two.memo<std::optional<sandbox::TwoTrLimiter>>("limTop", [&two] { return two.limiterAt(two.genTop(12)); });
}
// panelRows asks for both pin levels in one pass, so each level needs its own key; under a shared
// one the second request could receive the first one's result.
std::optional<sandbox::TwoTrHighSide> highSide(TwoTr &two, bool pinHigh) {
  return two.memo<std::optional<sandbox::TwoTrHighSide>>(pinHigh ? "hs1" : "hs0",
                                                         [&two, pinHigh] { return two.highSideAt(pinHigh); });
}
std::optional<sandbox::TwoTrGains> gains(TwoTr &two) {
  return two.memo<std::optional<sandbox::TwoTrGains>>("dg", [&two] { return two.diffGains(); });
}

std::string cmrrText(bool ru, double cmrr) { return std::isinf(cmrr) ? "∞" : num(0, ru, cmrr); }
// A positive infinity is answered before the logarithm. Finite ratios follow 20·log10, so 1000
// gives 60 dB.
std::string cmrrDb(bool ru, double cmrr) {
  const std::string dB = ru ? " дБ" : " dB";
  if (std::isinf(cmrr) && cmrr > 0) return "∞" + dB;
  return num(0, ru, 20 * std::log10(cmrr)) + dB;
}
std::string ratioText(bool ru, double iout, double iref) {
  // The first test catches a zero reference. NaN passes it, because NaN compares unequal to 0, and
  // is stopped by isfinite together with the infinities.
  if (!(iref != 0) || !std::isfinite(iref)) return "—";
  return num(3, ru, iout / iref);
}

std::string kcmText(bool ru, double acm) {
  const double a = std::fabs(acm);
  return num(a >= 0.1 ? 3 : 4, ru, a);
}
// The deviation is relative to the formula: f = 150 against f0 = 154.2 gives (150/154.2 − 1)·100 ≈
// −2.7 %. The plus sign is added by hand, a minus comes with the number. f0 must not be zero.
std::string astableNote(bool ru, std::optional<double> f, double f0) {
  std::string note = std::string(ru ? "1/(1,38·R·C)" : "1/(1.38·R·C)") + " = " + num(1, ru, f0) + " " + (ru ? "Гц" : "Hz");
  if (f) note += " (" + std::string(*f >= f0 ? "+" : "") + num(1, ru, (*f / f0 - 1) * 100) + " %)";
  return note;
}

void set(TwoTr &two, sandbox::Scope &scope, const std::function<void()> &change, const std::function<void()> &onChanged) {
  sandbox_analog::setPath(two, scope, change, onChanged);
}

// The returned rows hold callbacks with raw pointers to the bench and the scope, so both must
// outlive the rows. setFn is copied into each callback.
std::vector<Row> panelRows(TwoTr &b, sandbox::Scope &scope, int64_t boardTime, bool ru, const SetFn &setFn) {
  // This has to come before anything is read, because analyze and astableFreq below report on what
  // the bench has run so far.
  b.advance(static_cast<double>(boardTime));
  const SandboxTwoTrL10n t(ru ? Lang::ru : Lang::en);
  const SandboxTrAmpL10n ta(ru ? Lang::ru : Lang::en);
  const TwoTrMode m = b.mode;
  auto s = [ru](const char *r, const char *e) { return std::string(ru ? r : e); };
  // The callbacks run after this function has returned, so they copy this pointer rather than
  // refer to locals.
  TwoTr *bp = &b;
  std::vector<Row> rows;

  // Adds one row of choices. A chosen of −1 matches no chip, which is how a setting outside the
  // offered values is passed on.
  auto chips = [&](std::string label, std::vector<std::string> choices, int chosen, std::string path,
                   std::function<void(int)> write) {
    Row row;
    row.style = Style::chips;
    row.label = std::move(label);
    row.choices = std::move(choices);
    row.chosen = chosen;
    row.path = "two." + path;
    row.role = Role::accent;
    // The count is taken from row.choices, since the choices parameter has already been moved
    // from. An index out of range returns before setFn, so it causes no change at all; a valid one
    // is written only when setFn runs the closure.
    row.choose = [sf = setFn, write = std::move(write), n = static_cast<int>(row.choices.size())](int i) {
      if (i < 0 || i >= n) return;
      sf([write, i] { write(i); });
    };
    rows.push_back(std::move(row));
  };
  auto line = [&](std::string label, std::string value, std::string note, Role role) {
    Row row;
    row.style = Style::line;
    row.label = std::move(label);
    row.value = std::move(value);
    row.note = std::move(note);
    row.role = role;
    rows.push_back(std::move(row));
  };
  // The role set here is only a default: the bandwidth warnings below change it to error through
  // rows.back() right after the call.
  auto plain = [&](Style style, std::string text) {
    Row row;
    row.style = style;
    row.label = std::move(text);
    row.role = style == Style::about ? Role::none : Role::muted;
    rows.push_back(std::move(row));
  };
  auto ohms = [&](auto values) {
    std::vector<std::string> out;
    for (double r : values) out.push_back(ohm(ru, r) + s("Ом", "Ω"));
    return out;
  };
  // A solve that did not converge still shows its numbers, but in the error role whatever role was
  // asked for.
  auto ok = [](bool converged, Role role = Role::accent) { return converged ? role : Role::error; };

  Row head;
  head.style = Style::header;
  head.label = t.twoTrName();
  head.role = Role::accent;
  rows.push_back(head);
  {
    std::vector<std::string> names;
    // The bound equals the number of modes handled in the switches below. Chip index and TwoTrMode
    // are cast straight into each other, so the enumerators must stay consecutive from 0.
    for (int i = 0; i < 7; ++i) names.push_back(t.ttModeShort(static_cast<TwoTrMode>(i)));
    chips("", names, static_cast<int>(m), "mode", [bp](int i) { bp->mode = static_cast<TwoTrMode>(i); });
    rows.back().style = Style::modes;
  }

  // First switch: only the settings that belong to the current mode get chips. Two-way choices map
  // index 0 or 1 to a flag, and for npnDriver and vt2 the true state is index 0, so reading and
  // writing must be inverted together.
  switch (m) {
    case TwoTrMode::darlington:
    case TwoTrMode::sziklai:
      chips(t.ttVariant(), {t.ttPair(), t.ttSingle()}, b.single ? 1 : 0, "single", [bp](int i) { bp->single = i == 1; });
      chips(t.ttRb(), ohms(sandbox::kTwoTrRb), b.rbIdx, "rbIdx", [bp](int i) { bp->rbIdx = i; });
      break;
    case TwoTrMode::mirror:
      chips(t.ttRload(), ohms(sandbox::kTwoTrRl), b.rlIdx, "rlIdx", [bp](int i) { bp->rlIdx = i; });
      break;
    case TwoTrMode::diffPair: {
      chips(t.ttDrive(), {s("разностный", "differential"), s("синфазный", "common-mode"), s("на один вход", "one input")},
            static_cast<int>(b.drive), "drive", [bp](int i) { bp->drive = static_cast<DiffDrive>(i); });
      chips(t.ttTail(), {t.ttTailRes(), t.ttTailSrc()}, b.tailSource ? 1 : 0, "tailSource",
            [bp](int i) { bp->tailSource = i == 1; });
      // Being static, the array needs no capture and is still there when the chip's callback reads
      // it after this call.
      static constexpr double kAtt[] = {1, 0.1, 0.01};
      // Exact comparison of doubles works here because a chip writes the very array element it is
      // later compared with. Another value leaves −1.
      int chosen = -1;
      for (int i = 0; i < 3; ++i)
        if (b.att == kAtt[i]) chosen = i;
      chips(ta.trAtt(), {"×1", "÷10", "÷100"}, chosen, "att", [bp](int i) { bp->att = kAtt[i]; });
      break;
    }
    case TwoTrMode::astable: {
      static constexpr double kV[] = {5, 9, 12};
      std::vector<std::string> names;
      int chosen = -1;
      for (int i = 0; i < 3; ++i) {
        names.push_back(num(0, ru, kV[i]) + " " + s("В", "V"));
        if (b.astVcc == kV[i]) chosen = i;
      }
      chips(ta.trSupply(), names, chosen, "astVcc", [bp](int i) { bp->astVcc = kV[i]; });
      chips("R", ohms(sandbox::kTwoTrAstR), b.astR, "astR", [bp](int i) { bp->astR = i; });
      std::vector<std::string> cs;
      for (double c : sandbox::kTwoTrAstC) cs.push_back(farad(ru, c) + s("Ф", "F"));
      chips("C", cs, b.astC, "astC", [bp](int i) { bp->astC = i; });
      break;
    }
    case TwoTrMode::highSide:
      chips(t.ttDriver(), {t.ttNpnDriver(), t.ttDirect()}, b.npnDriver ? 0 : 1, "npnDriver",
            [bp](int i) { bp->npnDriver = i == 0; });
      break;
    case TwoTrMode::limiter: {
      std::vector<std::string> rs;
      for (double r : sandbox::kTwoTrRs) rs.push_back(ohm(ru, r) + " " + s("Ом", "Ω"));
      chips(t.ttRs(), rs, b.rsIdx, "rsIdx", [bp](int i) { bp->rsIdx = i; });
      chips("VT2", {t.ttLimitOn(), t.ttLimitOff()}, b.vt2 ? 0 : 1, "vt2", [bp](int i) { bp->vt2 = i == 0; });
      break;
    }
  }

  Row div;
  div.style = Style::divider;
  rows.push_back(div);

  auto atInput = [&](double vin) { plain(Style::inputNote, t.ttAtInput(v(ru, vin, 1))); };
  // Filled by the second switch and appended only near the end, below the probe rows.
  std::string wiring;
  // Second switch: the figures. Where a solve returns nothing, its lines are left out while the
  // wiring note is still set.
  switch (m) {
    case TwoTrMode::darlington:
    case TwoTrMode::sziklai: {
      const double vin = b.genTop(5);
      if (auto c = compTop(b)) {
        atInput(vin);
        const Role role = ok(c->converged);
        line(t.ttVbe(), v(ru, c->vb1, 3), "", role);
        line(t.ttVce(), v(ru, c->vc, 3), c->vc < 0.3 ? s("глубокое насыщение", "deep saturation") : "", role);
        // The collector current is printed in milliamperes and the base current in microamperes,
        // hence the factor 1e6 for the latter.
        line(s("Iк / Iб", "Ic / Ib"), ma(ru, c->ic, 2) + " / " + num(2, ru, c->ib * 1e6) + " " + s("мкА", "µA"),
             "β ≈ " + num(0, ru, c->beta()), role);
      }
      wiring = t.ttGenNote();
      break;
    }
    case TwoTrMode::mirror: {
      const double vin = b.genTop(10);
      if (auto r = mirTop(b)) {
        atInput(vin);
        line("Iref / Iout", ma(ru, r->iref, 3) + " / " + ma(ru, r->iout, 3), "", ok(r->converged));
        // Below 0.3 V at the output the mirror is reported as out of its range: the note replaces
        // the Vce2 reading and the role becomes error even for a converged solve.
        const bool ended = r->vout < 0.3;
        line(t.ttRatio(), ratioText(ru, r->iout, r->iref),
             ended ? t.ttMirrorEnd() : t.ttVce() + "2 " + v(ru, r->vout, 2),
             ended ? Role::error : ok(r->converged));
      }
      wiring = t.ttGenNote();
      break;
    }
    case TwoTrMode::diffPair: {
      if (auto g = gains(b)) {
        const Role role = ok(g->converged);
        line(t.ttAd(), num(1, ru, std::fabs(g->ad)), t.ttPerOutput(), role);
        line(t.ttAcm(), kcmText(ru, g->acm), "", role);
        line(t.ttCmrr(), cmrrText(ru, g->cmrr), "(" + cmrrDb(ru, g->cmrr) + ")", role);
      }
      // The checks go from the strongest objection down: above the bandwidth, then gain cut, then
      // no gain measured. Only when none applies are the two collector gains printed.
      const sandbox::TwoTrSignal r = b.analyze();
      if (r.aboveBandwidth) {
        // Dividing by 72 turns the bench's time units into microseconds, so a fine step of 720
        // prints as 10.00.
        plain(Style::noteLine, ta.trBandwidth(num(2, ru, b.fineStep() / 72)));
        rows.back().role = Role::error;
      } else if (r.gainCut) {
        plain(Style::noteLine, ta.trGainBandwidth(num(2, ru, b.fineStep() / 72), num(0, ru, r.periodSteps),
                                                  std::to_string(r.gainSteps)));
        rows.back().role = Role::error;
      } else if (!r.gainC1) {
        plain(Style::noteLine, t.ttNeedGen());
      } else {
        auto gain = [&](const std::optional<double> &g) {
          if (!g) return std::string("—");
          return num(sandbox::pairGainDecimals(*g), ru, *g);
        };
        // Shown in whole degrees within (−180°, 180°]: an antiphase that rounds to −180° is 180°.
        double ph = std::round(r.phaseC2.value_or(0));
        if (ph <= -180) ph += 360;
        // A collector whose gain rounds to nothing at its digits has no phase to compare: what
        // is left of it is the record's rounding, and its angle moves with where the record lies.
        auto nothing = [](const std::optional<double> &g) {
          // Rounds the way the printed figure does: at two decimals 0.004 becomes 0 and counts as
          // nothing, while 0.006 becomes 1 and keeps its phase.
          return !g || std::round(std::fabs(*g) * std::pow(10.0, sandbox::pairGainDecimals(*g))) == 0;
        };
        const bool phased = !nothing(r.gainC1) && !nothing(r.gainC2);
        // Exactly 90° still counts as in phase; the phase note stays empty unless both collectors
        // have a visible gain.
        line(t.ttMeasured(), "C1 ×" + gain(r.gainC1) + "  C2 ×" + gain(r.gainC2),
             phased ? (std::fabs(ph) > 90 ? t.ttAntiphase() : t.ttInPhase()) + " (" + num(0, ru, ph) + "°)" : "",
             Role::accent);
      }
      wiring = t.ttDiffNote();
      break;
    }
    case TwoTrMode::astable: {
      const std::optional<double> f = b.astableFreq();
      // For instance, 47 kΩ and 100 nF give 1/(1.38 · 0.0047 s) ≈ 154.2 Hz.
      const double f0 = 1 / (1.38 * pick(sandbox::kTwoTrAstR, b.astR) * pick(sandbox::kTwoTrAstC, b.astC));
      const std::string hz = s("Гц", "Hz");
      // A tenth of a hertz only where the steps place it.
      const int d = b.astableFreqRes() <= 0.1 ? 1 : 0;
      // The formula's share is the shown figure's: read off the unrounded one, its last digit
      // would claim more than the figure shows, and change with the record's span.
      std::optional<double> shown;
      // With d = 0 a measured 153.6 Hz is shown as 154, and the note then compares 154 with the
      // formula.
      if (f) shown = std::round(*f * (d ? 10.0 : 1.0)) / (d ? 10.0 : 1.0);
      line(t.ttFreq(), f ? num(d, ru, *f) + " " + hz : "—", astableNote(ru, shown, f0), Role::accent);
      // One note line either way, so that the panel keeps its rows when the frequency shows.
      const std::string measuredHow = s("измерено по переходам коллектора C1 через Uпит/2",
                                        "measured from C1's crossings of Vcc/2");
      plain(Style::noteLine, f ? measuredHow : t.ttWait());
      rows.back().room = {measuredHow, t.ttWait()};
      wiring = t.ttFreeNote();
      break;
    }
    case TwoTrMode::highSide: {
      // Both levels are solved whatever the pin is doing now, so the two lines can be compared
      // side by side.
      for (bool high : {true, false}) {
        auto r = highSide(b, high);
        if (!r) continue;
        Role role = ok(r->converged);
        // With the pin at 0, more than 1 mA in the load turns the line to error even if the solve
        // converged; the pin-high line has no such test.
        if (!high && r->iLoad > 1e-3) role = Role::error;
        line(high ? s("PA8 = 3,3 В", "PA8 = 3.3 V") : "PA8 = 0", t.ttLoadI() + " " + ma(ru, r->iLoad, 1),
             s("Uэб", "Veb") + " " + v(ru, r->veb, 2), role);
      }
      if (pinWithinSteps(b))
        plain(Style::noteLine,
              s("ШИМ на PA8 держит уровень меньше двух шагов стенда по ",
                "The PWM on PA8 holds a level for less than two of the bench's ") +
                  num(0, ru, b.dt / 72) +
                  s(" мкс: шаг берёт среднее двух уровней по доле высокого, и OUT на осциллографе может стоять между "
                    "ними, а не переключаться",
                    " µs steps: a step takes the mean of both levels by its share high, so OUT's trace may stand "
                    "between them instead of switching"));
      wiring = t.ttPinNote();
      break;
    }
    case TwoTrMode::limiter: {
      const double vin = b.genTop(12);
      if (auto r = limTop(b)) {
        atInput(vin);
        const Role role = ok(r->converged);
        const double rs = pick(sandbox::kTwoTrRs, b.rsIdx);
        // The estimate beside the solved current is 0.65 V across the sense resistor: 6.8 Ω gives
        // 95.6 mA.
        line(t.ttLoadI(), ma(ru, r->i, 1), t.ttLimitTheory() + " " + ma(ru, 0.65 / rs, 1), role);
        line(t.ttVce() + " " + t.ttOnVt1(), v(ru, r->vce, 2), "P ≈ " + num(0, ru, r->p * 1000) + " " + s("мВт", "mW"),
             role);
      }
      wiring = t.ttGenNote();
      break;
    }
  }
  plain(Style::about, t.ttModeAbout(m));

  sandbox::Scope *scp = &scope;
  for (int ch = 0; ch < 2; ++ch) {
    Row row;
    row.style = Style::probes;
    row.label = ch == 0 ? "CH1" : "CH2";
    row.channel = ch;
    // ids runs parallel to row.choices, so a chip index leads back to a probe id. The callback
    // keeps its own copy of this list.
    std::vector<int> ids;
    const sandbox::ScopeChannel &sc = scope.channels[static_cast<size_t>(ch)];
    for (const sandbox::TwoTrProbe &pr : b.nodes()) {
      if (pr.id == sc.probe) row.chosen = static_cast<int>(ids.size());
      ids.push_back(pr.id);
      row.choices.push_back(pr.label);
    }
    row.path = ch == 0 ? "scope.ch1" : "scope.ch2";
    row.choose = [sf = setFn, scp, ch, ids](int i) {
      if (i < 0 || i >= static_cast<int>(ids.size())) return;
      const int id = ids[static_cast<size_t>(i)];
      // Choosing a probe also switches the channel on, so the choice takes effect on a channel
      // that was off.
      sf([scp, ch, id] {
        scp->channels[static_cast<size_t>(ch)].probe = id;
        scp->channels[static_cast<size_t>(ch)].on = true;
      });
    };
    rows.push_back(std::move(row));
  }
  plain(Style::inputNote, wiring);
  plain(Style::modelNote, t.ttModel());
  return rows;
}

}  // namespace sandbox_two_tr
