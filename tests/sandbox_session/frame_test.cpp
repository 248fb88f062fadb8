#include <gtest/gtest.h>

#include <regex>

#include "sandbox/examples.h"
#include "sandbox/stand_frame.h"

namespace sandbox {
namespace {

TEST(StandFrame, SettingsByPathReachTheirOwner) {
  std::string error;
  auto s = frame::prepare({Stand::scope, true, std::nullopt, {{"gen1.wave", "sine"}, {"gen1.freq", "250"}, {"gen2.on", "true"}}},
                          error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->gen.channels[0].wave, GenWave::sine);
  EXPECT_EQ(s->gen.channels[0].freq, 250);
  EXPECT_TRUE(s->gen.channels[1].on);
  // The generator is settable but is not one of a bench's settings.
  EXPECT_TRUE(frame::cfg(*s).empty());
}

TEST(StandFrame, BadSettingsAndExamplesAreRefused) {
  struct Case {
    std::optional<std::string> example;
    std::string path, value, error;
  };
  const Case cases[] = {
      {std::nullopt, "gen1.freq", "fast", "gen1.freq: not a number: fast"},
      {std::nullopt, "gen1.wave", "saw", "gen1.wave: not a value of this setting: saw"},
      {std::nullopt, "gen1.on", "1", "gen1.on: not true or false: 1"},
      {std::nullopt, "gen1.burstCycles", "2.5", "gen1.burstCycles: not a whole number: 2.5"},
      {std::nullopt, "gen3.freq", "1", "unknown setting: gen3.freq"},
      {std::nullopt, "freq", "1", "unknown setting: freq"},
      {"no_such_example", "gen1.freq", "1", "unknown example: no_such_example"},
  };
  for (const Case &c : cases) {
    std::string error;
    auto s = frame::prepare({Stand::scope, true, c.example, {{c.path, c.value}}}, error);
    EXPECT_FALSE(s) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

TEST(StandFrame, RunsInFramesAndPressesAtTheirTimes) {
  // The registry lives for the process, so the hook keeps its record in statics.
  static std::vector<std::pair<std::string, int64_t>> seen;
  static int frames = 0;
  frame::registerStand({{Stand::can},
                        [](SandboxSession &) { ++frames; },
                        [](SandboxSession &s, std::string_view action, int arg) -> std::optional<std::string> {
                          if (action != "tap") return "no " + std::string(action);
                          seen.emplace_back(std::string(action) + ":" + std::to_string(arg), s.board->time);
                          return std::nullopt;
                        },
                        {},
                        {}});
  std::string error;
  auto s = frame::prepare({Stand::can, true, std::nullopt, {}}, error);
  ASSERT_TRUE(s);
  frame::run(*s, std::nullopt, 100, {{40, "tap", 3}, {0, "tap", 1}, {100, "tap", 2}});
  // Without a program the board's time still moves the whole way.
  EXPECT_EQ(s->board->time, 100 * kTicksPerMs);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("tap:1"), int64_t{0}));
  EXPECT_EQ(seen[1], std::make_pair(std::string("tap:3"), 40 * kTicksPerMs));
  EXPECT_EQ(seen[2], std::make_pair(std::string("tap:2"), 100 * kTicksPerMs));
  // 16 ms frames: six whole ones and the last, short one.
  EXPECT_EQ(frames, 7);
  EXPECT_EQ(frame::act(*s, "hold", 1), std::optional<std::string>("no hold"));
}

TEST(StandFrame, ProgramKeepsTheTimeItStoppedAt) {
  std::string error;
  auto s = frame::prepare({Stand::leds, true, std::nullopt, {}}, error);
  ASSERT_TRUE(s);
  auto r = frame::run(*s, std::string("int main(void) { return 0; }"), 50);
  ASSERT_TRUE(s->machine);
  EXPECT_EQ(s->machine->state, VmState::halted);
  EXPECT_LT(s->board->time, kTicksPerMs);
  auto bad = frame::run(*s, std::string("int main(void) { return x; }"), 50);
  ASSERT_FALSE(bad.messages.empty());
  EXPECT_EQ(bad.messages[0].kind, MsgKind::error);
}

TEST(StandFrame, PanelLineFormat) {
  PanelItem choice{PanelKind::row, "Pull-up", "", {"2,2 кОм", "4,7 кОм", "10 кОм"}, 1, "", Role::accent, "i2c.pullIdx"};
  EXPECT_EQ(panelLine(choice), "row\tPull-up\t2,2 кОм|[4,7 кОм]|10 кОм\t-\taccent");
  PanelItem text{PanelKind::note, "", "a\tb\nc", {}, -1, "", Role::none, ""};
  EXPECT_EQ(panelLine(text), "note\t-\ta\\tb\\nc\t-\t-");
}

// A number that reads as a minus zero: "-0", "−0,00", "-0.0 mV", "-0pW".
bool negativeZero(const std::string &text) {
  static const std::regex re("(^|[^0-9A-Za-z_])(-|\u2212)0([.,]0+)?([^0-9.,]|$)");
  return std::regex_search(text, re);
}

TEST(StandFrame, NegativeZeroPattern) {
  for (const char *yes : {"-0", "-0.00 mV = -0.0 LSB", "P -0pW", "\u2212" "0,0 В", "(-0)"})
    EXPECT_TRUE(negativeZero(yes)) << yes;
  for (const char *no : {"0", "-0.01", "10-0", "x-0.5", "-1.0", "PA0", "1-0-1-0", "-100"})
    EXPECT_FALSE(negativeZero(no)) << no;
}

// Every example's panel, after a short run in both languages, shows no minus zero.
TEST(StandFrame, NoPanelReadoutShowsANegativeZero) {
  for (const SandboxExample &e : catalogue()) {
    std::string error;
    auto s = frame::prepare({e.stand, true, e.id, {}}, error);
    ASSERT_TRUE(s) << e.id << ' ' << error;
    frame::run(*s, e.code(true), 120);
    for (bool ru : {true, false})
      for (const PanelItem &item : frame::panel(*s, ru)) {
        const std::string line = panelLine(item);
        EXPECT_FALSE(negativeZero(line)) << e.id << (ru ? " ru: " : " en: ") << line;
      }
  }
}

}  // namespace
}  // namespace sandbox
