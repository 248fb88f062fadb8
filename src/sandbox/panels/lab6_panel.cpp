/*
 * Builds the panel sections of the keypad, DHT22, MPU6050 and buzzer stands as lists of entries,
 * where an entry is a text or control row, a key grid or a signal trace. A section casts the
 * board's attached bench to the type it needs, gives back an empty list if the cast fails, and
 * otherwise reads the bench's live state. Its controls write straight into the shared lab-6
 * configuration, and its traces ask the bench for levels later, so entries must not outlive either
 * of them. lab6Body picks the section by stand, and plainRows flattens the result for the lab-4
 * panel model, which registerLab6Panels connects. The decoding and formatting rules in between
 * work on plain values, apart from tapKey, which changes the bench.
 */
#include "sandbox/panels/lab6_panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/numtext.h"
#include "board/board.h"
#include "board/scope.h"
#include "lab/buzzer.h"
#include "lab/dht22.h"
#include "lab/keypad.h"
#include "lab/lab4_bench.h"
#include "lab/lab4_models.h"
#include "lab/mpu6050.h"
#include "sandbox/texts/lab4_texts.h"
#include "sandbox/texts/lab6_texts.h"

namespace sandbox_lab6 {

using sandbox::PanelKind;
using sandbox::Role;
using sandbox::Stand;
using sandbox_lab4::num;

namespace {

// Board time runs at 72 ticks per microsecond here, so 21,600 ticks are 300 µs and 72,000 are 1
// ms.
constexpr double kTicksPerMs = 72'000.0;

// Leaves the grid and the trace unset, which is how plainRows tells a plain row from the other two
// kinds.
Entry entry(Row r) { return Entry{std::move(r), std::nullopt, std::nullopt}; }

Row title(std::string text) {
  Row r;
  r.kind = PanelKind::title;
  r.label = std::move(text);
  return r;
}

Row line(std::string label, std::string value, Role role, std::string note = {}) {
  Row r;
  r.kind = PanelKind::line;
  r.label = std::move(label);
  r.value = std::move(value);
  r.role = role;
  r.note = std::move(note);
  return r;
}

Row muted(std::string text) {
  Row r;
  r.kind = PanelKind::muted;
  r.label = std::move(text);
  return r;
}

Row divider() {
  Row r;
  r.kind = PanelKind::divider;
  return r;
}

// `chosen` is an index into `items`, and `choose` gets the index of the picked item, so the order
// of the items must agree with what the callback tests.
Row chips(std::string label, std::vector<std::string> items, int chosen, std::function<void(int)> choose,
          std::string path) {
  Row r;
  r.kind = PanelKind::row;
  r.label = std::move(label);
  r.choices = std::move(items);
  r.chosen = chosen;
  r.choose = std::move(choose);
  r.path = std::move(path);
  return r;
}

// A labelled slider; `slide` stores the value as the section rounds it.
Row slider(std::string label, int divisions, std::string value, double at, double lo, double hi,
           std::function<void(double)> slide, std::string path) {
  Row r;
  r.kind = PanelKind::row;
  r.label = std::move(label);
  r.value = std::move(value);
  r.slider = true;
  r.divisions = divisions;
  r.at = at;
  r.min = lo;
  r.max = hi;
  r.slide = std::move(slide);
  r.path = std::move(path);
  return r;
}

// Returns a reference, not a copy: the controls' callbacks capture it and write through it long
// after the section has returned.
sandbox::Lab6Cfg &cfgOf(const Ctx &c) { return c.bench.cfg->lab6; }

// Null when the board carries another stand's bench or none at all, so a section must test the
// result before it touches the device.
template <class T>
T *device(const Ctx &c) {
  return dynamic_cast<T *>(c.board.ext.get());
}

// Keeps the low byte only and pads to two digits: 7 gives "07", and 256 + 7 gives "07" as well.
std::string hex2(int v) {
  std::string h = base::hexDigits(static_cast<uint64_t>(v) & 0xFF, true);
  return h.size() < 2 ? "0" + h : h;
}

std::string joined(const std::vector<std::string> &items, std::string_view sep) {
  std::string s;
  for (const std::string &x : items) s += (s.empty() ? "" : std::string(sep)) + x;
  return s;
}

}  // namespace

// ---------------- rules ----------------

std::optional<DhtValues> dhtDecode(const std::vector<int> &b) {
  // Fewer than five bytes cannot be decoded, and the caller then leaves its row out. The checksum
  // plays no part here; dhtChecksumOk tests it separately.
  if (b.size() < 5) return std::nullopt;
  const int t = 256 * b[2] + b[3];
  // The temperature is sign and magnitude, not two's complement: bit 15 is the sign and the low 15
  // bits are tenths of a degree. Bytes 0x81 0x05 make 33029, whose low bits are 261, so the result
  // is -26.1.
  double temp = (t & 0x7FFF) / 10.0;
  if (t & 0x8000) temp = -temp;
  return DhtValues{(256 * b[0] + b[1]) / 10.0, temp};
}

// The fifth byte must equal the low byte of the sum of the first four: 1 + 244 + 0 + 250 = 495,
// which leaves 239. The size is tested first, so a short or empty list gives false without being
// indexed.
bool dhtChecksumOk(const std::vector<int> &b) {
  return b.size() == 5 && ((b[0] + b[1] + b[2] + b[3]) & 0xFF) == b[4];
}

std::string hexBytes(const std::vector<int> &bytes) {
  if (bytes.empty()) return "—";
  std::vector<std::string> parts;
  for (int v : bytes) parts.push_back(hex2(v));
  return joined(parts, " ");
}

// Bits 3 and 4 of each register select the range and the other bits are ignored. An accelerometer
// setting of 0x10 gives index 2, hence ±8 g and 16384 / 4 = 4096 counts per g; a gyro setting of
// 0x08 gives index 1, hence ±500 °/s and 65.5 counts.
MpuScale mpuScale(int accelConfig, int gyroConfig) {
  // A table rather than a division, because the last two factors are rounded: 131 / 4 would give
  // 32.75, not 32.8.
  static constexpr double kGyroLsb[4] = {131, 65.5, 32.8, 16.4};
  const int afs = (accelConfig >> 3) & 3, fs = (gyroConfig >> 3) & 3;
  return MpuScale{2 << afs, 16384.0 / (1 << afs), 250 << fs, kGyroLsb[fs]};
}

// Reads word k, high byte first, as a signed 16-bit number: 0xFF 0x38 is 65336, which becomes
// -200. k must be 0..6, since word 6 already takes the last two of the 14 bytes.
int mpuValue(const std::array<int, 14> &s, int k) {
  const int v = 256 * (s[2 * k] & 0xFF) + (s[2 * k + 1] & 0xFF);
  return v >= 32768 ? v - 65536 : v;
}

double mpuTempC(int raw) { return raw / 340.0 + 36.53; }

std::string yawWrapped(double yaw) {
  // fmod keeps the sign of its argument, so -30 stays -30 and needs the extra turn to become 330.
  double w = std::fmod(yaw, 360.0);
  if (w < 0) w += 360.0;
  return num(w, 0, false);
}

// Turns the point by roll about x, then pitch about y, then yaw about z; rotations do not commute,
// so the order matters. The result is drawn obliquely around (250, 105), with z going up and y
// slanting. With all angles zero, (0, 0, 10) lands on (250, 95) and (0, 10, 0) on (245.5, 101.5).
std::pair<double, double> project(double x, double y, double z, double roll, double pitch, double yaw) {
  const double r = roll * std::numbers::pi / 180, p = pitch * std::numbers::pi / 180, w = yaw * std::numbers::pi / 180;
  const double y1 = y * std::cos(r) - z * std::sin(r), z1 = y * std::sin(r) + z * std::cos(r);
  const double x2 = x * std::cos(p) + z1 * std::sin(p), z2 = -x * std::sin(p) + z1 * std::cos(p);
  const double x3 = x2 * std::cos(w) - y1 * std::sin(w), y3 = x2 * std::sin(w) + y1 * std::cos(w);
  return {250 + x3 - 0.45 * y3, 105 - z2 - 0.35 * y3};
}

// The level's bubble rests at (420, 90) and moves 34 units per g along each axis. Clamping to ±1
// keeps it within 386..454 by 56..124; a second gravity component of 0.5 puts it at 90 + 17 = 107.
std::pair<double, double> bubbleAt(double roll, double pitch) {
  const auto g = sandbox::Mpu6050Bench::gravity(roll, pitch);
  return {420 + 34 * std::clamp(-g[0], -1.0, 1.0), 90 + 34 * std::clamp(g[1], -1.0, 1.0)};
}

std::string hzText(double hz, bool ru) { return num(hz, hz >= 1000 ? 0 : 1, ru); }

std::string centsText(double cents) {
  // Rounding comes before the sign is chosen, so -0.4 cents prints as "+0" and not as a negative
  // zero.
  const double r = std::round(cents);
  return (r >= 0 ? "+" : "−") + num(std::fabs(r), 0, false);
}

std::string noteName(double hz) {
  const auto n = sandbox::noteOf(hz);
  return n ? n->name + base::itos(n->octave) : "?";
}

// Does nothing when the stand has no keypad or the key is outside 0..15, and `onChanged` is then
// not passed on either. The key change goes through the lab-4 setter instead of being made
// directly; a long press toggles the key, a short one taps it.
void tapKey(sandbox::Lab4Bench &bench, sandbox::Board &board, sandbox::Scope &scope, int key, bool longPress,
            const std::function<void()> &onChanged) {
  auto *d = dynamic_cast<sandbox::KeypadBench *>(board.ext.get());
  if (!d || key < 0 || key > 15) return;
  sandbox_lab4::set(
      bench, board, scope,
      [&] {
        if (longPress) d->toggle(key);
        else d->tap(key);
      },
      onChanged);
}

// ---------------- sections ----------------

std::vector<Entry> keypad(const Ctx &c) {
  const SandboxLab6L10n t(c.ru ? Lang::ru : Lang::en);
  std::vector<Entry> out;
  auto *d = device<sandbox::KeypadBench>(c);
  if (!d) return out;
  sandbox::Lab6Cfg &cfg = cfgOf(c);
  const int64_t now = c.board.time;
  // The bench is brought up to board time before anything is read, so the scan, the key states and
  // the column levels below belong to the same moment.
  d->advance(now);
  const std::array<bool, 16> scan = d->scanView();

  out.push_back(entry(title(t.kpKeys())));
  std::array<Tile, 16> tiles;
  std::vector<std::string> ghosts;
  for (int i = 0; i < 16; ++i) {
    tiles[i].label = std::string(1, sandbox::KeypadBench::kLabels[i]);
    tiles[i].pressed = d->down[i];
    tiles[i].latched = d->latched[i];
    // A ghost is a key the scan sees although nobody holds it down. Its tile is marked, and its
    // label is also collected for the error line at the end of the section.
    tiles[i].ghost = scan[i] && !d->down[i];
    if (tiles[i].ghost) ghosts.push_back(tiles[i].label);
  }
  Entry grid;
  grid.keys = tiles;
  out.push_back(std::move(grid));
  out.push_back(entry(muted(t.kpTapNote())));
  out.push_back(entry(chips(t.kpBounce(), {t.kpNone(), t.kpOn()}, cfg.bounce ? 1 : 0,
                            [&cfg](int i) { cfg.bounce = i == 1; }, "lab.lab6.bounce")));
  out.push_back(entry(chips(t.kpDiodes(), {t.kpNone(), t.kpOn()}, cfg.diodes ? 1 : 0,
                            [&cfg](int i) { cfg.diodes = i == 1; }, "lab.lab6.diodes")));
  out.push_back(entry(divider()));

  std::vector<std::string> rows, cols;
  for (int r = 0; r < 4; ++r) {
    const int v = d->rowDrive(r);
    // The sign of the drive carries three states: positive is driven high, negative is driven low,
    // and zero is a row that is not driven.
    rows.push_back(v > 0 ? "1" : v < 0 ? "0" : "Z");
  }
  // These column reads come from the panel and not from the running program, so reporting is
  // switched off for them.
  sandbox::KeypadColArgs quiet;
  quiet.report = false;
  for (int col = 0; col < 4; ++col) {
    const auto l = d->colLevel(col, now, quiet);
    // A column may have no defined level, shown as "~"; that case must be tested before the value
    // is dereferenced.
    cols.push_back(!l ? "~" : *l ? "1" : "0");
  }
  out.push_back(entry(line(t.kpRows(), joined(rows, " "), Role::accent)));
  out.push_back(entry(line(t.kpCols(), joined(cols, " "), Role::accent)));
  // Presses, bounce edges and shorts, in that order; a single short is enough to turn the line to
  // the error role.
  out.push_back(entry(line(t.kpStats(),
                           base::itos(d->presses) + " / " + base::itos(d->bounceEdges) + " / " + base::itos(d->shorts),
                           d->shorts == 0 ? Role::accent : Role::error)));
  if (!ghosts.empty()) out.push_back(entry(line(t.kpGhost(), joined(ghosts, " "), Role::error)));
  out.push_back(entry(muted(t.kpModel())));
  return out;
}

std::vector<Entry> dht(const Ctx &c) {
  const SandboxLab6L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  std::vector<Entry> out;
  auto *d = device<sandbox::Dht22Bench>(c);
  if (!d) return out;
  sandbox::Lab6Cfg &cfg = cfgOf(c);
  const auto tenth = [](double v) { return std::round(v * 10) / 10; };

  // The divisions match the rounding: 1200 steps over 120 degrees, and 1000 steps over 100 %
  // below, are 0.1 each. A slide to 21.26 is stored as 21.3.
  out.push_back(entry(slider(t.dhTemp(), 1200, num(cfg.temp, 1, ru) + " °C", cfg.temp, -40, 80,
                             [&cfg, tenth](double v) { cfg.temp = tenth(v); }, "lab.lab6.temp")));
  out.push_back(entry(slider(t.dhHumidity(), 1000, num(cfg.humidity, 1, ru) + " %", cfg.humidity, 0, 100,
                             [&cfg, tenth](double v) { cfg.humidity = tenth(v); }, "lab.lab6.humidity")));
  out.push_back(entry(divider()));

  // A negative start time means that no start pulse has been seen, which also replaces the trace
  // below with a note.
  const bool started = d->startBegin >= 0;
  // The pulse width is held in microseconds and shown in milliseconds. A width under 800 µs is
  // marked as an error, so 750 shows as 0.75 in the error role, while zero stays neutral.
  out.push_back(entry(started ? line(t.dhStart(), num(d->startUs / 1000, 2, ru) + " " + t.ms(),
                                     d->startUs > 0 && d->startUs < 800 ? Role::error : Role::accent)
                              : line(t.dhStart(), "—", Role::accent)));
  // An interval of zero or less has nothing to show and gives a dash; one under 2 s is marked as
  // an error.
  out.push_back(entry(d->intervalS > 0 ? line(t.dhSince(), num(d->intervalS, 2, ru) + " " + t.sec(),
                                              d->intervalS < 2 ? Role::error : Role::accent)
                                       : line(t.dhSince(), "—", Role::accent)));
  // Every answer sent counts as a frame; a poll under 2 s gets the previous reading.
  const int64_t fresh = d->frames - d->fastPolls;
  // The sensor answered into a push-pull high throughout: nothing of it reached the pin.
  // A program that let go late still saw the line fall; the hint tells it the rest.
  const bool held = d->answerLost();
  // With 5 frames, 2 of them fast polls, and no bad starts, this reads "3 / 0 / 2" and is an error
  // because of the fast polls.
  out.push_back(entry(line(t.dhCounts(),
                           base::itos(fresh) + " / " + base::itos(d->badStarts) + " / " + base::itos(d->fastPolls),
                           d->badStarts + d->fastPolls >= 1 || held ? Role::error : Role::accent)));
  // The order of the tests matters: a held line is named before the checksum, because the bytes
  // can add up correctly and still never have reached the pin.
  out.push_back(entry(line(t.dhFrame(), hexBytes(d->bytes), held ? Role::error : Role::accent,
                           d->bytes.empty() ? std::string()
                           : held           ? t.dhHeld()
                           : dhtChecksumOk(d->bytes) ? t.dhSumOk()
                                                     : t.dhSumBad())));
  if (const auto v = dhtDecode(d->bytes))
    out.push_back(entry(line(t.dhDecoded(), num(v->humidity, 1, ru) + " %  " + num(v->temp, 1, ru) + " °C",
                             d->stale || held ? Role::error : Role::accent, d->stale ? t.dhStale() : std::string())));
  out.push_back(entry(title(t.dhLine())));
  if (!started) {
    out.push_back(entry(muted(t.dhNoExchange())));
  } else {
    Trace tr;
    // The picture opens 300 µs before the start pulse. It closes 200 µs after the reply, or 500 µs
    // after the start pulse when no reply has ended.
    tr.from = d->startBegin - 21'600;
    tr.to = d->replyEnd == sandbox::kNever ? d->startEnd + 36'000 : d->replyEnd + 14'400;
    // If that end does not lie after the beginning, board time takes its place, and at least one
    // tick is kept so the window is never empty.
    if (tr.to <= tr.from) tr.to = std::max(tr.from + 1, c.board.time);
    tr.level = [d](int64_t at) { return d->lineAt(at); };
    tr.label = t.dhTraceCaption();
    Entry e;
    e.trace = std::move(tr);
    out.push_back(std::move(e));
  }
  out.push_back(entry(muted(t.dhModel())));
  return out;
}

std::vector<Entry> mpu(const Ctx &c) {
  const SandboxLab6L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  std::vector<Entry> out;
  auto *d = device<sandbox::Mpu6050Bench>(c);
  if (!d) return out;
  sandbox::Lab6Cfg &cfg = cfgOf(c);
  const std::string perS = " °/" + t.sec();
  const auto whole = [](double v) { return std::round(v); };

  out.push_back(entry(slider(t.muRoll(), 180, num(whole(cfg.roll), 0, ru) + "°", cfg.roll, -90, 90,
                             [&cfg, whole](double v) { cfg.roll = whole(v); }, "lab.lab6.roll")));
  out.push_back(entry(slider(t.muPitch(), 180, num(whole(cfg.pitch), 0, ru) + "°", cfg.pitch, -90, 90,
                             [&cfg, whole](double v) { cfg.pitch = whole(v); }, "lab.lab6.pitch")));
  // 80 divisions over 400 °/s make steps of 5 °/s; the two angle sliders above move in steps of
  // one degree.
  out.push_back(entry(slider(t.muRate(), 80, num(whole(cfg.yawRate), 0, ru) + perS, cfg.yawRate, -200, 200,
                             [&cfg, whole](double v) { cfg.yawRate = whole(v); }, "lab.lab6.yawRate")));
  out.push_back(entry(chips(t.muVib(), {t.muVibNone(), t.muVibLight(), t.muVibStrong()}, cfg.vibIdx,
                            [&cfg](int i) { cfg.vibIdx = i; }, "lab.lab6.vibIdx")));
  out.push_back(entry(divider()));

  const auto &regs = d->dev->regs;
  const int pwr = regs[sandbox::Mpu6050::kPwrMgmt1];
  // Only bit 6 decides between asleep and running, so 0x41 counts as asleep just as 0x40 does.
  const bool asleep = (pwr & 0x40) != 0;
  out.push_back(entry(line("PWR_MGMT_1", "0x" + hex2(pwr), asleep ? Role::error : Role::accent,
                           asleep ? t.muAsleep() : t.muRunning())));
  // The readouts divide by the ranges as they are now, also for an older sample.
  const MpuScale s = mpuScale(regs[sandbox::Mpu6050::kAccelConfig], regs[sandbox::Mpu6050::kGyroConfig]);
  out.push_back(entry(line(t.muRanges(), "±" + base::itos(s.accelG) + " g · ±" + base::itos(s.gyroDps) + perS,
                           Role::accent,
                           num(s.lsbPerG, 0, ru) + " LSB/g, " + num(s.lsbPerDps, 1, ru) + " LSB/(°/" + t.sec() + ")")));
  std::vector<std::string> acc, gyro;
  // Words 0..2 are acceleration, word 3 is temperature and words 4..6 are rotation, which is why
  // the gyro loop starts at 4. A raw 8192 on the ±2 g range prints as 0.5 g, to three decimals.
  for (int k = 0; k < 3; ++k) acc.push_back(num(mpuValue(d->data, k) / s.lsbPerG, 3, ru));
  for (int k = 4; k < 7; ++k) gyro.push_back(num(mpuValue(d->data, k) / s.lsbPerDps, 2, ru));
  out.push_back(entry(line(t.muAccel(), joined(acc, " "), Role::accent)));
  out.push_back(entry(line(t.muGyro(), joined(gyro, " "), Role::accent)));
  const int raw = mpuValue(d->data, 3);
  out.push_back(entry(line(t.muTemp(), num(mpuTempC(raw), 1, ru) + " °C", Role::accent,
                           "(" + base::itos(raw) + " / 340 + " + num(36.53, 2, ru) + ")")));
  out.push_back(entry(line(t.muReads(), base::itos(d->dev->dataReads) + " / " + base::itos(d->dev->tornReads),
                           d->dev->tornReads > 0 ? Role::error : Role::accent)));
  // The pose is the bench's own, not the slider settings, and the yaw is printed as it stands
  // instead of being wrapped into 0..360.
  out.push_back(entry(line(t.muPose(), num(d->roll, 1, ru) + "° " + num(d->pitch, 1, ru) + "° " + num(d->yaw, 0, ru) + "°",
                           Role::accent)));
  out.push_back(entry(muted(t.muModel())));
  return out;
}

std::vector<Entry> buzzer(const Ctx &c) {
  const SandboxLab6L10n t(c.ru ? Lang::ru : Lang::en);
  const SandboxLab4L10n l4(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  std::vector<Entry> out;
  auto *d = device<sandbox::BuzzerBench>(c);
  if (!d) return out;
  sandbox::Lab6Cfg &cfg = cfgOf(c);
  const bool active = cfg.buzzType == sandbox::BuzzType::active;
  out.push_back(entry(chips(t.bzType(), {t.bzPassive(), t.bzActive()}, active ? 1 : 0,
                            [&cfg](int i) { cfg.buzzType = i == 1 ? sandbox::BuzzType::active : sandbox::BuzzType::passive; },
                            "lab.lab6.buzzType")));
  out.push_back(entry(divider()));
  out.push_back(entry(line(t.bzSignal(), d->source.empty() ? "—" : d->source, Role::accent)));
  // A frequency of zero means a steady pin, and the duty then only tells high (1 or more) from
  // low.
  out.push_back(entry(line(t.bzFreqDuty(),
                           d->freq > 0 ? hzText(d->freq, ru) + " " + t.bzHz() + " · " + num(d->duty * 100, 1, ru) + " %"
                                       : t.bzLevel() + " " + (d->duty >= 1 ? "1" : "0"),
                           Role::accent)));
  // With no sound, a drive above 20 kHz is reported as inaudible, to tell it apart from real
  // silence.
  if (d->soundHz > 0)
    out.push_back(entry(line(t.bzSound(), hzText(d->soundHz, ru) + " " + t.bzHz(), Role::accent)));
  else
    out.push_back(entry(line(t.bzSound(), d->freq > 20'000 ? t.bzInaudible() : t.bzSilence(), Role::error)));
  if (d->soundHz > 0)
    if (const auto n = sandbox::noteOf(d->soundHz))
      out.push_back(entry(line(t.bzNote(), n->name + base::itos(n->octave), Role::accent,
                               centsText(n->cents) + " " + t.bzCents())));
  const double loud = d->loudness;
  // Loudness is an amplitude ratio, so 0.5 shows as 50 % and about -6.0 dB. Zero gets no decibel
  // note because its logarithm is minus infinity, and it is not an error either; only values
  // between 0 and 0.4 are.
  out.push_back(entry(line(t.bzLoudness(), num(loud * 100, 0, ru) + " %",
                           loud > 0 && loud < 0.4 ? Role::error : Role::accent,
                           loud > 0 ? num(20 * std::log10(loud), 1, ru) + " " + t.bzDb() : std::string())));

  out.push_back(entry(title(t.bzPeriods())));
  // One period in ticks, or 1 ms when the pin is steady and has no period. At 1000 Hz this is
  // 72,000 ticks, so the three periods ending at board time span 216,000 ticks and the caption
  // gives 3 ms.
  const double T = d->freq > 0 ? 72'000'000.0 / d->freq : kTicksPerMs;
  Trace tr;
  tr.to = c.board.time;
  tr.from = tr.to - static_cast<int64_t>(std::llround(3 * T));
  tr.level = [d](int64_t at) { return d->levelAt(at); };
  tr.label = num(3 * T / kTicksPerMs, 2, ru) + " " + t.ms();
  // Only a passive buzzer that sounds gets the wave. As u goes from 0 to 1 across the window, 6πu
  // runs through three sine cycles, one for each period shown, with the loudness as the height.
  if (d->soundHz > 0 && !active)
    tr.analog = [loud](double u) { return loud * std::sin(6 * std::numbers::pi * u); };
  Entry te;
  te.trace = std::move(tr);
  out.push_back(std::move(te));

  out.push_back(entry(title(t.bzPlot())));
  Row plot;
  plot.kind = PanelKind::plot;
  plot.series.resize(1);
  // Keeps the newest 2000 samples: 2600 start at index 600. The comparison comes first because the
  // sizes are unsigned and n - 2000 would wrap around for a shorter list.
  const size_t n = d->samples.size(), from = n > 2000 ? n - 2000 : 0;
  for (size_t i = from; i < n; ++i) {
    const double hz = d->samples[i].hz;
    // Silence goes in as NaN, so the sample keeps its place in the series without being plotted as
    // 0 Hz.
    plot.series[0].push_back(hz > 0 ? hz : std::nan(""));
  }
  plot.emptyText = l4.l4NoData();
  out.push_back(entry(std::move(plot)));

  out.push_back(entry(title(t.bzPlayed())));
  if (d->notes.empty()) {
    out.push_back(entry(muted(t.bzNoNotes())));
  } else {
    Row notes;
    notes.kind = PanelKind::note;
    // Only the last 14 notes are listed, with the same guard against unsigned wrap-around: 20
    // notes start at index 6.
    const size_t m = d->notes.size(), first = m > 14 ? m - 14 : 0;
    for (size_t i = first; i < m; ++i)
      notes.choices.push_back(noteName(d->notes[i].hz) + " " + base::itos(d->notes[i].ms));
    out.push_back(entry(std::move(notes)));
  }
  out.push_back(entry(muted(t.bzModel())));
  return out;
}

std::vector<Entry> lab6Body(const Ctx &c) {
  switch (c.board.stand) {
    case Stand::keypad: return keypad(c);
    case Stand::dht22: return dht(c);
    case Stand::mpu6050: return mpu(c);
    // Any stand not named above also lands here; its bench fails the buzzer cast, so the section
    // comes back empty.
    default: return buzzer(c);
  }
}

std::vector<Row> plainRows(const std::vector<Entry> &entries) {
  std::vector<Row> out;
  for (const Entry &e : entries) {
    // A grid becomes four rows of four keys, with row 1 holding indices 4..7. Pressed or latched
    // keys are put in brackets, while ghosts go into the note with a leading "?" and give their
    // row the error role.
    if (e.keys) {
      for (int r = 0; r < 4; ++r) {
        Row row;
        row.kind = PanelKind::row;
        std::vector<std::string> keys, ghosts;
        for (int col = 0; col < 4; ++col) {
          const Tile &k = (*e.keys)[4 * r + col];
          keys.push_back(k.pressed || k.latched ? "[" + k.label + "]" : k.label);
          if (k.ghost) ghosts.push_back("?" + k.label);
        }
        row.value = joined(keys, "|");
        row.note = joined(ghosts, " ");
        row.role = ghosts.empty() ? Role::accent : Role::error;
        out.push_back(std::move(row));
      }
    } else if (e.trace) {
      // The trace as its level changes over the samples the picture would draw.
      const Trace &tr = *e.trace;
      const int N = sandbox_lab4::traceN(400);
      int changes = 0;
      // Sample 0 sets the first level, and the loop then covers samples 1..N. Levels 1, 0, 0, 1
      // count as two changes and print as "1..1"; a pulse that fits between two samples is not
      // counted.
      bool last = tr.level(sandbox_lab4::traceTick(tr.from, tr.to, 0, N));
      const bool first = last;
      for (int i = 1; i <= N; ++i) {
        const bool v = tr.level(sandbox_lab4::traceTick(tr.from, tr.to, i, N));
        changes += v != last;
        last = v;
      }
      // Printed as a line: the caption, the first and last level, the changes.
      Row row;
      row.kind = PanelKind::line;
      row.label = tr.label;
      row.value = std::string(first ? "1" : "0") + ".." + (last ? "1" : "0");
      // The trailing "~" tells that the trace also carries an analog wave, which has no other form
      // in text.
      row.note = base::itos(changes) + (tr.analog ? " ~" : "");
      row.role = Role::accent;
      out.push_back(std::move(row));
    } else if (e.row.kind == PanelKind::note && !e.row.choices.empty()) {
      // Works on a copy because the entries are read-only here. The note items are joined into the
      // label and then cleared, so they do not appear a second time as choices.
      Row row = e.row;
      row.label = joined(e.row.choices, "  ");
      row.choices.clear();
      out.push_back(std::move(row));
    } else {
      out.push_back(e.row);
    }
  }
  return out;
}

void registerLab6Panels() {
  // The static initialiser runs once per process, however often the function is called. The
  // registered callback captures nothing and rebuilds the rows from whatever context it is given,
  // so no panel state is kept between calls.
  static const bool once = [] {
    sandbox_lab4::registerBody({Stand::keypad, Stand::dht22, Stand::mpu6050, Stand::buzzer},
                               [](const Ctx &c) { return plainRows(lab6Body(c)); });
    return true;
  }();
  (void)once;
}

}  // namespace sandbox_lab6
