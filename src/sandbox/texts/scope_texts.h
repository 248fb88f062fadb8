#pragma once
// The oscilloscope's extra tooltips with the generator summary's button, and the bus note
// of the scope bench with the generator's tooltips.
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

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
