// The analog stands' catalogue examples with each of their knobs at its ends, framed five
// ways, every panel line compared. Hand-run audits, minutes long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>
#include <tuple>

#include "framing_diff.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

using Sets = std::vector<std::pair<std::string, std::string>>;

// 0 the headless tool (16 ms frames), 1 the window's timed frames at ×1, 2 at ×10, 3 one call,
// 4 the run asked every millisecond (on without a restart).
// `code` (empty: the example's own) is the program run.
std::vector<std::string> edgeLines(const std::string &id, const Sets &sets, int64_t endMs, int framing,
                                   Stand stand = Stand::analog, std::string code = {}) {
  frame::Options o;
  o.stand = stand;
  o.example = id;
  o.sets = sets;
  std::string err;
  auto s = frame::prepare(o, err);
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
  std::vector<std::string> out;
  for (const PanelItem &p : frame::panel(*s, false))
    if (p.path.empty() && p.kind != PanelKind::muted) out.push_back(p.label + "\t" + p.value + "\t" + p.note);
  return out;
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

// EDGE_ONLY=id: that example alone; EDGE_MS: the run's length (500 ms); EDGE_SHOW: each
// setting's lines.
TEST(AnalogPanel, DISABLED_CatalogueKnobEdgesAreTheSameInEveryFraming) {
  const int64_t endMs = std::getenv("EDGE_MS") ? std::atoll(std::getenv("EDGE_MS")) : 500;
  const char *only = std::getenv("EDGE_ONLY");
  // Each knob's two ends; the generator's rate and level at theirs too.
  const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> knobs = {
      {"analog.rfi", {"0", "4"}},      {"analog.supply", {"5", "15"}},  {"analog.railToRail", {"false", "true"}},
      {"analog.noisei", {"0", "2"}},   {"analog.r2i", {"0", "2"}},      {"analog.ci", {"0", "2"}},
      {"analog.leak", {"false", "true"}}, {"analog.fRi", {"0", "12"}}, {"analog.fCi", {"0", "3"}},
      {"analog.fLi", {"0", "2"}},      {"analog.pwRi", {"0", "6"}},     {"analog.pwCi", {"0", "2"}},
      {"analog.stages", {"1", "2"}},   {"gen1.freq", {"1", "1000000"}}, {"gen1.amp", {"0.01", "20"}}};
  int cases = 0, differ = 0;
  for (const SandboxExample &ex : examplesFor(Stand::analog)) {
    if (only && ex.id != only) continue;
    // The knobs the example's panel offers.
    std::vector<std::string> offered = {"gen1.freq", "gen1.amp"};
    {
      frame::Options o;
      o.stand = Stand::analog;
      o.example = ex.id;
      std::string err;
      auto s = frame::prepare(o, err);
      if (!s) continue;
      for (const PanelItem &p : frame::panel(*s, false))
        if (p.path.rfind("analog.", 0) == 0) offered.push_back(p.path);
    }
    for (const auto &[path, ends] : knobs) {
      if (std::find(offered.begin(), offered.end(), path) == offered.end()) continue;
      for (const std::string &v : {ends.first, ends.second}) {
        const Sets sets = {{path, v}};
        std::ostringstream what;
        what << ex.id << " " << path << "=" << v << " end " << endMs;
        std::vector<std::vector<std::string>> seen;
        for (int framing = 0; framing < 5; ++framing) seen.push_back(edgeLines(ex.id, sets, endMs, framing));
        tally(cases, differ, what.str(), seen);
      }
    }
  }
  std::cout << differ << " of " << cases << " settings differ between framings\n";
  EXPECT_EQ(differ, 0);
}

namespace {

// TIM1's PWM on PA8 at 72 MHz / (psc + 1) / (arr + 1), high for ccr ticks of each period.
std::string pa8Pwm(int psc, int arr, int ccr) {
  return "#include \"stm32f10x.h\"\nint main(void) {\n  SystemClock_Config();\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_TIM1EN;\n  GPIOA->CRH = (GPIOA->CRH & ~0xFu) | 0xBu;\n"
         "  TIM1->PSC = " + std::to_string(psc) + ";\n  TIM1->ARR = " + std::to_string(arr) +
         ";\n  TIM1->CCR1 = " + std::to_string(ccr) +
         ";\n  TIM1->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1;\n"
         "  TIM1->EGR = TIM_EGR_UG;\n  TIM1->CCER = TIM_CCER_CC1E;\n  TIM1->BDTR = TIM_BDTR_MOE;\n  TIM1->CR1 = TIM_CR1_CEN;\n"
         "  while (1) __WFI();\n}\n";
}

}  // namespace

// The amplifier's, the pair's and the switch's examples (EDGE_STAND: trAmp, twoTr or trSwitch;
// all three without it), each knob at both ends one at a time; the generator's rate, level,
// waves and modes at theirs too (the switch: PA8's PWM at its fastest and slowest, duties of
// one tick and all but one). EDGE_ONLY=id, EDGE_MS (500), EDGE_SHOW as above.
TEST(TrStands, DISABLED_CatalogueKnobEdgesAreTheSameInEveryFraming) {
  const int64_t endMs = std::getenv("EDGE_MS") ? std::atoll(std::getenv("EDGE_MS")) : 500;
  const char *only = std::getenv("EDGE_ONLY");
  const char *standOnly = std::getenv("EDGE_STAND");
  using Ends = std::vector<std::pair<std::string, std::vector<Sets>>>;
  // Each entry: a knob's path and the setting groups tried with it.
  auto ends = [](const std::string &path, std::vector<std::string> vs) {
    std::vector<Sets> out;
    for (std::string &v : vs) out.push_back({{path, std::move(v)}});
    return std::pair<std::string, std::vector<Sets>>{path, std::move(out)};
  };
  const Ends generator = {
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
  };
  const std::vector<std::pair<Stand, Ends>> stands = {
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
  // The switch's PWMs: 6 MHz at half, one tick of 6 MHz, all but one tick of 10 kHz, 10 Hz.
  const std::vector<std::pair<std::string, std::string>> pwms = {{"6MHz/50%", pa8Pwm(0, 11, 6)},
                                                                 {"6MHz/1tick", pa8Pwm(0, 11, 1)},
                                                                 {"10kHz/7199", pa8Pwm(0, 7199, 7199)},
                                                                 {"10Hz/50%", pa8Pwm(719, 9999, 5000)}};
  int cases = 0, differ = 0;
  for (const auto &[stand, knobs] : stands) {
    if (standOnly && std::string(standName(stand)) != standOnly) continue;
    for (const SandboxExample &ex : examplesFor(stand)) {
      if (only && ex.id != only) continue;
      std::vector<std::string> offered;
      {
        frame::Options o;
        o.stand = stand;
        o.example = ex.id;
        std::string err;
        auto s = frame::prepare(o, err);
        if (!s) continue;
        for (const PanelItem &p : frame::panel(*s, false))
          if (!p.path.empty()) offered.push_back(p.path);
      }
      std::vector<std::tuple<std::string, Sets, std::string>> tries;  // what, sets, code
      for (const auto &[path, groups] : knobs)
        if (std::find(offered.begin(), offered.end(), path) != offered.end())
          for (const Sets &g : groups) tries.emplace_back("", g, "");
      if (stand == Stand::trSwitch) {
        // Only where the example drives PA8 from a timer.
        if (ex.code(false).find("TIM1") != std::string::npos)
          for (const auto &[name, code] : pwms) tries.emplace_back("pwm " + name, Sets{}, code);
      } else {
        for (const auto &[path, groups] : generator)
          for (const Sets &g : groups) tries.emplace_back("", g, "");
      }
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
