#pragma once
// The references and verdict pieces of the transistor-bench tasks (switch, two-transistor,
// amplifier, MOSFET modes), open to the tests and the benchmark.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "analog/mos_modes.h"
#include "analog/tr_amp.h"
#include "analog/tr_switch.h"
#include "analog/tr_switch_sim.h"
#include "practicum/task.h"

namespace practicum {

using sandbox::tr_switch::TrBench;

// The pin-high steady state of a private switch circuit; configure changes a default bench.
sandbox::tr_switch::TrOp trOn(const std::function<void(TrBench &)> &configure);

// A private simulation through one switch-off edge at tick 3600.
struct TrFall {
  std::unique_ptr<TrBench> bench;  // the simulator refers to it
  std::unique_ptr<sandbox::tr_switch::TrSwitchSim> sim;
  int64_t start = 3600;
  int64_t end = 0;
};
TrFall trFall(const std::function<void(TrBench &)> &configure, double seconds);

struct MillerRef {
  double t = 0, v = 0;
};
struct RelayOff {
  double decay = 0, peak = 0;  // decay +∞ when not reached within the window
};
struct OpenDrainRef {
  double iOn = 0, rise = 0;  // rise +∞ when not both levels are reached
};
MillerRef millerRef();
RelayOff relayOff(sandbox::tr_switch::TrClamp clamp);
OpenDrainRef openDrainRef(double pullUp);

// The verdicts of the relay and open-drain tasks from their reference figures.
PrVerdict relayVerdict(const RelayOff &r);
PrVerdict openDrainVerdict(double pullUp, const OpenDrainRef &r);

double astableRef(int ri, int ci, double vs);
double cmrrRef();
sandbox::TrQ ceQ(double bias, double vcc);
// The multivibrator verdict for the resistor, capacitor, supply and model frequency.
PrVerdict astableVerdict(double r, double c, double vs, double f);

struct AmpRead {
  std::shared_ptr<sandbox::SignalGen> gen;
  std::shared_ptr<sandbox::TrAmp> amp;
  double outPp = 0;
  sandbox::TrQ q;
  sandbox::TrReadout r;
};
std::shared_ptr<const AmpRead> prAmpRead(const std::string &exampleId, const std::string &tag,
                                         const std::function<void(sandbox::TrAmp &)> &prepare);
double prCeGain(bool bypass);
std::pair<double, double> prSchmittTh();  // (lower, upper)

PrVerdict mmPointCheck(const sandbox::mos_modes::MosBench &bench, sandbox::mos_modes::MmDev device,
                       const std::string &nameRu, const std::string &nameEn, double target);

// A number as the shortest decimal that reads back the same, with at least one fractional digit.
std::string keyNum(double v);

}  // namespace practicum
