/*
 * Runs a stand without a screen: settings are given as text, a program runs for a set board time
 * with scheduled presses, and the benches' readouts and panels come back as data. The benches
 * register setting owners and stand hooks in one shared registry, filled on first use. set and cfg
 * walk the owners; act, benchFrame, readouts and panel walk the hooks that serve the current
 * stand. A caller prepares a session, runs it, then reads it. Numbers pass one checker that leaves
 * its output alone on a refusal, and an empty optional means success.
 */
#include "sandbox/session/stand_frame.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numtext.h"
#include "base/utf.h"
#include "sandbox/examples/examples.h"
#include "sandbox/session/frame_owners.h"
#include "toolchain/program.h"

namespace sandbox {

std::string_view panelKindName(PanelKind k) {
  switch (k) {
    case PanelKind::title: return "title";
    case PanelKind::header: return "header";
    case PanelKind::row: return "row";
    case PanelKind::line: return "line";
    case PanelKind::note: return "note";
    case PanelKind::muted: return "muted";
    case PanelKind::divider: return "divider";
    case PanelKind::plot: return "plot";
    case PanelKind::links: return "links";
    case PanelKind::probes: return "probes";
    case PanelKind::watch: return "watch";
  }
  return "row";
}

std::string_view roleName(Role r) {
  switch (r) {
    case Role::none: return "-";
    case Role::accent: return "accent";
    case Role::error: return "error";
    case Role::orange: return "orange";
    case Role::muted: return "muted";
  }
  return "-";
}

// Five tab-separated cells: kind, label, value, note, role. An empty cell prints as "-" so that
// the columns stay in place. Choices, when there are any, replace the value: a, b, c with chosen 1
// print as a|[b]|c.
std::string panelLine(const PanelItem &item) {
  auto cell = [](std::string_view t) { return t.empty() ? std::string("-") : base::escapeLine(t); };
  std::string value = item.value;
  if (!item.choices.empty()) {
    value.clear();
    for (size_t i = 0; i < item.choices.size(); ++i) {
      if (i) value += '|';
      if (static_cast<int>(i) == item.chosen) value += "[" + item.choices[i] + "]";
      else value += item.choices[i];
    }
  }
  std::string line(panelKindName(item.kind));
  line += '\t' + cell(item.label) + '\t' + cell(value) + '\t' + cell(item.note) + '\t' + std::string(roleName(item.role));
  return line;
}

namespace frame {

namespace {

struct Registry {
  std::vector<SettingOwner> owners;
  std::vector<StandHooks> stands;
};

// Built at the first call, so it exists whichever source file registers first. The register
// functions use it directly, because owners() would re-enter ensureRegistered.
Registry &registry() {
  static Registry r;
  return r;
}

// Every bench registers its settings and stand hooks here, once, before first use.
void ensureRegistered() {
  // The initializer runs once. Its order is the order of cfg's settings and of the hooks' output.
  // None of these functions may call owners() or standHooks(): re-entering the initialization of
  // the same static is undefined behaviour.
  static bool done = [] {
    registerGenFrame();
    registerLab3Frame();
    registerLab4Frame();
    registerLab5Frame();
    registerLab6Frame();
    registerLab7Frame();
    registerTrAmpFrame();
    registerTwoTrFrame();
    registerAnalogFrame();
    registerTrSwitchFrame();
    registerMosFrame();
    return true;
  }();
  (void)done;
}

bool serves(const StandHooks &h, Stand s) { return std::find(h.stands.begin(), h.stands.end(), s) != h.stands.end(); }

}  // namespace

void registerOwner(SettingOwner owner) { registry().owners.push_back(std::move(owner)); }
void registerStand(StandHooks hooks) { registry().stands.push_back(std::move(hooks)); }

const std::vector<SettingOwner> &owners() {
  ensureRegistered();
  return registry().owners;
}

const std::vector<StandHooks> &standHooks() {
  ensureRegistered();
  return registry().stands;
}

std::string num(double v) { return base::shortest(v); }
std::string num(std::optional<double> v) { return v ? base::shortest(*v) : "-"; }
std::string flag(bool v) { return v ? "1" : "0"; }

// A list of permitted values takes the place of the ends and is matched exactly. Infinity and NaN
// are refused even where an end is open.
bool Range::holds(double v) const {
  if (!std::isfinite(v)) return false;
  if (!only.empty()) return std::find(only.begin(), only.end(), v) != only.end();
  return v >= lo && v <= hi;
}

namespace {

// Range ends as people write them: 10000000, not 1e+07.
std::string end(double v) {
  if (v == std::floor(v) && std::fabs(v) < 1e15) return base::itos(static_cast<int64_t>(v));
  return base::shortest(v);
}

}  // namespace

// An end that is not finite counts as open and is left out: 0 to infinity gives "from 0 up". With
// both open the text is empty, which the refusals take as no range to name.
std::string Range::text() const {
  if (!only.empty()) {
    std::string s = "one of ";
    for (size_t i = 0; i < only.size(); ++i) s += (i ? ", " : "") + end(only[i]);
    return s;
  }
  const bool low = std::isfinite(lo), high = std::isfinite(hi);
  if (low && high) return "from " + end(lo) + " to " + end(hi);
  if (low) return "from " + end(lo) + " up";
  if (high) return "up to " + end(hi);
  return "";
}

std::string echoed(std::string_view text) { return text.empty() ? std::string("\"\"") : std::string(text); }

std::string notOneOf(const std::vector<std::string_view> &names, std::string_view text) {
  std::string s = "not one of ";
  for (size_t i = 0; i < names.size(); ++i) s += (i ? ", " : "") + std::string(names[i]);
  return s + ": " + echoed(text);
}

namespace {

// "not a number from 0 to 10: 12", "not a whole number: 2.5", "not one of 5, 9, 12: 7".
std::string refusal(const Range &r, bool whole, std::string_view text) {
  const std::string what = whole ? "a whole number" : "a number";
  const std::string range = r.text();
  if (!r.only.empty()) return "not " + range + ": " + echoed(text);
  if (range.empty()) return "not " + std::string(whole ? "a whole" : "a finite") + " number: " + echoed(text);
  return "not " + what + " " + range + ": " + echoed(text);
}

// Every refusal of a setting with a range names the range, whatever was wrong.
std::optional<std::string> readChecked(std::string_view text, const Range &r, bool whole, double &out) {
  auto d = base::parseDouble(text);
  // Infinity equals its own floor, so finiteness has to be asked separately.
  const bool wholeOk = d && (!whole || (std::isfinite(*d) && *d == std::floor(*d)));
  if (d && wholeOk && r.holds(*d)) {
    out = *d;
    return std::nullopt;
  }
  if (!r.text().empty()) return refusal(r, whole, text);
  if (!d) return std::string(whole ? "not a whole number: " : "not a number: ") + echoed(text);
  if (!wholeOk) return "not a whole number: " + echoed(text);
  // Reached by a number that failed although there is no range to name, such as infinity: "not a
  // finite number".
  return refusal(r, whole, text);
}

}  // namespace

std::optional<std::string> readIn(std::string_view text, const Range &r, double &out) {
  return readChecked(text, r, false, out);
}

std::optional<std::string> readWholeIn(std::string_view text, const Range &r, double &out) {
  return readChecked(text, r, true, out);
}

// Puts a range check in front of the field's own setter, which is copied into the capture before
// f.set is replaced. That setter gets the original text, not the parsed number, and may still
// refuse.
Field ranged(Field f, Range r, bool whole) {
  f.set = [set = f.set, r = std::move(r), whole](std::string_view text) -> std::optional<std::string> {
    double d = 0;
    if (auto err = readChecked(text, r, whole, d)) return err;
    return set(text);
  };
  return f;
}

// The field keeps a reference to v, so v must outlive it; the range is copied.
Field field(std::string name, double &v, const Range &r) {
  Field f;
  f.name = std::move(name);
  f.set = [&v, r](std::string_view text) -> std::optional<std::string> {
    double d = 0;
    if (auto err = readChecked(text, r, false, d)) return err;
    v = d;
    return std::nullopt;
  };
  f.get = [&v] { return base::shortest(v); };
  return f;
}

// The range is cut to what an int holds, but refusals quote the range as given. With a range from
// 0 up, 3000000000 passes readChecked, fails the cut range and is refused as "not a whole number
// from 0 up: 3000000000".
Field field(std::string name, int &v, const Range &r) {
  Range whole = r;
  whole.lo = std::max(r.lo, double(std::numeric_limits<int>::min()));
  whole.hi = std::min(r.hi, double(std::numeric_limits<int>::max()));
  Field f;
  f.name = std::move(name);
  f.set = [&v, whole, r](std::string_view text) -> std::optional<std::string> {
    double d = 0;
    if (auto err = readChecked(text, r, true, d)) return err;
    if (!whole.holds(d)) return refusal(r, true, text);
    v = static_cast<int>(d);
    return std::nullopt;
  };
  f.get = [&v] { return base::itos(v); };
  return f;
}

Field indexField(std::string name, int &v, int count) { return field(std::move(name), v, Range::span(0, count - 1)); }

// Reads comma-separated MS:KEY:HOLD entries: "100:2:50" is ms 100, key 2, hold 50. Entries keep
// the order written; neither order nor overlap is checked.
std::optional<std::string> readKeyScript(std::string_view text, int keys, std::vector<KeyPress> &out) {
  constexpr double kHour = 3'600'000;
  const Range times = Range::span(0, kHour), keyRange = Range::span(0, keys - 1);
  std::vector<KeyPress> list;
  // Nothing, or "-" as the script prints when empty, is no script; a comma may end it.
  if (text == "-") text = {};
  if (!text.empty() && text.back() == ',') text.remove_suffix(1);
  size_t pos = 0;
  // pos may equal the size, so an empty last entry is still looked at: "1:0:5,," loses one comma
  // above and is refused for the other.
  while (!text.empty() && pos <= text.size()) {
    size_t end = text.find(',', pos);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view item = text.substr(pos, end - pos);
    const size_t a = item.find(':'), b = a == std::string_view::npos ? a : item.find(':', a + 1);
    double ms = 0, key = 0, hold = 0;
    // Both colons must be found before the cuts below can use a and b; a third one refuses the
    // entry. readChecked returns text on failure, so a true operand means refused.
    if (b == std::string_view::npos || item.find(':', b + 1) != std::string_view::npos ||
        readChecked(item.substr(0, a), times, true, ms) ||
        readChecked(item.substr(a + 1, b - a - 1), keyRange, true, key) ||
        readChecked(item.substr(b + 1), times, true, hold))
      return "not an MS:KEY:HOLD entry (key " + keyRange.text() + ", times " + times.text() +
             " ms): " + echoed(item);
    list.push_back({static_cast<int64_t>(ms), static_cast<int>(key), static_cast<int64_t>(hold)});
    pos = end + 1;
  }
  // Replaced only once every entry has been read, so a refusal leaves the old script whole.
  out = std::move(list);
  return std::nullopt;
}

Field field(std::string name, bool &v) {
  Field f;
  f.name = std::move(name);
  f.set = [&v](std::string_view text) -> std::optional<std::string> {
    if (text == "true") v = true;
    else if (text == "false") v = false;
    else return "not true or false: " + echoed(text);
    return std::nullopt;
  };
  f.get = [&v] { return std::string(v ? "true" : "false"); };
  return f;
}

// The path is split at its first dot, so a name may hold more dots. Owners sharing a prefix are
// tried in turn until one has the name. The session is told of a change only after the setter
// accepts it.
std::optional<std::string> set(SandboxSession &s, std::string_view path, std::string_view value) {
  const size_t dot = path.find('.');
  if (dot == std::string_view::npos) return "unknown setting: " + std::string(path);
  const std::string_view prefix = path.substr(0, dot), name = path.substr(dot + 1);
  for (const SettingOwner &o : owners()) {
    if (o.prefix != prefix) continue;
    for (Field &f : o.fields(s))
      if (f.name == name) {
        if (auto err = f.set(value)) return std::string(path) + ": " + *err;
        s.benchChanged();
        return std::nullopt;
      }
  }
  return "unknown setting: " + std::string(path);
}

namespace {

// Owners that are not listed are left out here, though set still reaches them.
std::vector<std::pair<std::string, std::string>> cfgOf(SandboxSession &s, bool circuitOnly) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const SettingOwner &o : owners())
    if (o.listed && (o.circuit || !circuitOnly))
      for (Field &f : o.fields(s)) out.emplace_back(o.prefix + "." + f.name, f.get());
  return out;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> cfg(SandboxSession &s) { return cfgOf(s, false); }
std::vector<std::pair<std::string, std::string>> circuitCfg(SandboxSession &s) { return cfgOf(s, true); }

// The first hook that serves the stand and has an act decides: its refusal is returned without
// asking later hooks.
std::optional<std::string> act(SandboxSession &s, std::string_view action, int arg) {
  for (const StandHooks &h : standHooks())
    if (serves(h, s.stand()) && h.act) {
      auto err = h.act(s, action, arg);
      if (!err) {
        s.benchChanged();
        return std::nullopt;
      }
      return err;
    }
  return "the stand takes no " + std::string(action);
}

// The order matters: stand, example presets, given settings, then the prepared hooks. A setting
// therefore overrides the example's, and the hooks see the final values. No program is built here;
// run does that.
std::unique_ptr<SandboxSession> prepare(const Options &opt, std::string &error) {
  auto s = std::make_unique<SandboxSession>(nullptr, opt.ru);
  s->prepareStand(opt.stand);
  if (opt.example) {
    const SandboxExample *e = findExample(*opt.example);
    if (!e) {
      error = "unknown example: " + *opt.example;
      return nullptr;
    }
    // Its setup and presets are for its own stand's benches.
    if (e->stand != opt.stand) {
      error = "example " + *opt.example + " is for the " + std::string(standName(e->stand)) + " stand, not " +
              std::string(standName(opt.stand));
      return nullptr;
    }
    s->exampleId = e->id;
    s->applyPreset(e->id);
  }
  for (const auto &[path, value] : opt.sets)
    if (auto err = set(*s, path, value)) {
      error = *err;
      return nullptr;
    }
  for (const StandHooks &h : standHooks())
    if (serves(h, s->stand()) && h.prepared) h.prepared(*s);
  return s;
}

// ms counts from the board's time zero, not from where the board stands now, so a board already
// there runs no further. A failed build returns its messages at once. Without code, the session's
// present machine or bare board goes on.
RunResult run(SandboxSession &s, const std::optional<std::string> &code, int64_t ms, std::vector<Act> acts,
              const std::function<void(SandboxSession &)> &each, std::vector<int64_t> stops) {
  RunResult out;
  // Stable, so presses for the same millisecond keep the order they were given in.
  std::stable_sort(acts.begin(), acts.end(), [](const Act &a, const Act &b) { return a.ms < b.ms; });
  std::sort(stops.begin(), stops.end());
  if (code) {
    s.edit(*code);
    if (!s.buildProgram()) {
      out.messages = s.messages;
      return out;
    }
  }
  const int64_t target = ms * kTicksPerMs;
  const int64_t frameTicks = kFirstFrameMs * kTicksPerMs;
  size_t nextAct = 0, nextStop = 0;
  auto take = [&] {
    if (!s.machine) return;
    for (auto &m : s.machine->takeMessages()) out.messages.push_back(std::move(m));
  };
  auto over = [&] {
    return s.machine && (s.machine->state == VmState::halted || s.machine->state == VmState::error);
  };
  int64_t t = s.board->time;
  // The benches follow the board from the run's start, as the screen's panels do when
  // a run begins: a bench that starts following only at its first frame's end would
  // miss what the board did before it.
  benchFrame(s);
  auto pressDue = [&] {
    while (nextAct < acts.size() && acts[nextAct].ms * kTicksPerMs <= t) {
      const Act &a = acts[nextAct];
      if (auto err = act(s, a.action, a.arg))
        out.refused.push_back(base::itos(a.ms) + ":" + a.action + ":" + base::itos(a.arg) + ": " + *err);
      ++nextAct;
    }
  };
  while (t < target) {
    pressDue();
    if (each) each(s);
    // A frame ends at 16 ms steps of board time, or earlier at a press or a stop.
    int64_t end = std::min(target, (t / frameTicks + 1) * frameTicks);
    // With a press at 20 ms and a target of 40, slices end at 16, 20, 32 and 40, and the benches
    // follow at 16, 32 and 40 only. Presses already due were taken above and passed stops are
    // skipped below, so end is later than t.
    if (nextAct < acts.size()) end = std::min(end, acts[nextAct].ms * kTicksPerMs);
    while (nextStop < stops.size() && stops[nextStop] * kTicksPerMs <= t) ++nextStop;
    if (nextStop < stops.size()) end = std::min(end, stops[nextStop] * kTicksPerMs);
    while (s.machine && !over() && s.board->time < end) {
      // The instruction budget is unlimited, so board time bounds the call. The loop calls again
      // if the machine returns short of end, unless it has halted or failed.
      s.machine->runUntil(end, std::numeric_limits<int64_t>::max());
      take();
    }
    // Without a program the board's clock moves on its own; a program that stopped
    // keeps the time it stopped at, as the headless run reports it.
    if (!s.machine && s.board->time < end) s.board->advanceTo(end);
    // t follows the schedule, not the board: once a program has halted the board's time stands
    // still, yet presses, callbacks and bench frames go on to the target.
    t = end;
    if (t % frameTicks == 0 || t == target) benchFrame(s);
  }
  // A press at exactly the target falls due only after the loop; later ones are not made.
  pressDue();
  if (each) each(s);
  take();
  return out;
}

// Unlike act, this calls every serving hook that has a frame, not just the first.
void benchFrame(SandboxSession &s) {
  for (const StandHooks &h : standHooks())
    if (serves(h, s.stand()) && h.frame) h.frame(s);
}

// The serving hooks append to one list, so the result keeps registration order.
std::vector<Readout> readouts(SandboxSession &s, const ReadoutOptions &opt) {
  std::vector<Readout> out;
  for (const StandHooks &h : standHooks())
    if (serves(h, s.stand()) && h.readouts) h.readouts(s, opt, out);
  return out;
}

std::vector<PanelItem> panel(SandboxSession &s, bool ru) {
  std::vector<PanelItem> out;
  for (const StandHooks &h : standHooks())
    if (serves(h, s.stand()) && h.panel) h.panel(s, ru, out);
  return out;
}

}  // namespace frame
}  // namespace sandbox
