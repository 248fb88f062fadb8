/*
 * Builds four oscilloscope and generator tasks together with the programs they run and the checks
 * that grade them. For the frequency and delay tasks the answer is not stored: the check runs the
 * same source the student gets through runCapture and measures the captured pins. The UART check
 * recomputes the byte the program sends, and the AM check reads the generator settings directly.
 * Because program and grader share one source text, a changed seed or delay moves the expected
 * answer with it, while the UART rate and the byte in its success text are written out by hand.
 */
#include "practicum/own_scope_tasks.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/numtext.h"
#include "board/machine.h"
#include "board/scope.h"
#include "practicum/memo.h"
#include "practicum/run.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "sandbox/session/session.h"
#include "toolchain/program.h"

namespace practicum {

namespace {

// Passed to each runUntil call separately, so it does not bound the whole run; the pass limit in
// runCapture's loop does that.
constexpr int64_t kCaptureBudget = 50'000'000;

// Source text placed ahead of main by withSeed. The generator steps modulo 2^32 and takes the
// result from the upper half of the seed; % 240 gives 0 to 239, so next_us returns 60 to 299. A
// fixed seed makes the delays the same in every run, which lets the check reproduce what the
// student measured.
const char *kRandom =
    "uint32_t seed = SEED;\n"
    "\n"
    "// [[псевдослучайное 60…299 мкс — из кода не прочитать||a pseudo-random 60…299 µs — not readable from the code]]\n"
    "uint32_t next_us(void) {\n"
    "  seed = seed * 1103515245u + 12345u;\n"
    "  return 60 + (seed >> 16) % 240;\n"
    "}\n"
    "\n";

// Replaces the first upper-case SEED, the initializer; the search is case-sensitive, so the
// variable seed stays untouched. The helper goes between the includes and main, because it needs
// uint32_t and main calls next_us.
std::string withSeed(const std::string &head, const char *seed, const std::string &main) {
  std::string r = kRandom;
  r.replace(r.find("SEED"), 4, seed);
  return head + r + main;
}

// Only makes PB0 a floating input (0x4 in the CRL nibble) so that the pin does not drive against
// the generator. checkAm never runs this program. The [[…||…]] pairs hold the Russian and the
// English wording of a comment.
const char *kGenAm =
    "// [[Практикум: CH1 генератора → PB0, программе делать нечего. Настройте генератор.||Practicum: generator CH1 → "
    "PB0, the program has nothing to do. Set up the generator.]]\n"
    "#include \"stm32f10x.h\"\n"
    "\n"
    "int main(void) {\n"
    "  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
    "  GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;   // [[PB0 — вход без подтяжки: его ведёт генератор||PB0 — "
    "floating input: the generator drives it]]\n"
    "  while (1) {\n"
    "  }\n"
    "}\n";

// The rate is 72,000,000 / 3750 = 19,200 baud. A frame of ten bits lasts about 0.52 ms, so the 2
// ms delay leaves a clear idle gap before the next start bit. The string must match the one in
// prUartByte, and BRR must match the rate in checkUart.
const char *kUart =
    "// [[Практикум: USART1 (PA9) раз в 2 мс шлёт один байт. Какая скорость и какой это байт?||Practicum: USART1 (PA9) "
    "sends one byte every 2 ms. What is the baud rate and which byte is it?]]\n"
    "#include \"stm32f10x.h\"\n"
    "\n"
    "int main(void) {\n"
    "  SystemClock_Config();                        // [[72 МГц, fPCLK2 = 72 МГц||72 MHz, fPCLK2 = 72 MHz]]\n"
    "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
    "  GPIOA->CRH = (GPIOA->CRH & ~(0xFu << 4)) | (0xBu << 4);   // [[PA9 — TX, альтернативная функция||PA9: TX, "
    "alternate function]]\n"
    "  USART1->BRR = 3750;\n"
    "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;\n"
    "\n"
    "  const char *s = \"STM32\";\n"
    "  uint32_t sum = 0;                            // [[байт — контрольная сумма строки||the byte is the string "
    "checksum]]\n"
    "  while (*s) {\n"
    "    sum = (sum + *s) & 0xFF;\n"
    "    s++;\n"
    "  }\n"
    "\n"
    "  while (1) {\n"
    "    while (!(USART1->SR & USART_SR_TXE)) { }\n"
    "    USART1->DR = sum;\n"
    "    delay_ms(2);\n"
    "  }\n"
    "}\n";

// Fills in a preset with the parts the four tasks share: the second probe on 1 (PA1 in the delay
// task), automatic trigger on source 0, cursors off. Probe numbers run through the ports as the
// preset texts show: 0 is PA0, 9 is PA9, 16 is PB0.
sandbox::ScopePreset preset(int probe1, bool ch2, double tdiv, double position, bool rising, const char *ru,
                            const char *en) {
  sandbox::ScopePreset p;
  p.probe1 = probe1;
  p.probe2 = 1;
  p.ch2On = ch2;
  p.tdiv = sandbox::tdivOf(tdiv);
  p.position = position;
  p.trigSource = 0;
  p.rising = rising;
  // Half of a 3.3 V logic swing, so both rising and falling edges cross it.
  p.level = 1.65;
  p.mode = sandbox::TrigMode::auto_;
  p.cursors = false;
  p.cursorA = 3;
  p.cursorB = 7;
  p.ru = ru;
  p.en = en;
  return p;
}

// Makes the common part of a task; the caller adds the preset, texts, fields and check. The
// example lambda keeps id, exRu and exEn as bare pointers, so they have to outlive the task;
// string literals do.
PracticumTask own(const char *id, const char *titleRu, const char *titleEn, const char *section,
                  const char *exRu, const char *exEn, std::function<std::string()> code) {
  PracticumTask t;
  t.id = id;
  t.stand = Stand::scope;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  // The source is fetched when the lambda runs, not when the task list is built. The same text
  // fills both source slots, since its markers already carry both languages.
  t.ownExample = std::make_shared<OwnExample>([id, exRu, exEn, code = std::move(code)] {
    const std::string c = code();
    return sandbox::SandboxExample{id, Stand::scope, exRu, exEn, c, c};
  });
  // A copied string for the setup lambda. The setup looks the preset up by id at run time, because
  // t.preset is assigned only after this function has returned.
  const std::string tid = id;
  t.setup = [tid](PrCtx &ctx) {
    // Does nothing unless the context has both a scope and a generator.
    if (ctx.scope && ctx.gen) taskPreset(tid).apply(*ctx.scope, *ctx.gen);
  };
  return t;
}

std::string joined(const std::vector<std::string> &v) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? ", " : "") + v[i];
  return s;
}

// Takes the frequency in Hz and the duty in percent, in the order of the task's fields. The
// frequency tolerance is relative and the duty tolerance is in points: near 2058 Hz and 47 %,
// about ±62 Hz and 44 to 50 % pass. Both misses are collected, so one answer reports them
// together.
PrVerdict checkFreq(PrCtx &, const PrValues &v) {
  if (v.size() < 2 || !v[0] || !v[1]) return fillAllVerdict();
  // At a period of about 0.49 ms, 30 ms of run time holds some 60 periods. An empty result means
  // the model gave nothing to measure and is not counted as a wrong answer.
  const auto fd = freqDutyOf(runCapture(scFreqCode(), 30));
  if (!fd) return modelFailedVerdict();
  const double F = fd->freq, D = fd->duty;
  const bool fOk = std::fabs(*v[0] - F) <= 0.03 * F, dOk = std::fabs(*v[1] - D) <= 3;
  if (fOk && dOk)
    return {true, "Верно: " + n(0, true, F) + " Гц, " + n(1, true, D) + " %.",
            "Correct: " + n(0, false, F) + " Hz, " + n(1, false, D) + " %."};
  std::vector<std::string> ru, en;
  if (!fOk) {
    const auto [r, e] = off(*v[0], F, 3);
    ru.push_back("частота " + r);
    en.push_back("the frequency is " + e);
  }
  if (!dOk) {
    ru.push_back("скважность мимо больше чем на 3 пункта");
    en.push_back("the duty is off by more than 3 points");
  }
  return {false, "Не совпало: " + joined(ru) + ". Частота в герцах, скважность в процентах.",
          "No match: " + joined(en) + ". Frequency in hertz, duty in percent."};
}

// The student types microseconds while the measured delay is in seconds, hence the 1e-6 before the
// comparison. For a delay of about 101 µs the 5 % tolerance is roughly ±5 µs.
PrVerdict checkDelay(PrCtx &, const PrValues &v) {
  if (v.empty() || !v[0]) return fillAllVerdict();
  const auto T = delayOf(runCapture(scDelayCode(), 20));
  if (!T) return modelFailedVerdict();
  const double entered = *v[0] * 1e-6;
  if (std::fabs(entered - *T) <= 0.05 * *T)
    return {true, "Верно: " + n(1, true, *T * 1e6) + " мкс.", "Correct: " + n(1, false, *T * 1e6) + " µs."};
  const auto [r, e] = off(entered, *T, 5);
  return {false, "Ваше число " + r + ", чем в модели. Задержка — в микросекундах.",
          "Your number is " + e + ". The delay is in microseconds."};
}

// Reports the first setting that is wrong, going from the output switch through the carrier to the
// modulation and its depth. The carrier may be off by 100 Hz and the envelope by 4 Hz, 2 % in both
// cases.
PrVerdict checkAm(PrCtx &ctx, const PrValues &) {
  if (!ctx.gen) return modelFailedVerdict();
  const sandbox::GenChannel &c = ctx.gen->channels[0];
  if (!c.on) return {false, "Выход CH1 генератора выключен.", "Generator CH1 output is off."};
  if (c.wave != sandbox::GenWave::sine) return {false, "Несущая должна быть синусом.", "The carrier has to be a sine."};
  if (std::fabs(c.freq - 5000) > 100)
    return {false, "Несущая " + n(0, true, c.freq) + " Гц, а нужно 5 кГц.",
            "The carrier is " + n(0, false, c.freq) + " Hz, 5 kHz is needed."};
  if (c.mode != sandbox::GenMode::mod || c.modType != sandbox::ModType::am)
    return {false, "Модуляция не включена: режим Mod, тип AM.", "Modulation is off: mode Mod, type AM."};
  if (c.modShape != sandbox::ModShape::sine)
    return {false, "Модулирующий сигнал — синус.", "The modulating signal has to be a sine."};
  if (std::fabs(c.modFreq - 200) > 4)
    return {false, "Огибающая " + n(0, true, c.modFreq) + " Гц, а нужно 200 Гц.",
            "The envelope is " + n(0, false, c.modFreq) + " Hz, 200 Hz is needed."};
  // Has to come after the mode and type tests: without AM amRatio returns 1, and the student would
  // be told about the ratio instead of the missing modulation.
  const double R = amRatio(c);
  // Handled before the ratio is put into a text, as an infinite value has no sensible number to
  // show. Depth = 100 % lands here.
  if (std::isinf(R))
    return {false, "Огибающая доходит до нуля: глубина слишком велика.",
            "The envelope reaches zero: the depth is too large."};
  const std::string ru = "Наибольший размах больше наименьшего в " + n(2, true, R) + " раза";
  const std::string en = "The largest swing is " + n(2, false, R) + " times the smallest";
  // A ratio of 2.85 to 3.15 corresponds to a depth of about 48.1 to 51.8 %, from m = (R − 1) / (R
  // + 1).
  if (std::fabs(R - 3) > 0.15) return {false, ru + ", а нужно 3.", en + ", and it has to be 3."};
  return {true, ru + " — глубина " + n(0, true, c.amDepth) + " %.", en + " — depth " + n(0, false, c.amDepth) + " %."};
}

// The rate passes within 2 % (384 baud); the byte has to match exactly after rounding. Two common
// slips get their own hint: a rate typed in kbaud and a byte read in reverse bit order.
PrVerdict checkUart(PrCtx &, const PrValues &v) {
  if (v.size() < 2 || !v[0] || !v[1]) return fillAllVerdict();
  const bool rateOk = std::fabs(*v[0] - 19200) <= 384;
  const double rounded = std::round(*v[1]);
  // The range test comes first because converting a double outside the int64_t range is undefined
  // in C++. The value is not masked here, so 0x159 is not accepted for 0x59.
  const bool byteOk = base::fitsInt64(rounded) && int64_t(rounded) == prUartByte();
  if (rateOk && byteOk) return {true, "Верно: 19200 бод, байт 0x59.", "Correct: 19200 baud, byte 0x59."};
  std::vector<std::string> ru, en;
  // Typing 19.2 gives 19200 after the factor of 1000 and leads to the units hint, though the
  // answer still fails.
  if (!rateOk && std::fabs(*v[0] * 1000 - 19200) <= 384) {
    ru.push_back("скорость верная, но в килободах — введите её в бодах");
    en.push_back("the rate is right but in kbaud — enter it in baud");
  } else if (!rateOk) {
    ru.push_back("скорость не та");
    en.push_back("wrong baud rate");
  }
  if (!byteOk) {
    // Only the low eight bits matter for the hint. A number that does not fit becomes 0, whose
    // reversal is 0 as well, so it ends as a plain wrong byte.
    const int low = base::fitsInt64(rounded) ? int(int64_t(rounded) & 0xFF) : 0;
    int rev = 0;
    // Bit i moves to bit 7 − i. Reading 0x59 (01011001) from the wrong end gives 0x9A (10011010),
    // and reversing 0x9A leads back to 0x59.
    for (int i = 0; i < 8; ++i)
      if (low & (1 << i)) rev |= 1 << (7 - i);
    if (rev == prUartByte()) {
      ru.push_back("байт прочитан старшим битом вперёд");
      en.push_back("the byte was read MSB first");
    } else {
      ru.push_back("байт не тот");
      en.push_back("wrong byte");
    }
  }
  return {false, "Не совпало: " + joined(ru) + ".", "No match: " + joined(en) + "."};
}

}  // namespace

// Runs a program on a fresh scope stand for ms of simulated time and returns what the pins did.
// The key holds both the duration and the source, so runs that differ in either do not share a
// result, and a repeated check need not simulate again.
const sandbox::PinCapture &runCapture(const std::string &code, int ms) {
  return *cached<sandbox::PinCapture>(runKey({"run", base::itos(ms)}, code), [&] {
    sandbox::SandboxSession s(nullptr, true);
    s.prepareStand(Stand::scope);
    sandbox::Board &board = *s.board;
    const sandbox::Program program = sandbox::compileC(code);
    sandbox::Machine m(program, board);
    const int64_t target = int64_t(ms) * sandbox::kTicksPerMs;
    // The programs here loop forever, so reaching the target is the normal way out; a halt or an
    // error ends the run early, and the capture up to that point is still returned. The pass limit
    // ends the loop even if the cycle count stops advancing.
    for (int i = 0; i < 100'000; ++i) {
      if (m.cycles >= target || m.state == sandbox::VmState::halted || m.state == sandbox::VmState::error) break;
      // The min keeps the last slice from asking for more than the target.
      m.runUntil(std::min(target, m.cycles + sandbox::kCallTicks), kCaptureBudget);  // a session's calls: PWM logs keep every edge
    }
    return board.capture ? *board.capture : sandbox::PinCapture{};
  });
}

// Repeats the checksum loop of the UART program: 83 + 84 + 77 + 51 + 50 = 345 = 0x159, and the
// mask leaves 0x59.
int prUartByte() {
  int sum = 0;
  for (char c : std::string("STM32")) sum = (sum + c) & 0xFF;
  return sum;
}

// Samples one modulation period and divides the largest envelope value by the smallest. At a depth
// of 50 % with a sine the envelope runs from 0.25 to 0.75, a ratio of 3. Without AM the envelope
// is constant and the result is 1.
double amRatio(const sandbox::GenChannel &ch) {
  // Keeps the period finite when the modulation frequency is 0.
  const double fm = std::max(ch.modFreq, 0.001);
  const bool am = ch.mode == sandbox::GenMode::mod && ch.modType == sandbox::ModType::am;
  double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 400; ++i) {
    // Time in ticks of 72 MHz: at 200 Hz a period is 360,000 ticks, so the 400 samples lie 900
    // ticks apart.
    const double t = (72e6 / fm) * i / 400;
    const double e = am ? (ch.amDepth / 100 * ch.modAt(t) + 1) / 2 : 1;
    hi = std::max(hi, e);
    lo = std::min(lo, e);
  }
  // An envelope that touches zero, or goes below it, has no finite ratio; the small threshold also
  // catches a zero blurred by rounding.
  return lo > 1e-9 ? hi / lo : std::numeric_limits<double>::infinity();
}

// Built once and shared by the example and checkFreq. Both half-periods are drawn before the loop,
// so the signal is steady: seed 2026 gives 228 µs high and 258 µs low, a little under 2058 Hz with
// a duty of about 47 %.
const std::string &scFreqCode() {
  static const std::string code = withSeed(
      "// [[Практикум: на PA0 меандр с неизвестными полупериодами. Измерьте частоту и скважность.||Practicum: PA0 "
      "carries a square wave with unknown half-periods. Measure the frequency and the duty cycle.]]\n"
      "#include \"stm32f10x.h\"\n\n",
      "2026",
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
      "  GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0x2u;   // [[PA0 — выход||PA0: output]]\n"
      "  uint32_t th = next_us();\n"
      "  uint32_t tl = next_us();\n"
      "  while (1) {\n"
      "    GPIOA->BSRR = 1u << 0;\n"
      "    delay_us(th);\n"
      "    GPIOA->BSRR = 1u << 16;\n"
      "    delay_us(tl);\n"
      "  }\n"
      "}\n");
  return code;
}

// Seed 1917 gives a delay of 101 µs. Both pins fall in one BSRR write and stay low for 500 µs, so
// each round starts from the same state and has one PA0 rise followed by one PA1 rise.
const std::string &scDelayCode() {
  static const std::string code = withSeed(
      "// [[Практикум: PA0 поднимается, PA1 — через неизвестное время. Измерьте задержку между фронтами.||Practicum: "
      "PA0 goes high, PA1 follows after an unknown time. Measure the delay between the edges.]]\n"
      "#include \"stm32f10x.h\"\n\n",
      "1917",
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
      "  GPIOA->CRL = (GPIOA->CRL & ~0xFFu) | 0x22u;   // [[PA0 и PA1 — выходы||PA0 and PA1: outputs]]\n"
      "  uint32_t d = next_us();\n"
      "  while (1) {\n"
      "    GPIOA->BSRR = 1u << 0;\n"
      "    delay_us(d);\n"
      "    GPIOA->BSRR = 1u << 1;\n"
      "    delay_us(500);\n"
      "    GPIOA->BSRR = (1u << 16) | (1u << 17);\n"
      "    delay_us(500);\n"
      "  }\n"
      "}\n");
  return code;
}

// Returns the tasks in the order they are added. Where a task has fields, their order is the order
// of the values its check reads, so the two have to change together.
std::vector<PracticumTask> ownScopeTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = own("pr_sc_freq", "Частота и скважность сигнала", "Frequency and duty of a signal", "36е.9",
                          "Практикум: частота и скважность", "Practicum: frequency and duty", [] { return scFreqCode(); });
    // At 500 µs per division a period of about 486 µs takes roughly one division, so the student
    // still has to pick a faster time base to see the 2–3 periods the hint asks for.
    t.preset = preset(0, false, 500e-6, 0, true,
                      "CH1 — PA0. Задержки программа выбирает псевдослучайно — измерьте их осциллографом",
                      "CH1 — PA0. The program picks the delays pseudo-randomly — measure them with the scope");
    t.statementRu = "Программа выдаёт на PA0 меандр с полупериодами, которые выбирает сама (из кода их не прочитать). "
                    "Запустите её и измерьте частоту и скважность. Допуск: частота ±3 %, скважность ±3 процентных пункта.";
    t.statementEn = "The program puts a square wave on PA0 with half-periods it picks itself (you cannot read them from "
                    "the code). Run it and measure the frequency and the duty cycle. Tolerance: frequency ±3 %, duty ±3 "
                    "percentage points.";
    t.fields = {{"Частота", "Frequency", "Гц", "Hz", false}, {"Скважность", "Duty", "%", "%", false}};
    t.hints = {{"Выберите развёртку, при которой на экране 2–3 периода; Measure показывает Freq и Duty.",
                "Choose a time base that shows 2–3 periods; Measure shows Freq and Duty."},
               {"Проверьте курсорами: период — между двумя подъёмами, Duty = +ширина / период.",
                "Check with the cursors: the period lies between two rises, Duty = +width / period."}};
    t.explanationRu = "Частота — 1 / период, скважность — доля высокого уровня в периоде. Собственные такты программы "
                      "добавляются к задержкам, поэтому частота немного ниже, чем по одним значениям delay_us(). "
                      "Автоматические измерения берут порог 50 %, что важно на пологих фронтах.";
    t.explanationEn = "The frequency is 1 / period and the duty the share of the high level in a period. The program's "
                      "own cycles add to the delays, so the frequency is a little lower than from the delay_us() values "
                      "alone. The automatic measurements use the 50 % threshold, which matters on slow edges.";
    t.check = checkFreq;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_sc_delay", "Задержка между двумя каналами", "The delay between two channels", "36е.12",
                          "Практикум: задержка между каналами", "Practicum: delay between channels",
                          [] { return scDelayCode(); });
    // The second channel is on here, as the delay runs from PA0 to PA1. At 100 µs per division the
    // two rises are about one division apart.
    t.preset = preset(0, true, 100e-6, 300e-6, true, "CH1 — PA0, CH2 — PA1, запуск по подъёму CH1",
                      "CH1 — PA0, CH2 — PA1, trigger on the CH1 rise");
    t.statementRu = "PA0 поднимается, а через время, которое программа выбрала сама, поднимается и PA1. Измерьте "
                    "задержку между подъёмами в микросекундах. Допуск ±5 %.";
    t.statementEn = "PA0 goes high, and after a time the program picked itself PA1 goes high too. Measure the delay "
                    "between the rises in microseconds. Tolerance ±5 %.";
    t.fields = {{"Задержка", "Delay", "мкс", "µs", false}};
    t.hints = {{"Запуск по CH1 и развёртка 50–100 мкс/дел — так оба фронта на экране.",
                "Trigger on CH1 at 50–100 µs/div so that both edges are on screen."},
               {"Курсор A — на подъём CH1, курсор B — на подъём CH2; Δt и есть задержка.",
                "Cursor A on the CH1 rise, cursor B on the CH2 rise: Δt is the delay."}};
    t.explanationRu = "Задержку между каналами меряют от фронта до фронта на одном пороге — курсорами или измерением "
                      "Delay. Обе линии дёргает одна программа, поэтому к delay_us() добавляется время записи в BSRR — "
                      "доли микросекунды.";
    t.explanationEn = "The delay between channels is measured edge to edge at one threshold, with the cursors or the "
                      "Delay measurement. One program drives both lines, so the BSRR write time, a fraction of a "
                      "microsecond, adds to delay_us().";
    t.check = checkDelay;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_gen_am", "Генератор: AM с заданной глубиной", "Generator: AM with a given depth", "36к.1",
                          "Практикум: AM на генераторе", "Practicum: AM on the generator", [] { return std::string(kGenAm); });
    // At 1 ms per division one period of the 200 Hz envelope spans five divisions.
    t.preset = preset(16, false, 1e-3, 0, true, "CH1 — PB0 (выход CH1 генератора)", "CH1 — PB0 (generator CH1 output)");
    t.statementRu = "Настройте CH1 генератора: синус 5 кГц, амплитудная модуляция синусом 200 Гц, и огибающая, у которой "
                    "наибольший размах несущей ровно в три раза больше наименьшего. Выход включён.";
    t.statementEn = "Set up generator CH1: a 5 kHz sine, amplitude modulation by a 200 Hz sine, and an envelope whose "
                    "largest carrier swing is exactly three times the smallest. The output is on.";
    t.hints = {{"Огибающая AM — (1 + m·sin) / 2: наибольший размах — (1 + m), наименьший — (1 − m).",
                "The AM envelope is (1 + m·sin) / 2: the largest swing is (1 + m), the smallest (1 − m)."},
               {"(1 + m) / (1 − m) = 3 даёт m = 0,5: Depth = 50 %, режим Mod, тип AM, AM Freq 200 Гц.",
                "(1 + m) / (1 − m) = 3 gives m = 0.5: Depth = 50 %, mode Mod, type AM, AM Freq 200 Hz."}};
    t.explanationRu = "Глубина m = (Amax − Amin) / (Amax + Amin): для отношения 3 это (3 − 1) / (3 + 1) = 50 %; на экране "
                      "её меряют по верху и низу огибающей. При 100 % огибающая касается нуля, при 0 % этот генератор "
                      "оставляет половину амплитуды.";
    t.explanationEn = "The depth is m = (Amax − Amin) / (Amax + Amin): for a ratio of 3 it is (3 − 1) / (3 + 1) = 50 %, "
                      "measured on screen from the top and the bottom of the envelope. At 100 % the envelope touches zero; "
                      "at 0 % this generator keeps half the amplitude.";
    // There are no fields to fill in; the check reads the generator the student has set up.
    t.check = checkAm;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_uart", "Декодер UART: скорость и байт", "UART decoder: baud rate and byte", "36ж.3",
                          "Практикум: прочитать байт UART", "Practicum: read a UART byte", [] { return std::string(kUart); });
    // The trigger is on the falling edge because an idle UART line is high and the start bit pulls
    // it low. A whole frame takes a little over five divisions.
    t.preset = preset(9, false, 100e-6, 0, false, "CH1 — PA9 (TX USART1), запуск по спаду — старт-бит",
                      "CH1 — PA9 (USART1 TX), trigger on the fall — the start bit");
    t.statementRu = "USART1 раз в 2 мс отправляет по PA9 один байт. Найдите скорость и сам байт (hex). Включите "
                    "UART-декодер осциллографа или прочитайте биты вручную.";
    t.statementEn = "USART1 sends one byte on PA9 every 2 ms. Find the baud rate and the byte itself (hex). Turn on the "
                    "scope UART decoder or read the bits by hand.";
    // The last flag is set only for the byte, the one field entered in hex; checkUart then
    // compares it as a plain number.
    t.fields = {{"Скорость", "Baud rate", "бод", "baud", false}, {"Байт", "Byte", "hex", "hex", true}};
    t.hints = {{"Скорость — по ширине одного бита (бод = 1 / tбит) или по BRR (fPCLK2 / BRR).",
                "The baud rate follows from one bit's width (baud = 1 / tbit) or from BRR (fPCLK2 / BRR)."},
               {"Кадр — старт-бит 0, восемь бит младшим вперёд и стоп-бит 1; декодеру нужны та же скорость и LSB first.",
                "A frame is a start bit 0, eight bits LSB first and a stop bit 1; the decoder needs the same rate and "
                "LSB first."}};
    t.explanationRu = "BRR = 3750 при fPCLK2 = 72 МГц — это 19 200 бод, бит ≈ 52 мкс. Байт 0x59 — сумма кодов «STM32» по "
                      "модулю 256 (0x159 → 0x59, буква Y). Декодер на чужой скорости или со старшим битом вперёд "
                      "покажет другой байт — это первое, что проверяют, когда декодер показывает мусор.";
    t.explanationEn = "BRR = 3750 at fPCLK2 = 72 MHz gives 19,200 baud, a bit of ≈ 52 µs. The byte 0x59 is the sum of "
                      "the codes of “STM32” modulo 256 (0x159 → 0x59, the letter Y). A decoder at a wrong rate or with "
                      "MSB first shows another byte — the first thing to check when the decoder shows garbage.";
    t.check = checkUart;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
