/*
 * Builds the I2C, OLED and ADC stands' panel as a list of rows, from the session's settings and
 * the present state of the board's peripherals. panelRows puts a title first, then the stand's
 * section, then the course links. The I2C and ADC sections place controls read from the settings
 * before a divider and readouts of the peripheral after it, so the controls remain when the
 * peripheral is absent. The builders write no settings: a control row carries a path and what to
 * set there. panelItems then reduces rows to plain items and turns a series number into a colour
 * role.
 */
#include "sandbox/panels/lab3_panel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>

#include "base/numtext.h"
#include "base/utf.h"
#include "board/board.h"
#include "board/periph_adc.h"
#include "board/periph_dma.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "board/periph_spi.h"
#include "lab/lab3_adc.h"
#include "sandbox/texts/lab3_texts.h"
#include "sandbox/session/session.h"

namespace sandbox_lab3 {

using sandbox::PanelItem;
using sandbox::PanelKind;
using sandbox::Role;
using sandbox::Stand;

std::string num(int decimals, bool ru, double x) { return base::fixedReadout(x, decimals, ru ? ',' : '.'); }

// Picks the prefix first, then the decimals, so that about `digits` significant digits remain, and
// last drops trailing zeros. 4700 with two digits becomes y = 4.7 with one decimal, "4.7 k";
// 50e-12 with three becomes "50.0" and then "50 p".
std::string si(std::string_view unit, bool ru, double x, int digits) {
  if (!std::isfinite(x)) return "—";
  struct Prefix {
    double f;
    const char *ru, *en;
  };
  // Must stay in descending order, because the search below takes the first prefix that fits.
  static constexpr std::array<Prefix, 7> kPrefixes{{{1e6, "М", "M"},
                                                     {1e3, "к", "k"},
                                                     {1, "", ""},
                                                     {1e-3, "м", "m"},
                                                     {1e-6, "мк", "µ"},
                                                     {1e-9, "н", "n"},
                                                     {1e-12, "п", "p"}}};
  // Zero and values below the pico threshold match no prefix and keep this last one.
  const Prefix *p = &kPrefixes.back();
  for (const Prefix &q : kPrefixes)
    if (std::fabs(x) >= 0.9995 * q.f) {
      p = &q;
      break;
    }
  const double y = x / p->f;
  // One, two or three digits before the separator leave digits - 1, digits - 2 or no decimals; max
  // keeps the count from going negative for small `digits`.
  const int dec = std::fabs(y) >= 100 ? 0 : std::fabs(y) >= 10 ? std::max(digits - 2, 0) : std::max(digits - 1, 0);
  std::string t = num(dec, ru, y);
  const char sep = ru ? ',' : '.';
  // Zeros are cut only after a separator; without this test "100" would shrink to "1".
  if (t.find(sep) != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == sep) t.pop_back();
  }
  return t + " " + (ru ? p->ru : p->en) + std::string(unit);
}

// The dark theme takes the lighter shade of the same hue. The grey, blue, orange order matches the
// roles that panelItems gives to a series.
uint32_t colColor(int index, bool dark) {
  if (index == 0) return dark ? 0xFF9E9E9E : 0xFF757575;
  if (index == 1) return dark ? 0xFF4FC3F7 : 0xFF0277BD;
  return dark ? 0xFFFF8A65 : 0xFFD84315;
}

namespace {

const std::map<std::string, std::vector<std::string>, std::less<>> &linksByExample() {
  static const std::map<std::string, std::vector<std::string>, std::less<>> m{
      {"i2c_temp", {"17.2", "17.4"}},
      {"i2c_400k_rc", {"17.1", "17.3"}},
      {"i2c_nopull", {"17.1", "17.7"}},
      {"i2c_nack", {"17.2", "17.7"}},
      {"i2c_eeprom", {"17.8"}},
      {"i2c_stuck", {"17.6"}},
      {"ol_text", {"18.4", "22а.2"}},
      {"ol_graph", {"18.8", "22а.3"}},
      {"ol_invert", {"18.1"}},
      {"ol_no_dc", {"18.13"}},
      {"ol_order", {"22а.8"}},
      {"ol_fast", {"18.3"}},
      {"ol_mode3", {"18.2"}},
      {"adc_single", {"14.2", "14.4"}},
      {"adc_avg", {"14а.6", "165.8"}},
      {"adc_moving", {"81.4"}},
      {"adc_median", {"81.4"}},
      {"adc_hum", {"81.3", "165.8"}},
      {"adc_smp", {"180.1", "180.3", "14.2"}},
      {"adc_cal", {"14.3", "14а.3"}},
      {"adc_scan_dma", {"14.5", "14.6", "16б.2"}},
  };
  return m;
}

std::vector<std::string> linksByStand(Stand s) {
  switch (s) {
    case Stand::i2c: return {"17.1", "17.2", "17.4", "17.6", "17.8"};
    case Stand::oled: return {"18.3", "18.8", "22а.3"};
    case Stand::adc: return {"14.2", "14а.6", "81.4", "165.8", "180.1"};
    default: return {};
  }
}

Row line(std::string label, std::string value, Role role = Role::accent, std::string tail = {}) {
  Row r;
  r.item.kind = PanelKind::line;
  r.item.label = std::move(label);
  r.item.value = std::move(value);
  r.item.role = role;
  r.item.note = std::move(tail);
  return r;
}

Row muted(std::string text) {
  Row r;
  r.item.kind = PanelKind::muted;
  r.item.label = std::move(text);
  r.item.role = Role::muted;
  return r;
}

Row divider() {
  Row r;
  r.item.kind = PanelKind::divider;
  r.space = 18;
  return r;
}

// labels and values run in parallel: choice i shows labels[i] and sets values[i] at the path, so
// both lists need the same length and order. chosen is an index into them.
Row chips(std::string label, std::string path, std::vector<std::string> labels, std::vector<std::string> values,
          int chosen) {
  Row r;
  r.item.kind = PanelKind::row;
  r.item.label = std::move(label);
  r.item.path = std::move(path);
  r.item.choices = std::move(labels);
  r.item.chosen = chosen;
  r.item.role = Role::accent;
  r.control = Control::chips;
  r.setValues = std::move(values);
  return r;
}

// text is the ready-made readout beside the slider; min, max, steps and at describe the slider
// itself.
Row slider(std::string label, std::string path, double min, double max, int steps, double at, std::string text) {
  Row r;
  r.item.kind = PanelKind::row;
  r.item.label = std::move(label);
  r.item.path = std::move(path);
  r.item.value = std::move(text);
  r.item.role = Role::accent;
  r.control = Control::slider;
  r.min = min;
  r.max = max;
  r.steps = steps;
  r.at = at;
  return r;
}

// Gives "0" to "n-1", for settings that store the position of a choice and not its physical value.
std::vector<std::string> indexValues(int n) {
  std::vector<std::string> v;
  for (int i = 0; i < n; ++i) v.push_back(std::to_string(i));
  return v;
}

// Keeps the low byte and pads to two digits, so 5 gives "05".
std::string hex2(int v) {
  std::string h = base::hexDigits(static_cast<uint64_t>(v & 0xFF), true);
  return h.size() < 2 ? "0" + h : h;
}

Row header(const SandboxL10n &t, Stand s) {
  Row r;
  r.item.kind = PanelKind::title;
  r.item.label = t.standName(s);
  r.item.role = Role::accent;
  return r;
}

}  // namespace

// An unknown example id adds nothing, and the stand's labels still follow. For "i2c_temp" on the
// I2C stand the result is 17.2, 17.4, 17.1, 17.6, 17.8: the example's two lead and are not
// repeated.
std::vector<std::string> sectionLabels(const std::optional<std::string> &exampleId, Stand stand) {
  std::vector<std::string> out;
  if (exampleId) {
    auto it = linksByExample().find(*exampleId);
    if (it != linksByExample().end()) out = it->second;
  }
  for (auto &l : linksByStand(stand))
    if (std::find(out.begin(), out.end(), l) == out.end()) out.push_back(l);
  return out;
}

// mean and sd are in ADC codes; kAdcLsb is volts per code, so sd × kAdcLsb × 1000 is the same
// spread in millivolts.
std::string statsText(bool ru, double mean, double sd) {
  return num(1, ru, mean) + " · σ " + num(2, ru, sd) + " LSB (" + num(2, ru, sd * sandbox::kAdcLsb * 1000) + " " +
         (ru ? "мВ" : "mV") + ") · ENOB " + num(1, ru, sandbox::enobOf(sd));
}

// Needs s.lab3.i2c to be set, as it is dereferenced before any check.
std::vector<Row> i2cRows(sandbox::SandboxSession &s, bool ru) {
  const SandboxLab3L10n t(ru ? Lang::ru : Lang::en);
  const sandbox::I2cCfg &cfg = *s.lab3.i2c;
  std::vector<Row> rows;
  const char *ohm = ru ? "Ом" : "Ω";
  const char *farad = ru ? "Ф" : "F";
  const char *sec = ru ? "с" : "s";
  const char *hz = ru ? "Гц" : "Hz";
  // The setting is the position in this list, with 0 for no pull-up, so reordering the labels
  // would change what a stored index means.
  rows.push_back(chips(t.i2Pullup(), "i2c.pullIdx",
                       {t.i2None(), si(ohm, ru, 1000, 2), si(ohm, ru, 4700, 2), si(ohm, ru, 10000, 2)},
                       indexValues(4), cfg.pullIdx));
  rows.push_back(chips(t.i2Cap(), "i2c.capIdx", {si(farad, ru, 50e-12), si(farad, ru, 200e-12), si(farad, ru, 400e-12)},
                       indexValues(3), cfg.capIdx));
  rows.push_back(chips(t.i2Stuck(), "i2c.stuck", {t.i2StuckOff(), t.i2StuckOn()}, {"false", "true"}, cfg.stuck ? 1 : 0));
  // 210 steps over 105 degrees make half a degree a step, which one decimal shows exactly.
  rows.push_back(slider(t.i2Temp(), "i2c.tempC", -20, 85, 210, cfg.tempC, num(1, ru, cfg.tempC) + " °C"));
  rows.push_back(divider());
  const auto *i2c = dynamic_cast<const sandbox::I2cPeriph *>(s.board->periph(sandbox::Periph::i2c));
  // Without the peripheral the controls above are still returned and only the readouts are left
  // out.
  if (!i2c) return rows;
  const double r = i2c->pullOhms(), c = i2c->c();
  // 4700 Ω with 200 pF shows "940 ns": 0.94 µs lies below the micro threshold in si. A resistance
  // that is not positive has no finite τ to show.
  rows.push_back(line("τ = R·C", r > 0 ? si(sec, ru, r * c) : "∞"));
  // Bit 15 of CCR selects fast mode, where the I2C standard allows a rise time of 300 ns instead
  // of 1 µs.
  const bool fast = (i2c->ccr >> 15) & 1;
  const double limit = fast ? 300e-9 : 1e-6;
  const auto rise = i2c->riseS();
  // A missing rise time counts as over the limit, so it shows ∞ in the error colour.
  rows.push_back(line(t.i2Rise(), rise ? si(sec, ru, *rise) : "∞", !rise || *rise > limit ? Role::error : Role::accent,
                      t.i2Limit() + " " + si(sec, ru, limit)));
  // The low 12 bits of CCR are the clock divider; while they are zero neither the nominal nor the
  // expected frequency is shown.
  const bool ccrSet = (i2c->ccr & 0xFFF) != 0;
  rows.push_back(line(t.i2Nominal(), ccrSet ? si(hz, ru, i2c->nominalHz()) : "—"));
  std::string tail;
  if (auto e = i2c->expectedHz(); e && ccrSet) tail = t.i2Expect() + " " + si(hz, ru, *e);
  // period is in ticks of the 72 MHz clock: 720 ticks give 100 kHz. Zero means there is nothing to
  // divide by, hence the dash.
  rows.push_back(line(t.i2Real(), i2c->period > 0 ? si(hz, ru, 72e6 / i2c->period) : "—", Role::accent, tail));
  rows.push_back(line(t.i2Bytes(), std::to_string(i2c->bytes) + " / " + std::to_string(i2c->nacks)));
  std::string ee;
  // Bytes 16 to 23 are addresses 0x10 to 0x17; the size check shortens the text for a smaller
  // image.
  for (size_t i = 16; i < 24 && i < cfg.eepromImage.size(); ++i) ee += (i > 16 ? " " : "") + hex2(cfg.eepromImage[i]);
  rows.push_back(line("EEPROM 0x10…0x17", ee));
  rows.push_back(muted(t.i2Devices()));
  return rows;
}

// Unlike the other two sections this one has no controls, so without the display device it returns
// an empty list.
std::vector<Row> oledRows(sandbox::SandboxSession &s, bool ru) {
  const SandboxLab3L10n t(ru ? Lang::ru : Lang::en);
  std::vector<Row> rows;
  const auto *ol = dynamic_cast<const sandbox::OledDevice *>(s.board->periph(sandbox::Periph::oled));
  if (!ol) return rows;
  // The first unmet condition wins: a display that has seen no reset reports that, even if it is
  // also off. The colour comes separately from visible().
  std::string state = !ol->resetSeen ? t.olNoReset() : !ol->displayOn ? t.olOff() : !ol->pumpOn ? t.olNoPump() : t.olOn();
  Row st = line(t.olState(), state, ol->visible() ? Role::accent : Role::error);
  st.space = 6;
  rows.push_back(st);
  rows.push_back(line(t.olContrast(), "0x" + hex2(ol->contrast), Role::accent, ol->inverse ? "inverse" : ""));
  rows.push_back(line(t.olMode(), t.olModeName(ol->addrMode)));
  rows.push_back(line(t.olPtr(), t.olPage() + " " + std::to_string(ol->page) + ", " + t.olColumn() + " " +
                                    std::to_string(ol->col)));
  rows.push_back(line(t.olBytes(), std::to_string(ol->cmdBytes) + " / " + std::to_string(ol->dataBytes)));
  // A set bit in the display memory is one lit pixel; 8192 is 1024 bytes of eight pixels.
  int lit = 0;
  for (uint8_t b : ol->ram) lit += std::popcount(static_cast<unsigned>(b));
  rows.push_back(line(t.olPixels(), std::to_string(lit) + " / 8192"));
  const auto *spi = dynamic_cast<const sandbox::SpiPeriph *>(s.board->periph(sandbox::Periph::spi));
  // Bit 6 of SPI CR1 is the enable bit.
  const bool on = spi && ((spi->cr1 >> 6) & 1);
  // The lower bound of 1 keeps a zero bit time from dividing by zero. Eight ticks give 9 MHz,
  // within the limit; four give 18 MHz, shown as an error.
  const double rate = spi ? 72e6 / static_cast<double>(std::max<int64_t>(spi->bitTicks(), 1)) : 0;
  rows.push_back(line("SCK", on ? si(ru ? "Гц" : "Hz", ru, rate) : "—", rate > 10e6 ? Role::error : Role::accent,
                      std::string("≤ 10 ") + (ru ? "МГц" : "MHz")));
  rows.push_back(muted(t.olModel()));
  return rows;
}

namespace {

// Searches the conversion log from its end, so the code shown is the channel's latest; a channel
// with no logged conversion gets a dash. Channels 16 and 17 are the internal temperature sensor
// and reference.
std::string convLabel(const sandbox::AdcPeriph &adc, int ch, bool ru) {
  std::string name = ch == 16 ? "T" : ch == 17 ? "VREF" : "CH" + std::to_string(ch);
  for (auto it = adc.log.rbegin(); it != adc.log.rend(); ++it)
    if (it->channel == ch)
      return name + " " + std::to_string(it->code) + " (" + num(3, ru, it->code * sandbox::kAdcLsb) + " " +
             (ru ? "В" : "V") + ")";
  return name + " —";
}

// Sample times in ADC clock cycles, indexed by the three-bit SMP code: code 0 is 1.5 cycles, code
// 7 is 239.5.
constexpr std::array<double, 8> kSmpCycles{1.5, 7.5, 13.5, 28.5, 41.5, 55.5, 71.5, 239.5};

}  // namespace

// Needs s.lab3.adc to be set. The values after the divider come partly from the ADC's registers
// and partly from adcSectionData, which gathers the statistics.
std::vector<Row> adcRows(sandbox::SandboxSession &s, bool ru) {
  const SandboxLab3L10n t(ru ? Lang::ru : Lang::en);
  const sandbox::AdcCfg &cfg = *s.lab3.adc;
  const char *volt = ru ? "В" : "V";
  const char *hz = ru ? "Гц" : "Hz";
  const char *ohm = ru ? "Ом" : "Ω";
  std::vector<Row> rows;
  // This setting is stored by name, yet the chosen chip is the enum's number, so AdcSrc must keep
  // the order dc, sine, square.
  rows.push_back(chips(t.adSource(), "adc.source", {t.adDc(), t.adSine(), t.adSquare()}, {"dc", "sine", "square"},
                       static_cast<int>(cfg.source)));
  rows.push_back(slider(t.adVin(), "adc.vin", 0, 3.3, 66, cfg.vin, num(2, ru, cfg.vin) + " " + volt));
  // Amplitude and frequency have no meaning for a constant input, so their rows appear just for
  // the sine and the square wave.
  if (cfg.source != sandbox::AdcSrc::dc) {
    rows.push_back(slider(t.adAmp(), "adc.amp", 0, 3, 30, cfg.amp, num(1, ru, cfg.amp) + " " + volt));
    rows.push_back(chips(t.adFreq(), "adc.freq", {si(hz, ru, 1), si(hz, ru, 5), si(hz, ru, 20)}, indexValues(3),
                         cfg.freq));
  }
  rows.push_back(chips(t.adNoise(), "adc.noise",
                       {"0", si(volt, ru, 0.0005), si(volt, ru, 0.002), si(volt, ru, 0.005), si(volt, ru, 0.01),
                        si(volt, ru, 0.02)},
                       indexValues(6), cfg.noise));
  rows.push_back(chips(t.adHum(), "adc.hum", {"0", si(volt, ru, 0.002), si(volt, ru, 0.005), si(volt, ru, 0.02)},
                       indexValues(4), cfg.hum));
  rows.push_back(chips(t.adSpikes(), "adc.spikes", {t.adOff(), t.adSpikesOn()}, {"false", "true"}, cfg.spikes ? 1 : 0));
  rows.push_back(chips(t.adEnob(), "adc.enob", {"12", "11", "10", "9"}, indexValues(4), cfg.enob));
  rows.push_back(chips(t.adRs(), "adc.rs",
                       {si(ohm, ru, 100, 2), si(ohm, ru, 10000, 2), si(ohm, ru, 47000, 2), si(ohm, ru, 100000, 2)},
                       indexValues(4), cfg.rs));
  rows.push_back(divider());
  const auto *adc = dynamic_cast<const sandbox::AdcPeriph *>(s.board->periph(sandbox::Periph::adc));
  if (!adc) return rows;
  // Shown for a sequence of two or more channels, or when bit 8 of CR2 turns on DMA requests; a
  // plain single conversion skips both lines.
  if (adc->seqLen() >= 2 || ((adc->cr2 >> 8) & 1)) {
    std::string seq;
    for (int ch : adc->sequence()) seq += (seq.empty() ? "" : " · ") + convLabel(*adc, ch, ru);
    rows.push_back(line(t.adSeq(), seq, Role::accent, (adc->cr2 >> 1) & 1 ? "CONT" : ""));
    std::string dmaText = t.adOff(), dmaTail;
    if (const auto *dma = dynamic_cast<const sandbox::DmaPeriph *>(s.board->periph(sandbox::Periph::dma))) {
      const sandbox::DmaChannel &c1 = dma->channels[0];
      // Bit 0 of CCR enables the channel. While it is clear the text stays "off", but the transfer
      // count below is still shown.
      if (c1.ccr & 1) {
        dmaText = "CNDTR " + std::to_string(c1.cndtr) + " / " + std::to_string(c1.count);
        if (c1.ccr & (1u << 5)) dmaText += " · CIRC";
        // Bits 2, 1 and 3 of ISR are channel 1's half-transfer, transfer-complete and error flags,
        // which is why they pair with channels[0].
        if (dma->isr & 4) dmaText += " · HT";
        if (dma->isr & 2) dmaText += " · TC";
        if (dma->isr & 8) dmaText += " · TE";
      }
      dmaTail = t.adDmaN() + " " + std::to_string(dma->transfers);
    }
    rows.push_back(line(t.adDma(), dmaText, Role::accent, dmaTail));
  }
  const sandbox::AdcSectionData d = sandbox::adcSectionData(*s.board);
  rows.push_back(line(t.adTruth(),
                      d.truth ? num(4, ru, *d.truth) + " " + volt + " = " + num(1, ru, sandbox::adcCode(*d.truth)) +
                                    " LSB"
                              : "—"));
  // A statistic that is not a finite number (a wild printed value) drops its line.
  auto statsLine = [&](std::string label, const std::optional<sandbox::AdcStats> &st, int series) {
    if (st && !(std::isfinite(st->mean) && std::isfinite(st->sd))) return;
    Row r = line(std::move(label), st ? statsText(ru, st->mean, st->sd) : "—");
    r.series = series;
    rows.push_back(std::move(r));
  };
  statsLine(t.adRawLine(), d.rawStats, -1);
  // The column index doubles as the series number, which sets the line's colour; the raw line
  // above passes -1 and keeps its normal role.
  for (size_t c = 0; c < d.columns.size() && c < 3; ++c) statsLine(t.adCol(int(c) + 1), d.columns[c], int(c));
  // Averaging N independent samples cuts noise by √N, so the squared gain is the N it corresponds
  // to: a gain of 4 matches 16 samples.
  if (d.gain)
    rows.push_back(line(t.adGain(), num(2, ru, *d.gain), Role::accent,
                        t.adSqrtN() + " " + num(0, ru, *d.gain * *d.gain)));
  // The clamp keeps the index inside the eight-entry table.
  const int code = std::clamp(adc->smpCode(0), 0, 7);
  rows.push_back(line(t.adTiming(),
                      "SMP " + base::shortest(kSmpCycles[size_t(code)]) + " · tS " +
                          si(ru ? "с" : "s", ru, adc->sampleS(0)),
                      Role::accent, "fADC " + si(hz, ru, adc->fAdcHz())));
  // The error is in volts, shown in millivolts and in codes; a result that is not finite drops the
  // line.
  const double e = adc->settleError(cfg.vin);
  if (std::isfinite(e))
    rows.push_back(line(t.adSettle(), num(2, ru, 1000 * e) + " " + (ru ? "мВ" : "mV") + " = " +
                                          num(1, ru, e / sandbox::kAdcLsb) + " LSB"));
  Row plotTitle;
  plotTitle.item.kind = PanelKind::header;
  plotTitle.item.label = t.adPlot();
  plotTitle.space = 8;
  rows.push_back(plotTitle);
  Row plot;
  plot.item.kind = PanelKind::plot;
  plot.item.label = t.adPlot();
  // This text stands in for the picture where rows are printed; it counts at most 300 rows.
  plot.item.value = std::to_string(std::min<size_t>(d.rows.size(), 300)) + " rows";
  plot.picture = Picture::plot;
  rows.push_back(plot);
  Row histTitle;
  histTitle.item.kind = PanelKind::header;
  histTitle.item.label = t.adHist();
  histTitle.space = 8;
  rows.push_back(histTitle);
  Row hist;
  hist.item.kind = PanelKind::plot;
  hist.item.label = t.adHist();
  // Without bins the row keeps an empty value but still asks for the picture.
  if (auto h = sandbox::histBins(d.raw, d.col2Values))
    hist.item.value = std::to_string(h->bins) + " bins " + base::shortest(h->lo) + ".." + base::shortest(h->hi);
  hist.picture = Picture::hist;
  rows.push_back(hist);
  rows.push_back(muted(t.adModel()));
  return rows;
}

std::vector<Row> panelRows(sandbox::SandboxSession &s, bool ru) {
  const SandboxLab3L10n t(ru ? Lang::ru : Lang::en);
  const Stand st = s.stand();
  std::vector<Row> rows;
  rows.push_back(header(SandboxL10n(ru ? Lang::ru : Lang::en), st));
  // Any stand other than I2C and OLED falls through to the ADC section, so call this for those
  // three stands only.
  std::vector<Row> sec = st == Stand::i2c ? i2cRows(s, ru) : st == Stand::oled ? oledRows(s, ru) : adcRows(s, ru);
  for (auto &r : sec) rows.push_back(std::move(r));
  Row links;
  links.item.kind = PanelKind::links;
  links.item.label = t.lab3Sections();
  // links keeps the labels as the tables spell them, and choices holds the text to show; the order
  // is the same, so an index fits both.
  links.links = sectionLabels(s.exampleId, st);
  links.item.choices = links.links;
  // The English panel shows a section's letter in Latin.
  if (!ru)
    for (std::string &c : links.item.choices) c = base::latinLabels(c);
  links.space = 8;
  rows.push_back(std::move(links));
  return rows;
}

std::vector<PanelItem> panelItems(const std::vector<Row> &rows) {
  std::vector<PanelItem> out;
  out.reserve(rows.size());
  for (const Row &r : rows) {
    PanelItem it = r.item;
    // The series colour replaces the row's own role: 0 is muted, 1 accent, higher ones orange.
    if (r.series >= 0) it.role = r.series == 0 ? Role::muted : r.series == 1 ? Role::accent : Role::orange;
    out.push_back(std::move(it));
  }
  return out;
}

}  // namespace sandbox_lab3
