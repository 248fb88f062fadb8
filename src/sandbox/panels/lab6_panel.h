#pragma once
// The Qt-free half of the lab-6 sections (keypad, DHT22, MPU6050, buzzer): their rows with
// the key grid and the logic traces the plain rows cannot carry, and the small rules the
// sections and the pictures share (frame decoding, scale tables, projection, bubble).
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sandbox/panels/lab4_panel.h"

namespace sandbox_lab6 {

using sandbox_lab4::Ctx;
using sandbox_lab4::Row;

// One key tile: its label and what it shows.
struct Tile {
  std::string label;
  bool pressed = false;
  bool latched = false;
  bool ghost = false;
};

// A logic trace: the level over a tick window, a caption and, optionally, an overlay of
// the phase 0..1 drawn over it.
struct Trace {
  std::function<bool(int64_t)> level;
  int64_t from = 0, to = 0;
  std::string label;
  std::function<double(double)> analog;
};

// A section entry: a plain row, the key grid (then `row` is unused) or a trace.
struct Entry {
  Row row;
  std::optional<std::array<Tile, 16>> keys;
  std::optional<Trace> trace;
};

// The section of the current lab-6 stand: keypad, dht22, mpu6050, any other the buzzer.
std::vector<Entry> lab6Body(const Ctx &c);
std::vector<Entry> keypad(const Ctx &c);
std::vector<Entry> dht(const Ctx &c);
std::vector<Entry> mpu(const Ctx &c);
std::vector<Entry> buzzer(const Ctx &c);

// The entries as plain rows for the headless tool: the key grid as one row per key row
// (pressed or latched keys in brackets, ghost keys in the note), a trace as a plot line.
std::vector<Row> plainRows(const std::vector<Entry> &entries);
// Registers the lab-6 bodies with the lab 4..7 panel model (once).
void registerLab6Panels();

// The keypad: tap (150 ms) and long press (latch, again to release) through the set path.
void tapKey(sandbox::Lab4Bench &bench, sandbox::Board &board, sandbox::Scope &scope, int key, bool longPress,
            const std::function<void()> &onChanged);

// --- DHT22 ---
struct DhtValues {
  double humidity = 0;  // %
  double temp = 0;      // °C
};
// Humidity and temperature of a frame (sign and magnitude); none below five bytes.
std::optional<DhtValues> dhtDecode(const std::vector<int> &bytes);
// Exactly five bytes whose first four sum to the fifth modulo 256.
bool dhtChecksumOk(const std::vector<int> &bytes);
// "03 E8 00 E7 D2"; "—" for no bytes.
std::string hexBytes(const std::vector<int> &bytes);

// --- MPU6050 ---
struct MpuScale {
  int accelG = 2;        // ± range in g
  double lsbPerG = 16384;
  int gyroDps = 250;     // ± range in °/s
  double lsbPerDps = 131;
};
// The scale of the range fields (bits 4–3) of ACCEL_CONFIG and GYRO_CONFIG.
MpuScale mpuScale(int accelConfig, int gyroConfig);
// Value k (0..6) of a 14-byte sample, signed, high byte first.
int mpuValue(const std::array<int, 14> &sample, int k);
double mpuTempC(int raw);
// A heading in [0, 360) as the level writes it: wrapped, then rounded ("360" stays).
std::string yawWrapped(double yaw);

// The oblique projection of a bench point (design units) for roll, pitch, yaw in degrees.
std::pair<double, double> project(double x, double y, double z, double roll, double pitch, double yaw);
// The bubble's centre for a tilt in degrees.
std::pair<double, double> bubbleAt(double roll, double pitch);

// --- Buzzer ---
// "1000" from 1000 Hz up, one decimal below.
std::string hzText(double hz, bool ru);
// "+21" / "−5": the sign of the rounded cents, never a minus zero.
std::string centsText(double cents);
// The note as the list writes it ("A4", "?" below 16 Hz).
std::string noteName(double hz);

}  // namespace sandbox_lab6
