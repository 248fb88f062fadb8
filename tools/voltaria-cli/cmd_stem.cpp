#include <iostream>

#include "cli.h"
#include "content/search.h"

namespace {

int run(const std::vector<std::string> &args) {
  size_t i = 0;
  if (i < args.size() && args[i] == "--") ++i;
  if (args.size() - i != 1 || (i == 0 && !args[0].empty() && args[0][0] == '-' && args[0] != "-"))
    return cli::usageError("usage: stem WORD");
  std::cout << cli::escape(content::stem(args[i])) << "\n";
  return cli::ok;
}

cli::Register reg("stem", "the search stem of one word", run);

}  // namespace
