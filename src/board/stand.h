#pragma once
// Board time, the stands and the hint record shared by everything on the board.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sandbox {

// Board time counts ticks of 1/72 µs; this is the time for "no event".
inline constexpr int64_t kNever = (int64_t{1} << 51) - 1;
inline constexpr int64_t kTicksPerMs = 72'000;
inline constexpr int64_t kTicksPerSecond = 72'000'000;

// What is wired to the board. The index is what the sandbox stores: never reorder.
enum class Stand {
  leds, shift, uart, bt, can, scope, trSwitch, trAmp, twoTr, mosModes, analog, i2c, oled, adc,
  encStep, pid, modbus, ledStrip, lcd1602, servo, sonar, keypad, dht22, mpu6050, buzzer, tm1637,
  max7219, hx711, irNec
};
inline constexpr int kStandCount = 29;

// The bare enumerator name ("leds", "trSwitch"); also the preference-key suffix.
std::string_view standName(Stand s);
std::optional<Stand> standFromName(std::string_view name);
// The text form: "Stand." and the name ("Stand.trSwitch").
std::string standText(Stand s);

// A teaching hint: shown once per key between two board resets.
struct BoardHint {
  std::string key;
  std::string ru;
  std::string en;
};

}  // namespace sandbox
