#include "lab/enc_step.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_tim.h"

namespace sandbox {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStepRad = kPi / 100;   // one full step
constexpr double kClickRate = 216000;    // ticks per transition of a click: 3 ms
constexpr std::array<double, 3> kFriction{0.03, 0.12, 0.25};
constexpr std::array<int, 3> kMicro{1, 2, 8};

int64_t floorMod4(int64_t s) { return ((s % 4) + 4) % 4; }
bool quadA(int64_t s) {
  int64_t m = floorMod4(s);
  return m == 1 || m == 2;
}
bool quadB(int64_t s) {
  int64_t m = floorMod4(s);
  return m == 2 || m == 3;
}

template <class T>
T pick(const T *table, size_t n, int idx) {
  return table[static_cast<size_t>(std::clamp(idx, 0, static_cast<int>(n) - 1))];
}

int64_t floorToTick(double x) { return static_cast<int64_t>(std::floor(x)); }

}  // namespace

// ---------------------------------------------------------------------------
// The knob

void EncKnob::reset() {
  times.clear();
  states.clear();
  baseState = 0;
  pos = 0.5;
  simT = 0;
  pending = 0;
  seed = Rng(1);
  glitches = 0;
  lazyUntil_ = lagT_ = 0;
  ++generation;
}

double EncKnob::speed(double rpm) const {
  double v = rpm * 80.0 / 60.0 / 72'000'000.0;
  if (!std::isfinite(v)) v = 0;
  if (std::fabs(pending) > 1e-9) v += (pending > 0 ? 1.0 : -1.0) / kClickRate;
  return v;
}

void EncKnob::move(double dt, double rpm) {
  const double v = speed(rpm);
  const double fl = std::floor(pos);
  pos += v * dt;
  // Rounding must not carry the position over a crossing that was not logged.
  if (v > 0 && pos >= fl + 1) pos = std::nextafter(fl + 1, fl);
  if (v < 0 && pos < fl) pos = fl;
  if (std::fabs(pending) > 1e-9) {
    pending -= (pending > 0 ? 1.0 : -1.0) * dt / kClickRate;
    if (std::fabs(pending) < 1e-6) pending = 0;
  }
}

void EncKnob::log(int64_t t, int64_t state) {
  while (!times.empty() && times.back() >= t) {
    times.pop_back();
    states.pop_back();
  }
  times.push_back(t);
  states.push_back(state);
}

void EncKnob::advance(int64_t t) {
  const double target = static_cast<double>(t);
  if (simT >= target) return;
  const double rpm = cfg_.get(board).knobRpm;
  // The board advances the knob on every register access: between crossings there is
  // nothing anyone can see.
  if (target < lazyUntil_ && rpm == lazyRpm_ && !board.exactSteps) {
    lagT_ = target;
    return;
  }
  // A new speed counts from the last access, as if each had moved the knob.
  if (lagT_ > simT && rpm != lazyRpm_) run(lagT_, lazyRpm_);
  run(target, rpm);
}

void EncKnob::run(double target, double rpm) {
  ++generation;
  for (int round = 0; round < 100000 && simT < target; ++round) {
    const double v = speed(rpm);
    if (v == 0) {
      simT = target;
      break;
    }
    const double fl = std::floor(pos);
    const double l = v > 0 ? (fl + 1 - pos) / v : (pos - fl) / -v;
    const bool clicking = std::fabs(pending) > 1e-9;
    if (clicking) {
      const double m = std::fabs(pending) * kClickRate;
      if (m < l) {
        if (target < simT + m) {
          move(target - simT, rpm);
          simT = target;
          break;
        }
        move(m, rpm);
        simT += m;
        pending = 0;
        continue;
      }
    }
    // The crossing is logged at its nearest tick: one due by target's tick is taken now,
    // so that no read at that tick answers the old state, however the knob was asked.
    if (target < static_cast<double>(std::llround(simT + l))) {
      move(target - simT, rpm);
      simT = target;
      break;
    }
    // A crossing.
    simT += l;
    if (clicking) {
      pending -= (pending > 0 ? 1.0 : -1.0) / kClickRate * l;
      if (std::fabs(pending) < 1e-6) pending = 0;
    }
    const int64_t oldIdx = static_cast<int64_t>(fl);
    const int64_t newIdx = v > 0 ? oldIdx + 1 : oldIdx - 1;
    pos = v > 0 ? static_cast<double>(newIdx) : static_cast<double>(newIdx) + 1 - 1e-9;
    const int64_t at = std::llround(simT);
    log(at, newIdx);
    if (cfg_.get(board).knobBounce) {
      const double r = seed.next();
      const int spikes = static_cast<int>(std::floor(r * 3)) + 2;
      int64_t o = at;
      for (int k = 0; k < spikes; ++k) {
        const int64_t g = static_cast<int64_t>((seed.next() * 120 + 30) * 72);
        const int64_t w = std::llround((seed.next() * 2.5 + 0.5) * 72);
        times.push_back(o + g);
        states.push_back(oldIdx);
        times.push_back(o + g + w);
        states.push_back(newIdx);
        o += g + w;
        ++glitches;
      }
    }
  }
  lazyUntil_ = std::numeric_limits<double>::infinity();
  lazyRpm_ = rpm;
  if (const double v = speed(rpm); v != 0) {
    const double fl = std::floor(pos);
    double l = v > 0 ? (fl + 1 - pos) / v : (pos - fl) / -v;
    if (std::fabs(pending) > 1e-9) l = std::min(l, std::fabs(pending) * kClickRate);
    // Two ticks early: the catch-up moves in one step and may round a little apart.
    lazyUntil_ = simT + l - 2;
  }
  if (times.size() > 6000) {
    baseState = states[1999];
    times.erase(times.begin(), times.begin() + 2000);
    states.erase(states.begin(), states.begin() + 2000);
  }
}

int64_t EncKnob::due() const {
  if (cfg_.get(board).knobRpm != lazyRpm_) return 0;
  const double d = std::max(lazyUntil_, simT);
  return d >= 9e15 ? kNever : static_cast<int64_t>(std::ceil(d));
}

void EncKnob::click(int n) {
  advance(board.time);
  // Catch up with the last access, then move on at the click's speed.
  if (simT < lagT_) run(lagT_, lazyRpm_);
  lazyUntil_ = 0;
  pending += 4.0 * n;
  ++generation;
}

int64_t EncKnob::quadAt(int64_t t, int64_t filter) {
  advance(std::max(t, board.time));
  if (filter <= 0 && spanGen_ == generation && t >= spanLo_ && t < spanHi_) return spanState_;
  auto it = std::upper_bound(times.begin(), times.end(), t);
  if (it == times.begin()) {
    if (filter <= 0) {
      spanGen_ = generation;
      spanLo_ = std::numeric_limits<int64_t>::min();
      spanHi_ = times.empty() ? std::numeric_limits<int64_t>::max() : times.front();
      spanState_ = baseState;
    }
    return baseState;
  }
  size_t i = static_cast<size_t>(it - times.begin()) - 1;
  if (filter <= 0) {
    spanGen_ = generation;
    spanLo_ = times[i];
    spanHi_ = i + 1 < times.size() ? times[i + 1] : std::numeric_limits<int64_t>::max();
    spanState_ = states[i];
    return states[i];
  }
  for (size_t j = i + 1; j-- > 0;) {
    const bool last = j + 1 >= times.size();
    const bool longEnough = last || times[j + 1] - times[j] >= filter;
    if (longEnough && times[j] <= t - filter) return states[j];
  }
  return baseState;
}

std::optional<QuadInput::Step> EncKnob::quadLastChange(int64_t from, int64_t t, int64_t filter) {
  advance(std::max(t, board.time));
  if (filter <= 0) {
    auto it = std::upper_bound(times.begin(), times.end(), t);
    if (it == times.begin()) return std::nullopt;
    const size_t i = static_cast<size_t>(it - times.begin()) - 1;
    if (times[i] <= from) return std::nullopt;
    return Step{times[i], i > 0 ? states[i - 1] : baseState};
  }
  // Filtered, a state counts filter ticks after it began, once it has held that long: the
  // value changes at those ticks only.
  auto held = [&](size_t j) { return j + 1 >= times.size() || times[j + 1] - times[j] >= filter; };
  auto it = std::upper_bound(times.begin(), times.end(), t - filter);
  for (size_t j = static_cast<size_t>(it - times.begin()); j-- > 0;) {
    if (!held(j)) continue;
    if (times[j] + filter <= from) return std::nullopt;
    int64_t before = baseState;
    for (size_t k = j; k-- > 0;)
      if (held(k)) {
        before = states[k];
        break;
      }
    return Step{times[j] + filter, before};
  }
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// The stepper bench

EncStepBench::EncStepBench(Board &b) : board(b), knob(b) {
  if (auto *t2 = dynamic_cast<TimPeriph *>(board.periph(Periph::tim2))) t2->quad = this;
  if (auto *t1 = dynamic_cast<TimPeriph *>(board.periph(Periph::tim1))) t1->onUpdate = [this](int64_t t) { onPwm(t); };
  board.nodes = this;
  reset();
}

void EncStepBench::reset() {
  knob.reset();
  theta = omega = cmdSteps = 0;
  stepCount = 0;
  simT = 0;
  queue.clear();
  head_ = 0;
  lastStepT = -1;
  stepRate = 0;
  stepLevel = false;
  pwmOn_ = false;
  riseT = 0;
  stepLog.clear(false);
  dirLog.clear(false);
  hist.clear();
  samples.clear();
  restT_ = peekT_ = -1;
  enLog_.assign(1, {std::numeric_limits<int64_t>::min(), true});
}

bool EncStepBench::enabledAt(int64_t t) const {
  bool en = enLog_.empty() || enLog_.front().second;
  for (const auto &[tick, level] : enLog_) {
    if (tick > t) break;
    en = level;
  }
  return en;
}

void EncStepBench::noteEn(int64_t t) {
  const bool en = enabled();
  if (!enLog_.empty() && enLog_.back().second == en) return;
  while (enLog_.size() > 1 && enLog_.back().first >= t) enLog_.pop_back();
  if (!enLog_.empty() && enLog_.back().second == en) return;
  enLog_.emplace_back(t, en);
}

bool EncStepBench::enabled() const {
  // Active low; a floating EN reads low, as the pin log shows it.
  return !board.ownLevel(1, 1);
}

int EncStepBench::micro() const { return pick(kMicro.data(), kMicro.size(), cfg_.get(board).microIdx); }

double EncStepBench::rotorSteps() const { return theta / kStepRad; }
double EncStepBench::rpm() const { return omega / (2 * kPi) * 60; }

int64_t EncStepBench::lostSteps() const {
  const double l = std::round((cmdSteps - rotorSteps()) / 4);
  return std::isfinite(l) ? static_cast<int64_t>(l) * 4 : 0;
}

void EncStepBench::queueStep(int64_t t) { queue.emplace_back(t, dirLog.last() ? 1 : -1); }

void EncStepBench::gpioChanged() {
  const int64_t now = board.time;
  const GpioPort &pa = board.ports[0];
  const bool af = pa.isOutput(8) && pa.cnf(8) >= 2;
  // TIM1 taking STEP over: the pin has OC1's level at once, a rise where it was low; the
  // periods after it are onPwm's. Let go, the pin keeps the level OC1 left.
  auto *t1 = dynamic_cast<TimPeriph *>(board.periph(Periph::tim1));
  const bool pwm = af && t1 && t1->running && t1->pwmActive(0);
  if (pwm || pwmOn_) {
    // A write to TIM1 (or PA8's mode) while it drives STEP: the rest of its cycle is made
    // anew from the registers as they are now. Stopped, OC1 keeps its level on the pin.
    pwmOn_ = pwm;
    if (pwm) {
      replanPwm(*t1, now);
    } else {
      stepLog.add(now, stepLog.levelAt(static_cast<double>(now)), 3);
      while (queue.size() > head_ && queue.back().first > now + 72) queue.pop_back();
      if (af) stepLog.add(now, t1 && t1->pwmLevel(now).value_or(false), 3);
    }
    if (af) stepLevel = stepLog.last();
  }
  // STEP as the pin log shows it, unless TIM1 drives it (onPwm).
  if (!af) {
    const bool h = board.ownLevel(0, 8);
    if (h != stepLevel) {
      stepLevel = h;
      stepLog.add(now, h, 3);
      if (h) {
        riseT = now;
        queueStep(now + 72);
      } else if (now - riseT < 72) {
        if (queue.size() > head_ && queue.back().first == riseT + 72) {
          queue.pop_back();
          board.hint("step-short",
                     "Импульс STEP короче 1 мкс: на 72 МГц запись «1» и сразу «0» даёт ~30 нс — драйвер такой "
                     "импульс не видит. Между фронтами — delay_us(2)",
                     "The STEP pulse is shorter than 1 µs: at 72 MHz writing 1 and then 0 gives ~30 ns — the driver "
                     "does not see it. Put delay_us(2) between the edges");
        }
      }
    }
  }
  const bool dir = board.ownLevel(1, 0);
  if (dir != dirLog.last()) dirLog.add(now, dir, 3);
  noteEn(now);
  // A resting rotor is not brought along while EN is toggled; bring it here so that the
  // log stays short (every level up to now is known, so the steps come out alike).
  if (enLog_.size() > 64) advance(now);
}

void EncStepBench::onPwm(int64_t t) {
  auto *t1 = dynamic_cast<TimPeriph *>(board.periph(Periph::tim1));
  if (!t1 || !t1->pwmActive(0, true)) return;
  // At every wrap (centre-aligned, at the top as well, where the shadows may load) the
  // rest of the cycle is made anew.
  replanPwm(*t1, t);
}

void EncStepBench::replanPwm(TimPeriph &t1, int64_t t) {
  // What the line was to do after t goes; the steps of the rises it had there with it.
  stepLog.add(t, stepLog.levelAt(static_cast<double>(t)), 3);
  while (queue.size() > head_ && queue.back().first > t + 72) queue.pop_back();
  pwmPeriod(t1, t, t1.posAt(t), stepLog.last());
}

void EncStepBench::pwmPeriod(TimPeriph &t1, int64_t t, int64_t from, bool before) {
  // The driver steps on a rising edge of STEP; a period held at one level (CCR1 past ARR,
  // or 0) gives none.
  const int64_t P = t1.periodT(), p = t1.pulseT();
  pwmCycleEdges(t1, 0, t, from, edges_);
  bool level = before;
  for (const auto &[tick, l] : edges_) {
    if (l == level) continue;
    level = l;
    stepLog.add(tick, l, 3);
    if (!l) continue;
    if (p > 0 && p < P && p < 72) {
      board.hint("step-short",
                 "Импульс STEP короче 1 мкс (CCR1 слишком мал): драйвер его не замечает. Ширина импульса = CCR1 / "
                 "fтаймера — держите ≥ 1–2 мкс",
                 "The STEP pulse is shorter than 1 µs (CCR1 too small): the driver misses it. Pulse width = CCR1 / "
                 "ftimer — keep it ≥ 1–2 µs");
      continue;
    }
    queueStep(tick + 72);
  }
}

void EncStepBench::advance(int64_t t) {
  knob.advance(t);
  if (t < simT + kSimStep) return;
  noteEn(board.time);  // as it stands (every pin change notes it already)
  const int mic = micro();
  const double friction = pick(kFriction.data(), kFriction.size(), cfg_.get(board).stepLoadIdx);
  while (t >= simT + kSimStep) {
    const bool en = enabledAt(simT);
    // 1. The steps due by now.
    while (head_ < queue.size() && queue[head_].first <= simT) {
      const auto [tick, dir] = queue[head_++];
      if (en) {
        cmdSteps += static_cast<double>(dir) / mic;
        ++stepCount;
        if (lastStepT >= 0 && lastStepT < tick) stepRate = 72'000'000.0 / static_cast<double>(tick - lastStepT) / mic;
        lastStepT = tick;
      } else if (board.wantsHint("step-en")) {
        board.hint("step-en",
                   "Импульсы STEP идут, а EN (PB1) = 1: драйвер выключен, обмотки обесточены — вал не держится и не "
                   "вращается. EN — активный низкий: GPIOB->BSRR = GPIO_BSRR_BR1",
                   "STEP pulses arrive while EN (PB1) = 1: the driver is disabled and the windings are off — the "
                   "shaft neither holds nor turns. EN is active low: GPIOB->BSRR = GPIO_BSRR_BR1");
      }
    }
    // 2. A rate goes stale 50 ms after the last step.
    if (lastStepT >= 0 && simT - lastStepT > 3'600'000) stepRate = 0;
    // 3, 4.
    omega = nextOmega(torque(en, cmdSteps), friction);
    // 5.
    theta += omega * 1e-5;
    simT += kSimStep;
    hist.add(theta);
    // 6. A sample every millisecond.
    if ((simT / kSimStep) % 100 == 0) {
      samples.push_back({simT, cmdSteps, theta / kStepRad, rpm(), stepRate / 200 * 60});
      if (samples.size() > kSamplesMax) samples.erase(samples.begin(), samples.begin() + 1000);
    }
    // 7.
    if (std::fabs(cmdSteps - theta / kStepRad) > 2.2 && board.wantsHint("step-lost"))
      board.hint("step-lost",
                 "Ротор отстал от поля больше чем на два шага — пропуск шагов: момента на этой частоте не хватает "
                 "разогнать вал за один шаг. Начинайте с низкой частоты и разгоняйте плавно (57а.4)",
                 "The rotor lags the field by more than two steps — missed steps: there is not enough torque at this "
                 "rate to accelerate the shaft within one step. Start slow and ramp up (57a.4)");
  }
  if (head_ > 0) {
    queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(head_));
    head_ = 0;
  }
  // Keep the level in force at simT and every change after it.
  size_t keep = 0;
  while (keep + 1 < enLog_.size() && enLog_[keep + 1].first <= simT) ++keep;
  if (keep > 0) enLog_.erase(enLog_.begin(), enLog_.begin() + static_cast<std::ptrdiff_t>(keep));
}

double EncStepBench::nextOmega(double T, double friction) const {
  // 4. Friction holds a resting rotor until the torque exceeds it.
  if (std::fabs(omega) > 0.001) return omega + (T - friction * (omega > 0 ? 1 : -1)) / 2.5e-5 * 1e-5;
  if (std::fabs(T) > friction) return omega + (T - friction * (T > 0 ? 1 : -1)) / 2.5e-5 * 1e-5;
  return 0;
}

double EncStepBench::torque(bool en, double cmd) const {
  // Damping, and the field pulling the rotor while the driver is on.
  double T = -0.0012 * omega;
  if (en) {
    const double f = std::fabs(omega) / kStepRad;
    const double r = f / 1500;
    T -= 0.45 / std::sqrt(1 + r * r) * std::sin(50 * (theta - cmd * kStepRad));
  }
  return T;
}

int64_t EncStepBench::motionDue() const {
  const int64_t next = simT + kSimStep;
  if (omega != 0 || board.exactSteps) return next;
  // The rotor's state moves only with the motion steps (the board asks at every access).
  const int load = cfg_.get(board).stepLoadIdx;
  if (restT_ != simT || restLoad_ != load) {
    // Whether the driver is on or off (EN may be written meanwhile), friction holds the rotor.
    const double friction = pick(kFriction.data(), kFriction.size(), load);
    restT_ = simT;
    restLoad_ = load;
    rests_ = !(std::fabs(torque(true, cmdSteps)) > friction) &&
             !(std::fabs(cmdSteps - theta / kStepRad) > 2.2 && board.shown.count("step-lost") == 0);
  }
  if (!rests_) return next;
  if (head_ >= queue.size()) return kNever;
  // A queued step is taken by the first motion step that starts at or after it.
  const int64_t at = queue[head_].first;
  if (at <= simT) return next;
  return simT + ((at - simT + kSimStep - 1) / kSimStep + 1) * kSimStep;
}

double EncStepBench::shaftAngle(int64_t t) const {
  if (t <= simT) return hist.at(static_cast<double>(t));
  // The next motion step as advance will take it: every step due by simT is queued by now.
  const bool en = enabledAt(simT);
  const int mic = micro();
  const int load = cfg_.get(board).stepLoadIdx;
  if (peekT_ != simT || peekCount_ != hist.count || peekQueued_ != queue.size() - head_ || peekEn_ != en ||
      peekMic_ != mic || peekLoad_ != load) {
    double cmd = cmdSteps;
    if (en)
      for (size_t i = head_; i < queue.size() && queue[i].first <= simT; ++i)
        cmd += static_cast<double>(queue[i].second) / mic;
    const double friction = pick(kFriction.data(), kFriction.size(), load);
    peekNext_ = theta + nextOmega(torque(en, cmd), friction) * 1e-5;
    peekT_ = simT;
    peekCount_ = hist.count;
    peekQueued_ = queue.size() - head_;
    peekEn_ = en;
    peekMic_ = mic;
    peekLoad_ = load;
  }
  const double next = peekNext_;
  // Between the two samples as the history will blend them.
  const double x = static_cast<double>(t) / kSimStep;
  const double k = static_cast<double>(simT / kSimStep);
  if (t >= simT + kSimStep) return theta + (next - theta) * (x - k);
  const double f = x - std::floor(x);
  return theta * (1 - f) + next * f;
}

int64_t EncStepBench::shaftState(int64_t t) const { return floorToTick(shaftAngle(t) / (2 * kPi) * 400); }

int64_t EncStepBench::quadAt(int64_t t, int64_t filter) {
  if (cfg_.get(board).encSrc == EncSrc::knob) return knob.quadAt(t, filter);
  advance(board.time);
  return shaftState(t);
}

std::optional<QuadInput::Step> EncStepBench::quadLastChange(int64_t from, int64_t t, int64_t filter) {
  if (cfg_.get(board).encSrc == EncSrc::knob) return knob.quadLastChange(from, t, filter);
  // The shaft's angle is linear between the motion samples.
  return lastChangeLinear(from, t, kSimStep, filter);
}

int64_t EncStepBench::shaftQuietUntil(int64_t from, int64_t end) const {
  // At rest the angle is the rotor's own up to the motion step that takes the next queued
  // step (asked at or after the board's time, where no history is read). A moving rotor
  // vouches for no more than the tick asked: a loop polling the shaft is only held off
  // until it rests, not given up on as one that reads a register that never waits.
  const int64_t due = motionDue();
  if (due == kNever) return end;
  return due - kSimStep > from ? std::min(end, due - kSimStep) : std::min(end, from + 1);
}

int64_t EncStepBench::quadQuietUntil(int64_t from, int64_t filterTicks) {
  if (cfg_.get(board).encSrc != EncSrc::knob) return shaftQuietUntil(from, kNever);
  const int64_t due = knob.due();
  if (due <= from) return from;
  const int64_t f = std::max<int64_t>(filterTicks, 0);
  const auto it = std::upper_bound(knob.times.begin(), knob.times.end(), from - f);
  return std::min(due, it != knob.times.end() ? *it + f : kNever);
}

std::optional<bool> EncStepBench::pinLevel(int port, int pin) {
  if (port != 0 || (pin != 0 && pin != 1)) return std::nullopt;
  int64_t s;
  if (cfg_.get(board).encSrc == EncSrc::knob) {
    knob.advance(board.time);
    if (pinT_ != board.time || pinGen_ != knob.generation) {
      pinState_ = knob.quadAt(board.time, 0);
      pinT_ = board.time;
      pinGen_ = knob.generation;
    }
    s = pinState_;
  } else {
    s = quadAt(board.time, 0);
  }
  return pin == 0 ? quadA(s) : quadB(s);
}

bool EncStepBench::lineLevel(int port, int pin, int64_t t) const {
  if (port != 0 || pin > 1) return false;
  // Asked only up to the board's time: what a read of the pin then gives.
  const int64_t s = const_cast<EncStepBench &>(*this).quadAt(t, 0);
  return pin == 0 ? quadA(s) : quadB(s);
}

int64_t EncStepBench::lineNextChange(int port, int pin, int64_t t) const {
  const int64_t u = const_cast<EncStepBench &>(*this).pinQuietUntil(port, pin, t, kNever);
  return u > t ? u : t + 1;
}

int64_t EncStepBench::pinQuietUntil(int port, int pin, int64_t from, int64_t end) {
  if (port != 0 || pin > 1) return end;
  if (cfg_.get(board).encSrc != EncSrc::knob) return shaftQuietUntil(from, end);
  const int64_t due = knob.due();
  if (due <= from) return from;
  // A bouncing crossing logs its spikes ahead of the knob's time, before it is next due.
  const auto it = std::upper_bound(knob.times.begin(), knob.times.end(), from);
  return std::min({end, due, it != knob.times.end() ? *it : kNever});
}

void EncStepBench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 0 || pin > 1 || to <= from) return;
  auto level = [pin](int64_t s) { return pin == 0 ? quadA(s) : quadB(s); };
  if (cfg_.get(board).encSrc == EncSrc::knob) {
    knob.advance(to);  // as a read of the pin at the board's time does
    auto it = std::upper_bound(knob.times.begin(), knob.times.end(), from);
    auto stateOf = [this](auto at) { return knob.states[static_cast<size_t>(at - knob.times.begin())]; };
    bool l = level(it == knob.times.begin() ? knob.baseState : stateOf(it - 1));
    for (; it != knob.times.end() && *it <= to; ++it) {
      const bool n = level(stateOf(it));
      if (n == l) continue;
      l = n;
      out.emplace_back(*it, n);
    }
    return;
  }
  // The shaft's encoder: the angle moves in a straight line over each motion step, so its
  // state is monotone there; every boundary crossed is found to the tick, on the same grid
  // however the span was cut.
  advance(std::min(to, board.time));
  int64_t s = shaftState(from);
  bool l = level(s);
  for (int64_t a = from; a < to;) {
    const int64_t b = std::min(to, (a / kSimStep + 1) * kSimStep);
    const int64_t sb = shaftState(b);
    while (s != sb) {
      const int64_t want = s < sb ? s + 1 : s - 1;
      // The first tick in (a, b] whose state reaches want.
      int64_t lo = a, hi = b;
      while (hi - lo > 1) {
        const int64_t mid = lo + (hi - lo) / 2;
        const int64_t m = shaftState(mid);
        ((s < sb ? m >= want : m <= want) ? hi : lo) = mid;
      }
      s = shaftState(hi);
      if (level(s) != l) {
        l = !l;
        out.emplace_back(hi, l);
      }
      a = hi;
    }
    a = b;
  }
}

std::string EncStepBench::nodeName(int id) {
  switch (id) {
    case 200: return "A";
    case 201: return "B";
    case 202: return "STEP";
    default: return "DIR";
  }
}

std::function<double(double)> EncStepBench::nodeSignal(Board &b, int id) {
  advance(b.time);
  switch (id) {
    case 200:
    case 201:
      return [this, id](double t) {
        const int64_t s = quadAt(floorToTick(t), 0);
        return (id == 200 ? quadA(s) : quadB(s)) ? 3.3 : 0.0;
      };
    case 202: return [this](double t) { return stepLog.levelAt(t) ? 3.3 : 0.0; };
    case 203: return [this](double t) { return dirLog.levelAt(t) ? 3.3 : 0.0; };
    default: return {};
  }
}

}  // namespace sandbox
