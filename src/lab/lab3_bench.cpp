/*
 * Keeps one table of bench setups for the I2C and ADC examples and carries two shared settings
 * objects from board to board. An example's setup rewrites those objects in place, so whoever
 * holds the pointers sees the new values without being handed them again. The controllers are then
 * reset so that they start from the changed settings. A board must go through attach first,
 * because that is the only step here that gives it the ADC settings.
 */
#include "lab/lab3_bench.h"

#include "board/board.h"
#include "board/periph_adc.h"
#include "board/scope.h"

namespace sandbox {

namespace {

// The ADC half stays empty, so an I2C example leaves the ADC settings as the user had them.
// Defaults come before the change, so nothing of an earlier example remains.
Lab3Setup i2cSetup(std::function<void(I2cCfg &)> more = {}) {
  return {[more](I2cCfg &c) {
            c.defaults();
            if (more) more(c);
          },
          {}};
}

Lab3Setup adcSetup(std::function<void(AdcCfg &)> more = {}) {
  return {{}, [more](AdcCfg &c) {
            c.defaults();
            if (more) more(c);
          }};
}

}  // namespace

// Examples that need nothing but defaults still have an entry: without one, preset would return
// early and keep the previous example's settings.
const Lab3SetupMap &lab3Setups() {
  static const Lab3SetupMap m = [] {
    Lab3SetupMap t;
    t["i2c_temp"] = i2cSetup();
    t["i2c_400k_rc"] = i2cSetup([](I2cCfg &c) {
      c.pullIdx = 3;
      c.capIdx = 2;
    });
    t["i2c_nopull"] = i2cSetup([](I2cCfg &c) { c.pullIdx = 0; });
    t["i2c_nack"] = i2cSetup();
    t["i2c_eeprom"] = i2cSetup();
    t["i2c_stuck"] = i2cSetup([](I2cCfg &c) { c.stuck = true; });
    t["adc_single"] = adcSetup();
    t["adc_scan_dma"] = adcSetup();
    t["adc_avg"] = adcSetup();
    t["adc_moving"] = adcSetup([](AdcCfg &c) {
      c.source = AdcSrc::square;
      c.freq = 1;
      c.noise = 3;
    });
    t["adc_median"] = adcSetup([](AdcCfg &c) {
      c.noise = 1;
      c.spikes = true;
    });
    t["adc_hum"] = adcSetup([](AdcCfg &c) {
      c.noise = 1;
      c.hum = 3;
    });
    t["adc_smp"] = adcSetup([](AdcCfg &c) {
      c.vin = 2.5;
      c.noise = 0;
      c.rs = 2;
    });
    t["adc_cal"] = adcSetup([](AdcCfg &c) { c.noise = 0; });
    return t;
  }();
  return m;
}

Lab3Bench::Lab3Bench() : i2c(std::make_shared<I2cCfg>()), adc(std::make_shared<AdcCfg>()) {}

void Lab3Bench::resetControllers(Board &board) {
  if (auto *p = dynamic_cast<I2cPeriph *>(board.periph(Periph::i2c))) {
    // Only the I2C stand's bus is the bench's: another stand keeps its controller's own
    // default bus, so a slow edge chosen there never shows up in that stand's hints.
    if (board.stand == Stand::i2c) p->i2cCfg = i2c;
    // Runs after the bus pointer is set, so the reset already works with the bench's bus.
    p->reset();
  }
  if (auto *a = board.periph(Periph::adc)) a->reset();
}

void Lab3Bench::attach(Board &board, Scope &scope) {
  board.adcCfg = adc;
  resetControllers(board);
  if (board.stand != Stand::i2c) return;
  // The I2C controller itself supplies the bus lines as scope nodes. If the cast fails, the board
  // keeps the nodes it had.
  if (auto *n = dynamic_cast<ScopeNodes *>(board.periph(Periph::i2c))) board.nodes = n;
  fixProbes(board, scope);
}

void Lab3Bench::preset(const std::optional<std::string_view> &id, Board &board) {
  if (!id) return;
  const auto &setups = lab3Setups();
  auto it = setups.find(*id);
  if (it == setups.end()) return;
  if (it->second.i2c) it->second.i2c(*i2c);
  if (it->second.adc) it->second.adc(*adc);
  resetControllers(board);
}

void Lab3Bench::fixProbes(Board &board, Scope &scope) {
  if (board.stand != Stand::i2c) return;
  // Values below kProbeNode0 are pins. A channel already on a bus line is left alone, so a choice
  // made by the user survives.
  if (scope.channels[0].probe < kProbeNode0) scope.channels[0].probe = kProbeNode0;
  if (scope.channels[1].probe < kProbeNode0) scope.channels[1].probe = kProbeNode0 + 1;
}

void Lab3Bench::changed(Board &board) {
  if (auto *p = dynamic_cast<I2cPeriph *>(board.periph(Periph::i2c))) p->benchChanged();
}

}  // namespace sandbox
