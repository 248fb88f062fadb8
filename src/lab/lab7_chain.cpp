// The lab-7 stands' device models and the bench setups of their examples.
#include "board/board.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/lab_chain.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"

namespace sandbox {

// The last lab asked by lab4Ext. Null from here means that no lab model serves the stand, and the
// factory registered earlier gets its turn.
std::unique_ptr<BoardExt> lab7Ext(Board &board) {
  switch (board.stand) {
    case Stand::tm1637: return std::make_unique<Tm1637Bench>(board);
    case Stand::max7219: return std::make_unique<Max7219Bench>(board);
    case Stand::hx711: return std::make_unique<Hx711Bench>(board);
    case Stand::irNec: return std::make_unique<IrNecBench>(board);
    default: return nullptr;
  }
}

namespace {

// Every setup first restores all lab 4..7 defaults, then sets what its example needs.
Lab4Setup setup(std::function<void(Lab7Cfg &)> change, std::vector<std::string> watch) {
  return {[change = std::move(change)](Lab4Cfg &c) {
            c.defaults();
            // The change sees only the lab-7 settings and runs after the full restore, so it can
            // rely on default values for whatever it leaves alone.
            if (change) change(c.lab7);
          },
          std::move(watch)};
}

// Six single presses: CH-, 1, 2, 3, +, PLAY.
const std::vector<IrPress> kDecodeScript = {{300, 0, 0},   {600, 12, 0},  {900, 13, 0},
                                            {1200, 14, 0}, {1500, 7, 0}, {1800, 5, 0}};

// Shared by hx_scale and hx_sign, so both examples see the same load change during the run.
void massStep(Lab7Cfg &c) {
  c.gramsStepAt = 2;
  c.gramsStep = 500;
}

}  // namespace

// Merged into lab4Setups with emplace, so an id already taken by lab 4 or lab 5 keeps its earlier
// entry. Ids must therefore be unique across these tables.
const Lab4SetupMap &lab7Setups() {
  static const Lab4SetupMap map = [] {
    Lab4SetupMap m;
    m.emplace("tm_count", setup({}, {"n"}));
    m.emplace("tm_clock", setup({}, {"mins", "sec"}));
    m.emplace("tm_fast", setup({}, {"acks"}));
    m.emplace("tm_msb", setup({}, {"acks"}));
    m.emplace("mx_smile", setup({}, {"frame"}));
    m.emplace("mx_scroll", setup([](Lab7Cfg &c) { c.cascade = true; }, {"pos"}));
    m.emplace("mx_scanlimit", setup({}, {}));
    m.emplace("mx_nobsy", setup({}, {}));
    m.emplace("hx_raw", setup({}, {"raw"}));
    m.emplace("hx_scale", setup(massStep, {"tare", "g10"}));
    m.emplace("hx_sign", setup(massStep, {"tare", "g10"}));
    m.emplace("hx_sleep", setup({}, {"raw"}));
    // The script is read from the global and copied when the setup is applied, not when this table
    // is built.
    m.emplace("ir_decode", setup([](Lab7Cfg &c) { c.irScript = kDecodeScript; }, {"frames"}));
    // The first press is held: it starts at 300 and lasts 700, so it ends at 1000, well before the
    // second press at 1300.
    m.emplace("ir_hold", setup([](Lab7Cfg &c) { c.irScript = {{300, 7, 700}, {1300, 6, 0}}; }, {"vol"}));
    m.emplace("ir_psc", setup([](Lab7Cfg &c) { c.irScript = kDecodeScript; }, {"frames"}));
    m.emplace("ir_edge", setup([](Lab7Cfg &c) { c.irScript = kDecodeScript; }, {"frames"}));
    return m;
  }();
  return map;
}

}  // namespace sandbox
