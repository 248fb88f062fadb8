/*
 * Builds two MOSFET tasks that are graded from the state of a live bench, not from typed answers.
 * ownMosTasks fills in the texts, and the check lambdas pass control to checkRds and checkLinEdge,
 * which read the bench through liveMos and return a verdict in Russian and English. Both checks
 * refuse the wrong device first and only then compare the slider settings with the transistor
 * model. The limits in the code have to agree with the numbers written into the task texts.
 */
#include <cmath>
#include <stdexcept>

#include "analog/mos_modes.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"

namespace practicum {

namespace {

using namespace sandbox::mos_modes;

// Returns a reference to the context's own bench, so what a setup writes through it changes the
// sliders the check reads later. Throws when the context carries no bench.
MosBench &liveMos(PrCtx &ctx) {
  if (!ctx.mos) throw std::logic_error("the MOSFET bench is not attached");
  return *ctx.mos;
}

// Accepts a window of Vgs: the resistance test sets its lower end, about 5.55 V by the explanation
// text, and the 5.8 V test its upper end. At 6 V the ideal formula gives 1/(8·3) ≈ 42 mΩ, which
// fits but is refused as not the smallest.
PrVerdict checkRds(PrCtx &ctx) {
  const MosBench &b = liveMos(ctx);
  if (b.dev != MmDev::std)
    return {false, "Выберите на панели прибор «обычный» — задание про него.",
            "Pick the \"standard\" device in the panel — the task is about it."};
  // Empty when the channel is off, so r has to be tested before it is dereferenced. The value is
  // in ohms; the texts multiply it by 1e3 for mΩ.
  const std::optional<double> r = mmRdsModel(modelOf(MmDev::std), b.vgs);
  PrVerdict v;
  v.ru = "Vgs " + n(2, true, b.vgs) + " В: Rds " + (r ? "= " + n(1, true, *r * 1e3) + " мОм" : "— канал закрыт");
  v.en = "Vgs " + n(2, false, b.vgs) + " V: Rds " + (r ? "= " + n(1, false, *r * 1e3) + " mΩ" : "— the channel is off");
  if (!r || *r > 0.05) {
    v.ru += " — больше 50 мОм.";
    v.en += " — above 50 mΩ.";
  } else if (b.vgs <= 5.800000001) {
    // The extra 1e-9 in the condition keeps a slider value of 5.8 with a rounding error inside the
    // limit.
    v.ok = true;
    v.ru += " — у самой границы.";
    v.en += " — right at the limit.";
  } else {
    v.ru += " — подходит, но это не наименьшее: не выше 5,8 В.";
    v.en += " — fits, but it is not the smallest: no higher than 5.8 V.";
  }
  return v;
}

PrVerdict checkLinEdge(PrCtx &ctx) {
  const MosBench &b = liveMos(ctx);
  if (b.dev != MmDev::logic)
    return {false, "Выберите на панели прибор «логический».", "Pick the \"logic-level\" device in the panel."};
  // The edge moves one for one with Vgs, so Vgs is held to 0.03 V around the value the task names.
  if (std::fabs(b.vgs - 3.3) > 0.03)
    return {false, "Vgs должно быть 3,3 В — верните ползунок.", "Vgs has to be 3.3 V — move the slider back."};
  if (b.load)
    return {false, "Выключите линию нагрузки: Vds задаётся ползунком.", "Turn the load line off: Vds is set by the slider."};
  const MmModel m = b.model();
  const MmRegion region = mmRegionN(m, b.vgs, b.vds);
  // Computed from the actual Vgs, not from 3.3: at 3.32 V the edge is 1.82 V.
  const double edge = b.vgs - m.vth;
  PrVerdict v;
  v.ru = "Vds " + n(2, true, b.vds) + " В, граница " + n(2, true, edge) + " В";
  v.en = "Vds " + n(2, false, b.vds) + " V, the edge is at " + n(2, false, edge) + " V";
  // The region test is needed beside the distance test: beyond the edge the difference is negative
  // and would pass the 0.2 V limit.
  if (region == MmRegion::linear && edge - b.vds <= 0.200000001) {
    v.ok = true;
    v.ru += " — линейный, у самой границы.";
    v.en += " — linear, right at the edge.";
  } else if (region == MmRegion::linear) {
    v.ru += " — линейный, но до границы больше 0,2 В.";
    v.en += " — linear, but more than 0.2 V from the edge.";
  } else {
    v.ru += " — точка не в линейном режиме.";
    v.en += " — the point is not in the linear region.";
  }
  return v;
}

}  // namespace

// The practicum's own MOSFET-mode tasks.
std::vector<PracticumTask> ownMosTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t;
    t.id = "pr_rds";
    t.stand = Stand::mosModes;
    t.exampleId = "mm_std33";
    t.titleRu = "Обычный МОП: Vgs для 50 мОм";
    t.titleEn = "A standard MOSFET: Vgs for 50 mΩ";
    t.section = "171.2";
    t.statementRu =
        "Обычный N-МОП (Vth 3 В, K 8 А/В²). Найдите наименьшее Vgs, при котором сопротивление канала 50 мОм или меньше: "
        "поставьте Vgs не выше 5,8 В.";
    t.statementEn =
        "A standard N-MOSFET (Vth 3 V, K 8 A/V²). Find the smallest Vgs that gives a channel resistance of 50 mΩ or "
        "less: set Vgs no higher than 5.8 V.";
    t.hints = {{"В линейном режиме при малом Vds Rси ≈ 1/(K·(Vgs − Vth)).",
                "In the linear region at a small Vds, Rds ≈ 1/(K·(Vgs − Vth))."},
               {"Чтобы увидеть Rси на панели, сдвиньте Vds к 0,05 В (ось 0,2 В) — точка уйдёт в линейный режим.",
                "To see Rds in the panel, move Vds to 0.05 V (the 0.2 V axis) so that the point goes into the linear "
                "region."}};
    t.explanationRu =
        "1/(K·(Vgs − Vth)) = 50 мОм при Vgs − Vth = 2,5 В, то есть Vgs ≈ 5,5 В; модель при Vds = 10 мВ ставит границу "
        "на 5,55 В (член Vds²/2). Поэтому Rси(вкл) обычных МОП дают при 10 В, а выводу 3,3 В нужен логический.";
    t.explanationEn =
        "1/(K·(Vgs − Vth)) = 50 mΩ at Vgs − Vth = 2.5 V, Vgs ≈ 5.5 V; the model at Vds = 10 mV puts the limit at 5.55 V "
        "(the Vds²/2 term). Hence datasheets give Rds(on) of standard parts at 10 V, and a 3.3 V pin needs a "
        "logic-level part.";
    // The task has no input fields, so the typed values are ignored and the bench alone decides.
    t.check = [](PrCtx &ctx, const PrValues &) { return checkRds(ctx); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t;
    t.id = "pr_lin_edge";
    t.stand = Stand::mosModes;
    t.exampleId = "mm_output";
    t.titleRu = "Режим по точке: граница линейного";
    t.titleEn = "Region by the point: the linear edge";
    t.section = "171.1";
    t.statementRu =
        "Логический N-МОП, Vgs = 3,3 В. Найдите границу линейного режима: поставьте Vds не дальше 0,2 В от неё, "
        "оставаясь в линейном режиме.";
    t.statementEn =
        "A logic-level N-MOSFET, Vgs = 3.3 V. Find the edge of the linear region: set Vds no further than 0.2 V from "
        "it while keeping the transistor in the linear region.";
    t.hints = {{"Граница — пунктир Vds = Vgs − Vth на графике; у логического прибора Vth = 1,5 В.",
                "The edge is the dashed line Vds = Vgs − Vth on the plot; the logic-level Vth is 1.5 V."},
               {"Под ползунками панель называет режим.", "The panel under the sliders names the region."}};
    t.explanationRu =
        "Граница — Vds = Vgs − Vth = 3,3 − 1,5 = 1,8 В. Левее канал ведёт себя как резистор, правее ток ≈ K/2·1,8²·(1 + "
        "λ·Vds) ≈ 33 А почти не зависит от Vds. Ключ работает далеко слева, на десятках милливольт.";
    t.explanationEn =
        "The edge is Vds = Vgs − Vth = 3.3 − 1.5 = 1.8 V; to its left the channel acts as a resistor, to its right the "
        "current ≈ K/2·1.8²·(1 + λ·Vds) ≈ 33 A barely depends on Vds; a switch works far to the left, at tens of "
        "millivolts.";
    // Starts at Vds = 6 V, far beyond the 1.8 V edge, so the task is not already solved when it
    // opens. The device and the load line are not set here; checkLinEdge tests them.
    t.setup = [](PrCtx &ctx) {
      MosBench &b = liveMos(ctx);
      b.vgs = 3.3;
      b.vds = 6;
    };
    t.check = [](PrCtx &ctx, const PrValues &) { return checkLinEdge(ctx); };
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
