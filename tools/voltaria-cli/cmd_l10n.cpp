#include <iostream>

#include "cli.h"
#include "l10n/l10n.h"

namespace {

int run(const std::vector<std::string> &args) {
  if (args.size() != 1 || (args[0] != "ru" && args[0] != "en")) return cli::usageError("usage: l10n ru|en");
  const L10n t(langFromCode(args[0]));
  for (const L10nProperty &p : l10nProperties()) std::cout << p.name << '\t' << cli::escape((t.*p.get)()) << '\n';
  return cli::ok;
}

cli::Register reg("l10n", "every interface text property of one language", run);

}  // namespace
