#include "practicum/lab6_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <regex>
#include <stdexcept>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_terminal.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab4_models.h"
#include "lab/lab_chain.h"
#include "lab/mpu6050.h"
#include "practicum/tables.h"
#include "practicum/toolkit.h"
#include "practicum/tpl.h"
#include "sandbox/examples/examples.h"

namespace practicum_lab6 {

namespace {

constexpr int64_t kSampleFromT = 14'400'000;  // watched globals are read from 200 ms on

sandbox::Lab4Cfg &cfgOfBoard(sandbox::Board &b) {
  auto *c = dynamic_cast<sandbox::Lab4Cfg *>(b.lab4Cfg.get());
  if (!c) throw std::logic_error("the board holds no lab settings");
  return *c;
}

std::string words(const std::vector<std::string> &v, const std::string &sep) {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) s += (i ? sep : "") + v[i];
  return s;
}

bool labStand6(Stand s) {
  return s == Stand::keypad || s == Stand::buzzer || s == Stand::dht22 || s == Stand::mpu6050;
}

std::string itos(int64_t v) { return base::itos(v); }

}  // namespace

const std::vector<int64_t> &L6Rec::of(const std::string &name) const {
  static const std::vector<int64_t> none;
  for (const auto &[n, v] : samples)
    if (n == name) return v;
  return none;
}

practicum::Memo<L6Rec> &memo() { return practicum::memo<L6Rec>(); }

std::string num(double v, int decimals, bool ru) { return practicum::n(decimals, ru, v); }

std::string l6Key(const sandbox::Lab6Cfg &c) {
  std::string script = "[";
  for (size_t i = 0; i < c.keyScript.size(); ++i) {
    const sandbox::Lab6Key &k = c.keyScript[i];
    script += (i ? ", (" : "(") + itos(k.ms) + ", " + itos(k.key) + ", " + itos(k.holdMs) + ")";
  }
  script += "]";
  return std::string(c.bounce ? "true" : "false") + " " + (c.diodes ? "true" : "false") + " " + script + " " +
         base::shortest(c.temp) + " " + base::shortest(c.humidity) + " " + base::shortest(c.tempStepAt) + " " +
         base::shortest(c.tempStep) + " " + base::shortest(c.roll) + " " + base::shortest(c.pitch) + " " +
         base::shortest(c.yawRate) + " " + itos(c.vibIdx) + " " + itos(static_cast<int>(c.buzzType));
}

namespace {

// The keypad's scripted presses wait for the program to scan, as a person waits for a lock or
// a terminal to come up: a program may take its time to start (a banner, a power-up pause).
// The scan shows in the rows: two rows released at different moments (one row low at a time),
// or all four held low (a scan that idles with every row low until a column falls). Init that
// lowers and releases all rows at once is no scan. Presses come at the script's own times when
// the program scans by then, with at least kKpLeadMs after its first scan; else the script moves
// by the delay. A program that never scans gets the presses kLatestFirstMs late.
constexpr int kKpLeadMs = 100;
bool kpScanning(const sandbox::Board &b) {
  const auto *kp = dynamic_cast<const sandbox::KeypadBench *>(b.ext.get());
  if (!kp) return true;
  if (std::all_of(kp->rowWasLow.begin(), kp->rowWasLow.end(), [](bool low) { return low; })) return true;
  int64_t seen = sandbox::KeypadBench::kFarPast;
  for (int64_t t : kp->rowReleasedAt) {
    if (t == sandbox::KeypadBench::kFarPast) continue;
    if (seen != sandbox::KeypadBench::kFarPast && t != seen) return true;
    seen = t;
  }
  return false;
}

// l6Run, and with move the settings changed by it at moveMs.
std::shared_ptr<const L6Rec> l6RunMoved(Stand stand, const std::string &code, int ms, const CfgFn &cfg,
                                        const std::vector<std::string> &watch, int moveMs, const CfgFn &move,
                                        const L6Until &until = {}, int earlyMs = -1, const CfgFn &early = {},
                                        int thenMs = -1, const CfgFn &then = {}) {
  sandbox::Lab4Cfg probe;
  probe.defaults();
  if (cfg) cfg(probe);
  std::string moved;
  if (move) {
    sandbox::Lab4Cfg after = probe;
    move(after);
    moved = " moved " + itos(moveMs) + " " + l6Key(after.lab6);
  }
  if (early && earlyMs >= 0) {
    sandbox::Lab4Cfg before = probe;
    early(before);
    moved += " early " + itos(earlyMs) + " " + l6Key(before.lab6);
  }
  if (then && thenMs >= 0) {
    sandbox::Lab4Cfg before = probe;
    then(before);
    moved += " then " + itos(thenMs) + " " + l6Key(before.lab6);
  }
  const std::string key = practicum::runKey(
      {"l6", itos(static_cast<int>(stand)), itos(ms), l6Key(probe.lab6) + moved, "[" + words(watch, ", ") + "]",
       until.done ? "until " + until.key : ""},
      code);
  return memo().get(key, [&] {
    L6Rec rec;
    for (const std::string &w : watch) rec.samples.emplace_back(w, std::vector<int64_t>{});
    sandbox::Machine *machine = nullptr;
    practicum::RunOpts o;
    o.init = [&cfg](sandbox::Board &b) {
      sandbox::Lab4Cfg &c = cfgOfBoard(b);
      c.defaults();
      if (cfg) cfg(c);
      if (b.ext) b.ext->reset();
    };
    o.onStart = [&machine](sandbox::Board &, sandbox::Machine &m) { machine = &m; };
    o.onStep = [&rec, &machine](sandbox::Board &b) {
      if (b.time < kSampleFromT || !machine) return;
      for (auto &[name, values] : rec.samples)
        if (auto v = machine->global(name)) values.push_back(*v);
    };
    if (move) {
      o.atMs = moveMs;
      o.at = [&move, &rec](sandbox::Board &b) {
        const sandbox::TerminalDevice *t = sandbox::terminalOf(b);
        rec.mark = t ? t->text().size() : 0;
        move(cfgOfBoard(b));
      };
    }
    if (early && earlyMs >= 0) o.later.push_back({earlyMs, [&early](sandbox::Board &b) { early(cfgOfBoard(b)); }});
    if (then && thenMs >= 0) o.later.push_back({thenMs, [&then](sandbox::Board &b) { then(cfgOfBoard(b)); }});
    if (until.done)
      o.done = [&until, &machine](sandbox::Board &b) { return machine && until.done(b, *machine); };
    // The keypad's presses held back until the program scans; the run lasts ms after the moved
    // script's start, and an ending of the caller's sees its times moved as well.
    const std::vector<sandbox::Lab6Key> script = stand == Stand::keypad ? probe.lab6.keyScript : std::vector<sandbox::Lab6Key>{};
    int runMs = ms;
    if (!script.empty()) {
      int64_t first = INT64_MAX;
      for (const sandbox::Lab6Key &k : script) first = std::min(first, k.ms);
      runMs = ms + practicum::kLatestFirstMs;
      const auto init = o.init;
      o.init = [init](sandbox::Board &b) {
        init(b);
        cfgOfBoard(b).lab6.keyScript.clear();
      };
      const auto step = o.onStep;
      o.onStep = [step, &rec, &machine, script, first](sandbox::Board &b) {
        if (!rec.keysPlaced) {
          const int64_t t = b.time / sandbox::kTicksPerMs;
          if (kpScanning(b) || t >= practicum::kLatestFirstMs) {
            rec.keysShiftMs = int(std::max<int64_t>(0, t + kKpLeadMs - first));
            std::vector<sandbox::Lab6Key> moved = script;
            for (sandbox::Lab6Key &k : moved) k.ms += rec.keysShiftMs;
            cfgOfBoard(b).lab6.keyScript = std::move(moved);
            rec.keysPlaced = true;
            if (machine) machine->poke();
          }
        }
        rec.keyLines.take(b);
        step(b);
      };
      const auto done = o.done;
      o.done = [done, &rec, ms](sandbox::Board &b) {
        if (!rec.keysPlaced) return false;
        if (done && done(b)) return true;
        return b.time >= int64_t(ms + rec.keysShiftMs) * sandbox::kTicksPerMs;
      };
    }
    rec.run = practicum::prRun(stand, code, runMs, o);
    return rec;
  });
}

}  // namespace

std::shared_ptr<const L6Rec> l6Run(Stand stand, const std::string &code, int ms, const CfgFn &cfg,
                                   const std::vector<std::string> &watch) {
  return l6RunMoved(stand, code, ms, cfg, watch, -1, {});
}

std::shared_ptr<const L6Rec> l6RunUntil(Stand stand, const std::string &code, int ms, const CfgFn &cfg,
                                        const L6Until &until, const std::vector<std::string> &watch) {
  return l6RunMoved(stand, code, ms, cfg, watch, -1, {}, until);
}

void l6(PrCtx &ctx, const std::optional<std::string> &exampleId, const Tweak &tweak) {
  if (!ctx.board) return;
  sandbox::Lab4Cfg &c = cfgOfBoard(*ctx.board);
  c.defaults();
  if (exampleId) {
    const auto &setups = sandbox::lab6Setups();
    if (auto it = setups.find(*exampleId); it != setups.end() && it->second.apply) it->second.apply(c);
  }
  if (tweak) tweak(c.lab6);
  if (ctx.board->ext) ctx.board->ext->reset();
}

CfgFn cfgOf(const std::string &exampleId, Tweak tweak) {
  return [exampleId, tweak = std::move(tweak)](sandbox::Lab4Cfg &c) {
    c.defaults();
    const auto &setups = sandbox::lab6Setups();
    if (auto it = setups.find(exampleId); it != setups.end() && it->second.apply) it->second.apply(c);
    if (tweak) tweak(c.lab6);
  };
}

CfgFn tilt(double roll, double pitch) {
  return [roll, pitch](sandbox::Lab4Cfg &c) {
    c.defaults();
    c.lab6.roll = roll;
    c.lab6.pitch = pitch;
  };
}

std::string term(const PrRun &run) {
  if (!run.state) return {};
  const sandbox::TerminalDevice *t = sandbox::terminalOf(run.board());
  return t ? t->text() : std::string();
}

std::optional<double> mean(const std::vector<int64_t> *values) {
  if (!values || values->empty()) return std::nullopt;
  int64_t sum = 0;
  for (int64_t v : *values) sum += v;
  return double(sum) / double(values->size());
}

// ---- Starting programs ----

std::string tpl(const std::string &id) {
  for (const sandbox::SandboxExample &e : sandbox::catalogue())
    if (labStand6(e.stand) && e.id == id) return e.codeRu;
  throw std::logic_error("no lab-6 example " + id);
}

std::string part(const std::string &id, const std::string &endMarker) {
  return practicum::need(practicum::tplCut(tpl(id), "#include", endMarker));
}

std::string patch(const std::string &id, const std::string &from, const std::string &to) {
  const std::string whole = practicum::need(practicum::tplCut(tpl(id), "#include", ""));
  return practicum::need(practicum::tplReplace(whole, {{from, to}}));
}

const std::string &bzHead() {
  static const std::string s = part("bz_tone", "\nint main(void)");
  return s;
}

const std::string &mpuHead() {
  static const std::string s = part("mpu_sleep", "\nint ax, ay, az;");
  return s;
}

const std::string &mpuMathHead() {
  static const std::string s = part("mpu_accel", "\nint roll, pitch;");
  return s;
}

const std::string &kpLockCode() {
  static const std::string s =
      "// [[Практикум: кодовый замок — цифры копятся, «#» — проверить, «*» — стереть. Код — 5807.||Practicum: a code "
      "lock — digits pile up, \"#\" checks, \"*\" clears. The code is 5807.]]\n"
      "// [[Стенд сам набирает 1 2 3 #, потом дважды 5 8 0 7 #, потом 5 8 0 9 #. После неверного кода замок не "
      "открывается и верным.||The bench types 1 2 3 #, then 5 8 0 7 # twice, then 5 8 0 9 #. After a wrong code the "
      "lock will not open even for the right one.]]\n" +
      patch("kp_lock", "        }\n        len = 0;\n    } else if", "        }\n    } else if");
  return s;
}

const std::string &bzA4Code() {
  static const std::string s =
      "// [[Практикум: пассивный пьезо на PA8 звучит частотой TIM1 (счёт 1 МГц). Сейчас — 1 кГц.||Practicum: a "
      "passive piezo on PA8 sounds at the TIM1 frequency (a 1 MHz count). It is 1 kHz now.]]\n"
      "// [[Настройте таймер на ноту A4 = 440 Гц.||Set the timer to the note A4 = 440 Hz.]]\n" +
      bzHead() +
      "\n"
      "#define ARR_A4 999                          // [[период в тиках 1 МГц минус 1||the period in 1 MHz ticks "
      "minus 1]]\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    bz_init();\n"
      "    TIM1->ARR = ARR_A4;\n"
      "    TIM1->CCR1 = (ARR_A4 + 1) / 2;          // [[меандр 50 %||a 50 % square]]\n"
      "    while (1) {\n"
      "        delay_ms(100);\n"
      "    }\n"
      "}\n";
  return s;
}

const std::string &bzSeqCode() {
  static const std::string s =
      "// [[Практикум: сыграть один раз E4 E4 G4 A4 — по 250 мс на ноту. Таблица нот пока пустая (0 — тишина).||"
      "Practicum: play E4 E4 G4 A4 once — 250 ms per note. The note table is empty for now (0 is silence).]]\n" +
      bzHead() +
      "\n"
      "#define E4 330\n"
      "#define G4 392\n"
      "#define A4 440\n"
      "\n"
      "const uint16_t notes[4] = {0, 0, 0, 0};     // [[впишите ноты||fill in the notes]]\n"
      "int i;\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    bz_init();\n"
      "    delay_ms(100);\n"
      "    for (i = 0; i < 4; i++) {\n"
      "        tone(notes[i]);\n"
      "        delay_ms(250);\n"
      "    }\n"
      "    tone(0);\n"
      "    while (1) {\n"
      "        delay_ms(100);\n"
      "    }\n"
      "}\n";
  return s;
}

const std::string &mpu4gCode() {
  static const std::string s =
      "// [[Практикум: диапазон акселерометра ±4 g (ACCEL_CONFIG = 0x08), ускорения печатаются в mg.||Practicum: the "
      "accelerometer range is ±4 g (ACCEL_CONFIG = 0x08), the accelerations are printed in mg.]]\n"
      "// [[Стенд наклонён (крен " +
      num(k4gRoll, 0, true) + "°, тангаж " + num(k4gPitch, 0, true) +
      "°), а полный вектор выходит вдвое короче 1 g.||The bench is tilted (roll " + num(k4gRoll, 0, false) +
      "°, pitch " + num(k4gPitch, 0, false) + "°), yet the whole vector comes out half of 1 g.]]\n" + mpuHead() +
      "\n"
      "#define LSB_G 16384                         // [[единиц АЦП на 1 g||ADC counts per 1 g]]\n"
      "\n"
      "int ax_mg, ay_mg, az_mg;\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    term_init();\n"
      "    bus_init();\n"
      "    mpu_set(0x6B, 0x00);                    // [[разбудить||wake it]]\n"
      "    mpu_set(0x1C, 0x08);                    // [[±4 g||±4 g]]\n"
      "    while (1) {\n"
      "        mpu_get(0x3B, 6);\n"
      "        ax_mg = word(0) * 1000 / LSB_G;\n"
      "        ay_mg = word(2) * 1000 / LSB_G;\n"
      "        az_mg = word(4) * 1000 / LSB_G;\n"
      "        say(\"ax=\");\n"
      "        say_int(ax_mg);\n"
      "        say(\" ay=\");\n"
      "        say_int(ay_mg);\n"
      "        say(\" az=\");\n"
      "        say_int(az_mg);\n"
      "        say(\" mg\\r\\n\");\n"
      "        delay_ms(100);\n"
      "    }\n"
      "}\n";
  return s;
}

const std::string &mpuTiltCode() {
  static const std::string s =
      "// [[Практикум: крен и тангаж по акселерометру в сотых градуса — их надо сверить с ручками наклона на "
      "панели.||Practicum: roll and pitch from the accelerometer in hundredths of a degree — they must match the tilt "
      "knobs in the panel.]]\n"
      "// [[Крен — поворот вокруг оси X, тангаж — вокруг оси Y. Формулы пока перепутаны.||Roll is the turn about the "
      "X axis, pitch — about the Y axis. The formulas are mixed up for now.]]\n" +
      mpuMathHead() +
      "\n"
      "int roll, pitch;                            // [[сотые доли градуса||hundredths of a degree]]\n"
      "\n"
      "int main(void) {\n"
      "    SystemClock_Config();\n"
      "    term_init();\n"
      "    bus_init();\n"
      "    mpu_set(0x6B, 0x00);                    // [[разбудить||wake it]]\n"
      "    mpu_set(0x1C, 0x00);                    // [[±2 g||±2 g]]\n"
      "    int ax, ay, az;\n"
      "    while (1) {\n"
      "        mpu_get(0x3B, 6);\n"
      "        ax = word(0);\n"
      "        ay = word(2);\n"
      "        az = word(4);\n"
      "        roll = atan2_cd(ax, az);            // [[крен — вокруг X||roll is about X]]\n"
      "        pitch = atan2_cd(ay, az);           // [[тангаж — вокруг Y||pitch is about Y]]\n"
      "        say(\"roll=\");\n"
      "        say_fix(roll, 2);\n"
      "        say(\" pitch=\");\n"
      "        say_fix(pitch, 2);\n"
      "        say(\"\\r\\n\");\n"
      "        delay_ms(100);\n"
      "    }\n"
      "}\n";
  return s;
}

// ---- Keypad ----

const char *const kKpLabels = sandbox::KeypadBench::kLabels;

namespace {

// The chord run ends 600 ms after its last press, as the statement's run does.
constexpr int kKpMs = 3000, kKp2Ms = 2600, kKpChordMs = 2050;

std::vector<sandbox::Lab6Key> kp2Script() {
  // "7" twice in a row: a debounce that never forgets the last key on release prints it once.
  const int keys[] = {1, 6, 3, 14, 8, 8, 7, 11};
  std::vector<sandbox::Lab6Key> v;
  for (int i = 0; i < 8; ++i) v.push_back({300 + 260 * i, keys[i], 150});
  return v;
}

// Holds of 450 and 330 ms, 250 ms or more between a release and the next press: a scan that
// prints at the first make and then looks away for a while prints a long press twice. Then a
// hold of 1.5 s, past where keyboards start to repeat a key. The run ends 450 ms after the last
// release, as the statement's run does.
std::vector<sandbox::Lab6Key> kp3Script() { return {{300, 4, 450}, {1000, 9, 330}, {1580, 2, kKpLongHoldMs}}; }
constexpr int kKp3Ms = 1580 + kKpLongHoldMs + 450;

std::string labelsOf(const std::vector<sandbox::Lab6Key> &script) {
  std::string s;
  for (const sandbox::Lab6Key &k : script)
    if (k.key >= 0 && k.key < 16) s += kKpLabels[k.key];
  return s;
}

std::string trim(const std::string &s) {
  const size_t a = s.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const size_t b = s.find_last_not_of(" \t\r\n");
  return s.substr(a, b - a + 1);
}

std::vector<std::string> lines(const std::string &text) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p <= text.size()) {
    size_t e = text.find('\n', p);
    if (e == std::string::npos) e = text.size();
    out.push_back(text.substr(p, e - p));
    p = e + 1;
  }
  return out;
}

const char *kLockCode = "5807";

}  // namespace

std::string prKpScripted(const std::string &exampleId) {
  sandbox::Lab4Cfg c;
  c.defaults();
  cfgOf(exampleId)(c);
  return labelsOf(c.lab6.keyScript);
}

std::string prKpTyped(const std::string &text) {
  std::string s;
  for (char ch : text)
    if ((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'D') || ch == '*' || ch == '#') s += ch;
  return s;
}

KpTyped prKpRun(const std::string &code, const std::string &exampleId) {
  KpTyped r;
  r.rec = l6Run(Stand::keypad, code, kKpMs, cfgOf(exampleId));
  r.printed = prKpTyped(term(r.rec->run));
  r.wanted = prKpScripted(exampleId);
  return r;
}

std::string prKpTaps2Want() { return labelsOf(kp2Script()); }

namespace {

// A run of the default settings with `script` as the scripted presses.
KpTyped scriptRun(const std::string &code, const std::vector<sandbox::Lab6Key> &script, int ms) {
  KpTyped r;
  r.rec = l6Run(Stand::keypad, code, ms, [&script](sandbox::Lab4Cfg &c) {
    c.defaults();
    c.lab6.keyScript = script;
  });
  r.printed = prKpTyped(term(r.rec->run));
  r.wanted = labelsOf(script);
  return r;
}

}  // namespace

KpTyped prKpRun2(const std::string &code) { return scriptRun(code, kp2Script(), kKp2Ms); }

std::string prKpTaps3Want() { return labelsOf(kp3Script()); }

KpTyped prKpRun3(const std::string &code) { return scriptRun(code, kp3Script(), kKp3Ms); }

std::vector<sandbox::Lab6Key> kpChordScript() {
  // Two keys of one column in neighbouring rows, held together, twice: a real key where a
  // late row would show its ghost; then the last of them alone again, a press of its own.
  // "0" rests 250 ms between its presses, as the statement's keys do.
  return {{400, 0, 200}, {400, 4, 200}, {1000, 9, 200}, {1000, 13, 200}, {1450, 13, 150}};
}

KpTyped prKpChordRun(const std::string &code, const std::string &exampleId) {
  KpTyped r;
  r.rec = l6Run(Stand::keypad, code, kKpChordMs, cfgOf(exampleId, [](sandbox::Lab6Cfg &c) { c.keyScript = kpChordScript(); }));
  r.printed = prKpTyped(term(r.rec->run));
  r.wanted = labelsOf(kpChordScript());
  return r;
}

std::string prKpTwiceDropped(const KpTyped &r) {
  const std::string &W = r.wanted;
  for (size_t i = 0; i + 1 < W.size(); ++i)
    if (W[i] == W[i + 1] && r.printed == W.substr(0, i) + W.substr(i + 1)) return W.substr(i, 1);
  return {};
}

PrVerdict kpTypedVerdict(const KpTyped &r, const std::string &reasonRu, const std::string &reasonEn) {
  if (r.rec->run.failed()) return r.rec->run.verdict();
  const std::string W = r.wanted;
  const int64_t N = int64_t(W.size());
  if (r.printed == W)
    return {true,
            std::string(practicum::ruForm(N, "Нажата ", "Нажаты ", "Нажато ")) +
                practicum::ruCount(N, "кнопка", "кнопки", "кнопок") + " — напечатано ровно «" + W +
                "», по символу на нажатие.",
            practicum::enCount(N, "key", "keys") + " pressed — exactly “" + W + "” printed, one character per press."};
  const std::string P = r.printed.empty() ? "—" : practicum::capped(r.printed);
  const int64_t M = int64_t(r.printed.size());
  // Too few characters are never extra presses: some presses went unseen.
  const bool few = M < N;
  const std::string twice = prKpTwiceDropped(r);
  // Every key twice in a row: once as it goes down and once as it comes up, no bounce.
  std::string doubled;
  for (char ch : W) doubled += std::string(2, ch);
  if (twice.empty() && !W.empty() && r.printed == doubled)
    return {false,
            "Нажаты «" + W + "», а напечатано «" + P + "»: каждая кнопка напечатана дважды — при нажатии и при "
            "отпускании. Печатайте, только когда кнопка нажимается.",
            "Pressed “" + W + "” but printed “" + P + "”: every key printed twice, as it goes down and as it comes "
            "up. Print only when a key goes down."};
  const std::string whyRu = !twice.empty() ? "«" + twice + "», нажатая дважды подряд, напечатана один раз: отпустили и "
                                                           "нажали снова — это новое нажатие, последнюю кнопку надо "
                                                           "забывать при отпускании"
                            : few ? "часть нажатий потерялась — напечатано меньше, чем нажато"
                                  : reasonRu;
  const std::string whyEn = !twice.empty() ? "“" + twice + "” pressed twice in a row printed once: released and pressed "
                                                           "again is a new press — forget the last key on release"
                            : few ? "some presses were lost — fewer characters than presses"
                                  : reasonEn;
  return {false,
          "Нажаты «" + W + "», а напечатано «" + P + "» (" + practicum::ruCount(M, "символ", "символа", "символов") +
              "): " + whyRu + ".",
          "Pressed “" + W + "” but printed “" + P + "” (" + practicum::enCount(M, "character", "characters") +
              "): " + whyEn + "."};
}

int prKpLinesOf(const std::string &text, const std::string &line) {
  int n = 0;
  for (const std::string &l : lines(text)) n += trim(l) == line;
  return n;
}

std::string prKpLastKeys(const std::string &text) {
  std::string last;
  for (const std::string &l : lines(text)) {
    const std::string t = trim(l);
    if (t.rfind("keys:", 0) == 0) last = t;
  }
  return last;
}

// The right code twice in a row: the entry must start over after OPEN as well as after ERR.
const char *const kKpLockTyped = "123#5807#5807#5809#";
// Entries the statement does not quote, typed after it in the same run: the right code alone
// (answers that follow the statement's order whatever is typed fail it), a wrong first digit
// with a doubled 8, the code with a doubled 7 after it (a length compared with >= or not at
// all, a doubled key counted once), a digit in front (an entry kept as a number, a window of
// the last four), the code after a digit cleared by "*", which must open (a "*" ignored or
// kept as a key does not), and the code with
// a doubled 5 in front (a window of the last four opens it too, a doubled key taken once as
// well). Last, entries shorter than the code, down to "#" alone: a lock that compares only the
// digits typed opens for them. No fewer presses fail each of these locks with a reason of its own.
const char *const kKpLockMore = "5807#8807#58077#05807#9*5807#55807#580##";

std::vector<sandbox::Lab6Key> prKpLockScript() { return prKpLockScript(kKpLockTyped); }

std::vector<sandbox::Lab6Key> prKpLockScript(const std::string &typed) {
  const std::string labels = kKpLabels;
  std::vector<sandbox::Lab6Key> v;
  for (size_t i = 0; i < typed.size(); ++i)
    v.push_back({int64_t(400 + kKpLockSpacingMs * int64_t(i)), int(labels.find(typed[i])), kKpLockHoldMs});
  return v;
}

std::vector<sandbox::Lab6Key> prKpLockCheckScript() { return prKpLockScript(std::string(kKpLockTyped) + kKpLockMore); }

void lockCfg(sandbox::Lab6Cfg &c) { c.keyScript = prKpLockScript(); }

std::vector<std::string> prKpLockWant() { return prKpLockWant(kKpLockTyped); }

std::vector<std::string> prKpLockWant(const std::string &typed) {
  std::vector<std::string> out;
  std::string entry;
  for (char ch : typed) {
    if (ch == '#') {
      out.push_back(entry == kLockCode ? "OPEN" : "ERR");
      entry.clear();
    } else if (ch == '*') {
      entry.clear();
    } else {
      entry += ch;
    }
  }
  return out;
}

std::vector<std::string> prKpLockSaid(const std::string &text) {
  std::vector<std::string> out;
  for (size_t p = 0; p < text.size();) {
    if (text.compare(p, 4, "OPEN") == 0) {
      out.push_back("OPEN");
      p += 4;
    } else if (text.compare(p, 3, "ERR") == 0) {
      out.push_back("ERR");
      p += 3;
    } else {
      ++p;
    }
  }
  return out;
}

// ---- Buzzer ----

std::shared_ptr<const L6Rec> prBzRun(const std::string &code, int ms) { return l6Run(Stand::buzzer, code, ms); }

sandbox::BuzzerBench &bzOf(const PrRun &run) {
  auto *b = dynamic_cast<sandbox::BuzzerBench *>(run.board().ext.get());
  if (!b) throw std::logic_error("no buzzer on the board");
  return *b;
}

std::string prNoteName(double hz) {
  const auto nt = sandbox::noteOf(hz);
  return nt ? nt->name + itos(nt->octave) : "?";
}

std::string centsText(double cents) {
  const int64_t c = std::llround(cents);
  return (c >= 0 ? "+" : "") + itos(c);
}

// ---- DHT22 ----

std::shared_ptr<const L6Rec> prDhtRun(const std::string &code, int ms, const CfgFn &cfg) {
  return l6Run(Stand::dht22, code, ms, cfg);
}

std::shared_ptr<const L6Rec> prDhtMarkedRun(const std::string &code, int ms, const CfgFn &cfg, int markMs,
                                            const CfgFn &move, int earlyMs, const CfgFn &early) {
  return l6RunMoved(Stand::dht22, code, ms, cfg, {}, markMs, move ? move : CfgFn([](sandbox::Lab4Cfg &) {}), {}, earlyMs,
                    early);
}

sandbox::Dht22Bench &dhtOf(const PrRun &run) {
  auto *b = dynamic_cast<sandbox::Dht22Bench *>(run.board().ext.get());
  if (!b) throw std::logic_error("no DHT22 on the board");
  return *b;
}

std::string prDhtLine(double humidity, double temp) {
  return "H=" + num(humidity, 1, false) + "% T=" + num(temp, 1, false) + "C";
}

// ---- MPU6050 ----

namespace {
// The tilt task's knobs turn at 1 s; its angles are judged over the last 500 ms of the run,
// 2 s after the turn: by then the bench (its 250 ms time constant) and a program's filter as
// wide as the statement's 0.8 s average have settled within a tenth of a degree's step.
constexpr int kMpuMs = 500;
}

std::shared_ptr<const L6Rec> prMpuRun(const std::string &code, const CfgFn &cfg) {
  return l6Run(Stand::mpu6050, code, kMpuMs, cfg);
}

std::shared_ptr<const L6Rec> prMpuReadRun(
    const std::string &code, const CfgFn &cfg, const std::string &key, const std::vector<std::string> &names,
    std::function<bool(const sandbox::Board &, const std::vector<int64_t> &)> right) {
  L6Until read{"read " + key + " " + words(names, ","), [names, right](sandbox::Board &b, const sandbox::Machine &m) {
                 std::vector<int64_t> v;
                 for (const std::string &n : names) v.push_back(m.global(n).value_or(0));
                 return right(b, v);
               }};
  return l6RunUntil(Stand::mpu6050, code, practicum::runCap(1), cfg, read);
}

namespace {

// A run on the MPU6050 stand whose knobs turn in phases: the settings at their defaults plus cfg,
// the knobs to knobs[0] at `at`, then to each next once near(r, phase, t, phaseAt) holds for the
// phase (1 the first), or the run ends there once phaseMaxMs have passed. r's globals are read every
// step from 200 ms on; r.endsMs takes each phase's end.
void mpuPhases(L6Rec &r, const std::string &code, const CfgFn &cfg, int at,
               const std::vector<std::pair<double, double>> &knobs,
               const std::function<bool(const L6Rec &, size_t, int, int)> &near, int phaseMaxMs, int cap) {
  sandbox::Machine *machine = nullptr;
  size_t phase = 0;
  int phaseAt = 0;
  bool finished = knobs.empty();
  practicum::RunOpts o;
  o.init = [&cfg](sandbox::Board &bd) {
    sandbox::Lab4Cfg &c = cfgOfBoard(bd);
    c.defaults();
    if (cfg) cfg(c);
    if (bd.ext) bd.ext->reset();
  };
  o.onStart = [&machine](sandbox::Board &, sandbox::Machine &m) { machine = &m; };
  const auto turnTo = [&](sandbox::Board &bd, int t) {
    sandbox::Lab4Cfg &c = cfgOfBoard(bd);
    c.lab6.roll = knobs[phase].first;
    c.lab6.pitch = knobs[phase].second;
    if (machine) machine->poke();
    ++phase;
    phaseAt = t;
  };
  o.onStep = [&](sandbox::Board &bd) {
    if (!machine || finished) return;
    const int t = int(bd.time / sandbox::kTicksPerMs);
    if (bd.time >= kSampleFromT)
      for (auto &[name, values] : r.samples)
        if (auto v = machine->global(name)) values.push_back(*v);
    if (phase == 0) {
      if (t >= at) turnTo(bd, t);
      return;
    }
    const bool close = near(r, phase, t, phaseAt);
    if (!close && t < phaseAt + phaseMaxMs) return;
    r.endsMs.push_back(t);
    // A phase the values never caught up with decides the check: no further turn is needed.
    if (close && phase < knobs.size()) turnTo(bd, t);
    else finished = true;
  };
  o.done = [&finished](sandbox::Board &) { return finished; };
  r.run = practicum::prRun(Stand::mpu6050, code, cap, o);
}

}  // namespace

std::shared_ptr<const L6Rec> prMpuPhasesRun(const std::string &code, const CfgFn &cfg, int64_t turnMs,
                                            const std::vector<std::pair<double, double>> &knobs,
                                            const std::vector<std::string> &names,
                                            const std::vector<std::vector<int64_t>> &want, double tol) {
  const int at = int((std::max(turnMs, kMpuTurnMs) + 19) / 20 * 20);
  constexpr size_t kWindow = kMpuWindowMs / 20 + 1;
  sandbox::Lab4Cfg probe;
  probe.defaults();
  if (cfg) cfg(probe);
  std::string turns;
  for (size_t i = 0; i < knobs.size(); ++i) {
    turns += " " + base::shortest(knobs[i].first) + " " + base::shortest(knobs[i].second) + " [";
    for (int64_t w : i < want.size() ? want[i] : std::vector<int64_t>{}) turns += " " + itos(w);
    turns += "]";
  }
  const std::string key = practicum::runKey(
      {"l6 mpu-phases", l6Key(probe.lab6), itos(at), turns, "[" + words(names, ", ") + "]", base::shortest(tol)}, code);
  return memo().get(key, [&] {
    L6Rec r;
    for (const std::string &n : names) r.samples.emplace_back(n, std::vector<int64_t>{});
    const auto near = [&](const L6Rec &rec, size_t phase, int t, int phaseAt) {
      if (t < phaseAt + kMpuSettleMs + kMpuWindowMs || phase - 1 >= want.size()) return false;
      bool near = true;
      for (size_t n = 0; near && n < rec.samples.size() && n < want[phase - 1].size(); ++n) {
        const auto &v = rec.samples[n].second;
        if (v.size() < kWindow) near = false;
        for (size_t k = v.size() >= kWindow ? v.size() - kWindow : v.size(); near && k < v.size(); ++k)
          near = std::fabs(double(v[k] - want[phase - 1][n])) <= tol;
      }
      // A global the program does not have reads as nothing, never as near.
      return near && !rec.samples.empty() && !rec.samples.front().second.empty();
    };
    const int cap = at + (kMpuPhaseMaxMs + 20) * int(knobs.size()) + 20;
    mpuPhases(r, code, cfg, at, knobs, near, kMpuPhaseMaxMs, cap);
    return r;
  });
}

std::optional<std::vector<int64_t>> prMpuPhaseOff(const L6Rec &rec, size_t i, const std::vector<std::string> &names,
                                                  const std::vector<int64_t> &want, double tol) {
  if (i >= rec.endsMs.size()) {
    // The run stopped before the phase ended: what the program holds is judged as zeros.
    std::vector<int64_t> zeros(names.size(), 0);
    return zeros;
  }
  const int64_t end = rec.endsMs[i];
  return prMpuOffAfter(rec, names, want, tol, end - kMpuWindowMs + 20, end + 20);
}

std::optional<std::vector<int64_t>> prMpuOffAfter(const L6Rec &rec, const std::vector<std::string> &names,
                                                  const std::vector<int64_t> &want, double tol, int64_t fromMs,
                                                  int64_t toMs) {
  const size_t from = size_t(std::max<int64_t>(0, (fromMs - kSampleFromT / 72'000) / 20));
  size_t count = SIZE_MAX;
  for (const std::string &n : names) count = std::min(count, rec.of(n).size());
  if (toMs != INT64_MAX) count = std::min(count, size_t(std::max<int64_t>(0, (toMs - kSampleFromT / 72'000) / 20)));
  if (count == SIZE_MAX || count <= from) {
    // Never sampled: what the program holds is nothing, read as zeros.
    std::vector<int64_t> zeros(names.size(), 0);
    for (size_t i = 0; i < want.size(); ++i)
      if (std::fabs(double(want[i])) > tol) return zeros;
    return std::nullopt;
  }
  for (size_t k = from; k < count; ++k)
    for (size_t i = 0; i < names.size() && i < want.size(); ++i)
      if (std::fabs(double(rec.of(names[i])[k] - want[i])) > tol) {
        std::vector<int64_t> v;
        for (const std::string &n : names) v.push_back(rec.of(n)[k]);
        return v;
      }
  return std::nullopt;
}

sandbox::Mpu6050Bench &mpuOf(const PrRun &run) {
  auto *b = dynamic_cast<sandbox::Mpu6050Bench *>(run.board().ext.get());
  if (!b || !b->dev) throw std::logic_error("no MPU6050 on the board");
  return *b;
}

namespace {
constexpr size_t kTiltWindow = 40;  // 0.8 s of 20 ms samples
constexpr int kTiltHeldSteps = 10;  // 200 ms
}  // namespace

Tilt prMpuTiltRun(const std::string &code, double roll, double pitch) {
  struct Held {
    std::vector<int64_t> r, p;
    int steps = 0;
  };
  auto held = std::make_shared<Held>();
  const L6Until until{"tilt-held", [held, roll, pitch](sandbox::Board &b, const sandbox::Machine &m) {
                        if (b.time <= 0) return false;
                        held->r.push_back(m.global("roll").value_or(0));
                        held->p.push_back(m.global("pitch").value_or(0));
                        if (held->r.size() < kTiltWindow) return false;
                        double sr = 0, sp = 0;
                        for (size_t i = held->r.size() - kTiltWindow; i < held->r.size(); ++i) {
                          sr += double(held->r[i]);
                          sp += double(held->p[i]);
                        }
                        const bool near = std::fabs(sr / kTiltWindow / 100 - roll) <= 1 &&
                                          std::fabs(sp / kTiltWindow / 100 - pitch) <= 1;
                        held->steps = near ? held->steps + 1 : 0;
                        return held->steps >= kTiltHeldSteps;
                      }};
  Tilt t;
  const int cap = practicum::runCap(1) + int(kTiltWindow) * 20 + kTiltHeldSteps * 20;
  t.rec = l6RunUntil(Stand::mpu6050, code, cap, tilt(roll, pitch), until, {"roll", "pitch"});
  const auto tail = [](const std::vector<int64_t> &v) {
    return v.size() > kTiltWindow ? std::vector<int64_t>(v.end() - std::ptrdiff_t(kTiltWindow), v.end()) : v;
  };
  const std::vector<int64_t> rs = tail(t.rec->of("roll")), ps = tail(t.rec->of("pitch"));
  if (auto m = mean(&rs)) t.roll = *m / 100;
  if (auto m = mean(&ps)) t.pitch = *m / 100;
  return t;
}

Tilt prMpuTiltMoveRun(const std::string &code, double roll, double pitch, double roll2, double pitch2, int turnMs,
                      std::optional<std::pair<double, double>> back, std::optional<std::pair<double, double>> again) {
  const int at = (std::max(turnMs, kTiltTurnMs) + 19) / 20 * 20;
  // The angles are looked at once a whole window lies past the turn and the bench has made most
  // of its way (its 250 ms time constant): from then on a window within 1° of the knobs ends the phase.
  constexpr int kSettleMs = 250, kWindowMs = 500;
  constexpr size_t kWindow = kWindowMs / 20 + 1;
  const std::pair<double, double> to{roll2, pitch2};
  if (!back) again.reset();
  // The knobs of each phase after the first turn.
  std::vector<std::pair<double, double>> knobs = {to};
  if (back) knobs.push_back(*back);
  if (again) knobs.push_back(*again);
  std::string turns;
  for (const auto &k : knobs) turns += " " + base::shortest(k.first) + " " + base::shortest(k.second);
  const std::string key = practicum::runKey({"l6 tilt-move", base::shortest(roll), base::shortest(pitch), itos(at), turns}, code);
  // The windows' ends, kept with the run.
  auto rec = memo().get(key, [&] {
    L6Rec r;
    r.samples = {{"roll", {}}, {"pitch", {}}};
    const auto near = [&](const L6Rec &rec, size_t phase, int t, int phaseAt) {
      const auto want = knobs[phase - 1];
      const auto &rs = rec.of("roll"), &ps = rec.of("pitch");
      if (t < phaseAt + kSettleMs + kWindowMs || rs.size() < kWindow || ps.size() < kWindow) return false;
      double sr = 0, sp = 0;
      for (size_t i = rs.size() - kWindow; i < rs.size(); ++i) sr += double(rs[i]);
      for (size_t i = ps.size() - kWindow; i < ps.size(); ++i) sp += double(ps[i]);
      return std::fabs(sr / kWindow / 100 - want.first) <= 1 && std::fabs(sp / kWindow / 100 - want.second) <= 1;
    };
    const int cap = at + (kTiltJudgedAfterMs + kWindowMs + 20) * int(knobs.size());
    mpuPhases(
        r, code,
        [roll, pitch](sandbox::Lab4Cfg &c) {
          c.lab6.roll = roll;
          c.lab6.pitch = pitch;
        },
        at, knobs, near, kTiltJudgedAfterMs + kWindowMs, cap);
    return r;
  });
  Tilt t;
  t.rec = rec;
  // The samples are one a step from 200 ms on: the window is the last 500 ms before each end.
  const auto window = [](const std::vector<int64_t> &v, int until) {
    const size_t to = size_t((until - kSampleFromT / 72'000) / 20) + 1;
    const size_t from = to >= kWindow ? to - kWindow : 0;
    return v.size() >= to ? std::vector<int64_t>(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to))
                          : std::vector<int64_t>{};
  };
  if (!rec->endsMs.empty()) {
    const auto rs = window(rec->of("roll"), rec->endsMs[0]), ps = window(rec->of("pitch"), rec->endsMs[0]);
    if (auto m = mean(&rs)) t.roll = *m / 100;
    if (auto m = mean(&ps)) t.pitch = *m / 100;
  }
  if (back && rec->endsMs.size() > 1) {
    const auto rs = window(rec->of("roll"), rec->endsMs[1]), ps = window(rec->of("pitch"), rec->endsMs[1]);
    if (auto m = mean(&rs)) t.rollBack = *m / 100;
    if (auto m = mean(&ps)) t.pitchBack = *m / 100;
  }
  if (again && rec->endsMs.size() > 2) {
    const auto rs = window(rec->of("roll"), rec->endsMs[2]), ps = window(rec->of("pitch"), rec->endsMs[2]);
    if (auto m = mean(&rs)) t.rollAgain = *m / 100;
    if (auto m = mean(&ps)) t.pitchAgain = *m / 100;
  }
  return t;
}

}  // namespace practicum_lab6
