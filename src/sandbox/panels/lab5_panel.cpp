/*
 * Builds the settings and readout rows for four lab stands and computes the colours, texts and
 * geometry for their pictures. At registration one body function is handed over for the four
 * stands; it picks a section by the board's stand, and that section finds its device model on the
 * board and turns the model's state into rows. Controls hold references into the shared lab5
 * settings and write there when used, so those settings must outlive the rows. The remaining
 * functions depend on their arguments alone, apart from the LCD cell builder, which also reads the
 * display model it is given.
 */
#include "sandbox/panels/lab5_panel.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"
#include "lab/lab4_bench.h"
#include "lab/lcd1602.h"
#include "lab/led_strip.h"
#include "lab/servo.h"
#include "lab/sonar.h"
#include "sandbox/texts/lab4_texts.h"
#include "sandbox/texts/lab5_texts.h"

namespace sandbox_lab5 {

using sandbox::PanelKind;
using sandbox::Role;
using sandbox::Stand;
using sandbox::StripType;
using sandbox_lab4::num;

namespace {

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

// Choice chips over a flag or an enumerator; choosing stores through the panel's set.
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

// Index 0 is the off label and index 1 the on label. The callback keeps a reference to v, not a
// copy, so v must be a settings field that lives as long as the row.
Row flagChips(std::string label, std::string off, std::string on, bool &v, std::string path) {
  return chips(
      std::move(label), {std::move(off), std::move(on)}, v ? 1 : 0, [&v](int i) { v = i == 1; }, std::move(path));
}

// v is read once for the knob position and later written through the stored reference. The
// callback does no clamping, so min and max only describe the control.
Row slider(std::string label, std::string value, double min, double max, int divisions, double &v, std::string path) {
  Row r;
  r.kind = PanelKind::row;
  r.label = std::move(label);
  r.value = std::move(value);
  r.slider = true;
  r.min = min;
  r.max = max;
  r.divisions = divisions;
  r.at = v;
  r.slide = [&v](double x) { v = x; };
  r.path = std::move(path);
  return r;
}

// Monospace texts: the LED values (several) or the LCD's lines (one, with a line break).
Row mono(std::vector<std::string> texts) {
  // The texts travel in choices, but without a choose callback; the note kind is what sets this
  // row apart from chips.
  Row r;
  r.kind = PanelKind::note;
  r.choices = std::move(texts);
  return r;
}

// Gives null when the board has no external device or one of another type. Each section checks for
// that and returns no rows.
template <class T>
T *device(const Ctx &c) {
  return dynamic_cast<T *>(c.board.ext.get());
}

sandbox::Lab5Cfg &cfgOf(const Ctx &c) { return c.bench.cfg->lab5; }

std::string count(int64_t v) { return base::itos(v); }

}  // namespace

// ---------------- the sections ----------------

std::vector<Row> Lab5Panels::lab5Body(const Ctx &c) {
  // The sonar is the default branch, which is enough because registration names just these four
  // stands.
  switch (c.board.stand) {
    case Stand::ledStrip: return strip(c);
    case Stand::lcd1602: return lcd(c);
    case Stand::servo: return servo(c);
    default: return sonar(c);
  }
}

std::vector<Row> Lab5Panels::strip(const Ctx &c) {
  const SandboxLab5L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  std::vector<Row> rows;
  auto *b = device<sandbox::LedStripBench>(c);
  if (!b) return rows;
  sandbox::Lab5Cfg &cfg = cfgOf(c);

  // The order must match the chip labels below, since the chosen index is used for both. Being
  // static, the table stays valid inside the callback after this function returns.
  static const StripType kTypes[] = {StripType::ws2812b, StripType::sk6812rgbw, StripType::sk6812wwa};
  // A type that is not in the table leaves the first chip selected.
  int chosen = 0;
  for (int i = 0; i < 3; ++i)
    if (kTypes[i] == cfg.stripType) chosen = i;
  rows.push_back(chips(
      t.l5Type(), {"WS2812B", "SK6812 RGBW", "SK6812WWA"}, chosen,
      [&cfg](int i) { cfg.stripType = kTypes[std::clamp(i, 0, 2)]; }, "lab.lab5.stripType"));
  rows.push_back(flagChips(t.l5Supply(), t.l5Shifted(), t.l5Raw5v(), cfg.strip5v, "lab.lab5.strip5v"));
  rows.push_back(divider());

  rows.push_back(line(t.l5Frames(), count(b->frames), Role::accent, count(b->frameBits) + " " + t.l5Bits()));
  const std::string us = t.us();
  rows.push_back(line(
      t.l5Widths(),
      "«0» " + widthText(b->last0Min, ru) + "…" + widthText(b->last0Max, ru) + "  «1» " + widthText(b->last1Min, ru) +
          "…" + widthText(b->last1Max, ru) + " " + us,
      Role::accent,
      t.l5Threshold() + " " + num(b->thrUs(), 2, ru) + ", " + t.l5Reset() + " " + num(b->resetUs(), 0, ru) + " " + us));
  // Read once so that the number shown and the limit check agree. A current exactly at the limit
  // keeps the accent colour.
  const double amps = b->currentA();
  rows.push_back(line(t.l5Current(), num(amps, 2, ru) + " " + t.amp(),
                      amps > kCurrentLimit ? Role::error : Role::accent, t.l5PerChannel()));
  // The flip count is listed only while the 5 V setting is on.
  if (cfg.strip5v) rows.push_back(line(t.l5Flips(), count(b->flips), Role::error));
  std::vector<std::string> leds;
  for (int i = 0; i < 8; ++i) leds.push_back(ledText(i, b->leds[static_cast<size_t>(i)], cfg.stripType));
  rows.push_back(mono(std::move(leds)));
  rows.push_back(muted(t.l5Model()));
  return rows;
}

std::vector<Row> Lab5Panels::lcd(const Ctx &c) {
  const SandboxLab5L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  std::vector<Row> rows;
  auto *d = device<sandbox::Lcd1602Bench>(c);
  if (!d) return rows;
  sandbox::Lab5Cfg &cfg = cfgOf(c);

  // The setting runs from 0 to 1 while the text is in percent: 0.45 reads as 45 %, and 20
  // divisions make steps of 0.05.
  Row contrast = slider(t.l5Contrast(), num(100 * cfg.lcdContrast, 0, ru) + " %", 0, 1, 20, cfg.lcdContrast,
                        "lab.lab5.lcdContrast");
  // slider takes no role, so the accent is set before the row is moved into the list.
  contrast.role = Role::accent;
  rows.push_back(std::move(contrast));
  rows.push_back(flagChips(t.l5Backlight(), t.l5Green(), t.l5Blue(), cfg.lcdBacklight, "lab.lab5.lcdBacklight"));
  rows.push_back(flagChips(t.l5Power(), t.l5Cold(), t.l5Warm(), cfg.lcdWarm, "lab.lab5.lcdWarm"));
  rows.push_back(divider());

  rows.push_back(line(t.l5Mode(),
                      std::string(d->fourBit ? "4" : "8") + " " + t.l5Bit() + ", " + (d->twoLines ? "2" : "1") + " " +
                          (d->twoLines ? t.l5Lines() : t.l5Line()),
                      Role::accent, d->displayOn ? t.l5DisplayOn() : t.l5DisplayOff()));
  rows.push_back(line(t.l5Done(), count(d->commands), Role::accent,
                      d->lost >= 1 ? t.l5Lost() + ": " + count(d->lost) : std::string()));
  rows.push_back(line("AC", acText(d->ac), Role::accent, d->cgMode ? "CGRAM" : "DDRAM"));
  // Both display lines go into one string with a line break, which makes them a single two-line
  // text and not two separate ones.
  rows.push_back(mono({"«" + d->line(0) + "»\n«" + d->line(1) + "»"}));
  rows.push_back(muted(t.l5Model()));
  return rows;
}

std::vector<Row> Lab5Panels::servo(const Ctx &c) {
  const SandboxLab5L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  std::vector<Row> rows;
  auto *s = device<sandbox::ServoBench>(c);
  if (!s) return rows;
  sandbox::Lab5Cfg &cfg = cfgOf(c);

  rows.push_back(flagChips(t.l5Kind(), t.l5Std(), t.l5Wide(), cfg.servoWide, "lab.lab5.servoWide"));
  rows.push_back(divider());
  const bool sig = s->hasSignal;
  rows.push_back(line(t.l5Pulse(), sig ? num(s->pulseUs, 0, ru) + " " + t.us() : "—", Role::accent));
  // The frequency is 1000 divided by the period in ms, so 20 ms gives 50.0 Hz. The floor of 0.001
  // keeps a zero period from dividing by zero.
  rows.push_back(line(t.l5Period(), sig ? num(s->periodMs, 2, ru) + " " + t.ms() : "—",
                      s->periodBad ? Role::error : Role::accent,
                      sig ? num(1000 / std::max(s->periodMs, 0.001), 1, ru) + " " + t.hz() : std::string()));
  // The first matching state wins: no signal hides a stall, a stall hides a bad period, and the
  // target angle appears only when none of them holds.
  std::string note;
  if (!sig)
    note = t.l5NoSignal();
  else if (s->stop)
    note = t.l5Stall();
  else if (s->periodBad)
    note = t.l5Jitter();
  else
    note = t.l5Target() + " " + num(s->target, 0, ru) + "°";
  rows.push_back(line(t.l5Angle(), num(s->angle, 0, ru) + "°", s->stop || s->periodBad ? Role::error : Role::accent,
                      std::move(note)));
  rows.push_back(
      line(t.l5CurrentWord(), num(s->currentA(), 2, ru) + " " + t.amp(), s->stop ? Role::error : Role::accent));

  Row plot;
  plot.kind = PanelKind::plot;
  plot.series.resize(2);
  const size_t n = s->samples.size();
  // Starts at the last kServoTrend samples. The size is compared before subtracting because size_t
  // would wrap around on a shorter history.
  for (size_t i = n > kServoTrend ? n - kServoTrend : 0; i < n; ++i) {
    plot.series[0].push_back(s->samples[i].set);
    plot.series[1].push_back(s->samples[i].actual);
  }
  // Both bounds are fixed, so the curves keep the same 0 to 180 scale whatever the samples are.
  plot.lo = 0.0;
  plot.hi = 180.0;
  plot.legend = {t.l5Target(), t.l5Angle()};
  plot.emptyText = SandboxLab4L10n(c.ru ? Lang::ru : Lang::en).l4NoData();
  rows.push_back(std::move(plot));
  rows.push_back(muted(t.l5Model()));
  return rows;
}

std::vector<Row> Lab5Panels::sonar(const Ctx &c) {
  const SandboxLab5L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  std::vector<Row> rows;
  auto *s = device<sandbox::SonarBench>(c);
  if (!s) return rows;
  sandbox::Lab5Cfg &cfg = cfgOf(c);

  // 224 divisions over 2 to 450 give steps of 2 cm; the temperature slider below moves by 5 °C.
  rows.push_back(
      slider(t.l5Distance(), num(cfg.sonarCm, 0, ru) + " " + t.cm(), 2, 450, 224, cfg.sonarCm, "lab.lab5.sonarCm"));
  rows.push_back(slider(t.l5Temp(), num(cfg.airC, 0, ru) + " °C", -20, 40, 12, cfg.airC, "lab.lab5.airC"));
  rows.push_back(flagChips(t.l5Target2(), t.l5Hard(), t.l5Soft(), cfg.noEcho, "lab.lab5.noEcho"));
  rows.push_back(flagChips(t.l5Module(), t.l5Orig(), t.l5Clone(), cfg.cloneStuck, "lab.lab5.cloneStuck"));
  rows.push_back(divider());

  rows.push_back(line(t.l5Speed(), num(s->speed(), 1, ru) + " " + t.mps(), Role::accent, num(cfg.airC, 0, ru) + " °C"));
  if (s->hasEcho())
    rows.push_back(line(t.l5Echo(), num(s->echoUs(), 0, ru) + " " + t.us(), Role::accent,
                        "= 2·" + num(cfg.sonarCm, 0, ru) + " " + t.cm() + " / v"));
  else
    rows.push_back(line(t.l5Echo(), t.l5NoEcho(), Role::accent));
  rows.push_back(line(t.l5Pings(), count(s->pings), Role::accent,
                      s->pings > 0 ? t.l5Trig() + " " + num(s->trigUs, 1, ru) + " " + t.us() : std::string()));
  // This is an extra row under the same echo label, added below the normal echo result and not
  // replacing it.
  if (s->stuck) rows.push_back(line(t.l5Echo(), t.l5Stuck(), Role::error));
  rows.push_back(muted(t.l5Model()));
  return rows;
}

void registerLab5Panels() {
  // The static initialiser runs on the first call only, so repeated calls do not register the body
  // again. Until that call these stands have no section rows from here.
  static const bool once = [] {
    sandbox_lab4::registerBody({Stand::ledStrip, Stand::lcd1602, Stand::servo, Stand::sonar}, Lab5Panels::lab5Body);
    return true;
  }();
  (void)once;
}

// ---------------- LED strip ----------------

Rgb ledColor(const std::array<int, 4> &ch, StripType type) {
  auto f = [&](size_t i) { return std::clamp(ch[i], 0, 255) / 255.0; };
  double R, G, B;
  // This type mixes three emitter tints from channels 0 to 2 and ignores the fourth; in the other
  // branch channel 3 is a slightly warm white added to red, green and blue.
  if (type == StripType::sk6812wwa) {
    const double a = f(0), b = f(1), c = f(2);
    R = a + b + c;
    G = 0.71 * a + 0.96 * b + 0.62 * c;
    B = 0.42 * a + b;
  } else {
    const double w = f(3);
    R = f(0) + 0.95 * w;
    G = f(1) + 0.92 * w;
    B = f(2) + 0.85 * w;
  }
  const double m = std::max({R, G, B});
  // Leaves early when no channel is lit, which also protects the division by m below.
  if (!(m > 0)) return {};
  // Scales by the strongest component so the hue is kept, with a square root lifting dim light. A
  // lone red of 0.25 gives 0.725, drawn as 185. Sums above 1 are brought back to full scale: all
  // three WWA channels at 255 give 255, 195, 121.
  const double s = (0.45 + 0.55 * std::sqrt(std::min(m, 1.0))) / m;
  auto comp = [s](double x) { return static_cast<int>(std::clamp(std::round(x * s * 255), 0.0, 255.0)); };
  return {comp(R), comp(G), comp(B)};
}

std::string stripCaption(StripType type) {
  switch (type) {
    case StripType::ws2812b: return "WS2812B · GRB · 24";
    case StripType::sk6812rgbw: return "SK6812 RGBW · GRBW · 32";
    case StripType::sk6812wwa: return "SK6812WWA · 24";
  }
  return "WS2812B · GRB · 24";
}

// The index counts from 0 but the label from 1: index 0 with 0, 255, 16 reads "1: 0/255/16". The
// fourth channel is added for RGBW only.
std::string ledText(int index, const std::array<int, 4> &ch, StripType type) {
  std::string s = base::itos(index + 1) + ": " + base::itos(ch[0]) + "/" + base::itos(ch[1]) + "/" + base::itos(ch[2]);
  if (type == StripType::sk6812rgbw) s += "/" + base::itos(ch[3]);
  return s;
}

// NaN stands for a width with no value and is shown as a dash.
std::string widthText(double us, bool ru) { return std::isnan(us) ? "—" : num(us, 2, ru); }

std::string pictureCurrent(double amps, bool ru) { return num(amps, 2, false) + (ru ? " А" : " A"); }

Pt StripGeom::led(int i) const { return {106 + (i + 0.5) * pitch, 0.5 * h}; }

StripGeom stripGeom(double w, double h) {
  StripGeom g;
  g.h = h;
  g.mcu = {8, 0.28 * h, 72, 0.72 * h};
  g.body = {100, 0.3 * h, w - 10, 0.7 * h};
  // The body runs from 100 to w − 10; 6 units of margin at each end leave w − 122 for eight LEDs.
  // With w = 442 the pitch is 40 and the centres run from 126 to 406. The 106 in led() is the same
  // left margin, so change them together.
  g.pitch = (w - 122) / 8;
  g.r = std::min(0.32 * g.pitch, 0.16 * h);
  return g;
}

bool ledLit(const std::array<int, 4> &ch) {
  return std::any_of(ch.begin(), ch.end(), [](int v) { return v > 0; });
}

// The result stays between 0.0525 and 0.35. An unlit LED also gets the lower value, so ledLit is
// what tells dark from dim.
double glowOpacity(const std::array<int, 4> &ch) {
  const int m = *std::max_element(ch.begin(), ch.end());
  return 0.35 * std::clamp(m / 255.0, 0.15, 1.0);
}

// ---------------- LCD1602 ----------------

LcdColors lcdColors(bool blue) {
  const uint32_t glass = blue ? 0xFF1E5BD8u : 0xFF9CCB3Bu;
  const uint32_t lit = blue ? 0xFFF2F6FFu : 0xFF1E2A10u;
  // Moves one colour byte 8 % of the way from a to b and puts it back in its place. For the blue
  // glass the red byte goes from 30 towards 242 and becomes 47.
  auto mix = [](uint32_t a, uint32_t b, int shift) {
    const double ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    return static_cast<uint32_t>(std::lround(ca + (cb - ca) * 0.08)) << shift;
  };
  // mix handles colour bytes only, so the opaque alpha is added here.
  const uint32_t unlit = 0xFF000000u | mix(glass, lit, 16) | mix(glass, lit, 8) | mix(glass, lit, 0);
  return {glass, lit, unlit};
}

// Both limits are exclusive: 0.25 and 0.85 themselves still count as normal.
LcdShade lcdShade(double contrast) {
  if (contrast < 0.25) return LcdShade::blank;
  if (contrast > 0.85) return LcdShade::dark;
  return LcdShade::normal;
}

// Centres a glyph of 5 by 8 dots in its cell; l counts dots across and k counts them down.
Pt LcdGeom::pixel(int row, int col, int l, int k) const {
  const double left = a + col * cw + (cw - 5 * e) / 2;
  const double top = b + row * ch + (ch - 8 * e) / 2;
  return {left + l * e, top + k * e};
}

LcdGeom lcdGeom(double w, double h) {
  LcdGeom g;
  g.a = 0.07 * w;
  g.a1 = 0.93 * w;
  g.b = 0.18 * h;
  g.b1 = 0.82 * h;
  g.cw = 0.86 * w / 16;
  g.ch = 0.64 * h / 2;
  // Taking the smaller of a sixth of the width and a ninth of the height keeps dots square and
  // leaves at least one dot of space in each direction.
  g.e = std::min(g.cw / 6, g.ch / 9);
  return g;
}

LcdCells lcdCells(const sandbox::Lcd1602Bench &lcd, int64_t t) {
  LcdCells cells{};
  for (int i = 0; i < 2; ++i) {
    // Skipped lines keep their zero-filled cells, so they come out with no lit dots.
    if (!lcd.displayOn || (i == 1 && !lcd.twoLines)) continue;
    for (int j = 0; j < 16; ++j) {
      // Each line owns 40 bytes of memory and the 16 visible columns slide over it. The wrap stays
      // within the line and handles negative shifts: shift −1 at column 0 reads byte 39.
      const int code = lcd.ddram[static_cast<size_t>(i * 40 + base::floorMod(j + lcd.shift, 40))];
      cells[static_cast<size_t>(i)][static_cast<size_t>(j)] = lcd.rows(code);
    }
  }
  if (const auto at = lcd.cursorAt()) {
    auto &cell = cells[static_cast<size_t>(at->first)][static_cast<size_t>(at->second)];
    // Time is cut into equal intervals, and the even ones fill the cell; 31 sets all five dots of
    // a row. The underline comes afterwards and touches row 7 only, so it remains during the other
    // intervals.
    if (lcd.blinkOn && base::floorDiv(t, 28'800'000) % 2 == 0) cell.fill(31);
    if (lcd.cursorOn) cell[7] = 31;
  }
  return cells;
}

std::string acText(int ac) {
  // Negative values become 0 before the unsigned cast, and short results are padded to two digits:
  // 5 gives 0x05.
  std::string h = base::hexDigits(static_cast<uint64_t>(std::max(ac, 0)), true);
  if (h.size() < 2) h.insert(0, 2 - h.size(), '0');
  return "0x" + h;
}

// ---------------- servo ----------------

ServoGeom servoGeom(double w, double h) { return {{0.5 * w, 0.74 * h}, std::min(0.3 * w, 0.5 * h)}; }

Pt servoDir(double deg) {
  // Screen y grows downwards, hence the minus on the sine. 0° points left, 90° up and 180° right.
  const double th = M_PI - deg * M_PI / 180;
  return {std::cos(th), -std::sin(th)};
}

std::string picturePeriod(double ms, bool ru) { return num(ms, 1, false) + (ru ? " мс" : " ms"); }

// ---------------- sonar ----------------

SonarGeom sonarGeom(double w, double h) {
  SonarGeom g;
  g.m = std::clamp(0.16 * w, 56.0, 90.0);
  g.module = {10, 0.22 * h, 10 + g.m, 0.78 * h};
  // The module is 0.56 h tall from 0.22 h, and the two centres sit at 28 % and 72 % of that
  // height. For h = 200 they are at 75.36 and 124.64.
  g.upper = {10 + g.m / 2, 0.22 * h + 0.28 * 0.56 * h};
  g.lower = {10 + g.m / 2, 0.22 * h + 0.72 * 0.56 * h};
  g.t = std::min(0.112 * h, 0.3 * g.m);
  g.x0 = g.m + 18;
  g.x1 = w - 18;
  return g;
}

double targetX(const SonarGeom &g, double distanceCm) {
  // A distance that is not finite is placed at the far end, because clamp alone would let NaN
  // through. With x0 = 82 and x1 = 382, 225 cm lands at 232.
  const double d = std::isfinite(distanceCm) ? std::clamp(distanceCm, 2.0, 450.0) : 450.0;
  return g.x0 + (g.x1 - g.x0) * d / 450;
}

// The sentinel is tested first so that it never enters the sum. Otherwise the arcs stay until
// 1,440,000 units of time after the echo's end, that instant excluded.
bool pingArcs(int64_t now, int64_t echoEnd) { return echoEnd != sandbox::kNever && now < echoEnd + 1'440'000; }

std::string distanceText(double cm, bool ru) {
  const SandboxLab5L10n t(ru ? Lang::ru : Lang::en);
  // The suffix starts above 400 cm, though the slider reaches 450; exactly 400 has none.
  return num(cm, 0, ru) + " " + t.cm() + (cm > 400 ? t.l5Beyond() : std::string());
}

}  // namespace sandbox_lab5
