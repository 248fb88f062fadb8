#pragma once
// The picture of the simulated BluePill in a 480 × 360 logical frame: the board, its two
// headers coloured by pin configuration, the PC13 LED, the port and peripheral clocks,
// and per stand the parts wired to it. Every paint reads the board afresh.
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "l10n/l10n.h"
#include "sandbox/texts/sandbox_texts.h"
#include "ui/theme/theme.h"

class QPainter;

namespace ui::sb {

// Colour helpers of the board picture and its zones.
QColor argb(QRgb c);
QColor white(double opacity);
// From a to b by t in 0…1, alpha included.
QColor mix(QColor a, QColor b, double t);

using Duty = std::array<double, sandbox::kLightCount>;

inline constexpr double kFrameW = 480, kFrameH = 360;
inline constexpr double kTopRowY = 130, kBottomRowY = 226;

// The drawn state of one header pin.
enum class PinState { off, high, low, input, af };

// The stand's main peripheral and its clock enable bit (bus 1 = APB1, 2 = APB2).
struct StandBlock {
  std::string_view name;
  int bus;
  int bit;
};
std::optional<StandBlock> standBlock(sandbox::Stand stand);

// Header pin i of a row sits at x = 40 + 21 × i.
constexpr double headerPinX(int i) { return 40 + 21.0 * i; }
struct HeaderPin {
  QPointF pos;
  bool top;
};
// Where a header label ("A8", "G", "3.3") sits: the top row first; none when on neither.
std::optional<HeaderPin> headerPin(std::string_view label);
// The pins the stand wires to something (drawn highlighted and coloured).
bool isUsedPin(sandbox::Stand stand, std::string_view label);
// The leds stand's button: the hit area of a press.
QRectF boardButtonRect();

// The smallest text the picture shows on the screen, in pixels.
inline constexpr double kMinBoardTextPx = 9;

struct LabelStyle {
  bool center = false;
  bool right = false;
  std::optional<QColor> color;
  int weight = QFont::Normal;
  // 0: always drawn. 1, 2: drawn after the rest, in that order, and only where they cover
  // no text already drawn, so that a small picture leaves them out rather than shrink them.
  int optional = 0;
  // Widest the text may be, in frame units, before it is left out; 0 for no limit.
  double maxWidth = 0;
};

// What the middle line under the leds stand's button says.
enum class ButtonNote { floating, pullUp, pullDown, press };

class BoardPainter {
 public:
  BoardPainter(sandbox::Board &board, const Duty &duty, Lang lang, const theme::ColorScheme &scheme, bool dark,
               bool hover, const std::vector<int> &probes);

  // Draws the picture scaled to size.width() / 480.
  void paint(QPainter &p, QSizeF size) const;
  static bool shouldRepaint() { return true; }

  PinState state(std::string_view name) const;
  // Violet for an alternate-function output, amber for an output at 1, none otherwise.
  std::optional<QColor> pinWire(std::string_view name) const;

  // Button readouts of the leds stand.
  int buttonLevel() const;
  ButtonNote buttonNote() const;
  // Rows of the legend on this stand (0 where the stand has none).
  int legendRows() const;

  // Drawing operations shared by the board and its zones.
  void wirePath(QPainter &p, const std::vector<QPointF> &points, bool active,
                std::optional<QColor> color = std::nullopt) const;
  void label(QPainter &p, std::string_view text, QPointF pos, double size, const LabelStyle &style = {}) const;
  // The size a label of a size is drawn at: raised so that it stays kMinBoardTextPx on the
  // device, however small the picture is scaled.
  double textSize(const QPainter &p, double size) const;
  // A label's line height and the width of its widest line, in frame units.
  double lineHeight(const QPainter &p, double size) const { return textSize(p, size) * 1.1; }
  double textWidth(const QPainter &p, std::string_view text, double size, int weight = QFont::Normal) const;
  // Whether a label line's width is kept for the process once measured (the picture is painted
  // every frame with the same labels); off measures every line afresh (tests compare).
  static bool keepWidths;
  void glow(QPainter &p, QPointF centre, QColor color, double radius, double level) const;
  QColor muted() const;
  QColor idleWire() const;
  QColor lowColor() const;
  // One seven-segment digit at its top-left corner; seg holds a..g and dp.
  void sevenSeg(QPainter &p, QPointF topLeft, bool large, const double *seg) const;

  // The parts, in the frame's units.
  void drawPcb(QPainter &p) const;
  void drawPin(QPainter &p, std::string_view name, QPointF pos, bool top) const;
  void drawGndRail(QPainter &p) const;
  void drawButton(QPainter &p) const;
  void drawLedPa8(QPainter &p) const;
  void drawDisplay(QPainter &p) const;
  void drawLegend(QPainter &p, bool top) const;
  // The zones of the shift, uart, bt, can and scope stands (board_zones.cpp).
  void drawShiftZone(QPainter &p) const;
  void drawUartZone(QPainter &p) const;
  void drawBtZone(QPainter &p) const;
  void drawCanZone(QPainter &p) const;
  void drawGenZone(QPainter &p) const;
  void drawProbes(QPainter &p) const;

  sandbox::Board &board;
  const Duty &duty;
  const SandboxL10n l10n;
  const theme::ColorScheme &scheme;
  const bool dark;
  const bool hover;
  const std::vector<int> &probes;

 private:
  struct Pending {
    std::string text;
    QPointF pos;
    double size;
    LabelStyle style;
  };
  QRectF labelBox(const QPainter &p, std::string_view text, QPointF pos, double size, const LabelStyle &style) const;
  void drawLabel(QPainter &p, std::string_view text, QPointF pos, double size, const LabelStyle &style) const;
  void flushLabels(QPainter &p) const;
  // Per paint: the boxes of the texts drawn so far and the optional ones still to come.
  mutable std::vector<QRectF> placed_;
  mutable std::vector<Pending> pending_;
};

}  // namespace ui::sb
