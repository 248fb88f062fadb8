// A preferences file as found on disk: the store opens (moving a bad file aside) and
// keeps writing; nothing throws or overflows the stack.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/prefs.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const fs::path dir = fs::temp_directory_path() / ("voltaria-fuzz-prefs-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "prefs.json";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  base::FilePrefStore store(file.string());
  if (store.open()) {
    for (const std::string &k : store.keys()) {
      store.getString(k);
      store.getStringList(k);
      store.getDouble(k);
    }
    store.setString("fuzz", std::string(reinterpret_cast<const char *>(data), size < 64 ? size : 64));
    store.setInt("n", static_cast<int64_t>(size));
    store.remove("n");
  }
  return 0;
}
