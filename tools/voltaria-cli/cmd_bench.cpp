#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "base/numtext.h"
#include "cli.h"
#include "lab/lab4_models.h"
#include "sandbox/session/stand_frame.h"

namespace {

using namespace sandbox;

constexpr const char *kBenchUsage =
    "usage: bench --stand NAME --ms N [--example ID] [--set PATH=VALUE]... [--act MS:ACTION]... [--bode F]... "
    "[--global NAME]... [--pins] [--terminal] [--send TEXT] [--baud B] [FILE]\n"
    "       bench --cfg --stand NAME [--example ID] [--set PATH=VALUE]...\n"
    "       bench --note HZ";
constexpr const char *kPanelUsage =
    "usage: panel [--lang ru|en] --stand NAME --ms N [--example ID] [--set PATH=VALUE]... [--act MS:ACTION]... "
    "[the options of run] [FILE]";

struct BenchArgs {
  std::optional<Stand> stand;
  std::optional<int64_t> ms;
  bool cfg = false;
  std::optional<double> note;  // --note HZ
  bool ru = true;
  std::optional<std::string> example;
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<frame::Act> acts;
  frame::ReadoutOptions readout;
  cli::RunPrint print;
  std::vector<std::string> files;
};

// "MS:ACTION:ARG" with ACTION one of click, tap, toggle, hold; MS and ARG whole numbers,
// exponent forms such as 1e3 included, as the key scripts read them. The stand checks
// ARG's range. An error text for anything else.
std::optional<frame::Act> parseAct(const std::string &text, std::string &error) {
  error = "--act needs MS:ACTION:ARG, e.g. 100:tap:5";
  const size_t a = text.find(':');
  if (a == std::string::npos) return std::nullopt;
  const size_t b = text.find(':', a + 1);
  if (b == std::string::npos) return std::nullopt;
  double ms = 0, arg = 0;
  if (frame::readWholeIn(text.substr(0, a), frame::Range::span(0, static_cast<double>(frame::kMaxRunMs)), ms)) {
    error = "bad --act time: " + frame::echoed(text.substr(0, a)) + " (whole ms from 0 to " +
            base::itos(frame::kMaxRunMs) + ", one day of board time)";
    return std::nullopt;
  }
  std::string action = text.substr(a + 1, b - a - 1);
  if (action != "click" && action != "tap" && action != "toggle" && action != "hold") {
    error = "bad --act action: " + frame::echoed(action) + " (click, tap, toggle or hold)";
    return std::nullopt;
  }
  const frame::Range ints = frame::Range::span(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  if (frame::readWholeIn(text.substr(b + 1), ints, arg)) {
    error = "bad --act argument: " + frame::echoed(text.substr(b + 1)) + " (" +
            (action == "click" ? "the knob's steps" : "a key index") + ", a whole number)";
    return std::nullopt;
  }
  return frame::Act{static_cast<int64_t>(ms), action, static_cast<int>(arg)};
}

// Parses the options shared by bench and panel; a usage error was reported when false.
bool parse(const std::vector<std::string> &args, BenchArgs &out, bool panel) {
  const char *usage = panel ? kPanelUsage : kBenchUsage;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&]() -> const std::string * { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (!options || a.empty() || a[0] != '-') {
      options = false;
      out.files.push_back(a);
      continue;
    }
    if (a == "--") {
      options = false;
    } else if (a == "--stand") {
      const std::string *v = value();
      if (!v) return cli::usageError(usage), false;
      out.stand = standFromName(*v);
      if (!out.stand) return cli::usageError("unknown stand: " + *v), false;
    } else if (a == "--ms") {
      const std::string *v = value();
      if (!v) return cli::usageError(usage), false;
      out.ms = cli::parseMs(*v);
      if (!out.ms) return cli::badMs(*v), false;
    } else if (a == "--example") {
      const std::string *v = value();
      if (!v) return cli::usageError(usage), false;
      out.example = *v;
    } else if (a == "--set") {
      const std::string *v = value();
      const size_t eq = v ? v->find('=') : std::string::npos;
      if (eq == std::string::npos) return cli::usageError("--set needs PATH=VALUE"), false;
      out.sets.emplace_back(v->substr(0, eq), v->substr(eq + 1));
    } else if (a == "--act") {
      const std::string *v = value();
      std::string error = "--act needs MS:ACTION:ARG, e.g. 100:tap:5";
      std::optional<frame::Act> act = v ? parseAct(*v, error) : std::nullopt;
      if (!act) return cli::usageError(error), false;
      out.acts.push_back(*act);
    } else if (a == "--bode" && !panel) {
      const std::string *v = value();
      auto f = v ? base::parseDouble(*v) : std::nullopt;
      if (!f || !std::isfinite(*f) || *f <= 0) return cli::usageError("bad --bode"), false;
      out.readout.bode.push_back(*f);
    } else if (a == "--cfg" && !panel) {
      out.cfg = true;
    } else if (a == "--note" && !panel) {
      const std::string *v = value();
      auto f = v ? base::parseDouble(*v) : std::nullopt;
      if (!f) return cli::usageError("bad --note"), false;
      out.note = *f;
    } else if (a == "--lang" && panel) {
      const std::string *v = value();
      if (!v || (*v != "ru" && *v != "en")) return cli::usageError("--lang takes ru or en"), false;
      out.ru = *v == "ru";
    } else {
      int r = cli::runOption(args, i, out.print);
      if (r < 0) return false;
      if (r == 0) return cli::usageError("unknown option: " + a), false;
    }
  }
  if (out.note) return out.stand || out.cfg || out.ms || !out.files.empty() ? (cli::usageError(usage), false) : true;
  if (!out.stand || out.files.size() > 1 || (!out.cfg && !out.ms)) return cli::usageError(usage), false;
  if ((out.print.terminal || out.print.send || out.print.baud) && !standHas(*out.stand, Periph::terminal))
    return cli::usageError("the stand has no terminal: " + std::string(standName(*out.stand))), false;
  return true;
}

// Prepares the stand and runs the program; `after` prints what the command adds.
int prepareAndRun(BenchArgs &a, const std::function<void(SandboxSession &)> &after) {
  std::optional<std::string> source;
  if (!a.files.empty()) {
    int rc = cli::ok;
    source = cli::readSource(a.files[0], rc);
    if (!source) return rc;
    if (!cli::buildSource(*source, rc)) return rc;
  }
  std::string error;
  auto session = frame::prepare({*a.stand, a.ru, a.example, a.sets}, error);
  if (!session) return cli::usageError(error);
  for (const frame::Act &act : a.acts) {
    // A press the stand cannot take is a usage error before anything runs.
    bool taken = false;
    for (const frame::StandHooks &h : frame::standHooks())
      if (std::find(h.stands.begin(), h.stands.end(), *a.stand) != h.stands.end() && h.act) taken = true;
    if (!taken)
      return cli::usageError(base::itos(act.ms) + ":" + act.action + ":" + base::itos(act.arg) + ": the stand takes no " +
                             act.action);
    // A press after the run's end never happens, yet is checked as any other: on a
    // scratch board prepared alike.
    if (act.ms > *a.ms) {
      auto scratch = frame::prepare({*a.stand, a.ru, a.example, a.sets}, error);
      if (auto err = scratch ? frame::act(*scratch, act.action, act.arg) : std::optional<std::string>(error))
        return cli::usageError(base::itos(act.ms) + ":" + act.action + ":" + base::itos(act.arg) + ": " + *err);
    }
  }
  return cli::runPrepared(*session, source, *a.ms, a.acts, a.print, after);
}

int bench(const std::vector<std::string> &args) {
  BenchArgs a;
  if (!parse(args, a, false)) return cli::usage;
  if (a.note) {
    if (auto n = noteOf(*a.note)) std::cout << n->name << ' ' << n->octave << ' ' << base::fixed(n->cents, 1) << '\n';
    else std::cout << "none\n";
    return cli::ok;
  }
  if (a.cfg) {
    std::string error;
    auto session = frame::prepare({*a.stand, true, a.example, a.sets}, error);
    if (!session) return cli::usageError(error);
    // An empty value (a key script without keys) leaves no trailing blank.
    for (const auto &[path, value] : frame::cfg(*session))
      std::cout << "cfg " << path << (value.empty() ? "" : " ") << value << '\n';
    return cli::ok;
  }
  return prepareAndRun(a, [&](SandboxSession &s) {
    for (const frame::Readout &r : frame::readouts(s, a.readout)) {
      std::cout << "readout " << r.name;
      for (const std::string &v : r.values) std::cout << ' ' << cli::escape(v);
      std::cout << '\n';
    }
  });
}

int panel(const std::vector<std::string> &args) {
  BenchArgs a;
  if (!parse(args, a, true)) return cli::usage;
  return prepareAndRun(a, [&](SandboxSession &s) {
    for (const PanelItem &item : frame::panel(s, a.ru)) std::cout << panelLine(item) << '\n';
  });
}

cli::Register benchReg("bench", "prepare a stand with its bench, run a program and print the bench's readouts", bench);
cli::Register panelReg("panel", "prepare a stand with its bench, run a program and print its side panel", panel);

}  // namespace
