/*
 * Supplies the labels, region explanations and model notes of the MOSFET stand. Calls go to the
 * member t_, which picks the language and returns a new string. An object holds no state but that
 * language, fixed at construction, so switching language takes a new object.
 */
#pragma once
// The texts of the MOSFET modes stand.
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

namespace sandbox::mos_modes {
// An opaque enum class has int as its underlying type, which is enough to pass it by value without
// the full definition. That definition must keep int, or the declarations conflict.
enum class MmView;
enum class MmDev;
enum class MmRegion;
}  // namespace sandbox::mos_modes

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
