#pragma once
// The lab-4 tasks: the RS-485 bus with its Modbus slaves, the DC motor under speed
// control and the stepper with its encoder knob. Their runs share one wrapper that puts
// the lab settings on a fresh board and keeps the run's machine for the program's globals.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/lab4_cfg.h"
#include "lab/pid_bench.h"
#include "practicum/run.h"

namespace sandbox {
class Rs485Bus;
class EncStepBench;
}  // namespace sandbox

namespace practicum {

// A change of lab settings; it only sets fields, since it is applied twice.
using L4Cfg = std::function<void(sandbox::Lab4Cfg &)>;

struct L4Run {
  sandbox::Machine *m = nullptr;  // owned by run together with its board; null when the build failed
  PrRun run;
};

// A run of the program on a fresh board of the stand with the lab settings at their
// defaults plus cfg; memoised.
std::shared_ptr<const L4Run> l4Run(Stand stand, const std::string &code, int ms, const L4Cfg &cfg = {});
// As l4Run, ending once `done` holds (the judgement has what it needs); doneKey names it in the
// memo key, ms is the cap.
std::shared_ptr<const L4Run> l4RunUntil(Stand stand, const std::string &code, int ms, const L4Cfg &cfg,
                                        const std::string &doneKey, std::function<bool(sandbox::Board &)> done);
// A run's hooks on the lab-4 stand: the settings at their defaults plus cfg and the bench reset
// before the start; at the start m takes the machine and the PID bench reads the program's
// globals through it. cfg and m must outlive the run.
void l4Hooks(RunOpts &o, const L4Cfg &cfg, sandbox::Machine *&m);
// The twelve lab-4 settings as memo key words.
std::string l4Key(const sandbox::Lab4Cfg &c);
// A real as the shortest text that reads back, with at least one fractional digit.
std::string l4Real(double v);
// The table's setup: the live settings at their defaults plus cfg, the live bench reset.
void l4(PrCtx &ctx, const L4Cfg &cfg = {});

// The stored template of a lab-4 example, and its piece from the first "#include" up to
// the first marker after it.
std::string l4Tpl(std::string_view id);
std::string l4Part(std::string_view id, std::string_view marker);
const std::string &mbHeadTpl();
const std::string &stHeadTpl();

// The composed starting programs (templates with bilingual comments).
const std::string &mbTempCode();
const std::string &mbRelayCode();
const std::string &mbExcCode();
const std::string &pidPCode();
const std::string &stFmaxCode();
const std::string &stRampCode();
const std::string &encPollCode();

// The bench device of a run's board; a run of another stand is a programming error.
const sandbox::Rs485Bus &prBus(const PrRun &run);
const sandbox::PidBench &prPid(const PrRun &run);
const sandbox::EncStepBench &prSteps(const PrRun &run);

// The last register word slave 1 answered at that temperature in a run of 400 ms, or longer until
// it has answered once, as long as a master that waits first needs.
std::optional<int64_t> prMbTempWord(const std::string &code, double tempC);
// The numbers of the relays that are on: "1, 3", or "ни одно" / "none".
std::string relayList(int64_t bits, bool ru);

// The setpoint steps of a motor bench log before endT, from the first change away from 0: a
// run of changes the same way (a ramp) is one step from its first change to the setpoint it
// ends at, the first change back starts the next; each step needs 150 samples after its last
// change and a size of 1 rpm, as the bench's own figures do.
std::vector<sandbox::StepMetrics> prPidSteps(const std::vector<sandbox::MotionSample> &samples,
                                             int64_t endT = INT64_MAX);
// The first step of a 900 ms run on the motor bench; none when the run failed or the bench
// saw no step.
std::optional<sandbox::StepMetrics> prPidRun(const std::string &code);
double prPidErrRef();
// "36 ms", or "never settles" when absent.
std::string settleMs(std::optional<double> seconds, bool ru);

// Whether the start-rate program starts at that rate without a missed step.
bool prStStarts(int rate);
// The model's highest start rate, by bisection; memoised.
int prStFmax();

struct StRamp {
  double lastRise = 0;  // s
  int64_t lost = 0;
  int64_t pulses = 0;
  PrRun run;
  double firstRise = 0;  // s
  bool pulsed = false;   // a STEP rise came
  int endMs = 0;         // how long the run watched
};
StRamp prStRampRun(const std::string &code);

struct StMicro {
  double steps = 0;  // commanded full steps in the second from the first pulse
  int64_t lost = 0;
  int micro = 1;
  PrRun run;
  double steps2 = 0;    // and in the second after it
  bool pulsed = false;  // a STEP rise came
  int endMs = 0;        // how long the run watched
};
StMicro prStMicroRun(const std::string &code, int microIdx);
double prStMicroRef();

// A task of the table with its own starting program (one template in both slots), or
// one that starts from a catalogue example.
PracticumTask l4Own(const char *id, Stand stand, const char *titleRu, const char *titleEn, const char *section,
                    const char *exRu, const char *exEn, const std::string &(*code)());
PracticumTask l4Ex(const char *id, Stand stand, const char *exampleId, const char *titleRu, const char *titleEn,
                   const char *section);

// The three parts of the table, in its order.
std::vector<PracticumTask> lab4ModbusTasks();
std::vector<PracticumTask> lab4PidTasks();
std::vector<PracticumTask> lab4StepTasks();

}  // namespace practicum
