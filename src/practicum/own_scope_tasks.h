#pragma once
// The practicum's own scope and generator tasks and their references.
#include <string>

#include "board/pin_capture.h"
#include "board/signal_gen.h"

namespace practicum {

// The pin capture of a headless run on the scope stand, in long machine slices; memoised.
const sandbox::PinCapture &runCapture(const std::string &code, int ms);
// The sum of the codes of "STM32" modulo 256: 0x59.
int prUartByte();
// The largest over the smallest AM envelope of a channel; +∞ when the smallest reaches zero.
double amRatio(const sandbox::GenChannel &ch);
const std::string &scFreqCode();
const std::string &scDelayCode();

}  // namespace practicum
