// ADC1 with DMA in a ring and by halves, and the SPI mode the OLED takes.
#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_adc.h"
#include "board/periph_dma.h"
#include "board/periph_spi.h"
#include "lab/lab3_bench.h"
#include "practicum/lab3_tasks.h"
#include "practicum/parse.h"
#include "practicum/memo.h"
#include "practicum/toolkit.h"
#include "practicum/tpl.h"

namespace practicum {

using sandbox::Board;

namespace {

// Largest distance from prDmaRef, in ADC codes, for channels 0, 1 and 17 in that order. The bands
// around about 2047, 620 and 1489 stay far apart, so a triple shifted by one place cannot pass as
// a right one. Widening them has to keep that gap.
constexpr double kDmaTol[3] = {60, 15, 15};
// Tighter than kDmaTol[0], because checkHalf hands it to adcFollows to see channel 0's mean move,
// and a loose limit would hide a small step.
constexpr double kDmaFollowTol = 10;
// It is far above the 12-bit maximum of 4095, so even one stale round shows in a mean: seven
// rounds at 2047 and one at 65535 average (14329 + 65535) / 8 = 9983. It also still fits a 16-bit
// element.
constexpr int64_t kHalfMark = 0xFFFF;  // what a half of buf holds while DMA writes it

std::string num(int64_t v) { return base::itos(v); }

// This is a search key for tplReplace in adc_scan_dma, so it has to match the example's text
// character for character. Edit both together.
const char *kCcrFull = "DMA1_Channel1->CCR = DMA_CCR1_MINC | DMA_CCR1_CIRC | DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0";
// The same line without MINC and CIRC; the 16-bit sizes stay, so the learner has just the address
// increment and the ring to restore.
const char *kCcrFault = "DMA1_Channel1->CCR = DMA_CCR1_PSIZE_0 | DMA_CCR1_MSIZE_0";

// CR1 as it stands when the run has ended, for the wording of checkOlModeRun's verdict. A board
// without the SPI model gives 0.
uint32_t spiCr1(const Board &b) {
  const auto *s = dynamic_cast<const sandbox::SpiPeriph *>(b.periph(sandbox::Periph::spi));
  return s ? s->cr1 : 0;
}

}  // namespace

// The ring task's starting program: adc_scan_dma with its CCR line swapped for the faulty one and
// the task text put on top. It is built on the first call and kept in a static, so the reference
// stays valid. The [[…||…]] marks hold the Russian and the English wording in one text.
const std::string &dmaRingFull() {
  static const std::string s = need(withHeader(
      need(tplReplace(*exTpl("adc_scan_dma"), {{kCcrFull, kCcrFault}})),
      "// [[Практикум: средние в терминале неверны и скоро пропадают. Настройте канал DMA так, чтобы buf[48] "
      "заполнялся тройками 0, 1, 17 по кругу.||Practicum: the terminal means are wrong and soon stop. Set up the DMA "
      "channel so that buf[48] fills with triples 0, 1, 17 round and round.]]\n"));
  return s;
}

// The half task's starting program. HTIE stays enabled while the branch that serves HTIF is cut
// out, which is the fault to mend, and a counter named total is added because checkHalf reads that
// global.
const std::string &dmaHalfFull() {
  static const std::string s = [] {
    const std::string tpl = *exTpl("adc_scan_dma");
    // The HT branch, from its test to its closing brace.
    const std::string from = "    if (DMA1->ISR & DMA_ISR_HTIF1) {";
    // The key includes the four-space indent of the handler's body, so reformatting the example
    // breaks the search.
    const size_t a = tpl.find(from);
    // A missing branch carries npos over to b, so the one test below covers both searches. The
    // closing line is matched by its last four spaces and brace, which a deeper block's closing
    // line also ends with, so the branch must hold no nested block that closes on its own line.
    const size_t b = a == std::string::npos ? a : tpl.find("    }\n", a);
    if (b == std::string::npos) throw std::logic_error("practicum template: the HT branch of adc_scan_dma");
    // The 6 is the length of the closing line: four spaces, the brace and the newline. The whole
    // branch goes, with no blank line left behind.
    const std::string branch = tpl.substr(a, b + 6 - a);
    // Three edits in one go: the branch becomes a remark, total is declared next to halves, and
    // main adds r to it right after interrupts are enabled again.
    std::string t = need(tplReplace(
        tpl, {{branch, "    // [[HT разрешён в CCR (HTIE), но здесь не обрабатывается||HT is enabled in CCR (HTIE) but not "
                       "handled here]]\n"},
              {"volatile uint32_t halves = 0;",
               "volatile uint32_t halves = 0;\nvolatile uint32_t total = 0;   // [[кругов сложено всего||rounds summed "
               "in total]]"},
              {"        __enable_irq();\n", "        __enable_irq();\n        total += r;\n"}}));
    return need(withHeader(
        t, "// [[Практикум: терминал молчит. Обработайте в прерывании и половину (HT), и конец (TC) буфера, чтобы каждый "
           "круг очереди попал в сумму ровно один раз.||Practicum: the terminal is silent. Handle both the half (HT) and "
           "the end (TC) of the buffer in the interrupt so that every round of the sequence lands in the sum exactly "
           "once.]]\n"));
  }();
  return s;
}

// Codes expected for channels 0, 1 and 17, in the order of the sequence, each half a step below
// the exact ratio. For 0.5 V that is 0.5 × 4096 / 3.3 − 0.5 ≈ 620.1, and for 1.20 V about 1488.9.
// Channel 0 follows the default vin, so changing that default moves the reference along with it.
std::vector<double> prDmaRef() {
  const sandbox::AdcCfg fresh;
  const double lsb = 3.3 / 4096;
  return {fresh.vin / lsb - 0.5, 0.5 / lsb - 0.5, 1.20 / lsb - 0.5};
}

namespace {

// Conversions counted by the ADC model, or 0 when the board has none. Divided by three this gives
// the rounds of the sequence.
int64_t conversions(const Board &b) {
  const auto *a = dynamic_cast<const sandbox::AdcPeriph *>(b.periph(sandbox::Periph::adc));
  return a ? a->conversions : 0;
}

// Transfers counted by the DMA model, to be set against conversions(): a ring keeps up with the
// ADC, while a channel that stopped falls behind.
int64_t transfers(const Board &b) {
  const auto *d = dynamic_cast<const sandbox::DmaPeriph *>(b.periph(sandbox::Periph::dma));
  return d ? d->transfers : 0;
}

// buf's values out of place, and its zeros; none of either for a program without buf.
std::pair<int64_t, int64_t> misplacedIn(const std::vector<int64_t> &buf) {
  // The channel follows from the index alone, as in buf[47], where 47 % 3 = 2 means channel 17. An
  // array that starts one element late therefore counts as wrong throughout.
  const std::vector<double> ref = prDmaRef();
  int64_t misplaced = 0, zeros = 0;
  for (size_t i = 0; i < buf.size(); ++i) {
    if (std::fabs(double(buf[i]) - ref[i % 3]) > kDmaTol[i % 3]) ++misplaced;
    // With these references a zero is also out of tolerance, so zeros is a part of misplaced and
    // not an addition to it.
    if (buf[i] == 0) ++zeros;
  }
  // An empty array gives {0, 0}, the same as a perfect one, which is why ringShown tests for
  // emptiness itself.
  return {misplaced, zeros};
}

// The ring shown: buf in place, and DMA past its second pass with a transfer for every conversion.
bool ringShown(const Board &b, const sandbox::Machine *m) {
  // The machine pointer is null until the program has started, and there may be no such array.
  // Both simply mean that the ring has not shown yet.
  const auto buf = m ? m->globalArray() : std::nullopt;
  if (!buf || buf->empty() || misplacedIn(*buf).first != 0) return false;
  const int64_t conv = conversions(b), xfer = transfers(b);
  // The slack of 3 is one round of the sequence, for results converted but not yet moved. For 48
  // elements the second test needs more than 96 transfers, while a channel without CIRC stays at
  // 48. checkRingRun repeats this condition, so change both together.
  return xfer >= conv - 3 && xfer > 2 * int64_t(buf->size());
}

}  // namespace

// Runs the program on the ADC stand and caches the result. Everything that alters the run is part
// of the key: the time, the marking, the row count and the ring wait. A new parameter has to join
// the key, or a caller would get the run of another setting.
std::shared_ptr<const DmaRun> dmaRun(const std::string &code, int ms, bool markHalves, int untilRows, bool untilRing) {
  return cached<DmaRun>(runKey({markHalves ? "dma-halves" : "dma", base::itos(ms), "rows " + base::itos(untilRows),
                                untilRing ? "ring" : ""},
                               code),
                        [&] {
    DmaRun r;
    RunOpts o;
    o.stepMs = 10;
    o.init = [](Board &b) {
      auto cfg = std::make_shared<sandbox::AdcCfg>();
      // The example's own bench setup is applied to a fresh config, so the learner's current ADC
      // settings do not reach the check. The setup may be empty, hence the test.
      if (const auto &setup = sandbox::lab3Setups().at("adc_scan_dma").adc) setup(*cfg);
      b.adcCfg = cfg;
      // The reset comes after the config is attached, so the board starts with these inputs.
      b.reset();
    };
    // Filled in by onStart and read by the ring test through a reference, so neither hook may be
    // called after this lambda returns. It stays null if the program never starts, and callers
    // test r.m for that.
    sandbox::Machine *m = nullptr;
    o.onStart = [&m, markHalves](Board &b, sandbox::Machine &mm) {
      m = &mm;
      if (!markHalves) return;
      // DMA writes through this hook; the machine resets it when it goes. The marked memory is
      // the block channel 1 writes, wherever CMAR points and whatever the array is called.
      b.memWrite = [write = b.memWrite, &mm, &b](int64_t p, int64_t v) {
        // The real write goes first and a refused one is passed on as it is. Marks are set only
        // once the element is in memory.
        if (!write || !write(p, v)) return false;
        const auto *d = dynamic_cast<const sandbox::DmaPeriph *>(b.periph(sandbox::Periph::dma));
        if (!d) return true;
        const sandbox::DmaChannel &c = d->channels[0];
        // An address is an array number, counted from 1, times 65536 plus an element index. For
        // example 131075 is 2 × 65536 + 3: element 3 of mm.arrays[1].
        const int64_t n = int64_t{c.cmar} / 65536, first = int64_t{c.cmar} % 65536, count = c.count;
        // Number 0 names no array, and a number past the end has no memory behind it. A write that
        // lands in another array than CMAR's is not channel 1's, so it marks nothing.
        if (n < 1 || n > int64_t(mm.arrays.size()) || p / 65536 != n) return true;
        auto &a = mm.arrays[size_t(n - 1)];
        // The index i is counted from where CMAR points and not from the start of the array, so a
        // buffer inside a larger array works too. With 48 items half is 24.
        const int64_t half = count / 2, i = p % 65536 - first;
        // A count below 2 has no halves, and a start beyond the array has nothing to mark.
        if (half < 1 || first >= int64_t(a.size())) return true;
        // Clamped to the end of the array, so a count larger than the array cannot make the fill
        // run past it.
        const auto at = [&](int64_t k) { return a.begin() + std::min<int64_t>(first + k, int64_t(a.size())); };
        // With 48 items, the write of element 23 marks 24 to 47, and the write of element 47 marks
        // 0 to 23. DMA then overwrites the marks one by one, so a handler that reads the finished
        // half meets none of them, and one that reads the other half does.
        if (i == half - 1) std::fill(at(half), at(count), kHalfMark);  // HT: the second half is next
        else if (i == count - 1) std::fill(at(0), at(half), kHalfMark);  // TC: the first is next
        return true;
      };
    };
    // The run lasts ms at least, then until the terminal holds untilRows right rows.
    if (untilRows > 0)
      o.done = [ms, untilRows](Board &b) {
        // The time is tested first, so the terminal text is not parsed at every step before ms has
        // passed.
        return b.time >= int64_t(ms) * sandbox::kTicksPerMs && dmaGoodRows(b) >= untilRows;
      };
    // Or until the ring shows, for a program that waits before it starts the ADC.
    if (untilRing)
      o.done = [ms, &m](Board &b) { return b.time >= int64_t(ms) * sandbox::kTicksPerMs && ringShown(b, m); };
    // The last argument caps the run for a program that never meets its condition. With no
    // condition the run is just ms long.
    r.run = prRun(Stand::adc, code, untilRows > 0 ? runCap(untilRows) : untilRing ? ms + runCap(1) : ms, o);
    // Kept with the run so that the checks can read the program's globals after it has ended.
    r.m = m;
    return r;
  });
}

namespace {

// Whether a line's numbers hold the three means in order, wherever they stand: a count or a
// time may come before them or after, labels around them ("ch0=2048").
// Where in the line they start; none when they are not there.
std::optional<size_t> meansAt(const std::vector<double> &row) {
  // Slides a window of three over the numbers of the line. For "5 2047 620 1489" the window at 0
  // fails on 5 against channel 0, and the one at 1 fits, so the answer is 1.
  const std::vector<double> ref = prDmaRef();
  // Written as at + 3 <= size because size − 3 would wrap around for a line with fewer than three
  // numbers.
  for (size_t at = 0; at + 3 <= row.size(); ++at) {
    bool ok = true;
    for (size_t j = 0; j < 3; ++j) ok = ok && std::fabs(row[at + j] - ref[j]) <= kDmaTol[j];
    if (ok) return at;
  }
  return std::nullopt;
}

bool goodRow(const std::vector<double> &row) { return meansAt(row).has_value(); }

// The number channel 0's mean is in the lines: where the first right line has it.
int channel0At(const Board &board) {
  // The column may differ between programs, since a counter or a time can stand before the means.
  // adcFollows needs it to watch the right number.
  for (const std::string &line : textLines(prTermTail(board)))
    if (auto at = meansAt(lineValues(line))) return int(*at);
  // Reached when no line is right. checkHalf calls this only after it has counted at least one.
  return 0;
}

}  // namespace

// Serves both as the stop condition of dmaRun and as checkHalf's count, so the run waits for
// exactly what the check will look for.
int dmaGoodRows(const Board &board) {
  int good = 0;
  for (const std::string &line : textLines(prTermTail(board))) good += goodRow(lineValues(line));
  return good;
}

namespace {

// The checks go from the coarse to the fine: the run itself, the array, the values in it, and last
// the transfer count. Right values alone are not enough, because MINC without CIRC fills the
// buffer correctly once and stops.
PrVerdict checkRingRun(PrCtx &ctx, std::shared_ptr<const DmaRun> &seen) {
  const auto r = dmaRun(ctx.code, 200, false, 0, true);
  // Handed out before the first return, so checkRing can speak of the waiting time for a failing
  // verdict as well.
  seen = r;
  if (r->run.failed()) return r->run.verdict();
  const auto buf = r->m ? r->m->globalArray() : std::nullopt;
  if (!buf) return {false, "В программе нет массива buf.", "The program has no buf array."};
  const std::vector<double> ref = prDmaRef();
  const int64_t L = int64_t(buf->size());
  const auto [misplaced, zeros] = misplacedIn(*buf);
  if (misplaced == 0) {
    const int64_t conv = conversions(r->run.board()), xfer = transfers(r->run.board());
    // The same test as in ringShown, which ended the run. If the two differed, a run could stop as
    // shown and still be judged a failure.
    if (xfer >= conv - 3 && xfer > 2 * L)
      return {true,
              "buf — тройки 0, 1, 17 на своих местах, DMA: " + ruCount(xfer, "передача", "передачи", "передач") +
                  " на " + ruCount(conv, "преобразование", "преобразования", "преобразований") + " — кольцо.",
              "buf holds triples 0, 1, 17 in place, DMA: " + enCount(xfer, "transfer", "transfers") + " for " +
                  enCount(conv, "conversion", "conversions") + " — a ring."};
    return {false,
            "Буфер заполнен верно, но DMA сделал " + ruCount(xfer, "передачу", "передачи", "передач") + " на " +
                ruCount(conv, "преобразование", "преобразования", "преобразований") +
                " — канал встал после первого прохода.",
            "The buffer is filled right, but DMA made " + enCount(xfer, "transfer", "transfers") + " for " +
                enCount(conv, "conversion", "conversions") + " — the channel stopped after the first pass."};
  }
  // The references rounded to whole codes and joined by commas, so the learner sees which triple
  // belongs in each round.
  std::string expected;
  for (double x : ref) expected += (expected.empty() ? "" : ", ") + num(std::llround(x));
  return {false,
          "В buf[" + num(L) + "] не на своих местах " + ruCount(misplaced, "значение", "значения", "значений") +
              (zeros > 0 ? ", нулей — " + num(zeros) : "") + ": ожидались тройки ≈ " + expected + ".",
          enCount(misplaced, "value", "values") + " of buf[" + num(L) + "] " + (misplaced == 1 ? "is" : "are") +
              " out of place" + (zeros > 0 ? ", " + enCount(zeros, "zero", "zeros") : "") + ": triples ≈ " + expected +
              " were expected."};
}

PrVerdict checkRing(PrCtx &ctx, const PrValues &) {
  std::shared_ptr<const DmaRun> r;
  PrVerdict v = checkRingRun(ctx, r);
  // The 200 is the minimum time given to dmaRun in checkRingRun; the two have to stay equal.
  return r ? waitedFor(std::move(v), r->run, 200) : v;
}

// The buffer DMA channel 1 writes, as the program names it: the global array CMAR points
// into and the elements of each half; "the DMA buffer" and no elements when no global holds it.
struct DmaHalves {
  // first and second carry their own leading comma, so they can be appended to a sentence and
  // leave no trace when empty.
  std::string nameRu = "буфера DMA", nameEn = "the DMA buffer", first, second;
};

DmaHalves dmaHalves(const DmaRun &r) {
  DmaHalves h;
  const auto *d = dynamic_cast<const sandbox::DmaPeriph *>(r.run.board().periph(sandbox::Periph::dma));
  if (!d || !r.m) return h;
  const sandbox::DmaChannel &c = d->channels[0];
  // The address splits as in the write hook of dmaRun: the array number above, the element index
  // below.
  const int64_t n = int64_t{c.cmar} / 65536, from = int64_t{c.cmar} % 65536, count = c.count;
  if (n < 1 || count < 2) return h;
  // A global array's slot holds its array number, so the name is found by comparing numbers. Slots
  // that are negative or past the end of globals are skipped before the read.
  for (const auto &[name, slot] : r.m->program.globalSlots)
    if (slot >= 0 && size_t(slot) < r.m->globals.size() && r.m->globals[size_t(slot)] == n) {
      const auto el = [&name](int64_t i) { return name + "[" + num(i) + "]"; };
      h.nameRu = h.nameEn = name;
      // For buf with CMAR at its start and 48 items this gives buf[0]…buf[23], and the next line
      // buf[24]…buf[47].
      h.first = ", " + el(from) + "…" + el(from + count / 2 - 1);
      h.second = ", " + el(from + count / 2) + "…" + el(from + count - 1);
      break;
    }
  return h;
}

// The rows the half task's run waits for: enough to tell the program's pace for the moved run.
constexpr int kHalfRows = 3;

// Looks for marks first, because a handler that sums the wrong half also prints wrong means, and
// the mark tells the cause. Then come one right line, the count of summed rounds, and last a run
// with a moving source, which a program printing fixed numbers would not follow.
PrVerdict checkHalf(PrCtx &ctx, const PrValues &) {
  const auto r = dmaRun(ctx.code, 300, true, kHalfRows);
  if (r->run.failed()) return r->run.verdict();
  const Board &b = r->run.board();
  bool marked = false;
  // A mean above 4095 comes from the marked half; a line with the right means may carry a larger count.
  for (const std::string &line : textLines(prTermTail(b))) {
    const std::vector<double> row = lineValues(line);
    if (!goodRow(row))
      for (double x : row) marked = marked || (x > 4095 && x <= kHalfMark);
  }
  if (marked) {
    const DmaHalves h = dmaHalves(*r);
    return {false,
            "В средних терминала есть числа больше 4095: обработчик сложил половину " + h.nameRu +
                ", которую DMA ещё пишет. По HT готова первая половина" + h.first + ", по TC — вторая" + h.second + ".",
            "The terminal means hold numbers above 4095: a handler summed the half of " + h.nameEn +
                " that DMA is still writing. On HT the first half is ready" + h.first + "; on TC the second" +
                h.second + "."};
  }
  // At least 1 past the next test, which the pace calculation below relies on.
  const int good = dmaGoodRows(b);
  // The statement sets no pace: one right line shows the handler works.
  if (good < 1)
    return {false,
            "За " + waitedTxt(r->run.endMs, true) + " прогона в терминале нет ни одной строки с верными средними (" +
                num(int64_t(textLines(prTermTail(b)).size())) + " строк всего): суммы не те или строки не доходят.",
            "In the " + waitedTxt(r->run.endMs, false) + " of the run no terminal line held the right means (" +
                enCount(int64_t(textLines(prTermTail(b)).size()), "line", "lines") +
                " in all): the sums are wrong or the lines do not get through."};
  int64_t summed = 0;
  // Both counters are added, so a batch that sits in rounds and has not reached total yet still
  // counts. A program without one of these globals gets 0 for it.
  if (r->m) summed = r->m->global("total").value_or(0) + r->m->global("rounds").value_or(0);
  const int64_t passes = conversions(b) / 3;
  // 16 rounds are one full buffer of 48, which allows for the halves in flight when the run ends.
  // A lost half is far outside: in 300 ms the sequence makes about 4760 rounds, and a program that
  // drops every other batch sums about 2380.
  if (std::llabs(summed - passes) <= 16) {
    // The means follow the source, down and back up by a step smaller than a row's
    // tolerance: channel 0's within a few means of one half (σ ≈ 2 LSB each), over lines
    // long enough after each move for a program that prints every 200 ms.
    // A slower printer gets five of its own lines after each move.
    const int five = int(std::ceil(5.0 * r->run.endMs / std::max(good, 1) / 10.0)) * 10;
    // At least 450 ms, longer for a slow printer, and never above runCap(5). A value coming back
    // is a failure to report; an empty one lets the task pass.
    if (auto v = adcFollows(ctx.code, 300, sandbox::AdcCfg{}, kAdcMovedV, channel0At(b), kDmaFollowTol,
                            std::min(std::max(450, five), runCap(5))))
      return *v;
    return {true, "Кругов сложено " + num(summed) + " из " + num(passes) + ": обе половины, каждая по разу.",
            num(summed) + " of " + enCount(passes, "round", "rounds") + " summed: both halves, each once."};
  }
  return {false,
          "Сложено кругов: " + num(summed) + ", а очередь прошла " + ruCount(passes, "раз", "раза", "раз") +
              " — часть буфера теряется.",
          "Rounds summed: " + num(summed) + ", while the sequence ran " + enCount(passes, "time", "times") +
              " — part of the buffer is lost."};
}

// Passes when both lines are on the glass and SCK has also rested high at some point. Without the
// second condition, deleting the sensor's mode switch would pass as a solution.
PrVerdict checkOlModeRun(PrCtx &ctx, std::shared_ptr<const PrRun> &seen) {
  // Until both lines show, for a program that waits first or talks to its sensor for a while.
  const auto run = oledRunUntil(ctx.code, 300, "modes", [](const sandbox::OledDevice &d) {
    // The texts and page numbers are the ones tested again below and named in the task statement,
    // so all three places change together.
    return d.visible() && oledGlassText(d, "MODE 0: OK", 0) && oledGlassText(d, "MODE 3: GARBAGE?", 3);
  });
  seen = run;
  if (run->failed()) return run->verdict();
  const auto *d = oledOf(run->board());
  if (!d) return modelFailedVerdict();
  // Tested before the lines, so a display that was never switched on is not reported as a mode
  // error.
  if (!d->visible()) return {false, "Стекло тёмное — инициализацию не трогайте.", "The glass is dark — leave the init alone."};
  const bool first = oledGlassText(*d, "MODE 0: OK", 0), second = oledGlassText(*d, "MODE 3: GARBAGE?", 3);
  if (first && second) {
    // Mode 3 idles SCK (PA5) high: without such a stretch the sensor's switch was dropped,
    // not undone. A clock pulse at 9 MHz or faster is high for 4 ticks at most.
    double longest = 0;
    if (const auto &cap = run->board().capture) {
      // Works on the recorded SCK edges of the whole run, since by its end a right program is back
      // in mode 0 and CR1 no longer shows the excursion.
      const Edges e = edges(*cap, 5, 0);
      for (double r : e.rises) {
        // The first fall strictly after the rise: for a rise at 100 and falls at 104 and 900 the
        // stretch is 4 ticks. A rise with no fall after it lasts until the end of the run.
        auto f = std::upper_bound(e.falls.begin(), e.falls.end(), r);
        longest = std::max(longest, (f == e.falls.end() ? double(run->board().time) : *f) - r);
      }
    }
    if (longest <= 4)
      return {false,
              "Обе строки на стекле, но SPI ни разу не переходил в режим 3 (SCK ни разу не стоял в 1): переключение для "
              "датчика должно остаться — после обмена с ним верните режим 0.",
              "Both lines are on the glass, but SPI never went to mode 3 (SCK never idled high): the switch for the "
              "sensor has to stay — go back to mode 0 after the exchange with it."};
    return {true, "Обе строки на стекле: SPI снова в режиме 0.", "Both lines are on the glass: SPI is back in mode 0."};
  }
  const uint32_t cr1 = spiCr1(run->board());
  // Bit 1 of CR1 is CPOL, the level SCK rests at: 0 in mode 0 and 1 in mode 3.
  const std::string idle = num((cr1 >> 1) & 1);
  const std::string hx = "0x" + base::hexDigits(cr1, true);
  // Three cases are left here, as both lines being present has returned already. Each gives the
  // start of a sentence, and the state of SPI1 is appended to it below.
  std::string ru, en;
  if (first) {
    ru = "Второй строки «MODE 3: GARBAGE?» на стекле нет";
    en = "The second line “MODE 3: GARBAGE?” is missing from the glass";
  } else if (second) {
    ru = "Первой строки «MODE 0: OK» на стекле нет";
    en = "The first line “MODE 0: OK” is missing from the glass";
  } else {
    ru = "Обеих строк на стекле нет — мусор затёр и первую";
    en = "Neither line is on the glass — the garbage overwrote the first one too";
  }
  return {false,
          ru + ". SCK в покое — " + idle + ", SPI1->CR1 = " + hx +
              "; контроллер дисплея этого стенда принимает только режим 0 (SCK в покое — 0), старшим битом вперёд.",
          en + ". SCK idles at " + idle + ", SPI1->CR1 = " + hx +
              "; this stand's display controller takes mode 0 only (SCK idling low), MSB first."};
}

PrVerdict checkOlMode(PrCtx &ctx, const PrValues &) {
  std::shared_ptr<const PrRun> run;
  PrVerdict v = checkOlModeRun(ctx, run);
  // The 300 repeats the minimum time passed to oledRunUntil, as the 200 does in checkRing.
  return run ? waitedFor(std::move(v), *run, 300) : v;
}

// Fills the fields that all three tasks share. The statement, hints, explanation, check and the
// source of the example are left for the caller to set.
PracticumTask modeTask(const char *id, Stand stand, const char *titleRu, const char *titleEn, const char *section) {
  PracticumTask t;
  t.id = id;
  t.stand = stand;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

void adcDefaults(PrCtx &ctx) {
  adcSet(ctx, [](sandbox::AdcCfg &c) { c.defaults(); });
}

}  // namespace

// Builds the two ADC tasks and the display task in the order they are returned. The ADC ones bring
// their own programs made from adc_scan_dma, while the display one points at an existing example.
std::vector<PracticumTask> dmaModeTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = modeTask("pr_adc_ring", Stand::adc, "АЦП + DMA: буфер по кругу", "ADC + DMA: a ring buffer", "14.6");
    // A callable rather than a ready example, so the program text is built when it is asked for
    // and not while the task list is put together. Both code fields take the same text, since its
    // marks carry the two languages.
    t.ownExample = std::make_shared<OwnExample>([] {
      return sandbox::SandboxExample{"pr_adc_ring", Stand::adc, "Практикум: буфер DMA по кругу",
                                     "Practicum: a DMA ring buffer", dmaRingFull(), dmaRingFull()};
    });
    t.statementRu = "АЦП проходит очередь каналов 0, 1, 17, а канал 1 DMA1 должен раскладывать результаты в buf[48] "
                    "тройками и в конце начинать сначала. Сейчас средние в терминале неверны и скоро пропадают. "
                    "Исправьте настройку DMA. Проверка читает массив buf и число передач.";
    t.statementEn = "The ADC runs a sequence of channels 0, 1, 17, DMA1 channel 1 has to lay the results out in buf[48] "
                    "as triples and start over at the end. Right now the terminal means are wrong and soon stop. Fix the "
                    "DMA setup. The check reads the buf array and the transfer count.";
    t.hints = {{"MINC увеличивает адрес памяти после каждой передачи; без него все 48 результатов ложатся в buf[0].",
                "MINC increments the memory address after every transfer; without it all 48 results land in buf[0]."},
               {"CIRC после последнего элемента снова загружает в CNDTR число 48, и запись идёт сначала; без него канал "
                "встаёт после одного прохода.",
                "CIRC reloads CNDTR with 48 after the last item so that writing starts over; without it the channel "
                "stops after one pass."}};
    // The numbers follow prDmaRef and the example's timing: 16 rounds of about 63 µs make the 1 ms
    // of one pass. Changing the inputs or the sampling time means changing this text.
    t.explanationRu = "С MINC и CIRC в buf[3k] лежит канал 0 (около 2047), в buf[3k + 1] — делитель 0,5 В (около 620), в "
                      "buf[3k + 2] — VREFINT (около 1489), 16 кругов, и CNDTR перезагружается сам после 48-й передачи. Без "
                      "MINC всё идёт в buf[0]; без CIRC канал делает 48 передач (около 1 мс) и встаёт, а АЦП работает "
                      "дальше. Порядок в буфере держится, только если его длина кратна длине очереди: 48 = 16 × 3.";
    t.explanationEn = "With MINC and CIRC, buf[3k] holds channel 0 (about 2047), buf[3k + 1] the 0.5 V divider (about 620) "
                      "and buf[3k + 2] VREFINT (about 1489), 16 rounds, and CNDTR reloads by itself after the 48th "
                      "transfer. Without MINC everything goes to buf[0]; without CIRC the channel does 48 transfers (about "
                      "1 ms) and stops while the ADC carries on. The order in the buffer holds only when its length is a "
                      "multiple of the sequence length, 48 = 16 × 3.";
    t.setup = adcDefaults;
    t.check = checkRing;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = modeTask("pr_adc_half", Stand::adc, "АЦП + DMA: половина буфера по HT",
                               "ADC + DMA: half a buffer on HT", "16б.2");
    t.ownExample = std::make_shared<OwnExample>([] {
      return sandbox::SandboxExample{"pr_adc_half", Stand::adc, "Практикум: половина буфера по HT",
                                     "Practicum: half a buffer on HT", dmaHalfFull(), dmaHalfFull()};
    });
    // The statement has to name total, because the check finds that counter by name and a renamed
    // one would read as 0.
    t.statementRu = "DMA пишет buf[48] по кругу, прерывание TC суммирует вторую половину. Терминал молчит. Исправьте "
                    "обработчик: первая половина — по HT, вторая — по TC, и каждый круг очереди попадает в сумму ровно "
                    "один раз. Проверка сравнивает total с числом преобразований.";
    t.statementEn = "DMA writes buf[48] as a ring, the TC interrupt sums the second half. The terminal is silent. Fix the "
                    "handler: the first half on HT, the second on TC, every round of the sequence lands in the sum "
                    "exactly once. The check compares total with the number of conversions.";
    t.hints = {{"HTIE в CCR включён, но HTIF никто не сбрасывает: прерывание входит снова и снова, и main() не достаётся "
                "ни такта.",
                "HTIE is enabled in CCR but nobody clears HTIF, so the interrupt fires again and again and main() never "
                "gets a cycle."},
               {"Добавьте ветку HTIF1: сбросьте флаг (DMA1->IFCR = DMA_IFCR_CHTIF1) и сложите первую половину "
                "add_half(0).",
                "Add an HTIF1 branch that clears the flag (DMA1->IFCR = DMA_IFCR_CHTIF1) and sums the first half with "
                "add_half(0)."}};
    // The 504 µs is half of buf: 24 conversions of 21 µs each, or 8 rounds of three. It is also
    // the deadline for the handler, since after it DMA starts to overwrite the half being summed.
    t.explanationRu = "Прерывание DMA ожидает, пока установлен разрешённый флаг, поэтому HTIF без CHTIF1 — это вечный вход "
                      "в обработчик. С веткой HT половины чередуются каждые 8 кругов, около 504 мкс: программа суммирует "
                      "одну половину, пока DMA заполняет другую. Если сбрасывать HTIF без суммирования, теряется каждая "
                      "вторая порция, и total выходит вдвое меньше числа кругов. Обработчик должен уложиться в половину "
                      "буфера — 504 мкс. Тем же кольцом HT/TC принимают данные UART.";
    t.explanationEn = "A DMA interrupt stays pending while an enabled flag is set, so HTIF without CHTIF1 means entering "
                      "the handler forever. With the HT branch the halves alternate every 8 rounds, about 504 µs, the "
                      "program summing one half while DMA fills the other. Clearing HTIF without summing loses every "
                      "other batch and total ends up half the number of rounds. The handler must finish within half a "
                      "buffer, 504 µs. The same HT/TC ring receives UART data.";
    t.setup = adcDefaults;
    t.check = checkHalf;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = modeTask("pr_ol_mode", Stand::oled, "Дисплей: вернуть режим SPI 0", "Display: back to SPI mode 0",
                               "18.2");
    // The starting program is the example as it stands, so this task needs neither ownExample nor
    // an ADC setup.
    t.exampleId = "ol_mode3";
    t.statementRu = "После обмена с датчиком в режиме 3 вторая строка «MODE 3: GARBAGE?» так и не появляется. Исправьте "
                    "код: на стекле должны быть обе строки — «MODE 0: OK» на странице 0 и вторая на странице 3, а "
                    "переключение в режим 3 для датчика остаётся.";
    t.statementEn = "After an exchange with a mode-3 sensor the second line “MODE 3: GARBAGE?” never appears. Fix the "
                    "code: the glass has to show both lines — “MODE 0: OK” on page 0 and the second one on page 3, while "
                    "the switch to mode 3 for the sensor stays.";
    t.hints = {{"Контроллер дисплея на этом стенде принимает только режим 0: он ждёт SCK в нуле при выборе CS. Режим 3 "
                "даёт те же 8 спадов и 8 подъёмов на байт и тоже читает по подъёму, но SCK в покое у него высокий — "
                "этот контроллер сбивается на бит, и каждый байт сдвигается на разряд.",
                "This stand's display controller takes mode 0 only: it expects SCK low when CS is asserted. Mode 3 "
                "makes the same 8 falls and 8 rises a byte and samples on the rise too, but SCK idles high — this "
                "controller counts one bit off, and every byte shifts by one bit."},
               {"После датчика дождитесь BSY = 0, снимите SPE, сбросьте CPOL и CPHA, снова поставьте SPE — всё до "
                "oled_text().",
                "After the sensor wait for BSY, clear SPE, clear CPOL and CPHA, set SPE, all before oled_text()."}};
    t.explanationRu = "Режим — свойство каждого устройства на шине, и переключают его перед обменом с другим ведомым, при "
                      "снятом SPE и после BSY = 0. Режимы 0 и 3 отличаются только уровнем SCK в покое и оба читают по "
                      "фронту — для 74HC595 этого хватает (он сдвигает по фронту SHCP, и в режиме 3 выходы те же). "
                      "Настоящий SSD1306 тоже читает оба режима, но контроллер этого стенда считает биты от низкого SCK "
                      "при выборе CS: с SCK, стоящим в покое в единице, счёт сбивается на бит. LSBFIRST тоже всё ломает: "
                      "дисплею нужен старший бит первым.";
    t.explanationEn = "The mode belongs to each device on the bus and is switched before talking to another slave, with "
                      "SPE off and after BSY = 0. Modes 0 and 3 differ only in the idle SCK level and both sample on the "
                      "rise, which is enough for a 74HC595 (it shifts on the SHCP rise, so its outputs are the same in "
                      "mode 3). A real SSD1306 reads both as well, but this stand's controller counts bits from SCK low "
                      "at CS: with SCK idling high the count is one bit off. LSBFIRST breaks it as well, since the "
                      "display wants the most significant bit first.";
    t.check = checkOlMode;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
