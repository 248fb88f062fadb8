#pragma once
// What each calculator tab shows for its current inputs: the result cards with
// their rows, texts and warnings, and the closing note, in the language of the
// given L10n. The screens only lay these out; every decision is made here.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "calc/calc.h"
#include "calc/calc_tools.h"
#include "calc/mcu_select.h"
#include "calc/regmap.h"
#include "l10n/l10n.h"

namespace calc::view {

struct Item {
  enum class Kind {
    row,   // label on the left, value on the right
    text,  // one text across the card
    note,  // a note box inside the card (warnings start with kWarn)
    gap,   // a small gap
    line,  // a list line: label (bold, fixed column), value (fixed column), text, sub under the text
  };
  Kind kind = Kind::row;
  std::string label, value, text, sub;
  bool warn = false;    // value (or text) in the warning colour
  bool muted = false;   // text in the muted colour
  bool small = false;   // text in the small body style
  bool accent = false;  // line label in the primary colour
};

struct Card {
  std::optional<std::string> heading;  // a section title above the card ("I²C", "SPI")
  std::optional<std::string> title;    // the card's own title
  std::vector<Item> items;
};

struct View {
  std::vector<Card> cards;
  std::string note;  // the tab's closing note; a first line with " = " is its formula heading
};

Item row(std::string label, std::string value, bool warn = false);
Item text(std::string t, bool warn = false);
Item note(std::string t);

// A data file that failed to load (registers.json, mcu.json): the tab shows this
// text instead of waiting forever. `error` is the loader's own description.
View assetError(const L10n &t, std::string_view error);

// Peripherals group.
View uart(const L10n &t, std::string_view clock, std::string_view baud);
View timer(const L10n &t, std::string_view clock, std::string_view target);
struct PwmInputs {
  std::string fTim = "72M", psc = "71", arr = "999", ccr = "250", target = "20k", duty = "25";
};
View pwm(const L10n &t, const PwmInputs &in);
// The sampling time the tab keeps: `sample` when it is one of the family's, else the first.
double adcSample(Family f, double sample);
View adc(const L10n &t, Family f, std::string_view pclk2, int div, double sample);
View clock(const L10n &t, Family f, std::string_view hse, std::string_view sysclk);
struct BusInputs {
  std::string i2cPclk = "36000000", i2cSpeed = "100000";
  bool fast = false;
  std::string spiPclk = "72000000", spiMax = "40000000", spiBits = "1228800";
};
View bus(const L10n &t, const BusInputs &in);

struct GpioView {
  View view;
  bool valid = false;
  std::vector<std::string> pinChips;     // the register's eight pin numbers
  int selectedChip = 0;                  // index into pinChips
  std::vector<std::string> choiceChips;  // the eight MODE/CNF combinations
  std::string composed;                  // hex32 of the composed value
  std::string button;                    // "→ 0x…"
};
GpioView gpio(const L10n &t, std::string_view value, bool high, int pin, int choice);

struct RegView {
  View view;
  RegChoice choice;  // clamped
  std::vector<std::string> seriesItems, blockItems, regItems;
  std::string desc;  // the register's description, may be empty
};
RegView reg(const L10n &t, const std::vector<RegSeries> &maps, RegChoice c, std::string_view value);

struct RtcInputs {
  Family family = Family::f4;
  int mode = 2;
  std::string counter = "0xFFFFFFF0", alarmIn = "32", hours = "7", minutes = "15", seconds = "0";
};
View rtc(const L10n &t, const RtcInputs &in);

// Tools group.
struct McuInputs {
  std::string minMhz = "0", minFlash = "64", minRam = "16", maxPins = "64";
  std::set<std::string> cores, peripherals;
  bool needFpu = false, needTz = false;
};
struct McuRow {
  const Mcu *mcu = nullptr;
  std::string title, subtitle;
  bool compared = false;
};
struct McuView {
  View view;  // the matches card, the comparison card (when any), the notes
  std::vector<McuRow> rows;  // at most 60
  bool more = false;         // more than 60 matched
  std::string moreNote;      // the note under the list when more matched
};
McuQuery mcuQuery(const McuInputs &in);
McuView mcu(const L10n &t, const std::vector<Mcu> &db, const McuInputs &in, const std::vector<const Mcu *> &compare);

View fault(const L10n &t, std::string_view cfsr, std::string_view hfsr);
View sched(const L10n &t, const std::vector<SchedRowText> &rows);
std::vector<SchedRowText> schedSeed(const L10n &t);
struct BatteryInputs {
  std::string activeI = "10m", activeT = "5m", period = "1", sleepI = "20u", capacity = "2500";
};
View battery(const L10n &t, const BatteryInputs &in);
struct DividerInputs {
  Family family = Family::f1;
  std::string vin = "3,3", r1 = "100k", r2 = "100k", vref = "3,3", adcClock = "12M";
};
View divider(const L10n &t, const DividerInputs &in);
View rc(const L10n &t, std::string_view r, std::string_view c, std::string_view level);
View resistor(const L10n &t, std::string_view supply, std::string_view forward, std::string_view current,
              std::string_view any);
struct PullupInputs {
  bool fast = true;
  std::string vdd = "3,3", cbus = "100p", r = "4k7", count = "1";
};
View pullup(const L10n &t, const PullupInputs &in);
View iwdg(const L10n &t, Family f, std::string_view timeout, std::string_view drift);
struct LdoInputs {
  std::string vin = "5", vout = "3,3", iout = "150m", tamb = "40", rth = "250", r1 = "240", r2 = "390";
};
View ldo(const L10n &t, const LdoInputs &in);
// The package chips: label and the text each writes into the Rth field.
std::vector<std::pair<std::string, std::string>> ldoChips(const L10n &t);
View xtal(const L10n &t, std::string_view cl, std::string_view cpar, std::string_view c1, std::string_view c2);

// Protocols group.
View bits(const L10n &t, std::optional<uint32_t> value);
View sysTick(const L10n &t, std::string_view clock, std::string_view rate);
struct CanInputs {
  std::string clock = "36M", bitrate = "500k", brp = "9", ts1 = "6", ts2 = "1";
};
View can(const L10n &t, const CanInputs &in);
View lora(const L10n &t, int64_t bw, std::string_view sf, std::string_view cr, std::string_view payload);
View floatQ(const L10n &t, std::string_view number);
View crc(const L10n &t, bool hex, std::string_view data);
View i2cAddr(const L10n &t, std::string_view seven, std::string_view eight, std::string_view ten);

}  // namespace calc::view
