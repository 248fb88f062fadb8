// The same run asked in any slices and frames: each case runs twice from Run, once in the
// window's timed frames (a clock that cuts frames into slices of any size, ends frames
// anywhere, falls behind and drops its backlog, or the wall clock) and once in whole frames
// that follow it to the same ticks. At random checkpoints both are compared on all a user
// can see: every panel line and readout, the messages, every pin's log, the wired devices'
// counts, the scope's sweep and figures at several time bases, the probes' records. Settings
// (generator, knobs, time base, the speed ×1 ↔ ×10) change at checkpoints, at the same tick
// in both.
//
//   bench_slice_audit [--seed N] [--only SUBSTR]... [--corpus DIR [--corpus-every K]] [--quick]
//
// One "case" line per case (tab-separated), then a "differs" line per unlike item (the first
// few a case): case, checkpoint, tick, what, sliced, whole.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_args.h"
#include "analog/tr_switch_sim.h"
#include "board/board.h"
#include "board/machine.h"
#include "board/periph_adc.h"
#include "board/periph_can.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "board/periph_terminal.h"
#include "board/periph_tim.h"
#include "board/pin_capture.h"
#include "board/scope.h"
#include "lab/enc_step.h"
#include "practicum/host.h"
#include "practicum/task.h"
#include "sandbox/examples/examples.h"
#include "sandbox/panels/panel_item.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

namespace {

using namespace sandbox;

constexpr int64_t kFrameUs = 16'700;

int gClock = -1;  // --clock: every case's sliced run on this clock
double gWholeMs = 0;  // --whole-ms: the whole run's frames this long (board ms), not 16 ms at its speed
bool gPlainWhole = false;  // --plain-whole: the whole run's frames without a clock, as the headless tool's


struct Change {
  int at;  // checkpoint
  std::string path, value;
};

struct Case {
  std::string name;
  Stand stand = Stand::leds;
  std::optional<std::string> example;
  std::optional<std::string> task;
  std::string code;  // empty: the example's own
  std::vector<std::pair<std::string, std::string>> sets;
  std::vector<Change> changes;
  int checkpoints = 6;
  int clock = -1;  // the sliced run's clock; -1: by the case's number
};

// A compared item: its text, and for numbers how far apart two may be.
struct Item {
  std::string key, text;
  std::vector<double> nums;
  double tol = 0;  // absolute, per number; 0: the texts to the letter
};

std::string fmtG(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", v);
  return buf;
}

// Readouts print every digit: each number alike far below any digit shown, words to the letter.
// "steps" counts the circuit's solved steps, what the run cost: left out.
void readoutItems(SandboxSession &s, std::vector<Item> &out) {
  for (const frame::Readout &r : frame::readouts(s)) {
    if (r.name == "steps") continue;
    Item it{"readout " + r.name, "", {}, 0};
    double m = 1e-6;
    for (const std::string &v : r.values) {
      char *e = nullptr;
      const double x = std::strtod(v.c_str(), &e);
      if (*e || e == v.c_str()) {
        it.text += " " + v;
      } else {
        it.text += " #";
        it.nums.push_back(x);
        m = std::max(m, std::abs(x));
      }
    }
    it.tol = 1e-9 * m;
    out.push_back(std::move(it));
  }
}

void scopeItems(SandboxSession &s, const std::string &at, std::vector<Item> &out) {
  if (!acquires(s.stand())) return;
  // A sweep of a copy, forced at this tick: the session's scope keeps its own sweeps. An
  // average over the last sweeps is of the sweeps the frames took, one a frame: one sweep.
  Scope probe = s.scope;
  probe.running = true;
  probe.acqMode = Acquire::normal;
  probe.force(*s.board);
  if (!probe.trace) return;
  const ScopeTrace &tr = *probe.trace;
  for (size_t ch = 0; ch < 2; ++ch) {
    const std::string k = "scope " + at + " ch" + std::to_string(ch + 1);
    if (!tr.lo[ch]) {
      out.push_back({k, "off", {}, 0});
      continue;
    }
    // The sweep as drawn: display noise comes on top of every sample (±1.7 of its step).
    const double n = (s.scope.channels[ch].voltsPerDiv() * 0.012 + 0.006) * (s.scope.channels[ch].bw ? 0.5 : 1.0);
    Item lo{k + " trace", "", {}, 3.6 * n};
    int blank = 0;
    for (double v : *tr.lo[ch]) {
      if (std::isnan(v)) ++blank;
      lo.nums.push_back(std::isnan(v) ? -1e300 : v);
    }
    lo.text = std::to_string(blank) + " blank";
    out.push_back(std::move(lo));
    if (const auto &m = tr.meas[ch]) {
      auto shown = [](std::optional<double> v, const char *unit) { return v ? formatSi(unit, *v, 4) : std::string("****"); };
      out.push_back({k + " meas",
                     shown(m->freq, "Hz") + " " + shown(m->widthPos, "s") + " " + shown(m->widthNeg, "s") + " " +
                         shown(m->rise, "s") + " " + (m->duty ? fmtG(std::round(*m->duty * 10) / 10) : "-") + " " +
                         formatSi("V", m->vpp, 3) + " " + formatSi("V", m->vavg, 3),
                     {}, 0});
    } else {
      out.push_back({k + " meas", "none", {}, 0});
    }
  }
}

// Everything shown at this tick, in one order for both runs.
std::vector<Item> shown(SandboxSession &s, bool deep) {
  std::vector<Item> out;
  const Machine *m = s.machine.get();
  if (m) {
    std::string g;
    for (int64_t v : m->globals) g += " " + std::to_string(v);
    for (const auto &a : m->arrays) {
      g += " [";
      for (int64_t v : a) g += " " + std::to_string(v);
      g += "]";
    }
    out.push_back({"machine", std::to_string(m->cycles) + " state " + std::to_string(int(m->state)) + " line " +
                                  std::to_string(m->line) + " irqs " + std::to_string(m->irqCount),
                   {}, 0});
    out.push_back({"globals", g, {}, 0});
  }
  for (const SbMessage &msg : s.messages) out.push_back({"message", msg.key.value_or("-") + " " + msg.en, {}, 0});
  for (const PanelItem &p : frame::panel(s, false))
    out.push_back({"panel " + p.label, p.value + "|" + std::to_string(int(p.chosen)) + "|" + p.note + "|" + std::to_string(int(p.role)), {}, 0});
  readoutItems(s, out);
  Board &b = *s.board;
  if (b.capture) {
    b.syncCapture();
    for (size_t n = 0; n < b.capture->logs.size(); ++n) {
      const EdgeLog &l = b.capture->logs[n];
      std::string t = std::to_string(l.dropped) + " " + std::to_string(int(l.initial)) + ":";
      for (size_t i = 0; i < l.size(); ++i)
        t += " " + std::to_string(l.times[i]) + "/" + std::to_string(int(l.levels[i])) + "/" + std::to_string(l.drives[i]);
      out.push_back({"pin " + pinName(int(n)), t, {}, 0});
    }
  }
  {
    std::string t;
    for (bool l : b.lit) t += l ? '1' : '0';
    for (int64_t x : b.litTime) t += " " + std::to_string(x);
    t += " toggles " + std::to_string(b.toggles);
    for (const std::string &k : b.shown) t += " " + k;
    out.push_back({"board", t, {}, 0});
  }
  if (auto *a = dynamic_cast<AdcPeriph *>(b.periph(Periph::adc)))
    out.push_back({"adc", std::to_string(a->conversions) + " " + std::to_string(a->log.size()), {}, 0});
  if (auto *i = dynamic_cast<I2cPeriph *>(b.periph(Periph::i2c)))
    out.push_back({"i2c", std::to_string(i->bytes) + " " + std::to_string(i->nacks), {}, 0});
  if (auto *c = dynamic_cast<CanPeriph *>(b.periph(Periph::can)))
    out.push_back({"can", std::to_string(c->tec) + " " + std::to_string(c->rec) + " " + std::to_string(c->log.size()), {}, 0});
  if (auto *o = dynamic_cast<OledDevice *>(b.periph(Periph::oled))) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t x : o->ram) h = (h ^ x) * 1099511628211ull;
    out.push_back({"oled", std::to_string(o->dataBytes) + " " + std::to_string(o->cmdBytes) + " " + std::to_string(h), {}, 0});
  }
  if (auto *t = terminalOf(b)) out.push_back({"terminal", t->text(), {}, 0});
  for (int n = 1; n <= 4; ++n)
    if (TimPeriph *t = timOf(b, n))
      out.push_back({"tim" + std::to_string(n), std::to_string(t->updates) + " " + std::to_string(t->captures), {}, 0});
  if (auto *e = dynamic_cast<EncStepBench *>(b.ext.get())) {
    e->advance(b.time);
    out.push_back({"stepper", "", {e->theta, e->omega, double(e->stepCount)}, 1e-9});
  }
  if (!deep) return out;
  // The scope at the stand's time base and at two others, then put back.
  const int tdiv = s.scope.tdiv;
  for (int d : {tdiv, std::max(tdiv - 4, 0), std::min(tdiv + 3, int(kScopeTimeBase.size()) - 1)}) {
    s.scope.tdiv = d;
    scopeItems(s, formatSi("s", kScopeTimeBase[size_t(d)]), out);
  }
  s.scope.tdiv = tdiv;
  // The probes' records where both hold samples, as the traces draw them.
  if (b.nodes && s.stand() != Stand::scope)
    for (int id : b.nodes->probes()) {
      const auto f = b.nodes->nodeSignal(b, id);
      if (!f) continue;
      Item it{"record " + std::to_string(id), "", {}, 0};
      const double from = b.nodes->sampledFrom(id);
      for (int k = 0; k < 300; ++k) {
        const double t = double(b.time) - k * 4'001.0;
        it.nums.push_back(t < from ? -1e300 : f(t));
      }
      double mx = 1;
      for (double v : it.nums) mx = std::max(mx, v > -1e299 ? std::abs(v) : 0.0);
      it.tol = 1e-9 * mx;
      out.push_back(std::move(it));
    }
  return out;
}

// The record comparison leaves out what only one run holds (its record reaches further back).
bool alike(const Item &a, const Item &b, std::string &why) {
  if (a.key != b.key) {
    why = "key";
    return false;
  }
  const bool record = a.key.rfind("record ", 0) == 0;
  if (a.text != b.text && !record) {
    why = "text";
    return false;
  }
  if (a.nums.size() != b.nums.size()) {
    why = "count";
    return false;
  }
  double worst = 0;
  size_t at = 0;
  int over = 0;
  for (size_t i = 0; i < a.nums.size(); ++i) {
    const double x = a.nums[i], y = b.nums[i];
    if (record && (x < -1e299 || y < -1e299)) continue;
    if ((x < -1e299) != (y < -1e299)) {
      why = "blank at " + std::to_string(i);
      return false;
    }
    const double d = std::abs(x - y);
    over += d > std::max(a.tol, b.tol);
    if (d > worst) worst = d, at = i;
  }
  if (worst > std::max(a.tol, b.tol) || std::isnan(worst)) {
    why = "by " + fmtG(worst) + " (" + std::to_string(over) + " of " + std::to_string(a.nums.size()) + ") at " + std::to_string(at) + " (" + fmtG(a.nums[at]) + " against " + fmtG(b.nums[at]) + ")";
    return false;
  }
  return true;
}

// From a little before where two texts part.
std::string brief(const Item &i, const Item &o) {
  std::string t = i.text;
  size_t k = 0;
  while (k < t.size() && k < o.text.size() && t[k] == o.text[k]) ++k;
  if (k > 40) t = "…" + t.substr(k - 40);
  if (!i.nums.empty() && i.text.find('#') != std::string::npos) {
    t += " =";
    for (double v : i.nums) t += " " + fmtG(v);
  }
  if (t.size() > 160) t = t.substr(0, 160) + "…";
  return t;
}

double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

std::unique_ptr<SandboxSession> open(const Case &c, std::string &error) {
  std::unique_ptr<SandboxSession> s;
  if (c.task) {
    const practicum::PracticumTask *t = practicum::findTask(*c.task);
    if (!t) {
      error = "unknown task";
      return nullptr;
    }
    frame::Options opt;
    opt.stand = t->stand;
    opt.ru = false;
    s = frame::prepare(opt, error);
    if (!s) return nullptr;
    practicum::openTask(*s, *t);
  } else {
    frame::Options opt;
    opt.stand = c.stand;
    opt.ru = false;
    opt.example = c.example;
    s = frame::prepare(opt, error);
    if (!s) return nullptr;
  }
  for (const auto &[path, value] : c.sets)
    if (auto err = frame::set(*s, path, value)) {
      error = path + ": " + *err;
      return nullptr;
    }
  s->edit(c.code.empty() && c.example ? findExample(*c.example)->code(false) : c.code);
  s->board->enableCapture();
  s->benchChanged();
  return s;
}

// Both runs from Run. The switch stand's settings live in the sandbox's one bench, which both
// share here: a circuit made before the other run's setup would start afresh once running, so
// both start from the settings as they are now.
bool start(SandboxSession &s, std::string &error) {
  if (s.stand() == Stand::trSwitch) tr_switch::TrSwitchSim::of(*s.board).sync(*s.board);
  s.run();
  if (!s.running) error = "does not run: " + (s.messages.empty() ? std::string() : s.messages.front().en);
  return s.running;
}

std::optional<std::string> apply(SandboxSession &s, const std::string &path, const std::string &value) {
  if (path == "speed") {
    s.setSpeed(std::stoi(value));
    return std::nullopt;
  }
  if (path == "tdiv") {
    s.scope.tdiv = std::clamp(std::stoi(value), 0, int(kScopeTimeBase.size()) - 1);
    s.benchChanged();
    return std::nullopt;
  }
  return frame::set(s, path, value);
}

// The whole run brought to the sliced run's tick in frames of 16 ms at its speed, the last
// ending there.
void follow(SandboxSession &w, int64_t tick) {
  const double per = 16.0 * kSpeedFactors[size_t(w.speed)] * double(kTicksPerMs);
  const double step = gWholeMs > 0 ? gWholeMs * double(kTicksPerMs) : per;
  while (w.running && w.machine && w.machine->cycles < tick) {
    const int64_t to = std::min<int64_t>(tick, w.machine->cycles + int64_t(step));
    w.lastElapsed = 0;
    w.targetCycles = double(to) - per;
    const int64_t before = w.machine->cycles;
    w.onTick(1);
    if (w.machine->cycles == before) break;
  }
}

bool runningUp(SandboxSession &s) { return s.amp.paced() || s.two.paced() || s.analog.paced(); }

struct Result {
  int compared = 0, differs = 0, cut = 0, frames = 0;
  double cpuSliced = 0, cpuWhole = 0;
  std::string note;
};

Result audit(const Case &c, uint32_t seed, std::ostream &out) {
  Result r;
  std::mt19937 rng(seed);
  std::string error;
  auto s = open(c, error), w = open(c, error);
  if (!s || !w || !start(*s, error) || !start(*w, error)) {
    r.note = error;
    return r;
  }
  w->frameClock = [] { return int64_t{0}; };
  const int mode = gClock >= 0 ? gClock : c.clock >= 0 ? c.clock : int(seed % 4);
  static const char *const kModes[] = {"light", "cut", "instr", "wall", "whole", "plain"};
  r.note = kModes[mode];
  std::uniform_real_distribution<double> light(0.0005, 0.009), heavy(0.004, 0.05);
  int64_t seen = 0;
  double charged = 0;
  SandboxSession *sp = s.get();
  if (mode == 0 || mode == 1)
    s->frameClock = [&, sp, mode] {
      charged += double(sp->board->time - seen) * (mode == 0 ? light(rng) : heavy(rng));
      seen = sp->board->time;
      return int64_t(charged);
    };
  else if (mode == 2)
    s->frameClock = [sp] { return sp->machine ? (sp->machine->instructions - sp->machine->spun) / 250 : 0; };
  else if (mode == 3)
    s->frameClock = &SandboxSession::wallClockUs;
  else if (mode == 4)
    s->frameClock = [] { return int64_t{0}; };
  else
    s->frameClock = nullptr;
  if (gPlainWhole) w->frameClock = nullptr;
  int64_t clock = 1'000;
  for (int cp = 0; cp < c.checkpoints && s->running; ++cp) {
    std::uniform_int_distribution<int> nFrames(2, 7), extra(0, 3), at(1, kFrameUs - 1);
    const int n = nFrames(rng);
    double t0 = cpuMs();
    for (int f = 0; f < n && s->running; ++f) {
      std::vector<int64_t> ends;
      for (int k = extra(rng); k > 0; --k) ends.push_back(clock + at(rng));
      std::sort(ends.begin(), ends.end());
      for (int64_t e : ends) s->onTick(e);
      clock += kFrameUs;
      s->onTick(clock);
      r.cut += s->lagging;
      ++r.frames;
    }
    r.cpuSliced += cpuMs() - t0;
    if (!s->machine) break;
    const int64_t tick = s->machine->cycles;
    t0 = cpuMs();
    follow(*w, tick);
    r.cpuWhole += cpuMs() - t0;
    if (!w->machine || w->machine->cycles != tick) {
      out << "differs\t" << c.name << "\t" << cp << "\t" << tick << "\ttick\t" << tick << "\t"
          << (w->machine ? w->machine->cycles : -1) << "\n";
      ++r.differs;
      break;
    }
    if (!runningUp(*s)) {
      const bool deep = cp % 2 == 1 || cp == c.checkpoints - 1;
      const std::vector<Item> a = shown(*s, deep), b = shown(*w, deep);
      ++r.compared;
      std::map<std::string, int> told;
      for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const Item none{"(none)", "", {}, 0};
        const Item &x = i < a.size() ? a[i] : none, &y = i < b.size() ? b[i] : none;
        std::string why;
        if (alike(x, y, why)) continue;
        ++r.differs;
        if (told[x.key]++ == 0 && r.differs <= 12)
          out << "differs\t" << c.name << "\t" << cp << "\t" << tick << "\t" << x.key << " " << why << "\t" << brief(x, y)
              << "\t" << brief(y, x) << "\n";
      }
    }
    for (const Change &ch : c.changes)
      if (ch.at == cp) {
        if (auto err = apply(*s, ch.path, ch.value)) {
          out << "refused\t" << c.name << "\t" << ch.path << "=" << ch.value << "\t" << *err << "\n";
          continue;
        }
        apply(*w, ch.path, ch.value);
      }
  }
  return r;
}

// A program's pace made slower, its start later, or its reads once a second.
std::optional<std::string> neighbour(const std::string &code, int kind) {
  static const std::regex delay(R"(HAL_Delay\(\s*(\d+)\s*\))");
  std::string out;
  if (kind == 0 || kind == 2) {
    std::smatch m;
    if (!std::regex_search(code, m, delay)) return std::nullopt;
    std::string rest = code;
    while (std::regex_search(rest, m, delay)) {
      const long ms = std::stol(m[1].str());
      out += m.prefix().str() + "HAL_Delay(" + std::to_string(kind == 0 ? ms * 3 + 7 : 1000) + ")";
      rest = m.suffix().str();
    }
    return out + rest;
  }
  for (const char *anchor : {"SystemClock_Config();", "int main(void) {", "int main(void)\n{"}) {
    const size_t at = code.find(anchor);
    if (at == std::string::npos) continue;
    out = code;
    out.insert(at + std::string(anchor).size(), "\n  HAL_Delay(213);");
    return out;
  }
  return std::nullopt;
}

// The settings a user turns on the stand: each numeric knob up and down, switches over, the
// generator's frequency, level and wave where the stand wires it, and the time base.
std::vector<std::pair<std::string, std::string>> turns(const Case &c) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string error;
  frame::Options o;
  o.stand = c.stand;
  o.example = c.example;
  auto s = frame::prepare(o, error);
  if (!s) return out;
  for (const auto &[path, value] : frame::cfg(*s)) {
    // The switch stand's settings live in the sandbox's one bench, which both runs here share.
    if (path.rfind("trBench.", 0) == 0 || path.rfind("analog.mode", 0) == 0 || path.rfind("amp.mode", 0) == 0) continue;
    if (value == "true" || value == "false") {
      out.emplace_back(path, value == "true" ? "false" : "true");
      continue;
    }
    char *end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end) continue;
    for (double to : {v * 2, v + 1, v / 2, v - 1}) {
      auto probe = frame::prepare(o, error);
      if (probe && to != v && !frame::set(*probe, path, frame::num(to))) {
        out.emplace_back(path, frame::num(to));
        break;
      }
    }
  }
  const Stand st = c.stand;
  if (st == Stand::scope || st == Stand::trAmp || st == Stand::twoTr || st == Stand::analog || st == Stand::adc) {
    const double f = s->gen.channels[0].freq, a = s->gen.channels[0].amp;
    out.emplace_back("gen1.freq", frame::num(f * 3.7));
    out.emplace_back("gen1.amp", frame::num(a * 0.6));
    out.emplace_back("gen1.wave", "square");
    out.emplace_back("gen1.freq", frame::num(f));
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc), only;
  uint32_t seed = 1;
  std::string corpus;
  int corpusEvery = 10;
  bool quick = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--seed" && i + 1 < args.size()) seed = uint32_t(std::stoul(args[++i]));
    else if (args[i] == "--only" && i + 1 < args.size()) only.push_back(args[++i]);
    else if (args[i] == "--corpus" && i + 1 < args.size()) corpus = args[++i];
    else if (args[i] == "--corpus-every" && i + 1 < args.size()) corpusEvery = std::max(1, std::stoi(args[++i]));
    else if (args[i] == "--quick") quick = true;
    else if (args[i] == "--plain-whole") gPlainWhole = true;
    else if (args[i] == "--whole-ms" && i + 1 < args.size()) gWholeMs = std::stod(args[++i]);
    else if (args[i] == "--clock" && i + 1 < args.size()) gClock = std::stoi(args[++i]);
    else {
      std::cerr << "usage: bench_slice_audit [--seed N] [--only SUBSTR]... [--corpus DIR [--corpus-every K]] [--quick]\n";
      return 2;
    }
  }
  std::vector<Case> cases;
  std::mt19937 pick(seed);
  for (const SandboxExample &e : catalogue()) {
    Case c;
    c.name = e.id;
    c.stand = e.stand;
    c.example = e.id;
    // Each turn at its own checkpoint, a speed change among them.
    const auto t = turns(c);
    int at = 1;
    for (const auto &[path, value] : t) c.changes.push_back({at++ % 5 + 1, path, value});
    c.changes.push_back({2, "speed", "6"});
    c.changes.push_back({4, "speed", "3"});
    c.checkpoints = 7;
    cases.push_back(c);
    if (quick) continue;
    const std::string code = e.code(false);
    static const char *const kKinds[] = {"slower", "later", "1s"};
    for (int k = 0; k < 3; ++k)
      if (auto n = neighbour(code, k); n && *n != code) {
        Case v = c;
        v.name = e.id + "~" + kKinds[k];
        v.code = *n;
        if (k == 2) {
          v.changes.push_back({0, "speed", "6"});
          v.checkpoints = 8;
        }
        cases.push_back(std::move(v));
      }
  }
  // The switch stand at rates and duties across its grid, each circuit of its examples.
  {
    const std::string base = findExample("tr_motor_10k")->code(false);
    for (const SandboxExample &e : catalogue()) {
      if (e.stand != Stand::trSwitch) continue;
      for (int arr : {719, 239, 71, 35, 17, 8}) {
        const int pct = std::uniform_int_distribution<int>(1, 9)(pick) * 10 + (arr == 71 ? -1 : 0);
        const int ccr = std::max(1, (arr + 1) * pct / 100);
        std::string code = base;
        for (auto [from, to] : {std::pair<std::string, std::string>{"TIM1->ARR = 7200 - 1;", "TIM1->ARR = " + std::to_string(arr) + ";"},
                                {"TIM1->CCR1 = 3600;", "TIM1->CCR1 = " + std::to_string(ccr) + ";"}}) {
          const size_t p = code.find(from);
          if (p != std::string::npos) code.replace(p, from.size(), to);
        }
        Case c;
        c.name = e.id + "@" + std::to_string(72000 / (arr + 1)) + "kHz/" + std::to_string(pct) + "%";
        c.stand = e.stand;
        c.example = e.id;
        c.code = code;
        c.checkpoints = 5;
        cases.push_back(std::move(c));
      }
    }
  }
  // The op-amp bench at fast sources, where a whole frame jumps over its record.
  for (const char *ex : {"an_schmitt", "an_comp", "an_inv", "an_integr", "an_rc_low"})
    for (const char *f : {"5000", "9500", "12000", "30000", "100000"}) {
      Case c;
      c.name = std::string(ex) + "@" + f + "Hz";
      c.stand = Stand::analog;
      c.example = ex;
      c.sets = {{"gen1.freq", f}};
      c.changes = {{2, "gen1.amp", "0.7"}, {3, "speed", "6"}, {4, "speed", "3"}};
      c.checkpoints = 6;
      for (int clock : {0, 1}) {
        c.clock = clock;
        cases.push_back(c);
        c.name += "#cut";
      }
    }
  // Waits on a timer's flag and CEN on the keypad stand, whose model vouches for a scan's
  // repeated turns: a scan paced by TIM3's polled update, each row settled by a one-pulse
  // TIM2, keys scripted.
  {
    Case c;
    c.name = "keypad scan paced by TIM3's flag, TIM2 one-pulse settle";
    c.stand = Stand::keypad;
    c.code = R"(#include "stm32f10x.h"
volatile int keys, scans, last = -1;
int main(void) {
  SystemClock_Config();
  RCC->APB2ENR |= RCC_APB2ENR_IOPAEN | RCC_APB2ENR_IOPBEN;
  RCC->APB1ENR |= RCC_APB1ENR_TIM2EN | RCC_APB1ENR_TIM3EN;
  GPIOA->CRL = (GPIOA->CRL & 0xFFFF0000u) | 0x8888u;
  GPIOA->ODR |= 0xFu;
  GPIOB->CRH = (GPIOB->CRH & 0x0000FFFFu) | 0x66660000u;
  GPIOB->BSRR = 0xF000u;
  TIM2->PSC = 0;
  TIM2->ARR = 431;
  TIM3->PSC = 71;
  TIM3->ARR = 4999;
  TIM3->CR1 = TIM_CR1_CEN;
  int was = -1, same = 0, stable = -1;
  while (1) {
    while (!(TIM3->SR & TIM_SR_UIF)) {}
    TIM3->SR = 0;
    scans++;
    int key = -1;
    for (int r = 0; r < 4; r++) {
      GPIOB->BSRR = 0x10000000u << r;
      TIM2->CR1 = TIM_CR1_OPM | TIM_CR1_CEN;
      while (TIM2->CR1 & TIM_CR1_CEN) {}
      int idr = GPIOA->IDR & 0xF;
      GPIOB->BSRR = 0x1000u << r;
      for (int k = 0; k < 4; k++)
        if (!(idr & (1 << k))) key = 4 * r + k;
    }
    if (key == was) {
      if (same < 3) same++;
      else if (key != stable) {
        stable = key;
        if (key >= 0) {
          keys++;
          last = key;
        }
      }
    } else {
      was = key;
      same = 0;
    }
  }
}
)";
    c.sets = {{"lab.lab6.keyScript", "100:1:80,400:9:60,700:0:90"}};
    c.changes = {{2, "speed", "6"}, {4, "speed", "3"}};
    cases.push_back(std::move(c));
  }
  if (!corpus.empty()) {
    std::ifstream list(corpus + "/expected.tsv");
    std::string line;
    for (int n = 0; std::getline(list, line); ++n) {
      if (n % corpusEvery) continue;
      std::istringstream f(line);
      std::string file, task;
      if (!std::getline(f, file, '\t') || !std::getline(f, task, '\t')) continue;
      std::ifstream in(corpus + "/" + file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      Case c;
      c.name = file;
      c.task = task;
      c.code = text.str();
      const practicum::PracticumTask *t = practicum::findTask(task);
      if (!t) continue;
      c.stand = t->stand;
      c.sets = corpusSets(c.code);
      c.changes.push_back({2, "speed", "6"});
      c.changes.push_back({4, "speed", "3"});
      cases.push_back(std::move(c));
    }
  }
  std::cout << "case\tname\tclock\tframes\tcut\tcompared\tdiffers\tcpu_sliced_ms\tcpu_whole_ms\n";
  int bad = 0, n = 0;
  for (const Case &c : cases) {
    if (!only.empty() && std::none_of(only.begin(), only.end(), [&](const std::string &o) { return c.name.find(o) != std::string::npos; }))
      continue;
    std::ostringstream details;
    const Result r = audit(c, seed * 7919u + uint32_t(n++), details);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f\t%.1f", r.cpuSliced, r.cpuWhole);
    std::cout << "case\t" << c.name << "\t" << r.note << "\t" << r.frames << "\t" << r.cut << "\t" << r.compared << "\t"
              << r.differs << "\t" << buf << "\n"
              << details.str() << std::flush;
    bad += r.differs > 0;
  }
  std::cout << "# cases with a difference: " << bad << " of " << n << "\n";
  return 0;
}
