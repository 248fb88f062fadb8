// The calculators recompute on every keystroke on the UI thread; these are the
// heaviest paths: the asset parses, the finder's query with its list, the searches.
#include <fstream>
#include <sstream>

#include <benchmark/benchmark.h>

#include "calc/views.h"

namespace {

std::string readAsset(const char *name) {
  std::ifstream in(std::string(VOLTARIA_SOURCE_ASSETS) + "/" + name, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void ParseRegisterMaps(benchmark::State &st) {
  std::string text = readAsset("registers.json");
  for (auto _ : st) benchmark::DoNotOptimize(calc::parseRegMaps(text));
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(text.size()));
}
BENCHMARK(ParseRegisterMaps);

void ParseMcuList(benchmark::State &st) {
  std::string text = readAsset("mcu.json");
  for (auto _ : st) benchmark::DoNotOptimize(calc::parseMcuDb(text));
}
BENCHMARK(ParseMcuList);

void McuFinderView(benchmark::State &st) {
  auto db = *calc::parseMcuDb(readAsset("mcu.json"));
  L10n t(Lang::ru);
  calc::view::McuInputs in;
  in.maxPins = "0";
  in.minFlash = "0";
  in.minRam = "0";
  std::vector<const calc::Mcu *> cmp = {&db[0], &db[1], &db[2]};
  for (auto _ : st) benchmark::DoNotOptimize(calc::view::mcu(t, db, in, cmp));
}
BENCHMARK(McuFinderView);

void RegisterView(benchmark::State &st) {
  auto maps = *calc::parseRegMaps(readAsset("registers.json"));
  L10n t(Lang::en);
  for (auto _ : st) benchmark::DoNotOptimize(calc::view::reg(t, maps, {0, 0, 0}, "0xFFFFFFFF"));
}
BENCHMARK(RegisterView);

void Crc32Of4KiB(benchmark::State &st) {
  std::vector<uint8_t> data(4096);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31);
  const calc::CrcSpec &c = calc::crcPresets()[3];
  for (auto _ : st) benchmark::DoNotOptimize(c.compute(data));
  st.SetBytesProcessed(int64_t(st.iterations()) * 4096);
}
BENCHMARK(Crc32Of4KiB);

void TimerFinestFullSearch(benchmark::State &st) {
  // 7.3728 MHz at 0.37 Hz never lands exactly, so all 64 prescalers are tried.
  for (auto _ : st) benchmark::DoNotOptimize(calc::TimerCalc::finest(7372800, 0.37));
}
BENCHMARK(TimerFinestFullSearch);

void ClockF4Search(benchmark::State &st) {
  for (auto _ : st) benchmark::DoNotOptimize(calc::ClockCalc::plan(calc::Family::f4, 26000000, 150000000));
}
BENCHMARK(ClockF4Search);

}  // namespace
BENCHMARK_MAIN();
