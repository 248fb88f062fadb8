/*
 * Builds four practical tasks on transistor amplifier circuits, with texts in Russian and English,
 * and the functions that mark them. Two tasks are marked from the live bench: the check refuses a
 * wrong circuit or changed conditions, then judges the distortion in a reading that prAmpRead
 * makes with settings copied from the bench. The other two compare typed numbers with the model's
 * values, within 5 %. ampMore() joins texts, answer fields and check for each task, and the order
 * of the fields must match the order in which the check reads the values.
 */
#include <cmath>
#include <stdexcept>

#include "analog/tr_amp.h"
#include "base/numtext.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "practicum/tr_tasks.h"

namespace practicum {

namespace {

using sandbox::TrAmp;
using sandbox::TrAmpMode;

// The checks that judge the panel cannot work without a bench, so a missing one throws instead of
// giving a verdict that the user would take for a wrong answer. The reference is to the amplifier
// that ctx.amp points to; nothing is copied.
TrAmp &liveAmp(PrCtx &ctx) {
  if (!ctx.amp) throw std::logic_error("the amplifier bench is not attached");
  return *ctx.amp;
}

// Sets the identity of a task and its stand; statement, hints, explanation, fields and check are
// left to the caller. The name coexists with the namespace base used below because a name before
// :: is looked up among namespaces and types, not functions.
PracticumTask base(const char *id, const char *example, const char *titleRu, const char *titleEn, const char *section) {
  PracticumTask t;
  t.id = id;
  t.stand = Stand::trAmp;
  t.exampleId = example;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

// Marks the Q point by distortion, not by a required R2, so any bias that keeps THD below 3.5 %
// passes. The refusals come first because the limit is meant for one circuit, supply and load, and
// a reading under other conditions would say nothing about the task.
PrVerdict checkSwing(const TrAmp &a) {
  if (a.mode != TrAmpMode::ce)
    return {false, "Схема на панели — не ОЭ. Откройте задание заново.", "The panel circuit is not CE. Reopen the task."};
  if (a.vcc != 9 || !a.bypass || a.heavyLoad)
    return {false, "Условие — для питания 9 В, с Ce и нагрузкой 100 кОм: верните их на панели.",
            "The task is for a 9 V supply, with Ce and a 100 kΩ load: set them back in the panel."};
  const double bias = a.bias();
  // Only the bias is carried over to the reading; the rest of the setup comes from the example
  // named here. The tag contains that same bias, so two knob positions do not share one.
  auto rd = prAmpRead("tr_ce_q", "swing " + base::shortest(bias), [bias](TrAmp &x) { x.setBias(bias); });
  // A reading without a THD figure counts as 100 % and so fails the limit.
  const double thd = rd->r.thd.value_or(100);
  // R2 is used in the text only, so a missing value shows as 0 and does not affect the result.
  const double r2 = a.r2().value_or(0);
  // A figure that reads as the limit at one decimal either way gets a second one, so that the
  // text shows which side of it the circuit is on.
  const int td = n(1, false, thd) == n(1, false, 3.5) ? 2 : 1;
  PrVerdict v;
  v.ru = "R2 " + n(2, true, r2 / 1e3) + " кОм: Iк " + n(2, true, rd->q.ic * 1e3) + " мА, Uкэ " + n(1, true, rd->q.vce) +
         " В, выход ≈ " + n(1, true, rd->outPp) + " В, THD " + n(td, true, thd) + " %";
  v.en = "R2 " + n(2, false, r2 / 1e3) + " kΩ: Ic " + n(2, false, rd->q.ic * 1e3) + " mA, Vce " + n(1, false, rd->q.vce) +
         " V, output ≈ " + n(1, false, rd->outPp) + " V, THD " + n(td, false, thd) + " %";
  // The statement asks for less than the limit, so exactly 3.5 fails.
  if (thd >= 3.5) {
    // The resting Vce tells the two causes apart. From 2.4 V up the collector still has room to
    // swing down, so the distortion is put down to a small current; below that the collector is
    // too near the emitter and the bottom of the sine is cut.
    if (rd->q.vce >= 2.4) {
      v.ru += " — срезов нет, но ток мал: синус кривит переход.";
      v.en += " — no cuts, but the current is low: the junction bends the sine.";
    } else {
      v.ru += " — низ упирается в насыщение: ток покоя велик.";
      v.en += " — the bottom hits saturation: the quiescent current is too high.";
    }
  } else {
    v.ok = true;
    v.ru += " — чисто.";
    v.en += " — clean.";
  }
  return v;
}

// Both gains are needed before anything is compared: with one field empty the user is asked to
// fill in all of them, not told that the other is right or wrong.
PrVerdict checkGain(const PrValues &vals) {
  if (vals.size() < 2 || !vals[0] || !vals[1]) return fillAllVerdict();
  const double kw = prCeGain(true), kwo = prCeGain(false);
  // The task asks for the magnitude, so a gain typed as −34 for the inverting stage counts as 34.
  const double a = std::fabs(*vals[0]), b = std::fabs(*vals[1]);
  // The tolerance is relative to the model's value. With 34 and 4.35 the bands are 32.3 to 35.7
  // and about 4.13 to 4.57, so the rough estimate Rc/Re = 4.6 falls just outside the second one.
  const bool withOk = std::fabs(a - kw) <= 0.05 * kw, withoutOk = std::fabs(b - kwo) <= 0.05 * kwo;
  if (withOk && withoutOk)
    return {true,
            "Верно: модель даёт K ≈ " + n(1, true, kw) + " с Ce и ≈ " + n(2, true, kwo) + " без — в " +
                n(1, true, kw / kwo) + " раза.",
            "Correct: the model gives K ≈ " + n(1, false, kw) + " with Ce and ≈ " + n(2, false, kwo) + " without — " +
                n(1, false, kw / kwo) + " times."};
  // Only the values that missed are listed, so a user with one right answer sees which one to
  // measure again.
  std::string ru, en;
  if (!withOk) {
    auto [oru, oen] = off(a, kw, 5);
    ru = "с Ce " + oru;
    en = "with Ce " + oen;
  }
  if (!withoutOk) {
    auto [oru, oen] = off(b, kwo, 5);
    // The comma is added only if the first value missed too; otherwise this part opens the list.
    ru += (ru.empty() ? "" : ", ") + std::string("без Ce ") + oru;
    en += (en.empty() ? "" : ", ") + std::string("without Ce ") + oen;
  }
  return {false, "Не совпало: " + ru + ", чем в модели. Допуск ±5 %.", "No match: " + en + ". Tolerance ±5 %."};
}

// Class B passes the first test although it cannot meet the task as described: it is the circuit
// the user starts from, and the reading then reports its distortion instead of refusing it.
PrVerdict checkAb(const TrAmp &a) {
  if (a.mode != TrAmpMode::classB && a.mode != TrAmpMode::classAB)
    return {false, "Схема на панели — не двухтактная. Откройте задание заново.",
            "The panel circuit is not push-pull. Reopen the task."};
  if (a.vcc != 9 || a.heavyLoad)
    return {false, "Условие — для питания ±9 В и нагрузки 1 кОм: верните их на панели.",
            "The task is for a ±9 V supply and a 1 kΩ load: set them back in the panel."};
  // Copied into locals so that the lambda below captures three plain values and not the live
  // amplifier behind the reference.
  const TrAmpMode mode = a.mode;
  const double vcc = a.vcc;
  const bool heavy = a.heavyLoad;
  // The tag names the same three settings that the lambda applies. After the tests above the
  // supply is 9 and the load is not heavy, so the mode is what tells two readings apart; a setting
  // added to the lambda belongs here as well.
  const std::string tag = std::string("ab ") + sandbox::trAmpModeName(mode) + " " + keyNum(vcc) + " " +
                          (heavy ? "true" : "false");
  auto rd = prAmpRead("tr_classb", tag, [=](TrAmp &x) {
    x.setMode(mode);
    x.setVcc(vcc);
    x.setHeavyLoad(heavy);
  });
  const double thd = rd->r.thd.value_or(100);
  // The mode is taken from the amplifier that was read, not from the panel; for a circuit that is
  // not push-pull the quiescent current is given as 0.
  const bool pushPull = rd->amp->mode == TrAmpMode::classB || rd->amp->mode == TrAmpMode::classAB;
  const double iq = pushPull ? rd->q.ic : 0;
  const char *cls = mode == TrAmpMode::classAB ? "AB" : "B";
  // Small figures get three decimals: 0.005 % would print as 0.0 with one, while 20 % needs no
  // more than one.
  const int td = thd >= 0.1 ? 1 : 3;
  PrVerdict v;
  v.ru = std::string("Класс ") + cls + ": THD " + n(td, true, thd) + " % при 4 В на входе, ток покоя " +
         n(1, true, iq * 1e3) + " мА";
  v.en = std::string("Class ") + cls + ": THD " + n(td, false, thd) + " % at 4 V input, quiescent current " +
         n(1, false, iq * 1e3) + " mA";
  // The limit is the 1 % written out in the task's statement, and exactly 1 fails; a change here
  // has to be made in both texts too.
  if (thd >= 1) {
    v.ru += " — ступенька на месте.";
    v.en += " — the step is still there.";
  } else {
    v.ok = true;
    v.ru += " — ступеньки нет.";
    v.en += " — no step.";
  }
  return v;
}

// Marks the two thresholds separately, each within 5 % of its own model value. Unlike the gain
// check it keeps the sign, so a negative voltage does not match.
PrVerdict checkSchmitt(const PrValues &vals) {
  if (vals.size() < 2 || !vals[0] || !vals[1]) return fillAllVerdict();
  // The model returns the lower threshold first, while the form asks for the upper one first:
  // vals[0] goes with upper and vals[1] with lower.
  const auto [lower, upper] = prSchmittTh();
  // With a model value of 1.10 V the band is 1.045 to 1.155 V, and for 0.86 V it is 0.817 to 0.903
  // V. The bands do not overlap, so answers typed in the wrong order fail both tests.
  const bool upOk = std::fabs(*vals[0] - upper) <= 0.05 * upper;
  const bool downOk = std::fabs(*vals[1] - lower) <= 0.05 * lower;
  if (upOk && downOk)
    return {true,
            "Верно: модель даёт " + n(2, true, upper) + " и " + n(2, true, lower) + " В — гистерезис " +
                n(2, true, upper - lower) + " В.",
            "Correct: the model gives " + n(2, false, upper) + " and " + n(2, false, lower) + " V — a " +
                n(2, false, upper - lower) + " V hysteresis."};
  // As in checkGain(), the message is put together from the misses alone, and at least one of the
  // two parts is present when this point is reached.
  std::string ru, en;
  if (!upOk) {
    auto [oru, oen] = off(*vals[0], upper, 5);
    ru = "порог вверх " + oru;
    en = "the upper threshold is " + oen;
  }
  if (!downOk) {
    auto [oru, oen] = off(*vals[1], lower, 5);
    ru += (ru.empty() ? "" : ", ") + std::string("порог вниз ") + oru;
    en += (en.empty() ? "" : ", ") + std::string("the lower threshold is ") + oen;
  }
  return {false, "Не совпало: " + ru + ", чем в модели. Допуск ±5 %.", "No match: " + en + ". Tolerance ±5 %."};
}

}  // namespace

// The amplifier tasks.
std::vector<PracticumTask> ampMore() {
  // The tasks come out in the order of the blocks below. Each block has its own t, which is moved
  // into the list once complete and must not be used after that.
  std::vector<PracticumTask> v;
  {
    PracticumTask t = base("pr_amp_swing", "tr_ce_q", "ОЭ: рабочая точка под большой сигнал",
                           "CE: a Q point for a large signal", "170.2");
    // The figures fit together: 1.5 V through ÷10 is 150 mV, and a gain of about 34 makes that
    // about 5.1 V at the output. The limit is formatted from a literal 3.5 that checkSwing()
    // repeats, so the statements and the check have to be changed together.
    t.statementRu = "Каскад ОЭ, питание 9 В, на входе 150 мВ размаха (генератор 1,5 В через ÷10) — на выходе нужно "
                    "≈ 5 В. Ручкой смещения (R2) поставьте рабочую точку так, чтобы коэффициент гармоник был меньше " +
                    n(1, true, 3.5) + " %.";
    t.statementEn = "A CE stage, 9 V supply, 150 mV peak-to-peak at the input (the generator’s 1.5 V through ÷10) — "
                    "about 5 V is needed at the output. Use the bias knob (R2) to set the Q point so that the total "
                    "harmonic distortion is below " + n(1, false, 3.5) + " %.";
    t.hints = {{"Сейчас низ синуса на коллекторе срезан: ток покоя велик, и коллектор подходит к эмиттеру (насыщение). "
                "THD показан на панели стенда.",
                "Now the bottom of the sine at the collector is cut: the quiescent current is too high and the "
                "collector comes near the emitter (saturation). THD is shown in the bench panel."},
               {"Уменьшайте R2, пока срез не исчезнет, но не слишком: при малом токе rэ = 26 мВ/Iк растёт рядом с "
                "Rэ1 = 47 Ом, и синус гнёт сам переход.",
                "Lower R2 until the cut is gone, but not too far: at a small current re = 26 mV/Ic grows next to "
                "Re1 = 47 Ω and the junction itself bends the sine."}};
    // The figures in the explanation are fixed text, not computed, so a change of the circuit or
    // the model means reworking them by hand. The emitter resistance follows from the hint's
    // formula: 26 mV / 1.7 mA ≈ 15 Ω.
    t.explanationRu =
        "Годится R2 ≈ 7,9…9,1 кОм, лучше всего ≈ 8,7 кОм (Iк ≈ 2,3 мА, THD ≈ 2,6 %, на выходе ≈ 5,2 В размаха). Выше — "
        "коллектор на пике тока опускается до ≈ 1,3 В при эмиттере ≈ 1,2 В, и насыщение срезает низ (9,5 кОм: THD "
        "≈ 5,8 %). Ниже срезов нет, но при 6,8 кОм (Iк ≈ 1,7 мА) THD ≈ 4,7 %: rэ ≈ 15 Ом сравнимо с Rэ1, и усиление "
        "меняется с током вдоль синуса. Для большого сигнала рабочую точку задают оба предела сразу, а не половина "
        "питания.";
    t.explanationEn =
        "R2 ≈ 7.9…9.1 kΩ works, ≈ 8.7 kΩ is best (Ic ≈ 2.3 mA, THD ≈ 2.6 %, ≈ 5.2 V peak to peak out). Higher, the "
        "collector comes down to ≈ 1.3 V at the current peak with the emitter at ≈ 1.2 V and saturation cuts the "
        "bottom (9.5 kΩ: THD ≈ 5.8 %). Lower, there are no cuts, but at 6.8 kΩ (Ic ≈ 1.7 mA) THD ≈ 4.7 %, because "
        "re ≈ 15 Ω is comparable to Re1 and the gain changes with the current along the sine. For a large signal the "
        "Q point is set by both limits at once, not at half the supply.";
    // The typed values are ignored, as the task has no answer fields: the answer is the state of
    // the panel at the moment of the check.
    t.check = [](PrCtx &ctx, const PrValues &) { return checkSwing(liveAmp(ctx)); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_amp_gain", "tr_ce", "ОЭ: усиление с Ce и без", "CE: the gain with and without Ce", "51.6");
    t.statementRu = "Каскад ОЭ, на входе 60 мВ размаха. Измерьте усиление (модуль, в разах) с конденсатором Ce и без "
                    "него — переключатель на панели. Допуск ±5 %.";
    t.statementEn = "A CE stage, 60 mV peak-to-peak at the input. Measure the gain (magnitude, as a ratio) with the Ce "
                    "capacitor and without it — the switch in the panel. Tolerance ±5 %.";
    // The order sets the indexes in checkGain(): vals[0] is the gain with Ce and vals[1] the gain
    // without it.
    t.fields = {{"K с Ce", "K with Ce", "раз", "×", false}, {"K без Ce", "K without Ce", "раз", "×", false}};
    t.hints = {{"K — размах выхода (CH2) к размаху входа (CH1); размах каждого канала есть в измерениях осциллографа.",
                "K is the output swing (CH2) over the input swing (CH1), and the scope's measurements give Vpp per "
                "channel."},
               {"Без Ce выход в восемь раз меньше: поменяйте вольты на деление CH2, чтобы сигнал занял экран.",
                "Without Ce the output is eight times smaller: change the CH2 volts per division until it fills the "
                "screen."}};
    // The arithmetic: 2150 / 62 ≈ 34.7 with Ce and 2150 / 492 ≈ 4.37 without. The model's 34 and
    // 4.35 differ by a factor of about 7.8, the eight times named in the hint.
    t.explanationRu =
        "С Ce K ≈ 34: Rк‖Rн / (rэ + Rэ1) ≈ 2150 / (15 + 47) ≈ 35. Без Ce в эмиттере все 477 Ом, K ≈ 2150 / (15 + 477) "
        "≈ 4,4, модель даёт 4,35; оценка Rк/Rэ = 4,6 без rэ ошибается на 6 %. Цена усиления: THD ≈ 1,7 % с Ce и ≈ 0,03 % "
        "без, а усиление без Ce почти не зависит от β и тока — обратная связь по току меняет усиление на точность.";
    t.explanationEn =
        "With Ce K ≈ 34, Rc‖RL / (re + Re1) ≈ 2150 / (15 + 47) ≈ 35; without Ce all 477 Ω are in the emitter, K ≈ 2150 "
        "/ (15 + 477) ≈ 4.4 and the model gives 4.35; the estimate Rc/Re = 4.6 without re is 6 % off. The price of "
        "gain: THD ≈ 1.7 % with Ce and ≈ 0.03 % without, and the gain without Ce barely depends on β and current "
        "(current feedback trades gain for accuracy).";
    // The context is not used, so this check does not go through liveAmp() and needs no attached
    // bench.
    t.check = [](PrCtx &, const PrValues &vals) { return checkGain(vals); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_amp_ab", "tr_classb", "Двухтактный каскад: убрать ступеньку",
                           "Push-pull: remove the crossover step", "170.1");
    // The input is named as a condition, but the check does not look at the panel's input level:
    // its reading takes over mode, supply and load only.
    t.statementRu = "Двухтактный повторитель NPN + PNP, ±9 В, нагрузка 1 кОм, на входе синус 4 В размаха. На выходе "
                    "ступенька около нуля. Сделайте коэффициент гармоник меньше 1 % — при том же входе.";
    t.statementEn = "A push-pull NPN + PNP follower, ±9 V, a 1 kΩ load, a 4 V peak-to-peak sine at the input. There is "
                    "a step around zero at the output. Get the total harmonic distortion below 1 % — with the same "
                    "input.";
    t.hints = {{"Пока |вход| меньше ≈ 0,6 В, не открыт ни один транзистор: ступенька — зона, где база ещё не дошла до "
                "Uбэ.",
                "While |input| is below ≈ 0.6 V neither transistor is on, so the step is the zone where the base has "
                "not yet reached Vbe."},
               {"Базы надо заранее развести на 2 × 0,65 В, чтобы через пару тёк небольшой ток покоя; режим схемы — на "
                "панели.",
                "The bases have to be spread by 2 × 0.65 V in advance so that a small quiescent current flows through "
                "the pair; the circuit mode is in the panel."}};
    t.explanationRu =
        "В классе AB два диода между базами держат 2 × 0,65 В и ток покоя ≈ 1,2 мА, так что один транзистор "
        "подхватывает сигнал раньше, чем другой его отпускает: THD ≈ 0,005 % против ≈ 20 % в классе B. Больший сигнал "
        "лишь прячет ступеньку (класс B при 16 В размаха: THD ≈ 4,7 %). Резисторы 10 Ом в эмиттерах не дают току "
        "покоя убежать при нагреве пары; с нагрузкой 100 Ом THD ≈ 0,37 %.";
    t.explanationEn =
        "Class AB has two diodes between the bases holding 2 × 0.65 V and a quiescent current of ≈ 1.2 mA, so one "
        "transistor picks up the signal before the other lets go: THD ≈ 0.005 % against ≈ 20 % in class B. A larger "
        "signal only hides the step (class B at 16 V peak to peak: THD ≈ 4.7 %); the 10 Ω emitter resistors keep the "
        "quiescent current from running away as the pair heats up; with a 100 Ω load THD ≈ 0.37 %.";
    // The amplifier is looked up when the check runs, not when the task is built, so the lambda
    // holds no pointer to a bench.
    t.check = [](PrCtx &ctx, const PrValues &) { return checkAb(liveAmp(ctx)); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_amp_schmitt", "tr_schmitt", "Транзисторный триггер Шмитта: пороги",
                           "A transistor Schmitt trigger: the thresholds", "175.4");
    t.statementRu = "Триггер Шмитта на двух NPN с общим Rэ = 330 Ом, питание 5 В, на входе медленный синус. Измерьте "
                    "пороги: при каком напряжении на узле IN выход переключается вверх и при каком вниз. Допуск ±5 %.";
    t.statementEn = "A Schmitt trigger on two NPNs with a common Re = 330 Ω, 5 V supply, a slow sine at the input. "
                    "Measure the thresholds: at which voltage at the IN node the output switches up and at which down. "
                    "Tolerance ±5 %.";
    // Upper first, the reverse of the order in which prSchmittTh() returns the pair; swapping
    // these fields without changing checkSchmitt() would mark right answers as wrong.
    t.fields = {{"Порог вверх", "Upper threshold", "В", "V", false}, {"Порог вниз", "Lower threshold", "В", "V", false}};
    t.hints = {{"CH1 — вход, CH2 — выход. Синхронизация по CH2, курсор на фронт выхода: уровень CH1 в этот момент и "
                "есть порог.",
                "CH1 is the input and CH2 the output. Trigger on CH2 and put a cursor on the output edge: the CH1 level "
                "at that moment is the threshold."},
               {"Подъём и спад выхода происходят при разных уровнях входа (вверх — выше, вниз — ниже); развёртка 1–2 "
                "мс/дел.",
                "The rise and the fall of the output happen at different input levels (up higher, down lower), at 1–2 "
                "ms/div."}};
    // The quoted hysteresis is the difference of the two thresholds, 1.10 − 0.86 = 0.24 V, the
    // same subtraction that checkSchmitt() prints from the model's values.
    t.explanationRu =
        "Вверх ≈ 1,10 В, вниз ≈ 0,86 В, гистерезис ≈ 0,24 В. Пока выход низкий, открыт VT2 и общий эмиттер сидит на "
        "≈ 0,38 В, так что VT1 открывается, когда вход доходит до Uэ + Uбэ плюс падение на Rб = 1 кОм, ≈ 1,1 В. "
        "Открытый VT1 коллектором держит базу VT2 внизу, и схема перебрасывается назад, только когда ток VT1 упадёт "
        "настолько, что база VT2 поднимется выше эмиттера, — при входе ≈ 0,86 В. Шум меньше гистерезиса лишних "
        "фронтов не даёт, поэтому МК считает ровно 50 Гц; пороги идут за питанием (при 12 В ≈ 1,9 и ≈ 1,3 В).";
    t.explanationEn =
        "Up ≈ 1.10 V, down ≈ 0.86 V, a ≈ 0.24 V hysteresis. While the output is low VT2 is on and the common emitter "
        "sits at ≈ 0.38 V, so VT1 turns on when the input reaches Ve + Vbe plus the drop across Rb = 1 kΩ, ≈ 1.1 V. "
        "Once VT1 is on its collector holds VT2's base down, and the circuit flips back only when VT1's current falls "
        "far enough for VT2's base to rise above its emitter, which takes an input down at ≈ 0.86 V. Noise smaller "
        "than the hysteresis makes no extra edges, which is why the MCU counts exactly 50 Hz; the thresholds follow "
        "the supply (at 12 V ≈ 1.9 and ≈ 1.3 V).";
    t.check = [](PrCtx &, const PrValues &vals) { return checkSchmitt(vals); };
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
