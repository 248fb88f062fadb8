// The texts of the MOSFET modes stand.
#include "sandbox/texts/mos_modes_texts.h"

#include <string>

#include "analog/mos_modes.h"
#include "board/stand.h"

using sandbox::mos_modes::MmDev;
using sandbox::mos_modes::MmRegion;
using sandbox::mos_modes::MmView;

// The stand's name is looked up through SandboxL10n::standName, so the title here and the one
// shown wherever else that lookup is used cannot drift apart. The answer follows the language t_
// was built with.
std::string SandboxMosModesL10n::mmName() const { return t_.standName(sandbox::Stand::mosModes); }
std::string SandboxMosModesL10n::mmHint() const { return t_.standHint(sandbox::Stand::mosModes); }
// The switch has no default, which lets a compiler that checks enum switches warn when a new view
// is added without a label here.
std::string SandboxMosModesL10n::mmViewShort(MmView v) const {
  switch (v) {
    case MmView::output: return t_.s("Выходные", "Output");
    case MmView::transfer: return t_.s("Передаточная", "Transfer");
    case MmView::guard: return t_.s("Переполюсовка", "Reverse polarity");
  }
  // Reached only by a value outside the listed cases, which a cast can produce. The empty string
  // keeps the function from running off its end, which would be undefined behaviour.
  return {};
}
// Vth and K are typed into the strings, not read from the analog model, so a change to a device's
// parameters has to be repeated here in both languages.
std::string SandboxMosModesL10n::mmDevTitle(MmDev d) const {
  switch (d) {
    case MmDev::logic: return t_.s("N-МОП логического уровня: Vth 1,5 В, K 20 А/В²", "Logic-level N-MOSFET: Vth 1.5 V, K 20 A/V²");
    case MmDev::std: return t_.s("Обычный N-МОП (затвор на 10 В): Vth 3 В, K 8 А/В²", "Standard N-MOSFET (10 V gate): Vth 3 V, K 8 A/V²");
    // The threshold is written with its sign while K stays positive. The region texts use absolute
    // values instead, so one wording serves both N and P devices.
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
// States the condition for each region. For a threshold of 1.5 V and K 20 A/V², a gate at 3.3 V
// leaves 3.3 − 1.5 = 1.8 V of overdrive: the device is linear below 1.8 V of |Vds| and saturated
// from 1.8 V up.
std::string SandboxMosModesL10n::mmRegionWhat(MmRegion r) const {
  switch (r) {
    case MmRegion::cutoff:
      return t_.s("|Vgs| ≤ |Vth|: канала нет, течёт подпороговый ток (171.3)",
                  "|Vgs| ≤ |Vth|: no channel, only the subthreshold current flows (171.3)");
    // With 1.8 V of overdrive and K 20 the formula gives 1/(20·1.8) ≈ 0.028 Ω. It is the slope
    // near zero Vds; the curve bends as Vds nears the overdrive.
    case MmRegion::linear:
      return t_.s("|Vds| < |Vgs| − |Vth|: канал — резистор, Rds = 1/(K·(|Vgs| − |Vth|)) (171.2)",
                  "|Vds| < |Vgs| − |Vth|: the channel is a resistor, Rds = 1/(K·(|Vgs| − |Vth|)) (171.2)");
    // The boundary itself belongs to saturation, matching the strict < of the linear text. With K
    // 20 and 1.8 V of overdrive, 20/2·1.8² = 32.4 A, and at 2 V the λ factor of 1.02 raises it to
    // about 33 A.
    case MmRegion::saturation:
      return t_.s("|Vds| ≥ |Vgs| − |Vth|: ток задаёт затвор, Id = K/2·(|Vgs| − |Vth|)²·(1 + λ|Vds|); ключ здесь греется (171.1)",
                  "|Vds| ≥ |Vgs| − |Vth|: the gate sets the current, Id = K/2·(|Vgs| − |Vth|)²·(1 + λ|Vds|); a switch here runs hot (171.1)");
    // This region and the next share the same reversed drain polarity; what separates them is
    // whether the channel is on.
    case MmRegion::diode:
      return t_.s("сток «за» истоком, канал закрыт: ток идёт через диод исток → сток (171.6)",
                  "the drain is past the source, the channel is off: current flows through the source → drain diode (171.6)");
    case MmRegion::reverse:
      return t_.s("канал проводит в обе стороны и шунтирует диод — на этом стоит «идеальный диод» (171.6)",
                  "the channel conducts both ways and bypasses the diode — the basis of the \"ideal diode\" (171.6)");
  }
  return {};
}
std::string SandboxMosModesL10n::mmAxis() const {
  return t_.s("Ось Vds",
              "Vds axis");
}
std::string SandboxMosModesL10n::mmBattery() const {
  return t_.s("Аккумулятор",
              "Battery");
}
std::string SandboxMosModesL10n::mmCutZone() const {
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
// The bench name is quoted by hand here, so renaming that stand means editing this sentence too.
std::string SandboxMosModesL10n::mmMiller() const {
  return t_.s("Заряд затвора и плато Миллера (171.4) — во времени, на стенде «Транзистор-ключ»",
              "Gate charge and the Miller plateau (171.4) are shown in time on the \"Transistor switch\" bench");
}
std::string SandboxMosModesL10n::mmMillerOpen() const {
  return t_.s("Открыть пример",
              "Open the example");
}
// The constants are literal text and must match the model they describe. The tail loses a decade
// per 89 mV: 250 µA at Vth, 25 µA at 89 mV below it, 2.5 µA at 178 mV below.
std::string SandboxMosModesL10n::mmModelNote() const {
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
  return t_.s("Vds < 0 (диод)",
              "Vds < 0 (diode)");
}
// Ten millivolts keeps the device deep in the linear region, where the square law gives a ratio
// close to 1/(K·overdrive). At 1.8 V of overdrive the bend changes it by only about 0.3 %.
std::string SandboxMosModesL10n::mmTable() const {
  return t_.s("Rds из модели (Vds = 10 мВ)",
              "Rds from the model (Vds = 10 mV)");
}
// The current is the same 250 µA that mmModelNote gives at Vth, so the two texts have to change
// together.
std::string SandboxMosModesL10n::mmThLine() const {
  return t_.s("250 мкА — порог по паспорту",
              "250 µA — the datasheet threshold");
}
