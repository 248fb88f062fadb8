#pragma once
// The amplifier bench's live schematic in the board card: parts with their values, DC
// node voltages, the operating-point badge or the pair current, and the probe tags.
#include <QWidget>
#include <cstdint>
#include <map>
#include <vector>

#include "l10n/l10n.h"
#include "sandbox/panels/analog_common.h"
#include "ui/analog/circuit_ink.h"
#include "ui/theme/theme.h"

class QPainter;

namespace sandbox {
class TrAmp;
}

namespace sandbox_tr_amp {

inline constexpr double kSchemeW = 480;
inline constexpr double kSchemeH = 340;
inline double schemeHeight(double width) { return width * kSchemeH / kSchemeW; }

class SchemePainter : public sandbox_analog_ui::CircuitInk {
 public:
  SchemePainter(const sandbox::TrAmp &amp, const L10n &t, const theme::ColorScheme &scheme, bool dark,
                std::vector<int> probes);
  void paint(QPainter &p, QSizeF size);
  bool shouldRepaint(const SchemePainter &) const { return true; }
  std::map<int, sandbox_analog::Pt> spots;

 private:
  void mos();
  void node(int id, Pt p, Pt label = {6, -9});
  void drawCe(bool mosfet);
  void drawFollower();
  void drawPush(bool ab);
  void drawSchmitt();
  void qBadge(bool mosfet);

  const sandbox::TrAmp &amp_;
  L10n t_;
  bool ru_;
  std::vector<int> probes_;
};

}  // namespace sandbox_tr_amp

namespace sandbox_analog_ui {

class TrAmpView : public QWidget {
 public:
  TrAmpView(sandbox::TrAmp &amp, const L10n &t, std::vector<int> probes, QWidget *parent = nullptr);
  // Paints again only when something the picture shows has changed.
  void refresh(std::vector<int> probes);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  // Everything the picture reads from the bench, bit for bit.
  std::vector<uint64_t> shownKey() const;

  sandbox::TrAmp &amp_;
  L10n t_;
  std::vector<int> probes_;
  std::vector<uint64_t> shown_;
};

}  // namespace sandbox_analog_ui
