// The texts of the op-amp, filter and PWM-DAC bench.
#include <array>

#include "analog/analog_bench.h"
#include "board/stand.h"
#include "sandbox/texts/analog_texts.h"

namespace {

// One row of circuit texts, held as raw pointers to string literals. Nothing here is owned or
// freed, and the literals live for the whole run, so a row stays valid once looked up. Raw
// pointers also let the table be constexpr, with no allocation at startup.
struct ModeText {
  // The table fills these six by position, Russian before English in each pair. They share one
  // type, so two swapped strings still compile and show up only as a wrong language or label on
  // screen. A new field needs its string at the same position in the rows below.
  const char *titleRu, *titleEn, *shortRu, *shortEn, *aboutRu, *aboutEn;
};

// A row is picked by the numeric value of AnMode, so the rows must stay in the order of the
// enumerators; a circuit inserted on one side only shifts the texts after it. The size comes from
// kAnModeCount: a surplus row fails to compile, but a short table compiles and leaves null
// pointers at its end. Long texts are split into adjacent literals that the compiler joins, so the
// space before a closing quote keeps two words apart. The outer braces belong to std::array, the
// inner ones to the array inside it.
constexpr std::array<ModeText, sandbox::kAnModeCount> kModes{{
    {"Неинвертирующий усилитель: K = 1 + Rос/Rз", "Non-inverting amplifier: K = 1 + Rf/Rg", "Неинвертирующий",
     "Non-inverting",
     "Обратная связь держит V− равным входу: на Rз то же напряжение, что на входе, а ток через него идёт и через "
     "Rос — K = 1 + Rос/Rз. Вход — сам вход ОУ, нагрузки источнику нет (56.1). Полоса — GBW/K (56.2)",
     "Feedback keeps V− equal to the input: Rg sees the input voltage, and its current also flows through Rf — "
     "K = 1 + Rf/Rg. The input is the op-amp input itself, no load on the source (56.1). The bandwidth is GBW/K "
     "(56.2)"},
    {"Инвертирующий усилитель: K = −Rос/Rз", "Inverting amplifier: K = −Rf/Rg", "Инвертирующий", "Inverting",
     "Неинвертирующий вход на земле, обратная связь держит V− там же — «виртуальная земля». Ток входа Uвх/Rз "
     "уходит через Rос: K = −Rос/Rз. Входное сопротивление — всего Rз (56.1)",
     "The non-inverting input is grounded and feedback holds V− there too — a \"virtual ground\". The input current "
     "Vin/Rg goes on through Rf: K = −Rf/Rg. The input resistance is only Rg (56.1)"},
    {"Повторитель: K = 1", "Voltage follower: K = 1", "Повторитель", "Follower",
     "Выход соединён с V−: K = 1, полоса — вся GBW. Большой быстрый сигнал упирается в скорость нарастания "
     "0,5 В/мкс: синус становится треугольником (56.2)",
     "The output is tied to V−: K = 1, the bandwidth is the whole GBW. A large fast signal hits the 0.5 V/µs slew "
     "rate: a sine turns into a triangle (56.2)"},
    {"ОУ как компаратор: без обратной связи", "Op-amp as a comparator: no feedback", "Компаратор", "Comparator",
     "Без обратной связи 100 дБ усиления загоняют выход в шину по знаку входа. Шум у порога переключает его много "
     "раз за один проход — дребезг (175.4). ОУ — медленный компаратор: 24 В размаха — за ≈ 48 мкс",
     "Without feedback, 100 dB of gain drives the output to a rail by the sign of the input. Noise near the "
     "threshold flips it many times in one crossing — chatter (175.4). An op-amp is a slow comparator: a 24 V "
     "swing takes ≈ 48 µs"},
    {"Компаратор с гистерезисом (триггер Шмитта)", "Comparator with hysteresis (Schmitt trigger)", "С гистерезисом",
     "With hysteresis",
     "Выход через R2 подталкивает V+: порог зависит от состояния. Пороги ±Uвых·R1/R2, между ними — гистерезис, "
     "шум меньше его не переключает (56.7, 175.4)",
     "The output nudges V+ through R2: the threshold depends on the state. The thresholds are ±Vout·R1/R2, the "
     "hysteresis lies between them, and noise smaller than it cannot flip the output (56.7, 175.4)"},
    {"Интегратор: наклон = −Uвх/(R·C)", "Integrator: slope = −Vin/(R·C)", "Интегратор", "Integrator",
     "Ток Uвх/R заряжает C в обратной связи: выход — интеграл входа, меандр превращается в треугольник. Без "
     "резистора в ОС любое смещение (0,5 мВ ОУ, постоянная составляющая входа) копится — выход уходит в шину "
     "(56.3)",
     "The current Vin/R charges C in the feedback: the output is the integral of the input, a square wave turns "
     "into a triangle. Without a feedback resistor any offset (the 0.5 mV of the op-amp, a DC part of the input) "
     "builds up — the output runs into a rail (56.3)"},
    {"Дифференциатор: Uвых = −Rос·C·dUвх/dt", "Differentiator: Vout = −Rf·C·dVin/dt", "Дифференциатор",
     "Differentiator",
     "Ток C·dUвх/dt идёт через Rос: треугольник на входе даёт меандр. 1 кОм последовательно с C ограничивает "
     "усиление на высоких частотах — без него схема звенит и шумит",
     "The current C·dVin/dt flows through Rf: a triangle at the input gives a square wave. 1 kΩ in series with C "
     "limits the gain at high frequencies — without it the circuit rings and is noisy"},
    {"RC-фильтр нижних частот", "RC low-pass filter", "RC ФНЧ", "RC low-pass",
     "fc = 1/(2πRC): на ней 0,707 амплитуды (−3 дБ) и −45°, выше — −20 дБ/дек. Во времени — экспонента с τ = RC "
     "(50.3, 50.4)",
     "fc = 1/(2πRC): 0.707 of the amplitude (−3 dB) and −45° there, −20 dB/dec above. In time — an exponential "
     "with τ = RC (50.3, 50.4)"},
    {"RC-фильтр верхних частот", "RC high-pass filter", "RC ФВЧ", "RC high-pass",
     "R и C местами: постоянная не проходит, фронты проходят — меандр становится острыми пиками. Ниже fc — "
     "+20 дБ/дек, на fc — +45° (50.4)",
     "R and C swapped: DC is blocked, edges pass — a square wave becomes sharp spikes. Below fc it rises at "
     "+20 dB/dec, at fc the phase is +45° (50.4)"},
    {"Два RC-звена подряд (без буфера)", "Two RC sections in a row (unbuffered)", "RC 2-го порядка", "2nd-order RC",
     "Два звена дают −40 дБ/дек. Но второе нагружает первое: без буфера −3 дБ не на fc, а на 0,37·fc (178.1)",
     "Two sections give −40 dB/dec. But the second one loads the first: unbuffered, −3 dB falls not at fc but at "
     "0.37·fc (178.1)"},
    {"LC-фильтр нижних частот (последовательный контур)", "LC low-pass (series resonant circuit)", "LC ФНЧ",
     "LC low-pass",
     "Резонанс f0 = 1/(2π√(LC)); на нём выход в Q раз больше входа, Q = √(L/C)/R. Выше f0 — −40 дБ/дек. Меньше R "
     "— выше пик и дольше звон на фронте (168.2, 178.3)",
     "Resonance f0 = 1/(2π√(LC)); there the output is Q times the input, Q = √(L/C)/R. Above f0 it falls at "
     "−40 dB/dec. Smaller R — a higher peak and longer ringing on an edge (168.2, 178.3)"},
    {"Параллельный LC-контур", "Parallel LC tank", "LC-контур", "LC tank",
     "На f0 сопротивление контура максимально — выход равен входу, рядом падает. Q = R·√(C/L): больше R — уже "
     "полоса (168.2)",
     "At f0 the tank impedance peaks — the output equals the input, and drops either side. Q = R·√(C/L): a larger "
     "R — a narrower band (168.2)"},
    {"Полосовой фильтр: последовательный RLC, выход с R", "Band-pass: series RLC, output across R", "Полосовой RLC",
     "RLC band-pass",
     "На f0 реактивности L и C гасят друг друга: весь вход — на R. Полоса −3 дБ = f0/Q, Q = √(L/C)/R (178.3)",
     "At f0 the reactances of L and C cancel: the whole input lands on R. The −3 dB band is f0/Q, Q = √(L/C)/R "
     "(178.3)"},
    {"ШИМ → RC → ЦАП", "PWM → RC → DAC", "ШИМ + RC", "PWM + RC",
     "RC оставляет от ШИМ среднее D·3,3 В и пилу-пульсации, пропорциональные T/τ. Больше τ — меньше пульсации, но "
     "дольше установление; второе звено режет пилу гораздо сильнее (50.5, 13.5)",
     "The RC keeps the average D·3.3 V of the PWM plus a sawtooth ripple proportional to T/τ. A larger τ — less "
     "ripple but slower settling; a second section cuts the sawtooth far more (50.5, 13.5)"},
}};

// Shared lookup behind the title, the short label and the explanation, so the three treat a bad
// value alike. The reference points into the static table and needs no copy.
const ModeText &mode(sandbox::AnMode m) {
  // AnMode has int as its underlying type, so a bad value could be negative. The cast to size_t
  // turns -1 into the largest size_t, and the single upper-bound test that follows then catches
  // negative and too large values together.
  const auto i = static_cast<size_t>(m);
  // Value 5 gives row 5, the integrator; -1 or a value equal to the row count gives row 0, the
  // non-inverting amplifier. The test has to come first, because operator[] does not check its
  // index.
  return kModes[i < kModes.size() ? i : 0];
}

}  // namespace

// The bench's own name comes from t_ under the key Stand::analog, not from kModes or the AN list,
// so its wording is changed where standName gets it.
std::string SandboxAnalogL10n::anName() const { return t_.standName(sandbox::Stand::analog); }
// Must use the same Stand key as anName, or the bench would show its own name beside another
// stand's hint.
std::string SandboxAnalogL10n::anHint() const { return t_.standHint(sandbox::Stand::analog); }
// Hands both languages of the row to t_.s, which picks one. The row is looked up twice, which
// costs a bounds test and an index each time. An unknown mode yields the title of row 0 rather
// than an empty string.
std::string SandboxAnalogL10n::anModeTitle(sandbox::AnMode m) const {
  return t_.s(mode(m).titleRu, mode(m).titleEn);
}
// A title may carry a formula, such as K = 1 + Rf/Rg; the short pair leaves it out, so keep new
// entries here to a word or three.
std::string SandboxAnalogL10n::anModeShort(sandbox::AnMode m) const {
  return t_.s(mode(m).shortRu, mode(m).shortEn);
}
// The figures in these texts are typed in, not computed, so they must be reworked by hand if the
// circuit changes. For the comparator, a 24 V swing at 0.5 V/µs takes 24 / 0.5 = 48 µs. For two
// equal unbuffered RC sections, with x = f/fc, the −3 dB point solves x⁴ + 7x² − 1 = 0, which
// gives x ≈ 0.374, hence 0.37·fc.
std::string SandboxAnalogL10n::anModeAbout(sandbox::AnMode m) const {
  return t_.s(mode(m).aboutRu, mode(m).aboutEn);
}

// Turns one line of the list into a whole member definition: AN(anRf, "Rос", "Rf") becomes anRf()
// const returning t_.s("Rос", "Rf"). The name must also be declared in the class, or the
// definition is rejected. Uses take no semicolon because the expansion ends with a function body.
// Commas inside the quoted texts do not split the macro arguments.
#define AN(name, ru, en) \
  std::string SandboxAnalogL10n::name() const { return t_.s(ru, en); }

// The model notes in this list quote constants as plain text, so a change to the simulated circuit
// needs an edit here too. They should also agree among themselves: a gain of 10⁵ is 20·log10(10⁵)
// = 100 dB, and 10⁵ times the 10 Hz pole is the 1 MHz GBW. In the PWM note, averaging the level
// over a 2 µs step means that a pin high for 0.5 µs of it counts as 3.3 · 0.25 = 0.825 V.
AN(anAtGen, "На частоте генератора", "At the generator frequency")
AN(anBode, "АЧХ и ФЧХ: OUT / IN", "Magnitude and phase: OUT / IN")
AN(anBounce, "Переключений вверх за период", "Upward flips per period")
AN(anCutoff, "Срез −3 дБ", "−3 dB cutoff")
AN(anDuty, "Скважность", "Duty")
AN(anEstimate, "оценка при постоянной D", "estimate at a constant D")
AN(anFilterModel,
   "АЧХ — комплексный расчёт той же схемы (с 50 Ом генератора), прогон во времени — по трапециям; точка на "
   "графике — частота генератора",
   "The response is a complex calculation of the same circuit (with the generator 50 Ω), the time run uses "
   "trapezoids; the dot on the plot is the generator frequency")
AN(anGain, "Усиление", "Gain")
AN(anGenNote, "Вход — генератор CH1 через 50 Ом", "The input is generator CH1 through 50 Ω")
AN(anLeak, "Rос утечки", "Leak Rf")
AN(anLeakOff, "нет", "none")
AN(anLeakOn, "1 МОм", "1 MΩ")
AN(anMean, "Среднее", "Average")
AN(anMeasured, "по сигналу", "measured")
AN(anNeedGen, "Включите выход CH1 генератора (синус) — здесь появятся измерения",
   "Turn on generator CH1 (a sine) — the measurements show up here")
AN(anNeedRun, "Запустите программу: ШИМ на PA8", "Run the program: PWM on PA8")
AN(anNoise, "Шум", "Noise")
AN(anOpModel,
   "Модель типового ОУ общего применения: Aol 10⁵ (100 дБ), полюс 10 Гц → GBW 1 МГц, 0,5 В/мкс, Ro 50 Ом, "
   "смещение 0,5 мВ; шаг — 1/400 периода",
   "A typical general-purpose op-amp model: Aol 10⁵ (100 dB), a 10 Hz pole → GBW 1 MHz, 0.5 V/µs, Ro 50 Ω, "
   "0.5 mV offset; the step is 1/400 of the period")
AN(anOutStage, "Выход", "Output")
AN(anPeak, "Пик АЧХ", "Response peak")
AN(anPinNote, "Вход — вывод PA8 программы (≈ 40 Ом выхода)", "The input is the program's PA8 pin (≈ 40 Ω output)")
AN(anPwmModel, "Модель: вывод PA8 — 3,3 В через 40 Ом, шаг 2 мкс (уровень усреднён за шаг)",
   "Model: PA8 is 3.3 V through 40 Ω, a 2 µs step (the level averaged over the step)")
AN(anRailToRail, "до шин", "rail-to-rail")
AN(anResonance, "Резонанс", "Resonance")
AN(anRf, "Rос", "Rf")
AN(anRipple, "Пульсации (размах)", "Ripple (p-p)")
AN(anSettle, "Установление до 1 %", "Settling to 1 %")
AN(anSlope, "Наклон выхода", "Output slope")
AN(anStages, "Звенья", "Sections")
AN(anStdOut, "запас 1,5 В", "1.5 V headroom")
AN(anSupply, "Питание", "Supply")
AN(anTheory, "по формуле", "by formula")
AN(anThresholds, "Пороги вверх / вниз", "Thresholds up / down")
AN(anVirtual, "V− (виртуальная земля)", "V− (virtual ground)")
AN(anWait, "ждём переключений…", "waiting for switching…")
AN(anSwingCut, "выход не успевает пройти размах за полпериода", "the output cannot finish its swing in half a period")
