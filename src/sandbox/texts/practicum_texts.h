#pragma once
// The practicum's texts: the task list, the task card and the verdict box.
#include <cstdint>
#include <string>
#include <string_view>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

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
  // The line under Check while a check runs: how many runs and how much board time so far.
  std::string prProgress(int64_t runs, int64_t boardMs) const;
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
