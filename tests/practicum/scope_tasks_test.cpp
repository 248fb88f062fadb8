// The scope and generator tasks: references, tolerances and the generator's settings.
#include <gtest/gtest.h>

#include <cmath>

#include "board/pin_capture.h"
#include "board/scope.h"
#include "board/signal_gen.h"
#include "practicum/host.h"
#include "practicum/memo.h"
#include "practicum/own_scope_tasks.h"
#include "practicum/task.h"
#include "practicum/toolkit.h"

namespace practicum {
namespace {

// Each call builds a fresh context holding at most a generator, so tasks judged by their boxes
// alone can leave gen null. The result of findTask is dereferenced unchecked, so id has to name a
// registered task.
PrVerdict check(const char *id, std::vector<std::string> boxes, sandbox::SignalGen *gen = nullptr) {
  PrCtx c;
  c.gen = gen;
  return runCheck(*findTask(id), c, boxes);
}

TEST(ScopeTasks, TheDrawsAndTheByte) {
  // The programs' generator, step by step: 228 and 258 µs from 2026, 101 µs from 1917.
  auto draws = [](uint32_t seed, int k) {
    std::vector<uint32_t> out;
    for (int i = 0; i < k; ++i) {
      // The product wraps modulo 2^32, as uint32_t arithmetic does, and only the upper 16 bits
      // feed the draw, giving 60 to 299. From 1917 the state becomes 2314827378, its upper half is
      // 35321, 35321 % 240 is 41, and 60 + 41 = 101.
      seed = seed * 1103515245u + 12345u;
      out.push_back(60 + (seed >> 16) % 240);
    }
    return out;
  };
  EXPECT_EQ(draws(2026, 2), (std::vector<uint32_t>{228, 258}));
  EXPECT_EQ(draws(1917, 1), (std::vector<uint32_t>{101}));
  EXPECT_EQ(prUartByte(), 0x59);
  // The program text must carry the same seeds as the draws above, with no SEED placeholder left
  // in it; otherwise the expected times would describe another signal.
  EXPECT_NE(scFreqCode().find("uint32_t seed = 2026;"), std::string::npos);
  EXPECT_EQ(scFreqCode().find("SEED"), std::string::npos);
  EXPECT_NE(scDelayCode().find("uint32_t seed = 1917;"), std::string::npos);
}

TEST(ScopeTasks, UartTolerances) {
  // The baud limit is 2 % inclusive: 19200 * 1.02 = 19584 passes and 19585 fails. 9A is 59 with
  // its bits reversed (01011001 to 10011010), hence its own message. 159 must not be cut down to
  // its low byte, and two mistakes are reported together.
  struct Row {
    std::vector<std::string> boxes;
    bool ok;
    const char *en;
  } rows[] = {{{"19584", "59"}, true, "Correct: 19200 baud, byte 0x59."},
              {{"19585", "59"}, false, "No match: wrong baud rate."},
              {{"19200", "9A"}, false, "No match: the byte was read MSB first."},
              {{"19200", "159"}, false, "No match: wrong byte."},
              {{"9600", "0x9a"}, false, "No match: wrong baud rate, the byte was read MSB first."},
              {{"19200", ""}, false, "Fill in all the fields."}};
  for (const Row &r : rows) {
    const PrVerdict v = check("pr_uart", r.boxes);
    EXPECT_EQ(v.ok, r.ok) << r.en;
    EXPECT_EQ(v.en, r.en);
  }
  EXPECT_EQ(check("pr_uart", {"19200", "59"}).ru, "Верно: 19200 бод, байт 0x59.");
}

TEST(ScopeTasks, GeneratorAm) {
  // The swing ratio is (1 + m) / (1 - m) for depth m: 1.5 / 0.5 = 3 at 50 %, 1.49 / 0.51 = 2.92 at
  // 49 %, 1.48 / 0.52 = 2.85 at 48 %. At 100 % the divisor is zero, so that case has its own
  // message. Both frequencies pass up to 2 % off, 5100 and 204 Hz included.
  struct Row {
    const char *what;
    std::function<void(sandbox::GenChannel &)> edit;
    bool ok;
    const char *en;
  } rows[] = {
      {"right", [](sandbox::GenChannel &) {}, true, "The largest swing is 3.00 times the smallest — depth 50 %."},
      {"49 %", [](sandbox::GenChannel &c) { c.amDepth = 49; }, true, "The largest swing is 2.92 times the smallest"},
      {"48 %", [](sandbox::GenChannel &c) { c.amDepth = 48; }, false, "2.85 times the smallest, and it has to be 3."},
      {"100 %", [](sandbox::GenChannel &c) { c.amDepth = 100; }, false, "The envelope reaches zero: the depth is too large."},
      {"5100 Hz", [](sandbox::GenChannel &c) { c.freq = 5100; }, true, "depth 50 %"},
      {"5101 Hz", [](sandbox::GenChannel &c) { c.freq = 5101; }, false, "The carrier is 5101 Hz, 5 kHz is needed."},
      {"204 Hz", [](sandbox::GenChannel &c) { c.modFreq = 204; }, true, "depth 50 %"},
      {"204.5 Hz", [](sandbox::GenChannel &c) { c.modFreq = 204.5; }, false, "The envelope is 205 Hz, 200 Hz is needed."},
      {"off", [](sandbox::GenChannel &c) { c.on = false; }, false, "Generator CH1 output is off."},
      {"square", [](sandbox::GenChannel &c) { c.wave = sandbox::GenWave::square; }, false, "The carrier has to be a sine."},
      {"FM", [](sandbox::GenChannel &c) { c.modType = sandbox::ModType::fm; }, false, "Modulation is off: mode Mod, type AM."},
      {"ramp", [](sandbox::GenChannel &c) { c.modShape = sandbox::ModShape::upRamp; }, false,
       "The modulating signal has to be a sine."},
  };
  for (const Row &r : rows) {
    // A new generator for each row keeps one edit from leaking into the next.
    sandbox::SignalGen gen;
    sandbox::GenChannel &c = gen.channels[0];
    c.on = true;
    c.wave = sandbox::GenWave::sine;
    c.freq = 5000;
    c.mode = sandbox::GenMode::mod;
    c.modType = sandbox::ModType::am;
    c.modShape = sandbox::ModShape::sine;
    c.modFreq = 200;
    c.amDepth = 50;
    // The edit comes after the correct settings, so a failing row differs from a passing one in a
    // single field.
    r.edit(c);
    const PrVerdict v = check("pr_gen_am", {}, &gen);
    EXPECT_EQ(v.ok, r.ok) << r.what;
    EXPECT_NE(v.en.find(r.en), std::string::npos) << r.what << ": " << v.en;
  }
  // With default settings there is no envelope, so the largest and smallest swings are equal.
  sandbox::GenChannel plain;
  EXPECT_DOUBLE_EQ(amRatio(plain), 1.0);
}

TEST(ScopeTasks, TimingReferencesAndTolerances) {
  const auto fd = freqDutyOf(runCapture(scFreqCode(), 30));
  // ASSERT leaves the test here, before an empty result could be dereferenced below.
  ASSERT_TRUE(fd);
  const double F = fd->freq, D = fd->duty;
  // 228 µs high, 258 µs low, plus the program's own cycles.
  EXPECT_NEAR(D, 100.0 * 228 / 486, 0.5);
  // The ideal period is 228 + 258 = 486 µs, about 2057.6 Hz; 15 Hz of slack leaves room for
  // roughly 3.5 µs of program overhead.
  EXPECT_NEAR(F, 1e6 / 486, 15);
  // Taken after the first capture, so any later rise in the count means a check ran the program
  // again.
  const size_t runs = memo<sandbox::PinCapture>().computed();
  auto txt = [](double x) { return n(3, false, x); };
  // Duty is judged in percentage points, not relative to its value: near 47 %, a relative 3 %
  // would allow only about 1.4 points. Frequency below is relative.
  EXPECT_TRUE(check("pr_sc_freq", {txt(F), txt(D - 2.99)}).ok);
  EXPECT_TRUE(check("pr_sc_freq", {txt(F), txt(D + 2.99)}).ok);
  EXPECT_FALSE(check("pr_sc_freq", {txt(F), txt(D + 3.01)}).ok);
  EXPECT_TRUE(check("pr_sc_freq", {txt(F * 1.0299), txt(D)}).ok);
  const PrVerdict low = check("pr_sc_freq", {txt(F * 0.9), txt(D)});
  EXPECT_EQ(low.en, "No match: the frequency is 10 % too low. Frequency in hertz, duty in percent.");
  EXPECT_EQ(memo<sandbox::PinCapture>().computed(), runs);  // one run, however many checks

  const auto T = delayOf(runCapture(scDelayCode(), 20));
  ASSERT_TRUE(T);
  EXPECT_NEAR(*T * 1e6, 101, 1);
  // The delay limit is a relative 5 %, about 5 µs here.
  EXPECT_TRUE(check("pr_sc_delay", {txt(*T * 1e6 * 1.049)}).ok);
  EXPECT_FALSE(check("pr_sc_delay", {txt(*T * 1e6 * 1.051)}).ok);
  // The value is entered in seconds, about 0.0001 instead of 101, so the error rounds to 100 % and
  // the reply names the unit.
  EXPECT_EQ(check("pr_sc_delay", {txt(*T)}).en, "Your number is 100 % too low. The delay is in microseconds.");
}

TEST(ScopeTasks, SetupsPutTheirPresets) {
  for (const char *id : {"pr_sc_freq", "pr_sc_delay", "pr_gen_am", "pr_uart"}) {
    sandbox::Scope scope;
    sandbox::SignalGen gen;
    // Switched on beforehand so that a setup which left the generator alone would be caught.
    gen.channels[0].on = true;
    PrCtx c;
    c.scope = &scope;
    c.gen = &gen;
    findTask(id)->setup(c);
    EXPECT_FALSE(gen.channels[0].on) << id;  // the generator back at its defaults
    EXPECT_EQ(scope.tdiv, taskPreset(id).tdiv) << id;
    // Comparing with the preset alone would pass if both held the same negative index.
    EXPECT_GE(scope.tdiv, 0) << id;
    EXPECT_EQ(scope.channels[0].probe, taskPreset(id).probe1) << id;
  }
  EXPECT_FALSE(taskPreset("pr_uart").rising);
  EXPECT_TRUE(taskPreset("pr_sc_delay").ch2On);
  EXPECT_EQ(taskPreset("pr_gen_am").probe1, 16);
}

}  // namespace
}  // namespace practicum
