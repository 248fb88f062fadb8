// Students' programs in the window's timed frames: every program of a practicum corpus (its
// expected.tsv: file, task, verdict; a first line "// args: --set PATH=VALUE ..." sets the
// bench) opened on its task's stand as the sandbox opens it and run from Run, frames 16.7 ms
// apart on the wall clock as the window's ticker gives them, beside the same run in whole
// frames. Then the bench's settings turned during a run (each lab knob, the generator's
// frequency, level and wave, the scope's time base), each followed by two frames, and what
// the panel, readouts and messages show after it against the same changes at the same ticks
// in whole frames.
//
//   bench_corpus_frames CORPUS_DIR [-j N] [--frames N] [--x10-every K] [--scripted SEED] [TASK...]
//
// One line per run (tab-separated, a header first), then the lists a run must stay out of:
// a frame said behind while it took well under the frame's time; timed frames dearer per ms
// of board than whole ones where whole frames fit; a frame or change over 50 ms of CPU;
// a panel line, readout or message that depends on how the run was sliced.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "corpus_args.h"
#include "practicum/host.h"
#include "practicum/task.h"
#include "sandbox/panels/panel_item.h"
#include "sandbox/session/session.h"
#include "sandbox/session/stand_frame.h"

namespace {

using namespace sandbox;

constexpr int64_t kFrameUs = 16'700;
constexpr double kWorstCpuMs = 50;

double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Student {
  std::string file, task, want, code;
  std::vector<std::pair<std::string, std::string>> sets;
};

std::vector<Student> readCorpus(const std::string &dir, const std::vector<std::string> &only) {
  std::vector<Student> out;
  std::ifstream list(dir + "/expected.tsv");
  std::string line;
  while (std::getline(list, line)) {
    std::istringstream f(line);
    Student p;
    if (!std::getline(f, p.file, '\t') || !std::getline(f, p.task, '\t') || !std::getline(f, p.want, '\t')) continue;
    if (!only.empty() && std::find(only.begin(), only.end(), p.task) == only.end()) continue;
    std::ifstream in(dir + "/" + p.file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    p.code = text.str();
    p.sets = corpusSets(p.code);
    out.push_back(std::move(p));
  }
  return out;
}

// The task opened on a fresh session of its stand with the program in the editor, as the
// sandbox and the headless check open it; null when the task or a setting is unknown.
std::unique_ptr<SandboxSession> open(const Student &p, std::string &error) {
  const practicum::PracticumTask *t = practicum::findTask(p.task);
  if (!t) {
    error = "unknown task";
    return nullptr;
  }
  sandbox::frame::Options opt;
  opt.stand = t->stand;
  auto s = sandbox::frame::prepare(opt, error);
  if (!s) return nullptr;
  practicum::openTask(*s, *t);
  for (const auto &[path, value] : p.sets)
    if (auto err = sandbox::frame::set(*s, path, value)) {
      error = *err;
      return nullptr;
    }
  s->edit(p.code);
  return s;
}

// Timed: the wall clock, as the window's ticker sets it. Whole: a clock that never moves, so
// every frame runs to its target without the headless runs' instruction budget.
// --scripted SEED: a clock that moves a random 0–3 ms at each read in place of the wall
// clock, so that a run's slices are the same every time.
long gSeed = -1;
void clockFor(SandboxSession &s, bool timed) {
  if (timed && gSeed >= 0) {
    s.frameClock = [rng = std::make_shared<std::mt19937>(uint32_t(gSeed)), t = std::make_shared<int64_t>(0)] {
      return *t += std::uniform_int_distribution<int64_t>(0, 3000)(*rng);
    };
  } else if (timed) s.frameClock = &SandboxSession::wallClockUs;
  else s.frameClock = [] { return int64_t{0}; };
}

struct Frames {
  int frames = 0, behind = 0, behindUnder = 0, shown = 0, worstAt = -1;
  double cpu = 0, wall = 0, worst = 0, boardMs = 0, wholeWorst = 0;
};

Frames runFrames(SandboxSession &s, int n, int64_t &clock) {
  const SandboxL10n texts(Lang::en);
  Frames r;
  const int64_t c0 = s.machine ? s.machine->cycles : 0;
  for (; r.frames < n && s.running; ++r.frames) {
    const int64_t w0 = SandboxSession::wallClockUs();
    const double t0 = cpuMs();
    s.onTick(clock += kFrameUs);
    const double took = cpuMs() - t0;
    const double wall = double(SandboxSession::wallClockUs() - w0) / 1000.0;
    r.cpu += took;
    r.wall += wall;
    if (took > r.worst) r.worstAt = r.frames;
    r.worst = std::max(r.worst, took);
    r.behind += s.lagging ? 1 : 0;
    // Behind while the frame took under three quarters of its time on the wall clock.
    if (s.lagging && wall < 0.75 * double(s.frameTimeUs) / 1000.0) ++r.behindUnder;
    r.shown += s.status(texts).lagging ? 1 : 0;
  }
  r.boardMs = s.machine ? double(s.machine->cycles - c0) / double(kTicksPerMs) : 0;
  return r;
}

// The settings a student turns on the stand during a run, in order, each a change of its own:
// every lab knob and switch, the generator where the stand wires it, the scope's time base.
std::vector<std::pair<std::string, std::string>> changesFor(SandboxSession &s) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto &[path, value] : sandbox::frame::cfg(s)) {
    if (value == "true" || value == "false") {
      out.emplace_back(path, value == "true" ? "false" : "true");
      continue;
    }
    char *end = nullptr;
    const double v = std::strtod(value.c_str(), &end);
    if (value.empty() || *end) continue;  // a choice by name or a script: left alone
    for (double to : {v * 2, v + 1, v / 2, v - 1}) {
      // Only values the setting takes: tried on a copy of the session's stand first.
      std::string error;
      auto probe = sandbox::frame::prepare({s.stand(), true, std::nullopt, {}}, error);
      if (probe && to != v && !sandbox::frame::set(*probe, path, sandbox::frame::num(to))) {
        out.emplace_back(path, sandbox::frame::num(to));
        break;
      }
    }
  }
  bool gen = false;
  for (const sandbox::frame::SettingOwner &o : sandbox::frame::owners())
    if (o.prefix == "gen1" && !o.fields(s).empty()) gen = true;
  const sandbox::Stand st = s.stand();
  if (gen && st != sandbox::Stand::trSwitch && (sandbox::acquires(st) || st == sandbox::Stand::trAmp ||
                                               st == sandbox::Stand::twoTr || st == sandbox::Stand::analog ||
                                               st == sandbox::Stand::adc)) {
    const double f = s.gen.channels[0].freq, a = s.gen.channels[0].amp;
    out.emplace_back("gen1.freq", sandbox::frame::num(f * 10));
    out.emplace_back("gen1.amp", sandbox::frame::num(a / 2));
    out.emplace_back("gen1.wave", "square");
    out.emplace_back("gen1.wave", "noise");
    out.emplace_back("gen1.freq", sandbox::frame::num(f));
  }
  if (sandbox::acquires(st)) {
    out.emplace_back("tdiv", "-3");
    out.emplace_back("tdiv", "3");
  }
  return out;
}

std::optional<std::string> apply(SandboxSession &s, const std::string &path, const std::string &value) {
  if (path == "tdiv") {
    s.scope.tdiv = std::clamp(s.scope.tdiv + std::stoi(value), 0, 24);
    s.benchChanged();
    return std::nullopt;
  }
  return sandbox::frame::set(s, path, value);
}

// What a user sees of the run: panel lines, readouts, the messages.
std::vector<std::string> shown(SandboxSession &s) {
  std::vector<std::string> out;
  for (const PanelItem &item : sandbox::frame::panel(s, false)) out.push_back("panel " + panelLine(item));
  for (const sandbox::frame::Readout &r : sandbox::frame::readouts(s)) {
    std::string line = "readout " + r.name;
    for (const std::string &v : r.values) line += " " + v;
    out.push_back(line);
  }
  for (const SbMessage &m : s.messages) out.push_back("message " + m.key.value_or("-") + " " + m.en);
  out.push_back("time " + std::to_string(s.machine ? s.machine->cycles : -1));
  return out;
}

std::string tsv(const std::vector<std::string> &cells) {
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) out += (i ? "\t" : "") + cells[i];
  return out + "\n";
}

std::string fmt(double v, int digits = 3) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// A run at a speed index, timed or whole: one "run" line.
std::string runLine(const Student &p, int speed, bool timed, int n, Frames *keep = nullptr) {
  std::string error;
  auto s = open(p, error);
  const std::string mode = std::string(timed ? "timed" : "whole") + (speed == 6 ? "10" : "1");
  if (!s) return tsv({"run", p.file, p.task, p.want, mode, "error: " + error});
  clockFor(*s, timed);
  s->setSpeed(speed);
  s->run();
  if (!s->running)
    return tsv({"run", p.file, p.task, p.want, mode, "does not run: " + (s->messages.empty() ? "" : s->messages.front().en)});
  int64_t clock = 0;
  const Frames r = runFrames(*s, n, clock);
  if (keep) *keep = r;
  const int f = std::max(r.frames, 1);
  return tsv({"run", p.file, p.task, p.want, mode, std::to_string(r.frames), fmt(r.boardMs / f), fmt(r.cpu / f),
              fmt(r.wall / f), std::to_string(r.behind), std::to_string(r.behindUnder), std::to_string(r.shown),
              fmt(r.worst), std::to_string(r.worstAt), fmt(r.cpu / std::max(r.boardMs, 1e-9), 4)});
}

// Two lines shown alike: panel lines and messages to the letter; the headless tool's readouts,
// which print every digit of a double, to far more digits than any panel shows.
bool alike(const std::string &a, const std::string &b) {
  if (a == b) return true;
  if (a.rfind("readout ", 0) != 0 || b.rfind("readout ", 0) != 0) return false;
  std::istringstream x(a), y(b);
  std::string u, v;
  while (true) {
    const bool more = bool(x >> u);
    if (more != bool(y >> v)) return false;
    if (!more) return true;
    if (u == v) continue;
    char *eu = nullptr, *ev = nullptr;
    const double p = std::strtod(u.c_str(), &eu), q = std::strtod(v.c_str(), &ev);
    if (*eu || *ev || !(std::fabs(p - q) <= 1e-7 * std::max(std::fabs(p), std::fabs(q)) + 1e-15)) return false;
  }
}

// A circuit still running its record up after a change: the scope and the panel show the
// last sweep until it is there, by design.
bool runningUp(SandboxSession &s) { return s.amp.paced() || s.two.paced() || s.analog.paced(); }

// The settings turned during a timed run at ×1, beside the same run in whole frames ending at
// the timed frames' ticks with the same changes there, both read as the window reads them
// after every frame: one "change" line, and "differs" lines for the first frame shown unlike
// (with the change before it).
std::string changeLines(const Student &p) {
  std::string error;
  auto s = open(p, error), w = open(p, error);
  if (!s || !w) return "";
  clockFor(*s, true);
  clockFor(*w, false);
  s->run();
  w->run();
  if (!s->running) return "";
  int64_t clock = 0;
  std::string out, last = "start";
  bool told = false;
  auto compare = [&](const std::string &when) {
    const std::vector<std::string> a = shown(*s), b = shown(*w);
    if (told) return;
    for (size_t i = 0, n = 0; i < std::max(a.size(), b.size()) && n < 4; ++i) {
      const std::string x = i < a.size() ? a[i] : "(none)", y = i < b.size() ? b[i] : "(none)";
      if (alike(x, y)) continue;
      out += tsv({"differs", p.file, p.task, when, x, y});
      ++n;
      told = true;
    }
  };
  auto frames = [&](int n) {
    double worst = 0;
    for (int i = 0; i < n && s->running; ++i) {
      const double t0 = cpuMs();
      s->onTick(clock += kFrameUs);
      worst = std::max(worst, cpuMs() - t0);
      // A first frame of 16 ms lands the whole run's target on the same tick.
      w->lastElapsed = 0;
      w->targetCycles =
          double(s->machine->cycles) - 16.0 * kSpeedFactors[size_t(w->speed)] * double(kTicksPerMs) + 0.5;
      w->onTick(1);
      if (!runningUp(*s)) compare(last);
    }
    return worst;
  };
  frames(16);
  const auto changes = changesFor(*s);
  double worst = 0;
  std::string worstWhat = "-";
  for (const auto &[path, value] : changes) {
    if (!s->running) break;
    last = path + "=" + value;
    const double t0 = cpuMs();
    if (auto err = apply(*s, path, value)) return tsv({"change", p.file, p.task, "refused " + *err});
    double took = cpuMs() - t0;
    apply(*w, path, value);
    took = std::max(took, frames(2));
    if (took > worst) worstWhat = last;
    worst = std::max(worst, took);
  }
  frames(4);
  s->pause();
  w->pause();
  last = "paused";
  compare(last);
  return tsv({"change", p.file, p.task, std::to_string(changes.size()), fmt(worst), worstWhat}) + out;
}

std::vector<std::string> split(const std::string &line) {
  std::vector<std::string> out;
  std::string cell;
  std::istringstream f(line);
  while (std::getline(f, cell, '\t')) out.push_back(cell);
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc), only;
  int jobs = 1, frames = 64, x10Every = 8;
  std::string dir;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-j" && i + 1 < args.size()) jobs = std::max(1, std::stoi(args[++i]));
    else if (args[i] == "--frames" && i + 1 < args.size()) frames = std::max(1, std::stoi(args[++i]));
 else if (args[i] == "--scripted" && i + 1 < args.size()) gSeed = std::stol(args[++i]);
    else if (args[i] == "--x10-every" && i + 1 < args.size()) x10Every = std::max(1, std::stoi(args[++i]));
    else if (dir.empty()) dir = args[i];
    else only.push_back(args[i]);
  }
  if (dir.empty()) {
    std::cerr << "usage: bench_corpus_frames CORPUS_DIR [-j N] [--frames N] [--x10-every K] [--scripted SEED] [TASK...]\n";
    return 2;
  }
  const std::vector<Student> corpus = readCorpus(dir, only);
  if (corpus.empty()) {
    std::cerr << "no programs in " << dir << "/expected.tsv\n";
    return 2;
  }
  // Workers in processes of their own, each writing its lines to a file of its own.
  std::vector<std::string> outs;
  std::vector<pid_t> pids;
  for (int k = 0; k < jobs; ++k) {
    char name[] = "/tmp/corpus_framesXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) return 1;
    close(fd);
    outs.push_back(name);
    const pid_t pid = fork();
    if (pid == 0) {
      std::ofstream out(name);
      // The first run pays what the process sets up once: run one and drop it.
      runLine(corpus[size_t(k) % corpus.size()], 3, true, 4);
      for (size_t i = size_t(k); i < corpus.size(); i += size_t(jobs)) {
        const Student &p = corpus[i];
        Frames timed, whole;
        std::string lines = runLine(p, 3, true, frames, &timed) + runLine(p, 3, false, frames, &whole);
        if (i % size_t(x10Every) == 0)
          lines += runLine(p, 6, true, frames / 2) + runLine(p, 6, false, frames / 2);
        lines += changeLines(p);
        out << lines << std::flush;
      }
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) waitpid(pid, nullptr, 0);

  std::cout << "run\tfile\ttask\twant\tmode\tframes\tboard_ms_per_frame\tcpu_ms_per_frame\twall_ms_per_frame\tbehind"
               "\tbehind_under_budget\tshown_behind\tworst_cpu_ms\tworst_frame\tcpu_per_board_ms\n"
               "change\tfile\ttask\tchanges\tworst_cpu_ms\tworst_change\n"
               "differs\tfile\ttask\tafter\ttimed\twhole\n";
  std::map<std::pair<std::string, std::string>, std::vector<std::string>> runs;  // (file, mode) → cells
  std::vector<std::string> under, dearer, over, differs;
  for (const std::string &name : outs) {
    std::ifstream in(name);
    std::string line;
    while (std::getline(in, line)) {
      std::cout << line << '\n';
      const auto c = split(line);
      if (c[0] == "run" && c.size() >= 15) {
        runs[{c[1], c[4]}] = c;
        if (std::stoi(c[10]) > 0) under.push_back(c[1] + " " + c[2] + " " + c[4] + ": " + c[10] + " of " + c[5]);
        if (c[4].rfind("timed", 0) == 0 && std::stod(c[12]) > kWorstCpuMs)
          over.push_back(c[1] + " " + c[2] + " " + c[4] + " frame " + c[13] + ": " + c[12] + " ms");
      } else if (c[0] == "change" && c.size() >= 6 && std::stod(c[4]) > kWorstCpuMs) {
        over.push_back(c[1] + " " + c[2] + " after " + c[5] + ": " + c[4] + " ms");
      } else if (c[0] == "differs") {
        differs.push_back(line.substr(8));
      }
    }
    std::remove(name.c_str());
  }
  for (const auto &[key, t] : runs) {
    if (key.second.rfind("timed", 0) != 0) continue;
    const auto it = runs.find({key.first, "whole" + key.second.substr(5)});
    if (it == runs.end()) continue;
    const auto &w = it->second;
    // Where whole frames fit their time, timed ones may cost up to a fifth more a ms of board
    // (the clock's reads, the slices' ends) and a twentieth of a ms a frame.
    double tc = std::stod(t[14]), wc = std::stod(w[14]);
    const double tb = std::stod(t[6]), wb = std::stod(w[6]);
    auto costs = [&] { return std::stod(w[12]) < 20 && tc > 1.2 * wc + 0.05 / std::max(tb, 1e-9); };
    // A busy machine makes single runs read high: a case found dearer runs twice more each
    // way, and the cheapest of each counts.
    for (int again = 0; again < 2 && costs(); ++again) {
      const auto it2 = std::find_if(corpus.begin(), corpus.end(), [&](const Student &p) { return p.file == key.first; });
      const int speed = key.second == "timed10" ? 6 : 3, n = speed == 6 ? frames / 2 : frames;
      tc = std::min(tc, std::stod(split(runLine(*it2, speed, true, n))[14]));
      wc = std::min(wc, std::stod(split(runLine(*it2, speed, false, n))[14]));
    }
    if (costs())
      dearer.push_back(key.first + " " + t[2] + " " + key.second + ": " + fmt(tc, 4) + " against " + fmt(wc, 4) +
                       " ms a ms of board (" + fmt(tb) + " / " + fmt(wb) + " ms of board a frame)");
  }
  auto list = [](const char *title, const std::vector<std::string> &v) {
    std::cout << "# " << title << ": " << v.size() << '\n';
    for (const std::string &s : v) std::cout << "#   " << s << '\n';
  };
  // A scripted clock is no measure of time: only what is shown compares.
  if (gSeed < 0) {
    list("behind while the frame took under 3/4 of its time", under);
    list("timed frames dearer a ms of board than whole ones that fit", dearer);
  }
  list("frames or changes over 50 ms of CPU", over);
  list("shown unlike after the same changes in whole frames", differs);
  return 0;
}
