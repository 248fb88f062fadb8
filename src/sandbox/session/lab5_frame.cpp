// The lab-5 settings as frame paths (lab.lab5.<field>), the readouts of the LED strip,
// LCD1602, servo and sonar stands and their side panel.
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/lab4_cfg.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/panels/lab4_panel.h"
#include "sandbox/panels/lab5_panel.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

// Gate for lab5Fields; on other stands the list is empty, which leaves the "lab" owner's paths to
// the files that cover those stands.
bool lab5Stand(Stand s) { return s == Stand::ledStrip || s == Stand::lcd1602 || s == Stand::servo || s == Stand::sonar; }

std::vector<Field> lab5Fields(SandboxSession &s) {
  if (!lab5Stand(s.stand())) return {};
  // The lab-5 settings are a part of the configuration that s.lab4 holds. c is a reference, so the
  // fields below are built on the live settings and not on a local copy.
  Lab5Cfg &c = s.lab4.cfg->lab5;
  std::vector<Field> f;
  f.push_back(enumField<StripType>("lab5.stripType", c.stripType,
                                   {{"ws2812b", StripType::ws2812b},
                                    {"sk6812rgbw", StripType::sk6812rgbw},
                                    {"sk6812wwa", StripType::sk6812wwa}}));
  f.push_back(field("lab5.strip5v", c.strip5v));
  f.push_back(field("lab5.lcdContrast", c.lcdContrast, Range::span(0, 1)));
  f.push_back(field("lab5.lcdBacklight", c.lcdBacklight));
  f.push_back(field("lab5.lcdWarm", c.lcdWarm));
  f.push_back(field("lab5.servoWide", c.servoWide));
  f.push_back(field("lab5.sonarCm", c.sonarCm, Range::span(2, 450)));
  f.push_back(field("lab5.airC", c.airC, Range::span(-20, 40)));
  f.push_back(field("lab5.noEcho", c.noEcho));
  f.push_back(field("lab5.cloneStuck", c.cloneStuck));
  // A change takes effect from now, not for time already simulated: the panel's own path.
  for (Field &x : f)
    x.set = [&s, inner = x.set](std::string_view v) {
      // The wrapped setter runs inside a callback without a result, so its error is carried out in
      // err. If the inner setter accepts the text, err stays empty and the caller sees success.
      std::optional<std::string> err;
      // inner was copied before x.set was replaced, so this reaches the plain setter and not the
      // wrapper again.
      sandbox_lab4::set(s.lab4, *s.board, s.scope, [&] { err = inner(v); }, [&s] { s.benchChanged(); });
      return err;
    };
  return f;
}

// NaN stands for no value and prints as "-", so the row is still there with one entry.
std::string us(double v) { return std::isnan(v) ? "-" : num(v); }
// The number passes through a double, which is exact for whole numbers up to 2^53; larger ones may
// be rounded.
std::string count(int64_t v) { return num(static_cast<double>(v)); }

// The watched globals of the example's setup, after the device's own readouts.
void watchReadouts(SandboxSession &s, std::vector<Readout> &out) {
  for (const std::string &name : s.lab4.watch) {
    std::optional<int64_t> v;
    // Without a machine v stays empty and the row shows "-", so a watched name is not dropped from
    // the output.
    if (s.machine) v = s.machine->global(name);
    out.push_back({"watch", {name, v ? base::itos(*v) : std::string("-")}});
  }
}

// The bench plugged into the board, if it is a T. An empty ext or a bench of another type gives
// null, and the readout functions below then return without adding rows. The pointer is borrowed
// from the board and is not to be kept.
template <class T>
T *device(SandboxSession &s) {
  return dynamic_cast<T *>(s.board->ext.get());
}

void stripReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<LedStripBench>(s);
  if (!d) return;
  Readout leds{"leds", {}};
  // One value per LED, its four channels joined by slashes, such as "255/0/16/0". The fourth is
  // printed whatever the strip type, so the shape of a value does not change with lab5.stripType.
  for (auto &l : d->leds)
    leds.values.push_back(count(l[0]) + "/" + count(l[1]) + "/" + count(l[2]) + "/" + count(l[3]));
  out.push_back(leds);
  out.push_back({"frames", {count(d->frames)}});
  out.push_back({"frameBits", {count(d->frameBits)}});
  out.push_back({"last0Min", {us(d->last0Min)}});
  out.push_back({"last0Max", {us(d->last0Max)}});
  out.push_back({"last1Min", {us(d->last1Min)}});
  out.push_back({"last1Max", {us(d->last1Max)}});
  out.push_back({"flips", {count(d->flips)}});
  out.push_back({"currentA", {num(d->currentA())}});
  watchReadouts(s, out);
}

void lcdReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<Lcd1602Bench>(s);
  if (!d) return;
  // The quote marks keep blanks at either end of the text visible. Both rows are called "line", so
  // their order tells the upper from the lower: line(0) comes first.
  out.push_back({"line", {"«" + d->line(0) + "»"}});
  out.push_back({"line", {"«" + d->line(1) + "»"}});
  auto c = d->cursorAt();
  // Two numbers in one value, such as "3,1", or "-" when cursorAt gives no position.
  out.push_back({"cursorAt", {c ? count(c->first) + "," + count(c->second) : "-"}});
  out.push_back({"ac", {count(d->ac)}});
  out.push_back({"cgMode", {flag(d->cgMode)}});
  out.push_back({"displayOn", {flag(d->displayOn)}});
  out.push_back({"fourBit", {flag(d->fourBit)}});
  out.push_back({"twoLines", {flag(d->twoLines)}});
  out.push_back({"commands", {count(d->commands)}});
  out.push_back({"lost", {count(d->lost)}});
  out.push_back({"shift", {count(d->shift)}});
  watchReadouts(s, out);
}

// The pulse, period, angle and target are printed whether or not hasSignal is set, so a reader
// should look at hasSignal before relying on them.
void servoReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<ServoBench>(s);
  if (!d) return;
  out.push_back({"hasSignal", {flag(d->hasSignal)}});
  out.push_back({"pulseUs", {num(d->pulseUs)}});
  out.push_back({"periodMs", {num(d->periodMs)}});
  out.push_back({"periodBad", {flag(d->periodBad)}});
  out.push_back({"stop", {flag(d->stop)}});
  out.push_back({"angle", {num(d->angle)}});
  out.push_back({"target", {num(d->target)}});
  out.push_back({"currentA", {num(d->currentA())}});
  watchReadouts(s, out);
}

void sonarReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<SonarBench>(s);
  if (!d) return;
  out.push_back({"hasEcho", {flag(d->hasEcho())}});
  out.push_back({"echoUs", {num(d->echoUs())}});
  out.push_back({"pings", {count(d->pings)}});
  out.push_back({"trigUs", {num(d->trigUs)}});
  out.push_back({"stuck", {flag(d->stuck)}});
  // kNever is a marker and not a time, so it is turned into "-" before it could be printed as a
  // number.
  out.push_back({"echoEndT", {d->echoEndT == kNever ? "-" : count(d->echoEndT)}});
  // pinLevel may give no level; that case is shown like a low one, so this row cannot tell the two
  // apart.
  out.push_back({"echo", {flag(d->pinLevel(0, 1).value_or(false))}});
  watchReadouts(s, out);
}

// The side panel as the screen shows it, read at the board's present time.
void lab5Panel(SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
  // Has to come before panelItems, so that the items are built from a state that has reached the
  // board's time.
  s.lab4.before(*s.board);
  const sandbox_lab4::Ctx c{s.lab4, *s.board, ru};
  for (PanelItem &p : sandbox_lab4::panelItems(c, s.exampleId)) out.push_back(std::move(p));
}

}  // namespace

// lab5Panel calls the panelItems shared with lab 4 and names no lab-5 panel itself; those are
// registered here by registerLab5Panels.
void registerLab5Frame() {
  sandbox_lab5::registerLab5Panels();
  registerOwner({"lab", lab5Fields});
  // The hooks are filled by position: the stands first, the action third, then the readouts and
  // the panel. The empty third place means that these four stands take no action. A new member in
  // the middle of StandHooks would shift the values.
  registerStand({{Stand::ledStrip}, {}, {}, stripReadouts, lab5Panel});
  registerStand({{Stand::lcd1602}, {}, {}, lcdReadouts, lab5Panel});
  registerStand({{Stand::servo}, {}, {}, servoReadouts, lab5Panel});
  registerStand({{Stand::sonar}, {}, {}, sonarReadouts, lab5Panel});
}

}  // namespace sandbox::frame
