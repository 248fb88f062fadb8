#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "helpers.h"

using namespace i2c_test;

namespace {

const std::vector<std::string> kSensorRead = {"S", "0x48 W A", "00 A", "Sr", "0x48 R A", "18 A", "80 N", "P"};

// A master that bit-bangs PB6/PB7 as GPIO open-drain outputs.
struct BitBang {
  Rig &g;
  explicit BitBang(Rig &rig) : g(rig) {
    g.w(kRccApb2, 1u << 3);
    g.w(kGpiobBsrr, (1u << 6) | (1u << 7));
    g.w(kGpiobCrl, 0x77444444u);
    g.wait(2000);
  }
  void line(int pin, bool high) {
    g.w(kGpiobBsrr, high ? (1u << pin) : (1u << (pin + 16)));
    g.wait(360);
  }
  bool sda() { return (g.r(kGpiobIdr) >> 7) & 1; }
  // The bus-recovery cure: SCL pulsed until the slave lets SDA go, at most nine times; the
  // pulses it took.
  int clockOut() {
    int falls = 0;
    while (!sda() && falls < 9) {
      line(6, false);
      ++falls;
      line(6, true);
    }
    return falls;
  }
  void start() { line(7, false), line(6, false); }
  void restart() { line(7, true), line(6, true), line(7, false), line(6, false); }
  void stop() { line(7, false), line(6, true), line(7, true); }
  bool clock(bool bit) {
    line(7, bit);
    line(6, true);
    bool v = sda();
    line(6, false);
    return v;
  }
  bool writeByte(int b) {
    for (int i = 7; i >= 0; --i) clock((b >> i) & 1);
    return !clock(true);
  }
  int readByte(bool ack) {
    int v = 0;
    for (int i = 0; i < 8; ++i) v = v * 2 + (clock(true) ? 1 : 0);
    clock(!ack);
    return v;
  }
};

}  // namespace

TEST(BusLine, SegmentsReachAndCrossings) {
  BusLine l;
  EXPECT_EQ(l.vAt(-5), 3.3);
  EXPECT_EQ(l.vAt(1e9), 3.3);
  l.clear(0);
  EXPECT_EQ(l.vAt(10), 0);
  l.clear(3.3);
  l.set(0.0416, 16.92, 100);
  EXPECT_EQ(l.starts.size(), 1u);
  l.set(0.0416, 16.92, 200);  // same drive: nothing added
  EXPECT_EQ(l.starts.size(), 1u);
  EXPECT_DOUBLE_EQ(l.vAt(100), 3.3);  // a segment starts at its start voltage
  EXPECT_NEAR(l.vAt(1000), 0.0416, 1e-6);
  l.set(3.3, 16.92, 500);
  l.set(3.3, 16.92, 300);  // an earlier change rewrites the future
  EXPECT_EQ(l.starts.size(), 2u);
  EXPECT_EQ(l.starts.back(), 300);
  auto x = l.crossings(0, 2000);
  ASSERT_EQ(x.size(), 2u);
  EXPECT_FALSE(x[0].second);
  EXPECT_TRUE(x[1].second);
  EXPECT_NEAR(x[0].first, 100 + 16.92 * std::log((3.3 - 0.0416) / (1.65 - 0.0416)), 1e-9);
  EXPECT_TRUE(BusLine().crossings(0, 1000).empty());
  // A floating line sinks and never reaches VIH.
  BusLine f;
  f.clear(0);
  f.set(0, 7200, 0);
  EXPECT_FALSE(f.reach(20'000, kI2cVih).has_value());
  f.set(3.3, 16.92, 30'000);
  EXPECT_EQ(*f.reach(30'010, -1), 30'010);  // already passed
  EXPECT_NEAR(*f.reach(30'000, kI2cVih), 30'000 + 16.92 * std::log(3.3 / (3.3 - kI2cVih)), 1e-9);
  // The segment cap drops the oldest block.
  BusLine cap;
  for (int i = 0; i <= 20'000; ++i) cap.set(i % 2 ? 3.3 : 0.0, 1, i);
  EXPECT_EQ(cap.starts.size(), 15'001u);
  EXPECT_EQ(cap.idleV, cap.v0s.front());
  // Trim after trim, the columns packed now and then and rewrites on top: the line keeps
  // exactly the newest segments, in order, and reads each as its own formula.
  size_t kept = 15'001;
  const auto push = [&] {
    if (++kept > BusLine::kMaxSegs) kept -= BusLine::kTrim;
  };
  for (int i = 20'001; i <= 130'000; ++i) {
    cap.set(i % 2 ? 3.3 : 0.0, 1 + (i % 3), i);
    push();
    double last = i;
    if (i % 7 == 0) {
      cap.set(1.0, 0.75, i + 0.5);
      push();
      cap.set(2.0, 0.5, i + 0.25);  // replaces the segment at i + 0.5
      --kept;
      push();
      last = i + 0.25;
    }
    if (i % 10'007 != 0 && i != 130'000) continue;
    ASSERT_EQ(cap.starts.size(), kept) << i;
    EXPECT_EQ(cap.starts.back(), last) << i;
    EXPECT_EQ(cap.idleV, cap.v0s.front()) << i;
    for (size_t k = 0; k < cap.starts.size(); k += 997) {
      const double s0 = cap.starts[k], tau = cap.taus[k], t = s0 + 0.125;
      if (k > 0) {
        EXPECT_LT(cap.starts[k - 1], s0) << i;
      }
      const double want = cap.targets[k] + (cap.v0s[k] - cap.targets[k]) * std::exp(-(t - s0) / tau);
      EXPECT_EQ(cap.vAt(t), want) << i << " " << k;
      EXPECT_EQ(cap.vAt(t), want) << i << " " << k;
      EXPECT_EQ(cap.vAt(s0), cap.targets[k] + (cap.v0s[k] - cap.targets[k]) * std::exp(-0.0 / tau)) << i << " " << k;
    }
  }
}

TEST(I2cLines, DriveTable) {
  struct Case { int pull, cap; double tau; double low; } cases[] = {
      {1, 0, 3.6, 0.187}, {1, 1, 14.4, 0.187}, {1, 2, 28.8, 0.187}, {2, 0, 16.92, 0.0416}, {2, 1, 67.68, 0.0416},
      {2, 2, 135.36, 0.0416}, {3, 0, 36, 0.0198}, {3, 1, 144, 0.0198}, {3, 2, 288, 0.0198}, {0, 1, 7200, 0},
  };
  for (auto &c : cases) {
    Rig g;
    g.i2c().i2cCfg->pullIdx = c.pull;
    g.i2c().i2cCfg->capIdx = c.cap;
    g.board.reset();
    g.board.clockMhz = 72;
    g.w(kRccApb2, 1u << 3);
    g.w(kGpiobCrl, 0x77444444u);
    g.w(kGpiobBsrr, 1u << 6);  // SCL released, SDA pulled low
    auto [v, tau] = g.i2c().drive(0);
    EXPECT_NEAR(tau, c.tau, 1e-9) << c.pull << c.cap;
    EXPECT_NEAR(g.i2c().drive(1).first, c.low, 1e-3) << c.pull << c.cap;
    EXPECT_EQ(v, c.pull ? 3.3 : 0.0);
  }
  Rig g;
  g.i2c().i2cCfg->pullIdx = 0;
  g.board.reset();
  g.w(kRccApb2, 1u << 3);
  g.w(kGpiobBsrr, 1u << 6);
  g.w(kGpiobCrl, 0x88444444u);  // inputs with the internal pull-up on PB6
  EXPECT_NEAR(g.i2c().drive(0).second, 40000 * 5e-11 * 72e6, 1e-9);
  EXPECT_EQ(g.i2c().drive(1).second, 7200);
}

TEST(I2cLines, PushPullFightsASlave) {
  Rig g;
  g.i2c().i2cCfg->stuck = true;
  g.board.reset();
  g.w(kRccApb2, 1u << 3);
  g.w(kGpiobBsrr, 1u << 7);
  g.w(kGpiobCrl, 0x37444444u);  // SDA push-pull GPIO high against the stuck slave
  g.wait(1000);
  EXPECT_NEAR(g.i2c().sda.vAt(static_cast<double>(g.board.time)), 2.3294117647058825, 1e-6);
  EXPECT_TRUE(g.hinted("i2c-fight"));
}

TEST(I2cController, ResetRegistersAndTiming) {
  Rig g;
  g.w(kRccApb1, 1u << 21);
  EXPECT_EQ(g.r(kTrise), 2u);
  for (uint32_t a : {kCr1, kCr2, kDr, kSr1, kSr2, kCcr}) EXPECT_EQ(g.r(a), 0u) << a;
  struct Case { uint32_t ccr; int mhz; double high, low; } cases[] = {
      {0, 72, 8, 8}, {180, 72, 360, 360}, {0x8000 | 30, 72, 60, 120}, {0xC000 | 4, 72, 72, 128}, {40, 8, 360, 360},
  };
  for (auto &c : cases) {
    g.board.clockMhz = c.mhz;
    g.w(kCcr, c.ccr);
    EXPECT_DOUBLE_EQ(g.i2c().tHigh(), c.high) << c.ccr;
    EXPECT_DOUBLE_EQ(g.i2c().tLow(), c.low) << c.ccr;
  }
  g.board.clockMhz = 72;
  g.w(kCcr, 180);
  EXPECT_DOUBLE_EQ(g.i2c().nominalHz(), 100'000);
  EXPECT_NEAR(*g.i2c().riseS() * 1e9, 199, 1);
  EXPECT_NEAR(g.i2c().stepT(), 2.846, 1e-3);
  EXPECT_EQ(g.i2c().nodeName(200), "SCL");
  EXPECT_EQ(g.i2c().nodeName(202), "—");
  EXPECT_FALSE(g.i2c().nodeSignal(g.board, 202));
  EXPECT_NEAR(g.i2c().nodeSignal(g.board, 201)(5), 3.3, 1e-9);
  g.i2c().i2cCfg->pullIdx = 0;
  g.i2c().i2cCfg->capIdx = 1;
  EXPECT_NEAR(g.i2c().stepT(), 2.72, 1e-3);
}

TEST(I2cController, RegisterDrivenSensorRead) {
  Rig g;
  g.init();
  auto v = g.sensorRead(0x00, 2);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], 0x18);
  EXPECT_EQ(v[1], 0x80);
  g.wait(2000);
  EXPECT_EQ(g.labels(), kSensorRead);
  EXPECT_FALSE(g.i2c().msl);
  EXPECT_EQ(g.r(kCr1) & START, 0u);
  EXPECT_NEAR(g.i2c().period, 740, 10);
  EXPECT_EQ(g.i2c().bytes, 5);
  EXPECT_TRUE(g.board.hints.empty()) << g.board.hints.front().key;
  auto f = g.i2c().decode(0, static_cast<double>(g.board.time));
  EXPECT_EQ(f[1].kind, 1);
  EXPECT_EQ(f[2].kind, 2);
  EXPECT_EQ(f[6].kind, 3);
  EXPECT_EQ(f[0].kind, 0);
  // ID register and the config register.
  EXPECT_EQ(g.sensorRead(0x0F, 1), std::vector<int>{0x5A});
  g.wait(2000);
  ASSERT_TRUE(g.start(0x90));
  g.clearAddr();
  g.send(0x02);
  g.send(0x42);
  g.waitSr1(BTF);
  g.w(kCr1, g.r(kCr1) | STOP);
  g.wait(2000);
  EXPECT_EQ(g.sensorRead(0x02, 1), std::vector<int>{0x42});
}

TEST(I2cController, BitBangedReadDecodesTheSame) {
  Rig g;
  BitBang m(g);
  double from = static_cast<double>(g.board.time);
  m.start();
  EXPECT_TRUE(m.writeByte(0x90));
  EXPECT_TRUE(m.writeByte(0x00));
  m.restart();
  EXPECT_TRUE(m.writeByte(0x91));
  EXPECT_EQ(m.readByte(true), 0x18);
  EXPECT_EQ(m.readByte(false), 0x80);
  m.stop();
  g.wait(1000);
  EXPECT_EQ(g.labels(from), kSensorRead);
}

TEST(I2cController, SlowBusStretchesTheClock) {
  Rig g;
  g.i2c().i2cCfg->pullIdx = 3;
  g.i2c().i2cCfg->capIdx = 2;
  g.board.reset();
  g.board.clockMhz = 72;
  g.init();
  EXPECT_EQ(g.sensorRead(0x00, 2).size(), 2u);
  EXPECT_NEAR(g.i2c().period, 1065, 10);
  EXPECT_TRUE(g.hinted("i2c-rise"));
  EXPECT_NE(g.hintEn("i2c-rise").find("≈ 3389 ns with R·C = 10.0 kΩ · 400 pF"), std::string::npos);
}

TEST(I2cController, MistakesAndTheirHints) {
  {  // Unshifted address.
    Rig g;
    g.init();
    EXPECT_FALSE(g.start(0x48));
    EXPECT_EQ(g.i2c().nacks, 1);
    EXPECT_NE(g.hintEn("i2c-nack").find("address 0x48 (NACK"), std::string::npos);
    EXPECT_NE(g.hintEn("i2c-nack").find("looks like the address was not shifted"), std::string::npos);
    g.wait(3000);
    EXPECT_EQ(g.labels(), (std::vector<std::string>{"S", "0x24 W N", "P"}));
  }
  {  // SCL held low after a NACK until STOP.
    Rig g;
    g.init();
    g.w(kCr1, PE | START);
    g.waitSr1(SB);
    g.w(kDr, 0x20);
    g.waitSr1(AF);
    g.wait(5000);
    EXPECT_LT(g.i2c().scl.vAt(static_cast<double>(g.board.time)), 1);
    EXPECT_TRUE(g.i2c().msl);
    g.w(kCr1, PE | STOP);
    g.wait(3000);
    EXPECT_FALSE(g.i2c().msl);
  }
  {  // PE = 0, STOP while idle, pins not given.
    Rig g;
    g.w(kRccApb1, 1u << 21);
    g.w(kCr1, START);
    EXPECT_TRUE(g.hinted("i2c-pe"));
    g.w(kCr1, PE | STOP);
    EXPECT_EQ(g.r(kCr1), PE);
    g.w(kCr2, 36);
    g.w(kCcr, 180);
    g.w(kTrise, 37);
    g.w(kCr1, PE | START);
    EXPECT_TRUE(g.hinted("i2c-pins"));
    EXPECT_NE(g.hintEn("i2c-pins").find("port B has no clock"), std::string::npos);  // port B never clocked
  }
  {  // Wrong FREQ, CCR and TRISE, remapped pins in push-pull.
    Rig g;
    g.w(kRccApb2, 1u << 3);
    g.w(kRccApb1, 1u << 21);
    g.board.mapr = 2;
    g.w(0x40010C04, 0x444444BBu);
    g.w(kCr1, PE | START);
    EXPECT_TRUE(g.hinted("i2c-freq"));
    EXPECT_TRUE(g.hinted("i2c-ccr"));
    EXPECT_TRUE(g.hinted("i2c-trise"));
    EXPECT_EQ(g.hintEn("i2c-pp").rfind("PB8/PB9", 0), 0u);
  }
  {  // No pull-up: the START waits and the SR1 poll explains why.
    Rig g;
    g.i2c().i2cCfg->pullIdx = 0;
    g.board.reset();
    g.board.clockMhz = 72;
    g.init();
    g.w(kCr1, PE | START);
    EXPECT_FALSE(g.waitSr1(SB, 20'000));
    EXPECT_TRUE(g.i2c().busy());
    EXPECT_TRUE(g.hinted("i2c-nopull"));
  }
  {  // Two DR writes while TXE = 0: the first is lost.
    Rig g;
    g.init();
    ASSERT_TRUE(g.start(0x90));
    g.w(kDr, 0x01);
    g.w(kDr, 0x02);
    EXPECT_TRUE(g.hinted("i2c-txe"));
    g.clearAddr();
    g.waitSr1(BTF);
    g.w(kCr1, PE | STOP);
    g.wait(3000);
    EXPECT_EQ(g.labels(), (std::vector<std::string>{"S", "0x48 W A", "02 A", "P"}));
  }
}

TEST(I2cController, ReceiverHoldsSecondByteUntilDrIsRead) {
  Rig g;
  g.init();
  g.w(kCr1, PE | ACK);
  ASSERT_TRUE(g.start(0x91));
  g.clearAddr();
  g.wait(30'000);
  EXPECT_TRUE(g.r(kSr1) & BTF);
  EXPECT_EQ(g.i2c().bytes, 3);
  EXPECT_TRUE(g.i2c().rxHeld.has_value());
  g.w(kCr1, PE | STOP);
  EXPECT_EQ(g.r(kDr), 0x18u);
  EXPECT_EQ(g.r(kDr), 0x80u);
}

TEST(I2cController, StopAfterAnAcknowledgedLastByteFormsOnlyWhenTheSlaveLetsGo) {
  // The master acknowledges its last byte and sets STOP: the sensor already drives the next
  // byte's first bit. Config (0x00) after the temperature keeps SDA low: no STOP, the bus stays
  // busy until nine clocks free it; a negative temperature (0xF6 after 0x0E, 0x0F) lets it form.
  struct Case {
    Stand stand;
    int reg;
    double tempC;
    bool stuck;
  };
  for (Case c : {Case{Stand::i2c, 0x00, 24.5, true}, Case{Stand::mpu6050, 0x00, 24.5, true},
                 Case{Stand::i2c, 0x0E, -10, false}}) {
    Rig g(c.stand);
    g.i2c().i2cCfg->tempC = c.tempC;
    g.init();
    ASSERT_TRUE(g.start(0x90));
    g.clearAddr();
    g.send(c.reg);
    g.waitSr1(BTF);
    g.w(kCr1, g.r(kCr1) | ACK);
    ASSERT_TRUE(g.start(0x91));
    g.clearAddr();
    ASSERT_TRUE(g.waitSr1(RXNE));
    g.w(kCr1, g.r(kCr1) | STOP);  // ACK left on
    g.r(kDr);
    ASSERT_TRUE(g.waitSr1(RXNE));
    g.r(kDr);
    g.wait(3000);
    SCOPED_TRACE(c.reg);
    EXPECT_FALSE(g.i2c().msl);
    EXPECT_EQ(g.r(kCr1) & STOP, 0u);
    EXPECT_EQ(g.i2c().busy(), c.stuck);
    EXPECT_EQ((g.r(kSr2) >> 1) & 1, c.stuck ? 1u : 0u);
    EXPECT_EQ(g.hinted("i2c-stuck"), c.stuck);
    EXPECT_EQ(g.i2c().slaves.phase, c.stuck ? I2cPhase::rdata : I2cPhase::idle);
    const auto l = g.labels();
    EXPECT_EQ(l.back() == "P", !c.stuck) << l.back();
    if (!c.stuck) continue;
    g.w(kCr1, PE | START);  // waits for the bus
    EXPECT_FALSE(g.waitSr1(SB, 20'000));
    g.w(kCr1, SWRST);
    g.w(kCr1, 0);
    BitBang m(g);
    const int falls = m.clockOut();
    EXPECT_GE(falls, 1);
    EXPECT_LE(falls, 9);
    m.line(6, false), m.line(7, false), m.line(6, true), m.line(7, true);
    EXPECT_EQ(g.i2c().slaves.phase, I2cPhase::idle);
    g.init();
    EXPECT_EQ(g.sensorRead(0, 2), (std::vector<int>{0x18, 0x80}));
  }
}

// Lines let go without a STOP — I2C1 reset in the middle of a transfer (SWRST as the
// course's i2c_init() does, or PE cleared and set), or a pull-up picked while the program
// waits on an unpulled bus — are seen by the slaves: the next START is a START to them, not
// a clock edge that would shift the address by a bit and NACK it. With and without a GPIOB
// write before the next read.
TEST(I2cController, LinesLetGoWithoutAStopDoNotSpoilTheNextRead) {
  // The transfer up to SB, ADDR (write), BTF after the pointer byte, or SB of the repeated START.
  auto cutAfter = [](int stage) {
    return [stage](Rig &g) {
      g.w(kCr1, PE | START);
      ASSERT_TRUE(g.waitSr1(SB));
      if (stage == 0) return;
      g.w(kDr, 0x90);
      ASSERT_TRUE(g.waitSr1(ADDR));
      if (stage == 1) return;
      g.clearAddr();
      g.send(0x00);
      ASSERT_TRUE(g.waitSr1(BTF));
      if (stage == 2) return;
      g.w(kCr1, PE | START);
      ASSERT_TRUE(g.waitSr1(SB));
    };
  };
  auto peOffOn = [](Rig &g) {
    g.w(kCr1, 0);
    g.w(kCr1, PE);
  };
  auto reinit = [](Rig &g) { g.init(); };
  struct Case {
    const char *what;
    std::function<void(Rig &)> before, reset;
    bool unpulled = false;
  };
  const std::vector<Case> cases = {
      {"SB, i2c_init", cutAfter(0), reinit},
      {"ADDR, i2c_init", cutAfter(1), reinit},
      {"BTF, i2c_init", cutAfter(2), reinit},
      {"repeated SB, i2c_init", cutAfter(3), reinit},
      {"SB, PE cleared", cutAfter(0), peOffOn},
      {"ADDR, PE cleared", cutAfter(1), peOffOn},
      {"BTF, PE cleared", cutAfter(2), peOffOn},
      {"START on an unpulled bus, then 4.7 kOhm",
       [](Rig &g) {
         g.w(kCr1, PE | START);
         EXPECT_FALSE(g.waitSr1(SB, 5'000));
       },
       [](Rig &g) {
         g.i2c().i2cCfg->pullIdx = 2;
         g.i2c().benchChanged();
         ASSERT_TRUE(g.waitSr1(SB));
         g.w(kDr, 0x90);
         ASSERT_TRUE(g.waitSr1(ADDR));
         g.clearAddr();
         g.send(0x00);
         ASSERT_TRUE(g.waitSr1(BTF));
         g.w(kCr1, PE | STOP);
         g.wait(2'000);
       },
       true},
  };
  for (const Case &c : cases) {
    for (bool gpioWrite : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (gpioWrite ? ", GPIOB written" : ""));
      Rig g;
      if (c.unpulled) {
        g.i2c().i2cCfg->pullIdx = 0;
        g.board.reset();
        g.board.clockMhz = 72;
      }
      g.init();
      c.before(g);
      g.wait(200);
      c.reset(g);
      if (gpioWrite) g.w(kGpiobBsrr, 1u);  // PB0, not a bus pin
      g.wait(200);
      const auto from = static_cast<double>(g.board.time);
      EXPECT_EQ(g.sensorRead(0, 2), (std::vector<int>{0x18, 0x80}));
      g.wait(3'000);
      // No STOP ended the cut transfer: to a decoder the next START may be a repeated one.
      auto labels = g.labels(from);
      ASSERT_FALSE(labels.empty());
      EXPECT_TRUE(labels.front() == "S" || labels.front() == "Sr") << labels.front();
      labels.front() = "S";
      EXPECT_EQ(labels, kSensorRead);
      EXPECT_EQ(g.i2c().nacks, 0);
      EXPECT_FALSE(g.hinted("i2c-nack"));
    }
  }
}

TEST(I2cSlaves, SensorRegisters) {
  auto cfg = std::make_shared<I2cCfg>();
  TempSensor s(cfg);
  struct Case { double t; int hi, lo; } cases[] = {{24.5, 0x18, 0x80}, {-10.25, 0xF5, 0xC0}, {0, 0, 0}};
  for (auto &c : cases) {
    cfg->tempC = c.t;
    EXPECT_EQ(s.regByte(0), c.hi) << c.t;
    EXPECT_EQ(s.regByte(1), c.lo) << c.t;
  }
  s.write(15, true);
  EXPECT_EQ(s.read(), 0x5A);
  EXPECT_EQ(s.pointer, 0);
}

TEST(I2cSlaves, EepromPagesWriteCycleAndPolling) {
  Rig g;
  g.init();
  ASSERT_TRUE(g.start(0xA0));
  g.clearAddr();
  g.send(0x10);
  for (int i = 0; i < 20; ++i) g.send(i + 1);
  g.waitSr1(BTF);
  g.w(kCr1, PE | STOP);
  g.wait(3000);
  auto &img = g.i2c().i2cCfg->eepromImage;
  EXPECT_EQ(img[0x10], 17);
  EXPECT_EQ(img[0x13], 20);
  EXPECT_EQ(img[0x14], 5);
  double from = static_cast<double>(g.board.time);
  EXPECT_FALSE(g.start(0xA0));
  EXPECT_TRUE(g.hinted("i2c-ee-busy"));
  EXPECT_FALSE(g.hinted("i2c-nack"));
  EXPECT_EQ(g.i2c().eeprom.busyNacks, 1);
  g.wait(3000);
  auto f = g.i2c().decode(from, static_cast<double>(g.board.time));
  ASSERT_GE(f.size(), 2u);
  EXPECT_EQ(f[1].label, "0x50 W N");
  EXPECT_EQ(f[1].kind, 3);
  g.at(g.i2c().eeprom.busyUntil + 10);
  // Sequential read across the end of memory.
  img[0xFE] = 1, img[0xFF] = 2, img[0] = 3;
  ASSERT_TRUE(g.start(0xA0));
  g.clearAddr();
  g.send(0xFE);
  g.waitSr1(BTF);
  EXPECT_EQ(g.readN(0x50, 3), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(g.i2c().eeprom.pointer, 1);
}

TEST(I2cSlaves, StuckBusFreedByNineClocks) {
  Rig g;
  g.i2c().i2cCfg->stuck = true;
  g.board.reset();
  g.board.clockMhz = 72;
  EXPECT_LT(g.i2c().sda.vAt(0), 1);
  g.init();
  g.w(kCr1, SWRST);  // a soft reset does not release the slave
  g.w(kCr1, 0);
  EXPECT_LT(g.i2c().sda.vAt(static_cast<double>(g.board.time)), 1);
  BitBang m(g);
  const int falls = m.clockOut();
  EXPECT_EQ(falls, 6);
  m.line(6, false), m.line(7, false), m.line(6, true), m.line(7, true);
  EXPECT_EQ(g.i2c().slaves.phase, I2cPhase::idle);
  g.w(kGpiobCrl, 0xFF444444u);
  EXPECT_TRUE(g.labels().empty());
  g.init();
  EXPECT_EQ(g.sensorRead(0, 2), (std::vector<int>{0x18, 0x80}));
}

// Recovery from a slave stopped where SDA = 1 is not the end of its byte: in 0x10 and 0x52 a
// 0 follows the 1. Clocking until SDA reads 1 and then a START and a STOP with SCL left high
// frees the bus, and so do nine clocks and a STOP; a STOP begun by an SCL fall right after
// SDA reads 1 clocks that 0 out, and the slave holds SDA again.
TEST(I2cSlaves, StuckBusCureThatAlwaysWorks) {
  enum class Cure { startStopSclHigh, nineClocks, stopFromSclFall };
  struct Case {
    int byte, bitCnt;    // the slave drives bit 7 − bitCnt, a 0
    bool fallStopFrees;  // the next bit after the first 1 is a 1 (or the ACK)
  };
  for (Case c : {Case{0x00, 2, true}, Case{0x18, 2, true}, Case{0x10, 2, false}, Case{0x10, 1, false},
                 Case{0x52, 0, false}}) {
    for (Cure cure : {Cure::startStopSclHigh, Cure::nineClocks, Cure::stopFromSclFall}) {
      SCOPED_TRACE(std::to_string(c.byte) + " at " + std::to_string(c.bitCnt) + ", cure " +
                   std::to_string(static_cast<int>(cure)));
      Rig g;
      g.i2c().i2cCfg->stuck = true;
      g.board.reset();
      g.board.clockMhz = 72;
      g.i2c().slaves.outByte = c.byte;
      g.i2c().slaves.bitCnt = c.bitCnt;
      BitBang m(g);
      ASSERT_FALSE(m.sda());
      if (cure == Cure::nineClocks) {
        for (int i = 0; i < 9; ++i) m.line(6, false), m.line(6, true);
      } else {
        m.clockOut();
      }
      if (cure == Cure::startStopSclHigh) m.line(7, false), m.line(7, true);
      else m.line(6, false), m.line(7, false), m.line(6, true), m.line(7, true);
      const bool frees = cure != Cure::stopFromSclFall || c.fallStopFrees;
      EXPECT_EQ(m.sda(), frees);
      EXPECT_EQ(g.i2c().slaves.phase == I2cPhase::idle, frees);
      if (!frees) continue;
      g.init();
      EXPECT_FALSE(g.i2c().busy());
      EXPECT_EQ(g.sensorRead(0, 2), (std::vector<int>{0x18, 0x80}));
    }
  }
}

TEST(I2cController, NoPullUpMidTransferHangsUntilSwrst) {
  Rig g;
  g.init();
  ASSERT_TRUE(g.start(0x90));
  g.i2c().i2cCfg->pullIdx = 0;
  g.i2c().benchChanged();
  g.clearAddr();
  g.send(0x00);
  g.wait(50'000);
  EXPECT_TRUE(g.hinted("i2c-scl-stuck"));
  EXPECT_FALSE(g.r(kSr1) & BTF);
  g.w(kCr1, SWRST);
  EXPECT_FALSE(g.i2c().msl);
  EXPECT_EQ(g.i2c().step, I2cPeriph::Step::none);
}

TEST(I2cEngine, StartAndRepeatedStartTiming) {
  Rig g;
  g.init();
  g.wait(100);
  auto t = static_cast<double>(g.board.time);
  g.w(kCr1, PE | START);
  EXPECT_EQ(g.i2c().sda.starts.back(), t);  // SDA falls at once
  EXPECT_EQ(g.r(kSr1) & SB, 0u);
  g.at(static_cast<int64_t>(t + 360) - 1);
  EXPECT_EQ(g.r(kSr1) & SB, 0u);
  g.at(static_cast<int64_t>(t + 360));
  EXPECT_EQ(g.r(kSr1) & SB, SB);
  EXPECT_EQ(g.i2c().scl.starts.back(), t + 360);  // SCL falls tHigh later
  EXPECT_EQ(g.i2c().slaves.phase, I2cPhase::addr);
  EXPECT_TRUE(g.i2c().msl);
  // SB clears on the address write alone; ADDR needs SR1 then SR2.
  g.w(kDr, 0x90);
  EXPECT_EQ(g.i2c().sr1 & SB, 0);
  g.wait(9 * 800);
  EXPECT_EQ(g.i2c().sr1 & ADDR, ADDR);
  g.r(kSr2);
  EXPECT_EQ(g.i2c().sr1 & ADDR, ADDR);
  g.r(kSr1);
  g.r(kSr2);
  EXPECT_EQ(g.i2c().sr1 & ADDR, 0);
  g.w(kCr1, PE | START);
  g.waitSr1(SB);
  // A repeated START: SDA released at once, SCL at tLow / 2, SDA low tHigh after SCL reached VIH.
  g.w(kDr, 0x90);
  g.waitSr1(ADDR);
  g.clearAddr();
  g.wait(100);
  auto t2 = static_cast<double>(g.board.time);
  g.w(kCr1, PE | START);
  EXPECT_GT(g.i2c().sda.targetAt(t2), 3);
  g.at(static_cast<int64_t>(t2 + 180));
  double tr = *g.i2c().scl.reach(t2 + 180, kI2cVih);
  g.at(static_cast<int64_t>(tr + 400));
  EXPECT_NEAR(g.i2c().sda.starts.back(), tr + 360, 1e-9);
  g.waitSr1(SB);
  EXPECT_EQ(g.i2c().bytes, 2);
}

TEST(I2cController, StartOnAStuckBusExplainsTheCure) {
  Rig g(Stand::mpu6050);
  g.i2c().i2cCfg->stuck = true;
  g.board.reset();
  g.board.clockMhz = 72;
  g.init();
  g.w(kCr1, PE | START);
  EXPECT_FALSE(g.waitSr1(SB, 20'000));
  EXPECT_TRUE(g.i2c().busy());
  EXPECT_TRUE(g.hinted("i2c-stuck"));
  EXPECT_FALSE(g.hinted("i2c-nopull"));
}
