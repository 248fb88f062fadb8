#pragma once
// Two small extensions of the sandbox texts: the oscilloscope's extra tooltips with the
// generator summary's button, and the bus note of the scope bench with the generator's
// tooltips. Each member builds both forms and returns the one SandboxL10n::s picks.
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
