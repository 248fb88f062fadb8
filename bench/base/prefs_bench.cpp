// Opening damaged preference files: a deep file is refused by a scan before it is
// parsed, so the store opens at once and the first write stays small.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/prefs.h"

namespace {

namespace fs = std::filesystem;

void BM_OpenDamagedFile(benchmark::State &state) {
  const int levels = static_cast<int>(state.range(0));
  const std::string text = "{\"a\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
  const fs::path dir = fs::temp_directory_path() / ("voltaria-prefs-bench-" + std::to_string(::getpid()));
  const std::string file = (dir / "prefs.json").string();
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(file, std::ios::binary) << text;
    state.ResumeTiming();
    base::FilePrefStore store(file);
    benchmark::DoNotOptimize(store.open());
    benchmark::DoNotOptimize(store.setInt("n", 1));
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenDamagedFile)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace
