/*
 * Shared back half of the run commands: it turns command-line words into a RunPrint, runs a
 * prepared session for a number of board milliseconds, and prints the outcome. runOption fills the
 * RunPrint one argument at a time. runPrepared then sets up the board, drives frame::run, and
 * hands the final state to printRun and the messages to printMessages. Results go to standard
 * output, while wrong usage goes through usageError.
 */
#include <iostream>

#include "base/numtext.h"
#include "board/periph_terminal.h"
#include "cli.h"

namespace cli {

using namespace sandbox;

// Unparsable text and an out-of-range number both give nullopt, so badMs words its error to cover
// both; 0 is accepted.
std::optional<int64_t> parseMs(const std::string &text) {
  auto ms = base::parseInt(text);
  // At most a day of board time: far below "never" (2^51 − 1 ticks), and a run that long
  // already takes minutes.
  if (!ms || *ms < 0 || *ms > frame::kMaxRunMs) return std::nullopt;
  return ms;
}

int badMs(const std::string &text) {
  return usageError("bad --ms: " + text + " (whole ms from 0 to " + base::itos(frame::kMaxRunMs) +
                    ", one day of board time)");
}

// Returns 1 when the option was taken, 0 when it is not one of these and the caller may try its
// own, and -1 when it was wrong and the error is already reported.
int runOption(const std::vector<std::string> &args, size_t &i, RunPrint &p) {
  const std::string &a = args[i];
  // Moves i onto the value, so the caller's loop must step on from there; null means the option
  // came last.
  auto value = [&]() -> const std::string * { return i + 1 < args.size() ? &args[++i] : nullptr; };
  if (a == "--global") {
    const std::string *v = value();
    if (!v) return usageError("--global needs a name"), -1;
    p.globals.push_back(*v);
  } else if (a == "--pins") {
    p.pins = true;
  } else if (a == "--terminal") {
    p.terminal = true;
  } else if (a == "--send") {
    const std::string *v = value();
    if (!v) return usageError("--send needs a text"), -1;
    p.send = unescape(*v);
  } else if (a == "--baud") {
    const std::string *v = value();
    if (!v) return usageError("--baud needs a rate"), -1;
    p.baud = base::parseInt(*v);
    // At most one bit per tick.
    if (!p.baud || *p.baud < 1 || *p.baud > kTicksPerSecond) return usageError("bad --baud: " + *v), -1;
  } else {
    return 0;
  }
  return 1;
}

void printRun(const Machine *m, const Board &board, const RunPrint &p) {
  std::cout << "state: " << (m ? vmStateName(m->state) : std::string_view("-")) << '\n';
  std::cout << "time: " << board.time << '\n';
  for (const std::string &g : p.globals) {
    std::optional<int64_t> v;
    if (m) v = m->global(g);
    std::cout << g << " = ";
    // Keeps the low 32 bits and reads them as signed, so 4294967295 prints as -1.
    if (v) std::cout << static_cast<int32_t>(static_cast<uint32_t>(*v)) << '\n';
    else std::cout << "?\n";
  }
  if (p.pins && board.capture)
    for (int pin = 0; pin < 48; ++pin) {
      const EdgeLog &log = board.capture->logs[static_cast<size_t>(pin)];
      // Pins that never changed are left out.
      if (log.changes() == 0) continue;
      std::cout << pinName(pin) << ' ' << log.changes() << ' ' << (log.last() ? 1 : 0) << '\n';
    }
  if (p.terminal) {
    TerminalDevice *term = terminalOf(board);
    std::cout << "terminal: " << (term ? escape(term->text()) : std::string()) << '\n';
  }
}

void printMessages(const std::vector<SbMessage> &messages) {
  for (const SbMessage &m : messages)
    std::cout << "message: " << msgKindName(m.kind) << ' ' << m.line << ' ' << (m.key ? escape(*m.key) : "-")
              << " | " << escape(m.en) << '\n';
}

int runPrepared(SandboxSession &s, const std::optional<std::string> &source, int64_t ms,
                std::vector<frame::Act> acts, const RunPrint &p, const std::function<void(SandboxSession &)> &after) {
  // Capture has to be on before the run, or printRun has no edges to count.
  if (p.pins) s.board->enableCapture();
  if (TerminalDevice *term = terminalOf(*s.board); term && p.baud) term->baud = *p.baud;
  std::optional<std::string> send = p.send;
  constexpr int64_t kSendMs = 20;  // the terminal types --send text from here on
  auto type = [&](SandboxSession &ss) {
    TerminalDevice *term = terminalOf(*ss.board);
    // Does nothing until board time reaches 20 ms, so a shorter run never sends the text.
    if (!send || !term || ss.board->time < kSendMs * kTicksPerMs) return;
    term->send(*send);
    // Clearing the text makes later calls return early, so it is typed once.
    send.reset();
    if (ss.machine) ss.machine->poke();
  };
  frame::RunResult r = frame::run(s, source, ms, std::move(acts), type, {kSendMs});
  if (source && !s.machine) {
    // The source built once already; a failure here is the session's own message.
    printMessages(r.messages);
    return rejected;
  }
  // A press the stand could not take is a wrong use of the tool, not a result.
  if (!r.refused.empty()) return usageError(r.refused.front());
  // Must come before printRun, which reads the capture logs.
  if (p.pins) s.board->syncCapture();
  printRun(s.machine.get(), *s.board, p);
  if (after) after(s);
  printMessages(r.messages);
  return ok;
}

}  // namespace cli
