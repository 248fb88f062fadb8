/*
 * Checks the panels of the keypad, DHT22, MPU6050 and buzzer stands, together with the small
 * functions that decode, scale and format their values. A test usually prepares a session with
 * stand, advances board time with runFor or frame::run, builds the entries with body and picks
 * them out by label, trace or index. Some tests skip the run and write the bench device's fields
 * instead. Labels are in the language handed to body, so a lookup must use the same language.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "board/board.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab4_bench.h"
#include "lab/mpu6050.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/lab6_panel.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;
namespace l6 = sandbox_lab6;

namespace {

// The sets are pairs of a settings path and its value as text, such as "lab.lab6.roll" with "0".
// They go in with the options, so they are in place before the first run.
std::unique_ptr<SandboxSession> stand(Stand s, std::optional<std::string> example = std::nullopt,
                                      std::vector<std::pair<std::string, std::string>> sets = {}) {
  frame::Options o;
  o.stand = s;
  o.example = std::move(example);
  o.sets = std::move(sets);
  std::string err;
  auto session = frame::prepare(o, err);
  EXPECT_TRUE(session) << err;
  return session;
}

// Runs the example's own program (or none) up to board time `ms`.
void runFor(SandboxSession &s, int64_t ms, std::vector<frame::Act> acts = {}) {
  // Without an example the program stays empty and the board runs on its own, which is how the
  // idle state of a stand is tested.
  std::optional<std::string> code;
  if (s.exampleId) code = findExample(*s.exampleId)->code(true);
  frame::run(s, code, ms, std::move(acts));
}

// Returns a new snapshot by value, so it has to be called again after a run or a change of the
// bench.
std::vector<l6::Entry> body(SandboxSession &s, bool ru) {
  s.lab4.before(*s.board);
  return l6::lab6Body(sandbox_lab4::Ctx{s.lab4, *s.board, ru});
}

// Skips entries that carry a key grid or a trace, so only text rows can match. The result points
// into the given vector: keep that vector in a variable if the row is used in more than one
// statement.
const sandbox_lab4::Row *find(const std::vector<l6::Entry> &es, const std::string &label) {
  for (const l6::Entry &e : es)
    if (!e.keys && !e.trace && e.row.label == label) return &e.row;
  return nullptr;
}

// Returns the first trace, or null when the panel has none, as before the first DHT22 exchange.
const l6::Trace *traceOf(const std::vector<l6::Entry> &es) {
  for (const l6::Entry &e : es)
    if (e.trace) return &*e.trace;
  return nullptr;
}

// Gives the stand's own bench device. Casting to a reference throws std::bad_cast on a wrong type,
// so a mix-up of stands ends the test at once and not with a null pointer later.
template <class T>
T &dev(SandboxSession &s) {
  return dynamic_cast<T &>(*s.board->ext);
}

}  // namespace

// ---------------- keypad ----------------

TEST(Lab6Keypad, WithoutAProgramRowsFloatAndColumnsFloat) {
  auto s = stand(Stand::keypad);
  runFor(*s, 20);
  auto es = body(*s, false);
  // After reset the STM32F1 port pins are floating inputs. Rows that nothing drives show Z, and
  // columns without a pull-up have no defined level and show ~.
  EXPECT_EQ(find(es, "Rows PB12–15")->value, "Z Z Z Z");
  EXPECT_EQ(find(es, "Columns PA0–3")->value, "~ ~ ~ ~");
  EXPECT_EQ(es.size(), 10u);  // no ghost line
  // Entry 1 is the key grid, and the tests below read its sixteen keys by index through this
  // position.
  ASSERT_TRUE(es[1].keys);
}

TEST(Lab6Keypad, ColumnsReadHighOnceTheProgramPullsThemUp) {
  auto s = stand(Stand::keypad, "kp_scan");
  runFor(*s, 200);
  // With pull-ups on and no key down, the columns read 1.
  EXPECT_EQ(find(body(*s, true), "Столбцы PA0–3")->value, "1 1 1 1");
}

TEST(Lab6Keypad, TapLongPressAndRelease) {
  auto s = stand(Stand::keypad);
  auto &d = dev<KeypadBench>(*s);
  const auto press = [&](int key, bool longPress) { l6::tapKey(s->lab4, *s->board, s->scope, key, longPress, {}); };
  // A long press toggles the latch, and a latched key stays down until the next long press.
  press(3, true);  // latched
  ASSERT_TRUE(d.latched[3] && d.down[3]);
  press(3, false);  // a tap on a latched key does nothing
  frame::run(*s, std::nullopt, 300);
  EXPECT_TRUE(d.latched[3] && d.down[3]);
  press(7, false);  // a tap, then a long press cancels its release
  press(7, true);
  // The time given is an absolute board time, so this run goes from 300 to 600 ms. A release still
  // pending from the tap would show here as key 7 going up.
  frame::run(*s, std::nullopt, 600);
  EXPECT_TRUE(d.down[7] && d.latched[7]);
  press(7, true);  // a second long press releases
  frame::run(*s, std::nullopt, 620);
  EXPECT_FALSE(d.down[7]);
  const auto es = body(*s, false);
  EXPECT_TRUE((*es[1].keys)[3].latched && (*es[1].keys)[3].pressed);
  EXPECT_FALSE((*es[1].keys)[7].pressed);
}

TEST(Lab6Keypad, CornerGhostWithAndWithoutDiodes) {
  struct Case {
    bool diodes;
    size_t entries;
  } cases[] = {{false, 11}, {true, 10}};
  for (const Case &c : cases) {
    auto s = stand(Stand::keypad, std::nullopt, {{"lab.lab6.diodes", c.diodes ? "true" : "false"}});
    // Keys 0, 1 and 4 are three corners of a rectangle in a grid four keys wide, and key 5 is the
    // fourth. Without diodes row 1 reaches column 1 through key 4, column 0, key 0, row 0 and key
    // 1, so key 5 seems pressed. Diodes block the backward step through key 0. Long presses are
    // used because all three keys must be down together.
    for (int k : {0, 1, 4}) l6::tapKey(s->lab4, *s->board, s->scope, k, true, {});
    frame::run(*s, std::nullopt, 50);
    const auto es = body(*s, false);
    // The ghost line is one entry on top of the usual ten.
    EXPECT_EQ(es.size(), c.entries) << c.diodes;
    EXPECT_EQ((*es[1].keys)[5].ghost, !c.diodes);
    const auto *ghost = find(es, "Ghost press (the scan sees it, nobody pressed it)");
    EXPECT_EQ(ghost != nullptr, !c.diodes);
    if (ghost) {
      EXPECT_EQ(ghost->value, "5");
      EXPECT_EQ(ghost->role, Role::error);
    }
  }
}

TEST(Lab6Keypad, StatisticsTurnRedWithTheFirstShort) {
  auto s = stand(Stand::keypad);
  auto &d = dev<KeypadBench>(*s);
  EXPECT_EQ(find(body(*s, false), "Presses / bounce / shorts")->role, Role::accent);
  // The counter is set by hand, so the colour rule is tested without producing a real short
  // between outputs.
  d.shorts = 1;
  // The rows are kept in a variable here, since stats points into them and is read in two
  // statements.
  const auto rows = body(*s, false);
  const auto *stats = find(rows, "Presses / bounce / shorts");
  EXPECT_EQ(stats->role, Role::error);
  EXPECT_EQ(stats->value, "0 / 0 / 1");
}

TEST(Lab6Keypad, ScriptedKeysShowAndCount) {
  // Items read as press time in ms, key index and hold time in ms, where a hold of 0 keeps the key
  // down. Key 6 goes down at 100 and stays; key 9 goes down at 150 and is released at 250. So both
  // are down at 200 ms, and only key 6 at 400 ms.
  auto s = stand(Stand::keypad, std::nullopt, {{"lab.lab6.keyScript", "100:6:0,150:9:100"}});
  frame::run(*s, std::nullopt, 200);
  auto es = body(*s, false);
  EXPECT_TRUE((*es[1].keys)[6].pressed);
  EXPECT_TRUE((*es[1].keys)[9].pressed);
  frame::run(*s, std::nullopt, 400);  // board time, not a further span
  es = body(*s, false);
  EXPECT_TRUE((*es[1].keys)[6].pressed);
  EXPECT_FALSE((*es[1].keys)[9].pressed);
  // Presses are counted, not keys held, so key 9 still counts after its release.
  EXPECT_EQ(dev<KeypadBench>(*s).presses, 2);
}

TEST(Lab6Keypad, GhostExampleMarksItsGhostInThePanelDump) {
  auto s = stand(Stand::keypad, "kp_ghost");
  runFor(*s, 3000);
  bool ghost = false;
  // In the dump a ghost is a row whose note is a question mark and the key, here "?5".
  for (const PanelItem &p : frame::panel(*s, true)) ghost |= p.kind == PanelKind::row && p.note == "?5";
  EXPECT_TRUE(ghost);
}

// ---------------- DHT22 ----------------

TEST(Lab6Dht, DecodingAndChecksum) {
  // The first two bytes are humidity in tenths: 0x03E8 = 1000 gives 100.0 %. The next two are
  // temperature, with the top bit as the sign: 0x807B is −123 tenths, or −12.3. The last byte is
  // the low byte of the sum of the other four: 02 + 26 + 80 + 7B = 0x123, so 0x23. A wrong sum
  // still decodes, but an incomplete frame does not.
  struct Case {
    std::vector<int> bytes;
    bool ok;
    std::optional<double> hum, temp;
  } cases[] = {
      {{0x03, 0xE8, 0x00, 0xE7, 0xD2}, true, 100.0, 23.1},
      {{0x02, 0x26, 0x80, 0x7B, 0x23}, true, 55.0, -12.3},  // sign and magnitude
      {{0x02, 0x26, 0x80, 0x7B, 0x24}, false, 55.0, -12.3},
      {{0x02, 0x26, 0x80, 0x7B}, false, std::nullopt, std::nullopt},
      {{}, false, std::nullopt, std::nullopt},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(l6::dhtChecksumOk(c.bytes), c.ok);
    const auto v = l6::dhtDecode(c.bytes);
    // An empty hum in the table means that no decoding is expected, so this check covers both
    // outcomes.
    ASSERT_EQ(v.has_value(), c.hum.has_value());
    if (v) {
      EXPECT_DOUBLE_EQ(v->humidity, *c.hum);
      EXPECT_DOUBLE_EQ(v->temp, *c.temp);
    }
  }
  EXPECT_EQ(l6::hexBytes({0x03, 0xE8, 0x00, 0xE7, 0xD2}), "03 E8 00 E7 D2");
  EXPECT_EQ(l6::hexBytes({}), "—");
}

TEST(Lab6Dht, BeforeAStartNothingIsShown) {
  auto s = stand(Stand::dht22);
  const auto es = body(*s, false);
  EXPECT_EQ(find(es, "MCU start")->value, "—");
  EXPECT_EQ(find(es, "Since the last poll")->value, "—");
  EXPECT_EQ(find(es, "Frame")->value, "—");
  EXPECT_EQ(find(es, "Frame")->note, "");
  // The row is left out altogether, unlike the rows above, which stay and show a dash.
  EXPECT_FALSE(find(es, "Decoded"));
  EXPECT_FALSE(traceOf(es));
  EXPECT_TRUE(find(es, "no exchange yet"));
}

TEST(Lab6Dht, ShortStartFastPollsAndAGoodFrame) {
  {
    auto s = stand(Stand::dht22, "dht_short");
    runFor(*s, 4000);
    const auto es = body(*s, true);
    EXPECT_EQ(find(es, "Старт МК")->value, "0,50 мс");
    EXPECT_EQ(find(es, "Старт МК")->role, Role::error);
    EXPECT_EQ(find(es, "Ответов / без ответа / старых")->role, Role::error);
    const auto &d = dev<Dht22Bench>(*s);
    ASSERT_TRUE(traceOf(es));
    // Without a reply there is no frame end to measure from, so the trace stops a fixed 36'000
    // ticks after the start pulse, 500 µs at 72 MHz.
    EXPECT_EQ(traceOf(es)->to, d.startEnd + 36'000);
  }
  {
    auto s = stand(Stand::dht22, "dht_fast");
    runFor(*s, 5000);
    const auto &d = dev<Dht22Bench>(*s);
    const auto es = body(*s, false);
    const auto *counts = find(es, "Answers / no answer / stale");
    // The frame counter includes the replies to polls that came too soon, so the good answers are
    // frames minus fastPolls. The stale ones are listed separately.
    EXPECT_EQ(counts->value, std::to_string(d.frames - d.fastPolls) + " / " + std::to_string(d.badStarts) + " / " +
                                 std::to_string(d.fastPolls));
    EXPECT_GT(d.fastPolls, 0);
    EXPECT_EQ(find(es, "Since the last poll")->role, Role::error);
    EXPECT_EQ(find(es, "Decoded")->note, "a stale reading");
  }
  {
    auto s = stand(Stand::dht22, "dht_read");
    runFor(*s, 5000);
    const auto es = body(*s, true);
    EXPECT_EQ(find(es, "Кадр")->note, "сумма верна");
    EXPECT_EQ(find(es, "Расшифровка")->value, "55,0 %  23,4 °C");
    ASSERT_TRUE(traceOf(es));
    // With a reply the trace runs to 14'400 ticks past its end, 200 µs at 72 MHz, so the line is
    // seen returning to idle.
    EXPECT_EQ(traceOf(es)->to, dev<Dht22Bench>(*s).replyEnd + 14'400);
  }
}

// The reader with PA1 as a push-pull output (nibble 0x3): the sensor answers, but the
// output holds the line high, so the panel shows the exchange failed and a flat line.
TEST(Lab6Dht, PushPullReaderShowsTheExchangeFailed) {
  auto s = stand(Stand::dht22);
  std::string code = findExample("dht_read")->code(false);
  // The high nibble of this value configures PA1 in CRL: 7 is an open-drain output, 3 a push-pull
  // one. If the example's text changes, the search fails here and not as a puzzling panel result.
  const size_t at = code.find("| 0x70u;");
  ASSERT_NE(at, std::string::npos);
  code.replace(at, 8, "| 0x30u;");
  frame::run(*s, code, 3000);
  const auto &d = dev<Dht22Bench>(*s);
  // The sensor did reply, so the red rows below come from the line being held and not from a bad
  // start pulse.
  ASSERT_GE(d.frames, 1);
  EXPECT_TRUE(s->board->shown.count("dht-pp"));
  const auto es = body(*s, false);
  EXPECT_EQ(find(es, "Answers / no answer / stale")->role, Role::error);
  EXPECT_EQ(find(es, "Frame")->role, Role::error);
  EXPECT_EQ(find(es, "Frame")->note,
            "never reached the MCU: PA1 is push-pull \"1\", the sensor could not pull the line low");
  EXPECT_EQ(find(es, "Decoded")->role, Role::error);
  const l6::Trace *tr = traceOf(es);
  ASSERT_TRUE(tr);
  // A step of 36 ticks is half a microsecond at 72 MHz, far shorter than a pulse of the DHT22
  // protocol, so a low the sensor managed to produce would not slip between two samples.
  for (int64_t t = d.startEnd; t < d.replyEnd; t += 36) EXPECT_TRUE(tr->level(t)) << t - d.startEnd;
}

// A late listener: PA1 stays push-pull "1" for 60 µs after the release, then turns input
// and reads the whole frame. Only the response's first low met the output; the line fell
// at the pin, so the exchange is not failed, and the hint says what was wrong.
TEST(Lab6Dht, LateListenerDecodesTheFrame) {
  auto s = stand(Stand::dht22);
  std::string code = findExample("dht_read")->code(false);
  // The lambda returns nothing because ASSERT_NE needs a void function, and a failure leaves only
  // the lambda.
  auto replace = [&code](const std::string &what, const std::string &with) {
    const size_t at = code.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    code.replace(at, what.size(), with);
  };
  replace("| 0x70u;", "| 0x30u;");
  // PA1 has to become an output again before each start pulse, because the last edit leaves it as
  // an input. Otherwise the second poll could not pull the line low.
  replace("    GPIOA->BSRR = GPIO_BSRR_BR1; ",
          "    GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x30u;\n    GPIOA->BSRR = GPIO_BSRR_BR1; ");
  // Holds the line high for 60 · 72 cycles, 60 µs at 72 MHz, then switches PA1 to a floating input
  // with nibble 4. The difference of unsigned counter values stays right when CYCCNT wraps.
  replace("    GPIOA->BSRR = GPIO_BSRR_BS1;\n    if (hold_us(1, 100) < 0) return -1;",
          "    GPIOA->BSRR = GPIO_BSRR_BS1;\n    uint32_t r0 = DWT->CYCCNT;\n    while (DWT->CYCCNT - r0 < 60 * 72) {}\n"
          "    GPIOA->CRL = (GPIOA->CRL & ~0xF0u) | 0x40u;\n    if (hold_us(1, 100) < 0) return -1;");
  frame::run(*s, code, 3000);
  const auto &d = dev<Dht22Bench>(*s);
  ASSERT_GE(d.frames, 1);
  // The program's own error variable shows that it accepted the frame, independently of what the
  // panel says.
  EXPECT_EQ(s->machine->global("err"), std::optional<int64_t>(0));
  // Some lows met the output, yet the answer is not counted as lost. These are separate
  // conditions: the first brings up the hint, the second would turn the rows red.
  EXPECT_GT(d.heldLows(), 0);
  EXPECT_FALSE(d.answerLost());
  EXPECT_TRUE(s->board->shown.count("dht-pp"));
  const auto es = body(*s, false);
  EXPECT_EQ(find(es, "Answers / no answer / stale")->role, Role::accent);
  EXPECT_EQ(find(es, "Frame")->role, Role::accent);
  EXPECT_EQ(find(es, "Frame")->note, "checksum ok");
  EXPECT_EQ(find(es, "Decoded")->role, Role::accent);
}

// ---------------- MPU6050 ----------------

TEST(Lab6Mpu, ScaleTables) {
  struct Case {
    int accel, gyro;
    int g;
    double lsbG;
    int dps;
    double lsbDps;
  } cases[] = {{0, 0, 2, 16384, 250, 131},     {0x08, 0x18, 4, 8192, 2000, 16.4},
               {0x10, 0x08, 8, 4096, 500, 65.5}, {0x18, 0x10, 16, 2048, 1000, 32.8},
               {0xE7, 0xE7, 2, 16384, 250, 131}};  // only bits 4–3 count
  for (const Case &c : cases) {
    const auto s = l6::mpuScale(c.accel, c.gyro);
    EXPECT_EQ(s.accelG, c.g);
    EXPECT_DOUBLE_EQ(s.lsbPerG, c.lsbG);
    EXPECT_EQ(s.gyroDps, c.dps);
    EXPECT_DOUBLE_EQ(s.lsbPerDps, c.lsbDps);
  }
  std::array<int, 14> sample{};
  // The sample holds seven big-endian words, and word 3 is bytes 6 and 7, the temperature. 0xF0B0
  // is 61616, minus 65536 gives −3920, and −3920 / 340 + 36.53 is 25.0 °C.
  sample[6] = 0xF0;
  sample[7] = 0xB0;  // −3920
  EXPECT_EQ(l6::mpuValue(sample, 3), -3920);
  EXPECT_NEAR(l6::mpuTempC(-3920), 25.0, 0.05);
}

TEST(Lab6Mpu, AfterResetAsleepThenAwakeAndLevel) {
  {
    auto s = stand(Stand::mpu6050);
    const auto es = body(*s, true);
    const auto *pwr = find(es, "PWR_MGMT_1");
    // The reset value 0x40 is the sleep bit. The data registers then hold zeros, so the
    // temperature row shows only the offset of its formula, 36.53, rounded to 36.5.
    EXPECT_EQ(pwr->value, "0x40");
    EXPECT_EQ(pwr->role, Role::error);
    EXPECT_EQ(pwr->note, "сон");
    EXPECT_EQ(find(es, "Ускорение, g")->value, "0,000 0,000 0,000");
    EXPECT_EQ(find(es, "Скорость, °/с")->value, "0,00 0,00 0,00");
    EXPECT_EQ(find(es, "Температура")->value, "36,5 °C");
    EXPECT_EQ(find(es, "Температура")->note, "(0 / 340 + 36,53)");
    EXPECT_EQ(find(es, "Диапазоны")->note, "16384 LSB/g, 131,0 LSB/(°/с)");
  }
  // A level pose puts gravity wholly on the Z axis, so word 2 should be close to 16384, which is 1
  // g at the ±2 g range. The tolerance leaves room for small deviations.
  auto s = stand(Stand::mpu6050, "mpu_accel", {{"lab.lab6.roll", "0"}, {"lab.lab6.pitch", "0"}});
  runFor(*s, 1000);
  const auto es = body(*s, false);
  EXPECT_EQ(find(es, "PWR_MGMT_1")->note, "running");
  EXPECT_EQ(find(es, "Temperature")->value, "25.0 °C");
  EXPECT_EQ(find(es, "Temperature")->note, "(-3920 / 340 + 36.53)");
  const auto &d = dev<Mpu6050Bench>(*s);
  EXPECT_NEAR(l6::mpuValue(d.data, 2) / 16384.0, 1.0, 0.02);
}

TEST(Lab6Mpu, HeadingWrapsBeforeRounding) {
  struct Case {
    double yaw;
    const char *level;
  } cases[] = {{-30, "330"}, {359.6, "360"}, {0, "0"}, {725, "5"}};
  for (const Case &c : cases) EXPECT_EQ(l6::yawWrapped(c.yaw), c.level) << c.yaw;
  auto s = stand(Stand::mpu6050);
  dev<Mpu6050Bench>(*s).yaw = -30;
  // The pose row shows the angle as it was set, without wrapping.
  EXPECT_EQ(find(body(*s, false), "Bench pose")->value, "0.0° 0.0° -30°");
}

TEST(Lab6Mpu, BubbleAndProjection) {
  struct Case {
    double roll, pitch, x, y;
  } cases[] = {{0, 0, 420, 90}, {0, 90, 454, 90}, {90, 0, 420, 124}, {0, -90, 386, 90}};
  for (const Case &c : cases) {
    const auto [x, y] = l6::bubbleAt(c.roll, c.pitch);
    EXPECT_NEAR(x, c.x, 1e-9);
    EXPECT_NEAR(y, c.y, 1e-9);
  }
  // Both tilts together must stay on the dial too. Moving each axis on its own would put the
  // bubble at 34·√2, about 48, in the corners of this sweep.
  for (double r = -90; r <= 90; r += 15)
    for (double p = -90; p <= 90; p += 15) {
      const auto [x, y] = l6::bubbleAt(r, p);
      EXPECT_LE(std::hypot(x - 420, y - 90), 34 + 1e-9);
    }
  // The origin stays at (250, 105) whatever the angles, since rotation is about that point.
  const auto o = l6::project(0, 0, 0, 10, 20, 30);
  EXPECT_DOUBLE_EQ(o.first, 250);
  EXPECT_DOUBLE_EQ(o.second, 105);
  // X is drawn at full length along the screen, while a unit of Y moves the point by −0.45 and
  // −0.35. So Y = 10 lands at (245.5, 101.5).
  const auto px = l6::project(100, 0, 0, 0, 0, 0), py = l6::project(0, 10, 0, 0, 0, 0);
  EXPECT_NEAR(px.first, 350, 1e-9);
  EXPECT_NEAR(px.second, 105, 1e-9);
  EXPECT_NEAR(py.first, 245.5, 1e-9);
  EXPECT_NEAR(py.second, 101.5, 1e-9);
  const auto yawed = l6::project(100, 0, 0, 0, 0, 90);  // X turns into Y
  EXPECT_NEAR(yawed.first, 250 - 45, 1e-9);
  EXPECT_NEAR(yawed.second, 105 - 35, 1e-9);
}

// ---------------- buzzer ----------------

TEST(Lab6Buzzer, TextRules) {
  // From 1000 Hz the decimal is dropped; below that one decimal is kept, even for a whole number.
  EXPECT_EQ(l6::hzText(1000, true), "1000");
  EXPECT_EQ(l6::hzText(999.5, true), "999,5");
  EXPECT_EQ(l6::hzText(440, false), "440.0");
  struct Case {
    double cents;
    // Small negative values that round to zero must read "+0" and not a minus zero. The minus is
    // the typographic sign, not the ASCII hyphen, so a comparison with "-1" would fail.
    const char *want;
  } cases[] = {{0.4, "+0"}, {-0.4, "+0"}, {-0.6, "−1"}, {21.3, "+21"}, {-49.5, "−50"}};
  for (const Case &c : cases) EXPECT_EQ(l6::centsText(c.cents), c.want) << c.cents;
  EXPECT_EQ(l6::noteName(440), "A4");
  EXPECT_EQ(l6::noteName(10), "?");
}

TEST(Lab6Buzzer, WithoutAProgram) {
  auto s = stand(Stand::buzzer);
  runFor(*s, 50);
  const auto es = body(*s, true);
  EXPECT_EQ(find(es, "Сигнал на PA8")->value, "—");
  EXPECT_EQ(find(es, "Частота и скважность")->value, "уровень 0");
  EXPECT_EQ(find(es, "Звук")->value, "тишина");
  EXPECT_EQ(find(es, "Звук")->role, Role::error);
  EXPECT_EQ(find(es, "Громкость")->value, "0 %");
  EXPECT_EQ(find(es, "Громкость")->note, "");
  EXPECT_FALSE(find(es, "Нота"));
  // The trace is there even without a signal: a 3 ms window of a plain logic level.
  ASSERT_TRUE(traceOf(es));
  EXPECT_EQ(traceOf(es)->label, "3,00 мс");
  EXPECT_FALSE(traceOf(es)->analog);
  EXPECT_TRUE(find(es, "нот ещё не было"));
}

TEST(Lab6Buzzer, ThousandHertzInRussian) {
  auto s = stand(Stand::buzzer, "bz_tone");
  runFor(*s, 500);
  const auto es = body(*s, true);
  EXPECT_EQ(find(es, "Частота и скважность")->value, "1000 Гц · 50,0 %");
  EXPECT_EQ(find(es, "Звук")->value, "1000 Гц");
  EXPECT_EQ(find(es, "Нота")->value, "B5");
  // The nearest note is B5 at 987.77 Hz, and 1200 · log2(1000 / 987.77) is 21.3 cents.
  EXPECT_EQ(find(es, "Нота")->note, "+21 цент");
  EXPECT_EQ(find(es, "Громкость")->value, "100 %");
  EXPECT_EQ(find(es, "Громкость")->note, "0,0 дБ");
  ASSERT_TRUE(traceOf(es));
  EXPECT_EQ(traceOf(es)->label, "3,00 мс");
  EXPECT_TRUE(traceOf(es)->analog);
}

TEST(Lab6Buzzer, LoudnessOfSmallDuties) {
  struct Case {
    double duty;
    const char *text;
    Role role;
  } cases[] = {{0.05, "16 %", Role::error}, {0.10, "31 %", Role::error}, {0.13, "40 %", Role::error},
               {0.14, "43 %", Role::accent}};
  auto s = stand(Stand::buzzer);
  auto &d = dev<BuzzerBench>(*s);
  for (const Case &c : cases) {
    d.freq = d.soundHz = 1000;
    d.duty = c.duty;
    d.loudness = std::sin(std::numbers::pi * c.duty);
    // Builds the rows directly and not through body, which would call before first, so the fields
    // are read just as they were set above.
    const auto es = l6::buzzer(sandbox_lab4::Ctx{s->lab4, *s->board, false});
    EXPECT_EQ(find(es, "Loudness")->value, c.text) << c.duty;
    EXPECT_EQ(find(es, "Loudness")->role, c.role) << c.duty;
  }
}

TEST(Lab6Buzzer, UltrasoundOnBothKindsAndTheActiveBuzzerHeldHigh) {
  {
    auto s = stand(Stand::buzzer, "bz_ultra");
    runFor(*s, 300);
    EXPECT_EQ(find(body(*s, false), "Sound")->value, "inaudible (> 20 kHz)");
  }
  {
    auto s = stand(Stand::buzzer, "bz_ultra", {{"lab.lab6.buzzType", "active"}});
    runFor(*s, 300);
    // An active buzzer has its own oscillator, so it sounds at 2400 Hz although the drive itself
    // is beyond hearing.
    EXPECT_EQ(find(body(*s, false), "Sound")->value, "2400 Hz");
  }
  auto s = stand(Stand::buzzer, "bz_active", {{"lab.lab6.buzzType", "active"}});
  runFor(*s, 100);
  const auto es = body(*s, false);
  EXPECT_EQ(find(es, "Note")->value, "D7");
  // D7 is 2349.3 Hz, and 2400 Hz lies 37 cents above it.
  EXPECT_EQ(find(es, "Note")->note, "+37 cents");
  EXPECT_EQ(find(es, "Loudness")->value, "100 %");
  EXPECT_FALSE(traceOf(es)->analog);
}

TEST(Lab6Buzzer, KeepsTheLastFourteenNotesAndTwoThousandSamples) {
  auto s = stand(Stand::buzzer);
  auto &d = dev<BuzzerBench>(*s);
  // Twenty notes rise by semitones from A4, with 100 to 119 as their second number. Keeping
  // fourteen leaves i = 6 to 19, so the list starts at 106 and ends 19 semitones above A4, on E6.
  for (int i = 0; i < 20; ++i) d.notes.push_back({i * 72'000LL, 440.0 * std::pow(2.0, i / 12.0), 100 + i});
  // Only the oldest thousand samples are zero. A first plotted value of 440 therefore shows that
  // the cut was made at the old end.
  for (int i = 0; i < 3000; ++i) d.samples.push_back({i < 1000 ? 0.0 : 440.0});
  const auto es = l6::buzzer(sandbox_lab4::Ctx{s->lab4, *s->board, false});
  const sandbox_lab4::Row *notes = nullptr, *plot = nullptr;
  // These two rows are found by kind, as the test does not depend on their labels.
  for (const auto &e : es) {
    if (e.row.kind == PanelKind::note) notes = &e.row;
    if (e.row.kind == PanelKind::plot) plot = &e.row;
  }
  ASSERT_TRUE(notes && plot);
  ASSERT_EQ(notes->choices.size(), 14u);
  EXPECT_EQ(notes->choices.front(), l6::noteName(440.0 * std::pow(2.0, 6 / 12.0)) + " 106");
  EXPECT_EQ(notes->choices.back(), "E6 119");
  ASSERT_EQ(plot->series[0].size(), 2000u);
  EXPECT_EQ(plot->series[0].front(), 440.0);
}

TEST(Lab6Stands, NamesAndHintsComeFromTheLab6Texts) {
  const frame::Options o;
  auto s = stand(Stand::mpu6050);
  const auto items = frame::panel(*s, false);
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].label, "MPU6050");
  EXPECT_EQ(SandboxL10n(Lang::en).standName(Stand::keypad), "4×4 keypad");
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the rest of the hint free to change.
  EXPECT_EQ(SandboxL10n(Lang::ru).standHint(Stand::buzzer).rfind("Пьезозуммер на PA8", 0), 0u);
}
