// Opening damaged preference files: a deep file is refused by a scan before it is
// parsed, so the store opens at once and the first write stays small. A planted file of a
// million solved ids and trainer boxes opens, and takes one list change, in linear time.
// A save refused its turn on a held folder waits its stated time on the wall clock, also
// while every core is busy.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// A file with n solved ids and n trainer boxes, as a planted or damaged file may hold.
std::string plantedFile(int n) {
  nlohmann::json solved = nlohmann::json::array();
  std::string boxes = "{";
  for (int i = 0; i < n; ++i) {
    solved.push_back("zz_" + std::to_string(i));
    boxes += (i ? ",\"t" : "\"t") + std::to_string(i) + "\":" + std::to_string(1 + i % 5);
  }
  boxes += "}";
  return nlohmann::json{{"sandbox.practicum.solved", solved}, {"trainer.boxes", boxes}}.dump(1);
}

// A fresh folder holding the planted file of n entries; returns the file's path.
std::string writePlanted(const fs::path &dir, int n) {
  const std::string file = (dir / "prefs.json").string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(file, std::ios::binary) << plantedFile(n);
  return file;
}

fs::path benchDir() { return fs::temp_directory_path() / ("voltaria-prefs-bench-" + std::to_string(::getpid())); }

void BM_OpenPlantedFile(benchmark::State &state) {
  const fs::path dir = benchDir();
  const std::string file = writePlanted(dir, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    base::FilePrefStore store(file);
    benchmark::DoNotOptimize(store.open());
    benchmark::DoNotOptimize(store.getStringList("sandbox.practicum.solved"));
    benchmark::DoNotOptimize(store.getString("trainer.boxes"));
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_OpenPlantedFile)->Arg(60'000)->Arg(1'000'000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

void BM_ListChangeInPlantedFile(benchmark::State &state) {
  const fs::path dir = benchDir();
  const std::string file = writePlanted(dir, static_cast<int>(state.range(0)));
  base::FilePrefStore store(file);
  store.open();
  int n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(base::setListMember(store, "ui.collapsedParts", std::to_string(n++), true));
  fs::remove_all(dir);
}
BENCHMARK(BM_ListChangeInPlantedFile)->Arg(60'000)->Arg(1'000'000)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

// The wall time of one refusal of the folder's turn, waiting range(0) ms, with range(1)
// threads spinning beside it (a loaded machine stretches every nap).
void BM_TurnRefusedUnderLoad(benchmark::State &state) {
  const fs::path dir = benchDir();
  fs::create_directories(dir);
  base::os::FolderLock holder;
  holder.take(dir.string(), 0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> load;
  for (int i = 0; i < state.range(1); ++i)
    load.emplace_back([&] {
      volatile uint64_t x = 0;
      while (!stop.load(std::memory_order_relaxed)) x = x + 1;
    });
  for (auto _ : state) {
    base::os::FolderLock turn;
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(turn.take(dir.string(), static_cast<int>(state.range(0))));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  stop = true;
  for (std::thread &t : load) t.join();
  fs::remove_all(dir);
}
BENCHMARK(BM_TurnRefusedUnderLoad)
    ->Args({base::FilePrefStore::kTurnWaitMs, 0})
    ->Args({base::FilePrefStore::kTurnWaitMs, 16})
    ->Args({base::FilePrefStore::kTurnWaitAfterRefusalMs, 16})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
