/*
 * Runs example programs from the sandbox catalogue on a simulated board and compares what the
 * bench model recorded with figures worked out by hand. A run goes through frame::prepare, which
 * builds a session for the example's stand, and then frame::run, which executes the code for a
 * number of simulated milliseconds. The tests then cast board->ext to the stand's own bench type
 * and read its logs, counters and metrics. The later tests also switch on pin capture before
 * running, and require the pin log, the scope and the device model to agree on the edges. Times
 * are in clock ticks, 72 to the microsecond.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/machine.h"
#include "board/periph_i2c.h"
#include "board/scope.h"
#include "lab/dht22.h"
#include "lab/enc_step.h"
#include "lab/ir_nec.h"
#include "lab/lab4_bench.h"
#include "lab/pid_bench.h"
#include "lab/sonar.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

using namespace sandbox;

namespace {

// Ticks in one millisecond at 72 MHz, so 600 * kMs is the tick at 600 ms.
constexpr int64_t kMs = 72'000;

// Filters the catalogue by stand and keeps its order, which the first test relies on. The pointers
// refer to the catalogue's own entries, not to copies.
std::vector<const SandboxExample *> lab4Examples() {
  std::vector<const SandboxExample *> out;
  for (const SandboxExample &e : catalogue())
    if (e.stand == Stand::pid || e.stand == Stand::encStep || e.stand == Stand::modbus) out.push_back(&e);
  return out;
}

// Keeps the session next to its result because the tests take references into s->board->ext; those
// stay valid only while the ExRun is alive.
struct ExRun {
  std::unique_ptr<SandboxSession> s;
  frame::RunResult r;
};

// Takes the stand from the example itself and passes the id to prepare, so the example's own bench
// setup is in force before its code runs. The same language flag selects the session's language
// and the program text.
ExRun runExample(const std::string &id, int64_t ms, bool ru = true) {
  const SandboxExample *e = findExample(id);
  EXPECT_TRUE(e) << id;
  frame::Options opt;
  opt.stand = e->stand;
  opt.example = id;
  opt.ru = ru;
  std::string error;
  ExRun out;
  out.s = frame::prepare(opt, error);
  EXPECT_TRUE(out.s) << error;
  out.r = frame::run(*out.s, e->code(ru), ms);
  return out;
}

// A message's key is optional, so messages without one are passed over rather than compared.
bool hinted(const ExRun &r, const std::string &key) {
  for (const SbMessage &m : r.r.messages)
    if (m.key && *m.key == key) return true;
  return false;
}

}  // namespace

TEST(Lab4Examples, CatalogueHoldsThemInPlace) {
  std::vector<std::string> ids;
  for (const SandboxExample *e : lab4Examples()) ids.push_back(e->id);
  // Compared as a vector, so order counts as well as content: a new example on one of these three
  // stands must be added here at its catalogue position.
  const std::vector<std::string> want{"mb_read", "mb_write06", "mb_write16", "mb_exception", "mb_bad_crc",
                                      "mb_no_de", "mb_de_early", "mb_term", "pid_p", "pid_pi", "pid_pid",
                                      "pid_windup", "pid_aw", "pid_kp_big", "pid_load", "enc_timer", "enc_poll",
                                      "enc_follow", "st_bitbang", "st_fast", "st_ramp", "st_micro", "st_shaft"};
  EXPECT_EQ(ids, want);
}

TEST(Lab4Examples, EachBuildsInBothLanguagesAndWatchesItsGlobals) {
  for (const SandboxExample *e : lab4Examples()) {
    // Both language fields hold the same template text; code(ru) yields the program for one
    // language, which is why the build below is repeated for each.
    EXPECT_EQ(e->codeRu, e->codeEn) << e->id << ": one bilingual template";
    for (bool ru : {true, false}) {
      SignalGen gen;
      Board board(gen, e->stand);
      try {
        Program p = compileC(e->code(ru));
        Machine m(p, board);
        auto it = lab4Setups().find(e->id);
        // An example without a setup entry ends the test here, before the iterator is used for its
        // watch list.
        ASSERT_NE(it, lab4Setups().end()) << e->id;
        // A watched name has to exist as a global in the compiled program, so renaming a variable
        // in a template means changing its setup too.
        for (const std::string &g : it->second.watch) EXPECT_TRUE(m.global(g)) << e->id << ": " << g;
      } catch (const SandboxError &err) {
        ADD_FAILURE() << e->id << (ru ? " ru: " : " en: ") << err.what();
      }
    }
  }
}

TEST(Lab4Examples, EachRunsASimulatedSecond) {
  for (const SandboxExample *e : lab4Examples()) {
    if (e->stand == Stand::modbus) continue;  // the bus has its own example runs
    ExRun r = runExample(e->id, 1000);
    ASSERT_TRUE(r.s->machine) << e->id;
    EXPECT_NE(r.s->machine->state, VmState::error) << e->id;
    for (const SbMessage &m : r.r.messages)
      EXPECT_NE(m.kind, MsgKind::error) << e->id << ": " << m.en;
    // These two examples may lose steps within the second, so they are exempt from this check. The
    // step-short check below still applies to them.
    if (e->id != "st_fast" && e->id != "st_shaft") {
      EXPECT_FALSE(hinted(r, "step-lost")) << e->id;
    }
    EXPECT_FALSE(hinted(r, "step-short")) << e->id;
  }
}

// Compares two programs on the same bench: one must lose steps and raise the hint, the other must
// reach a higher step count with no loss at all.
TEST(Lab4Examples, AbruptStartLosesStepsAndTheRampDoesNot) {
  ExRun fast = runExample("st_fast", 500);
  auto &f = *dynamic_cast<EncStepBench *>(fast.s->board->ext.get());
  EXPECT_TRUE(hinted(fast, "step-lost"));
  EXPECT_NE(f.lostSteps(), 0);
  // The exact pulse count is required in the same run as a nonzero loss, so the two figures are
  // checked independently of each other.
  EXPECT_EQ(f.stepCount, 400);

  ExRun ramp = runExample("st_ramp", 1600);
  auto &r = *dynamic_cast<EncStepBench *>(ramp.s->board->ext.get());
  EXPECT_FALSE(hinted(ramp, "step-lost"));
  EXPECT_EQ(r.lostSteps(), 0);
  EXPECT_EQ(r.stepCount, 2000);
  // cmdSteps is a floating-point sum, hence the tiny tolerance, while stepCount is compared
  // exactly.
  EXPECT_NEAR(r.cmdSteps, 2000, 1e-9);
  double peak = 0;
  for (const MotionSample &m : r.samples) peak = std::max(peak, m.aux2);
  // With 200 steps to a revolution, 1600 steps/s is 8 revolutions a second, or 480 rpm; the
  // highest sample must lie between 470 and 490.
  EXPECT_NEAR(peak, 1600.0 / 200 * 60, 10);  // 1600 steps/s at the top, in rpm
}

TEST(Lab4Examples, BitBangedStepAt400Hz) {
  ExRun r = runExample("st_bitbang", 300);
  auto &b = *dynamic_cast<EncStepBench *>(r.s->board->ext.get());
  std::vector<int64_t> rises;
  // A log entry whose level is high is a rising edge, so this keeps one time per STEP pulse.
  for (size_t i = 0; i < b.stepLog.size(); ++i)
    if (b.stepLog.levels[i]) rises.push_back(b.stepLog.times[i]);
  ASSERT_GT(rises.size(), 50u);
  // Leaves out the first ten rises so that start-up does not bend the average. From rises[10] to
  // the last there are size - 11 periods: with 111 rises that is 100 periods, and at 400 Hz each
  // one takes 180,000 ticks.
  const double hz = 72e6 * static_cast<double>(rises.size() - 11) / static_cast<double>(rises.back() - rises[10]);
  EXPECT_NEAR(hz, 400, 4);
  EXPECT_EQ(b.lostSteps(), 0);
}

TEST(Lab4Examples, PidPwmIs20kHzOnProbe200) {
  ExRun r = runExample("pid_p", 400);
  auto &b = *dynamic_cast<PidBench *>(r.s->board->ext.get());
  // The returned function gives the node's voltage at a time in ticks; 1.65 below is the middle of
  // a 3.3 V swing.
  auto fn = b.nodeSignal(*r.s->board, 200);
  ASSERT_TRUE(fn);
  int rises = 0;
  // Starts as high so that a window opening in the middle of a pulse does not count that pulse as
  // a rise.
  bool last = true;
  const double t0 = static_cast<double>(r.s->board->time) - 1000 * 72;
  // Samples the last simulated millisecond every 18 ticks, a quarter of a microsecond. A 20 kHz
  // period is 3600 ticks, so each period gets 200 samples. The window may open at any phase of the
  // PWM, hence the tolerance of one edge.
  for (double t = t0; t < t0 + 1000 * 72; t += 18) {
    bool hi = fn(t) > 1.65;
    if (hi && !last) ++rises;
    last = hi;
  }
  EXPECT_NEAR(rises, 20, 1);  // 1 ms at 20 kHz
}

TEST(Lab4Examples, ProportionalErrorMatchesTheLoopGain) {
  ExRun r = runExample("pid_p", 900);
  auto &b = *dynamic_cast<PidBench *>(r.s->board->ext.get());
  auto m = b.metrics();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->target, 1800);
  // K: counts per 5 ms per unit of CCR1 at steady state.
  const double omegaFull = 12 / (0.03 + 2 * 1e-5 / 0.03);
  const double K = omegaFull / 3600 / (2 * 3.14159265358979323846) * 2000 * 0.005;
  EXPECT_NEAR(K, 0.173, 0.0005);
  // A loop with proportional action alone settles with an error of setpoint / (1 + K * KP), where
  // KP is 16. One count per 5 ms is 200 counts/s, a tenth of a revolution per second or 6 rpm, so
  // 1800 rpm is 300 counts. The error is 300 / 3.768, about 79.6 counts, or roughly 478 rpm.
  EXPECT_NEAR(m->error, 300 / (1 + K * 16) * 6, 15);
}

TEST(Lab4Examples, LoadStepExampleStepsAt600ms) {
  ExRun r = runExample("pid_load", 900);
  auto &b = *dynamic_cast<PidBench *>(r.s->board->ext.get());
  // The load switches on exactly at the 600 ms tick: one tick earlier it is still zero.
  EXPECT_DOUBLE_EQ(b.loadAt(600 * kMs - 1), 0);
  EXPECT_DOUBLE_EQ(b.loadAt(600 * kMs), 0.05);
  auto m = b.metrics();
  ASSERT_TRUE(m);
  // The load change must not be taken for a new setpoint step, so the target stays at 1800. By 900
  // ms the loop must have pulled the speed back to within 2 %, which is 36 rpm.
  EXPECT_EQ(m->target, 1800);
  ASSERT_TRUE(m->settle);
  EXPECT_LT(std::fabs(m->error), 1800 * 0.02);
}

// Checks which declarations come before a marker in a template. Moving one of the listed names
// below the marker, or changing the marker's text, fails here even if the program still builds.
TEST(Lab4Examples, PracticumMarkersAndFunctions) {
  struct Case {
    const char *id;
    const char *marker;
    std::vector<const char *> holds;
  };
  for (const Case &c :
       {Case{"mb_read", "\nint temp, hum;", {"USART2_IRQHandler", "crc16", "rs485_init", "rs485_send", "mb_request",
                                              "uint8_t rx[64]", "rxn", "status"}},
        Case{"st_fast", "\nint steps = 0;", {"void stepper_init(void)", "void step(void)", "delay_us(2)"}},
        Case{"pid_p", "\nint main(void)", {"#define KP 16", "int setpoint", "int speed", "int duty", "last",
                                           "void motor_init(void)", "int measure(void)", "int pwm(int u)",
                                           "TIM4_IRQHandler"}}}) {
    const std::string &tpl = findExample(c.id)->codeRu;
    const size_t inc = tpl.find("#include");
    ASSERT_NE(inc, std::string::npos) << c.id;
    // The search starts at the first #include, so text ahead of it can neither match the marker
    // nor satisfy one of the required strings.
    const size_t mark = tpl.find(c.marker, inc);
    ASSERT_NE(mark, std::string::npos) << c.id;
    const std::string part = tpl.substr(inc, mark - inc);
    for (const char *h : c.holds) EXPECT_NE(part.find(h), std::string::npos) << c.id << ": " << h;
  }
  EXPECT_NE(findExample("pid_pi")->codeRu.find("#define KI 32"), std::string::npos);
  EXPECT_NE(findExample("pid_windup")->codeRu.find("#define KI 32"), std::string::npos);
  EXPECT_NE(findExample("st_micro")->codeRu.find("#define MICRO 1"), std::string::npos);
}

TEST(Lab4Examples, MicrostepAtX1Makes100StepsASecond) {
  ExRun r = runExample("st_micro", 1000);
  auto &b = *dynamic_cast<EncStepBench *>(r.s->board->ext.get());
  // At 100 steps a second the tolerance of 2 steps equals 20 ms of running time.
  EXPECT_NEAR(b.cmdSteps, 100, 2);
  EXPECT_EQ(b.lostSteps(), 0);
}

TEST(Lab4Examples, PollingCountsTheBounceTheTimerDoesNot) {
  // The spikes after A rises and after A falls count one way and the other, so the
  // polled count wanders around the knob rather than drifting one way.
  ExRun r = runExample("enc_poll", 1000);
  auto &b = *dynamic_cast<EncStepBench *>(r.s->board->ext.get());
  // Four quadrature states make one detent, so a position of 43.9 floors to 43 and gives 10
  // detents.
  const int64_t detents = static_cast<int64_t>(std::floor(b.knob.position())) / 4;
  EXPECT_EQ(detents, 10);
  const int64_t timer = *r.s->machine->global("timer");
  const int64_t count = *r.s->machine->global("count");
  EXPECT_LE(std::llabs(timer - detents), 1);
  // Without bounce in the run, a difference between the two counts would prove nothing, so
  // glitches must have occurred.
  EXPECT_GT(b.knob.glitches, 0);
  EXPECT_NE(count, timer);
}

TEST(Lab4Examples, LastStepFiguresOutliveTheSamplesThatHeldTheStep) {
  // The step's figures at 7.99 s, just before the oldest samples (the step with them)
  // are first dropped, stay the same ever after.
  ExRun ref = runExample("pid_load", 7990);
  const auto m0 = dynamic_cast<PidBench *>(ref.s->board->ext.get())->metrics();
  // Makes sure the reference run has settle and rise values; the checks after it demand they are
  // well above zero, so the later comparisons are not between empty or trivial figures.
  ASSERT_TRUE(m0 && m0->settle && m0->rise);
  EXPECT_GT(*m0->settle, 0.01);
  EXPECT_GT(*m0->rise, 0.01);
  // 8010 ms is just after the first samples are dropped; the longer runs go far beyond that.
  // Equality is exact even for floating-point fields, so the figures have to be kept rather than
  // recomputed from whatever samples remain.
  for (int64_t ms : {8010, 12000, 60000}) {
    ExRun r = runExample("pid_load", ms);
    auto &b = *dynamic_cast<PidBench *>(r.s->board->ext.get());
    const auto m = b.metrics();
    ASSERT_TRUE(m) << ms;
    EXPECT_EQ(m->target, m0->target) << ms;
    EXPECT_EQ(m->start, m0->start) << ms;
    EXPECT_EQ(m->overshoot, m0->overshoot) << ms;
    EXPECT_EQ(m->settle, m0->settle) << ms;
    EXPECT_EQ(m->rise, m0->rise) << ms;
    EXPECT_EQ(m->error, m0->error) << ms;
  }
}

// ---- Device edges on input pins: the pin table and the scope ----

namespace devedges {

// The edges of a pin's log, and the rising and falling crossings the scope finds on it.
struct Seen {
  int64_t logged = 0;
  int64_t scope = 0;
};

// Counts the changes on one pin in two ways. Capture must have been enabled before the run, as
// devedges::run does, and syncCapture has to come first so that the log reaches the current time.
// Pins are numbered through the ports: PA0 is 0, PB0 is 16 and PB6 is 22.
Seen seen(SandboxSession &s, int pin) {
  Board &b = *s.board;
  b.syncCapture();
  Seen out;
  out.logged = b.capture->logs[static_cast<size_t>(pin)].changes();
  Scope sc;
  sc.channels[0].on = true;
  sc.channels[0].probe = pin;
  auto src = sc.source(b, 0);
  EXPECT_TRUE(src);
  // A microsecond past the end: an edge at the very last tick crosses the middle level later.
  if (src) out.scope = static_cast<int64_t>(src->crossings(0, static_cast<double>(b.time + 72), 1.65).size());
  return out;
}

// Like runExample, but lets the caller override settings through sets and turns capture on before
// the first instruction, so that edges from the very start of the program are in the log.
std::unique_ptr<SandboxSession> run(const std::string &id, int64_t ms,
                                    std::vector<std::pair<std::string, std::string>> sets = {}) {
  const SandboxExample *e = findExample(id);
  EXPECT_TRUE(e) << id;
  std::string error;
  auto s = frame::prepare({e->stand, true, id, std::move(sets)}, error);
  EXPECT_TRUE(s) << error;
  s->board->enableCapture();
  frame::run(*s, e->code(true), ms);
  return s;
}

}  // namespace devedges

TEST(DeviceEdges, SonarEchoOnPa1) {
  auto s = devedges::run("sr_poll", 400);
  auto &d = *dynamic_cast<SonarBench *>(s->board->ext.get());
  ASSERT_GT(d.pings, 3);
  const bool high = d.levelAt(0, 1, s->board->time).value_or(false);
  // A ping makes a rise and a fall, but if the echo is still high when the run stops, its fall has
  // not happened yet: 5 pings then give 9 edges, not 10.
  const int64_t device = 2 * d.pings - (high ? 1 : 0);
  const auto got = devedges::seen(*s, 1);
  EXPECT_EQ(got.logged, device);
  EXPECT_EQ(got.scope, device);
}

TEST(DeviceEdges, IrFrameOnPa0) {
  auto s = devedges::run("ir_decode", 1500);
  auto &d = *dynamic_cast<IrNecBench *>(s->board->ext.get());
  int64_t device = 0;
  // A mark adds an edge at each end. Comparing both ends with the current time leaves out edges
  // that the device has planned but not yet reached.
  for (const auto &[from, to] : d.marks) device += (from <= s->board->time) + (to <= s->board->time);
  // More than 67 edges means that at least 34 marks have begun.
  ASSERT_GT(device, 67);
  ++device;  // the receiver's idle high, from when port A's clock comes on
  const auto got = devedges::seen(*s, 0);
  EXPECT_EQ(got.logged, device);
  EXPECT_EQ(got.scope, device);
}

TEST(DeviceEdges, DhtAnswerOnPa1) {
  auto s = devedges::run("dht_read", 3500);
  auto &d = *dynamic_cast<Dht22Bench *>(s->board->ext.get());
  ASSERT_GE(d.frames, 1);
  // The last answer must be over, otherwise the formula below would count lows that have not been
  // sent yet.
  ASSERT_LT(d.replyEnd, s->board->time);
  // Each start pulse is a fall and a release by the program; each answer 42 lows.
  // The line's idle high from when port A's clock comes on.
  const int64_t device = 1 + 2 * (d.frames + d.badStarts) + 2 * 42 * d.frames;
  const auto got = devedges::seen(*s, 1);
  EXPECT_EQ(got.logged, device);
  EXPECT_EQ(got.scope, device);
  // Over the last exchange the log follows the line the panel draws, tick for tick.
  const EdgeLog &log = s->board->capture->logs[1];
  for (int64_t t = d.startBegin - 100; t < d.replyEnd + 100; ++t)
    ASSERT_EQ(log.levelAt(static_cast<double>(t)), d.lineAt(t)) << t - d.startBegin;
}

// Rebuilds the expected edges from the knob's list of quadrature states, bounces included, and
// compares them with what was seen on each pin.
TEST(DeviceEdges, EncoderKnobOnPa0AndPa1) {
  auto s = devedges::run("enc_poll", 1000, {{"lab.knobRpm", "30"}});
  auto &d = *dynamic_cast<EncStepBench *>(s->board->ext.get());
  int64_t device[2] = {0, 0};
  int64_t state = d.knob.baseState;
  // Stops at the current time, because the knob's list may reach past the end of the run.
  for (size_t i = 0; i < d.knob.times.size() && d.knob.times[i] <= s->board->time; ++i) {
    const int64_t next = d.knob.states[i];
    for (int pin = 0; pin < 2; ++pin) {
      auto level = [pin](int64_t q) {
        // Brings negative states into 0..3, so -1 becomes 3. The first pin is high in states 1 and
        // 2, the second in 2 and 3; a move from 0 to 1 therefore changes only the first.
        const int64_t m = ((q % 4) + 4) % 4;
        return pin == 0 ? (m == 1 || m == 2) : (m == 2 || m == 3);
      };
      if (level(next) != level(state)) ++device[pin];
    }
    // Updated after both pins have been compared, since each needs the previous state.
    state = next;
  }
  ASSERT_GT(device[0], 10);
  for (int pin = 0; pin < 2; ++pin) {
    const auto got = devedges::seen(*s, pin);
    EXPECT_EQ(got.logged, device[pin]) << pin;
    EXPECT_EQ(got.scope, device[pin]) << pin;
  }
}

TEST(DeviceEdges, MpuBusOnPb6AndPb7) {
  for (const char *id : {"mpu_whoami", "mpu_accel"}) {
    auto s = devedges::run(id, 120);
    const auto &i2c = *dynamic_cast<I2cPeriph *>(s->board->periph(Periph::i2c));
    // Demands real traffic on the bus first, since two idle lines would agree trivially.
    ASSERT_GT(i2c.bytes, 10) << id;
    for (int pin : {22, 23}) {
      const BusLine &line = pin == 22 ? i2c.scl : i2c.sda;
      const auto got = devedges::seen(*s, pin);
      EXPECT_GT(got.logged, 40) << id << " " << pin;
      // There is no separate device count here: the log must hold a fair number of edges, and the
      // scope must find exactly as many.
      EXPECT_EQ(got.scope, got.logged) << id << " " << pin;
      // The log reads as the pin does (I2C1's line above the middle level), tick for tick.
      const EdgeLog &log = s->board->capture->logs[static_cast<size_t>(pin)];
      for (int64_t t = log.times.front(); t < s->board->time; t += 5)
        ASSERT_EQ(log.levelAt(static_cast<double>(t)), line.vAt(static_cast<double>(t)) > kI2cMid)
            << id << " " << pin << " at " << t;
    }
  }
}

// TIM1 steps the driver while port B's clock goes off and on, by the register and by the
// HAL's built-ins in turns: the driver, its DIR log and the pin log all take DIR and EN let
// go at the very tick, and the steps while the clock is off, and only those, go backwards.
TEST(Lab4Examples, PortClockMovesDirAndEnWhereThePinLogShowsIt) {
  // The program comes from a fixture file and no example is chosen, so the bench keeps the stand's
  // own settings.
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/board/step_clock_en.c");
  std::ostringstream code;
  code << in.rdbuf();
  frame::Options opt;
  opt.stand = Stand::encStep;
  std::string error;
  auto s = frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  s->board->enableCapture();
  frame::run(*s, code.str(), 205);
  auto &b = *dynamic_cast<EncStepBench *>(s->board->ext.get());
  const EdgeLog &pb0 = s->board->capture->logs[16], &pb1 = s->board->capture->logs[17];
  // Set high once, then low and high again in each of ten periods.
  ASSERT_EQ(pb1.size(), 21u);
  // Both pins are released by the same clock change, so their edge times must be equal to the
  // tick.
  EXPECT_EQ(pb0.times, pb1.times);
  // Each low stretch lasts 7 ms, or 504,000 ticks, give or take 300.
  for (size_t i = 1; i < pb1.size(); i += 2)
    EXPECT_NEAR(static_cast<double>(pb1.times[i + 1] - pb1.times[i]), 7 * kMs, 300);
  EXPECT_EQ(b.dirLog.times, pb0.times);
  EXPECT_EQ(b.dirLog.levels, pb0.levels);
  EXPECT_EQ(b.stepCount, 30);  // three in each 7 ms
  // Equal in size and negative: all 30 steps went backwards, which means none was taken while DIR
  // was high.
  EXPECT_DOUBLE_EQ(b.cmdSteps, -static_cast<double>(b.stepCount));
  // The log ends on a rise, so EN is high at the end and the driver is off.
  EXPECT_FALSE(b.enabled());
}
