/*
 * Paints the lab-3 pictures from the state of the simulated board: the I2C bus schematic, the OLED
 * module, the ADC input circuit with its latest samples, and the panel's plot and histogram. The
 * two schematics use fixed design coordinates and scale the painter to the requested width, while
 * the other three work directly in the width and height they are given. Small functions that need
 * no painter decide where probe tags and display pixels go and what a dark display says. Every
 * paint that saves the painter's state restores it on each way out, early returns included.
 */
#include "ui/lab/lab3_pictures.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "board/board.h"
#include "board/periph_adc.h"
#include "board/periph_i2c.h"
#include "board/periph_oled.h"
#include "lab/lab3_adc.h"
#include "sandbox/panels/lab3_panel.h"
#include "sandbox/texts/lab3_texts.h"
#include "ui/kit/picture_text.h"
#include "ui/kit/strip_stroke.h"
#include "ui/theme/style.h"

namespace sandbox_lab3 {

using theme::qcolor;

namespace {

QString q(const std::string &s) { return QString::fromStdString(s); }
QColor alpha(QColor c, double a) {
  c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
  return c;
}
// Heights of the two bus wires in design units. The probe tags and the I2C schematic both use
// them, so a tag stays beside its wire if one is moved.
constexpr double kSclY = 136, kSdaY = 168;

}  // namespace

// The index in probes is the channel and the value is what it is clipped to: 200 is SCL and 201 is
// SDA. Other ids give no tag, and entries after the second are ignored. Channel 0 sits 12 units
// above its wire and channel 1 12 below, so {200, 200} gives tags at y 124 and 148 that do not
// cover each other.
std::vector<ProbeTag> probeTags(const std::vector<int> &probes) {
  std::vector<ProbeTag> out;
  for (size_t ch = 0; ch < probes.size() && ch < 2; ++ch) {
    const int id = probes[ch];
    if (id != 200 && id != 201) continue;
    const int line = id - 200;
    const double y = (line == 0 ? kSclY : kSdaY) + (ch == 0 ? -12 : 12);
    out.push_back({int(ch), line, QPointF(126, y)});
  }
  return out;
}

// The order of the checks sets which cause is named when several apply: a missing reset comes
// before a display that is off. The pump text is reached by elimination, when reset was seen and
// the display is on but nothing is visible. A visible display gives an empty string.
QString oledMessage(const sandbox::OledDevice &oled, Lang lang) {
  if (oled.visible()) return {};
  const SandboxLab3L10n t(lang);
  if (!oled.resetSeen) return q(t.olNoReset());
  if (!oled.displayOn) return q(t.olOff());
  return q(t.olNoPump());
}

// The 128 columns share 90 % of the width and the cells are square, so h only shifts the grid
// down. Each dot leaves 6 % of its cell free on every side, which shows as a grid between lit
// pixels. With w = 320 the grid is 288 wide from x = 16, a cell is 2.25 and a dot 1.98.
// OledPainter::paint computes the same glass area, so the two must change together.
QRectF oledPixelRect(double w, double h, int x, int y) {
  const double gw = 0.9 * w, gx = (w - gw) / 2, gy = 0.1 * h;
  const double cell = gw / 128;
  return QRectF(gx + x * cell + 0.06 * cell, gy + y * cell + 0.06 * cell, 0.88 * cell, 0.88 * cell);
}

// Brightness 0 still gives a dim blue-grey, so a lit pixel stands out from the glass even at the
// lowest contrast.
QColor oledPixelColor(double brightness) {
  return blend(QColor::fromRgba(0xFF3A5A66), QColor::fromRgba(0xFFDDF6FF), brightness);
}

// ---------------- I2C ----------------

I2cPainter::I2cPainter(QPainter &p, const sandbox::Board &board, Lang lang, const theme::ColorScheme &scheme, bool dark,
                       std::vector<int> probes)
    : Draw(p, qcolor(scheme.onSurface)), board_(board), lang_(lang), sc_(scheme), dark_(dark), probes_(std::move(probes)) {}

void I2cPainter::paint(double width) {
  // A board without the I2C peripheral paints nothing. The return comes before save(), so the
  // painter's state stack stays balanced.
  const auto *i2c = dynamic_cast<const sandbox::I2cPeriph *>(board_.periph(sandbox::Periph::i2c));
  if (!i2c) return;
  const SandboxLab3L10n t(lang_);
  const bool ru = lang_ == Lang::ru;
  p_.save();
  p_.setRenderHint(QPainter::Antialiasing);
  // From here to restore() all coordinates are design units, and one factor on both axes keeps the
  // proportions.
  p_.scale(width / kDesignWidth, width / kDesignWidth);
  const kit::PictureTextScale textScale(width / kDesignWidth);
  const QColor acc = accent(sandbox::Stand::i2c, dark_);
  const QColor muted = qcolor(sc_.onSurfaceVariant), err = qcolor(sc_.error), surface = qcolor(sc_.surface);
  const double now = double(board_.time);
  // Both voltages are taken at the same board time and reused below, so wire colours, junction
  // dots and printed readings agree within one picture.
  const double vScl = i2c->scl.vAt(now), vSda = i2c->sda.vAt(now);
  const QColor cScl = voltColor(vScl, dark_, acc), cSda = voltColor(vSda, dark_, acc);

  // The microcontroller.
  box(QRectF(QPointF(12, 70), QPointF(112, 200)), surface, muted);
  text("STM32F103", {62, 88}, 11, TextOpt().centred().weight(QFont::Bold));
  text("I2C1", {62, 104}, 10, TextOpt().centred().colour(muted));
  text(QStringLiteral("MSL %1 · BUSY %2").arg(i2c->msl ? 1 : 0).arg(i2c->busy() ? 1 : 0), {62, 124}, 9,
       TextOpt().centred().colour(muted).mono());
  text("PB6 SCL", {106, kSclY}, 9.5, TextOpt().mono().right());
  text("PB7 SDA", {106, kSdaY}, 9.5, TextOpt().mono().right());
  // Bit 15 of CCR selects fast mode and the low 12 bits are the clock divider, so 0x801E reads
  // "Fast · CCR 30" and 0x00B4 reads "Std · CCR 180".
  text(QStringLiteral("%1 · CCR %2").arg((i2c->ccr >> 15) & 1 ? "Fast" : "Std").arg(i2c->ccr & 0xFFF), {62, 186}, 9,
       TextOpt().centred().colour(muted).mono());

  // The bus lines with their voltages.
  const char *volt = ru ? "В" : "V";
  for (int line = 0; line < 2; ++line) {
    const double y = line == 0 ? kSclY : kSdaY;
    const QColor c = line == 0 ? cScl : cSda;
    p_.setPen(stroke(c, 3));
    p_.drawLine(QPointF(112, y), QPointF(468, y));
    text(QString("%1 %2 %3").arg(line == 0 ? "SCL" : "SDA", q(num(2, ru, line == 0 ? vScl : vSda)), volt),
         {468, y - 10}, 9.5, TextOpt().colour(c).mono().right());
  }

  // The supply and the pull-ups.
  const QColor red = QColor::fromRgba(0xFFD84315);
  p_.setPen(stroke(red, 1.6));
  p_.drawLine(QPointF(140, 22), QPointF(230, 22));
  text(ru ? "3,3 V" : "3.3 V", {236, 22}, 9.5, TextOpt().colour(red));
  const double r = i2c->pullOhms();
  // The left resistor belongs to SCL and the right one to SDA, and x < 180 tells them apart. Their
  // lengths differ, 114 and 146 units, because each reaches down to its own wire.
  for (double x : {158.0, 208.0}) {
    const double y = x < 180 ? kSclY : kSdaY;
    // A resistance of zero stands for no pull-up: a faded stub and a cross replace the resistor,
    // and nothing reaches the wire.
    if (r > 0) {
      resistorV({x, 22}, qcolor(sc_.onSurface), y - 22);
      p_.setPen(Qt::NoPen);
      p_.setBrush(x < 180 ? cScl : cSda);
      p_.drawEllipse(QPointF(x, y), 3, 3);
    } else {
      p_.setPen(stroke(alpha(muted, 0.4), 1.2));
      p_.drawLine(QPointF(x, 22), QPointF(x, 40));
      text(QStringLiteral("×"), {x, 50}, 14, TextOpt().centred().colour(err).weight(QFont::Bold));
    }
  }

  // The bus capacitance on SDA.
  const QColor ink = qcolor(sc_.onSurface);
  p_.setPen(Qt::NoPen);
  p_.setBrush(cSda);
  p_.drawEllipse(QPointF(262, kSdaY), 3, 3);
  p_.setPen(stroke(ink, 1.4));
  p_.drawLine(QPointF(262, kSdaY), QPointF(262, 190));
  p_.drawLine(QPointF(253, 190), QPointF(271, 190));
  p_.drawLine(QPointF(253, 195), QPointF(271, 195));
  p_.drawLine(QPointF(262, 195), QPointF(262, 208));
  ground({262, 208}, ink);
  text("C " + q(si(ru ? "Ф" : "F", ru, i2c->c())), {276, 193}, 10, TextOpt().weight(QFont::Bold));
  // The rise time is optional, and without a value the label shows ∞.
  const auto rise = i2c->riseS();
  text(q(t.i2Rise() + ": " + (rise ? si(ru ? "с" : "s", ru, *rise) : std::string("∞"))), {276, 208}, 9,
       TextOpt().colour(muted));

  // The slaves.
  const struct {
    // x is the centre of a 70-unit box, so the boxes span 295 to 365 and 373 to 443 and leave 8
    // units between them.
    double x;
    QString name, addr;
  } slaves[] = {{330, q(t.i2Sensor()), "0x48"}, {408, "EEPROM", "0x50"}};
  for (const auto &s : slaves) {
    box(QRectF(s.x - 35, 34, 70, 44), surface, acc);
    // A name keeps a margin inside its box: a longer one ("Temp sensor") is set smaller.
    const double nameW = QFontMetricsF(font(9.5, false, QFont::Bold)).horizontalAdvance(s.name);
    // The size shrinks in proportion to the excess over 60 units. A name measured at 75 is asked
    // for at 9.5 * 60 / 75 = 7.6, which font() then makes a whole pixel size.
    text(s.name, {s.x, 49}, nameW > 60 ? 9.5 * 60 / nameW : 9.5, TextOpt().centred().weight(QFont::Bold));
    text(s.addr, {s.x, 64}, 9.5, TextOpt().centred().colour(muted).mono());
    p_.setPen(stroke(cScl, 1.4));
    p_.drawLine(QPointF(s.x - 14, 78), QPointF(s.x - 14, kSclY));
    p_.setPen(stroke(cSda, 1.4));
    // The SDA stub crosses the SCL wire on its way down. The dots below mark where each stub
    // really joins, so without them the crossing would read as a connection.
    p_.drawLine(QPointF(s.x + 14, 78), QPointF(s.x + 14, kSdaY));
    p_.setPen(Qt::NoPen);
    p_.setBrush(cScl);
    p_.drawEllipse(QPointF(s.x - 14, kSclY), 2.5, 2.5);
    p_.setBrush(cSda);
    p_.drawEllipse(QPointF(s.x + 14, kSdaY), 2.5, 2.5);
  }
  // Beside the sensor's SCL stub rather than across both stubs.
  text(q(num(1, ru, i2c->i2cCfg->tempC) + " °C"), {312, 92}, 9, TextOpt().right().colour(muted));
  // The pull-up label after the slaves, so that a long one stays readable over the sensor.
  if (r > 0)
    text("R " + q(si(ru ? "Ом" : "Ω", ru, r, 2)), {222, 60}, 10, TextOpt().weight(QFont::Bold));
  else
    text(q(t.i2Pullup() + ": " + t.i2None()), {222, 60}, 10, TextOpt().colour(err).weight(QFont::Bold));
  // Right-aligned under SDA, clear of the bus capacitance label.
  if (i2c->slaves.pullsSda)
    text(q(t.i2SlaveHolds()), {468, 186}, 9.5, TextOpt().right().colour(err).weight(QFont::Bold));

  // Tags come after the wires and symbols, so their filled boxes cover what lies beneath and the
  // channel name stays readable.
  for (const ProbeTag &tag : probeTags(probes_))
    this->tag(tag.channel == 0 ? "CH1" : "CH2", tag.at, QColor::fromRgba(tag.channel == 0 ? kCh1Tag : kCh2Tag));

  text(q(t.i2Model()), {12, 222}, 8.5, TextOpt().colour(muted).maxWidth(456));
  p_.restore();
}

// ---------------- OLED ----------------

void OledPainter::paint(QPainter &p, double w, double h) const {
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromRgba(0xFF1B3A5C));
  p.drawRoundedRect(QRectF(0, 0, w, h), 10, 10);
  // The same glass geometry as in oledPixelRect. The height is half the width because 64 rows of
  // square cells stand against 128 columns.
  const double gw = 0.9 * w, gx = (w - gw) / 2, gy = 0.1 * h, gh = gw / 2;
  p.setBrush(QColor::fromRgba(0xFF111418));
  p.drawRect(QRectF(gx - 4, gy - 4, gw + 8, gh + 8));
  p.setBrush(QColor::fromRgba(0xFF05070A));
  p.drawRect(QRectF(gx, gy, gw, gh));
  p.setBrush(QColor::fromRgba(0xFFC9A646));
  // Seven contacts 12 units apart run from w/2 - 36 to w/2 + 36, which centres the row.
  for (int i = 0; i < 7; ++i) p.drawEllipse(QPointF(w / 2 - 36 + 12 * i, h - 10), 3.5, 3.5);
  // There are three cases: a visible display shows its pixels, a dark one shows the reason as
  // text, and a null oled_ leaves the glass blank.
  if (oled_ && oled_->visible()) {
    p.setBrush(oledPixelColor(oled_->brightness()));
    // Only lit pixels are drawn, since the glass fill already stands for the unlit ones. One brush
    // serves them all because brightness belongs to the whole display.
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 128; ++x)
        if (oled_->glassPixel(x, y)) p.drawRect(oledPixelRect(w, h, x, y));
  } else if (oled_) {
    p.setFont(font(12, true));
    p.setPen(QColor::fromRgba(0xFF5C6B78));
    p.drawText(QRectF(gx, gy, gw, gh), Qt::AlignCenter, oledMessage(*oled_, lang_));
  }
  p.restore();
}

// ---------------- ADC ----------------

AdcPainter::AdcPainter(QPainter &p, const sandbox::Board &board, Lang lang, const theme::ColorScheme &scheme, bool dark)
    : Draw(p, qcolor(scheme.onSurface)), board_(board), lang_(lang), sc_(scheme), dark_(dark) {}

void AdcPainter::paint(double width) {
  const SandboxLab3L10n t(lang_);
  const bool ru = lang_ == Lang::ru;
  // The configuration must be present, as it is read without a check. The ADC peripheral may be
  // null: the circuit is still drawn, without the timing line and with the no-data text in the
  // plot.
  const sandbox::AdcCfg &cfg = *board_.adcCfg;
  const auto *adc = dynamic_cast<const sandbox::AdcPeriph *>(board_.periph(sandbox::Periph::adc));
  p_.save();
  p_.setRenderHint(QPainter::Antialiasing);
  p_.scale(width / kDesignWidth, width / kDesignWidth);
  const kit::PictureTextScale textScale(width / kDesignWidth);
  const QColor acc = accent(sandbox::Stand::adc, dark_);
  const QColor muted = qcolor(sc_.onSurfaceVariant), ink = qcolor(sc_.onSurface), surface = qcolor(sc_.surface);
  const char *volt = ru ? "В" : "V";
  const char *ohm = ru ? "Ом" : "Ω";
  const char *sec = ru ? "с" : "s";

  // The source, the noise, Rs and the wires.
  p_.setPen(stroke(ink, 1.4));
  p_.setBrush(Qt::NoBrush);
  p_.drawEllipse(QPointF(36, 44), 16, 16);
  const QString glyph = cfg.source == sandbox::AdcSrc::dc ? "=" : cfg.source == sandbox::AdcSrc::sine ? "∿" : "⊓";
  text(glyph, {36, 44}, 14, TextOpt().centred().weight(QFont::Bold));
  text(q(num(2, ru, cfg.vin)) + " " + volt, {36, 70}, 9.5, TextOpt().centred().mono());
  p_.setPen(stroke(ink, 1.4));
  p_.drawLine(QPointF(52, 44), QPointF(80, 44));
  // Two lines that keep apart when a small picture raises their size; the box grows round them.
  const double h1 = kit::pictureTextSize(9) * 1.2, h2 = kit::pictureTextSize(8.5) * 1.2;
  // The pair is spread around y = 44, the height of the wire. With text sizes of 9 and 8.5 the
  // lines are 10.8 and 10.2 high, giving y1 = 38.9 and y2 = 51. With both raised to 14 they are
  // 16.8 high, giving 35.6 and 52.4, and the box below grows from 30..58 to 26.2..61.8.
  const double y1 = std::min(40.0, 44 - (h1 + h2) / 2 + h1 / 2), y2 = std::max(51.0, y1 + (h1 + h2) / 2);
  box(QRectF(QPointF(80, std::min(30.0, y1 - h1 / 2 - 1)), QPointF(150, std::max(58.0, y2 + h2 / 2 + 1))), surface, muted);
  text("+ " + q(t.adNoiseBox()), {115, y1}, 9, TextOpt().centred());
  text("σ " + q(si(volt, ru, cfg.noiseV())), {115, y2}, 8.5, TextOpt().centred().colour(muted).mono());
  p_.setPen(stroke(ink, 1.4));
  p_.setBrush(Qt::NoBrush);
  p_.drawLine(QPointF(150, 44), QPointF(168, 44));
  p_.drawRect(QRectF(QPointF(168, 39), QPointF(200, 49)));
  text("Rs " + q(si(ohm, ru, cfg.rsOhm(), 2)), {184, 30}, 9.5, TextOpt().centred().weight(QFont::Bold));
  p_.setPen(stroke(ink, 1.4));
  p_.drawLine(QPointF(200, 44), QPointF(250, 44));
  text("PA0", {222, 56}, 9, TextOpt().centred().colour(muted).mono());

  // The input chain.
  box(QRectF(QPointF(236, 8), QPointF(470, 92)), alpha(surface, 0.5), alpha(muted, 0.5));
  p_.setPen(stroke(ink, 1.4));
  p_.setBrush(Qt::NoBrush);
  p_.drawRect(QRectF(QPointF(250, 40), QPointF(276, 48)));
  text("RADC 1k", {263, 32}, 8.5, TextOpt().centred().colour(muted));
  p_.drawLine(QPointF(276, 44), QPointF(290, 44));
  p_.setPen(stroke(acc, 1.6));
  // The slanted line is the sampling switch, drawn open: its tip ends above the wire, which
  // resumes at x = 308.
  p_.drawLine(QPointF(290, 44), QPointF(306, 36));
  p_.setPen(stroke(ink, 1.4));
  p_.drawLine(QPointF(308, 44), QPointF(392, 44));
  p_.drawLine(QPointF(330, 44), QPointF(330, 54));
  p_.drawLine(QPointF(321, 54), QPointF(339, 54));
  p_.drawLine(QPointF(321, 59), QPointF(339, 59));
  p_.drawLine(QPointF(330, 59), QPointF(330, 68));
  ground({330, 68}, ink);
  // Kept clear of the ADC's box when a small picture raises its size.
  const double cadcW = QFontMetricsF(font(8.5)).horizontalAdvance(QStringLiteral("CADC 8p"));
  // The label starts at 344 if it fits and otherwise slides left to end at 388, 4 units before the
  // ADC's box. It never starts left of 341, which keeps it off the capacitor plates that end at
  // 339. A width of 45 puts it at 343.
  text("CADC 8p", {std::max(341.0, std::min(344.0, 388 - cadcW)), 60}, 8.5, TextOpt().colour(muted));
  box(QRectF(QPointF(392, 24), QPointF(462, 64)), surface, acc);
  text("ADC1", {427, 38}, 10, TextOpt().centred().weight(QFont::Bold));
  text("12 bit", {427, 53}, 8.5, TextOpt().centred().colour(muted));
  // The time constant uses the same 1 kΩ and 8 pF that the schematic labels. With Rs = 10 kΩ it is
  // 11000 * 8e-12 = 88 ns, to be compared with the sampling time next to it.
  if (adc)
    text(q("tS " + si(sec, ru, adc->sampleS(0)) + " · τ " + si(sec, ru, (cfg.rsOhm() + 1000) * 8e-12)), {250, 82}, 9,
         TextOpt().colour(muted).mono());

  // The samples.
  const QRectF plot(QPointF(40, 112), QPointF(470, 286));
  p_.setPen(QPen(alpha(muted, 0.5), 1));
  p_.setBrush(QColor::fromRgba(dark_ ? 0xFF0E1215 : 0xFFF5F7F8));
  p_.drawRect(plot);
  text(q(t.adRaw()), {44, 104}, 9.5, TextOpt().weight(QFont::Bold));
  const std::vector<sandbox::AdcConv> conv = adc ? adc->last(256, 0) : std::vector<sandbox::AdcConv>{};
  // Two points are the least that make a line, and trace() divides by the count minus one. A
  // missing ADC ends here too, through its empty list.
  if (conv.size() < 2) {
    text(q(t.adNoData()), plot.center(), 10, TextOpt().centred().colour(muted));
    p_.restore();
    return;
  }
  std::vector<double> raw, clean, all;
  for (const auto &c : conv) {
    raw.push_back(c.code);
    // The voltage kept with each conversion is turned into a code, so both traces share one
    // vertical scale.
    clean.push_back(sandbox::adcCode(c.volts));
  }
  all = raw;
  // The range is taken over both traces together, so neither is scaled without regard to the
  // other.
  all.insert(all.end(), clean.begin(), clean.end());
  const auto [lo, hi] = sandbox::samplePlotRange(all);
  // Labels use the same mapping as the traces: lo lies on the bottom edge at 286 and hi on the top
  // at 112. With a range of 2000 to 2100, code 2050 lands at y = 199. The mapping needs hi to
  // differ from lo.
  for (double v : {lo, (lo + hi) / 2, hi})
    text(QString::number(std::lround(v)), {36, 286 - 174 * (v - lo) / (hi - lo)}, 8.5,
         TextOpt().colour(muted).mono().right());
  // The traces' opacity is mixed into the colour over the plot's fill: a translucent
  // antialiased stroke costs the raster engine an order of magnitude more.
  const QColor fill = QColor::fromRgba(dark_ ? 0xFF0E1215 : 0xFFF5F7F8);
  // And as thin segments: a wide stroke of a 256-point zigzag costs ten times more.
  std::vector<QLineF> segs;
  // Reuses segs between calls, so the second trace needs no new allocation. Points spread evenly
  // over the 430-unit width by index, not by time.
  auto trace = [&](const std::vector<double> &codes, QColor c, double w) {
    segs.clear();
    const double n = double(codes.size() - 1);
    QPointF last;
    for (size_t i = 0; i < codes.size(); ++i) {
      const QPointF pt(40 + 430 * double(i) / n, 286 - 174 * (codes[i] - lo) / (hi - lo));
      // The first point has no predecessor, so 256 codes give 255 segments.
      if (i) segs.emplace_back(last, pt);
      last = pt;
    }
    // Width 0 is Qt's hairline, one device pixel whatever the painter's scale. Both calls below,
    // at 1.1 and 1.2, fall under the 1.5 limit and get it. A wider pen would keep its width in
    // device pixels because it is cosmetic.
    QPen pen = stroke(c, w < 1.5 ? 0 : w);
    pen.setCosmetic(true);
    p_.setPen(pen);
    p_.setBrush(Qt::NoBrush);
    p_.drawLines(segs.data(), int(segs.size()));
  };
  trace(raw, blend(fill, acc, 0.85), 1.1);
  // Drawn second, so the noise-free trace stays visible over the raw one.
  trace(clean, blend(fill, ink, 0.7), 1.2);
  text("— " + q(t.adTruth()), {466, 121}, 9, TextOpt().colour(alpha(ink, 0.8)).right());
  p_.restore();
}

// ---------------- panel plot and histogram ----------------

void PlotPainter::paint(QPainter &p, double w, double h) const {
  const SandboxLab3L10n t(lang_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double right = w - 4, bottom = h - 4;
  const QRectF area(QPointF(34, 4), QPointF(right, bottom));
  p.setPen(QPen(qcolor(sc_.outline), 1));
  p.setBrush(QColor::fromRgba(dark_ ? 0xFF0E1215 : 0xFFF5F7F8));
  p.drawRect(area);
  // Only the newest 300 rows are drawn. The row spacing below divides by n - 1, so fewer than two
  // rows show the no-data text instead.
  const size_t n = std::min<size_t>(rows_.size(), 300);
  if (n < 2) {
    p.setFont(font(11));
    p.setPen(qcolor(sc_.onSurfaceVariant));
    p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, QString::fromStdString(t.adNoData()));
    p.restore();
    return;
  }
  const std::vector<std::vector<double>> drawn(rows_.end() - long(n), rows_.end());
  // The range covers just the rows drawn, so an old extreme stops stretching the scale once it
  // leaves the last 300.
  const auto [lo, hi] = sandbox::plotRange(drawn);
  p.setFont(font(8.5, true));
  p.setPen(qcolor(sc_.onSurfaceVariant));
  // Each label's 16-unit box is centred on an edge of the frame and ends at x = 31, 3 units before
  // it.
  p.drawText(QRectF(0, bottom - 8, 31, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(std::lround(lo)));
  p.drawText(QRectF(0, 4 - 8, 31, 16), Qt::AlignRight | Qt::AlignVCenter, QString::number(std::lround(hi)));
  size_t cols = 0;
  for (const auto &r : drawn) cols = std::max(cols, r.size());
  // Rows may differ in length, so the widest one sets the number of columns, and at most three are
  // drawn.
  for (size_t c = 0; c < cols && c < 3; ++c) {
    // A row too short for the column starts a new run.
    std::vector<QPolygonF> runs;
    bool open = false;
    for (size_t k = 0; k < n; ++k) {
      // A value that is not finite breaks the line in the same way. The values 5, NaN, 7, 8 give
      // the runs {5} and {7, 8}, with no line drawn across the gap.
      if (drawn[k].size() <= c || !std::isfinite(drawn[k][c])) {
        open = false;
        continue;
      }
      // The x position comes from the row index k, not from the place in the run, so columns with
      // gaps stay aligned with the others.
      const QPointF pt(34 + (right - 34) * double(k) / double(n - 1),
                       bottom - (bottom - 4) * (drawn[k][c] - lo) / (hi - lo));
      if (!open) runs.emplace_back();
      runs.back() << pt;
      open = true;
    }
    // The first column is thinner, so the later ones stand out where they overlap it.
    QPen pen(QColor::fromRgba(colColor(int(c), dark_)), c == 0 ? 1.0 : 1.6);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    kit::strokeRuns(p, runs);
  }
  p.restore();
}

// Draws the raw codes as filled bars and the second column, when it has data, as an outline over
// them. Both use the same bins and the same vertical scale, so their heights compare directly.
void HistPainter::paint(QPainter &p, double w, double h) const {
  const SandboxLab3L10n t(lang_);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  const double right = w - 4, bottom = h - 14;
  p.setPen(QPen(qcolor(sc_.outline), 1));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRectF(QPointF(34, 4), QPointF(right, bottom)));
  const auto bins = sandbox::histBins(raw_, col2_);
  // Without bins, or with a top of zero, just the empty frame is left. This also guards the
  // division by top below.
  if (!bins || bins->top <= 0) {
    p.restore();
    return;
  }
  const double b = (right - 34) / bins->bins;
  const double scale = (bottom - 4) / bins->top;
  p.setPen(Qt::NoPen);
  p.setBrush(alpha(accent_, 0.55));
  for (int i = 0; i < bins->bins; ++i) {
    const double hgt = bins->raw[size_t(i)] * scale;
    // Bars leave a gap of half a unit but stay at least one unit wide. A bin 6 wide gives a bar of
    // 5.5, while a bin 1 wide gives a full 1, so many narrow bins do not fade away.
    p.drawRect(QRectF(34 + i * b, bottom - hgt, std::max(b - 0.5, 1.0), hgt));
  }
  if (!bins->col2.empty()) {
    // The outline starts on the baseline, gets two points per bin for a flat top, and returns to
    // the baseline at the right edge. Neighbouring bins of different height are joined by a
    // vertical step.
    QPainterPath path(QPointF(34, bottom));
    for (int i = 0; i < bins->bins; ++i) {
      const double y = bottom - bins->col2[size_t(i)] * scale;
      path.lineTo(34 + i * b, y);
      path.lineTo(34 + (i + 1) * b, y);
    }
    path.lineTo(right, bottom);
    QPen pen(col2Colour_, 1.6);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
  }
  p.setFont(font(8.5, true));
  p.setPen(qcolor(sc_.onSurfaceVariant));
  // Centred under each end of the frame, kept inside the picture.
  auto under = [&](double x, double v) {
    const QString text = QString::number(std::lround(v));
    const double tw = QFontMetricsF(p.font()).horizontalAdvance(text) + 2;
    // The inner max keeps the upper bound from dropping below 0 when the text is wider than the
    // picture, since std::clamp needs ordered bounds. The right label usually needs the clamp:
    // centred at w - 4 and 30 wide, it would end at w + 11, so it moves left to end at w.
    const double left = std::clamp(x - tw / 2, 0.0, std::max(0.0, w - tw));
    p.drawText(QRectF(left, bottom + 2, tw, 12), Qt::AlignHCenter | Qt::AlignTop, text);
  };
  under(34, bins->lo);
  under(right, bins->hi);
  // The legend, ending 4 units left of the right edge.
  const QFont f = font(9.5);
  const QFontMetricsF fm(f);
  // The two trailing spaces count in the measured advance and separate this entry from the second
  // one.
  const QString rawText = "■ " + q(t.adHistRaw()) + "  ";
  const QString colText = bins->col2.empty() ? QString() : "▭ " + q(t.adCol(2));
  // Both entries are measured together so that the pair ends at the right margin. Without a second
  // column colText is empty and the raw entry moves right by itself.
  double x = right - 4 - fm.horizontalAdvance(rawText + colText);
  p.setFont(f);
  p.setPen(accent_);
  p.drawText(QRectF(x, 7 - 8, fm.horizontalAdvance(rawText) + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, rawText);
  if (!colText.isEmpty()) {
    // The two entries have different colours and so need separate calls; the second starts where
    // the first one's advance ends.
    x += fm.horizontalAdvance(rawText);
    p.setPen(col2Colour_);
    p.drawText(QRectF(x, 7 - 8, fm.horizontalAdvance(colText) + 2, 16), Qt::AlignLeft | Qt::AlignVCenter, colText);
  }
  p.restore();
}

}  // namespace sandbox_lab3
