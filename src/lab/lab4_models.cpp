#include "lab/lab4_models.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "board/board.h"
#include "board/periph_rs485.h"
#include "lab/enc_step.h"
#include "lab/lab_chain.h"
#include "lab/pid_bench.h"

namespace sandbox {

std::optional<Note> noteOf(double hz) {
  if (!std::isfinite(hz) || hz < 16) return std::nullopt;
  static const std::array<const char *, 12> names{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  const double x = 12 * std::log2(hz / 440) + 69;
  const int64_t n = std::llround(x);
  const int64_t pc = ((n % 12) + 12) % 12;
  const int64_t oct = (n - pc) / 12 - 1;  // floor division
  return Note{names[static_cast<size_t>(pc)], static_cast<int>(oct), (x - static_cast<double>(n)) * 100};
}

const Lab4Cfg &labCfg(const Board &board) {
  if (const auto *c = dynamic_cast<const Lab4Cfg *>(board.lab4Cfg.get())) return *c;
  static const Lab4Cfg defaults;
  return defaults;
}

const Lab4Cfg &LabCfgRef::get(const Board &board) const {
  if (board.lab4Cfg != held_ || !held_) {
    held_ = board.lab4Cfg;
    cfg_ = dynamic_cast<const Lab4Cfg *>(held_.get());
  }
  if (cfg_) return *cfg_;
  static const Lab4Cfg defaults;
  return defaults;
}

namespace lab4_models {

double Hist::at(double t) const {
  if (count == 0 || !std::isfinite(t)) return 0;
  const double x = t / spacing;
  const int64_t len = static_cast<int64_t>(data.size());
  const int64_t lo = std::max<int64_t>(0, count - len);
  if (x <= static_cast<double>(lo)) return sample(lo);
  if (x >= static_cast<double>(count - 1)) return sample(count - 1);
  const int64_t k = static_cast<int64_t>(std::floor(x));
  const double f = x - static_cast<double>(k);
  return sample(k) * (1 - f) + sample(k + 1) * f;
}

std::unique_ptr<BoardExt> lab4Ext(Board &board) {
  switch (board.stand) {
    case Stand::encStep: return std::make_unique<EncStepBench>(board);
    case Stand::pid: return std::make_unique<PidBench>(board);
    case Stand::modbus: return std::make_unique<Rs485Bus>(board);
    default: break;
  }
  if (auto e = lab5Ext(board)) return e;
  if (auto e = lab6Ext(board)) return e;
  return lab7Ext(board);
}

}  // namespace lab4_models

void registerLab4Factory() {
  static const bool done = [] {
    const BenchFactory next = benchFactory();
    // Members this chain does not fill stay as the factory before it had them.
    BenchFactory f = next;
    f.makeExt = [next](Board &board) -> std::unique_ptr<BoardExt> {
      if (auto e = lab4_models::lab4Ext(board)) return e;
      return next.makeExt ? next.makeExt(board) : nullptr;
    };
    f.makeCfg = []() -> std::shared_ptr<BenchCfg> { return std::make_shared<Lab4Cfg>(); };
    registerBenchFactory(std::move(f));
    return true;
  }();
  (void)done;
}

}  // namespace sandbox
