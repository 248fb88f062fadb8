/*
 * Models a sonar module's two pins in ticks of 1/72 µs. TRIG changes come from the program's own
 * GPIO writes or from edges planned ahead for TIM2 CH1, and both meet in trig(), which times the
 * pulse and, if it accepts it, fixes the tick range of one ECHO pulse. The level, edge and
 * next-event queries answer from that range. Planned timer edges must be applied with advance()
 * before the plan is rebuilt, because planTrig() throws away what is left of it.
 */
#include "lab/sonar.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_tim.h"
#include "lab/lab4_models.h"

namespace sandbox {

SonarBench::SonarBench(Board &b) : board(b) {
  // TRIG is TIM2 CH1's pin: at each wrap the next pulses are worked out.
  if (auto *t2 = dynamic_cast<TimPeriph *>(board.periph(Periph::tim2)))
    if (!t2->onUpdate)
      t2->onUpdate = [this](int64_t u) {
        // Edges due by the wrap are played first: planTrig() clears the list and they would be
        // lost.
        advance(u);
        planTrig(u);
      };
  reset();
}

const Lab5Cfg &SonarBench::cfg() const { return cfg_.get(board).lab5; }

double SonarBench::speed() const { return 331.3 + 0.606 * cfg().airC; }
bool SonarBench::hasEcho() const { return cfg().sonarCm <= 400 && !cfg().noEcho; }
// Sound travels there and back: 100 cm at 20 °C gives 2 m / 343.42 m/s ≈ 5824 µs. Without an echo
// the length is a fixed 38 ms.
double SonarBench::echoUs() const { return hasEcho() ? 2 * cfg().sonarCm / 100 / speed() * 1e6 : 38'000; }

void SonarBench::reset() {
  trigLevel = false;
  trigRiseT = 0;
  echoStartT = echoEndT = kNever;
  stuck = false;
  pings = 0;
  trigUs = 0;
  timTrig_.clear();
  timOn_ = false;
}

void SonarBench::gpioChanged() {
  const GpioPort &a = board.ports[0];
  advance(board.time);
  // PA0 is an alternate-function output here, so the timer's plan sets TRIG and the port's own
  // output level is not consulted.
  if (a.mode(0) != 0 && a.cnf(0) > 1) {
    planTrig(board.time);
    return;
  }
  timTrig_.clear();
  timOn_ = false;
  trig(board.time, board.ownLevel(0, 0));
}

void SonarBench::advance(int64_t t) {
  size_t n = 0;
  for (; n < timTrig_.size() && timTrig_[n].first <= t; ++n) trig(timTrig_[n].first, timTrig_[n].second, true);
  if (n) timTrig_.erase(timTrig_.begin(), timTrig_.begin() + static_cast<std::ptrdiff_t>(n));
}

void SonarBench::planTrig(int64_t t) {
  // What TIM2 was to do after t goes: the registers as they are now decide the rest.
  timTrig_.clear();
  auto *t2 = dynamic_cast<TimPeriph *>(board.periph(Periph::tim2));
  const GpioPort &a = board.ports[0];
  const bool af = board.clocked(0) && a.mode(0) != 0 && a.cnf(0) > 1;
  // OC1M, bits 6:4 of CCMR1; values 6 and 7 are the two PWM modes.
  const uint32_t ocm = t2 ? (t2->ccmr1 >> 4) & 7 : 0;
  const bool pwm = af && t2 && t2->running && (ocm == 6 || ocm == 7) && t2->pwmActive(0);
  if (pwm) {
    pwmCycleEdges(*t2, 0, t, t2->posAt(t), timTrig_);
  } else if (timOn_ || af) {
    // Stopped, the channel keeps OC1's level on the pin; off, the pin is low.
    timTrig_.emplace_back(t, af && t2 && (ocm == 6 || ocm == 7) && t2->pwmLevel(t).value_or(false));
  }
  timOn_ = pwm;
  // The single level queued for a stopped channel is dated t itself, so this call applies it at
  // once; PWM edges after t stay queued.
  advance(t);
}

void SonarBench::trig(int64_t t, bool h, bool byTimer) {
  if (h == trigLevel) return;
  trigLevel = h;
  if (h) {
    trigRiseT = t;
    return;
  }
  trigUs = (t - trigRiseT) / 72.0;
  // 720 ticks are exactly 10 µs and pass; 719 ticks give 9.99 µs and are refused.
  if (trigUs < 10) {
    if (byTimer && board.wantsHint("sonar-trig")) {
      const std::string us = base::fixed(trigUs, 1);
      board.hint("sonar-trig",
                 "Импульс TRIG " + us +
                     " мкс от TIM2 CH1: модулю нужно не меньше 10 мкс — посылки нет, ECHO не поднимется. Импульс "
                     "длится столько отсчётов таймера, сколько задаёт CCR1: сделайте его не короче 10 мкс",
                 "A " + us +
                     " µs TRIG pulse from TIM2 CH1: the module needs at least 10 µs — no burst, ECHO will not rise. "
                     "The pulse lasts as many timer counts as CCR1 sets: make it 10 µs or longer");
    }
    if (board.wantsHint("sonar-trig")) {
      const std::string us = base::fixed(trigUs, 1);
      board.hint("sonar-trig",
                 "Импульс TRIG " + us +
                     " мкс: модулю нужно не меньше 10 мкс — посылки нет, ECHO не поднимется. delay_us(10) между "
                     "установкой и сбросом",
                 "A " + us +
                     " µs TRIG pulse: the module needs at least 10 µs — no burst, ECHO will not rise. delay_us(10) "
                     "between set and reset");
    }
    return;
  }
  // A pulse that ends before the scheduled ECHO has fallen, the burst delay included, starts
  // nothing and is not counted as a ping.
  if (stuck || (echoEndT != kNever && t < echoEndT) || cfg().unplugged) return;
  ++pings;
  echoStartT = t + kBurstT;
  const double us = echoUs();
  echoEndT = echoStartT + static_cast<int64_t>(std::llround(us * 72));
  if (hasEcho()) return;
  if (!cfg().cloneStuck) {
    if (board.wantsHint("sonar-none"))
      board.hint("sonar-none",
                 "Эха нет (цель дальше 4 м или мягкая/наклонная): ECHO держится ≈ 38 мс и падает сам. Без таймаута "
                 "программа будет ждать — ограничивайте ожидание",
                 "No echo (the target is beyond 4 m or soft/tilted): ECHO stays up ≈ 38 ms and drops by itself. Without "
                 "a timeout the program waits — bound the wait");
    return;
  }
  // With echoEndT back at kNever the level test keeps ECHO high from echoStartT on, until
  // levelAt() finds that an echo is possible again.
  stuck = true;
  echoEndT = kNever;
  if (board.wantsHint("sonar-stuck"))
    board.hint("sonar-stuck",
               "Эха нет, а этот модуль (клон) держит ECHO в единице, пока не снимут питание: без таймаута программа "
               "повисла в цикле ожидания спада. Ограничивайте ожидание (25 мс) и после таймаута пропускайте замер",
               "No echo, and this module (a clone) holds ECHO high until its power is removed: without a timeout the "
               "program hangs in the wait-for-fall loop. Bound the wait (25 ms) and skip the reading after a timeout");
}

std::optional<bool> SonarBench::levelAt(int port, int pin, int64_t t) {
  if (port != 0 || pin != 1) return std::nullopt;
  // A read can change the state: once the target gives an echo, the stuck pulse ends at the
  // present tick. The end is exclusive, so a read for that same tick already returns low.
  if (stuck && hasEcho() && board.time >= echoStartT) {
    stuck = false;
    echoEndT = board.time;
  }
  return echoStartT != kNever && echoStartT <= t && t < echoEndT;
}

std::optional<bool> SonarBench::pinLevel(int port, int pin) { return levelAt(port, pin, board.time); }

void SonarBench::pinEdges(int port, int pin, int64_t from, int64_t to, std::vector<std::pair<int64_t, bool>> &out) {
  if (port != 0 || pin != 1 || echoStartT == kNever) return;
  if (echoStartT > from && echoStartT <= to) out.emplace_back(echoStartT, true);
  // A stuck module lets go at the read that finds it freed, which may be at `from` itself.
  if (echoEndT != kNever && echoEndT >= from && echoEndT <= to) out.emplace_back(echoEndT, false);
}

int64_t SonarBench::nextChange(int port, int pin, int64_t t) {
  if (port != 0 || pin != 1) return kNever;
  if (stuck && hasEcho()) return t + 1;
  if (echoStartT != kNever && echoStartT > t) return echoStartT;
  if (echoEndT != kNever && echoEndT > t) return echoEndT;
  return kNever;
}

// The earlier of the first queued TRIG edge and the next ECHO edge after board.time. The rise is
// tested first because the fall comes after it.
int64_t SonarBench::nextEvent() const {
  int64_t e = timTrig_.empty() ? kNever : timTrig_.front().first;
  if (echoStartT != kNever && echoStartT > board.time) return std::min(e, echoStartT);
  if (echoEndT != kNever && echoEndT > board.time) return std::min(e, echoEndT);
  return e;
}

}  // namespace sandbox
