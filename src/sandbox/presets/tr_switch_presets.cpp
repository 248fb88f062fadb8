// The twelve presets of the transistor-switch stand.
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "sandbox/presets/scope_presets.h"
#include "sandbox/presets/tr_switch_presets.h"

namespace sandbox {

namespace tr_switch_examples {

using tr_switch::TrBench;
using tr_switch::TrMode;

// Describes each transistor-switch example twice under one id: how the scope looks at it and how
// its circuit is set up. A single builder fills both maps on first use, taking the scope hook and
// the circuit from the same call so that the two halves stay paired. One accessor hands out the
// scope presets, and TrSwitchPreset::preset looks up the circuit half and applies it to a bench.
// The channel helpers at the top turn a short list of probes and scales into the hook stored in
// each preset.
void ch(Scope &scope, int channel, int probe, double voltsPerDiv, double offsetDiv) {
  // The channel is used as an index without a range check, so it must be 0 or 1 as in the lists
  // below; a negative number would become a huge index.
  ScopeChannel &c = scope.channels[size_t(channel)];
  c.on = true;
  c.probe = probe;
  // The index stays −1 when no table step matches the requested scale.
  c.vdiv = -1;
  // The match allows a relative error of one millionth, 5e-6 V at 5 V/div, so rounding in a
  // computed scale does no harm. A zero or negative scale matches nothing.
  for (size_t i = 0; i < kScopeVoltsPerDiv.size(); ++i)
    if (std::fabs(kScopeVoltsPerDiv[i] - voltsPerDiv) < voltsPerDiv * 1e-6) c.vdiv = int(i);
  // The offset is stored in volts: −3.5 divisions at 2 V/div become −7 V.
  c.offset = offsetDiv * voltsPerDiv;
}

std::function<void(Scope &)> channels(std::vector<Channel> list) {
  // The hook owns its list, so it outlives the caller's copy and can run any number of times with
  // the same result. Channels that are not in the list keep their settings.
  return [list = std::move(list)](Scope &scope) {
    for (const Channel &c : list) ch(scope, c.channel, c.probe, c.voltsPerDiv, c.offsetDiv);
  };
}

}  // namespace tr_switch_examples

namespace {

using tr_switch::TrBench;
using tr_switch::TrClamp;
using tr_switch::TrMode;
using tr_switch_examples::Channel;

ScopePreset preset(double tdiv, double position, int trigSource, bool rising, double level, TrigMode mode,
                   std::function<void(Scope &)> hook, const char *ru, const char *en) {
  ScopePreset p;
  // Probes 0 and 1 are only placeholders in the preset; the hook assigns the example's real probes
  // through ch.
  p.probe1 = 0;
  p.probe2 = 1;
  p.ch2On = true;
  // The scale is given in seconds per division and stored as a table index, −1 if the table lacks
  // it.
  p.tdiv = tdivOf(tdiv);
  p.position = position;
  p.trigSource = trigSource;
  p.rising = rising;
  p.level = level;
  p.mode = mode;
  p.cursors = false;
  p.cursorA = 3;
  p.cursorB = 7;
  p.scopeHook = std::move(hook);
  p.ru = ru;
  p.en = en;
  return p;
}

constexpr TrigMode kAuto = TrigMode::auto_;
constexpr TrigMode kNormal = TrigMode::normal;

// An example's circuit: its mode with the other settings at their defaults, then its own changes.
struct Setup {
  TrMode mode = TrMode::npnLed;
  // Empty when the example runs on the mode's defaults, so it has to be tested before it is
  // called.
  std::function<void(TrBench &)> change;
};

// The circuit and the scope hook that puts the channels on its probes.
struct Circuit {
  Setup setup;
  std::function<void(Scope &)> hook;
};

Circuit bench(TrMode mode, std::vector<Channel> list, std::function<void(TrBench &)> change = nullptr) {
  // Without a third argument the change is an empty function, not a call that does nothing.
  return {Setup{mode, std::move(change)}, tr_switch_examples::channels(std::move(list))};
}

// Both maps are keyed by the same example ids; put is what keeps them in step, so add examples
// through it.
struct Tables {
  ScopePresetMap presets;
  std::map<std::string, Setup, std::less<>> setups;
};

void put(Tables &all, const std::string &id, double tdiv, double position, int trigSource, bool rising, double level,
         TrigMode mode, Circuit c, const char *ru, const char *en) {
  // The circuit arrives by value, so its hook and its setup can be moved into different maps.
  // Assignment through [] means that a repeated id replaces the earlier example in both.
  all.presets[id] = preset(tdiv, position, trigSource, rising, level, mode, std::move(c.hook), ru, en);
  all.setups[id] = std::move(c.setup);
}

const Tables &tables() {
  // Built once, on the first call from either accessor, and kept until the program ends, so
  // references into it stay valid.
  static const Tables m = [] {
    Tables all;

    // Each entry is channel, probe, volts per division and offset in divisions. These lists are
    // shared between examples, so an edit moves the traces in every example that uses the list.
    const std::vector<Channel> base12{{0, 200, 1, 0.5}, {1, 201, 2, -3.5}};
    const std::vector<Channel> gate15{{0, 200, 1, 0.5}, {1, 201, 5, -3.5}};
    const std::vector<Channel> motor{{0, 202, 1, -0.5}, {1, 201, 5, -3.5}};
    // CH1 needs 5 V/div here because this gate swings up to 12 V.
    const std::vector<Channel> high{{0, 200, 5, 0}, {1, 201, 5, -3.5}};
    // The base never climbs past its ≈ 0.75 V shelf: the trigger level sits below it.
    put(all, "tr_npn_sat",
        5e-4, 0, 0, true, 0.35, kAuto, bench(TrMode::npnLed, base12),
        "CH1 — база: полка ≈ 0,75 В, выше не поднимается (переход Б-Э). CH2 — коллектор: ≈ 4 В (погасший светодиод "
        "держит часть 5 В) ↔ ≈ 0,05 В. На панели — «насыщение», P ≈ 1,4 мВт",
        "CH1 — base: a shelf at ≈ 0.75 V, it never goes higher (the B-E junction). CH2 — collector: ≈ 4 V (the dark "
        "LED holds part of the 5 V) ↔ ≈ 0.05 V. The panel says \"saturation\", P ≈ 1.4 mW");
    put(all, "tr_npn_active",
        5e-4, 0, 0, true, 0.35, kAuto, bench(TrMode::npnLed, base12, [](TrBench &b) { b.rb = 100e3; }),
        "Коллектор опускается только до ≈ 2,8 В: «активный режим», мощность ≈ 4 мВт против 1,4 мВт в насыщении при "
        "вдесятеро меньшем токе. Поднимите β на панели — ток вырастет: его задаёт β",
        "The collector only goes down to ≈ 2.8 V: \"active region\", ≈ 4 mW versus 1.4 mW saturated at a tenth of the "
        "current. Raise β on the panel — the current grows: β sets it");
    put(all, "tr_mos_logic", 5e-4, 0, 0, true, 1.65, kAuto, bench(TrMode::nmos, gate15),
                               "CH2 — сток: 12 В ↔ ≈ 0,03 В. Ключ «омический», средняя мощность ≈ 15 мВт: радиатор не "
                               "нужен",
                               "CH2 — drain: 12 V ↔ ≈ 0.03 V. The switch is \"ohmic\", the average power is ≈ 15 mW: "
                               "no heatsink needed");
    // Same time base, trigger and channels as tr_mos_logic; only the transistor type differs, so
    // the two drain levels compare directly.
    put(all, "tr_mos_std",
        5e-4, 0, 0, true, 1.65, kAuto, bench(TrMode::nmos, gate15, [](TrBench &b) { b.logicLevel = false; }),
        "Сток опускается лишь до ≈ 7,5 В: ключ «в насыщении» (полуоткрыт), на нём ≈ 1,4 Вт в среднем и Tj за 100 °C "
        "без радиатора. Переключите «логический» — сток уйдёт к нулю",
        "The drain only gets down to ≈ 7.5 V: the switch is \"in saturation\" (half-open), ≈ 1.4 W average and Tj over "
        "100 °C without a heatsink. Switch to \"logic-level\" — the drain goes to zero");
    // The position of 15 µs is three divisions at 5 µs/div.
    put(all, "tr_miller",
        5e-6, 15e-6, 0, true, 1.65, kAuto, bench(TrMode::nmos, gate15, [](TrBench &b) { b.rg = 10e3; }),
        "CH1 — затвор: подъём, «полка» ≈ 1,7 В, пока CH2 (сток) падает с 12 В, и снова подъём. Rз 10 кОм → 100 Ом на "
        "панели — плато сжимается в сотню раз",
        "CH1 — gate: a rise, a shelf at ≈ 1.7 V while CH2 (drain) falls from 12 V, then a rise again. Rg 10 kΩ → 100 Ω "
        "on the panel — the plateau shrinks a hundred times");
    // At 10 V/div with zero 3.8 divisions below the centre, the 70 V spike peaks 3.2 divisions
    // above it. The 135 µs avalanche spans 2.7 divisions.
    put(all, "tr_relay_bare",
        5e-5, 150e-6, 0, false, 1.65, kNormal,
        bench(TrMode::relay, {{0, 8, 2, 0.5}, {1, 201, 10, -3.8}}, [](TrBench &b) { b.clamp = TrClamp::none; }),
        "Запуск по спаду PA8. CH2 — сток: выброс до ≈ 70 В — лавина ключа держит его ≈ 135 мкс, пока ток катушки не "
        "кончится, затем звон катушки с ёмкостью стока. На панели — энергия лавины за каждое выключение",
        "Trigger on the PA8 fall. CH2 — drain: a spike up to ≈ 70 V — the switch avalanche holds it for ≈ 135 µs until "
        "the coil current is gone, then the coil rings with the drain capacitance. The panel shows the avalanche "
        "energy per switch-off");
    // The trigger source is CH2, the drain, unlike tr_relay_bare, which starts from CH1.
    put(all, "tr_relay_diode",
        // The drain rising through 6 V is the switch-off the note is about.
        5e-4, 1.5e-3, 1, true, 6, kNormal, bench(TrMode::relay, {{0, 202, 1, 0.5}, {1, 201, 5, -3.5}}),
        "CH1 — ток катушки (×100 Ом): после выключения спадает экспонентой ≈ 0,7 мс. CH2 — сток: только 12,7 В. "
        "Выберите «стабилитрон 24 В» — выброс 37 В, спад вчетверо быстрее",
        "CH1 — coil current (×100 Ω): after switch-off it decays exponentially, ≈ 0.7 ms. CH2 — drain: only 12.7 V. "
        "Pick \"24 V zener\" — a 37 V spike, a four times faster decay");
    // Triggers on CH2 as the drain falls through 6 V, half of the 12 V supply, which is the moment
    // the switch turns on.
    put(all, "tr_motor_1k", 2e-4, 0, 1, false, 6, kAuto, bench(TrMode::motor, motor),
                              "CH1 — ток мотора (×1 Ом): пила; первые ~0,3 с мотор разгоняется. Запишите P на панели и "
                              "откройте пример на 10 кГц",
                              "CH1 — motor current (×1 Ω): a sawtooth; for the first ~0.3 s the motor spins up. Note P "
                              "on the panel and open the 10 kHz example");
    // The time base is ten times faster than in tr_motor_1k, so a period again takes five
    // divisions and the current shapes can be compared.
    put(all, "tr_motor_10k", 2e-5, 0, 1, false, 6, kAuto, bench(TrMode::motor, motor),
                               "Ток почти ровный, но мощность ключа выше, чем на 1 кГц: каждый фронт стока длится "
                               "единицы мкс (Rз 1 кОм). Поставьте Rз 100 Ом — потери упадут",
                               "The current is almost flat, but the switch power is higher than at 1 kHz: every drain "
                               "edge takes microseconds (Rg 1 kΩ). Set Rg to 100 Ω — the losses drop");
    put(all, "tr_high_npn", 5e-4, 0, 0, true, 1.65, kAuto, bench(TrMode::highSide, high),
                              "CH1 — затвор P-МОП: 12 В (закрыт) ↔ ≈ 0,04 В (открыт). CH2 — выход: 0 ↔ 12 В. "
                              "Закрывается медленнее: затвор заряжает подтяжка 10 кОм",
                              "CH1 — P-MOSFET gate: 12 V (off) ↔ ≈ 0.04 V (on). CH2 — output: 0 ↔ 12 V. It turns off "
                              "slower: the 10 kΩ pull-up charges the gate");
    // The 1.65 V level still works with the driver off, since it lies inside the 0.2 to 3.4 V gate
    // swing.
    put(all, "tr_high_direct",
        5e-4, 0, 0, true, 1.65, kAuto, bench(TrMode::highSide, high, [](TrBench &b) { b.npnDriver = false; }),
        "Затвор ходит ≈ 0,2 ↔ 3,4 В, а выход всё время 12 В: Vgs ≈ −11,8 или −8,6 В — открыт в обоих случаях. Включите "
        "«NPN-драйвер» на панели",
        "The gate swings ≈ 0.2 ↔ 3.4 V, and the output stays at 12 V: Vgs ≈ −11.8 or −8.6 V — on either way. Turn on \"NPN "
        "driver\" on the panel");
    put(all, "tr_od_shift",
        1e-5, 0, 0, true, 1.65, kAuto, bench(TrMode::openDrain, {{0, 8, 2, 0.5}, {1, 201, 2, -3.5}}),
        "CH1 — PA8 (3,3 В), CH2 — выход (5 В, инверсия). Подъём выхода ≈ 2,5 мкс (10–90 %), спад — доли мкс. Подтяжка 1 "
        "кОм — быстрее, но 5 мА в открытом ключе; 100 кОм — фронт 25 мкс",
        "CH1 — PA8 (3.3 V), CH2 — output (5 V, inverted). The output rise is ≈ 2.5 µs (10–90 %), the fall a fraction of "
        "a µs. A 1 kΩ pull-up is faster but costs 5 mA while on; 100 kΩ gives a 25 µs edge");
    return all;
  }();
  return m;
}

}  // namespace

// The reference points into the shared static tables, so callers may keep it.
const ScopePresetMap &trSwitchPresets() { return tables().presets; }

void TrSwitchPreset::preset(TrBench &bench, const std::optional<std::string> &id) {
  if (!id) return;
  const auto &setups = tables().setups;
  auto it = setups.find(*id);
  // A missing or unknown id returns before the bench is touched, so changed() is not called
  // either.
  if (it == setups.end()) return;
  // The order matters: selecting the mode restores the defaults, so the example's own changes must
  // follow or they would be lost. For tr_miller this selects nmos first, then sets rg to 10 kΩ.
  bench.select(it->second.mode);
  if (it->second.change) it->second.change(bench);
  // Called last, once the mode and the values are both in place.
  bench.changed();
}

}  // namespace sandbox
