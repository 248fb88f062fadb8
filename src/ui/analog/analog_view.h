#pragma once
// The analog stand's picture in the board card: the live schematic with its part values,
// formula badge and probe marks, and for the filters the Bode plot below it.
#include <QWidget>
#include <array>
#include <map>
#include <optional>
#include <vector>

#include "l10n/l10n.h"
#include "sandbox/panels/analog_common.h"
#include "sandbox/panels/analog_scheme.h"
#include "ui/theme/theme.h"

class QPainter;

namespace sandbox {
class AnalogBench;
}

namespace sandbox_analog {

class SchemePainter {
 public:
  SchemePainter(const sandbox::AnalogBench &bench, const L10n &t, const theme::ColorScheme &scheme, bool dark,
                std::vector<int> probes);
  void paint(QPainter &p, QSizeF size);
  bool shouldRepaint(const SchemePainter &) const { return true; }
  // The node map of the last paint.
  std::map<int, Pt> spots;

 private:
  const sandbox::AnalogBench &bench_;
  L10n t_;
  theme::ColorScheme scheme_;
  bool dark_;
  std::vector<int> probes_;
};

class BodePainter {
 public:
  BodePainter(sandbox::AnalogBench &bench, const L10n &t, const theme::ColorScheme &scheme, bool dark);
  void paint(QPainter &p, QSizeF size);
  bool shouldRepaint(const BodePainter &) const { return true; }
  double width = 1e9;

 private:
  void txt(QPainter &p, double x, double y, const QString &s, const QColor &c, Qt::Alignment align, double size = 9.5,
           bool bold = false, bool box = false);
  sandbox::AnalogBench &bench_;
  L10n t_;
  theme::ColorScheme scheme_;
  bool dark_;
};

class AnalogView : public QWidget {
 public:
  AnalogView(sandbox::AnalogBench &bench, const L10n &t, std::vector<int> probes, QWidget *parent = nullptr);
  void refresh(std::vector<int> probes);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;
  QWidget *schemeBox() const { return scheme_; }
  QWidget *bodeBox() const { return bode_; }

 protected:
  void resizeEvent(QResizeEvent *) override;

 private:
  void place();
  // What each picture showed at its last refresh.
  struct BodeKey {
    std::array<double, 15> cfg{};
    bool genOn = false;
    double genFreq = 0;
    bool operator==(const BodeKey &) const = default;
  };
  sandbox::AnalogBench &bench_;
  L10n t_;
  std::vector<int> probes_;
  QWidget *scheme_ = nullptr;
  QWidget *bode_ = nullptr;
  std::optional<std::vector<Shape>> shownScheme_;
  std::optional<BodeKey> shownBode_;
};

}  // namespace sandbox_analog
