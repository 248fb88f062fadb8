/*
 * Picks the device model for a stand by asking each lab in turn, and puts that choice in front of
 * the bench factory already registered.
 */
#include "lab/lab_chain.h"

#include "board/board.h"
#include "board/periph_rs485.h"
#include "lab/enc_step.h"
#include "lab/pid_bench.h"

namespace sandbox {

namespace lab4_models {

std::unique_ptr<BoardExt> lab4Ext(Board &board) {
  switch (board.stand) {
    case Stand::encStep: return std::make_unique<EncStepBench>(board);
    case Stand::pid: return std::make_unique<PidBench>(board);
    case Stand::modbus: return std::make_unique<Rs485Bus>(board);
    default: break;
  }
  // The first non-null answer wins, so a stand must be served by one lab only.
  if (auto e = lab5Ext(board)) return e;
  if (auto e = lab6Ext(board)) return e;
  return lab7Ext(board);
}

}  // namespace lab4_models

void registerLab4Factory() {
  static const bool done = [] {
    // The earlier factory is kept by value inside the new one, so stands unknown here still reach
    // it after it is replaced. The static flag prevents the chain from wrapping itself again.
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
