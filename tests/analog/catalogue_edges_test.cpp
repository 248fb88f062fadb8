// The analog stands' catalogue examples with each of their knobs at its ends, framed five
// ways, every panel line compared. Hand-run audits, minutes long.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <tuple>

#include "framing_diff.h"
#include "base/numtext.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

using Sets = std::vector<std::pair<std::string, std::string>>;

// What no setting of the tool's reaches, turned as the window turns it: the scope's time base
// (its knob) and channel 1's phase offset (where the Freq keys leave it).
bool setScope(SandboxSession &s, const std::string &k, const std::string &v) {
  if (k == "gen1.phaseOffset") {
    s.gen.channels[0].phaseOffset = std::stod(v);
    s.benchChanged();
    return true;
  }
  if (k != "scope.tdiv") return false;
  s.scope.tdiv = std::stoi(v);
  s.scope.changed();
  return true;
}

// A session on `id`'s example with `sets` turned, as the tool prepares one.
std::unique_ptr<SandboxSession> opened(Stand stand, const std::string &id, const Sets &sets, std::string &err) {
  frame::Options o;
  o.stand = stand;
  o.example = id;
  for (const auto &kv : sets)
    if (kv.first != "scope.tdiv" && kv.first != "gen1.phaseOffset") o.sets.push_back(kv);
  auto s = frame::prepare(o, err);
  if (s)
    for (const auto &[k, v] : sets) setScope(*s, k, v);
  return s;
}

// 0 the headless tool (16 ms frames), 1 the window's timed frames at ×1, 2 at ×10, 3 one call,
// 4 the run asked every millisecond (on without a restart).
// `code` (empty: the example's own) is the program run.
std::vector<std::string> edgeLines(const std::string &id, const Sets &sets, int64_t endMs, int framing,
                                   Stand stand = Stand::analog, std::string code = {}) {
  std::string err;
  auto s = opened(stand, id, sets, err);
  if (!s) return {"no session: " + err};
  if (code.empty()) code = findExample(id)->code(false);
  const int64_t ms = 72000, end = endMs * ms;
  auto hooks = [&] { frame::benchFrame(*s); };
  auto runTo = [&](int64_t to, int64_t cadence) { runFramed(*s, to, cadence, 7200); };
  if (framing == 0) {
    frame::run(*s, code, endMs);
  } else {
    s->edit(code);
    if (!s->buildProgram()) return {"no build"};
    hooks();
    switch (framing) {
      case 1:
      case 2: {
        s->frameClock = [] { return int64_t{0}; };
        s->start();
        s->setSpeed(framing == 1 ? 3 : 6);
        int64_t clock = 0;
        const int64_t frameTicks = (framing == 1 ? 1 : 10) * 16'667 * 72;
        while (end - s->board->time >= frameTicks) s->onTick(clock += 16'667);
        s->running = false;
        s->frameClock = nullptr;
        runTo(end, end);
        break;
      }
      case 3: runTo(end, end); break;
      case 4: runTo(end, ms); break;
    }
  }
  return shownLines(*s);
}


// One setting's lines in every framing, told where they differ (EDGE_SHOW prints them all).
void tally(int &cases, int &differ, const std::string &what, const std::vector<std::vector<std::string>> &seen) {
  const bool same = reportFramings(cases, what, seen, "tool", !seen[0].empty());
  if (std::getenv("EDGE_SHOW")) {
    std::cout << "case " << cases << ": " << what << "\n";
    for (const std::string &l : seen[0]) std::cout << "    " << l << "\n";
  }
  ++cases;
  differ += same ? 0 : 1;
  std::cout.flush();
}

}  // namespace

namespace {

// TIM1's PWM on PA8 at 72 MHz / (psc + 1) / (arr + 1), high for ccr ticks of each period,
// started after `wait` turns of an empty loop.
std::string pa8Pwm(int psc, int arr, int ccr, int wait = 0) {
  return "#include \"stm32f10x.h\"\nint main(void) {\n  SystemClock_Config();\n"
         "  for (volatile int i = 0; i < " + std::to_string(wait) + "; ++i) {}\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;\n  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;\n"
         "  TIM1->PSC = " + std::to_string(psc) + ";\n  TIM1->ARR = " + std::to_string(arr) +
         ";\n  TIM1->CCR1 = " + std::to_string(ccr) +
         ";\n  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1;\n"
         "  TIM1->EGR = TIM_EGR_UG;\n  TIM1->CCER = TIM_CCER_CC1E;\n  TIM1->BDTR = TIM_BDTR_MOE;\n  TIM1->CR1 = TIM_CR1_CEN;\n"
         "  while (1) __WFI();\n}\n";
}

}  // namespace

namespace {

// Each entry: a knob's path and the setting groups tried with it.
using Ends = std::vector<std::pair<std::string, std::vector<Sets>>>;

std::pair<std::string, std::vector<Sets>> ends(const std::string &path, std::vector<std::string> vs) {
  std::vector<Sets> out;
  for (std::string &v : vs) out.push_back({{path, std::move(v)}});
  return {path, std::move(out)};
}

// Channel 1's rate, level, waves and modes at their ends.
const Ends &generatorEnds() {
  static const Ends e = {
      ends("gen1.freq", {"1", "1000000", "10000000"}),
      ends("gen1.amp", {"0", "0.01", "20", "100"}),
      ends("gen1.offset", {"-100", "100"}),
      {"gen1.wave",
       {{{"gen1.wave", "square"}, {"gen1.duty", "0"}},
        {{"gen1.wave", "square"}, {"gen1.duty", "100"}},
        {{"gen1.wave", "ramp"}, {"gen1.symmetry", "0"}},
        {{"gen1.wave", "pulse"}, {"gen1.width", "1e-7"}},
        {{"gen1.wave", "noise"}}}},
      {"gen1.mode",
       {{{"gen1.mode", "burst"}, {"gen1.burstCycles", "1"}},
        {{"gen1.mode", "sweep"}, {"gen1.sweepStart", "1"}, {"gen1.sweepStop", "10000000"}},
        {{"gen1.mode", "mod"}, {"gen1.modType", "am"}, {"gen1.amDepth", "120"}, {"gen1.modFreq", "10000000"}},
        {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.fmDev", "10000000"}, {"gen1.modFreq", "0.01"}},
        {{"gen1.mode", "mod"}, {"gen1.modType", "pwm"}, {"gen1.wave", "square"}, {"gen1.pwmDev", "49.99"}}}},
      ends("gen1.on", {"false"}),
      ends("gen1.highZ", {"false", "true"}),
      ends("gen1.phase", {"-360", "359"}),
  };
  return e;
}

// The scope's time base at its ends and between (the benches' records span some divisions).
const Ends &scopeEnds() {
  static const Ends e = {ends("scope.tdiv", {"0", "12", "24"})};
  return e;
}

// Each stand's own knobs at both ends.
const std::vector<std::pair<Stand, Ends>> &standEnds() {
  static const std::vector<std::pair<Stand, Ends>> e = {
      {Stand::trAmp,
       {ends("amp.vcc", {"5", "12"}), ends("amp.bypass", {"false", "true"}), ends("amp.heavyLoad", {"false", "true"}),
        ends("amp.att", {"1", "0.01"}), ends("amp.bias", {"0", "1"})}},
      {Stand::twoTr,
       {ends("two.single", {"false", "true"}), ends("two.rbIdx", {"0", "2"}), ends("two.rlIdx", {"0", "3"}),
        ends("two.drive", {"diff", "common", "single"}), ends("two.tailSource", {"false", "true"}),
        ends("two.att", {"1", "0.01"}), ends("two.astR", {"0", "2"}), ends("two.astC", {"0", "3"}),
        ends("two.astVcc", {"5", "12"}), ends("two.npnDriver", {"false", "true"}), ends("two.rsIdx", {"0", "3"}),
        ends("two.vt2", {"false", "true"})}},
      {Stand::trSwitch,
       {ends("trBench.rb", {"1000", "100000"}), ends("trBench.beta", {"50", "400"}),
        ends("trBench.logicLevel", {"false", "true"}), ends("trBench.rg", {"10", "10000"}),
        ends("trBench.clamp", {"none", "zener"}), ends("trBench.npnDriver", {"false", "true"}),
        ends("trBench.rPull", {"1000", "100000"})}},
  };
  return e;
}

// The op-amp bench's knobs at both ends.
const Ends &opampEnds() {
  static const Ends e = {
      ends("analog.rfi", {"0", "4"}),      ends("analog.supply", {"5", "15"}),  ends("analog.railToRail", {"false", "true"}),
      ends("analog.noisei", {"0", "2"}),   ends("analog.r2i", {"0", "2"}),      ends("analog.ci", {"0", "2"}),
      ends("analog.leak", {"false", "true"}), ends("analog.fRi", {"0", "12"}), ends("analog.fCi", {"0", "3"}),
      ends("analog.fLi", {"0", "2"}),      ends("analog.pwRi", {"0", "6"}),     ends("analog.pwCi", {"0", "2"}),
      ends("analog.stages", {"1", "2"})};
  return e;
}

// Channel 1's ends for the op-amp bench: it steps an AM wave at its modulation's rate, and one
// of 10 MHz took minutes a framing, so its AM's fastest is 20 kHz here.
const Ends &opampGeneratorEnds() {
  static const Ends e = [] {
    Ends out = generatorEnds();
    for (auto &[path, groups] : out)
      for (Sets &g : groups)
        if (std::find(g.begin(), g.end(), std::pair<std::string, std::string>{"gen1.modType", "am"}) != g.end())
          for (auto &[k, v] : g)
            if (k == "gen1.modFreq") v = "20000";
    return out;
  }();
  return e;
}

// A stand's own knobs' table.
const Ends &knobEnds(Stand stand) {
  if (stand == Stand::analog) return opampEnds();
  for (const auto &[s, knobs] : standEnds())
    if (s == stand) return knobs;
  static const Ends none;
  return none;
}

// The paths an example's panel offers; none without a session.
std::optional<std::vector<std::string>> offeredPaths(Stand stand, const std::string &id) {
  std::string err;
  auto s = opened(stand, id, {}, err);
  if (!s) return std::nullopt;
  std::vector<std::string> offered;
  for (const PanelItem &p : frame::panel(*s, false))
    if (!p.path.empty()) offered.push_back(p.path);
  return offered;
}

}  // namespace

// The op-amp bench's examples, each knob its panel offers at both ends one at a time; channel
// 1's rate, level, offset, waves and modes and the scope's time base at theirs too.
// EDGE_ONLY=id: that example alone; EDGE_MS: the run's length (500 ms); EDGE_SHOW: each
// setting's lines.
TEST(AnalogPanel, DISABLED_CatalogueKnobEdgesAreTheSameInEveryFraming) {
  const int64_t endMs = std::getenv("EDGE_MS") ? std::atoll(std::getenv("EDGE_MS")) : 500;
  const char *only = std::getenv("EDGE_ONLY");
  int cases = 0, differ = 0;
  for (const SandboxExample &ex : examplesFor(Stand::analog)) {
    if (only && ex.id != only) continue;
    const auto paths = offeredPaths(Stand::analog, ex.id);
    if (!paths) continue;
    std::vector<const Sets *> tries;
    for (const auto &[path, groups] : opampEnds())
      if (std::find(paths->begin(), paths->end(), path) != paths->end())
        for (const Sets &g : groups) tries.push_back(&g);
    for (const Ends *e : {&opampGeneratorEnds(), &scopeEnds()})
      for (const auto &[path, groups] : *e)
        for (const Sets &g : groups) tries.push_back(&g);
    for (const Sets *sets : tries) {
      std::ostringstream what;
      what << ex.id << " ";
      for (const auto &[k, v] : *sets) what << k << "=" << v << " ";
      what << "end " << endMs;
      std::vector<std::vector<std::string>> seen;
      for (int framing = 0; framing < 5; ++framing) seen.push_back(edgeLines(ex.id, *sets, endMs, framing));
      tally(cases, differ, what.str(), seen);
    }
  }
  std::cout << differ << " of " << cases << " settings differ between framings\n";
  EXPECT_EQ(differ, 0);
}

// The amplifier's, the pair's and the switch's examples (EDGE_STAND: trAmp, twoTr or trSwitch;
// all three without it), each knob at both ends one at a time; the generator's rate, level,
// waves and modes at theirs too (the switch and the pair's high side: PA8's PWM at its fastest
// and slowest, duties of one tick and all but one). EDGE_ONLY=id, EDGE_MS (500), EDGE_SHOW as above.
TEST(TrStands, DISABLED_CatalogueKnobEdgesAreTheSameInEveryFraming) {
  const int64_t endMs = std::getenv("EDGE_MS") ? std::atoll(std::getenv("EDGE_MS")) : 500;
  const char *only = std::getenv("EDGE_ONLY");
  const char *standOnly = std::getenv("EDGE_STAND");
  // The switch's PWMs: 6 MHz at half, one tick of 6 MHz, all but one tick of 10 kHz, 10 Hz.
  const std::vector<std::pair<std::string, std::string>> pwms = {{"6MHz/50%", pa8Pwm(0, 11, 6)},
                                                                 {"6MHz/1tick", pa8Pwm(0, 11, 1)},
                                                                 {"10kHz/7199", pa8Pwm(0, 7199, 7199)},
                                                                 {"10Hz/50%", pa8Pwm(719, 9999, 5000)}};
  int cases = 0, differ = 0;
  for (const auto &[stand, knobs] : standEnds()) {
    if (standOnly && std::string(standName(stand)) != standOnly) continue;
    for (const SandboxExample &ex : examplesFor(stand)) {
      if (only && ex.id != only) continue;
      const auto paths = offeredPaths(stand, ex.id);
      if (!paths) continue;
      const std::vector<std::string> &offered = *paths;
      std::vector<std::tuple<std::string, Sets, std::string>> tries;  // what, sets, code
      for (const auto &[path, groups] : knobs)
        if (std::find(offered.begin(), offered.end(), path) != offered.end())
          for (const Sets &g : groups) tries.emplace_back("", g, "");
      // Where the example drives PA8 from a timer, and the pair's high-side switch, which follows PA8.
      if ((stand == Stand::trSwitch && ex.code(false).find("TIM1") != std::string::npos) ||
          std::find(offered.begin(), offered.end(), "two.npnDriver") != offered.end())
        for (const auto &[name, code] : pwms) tries.emplace_back("pwm " + name, Sets{}, code);
      if (stand != Stand::trSwitch) {
        for (const auto &[path, groups] : generatorEnds())
          for (const Sets &g : groups) tries.emplace_back("", g, "");
      }
      for (const auto &[path, groups] : scopeEnds())
        for (const Sets &g : groups) tries.emplace_back("", g, "");
      for (const auto &[label, sets, code] : tries) {
        std::ostringstream what;
        what << ex.id << " " << label;
        for (const auto &[k, v] : sets) what << k << "=" << v << " ";
        what << "end " << endMs;
        std::vector<std::vector<std::string>> seen;
        for (int framing = 0; framing < 5; ++framing) seen.push_back(edgeLines(ex.id, sets, endMs, framing, stand, code));
        tally(cases, differ, what.str(), seen);
      }
    }
  }
  std::cout << differ << " of " << cases << " settings differ between framings\n";
  EXPECT_EQ(differ, 0);
}

namespace {

// A setting's present value by its path ("" for none).
std::string valueOf(SandboxSession &s, const std::string &path) {
  if (path == "scope.tdiv") return std::to_string(s.scope.tdiv);
  const size_t dot = path.find('.');
  for (const frame::SettingOwner &o : frame::owners())
    if (o.prefix == path.substr(0, dot))
      for (frame::Field &f : o.fields(s))
        if (f.name == path.substr(dot + 1)) return f.get();
  return "";
}

// The example run from Run on `before`, turned to `after` at `editMs` as a user turns it (the
// Freq knob through its keys, which move the wave's phase, except in framing 1), then on to
// the end: 1 in the tool's 16 ms frames; 2 the window's timed frames at ×1; 3 at ×10 before
// the edit and ×1 after it; 4 at ×1 before and ×10 after, Stop and Run at the edit.
std::vector<std::string> editedLines(Stand stand, const std::string &id, const Sets &before, const Sets &after,
                                     int64_t editMs, int64_t endMs, int framing) {
  std::string err;
  auto s = opened(stand, id, before, err);
  if (!s) return {"no session: " + err};
  s->edit(findExample(id)->code(false));
  if (!s->buildProgram()) return {"no build"};
  frame::benchFrame(*s);
  const int64_t ms = 72000, edit = editMs * ms, end = endMs * ms;
  int64_t clock = 0;
  auto frames = [&](int64_t to, int speed) {
    if (framing == 1) return runFramed(*s, to, 16 * ms, 7200);
    s->setSpeed(speed == 1 ? 3 : 6);
    const int64_t frameTicks = speed * 16'667 * 72;
    while (to - s->board->time >= frameTicks) s->onTick(clock += 16'667);
  };
  if (framing != 1) {
    s->frameClock = [] { return int64_t{0}; };
    s->start();
  }
  frames(edit, framing == 3 ? 10 : 1);
  if (framing == 4) s->run();  // Stop
  for (const auto &[k, v] : after) {
    if (setScope(*s, k, v)) {
    } else if (framing != 1 && k == "gen1.freq" && !std::getenv("EDIT_SETFREQ")) {
      s->gen.channels[0].retune(std::stod(v));
      s->benchChanged();
    } else if (auto e = frame::set(*s, k, v)) {
      return {"refused: " + *e};
    }
  }
  if (framing == 4) s->run();  // Run
  frames(end, framing == 4 ? 10 : 1);
  if (framing != 1) {
    s->running = false;
    s->frameClock = nullptr;
  }
  runFramed(*s, end, end, 7200);
  return shownLines(*s);
}

}  // namespace

namespace {

void editsAudit(const std::vector<Stand> &stands) {
  const int n = std::getenv("EDIT_N") ? std::atoi(std::getenv("EDIT_N")) : 40;
  std::mt19937 rng(std::getenv("EDIT_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("EDIT_SEED"))) : 1u);
  auto pick = [&rng](size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng); };
  auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  const char *only = std::getenv("EDIT_ONLY");
  const char *standOnly = std::getenv("EDIT_STAND");
  std::vector<std::pair<Stand, std::string>> examples;
  for (const Stand stand : stands)
    if (!standOnly || std::string(standName(stand)) == standOnly)
      for (const SandboxExample &ex : examplesFor(stand))
        if (!only || ex.id == only) examples.emplace_back(stand, ex.id);
  ASSERT_FALSE(examples.empty());
  int cases = 0, differ = 0;
  for (int i = 0; i < n; ++i) {
    auto [stand, id] = examples[pick(examples.size())];
    const auto paths = offeredPaths(stand, id);
    ASSERT_TRUE(paths) << id;
    // The groups this example offers, its own knobs' and the generator's.
    std::vector<const Sets *> groups;
    for (const auto &[path, gs] : knobEnds(stand))
      if (std::find(paths->begin(), paths->end(), path) != paths->end())
        for (const Sets &g : gs) groups.push_back(&g);
    for (const auto &[path, gs] : scopeEnds())
      for (const Sets &g : gs) groups.push_back(&g);
    // The switch follows PA8 alone.
    const bool gen = stand != Stand::trSwitch;
    if (gen)
      for (const auto &[path, gs] : stand == Stand::analog ? opampGeneratorEnds() : generatorEnds())
        for (const Sets &g : gs) groups.push_back(&g);
    auto draw = [&](size_t most) {
      Sets out;
      for (size_t k = pick(most + 1); k > 0; --k) {
        const Sets &g = *groups[pick(groups.size())];
        out.insert(out.end(), g.begin(), g.end());
      }
      if (!gen) return out;
      if (pick(2) == 0) out.emplace_back("gen1.freq", base::shortest(std::round(std::pow(10.0, uni(0, 5.5)) * 10) / 10));
      if (pick(3) == 0) out.emplace_back("gen1.amp", base::shortest(std::round(uni(0.05, 12) * 100) / 100));
      return out;
    };
    Sets before = draw(2), after = draw(3);
    int64_t endMs = std::getenv("EDIT_MS") ? std::atoll(std::getenv("EDIT_MS")) : 300 + static_cast<int64_t>(pick(2201));
    int64_t editMs = endMs / 5 + static_cast<int64_t>(pick(static_cast<size_t>(endMs * 3 / 5)));
    if (const char *one = std::getenv("EDIT_SETS")) {
      // "id edit end k=v ... -- k=v ...": one edit by hand.
      std::istringstream in(one);
      in >> id >> editMs >> endMs;
      stand = findExample(id)->stand;
      before.clear();
      after.clear();
      Sets *to = &before;
      for (std::string kv; in >> kv;)
        if (kv == "--") to = &after;
        else to->emplace_back(kv.substr(0, kv.find('=')), kv.substr(kv.find('=') + 1));
    }
    // What `before` set and `after` does not goes back to the example's own value, first.
    {
      std::string err;
      auto fresh = opened(stand, id, {}, err);
      ASSERT_TRUE(fresh) << err;
      Sets back;
      for (const auto &[k, v] : before)
        if (std::none_of(after.begin(), after.end(), [&k](const auto &kv) { return kv.first == k; }) &&
            std::none_of(back.begin(), back.end(), [&k](const auto &kv) { return kv.first == k; }))
          back.emplace_back(k, valueOf(*fresh, k));
      after.insert(after.begin(), back.begin(), back.end());
    }
    // The Freq keys move the wave's phase by a fixed share of a cycle at each turn: the same
    // settings asked whole are the rate and the phase offset the keys leave.
    if (!std::getenv("EDIT_SETFREQ")) {
      GenChannel keys;
      int turns = 0;
      for (const auto &[k, v] : after)
        if (k == "gen1.freq") {
          keys.retune(std::stod(v));
          ++turns;
        }
      if (turns > 0) after.emplace_back("gen1.phaseOffset", base::shortest(keys.phaseOffset));
    }
    std::ostringstream what;
    what << id << " from";
    for (const auto &[k, v] : before) what << " " << k << "=" << v;
    what << " at " << editMs << " ms to";
    for (const auto &[k, v] : after) what << " " << k << "=" << v;
    what << " end " << endMs;
    std::vector<std::vector<std::string>> seen{edgeLines(id, after, endMs, 0, stand)};
    for (int framing = 1; framing <= 4; ++framing)
      seen.push_back(editedLines(stand, id, before, after, editMs, endMs, framing));
    // 5: the settings whole in the window's frames at ×1, which tells an edit's fault from a framing's.
    seen.push_back(edgeLines(id, after, endMs, 1, stand));
    tally(cases, differ, what.str(), seen);
  }
  std::cout << differ << " of " << cases << " edits differ from their settings asked whole\n";
  EXPECT_EQ(differ, 0);
}

}  // namespace

// Random settings turned mid-run to other random settings, against those settings asked whole
// (the tool from Run): the knobs' ends of the tables above, a random rate and level of channel 1
// now and then. EDIT_STAND (trAmp, twoTr or trSwitch; all three without), EDIT_SEED (1), EDIT_N (40), EDIT_MS
// (the end; random 300–2500 ms without), EDIT_ONLY=id, EDGE_SHOW; EDIT_SETS="id editMs endMs
// k=v ... -- k=v ..." one edit by hand; EDIT_SETFREQ sets the rate as the tool does, the
// phase left where it was, in every framing (without it the settings asked whole take the
// phase offset the keys leave).
TEST(TrStands, DISABLED_EditsMidRunEndAsTheSettingsAskedWhole) {
  editsAudit({Stand::trAmp, Stand::twoTr, Stand::trSwitch});
}

// The op-amp bench's examples the same way: its knobs' ends, channel 1's rates, levels, waves
// and modes. EDIT_SEED, EDIT_N, EDIT_MS, EDIT_ONLY, EDIT_SETS, EDIT_SETFREQ, EDGE_SHOW as above.
TEST(AnalogPanel, DISABLED_EditsMidRunEndAsTheSettingsAskedWhole) { editsAudit({Stand::analog}); }

namespace {

void phaseAudit(const std::vector<Stand> &stands) {
  const int n = std::getenv("PHASE_N") ? std::atoi(std::getenv("PHASE_N")) : 40;
  std::mt19937 rng(std::getenv("PHASE_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("PHASE_SEED"))) : 1u);
  auto pick = [&rng](size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng); };
  auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  const char *standOnly = std::getenv("PHASE_STAND");
  // PHASE_FRAMING: every phase in that framing of edgeLines instead of the tool's.
  const int framing = std::getenv("PHASE_FRAMING") ? std::atoi(std::getenv("PHASE_FRAMING")) : 0;
  std::vector<std::pair<Stand, std::string>> examples;
  for (const Stand stand : stands)
    if (!standOnly || std::string(standName(stand)) == standOnly)
      for (const SandboxExample &ex : examplesFor(stand)) examples.emplace_back(stand, ex.id);
  int cases = 0, differ = 0;
  for (int i = 0; i < n; ++i) {
    const auto &[stand, id] = examples[pick(examples.size())];
    const auto paths = offeredPaths(stand, id);
    ASSERT_TRUE(paths) << id;
    Sets sets;
    for (const auto &[path, gs] : knobEnds(stand))
      if (std::find(paths->begin(), paths->end(), path) != paths->end() && pick(3) == 0) {
        const Sets &g = gs[pick(gs.size())];
        sets.insert(sets.end(), g.begin(), g.end());
      }
    const char *waves[] = {"sine", "square", "ramp", "pulse"};
    const std::string wave = waves[pick(4)];
    const double f = std::round(std::pow(10.0, uni(0, 5.6)) * 10) / 10;
    sets.emplace_back("gen1.wave", wave);
    sets.emplace_back("gen1.freq", base::shortest(f));
    sets.emplace_back("gen1.amp", base::shortest(std::round(uni(0.05, 12) * 100) / 100));
    if (wave == "square") sets.emplace_back("gen1.duty", base::shortest(std::array<double, 5>{0, 1, 50, 99, 100}[pick(5)]));
    if (wave == "ramp") sets.emplace_back("gen1.symmetry", base::shortest(std::array<double, 4>{0, 18, 50, 100}[pick(4)]));
    if (wave == "pulse") sets.emplace_back("gen1.width", base::shortest(std::round(uni(0.001, 0.999) / f * 1e9) / 1e9));
    int64_t endMs = 300 + static_cast<int64_t>(pick(2201));
    if (const char *e = std::getenv("PHASE_MS")) endMs = std::atoll(e);
    // PHASE_MODES: now and then a modulation or a sweep of the wave too.
    if (std::getenv("PHASE_MODES") && pick(2) == 0) {
      const std::string mf = base::shortest(std::round(std::pow(10.0, uni(-1, 4)) * 10) / 10);
      switch (pick(3)) {
        case 0: sets.insert(sets.end(), {{"gen1.mode", "mod"}, {"gen1.modType", "am"}, {"gen1.modFreq", mf}, {"gen1.amDepth", "50"}}); break;
        case 1: sets.insert(sets.end(), {{"gen1.mode", "mod"}, {"gen1.modType", "fm"}, {"gen1.modFreq", mf}, {"gen1.fmDev", base::shortest(f / 4)}}); break;
        case 2: sets.insert(sets.end(), {{"gen1.mode", "sweep"}, {"gen1.sweepStart", base::shortest(f)}, {"gen1.sweepStop", base::shortest(f * 10)}}); break;
      }
    }
    std::ostringstream what;
    what << id;
    for (const auto &[k, v] : sets) what << " " << k << "=" << v;
    what << " end " << endMs;
    if (const char *one = std::getenv("PHASE_CASE"); one && std::atoi(one) != i) continue;
    std::vector<std::vector<std::string>> seen;
    for (const char *phase : {"0", "137.5", "275", "-61"}) {
      Sets at = sets;
      at.emplace_back("gen1.phase", phase);
      seen.push_back(edgeLines(id, at, endMs, framing, stand));
    }
    tally(cases, differ, what.str(), seen);
  }
  std::cout << differ << " of " << cases << " settings differ with the phase\n";
  EXPECT_EQ(differ, 0);
}

}  // namespace

// The Freq keys move channel 1's phase, so the same settings reached by other keys run a wave
// of another phase: random settings of the amplifier's and the pair's examples (the knobs' ends
// above, random rates, levels and shapes) asked whole at four phases, every panel line compared.
// Its report's "framing k" is the k-th phase. PHASE_STAND (trAmp or twoTr; both without), PHASE_SEED
// (1), PHASE_N (40), EDGE_SHOW; PHASE_MODES draws AM, FM and sweeps now and then; PHASE_CASE=i
// that case alone, PHASE_MS its end instead, PHASE_FRAMING=k every phase in edgeLines' framing k
// (4, the run asked every millisecond, tells the circuit's own dependence on the phase from a framing's).
TEST(TrStands, DISABLED_PanelLinesAreTheSameAtEveryPhase) { phaseAudit({Stand::trAmp, Stand::twoTr}); }

// The op-amp bench's examples at four phases of channel 1 (its knobs' ends, random rates,
// levels and shapes). PHASE_SEED, PHASE_N, EDGE_SHOW as above.
TEST(AnalogPanel, DISABLED_PanelLinesAreTheSameAtEveryPhase) { phaseAudit({Stand::analog}); }

// The switch follows PA8, whose PWM starts where the program starts it: random settings of
// the switch's examples (its knobs' ends, a random PWM of 50 Hz to 1 MHz, whole periods in the
// panel's 20 ms, at any duty) with the
// timer started after four waits, every panel line compared. Its report's "framing k" is the
// k-th wait. PHASE_SEED (1), PHASE_N (40), PHASE_ONLY=id, EDGE_SHOW; PHASE_MS every case read at
// that end (a circuit still settling from rest, a motor's speed read at an instant of its
// ripple, move with where the PWM starts); PHASE_HZ="lo:hi" the PWM's rates instead (up to
// 72 MHz / 36); PHASE_DUTY="0,1,50,99,100" its duties in % drawn from the list instead.
TEST(TrStands, DISABLED_SwitchLinesAreTheSameWhereverThePwmStarts) {
  const int n = std::getenv("PHASE_N") ? std::atoi(std::getenv("PHASE_N")) : 40;
  std::mt19937 rng(std::getenv("PHASE_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("PHASE_SEED"))) : 1u);
  auto pick = [&rng](size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng); };
  auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  const char *only = std::getenv("PHASE_ONLY");
  std::vector<std::string> ids;
  for (const SandboxExample &ex : examplesFor(Stand::trSwitch))
    if ((!only || ex.id == only) && ex.code(false).find("TIM1") != std::string::npos) ids.push_back(ex.id);
  ASSERT_FALSE(ids.empty());
  int cases = 0, differ = 0;
  for (int i = 0; i < n; ++i) {
    const std::string id = ids[pick(ids.size())];
    const auto paths = offeredPaths(Stand::trSwitch, id);
    ASSERT_TRUE(paths) << id;
    Sets sets;
    for (const auto &[path, gs] : knobEnds(Stand::trSwitch))
      if (std::find(paths->begin(), paths->end(), path) != paths->end() && pick(3) == 0) {
        const Sets &g = gs[pick(gs.size())];
        sets.insert(sets.end(), g.begin(), g.end());
      }
    // Whole periods in the panel's 20 ms: 50 Hz times a divisor of 1,440,000, up to 1 MHz.
    double lo = 0, hi = 4.31;
    if (const char *hz = std::getenv("PHASE_HZ")) {
      lo = std::log10(std::atof(hz) / 50);
      hi = std::log10(std::atof(std::strchr(hz, ':') + 1) / 50);
    }
    int k = 0;
    do k = static_cast<int>(std::lround(std::pow(10.0, uni(lo, hi))));
    while (k < 1 || 1'440'000 % k != 0);
    const int total = 1'440'000 / k;
    int psc = (total + 65535) / 65536 - 1;
    while (total % (psc + 1) != 0) ++psc;
    const int arr = total / (psc + 1) - 1;
    const double duty = std::array<double, 5>{0.5, uni(0.02, 0.98), uni(0.02, 0.98), 1.0 / (arr + 1), 1 - 1.0 / (arr + 1)}[pick(5)];
    int ccr = std::clamp(static_cast<int>(std::lround(duty * (arr + 1))), 1, arr);
    if (const char *list = std::getenv("PHASE_DUTY")) {
      // Now and then none, or every tick of a period (no edges at all).
      std::vector<double> duties;
      for (std::istringstream in(list); in.good();) {
        double d = 0;
        char comma = 0;
        if (in >> d) duties.push_back(d);
        in >> comma;
      }
      ccr = std::clamp(static_cast<int>(std::lround(duties[pick(duties.size())] / 100 * (arr + 1))), 0, arr + 1);
    }
    int64_t endMs = 300 + static_cast<int64_t>(pick(2201));
    if (const char *e = std::getenv("PHASE_MS")) endMs = std::atoll(e);
    std::ostringstream what;
    what << id << " psc " << psc << " arr " << arr << " ccr " << ccr;
    for (const auto &[k, v] : sets) what << " " << k << "=" << v;
    what << " end " << endMs;
    std::vector<std::vector<std::string>> seen;
    for (const int wait : {0, 50, 333, 1777})
      seen.push_back(edgeLines(id, sets, endMs, 0, Stand::trSwitch, pa8Pwm(psc, arr, ccr, wait)));
    tally(cases, differ, what.str(), seen);
  }
  std::cout << differ << " of " << cases << " settings differ with where the PWM starts\n";
  EXPECT_EQ(differ, 0);
}

namespace {

// One setting's run in the window's timed frames at ×1 or ×10 on the real clocks: the dearest
// frame's board share (thread CPU, ms), the frames that lagged in the run's last quarter of
// frames (three at least), and whether the board reached the end within the frames allowed.
struct FrameCost {
  double worstMs = 0;
  int frames = 0, lateLags = 0;
  bool reached = false;
  double cpuS = 0;
  std::string err;
};

FrameCost timedRun(const std::string &id, const Sets &sets, int64_t endMs, int speed, double mostCpuS) {
  FrameCost out;
  std::string err;
  auto s = opened(Stand::analog, id, sets, err);
  if (!s) {
    out.err = "no session: " + err;
    return out;
  }
  s->edit(findExample(id)->code(false));
  if (!s->buildProgram()) {
    out.err = "no build";
    return out;
  }
  frame::benchFrame(*s);
  // The frames' budget on this thread's CPU time, as on a quiet machine, where the wall clock
  // and the CPU's agree.
  s->frameClock = &SandboxSession::threadCpuUs;
  s->cpuClock = &SandboxSession::threadCpuUs;
  s->start();
  s->setSpeed(speed == 1 ? 3 : 6);
  const int64_t end = endMs * 72000;
  // Frames enough for the run at pace and as many again; the last quarter's lags tell a lag
  // that ends from one that does not.
  const int most = static_cast<int>(endMs * 60 / 1000 / speed) * 2 + 30;
  std::vector<char> lags;
  const int64_t from = SandboxSession::threadCpuUs();
  int64_t clock = 0;
  while (s->board->time < end && out.frames < most && s->running) {
    const int64_t a = SandboxSession::threadCpuUs();
    s->onTick(clock += 16'667);
    const int64_t b = SandboxSession::threadCpuUs();
    out.worstMs = std::max(out.worstMs, static_cast<double>(b - a) / 1e3);
    lags.push_back(s->lagging ? 1 : 0);
    if (std::getenv("COST_LOG"))
      std::cout << "    frame " << out.frames << " board " << static_cast<double>(b - a) / 1e3 << " ms at "
                << static_cast<double>(s->board->time) / 72000 << " ms" << (s->lagging ? " lag" : "") << "\n";
    ++out.frames;
    if (static_cast<double>(b - from) / 1e6 > mostCpuS) break;
  }
  out.reached = s->board->time >= end;
  const size_t late = std::max<size_t>(3, lags.size() / 4);
  for (size_t i = lags.size() > late ? lags.size() - late : 0; i < lags.size(); ++i) out.lateLags += lags[i];
  out.cpuS = static_cast<double>(SandboxSession::threadCpuUs() - from) / 1e6;
  s->running = false;
  s->frameClock = nullptr;
  return out;
}

}  // namespace

// Random op-amp settings (every circuit, wave, generator mode and modulation, noise, rates from
// 1 Hz, the modulation's from 0.1 Hz, to 10 MHz, the knobs) run for COST_MS (2000) ms of board in the window's timed frames
// at ×1 and ×10 on the real clocks: every setting whose dearest frame spends more than 16 ms
// on the board, or whose lag never ends, is reported. A machine under load inflates the
// figures: run it on a quiet one. COST_SEED (1), COST_N (40), COST_ONLY=i (that case alone),
// COST_CPU (the most CPU seconds one run may take, 20), COST_LOG (every frame).
TEST(AnalogPanel, DISABLED_CostOfRandomSettings) {
  const int n = std::getenv("COST_N") ? std::atoi(std::getenv("COST_N")) : 40;
  const unsigned seed = std::getenv("COST_SEED") ? static_cast<unsigned>(std::atoi(std::getenv("COST_SEED"))) : 1u;
  const int only = std::getenv("COST_ONLY") ? std::atoi(std::getenv("COST_ONLY")) : -1;
  const int64_t endMs = std::getenv("COST_MS") ? std::atoll(std::getenv("COST_MS")) : 2000;
  const double mostCpu = std::getenv("COST_CPU") ? std::atof(std::getenv("COST_CPU")) : 20;
  std::mt19937 rng(seed);
  auto pick = [&rng](size_t k) { return std::uniform_int_distribution<size_t>(0, k - 1)(rng); };
  auto uni = [&rng](double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng); };
  auto num = [](double x) { return base::shortest(x); };
  // The generator's rates from 1 Hz (its modulation's from 0.1 Hz) to 10 MHz.
  auto rate = [&](double least = 1) { return num(std::max(least, std::round(std::pow(10.0, uni(std::log10(least), 7)) * 10) / 10)); };
  std::vector<std::string> ids;
  for (const SandboxExample &ex : examplesFor(Stand::analog)) ids.push_back(ex.id);
  ASSERT_FALSE(ids.empty());
  int slow = 0;
  for (int i = 0; i < n; ++i) {
    const std::string id = ids[pick(ids.size())];
    Sets sets;
    // The knobs, each drawn (a panel that does not offer one leaves it unused).
    sets.emplace_back("analog.rfi", num(static_cast<double>(pick(5))));
    sets.emplace_back("analog.r2i", num(static_cast<double>(pick(3))));
    sets.emplace_back("analog.ci", num(static_cast<double>(pick(3))));
    sets.emplace_back("analog.noisei", num(static_cast<double>(pick(3))));
    sets.emplace_back("analog.leak", pick(2) ? "true" : "false");
    sets.emplace_back("analog.railToRail", pick(4) ? "true" : "false");
    sets.emplace_back("analog.supply", std::array<const char *, 3>{"5", "12", "15"}[pick(3)]);
    sets.emplace_back("analog.fRi", num(static_cast<double>(pick(13))));
    sets.emplace_back("analog.fCi", num(static_cast<double>(pick(4))));
    sets.emplace_back("analog.fLi", num(static_cast<double>(pick(3))));
    sets.emplace_back("gen1.wave", std::array<const char *, 5>{"sine", "square", "ramp", "pulse", "noise"}[pick(5)]);
    sets.emplace_back("gen1.freq", rate());
    sets.emplace_back("gen1.amp", num(std::round(uni(0.05, 12) * 100) / 100));
    if (pick(3) == 0) sets.emplace_back("gen1.offset", num(std::round(uni(-3, 3) * 100) / 100));
    sets.emplace_back("gen1.duty", num(std::round(uni(1, 99))));
    sets.emplace_back("gen1.symmetry", num(std::round(uni(0, 100))));
    sets.emplace_back("gen1.width", num(std::pow(10.0, uni(-7, -1))));
    switch (pick(6)) {
      case 0:
      case 1: break;
      case 2:
        sets.emplace_back("gen1.mode", "burst");
        sets.emplace_back("gen1.burstCycles", num(static_cast<double>(1 + pick(20))));
        break;
      case 3:
        sets.emplace_back("gen1.mode", "sweep");
        sets.emplace_back("gen1.sweepStart", rate());
        sets.emplace_back("gen1.sweepStop", rate());
        break;
      default: {
        sets.emplace_back("gen1.mode", "mod");
        sets.emplace_back("gen1.modType", std::array<const char *, 3>{"am", "fm", "pwm"}[pick(3)]);
        sets.emplace_back("gen1.modShape",
                          std::array<const char *, 5>{"sine", "square", "triangle", "upRamp", "dnRamp"}[pick(5)]);
        sets.emplace_back("gen1.modFreq", rate(0.1));
        sets.emplace_back("gen1.amDepth", num(std::round(uni(0, 120))));
        sets.emplace_back("gen1.fmDev", rate());
        sets.emplace_back("gen1.pwmDev", num(std::round(uni(0, 50))));
        break;
      }
    }
    if (only >= 0 && i != only) continue;
    std::ostringstream what;
    what << id;
    for (const auto &[k, v] : sets) what << " " << k << "=" << v;
    bool bad = false;
    std::ostringstream report;
    for (const int speed : {1, 10}) {
      const FrameCost c = timedRun(id, sets, endMs, speed, mostCpu);
      if (!c.err.empty()) {
        report << "  " << c.err << "\n";
        bad = true;
        break;
      }
      const bool over = c.worstMs > 16, endless = c.lateLags > 0 || !c.reached;
      report << "  x" << speed << ": worst frame " << c.worstMs << " ms, " << c.frames << " frames, lagged "
             << c.lateLags << " of the last quarter, " << (c.reached ? "reached the end" : "did not reach the end") << ", "
             << c.cpuS << " s CPU" << (over ? "  OVER 16 ms" : "") << (endless ? "  LAG" : "") << "\n";
      bad = bad || over || endless;
    }
    if (bad || only >= 0) {
      std::cout << "case " << i << ": " << what.str() << "\n" << report.str();
      std::cout.flush();
    }
    slow += bad ? 1 : 0;
  }
  std::cout << slow << " of " << (only >= 0 ? 1 : n) << " settings over 16 ms of board in a frame or lagging for good\n";
  EXPECT_EQ(slow, 0);
}
