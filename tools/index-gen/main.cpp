// voltaria-index-gen ASSETS_DIR [OUT_FILE]
// Reads ASSETS_DIR/manifest.json and the section bodies under ASSETS_DIR/content/ and
// writes the search index to OUT_FILE (atomically) or to standard output.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <system_error>

#include "content/assets.h"
#include "content/index_gen.h"
#include "content/manifest.h"
#include "content/repository.h"

int main(int argc, char **argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: voltaria-index-gen ASSETS_DIR [OUT_FILE]\n";
    return 2;
  }
  content::AssetReader assets(argv[1]);
  auto text = assets.read("manifest.json");
  if (!text) {
    std::cerr << "voltaria-index-gen: " << text.error().message << "\n";
    return 1;
  }
  auto manifest = content::parseManifest(*text);
  if (!manifest) {
    std::cerr << "voltaria-index-gen: " << manifest.error().message << "\n";
    return 1;
  }
  bool failed = false;
  auto bodyOf = [&](const content::Section &s, std::string_view lang) -> std::optional<std::string> {
    std::string name = content::Repository::bodyFile(s.file, lang);
    if (lang != "ru" && name == s.file) return std::nullopt;  // no twin name without ".md"
    auto body = assets.read("content/" + name);
    if (body) return std::move(*body);
    // Only a missing English twin is normal; anything else spoils the index.
    if (lang == "ru" || body.error().kind != content::ErrorKind::missing) {
      std::cerr << "voltaria-index-gen: section " << s.id << ": " << body.error().message << "\n";
      failed = true;
    }
    return std::nullopt;
  };
  std::string index = content::buildSearchIndex(*manifest, bodyOf);
  if (failed) return 1;
  if (argc == 2) {
    std::cout << index;
    return std::cout.good() ? 0 : 1;
  }
  std::string out = argv[2], tmp = out + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << index;
    f.close();
    if (!f) {
      std::cerr << "voltaria-index-gen: cannot write " << tmp << "\n";
      std::remove(tmp.c_str());
      return 1;
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, out, ec);
  if (ec) {
    std::cerr << "voltaria-index-gen: cannot write " << out << ": " << ec.message() << "\n";
    return 1;
  }
  return 0;
}
