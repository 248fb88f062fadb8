// Board::timInput: what drives a timer input pin, and the hints for inputs that cannot work.
#include "board/periph_tim_input.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "board/board.h"

namespace sandbox {

// Reads through the pointer timInput set for this kind; the pointers of the other kinds may still
// be null. A hook, generator or timed source that has no answer for tick t reads as low.
bool TimInput::level(int64_t t) const {
  switch (kind) {
    case Kind::constant: return value;
    case Kind::log: return log->levelAt(static_cast<double>(t));
    case Kind::hook: return board->inputHook ? board->inputHook(port, pin, t).value_or(false) : false;
    case Kind::gen: return board->gen.channels[static_cast<size_t>(channel)].logicAt(static_cast<double>(t)).value_or(false);
    case Kind::timed: return timed->levelAt(port, pin, t).value_or(false);
    case Kind::noise: return Board::floatingNoise(t);
    case Kind::device: return device->lineLevel(port, pin, t);
  }
  return false;
}

// The first matching source wins, so the order of the checks is the rule: a stopped port clock or
// analog mode hides everything, an output pin reads its own line, then come the hook, the
// generator, a device line, the extension, any other external level, the pull and at last noise.
// The two early returns leave the defaults in place: constant low, with a step of 2^40 ticks.
TimInput Board::timInput(int port, int pin, std::string_view timer, int input) {
  constexpr int64_t kFlat = int64_t{1} << 40;
  TimInput in;
  in.board = this;
  in.port = port;
  in.pin = pin;
  const GpioPort &g = ports[static_cast<size_t>(port)];
  // Texts are built only for a hint not shown yet: this runs at every input scan.
  std::string P, X, T, k, i;
  // Fills the strings the hint texts splice in: port 1, pin 0, input 0 gives the letter B and TI1.
  // They stay empty until wants() runs this, so a text may be built only after wants() has
  // returned a key.
  auto names = [&] {
    P = pinName(port * 16 + pin);
    X = std::string(1, static_cast<char>('A' + port));
    T = std::string(timer);
    k = std::to_string(input + 1);
    i = std::to_string(input);
  };
  // The returned key doubles as the go-ahead, and an empty one means there is nothing to show. The
  // key holds the timer and the input, so a hint for one input does not silence the same hint for
  // another.
  auto wants = [&](std::string_view prefix) {
    std::string key = std::string(prefix) + std::string(timer) + std::to_string(input);
    if (!wantsHint(key)) return std::string();
    names();
    return key;
  };
  if (!clocked(port)) {
    std::string key = wants("tim-in-clk:");
    if (!key.empty())
      hint(key,
           "Вход TI" + k + " таймера " + T + " — " + P + ", а порт " + X +
               " не тактирован: сигнал до таймера не доходит. RCC->APB2ENR |= RCC_APB2ENR_IOP" + X + "EN",
           T + " input TI" + k + " is " + P + ", but port " + X +
               " is not clocked: the signal never reaches the timer. RCC->APB2ENR |= RCC_APB2ENR_IOP" + X + "EN");
    return in;
  }
  if (g.nibble(pin) == 0) {
    std::string key = wants("tim-in-an:");
    if (!key.empty())
      hint(key,
           "Вход TI" + k + " таймера " + T + " — " + P +
               " в аналоговом режиме (полубайт 0): входной триггер Шмитта выключен, таймер видит ноль. Нужен вход 0x4 "
               "(плавающий) или 0x8 (с подтяжкой)",
           T + " input TI" + k + " is " + P +
               " in analog mode (nibble 0): the Schmitt trigger is off and the timer sees zero. Use input 0x4 "
               "(floating) or 0x8 (pulled)");
    return in;
  }
  // A line a device drives: known ahead up to the device's next step, probed finer than its bits.
  auto fromDevice = [&in](const DeviceLine *d) {
    in.kind = TimInput::Kind::device;
    in.device = d;
    in.step = 36;
    in.lookAhead = d->lineAhead();
    return in;
  };
  if (g.mode(pin) != 0) {
    // An open-drain output let go: the device that shares the line drives it.
    if (g.cnf(pin) == 1 && g.odrBit(pin))
      if (const DeviceLine *d = lineDevice(port, pin)) return fromDevice(d);
    // With a capture the edges are searched in the pin's log, hence step 0. Without one, the level
    // seen at this scan stands as a constant until the next scan builds a new TimInput.
    if (capture) {
      in.kind = TimInput::Kind::log;
      in.log = &capture->logs[static_cast<size_t>(port * 16 + pin)];
      in.step = 0;
    } else {
      in.value = wireLevel(port, pin, idr(port));
    }
    return in;
  }
  // Asked at the present tick only to learn whether the hook drives this pin; level() asks it
  // again for each tick probed.
  if (inputHook && inputHook(port, pin, time)) {
    in.kind = TimInput::Kind::hook;
    in.step = 36;
    in.lookAhead = true;
    return in;
  }
  if (stand == Stand::scope && port == 1 && pin <= 1 && gen.channels[static_cast<size_t>(pin)].on) {
    checkGen(pin, pin);
    const GenChannel &c = gen.channels[static_cast<size_t>(pin)];
    // The step must be finer than the shortest feature of the wave. A period of 72000 ticks gives
    // 562.5, but a 10 us pulse in it lasts 720 ticks and lowers the step to 180, so that a probe
    // cannot jump over it.
    double s = c.periodT() / 128;
    if (c.wave == GenWave::pulse) s = std::min(s, c.width * 72'000'000.0 / 4);
    in.kind = TimInput::Kind::gen;
    in.channel = pin;
    // Casting an infinite, NaN or huge double to an integer is undefined, hence the isfinite test
    // and the cap. The floor of 1 keeps the probing moving forward, since 0 is the mark of a pin
    // log.
    in.step = std::isfinite(s) && s >= 1 ? static_cast<int64_t>(std::min(s, 1e15)) : 1;
    in.lookAhead = true;
    return in;
  }
  if (const DeviceLine *d = lineDevice(port, pin)) return fromDevice(d);
  // The cast gives null when there is no extension or it has no timed pins. A timed extension with
  // no answer for this pin now falls through to its plain pinLevel below.
  if (auto *tp = dynamic_cast<TimedPins *>(ext.get()))
    if (tp->levelAt(port, pin, time)) {
      in.kind = TimInput::Kind::timed;
      in.timed = tp;
      in.step = 72;
      return in;
    }
  if (ext)
    if (auto l = ext->pinLevel(port, pin)) {
      in.value = *l;
      in.step = 72;
      return in;
    }
  if (auto l = external(port, pin)) {
    in.value = *l;
    in.step = 72;
    return in;
  }
  // Input with a pull: the ODR bit picks the direction, 1 for up and 0 for down. Nothing outside
  // drives the line here, so one probe is enough.
  if (g.cnf(pin) == 2) {
    in.value = g.odrBit(pin);
    in.step = kFlat;
    return in;
  }
  std::string key = wants("tim-in-float:");
  if (!key.empty())
    hint(key,
         "Вход TI" + k + " таймера " + T + " — " + P +
             " висит без подтяжки и ничем не ведётся: захват ловит наводки. Подайте сигнал или включите подтяжку",
         T + " input TI" + k + " is " + P +
             ", floating with nothing driving it: the capture picks up noise. Feed a signal or enable a pull");
  in.kind = TimInput::Kind::noise;
  in.step = 666'000;
  return in;
}

}  // namespace sandbox
