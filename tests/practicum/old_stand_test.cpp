// The shift-register, UART and CAN tasks: their verdicts for starting programs, fixes and
// typical mistakes.
#include <gtest/gtest.h>

#include "practicum/bt_tasks.h"
#include "practicum/host.h"
#include "practicum/memo.h"
#include "practicum/old_stand_tasks.h"
#include "practicum/task.h"
#include "sandbox/session/session.h"

namespace practicum {
namespace {

std::string startOf(const char *id) { return findTask(id)->example().code(true); }

// The starting program with the first occurrence of each `from` replaced.
std::string edit(const char *id, std::vector<std::pair<std::string, std::string>> edits) {
  std::string s = startOf(id);
  for (const auto &[from, to] : edits) {
    const size_t p = s.find(from);
    EXPECT_NE(p, std::string::npos) << from;
    if (p != std::string::npos) s.replace(p, from.size(), to);
  }
  return s;
}

struct Row {
  const char *task;
  std::string code;
  std::vector<std::string> values;
  bool ok;
  std::string fragment;  // of the English text, or of the Russian when it starts with "ru:"
};

void runRows(const std::vector<Row> &rows) {
  for (const Row &r : rows) {
    PrCtx c;
    c.code = r.code;
    const PrVerdict v = runCheck(*findTask(r.task), c, r.values);
    const bool ru = r.fragment.rfind("ru:", 0) == 0;
    const std::string text = ru ? v.ru : v.en;
    const std::string want = ru ? r.fragment.substr(3) : r.fragment;
    EXPECT_EQ(v.ok, r.ok) << r.task << ": " << v.en;
    EXPECT_NE(text.find(want), std::string::npos) << r.task << ": " << text;
  }
}

const std::string kLatch = "            while (SPI1->SR & SPI_SR_BSY) {}\n            GPIOA->BSRR = (1u << 4);\n"
                           "            GPIOA->BSRR = (1u << 20);\n";

TEST(ShiftTasks, Verdicts) {
  runRows({
      {"pr_sh_number", startOf("pr_sh_number"), {}, false, "The eye sees in 20 ms frames: “1234” — and “2026”"},
      {"pr_sh_number", edit("pr_sh_number", {{"{1, 2, 3, 4}", "{2, 0, 2, 6}"}}), {}, false,
       "The digits are right, but the colon goes out"},
      {"pr_sh_number", edit("pr_sh_number", {{"{1, 2, 3, 4}", "{2, 0, 2, 6}"}, {"colon = !colon;", "colon = 1;"}}), {},
       true, "ru:В каждом кадре 20 мс — «2026» и двоеточие: картинка стоит."},
      // A colon that blinks more slowly than the clock's: it goes out only after 1.5 s.
      {"pr_sh_number", edit("pr_sh_number", {{"{1, 2, 3, 4}", "{2, 0, 2, 6}"}, {"ms >= 500", "ms >= 1500"}}), {}, false,
       "The digits are right, but the colon goes out"},
      // Bit 7 of the segment byte is a decimal point, not the colon: the glass shows “2.0.:2.6.”.
      {"pr_sh_number",
       edit("pr_sh_number", {{"{1, 2, 3, 4}", "{2, 0, 2, 6}"}, {"colon = !colon;", "colon = 1;"}, {"font[digits[d]])", "font[digits[d]] | 0x80)"}}),
       {}, false, "The digits are right, but decimal points are lit: “2.0.2.6.”. The point is bit 7 of the segment byte"},
      {"pr_sh_number",
       edit("pr_sh_number", {{"{1, 2, 3, 4}", "{2, 0, 2, 6}"}, {"colon = !colon;", "colon = 1;"},
                             {"font[digits[d]])", "font[digits[d]] | (d == 1 ? 0x80 : 0))"}}),
       {}, false, "ru:Цифры верные, но горят десятичные точки: «20.26». Точка — бит 7 байта сегментов, а в «2026» точек нет."},
      // The colon sent as the point of the second digit instead of Q7: no colon, a point instead.
      {"pr_sh_number",
       edit("pr_sh_number", {{"{1, 2, 3, 4}", "{2, 0, 2, 6}"}, {"colon = !colon;", "colon = 1;"},
                             {"show((1 << d) | (colon ? 0x80 : 0), font[digits[d]]);", "show(1 << d, font[digits[d]] | (d == 1 && colon ? 0x80 : 0));"}}),
       {}, false, "The digits are right, but the colon is dark in every frame — it has to stay lit. And decimal points are lit: “20.26”"},
      {"pr_sh_scan", edit("pr_sh_scan", {{"delay_ms(150);", "delay_ms(2);"}, {"font[d + 1]", "font[d + 1] | 0x80"}}), {}, false,
       "The digits are right, but decimal points are lit: “1.2.3.4.”. The point is bit 7 of the segment byte, and “1234” has none."},
      {"pr_sh_scan", startOf("pr_sh_scan"), {}, false, "“1   ”, “12  ”"},
      {"pr_sh_scan", startOf("pr_sh_scan"), {}, false, "ru:«1   », «"},
      {"pr_sh_scan", edit("pr_sh_scan", {{"delay_ms(150);", "delay_ms(10);"}}), {}, false, "— and “1234” is needed"},
      // Every 20 ms frame holds all four digits of a 24 ms sweep, yet that is 41 frames a second.
      {"pr_sh_scan", edit("pr_sh_scan", {{"delay_ms(150);", "delay_ms(6);"}}), {}, false,
       "a sweep of the four digits takes 24.1 ms — 41 frames a second. It has to take at most 20 ms"},
      {"pr_sh_scan", edit("pr_sh_scan", {{"delay_ms(150);", "delay_ms(6);"}}), {}, false,
       "ru:полный обход четырёх разрядов занимает 24,1 мс — 41 кадр в секунду"},
      {"pr_sh_scan", edit("pr_sh_scan", {{"delay_ms(150);", "delay_ms(5);"}}), {}, true, "Every 20 ms frame shows “1234”"},
      {"pr_sh_scan", edit("pr_sh_scan", {{"delay_ms(150);", "delay_us(500);"}}), {}, true, "Every 20 ms frame shows “1234”"},
      {"pr_sh_latch", startOf("pr_sh_latch"), {}, false, "The display is dark: in the 4 s of the run the 595 outputs never updated."},
      {"pr_sh_latch", edit("pr_sh_latch", {{"            // здесь не хватает фронта STCP\n", kLatch}}), {}, true,
       "Every 20 ms frame shows “1234”: the picture is steady."},
      // A latch after the whole sweep: only the last digit is lit.
      {"pr_sh_latch", edit("pr_sh_latch", {{"            delay_ms(2);\n        }\n", "            delay_ms(2);\n        }\n" + kLatch}}),
       {}, false, "“   4”"},
      // A latch that does not wait for BSY: the model's display looks right, a real 595 would not.
      {"pr_sh_latch",
       edit("pr_sh_latch", {{"            // здесь не хватает фронта STCP\n",
                             "            GPIOA->BSRR = (1u << 4);\n            GPIOA->BSRR = (1u << 20);\n"}}),
       {}, false, "The picture “1234” is right, but the STCP edge comes while SPI is still sending a byte"},
      {"pr_sh_latch",
       edit("pr_sh_latch", {{"            // здесь не хватает фронта STCP\n",
                             "            GPIOA->BSRR = (1u << 4);\n            GPIOA->BSRR = (1u << 20);\n"}}),
       {}, false, "ru:Картинка «1234» верная, но фронт STCP приходит, пока SPI ещё передаёт байт"},
      // Waiting for TXE only: the last byte is still shifting, and even the model shows garbage.
      {"pr_sh_latch",
       edit("pr_sh_latch", {{"            // здесь не хватает фронта STCP\n",
                             "            while (!(SPI1->SR & SPI_SR_TXE)) {}\n            GPIOA->BSRR = (1u << 4);\n"
                             "            GPIOA->BSRR = (1u << 20);\n"}}),
       {}, false, "The eye sees in 20 ms frames: “????”"},
      {"pr_sh_latch", "int main(void) { int x = ; }\n", {}, false, "The program does not build"},
  });
  // A program that waits first (its own power-up pause): judged from its first lit frame on, on
  // as many frames as a prompt one, the sweep too.
  const std::pair<std::string, std::string> late = {"int main(void) {\n", "int main(void) {\n    delay_ms(2500);\n"};
  runRows({
      {"pr_sh_number", edit("pr_sh_number", {late, {"{1, 2, 3, 4}", "{2, 0, 2, 6}"}, {"colon = !colon;", "colon = 1;"}}), {},
       true, "Every 20 ms frame shows “2026” and the colon: the picture is steady."},
      {"pr_sh_number", edit("pr_sh_number", {late, {"{1, 2, 3, 4}", "{2, 0, 2, 6}"}, {"ms >= 500", "ms >= 1500"}}), {}, false,
       "The digits are right, but the colon goes out"},
      {"pr_sh_scan", edit("pr_sh_scan", {late, {"delay_ms(150);", "delay_ms(5);"}}), {}, true, "Every 20 ms frame shows “1234”"},
      {"pr_sh_scan", edit("pr_sh_scan", {late, {"delay_ms(150);", "delay_ms(6);"}}), {}, false,
       "a sweep of the four digits takes 24.1 ms"},
      {"pr_sh_scan", edit("pr_sh_scan", {late}), {}, false, "“1   ”, “12  ”"},
      {"pr_sh_latch", edit("pr_sh_latch", {late, {"            // здесь не хватает фронта STCP\n", kLatch}}), {}, true,
       "Every 20 ms frame shows “1234”: the picture is steady."},
      {"pr_sh_latch",
       edit("pr_sh_latch", {late, {"            // здесь не хватает фронта STCP\n",
                                   "            GPIOA->BSRR = (1u << 4);\n            GPIOA->BSRR = (1u << 20);\n"}}),
       {}, false, "The picture “1234” is right, but the STCP edge comes while SPI is still sending a byte"},
      // Dark for its first half second, then lit and dark by turns: a late start is judged for a second.
      {"pr_sh_latch",
       edit("pr_sh_latch", {{"spi_send(font[d + 1]);", "spi_send((HAL_GetTick() / 500) % 2 ? font[d + 1] : 0);"},
                            {"            // здесь не хватает фронта STCP\n", kLatch}}),
       {}, false, "The eye sees in 20 ms frames: “1234”, “  3 ”, “    ” — and “1234” is needed in every frame."},
      // Shifted out by hand on the same pins, MSB first: a 595 does not care who drives SHCP.
      {"pr_sh_latch",
       "#include \"stm32f10x.h\"\n"
       "const uint8_t font[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};\n"
       "void shift_out(uint8_t b) {\n"
       "    for (int i = 7; i >= 0; i--) {\n"
       "        if (b & (1 << i)) GPIOA->BSRR = 1u << 7; else GPIOA->BRR = 1u << 7;\n"
       "        GPIOA->BSRR = 1u << 5;\n"
       "        GPIOA->BRR = 1u << 5;\n"
       "    }\n"
       "}\n"
       "int main(void) {\n"
       "    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
       "    GPIOA->CRL = (GPIOA->CRL & ~((0xFu << 16) | (0xFu << 20) | (0xFu << 28))) | (0x2u << 16) | (0x2u << 20) | (0x2u << 28);\n"
       "    while (1) {\n"
       "        for (int d = 0; d < 4; d++) {\n"
       "            shift_out(1 << d);\n"
       "            shift_out(font[d + 1]);\n"
       "            GPIOA->BSRR = 1u << 4;\n"
       "            GPIOA->BRR = 1u << 4;\n"
       "            delay_ms(2);\n"
       "        }\n"
       "    }\n"
       "}\n",
       {}, true, "Every 20 ms frame shows “1234”: the picture is steady."},
      // LSB first without reversed bytes: the select byte 1 lands on Q7, the colon, which is no dark display.
      {"pr_sh_latch",
       edit("pr_sh_latch", {{"SPI_CR1_SPE;", "SPI_CR1_SPE | SPI_CR1_LSBFIRST;"}, {"            // здесь не хватает фронта STCP\n", kLatch}}),
       {}, false, "The eye sees in 20 ms frames: “    ” — and “1234” is needed in every frame."},
  });
}

// A line echo: the upper-cased characters pile up and go back at CR; `reset` ends the line,
// `sent` is how many characters go back, `keep` when a character is kept.
std::string lineEcho(const std::string &reset, const std::string &sent = "len", const std::string &keep = "len < 64") {
  return edit("pr_ua_upper", {{"void uart_putc(char c) {", "char buf[64];\nint len = 0;\n\nvoid uart_putc(char c) {"},
                              {"      uart_putc(c); ",
                               "      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';\n"
                               "      if (" + keep + ") buf[len++] = c;\n"
                               "      if (c == '\\r') { for (int i = 0; i < " + sent + "; i++) if (buf[i]) uart_putc(buf[i]); " +
                                   reset + "}\n"}});
}

// An echo whose interrupt fills a ring that a main loop drains every 100 ms, upper-casing
// where `upper` holds.
std::string ringLoop(const std::string &upper) {
  return "#include \"stm32f10x.h\"\n"
         "volatile char buf[64];\n"
         "volatile int head = 0, tail = 0;\n"
         "void USART1_IRQHandler(void) {\n"
         "  if (USART1->SR & USART_SR_RXNE) { buf[head] = USART1->DR; head = (head + 1) & 63; }\n"
         "}\n"
         "void uart_putc(char c) { while (!(USART1->SR & USART_SR_TXE)) { } USART1->DR = c; }\n"
         "int main(void) {\n"
         "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
         "  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);\n"
         "  USART1->BRR = 8000000 / 9600;\n"
         "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE;\n"
         "  NVIC_EnableIRQ(USART1_IRQn);\n"
         "  while (1) {\n"
         "    while (tail != head) {\n"
         "      char c = buf[tail];\n"
         "      tail = (tail + 1) & 63;\n"
         "      if (" + upper + ") c -= 32;\n"
         "      uart_putc(c);\n"
         "    }\n"
         "    delay_ms(100);\n"
         "  }\n"
         "}\n";
}

TEST(UartTasks, Verdicts) {
  runRows({
      {"pr_ua_baud", startOf("pr_ua_baud"), {}, false, "framing errors, 0 complete “Hello”. The MCU and terminal rates differ."},
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "8000000 / 9600"}}), {}, true,
       "received “Hello” 3 times without a single framing error."},
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "8000000 / 9600"}, {"delay_ms(500);", "while (1) {}"}}), {},
       false, "Terminal at 9600: 0 framing errors, 1 complete “Hello”."},
      {"pr_ua_baud", "int main(void) { while (1) {} }\n", {}, false, "The terminal received nothing"},
      // A line end of LF alone is a line end too.
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "8000000 / 9600"}, {"Hello\\r\\n", "Hello\\n"}}), {}, true,
       "received “Hello” 3 times without a single framing error."},
      {"pr_ua_baud", edit("pr_ua_baud", {{"  USART1->BRR", "  SystemClock_Config();\n  USART1->BRR"}, {"Hello\\r\\n", "Hello\\n\\r"}}),
       {}, true, "received “Hello” 3 times without a single framing error."},
      // The rates agree: the verdict names what the text lacks.
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "8000000 / 9600"}, {"Hello\\r\\n", "Hello "}}), {}, false,
       "Terminal at 9600: 0 framing errors, 0 complete “Hello”. The rates agree, but no line end (CR LF or LF) follows "
       "“Hello”: “Hello Hello Hello Hello Hello Hello Hell…”."},
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "8000000 / 9600"}, {"Hello\\r\\n", "Hallo\\r\\n"}}), {}, false,
       "Terminal at 9600: 0 framing errors, 0 complete “Hello”. The rates agree, but the terminal received “Hallo⏎·Hallo⏎·"
       "Hallo⏎·Hallo⏎·Hallo⏎·Hallo…” — no “Hello” in it."},
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "8000000 / 9600"}, {"delay_ms(500);", "while (1) {}"}}), {},
       false,
       "ru:Терминал на 9600: ошибок кадра — 0, «Hello» целиком — 1 раз. Скорости совпадают, но «Hello» с концом строки "
       "пришёл лишь раз за 6,3 с — отправляйте его снова и снова, хотя бы раз в 2 с."},
      // "Hello" every 2 s after a wait: two whole lines come within what the run waits for.
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "8000000 / 9600"}, {"delay_ms(500);", "delay_ms(2000);"}}), {}, true,
       "without a single framing error."},
      // A 3 % faster rate is still read, and 10 % is not: the rates differ.
      {"pr_ua_baud", edit("pr_ua_baud", {{"72000000 / 9600", "7500000 / 9600"}}), {}, false,
       "The MCU and terminal rates differ."},
      {"pr_ua_find", startOf("pr_ua_find"), {"115 200"}, true, "Correct: at 115200 baud"},
      {"pr_ua_find", startOf("pr_ua_find"), {"9600"}, false, "At 9600 baud the terminal receives garbage"},
      {"pr_ua_find", startOf("pr_ua_find"), {"57600"}, false, "ru:На 57600 бод терминал принимает мусор"},
      {"pr_ua_find", startOf("pr_ua_find"), {"299,4"}, false, "No UART runs at that rate"},
      {"pr_ua_find", startOf("pr_ua_find"), {"299.5"}, false, "At 300 baud"},
      {"pr_ua_find", startOf("pr_ua_find"), {"4000000"}, false, "At 4000000 baud"},
      {"pr_ua_find", startOf("pr_ua_find"), {"4000001"}, false, "No UART runs at that rate"},
      {"pr_ua_find", startOf("pr_ua_find"), {""}, false, "Fill in all the fields."},
      // The rate is the task program's: a BRR edited to 9600 does not make 9600 the answer.
      {"pr_ua_find", edit("pr_ua_find", {{"(39 << 4) | 1", "7500"}}), {"9600"}, false,
       "At 9600 baud the terminal receives garbage (0 framing errors). The program in the editor was changed, while the "
       "rate is that of the task's program — reopen the task."},
      {"pr_ua_find", edit("pr_ua_find", {{"(39 << 4) | 1", "7500"}}), {"115200"}, true, "Correct: at 115200 baud"},
      {"pr_ua_find", edit("pr_ua_find", {{"  while (1) {", "\n  while (1) {"}}), {"9600"}, false,
       "At 9600 baud the terminal receives garbage (0 framing errors)."},
      {"pr_ua_upper", startOf("pr_ua_upper"), {}, false, "“stm32 az ok⏎” came back — a plain echo, no upper case."},
      {"pr_ua_upper", edit("pr_ua_upper", {{"      uart_putc(c); ", "      c = c - 32; uart_putc(c); "}}), {}, false,
       "came back as “STM···AZ·OK·” — “STM32 AZ OK⏎” is needed."},
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A'; uart_putc(c); "}}),
       {}, true, "“stm32 az ok⏎” came back as “STM32 AZ OK⏎”."},
      // A program that waits first: the terminal types once USART1 listens.
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"  RCC->APB2ENR", "  delay_ms(2500);\n  RCC->APB2ENR"},
                            {"      uart_putc(c); ", "      if (c >= 'a' && c <= 'z') c -= 32; uart_putc(c); "}}),
       {}, true, "“stm32 az ok⏎” came back as “STM32 AZ OK⏎”."},
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"  RCC->APB2ENR", "  delay_ms(2500);\n  RCC->APB2ENR"},
                            {"      uart_putc(c); ", "      if ((c >= 'a' && c <= 'z') || (c & 0xFF) >= 0xE0) c -= 32; uart_putc(c); "}}),
       {}, false, "came back as “HELLO {PA9|B7}~`@ ··· 0X1F OK, KEEP GOING⏎PA10 RX⏎”"},
      // Received by an interrupt into a ring, at 72 MHz, after a wait.
      {"pr_ua_upper",
       "#include \"stm32f10x.h\"\n"
       "volatile char buf[64];\n"
       "volatile int head = 0, tail = 0;\n"
       "void USART1_IRQHandler(void) {\n"
       "  if (USART1->SR & USART_SR_RXNE) { buf[head] = USART1->DR; head = (head + 1) & 63; }\n"
       "}\n"
       "int main(void) {\n"
       "  SystemClock_Config();\n"
       "  delay_ms(1500);\n"
       "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
       "  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);\n"
       "  USART1->BRR = 72000000 / 9600;\n"
       "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE;\n"
       "  NVIC_EnableIRQ(USART1_IRQn);\n"
       "  while (1) {\n"
       "    if (tail != head) {\n"
       "      char c = buf[tail];\n"
       "      tail = (tail + 1) & 63;\n"
       "      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';\n"
       "      while (!(USART1->SR & USART_SR_TXE)) {}\n"
       "      USART1->DR = c;\n"
       "    }\n"
       "  }\n"
       "}\n",
       {}, true, "“stm32 az ok⏎” came back as “STM32 AZ OK⏎”."},
      // The ring drained by a main loop that sleeps 100 ms a pass: the run waits for the answer.
      {"pr_ua_upper", ringLoop("c >= 'a' && c <= 'z'"), {}, true, "“stm32 az ok⏎” came back as “STM32 AZ OK⏎”."},
      {"pr_ua_upper", ringLoop("(c >= 'a' && c <= 'z') || (c & 0xFF) >= 0xE0"), {}, false,
       "came back as “HELLO {PA9|B7}~`@ ··· 0X1F OK, KEEP GOING⏎PA10 RX⏎”"},
      // A range that leaves out one of its ends.
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c >= 'a' && c < 'z') c = c - 'a' + 'A'; uart_putc(c); "}}),
       {}, false, "came back as “STM32 Az OK⏎”"},
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c > 'a' && c <= 'z') c = c - 32; uart_putc(c); "}}),
       {}, false, "ru:На «stm32 az ok⏎» вернулось «STM32 aZ OK⏎» — а нужно «STM32 AZ OK⏎»."},
      // No upper bound: the quoted text has nothing above 'z', the second one has.
      {"pr_ua_upper", edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c >= 'a') c -= 32; uart_putc(c); "}}), {},
       false,
       "“Hello {pa9|b7}~`@ — 0x1F ok, keep going⏎pa10 rx⏎” came back as “HELLO [PA9\\B7]^`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎” — "
       "“HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎” is needed: only the letters 'a' to 'z' may change, every other character "
       "comes back as it was."},
      {"pr_ua_upper", edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c >= 'a') c -= 32; uart_putc(c); "}}), {},
       false,
       "ru:На «Hello {pa9|b7}~`@ — 0x1F ok, keep going⏎pa10 rx⏎» вернулось «HELLO [PA9\\B7]^`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎» — а нужно "
       "«HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎»: меняться должны только"},
      // Upper case for 0xE0…0xFE too, as in Latin-1: the three bytes of "—" come back broken.
      {"pr_ua_upper", edit("pr_ua_upper", {{"      uart_putc(c); ", "      if ((c >= 'a' && c <= 'z') || (c & 0xFF) >= 0xE0) c -= 32; uart_putc(c); "}}), {},
       false,
       "“Hello {pa9|b7}~`@ — 0x1F ok, keep going⏎pa10 rx⏎” came back as “HELLO {PA9|B7}~`@ ··· 0X1F OK, KEEP GOING⏎PA10 RX⏎” — "
       "“HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎” is needed: only the letters 'a' to 'z' may change, every other character "
       "comes back as it was."},
      // A canned answer to the quoted text.
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c == '\\r') uart_puts(\"STM32 AZ OK\\r\"); "}}), {}, false,
       "came back as “STM32 AZ OK⏎STM32 AZ OK⏎” — “HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎” is needed: the answer "
       "does not depend on the text typed."},
      // A line echo whose length never starts over: the first line comes back right, the next one
      // with the first in front of it. With the length reset it is right.
      {"pr_ua_upper", lineEcho(""), {}, false,
       "“Hello {pa9|b7}~`@ — 0x1F ok, keep going⏎pa10 rx⏎” came back as “HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎HELLO {PA9|B7}~`@ — 0X1F…” — "
       "“HELLO {PA9|B7}~`@ — 0X1F OK, KEEP GOING⏎PA10 RX⏎” is needed: the first line came back right, the second one with "
       "characters of the first: after Enter a line starts afresh, so its length has to go back to 0."},
      {"pr_ua_upper", lineEcho("len = 0; "), {}, true, "“stm32 az ok⏎” came back as “STM32 AZ OK⏎”."},
      // The length reset, but the whole buffer sent: what is left of the longer line follows the shorter one.
      {"pr_ua_upper", lineEcho("len = 0; ", "64"), {}, false,
       "ru:первая строка вернулась верно, а вторая — вместе с символами первой"},
      // A buffer of 16 that keeps the first 15 characters and the line end: a long line is cut.
      {"pr_ua_upper", lineEcho("len = 0; ", "len", "len < 15 || c == '\\r'"),
       {}, false, "is needed: the line was cut after 15 characters: a line may be longer than a buffer, and every byte "
       "comes back however many there are."},
      // A byte equal to the one before dropped: "Hello" comes back as "HELO".
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';\n      if (c != last) uart_putc(c);\n      last = c; "},
                            {"  while (1) {", "  char last = 0;\n  while (1) {"}}),
       {}, false, "“HELO {PA9|B7}~`@ — 0X1F OK, KEP GOING⏎PA10 RX⏎” — “"},
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"      uart_putc(c); ", "      if (c >= 'a' && c <= 'z') c = c - 'a' + 'A';\n      if (c != last) uart_putc(c);\n      last = c; "},
                            {"  while (1) {", "  char last = 0;\n  while (1) {"}}),
       {}, false, "is needed: a character equal to the one before was lost: a repeated letter is a new byte and has to "
       "come back too."},
      // Upper case by clearing bit 5, inside the range.
      {"pr_ua_upper",
       edit("pr_ua_upper", {{"      uart_putc(c); ", "      if ('a' <= c && c <= 'z') c &= ~0x20; uart_putc(c); "}}), {},
       true, "“stm32 az ok⏎” came back as “STM32 AZ OK⏎”."},
  });
  // Comments added, changed or taken out leave the task's program as it was: the wrong rate gets
  // no word about an edited program. Code changed under a comment still does.
  const std::string find = startOf("pr_ua_find");
  struct Case {
    std::string code;
    bool changed;
  } cases[] = {
      {"// my notes\n// BRR = 0x271: 39 and 1/16\n// try 115200 first\n" + find, false},
      {"/* which rate?\n   39.0625 */\n" + find, false},
      {edit("pr_ua_find", {{"delay_ms(50);", "delay_ms(50);  // every 50 ms"}}), false},
      {findTask("pr_ua_find")->example().code(false), false},
      {edit("pr_ua_find", {{"delay_ms(50);", "delay_ms(50);  /* every 50 ms */ delay_ms(1);"}}), true},
  };
  for (const Case &c : cases) {
    PrCtx ctx;
    ctx.code = c.code;
    const PrVerdict v = runCheck(*findTask("pr_ua_find"), ctx, {"9600"});
    EXPECT_FALSE(v.ok) << c.code;
    EXPECT_EQ(v.en.find("was changed") != std::string::npos, c.changed) << v.en;
  }
}

TEST(CanTasks, Verdicts) {
  const std::vector<std::pair<std::string, std::string>> frame = {
      {"TDTR = 2;", "TDTR = 3;"}, {"TDLR = 0x3CA5;", "TDLR = 0x332211;"}, {"(0x123 << 21)", "(0x2A5 << 21)"}};
  auto with = [&](std::vector<std::pair<std::string, std::string>> more) {
    auto e = frame;
    e.insert(e.end(), more.begin(), more.end());
    return edit("pr_can_frame", e);
  };
  runRows({
      {"pr_can_frame", startOf("pr_can_frame"), {}, false, "an MCU frame 0x123 [2] A5 3C — 0x2A5 [3] 11 22 33 is needed."},
      {"pr_can_frame", with({{"0x332211", "0x112233"}, {"delay_ms(10);", "delay_ms(100);"}}), {}, false,
       "an MCU frame 0x2A5 [3] 33 22 11 —"},
      // Every 200 ms: the run waits for a fourth frame and judges the spacing.
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(200);"}}), {}, false,
       "The frame is right, but the frames come 200.0 ms apart"},
      // The first frame after a wait of the program's own, then every 100 ms.
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(100);"}, {"    can_init();", "    delay_ms(2500);\n    can_init();"}}), {}, true,
       "frames 0x2A5 [3] 11 22 33 in 3.5 s"},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(100);"}}), {}, true, "11 frames 0x2A5 [3] 11 22 33 in 1 s, all acknowledged."},
      // The same wait counted on the tick or on a timer, each pause too.
      {"pr_can_frame",
       with({{"delay_ms(10);", "{ uint32_t t0 = HAL_GetTick(); while (HAL_GetTick() - t0 < 100) {} }"},
             {"    can_init();", "    { uint32_t t0 = HAL_GetTick(); while (HAL_GetTick() - t0 < 2500) {} }\n    can_init();"}}),
       {}, true, "11 frames 0x2A5 [3] 11 22 33 in 3.5 s, all acknowledged."},
      {"pr_can_frame",
       with({{"delay_ms(10);", "tim_wait(100);"},
             {"int main(void) {", "void tim_wait(uint32_t d) {\n    uint16_t t0 = TIM2->CNT;\n    while ((uint16_t)(TIM2->CNT - t0) < d) {}\n}\n\nint main(void) {"},
             {"    can_init();", "    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n    TIM2->PSC = 7999;\n    TIM2->ARR = 0xFFFF;\n"
                               "    TIM2->EGR = 1;\n    TIM2->CR1 = 1;\n    tim_wait(2500);\n    can_init();"}}),
       {}, true, "11 frames 0x2A5 [3] 11 22 33 in 3.5 s, all acknowledged."},
      // Five frames and no more: the run watches a second from the first.
      {"pr_can_frame",
       with({{"delay_ms(10);", "delay_ms(100);"}, {"    while (1) {", "    for (int i = 0; i < 5; i++) {"},
             {"        delay_ms(100);\n    }\n", "        delay_ms(100);\n    }\n    while (1) {}\n"}}),
       {}, false,
       "The frame is right, but after 5 frames (the last at 400 ms) they stopped: none more in the 1 s of the run. Every "
       "100 ms is needed for as long as the program runs."},
      {"pr_can_frame",
       with({{"delay_ms(10);", "delay_ms(100);"}, {"    while (1) {", "    for (int i = 0; i < 5; i++) {"},
             {"        delay_ms(100);\n    }\n", "        delay_ms(100);\n    }\n    while (1) {}\n"}}),
       {}, false, "ru:Кадр верный, но после 5 кадров (последний на 400-й мс) они прекратились: за 1 с прогона — ни одного больше."},
      // ±5 % as the text shows the spacing: 95.0 and 105.0 ms pass, 94.0 and 106.0 fail.
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(105);"}}), {}, true, "frames 0x2A5 [3] 11 22 33 in"},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(95);"}}), {}, true, "frames 0x2A5 [3] 11 22 33 in"},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(106);"}}), {}, false, "the frames come 106.0 ms apart"},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(94);"}}), {}, false, "the frames come 94.0 ms apart"},
      {"pr_can_frame", with({{"delay_ms(10);", "HAL_Delay(100);"}}), {}, true, "11 frames 0x2A5 [3] 11 22 33 in 1 s"},
      // Enough frames in 450 ms, at the wrong spacing.
      {"pr_can_frame", with({}), {}, false,
       "The frame is right, but the frames come 9.9…10.1 ms apart — every 100 ms (±5 %) is needed."},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(120);"}}), {}, false, "the frames come 120.0 ms apart"},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(120);"}}), {}, false,
       "ru:Кадр верный, но кадры идут через 120,0 мс — нужно каждые 100 мс (±5 %)."},
      {"pr_can_frame", "int main(void) { while (1) {} }\n", {}, false, "Not a single MCU frame on the bus in the 4.1 s of the run."},
      // The right bytes under an extended ID: the standard ID is what is missing.
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(100);"}, {"(0x2A5 << 21)", "(0x2A5 << 3) | (1u << 2)"}}), {}, false,
       "The monitor shows an MCU frame 0x2A5 [3] 11 22 33 (extended ID) — the bytes are right, but a standard 11-bit "
       "ID (IDE = 0) is needed."},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(100);"}, {"(0x2A5 << 21)", "(0x2A5 << 3) | (1u << 2)"}}), {}, false,
       "ru:В мониторе кадр МК 0x2A5 [3] 11 22 33 (расширенный ID) — байты верные, но нужен стандартный 11-битный ID (IDE = 0)."},
      {"pr_can_frame", with({{"delay_ms(10);", "delay_ms(100);"}, {"(0x2A5 << 21)", "(0x2A5 << 21) | (1u << 2)"}}), {}, false,
       "an MCU frame 0xA940000 [3] 11 22 33 (extended ID) — 0x2A5 [3] 11 22 33 with a standard 11-bit ID is needed."},
      // One frame, then nothing: the singular.
      {"pr_can_frame", with({{"delay_ms(10);", "while (1) {}"}}), {}, false,
       "The frame is right, but there is only 1 in 4.1 s — every 100 ms is needed."},
      {"pr_can_rate", startOf("pr_can_rate"), {}, false, "ru:Скорость узла 470,6 кбит/с"},
      {"pr_can_rate", startOf("pr_can_rate"), {}, false, "Node rate 470.6 kbit/s, TEC = "},
      {"pr_can_rate", edit("pr_can_rate", {{"(2 << 20)", "(1 << 20)"}}), {}, true,
       "Node rate 500.0 kbit/s, TEC = 0, acknowledged 0x123 frames: "},
      // Bus-off first, then the right timing: TEC is back at 0 at the end, but it did not stay there.
      {"pr_can_rate", edit("pr_can_rate", {{"void can_init(void) {", "void can_init(uint32_t btr) {"},
                                           {"    CAN1->BTR = (12 << 16) | (2 << 20);", "    CAN1->BTR = btr;"},
                                           {"    can_init();", "    can_init((12 << 16) | (2 << 20));\n    CAN1->sTxMailBox[0].TDTR = 1;\n"
                                                             "    CAN1->sTxMailBox[0].TIR = (0x123 << 21) | CAN_TI0R_TXRQ;\n    delay_ms(15);\n"
                                                             "    CAN1->TSR = CAN_TSR_ABRQ0;\n    can_init((12 << 16) | (1 << 20));"},
                                           {"        delay_ms(100);", "        delay_ms(1);"}}),
       {}, false, "TEC = 0, acknowledged 0x123 frames: 266, but TEC reached 256 during the run — there were errors; TEC has to stay at 0."},
  });
  // The right timing in silent mode: nothing reaches the bus and nothing is torn.
  runRows({
      {"pr_can_rate", edit("pr_can_rate", {{"(2 << 20)", "(1 << 20) | (1u << 31)"}}), {}, false,
       "Node rate 500.0 kbit/s, TEC = 0, acknowledged 0x123 frames: 0 — the node is in silent mode (SILM, bit 31 of "
       "BTR): it only listens, its frames never reach the bus, and it acknowledges nothing itself. Leave SILM out of "
       "BTR."},
      {"pr_can_rate", edit("pr_can_rate", {{"(2 << 20)", "(2 << 20) | CAN_BTR_SILM"}}), {}, false,
       "ru:кбит/с, TEC = 0, подтверждённых кадров 0x123 — 0 — узел в режиме молчания (SILM, бит 31 BTR)"},
      // The right timing, one frame and no more.
      {"pr_can_rate", edit("pr_can_rate", {{"(2 << 20)", "(1 << 20)"}, {"        delay_ms(100);", "        while (1) {}"}}),
       {}, false,
       "Node rate 500.0 kbit/s, TEC = 0, acknowledged 0x123 frames: 1 — the rate is right and there are no errors, "
       "but in the 5.1 s of the run only 1 frame was acknowledged, and the run waited up to 2 s after the first for a "
       "second: the 0x123 frame has to go out again and again"},
  });
  // The statement sets no pace: a wait of the program's own first, a frame every 2 s, another
  // clock or a timer interrupt all pass; a rate just outside the bus's tolerance on either side
  // fails, whatever the clock.
  const std::pair<std::string, std::string> fix = {"(2 << 20)", "(1 << 20)"};
  const std::string at72 = "    SystemClock_Config();\n    can_init();";
  const char *timed =
      "#include \"stm32f10x.h\"\n"
      "void TIM2_IRQHandler(void) {\n"
      "    TIM2->SR = 0;\n"
      "    if (CAN1->TSR & CAN_TSR_TME0) {\n"
      "        CAN1->sTxMailBox[0].TDTR = 1;\n"
      "        CAN1->sTxMailBox[0].TDLR = 0x55;\n"
      "        CAN1->sTxMailBox[0].TIR = (0x123 << 21) | CAN_TI0R_TXRQ;\n"
      "    }\n"
      "}\n"
      "int main(void) {\n"
      "    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_AFIOEN;\n"
      "    RCC->APB1ENR |= RCC_APB1ENR_CAN1EN | RCC_APB1ENR_TIM2EN;\n"
      "    GPIOA->CRH = (GPIOA->CRH & ~((0xFu << 12) | (0xFu << 16))) | (0x4u << 12) | (0xBu << 16);\n"
      "    CAN1->MCR = CAN_MCR_INRQ;\n"
      "    while (!(CAN1->MSR & CAN_MSR_INAK)) {}\n"
      "    CAN1->BTR = (12 << 16) | (1 << 20);\n"
      "    CAN1->MCR &= ~CAN_MCR_INRQ;\n"
      "    while (CAN1->MSR & CAN_MSR_INAK) {}\n"
      "    TIM2->PSC = 7999;\n"
      "    TIM2->ARR = 1999;\n"
      "    TIM2->DIER = TIM_DIER_UIE;\n"
      "    NVIC_EnableIRQ(TIM2_IRQn);\n"
      "    TIM2->CR1 = TIM_CR1_CEN;\n"
      "    while (1) {}\n"
      "}\n";
  runRows({
      {"pr_can_rate", edit("pr_can_rate", {fix, {"    can_init();", "    delay_ms(2900);\n    can_init();"}}), {}, true,
       "Node rate 500.0 kbit/s, TEC = 0, acknowledged 0x123 frames: 2 — the bus works."},
      {"pr_can_rate", edit("pr_can_rate", {fix, {"    can_init();", "    delay_ms(2900);\n    can_init();"}, {"delay_ms(100);", "delay_ms(2000);"}}),
       {}, true, "— the bus works."},
      {"pr_can_rate", timed, {}, true, "— the bus works."},
      // 36 MHz: BRP 4 and 1 + 15 + 2 quanta.
      {"pr_can_rate", edit("pr_can_rate", {{"(12 << 16) | (2 << 20)", "(14 << 16) | (1 << 20) | 3"}, {"    can_init();", at72}}), {},
       true, "Node rate 500.0 kbit/s, TEC = 0"},
      {"pr_can_rate", edit("pr_can_rate", {{"(12 << 16) | (2 << 20)", "(11 << 16) | (1 << 20)"}}), {}, false,
       "Node rate 533.3 kbit/s, TEC = 256, bus-off, acknowledged 0x123 frames: 0 — the node is out of step with the bus."},
      {"pr_can_rate", edit("pr_can_rate", {{"(12 << 16) | (2 << 20)", "(10 << 16) | (1 << 20) | 4"}, {"    can_init();", at72}}), {},
       false, "Node rate 514.3 kbit/s, TEC = 256, bus-off"},
      {"pr_can_rate", edit("pr_can_rate", {{"(12 << 16) | (2 << 20)", "(15 << 16) | (7 << 20) | 2"}, {"    can_init();", at72}}), {},
       false, "ru:Скорость узла 480,0 кбит/с, TEC = 256, bus-off, подтверждённых кадров 0x123 — 0 — узел не в такт с шиной."},
      // The right rate on a TX pin that is a plain output: the frames never reach the bus.
      {"pr_can_rate", edit("pr_can_rate", {fix, {"(0x4u << 12) | (0xBu << 16)", "(0x4u << 12) | (0x3u << 16)"}}), {}, false,
       "— the rate is right, but the frames never reach the bus: the TX pin (PA12) has to be an alternate-function output"},
      {"pr_can_rate", "int main(void) { while (1) {} }\n", {}, false,
       "not a single MCU frame on the bus in the 5.1 s of the run (it waited up to 3 s for the first)"},
  });
  // The card's path: the task opened on a session that has run the program live, the check with
  // a listener, each language, after another check of the same program: the same frames.
  {
    const std::string late = with({{"delay_ms(10);", "delay_ms(100);"}, {"    can_init();", "    delay_ms(2500);\n    can_init();"}});
    PrCtx plain;
    plain.code = late;
    const PrVerdict want = runCheck(*findTask("pr_can_frame"), plain, {});
    EXPECT_TRUE(want.ok) << want.en;
    for (bool ru : {true, false}) {
      clearMemos();
      sandbox::SandboxSession s(nullptr, ru);
      openTask(s, *findTask("pr_can_frame"));
      s.edit(late);
      s.run();
      for (int i = 0; i < 40; ++i) s.onTick(16'000);
      int steps = 0;
      auto listener = [&](const CheckProgress &) { ++steps; };
      runCheck(*findTask("pr_can_rate"), prCtx(s), {}, listener);
      const PrVerdict v = runCheck(*findTask("pr_can_frame"), prCtx(s), {}, listener);
      EXPECT_EQ(v.en, want.en);
      EXPECT_EQ(v.ru, want.ru);
      EXPECT_GT(steps, 0);
    }
  }
  sandbox::CanFrame f;
  f.id = 0x7;
  EXPECT_EQ(frameTxt(f), "0x007 [0] ");
}

TEST(BtTasks, Verdicts) {
  const std::string name = "bt_puts(\"AT+NAME=Sandbox\\r\\n\");";
  const std::string uart = "bt_puts(\"AT+UART?\\r\\n\");";
  runRows({
      {"pr_bt_name", startOf("pr_bt_name"), {}, false, "The module is named “Sandbox” — “LAB-42” is needed."},
      {"pr_bt_name", edit("pr_bt_name", {{name, "bt_puts(\"AT+NAME=LAB-42\\r\\n\");"}}), {}, false,
       "“LAB-42”, but the program did not ask the name back (AT+NAME?)."},
      {"pr_bt_name",
       edit("pr_bt_name", {{name, "bt_puts(\"AT+NAME=LAB-42\");"}, {uart, "bt_puts(\"AT+NAME?\\r\\n\");"}}), {},
       false, "The module is named “LAB-42AT+NAME?”"},
      {"pr_bt_name",
       edit("pr_bt_name", {{name, "bt_puts(\"AT+NAME=LAB-42\\r\\n\");"}, {uart, "bt_puts(\"at+name?\\r\\n\");"}}),
       {}, false, "did not ask the name back"},
      {"pr_bt_name",
       edit("pr_bt_name", {{name, "bt_puts(\"AT+NAME=LAB-42\\r\\n\");"}, {uart, "bt_puts(\"AT+NAME?\\r\\n\");"}}),
       {}, true, "ru:Модуль называется «LAB-42», на AT+NAME? он ответил «+NAME:LAB-42»."},
      // A wait for the module's own start first: the run goes on until the name is asked back.
      {"pr_bt_name",
       edit("pr_bt_name", {{name, "delay_ms(2500);\n  bt_puts(\"AT+NAME=LAB-42\\r\\n\");"}, {uart, "bt_puts(\"AT+NAME?\\r\\n\");"}}),
       {}, true, "ru:Модуль называется «LAB-42», на AT+NAME? он ответил «+NAME:LAB-42»."},
      // The module's start first, then a command every 2 s.
      {"pr_bt_name",
       edit("pr_bt_name", {{"  bt_puts(\"AT\\r\\n\");", "  delay_ms(2900);\n  bt_puts(\"AT\\r\\n\");"},
                           {name, "delay_ms(2000);\n  bt_puts(\"AT+NAME=LAB-42\\r\\n\");"},
                           {uart, "delay_ms(2000);\n  bt_puts(\"AT+NAME?\\r\\n\");"}}),
       {}, true, "The module is named “LAB-42”, and it answered AT+NAME? with “+NAME:LAB-42”."},
      // Asked, but before the rename.
      {"pr_bt_name",
       edit("pr_bt_name", {{name, "bt_puts(\"AT+NAME?\\r\\n\");\n  read_line();\n  read_line();\n  bt_puts(\"AT+NAME=LAB-42\\r\\n\");"}}),
       {}, false,
       "The module is named “LAB-42”, but the program asked AT+NAME? before the rename: the answer carried the old name "
       "“HC-05”. Ask after AT+NAME=."},
      {"pr_bt_name",
       edit("pr_bt_name", {{name, "bt_puts(\"AT+NAME?\\r\\n\");\n  read_line();\n  read_line();\n  bt_puts(\"AT+NAME=LAB-42\\r\\n\");"}}),
       {}, false,
       "ru:Модуль называется «LAB-42», но AT+NAME? программа спросила до переименования: ответ принёс старое имя «HC-05». "
       "Спросите после AT+NAME=."},
      {"pr_bt_cmd", startOf("pr_bt_cmd"), {}, false, "The phone got: “?”, “?” — the LED did not light up on “ON” (the run waited 2 s)."},
      {"pr_bt_cmd", edit("pr_bt_cmd", {{"GPIOC->BSRR = 1u << 13;  ", "GPIOC->BRR = 1u << 13;   "}}), {}, false,
       "— the LED is lit before any command."},
      {"pr_bt_cmd", edit("pr_bt_cmd", {{"      char c = USART2->DR;\n", "      char c = USART2->DR;\n      continue;\n"}}),
       {}, false, "The phone got: — —"},
      {"pr_bt_cmd", edit("pr_bt_cmd", {{"} else if (len < 15) {", "} else if (c != '\\r' && len < 15) {"}}), {}, true,
       "The phone got: “LED on”, “LED off” — the LED lit up on ON and went out on OFF."},
      // Any line toggles the LED: right for ON then OFF, wrong for a second OFF.
      {"pr_bt_cmd",
       edit("pr_bt_cmd", {{"        if (len == 2 && line[0] == 'O' && line[1] == 'N') {", "        if (len > 0) {"},
                          {"          GPIOC->BRR = 1u << 13;  ", "          GPIOC->ODR ^= 1u << 13; "}}),
       {}, false,
       "A second session, the phone sends “OFF”, “ON”, “ON”, “BLINK”, “OFF”, “OFF”, “ONCE AGAIN, LEAVE THE LED OFF”, “ON”: the LED lit up on “OFF” — OFF has "
       "to switch it off, not toggle it."},
      // ON written as a toggle: right for the quoted ON then OFF, wrong for ON twice.
      {"pr_bt_cmd",
       edit("pr_bt_cmd", {{"} else if (len < 15) {", "} else if (c != '\\r' && len < 15) {"},
                          {"          GPIOC->BRR = 1u << 13;  ", "          GPIOC->ODR ^= 1u << 13; "}}),
       {}, false, "the LED went out on the second “ON” in a row — ON has to switch it on, not toggle it."},
      {"pr_bt_cmd",
       edit("pr_bt_cmd", {{"} else if (len < 15) {", "} else if (c != '\\r' && len < 15) {"},
                          {"          GPIOC->BRR = 1u << 13;  ", "          GPIOC->ODR ^= 1u << 13; "}}),
       {}, false, "ru:на второй «ON» подряд светодиод погас — ON должен зажигать его, а не переключать."},
      // Right another way: the line ends at \n or \r, and an empty line is skipped.
      {"pr_bt_cmd",
       edit("pr_bt_cmd", {{"      if (c == '\\n') {", "      if (c == '\\n' || c == '\\r') {\n        if (len == 0) continue;"}}),
       {}, true, "the LED lit up on ON and went out on OFF."},
      // A line after an unknown word is read on top of it: OFF after BLINK is not recognised.
      {"pr_bt_cmd",
       edit("pr_bt_cmd", {{"} else if (len < 15) {", "} else if (c != '\\r' && len < 15) {"},
                          {"          bt_puts(\"?\\r\\n\");", "          bt_puts(\"?\\r\\n\");\n          continue;"}}),
       {}, false,
       "A second session, the phone sends “OFF”, “ON”, “ON”, “BLINK”, “OFF”, “OFF”, “ONCE AGAIN, LEAVE THE LED OFF”, “ON”: the LED stayed lit on the “OFF” after "
       "“BLINK” instead of going out (the run waited 2 s)."},
      // Everything but ON switches the LED off.
      {"pr_bt_cmd",
       edit("pr_bt_cmd", {{"} else if (len < 15) {", "} else if (c != '\\r' && len < 15) {"},
                          {"} else if (len == 3 && line[0] == 'O' && line[1] == 'F' && line[2] == 'F') {", "} else if (1) {"}}),
       {}, false, "ru:на неизвестное слово «BLINK» светодиод погас — строки, кроме ON и OFF, его не трогают."},
      // ON matched by its first two letters: a longer line that starts with them lights the LED.
      {"pr_bt_cmd", edit("pr_bt_cmd", {{"} else if (len < 15) {", "} else if (c != '\\r' && len < 15) {"},
                                       {"        if (len == 2 && line[0] == 'O' && line[1] == 'N') {", "        if (len >= 2 && line[0] == 'O' && line[1] == 'N') {"}}),
       {}, false, "the LED lit up on the unknown word “ONCE AGAIN, LEAVE THE LED OFF” — lines other than ON and OFF leave it alone."},
      // A line that fills the buffer locks the receiver for good: right until the long line, deaf
      // to the ON after it.
      {"pr_bt_cmd", edit("pr_bt_cmd", {{"int len = 0;", "int len = 0, locked = 0;"},
                                       {"} else if (len < 15) {", "} else if (c != '\\r' && len < 15 && !locked) {"},
                                       {"        line[len++] = c;", "        line[len++] = c;\n        if (len == 15) locked = 1;"}}),
       {}, false, "the LED did not light up on the “ON” after the long line (the run waited 2 s) — a line longer than the buffer must not lock out the lines after it."},
      {"pr_bt_baud", startOf("pr_bt_baud"), {}, false,
       "USART2: 4800 baud (fPCLK1 36 MHz / BRR 7500), OK answers: 0, PC13 dark — the module does not understand"},
      {"pr_bt_baud", edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"}}), {}, true,
       "USART2: 9600 baud (fPCLK1 36 MHz / BRR 3750)"},
      // The module answers; the LED logic is what is wrong.
      {"pr_bt_baud", edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"}, {"n == 2 && reply[0]", "n == 3 && reply[0]"}}),
       {}, false, "OK answers: 6, PC13 dark — the module answers, yet the LED never lit: the program does not recognise the "
       "“OK” in the reply."},
      {"pr_bt_baud", edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"}, {"n == 2 && reply[0]", "n == 3 && reply[0]"}}),
       {}, false, "ru:ответов OK — 6, PC13 тёмный — модуль отвечает, но светодиод так и не загорелся: программа не узнаёт «OK» в "
       "ответе."},
      // Lit on OK at first, then put out for good while OK keeps coming.
      {"pr_bt_baud",
       edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"},
                           {"    else GPIOC->BSRR = 1u << 13;\n",
                            "    else GPIOC->BSRR = 1u << 13;\n    if (HAL_GetTick() > 400) GPIOC->BSRR = 1u << 13;\n"}}),
       {}, false,
       "the module answers, and PC13 lit at 10 ms, yet it is dark at the end though “OK” keeps coming: it has to stay "
       "lit while the module answers."},
      // PC13 lit after every AT, or on any reply line: a run without OK tells them apart.
      {"pr_bt_baud",
       edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"}, {"if (n == 2 && reply[0] == 'O' && reply[1] == 'K')", "if (1)"}}),
       {}, false,
       "A run in which no “OK” comes back (the phone is connected from the start: the module passes “AT” on to the "
       "phone, and the phone answers every line with “ERROR”): PC13 lit at "},
      {"pr_bt_baud",
       edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"}, {"if (n == 2 && reply[0] == 'O' && reply[1] == 'K')", "if (n > 0)"}}),
       {}, false, "ru:Прогон, где «OK» не приходит (телефон подключён с начала: модуль передаёт «AT» телефону, а телефон "
       "отвечает на каждую строку «ERROR»): PC13 загорелся на "},
      // Lit on the first OK and never put out: the run where the phone connects midway tells it.
      {"pr_bt_baud", edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"}, {"    else GPIOC->BSRR = 1u << 13;\n", ""}}),
       {}, false, "A run in which the phone connects at 300 ms"},
      {"pr_bt_baud", edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"}, {"    else GPIOC->BSRR = 1u << 13;\n", ""}}),
       {}, false, "ru:«OK» больше не приходят, а PC13 горит и на 700-й мс — он должен гаснуть, когда «OK» перестаёт приходить."},
      // Right another way: one BSRR write sets or resets PC13 by the reply.
      {"pr_bt_baud",
       edit("pr_bt_baud", {{"72000000 / 9600", "36000000 / 9600"},
                           {"if (n == 2 && reply[0] == 'O' && reply[1] == 'K') GPIOC->BRR = 1u << 13;",
                            "GPIOC->BSRR = (n == 2 && reply[0] == 'O' && reply[1] == 'K') ? 1u << 29 : 1u << 13;"},
                           {"    else GPIOC->BSRR = 1u << 13;\n", ""}}),
       {}, true, "OK answers: 6, PC13 lit — the module answers."},
      // Lit without a single OK at the wrong rate.
      {"pr_bt_baud", edit("pr_bt_baud", {{"if (n == 2 && reply[0] == 'O' && reply[1] == 'K')", "if (1)"}}), {}, false,
       "OK answers: 0, PC13 lit — the module does not understand the MCU, yet PC13 is lit without a single “OK”."},
      // Right another way: without SystemClock_Config every bus runs at 8 MHz.
      {"pr_bt_baud", edit("pr_bt_baud", {{"  SystemClock_Config();", "  "}, {"72000000 / 9600", "8000000 / 9600"}}), {}, true,
       "USART2: 9604 baud (fPCLK1 8 MHz / BRR 833)"},
  });
  // A program that waits first (the module's own start): the phone's lines come once USART2
  // listens, and the AT runs count from the first OK.
  const std::pair<std::string, std::string> late = {"  RCC->APB2ENR", "  delay_ms(2500);\n  RCC->APB2ENR"};
  const std::pair<std::string, std::string> cr = {"} else if (len < 15) {", "} else if (c != '\\r' && len < 15) {"};
  const std::pair<std::string, std::string> rate = {"72000000 / 9600", "36000000 / 9600"};
  // Lines taken by an interrupt and handled by a main loop that sleeps between passes: the phone
  // sends each next line once the LED has followed the one before.
  const std::string irqLoop =
      "#include \"stm32f10x.h\"\n"
      "volatile char line[16];\n"
      "volatile int len = 0, ready = 0;\n"
      "void bt_puts(const char *s) { while (*s) { while (!(USART2->SR & USART_SR_TXE)) {} USART2->DR = *s++; } }\n"
      "void USART2_IRQHandler(void) {\n"
      "  char c = USART2->DR;\n"
      "  if (ready) return;\n"
      "  if (c == '\\n') { line[len] = 0; ready = 1; }\n"
      "  else if (c != '\\r' && len < 15) line[len++] = c;\n"
      "}\n"
      "int main(void) {\n"
      "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPCEN;\n"
      "  RCC->APB1ENR |= RCC_APB1ENR_USART2EN;\n"
      "  GPIOA->CRL = (GPIOA->CRL & ~0xFFF0u) | 0x4B40u;\n"
      "  GPIOC->CRH = (GPIOC->CRH & ~(0xFu << 20)) | (0x2u << 20);\n"
      "  GPIOC->BSRR = 1u << 13;\n"
      "  USART2->BRR = 8000000 / 9600;\n"
      "  USART2->CR1 = USART_CR1_UE | USART_CR1_TE | USART_CR1_RE | USART_CR1_RXNEIE;\n"
      "  NVIC_EnableIRQ(USART2_IRQn);\n"
      "  while (1) {\n"
      "    if (ready) {\n"
      "      if (len == 2 && line[0] == 'O' && line[1] == 'N') { GPIOC->BRR = 1u << 13; bt_puts(\"LED on\\r\\n\"); }\n"
      "      else if (len == 3 && line[0] == 'O' && line[1] == 'F' && line[2] == 'F') { GPIOC->BSRR = 1u << 13; "
      "bt_puts(\"LED off\\r\\n\"); }\n"
      "      else bt_puts(\"?\\r\\n\");\n"
      "      len = 0; ready = 0;\n"
      "    }\n"
      "    delay_ms(100);\n"
      "  }\n"
      "}\n";
  auto loopOf = [&](const std::string &ms) {
    std::string s = irqLoop;
    s.replace(s.find("delay_ms(100)"), 13, "delay_ms(" + ms + ")");
    return s;
  };
  runRows({
      {"pr_bt_cmd", irqLoop, {}, true, "The phone got: “LED on”, “LED off” — the LED lit up on ON and went out on OFF."},
      {"pr_bt_cmd", loopOf("1900"), {}, true, "the LED lit up on ON and went out on OFF."},
      {"pr_bt_cmd", loopOf("2500"), {}, false, "the LED did not light up on “ON” (the run waited 2 s)."},
      // A program that answers the phone nothing: a line that changes nothing is given the whole wait.
      {"pr_bt_cmd", edit("pr_bt_cmd", {cr, {"bt_puts(\"LED on\\r\\n\");", ""}, {"bt_puts(\"LED off\\r\\n\");", ""},
                                       {"bt_puts(\"?\\r\\n\");", ""}}),
       {}, true, "The phone got: — — the LED lit up on ON and went out on OFF."},
  });
  runRows({
      {"pr_bt_cmd", edit("pr_bt_cmd", {late, cr}), {}, true,
       "The phone got: “LED on”, “LED off” — the LED lit up on ON and went out on OFF."},
      {"pr_bt_cmd",
       edit("pr_bt_cmd", {late, {"int len = 0;", "int len = 0, locked = 0;"},
                          {"} else if (len < 15) {", "} else if (c != '\\r' && len < 15 && !locked) {"},
                          {"        line[len++] = c;", "        line[len++] = c;\n        if (len == 15) locked = 1;"}}),
       {}, false, "the LED did not light up on the “ON” after the long line"},
      {"pr_bt_baud", edit("pr_bt_baud", {late, rate}), {}, true,
       "USART2: 9600 baud (fPCLK1 36 MHz / BRR 3750), OK answers: 4, PC13 lit — the module answers."},
      {"pr_bt_baud", edit("pr_bt_baud", {late}), {}, false,
       "USART2: 4800 baud (fPCLK1 36 MHz / BRR 7500), OK answers: 0, PC13 dark — the module does not understand"},
      {"pr_bt_baud", edit("pr_bt_baud", {late, rate, {"    else GPIOC->BSRR = 1u << 13;\n", ""}}), {}, false,
       "A run in which the phone connects at 2710 ms"},
      {"pr_bt_baud",
       edit("pr_bt_baud", {late, rate, {"if (n == 2 && reply[0] == 'O' && reply[1] == 'K')", "if (n > 0)"}}), {}, false,
       "A run in which no “OK” comes back"},
  });
  EXPECT_EQ(gotTxt({}), "—");
  EXPECT_EQ(gotTxt({"a", "b"}), "«a», «b»");
  EXPECT_EQ(gotTxt({"a", "b"}, false), "“a”, “b”");
}

}  // namespace
}  // namespace practicum
