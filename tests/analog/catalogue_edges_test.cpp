// The op-amp stand's catalogue examples with each of their knobs at its ends, framed five
// ways, every panel line compared. A hand-run audit, minutes long.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <sstream>

#include "framing_diff.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;

namespace {

using Sets = std::vector<std::pair<std::string, std::string>>;

// 0 the headless tool (16 ms frames), 1 the window's timed frames at ×1, 2 at ×10, 3 one call,
// 4 the run asked every millisecond (on without a restart).
std::vector<std::string> edgeLines(const std::string &id, const Sets &sets, int64_t endMs, int framing) {
  frame::Options o;
  o.stand = Stand::analog;
  o.example = id;
  o.sets = sets;
  std::string err;
  auto s = frame::prepare(o, err);
  if (!s) return {"no session: " + err};
  const std::string code = findExample(id)->code(false);
  const int64_t ms = 72000, end = endMs * ms;
  auto hooks = [&] {
    for (const frame::StandHooks &h : frame::standHooks())
      if (std::find(h.stands.begin(), h.stands.end(), s->stand()) != h.stands.end() && h.frame) h.frame(*s);
  };
  auto runTo = [&](int64_t to, int64_t cadence) {
    while (s->board->time < to) {
      const int64_t e = std::min(to, (s->board->time / cadence + 1) * cadence);
      while (s->machine && s->board->time < e)
        s->machine->runUntil(std::min(e, s->board->time + 7200), std::numeric_limits<int64_t>::max());
      if (!s->machine) s->board->advanceTo(e);
      hooks();
    }
  };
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
        const bool same = reportFramings(cases, what.str(), seen, "tool", !seen[0].empty());
        if (std::getenv("EDGE_SHOW")) {
          std::cout << "case " << cases << ": " << what.str() << "\n";
          for (const std::string &l : seen[0]) std::cout << "    " << l << "\n";
        }
        ++cases;
        differ += same ? 0 : 1;
        std::cout.flush();
      }
    }
  }
  std::cout << differ << " of " << cases << " settings differ between framings\n";
  EXPECT_EQ(differ, 0);
}
