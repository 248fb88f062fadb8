#pragma once
// Preparing a stand without a window, the way the sandbox does: a fresh session on the
// stand with its benches attached, an example's bench setup and scope preset, settings
// by dotted path, panel presses, a run in 16 ms frames, and the benches' readouts and
// panel items. The headless tool, the tests and the practicum all go through here, so
// they see the same board as the screen.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "board/stand.h"
#include "sandbox/panels/panel_item.h"
#include "sandbox/session/session.h"

namespace sandbox::frame {

// One setting of a bench: its name after the owner's prefix ("pullIdx", "lab5.sonarCm"),
// how to set it from text and how to print it.
struct Field {
  std::string name;
  // An error text when the value is of the wrong kind or out of the setting's range.
  std::function<std::optional<std::string>(std::string_view value)> set;
  std::function<std::string()> get;
};

// The values a panel's control gives a number: a closed span, with an infinite end where
// the control has no limit that way, or for a row of chips exactly the chips' values.
// A number is always finite.
struct Range {
  double lo = -std::numeric_limits<double>::infinity();
  double hi = std::numeric_limits<double>::infinity();
  std::vector<double> only;

  static Range span(double lo, double hi) { return {lo, hi, {}}; }
  static Range atLeast(double lo) { return {lo, std::numeric_limits<double>::infinity(), {}}; }
  static Range atMost(double hi) { return {-std::numeric_limits<double>::infinity(), hi, {}}; }
  static Range oneOf(std::vector<double> values) { return {0, 0, std::move(values)}; }

  bool holds(double v) const;
  // "from 1 to 10000000", "from 0 up", "up to 86400", "one of 5, 9, 12", or "" for any
  // finite number.
  std::string text() const;
};

// The longest headless run: one day of board time.
inline constexpr int64_t kMaxRunMs = 86'400'000;
// A scripted step's board time in seconds: negative for none, at most the longest run.
inline const Range kStepAt = Range::atMost(kMaxRunMs / 1000);

// The number in `text` when the range holds it; else an error that names the range
// ("not a number from 0 to 10: 12").
std::optional<std::string> readIn(std::string_view text, const Range &r, double &out);
// The same for a whole number ("not a whole number from 0 to 4: 1.5"); exponent forms
// such as 1e0 read like any other number.
std::optional<std::string> readWholeIn(std::string_view text, const Range &r, double &out);

// Plain member settings. Numbers print in their shortest form, booleans as true/false,
// enumerators by their bare names. A number field takes finite numbers only, and only
// those of its range; a whole-number field only whole numbers.
Field field(std::string name, double &v, const Range &r = {});
Field field(std::string name, int &v, const Range &r = {});
Field field(std::string name, bool &v);
// A choice among `count` items by its index, 0 to count − 1.
Field indexField(std::string name, int &v, int count);
// The same check in front of a field's own setter, for settings set through their owner.
Field ranged(Field f, Range r, bool whole = false);
// A refused value as a refusal echoes it: "" for an empty one, so that it shows.
std::string echoed(std::string_view text);
// An enumerated setting's refusal, naming its values: "not one of knob, motor: junk".
std::string notOneOf(const std::vector<std::string_view> &names, std::string_view text);
template <class E>
Field enumField(std::string name, E &v, std::vector<std::pair<std::string_view, E>> names) {
  Field f;
  f.name = std::move(name);
  f.set = [&v, names](std::string_view text) -> std::optional<std::string> {
    std::vector<std::string_view> all;
    for (const auto &[n, e] : names) {
      if (n == text) {
        v = e;
        return std::nullopt;
      }
      all.push_back(n);
    }
    return notOneOf(all, text);
  };
  f.get = [&v, names]() -> std::string {
    for (const auto &[n, e] : names)
      if (e == v) return std::string(n);
    return "?";
  };
  return f;
}

// One entry of a key script (the keypad's, the remote's): board ms, key index, hold ms.
struct KeyPress {
  int64_t ms = 0;
  int key = 0;
  int64_t hold = 0;
};
// "400:0:150,800:5:150", keys 0 to keys − 1 and times up to an hour; "" or "-" for none,
// and a comma may end the list. The list is taken only when every entry reads.
std::optional<std::string> readKeyScript(std::string_view text, int keys, std::vector<KeyPress> &out);

// The owner of a group of settings: "i2c", "adc", "lab", "amp", "analog", "two", "mos",
// "trBench", "gen1", "gen2".
struct SettingOwner {
  std::string prefix;
  // The owner's settings on the session's present stand, in field order; none on
  // stands it does not serve. The fields refer to the live bench.
  std::function<std::vector<Field>(SandboxSession &)> fields;
  // Listed by cfg (the stand's bench settings); the generator is settable but not listed.
  bool listed = true;
  // A circuit bench: only the user changes these settings, and the examples' notes quote
  // the operating point they give (a lab device's fields also move with the run).
  bool circuit = false;
};

struct Readout {
  std::string name;
  std::vector<std::string> values;
};

struct ReadoutOptions {
  std::vector<double> bode;  // --bode frequencies, in Hz
};

// What a stand's bench adds to the frame. Several hooks may serve one stand; they run
// in registration order.
struct StandHooks {
  std::vector<Stand> stands;
  // Bench work after each 16 ms slice of board time (the sandbox's frame at ×1).
  std::function<void(SandboxSession &)> frame;
  // A press on the panel or picture: "click", "tap", "toggle", "hold" with its argument.
  // An error text when the stand does not take it.
  std::function<std::optional<std::string>(SandboxSession &, std::string_view action, int arg)> act;
  // "readout <name> <values>" lines, in the owning Part's order and names.
  std::function<void(SandboxSession &, const ReadoutOptions &, std::vector<Readout> &)> readouts;
  // The side panel as its view model shows it.
  std::function<void(SandboxSession &, bool ru, std::vector<PanelItem> &)> panel;
  // Once the example and the settings are in place: a bench whose circuit offers the node
  // probes puts it in place, so that its names are the ones looked up.
  std::function<void(SandboxSession &)> prepared;
};

void registerOwner(SettingOwner owner);
void registerStand(StandHooks hooks);
const std::vector<SettingOwner> &owners();
const std::vector<StandHooks> &standHooks();

// Number and flag text as readouts print them: shortest round-trip text, 0/1, "-".
std::string num(double v);
std::string num(std::optional<double> v);
std::string flag(bool v);

struct Act {
  int64_t ms = 0;
  std::string action;
  int arg = 0;
};

struct Options {
  Stand stand = Stand::leds;
  bool ru = true;
  std::optional<std::string> example;
  std::vector<std::pair<std::string, std::string>> sets;  // path, value
};

// A fresh session on the stand, the example's bench setup and scope preset, then each
// setting. Null with an error text (an unknown example or path, a bad value).
std::unique_ptr<SandboxSession> prepare(const Options &opt, std::string &error);
// Sets one dotted path ("lab.knobRpm", "gen1.freq"); an error text on failure.
std::optional<std::string> set(SandboxSession &s, std::string_view path, std::string_view value);
// "path value" pairs of every setting the stand's owners have, in owner and field order.
std::vector<std::pair<std::string, std::string>> cfg(SandboxSession &s);
// The same pairs for the circuit benches' settings only.
std::vector<std::pair<std::string, std::string>> circuitCfg(SandboxSession &s);
// Does a press; an error text when no hook of the stand takes it.
std::optional<std::string> act(SandboxSession &s, std::string_view action, int arg);

struct RunResult {
  std::vector<SbMessage> messages;  // every message the machine gave, in order
  std::vector<std::string> refused;  // presses the stand did not take, with the reason
};

// Builds `code` (none: no program, board time still moves) into the session and runs
// it for `ms` simulated ms in 16 ms frames, the benches' frame hooks after each; the
// presses happen at their times. `each` (optional) runs at every stop: the frame ends,
// the presses and the extra `stops` (board ms), for the terminal's typed text. A build
// error ends in the session's messages.
RunResult run(SandboxSession &s, const std::optional<std::string> &code, int64_t ms, std::vector<Act> acts = {},
              const std::function<void(SandboxSession &)> &each = {}, std::vector<int64_t> stops = {});

// The stand's benches follow the board to its time, as at the end of a screen's frame.
void benchFrame(SandboxSession &s);

std::vector<Readout> readouts(SandboxSession &s, const ReadoutOptions &opt = {});
std::vector<PanelItem> panel(SandboxSession &s, bool ru);

}  // namespace sandbox::frame
