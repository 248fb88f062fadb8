/*
 * Checks the text, colours and row set of the panel for the I²C, OLED and ADC stands. The first
 * tests call the formatting and statistics functions with plain numbers. The later ones prepare a
 * session, write peripheral registers, device fields or terminal text directly, and build the rows
 * again to see how value, note and role follow. Rows are a snapshot, so a change to the session
 * shows only in a list built after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "board/periph_spi.h"
#include "board/periph_terminal.h"
#include "lab/lab3_adc.h"
#include "sandbox/panels/lab3_panel.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox_lab3 {
namespace {

using sandbox::PanelKind;
using sandbox::Role;
using sandbox::SandboxSession;
using sandbox::Stand;

// Non-finite input becomes a dash, and Russian text takes a decimal comma. The prefix has to
// follow the rounded value: 999.6 at three digits rounds to 1000, which must read "1 kHz" and not
// "1000 Hz".
TEST(Lab3Format, SiAndNum) {
  struct Case {
    const char *unit;
    bool ru;
    double x;
    int digits;
    const char *want;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {"V", false, nan, 3, "—"},
      {"V", false, INFINITY, 3, "—"},
      {"V", false, 0, 3, "0 pV"},
      {"Hz", false, 120.4e3, 3, "120 kHz"},
      {"s", false, 0.00125, 3, "1.25 ms"},
      {"Ф", true, 2.2e-9, 3, "2,2 нФ"},
      {"Ω", false, 4700, 2, "4.7 kΩ"},
      {"Ом", true, 4700, 2, "4,7 кОм"},
      {"V", false, 0.0005, 3, "500 µV"},
      {"Hz", false, 999.6, 3, "1 kHz"},
      {"Ω", false, 100, 2, "100 Ω"},
      {"Hz", false, 5, 3, "5 Hz"},
      {"s", false, -2.5e-6, 3, "-2.5 µs"},
      {"Hz", false, 36e6, 3, "36 MHz"},
  };
  for (const Case &c : cases) EXPECT_EQ(si(c.unit, c.ru, c.x, c.digits), c.want) << c.x;
  EXPECT_EQ(num(2, false, 1.65), "1.65");
  EXPECT_EQ(num(2, true, 1.65), "1,65");
  // A half rounds away from zero here. The usual printf rounding of 2.5 to no decimals would give
  // "2".
  EXPECT_EQ(num(0, false, 2.5), "3");
}

TEST(Lab3Format, ColumnColours) {
  EXPECT_EQ(colColor(0, false), 0xFF757575u);
  EXPECT_EQ(colColor(1, true), 0xFF4FC3F7u);
  EXPECT_EQ(colColor(5, false), 0xFFD84315u);
}

TEST(Lab3Adc, EffectiveBitsAndStatisticsText) {
  // For σ = 2 LSB the result is 12 − log2(2·√12) = 12 − 2.79, shown as 9.2. For σ = 0.2 the same
  // formula gives about 12.5 and for zero it has no finite value, so both are held at the
  // converter's 12 bits.
  EXPECT_EQ(num(1, false, sandbox::enobOf(2)), "9.2");
  EXPECT_EQ(num(1, false, sandbox::enobOf(0.2)), "12.0");
  EXPECT_EQ(num(1, false, sandbox::enobOf(0)), "12.0");
  // Two LSB of a 3.3 V, 12-bit range are about 1.61 mV.
  EXPECT_EQ(statsText(false, 2048.04, 2), "2048.0 · σ 2.00 LSB (1.61 mV) · ENOB 9.2");
  EXPECT_EQ(statsText(true, 2048.04, 2), "2048,0 · σ 2,00 LSB (1,61 мВ) · ENOB 9,2");
}

TEST(Lab3Adc, HistogramBins) {
  // All values one whole number: nine bins, four each side.
  auto h = sandbox::histBins(std::vector<double>(5, 100), std::vector<double>(3, 100));
  ASSERT_TRUE(h);
  // With a spread of zero the range is still widened to 96…104, one bin for each code, so 100 sits
  // in the middle bin, index 4.
  EXPECT_EQ(h->bins, 9);
  EXPECT_DOUBLE_EQ(h->lo, 96);
  EXPECT_DOUBLE_EQ(h->hi, 104);
  // Bins hold shares and not counts: five raw values and three averaged ones both give 1.0, which
  // lets columns of different length be compared.
  EXPECT_DOUBLE_EQ(h->raw[4], 1.0);
  EXPECT_DOUBLE_EQ(h->col2[4], 1.0);
  EXPECT_DOUBLE_EQ(h->top, 1.0);
  // Fewer than two raw codes draw nothing; a wide spread is capped at 120 bins.
  EXPECT_FALSE(sandbox::histBins({5}, {}));
  // The second column holds a value far outside the code range, and it must be counted in the last
  // bin. Converting a double of that size to an integer type is undefined in C++, so a bin index
  // has to be limited before the conversion.
  auto wide = sandbox::histBins({0, 4095}, {1e300});
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->bins, 120);
  EXPECT_DOUBLE_EQ(wide->raw.front() + wide->raw.back(), 1.0);
  EXPECT_DOUBLE_EQ(wide->col2.back(), 1.0);
}

TEST(Lab3Adc, PlotRanges) {
  // Codes within 12 of each other: the picture spans exactly 16 around their middle.
  auto [lo, hi] = sandbox::samplePlotRange({2040, 2046, 2052});
  EXPECT_DOUBLE_EQ(lo, 2038);
  EXPECT_DOUBLE_EQ(hi, 2054);
  // A spread of 100 is wider than that minimum, so the range is the data with 2 codes added at
  // both ends.
  auto [a, b] = sandbox::samplePlotRange({2000, 2100});
  EXPECT_DOUBLE_EQ(a, 1998);
  EXPECT_DOUBLE_EQ(b, 2102);
  // The range is taken over both series together: 10 to 12, widened to 8 around the middle 11.
  auto [p, q] = sandbox::plotRange({{10, 11}, {12}});
  EXPECT_DOUBLE_EQ(p, 7);
  EXPECT_DOUBLE_EQ(q, 15);
}

std::vector<Row> rowsOf(SandboxSession &s, bool ru = false) { return panelRows(s, ru); }

// Returns the first row with this label, or null if there is none. The pointer leads into the
// given vector, so it is valid only as long as that vector lives and is not reassigned.
const Row *find(const std::vector<Row> &rows, std::string_view label) {
  for (const Row &r : rows)
    if (r.item.label == label) return &r;
  return nullptr;
}

TEST(Lab3Panel, CourseLinks) {
  // Whole vectors are compared, so the order of the links counts as well as their content. Without
  // an example the stand still has links of its own.
  EXPECT_EQ(sectionLabels(std::string("i2c_temp"), Stand::i2c),
            (std::vector<std::string>{"17.2", "17.4", "17.1", "17.6", "17.8"}));
  EXPECT_EQ(sectionLabels(std::nullopt, Stand::oled), (std::vector<std::string>{"18.3", "18.8", "22а.3"}));
  EXPECT_EQ(sectionLabels(std::string("adc_smp"), Stand::adc),
            (std::vector<std::string>{"180.1", "180.3", "14.2", "14а.6", "81.4", "165.8"}));
}

TEST(Lab3Panel, RiseAgainstItsLimit) {
  struct Case {
    int pull, cap;
    bool fast;
    const char *rise;
    Role role;
  };
  // The 30–70 % rise of an RC edge is ln(0.7/0.3)·R·C, about 0.847·R·C. With 10 kΩ, 424 ns means
  // 50 pF and 3.39 µs means 400 pF; with 4.7 kΩ and 50 pF it is 199 ns. The same edge can pass in
  // standard mode and fail in fast mode. Without a pull-up the line does not rise at all, hence ∞.
  const Case cases[] = {
      {3, 2, true, "3.39 µs", Role::error},
      {2, 0, false, "199 ns", Role::accent},
      {2, 0, true, "199 ns", Role::accent},
      {3, 0, true, "424 ns", Role::error},
      {0, 0, false, "∞", Role::error},
  };
  for (const Case &c : cases) {
    SandboxSession s(nullptr);
    s.prepareStand(Stand::i2c);
    s.lab3.i2c->pullIdx = c.pull;
    s.lab3.i2c->capIdx = c.cap;
    // Bit 15 of CCR selects fast mode, and with it the 300 ns limit in place of 1 µs. The low bits
    // only need to hold some divider.
    dynamic_cast<sandbox::I2cPeriph *>(s.board->periph(sandbox::Periph::i2c))->ccr = (c.fast ? 0x8000 : 0) | 30;
    auto rows = rowsOf(s);
    const Row *rise = find(rows, "Edge 30–70 %");
    ASSERT_TRUE(rise);
    EXPECT_EQ(rise->item.value, c.rise);
    EXPECT_EQ(rise->item.role, c.role);
    EXPECT_EQ(rise->item.note, c.fast ? "limit 300 ns" : "limit 1 µs");
    const Row *bus = find(rows, "On the bus");
    ASSERT_TRUE(bus);
    // No program has run, so there is no measured rate, whatever the resistor is.
    EXPECT_EQ(bus->item.value, "—");
    EXPECT_EQ(bus->item.note.empty(), c.pull == 0);
    EXPECT_EQ(find(rows, "τ = R·C")->item.value == "∞", c.pull == 0);
  }
}

TEST(Lab3Panel, FreshI2cBoard) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::i2c);
  auto rows = rowsOf(s);
  EXPECT_EQ(find(rows, "Rate from CCR")->item.value, "—");
  EXPECT_EQ(find(rows, "Bytes / NACKs")->item.value, "0 / 0");
  EXPECT_EQ(find(rows, "EEPROM 0x10…0x17")->item.value, "FF FF FF FF FF FF FF FF");
  const Row *pull = find(rows, "Pull-up R");
  ASSERT_TRUE(pull);
  EXPECT_EQ(pull->item.choices, (std::vector<std::string>{"none", "1 kΩ", "4.7 kΩ", "10 kΩ"}));
  EXPECT_EQ(pull->item.chosen, 2);
  EXPECT_EQ(pull->item.path, "i2c.pullIdx");
  // The title comes first and the links last, an order other checks lean on when they take a row
  // by its index.
  EXPECT_EQ(rows.front().item.kind, PanelKind::title);
  EXPECT_EQ(rows.front().item.label, "I²C on the scope");
  EXPECT_EQ(rows.back().item.kind, PanelKind::links);
}

TEST(Lab3Panel, OledStates) {
  struct Case {
    bool reset, on, pump;
    const char *state;
    Role role;
  };
  // Causes are reported in order: the first case has display and pump on, yet the missing reset
  // pulse is what the row names. A display that is off likewise hides the state of the pump.
  const Case cases[] = {
      {false, true, true, "waiting for a RES pulse", Role::error},
      {true, false, false, "off", Role::error},
      {true, true, false, "charge pump off", Role::error},
      {true, true, true, "on", Role::accent},
  };
  for (const Case &c : cases) {
    SandboxSession s(nullptr);
    s.prepareStand(Stand::oled);
    auto *o = dynamic_cast<sandbox::OledDevice *>(s.board->periph(sandbox::Periph::oled));
    o->resetSeen = c.reset;
    o->displayOn = c.on;
    o->pumpOn = c.pump;
    // Four set bits in one byte are four lit pixels out of 128 × 64 = 8192. The count comes from
    // the display memory, so it is the same in the cases where nothing is visible.
    o->ram[0] = 0x0F;
    auto rows = rowsOf(s);
    EXPECT_EQ(find(rows, "State")->item.value, c.state);
    EXPECT_EQ(find(rows, "State")->item.role, c.role);
    EXPECT_EQ(find(rows, "Contrast")->item.value, "0x7F");
    EXPECT_EQ(find(rows, "Addressing")->item.value, "page");
    EXPECT_EQ(find(rows, "pixels lit")->item.value, "4 / 8192");
    EXPECT_EQ(find(rows, "SCK")->item.value, "—");
  }
}

TEST(Lab3Panel, SckRateAgainstTheControllersLimit) {
  struct Case {
    int clockMhz;
    uint32_t cr1;
    const char *value;
    Role role;
  };
  // Value and colour follow different conditions. The rate is shown only with SPE set, while the
  // colour is judged from the clock and the divider bits even when the peripheral is off.
  const Case cases[] = {
      {72, 0x40 | (2 << 3), "9 MHz", Role::accent},  // SPE, /8
      {72, 0x40, "36 MHz", Role::error},             // SPE, /2
      {72, 0, "—", Role::error},                     // off, but /2 is still too fast
      {8, 0, "—", Role::accent},                     // off, /2 of 8 MHz
  };
  for (const Case &c : cases) {
    SandboxSession s(nullptr);
    s.prepareStand(Stand::oled);
    s.board->clockMhz = c.clockMhz;
    dynamic_cast<sandbox::SpiPeriph *>(s.board->periph(sandbox::Periph::spi))->cr1 = c.cr1;
    auto rows = rowsOf(s);
    EXPECT_EQ(find(rows, "SCK")->item.value, c.value) << c.cr1;
    EXPECT_EQ(find(rows, "SCK")->item.role, c.role) << c.cr1;
    EXPECT_EQ(find(rows, "SCK")->item.note, "≤ 10 MHz");
  }
}

// Puts text straight into the terminal's received list, so columns can be tested without running a
// program. The cast keeps bytes above 0x7F from turning negative.
void print(SandboxSession &s, std::string_view text) {
  auto *t = dynamic_cast<sandbox::TerminalDevice *>(s.board->periph(sandbox::Periph::terminal));
  for (char c : text) t->received.push_back({static_cast<unsigned char>(c), false});
}

TEST(Lab3Panel, AdcSourceRowsFollowTheShape) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::adc);
  auto rows = rowsOf(s);
  EXPECT_FALSE(find(rows, "Swing"));
  EXPECT_FALSE(find(rows, "Frequency"));
  EXPECT_FALSE(find(rows, "SCAN sequence"));
  EXPECT_FALSE(find(rows, "DMA1 channel 1"));
  EXPECT_EQ(find(rows, "Input without noise")->item.value, "—");
  // frame::set yields a value that tests true on failure, which is why success is asserted as
  // false.
  ASSERT_FALSE(sandbox::frame::set(s, "adc.source", "sine"));
  rows = rowsOf(s);
  ASSERT_TRUE(find(rows, "Swing"));
  EXPECT_EQ(find(rows, "Swing")->item.value, "1.0 V");
  EXPECT_EQ(find(rows, "Frequency")->item.choices, (std::vector<std::string>{"1 Hz", "5 Hz", "20 Hz"}));
  EXPECT_EQ(find(rows, "Frequency")->item.chosen, 0);
  EXPECT_EQ(find(rows, "Noise σ")->item.choices,
            (std::vector<std::string>{"0", "500 µV", "2 mV", "5 mV", "10 mV", "20 mV"}));
  // Charge error from the 0.5 V of channel 1: nothing at 0.5 V.
  ASSERT_FALSE(sandbox::frame::set(s, "adc.vin", "0.5"));
  // The temporary vector lives until the end of this full expression, so reading through the
  // pointer is valid here, but the pointer must not be kept.
  EXPECT_EQ(find(rowsOf(s), "Charge error from 0.5 V")->item.value, "0.00 mV = 0.0 LSB");
}

TEST(Lab3Panel, AdcColumnsAndGain) {
  SandboxSession s(nullptr);
  s.prepareStand(Stand::adc);
  // Three rows give no statistics; the header and the unfinished last line add none.
  print(s, "raw avg\n2040 2048\n2050 2048\n2046 2048\n2044");
  auto rows = rowsOf(s);
  EXPECT_EQ(find(rows, "column 1")->item.value, "—");
  EXPECT_EQ(find(rows, "column 2")->item.value, "—");
  // This finishes the row that "2044" began and adds one more, taking the column from three
  // complete rows to five.
  print(s, " 2048\n2052 2048\n");
  rows = rowsOf(s);
  const Row *c1 = find(rows, "column 1");
  const Row *c2 = find(rows, "column 2");
  ASSERT_TRUE(c1 && c2);
  EXPECT_EQ(c1->series, 0);
  EXPECT_EQ(c2->series, 1);
  // A constant column: ENOB 12.0, and no gain line (its σ is zero).
  EXPECT_EQ(c2->item.value, "2048.0 · σ 0.00 LSB (0.00 mV) · ENOB 12.0");
  EXPECT_FALSE(find(rows, "Noise: raw / column 2"));
  EXPECT_EQ(find(rows, "Raw")->item.value, "—");
}

TEST(Lab3Panel, PanelLinesInBothLanguages) {
  std::string error;
  auto s = sandbox::frame::prepare({Stand::i2c, true, std::nullopt, {}}, error);
  ASSERT_TRUE(s);
  auto ru = sandbox::frame::panel(*s, true);
  auto en = sandbox::frame::panel(*s, false);
  // The lists must be equally long before rows are compared by index. The language is an argument
  // of the panel call, so one session serves both.
  ASSERT_EQ(ru.size(), en.size());
  // Fields are separated by tabs, choices by bars, and the chosen one stands in square brackets.
  EXPECT_EQ(sandbox::panelLine(ru[1]), "row\tПодтяжка R\tнет|1 кОм|[4,7 кОм]|10 кОм\t-\taccent");
  EXPECT_EQ(sandbox::panelLine(en[1]), "row\tPull-up R\tnone|1 kΩ|[4.7 kΩ]|10 kΩ\t-\taccent");
}

}  // namespace
}  // namespace sandbox_lab3
