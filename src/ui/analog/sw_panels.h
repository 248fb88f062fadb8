#pragma once
// The side panels of the transistor-switch and MOSFET stands, drawn from their Qt-free
// view models. The switch panel keeps its controls while the circuit and its parts stay
// and refreshes its tiles in place every frame; the MOSFET panel is built anew on every
// change, as the bench has nothing that runs in time.
#include <QFrame>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.h"

class QVBoxLayout;
class QLabel;
class QComboBox;
class QSlider;
class QAbstractButton;
class QPushButton;

namespace sandbox {
class Board;
namespace mos_modes {
struct MosBench;
}
}  // namespace sandbox

namespace sandbox_mos_modes {
struct Panel;
}

namespace sandbox_analog_ui {

class TrSwitchPanel : public QFrame {
 public:
  TrSwitchPanel(sandbox::Board &board, L10n t, std::function<void()> onChanged, QWidget *parent = nullptr);
  // Brings the simulation up to the board's time and shows the last 20 ms.
  void refresh();
  // The change, one more revision of the bench, then the screen.
  void set(const std::function<void()> &change);
  void chooseMode(int index);

 private:
  void buildControls();
  sandbox::Board &board_;
  L10n t_;
  std::function<void()> onChanged_;
  QVBoxLayout *controls_ = nullptr;
  QVBoxLayout *stateBox_ = nullptr;
  QWidget *stateTile_ = nullptr;
  QWidget *tiles_ = nullptr;
  QComboBox *combo_ = nullptr;
  std::vector<QWidget *> chipRows_;
  QLabel *note_ = nullptr;
  std::string shape_;
};

class MosModesPanel : public QFrame {
 public:
  MosModesPanel(sandbox::mos_modes::MosBench &bench, L10n t, std::function<void()> onChanged,
                std::optional<std::string> note, std::function<void(const std::string &)> openExample,
                QWidget *parent = nullptr);
  // Shows the bench: in the widgets it has while the rows stay the same, else anew.
  void rebuild();
  // After the control that changed the bench has returned; while a slider is held only
  // its value text follows, and the panel is rebuilt when it is let go.
  void rebuildLater();

 private:
  bool dragging_ = false;
  bool queued_ = false;
  QLabel *dragText_ = nullptr;
  std::function<std::string()> dragValue_;
  sandbox::mos_modes::MosBench &bench_;
  L10n t_;
  std::function<void()> onChanged_;
  std::optional<std::string> note_;
  std::function<void(const std::string &)> openExample_;
  QVBoxLayout *box_ = nullptr;
  // The widgets whose texts and states follow the bench, and the rows they were built for.
  struct Shown {
    QLabel *title = nullptr, *note = nullptr, *devTitle = nullptr, *vgsText = nullptr, *vdsText = nullptr,
           *point = nullptr, *region = nullptr, *tableTitle = nullptr, *miller = nullptr, *modelNote = nullptr;
    QSlider *vgs = nullptr, *vds = nullptr;
    QAbstractButton *reversed = nullptr, *load = nullptr, *showRev = nullptr;
    QPushButton *millerOpen = nullptr;
    std::vector<QWidget *> chips;
    std::vector<QLabel *> lines, formulas, cells;
  } shown_;
  std::string shape_;
  void build(const sandbox_mos_modes::Panel &p);
  void fill(const sandbox_mos_modes::Panel &p);
};

}  // namespace sandbox_analog_ui
