#pragma once
// The texts of the transistor amplifier stand.
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

namespace sandbox {
enum class TrAmpMode;
enum class TrAmpRegion;
}  // namespace sandbox

class SandboxTrAmpL10n {
 public:
  explicit SandboxTrAmpL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxTrAmpL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string trAmpName() const;
  std::string trAmpHint() const;
  std::string trModeTitle(sandbox::TrAmpMode m) const;
  std::string trModeShort(sandbox::TrAmpMode m) const;
  // `mosfet`: the amplifier's mode is the MOSFET stage.
  std::string trAmpRegion(sandbox::TrAmpRegion r, bool mosfet) const;
  std::string trAmpModel() const;
  std::string trAtt() const;
  // `step`: the simulation's step in µs, as the panel prints numbers.
  std::string trBandwidth(const std::string &step) const;
  // `steps`: the record's steps a period (the step is 1/steps of it); THD and the
  // harmonics are left out below 16.
  std::string trHarmBandwidth(const std::string &step, const std::string &steps) const;
  // `need`: the steps a period at which the gain would keep its last shown digit.
  std::string trGainBandwidth(const std::string &step, const std::string &steps, const std::string &need) const;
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
  std::string trMeasuredOn() const;
  std::string trThresholdsOn() const;
  std::string trQ() const;
  std::string trRout() const;
  std::string trSchematic() const;
  std::string trSupply() const;
  std::string trTheory() const;
  std::string trThresholds() const;

 private:
  SandboxL10n t_;
};
