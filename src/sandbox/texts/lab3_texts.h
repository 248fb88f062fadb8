/*
 * Lets the lab stands and their panel ask for wording by method name, without knowing which
 * language is in use. The language is settled at construction and held in a single chooser. The
 * one-line helper s() is the way to it, both for the text methods and for callers with their own
 * pair of strings.
 */
#pragma once
// The texts of the lab-3 stands (I2C bus, SPI display, ADC): their names and hints, the
// pictures and the panel. Each member builds both forms and returns the chooser's pick.
#include <string>

#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"

class SandboxLab3L10n {
 public:
  // With no argument the texts come out in Russian. Being explicit, it keeps a bare Lang from
  // turning into a text object unnoticed.
  explicit SandboxLab3L10n(Lang lang = Lang::ru) : t_(lang) {}
  explicit SandboxLab3L10n(const L10n &l) : t_(l) {}

  bool ru() const { return t_.lang == Lang::ru; }
  // Russian goes first and English second; both are string views, so a swapped pair compiles and
  // shows the wrong language. The result is an owned string, so the arguments need to live only
  // until the call returns.
  std::string s(std::string_view r, std::string_view e) const { return t_.s(r, e); }

  // Stands.
  std::string i2Name() const;
  std::string olName() const;
  std::string adName() const;
  std::string i2Hint() const;
  std::string olHint() const;
  std::string adHint() const;
  std::string i2DecodeTip() const;
  std::string lab3Sections() const;

  // I2C.
  std::string i2Pullup() const;
  std::string i2None() const;
  std::string i2Cap() const;
  std::string i2Stuck() const;
  std::string i2StuckOff() const;
  std::string i2StuckOn() const;
  std::string i2Temp() const;
  std::string i2Rise() const;
  std::string i2Limit() const;
  std::string i2Nominal() const;
  std::string i2Real() const;
  std::string i2Expect() const;
  std::string i2Bytes() const;
  std::string i2Devices() const;
  std::string i2Model() const;
  std::string i2Sensor() const;
  std::string i2SlaveHolds() const;

  // OLED.
  std::string olState() const;
  std::string olNoReset() const;
  std::string olOff() const;
  std::string olNoPump() const;
  std::string olOn() const;
  std::string olContrast() const;
  std::string olMode() const;
  // Accepts any int: 0 is horizontal, 1 is vertical and other values are named as page addressing.
  std::string olModeName(int mode) const;
  std::string olPtr() const;
  std::string olPage() const;
  std::string olColumn() const;
  std::string olBytes() const;
  std::string olPixels() const;
  std::string olPins() const;
  std::string olModel() const;

  // ADC.
  std::string adSource() const;
  std::string adDc() const;
  std::string adSine() const;
  std::string adSquare() const;
  std::string adVin() const;
  std::string adAmp() const;
  std::string adFreq() const;
  std::string adNoise() const;
  std::string adHum() const;
  std::string adSpikes() const;
  std::string adOff() const;
  std::string adSpikesOn() const;
  std::string adEnob() const;
  std::string adRs() const;
  std::string adSeq() const;
  std::string adDma() const;
  std::string adDmaN() const;
  std::string adTruth() const;
  std::string adRawLine() const;
  // The number is shown unchanged, so pass it as the user should read it.
  std::string adCol(int n) const;
  std::string adGain() const;
  std::string adSqrtN() const;
  std::string adTiming() const;
  std::string adSettle() const;
  std::string adPlot() const;
  std::string adHist() const;
  std::string adHistRaw() const;
  std::string adNoData() const;
  std::string adRaw() const;
  std::string adNoiseBox() const;
  std::string adModel() const;

 private:
  // Not changed after construction; for another language, build a new object.
  SandboxL10n t_;
};
