#pragma once
// The analog stand's tasks: the reference benches the checks build for themselves, the
// copy of the live bench's settings, the settings key of the memo entries, the timed run,
// the measured-value verdict and each task's memoised reference.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "analog/analog_bench.h"
#include "board/board.h"
#include "board/scope.h"
#include "board/signal_gen.h"
#include "practicum/task.h"

namespace practicum {

// A reference bench with everything it runs on; nothing of it is the sandbox's.
struct AnBench {
  std::unique_ptr<sandbox::SignalGen> gen;
  std::unique_ptr<sandbox::Scope> scope;
  std::unique_ptr<sandbox::AnalogBench> bench;
  std::unique_ptr<sandbox::Board> board;
};

using AnPrepare = std::function<void(sandbox::AnalogBench &, sandbox::SignalGen &)>;

// The example's scope preset (its generator) and bench setup, then prepare, on a board
// of the analog stand of its own.
AnBench anBench(const std::string &exampleId, const AnPrepare &prepare);
// Every circuit setting, the per-circuit filter resistors included; marks `to` changed.
void anCopy(const sandbox::AnalogBench &from, sandbox::AnalogBench &to);
// "nonInv 3 12.0 true 0 1 1 true 9 1 1 3 1 1".
std::string anKey(const sandbox::AnalogBench &b);
// Board time to ms and the bench advanced to it. A run the solver could not carry
// through throws: its figures would come from an unconverged state.
void anRun(sandbox::AnalogBench &bench, sandbox::Board &board, double ms);
PrVerdict anMeasure(const std::optional<double> &answer, double reference, const std::string &okRu,
                    const std::string &okEn, const std::string &unitRu, const std::string &unitEn, double tolerance);
// The integrator task's circuit and generator: 100 nF, a 200 Hz square of 3 V peak to peak.
void intSetup(sandbox::AnalogBench &bench, sandbox::SignalGen &gen);

struct AnVg {
  double peak = 0, pp = 0;  // V
};
struct AnFlips {
  std::optional<double> down;
  int flips = 0;
  std::optional<double> up;
};
struct AnSlope {
  double slope = 0, swing = 0;  // V/s, V
};
struct AnPwmRef {
  double ripple = 0;  // V; infinite without a PWM reading
  double settle = 0;  // s
};
struct AnGain {
  double k = 0;
};
struct AnCut {
  double fc = 0;  // Hz
};

double anGainRef(const sandbox::AnalogBench &live);
AnVg anVgRef();
AnFlips anFlipsRef(const sandbox::AnalogBench &live);
double anSlopeRef();
double anRcRef();
double anCutoffOf(const sandbox::AnalogBench &live);
sandbox::AnBode anLcRef();
AnPwmRef anPwmRef(const sandbox::AnalogBench &live);

// Millivolts with one decimal; "∞" for a ripple that is not finite.
std::string rippleMv(bool ru, double volts);
// The PWM DAC's verdict for the live bench's parts and their reference; a ripple that is
// missing or not finite is never clean.
PrVerdict anPwmVerdict(const sandbox::AnalogBench &live, const AnPwmRef &ref);

// The PWM reference run alone (no memo): an_pwm for 60 ms on a copy of the bench.
AnPwmRef anPwmRun(const sandbox::AnalogBench &live);

}  // namespace practicum
