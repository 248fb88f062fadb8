/*
 * Turns the live state of the lab-7 bench devices into the rows and traces that the lab panel
 * shows. lab7Body picks a section by the board's stand; the section casts the attached device to
 * its own bench type and gives an empty list when another device is attached. The setting rows
 * write straight into the bench's lab7 configuration, and the key rows and traces hold a raw
 * pointer to the device, so the items must not outlive either. lab7Rows replaces each trace that
 * has a level function with sampled points, which gives plain rows, and registerLab7Bodies hands
 * that function to the panel model.
 */
#include "sandbox/panels/lab7_panel.h"

#include <algorithm>
#include <cmath>

#include "base/numtext.h"
#include "board/board.h"
#include "board/periph_tim.h"
#include "lab/hx711.h"
#include "lab/ir_nec.h"
#include "lab/lab4_bench.h"
#include "lab/max7219.h"
#include "lab/tm1637.h"
#include "sandbox/texts/lab4_texts.h"
#include "sandbox/texts/lab7_texts.h"

namespace sandbox_lab7 {

using sandbox::PanelKind;
using sandbox::Role;
using sandbox::Stand;
using sandbox_lab4::num;

// Pads short values but does not cut long ones: 256 gives "100". A caller that wants a single byte
// has to mask it first.
std::string hex2(int64_t v) {
  std::string h = base::hexDigits(static_cast<uint64_t>(v), true);
  return h.size() < 2 ? std::string(2 - h.size(), '0') + h : h;
}

// Keys run left to right, three a row, with centres 25 apart across and 18 apart down. Key 4 is
// column 1 of row 1: centre (391, 62), so its rectangle starts at (380.5, 55.5).
KeyRect irKeyRect(int i) {
  const double cx = 366 + (i % 3) * 25, cy = 44 + (i / 3) * 18;
  return {cx - 10.5, cy - 6.5, 21, 13};
}

// The point is scaled back to the 480-unit space before the test. Grown by 2 on both sides a zone
// is 25 wide, exactly the column pitch, so neighbours in a row touch and the half-open edges give
// a shared border to the right-hand key. Down the columns a zone is 17 of 18 units, which leaves a
// gap of 1 that hits nothing.
std::optional<int> irKeyAt(double x, double y, double w) {
  // Written as a negation so that a NaN width is refused along with zero and negative ones.
  if (!(w > 0) || !std::isfinite(w)) return std::nullopt;
  const double k = w / 480;
  const double ux = x / k, uy = y / k;
  for (int i = 0; i < static_cast<int>(sandbox::necKeys.size()); ++i) {
    const KeyRect r = irKeyRect(i);
    if (ux >= r.x - 2 && ux < r.x + r.w + 2 && uy >= r.y - 2 && uy < r.y + r.h + 2) return i;
  }
  return std::nullopt;
}

// Inverts a straight line of 429.5 counts per gram with an offset of −128849: a value of 300651 on
// selection 1 gives 429500 / 429.5 = 1000 g. Selection 3 has half the gain, so both its offset and
// its counts per gram are half as large, hence the final × 2.
std::optional<double> hxWeight(int64_t value, int sel) {
  if (sel == 1) return (static_cast<double>(value) + 128849) / 429.5;
  if (sel == 3) return (static_cast<double>(value) + 64424.5) / 429.5 * 2;
  return std::nullopt;
}

std::string hxGain(int sel) {
  switch (sel) {
    case 2: return "B ×32";
    case 3: return "A ×64";
    default: return "A ×128";
  }
}

// During a read the word goes out high bit first: pulse 1 shows bit 23 and pulse 24 shows bit 0.
// Before the first pulse the line is low when a value is ready; after the 24th it stays high.
// Power-down is tested first because it overrides whatever pulse count is left.
bool hxDout(bool poweredDown, bool ready, int pulses, int64_t word) {
  if (poweredDown) return true;
  if (pulses >= 1 && pulses <= 24) return ((word >> (24 - pulses)) & 1) != 0;
  if (pulses == 0) return !ready;
  return true;
}

// With PSC 71 and an 8 MHz core the divider is 72 / 8 = 9 and the rate 72 / (72 × 9) ≈ 0.111 MHz.
double timRateMhz(int64_t psc, int clockMhz) {
  // Above 72 MHz the quotient drops to 0; such a clock counts as no division.
  int64_t div = clockMhz > 0 ? 72 / clockMhz : 1;
  if (div < 1) div = 1;
  return 72.0 / (static_cast<double>(psc + 1) * static_cast<double>(div));
}

std::string necBytes(int code) {
  const int c = code & 0xFF;
  // The inverse is masked after the complement, since ~c on an int sets all the bits above the
  // byte and hex2 would print them.
  return "00 FF " + hex2(c) + " " + hex2(~c & 0xFF);
}

uint32_t tmLitColor(bool on, int brightness) {
  const uint32_t dark = 0xFF5A1010, bright = 0xFFFF3D2E;
  if (!on) return dark;
  // The + 2 keeps a lit display visibly brighter than a dark one at the lowest step: brightness 0
  // gives 2/9 of the way to the bright colour, 7 gives 9/9. The clamp keeps each channel within
  // its byte for other values, so none spills into its neighbour.
  const double f = std::clamp((brightness + 2) / 9.0, 0.0, 1.0);
  uint32_t out = 0xFF000000;
  for (int sh : {16, 8, 0}) {
    const double a = (dark >> sh) & 0xFF, b = (bright >> sh) & 0xFF;
    out |= static_cast<uint32_t>(std::lround(a + (b - a) * f)) << sh;
  }
  return out;
}

bool waveAt(const sandbox::Wave &w, int64_t t) {
  // upper_bound finds the first change later than t, so the entry before it is the one in force;
  // of several changes at one tick the last counts. The times must be in ascending order and
  // levels must run parallel to them.
  auto it = std::upper_bound(w.times.begin(), w.times.end(), t);
  if (it == w.times.begin()) return w.initial;
  return w.levels[static_cast<size_t>(it - w.times.begin() - 1)];
}

Window tmWindow(int64_t start, int64_t stop, int64_t now) {
  // A stop at or before the start means that the frame is still running, so its end is taken as
  // now. The margin is a twentieth of the length, but at least 720 ticks: a frame of 28800 ticks
  // gets 1440 on each side.
  const int64_t e = stop > start ? stop : now;
  const int64_t m = std::max<int64_t>((e - start) / 20, 720);
  return {start - m, e + m, start, e};
}

namespace {

Item wrap(Row r) { return Item{std::move(r), std::nullopt, -1}; }

Item title(std::string text) {
  Row r;
  r.kind = PanelKind::title;
  r.label = std::move(text);
  return wrap(std::move(r));
}

Item line(std::string label, std::string value, Role role = Role::accent, std::string note = {}) {
  Row r;
  r.kind = PanelKind::line;
  r.label = std::move(label);
  r.value = std::move(value);
  r.role = role;
  r.note = std::move(note);
  return wrap(std::move(r));
}

Item muted(std::string text) {
  Row r;
  r.kind = PanelKind::muted;
  r.label = std::move(text);
  return wrap(std::move(r));
}

Item divider() {
  Row r;
  r.kind = PanelKind::divider;
  return wrap(std::move(r));
}

Item chips(std::string label, std::vector<std::string> items, int chosen, std::function<void(int)> choose,
           std::string path) {
  Row r;
  r.kind = PanelKind::row;
  r.label = std::move(label);
  r.choices = std::move(items);
  r.chosen = chosen;
  r.choose = std::move(choose);
  r.path = std::move(path);
  return wrap(std::move(r));
}

// The label is copied into the legend before the trace is moved into the item; the other way round
// the legend could come out empty.
Item trace(Trace t) {
  Row r;
  r.kind = PanelKind::plot;
  r.role = Role::accent;
  r.legend = {t.label};
  r.lo = 0;
  r.hi = 1;
  return Item{std::move(r), std::move(t), -1};
}

std::string itos(int64_t v) { return base::itos(v); }

// Returns a reference into the bench's own configuration, so that the callbacks which capture it
// change the live settings and not a copy.
sandbox::Lab7Cfg &cfgOf(const Ctx &c) { return c.bench.cfg->lab7; }

// Null when the board has no device or one of another type; the sections rely on that to return an
// empty list.
template <class T>
T *device(const Ctx &c) {
  return dynamic_cast<T *>(c.board.ext.get());
}

}  // namespace

std::vector<Item> tm(const Ctx &c) {
  const SandboxLab7L10n t(c.ru ? Lang::ru : Lang::en);
  std::vector<Item> out;
  auto *d = device<sandbox::Tm1637Bench>(c);
  if (!d) return out;
  sandbox::Lab7Cfg &cfg = cfgOf(c);
  const int64_t now = c.board.time;
  // Comes before the first read of the device's fields, so that all rows and the trace window
  // describe the state at the same tick.
  d->settle(now);
  // Chip 0 means on here, the reverse of the cascade, rate and noise switches, where index 1 is
  // on. The chosen index and the callback have to keep to the same order.
  out.push_back(chips(t.tmCaps(), {t.tmCapsOn(), t.tmCapsOff()}, cfg.caps ? 0 : 1,
                      [&cfg](int i) { cfg.caps = i == 0; }, "lab.lab7.caps"));
  out.push_back(divider());
  if (d->displayOn)
    out.push_back(line(t.tmShown(), "«" + d->text() + "»", Role::accent,
                       t.tmBright() + " " + itos(d->brightness) + "/7"));
  else
    out.push_back(line(t.tmShown(), t.tmOff(), Role::error));
  std::string regs;
  for (int g : d->grid) regs += (regs.empty() ? "" : " ") + hex2(g);
  out.push_back(line(t.tmGrid(), regs));
  out.push_back(line(t.tmStats(), itos(d->frames) + " / " + itos(d->ackedBytes)));
  out.push_back(line(t.tmLost(), itos(d->lostClocks) + " / " + itos(d->badCommands),
                     d->lostClocks + d->badCommands >= 1 ? Role::error : Role::accent));
  // NaN marks a high time that has no value, and is shown as a dash.
  out.push_back(line(t.tmClkMin(), std::isnan(d->minClkHighUs) ? std::string("—")
                                                                : num(d->minClkHighUs, 2, c.ru) + " " + t.us()));
  out.push_back(title(t.tmTrace()));
  if (d->frameStartAt < 0) {
    // Empty traces hold the place of the first frame's, so that it adds no height.
    out.push_back(trace({nullptr, 0, 0, false, "CLK · " + t.tmNoFrame()}));
    out.push_back(trace({nullptr, 0, 0, true, "DIO"}));
  } else {
    const Window w = tmWindow(d->frameStartAt, d->frameStopAt, now);
    out.push_back(trace({[d](int64_t x) { return waveAt(d->clkWave, x); }, w.from, w.to, false, "CLK"}));
    // The caption gives the frame's own length, without the margins that widen the window, at 72
    // ticks per microsecond: 14400 ticks read as 200.
    out.push_back(trace({[d](int64_t x) { return waveAt(d->dioWave, x); }, w.from, w.to, true,
                         "DIO · " + num(static_cast<double>(w.end - w.start) / 72, 0, c.ru) + " " + t.us()}));
  }
  out.push_back(muted(t.tmModel()));
  return out;
}

std::vector<Item> mx(const Ctx &c) {
  const SandboxLab7L10n t(c.ru ? Lang::ru : Lang::en);
  std::vector<Item> out;
  auto *d = device<sandbox::Max7219Bench>(c);
  if (!d) return out;
  sandbox::Lab7Cfg &cfg = cfgOf(c);
  out.push_back(chips(t.mxCascade(), {t.mxOne(), t.mxFour()}, cfg.cascade ? 1 : 0,
                      [&cfg](int i) { cfg.cascade = i == 1; }, "lab.lab7.cascade"));
  out.push_back(divider());
  // The register rows describe the first chip alone, also when the cascade of four is chosen.
  const auto &r = d->regs[0];
  // Bit 0 of register 12 is 1 in normal operation and 0 in shutdown, so the line turns red while
  // SHDN reads 0.
  const bool on = (r[12] & 1) != 0;
  out.push_back(line(t.mxRegs(),
                     "DEC " + hex2(r[9]) + " · INT " + itos(r[10] & 15) + " · SCAN " + itos(r[11] & 7) + " · SHDN " +
                         itos(r[12] & 1) + " · TEST " + itos(r[15] & 1),
                     on ? Role::accent : Role::error));
  std::string rows;
  for (int i = 1; i <= 8; ++i) rows += (rows.empty() ? "" : " ") + hex2(r[static_cast<size_t>(i)]);
  out.push_back(line(t.mxRows(), rows));
  out.push_back(line(t.mxStats(), itos(d->latches) + " / " + itos(d->regWrites) + " / " + itos(d->busyLatches),
                     d->busyLatches > 0 ? Role::error : Role::accent));
  // A known clock rate is printed, in red above 10 MHz. Without one, a dash means that no register
  // has been written yet, while any write means that the pins were driven by the program.
  if (d->clockMhz > 0)
    out.push_back(line(t.mxClk(), num(d->clockMhz, 1, c.ru) + " " + t.mhz(), d->clockMhz > 10 ? Role::error : Role::accent));
  else
    out.push_back(line(t.mxClk(), d->regWrites == 0 ? std::string("—") : t.mxBitbang()));
  // The chip takes words of 16 bits, so a count such as 20 since the last latch is an incomplete
  // word and is marked red; 64, one word for each of four chips, is fine.
  out.push_back(line(t.mxShifted(), itos(d->bitsSinceLatch), d->bitsSinceLatch % 16 != 0 ? Role::error : Role::accent));
  out.push_back(muted(t.mxModel()));
  return out;
}

std::vector<Item> hx(const Ctx &c) {
  const SandboxLab7L10n t(c.ru ? Lang::ru : Lang::en);
  std::vector<Item> out;
  auto *d = device<sandbox::Hx711Bench>(c);
  if (!d) return out;
  sandbox::Lab7Cfg &cfg = cfgOf(c);
  // Brings the device up to the board's time before its fields are read, as settle does for the
  // TM1637.
  d->advance(c.board.time);

  Row mass;
  mass.kind = PanelKind::row;
  mass.label = t.hxMass();
  mass.value = num(cfg.grams, 0, c.ru) + " " + t.g();
  mass.slider = true;
  mass.min = 0;
  mass.max = 5000;
  mass.divisions = 500;
  // Only the slider position is limited to its range; the text beside it keeps the configured mass
  // as it is. A non-finite mass puts the slider at 0, since clamp would let NaN through.
  mass.at = std::isfinite(cfg.grams) ? std::clamp(cfg.grams, 0.0, 5000.0) : 0.0;
  // Rounds to 10 g, the width of one of the 500 divisions: 1234 becomes 1230.
  mass.slide = [&cfg](double v) { cfg.grams = std::round(v / 10) * 10; };
  mass.path = "lab.lab7.grams";
  out.push_back(wrap(std::move(mass)));
  if (cfg.gramsStepAt >= 0) out.push_back(muted(t.hxScripted(cfg.gramsStep, cfg.gramsStepAt)));
  out.push_back(chips(t.hxNoise(), {t.hxNoiseLow(), t.hxNoiseMid(), t.hxNoiseHigh()}, cfg.noiseIdx,
                      [&cfg](int i) { cfg.noiseIdx = i; }, "lab.lab7.noiseIdx"));
  out.push_back(chips(t.hxRate(), {t.hxRate10(), t.hxRate80()}, cfg.fastRate ? 1 : 0,
                      [&cfg](int i) { cfg.fastRate = i == 1; }, "lab.lab7.fastRate"));
  out.push_back(divider());
  // Power-down gets its own branch because hxDout gives 1 for it too, and the row would then say
  // busy.
  if (d->poweredDown)
    out.push_back(line(t.hxState(), t.hxDown(), Role::error));
  else if (hxDout(false, d->ready, d->pulses, d->word))
    out.push_back(line(t.hxState(), "1 · " + t.hxBusy()));
  else
    out.push_back(line(t.hxState(), "0 · " + t.hxReady()));
  if (d->reads == 0) {
    out.push_back(line(t.hxLast(), "—"));
  } else {
    // The value is judged by the selection it was read with, not by nextSel, which applies to the
    // next read. Mixing them would use the wrong scale after a change of gain. Channel B yields no
    // weight, so its note holds the gain alone.
    std::string note = hxGain(d->lastSel);
    if (auto w = hxWeight(d->lastValue, d->lastSel)) note += " ≈ " + num(*w, 1, c.ru) + " " + t.g();
    out.push_back(line(t.hxLast(), itos(d->lastValue), Role::accent, note));
  }
  out.push_back(line(t.hxNext(), hxGain(d->nextSel), Role::accent,
                     d->lastPulses >= 1 ? itos(d->lastPulses) + " " + t.hxPulses() : std::string()));
  const int64_t bad = d->notReadyPulses + d->sleepsMidRead + d->badPulseReads;
  out.push_back(line(t.hxStats(),
                     itos(d->reads) + " / " + itos(d->notReadyPulses) + " / " + itos(d->sleepsMidRead) + " / " +
                         itos(d->badPulseReads),
                     bad >= 1 ? Role::error : Role::accent));
  if (d->reads == 0)
    out.push_back(line(t.hxPulse(), "—"));
  else
    out.push_back(line(t.hxPulse(), num(d->lastMaxHighUs, 1, c.ru) + " " + t.us(),
                       d->lastMaxHighUs > 50 ? Role::error : Role::accent));
  out.push_back(title(t.hxPlot()));
  Row plot;
  plot.kind = PanelKind::plot;
  plot.series.resize(1);
  // Plots the last 200 values at most: with 250 in the log it starts at 50. The comparison keeps
  // the unsigned subtraction from wrapping on a shorter log.
  const size_t n = d->log.size(), from = n > 200 ? n - 200 : 0;
  for (size_t i = from; i < n; ++i) plot.series[0].push_back(static_cast<double>(d->log[i].value));
  plot.emptyText = SandboxLab4L10n(c.ru ? Lang::ru : Lang::en).l4NoData();
  out.push_back(wrap(std::move(plot)));
  out.push_back(muted(t.hxModel()));
  return out;
}

std::vector<Item> ir(const Ctx &c) {
  const SandboxLab7L10n t(c.ru ? Lang::ru : Lang::en);
  std::vector<Item> out;
  auto *d = device<sandbox::IrNecBench>(c);
  if (!d) return out;
  sandbox::Lab7Cfg &cfg = cfgOf(c);
  out.push_back(title(t.irRemote()));
  const int keys = static_cast<int>(sandbox::necKeys.size());
  for (int k0 = 0; k0 < keys; k0 += 3) {
    Row r;
    r.kind = PanelKind::row;
    for (int k = k0; k < std::min(k0 + 3, keys); ++k) r.choices.push_back(sandbox::necKeys[static_cast<size_t>(k)].label);
    // The index is relative to this row: key 7 is choice 1 of the row that starts at 6, and the
    // other rows get −1. The callback adds k0 back to reach the device's key number.
    r.chosen = d->lastKey >= k0 && d->lastKey < k0 + 3 ? d->lastKey - k0 : -1;
    r.choose = [d, k0](int i) { d->tap(k0 + i); };
    r.role = Role::accent;
    out.push_back(Item{std::move(r), std::nullopt, k0});
  }
  out.push_back(muted(t.irTapHint()));
  out.push_back(chips(t.irNoise(), {t.irNoiseOff(), t.irNoiseOn()}, cfg.irNoise ? 1 : 0,
                      [&cfg](int i) { cfg.irNoise = i == 1; }, "lab.lab7.irNoise"));
  out.push_back(divider());
  // Guards the array access below as well as the case of no key pressed yet.
  if (d->lastKey < 0 || d->lastKey >= keys) {
    out.push_back(line(t.irLast(), "—"));
  } else {
    const sandbox::NecKey &k = sandbox::necKeys[static_cast<size_t>(d->lastKey)];
    out.push_back(line(t.irLast(), necBytes(k.code), Role::accent, k.label));
  }
  out.push_back(line(t.irStats(), itos(d->frames) + " / " + itos(d->repeats)));
  auto *tim = dynamic_cast<sandbox::TimPeriph *>(c.board.periph(sandbox::Periph::tim2));
  const int64_t caps = tim ? tim->captures : 0;
  // A rate is shown only while the timer runs; the capture count stays visible when it is stopped,
  // and is 0 if the board has no such timer.
  if (tim && tim->running)
    out.push_back(line(t.irTim(), num(timRateMhz(tim->pscActive, c.board.clockMhz), 3, c.ru) + " " + t.mhz() + " / " +
                                      itos(caps)));
  else
    out.push_back(line(t.irTim(), "— / " + itos(caps)));
  out.push_back(title(t.irTrace()));
  if (d->lastFrameAt < 0) {
    // An empty trace holds the place of the first frame's, so that it adds no height.
    out.push_back(trace({nullptr, 0, 0, false, t.tmNoFrame()}));
  } else {
    // At 72 ticks per microsecond the window runs from 2 ms before the frame's start to 72 ms
    // after it. lowAt tells when the line is low, hence the negation to get a level.
    out.push_back(trace({[d](int64_t x) { return !d->lowAt(x); }, d->lastFrameAt - 144'000,
                         d->lastFrameAt + 5'184'000, false, t.irTraceLabel()}));
  }
  out.push_back(muted(t.irModel()));
  return out;
}

std::vector<Item> lab7Body(const Ctx &c) {
  switch (c.board.stand) {
    case Stand::tm1637: return tm(c);
    case Stand::max7219: return mx(c);
    case Stand::hx711: return hx(c);
    // Any other stand lands here too, and ir then returns an empty list unless the remote's device
    // is attached.
    default: return ir(c);
  }
}

std::vector<Row> lab7Rows(const Ctx &c) {
  std::vector<Row> out;
  for (Item &it : lab7Body(c)) {
    // A placeholder trace has no level function and must not be called; its row goes out as a plot
    // without points. A real one gets n + 1 samples, both ends of the window included.
    if (it.trace && it.trace->level) {
      // The trace's levels at the panel's narrowest sampling.
      const int n = sandbox_lab4::traceN(0);
      std::vector<double> s;
      s.reserve(static_cast<size_t>(n) + 1);
      for (int i = 0; i <= n; ++i)
        s.push_back(it.trace->level(sandbox_lab4::traceTick(it.trace->from, it.trace->to, i, n)) ? 1 : 0);
      it.row.series = {std::move(s)};
    }
    out.push_back(std::move(it.row));
  }
  return out;
}

void registerLab7Bodies() {
  // The initialiser of a local static runs once, even with several threads, so repeated calls do
  // not register the bodies again.
  static const bool once = [] {
    sandbox_lab4::registerBody({Stand::tm1637, Stand::max7219, Stand::hx711, Stand::irNec}, lab7Rows);
    return true;
  }();
  (void)once;
}

}  // namespace sandbox_lab7
