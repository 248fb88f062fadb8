// What the lab-5 tasks share: the setup, the run wrapper and its key, the template cuts
// and the readers of the four benches.
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "base/numtext.h"
#include "board/lab4_cfg.h"
#include "board/periph_terminal.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "practicum/lab5_tasks.h"
#include "practicum/parse.h"
#include "practicum/toolkit.h"
#include "sandbox/examples/examples.h"

namespace practicum {

namespace {

// Gives null when the board has no lab settings or they are of another type, so callers test the
// result before using it.
sandbox::Lab4Cfg *labOf(sandbox::Board &b) { return dynamic_cast<sandbox::Lab4Cfg *>(b.lab4Cfg.get()); }

// The three steps of a setup, on the live board or a run's own.
void restart(sandbox::Board &b, const L5Change &change) {
  // The defaults go in first, so change starts from known values and nothing set earlier stays
  // behind. An empty change is skipped, since calling an empty std::function throws. The settings
  // are written before the bench is reset, so a reset that reads them finds the new ones.
  if (sandbox::Lab4Cfg *c = labOf(b)) {
    c->defaults();
    if (change) change(c->lab5);
  }
  if (b.ext) b.ext->reset();
}

template <class T>
T &benchOf(const PrRun &run) {
  // The cast gives null both for a board without a bench and for a bench of another type. The
  // reference returned points into the run's board and must not outlive it.
  auto *d = dynamic_cast<T *>(run.board().ext.get());
  if (!d) throw std::logic_error("the run's board has no such bench");
  return *d;
}

// The first line that starts with `head`, its line break kept or taken along.
std::string dropLine(std::string text, const std::string &head, const std::string &put, bool withBreak,
                     const std::string &what) {
  // The search takes head wherever it first occurs and replaces from there to the end of the line,
  // so text before it on that line would stay. A head must therefore include the indentation if
  // the whole line is to go.
  const size_t a = text.find(head);
  if (a == std::string::npos) throw std::logic_error(what + ": нет «" + head + "»");
  size_t e = text.find('\n', a);
  // On a last line without a line break the cut runs to the end of the text, and withBreak has
  // nothing more to take.
  if (e == std::string::npos) e = text.size();
  else if (withBreak) ++e;
  text.replace(a, e - a, put);
  return text;
}

// Takes the place of the template's own line with the same beginning. It has no line break at its
// end, so dropLine is called for it with withBreak false and the old break stays.
const char *kBitLine =
    "// [[Бит ленты «1» — 110, «0» — 100: импульс — два или один бит SPI.||A strip \"1\" is 110, a \"0\" is 100: the "
    "pulse is two or one SPI bit.]]";

}  // namespace

namespace practicum_lab5 {

// Looks the id up in the examples of the four lab-5 stands in turn and returns a copy of the first
// match. An unknown id throws, so a renamed example stops the caller instead of giving an empty
// program.
std::string tpl(const std::string &id) {
  for (Stand s : {Stand::ledStrip, Stand::lcd1602, Stand::servo, Stand::sonar})
    for (const sandbox::SandboxExample &e : sandbox::examplesFor(s))
      if (e.id == id) return e.codeRu;
  throw std::logic_error(id + ": нет такого примера");
}

}  // namespace practicum_lab5

void l5(PrCtx &ctx, const L5Change &change) {
  if (!ctx.board) throw std::logic_error("no live board");
  restart(*ctx.board, change);
}

// Part of the memo keys below. A setting that affects a run but is left out here would let two
// different setups share one stored result, so a new field of Lab5Cfg has to be added to this
// text.
std::string cfgKey(const sandbox::Lab5Cfg &c) {
  auto b = [](bool v) { return std::string(v ? "true" : "false"); };
  return base::itos(static_cast<int>(c.stripType)) + " " + b(c.strip5v) + " " + b(c.lcdWarm) + " " + b(c.servoWide) +
         " " + base::shortest(c.sonarCm) + " " + base::shortest(c.airC) + " " + b(c.noEcho) + " " + b(c.cloneStuck) + " " + b(c.unplugged);
}

// change is applied twice, to scratch settings for the key and to the run's board in init, so it
// must give the same fields both times. done cannot be put in a key; until has to name it, or runs
// with different end conditions would share a result.
std::shared_ptr<const L5Run> l5RunUntil(Stand stand, const std::string &code, int ms, const L5Change &change,
                                        const std::string &until, std::function<bool(sandbox::Board &)> done) {
  sandbox::Lab4Cfg keyCfg;
  keyCfg.defaults();
  if (change) change(keyCfg.lab5);
  const std::string key = runKey(
      {"l5", base::itos(static_cast<int>(stand)), base::itos(ms), cfgKey(keyCfg.lab5), done ? "until " + until : ""}, code);
  return practicum_lab5::cached<L5Run>(key, [&] {
    L5Run r;
    RunOpts o;
    o.init = [&change](sandbox::Board &b) { restart(b, change); };
    o.onStart = [&r](sandbox::Board &, sandbox::Machine &m) { r.m = &m; };
    // Counts trigger pulses by the change of the last rise time between steps. Rise times seen as
    // 0, 500, 500, 900 give 2. Several rises inside one step count once, and last lives in the
    // hook itself, starting from 0 for a new run.
    o.onStep = [&r, last = int64_t(0)](sandbox::Board &b) mutable {
      if (const auto *s = dynamic_cast<const sandbox::SonarBench *>(b.ext.get()); s && s->trigRiseT != last) {
        last = s->trigRiseT;
        ++r.trigs;
      }
    };
    o.done = done;
    r.run = prRun(stand, code, ms, o);
    // The machine reported by the finished run replaces the pointer noted at the start.
    r.m = r.run.machine();
    return r;
  });
}

// With an empty done the run has no early end and the key gets no "until" word.
std::shared_ptr<const L5Run> l5Run(Stand stand, const std::string &code, int ms, const L5Change &change) {
  return l5RunUntil(stand, code, ms, change, "", {});
}

// The piece includes from and stops just before to, which is searched for from the start of the
// piece onwards.
std::string cut(const std::string &id, const std::string &from, const std::string &to) {
  const std::string t = practicum_lab5::tpl(id);
  const size_t a = t.find(from);
  // find accepts an empty string at once, so an empty marker is refused explicitly instead of
  // giving a piece cut at the wrong place.
  if (from.empty() || a == std::string::npos) throw std::logic_error(id + ": нет «" + from + "»");
  const size_t e = t.find(to, a);
  if (to.empty() || e == std::string::npos) throw std::logic_error(id + ": нет «" + to + "»");
  return t.substr(a, e - a);
}

sandbox::LedStripBench &prStrip(const PrRun &run) { return benchOf<sandbox::LedStripBench>(run); }
sandbox::Lcd1602Bench &prLcd(const PrRun &run) { return benchOf<sandbox::Lcd1602Bench>(run); }
sandbox::ServoBench &prServo(const PrRun &run) { return benchOf<sandbox::ServoBench>(run); }

// The piece is cut on the first call and kept until the program ends, so the reference may be
// held. If the cut throws, the static stays unset and the next call tries again.
#define L5_PIECE(name, expr)           \
  const std::string &name() {          \
    static const std::string s = expr; \
    return s;                          \
  }

// Neighbouring pieces share a marker: one ends just before the text the next begins with, so
// joining them in order restores the template without a gap or a repeated line. The leading "\n"
// of a marker ties it to a line start and belongs to the later piece.
L5_PIECE(srUartT, cut("sr_poll", "#include", "\n// [[Длительность эха"))
L5_PIECE(srMeasureT, cut("sr_poll", "\n// [[Длительность эха", "\nint us = 0"))
L5_PIECE(svHeadT, cut("sv_center", "#include", "\nint main"))
L5_PIECE(lcdHeadT, cut("lcd_hello", "#include", "\nvoid lcd_cmd"))
L5_PIECE(lcdCmdT, cut("lcd_hello", "\nvoid lcd_cmd", "\nvoid lcd_goto"))
L5_PIECE(lcdGotoT, cut("lcd_hello", "\nvoid lcd_goto", "\nvoid lcd_puts"))
L5_PIECE(lcdPutsT, cut("lcd_hello", "\nvoid lcd_puts", "\nvoid lcd_init"))
L5_PIECE(lcdInitT, cut("lcd_hello", "\nvoid lcd_init", "\nint main"))
L5_PIECE(wsHeadLed, dropLine(cut("ws_fast", "#include", "\nint main"), "// [[Бит ленты", kBitLine, false, "ws_fast"))
L5_PIECE(wsHeadOnly, dropLine(cut("ws_rgbw", "#include", "\nint w = 0;"), "// [[Бит ленты", kBitLine, false, "ws_rgbw"))

#undef L5_PIECE

// The init piece without its power-up pause line.
std::string lcdInitNoWait() { return dropLine(lcdInitT(), "    delay_ms(40);", "", true, "lcd_hello"); }

std::string rgb(const Rgbw &c, bool w) {
  std::string s = base::itos(c[0]) + "/" + base::itos(c[1]) + "/" + base::itos(c[2]);
  if (w) s += "/" + base::itos(c[3]);
  return s;
}

// An empty result means that the eight LEDs all match. want is asked for indexes 0 to 7, and the
// numbers in the text count from 0 too.
std::vector<std::string> wrongLeds(const sandbox::LedStripBench &strip, const std::function<Rgbw(int)> &want, bool w,
                                   bool ru) {
  std::vector<std::string> out;
  for (int i = 0; i < 8; ++i) {
    const Rgbw have{strip.leds[size_t(i)][0], strip.leds[size_t(i)][1], strip.leds[size_t(i)][2],
                    strip.leds[size_t(i)][3]};
    // The comparison covers four channels even when w is false. With 0/0/20/0 wanted, an LED at
    // 0/0/20/5 is listed, though its text then reads 0/0/20.
    if (have != want(i)) out.push_back((ru ? "№" : "#") + base::itos(i) + (ru ? " — " : " is ") + rgb(have, w));
  }
  return out;
}

std::pair<std::string, std::string> widths(const sandbox::LedStripBench &strip) {
  // A width the frame never had is a dash, never a number.
  auto w = [](double v) { return std::isfinite(v) ? n(2, false, v) : std::string("—"); };
  const std::string t = n(2, false, strip.thrUs());
  const std::string z = w(strip.last0Min) + "…" + w(strip.last0Max), o = w(strip.last1Min) + "…" + w(strip.last1Max);
  // The whole Russian string gets decimal commas afterwards. Its fixed words contain no full stop
  // and the "…" is a character of its own, so only the numbers change.
  std::string ru = "импульсы «0» " + z + ", «1» " + o + " мкс при пороге " + t + " мкс";
  for (char &c : ru)
    if (c == '.') c = ',';
  // Russian comes first, English second.
  return {ru, "pulses “0” " + z + ", “1” " + o + " µs against a " + t + " µs threshold"};
}

Rgbw prWsGrbWant(int i) {
  if (i == 3) return {0, 80, 0, 0};
  if (i == 6) return {80, 0, 0, 0};
  return {0, 0, 20, 0};
}

// The colour changes between LED 3 and LED 4, counted from 0.
Rgbw prWsGapWant(int i) { return i > 3 ? Rgbw{0, 0, 60, 0} : Rgbw{60, 0, 0, 0}; }

// The length is in bytes, so the width is right for ASCII text: "Hi" gets 14 spaces. Text of 16
// bytes or more comes back whole, not shortened.
std::string pad16(const std::string &s) { return s.size() >= 16 ? s : s + std::string(16 - s.size(), ' '); }

std::shared_ptr<const SvRange> svRangeRun(const std::string &code) {
  return practicum_lab5::cached<SvRange>(runKey({"sv range ends cycle", base::itos(kSvCycleMs)}, code), [&] {
    SvRange r;
    RunOpts o;
    o.init = [](sandbox::Board &b) { restart(b, {}); };
    o.onStep = [&r](sandbox::Board &b) {
      auto *s = dynamic_cast<sandbox::ServoBench *>(b.ext.get());
      if (!s) return;
      const int64_t ms = b.time / sandbox::kTicksPerMs;
      // The first stop alone sets the time; later steps leave it as it is.
      if (s->stop && !r.stalled) {
        r.stalled = true;
        r.stallMs = ms;
      }
      // One bad period marks the whole run, even if the signal recovers.
      if (s->periodBad) r.jitter = true;
      // Without a signal the angle is not the program's doing, so it does not widen the range.
      if (s->hasSignal) {
        if (s->angle < r.lo) r.lo = s->angle;
        if (s->angle > r.hi) r.hi = s->angle;
      }
      // The two ends may be reached in either order and far apart in time, since lo and hi keep
      // their extremes. The time is that of the first step at which both have been seen.
      if (r.endsMs < 0 && r.lo <= kSvEndDeg && r.hi >= 180 - kSvEndDeg) r.endsMs = ms;
    };
    // Both ends reached, then a whole cycle more: a stop the program drives into later in its
    // cycle is seen too.
    o.done = [&r](sandbox::Board &b) {
      // A stop ends the run at once. Otherwise, were the cycle 2000 ms and both ends seen at 1200
      // ms, the run would end at 3200 ms.
      return r.stalled || (r.endsMs >= 0 && b.time >= (r.endsMs + kSvCycleMs) * sandbox::kTicksPerMs);
    };
    r.run = prRun(Stand::servo, code, kSvRangeCapMs, o);
    return r;
  });
}

// shows is not part of the memo key, so key must name it: two checks under one key would share a
// result.
std::shared_ptr<const LcdHeld> lcdHeldRun(const std::string &code, const std::string &key,
                                          bool (*shows)(const sandbox::Lcd1602Bench &), int holdMs) {
  return practicum_lab5::cached<LcdHeld>(runKey({"lcd held", key, base::itos(holdMs)}, code), [&] {
    LcdHeld r;
    RunOpts o;
    o.init = [](sandbox::Board &b) { restart(b, {}); };
    o.onStep = [&r, shows](sandbox::Board &b) {
      const auto *d = dynamic_cast<const sandbox::Lcd1602Bench *>(b.ext.get());
      // Notes the first moment the check holds and does not clear it if the text later goes away.
      // Whether it lasted has to be read from the board at the end of the run.
      if (r.shownMs < 0 && d && shows(*d)) r.shownMs = b.time / sandbox::kTicksPerMs;
    };
    o.done = [&r, holdMs](sandbox::Board &b) {
      return r.shownMs >= 0 && b.time >= (r.shownMs + holdMs) * sandbox::kTicksPerMs;
    };
    // The hold is added to the cap, so text that appears as late as runCap(1) is still watched for
    // the full holdMs.
    r.run = prRun(Stand::lcd1602, code, runCap(1) + holdMs, o);
    return r;
  });
}

// want and w are not in the memo key, so key must stand for both. As in l5RunUntil, change is
// applied once for the key and once on the run's board.
std::shared_ptr<const StripWatch> stripWatchRun(const std::string &code, const L5Change &change, const std::string &key,
                                                Rgbw (*want)(int), bool w, int fromMs, int firstCapMs, int holdMs) {
  sandbox::Lab4Cfg keyCfg;
  keyCfg.defaults();
  if (change) change(keyCfg.lab5);
  return practicum_lab5::cached<StripWatch>(
      runKey({"strip watch", key, base::itos(fromMs), base::itos(firstCapMs), base::itos(holdMs), cfgKey(keyCfg.lab5)},
             code),
      [&] {
        StripWatch r;
        RunOpts o;
        o.init = [&change](sandbox::Board &b) { restart(b, change); };
        o.done = [&r, want, w, fromMs, firstCapMs, holdMs](sandbox::Board &b) {
          const auto *s = dynamic_cast<const sandbox::LedStripBench *>(b.ext.get());
          const int64_t ms = b.time / sandbox::kTicksPerMs;
          // A strip that has received no frame is given until firstCapMs; the run then ends with
          // rightMs untouched.
          if (!s || s->frames == 0) return ms >= firstCapMs;
          if (ms < fromMs) return false;
          // From fromMs on, the first wrong picture ends the run, also during the hold. rightMs
          // then tells whether a right one came before it.
          if (!wrongLeds(*s, want, w).empty()) return true;
          if (r.rightMs < 0) r.rightMs = ms;
          // With fromMs 500, holdMs 300 and a right picture already there, rightMs becomes 500 and
          // the run ends at 800 ms.
          return ms >= r.rightMs + holdMs;
        };
        r.run = prRun(Stand::ledStrip, code, firstCapMs + holdMs, o);
        return r;
      });
}

// Without steadyMs the run lasts exactly up to ms. With it, ms is the least time and capMs the
// extra allowed for the current to settle; capMs enters the key only in that case, as it has no
// effect otherwise.
std::shared_ptr<const StripPeak> stripPeakRun(const std::string &code, int ms, int steadyMs, int capMs) {
  const std::string key = steadyMs > 0 ? base::itos(ms) + " steady " + base::itos(steadyMs) + " " + base::itos(capMs)
                                       : base::itos(ms);
  return practicum_lab5::cached<StripPeak>(runKey({"strip peak", key}, code), [&] {
    StripPeak r;
    RunOpts o;
    o.stepMs = 2;
    o.init = [](sandbox::Board &b) { restart(b, {}); };
    if (steadyMs > 0)
      o.done = [&r, ms, steadyMs](sandbox::Board &b) {
        const int64_t t = b.time / sandbox::kTicksPerMs;
        // With ms 1000, steadyMs 300 and the last change at 900, the run ends at 1200 ms.
        return t >= ms && t - r.changedMs >= steadyMs;
      };
    o.onStep = [&r](sandbox::Board &b) {
      auto *s = dynamic_cast<sandbox::LedStripBench *>(b.ext.get());
      if (!s || s->frames == 0) return;
      const double a = s->currentA();
      // Compares with the previous step's current, so lastA may be updated only after this line.
      if (a != r.lastA) r.changedMs = b.time / sandbox::kTicksPerMs;
      for (size_t i = 0; i < s->leds.size() && r.offMs < 0; ++i) {
        const auto &l = s->leds[i];
        // Finds the first LED that is not a grey or differs from LED 0, and keeps that first case
        // for the whole run. With LED 0 at 20/20/20, an LED 5 at 20/20/0 is noted. The fourth
        // channel is recorded but not compared.
        if (l[0] != l[1] || l[1] != l[2] || l[0] != s->leds[0][0]) {
          r.offMs = b.time / sandbox::kTicksPerMs;
          r.offLed = int(i);
          r.off = {l[0], l[1], l[2], l[3]};
          r.off0 = {s->leds[0][0], s->leds[0][1], s->leds[0][2], s->leds[0][3]};
        }
      }
      r.lastA = a;
      // The minimum is tracked only once the current has reached the floor; after that lower
      // values count, even below it. Were the floor 0.1 A, readings of 0.02, 0.3 and 0.05 would
      // give 0.05, not the dark start.
      if ((r.lowA || a >= kStripFloorA) && (!r.lowA || a < *r.lowA)) {
        r.lowA = a;
        r.lowMs = b.time / sandbox::kTicksPerMs;
      }
      // The strict comparison keeps the earliest time of an equal peak.
      if (a > r.maxA) {
        r.maxA = a;
        r.maxMs = b.time / sandbox::kTicksPerMs;
      }
    };
    r.run = prRun(Stand::ledStrip, code, steadyMs > 0 ? ms + capMs : ms, o);
    return r;
  });
}

std::shared_ptr<const SrFollow> srFollowRun(const std::string &code, int stageMs) {
  return practicum_lab5::cached<SrFollow>(runKey({"sr follow", base::itos(stageMs), base::itos(kSrNearAtMs)}, code), [&] {
    SrFollow r;
    TermLines lines;
    RunOpts o;
    o.init = [](sandbox::Board &b) { restart(b, srHang); };
    o.onStep = [&lines](sandbox::Board &b) { lines.take(b); };
    // i is captured by value because the hook runs after moveTo has returned. Only the distance
    // changes, so cloneStuck from srHang stays set through the stages.
    const auto moveTo = [](int i) {
      return [i](sandbox::Board &b) {
        if (sandbox::Lab4Cfg *c = labOf(b)) c->lab5.sonarCm = kSrFollowCm[i];
      };
    };
    o.atMs = kSrNearAtMs;
    o.at = moveTo(0);
    // With stageMs 1000 the distance changes at kSrNearAtMs, then 1000 and 2000 ms after it, and
    // the run ends 3000 ms after it, so the last distance gets a full stage as well.
    o.later = {{kSrNearAtMs + stageMs, moveTo(1)}, {kSrNearAtMs + 2 * stageMs, moveTo(2)}};
    r.run = prRun(Stand::sonar, code, kSrNearAtMs + 3 * stageMs, o);
    r.lines = lines.lines();
    r.linesMs = lines.linesMs();
    return r;
  });
}

std::shared_ptr<const SvHold> svHoldRun(const std::string &code, int ms) {
  return practicum_lab5::cached<SvHold>(runKey({"sv hold", base::itos(ms)}, code), [&] {
    SvHold r;
    RunOpts o;
    o.init = [](sandbox::Board &b) { restart(b, {}); };
    o.onStep = [&r](sandbox::Board &b) {
      auto *s = dynamic_cast<sandbox::ServoBench *>(b.ext.get());
      if (!s) return;
      // The flag is worked out afresh for each sample, unlike the lasting marks of svRangeRun, so
      // a sample taken during a fault can be told from its neighbours.
      r.samples.push_back({b.time / sandbox::kTicksPerMs, s->angle, s->pulseUs, s->hasSignal && !s->periodBad && !s->stop});
    };
    r.run = prRun(Stand::servo, code, ms, o);
    return r;
  });
}

std::vector<std::string> prSrLineList(const sandbox::Board &board) {
  std::vector<std::string> out;
  const sandbox::TerminalDevice *t = sandbox::terminalOf(board);
  if (!t) return out;
  const std::string text = t->text();
  size_t p = 0;
  // The <= lets an empty tail through as one blank line, which is dropped below. When no line
  // break is left, e is the text's size and p passes it, which ends the loop.
  while (p <= text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    std::string line = text.substr(p, e - p);
    const size_t a = line.find_first_not_of(" \t"), b = line.find_last_not_of(" \t");
    line = a == std::string::npos ? std::string() : line.substr(a, b - a + 1);
    // "start" is skipped only as a whole trimmed line. The text "start\n 25 cm \n" gives the
    // single entry "25 cm".
    if (!line.empty() && line != "start") out.push_back(line);
    p = e + 1;
  }
  return out;
}

int prSrLines(const sandbox::Board &board) { return int(prSrLineList(board).size()); }

namespace {

// Words of a line that says there is no reading: "no echo within 400 cm", "timeout (> 400 cm)".
bool saysNoReading(const std::string &line) {
  std::string low;
  // The cast is needed because tolower is undefined for negative char values, which the bytes of
  // Cyrillic letters can be.
  for (char c : line) low += char(std::tolower(static_cast<unsigned char>(c)));
  // The line is padded with spaces so that a word at its edge matches too. "no " is looked for as
  // a separate word, so "casino 20 cm" passes, while the other entries match inside words as well.
  for (const char *w : {"no echo", "no ", "timeout", "time out", "out of range", "within", "beyond", "too far", "error",
                        "нет", "таймаут", "вне ", "дальше", "ошибка"})
    if ((" " + low + " ").find(std::string(w) == "no " ? " no " : w) != std::string::npos) return true;
  return false;
}

}  // namespace

std::optional<int64_t> prSrCm(const std::string &line) {
  // Has to come before the numbers are read: "no echo within 400 cm" would otherwise give 400.
  if (saysNoReading(line)) return std::nullopt;
  for (const OutNum &x : numbersIn(line)) {
    size_t e = x.at + x.len;
    while (e < line.size() && line[e] == ' ') ++e;
    // A number counts only with its unit straight after it or after spaces. The Cyrillic unit is
    // two letters but four bytes in UTF-8, hence the 4.
    if (line.compare(e, 2, "cm") != 0 && line.compare(e, 4, "см") != 0) continue;
    // "> 400 cm" is a bound, not a reading.
    size_t q = x.at;
    while (q > 0 && line[q - 1] == ' ') --q;
    const std::string before = line.substr(0, q);
    auto ends = [&before](std::string_view sign) {
      return before.size() >= sign.size() && before.compare(before.size() - sign.size(), sign.size(), sign) == 0;
    };
    // A bound is passed over and the search goes on, so "> 400 cm, 25 cm" gives 25.
    if (ends(">") || ends("<") || ends("≥") || ends("≤")) continue;
    // The clamp keeps a huge number within what llround can return. Halves round away from zero:
    // "24.5 cm" gives 25.
    return std::llround(std::clamp(x.v, -1e9, 1e9));
  }
  return std::nullopt;
}

// Also the starting state of srFollowRun, which later moves the distance but leaves cloneStuck on.
void srHang(sandbox::Lab5Cfg &c) {
  c.sonarCm = 450;
  c.cloneStuck = true;
}

void srUnplugged(sandbox::Lab5Cfg &c) { c.unplugged = true; }

}  // namespace practicum
