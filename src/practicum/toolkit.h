#pragma once
// Small pieces the checks build their verdicts from: numbers in both languages, the
// deviation phrase, component values, hexadecimal text and measurements over a run's
// pin capture.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/pin_capture.h"

namespace practicum {

// x with exactly that many decimals, ties away from zero, a comma in Russian; never "-0".
std::string n(int decimals, bool ru, double x);
// How far a is from the reference b, in whole percent of b: (Russian, English).
std::pair<std::string, std::string> off(double a, double b);
std::string ohmTxt(bool ru, double ohms);
std::string farTxt(bool ru, double farads);
std::string capTxt(bool ru, double farads);
// "0x" and upper-case digits, padded to width; never cut.
std::string hex(int64_t v, int width = 2);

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
// The mean delay in seconds from each PA0 rise to the next PA1 rise; none when no rise pairs.
std::optional<double> delayOf(const sandbox::PinCapture &capture);

}  // namespace practicum
