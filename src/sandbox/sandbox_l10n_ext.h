/*
 * Supplies the interface texts of the sandbox benches and the practicum in Russian or English, one
 * class per group of screens. Each class wraps a private SandboxL10n that is set in the
 * constructor, and its const getters hand back a new std::string by value. There is no setter, so
 * a language change means building a new object. Texts that depend on a circuit mode, a device or
 * an operating region take an enum, which is declared here without its enumerators; this keeps the
 * model headers out of the files that include this one. A source file that names an enumerator has
 * to include the header defining it.
 */
#pragma once
// Two small extensions of the sandbox texts: the oscilloscope's extra tooltips with the
// generator summary's button, and the bus note of the scope bench with the generator's
// tooltips. Each member builds both forms and returns the one SandboxL10n::s picks.
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/sandbox_l10n.h"

// Getters take no arguments and are const, so one object can serve a whole redraw; the returned
// strings stay valid after the object is gone.
class SandboxScopeExtL10n {
 public:
  // The default argument makes this the default constructor as well, and it selects Russian. Being
  // explicit, it keeps a bare Lang from turning into a text object unnoticed in a call.
  explicit SandboxScopeExtL10n(Lang lang = Lang::ru) : t_(lang) {}
  // Lets a caller that already holds the application's L10n pass it on instead of extracting the
  // language first.
  explicit SandboxScopeExtL10n(const L10n &l) : t_(l) {}

  std::string sbDecodeTip() const;
  std::string sbPersistTip() const;
  std::string sbTrigTypeTip() const;
  std::string sbRollTip() const;
  std::string sbGenSettings() const;

 private:
  // The only state of the object. The getters reach the language through it, so two objects built
  // with different languages can live side by side.
  SandboxL10n t_;
};

// Kept apart from the scope tooltips above, with its own SandboxL10n; neither class depends on the
// other, so they can be built in either order.
class SandboxGenBusL10n {
 public:
  explicit SandboxGenBusL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxGenBusL10n(const L10n &l) : t_(l) {}

  std::string sbScopeModelBus() const;
  std::string sbGenAlignTip() const;
  std::string sbGenGateTip() const;
  std::string sbGenSweepTip() const;
  std::string sbGenModTip() const;
  std::string sbGenPhaseTip() const;

 private:
  SandboxL10n t_;
};

// The texts of the lab 4..7 view and panel frame and of the stepper, motor and RS-485
// stands; the later lab stands have their own siblings.
class SandboxLab4L10n {
 public:
  explicit SandboxLab4L10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxLab4L10n(const L10n &l) : t_(l) {}
  // For callers that have to choose by language themselves, for instance for a number format or a
  // layout. It is a comparison with Lang::ru, so whatever is not Russian counts as the other form.
  bool ru() const { return t_.lang == Lang::ru; }

  // The frame.
  std::string l4Sections() const;
  std::string l4Watch() const;
  std::string l4WatchHint() const;
  std::string l4NoData() const;

  // Encoder and stepper.
  std::string esName() const;
  std::string esHint() const;
  std::string esKnob() const;
  std::string esClickBack() const;
  std::string esClickFwd() const;
  std::string esBounce() const;
  std::string esOff() const;
  std::string esOn() const;
  std::string esSource() const;
  std::string esSrcKnob() const;
  std::string esSrcShaft() const;
  std::string esMicro() const;
  std::string esLoad() const;
  std::string esCnt() const;
  std::string esDir() const;
  std::string esUp() const;
  std::string esDown() const;
  std::string esKnobPos() const;
  std::string esStepper() const;
  std::string esDriver() const;
  std::string esEnabled() const;
  std::string esDisabled() const;
  std::string esCmd() const;
  std::string esShaft() const;
  std::string esLost() const;
  std::string esLag() const;
  std::string esSpeed() const;
  std::string esPlotPos() const;
  std::string esPlotSpeed() const;
  std::string esModel() const;
  std::string esKnobModel() const;
  std::string esCurveCmd() const;    // legend "commanded"
  std::string esCurveShaft() const;  // legend "shaft"
  std::string esCurveStep() const;   // legend "from STEP"

  // PID motor.
  std::string pdName() const;
  std::string pdHint() const;
  std::string pdSetpoint() const;
  std::string pdNoWatch() const;
  std::string pdDuty() const;
  std::string pdCurrent() const;
  std::string pdStep() const;
  std::string pdWaitStep() const;
  std::string pdStepWord() const;  // "Step" of the step line
  std::string pdOvershoot() const;
  std::string pdSettle() const;
  std::string pdNotSettled() const;
  std::string pdError() const;
  std::string pdRise() const;
  std::string pdPlot() const;
  std::string pdFormula() const;
  std::string pdModel() const;
  std::string pdBridge() const;

  // RS-485 / Modbus.
  std::string mbName() const;
  std::string mbHint() const;
  std::string mbTerm() const;
  std::string mbTermOff() const;
  std::string mbTermOn() const;
  std::string mbCable() const;
  std::string mbBaud() const;
  std::string mbTemp() const;
  std::string mbStats() const;
  std::string mbErrors() const;
  std::string mbTiming() const;
  std::string mbSlave1() const;
  std::string mbSlave2() const;
  std::string mbJournal() const;
  std::string mbEmpty() const;
  std::string mbModel() const;
  std::string mbMcu() const;        // the master in the log
  std::string mbSlaveWord() const;  // "Slave" in the picture
  std::string mbCollision() const;

  // Units written inline.
  std::string rpm() const;
  std::string nm() const;
  std::string amp() const;
  std::string ms() const;
  std::string metre() const;
  std::string baud() const;

 private:
  SandboxL10n t_;
};

// The practicum's texts: the task list, the task card and the verdict box.
class PracticumL10n {
 public:
  explicit PracticumL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit PracticumL10n(const L10n &l) : t_(l) {}

  // Both counts have the same type, so swapped arguments compile without a warning and show up
  // only as a wrong text. The number solved comes first, the total second.
  std::string prSolved(int64_t solved, int64_t all) const;
  // Same argument order as prSolved: the particular number first, the total last.
  std::string prNumber(int64_t number, int64_t all) const;
  std::string prHintMore(int64_t next, int64_t count) const;
  // Takes the reference as ready text rather than a number, so a dotted form such as 171.2 keeps
  // its exact spelling.
  std::string prSection(const std::string &ref) const;
  std::string prAbout() const;
  std::string prAchieveNote() const;
  std::string prCheck() const;
  std::string prChecking() const;
  std::string prClose() const;
  std::string prCodeNote() const;
  std::string prDone() const;
  std::string prHint() const;
  std::string prMeasureNote() const;
  std::string prNotYet() const;
  std::string prOk() const;
  std::string prReview() const;
  std::string prTitle() const;

 private:
  SandboxL10n t_;
};

namespace sandbox {
// An opaque declaration of a scoped enum has int as its underlying type, which is enough to pass
// it by value. The full definition must stay a scoped enum in this namespace without another
// underlying type, or the two declarations conflict.
enum class AnMode;
}

// The texts of the op-amp, filter and PWM-DAC bench: panel labels and notes, the model
// notes, and per circuit its title, chip label and explanation.
class SandboxAnalogL10n {
 public:
  explicit SandboxAnalogL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxAnalogL10n(const L10n &l) : t_(l) {}
  // Same test as in SandboxLab4L10n: true for Lang::ru and false for the rest.
  bool ru() const { return t_.lang == Lang::ru; }

  std::string anName() const;
  std::string anHint() const;
  // The title, the short label and the explanation are looked up separately from the same mode, so
  // a new mode needs an entry in each of the three.
  std::string anModeTitle(sandbox::AnMode m) const;
  std::string anModeShort(sandbox::AnMode m) const;
  std::string anModeAbout(sandbox::AnMode m) const;

  std::string anAtGen() const;
  std::string anBode() const;
  std::string anBounce() const;
  std::string anCutoff() const;
  std::string anDuty() const;
  std::string anEstimate() const;
  std::string anFilterModel() const;
  std::string anGain() const;
  std::string anGenNote() const;
  std::string anLeak() const;
  std::string anLeakOff() const;
  std::string anLeakOn() const;
  std::string anMean() const;
  std::string anMeasured() const;
  std::string anNeedGen() const;
  std::string anNeedRun() const;
  std::string anNoise() const;
  std::string anOpModel() const;
  std::string anOutStage() const;
  std::string anPeak() const;
  std::string anPinNote() const;
  std::string anPwmModel() const;
  std::string anRailToRail() const;
  std::string anResonance() const;
  std::string anRf() const;
  std::string anRipple() const;
  std::string anSettle() const;
  std::string anSlope() const;
  std::string anStages() const;
  std::string anStdOut() const;
  std::string anSupply() const;
  std::string anTheory() const;
  std::string anThresholds() const;
  std::string anVirtual() const;
  std::string anWait() const;

 private:
  SandboxL10n t_;
};

// The texts of the four transistor benches: amplifier, switch, two-transistor circuits
// and MOSFET modes.
namespace sandbox {
// Declared ahead so that the classes below, which live in the global namespace, can use these
// types qualified with sandbox::. The enumerators are not visible from this header.
enum class TrAmpMode;
enum class TrAmpRegion;
enum class TwoTrMode;
namespace tr_switch {
// The nested namespace is part of the type's name: a declaration one level up would create a
// different enum, and the definitions of the getters would no longer match.
enum class TrMode;
enum class TrRegion;
}  // namespace tr_switch
namespace mos_modes {
// Three separate scoped enums, so passing a region where a device is expected is a compile error
// rather than a wrong label.
enum class MmView;
enum class MmDev;
enum class MmRegion;
}  // namespace mos_modes
}  // namespace sandbox

// Three kinds of getter work here: the name and hint are looked up by stand, the mode and region
// texts are chosen by a switch, and the rest are fixed labels. The region text also needs the
// transistor type, because the same state has different names in bipolar and MOSFET circuits.
class SandboxTrAmpL10n {
 public:
  explicit SandboxTrAmpL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxTrAmpL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string trAmpName() const;
  std::string trAmpHint() const;
  // Long and short names for the same set of modes. The two definitions hold separate switches, so
  // they have to be extended together.
  std::string trModeTitle(sandbox::TrAmpMode m) const;
  std::string trModeShort(sandbox::TrAmpMode m) const;
  // `mosfet`: the amplifier's mode is the MOSFET stage.
  std::string trAmpRegion(sandbox::TrAmpRegion r, bool mosfet) const;
  std::string trAmpModel() const;
  std::string trAtt() const;
  std::string trBias() const;
  std::string trBypassTip() const;
  std::string trGain() const;
  std::string trGenNote() const;
  std::string trHarm() const;
  std::string trInPhase() const;
  std::string trInverted() const;
  std::string trIq() const;
  std::string trLoad() const;
  std::string trNoSignal() const;
  std::string trQ() const;
  std::string trRout() const;
  std::string trSchematic() const;
  std::string trSupply() const;
  std::string trTheory() const;
  std::string trThresholds() const;

 private:
  SandboxL10n t_;
};

// Differs from the amplifier's class in its mode texts: trMode gives one name for the circuit and
// trModeNote a full explanation, with no separate short label.
class SandboxTrSwitchL10n {
 public:
  explicit SandboxTrSwitchL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxTrSwitchL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string trSwitchName() const;
  std::string trSwitchHint() const;
  // Takes the switch's own TrMode, not TrAmpMode; the two are unrelated types although the getters
  // are named alike.
  std::string trMode(sandbox::tr_switch::TrMode m) const;
  std::string trModeNote(sandbox::tr_switch::TrMode m) const;
  // `bipolar`: the switch's mode is the NPN circuit.
  std::string trRegion(sandbox::tr_switch::TrRegion r, bool bipolar) const;
  std::string trAval() const;
  std::string trAvgPeak() const;
  std::string trCircuit() const;
  std::string trClampLabel() const;
  std::string trClampP() const;
  std::string trContactOff() const;
  std::string trContactOn() const;
  std::string trDirect() const;
  std::string trDrive() const;
  std::string trLoadI() const;
  std::string trLogic() const;
  std::string trModel() const;
  std::string trMosType() const;
  std::string trMotorSpeed() const;
  std::string trNpnDriver() const;
  std::string trOut5v() const;
  std::string trPower() const;
  std::string trPullUp() const;
  std::string trRpm() const;
  std::string trState() const;
  std::string trStd() const;
  std::string trTj() const;
  std::string trVswPeak() const;
  std::string trWindow() const;

 private:
  SandboxL10n t_;
};

// Has three texts per mode, of growing length: ttModeShort, ttModeTitle and ttModeAbout. ttAtInput
// is the one getter here that builds its text from an argument; the others return fixed or
// looked-up texts.
class SandboxTwoTrL10n {
 public:
  explicit SandboxTwoTrL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxTwoTrL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string twoTrName() const;
  std::string twoTrHint() const;
  std::string ttModeTitle(sandbox::TwoTrMode m) const;
  std::string ttModeShort(sandbox::TwoTrMode m) const;
  // The explanation quotes formulas and typical voltages, so it has to be revisited when the
  // circuit or the model's constants change, unlike the two names above.
  std::string ttModeAbout(sandbox::TwoTrMode m) const;
  // `volts`: the voltage as the panel formatted it.
  std::string ttAtInput(std::string_view volts) const;
  std::string ttAcm() const;
  std::string ttAd() const;
  std::string ttAntiphase() const;
  std::string ttCmrr() const;
  std::string ttDiffNote() const;
  std::string ttDirect() const;
  std::string ttDrive() const;
  std::string ttDriver() const;
  std::string ttFreeNote() const;
  std::string ttFreq() const;
  std::string ttGenNote() const;
  std::string ttInPhase() const;
  std::string ttLimitOff() const;
  std::string ttLimitOn() const;
  std::string ttLimitTheory() const;
  std::string ttLoadI() const;
  std::string ttMeasured() const;
  std::string ttMirrorEnd() const;
  std::string ttModel() const;
  std::string ttNeedGen() const;
  std::string ttNpnDriver() const;
  std::string ttOnVt1() const;
  std::string ttPair() const;
  std::string ttPerOutput() const;
  std::string ttPinNote() const;
  std::string ttRatio() const;
  std::string ttRb() const;
  std::string ttRload() const;
  std::string ttRs() const;
  std::string ttSingle() const;
  std::string ttTail() const;
  std::string ttTailRes() const;
  std::string ttTailSrc() const;
  std::string ttVariant() const;
  std::string ttVbe() const;
  std::string ttVce() const;
  std::string ttWait() const;

 private:
  SandboxL10n t_;
};

// Texts are keyed by three independent choices: the view, the device and the operating region. A
// region has a name and an explanation with its condition, and both must describe the same
// boundary.
class SandboxMosModesL10n {
 public:
  explicit SandboxMosModesL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxMosModesL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string mmName() const;
  std::string mmHint() const;
  std::string mmViewShort(sandbox::mos_modes::MmView v) const;
  std::string mmDevTitle(sandbox::mos_modes::MmDev d) const;
  std::string mmDevShort(sandbox::mos_modes::MmDev d) const;
  // The name is a short state, while mmRegionWhat carries the inequality that defines the region
  // and the formula valid inside it.
  std::string mmRegionName(sandbox::mos_modes::MmRegion r) const;
  std::string mmRegionWhat(sandbox::mos_modes::MmRegion r) const;
  std::string mmAxis() const;
  std::string mmBattery() const;
  std::string mmCutZone() const;
  std::string mmDiodeZone() const;
  std::string mmFormula() const;
  std::string mmLinearZone() const;
  std::string mmLoad() const;
  std::string mmLoadSwitch() const;
  std::string mmLoadV() const;
  std::string mmMiller() const;
  std::string mmMillerOpen() const;
  std::string mmModelNote() const;
  std::string mmPin() const;
  std::string mmPlot() const;
  std::string mmPoint() const;
  std::string mmPower() const;
  std::string mmReversed() const;
  std::string mmSatZone() const;
  std::string mmShowRev() const;
  std::string mmTable() const;
  std::string mmThLine() const;

 private:
  SandboxL10n t_;
};
