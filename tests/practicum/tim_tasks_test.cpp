// The timer tasks: the composed programs and their planted faults, the capture checks,
// centre-aligned PWM and the down-counting pulse.
#include <gtest/gtest.h>

#include "practicum/host.h"
#include "practicum/memo.h"
#include "practicum/task.h"
#include "practicum/tim_dma_tasks.h"
#include "practicum/tpl.h"

namespace practicum {
namespace {

std::string startOf(const char *id) { return findTask(id)->example().code(true); }

std::string edit(std::string s, const std::vector<std::pair<std::string, std::string>> &edits) {
  for (const auto &[from, to] : edits) {
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
  }
  return s;
}

PrVerdict check(const char *id, const std::string &code) {
  PrCtx c;
  c.code = code;
  return runCheck(*findTask(id), c, {});
}

// A program that prints the given line to the terminal every 50 ms, `times` times.
std::string printer(const std::string &line, int times) {
  return "#include \"stm32f10x.h\"\n"
         "void uart_puts(const char *s) { while (*s) { while (!(USART1->SR & USART_SR_TXE)) {} USART1->DR = *s++; } }\n"
         "int main(void) {\n"
         "  SystemClock_Config();\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
         "  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0x4Bu << 4);\n"
         "  USART1->BRR = 72000000 / 9600;\n"
         "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;\n"
         "  for (int i = 0; i < " + std::to_string(times) + "; i++) { uart_puts(\"" + line + "\\r\\n\"); delay_ms(50); }\n"
         "  while (1) {}\n"
         "}\n";
}

TEST(TimTasks, ComposedProgramsKeepTheirFaults) {
  // The pieces the variants replace are in the catalogue templates, and each variant differs.
  const std::string capture = *exTpl("tim_capture"), down = *exTpl("tim_down_cc");
  EXPECT_NE(capture.find("TIM_CCMR2_CC3S_0 | TIM_CCMR2_CC4S_1;              // [[IC3 ← TI3, IC4 ← TI3||IC3 ← TI3, IC4 ← TI3]]"),
            std::string::npos);
  EXPECT_NE(down.find("TIM2->CR1 = TIM_CR1_DIR | TIM_CR1_CEN;"), std::string::npos);
  EXPECT_NE(capDutyFull(), capture);
  EXPECT_NE(capDutyFull().find("TIM_CCMR2_CC4S_0;"), std::string::npos);
  EXPECT_EQ(timDownFull().find("TIM_CR1_DIR"), std::string::npos);
  // The header stands right before the template's "#include".
  EXPECT_NE(capDutyFull().find("within 1 point.]]\n#include"), std::string::npos);
  EXPECT_NE(timDownFull().find("]]\n#include"), std::string::npos);
  EXPECT_EQ(capUart().rfind("void uart_putc", 0), 0u);
  EXPECT_NE(capUart().find("void uart_init(void)"), std::string::npos);
  EXPECT_EQ(capUart().find("volatile uint32_t period"), std::string::npos);
  EXPECT_NE(capPscFull().find(capUart()), std::string::npos);
  EXPECT_NE(capOvfFull().find(capUart()), std::string::npos);
}

// The two frequency tasks fixed: a prescaler of 1, and the line printed after the second read.
std::string pscFixed() {
  return edit(startOf("pr_cap_psc"), {{"TIM3->PSC = 0;", "TIM3->PSC = 1;"},
                                      {"(72000000 + period / 2) / period", "(36000000 + period / 2) / period"}});
}

std::string ovfFixed() {
  return edit(startOf("pr_cap_ovf"),
              {{"        if (period > 0) {\n            uart_puts(\"f = \");\n            uart_putnum((72000000 + period / 2) / period);\n            uart_puts(\" Hz\\r\\n\");\n        }\n", ""},
               {"        period = (uint16_t)(r2 - r1);\n", "        period = (uint16_t)(r2 - r1);\n        uart_puts(\"f = \");\n        uart_putnum((72000000 + period / 2) / period);\n        uart_puts(\" Hz\\r\\n\");\n        delay_ms(100);\n"}});
}

// The capture fix that keeps the shown frequency until a reading differs from it by more than
// (ppt / 10000 - 1) of the shown value, or of the reading when `ofReading`.
std::string hold(const std::string &fixed, int ppt, bool ofReading = false) {
  const std::string p = std::to_string(ppt), a = ofReading ? "shown" : "f", b = ofReading ? "f" : "shown";
  return edit(fixed, {{"uint16_t last = 0;", "uint16_t last = 0;\nuint32_t shown = 0;"},
                      {"uart_putnum((36000000 + period / 2) / period);",
                       "uint32_t f = (36000000 + period / 2) / period;\n"
                       "            if (" + a + " * 10000 > " + b + " * " + p + " || " + a + " * " + p + " < " + b +
                           " * 10000) shown = f;\n            uart_putnum(shown);"}});
}

// The frequency fix with its line as `head` N `tail`, N in whole Hz or, with `khz`, in kHz with
// three decimals.
std::string pscPrinted(const std::string &head, const std::string &tail, bool khz = false) {
  const std::string v = khz ? "uint32_t h = (36000000 + period / 2) / period;\n"
                              "            uart_putnum(h / 1000); uart_putc('.'); uart_putnum(h / 100 % 10);"
                              " uart_putnum(h / 10 % 10); uart_putnum(h % 10);"
                            : "uart_putnum((36000000 + period / 2) / period);";
  return edit(pscFixed(), {{"uart_puts(\"f = \");", "uart_puts(\"" + head + "\");"},
                           {"uart_putnum((36000000 + period / 2) / period);", v},
                           {"uart_puts(\" Hz\\r\\n\");", "uart_puts(\"" + tail + "\\r\\n\");"}});
}

// The frequency as rises counted by the capture interrupt over a gate of gateMs.
std::string gateCounter(int gateMs) {
  const std::string g = std::to_string(gateMs);
  return "#include \"stm32f10x.h\"\n\n" + capUart() +
         "volatile uint32_t cnt = 0;\n"
         "void TIM3_IRQHandler(void) { (void)TIM3->CCR3; cnt++; }\n"
         "int main(void) {\n"
         "    SystemClock_Config();\n"
         "    uart_init();\n"
         "    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
         "    RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;\n"
         "    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;\n"
         "    TIM3->ARR = 0xFFFF;\n"
         "    TIM3->CCMR2 = TIM_CCMR2_CC3S_0;\n"
         "    TIM3->CCER = TIM_CCER_CC3E;\n"
         "    TIM3->DIER = TIM_DIER_CC3IE;\n"
         "    NVIC_EnableIRQ(TIM3_IRQn);\n"
         "    TIM3->CR1 = TIM_CR1_CEN;\n"
         "    while (1) {\n"
         "        cnt = 0;\n"
         "        delay_ms(" + g + ");\n"
         "        uint32_t c = cnt;\n"
         "        uart_puts(\"f = \"); uart_putnum(c * 1000 / " + g + "); uart_puts(\" Hz\\r\\n\");\n"
         "    }\n"
         "}\n";
}

TEST(TimTasks, CaptureFrequencyVerdicts) {
  // The first period kept for good.
  const std::string ovfFirstKept = edit(
      startOf("pr_cap_ovf"),
      {{"        if (period > 0) {\n            uart_puts(\"f = \");\n            uart_putnum((72000000 + period / 2) / period);\n            uart_puts(\" Hz\\r\\n\");\n        }\n", ""},
       {"        period = (uint16_t)(r2 - r1);\n", "        if (period == 0) period = (uint16_t)(r2 - r1);\n        uart_puts(\"f = \");\n        uart_putnum((72000000 + period / 2) / period);\n        uart_puts(\" Hz\\r\\n\");\n        delay_ms(100);\n"}});
  struct Row {
    const char *task;
    std::string code;
    bool ok;
    const char *en;
  } rows[] = {
      // A line every 2 s; a decimal on the frequency, the value after another label.
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(2000);"}}), true, "The generator at 700 and 3000 Hz"},
      // The second line only at 6 s, past what the run waits for.
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(2000);"}, {"    while (1) {", "    delay_ms(2000);\n    while (1) {"}}),
       false, "The generator is at 700 Hz, but in the 5.1 s of the run the terminal has a single frequency line (“f = … Hz”): the check waits for two, the first within 3 s, then one at least every 2 s."},
      {"pr_cap_psc", edit(pscFixed(), {{"uart_puts(\" Hz\\r\\n\");", "uart_puts(\".0 Hz\\r\\n\");"}}), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", edit(pscFixed(), {{"uart_puts(\"f = \");", "uart_puts(\"n=3 f: \");"}}), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", edit(pscFixed(), {{"uart_puts(\" Hz\\r\\n\");", "uart_puts(\".0 Hz\\r\\n\");"}, {"(36000000 + period / 2) / period", "(36000000 + period / 2) / period * 102 / 100"}}),
       false, "Hz — off by more than 1 %"},
      {"pr_cap_psc", startOf("pr_cap_psc"), false, "The generator is at 700 Hz, the terminal has 4 lines, 4 wrong: 1929, 1929, 1929 Hz"},
      {"pr_cap_psc", printer("f = 707 Hz", 8), false, "The generator is at 3000 Hz, the terminal has 8 lines, 8 wrong: 707, 707, 707 Hz"},
      {"pr_cap_psc", printer("f = 708 Hz", 8), false, "The generator is at 700 Hz, the terminal has 8 lines, 8 wrong: 708, 708, 708 Hz"},
      {"pr_cap_psc", printer("f = 707 Hz", 1), false, "The generator is at 700 Hz, but in the 5.1 s of the run the terminal has a single frequency line (“f = … Hz”): the check waits for two, the first within 3 s, then one at least every 2 s."},
      {"pr_cap_psc", printer("hello", 3), false, "The generator is at 700 Hz, but in the 5.1 s of the run the terminal has no frequency line (“f = … Hz”)"},
      {"pr_cap_ovf", startOf("pr_cap_ovf"), false, "The generator is at 2000 Hz, the terminal has"},
      // One wrap added above a threshold fits 700 Hz and 3 kHz, not 1030 Hz, which the statement does not quote.
      {"pr_cap_psc", edit(startOf("pr_cap_psc"), {{"    period = (uint16_t)(r - last);", "    period = (uint16_t)(r - last);\n    if (period > 30000) period += 65536;"}}),
       false, "The terminal shows 16487, 16491, 16491 Hz while the generator is at 1030 Hz, a frequency between round ones: "
              "off by more than 1 % (4 of 4 lines wrong). The reading has to be right at any frequency, not only at the quoted ones."},
      // A prescaler of 1000 counts 700 and 3000 Hz in near-whole steps of 72 kHz, not 1030 Hz.
      {"pr_cap_psc", edit(startOf("pr_cap_psc"), {{"TIM3->PSC = 0;", "TIM3->PSC = 999;"}, {"(72000000 + period / 2) / period", "(72000 + period / 2) / period"}}),
       false, "The terminal shows 1043 Hz while the generator is at 1030 Hz, a frequency between round ones: off by more than 1 % (1 of 4 lines wrong)."},
      {"pr_cap_psc", edit(startOf("pr_cap_psc"), {{"TIM3->PSC = 0;", "TIM3->PSC = 71;"}, {"(72000000 + period / 2) / period", "(1000000 + period / 2) / period"}}),
       true, "The generator at 700 and 3000 Hz — every terminal line shows the same frequency within 1 %."},
      // Rounded to whole hundreds: right at every quoted frequency, not between them.
      {"pr_cap_psc", edit(startOf("pr_cap_psc"), {{"TIM3->PSC = 0;", "TIM3->PSC = 1;"}, {"(72000000 + period / 2) / period", "((36000000 + period / 2) / period + 50) / 100 * 100"}}),
       false, "The terminal shows 1000, 1000, 1000 Hz while the generator is at 1030 Hz, a frequency between round ones"},
      // The mean period since power-up is right while the generator stays where it started.
      {"pr_cap_psc", edit(startOf("pr_cap_psc"), {{"TIM3->PSC = 0;", "TIM3->PSC = 1;"},
                                                  {"volatile uint32_t n = 0;", "volatile uint32_t n = 0;\nvolatile uint32_t sum = 0;"},
                                                  {"    n++;", "    n++;\n    if (n > 1) sum += period;"},
                                                  {"(72000000 + period / 2) / period", "36000000 / (sum / (n - 1))"}}),
       false, "The generator moved from 1030 Hz to 2730 Hz in the middle of the run, and the lines go after it but still show"},
      // A mean of the last eight periods and a slower line rate follow the input.
      {"pr_cap_psc", edit(startOf("pr_cap_psc"), {{"TIM3->PSC = 0;", "TIM3->PSC = 1;"},
                                                  {"uint16_t last = 0;", "uint16_t last = 0;\nuint32_t p8[8];"},
                                                  {"    n++;", "    p8[n % 8] = period;\n    n++;"},
                                                  {"delay_ms(100);", "delay_ms(200);"},
                                                  {"if (n > 2 && period > 0) {", "if (n > 9) {\n            uint32_t s = 0;\n            for (int i = 0; i < 8; i++) s += p8[i];\n            period = s / 8;"},
                                                  {"(72000000 + period / 2) / period", "(36000000 + period / 2) / period"}}),
       true, "The generator at 700 and 3000 Hz"},
      // The fix with a pause of 100 ms after each line prints four lines in the run's 450 ms.
      {"pr_cap_ovf", edit(startOf("pr_cap_ovf"), {{"        if (period > 0) {\n            uart_puts(\"f = \");\n            uart_putnum((72000000 + period / 2) / period);\n            uart_puts(\" Hz\\r\\n\");\n        }\n", ""},
                                                  {"        period = (uint16_t)(r2 - r1);\n", "        period = (uint16_t)(r2 - r1);\n        uart_puts(\"f = \");\n        uart_putnum((72000000 + period / 2) / period);\n        uart_puts(\" Hz\\r\\n\");\n        delay_ms(100);\n"}}),
       true, "The generator at 2000 and 5000 Hz — every terminal line shows the same frequency within 1 %."},
      // Measured once and printed for ever.
      {"pr_cap_ovf", ovfFirstKept,
       false, "The generator moved from 1530 Hz to 4270 Hz in the middle of the run, and the lines after that show 1530, 1530, 1530 Hz — the reading does not follow the input"},
      // The highest frequency ever read: right while it only rises, wrong once it comes down
      // just past the 1 %; it hides the missed edges of the overflow task too.
      {"pr_cap_psc", edit(pscFixed(), {{"uint16_t last = 0;", "uint16_t last = 0;\nuint32_t fmax = 0;"},
                                      {"uart_putnum((36000000 + period / 2) / period);",
                                       "uint32_t f = (36000000 + period / 2) / period;\n            if (f > fmax) fmax = f;\n            uart_putnum(fmax);"}}),
       false, "The generator moved from 2730 Hz to 2702 Hz later in the run"},
      {"pr_cap_ovf", edit(ovfFixed(), {{"volatile uint32_t ovf = 0;", "volatile uint32_t ovf = 0;\nuint32_t fmax = 0;"},
                                      {"uart_putnum((72000000 + period / 2) / period);",
                                       "uint32_t f = (72000000 + period / 2) / period;\n        if (f > fmax) fmax = f;\n        uart_putnum(fmax);"}}),
       false, "The generator moved from 4270 Hz to 4226 Hz later in the run, and the lines after that show 4270"},
      // The shown value kept until a reading differs by more than 2 %, 1.2 % or 1.05 % (of the
      // shown value or of the reading): a step back just past the 1 % never shows; kept within
      // 1 % or 0.5 %, it does.
      {"pr_cap_psc", hold(pscFixed(), 10200), false, "The generator moved from 2730 Hz to 2702 Hz later in the run, and the lines after that show 2730, 2730, 2730 Hz"},
      {"pr_cap_psc", hold(pscFixed(), 10120), false, "The generator moved from 2730 Hz to 2702 Hz later in the run, and the lines after that show 2730, 2730, 2730 Hz"},
      {"pr_cap_psc", hold(pscFixed(), 10105), false, "The generator moved from 2730 Hz to 2702 Hz later in the run, and the lines after that show 2730, 2730, 2730 Hz"},
      {"pr_cap_psc", hold(pscFixed(), 10105, true), false, "The generator moved from 2730 Hz to 2702 Hz later in the run, and the lines after that show 2730, 2730, 2730 Hz"},
      {"pr_cap_psc", hold(pscFixed(), 10100), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", hold(pscFixed(), 10100, true), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", hold(pscFixed(), 10050), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_ovf", edit(ovfFixed(), {{"volatile uint32_t ovf = 0;", "volatile uint32_t ovf = 0;\nuint32_t shown = 0;"},
                                      {"uart_putnum((72000000 + period / 2) / period);",
                                       "uint32_t f = (72000000 + period / 2) / period;\n"
                                       "        if (f * 10000 > shown * 10105 || f * 10105 < shown * 10000) shown = f;\n"
                                       "        uart_putnum(shown);"}}),
       false, "The generator moved from 4270 Hz to 4226 Hz later in the run, and the lines after that show 4270"},
      // The frequency read wherever and however it is printed.
      {"pr_cap_psc", pscPrinted("F = ", " Hz"), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", pscPrinted("freq: ", "Hz"), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", pscPrinted("", "Hz"), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", pscPrinted("Frequency ", " Hz (CH3)"), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", pscPrinted("f = ", " kHz", true), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", pscPrinted("f = ", " kHz"), false, "The generator is at 700 Hz, the terminal has"},
      // Readings that settle within a second of a move: a mean of the last five lines' periods,
      // a gate of a second or half a second.
      {"pr_cap_psc", edit(pscFixed(), {{"uint16_t last = 0;", "uint16_t last = 0;\nuint32_t hist[5]; uint32_t hn = 0;"},
                                      {"delay_ms(100);", "delay_ms(200);"},
                                      {"uart_putnum((36000000 + period / 2) / period);",
                                       "hist[hn % 5] = period; hn++;\n"
                                       "            uint32_t k = hn < 5 ? hn : 5, s = 0;\n"
                                       "            for (uint32_t i = 0; i < k; i++) s += hist[i];\n"
                                       "            uart_putnum((36000000 * k + s / 2) / s);"}}),
       true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", gateCounter(1000), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", gateCounter(500), true, "The generator at 700 and 3000 Hz"},
      // Capture by the crossed channel 4, or on the fall: the same period.
      {"pr_cap_psc", edit(pscFixed(), {{"TIM3->CCMR2 = TIM_CCMR2_CC3S_0;", "TIM3->CCMR2 = TIM_CCMR2_CC4S_1;"},
                                      {"TIM3->CCER = TIM_CCER_CC3E;", "TIM3->CCER = TIM_CCER_CC4E;"},
                                      {"TIM3->DIER = TIM_DIER_CC3IE;", "TIM3->DIER = TIM_DIER_CC4IE;"},
                                      {"uint16_t r = TIM3->CCR3;", "uint16_t r = TIM3->CCR4;"}}),
       true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", edit(pscFixed(), {{"TIM3->CCER = TIM_CCER_CC3E;", "TIM3->CCER = TIM_CCER_CC3E | TIM_CCER_CC3P;"}}), true,
       "The generator at 700 and 3000 Hz"},
      // The input prescaler: a capture every eight rises, counted at 4.5 MHz.
      {"pr_cap_psc", edit(pscFixed(), {{"TIM3->CCMR2 = TIM_CCMR2_CC3S_0;", "TIM3->CCMR2 = TIM_CCMR2_CC3S_0 | TIM_CCMR2_IC3PSC_0 | TIM_CCMR2_IC3PSC_1;"},
                                      {"TIM3->PSC = 1;", "TIM3->PSC = 15;"}}),
       true, "The generator at 700 and 3000 Hz"},
      // A line every 200 ms follows every move.
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(200);"}}), true, "The generator at 700 and 3000 Hz"},
      // The statement sets no pace: a line every 250 ms or every second, or lines from 700 ms on,
      // are judged on longer runs whose moved values last as much longer.
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(250);"}}), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(1000);"}}), true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(300);"}, {"    while (1) {", "    delay_ms(700);\n    while (1) {"}}),
       true, "The generator at 700 and 3000 Hz"},
      {"pr_cap_ovf", edit(ovfFixed(), {{"delay_ms(100);", "delay_ms(1000);"}}), true, "The generator at 2000 and 5000 Hz"},

      // Slow, and still wrong: the highest ever read, or the first period kept.
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(1000);"}, {"uint16_t last = 0;", "uint16_t last = 0;\nuint32_t fmax = 0;"},
                                      {"uart_putnum((36000000 + period / 2) / period);",
                                       "uint32_t f = (36000000 + period / 2) / period;\n            if (f > fmax) fmax = f;\n            uart_putnum(fmax);"}}),
       false, "The generator moved from 2730 Hz to 2702 Hz later in the run, and the lines after that show 2730, 2730"},
      {"pr_cap_psc", edit(pscFixed(), {{"delay_ms(100);", "delay_ms(1000);"}, {"uint16_t last = 0;", "uint16_t last = 0;\nuint32_t p0 = 0;"},
                                      {"uart_putnum((36000000 + period / 2) / period);",
                                       "if (p0 == 0) p0 = period;\n            uart_putnum((36000000 + p0 / 2) / p0);"}}),
       false, "The generator moved from 1030 Hz to 2730 Hz in the middle of the run, and the lines after that show 1030, 1030"},
  };
  for (const Row &r : rows) {
    const PrVerdict v = check(r.task, r.code);
    EXPECT_EQ(v.ok, r.ok) << v.en;
    EXPECT_NE(v.en.find(r.en), std::string::npos) << v.en;
  }
  EXPECT_EQ(check("pr_cap_psc", printer("f = 707 Hz", 1)).ru.find("одна строка") != std::string::npos, true);
  const PrVerdict moved = check("pr_cap_ovf", ovfFirstKept);
  EXPECT_EQ(moved.ru, "Генератор в середине прогона перешёл с 1530 Гц на 4270 Гц, а строки после этого показывают 1530, 1530, 1530 Гц — "
                      "показания не следуют за входом: каждая строка должна быть свежим измерением.");
}

TEST(TimTasks, CaptureDutyVerdicts) {
  EXPECT_EQ(check("pr_cap_duty", startOf("pr_cap_duty")).en.rfind("The generator at 30 %, the terminal: D = ", 0), 0u);
  const std::string fixed = *exTpl("tim_capture");
  const std::string duty = "uint32_t d = (width * 1000 + period / 2) / period;";
  struct Row {
    std::string code;
    bool ok;
    const char *en;
  } rows[] = {
      {fixed, true, "The generator at 30 and 70 %"},
      // Two decimals on the duty, one on the frequency: the same readings.
      {edit(fixed, {{"            uart_putnum(d % 10);\n", "            uart_putnum(d % 10);\n            uart_putc('0');\n"},
                    {"            uart_puts(\" Hz, D = \");", "            uart_puts(\".0 Hz, D = \");"}}),
       true, "The generator at 30 and 70 %"},
      {edit(fixed, {{"            uart_putnum(d % 10);\n", "            uart_putnum(d % 10);\n            uart_putc('0');\n"},
                    {duty, "uint32_t d = (width * 1000 + period / 2) / period + 12;"}}),
       false, "the terminal: D = 31.2 %"},
      // Whole tens, or fives: right at 30 and 70 %, not at 37.5 %.
      {edit(fixed, {{duty, "uint32_t d = width * 10 / period * 100;"}}), false,
       "The terminal shows D = 30.0 % while the generator is at 37.5 %, between whole tens."},
      {edit(fixed, {{duty, "uint32_t d = (width * 20 + period / 2) / period * 50;"}}), false,
       "The terminal shows D = 40.0 % while the generator is at 37.5 %, between whole tens."},
      // Measured once: the duty stays at the first value after the generator moves.
      {edit(fixed, {{"volatile uint32_t n = 0;", "volatile uint32_t n = 0;\nuint32_t d0 = 0;"},
                    {duty, "if (d0 == 0) d0 = (width * 1000 + period / 2) / period;\n            uint32_t d = d0;"}}),
       false, "The generator moved from 37.5 % to 64 % in the middle of the run, and the lines after that show 37.5, 37.5, 37.5 %"},
      // The duty averaged since power-up, a line every 300 ms: behind after each move.
      {edit(fixed, {{"volatile uint32_t n = 0;", "volatile uint32_t n = 0;\nuint32_t dsum = 0, dn = 0;"},
                    {duty, "dsum += (width * 1000 + period / 2) / period;\n            dn++;\n            uint32_t d = dsum / dn;"},
                    {"delay_ms(200);", "delay_ms(300);"}}),
       false, "The generator moved from 37.5 % to 64 % in the middle of the run, and the lines go after it but still show"},
      // The highest duty ever read: right while it rises, wrong when it comes down 1.06 points.
      {edit(fixed, {{"volatile uint32_t n = 0;", "volatile uint32_t n = 0;\nuint32_t dmax = 0;"},
                    {duty, "uint32_t d = (width * 1000 + period / 2) / period;\n            if (d > dmax) dmax = d;\n            d = dmax;"}}),
       false, "The generator moved from 64 % to 62.94 % later in the run, and the lines after that show 64.0, 64.0, 64.0 %"},
      // The shown duty kept until a reading differs by more than 1.2 points: the step back just
      // past the point never shows.
      {edit(fixed, {{"volatile uint32_t n = 0;", "volatile uint32_t n = 0;\nuint32_t shown = 0;"},
                    {duty, "uint32_t d = (width * 1000 + period / 2) / period;\n            if (d > shown + 12 || d + 12 < shown) shown = d;\n            d = shown;"}}),
       false, "The generator moved from 64 % to 62.94 % later in the run, and the lines after that show 64.0, 64.0, 64.0 %"},
      // A whole-percent duty is within the point, at a slower line rate too.
      {edit(fixed, {{duty, "uint32_t d = width * 100 / period * 10;"}, {"delay_ms(200);", "delay_ms(400);"}}), true,
       "The generator at 30 and 70 %"},
      // A line a second, or lines from 800 ms on: judged on longer runs.
      {edit(fixed, {{"delay_ms(200);", "delay_ms(1000);"}}), true, "The generator at 30 and 70 %"},
      {edit(fixed, {{"delay_ms(200);", "delay_ms(500);"}, {"    while (1) {", "    delay_ms(800);\n    while (1) {"}}), true,
       "The generator at 30 and 70 %"},
      {edit(fixed, {{"delay_ms(200);", "delay_ms(1000);"}, {"volatile uint32_t n = 0;", "volatile uint32_t n = 0;\nuint32_t dmax = 0;"},
                    {duty, "uint32_t d = (width * 1000 + period / 2) / period;\n            if (d > dmax) dmax = d;\n            d = dmax;"}}),
       false, "The generator moved from 64 % to 62.94 % later in the run, and the lines after that show 64.0, 64.0, 64.0 %"},
  };
  for (const Row &r : rows) {
    const PrVerdict v = check("pr_cap_duty", r.code);
    EXPECT_EQ(v.ok, r.ok) << v.en;
    EXPECT_NE(v.en.find(r.en), std::string::npos) << v.en;
  }
  // The fall caught by CH3 itself, switching its edge after each capture: right, and not
  // credited to channel 4.
  const std::string toggled =
      edit(fixed, {{"    uint16_t r = TIM3->CCR3;", "    uint16_t c = TIM3->CCR3;\n    if (TIM3->CCER & TIM_CCER_CC3P) { width = (uint16_t)(c - rise); TIM3->CCER ^= TIM_CCER_CC3P; return; }\n    TIM3->CCER ^= TIM_CCER_CC3P;\n    uint16_t r = c;"},
                   {"    uint16_t f = TIM3->CCR4;", ""},
                   {"    width = (uint16_t)(f - rise);\n", ""},
                   {"TIM_CCMR2_CC3S_0 | TIM_CCMR2_CC4S_1;", "TIM_CCMR2_CC3S_0;"},
                   {"TIM_CCER_CC3E | TIM_CCER_CC4E | TIM_CCER_CC4P;", "TIM_CCER_CC3E;"}});
  EXPECT_EQ(check("pr_cap_duty", toggled).en, "The generator at 30 and 70 % — the terminal shows the same.");
  // The duty read however it is printed.
  EXPECT_TRUE(check("pr_cap_duty", edit(fixed, {{"uart_puts(\" Hz, D = \");", "uart_puts(\" Hz, duty: \");"}})).ok);
  EXPECT_TRUE(check("pr_cap_duty", edit(fixed, {{"uart_puts(\" Hz, D = \");", "uart_puts(\"Hz \");"}})).ok);
  EXPECT_EQ(check("pr_cap_duty", printer("f = 2030 Hz, D = 30.0 %", 8)).en,
            "The generator is at 2000 Hz, the terminal: f = 2030 Hz — the frequency broke too.");
  EXPECT_EQ(check("pr_cap_duty", printer("f = 2000 Hz, D = 30.0 %", 8)).en, "The generator at 70 %, the terminal: D = 30.0 %.");
  EXPECT_EQ(check("pr_cap_duty", printer("f = 2000 Hz", 8)).en,
            "Generator at 30 %: in the 3.1 s of the run the terminal has no line with the frequency and the duty (“f = … Hz, D = … %”).");
  // The same text checked again is not run again.
  const size_t runs = memo<PrRun>().computed();
  check("pr_cap_duty", startOf("pr_cap_duty"));
  EXPECT_EQ(memo<PrRun>().computed(), runs);
}

// With UDIS set no update event comes (RM0008, TIMx_CR1), so the update interrupt never raises
// PA0.
TEST(TimTasks, NoUpdateEventsWithUdis) {
  const PrVerdict v = check("pr_tim_down", edit(startOf("pr_tim_down"), {{"TIM2->CR1 = TIM_CR1_CEN;",
                                                                        "TIM2->CR1 = TIM_CR1_UDIS | TIM_CR1_DIR | TIM_CR1_CEN;"}}));
  EXPECT_FALSE(v.ok) << v.en;
}

TEST(TimTasks, CentreAlignedAndDownCounting) {
  const std::string start = startOf("pr_tim_center");
  EXPECT_EQ(check("pr_tim_center", start).en,
            "20.00 kHz, 25.0 % — right, but edge-aligned (CMS = 00): the pulse sits at the start of the period.");
  const PrVerdict cmsOnly =
      check("pr_tim_center", edit(start, {{"TIM2->CR1 = TIM_CR1_ARPE;", "TIM2->CR1 = TIM_CR1_ARPE | TIM_CR1_CMS_0;"}}));
  EXPECT_FALSE(cmsOnly.ok);
  EXPECT_NE(cmsOnly.ru.find("— а нужно 20 кГц и 25 %."), std::string::npos) << cmsOnly.ru;
  EXPECT_NE(cmsOnly.en.find("PA0 shows 10.00 kHz"), std::string::npos) << cmsOnly.en;
  EXPECT_EQ(check("pr_tim_center", "int main(void) { while (1) {} }\n").en, "In the 3.1 s of the run there is no PWM on PA0.");
  const std::string mode3Code =
      edit(start, {{"TIM2->ARR = 3600 - 1;", "TIM2->ARR = 1800;"}, {"TIM2->CCR1 = 900;", "TIM2->CCR1 = 450;"},
                   {"TIM2->CR1 = TIM_CR1_ARPE;", "TIM2->CR1 = TIM_CR1_ARPE | TIM_CR1_CMS_0 | TIM_CR1_CMS_1;"}});
  const PrVerdict mode3 = check("pr_tim_center", mode3Code);
  EXPECT_TRUE(mode3.ok) << mode3.en;
  EXPECT_NE(mode3.en.find("CMS = 11"), std::string::npos);

  const std::string down = startOf("pr_tim_down");
  const PrVerdict slow = check("pr_tim_down", down);
  EXPECT_FALSE(slow.ok);
  EXPECT_NE(slow.ru.find("— нужно 300 и 1000."), std::string::npos);
  auto withCcr = [&](const char *ccr) {
    return edit(down, {{"TIM2->CR1 = TIM_CR1_CEN;", "TIM2->CR1 = TIM_CR1_DIR | TIM_CR1_CEN;"},
                       {"TIM2->CCR1 = 699;", std::string("TIM2->CCR1 = ") + ccr + ";"}});
  };
  // One count of 1 µs either side of the 3 µs tolerance.
  EXPECT_EQ(check("pr_tim_down", withCcr("697")).en, "PA0 shows a 302 µs pulse, a 1000 µs period.");
  EXPECT_FALSE(check("pr_tim_down", withCcr("695")).ok);
  EXPECT_TRUE(check("pr_tim_down", edit(down, {{"TIM2->CCR1 = 699;", "TIM2->CCR1 = 299;"}})).ok);
  EXPECT_EQ(check("pr_tim_down", "int main(void) { while (1) {} }\n").en, "In the 3.2 s of the run there are no pulses on PA0.");
  // A pause of its own before the timer starts: the output is judged once it runs.
  for (const char *pause : {"1000", "2900"}) {
    EXPECT_TRUE(check("pr_tim_down", edit(withCcr("699"), {{"    SystemClock_Config();", std::string("    SystemClock_Config();\n    delay_ms(") + pause + ");"}})).ok);
    EXPECT_TRUE(check("pr_tim_center", edit(mode3Code, {{"    SystemClock_Config();", std::string("    SystemClock_Config();\n    delay_ms(") + pause + ");"}})).ok);
  }
}

}  // namespace
}  // namespace practicum
