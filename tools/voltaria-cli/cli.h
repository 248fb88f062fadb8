#pragma once
// The headless tool's shared plumbing: subcommand registry, escaping, exit codes.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/machine.h"
#include "sandbox/session/stand_frame.h"
#include "toolchain/program.h"

namespace cli {

enum Exit { ok = 0, rejected = 1, usage = 2 };

using Handler = std::function<int(const std::vector<std::string> &args)>;

struct Command {
  std::string summary;
  Handler run;
};

std::map<std::string, Command> &registry();

struct Register {
  Register(const char *name, const char *summary, Handler h) { registry()[name] = {summary, std::move(h)}; }
};

// One line with "\\", "\n", "\r", "\t" and "\xHH" escapes for other control bytes.
std::string escape(std::string_view text);
// The reverse of escape, for arguments such as --send.
std::string unescape(std::string_view text);

// Prints "voltaria-cli: <msg>" to stderr and returns Exit::usage.
int usageError(std::string_view msg);

// Reads FILE and builds it. Without a program, exitCode is what the command returns: a
// usage error for a file it cannot read, "rejected" after printing a build error as
// "line <N>: <Russian> | <English>".
std::optional<sandbox::Program> buildFile(const std::string &path, int &exitCode);
// The two halves of buildFile: the file's text, and its build.
std::optional<std::string> readSource(const std::string &path, int &exitCode);
std::optional<sandbox::Program> buildSource(const std::string &text, int &exitCode);

// Splits leading options from positionals; "--" ends the options.
struct Args {
  std::vector<std::string> options;   // in order, with their values as separate items
  std::vector<std::string> positional;
};

// What `run` prints after a run, shared by every command that runs a program.
struct RunPrint {
  std::vector<std::string> globals;
  bool pins = false;
  bool terminal = false;
  std::optional<std::string> send;  // typed into the terminal from 20 ms on
  std::optional<int64_t> baud;
};
// Takes the run option at args[i] (moving i past its value): 1 taken, 0 not a run
// option, -1 a usage error already reported.
int runOption(const std::vector<std::string> &args, size_t &i, RunPrint &p);
// "state", "time", the globals, the pins and the terminal, as `run` prints them. A run
// without a program prints "state: -".
void printRun(const sandbox::Machine *m, const sandbox::Board &board, const RunPrint &p);
void printMessages(const std::vector<sandbox::SbMessage> &messages);
// Runs the source (none: no program) on a prepared stand in the sandbox's 16 ms frames
// with the presses, the terminal's typed text and baud rate, then prints what `run`
// prints; the readouts and messages are left to the caller through `after`.
int runPrepared(sandbox::SandboxSession &s, const std::optional<std::string> &source, int64_t ms,
                std::vector<sandbox::frame::Act> acts, const RunPrint &p,
                const std::function<void(sandbox::SandboxSession &)> &after = {});
// --ms N as whole board milliseconds, at most a day; badMs reports one that is not.
std::optional<int64_t> parseMs(const std::string &text);
int badMs(const std::string &text);

}  // namespace cli
