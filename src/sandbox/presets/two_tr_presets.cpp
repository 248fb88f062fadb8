// The scope and generator settings of the two-transistor stand's examples.
#include <cmath>
#include <cstddef>

#include "sandbox/presets/scope_presets.h"

namespace sandbox {

namespace {

// Turns a V/div value into its index in kScopeVoltsPerDiv by a linear search; the first matching
// step wins. The argument has to be positive, because the match window is a fraction of it and a
// negative value would match nothing.
int vdivOf(double voltsPerDiv) {
  // Doubles are compared with a relative tolerance: 0.2 V/div accepts an entry within 2e-7 V, 5
  // V/div one within 5e-6 V.
  for (size_t i = 0; i < kScopeVoltsPerDiv.size(); ++i)
    if (std::fabs(kScopeVoltsPerDiv[i] - voltsPerDiv) <= voltsPerDiv * 1e-6) return static_cast<int>(i);
  // An unlisted step ends up here without a warning. The offsets in make still use the requested
  // V/div, so scale and offset could then disagree; rows should use steps from the table.
  return 6;
}

enum class Gen { none, triangle, sine };

// One line of the table below. Rows are filled by position, so swapping two numeric fields still
// compiles and silently changes the meaning of the rows already written.
struct Row {
  int probe1, probe2;
  double tdiv;  // s/div
  Gen gen;
  // Read by the triangle branch of make. The sine branch sets its own frequency and amplitude, so
  // editing these two in a sine row changes nothing.
  double freq, top;  // the triangle's frequency and its top, 0 … top
  double v1, off1;   // V/div, offset in divisions
  double v2, off2;
  // Reaches the scope through scopeHook; the preset's own level field stays at 1.65 for the whole
  // table.
  double level;
  bool ac;
  const char *ru;
  const char *en;
};

// Builds a preset in two parts: plain settings are stored at once, while the generator and channel
// settings wait in hooks that receive the live object. Gen::none assigns no genHook, so the
// multivibrator and PA8 rows leave the generator alone.
ScopePreset make(const Row &r) {
  ScopePreset p;
  p.probe1 = r.probe1;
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
  if (r.gen == Gen::triangle) {
    // The row is captured by value because r is bound to a temporary in the emplace call; a
    // reference would dangle once that statement ends.
    p.genHook = [r](SignalGen &g) {
      GenChannel &c = g.channels[0];
      c.on = true;
      c.wave = GenWave::ramp;
      // Equal rise and fall turn the ramp into a triangle.
      c.symmetry = 50;
      c.freq = r.freq;
      c.amp = r.top;
      // The amplitude is peak to peak, so half of it lifts the bottom to zero: top = 3 gives an
      // offset of 1.5 V and a sweep of 0…3 V.
      c.offset = r.top / 2;
    };
  } else if (r.gen == Gen::sine) {
    p.genHook = [](SignalGen &g) {
      GenChannel &c = g.channels[0];
      c.on = true;
      c.wave = GenWave::sine;
      c.freq = 1000;
      c.amp = 2;
      c.offset = 0;
    };
  }
  p.scopeHook = [r](Scope &s) {
    ScopeChannel &c1 = s.channels[0];
    ScopeChannel &c2 = s.channels[1];
    c1.vdiv = vdivOf(r.v1);
    // Divisions become volts here: −3 divisions at 1 V/div is −3 V, and −3.5 at 2 V/div on the
    // second channel is −7 V.
    c1.offset = r.off1 * r.v1;
    c2.vdiv = vdivOf(r.v2);
    c2.offset = r.off2 * r.v2;
    c1.ac = r.ac;
    c2.ac = r.ac;
    s.level = r.level;
  };
  p.ru = r.ru;
  p.en = r.en;
  return p;
}

}  // namespace

// Builds the table on the first call and returns the same const map afterwards; the function-local
// static makes that one-time construction thread-safe. The rows driven by the triangle go through
// heldStill, the sine and free-running ones do not.
const ScopePresetMap &twoTrPresets() {
  static const ScopePresetMap m = [] {
    ScopePresetMap t;
    const Gen tri = Gen::triangle, sine = Gen::sine, none = Gen::none;
    // A 50 Hz period is 20 ms, ten divisions at 2 ms. The trigger level of 1.3 V is the
    // two-junction threshold that the text describes.
    t.emplace("tt_darl",
              heldStill(make({200, 203, 2e-3, tri, 50, 3, 1, -3, 2, -3.5, 1.3, false,
                    "Вход — пила 0…3 В. Коллектор падает с 12 В, когда вход проходит ≈ 1,3 В (две Uбэ), и ниже ≈ 0,73 "
                    "В не уходит: VT2 не насыщается. «Один NPN» на панели: порог ≈ 0,6 В, спад плавный, зато внизу ≈ "
                    "0,17 В",
                    "The input is a 0…3 V triangle. The collector drops from 12 V as the input passes ≈ 1.3 V (two "
                    "Vbe) and never goes below ≈ 0.73 V: VT2 does not saturate. \"Single NPN\" in the panel: the "
                    "threshold is ≈ 0.6 V, the fall is gradual, but the bottom is ≈ 0.17 V"})));
    t.emplace("tt_darl_beta",
              heldStill(make({200, 203, 2e-3, tri, 50, 5, 1, -3, 2, -3.5, 1.3, false,
                    "Rб = 3,3 МОм: в базу идёт меньше 1,2 мкА, а пара всё равно открывается до ≈ 0,8 В на коллекторе. "
                    "При 2 В на входе Iк ≈ 8 мА при Iб ≈ 0,22 мкА — β ≈ 36 000 ≈ β². Один NPN с тем же Rб даёт лишь ≈ "
                    "0,3 мА",
                    "Rb = 3.3 MΩ: under 1.2 µA goes into the base, and the pair still turns on down to ≈ 0.8 V at the "
                    "collector. At a 2 V input Ic ≈ 8 mA with Ib ≈ 0.22 µA — β ≈ 36 000 ≈ β². A single NPN with the "
                    "same Rb passes only ≈ 0.3 mA"})));
    // The trigger level drops to 0.6 V because this pair has one base-emitter junction at its
    // input instead of two.
    t.emplace("tt_sziklai",
              heldStill(make({200, 203, 2e-3, tri, 50, 3, 1, -3, 2, -3.5, 0.6, false,
                    "Порог входа — один переход: Uбэ ≈ 0,62 В при 3 В на входе (у Дарлингтона — 1,33 В). Внизу "
                    "коллектор так же ≈ 0,73 В: это Uэб VT2 плюс Uкэ VT1. CH2 → B2: база PNP идёт вниз вместе с "
                    "коллектором VT1",
                    "The input threshold is a single junction: Vbe ≈ 0.62 V at a 3 V input (1.33 V for the "
                    "Darlington). At the bottom the collector is ≈ 0.73 V just the same: Veb of VT2 plus Vce of VT1. "
                    "CH2 → B2: the PNP base goes down with the VT1 collector"})));
    // Both channels share scale and offset, so equal currents draw overlapping traces and a gap
    // between them is the mirror's error.
    t.emplace("tt_mirror",
              heldStill(make({208, 209, 5e-3, tri, 20, 10, 0.2, -3, 0.2, -3, 0.4, false,
                    "Iout повторяет Iref: при 10 В на входе 0,93 мА → 0,98 мА (×1,06). Лишние проценты — эффект Эрли: "
                    "на VT2 ≈ 7,4 В, на VT1 — его 0,65 В. Rн 1 кОм — ×1,09, Rн 22 кОм — зеркало кончается",
                    "Iout follows Iref: at a 10 V input 0.93 mA → 0.98 mA (×1.06). The extra percent is the Early "
                    "effect: VT2 has ≈ 7.4 V across it, VT1 its 0.65 V. RL 1 kΩ gives ×1.09, RL 22 kΩ ends the "
                    "mirror"})));
    // Same numbers as tt_mirror, so the two pictures compare directly. The ceiling in the text is
    // 12 V / 22 kΩ ≈ 0.54 mA.
    t.emplace("tt_mirror_end",
              heldStill(make({208, 209, 5e-3, tri, 20, 10, 0.2, -3, 0.2, -3, 0.4, false,
                    "Rн = 22 кОм: больше ≈ 0,54 мА через него от 12 В не пройдёт — верх Iout срезан, VT2 насыщен (Uкэ "
                    "≈ 0,04 В). Пока Iref меньше, зеркало работает: при 5 В на входе ×1,007",
                    "RL = 22 kΩ: no more than ≈ 0.54 mA can pass through it from 12 V — the top of Iout is cut, VT2 "
                    "saturates (Vce ≈ 0.04 V). While Iref is smaller the mirror works: ×1.007 at a 5 V input"})));
    // AC coupling removes the 3.9 V collector level, hence the trigger at 0. Offsets of ±1.5
    // divisions at 0.5 V/div put the traces 1.5 V apart.
    t.emplace("tt_diff",
              make({204, 205, 0.5e-3, sine, 1000, 0, 0.5, 1.5, 0.5, -1.5, 0, true,
                    "Разностный сигнал 20 мВ (2 В через ÷100, по ±10 мВ на базы). На коллекторах по ≈ 1,9 В в "
                    "противофазе: K ≈ 94 на выход = Rк/(2·re). Входы закрытые (AC) — коллекторы стоят на ≈ 3,9 В",
                    "A 20 mV differential signal (2 V through ÷100, ±10 mV on the bases). Each collector swings ≈ 1.9 "
                    "V, in antiphase: K ≈ 94 per output = Rc/(2·re). The inputs are AC-coupled — the collectors sit "
                    "at ≈ 3.9 V"}));
    t.emplace("tt_diff_cm",
              make({204, 205, 0.5e-3, sine, 1000, 0, 0.5, 1.5, 0.5, -1.5, 0, true,
                    "Синфазный сигнал 2 В на обе базы: выходы в фазе, всего ≈ 1,2 В (K ≈ 0,6 = Rк/(2·Rхв)); КОСС ≈ 155 "
                    "(44 дБ). Хвост «источник тока» — K ≈ 0,001, КОСС ≈ 80 000 (98 дБ): выходы стоят",
                    "A 2 V common-mode signal on both bases: the outputs are in phase, only ≈ 1.2 V (K ≈ 0.6 = "
                    "Rc/(2·Rt)); CMRR ≈ 155 (44 dB). With a \"current source\" tail K ≈ 0.001, CMRR ≈ 80 000 (98 dB): "
                    "the outputs stand still"}));
    // The 4.5 V trigger level is half of the 9 V supply, in the middle of the collector swing.
    t.emplace("tt_astable",
              make({204, 205, 2e-3, none, 0, 0, 5, 0.5, 5, -3.5, 4.5, false,
                    "Два меандра в противофазе. R = 47 кОм, C = 100 нФ: модель даёт ≈ 149 Гц, формула 1/(1,38·R·C) — "
                    "154 Гц (−3 %: она не учитывает Uбэ и Uкэ нас.). Фронт коллектора скруглён — C заряжается через Rк",
                    "Two square waves in antiphase. R = 47 kΩ, C = 100 nF: the model gives ≈ 149 Hz, the formula "
                    "1/(1.38·R·C) gives 154 Hz (−3 %: it ignores Vbe and Vce(sat)). The collector rise is rounded — C "
                    "charges through Rc"}));
    // The level is negative because the base spends the off time below zero: −4 V lies on the slow
    // climb from −8.2 V to 0.6 V.
    t.emplace("tt_astable_base",
              make({207, 204, 2e-3, none, 0, 0, 5, 1, 5, -3.5, -4, false,
                    "CH1 — база VT2: когда открывается VT1, она прыгает вниз до ≈ −8,2 В (−Uпит + 0,8 В) и по "
                    "экспоненте через R ползёт к +9 В; на 0,6 В VT2 открывается. Пробой эмиттерного перехода в модели "
                    "не учтён",
                    "CH1 is the VT2 base: when VT1 turns on it jumps down to ≈ −8.2 V (−Vcc + 0.8 V) and creeps "
                    "exponentially through R towards +9 V; at 0.6 V VT2 turns on. Emitter junction breakdown is not "
                    "modelled"}));
    // 1.65 V is half of the 3.3 V swing of PA8, which CH1 shows.
    t.emplace("tt_high",
              make({210, 211, 0.5e-3, none, 0, 0, 2, -3, 5, -3, 1.65, false,
                    "PA8 = 3,3 В открывает VT1, тот тянет базу PNP вниз — на нагрузке ≈ 11,9 В, ток ≈ 119 мА. PA8 = 0 — "
                    "VT1 заперт, R3 держит базу PNP у +12 В, нагрузка обесточена. Логика прямая: 1 — включено",
                    "PA8 = 3.3 V turns VT1 on, it pulls the PNP base down — ≈ 11.9 V on the load, ≈ 119 mA. PA8 = 0 — "
                    "VT1 is off, R3 holds the PNP base at +12 V, the load is unpowered. The logic is direct: 1 means "
                    "on"}));
    t.emplace("tt_high_direct",
              make({210, 207, 0.5e-3, none, 0, 0, 2, -3, 5, -3, 1.65, false,
                    "Ошибка: база PNP прямо от PA8. CH2 — база стоит у ≈ 11,2 В (Uэб ≈ 0,78 В) при любом уровне "
                    "вывода, ток нагрузки ≈ 119 мА всегда. Закрыть PNP можно только почти +12 В на базе, а вывод даёт "
                    "3,3 В",
                    "Bug: the PNP base straight from PA8. CH2 — the base sits at ≈ 11.2 V (Veb ≈ 0.78 V) whatever the "
                    "pin level, the load current is ≈ 119 mA always. Only nearly +12 V on the base turns the PNP off, "
                    "and the pin gives 3.3 V"}));
    // At 1 V per 10 mA the 67 mA limit reads as 6.7 V, about 3.4 divisions at 2 V/div.
    t.emplace("tt_limit",
              heldStill(make({200, 212, 5e-3, tri, 20, 12, 5, -3, 2, -3, 6, false,
                    "Пила 0…12 В на нагрузку 47 Ом. Ток (CH2, 1 В = 10 мА) растёт, пока на Rизм 10 Ом не наберётся ≈ "
                    "0,65 В, и встаёт на ≈ 67 мА (расчёт 0,65/10 = 65 мА); остальное ложится на VT1: при 12 В на нём ≈ "
                    "4,9 В и ≈ 0,32 Вт",
                    "A 0…12 V triangle into a 47 Ω load. The current (CH2, 1 V = 10 mA) grows until ≈ 0.65 V builds "
                    "up across Rs = 10 Ω, then stays at ≈ 67 mA (estimate 0.65/10 = 65 mA); the rest falls across "
                    "VT1: ≈ 4.9 V and ≈ 0.32 W at 12 V"})));
    return t;
  }();
  return m;
}

}  // namespace sandbox
