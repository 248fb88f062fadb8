// The transistor switch panel: groups per circuit, the set path, the tiles and alarms.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "analog/tr_switch_sim.h"
#include "board/board.h"
#include "sandbox/panels/tr_switch_panel.h"

using namespace sandbox_tr_switch;
using sandbox::tr_switch::TrClamp;
using sandbox::tr_switch::TrRegion;
using sandbox::tr_switch::TrStats;

namespace {

// Collects the group keys in display order, so comparing the result checks the order of the groups
// as well as which ones are there.
std::vector<std::string> keys(const TrBench &b) {
  std::vector<std::string> out;
  for (const Group &g : groups(b, false)) out.push_back(g.key);
  return out;
}

// Returns null when no tile has the label. The pointer leads into the vector passed in, so with a
// temporary vector it may be used only within the same expression.
const Tile *tile(const std::vector<Tile> &ts, const std::string &label) {
  for (const Tile &t : ts)
    if (t.label == label) return &t;
  return nullptr;
}

}  // namespace

// Each circuit offers just the parts it contains: the relay and the motor share a clamp choice,
// while the NPN circuit has a base resistor and a gain in place of a gate resistor.
TEST(SwitchPanel, GroupsPerCircuit) {
  const struct {
    TrMode m;
    std::vector<std::string> keys;
  } cases[] = {
      {TrMode::npnLed, {"rb", "beta"}},     {TrMode::nmos, {"logicLevel", "rg"}}, {TrMode::relay, {"rg", "clamp"}},
      {TrMode::motor, {"rg", "clamp"}},     {TrMode::highSide, {"npnDriver"}},    {TrMode::openDrain, {"rPull"}},
  };
  for (const auto &c : cases) {
    TrBench b;
    b.select(c.m);
    EXPECT_EQ(keys(b), c.keys) << int(c.m);
  }
}

TEST(SwitchPanel, ChipLabels) {
  TrBench b;
  // A fresh bench is on the NPN circuit, so group 0 is the base resistor and group 1 the gain.
  const auto g = groups(b, false);
  ASSERT_EQ(g[0].chips.size(), 5u);
  EXPECT_EQ(g[0].chips[1].label, "4.7kΩ");
  EXPECT_EQ(g[0].chips[4].label, "100kΩ");
  EXPECT_TRUE(g[0].chips[0].selected);
  EXPECT_EQ(g[1].chips[3].label, "400");
  EXPECT_EQ(ohm(10), "10Ω");
  EXPECT_EQ(ohm(100), "100Ω");
  EXPECT_EQ(ohm(1000), "1kΩ");
}

TEST(SwitchPanel, ModeChoiceAndSetPath) {
  TrBench b;
  b.select(TrMode::relay);
  b.clamp = TrClamp::zener;
  b.rg = 10;
  int calls = 0;
  // Choosing the current circuit again, or none, must change nothing: no callback, the same
  // revision, and the Zener clamp kept. Otherwise a second tap would throw away the user's parts.
  const int rev = b.revision;
  chooseMode(b, TrMode::relay, [&] { ++calls; });
  chooseMode(b, std::nullopt, [&] { ++calls; });
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(b.revision, rev);
  EXPECT_EQ(b.clamp, TrClamp::zener);

  chooseMode(b, TrMode::motor, [&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_GT(b.revision, rev);
  EXPECT_EQ(b.mode, TrMode::motor);
  // A real change of circuit puts the parts back to their defaults: rg goes from 10 to 1000 and
  // the clamp from Zener to diode. The checks below cover parts the motor circuit doesn't show.
  EXPECT_EQ(b.rg, 1000);
  EXPECT_EQ(b.clamp, TrClamp::diode);
  EXPECT_EQ(b.rb, 1000);
  EXPECT_EQ(b.beta, 100);
  EXPECT_TRUE(b.logicLevel);
  EXPECT_TRUE(b.npnDriver);
  EXPECT_EQ(b.rPull, 10000);

  // The selected chip tapped again still counts.
  const auto g = groups(b, false);
  ASSERT_TRUE(g[1].chips[1].selected);
  const int r2 = b.revision;
  set(b, g[1].chips[1].apply, [&] { ++calls; });
  // set raises the revision by one and calls back without comparing values, so applying the same
  // part again is still a change.
  EXPECT_EQ(b.revision, r2 + 1);
  EXPECT_EQ(calls, 2);
  set(b, groups(b, false)[0].chips[0].apply, {});
  EXPECT_EQ(b.rg, 10);
}

// The limits are strict and use the unrounded figure: 0.5 W and 0.501 W in the NPN both read 125
// °C, yet only the second raises the alarm.
TEST(SwitchPanel, Alarms) {
  const struct {
    TrMode m;
    double p;
    std::string tj;
    bool alarm;
  } cases[] = {
      {TrMode::nmos, 0.5, "≈ 56 °C", false},
      {TrMode::npnLed, 0.5, "≈ 125 °C", false},
      {TrMode::npnLed, 0.501, "≈ 125 °C", true},
      {TrMode::openDrain, 0.3, "≈ 130 °C", true},
  };
  for (const auto &c : cases) {
    TrStats st;
    st.pAvg = c.p;
    const auto ts = tiles(c.m, st, TrRegion::off, 0, false);
    const Tile *t = tile(ts, "Tj, no heatsink");
    // Stops here if the label is missing, because the pointer is dereferenced next.
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->value, c.tj);
    EXPECT_EQ(t->alarm.has_value(), c.alarm) << c.p;
  }
  TrStats st;
  st.vPeak = 40;
  // Exactly 40 V is still allowed, and 40.01 V is not. For avalanche even 1e-9 is enough to raise
  // the alarm.
  EXPECT_FALSE(tile(tiles(TrMode::relay, st, TrRegion::off, 0, false), "Across the switch, peak")->alarm);
  st.vPeak = 40.01;
  st.eAval = 1e-9;
  const auto ts = tiles(TrMode::relay, st, TrRegion::off, 0, false);
  EXPECT_TRUE(tile(ts, "Across the switch, peak")->alarm);
  EXPECT_TRUE(tile(ts, "Avalanche")->alarm);
}

TEST(SwitchPanel, TilesPerCircuit) {
  TrStats st;
  EXPECT_EQ(tiles(TrMode::nmos, st, TrRegion::off, 0, false).size(), 5u);
  EXPECT_EQ(tiles(TrMode::relay, st, TrRegion::off, 0, false).size(), 7u);
  // The speed is in radians per second: 2π·15 is 15 turns a second, or 900 rpm. The motor's speed
  // tile comes last, after the tiles for its electrical figures.
  const auto m = tiles(TrMode::motor, st, TrRegion::off, 2 * M_PI * 15, false);
  ASSERT_EQ(m.size(), 8u);
  EXPECT_EQ(m.back().value, "900 rpm");
}

TEST(SwitchPanel, Shares) {
  // Shares that would round to 0 % are left out: 0.004 disappears, while 0.005 rounds up to 1 %.
  std::array<double, 4> s{0.004, 0.005, 0.991, 0};
  EXPECT_EQ(stateText(TrMode::nmos, s, TrRegion::on, false), "saturation (half-open) 1 % · ohmic (fully on) 99 %");
  // The bipolar words only for the NPN circuit; the high side keeps the MOSFET ones.
  EXPECT_EQ(stateText(TrMode::npnLed, s, TrRegion::on, false), "active 1 % · saturation 99 %");
  EXPECT_EQ(stateText(TrMode::highSide, s, TrRegion::on, false), "saturation (half-open) 1 % · ohmic (fully on) 99 %");
  std::array<double, 4> none{0.004, 0.004, 0, 0};
  // When no share is large enough to list, the text falls back to the present region's name
  // without a percentage, so the tile is never blank.
  EXPECT_EQ(stateText(TrMode::nmos, none, TrRegion::linear, false), "saturation (half-open)");
}

// Converting NaN or infinity to an integer is undefined in C++, so such values become asterisks
// before any conversion. A small negative value must read 0, not -0.
TEST(SwitchPanel, NonFiniteValues) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(intText(nan), "****");
  EXPECT_EQ(intText(inf), "****");
  EXPECT_EQ(intText(-0.4), "0");
  TrStats st;
  st.pAvg = nan;
  st.shares = {nan, nan, nan, nan};
  const auto ts = tiles(TrMode::motor, st, TrRegion::off, inf, false);
  EXPECT_EQ(tile(ts, "Tj, no heatsink")->value, "≈ **** °C");
  // A NaN temperature isn't above the limit, so it shows as asterisks without an alarm.
  EXPECT_FALSE(tile(ts, "Tj, no heatsink")->alarm);
  EXPECT_EQ(ts[1].value, "****");
  EXPECT_EQ(ts.back().value, "**** rpm");
  // NaN shares fail the size test as well, which leaves the name of the region passed in.
  EXPECT_EQ(ts[0].value, "cutoff");
}

TEST(SwitchPanel, PanelAfterRestart) {
  sandbox::SignalGen gen;
  sandbox::Board board(gen, sandbox::Stand::trSwitch);
  TrBench b;
  b.select(TrMode::nmos);
  TrSwitchSim sim(b);
  const Panel p = panel(sim, board, true);
  EXPECT_EQ(p.mode, int(TrMode::nmos));
  EXPECT_EQ(p.groups.size(), 2u);
  ASSERT_EQ(p.tiles.size(), 5u);
  // Nothing has been stepped yet, but the state tile already gives one state the full 100 %, so
  // the panel has something to show straight after a restart.
  EXPECT_EQ(p.tiles[0].value.find("100 %") != std::string::npos, true);
  const auto items = panelItems(p);
  // The circuit choice is addressed by this path, and its six choices match the six circuits
  // tested above.
  EXPECT_EQ(items[1].path, "trBench.mode");
  EXPECT_EQ(items[1].choices.size(), 6u);
}

TEST(SwitchScheme, Texts) {
  // The number of decimals is chosen before rounding: 9.996 is below ten, so it keeps two and
  // becomes 10.00, while 12 gets one.
  EXPECT_EQ(voltText(9.996), "10.00 V");
  EXPECT_EQ(voltText(12), "12.0 V");
  EXPECT_EQ(voltText(0.72), "0.72 V");
  EXPECT_EQ(voltText(-0.35), "-0.35 V");
  // A value that rounds to zero drops its minus sign, so noise around zero doesn't make the label
  // flicker.
  EXPECT_EQ(voltText(-0.001), "0.00 V");
  EXPECT_EQ(ampsText(0.5e-6), "0A");
  EXPECT_EQ(ampsText(0.0196), "19.6mA");
  TrBench b;
  b.rb = 4700;
  EXPECT_EQ("Rb " + ohm(b.rb), "Rb 4.7kΩ");
  EXPECT_EQ(ohm(10000), "10kΩ");
}

TEST(SwitchScheme, HeatGlowContact) {
  // The glow depends on the transistor as well as the power: 0.2 W leaves the MOSFET dark, while
  // 0.1 W already tints the NPN one. It stops at 0.55, and NaN gives no glow.
  EXPECT_DOUBLE_EQ(heatOpacity(TrMode::nmos, 0.2), 0);
  EXPECT_NEAR(heatOpacity(TrMode::nmos, 1), 0.235, 1e-12);
  EXPECT_NEAR(heatOpacity(TrMode::npnLed, 0.1), 0.025, 1e-12);
  EXPECT_DOUBLE_EQ(heatOpacity(TrMode::nmos, 100), 0.55);
  EXPECT_DOUBLE_EQ(heatOpacity(TrMode::nmos, std::nan("")), 0);
  // The LED is still dark at 0.5 mA and reaches its full 0.85 by 20 mA, so 50 mA looks no
  // brighter.
  EXPECT_DOUBLE_EQ(ledGlow(0.5e-3), 0);
  EXPECT_DOUBLE_EQ(ledGlow(0.02), 0.85);
  EXPECT_DOUBLE_EQ(ledGlow(0.05), 0.85);
  EXPECT_DOUBLE_EQ(lampGlow(-2), 0.9);
  // The contact closes only above 18 mA, and the current's direction doesn't matter.
  EXPECT_FALSE(contactClosed(0.018));
  EXPECT_TRUE(contactClosed(0.0181));
  EXPECT_TRUE(contactClosed(-0.02));
}

TEST(SwitchScheme, SpotsPerCircuit) {
  const struct {
    TrMode m;
    bool driver;
    double x201, y202;
    bool has203;
  } cases[] = {
      {TrMode::npnLed, true, 240, 118, false},  {TrMode::nmos, true, 244, 118, false},
      {TrMode::relay, true, 244, 112, false},   {TrMode::motor, true, 244, 112, false},
      {TrMode::openDrain, true, 244, 150, false}, {TrMode::highSide, true, 330, 262, true},
      {TrMode::highSide, false, 330, 262, false},
  };
  for (const auto &c : cases) {
    TrBench b;
    b.select(c.m);
    // Set after select, so that choosing the circuit can't overwrite it.
    b.npnDriver = c.driver;
    const auto s = spots(b);
    // Spot 203 exists only for the high side with its driver fitted. It is looked up with count
    // because at would throw for a missing key.
    EXPECT_EQ(s.count(203) == 1, c.has203) << int(c.m);
    EXPECT_DOUBLE_EQ(s.at(201).x, c.x201);
    EXPECT_DOUBLE_EQ(s.at(202).y, c.y202);
    EXPECT_TRUE(s.count(8));
  }
}
