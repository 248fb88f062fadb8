// The texts of the transistor switch stand.
#include "sandbox/texts/tr_switch_texts.h"

#include <cmath>
#include <string>

#include "analog/tr_switch.h"
#include "base/numtext.h"
#include "board/stand.h"

using sandbox::tr_switch::TrMode;
using sandbox::tr_switch::TrRegion;

// Supplies the Russian and English wording for the transistor switch: circuit names, a longer
// explanation of each circuit, region names and panel labels. Fixed texts go straight to the
// shared member t_ as a language pair, and the stand's name and hint are looked up there by stand
// id. Two methods build text from numbers: the motor note turns the gate resistance into a value
// with a unit, and the catching-up message formats two times with the decimal mark of the current
// language. No method changes state, so calls need no order.
std::string SandboxTrSwitchL10n::trSwitchName() const { return t_.standName(sandbox::Stand::trSwitch); }
std::string SandboxTrSwitchL10n::trSwitchHint() const { return t_.standHint(sandbox::Stand::trSwitch); }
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
// Only the motor case reads rg; the other notes ignore it, so callers can leave the default of
// 1000 ohms there. The remaining figures are literals repeated in both languages and have to be
// edited as a pair.
std::string SandboxTrSwitchL10n::trModeNote(TrMode m, double rg) const {
  switch (m) {
    // Worked through with a 1 kΩ base resistor: Ib = 2.6 V / 1 kΩ = 2.6 mA, and the Ib ≈ Ic / 10
    // rule then covers a collector current of about 26 mA.
    case TrMode::npnLed:
      return t_.s("Iб = (3,3 − 0,7) / Rб. Насыщение — когда β·Iб больше тока, который пропустит нагрузка; тогда Vкэ ≈ 0,05–0,2 В. Правило: Iб ≈ Iк / 10, с запасом на разброс β",
                  "Ib = (3.3 − 0.7) / Rb. Saturation is when β·Ib exceeds what the load lets through; then Vce ≈ 0.05–0.2 V. Rule of thumb: Ib ≈ Ic / 10, leaving margin for the β spread");
    // The contrast is in the overdrive: 3.3 V leaves 1.8 V above a 1.5 V threshold, but just 0.3 V
    // above a 3 V one.
    case TrMode::nmos:
      return t_.s("Vgs = 3,3 В. «Логический» МОП (Vth ≈ 1,5 В) открыт полностью; обычный (Vth ≈ 3 В, Rds(on) указан при 10 В) — полуоткрыт и греется. Rз с ёмкостями затвора задают фронты и плато Миллера",
                  "Vgs = 3.3 V. A logic-level MOSFET (Vth ≈ 1.5 V) is fully on; a standard one (Vth ≈ 3 V, Rds(on) given at 10 V) is half-open and heats. Rg with the gate capacitances sets the edges and the Miller plateau");
    // Of the 37 V at the drain the zener accounts for 24 V, which leaves 13 V for the supply and
    // the diode drop. The higher the voltage across the coil, the faster its current falls, hence
    // the quicker decay than with a plain diode.
    case TrMode::relay:
      return t_.s("Без диода выброс ограничивает только лавинный пробой ключа ≈ 70 В (МОП класса 60 В выдерживает лавину ограниченной энергии; у биполярного пробой К-Э разрушителен). Диод — медленный спад τ = L/R; диод + стабилитрон 24 В — сток до 37 В, спад быстрее",
                  "Without a diode only the switch avalanche breakdown ≈ 70 V limits the spike (a 60 V class MOSFET survives avalanche of limited energy; for a bipolar transistor C-E breakdown is destructive). A diode gives a slow decay τ = L/R; diode + 24 V zener — drain up to 37 V, faster decay");
    // The braces give the two constants a scope of their own. Without them the later case labels
    // would jump past initialised variables, which C++ rejects.
    case TrMode::motor:
    {
      // From 1000 ohms up the value is shown in kilohms: 220 gives "220 Ω" and 10000 gives "10
      // kΩ". The same flag picks the unit in the strings below, so number and unit cannot
      // disagree. The result is a whole number without a decimal mark, so one n serves both
      // languages.
      const bool kilo = rg >= 1000;
      const std::string n = std::to_string(std::llround(kilo ? rg / 1000 : rg));
      return t_.s("Диод на обмотке обязателен: между импульсами ШИМ ток мотора идёт через него. Чем больше Rз (сейчас " +
                      n + (kilo ? " кОм" : " Ом") + "), тем медленнее фронт; фронт × частота ШИМ = потери переключения",
                  "The diode across the winding is a must: between PWM pulses the motor current flows through it. The "
                  "larger Rg (now " + n + (kilo ? " kΩ" : " Ω") +
                      "), the slower the edge; edge × PWM frequency = switching losses");
    }
    // With the source at 12 V a gate at 3.3 V still sees Vgs = −8.7 V, far beyond a usual
    // threshold, so a high pin would leave the P-MOSFET on.
    case TrMode::highSide:
      return t_.s("Чтобы закрыть P-МОП, затвор надо поднять до истока (+12 В); вывод МК даёт максимум 3,3 В, а 12 В на нём сожгут защитные диоды. NPN-драйвер тянет затвор к нулю, подтяжка 10 кОм — к +12 В",
                  "To turn a P-MOSFET off its gate must go up to the source (+12 V); the MCU pin gives 3.3 V at most, and 12 V on it would burn the clamp diodes. The NPN driver pulls the gate to zero, a 10 kΩ pull-up takes it to +12 V");
    // The current cost follows from 5 V across the pull-up while the switch is on: 10 kΩ draws 0.5
    // mA and 1 kΩ draws 5 mA.
    case TrMode::openDrain:
      return t_.s("Ключ только тянет вниз, вверх — резистор к 5 В; выход инвертирован. Меньше подтяжка — быстрее подъём, но больше ток в открытом ключе. STM32 умеет и сам: выход open-drain на 5-вольт-толерантном (FT) выводе с подтяжкой к 5 В",
                  "The switch only pulls down, a resistor to 5 V pulls up; the output is inverted. A smaller pull-up rises faster but costs more current while on. An STM32 can do it alone: an open-drain output on a 5 V tolerant (FT) pin with a pull-up to 5 V");
  }
  return {};
}
// The flag is true for the bipolar device, the reverse of the mosfet flag in
// SandboxTrAmpL10n::trAmpRegion, so a call copied from there needs its argument inverted.
// "Saturation" is the fully on state of the NPN, but the half-open state of a MOSFET. Cutoff and
// avalanche read the same for both.
std::string SandboxTrSwitchL10n::trRegion(TrRegion r, bool bipolar) const {
  switch (r) {
    case TrRegion::off: return t_.s("отсечка", "cutoff");
    case TrRegion::linear:
      return bipolar ? t_.s("активный", "active") : t_.s("насыщение (полуоткрыт)", "saturation (half-open)");
    case TrRegion::on: return bipolar ? t_.s("насыщение", "saturation") : t_.s("омическая (открыт)", "ohmic (fully on)");
    case TrRegion::avalanche: return t_.s("лавина", "avalanche");
  }
  return {};
}
std::string SandboxTrSwitchL10n::trAval() const {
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
  return t_.s("контакт разомкнут",
              "contact open");
}
std::string SandboxTrSwitchL10n::trContactOn() const {
  return t_.s("контакт замкнут",
              "contact closed");
}
std::string SandboxTrSwitchL10n::trDirect() const {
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
  return t_.s("логический",
              "logic-level");
}
// The method, the 2 ns step and the 25 °C ambient are plain text, not read from the solver, so
// they have to follow it by hand. The virtual shunt is a scaling: 0.5 A through 1 Ω would show as
// 0.5 V with no resistor in the circuit.
std::string SandboxTrSwitchL10n::trModel() const {
  return t_.s("Модель: узловые уравнения, неявный Эйлер (в цепях без катушки — BDF2) с переменным шагом (2 нс после фронта PA8). Приборы — типовые для класса, не конкретные марки. Ток на осциллографе — виртуальный шунт: напряжение I × R, схему не нагружает. Tj — оценка установившейся температуры при 25 °C вокруг",
              "Model: nodal equations, implicit Euler (BDF2 in the circuits without a coil) with a variable step (2 ns after a PA8 edge). The devices are typical of their class, not specific parts. The current on the scope is a virtual shunt: the voltage I × R, it does not load the circuit. Tj is a steady-state estimate at 25 °C ambient");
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
// The 10 V in brackets is the gate voltage at which Rds(on) is given, as the nmos note explains,
// not a supply or a limit.
std::string SandboxTrSwitchL10n::trStd() const {
  return t_.s("обычный (10 В)",
              "standard (10 V)");
}
std::string SandboxTrSwitchL10n::trTj() const {
  return t_.s("Tj без радиатора",
              "Tj, no heatsink");
}
std::string SandboxTrSwitchL10n::trVswPeak() const {
  return t_.s("На ключе, пик",
              "Across the switch, peak");
}
// Takes raw seconds, and atS is the circuit's time while boardS is the time at which the board
// waits. Swapping them would still compile and would reverse the message.
std::string SandboxTrSwitchL10n::trCatchingUp(double atS, double boardS) const {
  // Both readouts share this mark, a comma for Russian and a point for English. It has to be
  // chosen before the strings are built, since the same at and board go into both variants.
  const char sep = ru() ? ',' : '.';
  const std::string at = base::fixedReadout(atS, 3, sep), board = base::fixedReadout(boardS, 3, sep);
  return t_.s("Схема догоняет плату: показания — на " + at + " с, плата ждёт на " + board + " с",
              "The circuit is catching up with the board: the figures are at " + at + " s, the board waits at " +
                  board + " s");
}
// The averaging span is a literal, so it has to match the window the figures are really taken
// over. At a 1 kHz PWM it holds 20 periods.
std::string SandboxTrSwitchL10n::trWindow() const {
  return t_.s("за 20 мс",
              "over 20 ms");
}
