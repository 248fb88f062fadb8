#include "board/board.h"
#include "board/peripheral.h"
#include "board/periph_adc.h"
#include "board/periph_can.h"
#include "board/periph_dma.h"
#include "board/periph_hc05.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "board/periph_spi.h"
#include "board/periph_terminal.h"
#include "board/periph_tim.h"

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

std::unique_ptr<Peripheral> makePeripheral(Board &board, Periph p) {
  switch (p) {
    case Periph::tim1: return std::make_unique<TimPeriph>(board, 1);
    case Periph::tim2: return std::make_unique<TimPeriph>(board, 2);
    case Periph::tim3: return std::make_unique<TimPeriph>(board, 3);
    case Periph::tim4: return std::make_unique<TimPeriph>(board, 4);
    case Periph::adc: return std::make_unique<AdcPeriph>(board);
    case Periph::dma: return std::make_unique<DmaPeriph>(board);
    case Periph::usart1: return std::make_unique<UsartPeriph>(board, 1);
    case Periph::usart2: return std::make_unique<UsartPeriph>(board, 2);
    case Periph::terminal: return std::make_unique<TerminalDevice>(board);
    case Periph::hc05: return std::make_unique<Hc05Device>(board);
    case Periph::spi: return std::make_unique<SpiPeriph>(board);
    case Periph::can: return std::make_unique<CanPeriph>(board);
    case Periph::oled: return std::make_unique<OledDevice>(board);
    case Periph::i2c: return std::make_unique<I2cPeriph>(board);
    default: break;
  }
  // Not modelled yet: the block is clocked and gated as usual, writes are dropped and
  // reads give 0.
  return nullptr;
}

}  // namespace sandbox
