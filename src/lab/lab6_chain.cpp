// The lab-6 stands' device models and the bench setups of their examples.
#include "board/board.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab_chain.h"
#include "lab/mpu6050.h"

namespace sandbox {

// Asked after lab 5 and before lab 7. The default branch must return null, or the lab-7 stands
// would never be reached.
std::unique_ptr<BoardExt> lab6Ext(Board &board) {
  switch (board.stand) {
    case Stand::keypad: return std::make_unique<KeypadBench>(board);
    case Stand::dht22: return std::make_unique<Dht22Bench>(board);
    case Stand::mpu6050: return std::make_unique<Mpu6050Bench>(board);
    case Stand::buzzer: return std::make_unique<BuzzerBench>(board);
    default: return nullptr;
  }
}

namespace {

// Every setup first restores all lab 4..7 defaults, then sets what its example needs.
Lab4Setup setup(std::function<void(Lab6Cfg &)> change, std::vector<std::string> watch) {
  return {[change = std::move(change)](Lab4Cfg &c) {
            c.defaults();
            // Only the lab-6 part of the tree is handed to the change, although the defaults above
            // restore the settings of all these labs.
            if (change) change(c.lab6);
          },
          std::move(watch)};
}

// Turns a key script into a setup. In each entry the first number is the press time, the second
// the key index and the third how long it is held.
Lab4Setup keys(std::vector<Lab6Key> script, std::vector<std::string> watch) {
  // The script is copied, not moved, into the settings, so the setup can be applied again and
  // still holds its keys.
  return setup([script = std::move(script)](Lab6Cfg &c) { c.keyScript = script; }, std::move(watch));
}

// Six keys held 150 ms each: 1, 5, 9, D, *, 0.
const std::vector<Lab6Key> kScanScript = {{400, 0, 150},  {800, 5, 150},  {1200, 10, 150},
                                          {1600, 15, 150}, {2000, 12, 150}, {2400, 13, 150}};

}  // namespace

// Must not be called while another file's globals are being initialised, because kScanScript might
// not be built yet. The ids are reached through preset's second lookup, so one that also appears
// in lab4Setups would be hidden by that table.
const Lab4SetupMap &lab6Setups() {
  static const Lab4SetupMap map = [] {
    Lab4SetupMap m;
    m.emplace("kp_scan", keys(kScanScript, {"count"}));
    m.emplace("kp_nodebounce", keys(kScanScript, {"count"}));
    m.emplace("kp_nodelay", keys(kScanScript, {"count"}));
    // Key indices run row by row, four to a row. Keys 0, 1 and 4 are three corners of a rectangle,
    // the layout in which a matrix without diodes also reports the fourth corner, key 5.
    m.emplace("kp_ghost", keys({{400, 0, 0}, {900, 1, 0}, {1400, 4, 0}}, {"seen"}));
    // Keys 0 and 4 are in the same column of neighbouring rows, so with both pressed the two row
    // lines are joined through that column.
    m.emplace("kp_pushpull", keys({{400, 0, 0}, {900, 4, 0}}, {"seen"}));
    // Types two entries on the keypad, 1 2 3 # and then 2 5 8 0 #. Presses within an entry start
    // 300 ms apart and last 120 ms, which leaves a 180 ms gap between them.
    m.emplace("kp_lock", keys({{400, 0, 120},
                               {700, 1, 120},
                               {1000, 2, 120},
                               {1300, 14, 120},
                               {1800, 1, 120},
                               {2100, 5, 120},
                               {2400, 9, 120},
                               {2700, 13, 120},
                               {3000, 14, 120}},
                              {"len", "opened"}));
    m.emplace("bz_tone", setup({}, {}));
    m.emplace("bz_scale", setup({}, {"i"}));
    m.emplace("bz_melody", setup({}, {"i"}));
    m.emplace("bz_siren", setup({}, {"f"}));
    m.emplace("bz_quiet", setup({}, {}));
    m.emplace("bz_ultra", setup({}, {}));
    m.emplace("bz_active", setup([](Lab6Cfg &c) { c.buzzType = BuzzType::active; }, {}));
    m.emplace("dht_read", setup({}, {"hum", "temp", "err"}));
    m.emplace("dht_tim", setup({}, {"hum", "temp", "err"}));
    m.emplace("dht_short", setup({}, {"err"}));
    m.emplace("dht_thresh", setup({}, {"err"}));
    // A negative value is needed to exercise the sign: a DHT22 sends it as the top bit over the
    // magnitude, not as two's complement, so -12.3 travels as 0x807B, that is 123 with bit 15 set.
    m.emplace("dht_sign", setup([](Lab6Cfg &c) { c.temp = -12.3; }, {"temp"}));
    // The temperature step is timed to fall while the program is running, so the watched value has
    // something to follow.
    m.emplace("dht_fast", setup(
                              [](Lab6Cfg &c) {
                                c.tempStepAt = 2.2;
                                c.tempStep = 30;
                              },
                              {"temp"}));
    m.emplace("mpu_whoami", setup({}, {"who", "pwr"}));
    // Different angles of opposite sign make swapped axes or a wrong sign visible in the watched
    // values.
    m.emplace("mpu_accel", setup(
                               [](Lab6Cfg &c) {
                                 c.roll = 20;
                                 c.pitch = -10;
                               },
                               {"roll", "pitch"}));
    m.emplace("mpu_sleep", setup([](Lab6Cfg &c) { c.roll = 20; }, {"ax", "az"}));
    m.emplace("mpu_gyro", setup({}, {"raw_md", "cal_md"}));
    m.emplace("mpu_range", setup([](Lab6Cfg &c) { c.yawRate = 90; }, {"yaw_md"}));
    m.emplace("mpu_bytes", setup([](Lab6Cfg &c) { c.vibIdx = 1; }, {"ax", "jumps"}));
    m.emplace("mpu_comp", setup(
                              [](Lab6Cfg &c) {
                                c.roll = 30;
                                c.vibIdx = 2;
                              },
                              {"acc_md", "comp_md"}));
    return m;
  }();
  return map;
}

}  // namespace sandbox
