#include "sandbox/panels/analog_panel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "analog/analog_bench.h"
#include "base/numtext.h"
#include "board/scope.h"
#include "sandbox/texts/analog_texts.h"
#include "sandbox/texts/tr_amp_texts.h"

namespace sandbox_analog {

using sandbox::AnalogBench;
using sandbox::AnBode;
using sandbox::AnGroup;
using sandbox::AnMode;

namespace {
std::string siTo(std::string_view unit, bool ru, double x, double res);
}

std::string si(std::string_view unit, bool ru, double x) { return siTo(unit, ru, x, 0); }

namespace {

// As si, with no digit finer than res resolves.
std::string siTo(std::string_view unit, bool ru, double x, double res) {
  if (!std::isfinite(x)) return "—";
  const double a = std::fabs(x);
  double scale = 1;
  const char *prefix = "";
  if (a == 0) {
  } else if (a >= 1e6) {
    scale = 1e-6, prefix = ru ? "М" : "M";
  } else if (a >= 1e3) {
    scale = 1e-3, prefix = ru ? "к" : "k";
  } else if (a >= 1) {
  } else if (a >= 1e-3) {
    scale = 1e3, prefix = ru ? "м" : "m";
  } else if (a >= 1e-6) {
    scale = 1e6, prefix = ru ? "мк" : "µ";
  } else if (a >= 1e-9) {
    scale = 1e9, prefix = ru ? "н" : "n";
  } else {
    scale = 1e12, prefix = ru ? "п" : "p";
  }
  double y = x * scale;
  int d = (std::fabs(y) >= 100 || std::fabs(y - std::round(y)) < 1e-6) ? 0 : std::fabs(y) >= 10 ? 1 : 2;
  while (d > 0 && res * scale > 0.5 * std::pow(10.0, -d)) --d;
  // Even the units digit is finer than res: the figure goes up a prefix, where its decimals
  // can be fewer than the units ("0.1 V", not "101 mV" where only a tenth of a volt is sure).
  if (d == 0 && scale > 1 && res * scale > 0.5) {
    scale /= 1e3;
    prefix = scale == 1e9 ? (ru ? "н" : "n") : scale == 1e6 ? (ru ? "мк" : "µ") : scale == 1e3 ? (ru ? "м" : "m") : "";
    y = x * scale;
    d = 2;
    while (d > 0 && res * scale > 0.5 * std::pow(10.0, -d)) --d;
  }
  return num(d, ru, y) + " " + prefix + std::string(unit);
}

}  // namespace

std::string hz(bool ru) { return ru ? "Гц" : "Hz"; }
std::string sec(bool ru) { return ru ? "с" : "s"; }
std::string volt(bool ru) { return ru ? "В" : "V"; }
std::string ohm(bool ru) { return ru ? "Ом" : "Ω"; }
std::string farad(bool ru) { return ru ? "Ф" : "F"; }
std::string henry(bool ru) { return ru ? "Гн" : "H"; }
std::string hz(bool ru, double x) { return si(hz(ru), ru, x); }
std::string sec(bool ru, double x) { return si(sec(ru), ru, x); }
std::string volt(bool ru, double x) { return si(volt(ru), ru, x); }

std::string phaseText(int d, bool ru, double ph) {
  const double k = std::pow(10.0, d);
  double r = std::round(ph * k) / k;
  if (r <= -180) r += 360;
  return num(d, ru, r);
}

namespace {
bool roundsToZero(int d, double x) { return std::round(std::fabs(x) * std::pow(10.0, d)) == 0; }
}  // namespace

std::string shortSi(bool ru, double x) {
  std::string s = si("", ru, x);
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

uint32_t accentOf(bool dark) { return dark ? 0xFFDCE775 : 0xFF827717; }

void set(AnalogBench &bench, sandbox::Scope &scope, const std::function<void()> &change,
         const std::function<void()> &onChanged) {
  setPath(bench, scope, change, onChanged);
}

std::vector<AnMode> groupModes(int group) {
  std::vector<AnMode> out;
  for (int i = 0; i < sandbox::kAnModeCount; ++i) {
    const int g = i < 7 ? 0 : i < 13 ? 1 : 2;
    if (g == group) out.push_back(static_cast<AnMode>(i));
  }
  return out;
}

namespace {

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

template <size_t N>
std::vector<std::string> siList(const std::array<double, N> &values, const std::string &unit, bool ru) {
  std::vector<std::string> out;
  for (double v : values) out.push_back(si(unit, ru, v));
  return out;
}

Row line(std::string label, std::string value, std::string note = {}, Role role = Role::accent) {
  Row r;
  r.style = Style::line;
  r.label = std::move(label);
  r.value = std::move(value);
  r.note = std::move(note);
  r.role = role;
  return r;
}

Row plain(Style style, std::string text) {
  Row r;
  r.style = style;
  r.label = std::move(text);
  r.role = style == Style::about ? Role::none : Role::muted;
  return r;
}

struct Build {
  AnalogBench &b;
  sandbox::Scope &scope;
  bool ru;
  const SetFn &setFn;
  SandboxAnalogL10n t;
  std::vector<Row> rows;

  std::string s(std::string_view r, std::string_view e) const { return std::string(ru ? r : e); }

  // A row of chips over an index setting.
  void chips(std::string label, std::vector<std::string> choices, int chosen, std::string path,
             std::function<void(int)> write) {
    Row r;
    r.style = Style::chips;
    r.label = std::move(label);
    r.choices = std::move(choices);
    r.chosen = chosen;
    r.path = "analog." + path;
    r.role = Role::accent;
    r.choose = [sf = setFn, write = std::move(write)](int i) { sf([write, i] { write(i); }); };
    rows.push_back(std::move(r));
  }
  void indexChips(std::string label, std::vector<std::string> choices, int &field, std::string path) {
    int *f = &field;
    chips(std::move(label), std::move(choices), field, std::move(path), [f](int i) { *f = i; });
  }
  void flagChips(std::string label, std::string onText, std::string offText, bool &field, std::string path) {
    bool *f = &field;
    chips(std::move(label), {std::move(onText), std::move(offText)}, field ? 0 : 1, std::move(path),
          [f](int i) { *f = i == 0; });
  }
  template <size_t N>
  void slider(const std::array<double, N> &values, int index, std::string path, std::function<void(int)> write) {
    Row r;
    r.style = Style::slider;
    r.label = "R";
    for (double v : values) r.choices.push_back(si(ohm(ru), ru, v));
    r.chosen = std::clamp(index, 0, static_cast<int>(N) - 1);
    r.value = r.choices[static_cast<size_t>(r.chosen)];
    r.path = "analog." + path;
    r.role = Role::accent;
    r.choose = [sf = setFn, write = std::move(write)](int i) { sf([write, i] { write(i); }); };
    rows.push_back(std::move(r));
  }

  void opampControls() {
    const AnMode m = b.mode;
    const std::array<double, 3> supplies{5, 12, 15};
    std::vector<std::string> sup;
    int chosen = -1;
    for (size_t i = 0; i < supplies.size(); ++i) {
      sup.push_back("±" + num(0, ru, supplies[i]) + " " + volt(ru));
      if (b.supply == supplies[i]) chosen = static_cast<int>(i);
    }
    AnalogBench *bp = &b;
    chips(t.anSupply(), sup, chosen, "supply",
          [bp, supplies](int i) { bp->supply = supplies[static_cast<size_t>(i)]; });
    flagChips(t.anOutStage(), t.anRailToRail(), t.anStdOut(), b.railToRail, "railToRail");
    if (m == AnMode::nonInv || m == AnMode::inv)
      indexChips(t.anRf(), siList(sandbox::kAnRf, ohm(ru), ru), b.rfi, "rfi");
    if (m == AnMode::comparator || m == AnMode::schmitt)
      indexChips(t.anNoise(), {"0", "±" + volt(ru, 0.05), "±" + volt(ru, 0.2)}, b.noisei, "noisei");
    if (m == AnMode::schmitt) indexChips("R2", siList(sandbox::kAnR2, ohm(ru), ru), b.r2i, "r2i");
    if (m == AnMode::integrator || m == AnMode::differentiator)
      indexChips("C", siList(sandbox::kAnC, farad(ru), ru), b.ci, "ci");
    if (m == AnMode::integrator) flagChips(t.anLeak(), t.anLeakOn(), t.anLeakOff(), b.leak, "leak");
  }

  void filterControls() {
    AnalogBench *bp = &b;
    slider(sandbox::kAnFilterR, b.fRi(), "fRi", [bp](int i) { bp->setFRi(i); });
    indexChips("C", siList(sandbox::kAnFilterC, farad(ru), ru), b.fCi, "fCi");
    if (b.q()) indexChips("L", siList(sandbox::kAnFilterL, henry(ru), ru), b.fLi, "fLi");
  }

  void pwmControls() {
    AnalogBench *bp = &b;
    slider(sandbox::kAnPwmR, b.pwRi, "pwRi", [bp](int i) { bp->pwRi = i; });
    indexChips("C", siList(sandbox::kAnPwmC, farad(ru), ru), b.pwCi, "pwCi");
    chips(t.anStages(), {"1", "2"},
          b.stages == 2   ? 1
          : b.stages == 1 ? 0
                          : -1,
          "stages", [bp](int i) { bp->stages = i + 1; });
  }

  // The lowest and highest OUT over the last eight generator periods.
  std::pair<double, double> outRange(const sandbox::GenChannel &g) const {
    const double P = g.on ? g.periodT() : 72000;
    const auto [hi, lo] = b.range(203, 8 * P / 72000000.0);
    return {lo, hi};
  }
  // With no digit finer than OUT moves over a step at its extremes: a peak between two
  // samples is placed no finer (a triangle's, a spike's).
  // least: a coarser resolution the caller knows of.
  std::string rangeText(double lo, double hi, const sandbox::GenChannel &g, double least = 0) const {
    if (hi < lo) return "—";
    const double res = outRes(lo, hi, g, least);
    return siTo(volt(ru), ru, lo, res) + " … " + siTo(volt(ru), ru, hi, res);
  }
  double outRes(double lo, double hi, const sandbox::GenChannel &g, double least = 0) const {
    const double P = g.on ? g.periodT() : 72000;
    return std::max({b.rangeStep(203, 8 * P / 72000000.0), b.stepShare() * std::max(std::fabs(lo), std::fabs(hi)), least});
  }

  // The measured rows keep their places with dashes where CH1 is beyond the step, and this
  // line says why.
  void bandwidthNote() {
    const SandboxTrAmpL10n ta(ru ? Lang::ru : Lang::en);
    Row r = plain(Style::noteLine, ta.trBandwidth(num(2, ru, b.stepFor(b.periodT()) / 72)));
    r.role = Role::error;
    rows.push_back(std::move(r));
  }

  void opampReadouts(const sandbox::GenChannel &g) {
    const AnMode m = b.mode;
    const bool above = b.aboveBandwidth();
    const sandbox::AnSignal sig = above ? sandbox::AnSignal{} : b.signal();
    const std::optional<double> K = b.kTheory();
    if (K && (m == AnMode::nonInv || m == AnMode::inv || m == AnMode::follower)) {
      std::string note;
      if (sig.gain) {
        const double ph = sig.phase.value_or(0);
        const double signedGain = (std::fabs(ph) > 90 ? -1 : 1) * std::fabs(*sig.gain);
        // Only the digits the step resolves.
        // A stage that leaves its straight stretch does so at a step's end, where IN's record,
        // straight between samples, has the cause up to half a step earlier.
        const double step = b.stepShare(), strain = b.strainShare();
        int d = 3;
        while (d > 0 && std::fabs(signedGain) * (step + strain / 4) > 0.5 * std::pow(10.0, -d)) --d;
        const int dPh = (step + strain) * 180 / std::numbers::pi > 0.05 ? 0 : 1;
        // A response that rounds to nothing at its digits has no phase the record places: what is
        // left of it is the steps' error, which moves with where the bench restarted.
        note = t.anMeasured() + " " + (roundsToZero(d, signedGain) ? num(d, ru, 0.0)
                                                                    : num(d, ru, signedGain) + " (" +
                                                                          phaseText(dPh, ru, ph) + "°)");
      }
      rows.push_back(line(t.anGain(), t.anTheory() + " " + num(2, ru, *K), note));
      if (g.on) {
        const auto [lo, hi] = g.range();
        const double S = (hi - lo) * std::fabs(*K);
        if (S > 0)
          rows.push_back(line(s("Без искажений по 0,5 В/мкс", "Undistorted at 0.5 V/µs"),
                              "≤ " + hz(ru, 500000 / (std::numbers::pi * S)),
                              "(" + s("размах", "swing") + " " + volt(ru, S) + ")"));
      }
      if (m == AnMode::inv) {
        // A spike of V− at a jump of CH1 is placed no finer than V− moves over a step there.
        const double P = g.on ? g.periodT() : 72000;
        const double res = b.rangeStep(201, 8 * P / 72000000.0);
        rows.push_back(line(t.anVirtual(), above ? "—" : "± " + siTo(volt(ru), ru, b.virtualGround(), res)));
      }
    } else if (m == AnMode::comparator || m == AnMode::schmitt) {
      if (m == AnMode::schmitt) {
        const auto [up, down] = b.thTheory();
        rows.push_back(line(t.anThresholds(), volt(ru, up) + " / " + volt(ru, down), t.anTheory()));
      }
      const auto [up, down] = above ? std::pair<std::optional<double>, std::optional<double>>{} : b.thresholds();
      // Only the digits the step places: IN moves on between the readings.
      const double res = b.thresholdStep();
      const auto v = [&](double x) { return siTo(volt(ru), ru, x, res); };
      rows.push_back(line(t.anThresholds(), up && down ? v(*up) + " / " + v(*down) : "—",
                          up ? t.anMeasured() : above ? std::string() : b.swingCut() ? t.anSwingCut() : t.anWait()));
      // An unfinished swing that the noise's history places crosses 0 or not as that history
      // went: no count the run's framing does not decide.
      const bool uncounted = above || b.noiseSetsSwing();
      const int flips = uncounted ? 0 : b.switchesPerPeriod();
      rows.push_back(line(t.anBounce(), uncounted ? "—" : base::itos(flips), {},
                          flips >= 2 ? Role::error : Role::accent));
    } else if (m == AnMode::differentiator) {
      const auto [lo, hi] = outRange(g);
      double least = 0;
      if (g.on && g.wave == sandbox::GenWave::ramp) {
        const auto [gLo, gHi] = g.range();
        const double C = sandbox::kAnC[static_cast<size_t>(std::clamp(b.ci, 0, 2))];
        const double level = 10000 * C * 2 * (gHi - gLo) * g.freq;
        rows.push_back(line(replaceAll("Rос·C·dU/dt", "Rос", t.anRf()), "± " + volt(ru, level), t.anTheory()));
        // A triangle's output that slews from one level to the other overshoots as the loop
        // takes over again, an answer of the loop's own time constant τ that backward steps
        // follow off the op-amp's curve: they stretch τ by dt / 2, which moves a top of the form
        // (t/τ)·e^(−t/τ) by up to dt / 2eτ of the overshoot (±1.29 V under a 20 kHz triangle on
        // 1 nF, where the circuit reaches ±1.302 V).
        const double sym = g.symmetry / 100;
        const double tauLoop = (1 + 10e3 / 1050) / (2 * std::numbers::pi * tr_amp::kOpAmp.gain * tr_amp::kOpAmp.pole);
        const double over = std::max(std::fabs(lo), std::fabs(hi)) - level;
        if (sym > 0 && sym < 1 && b.strainShare() > 0 && over > 0)
          least = over * b.dt / 72e6 / (2 * std::numbers::e * tauLoop);
      }
      rows.push_back(line("OUT", above ? "—" : rangeText(lo, hi, g, least), above ? std::string() : t.anMeasured()));
    } else if (m == AnMode::integrator) {
      const auto [lo, hi] = outRange(g);
      const double d = b.railToRail ? 0.05 : 1.5;
      const bool rail = !above && hi >= lo && (hi > b.supply - d - 0.1 || lo < -b.supply + d + 0.1);
      // The slope is read where OUT crosses 0, which lies no finer than OUT's own level: where
      // that level leaves the crossing itself in doubt (an extreme within it of 0) the circuit
      // does not set what is read.
      const double level = hi >= lo ? outRes(lo, hi, g) : 0.0;
      const AnalogBench::SlopeRead sr = above ? AnalogBench::SlopeRead{} : b.slopeRead(level);
      std::optional<double> meas = sr.meas, expect = sr.expect;
      if (meas && std::min(hi, -lo) <= level) meas.reset(), expect.reset();
      const double slopeSh = meas ? sr.shift : 0.0, expectSh = meas ? sr.inShift : 0.0;
      const std::string unit = s("В/мс", "V/ms");
      std::string note;
      // Where the crossings' place moves a figure by a tenth of itself (a crossing within the
      // stage's answer to an edge, or at a corner), no digit of it is the circuit's.
      if (meas && slopeSh > std::fabs(*meas) / 10) meas.reset();
      if (expect && expectSh > std::fabs(*expect) / 10) expect.reset();
      if (meas && expect) {
        // IN read where the steps place OUT's crossings: under a fast triangle it moves on
        // by more than the last digit over the time the step may put them off by.
        int dE = 2;
        const double eRes = (sr.expectStep + expectSh) / 1000;
        while (dE > 0 && eRes > 0.5 * std::pow(10.0, -dE)) --dE;
        note = t.anTheory() + " " + num(dE, ru, *expect / 1000) + " " + unit;
      }
      // Off a rail the crossings follow the op-amp's way out of it, which the steps place no
      // finer than one: the slope keeps no digit finer than it changes over a step there.
      int dS = 2;
      const double res = (rail ? sr.step : 0) / 1000 + (meas ? *meas / 1000 : 0) * b.stepShare() + slopeSh / 1000;
      while (dS > 0 && res > 0.5 * std::pow(10.0, -dS)) --dS;
      rows.push_back(line(t.anSlope(), meas ? num(dS, ru, *meas / 1000) + " " + unit : "—", note));
      rows.push_back(line("OUT", above ? "—" : rangeText(lo, hi, g), rail ? s("у шины!", "at a rail!") : std::string(),
                          rail ? Role::error : Role::accent));
    }
    if (!g.on) rows.push_back(plain(Style::noteLine, t.anNeedGen()));
    if (above) bandwidthNote();
  }

  void filterReadouts(const sandbox::GenChannel &g) {
    const std::string fromPlot = s("по АЧХ", "from the plot");
    if (const auto q = b.q(); !q) {
      rows.push_back(line("fc = 1/(2πRC)", hz(ru, b.fChar())));
      const std::optional<double> cut = b.memo<std::optional<double>>("cut", [this] { return b.cutoff(); });
      if (cut.value_or(0) > 0) rows.push_back(line(t.anCutoff(), hz(ru, *cut), fromPlot));
    } else {
      rows.push_back(line(t.anResonance(), "f0 = " + hz(ru, b.fChar()), "Q = " + num(2, ru, *q)));
      const AnBode pk = b.memo<AnBode>("peak", [this] { return b.peak(); });
      rows.push_back(line(t.anPeak(), hz(ru, pk.f) + ": ×" + num(pk.mag >= 10 ? 1 : 3, ru, pk.mag),
                          "(" + num(1, ru, pk.db()) + " " + s("дБ", "dB") + ")"));
    }
    if (!g.on) {
      rows.push_back(plain(Style::noteLine, t.anNeedGen()));
      return;
    }
    const AnBode at = b.bodeAt(g.freq);
    rows.push_back(line(t.anAtGen() + " " + hz(ru, g.freq),
                        "×" + num(3, ru, at.mag) + "  " + phaseText(1, ru, at.phase) + "°", fromPlot));
    // The row stands before the first measurement too, so that Run adds no row.
    const bool above = b.aboveBandwidth();
    const sandbox::AnSignal sig = above ? sandbox::AnSignal{} : b.signal();
    rows.push_back(line("OUT / IN",
                        !sig.gain                    ? "—"
                        : roundsToZero(3, *sig.gain) ? "×" + num(3, ru, *sig.gain)
                                                     : "×" + num(3, ru, *sig.gain) + "  " +
                                                           phaseText(1, ru, sig.phase.value_or(0)) + "°",
                        t.anMeasured()));
    if (above) bandwidthNote();
  }

  void pwmReadouts() {
    const double tau = b.pwTau();
    rows.push_back(line(ru ? "τ = (R + 40 Ом)·C" : "τ = (R + 40 Ω)·C", sec(ru, tau),
                        "fc " + hz(ru, 1 / (2 * std::numbers::pi * tau))));
    rows.push_back(line(t.anSettle(), "≈ " + sec(ru, b.settle1()), b.stages == 1 ? s("(4,6·τ)", "(4.6·τ)") : ""));
    const std::optional<sandbox::AnPwm> p = b.pwm();
    if (!p) {
      // The three rows stand before Run too, so that the PWM's arrival adds none.
      rows.push_back(line(t.anDuty(), "—", t.anNeedRun()));
      rows.push_back(line(t.anMean(), "—"));
      rows.push_back(line(t.anRipple(), "—"));
      return;
    }
    rows.push_back(
        line(t.anDuty(), num(1, ru, 100 * p->duty) + " %", s("период", "period") + " " + sec(ru, p->period)));
    rows.push_back(line(t.anMean(), volt(ru, p->mean), s("D·3,3 = ", "D·3.3 = ") + volt(ru, 3.3 * p->duty)));
    rows.push_back(
        line(t.anRipple(), volt(ru, p->ripple), t.anEstimate() + " " + volt(ru, b.rippleEstimate(p->duty, p->period))));
  }

  void probes() {
    for (int ch = 0; ch < 2; ++ch) {
      Row r;
      r.style = Style::probes;
      r.label = ch == 0 ? "CH1" : "CH2";
      r.channel = ch;
      std::vector<int> ids;
      const sandbox::ScopeChannel &sc = scope.channels[static_cast<size_t>(ch)];
      for (const sandbox::AnProbe &p : b.nodes()) {
        if (p.id == sc.probe) r.chosen = static_cast<int>(ids.size());
        ids.push_back(p.id);
        r.choices.push_back(p.label);
      }
      r.path = ch == 0 ? "scope.ch1" : "scope.ch2";
      sandbox::Scope *scp = &scope;
      r.choose = [sf = setFn, scp, ch, ids](int i) {
        if (i < 0 || i >= static_cast<int>(ids.size())) return;
        const int id = ids[static_cast<size_t>(i)];
        sf([scp, ch, id] {
          scp->channels[static_cast<size_t>(ch)].probe = id;
          scp->channels[static_cast<size_t>(ch)].on = true;
        });
      };
      rows.push_back(std::move(r));
    }
  }
};

}  // namespace

std::vector<Row> panelRows(AnalogBench &bench, sandbox::Scope &scope, int64_t boardTime, bool ru, const SetFn &setFn) {
  bench.advance(boardTime);
  Build bd{bench, scope, ru, setFn, SandboxAnalogL10n(ru ? Lang::ru : Lang::en), {}};
  const AnGroup group = bench.group();
  const sandbox::GenChannel &g = bench.gen.channels[0];

  Row head = plain(Style::header, bd.t.anName());
  head.role = Role::accent;
  bd.rows.push_back(head);

  Row groups;
  groups.style = Style::groups;
  groups.choices = {bd.s("ОУ", "Op-amp"), bd.s("Фильтры", "Filters"), bd.s("ШИМ → ЦАП", "PWM → DAC")};
  groups.chosen = static_cast<int>(group);
  groups.path = "analog.mode";
  groups.role = Role::accent;
  AnalogBench *bp = &bench;
  // The build dies with this call; the closures hold only the bench and the set path.
  groups.choose = [setFn, bp](int i) {
    setFn([bp, i] {
      if (static_cast<int>(bp->group()) != i) bp->mode = groupModes(i).front();
    });
  };
  bd.rows.push_back(groups);

  Row modes;
  modes.style = Style::modes;
  const std::vector<AnMode> ms = groupModes(static_cast<int>(group));
  for (size_t i = 0; i < ms.size(); ++i) {
    modes.choices.push_back(bd.t.anModeShort(ms[i]));
    if (ms[i] == bench.mode) modes.chosen = static_cast<int>(i);
  }
  modes.path = "analog.mode";
  modes.role = Role::accent;
  modes.choose = [setFn, bp, ms](int i) {
    if (i < 0 || i >= static_cast<int>(ms.size())) return;
    const AnMode m = ms[static_cast<size_t>(i)];
    setFn([bp, m] { bp->mode = m; });
  };
  bd.rows.push_back(modes);

  switch (group) {
    case AnGroup::opamp:
      bd.opampControls();
      break;
    case AnGroup::filter:
      bd.filterControls();
      break;
    case AnGroup::pwm:
      bd.pwmControls();
      break;
  }
  Row div;
  div.style = Style::divider;
  bd.rows.push_back(div);
  switch (group) {
    case AnGroup::opamp:
      bd.opampReadouts(g);
      break;
    case AnGroup::filter:
      bd.filterReadouts(g);
      break;
    case AnGroup::pwm:
      bd.pwmReadouts();
      break;
  }
  bd.rows.push_back(plain(Style::about, bd.t.anModeAbout(bench.mode)));
  bd.probes();
  bd.rows.push_back(plain(Style::inputNote, group == AnGroup::pwm ? bd.t.anPinNote() : bd.t.anGenNote()));
  bd.rows.push_back(plain(Style::modelNote, group == AnGroup::opamp    ? bd.t.anOpModel()
                                            : group == AnGroup::filter ? bd.t.anFilterModel()
                                                                       : bd.t.anPwmModel()));
  return std::move(bd.rows);
}

PanelItem item(const Row &row) {
  PanelItem p;
  p.label = row.label;
  p.value = row.value;
  p.note = row.note;
  p.role = row.role;
  p.path = row.path;
  switch (row.style) {
    case Style::header:
      p.kind = PanelKind::header;
      break;
    case Style::groups:
    case Style::modes:
    case Style::chips:
    case Style::slider:
      p.kind = PanelKind::row;
      break;
    case Style::probes:
      p.kind = PanelKind::probes;
      break;
    case Style::divider:
      p.kind = PanelKind::divider;
      break;
    case Style::line:
      p.kind = PanelKind::line;
      break;
    case Style::noteLine:
    case Style::about:
      p.kind = PanelKind::note;
      break;
    case Style::inputNote:
    case Style::modelNote:
      p.kind = PanelKind::muted;
      break;
  }
  if (row.style != Style::slider) {
    p.choices = row.choices;
    p.chosen = row.chosen;
  }
  return p;
}

std::vector<PanelItem> panelItems(const std::vector<Row> &rows) {
  std::vector<PanelItem> out;
  for (const Row &r : rows) out.push_back(item(r));
  return out;
}

double bodeHeight(double width) { return std::min(std::max(0.58 * width, 210.0), 360.0); }

BodeAxis bodeAxis(double maxDb, double minDb) {
  BodeAxis a;
  a.top = 10 * std::ceil(maxDb / 10);
  if (maxDb > -1 && maxDb < 1) a.top += 10;
  a.bottom = std::max(a.top - 100, std::min(a.top - 40, 20 * std::floor(minDb / 20)));
  return a;
}

double dbOf(double mag) { return 20 * std::log10(std::max(mag, 1e-12)); }

double BodeFrame::x(double f) const { return 44 + std::log(f / 10) / std::log(1e5) * (W - 56); }
double BodeFrame::yDb(double db) const { return 22 + (axis.top - db) / (axis.top - axis.bottom) * (yM() - 22); }
double BodeFrame::yPhase(double deg) const { return yP() + (90 - deg) / 270 * (H - 20 - yP()); }

double minus3Level(AnMode mode, double maxDb) { return (mode == AnMode::lcSeries ? 0 : maxDb) - 3; }

}  // namespace sandbox_analog
