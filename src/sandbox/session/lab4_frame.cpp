// The lab-4 stands in the headless frame: the "lab" settings (encStep, pid, modbus),
// the knob's clicks and the readouts of the stepper, the motor and the RS-485 bus.
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/periph_rs485.h"
#include "lab/enc_step.h"
#include "lab/pid_bench.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

// Gate for labFields. The lab-5, lab-6 and lab-7 files register a "lab" owner too, each with a
// test like this one, and the four tests share no stand, so at most one of the four lists has
// fields for a given stand. A stand added to two tests would get two lists.
bool lab4Stand(Stand s) { return s == Stand::encStep || s == Stand::pid || s == Stand::modbus; }

// The three stands share one full list: on the pid stand the knob and modbus fields are there as
// well. The setters keep a reference to the session, so the list must not outlive it.
std::vector<Field> labFields(SandboxSession &s) {
  std::vector<Field> f;
  if (!lab4Stand(s.stand())) return f;
  Lab4Cfg &c = *s.lab4.cfg;
  f.push_back(field("knobRpm", c.knobRpm, Range::span(-120, 120)));
  f.push_back(field("knobBounce", c.knobBounce));
  f.push_back(enumField<EncSrc>("encSrc", c.encSrc, {{"knob", EncSrc::knob}, {"shaft", EncSrc::shaft}}));
  f.push_back(indexField("microIdx", c.microIdx, 3));
  f.push_back(indexField("stepLoadIdx", c.stepLoadIdx, 3));
  f.push_back(indexField("pidLoadIdx", c.pidLoadIdx, 4));
  f.push_back(field("pidStepAt", c.pidStepAt, kStepAt));
  f.push_back(indexField("pidStepIdx", c.pidStepIdx, 4));
  f.push_back(field("mbTerm", c.mbTerm));
  f.push_back(indexField("mbCableIdx", c.mbCableIdx, 3));
  f.push_back(indexField("mbBaudIdx", c.mbBaudIdx, 3));
  f.push_back(field("mbTemp", c.mbTemp, Range::span(-20, 60)));
  // A change takes effect from now, not for time already simulated: the panel's own path.
  for (Field &x : f)
    x.set = [&s, inner = x.set](std::string_view v) {
      // inner is a copy of the plain setter, taken before x.set is overwritten, so the new setter
      // does not call itself. The callback handed to set gives nothing back, so a refusal gets out
      // through err. That relies on the callback running before set returns.
      std::optional<std::string> err;
      sandbox_lab4::set(s.lab4, *s.board, s.scope, [&] { err = inner(v); }, [&s] { s.benchChanged(); });
      return err;
    };
  return f;
}

// A name still gets its row when there is no machine or the machine has no value for it: the value
// is then "-". The rows therefore match lab4.watch in number and order.
void watchReadouts(SandboxSession &s, std::vector<Readout> &out) {
  for (const std::string &name : s.lab4.watch) {
    std::optional<int64_t> v;
    if (s.machine) v = s.machine->global(name);
    out.push_back({"watch", {name, v ? base::itos(*v) : std::string("-")}});
  }
}

// An empty ext or a device of another type makes the cast null, and then no rows come out, the
// watch rows included.
void stepReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *b = dynamic_cast<EncStepBench *>(s.board->ext.get());
  if (!b) return;
  // Brings the bench up to the board's time first; the values read below would otherwise belong to
  // an earlier moment.
  b->advance(s.board->time);
  std::optional<double> lastStep;
  // Walks the log backwards to the latest entry with a high level. The test comes before the
  // decrement, so the unsigned index never wraps inside the body and an empty log skips the loop.
  // With levels 1, 0, 1, 0 it passes index 3 and stops at 2. With no high entry lastStep stays
  // empty.
  for (size_t i = b->stepLog.times.size(); i-- > 0;)
    if (b->stepLog.levels[i]) {
      lastStep = static_cast<double>(b->stepLog.times[i]) / kTicksPerSecond;
      break;
    }
  out.push_back({"enabled", {flag(b->enabled())}});
  out.push_back({"micro", {base::itos(b->micro())}});
  out.push_back({"lostSteps", {base::itos(b->lostSteps())}});
  out.push_back({"cmdSteps", {num(b->cmdSteps)}});
  out.push_back({"theta", {num(b->rotorSteps())}});
  out.push_back({"omega", {num(b->rpm())}});
  out.push_back({"lag", {num(b->lag())}});
  out.push_back({"stepCount", {base::itos(b->stepCount)}});
  out.push_back({"samples", {base::itos(static_cast<int64_t>(b->samples.size()))}});
  out.push_back({"stepLog", {num(lastStep)}});
  // floor rather than a bare cast, which cuts towards zero: a position of -0.5 gives -1, not 0, so
  // the steps on both sides of zero are equally wide.
  out.push_back({"knob", {base::itos(static_cast<int64_t>(std::floor(b->knob.position())))}});
  out.push_back({"glitches", {base::itos(b->knob.glitches)}});
  watchReadouts(s, out);
}

void pidReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *b = dynamic_cast<PidBench *>(s.board->ext.get());
  if (!b) return;
  // As for the stepper, the motor is advanced before its values are read.
  b->advance(s.board->time);
  out.push_back({"omega", {num(b->rpm())}});
  out.push_back({"current", {num(b->current)}});
  // A fraction turned into percent: 0.25 is shown as 25.
  out.push_back({"duty", {num(b->duty() * 100)}});
  out.push_back({"loadAt", {num(b->loadAt(s.board->time))}});
  out.push_back({"samples", {base::itos(static_cast<int64_t>(b->samples.size()))}});
  // The row has six values in a fixed order when there are metrics, and a single "-" when there
  // are none, so a reader must look at the length before taking a value by position.
  if (auto m = b->metrics())
    out.push_back({"metrics", {num(m->start), num(m->target), num(m->overshoot), num(m->settle), num(m->error),
                               num(m->rise)}});
  else
    out.push_back({"metrics", {"-"}});
  out.push_back({"setpoint", {num(b->setpoint())}});
  watchReadouts(s, out);
}

void busReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *b = dynamic_cast<Rs485Bus *>(s.board->ext.get());
  if (!b) return;
  b->advance(s.board->time);
  out.push_back({"requests", {base::itos(b->requests)}});
  out.push_back({"answers", {base::itos(b->answers)}});
  out.push_back({"crcErrors", {base::itos(b->crcErrors)}});
  out.push_back({"exceptions", {base::itos(b->exceptions)}});
  out.push_back({"collisions", {base::itos(b->collisions)}});
  out.push_back({"cutFrames", {base::itos(b->cutFrames)}});
  // One "holding" row per slave, with the address first and the register values after it in their
  // stored order. The rows share a name, so the address is what tells them apart.
  for (const MbSlave &sl : b->slaves) {
    Readout r{"holding", {base::itos(sl.address)}};
    for (int64_t v : sl.holding) r.values.push_back(base::itos(v));
    out.push_back(std::move(r));
  }
  out.push_back({"entries", {base::itos(static_cast<int64_t>(b->entries.size()))}});
  watchReadouts(s, out);
}

// The side panel as the screen shows it, read at the board's present time.
void lab4Panel(SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
  s.lab4.before(*s.board);
  const sandbox_lab4::Ctx c{s.lab4, *s.board, ru};
  for (PanelItem &p : sandbox_lab4::panelItems(c, s.exampleId)) out.push_back(std::move(p));
}

}  // namespace

void registerLab4Frame() {
  registerOwner({"lab", [](SandboxSession &s) { return labFields(s); }});

  // Of the three lab-4 stands this one alone sets act; pid and modbus leave it unset.
  StandHooks step;
  step.stands = {Stand::encStep};
  step.act = [](SandboxSession &s, std::string_view action, int arg) -> std::optional<std::string> {
    auto *b = dynamic_cast<EncStepBench *>(s.board->ext.get());
    // An unknown action and a missing device get the same refusal. An empty optional, returned at
    // the end, means the click was accepted.
    if (action != "click" || !b) return "the stand takes no " + std::string(action);
    // A knob's back step is a negative click.
    if (arg < -1'000'000 || arg > 1'000'000)
      return "no click of " + std::to_string(arg) + " steps on the knob (-1000000..1000000)";
    // The click goes the same way as a changed setting, through set, so it too counts from the
    // present moment.
    sandbox_lab4::set(s.lab4, *s.board, s.scope, [&] { b->knob.click(arg); }, [&s] { s.benchChanged(); });
    return std::nullopt;
  };
  step.readouts = stepReadouts;
  step.panel = lab4Panel;
  registerStand(std::move(step));

  StandHooks pid;
  pid.stands = {Stand::pid};
  pid.readouts = pidReadouts;
  pid.panel = lab4Panel;
  registerStand(std::move(pid));

  StandHooks bus;
  bus.stands = {Stand::modbus};
  bus.readouts = busReadouts;
  bus.panel = lab4Panel;
  registerStand(std::move(bus));
}

}  // namespace sandbox::frame
