/*
 * Checks the text rows and picture helpers of the LED strip, LCD1602, servo and sonar stands
 * against the state of their bench models. A test prepares a session for one stand, then changes
 * it in one of three ways: it writes the bench's fields or calls its methods, sets a configuration
 * value by its path, or runs an example program. The rows are then built from the session and
 * looked up by label, in English or Russian. Rows are snapshots, so a test builds them again after
 * a change. The geometry, colour and caption helpers are called directly with plain numbers.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "board/board.h"
#include "lab/lab4_bench.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/lab5_panel.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/lab5_texts.h"
#include "sandbox/session/stand_frame.h"

using namespace sandbox;
namespace l5 = sandbox_lab5;
using sandbox_lab4::Row;

namespace {

// Returns a session for the stand, with the example's setup and the path/value pairs applied if
// given. The check is an EXPECT because gtest's ASSERT macros need a function that returns void;
// err carries the reason into the failure message.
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

// Builds the rows anew from the current configuration and bench. A vector kept from before a
// change still shows the old text.
std::vector<Row> rows(SandboxSession &s, bool ru) { return l5::Lab5Panels::lab5Body({s.lab4, *s.board, ru}); }

// Returns the first row with the label, or nullptr, which the tests also use to show that a row is
// absent. The pointer leads into the given vector: with a temporary from rows() it is good only
// until the end of that full expression.
const Row *find(const std::vector<Row> &rows, const std::string &label) {
  for (const Row &r : rows)
    if (r.label == label) return &r;
  return nullptr;
}

// The first note row, whose choices hold the LED list on the strip stand and the two text lines on
// the LCD stand.
const Row *mono(const std::vector<Row> &rows) {
  for (const Row &r : rows)
    if (r.kind == PanelKind::note) return &r;
  return nullptr;
}

// The cast is to a reference, so asking for the bench of another stand throws std::bad_cast
// instead of giving a null pointer.
template <class T>
T &dev(SandboxSession &s) {
  return dynamic_cast<T &>(*s.board->ext);
}

std::string code(const char *id) { return findExample(id)->code(false); }

}  // namespace

// ---------------- texts ----------------

TEST(Lab5Texts, StandNamesAndHintsComeFromTheLab5Texts) {
  for (Lang lang : {Lang::ru, Lang::en}) {
    const SandboxL10n t(lang);
    const SandboxLab5L10n l5(lang);
    EXPECT_EQ(t.standName(Stand::ledStrip), l5.lsName());
    EXPECT_EQ(t.standHint(Stand::ledStrip), l5.lsHint());
    EXPECT_EQ(t.standName(Stand::lcd1602), "LCD1602");
    EXPECT_EQ(t.standHint(Stand::lcd1602), l5.lcHint());
    EXPECT_EQ(t.standName(Stand::servo), l5.svName());
    EXPECT_EQ(t.standHint(Stand::sonar), l5.snHint());
    // The keypad is not a lab-5 stand, so the lookup yields an empty result.
    EXPECT_FALSE(l5.standName(Stand::keypad));
  }
  EXPECT_EQ(SandboxL10n(Lang::en).standName(Stand::sonar), "HC-SR04 range finder");
}

// ---------------- LED strip ----------------

TEST(Lab5Strip, BeforeAnyFrame) {
  auto s = stand(Stand::ledStrip);
  const auto r = rows(*s, false);
  ASSERT_TRUE(find(r, "Frames latched"));
  EXPECT_EQ(find(r, "Frames latched")->value, "0");
  EXPECT_EQ(find(r, "Frames latched")->note, "0 bits in the last");
  // With no pulse measured yet there is no minimum or maximum for either bit value, and dashes
  // take the place of the numbers.
  EXPECT_EQ(find(r, "Pulses on DIN")->value, "«0» —…—  «1» —…— µs");
  EXPECT_EQ(find(r, "Pulses on DIN")->note, "threshold 0.60, reset 50 µs");
  EXPECT_EQ(find(r, "Strip current")->value, "0.00 A");
  EXPECT_EQ(find(r, "Strip current")->role, Role::accent);
  // The misread count has a row only while the strip runs from 5 V, which is off by default.
  EXPECT_FALSE(find(r, "bits misread"));
  ASSERT_TRUE(mono(r));
  EXPECT_EQ(mono(r)->choices, (std::vector<std::string>{"1: 0/0/0", "2: 0/0/0", "3: 0/0/0", "4: 0/0/0", "5: 0/0/0",
                                                        "6: 0/0/0", "7: 0/0/0", "8: 0/0/0"}));
  EXPECT_EQ(r.back().label, SandboxLab5L10n(Lang::en).l5Model());
  for (const auto &led : dev<LedStripBench>(*s).leds) EXPECT_FALSE(l5::ledLit(led));
}

// NaN marks a bit value for which no pulse was seen. The two sides are formatted independently, so
// one can show dashes while the other shows its range; only the Russian text takes a decimal
// comma.
TEST(Lab5Strip, OneSidedWidths) {
  auto s = stand(Stand::ledStrip);
  auto &b = dev<LedStripBench>(*s);
  struct Case {
    double z0, z1, o0, o1;
    const char *en, *ru;
  } cases[] = {
      {NAN, NAN, 0.89, 0.9, "«0» —…—  «1» 0.89…0.90 µs", "«0» —…—  «1» 0,89…0,90 мкс"},
      {0.35, 0.44, NAN, NAN, "«0» 0.35…0.44  «1» —…— µs", "«0» 0,35…0,44  «1» —…— мкс"},
  };
  for (const Case &c : cases) {
    b.last0Min = c.z0, b.last0Max = c.z1, b.last1Min = c.o0, b.last1Max = c.o1;
    EXPECT_EQ(find(rows(*s, false), "Pulses on DIN")->value, c.en);
    EXPECT_EQ(find(rows(*s, true), "Импульсы на DIN")->value, c.ru);
  }
}

TEST(Lab5Strip, CurrentColourAndRussianCommas) {
  auto s = stand(Stand::ledStrip);
  auto &b = dev<LedStripBench>(*s);
  struct Case {
    StripType type;
    std::array<int, 4> led;
    const char *en, *ru, *picture;
    Role role;
  } cases[] = {
      {StripType::ws2812b, {255, 255, 255, 0}, "0.48 A", "0,48 А", "0.48 А", Role::accent},
      {StripType::sk6812rgbw, {255, 255, 255, 255}, "0.64 A", "0,64 А", "0.64 А", Role::error},
  };
  // All eight LEDs at full give 8 × 3 × 20 mA = 0.48 A with three channels and 8 × 4 × 20 mA =
  // 0.64 A with four. The limit for the error colour lies between the two. The picture's label
  // keeps the decimal point in Russian, unlike the row.
  for (const Case &c : cases) {
    s->lab4.cfg->lab5.stripType = c.type;
    b.leds.fill(c.led);
    EXPECT_EQ(find(rows(*s, false), "Strip current")->value, c.en);
    const auto ru = rows(*s, true);
    EXPECT_EQ(find(ru, "Ток ленты")->value, c.ru);
    EXPECT_EQ(find(ru, "Ток ленты")->role, c.role);
    EXPECT_EQ(l5::pictureCurrent(b.currentA(), true), c.picture);
  }
  // The RGBW strip lists four channels, at its own threshold and reset.
  const auto ru = rows(*s, true);
  // Relies on the loop's last case, which leaves the strip set to RGBW with all channels at 255.
  EXPECT_EQ(find(ru, "Импульсы на DIN")->note, "порог 0,45, сброс 80 мкс");
  EXPECT_EQ(mono(ru)->choices[2], "3: 255/255/255/255");
  // The index counts from 0 and the label from 1. The fourth channel is dropped for a
  // three-channel strip even though the array holds it, and is printed for RGBW even when it is
  // zero.
  EXPECT_EQ(l5::ledText(2, {255, 0, 40, 0}, StripType::ws2812b), "3: 255/0/40");
  EXPECT_EQ(l5::ledText(2, {255, 0, 40, 0}, StripType::sk6812rgbw), "3: 255/0/40/0");
}

TEST(Lab5Strip, SupplyAddsAndRemovesTheMisreadLineThroughTheSetPath) {
  auto s = stand(Stand::ledStrip);
  EXPECT_FALSE(find(rows(*s, false), "bits misread"));
  // An empty result means the path and the value were accepted; ASSERT stops here because the
  // checks below depend on the setting.
  ASSERT_EQ(frame::set(*s, "lab.lab5.strip5v", "true"), std::nullopt);
  const auto r = rows(*s, false);
  ASSERT_TRUE(find(r, "bits misread"));
  EXPECT_EQ(find(r, "bits misread")->value, "0");
  EXPECT_EQ(find(r, "bits misread")->role, Role::error);
  EXPECT_TRUE(find(r, "bits misread")->note.empty());
  // Chip 1 stands for strip5v on and chip 0 for off; choosing a chip writes the session's
  // configuration, while r keeps its old rows.
  EXPECT_EQ(find(r, "Supply")->chosen, 1);
  // The chip calls the same setting back.
  find(r, "Supply")->choose(0);
  EXPECT_FALSE(s->lab4.cfg->lab5.strip5v);
  EXPECT_FALSE(find(rows(*s, false), "bits misread"));
  find(rows(*s, false), "Type")->choose(2);
  EXPECT_EQ(s->lab4.cfg->lab5.stripType, StripType::sk6812wwa);
}

TEST(Lab5Strip, LedColor) {
  struct Case {
    std::array<int, 4> ch;
    StripType type;
    l5::Rgb want;
  } cases[] = {
      {{255, 0, 0, 0}, StripType::ws2812b, {255, 0, 0}},     {{0, 0, 0, 255}, StripType::sk6812rgbw, {251, 244, 225}},
      {{0, 0, 0, 0}, StripType::ws2812b, {0, 0, 0}},         {{0, 0, 0, 0}, StripType::sk6812wwa, {0, 0, 0}},
      {{0, 0, 255, 0}, StripType::sk6812wwa, {255, 158, 0}},
  };
  // The cases pin what is not plain RGB: the white channel alone gives a warm white, the third WWA
  // channel gives amber, and an LED with all channels at zero stays black instead of being lifted
  // to the minimum brightness.
  for (const Case &c : cases) EXPECT_EQ(l5::ledColor(c.ch, c.type), c.want) << c.ch[0] << "/" << c.ch[3];
  // A dim red keeps its hue and is lifted to at least 0.45 of full brightness.
  const l5::Rgb dim = l5::ledColor({10, 0, 0, 0}, StripType::ws2812b);
  EXPECT_EQ(dim.g, 0);
  EXPECT_EQ(dim.b, 0);
  // 0.45 · 255 = 114.75 rounds to 115, far above the 10 that was sent; the upper bound below makes
  // sure a dim LED is not drawn at full.
  EXPECT_GE(dim.r, std::lround(0.45 * 255));
  EXPECT_LT(dim.r, 255);
}

TEST(Lab5Strip, PictureGeometry) {
  const l5::StripGeom g = l5::stripGeom(600, 168);
  // 122 px are margins, 106 of them on the left, and eight LEDs share the rest: 478 / 8 = 59.75.
  // The radius is then the smaller of 19.12 (from the pitch) and 26.88 (from the height), and LED
  // 0 is centred at 106 + 29.875 = 135.875.
  EXPECT_DOUBLE_EQ(g.pitch, (600 - 122) / 8.0);
  EXPECT_DOUBLE_EQ(g.r, std::min(0.32 * g.pitch, 0.16 * 168));
  EXPECT_DOUBLE_EQ(g.led(0).x, 106 + 0.5 * g.pitch);
  EXPECT_DOUBLE_EQ(g.led(7).y, 84);
  EXPECT_DOUBLE_EQ(g.body.x1, 590);
  // 10 / 255 is about 0.04, below the floor of 0.15, so the floor sets the glow; a channel at 255
  // gives the full 0.35.
  EXPECT_DOUBLE_EQ(l5::glowOpacity({10, 0, 0, 0}), 0.35 * 0.15);
  EXPECT_DOUBLE_EQ(l5::glowOpacity({0, 255, 0, 0}), 0.35);
  EXPECT_EQ(l5::stripCaption(StripType::sk6812rgbw), "SK6812 RGBW · GRBW · 32");
}

// ---------------- LCD1602 ----------------

TEST(Lab5Lcd, ColdAndWarmAfterAReset) {
  auto s = stand(Stand::lcd1602);
  auto r = rows(*s, false);
  EXPECT_EQ(find(r, "Mode")->value, "8 bit, 1 line");
  EXPECT_EQ(find(r, "Mode")->note, "display off");
  EXPECT_EQ(find(r, "Commands and data accepted")->value, "0");
  EXPECT_TRUE(find(r, "Commands and data accepted")->note.empty());
  EXPECT_EQ(find(r, "AC")->value, "0x00");
  EXPECT_EQ(find(r, "AC")->note, "DDRAM");
  EXPECT_EQ(mono(r)->choices,
            std::vector<std::string>{"«" + std::string(16, ' ') + "»\n«" + std::string(16, ' ') + "»"});
  EXPECT_EQ(find(rows(*s, true), "Режим")->value, "8 бит, 1 строка");

  // Assigning the new session destroys the first one, so the rows and the bench have to be fetched
  // again from here on.
  s = stand(Stand::lcd1602, "lcd_warm_reset");
  r = rows(*s, false);
  EXPECT_EQ(find(r, "Mode")->value, "4 bit, 2 lines");
  EXPECT_EQ(find(r, "Mode")->note, "display on");
  EXPECT_EQ(find(r, "LCD power")->chosen, 1);
  EXPECT_EQ(mono(r)->choices[0], "«before MCU reset»\n«" + std::string(16, ' ') + "»");
  const l5::LcdCells cells = l5::lcdCells(dev<Lcd1602Bench>(*s), s->board->time);
  // The text kept from before the reset fills all 16 columns, so the top left cell must hold the
  // glyph of its first letter, 'b'.
  EXPECT_EQ(cells[0][0], dev<Lcd1602Bench>(*s).rows('b'));
}

TEST(Lab5Lcd, LostNibblesAndTheAddressCounter) {
  auto s = stand(Stand::lcd1602);
  auto &d = dev<Lcd1602Bench>(*s);
  struct Case {
    int ac;
    bool cg;
    int64_t lost;
    const char *value, *where, *lostNote;
  } cases[] = {{0x40, false, 0, "0x40", "DDRAM", ""},
               {0x08, true, 1, "0x08", "CGRAM", "nibbles lost: 1"},
               {0x4D, false, 3, "0x4D", "DDRAM", "nibbles lost: 3"}};
  // Sets the bench fields directly, with no strobes. The counter is shown in hex, cgMode only
  // changes which memory the note names, and a loss count of zero leaves the note empty.
  for (const Case &c : cases) {
    d.ac = c.ac, d.cgMode = c.cg, d.lost = c.lost;
    const auto r = rows(*s, false);
    EXPECT_EQ(find(r, "AC")->value, c.value);
    EXPECT_EQ(find(r, "AC")->note, c.where);
    EXPECT_EQ(find(r, "Commands and data accepted")->note, c.lostNote);
  }
}

TEST(Lab5Lcd, ContrastDisplayOffAndCodes) {
  auto s = stand(Stand::lcd1602);
  auto &d = dev<Lcd1602Bench>(*s);
  EXPECT_EQ(l5::lcdShade(0.20), l5::LcdShade::blank);
  EXPECT_EQ(l5::lcdShade(0.55), l5::LcdShade::normal);
  EXPECT_EQ(l5::lcdShade(0.90), l5::LcdShade::dark);
  // The display has to be on, or the section would show spaces whatever the RAM holds.
  d.fourBit = d.twoLines = d.displayOn = true;
  d.ddram.fill(' ');
  // One printable letter, a code outside the font, a user character, its repeat eight codes later,
  // and 127, which the text shows as a dot.
  const int codes[] = {'A', 200, 3, 11, 127};
  for (int j = 0; j < 5; ++j) d.ddram[size_t(j)] = codes[j];
  // A user character takes eight CGRAM bytes, so character 3 occupies bytes 24 to 31. The values 1
  // to 8 differ, which would reveal rows out of order.
  for (int k = 0; k < 8; ++k) d.cgram[size_t(3 * 8 + k)] = k + 1;
  // A low contrast only blanks the picture: the section still reads the characters.
  ASSERT_EQ(frame::set(*s, "lab.lab5.lcdContrast", "0.2"), std::nullopt);
  auto r = rows(*s, false);
  EXPECT_EQ(find(r, "Contrast")->value, "20 %");
  // substr counts UTF-8 bytes: 2 for the opening quote, 1 for 'A', 4 × 2 for the dots and 1 for
  // the space make 12.
  EXPECT_EQ(mono(r)->choices[0].substr(0, 12), "«A···· ");
  l5::LcdCells cells = l5::lcdCells(d, 0);
  EXPECT_EQ(cells[0][0], d.rows('A'));
  EXPECT_EQ(cells[0][1], (std::array<int, 8>{31, 17, 21, 21, 21, 17, 31, 0}));
  EXPECT_EQ(cells[0][2], (std::array<int, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(cells[0][3], cells[0][2]);  // 11 repeats 3
  // Display off: spaces in the section and a blank glass, although the RAM holds text.
  d.displayOn = false;
  r = rows(*s, false);
  EXPECT_EQ(mono(r)->choices[0], "«" + std::string(16, ' ') + "»\n«" + std::string(16, ' ') + "»");
  cells = l5::lcdCells(d, 0);
  for (const auto &row : cells)
    for (const auto &cell : row) EXPECT_EQ(cell, (std::array<int, 8>{}));
}

TEST(Lab5Lcd, CursorAndColours) {
  auto s = stand(Stand::lcd1602);
  auto &d = dev<Lcd1602Bench>(*s);
  d.displayOn = d.twoLines = true;
  d.ddram.fill(' ');
  // The second line starts at address 0x40, so 0x42 is row 1, column 2, the cell checked below.
  // twoLines must be set for that row to exist.
  d.ac = 0x42;
  d.blinkOn = true;
  EXPECT_EQ(l5::lcdCells(d, 0)[1][2][0], 31);          // a lit block for 400 ms
  // 28,800,000 ticks at 72 MHz are 400 ms, the first moment of the dark half.
  EXPECT_EQ(l5::lcdCells(d, 28'800'000)[1][2][0], 0);  // then dark for 400 ms
  d.blinkOn = false;
  d.cursorOn = true;
  // The cursor without blinking is an underline: only the eighth dot row is lit, and 31 sets all
  // five columns.
  EXPECT_EQ(l5::lcdCells(d, 0)[1][2], (std::array<int, 8>{0, 0, 0, 0, 0, 0, 0, 31}));
  const l5::LcdColors green = l5::lcdColors(false), blue = l5::lcdColors(true);
  EXPECT_EQ(green.glass, 0xFF9CCB3Bu);
  EXPECT_EQ(blue.lit, 0xFFF2F6FFu);
  // 8 % of the way from the glass to the lit colour.
  EXPECT_EQ(green.unlit, 0xFF92BE38u);
  const l5::LcdGeom g = l5::lcdGeom(600, 204);
  // A dot must fit both ways: 16 cells of 6 dots across give 5.375, two lines of 9 dots down give
  // about 7.25, and the smaller wins. The sixth and ninth dots are the gaps between characters.
  EXPECT_DOUBLE_EQ(g.e, std::min(0.86 * 600 / 16 / 6, 0.64 * 204 / 2 / 9));
  EXPECT_DOUBLE_EQ(g.pixel(0, 0, 0, 0).x, 0.07 * 600 + (g.cw - 5 * g.e) / 2);
}

// ---------------- servo ----------------

TEST(Lab5Servo, WithoutSignalAfterAReset) {
  auto s = stand(Stand::servo);
  const auto r = rows(*s, false);
  EXPECT_EQ(find(r, "Pulse")->value, "—");
  EXPECT_EQ(find(r, "Period")->value, "—");
  EXPECT_TRUE(find(r, "Period")->note.empty());
  // The shaft rests at 90° after a reset, so the angle has a value even though pulse and period do
  // not.
  EXPECT_EQ(find(r, "Angle")->value, "90°");
  EXPECT_EQ(find(r, "Angle")->note, "no signal — the shaft is free");
  EXPECT_EQ(find(r, "Current")->value, "0.01 A");
}

TEST(Lab5Servo, CentredByTheExample) {
  auto s = stand(Stand::servo, "sv_center");
  frame::run(*s, code("sv_center"), 400);
  const auto r = rows(*s, false);
  EXPECT_EQ(find(r, "Pulse")->value, "1500 µs");
  EXPECT_EQ(find(r, "Period")->value, "20.00 ms");
  // The frequency is derived from the period: 1000 / 20 ms = 50 Hz.
  EXPECT_EQ(find(r, "Period")->note, "50.0 Hz");
  EXPECT_EQ(find(r, "Angle")->value, "90°");
  EXPECT_EQ(find(r, "Angle")->note, "set 90°");
  EXPECT_EQ(find(rows(*s, true), "Период")->value, "20,00 мс");
}

TEST(Lab5Servo, StopAndJitter) {
  auto s = stand(Stand::servo);
  auto &b = dev<ServoBench>(*s);
  struct Case {
    double pulse, period;
    bool stop, bad;
    double angle;
    const char *periodNote, *angleNote, *current;
    Role periodRole, angleRole, currentRole;
  } cases[] = {
      {2600, 20, true, false, 180, "50.0 Hz", "at the stop", "0.65 A", Role::accent, Role::error, Role::error},
      {500, 1, false, true, 90, "1000.0 Hz", "jitters", "0.30 A", Role::error, Role::error, Role::accent},
  };
  for (const Case &c : cases) {
    // Without a signal the rows would show dashes and the free shaft note, hiding the states under
    // test.
    b.hasSignal = true;
    b.pulseUs = c.pulse, b.periodMs = c.period, b.stop = c.stop, b.periodBad = c.bad;
    // Target and angle are equal so that the current comes from the stop or the jitter, not from a
    // shaft on the move.
    b.angle = b.target = c.angle;
    const auto r = rows(*s, false);
    EXPECT_EQ(find(r, "Period")->note, c.periodNote);
    EXPECT_EQ(find(r, "Period")->role, c.periodRole);
    EXPECT_EQ(find(r, "Angle")->note, c.angleNote);
    EXPECT_EQ(find(r, "Angle")->role, c.angleRole);
    EXPECT_EQ(find(r, "Current")->value, c.current);
    EXPECT_EQ(find(r, "Current")->role, c.currentRole);
  }
  // The picture prints one decimal and a point, where the panel row prints two decimals and, in
  // Russian, a comma.
  EXPECT_EQ(l5::picturePeriod(1, true), "1.0 мс");
}

TEST(Lab5Servo, TrendKeepsTheLast1200) {
  auto s = stand(Stand::servo);
  auto &b = dev<ServoBench>(*s);
  for (size_t n : {size_t(0), size_t(1), size_t(1000), size_t(3000)}) {
    b.samples.clear();
    // The different moduli tell the two series apart. With 3000 samples the last angle is 2999 %
    // 170 = 109; keeping the first 1200 instead of the last would end at 1199 % 170 = 9.
    for (size_t i = 0; i < n; ++i) b.samples.push_back({int64_t(i), double(i % 180), double(i % 170), 1500, 0});
    const auto r = rows(*s, false);
    const Row *plot = nullptr;
    for (const Row &x : r)
      if (x.kind == PanelKind::plot) plot = &x;
    // The plot row with its two series is there even with no samples.
    ASSERT_TRUE(plot);
    ASSERT_EQ(plot->series.size(), 2u);
    EXPECT_EQ(plot->series[0].size(), std::min<size_t>(n, 1200));
    EXPECT_EQ(plot->legend, (std::vector<std::string>{"set", "Angle"}));
    EXPECT_EQ(plot->lo, 0.0);
    EXPECT_EQ(plot->hi, 180.0);
    // back() on an empty vector is undefined, so the last value is compared only when samples
    // exist.
    if (n) {
      EXPECT_EQ(plot->series[1].back(), double((n - 1) % 170));
    }
  }
}

TEST(Lab5Servo, PictureGeometry) {
  const l5::ServoGeom g = l5::servoGeom(600, 300);
  EXPECT_DOUBLE_EQ(g.o.x, 300);
  EXPECT_DOUBLE_EQ(g.o.y, 222);
  EXPECT_DOUBLE_EQ(g.r, 150);
  struct Case {
    double deg, x, y;
  } cases[] = {{0, -1, 0}, {90, 0, -1}, {180, 1, 0}};
  // Screen y grows downwards, so 90° points up at y = −1, with 0° to the left and 180° to the
  // right. The tolerance absorbs the rounding of sine and cosine.
  for (const Case &c : cases) {
    EXPECT_NEAR(l5::servoDir(c.deg).x, c.x, 1e-12);
    EXPECT_NEAR(l5::servoDir(c.deg).y, c.y, 1e-12);
  }
}

// ---------------- sonar ----------------

TEST(Lab5Sonar, SpeedEchoAndDistance) {
  auto s = stand(Stand::sonar);
  struct Case {
    double cm, airC;
    bool soft;
    const char *speed, *echo, *note;
  } cases[] = {
      {50, 20, false, "343.4 m/s", "2912 µs", "= 2·50 cm / v"},
      {50, -20, false, "319.2 m/s", "3133 µs", "= 2·50 cm / v"},
      {420, 20, false, "343.4 m/s", "no echo — 38 ms", ""},
      {100, 20, true, "343.4 m/s", "no echo — 38 ms", ""},
  };
  // All three settings are written for each case because the cases share one session. At 20 °C
  // sound travels 343.42 m/s, so 2 · 0.5 m takes 2912 µs. A target beyond 4 m and the noEcho
  // setting both lead to the 38 ms timeout text, without the formula note.
  for (const Case &c : cases) {
    ASSERT_EQ(frame::set(*s, "lab.lab5.sonarCm", std::to_string(c.cm)), std::nullopt);
    ASSERT_EQ(frame::set(*s, "lab.lab5.airC", std::to_string(c.airC)), std::nullopt);
    ASSERT_EQ(frame::set(*s, "lab.lab5.noEcho", c.soft ? "true" : "false"), std::nullopt);
    const auto r = rows(*s, false);
    EXPECT_EQ(find(r, "Speed of sound")->value, c.speed);
    EXPECT_EQ(find(r, "Echo")->value, c.echo);
    EXPECT_EQ(find(r, "Echo")->note, c.note);
  }
  EXPECT_EQ(find(rows(*s, true), "Скорость звука")->value, "343,4 м/с");
  EXPECT_EQ(l5::distanceText(420, false), "420 cm — beyond 4 m");
  // 400 cm is still within range; the limit itself is not marked as beyond 4 m.
  EXPECT_EQ(l5::distanceText(400, true), "400 см");
  const l5::SonarGeom g = l5::sonarGeom(600, 216);
  EXPECT_DOUBLE_EQ(g.m, 90);
  // The target is placed on a scale of 2 to 450 cm and clamped at both ends: 1 cm is drawn at 2
  // cm, 900 cm at the right edge.
  EXPECT_DOUBLE_EQ(l5::targetX(g, 1), g.x0 + (g.x1 - g.x0) * 2 / 450);
  EXPECT_DOUBLE_EQ(l5::targetX(g, 900), g.x1);
  EXPECT_DOUBLE_EQ(l5::sonarGeom(200, 72).m, 56);
}

TEST(Lab5Sonar, StuckLineOnlyWithTheClone) {
  for (bool clone : {false, true}) {
    // At 420 cm nothing comes back. An ordinary sensor ends its echo after the timeout, while the
    // clone holds ECHO high, which adds a second row with the same label.
    auto s = stand(Stand::sonar, "sr_poll",
                   {{"lab.lab5.sonarCm", "420"}, {"lab.lab5.cloneStuck", clone ? "true" : "false"}});
    frame::run(*s, code("sr_poll"), 200);
    const auto r = rows(*s, false);
    int echoLines = 0;
    for (const Row &x : r) echoLines += x.label == "Echo";
    EXPECT_EQ(echoLines, clone ? 2 : 1);
    if (clone) {
      // The stuck line comes second to last, just before the model note; find() would return the
      // first Echo row instead.
      EXPECT_EQ(r[r.size() - 2].value, "ECHO stuck at \"1\"");
      EXPECT_EQ(r[r.size() - 2].role, Role::error);
    }
  }
}

TEST(Lab5Sonar, PingsBeforeAndAfterAShortTrig) {
  auto s = stand(Stand::sonar);
  auto &b = dev<SonarBench>(*s);
  EXPECT_EQ(find(rows(*s, false), "Pings")->value, "0");
  EXPECT_TRUE(find(rows(*s, false), "Pings")->note.empty());
  b.trig(0, true);
  // 72 ticks make a microsecond, so 360 ticks are 5 µs, under the 10 µs a ping needs, while the
  // 720 ticks used below are exactly enough.
  b.trig(360, false);  // 5 µs: no ping
  EXPECT_EQ(find(rows(*s, false), "Pings")->value, "0");
  EXPECT_TRUE(find(rows(*s, false), "Pings")->note.empty());
  // 7,200,000 ticks are 100 ms.
  b.trig(7'200'000, true);
  b.trig(7'200'000 + 720, false);  // 10 µs
  EXPECT_EQ(find(rows(*s, false), "Pings")->value, "1");
  EXPECT_EQ(find(rows(*s, false), "Pings")->note, "last TRIG 10.0 µs");
  b.trig(14'400'000, true);
  b.trig(14'400'000 + 360, false);
  EXPECT_EQ(find(rows(*s, false), "Pings")->value, "1");
  // The short pulse leaves the count at 1 but replaces the shown width: the note gives the last
  // TRIG, not the last one that pinged.
  EXPECT_EQ(find(rows(*s, true), "Посылок")->note, "последний TRIG 5,0 мкс");
  // Ping arcs for 20 ms after the echo's end, none before the first.
  EXPECT_FALSE(l5::pingArcs(0, kNever));
  EXPECT_TRUE(l5::pingArcs(1000, 1000 + 5));
  // 20 ms are 1,440,000 ticks, and the end is exclusive: the arcs show one tick before it and are
  // gone at it.
  EXPECT_TRUE(l5::pingArcs(1000 + 1'439'999, 1000));
  EXPECT_FALSE(l5::pingArcs(1000 + 1'440'000, 1000));
}

TEST(Lab5Panel, FourSectionsEndInTheModelNote) {
  for (Stand st : {Stand::ledStrip, Stand::lcd1602, Stand::servo, Stand::sonar}) {
    auto s = stand(st);
    const auto items = frame::panel(*s, true);
    ASSERT_GT(items.size(), 3u);
    EXPECT_EQ(items[0].label, SandboxL10n(Lang::ru).standName(st));
    bool note = false;
    // The note is accepted at any position in the whole panel, whereas the stand's name must be
    // the first item.
    for (const auto &p : items) note |= p.label == SandboxLab5L10n(Lang::ru).l5Model();
    EXPECT_TRUE(note) << static_cast<int>(st);
  }
}
