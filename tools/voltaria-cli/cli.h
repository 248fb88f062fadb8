#pragma once
// The headless tool's shared plumbing: subcommand registry, escaping, exit codes.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// Splits leading options from positionals; "--" ends the options.
struct Args {
  std::vector<std::string> options;   // in order, with their values as separate items
  std::vector<std::string> positional;
};

}  // namespace cli
