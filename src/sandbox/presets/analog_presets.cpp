// The scope and generator settings of the analog stand's examples.
#include <cmath>
#include <cstddef>

#include "sandbox/presets/scope_presets.h"

namespace sandbox {

namespace analog_examples {

// The hook copies its arguments and can run long after this call. The amplitude is peak to peak,
// so sine(1000, 1) swings ±0.5 V. Only the first generator channel is changed, and its duty and
// symmetry keep their earlier values.
std::function<void(SignalGen &)> sine(double f, double vpp) {
  return [f, vpp](SignalGen &g) {
    GenChannel &c = g.channels[0];
    c.on = true;
    c.wave = GenWave::sine;
    c.freq = f;
    c.amp = vpp;
    c.offset = 0;
  };
}

// The amplitude is fixed at 2 V peak to peak, that is ±1 V. A duty of 50 with zero offset gives a
// zero mean, which the integrator examples rely on: any mean would be integrated along with the
// signal.
std::function<void(SignalGen &)> square(double f) {
  return [f](SignalGen &g) {
    GenChannel &c = g.channels[0];
    c.on = true;
    c.wave = GenWave::square;
    c.duty = 50;
    c.freq = f;
    c.amp = 2;
    c.offset = 0;
  };
}

// A symmetry of 50 makes rise and fall equally long, which turns the ramp into a triangle. Its
// slope is 2·f·vpp: tri(1000, 2) climbs 2 V in 0.5 ms, or 4 V/ms.
std::function<void(SignalGen &)> tri(double f, double vpp) {
  return [f, vpp](SignalGen &g) {
    GenChannel &c = g.channels[0];
    c.on = true;
    c.wave = GenWave::ramp;
    c.symmetry = 50;
    c.freq = f;
    c.amp = vpp;
    c.offset = 0;
  };
}

// Finds the index of a volts-per-division value. The tolerance is relative, one millionth of v, so
// 0.02 and 10 are matched equally strictly; v has to be positive, as a negative one would make the
// tolerance negative and match nothing.
int vd(double v) {
  for (size_t i = 0; i < kScopeVoltsPerDiv.size(); ++i)
    if (std::fabs(kScopeVoltsPerDiv[i] - v) <= v * 1e-6) return static_cast<int>(i);
  // chans stores this result unchecked, so the scales given to it must be entries of
  // kScopeVoltsPerDiv.
  return -1;
}

// Positions are given in divisions and stored in volts: position −3 at 0.5 V per division becomes
// an offset of −1.5 V. The level goes straight to the scope; entry puts 1.65 into the preset
// itself, so the examples that trigger at zero pass that 0 only through this hook.
std::function<void(Scope &)> chans(double div1, double pos1, double div2, double pos2, double level) {
  return [=](Scope &s) {
    s.channels[0].vdiv = vd(div1);
    s.channels[0].offset = pos1 * div1;
    s.channels[1].vdiv = vd(div2);
    s.channels[1].offset = pos2 * div2;
    s.level = level;
  };
}

}  // namespace analog_examples

namespace {

// Builds a preset from what differs between the examples and fills the rest with common settings:
// both channels in use, a rising-edge trigger on the first one, automatic mode and cursors off.
ScopePreset entry(int probe1, int probe2, double tdiv, std::function<void(SignalGen &)> genHook,
                  std::function<void(Scope &)> scopeHook, const char *ru, const char *en) {
  ScopePreset p;
  p.probe1 = probe1;
  p.probe2 = probe2;
  p.ch2On = true;
  // The time scale is in seconds per division, so 0.0002 stands for 200 µs.
  p.tdiv = tdivOf(tdiv);
  p.position = 0;
  p.trigSource = 0;
  p.rising = true;
  p.level = 1.65;
  p.mode = TrigMode::auto_;
  p.cursors = false;
  p.cursorA = 3;
  p.cursorB = 7;
  // The PWM examples pass nullptr here, which makes an empty std::function. Calling an empty one
  // throws, so whoever applies a preset must test the hook first.
  p.genHook = std::move(genHook);
  p.scopeHook = std::move(scopeHook);
  p.ru = ru;
  p.en = en;
  return p;
}

}  // namespace

const ScopePresetMap &analogPresets() {
  using namespace analog_examples;
  // Built on the first call and kept until the program ends, so the returned reference stays valid
  // and later calls cost no rebuilding.
  static const ScopePresetMap m = [] {
    ScopePresetMap t;
    // At 200 µs per division a 1 kHz period spans five divisions. The 1 V input at 0.5 V per
    // division and the 11 V output at 5 V per division are both about two divisions tall.
    t.emplace("an_noninv", entry(200, 203, 0.0002, sine(1000, 1), chans(0.5, 0.0, 5.0, 0.0, 0.0),
                            "Вход 1 В размахом — выход ≈ 11 В в фазе: на панели K ≈ 11,00 при расчёте 1 + 100/10 = 11. Полоса ×11 — GBW/11 ≈ 91 кГц; Rос 220 кОм — ×23 и ≈ 43 кГц",
                            "A 1 V p-p input gives ≈ 11 V in phase: the panel shows K ≈ 11.00 against 1 + 100/10 = 11. The ×11 bandwidth is GBW/11 ≈ 91 kHz; Rf 220 kΩ gives ×23 and ≈ 43 kHz"));
    // The 2 V input becomes 9.4 V peak to peak, a peak of 4.7 V; that peak is the figure the note
    // divides by 1000.
    t.emplace("an_inv", entry(200, 203, 0.0002, sine(1000, 2), chans(1.0, 0.0, 5.0, 0.0, 0.0),
                            "K ≈ −4,70, выход в противофазе. CH2 → V−: на 1 кГц там ≈ ±5 мВ — Uвых/Aol(1 кГц) = 4,7 В / 1000; на 100 Гц в 10 раз меньше. Входное сопротивление схемы — всего 10 кОм",
                            "K ≈ −4.70, the output in antiphase. CH2 → V−: at 1 kHz it shows ≈ ±5 mV — Vout/Aol(1 kHz) = 4.7 V / 1000; ten times less at 100 Hz. The circuit input resistance is only 10 kΩ"));
    // The steepest slope of a sine is π·f·Vpp: π · 100 kHz · 8 V ≈ 2.5 V/µs, five times the 0.5
    // V/µs available. Solving the same formula for f gives the 20 kHz limit.
    t.emplace("an_slew", entry(200, 203, 5e-06, sine(100000, 8), chans(2.0, 0.0, 2.0, 0.0, 0.0),
                            "Синус 8 В размахом на 100 кГц требует 2,5 В/мкс. Выход — треугольник с наклоном 0,5 В/мкс и размахом ≈ 2,5 В (полпериода 5 мкс × 0,5 В/мкс). Без искажений 8 В проходят лишь до ≈ 20 кГц",
                            "An 8 V p-p sine at 100 kHz needs 2.5 V/µs. The output is a triangle with a 0.5 V/µs slope and ≈ 2.5 V p-p (half a period 5 µs × 0.5 V/µs). 8 V passes undistorted only up to ≈ 20 kHz"));
    // 3 V times 11 asks for ±16.5 V, well past the ±10.5 V limit, so the cut is plain to see.
    t.emplace("an_clip", entry(200, 203, 0.0002, sine(1000, 3), chans(1.0, 0.0, 5.0, 0.0, 0.0),
                            "33 В не помещаются: выход срезан на ±10,5 В (12 − 1,5). «До шин» на панели — срез на ±11,95 В. Усиление первой гармоники падает с 11 до ≈ 8,3",
                            "33 V does not fit: the output is cut at ±10.5 V (12 − 1.5). \"Rail-to-rail\" in the panel cuts at ±11.95 V. The fundamental gain falls from 11 to ≈ 8.3"));
    // The triangle moves 4 V in 25 ms, or 0.16 V/ms, and so spends about 2.5 ms inside the ±0.2 V
    // noise band. That slow crossing is what lets the output flip repeatedly; a faster or larger
    // input would show fewer flips.
    t.emplace("an_comp", heldStill(entry(200, 203, 0.005, tri(20, 4), chans(1.0, 0.0, 10.0, 0.0, 0.0),
                            "Шум ±0,2 В у нуля: за один проход входа выход переключается не раз — на панели обычно 2–6 переключений вверх за период вместо одного. Растяните развёртку до 200 мкс/дел у фронта",
                            "Noise of ±0.2 V near zero: in one crossing the output flips more than once — the panel usually counts 2–6 upward flips per period instead of one. Zoom the timebase to 200 µs/div at an edge")));
    // The input peaks at ±3 V, clear of the ±1.195 V thresholds. An amplitude inside them would
    // leave the output without regular flips.
    t.emplace("an_schmitt", heldStill(entry(200, 203, 0.002, tri(50, 6), chans(1.0, 0.0, 10.0, 0.0, 0.0),
                            "Пороги ±11,95 В · 10/100 = ±1,195 В, по сигналу — так же (±3 %). Шум ±0,2 В меньше гистерезиса 2,4 В — одно переключение за проход. R2 220 кОм — пороги ±0,54 В",
                            "Thresholds ±11.95 V · 10/100 = ±1.195 V, the measurement agrees (±3 %). The ±0.2 V noise is smaller than the 2.4 V hysteresis — one flip per crossing. R2 220 kΩ gives ±0.54 V")));
    t.emplace("an_integr", entry(200, 203, 0.0002, square(1000), chans(1.0, 0.0, 2.0, 0.0, 0.0),
                            "Наклон 1 В / (10 кОм · 10 нФ) = 10 В/мс: за полпериода 0,5 мс выход проходит 5 В — треугольник ≈ ±2,5 В (по сигналу 9,93 В/мс). Rос 1 МОм держит его середину у нуля",
                            "Slope 1 V / (10 kΩ · 10 nF) = 10 V/ms: in half a period of 0.5 ms the output travels 5 V — a ≈ ±2.5 V triangle (9.93 V/ms measured). Rf 1 MΩ keeps its centre at zero"));
    // The generator matches the previous example, but the second channel is at 5 V per division,
    // which puts the 11.95 V level about 2.4 divisions above zero.
    t.emplace("an_integr_drift", entry(200, 203, 0.0002, square(1000), chans(1.0, 0.0, 5.0, 0.0, 0.0),
                            "Без Rос смещение 0,5 мВ проинтегрировано: выход прижат к +11,95 В, треугольник 5 В размахом висит под шиной (≈ 7…11,95 В). Включите Rос 1 МОм на панели — вернётся к нулю",
                            "Without Rf the 0.5 mV offset is integrated: the output is stuck at +11.95 V, the 5 V p-p triangle hangs below the rail (≈ 7…11.95 V). Turn on Rf 1 MΩ in the panel — it returns to zero"));
    t.emplace("an_diff", entry(200, 203, 0.0002, tri(1000, 2), chans(1.0, 0.0, 0.2, 0.0, 0.0),
                            "Наклон треугольника ±4 В/мс, ток C·dU/dt = ±40 мкА через Rос 10 кОм — выход ∓0,4 В. Фронты меандра скруглены: 1 кОм и 10 нФ — τ = 10 мкс",
                            "The triangle slope is ±4 V/ms, the current C·dV/dt = ±40 µA through Rf 10 kΩ — the output is ∓0.4 V. The square edges are rounded: 1 kΩ and 10 nF give τ = 10 µs"));
    // 1592 Hz is 1/(2π·τ) for τ = 0.1 ms, so the generator sits right on the corner and the note's
    // figures depend on this exact value.
    t.emplace("an_rc_low", entry(200, 203, 0.0001, sine(1592, 2), chans(0.5, 0.0, 0.5, 0.0, 0.0),
                            "На fc = 1,59 кГц выход ×0,707 (−3 дБ) и −45°: по сигналу 0,707 и −45,0°, по АЧХ — то же. Поднимите частоту генератора в 10 раз — ×0,1 (−20 дБ)",
                            "At fc = 1.59 kHz the output is ×0.707 (−3 dB) at −45°: 0.707 and −45.0° measured, the same on the plot. Raise the generator tenfold — ×0.1 (−20 dB)"));
    // Half a period is 2.5 ms, or 25τ, so each edge starts from a settled output. Positions 2 and
    // −1 keep the traces apart.
    t.emplace("an_rc_high", entry(200, 203, 0.001, square(200), chans(1.0, 2.0, 1.0, -1.0, 0.0),
                            "Каждый фронт меандра проходит скачком 2 В и спадает с τ = 0,1 мс; через 0,46 мс (4,6τ) остаётся 1 %. На АЧХ 200 Гц — ×0,125 (−18 дБ) и +83°",
                            "Every square edge passes as a 2 V jump and decays with τ = 0.1 ms; after 0.46 ms (4.6τ) 1 % is left. On the plot 200 Hz is ×0.125 (−18 dB) at +83°"));
    t.emplace("an_rc2", entry(200, 203, 0.0001, sine(1592, 2), chans(0.5, 0.0, 0.5, 0.0, 0.0),
                            "На 1,59 кГц два звена дают ×0,333 и −90°, а не 0,5 (0,707²): второе звено нагружает первое. Срез −3 дБ — 596 Гц (0,374·fc), выше — −40 дБ/дек",
                            "At 1.59 kHz two sections give ×0.333 at −90°, not 0.5 (0.707²): the second section loads the first. The −3 dB cutoff is 596 Hz (0.374·fc), above it −40 dB/dec"));
    // Half a period of 1 ms leaves room for about five cycles of the 5 kHz ringing before the next
    // edge.
    t.emplace("an_lc_ring", entry(200, 203, 0.0002, square(500), chans(1.0, 2.0, 1.0, -1.0, 0.0),
                            "Q ≈ 3,2: каждый фронт меандра 500 Гц раскачивает контур на ≈ 5 кГц, звон гаснет за несколько периодов. Пик АЧХ ×3,2 у 4,9 кГц. R 22 Ом — Q ≈ 14 и звон надолго",
                            "Q ≈ 3.2: every edge of the 500 Hz square kicks the circuit at ≈ 5 kHz, the ringing dies in a few periods. The response peaks at ×3.2 near 4.9 kHz. R 22 Ω gives Q ≈ 14 and long ringing"));
    // The ×0.6 follows from the resonance curve: 10 % above f0 the detuning is 7 · (1.1 − 1/1.1) ≈
    // 1.34, and 1/√(1 + 1.34²) ≈ 0.6.
    t.emplace("an_tank", entry(200, 203, 0.0001, sine(5033, 2), chans(0.5, 0.0, 0.5, 0.0, 0.0),
                            "На f0 = 5,03 кГц выход равен входу (×1,000, 0°). Q ≈ 7: полоса −3 дБ = f0/Q ≈ 720 Гц; на 10 % в сторону — уже ≈ ×0,6",
                            "At f0 = 5.03 kHz the output equals the input (×1.000, 0°). Q ≈ 7: the −3 dB band is f0/Q ≈ 720 Hz; 10 % off it is already ≈ ×0.6"));
    t.emplace("an_band", entry(200, 203, 0.0001, sine(5033, 2), chans(0.5, 0.0, 0.5, 0.0, 0.0),
                            "На f0 весь вход на R: ×1,000 и 0°. Полоса −3 дБ = f0/Q ≈ 1,6 кГц (4,3…5,9 кГц); вдали — +20 дБ/дек ниже и −20 дБ/дек выше",
                            "At f0 the whole input is across R: ×1.000 at 0°. The −3 dB band is f0/Q ≈ 1.6 kHz (4.3…5.9 kHz); far away +20 dB/dec below and −20 dB/dec above"));
    // No generator hook, as the signal is the PWM. At 20 mV per division the 60 mV ripple covers
    // three divisions. With D = 0.251 the product 3.3·D·(1−D) is about 0.62 V, so the 62 mV
    // estimate corresponds to T/τ = 0.1.
    t.emplace("an_pwm", entry(205, 206, 5e-05, nullptr, chans(1.0, -3.0, 0.02, 0.0, 1.65),
                            "Скважность 25,1 % (такты цикла добавляют свои доли), среднее ≈ 0,827 В = D·3,3 В. Пила ≈ 60 мВ размахом, оценка 3,3·D·(1−D)·T/τ ≈ 62 мВ. Два звена — меньше 1 мВ",
                            "Duty 25.1 % (the loop adds its own cycles), average ≈ 0.827 V = D·3.3 V. A ≈ 60 mV p-p sawtooth, the estimate 3.3·D·(1−D)·T/τ ≈ 62 mV. Two sections — under 1 mV"));
    // The duty step is what the note is about: the trigger on the filtered output crossing
    // the middle of its swing, not on whichever PWM edge came last.
    ScopePreset step = heldStill(entry(205, 206, 0.005, nullptr, chans(2.0, -2.0, 0.5, -3.0, 1.65),
                            "Скважность 10 % ↔ 90 %: выход ходит 0,33 ↔ 2,97 В с τ = 1 мс и встаёт до 1 % за ≈ 4,6 мс. Пульсации на 10 % и на 90 % одинаковы — ≈ 29 мВ: D·(1−D) симметрично",
                            "Duty 10 % ↔ 90 %: the output moves 0.33 ↔ 2.97 V with τ = 1 ms and settles to 1 % in ≈ 4.6 ms. The ripple at 10 % and 90 % is the same — ≈ 29 mV: D·(1−D) is symmetric"));
    // entry has set the first channel as the source, so this must be changed before emplace copies
    // the preset into the map. The level of 1.65 V is midway between 0.33 V and 2.97 V.
    step.trigSource = 1;
    t.emplace("an_pwm_step", step);
    // Both channels share one scale and offset, so the ripple and the swing after each section
    // compare directly: 2.86 − 0.41 = 2.45 V, and 2.45/2.97 ≈ 0.82.
    t.emplace("an_pwm_sine", entry(206, 207, 0.005, nullptr, chans(0.5, -3.0, 0.5, -3.0, 1.65),
                            "CH1 — после первого звена: синус с пилой ≈ 80 мВ; CH2 — после второго: гладкий, ≈ 0,41…2,86 В. Размах 2,45 В против 2,97 В таблицы: два звена на 39 Гц ослабляют ≈ ×0,82",
                            "CH1 is after the first section: a sine with an ≈ 80 mV sawtooth; CH2 after the second: smooth, ≈ 0.41…2.86 V. 2.45 V p-p against the table 2.97 V: two sections attenuate ≈ ×0.82 at 39 Hz"));
    return t;
  }();
  return m;
}

}  // namespace sandbox
