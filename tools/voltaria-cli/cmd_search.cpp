#include <filesystem>
#include <iostream>
#include <system_error>

#include "base/prefs.h"
#include "cli.h"
#include "content/repository.h"

namespace {

// data/assets beside the tool, as the program lays it out.
std::string defaultAssets() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return "data/assets";
  return (exe.parent_path() / "data" / "assets").string();
}

int run(const std::vector<std::string> &args) {
  const char *usage = "usage: search [--assets DIR] [--lang ru|en] QUERY";
  std::string assets = defaultAssets(), lang = "ru";
  size_t i = 0;
  for (; i < args.size(); ++i) {
    const std::string &a = args[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (a.size() < 2 || a[0] != '-') break;
    if ((a == "--assets" || a == "--lang") && i + 1 < args.size()) {
      (a == "--assets" ? assets : lang) = args[++i];
    } else {
      return cli::usageError(std::string("unknown option or missing value: ") + a + "\n" + usage);
    }
  }
  if (lang != "ru" && lang != "en") return cli::usageError(usage);
  if (args.size() - i != 1) return cli::usageError(usage);
  const std::string &query = args[i];

  content::englishUi = lang == "en";
  base::MemoryPrefStore prefs;
  content::Repository repo(assets, prefs);
  if (auto st = repo.load(); !st) {
    std::cerr << "voltaria-cli: " << st.error().message << "\n";
    return cli::rejected;
  }
  auto hits = repo.search(query);
  if (!hits) {
    std::cerr << "voltaria-cli: " << hits.error().message << "\n";
    return cli::rejected;
  }
  for (const auto &h : *hits)
    std::cout << h.score << "\t" << cli::escape(h.section->id) << "\t" << (h.identHit ? 1 : 0) << "\n";
  return cli::ok;
}

cli::Register reg("search", "search the course index as the search screen does", run);

}  // namespace
