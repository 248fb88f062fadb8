/*
 * Turns the drive on PA8 into the frequency heard, its loudness and a log of notes. advance works
 * in whole milliseconds: measure fills freq, duty and source, decide derives soundHz and loudness
 * from them, and advance then logs the sample and follows the current note. gpioChanged supplies
 * the edge times that measure needs when the program toggles the pin itself; TIM1 PWM is read from
 * the timer instead. levelAt rebuilds the waveform from the same measurements.
 */
#include "lab/buzzer.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_tim.h"
#include "lab/lab4_models.h"

namespace sandbox {

BuzzerBench::BuzzerBench(Board &b) : board(b) { reset(); }

const Lab6Cfg &BuzzerBench::cfg() const { return labCfg(board).lab6; }

void BuzzerBench::reset() {
  freq = duty = soundHz = loudness = 0;
  source.clear();
  stepAt = 0;
  pinHigh = false;
  // Tick 0 is a valid edge time, so -1 stands for "no edge seen yet".
  lastRiseAt = lastEdgeAt = -1;
  periodTicks = highTicks = 0;
  samples.clear();
  notes.clear();
  toneHz = 0;
  toneStart = 0;
}

void BuzzerBench::gpioChanged() {
  const int64_t t = board.time;
  // The steps up to now must be settled with the old pinHigh and edge times, before this edge
  // overwrites them.
  advance(t);
  const GpioPort &a = board.ports[0];
  // TIM1's PWM does not come through here: PA8 as the pin log shows it otherwise.
  if (a.mode(8) != 0 && (a.cnf(8) & 2)) return;
  const bool high = board.ownLevel(0, 8);
  if (high == pinHigh) return;
  if (high) {
    // The period runs from rise to rise, so the first rise only sets the starting point. Rises at
    // 0 and 72,000 with a fall at 18,000 give periodTicks 72,000 and highTicks 18,000: 1 kHz at a
    // duty of 0.25.
    if (lastRiseAt >= 0) periodTicks = t - lastRiseAt;
    lastRiseAt = t;
  } else if (lastRiseAt >= 0) {
    highTicks = t - lastRiseAt;
  }
  lastEdgeAt = t;
  pinHigh = high;
}

void BuzzerBench::advance(int64_t t) {
  // Catches up one step at a time: from stepAt 0, t = 200,000 runs the steps at 72,000 and
  // 144,000, and the remainder waits for a later call.
  while (t >= stepAt + kStepT) {
    stepAt += kStepT;
    measure(stepAt);
    decide();
    samples.push_back({soundHz});
    // The oldest samples go in one block, 8001 down to 6001, so the vector is not shifted on every
    // step once full.
    if (samples.size() > kSamplesMax)
      samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(kSamplesDrop));
    const double c = soundHz;
    // The comparison is with the frequency the note began with, not with the previous sample, so a
    // slow drift ends the note too. At 440 Hz the tolerance is 1.32 Hz.
    if (toneHz > 0 && c > 0 && std::abs(c - toneHz) <= 0.003 * toneHz) continue;
    if (toneHz > 0) {
      // Both times lie on the step grid, so the division is exact. A tone shorter than 20 ms is
      // dropped, and one still sounding is not in notes yet.
      const int64_t ms = (stepAt - toneStart) / kStepT;
      if (ms >= 20) {
        notes.push_back({toneStart, toneHz, ms});
        if (notes.size() > kNotesMax) notes.erase(notes.begin());
      }
      toneHz = 0;
    }
    // toneHz was cleared just above, so the step that ends one note can also start the next.
    if (c > 0 && toneHz == 0) {
      toneHz = c;
      toneStart = stepAt;
    }
  }
}

// Tries TIM1 first, then a plain output on PA8, and otherwise reports no drive. The callback
// stores freq and duty itself and returns false when the channel is not active, which leads on to
// the GPIO case.
void BuzzerBench::measure(int64_t t) {
  auto *tim = dynamic_cast<TimPeriph *>(board.periph(Periph::tim1));
  // A preloaded tone counts from its write, not from the update event that loads it (within a
  // period, below the step's grain): the step reads alike however late it is asked for.
  if (tim && tim->asLoaded([&] {
        if (!tim->pwmActive(0, true)) return false;
        freq = tim->pwmHz();
        duty = tim->duty().value_or(0);
        return true;
      })) {
    source = "TIM1 CH1";
    return;
  }
  const GpioPort &a = board.ports[0];
  if (board.clocked(0) && a.mode(8) != 0 && (a.cnf(8) & 2) == 0) {
    source = "GPIO";
    // The drive changes at least once a period while it sounds: a period after its last
    // edge the note is over.
    if (lastEdgeAt < 0 || periodTicks < 1 || t - lastEdgeAt >= periodTicks) {
      // A steady level is reported as freq 0 with duty 1 or 0, which decide reads as plain on or
      // off for an active buzzer.
      freq = 0;
      duty = a.drivesHigh(8) ? 1 : 0;
    } else {
      freq = 72'000'000.0 / static_cast<double>(periodTicks);
      duty = static_cast<double>(highTicks) / static_cast<double>(periodTicks);
    }
    return;
  }
  source.clear();
  freq = duty = 0;
}

void BuzzerBench::decide() {
  if (cfg().buzzType == BuzzType::active) {
    // Above 30 Hz the switching is treated as a blend, with loudness equal to duty. At or below
    // it, each on and off phase is followed step by step.
    if (freq > 30) {
      soundHz = duty > 0 ? 2400 : 0;
      loudness = duty;
    } else {
      // Switched on and off slowly it beeps: it sounds only while the drive is high.
      const bool on = freq > 0 ? driveHigh(stepAt) : duty >= 1;
      soundHz = on ? 2400 : 0;
      loudness = on ? 1 : 0;
    }
    if (freq > 30 && duty > 0 && duty < 1 && board.wantsHint("buz-active-pwm"))
      board.hint("buz-active-pwm",
                 "У активного зуммера свой генератор 2,4 кГц: ШИМ на входе его то включает, то выключает — вместо "
                 "чистого тона треск. Активный включают уровнем: «1» — звучит, «0» — тишина. Тон по ШИМ — у пассивного",
                 "An active buzzer has its own 2.4 kHz generator: PWM on its input switches it on and off — a rattle "
                 "instead of a clean tone. Drive an active buzzer with a level: \"1\" sounds, \"0\" is silent. A PWM tone "
                 "is for a passive one");
    return;
  }
  // A passive piezo needs a changing level: duty 0 or 1 is a constant one and gives silence.
  const bool pulsing = duty > 0 && duty < 1;
  if (freq >= 20 && freq <= 20'000 && pulsing) {
    soundHz = freq;
    loudness = std::sin(std::numbers::pi * duty);
  } else {
    soundHz = loudness = 0;
  }
  if (freq > 20'000 && pulsing && board.wantsHint("buz-ultra")) {
    const std::string k = base::fixed(freq / 1000, 1);
    board.hint("buz-ultra",
               "ШИМ " + k +
                   " кГц — выше 20 кГц: ухо этого не слышит, а пьезо на такой частоте почти не отдаёт. Нота — это "
                   "частота: для A4 нужен период 1/440 с (13.5)",
               "PWM at " + k +
                   " kHz — above 20 kHz: the ear cannot hear it and the piezo barely responds. A note is a frequency: A4 "
                   "needs a 1/440 s period (13.5)");
  }
  // At these limits sin(π·D) has dropped to about 0.37 of its peak.
  if (soundHz > 0 && (duty < 0.12 || duty > 0.88) && board.wantsHint("buz-quiet")) {
    const std::string p = base::fixed(duty * 100, 0);
    board.hint("buz-quiet",
               "Скважность " + p +
                   " %: звук тихий — громкость пьезо задаёт первая гармоника, она ∝ sin(π·D) и наибольшая при 50 %. "
                   "Громкость меняют скважностью только в пределах 10…50 %, частоту — периодом (82.2)",
               "A " + p +
                   " % duty: the sound is quiet — the piezo loudness is the first harmonic, ∝ sin(π·D), largest at 50 %. "
                   "Use duty for volume only within 10…50 %, the period for pitch (82.2)");
  }
}

bool BuzzerBench::driveHigh(int64_t t) {
  // gpioChanged runs advance before it updates pinHigh, so here pinHigh is still the level that
  // held at the step.
  if (source == "GPIO") return pinHigh;
  return levelAt(t);
}

// Prefers the level the timer reports. Otherwise it extends the last measured period and duty in
// both directions from the last rise, so the result is a reconstruction, not a record of past
// edges.
bool BuzzerBench::levelAt(int64_t t) {
  if (auto *tim = dynamic_cast<TimPeriph *>(board.periph(Periph::tim1)))
    if (auto l = tim->pwmLevel(t)) return *l;
  if (freq > 0) {
    const double p = 72'000'000.0 / freq;
    // Ticks before the last rising edge need a modulo that stays non-negative.
    double x = std::fmod(static_cast<double>(t - std::max<int64_t>(lastRiseAt, 0)), p);
    if (x < 0) x += p;
    // The phase counts from a rising edge, so the high part comes first: with a duty of 0.25,
    // phase 0.2 is high and 0.3 is low.
    return x / p < duty;
  }
  return duty >= 1;
}

}  // namespace sandbox
