/*
 * Gives the analog bench its wording in Russian or English. The language is fixed when the object
 * is built and kept in one chooser, which the text methods consult on each call; the three that
 * take a mode first find that circuit's row in a table.
 */
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

namespace sandbox {
// Declared without its enumerators, which is enough to pass it by value and spares users of this
// header the bench header. The full definition must keep int as the underlying type to match.
enum class AnMode;
}

// The texts of the op-amp, filter and PWM-DAC bench: panel labels and notes, the model
// notes, and per circuit its title, chip label and explanation.
class SandboxAnalogL10n {
 public:
  explicit SandboxAnalogL10n(Lang lang = Lang::ru) : t_(lang) {}
  // Takes the language setup from an existing L10n instead of a bare Lang.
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
  std::string anSwingCut() const;

 private:
  // Set only by the constructors; the text methods are const and leave it alone.
  SandboxL10n t_;
};
