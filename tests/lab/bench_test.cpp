#include <gtest/gtest.h>

#include "board/scope.h"
#include "lab/lab4_bench.h"
#include "lab/pid_bench.h"
#include "rig.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

using namespace lab_test;

TEST(Lab4Bench, OwnsTheFifteenLabStands) {
  int n = 0;
  for (int i = 0; i < kStandCount; ++i) n += Lab4Bench::owns(static_cast<Stand>(i));
  EXPECT_EQ(n, 15);
  EXPECT_TRUE(Lab4Bench::owns(Stand::encStep));
  EXPECT_TRUE(Lab4Bench::owns(Stand::irNec));
  EXPECT_FALSE(Lab4Bench::owns(Stand::adc));
}

TEST(Lab4Bench, AttachOnLedsOnlyHandsTheSettings) {
  Lab4Bench lab;
  SignalGen gen;
  Board board(gen, Stand::leds);
  Scope scope;
  scope.channels[0].probe = 0;
  scope.channels[1].probe = 1;
  lab.attach(board, scope);
  EXPECT_EQ(board.lab4Cfg, lab.cfg);
  EXPECT_FALSE(board.ext);
  EXPECT_EQ(scope.channels[0].probe, 0);
  EXPECT_EQ(scope.channels[1].probe, 1);
}

TEST(Lab4Bench, AttachMovesProbesOntoTheDevice) {
  struct Case {
    int p1, p2, want1, want2;
  };
  for (Case c : {Case{0, 1, 200, 201}, Case{0, 202, 200, 202}, Case{203, 1, 203, 201}}) {
    Lab4Bench lab;
    SignalGen gen;
    Board board(gen, Stand::encStep);
    Scope scope;
    scope.channels[0].probe = c.p1;
    scope.channels[1].probe = c.p2;
    lab.attach(board, scope);
    EXPECT_EQ(scope.channels[0].probe, c.want1);
    EXPECT_EQ(scope.channels[1].probe, c.want2);
    EXPECT_EQ(board.nodes, dynamic_cast<ScopeNodes *>(board.ext.get()));
  }
}

TEST(Lab4Bench, PresetAppliesSetupsAndWatchLists) {
  Lab4Bench lab;
  SignalGen gen;
  Board board(gen, Stand::encStep);
  Scope scope;
  lab.attach(board, scope);
  lab.cfg->knobRpm = 45;
  lab.preset(std::string("no_such_example"), board);
  EXPECT_TRUE(lab.watch.empty());
  EXPECT_EQ(lab.cfg->knobRpm, 45);
  lab.preset(std::nullopt, board);
  EXPECT_EQ(lab.cfg->knobRpm, 45);
  lab.cfg->mbTemp = 31.5;
  lab.cfg->microIdx = 2;
  lab.preset(std::string("enc_poll"), board);
  EXPECT_EQ(lab.watch, (std::vector<std::string>{"count", "timer"}));
  EXPECT_EQ(lab.cfg->knobRpm, 30);
  EXPECT_TRUE(lab.cfg->knobBounce);
  EXPECT_EQ(lab.cfg->mbTemp, 24.5);
  EXPECT_EQ(lab.cfg->microIdx, 0);
}

TEST(Lab4Bench, SetupsRestoreDefaultsFirst) {
  Lab4Bench lab;
  SignalGen gen;
  Board board(gen, Stand::modbus);
  Scope scope;
  lab.attach(board, scope);
  lab.preset(std::string("mb_term"), board);
  EXPECT_FALSE(lab.cfg->mbTerm);
  EXPECT_EQ(lab.cfg->mbCableIdx, 2);
  EXPECT_EQ(lab.cfg->mbBaudIdx, 2);
  lab.preset(std::string("mb_read"), board);
  EXPECT_TRUE(lab.cfg->mbTerm);
  EXPECT_EQ(lab.cfg->mbCableIdx, 0);
  EXPECT_EQ(lab.cfg->mbBaudIdx, 0);
  EXPECT_EQ(lab.watch, (std::vector<std::string>{"temp", "hum", "status"}));
}

TEST(Lab4Bench, MachineLendsAReaderToTheMotorOnly) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::pid);
  s.edit("int setpoint = 1234;\nint main(void) { while (1) { } }\n");
  ASSERT_TRUE(s.buildProgram());
  s.machine->runUntil(72'000, 150'000);
  auto *pid = dynamic_cast<PidBench *>(s.board->ext.get());
  ASSERT_TRUE(pid);
  ASSERT_TRUE(pid->globalReader);
  EXPECT_EQ(pid->setpoint(), 1234);
  EXPECT_EQ(s.lab4.runningMachine, s.machine.get());
  // A failed build or a halt leaves nothing that points at the old machine.
  s.edit("int main(void) { syntax error }");
  EXPECT_FALSE(s.buildProgram());
  EXPECT_FALSE(pid->globalReader);
  EXPECT_EQ(s.lab4.runningMachine, nullptr);
  s.edit("int main(void) { while (1) { } }");
  ASSERT_TRUE(s.buildProgram());
  s.halt();
  EXPECT_FALSE(pid->globalReader);
  EXPECT_EQ(s.lab4.runningMachine, nullptr);
}

TEST(Lab4Bench, SettingsSurviveStandChanges) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::encStep);
  s.lab4.cfg->knobRpm = 60;
  s.prepareStand(Stand::pid);
  EXPECT_EQ(s.board->lab4Cfg, s.lab4.cfg);
  EXPECT_EQ(labCfg(*s.board).knobRpm, 60);
}

TEST(Lab4Setups, TheLab4Table) {
  const Lab4SetupMap &m = lab4Setups();
  for (const char *id : {"mb_read", "mb_write06", "mb_write16", "mb_exception", "mb_bad_crc", "mb_no_de",
                         "mb_de_early", "mb_term", "pid_p", "pid_pi", "pid_pid", "pid_windup", "pid_aw", "pid_kp_big",
                         "pid_load", "enc_timer", "enc_poll", "enc_follow", "st_bitbang", "st_fast", "st_ramp",
                         "st_micro", "pr_mb_exc", "pr_enc_timer", "st_shaft"})
    EXPECT_TRUE(m.count(id)) << id;
  EXPECT_EQ(m.size(), 25 + lab5Setups().size() + lab7Setups().size());
  for (const auto &[id, s] : lab5Setups()) EXPECT_TRUE(m.count(id)) << id;
  for (const auto &[id, s] : lab6Setups()) EXPECT_FALSE(m.count(id)) << id;
  EXPECT_TRUE(m.count("pr_mb_exc"));
  EXPECT_FALSE(lab4Presets().count("pr_mb_exc"));
  EXPECT_EQ(lab4Presets().size(), 23u);
  for (const auto &[id, p] : lab4Presets()) EXPECT_TRUE(scopePresets().count(id)) << id;
}

TEST(Lab4Presets, ProbesTimeBaseAndModbusHook) {
  struct Case {
    const char *id;
    int p1, p2;
    double tdiv, position;
    TrigMode mode;
    int baud;  // 0: no hook
  };
  for (Case c : {Case{"mb_read", 201, 200, 0.002, 0.008, TrigMode::normal, 9600},
                 Case{"mb_write16", 201, 200, 0.005, 0.02, TrigMode::normal, 9600},
                 Case{"mb_term", 201, 200, 50e-6, 0.2e-3, TrigMode::normal, 115200},
                 Case{"pid_load", 200, 201, 50e-6, 0, TrigMode::auto_, 0},
                 Case{"enc_poll", 200, 201, 100e-6, 0.4e-3, TrigMode::normal, 0},
                 Case{"st_shaft", 200, 8, 0.002, 0, TrigMode::auto_, 0}}) {  // STEP on its pin, PA8
    const ScopePreset &p = lab4Presets().at(c.id);
    Scope scope;
    SignalGen gen;
    p.apply(scope, gen);
    EXPECT_EQ(scope.channels[0].probe, c.p1) << c.id;
    EXPECT_EQ(scope.channels[1].probe, c.p2) << c.id;
    EXPECT_TRUE(scope.channels[1].on) << c.id;
    EXPECT_DOUBLE_EQ(kScopeTimeBase[static_cast<size_t>(scope.tdiv)], c.tdiv) << c.id;
    EXPECT_NEAR(scope.position, c.position, 1e-12) << c.id;
    EXPECT_EQ(scope.mode, c.mode) << c.id;
    EXPECT_EQ(scope.trigSource, 0);
    // The encoder's bounce: triggered by the end of a long low, A's own edge.
    const bool afterIdle = std::string(c.id) == "enc_poll";
    EXPECT_EQ(scope.rising, !afterIdle) << c.id;
    EXPECT_EQ(scope.level, 1.65);
    EXPECT_EQ(scope.uartDecode, c.baud != 0) << c.id;
    if (c.baud) {
      EXPECT_EQ(scope.trigType, TrigType::pulse);
      EXPECT_EQ(scope.pulseCond, PulseCond::greater);
      EXPECT_EQ(scope.pulseWidth, 0.002);
      EXPECT_EQ(scope.uartSource, 0);
      EXPECT_EQ(scope.baud, c.baud);
      EXPECT_FALSE(scope.ascii);
    } else {
      EXPECT_EQ(scope.trigType, afterIdle ? TrigType::pulse : TrigType::edge) << c.id;
    }
    EXPECT_FALSE(p.ru.empty());
    EXPECT_FALSE(p.en.empty());
  }
}

TEST(Lab4Frame, SettingsByPathAndClicks) {
  std::string error;
  frame::Options opt;
  opt.stand = Stand::encStep;
  opt.example = "enc_poll";
  opt.sets = {{"lab.microIdx", "2"}, {"lab.encSrc", "shaft"}};
  auto s = frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->lab4.cfg->microIdx, 2);
  EXPECT_EQ(s->lab4.cfg->encSrc, EncSrc::shaft);
  EXPECT_EQ(s->lab4.cfg->knobRpm, 30);
  for (auto [path, value] : std::vector<std::pair<const char *, const char *>>{
           {"lab.microIdx", "3"}, {"lab.pidLoadIdx", "-1"}, {"lab.knobRpm", "fast"}, {"lab.encSrc", "dial"},
           {"lab.noSuch", "1"}, {"lab.mbTemp", "nan"}})
    EXPECT_TRUE(frame::set(*s, path, value)) << path << "=" << value;
  EXPECT_EQ(s->lab4.cfg->microIdx, 2);
  auto cfg = frame::cfg(*s);
  ASSERT_GE(cfg.size(), 12u);
  EXPECT_EQ(cfg[0], (std::pair<std::string, std::string>{"lab.knobRpm", "30"}));
  EXPECT_EQ(cfg[11], (std::pair<std::string, std::string>{"lab.mbTemp", "24.5"}));
  // The knob takes clicks; the motor stand takes none.
  EXPECT_FALSE(frame::act(*s, "click", 2));
  EXPECT_TRUE(frame::act(*s, "tap", 2));
  frame::Options pid;
  pid.stand = Stand::pid;
  auto p = frame::prepare(pid, error);
  ASSERT_TRUE(p);
  EXPECT_TRUE(frame::act(*p, "click", 1));
  // Settings of the lab-4 stands are not offered on other stands.
  frame::Options leds;
  auto l = frame::prepare(leds, error);
  EXPECT_TRUE(frame::set(*l, "lab.knobRpm", "5"));
}

// An IDR read asks a device model only about the pins it says it drives: every other pin
// must get no answer from it, whatever the pins are set to and whenever it is asked.
TEST(Lab4Bench, DevicesAnswerOnlyForThePinsTheyDrive) {
  for (int i = 0; i < kStandCount; ++i) {
    const auto stand = static_cast<Stand>(i);
    if (!Lab4Bench::owns(stand)) continue;
    Lab4Bench lab;
    SignalGen gen;
    Board board(gen, stand);
    Scope scope;
    lab.attach(board, scope);
    if (!board.ext) continue;
    const uint64_t driven = board.ext->drivenPins();
    // Clocked ports, every pin once an input with pull-up and once an open-drain output.
    board.rcc[rccAPB2ENR] |= 0x1C;
    for (uint32_t nibble : {0x8u, 0x7u}) {
      for (GpioPort &g : board.ports) {
        g.crl = g.crh = nibble * 0x11111111u;
        g.odr = 0xFFFF;
      }
      board.ext->gpioChanged();
      for (int64_t t : {int64_t{0}, int64_t{720'000}, int64_t{36'000'000}}) {
        board.advanceTo(t);
        for (int pin = 0; pin < 48; ++pin) {
          if ((driven >> pin) & 1) continue;
          EXPECT_FALSE(board.ext->pinLevel(pin / 16, pin % 16).has_value())
              << standName(stand) << " " << pinName(pin) << " at " << t;
        }
      }
    }
  }
}
