#pragma once
// The texts of the two-transistor stand.
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

namespace sandbox {
enum class TwoTrMode;
}

class SandboxTwoTrL10n {
 public:
  explicit SandboxTwoTrL10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxTwoTrL10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  std::string twoTrName() const;
  std::string twoTrHint() const;
  std::string ttModeTitle(sandbox::TwoTrMode m) const;
  std::string ttModeShort(sandbox::TwoTrMode m) const;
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
