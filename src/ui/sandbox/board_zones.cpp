/*
 * Turns the state of the simulated board into short texts, lamp states and marks, and paints them
 * as the parts wired to the drawn board. The free functions decide from their arguments alone; the
 * BoardPainter methods call them and do the drawing. Each zone paints back to front, wires first,
 * then boxes, then labels, so the order of calls decides what covers what. Coordinates are fixed
 * points of the picture, while text heights are measured, because text grows in a small picture
 * and its neighbours must then move. Where a zone looks up a peripheral and finds none, the parts
 * are still drawn, with resting values.
 */
#include "ui/sandbox/board_zones.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "base/numtext.h"
#include "board/periph_hc05.h"
#include "board/periph_terminal.h"
#include "board/scope.h"
#include "ui/sandbox/board_painter.h"
#include "ui/theme/style.h"

namespace ui::sb {

using sandbox::Periph;

namespace {

constexpr QRgb kRed = 0xFFE53935;

}  // namespace

// ---- Decisions ----

BusFlash canBusFlash(const std::vector<sandbox::CanLogEntry> &log, int64_t now) {
  // back() needs at least one entry, so an empty log is answered first.
  if (log.empty()) return BusFlash::idle;
  const auto &last = log.back();
  // The log runs oldest to newest, so only its last frame counts. The window is half open: a frame
  // 215,999 ticks old still colours the bus, one 216,000 ticks old does not.
  if (now - last.time >= kBusFlashTicks) return BusFlash::idle;
  return last.ok ? BusFlash::ok : BusFlash::failed;
}

CanModeLine canModeLine(const sandbox::CanPeriph &can, const SandboxL10n &t) {
  std::string mode;
  // The order of the tests is the priority: bus-off hides the mode bits, and bit 0 of mcr wins
  // over bit 1, so an mcr of 3 reads as init.
  if (can.busOff) mode = t.sbBusOff();
  else if (can.mcr & 1) mode = t.sbCanModeInit();
  else if (can.mcr & 2) mode = t.sbCanModeSleep();
  else mode = t.sbCanModeNormal();
  return {"CAN1: " + mode, can.busOff};
}

std::string canRateText(double bitrate) { return base::fixed(bitrate / 1000, 1) + " kbit/s"; }

std::string canCountersText(int tec, int rec) { return "TEC " + std::to_string(tec) + " · REC " + std::to_string(rec); }

bool btLedLit(bool connected, int64_t time) {
  // Floor division and modulo, unlike / and %, keep the phase in range for a negative time too.
  const int64_t ms = base::floorDiv(time, sandbox::kTicksPerMs);
  if (connected) {
    const int64_t m = base::floorMod(ms, 2000);
    // Connected, 2050 ms gives phase 50 and 2250 ms gives 250, both lit; 2150 ms falls in the gap
    // between the flashes and is dark. Unconnected, 300 ms gives phase 50 of 250, lit, and 400 ms
    // gives 150, dark.
    return m < 100 || (m >= 200 && m < 300);
  }
  return base::floorMod(ms, 250) < 125;
}

std::string genLineText(const sandbox::GenChannel &ch, int channel) {
  // Indexed by the numeric value of ch.wave, so the names must stay in the order of that enum, and
  // a new wave needs a name here.
  static constexpr std::string_view kWaves[] = {"Sine", "Square", "Ramp", "Pulse", "Noise"};
  // The channel counts from 0: it is shown one higher as CH, but unchanged as the PB pin number.
  std::string s = "CH" + std::to_string(channel + 1) + " → PB" + std::to_string(channel) + "  " +
                  std::string(kWaves[static_cast<int>(ch.wave)]) + " " + sandbox::formatSi("Hz", ch.freq);
  if (ch.mode == sandbox::GenMode::burst) s += " · Burst ×" + std::to_string(ch.burstCycles);
  return s;
}

// drawShiftZone looks for the " · " between the two counts to break the line there; change the
// separator in both places.
std::string shiftCountsText(const sandbox::Shift595Chain &chain, const SandboxL10n &t) {
  return t.sbShifted() + ": " + std::to_string(chain.bitsSinceLatch) + " · " + t.sbLatches() + ": " +
         std::to_string(chain.latches);
}

std::vector<ProbeMark> probeMarks(const std::vector<int> &probes) {
  std::vector<ProbeMark> marks;
  std::optional<QPointF> firstPin;
  // The position in the list is the channel, so an entry that is skipped does not move the next
  // one up: {-1, 17} yields a single mark, for CH2.
  for (int ch = 0; ch < 2 && ch < int(probes.size()); ++ch) {
    const int e = probes[size_t(ch)];
    if (e < 0 || e > 47) continue;
    // The quotient by 16 picks the port letter and the remainder the pin: 17 becomes "B1" and 47
    // becomes "C15".
    const std::string label = std::string(1, char('A' + e / 16)) + std::to_string(e % 16);
    const auto pin = headerPin(label);
    // Not every port pin need have a place on the headers; one without is left unmarked.
    if (!pin) continue;
    // The tag goes away from the board: 32 above a pin of the top row, 32 below one of the bottom
    // row.
    QPointF tag(pin->pos.x(), pin->pos.y() + (pin->top ? -32 : 32));
    // With both channels on one pin the two tags would coincide, so the second moves 22 to the
    // right. firstPin is set only when CH1 got a mark, so CH2 alone stays straight over its pin.
    if (ch == 1 && firstPin && *firstPin == pin->pos) tag.rx() += 22;
    if (ch == 0) firstPin = pin->pos;
    marks.push_back({ch, pin->pos, pin->top, tag});
  }
  return marks;
}

// ---- Drawing ----

void BoardPainter::drawShiftZone(QPainter &p) const {
  struct Wire {
    double x;
    const char *pin, *name;
  };
  const Wire wires[] = {{208, "A4", "STCP"}, {229, "A5", "SHCP"}, {271, "A7", "DS"}};
  for (const auto &w : wires) wirePath(p, {{w.x, kBottomRowY}, {w.x, 262}}, false, pinWire(w.pin));
  p.save();
  // The chips' black bodies get the display's edge on the dark theme's card, or they vanish.
  p.setPen(dark ? QPen(argb(0xFF4A4F57), 1) : QPen(Qt::NoPen));
  p.setBrush(argb(0xFF1E1F22));
  p.drawRoundedRect(QRectF(QPointF(190, 262), QPointF(290, 314)), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFF9AA1AB));
  p.drawEllipse(QPointF(196, 308), 2, 2);
  p.restore();
  // The pin names 21 apart give way to one another in a small picture; the chip's two
  // lines move down under them.
  const double nameH = lineHeight(p, 5.5);
  for (const auto &w : wires) label(p, w.name, {w.x, 262 + nameH / 2 + 1}, 5.5, {.center = true, .color = white(0.7), .optional = 2});
  // Positions here are the larger of the normal place and the lowest edge of the text above plus
  // half a line. With pin names 8 high and a title 12 high that is 277, so the title stays at 287;
  // with 14 and 24 it is 289 and the title moves down.
  const double titleY = std::max(287.0, 262 + nameH + 1 + lineHeight(p, 9) / 2);
  label(p, "74HC595 ×2", {240, titleY}, 9, {.center = true, .color = QColor(Qt::white), .weight = QFont::Bold});
  label(p, "Q7' → DS", {240, std::max(301.0, titleY + (lineHeight(p, 9) + lineHeight(p, 7)) / 2)}, 7,
        {.center = true, .color = white(0.6), .optional = 1});
  if (board.chain) {
    // On two lines where one would reach under the card's zoom control.
    std::string counts = shiftCountsText(*board.chain, l10n);
    const std::string sep = " · ";
    if (const size_t at = counts.find(sep); at != std::string::npos && textWidth(p, counts, 7.5) > 120)
      counts.replace(at, sep.size(), "\n");
    const double h = lineHeight(p, 7.5) * (counts.find('\n') == std::string::npos ? 1 : 2);
    // The text is placed by its middle, so half its height is added to 315 to keep its top clear
    // of the chip, which ends at 314. A height up to 16 leaves it at 323.
    label(p, counts, {298, std::max(323.0, 315 + h / 2)}, 7.5, {.right = true, .color = muted()});
  }

  // Thick connector to the display.
  p.save();
  p.setPen(QPen(idleWire(), 4, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(290, 288), QPointF(304, 288));
  p.setPen(QPen(dark ? argb(0xFF3A3A3A) : QColor(Qt::black), 1));
  p.setBrush(argb(0xFF151515));
  p.drawRoundedRect(QRectF(QPointF(304, 250), QPointF(470, 336)), 6, 6);
  p.restore();
  // Digits in a pair are 36 apart, but the second and third are 46 apart, which leaves room for
  // the colon at x 389.
  const double lefts[4] = {316, 352, 398, 434};
  for (int d = 0; d < 4; ++d) {
    // Each digit owns eight consecutive duty entries starting at 10: digit 0 reads 10 to 17 and
    // digit 3 reads 34 to 41. Entry 42, right after them, drives both dots of the colon, so duty
    // must hold at least 43 entries.
    const size_t first = 10 + 8 * size_t(d);
    const double seg[8] = {duty[first],     duty[first + 1], duty[first + 2], duty[first + 3],
                           duty[first + 4], duty[first + 5], duty[first + 6], duty[first + 7]};
    sevenSeg(p, {lefts[d], 266}, false, seg);
    label(p, std::to_string(d + 1), {lefts[d] + 12, 323}, 7, {.center = true, .color = white(0.38), .optional = 1});
  }
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(mix(argb(0xFF3A1D19), argb(0xFFFF3B1F), duty[42]));
  p.drawEllipse(QPointF(389, 280), 2.6, 2.6);
  p.drawEllipse(QPointF(389, 300), 2.6, 2.6);
  p.restore();
  label(p, l10n.sbDigitsOn1(), {470, 344}, 8, {.right = true, .color = muted()});
}

void BoardPainter::drawUartZone(QPainter &p) const {
  // The cast gives null when there is no such device; the wire then rests and the baud text falls
  // back to 9600.
  auto *term = dynamic_cast<sandbox::TerminalDevice *>(board.periph(Periph::terminal));
  // The line level is sampled at the board's present time, so the wire is highlighted just while a
  // low level is on it.
  const bool rxLow = term && !term->wire.level(board.time);
  wirePath(p, {{145, kTopRowY}, {145, 88}}, false, pinWire("A9"));
  wirePath(p, {{166, kTopRowY}, {166, 88}}, rxLow);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFFB8BEC6));
  p.drawRect(QRectF(QPointF(262, 50), QPointF(280, 72)));
  p.setBrush(argb(0xFF7D848D));
  p.drawRect(QRectF(QPointF(268, 56), QPointF(280, 66)));
  p.setBrush(argb(dark ? 0xFF26323F : 0xFF37474F));
  p.drawRoundedRect(QRectF(QPointF(110, 34), QPointF(262, 88)), 4, 4);
  p.restore();
  // The adapter's name is cut to its kind where the box has no room for it whole.
  const std::string adapter = textWidth(p, l10n.sbAdapter(), 9, QFont::Bold) > 146 ? "USB-UART" : l10n.sbAdapter();
  label(p, adapter, {186, 47}, 9, {.center = true, .color = QColor(Qt::white), .weight = QFont::Bold});
  const std::string baud = term ? std::to_string(term->baud) : "9600";
  // Half of both line heights is the least distance between two centred lines that do not touch;
  // 61 is kept while that fits.
  label(p, "CH340 · " + baud + " 8N1", {186, std::max(61.0, 47 + (lineHeight(p, 9) + lineHeight(p, 7.5)) / 2)}, 7.5,
        {.center = true, .color = white(0.7)});
  // Each beside its own wire, so that grown in a small picture they keep apart.
  label(p, "RX", {143, 80}, 7, {.right = true, .color = white(0.7)});
  // RX is placed by its middle and this label by its top, so half a line is taken off to set both
  // at the same height.
  label(p, "TX", {168, 80 - lineHeight(p, 7) / 2}, 7, {.color = white(0.7)});
  label(p, "TX → RX", {139, 109}, 7.5, {.right = true, .color = muted()});
  label(p, l10n.sbToTerminal(), {284, 56}, 8, {.color = muted()});
}

void BoardPainter::drawBtZone(QPainter &p) const {
  auto *bt = dynamic_cast<sandbox::Hc05Device *>(board.periph(Periph::hc05));
  // Without a device both flags are false, so the module shows as waiting, with its default name
  // and the slow blink.
  const bool connected = bt && bt->connected;
  const bool txLow = bt && !bt->wire.level(board.time);
  wirePath(p, {{145, kBottomRowY}, {145, 268}}, connected);
  wirePath(p, {{166, kBottomRowY}, {166, 268}}, false, pinWire("A2"));
  wirePath(p, {{187, kBottomRowY}, {187, 268}}, txLow);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(argb(dark ? 0xFF0D3C78 : 0xFF1565C0));
  p.drawRoundedRect(QRectF(QPointF(120, 268), QPointF(310, 334)), 4, 4);
  // Antenna: a gold zig-zag of six teeth.
  QPainterPath ant(QPointF(250, 284));
  // Each pass draws one tooth 8 wide and ends on the base line where the next begins, so six teeth
  // run from x 250 to 298, inside the module's right edge at 310.
  for (int i = 0; i < 6; ++i) {
    const double x = 250 + 8.0 * i;
    ant.lineTo(x, 276);
    ant.lineTo(x + 4, 276);
    ant.lineTo(x + 4, 284);
    ant.lineTo(x + 8, 284);
  }
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(argb(0xFFD4AF37), 1.6, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
  p.drawPath(ant);
  p.restore();
  const char *names[] = {"STATE", "RXD", "TXD"};
  for (int i = 0; i < 3; ++i)
    label(p, names[i], {145 + 21.0 * i, 268 + lineHeight(p, 5.5) / 2 + 1}, 5.5, {.center = true, .color = white(0.7), .optional = 2});

  const std::string name = bt ? bt->name : "HC-05";
  const double nameY = std::max(286.0, 268 + lineHeight(p, 5.5) + 2);
  label(p, name, {130, nameY}, 10, {.color = QColor(Qt::white), .weight = QFont::Bold});
  // The name can have any length, so this text starts 8 past its measured width. Measure with the
  // same size and weight the name is drawn in, or the two will collide.
  label(p, "9600 · USART2", {130 + textWidth(p, name, 10, QFont::Bold) + 8, nameY + 2}, 7.5,
        {.color = white(0.6), .optional = 1});
  label(p, connected ? l10n.sbLinked() : l10n.sbWaiting(), {130, std::max(303.0, nameY + lineHeight(p, 10) + 1)}, 8,
        {.color = white(0.7)});

  const QPointF led(296, 322);
  const bool lit = btLedLit(connected, board.time);
  // The glow is painted before the lamp so that it stays beneath it.
  if (lit) glow(p, led, argb(0xFFFF2D1A), 9, 1);
  p.save();
  p.setPen(Qt::NoPen);
  p.setBrush(argb(lit ? 0xFFFF2D1A : 0xFF5A2320));
  p.drawEllipse(led, 3.5, 3.5);
  p.restore();
}

void BoardPainter::drawCanZone(QPainter &p) const {
  auto *can = dynamic_cast<sandbox::CanPeriph *>(board.periph(Periph::can));
  wirePath(p, {{187, kTopRowY}, {187, 92}}, false);
  wirePath(p, {{208, kTopRowY}, {208, 92}}, false, pinWire("A12"));
  // Stubs of the sensor node, under the bus lines.
  wirePath(p, {{360, 40}, {360, 62}}, false);
  // The two stubs end at 62 and 82, the heights of the CAN_H and CAN_L lines drawn below; move
  // them together.
  wirePath(p, {{406, 40}, {406, 82}}, false);

  // The idle colour stays when there is no controller or its last frame is too old to show.
  QColor bus = idleWire();
  if (can) {
    switch (canBusFlash(can->log, board.time)) {
      case BusFlash::ok: bus = argb(0xFFFFA000); break;
      case BusFlash::failed: bus = argb(kRed); break;
      case BusFlash::idle: break;
    }
  }
  p.save();
  p.setPen(QPen(bus, 2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(240, 62), QPointF(462, 62));
  p.drawLine(QPointF(240, 82), QPointF(462, 82));
  p.setPen(Qt::NoPen);
  p.setBrush(argb(0xFFD9C29A));
  // The terminator runs from 58 to 86 and so covers both bus lines.
  p.drawRoundedRect(QRectF(458, 58, 8, 28), 2, 2);
  p.setPen(dark ? QPen(argb(0xFF4A4F57), 1) : QPen(Qt::NoPen));
  p.setBrush(argb(0xFF1E1F22));
  p.drawRoundedRect(QRectF(QPointF(160, 54), QPointF(240, 92)), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(argb(dark ? 0xFF2E3B2E : 0xFF2E7D32));
  p.drawRoundedRect(QRectF(QPointF(318, 8), QPointF(448, 40)), 4, 4);
  p.restore();
  label(p, "TJA1050", {200, 67}, 9, {.center = true, .color = QColor(Qt::white), .weight = QFont::Bold});
  label(p, "RX", {185, 85}, 6.5, {.right = true, .color = white(0.7)});
  label(p, "TX", {210, 85 - lineHeight(p, 6.5) / 2}, 6.5, {.color = white(0.7)});
  // This label is placed by its top: taking its height from 61 keeps it above the line at 62
  // however tall the text grows.
  label(p, "CAN_H", {246, std::min(50.0, 61 - lineHeight(p, 6.5))}, 6.5, {.color = muted(), .optional = 1});
  label(p, "CAN_L", {246, 85}, 6.5, {.color = muted(), .optional = 1});
  label(p, "120 Ω", {462, std::max(95.0, 86 + lineHeight(p, 7) / 2 + 1)}, 7, {.center = true, .color = muted()});
  // The node's two lines fit its box: in a small picture they keep what matters most.
  constexpr double nodeW = 126;
  std::string node = l10n.sbSensorNode() + " · ID 0x120";
  if (textWidth(p, node, 8, QFont::Bold) > nodeW) node = l10n.sbSensorNode();
  // The temperature follows from the board time alone, so the node shows a reading even without a
  // controller.
  const std::string temp = base::fixedReadout(sandbox::CanPeriph::tempAt(board.time), 1) + " °C";
  std::string reading = temp + " · 100 ms";
  if (textWidth(p, reading, 7.5) > nodeW) reading = temp;
  // Centres the pair of lines on 24, the middle of the box from 8 to 40. With heights 16 and 15
  // the first line is centred at 16.5 and the second at 32, filling 8.5 to 39.5; smaller text
  // stays at 18 and 31.
  const double nodeY = std::min(18.0, 24 - (lineHeight(p, 8) + lineHeight(p, 7.5)) / 2 + lineHeight(p, 8) / 2);
  label(p, node, {383, nodeY}, 8, {.center = true, .color = QColor(Qt::white), .weight = QFont::Bold});
  label(p, reading, {383, std::max(31.0, nodeY + (lineHeight(p, 8) + lineHeight(p, 7.5)) / 2)}, 7.5,
        {.center = true, .color = white(0.7)});
  if (can) {
    const CanModeLine mode = canModeLine(*can, l10n);
    // The three status lines share one step, so they spread evenly: at 34, 48 and 62 normally, at
    // 34, 55 and 76 when a line is 20 high.
    const double step = std::max(14.0, lineHeight(p, 9) + 1);
    label(p, mode.text, {40, 34}, 9,
          {.color = mode.red ? argb(kRed) : theme::qcolor(scheme.onSurface), .weight = QFont::Bold});
    label(p, canRateText(can->bitrate()), {40, 34 + step}, 9, {.color = can->rateOk() ? muted() : argb(kRed)});
    label(p, canCountersText(can->tec, can->rec), {40, 34 + 2 * step}, 9, {.color = muted()});
  }
}

void BoardPainter::drawGenZone(QPainter &p) const {
  const auto &chs = board.gen.channels;
  // The wires end at pins PB0 and PB1, the same pins genLineText names for channels 0 and 1.
  wirePath(p, {{292, kBottomRowY}, {292, 272}}, chs[0].on);
  wirePath(p, {{313, kBottomRowY}, {313, 272}}, chs[1].on);
  p.save();
  p.setPen(QPen(QColor(0, 0, 0, 115), 1));
  p.setBrush(argb(dark ? 0xFF2B2F36 : 0xFF3C424C));
  p.drawRoundedRect(QRectF(QPointF(236, 272), QPointF(470, 346)), 5, 5);
  p.restore();
  label(p, l10n.sbGenerator(), {244, 277}, 9, {.color = QColor(Qt::white), .weight = QFont::Bold});
  const QRgb dots[2] = {0xFFFFC107, 0xFF42A5F5};
  for (int c = 0; c < 2; ++c) {
    const auto &ch = chs[size_t(c)];
    const QPointF dot(250, 304 + 22.0 * c);
    if (ch.on) glow(p, dot, argb(dots[c]), 8, 1);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(argb(ch.on ? dots[c] : 0xFF555B66));
    p.drawEllipse(dot, 4, 4);
    p.restore();
    label(p, genLineText(ch, c), {260, dot.y() - lineHeight(p, 8) / 2}, 8,
          {.color = ch.on ? QColor(Qt::white) : white(0.54), .weight = ch.on ? QFont::DemiBold : QFont::Normal});
  }
}

void BoardPainter::drawProbes(QPainter &p) const {
  // Indexed by ProbeMark::channel, which probeMarks keeps to 0 or 1.
  const QRgb colors[2] = {0xFFF5D90A, 0xFF22D3EE};
  for (const auto &m : probeMarks(probes)) {
    const QColor c = argb(colors[m.channel]);
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(c, 2.4));
    p.drawEllipse(m.pin, 7.5, 7.5);
    // Lead from the ring's edge towards the tag.
    const QPointF d = m.tag - m.pin;
    // Never zero, as probeMarks sets each tag 32 above or below its pin; the division below relies
    // on that.
    const double len = std::hypot(d.x(), d.y());
    // Scaling the offset to length 7.5 puts the start on the ring itself: for a tag straight
    // above, 7.5 over the pin.
    const QPointF from = m.pin + d * (7.5 / len);
    // Stops 6 short of the tag's centre, which is the near edge of a tag of the least height, 12.
    const QPointF to(m.tag.x(), m.tag.y() + (m.top ? 6 : -6));
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(from, to);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The tag holds its text, grown with it in a small picture.
    const double tw = std::max(26.0, textWidth(p, "CH1", 7, QFont::ExtraBold) + 6);
    const double th = std::max(12.0, lineHeight(p, 7) + 1);
    p.drawRoundedRect(QRectF(m.tag.x() - tw / 2, m.tag.y() - th / 2, tw, th), 3, 3);
    p.restore();
    label(p, m.channel == 0 ? "CH1" : "CH2", m.tag, 7, {.center = true, .color = QColor(Qt::black), .weight = QFont::ExtraBold});
  }
}

}  // namespace ui::sb
