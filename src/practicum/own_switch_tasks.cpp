/*
 * Builds a table of bilingual practice tasks on transistor circuits and judges the answers to
 * them. A table entry carries its texts and a check lambda, which hands over to one of the check
 * functions above the table. Two checks compare typed numbers with a model value; the others read
 * the settings left on the live bench. A bench check first refuses a wrong circuit, then has the
 * model solve those settings and words the result in Russian and English side by side. A wrong
 * answer comes back as a verdict, while a missing bench or an unsolved mirror or limiter throws.
 */
#include <cmath>
#include <stdexcept>

#include "analog/tr_amp.h"
#include "analog/two_tr.h"
#include "board/signal_gen.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "practicum/tr_tasks.h"

namespace practicum {

namespace {

using namespace sandbox::tr_switch;
using sandbox::TwoTr;
using sandbox::TwoTrMode;

// Fills only what the tasks have in common. Statement, hints, explanation and check are added by
// the caller, as are fields and setup where a task needs them, so a task left as returned here has
// nothing to judge it.
PracticumTask base(const char *id, Stand stand, const char *example, const char *titleRu, const char *titleEn,
                   const char *section) {
  PracticumTask t;
  t.id = id;
  t.stand = stand;
  t.exampleId = example;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

// Builds a failed verdict, not an exception, because the user can cure this by reopening the task.
// The two arguments are circuit names that go inside the quotation marks, so they must read as
// titles in their own language.
PrVerdict wrongCircuit(const char *ru, const char *en) {
  return {false, std::string("Схема на панели — не «") + ru + "». Откройте задание заново.",
          std::string("The panel circuit is not \"") + en + "\". Reopen the task."};
}

// Turns a bench pointer from the context into a reference. The type is deduced, so the same helper
// serves the switch, two-transistor and amplifier benches.
template <class T>
T &live(T *p) {
  // A null bench means the context was set up wrongly, which the user can't put right, so it is a
  // logic_error and not a verdict.
  if (!p) throw std::logic_error("the task's bench is not attached");
  return *p;
}

// The check's own two-transistor bench with the live bench's settings, so that nothing it
// solves can leave the live one changed.
struct PrivateTwo {
  // Must stay declared before bench: members are constructed in declaration order, and bench is
  // constructed from this generator. It is default-constructed and gets none of the live
  // generator's settings, which is why the checks read the peak input voltage from the live bench
  // and pass it to the solver.
  sandbox::SignalGen gen;
  TwoTr bench{gen};
  explicit PrivateTwo(const TwoTr &from) {
    // Assigns only the TwoTrCfg base part, so the settings come over while the bench stays tied to
    // its own generator.
    static_cast<sandbox::TwoTrCfg &>(bench) = from.cfg();
    // The settings were written directly into the fields, so the bench has to be told before
    // anything is solved.
    bench.changed();
  }
};

// Judges both numbers separately, so that the message names just the one that is off, or both. The
// order of the values is the order of the task's fields: voltage first, then length.
PrVerdict checkMiller(const PrValues &v) {
  // The size is tested before the elements are touched; a blank field counts as not filled in,
  // which is different from a wrong number.
  if (v.size() < 2 || !v[0] || !v[1]) return fillAllVerdict();
  const MillerRef r = millerRef();
  const bool vOk = std::fabs(*v[0] - r.v) <= 0.1 * r.v;
  // The length is typed in microseconds and the model works in seconds. With a model length of 15
  // µs, an entry of 15 becomes 15e-6 s and passes, as does anything from 13.5 to 16.5.
  const bool tOk = std::fabs(*v[1] * 1e-6 - r.t) <= 0.1 * r.t;
  // In the text helpers the flag is true for the Russian wording and false for the English one, so
  // the two halves of a verdict must not be swapped.
  if (vOk && tOk)
    return {true, "Верно: модель даёт плато " + n(2, true, r.v) + " В и " + n(1, true, r.t * 1e6) + " мкс.",
            "Correct: the model gives a " + n(2, false, r.v) + " V, " + n(1, false, r.t * 1e6) + " µs plateau."};
  // From here on at least one of the two values is off, so the strings can't both stay unfilled
  // and the final sentence has something to name.
  std::string ru, en;
  if (!vOk) {
    auto [oru, oen] = off(*v[0], r.v, 10);
    ru = "напряжение " + oru + ", чем в модели";
    en = "the voltage is " + oen;
  }
  if (!tOk) {
    // Scaled to seconds again, because off() needs the answer and the model value in the same
    // unit.
    auto [oru, oen] = off(*v[1] * 1e-6, r.t, 10);
    // The comma goes in only when the voltage part was written before; if the length alone is off,
    // the text starts with it.
    ru += (ru.empty() ? "" : ", ") + std::string("длительность ") + oru;
    en += (en.empty() ? "" : ", ") + std::string("the length is ") + oen;
  }
  // The unit note the scope tasks give: a length entered in seconds is a million times too small.
  const std::string unitRu = tOk ? "" : " Длительность — в микросекундах.";
  const std::string unitEn = tOk ? "" : " The length is in microseconds.";
  return {false, "Не совпало: " + ru + ". Допуск ±10 %." + unitRu, "No match: " + en + ". Tolerance ±10 %." + unitEn};
}

// Takes only the base resistor from the live bench and solves the on state with the gain pinned at
// 50. The verdict separates three cases: not saturated, saturated within the base current limit,
// and saturated with too much base current.
PrVerdict checkNpnRb(PrCtx &ctx) {
  const TrBench &b = live(ctx.trBench);
  if (b.mode != TrMode::npnLed) return wrongCircuit("NPN и светодиод", "NPN and LED");
  // The gain is a condition of the task and not part of the answer. Without this refusal the panel
  // could show a circuit with another β than the one the verdict speaks of.
  if (b.beta != 50) return {false, "Проверяем худший экземпляр: верните β = 50.", "We check the worst part: set β back to 50."};
  const double rb = b.rb;
  // The lambda selects the circuit first and writes its own values after that, so rb and beta are
  // the last word on what is solved.
  const TrOp op = trOn([rb](TrBench &x) {
    x.select(TrMode::npnLed);
    x.rb = rb;
    x.beta = 50;
  });
  // Only the passing branch sets ok; the failing ones add text and rely on a new verdict starting
  // out as failed. The checks below that build a verdict step by step work the same way.
  PrVerdict v;
  v.ru = ohmTxt(true, rb) + ": Uкэ = " + n(2, true, op.v) + " В, Iк = " + n(1, true, op.i * 1e3) + " мА, Iб = " +
         n(2, true, op.ib * 1e3) + " мА";
  v.en = ohmTxt(false, rb) + ": Vce = " + n(2, false, op.v) + " V, Ic = " + n(1, false, op.i * 1e3) + " mA, Ib = " +
         n(2, false, op.ib * 1e3) + " mA";
  // Saturation needs both a low voltage and the region reported by the model. At 10 kΩ the base
  // gets about 0.255 mA, so β·Ib is about 13 mA, short of the 20 mA the LED branch wants, and the
  // answer ends here.
  if (op.v >= 0.2 || op.region != TrRegion::on) {
    v.ru += " — активный режим: β·Iб = " + n(1, true, 50 * op.ib * 1e3) + " мА меньше, чем просит нагрузка.";
    v.en += " — active region: β·Ib = " + n(1, false, 50 * op.ib * 1e3) + " mA is less than the load wants.";
  } else if (op.ib <= 1e-3) {
    // Reached only when saturated with at most 1 mA into the base, as with 4.7 kΩ: Ib is about
    // 0.54 mA and could carry 27 mA at β = 50, more than the load takes.
    v.ok = true;
    // The forced gain is the ratio the load really imposes, Ic over Ib; the guard keeps a zero
    // base current from becoming a division by zero.
    const double forced = op.ib > 0 ? op.i / op.ib : 0;
    v.ru += " — насыщение при β = 50, вынужденное β = " + n(0, true, forced) + ".";
    v.en += " — saturated at β = 50, forced β = " + n(0, false, forced) + ".";
  } else {
    // The resistor is too small here: 1 kΩ passes about (3.3 − 0.75) V / 1 kΩ = 2.55 mA, well over
    // the 1 mA limit.
    v.ru += " — насыщение есть, но ток базы больше 1 мА: запас по β избыточен.";
    v.en += " — saturated, but the base current is above 1 mA: too much β margin.";
  }
  return v;
}

// The answer is a single switch on the panel, the transistor type. Everything else is solved with
// the circuit's own settings, so other changes on the live bench don't affect the result.
PrVerdict checkMosLogic(PrCtx &ctx) {
  const TrBench &b = live(ctx.trBench);
  if (b.mode != TrMode::nmos) return wrongCircuit("N-МОП и лампа", "N-MOSFET and lamp");
  const bool logic = b.logicLevel;
  const TrOp op = trOn([logic](TrBench &x) {
    x.select(TrMode::nmos);
    x.logicLevel = logic;
  });
  // The values differ by orders of magnitude between the two transistor types, so small ones get
  // three decimals: 0.028 W stays readable, where one decimal would print it as zero, while 7.5 V
  // needs only one.
  const int ud = op.v >= 1 ? 1 : 3, pd = op.p >= 1 ? 1 : 3;
  PrVerdict v;
  v.ru = "Ток лампы " + n(2, true, op.iLoad) + " А, Uси = " + n(ud, true, op.v) + " В, на ключе " + n(pd, true, op.p) +
         " Вт";
  v.en = "Lamp current " + n(2, false, op.iLoad) + " A, Vds = " + n(ud, false, op.v) + " V, " + n(pd, false, op.p) +
         " W in the switch";
  // Both conditions of the statement must hold. The logic-level part gives about 1 A and 0.028 W
  // and passes; the standard one gives about 0.38 A and 2.8 W and fails on both.
  if (op.iLoad >= 0.95 && op.p < 0.1) {
    v.ok = true;
    v.ru += " — канал открыт полностью.";
    v.en += " — the channel is fully on.";
  } else {
    v.ru += ": при 3,3 В на затворе этот МОП лишь приоткрыт.";
    v.en += ": with 3.3 V on the gate this MOSFET is only half-open.";
  }
  return v;
}

PrVerdict checkRelay(PrCtx &ctx) {
  const TrBench &b = live(ctx.trBench);
  if (b.mode != TrMode::relay) return wrongCircuit("реле", "relay");
  // Only the chosen clamp is passed on. relayOff works out the switch-off and relayVerdict judges
  // it, so the limits in the statement have to agree with the ones applied there.
  return relayVerdict(relayOff(b.clamp));
}

PrVerdict checkOpenDrain(PrCtx &ctx) {
  const TrBench &b = live(ctx.trBench);
  if (b.mode != TrMode::openDrain) return wrongCircuit("открытый сток", "open drain");
  // The same resistor value goes to the solver and to the verdict, so the text speaks of the
  // circuit that was solved.
  const double r = b.rPull;
  return openDrainVerdict(r, openDrainRef(r));
}

// Compares by the model's frequency and not by the R·C formula, as the statement promises. Several
// R and C pairs can therefore pass.
PrVerdict checkAstable(PrCtx &ctx) {
  const TwoTr &b = live(ctx.two);
  if (b.mode != TwoTrMode::astable)
    return {false, "Схема на панели — не мультивибратор. Откройте задание заново.",
            "The panel circuit is not the multivibrator. Reopen the task."};
  // The supply is fixed by the statement, so another value is refused before solving instead of
  // being judged.
  if (b.astVcc != 9)
    return {false, "Условие — для питания 9 В: верните его на панели.",
            "The task is for a 9 V supply: set it back in the panel."};
  // The bench holds R and C as positions in their tables. The solver takes these positions as they
  // are, while the verdict below gets the values behind them.
  const double f = astableRef(b.astR, b.astC, b.astVcc);
  // at() throws on a position outside the table, so a bad index can't turn into a wrong value in
  // the text.
  return astableVerdict(sandbox::kTwoTrAstR.at(size_t(b.astR)), sandbox::kTwoTrAstC.at(size_t(b.astC)), b.astVcc, f);
}

// Solves the mirror for one input voltage and returns a result only if the solver converged.
// Callers can therefore use the currents without testing them again.
sandbox::TwoTrMirror mirrorOf(TwoTr &b, double vin) {
  auto m = b.mirrorAt(vin);
  if (!m || !m->converged) throw std::runtime_error("mirror not solved");
  return *m;
}

// Finds out whether the chosen load is the largest that works by solving it and then the next one
// in the table. A load passes when it holds and its neighbour doesn't, so the table must run from
// small to large.
PrVerdict checkMirror(PrCtx &ctx) {
  const TwoTr &b = live(ctx.two);
  if (b.mode != TwoTrMode::mirror)
    return {false, "Схема на панели — не зеркало. Откройте задание заново.", "The panel circuit is not the mirror. Reopen the task."};
  const double vin = b.genTop(10);
  // The peak is computed from generator settings, so it is compared with a margin: 9.95 to 10.05 V
  // is accepted.
  if (std::fabs(vin - 10) > 0.05)
    return {false, "Условие — для треугольника генератора до 10 В, а его вершина " + n(2, true, vin) +
                       " В: верните генератор.",
            "The task is for the generator triangle up to 10 V, and its top is at " + n(2, false, vin) +
                " V: set the generator back."};
  // A private bench is needed because the search below moves the load index, which must not show
  // up on the panel.
  PrivateTwo p(b);
  // Solved before the search, so the currents printed belong to the user's own load and not to the
  // neighbour tried later.
  const sandbox::TwoTrMirror m = mirrorOf(p.bench, vin);
  // Relative error of the copy: 0.54 mA against a reference of 0.93 mA gives about −0.42, shown as
  // −42 %. A zero reference yields 0 instead of a division by zero.
  const double rel = m.iref != 0 ? m.iout / m.iref - 1 : 0;
  // The sign is printed apart from the number to get a true minus sign, which is why the texts
  // below format the absolute value.
  const std::string g = rel >= 0 ? "+" : "\u2212";
  const double rl = sandbox::kTwoTrRl.at(size_t(b.rlIdx));
  PrVerdict v;
  v.ru = "Rн " + ohmTxt(true, rl) + ": Iоп " + n(3, true, m.iref * 1e3) + " мА, Iвых " + n(3, true, m.iout * 1e3) +
         " мА (" + g + n(1, true, std::fabs(rel * 100)) + " %)";
  v.en = "RL " + ohmTxt(false, rl) + ": Iref " + n(3, false, m.iref * 1e3) + " mA, Iout " + n(3, false, m.iout * 1e3) +
         " mA (" + g + n(1, false, std::fabs(rel * 100)) + " %)";
  // Re-solves the private bench with another load and applies the 10 % rule, limits included. It
  // leaves the bench at the load it tried last, so later code must not expect the original one.
  auto holds = [&](int i) {
    p.bench.rlIdx = i;
    p.bench.changed();
    const sandbox::TwoTrMirror x = mirrorOf(p.bench, vin);
    return std::fabs(x.iout - x.iref) <= 0.1 * x.iref;
  };
  const int k = b.rlIdx;
  // With 10 kΩ the output is about 0.9 % high and holds; 22 kΩ gives about 42 % too little and
  // doesn't. If these are neighbours in the table, 10 kΩ is the answer.
  if (holds(k)) {
    // The bound is tested first, because holds() would index past the table otherwise. The last
    // load in the table therefore passes if it holds, having no larger one to compare with.
    if (k + 1 < int(sandbox::kTwoTrRl.size()) && holds(k + 1)) {
      v.ru += " — держит, но это ещё не предел: попробуйте больше.";
      v.en += " — it holds, but this is not the limit yet: try larger.";
    } else {
      v.ok = true;
      v.ru += " — последнее Rн, которое зеркало держит.";
      v.en += " — the last RL the mirror still holds.";
    }
  } else {
    v.ru += " — зеркало уже не держит ток.";
    v.en += " — the mirror no longer holds the current.";
  }
  return v;
}

// Judges one typed ratio against the model's within 10 %. With a model value of 155, answers from
// 139.5 to 170.5 pass.
PrVerdict checkCmrr(const PrValues &vals) {
  if (vals.empty() || !vals[0]) return fillAllVerdict();
  const double c = cmrrRef();
  if (std::fabs(*vals[0] - c) <= 0.1 * c) {
    // Decibels are shown only as extra information: 20·log10(155) is about 44 dB.
    const double l = 20 * std::log10(c);
    return {true, "Верно: модель даёт КОСС " + n(0, true, c) + " (" + n(0, true, l) + " дБ).",
            "Correct: the model gives CMRR " + n(0, false, c) + " (" + n(0, false, l) + " dB)."};
  }
  auto [ru, en] = off(*vals[0], c, 10);
  // The reminder only where the number reads as decibels: within 6 dB (a factor of two) of the model's.
  const bool db = std::fabs(*vals[0] - 20 * std::log10(c)) <= 6;
  return {false,
          "Ваше число " + ru + ", чем в модели. Допуск ±10 %." + (db ? " В децибелах не вводите — нужно отношение." : ""),
          "Your number is " + en + ". Tolerance ±10 %." + (db ? " Enter a ratio, not decibels." : "")};
}

// Checks the conditions that make the question meaningful, solves the circuit at the peak of the
// input triangle and accepts a current within 3 mA of 30 mA.
PrVerdict checkLimiter(PrCtx &ctx) {
  const TwoTr &b = live(ctx.two);
  if (b.mode != TwoTrMode::limiter)
    return {false, "Схема на панели — не ограничитель. Откройте задание заново.",
            "The panel circuit is not the limiter. Reopen the task."};
  // Without VT2 nothing limits the current, so this is reported as its own cause before any
  // resistor value is judged.
  if (!b.vt2) return {false, "VT2 снят — ограничения нет. Верните его на панели.", "VT2 is removed — there is no limit. Put it back in the panel."};
  const double vin = b.genTop(12);
  if (std::fabs(vin - 12) > 0.05)
    return {false, "Условие — для треугольника до 12 В, а вершина генератора " + n(2, true, vin) +
                       " В: верните генератор.",
            "The task is for a triangle up to 12 V, and the generator top is at " + n(2, false, vin) +
                " V: set the generator back."};
  // Carries over the live settings, including the resistor under test, and keeps the solving away
  // from the bench on the panel.
  PrivateTwo p(b);
  auto l = p.bench.limiterAt(vin);
  // A result that did not converge must not be graded, so it ends the check with an exception
  // instead of a failed answer.
  if (!l || !l->converged) throw std::runtime_error("limiter not solved");
  const double rs = sandbox::kTwoTrRs.at(size_t(b.rsIdx));
  // Resistors below 10 Ω keep one decimal, so that a fractional value is not rounded to a
  // different one in the text.
  const int rd = rs < 10 ? 1 : 0;
  PrVerdict v;
  v.ru = "Rизм " + n(rd, true, rs) + " Ом: ток на вершине " + n(1, true, l->i * 1e3) + " мА";
  v.en = "Rs " + n(rd, false, rs) + " Ω: " + n(1, false, l->i * 1e3) + " mA at the top";
  // The window is 27 to 33 mA. With 22 Ω the current is about 0.65 V / 22 Ω = 29.5 mA, which fits.
  if (std::fabs(l->i - 0.030) > 0.003) {
    v.ru += " — нужно 27…33 мА.";
    v.en += " — 27…33 mA is needed.";
  } else {
    v.ok = true;
    v.ru += ", на VT1 " + n(2, true, l->p) + " Вт.";
    v.en += ", " + n(2, false, l->p) + " W in VT1.";
  }
  return v;
}

// Judges the quiescent point for the bias set on the panel. The measured values are put into the
// text first, so the user sees them whatever the outcome.
PrVerdict checkCeQ(PrCtx &ctx) {
  const sandbox::TrAmp &a = live(ctx.amp);
  if (a.mode != sandbox::TrAmpMode::ce)
    return {false, "Схема на панели — не ОЭ. Откройте задание заново.", "The panel circuit is not CE. Reopen the task."};
  const sandbox::TrQ q = ceQ(a.bias(), a.vcc);
  // The resistor may have no value; it is then shown as 0. It serves the text only, since the
  // operating point comes from bias().
  const double r2 = a.r2().value_or(0);
  PrVerdict v;
  v.ru = "R2 " + n(2, true, r2 / 1e3) + " кОм: Iк = " + n(2, true, q.ic * 1e3) + " мА, Uкэ = " + n(1, true, q.vce) + " В";
  v.en = "R2 " + n(2, false, r2 / 1e3) + " kΩ: Ic = " + n(2, false, q.ic * 1e3) + " mA, Vce = " + n(1, false, q.vce) + " V";
  // The supply is tested before the current, because a current that happens to fit at another
  // voltage doesn't answer the task.
  if (a.vcc != 9) {
    v.ru += " — но питание должно быть 9 В.";
    v.en += " — but the supply has to be 9 V.";
  } else if (std::fabs(q.ic - 1e-3) <= 0.05e-3 && q.region == sandbox::TrAmpRegion::active) {
    // Needs a current between 0.95 and 1.05 mA and also the active region, since the right current
    // alone doesn't prove that the stage can amplify.
    v.ok = true;
    v.ru += " — в допуске.";
    v.en += " — within tolerance.";
  } else {
    v.ru += " — нужно 0,95…1,05 мА.";
    v.en += " — 0.95…1.05 mA is needed.";
  }
  return v;
}

}  // namespace

// The transistor-switch, two-transistor and amplifier tasks of the practicum's own table.
std::vector<PracticumTask> ownSwitchTasks() {
  // Each task is built in its own block, so the name t can be used again, and is moved into the
  // list at the end of it. The order of the blocks is the order of the returned list.
  std::vector<PracticumTask> v;
  {
    PracticumTask t = base("pr_miller", Stand::trSwitch, "tr_miller", "Плато Миллера: уровень и длительность",
                           "The Miller plateau: level and length", "171.4");
    t.statementRu =
        "N-МОП включается от PA8 через Rз = 10 кОм, нагрузка — лампа 12 Ом от 12 В. Запустите программу, поймайте фронт "
        "включения (CH1 — затвор, CH2 — сток) и измерьте полку на затворе: её напряжение в середине спада стока и её "
        "длительность — от начала до конца спада стока. Допуск ±10 %.";
    t.statementEn =
        "An N-MOSFET is switched from PA8 through Rg = 10 kΩ, the load is a 12 Ω lamp from 12 V. Run the program, catch "
        "the turn-on edge (CH1 — gate, CH2 — drain) and measure the shelf on the gate: its voltage in the middle of the "
        "drain fall and its length — from the start to the end of the drain fall. Tolerance ±10 %.";
    // The order and units here are a contract with checkMiller: it reads the voltage as value 0
    // and the length as value 1, in microseconds.
    t.fields = {{"Uплато", "Vplateau", "В", "V", false}, {"tплато", "tplateau", "мкс", "µs", false}};
    t.hints = {{"Синхронизация по фронту CH1, развёртка 2–5 мкс/дел. Полка — там, где затвор почти не растёт, а сток "
                "падает.",
                "Trigger on the CH1 rise at 2–5 µs/div. The shelf is where the gate barely rises while the drain falls."},
               {"Курсор A — где сток начинает падать, B — где он дошёл до нуля: Δt — длительность, а напряжение — уровень "
                "CH1 посередине между ними.",
                "Cursor A where the drain starts to fall, B where it reaches zero: Δt is the length, and the voltage is "
                "the CH1 level halfway between them."}};
    // The figures in the explanations are plain text and don't follow the model, so a change of
    // its parameters means updating them by hand. Here 150 pF · 12 V / 0.16 mA gives the 11 µs of
    // the estimate.
    t.explanationRu =
        "Пока сток падает, почти весь ток затвора ≈ (3,3 − 1,7) В / 10 кОм ≈ 0,16 мА перезаряжает Cзс = 150 пФ на 12 В: "
        "t ≈ Cзс·ΔU / Iз ≈ 11 мкс, а модель даёт ≈ 15 мкс, потому что часть тока всё ещё заряжает Cзи. Полка наклонная: "
        "затвор держится на Vgs = Vth + √(2·I/K), от 1,5 до ≈ 1,8 В, в середине (0,5 А) ≈ 1,7 В. С Rз = 1 кОм полка "
        "≈ 1,4 мкс, и потери на переключение в десять раз меньше.";
    t.explanationEn =
        "While the drain falls, nearly all the gate current ≈ (3.3 − 1.7) V / 10 kΩ ≈ 0.16 mA recharges Cgd = 150 pF by "
        "12 V: t ≈ Cgd·ΔV / Ig ≈ 11 µs, and the model gives ≈ 15 µs because part of the current still charges Cgs. The "
        "shelf is sloped: the gate stays at Vgs = Vth + √(2·I/K), from 1.5 to ≈ 1.8 V, ≈ 1.7 V in the middle (0.5 A). "
        "Rg = 1 kΩ gives a ≈ 1.4 µs plateau and ten times lower switching losses.";
    t.check = [](PrCtx &, const PrValues &vals) { return checkMiller(vals); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_npn_rb", Stand::trSwitch, "tr_npn_active", "NPN в насыщении: подобрать Rб",
                           "NPN saturation: pick Rb", "170.3");
    t.statementRu =
        "Светодиод с 150 Ом от 5 В включается NPN-транзистором от PA8. У транзисторов в партии β от 50 и выше. Подберите "
        "Rб так, чтобы даже при β = 50 ключ был в насыщении (Uкэ < 0,2 В), а ток базы не превышал 1 мА.";
    t.statementEn =
        "An LED with 150 Ω from 5 V is switched by an NPN from PA8. Parts in a batch have β from 50 upwards. Pick Rb so "
        "that even at β = 50 the switch saturates (Vce < 0.2 V) while the base current stays within 1 mA.";
    t.hints = {{"Нагрузке нужен Iк ≈ (5 − 1,9) В / 150 Ом ≈ 20 мА, значит при β = 50 базе нужно больше Iк/β = 0,4 мА.",
                "The load needs Ic ≈ (5 − 1.9) V / 150 Ω ≈ 20 mA, so at β = 50 the base needs more than Ic/β = 0.4 mA."},
               {"Iб ≈ (3,3 − 0,75) В / Rб: возьмите из ряда наибольшее Rб, которое ещё даёт больше 0,4 мА.",
                "Ib ≈ (3.3 − 0.75) V / Rb: take the largest Rb in the row that still gives more than 0.4 mA."}};
    t.explanationRu =
        "Rб = 4,7 кОм даёт Iб ≈ 0,54 мА и вынужденное β ≈ 36 — меньше 50, так что насыщается даже худший экземпляр. "
        "10 кОм годится только при β ≥ 100 (Uкэ ≈ 0,13 В), а при β = 50 ключ в активном режиме: Uкэ ≈ 1,1 В и ≈ 13 мА. "
        "1 кОм надёжен, но вливает в базу 2,5 мА — впятеро больше нужного.";
    t.explanationEn =
        "Rb = 4.7 kΩ gives Ib ≈ 0.54 mA and a forced β ≈ 36, below 50, so even the worst part saturates. 10 kΩ works "
        "only with β ≥ 100 (Vce ≈ 0.13 V); at β = 50 it is active with Vce ≈ 1.1 V and ≈ 13 mA. 1 kΩ is safe but puts "
        "2.5 mA into the base, five times more than needed.";
    // Puts the gain at the worst case of the statement; checkNpnRb refuses any other value, so
    // without this the user might have to set it before being judged.
    t.setup = [](PrCtx &ctx) {
      TrBench &b = live(ctx.trBench);
      b.beta = 50;
      b.changed();
    };
    // The typed values are ignored, as this task declares no fields: the state of the bench is the
    // answer.
    t.check = [](PrCtx &ctx, const PrValues &) { return checkNpnRb(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_mos_logic", Stand::trSwitch, "tr_mos_std", "МОП от 3,3 В: логический или обычный",
                           "A MOSFET from 3.3 V: logic-level or standard", "171.3");
    t.statementRu =
        "Лампа 12 Ом от 12 В (≈ 1 А), затвор N-МОП управляется от вывода 3,3 В. Добейтесь, чтобы лампа получала не "
        "меньше 0,95 А, а на ключе рассеивалось меньше 0,1 Вт.";
    t.statementEn =
        "A 12 Ω lamp from 12 V (≈ 1 A), the N-MOSFET gate is driven from a 3.3 V pin. Make the lamp get at least 0.95 A "
        "with less than 0.1 W dissipated in the switch.";
    t.hints = {{"Каков порог Vth и при каком Vgs в справочнике указано Rси(вкл)?",
                "What is the threshold Vth, and at which Vgs does the datasheet give Rds(on)?"},
               {"На панели стенда есть тип транзистора: логический или обычный.",
                "The bench panel has the transistor type: logic-level or standard."}};
    t.explanationRu =
        "Обычный МОП (Vth ≈ 3 В) рассчитан на 10 В на затворе; при 3,3 В превышение порога 0,3 В — ≈ 0,38 А, ≈ 7,5 В "
        "на стоке и ≈ 2,8 Вт на ключе. У логического (Vth ≈ 1,5 В) при 3,3 В Rси ≈ 28 мОм — ≈ 28 мВт.";
    t.explanationEn =
        "A standard MOSFET (Vth ≈ 3 V) is meant for 10 V on the gate; at 3.3 V the overdrive is 0.3 V: ≈ 0.38 A, "
        "≈ 7.5 V on the drain and ≈ 2.8 W in the switch. The logic-level one (Vth ≈ 1.5 V) has Rds ≈ 28 mΩ at 3.3 V, "
        "≈ 28 mW.";
    t.check = [](PrCtx &ctx, const PrValues &) { return checkMosLogic(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_relay", Stand::trSwitch, "tr_relay_bare", "Реле: быстрое гашение без пробоя",
                           "A relay: fast decay without breakdown", "161.6");
    t.statementRu =
        "Катушка реле 400 Ом / 0,3 Гн от 12 В, ключ — N-МОП с пробоем при ≈ 70 В. Подберите ограничитель на катушке: при "
        "выключении сток остаётся ниже 40 В, а ток катушки спадает до 10 % быстрее чем за 0,5 мс (реле отпускает "
        "быстро).";
    t.statementEn =
        "A relay coil of 400 Ω / 0.3 H from 12 V, the switch is an N-MOSFET breaking down at ≈ 70 V. Pick the coil "
        "clamp: at switch-off the drain stays below 40 V and the coil current decays to 10 % in under 0.5 ms (the relay "
        "releases quickly).";
    t.hints = {{"Скорость спада задаёт напряжение на катушке: L·di/dt = −U, так что чем выше напряжение ограничения, тем "
                "быстрее спад.",
                "The decay rate is set by the coil voltage: L·di/dt = −V, so a higher clamp voltage decays faster."},
               {"Сравните три ограничителя панели на осциллографе: CH1 — ток катушки, CH2 — сток.",
                "Compare the panel's three clamps on the scope: CH1 the coil current, CH2 the drain."}};
    // The time constant is 0.3 H / 400 Ω = 0.75 ms. The zener passes both limits: about 12 + 25 =
    // 37 V stays below 40 V, and the decay takes about 0.3 ms. The diode is too slow, and no clamp
    // lets the drain reach about 70 V.
    t.explanationRu =
        "Диод держит сток на ≈ 12,7 В, но оставляет катушке лишь ≈ 0,75 В: ток спадает с τ = L/R = 0,75 мс, чуть быстрее "
        "из-за падения на диоде, и доходит до 10 % за ≈ 1,5 мс. Стабилитрон на 24 В даёт катушке ≈ 25 В — спад за "
        "≈ 0,3 мс и выброс ≈ 37 В. Без ограничителя ключ при каждом выключении уходит в лавинный пробой при ≈ 70 В.";
    t.explanationEn =
        "A diode holds the drain at ≈ 12.7 V but leaves the coil only ≈ 0.75 V, so the current decays with τ = L/R = "
        "0.75 ms, a little faster for the diode's drop, and needs ≈ 1.5 ms to reach 10 %. A 24 V zener gives the coil "
        "≈ 25 V, a decay in ≈ 0.3 ms and a ≈ 37 V spike. Without a clamp the switch avalanches at ≈ 70 V on every "
        "switch-off.";
    t.check = [](PrCtx &ctx, const PrValues &) { return checkRelay(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_od_pullup", Stand::trSwitch, "tr_od_shift", "Открытый сток: подтяжка под фронт и ток",
                           "Open drain: a pull-up for the edge and the current", "175.3");
    t.statementRu =
        "Преобразователь уровня 3,3 → 5 В на открытом стоке, 10 кГц, на выходе 100 пФ. Подберите подтяжку: фронт "
        "выхода (10–90 %) короче 5 мкс, а ток через открытый ключ не больше 1 мА.";
    t.statementEn =
        "A 3.3 → 5 V open-drain level shifter, 10 kHz, 100 pF at the output. Pick the pull-up: the output rise "
        "(10–90 %) shorter than 5 µs and no more than 1 mA through the switch while it is on.";
    t.hints = {{"Фронт — это заряд выходной ёмкости через подтяжку: t(10–90 %) ≈ 2,2·R·C, где C ≈ 100 пФ входа плюс "
                "≈ 15 пФ стока.",
                "The rise is the output capacitance charging through the pull-up: t(10–90 %) ≈ 2.2·R·C with C ≈ 100 pF "
                "of input plus ≈ 15 pF of drain."},
               {"Ток открытого ключа — 5 В / R, значит R ≥ 5 кОм и 2,2·R·115 пФ < 5 мкс.",
                "The on-current is 5 V / R, so R ≥ 5 kΩ and 2.2·R·115 pF < 5 µs."}};
    // The two limits leave a window: 5 V / 1 mA asks for at least 5 kΩ, and 5 µs / (2.2 · 115 pF)
    // allows just under 20 kΩ.
    t.explanationRu =
        "10 кОм дают фронт ≈ 2,5 мкс и 0,5 мА; 1 кОм — фронт ≈ 0,26 мкс, но 5 мА каждый второй полупериод; 100 кОм — "
        "50 мкА, но фронт ≈ 25 мкс — половина полупериода 10 кГц. Подтяжка — это обмен скорости на ток.";
    t.explanationEn =
        "10 kΩ gives a ≈ 2.5 µs rise and 0.5 mA; 1 kΩ a ≈ 0.26 µs edge but 5 mA every other half-period; 100 kΩ 50 µA "
        "but a ≈ 25 µs rise, half of a 10 kHz half-period. A pull-up trades speed against current.";
    // Starts the task from a value that misses the goal: 2.2 · 100 kΩ · 115 pF is about 25 µs,
    // five times the allowed rise, so the user has to change something.
    t.setup = [](PrCtx &ctx) {
      TrBench &b = live(ctx.trBench);
      b.rPull = 100e3;
      b.changed();
    };
    t.check = [](PrCtx &ctx, const PrValues &) { return checkOpenDrain(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t =
        base("pr_astable", Stand::twoTr, "tt_astable", "Мультивибратор на 700 Гц", "A 700 Hz multivibrator", "170а.5");
    t.statementRu =
        "Мультивибратор на двух NPN, питание 9 В, Rк 1 кОм. Подберите R и C в базах так, чтобы частота была 700 Гц ±5 % "
        "(по модели, а не по формуле).";
    t.statementEn =
        "A two-NPN multivibrator, 9 V supply, Rc 1 kΩ. Pick the base R and C so that the frequency is 700 Hz ±5 % (by "
        "the model, not by the formula).";
    t.hints = {{"Период ≈ 1,38·R·C (два полупериода по 0,69·R·C), значит для 700 Гц нужно R·C ≈ 1 мс.",
                "The period is ≈ 1.38·R·C (two half-periods of 0.69·R·C), so 700 Hz needs R·C ≈ 1 ms."},
               {"Частота есть в измерениях осциллографа (Freq по C1) и на панели стенда.",
                "The frequency is in the scope measurements (Freq on C1) and on the bench panel."}};
    // Both pairs give the same product, 22 kΩ · 47 nF = 47 kΩ · 22 nF = 1.034 ms, and 1 / (1.38 ·
    // 1.034 ms) is about 701 Hz.
    t.explanationRu =
        "R·C ≈ 1,03 мс получается из 22 кОм / 47 нФ или 47 кОм / 22 нФ. Формула 1/(1,38·R·C) даёт 700 Гц, модель — чуть "
        "меньше: база должна дойти до ≈ 0,6 В, а не до нуля, и стартует от ≈ −8,2 В, а не от −9 В. От питания частота "
        "почти не зависит — обе точки переключения масштабируются вместе с ним.";
    t.explanationEn =
        "R·C ≈ 1.03 ms comes from 22 kΩ / 47 nF or 47 kΩ / 22 nF. The formula 1/(1.38·R·C) gives 700 Hz and the model a "
        "little less, because the base must reach ≈ 0.6 V rather than zero and starts from ≈ −8.2 V rather than −9 V. "
        "The frequency barely depends on the supply, as both switching points scale with it.";
    t.check = [](PrCtx &ctx, const PrValues &) { return checkAstable(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_mirror", Stand::twoTr, "tt_mirror", "Где кончается токовое зеркало",
                           "Where the current mirror ends", "170а.3");
    t.statementRu =
        "Опорный ток зеркала задаёт треугольник генератора до 10 В через 10 кОм. Найдите в ряду наибольшее Rн, при "
        "котором на вершине треугольника выходной ток отличается от опорного не больше чем на 10 %.";
    t.statementEn =
        "The mirror reference is the generator triangle up to 10 V through 10 kΩ. Find the largest RL in the row at "
        "which, at the top of the triangle, the output current differs from the reference by no more than 10 %.";
    t.hints = {{"Зеркало работает, пока VT2 не насыщен: на нагрузке Iоп·Rн, остаток от 12 В — на VT2.",
                "The mirror works while VT2 is not saturated: IREF·RL across the load, the rest of 12 V on VT2."},
               {"CH1 показывает Iоп×1к, CH2 — Iвых×1к; на вершине треугольника они должны совпадать, а срезанная вершина "
                "Iвых значит, что зеркало кончилось.",
                "CH1 shows Iref×1k and CH2 Iout×1k, which should match at the top of the triangle; a clipped Iout top "
                "means the mirror has ended."}};
    // At 10 kΩ the load drops about 9.4 V of the 12 V and leaves 2.6 V for VT2. At 22 kΩ the full
    // 12 V could drive only about 0.54 mA, so the reference can't be matched.
    t.explanationRu =
        "На вершине Iоп ≈ 0,93 мА. VT2 не насыщается, пока 12 В − Iоп·Rн больше нескольких десятых вольта, то есть при "
        "Rн < 12 В / 0,93 мА ≈ 13 кОм. 10 кОм оставляют на VT2 ≈ 2,6 В и +0,9 % тока; при 22 кОм VT2 насыщен и течёт "
        "лишь ≈ 0,54 мА. При малых Rн ток на несколько процентов больше (эффект Эрли).";
    t.explanationEn =
        "At the top IREF ≈ 0.93 mA. VT2 stays out of saturation while 12 V − IREF·RL exceeds a few tenths of a volt, "
        "i.e. RL < 12 V / 0.93 mA ≈ 13 kΩ. 10 kΩ leaves ≈ 2.6 V on VT2 and +0.9 % current; at 22 kΩ VT2 saturates and "
        "only ≈ 0.54 mA flows. With small RL the current is a few percent high (the Early effect).";
    t.check = [](PrCtx &ctx, const PrValues &) { return checkMirror(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t =
        base("pr_cmrr", Stand::twoTr, "tt_diff", "Дифкаскад: измерить КОСС", "Diff pair: measure the CMRR", "170а.4");
    t.statementRu =
        "Дифференциальный каскад с резистором 8,2 кОм в хвосте. Измерьте дифференциальное усиление (с одного выхода) и "
        "синфазное и введите КОСС = Kд / Kсф как отношение. Допуск ±10 %.";
    t.statementEn =
        "A differential pair with an 8.2 kΩ tail resistor. Measure the differential gain (single output) and the "
        "common-mode gain, and enter CMRR = Kd / Kcm as a ratio. Tolerance ±10 %.";
    // The single value read by checkCmrr, a plain ratio. Decibels have no conversion there, only
    // the reminder.
    t.fields = {{"КОСС", "CMRR", "раз", "×", false}};
    t.hints = {{"Kд — с дифференциальным сигналом панели через аттенюатор ÷100, Kсф — с синфазным, лучше при ×1: выход "
                "мал.",
                "Kd with the panel's differential drive through the ÷100 attenuator, Kcm with the common-mode drive, "
                "better at ×1 because the output is small."},
               {"Усиление — размах C1 к размаху сигнала на базе; дифференциальный сигнал кладёт на каждую базу половину "
                "(±½).",
                "A gain is the C1 swing over the base signal swing, and the differential drive puts half on each base "
                "(±½)."}};
    t.explanationRu =
        "Kд ≈ Rк/(2·rэ) ≈ 94, Kсф ≈ Rк/(2·Rхв) ≈ 0,6, так что КОСС ≈ 155 (44 дБ). Источник тока в хвосте даёт КОСС "
        "≈ 80 000 (98 дБ).";
    t.explanationEn =
        "Kd ≈ Rc/(2·re) ≈ 94, Kcm ≈ Rc/(2·Rt) ≈ 0.6, so CMRR ≈ 155 (44 dB). A current source in the tail gives CMRR "
        "≈ 80 000 (98 dB).";
    t.check = [](PrCtx &, const PrValues &vals) { return checkCmrr(vals); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t =
        base("pr_limiter", Stand::twoTr, "tt_limit", "Ограничитель тока на 30 мА", "A 30 mA current limiter", "170а.7");
    t.statementRu =
        "Двухтранзисторный ограничитель тока, нагрузка 47 Ом, на входе треугольник до 12 В. Подберите Rизм так, чтобы "
        "на вершине треугольника ток нагрузки был 30 мА ±10 %.";
    t.statementEn =
        "A two-transistor current limiter, a 47 Ω load, a triangle up to 12 V at the input. Pick Rs so that at the top "
        "of the triangle the load current is 30 mA ±10 %.";
    t.hints = {{"VT2 открывается при ≈ 0,65 В на Rизм, поэтому I ≈ 0,65 В / Rизм.",
                "VT2 turns on at ≈ 0.65 V across Rs, so I ≈ 0.65 V / Rs."},
               {"CH2 — ток ×100 Ом: 30 мА видны как 3 В.", "CH2 is the current ×100 Ω, so 30 mA reads as 3 V."}};
    t.explanationRu =
        "I ≈ 0,65 В / 22 Ом ≈ 30 мА. Остальные 12 − 47·0,03 − 0,67 ≈ 8,4 В падают на VT1 — ≈ 0,26 Вт тепла в "
        "проходном транзисторе.";
    t.explanationEn =
        "I ≈ 0.65 V / 22 Ω ≈ 30 mA. The remaining 12 − 47·0.03 − 0.67 ≈ 8.4 V falls across VT1, ≈ 0.26 W of heat in "
        "the pass transistor.";
    t.check = [](PrCtx &ctx, const PrValues &) { return checkLimiter(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = base("pr_ce_q", Stand::trAmp, "tr_ce", "ОЭ: ток покоя 1 мА", "CE: a 1 mA quiescent current", "51.6");
    t.statementRu =
        "Каскад с общим эмиттером, 9 В, делитель 33 кОм / R2, Rэ = 47 + 430 Ом. Ручкой смещения (R2) установите ток "
        "покоя коллектора 1 мА ±5 %.";
    t.statementEn =
        "A common-emitter stage, 9 V, a 33 kΩ / R2 divider, Re = 47 + 430 Ω. Use the bias knob (R2) to set the "
        "collector quiescent current to 1 mA ±5 %.";
    t.hints = {{"Iк ≈ (Uб − 0,65 В) / Rэ при Rэ = 477 Ом, так что для 1 мА на базе нужно ≈ 1,1 В.",
                "Ic ≈ (Vb − 0.65 V) / Re with Re = 477 Ω, so 1 mA needs ≈ 1.1 V on the base."},
               {"Меньшее R2 опускает базу и ток; рабочая точка показана на панели стенда.",
                "A smaller R2 lowers the base and the current; the Q point is on the bench panel."}};
    // The gain follows from 26 + 47 = 73 Ω in the emitter. The voltage left on the transistor is 9
    // V less 2.2 V on the collector resistor and about 0.48 V on the emitter resistors, which
    // gives 6.3 V.
    t.explanationRu =
        "При 1 мА rэ ≈ 26 Ом и K ≈ −Rк/(rэ + Rэ1) = −2200/73 ≈ −30 — меньше, чем ≈ −36 при 1,7 мА по умолчанию: "
        "усиление ОЭ зависит от тока покоя. На транзисторе остаётся ≈ 6,3 В — больше места для размаха выхода вниз.";
    t.explanationEn =
        "At 1 mA re ≈ 26 Ω and K ≈ −Rc/(re + Re1) = −2200/73 ≈ −30, less than ≈ −36 at the default 1.7 mA, so the CE "
        "gain depends on the quiescent current. The transistor keeps ≈ 6.3 V, more room for the output to swing down.";
    t.check = [](PrCtx &ctx, const PrValues &) { return checkCeQ(ctx); };
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
