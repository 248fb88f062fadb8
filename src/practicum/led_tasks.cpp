/*
 * Runs a learner's LED program on a simulated board and judges it by what the LEDs did. ledRun
 * plays the button, samples both LEDs at every step callback and memoises the result under a key
 * made of the run's settings and the program text. checkPullup counts lit samples in time windows
 * around two presses; check2Hz lets the run go on until the toggles span enough time, then
 * measures rate, duty and whether the blinking lasts. ledTasks ties each check to its bilingual
 * statement, hints and explanation.
 */
#include "practicum/led_tasks.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/numtext.h"
#include "board/pin_capture.h"
#include "practicum/memo.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"

namespace practicum {

std::shared_ptr<const LedRun> ledRun(const std::string &code, int ms, int pressAt, int stepMs, int releaseAt) {
  // An againAt of -1 matches no sample time, so there is no second press, and the empty function
  // means no early end.
  return ledRun(code, ms, pressAt, stepMs, releaseAt, -1, {});
}

std::shared_ptr<const LedRun> ledRun(const std::string &code, int ms, int pressAt, int stepMs, int releaseAt,
                                     int againAt, const std::string &doneKey,
                                     std::function<bool(const LedRun &)> done, bool edges) {
  // Whatever shapes the run has to be in the key, or cached would hand back a run made with other
  // settings. The prefixes are added only when their option is used. A function can't be compared,
  // so doneKey stands for done, and two different conditions need two different names.
  std::string key = runKey({"led", base::itos(ms), base::itos(stepMs), base::itos(pressAt), base::itos(releaseAt)}, code);
  if (againAt >= 0) key = "again " + base::itos(againAt) + " " + key;
  if (done) key = "until " + doneKey + " " + key;
  if (edges) key = "edges " + key;
  return cached<LedRun>(key, [&] {
    LedRun r;
    RunOpts o;
    o.stepMs = stepMs;
    o.atMs = pressAt;
    o.at = [](sandbox::Board &b) { b.button = true; };
    // The callbacks below hold references to r, m and done, so they are good only while this
    // lambda runs.
    sandbox::Machine *m = nullptr;
    o.onStart = [&m, edges](sandbox::Board &b, sandbox::Machine &mm) {
      m = &mm;
      if (edges) b.enableCapture();
    };
    o.onStep = [&r, &m, releaseAt, againAt](sandbox::Board &b) {
      // Whole milliseconds, rounded down. The button times are compared for equality, so they have
      // to fall on a step: with 10 ms steps 600 and 900 are met, while 605 would be passed over.
      const int64_t t = b.time / sandbox::kTicksPerMs;
      r.pa8.emplace_back(t, b.ledPa8());
      r.pc13.emplace_back(t, b.ledPc13());
      // The LEDs were sampled above, before the button moves, so the sample at 600 ms still shows
      // the pressed state. One flip serves both events: the release needs a pressed button and the
      // second press a released one.
      if ((t == releaseAt && b.button) || (t == againAt && !b.button)) {
        b.button = !b.button;
        if (m) m->poke();  // an interrupt on the change is seen at once, as the press's is
      }
    };
    // The condition sees the samples gathered so far, not the board.
    if (done) o.done = [&r, &done](sandbox::Board &) { return done(r); };
    r.run = prRun(Stand::leds, code, ms, o);
    if (edges && r.run.state && !r.run.failed())
      if (const auto &cap = r.run.board().capture) {
        // Logs are indexed by port times 16 plus pin, so port C (2) and pin 13 give 45. The times
        // are in ticks, unlike the samples' milliseconds.
        const sandbox::EdgeLog &log = cap->logs[2 * 16 + 13];
        r.pc13Edges.assign(log.times.begin(), log.times.end());
      }
    return r;
  });
}

namespace {

// The sample indexes of the toggles in the direction of the first one.
std::vector<size_t> likeToggles(const Samples &s) {
  // A sample whose level differs from the one before it is a toggle, and every second toggle goes
  // the same way. Toggles at 250, 500, 750, 1000 and 1250 ms leave 250, 750 and 1250. Fewer than
  // three toggles hold no whole period and give an empty list, so a list that isn't empty has at
  // least two entries and the callers can divide by its size less one.
  std::vector<size_t> all;
  for (size_t i = 1; i < s.size(); ++i)
    if (s[i].second != s[i - 1].second) all.push_back(i);
  if (all.size() < 3) return {};
  std::vector<size_t> like;
  for (size_t k = 0; k < all.size(); k += 2) like.push_back(all[k]);
  return like;
}

}  // namespace

// Averages over whole periods, so an uneven duty doesn't shift the rate: like toggles at 250, 750
// and 1250 ms give (1250 - 250) / 2 = 500 ms, that is 2 Hz.
std::optional<double> prBlinkHz(const Samples &s) {
  const std::vector<size_t> like = likeToggles(s);
  if (like.empty()) return std::nullopt;
  const double period =
      static_cast<double>(s[like.back()].first - s[like.front()].first) / static_cast<double>(like.size() - 1);
  return 1000.0 / period;
}

// Percent of the time lit, over the same whole periods as the rate. Each sample's level is taken
// to hold until the next sample: 150 ms lit in every 500 gives 30.
std::optional<double> prBlinkDuty(const Samples &s) {
  const std::vector<size_t> like = likeToggles(s);
  if (like.empty()) return std::nullopt;
  int64_t lit = 0, all = 0;
  for (size_t i = like.front(); i < like.back(); ++i) {
    const int64_t dt = s[i + 1].first - s[i].first;
    all += dt;
    if (s[i].second) lit += dt;
  }
  if (all <= 0) return std::nullopt;
  return 100.0 * static_cast<double>(lit) / static_cast<double>(all);
}

namespace {

std::string num(int64_t v) { return base::itos(v); }

PrVerdict checkPullup(PrCtx &ctx, const PrValues &) {
  // Released again after 600 ms: an LED the press switches on and nothing switches off fails.
  // Pressed again after 900 ms: an LED that follows only the first press fails.
  const auto r = ledRun(ctx.code, 1200, 300, 10, 600, 900, "");
  if (r->run.failed()) return r->run.verdict();
  // A press or a release is judged 100 ms after it: a debounce of a few tens of ms is no fault.
  constexpr int64_t kSettleMs = 100;
  int released = 0, pressed = 0, litReleased = 0, litPressed = 0, after = 0, litAfter = 0, again = 0, litAgain = 0;
  for (const auto &[ms, lit] : r->pa8) {
    // The first 40 ms are left out, which gives the program time to set up its pins. The 100 ms
    // after each change of the button fall into no window.
    if (ms >= 40 && ms <= 300) {
      ++released;
      litReleased += lit;
    } else if (ms >= 300 + kSettleMs && ms <= 600) {
      ++pressed;
      litPressed += lit;
    } else if (ms >= 600 + kSettleMs && ms <= 900) {
      ++after;
      litAfter += lit;
    } else if (ms >= 900 + kSettleMs) {
      ++again;
      litAgain += lit;
    }
  }
  PrVerdict v;
  v.ru = "Кнопка отпущена: светодиод горел в " + num(litReleased) + " " +
         std::string(ruForm(litReleased, "опросе", "опросах", "опросах")) + " из " + num(released) +
         "; нажата — в " + num(litPressed) + " из " + num(pressed);
  v.en = "Button released: the LED was lit in " + num(litReleased) + " of " + num(released) +
         " samples; pressed — in " + num(litPressed) + " of " + num(pressed);
  // The branches go from a full pass to ever earlier failures, and each relies on those above
  // having failed, so their order matters. Counts are compared exactly: past the settling time one
  // wrong sample is enough to fail. Only this first branch sets ok.
  if (litReleased == 0 && litPressed == pressed && litAfter == 0 && litAgain == again) {
    v.ok = true;
    v.ru += " — кнопка читается без ошибок.";
    v.en += " — the button reads cleanly.";
  } else if (litReleased == 0 && litPressed == pressed && litAfter == 0) {
    v.ru += "; отпущена и нажата снова — в " + num(litAgain) + " из " + num(again) +
            " — светодиод должен загораться при каждом нажатии, а не только при первом.";
    v.en += "; released and pressed again — in " + num(litAgain) + " of " + num(again) +
            " — the LED has to light at every press, not only at the first.";
  } else if (litReleased == 0 && litPressed == pressed) {
    v.ru += "; отпущена снова — в " + num(litAfter) + " из " + num(after) +
            " — светодиод не гаснет после отпускания: гореть он должен, только пока кнопка нажата.";
    v.en += "; released again — in " + num(litAfter) + " of " + num(after) +
            " — the LED stays lit after the release: it has to be lit only while the button is pressed.";
  } else if (litReleased == released) {
    v.ru += " — вход читается нулём и без нажатия: подтяжка вниз или вывод не вход.";
    v.en += " — the input reads zero with no press: a pull-down, or the pin is not an input.";
  } else if (litReleased == 0 && litPressed == 0) {
    v.ru += " — нажатие не доходит до светодиода.";
    v.en += " — the press never reaches the LED.";
  } else if (litReleased == 0) {
    v.ru += " — пока кнопка нажата, светодиод должен гореть всё время, а не в части опросов.";
    v.en += " — the LED has to stay lit all the time the button is pressed, not in some of the samples.";
  } else {
    v.ru += " — без нажатия уровень «плавает».";
    v.en += " — with no press the level wanders.";
  }
  return v;
}

// The statement's run, and the span of toggles it gives a blinker that starts at once; a blinker
// that waits first (up to kLatestFirstMs) is run on until its toggles span as much.
constexpr int kBlinkRunMs = 2100, kBlinkSpanMs = 1500;

int toggles(const Samples &s) {
  int n = 0;
  for (size_t i = 1; i < s.size(); ++i) n += s[i].second != s[i - 1].second;
  return n;
}

// The blink rate as prBlinkHz takes it, each toggle at its tick where the run logged PC13's
// changes (the samples give it to the step only): a rate just past the band reads past it.
std::optional<double> exactHz(const LedRun &r) {
  // Samples tell which step a toggle fell in, and the edge log tells when within it.
  const Samples &s = r.pc13;
  const std::vector<int64_t> &edges = r.pc13Edges;
  std::vector<double> at;  // ms
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i].second == s[i - 1].second) continue;
    double t = double(s[i].first);
    const int64_t lo = s[i - 1].first * sandbox::kTicksPerMs, hi = s[i].first * sandbox::kTicksPerMs;
    // The toggle lies after the previous sample and no later than this one. upper_bound finds the
    // first edge past this sample, so the one before it is the last edge in the step, the one that
    // left the level seen. With samples at 248 and 250 ms and an edge at 249.5, t becomes 249.5;
    // with no edge in the step it stays 250.
    const auto it = std::upper_bound(edges.begin(), edges.end(), hi);
    if (it != edges.begin() && *(it - 1) > lo) t = double(*(it - 1)) / double(sandbox::kTicksPerMs);
    at.push_back(t);
  }
  if (at.size() < 3) return std::nullopt;
  // Four toggles at 250, 500, 750 and 1000 ms give 3 / 2 = 1 period, from 250 to 750, and the last
  // toggle goes unused; five give two periods.
  const size_t like = (at.size() - 1) / 2;  // periods between toggles of the first one's direction
  return 1000.0 / ((at[2 * like] - at[0]) / double(like));
}

// 1.98…2.02 Hz with both ends included; the 1e-9 absorbs binary rounding, since 2.02 - 2 comes out
// slightly above 0.02.
bool inBand(double f) { return std::fabs(f - 2) <= 0.02 + 1e-9; }

// The rate with two decimals, more where two would put a rate outside the band inside it.
std::string hzTxt(double f, bool ru) {
  // For 2.0204 two and three decimals both round to 2.02, inside the band, so d grows to 4 and the
  // text shows 2.0204. A rate inside the band keeps two decimals, and five is the limit.
  int d = 2;
  while (d < 5 && !inBand(f) && inBand(std::round(f * std::pow(10, d)) / std::pow(10, d))) ++d;
  return n(d, ru, f);
}

PrVerdict check2Hz(PrCtx &ctx, const PrValues &) {
  // No button events, 2 ms steps and the edge log on. A 1 Hz blinker toggling at 500, 1000, 1500
  // and 2000 ms already spans 1500 ms, so its run ends at 2100 ms; one that starts later runs on,
  // up to the cap.
  const auto r = ledRun(ctx.code, kBlinkRunMs + kLatestFirstMs, -1, 2, -1, -1, "span", [](const LedRun &run) {
    const Samples &s = run.pc13;
    if (s.empty() || s.back().first < kBlinkRunMs) return false;
    // -1 means no toggle yet; a single toggle leaves first equal to last, a span of 0, and the run
    // goes on.
    int64_t first = -1, last = -1;
    for (size_t i = 1; i < s.size(); ++i)
      if (s[i].second != s[i - 1].second) {
        if (first < 0) first = s[i].first;
        last = s[i].first;
      }
    return first >= 0 && last - first >= kBlinkSpanMs;
  }, true);
  if (r->run.failed()) return r->run.verdict();
  const auto f = exactHz(*r);
  // There is no rate below three toggles, even when two of them lie far enough apart to have ended
  // the run.
  if (!f) {
    const int n = toggles(r->pc13);
    return {false,
            "За " + waitedTxt(r->run.endMs, true) + " прогона светодиод PC13 переключился " +
                ruCount(n, "раз", "раза", "раз") + " — слишком мало, чтобы измерить частоту.",
            "In the " + waitedTxt(r->run.endMs, false) + " of the run the PC13 LED toggled " +
                enCount(n, "time", "times") + " — too few to measure the rate."};
  }
  PrVerdict v;
  v.ru = "Светодиод мигает с частотой " + hzTxt(*f, true) + " Гц";
  v.en = "The LED blinks at " + hzTxt(*f, false) + " Hz";
  const std::optional<double> duty = prBlinkDuty(r->pc13);
  // The duty is read from the 2 ms samples, not the edges, which is fine enough for a margin of 5
  // points either way: 45…55 % passes.
  if (inBand(*f) && duty && std::fabs(*duty - 50) > 5) {
    // The frequency is right: the duty the statement keeps is what changed.
    v.ru += ", но горит " + n(0, true, *duty) + " % периода — скважность должна остаться 50 %.";
    v.en += ", but it is lit for " + n(0, false, *duty) + " % of the period — the duty has to stay at 50 %.";
  } else if (inBand(*f)) {
    // The rate over the toggles there were: a blinker that stops has to blink on to the end.
    int64_t last = 0;
    const Samples &s = r->pc13;
    for (size_t i = 1; i < s.size(); ++i)
      if (s[i].second != s[i - 1].second) last = s[i].first;
    const int64_t end = s.empty() ? 0 : s.back().first;
    // By now the rate and duty are in range, so the longest wait between toggles is about 55 % of
    // a 505 ms period, or 278 ms. A gap over 300 ms at the end therefore means the blinking
    // stopped.
    if (end - last > 300) {
      v.ru += ", но после " + num(last) + "-й мс он больше не переключается — мигать он должен всё время.";
      v.en += ", but after " + num(last) + " ms it toggles no more — it has to blink all the time.";
      return v;
    }
    v.ok = true;
    v.ru += " — ровно.";
    v.en += " — exactly.";
  } else {
    v.ru += " — нужно 1,98…2,02 Гц.";
    v.en += " — 1.98…2.02 Hz is needed.";
  }
  return v;
}

}  // namespace

// Each task is built in a scope of its own and moved into the list, so no field carries over from
// one to the next.
std::vector<PracticumTask> ledTasks() {
  std::vector<PracticumTask> v;
  {
    PracticumTask t;
    t.id = "pr_led_pullup";
    t.stand = Stand::leds;
    t.exampleId = "floating";
    t.titleRu = "Кнопка: подтяжка вверх";
    t.titleEn = "A button: the pull-up";
    // The 300 ms named here is the pressAt that checkPullup passes to ledRun; the two have to
    // change together. The check then also releases the button at 600 ms and presses it again at
    // 900.
    t.statementRu =
        "Светодиод PA8 должен гореть, пока нажата кнопка PB12 (она замыкает вывод на землю), а сейчас он мигает "
        "сам. Исправьте настройку входа. Проверка запускает программу: 300 мс кнопка отпущена — светодиод должен "
        "быть тёмным, потом нажата — должен гореть.";
    t.statementEn =
        "The PA8 LED has to be lit while the PB12 button (it shorts the pin to ground) is pressed, but now it "
        "blinks by itself. Fix the input setup. The check runs the program: for 300 ms the button is released — "
        "the LED has to be dark, then it is pressed — the LED has to be lit.";
    // Each hint is a Russian and English pair; the first explains the cause and the second names
    // the register bits to set.
    t.hints = {
        {"После сброса PB12 — вход без подтяжки (CNF12 = 01): отпущенная кнопка никуда не тянет вывод, и он "
         "читается то 0, то 1.",
         "After reset PB12 is a floating input (CNF12 = 01): a released button pulls the pin nowhere, so it reads "
         "0 or 1 at random."},
        {"Вход с подтяжкой — CNF12 = 10, MODE12 = 00 (тетрада 0x8 в CRH, биты 16…19), а направление выбирает "
         "ODR12: 1 — вверх, 0 — вниз.",
         "An input with pull is CNF12 = 10, MODE12 = 00 (nibble 0x8 in CRH, bits 16 to 19), and ODR12 picks the "
         "direction: 1 up, 0 down."},
    };
    t.explanationRu =
        "Исправление — две строки: GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16); — вход с подтяжкой, "
        "и GPIOB->BSRR = (1u << 12); — ODR12 = 1, подтяжка вверх. Внутренний резистор ≈ 40 кОм тянет вход к "
        "3,3 В, а нажатая кнопка пересиливает его и сажает вывод на землю: отпущена — 1, нажата — 0. Без ODR12 = 1 "
        "подтяжка идёт вниз, вход всегда читается нулём, и светодиод горит без нажатия. У F1 направление подтяжки "
        "задаёт ODR, а у семейств F4 и G0 для этого есть отдельный регистр PUPDR.";
    t.explanationEn =
        "The fix is two lines: GPIOB->CRH = (GPIOB->CRH & ~(0xFu << 16)) | (0x8u << 16); makes an input with pull, "
        "and GPIOB->BSRR = (1u << 12); sets ODR12 = 1, a pull-up. The internal ≈ 40 kΩ resistor pulls the input to "
        "3.3 V and the pressed button overrides it to ground: released 1, pressed 0. Without ODR12 = 1 the pull "
        "goes down, the input always reads zero and the LED is lit with no press. On the F1 the pull direction "
        "comes from ODR, while the F4 and G0 families have a separate PUPDR register for it.";
    // autoLinks also reads this together with exampleId, which links subsection 8.5 to the
    // "floating" example.
    t.section = "8.5";
    t.check = checkPullup;
    v.push_back(std::move(t));
  }
  {
    PracticumTask t;
    t.id = "pr_led_2hz";
    t.stand = Stand::leds;
    t.exampleId = "blink_regs";
    t.titleRu = "Мигалка ровно 2 Гц";
    t.titleEn = "A blinker at exactly 2 Hz";
    // The ±1 % here is the 0.02 Hz of inBand, and the duty "as before" is the 50 % check2Hz tests;
    // a change to one side needs the other.
    t.statementRu =
        "Мигалка PC13 мигает раз в секунду. Сделайте ровно 2 Гц (±1 %): две вспышки в секунду, скважность — как "
        "была. Можно задержкой или таймером — проверка запускает программу на 2 с и считает переключения "
        "светодиода.";
    t.statementEn =
        "The PC13 blinker flashes once a second. Make it exactly 2 Hz (±1 %): two flashes a second, the duty cycle "
        "as before. A delay or a timer will do — the check runs the program for 2 s and counts the LED toggles.";
    t.hints = {
        {"Один проход цикла переключает светодиод — это полпериода, так что период мигания — две задержки.",
         "One pass of the loop toggles the LED, which is half a period, so the blink period is two delays."},
        {"2 Гц — это период 500 мс, то есть 250 мс на одно переключение.",
         "2 Hz is a 500 ms period, that is 250 ms per toggle."},
    };
    t.explanationRu =
        "Задержка 250 мс даёт переключение каждые 250 мс, период 500 мс — 2 Гц. Задержка 500 мс, задуманная как "
        "2 Гц, — это лишь полпериода, и выходит 1 Гц. Задержка в песочнице точная, а на настоящем МК задержка на "
        "SysTick добавляет время самого цикла; точную частоту без участия программы даёт таймер в режиме "
        "переключения выхода (раздел 7.4).";
    t.explanationEn =
        "A 250 ms delay toggles the LED every 250 ms, a 500 ms period, 2 Hz. A 500 ms delay meant as 2 Hz is only "
        "half a period and leaves 1 Hz. The sandbox's delay is exact, whereas on a real MCU a SysTick delay adds "
        "the loop's own time; an exact frequency without the program comes from a timer in output-toggle mode "
        "(section 7.4).";
    // As above, this links 8.4 to "blink_regs" as well as placing the task in the course.
    t.section = "8.4";
    t.check = check2Hz;
    v.push_back(std::move(t));
  }
  return v;
}

}  // namespace practicum
