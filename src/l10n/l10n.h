#pragma once
// The interface texts of the shell, the reading screens, the trainer and both
// calculators, in Russian and English. Sandbox, lab and practicum texts live in
// their own extensions, which choose by the same rule (see L10n::s).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class Lang { ru, en };

// "ru" or "en", as stored in the "ui.lang" preference.
std::string_view langCode(Lang lang);
// "en" gives Lang::en; any other code, the empty one included, gives Lang::ru.
Lang langFromCode(std::string_view code);

// The texts for one language. Holds nothing but the language: every member works
// its text out when it is read, so making one is cheap and two with the same
// language give the same texts. Properties return the Russian text for Lang::ru
// and the English text otherwise; a few names and formulas are the same in both.
//
// Methods that take numbers write integers in plain decimal digits (no grouping,
// "-" only for negatives). Text arguments go in unchanged: the caller has already
// formatted any number in them for the language (decimal comma, grouping).
class L10n {
 public:
  explicit L10n(Lang lang = Lang::ru) : lang(lang) {}
  const Lang lang;

  bool isRu() const { return lang == Lang::ru; }
  // The chooser every text uses: the Russian text for ru, the English text otherwise.
  std::string s(std::string_view ru, std::string_view en) const { return std::string(isRu() ? ru : en); }

  // ---- Methods with arguments ----

  // Counts and progress; the Russian nouns follow the plural rule of n mod 10, n mod 100.
  std::string outOf(int64_t done, int64_t total) const;
  std::string sectionsCount(int64_t n) const;
  std::string appendicesCount(int64_t n) const;
  // exact: the known page count of the PDF; otherwise an estimate written "≈N".
  std::string pagesCount(int64_t n, bool exact) const;
  std::string routeSteps(int64_t n) const;
  std::string trackSections(int64_t n) const;
  std::string subsections(int64_t n) const;
  std::string minutes(int64_t n) const;
  std::string routeNext(int64_t n) const;
  std::string found(int64_t n) const;
  std::string contentLangNote(int64_t translated, int64_t total) const;

  // Trainer.
  std::string trainerLearned(int64_t learned, int64_t total) const;
  std::string trainerDone(int64_t right, int64_t total) const;
  std::string trainerWrong(std::string_view answer) const;

  // Scientific calculator.
  std::string sciCopied(std::string_view text) const;
  std::string sciStored(std::string_view name, std::string_view value) const;
  std::string sciPadClearNote(int64_t n) const;
  std::string sciPadRecalc(int64_t n) const;

  // Engineering calculators.
  std::string calcUnreachable(int64_t limit) const;  // bit/s
  std::string calcAdcOver(int64_t mhz) const;
  std::string calcRegNote(std::string_view appendix) const;  // the appendix letter
  std::string faultUnknown(std::string_view bits) const;     // "0x" and eight hex digits
  std::string schedBound(int64_t n) const;
  std::string iwdgWorst(std::string_view percent) const;
  std::string iwdgTooLong(std::string_view limit) const;
  std::string crcBytes(int64_t n) const;
  std::string pwmNoFit(std::string_view arr) const;
  std::string rtcHours(std::string_view hours) const;
  std::string rtcYears(std::string_view years) const;

  // One GPIO pin by its kind key ("analog", "floating", "pull", "reserved", "pp",
  // "od", "af_pp", "af_od") and output speed; an unknown key reads as "af_od".
  std::string gpioKind(std::string_view kind, int64_t mhz) const;
  // The explanation of one fault status bit by its lower-case name ("iaccviol",
  // "preciserr", ...); an unknown key comes back unchanged.
  std::string faultText(std::string_view key) const;

  // ---- Properties (l10nProperties() lists them in this order) ----

  // Settings sheet
  std::string appearance() const;
  std::string language() const;
  std::string parallelText() const;
  std::string theme() const;
  std::string themeSystem() const;
  std::string themeLight() const;
  std::string themeDark() const;
  std::string textSize() const;
  std::string mascotSetting() const;
  std::string mascotSettingNote() const;
  std::string mascotCornerLeft() const;
  std::string mascotCornerRight() const;
  std::string mascotSize() const;
  std::string mascotSizeSmall() const;
  std::string mascotSizeMedium() const;
  std::string mascotSizeBig() const;
  std::string about() const;
  std::string version() const;
  std::string lastUpdate() const;
  std::string privacy() const;
  std::string rateApp() const;
  std::string licenses() const;
  std::string navPdfFailed() const;
  std::string appTitle() const;
  std::string parallelNote() const;
  std::string privacyShort() const;  // names app_config::siteHost
  std::string makerPage() const;     // label of the link to app_config::makerPageUrl

  // PDF menu
  std::string navPdf() const;
  std::string navPdfMain() const;
  std::string navPdfMainHint() const;
  std::string navPdfRegs() const;
  std::string navPdfRegsHint() const;

  // Language toggle and code block
  std::string switchToOtherLang() const;
  std::string codeCopied() const;

  // Report actions and the feedback page
  std::string remarkHomeAction() const;
  std::string homeWhere() const;
  std::string remarkSectionAction() const;
  std::string remarkOnSelection() const;
  std::string remarkAction() const;
  std::string remarkCalcAction() const;
  std::string remarkSandboxAction() const;
  std::string remarkNoBrowser() const;
  // Why an outside address did not open, as the desktop tells it.
  std::string linkNoBrowser() const;
  std::string linkBadAddress() const;
  std::string linkBrowserFailed() const;  // followed by the system's reason

  // Home screen
  std::string versionWord() const;
  std::string updatedWord() const;
  std::string continueReading() const;
  std::string studied() const;
  std::string trackAll() const;
  std::string routes() const;
  std::string navRoutesHint() const;
  std::string viewList() const;
  std::string viewTiles() const;
  std::string expandAll() const;
  std::string collapseAll() const;
  std::string search() const;
  std::string calcSciTip() const;
  std::string calc() const;
  std::string settings() const;

  // Navigator sheet and mascot button
  std::string navTitle() const;
  std::string navSearchHint() const;
  std::string navRandomShort() const;
  std::string navRandomHint() const;
  std::string navTrainerHint() const;
  std::string navCalcHint() const;
  std::string navSettingsHint() const;
  std::string bookmarks() const;
  std::string noBookmarks() const;
  std::string navParts() const;
  std::string navMove() const;
  std::string navMoveLeft() const;
  std::string navMoveRight() const;
  std::string mascotHint() const;

  // Edge-scrolling arrows
  std::string scrollLeft() const;
  std::string scrollRight() const;

  // Section screen
  std::string resumedHere() const;
  std::string toTop() const;
  std::string markStudied() const;
  std::string studiedDone() const;
  std::string addBookmark() const;
  std::string removeBookmark() const;
  std::string sectionToc() const;
  std::string findInSection() const;
  std::string navPrev() const;
  std::string navNext() const;
  std::string searchEverywhere() const;
  std::string prevMatch() const;
  std::string nextMatch() const;
  std::string noMatches() const;
  std::string closeFind() const;
  std::string inThisSection() const;
  std::string noSubsections() const;
  std::string trainerBySection() const;
  std::string srcDownload() const;
  std::string fullSources() const;
  std::string verifiedTitle() const;

  // Part screen and section tiles
  std::string appendices() const;

  // Courses list and course screen
  std::string routeLevel() const;
  std::string routeTake() const;
  std::string routeSkip() const;
  std::string routeDone() const;
  std::string routesIntro() const;

  // Search screen and its filters
  std::string searchHint() const;
  std::string nothingFound() const;
  std::string inCode() const;
  std::string filterReset() const;
  std::string filterAll() const;
  std::string filterPart() const;
  std::string trackWord() const;
  std::string filterMcu() const;
  std::string searchTip() const;

  // Trainer: menu
  std::string trainerPickSection() const;
  std::string trainerAllSections() const;
  std::string trainerMix() const;
  std::string trainerMixHint() const;
  std::string trainerNumbers() const;
  std::string trainerNumbersHint() const;
  std::string trainerTerms() const;
  std::string trainerTermsHint() const;
  std::string trainerPitfalls() const;
  std::string trainerPitfallsHint() const;
  std::string trainerRegs() const;
  std::string trainerRegsHint() const;
  std::string trainerCalc() const;
  std::string trainerCalcHint() const;
  std::string trainerCode() const;
  std::string trainerCodeHint() const;
  std::string trainerFacts() const;
  std::string trainerFactsHint() const;
  std::string trainerOrder() const;
  std::string trainerOrderHint() const;
  std::string trainerFrames() const;
  std::string trainerFramesHint() const;
  std::string trainerBugs() const;
  std::string trainerBugsHint() const;
  std::string trainerOnlyRead() const;
  std::string trainerIntro() const;

  // Trainer: question card
  std::string trainerNumberQuestion() const;
  std::string trainerTermQuestion() const;
  std::string trainerRTermQuestion() const;
  std::string trainerPitQuestion() const;
  std::string trainerRegQuestion() const;
  std::string trainerCalcQuestion() const;
  std::string trainerCodeQuestion() const;
  std::string trainerOrderQuestion() const;
  std::string trainerBugQuestion() const;
  std::string trainerCodeArm() const;
  std::string trainerCorrect() const;
  std::string trainerOrderRight() const;
  std::string trainerOrderReset() const;
  std::string trainerOpenSection() const;
  std::string trainerNext() const;

  // Trainer: result and title
  std::string trainerAgain() const;
  std::string trainer() const;

  // Scientific calculator: mode bar
  std::string sciModeComp() const;
  std::string sciModePad() const;
  std::string sciModePadTip() const;
  std::string sciModeBase() const;
  std::string sciModeBaseTip() const;
  std::string sciModeEqn() const;

  // Scientific calculator: display, status line and base-N
  std::string sciCannotParse() const;
  std::string sciCopy() const;
  std::string sciRclPick() const;
  std::string sciStoPick() const;
  std::string sciFactRange() const;
  std::string sciNoFraction() const;
  std::string sciSigned() const;
  std::string sciUnsigned() const;
  std::string sciOverflow() const;

  // Scientific calculator: equation panel
  std::string sciEqQuad() const;
  std::string sciEqCubic() const;
  std::string sciEqLin2() const;
  std::string sciEqLin3() const;
  std::string sciEqHint() const;
  std::string sciEqBad() const;
  std::string sciEqNone() const;
  std::string sciEqRoots() const;
  std::string sciEqSolution() const;

  // Scientific calculator: notepad
  std::string sciPadNewLine() const;
  std::string sciPadInsertAnswer() const;
  std::string sciPadInsertExpr() const;
  std::string sciPadEdit() const;
  std::string sciPadDelete() const;
  std::string sciPadDelLine() const;
  std::string sciDrgTip() const;
  std::string sciPadClearAsk() const;
  std::string sciPadClear() const;
  std::string sciCancel() const;
  std::string sciPadHint() const;

  // Scientific calculator: solver
  std::string sciSolveNeedX() const;

  // Scientific calculator: answer format sheet
  std::string sciFseTitle() const;
  std::string sciFseDigits() const;
  std::string sciFseNote() const;

  // Scientific calculator: angle, unit and constant sheets
  std::string sciDrgTitle() const;
  std::string sciDrgNote() const;
  std::string sciConv() const;
  std::string sciConvNote() const;
  std::string sciConvNeedValue() const;
  std::string sciConst() const;
  std::string sciConstNote() const;

  // Scientific calculator: history and key help
  std::string sciHistory() const;
  std::string sciHelp() const;
  std::string sciHelpSearch() const;
  std::string sciHelpNote() const;
  std::string sciHistHint() const;

  // Engineering calculators: input errors shared by several tabs
  std::string calcBad() const;
  std::string engBad() const;

  // Engineering calculators: groups, tab names, single-calculator titles
  std::string calcGroupPeriph() const;
  std::string calcGroupTools() const;
  std::string calcGroupProto() const;
  std::string calcTimer() const;
  std::string calcPwm() const;
  std::string calcAdc() const;
  std::string calcClock() const;
  std::string calcReg() const;
  std::string calcFault() const;
  std::string calcSched() const;
  std::string calcBattery() const;
  std::string calcDivider() const;
  std::string calcResistor() const;
  std::string calcPullup() const;
  std::string calcXtal() const;
  std::string calcFloat() const;
  std::string calcI2cAddr() const;
  std::string calcSci() const;
  std::string bitsCalc() const;

  // UART tab
  std::string calcBus() const;
  std::string calcBaud() const;
  std::string calcFields() const;
  std::string calcReal() const;
  std::string calcRisky() const;
  std::string calcUartNote() const;

  // Timer tab
  std::string calcTimClock() const;
  std::string calcTarget() const;
  std::string calcTick() const;
  std::string calcFinest() const;
  std::string calcError() const;
  std::string calcSteps() const;
  std::string calcNoSolution() const;
  std::string calcTimerNote() const;

  // PWM tab
  std::string pwmFtim() const;
  std::string pwmWantDuty() const;
  std::string pwmPick() const;
  std::string pwmFreq() const;
  std::string pwmDuty() const;
  std::string pwmTick() const;
  std::string pwmSteps() const;
  std::string pwmCcr() const;
  std::string pwmBad() const;
  std::string pwmNote() const;

  // ADC tab
  std::string calcPclk2() const;
  std::string calcAdcDiv() const;
  std::string calcSample() const;
  std::string calcAdcTotal() const;
  std::string calcAdcTime() const;
  std::string calcAdcRate() const;
  std::string calcAdcNote() const;

  // Clocks tab
  std::string calcHse() const;
  std::string calcSysclk() const;
  std::string calcNoPlan() const;
  std::string calcBuses() const;
  std::string calcTimers() const;
  std::string calcLatency() const;
  std::string calcUsbNo() const;
  std::string calcScale1() const;
  std::string calcClockNote() const;

  // I²C / SPI tab
  std::string calcApb1() const;
  std::string calcI2cSpeed() const;
  std::string calcI2cStd() const;
  std::string calcI2cFast() const;
  std::string calcI2cBad() const;
  std::string calcSpiMax() const;
  std::string calcSpiBits() const;
  std::string calcSpiTime() const;
  std::string calcSpiBad() const;
  std::string calcBusNote() const;

  // GPIO F1 tab
  std::string calcGpioValue() const;
  std::string calcGpioPin() const;
  std::string calcGpioSet() const;
  std::string calcGpioNote() const;

  // Register tab
  std::string calcRegSeries() const;
  std::string calcRegBlock() const;
  std::string calcRegValue() const;
  std::string calcRegNoFields() const;

  // RTC tab
  std::string rtcCounter() const;
  std::string rtcIn() const;
  std::string rtcAlarmAt() const;
  std::string rtcDate() const;
  std::string rtcWrap() const;
  std::string rtcLow() const;
  std::string rtcWrapped() const;
  std::string rtcSchedule() const;
  std::string rtcMinute() const;
  std::string rtcHourly() const;
  std::string rtcDaily() const;
  std::string rtcH() const;
  std::string rtcM() const;
  std::string rtcS() const;
  std::string rtcDateField() const;
  std::string rtcBcd() const;
  std::string rtcMasks() const;
  std::string rtcBadTime() const;
  std::string rtcNote() const;

  // Fault tab
  std::string faultBytes() const;
  std::string faultUsage() const;
  std::string faultBus() const;
  std::string faultMem() const;
  std::string faultNone() const;
  std::string faultAddr() const;
  std::string faultAddrOk() const;
  std::string faultAddrBad() const;
  std::string faultNote() const;

  // Tasks tab
  std::string schedSensor() const;
  std::string schedControl() const;
  std::string schedDisplay() const;
  std::string schedAdd() const;
  std::string schedBad() const;
  std::string schedLoad() const;
  std::string schedVerdict() const;
  std::string schedSure() const;
  std::string schedExact() const;
  std::string schedMiss() const;
  std::string schedResponse() const;
  std::string schedNote() const;

  // Battery tab
  std::string batActiveI() const;
  std::string batActiveT() const;
  std::string batPeriod() const;
  std::string batSleepI() const;
  std::string batCapacity() const;
  std::string batAverage() const;
  std::string batDuty() const;
  std::string batShare() const;
  std::string batLife() const;
  std::string batMeter() const;
  std::string batNote() const;

  // Divider tab
  std::string divVin() const;
  std::string divR1() const;
  std::string divR2() const;
  std::string divVref() const;
  std::string divVout() const;
  std::string divOver() const;
  std::string divCode() const;
  std::string divCurrent() const;
  std::string divSampling() const;
  std::string divSource() const;
  std::string divNeed() const;
  std::string divMin() const;
  std::string divNone() const;
  std::string divCycles() const;
  std::string divTooHigh() const;
  std::string divNote() const;

  // RC tab
  std::string rcR() const;
  std::string rcC() const;
  std::string rcLevel() const;
  std::string rcCutoff() const;
  std::string rcTimeTo() const;
  std::string rcLevelBad() const;
  std::string rcFive() const;
  std::string rcNote() const;

  // Resistor tab
  std::string resSupply() const;
  std::string resForward() const;
  std::string resCurrent() const;
  std::string resBad() const;
  std::string resLed() const;
  std::string resExact() const;
  std::string resPick() const;
  std::string resReal() const;
  std::string resPower() const;
  std::string resAny() const;
  std::string resNearest() const;
  std::string resNearestUp() const;
  std::string resNote() const;

  // I²C pull-up tab
  std::string pullVdd() const;
  std::string pullCbus() const;
  std::string pullR() const;
  std::string pullCount() const;
  std::string pullRange() const;
  std::string pullMin() const;
  std::string pullMax() const;
  std::string pullImpossible() const;
  std::string pullYours() const;
  std::string pullTotal() const;
  std::string pullRise() const;
  std::string pullTooLow() const;
  std::string pullTooHigh() const;
  std::string pullOk() const;
  std::string pullNote() const;

  // IWDG tab
  std::string iwdgWant() const;
  std::string iwdgTol() const;
  std::string iwdgReal() const;
  std::string iwdgNote() const;

  // LDO tab
  std::string ldoVin() const;
  std::string ldoVout() const;
  std::string ldoIout() const;
  std::string ldoTamb() const;
  std::string ldoRth() const;
  std::string ldoBad() const;
  std::string ldoHeat() const;
  std::string ldoPower() const;
  std::string ldoEff() const;
  std::string ldoTj() const;
  std::string ldoOver() const;
  std::string ldoMaxP() const;
  std::string ldoRthNeed() const;
  std::string ldoRthNone() const;
  std::string ldoR1() const;
  std::string ldoR2() const;
  std::string ldoAdj() const;
  std::string ldoAdjOut() const;
  std::string ldoSpread() const;
  std::string ldoDivI() const;
  std::string ldoDivP() const;
  std::string ldoNote() const;

  // Crystal tab
  std::string xtalCl() const;
  std::string xtalCpar() const;
  std::string xtalBad() const;
  std::string xtalCaps() const;
  std::string xtalC1() const;
  std::string xtalC2() const;
  std::string xtalYours() const;
  std::string xtalSeen() const;
  std::string xtalMismatch() const;
  std::string xtalNote() const;

  // Bit calculator tab
  std::string calcDec() const;
  std::string calcHex() const;
  std::string calcBin() const;
  std::string calcSetBits() const;
  std::string calcTapBits() const;

  // SysTick tab
  std::string stClock() const;
  std::string stRate() const;
  std::string stTooLong() const;
  std::string stTicks() const;
  std::string stPeriod() const;
  std::string stRealRate() const;
  std::string stMax() const;
  std::string stNote() const;

  // CAN tab
  std::string canClock() const;
  std::string canBitrate() const;
  std::string canPick() const;
  std::string canNoFit() const;
  std::string canQuanta() const;
  std::string canReal() const;
  std::string canSample() const;
  std::string canManual() const;
  std::string canBad() const;
  std::string canNote() const;

  // LoRa tab
  std::string loraSf() const;
  std::string loraCr() const;
  std::string loraPayload() const;
  std::string loraBad() const;
  std::string loraTsym() const;
  std::string loraSymbols() const;
  std::string loraAir() const;
  std::string loraPerHour() const;
  std::string loraBitrate() const;
  std::string loraLdro() const;
  std::string loraOn() const;
  std::string loraOff() const;
  std::string loraNote() const;

  // Float and fixed-point tab
  std::string fltRange() const;
  std::string fltValue() const;
  std::string fltWord() const;
  std::string fltSign() const;
  std::string fltExp() const;
  std::string fltMant() const;
  std::string fltStored() const;
  std::string fltSpecial() const;
  std::string fltDenormal() const;
  std::string fltUlp() const;
  std::string fltFixed() const;
  std::string fltNote() const;

  // CRC tab
  std::string crcText() const;
  std::string crcHex() const;
  std::string crcInput() const;
  std::string crcBad() const;
  std::string crcPadded() const;
  std::string crcNote() const;

  // I²C address tab
  std::string i2cSeven() const;
  std::string i2cHeader() const;
  std::string i2cEight() const;
  std::string i2cBack() const;
  std::string i2cWrite() const;
  std::string i2cRead() const;
  std::string i2cTen() const;
  std::string i2cBad() const;
  std::string i2cHead() const;
  std::string i2cSecond() const;
  std::string i2cRestart() const;
  std::string i2cNote() const;
};

// One property of L10n: its name and its getter. The list holds every property
// without arguments, in declaration order, for the headless tool and the tests.
struct L10nProperty {
  std::string_view name;
  std::string (L10n::*get)() const;
};
std::span<const L10nProperty> l10nProperties();
