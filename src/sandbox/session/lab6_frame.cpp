// The lab-6 settings as frame paths (lab.lab6.<field>, key scripts as MS:KEY:HOLD lists)
// and the readouts and presses of the keypad, DHT22, MPU6050 and buzzer stands.
#include <cmath>
#include <string>

#include "base/numtext.h"
#include "board/lab4_cfg.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/mpu6050.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/panels/lab6_panel.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

// Gate for lab6Fields. It shares no stand with the tests of the other labs, which register the
// same owner name.
bool lab6Stand(Stand s) { return s == Stand::keypad || s == Stand::dht22 || s == Stand::mpu6050 || s == Stand::buzzer; }

// "400:0:150,800:5:150": board ms, key (row × 4 + column) and hold ms per entry; "-" for
// no script, as the remote's prints (an empty text sets none too).
Field keyScriptField(std::string name, std::vector<Lab6Key> &v) {
  Field f;
  f.name = std::move(name);
  // The setter and the getter hold a reference to the script vector, so the field is valid only as
  // long as the settings are.
  f.set = [&v](std::string_view text) -> std::optional<std::string> {
    std::vector<KeyPress> list;
    // The text is read into a separate list, and v is cleared only once that has succeeded, so a
    // refused text leaves the old script as it was. 16 is the number of keys on the 4 × 4 pad: row
    // 1, column 1 is key 5, and the last is 15.
    if (auto err = readKeyScript(text, 16, list)) return err;
    v.clear();
    for (const KeyPress &k : list) v.push_back({k.ms, k.key, k.hold});
    return std::nullopt;
  };
  // Writes the form that the setter reads. The comma goes before each entry but the first: {400,
  // 0, 150} and {800, 5, 150} give "400:0:150,800:5:150". An empty script is "-", so the value is
  // never an empty text.
  f.get = [&v] {
    if (v.empty()) return std::string("-");
    std::string s;
    for (const Lab6Key &k : v) {
      if (!s.empty()) s += ',';
      s += base::itos(k.ms) + ":" + base::itos(k.key) + ":" + base::itos(k.holdMs);
    }
    return s;
  };
  return f;
}

// The four stands get the same list, whichever device is on the board.
std::vector<Field> lab6Fields(SandboxSession &s) {
  if (!lab6Stand(s.stand())) return {};
  Lab6Cfg &c = s.lab4.cfg->lab6;
  std::vector<Field> f;
  f.push_back(field("lab6.bounce", c.bounce));
  f.push_back(field("lab6.diodes", c.diodes));
  f.push_back(keyScriptField("lab6.keyScript", c.keyScript));
  f.push_back(field("lab6.temp", c.temp, Range::span(-40, 80)));
  f.push_back(field("lab6.humidity", c.humidity, Range::span(0, 100)));
  f.push_back(field("lab6.tempStepAt", c.tempStepAt, kStepAt));
  f.push_back(field("lab6.tempStep", c.tempStep, Range::span(-40, 80)));
  f.push_back(field("lab6.roll", c.roll, Range::span(-90, 90)));
  f.push_back(field("lab6.pitch", c.pitch, Range::span(-90, 90)));
  f.push_back(field("lab6.yawRate", c.yawRate, Range::span(-200, 200)));
  f.push_back(indexField("lab6.vibIdx", c.vibIdx, 3));
  f.push_back(enumField<BuzzType>("lab6.buzzType", c.buzzType,
                                  {{"passive", BuzzType::passive}, {"active", BuzzType::active}}));
  // A change takes effect from now, not for time already simulated.
  for (Field &x : f)
    x.set = [&s, inner = x.set](std::string_view v) {
      // The order matters: the simulation is first brought to the present under the old value, and
      // only then does inner write the new one. This happens before the text is checked, so it is
      // done for a refused value too.
      s.lab4.before(*s.board);
      return inner(v);
    };
  return f;
}

// Goes through a double, so whole numbers are exact up to 2^53.
std::string count(int64_t v) { return num(static_cast<double>(v)); }
// kNever marks an event without a time and becomes "-".
std::string tick(int64_t t) { return t == kNever ? "-" : count(t); }

// Element 0 is the leftmost character: an array of 16 with only element 5 set gives
// "0000010000000000".
template <size_t N>
std::string digits(const std::array<bool, N> &a) {
  std::string s;
  for (bool b : a) s += b ? '1' : '0';
  return s;
}

// The watched globals of the example's setup, after the device's own readouts.
void watchReadouts(SandboxSession &s, std::vector<Readout> &out) {
  for (const std::string &name : s.lab4.watch) {
    std::optional<int64_t> v;
    // The lookup needs a machine; without one, or without a value for the name, the row is kept
    // and shows "-".
    if (s.machine) v = s.machine->global(name);
    out.push_back({"watch", {name, v ? base::itos(*v) : std::string("-")}});
  }
}

// Null when the board has no bench or one of another type; keypadAct turns that into a refusal,
// while the readout functions add no rows.
template <class T>
T *device(SandboxSession &s) {
  return dynamic_cast<T *>(s.board->ext.get());
}

void keypadReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<KeypadBench>(s);
  if (!d) return;
  // The keys and the counters are read after this call, so they belong to the same board time as
  // the column levels asked for below.
  d->advance(s.board->time);
  out.push_back({"down", {digits(d->down)}});
  out.push_back({"latched", {digits(d->latched)}});
  out.push_back({"presses", {count(d->presses)}});
  out.push_back({"bounceEdges", {count(d->bounceEdges)}});
  out.push_back({"shorts", {count(d->shorts)}});
  Readout rows{"rowDrive", {}};
  for (int r = 0; r < 4; ++r) {
    // Only the sign counts: above zero the row is driven high, below zero low, and zero means not
    // driven, shown as "Z".
    const int v = d->rowDrive(r);
    rows.values.push_back(v > 0 ? "1" : v < 0 ? "0" : "Z");
  }
  out.push_back(rows);
  Readout cols{"colLevel", {}};
  // These reads are only for showing the levels, so report is turned off; the other arguments keep
  // their defaults.
  KeypadColArgs quiet;
  quiet.report = false;
  for (int c = 0; c < 4; ++c) {
    auto l = d->colLevel(c, s.board->time, quiet);
    // Three outcomes: "~" when there is no level at all, otherwise "1" or "0". The empty case has
    // to be tested first, because *l is valid only when l has a value.
    cols.values.push_back(!l ? "~" : *l ? "1" : "0");
  }
  out.push_back(cols);
  out.push_back({"scanView", {digits(d->scanView())}});
  watchReadouts(s, out);
}

// The checks run from device to action name to key number, so the first one that fails decides the
// message. Nothing is pressed until all three have passed. Both actions end in tapKey, and the
// flag tells toggle from tap.
std::optional<std::string> keypadAct(SandboxSession &s, std::string_view action, int arg) {
  auto *d = device<KeypadBench>(s);
  if (!d) return "the stand has no keypad";
  if (action != "tap" && action != "toggle") return "the keypad takes tap and toggle, not " + std::string(action);
  if (arg < 0 || arg > 15) return "no key " + std::to_string(arg) + " on the keypad (0..15)";
  sandbox_lab6::tapKey(s.lab4, *s.board, s.scope, arg, action == "toggle", [&s] { s.benchChanged(); });
  return std::nullopt;
}

void dhtReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<Dht22Bench>(s);
  if (!d) return;
  out.push_back({"startUs", {num(d->startUs)}});
  out.push_back({"startBegin", {count(d->startBegin)}});
  out.push_back({"startEnd", {count(d->startEnd)}});
  out.push_back({"intervalS", {num(d->intervalS)}});
  // The end of the reply can be kNever, hence tick here, where the start times use plain count.
  out.push_back({"replyEnd", {tick(d->replyEnd)}});
  out.push_back({"frames", {count(d->frames)}});
  out.push_back({"badStarts", {count(d->badStarts)}});
  out.push_back({"fastPolls", {count(d->fastPolls)}});
  out.push_back({"stale", {flag(d->stale)}});
  Readout bytes{"bytes", {}};
  for (int b : d->bytes) bytes.values.push_back(count(b));
  // Keeps at least one value in the row when no bytes are stored.
  if (bytes.values.empty()) bytes.values.push_back("-");
  out.push_back(bytes);
  auto dec = d->decoded();
  // Two values when the bytes can be decoded, else one "-". Both vectors are spelled out because a
  // bare brace list cannot be an operand of the conditional operator.
  out.push_back({"decoded", dec ? std::vector<std::string>{num(dec->first), num(dec->second)}
                                : std::vector<std::string>{"-"}});
  out.push_back({"humX10", {count(d->humX10)}});
  out.push_back({"tempX10", {count(d->tempX10)}});
  watchReadouts(s, out);
}

void mpuReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<Mpu6050Bench>(s);
  if (!d) return;
  out.push_back({"roll", {num(d->roll)}});
  out.push_back({"pitch", {num(d->pitch)}});
  out.push_back({"yaw", {num(d->yaw)}});
  Readout data{"data", {}};
  for (int b : d->data) data.values.push_back(count(b));
  out.push_back(data);
  // A reference, so the registers are not copied. The row below gives them in a fixed order: power
  // management, accelerometer setting, gyroscope setting.
  const auto &r = d->dev->regs;
  out.push_back({"regs",
                 {count(r[Mpu6050::kPwrMgmt1]), count(r[Mpu6050::kAccelConfig]), count(r[Mpu6050::kGyroConfig])}});
  out.push_back({"dataReads", {count(d->dev->dataReads)}});
  out.push_back({"tornReads", {count(d->dev->tornReads)}});
  watchReadouts(s, out);
}

void buzzerReadouts(SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
  auto *d = device<BuzzerBench>(s);
  if (!d) return;
  out.push_back({"freq", {num(d->freq)}});
  out.push_back({"duty", {num(d->duty)}});
  out.push_back({"soundHz", {num(d->soundHz)}});
  out.push_back({"loudness", {num(d->loudness)}});
  out.push_back({"source", {d->source.empty() ? std::string("-") : d->source}});
  Readout notes{"notes", {}};
  // Each note is one value, start:hz:ms, for example "0:440:200". With no notes the row holds "-".
  for (const BuzzNote &n : d->notes) notes.values.push_back(count(n.start) + ":" + num(n.hz) + ":" + count(n.ms));
  if (notes.values.empty()) notes.values.push_back("-");
  out.push_back(notes);
  watchReadouts(s, out);
}

// The side panel as the screen shows it, read at the board's present time.
void lab6Panel(SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
  // Called before the items are made, so that they show the board's present state.
  s.lab4.before(*s.board);
  const sandbox_lab4::Ctx c{s.lab4, *s.board, ru};
  for (PanelItem &p : sandbox_lab4::panelItems(c, s.exampleId)) out.push_back(std::move(p));
}

}  // namespace

void registerLab6Frame() {
  sandbox_lab6::registerLab6Panels();
  registerOwner({"lab", lab6Fields});
  // The keypad is the one lab-6 stand with an action; the other three leave that place empty.
  registerStand({{Stand::keypad}, {}, keypadAct, keypadReadouts, lab6Panel});
  registerStand({{Stand::dht22}, {}, {}, dhtReadouts, lab6Panel});
  registerStand({{Stand::mpu6050}, {}, {}, mpuReadouts, lab6Panel});
  registerStand({{Stand::buzzer}, {}, {}, buzzerReadouts, lab6Panel});
}

}  // namespace sandbox::frame
