// The lab-5 stands' device models and the bench setups of their examples.
#include "board/board.h"
#include "lab/lab_chain.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"

namespace sandbox {

// Null for a stand of another lab is the signal for lab4Ext to ask the next lab, so the default
// branch must stay null. Each model keeps working on the board passed here.
std::unique_ptr<BoardExt> lab5Ext(Board &board) {
  switch (board.stand) {
    case Stand::ledStrip: return std::make_unique<LedStripBench>(board);
    case Stand::lcd1602: return std::make_unique<Lcd1602Bench>(board);
    case Stand::servo: return std::make_unique<ServoBench>(board);
    case Stand::sonar: return std::make_unique<SonarBench>(board);
    default: return nullptr;
  }
}

namespace {

// Every setup first restores all lab 4..7 defaults, then sets what its example needs.
Lab4Setup setup(std::function<void(Lab5Cfg &)> change, std::vector<std::string> watch) {
  // The change is moved into the stored function and so lives as long as the static table; it can
  // be applied again each time the example is chosen.
  return {[change = std::move(change)](Lab4Cfg &c) {
            c.defaults();
            // Setups built with {} carry an empty function, which would throw if called.
            if (change) change(c.lab5);
          },
          std::move(watch)};
}

}  // namespace

// An entry with {} twice still has an effect: preset finds it, restores the defaults and empties
// the watch list. The watched names must match globals of the example's program, or their lines
// show a dash. An id that lab4Setups already has is ignored when the tables are merged.
const Lab4SetupMap &lab5Setups() {
  static const Lab4SetupMap map = [] {
    Lab4SetupMap m;
    m.emplace("ws_rainbow", setup({}, {"frame"}));
    m.emplace("ws_chase", setup({}, {"pos"}));
    m.emplace("ws_rgbw", setup([](Lab5Cfg &c) { c.stripType = StripType::sk6812rgbw; }, {"w"}));
    m.emplace("ws_wwa", setup([](Lab5Cfg &c) { c.stripType = StripType::sk6812wwa; }, {"k"}));
    m.emplace("ws_fast", setup({}, {}));
    m.emplace("ws_gap", setup({}, {}));
    m.emplace("ws_bitbang", setup({}, {}));
    m.emplace("ws_rgb_order", setup({}, {}));
    m.emplace("ws_5v", setup([](Lab5Cfg &c) { c.strip5v = true; }, {"frame"}));
    m.emplace("lcd_hello", setup({}, {}));
    m.emplace("lcd_counter", setup({}, {"count"}));
    m.emplace("lcd_cgram", setup({}, {}));
    m.emplace("lcd_scroll", setup({}, {"steps"}));
    m.emplace("lcd_no_clear_wait", setup({}, {}));
    m.emplace("lcd_no_power_wait", setup({}, {}));
    // Makes the LCD model's reset start in 4-bit mode with text already on the screen, as after a
    // restart of the MCU alone.
    m.emplace("lcd_warm_reset", setup([](Lab5Cfg &c) { c.lcdWarm = true; }, {}));
    m.emplace("sv_center", setup({}, {"pulse"}));
    m.emplace("sv_sweep", setup({}, {"pulse"}));
    m.emplace("sv_bitbang", setup({}, {"pulse"}));
    m.emplace("sv_1khz", setup({}, {}));
    m.emplace("sv_range", setup({}, {"pulse"}));
    m.emplace("sr_poll", setup({}, {"us", "cm"}));
    m.emplace("sr_capture", setup([](Lab5Cfg &c) { c.sonarCm = 120; }, {"us", "cm"}));
    // Sound travels at about 325 m/s at -10 °C against 343 m/s at 20 °C, so a distance computed
    // with the 20 °C speed comes out about 5% too long: 100 cm reads as roughly 105. Both the raw
    // and the corrected value are watched.
    m.emplace("sr_temp", setup(
                             [](Lab5Cfg &c) {
                               c.sonarCm = 100;
                               c.airC = -10;
                             },
                             {"us", "mm_raw", "mm"}));
    m.emplace("sr_trig_short", setup({}, {"us"}));
    // Sets the distance and the stuck flag together; both return to their defaults when another
    // setup of these labs is applied.
    m.emplace("sr_no_timeout", setup(
                                   [](Lab5Cfg &c) {
                                     c.sonarCm = 450;
                                     c.cloneStuck = true;
                                   },
                                   {"n", "cm"}));
    return m;
  }();
  return map;
}

}  // namespace sandbox
