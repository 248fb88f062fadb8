#include "sandbox/session/session.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>

#include "analog/tr_switch_sim.h"
#include "base/cpu.h"
#include "base/numtext.h"
#include "sandbox/presets/scope_presets.h"
#include "sandbox/presets/mos_modes_presets.h"
#include "sandbox/presets/tr_switch_presets.h"

namespace sandbox {

std::string prefCode(Stand stand) {
  if (stand == Stand::leds) return "sandbox.code";
  return "sandbox.code." + std::string(standName(stand));
}

std::string fmtSpeed(double factor) {
  char buf[32];
  if (std::isfinite(factor) && factor == std::floor(factor) && std::fabs(factor) < 1e15) {
    auto r = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(factor));
    return std::string(buf, r.ptr);
  }
  auto r = std::to_chars(buf, buf + sizeof buf, factor);
  return std::string(buf, r.ptr);
}

namespace {

// The stand's example whose text this is, unchanged; null when it is none of them.
const SandboxExample *unchangedExample(Stand stand, std::string_view text) {
  for (const SandboxExample &e : catalogue())
    if (e.stand == stand && (e.code(true) == text || e.code(false) == text)) return &e;
  return nullptr;
}

}  // namespace

bool isUnchangedExample(Stand stand, std::string_view text) { return unchangedExample(stand, text) != nullptr; }

bool acquires(Stand s) {
  switch (s) {
    case Stand::scope: case Stand::trSwitch: case Stand::trAmp: case Stand::twoTr: case Stand::analog:
    case Stand::i2c: case Stand::oled: case Stand::encStep: case Stand::pid: case Stand::modbus:
      return true;
    default:
      return false;
  }
}

namespace {

bool blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// A board set back to tick 0 restarts the switch circuit there, as a new board's circuit
// starts: left to its next sync, it would start from rest wherever the first frame ends.
void restartSwitch(Board &board, tr_switch::TrBench &bench) {
  if (board.stand == Stand::trSwitch) tr_switch::TrSwitchSim::of(board, bench).sync(board);
}

const SandboxExample *firstOf(Stand stand) {
  for (const SandboxExample &e : catalogue())
    if (e.stand == stand) return &e;
  return nullptr;
}

}  // namespace

SandboxSession::SandboxSession(base::PrefStore *prefs, bool ru) : ru(ru), prefs_(prefs) {
  board = std::make_unique<Board>(gen, Stand::leds);
  if (const SandboxExample *e = firstOf(Stand::leds)) {
    code_ = e->code(ru);
    exampleId = e->id;
  }
  resetDuty();
}

SandboxSession::~SandboxSession() {
  // An edit younger than the save delay is not lost on close.
  flushSave();
  machine.reset();
}

void SandboxSession::store(Stand stand, const std::string &text) {
  if (storeOpen()) prefs_->setString(prefCode(stand), text);
}

void SandboxSession::restore(const std::optional<std::string> &ex) {
  int64_t idx = storeOpen() ? prefs_->getInt("sandbox.stand", 0) : 0;
  if (idx < 0 || idx >= kStandCount) idx = 0;
  // Text typed before the stored state arrived wins over it.
  const bool keep = editedEarly_;
  const std::string typed = code_;
  setStand(static_cast<Stand>(idx), nullptr, false);
  if (ex)
    if (const SandboxExample *e = findExample(*ex)) setStand(e->stand, e, false);
  if (keep) {
    code_ = typed;
    exampleId.reset();
  }
  ready_ = true;
  if (keep) saveStand_ = stand();
}

void SandboxSession::setStand(Stand s, const SandboxExample *example, bool persist) {
  if (taskStand && *taskStand != s) closeTask();
  if (ready_) {
    saveStand_.reset();
    store(board->stand, code_);
  }
  halt();
  newBoard(s);
  resetDuty();
  messages.clear();
  std::optional<std::string> saved;
  if (storeOpen()) saved = prefs_->getString(prefCode(s));
  undo_.reset();
  if (example) {
    if (ready_ && saved && !blank(*saved) && !isUnchangedExample(s, *saved)) undo_ = Undo{s, *saved, std::nullopt};
    code_ = example->code(ru);
    exampleId = example->id;
  } else if (saved && !blank(*saved)) {
    code_ = *saved;
    // An example kept unchanged comes back with its bench and scope setup; edited code
    // leaves the bench as it is.
    const SandboxExample *same = unchangedExample(s, code_);
    exampleId = same ? std::optional<std::string>(same->id) : std::nullopt;
  } else if (const SandboxExample *e = firstOf(s)) {
    code_ = e->code(ru);
    exampleId = e->id;
  } else {
    code_.clear();
    exampleId.reset();
  }
  applyPreset(exampleId);
  if (persist && storeOpen()) prefs_->setInt("sandbox.stand", static_cast<int>(s));
  // Setting the text counts as an edit: a loaded example replaces the stand's text.
  if (ready_) saveStand_ = s;
}

void SandboxSession::newBoard(Stand s) {
  tr_switch::registerBoardSim();
  unpace();
  board = std::make_unique<Board>(gen, s);
  // The benches attach here, in this order: the amplifier bench first (on every other
  // stand its attach clears its node source and moves node probes back to pins), the
  // two-transistor bench, the op-amp bench, the lab-3 bench, the lab 4..7 controller;
  // the transistor switch last, as the node source of its stand.
  amp.attach(*board, scope);
  two.attach(*board, scope);
  analog.attach(*board, scope);
  lab3.attach(*board, scope);
  lab4.attach(*board, scope);
  if (s == Stand::trSwitch) tr_switch::TrSwitchSim::of(*board, trBench);
  // A stand whose device drives input pins (the encoder, the sonar's echo, the remote, the
  // DHT22) records them for the scope's pin probes; the recording changes nothing the run shows.
  if (!board->capture && board->ext && board->ext->edgePins()) board->enableCapture();
}

void SandboxSession::prepareStand(Stand s) {
  closeTask();
  halt();
  newBoard(s);
  resetDuty();
  messages.clear();
  undo_.reset();
  code_.clear();
  exampleId.reset();
}

bool SandboxSession::loadExample(const SandboxExample &example) {
  closeTask();
  if (example.stand != stand()) {
    setStand(example.stand, &example, true);
    return undo_.has_value();
  }
  undo_.reset();
  if (!blank(code_) && !isUnchangedExample(stand(), code_)) undo_ = Undo{stand(), code_, exampleId};
  halt();
  board->reset();
  restartSwitch(*board, trBench);
  resetDuty();
  messages.clear();
  code_ = example.code(ru);
  exampleId = example.id;
  applyPreset(exampleId);
  if (ready_) saveStand_ = stand();
  return undo_.has_value();
}

void SandboxSession::undoLoad() {
  if (!undo_) return;
  Undo u = std::move(*undo_);
  undo_.reset();
  if (u.stand != stand()) return;  // the stand changed since: nothing to bring back here
  halt();
  code_ = std::move(u.text);
  exampleId = u.exampleId;
  if (ready_) saveStand_ = stand();
}

void SandboxSession::edit(std::string text) {
  if (text == code_) return;
  code_ = std::move(text);
  if (!ready_) {
    editedEarly_ = true;
    return;
  }
  saveStand_ = stand();
}

void SandboxSession::flushSave() {
  if (!saveStand_) return;
  // A stand change stores the old text itself, so the noted stand is the current one.
  if (*saveStand_ == stand()) store(*saveStand_, code_);
  saveStand_.reset();
}

bool SandboxSession::buildProgram() {
  unpace();
  machine.reset();
  lab4.machine(nullptr, *board);
  board->reset();
  restartSwitch(*board, trBench);
  scope.clear();
  messages.clear();
  try {
    auto p = std::make_unique<Program>(compileC(code_));
    program_ = std::move(p);
    machine = std::make_unique<Machine>(*program_, *board);
    lab4.machine(machine.get(), *board);
    builtCode = code_;
    resetDuty();
    return true;
  } catch (const SandboxError &e) {
    builtCode.reset();
    messages.push_back(errorMessage(e));
    return false;
  }
}

bool SandboxSession::stale() const {
  if (!machine || machine->state == VmState::halted || machine->state == VmState::error) return true;
  return !builtCode || *builtCode != code_;
}

void SandboxSession::halt() {
  running = false;
  unpace();
  machine.reset();
  lab4.machine(nullptr, *board);
  builtCode.reset();
}

void SandboxSession::start() {
  if (!machine) return;
  targetCycles = static_cast<double>(machine->cycles);
  lastElapsed = 0;
  running = true;
  lagging = false;
  lagHold_.reset();
  lagShown_ = false;
  owing_ = false;
  forgetFrameCosts();
  // A new run measures the scope's sweeps and the screen's refreshes afresh; a bench change
  // keeps them, as it changes neither.
  sweepUs_ = 0;
  sweeps_.clear();
  screens_.clear();
}

void SandboxSession::pause() {
  running = false;
  // A paused run shows the circuit at the board's time: a record still running up is
  // finished here.
  PacedRecord *rec = pacedBench();
  tr_switch::TrSwitchSim *sw = switchSim();
  const bool behind = (rec && rec->paced()) || (sw && sw->behind());
  unpace();
  if (behind) acquire();
}

void SandboxSession::run() {
  if (running) {
    pause();
    return;
  }
  if (stale() && !buildProgram()) return;
  start();
}

void SandboxSession::step() {
  if (running) pause();
  if (stale() && !buildProgram()) return;
  unpace();
  machine->step();
  acquire();
  collect(*machine);
  duty = smooth(board->sampleDuty());
}

void SandboxSession::reset() {
  const bool was = running;
  running = false;
  if (buildProgram() && was) start();
}

void SandboxSession::stop() {
  halt();
  board->reset();
  restartSwitch(*board, trBench);
  scope.clear();
  resetDuty();
}

void SandboxSession::onTick(int64_t elapsedUs) {
  if (!machine || !running) return;
  base::clearUpperVectorState();
  double dt = static_cast<double>(kFirstFrameMs);
  if (lastElapsed != 0) dt = std::min(static_cast<double>(elapsedUs - lastElapsed) / 1000.0, double(kMaxFrameMs));
  if (dt < 0) dt = 0;  // a clock that went back moves nothing
  // What the screen spent since the last frame ended: its refresh and the paint after it.
  if (cpuClock && screenFrom_) screens_.put(std::max<int64_t>(cpuClock() - *screenFrom_, 0));
  lastElapsed = elapsedUs;
  const double due = dt * kSpeedFactors[static_cast<size_t>(speed)] * static_cast<double>(kTicksPerMs);
  targetCycles += due;
  // Board time never reaches "never".
  targetCycles = std::min(targetCycles, static_cast<double>(kNever - 1));
  const int64_t target = static_cast<int64_t>(std::floor(targetCycles));
  frameDue_ = static_cast<int64_t>(std::ceil(due));
  bool outOfTime = false;
  heldUp_ = spared_ = false;
  if (frameClock) {
    outOfTime = runTimed(target);
  } else {
    unpace();
    owing_ = false;
    runCalls(target);
  }
  lagging = (outOfTime || machine->state == VmState::ready) && machine->cycles < target;
  // At real time or slower, the frames a circuit's run-up holds the board for owe their time,
  // and the frames after make it up: the run keeps real time, as it does over the frames a
  // delay spends. A hold too long, a board that owes more after a frame it was not held, or
  // one that has not made it up within kOwedMostMs twice over, falls behind.
  const double owed = targetCycles - static_cast<double>(machine->cycles);
  if (!owing_) owingSince_ = elapsedUs;
  if (lagging && frameClock && kSpeedFactors[static_cast<size_t>(speed)] <= 1.0 &&
      owed <= static_cast<double>(kOwedMostMs * kTicksPerMs) && elapsedUs - owingSince_ <= 2'000 * kOwedMostMs &&
      (heldUp_ || (owing_ && owed <= owed_))) {
    lagging = false;
    owing_ = true;
  }
  if (spared_ && lagging) {
    lagging = false;
    targetCycles = static_cast<double>(machine->cycles);
  }
  if (lagging || machine->cycles >= target) owing_ = false;
  owed_ = owing_ ? owed : 0;
  if (lagging) targetCycles = static_cast<double>(machine->cycles);
  // The status line says so while the run lags, not only on the frames that fell behind: the
  // frames a delay spends between them keep up.
  lagShown_ = lagHold_.frame(elapsedUs, lagging);
  const int64_t sweepFrom = frameClock ? frameClock() : 0;
  acquire();
  if (frameClock) {
    sweepUs_ = std::max<int64_t>(frameClock() - sweepFrom, 0);
    sweeps_.put(sweepUs_);
  }
  collect(*machine);
  duty = smooth(board->sampleDuty());
  if (machine->state == VmState::halted || machine->state == VmState::error) running = false;
  if (cpuClock) screenFrom_ = cpuClock();
}

int64_t SandboxSession::screenUs() const {
  if (!cpuClock) return 0;
  if (screens_.empty()) return kScreenGuessUs;
  return std::min(screens_.peak(), kScreenMostUs);
}

int64_t SandboxSession::threadCpuUs() { return base::threadCpuNs() / 1'000; }

bool SandboxSession::runTimed(int64_t target) {
  const int64_t from = frameClock(), at = machine->cycles;
  // The scope's sweep (and the circuit's catching up with it) after the board takes its
  // share, as the last one did; the board keeps at least a quarter of the frame. Faster than
  // real time, where a frame that runs out of time only slows the run, the board also leaves
  // room for the screen's refresh that follows, so that the frame all told fits. At real time
  // or slower it keeps the whole frame: falling behind there is what the user would see, and
  // a frame that keeps pace leaves the screen what it does not spend.
  const int64_t whole = std::max(frameTimeUs - sweepUs_, frameTimeUs / 4);
  // The first refresh after a start or a bench change lays out and draws what changed, as the
  // first after Run does: it is taken to cost at least the guess. A scope that sweeps only
  // every other frame or so costs the dearest of its recent sweeps too.
  const int64_t screen = fresh_ ? std::max(screenUs(), kScreenGuessUs) : screenUs();
  const int64_t sweep = sweeps_.peak();
  // Faster, the frame all told aims at kRunUpFrameUs, the margin on top: a board that cannot
  // keep pace there only slows the run, and the frame's time goes to the screen. At real time
  // the first frame after Run or a bench change leaves the screen its first refresh too (what
  // changed laid out and drawn afresh): what the board could not run then is a start, or a
  // click, a little later, not a lag.
  const bool fast = kSpeedFactors[static_cast<size_t>(speed)] > 1.0;
  const int64_t aimed = std::max(kRunUpFrameUs - sweep - screen, frameTimeUs / 4);
  int64_t allowed = cpuClock && fast ? aimed : whole;
  if (cpuClock && !fast && fresh_ && !owing_ && aimed < whole) {
    allowed = aimed;
    spared_ = true;
  }
  // A circuit's record still running up (a restart's window) holds the board where it was
  // asked, as a whole restart would: the board moves on once the record is there. The board
  // does not keep pace meanwhile at any speed, so the run-up leaves the screen its share too.
  const int64_t upTo = cpuClock ? std::min(allowed, std::max(frameTimeUs - sweep - screenUs() - kScreenMarginUs, frameTimeUs / 4)) : allowed;
  PacedRecord *const rec = pacedBench();
  // A record the board reads nothing from, and that runs on from Run whatever the jump, is
  // not waited for: the board keeps pace, and the record catches up with it after the board's
  // share of each frame, its figures held meanwhile. Such a catch-up, and a held run-up at real
  // time or slower (where the board's share is the whole frame), keep the frame all told
  // within kRunUpFrameUs: they follow a click, and the frames right after one are the ones a
  // user watches. Faster, a tighter run-up would only hold the board for more frames.
  const bool alone = rec && !holdsBoard(*rec);
  int64_t runUpTo = upTo;
  if (cpuClock && (alone || kSpeedFactors[static_cast<size_t>(speed)] <= 1.0))
    runUpTo = std::min(upTo, std::max(kRunUpFrameUs - sweep - screenUs() - kScreenMarginUs, frameTimeUs / 4));
  const bool wasPaced = rec && rec->paced() && !alone;
  if (wasPaced && !runUp(*rec, from + runUpTo)) {
    heldUp_ = true;
    return true;
  }
  // So does a switch run brought back from aside while it catches up with the board.
  if (tr_switch::TrSwitchSim *sw = switchSim(); sw && sw->behind() && !sw->catchUpBy(*board, frameClock, from + runUpTo)) {
    heldUp_ = true;
    return true;
  }
  // At real time a run-up that ends with too little of the frame's aim left for the board's
  // own time runs the board only as far as the aim goes rather than overrun, and owes the rest
  // as a held frame does: the next frames make it up. The record's first steps past the run-up
  // cost most (what it has left to catch up), so they are better spent here than on top of the
  // next frame's whole share.
  if (wasPaced && cpuClock && !fast && usPerSample_ > 0) {
    const double perTick = std::max(usPerTick_, 0.0) + usPerSample_ / rec->sampleT();
    if (double(frameClock() - from) + perTick * double(frameDue_) > double(aimed)) {
      heldUp_ = true;
      allowed = std::min(allowed, aimed);
    }
  }
  // Making up owed time, the board runs its own time as any frame does, and as much more as
  // the rest of the frame's aim runs, at what a tick of the board and the circuit's record that
  // runs on with it has cost (until a frame has measured that, only its own time); past its own
  // time it keeps to the aim.
  if (owing_ && cpuClock) {
    const double perTick = frameUsPerTick_;
    const double spare = double(aimed - (frameClock() - from)) - perTick * double(frameDue_);
    const double more = perTick > 0 ? std::max(spare, 0.0) / perTick : perTick < 0 ? 0.0 : 1e15;
    target = std::min(target, at + frameDue_ + static_cast<int64_t>(std::min(more, 1e15)));
  }
  // A record that a frame's time on starts afresh anyway (a jump past its window) restarts at
  // the frame's end as it would have at the end of any frame; one that runs on is asked a
  // frame's time apart.
  const bool stepRec = owing_ && rec && !alone && !rec->restartDue(static_cast<double>(at + frameDue_));
  int64_t askedAt = at;
  // What a tick of the board costs leaves that out.
  const int64_t ranUp = frameClock() - from;
  const EdgeLog *pa8 = board->capture && board->nodes && board->nodes->followsPa8() ? &board->capture->logs[8] : nullptr;
  bool first = true;
  const bool fresh = fresh_;
  fresh_ = false;
  // A frame that ran out of time sizes its slices at the dearest a tick has cost in its last
  // frame's slices too: a circuit whose cost swings (a fast PWM between replays and solves)
  // would overrun the frame at its mean.
  const double peak = peakUsPerTick_;
  peakUsPerTick_ = 0;
  while (machine->cycles < target) {
    const int64_t begin = machine->cycles, edges = pa8 ? pa8->changes() : 0;
    const int64_t spare = allowed - (frameClock() - from);
    // A slice is sized to take about half the time left, at what a tick has cost so far: a
    // frame that fits runs whole, since every cut costs a circuit its records. Slices grow at
    // most fourfold past the last one, or a frame that fitted (a restart settling may turn dear).
    int64_t slice = pa8 ? kLeastSliceTicks : kFirstSliceTicks;
    if (usPerTick_ == 0) slice = target - begin;
    else if (usPerTick_ > 0) slice = static_cast<int64_t>(std::min(0.5 * double(spare) / std::max(usPerTick_, peak), 1e15));
    if (sliceTicks_ > 0) slice = std::min(slice, 4 * sliceTicks_);
    // A circuit that follows PA8 may have turned dear since the last frame (started again, or
    // its records given up on, solving every edge afresh): the frame's first slice holds no
    // more edges than that would solve in a quarter of the frame, and the rest is sized by
    // what they cost. In the first frame after a start or a bench change, when the circuit
    // starts from rest, every slice is held so, at half the frame.
    const bool probe = (first || fresh) && pa8 && edgesPerTick_ > 0;
    if (probe)
      slice = std::min(slice, static_cast<int64_t>(std::min((fresh ? 0.5 : 0.25) * double(allowed) / (kEdgeUs * edgesPerTick_), 1e15)));
    first = false;
    int64_t end = std::min(target, begin + std::max(slice, kLeastSliceTicks));
    // Making up owed time, the circuit's record is asked a frame's time apart, as the frames
    // that kept pace would have asked it: the frame's end alone would ask it further on.
    if (stepRec) end = std::min(end, askedAt + frameDue_);
    if (owing_ && begin < at + frameDue_) end = std::min(end, at + frameDue_);
    const int64_t share = owing_ && cpuClock && begin >= at + frameDue_ ? std::min(allowed, aimed) : allowed;
    const int64_t sliceFrom = frameClock();
    const bool out = runSlice(end, from + share);
    if (stepRec && machine->cycles < target && machine->cycles >= askedAt + frameDue_) {
      follow();
      askedAt = machine->cycles;
    }
    if (!probe) sliceTicks_ = std::max<int64_t>(machine->cycles - begin, kFirstSliceTicks / 4);
    if (pa8 && machine->cycles > begin) edgesPerTick_ = double(pa8->changes() - edges) / double(machine->cycles - begin);
    if (pa8 && machine->cycles < target) followPa8(*pa8);
    const int64_t spent = frameClock() - from;
    if (machine->cycles > at) usPerTick_ = double(std::max<int64_t>(spent - ranUp, 0)) / double(machine->cycles - at);
    if (machine->cycles - begin >= kFirstSliceTicks)
      peakUsPerTick_ = std::max(peakUsPerTick_, double(from + spent - sliceFrom) / double(machine->cycles - begin));
    if (machine->state == VmState::halted || machine->state == VmState::error || machine->cycles == begin) break;
    if (out || spent >= share) {
      followTimed(rec, from + (owing_ ? std::min(upTo, aimed) : upTo), from + runUpTo);
      noteFrameCost(from + ranUp, at);
      return machine->cycles < target;
    }
  }
  // The whole frame fitted: it may run as one slice next time.
  sliceTicks_ = std::max(sliceTicks_, machine->cycles - at);
  peakUsPerTick_ = 0;
  followTimed(rec, from + (owing_ ? std::min(upTo, aimed) : upTo), from + runUpTo);
  noteFrameCost(from + ranUp, at);
  return false;
}

void SandboxSession::followTimed(PacedRecord *rec, int64_t deadline, int64_t runUpDeadline) {
  // A circuit that starts afresh here (a jump too far ahead for its record) or has more to
  // run than the frame has time for runs up in pieces; what is left waits for the next frame.
  if (!rec) return follow();
  const double t = static_cast<double>(board->time);
  const bool restarts = rec->restartDue(t);
  if ((restarts || rec->nextSampleT() <= t) && !runUp(*rec, restarts || rec->paced() ? runUpDeadline : deadline)) return;
  follow();
}

void SandboxSession::noteFrameCost(int64_t since, int64_t at) {
  if (machine->cycles > at) frameUsPerTick_ = double(std::max<int64_t>(frameClock() - since, 0)) / double(machine->cycles - at);
}

bool SandboxSession::holdsBoard(const PacedRecord &rec) const { return &rec != &two || !two.runsAlone(); }

PacedRecord *SandboxSession::pacedBench() {
  switch (board->stand) {
    case Stand::trAmp: return &amp;
    case Stand::twoTr: return &two;
    case Stand::analog: return &analog;
    default: return nullptr;
  }
}

bool SandboxSession::runUp(PacedRecord &rec, int64_t deadline) {
  const double t = static_cast<double>(board->time);
  beginRestart(rec);
  // Pieces of about a quarter of the time left at what a sample cost the last one, growing
  // at most fourfold from one to the next, since a circuit's cost may swing: a record that
  // fits runs up in a few.
  double most = usPerSample_ < 0 ? 256 : 1024;
  bool first = true;
  while (rec.nextSampleT() <= t) {
    const int64_t now = frameClock();
    if (!first && now >= deadline) return false;
    first = false;
    double n = most;
    if (usPerSample_ > 0) n = std::clamp(0.25 * double(deadline - now) / usPerSample_, 64.0, most);
    most = 4 * n;
    const double from = rec.nextSampleT(), dt = rec.sampleT();
    rec.reach = std::min(from + n * dt, t);
    rec.advanceTo(t);
    const double done = (rec.nextSampleT() - from) / dt;
    if (done >= 1) usPerSample_ = double(std::max<int64_t>(frameClock() - now, 0)) / done;
    if (!(rec.nextSampleT() > from)) break;  // no move: the rest is left to an advance at once
  }
  rec.reach = INFINITY;
  return true;
}

void SandboxSession::beginRestart(PacedRecord &rec) {
  // The restart itself (a new net and its DC point) at the board's time, as a whole one
  // there; its window is run up in pieces.
  const double t = static_cast<double>(board->time);
  if (!rec.restartDue(t)) return;
  rec.reach = -INFINITY;
  rec.advanceTo(t);
}

void SandboxSession::unpace() {
  for (PacedRecord *rec : {static_cast<PacedRecord *>(&amp), static_cast<PacedRecord *>(&two), static_cast<PacedRecord *>(&analog)})
    rec->reach = INFINITY;
  if (tr_switch::TrSwitchSim *sw = switchSim()) sw->releaseCatchUp();
}

tr_switch::TrSwitchSim *SandboxSession::switchSim() {
  if (!board || board->stand != Stand::trSwitch) return nullptr;
  return dynamic_cast<tr_switch::TrSwitchSim *>(board->benchNodes.get());
}

void SandboxSession::runCalls(int64_t target) {
  int64_t budget = kFrameBudget;
  while (machine->cycles < target && budget > 0) {
    const int64_t end = std::min(target, machine->cycles + kCallTicks);
    budget -= machine->runUntil(end, budget);
    if (machine->cycles < end || machine->state == VmState::halted || machine->state == VmState::error) break;
  }
}

bool SandboxSession::runSlice(int64_t end, int64_t deadline) {
  // Turns the machine passes over cost nothing here: runUntil counts them against its
  // budget (headless runs keep that count exactly), so the slice goes on in calls of a
  // frame's instructions, and only the clock ends it early. A call runs no more than a
  // quarter of the time left would at the dearest a tick has cost, in the frame or in this
  // slice's calls: a board whose cost jumps within a frame (a program that turns busy) ends
  // the frame little past its time.
  double rate = usPerTick_;
  while (machine->cycles < end) {
    const int64_t cycles = machine->cycles, now = frameClock();
    int64_t call = kCallTicks;
    if (rate > 0)
      call = std::clamp(static_cast<int64_t>(std::min(0.25 * double(deadline - now) / rate, 1e15)), kLeastSliceTicks,
                        kCallTicks);
    machine->runUntil(std::min(end, cycles + call), kFrameBudget);
    if (machine->state == VmState::halted || machine->state == VmState::error) return false;
    if (machine->cycles == cycles && machine->cycles < end) return false;  // cannot move: leave it to the frame
    const int64_t after = frameClock();
    if (after >= deadline) return machine->cycles < end;
    rate = std::max(rate, double(after - now) / double(machine->cycles - cycles));
  }
  return false;
}

void SandboxSession::followPa8(const EdgeLog &pa8) {
  // Up to PA8's last edge, not the board's time: a stretch cut in the middle would cost a
  // fast path its record; the rest follows with the next slice or the frame's sweep. The
  // switch simulation follows the log as it grows, keeping only what no later edge changes,
  // as a run asked whole would; a log about to drop entries is what pa8Full is for.
  const int64_t last = pa8.lastTime();
  if (last <= 0 || last > board->time) return;
  if (board->stand == Stand::trSwitch) tr_switch::TrSwitchSim::of(*board).keepTo(&pa8, static_cast<double>(last));
  else board->nodes->pa8Full(*board, last);
}

void SandboxSession::forgetFrameCosts() {
  // The time up to the next frame is not a refresh's (a build, a bench change's restart).
  screenFrom_.reset();
  usPerTick_ = -1;
  usPerSample_ = -1;
  frameUsPerTick_ = -1;
  fresh_ = true;
  peakUsPerTick_ = 0;
  edgesPerTick_ = 0;
  sliceTicks_ = 0;
}

void SandboxSession::follow() {
  // A circuit's node source brings it up to the board's time when asked for a signal.
  if (!acquires(board->stand) || !board->nodes) return;
  const std::vector<int> ids = board->nodes->probes();
  if (!ids.empty()) board->nodes->nodeSignal(*board, ids.front());
}

void SandboxSession::setSpeed(int index) {
  const int to = std::clamp(index, 0, static_cast<int>(kSpeedFactors.size()) - 1);
  // Whether a run keeps pace is a matter of its speed: frames that fell behind at the old one
  // say nothing of the new, whose own frames say it from the next on.
  if (to != speed) {
    lagging = false;
    owing_ = false;
    lagHold_.reset();
    lagShown_ = false;
  }
  speed = to;
}

void SandboxSession::setButton(bool pressed) {
  if (board->button == pressed) return;
  board->button = pressed;
  if (machine) machine->poke();
}

void SandboxSession::benchChanged() {
  if (!machine) return;
  base::clearUpperVectorState();  // a bench may restart here, right after a paint
  forgetFrameCosts();  // a circuit started again may cost anything
  machine->poke();
  // In the window's running frames a circuit that starts afresh runs its window up in the
  // frames that follow, the board waiting for it there: the change solves the DC point only.
  if (PacedRecord *rec = pacedBench(); rec && running && frameClock) beginRestart(*rec);
  // The switch circuit starts again at the change, as a panel that reads it then does; a
  // scope that already swept at this board time does not ask it.
  if (board->stand == Stand::trSwitch) {
    tr_switch::TrSwitchSim &sw = tr_switch::TrSwitchSim::of(*board, trBench);
    // A run brought back from aside catches up in the frames that follow, the board waiting
    // for it there, as a circuit's record runs up.
    if (running && frameClock) sw.holdCatchUp(static_cast<double>(board->time));
    else sw.releaseCatchUp();
    sw.sync(*board);
  }
  acquire();
}

void SandboxSession::acquire() {
  // The scope keeps its last sweep while a circuit's record runs up to the board's time, and
  // while the switch's run brought back catches up: its trace past where it has got to would
  // be no trace.
  if (PacedRecord *rec = pacedBench(); rec && rec->paced()) return;
  if (tr_switch::TrSwitchSim *sw = switchSim(); sw && sw->behind()) {
    sw->sync(*board);
    if (sw->behind()) return;
  }
  if (acquires(board->stand)) scope.acquire(*board);
}

void SandboxSession::applyPreset(const std::optional<std::string> &id) {
  // The benches' own setups come first, in this order: the lab-3 bench, the lab 4..7
  // controller, the amplifier, two-transistor, MOSFET, switch and op-amp benches; each does
  // nothing for an id without a setup. The scope and generator preset comes last.
  if (id) lab3.preset(*id, *board);
  lab4.preset(id, *board);
  if (id) {
    TrAmpPreset::preset(amp, id);
    TwoTrPreset::preset(two, id);
    MosBenchPreset::preset(mosBench, id);
    TrSwitchPreset::preset(trBench, id);
    AnalogPreset::preset(analog, id);
    const ScopePresetMap &presets = scopePresets();
    if (auto it = presets.find(*id); it != presets.end()) {
      it->second.apply(scope, gen);
      gen.resetRun();
    }
  }
  if (onPresetApplied) onPresetApplied();
}

void SandboxSession::collect(Machine &m) {
  for (SbMessage &msg : m.takeMessages()) {
    if (msg.key && std::any_of(messages.begin(), messages.end(),
                               [&](const SbMessage &o) { return o.key && *o.key == *msg.key; }))
      continue;
    messages.push_back(std::move(msg));
  }
  if (messages.size() > kMessagesKept)
    messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(messages.size() - kMessagesKept));
}

std::array<double, kLightCount> SandboxSession::smooth(const std::array<double, kLightCount> &sample) const {
  std::array<double, kLightCount> out = sample;
  for (size_t i = 10; i < kLightCount; ++i) {
    const double v = i == 42 ? sample[i] : std::min(sample[i] * 3.2, 1.0);
    out[i] = std::max(v, 0.55 * duty[i]);
  }
  return out;
}

RunWord SandboxSession::runWord() const {
  if (!machine) return RunWord::off;
  switch (machine->state) {
    case VmState::ready: return running ? RunWord::running : RunWord::paused;
    case VmState::waiting: return running ? RunWord::waiting : RunWord::paused;
    case VmState::idle: return RunWord::idle;
    case VmState::sleep: return RunWord::sleep;
    case VmState::halted: return RunWord::halted;
    case VmState::error: return RunWord::error;
  }
  return RunWord::off;
}

int64_t SandboxSession::wallClockUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string SandboxSession::secondsText() const {
  if (!machine) return "0.000";
  return base::fixed(static_cast<double>(machine->cycles) / static_cast<double>(kTicksPerSecond), 3);
}

StatusLine SandboxSession::status(const SandboxL10n &t) const {
  StatusLine st;
  static constexpr std::string_view kSep = "  ·  ";
  st.text = "⏱ " + t.sbSeconds(secondsText());
  if (machine && machine->line >= 1) st.text += std::string(kSep) + t.sbLine() + " " + base::itos(machine->line);
  std::string word;
  switch (runWord()) {
    case RunWord::off: word = t.sbStateOff(); break;
    case RunWord::running: word = t.sbStateRunning(); st.dot = StatusLine::Dot::green; break;
    case RunWord::paused:
      word = t.sbStateReady();
      // A program paused inside a delay keeps its green dot.
      if (machine->state == VmState::waiting) st.dot = StatusLine::Dot::green;
      break;
    case RunWord::waiting: word = t.sbStateWaiting(); st.dot = StatusLine::Dot::green; break;
    case RunWord::idle: word = t.sbStateIdle(); break;
    case RunWord::sleep: word = t.sbStateSleep(); st.dot = StatusLine::Dot::green; break;
    case RunWord::halted: word = t.sbStateHalted(); break;
    case RunWord::error: word = t.sbStateError(); st.dot = StatusLine::Dot::error; break;
  }
  st.text += std::string(kSep) + word;
  if (machine) {
    st.text += std::string(kSep) + t.sbMhz(board->clockMhz);
    if (machine->irqCount > 0) st.text += std::string(kSep) + t.sbIrqs(machine->irqCount);
  }
  st.lagging = running && (lagging || lagShown_);
  st.edited = machine && builtCode && *builtCode != code_;
  return st;
}

RunMarks SandboxSession::runMarks() {
  RunMarks m;
  for (const SbMessage &msg : messages) {
    if (msg.line < 1) continue;
    if (msg.kind == MsgKind::error) m.errors.push_back(int(msg.line));
    else if (msg.kind != MsgKind::info) m.warnings.push_back(int(msg.line));
  }
  int raw = 0;
  if (machine && machine->state != VmState::halted && machine->state != VmState::error && builtCode &&
      *builtCode == code_)
    raw = int(machine->line);
  if (!running) {
    lineHeat.clear();
    shownLine = raw;
    m.current = shownLine;
    return m;
  }
  // Frequently visited lines win over the one the frame happened to end on, so a loop
  // with a delay shows its delay line rather than flickering between lines.
  for (auto &e : lineHeat) e.second *= 0.93;
  lineHeat.erase(std::remove_if(lineHeat.begin(), lineHeat.end(), [](const auto &e) { return e.second < 0.05; }),
                 lineHeat.end());
  auto it = std::find_if(lineHeat.begin(), lineHeat.end(), [&](const auto &e) { return e.first == raw; });
  if (it == lineHeat.end()) lineHeat.emplace_back(raw, 1.0);
  else it->second += 1.0;
  const auto *best = &lineHeat.front();
  for (const auto &e : lineHeat)
    if (e.second > best->second) best = &e;
  auto own = std::find_if(lineHeat.begin(), lineHeat.end(), [&](const auto &e) { return e.first == shownLine; });
  if (shownLine != 0 && own != lineHeat.end()) {
    if (best->second > 1.5 * own->second) shownLine = best->first;
  } else {
    shownLine = best->first;
  }
  m.current = shownLine;
  return m;
}

}  // namespace sandbox
