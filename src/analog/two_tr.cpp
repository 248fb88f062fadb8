#include "analog/two_tr.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

#include "analog/pin_share.h"
#include "analog/resolve.h"
#include "analog/tr_amp.h"
#include "board/board.h"
#include "board/scope.h"

namespace sandbox {

using tr_amp::TrNet;

namespace {

// An index into a value list, held inside it whatever the setting says.
template <size_t N>
double pick(const std::array<double, N> &list, int idx) {
  return list[static_cast<size_t>(std::clamp(idx, 0, static_cast<int>(N) - 1))];
}

constexpr double kTps = 72e6;
// The astable's whole steps: the most a node may move in one, and the halved steps after
// one that moved more.
constexpr double kCalmMove = 0.05;
// The same while no transistor is in its active region: the collector that recovers
// after an edge may move that much in one whole step.
constexpr double kSettledMove = 0.5;
constexpr int kHalvesAfter = 8;
// Long steps: at most this many samples, each step's estimated truncation error (volts on
// any node) within kLongTol, and none tried for a while after one that failed.
constexpr int kLongMax = 8;
constexpr double kLongTol = 1e-4;
constexpr int kCoolAfter = 16;
// The passes a half-step gets before it is halved again.
constexpr int kEdgePlain = 10;
constexpr int kEdgeLimited = 20;

}  // namespace

const char *twoTrModeName(TwoTrMode m) {
  switch (m) {
    case TwoTrMode::darlington: return "darlington";
    case TwoTrMode::sziklai: return "sziklai";
    case TwoTrMode::mirror: return "mirror";
    case TwoTrMode::diffPair: return "diffPair";
    case TwoTrMode::astable: return "astable";
    case TwoTrMode::highSide: return "highSide";
    case TwoTrMode::limiter: return "limiter";
  }
  return "?";
}

const char *diffDriveName(DiffDrive d) {
  switch (d) {
    case DiffDrive::diff: return "diff";
    case DiffDrive::common: return "common";
    case DiffDrive::single: return "single";
  }
  return "?";
}

TwoTr::TwoTr(SignalGen &g) : gen(g) {}

void TwoTr::defaults() {
  static_cast<TwoTrCfg &>(*this) = TwoTrCfg{};
  changed();
}

// ---------------------------------------------------------------------------
// Probe tables

const std::vector<TwoTrProbe> &TwoTr::nodes() const {
  static const std::vector<TwoTrProbe> darl{{200, "IN"}, {201, "B"}, {202, "E1"}, {203, "C"}};
  static const std::vector<TwoTrProbe> szik{{200, "IN"}, {201, "B"}, {202, "B2"}, {203, "C"}};
  static const std::vector<TwoTrProbe> one{{200, "IN"}, {201, "B"}, {203, "C"}};
  static const std::vector<TwoTrProbe> mirror{
      {200, "IN"}, {208, "Iref×1k"}, {209, "Iout×1k"}, {203, "OUT"}, {201, "B"}};
  static const std::vector<TwoTrProbe> diff{{206, "B1"}, {207, "B2"}, {204, "C1"}, {205, "C2"}, {213, "E"}};
  static const std::vector<TwoTrProbe> ast{{204, "C1"}, {205, "C2"}, {206, "B1"}, {207, "B2"}};
  static const std::vector<TwoTrProbe> high{{210, "PA8"}, {206, "B1"}, {207, "B2"}, {211, "OUT"}};
  static const std::vector<TwoTrProbe> direct{{210, "PA8"}, {207, "B2"}, {211, "OUT"}};
  static const std::vector<TwoTrProbe> limit{{200, "IN"}, {212, "I×100"}, {201, "B"}, {213, "E"}};
  switch (mode) {
    case TwoTrMode::darlington: return single ? one : darl;
    case TwoTrMode::sziklai: return single ? one : szik;
    case TwoTrMode::mirror: return mirror;
    case TwoTrMode::diffPair: return diff;
    case TwoTrMode::astable: return ast;
    case TwoTrMode::highSide: return npnDriver ? high : direct;
    case TwoTrMode::limiter: return limit;
  }
  return darl;
}

std::vector<int> TwoTr::probes() {
  std::vector<int> ids;
  for (const TwoTrProbe &p : nodes()) ids.push_back(p.id);
  return ids;
}

std::string TwoTr::nodeName(int id) {
  for (const TwoTrProbe &p : nodes())
    if (p.id == id) return p.label;
  return "—";
}

// ---------------------------------------------------------------------------
// Sources and signatures

TwoTr::GenKey TwoTr::genSig() const {
  if (mode == TwoTrMode::astable || mode == TwoTrMode::highSide) return {};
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

double TwoTr::srcAt(double t) const {
  if (held_) return mean_;
  const GenChannel &c = gen.channels[0];
  if (!c.on) return 0;
  return c.openVolts(t) * (mode == TwoTrMode::diffPair ? att : 1.0);
}

double TwoTr::runSrc(double t) {
  if (srcPhase_.empty()) return srcAt(t);
  const double x = (t - t0) / dt, k = std::round(x);
  if (!(std::fabs(x - k) < 1e-6 && k >= 0)) return srcAt(t);
  double &s = srcPhase_[static_cast<size_t>(std::fmod(k, static_cast<double>(srcPhase_.size())))];
  if (std::isnan(s)) s = srcAt(t);
  return s;
}

bool TwoTr::pinAt(double t) const {
  if (!board || !board->capture) return false;
  return board->capture->logs[8].levelAt(t);  // PA8
}

double TwoTr::pinShare(double a, double b) const {
  if (!board || !board->capture) return 0;
  return highShare(board->capture->logs[8], a, b, pinHint_);
}

double TwoTr::genTop(double fallback) const {
  const GenChannel &c = gen.channels[0];
  return c.on ? c.range().second : fallback;
}

double TwoTr::astableT() const { return pick(kTwoTrAstR, astR) * 1.38 * pick(kTwoTrAstC, astC) * kTps; }

double TwoTr::nominalStep() const {
  const GenChannel &c = gen.channels[0];
  if (c.on && c.wave == GenWave::noise) return kNoiseStep;
  return std::clamp((c.on ? c.periodT() : 72000.0) / 200, 36.0, 3600.0);
}

double TwoTr::fineStep() const {
  const double h = nominalStep();
  if (aboveBandwidth()) return h;
  // As in the amplifier: a period that is no whole number of steps would never repeat
  // sample for sample, and every step would be solved afresh. Longer periods than a copy
  // spans take whole steps too: their samples then fall at the same places in every period,
  // and what is read off them is the same whatever the wave's phase.
  const GenChannel &c = gen.channels[0];
  const bool repeats = c.on && c.mode == GenMode::cont && c.wave != GenWave::noise;
  return wholeStep(repeats ? c.periodT() : 0.0, h, int64_t{1} << 30);
}

bool TwoTr::aboveBandwidth() const {
  return mode == TwoTrMode::diffPair && beyondStep(gen.channels[0], nominalStep());
}

double TwoTr::gridAnchor() const {
  if (held_ || mode == TwoTrMode::astable || mode == TwoTrMode::highSide) return 0;
  return waveAnchor(gen.channels[0], dt);
}

double TwoTr::periodT() const {
  if (mode == TwoTrMode::astable) return astableT();
  const GenChannel &c = gen.channels[0];
  if (mode == TwoTrMode::highSide || !c.on) return 72000;
  return c.periodT();
}

// ---------------------------------------------------------------------------
// The circuits

std::unique_ptr<TrNet> TwoTr::build(const Fixed &fx) {
  auto n = std::make_unique<TrNet>();
  TrNet &N = *n;
  N.dampedRetry = true;
  auto konst = [](double v) { return [v](double) { return v; }; };
  tr_amp::NodeFn src;
  if (fx.vin)
    src = konst(*fx.vin);
  else if (fx.live)
    src = [p = fx.live](double) { return *p; };
  else
    src = [this](double t) { return runSrc(t); };
  switch (mode) {
    case TwoTrMode::darlington:
    case TwoTrMode::sziklai:
      N.fix("src", src);
      N.fix("vcc", konst(12));
      N.res("src", "in", 50);
      N.res("in", "b1", pick(kTwoTrRb, rbIdx));
      N.res("vcc", "c", 1e3);
      if (single) {
        N.bjt("c", "b1", "gnd");
      } else if (mode == TwoTrMode::darlington) {
        N.bjt("c", "b1", "b2");
        N.bjt("c", "b2", "gnd");
        N.res("b2", "gnd", 100e3);
      } else {
        N.bjt("b2", "b1", "gnd");
        N.bjt("gnd", "b2", "c", true);
        N.res("c", "b2", 100e3);
      }
      break;
    case TwoTrMode::mirror:
      N.fix("src", src);
      N.fix("vcc", konst(12));
      N.res("src", "in", 50);
      N.res("in", "ref", 10e3);
      N.bjt("ref", "ref", "gnd");
      N.bjt("out", "ref", "gnd");
      N.res("vcc", "out", pick(kTwoTrRl, rlIdx));
      break;
    case TwoTrMode::diffPair: {
      double k1 = 0.5, k2 = -0.5;
      if (drive == DiffDrive::common) k1 = k2 = 1;
      if (drive == DiffDrive::single) k1 = 1, k2 = 0;
      if (fx.b1)
        N.fix("b1", konst(*fx.b1));
      else if (fx.live)
        N.fix("b1", [p = fx.live, k1](double) { return k1 * *p; });
      else
        N.fix("b1", [this, k1](double t) { return k1 * runSrc(t); });
      if (fx.b2)
        N.fix("b2", konst(*fx.b2));
      else if (fx.live)
        N.fix("b2", [p = fx.live, k2](double) { return k2 * *p; });
      else
        N.fix("b2", [this, k2](double t) { return k2 * runSrc(t); });
      N.fix("vcc", konst(9));
      N.fix("vee", konst(-9));
      N.res("vcc", "c1", 10e3);
      N.res("vcc", "c2", 10e3);
      N.bjt("c1", "b1", "e");
      N.bjt("c2", "b2", "e");
      if (tailSource) {
        N.fix("b3", konst(-7.35));
        N.bjt("e", "b3", "e3");
        N.res("e3", "vee", 1e3);
      } else {
        N.res("e", "vee", 8.2e3);
      }
      break;
    }
    case TwoTrMode::astable: {
      const double vcc = astVcc, r = pick(kTwoTrAstR, astR), c = pick(kTwoTrAstC, astC), start = fx.start;
      N.fix("vcc", konst(vcc));
      N.fix("kick", [vcc, start](double t) { return t > start ? vcc + 10 : -1.0; });
      N.diode("b2", "kick");
      N.res("vcc", "c1", 1e3);
      N.res("vcc", "b1", r);
      N.cap("c1", "gnd", 0.01 * c);
      N.cap("b1", "gnd", 0.01 * c);
      N.res("vcc", "c2", 1e3);
      N.res("vcc", "b2", r);
      N.cap("c2", "gnd", 0.01 * c);
      N.cap("b2", "gnd", 0.01 * c);
      N.bjt("c1", "b1", "gnd");
      N.bjt("c2", "b2", "gnd");
      N.cap("c1", "b2", c);
      N.cap("c2", "b1", c);
      break;
    }
    case TwoTrMode::highSide:
      N.fix("vcc", konst(12));
      if (fx.pin)
        N.fix("pa8", konst(*fx.pin ? 3.3 : 0.0));
      else
        N.fix("pa8", [this](double) { return pinV_; });
      N.res("pa8", "pin", 40);
      if (npnDriver) {
        N.res("pin", "b1", 4.7e3);
        N.bjt("k1", "b1", "gnd");
        N.res("k1", "b2", 2.2e3);
      } else {
        N.res("pin", "b2", 2.2e3);
      }
      N.res("vcc", "b2", 10e3);
      N.bjt("out", "b2", "vcc", true);
      N.res("out", "gnd", 100);
      break;
    case TwoTrMode::limiter:
      N.fix("src", src);
      N.fix("vcc", konst(12));
      N.res("src", "in", 50);
      N.res("in", "c", 47);
      N.res("vcc", "b", 4.7e3);
      N.bjt("c", "b", "e");
      N.res("e", "gnd", pick(kTwoTrRs, rsIdx));
      if (vt2) N.bjt("b", "e", "gnd");
      break;
  }
  N.finish();
  return n;
}

// ---------------------------------------------------------------------------
// Run cycle

bool TwoTr::restartDue(double t) const {
  if (!net || dirty || count <= 0 || !(cfg() == cfgSeen) || !(genSig() == sig)) return true;
  const double end = t0 + static_cast<double>(count - 1) * dt;
  if (!(t >= end - 2 * dt)) return true;
  // The astable runs from Run whatever the jump: it settles within a few dozen cycles, and
  // its settled cycle is then read anywhere at once.
  if (fromRun() && !astableStuck()) return false;
  return (t - end) / dt > 60000;
}

bool TwoTr::fromRun() const { return mode == TwoTrMode::astable; }

int64_t TwoTr::lateSamples(double cycles) const { return static_cast<int64_t>(std::ceil(cycles * astableT() / dt)); }

bool TwoTr::astableStuck() const { return fromRun() && !cyc_.on && count >= lateSamples(2.0 * kMostCycles); }

void TwoTr::advance(double t) {
  asked_ = t;
  if (restartDue(t)) restart(t);
  else run(std::min(t, reach));
}

void TwoTr::restart(double t) {
  // Carried on past the cycles it takes to settle without repeating one: the jump that
  // restarts it starts a window before t.
  const bool stuck = net && !dirty && cfg() == cfgSeen && astableStuck();
  ++restarts;
  dirty = false;
  sig = genSig();
  cfgSeen = cfg();
  const double P = periodT();
  if (mode == TwoTrMode::highSide)
    dt = 360;
  else if (mode == TwoTrMode::astable)
    dt = std::clamp(std::min(P / 600, pick(kTwoTrAstC, astC) * 20 * kTps), 36.0, 3600.0);
  else
    dt = fineStep();
  // Above the bandwidth the record could not show the waveform: the pair sits at its DC
  // point, and the readouts say why.
  held_ = aboveBandwidth();
  const GenChannel &ch = gen.channels[0];
  mean_ = ch.on ? ch.offset * (ch.highZ ? 1.0 : 2.0) * (mode == TwoTrMode::diffPair ? att : 1.0) : 0.0;
  double w = std::max({6 * P, 14 * (scope ? scope->divT() : 72000.0), 360000.0});
  w = std::min(w, 32766 * dt);
  // On the run's own grid, so that a restart reads the source where a run from Run does (a
  // pulse's short dip falls between the samples of one grid and on those of another). The
  // grid is the wave's: samples fall at the same places in its period, so that the record,
  // and every figure read off it, is the same whatever the wave's phase (the Freq keys move it).
  const double a = gridAnchor();
  t0 = a + std::max(0.0, std::floor((t - w - a) / dt + 1e-9)) * dt;
  // The astable has no source to start from: started a window before t, its record would
  // hold the start's first, unsettled cycles, and its frequency would depend on when the
  // bench last restarted. It starts where a run from Run does, and is the same circuit
  // whatever the framing: stepped until its cycle repeats, that cycle carried on after.
  // One that never settles (none of the settings) starts a window before t as the rest do.
  if (fromRun() && !stuck) t0 = 0;

  // The old net goes first, and with it everything that pointed into it.
  rec_.clear();
  probeFns.clear();
  rings.clear();
  lastRing_.forget();
  net.reset();
  net = build({.start = t0});
  const TrNet *N = net.get();
  auto node = [N](const char *name) -> std::function<double()> {
    const size_t k = static_cast<size_t>(N->idx(name));
    return [N, k] { return N->v[k]; };
  };
  auto diffOf = [N](const char *a, const char *b, double scale) -> std::function<double()> {
    const size_t i = static_cast<size_t>(N->idx(a)), j = static_cast<size_t>(N->idx(b));
    return [N, i, j, scale] { return (N->v[i] - N->v[j]) * scale; };
  };
  switch (mode) {
    case TwoTrMode::darlington:
    case TwoTrMode::sziklai:
      probeFns[200] = node("in");
      probeFns[201] = node("b1");
      if (!single) probeFns[202] = node("b2");
      probeFns[203] = node("c");
      break;
    case TwoTrMode::mirror:
      probeFns[200] = node("in");
      probeFns[208] = diffOf("in", "ref", 1000 / 10e3);
      probeFns[209] = diffOf("vcc", "out", 1000 / pick(kTwoTrRl, rlIdx));
      probeFns[203] = node("out");
      probeFns[201] = node("ref");
      break;
    case TwoTrMode::diffPair:
      probeFns[206] = node("b1");
      probeFns[207] = node("b2");
      probeFns[204] = node("c1");
      probeFns[205] = node("c2");
      probeFns[213] = node("e");
      break;
    case TwoTrMode::astable:
      probeFns[204] = node("c1");
      probeFns[205] = node("c2");
      probeFns[206] = node("b1");
      probeFns[207] = node("b2");
      break;
    case TwoTrMode::highSide:
      probeFns[210] = node("pin");
      if (npnDriver) probeFns[206] = node("b1");
      probeFns[207] = node("b2");
      probeFns[211] = node("out");
      break;
    case TwoTrMode::limiter:
      probeFns[200] = node("in");
      probeFns[212] = diffOf("in", "c", 100 / 47.0);
      probeFns[201] = node("b");
      probeFns[213] = node("e");
      break;
  }
  for (auto &[id, fn] : probeFns) {
    std::vector<double> &ring = rings[id];
    ring.assign(kRing, 0.0);
    rec_.emplace_back(&fn, ring.data());
  }

  count = 0;
  halves_ = 0;
  solved_ = 0;
  span_ = 1;
  cool_ = 0;
  hLast_ = hPrev_ = 0;
  bjts_.clear();
  for (const auto &e : net->els)
    if (const auto *b = dynamic_cast<const tr_amp::TrBjt *>(e.get())) bjts_.push_back(b);
  net->predict = mode == TwoTrMode::astable;
  pinSol_ = {};
  pinHint_ = 0;
  const int64_t before = net->passes;
  const bool mixed = mode == TwoTrMode::highSide ? stepPin(t0, true) : false;
  if (mode != TwoTrMode::highSide && !net->dc(t0)) ++dcFailed;
  passes += net->passes - before;
  netPasses_ = net->passes;
  netGivenUp_ = net->givenUp;
  const size_t n = net->unk.size();
  vBefore_.resize(n);
  for (size_t i = 0; i < n; ++i) vBefore_[i] = net->v[static_cast<size_t>(net->unk[i])];
  slope_.assign(n, 0.0);
  slopePrev_.assign(n, 0.0);
  cyc_ = {};
  srcPhase_.clear();
  copy_.reset(repeatSteps(), net->v.size(), 0);
  if (copy_.per() > 1 && dt != std::floor(dt)) srcPhase_.assign(static_cast<size_t>(copy_.per()), NAN);
  startMap();
  record(0);
  if (mixed) pinEnd(t0);
  count = 1;
  run(std::min(t, reach));
}

int64_t TwoTr::repeatSteps() const {
  // A net without memory is given wholly by its sources' present values, so once a
  // period of samples repeats the one before, so do the rest. PA8's edges follow the
  // program, not a period.
  const GenChannel &c = gen.channels[0];
  if (mode == TwoTrMode::astable || mode == TwoTrMode::highSide || !net->dyns.empty()) return 0;
  if (held_ || !c.on) return 1;  // a source that stands repeats every sample
  if (c.mode != GenMode::cont || c.wave == GenWave::noise) return 0;
  // The fewest samples that span a whole number of periods.
  const double r = dt / c.periodT();
  for (int64_t m = 1; m <= kMostPer; ++m) {
    const double x = static_cast<double>(m) * r;
    if (std::fabs(x - std::round(x)) < 1e-9) return m;
  }
  return 0;
}

void TwoTr::startMap() {
  map_.off();
  mapNet_.reset();
  const GenChannel &c = gen.channels[0];
  if (copy_.per() != 0 || held_ || !c.on || mode == TwoTrMode::astable || mode == TwoTrMode::highSide ||
      !net->dyns.empty())
    return;
  // The source's range as the net sees it (srcAt's scale).
  const double k = mode == TwoTrMode::diffPair ? att : 1.0;
  const auto [a, b] = c.range();
  mapNet_ = build({.live = &mapS_});
  map_.reset(std::min(a * k, b * k), std::max(a * k, b * k), net->v.size(),
             dcSolve(mapNet_, mapS_, passes), kSamePeriod);
  if (!map_.on()) mapNet_.reset();
}

void TwoTr::notePeriod() {
  // Sample `count` has just been solved: it goes into the history, against the sample a
  // period before (sample 0, the DC point, is never there).
  copy_.solved(count, net->v.data());
}

bool TwoTr::copyOn(double t) {
  TrNet &N = *net;
  const size_t n = N.v.size();
  // The sources are read at the first sample and at the start of each period: within a
  // run the generator does not change, and its key covers every setting a continuous
  // wave reads, so this only guards what the key might leave out. A source that repeats
  // every sample is held or off, constant by its making.
  bool check = true;
  const int64_t per = copy_.per();
  while (t0 + static_cast<double>(count) * dt <= t) {
    if (check || (count % per == 0 && per > 1)) {
      check = false;
      const double *old = copy_.before(count);
      const double tc = t0 + static_cast<double>(count) * dt;
      for (const auto &[k, fn] : N.fixed)
        if (!(std::fabs(fn(tc) - old[static_cast<size_t>(k)]) <= kSamePeriod)) {
          copy_.stop();
          const double *last = copy_.at(count - 1);
          std::copy(last, last + n, N.v.begin());
          return false;
        }
    }
    const auto to = static_cast<size_t>(count & (kRing - 1)), from = static_cast<size_t>((count - per) & (kRing - 1));
    for (const auto &[fn, ring] : rec_) ring[to] = ring[from];
    ++count;
    ++steps;
    ++copied;
  }
  solved_ = count - 1;
  return true;
}

void TwoTr::noteStep(double h) {
  const std::vector<double> &v = net->v;
  for (size_t i = 0; i < vBefore_.size(); ++i) {
    const double now = v[static_cast<size_t>(net->unk[i])];
    slopePrev_[i] = slope_[i];
    slope_[i] = (now - vBefore_[i]) / h;
    vBefore_[i] = now;
  }
  hPrev_ = hLast_;
  hLast_ = h;
}

bool TwoTr::settled() const {
  // Near an edge the loop gain makes an implicit step settle where the circuit would
  // switch; while each transistor is cut off or saturated there is no such gain.
  for (const tr_amp::TrBjt *b : bjts_)
    if (b->vbe >= 0.45 && b->vbe - b->vce <= 0.4) return false;
  return true;
}

int TwoTr::longSpan() const {
  if (mode != TwoTrMode::astable || halves_ > 0 || cool_ > 0 || hPrev_ == 0 || !settled()) return 1;
  // Backward Euler's local error over H is about H²/2 · |v''|.
  double d2 = 0;
  for (size_t i = 0; i < slope_.size(); ++i) d2 = std::max(d2, std::fabs(slope_[i] - slopePrev_[i]));
  d2 /= (hLast_ + hPrev_) / 2;
  // The second-order steps may grow to twice the last one at most.
  const double most = std::min<double>(kLongMax, std::floor(2 * net->lastStep() / dt));
  const double h = d2 == 0 ? most * dt : std::sqrt(2 * kLongTol / d2);
  return static_cast<int>(std::clamp(std::floor(h / dt), 1.0, std::max(most, 1.0)));
}

void TwoTr::recordBetween(int64_t k) {
  const size_t slot = static_cast<size_t>(k & (kRing - 1));
  if (k == solved_) {
    for (const auto &[fn, ring] : rec_) ring[slot] = (*fn)();
    return;
  }
  const int64_t from = solved_ - span_;
  const size_t base = static_cast<size_t>(from & (kRing - 1));
  const double share = static_cast<double>(k - from) / span_;
  for (const auto &[fn, ring] : rec_) ring[slot] = ring[base] + ((*fn)() - ring[base]) * share;
}

void TwoTr::run(double t) {
  const bool cycles = mode == TwoTrMode::astable && replay && rec_.size() == cyc_.at.size();
  if (cycles && count == 1 && t0 == 0) takeSettled();
  const int64_t before = net->passes, upBefore = net->givenUp;
  while (t0 + static_cast<double>(count) * dt <= t) {
    if (cycles && !cyc_.on && count - 1 > cyc_.scanned) notePhase(count - 1);
    if (cyc_.on) {
      replayTo(t);
      break;
    }
    if (count <= solved_) {
      // A sample inside the last long step.
      recordBetween(count);
      ++count;
      ++steps;
      continue;
    }
    if (copy_.copying() && copyOn(t)) break;
    const double tc = t0 + static_cast<double>(count) * dt;
    bool mixed = false;
    if (mode == TwoTrMode::highSide) {
      mixed = stepPin(tc, false);
    } else if (mode == TwoTrMode::astable) {
      // Where nothing switches, the nodes creep along smooth curves, and one step may span
      // several samples while its truncation error stays small.
      const int m = longSpan();
      if (m > 1) {
        if (net->tryStep2(tc - dt, tc - dt + m * dt, kCalmMove)) {
          noteStep(m * dt);
          span_ = m;
          solved_ = count - 1 + m;
          continue;
        }
        cool_ = kCoolAfter;
      }
      // The regenerative switch can make Newton settle on a false solution of a whole
      // step, from which no later step recovers; two halves keep it on the real one.
      // Between the edges every node creeps by millivolts a step, and a whole step that
      // moves none of them far is safe: a step that moves more, or is hard to solve, is
      // taken again as two halves, and so are the next few.
      if (halves_ > 0 || !net->tryStep(tc - dt, tc, settled() ? kSettledMove : kCalmMove)) {
        halves_ = halves_ > 0 ? halves_ - 1 : kHalvesAfter;
        // Damped passes almost never rescue a half-step here that plain Newton missed;
        // the limited junctions sometimes do. Across the switch a half-step mostly has
        // no nearby solution at all, and one that takes either more than a few passes
        // is cheaper halved.
        const bool damped = net->dampedRetry;
        net->dampedRetry = false;
        net->plainPasses = kEdgePlain;
        net->limitedPasses = kEdgeLimited;
        net->step(tc - dt, tc - dt / 2);
        net->step(tc - dt / 2, tc);
        net->plainPasses = 40;
        net->limitedPasses = 60;
        net->dampedRetry = damped;
      }
      noteStep(dt);
      if (cool_ > 0) --cool_;
    } else if (map_.on() && map_.at(srcAt(tc), net->v.data(), net->v.data())) {
      ++mapped;
    } else {
      net->step(tc - dt, tc);
      if (copy_.per() > 0) notePeriod();
    }
    solved_ = count;
    record(count);
    if (mixed) pinEnd(tc);
    ++count;
    ++steps;
  }
  passes += net->passes - before;
  stepsGivenUp += net->givenUp - upBefore;
}

void TwoTr::notePhase(int64_t k) {
  cyc_.scanned = k;
  auto at = [](const double *ring, int64_t i) { return ring[static_cast<size_t>(i & (kRing - 1))]; };
  const double th = -astVcc / 2;
  const double *b1 = rings[206].data();
  const double a = at(b1, k - 1), b = at(b1, k);
  if (!(a < th && th <= b)) return;
  const double f = (th - a) / (b - a);
  const double x = static_cast<double>(k - 1) + f;
  std::array<double, 4> now{};
  for (size_t j = 0; j < now.size(); ++j) {
    const double *r = rec_[j].second;
    now[j] = at(r, k - 1) + (at(r, k) - at(r, k - 1)) * f;
  }
  std::vector<double> &xs = cyc_.xs;
  bool same = !xs.empty();
  for (size_t j = 0; j < now.size() && same; ++j) same = std::fabs(now[j] - cyc_.at[j]) <= kSameCycle;
  if (same && xs.size() >= 2) {
    const double last = xs.back() - xs[xs.size() - 2];
    same = std::fabs(x - xs.back() - last) <= kSameLength;
  }
  // Cycles that keep missing each other a little past the most that are ever stepped are
  // taken as they are: the copy starts from the last one, so that the run's cost stays
  // bounded and the same in every framing.
  const bool late = k >= lateSamples(kMostCycles + 8.0);
  if (!same) xs.erase(xs.begin(), late && !xs.empty() ? xs.end() - 1 : xs.end());
  xs.push_back(x);
  cyc_.at = now;
  const size_t n = xs.size() - 1;
  if (n < kFewestCycles && !(late && n >= 1)) return;
  // The mean length is off by about the lengths' spread over their count: more cycles
  // are stepped while that is above 1e-5 of a cycle.
  double lo = xs[1] - xs[0], hi = lo;
  for (size_t i = 2; i <= n; ++i) {
    lo = std::min(lo, xs[i] - xs[i - 1]);
    hi = std::max(hi, xs[i] - xs[i - 1]);
  }
  const double len = (x - xs.front()) / static_cast<double>(n);
  if (hi - lo > 1e-5 * len * static_cast<double>(n) && n < kMostCycles && !late) return;
  // The stored cycle is the record's stretch [x − len, x), its samples from the one at or
  // before its start to the one after its end (sample k).
  cyc_.len = len;
  cyc_.end = x;
  cyc_.first = static_cast<int64_t>(std::floor(x - len));
  cyc_.buf.assign(rec_.size(), {});
  for (size_t j = 0; j < rec_.size(); ++j)
    for (int64_t i = cyc_.first; i <= k; ++i) cyc_.buf[j].push_back(at(rec_[j].second, i));
  cyc_.on = true;
  keepSettled(k);
}

void TwoTr::keepSettled(int64_t k) {
  if (t0 != 0) return;  // one started a window before its time is no run from Run
  Settled e{astKey(), dt, k, {}, cyc_, net->passes - netPasses_, net->givenUp - netGivenUp_};
  const int64_t from = std::max<int64_t>(0, k + 1 - kRing);
  e.tail.assign(rec_.size(), {});
  for (size_t j = 0; j < rec_.size(); ++j)
    for (int64_t i = from; i <= k; ++i) e.tail[j].push_back(rec_[j].second[static_cast<size_t>(i & (kRing - 1))]);
  std::erase_if(settled_, [&](const Settled &o) { return o.key == e.key && o.dt == e.dt; });
  if (settled_.size() >= kSettledKept) settled_.erase(settled_.begin());
  settled_.push_back(std::move(e));
}

bool TwoTr::takeSettled() {
  // Only where the record is asked at or past the cycle's finding: short of it, the steps up to
  // the time asked are what a run from Run takes.
  auto it = std::find_if(settled_.begin(), settled_.end(),
                         [&](const Settled &o) { return o.key == astKey() && o.dt == dt; });
  if (it == settled_.end() || !(asked_ >= t0 + static_cast<double>(it->k) * dt)) return false;
  const Settled &e = *it;
  const int64_t from = e.k + 1 - static_cast<int64_t>(e.tail.front().size());
  for (size_t j = 0; j < rec_.size(); ++j)
    for (size_t i = 0; i < e.tail[j].size(); ++i)
      rec_[j].second[static_cast<size_t>((from + static_cast<int64_t>(i)) & (kRing - 1))] = e.tail[j][i];
  cyc_ = e.cyc;
  cyc_.scanned = e.k;
  count = e.k + 1;
  solved_ = e.k;
  steps += e.k;
  passes += e.passes;
  stepsGivenUp += e.givenUp;
  ++reused;
  // The most recent last.
  std::rotate(it, it + 1, settled_.end());
  return true;
}

void TwoTr::replayTo(double t) {
  // Sample k stands at p = k − m·len in the stored cycle, m the whole cycles after its end
  // plus one; the stored samples are read between them, so an edge keeps its place within
  // a sample and the cycles follow each other at exactly len.
  const auto last = static_cast<int64_t>(cyc_.buf.front().size()) - 2;
  // Each sample is read from its place in the cycle alone: those the ring would not keep
  // are passed over.
  if (t0 + static_cast<double>(count) * dt <= t) {
    auto due = static_cast<int64_t>(std::floor((t - t0) / dt)) + 1;
    while (due > count && !(t0 + static_cast<double>(due - 1) * dt <= t)) --due;
    while (t0 + static_cast<double>(due) * dt <= t) ++due;
    if (const int64_t skip = due - kRing - count; skip > 0) {
      count += skip;
      steps += skip;
      copied += skip;
    }
  }
  while (t0 + static_cast<double>(count) * dt <= t) {
    const double k = static_cast<double>(count);
    const double p = k - (std::floor((k - cyc_.end) / cyc_.len) + 1) * cyc_.len;
    const double fl = std::floor(p);
    const int64_t i = std::clamp(static_cast<int64_t>(fl) - cyc_.first, int64_t{0}, last);
    const double f = std::clamp(p - static_cast<double>(i + cyc_.first), 0.0, 1.0);
    const auto slot = static_cast<size_t>(count & (kRing - 1));
    for (size_t j = 0; j < rec_.size(); ++j) {
      const double *b = &cyc_.buf[j][static_cast<size_t>(i)];
      rec_[j].second[slot] = b[0] + (b[1] - b[0]) * f;
    }
    ++count;
    ++steps;
    ++copied;
  }
  solved_ = count - 1;
}

bool TwoTr::stepPin(double tc, bool first) {
  // The switch has no memory: over a step its nodes stand at the solution of the level PA8
  // has, so a step PA8 spends partly high records the mean of the two solutions by that
  // share, and a PWM far faster than the step gives its duty rather than a sampled level.
  const double f = pinShare(tc - dt, tc);
  auto solve = [&](bool high) {
    pinV_ = high ? 3.3 : 0.0;
    if (first) {
      if (!net->dc(tc)) ++dcFailed;
    } else {
      net->step(tc - dt, tc);
    }
    pinSol_[high ? 1 : 0] = net->v;
  };
  if (!(f > 0 && f < 1)) {
    solve(f >= 1);
    return false;
  }
  const size_t end = pinAt(tc) ? 1 : 0;
  if (pinSol_[1 - end].empty()) solve(end == 0);
  if (pinSol_[end].empty()) solve(end == 1);
  const std::vector<double> &hi = pinSol_[1], &lo = pinSol_[0];
  for (size_t i = 0; i < net->v.size(); ++i) net->v[i] = lo[i] + (hi[i] - lo[i]) * f;
  return true;
}

void TwoTr::pinEnd(double tc) {
  const bool high = pinAt(tc);
  pinV_ = high ? 3.3 : 0.0;
  net->v = pinSol_[high ? 1 : 0];
}

void TwoTr::record(int64_t k) {
  const size_t slot = static_cast<size_t>(k & (kRing - 1));
  for (const auto &[fn, ring] : rec_) ring[slot] = (*fn)();
}

double TwoTr::voltsAt(int id, double t) const {
  const std::vector<double> *ring = lastRing_.find(rings, id);
  if (!ring || count == 0) return 0;
  const std::vector<double> &r = *ring;
  auto at = [&r](int64_t k) { return r[static_cast<size_t>(k & (kRing - 1))]; };
  const double x = (t - t0) / dt;
  const int64_t lo = std::max<int64_t>(count - kRing, 0);
  if (!(x > static_cast<double>(lo))) return at(lo);  // NaN reads the oldest too
  if (x >= static_cast<double>(count - 1)) return at(count - 1);
  // x > lo ≥ 0 here, so truncation is the floor.
  const auto k = static_cast<int64_t>(x);
  return at(k) + (at(k + 1) - at(k)) * (x - static_cast<double>(k));
}

// ---------------------------------------------------------------------------
// Scope nodes and attachment

void TwoTr::pa8Full(Board &b, int64_t t) {
  if (!attached || mode != TwoTrMode::highSide || board != &b || !net || count == 0) return;
  if (static_cast<double>(t) > t0 + static_cast<double>(count - 1) * dt) advance(static_cast<double>(t));
}

std::function<double(double)> TwoTr::nodeSignal(Board &b, int id) {
  if (b.stand != Stand::twoTr) return nullptr;
  board = &b;
  advance(static_cast<double>(b.time));
  if (rings.find(id) == rings.end()) return nullptr;
  return [this, id](double t) { return voltsAt(id, t); };
}

double TwoTr::oldestT() const { return t0 + static_cast<double>(std::max<int64_t>(count - kRing, 0)) * dt; }

double TwoTr::sampledFrom(int /*id*/) { return count > 0 ? oldestT() : INFINITY; }

void TwoTr::attach(Board &b, Scope &sc) {
  scope = &sc;
  attached = b.stand == Stand::twoTr;
  dirty = true;
  if (attached) {
    board = &b;
    b.nodes = this;
    b.inputHook = nullptr;
    b.inputScan = nullptr;
    fixProbes(sc);
  } else {
    // The old board goes with the stand change: never read its capture again.
    board = nullptr;
  }
}

void TwoTr::fixProbes(Scope &sc) {
  if (!attached) return;
  const std::vector<int> ids = probes();
  for (int i = 0; i < 2; ++i) {
    ScopeChannel &ch = sc.channels[static_cast<size_t>(i)];
    if (std::find(ids.begin(), ids.end(), ch.probe) != ids.end()) continue;
    ch.probe = i == 0 ? ids.front() : ids.back();
  }
}

// ---------------------------------------------------------------------------
// DC points

std::unique_ptr<TrNet> TwoTr::dcNet(const Fixed &f, bool &converged) {
  auto n = build(f);
  converged = n->dc(0);
  return n;
}

std::optional<TwoTrComposite> TwoTr::composite(double vin) {
  if (mode != TwoTrMode::darlington && mode != TwoTrMode::sziklai) return std::nullopt;
  TwoTrComposite r;
  auto n = dcNet({.vin = vin}, r.converged);
  r.vb1 = n->at("b1");
  r.vc = n->at("c");
  r.ic = (12 - r.vc) / 1000;
  r.ib = (n->at("in") - r.vb1) / pick(kTwoTrRb, rbIdx);
  return r;
}

std::optional<TwoTrMirror> TwoTr::mirrorAt(double vin) {
  if (mode != TwoTrMode::mirror) return std::nullopt;
  TwoTrMirror r;
  auto n = dcNet({.vin = vin}, r.converged);
  r.vout = n->at("out");
  r.iout = (12 - r.vout) / pick(kTwoTrRl, rlIdx);
  r.iref = (n->at("in") - n->at("ref")) / 10e3;
  return r;
}

std::optional<TwoTrLimiter> TwoTr::limiterAt(double vin) {
  if (mode != TwoTrMode::limiter) return std::nullopt;
  TwoTrLimiter r;
  auto n = dcNet({.vin = vin}, r.converged);
  r.i = (n->at("in") - n->at("c")) / 47;
  r.vce = n->at("c") - n->at("e");
  r.p = r.vce * r.i;
  return r;
}

std::optional<TwoTrHighSide> TwoTr::highSideAt(bool pinHigh) {
  if (mode != TwoTrMode::highSide) return std::nullopt;
  TwoTrHighSide r;
  auto n = dcNet({.pin = pinHigh}, r.converged);
  r.iLoad = n->at("out") / 100;
  r.veb = 12 - n->at("b2");
  return r;
}

std::optional<TwoTrDiff> TwoTr::diffAt(double b1, double b2) {
  if (mode != TwoTrMode::diffPair) return std::nullopt;
  TwoTrDiff r;
  auto n = dcNet({.b1 = b1, .b2 = b2}, r.converged);
  r.c1 = n->at("c1");
  r.c2 = n->at("c2");
  r.tail = (18 - r.c1 - r.c2) / 10e3;
  return r;
}

std::optional<TwoTrGains> TwoTr::diffGains() {
  if (mode != TwoTrMode::diffPair) return std::nullopt;
  const auto dp = diffAt(0.5e-3, -0.5e-3), dn = diffAt(-0.5e-3, 0.5e-3);
  const auto cp = diffAt(0.5, 0.5), cn = diffAt(-0.5, -0.5);
  TwoTrGains r;
  r.converged = dp->converged && dn->converged && cp->converged && cn->converged;
  r.ad = (dp->c1 - dn->c1) / 0.002;
  r.acm = (cp->c1 - cn->c1) / 1.0;
  r.cmrr = r.acm == 0 ? std::numeric_limits<double>::infinity() : std::fabs(r.ad / r.acm);
  return r;
}

// ---------------------------------------------------------------------------
// Readouts

TwoTrSignal TwoTr::analyze() const {
  const GenChannel &c = gen.channels[0];
  // Noise has no fundamental at the Freq setting, as bursts and sweeps have none.
  if (mode != TwoTrMode::diffPair || count < 3 || !c.on || c.wave == GenWave::noise) return {};
  if (aboveBandwidth()) {
    TwoTrSignal r;
    r.aboveBandwidth = true;
    return r;
  }
  if (c.mode != GenMode::cont) return {};
  const double P = c.periodT();
  const double end = t0 + static_cast<double>(count - 1) * dt;
  const double oldest = oldestT();
  const double steps = P / dt;
  const auto whole = static_cast<int>(std::lround(steps));
  // A square or a pulse is read off its samples, however many a period; past kMostPer of them
  // over one period, which the record repeats. A shorter level under 8 of the 128 points a
  // period would be missed by them, or caught or not as the points fall (a 0.2 ms pulse at
  // 18 Hz read "needs a signal"), and at any duty a point just past an edge reads the source
  // there against the collectors' line across it (×94.0 for the circuit's ×90.8 at 25.5 Hz,
  // 16 %; ×106.7 for ×87.4 at a narrow pulse). On its samples the gain is the two levels' ratio.
  const bool jumps = c.wave == GenWave::square || c.wave == GenWave::pulse;
  const bool onSamples = whole >= 1 && (jumps || whole <= kFineSteps) && std::fabs(steps - whole) < 1e-6;
  const double most = onSamples && whole > kMostPer ? 1.0 : 4.0;
  const int m = static_cast<int>(std::min(std::floor((end - oldest) / P), most));
  if (m < 1) return {};
  // Read between the samples, the points lie at the same places in the wave's period
  // whatever its phase and wherever the record ends: counted from the last start of a
  // period, those past the record's end taken m periods earlier.
  const double ph = c.freq * end / kTps + c.phase / 360 + c.phaseOffset;
  const double last = end - (ph - std::floor(ph)) * P;
  // A period of whole steps (every continuous wave the step is chosen for): the samples
  // hold the source's and the collectors' values at the same ticks, and their own transform
  // at the generator's frequency reads a sine exactly, whatever the steps a period. Read
  // between the samples instead, at 128 points a period, a sine loses what the lines miss,
  // and at steps no power of two its mirror image leaks in as well (×86.35 read ×86.3 at 65);
  // past kFineSteps both stay far below any shown digit, and the 128 points cost less.
  const int per = onSamples ? whole : 128;
  const int N = m * per;
  double sc = 0, ss = 0, c1c = 0, c1s = 0, c2c = 0, c2s = 0;
  LineRead line;
  // Whether every sample read found the source at one of two levels (none on an edge). A sample
  // that falls on an edge by the rounding of its time reads a millionth of the swing off the
  // level at most, and still stands there: which side it rounds to depends on the wave's phase.
  bool twoLevels = onSamples;
  const auto [rangeLo, rangeHi] = c.range();
  const double near = 1e-6 * std::fabs(rangeHi - rangeLo) * (mode == TwoTrMode::diffPair ? att : 1.0);
  std::vector<double> levels;
  // Past kFineSteps a period (a square's or a pulse's), the samples are taken from the rings
  // and the angles turned step by step: thousands of points a period, read every frame.
  const std::vector<double> *ring1 = lastRing_.find(rings, 204), *ring2 = lastRing_.find(rings, 205);
  const bool many = onSamples && whole > kFineSteps && ring1 && ring2;
  const double *r1 = many ? ring1->data() : nullptr, *r2 = many ? ring2->data() : nullptr;
  const int64_t k0 = std::max<int64_t>(count - 1 - static_cast<int64_t>(N), std::max<int64_t>(count - kRing, 0));
  const double cd = std::cos(2 * std::numbers::pi / per), sd = std::sin(2 * std::numbers::pi / per);
  // One more sample for twoLevels.
  auto noteLevel = [&](double s) {
    if (!jumps || !twoLevels) return;
    if (levels.empty() || (levels.size() < 2 && std::fabs(s - levels[0]) > near)) levels.push_back(s);
    twoLevels = std::any_of(levels.begin(), levels.end(), [s, near](double l) { return std::fabs(s - l) <= near; });
  };
  double rc = 1, rs = 0;
  for (int i = 0; i < N && many; ++i) {
    if (i % per == 0) rc = 1, rs = 0;
    const double t = end - m * P + i * dt;
    const auto slot = static_cast<size_t>(std::min<int64_t>(k0 + i, count - 1) & (kRing - 1));
    const double s = srcAt(t), v1 = r1[slot], v2 = r2[slot];
    noteLevel(s);
    sc += s * rc;
    ss -= s * rs;
    c1c += v1 * rc;
    c1s -= v1 * rs;
    c2c += v2 * rc;
    c2s -= v2 * rs;
    const double nc = rc * cd - rs * sd;
    rs = rs * cd + rc * sd;
    rc = nc;
  }
  for (int i = 0; i < N && !many; ++i) {
    double t = onSamples ? end - m * P + i * dt : last - (m - 1) * P + (i + 0.5) * P / per;
    if (!onSamples && t > end) t -= m * P;
    const double x = (t - t0) / dt;
    if (!onSamples) line.add(x - std::floor(x), steps);
    const double th = ((i % per) + (onSamples ? 0 : 0.5)) * 2 * std::numbers::pi / per;
    const double cs = std::cos(th), sn = std::sin(th);
    const double s = srcAt(t), v1 = voltsAt(204, t), v2 = voltsAt(205, t);
    noteLevel(s);
    sc += s * cs;
    ss -= s * sn;
    c1c += v1 * cs;
    c1s -= v1 * sn;
    c2c += v2 * cs;
    c2s -= v2 * sn;
  }
  const double A = std::hypot(sc, ss);
  if (A < N * 1e-9) return {};
  // Within (−180°, 180°]; an antiphase a rounding error below −180° reads as 180°, or the sign
  // of the shown phase would follow the last bits of the record.
  auto wrap = [](double deg) {
    while (deg > 180) deg -= 360;
    while (deg <= -180) deg += 360;
    if (deg < -180 + 1e-6) deg = 180;
    return deg;
  };
  const double argS = std::atan2(ss, sc), arg1 = std::atan2(c1s, c1c), arg2 = std::atan2(c2s, c2c);
  TwoTrSignal r;
  r.gainC1 = std::hypot(c1c, c1s) / A;
  r.gainC2 = std::hypot(c2c, c2s) / A;
  r.phaseC1 = wrap((arg1 - argS) * 180 / std::numbers::pi);
  r.phaseC2 = wrap((arg2 - arg1) * 180 / std::numbers::pi);
  // Read between the samples, the collectors come out short by what the lines lose at the
  // points read (the source is exact): each is taken back to the gain before it (×92.88
  // read ×92.83 at 80 steps). What no reading can take back is what folds onto the
  // fundamental from the harmonics of a collector that clips: shown only where that stays
  // below half the last digit. The phases are not moved by either.
  // A square or a pulse whose every sample stands at one of its two levels is no clipping
  // wave: the collectors, which have no memory, stand at two levels on the same samples, so
  // that whatever folds onto their fundamental folds onto the source's in the same measure,
  // and the gain is their ratio at any steps a period (×91.2 at 1 kHz, ÷100).
  r.periodSteps = steps;
  const bool noFold = jumps && twoLevels && levels.size() == 2;
  const double kept = line.kept();
  for (int probe : {204, 205}) {
    std::optional<double> &read = probe == 204 ? r.gainC1 : r.gainC2;
    const double g = *read / kept;
    const int d = pairGainDecimals(g);
    // The generator's edges (1 % of the period, 8 ns at most) pass through the collectors'
    // curve, which no sample sees: only where their share keeps the last digit (a 97 kHz pulse
    // at ×1 read ×7.575 for the circuit's ×7.5739).
    const bool twoLevel = noFold && keepsDigit(g, 2 * std::min(0.01 * P, 0.576) / P, d);
    const double fold = twoLevel ? 0.0 : foldShare([&](int j) { return voltsAt(probe, end - j * dt); }, steps, m);
    if (!keepsDigit(g, fold, d)) r.gainCut = true;
    r.gainSteps = std::max(r.gainSteps, foldSteps(g, fold, d, steps));
    read = g;
  }
  if (r.gainCut) r.gainC1 = r.gainC2 = std::nullopt;
  return r;
}

std::optional<double> TwoTr::astableFreq() const {
  // A record still catching up would give the frequency of some earlier stretch (the start's
  // unsettled cycles, at a time that depends on the frames' pace): the figure read last at
  // these settings stands until it is there, and none after they changed.
  if (behind()) return heldKey_ && *heldKey_ == astKey() ? heldFreq_ : std::nullopt;
  // The panel and the picture both ask every frame; the walk covers the whole record.
  const FreqKey key{count, restarts, t0, astVcc, mode};
  if (!(freqKey_ && *freqKey_ == key)) {
    freq_ = freqOfRecord();
    freqKey_ = key;
  }
  heldKey_ = astKey();
  heldFreq_ = freq_;
  return freq_;
}

double TwoTr::astableFreqRes() const {
  const std::optional<double> f = astableFreq();
  return f ? *f * *f * dt / kTps / 2 : 0.0;
}

std::optional<double> TwoTr::freqOfRecord() const {
  if (mode != TwoTrMode::astable || count < 10) return std::nullopt;
  auto it = rings.find(204);
  if (it == rings.end()) return std::nullopt;
  const std::vector<double> &r = it->second;
  const double th = astVcc / 2;
  std::vector<double> xs;
  const int64_t lo = std::max<int64_t>(0, count - kRing);
  for (int64_t i = lo + 1; i < count; ++i) {
    const double prev = r[static_cast<size_t>((i - 1) & (kRing - 1))], cur = r[static_cast<size_t>(i & (kRing - 1))];
    if (prev < th && th <= cur) xs.push_back(t0 + (static_cast<double>(i - 1) + (th - prev) / (cur - prev)) * dt);
  }
  if (xs.size() < 3) return std::nullopt;
  const size_t k = xs.size() - 1;  // the first crossing dropped
  return static_cast<double>(k - 1) * kTps / (xs.back() - xs[1]);
}

void TwoTr::checkMemo() {
  const GenChannel &c = gen.channels[0];
  const auto [lo, hi] = c.range();
  MemoKey key{cfg(), c.on, lo, hi};
  if (memoKey_ && *memoKey_ == key) return;
  memoValues.clear();
  memoKey_ = key;
}

// ---------------------------------------------------------------------------
// Presets

const std::map<std::string, TwoTrSetup, std::less<>> &twoTrSetups() {
  using M = TwoTrMode;
  static const std::map<std::string, TwoTrSetup, std::less<>> m{
      {"tt_darl", [](TwoTr &b) { b.mode = M::darlington; }},
      {"tt_darl_beta",
       [](TwoTr &b) {
         b.mode = M::darlington;
         b.rbIdx = 2;
       }},
      {"tt_sziklai", [](TwoTr &b) { b.mode = M::sziklai; }},
      {"tt_mirror", [](TwoTr &b) { b.mode = M::mirror; }},
      {"tt_mirror_end",
       [](TwoTr &b) {
         b.mode = M::mirror;
         b.rlIdx = 3;
       }},
      {"tt_diff", [](TwoTr &b) { b.mode = M::diffPair; }},
      {"tt_diff_cm",
       [](TwoTr &b) {
         b.mode = M::diffPair;
         b.drive = DiffDrive::common;
         b.att = 1;
       }},
      {"tt_astable", [](TwoTr &b) { b.mode = M::astable; }},
      {"tt_astable_base", [](TwoTr &b) { b.mode = M::astable; }},
      {"tt_high", [](TwoTr &b) { b.mode = M::highSide; }},
      {"tt_high_direct",
       [](TwoTr &b) {
         b.mode = M::highSide;
         b.npnDriver = false;
       }},
      {"tt_limit", [](TwoTr &b) { b.mode = M::limiter; }},
  };
  return m;
}

void TwoTrPreset::preset(TwoTr &bench, const std::optional<std::string> &id) {
  if (!id) return;
  const auto &m = twoTrSetups();
  auto it = m.find(*id);
  if (it == m.end()) return;
  bench.defaults();
  it->second(bench);
  bench.changed();
}

}  // namespace sandbox
