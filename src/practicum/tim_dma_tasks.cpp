/*
 * Builds the practicum exercises on timer capture and timer output, and grades a learner's program
 * by running it on a simulated board. The exercise programs are texts, some of them made from
 * catalogue examples with one piece swapped. A check runs the learner's code, reads the terminal
 * text or the edges recorded on PA0, and returns a verdict in Russian and English. The capture
 * checks choose a run length first, then run at fixed generator settings, then once more with the
 * generator changing twice mid-run. Runs are cached under their settings and the code, so helpers
 * can ask for the same run again. The task list at the end joins texts, scope presets and checks.
 */
#include "practicum/tim_dma_tasks.h"
#include "practicum/parse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "base/numtext.h"
#include "board/periph_terminal.h"
#include "practicum/lab3_tasks.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "practicum/tpl.h"

namespace practicum {

namespace {

// Also the unit of pace: capStageMs scales a move's stageMs by ms / kCapMs. A stageMs of 600 stays
// 600 for a 450 ms run and becomes 1200 for a 900 ms one, before the settling time is added.
// Changing this value therefore changes how long the moved values last for slow programs too.
constexpr int kCapMs = 450;
// The statements set no pace: a program with too few lines in 450 ms that has more in a run as
// long as a program that prints the first within a few seconds and then one every 2 s needs
// is judged on runs this long, its moved values lasting as much longer.
// The moved runs: values between round ones, the second far enough from the first that a
// reading held from before, or a mean since power-up, is off; the third back down by a step
// just past the tolerance (1.03–1.04 % of either value; 1.06 points of duty, which a reading
// rounded to tenths still shows as more than a point), so that the highest value ever read, or
// one kept until a reading differs by 1.05 %, is off as well. Each moved value lasts the
// settling second and then long enough for three lines at the slowest pace the first runs pass:
// two in 450 ms for the frequency, one for the duty; for a program judged at its slower pace, as
// much longer.
constexpr CapMove kCapPscMove{1030, 30, 2730, 30, 2702, 30, 600};
// The slowest value, 1530 Hz, is 47,058 counts at 72 MHz, so the periods here fit the 16-bit
// counter without a prescaler. The last step is 44 Hz, while 1 % of 4226 is 42.26, so a reading
// stuck at 4270 fails.
constexpr CapMove kCapOvfMove{1530, 30, 4270, 30, 4226, 30, 600};
constexpr CapMove kCapDutyMove{2000, 37.5, 2000, 64, 2000, 62.94, 1200};

// This line and the next constant are the pair capDutyFull swaps in the example. They differ in
// the CC4S bits: 10 takes channel 4 from TI3, the pin the generator drives, while 01 takes it from
// TI4. The comment markup differs along with the code, so the shown comment does not give the
// answer away.
const char *kCapDutyPiece =
    "TIM_CCMR2_CC3S_0 | TIM_CCMR2_CC4S_1;              // [[IC3 ← TI3, IC4 ← TI3||IC3 ← TI3, IC4 ← TI3]]";
const char *kCapDutyFault =
    "TIM_CCMR2_CC3S_0 | TIM_CCMR2_CC4S_0;              // [[IC3 ← TI3, IC4 ← ?||IC3 ← TI3, IC4 ← ?]]";
// With DIR set the counter runs from ARR down to CCR1; without it the same registers count up.
// Dropping this one bit is the whole difference between the catalogue example and the exercise
// program.
const char *kDownPiece = "TIM2->CR1 = TIM_CR1_DIR | TIM_CR1_CEN;";
const char *kDownFault = "TIM2->CR1 = TIM_CR1_CEN;";

std::string num(int64_t v) { return base::itos(v); }

// A board without a terminal gives an empty text, which the readers below turn into an empty list
// of values. Checks then report missing lines and need no separate case for it.
std::string termText(const sandbox::Board &b) {
  const sandbox::TerminalDevice *term = sandbox::terminalOf(b);
  return term ? term->text() : std::string();
}

// How long each moved value lasts: the settling time, then the judged lines' stretch at the
// program's pace; whole 100 ms, so that the change falls on a step of the run.
int capStageMs(const CapMove &mv, int ms) { return kCapSettleMs + int(int64_t(mv.stageMs) * ms / kCapMs / 100 * 100); }

// The run length a program is judged on: 450 ms, or the slow pace's for `need` lines when
// `lines` of a 450 ms run fall short of need and the longer run has more.
int capPacedMs(const std::string &code, double freq, double duty, size_t need,
               const std::function<size_t(const sandbox::Board &)> &lines) {
  // The normal run comes first because most of the decision rests on its line count k. The slow
  // run is simulated only when k falls short of need.
  const auto run = capRun(code, freq, duty, kCapMs);
  // A failed run keeps the normal length. The caller then asks capRun for the same settings, gets
  // this cached run and reports its verdict.
  if (run->failed()) return kCapMs;
  const size_t k = lines(run->board());
  if (k >= need) return kCapMs;
  // The longer run is the one runCap allows for need lines, so a check that wants two lines waits
  // longer than one that wants one.
  const int slowMs = runCap(int(need));
  const auto slow = capRun(code, freq, duty, slowMs);
  // The count must grow, not just exist: a program that prints one line and then hangs has k = 1
  // in both runs and is judged on 450 ms. A failure in the slow run also falls back to 450 ms.
  return !slow->failed() && lines(slow->board()) > k ? slowMs : kCapMs;
}

}  // namespace

// Takes the serial output helpers from the tim_capture example between the two marker texts. Both
// programs that insert them call uart_init, uart_puts and uart_putnum, so the excerpt has to
// define these three. capPscFull declares its own global period right after the excerpt, so the
// excerpt has to end before the example's declaration. The text is built on the first call and
// kept.
const std::string &capUart() {
  static const std::string s = need(exPart("tim_capture", "void uart_putc", "volatile uint32_t period"));
  return s;
}

// The program text of the low-frequency exercise, with comments in [[Russian||English]] markup. At
// PSC = 0 a 3 kHz period is 24,000 counts and fits the 16-bit difference, while 700 Hz does not.
// That is why the check needs both: a program that simply adds 65,536 would be right at 700 Hz but
// show 72,000,000 / 89,536, about 804 Hz, at 3 kHz.
const std::string &capPscFull() {
  static const std::string s =
      "// [[Генератор CH1 → PB0: меандр 700 Гц. Программа меряет период захватом и печатает неверную частоту.||"
      "Generator CH1 → PB0: a 700 Hz square wave. The program measures the period by capture and prints a wrong "
      "frequency.]]\n"
      "// [[Исправьте: частота в терминале — с точностью 1 % и на 700 Гц, и на 3 кГц.||Fix it: the terminal frequency "
      "has to be within 1 % at 700 Hz and at 3 kHz.]]\n"
      "#include \"stm32f10x.h\"\n\n" +
      capUart() +
      "volatile uint32_t period = 0;\n"
      "volatile uint32_t n = 0;\n"
      "uint16_t last = 0;\n"
      "\n"
      "void TIM3_IRQHandler(void) {\n"
      "    uint16_t r = TIM3->CCR3;                            // [[чтение сбрасывает CC3IF||the read clears CC3IF]]\n"
      "    period = (uint16_t)(r - last);\n"
      "    last = r;\n"
      "    n++;\n"
      "}\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    uart_init();\n"
      "    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
      "    RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;\n"
      "    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход без подтяжки||PB0 is a floating "
      "input]]\n"
      "\n"
      "    TIM3->PSC = 0;                                      // [[72 МГц: 13,9 нс на отсчёт||72 MHz: 13.9 ns a "
      "count]]\n"
      "    TIM3->ARR = 0xFFFF;\n"
      "    TIM3->CCMR2 = TIM_CCMR2_CC3S_0;                     // [[IC3 ← TI3||IC3 ← TI3]]\n"
      "    TIM3->CCER = TIM_CCER_CC3E;                         // [[захват по фронту||capture on the rise]]\n"
      "    TIM3->DIER = TIM_DIER_CC3IE;\n"
      "    NVIC_EnableIRQ(TIM3_IRQn);\n"
      "    TIM3->CR1 = TIM_CR1_CEN;\n"
      "\n"
      "    while (1) {\n"
      "        delay_ms(100);\n"
      "        if (n > 2 && period > 0) {\n"
      "            uart_puts(\"f = \");\n"
      "            uart_putnum((72000000 + period / 2) / period);\n"
      "            uart_puts(\" Hz\\r\\n\");\n"
      "        }\n"
      "    }\n"
      "}\n";
  return s;
}

// The program text of the polling exercise. Counter width plays no part in it: 2 kHz is 36,000
// counts and 5 kHz is 14,400. On the first pass period is still 0, nothing is printed between the
// two reads, and the first difference is right. From the second pass on the printing sits between
// r1 and r2.
const std::string &capOvfFull() {
  static const std::string s =
      "// [[Генератор CH1 → PB0: меандр 2 кГц. Программа опрашивает CC3IF на двух фронтах и печатает частоту.||"
      "Generator CH1 → PB0: a 2 kHz square wave. The program polls CC3IF for two rises and prints the frequency.]]\n"
      "// [[Первая строка верна, дальше ерунда. Каждая строка должна быть в пределах 1 % на 2 и 5 кГц.||The first "
      "line is right, then nonsense. Every line has to be within 1 % at 2 and at 5 kHz.]]\n"
      "#include \"stm32f10x.h\"\n\n" +
      capUart() +
      "volatile uint32_t ovf = 0;\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    uart_init();\n"
      "    RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
      "    RCC->APB1ENR |= RCC_APB1ENR_TIM3EN;\n"
      "    GPIOB->CRL = (GPIOB->CRL & ~0xFu) | 0x4u;           // [[PB0 — вход без подтяжки||PB0 is a floating "
      "input]]\n"
      "    uint16_t r1, r2;\n"
      "    uint32_t period = 0;\n"
      "\n"
      "    TIM3->PSC = 0;\n"
      "    TIM3->ARR = 0xFFFF;\n"
      "    TIM3->CCMR2 = TIM_CCMR2_CC3S_0;\n"
      "    TIM3->CCER = TIM_CCER_CC3E;\n"
      "    TIM3->CR1 = TIM_CR1_CEN;                            // [[без прерываний: опрос флагов||no interrupts: "
      "polling the flags]]\n"
      "\n"
      "    while (1) {\n"
      "        while (!(TIM3->SR & TIM_SR_CC3IF)) {}\n"
      "        r1 = TIM3->CCR3;\n"
      "        if (period > 0) {\n"
      "            uart_puts(\"f = \");\n"
      "            uart_putnum((72000000 + period / 2) / period);\n"
      "            uart_puts(\" Hz\\r\\n\");\n"
      "        }\n"
      "        while (!(TIM3->SR & TIM_SR_CC3IF)) {}\n"
      "        r2 = TIM3->CCR3;\n"
      "        if (TIM3->SR & TIM_SR_CC3OF) {                  // [[захват перезаписан до чтения||a capture was "
      "overwritten before it was read]]\n"
      "            TIM3->SR = ~TIM_SR_CC3OF;\n"
      "            ovf++;\n"
      "        }\n"
      "        period = (uint16_t)(r2 - r1);\n"
      "    }\n"
      "}\n";
  return s;
}

// Derives the exercise from the catalogue example so that the rest of the program stays in step
// with it. The example must exist, as the result of exTpl is dereferenced, and it must contain
// kCapDutyPiece for the swap to take place. The header naming the task is put on last.
const std::string &capDutyFull() {
  static const std::string s = need(withHeader(
      need(tplReplace(*exTpl("tim_capture"), {{kCapDutyPiece, kCapDutyFault}})),
      "// [[Практикум: f в терминале верная, D — нет. Исправьте настройку канала 4, чтобы D совпала со скважностью "
      "генератора ±1 пункт.||Practicum: f in the terminal is right, D is not. Fix the channel 4 setup so that D "
      "matches the generator duty within 1 point.]]\n"));
  return s;
}

// Built the same way as capDutyFull, from the tim_down_cc example with the direction bit taken
// out. ARR and CCR1 keep the example's values, so the exercise depends on them: the texts of the
// task quote 999 and 699.
const std::string &timDownFull() {
  static const std::string s = need(withHeader(
      need(tplReplace(*exTpl("tim_down_cc"), {{kDownPiece, kDownFault}})),
      "// [[Практикум: нужен импульс 300 мкс раз в 1 мс, а на PA0 он больше чем вдвое длиннее. Исправьте код.||"
      "Practicum: a 300 µs pulse every 1 ms is needed, but the one on PA0 is more than twice as long. Fix the "
      "code.]]\n"));
  return s;
}

// This program works as it stands: 72 MHz / 3600 is 20 kHz and 900 / 3600 is 25 %, so checkCenter
// turns it down for its counting mode alone. Setting CMS without touching ARR gives a period of 2
// × 3599 = 7198 clocks, about 10 kHz, with the duty still near 25 %, and is then turned down for
// the frequency.
const std::string &timCenterCode() {
  static const std::string s =
      "// [[Мотору нужен симметричный ШИМ: 25 % на 20 кГц, импульс посередине периода, TIM2_CH1 (PA0).||The motor "
      "wants symmetric PWM: 25 % at 20 kHz with the pulse in the middle of the period, TIM2_CH1 (PA0).]]\n"
      "// [[Сейчас ШИМ выровнен по краю — переключите таймер в режим по центру, сохранив частоту и скважность.||The "
      "PWM is edge-aligned now — switch the timer to centre-aligned, keeping the frequency and the duty.]]\n"
      "#include \"stm32f10x.h\"\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    RCC->APB2ENR |= RCC_APB2ENR_IOPAEN;\n"
      "    RCC->APB1ENR |= RCC_APB1ENR_TIM2EN;\n"
      "    GPIOA->CRL = (GPIOA->CRL & ~0xFu) | 0xBu;           // [[PA0 — AF push-pull 50 МГц||PA0: AF push-pull "
      "50 MHz]]\n"
      "\n"
      "    TIM2->PSC = 0;\n"
      "    TIM2->ARR = 3600 - 1;                               // [[период ARR + 1 = 3600 тактов: 20 кГц||period ARR "
      "+ 1 = 3600 clocks: 20 kHz]]\n"
      "    TIM2->CCR1 = 900;                                   // [[25 %||25 %]]\n"
      "    TIM2->CCMR1 = TIM_CCMR1_OC1M_2 | TIM_CCMR1_OC1M_1 | TIM_CCMR1_OC1PE;   // [[ШИМ, режим 1||PWM mode 1]]\n"
      "    TIM2->CCER = TIM_CCER_CC1E;\n"
      "    TIM2->CR1 = TIM_CR1_ARPE;                           // [[CMS = 00: по краю||CMS = 00: edge-aligned]]\n"
      "    TIM2->EGR = TIM_EGR_UG;\n"
      "    TIM2->CR1 |= TIM_CR1_CEN;\n"
      "\n"
      "    while (1) {\n"
      "        delay_ms(100);\n"
      "    }\n"
      "}\n";
  return s;
}

// Sets generator channel 0 to a square wave on top of the defaults, so defaults() has to stay
// first. The grading runs and the scope presets both go through here, which keeps the signal a
// learner sees the same in kind as the one the check applies.
void prCapGen(sandbox::SignalGen &gen, double freq, double duty) {
  gen.defaults();
  sandbox::GenChannel &c = gen.channels[0];
  c.on = true;
  c.wave = sandbox::GenWave::square;
  c.freq = freq;
  c.duty = duty;
}

// Runs the code for ms with a steady generator signal. The key holds the length, the frequency,
// the duty and the code, and these are the inputs that vary. A new input that changes the run has
// to join the key, or a result from other settings would be returned. capPacedMs and the checks
// rely on this cache when they ask for the same run one after the other.
std::shared_ptr<const PrRun> capRun(const std::string &code, double freq, double duty, int ms) {
  return cached<PrRun>(runKey({"cap", base::itos(ms), base::shortest(freq), base::shortest(duty)}, code), [&] {
    RunOpts o;
    o.stepMs = 10;
    // The signal is set in init, so the program meets it from the start of the run. The values are
    // captured by copy, so the hook does not depend on the parameters of capRun.
    o.init = [freq, duty](sandbox::Board &b) { prCapGen(b.gen, freq, duty); };
    return prRun(Stand::scope, code, ms, o);
  });
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t'; }

// The scale of a frequency unit at p, blanks skipped ("Hz" 1, "kHz" 1000); none when no unit
// stands there.
std::optional<double> hzUnitAt(std::string_view line, size_t p) {
  while (p < line.size() && blank(line[p])) ++p;
  // Spellings are compared exactly: "KHz" is listed, while "hz" or "HZ" match nothing. No entry is
  // the beginning of another, so their order does not matter. A unit that is not found gives none,
  // which lineHz treats as plain hertz after a label and as no match without one.
  static const std::pair<std::string_view, double> units[] = {{"Hz", 1},       {"kHz", 1e3},      {"KHz", 1e3},
                                                               {"MHz", 1e6},     {"Гц", 1},         {"кГц", 1e3},
                                                               {"МГц", 1e6}};
  // Just the beginning of the remaining text is compared, so "Hz" is found in "Hz, D = 30 %" and
  // in front of a carriage return. At the end of the line the compared piece is empty and matches
  // nothing.
  for (const auto &[u, k] : units)
    if (line.compare(p, u.size(), u) == 0) return k;
  return std::nullopt;
}

// Used with the position just after a number, so "30%" and "30 %" both count. The bounds test
// after the skip covers a line that ends with the number.
bool percentAt(std::string_view line, size_t p) {
  while (p < line.size() && blank(line[p])) ++p;
  return p < line.size() && line[p] == '%';
}

// A frequency on a line: the number after "f", "freq", "frequency" or "частота" in any case a
// program writes them, scaled by a unit after it ("0.7 kHz"); else the first number before a
// frequency unit ("700Hz", "3.000 kHz").
std::optional<OutNum> lineHz(std::string_view line) {
  // Labels are tried in the listed order and the first one that yields a number decides, even if
  // another number on the line has a unit.
  for (std::string_view l : {"f", "F", "freq", "Freq", "FREQ", "frequency", "Frequency", "FREQUENCY", "частота", "Частота"})
    if (auto v = labelledNum(line, l)) {
      // "f = 0.7 kHz" becomes 0.7 × 1000 = 700, and "f = 700" without a unit stays 700. The
      // position and length still describe the number as printed, which termRead needs.
      v->v *= hzUnitAt(line, v->at + v->len).value_or(1);
      return v;
    }
  // Without a label the unit has to identify the number: in "n = 5, 700 Hz" the 5 is passed over
  // because no frequency unit follows it, and 700 is returned. The loop works on a copy so that it
  // can scale the value.
  for (OutNum v : numbersIn(line))
    if (auto k = hzUnitAt(line, v.at + v.len)) {
      v.v *= *k;
      return v;
    }
  return std::nullopt;
}

// A duty on a line: the number after "D", "duty" or "скважность", else the first number before
// "%".
std::optional<OutNum> lineDuty(std::string_view line) {
  // A labelled duty is taken as it is printed, in percent. "D = 0.3" is read as 0.3 and not as 30,
  // so a program that prints a fraction does not match the generator.
  for (std::string_view l : {"D", "duty", "Duty", "DUTY", "скважность", "Скважность", "заполнение", "Заполнение"})
    if (auto v = labelledNum(line, l)) return v;
  // A line with a frequency and no percent sign or duty label gives none here, so counting duty
  // readings does not count plain frequency lines.
  for (const OutNum &v : numbersIn(line))
    if (percentAt(line, v.at + v.len)) return v;
  return std::nullopt;
}

// The value `read` finds on each complete line of the text; the unfinished last line may still
// be arriving ("f = 4.226 k" is not yet 4.226 kHz) and is left out.
std::vector<TermValue> termRead(const std::string &t, std::optional<OutNum> (*read)(std::string_view)) {
  // Positions are kept with the values because the moved runs compare them with text lengths noted
  // at the moments the generator changed.
  std::vector<TermValue> out;
  for (size_t at = 0; at < t.size();) {
    const size_t nl = t.find('\n', at);
    // Text without a closing newline ends the search, and this also covers an empty text.
    if (nl == std::string::npos) break;
    // The reader sees one line and returns a position within it; adding the start of the line
    // makes it a position in the whole text. A line without a value is skipped, so a banner or a
    // blank line does no harm.
    if (auto v = read(std::string_view(t).substr(at, nl - at))) out.push_back({at + v->at, v->v});
    at = nl + 1;
  }
  return out;
}

}  // namespace

std::vector<TermValue> termHz(const std::string &t) { return termRead(t, lineHz); }

std::vector<TermValue> termDuty(const std::string &t) { return termRead(t, lineDuty); }

// Rounds to whole hertz for the fixed-frequency runs, where the lines are counted, compared and
// quoted in messages. The moved runs use termHz directly and compare the unrounded values.
std::vector<int64_t> prTermHzAll(const sandbox::Board &board) {
  std::vector<int64_t> out;
  for (const TermValue &v : termHz(termText(board))) out.push_back(std::llround(v.v));
  return out;
}

// The last duty line stands for the run, so odd values in the first lines after start-up do not
// count against the program. capFreqCheck is stricter and looks at every frequency line.
std::optional<double> prTermDuty(const sandbox::Board &board) {
  const auto all = termDuty(termText(board));
  if (all.empty()) return std::nullopt;
  return all.back().v;
}

// Plays the three stages of a move in one run and notes the text length at each boundary. With ms
// = 450, a move of 600 and a settling time of 1000 ms, a stage lasts 1600 ms: the changes come at
// 450 and 2050, the settled marks at 1450 and 3050, and the run ends at 3650. The text only has to
// be cut at the four marks afterwards.
std::shared_ptr<const CapMoveRun> capMoveRun(const std::string &code, const CapMove &mv, int ms) {
  const int stageMs = capStageMs(mv, ms);
  return cached<CapMoveRun>(runKey({"cap move", base::itos(ms), base::shortest(mv.f1), base::shortest(mv.d1),
                                    base::shortest(mv.f2), base::shortest(mv.d2), base::shortest(mv.f3),
                                    base::shortest(mv.d3), base::itos(stageMs)},
                                   code),
                            [&] {
                              // The hooks below write into r by reference, so it has to outlive
                              // the call to prRun. It does, being returned only after the run. The
                              // move itself is captured by copy.
                              CapMoveRun r;
                              RunOpts o;
                              o.stepMs = 10;
                              o.init = [mv](sandbox::Board &b) { prCapGen(b.gen, mv.f1, mv.d1); };
                              o.atMs = ms;
                              // The text length is noted before the generator is changed, so what
                              // lies below mark was printed under the first value. If the run
                              // fails before this moment, mark is not set, which is why callers
                              // test for failure before using the marks.
                              o.at = [&r, mv](sandbox::Board &b) {
                                r.mark = termText(b).size();
                                b.gen.channels[0].retune(mv.f2);
                                b.gen.channels[0].duty = mv.d2;
                              };
                              // Marks where the text stood when the settling time had passed.
                              // Readings before this position belong to the new value but are not
                              // judged.
                              o.later = {{ms + kCapSettleMs, [&r](sandbox::Board &b) { r.settled = termText(b).size(); }},
                                         {ms + stageMs,
                                          [&r, mv](sandbox::Board &b) {
                                            // The length is taken before the second change here
                                            // too, so mark2 both closes the first moved stage and
                                            // opens the second.
                                            r.mark2 = termText(b).size();
                                            b.gen.channels[0].retune(mv.f3);
                                            b.gen.channels[0].duty = mv.d3;
                                          }},
                                         {ms + stageMs + kCapSettleMs,
                                          [&r](sandbox::Board &b) { r.settled2 = termText(b).size(); }}};
                              // Two equal stages follow the first value, so the second change gets
                              // as much time to show up as the first.
                              r.run = prRun(Stand::scope, code, ms + 2 * stageMs, o);
                              return r;
                            });
}

namespace {

// Lists at most three values to keep a message short; callers that need the total state it
// separately. n() takes the language flag because the number is formatted for each language.
std::string joined(const std::vector<double> &vs, int decimals, bool ru) {
  std::string s;
  for (size_t i = 0; i < vs.size() && i < 3; ++i) s += (i ? ", " : "") + n(decimals, ru, vs[i]);
  return s;
}

// The readings that began in [from, to) but the first, which may still hold the input before the
// change, and but those that began before settleAt, which may still be settling.
std::vector<double> settled(const std::vector<TermValue> &all, size_t from, size_t to, size_t settleAt) {
  std::vector<double> after;
  // The first reading of the range is dropped wherever it stands. With from = 100, settleAt = 250
  // and readings at 110, 180, 260 and 390, the last two are kept. With readings at 260 and 390
  // alone, 260 is the first one and just 390 is kept.
  bool first = true;
  for (const TermValue &v : all) {
    // The range includes from and excludes to, so a reading at a mark belongs to the stage that
    // starts there, and no reading falls into two stages. The position is that of the number: a
    // line begun before the change whose number came after it counts as the first reading of the
    // new stage.
    if (v.at < from || v.at >= to) continue;
    if (!first && v.at >= settleAt) after.push_back(v.v);
    first = false;
  }
  return after;
}

// Complements settled(): readings that start before the mark belong to the first value, and here
// none is dropped.
std::vector<double> before(const std::vector<TermValue> &all, size_t mark) {
  std::vector<double> out;
  for (const TermValue &v : all)
    if (v.at < mark) out.push_back(v.v);
  return out;
}

// Lines of a moved run that stopped following the generator between the text positions from
// and to (judged from settleAt on); none when they follow it. `late` names the second change,
// was and want are the values before and after it.
std::optional<PrVerdict> capFollows(const std::vector<TermValue> &all, size_t from, size_t to, size_t settleAt,
                                    bool late, const std::string &fromRu, const std::string &fromEn,
                                    const std::string &toRu, const std::string &toEn, const std::string &unitRu,
                                    const std::string &unitEn, double was, double want,
                                    const std::function<bool(double)> &right, int decimals, int stageMs) {
  const std::string ru = std::string(late ? "Потом генератор перешёл" : "Генератор в середине прогона перешёл") +
                         " с " + fromRu + " на " + toRu;
  const std::string en = "The generator moved from " + fromEn + " to " + toEn +
                         (late ? " later in the run" : " in the middle of the run");
  // Counts the readings of the stage including those settled() will drop. This separates a program
  // that stopped printing from one that prints too rarely to be judged, and the two get different
  // messages.
  const auto lines = std::count_if(all.begin(), all.end(), [from, to](const TermValue &v) { return v.at >= from && v.at < to; });
  if (lines == 0) return unfollowed(ru, en, std::nullopt, std::nullopt);
  const std::vector<double> judged = settled(all, from, to, settleAt);
  const std::string S = waitedTxt(stageMs, true), Se = waitedTxt(stageMs, false);
  // Lines came, but none after both the first reading and the settling time. Passing here would
  // accept a program that was not measured at the new value, so this is a failure that explains
  // the wait.
  if (judged.empty())
    return PrVerdict{false,
                     ru + ", и за " + S + " после этого в терминале " + ruCount(lines, "строка", "строки", "строк") +
                         ": первая строка после смены может ещё нести прежнее значение, а показание — устанавливаться "
                         "до 1 с, поэтому проверка ждёт строки и после этого.",
                     en + ", and in the " + Se + " after that the terminal got " + enCount(lines, "line", "lines") +
                         ": the first line after a change may still hold the old value and a reading may take up to "
                         "1 s to settle, so the check waits for a line after that too."};
  std::vector<double> wrong;
  for (double v : judged)
    if (!right(v)) wrong.push_back(v);
  // No verdict means this stage is in order, and the caller goes on to the next one.
  if (wrong.empty()) return std::nullopt;
  const std::string shRu = joined(wrong, decimals, true) + " " + unitRu, shEn = joined(wrong, decimals, false) + " " + unitEn;
  // Every wrong line more than half-way to the new value: the reading follows, only too slowly.
  const bool slow = std::all_of(wrong.begin(), wrong.end(), [was, want](double v) {
    // The reading must have moved in the right direction, by more than half the step and by less
    // than one and a half. For 1030 → 2730 the step is 1700, so wrong lines between 1880 and 3580
    // count as slow, while 1500 does not. In the step 2730 → 2702 the band lies within 14 Hz of
    // the target, inside the tolerance, so wrong lines there go to the general answer below.
    return (v - was) * (want - was) > 0 && std::fabs(v - was) > std::fabs(want - was) / 2 &&
           std::fabs(v - was) < std::fabs(want - was) * 1.5;
  });
  if (slow)
    return PrVerdict{false,
                     ru + ", и строки идут за ним, но и через 1 с после смены показывают " + shRu +
                         ": показание должно установиться в пределах допуска за 1 с.",
                     en + ", and the lines go after it but still show " + shEn +
                         " more than 1 s after the change: a reading has to settle within the tolerance in 1 s."};
  return unfollowed(ru, en, shRu, shEn);
}

// The tolerance is taken from the true frequency, not from the reading, and its edge is included.
// For 2702 Hz it is 27.02 Hz, so 2730 is out by less than 1 Hz.
bool within1(double v, double f) { return std::fabs(v - f) <= 0.01 * f; }

}  // namespace

// Grades both frequency exercises in two rounds: a steady run for each quoted frequency, then a
// run in which the frequency moves twice. The first problem found ends the check, so later steps
// can rely on earlier ones having passed. The list of frequencies and the move come from the task,
// as do their limits: the values must be ones a correct solution can measure.
PrVerdict capFreqCheck(const std::string &code, const std::vector<double> &freqs, const CapMove &mv) {
  std::string ruList, enList;
  const auto hzLines = [](const sandbox::Board &b) { return prTermHzAll(b).size(); };
  // Holds the longest run length needed at the quoted frequencies. The moved run uses it, so a
  // program accepted at a slow pace gets the same patience there.
  int moveMs = kCapMs;
  for (const double f : freqs) {
    const int ms = capPacedMs(code, f, 30, 2, hzLines);
    moveMs = std::max(moveMs, ms);
    // capPacedMs has already made this run, so the cache supplies it. The failure test must come
    // before the board is read for its text.
    const auto run = capRun(code, f, 30, ms);
    if (run->failed()) return run->verdict();
    const std::vector<int64_t> lines = prTermHzAll(run->board());
    const std::string fr = n(0, true, f), fe = n(0, false, f);
    // The run waited for two lines at the slowest pace a program may have.
    const int waited = std::max(ms, runCap(2));
    // One line is not enough, because a program that is right once and then goes wrong or hangs
    // would pass. When lines are missing, capPacedMs has already tried the long run, so the
    // message names that waiting time and not 450 ms.
    if (lines.size() < 2)
      return {false,
              "Генератор " + fr + " Гц, а за " + waitedTxt(waited, true) + " прогона в терминале " +
                  (lines.empty() ? "нет строки" : "одна строка") +
                  " с частотой («f = … Hz»): проверка ждёт две — первую в первые 3 с, дальше хотя бы раз в 2 с.",
              "The generator is at " + fe + " Hz, but in the " + waitedTxt(waited, false) + " of the run the terminal has " +
                  (lines.empty() ? "no" : "a single") +
                  " frequency line (“f = … Hz”): the check waits for two, the first within 3 s, then one at least "
                  "every 2 s."};
    // Each line is tested, so a single bad value fails the program. The polling exercise depends
    // on this, since its first line is right and the later ones are not.
    std::vector<int64_t> wrong;
    for (int64_t v : lines)
      if (!within1(double(v), f)) wrong.push_back(v);
    if (!wrong.empty()) {
      std::string first;
      for (size_t i = 0; i < wrong.size() && i < 3; ++i) first += (i ? ", " : "") + num(wrong[i]);
      return {false,
              "Генератор " + fr + " Гц, в терминале строк " + num(int64_t(lines.size())) + ", неверных " +
                  num(int64_t(wrong.size())) + ": " + first + " Hz — мимо больше чем на 1 %.",
              "The generator is at " + fe + " Hz, the terminal has " + enCount(int64_t(lines.size()), "line", "lines") +
                  ", " +
                  num(int64_t(wrong.size())) + " wrong: " + first + " Hz — off by more than 1 %."};
    }
    ruList += (ruList.empty() ? "" : " и ") + fr;
    enList += (enList.empty() ? "" : " and ") + fe;
  }
  // A frequency between round values that moves half-way: a number right only at the quoted
  // frequencies, or one that stops following the input, fails here.
  const auto mr = capMoveRun(code, mv, moveMs);
  const int stageMs = capStageMs(mv, moveMs);
  if (mr->run.failed()) return mr->run.verdict();
  const std::vector<TermValue> all = termHz(termText(mr->run.board()));
  // From here the values are unrounded. Lines printed before the first change are held to the same
  // demands as in the steady runs: at least two, and none off by more than 1 %.
  const std::vector<double> early = before(all, mr->mark);
  const std::string f1r = n(0, true, mv.f1), f1e = n(0, false, mv.f1);
  if (early.size() < 2)
    return {false,
            "На " + f1r + " Гц — частоте между круглыми — в терминале за " + waitedTxt(moveMs, true) + " " +
                (early.empty() ? "нет ни одной строки" : "только одна строка") + " с частотой («f = … Hz»).",
            "At " + f1e + " Hz, a frequency between round ones, the terminal has " +
                (early.empty() ? "no" : "a single") + " frequency line (“f = … Hz”) in " + waitedTxt(moveMs, false) + "."};
  std::vector<double> wrong;
  for (double v : early)
    if (!within1(v, mv.f1)) wrong.push_back(v);
  if (!wrong.empty())
    return {false,
            "Терминал показывает " + joined(wrong, 0, true) + " Гц, когда генератор на " + f1r +
                " Гц — частоте между круглыми: мимо больше чем на 1 % (неверных строк " +
                num(int64_t(wrong.size())) + " из " + num(int64_t(early.size())) +
                "). Частота должна быть верной на любой частоте, не только на названных.",
            "The terminal shows " + joined(wrong, 0, false) + " Hz while the generator is at " + f1e +
                " Hz, a frequency between round ones: off by more than 1 % (" + num(int64_t(wrong.size())) + " of " +
                enCount(int64_t(early.size()), "line", "lines") +
                " wrong). The reading has to be right at any frequency, not only at the quoted ones."};
  // The first moved stage runs from mark to mark2. Its start and target are f1 and f2, which
  // capFollows needs to tell a slow reading from one that does not follow.
  if (auto v = capFollows(all, mr->mark, mr->mark2, mr->settled, false, f1r + " Гц", f1e + " Hz",
                          n(0, true, mv.f2) + " Гц", n(0, false, mv.f2) + " Hz", "Гц", "Hz", mv.f1, mv.f2,
                          [&](double x) { return within1(x, mv.f2); }, 0, stageMs))
    return *v;
  // The second stage has no change after it, so SIZE_MAX leaves its end open and takes the text to
  // its last complete line.
  if (auto v = capFollows(all, mr->mark2, SIZE_MAX, mr->settled2, true, n(0, true, mv.f2) + " Гц",
                          n(0, false, mv.f2) + " Hz", n(0, true, mv.f3) + " Гц", n(0, false, mv.f3) + " Hz", "Гц",
                          "Hz", mv.f2, mv.f3, [&](double x) { return within1(x, mv.f3); }, 0, stageMs))
    return *v;
  return {true, "Генератор " + ruList + " Гц — каждая строка терминала показывает ту же частоту с точностью 1 %.",
          "The generator at " + enList + " Hz — every terminal line shows the same frequency within 1 %."};
}

// Measures mean period and mean width in µs from the PA0 edges after fromMs. With rises at 0,
// 72,000 and 144,000 ticks and falls at 21,600 and 93,600, the period is 144,000 / 2 = 72,000
// ticks or 1000 µs, and the width is 21,600 ticks or 300 µs.
Pulse prPulseOf(const sandbox::PinCapture &capture, int fromMs) {
  const Edges e = edges(capture, 0, fromMs);
  // Fewer than three rises means fewer than two whole periods; the empty result has period 0,
  // which checkDown reports as no pulses.
  if (e.rises.size() < 3) return {};
  double sum = 0;
  int count = 0;
  // The last rise is left out because no later rise bounds its pulse, and the recording may stop
  // while the pin is still high.
  for (size_t k = 0; k + 1 < e.rises.size(); ++k) {
    auto f = std::upper_bound(e.falls.begin(), e.falls.end(), e.rises[k]);
    // A fall counts if it comes no later than the next rise. The strict search after the rise
    // keeps out a fall at the same tick, which would add a width of zero.
    if (f != e.falls.end() && *f <= e.rises[k + 1]) {
      sum += *f - e.rises[k];
      ++count;
    }
  }
  Pulse p;
  // The first and the last rise with the number of gaps between them give the mean period. Ticks
  // divided by 72,000 are milliseconds, and the factor 1000 turns them into µs.
  p.period = (e.rises.back() - e.rises.front()) / double(e.rises.size() - 1) / 72'000 * 1000;
  p.width = count ? sum / count / 72'000 * 1000 : 0;
  return p;
}

namespace {

// The first rise on PA0, in whole ms; none before it.
std::optional<int> firstRiseMs(const sandbox::Board &b) {
  // No recording is treated like a recording without a rise.
  if (!b.capture) return std::nullopt;
  const sandbox::EdgeLog &log = b.capture->logs[0];
  // Looks for the first edge whose new level is high, so an initial fall is not taken as the start
  // of output. The division drops the fraction: a rise at 1.9 ms gives 1. The settling time added
  // later covers the lost part.
  for (size_t i = 0; i < log.times.size(); ++i)
    if (log.levels[i]) return int(log.times[i] / sandbox::kTicksPerMs);
  return std::nullopt;
}

// PA0 watched for windowMs from settleMs on, or, for a program that starts its output later
// (after a pause of its own, up to a first output within a few seconds), from settleMs after
// its first rise. The ms the watch starts at, and the run.
struct PinWatch {
  // Edge measurements must start from here, since earlier edges belong to start-up or to the time
  // before the output settled.
  int fromMs = 0;
  PrRun run;
};
PinWatch watchPa0(const std::string &code, int stepMs, int settleMs, int windowMs) {
  PinWatch w;
  std::optional<int> first;
  // With settleMs = 20 a rise at 5 ms gives a watch from 20 ms, and a rise at 300 ms gives one
  // from 320 ms. A quick program is thus measured from a fixed moment and a late one from its own
  // start.
  const auto from = [settleMs](int rise) { return rise < settleMs ? settleMs : rise + settleMs; };
  RunOpts o;
  o.stepMs = stepMs;
  // Ends the run as soon as the window is full. The first rise is remembered once found, so the
  // edge log is not searched again at later steps. For settleMs = 20, windowMs = 40 and a rise at
  // 300 ms the run ends at 360 ms.
  o.done = [&](sandbox::Board &b) {
    if (!first) first = firstRiseMs(b);
    return first && b.time >= int64_t(from(*first) + windowMs) * sandbox::kTicksPerMs;
  };
  // The upper limit applies when no rise comes: the time allowed for a first output plus settling
  // and window. A program whose output starts near that limit still gets its full window.
  w.run = prRun(Stand::scope, code, runCap(1) + settleMs + windowMs, o);
  // Without a rise the start falls back to settleMs. There is then no pulse to find from any
  // start, and the caller reports that.
  w.fromMs = first ? from(*first) : settleMs;
  return w;
}

}  // namespace

// Watches for 40 ms after 20 ms of settling, which holds about 40 periods of the wanted 1 ms
// pulse. If the run fails or has no recording, the measured fields are left alone, and checkDown
// tests for failure before it reads them.
std::shared_ptr<const TimDown> timDownRun(const std::string &code) {
  return cached<TimDown>(runKey({"down", "late"}, code), [&] {
    TimDown r;
    PinWatch w = watchPa0(code, 10, 20, 40);
    r.run = std::move(w.run);
    if (!r.run.failed() && r.run.board().capture) {
      const Pulse p = prPulseOf(*r.run.board().capture, w.fromMs);
      r.period = p.period;
      r.width = p.width;
    }
    return r;
  });
}

// Watches for 8 ms, about 160 periods at 20 kHz, and reads the counting mode from the timer at the
// end of the run. The pin alone cannot settle the mode, because frequency and duty are the same
// for edge-aligned and centre-aligned PWM.
std::shared_ptr<const TimCenter> timCenterRun(const std::string &code) {
  return cached<TimCenter>(runKey({"center", "late"}, code), [&] {
    TimCenter r;
    PinWatch w = watchPa0(code, 5, 2, 8);
    r.run = std::move(w.run);
    if (r.run.failed()) return r;
    sandbox::Board &b = r.run.board();
    // The address is TIM2_CR1, and bits 6 and 5 are CMS. A register that cannot be read counts as
    // 0, the edge-aligned mode, which does not pass.
    r.cms = int((b.read(0x40000000).value_or(0) >> 5) & 3);
    // Ten rises in the window are needed before frequency and duty are worked out, so a few stray
    // edges are not taken for PWM. Centre alignment with the old ARR, at about 10 kHz, still gives
    // some 80 rises and gets a verdict that names the wrong frequency.
    if (b.capture && edges(*b.capture, 0, w.fromMs).rises.size() >= 10)
      if (const auto fd = freqDutyFrom(*b.capture, w.fromMs)) {
        r.duty = fd->duty;
        r.freq = fd->freq;
      }
    return r;
  });
}

namespace {

// Grades the duty exercise: steady runs at 30 and 70 %, then a run in which the duty moves at a
// constant 2 kHz. The frequency is checked along the way, so that a change to the setup that
// spoils channel 3 does not pass.
PrVerdict checkCapDuty(PrCtx &ctx, const PrValues &) {
  const auto dutyLines = [](const sandbox::Board &b) { return termDuty(termText(b)).size(); };
  int moveMs = kCapMs;
  // Two values on either side of 50 % rule out a constant reading and one with high and low time
  // exchanged, which would show 70 at 30 %.
  for (double d : {30.0, 70.0}) {
    const int ms = capPacedMs(ctx.code, 2000, d, 1, dutyLines);
    moveMs = std::max(moveMs, ms);
    const auto run = capRun(ctx.code, 2000, d, ms);
    if (run->failed()) return run->verdict();
    // Both numbers are the last ones of the run, and they may stand on the same line or on
    // separate ones. One line is enough here, against two in capFreqCheck.
    const auto D = prTermDuty(run->board());
    const auto hz = prTermHzAll(run->board());
    const std::string dt = n(0, false, d);
    if (!D || hz.empty()) {
      const int waited = std::max(ms, runCap(1));
      return {false,
              "Генератор " + dt + " %: за " + waitedTxt(waited, true) +
                  " прогона в терминале нет строки с частотой и скважностью («f = … Hz, D = … %»).",
              "Generator at " + dt + " %: in the " + waitedTxt(waited, false) +
                  " of the run the terminal has no line with the frequency and the duty (“f = … Hz, D = … %”)."};
    }
    const int64_t f = hz.back();
    // 20 Hz is 1 % of the 2000 Hz set for these runs, so this limit has to follow if that
    // frequency is changed.
    if (std::fabs(double(f) - 2000) > 20)
      return {false, "Генератор 2000 Гц, терминал: f = " + num(f) + " Hz — частота тоже сбилась.",
              "The generator is at 2000 Hz, the terminal: f = " + num(f) + " Hz — the frequency broke too."};
    // The tolerance is an absolute point of duty and not a share of the value: 29 to 31 passes at
    // 30 %, and 69 to 71 at 70 %.
    if (std::fabs(*D - d) > 1)
      return {false, "Генератор " + dt + " %, терминал: D = " + n(1, true, *D) + " %.",
              "The generator at " + dt + " %, the terminal: D = " + n(1, false, *D) + " %."};
  }
  // A duty between whole tens that moves up and then a little down: the last value before the
  // moves, as in the runs above, and every one after each move but its first.
  const auto mr = capMoveRun(ctx.code, kCapDutyMove, moveMs);
  const int stageMs = capStageMs(kCapDutyMove, moveMs);
  if (mr->run.failed()) return mr->run.verdict();
  const std::vector<TermValue> all = termDuty(termText(mr->run.board()));
  const std::vector<double> early = before(all, mr->mark);
  // A duty in percent with as many decimals as it has, up to two.
  const auto pct = [](bool ru, double d) {
    // Uses the fewest decimals that lose nothing: 64 is shown as 64, 37.5 with one decimal because
    // 375 is whole, and 62.94 with two. Rounding the target to one decimal would hide how close
    // the last step is to the tolerance.
    return n(d == std::round(d) ? 0 : d * 10 == std::round(d * 10) ? 1 : 2, ru, d);
  };
  const std::string d1r = pct(true, kCapDutyMove.d1), d1e = pct(false, kCapDutyMove.d1);
  if (early.empty())
    return {false,
            "При скважности " + d1r + " % — между круглыми десятками — за " + waitedTxt(moveMs, true) +
                " в терминале нет строки со скважностью («D = … %»).",
            "At a duty of " + d1e + " %, between whole tens, the terminal has no duty line (“D = … %”) in " +
                waitedTxt(moveMs, false) + "."};
  // Before the first change just the last reading is judged, in line with the steady runs. After
  // each change capFollows judges every settled reading.
  if (std::fabs(early.back() - kCapDutyMove.d1) > 1)
    return {false,
            "Терминал показывает D = " + n(1, true, early.back()) + " %, когда у генератора " + d1r +
                " % — между круглыми десятками. Скважность должна быть верной при любом значении, не только при "
                "названных.",
            "The terminal shows D = " + n(1, false, early.back()) + " % while the generator is at " + d1e +
                " %, between whole tens. The duty has to be right at any value, not only at the quoted ones."};
  // Duty is compared in points, so the test passed in is an absolute difference and not within1.
  // One decimal in the messages keeps the last small step visible.
  if (auto v = capFollows(all, mr->mark, mr->mark2, mr->settled, false, d1r + " %", d1e + " %",
                          pct(true, kCapDutyMove.d2) + " %", pct(false, kCapDutyMove.d2) + " %", "%", "%",
                          kCapDutyMove.d1, kCapDutyMove.d2, [](double x) { return std::fabs(x - kCapDutyMove.d2) <= 1; },
                          1, stageMs))
    return *v;
  if (auto v = capFollows(all, mr->mark2, SIZE_MAX, mr->settled2, true, pct(true, kCapDutyMove.d2) + " %",
                          pct(false, kCapDutyMove.d2) + " %", pct(true, kCapDutyMove.d3) + " %",
                          pct(false, kCapDutyMove.d3) + " %", "%", "%", kCapDutyMove.d2, kCapDutyMove.d3,
                          [](double x) { return std::fabs(x - kCapDutyMove.d3) <= 1; }, 1, stageMs))
    return *v;
  // Channel 4 on TI3 (CC4S = 10) and enabled is the fix the task names; another way to the fall
  // (CH3 switching its edge) is right too and is not credited to channel 4.
  sandbox::Board &b = mr->run.board();
  // These are TIM3_CCMR2 and TIM3_CCER as the moved run left them. Unreadable registers count as 0
  // and lead to the plain message below.
  const uint32_t ccmr2 = b.read(0x4000041C).value_or(0), ccer = b.read(0x40000420).value_or(0);
  // Bits 9 and 8 of CCMR2 are CC4S, and bit 12 of CCER is CC4E. The test chooses the wording
  // alone: both answers are a pass, because the readings have already been proved right.
  if (((ccmr2 >> 8) & 3) == 2 && (ccer & (1u << 12)))
    return {true, "Генератор 30 и 70 % — терминал показывает их же: канал 4 ловит спад на PB0.",
            "The generator at 30 and 70 % — the terminal shows the same: channel 4 catches the fall on PB0."};
  return {true, "Генератор 30 и 70 % — терминал показывает их же.",
          "The generator at 30 and 70 % — the terminal shows the same."};
}

// Looks at the pin first and at the mode second, so a wrong frequency or duty is reported before
// the alignment is mentioned.
PrVerdict checkCenter(PrCtx &ctx, const PrValues &) {
  const auto r = timCenterRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  // A frequency of 0 stands for no usable PWM: too few rises, no recording, or no result from the
  // measurement.
  if (r->freq == 0)
    return {false, "За " + waitedTxt(r->run.endMs, true) + " прогона на PA0 так и нет ШИМ.",
            "In the " + waitedTxt(r->run.endMs, false) + " of the run there is no PWM on PA0."};
  const std::string T = n(2, true, r->freq / 1000) + " кГц, " + n(1, true, r->duty) + " %";
  const std::string E = n(2, false, r->freq / 1000) + " kHz, " + n(1, false, r->duty) + " %";
  // The limits are 1 % of 20 kHz and one point of duty.
  if (std::fabs(r->freq - 20000) <= 200 && std::fabs(r->duty - 25) <= 1) {
    // Any non-zero CMS passes: 01, 10 and 11 are the three centre-aligned modes, which differ in
    // when the compare flag is set and not in the shape of the pulse.
    if (r->cms != 0) {
      // Writes the two bits as text, so 1 becomes "01" and 2 becomes "10". Starting from a
      // std::string matters, as adding two chars would add their codes.
      const std::string bits = std::string(1, char('0' + ((r->cms >> 1) & 1))) + char('0' + (r->cms & 1));
      return {true, T + ", CMS = " + bits + " — импульс посередине периода.",
              E + ", CMS = " + bits + " — the pulse sits mid-period."};
    }
    // Reached by the exercise program in its starting state, where the numbers are right and the
    // mode is not.
    return {false, T + " — верно, но счёт по краю (CMS = 00): импульс прижат к началу периода.",
            E + " — right, but edge-aligned (CMS = 00): the pulse sits at the start of the period."};
  }
  return {false, "На PA0 " + T + " — а нужно 20 кГц и 25 %.", "PA0 shows " + E + " — 20 kHz and 25 % are needed."};
}

// Judges the pin alone, so any way to the right pulse is accepted, such as counting up with CCR1 =
// 299. The direction bit is not read.
PrVerdict checkDown(PrCtx &ctx, const PrValues &) {
  const auto r = timDownRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  if (r->period == 0)
    return {false, "За " + waitedTxt(r->run.endMs, true) + " прогона на PA0 так и нет импульсов.",
            "In the " + waitedTxt(r->run.endMs, false) + " of the run there are no pulses on PA0."};
  const std::string T = "импульс " + n(0, true, r->width) + " мкс, период " + n(0, true, r->period) + " мкс";
  const std::string E = "a " + n(0, false, r->width) + " µs pulse, a " + n(0, false, r->period) + " µs period";
  // Both limits are 1 %: 10 µs of the 1000 µs period and 3 µs of the 300 µs pulse. The small delay
  // of the interrupts that drive the pin has to stay within the latter.
  if (std::fabs(r->period - 1000) <= 10 && std::fabs(r->width - 300) <= 3)
    return {true, "На PA0 " + T + ".", "PA0 shows " + E + "."};
  return {false, "На PA0 " + T + " — нужно 300 и 1000.", "PA0 shows " + E + " — 300 and 1000 are needed."};
}

// Scope settings shared by the three capture exercises. Pins are numbered 16 to a port, so probe
// 16 is PB0, the generator's signal, and probe 9 is PA9, the serial output. The trigger is the
// rise of the first channel at 1.65 V, half of a 3.3 V swing.
sandbox::ScopePreset capPreset(double tdiv, double freq, const char *ru, const char *en) {
  sandbox::ScopePreset p;
  p.probe1 = 16;
  p.probe2 = 9;
  p.ch2On = true;
  p.tdiv = sandbox::tdivOf(tdiv);
  p.position = 0;
  p.trigSource = 0;
  p.rising = true;
  p.level = 1.65;
  p.mode = sandbox::TrigMode::auto_;
  // The duty is fixed at 30 %, the same as in the frequency checks and in the first run of the
  // duty check.
  p.genHook = [freq](sandbox::SignalGen &g) { prCapGen(g, freq, 30); };
  p.ru = ru;
  p.en = en;
  return p;
}

// Fills in what the exercises share; the caller adds the preset, the texts and the check. The id
// links the task, its example and its preset, so it has to be unique. The lambda for the example
// keeps the id and the titles as plain pointers, so they must be literals or live as long as the
// task.
PracticumTask own(const char *id, const char *titleRu, const char *titleEn, const char *section, const char *exRu,
                  const char *exEn, const std::string &(*code)()) {
  PracticumTask t;
  t.id = id;
  t.stand = Stand::scope;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  // The program text is fetched through the function pointer when the example is asked for, not
  // while the task list is being built. The same text fills both code fields, since its markup
  // carries both languages.
  t.ownExample = std::make_shared<OwnExample>([id, exRu, exEn, code] {
    return sandbox::SandboxExample{id, Stand::scope, exRu, exEn, code(), code()};
  });
  const std::string tid = id;
  // The preset is looked up by id at the time of setup. It cannot be captured here, because the
  // caller sets t.preset only after this function has returned. Nothing happens if the context has
  // no scope or no generator.
  t.setup = [tid](PrCtx &ctx) {
    if (ctx.scope && ctx.gen) taskPreset(tid).apply(*ctx.scope, *ctx.gen);
  };
  return t;
}

}  // namespace

// Assembles the list in display order: three capture tasks, two timer output tasks, then the DMA
// mode tasks. The numbers quoted in statements, hints and explanations are worked out from the
// program texts and from the limits in the checks, so a change to PSC, ARR, CCR1 or a tolerance
// has to be carried into both languages.
std::vector<PracticumTask> timDmaTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = own("pr_cap_psc", "Захват: частота ниже 1,1 кГц", "Capture: a frequency below 1.1 kHz", "13.6",
                          "Практикум: частота захватом ниже 1 кГц", "Practicum: capture frequency below 1 kHz",
                          capPscFull);
    // At 500 µs per division a 700 Hz period of 1.43 ms takes nearly three divisions.
    t.preset = capPreset(500e-6, 700,
                         "Генератор CH1 → PB0 (TIM3_CH3): Square 700 Гц. Терминал — что насчитала программа",
                         "Generator CH1 → PB0 (TIM3_CH3): Square 700 Hz. The terminal shows what the program counted");
    t.statementRu = "Генератор подаёт на PB0 меандр 700 Гц, TIM3 ловит фронты и печатает частоту — в терминале ерунда, "
                    "хотя 2 кГц меряются верно. Исправьте код, чтобы терминал показывал частоту генератора с точностью "
                    "1 %. Проверка запускает программу на 700 Гц и на 3 кГц.";
    t.statementEn = "The generator feeds a 700 Hz square wave to PB0, TIM3 catches the rises and prints the frequency — "
                    "the terminal shows nonsense, though 2 kHz works. Fix the code so that the terminal shows the "
                    "generator frequency within 1 %. The check runs the program at 700 Hz and at 3 kHz.";
    t.hints = {{"Счётчик 16-битный: на 72 МГц он проходит 65 536 отсчётов за 910 мкс, а период 700 Гц — 1,43 мс.",
                "The counter is 16-bit: at 72 MHz it wraps 65,536 counts in 910 µs, while a 700 Hz period is 1.43 ms."},
               {"Замедлите счёт предделителем (PSC = 1, 36 МГц) и делите в формуле на новую частоту счёта.",
                "Slow the count with the prescaler (PSC = 1, 36 MHz) and divide by the new count rate in the "
                "formula."}};
    t.explanationRu = "Разность захватов по модулю 2^16 верна, только пока период короче одного оборота счётчика: 910 мкс "
                      "при PSC = 0, то есть не ниже 1099 Гц. 700 Гц — это 102 857 тактов, остаток 37 321, и терминал "
                      "показывает 1929 Гц. PSC = 1 и 36 000 000 в формуле дают оборот 1,82 мс, нижнюю границу 549 Гц и "
                      "51 429 отсчётов на 700 Гц — ценой шага 27,8 нс вместо 13,9 нс. Для ещё более низких частот — "
                      "больший PSC или счёт переполнений (UIF) между захватами.";
    t.explanationEn = "The difference of captures modulo 2^16 is right only while the period is shorter than one wrap: "
                      "910 µs at PSC = 0, so no lower than 1099 Hz. 700 Hz is 102,857 clocks, remainder 37,321, shown as "
                      "1929 Hz. PSC = 1 with 36,000,000 in the formula gives a 1.82 ms wrap, a 549 Hz floor and 51,429 "
                      "counts at 700 Hz, at the price of a 27.8 ns step instead of 13.9 ns. Lower frequencies need a "
                      "larger PSC or counting overflows (UIF) between captures.";
    // 700 Hz lies below the 1099 Hz the counter can span at PSC = 0, and so does the first moved
    // value, 1030 Hz. With PSC = 1 the lower bound is 549 Hz, so the suggested solution covers
    // every frequency tested.
    t.check = [](PrCtx &c, const PrValues &) { return capFreqCheck(c.code, {700, 3000}, kCapPscMove); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_cap_ovf", "Захват: прочитать CCR вовремя", "Capture: read CCR in time", "13.6",
                          "Практикум: захват опросом и CC3OF", "Practicum: polled capture and CC3OF", capOvfFull);
    // The slow 5 ms per division is chosen for the second channel: a printed line of about 13.5 ms
    // spans nearly three divisions, while the 2 kHz input is squeezed to ten periods in each.
    t.preset = capPreset(5e-3, 2000, "Генератор CH1 → PB0: Square 2 кГц. CH2 — PA9 (TX): видно, сколько длится печать строки",
                         "Generator CH1 → PB0: Square 2 kHz. CH2 — PA9 (TX): you can see how long a line takes to print");
    t.statementRu = "Программа опрашивает CC3IF на двух фронтах PB0 и печатает частоту. Первая строка верна, остальные — "
                    "нет. Исправьте код: каждая строка терминала должна быть частотой генератора ±1 %. Проверка — на 2 "
                    "и 5 кГц.";
    t.statementEn = "The program polls CC3IF for two rises on PB0 and prints the frequency. The first line is right, the "
                    "rest are not. Fix the code: every terminal line has to be the generator frequency ±1 %. The check "
                    "runs at 2 and 5 kHz.";
    t.hints = {{"CCR3 хранит только последний захват, а пока программа печатает (около 13,5 мс), приходят десятки "
                "фронтов — об этом говорит флаг CC3OF.",
                "CCR3 keeps only the latest capture, and while the program prints (about 13.5 ms) dozens of edges "
                "arrive — the CC3OF flag reports it."},
               {"Между чтениями r1 и r2 не должно быть ничего медленного: печатайте после того, как посчитан period.",
                "Nothing slow may sit between the reads of r1 and r2: print after period has been computed."}};
    t.explanationRu = "Захват — это защёлка: каждый фронт перезаписывает CCR3, а CC3OF отмечает непрочитанное значение. "
                      "Печать между r1 и r2 длится около 13,5 мс — 27 периодов 2 кГц, и r2 − r1 становится случайным "
                      "остатком по модулю 2^16. Печать после расчёта безопасна: r1 — свежий фронт, r2 — следующий. "
                      "Сброс флагов перед вторым ожиданием не помогает — r1 всё равно устарел. Надёжнее всего прерывание "
                      "CC3IE, как в примере захвата из каталога: CCR читается сразу после фронта, что бы ни делал main().";
    t.explanationEn = "Capture is a latch: every edge overwrites CCR3 and CC3OF marks an unread value. Printing between r1 "
                      "and r2 lasts about 13.5 ms, 27 periods of 2 kHz, making r2 − r1 a random remainder modulo 2^16. "
                      "Printing after the calculation is safe: r1 is the latest edge, r2 the next one. Clearing the flags "
                      "before the second wait does not help because r1 is still stale. The most robust form is the "
                      "CC3IE interrupt of the catalogue's capture example, which reads CCR right after the edge whatever "
                      "main() does.";
    t.check = [](PrCtx &c, const PrValues &) { return capFreqCheck(c.code, {2000, 5000}, kCapOvfMove); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_cap_duty", "Захват: скважность вторым каналом", "Capture: the duty from a second channel",
                          "13.6", "Практикум: скважность двумя каналами", "Practicum: duty with two channels",
                          capDutyFull);
    t.preset = capPreset(200e-6, 2000,
                         "Генератор CH1 → PB0 (TIM3_CH3): Square 2 кГц, Duty 30 %; на PB1 (TI4) ничего не подано",
                         "Generator CH1 → PB0 (TIM3_CH3): Square 2 kHz, Duty 30 %; nothing is fed to PB1 (TI4)");
    t.statementRu = "Канал 3 ловит фронты на PB0, канал 4 должен ловить спады того же сигнала. Частота в терминале верна, "
                    "скважность — нет. Исправьте настройку, чтобы D совпадала со скважностью генератора ±1 пункт. "
                    "Проверка — на 30 и 70 %.";
    t.statementEn = "Channel 3 catches the rises on PB0, channel 4 has to catch the falls of the same signal. The "
                    "terminal frequency is right, the duty is not. Fix the setup so that D matches the generator duty ±1 "
                    "point. The check runs at 30 and 70 %.";
    t.hints = {{"CC4S в CCMR2 выбирает вход канала 4: 01 — свой TI4 (PB1), 10 — соседний TI3 (PB0).",
                "CC4S in CCMR2 picks channel 4's input: 01 its own TI4 (PB1), 10 the neighbouring TI3 (PB0)."},
               {"Нужен TIM_CCMR2_CC4S_1; спад уже выбран битом CC4P в CCER.",
                "TIM_CCMR2_CC4S_1 is needed; the fall is already selected by CC4P in CCER."}};
    t.explanationRu = "CC4S = 01 привязывал канал 4 к висящему в воздухе PB1: захваты ловили шум, и D была случайной. "
                      "CC4S = 10 — перекрёстный вход: один сигнал на два канала, CH3 по фронту, CH4 по спаду. Режим PWM "
                      "input делает то же на каналах 1 и 2 со сбросом счётчика по фронту (SMS = 100, TS = TI1FP1): CCR1 "
                      "сразу даёт период, CCR2 — импульс. Без CC4P оба канала ловили бы фронт, и скважность читалась бы "
                      "как 100 %.";
    t.explanationEn = "CC4S = 01 tied channel 4 to the floating PB1: the captures caught noise and D was random. CC4S = 10 "
                      "is the crossed input, one signal into two channels, CH3 on the rise, CH4 on the fall. PWM input "
                      "mode does the same on channels 1 and 2 with a counter reset on the rise (SMS = 100, TS = TI1FP1), "
                      "CCR1 giving the period and CCR2 the pulse at once. Without CC4P both channels would catch the rise "
                      "and the duty would read 100 %.";
    t.check = checkCapDuty;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_tim_center", "ШИМ по центру: 25 % на 20 кГц", "Centre-aligned PWM: 25 % at 20 kHz", "13.5",
                          "Практикум: ШИМ 25 % по центру", "Practicum: centre-aligned 25 % PWM", timCenterCode);
    // Set up by hand because capPreset would probe PB0 and start the generator, and this exercise
    // needs neither. At 10 µs per division the 50 µs period takes five divisions.
    sandbox::ScopePreset p;
    p.probe1 = 0;
    p.probe2 = 1;
    p.ch2On = false;
    p.tdiv = sandbox::tdivOf(10e-6);
    p.position = 0;
    p.trigSource = 0;
    p.rising = true;
    p.level = 1.65;
    p.mode = sandbox::TrigMode::auto_;
    p.ru = "CH1 — PA0 (TIM2_CH1). Measure: Freq и Duty";
    p.en = "CH1 — PA0 (TIM2_CH1). Measure: Freq and Duty";
    t.preset = p;
    t.statementRu = "На PA0 — ШИМ 25 % на 20 кГц, выровненный по краю. Переключите TIM2 в режим по центру так, чтобы "
                    "частота осталась 20 кГц ±1 %, а скважность — 25 % ±1 пункт. Проверка смотрит на вывод и на режим "
                    "счёта.";
    t.statementEn = "PA0 carries 25 % PWM at 20 kHz, edge-aligned. Switch TIM2 to centre-aligned mode so that the "
                    "frequency stays 20 kHz ±1 % and the duty 25 % ±1 point. The check looks at the pin and the counting "
                    "mode.";
    t.hints = {{"Режим по центру — CMS = 01 (TIM_CR1_CMS_0): счёт идёт 0 → ARR → 0, и период становится 2·ARR тактов "
                "вместо ARR + 1.",
                "Centre-aligned is CMS = 01 (TIM_CR1_CMS_0): the count runs 0 → ARR → 0 and the period becomes 2·ARR "
                "clocks instead of ARR + 1."},
               {"20 кГц на 72 МГц — 3600 тактов, значит ARR = 1800; скважность — CCR / ARR, и для 25 % нужен CCR1 = 450.",
                "20 kHz at 72 MHz is 3600 clocks, so ARR = 1800; the duty is CCR / ARR, so 25 % needs CCR1 = 450."}};
    t.explanationRu = "С CMS = 01, ARR = 1800 и CCR1 = 450 выход высокий, пока CNT < 450: 450 тактов на счёте вверх и 450 "
                      "на счёте вниз — 900 из 3600, с серединой на CNT = 0. Один только CMS вдвое снижает частоту — до "
                      "10 кГц. Моторам и мостам нужен симметричный ШИМ: середины импульсов всех фаз совпадают, ток удобно "
                      "мерить в середине периода, а гармоник меньше.";
    t.explanationEn = "With CMS = 01, ARR = 1800 and CCR1 = 450 the output is high while CNT < 450: 450 clocks counting up "
                      "and 450 counting down, 900 of 3600, centred on CNT = 0. Setting CMS alone halves the frequency to "
                      "10 kHz. Motors and bridges want symmetric PWM: the pulse middles of all phases coincide, the "
                      "current is easy to sample mid-period and the harmonics are lower.";
    t.check = checkCenter;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = own("pr_tim_down", "Счёт вниз: импульс 300 мкс", "Down-counting: a 300 µs pulse", "13.2",
                          "Практикум: импульс по счёту вниз", "Practicum: a pulse from down-counting", timDownFull);
    // Uses the preset of the catalogue example the program is derived from, so an entry with this
    // key has to exist.
    t.preset = sandbox::scopePresets().at("tim_down_cc");
    t.statementRu = "Прерывание обновления поднимает PA0, совпадение CNT = CCR1 — опускает. Программа писалась для счёта "
                    "вниз: от ARR = 999 до CCR1 = 699 — ровно 300 отсчётов по 1 мкс. А импульс на PA0 больше чем вдвое "
                    "длиннее. Исправьте код: импульс 300 мкс ±1 %, период 1 мс.";
    t.statementEn = "The update interrupt raises PA0, the CNT = CCR1 match drops it. The program was written for "
                    "down-counting: from ARR = 999 to CCR1 = 699 is exactly 300 counts of 1 µs. Yet the PA0 pulse is more "
                    "than twice as long. Fix the code: a 300 µs pulse ±1 %, a 1 ms period.";
    t.hints = {{"После сброса таймер считает вверх: обновление — на переходе ARR → 0, и до 699 от него 699 отсчётов.",
                "After reset the timer counts up: the update is at the ARR → 0 wrap, and it is 699 counts from there "
                "to 699."},
               {"Направление задаёт бит DIR в CR1 (TIM_CR1_DIR) — ставьте его до CEN или вместе с ним.",
                "The direction is the DIR bit of CR1 (TIM_CR1_DIR), set before CEN or together with it."}};
    t.explanationRu = "TIM_CR1_DIR включает счёт вниз: обновление приходит на переходе 0 → ARR при CNT = 999, а совпадение "
                      "с 699 — через 300 мкс. На счёте вверх с тем же CCR1 выходит около 700 мкс. Подходит и CCR1 = 299 "
                      "на счёте вверх — формула «ARR − CCR» превращается в «CCR + 1». Программа ведёт вывод сама, а не "
                      "каналом таймера: так ШИМ попадает на любой вывод ценой около 1 мкс на вход в прерывание.";
    t.explanationEn = "TIM_CR1_DIR makes the timer count down: the update comes on the 0 → ARR underflow at CNT = 999 "
                      "and the match with 699 300 µs later. Counting up with the same CCR1 gives about 700 µs. CCR1 = 299 "
                      "counting up works too, the formula “ARR − CCR” becoming “CCR + 1”. The program drives the pin, "
                      "not the channel, which is how PWM reaches any pin at the cost of about 1 µs of interrupt entry.";
    t.check = checkDown;
    v.push_back(std::move(t));
  }
  // The tasks are moved out of the returned list, which is not used again, and they follow the
  // timer tasks in the order they come in.
  for (PracticumTask &t : dmaModeTasks()) v.push_back(std::move(t));
  return v;
}

}  // namespace practicum
