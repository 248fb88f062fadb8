#pragma once
// Settings of the lab-5 stands: the `lab5` branch of Lab4Cfg.
#include "board/lab_enums.h"

namespace sandbox {

struct Lab5Cfg {
  StripType stripType = StripType::ws2812b;
  bool strip5v = false;       // strip at 5 V, DIN straight from a 3.3 V pin: bits misread now and then
  double lcdContrast = 0.55;  // 0..1, the picture only
  bool lcdBacklight = false;  // true: blue backlight, false: green (the picture only)
  bool lcdWarm = false;       // the LCD kept its power through the MCU reset
  bool servoWide = false;     // 500..2500 µs travel instead of 1000..2000 µs
  double sonarCm = 50;        // distance to the sonar's target
  double airC = 20;           // air temperature, °C
  bool noEcho = false;        // a soft or tilted target returns no echo
  bool cloneStuck = false;    // a clone module holds ECHO high when no echo returns
  bool unplugged = false;     // no module on the pins: TRIG goes nowhere and ECHO never rises

  // Back to the defaults of every field.
  void defaults() { *this = Lab5Cfg{}; }
};

}  // namespace sandbox
