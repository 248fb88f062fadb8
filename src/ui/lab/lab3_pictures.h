#pragma once
// The lab-3 pictures: the I2C bus with its pull-ups, capacitance and slaves, the OLED
// module with its lit glass, and the ADC input chain with the raw samples. Each painter
// reads the board afresh and keeps nothing between frames.
#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "l10n/l10n.h"
#include "ui/lab/lab3_draw.h"
#include "ui/theme/theme.h"

namespace sandbox {
class Board;
class OledDevice;
}  // namespace sandbox

namespace sandbox_lab3 {

inline constexpr double kDesignWidth = 480;
inline constexpr QRgb kCh1Tag = 0xFFF5D90A, kCh2Tag = 0xFF22D3EE;

// Where the probe tags go on the I2C picture: (channel, line 0 SCL / 1 SDA) for each of
// the first two channels whose probe is on a bus node.
struct ProbeTag {
  int channel;
  int line;
  QPointF at;  // design units
};
std::vector<ProbeTag> probeTags(const std::vector<int> &probes);

// The glass message of the display, empty while the glass shows pixels.
QString oledMessage(const sandbox::OledDevice &oled, Lang lang);
// A lit pixel's square on a w × h module picture.
QRectF oledPixelRect(double w, double h, int x, int y);
// The colour of a lit pixel at a brightness (0.35 at contrast 0, 1 at 255).
QColor oledPixelColor(double brightness);

class I2cPainter : public Draw {
 public:
  I2cPainter(QPainter &p, const sandbox::Board &board, Lang lang, const theme::ColorScheme &scheme, bool dark,
             std::vector<int> probes);
  void paint(double width);

 private:
  const sandbox::Board &board_;
  Lang lang_;
  const theme::ColorScheme &sc_;
  bool dark_;
  std::vector<int> probes_;
};

class OledPainter {
 public:
  OledPainter(const sandbox::OledDevice *oled, Lang lang) : oled_(oled), lang_(lang) {}
  void paint(QPainter &p, double w, double h) const;

 private:
  const sandbox::OledDevice *oled_;
  Lang lang_;
};

class AdcPainter : public Draw {
 public:
  AdcPainter(QPainter &p, const sandbox::Board &board, Lang lang, const theme::ColorScheme &scheme, bool dark);
  void paint(double width);

 private:
  const sandbox::Board &board_;
  Lang lang_;
  const theme::ColorScheme &sc_;
  bool dark_;
};

// The terminal columns as lines (panel plot).
class PlotPainter {
 public:
  PlotPainter(const std::vector<std::vector<double>> &rows, bool dark, const theme::ColorScheme &scheme, Lang lang)
      : rows_(rows), dark_(dark), sc_(scheme), lang_(lang) {}
  void paint(QPainter &p, double w, double h) const;

 private:
  const std::vector<std::vector<double>> &rows_;
  bool dark_;
  const theme::ColorScheme &sc_;
  Lang lang_;
};

// The raw codes as bars and the second column as an outline, on one scale.
class HistPainter {
 public:
  HistPainter(const std::vector<double> &raw, const std::vector<double> &col2, QColor accent, QColor col2Colour,
              const theme::ColorScheme &scheme, Lang lang)
      : raw_(raw), col2_(col2), accent_(accent), col2Colour_(col2Colour), sc_(scheme), lang_(lang) {}
  void paint(QPainter &p, double w, double h) const;

 private:
  const std::vector<double> &raw_;
  const std::vector<double> &col2_;
  QColor accent_, col2Colour_;
  const theme::ColorScheme &sc_;
  Lang lang_;
};

}  // namespace sandbox_lab3
