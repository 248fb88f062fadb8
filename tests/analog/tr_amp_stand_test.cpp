// The amplifier stand as the sandbox prepares it: every example with its preset, run
// for a simulated second, solves cleanly and shows what its note says.
#include <gtest/gtest.h>

#include <cmath>

#include "board/periph_terminal.h"
#include "sandbox/examples/examples.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

std::unique_ptr<SandboxSession> prepared(const std::string &id, std::vector<std::pair<std::string, std::string>> sets = {}) {
  frame::Options o;
  o.stand = Stand::trAmp;
  o.example = id;
  o.sets = std::move(sets);
  std::string err;
  auto s = frame::prepare(o, err);
  EXPECT_TRUE(s) << err;
  return s;
}

std::string terminal(SandboxSession &s) {
  auto *t = dynamic_cast<TerminalDevice *>(s.board->periph(Periph::terminal));
  return t ? t->text() : std::string();
}

}  // namespace

TEST(TrAmpStand, NinePresetsWithNotes) {
  const ScopePresetMap &all = scopePresets();
  const auto ids = {"tr_ce", "tr_ce_noce", "tr_ce_clip", "tr_ce_q", "tr_follower",
                    "tr_classb", "tr_classab", "tr_mos", "tr_schmitt"};
  EXPECT_EQ(trAmpPresets().size(), 9u);
  for (const char *id : ids) {
    ASSERT_TRUE(all.count(id)) << id;
    EXPECT_FALSE(all.at(id).ru.empty());
    const SandboxExample *e = findExample(id);
    ASSERT_TRUE(e) << id;
    EXPECT_EQ(e->stand, Stand::trAmp);
  }
  EXPECT_EQ(examplesFor(Stand::trAmp).front().titleEn, "CE: gain and inversion");
  // Averaging only under 0.1 V/div on channel 1.
  SignalGen g;
  Scope sc;
  all.at("tr_ce_q").apply(sc, g);
  EXPECT_EQ(sc.acqMode, Acquire::average);
  EXPECT_DOUBLE_EQ(sc.channels[0].offset, 0.1);
  EXPECT_DOUBLE_EQ(sc.channels[1].offset, -4.0);
  all.at("tr_ce_clip").apply(sc, g);
  EXPECT_EQ(sc.acqMode, Acquire::normal);
  EXPECT_EQ(sc.channels[1].probe, 202);
  all.at("tr_schmitt").apply(sc, g);
  EXPECT_EQ(sc.tdiv, tdivOf(5e-3));
  EXPECT_EQ(sc.level, 1.2);
  EXPECT_EQ(g.channels[0].freq, 50);
  EXPECT_EQ(g.channels[0].offset, 1.2);
  EXPECT_EQ(g.channels[0].wave, GenWave::sine);
}

TEST(TrAmpStand, EachExampleRunsASecondAndSolvesCleanly) {
  for (const SandboxExample &e : examplesFor(Stand::trAmp)) {
    for (bool ru : {true, false}) {
      auto s = prepared(e.id);
      ASSERT_TRUE(s);
      s->ru = ru;
      auto res = frame::run(*s, e.code(ru), 1000);
      for (auto &m : res.messages) EXPECT_NE(m.kind, MsgKind::error) << e.id << ": " << m.en;
      EXPECT_EQ(s->amp.dcFailed, 0) << e.id;
      EXPECT_EQ(s->amp.stepsGivenUp, 0) << e.id;
      const std::string out = terminal(*s);
      EXPECT_FALSE(out.empty()) << e.id;
      if (e.id == "tr_schmitt") {
        EXPECT_NE(out.find("f = 50 Hz"), std::string::npos) << out;
      }
      break;  // one language is enough for the run; both compile in the catalogue test
    }
  }
}

TEST(TrAmpStand, NoteFiguresAsLooseBounds) {
  struct Case {
    const char *id;
    std::function<void(SandboxSession &)> check;
  } cases[] = {
      {"tr_ce",
       [](SandboxSession &s) {
         auto r = s.amp.analyze();
         ASSERT_TRUE(r.gain);
         EXPECT_GT(*r.gain, 30);
         EXPECT_LT(*r.gain, 40);
         EXPECT_GT(std::fabs(*r.phase), 170);
       }},
      {"tr_ce_noce",
       [](SandboxSession &s) {
         auto r = s.amp.analyze();
         ASSERT_TRUE(r.gain);
         EXPECT_NEAR(*r.gain, 4.4, 0.3);
       }},
      {"tr_ce_clip", [](SandboxSession &s) { EXPECT_GT(s.amp.analyze().thd.value_or(0), 10); }},
      {"tr_ce_q",
       [](SandboxSession &s) {
         ASSERT_TRUE(s.amp.q);
         EXPECT_NEAR(s.amp.q->ic, 2.7e-3, 0.3e-3);
         EXPECT_NEAR(s.amp.q->vce, 1.7, 0.3);
         EXPECT_EQ(s.amp.q->region, TrAmpRegion::active);
       }},
      {"tr_follower",
       [](SandboxSession &s) {
         auto r = s.amp.analyze();
         ASSERT_TRUE(r.gain);
         EXPECT_NEAR(*r.gain, 0.99, 0.02);
         EXPECT_LT(std::fabs(*r.phase), 5);
       }},
      {"tr_classb", [](SandboxSession &s) { EXPECT_NEAR(s.amp.analyze().thd.value_or(0), 20, 8); }},
      {"tr_classab",
       [](SandboxSession &s) {
         EXPECT_GT(s.amp.quiescent(), 0.9e-3);
         EXPECT_LT(s.amp.quiescent(), 1.3e-3);
         EXPECT_LT(s.amp.analyze().thd.value_or(100), 1);
       }},
      {"tr_mos",
       [](SandboxSession &s) {
         ASSERT_TRUE(s.amp.q);
         EXPECT_NEAR(s.amp.q->ic, 4e-3, 1e-3);
         auto r = s.amp.analyze();
         ASSERT_TRUE(r.gain);
         EXPECT_NEAR(*r.gain, 18, 4);
       }},
      {"tr_schmitt",
       [](SandboxSession &s) {
         auto r = s.amp.analyze();
         ASSERT_TRUE(r.thUp && r.thDown);
         EXPECT_NEAR(*r.thUp, 1.1, 0.05);
         EXPECT_NEAR(*r.thDown, 0.85, 0.05);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.id);
    auto s = prepared(c.id);
    ASSERT_TRUE(s);
    frame::run(*s, std::nullopt, 64);
    s->amp.advance(s->board->time);
    c.check(*s);
    EXPECT_EQ(s->amp.dcFailed, 0);
    EXPECT_EQ(s->amp.stepsGivenUp, 0);
  }
}

TEST(TrAmpStand, AmpSettingsAndReadouts) {
  auto s = prepared("tr_ce", {{"amp.bias", "0"}, {"amp.bypass", "false"}});
  ASSERT_TRUE(s);
  EXPECT_EQ(s->amp.r2(), 3300.0);
  EXPECT_FALSE(s->amp.bypass);
  std::string err;
  frame::Options bad;
  bad.stand = Stand::trAmp;
  bad.sets = {{"amp.mode", "triode"}};
  EXPECT_FALSE(frame::prepare(bad, err));
  EXPECT_NE(err.find("amp.mode"), std::string::npos);
  auto cfg = frame::cfg(*s);
  std::vector<std::string> paths;
  for (auto &[p, v] : cfg)
    if (p.rfind("amp.", 0) == 0) paths.push_back(p + "=" + v);
  EXPECT_EQ(paths, (std::vector<std::string>{"amp.mode=ce", "amp.vcc=9", "amp.bypass=false", "amp.heavyLoad=false",
                                             "amp.att=0.1", "amp.bias=0"}));
  frame::run(*s, std::nullopt, 32);
  std::vector<std::string> names;
  for (auto &r : frame::readouts(*s)) names.push_back(r.name);
  EXPECT_EQ(names, (std::vector<std::string>{"step", "q", "signal", "harmonics", "quiescent", "dc", "dc", "dc", "dc",
                                             "dc", "probe", "probe", "probe", "probe", "probe", "solver"}));
  // Off the stand the owner has no settings.
  frame::Options other;
  other.stand = Stand::scope;
  other.sets = {{"amp.vcc", "5"}};
  EXPECT_FALSE(frame::prepare(other, err));
}

TEST(TrAmpStand, SessionAttachesOnEachNewBoard) {
  SandboxSession s(nullptr, false);
  s.restore();
  s.setStand(Stand::trAmp, findExample("tr_schmitt"), false);
  EXPECT_EQ(s.board->nodes, &s.amp);
  EXPECT_TRUE(s.board->inputHook);
  EXPECT_EQ(s.amp.mode, TrAmpMode::schmitt);
  EXPECT_EQ(s.gen.channels[0].freq, 50);  // the scope preset ran after the bench's
  EXPECT_EQ(s.scope.channels[1].probe, 204);
  s.loadExample(*findExample("tr_ce_noce"));
  EXPECT_EQ(s.amp.mode, TrAmpMode::ce);
  EXPECT_FALSE(s.amp.bypass);
  s.setStand(Stand::scope, nullptr, false);
  EXPECT_EQ(s.board->nodes, nullptr);
  EXPECT_FALSE(s.board->inputHook);
  EXPECT_FALSE(s.amp.attached);
}

// The amplifier searches PA0 for the timers itself, read by read as the timer would probe
// it, and tells the timers how long PA0 stays as they last found it, so that polled reads
// pass over it: the programs see the same edges, at the same ticks, as with the timer
// probing and the board stepping every part in full.
// Under noise or a modulation at fine steps a search reaches a few milliseconds past the
// board's time, not the timers' 20 ms: the same again.
TEST(TrAmpStand, PinSearchMatchesTheTimersOwnProbing) {
  enum class Way { own, timerProbes, exact };
  const std::vector<std::pair<std::string, std::string>> noise = {{"gen1.wave", "noise"}};
  const std::vector<std::pair<std::string, std::string>> fm = {
      {"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "5000"}};
  const struct {
    const char *id;
    std::vector<std::pair<std::string, std::string>> sets;
    int ms;
  } cases[] = {{"tr_schmitt", {}, 400}, {"tr_ce", {}, 400},          {"tr_ce_clip", {}, 400},
               {"tr_classb", {}, 400},  {"tr_schmitt", noise, 40}, {"tr_schmitt", fm, 40},
               {"tr_classab", {}, 400}, {"tr_classab", noise, 40}};
  for (const auto &[id, sets, ms] : cases) {
    SCOPED_TRACE(std::string(id) + (sets.empty() ? "" : " " + sets[0].second));
    struct Outcome {
      std::string out;
      std::vector<int64_t> globals;
      int64_t steps = 0, restarts = 0, time = 0;
    };
    auto runOnce = [id, &sets, ms](Way way) {
      auto s = prepared(id, sets);
      Outcome o;
      if (!s) return o;
      EXPECT_TRUE(static_cast<bool>(s->board->inputScan));
      EXPECT_TRUE(static_cast<bool>(s->board->inputQuiet));
      const SandboxExample *e = findExample(id);
      frame::run(*s, e->code(false), ms, {}, [way](SandboxSession &x) {
        if (way != Way::own) x.board->inputScan = nullptr;
        if (way == Way::exact) x.board->exactSteps = true;
      });
      o.out = terminal(*s);
      if (s->machine) o.globals = s->machine->globals;
      o.steps = s->amp.steps;
      o.restarts = s->amp.restarts;
      o.time = s->board->time;
      return o;
    };
    const Outcome a = runOnce(Way::own);
    if (sets.empty()) EXPECT_FALSE(a.out.empty());  // the short runs end before the first line
    for (Way way : {Way::timerProbes, Way::exact}) {
      const Outcome b = runOnce(way);
      EXPECT_EQ(a.out, b.out);
      EXPECT_EQ(a.globals, b.globals);
      EXPECT_EQ(a.steps, b.steps);
      EXPECT_EQ(a.restarts, b.restarts);
      EXPECT_EQ(a.time, b.time);
    }
  }
}

// How long PA0 stays as the timer last found it: every read up to the answer gives that
// level and leaves the comparator as it was, across the Schmitt trigger's edges.
TEST(TrAmpStand, PinQuietSpansReadOnlyThatLevel) {
  auto s = prepared("tr_schmitt");
  ASSERT_TRUE(s);
  frame::run(*s, findExample("tr_schmitt")->code(false), 100);
  TrAmp &amp = s->amp;
  const int64_t now = s->board->time;
  // The amplifier drives PA0 alone: another pin never changes by it.
  EXPECT_EQ(amp.pinQuietUntil(0, 1, now, false), kNever);
  int spans = 0, crossed = 0;
  for (int64_t from = now - 720'000; from < now + 720'000; from += 4'999) {
    for (bool level : {false, true}) {
      const int64_t until = amp.pinQuietUntil(0, 0, from, level);
      ASSERT_GE(until, from);
      if (until == from) continue;
      ++spans;
      const int64_t stride = std::max<int64_t>(1, (until - from) / 300);
      for (int64_t t = from + 1; t < until; t += stride) ASSERT_EQ(amp.pinIn(0, 0, t), level) << from << " " << t;
      ASSERT_EQ(amp.pinIn(0, 0, until - 1), level);
      EXPECT_EQ(amp.pinQuietUntil(0, 0, from, level), until);
      // The other level from the same tick is never quiet that far.
      if (amp.pinQuietUntil(0, 0, from, !level) == from) ++crossed;
    }
  }
  EXPECT_GT(spans, 20);
  EXPECT_GT(crossed, 20);
}

// The CE example captures PA0 with TIM2, whose look-ahead reads the input up to 20 ms past
// the board's time. At the step's floor (10 kHz and up) the record is kept that long and
// more, so the board's own time never falls out of it: one restart, at the start.
TEST(TrAmpStand, TimersLookAheadNeverRestartsTheBench) {
  const SandboxExample *e = findExample("tr_ce");
  ASSERT_TRUE(e);
  for (const char *freq : {"9000", "10000", "100000"}) {
    auto s = prepared("tr_ce", {{"gen1.freq", freq}});
    ASSERT_TRUE(s);
    frame::run(*s, e->code(false), 120);
    EXPECT_EQ(s->amp.restarts, 1) << freq;
    EXPECT_GE(static_cast<double>(s->amp.ringLen()) * s->amp.dt, 1.5 * kLookAhead) << freq;
    EXPECT_EQ(s->amp.stepsGivenUp, 0) << freq;
  }
}
