// The lab-7 settings as frame paths (lab.lab7.<field>), the readouts of the TM1637,
// MAX7219, HX711 and NEC receiver stands, and the remote's taps and holds.
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/lab4_cfg.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/panels/lab7_panel.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

// Gate for lab7Fields: on a stand outside these four the function returns before it touches the
// settings.
bool lab7Stand(Stand s) { return s == Stand::tm1637 || s == Stand::max7219 || s == Stand::hx711 || s == Stand::irNec; }

// The remote's key script: MS:KEY:HOLD entries separated by commas; "-" or nothing for none.
Field scriptField(std::string name, std::vector<IrPress> &v) {
  Field f;
  f.name = std::move(name);
  f.set = [&v](std::string_view text) -> std::optional<std::string> {
    std::vector<KeyPress> list;
    // The limit is the size of necKeys, so a key number in the script is an index into that table
    // and the two grow together. The text is read into a list of its own, and v is replaced only
    // after success, so a refused text keeps the old script.
    if (auto err = readKeyScript(text, static_cast<int>(necKeys.size()), list)) return err;
    v.clear();
    for (const KeyPress &k : list) v.push_back({static_cast<int>(k.ms), k.key, static_cast<int>(k.hold)});
    return std::nullopt;
  };
  // Gives back the text form that the setter takes: {100, 3, 50} and {900, 7, 60} become
  // "100:3:50,900:7:60". An empty script gives "-".
  f.get = [&v] {
    if (v.empty()) return std::string("-");
    std::string s;
    for (const IrPress &p : v) {
      if (!s.empty()) s += ",";
      s += std::to_string(p.ms) + ":" + std::to_string(p.key) + ":" + std::to_string(p.holdMs);
    }
    return s;
  };
  return f;
}

std::vector<Field> lab7Fields(SandboxSession &s) {
  if (!lab7Stand(s.stand())) return {};
  // A reference into the configuration held by s.lab4, so the fields work on the live settings.
  // The script field keeps a reference to c.irScript, and the list must not be used after the
  // settings are gone.
  Lab7Cfg &c = s.lab4.cfg->lab7;
  std::vector<Field> f;
  f.push_back(field("lab7.caps", c.caps));
  f.push_back(field("lab7.cascade", c.cascade));
  f.push_back(field("lab7.grams", c.grams, Range::span(0, 5000)));
  f.push_back(indexField("lab7.noiseIdx", c.noiseIdx, 3));
  f.push_back(field("lab7.fastRate", c.fastRate));
  f.push_back(field("lab7.gramsStepAt", c.gramsStepAt, kStepAt));
  f.push_back(field("lab7.gramsStep", c.gramsStep, Range::span(0, 5000)));
  f.push_back(field("lab7.irNoise", c.irNoise));
  f.push_back(scriptField("lab7.irScript", c.irScript));
  // A change takes effect from now, not for time already simulated.
  for (Field &x : f)
    x.set = [&s, inner = x.set](std::string_view v) {
      // Time up to now is settled under the old value before inner stores the new one. The other
      // way round, the new value would also count for the stretch not yet simulated. inner is the
      // setter as it was before x.set was replaced.
      s.lab4.before(*s.board);
      return inner(v);
    };
  return f;
}

std::string count(int64_t v) { return num(static_cast<double>(v)); }
// A negative time means none and gives "-"; 0 is a real time and is printed.
std::string tick(int64_t v) { return v < 0 ? std::string("-") : count(v); }
// NaN and both infinities give "-", so a measurement without a finite value does not reach num.
std::string real(double v) { return std::isfinite(v) ? num(v) : std::string("-"); }

// Keeps the low byte and pads it to two digits: 5 gives "0x05", and 0x137 gives "0x37". The mask
// comes before the widening, so a negative number does not turn into sixteen digits.
std::string hex2(int v) {
  std::string h = base::hexDigits(static_cast<uint64_t>(v & 0xFF), true);
  return "0x" + (h.size() < 2 ? "0" + h : h);
}

// The watched globals of the example's setup, after the device's own readouts.
void watchReadouts(SandboxSession &s, std::vector<Readout> &out) {
  for (const std::string &name : s.lab4.watch) {
    std::optional<int64_t> v;
    // The machine may be absent; the row is then still added, with "-" for its value.
    if (s.machine) v = s.machine->global(name);
    out.push_back({"watch", {name, v ? base::itos(*v) : std::string("-")}});
  }
}

// A borrowed pointer to the bench on the board, or null if there is none or it is of another type.
// The readout functions check it before anything else.
template <class T>
T *device(SandboxSession &s) {
  return dynamic_cast<T *>(s.board->ext.get());
}

void tmReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<Tm1637Bench>(s);
  if (!d) return;
  // Has to come before the reads below, so that the display's state is that of the board's present
  // time.
  d->settle(s.board->time);
  out.push_back({"text", {"«" + d->text() + "»"}});
  out.push_back({"displayOn", {flag(d->displayOn)}});
  out.push_back({"brightness", {count(d->brightness)}});
  Readout grid{"grid", {}};
  // One hex value per grid cell, in the bench's own order, so the raw segments can be compared
  // with the decoded text above.
  for (int g : d->grid) grid.values.push_back(hex2(g));
  out.push_back(grid);
  out.push_back({"frames", {count(d->frames)}});
  out.push_back({"ackedBytes", {count(d->ackedBytes)}});
  out.push_back({"lostClocks", {count(d->lostClocks)}});
  out.push_back({"badCommands", {count(d->badCommands)}});
  out.push_back({"minClkHighUs", {real(d->minClkHighUs)}});
  out.push_back({"frameStartAt", {tick(d->frameStartAt)}});
  out.push_back({"frameStopAt", {tick(d->frameStopAt)}});
  watchReadouts(s, out);
}

void mxReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<Max7219Bench>(s);
  if (!d) return;
  out.push_back({"clockMhz", {num(d->clockMhz)}});
  out.push_back({"bitsSinceLatch", {count(d->bitsSinceLatch)}});
  out.push_back({"latches", {count(d->latches)}});
  out.push_back({"regWrites", {count(d->regWrites)}});
  out.push_back({"busyLatches", {count(d->busyLatches)}});
  // The module count is taken once and used for both loops, so there are as many "rows" rows as
  // values in the "duty" row.
  const int m = d->modules();
  for (int i = 0; i < m; ++i) {
    Readout rows{"rows", {}};
    // Each module has a row of its own, and the modules are told apart by order alone.
    for (int r : d->rows(i)) rows.values.push_back(hex2(r));
    out.push_back(rows);
  }
  Readout duty{"duty", {}};
  for (int i = 0; i < m; ++i) duty.values.push_back(num(d->duty(i)));
  out.push_back(duty);
  // One readout per line of the picture, from first to last, so the lines can be stacked again as
  // they arrive.
  for (const std::string &line : d->picture()) out.push_back({"picture", {line}});
  watchReadouts(s, out);
}

void hxReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<Hx711Bench>(s);
  if (!d) return;
  // The counters and flags change as the bench runs, so it is advanced first. gramsAt below is
  // asked for the same time, which makes the load match the rest.
  d->advance(s.board->time);
  out.push_back({"ready", {flag(d->ready)}});
  out.push_back({"poweredDown", {flag(d->poweredDown)}});
  out.push_back({"word", {count(d->word)}});
  out.push_back({"pulses", {count(d->pulses)}});
  out.push_back({"nextSel", {count(d->nextSel)}});
  out.push_back({"lastSel", {count(d->lastSel)}});
  out.push_back({"reads", {count(d->reads)}});
  out.push_back({"notReadyPulses", {count(d->notReadyPulses)}});
  out.push_back({"sleepsMidRead", {count(d->sleepsMidRead)}});
  out.push_back({"badPulseReads", {count(d->badPulseReads)}});
  out.push_back({"lastPulses", {count(d->lastPulses)}});
  out.push_back({"lastValue", {count(d->lastValue)}});
  out.push_back({"lastMaxHighUs", {num(d->lastMaxHighUs)}});
  out.push_back({"grams", {num(d->gramsAt(s.board->time))}});
  watchReadouts(s, out);
}

void irReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<IrNecBench>(s);
  if (!d) return;
  // Tested by sign, because key 0 is a real key and must not be shown as "-".
  out.push_back({"lastKey", {d->lastKey < 0 ? std::string("-") : count(d->lastKey)}});
  out.push_back({"lastFrameAt", {tick(d->lastFrameAt)}});
  out.push_back({"frames", {count(d->frames)}});
  out.push_back({"repeats", {count(d->repeats)}});
  watchReadouts(s, out);
}

// A missing receiver is refused with the same message as an unknown action. An empty result means
// the press was passed on to the bench.
std::optional<std::string> irAct(SandboxSession &s, std::string_view action, int arg) {
  auto *d = device<IrNecBench>(s);
  if (!d || (action != "tap" && action != "hold")) return "the stand takes no " + std::string(action);
  // Keeps arg within necKeys before it reaches tap or hold; the upper limit itself is already
  // outside.
  if (arg < 0 || arg >= static_cast<int>(necKeys.size()))
    return "no remote key " + std::to_string(arg) + " (keys 0 to 20)";
  // Brings the simulation to the present before the press, so the press starts now. It follows the
  // checks, so a refused action leaves the stand untouched.
  s.lab4.before(*s.board);
  // The first check let through only "tap" and "hold", so the other branch is sure to be a hold.
  if (action == "tap")
    d->tap(arg);
  else
    d->hold(arg);
  return std::nullopt;
}

// The side panel as the screen shows it, read at the board's present time.
void lab7Panel(SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
  // The items are read from the stand's state, so that state is brought up to date first.
  s.lab4.before(*s.board);
  const sandbox_lab4::Ctx c{s.lab4, *s.board, ru};
  for (PanelItem &p : sandbox_lab4::panelItems(c, s.exampleId)) out.push_back(std::move(p));
}

}  // namespace

// The panel contents are registered separately from the hooks, because lab7Panel goes through the
// panelItems shared with the other labs and names nothing of lab 7.
void registerLab7Frame() {
  sandbox_lab7::registerLab7Bodies();
  registerOwner({"lab", lab7Fields});
  registerStand({{Stand::tm1637}, {}, {}, tmReadouts, lab7Panel});
  registerStand({{Stand::max7219}, {}, {}, mxReadouts, lab7Panel});
  registerStand({{Stand::hx711}, {}, {}, hxReadouts, lab7Panel});
  // The only lab-7 stand with an action: irAct fills the third place, which is empty for the other
  // three.
  registerStand({{Stand::irNec}, {}, irAct, irReadouts, lab7Panel});
}

}  // namespace sandbox::frame
