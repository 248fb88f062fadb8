#pragma once
// The Qt-free half of the lab-5 stands' panel and pictures: the LED strip, LCD1602,
// servo and sonar sections as row lists, the colour of a lit LED, and the pictures'
// geometry and decisions as plain functions. The pictures draw in proportions of their
// own canvas, so every function takes its width and height.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "board/lab_enums.h"
#include "sandbox/panels/lab4_panel.h"

namespace sandbox {
class Lcd1602Bench;
}

namespace sandbox_lab5 {

using sandbox_lab4::Ctx;
using sandbox_lab4::Row;

struct Lab5Panels {
  // The section of whichever lab-5 stand the board is on (the sonar's for any other).
  static std::vector<Row> lab5Body(const Ctx &c);
  static std::vector<Row> strip(const Ctx &c);
  static std::vector<Row> lcd(const Ctx &c);
  static std::vector<Row> servo(const Ctx &c);
  static std::vector<Row> sonar(const Ctx &c);
};

// Hands the four sections to the lab 4..7 panel model; once is enough, more is harmless.
void registerLab5Panels();

// Trend samples the servo section hands to its plot.
inline constexpr size_t kServoTrend = 1200;

// --- LED strip ---
struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb &) const = default;
};
// The display colour of one LED's four channel values (0..255) on a strip of that type.
Rgb ledColor(const std::array<int, 4> &ch, sandbox::StripType type);
// "WS2812B · GRB · 24" and its siblings.
std::string stripCaption(sandbox::StripType type);
// "1: 255/0/40", with the fourth channel on an RGBW strip.
std::string ledText(int index, const std::array<int, 4> &ch, sandbox::StripType type);
// A pulse width with 2 decimals, "—" when there was none.
std::string widthText(double us, bool ru);
// The strip current as the picture writes it: always a decimal point.
std::string pictureCurrent(double amps, bool ru);
inline constexpr double kCurrentLimit = 0.5;  // above it the current is a warning

struct Pt {
  double x = 0, y = 0;
};
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

struct StripGeom {
  Box mcu, body;
  double pitch = 0, r = 0;
  Pt led(int i) const;
  double h = 0;
};
StripGeom stripGeom(double w, double h);
bool ledLit(const std::array<int, 4> &ch);
// Opacity of a lit LED's glow: 0.35 × its brightest channel, clamped to 0.15..1.
double glowOpacity(const std::array<int, 4> &ch);

// --- LCD1602 ---
struct LcdColors {
  uint32_t glass, lit, unlit;  // ARGB
};
LcdColors lcdColors(bool blue);
enum class LcdShade { blank, normal, dark };
// Below 0.25 nothing is readable, above 0.85 every box is dark.
LcdShade lcdShade(double contrast);
struct LcdGeom {
  double a = 0, b = 0, a1 = 0, b1 = 0;             // the glass
  double cw = 0, ch = 0, e = 0;                    // cell and pixel pitch
  Pt pixel(int row, int col, int l, int k) const;  // top-left of pixel (l, k) of a cell
};
LcdGeom lcdGeom(double w, double h);
// The lit pixels of every cell: [row][col][pixel row], 5 bits each (bit 4 = left), with
// the blank rules and the cursor at board time `t`.
using LcdCells = std::array<std::array<std::array<int, 8>, 16>, 2>;
LcdCells lcdCells(const sandbox::Lcd1602Bench &lcd, int64_t t);
// "0x40", upper-case, at least two digits.
std::string acText(int ac);

// --- servo ---
struct ServoGeom {
  Pt o;
  double r = 0;
};
ServoGeom servoGeom(double w, double h);
// Unit vector of an angle in degrees: 0° left, 90° up, 180° right.
Pt servoDir(double deg);
// The picture's period text, always with a decimal point.
std::string picturePeriod(double ms, bool ru);

// --- sonar ---
struct SonarGeom {
  double m = 0, t = 0;  // module width, transducer radius
  Box module;
  Pt upper, lower;  // the transducers
  double x0 = 0, x1 = 0;
};
SonarGeom sonarGeom(double w, double h);
double targetX(const SonarGeom &g, double distanceCm);
// Ping arcs show for 20 ms after an echo's end.
bool pingArcs(int64_t now, int64_t echoEnd);
// "420 cm — beyond 4 m".
std::string distanceText(double cm, bool ru);

}  // namespace sandbox_lab5
