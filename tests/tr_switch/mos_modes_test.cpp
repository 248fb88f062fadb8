#include <gtest/gtest.h>

#include <cmath>

#include "analog/mos_modes.h"
#include "sandbox/presets/mos_modes_presets.h"

using namespace sandbox;
using namespace sandbox::mos_modes;

TEST(MosModes, OperatingPoints) {
  struct Case {
    MmDev dev;
    double vgs, vds, id, tol;
    MmRegion region;
  } cases[] = {
      {MmDev::logic, 2.5, 6, 10.60, 0.005, MmRegion::saturation},
      {MmDev::logic, 3.3, 0.05, 1.776, 0.001, MmRegion::linear},
      {MmDev::logic, 1.5, 5, 250e-6, 1e-7, MmRegion::cutoff},  // the region asks for vgs > vth
      {MmDev::logic, 0, -0.7, -0.692, 0.002, MmRegion::diode},
      {MmDev::p, 3, 6, 5.30, 0.005, MmRegion::saturation},
  };
  for (const Case &k : cases) {
    MmModel m = modelOf(k.dev);
    EXPECT_NEAR(mmIdN(m, k.vgs, k.vds), k.id, k.tol) << k.vgs << " " << k.vds;
    EXPECT_EQ(mmRegionN(m, k.vgs, k.vds), k.region) << k.vgs << " " << k.vds;
  }
  EXPECT_NEAR(mmDiode(-0.5), 4.0e-3, 0.1e-3);
  EXPECT_EQ(modelOf(MmDev::p).sign(), -1);
  EXPECT_DOUBLE_EQ(mos_modes::exp(61), std::exp(60.0) * 2);
  EXPECT_TRUE(std::isfinite(mmDiode(-1000)));
}

TEST(MosModes, LoadLineAndOnResistance) {
  MmModel std = modelOf(MmDev::std), logic = modelOf(MmDev::logic);
  const double vds = mmLoadVds(std, 3.3, 12);
  EXPECT_NEAR(vds, 7.36, 0.01);
  EXPECT_NEAR(mmIdN(std, 3.3, vds), 0.387, 0.001);
  EXPECT_EQ(mmRegionN(std, 3.3, vds), MmRegion::saturation);
  const double on = mmLoadVds(std, 10, 12);
  EXPECT_NEAR(on, 17.8e-3, 0.2e-3);
  EXPECT_EQ(mmRegionN(std, 10, on), MmRegion::linear);
  EXPECT_NEAR(*mmRdsModel(logic, 3.3), 27.8e-3, 0.1e-3);
  EXPECT_NEAR(*mmRdsFormula(logic, 3.3), 1 / 36.0, 1e-12);
  EXPECT_FALSE(mmRdsModel(std, 1));
  EXPECT_FALSE(mmRdsFormula(std, 3));
}

TEST(MosModes, ReversePolarityGuards) {
  struct Case {
    MmGuard g;
    double v, drop, dropTol, loss, lossTol, vLoad, vTol;
  } cases[] = {
      {MmGuard::none, 12, 0, 0, 0, 0, 12, 0},
      {MmGuard::diode, 12, 0.712, 0.002, 0.670, 0.002, 11.288, 0.002},
      {MmGuard::pmos, 12, 0.010, 0.001, 0.010, 0.001, 11.99, 0.002},
      {MmGuard::none, -12, 0, 0, 0, 0, -12, 0},
      {MmGuard::diode, -12, -12, 0.001, 0, 1e-6, 0, 1e-3},
      {MmGuard::pmos, -12, -12, 0.001, 0, 1e-6, 0, 1e-3},
  };
  for (const Case &k : cases) {
    MmGuardResult r = mmGuard(k.g, k.v, 12);
    EXPECT_NEAR(r.drop, k.drop, k.dropTol) << int(k.g) << " " << k.v;
    EXPECT_NEAR(r.loss, k.loss, k.lossTol) << int(k.g) << " " << k.v;
    EXPECT_NEAR(r.vLoad, k.vLoad, k.vTol) << int(k.g) << " " << k.v;
    EXPECT_NEAR(r.i, r.vLoad / 12, 1e-9);
    EXPECT_EQ(r.region.has_value(), k.g == MmGuard::pmos);
  }
  EXPECT_EQ(*mmGuard(MmGuard::pmos, 12, 12).region, MmRegion::reverse);
  EXPECT_EQ(*mmGuard(MmGuard::pmos, -12, 12).region, MmRegion::cutoff);
}

TEST(MosModes, BenchAndSetups) {
  MosBench b;
  EXPECT_EQ(b.family(), (std::vector<double>{2, 2.5, 3, 3.5}));
  b.vgs = 9;
  MosBenchPreset::preset(b, std::string("tt_darl"));  // not a MOSFET example: untouched
  EXPECT_EQ(b.vgs, 9);
  MosBenchPreset::preset(b, std::string("mm_load"));
  EXPECT_EQ(b.dev, MmDev::std);
  EXPECT_TRUE(b.load);
  EXPECT_NEAR(b.vdsN(), 7.36, 0.01);
  EXPECT_EQ(b.region(), MmRegion::saturation);
  MosBenchPreset::preset(b, std::string("mm_reverse"));
  EXPECT_EQ(b.view, MmView::guard);
  EXPECT_EQ(b.dev, MmDev::logic);
  EXPECT_FALSE(b.load);
  EXPECT_EQ(mosModesSetups().size(), 8u);
  MosBenchPreset::preset(b, std::string("mm_pmos"));
  EXPECT_NEAR(b.idN() * b.model().sign(), -5.30, 0.005);
}

#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

// Every MOSFET example loads its setup into the session's bench and runs a simulated second.
TEST(MosModes, ExamplesLoadTheirSetups) {
  auto list = examplesFor(Stand::mosModes);
  ASSERT_EQ(list.size(), 8u);
  EXPECT_EQ(list[0].id, "mm_output");
  EXPECT_EQ(list[0].titleEn, "Output curves: three regions");
  for (const SandboxExample &e : list) {
    frame::Options o;
    o.stand = Stand::mosModes;
    o.example = e.id;
    std::string err;
    auto s = frame::prepare(o, err);
    ASSERT_TRUE(s) << err;
    MosBench want;
    mosModesSetups().at(e.id).setup(want);
    EXPECT_EQ(s->mosBench.dev, want.dev) << e.id;
    EXPECT_EQ(s->mosBench.vgs, want.vgs) << e.id;
    EXPECT_EQ(s->mosBench.view, want.view) << e.id;
    frame::run(*s, e.code(false), 1000);
    ASSERT_TRUE(s->machine) << e.id;
    EXPECT_NE(s->machine->state, VmState::error) << e.id;
    auto reads = frame::readouts(*s);
    ASSERT_EQ(reads.size(), 5u) << e.id;
    EXPECT_EQ(reads[0].name, "point");
    EXPECT_EQ(reads[1].name, "rds");
    EXPECT_EQ(reads[4].values[0], "pmos");
    if (e.id == "mm_output") {
      EXPECT_EQ(reads[0].values[3], "saturation");
      EXPECT_EQ(reads[1].values.size(), 2u);
    }
  }
  // Settings by path, checked.
  frame::Options o;
  o.stand = Stand::mosModes;
  std::string err;
  auto s = frame::prepare(o, err);
  EXPECT_FALSE(frame::set(*s, "mos.reversed", "true"));
  EXPECT_TRUE(s->mosBench.reversed);
  EXPECT_TRUE(frame::set(*s, "mos.rLoad", "0"));
  EXPECT_TRUE(frame::set(*s, "mos.dev", "nfet"));
  auto reads = frame::readouts(*s);
  EXPECT_EQ(reads[2].values[0], "none");
  EXPECT_EQ(reads[2].values[5], "-12");  // the reversed battery straight on the load
}
