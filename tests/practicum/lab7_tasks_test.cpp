// The lab-7 tasks: their verdicts on the starting programs and on variants of the
// references, the text readings, the pressed codes against the bench script, the memo.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <limits>
#include <sstream>

#include "board/lab4_cfg.h"
#include "lab/ir_nec.h"
#include "lab/lab4_bench.h"
#include "practicum/host.h"
#include "practicum/lab7_tasks.h"
#include "practicum/task.h"

namespace practicum {
namespace {

std::string fixture(const std::string &id) {
  std::ifstream in(std::string(VOLTARIA_FIXTURES_DIR) + "/practicum/" + id + ".c", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string start(const char *id) { return findTask(id)->example().code(false); }

// The text with its first occurrence of `from` replaced; the piece must be there.
std::string edited(std::string code, const std::string &from, const std::string &to) {
  const size_t at = code.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) code.replace(at, from.size(), to);
  return code;
}

std::string verdict(const char *id, const std::string &code, bool ru = false) {
  PrCtx c;
  c.code = code;
  const PrVerdict v = runCheck(*findTask(id), c, {});
  return (v.ok ? "ok: " : "fail: ") + (ru ? v.ru : v.en);
}

// A program on the HX711 stand that only prints the given line, over and over.
std::string printer(const std::string &line) {
  return "#include \"stm32f10x.h\"\n"
         "void uart_puts(const char *s) {\n"
         "    while (*s) { while (!(USART1->SR & USART_SR_TXE)) {} USART1->DR = *s++; }\n"
         "}\n"
         "int main(void) {\n"
         "    SystemClock_Config();\n"
         "    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
         "    GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4);\n"
         "    USART1->BRR = 625;\n"
         "    USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE;\n"
         "    while (1) {\n"
         "        uart_puts(\"" + line + "\\r\\n\");\n"
         "        delay_ms(100);\n"
         "    }\n"
         "}\n";
}

TEST(Lab7Tasks, Verdicts) {
  const std::string tmRef = fixture("pr_tm_fast");
  const std::string irRef = fixture("pr_ir_psc");
  struct Case {
    const char *task;
    std::string code;
    std::string want;
  } cases[] = {
      {"pr_tm_fast", start("pr_tm_fast"),
       "fail: The display: dark, 0 bytes ACKed, 1560 clocks lost, 0 unknown commands. The run waited 4.7 s for “1234”. "
       "The clocks are too short: CLK does not rise through the pull-up in time — lengthen the half period."},
      {"pr_tm_fast", tmRef, "ok: The display shows “1234”, 18 frames, 42 bytes ACKed, no lost clocks."},
      // "1234" for 200 ms, then a blank for 200 ms, over and over: no steady picture.
      {"pr_tm_fast",
       edited(edited(tmRef, "const uint8_t text1234[4] = {0x06, 0x5B, 0x4F, 0x66};",
                     "const uint8_t text1234[4] = {0x06, 0x5B, 0x4F, 0x66};\nconst uint8_t blank[4] = {0, 0, 0, 0};"),
              "        delay_ms(200);\n", "        delay_ms(200);\n        tm_show(blank);\n        delay_ms(200);\n"),
       "fail: The display showed “1234” at 20 ms, but at 220 ms: “    ”, 14 bytes ACKed, 0 clocks lost, 0 unknown "
       "commands. It has to keep showing “1234”."},
      {"pr_tm_msb", start("pr_tm_msb"),
       "fail: The display: dark, 168 bytes ACKed, 0 clocks lost, 72 unknown commands. The run waited 4.7 s for “1234”."},
      // "1234" on the display, but one frame began with no command.
      {"pr_tm_msb",
       edited(tmRef, "    tm_pins();\n", "    tm_pins();\n    tm_start();\n    tm_byte(0x12);\n    tm_stop();\n"),
       "fail: The display: “1234”, 169 bytes ACKed, 0 clocks lost, 1 unknown command."},
      {"pr_mx_scan", start("pr_mx_scan"), "fail: 1 of 8 rows match. The run waited 4.4 s for the whole smiley."},
      {"pr_mx_bsy", start("pr_mx_bsy"), "fail: 6 of 8 rows match. The run waited 4.4 s for the whole smiley."},
      // The smiley drawn, then the matrix shut down and woken every 150 ms.
      {"pr_mx_scan",
       edited(fixture("pr_mx_scan"), "        __WFI();",
              "        delay_ms(150);\n        mx_write(0x0C, 0);\n        delay_ms(150);\n        mx_write(0x0C, 1);"),
       "fail: The whole smiley was there at 20 ms, but at 160 ms only 0 of 8 rows matched. The smiley has to stay "
       "whole."},
      {"pr_hx_sign", start("pr_hx_sign"),
       "fail: There are 500 g on the platform, but the terminal shows -38562.2 g."},
      // A fixed "500.0 g" reads right only while the load is the quoted one.
      {"pr_hx_sign", printer("m=500.0 g"),
       "fail: With 500 g the scales are right, but the 2000 g put on at the 2nd second show as 500.0 g."},
      // The sign tested on bit 19 (0x80000): right for the quoted load, negative for 2 kg.
      {"pr_hx_sign", edited(fixture("pr_hx_sign"), "    if (v & 0x800000)", "    if (v & 0x80000)"),
       "fail: With 500 g the scales are right, but the 2000 g put on at the 2nd second show as -37062.2 g. The raw "
       "number here is +730151, a positive one: the sign is bit 23 (0x800000) alone."},
      {"pr_hx_sign", edited(fixture("pr_hx_sign"), "    if (v & 0x800000) v |= 0xFF000000;", "    v = (int32_t)(v << 8) >> 8;"),
       "ok: After 2 s the scales show 499.9 g with 500 g on the platform."},
      {"pr_hx_sign", fixture("pr_hx_sign"), "ok: After 2 s the scales show 499.9 g with 500 g on the platform."},
      {"pr_hx_sign", printer("m=501.5 g"), "fail: There are 500 g on the platform, but the terminal shows 501.5 g."},
      // Any decimal format: "m=500 g" is 500 g, and stays so when the load changes.
      {"pr_hx_sign", printer("m=500 g"),
       "fail: With 500 g the scales are right, but the 2000 g put on at the 2nd second show as 500.0 g."},
      {"pr_hx_sign", printer("tare=0"), "fail: In the 5.1 s of the run the program printed no “m=… g”."},
      // A mass in other words and signs: the label elsewhere, only the unit, a sign parted by a blank.
      {"pr_hx_sign", edited(fixture("pr_hx_sign"), "uart_puts(\"m=\");", "uart_puts(\"Mass: \");"),
       "ok: After 2 s the scales show 499.9 g with 500 g on the platform."},
      {"pr_hx_sign",
       edited(edited(fixture("pr_hx_sign"), "uart_puts(\"m=\");", "uart_puts(\"\");"), "        uart_putc('-');",
              "        uart_puts(\"- \");"),
       "ok: After 2 s the scales show 499.9 g with 500 g on the platform."},
      // A mass averaged over the last 16 reads (1.6 s) follows the load on and off.
      {"pr_hx_sign",
       edited(edited(fixture("pr_hx_sign"), "int tare = 0;", "int tare = 0;\nint32_t win[16];\nint wi = 0;"),
              "        int32_t v = hx_read();\n",
              "        win[wi & 15] = hx_read();\n        wi++;\n        int32_t v = 0;\n"
              "        for (int k = 0; k < 16; k++) v += (wi >= 16 || k < wi) ? win[k] : tare;\n        v /= 16;\n"),
       "ok: After 2 s the scales show 499.9 g with 500 g on the platform."},
      // The highest mass ever kept: right while the load only grows.
      {"pr_hx_sign",
       edited(fixture("pr_hx_sign"), "        g10 = (v - tare) * 100 / 4295;\n",
              "        int g = (v - tare) * 100 / 4295;\n        if (g > g10) g10 = g;\n"),
       "fail: With 500 and 2000 g the scales are right, but the load was taken off at 3.0 s, and 5 s later the "
       "terminal shows 2000.0 g instead of 0."},
      // Tared only once the load is on: the mass after it reads 0.
      {"pr_hx_sign", edited(fixture("pr_hx_sign"), "    int32_t sum = 0;\n", "    delay_ms(2500);\n    int32_t sum = 0;\n"),
       "fail: There are 500 g on the platform, but the terminal shows 0.0 g."},
      // Weighed every 2 s, the first at 1 s: the first mass after the load comes at 3 s.
      {"pr_hx_sign", edited(fixture("pr_hx_sign"), "        put_mass(g10);\n", "        put_mass(g10);\n        delay_ms(2000);\n"),
       "ok: After 2 s the scales show 499.9 g with 500 g on the platform."},
      {"pr_hx_sleep", start("pr_hx_sleep"), "fail: 25 power-downs in the middle of a read."},
      // Three reads a second, or one every 2 s after a wait: what the statement asks holds.
      {"pr_hx_sleep", edited(fixture("pr_hx_sleep"), "        uart_puts(\"\\r\\n\");\n", "        uart_puts(\"\\r\\n\");\n        delay_ms(333);\n"),
       "ok: 4 numbers read without power-downs, a 1.4 µs pulse, raw=-128870."},
      // A display refresh interrupt let in after eight good reads: a power-down later in the
      // statement's 1.5 s.
      {"pr_hx_sleep",
       edited(edited(edited(edited(fixture("pr_hx_sleep"), "    __disable_irq();\n", ""), "    __enable_irq();\n", ""),
                     "int main(void) {",
                     "void TIM2_IRQHandler(void) {\n    TIM2->SR = ~TIM_SR_UIF;\n    delay_us(80);\n}\n\nint main(void) {"),
              "    while (1) {\n        raw = hx_read();\n",
              "    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n    TIM2->PSC = 72 - 1;\n    TIM2->ARR = 190 - 1;\n"
              "    TIM2->DIER = TIM_DIER_UIE;\n    NVIC_EnableIRQ(TIM2_IRQn);\n    int n = 0;\n"
              "    while (1) {\n        raw = hx_read();\n        if (++n == 8) TIM2->CR1 = TIM_CR1_CEN;\n"),
       "fail: 1 power-down in the middle of a read."},
      {"pr_hx_sleep",
       edited(edited(fixture("pr_hx_sleep"), "    while (1) {\n", "    delay_ms(2500);\n    while (1) {\n"),
              "        uart_puts(\"\\r\\n\");\n", "        uart_puts(\"\\r\\n\");\n        delay_ms(2000);\n"),
       "ok: 3 numbers read without power-downs, a 1.4 µs pulse, raw=-128852."},
      {"pr_hx_sleep", edited(fixture("pr_hx_sleep"), "    while (1) {\n", "    while (1) {\n        delay_ms(4000);\n"),
       "fail: In the 7.1 s of the run 1 number was read, while the check waited for 3."},
      {"pr_hx_sleep", edited(fixture("pr_hx_sleep"), "uart_puts(\"raw=\");", "uart_puts(\"r=\");"),
       "fail: In the 7.1 s of the run the program printed no “raw=…”."},
      {"pr_hx_sleep", edited(fixture("pr_hx_sleep"), "\n#define PULSE_US 1", "\n#define PULSE_US 55"),
       "fail: No power-downs, but the PD_SCK pulse is 55.4 µs: the datasheet allows at most 50."},
      // A silent program is given a second round of the same keys, for one that listens late.
      {"pr_ir_psc", start("pr_ir_psc"),
       "fail: The bench pressed 45 0C 18 5E 15 43 at 0.3–1.8 s and again at 3.3–4.8 s, while in the 16.4 s of the run "
       "the program printed —."},
      {"pr_ir_edge", start("pr_ir_edge"),
       "fail: The bench pressed 45 0C 18 5E 15 43 at 0.3–1.8 s and again at 3.3–4.8 s, while in the 16.4 s of the run "
       "the program printed —."},
      // The codes in any case and spelling of the label.
      {"pr_ir_psc", edited(irRef, "\"0123456789ABCDEF\"", "\"0123456789abcdef\""),
       "ok: 6 keys pressed — every code printed in order: 45 0C 18 5E 15 43."},
      {"pr_ir_psc", edited(irRef, "uart_puts(\" cmd=\");", "uart_puts(\" CMD: 0x\");"),
       "ok: 6 keys pressed — every code printed in order: 45 0C 18 5E 15 43."},
      {"pr_ir_psc",
       edited(irRef, "                uart_hex2(cmd);\n",
              "                uart_putc('0' + cmd / 100);\n                uart_putc('0' + cmd / 10 % 10);\n"
              "                uart_putc('0' + cmd % 10);\n"),
       "ok: 6 keys pressed — every code printed in order: 45 0C 18 5E 15 43."},
      // The receiver set up only after 2.5 s: the second round is printed whole.
      {"pr_ir_psc", edited(irRef, "    ir_init();\n    while", "    delay_ms(2500);\n    ir_init();\n    while"),
       "ok: 6 keys pressed at 0.3–1.8 s and again at 3.3–4.8 s — from press 7 on the program printed every code in "
       "order: 45 0C 18 5E 15 43."},
      // Frames queued by the interrupt and printed one every 700 ms: all twelve, late.
      {"pr_ir_psc",
       edited(edited(edited(irRef, "        got = 1;\n", "        q[qh & 15] = code;\n        qh++;\n"),
                     "volatile int got = 0;", "volatile int got = 0;\nvolatile uint32_t q[16];\nvolatile int qh = 0;\nint qt = 0;"),
              "        __WFI();\n        if (got) {\n            got = 0;\n            uint32_t c = code;",
              "        if (qt == qh) __WFI();\n        if (qt != qh) {\n            delay_ms(700);\n"
              "            uint32_t c = q[qt & 15];\n            qt++;"),
       "ok: 6 keys pressed at 0.3–1.8 s and again at 3.3–4.8 s — from press 1 on the program printed every code in "
       "order: 45 0C 18 5E 15 43 45 0C 18 5E 15 43."},
      // Only the first frame: the capture interrupt is switched off after it.
      {"pr_ir_psc", edited(irRef, "        got = 1;\n", "        got = 1;\n        TIM2->DIER = 0;\n"),
       "fail: The bench pressed 45 0C 18 5E 15 43 at 0.3–1.8 s and again at 3.3–4.8 s, while in the 16.4 s of the run "
       "the program printed 45."},
      // Deaf for 400 ms after each frame: every other key of a quick sequence is lost.
      {"pr_ir_psc",
       edited(irRef, "            if ((addr ^ naddr)",
              "            TIM2->DIER = 0;\n            delay_ms(400);\n            TIM2->SR = 0;\n"
              "            TIM2->DIER = TIM_DIER_CC1IE;\n            if ((addr ^ naddr)"),
       "fail: The bench pressed 45 0C 18 5E 15 43 at 0.3–1.8 s and again at 3.3–4.8 s, while in the 16.4 s of the run "
       "the program printed 45 18 15 45 18 15."},
      {"pr_ir_psc", edited(irRef, "                uart_puts(\"\\r\\n\");\n",
                           "                uart_puts(\"\\r\\n\");\n                uart_puts(\"addr=00 cmd=\");\n"
                           "                uart_hex2(cmd);\n                uart_puts(\"\\r\\n\");\n"),
       "fail: The bench pressed 45 0C 18 5E 15 43 at 0.3–1.8 s and again at 3.3–4.8 s, while in the 16.4 s of the run "
       "the program printed 45 45 0C 0C 18 18 5E 5E 15 15 43 43 45 45 0C 0C 18 18 5E 5E 15 15 43 43."},
      {"pr_ir_psc", irRef, "ok: 6 keys pressed — every code printed in order: 45 0C 18 5E 15 43."},
      // A command equal to the last one dropped as if it were a held key: "1" pressed twice prints once.
      {"pr_ir_psc", edited(edited(irRef, "int frames = 0;", "int frames = 0;\nint prev = -1;"),
                           "(cmd ^ ncmd) == 0xFF) {", "(cmd ^ ncmd) == 0xFF && cmd != prev) {\n                prev = cmd;"),
       "fail: The bench pressed “1” twice, then “2” — 0C 0C 18, at 0.3–0.9 s and again at 3.3–3.9 s, while in the "
       "10.4 s of the run the program printed 0C 18 0C 18. A key pressed again is a new frame with the same command, "
       "and it must be printed too; a held key sends repeat codes, not new frames."},
      {"pr_ir_edge", edited(edited(fixture("pr_ir_edge"), "int frames = 0;", "int frames = 0;\nint prev = -1;"),
                            "(cmd ^ ncmd) == 0xFF) {", "(cmd ^ ncmd) == 0xFF && cmd != prev) {\n                prev = cmd;"),
       "fail: The bench pressed “1” twice, then “2” — 0C 0C 18, at 0.3–0.9 s and again at 3.3–3.9 s, while in the "
       "10.4 s of the run the program printed 0C 18 0C 18. A key pressed again is a new frame with the same command, "
       "and it must be printed too; a held key sends repeat codes, not new frames."},
      {"pr_ir_edge", fixture("pr_ir_edge"), "ok: 6 keys pressed — every code printed in order: 45 0C 18 5E 15 43."},
      // Codes printed by a loop that looks every 300 ms: in time on the statement's run, and on the
      // run with "1" twice, which waits as long after its last press.
      {"pr_ir_psc", edited(irRef, "__WFI();", "delay_ms(300);"),
       "ok: 6 keys pressed — every code printed in order: 45 0C 18 5E 15 43."},
  };
  for (const Case &c : cases) EXPECT_EQ(verdict(c.task, c.code), c.want) << c.task;
  // The Russian side writes the decimal comma.
  EXPECT_EQ(verdict("pr_hx_sign", printer("m=501.5 g"), true),
            "fail: На платформе 500 г, а терминал показывает 501,5 г.");
  EXPECT_EQ(verdict("pr_hx_sleep", fixture("pr_hx_sleep"), true).rfind("ok: Прочитано ", 0), 0u);
  EXPECT_EQ(verdict("pr_hx_sign", edited(fixture("pr_hx_sign"), "    if (v & 0x800000)", "    if (v & 0x80000)"), true),
            "fail: С 500 г весы верны, но 2000 г, положенные на 2-й секунде, терминал показывает как -37062,2 г. Сырое "
            "число тут +730151 — положительное: знак — только бит 23 (0x800000).");
}

TEST(Lab7Tasks, DisplaysAreJudgedOnceAProgramThatWaitsFirstShowsThem) {
  EXPECT_EQ(verdict("pr_tm_fast", edited(fixture("pr_tm_fast"), "    tm_pins();\n", "    delay_ms(2500);\n    tm_pins();\n")).rfind("ok: ", 0), 0u);
  EXPECT_EQ(verdict("pr_mx_scan", edited(fixture("pr_mx_scan"), "    spi_init();\n", "    HAL_Delay(2500);\n    spi_init();\n")).rfind("ok: ", 0), 0u);
}

TEST(Lab7Tasks, BuildErrorsComeFirst) {
  EXPECT_EQ(verdict("pr_mx_bsy", "int main(void) { int x = ; }\n").rfind("fail: The program does not build (line 1)", 0),
            0u);
}

TEST(Lab7Tasks, TextReadings) {
  // Any decimal format, wherever the label stands; a sign parted from its digits is no number.
  EXPECT_EQ(prHxLastGrams("m=12.5 g\nm=-0.5 g\nm=7.25 g\n"), 7.25);
  EXPECT_EQ(prHxLastGrams("tare=-128849\nm=- 1.0 g\n"), -1);
  EXPECT_EQ(prHxLastGrams("m=5 - 3 g\n"), 5);
  EXPECT_EQ(prHxGrams("Mass: 12,5 g"), 12.5);
  EXPECT_EQ(prHxGrams("масса 12,5 г"), 12.5);
  EXPECT_EQ(prHxGrams("12.5 grams"), std::nullopt);
  EXPECT_EQ(prHxLastRaw("raw= - 128849\n"), -128849);
  EXPECT_EQ(prHxLastGrams("m=1.0g\nraw=-42 m = 500\n"), 500);
  EXPECT_EQ(prHxLastGrams("m=0012.3 g"), 12.3);
  EXPECT_EQ(prHxLastRaw("raw=-1\nraw=-128849\nraw=\n"), -128849);
  EXPECT_EQ(prHxLastRaw("raw=-\n"), std::nullopt);
  EXPECT_EQ(prHxLastRaw("raw=99999999999999999999999"), std::numeric_limits<int64_t>::max());
  EXPECT_EQ(prIrPrinted("addr=00 cmd=45\ncmd=0c\ncmd=5E7\ncmd=G1\ncmd=4\nCMD : 0x5e, xcmd=11 cmd_=12"),
            (std::vector<int>{0x45, 0x0C, 0x04, 0x5E}));
  // Three decimal digits are a decimal code only; the hexadecimal reading leaves them out.
  EXPECT_EQ(prIrPrinted("cmd=069 cmd=148"), (std::vector<int>{}));
  EXPECT_EQ(hexList({}), "—");
  EXPECT_EQ(hexList({0x45, 0x0C, 0}), "45 0C 00");
  EXPECT_EQ(prMxSmile()[0], "..####..");
  EXPECT_EQ(prMxSmile()[3], "#......#");
  std::array<std::string, 8> wide;
  for (auto &r : wide) r = std::string(32, '.');
  EXPECT_EQ(prMxRowsOk(wide), 0);
  EXPECT_EQ(prMxRowsOk(prMxSmile()), 8);
  EXPECT_EQ(practicum_lab7::n(true, 1.25), "1,3");
  EXPECT_EQ(practicum_lab7::n(false, -0.04), "0.0");
}

// The practicum keeps the pressed codes as its own constant; they follow the bench's script.
TEST(Lab7Tasks, PressedCodesFollowTheDecoderScripts) {
  for (const char *id : {"ir_psc", "ir_edge"}) {
    sandbox::Lab4Cfg cfg;
    sandbox::lab4Setups().at(id).apply(cfg);
    std::vector<int> codes;
    for (const sandbox::IrPress &p : cfg.lab7.irScript) {
      EXPECT_EQ(p.holdMs, 0);
      codes.push_back(sandbox::necKeys.at(size_t(p.key)).code);
    }
    EXPECT_EQ(codes, prIrPressed()) << id;
  }
}

TEST(Lab7Tasks, RunsAreKeptByWholeTextAndTheTerminalKeepsItsTail) {
  const std::string code = printer("raw=-128849");
  const size_t before = practicum_lab7::memo().computed();
  const PrRun a = l7Run(Stand::hx711, code, 600, "hx_sleep");
  const PrRun b = l7Run(Stand::hx711, code, 600, "hx_sleep");
  EXPECT_EQ(a.state, b.state);
  EXPECT_EQ(practicum_lab7::memo().computed(), before + 1);
  l7Run(Stand::hx711, code + " ", 600, "hx_sleep");
  EXPECT_EQ(practicum_lab7::memo().computed(), before + 2);
  // Printing without a pause at 115200 baud overflows the terminal; its tail is still read.
  const std::string flood = edited(code, "        delay_ms(100);\n", "");
  const PrRun f = l7Run(Stand::hx711, flood, 600, "hx_sleep");
  const std::string text = practicum_lab7::term(f);
  EXPECT_LE(text.size(), 4000u);
  EXPECT_GT(text.size(), 2000u);
  // The run may end in the middle of a line.
  EXPECT_EQ(prHxLastRaw(text.substr(0, text.rfind('\n'))), -128849);
}

}  // namespace
}  // namespace practicum
