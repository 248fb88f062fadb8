#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "analog/two_tr.h"
#include "base/numtext.h"
#include "board/pin_capture.h"
#include "board/scope.h"
#include "board/signal_gen.h"
#include "practicum/memo.h"
#include "practicum/toolkit.h"
#include "practicum/tr_tasks.h"
#include "sandbox/presets/scope_presets.h"

namespace practicum {

using namespace sandbox::tr_switch;

namespace {

constexpr double kTick = 72e6;
constexpr int64_t kFrameTicks = 1'152'000;  // the sandbox's 16 ms frame
constexpr double kInf = std::numeric_limits<double>::infinity();

const char *clampName(TrClamp c) {
  switch (c) {
    case TrClamp::none: return "none";
    case TrClamp::diode: return "diode";
    case TrClamp::zener: return "zener";
  }
  return "none";
}

}  // namespace

std::string keyNum(double v) {
  std::string s = base::shortest(v);
  if (s.find_first_of(".eEin") == std::string::npos) s += ".0";
  return s;
}

TrOp trOn(const std::function<void(TrBench &)> &configure) {
  TrBench b;
  configure(b);
  TrCircuit c(b);
  c.settle(true);
  // settle does not say whether it got there; one more long step at the same pin does.
  if (!c.step(10, 3.3)) throw std::runtime_error("switch circuit not settled");
  return c.op();
}

TrFall trFall(const std::function<void(TrBench &)> &configure, double seconds) {
  TrFall f;
  f.bench = std::make_unique<TrBench>();
  configure(*f.bench);
  f.bench->changed();
  f.sim = std::make_unique<TrSwitchSim>(*f.bench);
  sandbox::EdgeLog log;
  log.clear(true);
  log.add(f.start, false, 3);
  f.end = static_cast<int64_t>(std::llround(seconds * kTick)) + f.start;
  f.sim->restart(true, 0);
  f.sim->advance(&log, static_cast<double>(f.end));
  return f;
}

MillerRef millerRef() {
  const double rg = 10e3;
  const bool logic = true;
  auto r = cached<MillerRef>("miller " + keyNum(rg) + " " + (logic ? "true" : "false"), [&] {
    TrBench b;
    b.select(TrMode::nmos);
    b.rg = rg;
    b.logicLevel = logic;
    TrCircuit c(b);
    c.settle(false);
    const double v0 = c.volts(c.nSw);
    double t = 0;
    double t90 = -1, t10 = -1, plateau = -1;
    for (int i = 0; i < 20000 && t10 < 0; ++i) {
      if (!c.step(1e-8, 3.3))
        for (int k = 0; k < 10; ++k) c.step(1e-9, 3.3);
      t += 1e-8;
      const double vd = c.volts(c.nSw);
      if (t90 < 0 && vd < 0.9 * v0) t90 = t;
      if (plateau < 0 && vd < 0.5 * v0) plateau = c.volts(c.nCtrl);
      if (vd < 0.1 * v0) t10 = t;
    }
    // A fall that never ends within the scan gives no figure to compare with.
    if (plateau <= 0 || t90 < 0 || t10 < 0) throw std::runtime_error("miller plateau not found");
    return MillerRef{(t10 - t90) / 0.8, plateau};
  });
  return *r;
}

RelayOff relayOff(TrClamp clamp) {
  auto r = cached<RelayOff>(std::string("relay ") + clampName(clamp), [&] {
    TrFall f = trFall(
        [&](TrBench &b) {
          b.select(TrMode::relay);
          b.clamp = clamp;
        },
        0.004);
    const double i0 = f.sim->nodeVolts(202, static_cast<double>(f.start - 10));
    if (!(i0 > 0)) throw std::runtime_error("relay carries no current");
    RelayOff out{kInf, 0};
    const auto steps = static_cast<int64_t>((f.end - f.start) / 3.6);
    for (int64_t k = 0; k <= steps; ++k) {
      const double t = static_cast<double>(f.start) + 3.6 * static_cast<double>(k);
      out.peak = std::max(out.peak, f.sim->nodeVolts(201, t));
      if (std::isinf(out.decay) && f.sim->nodeVolts(202, t) < 0.1 * i0)
        out.decay = (t - static_cast<double>(f.start)) / kTick;
    }
    return out;
  });
  return *r;
}

OpenDrainRef openDrainRef(double pullUp) {
  auto r = cached<OpenDrainRef>("od " + keyNum(pullUp), [&] {
    auto configure = [&](TrBench &b) {
      b.select(TrMode::openDrain);
      b.rPull = pullUp;
    };
    OpenDrainRef out;
    out.iOn = trOn(configure).iLoad;
    TrFall f = trFall(configure, 0.0003);
    double lower = -1, upper = -1;
    const auto steps = static_cast<int64_t>((f.end - f.start) / 0.72);
    for (int64_t k = 0; k <= steps && upper < 0; ++k) {
      const double t = static_cast<double>(f.start) + 0.72 * static_cast<double>(k);
      const double v = f.sim->nodeVolts(201, t);
      if (lower < 0 && v >= 0.5) lower = t;
      if (upper < 0 && v >= 4.5) upper = t;
    }
    out.rise = lower >= 0 && upper >= 0 ? (upper - lower) / kTick : kInf;
    return out;
  });
  return *r;
}

PrVerdict relayVerdict(const RelayOff &r) {
  // A decay not seen within the 4 ms window is written as beyond it.
  const bool never = std::isinf(r.decay);
  const std::string dRu = never ? "> 4" : n(2, true, r.decay * 1e3);
  const std::string dEn = never ? "> 4" : n(2, false, r.decay * 1e3);
  PrVerdict v;
  v.ru = "Выброс на стоке " + n(0, true, r.peak) + " В, ток до 10 % — за " + dRu + " мс";
  v.en = "Drain spike " + n(0, false, r.peak) + " V, the current reaches 10 % in " + dEn + " ms";
  if (r.peak > 40) {
    v.ru += ": выше 40 В — ключ в лавине.";
    v.en += ": above 40 V — the switch avalanches.";
  } else if (r.decay <= 0.5e-3) {
    v.ok = true;
    v.ru += " — быстро и в пределах.";
    v.en += " — fast and within limits.";
  } else {
    v.ru += ": выброс в пределах, но реле отпускает медленно.";
    v.en += ": the spike is within limits, but the relay releases slowly.";
  }
  return v;
}

PrVerdict openDrainVerdict(double pullUp, const OpenDrainRef &r) {
  const bool never = std::isinf(r.rise);
  const std::string tRu = never ? "> 300" : n(1, true, r.rise * 1e6);
  const std::string tEn = never ? "> 300" : n(1, false, r.rise * 1e6);
  PrVerdict v;
  v.ru = ohmTxt(true, pullUp) + ": подъём " + tRu + " мкс, ток " + n(2, true, r.iOn * 1e3) + " мА";
  v.en = ohmTxt(false, pullUp) + ": rise " + tEn + " µs, current " + n(2, false, r.iOn * 1e3) + " mA";
  if (r.rise >= 5e-6) {
    v.ru += " — фронт слишком медленный.";
    v.en += " — the edge is too slow.";
  } else if (r.iOn <= 1e-3) {
    v.ok = true;
    v.ru += " — оба условия выполнены.";
    v.en += " — both conditions are met.";
  } else {
    v.ru += " — фронт быстрый, но ток больше 1 мА.";
    v.en += " — a fast edge, but the current is above 1 mA.";
  }
  return v;
}

double astableRef(int ri, int ci, double vs) {
  using namespace sandbox;
  if (ri < 0 || ri >= int(kTwoTrAstR.size()) || ci < 0 || ci >= int(kTwoTrAstC.size()))
    throw std::out_of_range("astable part index");
  const std::string key = "av " + std::to_string(ri) + " " + std::to_string(ci) + " " + keyNum(vs);
  auto r = cached<double>(key, [&] {
    SignalGen gen;
    TwoTr b(gen);
    b.mode = TwoTrMode::astable;
    b.astR = ri;
    b.astC = ci;
    b.astVcc = vs;
    b.changed();
    const double len = std::max(12 * 1.38 * kTwoTrAstR[size_t(ri)] * kTwoTrAstC[size_t(ci)], 0.02);
    b.advance(std::round(len * kTick));
    return b.astableFreq().value_or(0.0);
  });
  return *r;
}

double cmrrRef() {
  using namespace sandbox;
  auto r = cached<double>("cmrr false", [] {
    SignalGen gen;
    TwoTr b(gen);
    b.mode = TwoTrMode::diffPair;
    b.tailSource = false;
    b.changed();
    const std::optional<TwoTrGains> g = b.diffGains();
    // A pair that did not solve has no ratio to compare with.
    if (!g || !g->converged || !std::isfinite(g->cmrr)) throw std::runtime_error("diff pair not solved");
    return g->cmrr;
  });
  return *r;
}

PrVerdict astableVerdict(double r, double c, double vs, double f) {
  PrVerdict v;
  v.ru = ohmTxt(true, r) + ", " + farTxt(true, c) + ", " + n(0, true, vs) + " В: модель даёт " + n(0, true, f) + " Гц";
  v.en = ohmTxt(false, r) + ", " + farTxt(false, c) + ", " + n(0, false, vs) + " V: the model gives " +
         n(0, false, f) + " Hz";
  if (std::fabs(f - 700) > 35) {
    v.ru += " — нужно 665…735 Гц.";
    v.en += " — 665…735 Hz is needed.";
  } else {
    v.ok = true;
    v.ru += " — в допуске.";
    v.en += " — within tolerance.";
  }
  return v;
}

sandbox::TrQ ceQ(double bias, double vcc) {
  using namespace sandbox;
  SignalGen gen;
  TrAmp a(gen);
  a.setMode(TrAmpMode::ce);
  a.setVcc(vcc);
  a.setBias(bias);
  a.advance(0);
  if (!a.q) throw std::runtime_error("no Q point");
  return *a.q;
}

std::shared_ptr<const AmpRead> prAmpRead(const std::string &exampleId, const std::string &tag,
                                         const std::function<void(sandbox::TrAmp &)> &prepare) {
  using namespace sandbox;
  return cached<AmpRead>("amp " + exampleId + " " + tag, [&] {
    const auto &presets = scopePresets();
    auto it = presets.find(exampleId);
    if (it == presets.end()) throw std::logic_error("no scope preset for " + exampleId);
    AmpRead out;
    out.gen = std::make_shared<SignalGen>();
    {
      auto scope = std::make_unique<Scope>();
      it->second.apply(*scope, *out.gen);
    }
    out.amp = std::make_shared<TrAmp>(*out.gen);
    TrAmpPreset::preset(*out.amp, exampleId);
    prepare(*out.amp);
    TrAmp &a = *out.amp;
    // The settled circuit, as the panel shows it in a run. A stage with coupling capacitors is
    // followed frame by frame as at ×1 for 1.5 s, ten of their time constants and more: one
    // advance would restart at the end from the bias point of a mean input, which a clipped
    // wave has since moved. The others settle within a period or two.
    const bool coupled = a.mode == TrAmpMode::ce || a.mode == TrAmpMode::follower || a.mode == TrAmpMode::mosfet;
    const int64_t at = coupled ? 108'000'000 : 2'160'000;
    if (coupled)
      for (int64_t t = kFrameTicks; t < at; t += kFrameTicks) a.advance(t);
    a.advance(at);
    if (a.count == 0) throw std::runtime_error("amplifier recorded nothing");
    const double last = a.t0 + static_cast<double>(a.count - 1) * a.dt;
    double hi = -kInf, lo = kInf;
    for (int k = 0; k < 2001; ++k) {
      const double v = a.voltsAt(kProbeOut, last - 144.0 * k);
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    out.outPp = hi - lo;
    out.r = a.analyze(static_cast<double>(at));
    if (!a.q) throw std::runtime_error("no Q point");
    out.q = *a.q;
    return out;
  });
}

double prCeGain(bool bypass) {
  auto r = prAmpRead("tr_ce", std::string("ce ") + (bypass ? "true" : "false"),
                     [bypass](sandbox::TrAmp &a) { a.setBypass(bypass); });
  if (!r->r.gain) throw std::runtime_error("no gain");
  return *r->r.gain;
}

std::pair<double, double> prSchmittTh() {
  auto r = prAmpRead("tr_schmitt", "th", [](sandbox::TrAmp &) {});
  if (!r->r.thUp || !r->r.thDown) throw std::runtime_error("no thresholds");
  return {*r->r.thDown, *r->r.thUp};
}

PrVerdict mmPointCheck(const sandbox::mos_modes::MosBench &bench, sandbox::mos_modes::MmDev device,
                       const std::string &nameRu, const std::string &nameEn, double target) {
  using namespace sandbox::mos_modes;
  if (bench.dev != device)
    return {false, "Выберите на панели прибор «" + nameRu + "» — задание про него.",
            "Pick the \"" + nameEn + "\" device in the panel — the task is about it."};
  if (bench.load)
    return {false, "Выключите линию нагрузки: Vds задаётся ползунком.", "Turn the load line off: Vds is set by the slider."};
  const bool p = device == MmDev::p;
  const double sign = p ? -1 : 1;
  if (std::fabs(bench.vds - 6) > 0.03) {
    const std::string m = p ? "\u2212" : "";
    return {false, "Vds должно быть " + m + "6 В — верните ползунок.", "Vds has to be " + m + "6 V — move the slider back."};
  }
  const double id = bench.idN();
  const MmRegion region = bench.region();
  PrVerdict v;
  v.ru = "Vgs " + n(2, true, sign * bench.vgs) + " В: Id = " + n(2, true, sign * id) + " А";
  v.en = "Vgs " + n(2, false, sign * bench.vgs) + " V: Id = " + n(2, false, sign * id) + " A";
  if (region == MmRegion::saturation) {
    if (std::fabs(id - target) <= 0.05 * target) {
      v.ok = true;
      v.ru += " — насыщение, ток в допуске.";
      v.en += " — saturation, the current is within tolerance.";
    } else {
      auto [ru, en] = off(id, target, 5);
      v.ru += " — ток " + ru + ", чем нужно.";
      v.en += " — the current is " + en + ".";
    }
  } else {
    v.ru += " — точка не в насыщении.";
    v.en += " — the point is not in saturation.";
  }
  return v;
}

}  // namespace practicum
