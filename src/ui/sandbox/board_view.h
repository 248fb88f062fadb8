#pragma once
// The live board picture of the sandbox's board card: the BluePill with its headers and
// the parts of the stand (board_painter.h), a press on the drawn PB12 button of the leds
// stand, and on the trSwitch stand the switch-stand view in its place.
#include <QSize>
#include <QWidget>
#include <functional>
#include <vector>

#include "board/board.h"
#include "l10n/l10n.h"
#include "ui/sandbox/board_painter.h"

namespace sandbox {
class SandboxSession;
}

namespace ui::sb {

using OnButton = std::function<void(bool pressed)>;

// Makes the switch-stand view (board, language, probe list) that the board view shows
// on the trSwitch stand; registered by that view's own code. Without one the plain
// board is drawn there.
using TrSwitchViewFactory =
    std::function<QWidget *(sandbox::Board &board, Lang lang, const std::vector<int> &probes, QWidget *parent)>;
void setTrSwitchViewFactory(TrSwitchViewFactory factory);

// The probe list the board card hands the view: the full list on trSwitch (its view marks
// bench nodes too); on scope only pin probes (0..47), node ids becoming −1; empty elsewhere.
std::vector<int> boardViewProbes(sandbox::Stand stand, const std::vector<int> &probes);

struct SandboxBoardViewState {
  bool hover = false;    // the pointer is over the drawn button
  bool pressed = false;  // a press on the drawn button is being held
};

class SandboxBoardView : public QWidget {
  Q_OBJECT
 public:
  // duty is read at every paint (the screen's smoothed indicator levels); probes has one
  // entry per scope channel: its probe id when on, −1 when off (empty off the scope and
  // trSwitch stands).
  SandboxBoardView(sandbox::Board &board, const Duty &duty, Lang lang, OnButton onButton, std::vector<int> probes,
                   QWidget *parent = nullptr);
  // Follows a session: its board (also after a stand change), its duty and language; the
  // button presses the session's button and emits buttonChanged.
  explicit SandboxBoardView(sandbox::SandboxSession &session, QWidget *parent = nullptr);

  sandbox::Board &board() const;
  const Duty &duty() const;
  Lang lang() const;
  const std::vector<int> &probes() const { return probes_; }
  const SandboxBoardViewState &viewState() const { return state_; }
  void setProbes(std::vector<int> probes);
  void setLang(Lang lang);
  // The switch-stand view while the board is on the trSwitch stand and one was made.
  QWidget *trSwitchView() const { return trSwitch_; }

  // k = width / 480; the picture is 0.75 times as high as it is wide.
  double scale() const { return width() / kFrameW; }
  QSize sizeHint() const override { return {480, 360}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int w) const override { return w * 3 / 4; }

 signals:
  void buttonChanged();

 protected:
  void paintEvent(QPaintEvent *) override;
  void mousePressEvent(QMouseEvent *e) override;
  void mouseReleaseEvent(QMouseEvent *e) override;
  void mouseMoveEvent(QMouseEvent *e) override;
  void leaveEvent(QEvent *e) override;
  void resizeEvent(QResizeEvent *e) override;
  bool event(QEvent *e) override;
  // On the LEDs stand the board is a Tab stop: Space holds the PB12 button down.
  void keyPressEvent(QKeyEvent *e) override;
  void keyReleaseEvent(QKeyEvent *e) override;

 private:
  bool inButton(QPointF widgetPos) const;
  void setHover(bool hover);
  void syncStand();
  void pressButton(bool pressed);

  sandbox::Board *board_ = nullptr;
  const Duty *duty_ = nullptr;
  sandbox::SandboxSession *session_ = nullptr;
  Lang lang_ = Lang::ru;
  OnButton onButton_;
  std::vector<int> probes_;
  SandboxBoardViewState state_;
  QWidget *trSwitch_ = nullptr;
  const sandbox::Board *trSwitchBoard_ = nullptr;
  // What syncStand last saw; a session may swap its board between two paints.
  const sandbox::Board *syncedBoard_ = nullptr;
  sandbox::Stand syncedStand_ = sandbox::Stand::leds;
  Lang syncedLang_ = Lang::ru;
  bool syncQueued_ = false;
};

// The current sandbox screen's name for the view.
using BoardView = SandboxBoardView;

}  // namespace ui::sb
