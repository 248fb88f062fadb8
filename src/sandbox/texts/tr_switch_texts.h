#pragma once
// The texts of the transistor switch stand.
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

namespace sandbox::tr_switch {
enum class TrMode;
enum class TrRegion;
}  // namespace sandbox::tr_switch

class SandboxTrSwitchL10n {
 public:
  explicit SandboxTrSwitchL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxTrSwitchL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string trSwitchName() const;
  std::string trSwitchHint() const;
  std::string trMode(sandbox::tr_switch::TrMode m) const;
  // `rg` in ohms: the gate resistor the motor's note names.
  std::string trModeNote(sandbox::tr_switch::TrMode m, double rg = 1000) const;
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
  // A run brought back after a click, still catching up: where it is and where the board
  // waits (seconds of board time).
  std::string trCatchingUp(double atS, double boardS) const;

 private:
  SandboxL10n t_;
};
