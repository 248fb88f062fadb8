#include "lab/pid_bench.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "board/board.h"
#include "board/periph_tim.h"

namespace sandbox {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr std::array<double, 4> kLoads{0, 0.02, 0.05, 0.08};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double load(int idx) { return kLoads[static_cast<size_t>(std::clamp(idx, 0, 3))]; }

int64_t floorMod4(int64_t s) { return ((s % 4) + 4) % 4; }

}  // namespace

PidBench::PidBench(Board &b) : board(b) {
  if (auto *t2 = dynamic_cast<TimPeriph *>(board.periph(Periph::tim2))) t2->quad = this;
  board.nodes = this;
  reset();
}

TimPeriph *PidBench::tim1() const { return dynamic_cast<TimPeriph *>(board.periph(Periph::tim1)); }

void PidBench::reset() {
  current = omega = theta = 0;
  simT = 0;
  thetaHist.clear();
  currentHist.clear();
  samples.clear();
  held_.reset();
  trimmed_ = false;
  edgesDone_.fill(0);
}

double PidBench::duty() const {
  // A preloaded duty counts from its write, not from the update event that loads it (within
  // a PWM period): a step reads alike however late the motor is asked for it.
  if (TimPeriph *t = tim1())
    if (auto d = t->asLoaded([t] { return t->duty(); })) return std::clamp(*d, 0.0, 1.0);
  const GpioPort &pa = board.ports[0];
  if (board.clocked(0) && pa.isOutput(8) && pa.cnf(8) < 2) return pa.drivesHigh(8) ? 1 : 0;
  return 0;
}

double PidBench::loadAt(int64_t t) const {
  const Lab4Cfg &c = cfg_.get(board);
  double l = load(c.pidLoadIdx);
  if (c.pidStepAt >= 0 && std::isfinite(c.pidStepAt) && static_cast<double>(t) >= c.pidStepAt * 72'000'000.0)
    l += load(c.pidStepIdx);
  return l;
}

double PidBench::rpm() const { return omega / (2 * kPi) * 60; }

std::optional<double> PidBench::setpoint() const {
  if (!globalReader) return std::nullopt;
  return globalReader("setpoint");
}

void PidBench::advance(int64_t t) {
  if (t < simT + kSimStep) return;
  if (TimPeriph *t1 = tim1()) t1->pwmActive(0, true);
  const double d = duty();
  while (t >= simT + kSimStep) {
    current += (12 * d - 2 * current - 0.03 * omega) / 0.001 * 2e-5;
    const double T = 0.03 * current - 1e-5 * omega;
    const double L = loadAt(simT);
    if (std::fabs(omega) > 0.001) omega += (T - L * (omega > 0 ? 1 : -1)) / 2e-5 * 2e-5;
    else if (std::fabs(T) > L) omega += (T - L * (T > 0 ? 1 : -1)) / 2e-5 * 2e-5;
    else omega = 0;
    theta += omega * 2e-5;
    simT += kSimStep;
    thetaHist.add(theta);
    currentHist.add(current);
    if ((simT / kSimStep) % 50 == 0) {
      const std::optional<double> sp = setpoint();
      samples.push_back({simT, sp ? *sp : kNaN, rpm(), d * 100, loadAt(simT)});
      if (samples.size() > kSamplesMax) {
        // A step about to lose its samples keeps the figures its window gave.
        constexpr size_t kDrop = 2000;
        if (auto a = stepIndex(); a && *a <= kDrop) held_ = measure(*a);
        samples.erase(samples.begin(), samples.begin() + kDrop);
        trimmed_ = true;
      }
    }
  }
}

double PidBench::angleAt(int64_t t) const {
  if (t >= simT) return theta + omega * static_cast<double>(t - simT) / 72'000'000.0;
  return thetaHist.at(static_cast<double>(t));
}

int64_t PidBench::quadAt(int64_t t, int64_t) {
  advance(board.time);
  return static_cast<int64_t>(std::floor(angleAt(t) / (2 * kPi) * 2000));
}

std::optional<bool> PidBench::pinLevel(int port, int pin) {
  if (port != 0 || (pin != 0 && pin != 1)) return std::nullopt;
  const int64_t m = floorMod4(quadAt(board.time, 0));
  return pin == 0 ? (m == 1 || m == 2) : (m == 2 || m == 3);
}

void PidBench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 0 || pin > 1 || to <= from) return;
  // The count as a read at the board's time gives it, without moving the model: the
  // angle is linear between the simulation's steps and after the last one.
  auto count = [this](int64_t t) { return static_cast<int64_t>(std::floor(angleAt(t) / (2 * kPi) * 2000)); };
  auto level = [pin](int64_t c) {
    const int64_t m = floorMod4(c);
    return pin == 0 ? (m == 1 || m == 2) : (m == 2 || m == 3);
  };
  // Past the last step the angle is extrapolated, and the next step may move it: that
  // part is logged again from the step's history next time, starting with the level
  // there, which drops what was logged after it. The log so follows the history however
  // often it is asked.
  int64_t &done = edgesDone_[static_cast<size_t>(pin)];
  int64_t a = std::clamp(done, from - kSimStep, from);
  const double scale = 2000 / (2 * kPi);
  bool l = level(count(a));
  if (a < from) out.emplace_back(a, l);
  while (a < to) {
    const int64_t b = a < simT ? std::min({to, simT, (a / kSimStep + 1) * kSimStep}) : to;
    const double ta = angleAt(a), tb = angleAt(b);
    const int64_t ca = static_cast<int64_t>(std::floor(ta * scale)), cb = static_cast<int64_t>(std::floor(tb * scale));
    // The angle is linear over the step: each count boundary where this line changes is
    // placed by the line through the ends, then found to the tick among its neighbours.
    const bool up = cb > ca;
    for (int64_t k = up ? ca + 1 : ca; up ? k <= cb : k > cb; k += up ? 1 : -1) {
      const int64_t entered = up ? k : k - 1;
      if (level(entered) == l) continue;
      auto past = [&](int64_t x) {
        const int64_t c = count(x);
        return up ? c >= k : c < k;
      };
      const double f = (static_cast<double>(k) / scale - ta) / (tb - ta);
      int64_t t = std::clamp(a + static_cast<int64_t>(std::ceil(f * static_cast<double>(b - a))), a + 1, b);
      while (t > a + 1 && past(t - 1)) --t;
      while (t < b && !past(t)) ++t;
      l = !l;
      out.emplace_back(t, l);
    }
    a = b;
  }
  done = std::min(to, simT);
}

std::string PidBench::nodeName(int id) {
  switch (id) {
    case 200: return "PWM";
    case 201: return "A";
    case 202: return "B";
    default: return "I×1Ω";
  }
}

std::function<double(double)> PidBench::nodeSignal(Board &b, int id) {
  advance(b.time);
  switch (id) {
    case 200:
      return [this](double t) {
        if (TimPeriph *t1 = tim1())
          if (auto l = t1->pwmLevel(static_cast<int64_t>(std::floor(t)))) return *l ? 3.3 : 0.0;
        return duty() >= 0.5 ? 3.3 : 0.0;
      };
    case 201:
    case 202:
      return [this, id](double t) {
        const int64_t m = floorMod4(quadAt(static_cast<int64_t>(std::floor(t)), 0));
        const bool hi = id == 201 ? (m == 1 || m == 2) : (m == 2 || m == 3);
        return hi ? 3.3 : 0.0;
      };
    case 203:
      return [this](double t) { return t >= static_cast<double>(simT) ? current : currentHist.at(t); };
    default: return {};
  }
}

std::optional<StepMetrics> PidBench::metrics() const {
  // A step still in the samples is measured; otherwise the last one that was, if any.
  if (auto a = stepIndex()) return measure(*a);
  return held_;
}

std::optional<size_t> PidBench::stepIndex() const {
  const auto &s = samples;
  if (s.empty()) return std::nullopt;
  // 1. The latest setpoint change.
  for (size_t i = s.size(); i-- > 1;)
    if (std::isfinite(s[i].set) && std::isfinite(s[i - 1].set) && s[i].set != s[i - 1].set) return i;
  // Once samples were dropped, the first one left did not start from rest.
  if (!trimmed_ && std::isfinite(s[0].set) && s[0].set != 0) return 0;
  return std::nullopt;
}

std::optional<StepMetrics> PidBench::measure(size_t from) const {
  const auto &s = samples;
  const std::optional<size_t> a = from;
  // 2. The window ends before the load step when the step comes later.
  size_t end = s.size();
  const Lab4Cfg &c = cfg_.get(board);
  if (c.pidStepAt >= 0 && std::isfinite(c.pidStepAt)) {
    const int64_t at = std::llround(c.pidStepAt * 72'000'000.0);
    if (s[*a].t < at)
      for (size_t i = *a; i < s.size(); ++i)
        if (s[i].t >= at) {
          end = i;
          break;
        }
  }
  // 3.
  const size_t n = end - *a;
  if (n < 150) return std::nullopt;
  // 4.
  StepMetrics m;
  m.target = s[*a].set;
  m.start = *a == 0 ? 0 : s[*a - 1].actual;
  const double step = m.target - m.start;
  if (std::fabs(step) < 1) return std::nullopt;
  const double dirn = step > 0 ? 1 : -1;
  auto seconds = [&](size_t from, size_t to) { return static_cast<double>(s[to].t - s[from].t) / 72'000'000.0; };
  // 5. The furthest point in the step's direction.
  double peak = m.start;
  for (size_t i = *a; i < end; ++i)
    if ((s[i].actual - peak) * dirn > 0) peak = s[i].actual;
  m.overshoot = std::max(0.0, (peak - m.target) / step * 100);
  // 6. The last sample outside the ±5 % band.
  const double band = 0.05 * std::fabs(step);
  m.settle = 0.0;
  for (size_t i = end; i-- > *a;) {
    if (std::fabs(s[i].actual - m.target) > band) {
      if (i + 1 < end) m.settle = seconds(*a, i + 1);
      else m.settle.reset();
      break;
    }
  }
  // 7.
  const size_t k = std::min<size_t>(n, 100);
  double sum = 0;
  for (size_t i = end - k; i < end; ++i) sum += s[i].actual;
  m.error = m.target - sum / static_cast<double>(k);
  // 8.
  std::optional<size_t> r10, r90;
  for (size_t i = *a; i < end; ++i) {
    const double f = (s[i].actual - m.start) / step;
    if (!r10 && f >= 0.1) r10 = i;
    if (!r90 && f >= 0.9) r90 = i;
  }
  if (r10 && r90) m.rise = seconds(*r10, *r90);
  return m;
}

}  // namespace sandbox
