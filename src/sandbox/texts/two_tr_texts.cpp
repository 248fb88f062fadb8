// The texts of the two-transistor stand.
#include "sandbox/texts/two_tr_texts.h"

#include <string>

#include "analog/two_tr.h"
#include "board/stand.h"

using sandbox::TwoTrMode;

// Supplies the Russian and English wording for the two-transistor circuits: full and short mode
// names, an explanation of how each circuit works, and the labels and status lines around the
// measurements. Nearly all of it is fixed text handed to the shared member t_ as a language pair;
// the stand's name and hint are looked up there by stand id, and one method inserts a voltage
// supplied by the caller. The explanations and the labels use the same symbols, such as Rs and RL,
// so renaming one means changing the other. Nothing here keeps state between calls.
std::string SandboxTwoTrL10n::twoTrName() const { return t_.standName(sandbox::Stand::twoTr); }
std::string SandboxTwoTrL10n::twoTrHint() const { return t_.standHint(sandbox::Stand::twoTr); }
// A mode is described in three parallel switches: this one, ttModeShort and ttModeAbout. A new
// enumerator needs a case in each, otherwise that text comes back empty through the final return.
std::string SandboxTwoTrL10n::ttModeTitle(TwoTrMode m) const {
  switch (m) {
    case TwoTrMode::darlington: return t_.s("Составной Дарлингтона: NPN + NPN", "Darlington pair: NPN + NPN");
    case TwoTrMode::sziklai: return t_.s("Составной Шиклаи: NPN + PNP", "Sziklai pair: NPN + PNP");
    case TwoTrMode::mirror: return t_.s("Токовое зеркало на двух NPN", "Two-NPN current mirror");
    case TwoTrMode::diffPair: return t_.s("Дифференциальный каскад (длинный хвост)", "Differential pair (long-tailed)");
    case TwoTrMode::astable: return t_.s("Астабильный мультивибратор", "Astable multivibrator");
    case TwoTrMode::highSide:
      return t_.s("Ключ верхнего плеча: NPN открывает PNP", "High-side switch: an NPN turns on a PNP");
    case TwoTrMode::limiter: return t_.s("Ограничитель тока на двух транзисторах", "Two-transistor current limiter");
  }
  return {};
}
std::string SandboxTwoTrL10n::ttModeShort(TwoTrMode m) const {
  switch (m) {
    case TwoTrMode::darlington: return t_.s("Дарлингтон", "Darlington");
    case TwoTrMode::sziklai: return t_.s("Шиклаи", "Sziklai");
    case TwoTrMode::mirror: return t_.s("Зеркало", "Mirror");
    case TwoTrMode::diffPair: return t_.s("Дифкаскад", "Diff pair");
    case TwoTrMode::astable: return t_.s("Мультивибратор", "Multivibrator");
    case TwoTrMode::highSide: return t_.s("Ключ на «плюс»", "High-side switch");
    case TwoTrMode::limiter: return t_.s("Ограничитель тока", "Current limiter");
  }
  return {};
}
// The text adds no unit, so volts has to carry its own, for example "2.5 V", already written for
// the current language. The view is copied into a std::string because the + operators do not
// accept a string_view before C++26.
std::string SandboxTwoTrL10n::ttAtInput(std::string_view volts) const {
  return t_.s("при входе " + std::string(volts), "at an input of " + std::string(volts));
}
std::string SandboxTwoTrL10n::ttModeAbout(TwoTrMode m) const {
  switch (m) {
    // With β = 200 for both transistors the product is 40000. The on-state drop is higher than
    // that of a single transistor: with Vbe2 at 0.7 V and Vce1 at 0.1 V about 0.8 V remains.
    case TwoTrMode::darlington:
      return t_.s("Эмиттер VT1 питает базу VT2: усиления перемножаются (β ≈ β²), но и переходов Б-Э два — Uбэ ≈ 1,3 В. VT1 не даёт VT2 насытиться: на открытом ключе остаётся Uбэ2 + Uкэ1",
                  "The VT1 emitter feeds the VT2 base: the gains multiply (β ≈ β²), but there are two B-E junctions too — Vbe ≈ 1.3 V. VT1 keeps VT2 out of saturation: an on switch still drops Vbe2 + Vce1");
    case TwoTrMode::sziklai:
      return t_.s("VT1 (NPN) задаёт ток базы VT2 (PNP): β ≈ β², а на входе один переход Б-Э — Uбэ ≈ 0,6 В. Насыщается так же неглубоко, как Дарлингтон",
                  "VT1 (NPN) sets the base current of VT2 (PNP): β ≈ β², yet the input has a single B-E junction — Vbe ≈ 0.6 V. It saturates as shallowly as a Darlington");
    // Early effect in numbers: with VA = 100 V, a Vce2 higher by 10 V raises the output current by
    // roughly 10 %. The load sets the other limit, since 1 mA through 10 kΩ already needs 10 V of
    // supply.
    case TwoTrMode::mirror:
      return t_.s("VT1 включён диодом: ток через Rref задаёт на базах Uбэ, VT2 с той же Uбэ даёт тот же ток в нагрузку. Чем выше Uкэ2, тем чуть больше ток (эффект Эрли); слишком большой Rн — VT2 насыщается, зеркало кончается",
                  "VT1 is diode-connected: the current through Rref sets Vbe on both bases, and VT2 with the same Vbe passes the same current into the load. The higher Vce2, the slightly larger the current (Early effect); too large an RL saturates VT2 and the mirror ends");
    case TwoTrMode::diffPair:
      return t_.s("Общий ток хвоста делится между VT1 и VT2 по разности баз: разностный сигнал усиливается, на C1 и C2 — в противофазе. Синфазный почти не меняет токи — его подавляет хвост, источник тока — намного сильнее резистора",
                  "The common tail current splits between VT1 and VT2 by the base difference: a differential signal is amplified, C1 and C2 in antiphase. A common-mode signal barely changes the currents — the tail rejects it, a current source far better than a resistor");
    // The 0.69 is ln 2: the base starts near −Vcc and charges towards +Vcc, so it turns on about
    // halfway. With R = 100 kΩ and C = 10 nF, R·C is 1 ms, each half lasts 0.69 ms and the period
    // is 1.38 ms, about 725 Hz.
    case TwoTrMode::astable:
      return t_.s("Открывшийся транзистор через C толкает базу соседа ниже нуля (до −Uпит + 0,7 В), сосед закрыт, пока база не зарядится через R до 0,6 В. Каждая половина ≈ 0,69·R·C, f ≈ 1/(1,38·R·C)",
                  "The transistor that turns on pushes its neighbour's base below zero through C (down to −Vcc + 0.7 V); the neighbour stays off until its base charges through R to 0.6 V. Each half ≈ 0.69·R·C, f ≈ 1/(1.38·R·C)");
    // A pin at 3.3 V leaves 8.7 V between the PNP base circuit and the 12 V emitter, so base
    // current keeps flowing at either pin level. That is why the direct variant cannot switch the
    // load off.
    case TwoTrMode::highSide:
      return t_.s("PNP закрыт, когда база у +12 В. Вывод МК дотягивает лишь до 3,3 В — поэтому его 3,3 В открывают NPN, а уже NPN тянет базу PNP вниз. Без NPN база PNP никогда не поднимается выше 3,3 В — нагрузка горит всегда",
                  "The PNP is off when its base is near +12 V. The MCU pin only reaches 3.3 V — so its 3.3 V turns on an NPN, and the NPN pulls the PNP base down. Without the NPN the PNP base never rises above 3.3 V — the load is always on");
    // Rs = 6.5 Ω limits at 0.65 / 6.5 = 100 mA. If 5 V is then left across VT1, it dissipates 0.5
    // W.
    case TwoTrMode::limiter:
      return t_.s("Ток нагрузки идёт через Rизм. Когда на нём ≈ 0,65 В, открывается VT2 и отбирает ток базы VT1: ток не растёт выше ≈ 0,65/Rизм, лишнее напряжение ложится на VT1 (он греется)",
                  "The load current flows through Rs. When it drops ≈ 0.65 V, VT2 turns on and steals VT1's base current: the current stops at ≈ 0.65/Rs, the extra voltage falls across VT1 (it heats)");
  }
  return {};
}
std::string SandboxTwoTrL10n::ttAcm() const {
  return t_.s("Kсинф",
              "Kcm");
}
std::string SandboxTwoTrL10n::ttAd() const {
  return t_.s("Kдиф",
              "Kdiff");
}
std::string SandboxTwoTrL10n::ttAntiphase() const {
  return t_.s("C1 и C2 в противофазе",
              "C1 and C2 in antiphase");
}
// The ratio of the two gains labelled by ttAd and ttAcm: 100 against 0.01 is 10000, or 80 dB.
std::string SandboxTwoTrL10n::ttCmrr() const {
  return t_.s("КОСС",
              "CMRR");
}
// The signal is split evenly, so a 10 mV difference puts +5 mV on one base and −5 mV on the other,
// and their average does not move.
std::string SandboxTwoTrL10n::ttDiffNote() const {
  return t_.s("CH1 генератора → аттенюатор → базы (разностный: +½ и −½)",
              "Generator CH1 → attenuator → the bases (differential: +½ and −½)");
}
std::string SandboxTwoTrL10n::ttDirect() const {
  return t_.s("PNP прямо от PA8",
              "PNP straight from PA8");
}
std::string SandboxTwoTrL10n::ttDrive() const {
  return t_.s("Сигнал",
              "Signal");
}
std::string SandboxTwoTrL10n::ttDriver() const {
  return t_.s("Драйвер",
              "Driver");
}
std::string SandboxTwoTrL10n::ttFreeNote() const {
  return t_.s("Мультивибратор работает сам: ни генератор, ни программа не нужны",
              "The multivibrator runs by itself: neither the generator nor the program is needed");
}
std::string SandboxTwoTrL10n::ttFreq() const {
  return t_.s("Частота",
              "Frequency");
}
std::string SandboxTwoTrL10n::ttGenNote() const {
  return t_.s("CH1 генератора → 50 Ом → IN",
              "Generator CH1 → 50 Ω → IN");
}
std::string SandboxTwoTrL10n::ttInPhase() const {
  return t_.s("C1 и C2 в фазе",
              "C1 and C2 in phase");
}
std::string SandboxTwoTrL10n::ttLimitOff() const {
  return t_.s("VT2 снят",
              "VT2 removed");
}
std::string SandboxTwoTrL10n::ttLimitOn() const {
  return t_.s("VT2 ограничивает",
              "VT2 limits");
}
// Uses the same 0.65 V as the limiter text in ttModeAbout; change both together, or the label and
// the explanation will disagree.
std::string SandboxTwoTrL10n::ttLimitTheory() const {
  return t_.s("расчёт 0,65/Rизм",
              "estimate 0.65/Rs");
}
std::string SandboxTwoTrL10n::ttLoadI() const {
  return t_.s("ток нагрузки",
              "load current");
}
std::string SandboxTwoTrL10n::ttMeasured() const {
  return t_.s("По сигналу",
              "From the signal");
}
std::string SandboxTwoTrL10n::ttMirrorEnd() const {
  return t_.s("VT2 насыщен — зеркало кончилось",
              "VT2 saturated — the mirror has ended");
}
// Is, β and VA repeat the figures in SandboxTrAmpL10n::trAmpModel, and the text also names that
// stand, so a change there has to reach this string. The breakdown remark matters most for the
// multivibrator: at a 12 V supply the base is pushed to about −11.3 V, where a real small-signal
// B-E junction would usually break down.
std::string SandboxTwoTrL10n::ttModel() const {
  return t_.s("Модель — как у «Транзисторного усилителя»: Эберс–Молл (Is 1e−14 А, β 200, VA 100 В), PNP комплементарный; пробой переходов не учтён. Токи на щупах — виртуальные шунты (I × R), схему не нагружают",
              "The model is the one of the Transistor amplifier: Ebers–Moll (Is 1e−14 A, β 200, VA 100 V), the PNP is complementary; junction breakdown is not modelled. The currents on the probes are virtual shunts (I × R), they do not load the circuit");
}
// Asks for a signal in general, whereas SandboxTrAmpL10n::trNoSignal asks for a sine, so the two
// are not interchangeable.
std::string SandboxTwoTrL10n::ttNeedGen() const {
  return t_.s("Нужен сигнал на CH1 генератора (Output ON) — нажмите «Запустить»",
              "Needs a signal on generator CH1 (Output ON) — press Run");
}
std::string SandboxTwoTrL10n::ttNpnDriver() const {
  return t_.s("через NPN",
              "via an NPN");
}
std::string SandboxTwoTrL10n::ttOnVt1() const {
  return t_.s("на VT1",
              "in VT1");
}
std::string SandboxTwoTrL10n::ttPair() const {
  return t_.s("Пара",
              "Pair");
}
// Marks a gain taken at one collector. In a balanced pair it is half of the gain between C1 and
// C2, so the figure would mislead without this note.
std::string SandboxTwoTrL10n::ttPerOutput() const {
  return t_.s("на один выход",
              "per output");
}
// The 40 Ω is in series with the drive: at 5 mA it drops 0.2 V, so the circuit sees 3.1 V rather
// than 3.3 V.
std::string SandboxTwoTrL10n::ttPinNote() const {
  return t_.s("PA8 (3,3 В, ШИМ программы) → 40 Ом вывода → схема",
              "PA8 (3.3 V, the program's PWM) → the pin's 40 Ω → the circuit");
}
std::string SandboxTwoTrL10n::ttRatio() const {
  return t_.s("Iвых/Iоп",
              "Iout/Iref");
}
std::string SandboxTwoTrL10n::ttRb() const {
  return t_.s("Rб",
              "Rb");
}
std::string SandboxTwoTrL10n::ttRload() const {
  return t_.s("Rн",
              "RL");
}
std::string SandboxTwoTrL10n::ttRs() const {
  return t_.s("Rизм",
              "Rs");
}
std::string SandboxTwoTrL10n::ttSingle() const {
  return t_.s("Один NPN",
              "Single NPN");
}
std::string SandboxTwoTrL10n::ttTail() const {
  return t_.s("Хвост",
              "Tail");
}
// The value is part of the text, so it has to follow the resistor used in the circuit.
std::string SandboxTwoTrL10n::ttTailRes() const {
  return t_.s("резистор 8,2 кОм",
              "8.2 kΩ resistor");
}
std::string SandboxTwoTrL10n::ttTailSrc() const {
  return t_.s("источник тока",
              "current source");
}
std::string SandboxTwoTrL10n::ttVariant() const {
  return t_.s("Вариант",
              "Variant");
}
std::string SandboxTwoTrL10n::ttVbe() const {
  return t_.s("Uбэ",
              "Vbe");
}
std::string SandboxTwoTrL10n::ttVce() const {
  return t_.s("Uкэ",
              "Vce");
}
// A frequency needs at least one full period between like edges, so there is nothing to show right
// after the start.
std::string SandboxTwoTrL10n::ttWait() const {
  return t_.s("нажмите «Запустить» — частота появится через пару периодов",
              "press Run — the frequency shows up after a couple of periods");
}
