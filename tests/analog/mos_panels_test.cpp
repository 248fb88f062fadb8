// The MOSFET panel and plots' Qt-free rules: signs, fallbacks, ticks, ranges, geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "sandbox/panels/mos_modes_panel.h"

using namespace sandbox_mos_modes;

// The first argument picks the Russian form, with a decimal comma and Cyrillic units. The value is
// scaled to an SI prefix, so 250e-6 reads as 250 µA, and exactly 1000 already moves up to kilo.
TEST(MosPanel, SiTexts) {
  EXPECT_EQ(amp(true, 10.6), "10,6 А");
  EXPECT_EQ(amp(false, 250e-6), "250 µA");
  EXPECT_EQ(amp(false, -10e-9), "-10 nA");
  EXPECT_EQ(amp(false, 1000), "1 kA");
  EXPECT_EQ(volt(false, 0), "0 V");
  EXPECT_EQ(ohm(true, 0.0502), "50,2 мОм");
}

TEST(MosPanel, NiceAndTicks) {
  // Zero, negative, NaN and infinite spans fall back to a step of 1, so an axis still gets a
  // usable step. Others round up to a round step: 13/6 ≈ 2.17 gives 2.5 and 0.2/6 ≈ 0.033 gives
  // 0.05, while 2 stays as it is.
  const struct {
    double x, step;
  } cases[] = {{0, 1}, {-3, 1}, {std::nan(""), 1}, {INFINITY, 1}, {13.0 / 6, 2.5}, {0.2 / 6, 0.05}, {2, 2}, {0.9, 1}};
  for (const auto &c : cases) EXPECT_DOUBLE_EQ(nice(c.x), c.step) << c.x;
  // The reverse quadrant's axis: −1…12 V in 2.5 V steps, whole-volt labels, −0 as "0".
  const auto t = ticks(false, -1, 12, nice(13.0 / 6), 1);
  // Ticks sit on multiples of the step inside the range, not on its left end: 0, 2.5, 5, 7.5 and
  // 10. The halves round away from zero in the labels, hence 3 and 8.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[0].label, "0");
  EXPECT_EQ(t[1].label, "3");
  EXPECT_EQ(t[3].label, "8");
  EXPECT_EQ(tickLabel(false, 2.5, -0.0), "0");
  const auto fine = ticks(true, 0, 0.2, nice(0.2 / 6), 1);
  EXPECT_EQ(fine[1].label, "0,05");
  // The P-channel device negates the labels.
  EXPECT_EQ(ticks(false, 0, 12, 2, -1)[2].label, "-4");
}

// The bench keeps the P-channel voltages as positive numbers, and the minus appears only when the
// panel builds its texts. Code that reads the bench must not expect negative values here.
TEST(MosPanel, PChannelSigns) {
  MosBench b;
  b.dev = MmDev::p;
  b.vgs = 3;
  const Panel p = panel(b, false, false, std::nullopt);
  EXPECT_EQ(p.vgs.text, "-3.00 V");
  ASSERT_TRUE(p.vds);
  EXPECT_EQ(p.vds->text, "-6.00 V");
  EXPECT_NE(p.point.find("Vgs -3 V · Vds -6 V · Id -"), std::string::npos);
  // Formulas and table work in magnitudes, so a minus there would mean the display sign had leaked
  // into them.
  for (const auto &f : p.formulas) EXPECT_EQ(f.find("= -"), std::string::npos) << f;
  for (const auto &row : p.table)
    for (const auto &c : row) EXPECT_NE(c.substr(0, 1), "-");
  b.load = true;
  const Panel q = panel(b, false, false, std::nullopt);
  // With the load on, the drain voltage comes as plain text, and that text needs the P-channel
  // sign as well.
  ASSERT_TRUE(q.vdsText);
  EXPECT_EQ(q.vdsText->substr(0, 1), "-");
}

TEST(MosPanel, TransferFallbackAndRows) {
  MosBench b;
  b.view = MmView::transfer;
  b.vds = 0.01;
  // A drain voltage of 0.01 V is too small for a useful transfer curve, so 5 V is used instead.
  // The point's text must name the voltage really used, not the slider's.
  EXPECT_DOUBLE_EQ(transferVd(b), 5);
  Panel p = panel(b, false, false, std::nullopt);
  EXPECT_NE(p.point.find("Vds 5 V"), std::string::npos) << p.point;
  EXPECT_TRUE(p.vds);
  b.load = true;
  p = panel(b, false, false, std::nullopt);
  // In the transfer view the load removes the Vds row altogether, both slider and text, while the
  // three load choices remain.
  EXPECT_FALSE(p.showVdsRow);
  EXPECT_FALSE(p.vds);
  EXPECT_FALSE(p.vdsText);
  EXPECT_EQ(p.loads.size(), 3u);
  // The linear axis never shorter than 5 A.
  b.vgs = 0;
  EXPECT_DOUBLE_EQ(transferLinearTop(b), 5);
}

// The slider's move does two things when the value goes below zero: it stores the voltage and
// switches the reverse quadrant on. The change goes through set, which calls the callback once.
TEST(MosPanel, VdsSliderOpensReverse) {
  MosBench b;
  int calls = 0;
  const Panel p = panel(b, false, false, std::nullopt);
  EXPECT_EQ(p.vgs.divisions, 200);
  EXPECT_EQ(p.vds->divisions, 260);
  set(b, [&](MosBench &x) { p.vds->move(x, -0.5); }, [&] { ++calls; });
  EXPECT_TRUE(b.showRev);
  EXPECT_EQ(calls, 1);
  const Panel q = panel(b, false, false, std::nullopt);
  ASSERT_EQ(q.views.size(), 3u);
  set(b, [&](MosBench &x) { x.showRev = false; }, {});
  // Hiding the reverse quadrant leaves the stored voltage at -0.5 V, so drawing code has to cope
  // with a point outside its axis. The empty callback passed above is accepted.
  EXPECT_FALSE(b.showRev);
  EXPECT_DOUBLE_EQ(b.vds, -0.5);
  EXPECT_FALSE(panel(b, false, false, std::nullopt).loads.size());
}

TEST(MosPanel, GuardLines) {
  MosBench b;
  b.view = MmView::guard;
  b.guard = MmGuard::diode;
  Panel p = panel(b, false, false, std::nullopt);
  // All the guards get a line whichever is chosen, so they can be compared side by side.
  ASSERT_EQ(p.guardLines.size(), 3u);
  EXPECT_NE(p.guardLines[0].value.find("At the load 12 V"), std::string::npos);
  EXPECT_TRUE(p.guardLines[0].warning.empty());
  // Only the chosen guard shows a region; the diode has none.
  for (const auto &l : p.guardLines) EXPECT_TRUE(l.region.empty());
  b.reversed = true;
  b.guard = MmGuard::pmos;
  p = panel(b, false, false, std::nullopt);
  EXPECT_NE(p.guardLines[0].value.find("-12 V"), std::string::npos);
  EXPECT_EQ(p.guardLines[0].warning, "the load sees a reverse voltage");
  EXPECT_FALSE(p.guardLines[2].region.empty());
  EXPECT_TRUE(p.guardLines[2].chosen);
  EXPECT_TRUE(p.formulas.empty());
  EXPECT_TRUE(p.table.empty());
}

TEST(MosPanel, NoteAndFormulas) {
  MosBench b;
  // Without a note the field stays empty, so no bare heading is shown.
  EXPECT_FALSE(panel(b, false, false, std::nullopt).note);
  EXPECT_EQ(*panel(b, false, false, std::string("x")).note, "What to look at: x");
  b.vgs = 5;
  b.vds = 0.1;
  const Panel p = panel(b, false, false, std::nullopt);
  EXPECT_EQ(p.region, MmRegion::linear);
  ASSERT_EQ(p.formulas.size(), 2u);
  EXPECT_NE(p.formulas[0].find("by the formula"), std::string::npos);
  b.vgs = 1;  // cutoff: only the power line, when the current passes 1 µA
  EXPECT_LE(panel(b, false, false, std::nullopt).formulas.size(), 1u);
}

TEST(MosPlot, LoadLineAndPoint) {
  MosBench b;
  // Kept as the reference for the axis without a load, compared again at 12 Ω below.
  const OutputRange base = outputRange(b);
  b.load = true;
  b.rLoad = 1;
  // The axis follows the load line's current, not the family's largest curve.
  for (double r : {1.0, 12.0, 100.0}) {
    b.rLoad = r;
    const OutputRange withLoad = outputRange(b);
    // At 12 V the line meets the current axis at 12 A, 1 A and 0.12 A for the three loads. The
    // axis end y1 is rounded up from that, but to no more than double, so the line still fills a
    // good part of the plot.
    EXPECT_NEAR(withLoad.top, std::max(12 / r, std::fabs(b.idN())), 1e-9) << r;
    EXPECT_GE(withLoad.y1, 12 / r) << r;
    EXPECT_LE(withLoad.y1, 2 * 12 / r) << r;
  }
  b.rLoad = 12;
  EXPECT_LT(outputRange(b).y1, base.y1);
  b.load = false;
  b.vds = -2;  // a negative drain voltage with the reverse quadrant off
  const OutputRange r = outputRange(b);
  const Area a = plotArea(400, 264);
  const P2 p = outputPoint(b, a, r);
  // The point is held at the plot's corner instead of being drawn outside the area.
  EXPECT_DOUBLE_EQ(p.x, a.left);
  EXPECT_DOUBLE_EQ(p.y, a.bottom);
  b.showRev = true;
  // The reverse part has a fixed width: it starts at -1 V even though the bench is at -2 V, and
  // takes half the height of the forward part.
  EXPECT_DOUBLE_EQ(outputRange(b).x0, -1);
  EXPECT_DOUBLE_EQ(outputRange(b).y0, -outputRange(b).y1 / 2);
}

TEST(MosPlot, ZonesAndGeometry) {
  MosBench b;
  b.axis = 0.2;
  const Zones z = zones(b, outputRange(b).y1);
  // On an axis only 0.2 V wide no place is given for the saturation zone, so callers must check
  // satAt before using it.
  EXPECT_FALSE(z.satAt);
  EXPECT_DOUBLE_EQ(z.linearAt, 0.05);
  const struct {
    MmView v;
    double W, H;
  } hs[] = {{MmView::output, 100, 230}, {MmView::output, 500, 330}, {MmView::guard, 500, 280}, {MmView::transfer, 2000, 460}};
  // Height follows width only between limits that depend on the view: 500 wide gives 330 for the
  // output and 280 for the guard, but 2000 wide gives just 460.
  for (const auto &h : hs) EXPECT_DOUBLE_EQ(viewHeight(h.v, h.W), h.H);
  EXPECT_TRUE(drawsOnlyBackground(65.9, 300));
  EXPECT_TRUE(drawsOnlyBackground(300, 53));
  // Comparisons with NaN are false, so an undefined width has to be counted as too small
  // explicitly or by the way the test is written.
  EXPECT_TRUE(drawsOnlyBackground(NAN, 300));
  EXPECT_FALSE(drawsOnlyBackground(66, 54));
  const Area a = plotArea(400, 300);
  // Zero has no logarithm, so it lands on the bottom edge, and huge currents stop at the top.
  EXPECT_DOUBLE_EQ(logY(a, 0), a.bottom);
  EXPECT_DOUBLE_EQ(logY(a, 1e6), a.top);
  // Dashes restart at each vertex; the last one is cut at the end.
  const auto d = dashes({{0, 0}, {12, 0}, {12, 0}, {12, 10}}, 5, 4);
  // With 5 on and 4 off, the 12 long side gives 0–5 and 9–12. The repeated point adds nothing, and
  // the 10 long side starts afresh with 0–5 and 9–10.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_DOUBLE_EQ(d[1].x2, 12);
  EXPECT_DOUBLE_EQ(d[2].y1, 0);
  EXPECT_DOUBLE_EQ(d[3].y1, 9);
  EXPECT_DOUBLE_EQ(d[3].y2, 10);
}
