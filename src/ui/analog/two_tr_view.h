/*
 * Declares the drawing of a two-transistor bench: Painter works on a QPainter within a given size,
 * and TwoTrView is the widget that puts it in a layout. Both hold the bench by reference, so it
 * must outlive them, while the language and the probe list are members of their own.
 */
#pragma once
// The two-transistor bench's live schematic in the board card: the chosen circuit with
// its part values, the probe nodes, the channel marks and one line of live values.
#include <QWidget>
#include <map>
#include <vector>

#include "l10n/l10n.h"
#include "sandbox/panels/analog_common.h"
#include "ui/analog/analog_common.h"
#include "ui/analog/circuit_ink.h"
#include "ui/theme/theme.h"

class QPainter;

namespace sandbox {
class TwoTr;
}

namespace sandbox_two_tr {

// Keeps the picture at 480 by 340: a width of 720 gives 510.
inline double schemeHeight(double width) { return width * 340 / 480; }

class Painter : public sandbox_analog_ui::CircuitInk {
 public:
  Painter(sandbox::TwoTr &two, const L10n &t, const theme::ColorScheme &scheme, bool dark, std::vector<int> probes);
  void paint(QPainter &p, QSizeF size);
  // Two painters over one bench read the same live object through two_, so comparing them could
  // not show that its values had moved.
  bool shouldRepaint(const Painter &) const { return true; }
  std::string p12() const;
  std::map<int, sandbox_analog::Pt> spots;

 private:
  void node(int id, Pt p, Pt label = {6, -9}, bool quiet = false, bool right = false);
  void badge(const std::string &text, Pt at = {12, 322}, bool ok = true);
  void wHop(Pt from, Pt to, std::vector<double> xs);
  void composite();
  void mirror();
  void diff();
  void astable();
  void highSide();
  void limiter();

  sandbox::TwoTr &two_;
  L10n t_;
  bool ru_;
  std::vector<int> probes_;
};

}  // namespace sandbox_two_tr

namespace sandbox_analog_ui {

class TwoTrView : public QWidget {
 public:
  TwoTrView(sandbox::TwoTr &two, const L10n &t, std::vector<int> probes, QWidget *parent = nullptr);
  void refresh(std::vector<int> probes);
  // Makes a layout ask heightForWidth for the height instead of relying on sizeHint alone.
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  void draw(QPainter &p, std::string *texts = nullptr);
  sandbox::TwoTr &two_;
  L10n t_;
  std::vector<int> probes_;
  sandbox_analog::ShownPicture shown_;
};

}  // namespace sandbox_analog_ui
