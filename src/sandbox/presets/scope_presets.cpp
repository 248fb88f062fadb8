/*
 * Turns a stored preset into scope and generator settings and builds the table that the example
 * ids are looked up in. A row is made from plain values, and withScope or withGen attach a
 * function for whatever the row has no column for. apply writes the plain values first, resets the
 * extended settings, and only then runs those functions, so a hook has the last word. scopePresets
 * gathers the rows made here and those of the other preset tables into one map, where a later
 * entry replaces an earlier one with the same id.
 */
#include "sandbox/presets/scope_presets.h"

#include <cmath>

namespace sandbox {

// Sets the scope first and the generator second. Values are written even when a preset leaves them
// at their defaults, so what the previous example chose does not leak into this one.
void ScopePreset::apply(Scope &scope, SignalGen &gen) const {
  ScopeChannel &c1 = scope.channels[0];
  c1.on = true;
  c1.probe = probe1;
  c1.vdiv = 6;
  c1.offset = 0.2;
  c1.ac = false;
  ScopeChannel &c2 = scope.channels[1];
  c2.on = ch2On;
  c2.probe = probe2;
  c2.vdiv = 6;
  // Both channels share one vertical scale, so the different offsets are what keeps the two traces
  // from lying on top of each other.
  c2.offset = -3.7;
  c2.ac = false;
  // The bandwidth limits are the user's and stay as they were.
  scope.tdiv = tdiv;
  scope.position = position;
  scope.trigSource = trigSource;
  scope.rising = rising;
  scope.level = level;
  scope.mode = mode;
  scope.cursors = cursors;
  scope.cursorA = cursorA;
  scope.cursorB = cursorB;
  // Must precede the hook: the STEP presets switch to peak there, and the next preset has to come
  // back to normal.
  scope.acqMode = Acquire::normal;
  // Needed after a Single capture or a manual stop, which leave the scope halted.
  scope.running = true;
  // Runs before the hook because the hook sets trigger type, decoders and the like; in the reverse
  // order the reset could undo them.
  scope.resetExt();
  if (scopeHook) scopeHook(scope);
  // Comes after the hook, when the probes, time base and trigger are final, so the new picture
  // starts empty. sc_jitter depends on this, since its persistence never fades.
  scope.clear();
  // Done for presets without a generator hook too. The hooks count on it, as they write just the
  // fields that differ from the defaults.
  gen.defaults();
  if (genHook) genHook(gen);
}

// Returns a hook that triggers at the end of a level longer than idle seconds. Which level is
// meant comes from the preset's rising flag: true measures a high, false a low. So afterIdle(5e-6)
// with rising = false waits for SCK to rest low for over 5 µs and fires on the first rise.
std::function<void(Scope &)> afterIdle(double idle) {
  return [idle](Scope &s) {
    s.trigType = TrigType::pulse;
    s.pulseCond = PulseCond::greater;
    s.pulseWidth = idle;
  };
}

// Finds the index of a time base step given in seconds. The comparison allows one part in a
// million, since a literal and the table entry may differ in the last bits: for 1e-4 the margin is
// 1e-10, far less than the distance to a neighbouring step.
int tdivOf(double seconds) {
  for (size_t i = 0; i < kScopeTimeBase.size(); ++i)
    if (std::fabs(kScopeTimeBase[i] - seconds) < seconds * 1e-6) return static_cast<int>(i);
  // No step matched; zero and negative values end up here as well, because their margin is not
  // positive. Callers store the result unchecked, so rows must name steps that exist.
  return -1;
}

// ---------------------------------------------------------------------------
// Generator hooks

namespace {

// Returns a reference into g, so the caller must bind it with & for its writes to reach the
// generator.
GenChannel &ch1On(SignalGen &g) {
  GenChannel &c = g.channels[0];
  c.on = true;
  return c;
}

}  // namespace

void gen1k(SignalGen &g) {
  GenChannel &c = ch1On(g);
  c.wave = GenWave::square;
  c.freq = 1000;
}

// The period is 100 µs, long against the 1–2 µs reaction of the polling loop that gen_echo and
// sc_jitter show.
void gen10k(SignalGen &g) {
  GenChannel &c = ch1On(g);
  c.wave = GenWave::square;
  c.freq = 10000;
}

void genPulse(SignalGen &g) {
  GenChannel &c = ch1On(g);
  c.wave = GenWave::pulse;
  c.freq = 100;
  // 300 µs out of a 10 ms period, 3 % duty.
  c.width = 0.0003;
}

// Five periods of 1 ms give 5 ms of signal and 195 ms of rest before the next burst.
void genBurst(SignalGen &g) {
  GenChannel &c = ch1On(g);
  c.wave = GenWave::square;
  c.freq = 1000;
  c.mode = GenMode::burst;
  c.burstType = BurstType::nCycle;
  c.burstCycles = 5;
  c.burstPeriod = 0.2;
  c.burstSource = BurstSource::internal;
  // The rest level has to be low: gen_burst triggers at the end of a low longer than 2 ms. The
  // lows inside a burst last 0.5 ms and do not count.
  c.idleLevel = IdleLevel::bottom;
}

// No cycle count or period is set, because the gate decides how long the signal runs.
void genGated(SignalGen &g) {
  GenChannel &c = ch1On(g);
  c.wave = GenWave::square;
  c.freq = 1000;
  c.mode = GenMode::burst;
  c.burstType = BurstType::gated;
  c.idleLevel = IdleLevel::bottom;
}

// freq is left alone as the sweep supplies its own range. It is linear, 1800 Hz in 20 ms or 90 Hz
// per millisecond, and averages 1100 Hz, so one sweep holds about 22 periods.
void genSweep(SignalGen &g) {
  GenChannel &c = ch1On(g);
  c.wave = GenWave::square;
  c.mode = GenMode::sweep;
  c.sweepType = SweepType::linear;
  c.sweepStart = 200;
  c.sweepStop = 2000;
  c.sweepTime = 0.02;
  // Provides the SYNC1 signal that gen_sweep uses as its trigger.
  c.sync = true;
}

// A ramp passes through its levels at a steady rate, so the share of time it spends above the
// input threshold changes with its amplitude; that share is how the program recovers the envelope.
// A square carrier would keep nearly the same share throughout. There are 1100 / 2 = 550 carrier
// periods in one period of the envelope.
void genAm(SignalGen &g) {
  GenChannel &c = ch1On(g);
  c.wave = GenWave::ramp;
  c.symmetry = 100;
  c.freq = 1100;
  c.amp = 3.6;
  c.offset = 1.55;
  c.mode = GenMode::mod;
  c.modType = ModType::am;
  c.modShape = ModShape::sine;
  c.modFreq = 2;
  // Full depth: at the bottom of the envelope the carrier shrinks to nothing and the output rests
  // at the offset.
  c.amDepth = 100;
}

// ---------------------------------------------------------------------------
// Tables

namespace {

constexpr int PA0 = 0, PA1 = 1, PA5 = 5, PA7 = 7, PA9 = 9, PA12 = 12, PB0 = 16;

// One row of the table: probes, CH2 switch, time base, position, trigger.
ScopePreset row(int p1, int p2, bool ch2On, double secPerDiv, double position, bool rising, TrigMode mode,
                const char *ru, const char *en) {
  // trigSource, level and the cursors are not among the arguments and keep their ScopePreset
  // defaults; gen_sweep and sc_two set what they need on the result.
  ScopePreset p;
  p.probe1 = p1;
  p.probe2 = p2;
  p.ch2On = ch2On;
  p.tdiv = tdivOf(secPerDiv);
  p.position = position;
  p.rising = rising;
  p.mode = mode;
  p.ru = ru;
  p.en = en;
  return p;
}

// Works on its own copy and returns it, so calls can be nested. withGen and withScope fill
// different fields and may be applied in either order, but a second withGen replaces the first
// hook instead of adding to it.
ScopePreset withGen(ScopePreset p, std::function<void(SignalGen &)> hook) {
  p.genHook = std::move(hook);
  return p;
}

ScopePreset withScope(ScopePreset p, std::function<void(Scope &)> hook) {
  p.scopeHook = std::move(hook);
  return p;
}

constexpr TrigMode kAuto = TrigMode::auto_;
constexpr TrigMode kNormal = TrigMode::normal;

}  // namespace

const ScopePresetMap &genExtPresets() {
  static const ScopePresetMap m = [] {
    ScopePresetMap t;
    // Ten divisions of 50 ms span 500 ms, one full period of the 2 Hz envelope. The hook turns
    // autoRoll off, which has to happen after resetExt and so cannot be a plain field of the row.
    t["gen_am"] = withScope(
        withGen(row(PB0, PA9, false, 0.05, 0, true, kAuto,
                    "Mod AM: огибающая 2 Гц видна на CH1 (50 мс/дел). В терминале — огибающая, измеренная "
                    "программой по доле «единиц» на входе",
                    "Mod AM: the 2 Hz envelope shows on CH1 (50 ms/div). The terminal prints the envelope the "
                    "program measures from the share of \"ones\" at the input"),
                genAm),
        [](Scope &s) { s.autoRoll = false; });
    // The position of 10 ms is five divisions, which puts the trigger at the left edge, and the
    // ten divisions of 2 ms cover exactly one 20 ms sweep.
    ScopePreset sweep = withGen(
        row(PB0, kProbeSync1, true, 0.002, 0.01, true, kNormal,
            "Sweep 200 Гц → 2 кГц за 20 мс, запуск по SYNC1 (высокий до середины качания). В терминале — частота "
            "каждого периода по DWT->CYCCNT",
            "Sweep 200 Hz → 2 kHz in 20 ms, triggered by SYNC1 (high until mid-sweep). The terminal shows the "
            "frequency of every period from DWT->CYCCNT"),
        genSweep);
    // The trigger goes to CH2, where SYNC1 rises once per sweep. CH1 has an edge in every period,
    // so the picture would start at a random point of the sweep.
    sweep.trigSource = 1;
    t["gen_sweep"] = sweep;
    // A negative position shows the past: −0.04 s is four divisions to the right of the centre, so
    // the pulses that led up to the trigger fill the screen.
    t["gen_gated"] = withGen(
        row(PB0, PA9, false, 0.01, -0.04, true, kNormal,
            "Burst Gated: нажмите «Gate» на панели генератора — пока строб открыт, идёт меандр; закрыли — период "
            "доигрывается. В терминале — импульсов за открытие",
            "Burst Gated: press \"Gate\" on the generator panel — the square wave runs while the gate is open; "
            "closing it finishes the period. The terminal counts pulses per opening"),
        genGated);
    // Both from their first edge after the idle line, so the whole transfer and the whole
    // frame stand still: the SCK low between transfers, the recessive line between frames.
    t["bus_spi"] = withScope(row(PA5, PA7, true, 2e-6, 8e-6, false, kAuto,
                                 "CH1 — SCK (PA5), CH2 — MOSI (PA7): 0xA5, 0x3C старшим битом вперёд; бит — 1 мкс "
                                 "(fPCLK2 8 МГц / 8). Бит читают по подъёму SCK (режим 0)",
                                 "CH1 — SCK (PA5), CH2 — MOSI (PA7): 0xA5, 0x3C MSB first; one bit is 1 µs (fPCLK2 8 "
                                 "MHz / 8). Bits are sampled on the rising SCK edge (mode 0)"),
                             afterIdle(5e-6));
    // 50 µs is 25 bits. Stuffing keeps equal bits inside the stuffed part of a frame to five, 10
    // µs, and the recessive tail of a frame is also shorter than 25 bits, so only an idle bus
    // passes.
    t["bus_can"] = withScope(row(PA12, PA9, false, 20e-6, 80e-6, true, kAuto,
                                 "CH1 — CAN TX (PA12): 0 — доминантный, 1 — рецессивный; бит 2 мкс (500 кбит/с). "
                                 "После пяти одинаковых бит — вставленный бит обратного уровня",
                                 "CH1 — CAN TX (PA12): 0 is dominant, 1 is recessive; a bit is 2 µs (500 kbit/s). "
                                 "After five equal bits comes a stuffed bit of the opposite level"),
                             afterIdle(5e-5));
    return t;
  }();
  return m;
}

// Built on the first call, which in turn builds the other tables. None of them may call
// scopePresets while it is being built, since re-entering the initialisation of a local static is
// undefined behaviour.
const ScopePresetMap &scopePresets() {
  static const ScopePresetMap m = [] {
    ScopePresetMap t;
    // Later entries replace earlier ones with the same id.
    auto put = [&t](const std::string &id, ScopePreset p) { t.insert_or_assign(id, std::move(p)); };
    // Copies the entries because the source tables are constant and remain usable on their own.
    auto merge = [&t](const ScopePresetMap &from) {
      for (const auto &[id, p] : from) t.insert_or_assign(id, p);
    };
    // Two divisions per 1 kHz period, so five periods are on screen.
    put("sc_square", row(PA0, PA1, false, 5e-4, 0, true, kAuto,
                         "Measure: Freq ≈ 1 кГц, Duty ≈ 50 %. Уменьшите Time/div до 50 нс — увидите фронт; BW Limit "
                         "его замедлит",
                         "Measure: Freq ≈ 1 kHz, Duty ≈ 50 %. Bring Time/div down to 50 ns to see the edge; BW "
                         "Limit slows it"));
    // The place of these calls matters if an id occurs twice: a table merged later, or a put
    // further down, wins.
    merge(trAmpPresets());
    merge(twoTrPresets());
    merge(analogPresets());
    merge(lab3Presets());
    merge(lab4Presets());
    merge(genExtPresets());
    // 960 Hz is a period of about 1042 µs, so the hundred passes add some 42 µs, roughly 0.4 µs
    // each.
    put("sc_pwm25", row(PA0, PA1, false, 5e-4, 0, true, kAuto,
                        "Duty ≈ 25 %, Vavg ≈ 0,8 В (3,3 В × 25 %). Freq ≈ 960 Гц, а не 1 кГц: 100 проходов цикла "
                        "добавляют свои такты",
                        "Duty ≈ 25 %, Vavg ≈ 0.8 V (3.3 V × 25 %). Freq ≈ 960 Hz, not 1 kHz: 100 loop passes add "
                        "their own cycles"));
    // Single mode stops after the one capture, which is why the pulse, two divisions wide, stays
    // on screen.
    put("sc_single", row(PA0, PA1, false, 5e-5, 0, true, TrigMode::single,
                         "Trigger: Single. Импульс один — после него STOP, на экране остаётся +Width ≈ 100 мкс; "
                         "Single — взвести снова",
                         "Trigger: Single. There is only one pulse — after it STOP, the screen keeps +Width ≈ 100 "
                         "µs; press Single to re-arm"));
    // The idle line before a start bit is the one high longer than a frame.
    put("sc_uart55", withScope(row(PA0, PA9, true, 2e-4, 8e-4, true, kNormal,
                                   "CH1 — ногодрыг PA0, CH2 — USART1 TX (PA9): старт-бит, 1-0-1-0… младшим вперёд, "
                                   "стоп. Бит ≈ 104 мкс (9600 бод)",
                                   "CH1 — bit-banged PA0, CH2 — USART1 TX (PA9): start bit, 1-0-1-0… LSB first, "
                                   "stop. One bit ≈ 104 µs (9600 baud)"),
                               afterIdle(0.001)));
    // The position of three divisions puts the trigger two divisions from the left edge, which is
    // where cursor A stands.
    ScopePreset two = row(PA0, PA1, true, 1e-4, 3e-4, true, kAuto,
                          "Курсоры: A — фронт CH1, B — фронт CH2; Δt ≈ 250 мкс. Курсор двигается пальцем или мышью "
                          "по экрану",
                          "Cursors: A on the CH1 edge, B on the CH2 edge; Δt ≈ 250 µs. Drag a cursor with a finger "
                          "or the mouse");
    two.cursors = true;
    two.cursorA = 2;
    // Cursors are placed in divisions: (4.5 − 2) · 100 µs = 250 µs, the delay between the two
    // edges.
    two.cursorB = 4.5;
    put("sc_two", two);
    // 99 or 100 edges read as 990 or 1000 Hz, so one edge is worth 10 Hz and the window is 100 ms
    // long.
    put("gen_freq", withGen(row(PB0, PA9, true, 5e-4, 0, true, kAuto,
                                "Генератор: Square 1 кГц на PB0. В терминале f ≈ 990–1000 Hz: окно по HAL_GetTick "
                                "ловит 99 или 100 фронтов",
                                "Generator: Square 1 kHz on PB0. The terminal shows f ≈ 990–1000 Hz: a HAL_GetTick "
                                "window catches 99 or 100 edges"),
                            gen1k));
    // At 1 µs per division the reaction time can be read straight off the grid as one to two
    // divisions.
    put("gen_echo", withGen(row(PB0, PA0, true, 1e-6, 2e-6, true, kAuto,
                                "CH1 — вход PB0, CH2 — выход PA0. Сдвиг фронтов ≈ 1–2 мкс — время реакции цикла "
                                "опроса на 8 МГц; он «гуляет»",
                                "CH1 — input PB0, CH2 — output PA0. The edges are ≈ 1–2 µs apart — the polling loop "
                                "response at 8 MHz; it jitters"),
                            gen10k));
    // The 300 µs pulse takes three divisions and begins two divisions from the left edge.
    put("gen_width", withGen(row(PB0, PA9, true, 1e-4, 3e-4, true, kAuto,
                                 "Генератор: Pulse 100 Гц, Width 300 мкс. Программа меряет ширину по DWT->CYCCNT; "
                                 "сравните с +Width осциллографа",
                                 "Generator: Pulse 100 Hz, Width 300 µs. The program measures the width with "
                                 "DWT->CYCCNT; compare with the scope +Width"),
                             genPulse));
    // The first rise after the idle low between bursts: the burst from one division on.
    put("gen_burst", withScope(withGen(row(PB0, PA9, true, 1e-3, 4e-3, false, kNormal,
                                           "Burst: 5 периодов раз в 200 мс (Source Internal). Переключите Source "
                                           "на Manual и жмите Trigger — каждая пачка в терминале",
                                           "Burst: 5 cycles every 200 ms (Source Internal). Switch Source to Manual "
                                           "and press Trigger — every burst shows up in the terminal"),
                                       genBurst),
                               afterIdle(0.002)));
    // Each sweep lines up on the CH1 edge, so with infinite persistence the spread of the CH2 edge
    // is the variation in the loop's reaction.
    put("sc_jitter",
        withScope(withGen(row(PB0, PA0, true, 2e-6, 4e-6, true, kAuto,
                              "Persistence: Infinite. Запуск по CH1 (вход), а фронт CH2 размазан на ширину прохода "
                              "цикла — это джиттер опроса",
                              "Persistence: Infinite. The trigger is on CH1 (input), and the CH2 edge is smeared "
                              "over one loop pass — the polling jitter"),
                          gen10k),
                  [](Scope &s) { s.persist = Persist::infinite; }));
    put("sc_glitch", withScope(row(PA0, PA1, false, 2e-6, 0, true, kNormal,
                                   "Trigger: Pulse, +Width < 10 мкс. Из сотни фронтов меандра запуск ловит только "
                                   "иголку ≈ 2 мкс. Верните Edge — иголка пропадёт",
                                   "Trigger: Pulse, +Width < 10 µs. Of a hundred square edges the trigger catches "
                                   "only the ≈ 2 µs glitch. Switch back to Edge — the glitch is gone"),
                               [](Scope &s) {
                                 // Set by hand because afterIdle can express only "longer than",
                                 // and the glitch is told apart by being short.
                                 s.trigType = TrigType::pulse;
                                 s.pulseCond = PulseCond::less;
                                 s.pulseWidth = 0.00001;
                               }));
    // The trigger fires after the string, so the position is negative and puts it nine divisions
    // from the left. The silence takes one division of 2 ms, which leaves eight, or 16 ms, for
    // about 15 characters of 1.04 ms.
    put("sc_uartdec", withScope(row(PA9, PA1, false, 2e-3, -8e-3, true, kNormal,
                                    "Decode UART: 9600, LSB first — над кадрами байты строки. Запуск Timeout: 2 мс "
                                    "тишины после строки, поэтому строка стоит на месте",
                                    "Decode UART: 9600, LSB first — the string bytes over the frames. Timeout "
                                    "trigger: 2 ms of silence after the string, so the string stands still"),
                                [](Scope &s) {
                                  s.trigType = TrigType::timeout;
                                  // Has to exceed the longest stretch without an edge inside the
                                  // string, at most about one character, or the trigger would fire
                                  // in the middle of it.
                                  s.timeout = 0.002;
                                  s.uartDecode = true;
                                  // Decodes CH1, which is on PA9 here. The baud rate is not set,
                                  // so the decoder uses what the scope holds after resetExt.
                                  s.uartSource = 0;
                                }));
    merge(trSwitchPresets());
    // A step of 13.9 ns is one tick at 72 MHz: the 500 µs period is 36000 ticks, which fits a
    // 16-bit counter, and the 150 µs high is 10800, hence 30 %.
    put("tim_capture", withGen(row(PB0, PA9, true, 2e-4, 0, true, kAuto,
                                   "Генератор: Square 2 кГц, Duty 30 % на PB0 (TIM3_CH3). Терминал: f ≈ 2000 Hz, D ≈ "
                                   "30 % — метки захвата с шагом 13,9 нс; крутите Freq и Duty (13.6)",
                                   "Generator: Square 2 kHz, Duty 30 % on PB0 (TIM3_CH3). The terminal: f ≈ 2000 Hz, "
                                   "D ≈ 30 % — capture timestamps 13.9 ns apart; turn Freq and Duty (13.6)"),
                               [](SignalGen &g) {
                                 GenChannel &c = ch1On(g);
                                 c.wave = GenWave::square;
                                 c.freq = 2000;
                                 c.duty = 30;
                               }));
    // The position is half of the 6.94 µs pulse, so the common middle of both pulses falls on the
    // centre of the screen.
    put("tim_center", row(PA0, PA1, true, 5e-6, 3.47e-6, true, kAuto,
                          "CH1 — PA0 (25 %), CH2 — PA1 (50 %): импульсы 6,9 и 13,9 мкс с общей серединой, период 27,8 "
                          "мкс (36 кГц) — счёт вверх и вниз, 2·ARR (13.5)",
                          "CH1 — PA0 (25 %), CH2 — PA1 (50 %): 6.9 and 13.9 µs pulses sharing a middle, a 27.8 µs "
                          "period (36 kHz) — counting up and down, 2·ARR (13.5)"));
    // The counter runs down from ARR, so the pulse lasts ARR − CCR1 ticks and a larger CCR1 makes
    // it shorter.
    put("tim_down_cc", row(PA0, PA1, false, 2e-4, 4e-4, true, kAuto,
                           "PA0: +Width ≈ 300 мкс, Freq ≈ 1 кГц. Импульс начинает прерывание обновления (CNT = ARR), "
                           "кончает совпадение CNT = CCR1 — флаг CC1IF без ШИМ (13.2)",
                           "PA0: +Width ≈ 300 µs, Freq ≈ 1 kHz. The update interrupt (CNT = ARR) starts the pulse, "
                           "the CNT = CCR1 match ends it — the CC1IF flag without PWM (13.2)"));
    // From the first fall after SCK's idle high, as in mode 0 above.
    put("bus_spi3", withScope(row(PA5, PA7, true, 2e-6, 8e-6, true, kAuto,
                                  "CH1 — SCK: в покое 1, такт начинается спадом (CPOL = 1); CH2 — MOSI меняется на "
                                  "спаде, бит читают по подъёму (CPHA = 1) — режим 3 (18.2)",
                                  "CH1 — SCK: idles high, a clock starts with a fall (CPOL = 1); CH2 — MOSI changes "
                                  "on the fall, the bit is sampled on the rise (CPHA = 1) — mode 3 (18.2)"),
                              afterIdle(5e-6)));
    return t;
  }();
  return m;
}

}  // namespace sandbox
