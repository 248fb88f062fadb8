/*
 * Builds the practice tasks of the analog stand and judges answers against a simulated circuit.
 * analogTasks gives each task its texts and a check, and some tasks also a setup that adjusts the
 * starting circuit. Four checks compare a typed number with a fixed reference circuit; the other
 * four read the panel circuit and measure a private copy of it. References are stored by cached
 * under a text key, which for a panel circuit comes from anKey, so whatever affects the result has
 * to be in that key. Setups and fixed references must describe the same circuit, or a right
 * measurement is marked wrong.
 */
#include "practicum/analog_tasks.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "base/numtext.h"
#include "board/machine.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "sandbox/presets/scope_presets.h"
#include "toolchain/program.h"

namespace practicum {

using sandbox::AnalogBench;
using sandbox::AnBode;
using sandbox::AnMode;
using sandbox::Board;
using sandbox::SignalGen;

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;
// 4'320'000 ticks in 60 ms means 72'000 ticks per ms. The number is written out rather than
// derived from kTicksPerMs, so the two have to be changed together. At the task's 10 kHz PWM the
// run covers 600 periods.
constexpr int64_t kPwmRunTicks = 4'320'000;  // 60 ms
constexpr int64_t kPwmRunBudget = 50'000'000;
// Upper bound on the runUntil calls in anPwmRun, so a program that stops making progress cannot
// hold the loop forever.
constexpr int kPwmRunCalls = 100'000;

// A figure of a reference; a value the model could not give is no figure at all.
double figure(double x) {
  // Rejects NaN and both infinities. Comparisons with NaN are false, so without this a test such
  // as fabs(K - 23) > 0.69 would let a NaN gain through as correct.
  if (!std::isfinite(x)) throw std::runtime_error("the reference model gave no finite value");
  return x;
}

// Gives whole numbers a fraction so that a real value is recognisable in a key: the text "12"
// becomes "12.0". Text that already has a point or an exponent stays as it is, and the "n" in the
// search set also spares "nan" and "inf".
std::string decimal(double x) {
  std::string s = base::shortest(x);
  if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
  return s;
}

const char *tf(bool b) { return b ? "true" : "false"; }

}  // namespace

// ---------------------------------------------------------------------------
// The toolkit

AnBench anBench(const std::string &exampleId, const AnPrepare &prepare) {
  // The order matters here. The generator exists before the bench that is built on it, the
  // example's preset comes before prepare so that the caller's changes win, and changed() follows
  // the last edit. The parts are held by unique_ptr, so their addresses stay the same when the
  // AnBench is returned and the links between them made here keep pointing at live objects.
  AnBench r;
  r.gen = std::make_unique<SignalGen>();
  r.scope = std::make_unique<sandbox::Scope>();
  const sandbox::ScopePresetMap &presets = sandbox::scopePresets();
  // An example without a scope preset is allowed: the scope and the generator then keep the state
  // they were constructed with.
  if (auto it = presets.find(exampleId); it != presets.end()) it->second.apply(*r.scope, *r.gen);
  r.bench = std::make_unique<AnalogBench>(*r.gen);
  sandbox::AnalogPreset::preset(*r.bench, exampleId);
  // prepare may be empty; an empty std::function would throw if called, hence the test.
  if (prepare) prepare(*r.bench, *r.gen);
  r.bench->changed();
  r.board = std::make_unique<Board>(*r.gen, sandbox::Stand::analog);
  r.bench->attach(*r.board, *r.scope);
  return r;
}

// Copies the circuit choices only, not the generator, so each reference decides its own input
// signal. A new circuit field has to be added both here and in anKey: missing here, the reference
// measures another circuit; missing there, two different circuits share one cached result.
void anCopy(const AnalogBench &from, AnalogBench &to) {
  to.mode = from.mode;
  to.rfi = from.rfi;
  to.supply = from.supply;
  to.railToRail = from.railToRail;
  to.noisei = from.noisei;
  to.r2i = from.r2i;
  to.ci = from.ci;
  to.leak = from.leak;
  to.fCi = from.fCi;
  to.fLi = from.fLi;
  to.pwRi = from.pwRi;
  to.pwCi = from.pwCi;
  to.stages = from.stages;
  // Cleared first so that no entry set by the example's preset survives in the copy when the
  // source has none for that mode.
  to.fRiByMode.clear();
  for (const auto &[mode, i] : from.fRiByMode) to.fRiByMode[mode] = i;
  // Called once after all the fields are in place, so the bench is told about the finished circuit
  // and not about a half-copied one.
  to.changed();
}

// Joins the mode name and the settings with spaces, in a fixed order. The filter resistor enters
// through fRi(), while anCopy carries the whole fRiByMode map. Generator settings are absent
// because the references that use this key do not take them from the panel.
std::string anKey(const AnalogBench &b) {
  std::string k = sandbox::anModeName(b.mode);
  for (const std::string &w :
       {base::itos(b.rfi), decimal(b.supply), std::string(tf(b.railToRail)), base::itos(b.noisei), base::itos(b.r2i),
        base::itos(b.ci), std::string(tf(b.leak)), base::itos(b.fRi()), base::itos(b.fCi), base::itos(b.fLi),
        base::itos(b.pwRi), base::itos(b.pwCi), base::itos(b.stages)})
    k += " " + w;
  return k;
}

void anRun(AnalogBench &bench, Board &board, double ms) {
  // ms is an absolute moment on the board's clock, not a duration. Calling with 100 and then 125
  // advances the second time by 25 ms only. Rounding to the nearest tick keeps a tick count that
  // was converted to milliseconds from losing a tick on the way back.
  board.time = std::llround(ms * double(sandbox::kTicksPerMs));
  // The two counters are compared before and after the advance, so only trouble in this stretch
  // counts. A single failed DC solution or abandoned step turns the whole reference into an
  // exception, which keeps a doubtful figure from being used to judge an answer.
  const int64_t failed = bench.dcFailed, givenUp = bench.stepsGivenUp;
  bench.advance(board.time);
  if (bench.dcFailed != failed || bench.stepsGivenUp != givenUp)
    throw std::runtime_error("the reference circuit did not converge");
}

// Shared verdict for typed numbers. The tolerance is a fraction of the reference and its edge
// still passes: with a reference of 339 and 0.03 the answer may be off by 10.17. The answer and
// the reference must be in the same unit, and the reference must be positive, since a negative one
// would make the limit negative and reject everything.
PrVerdict anMeasure(const std::optional<double> &answer, double reference, const std::string &okRu,
                    const std::string &okEn, const std::string &unitRu, const std::string &unitEn, double tolerance) {
  if (!answer) return fillAllVerdict();
  const double d = std::fabs(*answer - reference);
  // NaN needs its own test because d > limit is false for it and the answer would fall through to
  // the correct verdict.
  if (std::isnan(d) || d > tolerance * reference) {
    const auto [r, e] = off(*answer, reference, tolerance * 100);
    const std::string tol = n(0, false, tolerance * 100);
    return {false, "Ваше число " + r + ", чем в модели. Допуск ±" + tol + " %, ответ — в " + unitRu + ".",
            "Your number is " + e + ". Tolerance ±" + tol + " %, the answer is in " + unitEn + "."};
  }
  return {true, okRu, okEn};
}

// Used both by the integrator task's setup and by anSlopeRef, which keeps the circuit on the panel
// and the reference identical. The amplitude 3 is the full swing named in the task, so 1.5 V
// drives the integrator in each half-period.
void intSetup(AnalogBench &bench, SignalGen &gen) {
  bench.ci = 2;
  bench.changed();
  sandbox::GenChannel &c = gen.channels[0];
  c.freq = 200;
  c.amp = 3;
}

// ---------------------------------------------------------------------------
// References

double anGainRef(const AnalogBench &live) {
  // Measures a copy of the panel circuit with a signal fixed here, so turning the panel's
  // generator cannot change the verdict. An input of 0.2 at the target gain of 23 gives 4.6 at the
  // output, well inside the ±11.95 V rails, so clipping does not spoil the measured gain.
  return cached<AnGain>("an gain " + anKey(live), [&] {
           AnBench r = anBench("an_noninv", [&live](AnalogBench &b, SignalGen &g) {
             anCopy(live, b);
             sandbox::GenChannel &c = g.channels[0];
             c.on = true;
             c.wave = sandbox::GenWave::sine;
             c.freq = 1000;
             c.amp = 0.2;
             c.offset = 0;
           });
           // 20 ms is 20 periods of the 1 kHz sine, which leaves time for the start-up to fade
           // before the signal is read.
           anRun(*r.bench, *r.board, 20);
           const sandbox::AnSignal s = r.bench->signal();
           // A missing gain becomes 0 instead of an exception: checkGain then sees a distance of
           // 23 from the target and fails the answer in the ordinary way.
           return AnGain{s.gain ? figure(*s.gain) : 0.0};
         })
      ->k;
}

// Takes nothing from the panel, so one key serves all calls. The 5000 in the key, the 5000 set
// below and the frequency in the task's setup have to agree. Two figures are kept: the peak |V−|,
// which includes the offset, and the full swing, which is what the answer is judged by.
AnVg anVgRef() {
  return *cached<AnVg>("an vg " + decimal(5000), [] {
    AnBench r = anBench("an_inv", [](AnalogBench &, SignalGen &g) { g.channels[0].freq = 5000; });
    anRun(*r.bench, *r.board, 20);
    const auto [hi, lo] = r.bench->range(201, 0.0008);
    return AnVg{figure(r.bench->virtualGround()), figure(hi - lo)};
  });
}

// Runs a copy of the panel circuit on the example's own generator settings and keeps the worst
// flip count seen. Thresholds that the bench could not measure stay unset, and checkSchmitt then
// falls back to theory.
AnFlips anFlipsRef(const AnalogBench &live) {
  return *cached<AnFlips>("an flips " + anKey(live), [&] {
    AnBench r = anBench("an_comp", [&live](AnalogBench &b, SignalGen &) { anCopy(live, b); });
    AnFlips f;
    // Takes 13 readings, from 100 ms to 400 ms, on one continuing simulation. At 20 Hz a period is
    // 50 ms, so two periods pass before the first reading and the readings are half a period
    // apart. The noise makes the count vary, so the maximum is kept and one quiet period cannot
    // hide chatter.
    for (int t = 100; t <= 400; t += 25) {
      anRun(*r.bench, *r.board, t);
      f.flips = std::max(f.flips, r.bench->switchesPerPeriod());
    }
    const auto [up, down] = r.bench->thresholds();
    if (up) f.up = figure(*up);
    if (down) f.down = figure(*down);
    return f;
  });
}

// Runs the example with intSetup for 60 ms, which is 12 periods of the 200 Hz square. The result
// is in volts per second; checkIntegr converts to and from V/ms.
double anSlopeRef() {
  return cached<AnSlope>("an slope", [] {
           AnBench r = anBench("an_integr", intSetup);
           anRun(*r.bench, *r.board, 60);
           const auto meas = r.bench->slope().first;
           // This circuit is fixed, so a missing slope means that the model itself failed and not
           // that the student chose badly. It therefore throws instead of returning a value that
           // would fail the answer.
           if (!meas) throw std::runtime_error("the integrator gave no slope");
           const auto [hi, lo] = r.bench->range(203, 0.01);
           return AnSlope{figure(*meas), hi - lo};
         })
      ->slope;
}

// The cutoff is asked of the bench directly, so neither a board nor a run in time is needed.
double anRcRef() {
  return cached<AnCut>("an rc", [] {
           SignalGen g;
           AnalogBench b(g);
           // fRiByMode holds resistor choices by mode, so keep the mode assignment ahead of
           // setFRi. The indexes 8 and 2 are the ones the task's setup puts on the panel, and both
           // places have to change together.
           b.mode = AnMode::rcLow;
           b.setFRi(8);
           b.fCi = 2;
           const auto fc = b.cutoff();
           if (!fc) throw std::runtime_error("the RC low-pass has no cutoff");
           return AnCut{figure(*fc)};
         })
      ->fc;
}

// Cutoff of the panel circuit, computed on a separate bench so that the live one is left alone. A
// circuit without a cutoff gives 0, which lies 270 Hz from the target in checkRc2 and is simply
// marked as a miss.
double anCutoffOf(const AnalogBench &live) {
  return cached<AnCut>("an cut " + anKey(live), [&] {
           SignalGen g;
           AnalogBench b(g);
           anCopy(live, b);
           const auto fc = b.cutoff();
           return AnCut{fc ? figure(*fc) : 0.0};
         })
      ->fc;
}

AnBode anLcRef() {
  return *cached<AnBode>("an lc", [] {
    SignalGen g;
    AnalogBench b(g);
    sandbox::AnalogPreset::preset(b, std::string("an_lc_ring"));
    // The same inductor index is set by the LC task's setup. Changing only one of them would
    // compare the student's resonance with that of another circuit.
    b.fLi = 2;
    b.changed();
    const AnBode p = b.peak();
    // Called only for the exception: the returned values are dropped, and a peak with a non-finite
    // frequency or height never gets out of this function.
    figure(p.f);
    figure(p.mag);
    return p;
  });
}

// Runs the example program on a board wired to a copy of the panel's filter, then measures ripple
// and settling on the bench. It does the whole simulation at each call; anPwmRef is the cached way
// in.
AnPwmRef anPwmRun(const AnalogBench &live) {
  AnBench r = anBench("an_pwm", [&live](AnalogBench &b, SignalGen &) { anCopy(live, b); });
  const sandbox::Program program = sandbox::compileC(exCode("an_pwm"));
  sandbox::Machine m(program, *r.board);
  // A single runUntil call is not relied on to reach the target, so the loop repeats it until 60
  // ms of cycles are done, the program halts or fails, or the call limit runs out.
  for (int i = 0; i < kPwmRunCalls; ++i) {
    if (m.cycles >= kPwmRunTicks || m.state == sandbox::VmState::halted || m.state == sandbox::VmState::error) break;
    m.runUntil(kPwmRunTicks, kPwmRunBudget);
  }
  // The bench is advanced to the moment the program really reached, not to a fixed 60 ms. After an
  // early halt it therefore covers only the time the program ran.
  anRun(*r.bench, *r.board, double(m.cycles) / double(sandbox::kTicksPerMs));
  AnPwmRef out;
  const auto p = r.bench->pwm();
  // Missing or non-finite ripple is turned into infinity, which can never pass the 5 mV test and
  // which rippleMv prints as ∞. Settling gets no such substitute: a non-finite value there throws.
  out.ripple = p && std::isfinite(p->ripple) ? p->ripple : std::numeric_limits<double>::infinity();
  out.settle = figure(r.bench->settle1());
  return out;
}

AnPwmRef anPwmRef(const AnalogBench &live) {
  return *cached<AnPwmRef>("an pwm " + anKey(live), [&] { return anPwmRun(live); });
}

// Turns volts into millivolts with the infinite case kept apart: 0.0035 V is shown as 3.5, and the
// infinity from anPwmRun as the sign itself.
std::string rippleMv(bool ru, double volts) { return std::isfinite(volts) ? n(1, ru, volts * 1000) : "∞"; }

PrVerdict anPwmVerdict(const AnalogBench &b, const AnPwmRef &ref) {
  // Checked again because the reference comes in as a parameter and need not have been made by
  // anPwmRun.
  figure(ref.settle);
  const double R = sandbox::kAnPwmR[size_t(b.pwRi)], C = sandbox::kAnPwmC[size_t(b.pwCi)];
  const bool two = b.stages == 2;
  PrVerdict v;
  v.ru = (two ? "Два звена " : "Одно звено ") + ohmTxt(true, R) + " / " + capTxt(true, C) + ": пульсации " +
         rippleMv(true, ref.ripple) + " мВ, установление " + n(1, true, ref.settle * 1000) + " мс";
  v.en = (two ? "Two sections " : "One section ") + ohmTxt(false, R) + " / " + capTxt(false, C) + ": ripple " +
         rippleMv(false, ref.ripple) + " mV, settling " + n(1, false, ref.settle * 1000) + " ms";
  // Both limits are strict and in base units, so exactly 5 mV or 8 ms is a miss. By the figures in
  // the task's explanation, two sections of 4.7 kΩ / 100 nF (3.5 mV, 5.9 ms) pass, two of 10 kΩ /
  // 100 nF (0.8 mV, 12.5 ms) are clean but slow, and one of 10 kΩ / 1 µF (5.9 mV, 46 ms) misses
  // both.
  const bool clean = std::isfinite(ref.ripple) && ref.ripple < 0.005, fast = ref.settle < 0.008;
  if (clean && fast) {
    v.ok = true;
    v.ru += " — оба условия выполнены.";
    v.en += " — both conditions are met.";
  } else if (clean) {
    v.ru += " — чисто, но медленнее 8 мс.";
    v.en += " — clean, but slower than 8 ms.";
  } else if (fast) {
    v.ru += " — быстро, но пульсации больше 5 мВ.";
    v.en += " — fast, but the ripple is above 5 mV.";
  } else {
    v.ru += " — и пульсации, и установление мимо.";
    v.en += " — both the ripple and the settling miss.";
  }
  return v;
}

// ---------------------------------------------------------------------------
// Checks

namespace {

// Failing verdict for a panel that no longer shows the task's circuit. Reopening is the advice
// because measuring a circuit of another mode would give a meaningless comparison.
PrVerdict reopen(const char *ru, const char *en) {
  return {false, std::string(ru) + " Откройте задание заново.", std::string(en) + " Reopen the task."};
}

// Ignores typed values and judges the circuit on the panel. The null test must stay first in the
// condition, since the mode is read through the same pointer.
PrVerdict checkGain(PrCtx &ctx, const PrValues &) {
  if (!ctx.analog || ctx.analog->mode != AnMode::nonInv)
    return reopen("Схема на панели — не неинвертирующий усилитель.", "The panel circuit is not the non-inverting amplifier.");
  const AnalogBench &b = *ctx.analog;
  // Tested before the reference is run, so a wrong supply gets its own message and costs no
  // simulation.
  if (b.supply != 12)
    return {false, "Условие — для питания ±12 В: верните его на панели.",
            "The task is for a ±12 V supply: set it back in the panel."};
  const double K = anGainRef(b);
  const double rf = sandbox::kAnRf[size_t(b.rfi)];
  PrVerdict v;
  v.ru = "Rос " + ohmTxt(true, rf) + ": модель даёт K = " + n(2, true, K);
  v.en = "Rf " + ohmTxt(false, rf) + ": the model gives K = " + n(2, false, K);
  // 0.69 is 3 % of 23, so gains from 22.31 to 23.69 pass; the message rounds these to 22.3…23.7.
  // With 220 kΩ the model gives 22.98, only 0.02 away.
  if (std::fabs(K - 23) > 0.69) {
    v.ru += " — нужно 22,3…23,7.";
    v.en += " — 22.3…23.7 is needed.";
    return v;
  }
  v.ok = true;
  v.ru += " — в допуске.";
  v.en += " — within tolerance.";
  return v;
}

PrVerdict checkVground(PrCtx &, const PrValues &values) {
  if (values.empty() || !values[0]) return fillAllVerdict();
  const AnVg ref = anVgRef();
  // The answer is typed in millivolts while the reference is in volts, so it is converted before
  // anything is compared.
  const double v = *values[0] / 1000, pp = ref.pp;
  if (std::fabs(v - pp) > 0.1 * pp) {
    // Recognises the common slip of giving the amplitude. With a swing of 48 mV, answers from 43.2
    // to 52.8 mV pass; 24 mV fails that test but lies within 12 % of half the swing (21.1 to 26.9
    // mV) and gets the specific hint instead of the general one.
    if (std::fabs(v - pp / 2) <= 0.12 * pp / 2)
      return {false, "Похоже на половину размаха (амплитуду) — нужно от пика до пика.",
              "That looks like half the swing (the amplitude) — peak to peak is needed."};
    const auto [r, e] = off(v, pp, 10);
    return {false, "Ваше число " + r + ", чем в модели. Допуск ±10 %, ответ — в милливольтах.",
            "Your number is " + e + ". Tolerance ±10 %, the answer is in millivolts."};
  }
  return {true,
          "Верно: модель даёт " + n(1, true, pp * 1000) + " мВ размаха на V− (наибольшее |V−| — " +
              n(1, true, ref.peak * 1000) + " мВ).",
          "Correct: the model gives a " + n(1, false, pp * 1000) + " mV swing on V− (the largest |V−| is " +
              n(1, false, ref.peak * 1000) + " mV)."};
}

// Conditions are tested from cheap to costly: circuit, noise, supply and output type, and only
// then the simulation. The noise and supply tests also stop the task from being solved by removing
// the difficulty instead of adding hysteresis.
PrVerdict checkSchmitt(PrCtx &ctx, const PrValues &) {
  if (!ctx.analog || (ctx.analog->mode != AnMode::comparator && ctx.analog->mode != AnMode::schmitt))
    return reopen("Схема на панели — не компаратор.", "The panel circuit is not a comparator.");
  const AnalogBench &b = *ctx.analog;
  if (b.noisei != 2)
    return {false, "Шум на входе должен остаться ±0,2 В — верните его.",
            "The input noise has to stay at ±0.2 V — put it back."};
  if (b.supply != 12 || !b.railToRail)
    return {false, "Условие — для питания ±12 В и выхода rail-to-rail: верните их на панели.",
            "The task is for a ±12 V supply and a rail-to-rail output: set them back in the panel."};
  const AnFlips f = anFlipsRef(b);
  // A plain comparator fails whatever its flip count, because the task asks for hysteresis. A
  // Schmitt circuit fails here only if some reading showed more than one upward flip per period.
  if (b.mode == AnMode::comparator || f.flips > 1)
    return {false,
            "Дребезг: модель насчитала до " + base::itos(f.flips) + " " +
                std::string(ruForm(f.flips, "переключения", "переключений", "переключений")) +
                " вверх за период вместо одного.",
            "Chatter: the model counts up to " + enCount(f.flips, "upward flip", "upward flips") +
                " per period instead of one."};
  const auto [thUp, thDown] = b.thTheory();
  // Measured thresholds are preferred, and the theoretical ones fill in for whichever was not
  // measured. value_or works on each side separately, so one measured and one computed threshold
  // can be combined.
  const double up = figure(f.up.value_or(thUp)), down = figure(f.down.value_or(thDown));
  const double r2 = sandbox::kAnR2[size_t(b.r2i)];
  PrVerdict v;
  v.ru = "R2 " + ohmTxt(true, r2) + ": одно переключение за период, пороги " + n(2, true, up) + " / " +
         n(2, true, down) + " В";
  v.en = "R2 " + ohmTxt(false, r2) + ": one flip per period, thresholds " + n(2, false, up) + " / " +
         n(2, false, down) + " V";
  // The larger magnitude decides, so a loop that is not centred on zero fails if either side goes
  // too far. For example, 220 kΩ gives 11.95 · 10/220 ≈ 0.54 V and passes, while 100 kΩ gives
  // about 1.2 V and does not.
  if (std::max(std::fabs(up), std::fabs(down)) > 0.6) {
    v.ru += " — дальше 0,6 В от нуля.";
    v.en += " — further than 0.6 V from zero.";
    return v;
  }
  v.ok = true;
  v.ru += " — дребезга нет, чувствительность сохранена.";
  v.en += " — no chatter, the sensitivity is kept.";
  return v;
}

PrVerdict checkIntegr(PrCtx &, const PrValues &values) {
  if (values.empty() || !values[0]) return fillAllVerdict();
  const double slope = anSlopeRef();
  const std::string s = n(2, true, slope / 1000), se = n(2, false, slope / 1000);
  // The typed V/ms becomes V/s to match the reference: 1.5 turns into 1500 and is compared with
  // about 1490, where 5 % allows about 75. The sign is dropped because the triangle has a rising
  // and a falling side and either may be measured.
  return anMeasure(std::fabs(*values[0]) * 1000, slope, "Верно: модель даёт " + s + " В/мс.",
                   "Correct: the model gives " + se + " V/ms.", "вольтах на миллисекунду", "volts per millisecond",
                   0.05);
}

PrVerdict checkRcFc(PrCtx &, const PrValues &values) {
  if (values.empty() || !values[0]) return fillAllVerdict();
  const double fc = anRcRef();
  const double w = kTwoPi * fc;
  // Looks for the angular frequency before the ordinary comparison. For 339 Hz, w is about 2130,
  // so an answer within about 64 of that gets the advice to divide by 2π. The two bands cannot
  // overlap, as w is more than six times fc, so a correct answer in hertz never lands here.
  if (std::fabs(*values[0] - w) <= 0.03 * w)
    return {false, "Это 1/(R·C) — круговая частота в рад/с. Нужны герцы: разделите на 2π.",
            "That is 1/(R·C) — the angular frequency in rad/s. Hertz are needed: divide by 2π."};
  return anMeasure(values[0], fc, "Верно: срез по АЧХ модели — " + n(0, true, fc) + " Гц.",
                   "Correct: the model cutoff is " + n(0, false, fc) + " Hz.", "герцах", "hertz", 0.03);
}

// Judges the cutoff of the whole chain on the panel, so any pair of R and C that lands in the band
// is accepted, not one particular choice.
PrVerdict checkRc2(PrCtx &ctx, const PrValues &) {
  if (!ctx.analog || ctx.analog->mode != AnMode::rc2)
    return reopen("Схема на панели — не два RC-звена.", "The panel circuit is not two RC sections.");
  const AnalogBench &b = *ctx.analog;
  const double fc = anCutoffOf(b);
  const double R = b.fRv(), C = sandbox::kAnFilterC[size_t(b.fCi)];
  PrVerdict v;
  v.ru = "R " + ohmTxt(true, R) + ", C " + capTxt(true, C) + ": срез цепочки " + n(0, true, fc) + " Гц";
  v.en = "R " + ohmTxt(false, R) + ", C " + capTxt(false, C) + ": chain cutoff " + n(0, false, fc) + " Hz";
  // 13.5 is 5 % of 270, which accepts 256.5 to 283.5 Hz. The 271 Hz of 2.2 kΩ / 100 nF passes; the
  // 127 Hz that comes from sizing the chain as one section does not.
  if (std::fabs(fc - 270) > 13.5) {
    v.ru += " — нужно 257…283 Гц.";
    v.en += " — 257…283 Hz is needed.";
    return v;
  }
  v.ok = true;
  v.ru += " — в допуске.";
  v.en += " — within tolerance.";
  return v;
}

PrVerdict checkLc(PrCtx &, const PrValues &values) {
  if (values.empty() || !values[0]) return fillAllVerdict();
  const AnBode p = anLcRef();
  const double w = kTwoPi * p.f;
  // Same test for rad/s as in checkRcFc. The peak near 1.59 kHz corresponds to about 10 000 rad/s,
  // so an answer of 10000 gets the explanation and not just a remark that it is far off.
  if (std::fabs(*values[0] - w) <= 0.03 * w)
    return {false, "Это 1/√(L·C) — круговая частота в рад/с. Нужны герцы: разделите на 2π.",
            "That is 1/√(L·C) — the angular frequency in rad/s. Hertz are needed: divide by 2π."};
  return anMeasure(values[0], p.f,
                   "Верно: пик АЧХ модели — " + n(0, true, p.f) + " Гц, ×" + n(1, true, p.mag) + ".",
                   "Correct: the model response peaks at " + n(0, false, p.f) + " Hz, ×" + n(1, false, p.mag) + ".",
                   "герцах", "hertz", 0.03);
}

// The simulation runs only when anPwmRef has no stored result for this circuit, so checking an
// unchanged circuit again does not need a new one.
PrVerdict checkPwm(PrCtx &ctx, const PrValues &) {
  if (!ctx.analog || ctx.analog->mode != AnMode::pwmDac)
    return reopen("Схема на панели — не ШИМ-ЦАП.", "The panel circuit is not the PWM DAC.");
  return anPwmVerdict(*ctx.analog, anPwmRef(*ctx.analog));
}

// ---------------------------------------------------------------------------
// The table

PracticumTask task(const char *id, const char *example, const char *section) {
  // Sets what the tasks here have in common. Texts, check, and any fields or setup are added by
  // the caller; a task without a setup starts from its example as it is.
  PracticumTask t;
  t.id = id;
  t.stand = sandbox::Stand::analog;
  t.exampleId = example;
  t.section = section;
  return t;
}

PrField field(const char *labelRu, const char *labelEn, const char *unitRu, const char *unitEn) {
  PrField f;
  f.labelRu = labelRu;
  f.labelEn = labelEn;
  f.unitRu = unitRu;
  f.unitEn = unitEn;
  return f;
}

// The scope may be absent from the context, in which case the time base is left alone. tdivOf
// turns seconds per division into the value that the scope stores.
void setTdiv(PrCtx &ctx, double seconds) {
  if (ctx.scope) ctx.scope->tdiv = sandbox::tdivOf(seconds);
}

}  // namespace

// The order of the push_back calls is the order of the returned list. Each task is moved in and
// its local variable must not be used afterwards. Limits stated in the texts are repeated as
// constants in the checks, so a changed tolerance or target has to be edited in both, in both
// languages.
std::vector<PracticumTask> analogTasks() {
  std::vector<PracticumTask> v;

  PracticumTask gain = task("pr_an_gain", "an_noninv", "56.2");
  gain.titleRu = "Неинвертирующий усилитель ×23";
  gain.titleEn = "A ×23 non-inverting amplifier";
  gain.statementRu =
      "Неинвертирующий усилитель на ОУ, Rg = 10 кОм, питание ±12 В. Подберите Rос так, чтобы усиление было 23 ±3 % "
      "(его проверяет модель на малом сигнале 1 кГц).";
  gain.statementEn =
      "A non-inverting op-amp amplifier, Rg = 10 kΩ, ±12 V supply. Pick Rf so that the gain is 23 ±3 % (checked by "
      "the model on a small 1 kHz signal).";
  gain.hints = {{"K = 1 + Rос/Rg, значит для 23 нужно Rос/Rg = 22.", "K = 1 + Rf/Rg, so 23 needs Rf/Rg = 22."},
                {"Панель показывает K по формуле и по сигналу; на осциллографе это отношение размахов OUT (CH2) и IN "
                 "(CH1).",
                 "The panel shows K by formula and as measured; on the scope it is the ratio of the OUT (CH2) and IN "
                 "(CH1) swings."}};
  gain.explanationRu =
      "Rос = 220 кОм даёт K = 1 + 220/10 = 23, модель на 1 кГц — 22,98. Усиление стоит полосы (GBW 1 МГц / 23 ≈ "
      "43 кГц против ≈ 91 кГц при ×11) и размаха: 1 В на входе — это уже 23 В на выходе, за шинами ±11,95 В, а "
      "выход с запасом 1,5 В до питания срежет вершины ещё раньше.";
  gain.explanationEn =
      "Rf = 220 kΩ gives K = 1 + 220/10 = 23, the model gives 22.98 at 1 kHz. The gain costs bandwidth (GBW 1 MHz / "
      "23 ≈ 43 kHz against ≈ 91 kHz at ×11) and swing: 1 V in is already 23 V out, beyond the ±11.95 V rails, and "
      "an output with 1.5 V headroom clips the tops even earlier.";
  // No fields and no setup: the answer is the panel circuit itself, and checkGain verifies the
  // supply and supplies its own test signal.
  gain.check = checkGain;
  v.push_back(std::move(gain));

  PracticumTask vg = task("pr_an_vground", "an_inv", "56.1");
  vg.titleRu = "Виртуальная земля — не ноль";
  vg.titleEn = "The virtual ground is not zero";
  vg.statementRu =
      "Инвертирующий усилитель ×4,7 (Rg 10 кОм, Rос 47 кОм), на входе синус 5 кГц размахом 2 В. Измерьте размах "
      "напряжения на инвертирующем входе V− в милливольтах. Допуск ±10 %.";
  vg.statementEn =
      "An inverting ×4.7 amplifier (Rg 10 kΩ, Rf 47 kΩ), a 5 kHz sine with a 2 V swing at the input. Measure the "
      "peak-to-peak voltage on the inverting input V− in millivolts. Tolerance ±10 %.";
  // checkVground reads this single field as values[0] and divides it by 1000, so the unit shown
  // here and that conversion belong together.
  vg.fields = {field("Размах V−", "V− swing", "мВ", "mV")};
  vg.hints = {{"Переставьте щуп CH2 на V− и поставьте 10 мВ/дел; усреднение (Acquire → Average) очистит луч.",
               "Move the CH2 probe to V− at 10 mV/div; averaging (Acquire → Average) cleans the trace."},
              {"Размах — от вершины до впадины синуса (Vpp на CH2 или курсоры), а «±» на панели — наибольшее |V−|, "
               "половина размаха плюс смещение.",
               "The swing is from the top to the bottom of the sine (Vpp on CH2 or cursors), while the “±” in the "
               "panel is the largest |V−|, half the swing plus the offset."}};
  vg.explanationRu =
      "V− = −Uвых/Aol(f), а Aol падает с частотой: 10⁵ · 10 Гц / 5 кГц = 200, и выход 9,4 В размахом даёт на V− "
      "≈ 47 мВ (модель — ≈ 48 мВ). На 100 Гц Aol = 10 000 и на V− меньше 1 мВ. Чем выше частота и усиление, тем "
      "хуже ОУ держит V− = V+.";
  vg.explanationEn =
      "V− = −Vout/Aol(f) and Aol falls with frequency: 10⁵ · 10 Hz / 5 kHz = 200, so a 9.4 V peak-to-peak output "
      "puts ≈ 47 mV on V− (the model gives ≈ 48 mV); at 100 Hz Aol = 10 000 and V− carries under 1 mV. The higher "
      "the frequency and the gain, the worse the op-amp holds V− = V+.";
  vg.setup = [](PrCtx &ctx) {
    // Must equal the frequency in anVgRef: the swing on V− grows with frequency, so any other
    // value would make a careful measurement disagree with the reference. At 50 µs per division
    // the 200 µs period takes four divisions.
    if (ctx.gen) ctx.gen->channels[0].freq = 5000;
    setTdiv(ctx, 5e-5);
  };
  vg.check = checkVground;
  v.push_back(std::move(vg));

  PracticumTask sch = task("pr_an_schmitt", "an_comp", "175.4");
  sch.titleRu = "Компаратор: убрать дребезг гистерезисом";
  sch.titleEn = "A comparator: kill the chatter with hysteresis";
  sch.statementRu =
      "Компаратор на ОУ (±12 В, выход до шин питания) ловит переход через ноль треугольника 20 Гц, но на входе шум "
      "±0,2 В — у нуля выход дребезжит. Добавьте гистерезис и подберите R2: одно переключение за период при порогах "
      "в пределах ±0,6 В. Шум оставьте.";
  sch.statementEn =
      "An op-amp comparator (±12 V, rail-to-rail output) catches a 20 Hz triangle crossing zero, but the input "
      "carries ±0.2 V of noise — near zero the output chatters. Add hysteresis and pick R2: one flip per period with "
      "the thresholds within ±0.6 V. Keep the noise.";
  // Together the two hints bound R2. With ±11.95 V and R1 10 kΩ, thresholds within 0.6 V need at
  // least about 199 kΩ, and a loop wider than 0.4 V needs less than about 598 kΩ.
  sch.hints = {{"Триггер Шмитта на панели: R1 10 кОм от входа к V+ и R2 от выхода к V+, пороги ±Uвых·R1/R2.",
                "The panel's Schmitt circuit has R1 10 kΩ from the input to V+ and R2 from the output to V+, "
                "thresholds ±Vout·R1/R2."},
               {"Ширина петли 2·Uвых·R1/R2 должна быть больше размаха шума 0,4 В, а пороги — не дальше 0,6 В от нуля.",
                "The loop width 2·Vout·R1/R2 has to exceed the 0.4 V noise swing while the thresholds stay within "
                "0.6 V of zero."}};
  sch.explanationRu =
      "R2 = 220 кОм даёт пороги ±11,95 · 10/220 ≈ ±0,54 В и петлю ≈ 1,09 В — шире шума 0,4 В, поэтому на каждый "
      "переход одно переключение. 100 кОм тоже без дребезга, но пороги ±1,2 В срабатывают поздно и пропустят слабый "
      "сигнал. Без гистерезиса каждый зубец шума у нуля — лишнее переключение и лишнее прерывание.";
  sch.explanationEn =
      "R2 = 220 kΩ gives thresholds ±11.95 · 10/220 ≈ ±0.54 V and a ≈ 1.09 V loop, wider than the 0.4 V noise, so "
      "one flip per crossing; 100 kΩ is chatter-free too but its ±1.2 V thresholds fire late and miss a weak signal; "
      "without hysteresis every noise tooth near zero is an extra flip, and an extra interrupt.";
  sch.check = checkSchmitt;
  v.push_back(std::move(sch));

  PracticumTask integ = task("pr_an_integr", "an_integr", "56.3");
  integ.titleRu = "Интегратор: наклон треугольника";
  integ.titleEn = "Integrator: the triangle slope";
  integ.statementRu =
      "Интегратор: R 10 кОм, C 100 нФ и 1 МОм параллельно C; на входе меандр 200 Гц размахом 3 В. Измерьте наклон "
      "выходного треугольника (по модулю) в вольтах на миллисекунду. Допуск ±5 %.";
  integ.statementEn =
      "An integrator: R 10 kΩ, C 100 nF with 1 MΩ across C; a 200 Hz square with a 3 V swing at the input. Measure "
      "the slope of the output triangle (magnitude) in volts per millisecond. Tolerance ±5 %.";
  integ.fields = {field("Наклон", "Slope", "В/мс", "V/ms")};
  integ.hints = {{"Курсоры на одном склоне дают ΔU/Δt; лучше у нуля, где утечка 1 МОм почти не мешает.",
                  "Cursors on one slope give ΔV/Δt, best near zero where the 1 MΩ leak barely matters."},
                 {"По расчёту наклон равен Uвх/(R·C), где Uвх — половина размаха меандра.",
                  "By calculation the slope is Vin/(R·C) with Vin half the square's swing."}};
  integ.explanationRu =
      "1,5 В / (10 кОм · 100 нФ) = 1,5 В/мс; модель даёт ≈ 1,49, потому что за 50 Ом генератора вход чуть ниже "
      "1,5 В. За полупериод 2,5 мс выход проходит ≈ 3,7 В. 1 МОм параллельно C нужен для постоянного тока: без него "
      "смещение 0,5 мВ интегрируется со скоростью 0,5 мВ/(R·C) = 0,5 В/с, и за полминуты выход упирается в шину.";
  integ.explanationEn =
      "1.5 V / (10 kΩ · 100 nF) = 1.5 V/ms, the model gives ≈ 1.49 because after the generator's 50 Ω the input is "
      "slightly below 1.5 V; in a 2.5 ms half-period the output travels ≈ 3.7 V; the 1 MΩ across C is there for DC: "
      "without it the 0.5 mV offset integrates at 0.5 mV/(R·C) = 0.5 V/s and within half a minute the output sits on "
      "a rail.";
  integ.setup = [](PrCtx &ctx) {
    // intSetup needs both objects, so with either one missing the circuit stays as it is and only
    // the time base is set. At 1 ms per division the 5 ms period of the square spans five
    // divisions.
    if (ctx.analog && ctx.gen) intSetup(*ctx.analog, *ctx.gen);
    setTdiv(ctx, 0.001);
  };
  integ.check = checkIntegr;
  v.push_back(std::move(integ));

  PracticumTask rc = task("pr_an_rc_fc", "an_rc_low", "50.4");
  rc.titleRu = "RC ФНЧ: частота среза";
  rc.titleEn = "RC low-pass: the cutoff frequency";
  rc.statementRu =
      "RC-фильтр нижних частот: R 4,7 кОм, C 100 нФ. Найдите частоту среза по уровню −3 дБ (выход — 0,707 от "
      "входа): генератором и осциллографом или по АЧХ. Допуск ±3 %.";
  rc.statementEn =
      "An RC low-pass: R 4.7 kΩ, C 100 nF. Find the −3 dB cutoff (the output is 0.707 of the input): with the "
      "generator and the scope or from the frequency response. Tolerance ±3 %.";
  rc.fields = {field("fc", "fc", "Гц", "Hz")};
  rc.hints = {{"Крутите частоту генератора, пока OUT/IN не станет 0,707; там же сдвиг фазы −45°.",
               "Tune the generator until OUT/IN reaches 0.707, where the phase shift is −45° too."},
              {"Оценка: fc = 1/(2π·R·C); на графике АЧХ — точка на 3 дБ ниже плоской части.",
               "Estimate fc = 1/(2π·R·C); on the response plot it is the point 3 dB below the flat part."}};
  rc.explanationRu =
      "fc = 1/(2π · 4,7 кОм · 100 нФ) ≈ 339 Гц, и АЧХ модели даёт те же 339 Гц: передача берётся от узла IN, и 50 Ом "
      "генератора в неё не входят. На fc выход ×0,707 с отставанием на 45°, декадой выше — ×0,1 (−20 дБ). Часто "
      "называемое вместо этого 1/(R·C) ≈ 2,1 кГц — это круговая частота ω в рад/с, а не герцы.";
  rc.explanationEn =
      "fc = 1/(2π · 4.7 kΩ · 100 nF) ≈ 339 Hz and the model's response says 339 Hz too, because the transfer is "
      "taken from the IN node and the generator's 50 Ω is not part of it; at fc the output is ×0.707 lagging 45°, a "
      "decade higher ×0.1 (−20 dB); the value often given instead, 1/(R·C) ≈ 2.1 kHz, is the angular frequency ω in "
      "rad/s, not hertz.";
  rc.setup = [](PrCtx &ctx) {
    if (ctx.analog) {
      // These indexes repeat the ones in anRcRef. changed() comes after both so that the bench
      // takes them over together.
      ctx.analog->setFRi(8);
      ctx.analog->fCi = 2;
      ctx.analog->changed();
    }
    // Only a starting point for the search, about three times the 339 Hz cutoff. anRcRef does not
    // use this frequency, so the student may turn it freely.
    if (ctx.gen) ctx.gen->channels[0].freq = 1000;
    setTdiv(ctx, 5e-4);
  };
  rc.check = checkRcFc;
  v.push_back(std::move(rc));

  PracticumTask rc2 = task("pr_an_rc2", "an_rc2", "178.1");
  rc2.titleRu = "Два RC-звена: срез на 270 Гц";
  rc2.titleEn = "Two RC sections: a 270 Hz cutoff";
  rc2.statementRu =
      "Два одинаковых RC-звена подряд, без буфера. Подберите R и C так, чтобы срез всей цепочки (−3 дБ на графике) "
      "был 270 Гц ±5 %.";
  rc2.statementEn =
      "Two identical RC sections in a row, unbuffered. Pick R and C so that the cutoff of the whole chain (−3 dB on "
      "the plot) is 270 Hz ±5 %.";
  rc2.hints = {{"Срез цепочки — не fc одного звена: второе звено нагружает первое (сравните при 10 кОм / 10 нФ: "
                "fc = 1,59 кГц и срез цепочки на панели).",
                "The chain's cutoff is not the fc of one section because the second section loads the first (compare "
                "at 10 kΩ / 10 nF: fc = 1.59 kHz against the chain cutoff in the panel)."},
               {"Срез цепочки ≈ 0,374·fc одного звена, значит нужно fc ≈ 720 Гц, R·C ≈ 220 мкс.",
                "The chain's cutoff is ≈ 0.374·fc of one section, so fc ≈ 720 Hz is needed, R·C ≈ 220 µs."}};
  // The quoted 271 Hz follows from the formula: R·C is 220 µs for both pairs, and 0.374/(2π · 220
  // µs) ≈ 271 Hz.
  rc2.explanationRu =
      "Срез цепочки — 0,374/(2π·R·C); 2,2 кОм / 100 нФ или 22 кОм / 10 нФ дают 271 Гц. Расчёт как для одного звена "
      "(R·C ≈ 590 мкс, 4,7 кОм / 100 нФ) даёт 127 Гц — больше чем вдвое ниже. Буфер между звеньями поднял бы срез до "
      "0,644·fc (0,707² на fc — уже −6 дБ), а крутой спад без потерь в полосе пропускания — дело активных фильтров.";
  rc2.explanationEn =
      "The chain's cutoff is 0.374/(2π·R·C); 2.2 kΩ / 100 nF or 22 kΩ / 10 nF give 271 Hz; sizing it as one section "
      "(R·C ≈ 590 µs, 4.7 kΩ / 100 nF) lands at 127 Hz, more than twice too low; a buffer between the sections would "
      "lift the cutoff to 0.644·fc (0.707² at fc is already −6 dB), and a steep cutoff without passband loss takes "
      "active filters.";
  rc2.check = checkRc2;
  v.push_back(std::move(rc2));

  PracticumTask lc = task("pr_an_lc", "an_lc_ring", "168.2");
  lc.titleRu = "LC-фильтр: найти резонанс";
  lc.titleEn = "An LC filter: find the resonance";
  lc.statementRu =
      "LC-фильтр нижних частот: R 100 Ом, L 100 мГн, C 100 нФ, на входе меандр 500 Гц. Найдите резонансную частоту — "
      "по звону на фронтах или по пику АЧХ. Допуск ±3 %.";
  lc.statementEn =
      "An LC low-pass: R 100 Ω, L 100 mH, C 100 nF, a 500 Hz square at the input. Find the resonant frequency — "
      "from the ringing on the edges or from the response peak. Tolerance ±3 %.";
  lc.fields = {field("f0", "f0", "Гц", "Hz")};
  lc.hints = {{"После фронта меандра выход звенит на резонансе: период звона T по курсорам даёт f0 = 1/T.",
               "After a square edge the output rings at resonance, the ringing period T by cursors gives f0 = 1/T."},
              {"Или переключите генератор на синус и ищите наибольший размах OUT; оценка f0 = 1/(2π√(L·C)).",
               "Or switch the generator to a sine and look for the largest OUT swing; estimate f0 = 1/(2π√(L·C))."}};
  lc.explanationRu =
      "f0 = 1/(2π√(0,1 Гн · 100 нФ)) ≈ 1,59 кГц, и АЧХ модели там даёт пик ×10 (+20 дБ): Q = √(L/C)/R = 1000/100 = "
      "10, и звон затухает примерно за Q периодов. Из-за этого резонансного подъёма LC-фильтр питания без "
      "демпфирования опасен: помеха на f0 не ослабляется, а усиливается.";
  lc.explanationEn =
      "f0 = 1/(2π√(0.1 H · 100 nF)) ≈ 1.59 kHz and the model's response peaks there at ×10 (+20 dB): Q = √(L/C)/R = "
      "1000/100 = 10 and the ringing dies out in ≈ Q periods; that resonant rise makes an undamped LC supply filter "
      "dangerous, since noise at f0 is amplified rather than attenuated.";
  lc.setup = [](PrCtx &ctx) {
    // Without a bench there is nothing to prepare, since this setup touches neither the generator
    // nor the scope.
    if (!ctx.analog) return;
    ctx.analog->fLi = 2;
    ctx.analog->changed();
  };
  lc.check = checkLc;
  v.push_back(std::move(lc));

  PracticumTask pwm = task("pr_an_pwm", "an_pwm", "50.5");
  pwm.titleRu = "ШИМ-ЦАП: чисто и быстро";
  pwm.titleEn = "PWM DAC: clean and fast";
  pwm.statementRu =
      "ЦАП из ШИМ 10 кГц со скважностью 25 % на PA8. Подберите R, C и число звеньев так, чтобы пульсации на выходе "
      "были меньше 5 мВ, а установление до 1 % занимало меньше 8 мс. Проверка сама запускает программу на модели.";
  pwm.statementEn =
      "A DAC from 10 kHz PWM at 25 % duty on PA8. Pick R, C and the number of sections so that the output ripple is "
      "under 5 mV and settling to 1 % takes less than 8 ms. The check runs the program on the model by itself.";
  // The first hint's formulas show why one section cannot pass. Settling under 8 ms needs τ below
  // about 1.74 ms, and at 25 % duty with a 0.1 ms period the ripple is then about 36 mV, far above
  // the 5 mV limit.
  pwm.hints = {{"У одного звена пульсации ≈ 3,3·D·(1−D)·T/τ, а установление ≈ 4,6·τ: меньше пульсаций — только "
                "ценой времени.",
                "One section has ripple ≈ 3.3·D·(1−D)·T/τ and settling ≈ 4.6·τ, so less ripple only at the cost of "
                "time."},
               {"Второе звено режет пульсации ещё примерно в ω·τ раз — попробуйте два звена и τ около 0,5 мс.",
                "A second section cuts the ripple by roughly another ω·τ, so try two sections and τ around 0.5 ms."}};
  pwm.explanationRu =
      "Одно звено не успевает: 5 мВ требуют τ ≥ 12 мс и ≈ 57 мс установления (10 кОм / 1 мкФ — 5,9 мВ и 46 мс). Два "
      "звена по 4,7 кОм / 100 нФ дают ≈ 3,5 мВ и ≈ 5,9 мс; те же 10 кОм / 100 нФ в два звена — 0,8 мВ, но ≈ 12,5 мс, "
      "потому что медленный полюс цепочки — 2,6·τ. Ещё лучше поднять частоту ШИМ: пульсации падают как 1/f с одним "
      "звеном и как 1/f² с двумя.";
  pwm.explanationEn =
      "One section cannot keep up: 5 mV needs τ ≥ 12 ms and ≈ 57 ms of settling (10 kΩ / 1 µF gives 5.9 mV and "
      "46 ms); two sections of 4.7 kΩ / 100 nF give ≈ 3.5 mV and ≈ 5.9 ms; the same 10 kΩ / 100 nF as two sections "
      "gives 0.8 mV but ≈ 12.5 ms, since the chain's slow pole is 2.6·τ; better still is a higher PWM frequency, the "
      "ripple falling as 1/f with one section and as 1/f² with two.";
  // Like the gain, Schmitt and two-section tasks, this one has no fields, and its check works from
  // the panel circuit alone.
  pwm.check = checkPwm;
  v.push_back(std::move(pwm));

  return v;
}

}  // namespace practicum
