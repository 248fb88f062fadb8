/*
 * Builds the tasks of the display, UART and CAN stands and judges the student's program by running
 * it on the board model. A check asks a run function for a recording; these go through cached(),
 * so equal inputs give the stored run, and whatever changes a run has to be part of its key.
 * During a run the RunOpts callbacks collect frames, bytes or error counts and decide when enough
 * has been seen. The check then passes on the verdict of a failed run, or compares the recording
 * with what the task asks and words the result in Russian and English.
 */
#include "practicum/old_stand_tasks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "base/numtext.h"
#include "board/machine.h"
#include "board/periph_terminal.h"
#include "board/periph_uart.h"
#include "board/shift595.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "toolchain/lexer.h"

namespace practicum {

namespace {

constexpr uint8_t kFont[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
// The share of a step for which an output has to be lit to count as seen, as a strict limit: more
// than 1 ms in a 20 ms frame, more than 0.05 ms in the 1 ms slices of shiftSweep.
constexpr double kSeen = 0.05;

std::string num(int64_t v) { return base::itos(v); }

// Fills the head of a task; the texts and the check are added by oldStandTasks. A null example
// leaves exampleId untouched, for a task such as pr_ua_find that brings its own program in
// ownExample.
PracticumTask task(const char *id, Stand stand, const char *example, const char *titleRu, const char *titleEn,
                   const char *section) {
  PracticumTask t;
  t.id = id;
  t.stand = stand;
  if (example) t.exampleId = example;
  t.titleRu = titleRu;
  t.titleEn = titleEn;
  t.section = section;
  return t;
}

}  // namespace

// ---------------- shift register ----------------

// A program may wait first (its own power-up pause, up to kLatestFirstMs): its dark frames before
// the first lit one are left out, and the frame it lights up in too, seen only in part; from there
// it is judged on as many frames as a program that lights at once, and on a second's worth at
// least, so that a display that goes dark again is seen doing so. One lit by the first frame
// recorded is judged on the frames up to ms.
std::shared_ptr<const ShiftRun> shiftFrames(const std::string &code, int ms) {
  // The wanted text and the colon are not in the key since they do not affect the run: checks of
  // different pictures with equal code and ms share one recording. The callbacks below refer to
  // locals of this function, so they may be used only while prRun is running.
  return cached<ShiftRun>(runKey({"595", base::itos(ms)}, code), [&] {
    ShiftRun r;
    int calls = 0;
    // Frames recorded by a run of ms, the two skipped ones taken off: 400 ms gives 360 / 20 = 18.
    // The lower bound of 20 keeps the count at one for a very short ms.
    const size_t want = size_t(std::max(ms - 40, 20) / 20);
    size_t dark = 0;  // dark frames before the first lit one
    bool lit = false;
    RunOpts o;
    o.onStep = [&](sandbox::Board &b) {
      const auto duty = b.sampleDuty();
      // The first two frames only restart the accounting.
      if (++calls <= 2) return;
      ShiftFrame f;
      // Digit d has its segments at outputs 10 + 8d to 17 + 8d, so the four digits fill 10 to 41
      // and the colon follows at 42.
      for (int d = 0; d < 4; ++d) {
        int bits = 0;
        for (int s = 0; s < 8; ++s)
          if (duty[size_t(10 + 8 * d + s)] > kSeen) bits |= 1 << s;
        // A blank means that no output of bits 0 to 6 is lit, a question mark a pattern that is no
        // digit. Bit 7, the point, is masked off for this and kept in points: 0x86 reads as '1'
        // with its point lit.
        char c = ' ';
        if (bits & 0x7F) {
          c = '?';
          for (int k = 0; k < 10; ++k)
            if (kFont[k] == (bits & 0x7F)) {
              c = char('0' + k);
              break;
            }
        }
        f.text += c;
        if (bits & 0x80) f.points |= 1 << d;
      }
      f.colon = duty[42] > kSeen;
      // Leading dark frames are counted until something lights, be it only a point or the colon.
      // After that lit stays set, so a display that goes dark later keeps its dark frames in the
      // recording and fails the check on them.
      if (!lit && f.text.find_first_not_of(' ') == std::string::npos && f.points == 0 && !f.colon) ++dark;
      else lit = true;
      r.frames.push_back(std::move(f));
    };
    const size_t wantLate = std::max(want, size_t(960 / 20));
    // Three cases: still dark, so wait on up to the cap; lit from the first recorded frame, so
    // stop at ms; lit late, so collect the dark frames, the partly seen one and wantLate more.
    // With 100 dark frames and ms = 400 that is 100 + 1 + 48 = 149.
    o.done = [&](sandbox::Board &b) {
      if (!lit) return false;
      if (dark == 0) return b.time >= int64_t(ms) * sandbox::kTicksPerMs;
      return r.frames.size() >= dark + 1 + wantLate;
    };
    r.run = prRun(Stand::shift, code, kLatestFirstMs + std::max(ms, 1000), o);
    // At least one frame stays even if the run ended just as the display came on: 5 dark frames
    // and one lit give min(6, 5) = 5 to cut. As lit means that a frame was pushed, size() - 1
    // cannot wrap below zero. A display that stayed dark keeps at most want frames, which are all
    // alike.
    if (lit && dark > 0)
      r.frames.erase(r.frames.begin(), r.frames.begin() + std::ptrdiff_t(std::min(dark + 1, r.frames.size() - 1)));
    else if (!lit && r.frames.size() > want) r.frames.resize(want);
    if (const sandbox::Shift595Chain *chain = r.run.board().chain.get()) r.busyLatches = chain->busyLatches;
    return r;
  });
}

namespace {

// The slice run, kept so that the caller can ask whether it failed, and the period drawn from it.
// The period is 0 as well when no digit was seen to light up twice.
struct ShiftSweep {
  PrRun run;
  double ms = 0;  // the slowest digit's mean period from one lighting to the next; 0 when always lit
};

// The sweep period: each digit's lightings, seen in 1 ms slices from 40 ms on, for ms, or for a
// program that waits first, as long from its first lit slice.
std::shared_ptr<const ShiftSweep> shiftSweep(const std::string &code, int ms) {
  return cached<ShiftSweep>(runKey({"595 sweep", base::itos(ms)}, code), [&] {
    ShiftSweep r;
    std::array<int64_t, 4> first{}, last{}, count{};
    std::array<bool, 4> litBefore{};
    int64_t step = 0, firstLit = -1;
    RunOpts o;
    o.stepMs = 1;
    o.onStep = [&](sandbox::Board &b) {
      const auto duty = b.sampleDuty();
      if (++step <= 40) return;
      for (int d = 0; d < 4; ++d) {
        bool lit = false;
        for (int s = 0; s < 7; ++s) lit = lit || duty[size_t(10 + 8 * d + s)] > kSeen;
        if (lit && firstLit < 0) firstLit = step;
        // A lighting is a change from dark to lit. Slice 41 is the first one looked at, with
        // litBefore still false from its initial value, so a digit lit there may have come on
        // earlier: it is noted as lit but not counted.
        if (lit && !litBefore[size_t(d)] && step > 41) {
          if (count[size_t(d)]++ == 0) first[size_t(d)] = step;
          last[size_t(d)] = step;
        }
        litBefore[size_t(d)] = lit;
      }
    };
    // With ms = 300, a display lit from slice 41 ends the run at slice 300 and one first lit at
    // 1041 ends it at 1300, so both are watched for the same 260 slices.
    o.done = [&](sandbox::Board &) { return firstLit >= 0 && step >= std::max<int64_t>(ms, firstLit + ms - 41); };
    r.run = prRun(Stand::shift, code, kLatestFirstMs + ms, o);
    // Lightings span one period fewer than their number: a digit that lights at slices 45, 53 and
    // 61 has 16 / 2 = 8 ms. A digit with a single lighting has no period and is skipped; the
    // slowest of the rest counts.
    for (int d = 0; d < 4; ++d)
      if (count[size_t(d)] >= 2)
        r.ms = std::max(r.ms, double(last[size_t(d)] - first[size_t(d)]) / double(count[size_t(d)] - 1));
    return r;
  });
}

}  // namespace

// Two runs of the same program: the first for the picture in 20 ms frames, the second, made only
// for a right picture, for the sweep period in 1 ms slices. A wrong picture thus gets the more
// telling message of shiftCheck, and a pass returns its text as well.
PrVerdict shiftScanCheck(const std::string &code) {
  PrVerdict v = shiftCheck(code, "1234", false, 400);
  if (!v.ok) return v;
  // Every frame may show all four digits with a sweep up to about 26 ms: the frame rate is
  // the sweep's own.
  const auto sw = shiftSweep(code, 300);
  if (sw->run.failed()) return sw->run.verdict();
  // A period of 0, as from digits that stay lit, passes here, which also keeps zero out of the
  // division below. The limit lies 1 ms, the width of one slice, above the 20 ms of the text.
  if (sw->ms <= 21) return v;
  const double fps = 1000 / sw->ms;
  return {false,
          "Цифры «1234» верные, но полный обход четырёх разрядов занимает " + n(1, true, sw->ms) + " мс — " +
              ruCount(std::llround(fps), "кадр", "кадра", "кадров") +
              " в секунду. Нужно не дольше 20 мс (50 кадров в секунду): не больше 5 мс на разряд.",
          "The digits “1234” are right, but a sweep of the four digits takes " + n(1, false, sw->ms) + " ms — " +
              n(0, false, fps) + " frames a second. It has to take at most 20 ms (50 frames a second): no more "
              "than 5 ms a digit."};
}

// Lists the different pictures in the order of their first appearance. A lit point follows its
// digit: 1234 with bit 1 of points set becomes 12.34. The colon is not shown. The language changes
// the quotation marks and nothing else, so both lists have the same length and order, which
// shiftCheck relies on when it walks them with one index.
std::vector<std::string> shown(const std::vector<ShiftFrame> &frames, bool ru) {
  std::vector<std::string> out;
  for (const ShiftFrame &f : frames) {
    std::string pic;
    for (size_t d = 0; d < f.text.size(); ++d) pic += f.text.substr(d, 1) + ((f.points >> d) & 1 ? "." : "");
    const std::string t = ru ? "«" + pic + "»" : "“" + pic + "”";
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  }
  return out;
}

// Passes when every recorded frame shows the text without points, with the colon lit if asked for,
// and no latch came while SPI was busy. Faults are sorted from the narrow to the broad: a wrong
// colon or lit points under right digits, a dark display, any other picture, and last an early
// latch behind a right picture.
PrVerdict shiftCheck(const std::string &code, const std::string &text, bool colon, int ms) {
  const auto r = shiftFrames(code, ms);
  if (r->run.failed()) return r->run.verdict();
  const auto &frames = r->frames;
  // A lit decimal point is part of the picture: the expected texts show none.
  size_t hits = 0, digitsRight = 0;
  bool colonLost = false;
  for (const ShiftFrame &f : frames) {
    // Two counts: the digits alone, and the digits without points. When the first is complete and
    // the second is not, the points are what is wrong.
    digitsRight += f.text == text;
    hits += f.text == text && f.points == 0;
    // One frame without the colon is enough. It matters only with colon set; otherwise the colon
    // is not judged.
    colonLost |= !f.colon;
  }
  const std::vector<std::string> pics = shown(frames), picsEn = shown(frames, false);
  std::string seen, seenEn;
  for (size_t i = 0; i < pics.size() && i < 4; ++i) {
    seen += (i ? ", " : "") + pics[i];
    seenEn += (i ? ", " : "") + picsEn[i];
  }
  if (pics.size() > 4) {
    seen += "…";
    seenEn += "…";
  }
  if (hits != frames.size() || (colon && colonLost)) {
    // An early latch is a fault of its own, whatever the picture shows.
    const bool early = r->busyLatches > 0;
    const std::string lateRu =
        early ? " И фронт STCP приходит, пока SPI ещё передаёт байт: дождитесь BSY = 0." : "";
    const std::string lateEn =
        early ? " And the STCP edge comes while SPI is still sending a byte: wait for BSY = 0." : "";
    if (digitsRight == frames.size()) {
      // The digits are right: the colon, lit points, or both are what is wrong.
      const bool points = hits < frames.size();
      std::string ru, en;
      if (colon && colonLost) {
        const bool dark = std::none_of(frames.begin(), frames.end(), [](const ShiftFrame &f) { return f.colon; });
        ru = dark ? "Цифры верные, но двоеточие не горит ни в одном кадре — оно должно гореть всё время."
                  : "Цифры верные, но двоеточие гаснет — оно должно гореть всё время.";
        en = dark ? "The digits are right, but the colon is dark in every frame — it has to stay lit."
                  : "The digits are right, but the colon goes out — it has to stay lit.";
        if (points) {
          ru += " И горят десятичные точки: " + seen + " — точка это бит 7 байта сегментов, а двоеточие — бит Q7 "
                "байта выбора разряда.";
          en += " And decimal points are lit: " + seenEn + " — the point is bit 7 of the segment byte, the colon bit "
                "Q7 of the digit-select byte.";
        }
      } else {
        ru = "Цифры верные, но горят десятичные точки: " + seen + ". Точка — бит 7 байта сегментов, а в «" + text +
             "» точек нет.";
        en = "The digits are right, but decimal points are lit: " + seenEn + ". The point is bit 7 of the segment "
             "byte, and “" + text + "” has none.";
      }
      return {false, ru + lateRu, en + lateEn};
    }
    // Dark is no segment, point or colon in any frame: a lit colon alone is an output that changed.
    const bool dark = std::all_of(frames.begin(), frames.end(), [](const ShiftFrame &f) {
      return f.text.find_first_not_of(' ') == std::string::npos && f.points == 0 && !f.colon;
    });
    // The time named is how long the run really took: a program that stays dark is run to the cap,
    // well beyond ms.
    if (hits == 0 && dark)
      return {false, "Индикатор тёмный: за " + waitedTxt(r->run.endMs, true) + " прогона выходы 595 так и не обновились." + lateRu,
              "The display is dark: in the " + waitedTxt(r->run.endMs, false) + " of the run the 595 outputs never updated." + lateEn};
    return {false, "Глаз видит по кадрам 20 мс: " + seen + " — а нужно «" + text + "» в каждом кадре." + lateRu,
            "The eye sees in 20 ms frames: " + seenEn + " — and “" + text + "” is needed in every frame." + lateEn};
  }
  // The model hands a frame to the 595 only when it has left the wire, so an early latch
  // still shows the right picture here; on a chip it latches half-shifted bits.
  if (r->busyLatches > 0)
    return {false,
            "Картинка «" + text + "» верная, но фронт STCP приходит, пока SPI ещё передаёт байт: на настоящем 595 "
            "в выходы попадут недодвинутые биты. Перед защёлкой дождитесь BSY = 0.",
            "The picture “" + text + "” is right, but the STCP edge comes while SPI is still sending a byte: a real "
            "595 would latch half-shifted bits. Wait for BSY = 0 before the latch."};
  return {true, "В каждом кадре 20 мс — «" + text + "»" + (colon ? " и двоеточие" : "") + ": картинка стоит.",
          "Every 20 ms frame shows “" + text + "”" + (colon ? " and the colon" : "") + ": the picture is steady."};
}

// ---------------- UART ----------------

TermText termOf(const sandbox::Board &board) {
  // A byte with a framing error adds to fe and is left out of text, so text holds properly framed
  // bytes alone. Without a terminal on the board both keep their initial values.
  TermText t;
  if (const sandbox::TerminalDevice *term = sandbox::terminalOf(board))
    for (const sandbox::RxByte &b : term->received) {
      if (b.frameErr) ++t.fe;
      else t.text += char(b.byte);
    }
  return t;
}

namespace {

// The step before the one at which USART1 first listens (UE and RE set), or the latest start a
// program has when it never does; -1 until then. A prompt program listens within its first step: 0.
int listenOrigin(const sandbox::Board &b) {
  const sandbox::UsartPeriph *u = sandbox::usartOf(b, 1);
  const bool on = u && (u->cr1 & sandbox::UsartPeriph::kUE) && (u->cr1 & sandbox::UsartPeriph::kRE);
  const int64_t t = b.time / sandbox::kTicksPerMs;
  // The setting is seen at the end of a 10 ms step, so the start of that step becomes the origin:
  // seen at 1250 ms gives 1240, seen at 10 ms gives 0. The caller asks until it has an origin and
  // then keeps it, so a program that switches its receiver off later does not move it.
  return on || t >= kLatestFirstMs ? int(std::max<int64_t>(t - 10, 0)) : -1;
}

// What came back after the banner, if any.
std::string afterBanner(const std::string &text) {
  // A text without the banner comes back whole, for programs that dropped or changed it. What
  // stands before the banner is cut off with it.
  const std::string banner = "Echo ready\r\n";
  const size_t p = text.find(banner);
  return p == std::string::npos ? text : text.substr(p + banner.size());
}

// A run in which the terminal types each text at its own millisecond counted from when USART1
// listens, so that a program that waits first hears it all. It lasts ms from there, and then, for
// a program that answers from a slower loop, until as many bytes as were typed have come back and
// 60 ms more for any that follow, at most kSlowestPaceMs more.
std::shared_ptr<const UartRun> uartTypedRun(const std::string &code, int ms, const UartTyping &typed) {
  // Each piece goes into the key with its time and length: "ok" and a CR at 20 ms become "@20 3:"
  // and the three bytes. The length marks where a text ends, so a text that itself contains
  // something like "@20 3:" cannot pass for two.
  std::string sendKey;
  for (const auto &[at, text] : typed) sendKey += "@" + base::itos(at) + " " + base::itos(int64_t(text.size())) + ":" + text;
  // uartRunAt stores its results in the same memo, as both return UartRun; the tag "uart listen"
  // keeps their keys apart.
  return cached<UartRun>(runKey({"uart listen", base::itos(ms), sendKey}, code), [&] {
    UartRun r;
    RunOpts o;
    o.stepMs = 10;
    int origin = -1;
    sandbox::Machine *machine = nullptr;
    o.onStart = [&machine](sandbox::Board &, sandbox::Machine &m) { machine = &m; };
    // A text goes out when the time since the origin equals its own exactly. The hook is called
    // every 10 ms, so the times in typed have to be multiples of 10; 25 would be passed over in
    // silence. In the step where the origin is found rel is 10, so a text at 20 follows one step
    // later.
    o.onStep = [&](sandbox::Board &b) {
      if (origin < 0) origin = listenOrigin(b);
      if (origin < 0) return;
      const int64_t rel = b.time / sandbox::kTicksPerMs - origin;
      for (const auto &[at, text] : typed)
        if (at == rel)
          if (sandbox::TerminalDevice *term = sandbox::terminalOf(b)) {
            term->send(text);
            if (machine) machine->poke();
          }
    };
    size_t want = 0;
    for (const auto &[at, text] : typed) want += text.size();
    int64_t fullAt = -1;
    o.done = [&](sandbox::Board &b) {
      if (origin < 0) return false;
      const int64_t rel = b.time / sandbox::kTicksPerMs - origin;
      if (fullAt < 0) {
        const TermText t = termOf(b);
        // Broken bytes count as returned ones: without them a garbled echo would keep the run
        // going to its limit.
        if (afterBanner(t.text).size() + size_t(t.fe) >= want) fullAt = rel;
      }
      // The run lasts at least ms. With ms = 60 and the last byte back at 40 it ends at 100; with
      // bytes still lacking it goes on to ms + kSlowestPaceMs. The 60 ms tail lets surplus bytes
      // arrive, so that an echo which sends too much is noticed.
      return rel >= ms && (fullAt >= 0 ? rel >= fullAt + 60 : rel >= ms + kSlowestPaceMs);
    };
    // The cap for the worst case: the latest origin, ms, the whole extra time, and 100 ms in which
    // a 60 ms tail that began at the very end still fits.
    r.run = prRun(Stand::uart, code, kLatestFirstMs + ms + kSlowestPaceMs + 100, o);
    const TermText t = termOf(r.run.board());
    r.fe = t.fe;
    r.text = t.text;
    return r;
  });
}

// Times in typed count from the start of the run here, not from the moment USART1 listens as in
// uartTypedRun. A function cannot be written into a key, so doneKey has to name done, and two
// different conditions need two different names.
std::shared_ptr<const UartRun> uartRunAt(const std::string &code, int ms, int baud, const UartTyping &typed,
                                         const std::string &doneKey = "",
                                         std::function<bool(sandbox::Board &)> done = {}) {
  // The texts to send are last but one, each with its length, so that any text keeps the key
  // unique; one text at 20 ms is written as its length and itself alone.
  std::string sendKey = typed.empty() ? "null" : "";
  for (const auto &[at, text] : typed)
    sendKey += (at == 20 ? "" : "@" + base::itos(at) + " ") + base::itos(int64_t(text.size())) + ":" + text;
  std::string key = runKey({"uart", base::itos(ms), base::itos(baud), sendKey}, code);
  if (done) key = "until " + doneKey + " " + key;
  return cached<UartRun>(key, [&] {
    UartRun r;
    RunOpts o;
    o.stepMs = 10;
    o.done = done;
    // Sets the terminal's side of the line. The program's own rate comes from its BRR, and a
    // mismatch between the two is what the baud tasks are about.
    o.init = [baud](sandbox::Board &b) {
      if (sandbox::TerminalDevice *term = sandbox::terminalOf(b)) term->baud = baud;
    };
    auto typeAt = [typed](sandbox::Board &b, int64_t t) {
      bool sent = false;
      for (const auto &[at, text] : typed)
        if (at == t)
          if (sandbox::TerminalDevice *term = sandbox::terminalOf(b)) {
            term->send(text);
            sent = true;
          }
      return sent;
    };
    if (!typed.empty()) {
      // The first text goes out through the at hook, the later ones through the step hook below.
      // typeAt sends every text due at the given time, so texts that share the first time leave
      // together here.
      o.atMs = typed.front().first;
      o.at = [typeAt, at = o.atMs](sandbox::Board &b) { typeAt(b, at); };
    }
    // The later texts at the ends of their steps, the machine told as for the first.
    sandbox::Machine *machine = nullptr;
    if (typed.size() > 1) {
      o.onStart = [&machine](sandbox::Board &, sandbox::Machine &m) { machine = &m; };
      // The first time is left out, as o.at has dealt with it; otherwise its text would be typed
      // twice. The later times are compared at the ends of 10 ms steps and have to be multiples of
      // 10.
      o.onStep = [typeAt, first = o.atMs, &machine](sandbox::Board &b) {
        const int64_t t = b.time / sandbox::kTicksPerMs;
        if (t != first && typeAt(b, t) && machine) machine->poke();
      };
    }
    r.run = prRun(Stand::uart, code, ms, o);
    const TermText t = termOf(r.run.board());
    r.fe = t.fe;
    r.text = t.text;
    return r;
  });
}

}  // namespace

// No send and an empty send differ: the first gives an empty typing and "null" in the key, the
// second one text of length 0 and "0:".
std::shared_ptr<const UartRun> uartRun(const std::string &code, int ms, int baud, const std::optional<std::string> &send) {
  return uartRunAt(code, ms, baud, send ? UartTyping{{20, *send}} : UartTyping{});
}

std::shared_ptr<const UartRun> uartRun(const std::string &code, int ms, const UartTyping &typed) {
  return uartRunAt(code, ms, 9600, typed);
}

// ---------------- CAN ----------------

namespace {

// The MCU's frames and the error state as the run left the controller.
void takeCan(CanRun &r) {
  // To be called once r.run is set. Frames of other nodes are filtered out, so r.mcu holds what
  // the program itself sent, acknowledged or not. On a board without a CAN controller r keeps its
  // initial values.
  if (auto *can = dynamic_cast<sandbox::CanPeriph *>(r.run.board().periph(sandbox::Periph::can))) {
    for (const sandbox::CanLogEntry &e : can->log)
      if (e.source == sandbox::CanSource::mcu) r.mcu.push_back(e);
    r.busOff = can->busOff;
    r.tec = can->tec;
  }
}

}  // namespace

// With untilFrames above 0, ms is the shortest run and capMs the longest, and the run stops
// between them once that many MCU frames are in the log. Otherwise it lasts ms and capMs plays no
// part, which is why the key leaves it out.
std::shared_ptr<const CanRun> canRun(const std::string &code, int ms, int untilFrames, int capMs) {
  return cached<CanRun>(runKey({"can", base::itos(ms), untilFrames > 0 ? "until " + base::itos(untilFrames) + " frames " + base::itos(capMs) : ""}, code), [&] {
    CanRun r;
    RunOpts o;
    o.stepMs = 10;
    // done takes ms by value here, before the line further down raises it to the cap. Swapping the
    // two would make the shortest run as long as the longest, and the early end would be lost.
    if (untilFrames > 0)
      o.done = [ms, untilFrames](sandbox::Board &b) {
        const auto *can = dynamic_cast<const sandbox::CanPeriph *>(b.periph(sandbox::Periph::can));
        if (!can || b.time < int64_t(ms) * sandbox::kTicksPerMs) return false;
        int k = 0;
        for (const sandbox::CanLogEntry &e : can->log) k += e.source == sandbox::CanSource::mcu;
        return k >= untilFrames;
      };
    if (untilFrames > 0) ms = std::max(ms, capMs);
    o.onStep = [&r](sandbox::Board &b) {
      if (auto *can = dynamic_cast<sandbox::CanPeriph *>(b.periph(sandbox::Periph::can)))
        r.tecMax = std::max(r.tecMax, int(can->tec));
    };
    r.run = prRun(Stand::can, code, ms, o);
    takeCan(r);
    return r;
  });
}

// Gives a frame in the form 0x2A5 [3] 11 22 33. The DLC field can hold up to 15 while a frame
// carries at most 8 bytes, so positions from 8 on print as zero instead of reading beyond the
// data. substr(2) drops the 0x of each byte.
std::string frameTxt(const sandbox::CanFrame &f) {
  std::string s = hex(f.id, 3) + " [" + base::itos(f.dlc) + "] ";
  for (int i = 0; i < f.dlc; ++i) {
    if (i) s += ' ';
    s += hex(i < 8 ? f.data[size_t(i)] : 0).substr(2);
  }
  return s;
}

namespace {

const sandbox::CanPeriph *canOf(const PrRun &run) {
  return dynamic_cast<sandbox::CanPeriph *>(run.board().periph(sandbox::Periph::can));
}

double canRate(const PrRun &run) {
  const sandbox::CanPeriph *can = canOf(run);
  return can ? can->bitrate() : 0;
}

// Makes received bytes printable for a message: whole characters stay, CR becomes ⏎, and other
// control bytes, DEL and broken UTF-8 become dots. The student can thus see what came back even
// from a program that garbles bytes.
std::string caseShown(const std::string &answer) {
  std::string out;
  for (size_t i = 0; i < answer.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(answer[i]);
    // A whole UTF-8 character outside ASCII shows as itself; a byte of a broken one as a dot.
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The length n comes from the lead byte and is 0 for ASCII and for bytes that cannot open a
    // character. A sequence cut off by the end of the text fails the size test, and its bytes fall
    // through to the dots.
    if (n && i + n <= answer.size()) {
      bool whole = true;
      for (size_t k = 1; k < n; ++k) whole = whole && (static_cast<unsigned char>(answer[i + k]) & 0xC0) == 0x80;
      // U+0080…U+009F are control characters: dots as well.
      whole = whole && !(c == 0xC2 && static_cast<unsigned char>(answer[i + 1]) < 0xA0);
      if (whole) {
        out.append(answer, i, n);
        // The loop's own ++i takes the last step: the dash E2 80 94 has n = 3, so i moves on by 2
        // here.
        i += n - 1;
        continue;
      }
    }
    if (c == '\r') out += "⏎";
    else if (c <= 0x1F || (c >= 0x7F)) out += "·";
    else out += char(c);
  }
  return out;
}

// Two program texts alike but for comments, blanks and line ends.
bool sameProgram(const std::string &a, const std::string &b) {
  // All white space goes, inside string literals too, so moved lines or other indents do not count
  // as an edit. The cast matters because isspace is undefined for negative char values, which the
  // bytes of Cyrillic text can be.
  auto bare = [](const std::string &s) {
    std::string out;
    for (char c : sandbox::stripComments(s))
      if (!std::isspace(static_cast<unsigned char>(c))) out += c;
    return out;
  };
  return bare(a) == bare(b);
}

// The program of pr_ua_find, shown to the student and run by checkUaFind. The parts in [[…||…]]
// hold Russian and English, picked by localizeTemplate. BRR is 39 · 16 + 1 = 625, and 72 MHz / 625
// = 115,200 baud; a new BRR moves the accepted rate with it, but the hints and the explanation
// would still name the old figures.
const char *kUaFind =
    "// [[Программа отвечает на скорости, которую нужно найти: подберите скорость терминала.||The program answers at "
    "a rate to be found: pick the terminal's rate.]]\n"
    "#include \"stm32f10x.h\"\n"
    "\n"
    "void uart_putc(char c) {\n"
    "  while (!(USART1->SR & USART_SR_TXE)) { }\n"
    "  USART1->DR = c;\n"
    "}\n"
    "\n"
    "void uart_puts(const char *s) {\n"
    "  while (*s) uart_putc(*s++);\n"
    "}\n"
    "\n"
    "int main(void) {\n"
    "  SystemClock_Config();                       // [[fPCLK2 = 72 МГц||fPCLK2 = 72 MHz]]\n"
    "  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_USART1EN;\n"
    "  GPIOA->CRH = (GPIOA->CRH & ~(0xFFu << 4)) | (0xBu << 4) | (0x4u << 8);  // [[PA9 TX, PA10 RX||PA9 TX, PA10 "
    "RX]]\n"
    "\n"
    "  USART1->BRR = (39 << 4) | 1;                // [[мантисса 39, дробь 1/16||mantissa 39, fraction 1/16]]\n"
    "  USART1->CR1 = USART_CR1_UE | USART_CR1_TE;\n"
    "\n"
    "  while (1) {\n"
    "    uart_puts(\"OK 42\\r\\n\");\n"
    "    delay_ms(50);\n"
    "  }\n"
    "}\n";

// "Hello" followed by a line end (CR LF, LF or CR), each counted once.
size_t helloLines(const std::string &text) {
  // A Hello at the very end of the text is not counted, as its line end may still be on the way:
  // Hello, CR, LF, Hello gives 1.
  size_t n = 0;
  for (size_t p = text.find("Hello"); p != std::string::npos; p = text.find("Hello", p + 5))
    n += p + 5 < text.size() && (text[p + 5] == '\r' || text[p + 5] == '\n');
  return n;
}

// Whether USART1 ended the run within 3 % of the terminal's 9600 baud, as the terminal's own hint judges.
bool uaRatesAgree(const PrRun &run) {
  // Done in integers: a difference of up to 288 baud passes, so 9312 to 9888. BRR = 833 at 8 MHz,
  // about 9604 baud, is well inside. A missing USART or one without a rate does not agree.
  const sandbox::UsartPeriph *u = sandbox::usartOf(run.board(), 1);
  return u && u->baud() > 0 && std::llabs(u->baud() - 9600) * 100 <= 9600 * 3;
}

// Needs two complete lines and no framing error. On a failure the cause is narrowed down: nothing
// received at all, then a wrong text although the rates agree, then rates that differ. A framing
// error ends the run early, as it settles the verdict.
PrVerdict checkUaBaud(PrCtx &ctx, const PrValues &) {
  // 1.2 s, then until two whole "Hello" lines or a framing error, at most as long as a program
  // that sends its first within a few seconds and then one every 2 s needs.
  const auto r = uartRunAt(ctx.code, 1200 + runCap(2), 9600, {}, "hello", [](sandbox::Board &b) {
    if (b.time < 1200 * sandbox::kTicksPerMs) return false;
    const TermText t = termOf(b);
    return t.fe > 0 || helloLines(t.text) >= 2;
  });
  if (r->run.failed()) return r->run.verdict();
  const size_t hello = helloLines(r->text);
  if (r->fe > 0 || hello < 2) {
    if (r->text.empty() && r->fe == 0)
      return {false, "Терминал ничего не принял — передача не идёт.", "The terminal received nothing — no transmission."};
    const std::string headRu = "Терминал на 9600: ошибок кадра — " + num(r->fe) + ", «Hello» целиком — " +
                               ruCount(int64_t(hello), "раз", "раза", "раз") + ". ",
                      headEn = "Terminal at 9600: " + enCount(r->fe, "framing error", "framing errors") + ", " +
                               num(int64_t(hello)) + " complete “Hello”. ";
    // uaRatesAgree affects the wording alone, for the verdict is already a failure. With matching
    // rates and no framing error, blaming the baud rate would send the student the wrong way.
    if (r->fe == 0 && uaRatesAgree(r->run)) {
      // The rates agree: what is missing is in the text itself.
      const std::string got = capped(caseShown(r->text));
      if (hello == 1)
        return {false, headRu + "Скорости совпадают, но «Hello» с концом строки пришёл лишь раз за " +
                           waitedTxt(r->run.endMs, true) + " — отправляйте его снова и снова, хотя бы раз в 2 с.",
                headEn + "The rates agree, but “Hello” with a line end came only once in " +
                    waitedTxt(r->run.endMs, false) + " — send it again and again, at least every 2 s."};
      if (r->text.find("Hello") != std::string::npos)
        return {false, headRu + "Скорости совпадают, но после «Hello» нет конца строки (CR LF или LF): «" + got + "».",
                headEn + "The rates agree, but no line end (CR LF or LF) follows “Hello”: “" + got + "”."};
      return {false, headRu + "Скорости совпадают, но терминал принял «" + got + "» — «Hello» там нет.",
              headEn + "The rates agree, but the terminal received “" + got + "” — no “Hello” in it."};
    }
    return {false, headRu + "Скорости МК и терминала не совпадают.", headEn + "The MCU and terminal rates differ."};
  }
  return {true, "Терминал на 9600 принял «Hello» " + ruCount(int64_t(hello), "раз", "раза", "раз") +
                    " без единой ошибки кадра.",
          "The 9600 baud terminal received “Hello” " + enCount(int64_t(hello), "time", "times") +
              " without a single framing error."};
}

PrVerdict checkUaFind(PrCtx &ctx, const PrValues &v) {
  if (v.empty() || !v[0]) return fillAllVerdict();
  const double rounded = std::round(*v[0]);  // halves away from zero
  // The negated form also turns away a value that is not a number, for which these comparisons are
  // false. It has to come before the conversion to int, which is undefined for values out of
  // range.
  if (!(rounded >= 300 && rounded <= 4'000'000))
    return {false, "Такой скорости у UART не бывает — введите число в бодах.",
            "No UART runs at that rate — enter a number in baud."};
  const int b = int(rounded);
  // The rate is the task program's: a BRR edited in the editor does not move the answer.
  const std::string own = sandbox::localizeTemplate(kUaFind, true);
  // The answer is judged by listening at the entered rate, not against a stored 115200: a
  // neighbouring rate at which the terminal still reads the text cleanly passes as well. In 300 ms
  // the program sends its text several times.
  const auto r = uartRun(own, 300, b);
  if (r->run.failed()) return r->run.verdict();
  if (r->fe == 0 && r->text.find("OK 42") != std::string::npos)
    return {true, "Верно: на " + num(b) + " бод терминал читает «OK 42» без ошибок.",
            "Correct: at " + num(b) + " baud the terminal reads “OK 42” cleanly."};
  PrVerdict out{false, "На " + num(b) + " бод терминал принимает мусор (ошибок кадра — " + num(r->fe) + ").",
              "At " + num(b) + " baud the terminal receives garbage (" +
                  enCount(r->fe, "framing error", "framing errors") + ")."};
  // The editor may hold either language version of the template, so both are compared. The note is
  // added to a wrong answer alone, where an edited BRR can be what misled the student.
  if (!sameProgram(ctx.code, own) && !sameProgram(ctx.code, sandbox::localizeTemplate(kUaFind, false))) {
    out.ru += " Программа в редакторе изменена, а скорость ищут у программы задачи — откройте задачу заново.";
    out.en += " The program in the editor was changed, while the rate is that of the task's program — reopen the task.";
  }
  return out;
}

PrVerdict checkUaUpper2(PrCtx &ctx, const PrVerdict &first);

// Two runs: the line from the statement first, then, if that came back right, checkUaUpper2 with
// other text. The passing verdict travels along as its argument and is returned when the second
// run agrees too, so a program that answers with a fixed string does not get through.
PrVerdict checkUaUpper(PrCtx &ctx, const PrValues &) {
  // 'a' and 'z' are in the typed text, so that a range test off by one at either end shows.
  const auto r = uartTypedRun(ctx.code, 60, {{20, "stm32 az ok\r"}});
  if (r->run.failed()) return r->run.verdict();
  std::string answer = r->text;
  const std::string banner = "Echo ready\r\n";
  if (size_t p = answer.find(banner); p != std::string::npos) answer = answer.substr(p + banner.size());
  if (answer == "STM32 AZ OK\r")
    return checkUaUpper2(ctx, {true, "На «stm32 az ok⏎» вернулось «STM32 AZ OK⏎».",
                               "“stm32 az ok⏎” came back as “STM32 AZ OK⏎”."});
  if (answer == "stm32 az ok\r")
    return {false, "Вернулось «stm32 az ok⏎» — эхо как было, без перевода в верхний регистр.",
            "“stm32 az ok⏎” came back — a plain echo, no upper case."};
  const std::string s = capped(caseShown(answer));
  return {false, "На «stm32 az ok⏎» вернулось «" + s + "» — а нужно «STM32 AZ OK⏎».",
          "“stm32 az ok⏎” came back as “" + s + "” — “STM32 AZ OK⏎” is needed."};
}

// A second text the statement does not quote: upper-case letters, the neighbours of 'a'…'z' in
// ASCII ('`' below, '{', '|', '}', '~' above) and '@', which all come back unchanged, doubled
// letters (an echo that drops a byte equal to the one before loses one), a character of three
// bytes outside ASCII (an upper case for 0xE0…0xFE, as in Latin-1, breaks it) and 42 bytes,
// more than a small line buffer holds. A shorter line follows it in the same run, typed 30 ms after an
// echo that answers a whole line at its end has sent this one back: an echo that keeps the
// first line in its buffer shows there.
const char *kUaUpper2 = "Hello {pa9|b7}~`@ — 0x1F ok, keep going\r", *kUaUpper3 = "pa10 rx\r";
// At 9600 baud a byte takes ten bit times, about 1.04 ms, so 42 bytes take about 44 ms. Typed at
// 20, the line is in at about 64 and echoed as a whole by about 108, some 30 ms before 140. The 8
// bytes of the second line are back by about 157, well before 240.
constexpr int kUaUpper3At = 140, kUaUpper2Ms = 240;

// Works on bytes: those of a character outside ASCII lie outside 'a' to 'z' whether char is signed
// or not, so the dash stays as it was. This function sets what checkUaUpper2 demands.
std::string uaUpperWant(const std::string &typed) {
  std::string out = typed;
  for (char &c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return out;
}

// The text with every byte equal to the one before it dropped.
std::string dropRepeats(const std::string &text) {
  // Models an echo that does not take a byte equal to the last one for a new byte: HELLO becomes
  // HELO and KEEP becomes KEP. checkUaUpper2 compares the answer with this to name that mistake.
  std::string out;
  for (char c : text)
    if (out.empty() || out.back() != c) out += c;
  return out;
}

// Sends both lines in one run and compares the whole answer with the whole expected text. That
// comparison alone decides; what follows it looks for a reason for the mismatch, from the special
// patterns to the general one, and reports the first that fits.
PrVerdict checkUaUpper2(PrCtx &ctx, const PrVerdict &first) {
  const std::string typed = std::string(kUaUpper2) + kUaUpper3, want = uaUpperWant(typed);
  const auto r = uartTypedRun(ctx.code, kUaUpper2Ms, {{20, kUaUpper2}, {kUaUpper3At, kUaUpper3}});
  if (r->run.failed()) return r->run.verdict();
  std::string answer = r->text;
  const std::string banner = "Echo ready\r\n";
  if (size_t p = answer.find(banner); p != std::string::npos) answer = answer.substr(p + banner.size());
  if (answer == want) return first;
  const std::string shown = caseShown(answer), t = caseShown(typed), w = caseShown(want);
  const std::string w2 = uaUpperWant(kUaUpper2), w3 = uaUpperWant(kUaUpper3);
  // What came after the first line, if that line came back whole and right; rfind(w2, 0) == 0
  // tests for a prefix. Otherwise it is empty, and the later test for left-over characters cannot
  // fit.
  const std::string rest = answer.rfind(w2, 0) == 0 ? answer.substr(w2.size()) : std::string();
  // The first run's expected answer, repeated until it is at least as long as this one. Equality
  // then means whole repeats of that fixed string. An empty answer is kept out of the test,
  // because canned is empty then as well.
  std::string canned;
  while (canned.size() < answer.size()) canned += "STM32 AZ OK\r";
  std::string whyRu, whyEn;
  if (!answer.empty() && answer == canned) {
    whyRu = "ответ не зависит от набранного текста.";
    whyEn = "the answer does not depend on the text typed.";
  } else if (answer == dropRepeats(want)) {
    whyRu = "символ, равный предыдущему, пропал: повторная буква — новый байт, его тоже надо вернуть.";
    whyEn = "a character equal to the one before was lost: a repeated letter is a new byte and has to come back too.";
  } else if (const size_t cut = answer.find('\r'); cut != std::string::npos && cut + 1 < w2.size() &&
                                                     w2.compare(0, cut, answer, 0, cut) == 0 && cut >= 8) {
    // Fits when the first CR comes before the line's end and all before it is right: a 16-byte
    // buffer gives cut = 16 with the first 16 bytes matching. At least 8 bytes have to match; a
    // line broken off sooner falls to the later cases.
    whyRu = "строка оборвалась после " + std::to_string(cut) + " символов: строка бывает длиннее буфера, и каждый байт "
            "возвращается, сколько бы их ни было.";
    whyEn = "the line was cut after " + std::to_string(cut) + " characters: a line may be longer than a buffer, and "
            "every byte comes back however many there are.";
  } else if (rest.size() > w3.size() && rest.find(w3) != std::string::npos) {
    // The first line came back right, the next one with characters of the first.
    whyRu = "первая строка вернулась верно, а вторая — вместе с символами первой: после Enter строка начинается "
            "заново, её длину надо сбросить в 0.";
    whyEn = "the first line came back right, the second one with characters of the first: after Enter a line starts "
            "afresh, so its length has to go back to 0.";
  } else {
    // Compares byte by byte at equal positions, up to the shorter length. A byte that was no small
    // letter and came back different points to a range test that is too wide; if there is none,
    // the general message about capitals is given.
    bool spoiled = false;
    for (size_t i = 0; i < typed.size() && i < answer.size(); ++i)
      spoiled = spoiled || (!(typed[i] >= 'a' && typed[i] <= 'z') && answer[i] != typed[i]);
    whyRu = spoiled ? "меняться должны только буквы 'a'…'z', остальные символы возвращаются как были."
                    : "каждая строчная буква должна стать заглавной, остальное — без изменений.";
    whyEn = spoiled ? "only the letters 'a' to 'z' may change, every other character comes back as it was."
                    : "every lower-case letter has to come back in upper case, everything else unchanged.";
  }
  // The typed lines are long: the answer is shown as far as twice their length.
  const std::string a = capped(shown, 2 * w.size());
  return {false, "На «" + t + "» вернулось «" + a + "» — а нужно «" + w + "»: " + whyRu,
          "“" + t + "” came back as “" + a + "” — “" + w + "” is needed: " + whyEn};
}

// The length is tested before the data, so the three bytes are read from a frame that has them.
// Acknowledgement is not part of this; checkCanFrame looks at e.ok beside it.
bool wanted(const sandbox::CanFrame &f) {
  return f.id == 0x2A5 && !f.ext && !f.rtr && f.dlc == 3 && f.data[0] == 0x11 && f.data[1] == 0x22 &&
         f.data[2] == 0x33;
}

// The frame run: until the MCU's frames have come for a second from the first one (ten of the
// statement's periods, so that a program that sends a few and stops shows), at least 450 ms.
// The statement sets their pace, not when the first comes: a first within a few seconds.
constexpr int kCanFrameWatchMs = 1000;

std::shared_ptr<const CanRun> canFrameRun(const std::string &code) {
  return cached<CanRun>(runKey({"can frame", base::itos(kCanFrameWatchMs)}, code), [&] {
    CanRun r;
    RunOpts o;
    o.stepMs = 10;
    o.done = [](sandbox::Board &b) {
      const auto *can = dynamic_cast<const sandbox::CanPeriph *>(b.periph(sandbox::Periph::can));
      if (!can || b.time < 450 * sandbox::kTicksPerMs) return false;
      int64_t first = -1, k = 0;
      for (const sandbox::CanLogEntry &e : can->log)
        if (e.source == sandbox::CanSource::mcu && ++k == 1) first = e.time;
      // Four frames give the three gaps that checkCanFrame needs to judge the spacing; a program
      // that sends fewer runs to the cap. With a first frame at 100 ms the earliest end is at 1100
      // ms.
      return k >= 4 && b.time >= first + int64_t(kCanFrameWatchMs) * sandbox::kTicksPerMs;
    };
    r.run = prRun(Stand::can, code, runCap(1) + kCanFrameWatchMs, o);
    takeCan(r);
    return r;
  });
}

// Goes from the coarse to the fine: no frame, a wrong or unacknowledged one, wrong spacing, frames
// that stop, too few frames. The later messages say that the frame itself is right and so rely on
// the earlier tests having passed.
PrVerdict checkCanFrame(PrCtx &ctx, const PrValues &) {
  const auto r = canFrameRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  const std::string T = r->run.endMs < 1000 ? num(r->run.endMs) + " мс" : waitedTxt(r->run.endMs, true),
                    Te = r->run.endMs < 1000 ? num(r->run.endMs) + " ms" : waitedTxt(r->run.endMs, false);
  if (r->mcu.empty())
    return {false, "За " + T + " прогона от МК на шине нет ни одного кадра.",
            "Not a single MCU frame on the bus in the " + Te + " of the run."};
  // The first frame that differs decides, wherever it stands, since the statement allows no other
  // frames. One unacknowledged frame among good ones fails as well.
  for (const sandbox::CanLogEntry &e : r->mcu)
    if (!wanted(e.frame) || !e.ok) {
      // A remote frame carries no data, and an unacknowledged one never arrived: the bytes alone
      // would read as the frame that is needed.
      const sandbox::CanFrame &f = e.frame;
      const std::string shownTxt = f.rtr ? hex(f.id, 3) + " [" + base::itos(f.dlc) + "]" : frameTxt(f);
      std::string ru, en;
      auto note = [&](const char *noteRu, const char *noteEn) {
        ru += (ru.empty() ? "" : ", ") + std::string(noteRu);
        en += (en.empty() ? "" : ", ") + std::string(noteEn);
      };
      if (f.ext) note("расширенный ID", "extended ID");
      if (f.rtr) note("удалённый кадр RTR, без данных", "a remote RTR frame, no data");
      if (!e.ok) note("без подтверждения", "not acknowledged");
      if (!ru.empty()) {
        ru = " (" + ru + ")";
        en = " (" + en + ")";
      }
      // With the right bytes under an extended ID, the missing piece is the standard ID.
      const bool onlyExt = f.ext && !f.rtr && e.ok && f.id == 0x2A5 && frameTxt(f) == "0x2A5 [3] 11 22 33";
      if (onlyExt)
        return {false,
                "В мониторе кадр МК " + shownTxt + ru + " — байты верные, но нужен стандартный 11-битный ID (IDE = 0).",
                "The monitor shows an MCU frame " + shownTxt + en +
                    " — the bytes are right, but a standard 11-bit ID (IDE = 0) is needed."};
      return {false,
              "В мониторе кадр МК " + shownTxt + ru + " — а нужно 0x2A5 [3] 11 22 33" +
                  (f.rtr ? " кадром данных" : "") + (f.ext ? " со стандартным 11-битным ID" : "") + ".",
              "The monitor shows an MCU frame " + shownTxt + en + " — " + (f.rtr ? "a data frame " : "") +
                  "0x2A5 [3] 11 22 33" + (f.ext ? " with a standard 11-bit ID" : "") + " is needed."};
    }
  const int64_t n = int64_t(r->mcu.size());
  // The spacing, not only the count: four frames fit in 450 ms at any period up to 150 ms.
  double lo = 0, hi = 0;
  // 72,000 ticks make a millisecond, so 7,200 make a tenth. A gap of 105.04 ms rounds to 105.0 and
  // passes; 105.06 rounds to 105.1 and fails. The first gap sets both lo and hi. With a single
  // frame they stay 0, but they are read only from four frames on.
  for (size_t i = 1; i < r->mcu.size(); ++i) {
    // In tenths of a millisecond, as the text shows them: "105.0 ms" is within ±5 %.
    const double gap = std::round(double(r->mcu[i].time - r->mcu[i - 1].time) / 7'200) / 10;
    lo = i == 1 ? gap : std::min(lo, gap);
    hi = i == 1 ? gap : std::max(hi, gap);
  }
  // The extremes are tested and not the mean, so one gap of 120 ms among even ones fails, and so
  // do gaps of 80 and 120 ms that average 100.
  if (n >= 4 && (lo < 95 || hi > 105)) {
    const auto gaps = [&](bool ru) {
      // practicum::n is spelt out because the frame count n hides the function in this scope.
      const std::string a = practicum::n(1, ru, lo), b = practicum::n(1, ru, hi);
      return a == b ? a : a + "…" + b;
    };
    return {false, "Кадр верный, но кадры идут через " + gaps(true) + " мс — нужно каждые 100 мс (±5 %).",
            "The frame is right, but the frames come " + gaps(false) + " ms apart — every 100 ms (±5 %) is needed."};
  }
  // Frames that stop: the last one more than a period and a step before the run's end.
  const double lastMs = double(r->mcu.back().time) / 72'000;
  // The longest allowed gap of 105 ms plus one step of 10 ms: beyond 115 ms of silence the next
  // frame is overdue and not merely on its way. A last frame at 600 ms and an end at 1100 ms leave
  // 500 ms without one.
  if (n >= 4 && r->run.endMs - lastMs > 115) {
    const std::string at = num(std::llround(lastMs));
    return {false,
            "Кадр верный, но после " + ruCount(n, "кадра", "кадров", "кадров") + " (последний на " + at +
                "-й мс) они прекратились: за " + T + " прогона — ни одного больше. Нужно каждые 100 мс, пока "
                "программа работает.",
            "The frame is right, but after " + enCount(n, "frame", "frames") + " (the last at " + at +
                " ms) they stopped: none more in the " + Te + " of the run. Every 100 ms is needed for as long as the "
                "program runs."};
  }
  if (n >= 4)
    return {true, "За " + T + " — " + ruCount(n, "кадр", "кадра", "кадров") + " 0x2A5 [3] 11 22 33, все подтверждены.",
            enCount(n, "frame", "frames") + " 0x2A5 [3] 11 22 33 in " + Te + ", all acknowledged."};
  // One to three frames, each of them right: the spacing is not judged from so few, so their
  // number is reported.
  return {false, "Кадр верный, но за " + T + " их всего " + num(n) + " — нужно каждые 100 мс.",
          "The frame is right, but there " + std::string(n == 1 ? "is" : "are") + " only " + num(n) +
              " in " + Te + " — every 100 ms is needed."};
}

// The bit-timing run: 350 ms, then until two 0x123 frames are acknowledged or the node has an
// error to show. The statement sets no pace, so a program may wait a few seconds first and
// send one every 2 s.
constexpr int kCanRateMs = 350, kCanRateCap = runCap(2);

bool ackedOk(const sandbox::CanLogEntry &e) { return e.source == sandbox::CanSource::mcu && e.ok && e.frame.id == 0x123; }

std::shared_ptr<const CanRun> canRateRun(const std::string &code) {
  return cached<CanRun>(runKey({"can rate", base::itos(kCanRateMs), base::itos(kCanRateCap)}, code), [&] {
    CanRun r;
    RunOpts o;
    o.stepMs = 10;
    o.onStep = [&r](sandbox::Board &b) {
      if (auto *can = dynamic_cast<sandbox::CanPeriph *>(b.periph(sandbox::Periph::can)))
        r.tecMax = std::max(r.tecMax, int(can->tec));
    };
    o.done = [&r](sandbox::Board &b) {
      const auto *can = dynamic_cast<const sandbox::CanPeriph *>(b.periph(sandbox::Periph::can));
      if (!can || b.time < int64_t(kCanRateMs) * sandbox::kTicksPerMs) return false;
      // checkCanRate fails any run in which TEC rose or the node went bus-off, so once the first
      // 350 ms are over there is nothing more to wait for.
      if (r.tecMax > 0 || can->busOff) return true;
      int64_t k = 0;
      for (const sandbox::CanLogEntry &e : can->log) k += ackedOk(e);
      return k >= 2;
    };
    r.run = prRun(Stand::can, code, kCanRateCap, o);
    takeCan(r);
    return r;
  });
}

// The cases go from the special to the general, since their conditions overlap: a silent node may
// also show no errors and the right rate, so it is asked about first. Then come a program that
// sends nothing, one that sends too seldom, frames that do not get out, a node out of step, and
// last errors that had healed by the end.
PrVerdict checkCanRate(PrCtx &ctx, const PrValues &) {
  const auto r = canRateRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  int64_t acked = 0;
  for (const sandbox::CanLogEntry &e : r->mcu) acked += ackedOk(e);
  const double rate = canRate(r->run);
  // Opens every verdict below. The rate is in bits per second, so 500,000 shows as 500.0 kbit/s;
  // the TEC is the final one, not the peak.
  const std::string ru = "Скорость узла " + n(1, true, rate / 1000) + " кбит/с, TEC = " + num(r->tec) +
                         (r->busOff ? ", bus-off" : "") + ", подтверждённых кадров 0x123 — " + num(acked);
  const std::string en = "Node rate " + n(1, false, rate / 1000) + " kbit/s, TEC = " + num(r->tec) +
                         (r->busOff ? ", bus-off" : "") + ", acknowledged 0x123 frames: " + num(acked);
  const std::string T = waitedTxt(r->run.endMs, true), Te = waitedTxt(r->run.endMs, false);
  const sandbox::CanPeriph *can = canOf(r->run);
  // A silent node only listens: its frames never reach the bus, so nothing is acknowledged or torn.
  if (acked < 2 && can && can->silent())
    return {false,
            ru + " — узел в режиме молчания (SILM, бит 31 BTR): он только слушает, его кадры на шину не выходят, и сам "
                 "он ничего не подтверждает. Уберите SILM из BTR.",
            en + " — the node is in silent mode (SILM, bit 31 of BTR): it only listens, its frames never reach the "
                 "bus, and it acknowledges nothing itself. Leave SILM out of BTR."};
  const bool clean = r->tecMax == 0 && r->tec == 0 && !r->busOff;
  if (acked == 0 && clean && r->mcu.empty())
    return {false,
            ru + " — за " + T + " прогона от МК на шине нет ни одного кадра (прогон ждал первого до " +
                waitedTxt(kLatestFirstMs, true) + "): кадр 0x123 нужно отправлять.",
            en + " — not a single MCU frame on the bus in the " + Te + " of the run (it waited up to " +
                waitedTxt(kLatestFirstMs, false) + " for the first): the 0x123 frame has to go out."};
  // With clean set, frames did reach the log, or the case above would have returned. The rate test
  // keeps a wrong timing out of this message, as that is explained further down.
  if (acked < 2 && clean && can && can->rateOk())
    return {false,
            ru + " — скорость верная и ошибок нет, но за " + T + " прогона подтверждён лишь " +
                ruCount(acked, "кадр", "кадра", "кадров") + ", а прогон ждал второй до " +
                waitedTxt(kSlowestPaceMs, true) + " после первого: кадр 0x123 нужно отправлять снова и снова, как "
                "исходная программа (каждые 100 мс).",
            en + " — the rate is right and there are no errors, but in the " + Te + " of the run only " +
                enCount(acked, "frame was", "frames were") + " acknowledged, and the run waited up to " +
                waitedTxt(kSlowestPaceMs, false) + " after the first for a second: the 0x123 frame has to go out again "
                "and again, as the starting program sends it (every 100 ms)."};
  // At the right rate a frame that never reaches the wire is a pin fault, not a timing one.
  if (acked == 0 && can && can->rateOk() && r->mcu.empty() && !can->silent())
    return {false,
            ru + " — скорость верная, но кадры не выходят на шину: вывод TX (PA12) должен быть альтернативной функцией "
                 "(полубайт 0xB), RX (PA11) — входом.",
            en + " — the rate is right, but the frames never reach the bus: the TX pin (PA12) has to be an "
                 "alternate-function output (nibble 0xB), RX (PA11) an input."};
  if (acked < 2 || r->tec != 0 || r->busOff)
    return {false, ru + " — узел не в такт с шиной.", en + " — the node is out of step with the bus."};
  // TEC falls back by one with every frame sent well: zero at the end is not zero all along.
  if (r->tecMax > 0)
    return {false, ru + ", но по ходу TEC доходил до " + num(r->tecMax) + " — ошибки были, TEC должен всё время оставаться 0.",
            en + ", but TEC reached " + num(r->tecMax) + " during the run — there were errors; TEC has to stay at 0."};
  return {true, ru + " — шина работает.", en + " — the bus works."};
}

}  // namespace

// Each block builds one task and moves it into v, whose order is the order of the blocks. The
// checks are plain functions or lambdas without captures, so a task does not depend on anything
// local to this function.
std::vector<PracticumTask> oldStandTasks() {
  std::vector<PracticumTask> v;
  {
    // The picture is asked for as "2026", four characters without the colon, because the colon is
    // judged by a flag of its own. At 3200 ms a display lit at once is watched for 3160 / 20 = 158
    // frames.
    PracticumTask t = task("pr_sh_number", Stand::shift, "clock", "Индикатор: «20:26» без мигания",
                           "Display: “20:26” without blinking", "22.3");
    t.statementRu = "Программа «Часы» показывает 12:34 с мигающим двоеточием. Измените код: индикатор должен показывать "
                    "20:26, а двоеточие — гореть всё время. Проверка запускает программу на модели и смотрит, что видит "
                    "глаз.";
    t.statementEn = "The “Clock” program shows 12:34 with a blinking colon. Change the code: the display has to show "
                    "20:26 with the colon lit all the time. The check runs your program on the model and looks at what "
                    "the eye sees.";
    t.hints = {{"Цифры лежат в массиве digits[] слева направо: элемент 0 — левый разряд.",
                "The digits are in the array digits[], left to right: element 0 is the leftmost digit."},
               {"Двоеточие — выход Q7 второго 595, его включает переменная colon, а мигание — это строка "
                "colon = !colon.",
                "The colon is output Q7 of the second 595, switched by the variable colon; the blinking is the line "
                "colon = !colon."}};
    t.explanationRu = "digits[] = {2, 0, 2, 6} и двоеточие, которое больше не переключается. Таблица font[] рисует "
                      "символы сегментами a…g в битах 0…6; второй 595 выбирает разряд, поэтому каждый show() — это два "
                      "байта и один фронт STCP. Глаз видит 20:26, хотя в каждый момент горит один разряд: обход 4 × 2 мс "
                      "повторяется 125 раз в секунду.";
    t.explanationEn = "digits[] = {2, 0, 2, 6} and a colon that no longer toggles. The font[] table draws the symbols "
                      "with segments a to g in bits 0 to 6; the second 595 selects the digit, so every show() sends two "
                      "bytes and one STCP edge. The eye sees 20:26 although only one digit is lit at any moment: a sweep "
                      "of 4 × 2 ms repeated 125 times a second.";
    // Long enough for a colon that blinks more slowly than the clock's 500 ms to go out.
    t.check = [](PrCtx &c, const PrValues &) { return shiftCheck(c.code, "2026", true, 3200); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_sh_scan", Stand::shift, "slow_scan", "Динамическая индикация без мерцания",
                           "Multiplexing without flicker", "82.5");
    t.statementRu = "Программа показывает «1234», но каждый разряд держится 150 мс — глаз видит бегущую цифру. "
                    "Исправьте развёртку: в каждом кадре 20 мс (50 кадров в секунду) должны быть видны все четыре "
                    "разряда.";
    t.statementEn = "The program shows “1234”, but each digit is held for 150 ms — the eye sees a running digit. Fix "
                    "the scan: every 20 ms frame (50 frames a second) has to show all four digits.";
    t.hints = {{"Полный обход — это четыре задержки, значит, чтобы уложиться в 20 мс, на разряд — не больше 5 мс.",
                "A full sweep is four delays, so to fit into 20 ms each digit gets at most 5 ms."},
               {"Слишком короткая задержка плоха и на настоящей плате: разряд горит меньше при том же импульсном токе. "
                "Обычный выбор — 2 мс.",
                "Too short a delay is not good on real hardware either: each digit is lit for less time at the same "
                "pulse current. 2 ms is the usual choice."}};
    t.explanationRu = "delay_ms(2) даёт обход 8 мс — 125 кадров в секунду, картинка стоит. 10 мс на разряд — это уже "
                      "25 Гц: 1234 мерцает, а боковым зрением видно, как бегут разряды. Слитное изображение требует "
                      "около 50–60 Гц на весь индикатор, то есть обход не длиннее 16–20 мс. Яркость — четверть "
                      "статической, поэтому ток сегментов при динамической индикации берут больше.";
    t.explanationEn = "delay_ms(2) gives an 8 ms sweep, 125 frames a second, and a steady picture. 10 ms per digit is "
                      "already 25 Hz: 1234 flickers and peripheral vision sees the digits run. Fusion needs about 50 to "
                      "60 Hz for the whole display, a sweep of at most 16 to 20 ms. The brightness is a quarter of the "
                      "static one, which is why the multiplexed segment current is chosen higher.";
    // shiftCheck alone would not do: at 6 ms a digit the sweep is 24 ms, a 20 ms frame misses at
    // most 4 ms of it, and each digit still gets 2 ms, above the limit of kSeen. The picture
    // passes, while the measured 24 ms is over the demanded 20.
    t.check = [](PrCtx &c, const PrValues &) { return shiftScanCheck(c.code); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_sh_latch", Stand::shift, "no_latch", "Защёлка STCP: оживить индикатор",
                           "The STCP latch: bring the display to life", "22.1");
    t.statementRu = "Байты уходят по SPI, а индикатор тёмный. Допишите код, чтобы он показывал «1234» без мерцания. "
                    "Проверка запускает программу на модели.";
    t.statementEn = "The bytes go out over SPI, yet the display is dark. Complete the code so that it shows “1234” "
                    "without flicker. The check runs the program on the model.";
    t.hints = {{"74HC595 вдвигает биты в сдвиговый регистр, а на выходы переносит их только по фронту STCP (PA4).",
                "The 74HC595 shifts bits into its shift register and moves them to its outputs only on an STCP (PA4) "
                "edge."},
               {"Фронт нужен после второго байта каждого разряда — и не раньше, чем SPI отправит последний бит "
                "(флаг BSY).",
                "The edge comes after the second byte of every digit, and not before SPI has sent the last bit (the "
                "BSY flag)."}};
    t.explanationRu = "После двух spi_send() дождитесь BSY = 0, затем BS4 и BR4 — выходы обновятся раз на разряд. "
                      "Защёлка после всего цикла обновляет их раз за обход, и горит только последняя цифра 4. Без "
                      "ожидания BSY фронт может прийти, пока последний байт ещё вдвигается, и на выходы попадут "
                      "сдвинутые биты.";
    t.explanationEn = "After the two spi_send() calls wait for BSY = 0, then BS4 and BR4, so that the outputs update "
                      "once per digit. A latch after the whole loop updates them once per sweep, and only the last digit "
                      "4 is lit. Without the BSY wait the edge can come while the last byte is still shifting in, and "
                      "shifted bits reach the outputs.";
    // A latch once per sweep shows the last digit alone and fails on the picture; a latch that
    // comes before BSY clears fails even with a right picture, through busyLatches.
    t.check = [](PrCtx &c, const PrValues &) { return shiftCheck(c.code, "1234"); };
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_ua_baud", Stand::uart, "uart_baud", "UART: мусор вместо Hello",
                           "UART: garbage instead of Hello", "16.2");
    t.statementRu = "Терминал настроен на 9600 бод, а вместо «Hello» показывает мусор. Исправьте код (оставьте частоту "
                    "шины или задайте её явно), чтобы терминал принимал «Hello» без ошибок кадра.";
    t.statementEn = "The terminal is set to 9600 baud but shows garbage instead of “Hello”. Fix the code (keep the bus "
                    "clock or set it explicitly) so that the terminal receives “Hello” with no framing errors.";
    t.hints = {{"Скорость USART — это fPCLK2 / BRR. Какая частота шины после сброса, если SystemClock_Config() не "
                "вызывается?",
                "The USART rate is fPCLK2 / BRR. What is the bus clock after reset when SystemClock_Config() is not "
                "called?"},
               {"После сброса это 8 МГц HSI: BRR = 8000000 / 9600 ≈ 833. Или вызовите SystemClock_Config() — на "
                "72 МГц BRR в коде верный.",
                "After reset it is the 8 MHz HSI: BRR = 8000000 / 9600 ≈ 833. Or call SystemClock_Config() — at "
                "72 MHz the BRR in the code is right."}};
    t.explanationRu = "BRR = 7500 на 8 МГц — это около 1067 бод, в девять раз медленнее терминала: его приёмник видит "
                      "старт-бит и дальше один уровень, отсюда ошибки кадра и символы-заменители. Верно либо BRR = "
                      "8 МГц / 9600 = 833 (ошибка 0,04 %), либо SystemClock_Config() и 72 МГц / 9600 = 7500. BRR всегда "
                      "считают от частоты своей шины: APB2 у USART1, APB1 у остальных.";
    t.explanationEn = "BRR = 7500 at 8 MHz gives about 1067 baud, nine times slower than the terminal, whose receiver "
                      "sees a start bit and then one level: hence framing errors and replacement characters. Right is "
                      "either BRR = 8 MHz / 9600 = 833 (0.04 % off) or SystemClock_Config() with 72 MHz / 9600 = 7500. "
                      "BRR is always computed from the clock of the USART's own bus: APB2 for USART1, APB1 for the "
                      "others.";
    // The check listens to the terminal and does not read the source, so both ways out pass: BRR =
    // 833 at 8 MHz or 7500 at 72 MHz.
    t.check = checkUaBaud;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_ua_find", Stand::uart, nullptr, "UART: найти скорость ответа",
                           "UART: find the answering baud rate", "16.1");
    t.ownExample = std::make_shared<OwnExample>([] {
      return sandbox::SandboxExample{"pr_ua_find", Stand::uart, "Практикум: на какой скорости ответ",
                                     "Practicum: which baud rate answers", kUaFind, kUaFind};
    });
    t.statementRu = "Программа каждые 50 мс отправляет короткий ответ, но на 9600 бод терминал показывает мусор. "
                    "Найдите скорость, на которой ответ читается чисто, — перебором скоростей терминала или по BRR — и "
                    "введите её.";
    t.statementEn = "The program sends a short answer every 50 ms, but at 9600 baud the terminal shows garbage. Find "
                    "the rate at which the answer reads cleanly — by trying terminal rates or from BRR — and enter it.";
    t.fields = {{"Скорость", "Baud rate", "бод", "baud", false}};
    t.hints = {{"Скорость терминала выбирается в списке над терминалом; после смены программу надо запустить заново.",
                "The terminal rate is in the drop-down above the terminal; run the program again after changing it."},
               {"BRR — мантисса и дробь в шестнадцатых: USARTDIV = 39 + 1/16, скорость = fPCLK2 / (16 · USARTDIV).",
                "BRR is a mantissa and a fraction in sixteenths: USARTDIV = 39 + 1/16, the rate is fPCLK2 / (16 · "
                "USARTDIV)."}};
    t.explanationRu = "USARTDIV = 39,0625, и 72 МГц / (16 · 39,0625) = 115 200 бод; ответ — «OK 42». На чужой скорости "
                      "приёмник берёт биты не в тех местах: на 9600 целый байт пролетает за долю бита, ловятся лишь "
                      "редкие провалы и выводятся случайные символы, на 57 600 появляются ошибки кадра. Перебор "
                      "стандартных скоростей — обычный приём для устройства без документации: на верной нет "
                      "символов-заменителей и текст осмысленный.";
    t.explanationEn = "USARTDIV = 39.0625 and 72 MHz / (16 · 39.0625) = 115,200 baud; the answer is “OK 42”. At a wrong "
                      "rate the receiver samples the bits in the wrong places: at 9600 a whole byte passes within a "
                      "fraction of a bit, so only rare dips are caught and random characters shown, and at 57,600 "
                      "framing errors appear. Trying the standard rates is the usual approach for a device without "
                      "documentation: the right one shows no replacement characters and sensible text.";
    t.check = checkUaFind;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t =
        task("pr_ua_upper", Stand::uart, "uart_echo", "Эхо в верхнем регистре", "Echo in upper case", "16.4");
    t.statementRu = "Измените эхо: строчные латинские буквы должны возвращаться заглавными, остальное — без изменений. "
                    "Проверка запускает программу и набирает в терминале «stm32 az ok» и Enter — в ответ должно прийти "
                    "«STM32 AZ OK».";
    t.statementEn = "Change the echo: lower-case Latin letters have to come back in upper case, everything else "
                    "unchanged. The check runs the program and types “stm32 az ok” and Enter into the terminal — the "
                    "answer has to be “STM32 AZ OK”.";
    t.hints = {{"Обработайте принятый символ c между чтением DR и uart_putc(c).",
                "Handle the received character c between the read of DR and uart_putc(c)."},
               {"В ASCII заглавная буква на 32 меньше строчной ('a' = 0x61, 'A' = 0x41), но только для 'a'…'z': "
                "цифры и пробел остаются как есть.",
                "In ASCII an upper-case letter is 32 less than the lower-case one ('a' = 0x61, 'A' = 0x41), but only "
                "for 'a' to 'z': digits and the space stay."}};
    t.explanationRu = "if (c >= 'a' && c <= 'z') c = c - 'a' + 'A'; — и эхо возвращает STM32 AZ OK. Без проверки "
                      "диапазона вычитание 32 ломает всё остальное: '3' становится управляющим символом 0x13, пробел — "
                      "0x00, а CR — байтом 0xED. Буквы a и z в строке проверки ловят границы: с c > 'a' или c < 'z' "
                      "одна из них вернётся строчной. Обработка на приёме должна быть короткой: при опросе RXNE следующий "
                      "байт на 9600 бод приходит примерно через 1 мс.";
    t.explanationEn = "if (c >= 'a' && c <= 'z') c = c - 'a' + 'A'; makes the echo return STM32 AZ OK. Without the range "
                      "test, subtracting 32 breaks everything else: '3' becomes the control character 0x13, the space "
                      "0x00 and CR the byte 0xED. The letters a and z of the test text catch the ends of the range: with "
                      "c > 'a' or c < 'z' one of them comes back in lower case. Processing on the receive side stays short: with RXNE polling the next "
                      "byte arrives about 1 ms later at 9600 baud.";
    // Beyond the line quoted in the statement the check types a second text, so a failure message
    // may show characters that the statement does not mention.
    t.check = checkUaUpper;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = task("pr_can_frame", Stand::can, "can_send", "CAN: кадр с заданным ID и данными",
                           "CAN: a frame with a given ID and data", "19.6");
    t.statementRu = "Измените программу: каждые 100 мс — кадр со стандартным ID 0x2A5, длиной 3 байта, данные 11 22 33 "
                    "(в этом порядке). Других кадров от МК быть не должно. Проверка запускает программу и читает "
                    "монитор шины.";
    t.statementEn = "Change the program: every 100 ms a frame with the standard ID 0x2A5, 3 bytes long, data 11 22 33 "
                    "(in that order). No other frames from the MCU. The check runs the program and reads the bus "
                    "monitor.";
    t.hints = {{"ID записывается в TIR со сдвигом на 21 (стандартный, 11 бит), длина — DLC в TDTR, данные — TDLR "
                "(байты 0…3) и TDHR (4…7).",
                "The ID goes into TIR shifted by 21 (standard, 11 bits), the length is the DLC in TDTR, the data is "
                "TDLR (bytes 0 to 3) and TDHR (4 to 7)."},
               {"Байт 0 кадра — младший байт TDLR, поэтому 11 22 33 — это 0x332211.",
                "Byte 0 of the frame is the low byte of TDLR, so 11 22 33 is 0x332211."}};
    t.explanationRu = "TIR = (0x2A5 << 21) | TXRQ, TDTR = 3, TDLR = 0x332211 и задержка 100 мс. Частая ошибка — TDLR = "
                      "0x112233: на шину уходит 33 22 11, потому что младший байт регистра идёт первым. Вторая — ID без "
                      "сдвига: он попадает в поле EXID, и получается совсем другой идентификатор.";
    t.explanationEn = "TIR = (0x2A5 << 21) | TXRQ, TDTR = 3, TDLR = 0x332211 and a 100 ms delay. A frequent mistake, "
                      "TDLR = 0x112233, puts 33 22 11 on the bus because the register's low byte goes first. Another, an "
                      "unshifted ID, lands in the EXID field and gives a different identifier altogether.";
    t.check = checkCanFrame;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t =
        task("pr_can_rate", Stand::can, "can_rate", "CAN: узел уходит в bus-off", "CAN: the node goes bus-off", "19.4");
    t.statementRu = "Шина работает на 500 кбит/с, а узел МК копит ошибки и уходит в bus-off. Исправьте битовый тайминг, "
                    "чтобы кадры 0x123 подтверждались, а счётчик ошибок передачи TEC оставался нулём.";
    t.statementEn = "The bus runs at 500 kbit/s, yet the MCU node piles up errors and goes bus-off. Fix the bit timing "
                    "so that the 0x123 frames are acknowledged and the transmit error counter TEC stays at zero.";
    t.hints = {{"Скорость = fPCLK1 / ((BRP + 1) · (1 + TS1 + 1 + TS2 + 1)), после сброса fPCLK1 = 8 МГц.",
                "The rate is fPCLK1 / ((BRP + 1) · (1 + TS1 + 1 + TS2 + 1)), with fPCLK1 = 8 MHz after reset."},
               {"500 кбит/с на 8 МГц — это 16 квантов: 1 + 13 + 2. TS1 — биты 16…19 (значение минус 1), TS2 — биты "
                "20…22.",
                "500 kbit/s at 8 MHz needs 16 quanta: 1 + 13 + 2. TS1 is bits 16 to 19 (value minus 1), TS2 bits 20 to "
                "22."}};
    t.explanationRu = "BTR = (12 << 16) | (1 << 20) даёт TS1 = 13, TS2 = 2: 16 квантов по 125 нс, ровно 500 кбит/с, "
                      "точка выборки на 87,5 %. С TS2 = 3 квантов 17, скорость 470,6 кбит/с — на 6 % мимо: каждый кадр "
                      "рвётся ошибкой формы, TEC растёт на 8 за кадр, и после 256 узел отключается. CAN терпит доли "
                      "процента ошибки скорости, а не проценты, как UART.";
    t.explanationEn = "BTR = (12 << 16) | (1 << 20) gives TS1 = 13, TS2 = 2: 16 quanta of 125 ns, exactly 500 kbit/s, "
                      "with the sample point at 87.5 %. With TS2 = 3 there are 17 quanta and 470.6 kbit/s, 6 % off: every "
                      "frame is torn by a form error, TEC grows by 8 per frame and past 256 the node switches off. CAN "
                      "tolerates fractions of a percent of rate error, not percents as UART does.";
    // With BRP = 0 the hint's 16 quanta give 8,000,000 / 16 = 500,000 bit/s. A pass depends on
    // acknowledged frames and a TEC that stayed at 0, not on one BTR value, so another clock with
    // fitting quanta passes as well.
    t.check = checkCanRate;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
