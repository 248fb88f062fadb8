/*
 * Builds three tasks for the MOSFET bench and the code that judges them: two ask for an operating
 * point in saturation at a given drain current, one for a reverse-polarity protection with a small
 * drop. No program is run; a check reads the bench that the student has set up, reached through
 * liveMos, and ignores the typed values. The operating points go to mmPointCheck with the device
 * and the wanted current, while checkGuard works out the guard circuit for both battery polarities
 * itself.
 */
#include <cmath>
#include <stdexcept>

#include "analog/mos_modes.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "practicum/tr_tasks.h"

namespace practicum {

namespace {

using namespace sandbox::mos_modes;

// Returns a reference, so that a write through it, such as the one in the guard task's setup,
// changes the bench itself. A null ctx.mos is a mistake of the caller and not a wrong answer,
// hence an exception and no verdict.
MosBench &liveMos(PrCtx &ctx) {
  if (!ctx.mos) throw std::logic_error("the MOSFET bench is not attached");
  return *ctx.mos;
}

// Judges the chosen guard from two computed states, the battery at +12 V and at −12 V. A reversed
// current over 1 mA fails first, then a forward drop of 50 mV or more; what is left passes. The
// figures open the text in all three cases.
PrVerdict checkGuard(const MosBench &b) {
  // The 50 mV limit is meant for about 1 A. With a larger load resistance the current falls and a
  // resistive part drops less, so the limit would no longer mean the same.
  if (b.rLoad != 12)
    return {false, "Условие — для нагрузки 12 Ом: верните её на панели.", "The task is for a 12 Ω load: set it back in the panel."};
  const MmGuardResult fwd = mmGuard(b.guard, 12, b.rLoad);
  const MmGuardResult rev = mmGuard(b.guard, -12, b.rLoad);
  const char *nameRu = b.guard == MmGuard::none ? "Без защиты" : b.guard == MmGuard::diode ? "Диод" : "P-МОП";
  const char *nameEn = b.guard == MmGuard::none ? "No protection" : b.guard == MmGuard::diode ? "A diode" : "A P-MOSFET";
  const double irev = std::fabs(rev.i);
  // Digits after the decimal mark: a leak of 0.0002 A would read as 0 in whole milliamps, so
  // currents below 1 mA get three digits.
  const int d = irev >= 1e-3 ? 0 : 3;
  PrVerdict v;
  v.ru = std::string(nameRu) + ": падение " + n(0, true, fwd.drop * 1e3) + " мВ, " + n(0, true, fwd.loss * 1e3) +
         " мВт; наоборот — ток " + n(d, true, irev * 1e3) + " мА";
  v.en = std::string(nameEn) + ": " + n(0, false, fwd.drop * 1e3) + " mV drop, " + n(0, false, fwd.loss * 1e3) +
         " mW; reversed — " + n(d, false, irev * 1e3) + " mA";
  // Tested before the drop, because a plain wire also drops next to nothing: the other way round,
  // a guard that lets reverse current through could land in the passing branch.
  if (irev > 0.001) {
    v.ru += " — перевёрнутый аккумулятор кормит нагрузку обратным напряжением.";
    v.en += " — a reversed battery feeds the load with reverse voltage.";
  } else if (fwd.drop < 0.05) {
    v.ok = true;
    v.ru += " — защита почти бесплатна.";
    v.en += " — the protection is nearly free.";
  } else {
    v.ru += " — защищает, но на ней теряется слишком много.";
    v.en += " — it protects, but loses too much.";
  }
  return v;
}

// Fills the fields that every task here has; the caller adds the texts, the check and, where
// needed, a setup. The stand is fixed to the MOSFET one.
PracticumTask base(const char *id, const char *example, const char *titleRu, const char *titleEn, const char *section) {
  PracticumTask t;
  t.id = id;
  t.stand = Stand::mosModes;
  t.exampleId = example;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

}  // namespace

// The MOSFET mode tasks.
std::vector<PracticumTask> mosMore() {
  std::vector<PracticumTask> v;
  {
    // With 50 mV slider steps a single position meets the ±5 % window of 4.94 to 5.46 A: 2.20 V
    // gives 10 · 0.49 · 1.06 ≈ 5.19 A. A new target current has to keep at least one step inside
    // its window.
    PracticumTask t =
        base("pr_mm_sat", "mm_output", "Насыщение: ток стока 5,2 А", "Saturation: a 5.2 A drain current", "171.1");
    t.statementRu = "Логический N-МОП (Vth 1,5 В, K 20 А/В², λ 0,01 1/В), Vds = 6 В. Поставьте рабочую точку в "
                    "насыщение с током стока " + n(1, true, 5.2) + " А ±5 %.";
    t.statementEn = "A logic-level N-MOSFET (Vth 1.5 V, K 20 A/V², λ 0.01 1/V), Vds = 6 V. Put the operating point "
                    "into saturation with a drain current of " + n(1, false, 5.2) + " A ±5 %.";
    t.hints = {{"В насыщении Id = K/2·(Vgs − Vth)²·(1 + λ·Vds) — от Vds почти не зависит.",
                "In saturation Id = K/2·(Vgs − Vth)²·(1 + λ·Vds), which barely depends on Vds."},
               {"(Vgs − 1,5)² = 5,2 / (10 · 1,06) ≈ 0,49; ползунок Vgs ходит шагами по 50 мВ.",
                "(Vgs − 1.5)² = 5.2 / (10 · 1.06) ≈ 0.49, and the Vgs slider moves in 50 mV steps."}};
    t.explanationRu =
        "Vgs − Vth = 0,7 В, то есть Vgs = 2,2 В и Id ≈ 5,19 А. Соседние шаги 2,15 и 2,25 В дают 4,48 и 5,96 А: ±50 мВ "
        "на затворе — это ±15 % тока, потому что ток растёт как квадрат превышения порога. Vth по справочнику "
        "разбросан на ±0,5 В, и при тех же 2,2 В ток был бы от ≈ 0,4 до ≈ 15 А. Поэтому источник тока на МОП ставят "
        "внутрь обратной связи (шунт и ОУ), а не на фиксированное напряжение затвора.";
    t.explanationEn =
        "Vgs − Vth = 0.7 V, so Vgs = 2.2 V and Id ≈ 5.19 A; the neighbouring slider steps 2.15 and 2.25 V give 4.48 "
        "and 5.96 A, so ±50 mV at the gate is ±15 % of current because the current grows as the square of the "
        "overdrive. The datasheet Vth spreads by ±0.5 V, which at the same 2.2 V would give anything from ≈ 0.4 to "
        "≈ 15 A; hence a MOSFET current source sits inside feedback (a shunt and an op-amp) rather than on a fixed gate "
        "voltage.";
    // The target here is a separate 5.2 from the one in the texts; change them together, or the
    // check judges another current than the one asked for.
    t.check = [](PrCtx &ctx, const PrValues &) {
      return mmPointCheck(liveMos(ctx), MmDev::logic, "логический", "logic-level", 5.2);
    };
    v.push_back(std::move(t));
  }
  {
    // K/2 is 5 here: 5 · 0.36 · 1.06 ≈ 1.91 A at |Vgs| = 2.6 V, inside the window of 1.805 to
    // 1.995 A, which both neighbouring steps miss.
    PracticumTask t = base("pr_mm_pch", "mm_pmos", "P-канал: Id = \u22121,9 А", "P-channel: Id = \u22121.9 A", "172.2");
    t.statementRu = "P-МОП (Vth \u22122 В, K 10 А/В²), Vds = \u22126 В. Поставьте рабочую точку в насыщение с током "
                    "стока \u2212" + n(1, true, 1.9) + " А ±5 %.";
    t.statementEn = "A P-MOSFET (Vth \u22122 V, K 10 A/V²), Vds = \u22126 V. Put the operating point into saturation "
                    "with a drain current of \u2212" + n(1, false, 1.9) + " A ±5 %.";
    t.hints = {{"У P-канала те же формулы с минусом: Id = −K/2·(|Vgs| − |Vth|)²·(1 + λ·|Vds|).",
                "A p-channel uses the same formulas with a minus: Id = −K/2·(|Vgs| − |Vth|)²·(1 + λ·|Vds|)."},
               {"(|Vgs| − 2)² = 1,9 / (5 · 1,06) ≈ 0,36; ползунок задаёт модуль Vgs.",
                "(|Vgs| − 2)² = 1.9 / (5 · 1.06) ≈ 0.36, and the slider moves the magnitude of Vgs."}};
    t.explanationRu =
        "|Vgs| − 2 = 0,6 В, то есть Vgs = −2,6 В и Id ≈ −1,91 А; −2,55 и −2,65 В дают −1,60 и −2,24 А. Минусы значат, что "
        "исток P-МОП идёт к плюсу, затвор надо тянуть ниже истока, а ток вытекает из стока. Отсюда P-МОП как ключ в "
        "плюсе (затвор на землю — открыт, на плюс — закрыт), который вывод 3,3 В под плюсом 12 В без сдвига уровня не "
        "закроет.";
    t.explanationEn =
        "|Vgs| − 2 = 0.6 V, so Vgs = −2.6 V and Id ≈ −1.91 A; −2.55 and −2.65 V give −1.60 and −2.24 A. The minuses "
        "mean that a P-MOSFET's source goes to the plus, the gate has to be pulled below the source and the current "
        "flows out of the drain; hence the P-MOSFET as a high-side switch (gate to ground: on; to the plus: off), which "
        "a 3.3 V pin cannot turn off under a 12 V plus without a level shifter.";
    t.check = [](PrCtx &ctx, const PrValues &) {
      // The target is handed over as a magnitude, 1.9 and not −1.9, although the texts give the
      // drain current its minus sign.
      return mmPointCheck(liveMos(ctx), MmDev::p, "P-канал", "P-channel", 1.9);
    };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_mm_guard", "mm_reverse", "Переполюсовка: защита без потерь",
                           "Reverse polarity: protection without losses", "173.1");
    t.statementRu =
        "Аккумулятор 12 В, нагрузка 12 Ом (≈ 1 А). Подберите защиту в плюсовом проводе: при перевёрнутом аккумуляторе "
        "ток нагрузки равен нулю, а при правильном на защите падает меньше 50 мВ.";
    t.statementEn =
        "A 12 V battery, a 12 Ω load (≈ 1 A). Pick the protection in the plus line: with the battery reversed the load "
        "current is zero, and with it the right way round less than 50 mV drops across the protection.";
    t.hints = {{"Диод защищает, но теряет ≈ 0,7 В при любом токе: нужна деталь, которая при правильной полярности — "
                "сопротивление, а не порог.",
                "A diode protects but drops ≈ 0.7 V at any current, so a part is needed that is a resistance, not a "
                "threshold, when the polarity is right."},
               {"P-МОП стоком к аккумулятору и затвором на землю сначала проводит через внутренний диод, исток "
                "поднимается, и Vgs ≈ −12 В открывает канал.",
                "A P-MOSFET with its drain to the battery and its gate to ground first conducts through its body diode, "
                "the source rises, and Vgs ≈ −12 V opens the channel."}};
    t.explanationRu =
        "У P-МОП Vgs ≈ −12 В и Rси = 1/(K·(12 − 2)) = 10 мОм: падение ≈ 10 мВ и ≈ 10 мВт против ≈ 0,71 В и ≈ 0,67 Вт у "
        "диода. При перевёрнутом аккумуляторе Vgs = 0, канал закрыт, внутренний диод заперт — тока нет. Ток канала "
        "здесь течёт обратно, от стока к истоку, открытому каналу это безразлично. Предел — Vgs, у большинства МОП "
        "±20 В, так что при большем питании нужен стабилитрон затвор–исток.";
    t.explanationEn =
        "The P-MOSFET has Vgs ≈ −12 V and Rds = 1/(K·(12 − 2)) = 10 mΩ, a ≈ 10 mV drop and ≈ 10 mW against ≈ 0.71 V and "
        "≈ 0.67 W for a diode; with the battery reversed Vgs = 0, the channel is off and the body diode is blocked, so "
        "the current is zero; the channel current flows backwards here, from drain to source, which an open channel "
        "does not mind; the limit is Vgs, ±20 V for most MOSFETs, so a higher supply needs a gate–source zener.";
    // The task opens with the diode fitted, whose drop of about 0.7 V is far over the 50 mV limit,
    // so the untouched bench does not pass. The load is left as it stands; checkGuard asks for 12
    // Ω if it differs.
    t.setup = [](PrCtx &ctx) { liveMos(ctx).guard = MmGuard::diode; };
    t.check = [](PrCtx &ctx, const PrValues &) { return checkGuard(liveMos(ctx)); };
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
