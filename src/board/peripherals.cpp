#include "board/board.h"
#include "board/peripheral.h"

namespace sandbox {

bool standHas(Stand s, Periph p) {
  switch (p) {
    case Periph::spi:
    case Periph::dma:
    case Periph::usart1:
    case Periph::usart2:
    case Periph::can:
    case Periph::tim1:
    case Periph::tim2:
    case Periph::tim3:
    case Periph::tim4:
      return true;
    case Periph::terminal:
      switch (s) {
        case Stand::uart: case Stand::scope: case Stand::trAmp: case Stand::i2c: case Stand::adc:
        case Stand::sonar: case Stand::servo: case Stand::keypad: case Stand::dht22:
        case Stand::mpu6050: case Stand::hx711: case Stand::irNec:
          return true;
        default:
          return false;
      }
    case Periph::hc05: return s == Stand::bt;
    case Periph::i2c: return s == Stand::i2c || s == Stand::mpu6050;
    case Periph::adc: return s == Stand::adc;
    case Periph::oled: return s == Stand::oled;
  }
  return false;
}

std::unique_ptr<Peripheral> makePeripheral(Board & /*board*/, Periph /*p*/) {
  // No peripheral model is registered yet: the block is clocked and gated as usual,
  // writes are dropped and reads give 0.
  return nullptr;
}

}  // namespace sandbox
