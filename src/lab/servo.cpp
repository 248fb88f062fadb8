/*
 * Models a servo on PA8 that turns a pulse width into a shaft angle. Each fixed step takes the
 * pulse from TIM1 channel 1 or, failing that, from pin edges timed as they happen, then moves the
 * shaft a little towards the angle asked for. Pin changes and clock advances share the same state,
 * so a pin edge first brings the steps up to date and only then stores its times.
 */
#include "lab/servo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_tim.h"

namespace sandbox {

ServoBench::ServoBench(Board &b) : board(b) { reset(); }

bool ServoBench::wide() const { return labCfg(board).lab5.servoWide; }

void ServoBench::reset() {
  angle = target = 90;
  stop = periodBad = hasSignal = false;
  pulseUs = periodMs = gpioPulseUs = gpioPeriodMs = 0;
  stepT = 0;
  // −1 means no edge yet, so the first rise gives no period and a fall before any rise gives no
  // width.
  riseT = lastRiseT = edgeT = -1;
  level = false;
  seed = 1;
  samples.clear();
}

// The order ranks the states: a stalled shaft outweighs a bad period, which outweighs ordinary
// movement.
double ServoBench::currentA() const {
  if (stop) return 0.65;
  if (periodBad) return 0.3;
  if (std::abs(angle - target) > 1) return 0.25;
  return 0.01;
}

void ServoBench::gpioChanged() {
  const GpioPort &a = board.ports[0];
  if (a.mode(8) != 0 && a.cnf(8) > 1) return;  // TIM1's PWM is measured at the steps
  const bool h = board.ownLevel(0, 8);
  if (h == level) return;
  // Runs the pending steps with the old pulse before the new times replace it.
  advance(board.time);
  const int64_t now = board.time;
  if (h) {
    // Rises 1,440,000 ticks apart make 20 ms, and a fall 108,000 ticks after its rise makes 1500
    // µs. Two rises are needed before measure accepts a pulse from the pin.
    if (lastRiseT >= 0) gpioPeriodMs = (now - lastRiseT) / 72'000.0;
    lastRiseT = riseT = now;
  } else if (riseT >= 0) {
    gpioPulseUs = (now - riseT) / 72.0;
  }
  edgeT = now;
  level = h;
}

void ServoBench::advance(int64_t t) {
  while (t >= stepT + kStepT) step();
}

void ServoBench::measure(int64_t t) {
  auto *tim = dynamic_cast<TimPeriph *>(board.periph(Periph::tim1));
  // The pulse as it was at the step's tick, however late the step is asked for: a preloaded
  // width moves at an update event, which no ask need follow.
  bool pulses = false;
  const bool driven = tim && tim->asOf(t, [&] {
    if (!tim->running || !tim->pwmActive(0)) return false;
    pulseUs = static_cast<double>(tim->pulseT()) / 72.0;
    periodMs = static_cast<double>(tim->periodT()) / 72'000.0;
    // A line held high all period (CCR1 past ARR) carries no pulse, as one held low.
    pulses = tim->pulseT() > 0 && tim->pulseT() < tim->periodT();
    return true;
  });
  // Once the timer drives the pin, its answer is final: a constant level means no signal, and
  // older pin edges are not consulted.
  if (driven) {
    hasSignal = pulses;
    return;
  }
  if (tim && tim->running) {
    // Channel 1 set up for PWM with the main output on, but PA8 left a plain pin.
    const uint32_t ocm = (tim->ccmr1 >> 4) & 7;
    // Channel 1 as an output, enabled, in PWM mode 1 or 2, with the main output enable bit set.
    const bool pwm = (tim->ccmr1 & 3) == 0 && (tim->ccer & 1) && (ocm == 6 || ocm == 7) && ((tim->bdtr >> 15) & 1);
    if (pwm && !board.pinAfOut(0, 8)) {
      if (!board.clocked(0)) {
        auto [ru, en] = board.unclockedPinText(0, 8);
        board.hint("servo-af", "TIM1 CH1 выдаёт ШИМ, но " + ru, "TIM1 CH1 makes PWM but " + en);
      }
      if (board.wantsHint("servo-af"))
        board.hint("servo-af",
                   "TIM1 CH1 выдаёт ШИМ, а PA8 не в режиме альтернативной функции — до привода сигнал не доходит. "
                   "Полубайт 0xB (AF push-pull 50 МГц) в GPIOA->CRH",
                   "TIM1 CH1 makes PWM but PA8 is not in alternate-function mode — the signal never reaches the servo. "
                   "Use nibble 0xB (AF push-pull 50 MHz) in GPIOA->CRH");
    } else {
      tim->pwmActive(0, true);  // the timer's own warnings (MOE, output mode)
    }
  }
  // Edge timings count only while the last edge is recent; when the program stops toggling the
  // pin, the signal lapses.
  if (edgeT >= 0 && t - edgeT < kSignalT && gpioPeriodMs > 0) {
    pulseUs = gpioPulseUs;
    periodMs = gpioPeriodMs;
    hasSignal = true;
    return;
  }
  hasSignal = false;
}

void ServoBench::step() {
  const int64_t t = stepT + kStepT;
  stepT = t;
  measure(t);
  // Without a signal the shaft stays where it is and nothing is logged.
  if (!hasSignal) {
    periodBad = stop = false;
    return;
  }
  periodBad = periodMs < 5 || periodMs > 40;
  const bool w = wide();
  // Left unclamped so that the stop check can see the excess. 1500 µs is 90° in both ranges, but
  // 1000 µs is 0° in the narrow one and 45° in the wide one.
  const double e = w ? (pulseUs - 500) / 2000 * 180 : (pulseUs - 1000) / 1000 * 180;
  if (periodBad) {
    if (board.wantsHint("servo-period")) {
      const std::string p = base::fixed(periodMs, periodMs < 5 ? 2 : 1);
      board.hint("servo-period",
                 "Период ШИМ " + p +
                     " мс: приводу нужен импульс раз в 20 мс (50 Гц, допустимо 10…30 мс). Так он не держит угол и дрожит",
                 "A PWM period of " + p +
                     " ms: the servo wants a pulse every 20 ms (50 Hz, 10…30 ms is fine). Like this it cannot hold the "
                     "angle and jitters");
    }
    seed = (seed * 1103515245 + 12345) & 0x7FFFFFFF;
    // The shaft wanders from its present angle and the target stays as it was. The seed starts at
    // 1 on reset, so the jitter repeats.
    angle = std::clamp(angle + static_cast<double>(seed % 7 - 3) * 0.6, 0.0, 180.0);
    stop = false;
  } else {
    // Three degrees of margin: the narrow range stalls below about 983 µs or above about 2017 µs.
    stop = e < -3 || e > 183;
    if (stop && board.wantsHint("servo-stop")) {
      const double r = std::round(pulseUs);
      // Converting an infinity or NaN to an integer is undefined, hence the check.
      const std::string p = base::itos(std::isfinite(r) ? static_cast<int64_t>(r) : 0);
      const std::string range = w ? "500…2500" : "1000…2000";
      board.hint("servo-stop",
                 "Импульс " + p + " мкс — за пределами хода привода (" + range +
                     " мкс): вал в упоре, двигатель тянет ток заторможенного (≈ 0,65 А) и греется",
                 "A " + p + " µs pulse is outside the servo travel (" + range +
                     " µs): the shaft is at the stop, the motor draws stall current (≈ 0.65 A) and heats up");
    }
    target = std::clamp(e, 0.0, 180.0);
    // The shaft rests once within 1° of the target: from 90 towards 92 it goes to 90.6 and 91.2
    // and stays there. currentA uses the same limit, so the moving current ends with the movement.
    if (std::abs(target - angle) > 1) angle = target > angle ? std::min(target, angle + 0.6) : std::max(target, angle - 0.6);
  }
  if ((t / kStepT) % 5 == 0) {
    samples.push_back({t, std::clamp(e, 0.0, 180.0), angle, pulseUs, 0});
    // Dropping a block at a time avoids shifting the whole vector at each new sample.
    if (samples.size() > kSamplesMax) samples.erase(samples.begin(), samples.begin() + kSamplesDrop);
  }
}

}  // namespace sandbox
