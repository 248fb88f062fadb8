// The analog stand's tasks: their verdicts as the bench panel leaves the live bench, the
// settings key and the copy, the references' independence of the live run and generator,
// the memo, and the failures that must not read as figures.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "practicum/analog_tasks.h"
#include "practicum/host.h"
#include "practicum/memo.h"
#include "sandbox/session/stand_frame.h"

namespace practicum {
namespace {

using sandbox::AnalogBench;
using sandbox::AnMode;

// Keeps the session alive next to the task, which is only pointed to. A context made by prCtx()
// refers into the session, so hold on to this object while checking.
struct Opened {
  std::unique_ptr<sandbox::SandboxSession> s;
  const PracticumTask *task = nullptr;
};

// Prepares the task's stand, lets openTask() load the task's circuit, and only then applies the
// sets, as a student would change the panel after opening the task. In the other order the setup
// could overwrite them. frame::set() returns something only on failure, hence EXPECT_FALSE.
Opened open(const std::string &id, const std::vector<std::pair<std::string, std::string>> &sets) {
  Opened o;
  o.task = findTask(id);
  EXPECT_NE(o.task, nullptr) << id;
  sandbox::frame::Options opt;
  opt.stand = o.task->stand;
  std::string error;
  o.s = sandbox::frame::prepare(opt, error);
  EXPECT_TRUE(o.s) << error;
  openTask(*o.s, *o.task);
  for (const auto &[path, value] : sets) EXPECT_FALSE(sandbox::frame::set(*o.s, path, value)) << path;
  return o;
}

// Opens a fresh session for each call, so no case inherits panel settings from the one before.
// Memos are shared, though, and survive between calls.
PrVerdict checkOf(const std::string &id, const std::vector<std::pair<std::string, std::string>> &sets,
                  const std::vector<std::string> &boxes = {}) {
  Opened o = open(id, sets);
  return runCheck(*o.task, prCtx(*o.s), boxes);
}

TEST(AnalogTasks, Verdicts) {
  struct Case {
    const char *id;
    // Most values are list indices, not quantities. For example analog.rfi 4 selects 220 kΩ; the
    // gain 1 + Rf/Rg is 11 at 100 kΩ, which gives Rg = 10 kΩ, so 220 kΩ ideally gives 23, inside
    // 22.3…23.7. The two passing rc2 rows share one R·C product, 0.22 ms, and therefore one
    // cutoff.
    std::vector<std::pair<std::string, std::string>> sets;
    // Answers as typed, one string per field; empty for tasks judged from the panel alone. Some
    // wrong ones are chosen to trigger a hint: 2130 is 2π times 339, and 24 is half of 48.2. The
    // answer -1,5 passes with a comma and a minus sign.
    std::vector<std::string> boxes;
    bool ok;
    // Compared as a whole, so rounding and wording are pinned too: 60 against 48.2 is 24.5 % over
    // and must read 24 %.
    const char *en;
  } cases[] = {
      {"pr_an_gain", {{"analog.rfi", "4"}}, {}, true, "Rf 220 kΩ: the model gives K = 22.98 — within tolerance."},
      {"pr_an_gain", {}, {}, false, "Rf 100 kΩ: the model gives K = 11.00 — 22.3…23.7 is needed."},
      {"pr_an_gain", {{"analog.mode", "inv"}}, {}, false,
       "The panel circuit is not the non-inverting amplifier. Reopen the task."},
      {"pr_an_vground", {}, {"48"}, true, "Correct: the model gives a 48.2 mV swing on V− (the largest |V−| is 24.6 mV)."},
      {"pr_an_vground", {}, {"24"}, false, "That looks like half the swing (the amplitude) — peak to peak is needed."},
      {"pr_an_vground", {}, {"60"}, false, "Your number is 24 % too high. Tolerance ±10 %, the answer is in millivolts."},
      {"pr_an_vground", {}, {""}, false, "Fill in all the fields."},
      {"pr_an_schmitt", {}, {}, false, "Chatter: the model counts up to 6 upward flips per period instead of one."},
      {"pr_an_schmitt", {{"analog.mode", "schmitt"}, {"analog.r2i", "2"}}, {}, true,
       "R2 220 kΩ: one flip per period, thresholds 0.56 / -0.55 V — no chatter, the sensitivity is kept."},
      {"pr_an_schmitt", {{"analog.mode", "schmitt"}}, {}, false,
       "R2 100 kΩ: one flip per period, thresholds 1.20 / -1.20 V — further than 0.6 V from zero."},
      {"pr_an_schmitt", {{"analog.mode", "schmitt"}, {"analog.r2i", "2"}, {"analog.noisei", "0"}}, {}, false,
       "The input noise has to stay at ±0.2 V — put it back."},
      {"pr_an_schmitt", {{"analog.noisei", "1"}}, {}, false, "The input noise has to stay at ±0.2 V — put it back."},
      {"pr_an_schmitt", {{"analog.mode", "nonInv"}}, {}, false, "The panel circuit is not a comparator. Reopen the task."},
      // The statement fixes the supply and the output kind: lower rails would lower the thresholds.
      {"pr_an_schmitt", {{"analog.mode", "schmitt"}, {"analog.supply", "5"}}, {}, false,
       "The task is for a ±12 V supply and a rail-to-rail output: set them back in the panel."},
      {"pr_an_schmitt", {{"analog.mode", "schmitt"}, {"analog.r2i", "2"}, {"analog.railToRail", "false"}}, {}, false,
       "The task is for a ±12 V supply and a rail-to-rail output: set them back in the panel."},
      {"pr_an_gain", {{"analog.rfi", "4"}, {"analog.supply", "5"}}, {}, false,
       "The task is for a ±12 V supply: set it back in the panel."},
      {"pr_an_integr", {}, {"1.49"}, true, "Correct: the model gives 1.49 V/ms."},
      {"pr_an_integr", {}, {"-1,5"}, true, "Correct: the model gives 1.49 V/ms."},
      {"pr_an_integr", {}, {"1.7"}, false,
       "Your number is 14 % too high. Tolerance ±5 %, the answer is in volts per millisecond."},
      {"pr_an_rc_fc", {}, {"339"}, true, "Correct: the model cutoff is 339 Hz."},
      {"pr_an_rc_fc", {}, {"2130"}, false,
       "That is 1/(R·C) — the angular frequency in rad/s. Hertz are needed: divide by 2π."},
      {"pr_an_rc_fc", {}, {"300"}, false, "Your number is 11 % too low. Tolerance ±3 %, the answer is in hertz."},
      {"pr_an_rc_fc", {{"analog.fRi", "12"}}, {"339"}, true, "Correct: the model cutoff is 339 Hz."},
      {"pr_an_rc2", {{"analog.fRi", "7"}, {"analog.fCi", "2"}}, {}, true,
       "R 2.2 kΩ, C 100 nF: chain cutoff 271 Hz — within tolerance."},
      {"pr_an_rc2", {{"analog.fRi", "10"}, {"analog.fCi", "1"}}, {}, true,
       "R 22 kΩ, C 10 nF: chain cutoff 271 Hz — within tolerance."},
      {"pr_an_rc2", {{"analog.fRi", "8"}, {"analog.fCi", "2"}}, {}, false,
       "R 4.7 kΩ, C 100 nF: chain cutoff 127 Hz — 257…283 Hz is needed."},
      {"pr_an_rc2", {{"analog.mode", "rcLow"}}, {}, false, "The panel circuit is not two RC sections. Reopen the task."},
      {"pr_an_lc", {}, {"1590"}, true, "Correct: the model response peaks at 1588 Hz, ×10.0."},
      {"pr_an_lc", {{"analog.fLi", "0"}}, {"1590"}, true, "Correct: the model response peaks at 1588 Hz, ×10.0."},
      {"pr_an_pwm", {}, {}, false,
       "One section 10 kΩ / 100 nF: ripple 59.1 mV, settling 4.6 ms — fast, but the ripple is above 5 mV."},
      {"pr_an_pwm", {{"analog.pwRi", "2"}, {"analog.stages", "2"}}, {}, true,
       "Two sections 4.7 kΩ / 100 nF: ripple 3.5 mV, settling 5.9 ms — both conditions are met."},
      {"pr_an_pwm", {{"analog.stages", "2"}}, {}, false,
       "Two sections 10 kΩ / 100 nF: ripple 0.8 mV, settling 12.5 ms — clean, but slower than 8 ms."},
      {"pr_an_pwm", {{"analog.pwCi", "2"}}, {}, false,
       "One section 10 kΩ / 1 µF: ripple 5.9 mV, settling 46.2 ms — both the ripple and the settling miss."},
      {"pr_an_pwm", {{"analog.mode", "rcLow"}}, {}, false, "The panel circuit is not the PWM DAC. Reopen the task."},
  };
  for (const Case &c : cases) {
    const PrVerdict v = checkOf(c.id, c.sets, c.boxes);
    EXPECT_EQ(v.ok, c.ok) << c.id << ": " << v.en;
    EXPECT_EQ(v.en, c.en) << c.id;
  }
  // Rails inside the output drop (a supply no chip offers): the check refuses the supply, and
  // the reference would not converge on it.
  Opened o = open("pr_an_gain", {{"analog.rfi", "4"}});
  // Written straight to the field, so changed() has to be called by hand to tell the bench.
  o.s->analog.supply = 0.001;
  o.s->analog.changed();
  EXPECT_EQ(runCheck(*o.task, prCtx(*o.s), {}).en, "The task is for a ±12 V supply: set it back in the panel.");
  // The reference throws instead of returning a figure, so the supply check must come before it is
  // computed.
  EXPECT_ANY_THROW(anGainRef(o.s->analog));
}

// The references take their generator from the example's preset: a generator the
// student retuned changes no verdict, computed afresh or not.
TEST(AnalogTasks, ARetunedGeneratorChangesNoVerdict) {
  struct Case {
    const char *id;
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> boxes;
  } cases[] = {
      {"pr_an_gain", {{"analog.rfi", "4"}}, {}},
      {"pr_an_schmitt", {{"analog.mode", "schmitt"}, {"analog.r2i", "2"}}, {}},
      {"pr_an_vground", {}, {"48"}},
      {"pr_an_integr", {}, {"1.49"}},
      {"pr_an_rc_fc", {}, {"339"}},
      {"pr_an_rc2", {{"analog.fRi", "7"}, {"analog.fCi", "2"}}, {}},
      {"pr_an_lc", {}, {"1590"}},
  };
  // Changes shape, frequency, amplitude and offset together, so a reference that read any of them
  // from the live generator would be likely to shift.
  const std::vector<std::pair<std::string, std::string>> retune{
      {"gen1.wave", "square"}, {"gen1.freq", "20000"}, {"gen1.amp", "7"}, {"gen1.offset", "1"}};
  for (const Case &c : cases) {
    // The settings key holds no generator values. Without clearing before both checks, the second
    // could be answered from the memo and the test would prove nothing.
    clearMemos();
    const PrVerdict plain = checkOf(c.id, c.sets, c.boxes);
    EXPECT_TRUE(plain.ok) << c.id << ": " << plain.en;
    auto sets = c.sets;
    // Appended last, so the retuning lands on top of the task's setup and the case's own settings.
    sets.insert(sets.end(), retune.begin(), retune.end());
    clearMemos();
    const PrVerdict moved = checkOf(c.id, sets, c.boxes);
    EXPECT_EQ(moved.en, plain.en) << c.id;
    EXPECT_EQ(moved.ok, plain.ok) << c.id;
  }
}

// Pins the Russian side separately: decimal commas, translated units and the direction of a miss.
// For 1.2 against 1.49 the miss is 19.5 %, shown as 20 %.
TEST(AnalogTasks, RussianTexts) {
  struct Case {
    const char *id;
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> boxes;
    const char *ru;
  } cases[] = {
      {"pr_an_gain", {}, {}, "Rос 100 кОм: модель даёт K = 11,00 — нужно 22,3…23,7."},
      {"pr_an_vground", {}, {"60"}, "Ваше число на 24 % больше, чем в модели. Допуск ±10 %, ответ — в милливольтах."},
      {"pr_an_schmitt", {{"analog.mode", "schmitt"}, {"analog.r2i", "2"}}, {},
       "R2 220 кОм: одно переключение за период, пороги 0,56 / -0,55 В — дребезга нет, чувствительность сохранена."},
      {"pr_an_integr", {}, {"1.2"}, "Ваше число на 20 % меньше, чем в модели. Допуск ±5 %, ответ — в вольтах на миллисекунду."},
      {"pr_an_lc", {}, {"1590"}, "Верно: пик АЧХ модели — 1588 Гц, ×10,0."},
      {"pr_an_rc2", {{"analog.fRi", "8"}, {"analog.fCi", "2"}}, {}, "R 4,7 кОм, C 100 нФ: срез цепочки 127 Гц — нужно 257…283 Гц."},
      {"pr_an_pwm", {{"analog.pwRi", "2"}, {"analog.stages", "2"}}, {},
       "Два звена 4,7 кОм / 100 нФ: пульсации 3,5 мВ, установление 5,9 мс — оба условия выполнены."},
  };
  for (const Case &c : cases) EXPECT_EQ(checkOf(c.id, c.sets, c.boxes).ru, c.ru) << c.id;
}

TEST(AnalogTasks, KeyAndCopy) {
  sandbox::SignalGen g;
  AnalogBench a(g), b(g);
  // The key is a space-separated list of fourteen fields in fixed order, with the supply always
  // carrying a decimal. Memo entries are found by this text, so a setting that affects a reference
  // but is left out of it would bring back a stale result.
  EXPECT_EQ(anKey(a), "nonInv 3 12.0 true 0 1 1 true 9 1 1 3 1 1");
  a.mode = AnMode::rc2;
  // The filter resistor is stored per mode. This 7 belongs to rc2 and the 2 below to lcSeries, and
  // the key shows only the current mode's value.
  a.setFRi(7);
  a.mode = AnMode::lcSeries;
  a.setFRi(2);
  a.supply = 9.5;
  a.railToRail = false;
  a.noisei = 2;
  a.r2i = 2;
  a.ci = 0;
  a.leak = false;
  a.fCi = 3;
  a.fLi = 2;
  a.pwRi = 6;
  a.pwCi = 2;
  a.stages = 2;
  EXPECT_EQ(anKey(a), "lcSeries 3 9.5 false 2 2 0 false 2 3 2 6 2 2");
  b.mode = AnMode::rcHigh;
  b.setFRi(0);  // emptied by the copy
  // Cleared so that the flag seen after anCopy() can only have been raised by the copy.
  b.dirty = false;
  anCopy(a, b);
  EXPECT_TRUE(b.dirty);
  EXPECT_EQ(anKey(b), anKey(a));
  // Equal keys do not prove this, since the key leaves out the resistors of the other modes.
  EXPECT_EQ(b.fRiByMode, a.fRiByMode);
  b.mode = AnMode::rcHigh;
  // The 0 set on b is gone and a has no entry for rcHigh, so the mode falls back to its default of
  // 9.
  EXPECT_EQ(b.fRi(), 9);
  b.mode = AnMode::rc2;
  EXPECT_EQ(b.fRi(), 7);
}

// Tolerance is a fraction of the reference: against 1 with 0.05, 1.04 passes and 1.06 fails as 6 %
// too high. An empty answer asks for the fields to be filled before any comparison.
TEST(AnalogTasks, AnMeasure) {
  EXPECT_EQ(anMeasure(std::nullopt, 1, "", "", "", "", 0.1).en, "Fill in all the fields.");
  EXPECT_TRUE(anMeasure(1.04, 1, "ок", "ok", "", "", 0.05).ok);
  const PrVerdict v = anMeasure(1.06, 1, "", "", "вольтах", "volts", 0.05);
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.ru, "Ваше число на 6 % больше, чем в модели. Допуск ±5 %, ответ — в вольтах.");
  EXPECT_EQ(v.en, "Your number is 6 % too high. Tolerance ±5 %, the answer is in volts.");
}

// A ripple the bench could not read is written as infinity and is never clean.
TEST(AnalogTasks, MissingRippleIsInfinite) {
  sandbox::SignalGen g;
  AnalogBench b(g);
  b.mode = AnMode::pwmDac;
  b.stages = 2;
  b.pwRi = 2;
  // NaN needs its own pass: each ordered comparison with it is false, so a test such as "ripple
  // above the limit" alone would let it through as clean.
  for (double r : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    // The reference is built by hand in volts and seconds. Settling of 0.0059 s is 5.9 ms, under
    // the 8 ms limit, so only the ripple can fail the verdict.
    const PrVerdict v = anPwmVerdict(b, AnPwmRef{r, 0.0059});
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.en, "Two sections 4.7 kΩ / 100 nF: ripple ∞ mV, settling 5.9 ms — fast, but the ripple is above 5 mV.");
    EXPECT_EQ(v.ru, "Два звена 4,7 кОм / 100 нФ: пульсации ∞ мВ, установление 5,9 мс — быстро, но пульсации больше 5 мВ.");
  }
  EXPECT_EQ(rippleMv(true, 0.0035), "3,5");
}

// The checks read the live bench's settings and nothing else: no advance, no restart,
// no change; the editor's program does not reach the PWM reference.
TEST(AnalogTasks, ChecksLeaveTheLiveBenchAlone) {
  for (const char *id : {"pr_an_gain", "pr_an_schmitt", "pr_an_rc2", "pr_an_pwm", "pr_an_vground"}) {
    Opened o = open(id, {});
    AnalogBench &b = o.s->analog;
    // Moves the live bench 72,000 ticks, 1 ms of board time, before the snapshot, so that the
    // comparison is made on a bench that has already run.
    b.advance(o.s->board->time + 72'000);
    const auto cfg = b.cfg();
    const auto restarts = b.restarts, count = b.count;
    const int64_t time = o.s->board->time;
    // Replaces the program with one that drives nothing, after the snapshot, so the check runs
    // with an edited program in the session.
    o.s->edit("int main(void) { while (1) { } }\n");
    // The verdict is ignored; only the side effects on the bench and the board clock matter here.
    runCheck(*o.task, prCtx(*o.s), {"1"});
    EXPECT_EQ(b.cfg(), cfg) << id;
    EXPECT_EQ(b.restarts, restarts) << id;
    EXPECT_EQ(b.count, count) << id;
    EXPECT_FALSE(b.dirty) << id;
    EXPECT_EQ(o.s->board->time, time) << id;
  }
}

TEST(AnalogTasks, MemoisedPerSettingsKey) {
  Opened o = open("pr_an_pwm", {});
  // The memo is shared by the whole process, so counts are compared with a baseline, not with
  // zero.
  const size_t before = memo<AnPwmRef>().computed();
  runCheck(*o.task, prCtx(*o.s), {});
  runCheck(*o.task, prCtx(*o.s), {});
  // At most one more, not exactly one: an earlier test may already have computed this key.
  EXPECT_LE(memo<AnPwmRef>().computed(), before + 1);
  EXPECT_TRUE(memo<AnPwmRef>().contains("an pwm " + anKey(o.s->analog)));
  const size_t after = memo<AnPwmRef>().computed();
  ASSERT_FALSE(sandbox::frame::set(*o.s, "analog.pwRi", "5"));
  runCheck(*o.task, prCtx(*o.s), {});
  // Exactly one more, which holds because no other test here checks the PWM task with pwRi 5.
  // Reusing that value in a test that runs earlier would break this line.
  EXPECT_EQ(memo<AnPwmRef>().computed(), after + 1);
  // Spells the key out: only the twelfth field differs from the default PWM settings, 5 in place
  // of 3.
  EXPECT_TRUE(memo<AnPwmRef>().contains("an pwm pwmDac 3 12.0 true 0 1 1 true 9 1 1 5 1 1"));
}

// Checks what openTask() alone leaves on the bench, with no sets applied. The expected answers in
// the verdict table rest on these values.
TEST(AnalogTasks, SetupsPutTheTaskCircuitOnTheLiveBench) {
  Opened rc = open("pr_an_rc_fc", {});
  EXPECT_EQ(rc.s->analog.mode, AnMode::rcLow);
  // Index 8 is 4.7 kΩ and capacitor index 2 is 100 nF, so 1/(2π·R·C) gives the 339 Hz the task
  // expects.
  EXPECT_EQ(rc.s->analog.fRi(), 8);
  EXPECT_EQ(rc.s->analog.fCi, 2);
  EXPECT_EQ(rc.s->gen.channels[0].freq, 1000);
  // At 0.5 ms per division the 1 kHz signal takes two divisions per period.
  EXPECT_EQ(rc.s->scope.tdiv, sandbox::tdivOf(5e-4));
  Opened in = open("pr_an_integr", {});
  EXPECT_EQ(in.s->analog.ci, 2);
  EXPECT_EQ(in.s->gen.channels[0].freq, 200);
  EXPECT_EQ(in.s->gen.channels[0].amp, 3);
  EXPECT_EQ(in.s->gen.channels[0].wave, sandbox::GenWave::square);
  Opened vg = open("pr_an_vground", {});
  EXPECT_EQ(vg.s->analog.mode, AnMode::inv);
  EXPECT_EQ(vg.s->gen.channels[0].freq, 5000);
  // At 50 µs per division a 5 kHz period of 200 µs spans four divisions.
  EXPECT_EQ(vg.s->scope.tdiv, sandbox::tdivOf(5e-5));
  Opened lc = open("pr_an_lc", {});
  // With 100 nF, the peak at 1588 Hz corresponds to about 100 mH.
  EXPECT_EQ(lc.s->analog.fLi, 2);
  EXPECT_EQ(lc.s->analog.fCi, 2);
}

}  // namespace
}  // namespace practicum
