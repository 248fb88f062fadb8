#include "analog/tr_amp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <numbers>

#include "analog/resolve.h"
#include "analog/solve_small.h"
#include "board/board.h"
#include "board/level_scan.h"
#include "board/scope.h"

namespace sandbox {

using tr_amp::TrNet;

namespace {
std::vector<tr_amp::Cap *> capsOf(const TrNet &N);
}

const char *trAmpModeName(TrAmpMode m) {
  switch (m) {
    case TrAmpMode::ce: return "ce";
    case TrAmpMode::follower: return "follower";
    case TrAmpMode::classB: return "classB";
    case TrAmpMode::classAB: return "classAB";
    case TrAmpMode::mosfet: return "mosfet";
    case TrAmpMode::schmitt: return "schmitt";
  }
  return "?";
}

const char *trAmpRegionName(TrAmpRegion r) {
  switch (r) {
    case TrAmpRegion::cutoff: return "cutoff";
    case TrAmpRegion::active: return "active";
    case TrAmpRegion::saturation: return "saturation";
  }
  return "?";
}

std::optional<BiasRange> biasRange(TrAmpMode m) {
  switch (m) {
    case TrAmpMode::ce: return BiasRange{6800, 15000, 3300};
    case TrAmpMode::follower: return BiasRange{10000, 47000, 2200};
    case TrAmpMode::mosfet: return BiasRange{1e6, 2.2e6, 470e3};
    default: return std::nullopt;
  }
}

double biasOf(const BiasRange &r, double s) { return r.lo * std::pow(r.hi / r.lo, std::clamp(s, 0.0, 1.0)); }

const std::vector<TrProbe> &trAmpProbes(TrAmpMode m) {
  static const std::vector<TrProbe> ce{
      {200, "in", "IN"}, {201, "b", "B"}, {202, "c", "C"}, {203, "e", "E"}, {204, "out", "OUT"}};
  static const std::vector<TrProbe> follower{{200, "in", "IN"}, {201, "b", "B"}, {203, "e", "E"}, {204, "out", "OUT"}};
  static const std::vector<TrProbe> classB{{200, "in", "IN"}, {204, "out", "OUT"}};
  static const std::vector<TrProbe> classAB{
      {200, "in", "IN"}, {201, "bn", "B+"}, {205, "bp", "B−"}, {204, "out", "OUT"}};
  static const std::vector<TrProbe> mosfet{
      {200, "in", "IN"}, {201, "g", "G"}, {202, "d", "D"}, {203, "s", "S"}, {204, "out", "OUT"}};
  static const std::vector<TrProbe> schmitt{{200, "in", "IN"}, {206, "c1", "C1"}, {203, "e", "E"}, {204, "out", "OUT"}};
  switch (m) {
    case TrAmpMode::ce: return ce;
    case TrAmpMode::follower: return follower;
    case TrAmpMode::classB: return classB;
    case TrAmpMode::classAB: return classAB;
    case TrAmpMode::mosfet: return mosfet;
    case TrAmpMode::schmitt: return schmitt;
  }
  return ce;
}

TrAmp::TrAmp(SignalGen &g) : gen(g) {}

// ---------------------------------------------------------------------------
// Settings

void TrAmp::setMode(TrAmpMode m) {
  mode = m;
  changed();
}
void TrAmp::setVcc(double v) {
  vcc = v;
  changed();
}
void TrAmp::setAtt(double a) {
  att = a;
  changed();
}
void TrAmp::setBypass(bool b) {
  bypass = b;
  changed();
}
void TrAmp::setHeavyLoad(bool h) {
  heavyLoad = h;
  changed();
}

double TrAmp::bias() const {
  const auto r = biasRange(mode);
  if (!r) return 0;
  if (auto it = biasByMode.find(mode); it != biasByMode.end()) return it->second;
  return std::log(r->def / r->lo) / std::log(r->hi / r->lo);
}

void TrAmp::setBias(double value) {
  biasByMode[mode] = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  changed();
}

std::optional<double> TrAmp::r2() const {
  const auto r = biasRange(mode);
  if (!r) return std::nullopt;
  // The default setting is def itself; the formula gives it only up to rounding.
  auto it = biasByMode.find(mode);
  if (it == biasByMode.end()) return r->def;
  return biasOf(*r, it->second);
}

double TrAmp::rLoad() const {
  const bool pushPull = mode == TrAmpMode::classB || mode == TrAmpMode::classAB;
  if (pushPull) return heavyLoad ? 100 : 1000;
  return heavyLoad ? 1000 : 100000;
}

void TrAmp::defaults() {
  mode = TrAmpMode::ce;
  vcc = 9;
  bypass = true;
  heavyLoad = false;
  att = 0.1;
  biasByMode.clear();
  changed();
}

double TrAmp::quiescent() const {
  if (!q || (mode != TrAmpMode::classB && mode != TrAmpMode::classAB)) return 0;
  return q->ic;
}

// ---------------------------------------------------------------------------
// Source and signature

TrAmp::GenKey TrAmp::genSig() const {
  const GenChannel &c = gen.channels[0];
  return {c.on ? 1.0 : 0.0,
          static_cast<double>(c.wave),
          c.freq,
          c.amp,
          c.offset,
          c.highZ ? 1.0 : 0.0,
          static_cast<double>(c.mode),
          c.duty,
          c.symmetry,
          c.width,
          c.phase,
          c.phaseOffset,
          static_cast<double>(c.modType),
          c.amDepth,
          c.modFreq};
}

bool TrAmp::sigSame() const {
  // The pin input asks this for every probe of a timer's scan: the fields are compared
  // in place, as the bytes of genSig() would be, without building the key.
  const GenChannel &c = gen.channels[0];
  auto same = [this](size_t i, double x) { return std::bit_cast<uint64_t>(sig[i]) == std::bit_cast<uint64_t>(x); };
  return same(0, c.on ? 1.0 : 0.0) && same(1, static_cast<double>(c.wave)) && same(2, c.freq) && same(3, c.amp) &&
         same(4, c.offset) && same(5, c.highZ ? 1.0 : 0.0) && same(6, static_cast<double>(c.mode)) &&
         same(7, c.duty) && same(8, c.symmetry) && same(9, c.width) && same(10, c.phase) &&
         same(11, c.phaseOffset) && same(12, static_cast<double>(c.modType)) && same(13, c.amDepth) &&
         same(14, c.modFreq);
}

double TrAmp::srcMean() const {
  const GenChannel &c = gen.channels[0];
  if (!c.on) return 0;
  return c.offset * att * (c.highZ ? 1.0 : 2.0);
}

double TrAmp::srcAt(double t) const {
  if (settling || held_) return mean;
  const GenChannel &c = gen.channels[0];
  if (!c.on) return 0;
  // A step asks twice for its own time (its start, then the net's source).
  if (t == srcMemoT_) return srcMemoV_;
  // Between bursts the source holds its idle level: one voltage through the stretch
  // the generator vouches for, while the burst's own settings stay.
  if (t >= idle_.from && t <= idle_.to && idle_.same(c, att)) return idle_.v;
  srcMemoT_ = t;
  srcMemoV_ = c.openVolts(t) * att;
  if (c.mode == GenMode::burst && c.burstType != BurstType::gated && c.burstSource == BurstSource::internal &&
      t == std::floor(t) && t < 4e15) {
    const auto tk = static_cast<int64_t>(t);
    if (const int64_t end = c.levelHoldsThrough(tk); end > tk) idle_ = {t, static_cast<double>(end), srcMemoV_, c, att};
  }
  return srcMemoV_;
}

// ---------------------------------------------------------------------------
// The circuits

std::unique_ptr<TrNet> TrAmp::build() {
  auto n = std::make_unique<TrNet>();
  TrNet &N = *n;
  N.fix("src", [this](double t) { return srcAt(t); });
  const double vccNow = vcc;
  N.fix("vcc", [vccNow](double) { return vccNow; });
  N.res("src", "in", 50);
  const double rl = rLoad();
  const double r2v = r2().value_or(0);
  bjt_ = nullptr;
  mos_ = nullptr;
  loopB_ = {-1, -1};
  switch (mode) {
    case TrAmpMode::ce:
      N.cap("in", "b", 10e-6);
      N.res("vcc", "b", 33e3);
      N.res("b", "gnd", r2v);
      N.res("vcc", "c", 2.2e3);
      bjt_ = &N.bjt("c", "b", "e");
      N.res("e", "e2", 47);
      N.res("e2", "gnd", 430);
      if (bypass) N.cap("e2", "gnd", 100e-6);
      N.cap("c", "out", 10e-6);
      N.res("out", "gnd", rl);
      break;
    case TrAmpMode::follower:
      N.cap("in", "b", 10e-6);
      N.res("vcc", "b", 10e3);
      N.res("b", "gnd", r2v);
      bjt_ = &N.bjt("vcc", "b", "e");
      N.res("e", "gnd", 1e3);
      N.cap("e", "out", 10e-6);
      N.res("out", "gnd", rl);
      break;
    case TrAmpMode::classB:
      N.fix("vee", [vccNow](double) { return -vccNow; });
      bjt_ = &N.bjt("vcc", "in", "out");
      N.bjt("vee", "in", "out", true);
      N.res("out", "gnd", rl);
      break;
    case TrAmpMode::classAB:
      N.fix("vee", [vccNow](double) { return -vccNow; });
      N.res("vcc", "bn", 4.7e3);
      N.diode("bn", "in");
      N.diode("in", "bp");
      N.res("bp", "vee", 4.7e3);
      bjt_ = &N.bjt("vcc", "bn", "en");
      N.bjt("vee", "bp", "ep", true);
      N.res("en", "out", 10);
      N.res("ep", "out", 10);
      N.res("out", "gnd", rl);
      break;
    case TrAmpMode::mosfet:
      N.cap("in", "g", 10e-6);
      N.res("vcc", "g", 1.5e6);
      N.res("g", "gnd", r2v);
      N.res("vcc", "d", 1e3);
      mos_ = &N.nmos();
      N.res("s", "gnd", 270);
      if (bypass) N.cap("s", "gnd", 100e-6);
      N.cap("d", "out", 10e-6);
      N.res("out", "gnd", rl);
      break;
    case TrAmpMode::schmitt:
      N.res("in", "b1", 1e3);
      N.res("vcc", "c1", 4.7e3);
      bjt_ = &N.bjt("c1", "b1", "e");
      loopB_ = {N.node("b1"), N.node("b2")};
      loopE_ = N.node("e");
      N.res("c1", "b2", 10e3);
      N.res("b2", "gnd", 10e3);
      N.res("vcc", "out", 4.7e3);
      N.bjt("out", "b2", "e");
      N.res("e", "gnd", 330);
      for (const char *k : {"b1", "c1", "b2", "out", "e"}) N.cap(k, "gnd", 1e-9);
      // A switch is regenerative: over a step of microseconds its equation has several roots,
      // and a limited Newton that wanders long lands on whichever its start leads to (a
      // period's record and the next one's 34 mV apart at the switching sample). Halving
      // such a step solves it alike from any start.
      N.limitedPasses = kSwitchLimited;
      break;
  }
  N.finish();
  return n;
}

TrQ TrAmp::makeQ() const {
  TrQ out;
  if (mode == TrAmpMode::mosfet) {
    if (!mos_) return out;
    const double id = mos_->id;
    const double gm = id > 0 ? std::sqrt(0.08 * id) : 0.0;
    out.ic = id;
    out.vce = mos_->vds;
    out.vbe = mos_->vgs;
    if (mos_->vgs > 2)
      out.region = mos_->vds >= mos_->vgs - 2 ? TrAmpRegion::active : TrAmpRegion::saturation;
    else
      out.region = TrAmpRegion::cutoff;
    if (id > 1e-6) {
      const double rd = rLoad() * 1000 / (rLoad() + 1000);
      const double rs = bypass ? 0.0 : 270.0;
      out.gain = -gm * rd / (1 + gm * rs);
    }
    out.rOut = 1000;
    return out;
  }
  if (!bjt_) return out;
  const tr_amp::TrBjt &t = *bjt_;
  const double ie = t.ic + t.ib;
  const double re = ie > 1e-9 ? 0.02585 / ie : INFINITY;
  auto par = [](double x, double y) { return x * y / (x + y); };
  std::optional<double> gain, rOut;
  if (mode == TrAmpMode::ce) {
    gain = -par(rLoad(), 2200) / (re + 47 + (bypass ? 0.0 : 430.0));
    rOut = 2200;
  } else if (mode == TrAmpMode::follower) {
    const double reL = par(rLoad(), 1000);
    const double rb = par(par(r2().value_or(0), 10000), 50);
    gain = reL / (re + reL);
    rOut = par(re + rb / 201, 1000);
  }
  const bool on = t.vbe >= 0.45 && t.ic >= 1e-6;
  if (!on || t.vbe - t.vce > 0.45) gain.reset();
  out.ic = t.ic;
  out.vce = t.vce;
  out.vbe = t.vbe;
  out.region = on ? (t.vbe - t.vce > 0.45 ? TrAmpRegion::saturation : TrAmpRegion::active) : TrAmpRegion::cutoff;
  out.gain = gain;
  out.rOut = rOut;
  return out;
}

// ---------------------------------------------------------------------------
// Run cycle

bool TrAmp::runsOn() const {
  // A settling under way goes on while the source it settles to stays.
  return net && !dirty && (count > 0 || (settle_ && sameSource(settleGen_, gen.channels[0]))) && sigSame();
}

void TrAmp::advance(int64_t tick) {
  fitScreen();
  advanceIf(static_cast<double>(tick), runsOn());
}

TrAmp::Onward TrAmp::onward(double t, bool same) const {
  if (same) {
    const double last = sampleAt(count - 1);
    // A jump no longer than the last restart's window costs no more run on than restarted,
    // and a window wider than 60,000 steps (a wide screen) runs up in pieces without
    // starting again.
    if (t >= last - 2 * dt && (t - last) / dt <= std::max(60000.0, windowSteps_)) return Onward::run;
    // The timers scan PA0 ahead of the board and back again, so the board's present
    // time often lies behind the newest sample: a time the record still holds needs
    // nothing. Only a time before it (a board reset) starts afresh.
    if (t < last && t >= sampleAt(std::max<int64_t>(count - ringLen_, 0))) return Onward::none;
  }
  return Onward::restart;
}

bool TrAmp::restartDue(double t) const {
  return onward(t, runsOn()) == Onward::restart;
}

void TrAmp::advanceIf(double t, bool same) {
  switch (onward(t, same)) {
    case Onward::run: run(std::min(t, reach)); return;
    case Onward::none: return;
    case Onward::restart: restart(t); return;
  }
}

void TrAmp::restart(double t) {
  // The same settings, only far on: a frame that outran the record (×10 at a fine step).
  const bool farOn = net && !dirty && count > 0 && sigSame();
  // The settled orbit a long period's settling kept serves restarts on the same settings.
  if (!farOn) orbit_ = {};
  // Noise never repeats: on the same settings, its capacitors go on from where the record
  // left them (their noise-driven wander and a clipped stage's pump), carried over the gap.
  keepStartMark();
  noise_.from.clear();
  noise_.fromT = NAN;
  if (farOn && noiseCarried() && next_ == count) {
    for (tr_amp::Cap *cap : capsOf(*net)) noise_.from.push_back(cap->vPrev);
    noise_.fromT = sampleAt(count - 1);
  }
  ++restarts;
  dirty = false;
  sig = genSig();
  // The old net goes first, and with it the transistors the bench pointed at, and a settling
  // still under way on it. A carry it cut short leaves no mark: the next settling carries again.
  settle_ = {};
  inCarry_ = false;
  settleEnd_ = NAN;
  rec_.clear();
  bjt_ = nullptr;
  mos_ = nullptr;
  net.reset();
  net = build();
  srcIdx_ = -1;
  srcMemoT_ = NAN;
  idle_ = {};
  // The rings keep their memory from one restart to the next: a fresh megabyte costs a
  // page fault every 4 KB, more than the window's whole run at a coarse step. The probes
  // the new mode has not go.
  const auto &table = trAmpProbes(mode);
  for (auto it = rings.begin(); it != rings.end();)
    it = std::any_of(table.begin(), table.end(), [&](const TrProbe &p) { return p.id == it->first; }) ? std::next(it)
                                                                                                    : rings.erase(it);
  ringOf_.fill(nullptr);
  outRing_ = nullptr;
  probeNode.clear();
  const GenChannel &c = gen.channels[0];
  // Above the bandwidth the record could not show the waveform: the circuit sits at its
  // DC point, and the readouts say why.
  held_ = aboveBandwidth();
  const double period = c.on ? c.periodT() : 72000.0;
  dt = fineStep();
  // The timers search PA0 up to their look-ahead beyond the board's time: the record
  // reaches that far back from its newest sample and half again, so that the board's own
  // time stays in it.
  // It also holds the scope's screen where that is wider (a wide time base under noise's
  // fine step), up to kRingMost samples, and the window fills it: a restart then shows what
  // the run from Run holds, not its oldest sample held flat where its window ends.
  ringLen_ = ringWanted();
  for (const TrProbe &p : table) {
    probeNode[p.id] = net->idx(p.node);
    rings[p.id].assign(static_cast<size_t>(ringLen_), 0.0);
  }
  side_.assign(static_cast<size_t>(ringLen_), 0);
  runFrom_.assign(static_cast<size_t>(ringLen_), 0);
  // Written with each sample before any read: no fill.
  for (auto &k : keepFrom_) k.resize(static_cast<size_t>(ringLen_));
  for (auto &k : sideAt_) k.resize(static_cast<size_t>(ringLen_));
  pointRings();

  double w = std::max({6 * period, scope ? 14 * scope->divT() : 72000.0, 360000.0});
  w = std::min(w, static_cast<double>(ringLen_ - 2) * dt);
  // The trigger's thresholds are read over the last kRingLen samples, which a run from Run
  // holds once that far on. Where the input changes from period to period (a modulation, a
  // sweep, bursts) it crosses at other levels over a shorter span: the window holds them,
  // and a period before them, where the trigger leaves the DC point of a mean input (a
  // branch the run from Run may not be on).
  if (mode == TrAmpMode::schmitt && c.on && c.mode != GenMode::cont)
    w = std::max(w, static_cast<double>(kRingLen - 1) * dt + period);
  // On the run's own grid, so that a restart reads the source where a run from Run does; the
  // grid is the wave's, so that the record and every figure read off it are the same whatever
  // the wave's phase (the Freq keys move it).
  gridA = held_ ? 0.0 : waveAnchor(c, dt);
  gridK0 = static_cast<int64_t>(std::max(0.0, std::floor((t - w - gridA) / dt + 1e-9)));
  t0 = sampleAt(0);
  windowSteps_ = (t - t0) / dt;
  count = 0;

  settling = true;
  mean = srcMean();
  const int64_t passesBefore = net->passes;
  dcOk = net->dc(t0);
  if (!dcOk) dcOk = dcFromRest(t0);
  if (!dcOk) ++dcFailed;
  passes += net->passes - passesBefore;
  q = makeQ();
  dcV.clear();
  for (const TrProbe &p : table) dcV[p.id] = net->at(p.node);
  if (!dcOk) {
    // The voltages a failed solve reached are no operating point: no figure shows them,
    // and the readouts leave the first sample out.
    for (auto &[id, v] : dcV) v = NAN;
    q->ic = q->vce = q->vbe = NAN;
    q->gain.reset();
    q->rOut.reset();
  }
  validFrom = dcOk ? 0 : 1;
  settling = false;
  // Past the run's start a run from Run has long left the bias point of a mean input: its
  // coupling capacitors have settled to the wave, which a clipped one pumps away from that
  // point. The window starts from that settled state.
  // A paced record runs the settling up in pieces, as it does the window after it.
  settleLeft_ = settleOver_ = 0;
  settleGen_ = c;
  recSettings_ = {};
  static_cast<RecKey &>(recSettings_) = RecKey::of(*this);
  recSettings_.k = 0;
  if (gridK0 > 0 && dcOk) settle_ = settlePeriodic();
  if (!settle_) firstSample();
  run(std::min(t, reach));
}

int64_t TrAmp::ringWanted() const {
  const double screen = scope ? 14 * scope->divT() : 0.0;
  int64_t len = kRingLen;
  while (static_cast<double>(len) * dt < 1.5 * kLookAhead ||
         (static_cast<double>(len - 2) * dt < screen && len < kRingMost))
    len *= 2;
  return len;
}

void TrAmp::pointRings() {
  rec_.clear();
  for (const TrProbe &p : trAmpProbes(mode)) rec_.emplace_back(probeNode[p.id], rings[p.id].data());
  ringOf_.fill(nullptr);
  for (const auto &[id, ring] : rings)
    if (id >= kProbeIn && id < kProbeIn + static_cast<int>(ringOf_.size())) ringOf_[static_cast<size_t>(id - kProbeIn)] = &ring;
  outRing_ = nullptr;
  if (auto it = rings.find(kProbeOut); it != rings.end()) outRing_ = &it->second;
}

void TrAmp::fitScreen() {
  // A wider time base turned mid-run: the record grows to hold the screen from now on, as
  // a restart's would, keeping every sample it holds (none is lost or moved in time).
  if (!net || rings.empty()) return;
  const int64_t want = ringWanted();
  if (want <= ringLen_) return;
  const int64_t old = ringLen_;
  const int64_t lo = std::max<int64_t>(count - old, 0);
  auto regrow = [&](auto &ring) {
    std::remove_reference_t<decltype(ring)> grown(static_cast<size_t>(want));
    for (int64_t k = lo; k < count; ++k) grown[static_cast<size_t>(k & (want - 1))] = ring[static_cast<size_t>(k & (old - 1))];
    ring.swap(grown);
  };
  for (auto &[id, ring] : rings) regrow(ring);
  regrow(side_);
  regrow(runFrom_);
  for (auto &k : keepFrom_) regrow(k);
  for (auto &k : sideAt_) regrow(k);
  ringLen_ = want;
  pointRings();
}

bool TrAmp::settleOn(double &t) {
  if (settle_ && nextSampleT() <= t) {
    // A piece of a paced run-up takes as many steps as it reaches samples; a run not paced,
    // all of them.
    int64_t budget = std::numeric_limits<int64_t>::max();
    if (paced()) budget = std::max<int64_t>(1, static_cast<int64_t>(std::min((t - nextSampleT()) / dt, 1e15)));
    while (settle_ && budget > 0) {
      settle_.resume();
      --budget;
      if (settleLeft_ > 0) --settleLeft_;
    }
    if (settle_ && settleLeft_ == 0) ++settleOver_;
    // The window's samples take what the piece has left.
    if (paced()) t = std::min(t, sampleAt(budget));
  }
  if (settle_) return false;
  settle_ = {};
  firstSample();
  return true;
}

void TrAmp::firstSample() {
  const GenChannel &c = gen.channels[0];
  havePrev_ = 0;
  // A source that repeats every whole number of samples, into a net whose only memory is
  // its capacitors' last voltages: once a period repeats the one before, so do the rest.
  copy_.reset(0, 0);
  srcCache_.clear();
  blockLen_ = 8;
  blockPause_ = 0;
  periodPause_ = chordPause_ = 0;
  keptTries_ = keptMisses_ = keptOffUntil_ = 0;
  bool capsOnly = true;
  for (tr_amp::Dyn *d : net->dyns) capsOnly &= dynamic_cast<tr_amp::Cap *>(d) != nullptr;
  const int64_t perSteps = copyPer();
  if (!plainSteps && capsOnly && perSteps > 0) {
    copy_.reset(perSteps, net->v.size(), 3, 3, 2 * kBlock);
    srcNode_ = static_cast<size_t>(net->idx("src"));
    srcCache_.assign(static_cast<size_t>(copy_.per()), NAN);
    srcGen_ = c;
    fixedAt_.clear();
    fixedNode_.clear();
    for (const auto &[k, fn] : net->fixed) {
      if (static_cast<size_t>(k) == srcNode_) srcFixed_ = fixedAt_.size();
      fixedAt_.push_back(fn(t0));
      fixedNode_.push_back(static_cast<size_t>(k));
    }
    phaseK_ = -2;
    if (mode != TrAmpMode::schmitt) {
      net->keepSlots(static_cast<int>(copy_.per()));
      slotAt_.assign(static_cast<size_t>(copy_.per()), -kSlotAge);
    }
  }
  startMap();
  startJumps();
  record(0);
  count = next_ = 1;
  pinState.reset();
  pinT_ = 0;
}

int64_t TrAmp::copyPer() const {
  const GenChannel &c = gen.channels[0];
  // A held source repeats every sample.
  const double repeat = repeatT(c);
  const double perSteps = held_ ? 1.0 : repeat / dt;
  if (!c.on || !(held_ || repeat > 0) || std::fabs(perSteps - std::round(perSteps)) >= 1e-9 || perSteps < 1 ||
      perSteps > kMaxRepeat)
    return 0;
  return std::llround(perSteps);
}

namespace {

// The net's capacitors, its slow states; none where another element also keeps a state.
std::vector<tr_amp::Cap *> capsOf(const TrNet &N) {
  std::vector<tr_amp::Cap *> caps;
  for (tr_amp::Dyn *d : N.dyns) {
    auto *cap = dynamic_cast<tr_amp::Cap *>(d);
    if (!cap) return {};
    caps.push_back(cap);
  }
  return caps;
}

// Broyden's update of the period map's derivative J after the step s moved the miss from
// Fold to F: (J + (ΔF − J·s)·sᵀ / sᵀs)·s = ΔF.
void broyden(std::vector<double> &J, const std::vector<double> &s, const std::vector<double> &F,
             const std::vector<double> &Fold) {
  const size_t n = s.size();
  double ss = 0;
  for (size_t k = 0; k < n; ++k) ss += s[k] * s[k];
  if (ss > 0)
    for (size_t r = 0; r < n; ++r) {
      double js = 0;
      for (size_t k = 0; k < n; ++k) js += J[r * n + k] * s[k];
      const double u = (F[r] - Fold[r] - js) / ss;
      for (size_t k = 0; k < n; ++k) J[r * n + k] += u * s[k];
    }
}

// Newton's step dx taken as s, no longer than the supply: a clipped stage's capacitors may be
// volts from the bias point's.
void stepWithin(double vcc, const std::vector<double> &dx, std::vector<double> &s, std::vector<double> &x) {
  double most = 0;
  for (double e : dx) most = std::max(most, std::fabs(e));
  const double scale = most > vcc ? vcc / most : 1.0;
  for (size_t i = 0; i < x.size(); ++i) {
    s[i] = scale * dx[i];
    x[i] += s[i];
  }
}

}  // namespace

SteppedWork TrAmp::settlePeriodic() {
  const GenChannel &c = gen.channels[0];
  if (held_ || !c.on || plainStart) co_return;
  if (mode != TrAmpMode::ce && mode != TrAmpMode::follower && mode != TrAmpMode::mosfet) co_return;
  if (noiseCarried()) {
    for (SteppedWork w = settleNoise(); w; w.resume()) co_yield 0;
    co_return;
  }
  if (!inCarry_) {
    bool done = false;
    for (SteppedWork w = carryStart(done); w; w.resume()) co_yield 0;
    if (done) co_return;
  }
  const double repeat = repeatT(c);
  const double perSteps = repeat / dt;
  if (!(repeat > 0) || std::fabs(perSteps - std::round(perSteps)) > 1e-9 || perSteps < 1 || perSteps > kMostSettlePer) {
    for (SteppedWork w = settleLong(); w; w.resume()) co_yield 0;
    co_return;
  }
  const auto per = static_cast<int64_t>(std::round(perSteps));
  const double a = (std::isnan(settleEnd_) ? t0 : settleEnd_) - static_cast<double>(per) * dt;
  // Not before the run from Run's start.
  if (a < gridA - dt / 2) co_return;
  TrNet &N = *net;
  const std::vector<tr_amp::Cap *> caps = capsOf(N);
  const size_t n = caps.size();
  if (n == 0) co_return;
  // Expected: a period, the derivative's, and two periods more.
  settleLeft_ = static_cast<int64_t>(n + 3) * per;
  const int64_t passesBefore = N.passes, upBefore = N.givenUp;
  // One period of the wave from the capacitors' voltages x, ending at t0: their voltages
  // then, the net left there. The period ends where it began in the wave, so the last
  // solution is a fair start for the next.
  std::vector<double> vStart = N.v;
  auto from = [&](const std::vector<double> &x) {
    for (size_t i = 0; i < n; ++i) caps[i]->vPrev = caps[i]->vPrev2 = caps[i]->vHist = x[i];
    N.v = vStart;
  };
  auto reached = [&](std::vector<double> &y) {
    y.resize(n);
    for (size_t i = 0; i < n; ++i) y[i] = caps[i]->vPrev;
  };
  // Newton on x = period(x). The slow capacitors hardly move in a period, so the plain
  // iteration would take thousands; their few voltages make the derivative cheap. It is
  // taken by differences, then carried on by Broyden's update from each step's own change:
  // a run of a period per step, where a derivative afresh costs n more. A step the update
  // leads astray (a clipped stage's pump) goes back to the best point and takes the
  // derivative afresh there.
  std::vector<double> x(n), y, yp, F(n), Fold(n), best, bestEnd, bestF, sx(n);
  for (size_t i = 0; i < n; ++i) x[i] = caps[i]->vPrev;
  double bestMiss = INFINITY;
  std::vector<double> J(n * n), dx(n);
  bool haveJ = false, fresh = false;
  // Whether the net stands where the run from `best` left it.
  bool atBest = false;
  for (int it = 0; it < 2 * kSettleIters; ++it) {
    from(x);
    for (SteppedWork w = plainPeriod(a, per); w; w.resume()) co_yield 0;
    reached(y);
    std::vector<double> vEnd = N.v;
    double miss = 0;
    for (size_t i = 0; i < n; ++i) {
      F[i] = y[i] - x[i];
      miss = std::max(miss, std::fabs(F[i]));
    }
    if (miss < bestMiss) {
      bestMiss = miss;
      best = x;
      bestEnd = vEnd;
      bestF = F;
      atBest = true;
      if (miss < kSettleMiss) break;
    } else {
      atBest = false;
      if (fresh) break;
      x = best;
      F = bestF;
      vEnd = bestEnd;
      haveJ = false;
    }
    vStart = vEnd;
    if (haveJ) {
      broyden(J, sx, F, Fold);
      fresh = false;
    } else {
      for (size_t j = 0; j < n; ++j) {
        std::vector<double> xp = x;
        const double d = 1e-4;
        xp[j] += d;
        from(xp);
        for (SteppedWork w = plainPeriod(a, per); w; w.resume()) co_yield 0;
        reached(yp);
        for (size_t i = 0; i < n; ++i) J[i * n + j] = (yp[i] - x[i] - F[i]) / d - (i == j ? 1.0 : 0.0);
      }
      haveJ = fresh = true;
      atBest = false;
    }
    // (Φ' − 1) dx = −F.
    for (size_t i = 0; i < n; ++i) dx[i] = -F[i];
    if (!solveSmall(J, dx, 1e-14)) break;
    stepWithin(vcc, dx, sx, x);
    Fold = F;
  }
  // The best start found, carried over its period to t0, unless the net is already there.
  if (!atBest) {
    vStart = bestEnd;
    from(best);
    for (SteppedWork w = plainPeriod(a, per); w; w.resume()) co_yield 0;
  }
  passes += N.passes - passesBefore;
  stepsGivenUp += N.givenUp - upBefore;
  ++settled;
}

TrAmp::RecKey TrAmp::RecKey::of(const TrAmp &amp) {
  RecKey k;
  k.mode = amp.mode;
  k.vcc = amp.vcc;
  k.bypass = amp.bypass;
  k.heavyLoad = amp.heavyLoad;
  k.att = amp.att;
  k.r2 = amp.r2();
  k.dt = amp.dt;
  k.gen = amp.gen.channels[0];
  return k;
}

bool TrAmp::RecKey::same(const TrAmp &amp) const { return same(of(amp)); }

bool TrAmp::RecKey::same(const RecKey &o) const {
  return mode == o.mode && vcc == o.vcc && bypass == o.bypass && heavyLoad == o.heavyLoad && att == o.att && r2 == o.r2 &&
         dt == o.dt && sameSource(gen, o.gen);
}

void TrAmp::keepStartMark() {
  // The last shown sample's whole solution: in the period history where the record keeps
  // one (solved ahead no further than it holds), else the net itself where nothing was
  // solved ahead. Not while a settling is under way, nor on a source held at its mean.
  if (!net || count < 2 || settle_ || held_ || recSettings_.k != 0) return;
  std::vector<double> v;
  if (copy_.per() > 0 && next_ - count < copy_.per()) {
    const double *h = copy_.at(count - 1);
    v.assign(h, h + net->v.size());
  } else if (copy_.per() == 0 && next_ == count) {
    v = net->v;
  } else {
    return;
  }
  const double k = static_cast<double>(gridK0 + count - 1);
  // On the settings the record ran on, which an edit may have changed since.
  StartMark m = recSettings_;
  m.k = std::llround(k);
  m.v = std::move(v);
  // One mark per settings: the later replaces the earlier.
  for (auto it = startMarks_.begin(); it != startMarks_.end();) {
    const StartMark &o = *it;
    it = o.same(m) ? startMarks_.erase(it) : std::next(it);
  }
  startMarks_.insert(startMarks_.begin(), std::move(m));
  if (startMarks_.size() > kStartMarks) startMarks_.pop_back();
}

SteppedWork TrAmp::carryStart(bool &done) {
  TrNet &N = *net;
  const std::vector<tr_amp::Cap *> caps = capsOf(N);
  const size_t n = caps.size();
  if (n == 0) co_return;
  const int64_t K0 = gridK0;
  // The latest known state at or before t0: a mark on these settings, or the DC point at
  // the grid's start, where the run from Run starts.
  int64_t kFrom = 0;
  std::vector<double> vFrom = N.v;
  for (const StartMark &m : startMarks_)
    if (m.same(*this) && m.k <= K0 && m.k > kFrom && m.v.size() == N.v.size()) {
      kFrom = m.k;
      vFrom = m.v;
    }
  const int64_t K = K0 - kFrom;
  if (K <= 0) co_return;
  const int64_t passesBefore = N.passes, upBefore = N.givenUp;
  auto load = [&](const std::vector<double> &v) {
    N.v = v;
    for (tr_amp::Cap *cap : caps)
      cap->vPrev = cap->vPrev2 = cap->vHist = v[static_cast<size_t>(cap->a)] - v[static_cast<size_t>(cap->b)];
  };
  auto capsNow = [&](std::vector<double> &y) {
    y.resize(n);
    for (size_t i = 0; i < n; ++i) y[i] = caps[i]->vPrev;
  };
  const GenChannel &c = gen.channels[0];
  // The short repeat where there is one, else the slow one (a burst's, a sweep's, a slow
  // modulation's): past kCarryMost steps either is carried by its period map.
  double repeat = repeatT(c), perSteps = repeat / dt;
  if (!(repeat > 0) || perSteps > kMostSettlePer) {
    repeat = slowRepeatT(c);
    perSteps = repeat / dt;
  }
  const bool periodic = repeat > 0 && std::fabs(perSteps - std::round(perSteps)) < 1e-9 && perSteps >= 1 &&
                        perSteps <= kMostSettleLong;
  const int64_t per = periodic ? std::llround(perSteps) : 0;
  SettleRun run;
  // The whole gap by the record's steps, where that costs no more than a settling would.
  if (K <= kCarryMost && (!periodic || per > kMostSettlePer || K <= static_cast<int64_t>(2 * n + 4) * per)) {
    settleLeft_ = K;
    load(vFrom);
    for (SteppedWork w = settleRun(run, gridA, kFrom, K0); w; w.resume()) co_yield 0;
    passes += N.passes - passesBefore;
    stepsGivenUp += N.givenUp - upBefore;
    ++settled;
    done = true;
    co_return;
  }
  if (!periodic) co_return;
  // The orbit at T = t0 − dt, its period map's derivative there, and the known state
  // carried to T's phase, then on a period at a time until it is near the orbit.
  const double T = sampleAt(-1);
  const std::vector<double> vDc = N.v;
  inCarry_ = true;
  settleEnd_ = T;
  const int64_t settledBefore = settled;
  for (SteppedWork w = settlePeriodic(); w; w.resume()) co_yield 0;
  inCarry_ = false;
  settleEnd_ = NAN;
  if (settled == settledBefore) {
    N.v = vDc;
    co_return;
  }
  std::vector<double> xs, y;
  capsNow(xs);
  const std::vector<double> vs = N.v;
  const double a = T - static_cast<double>(per) * dt;
  std::vector<double> J(n * n);
  const double d = 1e-4;
  const bool slow = per > kMostSettlePer;
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = 0; i < n; ++i) caps[i]->vPrev = caps[i]->vPrev2 = caps[i]->vHist = xs[i] + (i == j ? d : 0.0);
    N.v = vs;
    if (slow)
      for (SteppedWork w = settleRun(run, a, 0, per); w; w.resume()) co_yield 0;
    else
      for (SteppedWork w = plainPeriod(a, per); w; w.resume()) co_yield 0;
    capsNow(y);
    for (size_t i = 0; i < n; ++i) J[i * n + j] = (y[i] - xs[i]) / d;
  }
  const int64_t KT = K - 1;
  int64_t m = KT / per;
  const int64_t r = KT - m * per;
  load(vFrom);
  int64_t k = kFrom;
  int64_t budget = kCarryMost;
  for (SteppedWork w = settleRun(run, gridA, k, k + r); w; w.resume()) co_yield 0;
  k += r;
  budget -= r;
  // The deviation from the orbit; the line carries it on once it is under kCarryLinear, or
  // once what a period's run leaves off the line, taken for each period left, stays under
  // kCarryMiss (the deviation shrinking, so is that miss). Between runs the line learns each
  // run's own move (Broyden's update): the slow capacitor's decay is the deviation's.
  std::vector<double> eOld, eNew, zero(n, 0.0);
  auto dev = [&](std::vector<double> &e) {
    capsNow(y);
    e.resize(n);
    double most = 0;
    for (size_t i = 0; i < n; ++i) {
      e[i] = y[i] - xs[i];
      most = std::max(most, std::fabs(e[i]));
    }
    return most;
  };
  double dOld = dev(eOld);
  bool linear = dOld <= kCarryLinear;
  // A long period's orbit is found to a few µV (kSettleLongMiss), which the deviation's line
  // takes as a standing miss that never shrinks: its few runs never bring it under kCarryMiss.
  // The moves from period to period leave that offset out (e' − e = Jm·(e − e_before)): that
  // line, once it holds over two periods, leads to the orbit the run itself tends to.
  std::vector<double> Jm = J, move, moveNew(n), mv(n);
  bool byMoves = false, movesHeld = false;
  while (m > 0 && budget >= per && !linear) {
    for (SteppedWork w = settleRun(run, gridA, k, k + per); w; w.resume()) co_yield 0;
    k += per;
    budget -= per;
    --m;
    const double dNew = dev(eNew);
    double miss = 0;
    for (size_t i = 0; i < n; ++i) {
      double je = 0;
      for (size_t q = 0; q < n; ++q) je += J[i * n + q] * eOld[q];
      miss = std::max(miss, std::fabs(eNew[i] - je));
    }
    for (size_t i = 0; i < n; ++i) moveNew[i] = eNew[i] - eOld[i];
    double moveMiss = INFINITY;
    if (!move.empty()) {
      moveMiss = 0;
      for (size_t i = 0; i < n; ++i) {
        double jd = 0;
        for (size_t q = 0; q < n; ++q) jd += Jm[i * n + q] * move[q];
        moveMiss = std::max(moveMiss, std::fabs(moveNew[i] - jd));
      }
    }
    linear = dNew <= kCarryLinear || (dNew <= dOld && miss * static_cast<double>(m) <= kCarryMiss);
    const bool moveHolds = slow && dNew <= dOld && moveMiss * static_cast<double>(m) <= kCarryMiss;
    if (!linear && moveHolds && movesHeld) linear = byMoves = true;
    movesHeld = moveHolds;
    if (!linear) {
      broyden(J, eOld, eNew, zero);
      if (!move.empty()) broyden(Jm, move, moveNew, zero);
    }
    move = moveNew;
    eOld.swap(eNew);
    dOld = dNew;
  }
  // Still off the line where the budget ends: the period map is no line over that
  // deviation (a clipped stage pumps its capacitors), so what is left is stepped as well
  // while it is no more than the budget again.
  if (m > 0 && m * per <= kCarryMost && !linear) {
    for (SteppedWork w = settleRun(run, gridA, k, k + m * per); w; w.resume()) co_yield 0;
    k += m * per;
    m = 0;
  }
  if (m > 0) {
    // J^m (x − x*), the deviation left at T; by the moves, about the orbit they lead to:
    // e* = e + (1 − Jm)⁻¹·Jm·move.
    std::vector<double> P(n * n, 0.0), B = byMoves ? Jm : J, dev(n, 0.0), orb = xs;
    if (byMoves) {
      std::vector<double> A(n * n);
      for (size_t i = 0; i < n; ++i) {
        mv[i] = 0;
        for (size_t q = 0; q < n; ++q) {
          mv[i] += Jm[i * n + q] * move[q];
          A[i * n + q] = (i == q ? 1.0 : 0.0) - Jm[i * n + q];
        }
      }
      if (solveSmall(A, mv, 1e-14)) {
        capsNow(y);
        for (size_t i = 0; i < n; ++i) orb[i] = y[i] + mv[i];
      } else {
        B = J;
      }
    }
    for (size_t i = 0; i < n; ++i) P[i * n + i] = 1;
    for (auto q = static_cast<uint64_t>(m); q > 0; q >>= 1) {
      if (q & 1) P = mulSmall(P, B, n);
      B = mulSmall(B, B, n);
    }
    capsNow(y);
    for (size_t i = 0; i < n; ++i) {
      dev[i] = orb[i];
      for (size_t q = 0; q < n; ++q) dev[i] += P[i * n + q] * (y[q] - orb[q]);
    }
    N.v = vs;
    for (size_t i = 0; i < n; ++i) caps[i]->vPrev = caps[i]->vPrev2 = caps[i]->vHist = dev[i];
  }
  N.step(T, t0);
  ++settleSteps;
  passes += N.passes - passesBefore;
  stepsGivenUp += N.givenUp - upBefore;
  done = true;
}

bool TrAmp::noiseCarried() const {
  const GenChannel &c = gen.channels[0];
  return !plainStart && !held_ && c.on && c.wave == GenWave::noise &&
         (mode == TrAmpMode::ce || mode == TrAmpMode::follower || mode == TrAmpMode::mosfet);
}

void TrAmp::noiseTable(const std::vector<double> &at) {
  TrNet &N = *net;
  const std::vector<tr_amp::Cap *> caps = capsOf(N);
  const size_t n = caps.size(), row = n + n * n;
  const auto [lo, hi] = gen.channels[0].range();
  const double a = std::min(lo, hi) * att, b = std::max(lo, hi) * att;
  NoiseCarry &nc = noise_;
  nc.lo = a;
  nc.h = b > a ? (b - a) / kNoiseGrid : 1.0;
  nc.at = at;
  nc.tab.assign(static_cast<size_t>(kNoiseGrid + 1) * row, 0.0);
  auto setCaps = [&](const std::vector<double> &x) {
    for (size_t i = 0; i < n; ++i) caps[i]->vPrev = caps[i]->vPrev2 = caps[i]->vHist = x[i];
  };
  const std::vector<double> v0 = N.v;
  std::vector<double> guess = N.v, base, xp;
  const bool wasSettling = settling;
  const double wasMean = mean;
  settling = true;  // the source stands at `mean`
  constexpr double kEps = 1e-4;
  for (int g = 0; g <= kNoiseGrid; ++g) {
    mean = a + g * nc.h;
    double *r = &nc.tab[static_cast<size_t>(g) * row];
    setCaps(at);
    N.v = guess;
    N.step(0, dt);
    base = guess = N.v;
    for (size_t i = 0; i < n; ++i) r[i] = caps[i]->vPrev - at[i];
    for (size_t j = 0; j < n; ++j) {
      xp = at;
      xp[j] += kEps;
      setCaps(xp);
      N.v = base;
      N.step(0, dt);
      for (size_t i = 0; i < n; ++i) r[n + i * n + j] = (caps[i]->vPrev - at[i] - r[i]) / kEps - (i == j ? 1.0 : 0.0);
    }
  }
  settling = wasSettling;
  mean = wasMean;
  N.v = v0;
  ++noiseTables;
}

SteppedWork TrAmp::settleNoise() {
  TrNet &N = *net;
  const std::vector<tr_amp::Cap *> caps = capsOf(N);
  const size_t n = caps.size();
  if (n == 0 || n > 4) co_return;
  const int64_t passesBefore = N.passes, upBefore = N.givenUp;
  const GenChannel &c = gen.channels[0];
  NoiseMarks &m = marks_;
  if (!m.same(*this)) {
    m = {};
    static_cast<RecKey &>(m) = RecKey::of(*this);
  }
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) x[i] = caps[i]->vPrev;
  const std::vector<double> vDc = N.v;
  if (m.at.empty()) m.at.push_back(x);  // the DC point at tick 0, as at Run
  const double cycle = static_cast<double>(kNoiseCycle) * dt;
  const auto want = static_cast<int64_t>(std::floor((t0 - dt) / cycle));
  NoiseRun plainRun;
  // Expected: the steps up to the window, at most a cycle past the last mark, and the three
  // cycles the fixed point takes.
  settleLeft_ = (std::min<int64_t>(std::llround((t0 - dt) / dt), 4 * kNoiseCycle)) / kNoisePerYield + 1;
  if (c.mode == GenMode::cont && want >= 2 && static_cast<int64_t>(m.at.size()) <= want && !m.tried) {
    m.tried = true;
    // The first two marks by the carry itself, the second with the cycle's derivative.
    while (m.at.size() < 2) {
      x = m.at.back();
      for (SteppedWork w = carryNoise(x, static_cast<double>(m.at.size() - 1) * cycle, kNoiseCycle, plainRun); w; w.resume())
        co_yield 0;
    }
    std::vector<double> J, x1 = m.at[1];
    NoiseRun tan;
    tan.tangent = &J;
    x = x1;
    for (SteppedWork w = carryNoise(x, cycle, kNoiseCycle, tan); w; w.resume()) co_yield 0;
    // x2 − x* = J (x1 − x*): (I − J) x* = x2 − J x1.
    std::vector<double> A(n * n), rhs(n);
    for (size_t i = 0; i < n; ++i) {
      rhs[i] = x[i];
      for (size_t j = 0; j < n; ++j) {
        A[i * n + j] = (i == j ? 1.0 : 0.0) - J[i * n + j];
        rhs[i] -= J[i * n + j] * x1[j];
      }
    }
    if (tan.tangentOk && solveSmall(A, rhs, 1e-14)) {
      std::vector<double> y = rhs;
      std::vector<std::vector<double>> along, alongT;
      std::vector<double> Jf;
      NoiseRun orb;
      orb.along = &along;
      orb.alongT = &alongT;
      orb.tangent = &Jf;
      for (SteppedWork w = carryNoise(y, 0, kNoiseCycle, orb); w; w.resume()) co_yield 0;
      double miss = 0;
      for (size_t i = 0; i < n; ++i) miss = std::max(miss, std::fabs(y[i] - rhs[i]));
      if (miss < kNoiseFixedMiss && orb.tangentOk) {
        m.fixed = rhs;
        m.J = Jf;
        m.orbit = std::move(along);
        m.orbitT = std::move(alongT);
      }
    }
  }
  // The latest state known before t0: a mark at a whole cycle of the noise (from the fixed
  // point, past the marks carried), the state along the cycle once the start is forgotten,
  // or the record's last sample.
  auto mark = std::min<int64_t>(static_cast<int64_t>(m.at.size()) - 1, want);
  double from = static_cast<double>(mark) * cycle;
  x = m.at[static_cast<size_t>(mark)];
  if (!m.fixed.empty() && want > mark && m.at.size() >= 2) {
    // J^(want − 1) (x1 − x*), the start's share left at mark `want`.
    std::vector<double> P(n * n, 0.0), B = m.J, dev(n, 0.0);
    for (size_t i = 0; i < n; ++i) P[i * n + i] = 1;
    for (auto q = static_cast<uint64_t>(want - 1); q > 0; q >>= 1) {
      if (q & 1) P = mulSmall(P, B, n);
      B = mulSmall(B, B, n);
    }
    double left = 0;
    for (size_t i = 0; i < n; ++i) {
      for (size_t j = 0; j < n; ++j) dev[i] += P[i * n + j] * (m.at[1][j] - m.fixed[j]);
      left = std::max(left, std::fabs(dev[i]));
    }
    // Along the cycle, the nearest state before t0, moved by what is left of the start.
    const auto within = static_cast<int64_t>(std::floor((t0 - dt - static_cast<double>(want) * cycle) / dt + 1e-9));
    const auto j = std::min<int64_t>(within / kNoiseOrbitEvery, static_cast<int64_t>(m.orbit.size()) - 1);
    if (j >= 0) {
      const auto ju = static_cast<size_t>(j);
      for (size_t i = 0; i < n; ++i) {
        x[i] = m.orbit[ju][i];
        if (left > 0)
          for (size_t q = 0; q < n; ++q) x[i] += m.orbitT[ju][i * n + q] * dev[q];
      }
      from = static_cast<double>(want) * cycle + static_cast<double>(j * kNoiseOrbitEvery) * dt;
    }
  }
  if (noise_.from.size() == n && noise_.fromT <= t0 - dt && noise_.fromT > from) {
    x = noise_.from;
    from = noise_.fromT;
  }
  const int64_t k1 = std::llround((t0 - from) / dt) - 1;
  // A short carry goes with the restart itself, as its DC point does; a long one runs up in
  // the pieces of a paced record.
  const bool atOnce = k1 <= kNoiseAtOnce;
  if (atOnce) settleLeft_ = 0;
  if (k1 > 0)
    for (SteppedWork w = carryNoise(x, from, k1, plainRun); w; w.resume())
      if (!atOnce) co_yield 0;
  // The last step by the net itself: the window's first sample is its solution at t0.
  for (size_t i = 0; i < n; ++i) caps[i]->vPrev = caps[i]->vPrev2 = caps[i]->vHist = x[i];
  N.v = vDc;
  if (k1 >= 0) N.step(t0 - dt, t0);
  passes += N.passes - passesBefore;
  stepsGivenUp += N.givenUp - upBefore;
  ++settled;
}

SteppedWork TrAmp::carryNoise(std::vector<double> &x, double from, int64_t steps, NoiseRun &opt) {
  TrNet &N = *net;
  const std::vector<tr_amp::Cap *> caps = capsOf(N);
  const size_t n = caps.size();
  const GenChannel &c = gen.channels[0];
  NoiseMarks &m = marks_;
  const std::vector<double> vDc = N.v;
  noiseTable(x);
  const size_t row = n + n * n;
  std::array<double, 4> y{}, xn{};
  std::array<double, 16> D{}, T{}, Tn{};
  if (opt.tangent) {
    opt.tangent->assign(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) T[i * n + i] = 1;
  }
  // The source as srcAt reads a plain noise, in its very arithmetic; a burst or modulation
  // of it through srcAt itself.
  const bool plain = c.mode == GenMode::cont;
  const double lf = c.highZ ? 1.0 : 2.0, off = c.offset, half = c.amp / 2;  // the generator's load factor
  const double cycle = static_cast<double>(kNoiseCycle) * dt;
  auto nextMark = static_cast<int64_t>(std::floor(from / cycle + 1e-9)) + 1;
  auto markK = std::llround((static_cast<double>(nextMark) * cycle - from) / dt);
  auto setCaps = [&] {
    for (size_t i = 0; i < n; ++i) caps[i]->vPrev = caps[i]->vPrev2 = caps[i]->vHist = x[i];
  };
  // Where the capacitors move fast (a burst's edges), tables taken one after another would
  // cost more than the net's own steps: the net steps for a while, and the table is taken
  // where that leaves them.
  int64_t since = 0, byNet = 0;
  bool fresh = true;
  std::vector<double> last;
  for (int64_t k = 0; k < steps; ++k) {
    if (opt.along && k % kNoiseOrbitEvery == 0) {
      opt.along->push_back(x);
      if (opt.alongT) opt.alongT->emplace_back(T.begin(), T.begin() + static_cast<ptrdiff_t>(n * n));
    }
    const double tc = from + static_cast<double>(k + 1) * dt;
    if (byNet > 0) {
      opt.tangentOk = false;
      if (fresh) {
        setCaps();
        N.v = vDc;
        N.step(tc - dt, tc);
        fresh = false;
      } else {
        last = N.v;
        if (!N.tryStepReduced(tc - dt, tc) && !N.tryStep(tc - dt, tc, INFINITY, 6)) {
          N.v = last;
          N.step(tc - dt, tc);
        }
      }
      for (size_t i = 0; i < n; ++i) x[i] = caps[i]->vPrev;
      if (--byNet == 0) {
        noiseTable(x);
        since = 0;
      }
    } else {
      const double s = plain ? lf * (off + half * noise(tc)) * att : srcAt(tc);
      const double u = std::clamp((s - noise_.lo) / noise_.h, 0.0, static_cast<double>(kNoiseGrid));
      const auto i = std::min(static_cast<size_t>(u), static_cast<size_t>(kNoiseGrid - 1));
      const double w = u - static_cast<double>(i);
      const double *A = &noise_.tab[i * row], *B = A + row;
      for (size_t j = 0; j < n; ++j) y[j] = x[j] - noise_.at[j];
      double most = 0;
      for (size_t r = 0; r < n; ++r) {
        double d = A[r] + (B[r] - A[r]) * w + y[r];
        const double *Ar = A + n + r * n, *Br = B + n + r * n;
        for (size_t j = 0; j < n; ++j) {
          const double e = Ar[j] + (Br[j] - Ar[j]) * w;
          D[r * n + j] = e;
          d += e * y[j];
        }
        xn[r] = noise_.at[r] + d;
        most = std::max(most, std::fabs(d));
      }
      for (size_t r = 0; r < n; ++r) x[r] = xn[r];
      if (opt.tangent) {
        // T ← (I + D) T.
        for (size_t r = 0; r < n; ++r)
          for (size_t j = 0; j < n; ++j) {
            double v = T[r * n + j];
            for (size_t q = 0; q < n; ++q) v += D[r * n + q] * T[q * n + j];
            Tn[r * n + j] = v;
          }
        T = Tn;
      }
      if (most > kNoiseRecentre && ++since < kNoiseByNet) {
        byNet = kNoiseByNet;
        fresh = true;
      } else if (most > kNoiseRecentre) {
        noiseTable(x);
        since = 0;
      } else {
        ++since;
      }
    }
    if (k + 1 == markK) {
      if (static_cast<int64_t>(m.at.size()) == nextMark) m.at.push_back(x);
      ++nextMark;
      markK += kNoiseCycle;
    }
    ++settleSteps;
    if ((k + 1) % kNoisePerYield == 0) co_yield 0;
  }
  if (opt.tangent)
    for (size_t i = 0; i < n * n; ++i) (*opt.tangent)[i] = T[i];
  N.v = vDc;
}

SteppedWork TrAmp::plainPeriod(double a, int64_t per) {
  for (int64_t k = 1; k <= per; ++k) {
    net->step(a + static_cast<double>(k - 1) * dt, a + static_cast<double>(k) * dt);
    ++settleSteps;
    co_yield 0;
  }
}



double slowRepeatT(const GenChannel &c) {
  if (!c.on || c.wave == GenWave::noise) return 0;
  constexpr double kTps = 7.2e7;
  const double P = kTps / std::max(c.freq, 0.001);
  switch (c.mode) {
    case GenMode::cont: return c.periodT();
    case GenMode::burst:
      if (c.burstType != BurstType::nCycle || c.burstSource != BurstSource::internal) return 0;
      return std::max(c.burstPeriod * kTps, c.burstCycles * P);
    case GenMode::sweep: return std::max(c.sweepTime, 0.001) * kTps;
    case GenMode::mod: {
      if (!(c.modFreq > 0) || !std::isfinite(c.modFreq)) return 0;
      const double cycles = c.freq / c.modFreq;
      for (int m = 1; m <= kSlowModPeriods; ++m) {
        const double x = m * cycles;
        if (std::fabs(x - std::round(x)) < 1e-9 && x >= 1) return m * kTps / c.modFreq;
      }
      return 0;
    }
  }
  return 0;
}

SteppedWork TrAmp::settleLong() {
  const GenChannel &c = gen.channels[0];
  const double repeat = slowRepeatT(c);
  if (!(repeat > 0)) co_return;
  const auto per = static_cast<int64_t>(std::llround(repeat / dt));
  if (per < 1 || per > kMostSettleLong) co_return;
  TrNet &N = *net;
  const std::vector<tr_amp::Cap *> caps = capsOf(N);
  const size_t n = caps.size();
  if (n == 0) co_return;
  const int64_t passesBefore = N.passes, upBefore = N.givenUp;
  auto setCaps = [&](const std::vector<double> &x) {
    for (size_t i = 0; i < n; ++i) caps[i]->vPrev = caps[i]->vPrev2 = caps[i]->vHist = x[i];
  };
  auto capsNow = [&](std::vector<double> &y) {
    y.resize(n);
    for (size_t i = 0; i < n; ++i) y[i] = caps[i]->vPrev;
  };
  // The net's states along the last period run (run.along), every kOrbitEvery steps: the
  // orbit, once that run is the one that ends at t0.
  SettleRun run;
  // Where the net is to stand: t0, or the end a carry asked for.
  const double end = std::isnan(settleEnd_) ? t0 : settleEnd_;
  if (replayOrbit(per, end)) {
    ++settled;
    co_return;
  }
  // The period that ends there, or where that began before Run, the one after it: with
  // whole steps a period the orbit is the same at the end as a period on.
  const bool whole = std::fabs(repeat / dt - static_cast<double>(per)) < 1e-9;
  double a = end - static_cast<double>(per) * dt;
  const bool beforeRun = a < gridA - dt / 2;
  if (beforeRun && whole) a = end;
  if (beforeRun && !whole) {
    // Less than a whole period since Run, on a period of no whole steps: the run from Run
    // itself, from the bias point at the grid's start (the net is at the DC point of a mean
    // input).
    const auto k1 = static_cast<int64_t>(std::llround((end - gridA) / dt));
    settleLeft_ = k1;
    for (SteppedWork w = settleRun(run, gridA, 0, k1); w; w.resume()) co_yield 0;
    passes += N.passes - passesBefore;
    stepsGivenUp += N.givenUp - upBefore;
    ++settled;
    co_return;
  }
  // The source repeats every per steps, too many to take the period's derivative by a run
  // per capacitor: the capacitors' response over a short stretch of it, raised to the
  // period's share of stretches, starts Newton (the coupling capacitors are the slow states,
  // and what the fast ones do in between scarcely changes how their deviations decay), and
  // Broyden's update carries it on from each period's own change.
  std::vector<double> vStart = N.v;
  const int64_t S = std::min<int64_t>(per, kSettleStretch);
  std::vector<double> x(n), y, yp, F(n), Fold(n), sx(n), dx(n);
  capsNow(x);
  std::vector<double> Ms(n * n);
  // Expected: the stretch for each capacitor and once more, and two runs of the period.
  settleLeft_ = static_cast<int64_t>(n + 1) * S + 2 * per;
  {
    std::vector<double> y0;
    setCaps(x);
    N.v = vStart;
    for (SteppedWork w = settleRun(run, a, 0, S); w; w.resume()) co_yield 0;
    capsNow(y0);
    for (size_t j = 0; j < n; ++j) {
      std::vector<double> xp = x;
      const double d = 1e-4;
      xp[j] += d;
      setCaps(xp);
      N.v = vStart;
      for (SteppedWork w = settleRun(run, a, 0, S); w; w.resume()) co_yield 0;
      capsNow(yp);
      for (size_t i = 0; i < n; ++i) Ms[i * n + j] = (yp[i] - y0[i]) / d;
    }
  }
  auto mul = [n](const std::vector<double> &A, const std::vector<double> &B) { return mulSmall(A, B, n); };
  std::vector<double> J(n * n, 0.0);
  for (size_t i = 0; i < n; ++i) J[i * n + i] = 1;
  for (auto q = static_cast<uint64_t>(std::llround(static_cast<double>(per) / static_cast<double>(S))); q > 0; q >>= 1) {
    if (q & 1) J = mul(J, Ms);
    Ms = mul(Ms, Ms);
  }
  for (size_t i = 0; i < n; ++i) J[i * n + i] -= 1;
  std::vector<double> best, bestEnd;
  double bestMiss = INFINITY;
  bool atBest = false, moved = false;
  run.keep = true;
  for (int it = 0; it < kSettleLongRuns; ++it) {
    setCaps(x);
    N.v = vStart;
    run.along.clear();
    for (SteppedWork w = settleRun(run, a, 0, per); w; w.resume()) co_yield 0;
    capsNow(y);
    double miss = 0;
    for (size_t i = 0; i < n; ++i) {
      F[i] = y[i] - x[i];
      miss = std::max(miss, std::fabs(F[i]));
    }
    atBest = miss < bestMiss;
    if (atBest) {
      bestMiss = miss;
      best = x;
      bestEnd = N.v;
      if (miss < kSettleLongMiss) break;
    } else {
      break;
    }
    if (moved) broyden(J, sx, F, Fold);
    vStart = N.v;
    for (size_t i = 0; i < n; ++i) dx[i] = -F[i];
    if (!solveSmall(J, dx, 1e-14)) break;
    stepWithin(vcc, dx, sx, x);
    Fold = F;
    moved = true;
    atBest = false;
  }
  if (!atBest) {
    setCaps(best);
    N.v = bestEnd;
    run.along.clear();
    for (SteppedWork w = settleRun(run, a, 0, per); w; w.resume()) co_yield 0;
  }
  // Whole steps a period: the orbit repeats on the run's grid, and later restarts on these
  // settings (a timed frame that outran the record) start from it.
  if (whole) {
    orbit_.states = std::move(run.along);
    orbit_.per = per;
    orbit_.a = a;
    orbit_.dt = dt;
    orbit_.gen = c;
  }
  passes += N.passes - passesBefore;
  stepsGivenUp += N.givenUp - upBefore;
  ++settled;
}

SteppedWork TrAmp::settleRun(SettleRun &r, double from, int64_t k0, int64_t k1) {
  // Each step as the record's: Newton over the transistors' nodes from the curve through the
  // last three solutions, where the source follows that curve; the whole system's Newton
  // where that fails.
  TrNet &N = *net;
  const auto src = static_cast<size_t>(srcNode());
  // Where the record copies periods its steps take the whole system's passes, as here: the
  // junctions' alone leave 1e-10 V a step that a light load's capacitor sums over a second.
  const bool reduced = copyPer() == 0;
  int have = 0;
  for (int64_t k = k0; k < k1; ++k) {
    if (r.keep && k % kOrbitEvery == 0) saveState(r.along);
    const double ta = from + static_cast<double>(k) * dt, tc = from + static_cast<double>(k + 1) * dt;
    r.last = N.v;
    if (have >= 1) {
      const double sp = have >= 2 ? 3 * r.last[src] - 3 * r.prev[src] + r.older[src] : 2 * r.last[src] - r.prev[src];
      if (std::fabs(sp - srcAt(tc)) <= kCurveMiss)
        for (const int u : N.unk) {
          const auto i = static_cast<size_t>(u);
          N.v[i] = have >= 2 ? 3 * r.last[i] - 3 * r.prev[i] + r.older[i] : 2 * r.last[i] - r.prev[i];
        }
    }
    if (!(reduced && N.tryStepReduced(ta, tc)) && !N.tryStep(ta, tc, INFINITY, 6)) {
      N.v = r.last;
      N.step(ta, tc);
    }
    r.older.swap(r.prev);
    r.prev.swap(r.last);
    have = std::min(have + 1, 2);
    ++settleSteps;
    co_yield 0;
  }
}

size_t TrAmp::stateWidth() const { return net->v.size() + 3 * net->dyns.size(); }

void TrAmp::saveState(std::vector<double> &out) const {
  const size_t at = out.size();
  out.resize(at + stateWidth());
  saveState(out.data() + at);
}

void TrAmp::saveState(double *out) const {
  std::copy(net->v.begin(), net->v.end(), out);
  out += net->v.size();
  for (tr_amp::Dyn *d : net->dyns) {
    const auto *cap = static_cast<const tr_amp::Cap *>(d);
    out[0] = cap->vPrev;
    out[1] = cap->vPrev2;
    out[2] = cap->vHist;
    out += 3;
  }
}

void TrAmp::loadState(const double *in) {
  std::copy(in, in + net->v.size(), net->v.begin());
  in += net->v.size();
  for (tr_amp::Dyn *d : net->dyns) {
    auto *cap = static_cast<tr_amp::Cap *>(d);
    cap->vPrev = in[0];
    cap->vPrev2 = in[1];
    cap->vHist = in[2];
    in += 3;
  }
}

bool TrAmp::replayOrbit(int64_t per, double end) {
  const Orbit &o = orbit_;
  if (o.states.empty() || o.per != per || o.dt != dt || !sameSource(o.gen, gen.channels[0])) return false;
  const size_t width = stateWidth();
  const double steps = (end - o.a) / dt;
  if (std::fabs(steps - std::round(steps)) > 1e-6) return false;
  int64_t p = static_cast<int64_t>(std::llround(steps)) % per;
  if (p < 0) p += per;
  const int64_t j = p / kOrbitEvery;
  if (static_cast<size_t>(j + 1) * width > o.states.size()) return false;
  loadState(&o.states[static_cast<size_t>(j) * width]);
  const int64_t left = p - j * kOrbitEvery;
  const double from = end - static_cast<double>(left) * dt;
  const int64_t passesBefore = net->passes, upBefore = net->givenUp;
  for (int64_t k = 0; k < left; ++k) net->step(from + static_cast<double>(k) * dt, from + static_cast<double>(k + 1) * dt);
  settleSteps += left;
  passes += net->passes - passesBefore;
  stepsGivenUp += net->givenUp - upBefore;
  return true;
}

void TrAmp::startMap() {
  map_.off();
  mapNet_.reset();
  const GenChannel &c = gen.channels[0];
  if (plainSteps || held_ || !c.on || copy_.per() != 0 || !net->dyns.empty()) return;
  // The map's own net, its source standing at mapS_; the bench keeps pointing at the
  // running net's transistors.
  const tr_amp::TrBjt *b = bjt_;
  const tr_amp::TrMos *m = mos_;
  mapNet_ = build();
  bjt_ = b;
  mos_ = m;
  mapNet_->fix("src", [this](double) { return mapS_; });
  const auto [lo, hi] = c.range();
  map_.reset(std::min(lo, hi) * att, std::max(lo, hi) * att, net->v.size(),
             dcSolve(mapNet_, mapS_, passes), kSamePeriod);
  if (!map_.on()) mapNet_.reset();
}

void TrAmp::keptMissed(bool miss) {
  // Over each period of steps tried from the period before: where the kept factors missed
  // on more than a quarter of them (a clipping stage under PWM, whose edges never settle to
  // a repeat), they cost more than they save, and steps go without them for a while.
  // Only under a modulation: a running wave's misses are the capacitors settling, and
  // end.
  if (gen.channels[0].mode != GenMode::mod) return;
  ++keptTries_;
  keptMisses_ += miss ? 1 : 0;
  if (keptTries_ < copy_.per()) return;
  if (4 * keptMisses_ > keptTries_) keptOffUntil_ = count + kKeptOffPeriods * copy_.per();
  keptTries_ = keptMisses_ = 0;
}

void TrAmp::startJumps() {
  jumps_ = {};
  const GenChannel &c = gen.channels[0];
  // Not for the MOSFET, whose passes end only on a confirming one (no second-order finish):
  // the start saves it none. The trigger's two branches meet the same source: it takes the
  // start only where that leaves its output within kJumpOut of where it stands.
  if (plainSteps || held_ || !c.on || c.wave != GenWave::noise || copy_.per() != 0 || map_.on() ||
      mode == TrAmpMode::mosfet)
    return;
  const auto [lo, hi] = c.range();
  const double a = std::min(lo, hi) * att, b = std::max(lo, hi) * att;
  if (!(b - a > 1e-9) || !std::isfinite(b - a)) return;
  Jumps &j = jumps_;
  j.lo = a;
  j.h = (b - a) / Jumps::kBins;
  j.n = net->v.size();
  j.state.assign(static_cast<size_t>(Jumps::kBins + 1) * j.n, 0.0);
  j.src.assign(Jumps::kBins + 1, NAN);
}

bool TrAmp::jumpAt(double s, size_t &i, double &w) const {
  const Jumps &j = jumps_;
  const double x = (s - j.lo) / j.h;
  if (!(x >= 0 && x < Jumps::kBins)) return false;
  i = static_cast<size_t>(x);
  const double sa = j.src[i], sb = j.src[i + 1];
  if (std::isnan(sa) || std::isnan(sb) || !(sb - sa > j.h / 4)) return false;
  w = (s - sa) / (sb - sa);
  return true;
}

void TrAmp::jumpStart(double from, double to) {
  // The unknowns' change between two source values, as the table has it: far closer to the
  // step's own than the last solution, where the source jumps and the capacitors hardly move.
  const Jumps &j = jumps_;
  size_t ia = 0, ib = 0;
  double wa = 0, wb = 0;
  if (j.n == 0 || !jumpAt(to, ia, wa) || !jumpAt(from, ib, wb)) return;
  const double *A0 = &j.state[ia * j.n], *A1 = A0 + j.n, *B0 = &j.state[ib * j.n], *B1 = B0 + j.n;
  double *v = net->v.data();
  for (const int k : net->unk) {
    const auto u = static_cast<size_t>(k);
    const double a = A0[u] + (A1[u] - A0[u]) * wa, b = B0[u] + (B1[u] - B0[u]) * wb;
    v[u] += a - b;
  }
}

void TrAmp::jumpLearn(double s) {
  Jumps &j = jumps_;
  if (j.n == 0) return;
  const double x = std::round((s - j.lo) / j.h);
  if (!(x >= 0 && x <= Jumps::kBins)) return;
  const auto i = static_cast<size_t>(x);
  j.src[i] = s;
  std::copy(net->v.begin(), net->v.end(), j.state.begin() + static_cast<ptrdiff_t>(i * j.n));
}

bool TrAmp::mapStep(double tc) {
  if (!map_.on() || !map_.at(srcAt(tc), net->v.data(), net->v.data())) return false;
  ++mapped;
  // The next step the map does not serve starts from this sample alone.
  havePrev_ = 0;
  return true;
}

bool TrAmp::dcFromRest(double t) {
  TrNet &N = *net;
  // The supply and the source switched on with every node at 0 V, in steps growing from
  // 1 µs to seconds: the capacitors carry the circuit through its positive feedback to a
  // state it can rest in, where Newton alone swings between the trigger's two branches.
  std::fill(N.v.begin(), N.v.end(), 0.0);
  for (int i = 0; i < 2; ++i)
    for (tr_amp::Dyn *d : N.dyns) d->accept(N.v);
  double h = 72;
  for (int k = 0; k < 60; ++k, h *= 1.3) N.step(t - h, t);
  return N.dc(t);
}

int64_t TrAmp::phaseOf(int64_t k) {
  if (k == phaseK_) return phase_;
  const int64_t per = copy_.per();
  if (k == phaseK_ + 1) {
    if (++phase_ == per) {
      phase_ = 0;
      ++periodNo_;
    }
  } else {
    phase_ = k % per;
    periodNo_ = k / per;
  }
  phaseK_ = k;
  return phase_;
}

bool TrAmp::srcSame() const { return sameSource(gen.channels[0], srcGen_); }

bool sameSource(const GenChannel &c, const GenChannel &o) {
  // The settings openVolts reads for a source that repeats (running on, modulated, swept or
  // in internal bursts); the burst's run state never enters it.
  return c.on == o.on && c.wave == o.wave && c.freq == o.freq && c.amp == o.amp && c.offset == o.offset &&
         c.duty == o.duty && c.width == o.width && c.symmetry == o.symmetry && c.phase == o.phase &&
         c.phaseOffset == o.phaseOffset && c.highZ == o.highZ && c.mode == o.mode && c.modType == o.modType &&
         c.modShape == o.modShape && c.modFreq == o.modFreq && c.amDepth == o.amDepth && c.fmDev == o.fmDev &&
         c.pwmDev == o.pwmDev && c.sweepType == o.sweepType && c.sweepStart == o.sweepStart &&
         c.sweepStop == o.sweepStop && c.sweepTime == o.sweepTime && c.burstType == o.burstType &&
         c.burstCycles == o.burstCycles && c.burstPeriod == o.burstPeriod && c.burstSource == o.burstSource &&
         c.idleLevel == o.idleLevel;
}

double TrAmp::srcCached(int64_t k, double tc) {
  if (srcCache_.empty()) return srcAt(tc);
  double &s = srcCache_[static_cast<size_t>(phaseOf(k))];
  if (std::isnan(s)) s = srcAt(tc);
  return s;
}

void TrAmp::run(double t) {
  if (settle_ && !settleOn(t)) return;  // t: what the piece leaves the window
  const int64_t passesBefore = net->passes, upBefore = net->givenUp;
  if (!(sampleAt(count) <= t)) return;
  if (!inScan_) checkSrc();
  // A source setting the signature leaves out changed under way: the record is no run on
  // one set of settings.
  if (recSettings_.k == 0 && !(inScan_ && recCheckedInScan_) && !sameSource(recSettings_.gen, gen.channels[0]))
    recSettings_.k = -1;
  recCheckedInScan_ = inScan_;
  reveal(t);
  while (sampleAt(count) <= t) {
    if (stepBlock(t) > 0) {
      reveal(t);
      continue;
    }
    const double tc = sampleAt(count);
    if (!(copy_.copying() && copyOn(tc)) && !mapStep(tc)) {
      stepTo(tc);
      if (copy_.per() > 0) notePeriod();
    }
    record(count);
    next_ = ++count;
    ++steps;
  }
  passes += net->passes - passesBefore;
  stepsGivenUp += net->givenUp - upBefore;
}

void TrAmp::checkSrc() {
  if (!srcCache_.empty() && !srcSame()) {
    // A setting changed that the signature leaves out: the source is worked out afresh,
    // and copyOn sees whether it still repeats. Samples solved ahead with the old one go.
    std::fill(srcCache_.begin(), srcCache_.end(), NAN);
    srcGen_ = gen.channels[0];
    srcMemoT_ = NAN;
    idle_ = {};
    dropAhead();
  }
}

void TrAmp::solveAhead(double t) {
  if (srcCache_.empty()) return;
  const int64_t passesBefore = net->passes;
  while (sampleAt(next_) <= t && stepBlock(t) > 0) {
  }
  passes += net->passes - passesBefore;
}

void TrAmp::reveal(double t) {
  while (count < next_ && sampleAt(count) <= t) showNext();
}

void TrAmp::showNext() {
  record(count, copy_.at(count));
  ++count;
  ++steps;
}

void TrAmp::dropAhead() {
  if (next_ <= count) return;
  // The net goes back to the last shown sample.
  copy_.stop();
  takeUpHistory();
  next_ = count;
}

void TrAmp::takeUpHistory() {
  TrNet &N = *net;
  const size_t n = N.v.size();
  auto at = [&](int64_t k) {
    const double *h = copy_.at(k);
    return std::vector<double>(h, h + n);
  };
  for (int64_t k : {count - 2, count - 1})
    for (tr_amp::Dyn *d : N.dyns) d->accept(at(k));
  N.v = at(count - 1);
  prevV_ = at(count - 2);
  olderV_ = at(count - 3);
  havePrev_ = 2;
}

int64_t TrAmp::stepBlock(double t) {
  const int64_t per = copy_.per();
  const int64_t k0 = next_;
  // stepTo's own conditions for a step from the periods before by the kept factors, once
  // three periods are there: its pauses would both run out at this step.
  if (per <= 0 || k0 <= 3 * per || mode == TrAmpMode::schmitt || k0 < keptOffUntil_ || periodPause_ > 0 || chordPause_ > 0 ||
      copy_.copying() || --blockPause_ >= 0)
    return 0;
  TrNet &N = *net;
  const size_t width = N.v.size();
  const int64_t most = std::min<int64_t>({blockLen_, per, copy_.calmLeft()});
  // A block of one costs more than stepTo's own step.
  if (most < 2 || !(sampleAt(k0 + 1) <= t)) return 0;
  blockH_.resize(kBlock);
  blockSlots_.resize(kBlock);
  // The block is solved in the history's own slots where they follow one another (the
  // slots after the last solved sample hold nothing a step reads), else in a copy.
  const bool inPlace = copy_.contiguous(k0) >= most;
  if (!inPlace) blockP_.resize(static_cast<size_t>(kBlock) * width);
  double *const base = inPlace ? copy_.at(k0) : blockP_.data();
  int64_t b = 0;
  bool refresh = false;
  while (b < most && !refresh) {
    const int64_t k = k0 + b;
    const double tc = sampleAt(k);
    if (!(tc <= t)) break;
    const int64_t phase = phaseOf(k);
    const double h = tc - (tc - dt);
    if (!N.slotReady(static_cast<int>(phase), h)) break;
    double *p = base + static_cast<size_t>(b) * width;
    predictFromPeriods(k, p);
    fixedAt_[srcFixed_] = srcCached(k, tc);
    for (size_t j = 0; j < fixedNode_.size(); ++j) p[fixedNode_[j]] = fixedAt_[j];
    blockH_[static_cast<size_t>(b)] = h;
    blockSlots_[static_cast<size_t>(b)] = static_cast<int>(phase);
    // A step whose factors are due to be taken afresh ends the block: they are taken at
    // its solution.
    refresh = periodNo_ - slotAt_[static_cast<size_t>(phase)] >= kSlotAge;
    ++b;
  }
  const int kept = N.keptBlock(static_cast<int>(b), blockH_.data(), blockSlots_.data(), base, kKeptTol);
  // A block that ends early wasted the predictions after it: the next is shorter, and
  // after a first step that missed, steps go one by one for a while.
  blockLen_ = kept == b ? std::min<int64_t>(2 * blockLen_, kBlock) : std::max<int64_t>(blockLen_ / 4, 2);
  if (kept == 0 && b > 0) blockPause_ = kPeriodPause;
  // Into the history only: the record shows a sample once the board's time reaches it
  // (reveal), the same whether it was solved alone or ahead in a block.
  for (int i = 0; i < kept; ++i) {
    if (!inPlace) {
      const double *p = base + static_cast<size_t>(i) * width;
      std::copy(p, p + width, copy_.at(next_));
    }
    copy_.solved(next_);
    ++next_;
  }
  if (kept == 0) return 0;
  chordPause_ -= kept;
  periodPause_ = 0;
  if (kept == b && refresh) {
    const int64_t k = next_ - 1;
    const double tc = sampleAt(k);
    const int64_t phase = phaseOf(k);
    N.refreshSlot(static_cast<int>(phase), tc - dt, tc);
    slotAt_[static_cast<size_t>(phase)] = periodNo_;
  }
  // The samples the next steps start from, as stepTo leaves them.
  const double *older = copy_.at(next_ - 2), *prev = copy_.at(next_ - 1);
  olderV_.assign(older, older + width);
  prevV_.assign(prev, prev + width);
  havePrev_ = 2;
  return kept;
}

void TrAmp::notePeriod() {
  // Sample `count` has just been solved: it goes into the history, and is compared with
  // the sample a period before.
  const std::vector<double> &v = net->v;
  std::copy(v.begin(), v.end(), copy_.at(count));
  copy_.solved(count);
}

bool TrAmp::copyOn(double tc) {
  TrNet &N = *net;
  const size_t n = N.v.size();
  const double *old = copy_.before(count);
  const double src = srcCached(count, tc);
  if (std::fabs(src - old[srcNode_]) <= kSamePeriod) {
    ++copied;
    std::copy(old, old + n, N.v.begin());
    std::copy(old, old + n, copy_.at(count));
    return true;
  }
  // The source no longer repeats (a setting the signature leaves out changed): the net
  // takes up the last samples' history and steps on from them.
  copy_.stop();
  takeUpHistory();
  return false;
}

void TrAmp::predictFromPeriods(int64_t k, double *p) {
  const int64_t per = copy_.per();
  const double *a = copy_.at(k - per), *b = copy_.at(k - 2 * per);
  if (k > 3 * per) {
    const double *c = copy_.at(k - 3 * per);
    for (const int u : net->unk) {
      const auto i = static_cast<size_t>(u);
      p[i] = 3 * (a[i] - b[i]) + c[i];
    }
  } else {
    for (const int u : net->unk) {
      const auto i = static_cast<size_t>(u);
      p[i] = 2 * a[i] - b[i];
    }
  }
}

void TrAmp::stepTo(double tc) {
  TrNet &N = *net;
  if (plainSteps) {
    N.step(tc - dt, tc);
    return;
  }
  const int64_t per = copy_.per();
  if (per > 0 && count > 2 * per && mode != TrAmpMode::schmitt && count >= keptOffUntil_ && --periodPause_ < 0) {
    // Where the source repeats, the net's solution a period before, carried on by its
    // change over that period, is far closer than the curve through the last samples
    // once the capacitors drift by microvolts a period: Newton's first pass lands. While
    // they still settle fast it misses, and the curve serves for a while.
    // Three periods back, the change's own change is carried on too: the drift of a long
    // period is no straight line.
    lastV_ = N.v;
    predictFromPeriods(count, N.v.data());
    // The factors of the same sample a period before serve this one as well: the net is
    // microvolts from where it was then.
    // Where they are missing or too far off, a full pass from the same start lands as
    // well and leaves its factors for the period after.
    // The factors are taken afresh every kSlotAge periods, so that they follow the drift.
    const auto phase = static_cast<size_t>(phaseOf(count));
    const int64_t period = periodNo_;
    fixedAt_[srcFixed_] = srcCached(count, tc);
    bool ok = --chordPause_ < 0 && N.tryStepKept(tc - dt, tc, static_cast<int>(phase), 2, kKeptTol, fixedAt_.data());
    if (!ok && chordPause_ < 0) chordPause_ = kPeriodPause;
    keptMissed(!ok);
    if (!ok && N.tryStep(tc - dt, tc, INFINITY, 2)) {
      ok = true;
      slotAt_[phase] = -kSlotAge;
    }
    if (ok && period - slotAt_[phase] >= kSlotAge) {
      N.refreshSlot(static_cast<int>(phase), tc - dt, tc);
      slotAt_[phase] = period;
    }
    if (ok) {
      olderV_.swap(prevV_);
      prevV_.swap(lastV_);
      havePrev_ = 2;
      periodPause_ = 0;
      return;
    }
    N.v = lastV_;
    periodPause_ = kPeriodPause;
  }
  if (havePrev_ >= 1 && mode != TrAmpMode::schmitt) {
    lastV_ = N.v;
    // The curve through the last samples, where it carries the source on to its value at
    // tc; a source it misses (noise, an edge) moves the net less from the last solution.
    const auto src = static_cast<size_t>(srcNode());
    const double s = havePrev_ >= 2 ? 3 * lastV_[src] - 3 * prevV_[src] + olderV_[src] : 2 * lastV_[src] - prevV_[src];
    const double now = srcAt(tc);
    if (std::fabs(s - now) <= kCurveMiss)
      for (const int k : N.unk) {
        const auto i = static_cast<size_t>(k);
        N.v[i] = havePrev_ >= 2 ? 3 * lastV_[i] - 3 * prevV_[i] + olderV_[i] : 2 * lastV_[i] - prevV_[i];
      }
    else
      jumpStart(lastV_[src], now);
    // Newton over the transistors' nodes alone takes the passes the whole system would,
    // each far cheaper: a source that never repeats (noise, a modulation off whole cycles,
    // a burst) pays for it at every step. A source that repeats goes on to the period copy
    // within a few periods, by the whole system's passes as ever, and so do its steps while
    // the kept factors are off: there the junctions' passes left a few 1e-10 V a step that
    // a light load's coupling capacitor sums over its second (0.25 mV at 2 s of a 5 kHz FM).
    const bool reduced = copy_.per() == 0;
    if ((reduced && N.tryStepReduced(tc - dt, tc)) || N.tryStep(tc - dt, tc, INFINITY, 6)) {
      jumpLearn(now);
      olderV_.swap(prevV_);
      prevV_.swap(lastV_);
      havePrev_ = 2;
      return;
    }
    N.v = lastV_;
  }
  olderV_.swap(prevV_);
  prevV_ = N.v;
  havePrev_ = havePrev_ >= 1 ? 2 : 1;
  // The trigger steps from the last solution, as the whole system's Newton would; under
  // noise from it moved by the table's change, where that leaves its output where it is.
  if (copy_.per() == 0 && jumps_.n > 0 && !switching(prevV_.data())) {
    const double now = srcAt(tc);
    const auto out = static_cast<size_t>(probeNode[kProbeOut]);
    jumpStart(prevV_[static_cast<size_t>(srcNode())], now);
    if (!(std::fabs(N.v[out] - prevV_[out]) < kJumpOut)) N.v = prevV_;
    if (reducedUnlessSwitching(tc)) {
      jumpLearn(now);
      return;
    }
    N.v = prevV_;
  }
  if (!(copy_.per() == 0 && !switching(N.v.data()) && reducedUnlessSwitching(tc))) N.step(tc - dt, tc);
}

bool TrAmp::switching(const double *v) const {
  if (mode != TrAmpMode::schmitt || loopB_[0] < 0) return false;
  for (const int b : loopB_)
    if (!(v[static_cast<size_t>(b)] - v[static_cast<size_t>(loopE_)] > kLoopVbe)) return false;
  return true;
}

bool TrAmp::reducedUnlessSwitching(double tc) {
  TrNet &N = *net;
  if (mode != TrAmpMode::schmitt) return N.tryStepReduced(tc - dt, tc);
  // The step is undone where it ends with the loop closed: the capacitors' histories too.
  // Kept at the state's width: the trigger saves it before every step under noise.
  if (const size_t w = stateWidth(); switchSave_.size() != w) switchSave_.resize(w);
  saveState(switchSave_.data());
  if (!N.tryStepReduced(tc - dt, tc)) return false;
  if (!switching(N.v.data())) return true;
  loadState(switchSave_.data());
  return false;
}

void TrAmp::record(int64_t k, const double *v) {
  const size_t slot = static_cast<size_t>(k & (ringLen_ - 1));
  for (const auto &[node, ring] : rec_) ring[slot] = node >= 0 ? v[static_cast<size_t>(node)] : 0.0;
  if (outRing_) {
    const uint8_t side = sideOf((*outRing_)[slot]);
    const size_t prev = static_cast<size_t>((k - 1) & (ringLen_ - 1));
    side_[slot] = side;
    runFrom_[slot] = k > 0 && side_[prev] == side ? runFrom_[prev] : k;
    for (size_t l = 0; l < 2; ++l) {
      std::vector<int64_t> &from = keepFrom_[l];
      from[slot] = !keeps((*outRing_)[slot], l == 1) ? k + 1 : k > 0 ? from[prev] : 0;
      std::vector<int64_t> &at = sideAt_[l];
      at[slot] = side == (l == 1 ? kAbove : kBelow) ? k : k > 0 ? at[prev] : -1;
    }
  }
}

namespace {

// A ring's value at t: the oldest held sample before it, the newest after it, linear between.
double ringAt(const std::vector<double> &r, double t, double t0, double dt, int64_t count) {
  const auto len = static_cast<int64_t>(r.size());
  auto at = [&r, len](int64_t k) { return r[static_cast<size_t>(k & (len - 1))]; };
  const double x = (t - t0) / dt;
  const int64_t lo = std::max<int64_t>(count - len, 0);
  if (!(x > static_cast<double>(lo))) return at(lo);  // NaN reads the oldest too
  if (x >= static_cast<double>(count - 1)) return at(count - 1);
  const double c = std::floor(x);
  const auto k = static_cast<int64_t>(c);
  const double w = x - c;
  return at(k) + (at(k + 1) - at(k)) * w;
}

}  // namespace

double TrAmp::voltsAt(int id, double t) const {
  if (id < kProbeIn || id >= kProbeIn + static_cast<int>(ringOf_.size())) return 0;
  const std::vector<double> *r = ringOf_[static_cast<size_t>(id - kProbeIn)];
  if (!r || count == 0) return 0;
  return ringAt(*r, t, t0, dt, count);
}

// ---------------------------------------------------------------------------
// Readouts

double TrAmp::nominalStep() const {
  const GenChannel &c = gen.channels[0];
  if (c.on && c.wave == GenWave::noise) return kNoiseStep;
  const double period = c.on ? c.periodT() : 72000.0;
  return std::clamp(period / (mode == TrAmpMode::schmitt ? 400.0 : 200.0), 36.0, 3600.0);
}

double TrAmp::fineStep() const {
  const double h = nominalStep();
  if (aboveBandwidth()) return h;
  // At the floor a period that is no whole number of steps would never repeat sample for
  // sample, and every step would be solved afresh.
  return wholeStep(repeatT(gen.channels[0]), h, kMaxRepeat);
}

double repeatT(const GenChannel &c) {
  if (!c.on || c.wave == GenWave::noise) return 0;
  if (c.mode == GenMode::cont) return c.periodT();
  // A modulation repeats over the fewest of its periods in which the carrier makes whole
  // cycles (300 Hz on 10 kHz: three, a hundred cycles).
  if (c.mode == GenMode::mod && c.modFreq > 0 && std::isfinite(c.modFreq)) {
    const double cycles = c.freq / c.modFreq;
    for (int m = 1; m <= kModPeriods; ++m) {
      const double x = m * cycles;
      if (std::fabs(x - std::round(x)) < 1e-9 && x >= 1) return m * 7.2e7 / c.modFreq;
    }
  }
  return 0;
}

bool beyondStep(const GenChannel &c, double step) {
  if (!c.on || c.wave == GenWave::noise) return false;
  if (c.periodT() < kBandSteps * step) return true;
  if (c.wave == GenWave::pulse && c.width * 7.2e7 < kPulseSteps * step) return true;  // width in s, 72e6 ticks a second
  // A square's or a pulse's shorter level, high or low, spans the steps a pulse must: one that
  // falls between the samples leaves the record without the wave, which is no missing signal.
  if (c.wave != GenWave::square && c.wave != GenWave::pulse) return false;
  const double high = std::clamp(c.wave == GenWave::square ? c.duty / 100 : c.width * c.freq, 0.0001, 0.9999);
  return std::min(high, 1 - high) * c.periodT() < kPulseSteps * step;
}

double waveAnchor(const GenChannel &c, double step) {
  if (!c.on || c.mode != GenMode::cont || c.wave == GenWave::noise) return 0;
  // Half a step into the period: a sample never lands on the edge a square, a pulse or a saw
  // has where its period begins, where rounding would pick the level it reads.
  const double P = c.periodT(), ph = c.phase / 360 + c.phaseOffset, f = ph - std::floor(ph);
  const double a = std::fmod((1 - f) * P + step / 2, step);
  return a > 0 && a < step ? a : 0.0;
}

bool TrAmp::aboveBandwidth() const { return beyondStep(gen.channels[0], nominalStep()); }

int64_t TrAmp::countAt(double t) const {
  if (!(t < sampleAt(count))) return count;
  // A hair of margin: t0 + k · dt may come back from the division a rounding under k.
  const double x = std::floor((t - t0) / dt + 1e-9);
  return std::clamp<int64_t>(static_cast<int64_t>(x) + 1, 0, count);
}

TrReadout TrAmp::shownReadout(double t) {
  if (paced() && (restartDue(t) || nextSampleT() <= t)) return shown_ && shownMode_ == mode ? *shown_ : TrReadout{};
  shown_ = analyze(t);
  shownMode_ = mode;
  return *shown_;
}

TrReadout TrAmp::analyze(double t) const {
  const GenChannel &c = gen.channels[0];
  const int64_t upTo = countAt(t);
  if (upTo <= 2 || !c.on) return {};
  if (aboveBandwidth()) {
    TrReadout r;
    r.aboveBandwidth = true;
    return r;
  }
  // The readouts cover the last kRingLen samples up to t however long the ring, and never
  // one the ring no longer holds.
  const double a = sampleAt(std::max<int64_t>({upTo - kRingLen, count - ringLen_, validFrom, 0}));
  const double b = sampleAt(upTo - 1);
  if (mode == TrAmpMode::schmitt) {
    // No thresholds where the input moved by a quarter of their gap (kThJump where only one
    // side was crossed) within a step around a crossing: the record cannot tell which input
    // switched the circuit.
    const TrReadout r = thresholds(a, b);
    const double most = r.thUp && r.thDown ? std::fabs(*r.thUp - *r.thDown) / 4 : kThJump;
    if (!(r.thJump < most)) return {};
    return r;
  }
  // Noise has no fundamental at the Freq setting, as bursts and sweeps have none.
  if (c.mode != GenMode::cont || c.wave == GenWave::noise) return {};
  const double P = c.periodT();
  const int m = static_cast<int>(std::min(std::floor((b - a) / P), 4.0));
  if (m <= 0) return {};
  const int N = 128 * m;
  std::array<double, 9> ci{}, si{}, co{}, so{};
  // The panel asks every frame: the cosines and sines of the at most 512 points, worked
  // out once.
  struct Turn {
    std::array<double, 9> cs, sn;
  };
  static const std::vector<Turn> turns = [] {
    std::vector<Turn> out(4 * 128);
    for (int i = 0; i < 4 * 128; ++i)
      for (int h = 1; h <= 8; ++h) {
        const double ang = h * 2 * std::numbers::pi * (i + 0.5) / 128;
        out[size_t(i)].cs[size_t(h)] = std::cos(ang);
        out[size_t(i)].sn[size_t(h)] = std::sin(ang);
      }
    return out;
  }();
  // Read between the samples, the points lie at the same places in the wave's period (as the
  // samples do) whatever its phase and wherever the record ends: counted from the last start
  // of a period, those past the record's end taken m periods earlier.
  const double cyc = b / P + c.phase / 360 + c.phaseOffset;
  const double last = b - (cyc - std::floor(cyc)) * P;
  for (int i = 0; i < N; ++i) {
    double t = last - (m - 1) * P + (i + 0.5) * P / 128;
    if (t > b) t -= m * P;
    const double vi = voltsAt(kProbeIn, t), vo = voltsAt(kProbeOut, t);
    const Turn &turn = turns[size_t(i)];
    for (int h = 1; h <= 8; ++h) {
      const double cs = turn.cs[size_t(h)], sn = turn.sn[size_t(h)];
      ci[size_t(h)] += vi * cs;
      si[size_t(h)] -= vi * sn;
      co[size_t(h)] += vo * cs;
      so[size_t(h)] -= vo * sn;
    }
  }
  auto amp = [N](double x, double y) { return 2 * std::sqrt(x * x + y * y) / N; };
  const double in1 = amp(ci[1], si[1]);
  if (in1 < 1e-6) return {};
  const double out1 = amp(co[1], so[1]);
  TrReadout r;
  double ph = (std::atan2(so[1], co[1]) - std::atan2(si[1], ci[1])) * 180 / std::numbers::pi;
  while (ph > 180) ph -= 360;
  while (ph <= -180) ph += 360;
  r.phase = ph;
  r.gain = out1 / in1;
  const double n = r.periodSteps = P / dt;
  // Input and output are read alike, so what the lines lose of a sine cancels in the gain;
  // what folds onto either fundamental from harmonics about n does not, where the record
  // is too coarse for the harmonics themselves (from kHarmSteps they are read, and fold
  // nothing that moves the gain's digit).
  const double fold =
      n >= kHarmSteps ? 0
                      : foldShare([&](int j) { return voltsAt(kProbeOut, b - j * dt); }, n, m) +
                            foldShare([&](int j) { return voltsAt(kProbeIn, b - j * dt); }, n, m);
  const int d = ampGainDecimals(*r.gain);
  r.gainCut = !keepsDigit(*r.gain, fold, d);
  r.gainSteps = foldSteps(*r.gain, fold, d, n);
  if (out1 > 1e-6 && n < kHarmSteps) {
    r.harmCut = true;
  } else if (out1 > 1e-6) {
    // Read off the straight lines between samples, harmonic h comes out short by the share
    // harmLoss against the fundamental: each is taken back to what the samples hold.
    double sum = 0;
    for (int h = 2; h <= 8; ++h) {
      const double ah = 100 * amp(co[size_t(h)], so[size_t(h)]) / out1 / (1 - harmLoss(h, n));
      sum += ah * ah;
      if (h <= 7) r.harmonics.push_back(ah);
    }
    r.thd = std::sqrt(sum);
  }
  return r;
}

namespace {

// The threshold search over the held record: the output read at the points a + k · step,
// k = 0..n, its crossings of the middle of its swing, the input read at each crossing.
struct ThresholdSearch {
  const std::vector<double> *in, *out;
  double t0, dt;
  int64_t count;  // the samples up to the span's end
  double a, step;
  int n;
  int64_t oldest = 0;  // the first sample the ring still holds

  // Before this time the record's first transition is the source's jump from its mean
  // to the waveform at the step that leaves the DC point, not the input crossing a
  // threshold; -inf when the span starts later than that.
  double settled = -INFINITY;

  int64_t len() const { return static_cast<int64_t>(out->size()); }
  // Whether the transition at t is the one the first step's jump drove; clears `first`.
  bool jumped(double t, bool &first) const {
    const bool jump = first && t < settled;
    first = false;
    return jump;
  }
  int64_t lo() const { return std::max<int64_t>({count - len(), oldest, 0}); }
  double sample(int64_t k) const { return (*out)[static_cast<size_t>(k & (len() - 1))]; }
  double at(int k) const { return a + k * step; }
  double outAt(double t) const { return ringAt(*out, t, t0, dt, count); }
  double inAt(double t) const { return in ? ringAt(*in, t, t0, dt, count) : 0.0; }

  // The most the input moved, around a crossing read so far, over the circuit's switching
  // time before it (or the step where that is longer): the output crosses its middle that
  // long after the input crossed a threshold, and where the input jumps within it (noise,
  // an edge, a fast sine) the input read there is not the one that switched the circuit.
  mutable double jump = 0;
  void crossed(double t) const {
    const int64_t lo = this->lo();
    if (!in || count < lo + 3) return;
    const double x = (t - t0) / dt;
    const auto j = std::clamp<int64_t>(static_cast<int64_t>(std::floor(x)), lo + 1, count - 2);
    const auto back = static_cast<int64_t>(std::max(1.0, std::ceil(kThSwitch / dt)));
    double hi = -INFINITY, low = INFINITY;
    for (int64_t k = std::max(lo, j - back); k <= j + 1; ++k) {
      const double v = (*in)[static_cast<size_t>(k & (len() - 1))];
      hi = std::max(hi, v);
      low = std::min(low, v);
    }
    jump = std::max(jump, hi - low);
  }
  // The input where the output crossed mid between the points k − 1 and k: on the line between
  // them, not at k, which lies up to a step past it (a threshold read a step's move of the
  // input late, and as late as the samples fell).
  double inCrossing(int k, double mid) const {
    const double ta = at(k - 1), tb = at(k);
    if (!out || count == 0) return inAt(tb);
    const double oa = outAt(ta), ob = outAt(tb);
    const double x = oa != ob ? (mid - oa) / (ob - oa) : 1.0;
    const double w = x < 0 ? 0.0 : x <= 1 ? x : 1.0;  // NaN: at k, as where nothing is known
    return inAt(ta + w * (tb - ta));
  }
  TrReadout finish(double upSum, int ups, double downSum, int downs) const {
    TrReadout r;
    if (ups > 0) r.thUp = upSum / ups;
    if (downs > 0) r.thDown = downSum / downs;
    r.thJump = jump;
    return r;
  }

  // Every point read as it stands.
  TrReadout plain() const {
    auto outRead = [this](double t) { return out && count > 0 ? outAt(t) : 0.0; };
    double hi = -INFINITY, lo = INFINITY;
    for (int k = 0; k <= n; ++k) {
      const double v = outRead(at(k));
      hi = std::max(hi, v);
      lo = std::min(lo, v);
    }
    if (hi - lo < 0.5) return {};
    const double mid = (hi + lo) / 2;
    double upSum = 0, downSum = 0;
    int ups = 0, downs = 0;
    bool state = outRead(a) >= mid;
    bool first = true;
    for (int k = 1; k <= n; ++k) {
      const double t = at(k);
      const bool s = outRead(t) >= mid;
      if (s == state) continue;
      state = s;
      if (jumped(t, first)) continue;
      if (s) {
        upSum += count > 0 ? inCrossing(k, mid) : 0.0;
        crossed(t);
        ++ups;
      } else {
        downSum += count > 0 ? inCrossing(k, mid) : 0.0;
        crossed(t);
        ++downs;
      }
    }
    return finish(upSum, ups, downSum, downs);
  }

  // The pair of samples (j, j + 1) whose span holds the value read at t.
  int64_t pairAt(double t) const {
    const double x = (t - t0) / dt;
    if (!(x > static_cast<double>(lo()))) return lo();
    if (x >= static_cast<double>(count - 1)) return count - 2;
    return static_cast<int64_t>(std::floor(x));
  }
  // The first point from `from` on that reads pair j or a later one; n + 1 when none.
  int firstPoint(int64_t j, int from) const {
    const double guess = std::ceil(((t0 + static_cast<double>(j) * dt) - a) / step);
    int k = guess >= n + 1 ? n + 1 : guess <= from ? from : static_cast<int>(guess);
    while (k > from && pairAt(at(k - 1)) >= j) --k;
    while (k <= n && pairAt(at(k)) < j) ++k;
    return k;
  }

  // The same answer as plain(), reading only the points whose value the samples around
  // them leave open. A point lies between its two samples whenever their difference is
  // exact (same sign within a factor of two, or a zero); otherwise at most a few units of
  // the last place beyond them, which the slack covers. Blocks of samples are looked at
  // whole first: on a plateau or a settled swing none of their points needs reading.
  std::optional<TrReadout> fast() const {
    if (!out || count < 2 || n < 1 || !std::isfinite(at(0)) || !std::isfinite(at(n))) return std::nullopt;
    const int64_t jA = pairAt(at(0)), jB = pairAt(at(n));
    // Block b holds the pairs from jA + 64·b (64 of them, fewer in the last) and the
    // samples they read.
    constexpr int64_t kBlock = 64;
    const int64_t blocks = (jB - jA) / kBlock + 1;
    std::vector<double> bMax(static_cast<size_t>(blocks)), bMin(static_cast<size_t>(blocks));
    bool finite = true;
    for (int64_t b = 0; b < blocks; ++b) {
      const int64_t from = jA + b * kBlock, to = std::min(from + kBlock, jB + 1);
      double mx0 = sample(from), mx1 = mx0, mn0 = mx0, mn1 = mx0;
      finite &= std::fabs(mx0) < 1e150;
      for (int64_t j = from + 1; j + 1 <= to; j += 2) {
        const double s0 = sample(j), s1 = sample(j + 1);
        finite &= std::fabs(s0) < 1e150 && std::fabs(s1) < 1e150;
        mx0 = std::max(mx0, s0), mn0 = std::min(mn0, s0);
        mx1 = std::max(mx1, s1), mn1 = std::min(mn1, s1);
      }
      if ((to - from) % 2 == 1) {
        const double s = sample(to);
        finite &= std::fabs(s) < 1e150;
        mx0 = std::max(mx0, s), mn0 = std::min(mn0, s);
      }
      bMax[static_cast<size_t>(b)] = std::max(mx0, mx1);
      bMin[static_cast<size_t>(b)] = std::min(mn0, mn1);
    }
    if (!finite) return std::nullopt;  // NaN, infinities, overflow: read every point
    const auto bHi = static_cast<int64_t>(std::max_element(bMax.begin(), bMax.end()) - bMax.begin());
    const auto bLo = static_cast<int64_t>(std::min_element(bMin.begin(), bMin.end()) - bMin.begin());
    const double sMax = bMax[static_cast<size_t>(bHi)], sMin = bMin[static_cast<size_t>(bLo)];
    const double slack = 2e-15 * std::max(std::fabs(sMax), std::fabs(sMin)) + 1e-300;
    auto exact = [](double x, double y) {
      if (x == y || x == 0 || y == 0) return true;
      if ((x > 0) != (y > 0)) return false;
      const double ax = std::fabs(x), ay = std::fabs(y);
      return ax <= 2 * ay && ay <= 2 * ax;
    };
    auto blockExact = [&](int64_t b) {
      const double mx = bMax[static_cast<size_t>(b)], mn = bMin[static_cast<size_t>(b)];
      return (mn > 0 && mx <= 2 * mn) || (mx < 0 && mn >= 2 * mx);
    };
    auto pairsOf = [&](int64_t b) {
      const int64_t from = jA + b * kBlock;
      return std::pair{from, std::min(from + kBlock - 1, jB)};
    };

    double hi = -INFINITY, lo = INFINITY;
    auto readPair = [&](int64_t j) {
      if (j < jA || j > jB) return;
      const int end = firstPoint(j + 1, 0);
      for (int k = firstPoint(j, 0); k < end; ++k) {
        const double v = outAt(at(k));
        hi = std::max(hi, v);
        lo = std::min(lo, v);
      }
    };
    // The points around the extreme samples first, so that few blocks are left that
    // could beat them.
    for (auto [b, want] : {std::pair{bHi, sMax}, std::pair{bLo, sMin}}) {
      const auto [from, to] = pairsOf(b);
      for (int64_t j = from; j <= to + 1; ++j)
        if (sample(j) == want) {
          readPair(j - 1);
          readPair(j);
          break;
        }
    }
    for (int64_t b = 0; b < blocks; ++b) {
      const double mx = bMax[static_cast<size_t>(b)], mn = bMin[static_cast<size_t>(b)];
      const bool sure = blockExact(b);
      if ((sure ? mx <= hi : mx + slack <= hi) && (sure ? mn >= lo : mn - slack >= lo)) continue;
      const auto [from, to] = pairsOf(b);
      for (int64_t j = from; j <= to; ++j) {
        const double s0 = sample(j), s1 = sample(j + 1);
        const double pmx = std::max(s0, s1), pmn = std::min(s0, s1);
        const bool up = pmx > hi || (pmx + slack > hi && !exact(s0, s1));
        const bool down = pmn < lo || (pmn - slack < lo && !exact(s0, s1));
        if (up || down) readPair(j);
      }
    }
    if (hi - lo < 0.5) return TrReadout{};
    const double mid = (hi + lo) / 2;
    // +1: every point of the pair (or block) reads at or above mid; −1: below; 0: read it.
    auto sideOf = [&](double mx, double mn) { return mn >= mid + slack ? 1 : mx < mid - slack ? -1 : 0; };
    auto side = [&](int64_t j) {
      const double s0 = sample(j), s1 = sample(j + 1);
      return sideOf(std::max(s0, s1), std::min(s0, s1));
    };
    double upSum = 0, downSum = 0;
    int ups = 0, downs = 0;
    bool state = outAt(a) >= mid;
    bool first = true;
    int k = 1;
    while (k <= n) {
      const double t = at(k);
      const int64_t j = pairAt(t);
      const int c = side(j);
      if (c != 0 && (c > 0) == state) {
        // No crossing up to the next pair on another side.
        int64_t j2 = j + 1;
        while (j2 <= jB) {
          const int64_t b = (j2 - jA) / kBlock;
          if (j2 == pairsOf(b).first &&
              sideOf(bMax[static_cast<size_t>(b)], bMin[static_cast<size_t>(b)]) == c) {
            j2 += kBlock;
            continue;
          }
          if (side(j2) != c) break;
          ++j2;
        }
        if (j2 > jB) break;
        k = firstPoint(j2, k + 1);
        continue;
      }
      const bool s = c != 0 ? c > 0 : outAt(t) >= mid;
      if (s != state && jumped(t, first)) {
        state = s;
      } else if (s != state) {
        state = s;
        if (s) {
          upSum += inCrossing(k, mid);
          crossed(t);
          ++ups;
        } else {
          downSum += inCrossing(k, mid);
          crossed(t);
          ++downs;
        }
      }
      ++k;
    }
    return finish(upSum, ups, downSum, downs);
  }
};

}  // namespace

TrReadout TrAmp::thresholds(double a, double b) const {
  const double span = (b - a) / dt;
  if (!(span > 3)) return {};
  const int n = static_cast<int>(std::min(std::floor(span), 20000.0));
  if (n <= 3) return {};
  auto ring = [this](int id) -> const std::vector<double> * {
    auto it = rings.find(id);
    return it == rings.end() ? nullptr : &it->second;
  };
  // The samples a read at b takes: up to b's own where b is one, the one after it where
  // it lies between two; none run past that (ahead of the board's time).
  int64_t upTo = count;
  if (const double x = (b - t0) / dt; x < static_cast<double>(count - 1))
    upTo = std::clamp<int64_t>(static_cast<int64_t>(std::ceil(x - 1e-9)) + 1, 0, count);
  ThresholdSearch search{ring(kProbeIn), ring(kProbeOut), t0, dt, upTo, a, (b - a) / n, n, std::max<int64_t>(count - ringLen_, 0)};
  // The output answers the jump within a few of its time constants (about 5 µs); a
  // threshold the input itself reaches that early is found again a period later.
  const double start = sampleAt(validFrom);
  if (a <= start + dt / 2) search.settled = start + std::max(4 * dt, 3600.0);
  // The panel asks every frame: up to 20,000 points, most of them far from any crossing.
  if (auto r = search.fast()) return *r;
  return search.plain();
}

// ---------------------------------------------------------------------------
// Scope nodes, attachment and the PA0 input

std::vector<int> TrAmp::probes() {
  std::vector<int> ids;
  for (const TrProbe &p : trAmpProbes(mode)) ids.push_back(p.id);
  return ids;
}

std::string TrAmp::nodeName(int id) {
  for (const TrProbe &p : trAmpProbes(mode))
    if (p.id == id) return p.label;
  return "—";
}

std::function<double(double)> TrAmp::nodeSignal(Board &board, int id) {
  if (board.stand != Stand::trAmp) return nullptr;
  advance(board.time);
  if (rings.find(id) == rings.end()) return nullptr;
  return [this, id](double t) { return voltsAt(id, t); };
}

double TrAmp::sampledFrom(int /*id*/) {
  // A DC point that did not converge is no sample either.
  return count > 0 ? sampleAt(std::max<int64_t>({count - ringLen_, validFrom, 0})) : INFINITY;
}

void TrAmp::attach(Board &board, Scope &sc) {
  scope = &sc;
  const bool on = board.stand == Stand::trAmp;
  if (on) {
    board.inputHook = [this](int port, int pin, int64_t t) { return pinIn(port, pin, t); };
    board.inputScan = [this](int port, int pin, int64_t from, int64_t to, bool level, int64_t step,
                             std::optional<int64_t> &found) { return pinScan(port, pin, from, to, level, step, found); };
    board.inputQuiet = [this](int port, int pin, int64_t from, bool level) {
      return pinQuietUntil(port, pin, from, level);
    };
    board.inputReach = [this](int port, int pin, int64_t from) { return pinReach(port, pin, from); };
    board.nodes = this;
  } else if (board.nodes == this) {
    // The board's own node sources (the I2C lines, the RS-485 pair) stay.
    board.nodes = nullptr;
  }
  attached = on;
  fixProbes(sc);
  changed();
}

void TrAmp::fixProbes(Scope &sc) {
  std::vector<int> valid;
  if (attached) valid = probes();
  for (int i = 0; i < 2; ++i) {
    ScopeChannel &ch = sc.channels[static_cast<size_t>(i)];
    if (ch.probe < kProbeNode0) continue;
    if (std::find(valid.begin(), valid.end(), ch.probe) != valid.end()) continue;
    ch.probe = attached ? (i == 0 ? kProbeIn : kProbeOut) : i;
  }
}

std::optional<bool> TrAmp::pinIn(int port, int pin, int64_t t) {
  if (port != 0 || pin != 0) return std::nullopt;
  advance(t);
  return pinLevel(static_cast<double>(t));
}

bool TrAmp::pinScan(int port, int pin, int64_t from, int64_t to, bool level, int64_t step,
                    std::optional<int64_t> &found) {
  if (port != 0 || pin != 0) return false;
  // The timer's probe-and-bisect search, each read as pinIn makes it. Nothing changes the
  // generator during a search, and a restart takes its present settings: the key needs
  // comparing only before the first read.
  bool sameKey = sigSame();
  // Nor the settings the source reads: they are compared once, here.
  if (net && !dirty && count > 0 && sameKey) checkSrc();
  struct Scan {
    bool &on;
    explicit Scan(bool &o) : on(o) { on = true; }
    ~Scan() { on = false; }
  } scan(inScan_);
  recCheckedInScan_ = false;
  auto read = [&](int64_t t) {
    const double tt = static_cast<double>(t);
    const bool same = net && !dirty && count > 0 && sameKey;
    if (same) {
      if (const int held = heldLevel(tt); held >= 0) return held == 1;
      // The scan reads on: the samples it is about to read are solved together, a block at
      // a time, rather than one per read.
      if (tt > sampleAt(next_ - 1))
        solveAhead(std::max(tt, sampleAt(count + kBlock - 1)));
    }
    advanceIf(tt, same);
    sameKey = true;
    return pinLevel(tt);
  };
  auto skip = [&](int64_t lo, int64_t end, int64_t s) {
    if (!(sameKey && net && !dirty && count > 0)) return lo;
    revealHeld(lo, end, s, level);
    return skipHeld(lo, end, s, level);
  };
  found = firstLevelChange(from, to, level, step, read, skip);
  return true;
}

int64_t TrAmp::pinQuietUntil(int port, int pin, int64_t from, bool level) {
  if (port != 0 || pin != 0) return kNever;  // pinIn drives no other pin
  // A read before pinT_ looks back and leaves the comparator; one at a time the record
  // holds, before the next sample's, leaves the net. Both must hold for every tick after
  // from up to the answer, and the net be the one those reads would keep.
  if (!net || dirty || count <= 0 || !outRing_ || !pinState || !sigSame()) return from;
  QuietMemo &m = quietMemo_;
  if (m.count == count && m.restarts == restarts && m.pinT == pinT_ && m.level == level && from >= m.from &&
      from < m.until)
    return m.until;
  const double f = static_cast<double>(from);
  const int64_t ringLo = std::max<int64_t>(count - ringLen_, 0);
  if (!(f >= sampleAt(ringLo)) || !(f < pinT_)) return from;
  double until = std::min(pinT_, sampleAt(count));
  const uint8_t want = level ? kAbove : kBelow;
  const int64_t a = samplesAt(f).first;
  auto sideOf = [this](int64_t k) { return side_[static_cast<size_t>(k & (ringLen_ - 1))]; };
  if (sideOf(a) != want) return from;
  // The first sample off the side after a; the search goes on from where the last ended.
  const bool reuse = runRestart_ == restarts && runSide_ == want && runA_ >= ringLo && runA_ <= a &&
                     (runEnd_ >= 0 ? a < runEnd_ : a <= runSeen_ + 1);
  if (!reuse) {
    runRestart_ = restarts;
    runSide_ = want;
    runA_ = a;
    runSeen_ = a;
    runEnd_ = -1;
  }
  if (runEnd_ < 0) {
    int64_t k = runSeen_ + 1;
    while (k < count && sideOf(k) == want) ++k;
    runSeen_ = k - 1;
    if (k < count) runEnd_ = k;
  }
  // A read interpolates samples floor(x) and the next: before sample end − 1 (a tick of
  // margin for the division's rounding) it reads none at or after end.
  if (runEnd_ >= 0) until = std::min(until, sampleAt(runEnd_ - 1) - 1);
  const double limit = std::ceil(until);
  if (!(limit > f)) return from;
  m = {from, static_cast<int64_t>(limit), count, restarts, pinT_, level};
  return m.until;
}

int64_t TrAmp::pinReach(int port, int pin, int64_t from) const {
  if (port != 0 || pin != 0) return kNever;
  double r = static_cast<double>(from) + kScanReach * fineStep();
  if (net && !dirty && count > 0) r = std::max(r, sampleAt(std::max(count, next_) - 1));
  return r < static_cast<double>(kNever) ? static_cast<int64_t>(r) : kNever;
}

std::pair<int64_t, int64_t> TrAmp::samplesAt(double t) const {
  const double x = (t - t0) / dt;
  const int64_t lo = std::max<int64_t>(count - ringLen_, 0);
  if (!(x > static_cast<double>(lo))) return {lo, lo};
  if (x >= static_cast<double>(count - 1)) return {count - 1, count - 1};
  const auto a = static_cast<int64_t>(std::floor(x));
  return {a, a + 1};
}

void TrAmp::revealHeld(int64_t lo, int64_t to, int64_t step, bool level) {
  if (next_ <= count || !outRing_) return;
  // The probes from lo's first on read `level` from held samples for as long as the run
  // of samples on its side goes on, the shown ones from the first probe's sample and then
  // those solved ahead: probing, the scan would solve and show each of them. They are
  // shown at once, up to the run's end or `to`, for skipHeld to step over.
  const uint8_t want = level ? kAbove : kBelow;
  const int64_t first = to - lo > step ? lo + step : to;
  const int64_t a = samplesAt(static_cast<double>(first)).first;
  const size_t sLast = static_cast<size_t>((count - 1) & (ringLen_ - 1));
  const bool fwd = forwardAt(static_cast<double>(first), level);
  if (fwd ? keepFrom_[level ? 1 : 0][sLast] > a : side_[sLast] != want || runFrom_[sLast] > a) return;
  const auto outNode = static_cast<size_t>(probeNode[kProbeOut]);
  const double end = static_cast<double>(to);
  while (count < next_ && sampleAt(count) <= end) {
    const double o = copy_.at(count)[outNode];
    if (fwd ? !keeps(o, level) : sideOf(o) != want) break;
    showNext();
  }
}

int64_t TrAmp::skipHeld(int64_t lo, int64_t to, int64_t step, bool level) {
  if (!outRing_) return lo;
  const double last = sampleAt(count - 1);
  const double next = sampleAt(count);
  // Probes before the next sample's time leave the net as it is; the first must not be a
  // time advanceIf starts afresh at (and then no later one is).
  const int64_t first = to - lo > step ? lo + step : to;
  const double f = static_cast<double>(first);
  if (!(f < next)) return lo;
  const int64_t ringLo = std::max<int64_t>(count - ringLen_, 0);
  if (!(f >= last - 2 * dt) && !(f >= sampleAt(ringLo))) return lo;
  const uint8_t want = level ? kAbove : kBelow;
  const int64_t a = samplesAt(f).first;
  const std::vector<int64_t> &keep = keepFrom_[level ? 1 : 0];
  const bool fwd = forwardAt(f, level);
  // A look back reads a probe inside the band as the last sample on a side before it (at
  // most 2·kSamplesBack back): from the last on level's side at or before a, samples that
  // all keep the level read it, up to the last forward read, or past it where the comparator
  // is at the level.
  const bool back = pinState && f < pinT_;
  const int64_t w = back ? sideAt_[level ? 1 : 0][static_cast<size_t>(a & (ringLen_ - 1))] : -1;
  const bool backOk = back && w >= ringLo && w <= a;
  auto held = [&](int64_t p) {
    const int64_t b = samplesAt(static_cast<double>(p)).second;
    const size_t sb = static_cast<size_t>(b & (ringLen_ - 1));
    if (fwd) return keep[sb] <= a;
    if (side_[sb] == want && runFrom_[sb] <= a) return true;
    return backOk && keep[sb] <= w && b - w < 2 * kSamplesBack &&
           (static_cast<double>(p) < pinT_ || *pinState == level);
  };
  if (!held(first)) return lo;
  // The last probe: to itself, or the last of the grid before the next sample's time.
  int64_t k = 1;
  auto probeAt = [&](int64_t j) { return to - lo > j * step ? lo + j * step : to; };
  int64_t kMax = (to - lo + step - 1) / step;  // probeAt(kMax) == to
  while (kMax > k && !(static_cast<double>(probeAt(kMax)) < next)) {
    // Rounding aside, the grid's last probe before next; the loop settles the edge.
    const int64_t guess = static_cast<int64_t>(std::floor((next - static_cast<double>(lo)) / static_cast<double>(step)));
    kMax = std::clamp<int64_t>(guess < kMax ? guess : kMax - 1, k, kMax - 1);
  }
  // The held reads end where the run does: bisect the probes for the last held one.
  if (held(probeAt(kMax))) {
    k = kMax;
  } else {
    int64_t hi = kMax;
    while (hi - k > 1) {
      const int64_t mid = k + (hi - k) / 2;
      if (held(probeAt(mid))) k = mid;
      else hi = mid;
    }
  }
  const int64_t p = probeAt(k);
  if (!(pinState && static_cast<double>(p) < pinT_)) {
    pinState = level;
    pinT_ = static_cast<double>(p);
  }
  return p;
}

int TrAmp::heldLevel(double t) {
  // The timers scan far ahead and back over the same stretch many times: most reads fall
  // among samples already held, clear of the comparator's band, where advanceIf has
  // nothing to do and pinLevel's answer does not depend on its history.
  if (!outRing_) return -1;
  const double last = sampleAt(count - 1);
  if (!(t < sampleAt(count))) return -1;
  const int64_t lo = std::max<int64_t>(count - ringLen_, 0);
  if (!(t >= last - 2 * dt) && !(t >= sampleAt(lo))) return -1;
  // The samples ringAt reads at t.
  const double x = (t - t0) / dt;
  int64_t a = lo, b = lo;
  if (!(x > static_cast<double>(lo))) {
  } else if (x >= static_cast<double>(count - 1)) {
    a = b = count - 1;
  } else {
    a = static_cast<int64_t>(std::floor(x));
    b = a + 1;
  }
  const uint8_t s = side_[static_cast<size_t>(a & (ringLen_ - 1))];
  if (s == 0 || side_[static_cast<size_t>(b & (ringLen_ - 1))] != s) return -1;
  const bool high = s == kAbove;
  // A forward read sets the comparator; a look back leaves it.
  if (!(pinState && t < pinT_)) {
    pinState = high;
    pinT_ = t;
  }
  return high ? 1 : 0;
}

bool TrAmp::pinLevel(double tt) {
  auto clamped = [this](double at) {
    return std::clamp(outRing_ && count > 0 ? ringAt(*outRing_, at, t0, dt, count) : 0.0, -0.6, 3.9);
  };
  if (pinState && tt < pinT_) {
    // A look back (a timer bisecting an edge it scanned past): the comparator's state
    // then is the side of the last sample outside the band, not the state of later reads.
    const double u = clamped(tt);
    if (u >= 1.7) return true;
    if (u <= 1.5) return false;
    const auto &ring = *outRing_;
    const int64_t lo = std::max<int64_t>(count - ringLen_, 0);
    int64_t k = std::clamp<int64_t>(static_cast<int64_t>(std::floor((tt - t0) / dt)), lo, count - 1);
    for (int n = 0; k >= lo && n < 2 * kSamplesBack; --k, ++n) {
      const double v = std::clamp(ring[static_cast<size_t>(k & (ringLen_ - 1))], -0.6, 3.9);
      if (v >= 1.7) return true;
      if (v <= 1.5) return false;
    }
    return *pinState;
  }
  const double u = clamped(tt);
  if (u >= 1.7)
    pinState = true;
  else if (u <= 1.5)
    pinState = false;
  else if (!pinState)
    pinState = u >= 1.6;
  pinT_ = tt;
  return *pinState;
}

// ---------------------------------------------------------------------------
// Presets

const std::map<std::string, TrAmpSetup, std::less<>> &trAmpSetups() {
  static const std::map<std::string, TrAmpSetup, std::less<>> m{
      {"tr_ce", [](TrAmp &a) { a.setMode(TrAmpMode::ce); }},
      {"tr_ce_noce",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::ce);
         a.setBypass(false);
       }},
      {"tr_ce_clip", [](TrAmp &a) { a.setMode(TrAmpMode::ce); }},
      {"tr_ce_q",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::ce);
         a.setBias(0.73);
       }},
      {"tr_follower",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::follower);
         a.setAtt(1);
       }},
      {"tr_classb",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::classB);
         a.setAtt(1);
       }},
      {"tr_classab",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::classAB);
         a.setAtt(1);
       }},
      {"tr_mos", [](TrAmp &a) { a.setMode(TrAmpMode::mosfet); }},
      {"tr_schmitt",
       [](TrAmp &a) {
         a.setMode(TrAmpMode::schmitt);
         a.setVcc(5);
         a.setAtt(1);
       }},
  };
  return m;
}

void TrAmpPreset::preset(TrAmp &amp, const std::optional<std::string> &id) {
  if (!id) return;
  const auto &m = trAmpSetups();
  auto it = m.find(*id);
  if (it == m.end()) return;
  amp.defaults();
  it->second(amp);
}

}  // namespace sandbox
