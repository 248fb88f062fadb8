/*
 * Holds the settings tree shared by the lab 4..7 stands and drives the stand's device model
 * through it. An example id selects a setup, which rewrites the tree in place and names the
 * globals to watch; the model is then reset to start from the new values. Attaching a board does
 * the same for a fresh model and points the scope at what it offers. The running machine is only
 * borrowed, for the watch lines and for the PID model.
 */
#include "lab/lab4_bench.h"

#include <algorithm>

#include "base/numtext.h"
#include "board/board.h"
#include "board/machine.h"
#include "board/scope.h"
#include "lab/lab4_models.h"
#include "lab/lab_chain.h"
#include "lab/pid_bench.h"

namespace sandbox {

namespace {

using Fn = std::function<void(Lab4Cfg &)>;

Lab4Setup plain(std::vector<std::string> watch) {
  return {[](Lab4Cfg &c) { c.defaults(); }, std::move(watch)};
}

// The change runs after the defaults, so it states only what differs from them, and no setting of
// an earlier example remains.
Lab4Setup with(Fn set, std::vector<std::string> watch) {
  return {[set = std::move(set)](Lab4Cfg &c) {
            c.defaults();
            set(c);
          },
          std::move(watch)};
}

}  // namespace

// The lab-6 setups are not merged into this table; preset looks them up separately when an id is
// missing here.
const Lab4SetupMap &lab4Setups() {
  static const Lab4SetupMap m = [] {
    Lab4SetupMap t;
    t["mb_read"] = plain({"temp", "hum", "status"});
    t["mb_write06"] = plain({"relays", "status"});
    t["mb_write16"] = plain({"status", "back1", "back3"});
    t["mb_exception"] = plain({"status"});
    t["mb_bad_crc"] = plain({"status"});
    t["mb_no_de"] = plain({"status"});
    t["mb_de_early"] = plain({"status"});
    t["mb_term"] = with(
        [](Lab4Cfg &c) {
          c.mbTerm = false;
          c.mbCableIdx = 2;
          c.mbBaudIdx = 2;
        },
        {"temp", "status"});
    t["pid_p"] = plain({"setpoint", "speed", "duty"});
    t["pid_pi"] = plain({"setpoint", "speed", "duty"});
    t["pid_pid"] = plain({"setpoint", "speed", "duty"});
    t["pid_windup"] = plain({"setpoint", "speed", "integ"});
    t["pid_aw"] = plain({"setpoint", "speed", "integ"});
    t["pid_kp_big"] = plain({"setpoint", "speed", "duty"});
    t["pid_load"] = with(
        [](Lab4Cfg &c) {
          c.pidStepAt = 0.6;
          c.pidStepIdx = 2;
        },
        {"setpoint", "speed", "duty"});
    t["enc_timer"] = with([](Lab4Cfg &c) { c.knobRpm = 30; }, {"pos", "dir"});
    t["enc_poll"] = with(
        [](Lab4Cfg &c) {
          c.knobRpm = 30;
          c.knobBounce = true;
        },
        {"count", "timer"});
    t["enc_follow"] = with([](Lab4Cfg &c) { c.knobRpm = 15; }, {"target", "pos"});
    t["st_bitbang"] = plain({"steps"});
    t["st_fast"] = plain({"steps"});
    t["st_ramp"] = plain({"n", "c"});
    t["st_micro"] = plain({"steps"});
    t["pr_mb_exc"] = plain({"temp", "err"});
    // Copies a finished entry, so it must stay below the enc_poll line: earlier, operator[] would
    // create and copy an empty setup.
    t["pr_enc_timer"] = t["enc_poll"];  // the encoder task starts from its own polling program
    t["st_shaft"] = with([](Lab4Cfg &c) { c.encSrc = EncSrc::shaft; }, {"steps", "seen", "lost"});
    // The later labs add theirs; an id already here keeps the lab-4 entry.
    for (const auto &[id, s] : lab5Setups()) t.emplace(id, s);
    for (const auto &[id, s] : lab7Setups()) t.emplace(id, s);
    return t;
  }();
  return m;
}

Lab4Bench::Lab4Bench() : cfg(std::make_shared<Lab4Cfg>()) { registerLab4Factory(); }

// A range test on the enumerators' order: a new lab stand must be declared between encStep and
// irNec, and no foreign stand may be placed there.
bool Lab4Bench::owns(Stand s) {
  const int i = static_cast<int>(s);
  return i >= static_cast<int>(Stand::encStep) && i <= static_cast<int>(Stand::irNec);
}

// The settings go in before the model's reset, since a model may read them there, as the LCD does
// with its warm start. The nodes go in before the probes are fixed, because fixProbes takes its
// list from them.
void Lab4Bench::attach(Board &board, Scope &scope) {
  board.lab4Cfg = cfg;
  if (!owns(board.stand)) return;
  if (!board.ext) return;
  if (auto *n = dynamic_cast<ScopeNodes *>(board.ext.get())) board.nodes = n;
  board.ext->reset();
  fixProbes(board, scope);
}

void Lab4Bench::fixProbes(Board &board, Scope &scope) {
  if (!owns(board.stand) || !board.nodes) return;
  const std::vector<int> offered = board.nodes->probes();
  for (size_t i = 0; i < scope.channels.size(); ++i) {
    int &probe = scope.channels[i].probe;
    // A channel already on an offered probe keeps it; otherwise channel i takes the i-th offered
    // one.
    if (std::find(offered.begin(), offered.end(), probe) != offered.end()) continue;
    // Too few probes: the channel keeps what it had.
    if (i < offered.size()) probe = offered[i];
  }
}

void Lab4Bench::preset(const std::optional<std::string> &id, Board &board) {
  const Lab4Setup *found = nullptr;
  if (id) {
    const Lab4SetupMap &a = lab4Setups();
    if (auto it = a.find(*id); it != a.end()) found = &it->second;
    if (!found) {
      const Lab4SetupMap &b = lab6Setups();
      if (auto it = b.find(*id); it != b.end()) found = &it->second;
    }
  }
  // Replaced even when no setup is found, so the names of the previous example do not stay on the
  // panel. The settings, in contrast, are left as they are in that case.
  watch = found ? found->watch : std::vector<std::string>{};
  if (!found) return;
  if (found->apply) found->apply(*cfg);
  if (board.ext) board.ext->reset();
}

// The reader given to the PID model captures the raw pointer, so this must be called with null
// before the machine is destroyed. The reader lives in the board's model, so a new board needs
// another call.
void Lab4Bench::machine(const Machine *m, Board &board) {
  runningMachine = m;
  if (auto *pid = dynamic_cast<PidBench *>(board.ext.get())) {
    if (m)
      pid->globalReader = [m](std::string_view name) -> std::optional<double> {
        if (auto v = m->global(name)) return static_cast<double>(*v);
        return std::nullopt;
      };
    else
      pid->globalReader = nullptr;
  }
}

void Lab4Bench::before(Board &board) {
  // Brings the device model up to the board's current time.
  if (board.ext) board.ext->advance(board.time);
}

std::string Lab4Bench::watchLine(const std::string &name) const {
  std::optional<int64_t> v;
  if (runningMachine) v = runningMachine->global(name);
  return name + " = " + (v ? base::itos(*v) : std::string("—"));
}

}  // namespace sandbox
