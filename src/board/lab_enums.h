#pragma once
// Closed sets of the lab 4..7 settings, apart from Lab4Cfg so that the lab-5..7
// branches can name them too.
#include <string>

namespace sandbox {

// What drives TIM2's encoder inputs on the stepper stand.
enum class EncSrc { knob, shaft };
// The LED strip's chip.
enum class StripType { ws2812b, sk6812rgbw, sk6812wwa };
// The buzzer's kind: passive sounds at the drive frequency, active has its own 2.4 kHz oscillator.
enum class BuzzType { passive, active };

// "EncSrc.knob", "StripType.ws2812b".
inline std::string encSrcText(EncSrc s) { return s == EncSrc::knob ? "EncSrc.knob" : "EncSrc.shaft"; }
inline std::string stripTypeText(StripType t) {
  switch (t) {
    case StripType::ws2812b: return "StripType.ws2812b";
    case StripType::sk6812rgbw: return "StripType.sk6812rgbw";
    case StripType::sk6812wwa: return "StripType.sk6812wwa";
  }
  return "StripType.ws2812b";
}

// "BuzzType.passive", "BuzzType.active".
inline std::string buzzTypeText(BuzzType t) { return t == BuzzType::active ? "BuzzType.active" : "BuzzType.passive"; }

}  // namespace sandbox
