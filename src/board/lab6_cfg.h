#pragma once
// Settings of the lab-6 stands: the `lab6` branch of Lab4Cfg.
#include <cstdint>
#include <vector>

#include "board/lab_enums.h"

namespace sandbox {

// One scripted key press: key (row × 4 + column) goes down at `ms` of board time after
// the reset and comes up `holdMs` later; a hold of 0 keeps it down.
struct Lab6Key {
  int64_t ms = 0;
  int key = 0;
  int64_t holdMs = 0;
  bool operator==(const Lab6Key &) const = default;
};

struct Lab6Cfg {
  bool bounce = true;             // the keypad's contacts bounce
  bool diodes = false;            // a diode in series with every key
  std::vector<Lab6Key> keyScript;  // scripted presses, in board time
  double temp = 23.4;             // DHT22 temperature, °C
  double humidity = 55;           // DHT22 relative humidity, %
  double tempStepAt = -1;         // board seconds from which the temperature is tempStep; negative: never
  double tempStep = 30;           // DHT22 temperature after the step, °C
  double roll = 0;                // MPU6050 board roll, degrees
  double pitch = 0;               // MPU6050 board pitch, degrees
  double yawRate = 0;             // MPU6050 turning about Z, degrees per second
  int vibIdx = 0;                 // vibration: none, light (0.03 g), strong (0.12 g)
  BuzzType buzzType = BuzzType::passive;

  // Back to the defaults of every field.
  void defaults() { *this = Lab6Cfg{}; }
};

}  // namespace sandbox
