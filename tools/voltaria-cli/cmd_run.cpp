#include <cstdint>
#include <iostream>
#include <limits>

#include "base/numtext.h"
#include "board/machine.h"
#include "board/periph_terminal.h"
#include "cli.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

namespace {

using namespace sandbox;

constexpr const char *kUsage =
    "usage: run --stand NAME --ms N [--example ID] [--global NAME]... [--pins] [--terminal] [--send TEXT] [--baud B] "
    "FILE";

constexpr int64_t kSendAt = 20 * kTicksPerMs;  // the terminal types --send text from here on

// Runs a machine on its board to the target, typing the terminal text at 20 ms.
std::vector<SbMessage> runTo(Machine &machine, Board &board, int64_t target, std::optional<std::string> send) {
  TerminalDevice *term = terminalOf(board);
  std::vector<SbMessage> messages;
  while (board.time < target && machine.state != VmState::halted && machine.state != VmState::error) {
    int64_t until = send && term && board.time < kSendAt ? std::min(target, kSendAt) : target;
    // In calls of at most a session's, so that a timer's PWM log keeps every edge.
    machine.runUntil(std::min(until, board.time + kCallTicks), std::numeric_limits<int64_t>::max());
    for (auto &m : machine.takeMessages()) messages.push_back(std::move(m));
    if (send && term && board.time >= kSendAt) {
      term->send(*send);
      send.reset();
      machine.poke();
    }
  }
  for (auto &m : machine.takeMessages()) messages.push_back(std::move(m));
  return messages;
}

int run(const std::vector<std::string> &args) {
  std::optional<Stand> stand;
  std::optional<int64_t> ms;
  std::optional<std::string> example;
  cli::RunPrint print;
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
    } else if (options && !a.empty() && a[0] == '-') {
      int r = cli::runOption(args, i, print);
      if (r < 0) return cli::usage;
      if (r == 0) return cli::usageError("unknown option: " + a);
    } else {
      options = false;
      files.push_back(a);
    }
  }
  if (!stand || !ms || files.size() != 1) return cli::usageError(kUsage);
  if ((print.terminal || print.send || print.baud) && !standHas(*stand, Periph::terminal))
    return cli::usageError("the stand has no terminal: " + std::string(standName(*stand)));
  int rc = cli::ok;
  std::optional<std::string> source = cli::readSource(files[0], rc);
  if (!source) return rc;
  std::optional<Program> built = cli::buildSource(*source, rc);
  if (!built) return rc;
  const int64_t target = *ms * kTicksPerMs;

  if (example) {
    // The stand as the sandbox prepares it for the example: benches, setup, presets.
    std::string error;
    auto session = frame::prepare({*stand, true, example, {}}, error);
    if (!session) return cli::usageError(error);
    return cli::runPrepared(*session, *source, *ms, {}, print);
  }

  Program program = std::move(*built);
  SignalGen gen;
  Board board(gen, *stand);
  board.enableCapture();
  if (TerminalDevice *term = terminalOf(board); term && print.baud) term->baud = *print.baud;
  Machine machine(program, board);
  auto messages = runTo(machine, board, target, print.send);
  board.syncCapture();
  cli::printRun(&machine, board, print);
  cli::printMessages(messages);
  return cli::ok;
}

cli::Register reg("run", "compile a C program and run it headless on a stand for N simulated ms", run);

}  // namespace
