#pragma once
// The oscilloscope's settings panel: CH1, CH2, Horizontal, Trigger, Acquire, Display,
// Decode I²C and Decode UART, as on a bench instrument's front panel. Every control
// writes the scope through set(), which invalidates what earlier sweeps computed.
#include <QWidget>
#include <functional>
#include <vector>

#include "l10n/l10n.h"

class QComboBox;
class QPushButton;

namespace sandbox {
class Board;
class Scope;
}  // namespace sandbox

namespace ui::sb {

class Group;
class Knob;
class Seg;

class ScopeControls : public QWidget {
  Q_OBJECT
 public:
  ScopeControls(sandbox::Scope &scope, sandbox::Board &board, Lang lang, std::function<void()> onChanged,
                QWidget *parent = nullptr);
  // Shows the scope's present settings.
  void refresh();
  // Runs the change, then Scope::changed, then the host's callback.
  void set(const std::function<void()> &change);

  // Named controls, for the host and tests.
  Knob *knob(const QString &label, int channel = -1) const;
  Seg *seg(const QString &firstLabel, int channel = -1) const;
  Group *group(const QString &title) const;
  QPushButton *button(const QString &text) const;
  QComboBox *probeBox(int channel) const { return probe_[channel]; }
  QComboBox *baudBox() const { return baud_; }

 private:
  void build();
  void channelGroup(int ch);
  void horizontalGroup();
  void triggerGroup();
  void acquireGroup();
  void displayGroup();
  void decodeGroups();
  void fillProbes(int ch);

  sandbox::Scope &scope_;
  sandbox::Board &board_;
  Lang lang_;
  std::function<void()> onChanged_;
  std::vector<std::function<void()>> refreshers_;
  struct Named {
    QWidget *w;
    QString label;
    int channel;
  };
  std::vector<Named> named_;
  QComboBox *probe_[2] = {nullptr, nullptr};
  QComboBox *baud_ = nullptr;
  bool refreshing_ = false;
};

}  // namespace ui::sb
