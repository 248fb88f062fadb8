/*
 * Declares the text accessors for the lab frame and for three stands: the encoder with stepper,
 * the PID motor and the RS-485 / Modbus bench. The language is fixed when the object is built and
 * kept in t_; the accessors take no arguments and are const, so they can be called in any order.
 * There is no lookup by stand here, so the caller picks esName, pdName or mbName itself.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

// The texts of the lab 4..7 view and panel frame and of the stepper, motor and RS-485
// stands; the later lab stands have their own siblings.
class SandboxLab4L10n {
 public:
  // With no argument the texts are Russian. The constructor is explicit, so a bare Lang never
  // turns into a texts object by accident.
  explicit SandboxLab4L10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxLab4L10n(const L10n &l) : t_(l) {}
  // A yes/no test: a Lang value other than ru gives false.
  bool ru() const { return t_.lang == Lang::ru; }

  // The frame.
  std::string l4Sections() const;
  // The accessors return strings by value. A c_str() or string_view taken straight from the call
  // dangles once the full expression ends, so keep the string in a local first.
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
  // The lab 5 and lab 6 classes declare their own ms(), so an edit to one does not reach the
  // others.
  std::string ms() const;
  std::string metre() const;
  std::string baud() const;

 private:
  // No member here changes the language after construction; switching it means building or
  // assigning a new object.
  SandboxL10n t_;
};
