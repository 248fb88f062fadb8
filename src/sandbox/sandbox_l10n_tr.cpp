// The texts of the transistor benches.
#include <string>

#include "analog/mos_modes.h"
#include "analog/tr_amp.h"
#include "analog/tr_switch.h"
#include "analog/two_tr.h"
#include "board/stand.h"
#include "sandbox/sandbox_l10n_ext.h"

using sandbox::mos_modes::MmDev;
using sandbox::mos_modes::MmRegion;
using sandbox::mos_modes::MmView;
using sandbox::TrAmpMode;
using sandbox::TrAmpRegion;
using sandbox::tr_switch::TrMode;
using sandbox::tr_switch::TrRegion;
using sandbox::TwoTrMode;

// --- Transistor amplifier ---
std::string SandboxTrAmpL10n::trAmpName() const { return t_.standName(sandbox::Stand::trAmp); }
// The name and hint are not literals in this file: they are looked up by the Stand value, so a
// change there reaches this bench without an edit here.
std::string SandboxTrAmpL10n::trAmpHint() const { return t_.standHint(sandbox::Stand::trAmp); }
// The switch has no default on purpose of the language check: compilers that warn about unhandled
// enumerators can then point at a mode added to the enum but not given a title.
std::string SandboxTrAmpL10n::trModeTitle(TrAmpMode m) const {
  switch (m) {
    case TrAmpMode::ce: return t_.s("Общий эмиттер: делитель смещения, Rc, Re, Ce", "Common emitter: bias divider, Rc, Re, Ce");
    case TrAmpMode::follower: return t_.s("Эмиттерный повторитель (общий коллектор)", "Emitter follower (common collector)");
    case TrAmpMode::classB: return t_.s("Двухтактный класс B: NPN + PNP, ±питание", "Push-pull class B: NPN + PNP, ± supply");
    case TrAmpMode::classAB: return t_.s("Класс AB: смещение двумя диодами", "Class AB: two-diode bias");
    case TrAmpMode::mosfet: return t_.s("МОП-транзистор с общим истоком", "Common-source MOSFET");
    case TrAmpMode::schmitt: return t_.s("Триггер Шмитта на двух транзисторах", "Two-transistor Schmitt trigger");
  }
  // Reached when m holds none of the values listed above, for example after a cast from a stored
  // number. The caller gets an empty string and no error.
  return {};
}
// Covers the same six modes as trModeTitle; a mode missing from one switch shows a blank in that
// place while the other text still appears.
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
// Translates one state into two vocabularies. For a MOSFET, "saturation" is the amplifying region,
// whereas for a bipolar transistor it is the fully-on one. So active with mosfet = true gives
// "saturation (amplifying)", and saturation with mosfet = true gives "linear (triode)". Swapping
// the two branches would name the opposite state, with both words still looking plausible.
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

// --- Transistor switch ---
std::string SandboxTrSwitchL10n::trSwitchName() const { return t_.standName(sandbox::Stand::trSwitch); }
std::string SandboxTrSwitchL10n::trSwitchHint() const { return t_.standHint(sandbox::Stand::trSwitch); }
// The labels carry the supply and load as typed text. A 12 Ω lamp at 12 V, for example, means
// about 1 A through the switch once it is hot and fully on.
std::string SandboxTrSwitchL10n::trMode(TrMode m) const {
  switch (m) {
    case TrMode::npnLed: return t_.s("NPN + светодиод (5 В)", "NPN + LED (5 V)");
    case TrMode::nmos: return t_.s("N-МОП + лампа 12 Ом (12 В)", "N-MOSFET + 12 Ω lamp (12 V)");
    case TrMode::relay: return t_.s("Реле: индуктивная нагрузка", "Relay: an inductive load");
    case TrMode::motor: return t_.s("Мотор с ШИМ", "PWM motor");
    case TrMode::highSide: return t_.s("Ключ на «плюс»: P-МОП", "High-side: P-MOSFET");
    case TrMode::openDrain: return t_.s("Открытый сток: 3,3 → 5 В", "Open drain: 3.3 → 5 V");
  }
  return {};
}
// One explanation per circuit, returned as a single unbroken string. The numbers in the notes are
// literals, so they do not follow the controls on the panel.
std::string SandboxTrSwitchL10n::trModeNote(TrMode m) const {
  switch (m) {
    // Worked through: a 10 mA load asks for Ib ≈ 1 mA by the rule of ten, so Rb ≈ 2.6 V / 1 mA =
    // 2.6 kΩ. With β = 100 that base current could carry 100 mA, which is the margin the note
    // speaks of.
    case TrMode::npnLed:
      return t_.s("Iб = (3,3 − 0,7) / Rб. Насыщение — когда β·Iб больше тока, который пропустит нагрузка; тогда Vкэ ≈ 0,05–0,2 В. Правило: Iб ≈ Iк / 10, с запасом на разброс β",
                  "Ib = (3.3 − 0.7) / Rb. Saturation is when β·Ib exceeds what the load lets through; then Vce ≈ 0.05–0.2 V. Rule of thumb: Ib ≈ Ic / 10, leaving margin for the β spread");
    // The difference is in the overdrive: 3.3 − 1.5 = 1.8 V for the logic-level part against 3.3 −
    // 3 = 0.3 V for the standard one, six times less channel drive from the same pin.
    case TrMode::nmos:
      return t_.s("Vgs = 3,3 В. «Логический» МОП (Vth ≈ 1,5 В) открыт полностью; обычный (Vth ≈ 3 В, Rds(on) указан при 10 В) — полуоткрыт и греется. Rз с ёмкостями затвора задают фронты и плато Миллера",
                  "Vgs = 3.3 V. A logic-level MOSFET (Vth ≈ 1.5 V) is fully on; a standard one (Vth ≈ 3 V, Rds(on) given at 10 V) is half-open and heats. Rg with the gate capacitances sets the edges and the Miller plateau");
    // The 37 V figure is a sum: 24 V of the zener plus about 13 V, which fits a 12 V supply and
    // one diode drop. A higher clamp voltage opposes the coil current more strongly, and that is
    // why the decay is faster than with a bare diode.
    case TrMode::relay:
      return t_.s("Без диода выброс ограничивает только лавинный пробой ключа ≈ 70 В (МОП класса 60 В выдерживает лавину ограниченной энергии; у биполярного пробой К-Э разрушителен). Диод — медленный спад τ = L/R; диод + стабилитрон 24 В — сток до 37 В, спад быстрее",
                  "Without a diode only the switch avalanche breakdown ≈ 70 V limits the spike (a 60 V class MOSFET survives avalanche of limited energy; for a bipolar transistor C-E breakdown is destructive). A diode gives a slow decay τ = L/R; diode + 24 V zener — drain up to 37 V, faster decay");
    // Loss per edge is roughly fixed by the gate resistor, so the total grows in proportion to
    // frequency: twice the PWM frequency gives twice the switching loss.
    case TrMode::motor:
      return t_.s("Диод на обмотке обязателен: между импульсами ШИМ ток мотора идёт через него. Медленный фронт (Rз 1 кОм) × частота ШИМ = потери переключения",
                  "The diode across the winding is a must: between PWM pulses the motor current flows through it. A slow edge (Rg 1 kΩ) × PWM frequency = switching losses");
    // With the source at +12 V, a gate at 3.3 V still leaves Vgs = −8.7 V, far beyond the
    // threshold, so a high level from the pin cannot close the switch.
    case TrMode::highSide:
      return t_.s("Чтобы закрыть P-МОП, затвор надо поднять до истока (+12 В); вывод МК даёт максимум 3,3 В, а 12 В на нём сожгут защитные диоды. NPN-драйвер тянет затвор к нулю, подтяжка 10 кОм — к +12 В",
                  "To turn a P-MOSFET off its gate must go up to the source (+12 V); the MCU pin gives 3.3 V at most, and 12 V on it would burn the clamp diodes. The NPN driver pulls the gate to zero, a 10 kΩ pull-up takes it to +12 V");
    // The trade-off in numbers: a 10 kΩ pull-up to 5 V costs 0.5 mA while the switch is on, a 1 kΩ
    // one costs 5 mA but charges the same line capacitance ten times faster.
    case TrMode::openDrain:
      return t_.s("Ключ только тянет вниз, вверх — резистор к 5 В; выход инвертирован. Меньше подтяжка — быстрее подъём, но больше ток в открытом ключе. STM32 умеет и сам: выход open-drain на 5-вольт-толерантном (FT) выводе с подтяжкой к 5 В",
                  "The switch only pulls down, a resistor to 5 V pulls up; the output is inverted. A smaller pull-up rises faster but costs more current while on. An STM32 can do it alone: an open-drain output on a 5 V tolerant (FT) pin with a pull-up to 5 V");
  }
  return {};
}
// The flag has the opposite sense to the one in trAmpRegion: true means the bipolar circuit here,
// while there true means the MOSFET. The word "saturation" moves again: it is the on state of the
// NPN and the half-open state of the MOSFET.
std::string SandboxTrSwitchL10n::trRegion(TrRegion r, bool bipolar) const {
  switch (r) {
    case TrRegion::off: return t_.s("отсечка", "cutoff");
    case TrRegion::linear:
      return bipolar ? t_.s("активный", "active") : t_.s("насыщение (полуоткрыт)", "saturation (half-open)");
    // For a bipolar switch this is the wanted state with a low Vce; the MOSFET counterpart is the
    // ohmic region, where the channel behaves as a small resistor.
    case TrRegion::on: return bipolar ? t_.s("насыщение", "saturation") : t_.s("омическая (открыт)", "ohmic (fully on)");
    // Named alike for both transistor types, so bipolar is not consulted here or for the cutoff
    // state.
    case TrRegion::avalanche: return t_.s("лавина", "avalanche");
  }
  return {};
}

// --- Two transistors ---
std::string SandboxTwoTrL10n::twoTrName() const { return t_.standName(sandbox::Stand::twoTr); }
std::string SandboxTwoTrL10n::twoTrHint() const { return t_.standHint(sandbox::Stand::twoTr); }
// Seven modes, repeated in ttModeShort and in ttModeAbout; the latter is defined further down,
// after the MOSFET texts, and is easy to miss when a mode is added.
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
// Used where the title would be too long: "Darlington" instead of "Darlington pair: NPN + NPN".
// The wording is independent of the title and has to be kept in step by hand.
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
std::string SandboxTwoTrL10n::ttAtInput(std::string_view volts) const {
  // A string_view cannot be joined to a literal with +, and it need not end in a null, so it is
  // copied into a std::string first. For "2 V" the English form is "at an input of 2 V"; an empty
  // argument leaves the phrase with a trailing space.
  return t_.s("при входе " + std::string(volts), "at an input of " + std::string(volts));
}

// --- MOSFET modes ---
std::string SandboxMosModesL10n::mmName() const { return t_.standName(sandbox::Stand::mosModes); }
std::string SandboxMosModesL10n::mmHint() const { return t_.standHint(sandbox::Stand::mosModes); }
// The view names are adjectives or short nouns that read as tab labels. An unlisted value gives an
// empty label.
std::string SandboxMosModesL10n::mmViewShort(MmView v) const {
  switch (v) {
    case MmView::output: return t_.s("Выходные", "Output");
    case MmView::transfer: return t_.s("Передаточная", "Transfer");
    case MmView::guard: return t_.s("Переполюсовка", "Reverse polarity");
  }
  return {};
}
// Vth and K are typed into the titles in both languages, so they must be changed together with the
// device parameters. By Rds = 1/(K·(Vgs − Vth)), at Vgs = 3.3 V the logic-level part comes to
// about 28 mΩ and the standard one to about 417 mΩ; at 10 V they come to about 5.9 and 18 mΩ.
std::string SandboxMosModesL10n::mmDevTitle(MmDev d) const {
  switch (d) {
    case MmDev::logic: return t_.s("N-МОП логического уровня: Vth 1,5 В, K 20 А/В²", "Logic-level N-MOSFET: Vth 1.5 V, K 20 A/V²");
    case MmDev::std: return t_.s("Обычный N-МОП (затвор на 10 В): Vth 3 В, K 8 А/В²", "Standard N-MOSFET (10 V gate): Vth 3 V, K 8 A/V²");
    // The threshold carries its minus sign while K stays positive. At Vgs = −10 V the overdrive is
    // 8 V in magnitude, so Rds = 1/(10·8) = 12.5 mΩ.
    case MmDev::p:
      return t_.s("P-МОП: Vth −2 В, K 10 А/В²; все напряжения и ток — с минусом",
                  "P-MOSFET: Vth −2 V, K 10 A/V²; all voltages and the current are negative");
  }
  return {};
}
std::string SandboxMosModesL10n::mmDevShort(MmDev d) const {
  switch (d) {
    case MmDev::logic: return t_.s("N логический", "N logic-level");
    case MmDev::std: return t_.s("N обычный", "N standard");
    case MmDev::p: return t_.s("P-канал", "P-channel");
  }
  return {};
}
// Explains why each two-transistor circuit behaves as it does, with the estimate a reader can
// check against the traces. The texts share figures with the bench's scope presets, such as the
// 0.65 V limiter threshold, so a change in one place needs a look at the other.
std::string SandboxTwoTrL10n::ttModeAbout(TwoTrMode m) const {
  switch (m) {
    // With β = 200 the product is 40 000, close to the 36 000 quoted in the high-value base
    // resistor example. The drop left on the open switch is a full Vbe of VT2 plus a small Vce of
    // VT1, about 0.73 V in the presets.
    case TwoTrMode::darlington:
      return t_.s("Эмиттер VT1 питает базу VT2: усиления перемножаются (β ≈ β²), но и переходов Б-Э два — Uбэ ≈ 1,3 В. VT1 не даёт VT2 насытиться: на открытом ключе остаётся Uбэ2 + Uкэ1",
                  "The VT1 emitter feeds the VT2 base: the gains multiply (β ≈ β²), but there are two B-E junctions too — Vbe ≈ 1.3 V. VT1 keeps VT2 out of saturation: an on switch still drops Vbe2 + Vce1");
    // The single input junction is what separates this pair from the Darlington. The shallow
    // saturation has the same cause: VT1 has to carry VT2's base current, so the output cannot
    // fall below Veb of VT2 plus Vce of VT1.
    case TwoTrMode::sziklai:
      return t_.s("VT1 (NPN) задаёт ток базы VT2 (PNP): β ≈ β², а на входе один переход Б-Э — Uбэ ≈ 0,6 В. Насыщается так же неглубоко, как Дарлингтон",
                  "VT1 (NPN) sets the base current of VT2 (PNP): β ≈ β², yet the input has a single B-E junction — Vbe ≈ 0.6 V. It saturates as shallowly as a Darlington");
    // The Early effect in numbers: with VA = 100 V, Vce2 = 7.4 V and Vce1 = 0.65 V, the ratio is
    // 1.074/1.0065 ≈ 1.067. The two base currents taken from Iref cost about 2/β = 1 %, which
    // leaves the ×1.06 quoted in the mirror preset.
    case TwoTrMode::mirror:
      return t_.s("VT1 включён диодом: ток через Rref задаёт на базах Uбэ, VT2 с той же Uбэ даёт тот же ток в нагрузку. Чем выше Uкэ2, тем чуть больше ток (эффект Эрли); слишком большой Rн — VT2 насыщается, зеркало кончается",
                  "VT1 is diode-connected: the current through Rref sets Vbe on both bases, and VT2 with the same Vbe passes the same current into the load. The higher Vce2, the slightly larger the current (Early effect); too large an RL saturates VT2 and the mirror ends");
    // A difference at the bases steers the fixed tail current, while a common shift can act only
    // by changing the tail current itself. With the resistor tail, CMRR ≈ Rt/re: 8.2 kΩ and a
    // ratio of 155 imply re ≈ 53 Ω, or about 0.5 mA in each transistor.
    case TwoTrMode::diffPair:
      return t_.s("Общий ток хвоста делится между VT1 и VT2 по разности баз: разностный сигнал усиливается, на C1 и C2 — в противофазе. Синфазный почти не меняет токи — его подавляет хвост, источник тока — намного сильнее резистора",
                  "The common tail current splits between VT1 and VT2 by the base difference: a differential signal is amplified, C1 and C2 in antiphase. A common-mode signal barely changes the currents — the tail rejects it, a current source far better than a resistor");
    // The 0.69 is ln 2: the base starts near −Vcc and heads for +Vcc, so zero is halfway. For 47
    // kΩ and 100 nF a half lasts about 3.24 ms, and two halves give 154 Hz.
    case TwoTrMode::astable:
      return t_.s("Открывшийся транзистор через C толкает базу соседа ниже нуля (до −Uпит + 0,7 В), сосед закрыт, пока база не зарядится через R до 0,6 В. Каждая половина ≈ 0,69·R·C, f ≈ 1/(1,38·R·C)",
                  "The transistor that turns on pushes its neighbour's base below zero through C (down to −Vcc + 0.7 V); the neighbour stays off until its base charges through R to 0.6 V. Each half ≈ 0.69·R·C, f ≈ 1/(1.38·R·C)");
    // A base held at 3.3 V or lower would sit 8.7 V below the emitter, so its junction conducts at
    // either pin level. The NPN removes that limit because its collector can rise to +12 V when it
    // is off.
    case TwoTrMode::highSide:
      return t_.s("PNP закрыт, когда база у +12 В. Вывод МК дотягивает лишь до 3,3 В — поэтому его 3,3 В открывают NPN, а уже NPN тянет базу PNP вниз. Без NPN база PNP никогда не поднимается выше 3,3 В — нагрузка горит всегда",
                  "The PNP is off when its base is near +12 V. The MCU pin only reaches 3.3 V — so its 3.3 V turns on an NPN, and the NPN pulls the PNP base down. Without the NPN the PNP base never rises above 3.3 V — the load is always on");
    // For Rs = 10 Ω the estimate is 0.65/10 = 65 mA. The limit holds the current, not the power:
    // what the load does not drop appears across VT1, so its dissipation grows with the input
    // voltage.
    case TwoTrMode::limiter:
      return t_.s("Ток нагрузки идёт через Rизм. Когда на нём ≈ 0,65 В, открывается VT2 и отбирает ток базы VT1: ток не растёт выше ≈ 0,65/Rизм, лишнее напряжение ложится на VT1 (он греется)",
                  "The load current flows through Rs. When it drops ≈ 0.65 V, VT2 turns on and steals VT1's base current: the current stops at ≈ 0.65/Rs, the extra voltage falls across VT1 (it heats)");
  }
  return {};
}
// Three of the names add what the region means for a switch or the current, because "saturation"
// alone would be read as "fully on" by someone used to bipolar transistors.
std::string SandboxMosModesL10n::mmRegionName(MmRegion r) const {
  switch (r) {
    case MmRegion::cutoff: return t_.s("отсечка", "cutoff");
    case MmRegion::linear: return t_.s("линейный (омический) — ключ открыт", "linear (ohmic) — switch on");
    case MmRegion::saturation: return t_.s("насыщение — источник тока", "saturation — a current source");
    case MmRegion::diode: return t_.s("паразитный диод", "body diode");
    case MmRegion::reverse: return t_.s("обратный ток через открытый канал", "reverse current through the open channel");
  }
  return {};
}
// The conditions use magnitudes so that one text fits both N and P devices. The bracketed
// references are typed in both language forms and have to be edited in pairs.
std::string SandboxMosModesL10n::mmRegionWhat(MmRegion r) const {
  switch (r) {
    case MmRegion::cutoff:
      return t_.s("|Vgs| ≤ |Vth|: канала нет, течёт подпороговый ток (171.3)",
                  "|Vgs| ≤ |Vth|: no channel, only the subthreshold current flows (171.3)");
    // The strict sign here and the ≥ in the saturation text leave no gap or overlap: at |Vds|
    // exactly equal to the overdrive the point counts as saturation. The resistance formula is the
    // limit for small Vds.
    case MmRegion::linear:
      return t_.s("|Vds| < |Vgs| − |Vth|: канал — резистор, Rds = 1/(K·(|Vgs| − |Vth|)) (171.2)",
                  "|Vds| < |Vgs| − |Vth|: the channel is a resistor, Rds = 1/(K·(|Vgs| − |Vth|)) (171.2)");
    // For K = 20 A/V² and an overdrive of 1.8 V, K/2·1.8² = 32.4 A; with λ = 0.01 and Vds = 5 V
    // the factor 1.05 raises it to about 34 A.
    case MmRegion::saturation:
      return t_.s("|Vds| ≥ |Vgs| − |Vth|: ток задаёт затвор, Id = K/2·(|Vgs| − |Vth|)²·(1 + λ|Vds|); ключ здесь греется (171.1)",
                  "|Vds| ≥ |Vgs| − |Vth|: the gate sets the current, Id = K/2·(|Vgs| − |Vth|)²·(1 + λ|Vds|); a switch here runs hot (171.1)");
    // This region and the next share the reversed polarity and differ by the gate: here the
    // channel is off, so the full diode drop remains.
    case MmRegion::diode:
      return t_.s("сток «за» истоком, канал закрыт: ток идёт через диод исток → сток (171.6)",
                  "the drain is past the source, the channel is off: current flows through the source → drain diode (171.6)");
    // The gain over the diode is large. At 10 A, 5.9 mΩ drops about 0.06 V and dissipates 0.6 W,
    // whereas the diode from mmModelNote (Is 10 nA, n 1.5) drops about 0.8 V and dissipates 8 W.
    case MmRegion::reverse:
      return t_.s("канал проводит в обе стороны и шунтирует диод — на этом стоит «идеальный диод» (171.6)",
                  "the channel conducts both ways and bypasses the diode — the basis of the \"ideal diode\" (171.6)");
  }
  return {};
}
// --- getters: SandboxTrAmpL10n ---
std::string SandboxTrAmpL10n::trAmpModel() const {
  // The step follows the signal: at 1 kHz it is 5 µs, and even the eighth harmonic gets 25 points
  // per period. Distortion above that harmonic is not included in the THD figure. The constants
  // are literals and must follow the model.
  return t_.s("Модель: Эберс–Молл (Is 1e−14 А, β 200, VA 100 В), МОП — квадратичная (Vth 2 В, K 40 мА/В²); шаг — 1/200 периода сигнала. THD — по гармоникам 2…8 выхода OUT",
              "Model: Ebers–Moll (Is 1e−14 A, β 200, VA 100 V), the MOSFET is square-law (Vth 2 V, K 40 mA/V²); the step is 1/200 of the signal period. THD uses harmonics 2…8 of OUT");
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
  // Without the capacitor the emitter resistor feeds the signal back, and gain is about Rc/(re +
  // Re); shorting it for AC leaves about Rc/re. The DC bias stays as it was, because no direct
  // current flows through the capacitor.
  return t_.s("Конденсатор в цепи эмиттера (истока): шунтирует резистор по переменному току — усиление растёт",
              "The emitter (source) capacitor: bypasses the resistor for AC — the gain goes up");
}
std::string SandboxTrAmpL10n::trGain() const {
  return t_.s("Усиление",
              "Gain");
}
std::string SandboxTrAmpL10n::trGenNote() const {
  // Lists the signal path in order, including the series resistances, since 50 Ω and the stage's
  // input resistance form a divider that lowers the signal at IN.
  return t_.s("CH1 генератора → аттенюатор → 50 Ом → IN. Выход OUT → PA0 через 10 кОм",
              "Generator CH1 → attenuator → 50 Ω → IN. OUT → PA0 through 10 kΩ");
}
std::string SandboxTrAmpL10n::trHarm() const {
  return t_.s("Гармоники выхода",
              "Output harmonics");
}
std::string SandboxTrAmpL10n::trInPhase() const {
  // Counterpart of trInverted. An emitter follower belongs here, while common-emitter and
  // common-source stages invert.
  return t_.s("без инверсии",
              "not inverted");
}
std::string SandboxTrAmpL10n::trInverted() const {
  return t_.s("инверсия",
              "inverted");
}
std::string SandboxTrAmpL10n::trIq() const {
  // Distinguishes class B from class AB: with no bias the pair idles at almost zero current and
  // leaves a dead zone around zero, while two diodes keep a small current flowing through both
  // halves.
  return t_.s("Ток покоя пары",
              "Pair quiescent current");
}
std::string SandboxTrAmpL10n::trLoad() const {
  return t_.s("Нагрузка",
              "Load");
}
std::string SandboxTrAmpL10n::trNoSignal() const {
  // Asks for a sine in particular, because harmonics can be blamed on the stage only if the input
  // has none of its own. ttNeedGen asks for just a signal, since the two-transistor bench also
  // works with a triangle.
  return t_.s("Нужен синус на CH1 генератора (Output ON) — нажмите «Запустить»",
              "Needs a sine on generator CH1 (Output ON) — press Run");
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
  // Plural because a Schmitt trigger switches at different input levels on the way up and on the
  // way down.
  return t_.s("Пороги",
              "Thresholds");
}
// --- getters: SandboxTrSwitchL10n ---
std::string SandboxTrSwitchL10n::trAval() const {
  // Capitalised as a standalone label; trRegion returns the same word in lower case as a state
  // inside a line.
  return t_.s("Лавина",
              "Avalanche");
}
std::string SandboxTrSwitchL10n::trAvgPeak() const {
  return t_.s("сред. / пик",
              "avg / peak");
}
std::string SandboxTrSwitchL10n::trCircuit() const {
  return t_.s("Схема",
              "Circuit");
}
std::string SandboxTrSwitchL10n::trClampLabel() const {
  return t_.s("Гашение",
              "Clamp");
}
std::string SandboxTrSwitchL10n::trClampP() const {
  return t_.s("В гасящей цепи",
              "In the clamp");
}
std::string SandboxTrSwitchL10n::trContactOff() const {
  // Paired with trContactOn as the two states of the relay contact. They describe the contact,
  // which may lag behind the coil current, and not the transistor.
  return t_.s("контакт разомкнут",
              "contact open");
}
std::string SandboxTrSwitchL10n::trContactOn() const {
  return t_.s("контакт замкнут",
              "contact closed");
}
std::string SandboxTrSwitchL10n::trDirect() const {
  // One of two drive options, the other being trNpnDriver. For the P-MOSFET circuit this is the
  // case where the gate cannot be raised above 3.3 V.
  return t_.s("прямо от PA8",
              "straight from PA8");
}
std::string SandboxTrSwitchL10n::trDrive() const {
  return t_.s("Затвор",
              "Gate drive");
}
std::string SandboxTrSwitchL10n::trLoadI() const {
  return t_.s("Ток нагрузки",
              "Load current");
}
std::string SandboxTrSwitchL10n::trLogic() const {
  // Short names for the two MOSFET classes are here and in trStd; the 10 V there is the gate
  // voltage at which such a part is fully on, not a supply.
  return t_.s("логический",
              "logic-level");
}
std::string SandboxTrSwitchL10n::trModel() const {
  // Implicit Euler stays stable when the step is long compared with the fastest time constants,
  // which matters with gate capacitances next to relay coils and motors. The virtual shunt shows a
  // computed I × R, so adding a probe does not change the waveform. Tj describes the settled
  // state, so a short overload can read hotter than the part would get in that time.
  return t_.s("Модель: узловые уравнения, неявный Эйлер с переменным шагом (2 нс после фронта PA8). Приборы — типовые для класса, не конкретные марки. Ток на осциллографе — виртуальный шунт: напряжение I × R, схему не нагружает. Tj — оценка установившейся температуры при 25 °C вокруг",
              "Model: nodal equations, implicit Euler with a variable step (2 ns after a PA8 edge). The devices are typical of their class, not specific parts. The current on the scope is a virtual shunt: the voltage I × R, it does not load the circuit. Tj is a steady-state estimate at 25 °C ambient");
}
std::string SandboxTrSwitchL10n::trMosType() const {
  return t_.s("МОП",
              "MOSFET");
}
std::string SandboxTrSwitchL10n::trMotorSpeed() const {
  return t_.s("Мотор",
              "Motor");
}
std::string SandboxTrSwitchL10n::trNpnDriver() const {
  return t_.s("NPN-драйвер",
              "NPN driver");
}
std::string SandboxTrSwitchL10n::trOut5v() const {
  return t_.s("→ вход 5 В",
              "→ 5 V input");
}
std::string SandboxTrSwitchL10n::trPower() const {
  return t_.s("Мощность в ключе",
              "Power in the switch");
}
std::string SandboxTrSwitchL10n::trPullUp() const {
  return t_.s("Подтяжка",
              "Pull-up");
}
std::string SandboxTrSwitchL10n::trRpm() const {
  return t_.s("об/мин",
              "rpm");
}
std::string SandboxTrSwitchL10n::trState() const {
  return t_.s("Состояние",
              "State");
}
std::string SandboxTrSwitchL10n::trStd() const {
  return t_.s("обычный (10 В)",
              "standard (10 V)");
}
std::string SandboxTrSwitchL10n::trTj() const {
  return t_.s("Tj без радиатора",
              "Tj, no heatsink");
}
std::string SandboxTrSwitchL10n::trVswPeak() const {
  // A peak and not an average, because a single inductive spike decides whether the switch goes
  // into avalanche.
  return t_.s("На ключе, пик",
              "Across the switch, peak");
}
std::string SandboxTrSwitchL10n::trWindow() const {
  // The length is typed text and has to match the interval the figures are taken over. In 20 ms a
  // 1 kHz PWM is averaged over 20 periods, but a 50 Hz one over a single period.
  return t_.s("за 20 мс",
              "over 20 ms");
}
// --- getters: SandboxTwoTrL10n ---
std::string SandboxTwoTrL10n::ttAcm() const {
  // Gain for a signal common to both bases. Ideally near zero: the presets quote about 0.6 with
  // the resistor tail and 0.001 with the current source.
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
std::string SandboxTwoTrL10n::ttCmrr() const {
  // The ratio of ttAd to ttAcm. In decibels it is 20·log10, so 155 is about 44 dB and 80 000 about
  // 98 dB.
  return t_.s("КОСС",
              "CMRR");
}
std::string SandboxTwoTrL10n::ttDiffNote() const {
  // The halves have opposite signs: 20 mV of difference is split into +10 mV on one base and −10
  // mV on the other, so the common level does not move.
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
  // Tells the user not to look for a signal source: the circuit's own feedback through the two
  // capacitors keeps it switching.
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
  // Counterpart of ttAntiphase: collectors moving together point to a common-mode input, while
  // opposite motion is the response to a difference.
  return t_.s("C1 и C2 в фазе",
              "C1 and C2 in phase");
}
std::string SandboxTwoTrL10n::ttLimitOff() const {
  // The uncapped variant: with VT2 gone nothing takes base current away from VT1, so the load
  // resistance and the supply set the current.
  return t_.s("VT2 снят",
              "VT2 removed");
}
std::string SandboxTwoTrL10n::ttLimitOn() const {
  return t_.s("VT2 ограничивает",
              "VT2 limits");
}
std::string SandboxTwoTrL10n::ttLimitTheory() const {
  // An estimate, not the model's answer: for Rs = 10 Ω it gives 65 mA, while the preset text
  // quotes about 67 mA, because the actual Vbe of VT2 depends on its current.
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
  // Shown when the load resistor leaves VT2 too little voltage. With 22 kΩ from 12 V this happens
  // near 0.54 mA, and from there on the output no longer follows Iref.
  return t_.s("VT2 насыщен — зеркало кончилось",
              "VT2 saturated — the mirror has ended");
}
std::string SandboxTwoTrL10n::ttModel() const {
  // Repeats the bipolar constants from trAmpModel, so the two texts have to be changed together.
  // The remark about breakdown matters for the multivibrator, whose base swings to about −8 V,
  // more than many real emitter junctions withstand.
  return t_.s("Модель — как у «Транзисторного усилителя»: Эберс–Молл (Is 1e−14 А, β 200, VA 100 В), PNP комплементарный; пробой переходов не учтён. Токи на щупах — виртуальные шунты (I × R), схему не нагружают",
              "The model is the one of the Transistor amplifier: Ebers–Moll (Is 1e−14 A, β 200, VA 100 V), the PNP is complementary; junction breakdown is not modelled. The currents on the probes are virtual shunts (I × R), they do not load the circuit");
}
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
std::string SandboxTwoTrL10n::ttPerOutput() const {
  // Says how the gain was taken: from one collector to ground. Measured between the two
  // collectors, which move in opposite directions, it would be twice as large.
  return t_.s("на один выход",
              "per output");
}
std::string SandboxTwoTrL10n::ttPinNote() const {
  // The pin's 40 Ω is in series with the circuit, so the voltage at the input sags a little under
  // load: 1 mA costs 40 mV.
  return t_.s("PA8 (3,3 В, ШИМ программы) → 40 Ом вывода → схема",
              "PA8 (3.3 V, the program's PWM) → the pin's 40 Ω → the circuit");
}
std::string SandboxTwoTrL10n::ttRatio() const {
  // A value of 1 is a perfect mirror. Above it the Early effect prevails; well below it VT2 has
  // saturated.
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
std::string SandboxTwoTrL10n::ttTailRes() const {
  // A finite tail resistance sets the common-mode gain Rc/(2·Rt). With the quoted gain of 0.6, Rc
  // works out near 10 kΩ, which also agrees with the differential gain of 94 at re ≈ 53 Ω.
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
std::string SandboxTwoTrL10n::ttWait() const {
  // A frequency needs repeated edges before it can be read; at the quoted 149 Hz two periods take
  // about 13 ms of simulated time.
  return t_.s("нажмите «Запустить» — частота появится через пару периодов",
              "press Run — the frequency shows up after a couple of periods");
}
// --- getters: SandboxMosModesL10n ---
std::string SandboxMosModesL10n::mmAxis() const {
  return t_.s("Ось Vds",
              "Vds axis");
}
std::string SandboxMosModesL10n::mmBattery() const {
  return t_.s("Аккумулятор",
              "Battery");
}
std::string SandboxMosModesL10n::mmCutZone() const {
  // Zone captions on the plot are shorter than the texts of mmRegionName but have to use the same
  // terms, or the picture and the state line would seem to disagree.
  return t_.s("отсечка",
              "cutoff");
}
std::string SandboxMosModesL10n::mmDiodeZone() const {
  return t_.s("диод",
              "diode");
}
std::string SandboxMosModesL10n::mmFormula() const {
  return t_.s("по формуле",
              "by the formula");
}
std::string SandboxMosModesL10n::mmLinearZone() const {
  return t_.s("линейный",
              "linear");
}
std::string SandboxMosModesL10n::mmLoad() const {
  return t_.s("Нагрузка",
              "Load");
}
std::string SandboxMosModesL10n::mmLoadSwitch() const {
  return t_.s("Нагрузка от 12 В",
              "Load from 12 V");
}
std::string SandboxMosModesL10n::mmLoadV() const {
  return t_.s("На нагрузке",
              "At the load");
}
std::string SandboxMosModesL10n::mmMiller() const {
  // The other bench is named inside the sentence in both languages, while trSwitchName looks its
  // name up by stand. Renaming that stand therefore needs an edit here as well.
  return t_.s("Заряд затвора и плато Миллера (171.4) — во времени, на стенде «Транзистор-ключ»",
              "Gate charge and the Miller plateau (171.4) are shown in time on the \"Transistor switch\" bench");
}
std::string SandboxMosModesL10n::mmMillerOpen() const {
  return t_.s("Открыть пример",
              "Open the example");
}
std::string SandboxMosModesL10n::mmModelNote() const {
  // The tail in numbers: two decades, or 178 mV, below Vth the current falls from 250 µA to 2.5
  // µA. The λ term adds 10 % to the saturation current at Vds = 10 V. With lead and die resistance
  // left out, the computed Rds is the channel's alone, which is why it comes out lower than in
  // real parts.
  return t_.s("Модель: квадратичная с λ = 0,01 и подпороговым хвостом (250 мкА при Vth, 89 мВ на декаду); диод — Is 10 нА, n 1,5. Сопротивления выводов и кристалла не учтены — у настоящих приборов Rds при 10 В не опускается так низко (сравните таблицу 171.2)",
              "Model: square-law with λ = 0.01 and a subthreshold tail (250 µA at Vth, 89 mV per decade); the diode is Is 10 nA, n 1.5. Lead and die resistances are left out — real parts do not reach Rds as low at 10 V (compare the table in 171.2)");
}
std::string SandboxMosModesL10n::mmPin() const {
  return t_.s("вывод МК",
              "MCU pin");
}
std::string SandboxMosModesL10n::mmPlot() const {
  return t_.s("Характериограф",
              "Curve tracer");
}
std::string SandboxMosModesL10n::mmPoint() const {
  return t_.s("Рабочая точка",
              "Operating point");
}
std::string SandboxMosModesL10n::mmPower() const {
  return t_.s("на транзисторе",
              "in the transistor");
}
std::string SandboxMosModesL10n::mmReversed() const {
  return t_.s("перевёрнут",
              "reversed");
}
std::string SandboxMosModesL10n::mmSatZone() const {
  return t_.s("насыщение",
              "saturation");
}
std::string SandboxMosModesL10n::mmShowRev() const {
  // Extends the axis to negative Vds, where an N-channel part conducts through its body diode, or
  // through the channel if the gate is on.
  return t_.s("Vds < 0 (диод)",
              "Vds < 0 (diode)");
}
std::string SandboxMosModesL10n::mmTable() const {
  // The small Vds keeps the point deep in the linear region. With K = 20 and an overdrive of 1.8
  // V, Id = 20·(1.8·0.01 − 0.01²/2) ≈ 0.359 A, so Rds ≈ 27.9 mΩ against 27.8 mΩ from the simple
  // formula.
  return t_.s("Rds из модели (Vds = 10 мВ)",
              "Rds from the model (Vds = 10 mV)");
}
std::string SandboxMosModesL10n::mmThLine() const {
  // The same 250 µA that mmModelNote gives as the current at Vth, so the transfer curve should
  // cross this line at the device's threshold voltage.
  return t_.s("250 мкА — порог по паспорту",
              "250 µA — the datasheet threshold");
}
