#pragma once
// What drives a timer input pin, as a level over time (Board::timInput builds one for
// every scan; the timer probes it or searches its pin log for edges).
#include <cstdint>
#include <optional>

namespace sandbox {

class Board;
class EdgeLog;
class TimedPins;

// A wired device's line into an input pin (the terminal's PA10, the HC-05's PA3 and STATE,
// the RS-485 transceiver's RO), whose changes the device knows ahead as it stands.
class DeviceLine {
 public:
  virtual ~DeviceLine() = default;
  // The level the device puts on the pin at tick t.
  virtual bool lineLevel(int port, int pin, int64_t t) const = 0;
  // The first tick after t at which that level may differ from the level at t, as the
  // device stands (it adds changes only when it steps, the program writes or a panel sends).
  virtual int64_t lineNextChange(int port, int pin, int64_t t) const = 0;
  // Moves whenever what lineLevel answers at some tick may have changed other than by time.
  virtual uint64_t lineRev() const = 0;
  // lineLevel may be asked about ticks after the board's time (a timer then wakes for the
  // next edge); false for a line that is worked out only as the board's time moves.
  virtual bool lineAhead() const { return true; }
};
struct TimInput {
  // device: a wired device's line (the terminal, the HC-05), whose changes it knows ahead.
  enum class Kind { constant, log, hook, gen, timed, noise, device };
  Kind kind = Kind::constant;
  bool value = false;              // constant
  const EdgeLog *log = nullptr;    // log: the pin's capture, searched directly
  Board *board = nullptr;          // hook, gen
  TimedPins *timed = nullptr;      // timed
  const DeviceLine *device = nullptr;  // device
  int port = 0, pin = 0, channel = 0;
  int64_t step = int64_t{1} << 40; // ticks between probes; 0 for a pin log
  bool lookAhead = false;          // may be asked about ticks after the board's time

  bool level(int64_t t) const;
  bool isConstant() const { return kind == Kind::constant; }
};

}  // namespace sandbox
