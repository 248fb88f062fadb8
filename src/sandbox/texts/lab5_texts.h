#pragma once
// The texts of the lab-5 stands: the LED strip, the LCD1602, the servo and the sonar,
// with the model note their four sections share. Each member builds both forms and
// returns the one SandboxL10n::s picks.
#include <optional>
#include <string>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

class SandboxLab5L10n {
 public:
  explicit SandboxLab5L10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxLab5L10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  // The name and description of a lab-5 stand; none for any other stand.
  std::optional<std::string> standName(sandbox::Stand stand) const;
  std::optional<std::string> standHint(sandbox::Stand stand) const;

  // Shared by the four sections.
  std::string l5Model() const;

  // LED strip.
  std::string lsName() const;
  std::string lsHint() const;
  std::string l5Type() const;
  std::string l5Supply() const;
  std::string l5Shifted() const;
  std::string l5Raw5v() const;
  std::string l5Frames() const;
  std::string l5Bits() const;
  std::string l5Widths() const;
  std::string l5Threshold() const;
  std::string l5Reset() const;
  std::string l5Current() const;
  std::string l5Flips() const;
  std::string l5PerChannel() const;  // the current line's note

  // LCD1602.
  std::string lcName() const;
  std::string lcHint() const;
  std::string l5Contrast() const;
  std::string l5Backlight() const;
  std::string l5Green() const;
  std::string l5Blue() const;
  std::string l5Power() const;
  std::string l5Cold() const;
  std::string l5Warm() const;
  std::string l5Mode() const;
  std::string l5Done() const;
  std::string l5Lost() const;
  std::string l5Bit() const;
  std::string l5Line() const;   // one line
  std::string l5Lines() const;  // two lines
  std::string l5DisplayOn() const;
  std::string l5DisplayOff() const;

  // Servo.
  std::string svName() const;
  std::string svHint() const;
  std::string l5Kind() const;
  std::string l5Std() const;
  std::string l5Wide() const;
  std::string l5Pulse() const;
  std::string l5Period() const;
  std::string l5Angle() const;
  std::string l5Target() const;
  std::string l5NoSignal() const;
  std::string l5Stall() const;
  std::string l5Jitter() const;
  std::string l5CurrentWord() const;  // "Current" of the servo's line
  std::string l5ServoWord() const;    // on the drawn servo body

  // Sonar.
  std::string snName() const;
  std::string snHint() const;
  std::string l5Distance() const;
  std::string l5Temp() const;
  std::string l5Target2() const;
  std::string l5Hard() const;
  std::string l5Soft() const;
  std::string l5Module() const;
  std::string l5Orig() const;
  std::string l5Clone() const;
  std::string l5Speed() const;
  std::string l5Echo() const;
  std::string l5NoEcho() const;
  std::string l5Pings() const;
  std::string l5Trig() const;
  std::string l5Stuck() const;
  std::string l5Beyond() const;  // after a distance past 4 m

  // Units written inline.
  std::string us() const;
  std::string ms() const;
  std::string hz() const;
  std::string amp() const;
  std::string cm() const;
  std::string mps() const;

 private:
  SandboxL10n t_;
};
