// The lab-3 bench in the headless frame: the I2C and ADC settings as i2c.<field> and
// adc.<field>, and the readouts and panels of the i2c, oled and adc stands.
#include <bit>
#include <string>

#include "base/numtext.h"
#include "board/periph_adc.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "board/periph_spi.h"
#include "lab/lab3_adc.h"
#include "sandbox/session/frame_owners.h"
#include "sandbox/panels/lab3_panel.h"
#include "sandbox/session/stand_frame.h"

namespace sandbox::frame {

namespace {

// A choice index: a whole number from 0 to n − 1.
Field choice(std::string name, int &v, int n) { return indexField(std::move(name), v, n); }

// The text is a comma-separated list of whole numbers from 0 to 255. The vector's size is fixed by
// its owner: a set never grows or shrinks it, and get prints every byte.
Field bytesField(std::string name, std::vector<int> &bytes) {
  Field f;
  f.name = std::move(name);
  f.set = [&bytes](std::string_view text) -> std::optional<std::string> {
    std::vector<int> out;
    size_t at = 0;
    // The test is <= so that an empty piece at the end is still parsed instead of being dropped.
    // For "1,2" the pieces start at 0 and 2, then at becomes 4, past the size of 3, and the loop
    // ends. For "1," the last piece starts at 2, the size itself, which substr allows.
    while (at <= text.size()) {
      size_t comma = text.find(',', at);
      if (comma == std::string_view::npos) comma = text.size();
      auto v = base::parseInt(text.substr(at, comma - at));
      if (!v || *v < 0 || *v > 255) return "not a byte list: " + echoed(text);
      out.push_back(static_cast<int>(*v));
      at = comma + 1;
    }
    if (out.size() > bytes.size()) return "more than " + std::to_string(bytes.size()) + " bytes";
    // The bytes are copied only after the whole list has parsed and fits, so an error changes
    // nothing. A shorter list replaces the front alone: "1,2" set on 9,9,9,9 leaves 1,2,9,9.
    std::copy(out.begin(), out.end(), bytes.begin());
    return std::nullopt;
  };
  f.get = [&bytes] {
    std::string s;
    for (size_t i = 0; i < bytes.size(); ++i) s += (i ? "," : "") + std::to_string(bytes[i]);
    return s;
  };
  return f;
}

// Every edit tells the bench and drops the scope's earlier sweeps, as the panel's set does.
std::vector<Field> told(SandboxSession &s, std::vector<Field> fields) {
  for (Field &f : fields) {
    // The original setter is held by value, since f.set is overwritten on the next line. When it
    // returns an error, neither the bench nor the scope is told.
    auto plain = f.set;
    f.set = [&s, plain](std::string_view text) -> std::optional<std::string> {
      if (auto err = plain(text)) return err;
      s.lab3.changed(*s.board);
      s.scope.changed();
      return std::nullopt;
    };
  }
  return fields;
}

std::vector<Field> i2cFields(SandboxSession &s) {
  // The stand is checked before s.lab3.i2c is dereferenced, so keep this order. The fields hold
  // references into that object and are good only as long as it lives.
  if (s.stand() != Stand::i2c) return {};
  I2cCfg &c = *s.lab3.i2c;
  return told(s, {choice("pullIdx", c.pullIdx, 4), choice("capIdx", c.capIdx, 3), field("stuck", c.stuck),
                  field("tempC", c.tempC, Range::span(-20, 85)), bytesField("eepromImage", c.eepromImage)});
}

std::vector<Field> adcFields(SandboxSession &s) {
  // The same guard as for i2c, ahead of the dereference. Here freq, noise, hum, enob and rs are
  // choice numbers, not physical values: freq takes 0 to 2, not hertz.
  if (s.stand() != Stand::adc) return {};
  AdcCfg &c = *s.lab3.adc;
  return told(s, {enumField<AdcSrc>("source", c.source,
                                    {{"dc", AdcSrc::dc}, {"sine", AdcSrc::sine}, {"square", AdcSrc::square}}),
                  field("vin", c.vin, Range::span(0, 3.3)),
                  field("amp", c.amp, Range::span(0, 3)), choice("freq", c.freq, 3), choice("noise", c.noise, 6),
                  choice("hum", c.hum, 4), choice("enob", c.enob, 4), choice("rs", c.rs, 4), field("spikes", c.spikes)});
}

void i2cReadouts(SandboxSession &s, std::vector<Readout> &out) {
  // The cast gives null when the board has no such peripheral or it is of another type, and then
  // no rows are written.
  const auto *p = dynamic_cast<const I2cPeriph *>(s.board->periph(Periph::i2c));
  if (!p) return;
  const double now = static_cast<double>(s.board->time);
  out.push_back({"scl", {num(p->scl.vAt(now))}});
  out.push_back({"sda", {num(p->sda.vAt(now))}});
  out.push_back({"msl", {flag(p->msl)}});
  out.push_back({"busy", {flag(p->busy())}});
  out.push_back({"stuck", {flag(p->slaves.pullsSda)}});
  out.push_back({"riseS", {num(p->riseS())}});
  // Only the low 12 bits of ccr count here, so a value such as 0x8000 still prints "-", as does
  // the expected rate below.
  out.push_back({"nominalHz", {(p->ccr & 0xFFF) ? num(p->nominalHz()) : "-"}});
  // The period is in ticks of 72 MHz: 720 ticks give 100000 Hz. A period of zero prints "-"
  // instead of dividing by it.
  out.push_back({"busHz", {p->period > 0 ? num(72e6 / p->period) : "-"}});
  out.push_back({"expectedHz", {(p->ccr & 0xFFF) ? num(p->expectedHz()) : "-"}});
  out.push_back({"bytes", {num(p->bytes)}});
  out.push_back({"nacks", {num(p->nacks)}});
}

void oledReadouts(SandboxSession &s, std::vector<Readout> &out) {
  const auto *o = dynamic_cast<const OledDevice *>(s.board->periph(Periph::oled));
  if (!o) return;
  int lit = 0;
  // Counts the bits set in the display's memory, so a byte 0xF0 adds 4. The count ignores the
  // inverse and displayOn flags, which have readouts of their own.
  for (uint8_t b : o->ram) lit += std::popcount(static_cast<unsigned>(b));
  out.push_back({"visible", {flag(o->visible())}});
  out.push_back({"state", {flag(o->resetSeen), flag(o->displayOn), flag(o->pumpOn)}});
  out.push_back({"contrast", {num(o->contrast)}});
  out.push_back({"inverse", {flag(o->inverse)}});
  out.push_back({"addrMode", {num(o->addrMode)}});
  out.push_back({"pointer", {num(o->page), num(o->col)}});
  out.push_back({"bytes", {num(double(o->cmdBytes)), num(double(o->dataBytes))}});
  out.push_back({"pixels", {num(lit)}});
  // With bit 6 of cr1 clear the rate prints as "-". Otherwise it is 72 MHz over the ticks per bit,
  // held to at least 1 so the division is defined: 72 ticks give 1 MHz.
  if (const auto *spi = dynamic_cast<const SpiPeriph *>(s.board->periph(Periph::spi)))
    out.push_back({"sckHz", {(spi->cr1 >> 6) & 1 ? num(72e6 / double(std::max<int64_t>(spi->bitTicks(), 1))) : "-"}});
}

void adcReadouts(SandboxSession &s, std::vector<Readout> &out) {
  const auto *a = dynamic_cast<const AdcPeriph *>(s.board->periph(Periph::adc));
  if (!a) return;
  // Worked out once and shared by the truth, raw, column and gain rows, so they all describe the
  // same set of samples.
  const AdcSectionData d = adcSectionData(*s.board);
  // A row has three cells, the mean, the deviation and the effective bits derived from that
  // deviation, or a lone "-" when there are no statistics.
  auto stats = [](const std::optional<AdcStats> &st) -> std::vector<std::string> {
    if (!st) return {"-"};
    return {num(st->mean), num(st->sd), num(enobOf(st->sd))};
  };
  out.push_back({"conversions", {num(double(a->conversions))}});
  out.push_back({"truth", {num(d.truth)}});
  out.push_back({"raw", stats(d.rawStats)});
  // At most three columns are reported, named col1 to col3; with fewer columns the later rows are
  // absent.
  for (size_t c = 0; c < d.columns.size() && c < 3; ++c)
    out.push_back({"col" + std::to_string(c + 1), stats(d.columns[c])});
  out.push_back({"gain", {num(d.gain)}});
  out.push_back({"sampleS", {num(a->sampleS(0))}});
  out.push_back({"fAdcHz", {num(a->fAdcHz())}});
  // Uses the vin setting whichever source is chosen.
  out.push_back({"settleV", {num(a->settleError(s.lab3.adc->vin))}});
}

}  // namespace

void registerLab3Frame() {
  registerOwner({"i2c", i2cFields});
  registerOwner({"adc", adcFields});
  StandHooks h;
  h.stands = {Stand::i2c, Stand::oled, Stand::adc};
  h.readouts = [](SandboxSession &s, const ReadoutOptions &, std::vector<Readout> &out) {
    // The default branch serves the adc stand, the only one left of the three listed above. A
    // stand added to that list needs its own case, or it would get the ADC readouts.
    switch (s.stand()) {
      case Stand::i2c: i2cReadouts(s, out); break;
      case Stand::oled: oledReadouts(s, out); break;
      default: adcReadouts(s, out); break;
    }
  };
  h.panel = [](SandboxSession &s, bool ru, std::vector<PanelItem> &out) {
    for (auto &it : sandbox_lab3::panelItems(sandbox_lab3::panelRows(s, ru))) out.push_back(std::move(it));
  };
  registerStand(std::move(h));
}

}  // namespace sandbox::frame
