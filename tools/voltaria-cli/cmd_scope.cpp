#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "base/numtext.h"
#include "board/machine.h"
#include "board/scope.h"
#include "cli.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

namespace {

using namespace sandbox;

constexpr const char *kUsage =
    "usage: scope --stand NAME --ms N [--example ID] --ch1 SOURCE [--ch2 SOURCE] [--tdiv SECONDS] FILE";

// A pin or generator SYNC name, or a node that the board's provider offers now.
std::optional<int> probeOf(Board &board, const std::string &name) {
  for (int id = 0; id < 48; ++id)
    if (probeName(id) == name) return id;
  for (int id : {kProbeSync1, kProbeSync1 + 1})
    if (probeName(id) == name) return id;
  if (board.nodes)
    for (int id : board.nodes->probes())
      if (board.nodes->nodeName(id) == name) return id;
  return std::nullopt;
}

// The time-base step nearest to the given seconds, by ratio.
int nearestTdiv(double seconds) {
  int best = 0;
  for (int i = 1; i < static_cast<int>(kScopeTimeBase.size()); ++i)
    if (std::fabs(std::log(kScopeTimeBase[static_cast<size_t>(i)] / seconds)) <
        std::fabs(std::log(kScopeTimeBase[static_cast<size_t>(best)] / seconds)))
      best = i;
  return best;
}

std::string num(const std::optional<double> &v) { return v ? base::shortest(*v) : "-"; }

int scope(const std::vector<std::string> &args) {
  std::optional<Stand> stand;
  std::optional<int64_t> ms;
  std::optional<std::string> ch[2];
  std::optional<std::string> example;
  std::optional<double> tdivGiven;
  std::vector<std::string> files;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&]() -> const std::string * { return i + 1 < args.size() ? &args[++i] : nullptr; };
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--stand") {
      const std::string *v = value();
      if (!v) return cli::usageError(kUsage);
      stand = standFromName(*v);
      if (!stand) return cli::usageError("unknown stand: " + *v);
    } else if (options && a == "--ms") {
      const std::string *v = value();
      if (!v) return cli::usageError(kUsage);
      ms = cli::parseMs(*v);
      if (!ms) return cli::badMs(*v);
    } else if (options && a == "--example") {
      const std::string *v = value();
      if (!v) return cli::usageError(kUsage);
      example = *v;
    } else if (options && (a == "--ch1" || a == "--ch2")) {
      const std::string *v = value();
      if (!v) return cli::usageError(kUsage);
      ch[a == "--ch1" ? 0 : 1] = *v;
    } else if (options && a == "--tdiv") {
      const std::string *v = value();
      if (!v) return cli::usageError(kUsage);
      auto s = base::parseDouble(*v);
      if (!s || !std::isfinite(*s) || *s <= 0) return cli::usageError("bad --tdiv: " + *v);
      tdivGiven = *s;
    } else if (options && !a.empty() && a[0] == '-') {
      return cli::usageError("unknown option: " + a);
    } else {
      options = false;
      files.push_back(a);
    }
  }
  if (!stand || !ms || !ch[0] || files.size() != 1) return cli::usageError(kUsage);
  int rc = cli::ok;
  std::optional<std::string> source = cli::readSource(files[0], rc);
  if (!source) return rc;
  std::optional<Program> built = cli::buildSource(*source, rc);
  if (!built) return rc;
  Program program = std::move(*built);

  // With an example the stand, its benches and the scope come as the sandbox prepares
  // them; the channels (and a given time base) then go on top of the preset.
  std::unique_ptr<SandboxSession> session;
  std::optional<SignalGen> ownGen;
  std::optional<Board> ownBoard;
  std::optional<Scope> ownScope;
  if (example) {
    std::string error;
    session = frame::prepare({*stand, true, example, {}}, error);
    if (!session) return cli::usageError(error);
  } else {
    ownGen.emplace();
    ownBoard.emplace(*ownGen, *stand);
    ownScope.emplace();
  }
  Board &board = session ? *session->board : *ownBoard;
  Scope &sc = session ? session->scope : *ownScope;
  board.enableCapture();
  for (int k = 0; k < 2; ++k) {
    ScopeChannel &c = sc.channels[static_cast<size_t>(k)];
    c.on = ch[k].has_value();
    if (!ch[k]) continue;
    auto id = probeOf(board, *ch[k]);
    if (!id) return cli::usageError("unknown source on this stand: " + *ch[k]);
    c.probe = *id;
  }
  if (!session || tdivGiven) sc.tdiv = nearestTdiv(tdivGiven.value_or(0.001));
  sc.changed();

  if (session) {
    frame::run(*session, *source, *ms);
    sc.acquire(*session->board);
  } else {
    Machine machine(program, board);
    const int64_t target = *ms * kTicksPerMs;
    while (board.time < target && machine.state != VmState::halted && machine.state != VmState::error)
      machine.runUntil(std::min(target, board.time + kCallTicks), std::numeric_limits<int64_t>::max());
    sc.acquire(board);
  }

  // A trigger in Normal or Single mode that never fired leaves the screen without a trace.
  if (!sc.trace) {
    if (sc.status == ScopeStatus::wait)
      std::cout << "no acquisition: the trigger never fired (" << trigModeLabel(sc.mode) << " mode)\n";
    else
      std::cout << "no acquisition\n";
    return cli::ok;
  }
  if (sc.trace)
    for (size_t k = 0; k < 2; ++k) {
      if (!sc.channels[k].on) continue;
      const auto &m = sc.trace->meas[k];
      std::cout << "ch" << k + 1;
      if (m) {
        std::cout << " freq " << num(m->freq) << " period " << num(m->period) << " widthPos " << num(m->widthPos)
                  << " widthNeg " << num(m->widthNeg) << " duty " << num(m->duty) << " vpp " << num(m->vpp)
                  << " vavg " << num(m->vavg) << " rise " << num(m->rise) << '\n';
      } else {
        std::cout << " freq - period - widthPos - widthNeg - duty - vpp - vavg - rise -\n";
      }
    }
  // The scope's own decoder output; its default settings decode nothing.
  if (sc.trace)
    for (const UartDecodeFrame &f : sc.trace->uart)
      std::cout << "decode ch" << sc.uartSource + 1 << ' ' << cli::escape(uartByteText(f.value, sc.ascii)) << '\n';
  return cli::ok;
}

cli::Register reg("scope", "run a C program headless and take one oscilloscope acquisition", scope);

}  // namespace
