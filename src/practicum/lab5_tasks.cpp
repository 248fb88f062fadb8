// The fifteen tasks on the LED strip, LCD1602, servo and sonar stands.
#include "practicum/lab5_tasks.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "base/numtext.h"
#include "board/periph_terminal.h"
#include "lab/lab4_models.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "practicum/parse.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"

namespace practicum {

namespace {

using sandbox::Lab5Cfg;

// Takes 64 bits so that int milliseconds, llround() results and container sizes cast at the call
// share one conversion when a verdict is put together.
std::string num(int64_t v) { return base::itos(v); }

// ---- LED strip ----

constexpr int kStripMs = 200;
// The current check watches on past the run until a fade of a second would have ended.
constexpr int kStripHoldMs = 1200;
// Past that, the current is watched until it has not changed for 6 s (three frames at the
// slowest pace: a program that holds a level that long and then changes it is seen changing
// it), for at most 20 s more: a fade slower than any the run waits for is judged where it has
// got to.
constexpr int kStripSteadyMs = 3 * kSlowestPaceMs, kStripSettleCapMs = 20000;

// The strip runs: kStripMs, and longer until the strip has a frame, at most as long as a program
// that waits first needs to send one.
constexpr int kStripCapMs = kStripMs + runCap(1);
// The predicate needs two things at once: 200 ms have passed and the strip has a frame. A program
// whose first frame comes at 50 ms is read at 200 ms, one that first waits 1500 ms is read as its
// frame arrives, and one that sends nothing runs to the cap, where the caller finds frames == 0.
// Board time is in ticks, hence the factor. A bench of another type makes the cast null, which
// counts as not ready.
std::shared_ptr<const L5Run> stripRun(const std::string &code, const L5Change &change = {}) {
  return l5RunUntil(Stand::ledStrip, code, kStripCapMs, change, "strip frame", [](sandbox::Board &b) {
    const auto *s = dynamic_cast<const sandbox::LedStripBench *>(b.ext.get());
    return b.time >= kStripMs * sandbox::kTicksPerMs && s && s->frames > 0;
  });
}

// Takes the time the run really lasted, which is the caller's endMs, since a run without a frame
// goes on well past kStripMs and the message has to name the time that was waited.
PrVerdict noFrame(int ms) {
  const std::string S = waitedTxt(ms, true), Se = waitedTxt(ms, false);
  return {false, "За " + S + " прогона лента не получила ни одного кадра.",
          "In the " + Se + " of the run the strip got no frame at all."};
}

// The LED index goes unused, but the signature has to fit the want pointer that stripWatch() and
// wrongLeds() take, where prWsGrbWant and prWsGapWant do depend on it. The order of the channels
// is R, G, B, W, so the fourth number is 0 on a strip without a white die.
Rgbw lilac(int) { return {60, 0, 60, 0}; }
Rgbw whiteW(int) { return {0, 0, 0, 100}; }
// Goes into two places that have to agree: make() puts it on the stand the student sees, and
// checkWsRgbw() puts it on the run that is judged. With only one of them changed, the shown strip
// and the checked one would split the same bytes into LEDs differently, 32 bits against 24.
void rgbwStrip(Lab5Cfg &c) { c.stripType = sandbox::StripType::sk6812rgbw; }

// The colour checks watch the strip once it is right for as long as a program that sends a frame
// every 2 s needs to send one more: a later frame that breaks, or an interrupt that tears one,
// fails where the LEDs go wrong.
constexpr int kStripWatchMs = kSlowestPaceMs + 100;
// Fills in the three times common to the colour checks: at least kStripMs, at most kStripCapMs
// until the strip is right, then kStripWatchMs of watching. The caller passes the same want
// function, and the same w, to wrongLeds() afterwards; with two different ones the run would stop
// on one condition and be judged on another. The key differs from check to check, as the wanted
// colours do.
std::shared_ptr<const StripWatch> stripWatch(const std::string &code, const char *key, Rgbw (*want)(int), bool w = false,
                                             const L5Change &change = {}) {
  return stripWatchRun(code, change, key, want, w, kStripMs, kStripCapMs, kStripWatchMs);
}

// The text with its first letter in lower case (Latin or Cyrillic), to follow a colon.
std::string lowerFirst(std::string t) {
  // The ASCII case, as in "The last frame is", which becomes "the last frame is". An empty text
  // falls through both tests and comes back unchanged, and so does one that begins with a digit.
  if (!t.empty() && t[0] >= 'A' && t[0] <= 'Z') {
    t[0] = char(t[0] - 'A' + 'a');
  } else if (t.size() > 1 && static_cast<unsigned char>(t[0]) == 0xD0) {
    // In UTF-8 the capitals А…Я are the lead byte D0 with 90…AF, while the small letters are split
    // over two lead bytes. "Н" is D0 9D and gets 0x20 added, D0 BD; "Р" is D0 A0 and becomes D1
    // 80, so both bytes change. "Ё" is D0 81, outside both ranges, and stays as it is. The casts
    // to unsigned matter, since a signed char holding D0 is negative and would not equal 0xD0.
    const unsigned char c = static_cast<unsigned char>(t[1]);
    if (c >= 0x90 && c <= 0x9F) t[1] = char(c + 0x20);  // А…П → а…п
    else if (c >= 0xA0 && c <= 0xAF) t[0] = char(0xD1), t[1] = char(c - 0x20);  // Р…Я → р…я
  }
  return t;
}

// A failing verdict on LEDs that had been right before: when they went wrong.
PrVerdict wentWrong(PrVerdict v, const StripWatch &r) {
  // A negative rightMs means the LEDs were not right at any moment of the watch, so the plain
  // verdict already tells the story and stays as it is.
  if (v.ok || r.rightMs < 0) return v;
  const std::string t0 = num(r.rightMs), t1 = num(r.run.endMs);
  // Turns the original sentence into the second half of a longer one, which is why its capital has
  // to go. With rightMs = 200 and the run ending at 900, "Wrong colour: …" reads "The LEDs were
  // right at 200 ms, but at 900 ms wrong colour: …".
  v.ru = "На " + t0 + "-й мс светодиоды были верны, но на " + t1 + "-й мс " + lowerFirst(v.ru);
  v.en = "The LEDs were right at " + t0 + " ms, but at " + t1 + " ms " + lowerFirst(v.en);
  return v;
}

// The pattern shared by the colour checks: run and watch, give back the run's own verdict if it
// failed, then rule out a strip without frames, then compare the LEDs. The order matters:
// prStrip() is read only after the run is known to have worked, and the missing frame is named
// before the colours, since unlit LEDs would otherwise be reported as eight wrong ones.
PrVerdict checkWsDiv(PrCtx &ctx, const PrValues &) {
  const auto r = stripWatch(ctx.code, "div", lilac);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::LedStripBench &s = prStrip(r->run);
  // The same comparison twice, once for the Russian text and once, with the last argument false,
  // for the English one. Only the size of the first list is tested before wrongEn[0] is read, so
  // both lists have to name the same LEDs in the same order.
  const auto wrong = wrongLeds(s, lilac), wrongEn = wrongLeds(s, lilac, false, false);
  const auto [wRu, wEn] = widths(s);
  if (s.frames == 0) return noFrame(r->run.endMs);
  // Only the first wrong LED is spelled out and the rest are counted; the width texts follow
  // because in this task the pulse widths decide the colour. The has/have choice covers a count of
  // one.
  if (!wrong.empty()) {
    const std::string k = num(int64_t(wrong.size()));
    return wentWrong({false, "Не тот цвет у " + k + " из 8 (" + wrong[0] + "): " + wRu + ".",
                      k + " of 8 " + (wrong.size() == 1 ? "has" : "have") + " the wrong colour (" + wrongEn[0] +
                          "): " + wEn + "."},
                     *r);
  }
  return {true, "Все восемь светодиодов — 60/0/60: " + wRu + ".", "All eight LEDs are 60/0/60: " + wEn + "."};
}

// The wanted colour depends on the index here. With the starting led(), which sends R, G, B, the
// call led(0, 80, 0) for #3 puts 80 into the second byte, which the chip takes as red, so #3 reads
// 80/0/0 and #6 reads 0/80/0. The six blue LEDs are right either way, because blue is the third
// byte in both orders, so the list names two LEDs.
PrVerdict checkWsGrb(PrCtx &ctx, const PrValues &) {
  const auto r = stripWatch(ctx.code, "grb", prWsGrbWant);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::LedStripBench &s = prStrip(r->run);
  if (s.frames == 0) return noFrame(r->run.endMs);
  const auto wrong = wrongLeds(s, prWsGrbWant), wrongEn = wrongLeds(s, prWsGrbWant, false, false);
  if (wrong.empty())
    return {true, "№3 — 0/80/0, №6 — 80/0/0, остальные — 0/0/20: порядок G, R, B.",
            "#3 is 0/80/0, #6 80/0/0, the rest 0/0/20: the G, R, B order."};
  std::string list, listEn;
  // Names at most three LEDs. With two wrong ones the text is "a, b.", with eight it is the first
  // three followed by the ellipsis. The i used for the comma is zero only for the first entry, so
  // no separator leads the list.
  for (size_t i = 0; i < wrong.size() && i < 3; ++i) {
    list += (i ? ", " : "") + wrong[i];
    listEn += (i ? ", " : "") + wrongEn[i];
  }
  // A cut list ends in the ellipsis alone.
  const std::string end = wrong.size() > 3 ? "…" : ".";
  return wentWrong({false, "Не тот цвет: " + list + end, "Wrong colour: " + listEn + end}, *r);
}

// A whole frame is 8 LEDs × 24 bits = 192. The starting program pauses 60 µs after every LED,
// longer than the 50 µs reset, so the bench counts the last frame as 24 bits and the message reads
// "24 bits of 192". The colours alone decide the verdict; the bit count is there to point at the
// cause.
PrVerdict checkWsGap(PrCtx &ctx, const PrValues &) {
  const auto r = stripWatch(ctx.code, "gap", prWsGapWant);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::LedStripBench &s = prStrip(r->run);
  if (s.frames == 0) return noFrame(r->run.endMs);
  const auto wrong = wrongLeds(s, prWsGapWant), wrongEn = wrongLeds(s, prWsGapWant, false, false);
  const std::string bits = num(s.frameBits);
  // Russian needs three forms after a number, as in 1 бит, 24 бита, 25 бит, so the count and its
  // noun are built together. English gets by with the two forms of enCount() in the failure text
  // and a hyphenated number in the success text.
  const std::string bitsRu = ruCount(s.frameBits, "бит", "бита", "бит");
  if (!wrong.empty()) {
    const std::string k = num(int64_t(wrong.size()));
    return wentWrong({false, "Последний кадр — " + bitsRu + " из 192, не тот цвет у " + k + " из 8 (" + wrong[0] + ").",
                      "The last frame is " + enCount(s.frameBits, "bit", "bits") + " of 192, " + k + " of 8 " +
                          (wrong.size() == 1 ? "has" : "have") + " the wrong colour (" + wrongEn[0] + ")."},
                     *r);
  }
  return {true, "Все восемь со своим цветом: кадр в " + bitsRu + " целиком.",
          "All eight have their colour: a whole " + bits + "-bit frame."};
}

// The true passed to stripWatch() and to both wrongLeds() calls brings the fourth channel into the
// comparison. Without it a strip that is dark in R, G and B would look right whatever W holds.
PrVerdict checkWsRgbw(PrCtx &ctx, const PrValues &) {
  const auto r = stripWatch(ctx.code, "rgbw", whiteW, true, rgbwStrip);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::LedStripBench &s = prStrip(r->run);
  if (s.frames == 0) return noFrame(r->run.endMs);
  const auto wrong = wrongLeds(s, whiteW, true), wrongEn = wrongLeds(s, whiteW, true, false);
  // Shown in both verdicts so that the saving can be seen: at 20 mA per channel at 255, the mix of
  // three channels at 100 takes 8 × 3 × 20 × 100 / 255 ≈ 188 mA, and W alone at 100 takes a third
  // of that, ≈ 63 mA.
  const double a = s.currentA();
  if (!wrong.empty()) {
    const std::string k = num(int64_t(wrong.size()));
    return wentWrong({false, "Каналы R/G/B/W не те у " + k + " из 8 (" + wrong[0] + "), ток " + n(2, true, a) + " А.",
                      "The R/G/B/W channels are wrong on " + k + " of 8 (" + wrongEn[0] + "), " + n(2, false, a) + " A."},
                     *r);
  }
  return {true, "Все восемь — 0/0/0/100, ток ленты " + n(2, true, a) + " А.",
          "All eight are 0/0/0/100, the strip draws " + n(2, false, a) + " A."};
}

// Judges two runs. The first, short one gives the level that the messages quote and settles the
// plain cases: not white, not alike, too much current. The second goes on until the current has
// settled and catches what changes over time. The figure behind the limit is 24 channels × 20 mA ×
// level / 255: level 159 gives 0.299 A and passes, level 160 gives 0.301 A and does not.
PrVerdict checkWsCurrent(PrCtx &ctx, const PrValues &) {
  const auto r = stripRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::LedStripBench &s = prStrip(r->run);
  if (s.frames == 0) return noFrame(r->run.endMs);
  const double a = s.currentA();
  const std::string iRu = n(3, true, a), iEn = n(3, false, a);
  auto shown = [&](size_t i) { return rgb({s.leds[i][0], s.leds[i][1], s.leds[i][2], s.leds[i][3]}); };
  // White is tested before the current, because a tinted strip could meet the budget simply by
  // turning one channel down. Equal channels inside an LED are what counts here; whether the LEDs
  // match one another is the next loop's question.
  for (size_t i = 0; i < s.leds.size(); ++i)
    if (s.leds[i][0] != s.leds[i][1] || s.leds[i][1] != s.leds[i][2]) {
      const std::string k = num(int64_t(i)), c = shown(i);
      return {false, "Белый перестал быть белым: №" + k + " — " + c + ".",
              "White is no longer white: #" + k + " is " + c + "."};
    }
  // All eight stay lit, each at the same level: dark LEDs do not buy the budget.
  for (size_t i = 1; i < s.leds.size(); ++i)
    if (s.leds[i][0] != s.leds[0][0]) {
      // Comparing the red channel alone is enough at this point: the loop above has already
      // returned unless R = G = B holds in each LED, so equal reds mean equal LEDs. The verdict
      // shows #0 next to the first LED that differs from it.
      const std::string k = num(int64_t(i)), c0 = shown(0), c = shown(i);
      return {false, "Не все восемь горят одинаково: №0 — " + c0 + ", №" + k + " — " + c + ".",
              "The eight are not lit alike: #0 is " + c0 + ", #" + k + " is " + c + "."};
    }
  // The tiny excess over 0.3 lets a sum that should come to exactly 0.3 pass despite
  // floating-point rounding. The same figure is used for the peak below, so both runs are held to
  // one limit.
  if (a > 0.300000001)
    return {false, "Ток " + iRu + " А — больше 0,3 А: блок питания уйдёт в защиту.",
            iEn + " A — more than 0.3 A: the supply will trip."};
  // The limit holds for the whole run, not only for the last frame, and on past it until the
  // current has settled, so that a fade is judged where it ends, however slow.
  const auto peak = stripPeakRun(ctx.code, kStripHoldMs, kStripSteadyMs, kStripSettleCapMs);
  // This is a separate and longer run of the same program, so it can fail after the first one went
  // through, and then its own verdict is the one to return. Nothing of peak may be read before
  // this test.
  if (peak->run.failed()) return peak->run.verdict();
  const std::string endMs = num(int64_t(peak->run.endMs));
  // White and alike over the whole run, not only in the frame first read.
  if (peak->offMs >= 0) {
    // offMs is at or above zero once some moment of the run had an LED that was tinted or unlike
    // #0. off and off0 hold the colours of that LED and of #0 at that moment.
    const std::string t = num(peak->offMs), k = num(peak->offLed), c = rgb(peak->off), c0 = rgb(peak->off0);
    // Tells the two faults apart by the stored LED alone. An off of 120/90/120 has unequal
    // channels and is reported as no longer white; an off of 120/120/120 is still white, so what
    // differs must be its level against off0, and the second message shows both.
    const bool tinted = peak->off[0] != peak->off[1] || peak->off[1] != peak->off[2];
    if (tinted)
      return {false, "Вначале белый, но на " + t + "-й мс №" + k + " — " + c + ": белый перестал быть белым.",
              "White at first, but at " + t + " ms #" + k + " is " + c + ": white is no longer white."};
    return {false,
            "Вначале все восемь горят одинаково, но на " + t + "-й мс №0 — " + c0 + ", №" + k + " — " + c + ".",
            "All eight are lit alike at first, but at " + t + " ms #0 is " + c0 + ", #" + k + " is " + c + "."};
  }
  // When the first run read the strip: 200 ms, or the first frame of a program that waits first.
  const std::string firstMs = num(int64_t(r->run.endMs));
  // From here on the run is judged in time. The peak comes before the floor tests, so a program
  // that is both too bright at one moment and too dim at another is told about the limit that
  // trips the supply.
  if (peak->maxA > 0.300000001) {
    const std::string t = num(peak->maxMs);
    // Splits the cases by when the peak came. With the first reading at 200 ms, a peak of 0.48 A
    // at 50 ms belongs to a program that started bright and had come down by then, while 0.35 A at
    // 900 ms belongs to one that is still getting brighter. The two messages have to name the
    // moments in opposite order.
    if (peak->maxMs <= r->run.endMs)
      return {false,
              "В конце ток " + iRu + " А, но на " + t + "-й мс лента брала " + n(3, true, peak->maxA) +
                  " А — больше 0,3 А: блок питания ушёл бы в защиту раньше.",
              iEn + " A at the end, but at " + t + " ms the strip drew " + n(3, false, peak->maxA) +
                  " A — more than 0.3 A: the supply would have tripped before."};
    return {false,
            "На " + firstMs + "-й мс ток " + iRu + " А, но яркость растёт дальше: на " + t +
                "-й мс лента берёт " + n(3, true, peak->maxA) + " А — больше 0,3 А, блок питания уйдёт в защиту.",
            iEn + " A at " + firstMs + " ms, but the brightness keeps rising: at " + t + " ms the strip draws " +
                n(3, false, peak->maxA) + " A — more than 0.3 A, the supply will trip."};
  }
  // Both readings have to be under the floor. A slow fade-in may still be dim at the first
  // reading, and it is not turned down for that when the settled level reaches the floor.
  if (a < kStripFloorA && peak->lastA < kStripFloorA)
    return {false, "Ток " + iRu + " А — тусклее, чем можно: нужно не меньше 0,25 А.",
            iEn + " A — dimmer than allowed: at least 0.25 A is wanted."};
  // Judged over the run: a level that falls back below the floor between frames fails
  // where it falls, not only where the run ends.
  if (peak->lowA && *peak->lowA < kStripFloorA && peak->lastA >= kStripFloorA)
    return {false,
            "На " + firstMs + "-й мс ток " + iRu + " А, но на " + num(peak->lowMs) + "-й мс лента брала " +
                n(3, true, *peak->lowA) + " А — тусклее, чем можно: ток должен держаться в 0,25…0,30 А всё время.",
            iEn + " A at " + firstMs + " ms, but at " + num(peak->lowMs) + " ms the strip drew " +
                n(3, false, *peak->lowA) + " A — dimmer than allowed: the current has to stay within 0.25–0.30 A "
                "all the time."};
  // A last level under the floor that gets this far must have started at or above it, since the
  // test further up has taken the case where both are low. So the message can say that the current
  // falls, and name where it was and where it ended.
  if (peak->lastA < kStripFloorA)
    return {false,
            "На " + firstMs + "-й мс ток " + iRu + " А, но к " + endMs + "-й мс он падает до " +
                n(3, true, peak->lastA) + " А — тусклее, чем можно: ток должен держаться в 0,25…0,30 А.",
            iEn + " A at " + firstMs + " ms, but by " + endMs + " ms it falls to " +
                n(3, false, peak->lastA) + " A — dimmer than allowed: the current has to stay within 0.25–0.30 A."};
  // One channel of one LED stands for all 24: the loops at the top have shown that the channels
  // match inside each LED and that the LEDs match one another.
  const std::string r0 = num(s.leds[0][0]);
  return {true, "Каналы " + r0 + ", ток " + iRu + " А — в бюджете.",
          "Channels at " + r0 + ", " + iEn + " A — within the budget."};
}

// ---- LCD1602 ----

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// The column of a byte position in a line whose "·" takes two bytes.
int columnOf(const std::string &line, size_t pos) {
  int c = 0;
  // Counts the bytes before pos that start a character; continuation bytes, of the form 10xxxxxx,
  // are skipped. In "  ·OK 42" find() reports byte 4 for the text, but the bytes before it are two
  // blanks, the lead byte of "·" and its continuation, so the column is 3. A pos beyond the line
  // stops at its end.
  for (size_t i = 0; i < pos && i < line.size(); ++i)
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++c;
  return c;
}

// A failed verdict names the strobes the controller did not take for their timing.
PrVerdict withStrobes(PrVerdict v, const sandbox::Lcd1602Bench &d) {
  using sandbox::Lcd1602Bench;
  // A passing verdict is left alone even if strobes were refused. For a failing one the two
  // counters are independent, so one sentence, both or none may follow the main text.
  if (v.ok) return v;
  if (d.shortHighs) {
    // The narrowest pulse is quoted next to the count, since it shows how far the timing is from
    // the 450 ns needed.
    const std::string w = Lcd1602Bench::nsText(d.narrowestHigh);
    v.ru += " Стробов E короче 450 нс: " + num(d.shortHighs) + " (самый короткий " + w + " нс) — контроллер их не принял.";
    v.en += " " + enCount(d.shortHighs, "E strobe", "E strobes") + " shorter than 450 ns (the shortest " + w +
            " ns) — the controller did not take them.";
  }
  if (d.lateData) {
    const std::string w = Lcd1602Bench::nsText(d.narrowestSetup);
    v.ru += " Стробов, где данные менялись меньше чем за 195 нс до спада E: " + num(d.lateData) + " (" + w +
            " нс) — контроллер их не принял.";
    v.en += " " + enCount(d.lateData, "strobe", "strobes") + " with the data changed less than 195 ns before E fell (" +
            w + " ns) — the controller did not take them.";
  }
  return v;
}

// Once the screen is right it is watched on for as long as a program that redraws every 2 s
// needs to redraw once: a redraw that spoils it, or loses nibbles, is seen.
constexpr int kLcdHoldMs = kSlowestPaceMs + 100;

// The display runs: until the screen shows what the check wants and, kLcdHoldMs after it first
// did, shows it still; at most as long as a program that waits first (a display's power-up, a
// pause of its own) needs to show it, and the hold. The run lasts minMs at least: a redraw that
// loses nibbles has to come round.
std::shared_ptr<const L5Run> lcdRun(const std::string &code, const std::string &key,
                                    bool (*shows)(const sandbox::Lcd1602Bench &), int minMs = 0) {
  // The state lives in the lambda: first keeps the tick at which the screen was first right,
  // starting from −1, and mutable is what lets it change between calls. It is not reset when the
  // screen goes wrong for a while. With a screen first right at 60 ms and a hold of 2100 ms, the
  // run stops at 2160 ms if the screen is right at that moment, and otherwise at the next moment
  // it is right again, or at the cap.
  return l5RunUntil(Stand::lcd1602, code, runCap(1) + std::max(minMs, kLcdHoldMs), {}, key + " held",
                    [shows, minMs, first = int64_t(-1)](sandbox::Board &b) mutable {
                      const auto *d = dynamic_cast<const sandbox::Lcd1602Bench *>(b.ext.get());
                      // A moment in which the screen is wrong simply does not end the run. A
                      // program that clears and redraws passes through such moments in every frame
                      // and is not failed for them here.
                      if (!d || !shows(*d)) return false;
                      if (first < 0) first = b.time;
                      return b.time >= minMs * sandbox::kTicksPerMs && b.time >= first + kLcdHoldMs * sandbox::kTicksPerMs;
                    });
}

// Compares whole lines, so stray characters after the text count as wrong too. The lost counter is
// part of the condition: a start that loses nibbles and still ends up with the right text does not
// count as shown.
bool lcdInitShown(const sandbox::Lcd1602Bench &d) {
  return d.displayOn && d.line(0) == pad16("Hello, STM32!") && d.line(1) == pad16("HD44780 4-bit") && d.lost == 0;
}

// Once both lines show, the init is watched on for kLcdHoldMs: a nibble lost after that fails
// too.
PrVerdict checkLcdInit(PrCtx &ctx, const PrValues &) {
  // Unlike lcdRun(), the result carries shownMs, the moment the screen was first right, which lets
  // the verdict separate an init that did not work from one that worked and lost nibbles later.
  const auto r = lcdHeldRun(ctx.code, "lcd init", lcdInitShown, kLcdHoldMs);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::Lcd1602Bench &d = prLcd(r->run);
  const std::string lost = num(d.lost);
  // lcdInitShown() includes lost == 0, so a count above zero in this branch comes from after
  // shownMs, and the message can say that both lines came up with nothing lost. The remaining
  // cases below are those in which the condition was not met in the whole run.
  if (r->shownMs >= 0) {
    if (d.lost == 0) return {true, "Обе строки на экране, потерь нет.", "Both lines are on screen, nothing lost."};
    const std::string t = num(r->shownMs), end = num(r->run.endMs);
    return withStrobes({false,
                        "Обе строки появились на " + t + "-й мс без потерь, но к " + end +
                            "-й мс потеряно полубайтов: " + lost + " — экран должен работать без потерь и дальше.",
                        "Both lines came up at " + t + " ms with nothing lost, but by " + end + " ms " +
                            enCount(d.lost, "nibble was", "nibbles were") +
                            " lost — the display has to go on without losses."},
                       d);
  }
  // A display that is off is named before its text is looked at, because then the first thing to
  // know is that the command which switches it on was not taken.
  if (!d.displayOn)
    return withStrobes({false, "За " + waitedTxt(r->run.endMs, true) + " прогона экран так и не включился, потеряно полубайтов: " + lost + ".",
                        "In the " + waitedTxt(r->run.endMs, false) + " of the run the display never came on, " +
                            enCount(d.lost, "nibble", "nibbles") + " lost."}, d);
  const std::string l0 = d.line(0), l1 = d.line(1);
  return withStrobes({false, "На экране «" + rtrim(l0) + "» / «" + rtrim(l1) + "», потеряно полубайтов: " + lost + ".",
                      "The screen shows “" + rtrim(l0) + "” / “" + rtrim(l1) + "”, " + enCount(d.lost, "nibble", "nibbles") +
                          " lost."}, d);
}

// Three blanks and then the text put the O in position 3, counted from zero, and comparing the
// padded line also demands that the cells after it are blank. Lost nibbles do not enter here,
// unlike in lcdInitShown(): only the text on the two lines counts.
bool lcdPosShown(const sandbox::Lcd1602Bench &d) {
  return d.line(0) == pad16("Hello, STM32!") && d.line(1) == pad16("   OK 42");
}

PrVerdict checkLcdPos(PrCtx &ctx, const PrValues &) {
  const auto r = lcdRun(ctx.code, "lcd pos", lcdPosShown);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::Lcd1602Bench &d = prLcd(r->run);
  const std::string l0 = d.line(0), l1 = d.line(1);
  const bool top = l0 == pad16("Hello, STM32!");
  if (top && l1 == pad16("   OK 42"))
    return {true, "Вторая строка: «   OK 42», первая не тронута.", "Line 2 reads “   OK 42”, line 1 is intact."};
  if (top) {
    // The position found is in bytes, and a line may hold "·", which takes two, so it goes through
    // columnOf() before it is shown. A text written with the command 0xC0 is found at position 0
    // and reported against the wanted 3.
    const size_t p = l1.find("OK 42");
    if (p == std::string::npos)
      return withStrobes({false, "Во второй строке «" + rtrim(l1) + "» — текста там нет.",
                          "Line 2 reads “" + rtrim(l1) + "” — the text is not there."}, d);
    const std::string col = num(columnOf(l1, p));
    return withStrobes({false, "«OK 42» во второй строке с позиции " + col + ", а нужна 3.",
                        "“OK 42” is in line 2 from position " + col + ", while 3 is wanted."}, d);
  }
  return withStrobes({false, "Первая строка испорчена: «" + rtrim(l0) + "».", "Line 1 is spoiled: “" + rtrim(l0) + "”."}, d);
}

// A line as the display shows it: a custom character that holds `glyph` as "°", an empty
// one as a blank, any other non-ASCII code as "·".
std::string lcdShown(const sandbox::Lcd1602Bench &d, int row, const int (&glyph)[8]) {
  // A row that the controller does not drive is sixteen blanks whatever DDRAM holds: everything
  // when the display is off, and row 1 when it is set to one line.
  if (!d.displayOn || (row == 1 && !d.twoLines)) return std::string(16, ' ');
  std::string s;
  for (int i = 0; i < 16; ++i) {
    const int c = d.ddram[size_t(row * 40 + ((d.shift + i) % 40 + 40) % 40)];
    if (c >= 32 && c <= 126) {
      s += char(c);
    } else if (c < 16) {
      // Codes 0…15 pick one of eight custom glyphs, so code 9 reads the same bytes 8…15 as code 1.
      // The eight rows are compared with the wanted glyph and with blank in one pass.
      bool same = true, empty = true;
      for (size_t k = 0; k < 8; ++k) {
        const int v = d.cgram[size_t(c % 8) * 8 + k];
        same &= v == glyph[k];
        empty &= v == 0;
      }
      s += same ? "°" : empty ? " " : "·";
    } else {
      s += "·";
    }
  }
  return s;
}

// Has to stay equal to deg[] in lcdCgramCode(). In five dots 0x0C is 01100 and 0x12 is 10010, so
// the first four rows draw a small ring and the last four are empty.
constexpr int kDegreeGlyph[8] = {0x0C, 0x12, 0x12, 0x0C, 0, 0, 0, 0};

// Three conditions: glyph 0 holds the ring, the line begins with the six characters "T = 23", and
// the next two cells hold the custom character and "C" (code 67). The sign is tested by its raw
// code in DDRAM, since the code and not its picture says which glyph is used. rfind(…, 0) == 0 is
// a test for a prefix.
bool lcdCgramShown(const sandbox::Lcd1602Bench &d) {
  for (size_t i = 0; i < 8; ++i)
    if (d.cgram[i] != kDegreeGlyph[i]) return false;
  // Screen positions 6 and 7 are turned into DDRAM cells by adding the display shift, so a
  // scrolled display is judged by what it shows. With shift 0 they are cells 6 and 7 themselves.
  const size_t c6 = size_t((d.shift + 6) % 40), c7 = size_t((d.shift + 7) % 40);
  const bool zero = d.ddram[c6] == 0 || d.ddram[c6] == 8;
  return d.line(0).rfind("T = 23", 0) == 0 && d.displayOn && zero && d.ddram[c7] == 67;
}

// Looks at CGRAM first and at the screen second, which follows the two steps of the task: with no
// glyph stored there is no point in asking where it is shown. The conditions are worked out again
// here, because the run may also have ended at its cap with the screen still wrong.
PrVerdict checkLcdCgram(PrCtx &ctx, const PrValues &) {
  const auto r = lcdRun(ctx.code, "lcd cgram", lcdCgramShown);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::Lcd1602Bench &d = prLcd(r->run);
  const auto &want = kDegreeGlyph;
  bool same = true;
  std::string rows;
  // Compares and prints in one pass, so the message lists all eight bytes of character 0, not only
  // the first that differs. Bytes of zero show that the glyph data went somewhere else.
  for (size_t i = 0; i < 8; ++i) {
    same &= d.cgram[i] == want[i];
    rows += (i ? " " : "") + hex(d.cgram[i], 2);
  }
  if (!same)
    return withStrobes({false, "Символ 0 в CGRAM: " + rows + " — не градус.",
                        "Character 0 in CGRAM: " + rows + " — not a degree sign."}, d);
  const std::string l0 = d.line(0);
  const size_t c6 = size_t((d.shift + 6) % 40), c7 = size_t((d.shift + 7) % 40);
  // Codes 8–15 show CGRAM characters 0–7 as well: "\x08" is the usual way to put character 0
  // into a C string without ending it.
  const bool zero = d.ddram[c6] == 0 || d.ddram[c6] == 8;
  // The same condition as in lcdCgramShown(). The two have to change together: if only one is
  // loosened, a run could stop on a screen that the verdict then turns down, or go on to the cap
  // with one that it accepts.
  if (l0.rfind("T = 23", 0) == 0 && d.displayOn && zero && d.ddram[c7] == 67)
    return {true, "Символ 0 — градус, на экране «T = 23°C».", "Character 0 is a degree sign, the screen reads “T = 23°C”."};
  // lcdShown() draws a cell as "°" when its custom character holds the wanted glyph, so the
  // message shows what the student sees on the screen, with the sign in its wrong place if it is
  // there at all.
  const std::string shown = rtrim(lcdShown(d, 0, want));
  return withStrobes({false, "Градус в CGRAM есть, но на экране «" + shown + "» — знака 0 нет в позиции 6.",
                      "The degree is in CGRAM, but the screen shows “" + shown + "” — no code 0 at position 6."}, d);
}

bool lcdClearShown(const sandbox::Lcd1602Bench &d) {
  const int cell = d.ddram[size_t(40 + ((d.shift % 40) + 40) % 40)];
  return d.lost == 0 && d.line(0) == pad16("Count:") && d.displayOn && d.twoLines && cell >= '0' && cell <= '9';
}

// Asks for at least 1000 ms, during which the starting program goes through several of its 200 ms
// frames. Because lcdClearShown() wants lost == 0, a single lost nibble keeps the condition false
// from then on, and such a run goes to its cap and is judged there.
PrVerdict checkLcdClear(PrCtx &ctx, const PrValues &) {
  const auto r = lcdRun(ctx.code, "lcd clear", lcdClearShown, 1000);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::Lcd1602Bench &d = prLcd(r->run);
  const std::string l0 = d.line(0);
  const bool line = l0 == pad16("Count:");
  const int cell = d.ddram[size_t(40 + ((d.shift % 40) + 40) % 40)];
  const bool digit = d.displayOn && d.twoLines && cell >= '0' && cell <= '9';
  // Any one of the three faults fails the program, and one message covers them, since a lost
  // nibble usually shows up as a spoiled line too. withStrobes() adds the timing if that was the
  // reason for the loss.
  if (d.lost > 0 || !line || !digit) {
    const std::string lost = num(d.lost);
    return withStrobes({false, "Потеряно полубайтов: " + lost + ", первая строка — «" + rtrim(l0) + "».",
                        enCount(d.lost, "nibble", "nibbles") + " lost, line 1 reads “" + rtrim(l0) + "”."}, d);
  }
  const std::string dg(1, char(cell));
  return {true, "Потерь нет, на экране «Count:» и " + dg + ".", "Nothing lost, the screen shows “Count:” and " + dg + "."};
}

// ---- servo ----

constexpr int kServoMs = 800;

// Rounds to whole microseconds, the unit of CCR1 in these programs, so a measured 1249.98 is shown
// as 1250 and can be compared with the number in the source.
std::string pulseTxt(const sandbox::ServoBench &s) { return num(std::llround(s.pulseUs)); }

// PA8 is the output of TIM1 channel 1, whose width the programs set through TIM1->CCR1.
PrVerdict noPwm() { return {false, "На PA8 нет сигнала ШИМ.", "There is no PWM signal on PA8."}; }

// Held, not passed through: every sample after the shaft first reached the angle, until
// kSvHoldMs past the time atMs it was found there (and 2 s at least). Nothing when it stays there.
std::optional<PrVerdict> heldAt(const std::string &code, double target, int atMs) {
  const std::string deg = num(std::llround(target));
  // A new run, long enough to look kSvHoldMs beyond the moment at which the caller found the shaft
  // in place. A program that got there at 800 ms is watched for 2000 ms or 800 + kSvHoldMs,
  // whichever is longer.
  const auto h = svHoldRun(code, std::max(2000, atMs + kSvHoldMs));
  if (h->run.failed()) return h->run.verdict();
  // Stays −1 until the first sample at the angle. Samples before that are skipped, so the way from
  // the rest position to the target is not held against the program.
  int64_t reached = -1;
  for (const SvSample &x : h->samples) {
    // At the angle means a steady signal and at most 2° off. Both callers have already seen the
    // shaft within that tolerance before they come here. After the first such sample, the first
    // one that breaks the condition decides the verdict and the loop ends.
    const bool at = x.steady && std::fabs(x.angle - target) <= 2;
    if (reached < 0) {
      if (at) reached = x.ms;
      continue;
    }
    if (at) continue;
    const std::string t0 = num(reached), t1 = num(x.ms), q = num(std::llround(x.pulseUs));
    // The lost signal is reported ahead of the angle. Without a steady pulse the servo is no
    // longer told where to stand, so quoting an angle would point at the wrong cause.
    if (!x.steady)
      return PrVerdict{false,
                       "Вал дошёл до " + deg + "° на " + t0 + "-й мс, но на " + t1 +
                           "-й мс у привода уже нет ровного сигнала: угол нужно держать, а не проходить.",
                       "The shaft reached " + deg + "° at " + t0 + " ms, but at " + t1 +
                           " ms the servo has no steady signal any more: the angle has to be held, not passed through."};
    return PrVerdict{false,
                     "Вал дошёл до " + deg + "° на " + t0 + "-й мс, но на " + t1 + "-й мс он уже на " +
                         n(1, true, x.angle) + "° (импульс " + q + " мкс): угол нужно держать, а не проходить.",
                     "The shaft reached " + deg + "° at " + t0 + " ms, but at " + t1 + " ms it is at " +
                         n(1, false, x.angle) + "° (a " + q + " µs pulse): the angle has to be held, not passed through."};
  }
  return std::nullopt;
}

// The servo runs: until the shaft stands steady at the angle, at most as long as a program that
// waits first needs to put it there.
std::shared_ptr<const L5Run> svAtRun(const std::string &code, double deg) {
  // Stops only when the whole state is good: a signal, no jitter, no stop, a period of 10…30 ms
  // and an angle within 2°. If one of these is missing the run goes on to its cap, and the calling
  // check then names what is missing. The angle is part of the label as it is part of the
  // predicate, so the runs for 45° and 90° are told apart.
  return l5RunUntil(Stand::servo, code, runCap(1) + kServoMs, {}, "sv at " + num(std::llround(deg)), [deg](sandbox::Board &b) {
    const auto *s = dynamic_cast<const sandbox::ServoBench *>(b.ext.get());
    return b.time >= kServoMs * sandbox::kTicksPerMs && s && s->hasSignal && !s->periodBad && !s->stop &&
           s->periodMs >= 10 && s->periodMs <= 30 && std::fabs(s->angle - deg) <= 2;
  });
}

// By the scale in the hints, 1000 µs for 0° and 2000 µs for 180°, the wanted pulse is 1250 µs, and
// 2° are about 11 µs, so 1239…1261 µs pass. The starting 1500 µs puts the shaft at 90°. Signal,
// jitter and stop are ruled out before the angle is compared.
PrVerdict checkSv45(PrCtx &ctx, const PrValues &) {
  const auto r = svAtRun(ctx.code, 45);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::ServoBench &s = prServo(r->run);
  if (!s.hasSignal) return noPwm();
  const std::string p = pulseTxt(s);
  if (s.periodBad || s.stop) {
    // If both flags are set, the jitter is the one named. The same choice is made in both
    // languages, hence the one variable.
    const bool j = s.periodBad;
    return {false, std::string("Привод ") + (j ? "дрожит" : "в упоре") + ": импульс " + p + " мкс.",
            std::string("The servo ") + (j ? "jitters" : "is at the stop") + ": a " + p + " µs pulse."};
  }
  if (std::fabs(s.angle - 45) > 2)
    return {false, "Вал на " + n(1, true, s.angle) + "° (импульс " + p + " мкс), а нужно 45 ± 2°.",
            "The shaft is at " + n(1, false, s.angle) + "° (a " + p + " µs pulse), 45 ± 2° is wanted."};
  // Being at 45° at the end of the first run is not enough: a sweep passes through it too.
  // heldAt() gives a verdict only when the shaft left the angle again.
  if (auto v = heldAt(ctx.code, 45, r->run.endMs)) return *v;
  return {true, "Вал на " + n(1, true, s.angle) + "° при импульсе " + p + " мкс.",
          "The shaft is at " + n(1, false, s.angle) + "° with a " + p + " µs pulse."};
}

// Judges the period first and the angle second, since a servo that cannot follow its pulses has no
// meaningful angle. The starting ARR of 1999 gives 2000 counts of 1 µs, shown as 2.0 ms, and fails
// here even though the 1500 µs pulse is right for 90°.
PrVerdict checkSvPeriod(PrCtx &ctx, const PrValues &) {
  const auto r = svAtRun(ctx.code, 90);
  if (r->run.failed()) return r->run.verdict();
  const sandbox::ServoBench &s = prServo(r->run);
  if (!s.hasSignal) return noPwm();
  const std::string tRu = n(1, true, s.periodMs), tEn = n(1, false, s.periodMs);
  // The bounds are the ones svAtRun() waits for, so a run that ended early passes this test, and
  // one that ran to its cap because of the period is explained by it.
  if (s.periodBad || s.periodMs < 10 || s.periodMs > 30)
    return {false, "Период ШИМ " + tRu + " мс — приводу нужно 10…30 мс (лучше 20).",
            "A PWM period of " + tEn + " ms — the servo needs 10…30 ms (20 is best)."};
  if (std::fabs(s.angle - 90) > 2)
    return {false, "Период " + tRu + " мс, но вал на " + n(1, true, s.angle) + "° — импульс " + pulseTxt(s) + " мкс.",
            "A " + tEn + " ms period, but the shaft is at " + n(1, false, s.angle) + "° — a " + pulseTxt(s) +
                " µs pulse."};
  if (auto v = heldAt(ctx.code, 90, r->run.endMs)) return *v;
  return {true, "Период " + tRu + " мс, вал держит " + n(1, true, s.angle) + "°.",
          "A " + tEn + " ms period, the shaft holds " + n(1, false, s.angle) + "°."};
}

// Works on the lowest and highest angle of the run. The stop is reported first, with the travel up
// to that moment, because hitting it even once fails the task, whatever the rest of the run does.
// Jitter, a missing signal and too short a travel follow in that order.
PrVerdict checkSvRange(PrCtx &ctx, const PrValues &) {
  const auto r = svRangeRun(ctx.code);
  if (r->run.failed()) return r->run.verdict();
  const std::string ru = n(1, true, r->lo) + "…" + n(1, true, r->hi), en = n(1, false, r->lo) + "…" + n(1, false, r->hi);
  if (r->stalled) {
    const std::string t = num(r->stallMs);
    return {false, "Вал побывал в упоре на " + t + "-й мс (ток 0,65 А): ход до этого " + ru + "°.",
            "The shaft hit the stop at " + t + " ms (0.65 A): travel until then " + en + "°."};
  }
  if (r->jitter) return {false, "Привод дрожит — период ШИМ не тот.", "The servo jitters — the PWM period is off."};
  // A highest angle below the lowest is a range into which no angle has been entered, so there was
  // no usable signal. The range text built above makes no sense in that case and is not used.
  if (r->hi < r->lo) return noPwm();
  // Both ends have to be reached to within kSvEndDeg. A program that swings between 10° and 170°
  // keeps off the stop and still fails, with the travel it did make in the message.
  if (r->lo <= kSvEndDeg && r->hi >= 180 - kSvEndDeg)
    return {true, "Ход " + ru + "° без упора.", "Travel " + en + "° without the stop."};
  const std::string S = waitedTxt(r->run.endMs, true), Se = waitedTxt(r->run.endMs, false);
  return {false, "Упора нет, но за " + S + " прогона ход " + ru + "° — до краёв не доходит.",
          "No stop, but in the " + Se + " of the run the travel is " + en + "° — the ends are not reached."};
}

// ---- sonar ----

void srDist(Lab5Cfg &c) { c.sonarCm = 137; }
// Serves three users: the stand the student sees, the comparison in movedKnob() and the reference
// in checkSrTemp(), so they cannot drift apart. The texts of the task are separate: 850 mm, 5227
// µs and 897 mm there follow from these two numbers and have to be worked out again if they
// change.
void srCold(Lab5Cfg &c) {
  c.sonarCm = 85;
  c.airC = -10;
}
// The echo from 50 cm is about 2912 µs, which the starting program divides by 58 to get 50, so the
// check can ask for exactly that number.
void srNear(Lab5Cfg &c) { c.sonarCm = 50; }
// A target near the end of the module's 4 m: its echo lasts ≈ 22 ms.
constexpr int kSrFarCm = 380;
void srFar(Lab5Cfg &c) { c.sonarCm = kSrFarCm; }

// The live sonar: its settings and its bench; throws on another stand.
const sandbox::SonarBench &liveSonar(const PrCtx &ctx) {
  // An absent board or bench is a mistake in the calling code and not a wrong answer, hence an
  // exception in place of a verdict. A bench of another type throws std::bad_cast from the
  // reference cast. The result refers into ctx.board and must not outlive it.
  if (!ctx.board || !ctx.board->ext) throw std::logic_error("no live sonar");
  return dynamic_cast<const sandbox::SonarBench &>(*ctx.board->ext);
}

// Both sonar answers: how far off, in per cent of the reference with one decimal.
PrVerdict srMiss(double x, double ref) {
  // Relative to the reference, which must not be zero; the tasks use 137 and 850. An answer of 130
  // against 137 is reported as 5.1 % too low.
  const double pct = std::fabs(x - ref) / ref * 100;
  const bool more = x > ref;
  return {false, "Нет: на " + n(1, true, pct) + " % " + (more ? "больше" : "меньше") + ".",
          "No: " + n(1, false, pct) + " % too " + (more ? "high" : "low") + "."};
}

// The right distance in another unit.
PrVerdict srUnit(const std::string &givenRu, const std::string &givenEn, const std::string &wantRu,
                 const std::string &wantEn) {
  // The given unit comes with its preposition and the wanted one without, because the sentence
  // supplies it; in Russian the wanted unit also has to be in the prepositional case, as in
  // «сантиметрах».
  return {false, "Расстояние верное, но " + givenRu + ", а ответ — в " + wantRu + ".",
          "The distance is right, but " + givenEn + "; the answer is in " + wantEn + "."};
}

PrVerdict noEcho() { return {false, "Эха нет — верните цель ближе 4 м.", "No echo — bring the target under 4 m."}; }

// The distance and the air are the task's: a knob moved on the live bench is named, not measured.
std::optional<PrVerdict> movedKnob(const Lab5Cfg &live, void (*fixed)(Lab5Cfg &)) {
  // Builds the task's settings from a default configuration, so a knob that fixed() does not touch
  // is compared with its default. For srDist(), which sets the distance alone, that covers the air
  // temperature: a warmer bench is noticed as well.
  Lab5Cfg want;
  fixed(want);
  // Whole values are shown without decimals and others with one, so 85 stays "85" and 85.5 keeps
  // its half.
  auto fig = [](bool ru, double x) { return n(x == std::round(x) ? 0 : 1, ru, x); };
  std::string ru, en;
  // An exact comparison of the settings is right here: a knob that was not moved still holds the
  // very value the same function put there. Both knobs may be off, in which case the second part
  // is joined with a semicolon.
  if (live.sonarCm != want.sonarCm) {
    ru = "цель на " + fig(true, live.sonarCm) + " см, а задача ставит " + fig(true, want.sonarCm) + " см";
    en = "the target is at " + fig(false, live.sonarCm) + " cm, the task sets " + fig(false, want.sonarCm) + " cm";
  }
  if (live.airC != want.airC) {
    ru += std::string(ru.empty() ? "" : "; ") + "воздух " + fig(true, live.airC) + " °C, а задача ставит " +
          fig(true, want.airC) + " °C";
    en += std::string(en.empty() ? "" : "; ") + "the air is at " + fig(false, live.airC) + " °C, the task sets " +
          fig(false, want.airC) + " °C";
  }
  if (ru.empty()) return std::nullopt;
  return PrVerdict{false, "Ручки стенда сдвинуты: " + ru + ". Верните их — откройте задачу заново.",
                   "The bench knobs were moved: " + en + ". Put them back — reopen the task."};
}

// The answer is compared only after the bench is known to be in the task's state. An empty field,
// a missing echo and a moved knob are dealt with first, since the reference is the task's 137 cm
// and would not fit a reading taken at another distance. v.empty() has to come before v[0], which
// would otherwise be read from an empty list.
PrVerdict checkSrDist(PrCtx &ctx, const PrValues &v) {
  if (v.empty() || !v[0]) return fillAllVerdict();
  const sandbox::SonarBench &s = liveSonar(ctx);
  if (!s.hasEcho()) return noEcho();
  if (auto moved = movedKnob(sandbox::labCfg(*ctx.board).lab5, srDist)) return *moved;
  Lab5Cfg want;
  srDist(want);
  const double ref = want.sonarCm;
  const double x = *v[0];
  // The accepted answers are 136…138. The tests after it look for known slips, and their ranges
  // lie far apart: 272…276 for the path there and back, 1360…1380 for millimetres and 1.36…1.38
  // for metres. What fits none of them gets the error in per cent.
  if (std::fabs(x - ref) <= 1) return {true, "Верно: " + n(0, true, ref) + " см.", "Correct: " + n(0, false, ref) + " cm."};
  if (std::fabs(x - 2 * ref) <= 2)
    return {false, "Вдвое больше: эхо — путь туда и обратно.", "Twice too much: the echo is the way there and back."};
  if (std::fabs(x / 10 - ref) <= 1) return srUnit("в миллиметрах", "in millimetres", "сантиметрах", "centimetres");
  if (std::fabs(x * 100 - ref) <= 1) return srUnit("в метрах", "in metres", "сантиметрах", "centimetres");
  return srMiss(x, ref);
}

// Keeps the order of checkSrDist(): empty answer, echo, knobs, and only then the number, here
// against srCold().
PrVerdict checkSrTemp(PrCtx &ctx, const PrValues &v) {
  if (v.empty() || !v[0]) return fillAllVerdict();
  const sandbox::SonarBench &s = liveSonar(ctx);
  if (!s.hasEcho()) return noEcho();
  if (auto moved = movedKnob(sandbox::labCfg(*ctx.board).lab5, srCold)) return *moved;
  Lab5Cfg c;
  srCold(c);
  const double ref = c.sonarCm * 10, t = c.airC;
  // Works out what the student's terminal shows. The path of 1.7 m there and back at 331.3 − 6.06
  // = 325.24 m/s takes about 5227 µs, and the program multiplies that by 343.4 m/s and halves it,
  // which gives about 897 mm. The true distance is 850 mm.
  const double shown = c.sonarCm * 2 / 100 / (0.606 * t + 331.3) * 1e6 * 343.4 / 2 / 1000;
  const double x = *v[0];
  if (std::fabs(x - ref) <= 5)
    return {true, "Верно: " + n(0, true, ref) + " мм, а программа показывает ≈ " + n(0, true, shown) + ".",
            "Correct: " + n(0, false, ref) + " mm, while the program shows ≈ " + n(0, false, shown) + "."};
  // The uncorrected reading gets a message of its own. Its range of about 892…902 does not touch
  // the accepted 845…855, so the order of the two tests does not matter.
  if (std::fabs(x - shown) <= 5)
    return {false, "Это показание без поправки — будто на улице 20 °C.",
            "That is the reading without the correction — as if it were 20 °C."};
  // The same two slips of unit as in checkSrDist(), with the tolerance applied after conversion:
  // 84.5…85.5 is taken as centimetres and 0.845…0.855 as metres.
  if (std::fabs(x * 10 - ref) <= 5) return srUnit("в сантиметрах", "in centimetres", "миллиметрах", "millimetres");
  if (std::fabs(x * 1000 - ref) <= 5) return srUnit("в метрах", "in metres", "миллиметрах", "millimetres");
  return srMiss(x, ref);
}

// Line n (from 1) of a program, blanks trimmed; empty when there is none.
std::string sourceLine(const std::string &code, int64_t n) {
  size_t p = 0;
  for (int64_t i = 1; i < n; ++i) {
    p = code.find('\n', p);
    if (p == std::string::npos) return {};
    ++p;
  }
  if (n < 1 || p > code.size()) return {};
  size_t e = code.find('\n', p);
  if (e == std::string::npos) e = code.size();
  std::string line = code.substr(p, e - p);
  // Carriage returns are trimmed along with blanks, so a program saved with CR LF gives clean
  // text. A line of blanks alone finds no first character and has to return early, because a and z
  // would both be npos.
  const size_t a = line.find_first_not_of(" \t\r"), z = line.find_last_not_of(" \t\r");
  return a == std::string::npos ? std::string() : line.substr(a, z - a + 1);
}

// A run in which every reading times out: the verdict on its first line that reads as a distance.
std::optional<PrVerdict> srDistAfterTimeout(const sandbox::Board &board, const std::string &headRu,
                                            const std::string &headEn, const std::string &secondsEn) {
  // Counts every line of the run but stops at the first that prSrCm() accepts as a distance. The
  // test asks whether a value was read at all, so a line giving 0 cm is a distance like any other.
  // The Russian head already carries the seconds, while the English sentence needs them after the
  // count, which is why only the English text takes them as an argument.
  const std::vector<std::string> lines = prSrLineList(board);
  const int64_t k = int64_t(lines.size());
  for (const std::string &line : lines)
    if (prSrCm(line)) {
      const std::string shown = capped(line);
      return PrVerdict{false,
                       headRu + ruCount(k, "строка", "строки", "строк") + ", и среди них «" + shown +
                           "», хотя эха нет: после таймаута печатайте не расстояние, а, например, «timeout».",
                       headEn + enCount(k, "line", "lines") + " in " + secondsEn + " s, among them “" + shown +
                           "”, though there is no echo: after a timeout print no distance but, say, “timeout”."};
    }
  return std::nullopt;
}

// The statement sets no pace: a program that prints one to four lines in 1.5 s without an
// echo gets as long as six of its lines take, up to 6 s, for the runs that count lines, when
// it prints more in that time: it is still measuring, only slowly. k lines in 1.5 s may be
// k - 1 gaps of up to 1.5 s / (k - 1) each.
int srPacedMs(const std::string &code) {
  // A first run of 1500 ms without an echo measures the pace. If it fails, the short time is
  // returned and checkSrTimeout() meets the same failure in its own run and reports it there.
  const auto r = l5Run(Stand::sonar, code, 1500, srHang);
  if (r->run.failed()) return 1500;
  const int k = prSrLines(r->run.board());
  if (k >= 5) return 1500;
  // At most what five lines take at the slowest pace, the first within a few seconds.
  const int slowMs = runCap(5);
  // k lines may span as few as k − 1 gaps, so six lines are allowed 1500 · 6 / (k − 1) ms, rounded
  // up to a whole 100. Four lines give 3000 ms, three give 4500 and two give 9000, limited by
  // slowMs. With one line or none there is no gap to divide by, and the slowest allowance is taken
  // directly.
  const int ms = k <= 1 ? slowMs : std::min(slowMs, (1500 * 6 / (k - 1) + 99) / 100 * 100);
  const auto longer = l5Run(Stand::sonar, code, ms, srHang);
  // The longer time is granted only if it brings more lines. A program stuck after "start" prints
  // nothing further, keeps 1500 ms and is judged on the short run.
  return !longer->run.failed() && prSrLines(longer->run.board()) > k ? ms : 1500;
}

// Whole seconds are shown without decimals: 3000 gives "3" and 1500 gives "1.5", or "1,5" in
// Russian.
std::string srSeconds(int ms, bool ru) { return ms % 1000 ? n(1, ru, ms / 1000.0) : num(ms / 1000); }

// Puts the program through five situations, each of which a different shortcut would survive: no
// echo with ECHO held high, a target at 50 cm, one at 380 cm, the module unplugged, and a target
// that comes into range and then moves. The first failure ends the check, so later stages can rely
// on the earlier ones. The run length ms, found once by srPacedMs(), sets the allowance in the
// stages that follow.
PrVerdict checkSrTimeout(PrCtx &ctx, const PrValues &) {
  const int ms = srPacedMs(ctx.code);
  const std::string sRu = srSeconds(ms, true), sEn = srSeconds(ms, false);
  const auto r1 = l5Run(Stand::sonar, ctx.code, ms, srHang);
  if (r1->run.failed()) return r1->run.verdict();
  const int k = prSrLines(r1->run.board());
  const std::string ks = num(k);
  if (k < 5) {
    // A program that still raises TRIG late in the run is alive: it does not hang, it prints too little.
    const auto *sonar = dynamic_cast<const sandbox::SonarBench *>(r1->run.board().ext.get());
    // Alive means that TRIG rose in the later part of the run: after 1000 ms in a run of 1500, and
    // after a third of the run when that is longer, so after 1500 ms in a run of 4500. A program
    // that fired once at the start and then got stuck is not counted. The time of the rise is in
    // ticks.
    const bool alive = sonar && sonar->trigRiseT > int64_t(std::max(1000, ms / 3)) * sandbox::kTicksPerMs;
    // A line for each reading, only few readings: the pace is what is short, not the lines.
    if (alive && k > 0 && r1->trigs <= k + 1)
      return {false,
              "Без эха за " + sRu + " с — строк после «start»: " + ks + ", замеров — " + num(int(r1->trigs)) +
                  ". Программа не висит и печатает строку на каждый замер, но мерит слишком редко: прогон ждёт пять "
                  "замеров, первый в первые 3 с, дальше хотя бы раз в 2 с.",
              "Without an echo, " + enCount(k, "line", "lines") + " after “start” in " + sEn + " s, " +
                  enCount(r1->trigs, "reading", "readings") +
                  ". The program does not hang and prints a line for each reading, but it measures too seldom: the run "
                  "waits for five readings, the first within 3 s, then one at least every 2 s."};
    // Lines do come, but there are clearly more readings than lines. The case above has taken
    // programs with at most one reading more than lines, where the extra one may be a reading
    // still under way when the run ended.
    if (alive && k > 0)
      return {false,
              "Без эха за " + sRu + " с — строк после «start»: " + ks +
                  ". Программа не висит, но строк мало: печатайте строку на каждый замер — прогон ждёт пять строк, "
                  "первую в первые 3 с, дальше хотя бы раз в 2 с.",
              "Without an echo, " + enCount(k, "line", "lines") +
                  " after “start” in " + sEn + " s. The program does not hang, but that is too few: print a line for every "
                  "reading — the run waits for five lines, the first within 3 s, then one at least every 2 s."};
    // Only k == 0 is left for a live program at this point, so the message can say that nothing at
    // all is printed after a timeout.
    if (alive)
      return {false,
              "Без эха за " + sRu + " с — строк после «start»: " + ks +
                  ". Программа не висит — TRIG идёт и дальше, — но после таймаута ничего не печатает: выведите строку "
                  "и на замер без эха.",
              "Without an echo, " + enCount(k, "line", "lines") +
                  " after “start” in " + sEn + " s. The program does not hang — TRIG keeps coming — but prints nothing after "
                  "a timeout: print a line for a reading without an echo too."};
    // Not alive: stuck in a wait for ECHO (it hangs), or it stopped measuring on its own.
    const sandbox::Machine *m = r1->run.machine();
    // The source line at which the program stood when the run ended tells what it was doing. It
    // stays empty without a machine, or when the line number lies outside the text.
    const std::string src = m ? sourceLine(ctx.code, m->line) : std::string();
    // A copy in lower case serves the search, so that IDR, idr and ECHO are found alike, while src
    // keeps its spelling for the message. The cast to unsigned is needed because tolower() is
    // undefined for negative values, and the comments in a program may hold Cyrillic bytes.
    std::string low = src;
    for (char &c : low) c = char(std::tolower(static_cast<unsigned char>(c)));
    const bool halted = m && m->state == sandbox::VmState::halted;
    const bool spins = m && m->state == sandbox::VmState::ready;
    // A machine that is still ready to run, standing at a line that mentions idr or echo, is taken
    // to be in a wait for the pin. The starting program's "while (GPIOA->IDR & GPIO_IDR_IDR1);"
    // matches through "idr". A halted machine does not, whatever its last line says.
    const bool waitsEcho = spins && (low.find("idr") != std::string::npos || low.find("echo") != std::string::npos);
    // Three ways to be reported as hanging: no machine to ask, a wait for ECHO, or no line printed
    // while the program still runs at a place that has no source text. The other stalled programs
    // get a message that says where they stopped.
    if (!m || waitsEcho || (k == 0 && spins && src.empty()))
      return {false, "Без эха за " + sRu + " с — строк после «start»: " + ks + ". Программа висит.",
              "Without an echo, " + enCount(k, "line", "lines") + " after “start” in " + sEn + " s. The program hangs."};
    // The last TRIG in milliseconds, the moment up to which the program was measuring. Both
    // messages below quote it, and it is 0 if the bench could not be read.
    const int64_t lastTrig = sonar ? sonar->trigRiseT / sandbox::kTicksPerMs : 0;
    const std::string tt = num(lastTrig), ln = num(m->line), shown = capped(src);
    if (halted)
      return {false,
              "Без эха за " + sRu + " с — строк после «start»: " + ks + ". Программа не висит — она закончилась после TRIG на " +
                  tt + "-й мс (main вернулся), и замеров больше нет: после таймаута измерения должны идти дальше.",
              "Without an echo, " + enCount(k, "line", "lines") + " after “start” in " + sEn + " s. The program does not hang — "
              "it ended after the TRIG at " + tt + " ms (main returned), and there are no more readings: after a "
              "timeout the measuring has to go on."};
    // What remains is a program that still exists but measures no more, for instance one that
    // entered an empty loop of its own after the first timeout. Its line number and text are
    // shown, since the place differs from program to program.
    return {false,
            "Без эха за " + sRu + " с — строк после «start»: " + ks + ". Программа не висит в ожидании ECHO, но после TRIG на " +
                tt + "-й мс больше не меряет — она стоит в строке " + ln + " («" + shown +
                "»): после таймаута измерения должны идти дальше.",
            "Without an echo, " + enCount(k, "line", "lines") + " after “start” in " + sEn + " s. The program does not hang in "
            "a wait for ECHO, but after the TRIG at " + tt + " ms it measures no more — it stays at line " + ln + " (“" +
                shown + "”): after a timeout the measuring has to go on."};
  }
  // Every reading of that run timed out: no line of it may read as a distance.
  if (auto v = srDistAfterTimeout(r1->run.board(), "Без эха за " + sRu + " с — ", "Without an echo, ", sEn)) return *v;
  // A program that starts measuring late, or reads slowly, gets as long as its no-echo run for
  // a target it missed in the short run.
  const auto reads50 = [](const sandbox::Board &b) {
    // Asks for one line that reads exactly 50. The optional is tested before it is dereferenced,
    // because lines such as "timeout" hold no distance.
    for (const std::string &line : prSrLineList(b))
      if (auto cm = prSrCm(line); cm && *cm == 50) return true;
    return false;
  };
  // Starts with 600 ms, enough for a program at an ordinary pace, and repeats with the full ms
  // only if the reading was missed. A slow program is thus not failed for its pace, and a quick
  // one does not cost the longer run.
  auto r2 = l5Run(Stand::sonar, ctx.code, 600, srNear);
  if (r2->run.failed()) return r2->run.verdict();
  if (!reads50(r2->run.board())) {
    r2 = l5Run(Stand::sonar, ctx.code, ms, srNear);
    if (r2->run.failed()) return r2->run.verdict();
  }
  if (!reads50(r2->run.board()))
    return {false,
            "Без эха программа живёт, но цель на 50 см больше не меряется — в терминале нет «50 cm».",
            "The program survives without an echo, but a 50 cm target is no longer measured — no “50 cm” in the "
            "terminal."};
  // A target the statement does not quote, near the end of the range: a fall wait cut short misses it.
  // The run is as long as the 50 cm one, so a program that waits before its first reading still reads it.
  const auto readsFar = [](const std::vector<std::string> &lines) {
    // Allows 3 % here, 380 ± 11.4, so whole readings of 369…391 pass. The echo from 380 cm takes
    // about 22 130 µs, and dividing by 58 instead of 58.2 gives 381, which an exact comparison
    // would turn down. It takes the lines and not the board, because they are needed again for the
    // message.
    for (const std::string &line : lines)
      if (auto cm = prSrCm(line); cm && std::fabs(double(*cm) - kSrFarCm) <= 0.03 * kSrFarCm) return true;
    return false;
  };
  auto rf = l5Run(Stand::sonar, ctx.code, 600, srFar);
  if (rf->run.failed()) return rf->run.verdict();
  if (!readsFar(prSrLineList(rf->run.board()))) {
    rf = l5Run(Stand::sonar, ctx.code, ms, srFar);
    if (rf->run.failed()) return rf->run.verdict();
  }
  // Read after the possible second run, so that the message describes the run that was judged
  // last.
  const std::vector<std::string> far = prSrLineList(rf->run.board());
  if (!readsFar(far)) {
    // The last line stands for the run in the message, because it shows the program after it has
    // settled. back() on an empty list is not allowed, hence the guard, and an empty list gets
    // wording of its own.
    const std::string d = num(kSrFarCm), last = far.empty() ? std::string() : capped(far.back());
    const std::string gotRu = far.empty() ? "в терминале ни строки" : "в терминале «" + last + "»",
                      gotEn = far.empty() ? "the terminal shows no line" : "the terminal shows “" + last + "”";
    const std::string head = "Цель на 50 см меряется, но цель на " + d + " см — в пределах 4 м модуля — нет: " + gotRu,
                      headEn = "A 50 cm target is measured, but a target at " + d + " cm, within the module's 4 m, is not: " +
                               gotEn;
    // A distance that is wrong is no cut wait: the time is measured, only not to the end of the echo.
    if (!far.empty() && prSrCm(far.back()))
      return {false, head + ", а нужно около " + d + " см.", headEn + " instead of about " + d + " cm."};
    return {false, head + ". Эхо от 4 м длится ≈ 23,3 мс: таймаут спада не должен обрывать его раньше.",
            headEn + ". An echo from 4 m lasts ≈ 23.3 ms: the timeout on the fall must not cut it short."};
  }
  // With the module unplugged ECHO never rises: the wait for the rise needs its own timeout.
  const auto r3 = l5Run(Stand::sonar, ctx.code, ms, srUnplugged);
  if (r3->run.failed()) return r3->run.verdict();
  // The same threshold of five lines and the same run length as in the run without an echo, so a
  // program that got through that one at its own pace is not asked for more here. What differs is
  // the wait it depends on: with the module unplugged it is the rise that does not come.
  const int k3 = prSrLines(r3->run.board());
  if (k3 < 5)
    return {false,
            "Модуль отключён, ECHO так и не поднимается: за " + sRu + " с после «start» — " +
                ruCount(k3, "строка", "строки", "строк") + ". Ожидание подъёма ECHO тоже нужно ограничить таймаутом.",
            "With the module unplugged ECHO never rises: " + enCount(k3, "line", "lines") +
                " after “start” in " + sEn + " s. The wait for ECHO to rise needs a timeout too."};
  if (auto v = srDistAfterTimeout(r3->run.board(), "Модуль отключён, ECHO так и не поднимается: за " + sRu + " с — ",
                                  "With the module unplugged ECHO never rises: ", sEn))
    return *v;
  // Timeouts first, then the target comes within reach: the readings must come back, and follow
  // it as it moves 3 cm closer and then 9 cm away, judged from a second after each move. A
  // program judged at its slower pace gets stages half as long as its run, and the second.
  const int stageMs = kSrSettleMs + (ms == 1500 ? 600 : std::max(600, ms / 2 / 100 * 100));
  // At the usual pace a stage is 600 ms beyond the settling time. For a slower program it is half
  // of ms rounded down to a whole 100: 4500 gives 2250 and then 2200. The follow run has to get
  // the same stageMs that the windows below are cut with, or lines would be counted towards the
  // wrong position of the target.
  const auto r4 = srFollowRun(ctx.code, stageMs);
  if (r4->run.failed()) return r4->run.verdict();
  // The lines, "start" and blank ones left out, that completed in [fromMs, toMs).
  const auto linesIn = [&r4](int fromMs, int toMs) {
    // linesMs runs parallel to lines and tells when each line was complete. The window includes
    // its start and leaves out its end, so a line that falls on the border between two stages
    // belongs to the later one alone.
    std::vector<std::string> out;
    for (size_t j = 0; j < r4->lines.size(); ++j) {
      if (r4->linesMs[j] < fromMs || r4->linesMs[j] >= toMs) continue;
      const std::string &l = r4->lines[j];
      // Trims the line before comparing it, so " start" is left out just like "start". A blank
      // line has no first character and is skipped before substr() would be given npos.
      const size_t a = l.find_first_not_of(" \t"), z = l.find_last_not_of(" \t");
      if (a == std::string::npos) continue;
      const std::string t = l.substr(a, z - a + 1);
      if (t != "start") out.push_back(t);
    }
    return out;
  };
  const std::vector<std::string> near = linesIn(kSrNearAtMs, kSrNearAtMs + stageMs);
  // One reading of 50 anywhere in the first stage is enough. The target came into range only after
  // some timeouts, so this shows that a timeout leaves nothing behind that blocks the next
  // reading.
  if (std::none_of(near.begin(), near.end(), [](const std::string &l) { auto cm = prSrCm(l); return cm && *cm == 50; })) {
    const std::string at = num(kSrNearAtMs);
    return {false,
            "Без эха программа живёт и цель на 50 см меряет, но если цель подходит на 50 см после таймаутов (на " + at +
                "-й мс), «50 cm» так и не появляется: после таймаута следующий замер должен начинаться заново.",
            "The program survives without an echo and measures a 50 cm target, but when the target comes to 50 cm after "
            "timeouts (at " + at + " ms), “50 cm” never shows up: after a timeout the next reading has to start "
            "afresh."};
  }
  // Goes through the two moves, with was as the position before and want as the one after. Stage i
  // begins i · stageMs after the target first came into range.
  for (int i = 1; i < 3; ++i) {
    const double was = kSrFollowCm[i - 1], want = kSrFollowCm[i];
    const int atMs = kSrNearAtMs + i * stageMs;
    // The first line after a move may still be the reading before it, and a few more a filter's.
    const int end = atMs + stageMs + (i == 2 ? 1 : 0);
    std::vector<std::string> after = linesIn(atMs + kSrSettleMs, end);
    // If nothing was printed during the settling time, the first line after it may still hold a
    // reading taken before the move, so it is dropped. A program that did print in that time has
    // already got its old reading out, and all of its later lines count.
    if (!after.empty() && linesIn(atMs, atMs + kSrSettleMs).empty()) after.erase(after.begin());
    std::vector<int64_t> shown, wrong;
    for (const std::string &l : after)
      if (auto cm = prSrCm(l)) {
        shown.push_back(*cm);
        // Allows 1 cm either way, for rounding in the program. Lines without a distance, such as a
        // timeout, enter neither list.
        if (std::fabs(double(*cm) - want) > 1) wrong.push_back(*cm);
      }
    const std::string head = "Цель на " + n(0, true, was) + " см меряется, но когда она на " + num(atMs) +
                             "-й мс переходит на " + n(0, true, want) + " см, ",
                      headEn = "A target at " + n(0, false, was) + " cm is measured, but when it moves to " +
                               n(0, false, want) + " cm at " + num(atMs) + " ms, ";
    // No distance left to judge is a fault of its own and is tested first; otherwise an empty list
    // of wrong values would look like a pass.
    if (shown.empty())
      return {false,
              head + "за " + waitedTxt(stageMs, true) + " после этого в терминале нет ни одного расстояния, кроме "
                     "первой строки и строк первой секунды: после смены цели замеры должны идти дальше.",
              headEn + "in the " + waitedTxt(stageMs, false) + " after that the terminal has no distance but the first "
                       "line and those of the first second: the readings have to go on after the target moves."};
    // A single stale line is enough to fail: an average or a stored value that trails behind shows
    // the old distance after the settling time. At most three of the values are quoted.
    if (!wrong.empty()) {
      std::string list;
      for (size_t j = 0; j < wrong.size() && j < 3; ++j) list += (j ? ", " : "") + num(wrong[j]);
      return {false,
              head + "строки через секунду после этого показывают " + list +
                  " см — показания не следуют за целью: каждая строка должна быть свежим замером (допуск ±1 см).",
              headEn + "the lines from a second after that show " + list +
                  " cm — the readings do not follow the target: every line has to be a fresh reading (±1 cm)."};
    }
  }
  return {true, "Без эха — " + ruCount(k, "строка", "строки", "строк") + " за " + sRu + " с, цель на 50 см — «50 cm».",
          "Without an echo — " + enCount(k, "line", "lines") + " in " + sEn + " s, a 50 cm target reads “50 cm”."};
}

// ---- the table ----

struct Spec {
  // Filled by position in practicumLab5Tasks(), so the order of the members must not change
  // without the tables there. The pointers refer to string literals. The program is given as a
  // function and not as text, which is what allows it to be composed later.
  const char *id;
  Stand stand;
  const char *exRu, *exEn;
  const std::string &(*code)();
  const char *titleRu, *titleEn, *section;
};

// Turns one row of the table into a task and leaves the statement, the hints, the explanation, the
// check and any answer fields to the caller. An empty change means the stand in its default state;
// a task whose check sets up the bench has to pass the matching function here.
PracticumTask make(const Spec &s, L5Change change = {}) {
  PracticumTask t;
  t.id = s.id;
  t.stand = s.stand;
  t.titleRu = s.titleRu;
  t.titleEn = s.titleEn;
  t.section = s.section;
  // The program is composed when the example is first asked for, never while the table is built.
  t.ownExample = std::make_shared<OwnExample>([id = std::string(s.id), stand = s.stand, ru = std::string(s.exRu),
                                               en = std::string(s.exEn), code = s.code] {
    // The lambda works on its own copies, because s is a temporary in the caller and is gone long
    // before the example is asked for. Both calls of code() return the same string, so the two
    // program texts of the example start out equal.
    return sandbox::SandboxExample{id, stand, ru, en, code(), code()};
  });
  // The change is moved into the closure and kept there, so it can be applied again every time the
  // task is opened. That is what puts moved knobs back, as the message in movedKnob() promises.
  t.setup = [change = std::move(change)](PrCtx &c) { l5(c, change); };
  return t;
}

PrField field(const char *unitRu, const char *unitEn) { return {"Расстояние", "Distance", unitRu, unitEn, false}; }

}  // namespace

// Builds the fifteen tasks in display order: five for the strip, four for the LCD, three for the
// servo and three for the sonar. Each has a scope of its own, so a task that has been moved from
// cannot be used by mistake further down. The numbers in the texts are plain literals: a change to
// a starting program, a tolerance or a bench setting has to be carried into the statement, the
// hints and the explanation, in both languages.
std::vector<PracticumTask> practicumLab5Tasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t = make({"pr_ws_div", Stand::ledStrip, "Практикум: делитель SPI для WS2812B",
                            "Practicum: the SPI divider for WS2812B", wsDivCode, "WS2812B: подобрать делитель SPI",
                            "WS2812B: pick the SPI divider", "22г.5"});
    t.statementRu = "Программа кодирует бит ленты тремя битами SPI («1» — 110, «0» — 100) и шлёт кадр для восьми "
                    "сиреневых светодиодов (R = 60, B = 60), но лента тёмная. Подберите делитель SPI1 в spi_init(), "
                    "чтобы все восемь светодиодов приняли цвет. Проверка запускает программу и читает каналы.";
    t.statementEn = "The program encodes a strip bit as three SPI bits (\"1\" is 110, \"0\" is 100) and sends a frame "
                    "for eight lilac LEDs (R = 60, B = 60), but the strip is dark. Pick the SPI1 divider in spi_init() "
                    "so that all eight LEDs take the colour. The check runs the program and reads the channels.";
    // Hints are pairs of Russian and English, the first pointing at what to look at and the second
    // giving the solution with its numbers. The order matters, as the later one gives the answer
    // away.
    t.hints = {{"Посмотрите на ширину импульсов на панели: WS2812B считает «1» импульс длиннее 0,6 мкс, а сейчас "
                "даже «110» короче.",
                "Look at the pulse widths in the panel: a WS2812B takes a pulse longer than 0.6 µs as a \"1\", and "
                "now even \"110\" is shorter."},
               {"Бит SPI — 72 МГц / делитель; нужно около 0,4 мкс («100» — 0,44 мкс, «110» — 0,89 мкс): это /32, "
                "BR = 100 (SPI_CR1_BR_2).",
                "An SPI bit is 72 MHz / divider; about 0.4 µs is needed (\"100\" 0.44 µs, \"110\" 0.89 µs), which is "
                "/32, BR = 100 (SPI_CR1_BR_2)."}};
    // The last figures come from the same sum. At 64 MHz an SPI bit lasts 0.25 µs with /16 and 0.5
    // µs with /32, so 110 is high for 0.5 or 1.0 µs, both outside 0.65…0.95 µs. At 48 MHz with /16
    // the two pulses are 0.33 and 0.67 µs, and both fit their windows.
    t.explanationRu = "При /16 бит SPI длится 0,22 мкс, и «110» даёт импульс 0,44 мкс — короче порога 0,6 мкс, так что "
                      "светодиод читает одни нули. При /32 «0» — 0,44 мкс, «1» — 0,89 мкс, оба в окнах даташита "
                      "(0,4 и 0,8 мкс ± 0,15), целый бит — 1,33 мкс. При /64 даже «100» длится 0,89 мкс, все биты — "
                      "единицы, и лента горит полным белым (0,48 А). Делитель следует за частотой шины: на 48 МГц той "
                      "же схеме нужен /16, а на 64 МГц не подходит ни один.";
    t.explanationEn = "At /16 an SPI bit lasts 0.22 µs and \"110\" makes a 0.44 µs pulse, under the 0.6 µs threshold, "
                      "so the LED reads zeros. At /32 a \"0\" is 0.44 µs and a \"1\" 0.89 µs, both inside the datasheet "
                      "windows (0.4 and 0.8 µs ± 0.15), a whole bit 1.33 µs. At /64 even \"100\" lasts 0.89 µs, every "
                      "bit is a one and the strip goes full white (0.48 A). The divider follows the bus clock: at 48 MHz "
                      "the same scheme needs /16, at 64 MHz no divider fits.";
    t.check = checkWsDiv;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_ws_grb", Stand::ledStrip, "Практикум: порядок байтов WS2812B",
                            "Practicum: the WS2812B byte order", wsGrbCode, "WS2812B: зелёный на №3",
                            "WS2812B: green on #3", "22г.3"});
    t.statementRu = "Светодиод №3 (счёт с нуля) должен быть зелёным (0/80/0), №6 — красным (80/0/0), остальные — "
                    "тускло-синими (0/0/20). Сейчас №3 красный, а №6 зелёный. Исправьте led(), не трогая цвета в "
                    "main().";
    t.statementEn = "LED #3 (counting from zero) should be green (0/80/0), #6 red (80/0/0), the rest dim blue "
                    "(0/0/20). Right now #3 is red and #6 is green. Fix led() without touching the colours in main().";
    t.hints = {{"Синий верный, а красный и зелёный поменялись местами — значит, первые два байта светодиода идут не "
                "в том порядке.",
                "Blue is right while red and green are swapped, so the first two bytes of an LED go in the wrong "
                "order."},
               {"WS2812B принимает байты в порядке G, R, B — зелёный первым.",
                "WS2812B wants the bytes as G, R, B, green first."}};
    // The bytes 00 50 00 are hexadecimal, 0x50 being the 80 of the call, and prWsGrbWant has to
    // hold the same colours as the statement.
    t.explanationRu = "Микросхема кладёт первые 8 бит в зелёный, следующие — в красный, последние — в синий. led(0, 80, "
                      "0) в порядке R, G, B уходит как 00 50 00, и микросхема видит G = 0, R = 80 — красный. У SK6812 "
                      "RGBW тот же порядок и W четвёртым; другие партии бывают RGB или BRG, поэтому порядок проверяют "
                      "один раз красным, зелёным и синим светодиодом и прячут в одну функцию led().";
    t.explanationEn = "The chip puts the first 8 bits into green, the next into red, the last into blue. led(0, 80, 0) "
                      "in R, G, B order goes out as 00 50 00 and the chip sees G = 0, R = 80: red. SK6812 RGBW has the "
                      "same order with W fourth; other batches may be RGB or BRG, so the order is tried once with a red, "
                      "a green and a blue LED and hidden in one led() function.";
    t.check = checkWsGrb;
    v.push_back(std::move(t));
  }
  {
    // The half of the strip that is red is set by i < 4 in wsGapCode(), and the check's
    // prWsGapWant has to split the LEDs at the same place.
    PracticumTask t = make({"pr_ws_gap", Stand::ledStrip, "Практикум: кадр рвётся паузой",
                            "Practicum: a gap breaks the frame", wsGapCode, "WS2812B: пауза рвёт кадр",
                            "WS2812B: a gap breaks the frame", "22г.1"});
    t.statementRu = "Первые четыре светодиода должны быть красными (60/0/0), остальные четыре — синими (0/0/60). Горит "
                    "только первый, и он синий. Исправьте программу, чтобы все восемь получили свой цвет.";
    t.statementEn = "The first four LEDs should be red (60/0/0), the other four blue (0/0/60). Only the first one is "
                    "lit, and it is blue. Fix the program so that all eight get their colour.";
    t.hints = {{"Микросхема понимает, что кадр кончился, когда линия держится в нуле дольше времени сброса: она "
                "защёлкивает принятое, а следующие биты считает новым кадром.",
                "A chip knows the frame is over when the line stays low longer than the reset time: it latches what "
                "it got and treats the next bits as a new frame."},
               {"Сброс WS2812B — 50 мкс, а программа ждёт 60 после каждого светодиода: кадр должен уйти без пауз, "
                "уберите delay_us(60).",
                "The WS2812B reset is 50 µs and the program waits 60 after every LED: the frame must go out without "
                "gaps, remove delay_us(60)."}};
    t.explanationRu = "Каждая микросхема оставляет себе первые 24 бита кадра и передаёт остальное дальше; пауза в нуле "
                      "дольше 50 мкс — команда защёлкнуть. С задержкой 60 мкс кадр распадается на восемь кадров по 24 "
                      "бита, и все они достаются первой микросхеме — последний из них синий. Прерывание посреди "
                      "передачи без DMA рвёт кадр так же. Новые партии WS2812B берут сброс 280 мкс, поэтому длинная "
                      "защёлка (300 мкс) годится обеим, а пауза внутри кадра опасна уже с 50 мкс.";
    t.explanationEn = "Each chip keeps the first 24 bits of the frame and passes the rest on; a low gap longer than "
                      "50 µs is the latch command. With the 60 µs delay the frame breaks into eight frames of 24 bits, "
                      "all going to the first chip, the last of them blue. An interrupt in the middle of a transfer "
                      "without DMA makes the same break. Newer WS2812B batches use a 280 µs reset, so a long latch "
                      "(300 µs) suits both, while a gap inside a frame is dangerous from 50 µs on.";
    t.check = checkWsGap;
    v.push_back(std::move(t));
  }
  {
    // The one strip task with a change for the stand: rgbwStrip goes in as the second argument of
    // make(), next to the braces of the table row and not inside them.
    PracticumTask t = make({"pr_ws_rgbw", Stand::ledStrip, "Практикум: белый каналом W",
                            "Practicum: white on the W channel", wsRgbwCode, "SK6812 RGBW: белый каналом W",
                            "SK6812 RGBW: white on the W channel", "22г.3"},
                           rgbwStrip);
    t.statementRu = "Лента SK6812 RGBW (32 бита на светодиод: G, R, B, W). Программа делает белый смесью R = G = B = "
                    "100. Переведите белый на свой кристалл: у всех восьми R, G, B — 0, а W — 100. Проверка читает все "
                    "четыре канала каждого светодиода.";
    t.statementEn = "An SK6812 RGBW strip (32 bits per LED: G, R, B, W). The program makes white as a mix of R = G = "
                    "B = 100. Move the white to its own die: all eight with R, G, B at 0 and W at 100. The check reads "
                    "all four channels of every LED.";
    t.hints = {{"Четвёртый байт светодиода — канал W, и led4() уже шлёт его последним аргументом.",
                "The fourth byte of an LED is the W channel, which led4() already sends as its last argument."},
               {"led4(0, 0, 0, 100) — белый одним кристаллом, и ток падает втрое.",
                "led4(0, 0, 0, 100) is white from one die, and the current drops threefold."}};
    t.explanationRu = "Смесь R = G = B = 100 на восьми светодиодах берёт ≈ 0,19 А и даёт голубоватый белый с цветными "
                      "краями; кристалл W на том же уровне — ≈ 0,06 А и ровный тон (SK6812 бывают с тёплым, нейтральным "
                      "и холодным W). Кадр RGBW — 32 бита на светодиод, и три байта по-старому сдвигают каждый "
                      "следующий светодиод на байт. Порог «1» у SK6812 — 0,45 мкс, сброс — 80 мкс.";
    t.explanationEn = "The R = G = B = 100 mix draws ≈ 0.19 A for eight LEDs and gives a bluish white with coloured "
                      "edges; the W die at the same level takes ≈ 0.06 A with an even tone (SK6812 comes with warm, "
                      "neutral and cold W). An RGBW frame is 32 bits per LED, and three bytes sent the old way shift "
                      "each next LED by a byte. The SK6812 \"1\" threshold is 0.45 µs, its reset 80 µs.";
    t.check = checkWsRgbw;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_ws_current", Stand::ledStrip, "Практикум: ограничить ток ленты",
                            "Practicum: limit the strip current", wsCurrentCode, "WS2812B: ток ленты ≤ 0,3 А",
                            "WS2812B: strip current ≤ 0.3 A", "22г.10"});
    t.statementRu = "Восемь светодиодов горят полным белым, а блок питания держит 0,3 А. Подберите BRIGHT так, чтобы "
                    "ток ленты был не больше 0,30 А, но не меньше 0,25 А, а белый остался белым (R = G = B). Проверка "
                    "считает ток модели (20 мА на канал при 255).";
    t.statementEn = "Eight LEDs are full white while the supply holds 0.3 A. Pick BRIGHT so that the strip current is "
                    "at most 0.30 A, yet at least 0.25 A, and white stays white (R = G = B). The check uses the model "
                    "current (20 mA per channel at 255).";
    // The bound on the channels comes from 255 × 0.625 = 159.4, cut to 159 because channels are
    // whole numbers. The integer division in led_dim() does the same: 255 × 160 / 256 = 159.
    t.hints = {{"Сейчас ток — 8 светодиодов × 3 канала × 20 мА = 0,48 А; во сколько раз его нужно уменьшить?",
                "The current now is 8 LEDs × 3 channels × 20 mA = 0.48 A; by what factor must it drop?"},
               {"0,3 / 0,48 = 0,625: каналы не больше 159, BRIGHT = 0,625 × 256 = 160.",
                "0.3 / 0.48 = 0.625, so channels at most 159 and BRIGHT = 0.625 × 256 = 160."}};
    t.explanationRu = "Ток считается по сумме каналов, 20 мА на канал при 255; полный белый — 0,48 А на восемь "
                      "светодиодов. BRIGHT = 160 даёт каналы 159 и 0,299 А, BRIGHT = 161 — уже 160 и 0,301 А. Один "
                      "множитель на все каналы сохраняет оттенок, а ограничитель ставят последним, после гаммы и общей "
                      "яркости, иначе он считает не те числа, что уходят в ленту. На 300 светодиодах белый просит 18 А, "
                      "и без такого предохранителя блок питания уходит в защиту.";
    t.explanationEn = "The current is counted from the sum of the channels, 20 mA per channel at 255; full white is "
                      "0.48 A for eight LEDs. BRIGHT = 160 gives channels of 159 and 0.299 A, BRIGHT = 161 already 160 "
                      "and 0.301 A. One factor for all channels keeps the hue, and the limiter comes last, after gamma "
                      "and overall brightness, or it counts other numbers than those sent to the strip. On 300 LEDs "
                      "white asks for 18 A, and without such a fuse the supply trips.";
    t.check = checkWsCurrent;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_lcd_init", Stand::lcd1602, "Практикум: инициализация LCD1602",
                            "Practicum: the LCD1602 init", lcdInitCode, "LCD1602: экран не включается",
                            "LCD1602: the screen stays off", "8.9"});
    t.statementRu = "После включения экран пуст: нет ни «Hello, STM32!», ни «HD44780 4-bit». Исправьте инициализацию, "
                    "чтобы появились обе строки и не потерялся ни один полубайт.";
    t.statementEn = "After power-up the screen is empty: neither \"Hello, STM32!\" nor \"HD44780 4-bit\". Fix the init "
                    "so that both lines show up and not a single nibble gets lost.";
    t.hints = {{"Панель стенда считает потерянные полубайты: теряются они в начале или позже?",
                "The bench panel counts lost nibbles: are they lost at the start or later?"},
               {"HD44780 готов через 15 мс после включения (40 мс с запасом), а lcd_init() начинает сразу.",
                "The HD44780 is ready 15 ms after power-up (40 ms with a margin), while lcd_init() starts right "
                "away."}};
    t.explanationRu = "Первые 15 мс после включения контроллер занят своим сбросом и не слышит строб E, поэтому вся "
                      "инициализация и текст уходят в никуда, и экран остаётся выключенным. delay_ms(40) — запас на "
                      "медленно растущее питание (при 3 В контроллеру нужно до 40 мс). Пауза 5 мс не помогает: команды "
                      "приходят на 10-й миллисекунде и тоже теряются. На настоящей плате ошибка плавает: после прошивки "
                      "по SWD питание давно установилось.";
    t.explanationEn = "For the first 15 ms after power-up the controller is busy with its own reset and does not hear "
                      "the E strobe, so the whole init and the text go nowhere and the display stays off. delay_ms(40) "
                      "is a margin for a slowly rising supply (at 3 V the controller needs up to 40 ms). A 5 ms pause "
                      "does not help: the commands arrive at 10 ms and are lost too. On a real board the fault floats, "
                      "since after flashing over SWD the supply has long been up.";
    t.check = checkLcdInit;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_lcd_pos", Stand::lcd1602, "Практикум: адрес DDRAM второй строки",
                            "Practicum: the DDRAM address of line 2", lcdPosCode, "LCD1602: вторая строка, позиция 3",
                            "LCD1602: line 2, position 3", "8.2"});
    t.statementRu = "Выведите «OK 42» во второй строке экрана с позиции 3 (позиции считаются с нуля), первая строка "
                    "«Hello, STM32!» должна остаться. В программе нет lcd_goto(): задайте адрес командой lcd_cmd().";
    t.statementEn = "Print \"OK 42\" in line 2 of the screen from position 3 (positions count from zero) — keep line 1 "
                    "\"Hello, STM32!\". The program has no lcd_goto(): set the address with lcd_cmd().";
    t.hints = {{"Команда адреса DDRAM — 0x80 | адрес; строка 1 начинается с 0x00, строка 2 — не с 0x10 и не с 0x14.",
                "The DDRAM address command is 0x80 | address; line 1 starts at 0x00, line 2 neither at 0x10 nor at "
                "0x14."},
               {"Строка 2 начинается с 0x40, позиция 3 — 0x43, а команда — 0x80 | 0x43 = 0xC3.",
                "Line 2 starts at 0x40, position 3 is 0x43, and the command is 0x80 | 0x43 = 0xC3."}};
    t.explanationRu = "В DDRAM по 40 ячеек на строку: строка 1 — 0x00…0x27, строка 2 — 0x40…0x67, из них экран 16×2 "
                      "показывает первые 16. Адрес задаёт команда 0x80 | адрес, для второй строки с позиции 3 — 0xC3. "
                      "Без старшего бита 0x43 — другая команда («адрес CGRAM 3»): текст уходит в свои символы и на "
                      "экране не виден. На LCD2004 строки 3 и 4 продолжают строки 1 и 2 с адресов 0x14 и 0x54.";
    t.explanationEn = "DDRAM has 40 cells per line, line 1 at 0x00…0x27 and line 2 at 0x40…0x67, of which a 16×2 "
                      "screen shows the first 16. The address is set by the command 0x80 | address, 0xC3 for line 2 "
                      "from position 3. Without the top bit, 0x43 is another command (\"CGRAM address 3\"): the text "
                      "goes into the custom glyphs and nothing shows. On an LCD2004 lines 3 and 4 continue lines 1 and 2 "
                      "at 0x14 and 0x54.";
    t.check = checkLcdPos;
    v.push_back(std::move(t));
  }
  {
    // The glyph rows are quoted neither here nor in the hints; they live in lcdCgramCode() and in
    // kDegreeGlyph, and the "position 6" of the statement is the cell right after the six
    // characters "T = 23".
    PracticumTask t = make({"pr_lcd_cgram", Stand::lcd1602, "Практикум: знак градуса в CGRAM",
                            "Practicum: a degree sign in CGRAM", lcdCgramCode, "LCD1602: свой знак градуса",
                            "LCD1602: a custom degree sign", "8.2"});
    t.statementRu = "Рисунок градуса лежит в deg[] — восемь строк по 5 точек. Он должен стать символом с кодом 0, а на "
                    "экране — «T = 23°C». Сейчас между «23» и «C» пусто. Исправьте программу; проверка читает CGRAM "
                    "контроллера и символ в позиции 6.";
    t.statementEn = "The degree glyph is in deg[], eight rows of 5 dots. It must become the character with code 0, and "
                    "the screen must read \"T = 23°C\". Right now there is a blank between \"23\" and \"C\". Fix the "
                    "program; the check reads the controller CGRAM and the character at position 6.";
    t.hints = {{"Данные идут по текущему адресу, а после очистки это адрес DDRAM 0: куда сейчас попадают восемь байт "
                "deg[]?",
                "Data go to the current address, which after a clear is DDRAM address 0: where do the eight bytes of "
                "deg[] go now?"},
               {"Перед рисунком нужна команда адреса CGRAM 0x40 + 8·код, для кода 0 — lcd_cmd(0x40); lcd_goto() потом "
                "вернёт адрес в DDRAM.",
                "Before the glyph comes the CGRAM address command 0x40 + 8·code, for code 0 lcd_cmd(0x40); lcd_goto() "
                "brings the address back to DDRAM."}};
    t.explanationRu = "У HD44780 восемь своих символов, коды 0…7, по 8 байт в CGRAM с адреса 0x40 + 8·код. Без команды "
                      "0x40 байты рисунка попадают в DDRAM, на экран, где их затирает текст, и символ 0 остаётся пустым; "
                      "0x48 — это уже символ 1. В ПЗУ A00 знак градуса и так есть (код 0xDF), но русские буквы, значки "
                      "батареи и столбики рисуют так же — не больше восьми одновременно.";
    t.explanationEn = "The HD44780 has eight custom characters, codes 0…7, of 8 bytes each in CGRAM at 0x40 + 8·code. "
                      "Without the 0x40 command the glyph bytes land in DDRAM, on the screen, where the text overwrites "
                      "them, and character 0 stays empty; 0x48 is character 1. ROM A00 has a degree sign anyway (code "
                      "0xDF), but Russian letters, battery icons and bar graphs are drawn the same way, no more than "
                      "eight at a time.";
    t.check = checkLcdCgram;
    v.push_back(std::move(t));
  }
  {
    // The advice c <= 0x03 in the hint covers 0x01 and 0x02 and also 0x03, which the controller
    // decodes as home too, since the lowest bit of that command is ignored.
    PracticumTask t = make({"pr_lcd_clear", Stand::lcd1602, "Практикум: пауза после clear",
                            "Practicum: the pause after clear", lcdClearCode, "LCD1602: потери после clear",
                            "LCD1602: losses after clear", "8.9"});
    t.statementRu = "Каждые 200 мс программа очищает экран и пишет «Count:» и цифру во второй строке — а на экране "
                    "мусор, и панель считает потерянные полубайты. Исправьте, чтобы потерь не было и в первой строке "
                    "было «Count:».";
    t.statementEn = "Every 200 ms the program clears the screen and writes \"Count:\" and a digit in line 2 — yet the "
                    "screen shows garbage and the panel counts lost nibbles. Fix it so that nothing is lost and line 1 "
                    "reads \"Count:\".";
    t.hints = {{"lcd_byte() ждёт 50 мкс после каждого байта — большинству команд (37 мкс) этого хватает; а сколько "
                "длится очистка?",
                "lcd_byte() waits 50 µs after every byte, enough for most commands (37 µs); how long does a clear "
                "take?"},
               {"Очистка (0x01) и возврат домой (0x02) идут 1,52 мс; в lcd_cmd(): if (c <= 0x03) delay_ms(2);",
                "Clear (0x01) and home (0x02) take 1.52 ms; in lcd_cmd(): if (c <= 0x03) delay_ms(2);"}};
    t.explanationRu = "Очистка и возврат домой — единственные медленные команды HD44780: 1,52 мс против 37 мкс у "
                      "остальных. Полубайт, пришедший раньше, не слышен, и следующие байты собираются из чужих половин: "
                      "«Count:» превращается в мусор, а иногда вместо буквы выходит команда, гасящая экран. 500 мкс "
                      "мало, 2 мс — с запасом. Вместо паузы можно читать флаг BUSY (нужен вывод RW) или вовсе не "
                      "очищать экран, а перерисовывать только цифры.";
    t.explanationEn = "Clear and home are the only slow HD44780 commands, 1.52 ms against 37 µs for the rest. A nibble "
                      "that comes earlier is not heard and the following bytes are built from the wrong halves, so "
                      "\"Count:\" turns into garbage and sometimes a command instead of a letter blanks the screen. "
                      "500 µs is too little, 2 ms is a margin. Instead of a pause the BUSY flag can be read (the RW pin "
                      "is needed), or the screen is not cleared at all and only the digits are redrawn.";
    t.check = checkLcdClear;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_sv_45", Stand::servo, "Практикум: сервопривод на 45°", "Practicum: a servo at 45°",
                            sv45Code, "Сервопривод: 45°", "Servo: 45°", "13.5"});
    t.statementRu = "Стандартный сервопривод: импульс 1…2 мс — это 0…180°, TIM1 считает микросекунды. Поставьте вал "
                    "на 45° (±2°) и держите его там. Проверка читает угол вала, когда он остановится, и следит, что он там "
                    "и остаётся.";
    t.statementEn = "A standard servo: a 1…2 ms pulse is 0…180°, TIM1 counts microseconds. Put the shaft at 45° (±2°) "
                    "and hold it there. The check reads the shaft angle once the shaft has stopped and watches that it "
                    "stays there.";
    t.hints = {{"Угол линейно зависит от ширины импульса: 1000 мкс — 0°, 2000 мкс — 180°, 5,6 мкс на градус.",
                "The angle is linear in the pulse width: 1000 µs is 0°, 2000 µs is 180°, 5.6 µs per degree."},
               {"45° — четверть хода: 1000 + 1000 · 45 / 180 = 1250 мкс, CCR1 = 1250.",
                "45° is a quarter of the travel: 1000 + 1000 · 45 / 180 = 1250 µs, CCR1 = 1250."}};
    // The 75 ms follow from the given speed: 45° at 60° per 100 ms. This is far below the 800 ms
    // that svAtRun() lets pass at least, so the shaft has come to rest when its angle is read.
    t.explanationRu = "Импульс 1250 мкс при PSC = 71 (отсчёт 1 мкс) — это CCR1 = 1250 и 45°. Формула широкого привода "
                      "500 + 2000 · 45 / 180 даёт 1000 мкс — на стандартном это 0°. Поворот с 90° на 45° занимает "
                      "≈ 75 мс (60° за 0,1 с), а период 20 мс задаёт только частоту обновления, не угол. Настоящие "
                      "приводы разбросаны на ±5…10°, поэтому крайние точки калибруют на месте.";
    t.explanationEn = "A 1250 µs pulse at PSC = 71 (1 µs counts) means CCR1 = 1250 and 45°. The wide-servo formula "
                      "500 + 2000 · 45 / 180 gives 1000 µs, which is 0° on a standard servo. Turning from 90° to 45° "
                      "takes ≈ 75 ms (60° in 0.1 s), while the 20 ms period only sets the refresh rate, not the angle. "
                      "Real servos scatter by ±5…10°, so the end points are calibrated in place.";
    t.check = checkSv45;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_sv_period", Stand::servo, "Практикум: период ШИМ привода",
                            "Practicum: the servo PWM period", svPeriodCode, "Сервопривод: дрожит вместо 90°",
                            "Servo: jitter instead of 90°", "13.2"});
    t.statementRu = "Импульс 1,5 мс, а вал не держит 90° — дрожит, и привод гудит. Исправьте настройку таймера, чтобы "
                    "привод держал 90° (±2°) без дрожания.";
    t.statementEn = "A 1.5 ms pulse, yet the shaft does not hold 90° — it jitters and the servo hums. Fix the timer "
                    "setup so that the servo holds 90° (±2°) without jitter.";
    t.hints = {{"Ширина импульса верная; посмотрите на период ШИМ на панели: как часто приходит импульс?",
                "The pulse width is right; look at the PWM period in the panel: how often does a pulse come?"},
               {"Отсчёт таймера — 1 мкс, период — ARR + 1 мкс; приводу нужен импульс каждые 20 мс: ARR = 19 999.",
                "A timer count is 1 µs and the period is ARR + 1 µs; the servo wants a pulse every 20 ms: ARR = "
                "19 999."}};
    // The 75 % is 1500 µs out of 2000 µs. The 10…30 ms quoted here are the bounds that svAtRun()
    // and checkSvPeriod() test, and they have to stay the same in all three places.
    t.explanationRu = "ARR = 1999 при отсчёте 1 мкс даёт период 2 мс (500 Гц): импульс 1,5 мс занимает 75 % периода, "
                      "и электроника привода не успевает обработать один импульс до следующего — вал дрожит и греется. "
                      "ARR = 19 999 даёт 20 мс (50 Гц), большинство приводов терпит 10…30 мс. Период 50 мс (ARR = "
                      "49 999) — другой край: привод засыпает между импульсами и тоже не держит угол. Цифровые приводы "
                      "принимают и 300 Гц, но только когда это сказано в их даташите.";
    t.explanationEn = "ARR = 1999 with 1 µs counts gives a 2 ms period (500 Hz): the 1.5 ms pulse fills 75 % of it and "
                      "the servo electronics cannot finish one pulse before the next, so the shaft jitters and heats. "
                      "ARR = 19 999 gives 20 ms (50 Hz); most servos tolerate 10…30 ms. A 50 ms period (ARR = 49 999) is "
                      "the other edge: the servo falls asleep between pulses and does not hold the angle either. Digital "
                      "servos accept 300 Hz too, but only when their datasheet says so.";
    t.check = checkSvPeriod;
    v.push_back(std::move(t));
  }
  {
    // On the standard scale of 180° per 1000 µs, the 500 µs in the program asks for −90° and the
    // 2500 µs for 270°, both 90° beyond the travel, while the middle step of 1500 µs is right.
    PracticumTask t = make({"pr_sv_range", Stand::servo, "Практикум: ход стандартного привода",
                            "Practicum: the travel of a standard servo", svRangeCode, "Сервопривод: не загонять в упор",
                            "Servo: keep it off the stop", "13.5"});
    t.statementRu = "Программа водит стандартный привод 0° → 90° → 180°, но на краях он гудит, греется и берёт ток "
                    "упора. Исправьте импульсы, чтобы вал доходил до 0° и 180° (±2°) и ни разу не упирался.";
    t.statementEn = "The program drives a standard servo 0° → 90° → 180°, but at the ends it hums, heats up and draws "
                    "stall current. Fix the pulses so that the shaft reaches 0° and 180° (±2°) and never hits the stop.";
    t.hints = {{"Посмотрите на ток на панели на краях: 0,65 А — это упор. Какой диапазон импульсов у стандартного "
                "привода?",
                "Look at the current in the panel at the ends: 0.65 A means the stop. What pulse range does a "
                "standard servo have?"},
               {"500…2500 мкс — диапазон широкого привода; у стандартного 0° — 1000 мкс, 180° — 2000 мкс.",
                "500…2500 µs is the range of a wide servo; on a standard one 0° is 1000 µs and 180° is 2000 µs."}};
    t.explanationRu = "Импульс за пределами хода просит угол, которого у привода нет: вал упирается в механический "
                      "упор, мотор берёт ток остановки (≈ 0,65 А против 0,01 А в покое) и греется, а пластиковые "
                      "шестерни изнашиваются за часы. Диапазон зависит от модели: стандартный 1…2 мс, широкий "
                      "0,5…2,5 мс, у многих свой 0,6…2,4. Поэтому крайние импульсы держат в именованных константах и "
                      "подбирают на месте, медленно подходя к краю, пока не начнёт расти ток.";
    t.explanationEn = "A pulse beyond the travel asks for an angle the servo does not have: the shaft hits the "
                      "mechanical stop, the motor draws stall current (≈ 0.65 A against 0.01 A at rest) and heats, and "
                      "plastic gears wear out within hours. The range depends on the model: standard 1…2 ms, wide "
                      "0.5…2.5 ms, many their own 0.6…2.4. So the end pulses are held in named constants and tried in "
                      "place, approaching slowly until the current starts to grow.";
    t.check = checkSvRange;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_sr_dist", Stand::sonar, "Практикум: эхо в сантиметры",
                            "Practicum: the echo in centimetres", srDistCode, "HC-SR04: расстояние по эху",
                            "HC-SR04: distance from the echo", "100.2"},
                           srDist);
    // One field, which checkSrDist() reads as v[0]. The unit has to match the one the check
    // compares in, centimetres here and millimetres in the frost task.
    t.fields = {field("см", "cm")};
    t.statementRu = "Программа печатает в терминал длительность импульса ECHO в микросекундах. Запустите её и "
                    "переведите эхо в расстояние до цели при 20 °C (ручки стенда не трогайте). Допуск ±1 см.";
    t.statementEn = "The program prints the ECHO pulse length in microseconds to the terminal. Run it and turn the echo "
                    "into the distance to the target at 20 °C (leave the bench knobs alone). Tolerance ±1 cm.";
    t.hints = {{"Эхо — время туда и обратно: d = t · v / 2, скорость звука при 20 °C — 343,4 м/с.",
                "The echo is the time there and back: d = t · v / 2, the speed of sound at 20 °C is 343.4 m/s."},
               {"Короче: сантиметр — это ≈ 58 мкс эха, 7979 мкс / 58,2 ≈ …",
                "Shorter: a centimetre is ≈ 58 µs of echo, 7979 µs / 58.2 ≈ …"}};
    t.explanationRu = "Звук проходит путь дважды, d = t · v / 2; при 20 °C v = 343,4 м/с, и сантиметр занимает "
                      "2 / 343,4 м/с ≈ 58,2 мкс эха — отсюда «делить на 58». Цель на 137 см даёт ≈ 7979 мкс, а без "
                      "деления пополам вышло бы 274 см. Опрос по счётчику тактов различает доли микросекунды, а сам "
                      "HC-SR04 точен примерно до 3 мм: мешают неровный фронт ECHO и температура.";
    t.explanationEn = "Sound travels the path twice, d = t · v / 2; at 20 °C v = 343.4 m/s, so a centimetre takes "
                      "2 / 343.4 m/s ≈ 58.2 µs of echo, hence \"divide by 58\". A target at 137 cm gives ≈ 7979 µs, and "
                      "without the halving it would read 274 cm. Polling on the cycle counter resolves fractions of a "
                      "microsecond, while the HC-SR04 itself is good to about 3 mm, limited by its unsteady ECHO edge "
                      "and the temperature.";
    t.check = checkSrDist;
    v.push_back(std::move(t));
  }
  {
    // srHang goes both to the stand the student sees and to the no-echo runs of checkSrTimeout(),
    // so what hangs on the screen is what the check tries first.
    PracticumTask t = make({"pr_sr_timeout", Stand::sonar, "Практикум: таймаут ожидания эха",
                            "Practicum: an echo wait timeout", srTimeoutCode, "HC-SR04: программа не должна виснуть",
                            "HC-SR04: the program must not hang", "100.7"},
                           srHang);
    t.statementRu = "Цель дальше 4 м, а модуль — клон: без эха он держит ECHO в единице. Программа печатает «start» и "
                    "виснет. Добавьте таймауты в ожидания ECHO, чтобы программа продолжала мерить (печатая строку на "
                    "каждый замер), а цель на 50 см по-прежнему давала «50 cm».";
    t.statementEn = "The target is beyond 4 m, and the module is a clone: without an echo it holds ECHO high. The "
                    "program prints \"start\" and hangs. Add timeouts to the ECHO waits so that the program carries on "
                    "measuring (printing a line for each), while a target at 50 cm still gives \"50 cm\".";
    t.hints = {{"Где именно висит программа — в ожидании фронта или спада? Клон без эха поднимает ECHO и больше не "
                "опускает.",
                "Where exactly does the program hang, waiting for the rise or the fall? A clone without an echo "
                "raises ECHO and never drops it."},
               {"Ограничьте каждый while по DWT->CYCCNT: 2 мс на фронт и 25 мс на спад (дальше 4 м эха нет), а после "
                "таймаута печатайте «timeout».",
                "Bound every while on DWT->CYCCNT, 2 ms for the rise and 25 ms for the fall (there is no echo beyond "
                "4 m), and print \"timeout\" after a timeout."}};
    // The 25 ms leaves room for the checks: the echo from kSrFarCm lasts about 22.1 ms and that
    // from 4 m about 23.3 ms. A timeout on the fall shorter than 22.1 ms gets past the 50 cm stage
    // and fails at 380 cm.
    t.explanationRu = "Ожидание внешнего сигнала без таймаута — вечный цикл, который держится, лишь пока датчик ведёт "
                      "себя как в даташите. Настоящий HC-SR04 без эха сам опускает ECHO через ≈ 38 мс, клон держит его "
                      "до выключения питания, и голый while виснет навсегда. Таймаут нужен обоим ожиданиям, спаду — "
                      "больше всего: 25 мс покрывают 4 м (≈ 23,3 мс эха) и не ждут впустую. В устройстве после "
                      "нескольких таймаутов подряд модулю передёргивают питание.";
    t.explanationEn = "Waiting for an outside signal without a timeout is an endless loop that holds only while the "
                      "sensor behaves as in the datasheet. A genuine HC-SR04 without an echo drops ECHO by itself after "
                      "≈ 38 ms, a clone holds it until the power goes, and a bare while hangs for good. Both waits need "
                      "a timeout, the fall most: 25 ms covers 4 m (≈ 23.3 ms of echo) and does not wait for nothing. In "
                      "a device, after several timeouts in a row, the module gets a power cycle.";
    t.check = checkSrTimeout;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t = make({"pr_sr_temp", Stand::sonar, "Практикум: поправка на мороз",
                            "Practicum: a frost correction", srTempCode, "HC-SR04: поправка на −10 °C",
                            "HC-SR04: a −10 °C correction", "100.4"},
                           srCold);
    // Millimetres, as printed by the program, so that the reading can be carried over and scaled
    // without changing units. checkSrTemp() still recognises an answer in centimetres or metres.
    t.fields = {field("мм", "mm")};
    t.statementRu = "Программа считает расстояние по скорости звука при 20 °C, а на улице −10 °C. Запустите её, "
                    "возьмите показание из терминала и введите настоящее расстояние до цели в миллиметрах (±5 мм).";
    t.statementEn = "The program computes the distance with the speed of sound at 20 °C, but it is −10 °C outside. Run "
                    "it, take the reading from the terminal and enter the real distance to the target in millimetres "
                    "(±5 mm).";
    t.hints = {{"Скорость звука v = 331,3 + 0,606·T м/с: 343,4 при 20 °C и 325,2 при −10 °C; эхо то же, меняется "
                "только v.",
                "The speed of sound is v = 331.3 + 0.606·T m/s, 343.4 at 20 °C and 325.2 at −10 °C; the echo is the "
                "same, only v changes."},
               {"Расстояние пропорционально v: d = показание · 325,2 / 343,4; на морозе программа завышает на ≈ 5,6 %.",
                "The distance is proportional to v, d = reading · 325.2 / 343.4; in the frost the program reads "
                "≈ 5.6 % high."}};
    t.explanationRu = "При −10 °C звук идёт со скоростью 331,3 − 6,06 = 325,2 м/с, и цель на 850 мм возвращает эхо "
                      "≈ 5227 мкс. Программа умножает его на 343,4 м/с и показывает ≈ 897 мм — на 5,6 % больше. Ошибка "
                      "пропорциональна расстоянию: 17 см на 3 м. Лекарство — термометр рядом с модулем и скорость "
                      "звука по формуле в той же функции, что считает миллиметры.";
    t.explanationEn = "At −10 °C sound travels at 331.3 − 6.06 = 325.2 m/s, and a target at 850 mm returns an echo of "
                      "≈ 5227 µs. The program multiplies it by 343.4 m/s and shows ≈ 897 mm, 5.6 % high. The error is "
                      "proportional to the distance, 17 cm at 3 m. The cure is a thermometer next to the module and the "
                      "speed of sound from the formula in the same function that computes millimetres.";
    t.check = checkSrTemp;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
