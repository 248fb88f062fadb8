#pragma once
// What drives a timer input pin, as a level over time (Board::timInput builds one for
// every scan; the timer probes it or searches its pin log for edges).
#include <cstdint>

namespace sandbox {

class Board;
class EdgeLog;
class Peripheral;
class TimedPins;

struct TimInput {
  // device: a wired device's line (the terminal, the HC-05), whose changes it knows ahead.
  enum class Kind { constant, log, hook, gen, timed, noise, device };
  Kind kind = Kind::constant;
  bool value = false;              // constant
  const EdgeLog *log = nullptr;    // log: the pin's capture, searched directly
  Board *board = nullptr;          // hook, gen
  TimedPins *timed = nullptr;      // timed
  Peripheral *device = nullptr;    // device
  int port = 0, pin = 0, channel = 0;
  int64_t step = int64_t{1} << 40; // ticks between probes; 0 for a pin log
  bool lookAhead = false;          // may be asked about ticks after the board's time

  bool level(int64_t t) const;
  bool isConstant() const { return kind == Kind::constant; }
};

}  // namespace sandbox
