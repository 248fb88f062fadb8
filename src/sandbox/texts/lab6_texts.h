/*
 * Declares one accessor per text plus two lookups that start from a sandbox::Stand. A caller that
 * only knows the stand uses the lookups, while code drawing a particular stand calls the prefixed
 * members directly. Both read the language held in t_, set once by either constructor.
 */
#pragma once
// The texts of the lab-6 stands (keypad, DHT22, MPU6050, buzzer): names, hints, the
// sections and the pictures. Each member builds both forms and returns the chooser's pick.
#include <optional>
#include <string>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

class SandboxLab6L10n {
 public:
  // Russian is the default language; explicit keeps a plain Lang from converting silently where a
  // texts object is expected.
  explicit SandboxLab6L10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxLab6L10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  // The name and description of a lab-6 stand; none for another stand.
  std::optional<std::string> standName(sandbox::Stand stand) const;
  // Has a value for exactly the stands for which standName has one, so checking one result is
  // enough for both.
  std::optional<std::string> standHint(sandbox::Stand stand) const;

  std::string kpName() const;
  std::string dhName() const;
  std::string muName() const;
  std::string bzName() const;
  std::string kpHint() const;
  std::string dhHint() const;
  std::string muHint() const;
  std::string bzHint() const;
  std::string kpKeys() const;
  std::string kpTapNote() const;
  std::string kpBounce() const;
  std::string kpDiodes() const;
  std::string kpNone() const;
  std::string kpOn() const;
  std::string kpRows() const;
  std::string kpCols() const;
  // One label names three values separated by slashes, so the numbers shown with it must follow
  // that order: presses, bounce, shorts. dhCounts and muReads work the same way with three and two
  // values.
  std::string kpStats() const;
  std::string kpGhost() const;
  std::string kpModel() const;
  std::string kpWithDiodes() const;
  std::string kpNoDiodes() const;
  std::string dhTemp() const;
  std::string dhHumidity() const;
  std::string dhStart() const;
  std::string dhSince() const;
  std::string dhCounts() const;
  std::string dhFrame() const;
  std::string dhSumOk() const;
  std::string dhSumBad() const;
  std::string dhHeld() const;
  std::string dhDecoded() const;
  std::string dhStale() const;
  std::string dhLine() const;
  std::string dhNoExchange() const;
  std::string dhTraceCaption() const;
  std::string dhModel() const;
  // The lower-case word for the drawing, apart from dhFrame, which is the capitalised label.
  // muRollPic and muPitchPic pair with muRoll and muPitch likewise, but drop the axis letter.
  std::string dhFramePic() const;
  std::string ms() const;
  std::string sec() const;
  std::string muRoll() const;
  std::string muPitch() const;
  std::string muRate() const;
  std::string muVib() const;
  std::string muVibNone() const;
  std::string muVibLight() const;
  std::string muVibStrong() const;
  std::string muAsleep() const;
  std::string muRunning() const;
  std::string muRanges() const;
  std::string muAccel() const;
  std::string muGyro() const;
  std::string muTemp() const;
  std::string muReads() const;
  std::string muPose() const;
  std::string muModel() const;
  std::string muRollPic() const;
  std::string muPitchPic() const;
  std::string muYawPic() const;
  std::string bzType() const;
  std::string bzPassive() const;
  std::string bzActive() const;
  std::string bzSignal() const;
  std::string bzFreqDuty() const;
  std::string bzLevel() const;
  std::string bzSound() const;
  std::string bzInaudible() const;
  std::string bzSilence() const;
  std::string bzNote() const;
  std::string bzCents() const;
  std::string bzLoudness() const;
  std::string bzDb() const;
  std::string bzHz() const;
  std::string bzPeriods() const;
  std::string bzPlot() const;
  std::string bzPlayed() const;
  std::string bzNoNotes() const;
  std::string bzModel() const;
  std::string bzActivePic() const;
  std::string bzPassivePic() const;

 private:
  // Chosen at construction and not changed by the const members.
  SandboxL10n t_;
};
