#include <iostream>

#include "cli.h"
#include "l10n/l10n.h"

namespace {

int run(const std::vector<std::string> &args) {
  if (args.size() != 1 || (args[0] != "ru" && args[0] != "en")) return cli::usageError("usage: l10n ru|en");
  L10n t(args[0] == "ru" ? Lang::ru : Lang::en);
  std::cout << "appTitle\t" << cli::escape(t.appTitle()) << "\n";
  return cli::ok;
}

cli::Register reg("l10n", "every interface text property of one language", run);

}  // namespace
