#pragma once
// The board-card pictures of the transistor-switch and MOSFET stands. The switch view
// brings the board's simulation up to date when it is built or refreshed, never while it
// paints; the MOSFET view draws the bench's closed-form model anew at every paint.
#include <QColor>
#include <QImage>
#include <QWidget>
#include <vector>

#include "l10n/l10n.h"
#include "ui/theme/theme.h"

class QPainter;

namespace sandbox {
class Board;
namespace mos_modes {
struct MosBench;
}
}  // namespace sandbox

namespace sandbox_tr_switch {

class TrSwitchBoardView : public QWidget {
 public:
  TrSwitchBoardView(sandbox::Board &board, L10n l10n, std::vector<int> probes, QWidget *parent = nullptr);
  // Syncs the simulation to the board's time and repaints.
  void refresh(std::vector<int> probes);
  int heightForWidth(int w) const override { return w * 360 / 480; }
  bool hasHeightForWidth() const override { return true; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  sandbox::Board &board_;
  L10n l10n_;
  std::vector<int> probes_;
};

// Makes the board view use this picture on the switch stand.
void registerBoardView();

}  // namespace sandbox_tr_switch

namespace sandbox_mos_modes {

struct Area;
struct OutputRange;

// The output plot's part that does not follow the operating point, and what it was drawn for.
struct PlotLayer {
  QImage image;
  std::vector<double> key;
};

class PlotPainter {
 public:
  PlotPainter(const sandbox::mos_modes::MosBench &bench, L10n l10n, theme::ColorScheme scheme, bool dark)
      : bench(bench), l10n(std::move(l10n)), scheme(scheme), dark(dark) {}
  void paint(QPainter &p, QSizeF size) const;
  const sandbox::mos_modes::MosBench &bench;
  L10n l10n;
  theme::ColorScheme scheme;
  bool dark;
  // Where the output plot's ground is kept between paints (none: drawn each time).
  PlotLayer *layer = nullptr;

 private:
  void outputGround(QPainter &p, QSizeF size) const;
  void outputLive(QPainter &p, QSizeF size) const;
  void curve(QPainter &p, const Area &a, const OutputRange &r, double vg, bool mine) const;
  void transfer(QPainter &p, QSizeF size) const;
  QColor axis() const;
  QColor grid() const;
};

class GuardPainter {
 public:
  GuardPainter(const sandbox::mos_modes::MosBench &bench, L10n l10n, theme::ColorScheme scheme, bool dark)
      : bench(bench), l10n(std::move(l10n)), scheme(scheme), dark(dark) {}
  void paint(QPainter &p, QSizeF size) const;
  const sandbox::mos_modes::MosBench &bench;
  L10n l10n;
  theme::ColorScheme scheme;
  bool dark;

 private:
  void draw(QPainter &p) const;
};

class MosModesView : public QWidget {
 public:
  MosModesView(const sandbox::mos_modes::MosBench &bench, L10n l10n, QWidget *parent = nullptr);
  int heightForWidth(int w) const override;
  bool hasHeightForWidth() const override { return true; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent *) override;
  void resizeEvent(QResizeEvent *) override;

 private:
  const sandbox::mos_modes::MosBench &bench_;
  L10n l10n_;
  PlotLayer layer_;
};

}  // namespace sandbox_mos_modes
