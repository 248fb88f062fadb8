/*
 * Exercises the frame calls that open and drive a sandbox session. frame::prepare opens one for a
 * stand, with an optional example and settings given as path and value pairs; on refusal it yields
 * no session and fills an error text. From there the tests read settings back through cfg, send
 * programs and timed presses through run, and read the outcome as messages, readouts and panel
 * lines. The tables hold refusal texts word for word, so a changed range or wording needs its rows
 * changed too. One test adds hooks to a registry that outlives it.
 */
#include <gtest/gtest.h>

#include <regex>

#include "board/machine.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox {
namespace {

TEST(StandFrame, SettingsByPathReachTheirOwner) {
  std::string error;
  // Paths count channels from one and the array from zero: gen1 lands in channels[0], gen2 in
  // channels[1]. One call carries settings of three types: a wave name, a number and a flag.
  auto s = frame::prepare({Stand::scope, true, std::nullopt, {{"gen1.wave", "sine"}, {"gen1.freq", "250"}, {"gen2.on", "true"}}},
                          error);
  // ASSERT rather than EXPECT, because the lines below dereference the session; the streamed error
  // says which setting was refused.
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->gen.channels[0].wave, GenWave::sine);
  EXPECT_EQ(s->gen.channels[0].freq, 250);
  EXPECT_TRUE(s->gen.channels[1].on);
  // The generator is settable but is not one of a bench's settings.
  EXPECT_TRUE(frame::cfg(*s).empty());
}

TEST(StandFrame, BadSettingsAndExamplesAreRefused) {
  struct Case {
    // nullopt opens the stand with no example; a name makes prepare look the example up and
    // compare its stand with the requested one.
    std::optional<std::string> example;
    std::string path, value, error;
  };
  const Case cases[] = {
      {std::nullopt, "gen1.freq", "fast", "gen1.freq: not a number from 1 to 10000000: fast"},
      {std::nullopt, "gen1.wave", "saw", "gen1.wave: not one of sine, square, ramp, pulse, noise: saw"},
      {std::nullopt, "gen1.on", "1", "gen1.on: not true or false: 1"},
      {std::nullopt, "gen1.burstCycles", "2.5", "gen1.burstCycles: not a whole number from 1 to 2147483647: 2.5"},
      {std::nullopt, "gen3.freq", "1", "unknown setting: gen3.freq"},
      {std::nullopt, "freq", "1", "unknown setting: freq"},
      {"no_such_example", "gen1.freq", "1", "unknown example: no_such_example"},
      // An example's setup belongs to its own stand.
      {"blink_regs", "gen1.freq", "1", "example blink_regs is for the leds stand, not scope"},
  };
  // The last two rows carry a setting that is valid by itself, so the expected text shows that the
  // example is what gets refused.
  for (const Case &c : cases) {
    std::string error;
    // Session and error text are new in each pass, so one row's refusal cannot show up in the
    // next.
    auto s = frame::prepare({Stand::scope, true, c.example, {{c.path, c.value}}}, error);
    EXPECT_FALSE(s) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

// Rows sit on a range's ends and just past them: adc.vin takes 3.3 and refuses 3.4. The "nan" rows
// matter because a NaN compares false with both ends, so a test for "below the least or above the
// most" alone would let it through.
TEST(StandFrame, NumbersStayInsideTheirControlsRange) {
  struct Case {
    Stand stand;
    std::string path, value, error;  // error empty: taken
  };
  // Three wordings occur: a range of numbers, a range of whole numbers and a list of values. A
  // listed control takes only its members, so 4800 is refused for trBench.rb although it lies
  // between 4700 and 10000. lab.pidStepAt names just an upper limit, and its -1 is taken. A burst
  // count of 3000000000 passes the largest 32-bit int, 2147483647, and must be refused rather than
  // wrapped.
  const Case cases[] = {
      // The generator's knobs.
      {Stand::scope, "gen1.freq", "1", ""},
      {Stand::scope, "gen1.freq", "10000000", ""},
      {Stand::scope, "gen1.freq", "0.5", "gen1.freq: not a number from 1 to 10000000: 0.5"},
      {Stand::scope, "gen1.freq", "2e7", "gen1.freq: not a number from 1 to 10000000: 2e7"},
      {Stand::scope, "gen1.freq", "nan", "gen1.freq: not a number from 1 to 10000000: nan"},
      {Stand::scope, "gen2.freq", "inf", "gen2.freq: not a number from 1 to 10000000: inf"},
      {Stand::scope, "gen1.amp", "inf", "gen1.amp: not a number from 0 to 100: inf"},
      {Stand::scope, "gen1.amp", "-1", "gen1.amp: not a number from 0 to 100: -1"},
      {Stand::scope, "gen1.amp", "25", ""},
      {Stand::scope, "gen1.amp", "100", ""},
      {Stand::scope, "gen1.amp", "1e200", "gen1.amp: not a number from 0 to 100: 1e200"},
      {Stand::scope, "gen1.offset", "-inf", "gen1.offset: not a number from -100 to 100: -inf"},
      {Stand::scope, "gen1.offset", "-7.5", ""},
      {Stand::scope, "gen1.offset", "-100", ""},
      {Stand::scope, "gen2.offset", "1e200", "gen2.offset: not a number from -100 to 100: 1e200"},
      {Stand::scope, "gen1.width", "86400", ""},
      {Stand::scope, "gen1.width", "1e200", "gen1.width: not a number from 1e-07 to 86400: 1e200"},
      {Stand::scope, "gen1.burstPeriod", "86400", ""},
      {Stand::scope, "gen1.burstPeriod", "1e200", "gen1.burstPeriod: not a number from 1e-04 to 86400: 1e200"},
      {Stand::scope, "gen1.phase", "-360", ""},
      {Stand::scope, "gen1.phase", "400", "gen1.phase: not a number from -360 to 360: 400"},
      {Stand::scope, "gen1.modFreq", "0.01", ""},
      {Stand::scope, "gen1.amDepth", "121", "gen1.amDepth: not a number from 0 to 120: 121"},
      {Stand::scope, "gen1.sweepTime", "600", "gen1.sweepTime: not a number from 0.001 to 500: 600"},
      {Stand::scope, "gen1.burstCycles", "0", "gen1.burstCycles: not a whole number from 1 to 2147483647: 0"},
      {Stand::scope, "gen1.burstCycles", "1000", ""},
      {Stand::scope, "gen1.burstCycles", "3000000000", "gen1.burstCycles: not a whole number from 1 to 2147483647: 3000000000"},
      {Stand::scope, "gen1.burstCycles", "1e200", "gen1.burstCycles: not a whole number from 1 to 2147483647: 1e200"},
      // Lab sliders.
      {Stand::adc, "adc.vin", "3.3", ""},
      {Stand::adc, "adc.vin", "3.4", "adc.vin: not a number from 0 to 3.3: 3.4"},
      {Stand::i2c, "i2c.tempC", "Infinity", "i2c.tempC: not a number from -20 to 85: Infinity"},
      {Stand::encStep, "lab.knobRpm", "-121", "lab.knobRpm: not a number from -120 to 120: -121"},
      {Stand::modbus, "lab.mbTemp", "60", ""},
      {Stand::pid, "lab.pidStepAt", "1e300", "lab.pidStepAt: not a number up to 86400: 1e300"},
      {Stand::pid, "lab.pidStepAt", "-1", ""},
      {Stand::lcd1602, "lab.lab5.lcdContrast", "inf", "lab.lab5.lcdContrast: not a number from 0 to 1: inf"},
      {Stand::sonar, "lab.lab5.sonarCm", "-5", "lab.lab5.sonarCm: not a number from 2 to 450: -5"},
      {Stand::dht22, "lab.lab6.humidity", "101", "lab.lab6.humidity: not a number from 0 to 100: 101"},
      {Stand::mpu6050, "lab.lab6.yawRate", "-200", ""},
      {Stand::hx711, "lab.lab7.grams", "5001", "lab.lab7.grams: not a number from 0 to 5000: 5001"},
      // Analog benches: sliders' ends and chips' values.
      {Stand::analog, "analog.fRi", "20", "analog.fRi: not a whole number from 0 to 12: 20"},
      {Stand::analog, "analog.fRi", "12", ""},
      {Stand::analog, "analog.supply", "9", "analog.supply: not one of 5, 12, 15: 9"},
      {Stand::trAmp, "amp.vcc", "1e200", "amp.vcc: not one of 5, 9, 12: 1e200"},
      {Stand::trAmp, "amp.bias", "1.5", "amp.bias: not a number from 0 to 1: 1.5"},
      {Stand::trAmp, "amp.att", "0.1", ""},
      {Stand::twoTr, "two.astVcc", "nan", "two.astVcc: not one of 5, 9, 12: nan"},
      {Stand::twoTr, "two.astC", "3", ""},
      {Stand::twoTr, "two.astC", "4", "two.astC: not a whole number from 0 to 3: 4"},
      {Stand::twoTr, "two.rbIdx", "x", "two.rbIdx: not a whole number from 0 to 2: x"},
      {Stand::twoTr, "two.rsIdx", "-1", "two.rsIdx: not a whole number from 0 to 3: -1"},
      {Stand::mosModes, "mos.vgs", "-2.6", "mos.vgs: not a number from 0 to 10: -2.6"},
      {Stand::mosModes, "mos.vgs", "1e200", "mos.vgs: not a number from 0 to 10: 1e200"},
      {Stand::mosModes, "mos.vds", "-1", ""},
      {Stand::mosModes, "mos.rLoad", "0", "mos.rLoad: not one of 1, 12, 100: 0"},
      {Stand::trSwitch, "trBench.rb", "4700", ""},
      {Stand::trSwitch, "trBench.rb", "4800", "trBench.rb: not one of 1000, 4700, 10000, 47000, 100000: 4800"},
  };
  for (const Case &c : cases) {
    std::string error;
    auto s = frame::prepare({c.stand, true, std::nullopt, {{c.path, c.value}}}, error);
    // For a row that is taken this also demands that prepare leaves the error text empty.
    EXPECT_EQ(error, c.error) << c.path << "=" << c.value;
    // Session and error must agree: a session exists exactly when the row expects no error.
    EXPECT_EQ(bool(s), c.error.empty()) << c.path << "=" << c.value;
  }
}

// Every index and whole-number field reads its text alike and refuses it in one wording
// that names the range; both key scripts read alike.
TEST(StandFrame, OneReadingAndOneWordingForEveryField) {
  struct Case {
    Stand stand;
    std::string path, value, error;  // error empty: taken
  };
  // A default-constructed string is empty, which is how the rows below say that no error is
  // expected.
  const std::string taken;
  // Whole numbers are judged by value, not spelling: 2e0 is taken as 2, while 1.5 and -0.5 are
  // refused. In the scripts 1.5e2 is a whole 150 ms but 1.5 is not. One comma may close a script,
  // yet two in a row leave an empty entry, which the refusal shows as "". The message quotes the
  // offending entry, not the whole script: "100:1:0,,200:2:0" yields just that "". The highest key
  // differs by stand, 15 on the keypad and 20 on the remote.
  const Case cases[] = {
      // Index fields of every lab bench: 1e0 is 1 everywhere, and every refusal names the range.
      {Stand::i2c, "i2c.pullIdx", "1e0", taken},
      {Stand::i2c, "i2c.pullIdx", "4", "i2c.pullIdx: not a whole number from 0 to 3: 4"},
      {Stand::i2c, "i2c.capIdx", "-1", "i2c.capIdx: not a whole number from 0 to 2: -1"},
      {Stand::adc, "adc.noise", "x", "adc.noise: not a whole number from 0 to 5: x"},
      {Stand::encStep, "lab.microIdx", "2e0", taken},
      {Stand::encStep, "lab.microIdx", "3", "lab.microIdx: not a whole number from 0 to 2: 3"},
      {Stand::pid, "lab.pidLoadIdx", "1.5", "lab.pidLoadIdx: not a whole number from 0 to 3: 1.5"},
      {Stand::modbus, "lab.mbBaudIdx", "", "lab.mbBaudIdx: not a whole number from 0 to 2: \"\""},
      // Choices name their values; an empty value shows as "".
      {Stand::encStep, "lab.encSrc", "junk", "lab.encSrc: not one of knob, shaft: junk"},
      {Stand::encStep, "lab.encSrc", "", "lab.encSrc: not one of knob, shaft: \"\""},
      {Stand::buzzer, "lab.lab6.buzzType", "loud", "lab.lab6.buzzType: not one of passive, active: loud"},
      {Stand::trAmp, "amp.mode", "", "amp.mode: not one of ce, follower, classB, classAB, mosfet, schmitt: \"\""},
      {Stand::encStep, "lab.knobRpm", "", "lab.knobRpm: not a number from -120 to 120: \"\""},
      {Stand::keypad, "lab.lab6.bounce", "", "lab.lab6.bounce: not true or false: \"\""},
      {Stand::mpu6050, "lab.lab6.vibIdx", "1e0", taken},
      {Stand::mpu6050, "lab.lab6.vibIdx", "3", "lab.lab6.vibIdx: not a whole number from 0 to 2: 3"},
      {Stand::hx711, "lab.lab7.noiseIdx", "2e0", taken},
      {Stand::hx711, "lab.lab7.noiseIdx", "-0.5", "lab.lab7.noiseIdx: not a whole number from 0 to 2: -0.5"},
      {Stand::analog, "analog.rfi", "1e0", taken},
      {Stand::analog, "analog.rfi", "nan", "analog.rfi: not a whole number from 0 to 4: nan"},
      {Stand::analog, "analog.fRi", "1e1", taken},
      {Stand::analog, "analog.stages", "0", "analog.stages: not a whole number from 1 to 2: 0"},
      // The two key scripts: exponent forms, a closing comma, the empty script.
      {Stand::keypad, "lab.lab6.keyScript", "4e2:5:1.5e2,", taken},
      {Stand::irNec, "lab.lab7.irScript", "4e2:5:1.5e2,", taken},
      {Stand::keypad, "lab.lab6.keyScript", "", taken},
      {Stand::irNec, "lab.lab7.irScript", "", taken},
      {Stand::keypad, "lab.lab6.keyScript", "-", taken},
      {Stand::irNec, "lab.lab7.irScript", "-", taken},
      {Stand::keypad, "lab.lab6.keyScript", "100:16:0",
       "lab.lab6.keyScript: not an MS:KEY:HOLD entry (key from 0 to 15, times from 0 to 3600000 ms): 100:16:0"},
      {Stand::irNec, "lab.lab7.irScript", "100:21:0",
       "lab.lab7.irScript: not an MS:KEY:HOLD entry (key from 0 to 20, times from 0 to 3600000 ms): 100:21:0"},
      {Stand::keypad, "lab.lab6.keyScript", "100:1:0,,200:2:0",
       "lab.lab6.keyScript: not an MS:KEY:HOLD entry (key from 0 to 15, times from 0 to 3600000 ms): \"\""},
      {Stand::irNec, "lab.lab7.irScript", "1.5:1:0",
       "lab.lab7.irScript: not an MS:KEY:HOLD entry (key from 0 to 20, times from 0 to 3600000 ms): 1.5:1:0"},
      {Stand::keypad, "lab.lab6.keyScript", "3600001:1:0",
       "lab.lab6.keyScript: not an MS:KEY:HOLD entry (key from 0 to 15, times from 0 to 3600000 ms): 3600001:1:0"},
      {Stand::irNec, "lab.lab7.irScript", "1:2:3:4",
       "lab.lab7.irScript: not an MS:KEY:HOLD entry (key from 0 to 20, times from 0 to 3600000 ms): 1:2:3:4"},
  };
  for (const Case &c : cases) {
    std::string error;
    auto s = frame::prepare({c.stand, true, std::nullopt, {{c.path, c.value}}}, error);
    EXPECT_EQ(error, c.error) << c.path << "=" << c.value;
    EXPECT_EQ(bool(s), c.error.empty()) << c.path << "=" << c.value;
  }
  // What the scripts read, and the index 1e0 as 1.
  std::string error;
  // The loop above proved only that these texts are taken; its sessions are gone, so new ones are
  // opened to look at the stored values.
  auto kp = frame::prepare({Stand::keypad, true, std::nullopt, {{"lab.lab6.keyScript", "4e2:5:1.5e2,"}}}, error);
  auto ir = frame::prepare({Stand::irNec, true, std::nullopt, {{"lab.lab7.irScript", "4e2:5:1.5e2,"}}}, error);
  auto mpu = frame::prepare({Stand::mpu6050, true, std::nullopt, {{"lab.lab6.vibIdx", "1e0"}}}, error);
  ASSERT_TRUE(kp && ir && mpu);
  // Looks a path up in the path and value pairs from cfg and returns a copy of its text.
  auto value = [](SandboxSession &s, const std::string &path) {
    for (const auto &[p, v] : frame::cfg(s))
      if (p == path) return v;
    // No expected value below is "?", so a path absent from cfg fails the comparison with a
    // readable text.
    return std::string("?");
  };
  // Stored scripts print in plain form: 4e2 becomes 400, 1.5e2 becomes 150 and the closing comma
  // is gone.
  EXPECT_EQ(value(*kp, "lab.lab6.keyScript"), "400:5:150");
  EXPECT_EQ(value(*ir, "lab.lab7.irScript"), "400:5:150");
  EXPECT_EQ(value(*mpu, "lab.lab6.vibIdx"), "1");
  // Both empty scripts print alike, and read back.
  for (Stand st : {Stand::keypad, Stand::irNec}) {
    // No settings are passed, so the script keeps the value the stand opens with.
    auto e = frame::prepare({st, true, std::nullopt, {}}, error);
    ASSERT_TRUE(e);
    const std::string path = st == Stand::keypad ? "lab.lab6.keyScript" : "lab.lab7.irScript";
    EXPECT_EQ(value(*e, path), "-") << path;
    // set gives back something only on refusal, so a false result means the printed "-" was
    // accepted as input.
    EXPECT_FALSE(frame::set(*e, path, value(*e, path))) << path;
  }
}

// Runs each example twice, first without and then with pin capture, and compares everything
// reported as text.
TEST(StandFrame, ThePinTableChangesNothingElse) {
  // Stands that keep no capture of their own: the tool's capture only records. Each
  // example reads its device's pins, where a reading could raise a hint or count.
  for (const char *id : {"kp_scan", "kp_pushpull", "dht_read", "dht_short", "hx_raw", "bz_active", "enc_poll"}) {
    const SandboxExample *e = findExample(id);
    ASSERT_TRUE(e) << id;
    // Index 0 holds the run without capture, index 1 the run with it.
    std::vector<std::string> seen[2];
    for (int pins = 0; pins < 2; ++pins) {
      std::string error;
      // Each pass opens its own session; reusing one would carry counts and hints from the first
      // run into the second.
      auto s = frame::prepare({e->stand, true, std::string(id), {}}, error);
      ASSERT_TRUE(s) << error;
      // Capture is switched on before run, so it covers the program from its first instruction.
      if (pins) s->board->enableCapture();
      const frame::RunResult r = frame::run(*s, e->code(true), 700);
      // Messages are kept in order and without removing repeats, so a hint raised once more, or
      // earlier, makes the two records differ.
      for (const SbMessage &m : r.messages) seen[pins].push_back(m.key.value_or("-") + " " + m.en);
      // Readouts follow the messages, one line each with the name and all its values, so a changed
      // count shows even when no message was raised.
      for (const frame::Readout &x : frame::readouts(*s)) {
        std::string line = x.name;
        for (const std::string &v : x.values) line += " " + v;
        seen[pins].push_back(line);
      }
    }
    EXPECT_EQ(seen[0], seen[1]) << id;
  }
}

TEST(StandFrame, RunsInFramesAndPressesAtTheirTimes) {
  // The registry lives for the process, so the hook keeps its record in statics.
  static std::vector<std::pair<std::string, int64_t>> seen;
  static int frames = 0;
  // The hooks here are one called per frame and one for actions, which returns nullopt when it
  // takes the action and a reason otherwise. Their empty capture lists still allow use of the
  // static locals above.
  frame::registerStand({{Stand::can},
                        [](SandboxSession &) { ++frames; },
                        [](SandboxSession &s, std::string_view action, int arg) -> std::optional<std::string> {
                          if (action != "tap") return "no " + std::string(action);
                          // The board's time is stored with the action, so the checks below can
                          // tell when a press arrived and not just that it did.
                          seen.emplace_back(std::string(action) + ":" + std::to_string(arg), s.board->time);
                          return std::nullopt;
                        },
                        {},
                        {}});
  std::string error;
  auto s = frame::prepare({Stand::can, true, std::nullopt, {}}, error);
  ASSERT_TRUE(s);
  // The presses are listed out of order on purpose, and two of them fall on the run's very start
  // and end; all three must arrive, sorted by time.
  frame::run(*s, std::nullopt, 100, {{40, "tap", 3}, {0, "tap", 1}, {100, "tap", 2}});
  // Without a program the board's time still moves the whole way.
  EXPECT_EQ(s->board->time, 100 * kTicksPerMs);
  // Stops the test here if a press is missing, since the next lines index three entries.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("tap:1"), int64_t{0}));
  // 40 ms lies between the frame edges at 32 and 48 ms, so the press must come at its own time and
  // not be rounded to an edge.
  EXPECT_EQ(seen[1], std::make_pair(std::string("tap:3"), 40 * kTicksPerMs));
  EXPECT_EQ(seen[2], std::make_pair(std::string("tap:2"), 100 * kTicksPerMs));
  // The run's start, then 16 ms frames: six whole ones and the last, short one.
  EXPECT_EQ(frames, 8);
  // Outside a run, act hands the hook's reason back to the caller unchanged.
  EXPECT_EQ(frame::act(*s, "hold", 1), std::optional<std::string>("no hold"));
}

TEST(StandFrame, ProgramKeepsTheTimeItStoppedAt) {
  std::string error;
  auto s = frame::prepare({Stand::leds, true, std::nullopt, {}}, error);
  ASSERT_TRUE(s);
  // main returns at once, so the board stops within its first millisecond although 50 were asked
  // for. A run with no program, by contrast, moves the time to the end.
  auto r = frame::run(*s, std::string("int main(void) { return 0; }"), 50);
  ASSERT_TRUE(s->machine);
  EXPECT_EQ(s->machine->state, VmState::halted);
  EXPECT_LT(s->board->time, kTicksPerMs);
  // x is not declared, so the build fails; the failure comes back among the run's messages, not
  // through the error string given to prepare.
  auto bad = frame::run(*s, std::string("int main(void) { return x; }"), 50);
  ASSERT_FALSE(bad.messages.empty());
  EXPECT_EQ(bad.messages[0].kind, MsgKind::error);
}

TEST(StandFrame, PanelLineFormat) {
  PanelItem choice{PanelKind::row, "Pull-up", "", {"2,2 кОм", "4,7 кОм", "10 кОм"}, 1, "", Role::accent, "i2c.pullIdx"};
  // Five fields separated by tabs: kind, label, value or choices, note and role, with "-" for an
  // empty one. Index 1 puts the second choice in brackets. The setting path, the item's last
  // member, is not printed.
  EXPECT_EQ(panelLine(choice), "row\tPull-up\t2,2 кОм|[4,7 кОм]|10 кОм\t-\taccent");
  // A tab or newline inside a text must come out escaped, or it would add a field or a line to the
  // output.
  PanelItem text{PanelKind::note, "", "a\tb\nc", {}, -1, "", Role::none, ""};
  EXPECT_EQ(panelLine(text), "note\t-\ta\\tb\\nc\t-\t-");
}

// A number that reads as a minus zero: "-0", "−0,00", "-0.0 mV", "-0pW".
bool negativeZero(const std::string &text) {
  // The character before the minus may not be a letter, digit or underscore, which leaves out
  // "10-0". After the zero come only zero decimals and then no digit, point or comma: in "-0.01"
  // the match reaches "-0.0", meets the 1 and fails. The long minus takes several bytes in UTF-8,
  // so it is an alternative in a group; a bracket class would match its bytes singly. Static, so
  // the pattern is compiled once.
  static const std::regex re("(^|[^0-9A-Za-z_])(-|\u2212)0([.,]0+)?([^0-9.,]|$)");
  return std::regex_search(text, re);
}

TEST(StandFrame, NegativeZeroPattern) {
  for (const char *yes : {"-0", "-0.00 mV = -0.0 LSB", "P -0pW", "\u2212" "0,0 В", "(-0)"})
    EXPECT_TRUE(negativeZero(yes)) << yes;
  // Near misses: a minus that joins two digits, a nonzero number that starts with zero, and
  // numbers whose first digit is not zero.
  for (const char *no : {"0", "-0.01", "10-0", "x-0.5", "-1.0", "PA0", "1-0-1-0", "-100"})
    EXPECT_FALSE(negativeZero(no)) << no;
}

// A Cyrillic letter (U+0400–U+04FF) anywhere in a UTF-8 text.
bool hasCyrillic(const std::string &text) {
  // Written as i + 1 < size because size() - 1 would wrap round on an empty text. The last byte
  // can be skipped, as a lead byte needs one after it.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    // Plain char may be signed, and 0xD0 would then read as -48 and miss the range.
    const auto b = static_cast<unsigned char>(text[i]);
    // In UTF-8 the lead bytes 0xD0 to 0xD3 cover exactly U+0400 to U+04FF. Continuation bytes run
    // from 0x80 to 0xBF, so one from another character cannot be mistaken for them.
    if (b >= 0xD0 && b <= 0xD3) return true;
  }
  return false;
}

// Every example's panel, after a short run in both languages, shows no minus zero, and the
// English one not a word of Russian.
TEST(StandFrame, NoPanelReadoutShowsANegativeZero) {
  for (const SandboxExample &e : catalogue()) {
    std::string error;
    auto s = frame::prepare({e.stand, true, e.id, {}}, error);
    ASSERT_TRUE(s) << e.id << ' ' << error;
    // The program runs once, and both languages are then read from that same state.
    frame::run(*s, e.code(true), 120);
    for (bool ru : {true, false})
      for (const PanelItem &item : frame::panel(*s, ru)) {
        // The whole printed line is searched, so labels, choices and notes are covered as well as
        // values.
        const std::string line = panelLine(item);
        EXPECT_FALSE(negativeZero(line)) << e.id << (ru ? " ru: " : " en: ") << line;
        if (!ru) {
          EXPECT_FALSE(hasCyrillic(line)) << e.id << " en: " << line;
        }
      }
  }
}

}  // namespace
}  // namespace sandbox
