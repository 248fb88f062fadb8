#pragma once
// Settings of the lab-7 stands: the `lab7` branch of Lab4Cfg.
#include <vector>

namespace sandbox {

// One scripted press of the remote: a key index of necKeys at ms of board time, with
// repeat codes while holdMs lasts.
struct IrPress {
  int ms = 0;
  int key = 0;
  int holdMs = 0;
  bool operator==(const IrPress &) const = default;
};

struct Lab7Cfg {
  bool caps = true;           // 100 pF on the TM1637 module's CLK and DIO: a slower rise
  bool cascade = false;       // a chain of four MAX7219 modules instead of one
  double grams = 0;           // mass on the HX711 load cell, g
  int noiseIdx = 0;           // HX711 noise: 0 low (25 counts), 1 middle (120), 2 high (600)
  bool fastRate = false;      // HX711 at 80 samples per second instead of 10
  double gramsStepAt = -1;    // board time in s from which the mass is gramsStep; negative: no step
  double gramsStep = 500;     // mass after the step, g
  bool irNoise = false;       // noise glitches on the IR receiver output
  std::vector<IrPress> irScript;

  // Back to the defaults of every field.
  void defaults() { *this = Lab7Cfg{}; }
};

}  // namespace sandbox
