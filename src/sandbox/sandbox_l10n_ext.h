#pragma once
// Two small extensions of the sandbox texts: the oscilloscope's extra tooltips with the
// generator summary's button, and the bus note of the scope bench with the generator's
// tooltips. Each member builds both forms and returns the one SandboxL10n::s picks.
#include <cstdint>
#include <string>

#include "l10n/l10n.h"
#include "sandbox/sandbox_l10n.h"

class SandboxScopeExtL10n {
 public:
  explicit SandboxScopeExtL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxScopeExtL10n(const L10n &l) : t_(l) {}

  std::string sbDecodeTip() const;
  std::string sbPersistTip() const;
  std::string sbTrigTypeTip() const;
  std::string sbRollTip() const;
  std::string sbGenSettings() const;

 private:
  SandboxL10n t_;
};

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

  std::string prSolved(int64_t solved, int64_t all) const;
  std::string prNumber(int64_t number, int64_t all) const;
  std::string prHintMore(int64_t next, int64_t count) const;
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
enum class AnMode;
}

// The texts of the op-amp, filter and PWM-DAC bench: panel labels and notes, the model
// notes, and per circuit its title, chip label and explanation.
class SandboxAnalogL10n {
 public:
  explicit SandboxAnalogL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxAnalogL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string anName() const;
  std::string anHint() const;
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
