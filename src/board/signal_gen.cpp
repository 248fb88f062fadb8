#include "board/signal_gen.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sandbox {

namespace {

constexpr double kTps = 72'000'000.0;
constexpr double kTwoPi = 2 * std::numbers::pi;

double frac(double x) { return x - std::floor(x); }

}  // namespace

void GenChannel::copyFrom(const GenChannel &other) {
  *this = other;
  trigAt.reset();
  gateOpen = false;
  gateTimes.clear();
  gateLevels.clear();
}

void GenChannel::setGate(int64_t t, bool open) {
  while (!gateTimes.empty() && gateTimes.back() > t) {
    gateTimes.pop_back();
    gateLevels.pop_back();
  }
  gateOpen = open;
  bool lastLevel = gateLevels.empty() ? false : gateLevels.back();
  if (open == lastLevel) return;
  gateTimes.push_back(t);
  gateLevels.push_back(open);
  if (gateTimes.size() > 4096) {
    gateTimes.erase(gateTimes.begin(), gateTimes.begin() + 2048);
    gateLevels.erase(gateLevels.begin(), gateLevels.begin() + 2048);
  }
}

void GenChannel::trigger(int64_t t) {
  if (on) trigAt = t;
}

void GenChannel::retune(double f) {
  freq = f;
  phaseOffset = frac(phaseOffset + 0.381966);
}

double GenChannel::openVolts(double t) const {
  // A plain wave has a phase in every period and no envelope: the same figures without the
  // detours a burst, a modulation or a sweep need (a circuit reads its source every step).
  // Noise has no phase: a noise step reads its sample alone.
  if (mode == GenMode::cont && wave == GenWave::noise) return loadFactor() * (offset + amp / 2 * noise(t));
  if (mode == GenMode::cont)
    return loadFactor() * (offset + amp / 2 * shapeOf(frac(freq * (t / kTps) + phase / 360 + phaseOffset), t));
  return loadFactor() * (offset + amp / 2 * shapeAt(t) * envAt(t));
}

double GenChannel::pinVolts(double t) const {
  if (!on) return 0;
  return std::clamp(openVolts(t), -0.6, 3.9);
}

std::optional<bool> GenChannel::logicAt(double t) const {
  if (!on) return std::nullopt;
  double v = pinVolts(t);
  if (v >= 1.7) return true;
  if (v <= 1.5) return false;
  // Inside the hysteresis band the input keeps the level it last decided.
  double h = std::clamp(periodT() / 128, 1.0, 72.0);
  // A sine envelope too low for the wave to leave the band anywhere in the look-back decides
  // nothing there: the loop would read all 256 samples (two sines each) to the same end. The
  // envelope's size there is at most its size now plus its steepest slope over the span.
  if (mode == GenMode::mod && modType == ModType::am && modShape == ModShape::sine && wave != GenWave::noise) {
    const double slope = std::fabs(amDepth) / 200 * kTwoPi * std::fabs(modFreq) / kTps;
    const double e0 = envAt(t), reach = slope * 256 * h;
    const double dev = std::fabs(loadFactor() * amp / 2) * (std::fabs(e0) + reach);
    const double mid = loadFactor() * offset;
    if (mid - dev > 1.5 + 1e-9 && mid + dev < 1.7 - 1e-9) return v >= 1.6;
    // Else each sample's envelope lies within reach of e0: the carrier's shape alone (no
    // sine of the envelope) settles a sample that every envelope there keeps inside the
    // band, or out of it on one side; only the others are worked out in full.
    const double eLo = e0 - reach, eHi = e0 + reach, k = loadFactor() * amp / 2;
    for (int i = 1; i <= 256; ++i) {
      const double ti = t - i * h;
      const double a = k * shapeAt(ti), lo = mid + std::min(a * eLo, a * eHi), hi = mid + std::max(a * eLo, a * eHi);
      if (lo > 1.5 + 1e-9 && hi < 1.7 - 1e-9) continue;
      if (lo >= 1.7 + 1e-9) return true;
      if (hi <= 1.5 - 1e-9) return false;
      const double w = std::clamp(openVolts(ti), -0.6, 3.9);
      if (w >= 1.7) return true;
      if (w <= 1.5) return false;
    }
    return v >= 1.6;
  }
  for (int i = 1; i <= 256; ++i) {
    double w = std::clamp(openVolts(t - i * h), -0.6, 3.9);
    if (w >= 1.7) return true;
    if (w <= 1.5) return false;
  }
  return v >= 1.6;
}

int64_t GenChannel::levelHoldsThrough(int64_t t) const {
  if (on && mode == GenMode::burst) return idleHoldsThrough(t);
  if (!on || (mode != GenMode::cont && mode != GenMode::sweep)) return t;
  if (wave != GenWave::square && !(wave == GenWave::pulse && mode == GenMode::cont)) return t;
  const double td = static_cast<double>(t);
  // On a plateau the shape is exactly ±1 and the envelope 1: every tick of it reads the
  // same voltage, and it must be one logicAt decides without looking back.
  const double v = pinVolts(td);
  if (v > 1.5 && v < 1.7) return t;
  const double f = freqAt(td);
  const double d = std::clamp(wave == GenWave::square ? duty / 100 : width * f, 0.0001, 0.9999);
  // The phase argument as phaseAt builds it; its floor stays while the plateau lasts.
  const double c0 = phase / 360;
  auto arg = [&](double x) { return cycles(x) + c0 + phaseOffset; };
  const double a = arg(td);
  const double n = std::floor(a), p = a - n;
  // The ramps take at most 1 % of a period (shapeAt's g): high from 0.01 to d, low from
  // d + 0.01 to the wrap.
  double bound;
  if (p >= 0.0101 && p < d) bound = d;
  else if (p >= d + 0.0101) bound = 1;
  else return t;
  const double target = n + bound - c0 - phaseOffset;  // the cycles() value at the boundary
  double end;  // a tick at or after the boundary (or the sweep's restart)
  double sweepIdx = 0, T = 0;
  if (mode == GenMode::cont) {
    if (!(freq > 0) || !std::isfinite(freq)) return t;
    end = target / freq * kTps;
  } else {
    T = std::max(sweepTime, 0.001);
    const double s0 = std::max(sweepStart, 0.001), s1 = std::max(sweepStop, 0.001);
    const double tau = td / kTps;
    sweepIdx = std::floor(tau / T);
    const double x0 = sweepIdx * T;
    const double c = target;  // cycles since the sweep began
    double x = T;             // the sweep restarts first unless the boundary comes sooner
    if (sweepType == SweepType::linear || std::fabs(s1 - s0) < 1e-9) {
      const double k = (s1 - s0) / T, disc = s0 * s0 + 2 * k * c;
      if (disc >= 0) x = std::min(x, 2 * c / (s0 + std::sqrt(disc)));
    } else {
      const double g = std::log(s1 / s0), u = c * g / (s0 * T);
      if (u > -1) x = std::min(x, T / g * std::log1p(u));
    }
    end = (x0 + x) * kTps;
  }
  if (!(end < 4e15)) return t;
  // A few ticks short of the computed boundary, then checked with the very arithmetic
  // logicAt uses; the argument grows with time, so what holds there holds before.
  const int64_t cand = static_cast<int64_t>(std::floor(end)) - 2;
  if (cand <= t) return t;
  const double cd = static_cast<double>(cand);
  if (mode == GenMode::sweep && std::floor(cd / kTps / T) != sweepIdx) return t;
  const double ac = arg(cd);
  if (std::floor(ac) != n || ac < a) return t;
  if (mode == GenMode::cont) {
    // Each step of openVolts' arithmetic is monotone in the tick, and so is the shape from a
    // plateau through the ramp after it: the very voltage at cand, in the same period, is
    // the voltage of every tick between. No slack that grows with the phase, which would
    // outgrow the few ticks cand stops short by after some seconds.
    return pinVolts(cd) == v ? cand : t;
  }
  const double slack = 1e-9 * (1 + std::fabs(ac) + std::fabs(a));
  if (ac - n >= bound - slack) return t;
  return cand;
}

int64_t GenChannel::idleHoldsThrough(int64_t t) const {
  const double td = static_cast<double>(t);
  if (phaseAt(td)) return t;
  // Between bursts the output is the idle level, one voltage throughout.
  const double v = pinVolts(td);
  if (v > 1.5 && v < 1.7) return t;
  constexpr double kFar = 1e15;  // no burst ahead while the settings stay
  const double P = kTps / std::max(freq, 0.001);
  double end = kFar;  // a tick at or after the next start of a burst
  double R = 0;
  if (burstType == BurstType::gated) {
    auto it = std::upper_bound(gateTimes.begin(), gateTimes.end(), td,
                               [](double x, int64_t g) { return x < static_cast<double>(g); });
    if (it != gateTimes.end()) end = static_cast<double>(*it);
  } else if (burstSource == BurstSource::internal) {
    R = std::max(burstPeriod * kTps, burstCycles * P);
    if (!(R > 0) || !std::isfinite(R)) return t;
    end = (std::floor(td / R) + 1) * R;
  } else if (trigAt && td < static_cast<double>(*trigAt)) {
    end = static_cast<double>(*trigAt);
  }
  if (!(end < 4e15)) return t;
  // A few ticks short, then checked as phaseAt reads it: within one gate interval, burst
  // period or side of the trigger the idle part of it only grows with time.
  const int64_t cand = static_cast<int64_t>(std::floor(std::min(end, kFar))) - 2;
  if (cand <= t) return t;
  const double cd = static_cast<double>(cand);
  if (R > 0 && std::floor(cd / R) != std::floor(td / R)) return t;
  if (phaseAt(cd)) return t;
  return cand;
}

double GenChannel::syncVolts(double t) const {
  if (!sync || !on || wave == GenWave::noise) return 0;
  switch (mode) {
    case GenMode::cont: {
      auto ph = phaseAt(t);
      double hf = wave == GenWave::square ? std::clamp(duty / 100, 0.0001, 0.9999) : 0.5;
      return ph && *ph < hf ? 3.3 : 0;
    }
    case GenMode::burst:
      if (burstType == BurstType::gated) return 0;
      return phaseAt(t) ? 3.3 : 0;
    case GenMode::mod:
      return frac(t * modFreq / kTps) < 0.5 ? 3.3 : 0;
    case GenMode::sweep: {
      double s0 = std::max(sweepStart, 0.001), s1 = std::max(sweepStop, 0.001);
      double mean = (s0 + s1) / 2;
      double f = freqAt(t);
      bool high = s1 >= s0 ? f < mean : f >= mean;
      return high ? 3.3 : 0;
    }
  }
  return 0;
}

double GenChannel::shapeAt(double t) const {
  auto ph = phaseAt(t);
  if (!ph) {
    switch (idleLevel) {
      case IdleLevel::top: return 1;
      case IdleLevel::center: return 0;
      case IdleLevel::bottom: return -1;
    }
  }
  return shapeOf(*ph, t);
}

double GenChannel::shapeOf(double p, double t) const {
  switch (wave) {
    case GenWave::sine: return std::sin(kTwoPi * p);
    case GenWave::noise: return noise(t);
    case GenWave::ramp: {
      double s = std::clamp(symmetry / 100, 0.0, 1.0);
      if (s >= 1) return 2 * p - 1;
      if (s <= 0) return 1 - 2 * p;
      return p < s ? 2 * p / s - 1 : 1 - 2 * (p - s) / (1 - s);
    }
    case GenWave::square:
    case GenWave::pulse: {
      double f = freqAt(t);
      double P = kTps / std::max(f, 0.001);
      double d = wave == GenWave::square ? duty / 100 : width * f;
      if (wave == GenWave::pulse && mode == GenMode::mod && modType == ModType::pwm)
        d += pwmDev / 100 * modAt(t);
      d = std::clamp(d, 0.0001, 0.9999);
      double g = std::min(0.01 * P, 0.576);
      double x = p * P;
      if (x < g) return -1 + 2 * x / g;
      if (x < d * P) return 1;
      if (x < d * P + g) return 1 - 2 * (x - d * P) / g;
      return -1;
    }
  }
  return 0;
}

std::optional<double> GenChannel::phaseAt(double t) const {
  if (mode != GenMode::burst) return frac(cycles(t) + phase / 360 + phaseOffset);
  double P = kTps / std::max(freq, 0.001);
  if (burstType == BurstType::gated) return gatedPhase(t, P);
  double begin;
  if (burstSource == BurstSource::internal) {
    double R = std::max(burstPeriod * kTps, burstCycles * P);
    if (!(R > 0)) return std::nullopt;
    begin = std::floor(t / R) * R;
  } else {
    if (!trigAt || t < static_cast<double>(*trigAt)) return std::nullopt;
    begin = static_cast<double>(*trigAt);
  }
  double u = t - begin;
  if (u >= 0 && u < burstCycles * P) return frac(u / P + phase / 360);
  return std::nullopt;
}

std::optional<double> GenChannel::gatedPhase(double t, double P) const {
  auto it = std::upper_bound(gateTimes.begin(), gateTimes.end(), t,
                             [](double v, int64_t g) { return v < static_cast<double>(g); });
  if (it == gateTimes.begin()) return std::nullopt;
  size_t i = static_cast<size_t>(it - gateTimes.begin()) - 1;
  if (gateLevels[i]) return frac((t - static_cast<double>(gateTimes[i])) / P + phase / 360);
  // Closed: the period in progress when the gate closed is finished.
  if (i == 0 || !gateLevels[i - 1]) return std::nullopt;
  double s = static_cast<double>(gateTimes[i - 1]);
  double c = static_cast<double>(gateTimes[i]);
  if (t >= s + std::ceil((c - s) / P) * P) return std::nullopt;
  return frac((t - s) / P + phase / 360);
}

double GenChannel::cycles(double t) const {
  double tau = t / kTps;
  if (mode == GenMode::mod && modType == ModType::fm) {
    double m = std::max(modFreq, 0.001);
    double e = frac(tau * m);
    double I = 0;
    switch (modShape) {
      case ModShape::sine: I = (1 - std::cos(kTwoPi * e)) / kTwoPi; break;
      case ModShape::square: I = e < 0.5 ? e : 1 - e; break;
      case ModShape::triangle:
        I = e < 0.25 ? 2 * e * e : e < 0.75 ? 2 * e - 2 * e * e - 0.25 : 2 * (1 - e) * (1 - e);
        break;
      case ModShape::upRamp: I = e * e - e; break;
      case ModShape::dnRamp: I = e - e * e; break;
    }
    return freq * tau + fmDev * I / m;
  }
  if (mode == GenMode::sweep) {
    double T = std::max(sweepTime, 0.001);
    double s0 = std::max(sweepStart, 0.001), s1 = std::max(sweepStop, 0.001);
    double x = tau - std::floor(tau / T) * T;
    if (sweepType == SweepType::linear || std::fabs(s1 - s0) < 1e-9)
      return s0 * x + (s1 - s0) * x * x / (2 * T);
    double g = std::log(s1 / s0);
    return s0 * T / g * (std::exp(g * x / T) - 1);
  }
  return freq * tau;
}

double GenChannel::freqAt(double t) const {
  if (mode == GenMode::mod && modType == ModType::fm) return freq + fmDev * modAt(t);
  if (mode == GenMode::sweep) {
    double T = std::max(sweepTime, 0.001);
    double s0 = std::max(sweepStart, 0.001), s1 = std::max(sweepStop, 0.001);
    double q = frac(t / (T * kTps));
    if (sweepType == SweepType::linear) return s0 + (s1 - s0) * q;
    return s0 * std::pow(s1 / s0, q);
  }
  return freq;
}

double GenChannel::modAt(double t) const {
  double q = frac(t * modFreq / kTps);
  switch (modShape) {
    case ModShape::sine: return std::sin(kTwoPi * q);
    case ModShape::square: return q < 0.5 ? 1 : -1;
    case ModShape::triangle: return q < 0.25 ? 4 * q : q < 0.75 ? 2 - 4 * q : 4 * q - 4;
    case ModShape::upRamp: return 2 * q - 1;
    case ModShape::dnRamp: return 1 - 2 * q;
  }
  return 0;
}

double GenChannel::envAt(double t) const {
  if (mode == GenMode::mod && modType == ModType::am) return (amDepth / 100 * modAt(t) + 1) / 2;
  return 1;
}

double GenChannel::periodT() const {
  double f = freq;
  if (mode == GenMode::mod && modType == ModType::fm) f = freq + std::fabs(fmDev);
  else if (mode == GenMode::sweep) f = std::max(sweepStart, sweepStop);
  return kTps / std::max(f, 0.001);
}

std::pair<double, double> GenChannel::range() const {
  double m = mode == GenMode::mod && modType == ModType::am ? std::max((amDepth / 100 + 1) / 2, 1.0) : 1.0;
  double a = amp / 2 * m;
  double k = loadFactor();
  return {k * (offset - a), k * (offset + a)};
}

double noise(double t) {
  if (!std::isfinite(t)) return 0;
  int64_t n = static_cast<int64_t>(std::floor(t / 36));
  int64_t b = n % 1000003;
  if (b < 0) b += 1000003;
  double sum = 0;
  for (int64_t c : {b + 7919, b + 15838, b + 23757}) {
    // c lies below twice the modulus: one subtraction takes it down, no division.
    if (c >= 1000003) c -= 1000003;
    int64_t x = (c * 1103515245 + 12345) & ((int64_t{1} << 31) - 1);
    sum += static_cast<double>(x) / static_cast<double>(int64_t{1} << 31);
  }
  return std::clamp(sum / 1.5 - 1, -1.0, 1.0);
}

void SignalGen::defaults() {
  GenChannel fresh;
  for (auto &c : channels) c.copyFrom(fresh);
  channels[1].wave = GenWave::pulse;
  channels[1].freq = 100;
  channels[1].width = 0.0003;
}

void SignalGen::resetRun() {
  for (auto &c : channels) {
    c.trigAt.reset();
    c.gateTimes.clear();
    c.gateLevels.clear();
    if (c.gateOpen) {
      c.gateTimes.push_back(0);
      c.gateLevels.push_back(true);
    }
  }
}

void SignalGen::alignPhase() {
  for (auto &c : channels) c.phaseOffset = 0;
}

}  // namespace sandbox
