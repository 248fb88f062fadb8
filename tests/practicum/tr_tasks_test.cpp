// The transistor-bench tasks: the switch, two-transistor, amplifier and MOSFET-mode
// checks against their edge cases, and the live benches left as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "analog/mos_modes.h"
#include "analog/tr_amp.h"
#include "analog/two_tr.h"
#include "practicum/host.h"
#include "practicum/task.h"
#include "practicum/toolkit.h"
#include "practicum/tr_tasks.h"
#include "sandbox/session/stand_frame.h"

namespace practicum {
namespace {

using namespace sandbox::tr_switch;
using sandbox::mos_modes::MmDev;
using sandbox::mos_modes::MmGuard;

// Stands for an event that did not happen in the simulated window. The verdicts below print it as
// a bound, "> 4 ms" for the relay current and "> 300 µs" for the pull-up edge.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Plain substring search, so a case can pin one phrase of a verdict and leave its other figures
// free. An empty part would match any text.
bool has(const std::string &s, const std::string &part) { return s.find(part) != std::string::npos; }

// A session with the task opened as the card opens it, then the given settings.
std::unique_ptr<sandbox::SandboxSession> opened(const char *id, std::vector<std::pair<std::string, std::string>> sets = {}) {
  const PracticumTask *t = findTask(id);
  EXPECT_NE(t, nullptr) << id;
  sandbox::frame::Options opt;
  opt.stand = t->stand;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  EXPECT_TRUE(s) << error;
  // The card's own setup goes in first and the caller's settings after it, in list order, so a
  // setting overrides what the card chose. In the other order the setup could overwrite the value
  // under test.
  openTask(*s, *t);
  // A false result from set means the setting was accepted. A mistyped path or refused value
  // therefore fails here with its path, not later as a puzzling verdict.
  for (const auto &[path, value] : sets) EXPECT_FALSE(sandbox::frame::set(*s, path, value)) << path;
  return s;
}

// Runs a check on a fresh session, so nothing carries over between cases. Boxes are the typed
// answers, left empty for tasks judged by the bench settings alone.
PrVerdict checkOn(const char *id, std::vector<std::pair<std::string, std::string>> sets = {},
                  std::vector<std::string> boxes = {}) {
  auto s = opened(id, std::move(sets));
  return runCheck(*findTask(id), prCtx(*s), boxes);
}

TEST(TrSwitchTasks, RelayVerdictLimits) {
  // RelayOff is given as decay in seconds, then peak in volts. The first row sits on both limits,
  // 0.5 ms and 40 V, and passes, so both are inclusive. The next two step just over one limit
  // each: 40.4 V fails although it would round to 40, and 0.50001 ms fails although it would print
  // as 0.50.
  struct Case {
    RelayOff r;
    bool ok;
    const char *en;
  } cases[] = {
      {{0.5e-3, 40}, true, "Drain spike 40 V, the current reaches 10 % in 0.50 ms — fast and within limits."},
      {{0.1e-3, 40.4}, false, ": above 40 V — the switch avalanches."},
      {{0.50001e-3, 30}, false, ": the spike is within limits, but the relay releases slowly."},
      {{kInf, 13}, false, "the current reaches 10 % in > 4 ms: the spike is within limits"},
  };
  for (const Case &c : cases) {
    const PrVerdict v = relayVerdict(c.r);
    EXPECT_EQ(v.ok, c.ok) << v.en;
    EXPECT_TRUE(has(v.en, c.en)) << v.en;
  }
  EXPECT_TRUE(has(relayVerdict({kInf, 13}).ru, "за > 4 мс"));
}

TEST(TrSwitchTasks, RelayClampsOnTheModel) {
  struct Case {
    const char *clamp;
    bool ok;
    const char *en;
  } cases[] = {{"zener", true, "fast and within limits"},
               {"diode", false, "releases slowly"},
               {"none", false, "avalanches"}};
  for (const Case &c : cases) {
    const PrVerdict v = checkOn("pr_relay", {{"trBench.clamp", c.clamp}});
    EXPECT_EQ(v.ok, c.ok) << c.clamp << ": " << v.en;
    EXPECT_TRUE(has(v.en, c.en)) << v.en;
  }
  // These two figures explain the failures above: about 1.6 ms with the diode is over the 0.5 ms
  // limit, and about 70 V with no clamp is over the 40 V limit.
  EXPECT_NEAR(relayOff(TrClamp::diode).decay, 1.6e-3, 0.2e-3);
  EXPECT_NEAR(relayOff(TrClamp::none).peak, 70, 3);
}

TEST(TrSwitchTasks, OpenDrainVerdictLimits) {
  // The result pair is current in amperes, then rise time in seconds. Here 0.5 mA is within the
  // current limit, so it is the 5 µs rise that fails.
  EXPECT_FALSE(openDrainVerdict(1e4, {0.5e-3, 5e-6}).ok);
  EXPECT_TRUE(openDrainVerdict(5e3, {1e-3, 1e-6}).ok);
  // Exactly 1 mA passed in the line before, so the current limit is inclusive and 1.0001 mA is
  // just past it. The current is taken from the pair, not worked out from the resistor.
  EXPECT_FALSE(openDrainVerdict(1e3, {1.0001e-3, 1e-6}).ok);
  const PrVerdict never = openDrainVerdict(1e6, {5e-6, kInf});
  // The current of 5e-6 A is 0.005 mA and prints as 0.01 at two decimals. The resistor prints in
  // kΩ, so 1e6 becomes 1000.
  EXPECT_EQ(never.en, "1000 kΩ: rise > 300 µs, current 0.01 mA — the edge is too slow.");
  EXPECT_TRUE(has(never.ru, "подъём > 300 мкс"));
  // The setup's 100 kΩ is too slow, 10 kΩ passes.
  EXPECT_TRUE(has(checkOn("pr_od_pullup").en, "too slow"));
  EXPECT_TRUE(checkOn("pr_od_pullup", {{"trBench.rPull", "10000"}}).ok);
}

TEST(TrSwitchTasks, NpnBaseResistor) {
  // With the worst gain of 50, too large a resistor leaves the transistor in the active region and
  // too small a one overloads the base drive. At 4700 Ω the forced β of 36 stays below 50, which
  // is the saturation margin. The last row keeps that good resistor but raises the gain, and is
  // refused for it.
  struct Case {
    const char *rb, *beta;
    bool ok;
    const char *en;
  } cases[] = {
      {"4700", "50", true, "forced β = 36."},
      {"10000", "50", false, "active region"},
      {"1000", "50", false, "base current is above 1 mA"},
      {"4700", "100", false, "We check the worst part: set β back to 50."},
  };
  for (const Case &c : cases) {
    const PrVerdict v = checkOn("pr_npn_rb", {{"trBench.rb", c.rb}, {"trBench.beta", c.beta}});
    EXPECT_EQ(v.ok, c.ok) << c.rb << " " << c.beta << ": " << v.en;
    EXPECT_TRUE(has(v.en, c.en)) << v.en;
  }
  // A gain no chip offers (set by a setup, say) is no worst part either.
  auto s = opened("pr_npn_rb", {{"trBench.rb", "4700"}});
  // The field is written directly, followed by changed(), instead of going through the settings
  // path. At 49.9 the gain would nearly pass for 50, so this shows that the check does not round
  // it.
  s->trBench.beta = 49.9;
  s->trBench.changed();
  const PrVerdict near = runCheck(*findTask("pr_npn_rb"), prCtx(*s), {});
  EXPECT_FALSE(near.ok);
  EXPECT_TRUE(has(near.en, "We check the worst part: set β back to 50.")) << near.en;
}

TEST(TrSwitchTasks, MosLogicOnlyTheFlagCounts) {
  // The gate resistor is moved along with the flag and the verdict still passes, so the resistor
  // plays no part in it.
  EXPECT_TRUE(checkOn("pr_mos_logic", {{"trBench.logicLevel", "true"}, {"trBench.rg", "10000"}}).ok);
  const PrVerdict v = checkOn("pr_mos_logic");
  EXPECT_FALSE(v.ok);
  EXPECT_TRUE(has(v.en, "only half-open")) << v.en;
  // The circuit is checked as well: in relay mode the answer is a request to reopen the task, not
  // a judgement of the gate drive.
  EXPECT_EQ(checkOn("pr_mos_logic", {{"trBench.mode", "relay"}}).en,
            "The panel circuit is not \"N-MOSFET and lamp\". Reopen the task.");
}

TEST(TrSwitchTasks, MillerEachValueOnItsOwn) {
  const MillerRef r = millerRef();
  EXPECT_NEAR(r.v, 1.7, 0.15);
  EXPECT_NEAR(r.t, 15e-6, 3e-6);
  // The boxes are voltage in volts, then length in microseconds, while the reference holds
  // seconds, hence the 1e6 at the calls. The context is empty because typed answers are compared
  // with a reference and need no bench.
  auto check = [&](double v, double us) {
    return runCheck(*findTask("pr_miller"), PrCtx{}, {n(3, false, v), n(3, false, us)});
  };
  // The two errors have opposite signs, +9 % and −9 %, and each is inside ±10 %. Each value is
  // held to the tolerance separately.
  EXPECT_TRUE(check(r.v * 1.09, r.t * 1e6 * 0.91).ok);
  const PrVerdict both = check(r.v * 1.2, r.t * 1e6 * 0.8);
  EXPECT_FALSE(both.ok);
  EXPECT_TRUE(has(both.en, "the voltage is 20 % too high, the length is 20 % too low")) << both.en;
  const PrVerdict one = check(r.v, r.t * 1e6 * 1.2);
  // With only the length wrong, the text names only the length and adds the reminder about
  // microseconds. The next line shows that a voltage error alone does not bring that reminder.
  EXPECT_EQ(one.en, "No match: the length is 20 % too high. Tolerance ±10 %. The length is in microseconds.");
  EXPECT_EQ(check(r.v * 1.2, r.t * 1e6).en, "No match: the voltage is 20 % too high. Tolerance ±10 %.");
  // One answer for a two-field task is reported as incomplete, even though 1.7 alone is close to
  // the right voltage.
  EXPECT_EQ(runCheck(*findTask("pr_miller"), PrCtx{}, {"1.7"}).en, "Fill in all the fields.");
}

TEST(TwoTrTasks, AstableBounds) {
  // The band is 700 Hz ± 5 %, that is 665 to 735 Hz, with both ends included. The failing rows lie
  // 0.1 Hz outside.
  struct Case {
    double f;
    bool ok;
  } cases[] = {{665, true}, {735, true}, {664.9, false}, {735.1, false}};
  for (const Case &c : cases) EXPECT_EQ(astableVerdict(22e3, 47e-9, 9, c.f).ok, c.ok) << c.f;
  // The settings are list indices, not ohms or farads. Two different resistor and capacitor pairs
  // reach the band, and the check must accept either.
  for (auto [r, c] : {std::pair{"0", "1"}, std::pair{"1", "0"}}) {
    const PrVerdict v = checkOn("pr_astable", {{"two.astR", r}, {"two.astC", c}});
    EXPECT_TRUE(v.ok) << v.en;
  }
  // The statement fixes the supply: 22 kΩ and 47 nF at 5 V is another circuit.
  const PrVerdict five = checkOn("pr_astable", {{"two.astR", "0"}, {"two.astC", "1"}, {"two.astVcc", "5"}});
  EXPECT_FALSE(five.ok);
  EXPECT_EQ(five.en, "The task is for a 9 V supply: set it back in the panel.");
  EXPECT_EQ(five.ru, "Условие — для питания 9 В: верните его на панели.");
  // The textbook 1/(2·ln 2·R·C) for 22 kΩ and 47 nF gives about 698 Hz. The reference has to come
  // out under the 700 Hz target yet still inside the band.
  const double f = astableRef(0, 1, 9);
  EXPECT_LT(f, 700);
  EXPECT_GT(f, 665);
}

TEST(TwoTrTasks, MirrorLastHoldingLoad) {
  // Loads grow with the index. Indices 0 and 1 still hold but are not the largest that does, so
  // they get "try larger". Index 3 is past the limit, which leaves 2 as the single right answer.
  struct Case {
    const char *idx;
    bool ok;
    const char *en;
  } cases[] = {{"2", true, "the last RL the mirror still holds"},
               {"1", false, "try larger"},
               {"0", false, "try larger"},
               {"3", false, "no longer holds"}};
  for (const Case &c : cases) {
    const PrVerdict v = checkOn("pr_mirror", {{"two.rlIdx", c.idx}});
    EXPECT_EQ(v.ok, c.ok) << c.idx << ": " << v.en;
    EXPECT_TRUE(has(v.en, c.en)) << v.en;
  }
  // The statement fixes the reference at 10 V: a lower triangle, under which the largest load
  // would hold, is refused.
  const PrVerdict top = checkOn("pr_mirror", {{"two.rlIdx", "3"}, {"gen1.on", "true"}, {"gen1.amp", "1"},
                                              {"gen1.offset", "0.5"}});
  EXPECT_FALSE(top.ok);
  // The amplitude setting is peak to peak, so the top is offset plus half of it: 0.5 + 1/2 = 1.00
  // V. The Russian text prints the same number with a decimal comma.
  EXPECT_EQ(top.en, "The task is for the generator triangle up to 10 V, and its top is at 1.00 V: set the generator back.");
  EXPECT_EQ(top.ru, "Условие — для треугольника генератора до 10 В, а его вершина 1,00 В: верните генератор.");
}

TEST(TwoTrTasks, CmrrInDecibelsFails) {
  const double c = cmrrRef();
  // A ratio of 155 is 20·log10(155), about 43.8 dB, which is why 44 is the typical wrong entry
  // tried next.
  EXPECT_NEAR(c, 155, 15);
  const PrVerdict db = runCheck(*findTask("pr_cmrr"), PrCtx{}, {"44"});
  EXPECT_FALSE(db.ok);
  EXPECT_TRUE(has(db.en, "Enter a ratio, not decibels."));
  const PrVerdict high = runCheck(*findTask("pr_cmrr"), PrCtx{}, {n(1, false, c * 1.11)});
  EXPECT_FALSE(high.ok);
  EXPECT_EQ(high.en, "Your number is 11 % too high. Tolerance ±10 %.");
  // The reminder only for a number that reads as decibels (about 44 dB here).
  const struct {
    const char *value;
    bool db;
  } cases[] = {{"44", true}, {"40", true}, {"48.5", true}, {"30", false}, {"60", false}, {"100", false}, {"250", false}};
  for (const auto &k : cases) {
    const PrVerdict v = runCheck(*findTask("pr_cmrr"), PrCtx{}, {k.value});
    EXPECT_FALSE(v.ok) << k.value;
    EXPECT_EQ(has(v.en, "Enter a ratio, not decibels."), k.db) << k.value << ": " << v.en;
    EXPECT_EQ(has(v.ru, "В децибелах не вводите — нужно отношение."), k.db) << k.value << ": " << v.ru;
  }
  EXPECT_TRUE(runCheck(*findTask("pr_cmrr"), PrCtx{}, {n(1, false, c * 1.09)}).ok);
}

TEST(TwoTrTasks, LimiterTexts) {
  EXPECT_TRUE(has(checkOn("pr_limiter", {{"two.rsIdx", "0"}}).en, "Rs 6.8 Ω:"));
  const PrVerdict ok = checkOn("pr_limiter", {{"two.rsIdx", "2"}});
  EXPECT_TRUE(ok.ok) << ok.en;
  EXPECT_TRUE(has(ok.en, "Rs 22 Ω:"));
  // The resistor is the one that passed above, so the refusal comes from the missing VT2 alone.
  EXPECT_EQ(checkOn("pr_limiter", {{"two.rsIdx", "2"}, {"two.vt2", "false"}}).en,
            "VT2 is removed — there is no limit. Put it back in the panel.");
  // A lower triangle would put 30 mA at the top without any limiting.
  const PrVerdict low = checkOn("pr_limiter", {{"two.rsIdx", "0"}, {"gen1.amp", "3"}});
  EXPECT_FALSE(low.ok);
  // Half of the 3 V peak-to-peak setting is 1.5 V, so a top of 7.50 V means the card left the
  // offset at 6 V.
  EXPECT_EQ(low.en, "The task is for a triangle up to 12 V, and the generator top is at 7.50 V: set the generator back.");
}

TEST(AmpTasks, CeQuiescentCurrent) {
  EXPECT_TRUE(checkOn("pr_ce_q", {{"amp.bias", "0.25"}}).ok);
  // The bias that has just passed is kept and only the supply moves, so the refusal is about the
  // supply.
  const PrVerdict supply = checkOn("pr_ce_q", {{"amp.bias", "0.25"}, {"amp.vcc", "12"}});
  EXPECT_FALSE(supply.ok);
  EXPECT_TRUE(has(supply.en, "but the supply has to be 9 V")) << supply.en;
  EXPECT_EQ(checkOn("pr_ce_q", {{"amp.mode", "follower"}}).en, "The panel circuit is not CE. Reopen the task.");
}

TEST(AmpTasks, SwingEndings) {
  // Clean bias is a window with a different fault on each side: the untouched setup hits
  // saturation, and 0.5 bends the sine at the junction. The last three rows keep the good 0.64 and
  // change one fixed condition each, and all get the same refusal.
  struct Case {
    std::vector<std::pair<std::string, std::string>> sets;
    bool ok;
    const char *en;
  } cases[] = {
      {{}, false, "the bottom hits saturation"},
      {{{"amp.bias", "0.64"}}, true, "clean."},
      {{{"amp.bias", "0.5"}}, false, "the junction bends the sine"},
      {{{"amp.bias", "0.64"}, {"amp.vcc", "12"}}, false, "The task is for a 9 V supply"},
      {{{"amp.bias", "0.64"}, {"amp.bypass", "false"}}, false, "The task is for a 9 V supply"},
      {{{"amp.bias", "0.64"}, {"amp.heavyLoad", "true"}}, false, "The task is for a 9 V supply"},
  };
  for (const Case &c : cases) {
    const PrVerdict v = checkOn("pr_amp_swing", c.sets);
    EXPECT_EQ(v.ok, c.ok) << v.en;
    EXPECT_TRUE(has(v.en, c.en)) << v.en;
  }
}

// The check judges the settled stage the panel shows after a run, not the one a single restart
// gives from the bias point of a mean input: near both ends of the clean band its THD is the
// panel's, on either side of the limit (0.67 read 4.1 % from a restart where the panel shows
// 3.1 %), and a figure that reads 3.5 at one decimal shows its side of the limit.
TEST(AmpTasks, SwingJudgesTheSettledStage) {
  // The limit lies at 3.5 %. Readings of 3.48 and 3.54 both show as 3.5 on the panel but fall on
  // opposite sides, so the verdict prints a second decimal there and one decimal elsewhere.
  struct Case {
    const char *bias;
    bool ok;
    const char *thd;    // in the verdict
    const char *panel;  // the panel's THD line
  } cases[] = {{"0.55", false, "THD 3.7 %", "3.7 %"},  {"0.57", true, "THD 3.48 %", "3.5 %"},
               {"0.67", true, "THD 3.1 %", "3.1 %"},   {"0.675", true, "THD 3.3 %", "3.3 %"},
               {"0.68", false, "THD 3.54 %", "3.5 %"}, {"0.73", false, "THD 6.1 %", "6.1 %"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.bias);
    const PrVerdict v = checkOn("pr_amp_swing", {{"amp.bias", c.bias}});
    EXPECT_EQ(v.ok, c.ok) << v.en;
    EXPECT_TRUE(has(v.en, c.thd)) << v.en;
    // A second, independent session is built from an example instead of the task, with the same
    // bias, and run on its own. The panel figure therefore does not come from the check being
    // tested.
    sandbox::frame::Options o;
    o.stand = sandbox::Stand::trAmp;
    o.example = "tr_ce_q";
    o.sets = {{"amp.bias", c.bias}};
    std::string err;
    auto s = sandbox::frame::prepare(o, err);
    // A fatal assertion is needed because the session is dereferenced on the next line.
    ASSERT_TRUE(s) << err;
    sandbox::frame::run(*s, std::nullopt, 1500);
    // Stays empty if the panel has no THD line, and the comparison below then fails instead of
    // passing unnoticed.
    std::string shown;
    for (const sandbox::PanelItem &p : sandbox::frame::panel(*s, false))
      if (p.label == "THD ≈") shown = p.value;
    EXPECT_EQ(shown, c.panel);
  }
}

TEST(AmpTasks, GainsAndThresholds) {
  const double kw = prCeGain(true), kwo = prCeGain(false);
  const PracticumTask &gain = *findTask("pr_amp_gain");
  // Negative gains pass here, and in the next check a positive kw draws no complaint, so only the
  // size of a gain is compared. The second box is the gain without Ce.
  EXPECT_TRUE(runCheck(gain, PrCtx{}, {n(2, false, -kw), n(3, false, -kwo)}).ok);
  EXPECT_EQ(runCheck(gain, PrCtx{}, {n(2, false, kw), n(3, false, kwo * 1.1)}).en,
            "No match: without Ce 10 % too high. Tolerance ±5 %.");
  // The pair comes lower first, while the answer boxes below take the upper threshold first.
  const auto [lower, upper] = prSchmittTh();
  EXPECT_NEAR(upper, 1.10, 0.05);
  EXPECT_NEAR(lower, 0.86, 0.05);
  const PracticumTask &th = *findTask("pr_amp_schmitt");
  EXPECT_TRUE(runCheck(th, PrCtx{}, {n(3, false, upper), n(3, false, lower)}).ok);
  // Thresholds are compared as entered, signs included.
  const PrVerdict neg = runCheck(th, PrCtx{}, {n(3, false, upper), n(3, false, -lower)});
  // Flipping the sign puts the answer about 200 % off. The 34 characters compared end with the
  // first digit of that figure, so the rest of the wording is left open.
  EXPECT_EQ(neg.en.substr(0, 34), "No match: the lower threshold is 2");
}

TEST(AmpTasks, PushPull) {
  const PrVerdict b = checkOn("pr_amp_ab");
  EXPECT_FALSE(b.ok);
  EXPECT_TRUE(has(b.ru, " — ступенька на месте.")) << b.ru;
  const PrVerdict ab = checkOn("pr_amp_ab", {{"amp.mode", "classAB"}});
  EXPECT_TRUE(ab.ok) << ab.en;
  // Matching "0.00" as a prefix means a THD below 0.01 %, whatever the third decimal is.
  EXPECT_TRUE(has(ab.en, "THD 0.00")) << ab.en;  // three decimals below 0.1 %
  // The statement fixes ±9 V and 1 kΩ: a larger supply or the heavy load is another circuit.
  for (const auto &set : {std::pair<std::string, std::string>{"amp.vcc", "12"}, {"amp.heavyLoad", "true"}})
    for (const char *mode : {"classB", "classAB"}) {
      // Both modes get the same refusal, so the supply and load are settled before the crossover
      // step is judged. Class AB would otherwise pass.
      const PrVerdict v = checkOn("pr_amp_ab", {{"amp.mode", mode}, set});
      EXPECT_FALSE(v.ok) << set.first;
      EXPECT_EQ(v.en, "The task is for a ±9 V supply and a 1 kΩ load: set them back in the panel.");
      EXPECT_EQ(v.ru, "Условие — для питания ±9 В и нагрузки 1 кОм: верните их на панели.");
    }
}

TEST(MosTasks, Saturation) {
  // A step of 0.05 V in Vgs already leaves the tolerance. The figures fit a square law with about
  // 0.7 V of overdrive: 0.65²/0.70² is 0.86, or 14 % less, and 0.75²/0.70² is 1.15, or 15 % more.
  // For Vds, 6.025 V still counts as 6 V and 5.9 V does not.
  struct Case {
    const char *vgs, *vds;
    bool ok;
    const char *ru;
  } cases[] = {
      {"2.2", "6", true, "насыщение, ток в допуске"},
      {"2.15", "6", false, "на 14 % меньше"},
      {"2.25", "6", false, "на 15 % больше"},
      {"1.4", "6", false, " — точка не в насыщении."},
      {"2.2", "6.025", true, "насыщение"},
      {"2.2", "5.9", false, "Vds должно быть 6 В — верните ползунок."},
  };
  for (const Case &c : cases) {
    const PrVerdict v = checkOn("pr_mm_sat", {{"mos.vgs", c.vgs}, {"mos.vds", c.vds}});
    EXPECT_EQ(v.ok, c.ok) << c.vgs << ": " << v.ru;
    EXPECT_TRUE(has(v.ru, c.ru)) << v.ru;
  }
  EXPECT_EQ(checkOn("pr_mm_sat", {{"mos.vgs", "2.2"}, {"mos.load", "true"}}).en,
            "Turn the load line off: Vds is set by the slider.");
}

TEST(MosTasks, PChannel) {
  // Settings for the P-channel part are entered as positive magnitudes, while the text below shows
  // the voltage with a minus sign.
  EXPECT_TRUE(checkOn("pr_mm_pch", {{"mos.vgs", "2.6"}}).ok);
  EXPECT_EQ(checkOn("pr_mm_pch", {{"mos.dev", "logic"}}).ru, "Выберите на панели прибор «P-канал» — задание про него.");
  EXPECT_EQ(checkOn("pr_mm_pch", {{"mos.vds", "5.9"}}).ru, "Vds должно быть \u22126 В — верните ползунок.");
}

TEST(MosTasks, Guard) {
  // With no guard the reversed current is 1000 mA, which through 12 Ω means the full 12 V across
  // the load. The last row has the right guard but another load, and is refused for the load.
  struct Case {
    const char *guard, *load;
    bool ok;
    const char *en;
  } cases[] = {
      {"none", "12", false, "reversed — 1000 mA — a reversed battery"},
      {"diode", "12", false, "it protects, but loses too much"},
      {"pmos", "12", true, "reversed — 0.000 mA — the protection is nearly free"},
      {"pmos", "100", false, "The task is for a 12 Ω load: set it back in the panel."},
  };
  for (const Case &c : cases) {
    const PrVerdict v = checkOn("pr_mm_guard", {{"mos.guard", c.guard}, {"mos.rLoad", c.load}});
    EXPECT_EQ(v.ok, c.ok) << c.guard << ": " << v.en;
    EXPECT_TRUE(has(v.en, c.en)) << v.en;
  }
}

TEST(MosTasks, RdsAndLinearEdge) {
  // Each row moves one slider and leaves the rest as the card set them. For the on-resistance task
  // 5.8 V is the smallest accepted drive, and 5.81 V is already too much. For the linear edge, 1.6
  // V is 0.2 V below the 1.80 V edge and passes, 1.59 V is too far away, and 1.8 V itself no
  // longer counts as linear.
  struct Case {
    const char *id, *path, *value;
    bool ok;
    const char *en;
  } cases[] = {
      {"pr_rds", "mos.vgs", "5.8", true, "right at the limit"},
      {"pr_rds", "mos.vgs", "5.81", false, "not the smallest"},
      {"pr_rds", "mos.vgs", "4", false, "above 50 mΩ"},
      {"pr_rds", "mos.vgs", "1", false, "the channel is off — above 50 mΩ"},
      {"pr_lin_edge", "mos.vds", "1.6", true, "Vds 1.60 V, the edge is at 1.80 V — linear, right at the edge."},
      {"pr_lin_edge", "mos.vds", "1.59", false, "more than 0.2 V from the edge"},
      {"pr_lin_edge", "mos.vds", "1.8", false, "not in the linear region"},
      {"pr_lin_edge", "mos.vgs", "3.34", false, "Vgs has to be 3.3 V — move the slider back."},
  };
  for (const Case &c : cases) {
    const PrVerdict v = checkOn(c.id, {{c.path, c.value}});
    EXPECT_EQ(v.ok, c.ok) << c.id << " " << c.value << ": " << v.en;
    EXPECT_TRUE(has(v.en, c.en)) << v.en;
  }
}

// No check leaves its live bench changed, the switch bench included.
TEST(TrTasks, LiveBenchesUnchanged) {
  for (const char *id : {"pr_miller", "pr_npn_rb", "pr_mos_logic", "pr_relay", "pr_od_pullup", "pr_astable",
                         "pr_mirror", "pr_cmrr", "pr_limiter", "pr_ce_q", "pr_amp_swing", "pr_amp_gain", "pr_amp_ab",
                         "pr_amp_schmitt", "pr_rds", "pr_lin_edge", "pr_mm_sat", "pr_mm_pch", "pr_mm_guard"}) {
    SCOPED_TRACE(id);
    auto s = opened(id);
    // Taken after the card's setup, so only what the check itself does can make a difference.
    const auto before = sandbox::frame::cfg(*s);
    const int revision = s->trBench.revision;
    // Two answers are enough for the two-field tasks to get past the "fill in" reply and do their
    // work. The verdict is ignored because only the state of the bench matters here.
    runCheck(*findTask(id), prCtx(*s), {"1", "1"});
    EXPECT_EQ(sandbox::frame::cfg(*s), before);
    // Compared as well as the settings, since a counter can show that the bench was touched even
    // if its values were put back.
    EXPECT_EQ(s->trBench.revision, revision);
  }
}

// A check without its bench answers with the card's could-not-compute verdict.
TEST(TrTasks, MissingBenchIsAModelFailure) {
  for (const char *id : {"pr_astable", "pr_ce_q", "pr_amp_swing", "pr_rds", "pr_mm_guard"})
    EXPECT_EQ(runCheck(*findTask(id), PrCtx{}, {}).en, modelFailedVerdict().en) << id;
}

TEST(TrTasks, KeyNumbers) {
  // Whole numbers keep one decimal, so 9 becomes "9.0", and large ones get no thousands separator.
  EXPECT_EQ(keyNum(9), "9.0");
  EXPECT_EQ(keyNum(10000), "10000.0");
  EXPECT_EQ(keyNum(12.5), "12.5");
}

}  // namespace
}  // namespace practicum
