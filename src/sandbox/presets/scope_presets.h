#pragma once
// presets/: the scope presets and bench setups of the examples, one file per stand family.
// Ready settings of the oscilloscope and the generator for the examples and tasks.
#include <functional>
#include <map>
#include <string>

#include "board/scope.h"
#include "board/signal_gen.h"

namespace sandbox {

struct ScopePreset {
  int probe1 = 0;
  int probe2 = 1;
  bool ch2On = false;
  int tdiv = 13;
  double position = 0;  // s
  int trigSource = 0;
  bool rising = true;
  double level = 1.65;
  TrigMode mode = TrigMode::auto_;
  bool cursors = false;
  double cursorA = 3, cursorB = 7;
  std::function<void(SignalGen &)> genHook;  // after the generator defaults
  std::function<void(Scope &)> scopeHook;    // after the scope's second group was reset
  std::string ru, en;                         // the note beside the scope

  void apply(Scope &scope, SignalGen &gen) const;
};

using ScopePresetMap = std::map<std::string, ScopePreset, std::less<>>;

// The time-base index of a table value, −1 when the value is not in the table.
int tdivOf(double seconds);

// The preset triggering in Normal mode. Auto sweeps freely in every frame that brings no new
// trigger, so a signal whose trigger comes less often than the screen's frames (a slow wave,
// a transfer now and then) would jump about or vanish between its triggers.
inline ScopePreset heldStill(ScopePreset p) {
  p.mode = TrigMode::normal;
  return p;
}

// Every preset by example or task id; built once.
const ScopePresetMap &scopePresets();
// The generator-extension examples: gen_am, gen_sweep, gen_gated, bus_spi, bus_can.
const ScopePresetMap &genExtPresets();

// The preset tables of the benches, merged into scopePresets.
const ScopePresetMap &trAmpPresets();
const ScopePresetMap &twoTrPresets();
const ScopePresetMap &analogPresets();
const ScopePresetMap &lab3Presets();
const ScopePresetMap &lab4Presets();
// The modbus presets' scope hook: the pulse trigger on the idle line before a frame and
// the UART decoder on CH1 at the slaves' baud, bytes in Hex.
void mbScope(Scope &scope, int baud);
const ScopePresetMap &trSwitchPresets();

// Generator hooks: each switches CH1 on and changes only the settings it names.
void gen1k(SignalGen &g);
void gen10k(SignalGen &g);
void genPulse(SignalGen &g);
void genBurst(SignalGen &g);
void genGated(SignalGen &g);
void genSweep(SignalGen &g);
void genAm(SignalGen &g);
// A scope hook for bursts, frames and transfers: the Pulse trigger on a level held longer than
// `idle` seconds (high with the preset's slope rising, low with it falling), so the sweep
// starts from the first edge after the idle line. An edge trigger takes the last edge of a
// burst, wherever the frame's boundary happened to cut it.
std::function<void(Scope &)> afterIdle(double idle);
// The I2C examples' scope hook: decoding on, a pulse trigger on SDA after > 10 ms idle.
void i2cScope(Scope &s);

}  // namespace sandbox
