/*
 * Defines the I2C, OLED and ADC practicum tasks and judges the programs written for them.
 * lab3Tasks() builds a table whose entries carry a check; a check runs a program text on a
 * simulated board with its own copy of the bench settings, reads the bus frames, display memory,
 * conversion log or terminal text, and words a verdict in Russian and English. Runs are cached, so
 * a key has to name the settings, length and stop condition that shaped the run. Board time counts
 * ticks of 72 MHz. The ADC checks stretch runs for slow printers and, before passing a program,
 * move the source to see that its output follows.
 */
#include "practicum/lab3_tasks.h"
#include "practicum/parse.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_adc.h"
#include "board/periph_spi.h"
#include "board/periph_terminal.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "practicum/tpl.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/panels/lab3_panel.h"

namespace practicum {

using sandbox::AdcCfg;
using sandbox::Board;
using sandbox::I2cCfg;

namespace {

std::string num(int64_t v) { return base::itos(v); }

// Empty text stands for a board without a terminal, so callers can search the result without a
// null test.
std::string termText(const Board &b) {
  const sandbox::TerminalDevice *t = sandbox::terminalOf(b);
  return t ? t->text() : std::string();
}

// The cast gives null on a board without an I2C block, and callers test for that before use. The
// board is const while the returned pointer is not: run hooks rely on this to change settings and
// slave state.
sandbox::I2cPeriph *i2cOfBoard(const Board &b) { return dynamic_cast<sandbox::I2cPeriph *>(b.periph(sandbox::Periph::i2c)); }
sandbox::AdcPeriph *adcOfBoard(const Board &b) { return dynamic_cast<sandbox::AdcPeriph *>(b.periph(sandbox::Periph::adc)); }

constexpr double kLsbV = 3.3 / 4096;
// Sample times in ADC cycles, indexed by the SMP code. The converter is taken to run at 12 MHz, so
// index 4 means 41.5 / 12 ≈ 3.46 µs.
constexpr double kCycles[8] = {1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5};

}  // namespace

// ---------------------------------------------------------------------------
// I2C

std::string i2cKey(const I2cCfg &c) {
  // Names the same four fields that i2cOf copies. The two must stay in step: a setting that is
  // copied but left out of the key would make the cache return a run made on a different bench.
  return base::itos(c.pullIdx) + " " + base::itos(c.capIdx) + " " + (c.stuck ? "true" : "false") + " " +
         base::shortest(c.tempC);
}

// Copies the four bench settings and leaves the rest of I2cCfg as newly constructed. The EEPROM
// image is among the rest, so a run starts with a fresh memory whatever earlier programs wrote on
// the live bench.
std::shared_ptr<I2cCfg> i2cOf(const I2cCfg &c) {
  auto o = std::make_shared<I2cCfg>();
  o->pullIdx = c.pullIdx;
  o->capIdx = c.capIdx;
  o->stuck = c.stuck;
  o->tempC = c.tempC;
  return o;
}

namespace {

// A run in stepMs steps on a board lent its own copy of the bench settings, then reset.
RunOpts lentOpts(int stepMs, std::function<void(Board &)> lend) {
  RunOpts o;
  o.stepMs = stepMs;
  // The settings are lent before the reset, so the board starts its run with them in place. In the
  // other order the reset would still see the settings the board had before.
  o.init = [lend = std::move(lend)](Board &b) {
    lend(b);
    b.reset();
  };
  return o;
}

// A run on the i2c stand with the bench set to cfg, in 5 ms steps.
RunOpts i2cOpts(const I2cCfg &cfg) {
  // The copy is made here, before the run, and shared between the hook and the board. What a run
  // changes in it, such as bytes written to the EEPROM image, does not reach the caller's cfg.
  return lentOpts(5, [own = i2cOf(cfg)](Board &b) {
    if (auto *p = i2cOfBoard(b)) p->i2cCfg = own;
  });
}

}  // namespace

// Explains a long wait, and only after a failure: the verdict is returned unchanged when it
// passed, when the program ended or failed by itself, or when the run stopped no later than
// baseMs. With baseMs = 60, a failed verdict from a run of 60 ms stays as it is, while one that
// went on to 3000 ms gets the extra sentence.
PrVerdict waitedFor(PrVerdict v, const PrRun &run, int baseMs) {
  if (v.ok || run.ended || run.failed() || run.endMs <= baseMs) return v;
  v.ru += " Прогон длился " + waitedTxt(run.endMs, true) + " — столько ждут программу, которая начинает не сразу.";
  v.en += " The run lasted " + waitedTxt(run.endMs, false) + ", as long as a program that starts late is waited for.";
  return v;
}

// The key holds the stand, the length, the bench settings and the program text. A check can
// therefore ask for the same run again instead of passing the result around, and pays for it once
// while it stays cached.
std::shared_ptr<const PrRun> i2cRun(const std::string &code, int ms, const I2cCfg &cfg) {
  return cached<PrRun>(runKey({"i2c", base::itos(ms), i2cKey(cfg)}, code), [&] {
    return prRun(Stand::i2c, code, ms, i2cOpts(cfg));
  });
}

namespace {

// ms at least, then until `done` (the judgement has what it needs), at most as long as a
// program that waits first needs.
void untilAfter(RunOpts &o, int ms, std::function<bool(Board &)> done) {
  // The time test stands first, so done, which may decode the whole bus, is not evaluated during
  // the first ms milliseconds. It also guarantees the judgement a run of at least that length.
  o.done = [ms, done = std::move(done)](Board &b) { return b.time >= int64_t(ms) * sandbox::kTicksPerMs && done(b); };
}

// readings: how many of the program's own readings the judgement needs (a first within a few
// seconds, then one every 2 s).
std::shared_ptr<const PrRun> i2cRunUntil(const std::string &code, int ms, const I2cCfg &cfg, const std::string &key,
                                         std::function<bool(Board &)> done, int readings = 1) {
  // A std::function cannot be compared, so key names the stop condition in words. Two different
  // conditions under the same name, length and settings would share one cached run. readings
  // belongs to the key as well, since it sets how long the run may wait.
  return cached<PrRun>(runKey({"i2c", base::itos(ms), i2cKey(cfg), "until " + key, base::itos(readings)}, code), [&] {
    RunOpts o = i2cOpts(cfg);
    untilAfter(o, ms, done);
    // The extra time is an upper limit. A program that meets the condition early ends its run at
    // about ms, and one that never meets it is stopped at ms + runCap(readings) and judged on what
    // it did until then.
    return prRun(Stand::i2c, code, ms + runCap(readings), o);
  });
}

}  // namespace

// A run that keeps every byte the terminal receives (the terminal itself drops its oldest), until
// done holds on the board and that text.
struct I2cLog {
  PrRun run;
  // Can be longer than the terminal's own text once the terminal has begun to drop bytes.
  std::string text;
};
std::shared_ptr<const I2cLog> i2cLogUntil(const std::string &code, int ms, const I2cCfg &cfg, const std::string &key,
                                          std::function<bool(Board &, const std::string &)> done, int readings) {
  // The hooks below hold log by reference, so they are valid only while prRun is running inside
  // this function. The finished log is returned by value into the cache.
  return cached<I2cLog>(runKey({"i2c-log", base::itos(ms), i2cKey(cfg), "until " + key, base::itos(readings)}, code), [&] {
    I2cLog log;
    RunOpts o = i2cOpts(cfg);
    // Last value of the terminal's rev that was handled. rev is used as a running count of
    // received bytes, so the difference from this value tells how many bytes are new.
    auto seen = std::make_shared<int64_t>(0);
    const auto take = [&log, seen](Board &b) {
      const sandbox::TerminalDevice *t = sandbox::terminalOf(b);
      if (!t || t->rev == *seen) return;
      // Limited by what the terminal still holds. If rev went from 100 to 120, the last 20 bytes
      // are new; if more bytes arrived in one step than the terminal keeps, only the kept ones can
      // be taken.
      const size_t fresh = size_t(std::min<int64_t>(t->rev - *seen, int64_t(t->received.size())));
      *seen = t->rev;
      const std::vector<sandbox::RxByte> tail(t->received.end() - std::ptrdiff_t(fresh), t->received.end());
      log.text += sandbox::bytesToText(tail);
    };
    o.onStep = take;
    // Looks at the collected text and not at the terminal, so a word that scrolled out of the
    // terminal still counts. As in untilAfter, the time test comes first.
    o.done = [&log, ms, done](Board &b) { return b.time >= int64_t(ms) * sandbox::kTicksPerMs && done(b, log.text); };
    log.run = prRun(Stand::i2c, code, ms + runCap(readings), o);
    return log;
  });
}

// Changes the live bench, not a copy, so the learner sees the result on the panel. The stuck flag
// is set after defaults(), which would otherwise overwrite it, and the reset comes last so that
// the block starts over with both. Without a board or an I2C block nothing happens.
void i2cDefaults(PrCtx &ctx, bool stuck) {
  if (!ctx.board) return;
  auto *p = i2cOfBoard(*ctx.board);
  if (!p) return;
  p->i2cCfg->defaults();
  p->i2cCfg->stuck = stuck;
  p->reset();
}

// Decodes the bus from tick 0 to the present and returns the labels in bus order. The checks
// compare whole labels: a register read looks like “0x48 W A”, “0F A”, “0x48 R A”, “5A N”, where
// the last letter is A for an acknowledge and N for none.
std::vector<std::string> i2cFrames(const Board &board) {
  std::vector<std::string> out;
  const auto *p = i2cOfBoard(board);
  if (!p) return out;
  for (const sandbox::I2cFrame &f : p->decode(0, static_cast<double>(board.time))) out.push_back(f.label);
  return out;
}

// Returns the byte that follows the first acknowledged read address of sensor 0x48. From “0x48 R
// A”, “5A N” it takes the part before the space, “5A”, and returns 90. Later reads are not looked
// at, even when the first one has no byte after it.
std::optional<int> i2cFirstRead(const std::vector<std::string> &frames) {
  auto it = std::find(frames.begin(), frames.end(), "0x48 R A");
  // The address may be the last frame decoded so far, when the run stops or is sampled in the
  // middle of a read. That counts as no byte yet.
  if (it == frames.end() || it + 1 == frames.end()) return std::nullopt;
  const std::string &next = *(it + 1);
  const std::string piece = next.substr(0, next.find(' '));
  // One or two hex digits make a data byte; a STOP or START label, or another address, is longer
  // or holds other characters and gives no value. The test also means that stoi below always gets
  // digits it can convert.
  if (piece.empty() || piece.size() > 2 || piece.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
    return std::nullopt;
  return std::stoi(piece, nullptr, 16);
}

// Formats a temperature the way the checks expect print_temp() to print it, so it can be searched
// for in the terminal. It works in integers, as sixteenths of a degree and then as tenths cut
// down.
std::string i2cTempText(double t) {
  // For 24.5 °C the raw value is 392, and 392 · 10 / 16 = 245 prints as T=24.5 C. For 16.0625 °C
  // it is 257, and 2570 / 16 is cut down to 160, printed as T=16.0 C. The mask keeps 12 bits.
  const int64_t raw = std::llround(t * 16) & 0xFFF;
  const int64_t t10 = raw * 10 / 16;
  return "T=" + num(t10 / 10) + "." + num(t10 % 10) + " C";
}

// Measures the real SCL rate from the spacing of rising crossings over the whole run, so the time
// the line needs to rise is included. It returns 0 when there is no I2C block or too little
// clocking to measure, and callers treat 0 as a bus without a clock.
double i2cSclHz(const Board &board) {
  const auto *p = i2cOfBoard(board);
  if (!p) return 0;
  std::vector<double> rises;
  for (const auto &[t, up] : p->scl.crossings(0, static_cast<double>(board.time)))
    if (up) rises.push_back(t);
  // Ten rises give nine periods, the least from which a median is taken here.
  if (rises.size() < 10) return 0;
  std::vector<double> per;
  for (size_t i = 1; i < rises.size(); ++i) per.push_back(rises[i] - rises[i - 1]);
  std::vector<double> sorted = per;
  std::sort(sorted.begin(), sorted.end());
  // The median stands for a normal clock period, because the long gaps between transactions are
  // few among the clocks. A plain average would be pulled up by those gaps and report too low a
  // rate.
  const double m = sorted[sorted.size() / 2];
  double sum = 0;
  int k = 0;
  // Averages the periods within 20 % of the median. With a median of 200 ticks, periods from just
  // above 160 to just below 240 are used, and a pause of thousands of ticks between two reads is
  // left out.
  for (double x : per)
    if (x > 0.8 * m && x < 1.2 * m) sum += x, ++k;
  if (k == 0 || sum <= 0) return 0;
  // Crossing times are in 72 MHz ticks: an average period of 200 ticks gives 360 kHz, and 180
  // ticks give 400 kHz.
  return 72'000'000.0 / (sum / k);
}

// ---------------------------------------------------------------------------
// OLED

std::shared_ptr<const PrRun> oledRun(const std::string &code, int ms) { return oledRunUntil(code, ms, "", {}); }

// With a predicate the run lasts at least ms and then goes on until the display satisfies it or
// the limit is reached; with an empty predicate it lasts exactly the ms asked for. key names the
// predicate for the cache, so a changed predicate needs a changed key.
std::shared_ptr<const PrRun> oledRunUntil(const std::string &code, int ms, const std::string &key,
                                          std::function<bool(const sandbox::OledDevice &)> shows) {
  return cached<PrRun>(runKey({"oled", base::itos(ms), shows ? "until " + key : ""}, code), [&] {
    RunOpts o;
    o.stepMs = 10;
    // The fixed-length form used by oledRun. An empty std::function must not reach the stop hook,
    // where calling it would throw.
    if (!shows) return prRun(Stand::oled, code, ms, o);
    o.done = [ms, shows](Board &b) {
      const auto *d = oledOf(b);
      // The display pointer is tested before the predicate is called with it, so a board without a
      // display simply runs to the limit.
      return b.time >= int64_t(ms) * sandbox::kTicksPerMs && d && shows(*d);
    };
    return prRun(Stand::oled, code, ms + runCap(1), o);
  });
}

// Null when the board has no display. The pointer belongs to the board, so it is valid only as
// long as the run that owns that board is held.
const sandbox::OledDevice *oledOf(const Board &board) {
  return dynamic_cast<const sandbox::OledDevice *>(board.periph(sandbox::Periph::oled));
}

namespace {

// One column of a character cell six dots wide: columns 0 to 4 come from the glyph and column 5 is
// the blank gap. The cast to unsigned char keeps codes above 127 from becoming a negative index.
uint8_t textColumn(std::string_view text, size_t i, int j) {
  if (j >= 5) return 0;
  return sandbox::glyph(static_cast<unsigned char>(text[i]))[static_cast<size_t>(j)];
}

}  // namespace

// Compares the lit dots of the glass, so it depends on what a viewer would see and not just on the
// memory. Dark dots must match too: a stray lit dot inside the text's cells makes it fail. The
// text starts at column 0 of the page.
bool oledGlassText(const sandbox::OledDevice &d, std::string_view text, int page) {
  // At six columns a character, 21 characters take 126 columns and fit, while 22 would need 132.
  // Pages run from 0 to 7, eight dot rows each.
  if (text.size() * 6 > 128 || page < 0 || page > 7) return false;
  for (size_t i = 0; i < text.size(); ++i)
    for (int j = 0; j < 6; ++j) {
      const uint8_t b = textColumn(text, i, j);
      // Bit 0 of a column byte is the top dot of its page, so bit k is compared with row 8 · page
      // + k. On page 6, bits 0 to 7 are rows 48 to 55.
      for (int k = 0; k < 8; ++k)
        if (d.glassPixel(int(6 * i) + j, 8 * page + k) != bool((b >> k) & 1)) return false;
    }
  return true;
}

namespace {

// Whether the frame memory holds text from that column of that page.
bool oledRamHas(const sandbox::OledDevice &d, std::string_view kText, int col, int page) {
  if (page < 0 || page > 7 || col < 0) return false;
  // Goes through the same six-column cells as oledGlassText, but over memory bytes and from any
  // start column. The blank sixth column has to be zero as well.
  for (size_t i = 0; i < kText.size(); ++i)
    for (int j = 0; j < 6; ++j) {
      const int x = col + int(6 * i) + j;
      // Text that would run past the right edge counts as absent and does not continue on the next
      // page. “STM32 LAB” takes 54 columns, so column 74 is the last start that fits.
      if (x > 127) return false;
      // The frame memory is laid out page after page, 128 bytes each: page 6, column 30 is byte 6
      // · 128 + 30 = 798.
      if (d.ram[size_t(page * 128 + x)] != textColumn(kText, i, j)) return false;
    }
  return true;
}

}  // namespace

// The string the text task asks for is fixed here, so the stop condition, the pass test and the
// search for a misplaced line all look for the same thing.
bool oledRamText(const sandbox::OledDevice &d, int col, int page) { return oledRamHas(d, "STM32 LAB", col, page); }

// Counts bytes that are not zero, whatever their pattern. A full count is 8 pages · 128 columns =
// 1024, which a checkerboard reaches because each of its bytes has some dots lit.
int oledLitBytes(const sandbox::OledDevice &d) {
  return int(std::count_if(d.ram.begin(), d.ram.end(), [](uint8_t b) { return b != 0; }));
}

// ---------------------------------------------------------------------------
// ADC

namespace {

// The sample-time task's source starts at 2.5 V: it moves down to a level between round codes.
constexpr double kAdcSmpMovedV = 1.87;

}  // namespace

namespace {

// Writes the position and sign of each planted pair, such as “ 20+ 32+ 44+ 56- 68- 80-”. An empty
// list adds nothing, so benches without planted spikes keep a short key.
std::string plantedKey(const AdcCfg &c) {
  std::string k;
  for (const sandbox::AdcSpikePair &p : c.planted) k += " " + num(p.at) + (p.up ? "+" : "-");
  return k;
}

}  // namespace

// The text identity of an ADC bench for the cache. adcOf copies the whole struct, so a field that
// influences a run has to appear here too; otherwise two different benches would share one run.
std::string adcKey(const AdcCfg &c) {
  const char *src = c.source == sandbox::AdcSrc::dc ? "dc" : c.source == sandbox::AdcSrc::sine ? "sine" : "square";
  return std::string(src) + " " + base::shortest(c.vin) + " " + base::shortest(c.amp) + " " + num(c.freq) + " " +
         num(c.noise) + " " + num(c.hum) + " " + num(c.enob) + " " + num(c.rs) + " " + (c.spikes ? "true" : "false") + plantedKey(c);
}

// A full copy, planted spikes included, which a run may change, for example by moving the source,
// without touching the original.
std::shared_ptr<AdcCfg> adcOf(const AdcCfg &c) { return std::make_shared<AdcCfg>(c); }

namespace {

// A run on the adc stand with the bench set to cfg, in 10 ms steps.
RunOpts adcOpts(const AdcCfg &cfg) {
  // The board gets the copy through its shared adcCfg pointer, so hooks that change b.adcCfg
  // during the run change this copy.
  return lentOpts(10, [own = adcOf(cfg)](Board &b) { b.adcCfg = own; });
}

}  // namespace

// Used both to judge a program and, at several lengths, to learn how fast it prints. Since the
// pace search ends with the length it has just tried, the check that follows finds its run in the
// cache.
std::shared_ptr<const PrRun> adcRun(const std::string &code, int ms, const AdcCfg &cfg) {
  return cached<PrRun>(runKey({"adc", base::itos(ms), adcKey(cfg)}, code),
                       [&] { return prRun(Stand::adc, code, ms, adcOpts(cfg)); });
}

namespace {

// adcOpts that also keep every byte the terminal receives in log.text: it keeps only its last ones.
RunOpts adcLogOpts(const AdcCfg &cfg, AdcLog &log) {
  RunOpts o = adcOpts(cfg);
  // seen lives inside the hook, which is why the lambda is mutable. log is held by reference and
  // has to outlive the run.
  o.onStep = [&log, seen = int64_t(0)](Board &b) mutable {
    const sandbox::TerminalDevice *t = sandbox::terminalOf(b);
    if (!t) return;
    // The new bytes are the last rev − seen ones, at most as many as the terminal still holds. A
    // step in which more arrives than that loses the oldest of them.
    const size_t fresh = size_t(std::min<int64_t>(t->rev - seen, int64_t(t->received.size())));
    seen = t->rev;
    if (fresh == 0) return;
    const std::vector<sandbox::RxByte> tail(t->received.end() - std::ptrdiff_t(fresh), t->received.end());
    log.text += sandbox::bytesToText(tail);
  };
  return o;
}

}  // namespace

// For checks that need the whole output, such as the search for the worst deviation, where a line
// that has scrolled away may be the one that matters. It has its own key prefix because it stores
// a different type from adcRun.
std::shared_ptr<const AdcLog> adcLogRun(const std::string &code, int ms, const AdcCfg &cfg) {
  return cached<AdcLog>(runKey({"adc-log", base::itos(ms), adcKey(cfg)}, code), [&] {
    AdcLog log;
    log.run = prRun(Stand::adc, code, ms, adcLogOpts(cfg, log));
    return log;
  });
}

// Runs the program while the source changes twice: to vin at about half of ms, then up by backV
// after a further wait. The text lengths at both moments are kept as mark and markBack, which
// later split the output into lines printed before and after each move. A negative afterMs means
// the second half of ms.
std::shared_ptr<const AdcLog> adcMoveRun(const std::string &code, int ms, const AdcCfg &cfg, double vin, int afterMs,
                                         double backV) {
  // The division by 20 and the product by 10 halve ms and round down to the 10 ms step of the run:
  // 800 gives 400, and 75 gives 30. With ms = 800 and afterMs = 400 the moves come at 400 and 800
  // ms and the run ends at 1200 ms.
  const int at = ms / 20 * 10, after = afterMs < 0 ? ms - at : afterMs;
  return cached<AdcLog>(runKey({"adc-move2", base::itos(ms), base::shortest(vin), adcKey(cfg),
                                afterMs < 0 ? "" : "after " + base::itos(afterMs), "back " + base::shortest(backV)},
                               code),
                        [&] {
    AdcLog log;
    RunOpts o = adcLogOpts(cfg, log);
    o.atMs = at;
    o.at = [&log, vin](Board &b) {
      // The mark is taken together with the change of level, so text up to it was printed under
      // the old level.
      log.mark = log.text.size();
      if (b.adcCfg) b.adcCfg->vin = vin;
    };
    o.later.push_back({at + after, [&log, vin, backV](Board &b) {
                         log.markBack = log.text.size();
                         // backV is added to vin, the level after the first move, and not to the
                         // level the run began with.
                         if (b.adcCfg) b.adcCfg->vin = vin + backV;
                       }});
    // Gives the program the same time after each of the two moves.
    log.run = prRun(Stand::adc, code, at + 2 * after, o);
    return log;
  });
}

namespace {

// Where the lines that began after a move start: the line in progress belongs to the level before it.
std::optional<size_t> linesAfter(const std::string &text, size_t mark) {
  // Nothing was printed before the move, so the first line already belongs to the new level. It
  // also keeps mark − 1 below from going under zero.
  if (mark == 0) return size_t(0);
  // The search begins one character before the mark, so a line that ended exactly there is not
  // skipped. With the text “2047\n2048\n1023\n” a mark of 5 gives 5, and a mark of 7, inside the
  // second line, gives 10. No line break after the mark means that no new line has begun.
  const size_t nl = text.find('\n', mark - 1);
  if (nl == std::string::npos) return std::nullopt;
  return nl + 1;
}

}  // namespace

// Returns column k of the lines printed after the first move, or after the second one when back is
// true. Just the later half is returned, which gives a filter time to settle. No value means that
// no usable line followed the move.
std::optional<std::vector<double>> adcAfterMove(const AdcLog &log, int k, bool back) {
  const auto from = linesAfter(log.text, back ? log.markBack : log.mark);
  if (!from) return std::nullopt;
  size_t to = log.text.size();
  // For the first move the range ends where the lines of the second move begin. The line in
  // progress at the second move still falls into the first range, by the same rule linesAfter
  // applies at the start.
  if (!back) to = linesAfter(log.text, log.markBack).value_or(log.text.size());
  const auto rows = valueRows(std::string_view(log.text).substr(*from, to - *from), size_t(k) + 1);
  if (rows.empty()) return std::nullopt;
  // The later half, and never nothing: a single line after the move is judged itself.
  std::vector<double> out;
  // Seven rows give the last three, two give the last one, and a single row is kept because of the
  // minimum of one.
  for (size_t i = rows.size() - std::max<size_t>(rows.size() / 2, 1); i < rows.size(); ++i)
    if (int(rows[i].size()) > k) out.push_back(rows[i][size_t(k)]);
  return out;
}

// Applies a change to the live bench and then resets the ADC so that it starts over under the new
// settings. It does nothing on a board without ADC settings, and a board without the ADC block
// still gets the change.
void adcSet(PrCtx &ctx, const std::function<void(AdcCfg &)> &change) {
  if (!ctx.board || !ctx.board->adcCfg) return;
  change(*ctx.board->adcCfg);
  if (auto *a = ctx.board->periph(sandbox::Periph::adc)) a->reset();
}

// The bench of the hum task, used both by its setup on the live board and by its check. It starts
// from defaults(), so panel changes made before do not leak in, and returns its argument so that a
// caller can go on to adjust a field.
AdcCfg &adcHumCfg(AdcCfg &c) {
  c.defaults();
  c.noise = 1;
  c.hum = 3;
  return c;
}

// The bench that the median task shows on the live board. Its check uses it for the moved run and,
// with planted pairs added, for the main run.
AdcCfg &adcSpikeCfg(AdcCfg &c) {
  c.defaults();
  c.noise = 1;
  c.spikes = true;
  return c;
}

// Adds pairs at 20, 32 and 44 going up and at 56, 68 and 80 going down. Modulo 5 these are 0, 2, 4
// and 1, 3, 0, so for each sign a program that works in groups of five meets the pairs at three
// different places in its groups, whichever conversion it starts on.
AdcCfg &adcMedianCfg(AdcCfg &c) {
  adcSpikeCfg(c);
  // Three pairs of each sign 12 conversions apart: the first spikes fall on every other residue
  // mod 5, and a pair lies in a window of five when it starts on the first spike or just before.
  for (int i = 0; i < 6; ++i) c.planted.push_back({20 + 12 * i, i < 3});
  return c;
}

// Noise is switched off, so what separates the printed mean from the ideal code is the charging of
// the capacitor. The ideal code for 2.5 V is 2.5 / kLsbV − 0.5 = 3102.53, the number checkAdcSmp
// compares with.
AdcCfg &adcSmpCfg(AdcCfg &c) {
  c.defaults();
  c.vin = 2.5;
  c.noise = 0;
  c.rs = 2;
  return c;
}

// Returns the terminal text with a possibly cut first line removed, because half of a number reads
// as a different number: “2047” without its first digit would count as 47. Without a terminal the
// result is empty.
std::string prTermTail(const Board &board) {
  const sandbox::TerminalDevice *t = sandbox::terminalOf(board);
  if (!t) return {};
  std::string s = t->text();
  // Once the terminal has dropped its oldest bytes it holds more than this; its first
  // line may then be the end of a cut one.
  if (t->received.size() > sandbox::TerminalDevice::kKeep - sandbox::TerminalDevice::kTrim) {
    // If there is no line break at all, the whole text may be the end of one cut line, and
    // everything is dropped.
    const size_t nl = s.find('\n');
    s.erase(0, nl == std::string::npos ? s.size() : nl + 1);
  }
  return s;
}

// Reads the numbers of one line and describes its form, so that lines of the same kind can be
// grouped. A line made only of numbers and separators has the form “#” and their count; in any
// other line the numbers are replaced by a mark and the words around them are kept. form may be
// null.
std::vector<double> lineValues(std::string_view line, std::string *form) {
  std::vector<double> bare;
  // Stays true while each word so far is exactly one number. The first word that is not ends the
  // loop, bare is discarded and the whole line is read again below.
  bool plain = true;
  const auto sep = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == ',' || c == ';'; };
  for (size_t i = 0; i < line.size() && plain;) {
    while (i < line.size() && sep(line[i])) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && !sep(line[j])) ++j;
    const auto ns = numbersIn(line.substr(i, j - i));
    // The single number has to start at the word's first character and cover it to the end, so
    // “2047” passes while “x=2047” and “2047V” do not.
    plain = ns.size() == 1 && ns[0].at == 0 && ns[0].len == j - i;
    if (plain) bare.push_back(ns[0].v);
    i = j;
  }
  if (plain) {
    // “2047, 2051” gives the form “#2” whichever of the separators is used. An empty line gives
    // “#0” and no values.
    if (form) *form = "#" + std::to_string(bare.size());
    return bare;
  }
  std::vector<double> out;
  std::string f;
  size_t from = 0;
  // Takes the numbers out of a line with words in it: “raw 2047 avg 2051” gives 2047 and 2051, and
  // its form is the same text with both numbers replaced by marks.
  for (const OutNum &n : numbersIn(line)) {
    out.push_back(n.v);
    // A level printed in volts or millivolts is the code of that level.
    size_t u = n.at + n.len;
    while (u < line.size() && line[u] == ' ') ++u;
    for (const auto &[unit, volts] : {std::pair<std::string_view, double>{"mV", 1e-3}, {"мВ", 1e-3}, {"V", 1}, {"В", 1}}) {
      const size_t e = u + unit.size();
      // The unit may follow the number directly or after spaces. A match counts only when the unit
      // ends there, which the next test looks at.
      if (line.compare(u, unit.size(), unit) != 0) continue;
      // Rejects a longer word that merely begins with the unit's letter. Bytes from 0x80 up belong
      // to multi-byte UTF-8 characters, so a Cyrillic word starting with “В” is not taken for
      // volts.
      if (e < line.size() && (std::isalnum(static_cast<unsigned char>(line[e])) || static_cast<unsigned char>(line[e]) >= 0x80))
        continue;
      // Turns the level into its code: “1.65 V” and “1650 mV” both become 1.65 / kLsbV − 0.5 =
      // 2047.5. The checks can then compare volts and codes with the same limits.
      out.back() = n.v * volts / kLsbV - 0.5;
      break;
    }
    // Adds the text between the previous number and this one, then a mark instead of the number.
    // The unit stays in the form, so lines in volts and lines in codes are of different kinds.
    f.append(line.substr(from, n.at - from));
    f += '\x01';
    from = n.at + n.len;
  }
  f.append(line.substr(from));
  while (!f.empty() && (f.back() == ' ' || f.back() == '\r' || f.back() == '\t')) f.pop_back();
  // A hex word ("raw 0x7FF") varies from line to line as a number does: the form leaves it out.
  for (size_t i = f.find("0x"); i != std::string::npos; i = f.find("0x", i + 1)) {
    size_t j = i + 2;
    while (j < f.size() && std::isxdigit(static_cast<unsigned char>(f[j]))) ++j;
    // At least one hex digit is required, so a bare “0x” stays as text. The word shrinks to one
    // mark, and the search goes on from the character after it.
    if (j > i + 2) f.replace(i, j - i, "\x02");
  }
  if (form) *form = f;
  return out;
}

// Picks the table out of terminal text: lines with enough numbers are grouped by the form
// lineValues gives them, and the rows of the commonest form are returned in order. A heading such
// as “K = 8” printed once is dropped beside a hundred plain lines. No usable line gives an empty
// result.
std::vector<std::vector<double>> valueRows(std::string_view text, size_t minValues) {
  std::vector<std::vector<double>> rows;
  std::vector<std::string> forms;
  for (const std::string &line : textLines(text)) {
    std::string form;
    std::vector<double> v = lineValues(line, &form);
    // A line needs at least one number even when minValues is 0. Lines dropped here do not vote
    // for a form, so frequent short messages cannot outvote the table.
    if (v.size() < std::max<size_t>(minValues, 1)) continue;
    rows.push_back(std::move(v));
    forms.push_back(std::move(form));
  }
  // The form most rows have; of forms as common, the first seen.
  std::vector<std::pair<std::string, size_t>> counts;
  // rows and forms grow together, so index i means the same line in both.
  for (const std::string &f : forms) {
    auto it = std::find_if(counts.begin(), counts.end(), [&](const auto &c) { return c.first == f; });
    if (it == counts.end()) counts.push_back({f, 1});
    else ++it->second;
    if (counts.size() > 64) break;  // a program whose every line differs: the first forms decide
  }
  if (counts.empty()) return {};
  // max_element returns the first of equal maxima, and counts is in order of appearance, which
  // gives the earlier form the preference. The reference stays valid because counts is not changed
  // any more.
  const std::string &common =
      std::max_element(counts.begin(), counts.end(), [](const auto &a, const auto &b) { return a.second < b.second; })->first;
  std::vector<std::vector<double>> out;
  for (size_t i = 0; i < rows.size(); ++i)
    if (forms[i] == common) out.push_back(std::move(rows[i]));
  return out;
}

// k counts from zero, so column 2 of a statement is k = 1. Rows too short for that column are
// filtered out by valueRows, which makes row[k] valid. It reads what the terminal still holds, not
// the full output.
std::vector<double> adcColumn(const Board &board, int k) {
  std::vector<double> out;
  for (const auto &row : valueRows(prTermTail(board), size_t(k) + 1)) out.push_back(row[size_t(k)]);
  return out;
}

// Splits the conversion log into groups separated by more than gapS seconds and gives the size and
// duration of each. For gapS = 0.001 the limit is 72,000 ticks. Conversions of all channels are
// counted together.
std::vector<AdcBurst> adcBursts(const Board &board, double gapS) {
  std::vector<AdcBurst> out;
  const auto *a = adcOfBoard(board);
  if (!a || a->log.empty()) return out;
  const double gap = gapS * 72'000'000.0;
  int64_t first = a->log.front().tick, last = first;
  int count = 1;
  for (size_t i = 1; i < a->log.size(); ++i) {
    const int64_t t = a->log[i].tick;
    // A group is stored when the gap after it is found, so the last group, which may still be
    // going on at the end of the run, is left out. A log without a long gap gives an empty result.
    // count starts at 0 here because the current conversion is added below.
    if (double(t - last) > gap) {
      out.push_back({count, double(last - first) / 72'000'000.0});
      first = t;
      count = 0;
    }
    last = t;
    ++count;
  }
  // Drops the first group when at least two others remain.
  if (out.size() >= 3) out.erase(out.begin());
  return out;
}

// Finds the shortest sample time that leaves an error within 2 LSB when the capacitor starts 2 V
// away from the source, as it does between 0.5 V and 2.5 V. The time constant is 48 kΩ · 8 pF =
// 0.384 µs.
int prAdcSmpMin() {
  for (int i = 0; i < 8; ++i) {
    // For index 3, 2.375 µs is 6.18 time constants and leaves about 5.1 LSB; for index 4, 3.46 µs
    // is 9.0 of them and leaves about 0.3 LSB. The function therefore returns 4.
    const double e = 2 * std::exp(-(kCycles[i] / 12'000'000.0) / 3.84e-7) / kLsbV;
    if (std::fabs(e) <= 2) return i;
  }
  return 7;
}

// Two decimals below 10 and none from 10 on, judged by the absolute value, so small errors stay
// readable while large ones do not show digits that mean nothing.
std::string lsb(bool ru, double v) { return sandbox_lab3::num(std::fabs(v) < 10 ? 2 : 0, ru, v); }

// Returns the commonest value, and of equally common ones the one that appears first, because a
// later value has to be strictly more frequent. An empty list gives 0. The whole list is counted
// again for each element, so the cost grows with the square of its length.
int mode(const std::vector<int> &v) {
  int best = 0, bestN = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    const int c = int(std::count(v.begin(), v.end(), v[i]));
    if (c > bestN) best = v[i], bestN = c;
  }
  return best;
}

namespace {

// ---------------------------------------------------------------------------
// Starting programs

const std::string &i2cPrelude() {
  // The functions the task programs call, such as uart_init, i2c_init and sensor_read, are cut out
  // of the example i2c_400k_rc between these two markers. Editing the example's text around the
  // markers therefore changes the starting programs too. The result is built once, on first use.
  static const std::string s = need(exPart("i2c_400k_rc", "// ---- [[USART1", "int main(void)"));
  return s;
}

// Puts the header comment first, then the include, the shared functions and the task's own part.
// rest has to contain main, since the cut text ends before it.
std::string i2cProgram(const char *header, const std::string &rest) {
  return std::string(header) + "#include \"stm32f10x.h\"\n\n" + i2cPrelude() + rest;
}

// Serves as the starting program and also as the reference: checkI2cId runs this text to learn the
// right byte. A change to the register or the address here changes the accepted answer. The first
// read comes right after i2c_init, well within the 30 ms of that reference run.
const std::string &i2cIdCode() {
  static const std::string s = i2cProgram(
      "// [[Практикум: каждые 20 мс программа читает регистр ID (0x0F) датчика 0x48 и никуда его не печатает.||"
      "Practicum: every 20 ms the program reads the ID register (0x0F) of sensor 0x48 and prints it nowhere.]]\n"
      "// [[Найдите байт ID на декодере осциллографа (CH1 — SCL, CH2 — SDA) и введите его.||Find the ID byte on "
      "the scope decoder (CH1 SCL, CH2 SDA) and enter it.]]\n",
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  uart_init();\n"
      "  i2c_init(0);                              // [[100 кГц||100 kHz]]\n"
      "  while (1) {\n"
      "    sensor_read(0x0F, 1);                   // [[регистр ID, один байт||the ID register, one byte]]\n"
      "    delay_ms(20);\n"
      "  }\n"
      "}\n");
  return s;
}

// The word “clocks” printed before the count is what stuckSeen looks for, and print_temp() gives
// the temperature it expects, so the output format of main matters to the check.
const std::string &i2cStuckCode() {
  static const std::string s = i2cProgram(
      "// [[Практикум: МК сбросили посреди чтения, и ведомый держит SDA (на панели — «шина зависла»).||Practicum: "
      "the MCU was reset in the middle of a read and a slave holds SDA (the panel's stuck-bus setting).]]\n"
      "// [[bus_recover() выдаёт только STOP — шина так и висит. Допишите восстановление.||bus_recover() only "
      "sends a STOP and the bus stays stuck. Complete the recovery.]]\n",
      "int bus_recover(void) {\n"
      "  int n = 0;                                // [[сколько тактов SCL понадобилось||how many SCL clocks it took]]\n"
      "  RCC->APB2ENR |= RCC_APB2ENR_IOPBEN;\n"
      "  GPIOB->BSRR = GPIO_BSRR_BS6 | GPIO_BSRR_BS7;   // [[обе линии отпущены||both lines released]]\n"
      "  GPIOB->CRL = (GPIOB->CRL & 0x00FFFFFFu) | 0x77000000u;  // [[GPIO open-drain 50 МГц||GPIO open-drain, 50 "
      "MHz]]\n"
      "  GPIOB->BSRR = GPIO_BSRR_BR6;              // [[STOP: SCL вниз||STOP: SCL low]]\n"
      "  delay_us(5);\n"
      "  GPIOB->BSRR = GPIO_BSRR_BR7;              // [[SDA вниз||SDA low]]\n"
      "  delay_us(5);\n"
      "  GPIOB->BSRR = GPIO_BSRR_BS6;              // [[SCL вверх||SCL high]]\n"
      "  delay_us(5);\n"
      "  GPIOB->BSRR = GPIO_BSRR_BS7;              // [[SDA вверх, пока SCL высокий||SDA rises while SCL is high]]\n"
      "  delay_us(5);\n"
      "  return n;\n"
      "}\n"
      "\n"
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  uart_init();\n"
      "  uart_puts(\"clocks: \");\n"
      "  uart_putnum(bus_recover());\n"
      "  uart_puts(\"\\r\\n\");\n"
      "  i2c_init(0);                              // [[SWRST и снова I2C1||SWRST and I2C1 again]]\n"
      "  while (1) {\n"
      "    if (sensor_read(0x00, 2)) print_temp();\n"
      "    delay_ms(20);\n"
      "  }\n"
      "}\n");
  return s;
}

// The cells 0x37 and 0x80 and the bytes 0x42 and 0x24 are repeated in eeWritten and in the
// verdicts of checkI2cEeRun; they have to be changed together.
const std::string &i2cEeCode() {
  static const std::string s = i2cProgram(
      "// [[Практикум: два байта в EEPROM 0x50 отдельными записями — 0x42 в ячейку 0x37 и 0x24 в 0x80.||Practicum: "
      "two bytes go into EEPROM 0x50 as separate writes, 0x42 into cell 0x37 and 0x24 into 0x80.]]\n"
      "// [[В памяти оказывается только первый. Исправьте ee_write(), не трогая main().||Only the first ends up in "
      "memory. Fix ee_write() without touching main().]]\n",
      "int ee_write(uint8_t cell, uint8_t v) {\n"
      "  if (!i2c_start(0x50 << 1)) return 0;      // [[NACK — запись потеряна||NACK: the write is lost]]\n"
      "  i2c_clear_addr();\n"
      "  i2c_send(cell);                           // [[адрес ячейки||the cell address]]\n"
      "  i2c_send(v);\n"
      "  i2c_stop_after_tx();                      // [[STOP — начало цикла записи||STOP starts the write cycle]]\n"
      "  return 1;\n"
      "}\n"
      "\n"
      "int main(void) {\n"
      "  SystemClock_Config();\n"
      "  uart_init();\n"
      "  i2c_init(0);\n"
      "  int a = ee_write(0x37, 0x42);\n"
      "  int b = ee_write(0x80, 0x24);\n"
      "  uart_puts(\"write 0x37: \");\n"
      "  uart_putnum(a);\n"
      "  uart_puts(\", write 0x80: \");\n"
      "  uart_putnum(b);\n"
      "  uart_puts(\"\\r\\n\");\n"
      "  while (1) {\n"
      "    delay_ms(100);\n"
      "  }\n"
      "}\n");
  return s;
}

// The ADC counterpart of i2cPrelude, cut from the example adc_avg: the programs below take
// uart_init, uart_putnum, adc_init and adc_read from it.
const std::string &adcPrelude() {
  static const std::string s = need(exPart("adc_avg", "void uart_putc", "int main(void)"));
  return s;
}

// define comes before the shared functions and is an empty string for a program without a
// constant. It has to end with its own line break, or the text that follows would join the
// directive.
std::string adcProgram(const char *header, const char *define, const std::string &rest) {
  return std::string(header) + "#include \"stm32f10x.h\"\n" + define + "\n" + adcPrelude() + rest;
}

// The extra delay of 1300 µs after each line does two jobs: it lets the window slide against the
// hum, and it gives checkAdcHum a pause by which it can tell where a window ends. Samples come
// about 500 µs apart, so a gap of about 1800 µs stands out clearly.
const std::string &adcHumCode() {
  static const std::string s = adcProgram(
      "// [[Практикум: на входе наводка 50 Гц (20 мВ ≈ 25 LSB), программа усредняет K отсчётов через 500 мкс.||"
      "Practicum: 50 Hz hum (20 mV ≈ 25 LSB) on the input, the program averages K samples 500 µs apart.]]\n"
      "// [[Столбец терминала — результат; σ и гистограмма — на панели графика.||The terminal column is the result; "
      "σ and the histogram are on the plotter panel.]]\n",
      "#define K 8\n",
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    uart_init();\n"
      "    adc_init(4);                                        // [[41,5 такта||41.5 cycles]]\n"
      "    while (1) {\n"
      "        uint32_t s = 0;\n"
      "        for (int i = 0; i < K; i++) {\n"
      "            s += adc_read(0);\n"
      "            delay_us(495);                              // [[отсчёт каждые 500 мкс||a sample every 500 µs]]\n"
      "        }\n"
      "        uart_putnum((s + K / 2) / K);\n"
      "        uart_putc('\\n');\n"
      "        delay_us(1300);                                 // [[окна не привязаны к фазе сети||the windows are "
      "not locked to the mains phase]]\n"
      "    }\n"
      "}\n");
  return s;
}

// The read of channel 1 before channel 0 is part of the task, and checkAdcSmp looks for that order
// in the conversion log. The SMP constant is what the learner is meant to change.
const std::string &adcSmpCode() {
  static const std::string s = adcProgram(
      "// [[Практикум: источник 2,5 В с Rs = 47 кОм на канале 0, перед ним читается канал 1 (0,5 В).||Practicum: a "
      "2.5 V source with Rs = 47 kΩ on channel 0, with channel 1 (0.5 V) read before it.]]\n"
      "// [[SMP 0…7 — время выборки 1,5 / 7,5 / 13,5 / 28,5 / 41,5 / 55,5 / 71,5 / 239,5 такта по 1/12 МГц.||SMP 0…7 "
      "is the sample time 1.5 / 7.5 / 13.5 / 28.5 / 41.5 / 55.5 / 71.5 / 239.5 cycles of 1/12 MHz.]]\n",
      "#define SMP 0\n",
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    uart_init();\n"
      "    adc_init(SMP);\n"
      "    while (1) {\n"
      "        adc_read(1);                                    // [[конденсатор УВХ остаётся на 0,5 В||the S&H "
      "capacitor is left at 0.5 V]]\n"
      "        uart_putnum(adc_read(0));\n"
      "        uart_putc('\\n');\n"
      "        delay_ms(1);\n"
      "    }\n"
      "}\n");
  return s;
}

// Prints one mean for five conversions, the window length the planted spike pairs of adcMedianCfg
// are laid out for.
const std::string &adcMedianCode() {
  static const std::string s = adcProgram(
      "// [[Практикум: на входе редкие выбросы (2 % отсчётов по ±250 мВ ≈ ±310 LSB), программа печатает среднее из "
      "5.||Practicum: rare spikes on the input (2 % of samples at ±250 mV ≈ ±310 LSB), the program prints a mean of "
      "5.]]\n",
      "",
      "int v[5];\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    uart_init();\n"
      "    adc_init(4);\n"
      "    while (1) {\n"
      "        int sum = 0;\n"
      "        for (int i = 0; i < 5; i++) {\n"
      "            v[i] = adc_read(0);\n"
      "            sum += v[i];\n"
      "        }\n"
      "        uart_putnum((sum + 2) / 5);                     // [[среднее размазывает выброс||a mean smears a "
      "spike]]\n"
      "        uart_putc('\\n');\n"
      "        delay_ms(1);\n"
      "    }\n"
      "}\n");
  return s;
}

// ---------------------------------------------------------------------------
// Checks

PrVerdict tooFew(size_t L) {
  // The plain form, for a run of the usual length. A size_t count is cast because num takes a
  // signed 64-bit value.
  return {false, "Строк в терминале мало (" + num(int64_t(L)) + ").", "Too few terminal lines (" + num(int64_t(L)) + ")."};
}

// The same for a run stretched past ms0 for a slow printer: how long it waited, and for what.
PrVerdict tooFew(size_t L, size_t need, int ms, int ms0) {
  // Falls back to the short text when the run was not stretched or nothing was printed at all,
  // since a count over time would say nothing there.
  if (ms <= ms0 || L == 0) return tooFew(L);
  return {false,
          "Строк в терминале мало: " + num(int64_t(L)) + " за " + waitedTxt(ms, true) + ", а нужно хотя бы " +
              num(int64_t(need)) + " — прогон ждёт их, пока строки идут хотя бы раз в 2 с.",
          "Too few terminal lines: " + num(int64_t(L)) + " in " + waitedTxt(ms, false) + ", while at least " +
              num(int64_t(need)) + " are needed — the run waits for them as long as a line comes at least every 2 s."};
}

// An empty list gives 0, not a division by zero, so callers that care test the size first.
double meanOf(const std::vector<double> &v) {
  double s = 0;
  for (double x : v) s += x;
  return v.empty() ? 0 : s / double(v.size());
}

// The sample standard deviation, divided by one less than the count: 2 and 4 give √(2 / 1) ≈ 1.41.
// Fewer than two values give 0.
double sdOf(const std::vector<double> &v) {
  if (v.size() < 2) return 0;
  const double m = meanOf(v);
  double s = 0;
  for (double x : v) s += (x - m) * (x - m);
  return std::sqrt(s / double(v.size() - 1));
}

// Printed numbers count only when they come from channel 0's conversions.
std::optional<PrVerdict> notMeasured(const Board &b, double printedMean) {
  // Collects the codes of channel 0 still in the log and compares their mean with the printed one.
  // A difference of up to 2 LSB is accepted and gives no verdict; a constant typed into the
  // program, or output without any conversion of channel 0, gives a failed one. Callers test the
  // mean against the input first.
  std::vector<double> codes;
  if (const auto *a = adcOfBoard(b))
    for (const sandbox::AdcConv &c : a->log)
      if (c.channel == 0) codes.push_back(c.code);
  if (!codes.empty() && std::fabs(printedMean - meanOf(codes)) <= 2) return std::nullopt;
  const std::string ru = codes.empty() ? "канал 0 ни разу не преобразован"
                                       : "у преобразований канала 0 среднее " + n(1, true, meanOf(codes));
  const std::string en = codes.empty() ? "channel 0 was never converted"
                                       : "channel 0's conversions average " + n(1, false, meanOf(codes));
  return PrVerdict{false,
                   "Напечатанные числа не измерены: их среднее " + n(1, true, printedMean) + ", а " + ru + ".",
                   "The printed values were not measured: their mean is " + n(1, false, printedMean) + ", while " +
                       en + "."};
}

// Judges the typed byte in two steps: the learner's program must have read something, and then the
// number is compared with what the task's own program reads. The remaining branches recognise
// typical mix-ups, so their order decides which explanation is given.
PrVerdict checkI2cId(PrCtx &ctx, const PrValues &values) {
  if (values.empty() || !values[0]) return fillAllVerdict();
  // 30 ms, then until a byte has been read, for a program that waits before its first read;
  // the last 30 ms of the bus are decoded at each step, a read taking under 1 ms.
  const auto run = i2cRunUntil(ctx.code, 30, I2cCfg{}, "first read", [](Board &b) {
    const auto *p = i2cOfBoard(b);
    // Without an I2C block there is nothing to wait for, so the run may stop at once.
    if (!p) return true;
    // In the first 30 ms the window starts at 0 and not at a negative time.
    const double to = double(b.time), from = std::max(0.0, to - 30.0 * double(sandbox::kTicksPerMs));
    std::vector<std::string> frames;
    for (const sandbox::I2cFrame &f : p->decode(from, to)) frames.push_back(f.label);
    return i2cFirstRead(frames).has_value();
  });
  if (run->failed()) return run->verdict();
  // The whole run is decoded here, not just its last 30 ms, so the first read found may be an
  // earlier one than the read that ended the run.
  const auto seen = i2cFirstRead(i2cFrames(run->board()));
  if (!seen)
    return {false,
            "Программа не прочитала ни одного байта за " + waitedTxt(run->endMs, true) + " прогона — откройте задание "
            "заново.",
            "The program read no byte in the run's " + waitedTxt(run->endMs, false) + " — reopen the task."};
  // The ID is what the task's own program reads, whatever the editor's program was changed to read.
  const auto r = i2cFirstRead(i2cFrames(i2cRun(i2cIdCode(), 30, I2cCfg{})->board()));
  // The reference program is known to read, so a missing byte here is a failure of the model and
  // not of the learner.
  if (!r) return modelFailedVerdict();
  const int64_t c = std::llround(*values[0]);
  if (c == *r)
    return {true, "Верно: датчик ответил " + hex(*r) + ".", "Correct: the sensor answered " + hex(*r) + "."};
  std::string ru, en;
  // Reached only when the answer differs from the reference byte. It therefore means that the
  // edited program read something else and the learner copied that correctly.
  if (c == *seen) {
    ru = hex(c) + " прочитала изменённая программа, а ID — это регистр 0x0F, как его читает программа задания: "
         "откройте задание заново";
    en = hex(c) + " is what the changed program read, while the ID is register 0x0F as the task's program reads it: "
         "reopen the task";
  } else if (c == 15) {
    ru = "0x0F — номер регистра (указатель), а нужно его содержимое";
    en = "0x0F is the register number (the pointer); you need its contents";
  } else if (c == 72) {
    ru = hex(c) + " — адрес датчика, а нужен байт, который он прислал";
    en = hex(c) + " is the sensor address; you need the byte it sent";
  } else if (c == 144 || c == 145) {
    // 0x90 and 0x91 are 0x48 shifted left by one, with the R/W bit 0 or 1.
    ru = hex(c) + " — байт адреса на шине (адрес << 1 и бит R/W)";
    en = hex(c) + " is the address byte on the bus (address << 1 and the R/W bit)";
  } else {
    ru = "не тот байт: ищите кадр сразу после «0x48 R A»";
    en = "wrong byte: look for the frame right after “0x48 R A”";
  }
  return {false, "Нет: " + ru + ".", "No: " + en + "."};
}

// Judges the bench panel and not the editor: the settings are copied from the live board, and the
// run uses the stock example i2c_400k_rc. Passing needs both a rate of at least 350 kHz and a
// switch current of at most 3 mA.
PrVerdict checkI2cPull(PrCtx &ctx, const PrValues &) {
  I2cCfg live;
  if (ctx.board)
    if (auto *p = i2cOfBoard(*ctx.board)) live = *i2cOf(*p->i2cCfg);
  if (live.capIdx != 0)
    return {false, "Ёмкость шины задана монтажом: верните 50 пФ на панели.",
            "The bus capacitance is set by the wiring: put 50 pF back in the panel."};
  // Clamped to 0…3 before it is used as an array index. A resistance of zero or less stands for no
  // pull-up and is handled before the division by R below.
  const int idx = std::clamp(live.pullIdx, 0, 3);
  const double R = sandbox::kI2cPullOhms[size_t(idx)];
  if (R <= 0)
    return {false, "Подтяжек нет: открытый сток сам вверх не тянет, шина стоит.",
            "No pull-ups: an open drain cannot pull up, the bus is dead."};
  const auto run = i2cRun(exCode("i2c_400k_rc"), 15, live);
  if (run->failed()) return run->verdict();
  const double f = i2cSclHz(run->board());
  // The current an open drain has to sink when it holds the line low: 3.3 V over 4.7 kΩ is 0.70
  // mA, and over 1 kΩ it is 3.3 mA, which is over the limit.
  const double I = 3.3 / R;
  // No clock to measure is no slow edge: say what stopped the bus.
  if (f <= 0) {
    if (live.stuck)
      return {false,
              ohmTxt(true, R) + ": на шине нет тактов — ведомый держит SDA (на панели включено зависание шины), и "
              "мастер не начинает обмен. Выключите зависание: частоту SCL мерят на живой шине.",
              ohmTxt(false, R) + ": no clock on the bus — a slave holds SDA (the panel's stuck-bus setting is on), so the "
              "master never starts. Switch the stuck bus off: the SCL rate is measured on a working bus."};
    return {false, ohmTxt(true, R) + ": на шине нет тактов SCL — частоту не измерить.",
            ohmTxt(false, R) + ": no SCL clock on the bus — the rate cannot be measured."};
  }
  const std::string ru = ohmTxt(true, R) + ": на шине " + sandbox_lab3::num(0, true, f / 1000) + " кГц, ток ключа " +
                         sandbox_lab3::num(1, true, 1000 * I) + " мА";
  const std::string en = ohmTxt(false, R) + ": " + sandbox_lab3::num(0, false, f / 1000) +
                         " kHz on the bus, switch current " + sandbox_lab3::num(1, false, 1000 * I) + " mA";
  // The three outcomes depend on this order: both conditions met, then fast enough but with too
  // much current, and what is left is too slow. With 10 kΩ the rate is about 323 kHz, so the last
  // text applies.
  if (f >= 350'000 && I <= 0.003) return {true, ru + " — оба условия выполнены.", en + " — both conditions are met."};
  if (f >= 350'000)
    return {false, ru + " — быстро, но больше 3 мА по стандарту.", en + " — fast, but above the 3 mA of the standard."};
  return {false, ru + " — фронт съедает слишком много периода.", en + " — the edge eats too much of the period."};
}

// Counts the places where “NACK” occurs, also inside longer words; moving on by four characters
// keeps matches from overlapping.
int64_t nacks(const std::string &text) {
  int64_t k = 0;
  for (size_t p = text.find("NACK"); p != std::string::npos; p = text.find("NACK", p + 4)) ++k;
  return k;
}

// The words "ACK" of the text.
int ackWords(const std::string &text) {
  // Splits the text at white space and counts words that are exactly “ACK”. “NACK” is not counted,
  // and neither is “ACK,” with a comma attached.
  int acks = 0;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    size_t j = i;
    while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
    if (j > i && text.compare(i, j - i, "ACK") == 0) ++acks;
    i = j;
  }
  return acks;
}

// Compares two witnesses, the words in the terminal and the frames on the bus. Passing takes no
// NACK anywhere in the output, at least two ACK, and no more ACK words than addresses the sensor
// really acknowledged. The later branches explain what went wrong from the first address seen on
// the bus.
PrVerdict checkI2cAddr(PrCtx &ctx, const PrValues &) {
  // Until the terminal shows two ACK and the sensor acknowledged its address on the bus; every
  // line counts, also those a fast printer has pushed out of the terminal.
  const auto log = i2cLogUntil(ctx.code, 50, I2cCfg{}, "acks", [](Board &b, const std::string &text) {
    // A single NACK keeps the stop condition false for good, so such a run goes on to its limit
    // and is judged there.
    if (ackWords(text) < 2 || text.find("NACK") != std::string::npos) return false;
    const auto frames = i2cFrames(b);
    return std::find(frames.begin(), frames.end(), "0x48 W A") != frames.end();
  }, 2);
  const PrRun *run = &log->run;
  if (run->failed()) return run->verdict();
  const std::string &text = log->text;
  const auto frames = i2cFrames(run->board());
  // Holds the first frame that starts with “0x”, which is how address frames are labelled; data
  // bytes have no such prefix. The dash stays when no address went out.
  std::string first = "—";
  for (const std::string &f : frames)
    if (f.rfind("0x", 0) == 0) {
      first = f;
      break;
    }
  const int acks = ackWords(text);
  const bool sensorAck = std::find(frames.begin(), frames.end(), "0x48 W A") != frames.end();
  // Every ACK line stands for an address the sensor acknowledged on the bus.
  const int64_t acked = std::count(frames.begin(), frames.end(), "0x48 W A");
  // Catches a program that prints ACK without asking the sensor: five words against two
  // acknowledged addresses fail here, before the pass test below could accept them.
  if (text.find("NACK") == std::string::npos && acks > 1 && sensorAck && acks > acked)
    return {false,
            "В терминале ACK " + ruCount(acks, "раз", "раза", "раз") + ", а на шине датчик подтвердил адрес " +
                ruCount(acked, "раз", "раза", "раз") + ": ACK печатается без обращения к датчику. Печатайте то, что "
                "вернул i2c_start().",
            "The terminal shows ACK " + enCount(acks, "time", "times") + ", but on the bus the sensor acknowledged its "
                "address " + enCount(acked, "time", "times") + ": ACK is printed without addressing the sensor. Print "
                "what i2c_start() returned."};
  if (text.find("NACK") == std::string::npos && acks > 1 && sensorAck)
    return {true, "Декодер: «" + first + "», в терминале ACK " + ruCount(acks, "раз", "раза", "раз") + " подряд.",
            "Decoder: “" + first + "”, the terminal shows ACK " + num(acks) + " times in a row."};
  // An address with the read bit set gets its own explanation, because the shift may be right and
  // only the lowest bit wrong.
  if (first.rfind("0x48 R", 0) == 0)
    return {false,
            "Декодер показывает «" + first + "» — это адрес чтения: бит R/W равен 1. Нужен адрес записи, (0x48 << 1) "
            "с нулевым младшим битом, — «0x48 W A».",
            "The decoder shows “" + first + "” — that is the read address: the R/W bit is 1. The write address is "
            "needed, (0x48 << 1) with the lowest bit clear — “0x48 W A”."};
  if (first == "0x48 W A") {
    const std::string k = num(nacks(text));
    return {false,
            "Декодер показывает «0x48 W A», но в терминале за " + waitedTxt(run->endMs, true) + " прогона ACK — " +
                num(acks) + ", NACK — " + k + ": нужны одни ACK, не меньше двух.",
            "The decoder shows “0x48 W A”, but in the run's " + waitedTxt(run->endMs, false) + " the terminal counts " +
                num(acks) + " ACK and " + k + " NACK: only ACK is wanted, at least two."};
  }
  return {false, "Декодер показывает «" + first + "» — датчик 0x48 этот адрес не подтверждает.",
          "The decoder shows “" + first + "” — sensor 0x48 does not acknowledge it."};
}

// The stuck run, with the sensor stopped bitsSent bits into its byte of zeros (the board
// stops it two bits in): 8 − bitsSent clocks release SDA.
bool stuckRead(const Board &b);

// 60 ms, then until the sensor has been read and its temperature printed, at most as long as a
// program that waits first needs.
std::shared_ptr<const PrRun> stuckRun(const std::string &code, int bitsSent) {
  I2cCfg cfg;
  cfg.stuck = true;
  // Two bits is where the board itself stops the sensor, so the ordinary run with the stuck flag
  // covers this case and six more clocks free SDA. Other values need the hook below.
  if (bitsSent == 2) return i2cRunUntil(code, 60, cfg, "read", stuckRead);
  return cached<PrRun>(runKey({"i2c-stuck", base::itos(bitsSent), i2cKey(cfg), "until read"}, code), [&] {
    RunOpts o = i2cOpts(cfg);
    // The bit count is set when the run starts and not together with the settings, because
    // lentOpts resets the board after lending them. With 0 bits sent, all eight clocks of the byte
    // are needed.
    o.onStart = [bitsSent](Board &b, sandbox::Machine &) {
      if (auto *p = i2cOfBoard(b)) p->slaves.bitCnt = bitsSent;
    };
    untilAfter(o, 60, stuckRead);
    return prRun(Stand::i2c, code, 60 + runCap(1), o);
  });
}

struct StuckSeen {
  // The question mark stays when the program printed no count, and then appears in the verdict.
  std::string clocks = "?";  // what the program printed after "clocks: "
  bool read = false, sdaLow = false;
  std::string temp;
};

// Collects from a board what the stuck-bus check needs: the printed clock count, whether the
// sensor was read and its temperature shown, and the level of SDA at this moment. It serves both
// as the stop condition during a run and as the source of the verdict after it.
StuckSeen stuckSeen(const Board &b) {
  StuckSeen s;
  const std::string text = termText(b);
  // The first count the program printed after "clocks", in any decimal format.
  for (const std::string &line : textLines(text, true))
    if (auto n = labelledNum(line, "clocks")) {
      // Keeps the characters as printed rather than the parsed value, so the verdict quotes the
      // program exactly.
      s.clocks = line.substr(n->at, n->len);
      break;
    }
  const auto *p = i2cOfBoard(b);
  s.temp = i2cTempText(p ? p->i2cCfg->tempC : I2cCfg{}.tempC);
  const auto frames = i2cFrames(b);
  // The temperature as print_temp() prints it, or the same value in any other format ("T = 24.50").
  const double tempC = p ? p->i2cCfg->tempC : I2cCfg{}.tempC;
  // The same rounding as in i2cTempText, but as a number: 24.5 °C gives 392 sixteenths, then 245
  // tenths, then 24.5. The integer division cuts to tenths before the value becomes a double
  // again.
  const double shown = double((std::llround(tempC * 16) & 0xFFF) * 10 / 16) / 10;
  // The exact text is tried first. Otherwise a number within 0.05 of the expected one counts, so
  // “T = 24.50” is accepted.
  bool printed = text.find(s.temp) != std::string::npos;
  for (const std::string &line : textLines(text, true))
    for (const OutNum &v : numbersIn(line))
      if (!printed && std::fabs(v.v - shown) < 0.05) {
        printed = true;
        s.temp = line;  // quoted as the program printed it
      }
  // Both parts are required: a temperature printed without an acknowledged read address on the bus
  // is not a reading.
  s.read = printed && std::find(frames.begin(), frames.end(), "0x48 R A") != frames.end();
  // Compares the line voltage with the middle level at the end of the run, to tell a bus still
  // held from one that is free but was not read.
  s.sdaLow = p && p->sda.vAt(static_cast<double>(b.time)) < sandbox::kI2cMid;
  return s;
}

bool stuckRead(const Board &b) { return stuckSeen(b).read; }

// Runs the recovery twice with the sensor stopped at different places in its byte. Six fixed
// clocks are enough for the first run, where two bits are already out, but not for the second,
// where SDA is freed by the eighth clock. A loop that watches SDA passes both. The first run is
// handed back through seen.
PrVerdict checkI2cStuckRun(PrCtx &ctx, std::shared_ptr<const PrRun> &seen) {
  const auto run = stuckRun(ctx.code, 2);
  seen = run;
  if (run->failed()) return run->verdict();
  const StuckSeen s = stuckSeen(run->board());
  const std::string &N = s.clocks, &T = s.temp;
  if (s.read) {
    // Stopped at the start of its byte the sensor needs eight clocks: a fixed count tuned to the
    // first run falls short.
    const auto late = stuckRun(ctx.code, 0);
    if (late->failed()) return late->verdict();
    const StuckSeen l = stuckSeen(late->board());
    // The first run worked, so a failure here points at a fixed number of clocks. The text names
    // both counts, which lets the learner compare them.
    if (!l.read) {
      const std::string ru = l.sdaLow ? "SDA так и в нуле" : "SDA отпущена, но температура не прочитана";
      const std::string en = l.sdaLow ? "SDA is still low" : "SDA is released, but no temperature was read";
      return {false,
              "Тактов понадобилось " + N + ", но если датчик остановлен в начале байта (SDA отпустит только 8-й такт), "
                  "тактов: " + l.clocks + ". " + ru + ": тактируйте SCL, пока SDA не станет 1 (не больше 9 раз), а не "
                  "заданное число раз.",
              N + (N == "1" ? " clock was" : " clocks were") + " needed, but with the sensor stopped at the start of a "
                  "byte (only the 8th clock frees SDA), clocks: " + l.clocks + ". " + en + ": clock SCL until SDA reads 1 "
                  "(at most 9 times), not a fixed number of times."};
    }
    // N and T come from the first run; the second one has no part in the text of a pass.
    return {true, "Тактов понадобилось " + N + ", дальше в терминале «" + T + "».",
            N + (N == "1" ? " clock was" : " clocks were") + " needed, then the terminal shows “" + T + "”."};
  }
  const std::string ru = s.sdaLow ? "SDA так и в нуле — ведомый не отпустил шину" : "SDA отпущена, но температура не прочитана";
  const std::string en = s.sdaLow ? "SDA is still low — the slave never released the bus" : "SDA is released, but no temperature was read";
  return {false, "Тактов: " + N + ". " + ru + ".", "Clocks: " + N + ". " + en + "."};
}

PrVerdict checkI2cStuck(PrCtx &ctx, const PrValues &) {
  std::shared_ptr<const PrRun> run;
  // The inner function fills run, so the remark about waiting can be added here in one place for
  // whichever of its verdicts came back.
  PrVerdict v = checkI2cStuckRun(ctx, run);
  return run ? waitedFor(std::move(v), *run, 60) : v;
}

// The board's EEPROM takes 5 ms per write cycle; for a slower chip each cycle the model
// starts is stretched to cycleMs while the run goes. Steps of 1 ms stretch a cycle long
// before its first 5 ms are up.
// 40 ms, then until both cells hold what the program writes, at most as long as a program that
// waits first needs.
bool eeWritten(const Board &b) {
  // The same two cells and bytes as in the task's program. It reads the memory image of the run's
  // own settings copy, so the live bench has no influence.
  const auto *p = i2cOfBoard(b);
  return p && p->i2cCfg->eepromImage[0x37] == 0x42 && p->i2cCfg->eepromImage[0x80] == 0x24;
}

std::shared_ptr<const PrRun> eeRun(const std::string &code, int cycleMs) {
  // The model's own write cycle lasts 5 ms, so this length needs no stretching and shares the
  // ordinary I2C run.
  if (cycleMs == 5) return i2cRunUntil(code, 40, I2cCfg{}, "written", eeWritten);
  return cached<PrRun>(runKey({"i2c-ee", base::itos(cycleMs), i2cKey(I2cCfg{}), "until written"}, code), [&] {
    RunOpts o;
    o.stepMs = 1;
    // A fresh settings object with a fresh EEPROM image, so a byte found afterwards was written
    // during this run.
    auto own = i2cOf(I2cCfg{});
    o.init = [own](Board &b) {
      if (auto *p = i2cOfBoard(b)) p->i2cCfg = own;
      b.reset();
    };
    // Remembers the end time already stretched, which is how the hook recognises a new write
    // cycle. The −1 means that none has been seen.
    auto seen = std::make_shared<double>(-1);
    // The difference to the 5 ms of the model, in ticks: for cycleMs = 10 each cycle is made 5 ms
    // longer.
    const double stretch = (cycleMs - 5) * double(sandbox::kTicksPerMs);
    o.onStep = [seen, stretch](Board &b) {
      auto *p = i2cOfBoard(b);
      // Without the comparison with seen, each 1 ms step would add another 5 ms to the same cycle
      // and the memory would never become ready. A negative end time is treated as no cycle at
      // all.
      if (!p || p->eeprom.busyUntil == *seen || p->eeprom.busyUntil < 0) return;
      p->eeprom.busyUntil += stretch;
      *seen = p->eeprom.busyUntil;
    };
    untilAfter(o, 40, eeWritten);
    return prRun(Stand::i2c, code, 40 + runCap(1), o);
  });
}

// Separates polling from waiting by the clock. The bytes must be in memory and the busy chip must
// have been asked at least once; then a second run with a slower chip shows whether the program
// keeps asking as long as it takes.
PrVerdict checkI2cEeRun(PrCtx &ctx, std::shared_ptr<const PrRun> &seen) {
  const auto run = eeRun(ctx.code, 5);
  seen = run;
  if (run->failed()) return run->verdict();
  const auto *p = i2cOfBoard(run->board());
  if (!p) return modelFailedVerdict();
  const int b = p->i2cCfg->eepromImage[0x37], c = p->i2cCfg->eepromImage[0x80];
  // The number of times the chip was addressed during a write cycle. It is what tells polling from
  // a pause: a plain delay_ms(10) gets both bytes written with a count of 0.
  const int nacks = p->eeprom.busyNacks;
  const std::string ru = "В памяти: ячейка 0x37 = " + hex(b) + ", 0x80 = " + hex(c) + "; занятая EEPROM ответила NACK " +
                         ruCount(nacks, "раз", "раза", "раз");
  const std::string en = "In memory: cell 0x37 = " + hex(b) + ", 0x80 = " + hex(c) + "; the busy EEPROM answered NACK " +
                         enCount(nacks, "time", "times");
  if (b == 0x42 && c == 0x24 && nacks != 0) {
    // A chip whose write cycle lasts 10 ms: polling waits it out, a guessed wait gives up.
    const auto slow = eeRun(ctx.code, 10);
    if (slow->failed()) return slow->verdict();
    const auto *q = i2cOfBoard(slow->board());
    if (!q) return modelFailedVerdict();
    const int b2 = q->i2cCfg->eepromImage[0x37], c2 = q->i2cCfg->eepromImage[0x80];
    // A loop with too few tries ends up here. At about 17 attempts in 5 ms, a limit of 20 is
    // enough for the first chip and runs out before 10 ms on the second.
    if (b2 != 0x42 || c2 != 0x24)
      return {false,
              ru + ". Но с микросхемой, у которой цикл записи 10 мс, в памяти 0x37 = " + hex(b2) + ", 0x80 = " +
                  hex(c2) + ": запись сдалась раньше, чем память освободилась, — это пауза наугад, а не опрос ACK.",
              en + ". But with a chip whose write cycle takes 10 ms, memory holds 0x37 = " + hex(b2) + ", 0x80 = " +
                  hex(c2) + ": the write gave up before the memory was free — a guessed pause, not ACK polling."};
    return {true, ru + " — вторая запись дождалась конца первой.", en + " — the second write waited for the first one to finish."};
  }
  if (b == 0x42 && c == 0x24)
    return {false, ru + " — байты на месте, но готовность никто не спрашивал: это пауза наугад, а не опрос ACK.",
            en + " — the bytes are there, but nobody asked about readiness: a guessed pause, not ACK polling."};
  return {false, ru + " — нужно 0x42 и 0x24.", en + " — 0x42 and 0x24 are needed."};
}

PrVerdict checkI2cEe(PrCtx &ctx, const PrValues &) {
  std::shared_ptr<const PrRun> run;
  PrVerdict v = checkI2cEeRun(ctx, run);
  return run ? waitedFor(std::move(v), *run, 40) : v;
}

// Passes when the controller has been reset, switched on and pumped and all 1024 bytes of its
// memory are non-zero. The stop condition is the same test, so a correct program ends its run
// early, while a wrong one runs to the limit and is then explained.
PrVerdict checkOlOrderRun(PrCtx &ctx, std::shared_ptr<const PrRun> &seen) {
  const auto run = oledRunUntil(ctx.code, 120, "lit", [](const sandbox::OledDevice &d) {
    return d.resetSeen && d.displayOn && d.pumpOn && oledLitBytes(d) == 1024;
  });
  seen = run;
  if (run->failed()) return run->verdict();
  const auto *d = oledOf(run->board());
  if (!d) return modelFailedVerdict();
  const int lit = oledLitBytes(*d);
  if (d->resetSeen && d->displayOn && d->pumpOn && lit == 1024)
    return {true, "Стекло светится, шахматка на месте: накачка запущена командой 0xAF.",
            "The glass is lit, the checkerboard is there: 0xAF started the pump."};
  std::string ru, en;
  // Looks for the first missing step in the order power-up needs: panel on, then pump, then
  // memory. A panel that is off hides the other two, so it is reported first.
  if (!d->displayOn) {
    ru = "панель выключена (0xAF не было)";
    en = "the panel is off (no 0xAF)";
  } else if (!d->pumpOn) {
    ru = "панель включена, но накачка не запущена";
    en = "the panel is on, but the pump never started";
  } else {
    // Powered, on and pumped, the glass shows what the memory holds: it is not dark.
    if (d->resetSeen)
      return {false, "Стекло светится, но шахматка не вся: в памяти кадра " + num(lit) + " ненулевых байт из 1024.",
              "The glass is lit, but the checkerboard is not whole: the frame memory holds " + num(lit) +
                  " non-zero bytes of 1024."};
    ru = "память кадра заполнена не вся (" + num(lit) + " из 1024 байт)";
    en = "the frame memory is not full (" + num(lit) + " of 1024 bytes)";
  }
  return {false, "Стекло тёмное: " + ru + ".", "The glass is dark: " + en + "."};
}

PrVerdict checkOlOrder(PrCtx &ctx, const PrValues &) {
  std::shared_ptr<const PrRun> run;
  PrVerdict v = checkOlOrderRun(ctx, run);
  return run ? waitedFor(std::move(v), *run, 120) : v;
}

// Shared text for a display that shows nothing in the text task, where the init code was right at
// the start and has to stay.
PrVerdict darkGlass() {
  return {false, "Стекло тёмное — инициализацию не трогайте.", "The glass is dark — leave the init alone."};
}

// Reads the frame memory after the program has drawn. The new line must stand at page 6, column
// 30, and the three older lines must still be at column 0 of pages 0, 2 and 4. If the new line is
// missing there, the other positions are searched to tell a misplaced line from an absent one.
PrVerdict checkOlTextRun(PrCtx &ctx, std::shared_ptr<const PrRun> &seen) {
  const auto run = oledRunUntil(ctx.code, 250, "lab", [](const sandbox::OledDevice &d) {
    return d.visible() && oledRamText(d, 30, 6) && oledRamHas(d, "HELLO, STM32!", 0, 0) &&
           oledRamHas(d, "SPI 9 MHZ, 128X64", 0, 2) && oledRamHas(d, "COUNT:", 0, 4);
  });
  seen = run;
  if (run->failed()) return run->verdict();
  const auto *d = oledOf(run->board());
  if (!d) return modelFailedVerdict();
  // Tested before the text, so that a changed init sequence is named as the cause and not a
  // missing line.
  if (!d->visible()) return darkGlass();
  if (oledRamText(*d, 30, 6)) {
    // The lines the program drew before stay where they were.
    static const std::pair<const char *, int> kKept[] = {{"HELLO, STM32!", 0}, {"SPI 9 MHZ, 128X64", 2}, {"COUNT:", 4}};
    // The first older line that is missing or damaged is named in the verdict, and the rest are
    // not looked at.
    for (const auto &[text, page] : kKept)
      if (!oledRamHas(*d, text, 0, page))
        return {false,
                "«STM32 LAB» на месте, но строки «" + std::string(text) + "» (страница " + num(page) +
                    ") в памяти кадра нет: остальной экран нужно сохранить.",
                "“STM32 LAB” is in place, but the line “" + std::string(text) + "” (page " + num(page) +
                    ") is missing from the frame memory: the rest of the screen has to stay."};
    return {true, "В памяти кадра «STM32 LAB» — страница 6, столбцы 30…83.",
            "The frame memory holds “STM32 LAB” — page 6, columns 30…83."};
  }
  // Tries all 8 · 128 start positions, page by page. A line drawn with 48 instead of 6 as the page
  // ends up on page 0 and is found there. Columns too far right for the text are rejected by
  // oledRamHas.
  for (int p = 0; p < 8; ++p)
    for (int c = 0; c < 128; ++c)
      if (oledRamText(*d, c, p))
        return {false,
                "Строка есть, но на странице " + num(p) + " со столбца " + num(c) + " — а нужно страница 6, столбец 30.",
                "The line is there, but on page " + num(p) + " from column " + num(c) + " — page 6, column 30 is needed."};
  return {false, "Строки «STM32 LAB» в памяти кадра нет.", "No “STM32 LAB” in the frame memory."};
}

PrVerdict checkOlText(PrCtx &ctx, const PrValues &) {
  std::shared_ptr<const PrRun> run;
  PrVerdict v = checkOlTextRun(ctx, run);
  return run ? waitedFor(std::move(v), *run, 250) : v;
}

// Requires the right text on the glass and a clock above 5 MHz. The upper limit needs no test of
// its own: above what the controller takes, the glass shows garbage and the text comparison fails.
PrVerdict checkOlSpeedRun(PrCtx &ctx, std::shared_ptr<const PrRun> &seen) {
  const auto run = oledRunUntil(ctx.code, 100, "too fast",
                                [](const sandbox::OledDevice &d) { return oledGlassText(d, "TOO FAST", 0); });
  seen = run;
  if (run->failed()) return run->verdict();
  const auto *d = oledOf(run->board());
  if (!d) return modelFailedVerdict();
  const auto *spi = dynamic_cast<const sandbox::SpiPeriph *>(run->board().periph(sandbox::Periph::spi));
  // The three BR bits at positions 3 to 5 of CR1. A missing SPI block gives 0, the fastest
  // setting.
  const int br = spi ? int((spi->cr1 >> 3) & 7) : 0;
  // SPI1 runs from APB2, the core's own clock: 8 MHz without SystemClock_Config().
  const int mhz = run->board().clockMhz > 0 ? run->board().clockMhz : 8;
  // BR = 2 gives 72 / 2³ = 9 MHz, BR = 3 gives 4.5 MHz and BR = 0 gives 36 MHz. On an 8 MHz core
  // even BR = 0 reaches only 4 MHz.
  const double f = mhz * 1e6 / double(1 << (br + 1));
  const int dec = f < 10'000'000 ? 1 : 0;
  const std::string ru = "SCK " + sandbox_lab3::num(dec, true, f / 1e6) + " МГц";
  const std::string en = "SCK " + sandbox_lab3::num(dec, false, f / 1e6) + " MHz";
  const bool g = oledGlassText(*d, "TOO FAST", 0);
  // At 72 MHz the threshold of 5 MHz lies between 9 MHz, which passes, and 4.5 MHz, which works
  // but is needlessly slow.
  if (g && f > 5e6)
    return {true, ru + " — не выше 10 МГц, «TOO FAST» на месте.", en + " — not above 10 MHz, “TOO FAST” is in place."};
  // Comes before the remark about doubling the speed, because here the slow clock of the core is
  // the cause and not the divider.
  if (g && mhz != 72)
    return {false,
            ru + ": текст верный, но ядро идёт на " + num(mhz) + " МГц: без SystemClock_Config() SPI1 медленнее, чем "
                 "может, — на 72 МГц он идёт на 9 МГц.",
            en + ": the text is right, but the core runs at " + num(mhz) + " MHz: without SystemClock_Config() SPI1 is "
                 "slower than it can be — at 72 MHz it runs at 9 MHz."};
  if (g)
    return {false, ru + ": текст верный, но можно вдвое быстрее — и кадр вдвое короче.",
            en + ": the text is right, but twice as fast is possible — and a frame twice as short."};
  return {false, ru + ": на стекле не «TOO FAST».", en + ": the glass does not show “TOO FAST”."};
}

PrVerdict checkOlSpeed(PrCtx &ctx, const PrValues &) {
  std::shared_ptr<const PrRun> run;
  PrVerdict v = checkOlSpeedRun(ctx, run);
  return run ? waitedFor(std::move(v), *run, 100) : v;
}

// How many channel-0 samples each printed value (a column of the terminal) averages: each
// value against the mean of the n conversions that end at a pause (a gap longer than
// pause(median gap) ticks), the lines taken in order, each from the first pause after the
// last match. An n fits when at least 90 % of the lines match and no other n matches as many.
struct AdcWindows {
  int n = 0;           // 0: no n fits
  bool pauses = true;  // false: the conversions never paused
  int64_t conversions = 0;
  double span = 0;     // s, first to last conversion of a matched window, on average
  int ms = 0;          // the run's length, where the caller sets it
};

// Works out how many samples a program averages by comparing its printed column with the
// conversion log. Conversions are split at pauses, and for each window length n the printed values
// are compared with the means of the n conversions before a pause. The n that explains at least 90
// % of the lines, and does so better than the others, is returned. Pause length is judged by the
// caller's function, since programs space their samples differently.
AdcWindows adcWindows(const Board &b, int column, const std::function<int64_t(int64_t)> &pause) {
  AdcWindows seen;
  const std::vector<double> means = adcColumn(b, column);
  std::vector<int64_t> ticks;
  // Running sums with a leading 0, so the sum of the conversions from a to b is sums[b] − sums[a]
  // and a window's mean costs the same for any length.
  std::vector<double> sums{0};
  int64_t dropped = 0;  // the oldest conversions of a long run have left the log
  if (const auto *a = adcOfBoard(b)) {
    for (const sandbox::AdcConv &c : a->log)
      if (c.channel == 0) {
        ticks.push_back(c.tick);
        sums.push_back(sums.back() + c.code);
      }
    // The log holds just the newest conversions, so the number missing from it is added back for
    // the total shown to the learner.
    dropped = a->conversions - int64_t(a->log.size());
  }
  seen.conversions = int64_t(ticks.size()) + std::max<int64_t>(dropped, 0);
  // Too little to compare. The result keeps n = 0 with pauses still true, which callers report as
  // an unknown N.
  if (ticks.size() < 2 || means.size() < 4) return seen;
  std::vector<int64_t> gaps;
  for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
  std::vector<int64_t> sorted = gaps;
  // A partial sort is enough to get the median gap. Using the median, a few long pauses for
  // printing do not shift what counts as the normal spacing.
  std::nth_element(sorted.begin(), sorted.begin() + long(sorted.size() / 2), sorted.end());
  const int64_t gapMin = pause(sorted[sorted.size() / 2]);
  std::vector<size_t> ends;  // conversions a pause follows, as counts of conversions up to them
  for (size_t i = 0; i < gaps.size(); ++i)
    if (gaps[i] > gapMin) ends.push_back(i + 1);
  // Rounded or cut down, a printed mean sits within [mean − 1, mean + 0.5].
  const auto fits = [&](size_t end, int n, double printed) {
    // With codes 10, 20 and 30 the sums are 0, 10, 30, 60, and the last two average (60 − 10) / 2
    // = 25. A mean of 2047.6 accepts 2048 when rounded and 2047 when cut down.
    const double m = (sums[end] - sums[end - size_t(n)]) / n;
    return printed >= m - 1 - 1e-9 && printed <= m + 0.5 + 1e-9;
  };
  if (ends.empty()) {
    // Evenly spaced conversions: one a line (each value one sample), or a converter that never
    // stops, whose windows cannot be told apart.
    size_t hits = 0, k = 1;
    // Matches each line to a single conversion, going forward only, so a conversion is used at
    // most once.
    for (double printed : means) {
      while (k <= ticks.size() && !fits(k, 1, printed)) ++k;
      if (k > ticks.size()) break;
      ++hits;
      ++k;
    }
    // Ten lines need nine matches and at most 22 conversions. The second limit matters because
    // among very many conversions a matching code can be found for nearly any printed value.
    if (hits * 10 >= means.size() * 9 && ticks.size() <= 2 * means.size() + 2) {
      seen.n = 1;
      return seen;
    }
    seen.pauses = false;
    return seen;
  }
  // lag: how many conversions after its window a converter left running may finish before the
  // program stops it (continuous mode with DMA): the window ends that many or fewer before the pause.
  const auto walk = [&](int n, size_t lag, double *span) {
    // at is the first pause not yet used. After a match the next line starts behind it, which
    // keeps lines and windows in the same order.
    size_t hits = 0, at = 0;
    double total = 0;
    for (double printed : means) {
      size_t k = at, last = 0;
      for (; k < ends.size(); ++k) {
        // ends[k] must be at least n + j, or the window would begin before the first logged
        // conversion and the unsigned index would wrap.
        for (size_t j = 0; j <= lag && !last && ends[k] >= size_t(n) + j; ++j)
          if (fits(ends[k] - j, n, printed)) last = ends[k] - j;
        if (last) break;
      }
      // No pause fits this line. It is passed over and at stays where it was, so one odd line does
      // not spoil those after it.
      if (k == ends.size()) continue;
      ++hits;
      // From the first to the last conversion of the window, which is n − 1 gaps. For n = 1 this
      // is 0.
      total += double(ticks[last - 1] - ticks[last - size_t(n)]);
      at = k + 1;
    }
    if (span && hits) *span = total / double(hits) / 72'000'000.0;
    return hits;
  };
  // The limit keeps the search bounded, as each n walks through all lines again. A program that
  // averages more than 4096 samples gets no match.
  const int maxN = int(std::min<size_t>(ticks.size(), 4096));
  // Windows that end at the pause first; only when no n fits so, windows that end just before it.
  for (const size_t lag : {size_t(0), size_t(1), size_t(2)}) {
    int best = 0;
    size_t bestHits = 0;
    bool tie = false;
    for (int n = 1; n <= maxN; ++n) {
      const size_t hits = walk(n, lag, nullptr);
      // A better n clears the tie, and an equal one sets it. Two lengths that explain the same
      // number of lines leave the result open, so neither is reported for this lag.
      if (hits > bestHits) best = n, bestHits = hits, tie = false;
      else if (hits == bestHits) tie = true;
    }
    // With 20 lines at least 18 have to match. The chosen n is then walked once more, this time to
    // collect the average span.
    if (!tie && bestHits * 10 >= means.size() * 9) {
      seen.n = best;
      // Uses the same lag as the search, or the windows measured would not be those that matched.
      walk(best, lag, &seen.span);
      return seen;
    }
  }
  return seen;
}

}  // namespace

std::optional<PrVerdict> adcFollows(const std::string &code, int ms, const AdcCfg &cfg, double vin, int k, double tol,
                                    int afterMs) {
  // Asks whether the output still depends on the input. The source moves to vin and later up by a
  // small step; after each move the mean of column k must come within tol of the new code. No
  // verdict means that the program followed. It runs last in the ADC checks, because a frozen or
  // constant result can look perfect while the source stands still.
  const double backV = adcBackStepV(tol);
  const auto log = adcMoveRun(code, ms, cfg, vin, afterMs, backV);
  if (log->run.failed()) return log->run.verdict();
  // Gives the centre of the code for a voltage: 1.87 V is about 2320.6 and 2.5 V about 3102.5.
  const auto code0 = [](double v) { return v / (3.3 / 4096) - 0.5; };
  const std::string ru = "Источник в середине прогона перешёл с " + n(2, true, cfg.vin) + " на " + n(2, true, vin) +
                         " В (код ≈ " + n(0, true, code0(vin)) + ")";
  const std::string en = "The source moved from " + n(2, false, cfg.vin) + " to " + n(2, false, vin) + " V (code ≈ " +
                         n(0, false, code0(vin)) + ") in the middle of the run";
  const double up = vin + backV;
  const std::string backRu = "Источник перешёл с " + n(2, true, cfg.vin) + " на " + n(2, true, vin) + " В, затем поднялся на " +
                             n(1, true, backV * 1000) + " мВ, до " + n(3, true, up) + " В (код ≈ " +
                             n(1, true, code0(up)) + ")";
  const std::string backEn = "The source moved from " + n(2, false, cfg.vin) + " to " + n(2, false, vin) + " V, then rose by " +
                             n(1, false, backV * 1000) + " mV to " + n(3, false, up) + " V (code ≈ " +
                             n(1, false, code0(up)) + ")";
  // Down by a quarter, then back up by a step a quarter past the tolerance: a lowest value kept,
  // or a shown value held until a reading differs by more than the tolerance, stays behind.
  for (const bool back : {false, true}) {
    const std::string &mr = back ? backRu : ru, &me = back ? backEn : en;
    const auto after = adcAfterMove(*log, k, back);
    // No line began after the move, so there is no value to quote and the verdict is given without
    // one.
    if (!after) return unfollowed(mr, me, std::nullopt, std::nullopt);
    if (after->empty()) continue;
    const double m = meanOf(*after);
    // want is the code of the level after the move being judged and was that of the level before
    // it. For the second move, was is therefore the level the first one led to.
    const double want = code0(back ? up : vin), was = code0(back ? vin : cfg.vin);
    if (std::fabs(m - want) <= tol) continue;
    // Lines that went most of the way follow the input: a filter that is slow or stops short
    // is said as such, with how long the run waited, not as a program that never measures again.
    if (afterMs > 0 && std::fabs(m - was) > std::fabs(want - was) / 2) {
      // Reached when the mean covered more than half of the step. From 3102.5 towards 2320.6 a
      // mean of 2400 has gone about 702 of 782 and is called slow, with about 79 LSB left; a mean
      // of 3000 falls through to the general text.
      const double off = std::fabs(m - want);
      // The judged lines are the later half, so the period quoted starts at half the wait: 5000 ms
      // gives 2.5 to 5 s.
      const std::string fromRu = n(1, true, afterMs / 2000.0), fromEn = n(1, false, afterMs / 2000.0),
                        toRu = n(1, true, afterMs / 1000.0), toEn = n(1, false, afterMs / 1000.0);
      return PrVerdict{false,
                       mr + ", и строки идут за ним, но не доходят: с " + fromRu + " до " + toRu +
                           " с после перехода они в среднем " + n(0, true, m) + " — на " + n(0, true, off) +
                           " LSB от входа, а допустимо " + n(0, true, tol) + "; проверка ждёт после перехода " + toRu +
                           " с, пока фильтр установится.",
                       me + ", and the lines go after it but do not arrive: from " + fromEn + " to " + toEn +
                           " s after the move they average " + n(0, false, m) + " — " + n(0, false, off) +
                           " LSB from the input, where " + n(0, false, tol) + " are allowed; the check waits " + toEn +
                           " s after a move for a filter to settle."};
    }
    const int dec = back ? 1 : 0;  // a small step is told apart in tenths
    return unfollowed(mr, me, "в среднем " + n(dec, true, m), n(dec, false, m) + " on average");
  }
  return std::nullopt;
}

namespace {

// The statements set no pace, so a program that prints slowly gets a run long enough for
// `need` lines at its own pace (lines(ms) counts them), up to what a program that prints its
// first line within a few seconds and then one every 2 s needs; one that starts printing late,
// a run twice as long until it has a line (adcFirstMs), up to the first line's limit. The
// run's length.
constexpr int kAdcFirstCapMs = runCap(1);
int adcFirstMs(int ms, const std::function<size_t(int)> &lines) {
  // Doubles the length until something is printed: 200, 400, 800 and so on, up to the limit. If
  // even the longest run stays silent, the original length is returned, so the verdict is made on
  // the short run.
  for (int longer = ms; lines(ms) == 0 && longer < kAdcFirstCapMs;) {
    longer = std::min(2 * longer, kAdcFirstCapMs);
    if (lines(longer)) return longer;
  }
  return ms;
}

// The moved run's length, its move half-way: ms, or for a program whose first line comes after
// ms, twice the run that has one, so that the source moves once the program prints.
int adcMoveMs(int ms, const std::function<size_t(int)> &lines) {
  // The move happens half-way, so a program whose first line needs 1600 ms gets 3200 ms and has
  // printed before the source moves. Programs that print within ms keep the usual length.
  const int first = adcFirstMs(ms, lines);
  return first == ms ? ms : 2 * first;
}

// A few lines in a short run tell the pace only roughly (the first comes at once), so a run
// still short of them is stretched again at the pace it shows.
// A program that waits 2 s between its lines spends its own measurement on top: a line every 2 s
// and this much.
constexpr int kAdcLineWorkMs = 100;
int adcPacedMs(int ms, size_t need, const std::function<size_t(int)> &lines) {
  // The upper limit for the wait: a late first line and then the slowest accepted pace for the
  // required number of lines.
  const int cap = runCap(int(need), {kLatestFirstMs, kSlowestPaceMs + kAdcLineWorkMs});
  ms = adcFirstMs(ms, lines);
  size_t L = lines(ms);
  while (L < need && L > 0 && ms < cap) {
    // Estimates the length from the pace so far, with two lines to spare, rounded up to 100 ms.
    // With 20 lines in 800 ms and 60 needed, 800 / 20 · 62 = 2480 becomes 2500.
    const int want = int(std::ceil(double(ms) / double(L) * double(need + 2) / 100.0)) * 100;
    // Growing by at least 100 ms each time makes sure the loop ends, at the required count or at
    // the limit.
    ms = std::min(std::max(want, ms + 100), cap);
    L = lines(ms);
  }
  return ms;
}

// The ADC converted for more than half of the run (conversions under 30 µs apart).
bool adcBusy(const std::shared_ptr<const PrRun> &run) {
  if (run->failed()) return false;
  const auto *a = adcOfBoard(run->board());
  if (!a || a->log.size() < 2) return false;
  // Adds up the gaps of at most 30 µs, 2160 ticks, as time spent converting. Longer gaps count as
  // idle.
  int64_t busy = 0;
  for (size_t i = 1; i < a->log.size(); ++i)
    if (a->log[i].tick - a->log[i - 1].tick <= 30 * 72) busy += a->log[i].tick - a->log[i - 1].tick;
  // Up to the run's end: one burst and then a long pause is a slow printer, not a busy ADC.
  return 2 * busy > std::max<int64_t>(run->board().time, a->log.back().tick) - a->log.front().tick;
}

// How long a moved run waits after each move: its own time, or longer for a slow printer,
// so that the bench settles and the later half of the lines holds at least two.
int adcAfterMs(int own, int ms, size_t lines) {
  // No lines means no pace to judge by, so the caller's own wait is used.
  if (lines == 0) return own;
  // The time five lines take, rounded up to 10 ms: of five lines the later half is two. 60 lines
  // in 800 ms need 70 ms, so a wait of 400 ms stays; 60 lines in 30 s need 2500 ms, which replaces
  // it.
  const int five = int(std::ceil(5.0 * ms / double(lines) / 10.0)) * 10;
  return std::min(std::max(own, five), runCap(5));
}

}  // namespace

namespace {

// The N a program averages, read off a run with the noisiest source: its means then scatter
// by LSBs, so a window of the wrong length rarely gives the printed value (column 2).
AdcWindows adcAveragedN(const std::string &code) {
  // A separate bench with more noise than the one being judged. On quiet input neighbouring window
  // lengths would give the same rounded mean and end in a tie.
  AdcCfg cfg;
  cfg.noise = 5;
  const int ms = adcPacedMs(200, 10, [&](int t) {
    const auto r = adcRun(code, t, cfg);
    return r->failed() ? size_t(0) : adcColumn(r->board(), 1).size();
  });
  const auto run = adcRun(code, ms, cfg);
  // A failed run gives the empty result, n = 0 with pauses true, which checkAdcN reports as an N
  // that cannot be told.
  if (run->failed()) return {};
  // A gap counts as a pause when it is longer than four usual gaps and longer than 30 µs. With
  // conversions 10 µs apart the limit is 40 µs. The lower bound keeps small irregularities of a
  // fast program from being taken for the end of a line.
  AdcWindows seen = adcWindows(run->board(), 1, [](int64_t median) { return std::max<int64_t>(4 * median, 30 * 72); });
  seen.ms = ms;
  return seen;
}

// Goes from simple faults to subtle ones: too few lines, a wrong mean, numbers that were not
// measured, an N that cannot be read off, an N that is no power of two, too much noise, and last
// an N larger than needed. Each test relies on those before it, since a σ means little while the
// mean is wrong.
PrVerdict checkAdcN(PrCtx &ctx, const PrValues &) {
  const AdcCfg cfg;
  // A program slow because it converts most of the time has too large an N; one that
  // pauses between lines may print at its own pace.
  const auto lines = [&](int t) {
    const auto r = adcRun(ctx.code, t, cfg);
    return r->failed() ? size_t(0) : adcColumn(r->board(), 1).size();
  };
  // A busy converter keeps the 800 ms run. Stretching it would collect enough lines for a program
  // whose fault is that it averages far too many samples for each of them.
  const int ms = adcBusy(adcRun(ctx.code, 800, cfg)) ? 800 : adcPacedMs(800, 60, lines);
  const auto run = adcRun(ctx.code, ms, cfg);
  if (run->failed()) return run->verdict();
  const Board &b = run->board();
  const std::vector<double> col = adcColumn(b, 1);
  if (col.size() < 60) {
    // σ from fewer lines is a guess; at the cap the program prints under 8 lines a second.
    if (ms > 800 && !col.empty())
      return {false,
              "Строк в терминале мало: " + num(int64_t(col.size())) + " за " + waitedTxt(ms, true) +
                  ", а для σ среднего нужно хотя бы 60 — прогон ждёт их, пока строки идут хотя бы раз в 2 с.",
              "Too few terminal lines: " + num(int64_t(col.size())) + " in " + waitedTxt(ms, false) +
                  ", while the σ of the mean needs at least 60 — the run waits for them as long as a line comes at "
                  "least every 2 s."};
    return {false, "Строк в терминале мало (" + num(int64_t(col.size())) + "): N слишком большое или печать сломана.",
            "Too few terminal lines (" + num(int64_t(col.size())) + "): N is too large or the printing is broken."};
  }
  const auto cs = sandbox::AdcStats::of(col);
  if (!cs) return tooFew(col.size());
  const double m = cs->mean, c = cs->sd;
  // The default bench is expected to give code 2047.5, the centre of the range at 1.65 V. A sum
  // divided by the wrong number lands far outside the 2 LSB allowed.
  if (std::fabs(m - 2047.5) > 2)
    return {false, "Среднее " + n(1, true, m) + " — не то, что на входе: проверьте деление на N.",
            "The mean is " + n(1, false, m) + " — not what is at the input: check the division by N."};
  if (auto v = notMeasured(b, m)) return *v;
  std::vector<double> raw;
  if (const auto *a = adcOfBoard(b))
    for (const sandbox::AdcConv &x : a->log) raw.push_back(x.code);
  const auto ds = sandbox::AdcStats::of(raw);
  if (!ds)
    return {false, "Преобразований АЦП слишком мало (" + num(int64_t(raw.size())) + ") — шум сырых отсчётов не оценить.",
            "Too few ADC conversions (" + num(int64_t(raw.size())) + ") — the raw noise cannot be estimated."};
  // The noise of single conversions as seen in this run. It is used below to work out the N that
  // would have been enough.
  const double d = ds->sd;
  const std::string sigmaRu = "σ среднего " + lsb(true, c) + " LSB (сырых — " + lsb(true, d) + ")";
  const std::string sigmaEn = "σ of the mean " + lsb(false, c) + " LSB (raw — " + lsb(false, d) + ")";
  const AdcWindows seen = adcAveragedN(ctx.code);
  // Tested before n, because without pauses n is not set and the reason is a different one.
  if (!seen.pauses)
    return {false,
            sigmaRu + ", но АЦП преобразует без пауз (" + ruCount(seen.conversions, "преобразование", "преобразования",
                                                               "преобразований") +
                " за " + num(seen.ms) + " мс): какие из них усреднены в строку, не понять, и N не определить. Запускайте N "
                "преобразований на строку сами, по одному.",
            sigmaEn + ", but the ADC converts without a pause (" +
                enCount(seen.conversions, "conversion", "conversions") +
                " in " + num(seen.ms) + " ms): which of them a line averages cannot be told, so N is unknown. Start the N conversions of "
                "each line yourself, one at a time."};
  if (seen.n == 0)
    return {false,
            sigmaRu + ", но столбец 2 не равен среднему последних N отсчётов перед паузой ни при каком N: не понять, "
                      "сколько отсчётов программа усредняет.",
            sigmaEn + ", but column 2 does not equal the mean of the last N samples before a pause for any N: how many "
                      "samples the program averages cannot be told."};
  const int K = seen.n;
  const std::string ru = "N = " + num(K) + ": " + sigmaRu;
  const std::string en = "N = " + num(K) + ": " + sigmaEn;
  // A power of two has a single bit set, so K & (K − 1) is 0: 64 & 63 is 0, while 48 & 47 is 32.
  if (K & (K - 1)) return {false, ru + " — N не степень двойки.", en + " — N is not a power of two."};
  if (c > 1) return {false, ru + " — больше 1 LSB.", en + " — above 1 LSB."};
  // Finds the smallest power of two that should be enough, from the raw noise and the rounding of
  // the printed integer, which adds 1/12 to the variance. With a raw σ of 6.2, N = 32 gives about
  // 1.13 and N = 64 about 0.83, so h is 64. The 2048 remains if no N up to 1024 is enough.
  int h = 2048;
  for (int x = 1; x <= 1024; x *= 2)
    if (std::sqrt(d * d / x + 1.0 / 12) <= 1) {
      h = x;
      break;
    }
  // The measured σ is already within the limit here. An N equal to h passes, and so does a smaller
  // one; only a larger one is sent back as wasteful.
  if (h >= K) {
    // The column index is 1, the second number of the line, as in the rest of this check.
    if (auto v = adcFollows(ctx.code, adcMoveMs(800, lines), cfg, kAdcMovedV, 1, 2, adcAfterMs(400, ms, col.size())))
      return *v;
    return {true, ru + " — наименьшее N в пределах 1 LSB.", en + " — the smallest N within 1 LSB."};
  }
  return {false, ru + " — в допуске, но хватило бы N = " + num(h) + ": время измерения вдвое меньше.",
          en + " — within the limit, but N = " + num(h) + " would do at half the measurement time."};
}

// The wait after each move in the hum check. It is far longer than in the other checks, because a
// smoothing filter behind the window is allowed here.
constexpr int kAdcHumAfterMs = 5000;
// The median task's tolerance: the result never more than this from the input.
constexpr double kAdcMedianTol = 15;

// Judges the scatter of the printed result on a bench with hum. The window length is worked out
// only to explain the verdict: it decides nothing, so a program with an unusual filter can pass as
// long as its σ is within 2 LSB, its mean is right and it follows the input.
PrVerdict checkAdcHum(PrCtx &ctx, const PrValues &) {
  AdcCfg cfg;
  adcHumCfg(cfg);
  const auto lines = [&](int t) {
    const auto r = adcRun(ctx.code, t, cfg);
    return r->failed() ? size_t(0) : adcColumn(r->board(), 0).size();
  };
  const int ms = adcPacedMs(800, 15, lines);
  const auto run = adcRun(ctx.code, ms, cfg);
  if (run->failed()) return run->verdict();
  const Board &b = run->board();
  const std::vector<double> col = adcColumn(b, 0);
  if (col.size() < 15) return tooFew(col.size(), 15, ms, 800);
  const double m = meanOf(col), sd = sdOf(col);
  // The window each printed value averages: its samples are evenly spaced, and a pause for
  // the printing (anything a quarter longer than the spacing) ends it.
  AdcCfg noisy;
  adcHumCfg(noisy).noise = 5;  // means that scatter by LSBs tell the window lengths apart
  const auto seen = adcRun(ctx.code, 300, noisy);
  // A gap a quarter longer than usual, plus 1 µs, ends a window. At 500 µs between samples the
  // limit is 626 µs, so the gap of about 1800 µs after a line is found. The limit is tighter than
  // in adcAveragedN because the samples here are far apart and evenly spaced.
  const AdcWindows win = seen->failed() ? AdcWindows{}
                                        : adcWindows(seen->board(), 0, [](int64_t median) { return median + median / 4 + 72; });
  const int K = win.n;
  // The span covers K − 1 gaps and the window K of them. Eight samples 500 µs apart span 3.5 ms
  // and give 3.5 · 8 / 7 = 4 ms. The max keeps K = 1 from dividing by zero.
  const double w = win.span * K / std::max(K - 1, 1) * 1000;
  // A window the check cannot tell (no pause, or no K that fits) is left out of the text.
  const std::string ru = (K ? "Окно ≈ " + n(1, true, w) + " мс (" + ruCount(K, "отсчёт", "отсчёта", "отсчётов") + "): σ "
                            : std::string("σ ")) + lsb(true, sd) + " LSB";
  const std::string en = (K ? "Window ≈ " + n(1, false, w) + " ms (" + enCount(K, "sample", "samples") + "): σ "
                            : std::string("σ ")) + lsb(false, sd) + " LSB";
  if (std::fabs(m - 2047.5) > 2)
    return {false, ru + ", но среднее " + n(0, true, m) + " — не то, что на входе.",
            en + ", but the mean " + n(0, false, m) + " is not what is at the input."};
  if (auto v = notMeasured(b, m)) return *v;
  // The σ limit of the statement. A window of a whole mains period gets there, since the hum then
  // sums to zero at any phase.
  if (sd <= 2) {
    // The statement asks for σ, not a settling time: a filter after the window may take its
    // time, so the lines judged come 2.5 to 5 s after the move, when one of a time constant
    // up to half a second has settled within a fraction of an LSB.
    if (auto v = adcFollows(ctx.code, adcMoveMs(800, lines), cfg, kAdcMovedV, 0, 2,
                            adcAfterMs(kAdcHumAfterMs, ms, col.size())))
      return *v;
    return {true, ru + " — наводка ушла.", en + " — the hum is gone."};
  }
  return {false, ru + " — наводка осталась.", en + " — the hum is still there."};
}

// Requires the right code with the shortest sample time that allows it. The order of conversions
// is verified before the accuracy, because with channel 1 left out, or with channel 0 converted
// twice, even SMP = 0 could look accurate.
PrVerdict checkAdcSmp(PrCtx &ctx, const PrValues &) {
  AdcCfg cfg;
  adcSmpCfg(cfg);
  const auto lines = [&](int t) {
    const auto r = adcRun(ctx.code, t, cfg);
    return r->failed() ? size_t(0) : adcColumn(r->board(), 0).size();
  };
  // The 60 ms base is short because the program pauses about 1 ms between its lines.
  const int ms = adcPacedMs(60, 10, lines);
  const auto run = adcRun(ctx.code, ms, cfg);
  if (run->failed()) return run->verdict();
  const Board &b = run->board();
  const std::vector<double> col = adcColumn(b, 0);
  if (col.size() < 10) return tooFew(col.size(), 10, ms, 60);
  const double m = meanOf(col);
  const auto *a = adcOfBoard(b);
  // The task's setting: channel 1 (0.5 V) is read right before every conversion of channel 0.
  // Without it, or with a second conversion to charge the capacitor, SMP is no longer what is judged.
  if (a) {
    int64_t ch0 = 0, after1 = 0;
    for (size_t i = 0; i < a->log.size(); ++i)
      if (a->log[i].channel == 0) {
        ++ch0;
        after1 += i > 0 && a->log[i - 1].channel == 1;
      }
    // At least 90 % of the conversions of channel 0 must come directly after channel 1: of 50, at
    // least 45. The rest leaves room for a conversion at the start or at the edge of the log.
    if (ch0 > 0 && after1 * 10 < ch0 * 9)
      return {false,
              "Канал 0 преобразован " + ruCount(ch0, "раз", "раза", "раз") + ", сразу после канала 1 — только " +
                  num(after1) + ": чтение канала 1 (0,5 В) прямо перед каналом 0 — условие задачи, подбирайте SMP, "
                  "чтобы хватало одного преобразования.",
              "Channel 0 was converted " + enCount(ch0, "time", "times") + ", only " + num(after1) +
                  " of them right after channel 1: reading channel 1 (0.5 V) just before channel 0 is part of the "
                  "task — pick SMP so that one conversion is enough."};
  }
  // The lowest three bits of SMPR2 hold the sample time of channel 0. The value is read from the
  // register at the end of the run, so a changed constant and a direct register write are treated
  // alike.
  const int s = a ? int(a->smpr2 & 7) : 0;
  // 3102.53 is the ideal code for 2.5 V, 2.5 / kLsbV − 0.5.
  const double err = m - 3102.53;
  const std::string ru = "SMP = " + num(s) + " (" + n(1, true, kCycles[s]) + " такта): код " + n(0, true, m) +
                         ", ошибка " + lsb(true, err) + " LSB";
  const std::string en = "SMP = " + num(s) + " (" + n(1, false, kCycles[s]) + " cycles): code " + n(0, false, m) +
                         ", error " + lsb(false, err) + " LSB";
  if (std::fabs(err) > 2)
    return {false, ru + " — конденсатор УВХ не успевает зарядиться.", en + " — the S&H capacitor has no time to charge."};
  if (auto v = notMeasured(b, m)) return *v;
  // Accuracy is already shown by the measured error, so this test only rejects times longer than
  // prAdcSmpMin(), which is 4. SMP = 5 is accurate too, but takes longer than needed.
  if (s <= prAdcSmpMin()) {
    if (auto v = adcFollows(ctx.code, adcMoveMs(60, lines), cfg, kAdcSmpMovedV, 0, 2, adcAfterMs(30, ms, col.size())))
      return *v;
    return {true, ru + " — самое короткое время в допуске.", en + " — the shortest time within the limit."};
  }
  return {false, ru + " — точно, но можно короче: преобразование дольше нужного.",
          en + " — accurate, but shorter is possible: the conversion takes longer than needed."};
}

// Looks at the worst line instead of an average, since one spike that gets through is already a
// failure. A limit on the worst value could be met by printing a constant, so the check also
// demands some scatter and ends by moving the source.
PrVerdict checkAdcMedian(PrCtx &ctx, const PrValues &) {
  AdcCfg cfg;
  // Two spikes of one sign in one window of five, which a mean of the middle three lets
  // through, are planted early; every line counts, not only those the terminal still holds.
  adcMedianCfg(cfg);
  // Returns the first number of each line from the full log. The same log serves the pace search
  // and the judgement, and repeated calls find it in the cache.
  const auto column = [&](int t) {
    std::vector<double> out;
    const auto log = adcLogRun(ctx.code, t, cfg);
    if (!log->run.failed())
      for (const auto &row : valueRows(log->text)) out.push_back(row[0]);
    return out;
  };
  const auto lines = [&](int t) { return column(t).size(); };
  const int ms = adcPacedMs(kAdcMedianMs, 100, lines);
  const auto log = adcLogRun(ctx.code, ms, cfg);
  if (log->run.failed()) return log->run.verdict();
  const std::vector<double> col = column(ms);
  // A hundred lines of five conversions cover far more than the planted pairs, the last of which
  // is placed at conversion 80.
  if (col.size() < 100) return tooFew(col.size(), 100, ms, kAdcMedianMs);
  double worst = 0;
  // Measured from 2047.5, the code for 1.65 V. One spike of 310 LSB in a mean of five shows as 62,
  // while a median of five leaves just the weak noise.
  for (double v : col) worst = std::max(worst, std::fabs(v - 2047.5));
  const double sd = sdOf(col);
  const int64_t L = int64_t(col.size());
  const std::string ru =
      "Худшее отклонение " + lsb(true, worst) + " LSB за " + ruCount(L, "строку", "строки", "строк") + ", σ " + lsb(true, sd);
  const std::string en =
      "Worst deviation " + lsb(false, worst) + " LSB over " + enCount(L, "line", "lines") + ", σ " + lsb(false, sd);
  // Real measurements carry some noise even after a median, so output with practically no scatter
  // is refused before its small deviation could pass.
  if (sd < 0.05)
    return {false, ru + " — результат не меняется: это уже не измерение.", en + " — the result never changes: that is no measurement."};
  // Follows the statement's limit of 15 LSB. The moved run uses the bench without planted pairs,
  // as its question is just whether the output goes along with the input.
  if (worst <= kAdcMedianTol) {
    AdcCfg spikes;
    // Followed within the statement's own 15 LSB.
    if (auto v = adcFollows(ctx.code, adcMoveMs(kAdcMedianMs, lines), adcSpikeCfg(spikes), kAdcMovedV, 0, kAdcMedianTol,
                            adcAfterMs(kAdcMedianMs / 2, ms, col.size())))
      return *v;
    return {true, ru + " — выбросы не проходят.", en + " — no spike gets through."};
  }
  return {false, ru + " — выбросы проходят в результат.", en + " — the spikes get through."};
}

// ---------------------------------------------------------------------------
// The table

PracticumTask task(const char *id, Stand stand, const char *titleRu, const char *titleEn, const char *section) {
  // Fills the fields that the tasks have in common. Statement, hints, explanation, starting
  // program, setup and check are added by lab3Tasks.
  PracticumTask t;
  t.id = id;
  t.stand = stand;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

std::shared_ptr<OwnExample> ownEx(const char *id, Stand stand, const char *ru, const char *en, const std::string &(*code)()) {
  // The program text is built when the example is asked for and not when the table is made. The
  // lambda keeps copies of the pointers, so the strings passed in have to live as long as the
  // task, which string literals do. Both text fields get the same program, with its two languages
  // inside the [[…||…]] marks.
  return std::make_shared<OwnExample>(
      [=] { return sandbox::SandboxExample{id, stand, ru, en, code(), code()}; });
}

void lab3Preset(PrCtx &ctx, const char *id) {
  // Does nothing in a context without a scope or a generator, so a setup can be used where only
  // the board matters.
  if (ctx.scope && ctx.gen) sandbox::lab3Presets().at(id).apply(*ctx.scope, *ctx.gen);
}

}  // namespace

// Builds the table in the order the tasks are listed. A task names its starting program either by
// exampleId, for an example the sandbox already has, or by ownExample, for a text made in this
// file. Numbers quoted in statements and explanations repeat those used by the checks and the
// bench settings, so a change to one side needs the other.
std::vector<PracticumTask> lab3Tasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = task("pr_i2c_id", Stand::i2c, "I²C: прочитать ID датчика", "I²C: read the sensor ID", "17.4");
    t.ownExample = ownEx("pr_i2c_id", Stand::i2c, "Практикум: ID датчика на декодере",
                         "Practicum: the sensor ID on the decoder", i2cIdCode);
    t.statementRu = "Каждые 20 мс программа читает регистр ID (0x0F) датчика 0x48, но ничего не печатает. Запустите её, "
                    "поймайте обмен осциллографом с декодером I²C и введите байт ID в шестнадцатеричном виде.";
    t.statementEn = "Every 20 ms the program reads the ID register (0x0F) of sensor 0x48 but prints nothing. Run it, "
                    "catch the exchange with the scope and its I²C decoder and enter the ID byte in hex.";
    // One field without a unit, read as hexadecimal: the flag at the end makes “5A” the number 90,
    // which checkI2cId compares with the byte on the bus.
    t.fields = {{"ID", "ID", "", "", true}};
    t.hints = {{"Запуск уже настроен на START (пауза SDA больше 10 мс). Кадр идёт так: S, адрес с W, указатель, Sr, "
                "адрес с R, байт, P.",
                "The trigger is already set to START (an SDA pause over 10 ms). The frame runs S, the address with W, "
                "the pointer, Sr, the address with R, a byte, P."},
               {"Нужен байт сразу после адреса чтения «0x48 R A»: его выдаёт датчик, а мастер отвечает на него NACK — "
                "это последний байт чтения.",
                "The byte you want comes right after the read address “0x48 R A”: the sensor drives it and the master "
                "answers it with NACK as the last byte of the read."}};
    t.explanationRu = "ID = 0x5A. Чтение регистра — две транзакции в одной: запись указателя (0x48 W A, 0F A), повторный "
                      "START и чтение (0x48 R A, 5A N, P). 0x48 — адрес датчика, 0x90 и 0x91 — байт адреса на шине вместе "
                      "с битом R/W, 0x0F — номер регистра. NACK на последнем байте — не ошибка, а способ мастера сказать "
                      "ведомому, что больше слать не нужно.";
    t.explanationEn = "ID = 0x5A. A register read is two transactions in one: the pointer write (0x48 W A, 0F A), a "
                      "repeated START and the read (0x48 R A, 5A N, P). 0x48 is the sensor address, 0x90 and 0x91 the "
                      "address byte on the bus with the R/W bit, 0x0F the register number. The NACK on the last byte is "
                      "no error but the master's way of telling the slave to stop sending.";
    // Puts the live bench back to its defaults and sets up the scope. The check runs on a bench of
    // its own, so changes made on the panel afterwards do not affect the verdict.
    t.setup = [](PrCtx &ctx) {
      i2cDefaults(ctx);
      lab3Preset(ctx, "i2c_temp");
    };
    t.check = checkI2cId;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_i2c_pull", Stand::i2c, "I²C 400 кГц: подтяжка под фронт",
                           "I²C at 400 kHz: a pull-up for the edge", "17.1");
    t.exampleId = "i2c_400k_rc";
    t.statementRu = "Обмен на 400 кГц (Fast mode), короткая шина 50 пФ, подтяжки 10 кОм — а шина идёт заметно медленнее "
                    "400 кГц. Подберите подтяжку на панели стенда: реальная частота SCL не ниже 350 кГц, ток открытого "
                    "ключа не больше 3 мА, как велит стандарт. Ёмкость шины не трогайте.";
    t.statementEn = "A 400 kHz exchange (Fast mode), a short bus of 50 pF, 10 kΩ pull-ups — and the bus runs well below "
                    "400 kHz. Pick the pull-up in the bench panel: the real SCL rate at least 350 kHz, the open-switch "
                    "current at most 3 mA as the standard says. Leave the bus capacitance alone.";
    t.hints = {{"Мастер считает высокий уровень SCL только с момента, когда линия дошла до VIH = 0,7·VDD, — это около "
                "1,2·R·C. Период — Tlow + Thigh + 1,2·R·C, где Tlow + Thigh = 2,5 мкс по CCR.",
                "The master counts SCL high only from the moment the line reaches VIH = 0.7·VDD, about 1.2·R·C. The "
                "period is Tlow + Thigh + 1.2·R·C, with Tlow + Thigh = 2.5 µs by CCR."},
               {"350 кГц — период 2,86 мкс: на фронт остаётся около 0,36 мкс, R·C не больше 0,3 мкс. Ток ключа — 3,3 В / R.",
                "350 kHz is a 2.86 µs period, which leaves about 0.36 µs for the edge, R·C at most 0.3 µs. The switch "
                "current is 3.3 V / R."}};
    t.explanationRu = "4,7 кОм доводят линию до VIH примерно за 0,28 мкс: около 360 кГц при токе ключа 0,7 мА. 10 кОм — "
                      "около 0,6 мкс и 323 кГц. 1 кОм даёт около 391 кГц, но 3,3 мА — больше 3 мА: низкий уровень "
                      "поднимается, и ведомый может не справиться. Блок I2C ждёт медленный фронт, а не ускоряет его, так "
                      "что частота по CCR — лишь верхняя граница.";
    t.explanationEn = "4.7 kΩ brings the line to VIH in about 0.28 µs: about 360 kHz with a switch current of 0.7 mA. "
                      "10 kΩ takes about 0.6 µs and gives about 323 kHz. 1 kΩ gives about 391 kHz but 3.3 mA, over 3 mA, "
                      "so the low level rises and a slave may not cope. The I2C block waits for a slow edge instead of "
                      "speeding it up, and the CCR rate is only an upper bound.";
    // Starts with the 10 kΩ pull-ups and the 50 pF bus the statement describes. checkI2cPull reads
    // these live settings, so they are both the starting point and what the learner changes. The
    // stuck flag is left as it was, and the check has its own text for it.
    t.setup = [](PrCtx &ctx) {
      if (!ctx.board) return;
      if (auto *p = i2cOfBoard(*ctx.board)) {
        p->i2cCfg->pullIdx = 3;
        p->i2cCfg->capIdx = 0;
        p->reset();
      }
    };
    t.check = checkI2cPull;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_i2c_addr", Stand::i2c, "I²C: адрес без сдвига", "I²C: an unshifted address", "17.2");
    // There is no setup for this task: it keeps the bench as loaded with the example, and its
    // check runs on default settings anyway.
    t.exampleId = "i2c_nack";
    t.statementRu = "Каждые 20 мс программа обращается к датчику 0x48 и печатает ACK или NACK — в терминале только NACK. "
                    "Исправьте код, чтобы датчик подтверждал адрес записи: в терминале только ACK, на декодере "
                    "«0x48 W A».";
    t.statementEn = "Every 20 ms the program addresses sensor 0x48 and prints ACK or NACK — the terminal shows nothing "
                    "but NACK. Fix the code so that the sensor acknowledges the write address: only ACK in the terminal, "
                    "“0x48 W A” on the decoder.";
    t.hints = {{"Посмотрите на декодере, какой адрес на самом деле ушёл на шину.",
                "Look at the decoder for the address that actually went out."},
               {"Первый байт после START — семь бит адреса и бит R/W младшим: (адрес << 1) | R/W.",
                "The first byte after START is the seven address bits with R/W as the lowest bit: (address << 1) | R/W."}};
    t.explanationRu = "i2c_start(0x48 << 1) выдаёт на шину 0x90 — адрес 0x48 с W, и датчик прижимает SDA на девятом такте. "
                      "Несдвинутый 0x48 — это 0x24 с W: такого ведомого нет, девятый бит остаётся высоким, и блок ставит "
                      "AF. (0x48 | 1) — это 0x24 с R, тоже NACK. В документации адрес дают то семибитным (0x48), то уже "
                      "сдвинутым (0x90/0x91).";
    t.explanationEn = "i2c_start(0x48 << 1) puts 0x90 on the bus, address 0x48 with W, and the sensor pulls SDA on the "
                      "ninth clock. The unshifted 0x48 sends 0x24 W, which no slave owns, so the ninth bit stays high and "
                      "the block sets AF. (0x48 | 1) is 0x24 with R and a NACK too. Datasheets give the address either as "
                      "7 bits (0x48) or already shifted (0x90/0x91).";
    t.check = checkI2cAddr;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_i2c_stuck", Stand::i2c, "I²C: оживить зависшую шину", "I²C: recover a stuck bus", "17.6");
    t.ownExample = ownEx("pr_i2c_stuck", Stand::i2c, "Практикум: оживить зависшую шину", "Practicum: recover a stuck bus",
                         i2cStuckCode);
    t.statementRu = "МК сбросили посреди чтения: датчик держит SDA, блок I²C видит занятую шину и не выдаёт START. "
                    "bus_recover() посылает только STOP — этого мало. Допишите её, чтобы после старта программа "
                    "прочитала температуру.";
    t.statementEn = "The MCU was reset mid-read: the sensor holds SDA, the I²C block sees a busy bus and never issues "
                    "START. bus_recover() sends only a STOP — not enough. Complete it so that the program reads the "
                    "temperature after start-up.";
    t.hints = {{"Ведомый ждёт тактов SCL, чтобы дослать свой байт, а пока SDA в нуле, STOP невозможен: STOP — это подъём "
                "SDA при высоком SCL.",
                "The slave waits for SCL clocks to finish its byte, and while SDA is low there can be no STOP (a STOP "
                "is SDA rising while SCL is high)."},
               {"SCL (PB6) уже GPIO open-drain: импульсы BR6 / BS6 по 5 мкс, пока GPIOB->IDR не покажет SDA (бит 7) "
                "высоким, не больше девяти. Потом START и STOP, не опуская SCL: BR7, затем BS7. STOP, начатый с BR6, "
                "выдвинет следующий бит ведомого, а если это 0 — SDA снова прижата.",
                "SCL (PB6) is already a GPIO open-drain output: pulses of BR6 / BS6 of 5 µs each until GPIOB->IDR shows "
                "SDA (bit 7) high, nine at most. Then a START and a STOP with SCL left high: BR7, then BS7. A STOP that "
                "begins with BR6 clocks out the slave's next bit, and a 0 there holds SDA again."}};
    t.explanationRu = "Датчик остановился на третьем бите нулевого байта: ещё шесть тактов добивают байт, на девятом мастер "
                      "не подтверждает, и ведомый отпускает SDA. Девять тактов покрывают целый байт и ACK. SDA = 1 может "
                      "быть и единичным битом посреди байта (0x10 при 16 °C), поэтому START и STOP выдаются при высоком "
                      "SCL: START сбрасывает ведомого, STOP освобождает шину, а спада SCL, который выдвинул бы следующий "
                      "ноль, нет. Затем i2c_init() со SWRST — блок видит свободную шину. Одного-двух тактов мало: SDA всё "
                      "ещё прижата, и STOP не получится.";
    t.explanationEn = "The sensor stopped on the third bit of a zero byte: six more clocks finish the byte, on the ninth "
                      "the master does not acknowledge and the slave releases SDA. Nine clocks cover a whole byte plus the "
                      "ACK. SDA = 1 may also be a single 1 bit inside the byte (0x10 at 16 °C), so the START and the STOP "
                      "are made with SCL left high: the START resets the slave, the STOP frees the bus, and there is no "
                      "SCL fall to clock out a following 0. Then i2c_init() with SWRST lets the block see a free bus. One "
                      "or two clocks are not enough: SDA stays held and no STOP can happen.";
    // Sets the stuck flag on the live board, so the fault can be seen on the scope. The check sets
    // the same flag in its own copies, and a learner who switches it off on the panel does not get
    // an easier check.
    t.setup = [](PrCtx &ctx) {
      i2cDefaults(ctx, true);
      lab3Preset(ctx, "i2c_stuck");
    };
    // Runs two cases, and only the first is the one seen on the bench. The hint to watch SDA
    // instead of counting clocks is what makes a solution pass the second.
    t.check = checkI2cStuck;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_i2c_ee", Stand::i2c, "EEPROM: дождаться готовности по ACK",
                           "EEPROM: wait for readiness by ACK", "17.8");
    t.ownExample = ownEx("pr_i2c_ee", Stand::i2c, "Практикум: EEPROM и опрос ACK", "Practicum: EEPROM and ACK polling",
                         i2cEeCode);
    t.statementRu = "Программа пишет в EEPROM 0x50 два байта отдельными записями: 0x42 в ячейку 0x37 и 0x24 в ячейку 0x80. "
                    "В памяти оказывается только первый. Исправьте ee_write(): каждая запись должна дожидаться "
                    "готовности микросхемы опросом ACK, а не паузой наугад.";
    t.statementEn = "The program writes two bytes into EEPROM 0x50 as separate writes: 0x42 into cell 0x37 and 0x24 into "
                    "cell 0x80. Only the first one ends up in memory. Fix ee_write(): every write has to wait until the "
                    "chip is ready by ACK polling, not by a guessed pause.";
    t.hints = {{"После STOP EEPROM около 5 мс сама переписывает страницу и всё это время не подтверждает свой адрес; "
                "терминал показывает, какая запись не прошла.",
                "After the STOP the EEPROM rewrites the page on its own for about 5 ms and does not acknowledge its "
                "address all that time; the terminal shows which write failed."},
               {"После NACK i2c_start() сама выдаёт STOP и возвращает 0 — повторяйте START с адресом, пока она не "
                "вернёт 1.",
                "After a NACK i2c_start() sends a STOP itself and returns 0, so repeat START and the address until it "
                "returns 1."}};
    t.explanationRu = "Цикл while (!i2c_start(0x50 << 1)) delay_us(200); заставляет вторую запись ждать, пока EEPROM "
                      "закончит первую, — около 17 попыток с NACK за 5 мс. delay_ms(1) слишком мало, а delay_ms(10) «на "
                      "всякий случай» тратит время на каждой записи и ломается на микросхеме с циклом до 10 мс. Опрос "
                      "ACK отвечает ровно тогда, когда память готова.";
    t.explanationEn = "The loop while (!i2c_start(0x50 << 1)) delay_us(200); makes the second write wait until the "
                      "EEPROM has finished the first, about 17 NACKed attempts in 5 ms. delay_ms(1) is too short, and a "
                      "delay_ms(10) added just in case wastes time on every write and breaks on a chip whose cycle "
                      "reaches 10 ms. ACK polling answers exactly when the memory is ready.";
    // Restoring the defaults before the scope preset gives the learner a bus without faults, so
    // the lost second write comes from the program alone.
    t.setup = [](PrCtx &ctx) {
      i2cDefaults(ctx);
      lab3Preset(ctx, "i2c_eeprom");
    };
    t.check = checkI2cEe;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_ol_order", Stand::oled, "Дисплей: экран не загорается", "Display: the screen stays dark",
                           "22а.8");
    t.exampleId = "ol_order";
    t.statementRu = "Байты уходят по SPI, в памяти кадра шахматка, а стекло тёмное. Исправьте порядок команд "
                    "инициализации, чтобы шахматка стала видна. Проверка запускает программу на модели контроллера.";
    t.statementEn = "The bytes arrive over SPI, the frame memory holds a checkerboard, yet the glass is dark. Fix the "
                    "order of the init commands so that the checkerboard is visible. The check runs the program on the "
                    "controller model.";
    t.hints = {{"Стеклу нужно высокое напряжение, его даёт накачка 0x8D 0x14, а запускается она в момент команды 0xAF.",
                "The glass needs a high voltage, which the 0x8D 0x14 charge pump gives, and the pump starts at the "
                "moment of the 0xAF command."},
               {"Сравните с oled_init() в начале программы: где там стоит 0xAF?",
                "Compare with oled_init() at the top of the program and look where 0xAF stands there."}};
    t.explanationRu = "Команда накачки идёт до 0xAF: 0xAF включает панель и запускает накачку, только если та уже "
                      "разрешена. Здесь 0xAF пришла первой, контроллер считается включённым, а разрешённая позже накачка "
                      "ждёт следующей 0xAF. Просто убрать раннюю 0xAF мало — тогда экран попросту выключен. Обычный "
                      "порядок: всё выключить, настройки, накачка, включение.";
    t.explanationEn = "The pump command goes before 0xAF, because 0xAF switches the panel on and starts the pump only if "
                      "it is already enabled. Here 0xAF came first, the controller counts as switched on, and the pump "
                      "enabled later waits for the next 0xAF. Dropping the early 0xAF is not enough, since then the screen "
                      "is simply off. The usual order is everything off, the settings, the pump, on.";
    // Judged by the state of the display controller after the run and not by the program text, so
    // any order of commands that lights the panel is accepted.
    t.check = checkOlOrder;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_ol_text", Stand::oled, "Дисплей: строка в нужном месте", "Display: a line in the right place",
                           "22а.2");
    t.exampleId = "ol_text";
    t.statementRu = "Добавьте в программу строку «STM32 LAB»: первая точка — в столбце 30, по высоте — страница 6 (ряды "
                    "точек 48…55). Остальной экран сохраните. Проверка читает память кадра контроллера.";
    t.statementEn = "Add the line “STM32 LAB” to the program: its first dot at column 30, its height on page 6 (dot rows "
                    "48…55). Keep the rest of the screen. The check reads the controller frame memory.";
    t.hints = {{"oled_text(col, page, s) уже есть: её окно 0x21/0x22 начинается с этого столбца и занимает одну страницу.",
                "oled_text(col, page, s) already exists and its 0x21/0x22 window starts at that column and spans one "
                "page."},
               {"Страница — 8 рядов точек, поэтому передаётся номер страницы, а не ряда: 48 после маски 0…7 станет "
                "страницей 0.",
                "A page is 8 dot rows, so the page number is passed, not the row: 48 becomes page 0 after the mask "
                "0…7."}};
    t.explanationRu = "oled_text(30, 6, \"STM32 LAB\") пишет 9 символов по 6 столбцов — столбцы 30…83 страницы 6. Байт "
                      "страницы — столбик из 8 точек с битом 0 сверху, поэтому по вертикали текст ставится только "
                      "страницами, а «на 3 точки ниже» — это уже сдвиг битов через две страницы. Если передать 48, "
                      "команда 0x22 возьмёт 48 & 7 = 0, и строка ляжет поверх верхней.";
    t.explanationEn = "oled_text(30, 6, \"STM32 LAB\") writes 9 characters of 6 columns, columns 30…83 of page 6. A page "
                      "byte is a column of 8 dots with bit 0 on top, so text is placed vertically only by pages, and "
                      "“3 dots lower” already means shifting bits across two pages. Passing 48 makes command 0x22 take "
                      "48 & 7 = 0, and the line lands over the top one.";
    // Also verifies the three lines the example draws, whose texts are repeated in the check. A
    // change to the example ol_text has to be made there as well.
    t.check = checkOlText;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_ol_speed", Stand::oled, "Дисплей: мусор при 36 МГц", "Display: garbage at 36 MHz", "18.3");
    t.exampleId = "ol_fast";
    t.statementRu = "Программа выводит «TOO FAST» в левый верхний угол, а на экране мусор. Найдите причину и исправьте "
                    "настройку SPI: текст на стекле должен совпасть, а SCK — остаться самым быстрым из тех, что "
                    "выдерживает контроллер.";
    t.statementEn = "The program prints “TOO FAST” in the top left corner, yet the screen shows garbage. Find the cause "
                    "and fix the SPI setup: the text on the glass has to match, and SCK has to stay the fastest the "
                    "controller can take.";
    t.hints = {{"SCK = fPCLK2 / 2^(BR + 1) при fPCLK2 = 72 МГц: что даёт pins_init(0), если контроллер держит не больше "
                "10 МГц?",
                "SCK = fPCLK2 / 2^(BR + 1) with fPCLK2 = 72 MHz: what does pins_init(0) give when the controller takes "
                "at most 10 MHz?"},
               {"BR — биты 3…5 SPI1->CR1: SPI_CR1_BR_0 даёт /4, SPI_CR1_BR_1 — /8, оба вместе — /16.",
                "BR is bits 3 to 5 of SPI1->CR1: SPI_CR1_BR_0 gives /4, SPI_CR1_BR_1 /8, both /16."}};
    t.explanationRu = "pins_init(SPI_CR1_BR_1) даёт 72 / 8 = 9 МГц — ближайшую частоту не выше 10 МГц. На 36 и 18 МГц "
                      "контроллер теряет первый бит, каждый байт сдвигается на один, команды становятся другими командами, "
                      "а символы — мусором. /16 = 4,5 МГц тоже работает, но кадр из 1024 байт идёт вдвое дольше. Предел "
                      "SCK берётся из документации на дисплей (tcycle), а не на SPI микроконтроллера.";
    t.explanationEn = "pins_init(SPI_CR1_BR_1) gives 72 / 8 = 9 MHz, the nearest rate not above 10 MHz. At 36 and 18 MHz "
                      "the controller misses the first bit, every byte shifts by one, commands turn into other commands "
                      "and glyphs into garbage. /16 = 4.5 MHz also works, but a 1024-byte frame then takes twice as long. "
                      "The SCK limit comes from the display's datasheet (tcycle), not from the microcontroller's SPI.";
    // Looks at the SPI setting left at the end of the run and at the glass, so the speed may be
    // set through pins_init or directly in CR1.
    t.check = checkOlSpeed;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_adc_n", Stand::adc, "АЦП: сколько усреднять", "ADC: how much to average", "165.8");
    t.exampleId = "adc_avg";
    t.statementRu = "Шум источника — 5 мВ: сырые отсчёты разбросаны с σ ≈ 6,2 LSB, среднее из N = 16 — с σ ≈ 1,6 LSB. "
                    "Подберите N — степень двойки, чтобы деление было сдвигом, — наименьшее, при котором σ среднего "
                    "(столбец 2) не больше 1 LSB.";
    t.statementEn = "The source noise is 5 mV — raw samples scatter by σ ≈ 6.2 LSB, the mean of N = 16 by ≈ 1.6 LSB. "
                    "Pick N — a power of two, so the division is a shift — the smallest one that keeps the σ of the mean "
                    "(column 2) within 1 LSB.";
    t.hints = {{"Шум независимых отсчётов падает как √N: чтобы уменьшить его вчетверо, N нужно в 16 раз больше.",
                "The noise of independent samples falls as √N, so four times less needs 16 times more N."},
               {"Целочисленный результат добавляет своё квантование 1/√12 ≈ 0,29 LSB: σ² = 6,2²/N + 1/12.",
                "The integer result adds its own quantisation of 1/√12 ≈ 0.29 LSB, so σ² = 6.2²/N + 1/12."}};
    t.explanationRu = "N = 64 даёт σ ≈ √(6,2²/64 + 1/12) ≈ 0,83 LSB; 32 — около 1,1, а 128 — около 0,6 при вдвое большем "
                      "времени: каждое удвоение N снижает шум лишь в √2 раз и удваивает время измерения. Усреднение "
                      "помогает только против шума, меняющегося от отсчёта к отсчёту; смещение, ошибка опорного "
                      "напряжения и медленный дрейф остаются.";
    t.explanationEn = "N = 64 gives σ ≈ √(6.2²/64 + 1/12) ≈ 0.83 LSB; 32 gives ≈ 1.1 and 128 ≈ 0.6 at twice the time, "
                      "since every doubling of N cuts the noise only by √2 and doubles the measurement time. Averaging "
                      "only helps against noise that changes from sample to sample, while an offset, a reference error "
                      "and a slow drift stay.";
    // The bench needs no setup here, since the check and the example both work with the default
    // ADC settings.
    t.check = checkAdcN;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_adc_hum", Stand::adc, "АЦП: убрать наводку 50 Гц", "ADC: remove the 50 Hz hum", "81.3");
    t.ownExample = ownEx("pr_adc_hum", Stand::adc, "Практикум: наводка 50 Гц", "Practicum: 50 Hz hum", adcHumCode);
    t.statementRu = "На входе — сетевая наводка 50 Гц (20 мВ ≈ 25 LSB). Программа усредняет K = 8 отсчётов через "
                    "500 мкс, и результат гуляет на десятки LSB. Измените усреднение так, чтобы σ результата была не "
                    "больше 2 LSB.";
    t.statementEn = "The input carries 50 Hz mains hum (20 mV ≈ 25 LSB). The program averages K = 8 samples 500 µs apart, "
                    "and the result wanders by tens of LSB. Change the averaging so that the σ of the result is within "
                    "2 LSB.";
    t.hints = {{"8 отсчётов через 500 мкс — окно 4 мс, пятая часть периода сети: синус за это время почти не меняется, и "
                "среднее его не гасит.",
                "8 samples 500 µs apart make a 4 ms window, a fifth of the mains period, in which the sine barely "
                "changes, so the mean does not cancel it."},
               {"Синус, просуммированный за целое число периодов, даёт ноль, а период 50 Гц — 20 мс.",
                "A sine summed over a whole number of periods gives zero, and the 50 Hz period is 20 ms."}};
    t.explanationRu = "K = 40 делает окно ровно 20 мс: наводка суммируется в ноль при любой фазе, σ ≈ 0,5 LSB — остаётся "
                      "только шум. Окно 10 мс (K = 20) хуже, чем кажется: половина периода оставляет до ±16 LSB в "
                      "зависимости от фазы. Сигма-дельта АЦП с подавлением 50/60 Гц пользуются тем же приёмом — время "
                      "интегрирования кратно периоду сети.";
    t.explanationEn = "K = 40 makes the window exactly 20 ms: the hum sums to zero at any phase and σ ≈ 0.5 LSB, only the "
                      "noise is left. A 10 ms window (K = 20) is worse than it looks: half a sine period leaves ±16 LSB "
                      "depending on the phase. Sigma-delta ADCs with 50/60 Hz rejection use the same trick, an "
                      "integration time that is a multiple of the mains period.";
    // Gives the live bench the same settings the check uses, through the shared adcHumCfg, so the
    // σ on the plotter panel can be compared with the verdict.
    t.setup = [](PrCtx &ctx) { adcSet(ctx, [](AdcCfg &c) { adcHumCfg(c); }); };
    t.check = checkAdcHum;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_adc_smp", Stand::adc, "АЦП: время выборки при Rs = 47 кОм",
                           "ADC: the sample time at Rs = 47 kΩ", "180.1");
    t.ownExample = ownEx("pr_adc_smp", Stand::adc, "Практикум: время выборки при 47 кОм",
                         "Practicum: the sample time at 47 kΩ", adcSmpCode);
    t.statementRu = "Источник 2,5 В с выходным сопротивлением 47 кОм, и АЦП читает канал 0,5 В прямо перед ним. При "
                    "SMP = 0 код ≈ 1310 вместо ≈ 3102. Подберите самое короткое время выборки (код SMP), при котором "
                    "ошибка не больше 2 LSB.";
    t.statementEn = "A 2.5 V source with a 47 kΩ output resistance, and the ADC reads a 0.5 V channel just before it. At "
                    "SMP = 0 the code is ≈ 1310 instead of ≈ 3102. Pick the shortest sample time (the SMP code) that "
                    "keeps the error within 2 LSB.";
    t.hints = {{"Конденсатор УВХ 8 пФ заряжается через Rs + 1 кОм: τ = 48 кОм · 8 пФ ≈ 0,38 мкс, ошибка — 2 В · "
                "exp(−tS/τ).",
                "The 8 pF sample-and-hold capacitor charges through Rs + 1 kΩ: τ = 48 kΩ · 8 pF ≈ 0.38 µs, and the "
                "error is 2 V · exp(−tS/τ)."},
               {"2 LSB — это 1,6 мВ: нужно exp(−tS/τ) ≤ 0,0008, то есть tS ≥ 7,1·τ ≈ 2,7 мкс при такте АЦП 1/12 МГц.",
                "2 LSB are 1.6 mV, which needs exp(−tS/τ) ≤ 0.0008, that is tS ≥ 7.1·τ ≈ 2.7 µs, with an ADC cycle of "
                "1/12 MHz."}};
    t.explanationRu = "SMP = 4 (41,5 такта, 3,5 мкс) оставляет ≈ 0,3 LSB; SMP = 3 (28,5 такта, 2,4 мкс) — ≈ 5 LSB, это "
                      "всего 6,2·τ. Каждое лишнее τ делит ошибку на e, так что от ≈ 1800 LSB при 1,5 такта до долей LSB — "
                      "меньше десяти τ. Если времени нет, помогает конденсатор на входе или буфер на ОУ (раздел 180.2).";
    t.explanationEn = "SMP = 4 (41.5 cycles, 3.5 µs) leaves ≈ 0.3 LSB; SMP = 3 (28.5 cycles, 2.4 µs) ≈ 5 LSB, only 6.2·τ. "
                      "Each extra τ divides the error by e, so from ≈ 1800 LSB at 1.5 cycles to a fraction of an LSB "
                      "takes under ten τ. Without the time to spare, a capacitor at the input or an op-amp buffer helps "
                      "(section 180.2).";
    // Shares adcSmpCfg with the check. Both see a 2.5 V source without noise, so the code in the
    // terminal is the one the verdict quotes.
    t.setup = [](PrCtx &ctx) { adcSet(ctx, [](AdcCfg &c) { adcSmpCfg(c); }); };
    t.check = checkAdcSmp;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_adc_median", Stand::adc, "АЦП: медиана против выбросов", "ADC: a median against spikes",
                           "81.4");
    t.ownExample = ownEx("pr_adc_median", Stand::adc, "Практикум: медиана против выбросов",
                         "Practicum: a median against spikes", adcMedianCode);
    t.statementRu = "На входе 1,65 В со слабым шумом и редкими выбросами ±250 мВ. Программа печатает среднее из 5 "
                    "отсчётов — и выбросы проходят сквозь него на десятки LSB. Замените фильтр так, чтобы результат "
                    "никогда не уходил от входа больше чем на 15 LSB.";
    t.statementEn = "The input is 1.65 V with weak noise and rare ±250 mV spikes. The program prints a mean of 5 samples "
                    "— and the spikes show through it by tens of LSB. Replace the filter so that the result never strays "
                    "from the input by more than 15 LSB.";
    t.hints = {{"Среднее размазывает выброс: 310 LSB / 5 ≈ 60 LSB. Нужен фильтр, которому безразличен один дикий отсчёт "
                "из пяти.",
                "A mean smears a spike, 310 LSB / 5 ≈ 60 LSB, so a filter is needed that ignores one wild sample out of "
                "five."},
               {"Медиана: отсортируйте копию v[] (пять чисел, сортировка вставками) и возьмите средний элемент s[2].",
                "The median: sort a copy of v[] (five numbers, insertion sort) and take the middle element s[2]."}};
    t.explanationRu = "Медиана из 5 отбрасывает до двух выбросов в окне, и худшее отклонение — пара LSB, тогда как один "
                      "выброс сдвигает среднее на ≈ 60 LSB, а два в одном окне — на ≈ 120. Цена — сортировка, и обычный "
                      "шум медиана гасит хуже среднего. Выбросить один отсчёт и усреднить остальные не помогает: выброс "
                      "может попасть на любой из пяти. Отсюда частая пара: медиана из 3…5, затем среднее.";
    t.explanationEn = "A median of 5 drops up to two spikes per window, so the worst deviation is a couple of LSB, while "
                      "one spike moves the mean by ≈ 60 LSB and two in one window by ≈ 120. The price is the sort, and the "
                      "median handles ordinary noise worse than the mean. Dropping one sample and averaging the rest does "
                      "not help, since a spike can land on any of the five. Hence the common pair, a median of 3 to 5 "
                      "followed by a mean.";
    // The live bench has the random spikes but not the planted pairs, which the check adds through
    // adcMedianCfg. A filter that drops just one sample may therefore look good for a while on the
    // bench and still fail the check.
    t.setup = [](PrCtx &ctx) { adcSet(ctx, [](AdcCfg &c) { adcSpikeCfg(c); }); };
    t.check = checkAdcMedian;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
