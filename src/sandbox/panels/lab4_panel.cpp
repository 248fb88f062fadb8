/*
 * Describes the panels of a set of lab stands as rows of controls, readouts and plots, and holds
 * the tables of course labels and the arithmetic for drawing curves. sectionRows picks the builder
 * for the board's stand: three are defined here and the rest come from a registry filled through
 * registerBody. A builder reads the settings and the stand's bench, and its controls hold
 * callbacks that write straight into them, so rows must not outlive the settings or the bench.
 * panelItems flattens the rows to text between a header and the watched variables and links. set
 * fixes the order of steps around a change to a setting.
 */
#include "sandbox/panels/lab4_panel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>

#include "base/numtext.h"
#include "base/utf.h"
#include "board/board.h"
#include "board/machine.h"
#include "board/periph_rs485.h"
#include "board/periph_tim.h"
#include "board/scope.h"
#include "lab/enc_step.h"
#include "lab/lab4_bench.h"
#include "lab/pid_bench.h"
#include "sandbox/texts/sandbox_texts.h"
#include "sandbox/texts/lab4_texts.h"

namespace sandbox_lab4 {

using sandbox::Board;
using sandbox::Lab4Bench;
using sandbox::Lab4Cfg;

// The value comes first here and the language last, unlike the function of the same name in
// sandbox_lab3.
std::string num(double value, int digits, bool ru) {
  return base::fixedReadout(value, digits, ru ? ',' : '.');
}

namespace {

using Labels = std::vector<std::string>;

const std::map<Stand, Labels> &standTable() {
  static const std::map<Stand, Labels> t{
      {Stand::encStep, {"13.7", "57а.3", "57а.4"}},
      {Stand::pid, {"47.2", "47.3", "47.6", "47.9"}},
      {Stand::modbus, {"16а.4", "16а.6", "198в.2", "198в.5"}},
      {Stand::ledStrip, {"22г.2", "22г.5", "22г.9", "22.4"}},
      {Stand::lcd1602, {"22д.5", "22д.6", "22д.8", "22д.9"}},
      {Stand::servo, {"13а.1", "13а.2", "13а.4", "13а.6"}},
      {Stand::sonar, {"100.2", "100.3", "13.6"}},
      {Stand::keypad, {"22.5", "22.7", "50.7"}},
      {Stand::dht22, {"97.2", "97.3", "95.7"}},
      {Stand::mpu6050, {"99.3", "99.5", "99.7", "17.4"}},
      {Stand::buzzer, {"13б.1", "13б.3", "13б.5", "13б.6"}},
      {Stand::tm1637, {"22е.2", "22е.3", "22е.7"}},
      {Stand::max7219, {"22е.4", "22е.5", "22е.6"}},
      {Stand::hx711, {"102.2", "102.3", "102.5", "102.6"}},
      {Stand::irNec, {"22ж.2", "22ж.3", "22ж.4", "22ж.5"}},
  };
  return t;
}

using ExampleTable = std::map<std::string, Labels, std::less<>>;

// Kept as a vector so that the rows have a fixed listing order; lookups go through the map built
// from it in lab457Table. An id should appear once, since the map keeps the first of equal keys.
const std::vector<ExampleLabelRow> &lab457RowsTable() {
  static const std::vector<ExampleLabelRow> t{
      // RS-485 / Modbus
      {"mb_read", {"198в.2", "16а.4", "16.8"}},
      {"mb_write06", {"198в.5", "198в.4"}},
      {"mb_write16", {"198в.5"}},
      {"mb_exception", {"198в.5", "16.8"}},
      {"mb_bad_crc", {"198в.2", "198в.9"}},
      {"mb_no_de", {"16а.4", "16а.7"}},
      {"mb_de_early", {"16а.4", "16а.6"}},
      {"mb_term", {"16а.2", "160.3", "160.4"}},
      // PID motor
      {"pid_p", {"47.2", "47.6"}},
      {"pid_pi", {"47.3", "47.8"}},
      {"pid_pid", {"47.4", "47.6"}},
      {"pid_windup", {"47.9", "47.3"}},
      {"pid_aw", {"47.9", "47.7"}},
      {"pid_kp_big", {"47.2", "47.8"}},
      {"pid_load", {"47.5", "57.5"}},
      // encoder knob
      {"enc_timer", {"13.7", "13.10"}},
      {"enc_poll", {"13.7", "80.3"}},
      {"enc_follow", {"13.10", "57а.3"}},
      // stepper
      {"st_bitbang", {"57а.3", "57а.1"}},
      {"st_fast", {"57а.4", "57а.8"}},
      {"st_ramp", {"57а.4", "57а.6"}},
      {"st_micro", {"57а.3", "57е.4"}},
      {"st_shaft", {"13.7", "57а.8"}},
      // LED strip
      {"ws_rainbow", {"22г.5", "22.4"}},
      {"ws_chase", {"22г.1", "22.4"}},
      {"ws_rgbw", {"22г.3"}},
      {"ws_wwa", {"22г.3"}},
      {"ws_fast", {"22г.5", "18.3"}},
      {"ws_gap", {"22г.1", "22г.2"}},
      {"ws_bitbang", {"22г.4", "8.2"}},
      {"ws_rgb_order", {"22г.3"}},
      {"ws_5v", {"22г.9", "22г.8"}},
      // LCD1602
      {"lcd_hello", {"22д.5", "8.2", "22.3"}},
      {"lcd_counter", {"22д.7", "8.2"}},
      {"lcd_cgram", {"22д.8", "8.2"}},
      {"lcd_scroll", {"22д.7", "8.2"}},
      {"lcd_no_clear_wait", {"22д.6", "8.2", "8.9"}},
      {"lcd_no_power_wait", {"22д.5", "8.2", "8.9"}},
      {"lcd_warm_reset", {"22д.5", "8.2", "8.9"}},
      // servo
      {"sv_center", {"13а.2", "13а.1", "13.5"}},
      {"sv_sweep", {"13а.4", "13а.2", "13.5"}},
      {"sv_bitbang", {"13а.5", "8.2"}},
      {"sv_1khz", {"13а.7", "13а.2", "36е.9"}},
      {"sv_range", {"13а.1", "13а.7", "13.12"}},
      // sonar
      {"sr_poll", {"100.2", "100.7"}},
      {"sr_capture", {"100.3", "13.6"}},
      {"sr_temp", {"100.4"}},
      {"sr_trig_short", {"100.2", "100.7"}},
      {"sr_no_timeout", {"100.2", "100.7"}},
      // TM1637
      {"tm_count", {"22е.3", "22.3", "8.2"}},
      {"tm_clock", {"22е.3", "22е.2", "22.6"}},
      {"tm_fast", {"22е.7", "22е.2", "17.1"}},
      {"tm_msb", {"22е.7", "22е.2", "17.2"}},
      // MAX7219
      {"mx_smile", {"22е.4", "18.4"}},
      {"mx_scroll", {"22е.5", "22е.6", "18.11"}},
      {"mx_scanlimit", {"22е.4", "22е.7", "22.8"}},
      {"mx_nobsy", {"22е.7", "18.4", "18.13"}},
      // HX711
      {"hx_raw", {"102.2", "102.3"}},
      {"hx_scale", {"102.6", "102.4"}},
      {"hx_sign", {"102.3"}},
      {"hx_sleep", {"102.5", "102.7"}},
      // infrared receiver
      {"ir_decode", {"22ж.4", "22ж.2", "198о.4"}},
      {"ir_hold", {"22ж.5", "198о.4"}},
      {"ir_psc", {"22ж.3", "22ж.7", "13.6"}},
      {"ir_edge", {"22ж.3", "22ж.7", "198о.3"}},
  };
  return t;
}

// Its ids do not overlap those of lab457RowsTable, which lets sectionLabels ask both tables and
// get labels from at most one.
const std::vector<ExampleLabelRow> &lab6RowsTable() {
  static const std::vector<ExampleLabelRow> t{
      // keypad
      {"kp_scan", {"22.5", "8.5"}},
      {"kp_nodebounce", {"50.7", "80.4"}},
      {"kp_nodelay", {"22.5", "22.8"}},
      {"kp_ghost", {"22.5"}},
      {"kp_pushpull", {"22.5", "8.1"}},
      {"kp_lock", {"22.5", "22.7"}},
      // buzzer
      {"bz_tone", {"13б.4", "13б.3", "13.5"}},
      {"bz_scale", {"13б.4", "13б.3"}},
      {"bz_melody", {"13б.5", "13б.3"}},
      {"bz_siren", {"13б.3", "13.4"}},
      {"bz_quiet", {"13б.6", "82.2"}},
      {"bz_ultra", {"13б.7", "13б.3", "13.3"}},
      {"bz_active", {"13б.1", "13б.7", "8.4"}},
      // DHT22
      {"dht_read", {"97.2", "97.3"}},
      {"dht_tim", {"97.2", "13.2"}},
      {"dht_short", {"97.2", "97.7"}},
      {"dht_thresh", {"97.2", "97.3"}},
      {"dht_sign", {"97.3", "97.7"}},
      {"dht_fast", {"97.7", "97.1"}},
      // MPU6050
      {"mpu_whoami", {"99.3", "17.4"}},
      {"mpu_accel", {"99.3", "99.5"}},
      {"mpu_sleep", {"99.3", "99.8"}},
      {"mpu_gyro", {"99.6", "99.2"}},
      {"mpu_range", {"99.2", "99.8"}},
      {"mpu_bytes", {"99.3", "17.2"}},
      {"mpu_comp", {"99.7", "99.5"}},
  };
  return t;
}

// Built once from the row table on first use and not changed afterwards, so pointers to its values
// stay valid.
const ExampleTable &lab457Table() {
  static const ExampleTable t(lab457RowsTable().begin(), lab457RowsTable().end());
  return t;
}

const ExampleTable &lab6Table() {
  static const ExampleTable t(lab6RowsTable().begin(), lab6RowsTable().end());
  return t;
}

// The map's transparent comparison lets a string_view be looked up without making a string. An
// unknown id gives null.
const Labels *find(const ExampleTable &t, std::string_view id) {
  auto it = t.find(id);
  return it == t.end() ? nullptr : &it->second;
}

}  // namespace

// Returns a reference, so a stand without an entry gets a shared empty list that lives as long as
// the program.
const std::vector<std::string> &standLabels(Stand stand) {
  static const Labels none;
  auto it = standTable().find(stand);
  return it == standTable().end() ? none : it->second;
}

const std::vector<ExampleLabelRow> &lab457ExampleRows() { return lab457RowsTable(); }
const std::vector<ExampleLabelRow> &lab6ExampleRows() { return lab6RowsTable(); }
const std::vector<std::string> *exampleLabels(std::string_view id) { return find(lab457Table(), id); }
const std::vector<std::string> *lab6ExampleLabels(std::string_view id) { return find(lab6Table(), id); }

// The example's labels lead and the stand's follow without repeats. For "pid_p" on the PID stand:
// 47.2 and 47.6 from the example, then 47.3 and 47.9, as the stand's own 47.2 and 47.6 are already
// there.
std::vector<std::string> sectionLabels(Stand stand, const std::optional<std::string> &exampleId) {
  Labels out;
  if (exampleId) {
    if (const Labels *l = exampleLabels(*exampleId)) out = *l;
    if (const Labels *l = lab6ExampleLabels(*exampleId)) out.insert(out.end(), l->begin(), l->end());
  }
  for (const std::string &l : standLabels(stand))
    if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
  return out;
}

// Keeps one entry for a watched name even when there is no value: a dash stands both for no
// running machine and for a name the machine does not know.
std::vector<WatchEntry> watchEntries(const Lab4Bench &bench) {
  std::vector<WatchEntry> out;
  for (const std::string &name : bench.watch) {
    std::optional<int64_t> v;
    if (bench.runningMachine) v = bench.runningMachine->global(name);
    out.push_back({name, v ? base::itos(*v) : std::string("—")});
  }
  return out;
}

double heightFactor(Stand stand) {
  switch (stand) {
    case Stand::encStep: return 0.5;
    case Stand::pid: return 0.46;
    case Stand::ledStrip: return 0.28;
    case Stand::lcd1602: return 0.34;
    case Stand::servo: return 0.5;
    case Stand::sonar: return 0.36;
    case Stand::keypad: return 0.64;
    case Stand::dht22: return 0.36;
    case Stand::mpu6050: return 0.44;
    case Stand::buzzer: return 0.34;
    case Stand::tm1637: return 0.36;
    case Stand::max7219: return 0.36;
    case Stand::hx711: return 0.38;
    case Stand::irNec: return 0.38;
    // Modbus has no case of its own and takes this value.
    default: return 0.5;
  }
}

// ---------------- trend and trace ----------------

bool trendHasData(const Series &series) { return !series.empty() && series[0].size() > 1; }

// A limit that is given stays fixed and the curves fill in just the missing side. Not-a-number
// samples are skipped. With no usable sample for a missing side, or an infinite one, there is no
// scale.
std::optional<TrendScale> trendScale(const Series &series, std::optional<double> lo, std::optional<double> hi) {
  double l = lo ? *lo : INFINITY;
  double h = hi ? *hi : -INFINITY;
  for (const auto &curve : series)
    for (double v : curve) {
      if (std::isnan(v)) continue;
      if (!lo) l = std::min(l, v);
      if (!hi) h = std::max(h, v);
    }
  if (!std::isfinite(l) || !std::isfinite(h)) return std::nullopt;
  // A flat curve has no height to divide by in trendY, so the range is widened: a constant 5 is
  // drawn on 4 to 6.
  if (h - l < 1e-9) {
    l -= 1;
    h += 1;
  }
  return TrendScale{l, h};
}

// Uses a decimal point in both languages: 5.5 gives "5.5" and 4000 gives "4000".
std::string scaleLabel(double v) { return std::fabs(v) >= 100 ? num(v, 0, false) : num(v, 1, false); }

// Spreads m samples evenly from x = 40 to W - 4. With W = 400 and m = 5, sample 2 lands at 40 +
// 0.5 × 356 = 218. Fewer than two samples have no spacing, so they sit at the left edge.
double trendX(size_t j, size_t m, double W) {
  if (m < 2) return 40;
  return 40 + static_cast<double>(j) / static_cast<double>(m - 1) * (W - 44);
}

// Maps lo to H - 4 and hi to 4, as y grows downwards. Values outside the scale are held at 5 %
// beyond it, so with H = 100 a curve stops at -0.6 or 100.6. Needs hi and lo to differ, which
// trendScale sees to for a flat curve.
double trendY(double v, const TrendScale &s, double H) {
  const double g = std::clamp((v - s.lo) / (s.hi - s.lo), -0.05, 1.05);
  return (H - 4) - g * (H - 8);
}

// Two samples for a unit of width less 8, and no fewer than 200: W = 400 gives 784 and W = 50
// gives 200. The clamp comes before the cast because converting a double beyond int's range is
// undefined; a width that is not finite also ends at 200.
int traceN(double W) {
  const double w = W - 8;
  const double r = std::isfinite(w) ? std::round(w) : 0;
  return std::max(2 * static_cast<int>(std::clamp(r, 0.0, 1e6)), 200);
}

// Multiplies before dividing, so rounding does not build up and i = N lands exactly on `to`. From
// 0 to 10 with N = 4 the ticks are 0, 2, 5, 7, 10. The product of span and i must fit in 64 bits,
// and N must not be zero.
int64_t traceTick(int64_t from, int64_t to, int i, int N) { return from + base::floorDiv((to - from) * i, N); }

// ---------------- rows ----------------

namespace {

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

// choose receives the index of the picked item; path names the same setting in text form.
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

// Curves and legend entries pair up by position. Leaving lo or hi out lets trendScale take that
// side from the data.
Row plot(Series series, std::vector<std::string> legend, std::string empty, std::optional<double> lo = std::nullopt,
         std::optional<double> hi = std::nullopt) {
  Row r;
  r.kind = PanelKind::plot;
  r.series = std::move(series);
  r.legend = std::move(legend);
  r.emptyText = std::move(empty);
  r.lo = lo;
  r.hi = hi;
  return r;
}

// The last `keep` samples of a log.
template <class T>
std::pair<size_t, size_t> tail(const std::vector<T> &v, size_t keep) {
  // A half-open index range: 2000 samples with keep 1500 give 500 to 2000, and a shorter log
  // starts at 0.
  return {v.size() > keep ? v.size() - keep : 0, v.size()};
}

// The bench must have its settings in place; they are returned by reference so that callbacks can
// write to them.
Lab4Cfg &cfgOf(const Ctx &c) { return *c.bench.cfg; }

sandbox::TimPeriph *tim2(Board &b) { return dynamic_cast<sandbox::TimPeriph *>(b.periph(sandbox::Periph::tim2)); }

}  // namespace

// Returns no rows unless the board's attached device is the encoder and stepper bench.
std::vector<Row> encStepRows(const Ctx &c) {
  const SandboxLab4L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  Lab4Cfg &cfg = cfgOf(c);
  std::vector<Row> rows;
  auto *b = dynamic_cast<sandbox::EncStepBench *>(c.board.ext.get());
  if (!b) return rows;

  Row knob;
  knob.kind = PanelKind::row;
  knob.label = t.esKnob();
  knob.value = num(cfg.knobRpm, 0, ru) + " " + t.rpm();
  knob.slider = true;
  knob.knobButtons = true;
  knob.min = -120;
  knob.max = 120;
  // 48 divisions over 240 rpm make 5 rpm a step.
  knob.divisions = 48;
  knob.at = cfg.knobRpm;
  // The slider changes a setting, while the click buttons act directly on the bench's knob. Both
  // captures refer to objects owned elsewhere.
  knob.slide = [&cfg](double v) { cfg.knobRpm = v; };
  knob.click = [b](int n) { b->knob.click(n); };
  knob.tips = {t.esClickBack(), t.esClickFwd()};
  knob.path = "lab.knobRpm";
  rows.push_back(std::move(knob));

  rows.push_back(chips(t.esBounce(), {t.esOff(), t.esOn()}, cfg.knobBounce ? 1 : 0,
                       [&cfg](int i) { cfg.knobBounce = i == 1; }, "lab.knobBounce"));
  rows.push_back(chips(t.esSource(), {t.esSrcKnob(), t.esSrcShaft()}, cfg.encSrc == sandbox::EncSrc::shaft ? 1 : 0,
                       [&cfg](int i) { cfg.encSrc = i == 1 ? sandbox::EncSrc::shaft : sandbox::EncSrc::knob; },
                       "lab.encSrc"));
  // The index is what gets stored, so the order of these labels is part of the setting's meaning.
  rows.push_back(chips(t.esMicro(), {"×1", "×2", "×8"}, cfg.microIdx, [&cfg](int i) { cfg.microIdx = i; },
                       "lab.microIdx"));
  std::vector<std::string> loads;
  for (double v : {0.03, 0.12, 0.25}) loads.push_back(num(v, 2, ru) + " " + t.nm());
  rows.push_back(chips(t.esLoad(), loads, cfg.stepLoadIdx, [&cfg](int i) { cfg.stepLoadIdx = i; }, "lab.stepLoadIdx"));
  rows.push_back(divider());

  const int64_t now = c.board.time;
  sandbox::TimPeriph *tim = tim2(c.board);
  // The count is asked for at the board's present time.
  const int64_t cnt = tim ? tim->cntAt(now) : 0;
  const uint32_t sms = tim ? (tim->smcr & 7) : 0;
  std::string smsNote;
  // SMS values 1 to 3 are the timer's encoder modes; the three bits are written out, so mode 3
  // reads "011". Other modes leave the note empty.
  if (sms >= 1 && sms <= 3)
    smsNote = std::string("SMS = ") + char('0' + ((sms >> 2) & 1)) + char('0' + ((sms >> 1) & 1)) + char('0' + (sms & 1));
  rows.push_back(line(t.esCnt(), base::itos(cnt), Role::accent, smsNote));
  // Register offset 0 is CR1, and its bit 4 is the counting direction.
  const bool down = tim && (tim->read(0) & 0x10) != 0;
  rows.push_back(line(t.esDir(), down ? t.esDown() : t.esUp(), Role::accent));
  // Rounds down, so -0.5 shows as -1. The range check comes before the cast because a value
  // outside int64 cannot be converted.
  const double pos = std::floor(b->knob.pos);
  rows.push_back(line(t.esKnobPos(), base::fitsInt64(pos) ? base::itos(static_cast<int64_t>(pos)) : "—", Role::accent,
                      cfg.knobBounce ? "+ " + base::itos(b->knob.glitches) : std::string()));
  rows.push_back(title(t.esStepper()));
  const int factor = b->micro();
  const std::string times = "×" + base::itos(factor);
  rows.push_back(b->enabled() ? line(t.esDriver(), t.esEnabled(), Role::accent, times)
                              : line(t.esDriver(), t.esDisabled(), Role::error, times));
  // Microstepping makes fractions of a step, so decimals appear once the factor is above 1: half a
  // step at ×2 reads 0.50.
  rows.push_back(line(t.esCmd(), num(b->cmdSteps, factor == 1 ? 0 : 2, ru), Role::accent));
  rows.push_back(line(t.esShaft(), num(b->rotorSteps(), 1, ru), Role::accent));
  // Lost steps and lag share one place, so the panel keeps its row count when steps are lost. The
  // sign is dropped from the lost count.
  if (const int64_t lost = b->lostSteps(); lost != 0)
    rows.push_back(line(t.esLost(), base::itos(lost < 0 ? -lost : lost), Role::error));
  else
    rows.push_back(line(t.esLag(), num(b->lag(), 2, ru), Role::accent));
  rows.push_back(line(t.esSpeed(), num(b->rpm(), 0, ru) + " " + t.rpm(), Role::accent));

  // Both plots come from the same last 1500 samples, so their time axes agree.
  const auto [from, to] = tail(b->samples, 1500);
  Series pos2(2), speed2(2);
  for (size_t i = from; i < to; ++i) {
    const sandbox::MotionSample &m = b->samples[i];
    pos2[0].push_back(m.set);
    pos2[1].push_back(m.actual);
    // aux2 goes first because the legend names the step curve before the shaft curve.
    speed2[0].push_back(m.aux2);
    speed2[1].push_back(m.aux1);
  }
  rows.push_back(title(t.esPlotPos()));
  rows.push_back(plot(std::move(pos2), {t.esCurveCmd(), t.esCurveShaft()}, t.l4NoData()));
  rows.push_back(title(t.esPlotSpeed()));
  rows.push_back(plot(std::move(speed2), {t.esCurveStep(), t.esCurveShaft()}, t.l4NoData()));
  rows.push_back(muted(t.esModel()));
  rows.push_back(muted(t.esKnobModel()));
  return rows;
}

// Returns no rows unless the board's attached device is the PID bench.
std::vector<Row> pidRows(const Ctx &c) {
  const SandboxLab4L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  Lab4Cfg &cfg = cfgOf(c);
  std::vector<Row> rows;
  auto *b = dynamic_cast<sandbox::PidBench *>(c.board.ext.get());
  if (!b) return rows;
  const std::string rpm = t.rpm();

  std::vector<std::string> loads{"0"};
  for (double v : {0.02, 0.05, 0.08}) loads.push_back(num(v, 2, ru) + " " + t.nm());
  rows.push_back(chips(t.esLoad(), loads, cfg.pidLoadIdx, [&cfg](int i) { cfg.pidLoadIdx = i; }, "lab.pidLoadIdx"));
  rows.push_back(divider());
  rows.push_back(line(t.esSpeed(), num(b->rpm(), 0, ru) + " " + rpm, Role::accent));
  std::optional<int64_t> sp;
  // The target is read from the running program's global variable named "setpoint"; without it the
  // row shows a dash and a note.
  if (c.bench.runningMachine) sp = c.bench.runningMachine->global("setpoint");
  rows.push_back(sp ? line(t.pdSetpoint(), base::itos(*sp) + " " + rpm, Role::accent)
                    : line(t.pdSetpoint(), "—", Role::accent, t.pdNoWatch()));
  rows.push_back(line(t.pdDuty(), num(b->duty() * 100, 1, ru) + " %", Role::accent));
  rows.push_back(line(t.pdCurrent(), num(b->current, 2, ru) + " " + t.amp(), Role::accent));
  rows.push_back(title(t.pdStep()));
  // Without a setpoint every logged target is not-a-number, so no step is found.
  const std::optional<sandbox::StepMetrics> m = b->metrics();
  // The step's rows stand with dashes until a step is measured, so that it adds none.
  if (!m) {
    rows.push_back(line(t.pdStepWord(), "—", Role::accent, t.pdWaitStep()));
    // Same rows in the same order as in the branch below; keep the two in step.
    for (const std::string &l : {t.pdOvershoot(), t.pdSettle(), t.pdError(), t.pdRise()})
      rows.push_back(line(l, "—", Role::accent));
  } else {
    rows.push_back(line(t.pdStepWord(), num(m->start, 0, ru) + " → " + num(m->target, 0, ru) + " " + rpm, Role::accent));
    // The limits for the error colour are an overshoot above 10 % and a remaining error above 30
    // rpm in either direction.
    rows.push_back(line(t.pdOvershoot(), num(m->overshoot, 1, ru) + " %", m->overshoot > 10 ? Role::error : Role::accent));
    // settle and rise are in seconds and may be absent, so each has its own text for that case.
    rows.push_back(line(t.pdSettle(), m->settle ? num(*m->settle * 1000, 0, ru) + " " + t.ms() : t.pdNotSettled(),
                        Role::accent));
    rows.push_back(line(t.pdError(), num(m->error, 0, ru) + " " + rpm,
                        std::fabs(m->error) > 30 ? Role::error : Role::accent));
    rows.push_back(line(t.pdRise(), m->rise ? num(*m->rise * 1000, 0, ru) + " " + t.ms() : "—", Role::accent));
  }
  rows.push_back(title(t.pdPlot()));
  const auto [from, to] = tail(b->samples, 2000);
  Series s(3);
  for (size_t i = from; i < to; ++i) {
    const sandbox::MotionSample &x = b->samples[i];
    s[0].push_back(x.set);
    s[1].push_back(x.actual);
    // The factor 40 lets the duty share the fixed 0 to 4000 axis with the speeds: a value of 100
    // reaches the top. The legend states the same factor.
    s[2].push_back(x.aux1 * 40);
  }
  rows.push_back(plot(std::move(s), {t.pdSetpoint(), t.esSpeed(), t.pdDuty() + " × 40"}, t.l4NoData(), 0.0, 4000.0));
  rows.push_back(muted(t.pdFormula() + " ≈ " + num(0.17299450336075584, 3, ru)));
  rows.push_back(muted(t.pdModel()));
  return rows;
}

// Returns no rows unless the board's attached device is the RS-485 bus.
std::vector<Row> modbusRows(const Ctx &c) {
  const SandboxLab4L10n t(c.ru ? Lang::ru : Lang::en);
  const bool ru = c.ru;
  Lab4Cfg &cfg = cfgOf(c);
  std::vector<Row> rows;
  auto *b = dynamic_cast<sandbox::Rs485Bus *>(c.board.ext.get());
  if (!b) return rows;

  rows.push_back(chips(t.mbTerm(), {t.mbTermOff(), t.mbTermOn()}, cfg.mbTerm ? 1 : 0,
                       [&cfg](int i) { cfg.mbTerm = i == 1; }, "lab.mbTerm"));
  std::vector<std::string> cables;
  for (int m : {10, 100, 1200}) cables.push_back(base::itos(m) + " " + t.metre());
  rows.push_back(chips(t.mbCable(), cables, cfg.mbCableIdx, [&cfg](int i) { cfg.mbCableIdx = i; }, "lab.mbCableIdx"));
  rows.push_back(chips(t.mbBaud(), {"9600", "19200", "115200"}, cfg.mbBaudIdx, [&cfg](int i) { cfg.mbBaudIdx = i; },
                       "lab.mbBaudIdx"));
  Row temp;
  temp.kind = PanelKind::row;
  temp.label = t.mbTemp();
  temp.value = num(cfg.mbTemp, 1, ru) + " °C";
  temp.slider = true;
  temp.min = -20;
  temp.max = 60;
  // 160 divisions over 80 degrees make half a degree a step.
  temp.divisions = 160;
  temp.at = cfg.mbTemp;
  temp.slide = [&cfg](double v) { cfg.mbTemp = v; };
  temp.path = "lab.mbTemp";
  rows.push_back(std::move(temp));
  rows.push_back(divider());

  rows.push_back(line(t.mbStats(), base::itos(b->requests) + " / " + base::itos(b->answers), Role::accent));
  // Exceptions are counted in the text but do not turn the row red, since they are valid answers
  // of the protocol; checksum errors and collisions do.
  rows.push_back(line(t.mbErrors(),
                      base::itos(b->crcErrors) + " / " + base::itos(b->exceptions) + " / " + base::itos(b->collisions),
                      b->crcErrors + b->collisions == 0 ? Role::accent : Role::error));
  const double baud = static_cast<double>(b->slaveBaud());
  // A Modbus RTU character takes 11 bits, so at 9600 baud it lasts 11 / 9600 × 1000 = 1.15 ms. t35
  // is in ticks of 72 MHz, 72000 to the millisecond.
  rows.push_back(line(t.mbTiming(),
                      num(11 / baud * 1000, 2, ru) + " / " + num(static_cast<double>(b->t35()) / 72000.0, 2, ru) + " " +
                          t.ms(),
                      Role::accent));
  // Two rows are made whatever the number of slaves; one that is not there gets an empty value.
  for (size_t k = 0; k < 2; ++k) {
    std::string regs;
    if (k < b->slaves.size())
      for (int64_t v : b->slaves[k].holding) regs += (regs.empty() ? "" : " ") + hex4(v);
    rows.push_back(line(k == 0 ? t.mbSlave1() : t.mbSlave2(), regs, Role::accent, "0…7"));
  }
  rows.push_back(title(t.mbJournal()));
  if (b->entries.empty()) rows.push_back(muted(t.mbEmpty()));
  const size_t n = b->entries.size();
  // Newest first and at most ten: with 12 entries it shows indices 11 down to 2.
  for (size_t k = 0; k < std::min<size_t>(10, n); ++k) {
    const sandbox::MbEntry &e = b->entries[n - 1 - k];
    Row r;
    r.kind = PanelKind::line;
    // Marks the row so that item() swaps its fields: value holds the description here, and the
    // frame's bytes travel separately.
    r.logEntry = true;
    r.time = num(static_cast<double>(e.at) / 72000.0, 1, ru);
    r.sender = e.from == 0 ? t.mbMcu() : base::itos(e.from);
    r.bytes = e.hex();
    r.value = ru ? e.ru : e.en;
    // An exception reply gets its own colour between a good frame and a faulty one.
    r.role = e.status == sandbox::MbStatus::ok          ? Role::accent
             : e.status == sandbox::MbStatus::exception ? Role::orange
                                                        : Role::error;
    r.label = r.time + " " + r.sender + " →";
    rows.push_back(std::move(r));
  }
  rows.push_back(muted(t.mbModel()));
  return rows;
}

namespace {

struct BodyReg {
  std::vector<Stand> stands;
  Body body;
};

// A function-local static is built on its first use, so registerBody works even when called from
// another unit's static initialiser.
std::vector<BodyReg> &bodies() {
  static std::vector<BodyReg> v;
  return v;
}

}  // namespace

// Entries are appended without a check for repeats; for a stand registered twice the earlier body
// is used. Registering one of the three stands handled in the switch of sectionRows has no effect.
void registerBody(std::vector<Stand> stands, Body body) { bodies().push_back({std::move(stands), std::move(body)}); }

// A stand with neither a case nor a registered body gives an empty section, and panelItems still
// adds the header, watches and links.
std::vector<Row> sectionRows(const Ctx &c) {
  switch (c.board.stand) {
    case Stand::encStep: return encStepRows(c);
    case Stand::pid: return pidRows(c);
    case Stand::modbus: return modbusRows(c);
    default: break;
  }
  for (const BodyReg &r : bodies())
    if (std::find(r.stands.begin(), r.stands.end(), c.board.stand) != r.stands.end()) return r.body(c);
  return {};
}

// Keeps what can be shown as text; callbacks, slider limits and curve samples stay behind in the
// row.
PanelItem item(const Row &row) {
  PanelItem p;
  p.kind = row.kind;
  p.label = row.label;
  p.value = row.value;
  p.note = row.note;
  p.role = row.role;
  p.path = row.path;
  // For a row without choices chosen keeps the item's default.
  if (!row.choices.empty()) {
    p.choices = row.choices;
    p.chosen = row.chosen;
  }
  // The bytes of the frame become the value and the description moves to the note; the label
  // already holds time and sender.
  if (row.logEntry) {
    p.value = row.bytes;
    p.note = row.value;
  }
  // A plot is summed up in words: curve names joined by "|", the scale, and the number of points
  // in the first curve. The PID plot's fixed scale reads "0.0..4000". Without enough data the
  // scale is empty and the note carries the plot's own message.
  if (row.kind == PanelKind::plot) {
    std::string legend;
    for (const std::string &l : row.legend) legend += (legend.empty() ? "" : "|") + l;
    p.label = legend;
    const std::optional<TrendScale> s = trendHasData(row.series) ? trendScale(row.series, row.lo, row.hi) : std::nullopt;
    p.value = s ? scaleLabel(s->lo) + ".." + scaleLabel(s->hi) : std::string();
    p.note = trendHasData(row.series) ? base::itos(static_cast<int64_t>(row.series[0].size())) : row.emptyText;
  }
  return p;
}

std::vector<PanelItem> panelItems(const Ctx &c, const std::optional<std::string> &exampleId) {
  std::vector<PanelItem> out;
  PanelItem head;
  head.kind = PanelKind::header;
  head.label = SandboxL10n(c.ru ? Lang::ru : Lang::en).standName(c.board.stand);
  head.role = Role::accent;
  out.push_back(head);
  for (const Row &r : sectionRows(c)) out.push_back(item(r));
  for (const WatchEntry &w : watchEntries(c.bench)) {
    PanelItem p;
    p.kind = PanelKind::watch;
    p.label = w.name;
    p.value = w.value;
    p.role = Role::accent;
    out.push_back(p);
  }
  PanelItem links;
  links.kind = PanelKind::links;
  links.label = SandboxLab4L10n(c.ru ? Lang::ru : Lang::en).l4Sections();
  links.choices = sectionLabels(c.board.stand, exampleId);
  // The English panel shows a section's letter in Latin; the links resolve either form.
  if (!c.ru)
    for (std::string &l : links.choices) l = base::latinLabels(l);
  out.push_back(links);
  return out;
}

// The two lowest bits of the count give the pair of channel levels, one channel changing at a
// step: 0 is off/off, 1 on/off, 2 on/on, 3 off/on. floorMod keeps the pattern going below zero: -1
// maps to 3, where the % operator would yield -1.
std::pair<bool, bool> quadLeds(int64_t q) {
  const int64_t low = base::floorMod(q, 4);
  return {low == 1 || low == 2, low == 2 || low == 3};
}

// i counts bits from the lowest, so a register of 5 has relays 0 and 2 on. i must be from 0 to 63.
bool relayOn(int64_t reg, int i) { return ((reg >> i) & 1) != 0; }

// The register holds tenths of a degree: 235 reads "23.5 °C".
std::string slaveTemp(int64_t reg, bool ru) { return num(static_cast<double>(reg) / 10, 1, ru) + " °C"; }

// Keeps the low 16 bits and pads with zeros to four digits, so 18 gives "0012". The min keeps the
// unsigned subtraction from wrapping.
std::string hex4(int64_t v) {
  std::string h = base::hexDigits(static_cast<uint64_t>(v) & 0xFFFF, true);
  return std::string(4 - std::min<size_t>(4, h.size()), '0') + h;
}

// The order matters: before runs while the old settings still hold, then the change is made, and
// the scope and the caller are told once the new value is in place. Either callback may be empty,
// and calling an empty std::function would throw, hence the tests.
void set(Lab4Bench &bench, Board &board, sandbox::Scope &scope, const std::function<void()> &change,
         const std::function<void()> &onChanged) {
  bench.before(board);
  if (change) change();
  scope.changed();
  if (onChanged) onChanged();
}

}  // namespace sandbox_lab4
