/*
 * Holds the ready-made states of the MOSFET bench and puts a chosen one in place. Each table entry
 * pairs a small function that changes the bench with a Russian and an English note. A setup writes
 * only the fields its example cares about, so it relies on the bench having just been returned to
 * its defaults. MosBenchPreset::preset keeps that order: it finds the id, resets the bench, then
 * runs the setup.
 */
#include "sandbox/presets/mos_modes_presets.h"

namespace sandbox {

using mos_modes::MmDev;
using mos_modes::MmView;
using mos_modes::MosBench;

// Built once on the first call. The entries are brace-initialised, so their parts must follow the
// field order of MosPreset: the function, the Russian note, the English note.
const MosPresetMap &mosModesSetups() {
  static const MosPresetMap m = [] {
    MosPresetMap t;
    // The overdrive is 2.5 − 1.5 = 1 V and Vds = 6 V is well above it, which is what puts the
    // point in saturation. The factor 1.06 is 1 + λVds with λ = 0.01.
    t["mm_output"] = {[](MosBench &b) {
                        b.vgs = 2.5;
                        b.vds = 6;
                      },
                      "Насыщение: Id = K/2·(Vgs − Vth)²·(1 + λVds) = 10 · 1² · 1,06 ≈ 10,6 А и почти не зависит от Vds "
                      "— источник тока (171.1). Уведите Vds левее пунктира — линейный режим; Vgs ниже 1,5 В — отсечка",
                      "Saturation: Id = K/2·(Vgs − Vth)²·(1 + λVds) = 10 · 1² · 1.06 ≈ 10.6 A and barely depends on "
                      "Vds — a current source (171.1). Move Vds left of the dashed line — the linear region; Vgs below "
                      "1.5 V — cutoff"};
    // With Vds far below the 1.8 V overdrive the current is K·((Vgs − Vth)·Vds − Vds²/2) = 20 ·
    // (0.09 − 0.00125) ≈ 1.78 A.
    t["mm_linear"] = {[](MosBench &b) {
                        b.vgs = 3.3;
                        b.vds = 0.05;
                        // Narrows the axis to suit a Vds of 0.05; on a scale of several volts the
                        // point would stick to zero.
                        b.axis = 0.2;
                      },
                      "Ключ открыт — линейный (омический) режим: Vds = 50 мВ, Id ≈ 1,78 А, Rds = Vds/Id ≈ 28 мОм ≈ "
                      "1/(K·(Vgs − Vth)) = 1/(20 · 1,8). Это резистор, который задаёт затвор (171.2)",
                      "The switch is on — the linear (ohmic) region: Vds = 50 mV, Id ≈ 1.78 A, Rds = Vds/Id ≈ 28 mΩ ≈ "
                      "1/(K·(Vgs − Vth)) = 1/(20 · 1.8). A resistor set by the gate (171.2)"};
    // This example varies Vgs, hence the transfer view. The 34 A in the note is 10 · 1.8² · 1.05,
    // the factor 1.05 coming from Vds = 5.
    t["mm_threshold"] = {[](MosBench &b) {
                           b.view = MmView::transfer;
                           b.vgs = 1.5;
                           b.vds = 5;
                         },
                         "Vgs = Vth = 1,5 В: ток всего 250 мкА — так порог и определяют в паспорте (171.3). Ниже порога "
                         "ток падает в 10 раз на каждые ≈ 89 мВ, при 3,3 В — уже ≈ 34 А",
                         "Vgs = Vth = 1.5 V: only 250 µA flows — that is how a datasheet defines the threshold (171.3). "
                         "Below it the current drops tenfold every ≈ 89 mV; at 3.3 V it is already ≈ 34 A"};
    // The factor of 15 has two sources: the overdrive is 0.3 V instead of 1.8 V, six times less,
    // and the quoted currents correspond to K ≈ 8 instead of 20, another 2.5 times.
    t["mm_std33"] = {[](MosBench &b) {
                       b.dev = MmDev::std;
                       b.vgs = 3.3;
                       b.vds = 5;
                     },
                     "Обычный МОП (Vth = 3 В) от вывода 3,3 В: в насыщении всего ≈ 0,38 А, Rds ≈ 0,42 Ом — в 15 раз "
                     "больше, чем у логического (≈ 28 мОм). Таблица Rds — на панели",
                     "A standard MOSFET (Vth = 3 V) from a 3.3 V pin: only ≈ 0.38 A in saturation, Rds ≈ 0.42 Ω — 15 "
                     "times the logic-level one (≈ 28 mΩ). The Rds table is in the panel"};
    // vds is not set because the load line fixes it: 12 V − 12 Ω · 0.39 A ≈ 7.4 V, which also
    // gives the 2.8 W.
    t["mm_load"] = {[](MosBench &b) {
                      b.dev = MmDev::std;
                      b.vgs = 3.3;
                      b.load = true;
                    },
                    "Линия нагрузки 12 Ом от 12 В. Обычный МОП при 3,3 В на затворе — в насыщении: Id ≈ 0,39 А, Vds ≈ "
                    "7,4 В, на транзисторе ≈ 2,8 Вт. Поставьте Vgs = 10 В — точка уйдёт в линейный режим: Vds ≈ 18 мВ, "
                    "≈ 18 мВт",
                    "A 12 Ω load line from 12 V. A standard MOSFET with 3.3 V on the gate is in saturation: Id ≈ 0.39 A, "
                    "Vds ≈ 7.4 V, ≈ 2.8 W in the transistor. Set Vgs = 10 V — the point moves into the linear region: "
                    "Vds ≈ 18 mV, ≈ 18 mW"};
    // From −0.5 to −0.7 V the diode current grows about 170 times, one decade per 89 mV, the same
    // slope as below the threshold.
    t["mm_diode"] = {[](MosBench &b) {
                       b.vgs = 0;
                       b.vds = -0.7;
                       b.axis = 3;
                       // Set in this setup alone, the one that enters a negative Vds.
                       b.showRev = true;
                     },
                     "Vds < 0, затвор 0 В: канал закрыт, но ток идёт через паразитный диод — при −0,7 В уже ≈ 0,69 А, "
                     "при −0,5 В — ≈ 4 мА (171.6). Поднимите Vgs выше порога — ток пойдёт по открытому каналу в "
                     "обратную сторону",
                     "Vds < 0, gate at 0 V: the channel is off, but current flows through the body diode — ≈ 0.69 A at "
                     "−0.7 V, ≈ 4 mA at −0.5 V (171.6). Raise Vgs above the threshold — the current flows backwards "
                     "through the open channel"};
    // Voltages of the P-channel device are entered as magnitudes: 3 and 6 here stand for the −3 V
    // and −6 V of the note.
    t["mm_pmos"] = {[](MosBench &b) {
                      b.dev = MmDev::p;
                      b.vgs = 3;
                      b.vds = 6;
                    },
                    "P-канал — те же кривые с минусом: Vgs = −3 В, Vds = −6 В, порог −2 В, Id = −K/2·(|Vgs| − 2)²·(1 + "
                    "λ|Vds|) ≈ −5,3 А. Ток вытекает из стока — исток у P-МОП к плюсу",
                    "P-channel — the same curves with a minus: Vgs = −3 V, Vds = −6 V, threshold −2 V, Id = −K/2·(|Vgs| "
                    "− 2)²·(1 + λ|Vds|) ≈ −5.3 A. The current flows out of the drain — a P-MOSFET source goes to the "
                    "plus"};
    // The view is the one thing changed, so the rest of this example is the bench's defaults.
    t["mm_reverse"] = {[](MosBench &b) { b.view = MmView::guard; },
                       "P-МОП в плюсе: сначала ток идёт через паразитный диод, исток поднимается, Vgs ≈ −12 В — канал "
                       "открыт в обратную сторону. Падение ≈ 10 мВ и ≈ 10 мВт против ≈ 0,71 В и ≈ 0,67 Вт у диода. "
                       "Переверните аккумулятор — ток ноль (172.2, 171.6)",
                       "A P-MOSFET in the plus line: at first the current goes through the body diode, the source "
                       "rises, Vgs ≈ −12 V — the channel opens backwards. A ≈ 10 mV drop and ≈ 10 mW versus ≈ 0.71 V and "
                       "≈ 0.67 W for a diode. Reverse the battery — zero current (172.2, 171.6)"};
    return t;
  }();
  return m;
}

// An empty optional and an unknown id both return before defaults(), so the user's current
// settings survive.
void MosBenchPreset::preset(MosBench &bench, const std::optional<std::string> &id) {
  if (!id) return;
  auto it = mosModesSetups().find(*id);
  if (it == mosModesSetups().end()) return;
  // Has to come before the setup: otherwise a field such as axis or showRev, written by the
  // previous example, would stay in force for one that does not mention it.
  bench.defaults();
  it->second.setup(bench);
}

}  // namespace sandbox
