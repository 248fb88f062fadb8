#pragma once
// The Qt-free half of the TM1637, MAX7219, HX711 and NEC remote sections and pictures:
// number helpers, the drawn remote's geometry and hit test, and the four sections as
// rows. The rows carry what the Qt panel needs beyond the generic ones (logic traces and
// the remote's keys); the headless tool prints them as panel items.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sandbox/panels/lab4_panel.h"

namespace sandbox {
class Board;
struct Wave;
}  // namespace sandbox

namespace sandbox_lab7 {

using sandbox_lab4::Ctx;
using sandbox_lab4::Row;

// Upper-case hexadecimal, at least two digits, no prefix (5 → "05", 171 → "AB").
std::string hex2(int64_t v);

// A drawn remote key in the 480-unit picture space: centre, 21 × 13.
struct KeyRect {
  double x = 0, y = 0, w = 0, h = 0;  // left, top, width, height
};
KeyRect irKeyRect(int i);
// The key under a point of a picture w wide (each key's zone is its rectangle grown by 2;
// left and top edges in, right and bottom out), or none.
std::optional<int> irKeyAt(double x, double y, double w);

// The weight a read means: A ×128 (sel 1) and A ×64 (sel 3); none for channel B.
std::optional<double> hxWeight(int64_t value, int sel);
// The gain label of a selection 1..3.
std::string hxGain(int sel);
// DOUT as the program would read it now (true = 1).
bool hxDout(bool poweredDown, bool ready, int pulses, int64_t word);
// TIM2's count rate in MHz: 72 / ((PSC + 1) × divider), the divider 72 / core MHz with
// the fraction dropped, at least 1.
double timRateMhz(int64_t psc, int clockMhz);
// The four bytes of a key's frame in transmission order, "00 FF 45 BA".
std::string necBytes(int code);
// The lit colour of the TM1637 digits (ARGB) at a brightness; the display on or off.
uint32_t tmLitColor(bool on, int brightness);
// A Wave's level at tick t: that of its last change at or before t, or its initial one.
bool waveAt(const sandbox::Wave &w, int64_t t);
// The TM1637 trace window around the last frame: start − m .. end + m.
struct Window {
  int64_t from = 0, to = 0;
  int64_t start = 0, end = 0;
};
Window tmWindow(int64_t start, int64_t stop, int64_t now);

// A logic trace of a section: its level at any tick over a window.
struct Trace {
  std::function<bool(int64_t)> level;
  int64_t from = 0, to = 0;
  bool blue = false;  // series 1's blue instead of the accent
  std::string label;
};

struct Item {
  Row row;
  std::optional<Trace> trace;
  // A row of remote keys: the first key's index (three a row); -1 for other rows.
  int keyRow = -1;
};

std::vector<Item> tm(const Ctx &c);
std::vector<Item> mx(const Ctx &c);
std::vector<Item> hx(const Ctx &c);
std::vector<Item> ir(const Ctx &c);
// The section of the stand: tm1637, max7219, hx711, any other the remote.
std::vector<Item> lab7Body(const Ctx &c);
// The section as plain rows (a trace as a plot of its sampled levels).
std::vector<Row> lab7Rows(const Ctx &c);

// Registers the four sections with the lab panel's bodies (once).
void registerLab7Bodies();

}  // namespace sandbox_lab7
