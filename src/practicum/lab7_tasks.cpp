/*
 * Runs a learner's program headless on a simulated bench, reads what the bench or the terminal
 * shows, and words a Russian and an English verdict. A check picks an example's setup, starts a
 * memoised run whose end condition watches the board step by step, and then judges the finished
 * run from its end state and from what the condition gathered. Run keys must name everything that
 * shapes a run, because a second request with the same key gets the stored result. The task table
 * at the end ties statements, hints and explanations to these checks, so limits quoted in the
 * texts have to agree with the constants the checks use.
 */
#include "practicum/lab7_tasks.h"
#include "practicum/parse.h"

#include <algorithm>
#include <charconv>
#include <functional>
#include <cmath>
#include <limits>

#include "base/numtext.h"
#include "board/lab4_cfg.h"
#include "board/periph_terminal.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/lab4_bench.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"

namespace practicum {

namespace practicum_lab7 {

// The store is a function-local static, so it is built on first use whatever the initialisation
// order of other sources. The same first call registers its clearer with the shared list, exactly
// once: the second static runs its initialiser one time, and later calls just return the store.
Memo<PrRun> &memo() {
  static Memo<PrRun> m;
  static const bool registered = [] {
    memoClearers().push_back([] { m.clear(); });
    return true;
  }();
  (void)registered;
  return m;
}

// Gives a copy of the text, and an empty string when the board has no terminal, so parsers
// downstream see "nothing printed" and need no null test.
std::string term(const PrRun &run) {
  if (const sandbox::TerminalDevice *t = sandbox::terminalOf(run.board())) return t->text();
  return {};
}

// Fixes the first argument at 1 for the verdict texts, so 300 ms given as 0.3 s prints as "0,3" in
// Russian and "0.3" in English.
std::string n(bool ru, double x) { return practicum::n(1, ru, x); }

}  // namespace practicum_lab7

// The order inside init matters: defaults first, so nothing is left from an earlier setup, then
// the example's values, then the tweak, which therefore wins over both. An exampleId without a
// setup leaves the defaults in place. The bench comes last because it has to start from the
// finished settings.
RunOpts l7Opts(const std::string &exampleId, std::function<void(sandbox::Lab7Cfg &)> tweak) {
  RunOpts o;
  // The end conditions below are looked at on this grid, so the times they note, such as when a
  // picture appeared, are multiples of a 20 ms step rather than exact moments.
  o.stepMs = 20;
  // The id is copied and the tweak moved into the closure, because init is called after this
  // function has returned and references to the parameters would dangle.
  o.init = [exampleId, tweak = std::move(tweak)](sandbox::Board &b) {
    if (auto *cfg = dynamic_cast<sandbox::Lab4Cfg *>(b.lab4Cfg.get())) {
      cfg->defaults();
      const sandbox::Lab4SetupMap &setups = sandbox::lab4Setups();
      if (auto it = setups.find(exampleId); it != setups.end() && it->second.apply) it->second.apply(*cfg);
      if (tweak) tweak(cfg->lab7);
    }
    // The restart stands outside the settings test, so a bench is reset even on a board whose
    // settings are of another type.
    if (b.ext) b.ext->reset();
  };
  return o;
}

// With an empty tweakKey the key is built without that field, so these runs share memo entries
// with untweaked calls of the longer forms.
PrRun l7Run(Stand stand, const std::string &code, int ms, const std::string &exampleId) {
  return l7Run(stand, code, ms, exampleId, "", {});
}

// A tweak is a function and cannot be part of a key by itself, so tweakKey has to name what it
// does. Two different tweaks under one name would share the first one's run.
PrRun l7Run(Stand stand, const std::string &code, int ms, const std::string &exampleId, const std::string &tweakKey,
            const std::function<void(sandbox::Lab7Cfg &)> &tweak) {
  return l7RunUntil(stand, code, ms, exampleId, tweakKey, tweak, "", {});
}

// Runs the program once per distinct key and hands out a copy of the stored run. The key holds the
// stand, the time, the example, the optional tweak name and the code; doneKey must in the same way
// tell one end condition from another, since the function itself is not compared.
PrRun l7RunUntil(Stand stand, const std::string &code, int ms, const std::string &exampleId, const std::string &tweakKey,
                 const std::function<void(sandbox::Lab7Cfg &)> &tweak, const std::string &doneKey,
                 std::function<bool(sandbox::Board &)> done) {
  std::string key =
      tweakKey.empty() ? runKey({"l7", base::itos(static_cast<int>(stand)), base::itos(ms), exampleId}, code)
                       : runKey({"l7", base::itos(static_cast<int>(stand)), base::itos(ms), exampleId, tweakKey}, code);
  // A run that may stop early must not be mistaken for a full run of the same ms, so its key gets
  // a prefix as well as the name of the condition.
  if (done) key = "until " + doneKey + " " + key;
  return *practicum_lab7::memo().get(key, [&] {
    RunOpts o = l7Opts(exampleId, tweak);
    o.done = done;
    return prRun(stand, code, ms, o);
  });
}

namespace {

// Gives null when the board carries another kind of bench or none, which callers turn into the
// model-failed verdict. The pointer is borrowed from the board, so the run has to outlive it.
template <class T>
T *extOf(const PrRun &run) {
  return dynamic_cast<T *>(run.board().ext.get());
}

std::string num(int64_t v) { return base::itos(v); }

// A plain range test, unlike std::isdigit, is defined for negative chars too. Terminal text may
// hold UTF-8 Cyrillic, whose bytes are negative where char is signed.
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The display runs: the statement's ms at least, then until the display has shown the picture
// for kDispHoldMs without a break, at most as long as a program that waits first needs for
// that. A picture that is there for a moment and then goes is no answer.
constexpr int kDispHoldMs = 1000;

namespace {

// held and goneMs are not opposites: a picture may go, come back and then stay, which leaves
// goneMs set and held true. Callers therefore test held first and report the loss only when the
// picture did not stay in the end.
struct DispOut {
  PrRun run;
  bool held = false;            // the picture stayed kDispHoldMs
  int shownMs = -1, goneMs = -1;  // when it was first there, and when it first went again
  std::string goneRu, goneEn;   // what the display showed then
};

// A display run as above: `right` tells the picture, `state` words what the display shows.
std::shared_ptr<const DispOut> dispRun(Stand stand, const std::string &code, const std::string &exampleId,
                                       int minMs, std::function<bool(const sandbox::Board &)> right,
                                       std::function<std::pair<std::string, std::string>(const sandbox::Board &)> state) {
  // The cap is the statement's minimum, the allowance for one late result and the full hold time,
  // so a picture that first appears at the end of the allowance can still be held long enough to
  // pass.
  const int cap = minMs + runCap(1) + kDispHoldMs;
  // The two callbacks are not in the key, so one stand and example must go with one pair of them.
  // minMs needs no field of its own, since it is contained in the cap.
  return cached<DispOut>(runKey({"l7disp", base::itos(int(stand)), exampleId, base::itos(cap)}, code), [&] {
    // The end condition is stored as a copyable function object, so its state lives behind shared
    // pointers: every copy and the code after the run then see the same values.
    auto out = std::make_shared<DispOut>();
    auto since = std::make_shared<int>(-1), wrongAt = std::make_shared<int>(-1);
    auto wrongTxt = std::make_shared<std::pair<std::string, std::string>>();
    RunOpts o = l7Opts(exampleId);
    // With minMs at 600, a picture first seen at 100 ms ends the run at 1100 ms. Should it be
    // wrong at 500 and 520 ms, goneMs becomes 500 and the count starts anew; right again from 700
    // ms, it ends the run at 1700 ms.
    o.done = [=](sandbox::Board &b) {
      const int t = int(b.time / sandbox::kTicksPerMs);
      if (right(b)) {
        *wrongAt = -1;
        // A single wrong step clears only wrongAt, so the streak keeps its old start here and the
        // hold time is not counted from zero after a redraw.
        if (*since < 0) *since = t;
        if (out->shownMs < 0) out->shownMs = t;
        // Both conditions are needed: the first keeps the run going for the statement's time even
        // when the picture came at once, the second demands an unbroken hold up to this step.
        return t >= minMs && t - *since >= kDispHoldMs;
      }
      // A picture redrawn a piece at a time may be caught between its pieces at one step: it
      // has gone only when it is still wrong at the next.
      if (*since < 0) return false;
      // The time and the wording are taken at the first wrong step, though the loss is confirmed
      // only at the next. By then the display may have changed again, and the verdict has to quote
      // the moment it names.
      if (*wrongAt < 0) {
        *wrongAt = t;
        *wrongTxt = state(b);
        return false;
      }
      // Later losses are not recorded, so shownMs and goneMs describe the first appearance and the
      // first loss, a pair that fits in one sentence.
      if (out->goneMs < 0) {
        out->goneMs = *wrongAt;
        std::tie(out->goneRu, out->goneEn) = *wrongTxt;
      }
      *since = *wrongAt = -1;
      return false;
    };
    // This copy is made before the run and carries just the initial values. The callback fills
    // *out while the program runs, which is why its fields are copied over one by one afterwards.
    DispOut r = *out;
    r.run = prRun(stand, code, cap, o);
    r.shownMs = out->shownMs;
    r.goneMs = out->goneMs;
    r.goneRu = out->goneRu;
    r.goneEn = out->goneEn;
    // The condition returning true is what marks a run as ended, so a run stopped by the cap
    // counts as not held, even with the picture on at that moment.
    r.held = r.run.ended;
    return r;
  });
}

// The counts are part of the text because a dark display has different causes: lost clocks point
// to timing, unknown commands to the order of bits. Russian puts numbers after a dash and so needs
// no plural forms, while English goes through enCount.
std::string tmState(const sandbox::Tm1637Bench &tm, bool ru) {
  if (ru)
    return (tm.displayOn ? "«" + tm.text() + "»" : std::string("тёмный")) + ", байтов с ACK — " + num(tm.ackedBytes) +
           ", потеряно тактов — " + num(tm.lostClocks) + ", неизвестных команд — " + num(tm.badCommands);
  return (tm.displayOn ? "“" + tm.text() + "”" : std::string("dark")) + ", " +
         enCount(tm.ackedBytes, "byte", "bytes") + " ACKed, " + enCount(tm.lostClocks, "clock", "clocks") + " lost, " +
         enCount(tm.badCommands, "unknown command", "unknown commands");
}

}  // namespace

// Judges in stages: a failed run first, then a picture that came and went, then the end state by
// tmVerdict. runOut may be null; otherwise it is filled before any return, so a caller can look at
// the bench for a failed check too.
PrVerdict tmCheck(const std::string &code, const std::string &exampleId, PrRun *runOut) {
  const auto o = dispRun(
      Stand::tm1637, code, exampleId, 600,
      [](const sandbox::Board &b) {
        const auto *tm = dynamic_cast<const sandbox::Tm1637Bench *>(b.ext.get());
        // The counters must be zero along with the right text, so a display that reads "1234"
        // while the bench counts a lost clock is not yet right, and the hold time does not start.
        // tmVerdict repeats the same four conditions and has to be changed together with this.
        return tm && tm->displayOn && tm->text() == "1234" && tm->badCommands == 0 && tm->lostClocks == 0;
      },
      [](const sandbox::Board &b) {
        const auto *tm = dynamic_cast<const sandbox::Tm1637Bench *>(b.ext.get());
        return tm ? std::make_pair(tmState(*tm, true), tmState(*tm, false)) : std::make_pair(std::string(), std::string());
      });
  if (runOut) *runOut = o->run;
  if (o->run.failed()) return o->run.verdict();
  if (!o->held && o->goneMs >= 0)
    return {false,
            "Индикатор показывал «1234» на " + num(o->shownMs) + "-й мс, а на " + num(o->goneMs) + "-й: " + o->goneRu +
                ". Показывать «1234» надо всё время.",
            "The display showed “1234” at " + num(o->shownMs) + " ms, but at " + num(o->goneMs) + " ms: " + o->goneEn +
                ". It has to keep showing “1234”."};
  PrVerdict v = tmVerdict(o->run);
  const auto *tm = extOf<sandbox::Tm1637Bench>(o->run);
  // The waiting time is added only when the text is absent. With "1234" lit and a counter above
  // zero, saying that the run waited for "1234" would contradict what the learner sees.
  if (v.ok || !tm || (tm->displayOn && tm->text() == "1234")) return v;
  v.ru += " Прогон ждал «1234» " + waitedTxt(o->run.endMs, true) + ".";
  v.en += " The run waited " + waitedTxt(o->run.endMs, false) + " for “1234”.";
  return v;
}

// Works like the check of the other display, with a 300 ms minimum. The picture is right at 8
// matching rows, and the worded state is the row count, which fits both the sentence about a lost
// picture and the bench being of another type (0 rows).
PrVerdict mxCheck(const std::string &code, const std::string &exampleId) {
  const auto o = dispRun(
      Stand::max7219, code, exampleId, 300,
      [](const sandbox::Board &b) {
        const auto *mx = dynamic_cast<const sandbox::Max7219Bench *>(b.ext.get());
        return mx && prMxRowsOk(mx->picture()) == 8;
      },
      [](const sandbox::Board &b) {
        const auto *mx = dynamic_cast<const sandbox::Max7219Bench *>(b.ext.get());
        const std::string n = num(mx ? prMxRowsOk(mx->picture()) : 0);
        return std::make_pair("совпало строк: " + n + " из 8", "only " + n + " of 8 rows matched");
      });
  if (o->run.failed()) return o->run.verdict();
  if (!o->held && o->goneMs >= 0)
    return {false,
            "Смайлик был целиком на " + num(o->shownMs) + "-й мс, а на " + num(o->goneMs) + "-й " + o->goneRu +
                ". Смайлик должен оставаться целиком.",
            "The whole smiley was there at " + num(o->shownMs) + " ms, but at " + num(o->goneMs) + " ms " + o->goneEn +
                ". The smiley has to stay whole."};
  PrVerdict v = mxVerdict(o->run);
  if (v.ok) return v;
  v.ru += " Прогон ждал смайлик целиком " + waitedTxt(o->run.endMs, true) + ".";
  v.en += " The run waited " + waitedTxt(o->run.endMs, false) + " for the whole smiley.";
  return v;
}

// Looks just at the state at the end of the run and knows nothing of how long it lasted; holding
// the picture is the business of tmCheck, which calls this once its own cases are settled.
PrVerdict tmVerdict(const PrRun &run) {
  if (run.failed()) return run.verdict();
  const auto *tm = extOf<sandbox::Tm1637Bench>(run);
  if (!tm) return modelFailedVerdict();
  const std::string text = tm->text();
  if (tm->displayOn && text == "1234" && tm->badCommands == 0 && tm->lostClocks == 0)
    return {true,
            "Индикатор показывает «1234», кадров " + num(tm->frames) + ", байтов с ACK " + num(tm->ackedBytes) +
                ", потерянных тактов нет.",
            "The display shows “1234”, " + enCount(tm->frames, "frame", "frames") + ", " +
                enCount(tm->ackedBytes, "byte", "bytes") + " ACKed, no lost clocks."};
  return {false, "Индикатор: " + tmState(*tm, true) + ".", "The display: " + tmState(*tm, false) + "."};
}

// Turns eight numbers into rows of '#' and '.', the highest bit leftmost: a row value of 1 would
// give seven dots and then '#'. The strings have the form of the bench's picture(), so the two
// compare directly, and the static keeps the returned reference valid.
const std::array<std::string, 8> &prMxSmile() {
  static const std::array<std::string, 8> rows = [] {
    const int bits[8] = {60, 66, 165, 129, 165, 153, 66, 60};
    std::array<std::string, 8> r;
    for (int i = 0; i < 8; ++i)
      for (int b = 7; b >= 0; --b) r[size_t(i)] += (bits[i] >> b) & 1 ? '#' : '.';
    return r;
  }();
  return rows;
}

// Rows are compared whole, so the result runs from 0 to 8 and one wrong dot costs its entire row.
// A picture shifted by a row may still score where neighbouring rows are alike.
int prMxRowsOk(const std::array<std::string, 8> &picture) {
  int ok = 0;
  for (size_t i = 0; i < 8; ++i) ok += picture[i] == prMxSmile()[i];
  return ok;
}

// The end-state judgement behind mxCheck. It takes the bench's type as a precondition of the
// model, not of the program: a missing bench yields the model-failed verdict instead of a wrong
// answer.
PrVerdict mxVerdict(const PrRun &run) {
  if (run.failed()) return run.verdict();
  const auto *mx = extOf<sandbox::Max7219Bench>(run);
  if (!mx) return modelFailedVerdict();
  const int rows = prMxRowsOk(mx->picture());
  if (rows == 8)
    return {true, "Смайлик целиком: все 8 строк на месте.", "The whole smiley: all 8 rows are in place."};
  return {false, "Совпало строк: " + num(rows) + " из 8.", num(rows) + " of 8 rows match."};
}

namespace {

// The line with a sign parted from its digits joined to them: "m=- 0.5 g" is "m=-0.5 g". Only
// a sign that starts a value (after "=", ":" or at the start) is joined.
std::string joinSign(std::string_view line) {
  // For "m=- 0.5 g" the sign is copied, the walk back finds "=", the walk ahead finds "0" two
  // places on, and i jumps so that the blank between is skipped. In "5 - 3" the walk back finds
  // "5", so the text stays as it is.
  std::string out;
  for (size_t i = 0; i < line.size(); ++i) {
    out += line[i];
    if (line[i] != '-') continue;
    // p starts at the sign just appended and moves back over blanks, so "m= - 0.5" is treated like
    // "m=- 0.5". Reaching 0 means the sign opens the line.
    size_t p = out.size() - 1;
    while (p > 0 && out[p - 1] == ' ') --p;
    if (p > 0 && out[p - 1] != '=' && out[p - 1] != ':') continue;
    size_t j = i + 1;
    while (j < line.size() && line[j] == ' ') ++j;
    // The jump needs at least one blank and a digit after it; a lone dash or a dash before a word
    // is left alone. i stops one short because the loop's own step moves it to the digit.
    if (j > i + 1 && j < line.size() && isDigit(line[j])) i = j - 1;
  }
  return out;
}

}  // namespace

// A labelled value is preferred to a number before a unit, so in a line with several numbers the
// one named as the mass is taken. The unit forms are the fallback for programs that print just
// "500 g" or "500 г". Empty when no form fits.
std::optional<double> prHxGrams(std::string_view line) {
  const std::string l = joinSign(line);
  if (auto v = practicum::labelled(l, "m")) return v;
  if (auto v = practicum::labelled(l, {"mass", "Mass", "масса", "Масса", "weight", "Weight", "вес", "Вес"})) return v;
  if (auto v = practicum::beforeUnit(l, "g")) return v;
  return practicum::beforeUnit(l, "г");
}

// Lines without a mass do not clear the result, so a status line printed after the last weighing
// does no harm. Empty when no line gives a mass.
std::optional<double> prHxLastGrams(const std::string &text) {
  std::optional<double> last;
  for (const std::string &line : practicum::textLines(text, true))
    if (auto v = prHxGrams(line)) last = v;
  return last;
}

// Takes the last line labelled "raw", as a whole number. The value is read as a double, so it has
// to be bounded before rounding: std::llround has no defined result beyond the 64-bit range, and
// the limits of ±9.2e18 lie just inside it.
std::optional<int64_t> prHxLastRaw(const std::string &text) {
  std::optional<int64_t> last;
  for (const std::string &line : practicum::textLines(text, true))
    if (auto v = practicum::labelled(joinSign(line), "raw")) {
      // A number too long for 64 bits is far from any reading: keep it out of range.
      if (*v >= 9.2e18) last = std::numeric_limits<int64_t>::max();
      else if (*v <= -9.2e18) last = std::numeric_limits<int64_t>::min();
      else last = std::llround(*v);
    }
  return last;
}

// irVerdict compares with this fixed list, whereas checkIr derives its presses from the example's
// script. A change to the keys of that script therefore has to be made here as well.
const std::vector<int> &prIrPressed() {
  // "CH-", "1", "2", "3", "+", "PLAY": the keys 0, 12, 13, 14, 7 and 5 of the remote.
  static const std::vector<int> codes = {0x45, 0x0C, 0x18, 0x5E, 0x15, 0x43};
  return codes;
}

namespace {

// A printed command code as hexadecimal and as decimal digits; -1 where it does not read so.
struct IrTok {
  // Both readings are kept because the digits alone do not settle the base: "12" is 18 in
  // hexadecimal and 12 in decimal. "0x45" has just the first, "067" just the second. Which one the
  // program means is decided later, over the whole list.
  int hex = -1, dec = -1;
};

// Every "cmd" as a word of its own, then blanks, "=" or ":", and the code: one or two
// hexadecimal digits in either case, "0x" before them or not ("cmd=0C", "CMD: 0x0c"), or up to
// three decimal digits ("cmd=12"), then no further letter or digit ("cmd=5E7" reads as nothing).
std::vector<IrTok> irToks(std::string_view text) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  auto hexDigit = [&](char c) {
    c = lower(c);
    return isDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
  };
  auto wordChar = [&](char c) { return isDigit(c) || (lower(c) >= 'a' && lower(c) <= 'z') || c == '_'; };
  std::vector<IrTok> out;
  // The bound is written as a sum, since text.size() - 3 would wrap to a huge number for a text
  // shorter than three characters.
  for (size_t at = 0; at + 3 <= text.size(); ++at) {
    if (lower(text[at]) != 'c' || lower(text[at + 1]) != 'm' || lower(text[at + 2]) != 'd') continue;
    // Rejects a longer name that merely ends in these letters, such as "lastcmd=45" or
    // "ir_cmd=45".
    if (at > 0 && wordChar(text[at - 1])) continue;
    size_t i = at + 3;
    while (i < text.size() && text[i] == ' ') ++i;
    // The separator is optional, like the blanks around it, so "cmd 45" reads as well as "cmd =
    // 45".
    if (i < text.size() && (text[i] == '=' || text[i] == ':')) ++i;
    while (i < text.size() && text[i] == ' ') ++i;
    bool prefixed = false;
    // The prefix counts only when a hexadecimal digit follows. For a bare "0x" the scan stays at
    // "0", stops at "x", and the word test below drops the token.
    if (i + 2 < text.size() && text[i] == '0' && lower(text[i + 1]) == 'x' && hexDigit(text[i + 2]) >= 0) {
      i += 2;
      prefixed = true;
    }
    size_t end = i;
    bool decimal = true;
    // Up to four digits are taken although three is the longest accepted code: the fourth is what
    // shows that a number is too long. "1234" gives a length of 4 and is dropped, not read as
    // "123".
    for (; end < text.size() && end - i < 4 && hexDigit(text[end]) >= 0; ++end)
      if (!isDigit(text[end])) decimal = false;
    if (end == i || end - i > 3 || (end < text.size() && wordChar(text[end]))) continue;
    IrTok t;
    // Hexadecimal is limited to two digits, one byte. Three digits can therefore be decimal only:
    // "067" gives dec 67 and hex -1, while "5E7" and "0x123" give neither and add no token.
    if (end - i <= 2) {
      t.hex = 0;
      for (size_t k = i; k < end; ++k) t.hex = t.hex * 16 + hexDigit(text[k]);
    }
    if (decimal && !prefixed) {
      t.dec = 0;
      for (size_t k = i; k < end; ++k) t.dec = t.dec * 10 + (text[k] - '0');
    }
    if (t.hex >= 0 || t.dec >= 0) out.push_back(t);
  }
  return out;
}

}  // namespace

// Keeps the hexadecimal reading alone and skips tokens that lack one, so irVerdict, which uses
// this, judges two-digit output as hexadecimal.
std::vector<int> prIrPrinted(const std::string &text) {
  std::vector<int> out;
  for (const IrTok &t : irToks(text))
    if (t.hex >= 0) out.push_back(t.hex);
  return out;
}

// An empty list becomes a dash, so a sentence such as "the program printed —" still reads. The
// "0x" that hex() puts in front is cut off to keep the list short.
std::string hexList(const std::vector<int> &codes) {
  if (codes.empty()) return "—";
  std::string s;
  for (size_t i = 0; i < codes.size(); ++i) {
    if (i) s += ' ';
    s += hex(codes[i], 2).substr(2);
  }
  return s;
}

// Demands exact equality with the list: a missing, doubled, extra or misplaced code fails. It does
// not know about the second round of presses, so checkIr turns to it just for runs that ended
// before that round.
PrVerdict irVerdict(const PrRun &run) {
  if (run.failed()) return run.verdict();
  const std::vector<int> printed = prIrPrinted(practicum_lab7::term(run));
  const std::vector<int> &pressed = prIrPressed();
  if (printed == pressed)
    return {true,
            std::string(ruForm(int64_t(pressed.size()), "Нажата ", "Нажаты ", "Нажато ")) +
                ruCount(int64_t(pressed.size()), "кнопка", "кнопки", "кнопок") +
                " — напечатаны все коды по порядку: " + hexList(printed) + ".",
            enCount(int64_t(pressed.size()), "key", "keys") + " pressed — every code printed in order: " +
                hexList(printed) + "."};
  return {false, "Стенд нажал " + hexList(pressed) + ", а программа напечатала " + hexList(printed) + ".",
          "The bench pressed " + hexList(pressed) + ", while the program printed " + hexList(printed) + "."};
}

namespace {

// A program may set the receiver up only after a wait of its own, up to kLatestFirstMs: the
// bench presses the same keys again that much later, and a program that missed the first ones
// is judged on the second round.
constexpr int kIrAgainMs = kLatestFirstMs;
// After a round's last press its code is looked for this long before the round is judged.
constexpr int kIrAfterMs = 400;

// The three lists grow together, so one index means one printed command in all of them. An entry
// may be -1 in codes or in dec where the digits lack that reading, but not in both.
struct IrOut {
  PrRun run;
  std::vector<int> codes;  // the codes of the complete terminal lines, in order, read as hexadecimal
  std::vector<int> dec;    // the same read as decimal
  std::vector<int> ms;     // when each came
  // The reading the program keeps to: decimal where only that one gives the presses.
  const std::vector<int> &read(bool dec) const { return dec ? this->dec : codes; }
};

// The presses of `round` and of its repeat kIrAgainMs later, in order: codes and times.
struct IrPressed {
  std::vector<int> codes, ms;
};
// The whole first round comes before the repeat, so the times rise as long as the round itself is
// in order and shorter than the shift. irTail relies on this when it counts the presses made so
// far.
IrPressed irBoth(const std::vector<sandbox::IrPress> &round) {
  IrPressed p;
  for (int shift : {0, kIrAgainMs})
    for (const sandbox::IrPress &k : round) {
      // at() throws for a key number outside the remote's table, so a bad script stops the check
      // instead of reading past the end.
      p.codes.push_back(sandbox::necKeys.at(size_t(k.key)).code);
      p.ms.push_back(k.ms + shift);
    }
  return p;
}

// Every code of the presses made by `endMs`, the missed ones only before the first printed: a
// program may listen late, but from then on it prints each press once, in order, each after
// its press (a code printed before its press answers an earlier one).
bool irTail(const std::vector<int> &printed, const std::vector<int> &printedMs, const IrPressed &all, int endMs,
            size_t round) {
  // Aligns the printed codes with the end of the presses. With rounds of 6 and all 12 presses
  // made, 8 printed codes give from = 4: the first must answer the fifth press, and the rest
  // follow without a gap. Fewer than 6 fail, since a full round has to be caught, and more than 12
  // fail as extra output.
  size_t made = 0;
  while (made < all.ms.size() && all.ms[made] < endMs) ++made;
  if (printed.size() < round || printed.size() > made) return false;
  const size_t from = made - printed.size();
  for (size_t i = 0; i < printed.size(); ++i)
    if (printed[i] != all.codes[from + i] || printedMs[i] < all.ms[from + i]) return false;
  return true;
}

std::vector<int> irCodes(const std::vector<sandbox::IrPress> &presses) {
  std::vector<int> v;
  for (const sandbox::IrPress &p : presses) v.push_back(sandbox::necKeys.at(size_t(p.key)).code);
  return v;
}

// The bench presses `round`, and again kIrAgainMs later. The run ends once the first round's
// codes are printed before the second begins, or the second round's codes are printed last; at
// most as long as a program that waits 3 s first and prints a line every 2 s needs for the second.
std::shared_ptr<const IrOut> irRun(const std::string &code, const std::string &exampleId, const std::string &key,
                                   const std::vector<sandbox::IrPress> &round) {
  // The round must not be empty, because its first and last presses are read right below; checkIr
  // tests its script before calling.
  const int n = int(round.size());
  const int lastMs = round.back().ms, againAt = round.front().ms + kIrAgainMs;
  const std::vector<int> want = irCodes(round);
  std::vector<sandbox::IrPress> script = round;
  // Taken by value, so shifting the time changes the appended copy and leaves the round as it was.
  for (sandbox::IrPress p : round) {
    p.ms += kIrAgainMs;
    script.push_back(p);
  }
  const int cap = runCap(n, {kLatestFirstMs, kSlowestPaceMs, againAt});
  // The presses themselves are not in the key. The name passed as `key` stands for them, so one
  // name has to mean one round for a given example.
  return cached<IrOut>(runKey({"l7ir", exampleId, key, base::itos(cap)}, code), [&] {
    auto lines = std::make_shared<TermLines>();
    auto codes = std::make_shared<std::vector<int>>(), decs = std::make_shared<std::vector<int>>(),
         codesMs = std::make_shared<std::vector<int>>();
    const IrPressed all = irBoth(round);
    // The count of lines already parsed. The condition is asked at step after step, and without it
    // the codes of old lines would be added again each time.
    auto seen = std::make_shared<size_t>(0);
    RunOpts o = l7Opts(exampleId, [script](sandbox::Lab7Cfg &c) { c.irScript = script; });
    o.done = [=](sandbox::Board &b) {
      lines->take(b);
      for (; *seen < lines->lines().size(); ++*seen) {
        // One line may hold several codes; they all get the time at which that line was completed.
        for (const IrTok &c : irToks(lines->lines()[*seen])) {
          codes->push_back(c.hex);
          decs->push_back(c.dec);
          codesMs->push_back(lines->linesMs()[*seen]);
        }
      }
      const int t = int(b.time / sandbox::kTicksPerMs);
      // For presses at 300, 600 and 900 ms the first round can end the run from 1300 ms until the
      // repeat starts. The wait after the last press leaves time for surplus codes to show up,
      // which the exact comparison then catches.
      if (t >= lastMs + kIrAfterMs && t < againAt && (*codes == want || *decs == want)) return true;
      // The second chance uses irTail instead of equality, because a program may have caught part
      // of the first round. Each reading is tried over the entire list, so a list passes as
      // hexadecimal or as decimal, not as a mixture.
      return t >= lastMs + kIrAgainMs + kIrAfterMs &&
             (irTail(*codes, *codesMs, all, t, size_t(n)) || irTail(*decs, *codesMs, all, t, size_t(n)));
    };
    IrOut out;
    out.run = prRun(Stand::irNec, code, cap, o);
    out.codes = *codes;
    out.dec = *decs;
    out.ms = *codesMs;
    return out;
  });
}

// " на 0,3–1,8 с и ещё раз на 3,3–4,8 с" / " at 0.3–1.8 s and again at 3.3–4.8 s".
std::string irWhen(const std::vector<sandbox::IrPress> &round, bool ru) {
  // A round with a single press is written as one time, without a range from a number to itself.
  auto span = [&](int shift) {
    const int a = round.front().ms + shift, b = round.back().ms + shift;
    return practicum_lab7::n(ru, a / 1000.0) + (a == b ? "" : "–" + practicum_lab7::n(ru, b / 1000.0)) +
           (ru ? " с" : " s");
  };
  return ru ? " на " + span(0) + " и ещё раз на " + span(kIrAgainMs) : " at " + span(0) + " and again at " + span(kIrAgainMs);
}

}  // namespace

// Two runs are judged: the example's own presses, then a round with one key pressed twice in a
// row. The second is reached only when the first is right, so its message can speak about the
// repeated key alone.
PrVerdict checkIr(const std::string &code, const std::string &exampleId) {
  std::vector<sandbox::IrPress> six;
  {
    // The presses are taken from the example's setup applied to a settings object of its own, so
    // the expected codes follow the setup and no board is needed to learn them.
    sandbox::Lab4Cfg cfg;
    if (auto it = sandbox::lab4Setups().find(exampleId); it != sandbox::lab4Setups().end() && it->second.apply)
      it->second.apply(cfg);
    six = cfg.lab7.irScript;
  }
  if (six.empty()) return modelFailedVerdict();
  // Whether the run lasted into the second round.
  auto late = [](const IrOut &o, const std::vector<sandbox::IrPress> &round) {
    return o.run.endMs > round.front().ms + kIrAgainMs;
  };
  // The codes as the program prints them: hexadecimal, or decimal where only that reading gives
  // the presses; for the texts, each in the reading it has.
  auto reading = [](const IrOut &o, const IrPressed &all, size_t round) {
    // When neither reading matches, the list is wanted for the message only as text to show:
    // hexadecimal entries stay, and the -1 of a three-digit decimal is replaced by its decimal
    // value, so no -1 is printed.
    if (irTail(o.codes, o.ms, all, o.run.endMs, round)) return o.codes;
    if (irTail(o.dec, o.ms, all, o.run.endMs, round)) return o.dec;
    std::vector<int> v = o.codes;
    for (size_t i = 0; i < v.size(); ++i)
      if (v[i] < 0) v[i] = o.dec[i];
    return v;
  };
  const auto first = irRun(code, exampleId, "six", six);
  if (first->run.failed()) return first->run.verdict();
  const std::vector<int> want = irCodes(six);
  const IrPressed all = irBoth(six);
  const std::vector<int> printed = reading(*first, all, want.size());
  if (!irTail(printed, first->ms, all, first->run.endMs, want.size())) {
    // A run that ended before the repeat gets the short verdict; otherwise the text has to name
    // both rounds and the length of the run, or the learner would not know why twelve presses were
    // made.
    if (!late(*first, six)) return irVerdict(first->run);
    return {false,
            "Стенд нажал " + hexList(want) + irWhen(six, true) + ", а программа за " + waitedTxt(first->run.endMs, true) +
                " прогона напечатала " + hexList(printed) + ".",
            "The bench pressed " + hexList(want) + irWhen(six, false) + ", while in the " +
                waitedTxt(first->run.endMs, false) + " of the run the program printed " + hexList(printed) + "."};
  }
  // "1" pressed twice, then "2": a press again is a new frame with the same command, which a
  // decoder that drops a command equal to the last one loses.
  const std::vector<sandbox::IrPress> twice = {{300, 12, 0}, {600, 12, 0}, {900, 13, 0}};
  const auto again = irRun(code, exampleId, "twice", twice);
  if (again->run.failed()) return again->run.verdict();
  const std::vector<int> got = reading(*again, irBoth(twice), twice.size());
  if (!irTail(got, again->ms, irBoth(twice), again->run.endMs, twice.size())) {
    const bool long2 = late(*again, twice);
    // The presses made, a command equal to the one before dropped: what such a decoder prints.
    std::vector<int> once;
    // For codes 0C 0C 18 this gives 0C 18 after one round and 0C 18 0C 18 after two. The
    // comparison with the last code also works across the rounds, where 18 and 0C differ and
    // nothing is lost.
    for (int round = 0; round < (long2 ? 2 : 1); ++round)
      for (int c : irCodes(twice))
        if (once.empty() || once.back() != c) once.push_back(c);
    // The size test has to come first: it keeps once.end() minus the size within the list. The
    // last condition asks for at least one round's worth, so with two rounds a single 18 does not
    // pass for a dropped repeat, while 0C 18 does.
    const bool dropped = !got.empty() && got.size() <= once.size() &&
                         std::equal(got.begin(), got.end(), once.end() - std::ptrdiff_t(got.size())) &&
                         got.size() * (long2 ? 2 : 1) >= once.size();
    return {false,
            "Стенд нажал «1» дважды, потом «2» — " + hexList(irCodes(twice)) + (long2 ? "," + irWhen(twice, true) : "") +
                ", а программа" + (long2 ? " за " + waitedTxt(again->run.endMs, true) + " прогона" : "") +
                " напечатала " + hexList(got) + "." +
                (dropped ? " Повторное нажатие — новый кадр с той же командой, его тоже надо напечатать; удержание "
                           "кнопки пульт передаёт кодами повтора, а не новыми кадрами."
                         : ""),
            "The bench pressed “1” twice, then “2” — " + hexList(irCodes(twice)) + (long2 ? "," + irWhen(twice, false) : "") +
                ", while" + (long2 ? " in the " + waitedTxt(again->run.endMs, false) + " of the run" : "") +
                " the program printed " + hexList(got) + "." +
                (dropped ? " A key pressed again is a new frame with the same command, and it must be printed too; a "
                           "held key sends repeat codes, not new frames."
                         : "")};
  }
  const int64_t n = int64_t(want.size());
  const std::string keysRu = std::string(ruForm(n, "Нажата ", "Нажаты ", "Нажато ")) + ruCount(n, "кнопка", "кнопки", "кнопок");
  if (!late(*first, six))
    return {true, keysRu + " — напечатаны все коды по порядку: " + hexList(printed) + ".",
            enCount(n, "key", "keys") + " pressed — every code printed in order: " + hexList(printed) + "."};
  // Listening from a later press on: every code from there.
  const std::string from = base::itos(int64_t(2 * want.size() - printed.size() + 1));
  return {true,
          keysRu + irWhen(six, true) + " — с " + from + "-го нажатия программа напечатала все коды по порядку: " +
              hexList(printed) + ".",
          enCount(n, "key", "keys") + " pressed" + irWhen(six, false) + " — from press " + from +
              " on the program printed every code in order: " + hexList(printed) + "."};
}

namespace {

// When the sign runs put their load on, ms.
constexpr int kHxLoadMs = 2000;
// How long a sign run waits for the mass after the load is taken off: a program that weighs
// every 2 s and averages its last reads shows it within two of its lines.
constexpr int kHxOffWaitMs = 2 * kSlowestPaceMs + 1000;
// The load taken off stays on at least this long.
constexpr int kHxHoldMs = 1000;

// lines and ms are parallel, one time for each line, which lets the verdict tell a mass printed
// before the load changed from one printed after.
struct HxOut {
  PrRun run;
  std::vector<std::string> lines;  // the complete terminal lines
  std::vector<int> ms;             // when each came
  int offMs = -1;                  // when the load was taken off; -1: it stayed on
};

// The sign runs: `grams` on the platform from 2 s; until a mass line within 1 g of it comes after
// that, at most as long as a program that weighs every 2 s after a wait of its own needs for
// one. With `off` the load is then taken off (kept on at least kHxHoldMs), and the run goes on
// until the mass reads 0 (±1 g), at most kHxOffWaitMs.
std::shared_ptr<const HxOut> hxSignRun(const std::string &code, double grams, bool off) {
  // The load comes at 2 s, so the allowance for the first right mass takes that moment into
  // account along with a late start and a slow pace.
  const int onCap = runCap(1, {kLatestFirstMs, kSlowestPaceMs, kHxLoadMs});
  // The load may come off as late as the end of the first phase, so the wait for zero is added on
  // top of it. Otherwise a slow program would have less time to follow the scales back.
  const int cap = off ? std::max(onCap, kHxLoadMs + kHxHoldMs) + kHxOffWaitMs : onCap;
  // Load and direction are in the key because they change the run: 500 g kept on and a heavy load
  // taken off are different entries for the same code.
  return cached<HxOut>(runKey({"l7hx", base::shortest(grams), off ? "off" : "on", base::itos(cap)}, code), [&] {
    auto lines = std::make_shared<TermLines>();
    auto offMs = std::make_shared<int>(-1);
    auto shown = std::make_shared<bool>(false);
    // Only the weight of the step is replaced; its moment stays as the example sets it. kHxLoadMs
    // repeats that moment here, so the two have to agree.
    RunOpts o = l7Opts("hx_sign", [grams](sandbox::Lab7Cfg &c) { c.gramsStep = grams; });
    auto seen = std::make_shared<size_t>(0);
    // The time starts at -1, which is earlier than any load change, so nothing counts as a reading
    // until a mass line has come.
    auto last = std::make_shared<std::pair<double, int>>(0, -1);  // the last mass line: value, ms
    o.done = [=](sandbox::Board &b) {
      lines->take(b);
      for (; *seen < lines->lines().size(); ++*seen)
        if (auto g = prHxGrams(lines->lines()[*seen])) *last = {*g, lines->linesMs()[*seen]};
      const int t = int(b.time / sandbox::kTicksPerMs);
      // The run has two phases with one rule: before unloading the target is the load, after it 0,
      // and a mass counts only when its line came strictly after the last change. A right value
      // left over from the phase before thus cannot end the run.
      const int from = *offMs >= 0 ? *offMs : kHxLoadMs;
      const double want = *offMs >= 0 ? 0 : grams;
      const std::optional<double> g = last->second > from ? std::optional<double>(last->first) : std::nullopt;
      if (g && std::fabs(*g - want) <= 1) {
        // Without unloading the first right mass finishes the run. With it, this is reached twice:
        // the first time it just notes that the load was shown, the second time it means that zero
        // was shown.
        if (!off || *offMs >= 0) return true;
        *shown = true;
      }
      // The minimum keeps the load on until 3000 ms even if a mass comes at 2100 ms, so a fast
      // program has printed it more than once before the change.
      if (*shown && *offMs < 0 && t >= kHxLoadMs + kHxHoldMs) {
        // Shown, and on for a while: the load comes off now.
        auto *cfg = dynamic_cast<sandbox::Lab4Cfg *>(b.lab4Cfg.get());
        if (!cfg) return true;
        // The bench is given a new step in place of the used one: the weight before it is the full
        // load, the weight after it is 0, and its moment is now, in seconds. Without setting grams
        // the platform would fall back to its old starting weight.
        cfg->lab7.grams = grams;
        cfg->lab7.gramsStepAt = double(t) / 1000.0;
        cfg->lab7.gramsStep = 0;
        *offMs = t;
        return false;
      }
      // Each phase has its own limit. A program that does not show the load stops at onCap,
      // without sitting through the extra time that cap holds for the unloading.
      return *offMs >= 0 ? t >= *offMs + kHxOffWaitMs : t >= onCap;
    };
    HxOut out;
    out.run = prRun(Stand::hx711, code, cap, o);
    out.lines = lines->lines();
    out.ms = lines->linesMs();
    out.offMs = *offMs;
    return out;
  });
}

// The last mass line that came in [fromMs, toMs): its value and when; none when none did.
std::optional<std::pair<double, int>> hxLast(const HxOut &o, int fromMs, int toMs) {
  // Walks from the newest line back, so the first hit is the last mass. The test i-- > 0 lets the
  // unsigned index reach 0 without wrapping. The range is half-open, hence the + 1 where callers
  // want to include the end or exclude a change's own moment.
  for (size_t i = o.lines.size(); i-- > 0;)
    if (o.ms[i] >= fromMs && o.ms[i] < toMs)
      if (auto g = prHxGrams(o.lines[i])) return std::make_pair(*g, o.ms[i]);
  return std::nullopt;
}

std::string secs(int ms, bool ru) { return practicum_lab7::n(ru, ms / 1000.0); }

// Asks in order whether a mass was printed at all, whether one came after the load, whether it is
// 500 g, and then repeats with a heavier load that is taken off again. The first question that
// fails gives the verdict, so each message may assume that the earlier ones were answered well.
PrVerdict checkHxSign(const std::string &code) {
  const auto run = hxSignRun(code, 500, false);
  if (run->run.failed()) return run->run.verdict();
  const int end = run->run.endMs;
  const auto any = hxLast(*run, 0, end + 1);
  if (!any)
    return {false, "За " + waitedTxt(end, true) + " прогона программа не напечатала ни одного «m=… g».",
            "In the " + waitedTxt(end, false) + " of the run the program printed no “m=… g”."};
  // The moment of loading itself is excluded, as in the run's end condition: a line completed at
  // 2000 ms was weighed with the platform still empty.
  const auto after = hxLast(*run, kHxLoadMs + 1, end + 1);
  if (!after)
    return {false,
            "На платформе 500 г со 2-й секунды, а после этого программа не напечатала ни одной массы за " +
                waitedTxt(end, true) + " прогона; последняя, на " + secs(any->second, true) + " с, — " +
                practicum_lab7::n(true, any->first) + " г.",
            "There are 500 g on the platform from the 2nd second, but in the " + waitedTxt(end, false) +
                " of the run the program printed no mass after that; the last, at " + secs(any->second, false) +
                " s, was " + practicum_lab7::n(false, any->first) + " g."};
  const double g = after->first;
  const std::string ru = practicum_lab7::n(true, g), en = practicum_lab7::n(false, g);
  if (std::fabs(g - 500) > 1)
    return {false, "На платформе 500 г, а терминал показывает " + ru + " г.",
            "There are 500 g on the platform, but the terminal shows " + en + " g."};
  // A heavier load, whose raw number is positive with bit 19 set: a sign test on a lower bit
  // than 23 (0x80000 for 0x800000) reads it as negative. Then the load comes off: the scales
  // have to follow it back, not keep the highest mass.
  const double heavy = kHxHeavyG;
  const auto run2 = hxSignRun(code, heavy, true);
  if (run2->run.failed()) return run2->run.verdict();
  const int end2 = run2->run.endMs;
  // The range closes at the moment of unloading, so masses printed on the way back to zero are not
  // held against the heavy load. If the load stayed on, it extends to the end of the run.
  const auto g2 = hxLast(*run2, kHxLoadMs + 1, run2->offMs >= 0 ? run2->offMs + 1 : end2 + 1);
  const std::string H = base::itos(std::llround(heavy));
  if (!g2 || std::fabs(g2->first - heavy) > 1) {
    // The same line as the bench's scale: 500 g give 429.5 · 500 - 128849 = 85901, the number
    // quoted in the task's explanation. It is used only for the text, to show that the raw number
    // is positive.
    const std::string raw = base::itos(std::llround(429.5 * heavy - 128849));
    const std::string s2 = g2 ? practicum_lab7::n(true, g2->first) : "—",
                      s2en = g2 ? practicum_lab7::n(false, g2->first) : "—";
    // The hint about the sign bit is added only for a negative mass; a wrong but positive one has
    // some other cause, and the hint would mislead.
    const bool negative = g2 && g2->first < 0;
    return {false,
            "С 500 г весы верны, но " + H + " г, положенные на 2-й секунде, терминал показывает как " + s2 + " г." +
                (negative ? " Сырое число тут +" + raw + " — положительное: знак — только бит 23 (0x800000)." : ""),
            "With 500 g the scales are right, but the " + H + " g put on at the 2nd second show as " + s2en + " g." +
                (negative ? " The raw number here is +" + raw + ", a positive one: the sign is bit 23 (0x800000) alone."
                          : "")};
  }
  const int offMs = run2->offMs;
  // Judges the lines after the unloading alone. No line at all and a mass that stays away from 0
  // get different texts, since the first means a program that stopped printing and the second one
  // that does not follow the scales down.
  const auto g3 = hxLast(*run2, offMs + 1, end2 + 1);
  if (!g3 || std::fabs(g3->first) > 1) {
    const std::string wait = waitedTxt(end2 - offMs, true), waitEn = waitedTxt(end2 - offMs, false);
    if (!g3)
      return {false,
              "С 500 и " + H + " г весы верны, но груз сняли на " + secs(offMs, true) + " с, а за " + wait +
                  " после этого программа не напечатала ни одной массы.",
              "With 500 and " + H + " g the scales are right, but the load was taken off at " + secs(offMs, false) +
                  " s, and in the " + waitEn + " after that the program printed no mass."};
    return {false,
            "С 500 и " + H + " г весы верны, но груз сняли на " + secs(offMs, true) + " с, а через " + wait +
                " терминал показывает " + practicum_lab7::n(true, g3->first) + " г вместо 0.",
            "With 500 and " + H + " g the scales are right, but the load was taken off at " + secs(offMs, false) +
                " s, and " + waitEn + " later the terminal shows " + practicum_lab7::n(false, g3->first) +
                " g instead of 0."};
  }
  return {true, "После 2 с весы показывают " + ru + " г при 500 г на платформе.",
          "After 2 s the scales show " + en + " g with 500 g on the platform."};
}

// The reads the sleep check judges, and how long it waits for them: the first within a few
// seconds, then one every 2 s.
constexpr int kHxSleepReads = 3;

// The statement's own window: every read within it goes without a power-down.
constexpr int kHxSleepWindowMs = 1500;

// The pulse length is kept beside the run because it is gathered while the program runs: the bench
// holds it for its last read, and a long pulse in an earlier read would be gone by the end.
struct HxSleepOut {
  PrRun run;
  double longestUs = 0;  // the longest PD_SCK pulse of any finished read
};

// The order of the verdicts goes from cause to effect: power-downs, too few reads, a pulse over
// the datasheet's limit, and then the printed number. A wrong number caused by a power-down is
// thus reported as the power-down.
PrVerdict checkHxSleep(const std::string &code) {
  const int cap = runCap(kHxSleepReads);
  const auto out = cached<HxSleepOut>(runKey({"l7hxsleep", base::itos(cap)}, code), [&] {
    auto longest = std::make_shared<double>(0);
    RunOpts o = l7Opts("hx_sleep");
    // Until the statement's window is over and the reads are in, or a power-down.
    o.done = [longest](sandbox::Board &b) {
      const auto *hx = dynamic_cast<const sandbox::Hx711Bench *>(b.ext.get());
      if (!hx) return true;
      *longest = std::max(*longest, hx->lastMaxHighUs);
      const sandbox::TerminalDevice *t = sandbox::terminalOf(b);
      // A power-down settles the verdict, so the run stops at once. Otherwise the window must be
      // over, the reads made and a raw number printed, so a program that prints a little after its
      // last read is not cut off. The 64-bit product keeps the tick count from overflowing int.
      return hx->sleepsMidRead >= 1 || (b.time >= int64_t(kHxSleepWindowMs) * sandbox::kTicksPerMs &&
                                        hx->reads >= kHxSleepReads && t && prHxLastRaw(t->text()));
    };
    HxSleepOut r;
    r.run = prRun(Stand::hx711, code, cap, o);
    r.longestUs = *longest;
    return r;
  });
  // A reference into the cached result; `out` holds it alive to the end of the function, together
  // with the bench pointer taken from it.
  const PrRun &run = out->run;
  if (run.failed()) return run.verdict();
  const auto *hx = extOf<sandbox::Hx711Bench>(run);
  if (!hx) return modelFailedVerdict();
  if (hx->sleepsMidRead >= 1)
    return {false, "Отключений посреди чтения: " + num(hx->sleepsMidRead) + ".",
            enCount(hx->sleepsMidRead, "power-down", "power-downs") + " in the middle of a read."};
  if (hx->reads < kHxSleepReads)
    return {false,
            "За " + waitedTxt(run.endMs, true) + " прогона прочитано " + ruCount(hx->reads, "число", "числа", "чисел") +
                ", а проверка ждала " + num(kHxSleepReads) + ".",
            "In the " + waitedTxt(run.endMs, false) + " of the run " + enCount(hx->reads, "number was", "numbers were") +
                " read, while the check waited for " + num(kHxSleepReads) + "."};
  const double p = out->longestUs;
  // This needs a test of its own: between 50 and 60 µs the bench does not power down, so a 55 µs
  // pulse passes the test for power-downs and yet breaks the datasheet.
  if (p > 50)
    return {false,
            "Отключений нет, но импульс PD_SCK — " + practicum_lab7::n(true, p) + " мкс: по даташиту не длиннее 50.",
            "No power-downs, but the PD_SCK pulse is " + practicum_lab7::n(false, p) +
                " µs: the datasheet allows at most 50."};
  const std::optional<int64_t> raw = prHxLastRaw(practicum_lab7::term(run));
  // 2000 counts are about 4.7 g at 429.5 counts per gram: -128000 is off by 849 and passes, -1 is
  // off by 128848 and fails. The number becomes a double before the addition, since the bounded
  // extremes of prHxLastRaw would overflow as integers.
  if (raw && std::fabs(double(*raw) + 128849) <= 2000)
    return {true,
            "Прочитано " + ruCount(hx->reads, "число", "числа", "чисел") + " без отключений, импульс " +
                practicum_lab7::n(true, p) +
                " мкс, raw=" + num(*raw) + ".",
            enCount(hx->reads, "number", "numbers") + " read without power-downs, a " + practicum_lab7::n(false, p) +
                " µs pulse, raw=" + num(*raw) + "."};
  if (!raw)
    return {false, "За " + waitedTxt(run.endMs, true) + " прогона программа не напечатала ни одного «raw=…».",
            "In the " + waitedTxt(run.endMs, false) + " of the run the program printed no “raw=…”."};
  const std::string r = num(*raw);
  return {false, "Терминал: raw=" + r + ", а пустая платформа — около -128849.",
          "The terminal: raw=" + r + ", while an empty platform reads about -128849."};
}

// Fills in what identifies a task; texts, section and check are added by the caller. The example
// id given here is written again in the task's check, and both have to name the same setup.
PracticumTask task(const char *id, Stand stand, const char *example) {
  PracticumTask t;
  t.id = id;
  t.stand = stand;
  t.exampleId = example;
  return t;
}

}  // namespace

// Builds the list anew at each call, in the order in which the tasks are pushed. The blocks let
// each task reuse the name t without leftovers from the one before. The checks capture nothing and
// ignore the entered values: they judge the code alone.
std::vector<PracticumTask> practicumLab7Tasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = task("pr_tm_fast", Stand::tm1637, "tm_fast");
    t.titleRu = "TM1637: такт короче подтяжки";
    t.titleEn = "TM1637: a clock shorter than the pull-up";
    t.statementRu =
        "Программа отправляет «1234», а индикатор тёмный: такты не доходят до микросхемы. Исправьте временные "
        "параметры так, чтобы индикатор показал «1234» без единого потерянного такта (на модуле подтяжки 10 кОм и "
        "конденсаторы 100 пФ).";
    t.statementEn =
        "The program sends “1234” but the display is dark: the clocks never reach the chip. Fix the timing so that "
        "the display shows “1234” without a single lost clock (the module has 10 kΩ pull-ups and 100 pF "
        "capacitors).";
    t.hints = {
        {"Открытый сток только прижимает линию к земле, поднимает её подтяжка: τ = 10 кОм · 100 пФ = 1 мкс, до "
         "порога «1» ≈ 1,2 мкс. Сколько сейчас CLK держится в «1»?",
         "Open drain only pulls the line down, the pull-up raises it: τ = 10 kΩ · 100 pF = 1 µs, ≈ 1.2 µs to the "
         "\"1\" threshold. How long does CLK stay at \"1\" now?"},
        {"Полупериод 2–5 мкс даёт запас в два раза и больше: #define HALF_US 3",
         "A half period of 2–5 µs gives a margin of two times or more: #define HALF_US 3"},
    };
    // The 1.2 µs follows from the RC: reaching 0.7 of the supply takes τ · ln(1 / 0.3) ≈ 1.2 τ,
    // with τ = 1 µs. A 3 µs half period is therefore about 2.5 times what the line needs.
    t.explanationRu =
        "Выход с открытым стоком умеет только прижать линию к земле; поднимает её подтяжка 10 кОм, а конденсатор "
        "100 пФ, поставленный на модуле от помех, образует с ней RC-цепь: до порога 0,7·VDD около 1,2 мкс. Без пауз "
        "CLK отпущен на 0,14 мкс и снова прижат — микросхема не видит ни одного такта. По той же причине ложно "
        "читается и ACK: DIO ещё не успел подняться. Полупериод 3 мкс — это ≈ 160 кГц, внутри 250 кГц по даташиту и "
        "с запасом на RC.";
    t.explanationEn =
        "An open-drain output can only pull the line to ground; the 10 kΩ pull-up raises it, and the 100 pF "
        "capacitor fitted on the module against noise makes an RC circuit with it, about 1.2 µs to the 0.7·VDD "
        "threshold. Without pauses CLK is released for 0.14 µs and pulled down again, so the chip never sees a "
        "clock; for the same reason the ACK reads falsely, DIO not having risen yet. A 3 µs half period is "
        "≈ 160 kHz, inside the datasheet's 250 kHz with margin for the RC.";
    t.section = "22.3";
    t.check = [](PrCtx &c, const PrValues &) {
      PrRun run;
      // The run is asked for along with the verdict, because the advice below depends on the
      // bench's count of lost clocks. The bench is looked up only if the program ran, and the
      // advice is added only to a failing verdict.
      PrVerdict v = tmCheck(c.code, "tm_fast", &run);
      // Lost clocks here are a timing fault: say so, not only count them.
      const auto *tm = run.failed() ? nullptr : extOf<sandbox::Tm1637Bench>(run);
      if (!v.ok && tm && tm->lostClocks > 0) {
        v.ru += " Такты слишком короткие: CLK не успевает подняться через подтяжку — удлините полупериод.";
        v.en += " The clocks are too short: CLK does not rise through the pull-up in time — lengthen the half period.";
      }
      return v;
    };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_tm_msb", Stand::tm1637, "tm_msb");
    t.titleRu = "TM1637: порядок бит";
    t.titleEn = "TM1637: the bit order";
    t.statementRu =
        "Каждый байт получает ACK, а индикатор тёмный. Исправьте передачу байта так, чтобы индикатор показал "
        "«1234».";
    t.statementEn = "Every byte is ACKed, yet the display is dark. Fix how a byte is sent so that the display shows "
                    "“1234”.";
    t.hints = {
        {"Сообщение стенда называет команду, которую получила микросхема: 0x02 вместо 0x40. Что общего у этих "
         "чисел?",
         "The bench message names the command the chip got: 0x02 instead of 0x40. What do these numbers have in "
         "common?"},
        {"TM1637 читает младший бит первым: проверяйте v & 1 и сдвигайте v >>= 1.",
         "The TM1637 reads the LSB first: test v & 1 and shift v >>= 1."},
    };
    t.explanationRu =
        "Два провода и ACK на девятом такте делают TM1637 похожей на I²C, но она читает байт младшим битом вперёд и "
        "адреса на шине у неё нет вовсе. Перевёрнутый байт тоже получает ACK: он значит лишь «восемь тактов "
        "приняты», а не «команда понята». 0x40 задом наперёд — 0x02, 0xC0 — 0x03, 0x8C — 0x31: таких команд нет, "
        "кадры отбрасываются, и индикатор остаётся выключенным.";
    t.explanationEn =
        "Two wires and an ACK on the ninth clock make the TM1637 look like I²C, but it reads a byte LSB first and "
        "has no bus address at all. A reversed byte is acknowledged too, the ACK only saying \"eight clocks "
        "received\", not \"command understood\". 0x40 backwards is 0x02, 0xC0 is 0x03, 0x8C is 0x31: there are no "
        "such commands, the frames are ignored and the display stays switched off.";
    t.section = "22.3";
    // Shares the check of the task above without its timing advice: here the clocks arrive, and
    // the counts of ACKed bytes and unknown commands in the verdict already point to the order of
    // bits.
    t.check = [](PrCtx &c, const PrValues &) { return tmCheck(c.code, "tm_msb"); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_mx_scan", Stand::max7219, "mx_scanlimit");
    t.titleRu = "MAX7219: все восемь строк";
    t.titleEn = "MAX7219: all eight rows";
    t.statementRu =
        "Программа записывает все восемь строк смайлика, а горит только верхняя. Дополните настройку так, чтобы "
        "матрица показала смайлик целиком.";
    t.statementEn = "The program writes all eight rows of the smiley, yet only the top one lights up. Complete the "
                    "setup so that the matrix shows the whole smiley.";
    t.hints = {
        {"После включения все управляющие регистры MAX7219 сброшены. Какой из них решает, сколько строк "
         "сканируется?",
         "After power-up every MAX7219 control register is reset. Which one decides how many rows are scanned?"},
        {"Scan limit — регистр 0x0B: 7 означает строки 0…7. mx_write(0x0B, 7);",
         "The scan limit is register 0x0B: 7 means rows 0…7. mx_write(0x0B, 7);"},
    };
    t.explanationRu =
        "MAX7219 сама ведёт динамическую индикацию: включает разряды (строки матрицы) по одному, держа данные "
        "каждого в своём регистре. Scan limit задаёт, сколько разрядов в цикле; после включения он 0 — всё время "
        "горит один разряд, и он самый яркий. Регистры 2…8 при этом хранят данные, их просто не показывают. Scan "
        "limit можно уменьшить и для 4-разрядного индикатора, но тогда ток сегментов делят меньше разрядов, и его "
        "должен ограничить RSET.";
    t.explanationEn =
        "The MAX7219 multiplexes by itself, switching the digits (the rows of a matrix) on one by one and holding "
        "each one's data in its register. The scan limit sets how many digits are in the cycle; after power-up it "
        "is 0, one digit all the time, and it is the brightest. Registers 2…8 still hold their data, they are just "
        "not shown. The scan limit can also be cut for a 4-digit display, but then fewer digits share the segment "
        "current and RSET has to limit it.";
    t.section = "22.3";
    // The minimum time, the hold and the row count all come from mxCheck; the two matrix tasks
    // differ in the example's setup and so in their cached runs.
    t.check = [](PrCtx &c, const PrValues &) { return mxCheck(c.code, "mx_scanlimit"); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_mx_bsy", Stand::max7219, "mx_nobsy");
    t.titleRu = "MAX7219: защёлка после передачи";
    t.titleEn = "MAX7219: latch after the transfer";
    t.statementRu =
        "SPI работает на 1,1 МГц, и смайлик выходит без нижних строк. Исправьте mx_write() так, чтобы защёлка LOAD "
        "брала уже переданное слово.";
    t.statementEn = "SPI runs at 1.1 MHz and the smiley comes out without its bottom rows. Fix mx_write() so that "
                    "the LOAD latch takes the word already sent.";
    t.hints = {
        {"TXE = 1 значит, что регистр данных свободен: слово только начало уходить. Какой флаг говорит, что сдвиг "
         "закончен?",
         "TXE = 1 means the data register is free, the word has just started going out. Which flag says the shift "
         "is over?"},
        {"Перед подъёмом LOAD: while (SPI1->SR & SPI_SR_BSY);", "Before raising LOAD: while (SPI1->SR & SPI_SR_BSY);"},
    };
    // The times are 16 bits over the clock: about 14 µs at 1.1 MHz and 1.8 µs at 9 MHz. That is
    // how long the latch has to wait after the write.
    t.explanationRu =
        "У SPI буфер на два слова: запись в регистр данных сразу уходит в сдвиговый регистр, TXE снова 1, а 16 бит "
        "на 1,1 МГц выходят ещё 14 мкс. Поднятый в это время LOAD защёлкивает то, что было в регистре MAX7219 "
        "раньше, — предыдущее слово, и вся картинка отстаёт на одну запись. На 9 МГц тот же код иногда работает — "
        "пока код между записью и подъёмом LOAD медленнее 1,8 мкс. Дождитесь BSY = 0: тогда последний бит ушёл "
        "целиком.";
    t.explanationEn =
        "SPI has a two-word buffer: a data register write moves into the shift register at once, TXE is 1 again, "
        "and 16 bits at 1.1 MHz still take 14 µs to go out. Raising LOAD meanwhile latches what was in the "
        "MAX7219 register before, the previous word, so the whole picture lags by a write. At 9 MHz the same code "
        "sometimes works, as long as the code between the write and the LOAD rise is slower than 1.8 µs. Wait for "
        "BSY = 0, then the last bit is fully out.";
    t.section = "18.4";
    t.check = [](PrCtx &c, const PrValues &) { return mxCheck(c.code, "mx_nobsy"); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_hx_sign", Stand::hx711, "hx_sign");
    t.titleRu = "HX711: знак 24 бит";
    t.titleEn = "HX711: the 24-bit sign";
    // The figure of minus 38 kg comes from one shifted number: 85901 - 16648367 = -16562466
    // counts, and divided by 429.5 counts per gram that is about -38562 g. The ±1 g and the 2 s
    // are also constants of the check, so text and check change together.
    t.statementRu =
        "Пустые весы показывают 0.0 g, а 500 г, положенные на 2-й секунде, читаются как минус 38 килограммов. "
        "Исправьте hx_read() так, чтобы после 2 с терминал показывал 500 г (±1 г).";
    t.statementEn = "Empty scales show 0.0 g, but the 500 g put on at the 2nd second read as minus 38 kilograms. "
                    "Fix hx_read() so that after 2 s the terminal shows 500 g (±1 g).";
    t.hints = {
        {"Пустая платформа даёт около −128 850. Что увидит программа, если 24 бита этого числа положить в "
         "uint32_t как есть?",
         "An empty platform reads about −128 850. What does the program see if the 24 bits of that number go into "
         "a uint32_t as they are?"},
        {"Бит 23 — знак: if (v & 0x800000) v |= 0xFF000000;", "Bit 23 is the sign: if (v & 0x800000) v |= 0xFF000000;"},
    };
    t.explanationRu =
        "HX711 передаёт 24-битный дополнительный код, а переменная 32-битная: без расширения знака −128 849 "
        "становится 16 648 367. Тара из таких чисел тоже сдвинута на 2²⁴, поэтому, пока груз не перевёл сырое число "
        "через ноль, разность случайно верна и весы кажутся рабочими. 500 г дают +85 901: одно число сдвинуто, "
        "другое нет, и разность ошибается на 16,7 миллиона. Поэтому весы проверяют грузом, который переводит "
        "показание через ноль, и с другой стороны моста.";
    t.explanationEn =
        "The HX711 sends 24-bit two's complement while the variable is 32 bits: without sign extension −128 849 "
        "becomes 16 648 367. The tare made of such numbers is shifted by 2²⁴ too, so until a load moves the raw "
        "number across zero the difference happens to be right and the scales seem to work. 500 g give +85 901: "
        "one number is shifted and the other is not, and the difference is off by 16.7 million. Scales are "
        "therefore tested with a load that moves the reading across zero, and from the other side of the bridge.";
    t.section = "102.3";
    // Goes further than the statement: after 500 g it tries a heavier load and its removal, so a
    // sign test on the wrong bit or a program that keeps the highest mass does not pass.
    t.check = [](PrCtx &c, const PrValues &) { return checkHxSign(c.code); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_hx_sleep", Stand::hx711, "hx_sleep");
    t.titleRu = "HX711: импульс PD_SCK";
    t.titleEn = "HX711: the PD_SCK pulse";
    // The 1.5 s and the 50 µs repeat kHxSleepWindowMs and the limit in checkHxSleep. The check may
    // run longer than the window, as it also waits for its three reads and a printed number.
    t.statementRu =
        "Терминал показывает raw=-1 вместо чисел, а стенд сообщает, что микросхема отключается. Исправьте длину "
        "импульса PD_SCK: чтения за 1,5 с должны пройти без отключений, импульс — в пределах даташита (не длиннее "
        "50 мкс).";
    t.statementEn =
        "The terminal shows raw=-1 instead of numbers, and the bench reports the chip powering down. Fix the "
        "PD_SCK pulse length: reads within 1.5 s must go without power-downs, the pulse within the datasheet (no "
        "longer than 50 µs).";
    t.hints = {
        {"PD_SCK в «1» дольше 60 мкс — это команда «выключиться». Какой длины импульс сейчас?",
         "PD_SCK high for over 60 µs is the \"power down\" command. How long is the pulse now?"},
        {"По даташиту «1» длится 0,2…50 мкс; 1 мкс достаточно: #define PULSE_US 1",
         "The datasheet: a high of 0.2…50 µs; 1 µs is enough: #define PULSE_US 1"},
    };
    t.explanationRu =
        "У HX711 нет отдельного вывода сна: отключение — это PD_SCK в «1» дольше 60 мкс. Длинный импульс «для "
        "надёжности» выключает микросхему посреди чтения, а после включения она снова на канале A ×128 и первые "
        "данные даёт через 400 мс. То же делает прерывание, пришедшее при PD_SCK = 1: его обработчик легко длится "
        "больше 60 мкс. Поэтому импульсы короткие (1 мкс), а на 25 тактов прерывания запрещают. Между 50 и 60 мкс "
        "модель ещё работает, но это уже за пределами даташита.";
    t.explanationEn =
        "The HX711 has no separate sleep pin: power-down is PD_SCK high for over 60 µs. A long pulse \"to be "
        "safe\" switches the chip off in the middle of a read, and after power-up it is back on A ×128 and needs "
        "400 ms for the first data. An interrupt arriving while PD_SCK = 1 does the same, its handler easily taking "
        "longer than 60 µs. So the pulses stay short (1 µs) and interrupts are disabled for the 25 clocks. Between "
        "50 and 60 µs the model still works, but that is outside the datasheet.";
    t.section = "102.5";
    t.check = [](PrCtx &c, const PrValues &) { return checkHxSleep(c.code); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_ir_psc", Stand::irNec, "ir_psc");
    t.titleRu = "NEC: делитель таймера захвата";
    t.titleEn = "NEC: the capture timer prescaler";
    t.statementRu =
        "Стенд нажимает шесть кнопок пульта, а терминал молчит. Исправьте настройку TIM2 так, чтобы программа "
        "напечатала все шесть кодов по порядку.";
    t.statementEn = "The bench presses six remote keys, yet the terminal is silent. Fix the TIM2 setup so that the "
                    "program prints all six codes in order.";
    t.hints = {
        {"Окна декодера заданы в микросекундах (13 500, 1125, 2250). С какой частотой считает TIM2 при PSC = 0 и "
         "как скоро он переполняется?",
         "The decoder windows are in microseconds (13 500, 1125, 2250). At what rate does TIM2 count with PSC = 0, "
         "and how soon does it wrap?"},
        {"Счёт 1 МГц: PSC = 72 − 1; период 65,5 мс длиннее любого интервала кадра.",
         "A 1 MHz count: PSC = 72 − 1; the period is 65.5 ms, longer than any interval in the frame."},
    };
    // At 72 counts per µs the 13.5 ms leader is 972000 counts, which leaves 54496 modulo 65536,
    // and the 1.125 ms bit is 81000, which leaves 15464. Neither is near the 13500 or 1125 that
    // the decoder looks for.
    t.explanationRu =
        "Разность захватов (uint16_t)(now − last) верна, только пока спады ближе одного периода счётчика. При "
        "PSC = 0 TIM2 считает на 72 МГц и переполняется каждые 0,91 мс, а интервалы NEC — от 1,125 до 13,5 мс: "
        "разность берётся по модулю 65 536 и не попадает ни в одно окно. При PSC = 71 отсчёт — 1 мкс, "
        "переполнение — раз в 65,5 мс, и окна декодера можно писать прямо в микросекундах.";
    t.explanationEn =
        "The capture difference (uint16_t)(now − last) is right only while falls are less than one counter period "
        "apart. With PSC = 0 TIM2 counts at 72 MHz and wraps every 0.91 ms, while NEC intervals run from 1.125 to "
        "13.5 ms, so the difference is taken modulo 65 536 and lands in no window. With PSC = 71 a count is 1 µs, "
        "a wrap comes every 65.5 ms, and the decoder windows can be written right in microseconds.";
    t.section = "13.6";
    // Both remote tasks go through checkIr; the example id selects the script of presses and the
    // settings, and as part of the key it keeps their runs apart.
    t.check = [](PrCtx &c, const PrValues &) { return checkIr(c.code, "ir_psc"); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_ir_edge", Stand::irNec, "ir_edge");
    t.titleRu = "NEC: захват по нужному краю";
    t.titleEn = "NEC: capture on the right edge";
    t.statementRu =
        "Захваты происходят, прерывания приходят, а декодер так и не начинает кадр. Исправьте настройку захвата "
        "так, чтобы программа напечатала все шесть кодов, которые нажимает стенд.";
    t.statementEn = "Captures happen and interrupts come, yet the decoder never starts a frame. Fix the capture setup "
                    "so that the program prints all six codes the bench presses.";
    t.hints = {
        {"Выход приёмника активный низкий: пачка 38 кГц — это «0». Какой край начинает каждую пачку и какой край "
         "ловит CC1P = 0?",
         "The receiver output is active low, a 38 kHz burst is a \"0\". Which edge starts every burst, and which "
         "edge does CC1P = 0 catch?"},
        {"Спад — начало пачки: TIM_CCER_CC1E | TIM_CCER_CC1P.",
         "The fall is the start of a burst: TIM_CCER_CC1E | TIM_CCER_CC1P."},
    };
    // The 5.06 ms is the 4.5 ms pause after the leader burst plus the 0.56 ms burst of the first
    // bit. Measured between falls, the same leader is 9 + 4.5 = 13.5 ms, the value the decoder
    // waits for to begin a frame.
    t.explanationRu =
        "Протокол NEC задан расстояниями между началами пачек: 13,5 мс — заголовок, 1,125 и 2,25 мс — биты. На "
        "приёмнике пачка — это «0», значит, начала пачек — спады. Между фронтами биты тоже 1,125/2,25 мс, но от "
        "конца заголовка до конца первого бита 5,06 мс, и 13,5 мс не встречается никогда. Вторая причина брать "
        "спады: приёмник растягивает пачку на десятки микросекунд, и фронты гуляют, а расстояние между спадами "
        "остаётся точным.";
    t.explanationEn =
        "The NEC protocol is defined by the distances between burst starts: 13.5 ms is the leader, 1.125 and "
        "2.25 ms are bits. At the receiver a burst is a \"0\", so burst starts are falls. Between rises the bits "
        "are 1.125/2.25 ms too, but from the end of the leader to the end of the first bit is 5.06 ms and 13.5 ms "
        "never occurs. A second reason to use falls: the receiver stretches a burst by tens of microseconds and "
        "the rises wander, while the distance between falls stays exact.";
    t.section = "198о.3";
    t.check = [](PrCtx &c, const PrValues &) { return checkIr(c.code, "ir_edge"); };
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
