// The nodal solver against the edge cases of its element models and Newton loop.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "analog/tr_net.h"

using namespace tr_amp;

namespace {

double fixedV(double v) { return v; }

// 1 kΩ into 1 µF (τ = 1 ms), driven by a step from 0 to 1 V at t = 0, at its DC point.
void rcStepFromZero(TrNet &n) {
  n.fix("a", [](double t) { return t > 0 ? 1.0 : 0.0; });
  n.res("a", "b", 1000);
  n.cap("b", "gnd", 1e-6);
  n.finish();
  n.dc(0);
}

}  // namespace

TEST(TrNet, AllFixedConvergesAtOnce) {
  TrNet n;
  n.fix("a", [](double) { return 3.0; });
  n.res("a", "gnd", 1000);
  n.finish();
  EXPECT_TRUE(n.unk.empty());
  EXPECT_TRUE(n.newton(1, 0, 0));
  EXPECT_EQ(n.passes, 1);
  EXPECT_DOUBLE_EQ(n.at("a"), 3.0);
}

TEST(TrNet, FloatingNodeSettlesAtZero) {
  TrNet n;
  n.node("x");
  n.finish();
  EXPECT_TRUE(n.dc(0));
  EXPECT_EQ(n.at("x"), 0.0);
}

TEST(TrNet, DividerClimbsHalfAVoltPerPass) {
  TrNet n;
  n.fix("vcc", [](double) { return 9.0; });
  n.res("vcc", "mid", 10e3);
  n.res("mid", "gnd", 10e3);
  n.finish();
  // Nine passes take it to 4.5 V; the tenth converges.
  for (int budget = 1; budget <= 9; ++budget) {
    TrNet m;
    m.fix("vcc", [](double) { return 9.0; });
    m.res("vcc", "mid", 10e3);
    m.res("mid", "gnd", 10e3);
    m.finish();
    EXPECT_FALSE(m.newton(budget, 0, 0)) << budget;
    EXPECT_NEAR(m.at("mid"), 0.5 * budget, 1e-7) << budget;
  }
  EXPECT_TRUE(n.newton(10, 0, 0));
  EXPECT_EQ(n.passes, 10);
  EXPECT_NEAR(n.at("mid"), 4.5, 1e-6);
}

TEST(TrNet, IdxAndAtOfUnknownNames) {
  TrNet n;
  n.node("a");
  n.finish();
  EXPECT_EQ(n.idx("a"), 1);
  EXPECT_EQ(n.idx("zz"), -1);
  EXPECT_EQ(n.at("zz"), 0.0);  // no read outside v
  EXPECT_EQ(n.names.size(), 2u);
}

TEST(TrNet, SecondFixReplacesInPlace) {
  TrNet n;
  n.fix("a", [](double) { return 1.0; });
  n.fix("b", [](double) { return 2.0; });
  n.fix("a", [](double) { return 5.0; });
  ASSERT_EQ(n.fixed.size(), 3u);
  EXPECT_EQ(n.fixed[1].first, n.idx("a"));
  EXPECT_EQ(n.fixed[2].first, n.idx("b"));
  n.finish();
  n.newton(1, 0, 0);
  EXPECT_EQ(n.at("a"), 5.0);
}

TEST(TrNet, JunctionExponentialGoesStraightAbove40Vt) {
  const auto [v1, s1] = tr_amp::exp(0.5);
  EXPECT_DOUBLE_EQ(v1, std::exp(0.5 / kVt));
  EXPECT_DOUBLE_EQ(s1, v1);
  const double vd = 41 * kVt;
  const auto [v2, s2] = tr_amp::exp(vd);
  EXPECT_NEAR(v2 / kE40, (vd / kVt + 1 - 40), 1e-12);
  EXPECT_EQ(s2, kE40);
  // A diode driven hard stays finite.
  TrNet n;
  n.fix("a", [](double) { return 3.0; });
  n.diode("a", "gnd");
  n.finish();
  n.dc(0);
  EXPECT_TRUE(std::isfinite(n.v[1]));
}

TEST(TrNet, DcLeavesCapacitorsOpenAndInductorsShort) {
  TrNet n;
  n.fix("a", [](double) { return 2.0; });
  n.res("a", "b", 1000);
  n.cap("b", "gnd", 1e-6);
  n.capTr("b", "gnd", 1e-6);
  n.res("a", "c", 1000);
  Ind &l = n.ind("c", "gnd", 1e-3);
  n.finish();
  ASSERT_TRUE(n.dc(0));
  EXPECT_NEAR(n.at("b"), 2.0, 1e-6);  // no current through either capacitor
  auto *be = static_cast<Cap *>(n.dyns[0]);
  auto *tr = static_cast<CapTr *>(n.dyns[1]);
  EXPECT_EQ(be->vPrev, n.at("b"));
  EXPECT_EQ(tr->geq, 0.0);
  EXPECT_EQ(tr->iPrev, 0.0);
  EXPECT_EQ(tr->vPrev, n.at("b"));
  EXPECT_TRUE(l.dcMode);
  EXPECT_NEAR(n.at("c"), 2.0 * 1e-3 / (1000 + 1e-3), 1e-12);  // 1 kΩ over 1 mΩ
  EXPECT_DOUBLE_EQ(l.iPrev, 1000 * n.at("c"));
}

TEST(TrNet, PnpMirrorsNpn) {
  auto run = [](bool pnp) {
    TrNet n;
    const double s = pnp ? -1 : 1;
    n.fix("c", [s](double) { return 5.0 * s; });
    n.fix("b", [s](double) { return 0.65 * s; });
    n.fix("e", [](double) { return 0.0; });
    TrBjt &t = n.bjt("c", "b", "e", pnp);
    n.finish();
    n.newton(1, 0, 0);
    return std::make_pair(n.f, t.ic);
  };
  auto [fn, icn] = run(false);
  auto [fp, icp] = run(true);
  ASSERT_EQ(fn.size(), fp.size());
  for (size_t k = 0; k < fn.size(); ++k) EXPECT_DOUBLE_EQ(fn[k], -fp[k]) << k;
  EXPECT_GT(icn, 1e-4);
  EXPECT_DOUBLE_EQ(icn, icp);  // kept in the NPN frame
}

TEST(TrNet, MosfetReversesAndHasNoLeakage) {
  struct Case {
    double d, g, s;
    bool conducts;
    bool keeps;
  } cases[] = {
      {5, 4, 0, true, true},     // saturation, normal
      {0.2, 4, 0, true, true},   // triode
      {0, 4, 1, true, false},    // d below s: roles swapped, kept point unchanged
      {5, 2, 0, false, true},    // vgs at the threshold: nothing
  };
  for (const Case &c : cases) {
    TrNet n;
    TrMos &m = n.nmos();
    n.fix("d", [c](double) { return c.d; });
    n.fix("g", [c](double) { return c.g; });
    n.fix("s", [c](double) { return c.s; });
    m.id = 123;
    n.finish();
    n.newton(1, 0, 0);
    const double i = n.f[size_t(n.idx("d"))];
    EXPECT_EQ(i != 0, c.conducts) << c.d << " " << c.g << " " << c.s;
    if (c.keeps)
      EXPECT_EQ(m.id, i);
    else
      EXPECT_EQ(m.id, 123);
  }
  // 2 V overdrive in saturation at 5 V: 0.02 · 4 · 1.05.
  TrNet n;
  TrMos &m = n.nmos();
  n.fix("d", [](double) { return 5.0; });
  n.fix("g", [](double) { return 4.0; });
  n.finish();
  n.newton(1, 0, 0);
  EXPECT_NEAR(m.id, 0.02 * 4 * 1.05, 1e-15);
}

TEST(TrNet, OpAmpOutputSitsBelowItsRail) {
  // Internal node held exactly at hi: 0.03 · ln 2 below it behind 50 Ω.
  TrNet n;
  n.fix("p", [](double) { return 1.0; });
  n.fix("m", [](double) { return 1.0; });
  n.opamp("p", "m", 5.0, -5.0);
  n.fix("out~oa", [](double) { return 5.0; });
  n.finish();
  ASSERT_TRUE(n.dc(0));
  EXPECT_NEAR(n.at("out"), 5.0 - 0.03 * std::log(2.0), 1e-9);
  EXPECT_NEAR(0.03 * std::log(2.0), 0.0208, 1e-4);

  // Open loop with equal inputs: the offset drives it to just under the upper rail.
  TrNet o;
  o.fix("p", [](double) { return 1.0; });
  o.fix("m", [](double) { return 1.0; });
  o.opamp("p", "m", 3.3, 0.0);
  o.dampedRetry = true;
  o.finish();
  o.dc(0);
  EXPECT_GT(o.at("out"), 3.2);
  EXPECT_LT(o.at("out"), 3.3);
}

TEST(TrNet, StepGivenUpKeepsStartAndHistory) {
  // A source that is NaN at every later time makes each subdivision fail.
  TrNet n;
  n.fix("a", [](double t) { return t == 0 ? 1.0 : std::nan(""); });
  n.res("a", "b", 1000);
  n.cap("b", "gnd", 1e-6);
  n.finish();
  n.dc(0);
  const std::vector<double> before = n.v;
  const double hist = static_cast<Cap *>(n.dyns[0])->vPrev;
  n.step(0, 720);
  EXPECT_EQ(n.v, before);
  EXPECT_EQ(static_cast<Cap *>(n.dyns[0])->vPrev, hist);
  EXPECT_EQ(n.givenUp, 1024);  // every sub-step of the tenth halving
}

TEST(TrNet, RcStepFollowsBackwardEuler) {
  TrNet n;
  rcStepFromZero(n);
  // One step of 1 ms (τ): v = 1 / (1 + τ/h)... = 0.5 for h = τ.
  n.step(0, 72000);
  EXPECT_NEAR(n.at("b"), 0.5, 1e-6);
  (void)fixedV;
}

TEST(TrNet, LinearNetRefactorsWhenTheStepChanges) {
  // Backward Euler on RC (τ = 1 ms) from 0 V toward 1 V: v ← (v + r) / (1 + r), r = h/τ.
  TrNet n;
  rcStepFromZero(n);
  double want = 0, t = 0;
  for (double h : {72000.0, 72000.0, 36000.0, 36000.0, 7200.0, 72000.0}) {
    const double r = h / 72000;
    want = (want + r) / (1 + r);
    n.step(t, t + h);
    t += h;
    EXPECT_NEAR(n.at("b"), want, 1e-8) << h;  // the 1e-12 S on each node aside
  }
  EXPECT_EQ(n.passes - 1, 6);  // after the DC point, one pass a step
}

TEST(TrNet, TryStepKeepsOnlyACalmStep) {
  auto rc = [] {
    auto n = std::make_unique<TrNet>();
    n->fix("a", [](double t) { return t > 0 ? 1.0 : 0.0; });
    n->res("a", "b", 1000);
    n->diode("b", "gnd");  // not linear: Newton's path
    n->cap("b", "gnd", 1e-6);
    n->finish();
    n->dc(0);
    return n;
  };
  auto n = rc();
  const std::vector<double> before = n->v;
  const double hist = static_cast<Cap *>(n->dyns[0])->vPrev;
  EXPECT_FALSE(n->tryStep(0, 72000, 0.1));  // b would rise by about 0.5 V
  EXPECT_EQ(n->v, before);
  EXPECT_EQ(static_cast<Cap *>(n->dyns[0])->vPrev, hist);
  ASSERT_TRUE(n->tryStep(0, 72000, 1.0));
  auto m = rc();
  m->step(0, 72000);
  EXPECT_NEAR(n->at("b"), m->at("b"), 1e-7);
  EXPECT_GT(n->at("b"), 0.4);
  EXPECT_EQ(static_cast<Cap *>(n->dyns[0])->vPrev, n->at("b"));
}

TEST(TrNet, SecondOrderStepFollowsTheExponential) {
  // 1 V through 1 kΩ into 1 µF: τ = 1 ms = 72000 ticks.
  auto rc = [](bool coil) {
    auto n = std::make_unique<TrNet>();
    n->fix("a", [](double t) { return t > 0 ? 1.0 : 0.0; });
    n->res("a", "b", 1000);
    n->cap("b", "gnd", 1e-6);
    if (coil) n->ind("b", "gnd", 1e3);
    n->finish();
    n->dc(0);
    return n;
  };
  auto second = rc(false), first = rc(false);
  const std::vector<double> atDc = second->v;
  EXPECT_FALSE(second->tryStep2(0, 720, 1.0));  // no step since the DC point
  EXPECT_EQ(second->v, atDc);
  ASSERT_TRUE(second->tryStep(0, 720, 1.0));
  ASSERT_TRUE(first->tryStep(0, 720, 1.0));
  EXPECT_FALSE(second->tryStep2(720, 2880, 1.0));  // three times the last step
  const double held = second->at("b");
  EXPECT_FALSE(second->tryStep2(720, 2160, 1e-4));  // moves too far: nothing kept
  EXPECT_EQ(second->at("b"), held);
  EXPECT_EQ(static_cast<Cap *>(second->dyns[0])->vHist, held);
  double t = 720, h = 720;
  while (t < 72000) {
    h = std::min(2 * h, 5760.0);
    ASSERT_TRUE(second->tryStep2(t, t + h, 1.0)) << t;
    ASSERT_TRUE(first->tryStep(t, t + h, 1.0)) << t;
    t += h;
  }
  const double exact = 1 - std::exp(-t / 72000);
  // Backward Euler lags by about h/2τ of the change; the second-order steps stay close.
  EXPECT_GT(exact - first->at("b"), 5e-3);
  EXPECT_LT(std::fabs(second->at("b") - exact), 1e-3);
  EXPECT_LT(std::fabs(second->at("b") - exact), std::fabs(first->at("b") - exact) / 10);
  auto coil = rc(true);
  ASSERT_TRUE(coil->tryStep(0, 720, 1.0));
  EXPECT_FALSE(coil->tryStep2(720, 1440, 1.0));  // an inductor's history is not kept for it
}

TEST(TrNet, PredictedStartSavesPasses) {
  // A forward diode fed through 10 kΩ from a rising source: each step's answer lies
  // close to the last step's line carried on.
  auto net = [](bool predict) {
    auto n = std::make_unique<TrNet>();
    n->fix("a", [](double t) { return 5 + 50 * t / 7.2e7; });
    n->res("a", "b", 10e3);
    n->diode("b", "gnd");
    n->cap("b", "gnd", 1e-6);
    n->predict = predict;
    n->finish();
    n->dc(0);
    return n;
  };
  auto plain = net(false), predicted = net(true);
  for (int k = 0; k < 40; ++k) {
    const double t0 = 720.0 * k;
    ASSERT_TRUE(plain->tryStep(t0, t0 + 720, 1.0)) << k;
    ASSERT_TRUE(predicted->tryStep(t0, t0 + 720, 1.0)) << k;
    EXPECT_NEAR(predicted->at("b"), plain->at("b"), 1e-7) << k;
  }
  EXPECT_LT(predicted->passes, plain->passes - 20) << plain->passes;
}

TEST(TrNet, SlewingOpAmpStepsInOnePass) {
  // A follower whose input jumps 5 V slews at 0.5 V/µs: its internal node runs straight,
  // a Newton step lands on the answer and the confirming pass is left out.
  auto follower = [] {
    auto n = std::make_unique<TrNet>();
    n->fix("in", [](double t) { return t > 0 ? 5.0 : 0.0; });
    n->opamp("in", "out", 12, -12);
    n->res("out", "gnd", 10e3);
    n->dampedRetry = true;
    n->finish();
    n->dc(0);
    return n;
  };
  auto a = follower(), b = follower();
  for (int k = 0; k < 6; ++k) {
    const double t0 = 72.0 * k, t1 = t0 + 72;
    const int64_t before = a->passes;
    a->step(t0, t1);
    EXPECT_EQ(a->passes - before, 1) << k;
    // The same step by plain Newton to its own end.
    ASSERT_TRUE(b->newton(40, t1, 7.2e7 / (t1 - t0)));
    for (Dyn *d : b->dyns) d->accept(b->v);
    EXPECT_NEAR(a->at("out"), b->at("out"), 1e-9) << k;
  }
  EXPECT_NEAR(a->at("out"), 6 * 0.5, 0.05);  // 6 µs at the slew rate
}

// The op-amp input stage's tanh by one exp stays within a couple of ulps of tanh, keeps
// its sign and oddness, and is exactly ±1 in the saturated stretch.
TEST(TrNet, OpAmpTanhByOneExp) {
  for (double u : {0.0, 1e-300, 1e-12, 1e-6, 9.99e-4, 1e-3, 0.01, 0.3, 0.5493, 1.0, 1.6879, 3.0, 8.0, 19.06, 19.99,
                   20.0}) {
    EXPECT_NEAR(tr_amp::opTanh(u), std::tanh(u), 3e-16) << u;
    if (u < 1e-3) {
      EXPECT_NEAR(tr_amp::opTanh(u), std::tanh(u), 4e-16 * u) << u;
    }
    EXPECT_EQ(tr_amp::opTanh(-u), -tr_amp::opTanh(u)) << u;
  }
  EXPECT_EQ(tr_amp::opTanh(20.0001), 1.0);
  EXPECT_EQ(tr_amp::opTanh(-700.0), -1.0);
  EXPECT_GT(tr_amp::opTanh(1e-300), 0.0);
}
