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
