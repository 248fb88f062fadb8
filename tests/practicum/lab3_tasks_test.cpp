// The lab-3 tasks and the ADC-with-DMA and SPI-mode tasks: their checks on edited
// starting programs, the pull-up settings, the entered ID, and the helpers behind them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <regex>

#include "board/board.h"
#include "board/periph_adc.h"
#include "board/periph_i2c.h"
#include "board/periph_terminal.h"
#include "practicum/host.h"
#include "practicum/lab3_tasks.h"
#include "practicum/memo.h"
#include "practicum/task.h"
#include "sandbox/session/stand_frame.h"

namespace practicum {
namespace {

std::string start(const char *id) { return findTask(id)->example().code(true); }

// The starting program with each piece replaced once; a missing piece fails the test.
std::string edit(const char *id, const std::vector<std::pair<std::string, std::string>> &pieces) {
  std::string s = start(id);
  for (const auto &[from, to] : pieces) {
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << id << ": " << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
  }
  return s;
}

PrVerdict check(const char *id, const std::string &code, std::vector<std::string> boxes = {}) {
  PrCtx ctx;
  ctx.code = code;
  return runCheck(*findTask(id), ctx, boxes);
}

struct Case {
  const char *id;
  std::string code;
  bool ok;
  const char *fragment;  // in the English text
};

void runCases(const std::vector<Case> &cases) {
  for (const Case &c : cases) {
    const PrVerdict v = check(c.id, c.code);
    EXPECT_EQ(v.ok, c.ok) << c.id << ": " << c.fragment << " / " << v.en;
    EXPECT_NE(v.en.find(c.fragment), std::string::npos) << c.id << ": " << v.en;
    EXPECT_FALSE(v.ru.empty());
  }
}

TEST(Lab3Helpers, KeysTextsAndStatistics) {
  EXPECT_EQ(i2cKey(sandbox::I2cCfg{}), "2 0 false 24.5");
  EXPECT_EQ(adcKey(sandbox::AdcCfg{}), "dc 1.65 1 0 3 0 0 0 false");
  // The median check's pairs: one of each sign lies in a window of five wherever the windows
  // start, no window of three holds two planted spikes, and no drawn spike comes near them.
  sandbox::AdcCfg med;
  adcMedianCfg(med);
  EXPECT_EQ(adcKey(med), "dc 1.65 1 0 1 0 0 0 true 20+ 32+ 44+ 56- 68- 80-");
  std::vector<double> at;
  for (int64_t n = 0; n < 120; ++n) at.push_back(med.spikeAt(n, 0.1));
  EXPECT_EQ(at[20], 0.25);
  EXPECT_EQ(at[23], 0.25);
  EXPECT_EQ(at[59], -0.25);
  EXPECT_EQ(at[21], 0);
  EXPECT_EQ(at[16], 0);
  EXPECT_EQ(at[15], 0.1);
  EXPECT_EQ(at[95], 0.1);
  for (double sign : {0.25, -0.25})
    for (int start = 0; start < 5; ++start) {
      bool pair = false;
      for (size_t w = size_t(start); w + 5 <= at.size(); w += 5)
        pair = pair || std::count(at.begin() + std::ptrdiff_t(w), at.begin() + std::ptrdiff_t(w + 5), sign) == 2;
      EXPECT_TRUE(pair) << sign << " " << start;
    }
  for (size_t w = 0; w + 3 <= at.size(); ++w)
    EXPECT_LE(std::count_if(at.begin() + std::ptrdiff_t(w), at.begin() + std::ptrdiff_t(w + 3),
                            [](double v) { return std::fabs(v) == 0.25; }),
              1);
  EXPECT_EQ(i2cTempText(24.5), "T=24.5 C");
  EXPECT_EQ(i2cTempText(-0.0), "T=0.0 C");
  EXPECT_EQ(i2cFirstRead({"S", "0x48 R A", "5A N", "P"}), 0x5A);
  EXPECT_EQ(i2cFirstRead({"S", "0x48 R A", "P"}), std::nullopt);
  EXPECT_EQ(i2cFirstRead({"S", "0x48 R A"}), std::nullopt);
  EXPECT_EQ(i2cFirstRead({"0x50 R A", "11 N"}), std::nullopt);
  EXPECT_EQ(lsb(false, 1.57), "1.57");
  EXPECT_EQ(lsb(true, 1.57), "1,57");
  EXPECT_EQ(lsb(false, 12.3), "12");
  EXPECT_EQ(lsb(false, -1.5), "-1.50");
  EXPECT_EQ(lsb(false, -25.4), "-25");
  EXPECT_EQ(mode({}), 0);
  EXPECT_EQ(mode({3, 5, 5, 3}), 3);
  EXPECT_EQ(mode({1, 2, 2}), 2);
  EXPECT_EQ(prAdcSmpMin(), 4);
  const auto ref = prDmaRef();
  ASSERT_EQ(ref.size(), 3u);
  EXPECT_DOUBLE_EQ(ref[0], 2047.5);
  EXPECT_NEAR(ref[1], 620.1060606060606, 1e-9);
  EXPECT_NEAR(ref[2], 1488.9545454545455, 1e-9);
  sandbox::I2cCfg c;
  c.eepromImage[3] = 7;
  c.pullIdx = 1;
  auto o = i2cOf(c);
  EXPECT_EQ(o->pullIdx, 1);
  EXPECT_EQ(o->eepromImage[3], 0xFF);
}

TEST(Lab3Helpers, PrintedValuesInAnyFormat) {
  struct L {
    const char *line;
    std::vector<double> values;
  } lines[] = {{"2047 2048", {2047, 2048}},
               {"2047,2048", {2047, 2048}},  // bare numbers: the comma parts them
               {"2047;2048\r", {2047, 2048}},
               {"-3 2047.5", {-3, 2047.5}},
               {"r=2047 m=2048", {2047, 2048}},
               {"ch0: 3102", {3102}},
               {"U = 2047,5 LSB", {2047.5}},
               // A level in volts or millivolts is read as its code.
               {"mean 1.65 V", {2047.5}},
               {"1650 mV", {2047.5}},
               {"U=1,650В", {2047.5}},
               {"P = 5 W, 2 Вт", {5, 2}},
               {"ADC ready", {}}};
  for (const L &c : lines) {
    const std::vector<double> got = lineValues(c.line);
    ASSERT_EQ(got.size(), c.values.size()) << c.line;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.values[i], 1e-9) << c.line;
  }
  // The lines of the common form are the rows: a title with a number, a count printed once, a
  // line of another kind and the unfinished last line are none.
  const auto rows = valueRows("Median of 5\nm=2047\nm=2048\nstart 3 2\nm=2049\nm=20");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], std::vector<double>{2049});
  // A hex word that changes from line to line does not make every line a form of its own.
  EXPECT_EQ(valueRows("raw 0x7FF mean 2047\nraw 0x800 mean 2048\nraw 0x7FE mean 2046\n").size(), 3u);
  const auto plain = valueRows("N = 64\n2047 2048\n2046 2047\n", 2);
  ASSERT_EQ(plain.size(), 2u);
  EXPECT_EQ(plain[0], (std::vector<double>{2047, 2048}));
}

TEST(Lab3Helpers, GlassAndFrameMemoryText) {
  const auto run = oledRun(findTask("pr_ol_mode")->example().code(true), 300);
  ASSERT_FALSE(run->failed());
  const sandbox::OledDevice *d = oledOf(run->board());
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(oledGlassText(*d, "MODE 0: OK", 0));
  // A space is the blank glyph: text over lit dots fails.
  EXPECT_FALSE(oledGlassText(*d, "MODE 0 OK", 0));
  EXPECT_FALSE(oledGlassText(*d, "MODE 0: OK", 1));
  EXPECT_FALSE(oledRamText(*d, 30, 6));
  EXPECT_FALSE(oledRamText(*d, 100, 0));  // would pass column 127
}

TEST(Lab3I2c, EnteredId) {
  const std::string code = start("pr_i2c_id");
  struct V {
    std::vector<std::string> boxes;
    bool ok;
    const char *fragment;
  } cases[] = {{{"5A"}, true, "Correct: the sensor answered 0x5A."},
               {{"0F"}, false, "0x0F is the register number"},
               {{"48"}, false, "0x48 is the sensor address"},
               {{"90"}, false, "0x90 is the address byte on the bus"},
               {{"91"}, false, "0x91 is the address byte on the bus"},
               {{"33"}, false, "wrong byte: look for the frame right after “0x48 R A”"},
               {{""}, false, "Fill in all the fields."}};
  for (const V &c : cases) {
    const PrVerdict v = check("pr_i2c_id", code, c.boxes);
    EXPECT_EQ(v.ok, c.ok) << c.fragment;
    EXPECT_NE(v.en.find(c.fragment), std::string::npos) << v.en;
  }
  // Only the pointer is written: no byte was read.
  const PrVerdict v = check("pr_i2c_id", edit("pr_i2c_id", {{"sensor_read(0x0F, 1);", "i2c_start(0x48 << 1); i2c_clear_addr(); i2c_send(0x0F); i2c_stop_after_tx();"}}), {"5A"});
  EXPECT_FALSE(v.ok);
  EXPECT_EQ(v.en, "The program read no byte in the run's 3.1 s — reopen the task.");
  // A program that waits 2.5 s before its first read: the run waits for the read.
  EXPECT_TRUE(check("pr_i2c_id", edit("pr_i2c_id", {{"  i2c_init(0);", "  delay_ms(2500);\n  i2c_init(0);"}}), {"5A"}).ok);
  // The program changed to read register 0x00 and its byte entered: the ID stays the task's own.
  const std::string other = edit("pr_i2c_id", {{"sensor_read(0x0F, 1);", "sensor_read(0x00, 1);"}});
  EXPECT_TRUE(check("pr_i2c_id", other, {"5A"}).ok);
  const PrVerdict changed = check("pr_i2c_id", other, {"18"});
  EXPECT_FALSE(changed.ok);
  EXPECT_EQ(changed.en, "No: 0x18 is what the changed program read, while the ID is register 0x0F as the task's program "
                        "reads it: reopen the task.");
  EXPECT_EQ(changed.ru, "Нет: 0x18 прочитала изменённая программа, а ID — это регистр 0x0F, как его читает программа "
                        "задания: откройте задание заново.");
}

TEST(Lab3I2c, PullUpSettings) {
  sandbox::frame::Options opt;
  opt.stand = sandbox::Stand::i2c;
  std::string error;
  auto s = sandbox::frame::prepare(opt, error);
  ASSERT_TRUE(s) << error;
  const PracticumTask &t = *findTask("pr_i2c_pull");
  openTask(*s, t);
  auto *p = dynamic_cast<sandbox::I2cPeriph *>(s->board->periph(sandbox::Periph::i2c));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->i2cCfg->pullIdx, 3);
  EXPECT_EQ(p->i2cCfg->capIdx, 0);
  struct P {
    int pull, cap;
    bool ok;
    const char *fragment;
  } cases[] = {{0, 1, false, "put 50 pF back"},
               {0, 0, false, "No pull-ups"},
               {3, 0, false, "10 kΩ: 32"},
               {3, 0, false, "— the edge eats too much of the period."},
               {2, 0, true, "switch current 0.7 mA — both conditions are met."},
               {1, 0, false, "3.3 mA — fast, but above the 3 mA"},
               // A slave holding SDA leaves no clock to measure: no slow edge is blamed.
               {-2, 0, false, "4.7 kΩ: no clock on the bus — a slave holds SDA (the panel's stuck-bus setting is on)"}};
  for (const P &c : cases) {
    p->i2cCfg->pullIdx = c.pull < 0 ? -c.pull : c.pull;
    p->i2cCfg->capIdx = c.cap;
    p->i2cCfg->stuck = c.pull < 0;
    const PrVerdict v = runCheck(t, prCtx(*s), {});
    EXPECT_EQ(v.ok, c.ok) << c.fragment << " / " << v.en;
    EXPECT_NE(v.en.find(c.fragment), std::string::npos) << v.en;
  }
}

// Recovery loops for the stuck bus: clock SCL while SDA is low, or a fixed number of times.
const char *kUntilFree = "  delay_us(5);\n  while (!(GPIOB->IDR & (1u << 7)) && n < 9) {\n    GPIOB->BSRR = GPIO_BSRR_BR6;\n"
                         "    delay_us(5);\n    GPIOB->BSRR = GPIO_BSRR_BS6;\n    delay_us(5);\n    n++;\n  }\n";
std::string kClocks(int count) {
  return "  delay_us(5);\n  while (n < " + std::to_string(count) + ") {\n    GPIOB->BSRR = GPIO_BSRR_BR6;\n    delay_us(5);\n"
         "    GPIOB->BSRR = GPIO_BSRR_BS6;\n    delay_us(5);\n    n++;\n  }\n";
}

TEST(Lab3I2c, AddressStuckBusAndEeprom) {
  const std::string fixed = edit("pr_i2c_addr", {{"if (i2c_start(0x48))", "if (i2c_start(0x48 << 1))"}});
  runCases({
      {"pr_i2c_addr", start("pr_i2c_addr"), false, "The decoder shows “0x24 W N”"},
      {"pr_i2c_addr", fixed, true, "Decoder: “0x48 W A”"},
      // One ACK, then the bus idles.
      {"pr_i2c_addr", edit("pr_i2c_addr", {{"if (i2c_start(0x48))", "if (i2c_start(0x48 << 1))"}, {"    delay_ms(20);", "    while (1) delay_ms(20);"}}), false, "0x48 W A"},
      {"pr_i2c_addr", edit("pr_i2c_addr", {{"if (i2c_start(0x48))", "if (i2c_start(0x48 << 1))"}, {"  i2c_init(0);", "  i2c_init(0);\n  uart_puts(\"NACK\\r\\n\");"}}), false,
       "The decoder shows “0x48 W A”, but in the run's 5.2 s the terminal counts 222 ACK and 1 NACK"},
      {"pr_i2c_addr", edit("pr_i2c_addr", {{"  i2c_init(0);", "  uart_puts(\"ACK\\r\\nACK\\r\\nACK\\r\\n\");\n  while (1) delay_ms(20);"}}), false, "The decoder shows “—”"},
      // One real address frame, then ACK printed every 20 ms whatever the bus says.
      {"pr_i2c_addr",
       edit("pr_i2c_addr", {{"  i2c_init(0);", "  i2c_init(0);\n  if (i2c_start(0x48 << 1)) { i2c_clear_addr(); I2C1->CR1 |= I2C_CR1_STOP; }\n"
                                              "  while (1) { uart_puts(\"ACK\\r\\n\"); delay_ms(20); }"}}),
       false,
       "The terminal shows ACK 3 times, but on the bus the sensor acknowledged its address 1 time: ACK is printed "
       "without addressing the sensor."},
      {"pr_i2c_stuck", start("pr_i2c_stuck"), false, "Clocks: 0. SDA is still low — the slave never released the bus."},
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"uart_puts(\"clocks: \");", "uart_puts(\"n: \");"}}), false, "Clocks: ?. "},
      // Clocking until SDA is free, then a START and a STOP with SCL left high or the given STOP,
      // passes wherever the sensor stopped in its byte of zeros; a count tuned to the first run
      // does not, nine clocks always do.
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP: SCL вниз\n  delay_us(5);\n", kUntilFree},
                                             {"  GPIOB->BSRR = GPIO_BSRR_BS6;              // SCL вверх\n  delay_us(5);\n", ""}}),
       true, "6 clocks were needed, then the terminal shows “T=24.5 C”."},
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP", kUntilFree + std::string("  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP")}}),
       true, "6 clocks were needed, then the terminal shows “T=24.5 C”."},
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP", kClocks(6) + "  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP"}}),
       false, "6 clocks were needed, but with the sensor stopped at the start of a byte (only the 8th clock frees SDA), clocks: 6. SDA is still low: clock SCL until SDA reads 1 (at most 9 times), not a fixed number of times."},
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP", kClocks(9) + "  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP"}}),
       true, "9 clocks were needed"},
      // The temperature printed in another format is read, and quoted as printed; one printed
      // without reading the sensor is not.
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP", kUntilFree + std::string("  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP")},
                                             {"if (sensor_read(0x00, 2)) print_temp();",
                                              "if (sensor_read(0x00, 2)) { int raw = (rx[0] << 4) | (rx[1] >> 4); int t10 = raw * 10 / 16; "
                                              "uart_puts(\"temp: \"); uart_putnum(t10 / 10); uart_puts(\",\"); uart_putnum(t10 % 10); uart_puts(\" °C\\r\\n\"); }"}}),
       true, "6 clocks were needed, then the terminal shows “temp: 24,5 °C”."},
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"if (sensor_read(0x00, 2)) print_temp();", "uart_puts(\"T=24.5 C\\r\\n\");"}}), false,
       "Clocks: 0. SDA is still low — the slave never released the bus."},
      {"pr_i2c_ee", start("pr_i2c_ee"), false, "0x80 = 0xFF"},
      {"pr_i2c_ee", edit("pr_i2c_ee", {{"  if (!i2c_start(0x50 << 1)) return 0;", "  delay_ms(6);\n  if (!i2c_start(0x50 << 1)) return 0;"}}), false, "NACK 0 times — the bytes are there, but nobody asked about readiness"},
      // A chip with a 10 ms write cycle: polling waits it out, a guessed pause with a retry does not.
      {"pr_i2c_ee", edit("pr_i2c_ee", {{"  if (!i2c_start(0x50 << 1)) return 0;", "  if (!i2c_start(0x50 << 1)) { delay_ms(4); if (!i2c_start(0x50 << 1)) { delay_ms(2); if (!i2c_start(0x50 << 1)) return 0; } }"}}),
       false, "NACK 2 times. But with a chip whose write cycle takes 10 ms, memory holds 0x37 = 0x42, 0x80 = 0xFF: the write gave up before the memory was free — a guessed pause, not ACK polling."},
      {"pr_i2c_ee", edit("pr_i2c_ee", {{"  if (!i2c_start(0x50 << 1)) return 0;", "  while (!i2c_start(0x50 << 1)) delay_ms(1);"}}), true, "NACK 5 times — the second write waited"},
      {"pr_i2c_ee", edit("pr_i2c_ee", {{"  if (!i2c_start(0x50 << 1)) return 0;", "  int n = 0;\n  while (!i2c_start(0x50 << 1)) { if (++n > 200) return 0; delay_us(100); }"}}), true, "the second write waited"},
      // Programs that wait first: each run goes on until what it judges has come.
      {"pr_i2c_addr", edit("pr_i2c_addr", {{"if (i2c_start(0x48))", "if (i2c_start(0x48 << 1))"}, {"  i2c_init(0);", "  delay_ms(2500);\n  i2c_init(0);"}}), true, "Decoder: “0x48 W A”"},
      // One NACK first, then ACK printed without a pause: the NACK leaves the terminal's text, not the judgement.
      {"pr_i2c_addr", edit("pr_i2c_addr", {{"if (i2c_start(0x48))", "if (i2c_start(0x48 << 1))"}, {"    delay_ms(20);\n", ""},
                                           {"  i2c_init(0);", "  i2c_init(0);\n  uart_puts(\"NACK\\r\\n\");"}}),
       false, "the terminal counts 988 ACK and 1 NACK: only ACK is wanted"},
      // The latest start and then the slowest pace: the two ACK the judgement needs come at 2.9 and 4.9 s.
      {"pr_i2c_addr", edit("pr_i2c_addr", {{"if (i2c_start(0x48))", "if (i2c_start(0x48 << 1))"}, {"delay_ms(20);", "delay_ms(2000);"},
                                           {"  i2c_init(0);", "  delay_ms(2900);\n  i2c_init(0);"}}), true, "the terminal shows ACK 2 times in a row"},
      {"pr_i2c_ee", edit("pr_i2c_ee", {{"  if (!i2c_start(0x50 << 1)) return 0;", "  while (!i2c_start(0x50 << 1)) delay_ms(1);"}, {"  i2c_init(0);", "  delay_ms(2500);\n  i2c_init(0);"}}), true, "the second write waited"},
      {"pr_i2c_stuck", edit("pr_i2c_stuck", {{"  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP", kClocks(9) + "  GPIOB->BSRR = GPIO_BSRR_BR6;              // STOP"},
                                             {"  uart_puts(\"clocks: \");", "  delay_ms(2500);\n  uart_puts(\"clocks: \");"}}),
       true, "9 clocks were needed"},
  });
}

TEST(Lab3Oled, OrderTextAndSpeed) {
  const std::string order = edit("pr_ol_order", {{"    cmd(0xAF);                         // включить", "    // cmd(0xAF);                         // включить"}});
  runCases({
      {"pr_ol_order", start("pr_ol_order"), false, "the panel is on, but the pump never started"},
      {"pr_ol_order", order, false, "the panel is off (no 0xAF)"},
      {"pr_ol_order",
       edit("pr_ol_order", {{"    cmd(0xAF);                         // включить", "    cmd(0x8D); cmd(0x14); cmd(0xAF); // включить"},
                            {"spi_send((i & 1) ? 0xAA : 0x55);", "spi_send(i == 5 ? 0 : ((i & 1) ? 0xAA : 0x55));"}}),
       false, "The glass is lit, but the checkerboard is not whole: the frame memory holds 1023 non-zero bytes of 1024"},
      // The same frame in page addressing, a page at a time, after a wait.
      {"pr_ol_order",
       edit("pr_ol_order", {{"    pins_init(SPI_CR1_BR_1); ", "    HAL_Delay(2000);\n    pins_init(SPI_CR1_BR_1); "},
                            {"    cmd(0xAF);                         // включить", "    cmd(0x8D); cmd(0x14); cmd(0xAF); // включить"},
                            {"    cmd(0x21); cmd(0); cmd(127);\n    cmd(0x22); cmd(0); cmd(7);\n    data_begin();\n    for (int i = 0; i < 1024; i++) spi_send((i & 1) ? 0xAA : 0x55);",
                             "    cmd(0x20); cmd(0x02);\n    for (int p = 0; p < 8; p++) {\n        cmd(0xB0 + p); cmd(0x00); cmd(0x10);\n        data_begin();\n"
                             "        for (int i = 0; i < 128; i++) spi_send((i & 1) ? 0xAA : 0x55);\n        cs_high();\n        HAL_Delay(100);\n    }"}}),
       true, "The glass is lit, the checkerboard is there"},
      {"pr_ol_text", edit("pr_ol_text", {{"    oled_text(0, 4, \"COUNT:\");\n", "    oled_text(0, 4, \"COUNT:\");\n    oled_text(30, 48, \"STM32 LAB\");\n"}}), false, "on page 0 from column 30"},
      {"pr_ol_text", edit("pr_ol_text", {{"    oled_text(0, 4, \"COUNT:\");\n", "    oled_text(0, 4, \"COUNT:\");\n    oled_text(31, 6, \"STM32 LAB\");\n"}}), false, "on page 6 from column 31"},
      {"pr_ol_text", edit("pr_ol_text", {{"    oled_text(0, 4, \"COUNT:\");\n", "    oled_text(0, 4, \"COUNT:\");\n    oled_text(30, 6, \"STM32 LAB\");\n    oled_text(60, 6, \"X\");\n"}}), false,
       "No “STM32 LAB” in the frame memory. The run lasted 3.4 s, as long as a program that starts late is waited for."},
      {"pr_ol_text", edit("pr_ol_text", {{"    oled_init();\n", "\n"}, {"    oled_text(0, 4, \"COUNT:\");\n", "    oled_text(0, 4, \"COUNT:\");\n    oled_text(30, 6, \"STM32 LAB\");\n"}}), false, "The glass is dark — leave the init alone."},
      // The line drawn, but in place of the screen it was to join.
      {"pr_ol_text", edit("pr_ol_text", {{"    oled_text(0, 2, \"SPI 9 MHZ, 128X64\");\n", "    oled_text(30, 6, \"STM32 LAB\");\n"}}), false,
       "“STM32 LAB” is in place, but the line “SPI 9 MHZ, 128X64” (page 2) is missing from the frame memory: the rest of the screen has to stay."},
      {"pr_ol_text", edit("pr_ol_text", {{"        n++;\n", "        oled_text(30, 6, \"STM32 LAB\");\n        n++;\n"}}), true, "The frame memory holds “STM32 LAB” — page 6, columns 30…83."},
      {"pr_ol_speed", start("pr_ol_speed"), false, "SCK 36 MHz: the glass does not show"},
      {"pr_ol_speed", edit("pr_ol_speed", {{"pins_init(0);", "pins_init(SPI_CR1_BR_0);"}}), false, "SCK 18 MHz: the glass does not show"},
      {"pr_ol_speed", edit("pr_ol_speed", {{"pins_init(0);", "pins_init(SPI_CR1_BR_1);"}}), true, "SCK 9.0 MHz — not above 10 MHz"},
      {"pr_ol_speed", edit("pr_ol_speed", {{"pins_init(0);", "pins_init(SPI_CR1_BR_0 | SPI_CR1_BR_1);"}}), false, "SCK 4.5 MHz: the text is right, but twice as fast is possible"},
      // Without the PLL APB2 is 8 MHz: the divider reads as the SCK of 8 MHz, not of 72.
      {"pr_ol_speed", edit("pr_ol_speed", {{"    SystemClock_Config();\n", ""}}), false,
       "SCK 4.0 MHz: the text is right, but the core runs at 8 MHz: without SystemClock_Config() SPI1 is slower than it "
       "can be — at 72 MHz it runs at 9 MHz."},
      {"pr_ol_speed", edit("pr_ol_speed", {{"    SystemClock_Config();\n", ""}, {"pins_init(0);", "pins_init(SPI_CR1_BR_1);"}}),
       false, "SCK 1.0 MHz: the text is right, but the core runs at 8 MHz"},
      // A program that waits first: the glass is judged once it shows what the task asks.
      {"pr_ol_speed", edit("pr_ol_speed", {{"pins_init(0);", "HAL_Delay(2500);\n    pins_init(SPI_CR1_BR_1);"}}), true, "SCK 9.0 MHz — not above 10 MHz"},
      {"pr_ol_text", edit("pr_ol_text", {{"        n++;\n", "        oled_text(30, 6, \"STM32 LAB\");\n        n++;\n"}, {"    oled_init();\n", "    HAL_Delay(2500);\n    oled_init();\n"}}),
       true, "The frame memory holds “STM32 LAB” — page 6, columns 30…83."},
      // Right another way: the divider written into CR1 after the setup.
      {"pr_ol_speed", edit("pr_ol_speed", {{"pins_init(0);", "pins_init(0);\n    SPI1->CR1 &= ~SPI_CR1_SPE;\n    SPI1->CR1 |= SPI_CR1_BR_1;\n    SPI1->CR1 |= SPI_CR1_SPE;"}}),
       true, "SCK 9.0 MHz — not above 10 MHz"},
  });
}

// Prints "2047 2048"-like lines without ever converting.
const char *kFakeN = "    while (1) {\n        uart_putnum(2047);\n        uart_putc(' ');\n        uart_putnum(2048);\n        uart_putc('\\n');\n        delay_ms(1);\n    }\n    while (1) {";

// A printed value x turned into the lowest ever read, or into the value shown until a
// reading differs from it by more than 3 %: both follow a large move down, neither a small step up.
std::vector<std::pair<std::string, std::string>> lowestKept(const std::string &print, const std::string &x) {
  return {{"int main(void) {", "uint32_t lo = 65535;\nint main(void) {"},
          {print, "uint32_t x = " + x + ";\n        if (x < lo) lo = x;\n        uart_putnum(lo);"}};
}
std::vector<std::pair<std::string, std::string>> heldWithin3(const std::string &print, const std::string &x) {
  return {{"int main(void) {", "uint32_t shown = 0;\nint main(void) {"},
          {print, "uint32_t x = " + x + ";\n        if (x * 100 > shown * 103 || x * 100 < shown * 97) shown = x;\n"
                  "        uart_putnum(shown);"}};
}
// A value shown until a reading differs from it by more than h LSB: just past a tolerance of h − 1.
std::vector<std::pair<std::string, std::string>> heldLsb(const std::string &print, const std::string &x, int h) {
  return {{"int main(void) {", "int shown = -1000;\nint main(void) {"},
          {print, "int x = " + x + ";\n        if (x > shown + " + std::to_string(h) + " || x < shown - " + std::to_string(h) +
                      ") shown = x;\n        uart_putnum(shown);"}};
}
std::vector<std::pair<std::string, std::string>> with(std::vector<std::pair<std::string, std::string>> a,
                                                      const std::vector<std::pair<std::string, std::string>> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Lab3Adc, AveragingAndFakeOutput) {
  runCases({
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 128"}}), false, "but N = 64 would do at half the measurement time"},
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 48"}}), false, "N is not a power of two"},
      {"pr_adc_n", edit("pr_adc_n", {{"uart_putnum((sum + N / 2) / N);", "uart_putnum(sum);"}}), false, "check the division by N"},
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 4096"}}), false, "Too few terminal lines ("},
      {"pr_adc_n", edit("pr_adc_n", {{"    while (1) {", kFakeN}}), false, "The printed values were not measured"},
      // Three conversions, then the same line: too few for the raw noise.
      {"pr_adc_n", edit("pr_adc_n", {{"    while (1) {", "    uint32_t s3 = adc_read(0) + adc_read(0) + adc_read(0);\n    while (1) {\n        uart_putnum((s3 + 1) / 3);\n        uart_putc(' ');\n        uart_putnum((s3 + 1) / 3);\n        uart_putc('\\n');\n        delay_ms(1);\n    }\n    while (1) {"}}), false, "Too few ADC conversions (3)"},
      // Printing without a pause for the whole run: only the terminal's tail is graded.
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"        delay_ms(1);\n", ""}}), true, "N = 64: "},
      // The N averaged, not the length of a burst: 64 in four bursts of 16, 128 as a moving sum of
      // four blocks of 32, a shift for the division.
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"            sum += raw;\n        }", "            sum += raw;\n            if (i % 16 == 15) delay_us(200);\n        }"}}), true, "N = 64: "},
      {"pr_adc_n", edit("pr_adc_n", {{"int main(void) {", "uint32_t blk[4];\nint b = 0;\nint main(void) {"}, {"#define N 16", "#define N 32"},
                                     {"        uart_putnum((sum + N / 2) / N);", "        blk[b] = sum; b = (b + 1) & 3;\n        uart_putnum((blk[0] + blk[1] + blk[2] + blk[3] + 64) / 128);"}}),
       false, "N = 128: σ of the mean 0.68 LSB (raw — 6.26) — within the limit, but N = 64 would do"},
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"uart_putnum((sum + N / 2) / N);", "uart_putnum(sum >> 6);"}}), true, "N = 64: "},
      // The statement sets no pace: a line every 50 ms, every half second or every 2 s gets a run
      // long enough for 60 of them; one slower than every 2 s does not, and is told what the run waited for.
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"delay_ms(1);", "delay_ms(50);"}}), true, "N = 64: "},
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"delay_ms(1);", "delay_ms(500);"}}), true, "N = 64: "},
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"delay_ms(1);", "delay_ms(1990);"}}), true, "N = 64: "},
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"delay_ms(1);", "delay_ms(2300);"}}), false,
       "Too few terminal lines: 56 in 127 s, while the σ of the mean needs at least 60 — the run waits for them as "
       "long as a line comes at least every 2 s."},
      // Continuous conversions leave no pause to tell the averaged ones by.
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 100"}, {"    while (1) {", "    ADC1->CR2 |= ADC_CR2_CONT;\n    ADC1->CR2 |= ADC_CR2_ADON;\n    while (1) {"},
                                     {"            raw = adc_read(0);", "            while (!(ADC1->SR & ADC_SR_EOC)) {}\n            raw = ADC1->DR;"}}),
       false, "but the ADC converts without a pause (44440 conversions in 200 ms): which of them a line averages cannot be told"},
      // One sample a line, printed without a pause: evenly spaced conversions, yet N = 1.
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 1"}, {"        delay_ms(1);\n", ""}}), false, "N = 1: σ of the mean 6.70 LSB (raw — 6.30) — above 1 LSB."},
      // Labelled values: column 2 is the second number of the line.
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"        uart_putc(' ');\n        uart_putnum((sum + N / 2) / N);",
                                     "        uart_putc(' '); uart_putc('m'); uart_putc('='); uart_putnum((sum + N / 2) / N); uart_putc('\\r');"},
                                     {"        uart_putnum(raw);", "        uart_putc('r'); uart_putc('='); uart_putnum(raw);"}}),
       true, "N = 64: "},
      // N conversions by DMA with the converter in continuous mode: it finishes one more before the
      // program stops it, and the window is read just before the pause.
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"int main(void) {", "volatile uint16_t blk[N];\nint main(void) {"},
                                     {"    while (1) {\n        uint32_t sum = 0;\n        int raw = 0;\n        for (int i = 0; i < N; i++) {\n"
                                      "            raw = adc_read(0);\n            sum += raw;\n        }",
                                      "    RCC->AHBENR |= RCC_AHBENR_DMA1EN;\n    DMA1_Channel1->CPAR = (uint32_t)&ADC1->DR;\n"
                                      "    DMA1_Channel1->CMAR = (uint32_t)blk;\n    ADC1->CR2 |= ADC_CR2_DMA;\n    while (1) {\n"
                                      "        DMA1_Channel1->CCR = 0;\n        DMA1_Channel1->CNDTR = N;\n        DMA1->IFCR = DMA_IFCR_CTCIF1;\n"
                                      "        DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0 | DMA_CCR1_EN;\n"
                                      "        ADC1->CR2 |= ADC_CR2_CONT;\n        ADC1->CR2 |= ADC_CR2_ADON;\n"
                                      "        while (!(DMA1->ISR & DMA_ISR_TCIF1)) {}\n        ADC1->CR2 &= ~ADC_CR2_CONT;\n"
                                      "        uint32_t sum = 0;\n        int raw = blk[N - 1];\n        for (int i = 0; i < N; i++) sum += blk[i];"}}),
       true, "N = 64: σ of the mean 0.79 LSB (raw — 6.24) — the smallest N within 1 LSB."},
      // A running filter is no average of N samples.
      {"pr_adc_n", edit("pr_adc_n", {{"int main(void) {", "uint32_t acc = 2048u << 6;\nint main(void) {"},
                                     {"        uart_putnum((sum + N / 2) / N);", "        acc += raw - (acc >> 6);\n        uart_putnum(acc >> 6);"}}),
       false, "but column 2 does not equal the mean of the last N samples before a pause for any N"},
  });
}

// The fix the hint describes: an insertion sort of a copy, its middle element.
const char *kMedian5 =
    "int s[5];\n        for (int i = 0; i < 5; i++) {\n            int x = v[i], j = i;\n"
    "            while (j > 0 && s[j - 1] > x) {\n                s[j] = s[j - 1];\n                j--;\n            }\n"
    "            s[j] = x;\n        }\n        uart_putnum(s[2]);";

TEST(Lab3Adc, HumSampleTimeAndMedian) {
  const char *fakeHum = "    while (1) {\n        uart_putnum(2047 + (s_fake++ & 1));\n        uart_putc('\\n');\n        delay_ms(1);\n    }\n    while (1) {";
  runCases({
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}}), true, "Window ≈ 20.0 ms (40 samples)"},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 20"}}), false, "Window ≈ 10.0 ms (20 samples): σ 11 LSB — the hum is still there."},
      // 20 samples 1 ms apart: each sample is alone between pauses of 1 ms, yet the window is 20 ms.
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 20"}, {"delay_us(495);", "delay_ms(1);"}, {"delay_us(1300);", ""}}), true,
       "Window ≈ 20.1 ms (20 samples): σ 0.41 LSB — the hum is gone."},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 20"}, {"delay_us(495);", "delay_us(995);"}}), true,
       "Window ≈ 20.0 ms (20 samples)"},
      {"pr_adc_hum", edit("pr_adc_hum", {{"int main(void) {", "int s_fake = 0;\nint main(void) {"}, {"    while (1) {", fakeHum}}), false, "The printed values were not measured"},
      // A window measured once and printed for ever, and a mean since power-up: right while the
      // source stays where it started, not after it moves.
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"    while (1) {\n        uint32_t s = 0;\n        for", "    uint32_t s = 0;\n    while (1) {\n        if (s == 0) for"}}), false,
       "The source moved from 1.65 to 1.23 V (code ≈ 1526) in the middle of the run, and the lines after that show 2048 on average — the reading does not follow the input"},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"int main(void) {", "uint32_t total = 0, count = 0;\nint main(void) {"},
                                         {"uart_putnum((s + K / 2) / K);", "total += s;\n        count += K;\n        uart_putnum((total + count / 2) / count);"}}),
       false, "V (code ≈ 1526) in the middle of the run, and the lines go after it but do not arrive: from 2.5 to 5.0 s after "
              "the move they average 1578 — 52 LSB from the input"},
      // The hinted window, then a light filter of the window means: within 2 LSB of a step some
      // 0.45 s after it, which the statement does not forbid; one of y += (m − y) / 8 too, judged
      // 2.5 s after the move. A filter sixteen times as slow has not arrived by 5 s, and the same
      // filter in whole LSB stops 7 short of the input: both are said as lines that follow.
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40\nint y = 0;"},
                                         {"uart_putnum((s + K / 2) / K);", "int m = (s * 16 + K / 2) / K;\n        if (y == 0) y = m;\n"
                                                                           "        y += (m - y) / 4;\n        uart_putnum((y + 8) / 16);"}}),
       true, "— the hum is gone."},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40\nint y = 0;"},
                                         {"uart_putnum((s + K / 2) / K);", "int m = (s * 16 + K / 2) / K;\n        if (y == 0) y = m;\n"
                                                                           "        y += (m - y) / 64;\n        uart_putnum((y + 8) / 16);"}}),
       false, "V (code ≈ 1526) in the middle of the run, and the lines go after it but do not arrive: from 2.5 to 5.0 s after the move they average "},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40\nint y = 0;"},
                                         {"uart_putnum((s + K / 2) / K);", "int m = (s * 16 + K / 2) / K;\n        if (y == 0) y = m;\n"
                                                                           "        y += (m - y) / 8;\n        uart_putnum((y + 8) / 16);"}}),
       true, "— the hum is gone."},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40\nint y = 0;"},
                                         {"uart_putnum((s + K / 2) / K);", "int m = (s + K / 2) / K;\n        if (y == 0) y = m;\n"
                                                                           "        y += (m - y) / 8;\n        uart_putnum(y);"}}),
       false, "and the lines go after it but do not arrive: from 2.5 to 5.0 s after the move they average 1533 — 7 LSB from "
              "the input, where 2 are allowed; the check waits 5.0 s after a move for a filter to settle."},
      // The lowest value kept, or one held within 3 %: the step back up leaves them behind.
      {"pr_adc_hum", edit("pr_adc_hum", with({{"#define K 8", "#define K 40"}}, lowestKept("uart_putnum((s + K / 2) / K);", "(s + K / 2) / K"))), false,
       "then rose by 2.0 mV to 1.232 V (code ≈ 1528.7), and the lines after that show 1526.0 on average"},
      {"pr_adc_hum", edit("pr_adc_hum", with({{"#define K 8", "#define K 40"}}, heldWithin3("uart_putnum((s + K / 2) / K);", "(s + K / 2) / K"))), false,
       "then rose by 2.0 mV to 1.232 V (code ≈ 1528.7), and the lines after that show 1526.0 on average"},
      // Held until a reading differs by more than 3 LSB, just past the tolerance of 2: the step
      // back is a quarter past the tolerance. One held within 2 LSB stays within it and passes.
      {"pr_adc_hum", edit("pr_adc_hum", with({{"#define K 8", "#define K 40"}}, heldLsb("uart_putnum((s + K / 2) / K);", "(s + K / 2) / K", 3))), false,
       "then rose by 2.0 mV to 1.232 V (code ≈ 1528.7), and the lines after that show 1526.0 on average"},
      {"pr_adc_hum", edit("pr_adc_hum", with({{"#define K 8", "#define K 40"}}, heldLsb("uart_putnum((s + K / 2) / K);", "(s + K / 2) / K", 1))), true,
       "— the hum is gone."},
      // A line every 200 ms: the run lasts long enough for 15 lines, and each move for five.
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"delay_us(1300);", "delay_ms(200);"}}), true, "— the hum is gone."},
      // The latest first line and then a line every 2 s besides the 20 ms window; a line with a
      // label and a unit. A line every 2.4 s is past the slowest pace, and is told what the run waited for.
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"delay_us(1300);", "delay_ms(2000);"},
                                         {"    while (1) {", "    delay_ms(3000);\n    while (1) {"}}), true, "— the hum is gone."},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"delay_us(1300);", "delay_ms(2400);"},
                                         {"    while (1) {", "    delay_ms(3000);\n    while (1) {"}}), false,
       "Too few terminal lines: 13 in 32.5 s, while at least 15 are needed — the run waits for them as long as a line comes at least every 2 s."},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"        uart_putnum((s + K / 2) / K);\n        uart_putc('\\n');",
                                         "        uart_putc('U'); uart_putc('='); uart_putnum((s + K / 2) / K);\n"
                                         "        uart_putc(' '); uart_putc('L'); uart_putc('S'); uart_putc('B'); uart_putc('\\r'); uart_putc('\\n');"}}),
       true, "Window ≈ 20.0 ms (40 samples)"},
      {"pr_adc_smp", start("pr_adc_smp"), false, "SMP = 0 (1.5 cycles): code 1310"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}}), true, "the shortest time within the limit"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}, {"        uart_putnum(adc_read(0));",
                                         "        uart_putc('c'); uart_putc('h'); uart_putc('0'); uart_putc(':'); uart_putc(' ');\n        uart_putnum(adc_read(0));"}}),
       true, "the shortest time within the limit"},
      // The level in millivolts, cut to whole ones: read as its code, within the tolerance at SMP 4, not at 3.
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}, {"        uart_putnum(adc_read(0));",
                                         "        uart_putnum(adc_read(0) * 3300 / 4096);\n        uart_putc(' '); uart_putc('m'); uart_putc('V');"}}),
       true, "SMP = 4 (41.5 cycles): code 3101, error -1.24 LSB — the shortest time within the limit."},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 3"}, {"        uart_putnum(adc_read(0));",
                                         "        uart_putnum(adc_read(0) * 3300 / 4096);\n        uart_putc(' '); uart_putc('m'); uart_putc('V');"}}),
       false, "the S&H capacitor has no time to charge"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 5"}}), false, "shorter is possible"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 7"}}), false, "shorter is possible"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 3"}}), false, "the S&H capacitor has no time to charge"},
      // Channel 1 dropped, or a second conversion to charge the capacitor: SMP is no longer what is judged.
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 3"}, {"        adc_read(1);", "       "}}), false,
       "Channel 0 was converted 48 times, only 0 of them right after channel 1: reading channel 1 (0.5 V) just before channel 0 is part of the task — pick SMP so that one conversion is enough."},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 3"}, {"        uart_putnum(adc_read(0));", "        adc_read(0);\n        uart_putnum(adc_read(0));"}}), false,
       "Channel 0 was converted 96 times, only 48 of them right after channel 1"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"uart_putnum(adc_read(0));", "adc_read(0);\n        uart_putnum(3103);"}}), false, "The printed values were not measured"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}, {"int main(void) {", "uint32_t first = 0;\nint main(void) {"},
                                         {"uart_putnum(adc_read(0));", "if (first == 0) first = adc_read(0);\n        uart_putnum(first);"}}),
       false, "The source moved from 2.50 to 1.87 V (code ≈ 2321) in the middle of the run, and the lines after that show 3102 on average"},
      {"pr_adc_smp", edit("pr_adc_smp", with({{"#define SMP 0", "#define SMP 4"}}, lowestKept("uart_putnum(adc_read(0));", "adc_read(0)"))), false,
       "then rose by 2.0 mV to 1.872 V (code ≈ 2323.1), and the lines after that show 2320.0 on average"},
      {"pr_adc_smp", edit("pr_adc_smp", with({{"#define SMP 0", "#define SMP 4"}}, heldWithin3("uart_putnum(adc_read(0));", "adc_read(0)"))), false,
       "then rose by 2.0 mV to 1.872 V (code ≈ 2323.1), and the lines after that show 2320.0 on average"},
      {"pr_adc_smp", edit("pr_adc_smp", with({{"#define SMP 0", "#define SMP 4"}}, heldLsb("uart_putnum(adc_read(0));", "adc_read(0)", 3))), false,
       "then rose by 2.0 mV to 1.872 V (code ≈ 2323.1), and the lines after that show 2320.0 on average"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}, {"delay_ms(1);", "delay_ms(20);"}}), true, "the shortest time within the limit"},
      // The first line 1.5 s after the start: runs twice as long until it comes, the source
      // moved once the program prints; kept values still fail there.
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}, {"    while (1) {", "    delay_ms(1500);\n    while (1) {"}}), true,
       "the shortest time within the limit"},
      {"pr_adc_smp", edit("pr_adc_smp", with({{"#define SMP 0", "#define SMP 4"}, {"    while (1) {", "    delay_ms(1500);\n    while (1) {"}},
                                             lowestKept("uart_putnum(adc_read(0));", "adc_read(0)"))), false,
       "then rose by 2.0 mV to 1.872 V (code ≈ 2323.1), and the lines after that show 2320.0 on average"},
      {"pr_adc_n", edit("pr_adc_n", {{"#define N 16", "#define N 64"}, {"    while (1) {", "    delay_ms(1500);\n    while (1) {"}}), true,
       "N = 64: σ of the mean"},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"    while (1) {", "    delay_ms(1500);\n    while (1) {"}}), true,
       "— the hum is gone."},
      // A line every 100 ms, or a line a second: the run is stretched until it holds the lines
      // the σ needs, and a value kept at that pace still fails.
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}, {"delay_ms(1);", "delay_ms(100);"}}), true,
       "the shortest time within the limit"},
      {"pr_adc_smp", edit("pr_adc_smp", {{"#define SMP 0", "#define SMP 4"}, {"delay_ms(1);", "delay_ms(1000);"}}), true,
       "the shortest time within the limit"},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"delay_us(1300);", "delay_ms(1000);"}}), true,
       "— the hum is gone."},
      {"pr_adc_hum", edit("pr_adc_hum", with({{"#define K 8", "#define K 40"}, {"delay_us(1300);", "delay_ms(1000);"}},
                                             lowestKept("uart_putnum((s + K / 2) / K);", "(s + K / 2) / K"))), false,
       "then rose by 2.0 mV to 1.232 V (code ≈ 1528.7), and the lines after that show 1526.0 on average"},
      {"pr_adc_hum", edit("pr_adc_hum", {{"#define K 8", "#define K 40"}, {"    while (1) {\n        uint32_t s = 0;\n        for", "    delay_ms(1500);\n    uint32_t s = 0;\n    while (1) {\n        if (s == 0) for"}}), false,
       "The source moved from 1.65 to 1.23 V (code ≈ 1526) in the middle of the run, and the lines after that show 2048 on average"},
      {"pr_adc_median", edit("pr_adc_median", {{"    while (1) {", "    delay_ms(1500);\n    while (1) {"}}), false, "the spikes get through"},
      {"pr_adc_median", start("pr_adc_median"), false, "the spikes get through"},
      {"pr_adc_median", edit("pr_adc_median", {{"uart_putnum((sum + 2) / 5);", "uart_putnum(2048);"}}), false, "the result never changes"},
      // A mean of the middle three: two spikes of one sign in one window still pass.
      {"pr_adc_median",
       edit("pr_adc_median", {{"uart_putnum((sum + 2) / 5);",
                               "int lo = v[0], hi = v[0];\n        for (int i = 1; i < 5; i++) {\n"
                               "            if (v[i] < lo) lo = v[i];\n            if (v[i] > hi) hi = v[i];\n        }\n"
                               "        uart_putnum((sum - lo - hi + 1) / 3);"}}),
       false, "Worst deviation 104 LSB over 387 lines, σ 9.14 — the spikes get through."},
      // Medians of five, of three, and of five followed by a mean of the last four.
      {"pr_adc_median", edit("pr_adc_median", {{"uart_putnum((sum + 2) / 5);", kMedian5}}), true, "no spike gets through"},
      // A median 5 LSB off strays within the statement's 15 LSB, and follows the input as far.
      {"pr_adc_median", edit("pr_adc_median", {{"uart_putnum((sum + 2) / 5);",
                                               std::string(kMedian5, std::strlen(kMedian5) - std::strlen("uart_putnum(s[2]);")) + "uart_putnum(s[2] + 5);"}}),
       true, "no spike gets through"},
      // A title line with a number, then labelled medians.
      {"pr_adc_median", edit("pr_adc_median", {{"uart_putnum((sum + 2) / 5);", std::string("uart_putc('m'); uart_putc('=');\n        ") + kMedian5},
                                               {"    adc_init(4);\n", "    adc_init(4);\n    uart_putc('M'); uart_putc(' '); uart_putnum(5); uart_putc('\\n');\n"}}),
       true, "no spike gets through"},
      {"pr_adc_median", edit("pr_adc_median", {{"uart_putnum((sum + 2) / 5);", kMedian5}, {"delay_ms(1);", "delay_ms(10);"}}), true, "no spike gets through"},
      // A line every 250 ms, after a wait: 100 of them take 25 s, within what the run waits for.
      {"pr_adc_median", edit("pr_adc_median", {{"uart_putnum((sum + 2) / 5);", kMedian5}, {"delay_ms(1);", "delay_ms(250);"},
                                               {"    while (1) {", "    delay_ms(2000);\n    while (1) {"}}),
       true, "no spike gets through"},
      // Medians averaged since power-up smooth the spikes and stop following the input.
      {"pr_adc_median",
       edit("pr_adc_median", {{"int v[5];", "int v[5];\nuint32_t total = 0, count = 0;"},
                              {"uart_putnum((sum + 2) / 5);",
                               std::string(kMedian5, std::strlen(kMedian5) - std::strlen("uart_putnum(s[2]);")) +
                                   "total += s[2];\n        count++;\n        uart_putnum((total + count / 2) / count);"}}),
       false, "V (code ≈ 1526) in the middle of the run, and the lines after that show"},
      {"pr_adc_median",
       edit("pr_adc_median", {{"i < 5; i++) {\n            v[i]", "i < 3; i++) {\n            v[i]"},
                              {"uart_putnum((sum + 2) / 5);",
                               "int a = v[0], b = v[1], c = v[2];\n"
                               "        uart_putnum(a > b ? (b > c ? b : (a > c ? c : a)) : (a > c ? a : (b > c ? c : b)));"}}),
       true, "no spike gets through"},
      {"pr_adc_median",
       edit("pr_adc_median", {{"int v[5];", "int v[5];\nint last[4], seen = 0;"},
                              {"uart_putnum((sum + 2) / 5);",
                               std::string(kMedian5, std::strlen(kMedian5) - std::strlen("uart_putnum(s[2]);")) +
                                   "last[seen++ % 4] = s[2];\n        int k = seen < 4 ? seen : 4, t = 0;\n"
                                   "        for (int i = 0; i < k; i++) t += last[i];\n        uart_putnum((t + k / 2) / k);"}}),
       true, "no spike gets through"},
  });
}

// 800 ms of printing without a pause overflows the terminal; a line cut by the drop of
// the oldest bytes is not read as a value.
TEST(Lab3Adc, ColumnSkipsTheCutLineOfAFullTerminal) {
  const std::string code = edit("pr_adc_n", {{"    while (1) {", "    while (1) {\n        uart_putnum(204711);\n        uart_putc('\\n');\n    }\n    while (1) {"}});
  const auto run = adcRun(code, 800, sandbox::AdcCfg{});
  ASSERT_FALSE(run->failed());
  EXPECT_GT(sandbox::terminalOf(run->board())->received.size(), sandbox::TerminalDevice::kKeep - sandbox::TerminalDevice::kTrim);
  const std::vector<double> col = adcColumn(run->board(), 0);
  EXPECT_GT(col.size(), 400u);
  for (double v : col) ASSERT_EQ(v, 204711);
}

TEST(Lab3Adc, RunsAreRepeatable) {
  sandbox::AdcCfg cfg;
  adcHumCfg(cfg);
  const std::string code = start("pr_adc_hum");
  const std::string first = sandbox::terminalOf(adcRun(code, 60, cfg)->board())->text();
  clearMemos();
  const std::string again = sandbox::terminalOf(adcRun(code, 60, cfg)->board())->text();
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, again);
  std::vector<int> a, b;
  clearMemos();
  for (const auto &c : dynamic_cast<sandbox::AdcPeriph *>(adcRun(code, 60, cfg)->board().periph(sandbox::Periph::adc))->log) a.push_back(c.code);
  clearMemos();
  for (const auto &c : dynamic_cast<sandbox::AdcPeriph *>(adcRun(code, 60, cfg)->board().periph(sandbox::Periph::adc))->log) b.push_back(c.code);
  EXPECT_GT(a.size(), 50u);
  EXPECT_EQ(a, b);
}

TEST(DmaModeTasks, RingHalvesAndMode) {
  const std::string minc = "DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_PSIZE_0";
  // The half-transfer branch summing from ht, the transfer-complete one from tc.
  auto halves = [](const std::string &ht, const std::string &tc,
                   std::vector<std::pair<std::string, std::string>> more = {}) {
    more.insert(more.begin(), {{"        add_half(N / 2);", "        add_half(" + tc + ");"},
                               {"    // HT разрешён", "    if (DMA1->ISR & DMA_ISR_HTIF1) {\n        DMA1->IFCR = DMA_IFCR_CHTIF1;\n"
                                                    "        add_half(" + ht + ");\n    }\n    // HT разрешён"}});
    return edit("pr_adc_half", more);
  };
  auto renamed = [](const std::string &code) { return std::regex_replace(code, std::regex("\\bbuf\\b"), "samples"); };
  auto offset = [](const std::string &code) {
    std::string s = std::regex_replace(code, std::regex("volatile uint16_t buf\\[N\\];"), "volatile uint16_t store[N + 6];");
    s = std::regex_replace(s, std::regex("\\(uint32_t\\)buf;"), "(uint32_t)&store[6];");
    return std::regex_replace(s, std::regex("\\bbuf\\[i"), "store[6 + i");
  };
  runCases({
      {"pr_adc_ring", start("pr_adc_ring"), false, ", 47 zeros: triples ≈ 2048, 620, 1489 were expected."},
      {"pr_adc_ring", edit("pr_adc_ring", {{"DMA1_Channel1->CCR = DMA_CCR1_PSIZE_0", minc}}), false, "DMA made 48 transfers"},
      // Both flags, the ADC started after a wait longer than the Part's run: the run waits for the ring.
      {"pr_adc_ring", edit("pr_adc_ring", {{"DMA1_Channel1->CCR = DMA_CCR1_PSIZE_0", "DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_CIRC | DMA_CCR1_PSIZE_0"},
                                           {"    uart_init();\n", "    uart_init();\n    delay_ms(2500);\n"}}),
       true, "— a ring."},
      {"pr_adc_ring", edit("pr_adc_ring", {{"volatile uint16_t buf[N];", "volatile uint16_t data[N];"}, {"(uint32_t)buf", "(uint32_t)data"}, {"sum0 += buf[i];", "sum0 += data[i];"}, {"sum1 += buf[i + 1];", "sum1 += data[i + 1];"}, {"sum17 += buf[i + 2];", "sum17 += data[i + 2];"}}), false, "The program has no buf array."},
      // HT enabled and never cleared: the handler runs again at once, and main() never prints.
      {"pr_adc_half", start("pr_adc_half"), false, "The interrupt comes every 0.2 µs and leaves main() no time: the check stopped after "},
      {"pr_adc_half", edit("pr_adc_half", {{"    // HT разрешён", "    if (DMA1->ISR & DMA_ISR_HTIF1) DMA1->IFCR = DMA_IFCR_CHTIF1;\n    // HT разрешён"}}), false, "part of the buffer is lost"},
      {"pr_adc_half", halves("0", "N / 2"), true, "rounds summed: both halves, each once."},
      // A line every 100 or 200 ms: the statement sets no pace.
      {"pr_adc_half", halves("0", "N / 2", {{"HAL_Delay(50);", "HAL_Delay(100);"}}), true, "rounds summed: both halves, each once."},
      {"pr_adc_half", halves("0", "N / 2", {{"HAL_Delay(50);", "HAL_Delay(200);"}}), true, "rounds summed: both halves, each once."},
      // A line every 300 ms or every 2 s, and a fourth number on the line: the means are there.
      {"pr_adc_half", halves("0", "N / 2", {{"HAL_Delay(50);", "HAL_Delay(300);"}}), true, "rounds summed: both halves, each once."},
      {"pr_adc_half", halves("0", "N / 2", {{"HAL_Delay(50);", "HAL_Delay(2000);"}}), true, "rounds summed: both halves, each once."},
      {"pr_adc_half", halves("0", "N / 2", {{"            uart_putc('\\n');", "            uart_putc(' ');\n            uart_putnum(r);\n            uart_putc('\\n');"}}),
       true, "rounds summed: both halves, each once."},
      // The count first, and labels before each mean: the means are read where they stand, and followed there.
      {"pr_adc_half", halves("0", "N / 2", {{"            uart_putnum((s0 + r / 2) / r);", "            uart_putnum(r);\n            uart_putc(' ');\n            uart_putnum((s0 + r / 2) / r);"}}),
       true, "rounds summed: both halves, each once."},
      {"pr_adc_half", halves("0", "N / 2", {{"            uart_putnum((s0 + r / 2) / r);", "            uart_putc('a'); uart_putc('='); uart_putnum((s0 + r / 2) / r);"},
                                            {"            uart_putnum((s1 + r / 2) / r);", "            uart_putc('b'); uart_putc('='); uart_putnum((s1 + r / 2) / r);"},
                                            {"            uart_putc('\\n');", "            uart_putc('\\r'); uart_putc('\\n');"}}),
       true, "rounds summed: both halves, each once."},
      // The sums right, the means printed from the first batch for ever: they stop following the source.
      {"pr_adc_half", halves("0", "N / 2", {{"volatile uint32_t halves = 0;", "volatile uint32_t halves = 0;\nuint32_t m0 = 0;"},
                                            {"            uart_putnum((s0 + r / 2) / r);", "            if (m0 == 0) m0 = (s0 + r / 2) / r;\n            uart_putnum(m0);"}}),
       false, "The source moved from 1.65 to 1.23 V (code ≈ 1526) in the middle of the run, and the lines after that show 2048 on average"},
      {"pr_adc_half", halves("0", "N / 2", lowestKept("            uart_putnum((s0 + r / 2) / r);", "(s0 + r / 2) / r")), false,
       "then rose by 10.1 mV to 1.240 V (code ≈ 1538.7), and the lines after that show 1526.0 on average"},
      {"pr_adc_half", halves("0", "N / 2", heldWithin3("            uart_putnum((s0 + r / 2) / r);", "(s0 + r / 2) / r")), false,
       "then rose by 10.1 mV to 1.240 V (code ≈ 1538.7), and the lines after that show 1526.0 on average"},
      {"pr_adc_half", halves("0", "N / 2", heldLsb("            uart_putnum((s0 + r / 2) / r);", "(s0 + r / 2) / r", 13)), false,
       "then rose by 10.1 mV to 1.240 V (code ≈ 1538.7), and the lines after that show 1526.0 on average"},
      // The right number of rounds, but read from the half that DMA is writing.
      {"pr_adc_half", halves("N / 2", "0"), false, "a handler summed the half of buf that DMA is still writing"},
      {"pr_adc_half", halves("N / 2", "N / 2"), false, "On HT the first half is ready, buf[0]…buf[23]; on TC the second"},
      {"pr_adc_half", halves("0", "0"), false, "a handler summed the half of buf that DMA is still writing"},
      // The array under another name, and DMA into the middle of a longer one: the marked
      // memory is where CMAR points.
      {"pr_adc_half", renamed(halves("0", "N / 2")), true, "rounds summed: both halves, each once."},
      {"pr_adc_half", renamed(halves("N / 2", "0")), false,
       "a handler summed the half of samples that DMA is still writing. On HT the first half is ready, "
       "samples[0]…samples[23]; on TC the second, samples[24]…samples[47]."},
      {"pr_adc_half", offset(halves("0", "N / 2")), true, "rounds summed: both halves, each once."},
      {"pr_adc_half", offset(halves("N / 2", "0")), false,
       "a handler summed the half of store that DMA is still writing. On HT the first half is ready, "
       "store[6]…store[29]; on TC the second, store[30]…store[53]."},
      // CMAR at a local array: no global names it.
      {"pr_adc_half", std::regex_replace(std::regex_replace(halves("N / 2", "0"), std::regex("volatile uint16_t buf\\[N\\];"), "volatile uint16_t *buf;"),
                                         std::regex("    DMA1_Channel1->CPAR"), "    static uint16_t block[N];\n    buf = block;\n    DMA1_Channel1->CPAR"),
       false, "a handler summed the half of the DMA buffer that DMA is still writing. On HT the first half is ready; on TC the second."},
      {"pr_ol_mode", start("pr_ol_mode"), false, "The second line “MODE 3: GARBAGE?” is missing from the glass. SCK idles at 1, SPI1->CR1 = 0x"},
      // Mode 0 restored after the sensor's switch passes; the switch dropped does not.
      {"pr_ol_mode", edit("pr_ol_mode", {{"    oled_text(0, 3,", "    spi_mode(0);\n    oled_text(0, 3,"}}), true, "Both lines are on the glass: SPI is back in mode 0."},
      // A program that waits first, or talks to its sensor for 2 s: the run waits for both lines.
      {"pr_ol_mode", edit("pr_ol_mode", {{"    oled_text(0, 3,", "    spi_mode(0);\n    oled_text(0, 3,"}, {"    SystemClock_Config();\n", "    SystemClock_Config();\n    delay_ms(2500);\n"}}),
       true, "Both lines are on the glass: SPI is back in mode 0."},
      {"pr_ol_mode", edit("pr_ol_mode", {{"    oled_text(0, 3,", "    delay_ms(2000);\n    spi_mode(0);\n    oled_text(0, 3,"}}), true,
       "Both lines are on the glass: SPI is back in mode 0."},
      {"pr_ol_mode", edit("pr_ol_mode", {{"    spi_mode(SPI_CR1_CPOL | SPI_CR1_CPHA);", "   "}}), false,
       "Both lines are on the glass, but SPI never went to mode 3 (SCK never idled high): the switch for the sensor has to stay — go back to mode 0 after the exchange with it."},
      {"pr_ol_mode", edit("pr_ol_mode", {{"    spi_mode(SPI_CR1_CPOL | SPI_CR1_CPHA);", "    SPI1->CR1 |= SPI_CR1_CPOL | SPI_CR1_CPHA;\n    SPI1->CR1 &= ~(SPI_CR1_CPOL | SPI_CR1_CPHA);"}}), true,
       "Both lines are on the glass"},
  });
}

}  // namespace
}  // namespace practicum
