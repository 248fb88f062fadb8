#pragma once
// Small pieces the checks build their verdicts from: numbers in both languages, the
// deviation phrase, component values, hexadecimal text and measurements over a run's
// pin capture.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/pin_capture.h"
#include "practicum/task.h"

namespace practicum {

// x with exactly that many decimals, ties away from zero, a comma in Russian; never "-0".
std::string n(int decimals, bool ru, double x);
// How far a is from the reference b, in whole percent of b: (Russian, English). From
// kFarOff percent on, "намного больше" / "far too high" (or lower) without a figure.
inline constexpr double kFarOff = 10'000;
std::pair<std::string, std::string> off(double a, double b);
// As off, for a verdict that quotes a tolerance of tolPct percent: while the figure would
// read as the limit itself (or as 0 for a miss), it gets one more decimal, up to three.
std::pair<std::string, std::string> off(double a, double b, double tolPct);
// The Russian noun after a whole count: one (1, 21, …), few (2–4, 22–24, …) or many (0, 5–20,
// 25–30, …), by n mod 10 and n mod 100; ruCount puts the count before it.
std::string_view ruForm(int64_t n, std::string_view one, std::string_view few, std::string_view many);
std::string ruCount(int64_t n, std::string_view one, std::string_view few, std::string_view many);
// The English count with its noun, singular only for 1.
std::string enCount(int64_t n, std::string_view one, std::string_view many);
// Text a program printed, for quoting in a verdict: at most maxChars characters, then "…".
std::string capped(std::string_view text, size_t maxChars = 40);
std::string ohmTxt(bool ru, double ohms);
std::string farTxt(bool ru, double farads);
std::string capTxt(bool ru, double farads);
// "0x" and upper-case digits, padded to width; never cut.
std::string hex(int64_t v, int width = 2);

// The verdict on readings after an input was moved in the middle of a run. move: the lead,
// "Генератор в середине прогона перешёл с … на …" / "The generator moved from … to … in the
// middle of the run"; shown: what the lines after it show, none when no line came.
PrVerdict unfollowed(const std::string &moveRu, const std::string &moveEn, const std::optional<std::string> &shownRu,
                     const std::optional<std::string> &shownEn);

struct Edges {
  std::vector<double> rises, falls;  // ticks
};
// The level changes of one pin (port × 16 + pin) from fromMs on.
Edges edges(const sandbox::PinCapture &capture, int pin, int fromMs);

struct FreqDuty {
  double duty = 0;  // percent
  double freq = 0;  // Hz
};
// The square wave on PA0 from 2 ms on; none with fewer than two rises or no complete pulse.
std::optional<FreqDuty> freqDutyOf(const sandbox::PinCapture &capture);
// The same from fromMs on.
std::optional<FreqDuty> freqDutyFrom(const sandbox::PinCapture &capture, int fromMs);
// The mean delay in seconds from each PA0 rise to the next PA1 rise; none when no rise pairs.
std::optional<double> delayOf(const sandbox::PinCapture &capture);

}  // namespace practicum
