#pragma once
// The lab-3 bench: the I2C bus settings and the ADC source settings that the panel edits
// and the examples preset. The same two objects are lent to every board (the bus settings
// to the I2C stand's only), so they outlive stand changes, resets and rebuilds (the EEPROM
// image with them).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "board/periph_adc_cfg.h"
#include "board/periph_i2c.h"

namespace sandbox {

class Board;
class Scope;

// What an example changes on the bench; either part may be empty.
struct Lab3Setup {
  std::function<void(I2cCfg &)> i2c;
  std::function<void(AdcCfg &)> adc;
};
using Lab3SetupMap = std::map<std::string, Lab3Setup, std::less<>>;

// The setups of the I2C and ADC examples; each starts from its settings' defaults.
const Lab3SetupMap &lab3Setups();

class Lab3Bench {
 public:
  Lab3Bench();

  const std::shared_ptr<I2cCfg> i2c;
  const std::shared_ptr<AdcCfg> adc;

  // Lends the settings to a fresh board (the bus settings only on the I2C stand), resets
  // the controllers that read them and, on the I2C stand, offers the bus lines to the scope.
  void attach(Board &board, Scope &scope);
  // The setup of an example; nothing for an id without one.
  void preset(const std::optional<std::string_view> &id, Board &board);
  // On the I2C stand, channels on a pin move to SCL (CH1) and SDA (CH2).
  void fixProbes(Board &board, Scope &scope);
  // After an edit of the settings: the bus lines follow the new pull-up and capacitance.
  void changed(Board &board);

 private:
  void resetControllers(Board &board);
};

}  // namespace sandbox
