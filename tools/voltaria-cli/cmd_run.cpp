#include <cstdint>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "base/numtext.h"
#include "board/machine.h"
#include "board/periph_terminal.h"
#include "cli.h"
#include "toolchain/program.h"

namespace {

using namespace sandbox;

constexpr const char *kUsage =
    "usage: run --stand NAME --ms N [--global NAME]... [--pins] [--terminal] [--send TEXT] [--baud B] FILE";

int run(const std::vector<std::string> &args) {
  std::optional<Stand> stand;
  std::optional<int64_t> ms;
  std::vector<std::string> globals;
  bool pins = false;
  bool terminal = false;
  std::optional<std::string> send;
  std::optional<int64_t> baud;
  std::vector<std::string> files;
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    auto value = [&](const char *name) -> const std::string * {
      if (i + 1 >= args.size()) return nullptr;
      (void)name;
      return &args[++i];
    };
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--stand") {
      const std::string *v = value("--stand");
      if (!v) return cli::usageError(kUsage);
      stand = standFromName(*v);
      if (!stand) return cli::usageError("unknown stand: " + *v);
    } else if (options && a == "--ms") {
      const std::string *v = value("--ms");
      if (!v) return cli::usageError(kUsage);
      ms = base::parseInt(*v);
      // Board time must stay below "never" (2^51 − 1 ticks, about 362 days).
      if (!ms || *ms < 0 || *ms > kNever / kTicksPerMs) return cli::usageError("bad --ms: " + *v);
    } else if (options && a == "--global") {
      const std::string *v = value("--global");
      if (!v) return cli::usageError(kUsage);
      globals.push_back(*v);
    } else if (options && a == "--pins") {
      pins = true;
    } else if (options && a == "--terminal") {
      terminal = true;
    } else if (options && a == "--send") {
      const std::string *v = value("--send");
      if (!v) return cli::usageError(kUsage);
      send = cli::unescape(*v);
    } else if (options && a == "--baud") {
      const std::string *v = value("--baud");
      if (!v) return cli::usageError(kUsage);
      baud = base::parseInt(*v);
      // At most one bit per tick.
      if (!baud || *baud < 1 || *baud > kTicksPerSecond) return cli::usageError("bad --baud: " + *v);
    } else if (options && !a.empty() && a[0] == '-') {
      return cli::usageError("unknown option: " + a);
    } else {
      options = false;
      files.push_back(a);
    }
  }
  if (!stand || !ms || files.size() != 1) return cli::usageError(kUsage);
  if ((terminal || send || baud) && !standHas(*stand, Periph::terminal))
    return cli::usageError("the stand has no terminal: " + std::string(standName(*stand)));
  int rc = cli::ok;
  std::optional<Program> built = cli::buildFile(files[0], rc);
  if (!built) return rc;
  Program program = std::move(*built);

  SignalGen gen;
  Board board(gen, *stand);
  board.enableCapture();
  TerminalDevice *term = terminalOf(board);
  if (term && baud) term->baud = *baud;
  Machine machine(program, board);
  const int64_t target = *ms * kTicksPerMs;
  const int64_t sendAt = 20 * kTicksPerMs;  // the terminal types --send text from here on
  std::vector<SbMessage> messages;
  while (board.time < target && machine.state != VmState::halted && machine.state != VmState::error) {
    int64_t until = send && term && board.time < sendAt ? std::min(target, sendAt) : target;
    machine.runUntil(until, std::numeric_limits<int64_t>::max());
    for (auto &m : machine.takeMessages()) messages.push_back(std::move(m));
    if (send && term && board.time >= sendAt) {
      term->send(*send);
      send.reset();
      machine.poke();
    }
  }
  for (auto &m : machine.takeMessages()) messages.push_back(std::move(m));

  std::cout << "state: " << vmStateName(machine.state) << '\n';
  std::cout << "time: " << board.time << '\n';
  for (const std::string &g : globals) {
    auto v = machine.global(g);
    std::cout << g << " = ";
    if (v) std::cout << static_cast<int32_t>(static_cast<uint32_t>(*v)) << '\n';
    else std::cout << "?\n";
  }
  if (pins)
    for (int p = 0; p < 48; ++p) {
      const EdgeLog &log = board.capture->logs[static_cast<size_t>(p)];
      if (log.changes() == 0) continue;
      std::cout << pinName(p) << ' ' << log.changes() << ' ' << (log.last() ? 1 : 0) << '\n';
    }
  if (terminal) std::cout << "terminal: " << (term ? cli::escape(term->text()) : std::string()) << '\n';
  for (const SbMessage &m : messages)
    std::cout << "message: " << msgKindName(m.kind) << ' ' << m.line << ' ' << (m.key ? cli::escape(*m.key) : "-")
              << " | " << cli::escape(m.en) << '\n';
  return cli::ok;
}

cli::Register reg("run", "compile a C program and run it headless on a stand for N simulated ms", run);

}  // namespace
