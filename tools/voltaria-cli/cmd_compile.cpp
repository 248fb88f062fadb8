#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "cli.h"
#include "toolchain/program.h"

namespace {

int run(const std::vector<std::string> &args) {
  bool dump = false;
  std::vector<std::string> files;
  bool options = true;
  for (const std::string &a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--dump") {
      dump = true;
    } else if (options && !a.empty() && a[0] == '-') {
      return cli::usageError("unknown option: " + a);
    } else {
      options = false;
      files.push_back(a);
    }
  }
  if (files.size() != 1) return cli::usageError("usage: compile [--dump] FILE");
  int rc = cli::ok;
  const std::optional<sandbox::Program> p = cli::buildFile(files[0], rc);
  if (!p) return rc;
  std::cout << "ok " << p->code.size() << " words, " << p->funcs.size() << " functions\n";
  if (dump)
    for (const std::string &line : sandbox::disassemble(*p)) std::cout << line << '\n';
  return cli::ok;
}

cli::Register reg("compile", "compile a C program of the sandbox, optionally with its code", run);

}  // namespace
