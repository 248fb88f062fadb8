// The scope and generator settings of the amplifier stand's examples.
#include <cstddef>

#include "sandbox/presets/scope_presets.h"

namespace sandbox {

namespace {

// Turns a table of amplifier examples into scope presets, keyed by example id. Each row of numbers
// passes through make, which fixes the settings common to the rows and packs the row's own values
// into two hooks, one for the generator and one for the scope. Nothing touches a device while the
// map is built; the settings take effect when a preset's hooks are called. The map is built on the
// first request and shared by later callers.
int vdivOf(double voltsPerDiv) {
  // The match is by exact equality, so a row has to give a step that is in the table; a merely
  // close value counts as not found.
  for (size_t i = 0; i < kScopeVoltsPerDiv.size(); ++i)
    if (kScopeVoltsPerDiv[i] == voltsPerDiv) return static_cast<int>(i);
  // A value missing from the table gets index 6 instead of an error.
  return 6;
}

// Rows are filled by position, and nine doubles stand side by side from tdiv to level, so two
// swapped numbers still compile. Check the order here before adding or editing a row.
struct Row {
  int probe2;
  double tdiv;  // s/div
  double freq, vpp, offset;
  // The offset is in divisions so that a trace keeps its place on the screen when its scale
  // changes; make turns it into volts.
  double v1, off1;  // V/div, offset in divisions
  double v2, off2;
  double level;
  // Both texts must be non-null, because make builds std::string objects from them.
  const char *ru;
  const char *en;
};

ScopePreset make(const Row &r) {
  ScopePreset p;
  p.probe1 = 200;
  p.probe2 = r.probe2;
  p.ch2On = true;
  p.tdiv = tdivOf(r.tdiv);
  p.position = 0;
  p.trigSource = 0;
  p.rising = true;
  p.level = 1.65;
  p.mode = TrigMode::auto_;
  p.cursors = false;
  p.cursorA = 3;
  p.cursorB = 7;
  // The row is captured by value: the caller passes a temporary that is gone long before the hook
  // runs.
  p.genHook = [r](SignalGen &g) {
    GenChannel &c = g.channels[0];
    c.on = true;
    c.wave = GenWave::sine;
    c.freq = r.freq;
    c.amp = r.vpp;
    c.offset = r.offset;
  };
  p.scopeHook = [r](Scope &s) {
    ScopeChannel &c1 = s.channels[0];
    ScopeChannel &c2 = s.channels[1];
    c1.vdiv = vdivOf(r.v1);
    // Divisions times volts per division gives volts: tr_ce has 2 × 0.02 = 0.04 V here and −2 ×
    // 0.5 = −1 V on CH2.
    c1.offset = r.off1 * r.v1;
    c2.vdiv = vdivOf(r.v2);
    c2.offset = r.off2 * r.v2;
    // The row's level travels through this hook, while the preset's own level field is 1.65 for
    // every row.
    s.level = r.level;
    // Rows at 20 or 50 mV/div switch to averaging; a row at exactly 0.1 V/div, such as tr_ce_clip,
    // does not, and the hook then leaves the mode as it was.
    if (r.v1 < 0.1) s.acqMode = Acquire::average;
  };
  p.ru = r.ru;
  p.en = r.en;
  return p;
}

}  // namespace

const ScopePresetMap &trAmpPresets() {
  static const ScopePresetMap m = [] {
    ScopePresetMap t;
    // emplace keeps the first entry when an id repeats, so a second row with the same id would be
    // dropped silently.
    t.emplace("tr_ce",
              make({204, 200e-6, 1000, 0.6, 0, 0.02, 2, 0.5, -2, 0,
                    "Вход 60 мВ (генератор 0,6 Vpp через ÷10), выход ≈ 2,1 В: K ≈ −35 = −Rc/(re + Re1). Пик выхода — "
                    "против впадины входа: инверсия (фаза 180°)",
                    "Input 60 mV (generator 0.6 Vpp through ÷10), output ≈ 2.1 V: K ≈ −35 = −Rc/(re + Re1). The "
                    "output peak sits against the input trough: inversion (180° phase)"}));
    // The numbers equal those of tr_ce, so the lower gain shows as a smaller trace and not as a
    // change of scale.
    t.emplace("tr_ce_noce",
              make({204, 200e-6, 1000, 0.6, 0, 0.02, 2, 0.5, -2, 0,
                    "Без Ce весь Re = 477 Ом в обратной связи: K ≈ −Rc/(re + Re) ≈ −4,5 — в 8 раз меньше. Включите Ce "
                    "на панели — и сравните; заодно упадёт и THD",
                    "Without Ce all of Re = 477 Ω is in the feedback: K ≈ −Rc/(re + Re) ≈ −4.5 — eight times less. "
                    "Switch Ce on in the panel and compare; THD drops too"}));
    // CH2 sits at −2.25 × 2 = −4.5 V, which centres the 0 to 9 V range of the collector.
    t.emplace("tr_ce_clip",
              make({202, 200e-6, 1000, 3.0, 0, 0.1, 2, 2, -2.25, 0,
                    "CH2 — коллектор (DC). Вход 300 мВ хочет 11 В размаха: сверху срез у +9 В (транзистор заперт — "
                    "отсечка), снизу — у Ve + 0,2 В (насыщение). THD — больше 10 %",
                    "CH2 is the collector (DC). A 300 mV input wants an 11 V swing: the top is cut at +9 V (the "
                    "transistor is off — cutoff), the bottom at Ve + 0.2 V (saturation). THD is over 10 %"}));
    t.emplace("tr_ce_q",
              make({202, 200e-6, 1000, 1.5, 0, 0.05, 2, 1, -4, 0,
                    "R2 ≈ 10 кОм: ток покоя ≈ 2,7 мА, Uкэ ≈ 1,7 В — рабочая точка у насыщения, и срезается только "
                    "низ. Ручкой «Смещение» верните R2 к 6,8 кОм — синус выпрямится",
                    "R2 ≈ 10 kΩ: the quiescent current is ≈ 2.7 mA, Vce ≈ 1.7 V — the Q point sits near saturation, "
                    "and only the bottom is cut. Turn the Bias knob back to R2 = 6.8 kΩ — the sine straightens"}));
    t.emplace("tr_follower",
              make({204, 200e-6, 1000, 2.0, 0, 1, 2, 1, -2, 0,
                    "Выход повторяет вход: K ≈ 0,99, без инверсии. Нагрузка 1 кОм почти не меняет размах — Rвых ≈ 7 "
                    "Ом. Ampl 8 Vpp — увидите срез снизу: ток эмиттера кончается",
                    "The output follows the input: K ≈ 0.99, no inversion. A 1 kΩ load barely changes the swing — "
                    "Rout ≈ 7 Ω. Set Ampl to 8 Vpp to see the bottom cut: the emitter current runs out"}));
    t.emplace("tr_classb",
              make({204, 200e-6, 1000, 4.0, 0, 1, 2, 1, -2, 0,
                    "Класс B: пока |вход| < 0,6 В, оба транзистора заперты — выход стоит на нуле («ступенька»), THD ≈ "
                    "20 %. Уменьшите Ampl до 1 Vpp — от синуса останутся бугорки",
                    "Class B: while |input| < 0.6 V both transistors are off — the output sits at zero (the \"step\"), "
                    "THD ≈ 20 %. Bring Ampl down to 1 Vpp — only bumps of the sine remain"}));
    // Keep these numbers equal to the tr_classb row: the note asks the reader to compare the two.
    t.emplace("tr_classab",
              make({204, 200e-6, 1000, 4.0, 0, 1, 2, 1, -2, 0,
                    "Класс AB: диоды держат на базах 2 × 0,65 В, ток покоя ≈ 1 мА — ступеньки нет, THD — доли "
                    "процента. Переключите режим на «Класс B» и сравните",
                    "Class AB: the diodes hold 2 × 0.65 V across the bases, the quiescent current is ≈ 1 mA — no "
                    "step, THD is a fraction of a percent. Switch the mode to \"Class B\" and compare"}));
    t.emplace("tr_mos",
              make({204, 200e-6, 1000, 0.6, 0, 0.02, 2, 0.2, -2, 0,
                    "МОП с общим истоком: K = −gm·Rd ≈ −18 при Id ≈ 4 мА, инверсия как у ОЭ. Без Cs — K ≈ −3. Питание "
                    "5 В: затвор ниже порога 2 В — транзистор заперт",
                    "Common-source MOSFET: K = −gm·Rd ≈ −18 at Id ≈ 4 mA, inverting like the CE stage. Without Cs K ≈ "
                    "−3. A 5 V supply puts the gate below the 2 V threshold — the transistor is off"}));
    // The level of 1.2 V equals the sine's offset, so the trigger sits on its midline. One 20 ms
    // period takes four divisions at 5 ms/div.
    t.emplace("tr_schmitt",
              heldStill(make({204, 5e-3, 50, 2.0, 1.2, 1, -3.5, 2, 0.5, 1.2,
                    "Медленный синус 50 Гц → меандр: выход переключается при ≈ 1,1 В вверх и ≈ 0,85 В вниз "
                    "(гистерезис). МК считает фронты на PA0 — в терминале «f = 50 Hz»",
                    "A slow 50 Hz sine → a square wave: the output switches at ≈ 1.1 V going up and ≈ 0.85 V going "
                    "down (hysteresis). The MCU counts edges on PA0 — the terminal shows \"f = 50 Hz\""})));
    return t;
  }();
  return m;
}

}  // namespace sandbox
