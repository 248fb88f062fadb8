#pragma once
// The texts of the TM1637, MAX7219, HX711 and NEC remote stands: names, descriptions,
// panel labels and model notes. Each member builds both forms; SandboxL10n::s picks one.
#include <string>

#include "board/stand.h"
#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

class SandboxLab7L10n {
 public:
  explicit SandboxLab7L10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxLab7L10n(const L10n &l) : t_(l) {}
  bool ru() const { return t_.lang == Lang::ru; }

  // The stand's name and description; empty for a stand that is not one of the four.
  std::string standName(sandbox::Stand stand) const;
  std::string standHint(sandbox::Stand stand) const;

  std::string tmName() const;
  std::string tmHint() const;
  std::string tmCaps() const;
  std::string tmCapsOn() const;
  std::string tmCapsOff() const;
  std::string tmShown() const;
  std::string tmOff() const;
  std::string tmBright() const;
  std::string tmGrid() const;
  std::string tmStats() const;
  std::string tmLost() const;
  std::string tmClkMin() const;
  std::string tmTrace() const;
  std::string tmNoFrame() const;
  std::string tmModel() const;

  std::string mxName() const;
  std::string mxHint() const;
  std::string mxCascade() const;
  std::string mxOne() const;
  std::string mxFour() const;
  std::string mxRegs() const;
  std::string mxRows() const;
  std::string mxStats() const;
  std::string mxClk() const;
  std::string mxBitbang() const;
  std::string mxShifted() const;
  std::string mxModel() const;

  std::string hxName() const;
  std::string hxHint() const;
  std::string hxMass() const;
  std::string hxNoise() const;
  std::string hxNoiseLow() const;
  std::string hxNoiseMid() const;
  std::string hxNoiseHigh() const;
  std::string hxRate() const;
  std::string hxRate10() const;
  std::string hxRate80() const;
  std::string hxState() const;
  std::string hxReady() const;
  std::string hxBusy() const;
  std::string hxDown() const;
  std::string hxLast() const;
  std::string hxNext() const;
  std::string hxStats() const;
  std::string hxPulse() const;
  std::string hxPlot() const;
  std::string hxModel() const;
  // The example's scripted load: `grams` from `stepS` seconds on.
  std::string hxScripted(double grams, double stepS) const;
  std::string hxPulses() const;
  std::string hxCell() const;

  std::string irName() const;
  std::string irHint() const;
  std::string irRemote() const;
  std::string irTapHint() const;
  std::string irNoise() const;
  std::string irNoiseOff() const;
  std::string irNoiseOn() const;
  std::string irLast() const;
  std::string irStats() const;
  std::string irTim() const;
  std::string irTrace() const;
  std::string irTraceLabel() const;
  std::string irModel() const;

  // Units.
  std::string us() const;
  std::string mhz() const;
  std::string g() const;

 private:
  SandboxL10n t_;
};
