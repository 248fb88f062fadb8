#pragma once
// The oscilloscope's screen: ScopePainter draws one picture of the scope's state
// (graticule, traces, persistence, cursors, decode strip, markers, status line, channel
// labels); ScopeScreen sizes it to its width and turns drags into cursor and position
// changes. The instrument's labels are English in both languages.
#include <QImage>
#include <QLineF>
#include <QVector>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.h"

class QPainter;

namespace sandbox {
class Board;
class Scope;
}  // namespace sandbox

namespace ui::sb {

// Where things sit in a picture of width W and height H.
struct ScopeGeom {
  double W = 0, H = 0;
  double left = 6, top = 26, right = 0, bottom = 0;
  double dw = 0, dh = 0;  // one division, square
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  double cx() const { return (left + right) / 2; }
  double cy() const { return (top + bottom) / 2; }
  QRectF screen() const { return {left, top, width(), height()}; }
  double stripTop() const { return bottom + 4; }
};
ScopeGeom scopeGeom(double W, double H);
// The picture's height for a width: screen, status line and labels, and room for the
// decode strip while a decoder is on.
double scopeHeightFor(const sandbox::Scope &scope, double W);

// The trigger part of the status line, such as "T CH1 ↑ 1.65V".
std::string scopeTrigText(const sandbox::Scope &scope);
// The text ending the status line at the right: acquisition, persistence, then "Roll" or
// the trigger mode and the trigger text.
std::string scopeStatusRight(const sandbox::Scope &scope);
// The cursor readout "ΔX … 1/ΔX …".
std::string scopeCursorText(const sandbox::Scope &scope);
// A channel's label: number, V/div, coupling, bandwidth limit and probe name.
std::string scopeChannelLabel(const sandbox::Scope &scope, sandbox::Board *board, int ch);
// The probe's name, asking the board's node provider for ids from 200.
std::string scopeProbeLabel(sandbox::Board *board, int id);

// The trigger-position marker: its x kept within the screen, and the arrow beside it
// (+1 "▶" when the true point lies right of that range, −1 "◀" when left, 0 none).
struct TrigPosMarker {
  double x = 0;
  int arrow = 0;
};
TrigPosMarker scopeTrigPos(const sandbox::Scope &scope, const ScopeGeom &g);

// The trace of one channel's 500 columns as the segments joining neighbouring columns;
// a NaN column ends the line. Separate segments keep the painter on its fast path.
QVector<QLineF> scopeTraceLines(const std::vector<double> &lo, const std::vector<double> &hi, const ScopeGeom &g,
                                const std::function<double(double)> &yOf);
// The same line as one point per column, left to right; a NaN y where a column has no data.
std::vector<QPointF> scopeTracePoints(const std::vector<double> &lo, const std::vector<double> &hi, const ScopeGeom &g,
                                      const std::function<double(double)> &yOf);

class ScopePainter {
 public:
  ScopePainter(const sandbox::Scope &scope, Lang lang, sandbox::Board *board)
      : scope(scope), lang(lang), board(board) {}
  const sandbox::Scope &scope;
  Lang lang;
  sandbox::Board *board;
  // Where the ground and graticule are kept between paints (none: drawn each time).
  QImage *background = nullptr;
  // Where the traces are inked before they are laid on (none: a new image each time).
  QImage *traceLayer = nullptr;
  // The part being painted, when not the whole picture; what lies outside may be left out.
  std::optional<QRectF> visible;

  void paint(QPainter &p, QSizeF size) const;
  bool shouldRepaint() const { return true; }
  // Makes a kept trace layer (clear) as large as the whole screen of a picture of `size`
  // at `dpr` needs, so that no trace grows it while it is drawn.
  static void sizeTraceLayer(QImage &layer, QSizeF size, qreal dpr);

  struct TextOpts {
    std::optional<QColor> bg;
    bool center = false;
    bool right = false;
    int weight = 400;
  };
  // Draws text in the mono family; returns its width.
  static double text(QPainter &p, const QString &s, QPointF at, QColor color, double size, TextOpts o);
  static double text(QPainter &p, const QString &s, QPointF at, QColor color, double size) {
    return text(p, s, at, color, size, TextOpts{});
  }

 private:
  static void graticule(QPainter &p, const ScopeGeom &g);
  double yOf(const ScopeGeom &g, int ch, double volts) const;
  void traces(QPainter &p, const ScopeGeom &g) const;
  void persistence(QPainter &p, const ScopeGeom &g) const;
  void cursorsLayer(QPainter &p, const ScopeGeom &g) const;
  void decodeStrip(QPainter &p, const ScopeGeom &g) const;
  void i2cStrip(QPainter &p, const ScopeGeom &g) const;
  // The level marks beside the screen, and with `above` the trigger position's mark.
  void markers(QPainter &p, const ScopeGeom &g, bool above = true) const;
  void statusLine(QPainter &p, const ScopeGeom &g) const;
  void labels(QPainter &p, const ScopeGeom &g) const;
};

class ScopeScreen : public QWidget {
 public:
  ScopeScreen(sandbox::Scope &scope, Lang lang, std::function<void()> onChanged, sandbox::Board &board,
              QWidget *parent = nullptr);
  // Repaints from the scope and follows a change of the wanted height.
  void refresh();
  // Moves the chosen cursor to the pointer; with start, first chooses the nearer one.
  void drag(QPointF pos, bool start = false);
  // A horizontal move of dx pixels: a cursor drag while cursors show, else the waveform.
  void moveBy(QPointF pos, double dx);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;

 private:
  sandbox::Scope &scope_;
  Lang lang_;
  std::function<void()> onChanged_;
  sandbox::Board &board_;
  std::optional<double> lastX_;
  int lastHeight_ = -1;
  // What the picture showed about the screen (status line, labels, markers above it) at
  // the last refresh: while it holds, a refresh repaints only the screen's band.
  std::string shownFrame_;
  QImage background_;
  QImage traceLayer_;
};

}  // namespace ui::sb
