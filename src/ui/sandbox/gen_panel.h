#pragma once
// The front panel of the board's two-channel signal generator (CH1 → PB0, CH2 → PB1),
// its one-card summary for the narrow layout and the waveform preview of a channel.
// The views only edit settings; the generator model computes the outputs.
#include <QColor>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "ui/theme/theme.h"

class QBoxLayout;
class QLabel;
class QPushButton;

namespace sandbox {
class Board;
class GenChannel;
class SignalGen;
}  // namespace sandbox

namespace kit {
class Chip;
}

namespace ui::sb {

class Knob;
class Seg;

// Generator channel colours: CH1 amber, CH2 blue.
inline constexpr theme::Argb kGenCh[2] = {0xFFFFC107u, 0xFF42A5F5u};

// The preview's polyline for a box of w × h: a scratch copy of the channel at 2 Vpp
// around 0, over two periods (continuous, burst) or one second (mod, sweep).
std::vector<QPointF> wavePreviewPoints(const sandbox::GenChannel &channel, double w, double h);
// One channel of the summary: "CH1 Square 1kHz → PB0" or "CH1 OFF".
std::string genSummaryText(const sandbox::GenChannel &channel, int index);

class WavePreview : public QWidget {
 public:
  WavePreview(const sandbox::GenChannel &channel, QColor color, QColor offColor, QWidget *parent = nullptr);
  const std::vector<QPointF> &points() const { return points_; }
  void refresh();

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  const sandbox::GenChannel &channel_;
  QColor color_, offColor_;
  std::vector<QPointF> points_;
};

class GenChannelView : public QWidget {
 public:
  GenChannelView(int index, sandbox::GenChannel &channel, sandbox::Board &board, Lang lang,
                 std::function<void()> onChanged, QWidget *parent = nullptr);
  void refresh();
  // Runs the change on the channel, refreshes, then calls onChanged once.
  void set(const std::function<void(sandbox::GenChannel &)> &change);

  Knob *knob(const QString &label) const;  // a visible knob by its label, or null
  Seg *seg(const QString &firstLabel) const;
  QPushButton *outputButton() const { return output_; }
  QPushButton *triggerButton() const { return trigger_; }
  QPushButton *gateButton() const { return gateBtn_; }
  kit::Chip *syncChip() const { return sync_; }
  WavePreview *preview() const { return preview_; }

 protected:
  void paintEvent(QPaintEvent *) override;

 private:
  Knob *addKnob(const QString &label);
  Seg *addSeg(const QStringList &labels, bool accent);
  Knob *freqKnob(const QString &label);

  int index_;
  sandbox::GenChannel &ch_;
  sandbox::Board &board_;
  Lang lang_;
  std::function<void()> onChanged_;
  std::vector<std::function<void()>> refreshers_;
  std::vector<std::pair<QWidget *, QString>> named_;
  QPushButton *output_ = nullptr, *trigger_ = nullptr, *gateBtn_ = nullptr;
  kit::Chip *sync_ = nullptr;
  WavePreview *preview_ = nullptr;
};

class GeneratorPanel : public QWidget {
  Q_OBJECT
 public:
  GeneratorPanel(sandbox::SignalGen &gen, sandbox::Board &board, Lang lang, std::function<void()> onChanged,
                 QWidget *parent = nullptr);
  void refresh();
  GenChannelView *channel(int i) const { return views_[i]; }
  QPushButton *alignButton() const { return align_; }

 private:
  sandbox::SignalGen &gen_;
  std::function<void()> onChanged_;
  GenChannelView *views_[2];
  QPushButton *align_;
};

// A tappable card summarising both channels; a tap or its Set up button calls onOpen.
class GenSummary : public QWidget {
 public:
  GenSummary(sandbox::SignalGen &gen, Lang lang, std::function<void()> onOpen, QWidget *parent = nullptr);
  void refresh();
  QLabel *line(int i) const { return lines_[i]; }
  QPushButton *setUp() const { return setUp_; }

 protected:
  void mouseReleaseEvent(QMouseEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  void paintEvent(QPaintEvent *) override;

 private:
  void relayout();
  sandbox::SignalGen &gen_;
  std::function<void()> onOpen_;
  QLabel *lines_[2];
  QPushButton *setUp_;
  QBoxLayout *linesBox_;
};

}  // namespace ui::sb
