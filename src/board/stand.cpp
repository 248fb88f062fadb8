/*
 * Translates stands to names and back through one table indexed by the enumerator's number, so
 * both directions always agree.
 */
#include "board/stand.h"

namespace sandbox {

namespace {
// The order must match the Stand enumerators: trSwitch is number 6 in both. A swapped pair would
// compile and mislabel stands.
constexpr std::array<std::string_view, kStandCount> kNames = {
    "leds",   "shift",   "uart",    "bt",       "can",     "scope",  "trSwitch", "trAmp",
    "twoTr",  "mosModes", "analog", "i2c",      "oled",    "adc",    "encStep",  "pid",
    "modbus", "ledStrip", "lcd1602", "servo",   "sonar",   "keypad", "dht22",    "mpu6050",
    "buzzer", "tm1637",  "max7219", "hx711",    "irNec"};
}  // namespace

std::string_view standName(Stand s) { return kNames[static_cast<size_t>(s)]; }

std::string standText(Stand s) { return "Stand." + std::string(standName(s)); }

std::optional<Stand> standFromName(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i)
    if (kNames[i] == name) return static_cast<Stand>(i);
  return std::nullopt;
}

}  // namespace sandbox
