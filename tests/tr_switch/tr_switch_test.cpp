#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "analog/tr_switch.h"

using namespace sandbox::tr_switch;

namespace {

TrBench benchOf(TrMode m) {
  TrBench b;
  b.select(m);
  return b;
}

struct Settled {
  TrOp op;
  double ctrl, sw, aux, load;
};

Settled settled(const TrBench &b, bool high) {
  TrCircuit c(b);
  c.settle(high);
  return {c.op(), c.volts(c.nCtrl), c.volts(c.nSw), c.volts(c.nAux), c.loadCurrent()};
}

}  // namespace

TEST(TrSwitchCircuit, NpnLedSaturatedAndOff) {
  TrBench b = benchOf(TrMode::npnLed);
  TrCircuit c(b);
  c.settle(true);
  TrOp o = c.op();
  EXPECT_NEAR(c.volts(c.nCtrl), 0.74, 0.02);
  EXPECT_NEAR(c.volts(c.nSw), 0.05, 0.03);
  EXPECT_NEAR(c.loadCurrent(), 19.7e-3, 0.3e-3);
  EXPECT_NEAR(c.volts(5), 2.05, 0.05);  // the LED anode
  EXPECT_NEAR(c.ledCurrent(), c.loadCurrent(), 1e-5);
  EXPECT_EQ(o.region, TrRegion::on);
  EXPECT_NEAR(o.p, 2.7e-3, 0.4e-3);
  Settled off = settled(b, false);
  EXPECT_EQ(off.op.region, TrRegion::off);
  EXPECT_NEAR(off.load, 0, 1e-5);
}

TEST(TrSwitchCircuit, NpnActiveCurrentFollowsBeta) {
  struct Case { double beta, iLoad, tol; } cases[] = {{100, 2.6e-3, 0.3e-3}, {50, 1.3e-3, 0.2e-3}, {400, 10e-3, 1e-3}};
  for (const Case &k : cases) {
    TrBench b = benchOf(TrMode::npnLed);
    b.rb = 100e3;
    b.beta = k.beta;
    Settled s = settled(b, true);
    EXPECT_NEAR(s.load, k.iLoad, k.tol) << k.beta;
    EXPECT_EQ(s.op.region, TrRegion::linear) << k.beta;
    if (k.beta == 100) {
      EXPECT_NEAR(s.sw, 2.8, 0.15);
    }
  }
}

TEST(TrSwitchCircuit, MosfetCircuitsSettled) {
  struct Case {
    const char *name;
    TrMode mode;
    std::function<void(TrBench &)> change;
    bool high;
    double sw, swTol;
    TrRegion region;
  } cases[] = {
      {"logic on", TrMode::nmos, nullptr, true, 0.03, 0.02, TrRegion::on},
      {"standard on", TrMode::nmos, [](TrBench &b) { b.logicLevel = false; }, true, 7.5, 0.3, TrRegion::linear},
      {"nmos off", TrMode::nmos, nullptr, false, 12, 0.01, TrRegion::off},
      {"high driver on", TrMode::highSide, nullptr, true, 12, 0.05, TrRegion::on},
      {"high driver off", TrMode::highSide, nullptr, false, 0, 0.01, TrRegion::off},
      {"high direct high", TrMode::highSide, [](TrBench &b) { b.npnDriver = false; }, true, 12, 0.05, TrRegion::on},
      {"high direct low", TrMode::highSide, [](TrBench &b) { b.npnDriver = false; }, false, 12, 0.05, TrRegion::on},
      {"open drain off", TrMode::openDrain, nullptr, false, 5, 0.01, TrRegion::off},
  };
  for (const Case &k : cases) {
    TrBench b = benchOf(k.mode);
    if (k.change) k.change(b);
    Settled s = settled(b, k.high);
    EXPECT_NEAR(s.sw, k.sw, k.swTol) << k.name;
    EXPECT_EQ(s.op.region, k.region) << k.name;
  }
  TrBench std = benchOf(TrMode::nmos);
  std.logicLevel = false;
  EXPECT_NEAR(settled(std, true).op.p, 2.8, 0.2);
}

TEST(TrSwitchCircuit, HighSideGateAndDriver) {
  TrBench b = benchOf(TrMode::highSide);
  EXPECT_NEAR(settled(b, true).ctrl, 0.04, 0.03);
  EXPECT_NEAR(settled(b, false).ctrl, 12, 0.01);
  b.npnDriver = false;
  Settled hi = settled(b, true), lo = settled(b, false);
  EXPECT_NEAR(hi.op.vCtrl, 8.6, 0.2);  // source-gate
  EXPECT_NEAR(lo.op.vCtrl, 11.8, 0.2);
  TrCircuit c(b);
  EXPECT_EQ(c.nAux, -1);
  EXPECT_EQ(c.volts(c.nAux), 0);
}

TEST(TrSwitchCircuit, CoilMotorAndPullUp) {
  TrCircuit relay(benchOf(TrMode::relay));
  relay.settle(true);
  EXPECT_NEAR(relay.loadCurrent(), 0.030, 0.0005);
  TrCircuit motor(benchOf(TrMode::motor));
  motor.settle(true);
  EXPECT_NEAR(motor.motorSpeed(), 496, 5);
  EXPECT_NEAR(motor.loadCurrent(), 1.02, 0.02);
  struct Case { double rPull, i, tol; } cases[] = {{1000, 5e-3, 0.2e-3}, {100e3, 50e-6, 2e-6}};
  for (const Case &k : cases) {
    TrBench b = benchOf(TrMode::openDrain);
    b.rPull = k.rPull;
    Settled s = settled(b, true);
    EXPECT_NEAR(s.load, k.i, k.tol) << k.rPull;
    EXPECT_LT(s.sw, 0.1) << k.rPull;
  }
}

TEST(TrSwitchCircuit, ReadoutsWithoutTheirElement) {
  TrCircuit c(benchOf(TrMode::nmos));
  c.settle(true);
  EXPECT_EQ(c.volts(-1), 0);
  EXPECT_EQ(c.clampPower(), 0);
  EXPECT_EQ(c.motorSpeed(), 0);
  EXPECT_EQ(c.ledCurrent(), 0);
  TrBench r = benchOf(TrMode::relay);
  r.clamp = TrClamp::none;
  TrCircuit bare(r);
  EXPECT_EQ(bare.clampDiode, nullptr);
}

TEST(TrSwitchBench, SelectRestoresDefaultsAndBumpsRevision) {
  TrBench b;
  b.rb = 47e3;
  b.clamp = TrClamp::zener;
  b.npnDriver = false;
  for (int m = 0; m < kTrModeCount; ++m) {
    const int before = b.revision;
    b.select(static_cast<TrMode>(m));
    EXPECT_EQ(b.revision, before + 1);
    EXPECT_EQ(b.rg, m == int(TrMode::motor) ? 1000 : 100);
    EXPECT_EQ(b.rb, 1000);
    EXPECT_EQ(b.clamp, TrClamp::diode);
    EXPECT_TRUE(b.npnDriver);
    EXPECT_EQ(b.rPull, 10000);
  }
  EXPECT_EQ(b.changed(), 6);
  EXPECT_EQ(b.revision, 7);
}

// A circuit whose matrix is singular: the step fails and leaves the unknowns alone.
TEST(TrSwitchCircuit, SingularStepRestoresUnknowns) {
  TrCircuit c(benchOf(TrMode::nmos));
  c.settle(true);
  std::vector<double> before = c.c.x;
  c.elements.clear();  // nothing loads: an all-zero Jacobian
  EXPECT_FALSE(c.step(1e-6, 0.0));
  for (int k = 0; k < c.c.count; ++k)
    if (k != 2) {
      EXPECT_EQ(c.c.x[size_t(k)], before[size_t(k)]) << k;
    }
  EXPECT_EQ(c.c.x[2], 0.0);
}

TEST(TrSwitchCircuit, SolveTable) {
  std::vector<double> a{0, 2, 1, 1}, b{4, 3}, out(2);
  ASSERT_TRUE(solve(a, b, out, 2));  // needs the row swap
  EXPECT_DOUBLE_EQ(out[0], 1);
  EXPECT_DOUBLE_EQ(out[1], 2);
  std::vector<double> s{1, 2, 2, 4}, sb{1, 2}, so(2);
  EXPECT_FALSE(solve(s, sb, so, 2));
}

// Given the point before the last, a step is BDF2: the pull-up's rise, once the gate is down
// and stepped at steps that alternate between h and 1.5·h, converges with the square of the
// step (halving it quarters the error), where backward Euler only halves it.
TEST(TrSwitchCircuit, SecondOrderStepConverges) {
  const TrBench b = benchOf(TrMode::openDrain);
  auto outputAt1us = [&](double h, bool second) {
    TrCircuit c(b);
    c.settle(true);
    // The gate falls within nanoseconds: the same fine steps for every run.
    for (int i = 0; i < 200; ++i) c.step(0.5e-9, 0);
    std::vector<double> before;
    double t = 100e-9, last = 0;
    for (int i = 0; t < 1e-6 * (1 - 1e-12); ++i) {
      const double step = std::min(i % 2 ? 1.5 * h : h, 1e-6 - t);
      const std::vector<double> now = c.c.x;
      EXPECT_TRUE(second && !before.empty() ? c.step(step, 0, nullptr, before.data(), last) : c.step(step, 0));
      before = now;
      last = step;
      t += step;
    }
    return c.volts(c.nSw);
  };
  // Backward Euler at a tiny step, extrapolated to a zero step.
  const double exact = 2 * outputAt1us(1e-10, false) - outputAt1us(2e-10, false);
  ASSERT_GT(exact, 2.5);
  const double two = std::fabs(outputAt1us(40e-9, true) - exact), twoHalf = std::fabs(outputAt1us(20e-9, true) - exact);
  const double one = std::fabs(outputAt1us(40e-9, false) - exact), oneHalf = std::fabs(outputAt1us(20e-9, false) - exact);
  EXPECT_NEAR(two / twoHalf, 4, 0.8);
  EXPECT_NEAR(one / oneHalf, 2, 0.2);
  EXPECT_LT(two, one / 20);
}

namespace {

// An element loaded as it is, without saying what of it a step's start leaves alone: a
// circuit of these has its sensitivities found by loading every element for every column.
class Plain : public El {
 public:
  explicit Plain(std::unique_ptr<El> e) : inner(std::move(e)) {}
  void load(Ctx &c) const override { inner->load(c); }
  std::unique_ptr<El> inner;
};

}  // namespace

// The sensitivities add the channel's and the diodes' currents again for every column rather
// than loading them again, load the coil's and the motor's rows again only for the columns of
// the starts they read, with the figures (exponentials, tanh) of the first load: bit for bit
// what loading every element anew gives, on every circuit, along an edge from the first
// nanoseconds to long steps.
TEST(TrSwitchCircuit, SensitivitiesEqualEveryElementLoadedForEveryColumn) {
  for (TrMode m : {TrMode::npnLed, TrMode::nmos, TrMode::relay, TrMode::motor, TrMode::highSide, TrMode::openDrain})
    for (TrClamp clamp : {TrClamp::diode, TrClamp::zener})
      for (bool high : {false, true}) {
        TrBench b = benchOf(m);
        b.clamp = clamp;
        TrCircuit quick(b), plain(b);
        for (auto &e : plain.elements)
          if (!dynamic_cast<Res *>(e.get()) && !dynamic_cast<Cap *>(e.get())) e = std::make_unique<Plain>(std::move(e));
        quick.settle(!high);
        plain.c.x = quick.c.x;
        const size_t n = size_t(quick.c.n);
        std::vector<double> a(n * n), p(n * n);
        double h = 2e-9;
        for (int i = 0; i < 40; ++i, h *= 1.4) {
          const std::vector<double> before = quick.c.x;
          ASSERT_TRUE(quick.step(h, high ? 3.3 : 0));
          ASSERT_TRUE(plain.step(h, high ? 3.3 : 0));
          ASSERT_EQ(quick.c.x, plain.c.x);
          const bool ok = quick.stepSens(h, high ? 3.3 : 0, before.data(), quick.c.x.data(), a.data());
          ASSERT_EQ(ok, plain.stepSens(h, high ? 3.3 : 0, before.data(), plain.c.x.data(), p.data()));
          if (ok) ASSERT_EQ(a, p) << int(m) << ' ' << int(clamp) << ' ' << high << ' ' << i;
        }
      }
}
