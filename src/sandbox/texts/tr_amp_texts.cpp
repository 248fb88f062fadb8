// The texts of the transistor amplifier stand.
#include "sandbox/texts/tr_amp_texts.h"

#include <string>

#include "analog/tr_amp.h"
#include "board/stand.h"

using sandbox::TrAmpMode;
using sandbox::TrAmpRegion;

// Supplies the Russian and English wording for the transistor amplifier: mode and region names,
// notes on the model and its bandwidth, and short labels. The texts written here go to the shared
// member t_ as a Russian and English pair, while the stand's name and hint are looked up in it by
// stand id. The methods are const, do not call one another and can be used in any order. Figures
// that change at run time arrive as ready strings and are spliced into both variants, so number
// formatting stays with the caller.
std::string SandboxTrAmpL10n::trAmpName() const { return t_.standName(sandbox::Stand::trAmp); }
std::string SandboxTrAmpL10n::trAmpHint() const { return t_.standHint(sandbox::Stand::trAmp); }
// The switch has no default label, which lets a compiler warn about an enumerator without a case;
// a value that matches none falls through to the empty string. A new mode needs a case here and in
// trModeShort.
std::string SandboxTrAmpL10n::trModeTitle(TrAmpMode m) const {
  switch (m) {
    case TrAmpMode::ce: return t_.s("Общий эмиттер: делитель смещения, Rc, Re, Ce", "Common emitter: bias divider, Rc, Re, Ce");
    case TrAmpMode::follower: return t_.s("Эмиттерный повторитель (общий коллектор)", "Emitter follower (common collector)");
    case TrAmpMode::classB: return t_.s("Двухтактный класс B: NPN + PNP, ±питание", "Push-pull class B: NPN + PNP, ± supply");
    case TrAmpMode::classAB: return t_.s("Класс AB: смещение двумя диодами", "Class AB: two-diode bias");
    case TrAmpMode::mosfet: return t_.s("МОП-транзистор с общим истоком", "Common-source MOSFET");
    case TrAmpMode::schmitt: return t_.s("Триггер Шмитта на двух транзисторах", "Two-transistor Schmitt trigger");
  }
  return {};
}
std::string SandboxTrAmpL10n::trModeShort(TrAmpMode m) const {
  switch (m) {
    case TrAmpMode::ce: return t_.s("ОЭ", "CE");
    case TrAmpMode::follower: return t_.s("Повторитель", "Follower");
    case TrAmpMode::classB: return t_.s("Класс B", "Class B");
    case TrAmpMode::classAB: return t_.s("Класс AB", "Class AB");
    case TrAmpMode::mosfet: return t_.s("МОП, ОИ", "MOSFET CS");
    case TrAmpMode::schmitt: return t_.s("Шмитт", "Schmitt");
  }
  return {};
}
// The two device families use the word saturation for opposite regions, so the same r reads
// differently by device. TrAmpRegion::active gives "active" for a bipolar stage but "saturation
// (amplifying)" for a MOSFET, and TrAmpRegion::saturation gives "saturation" or "linear (triode)".
// Passing the wrong flag yields a plausible but wrong word.
std::string SandboxTrAmpL10n::trAmpRegion(TrAmpRegion r, bool mosfet) const {
  switch (r) {
    case TrAmpRegion::cutoff: return t_.s("отсечка", "cutoff");
    case TrAmpRegion::active:
      return mosfet ? t_.s("насыщение (усиление)", "saturation (amplifying)") : t_.s("активный", "active");
    case TrAmpRegion::saturation:
      return mosfet ? t_.s("линейная (триод)", "linear (triode)") : t_.s("насыщение", "saturation");
  }
  return {};
}
// The constants are typed into both strings, so a change in the model has to be repeated here
// twice. By the stated rule a 1 kHz signal, period 1000 µs, gets a 5 µs step, or 2.5 µs in the
// Schmitt trigger. At 10 Hz the 500 µs result is held to 50 µs, and at 20 kHz 0.25 µs is raised to
// 0.5 µs.
std::string SandboxTrAmpL10n::trAmpModel() const {
  return t_.s("Модель: Эберс–Молл (Is 1e−14 А, β 200, VA 100 В), МОП — квадратичная (Vth 2 В, K 40 мА/В²); шаг — 1/200 периода сигнала (у триггера Шмитта 1/400), но не меньше 0,5 мкс и не больше 50 мкс, у шума — 0,5 мкс при любой частоте. THD — по гармоникам 2…8 выхода OUT, от 48 шагов на период",
              "Model: Ebers–Moll (Is 1e−14 A, β 200, VA 100 V), the MOSFET is square-law (Vth 2 V, K 40 mA/V²); the step is 1/200 of the signal period (1/400 in the Schmitt trigger), but no less than 0.5 µs and no more than 50 µs, and 0.5 µs for noise at any frequency. THD uses harmonics 2…8 of OUT, from 48 steps a period");
}
std::string SandboxTrAmpL10n::trAtt() const {
  return t_.s("Аттенюатор",
              "Attenuator");
}
std::string SandboxTrAmpL10n::trBias() const {
  return t_.s("Смещение",
              "Bias");
}
std::string SandboxTrAmpL10n::trBypassTip() const {
  return t_.s("Конденсатор в цепи эмиттера (истока): шунтирует резистор по переменному току — усиление растёт",
              "The emitter (source) capacitor: bypasses the resistor for AC — the gain goes up");
}
std::string SandboxTrAmpL10n::trGain() const {
  return t_.s("Усиление",
              "Gain");
}
std::string SandboxTrAmpL10n::trGenNote() const {
  return t_.s("CH1 генератора → аттенюатор → 50 Ом → IN. Выход OUT → PA0 через 10 кОм",
              "Generator CH1 → attenuator → 50 Ω → IN. OUT → PA0 through 10 kΩ");
}
std::string SandboxTrAmpL10n::trHarm() const {
  return t_.s("Гармоники выхода",
              "Output harmonics");
}
std::string SandboxTrAmpL10n::trInPhase() const {
  return t_.s("без инверсии",
              "not inverted");
}
std::string SandboxTrAmpL10n::trInverted() const {
  return t_.s("инверсия",
              "inverted");
}
// The step goes into both languages unchanged, so its decimal mark has to suit the current
// language already. With a 0.5 µs step the limits in the text come to a 4 µs period, which is 250
// kHz, and a 1 µs pulse.
std::string SandboxTrAmpL10n::trBandwidth(const std::string &step) const {
  return t_.s("Выше полосы стенда: расчёт идёт шагами по " + step +
                  " мкс, периоду нужно не меньше 8 шагов, импульсу — 2",
              "Above the bench's bandwidth: the simulation steps " + step +
                  " µs, a period needs at least 8 steps and a pulse 2");
}
// At 48 steps a period the 8th harmonic still gets 6 steps per cycle of its own. With a 0.5 µs
// step that means a period of 24 µs, or about 41.7 kHz. The argument steps is the denominator
// alone, because the text supplies the "1/".
std::string SandboxTrAmpL10n::trHarmBandwidth(const std::string &step, const std::string &steps) const {
  return t_.s("THD и гармоники — выше полосы: шаг " + step + " мкс — 1/" + steps +
                  " периода, а гармоникам 2…8 нужен шаг не больше 1/48",
              "THD and the harmonics are above the bandwidth: the step of " + step + " µs is 1/" + steps +
                  " of the period, and harmonics 2…8 need 1/48 or less");
}
// Both steps and need are denominators: "40" and "100" read as a step of 1/40 where 1/100 or finer
// is wanted. All three arguments are strings, so the compiler cannot catch a swapped order.
std::string SandboxTrAmpL10n::trGainBandwidth(const std::string &step, const std::string &steps,
                                              const std::string &need) const {
  return t_.s("Измеренное усиление — выше полосы: шаг " + step + " мкс — 1/" + steps +
                  " периода, а чтобы чтение между шагами не сбило последнюю цифру, нужен шаг не больше 1/" + need,
              "The measured gain is above the bandwidth: the step of " + step + " µs is 1/" + steps +
                  " of the period, and reading between the steps keeps its last digit at 1/" + need + " or less");
}
std::string SandboxTrAmpL10n::trIq() const {
  return t_.s("Ток покоя пары",
              "Pair quiescent current");
}
std::string SandboxTrAmpL10n::trLoad() const {
  return t_.s("Нагрузка",
              "Load");
}
std::string SandboxTrAmpL10n::trNoSignal() const {
  return t_.s("Нужен синус на CH1 генератора (Output ON) — нажмите «Запустить»",
              "Needs a sine on generator CH1 (Output ON) — press Run");
}
// Whole periods matter because a leftover part of a period would leak into the fundamental and
// shift the gain.
std::string SandboxTrAmpL10n::trMeasuredOn() const {
  return t_.s("измерено по первой гармонике OUT и IN за последние целые периоды",
              "measured from the fundamental of OUT and IN over the last whole periods");
}
std::string SandboxTrAmpL10n::trThresholdsOn() const {
  return t_.s("входное напряжение в моменты, когда OUT проходит середину своего размаха",
              "the input at the moments OUT crosses the middle of its swing");
}
std::string SandboxTrAmpL10n::trQ() const {
  return t_.s("Рабочая точка",
              "Q point");
}
std::string SandboxTrAmpL10n::trRout() const {
  return t_.s("Rвых",
              "Rout");
}
std::string SandboxTrAmpL10n::trSchematic() const {
  return t_.s("Схема стенда",
              "Bench schematic");
}
std::string SandboxTrAmpL10n::trSupply() const {
  return t_.s("Питание",
              "Supply");
}
std::string SandboxTrAmpL10n::trTheory() const {
  return t_.s("расчёт",
              "theory");
}
std::string SandboxTrAmpL10n::trThresholds() const {
  return t_.s("Пороги",
              "Thresholds");
}
