#pragma once
// The sandbox screen: the app bar, the stand chooser, examples, the board card and the
// bench of the stand, run controls, the status line, the message list and the C editor,
// arranged in one of five layouts by the window width and the stand, and refreshed after
// every frame of the run loop.
#include <QElapsedTimer>
#include <QHash>
#include <QSize>
#include <QString>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "practicum/task.h"
#include "sandbox/session/session.h"
#include "ui/sandbox/board_view.h"
#include "ui/sandbox/sandbox_bench.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace kit {
class AppBar;
class IconButton;
}  // namespace kit

namespace sandbox_lab3 {
class Lab3Panel;
class Lab3View;
}  // namespace sandbox_lab3
namespace sandbox_analog {
class AnalogPanel;
class AnalogView;
}  // namespace sandbox_analog
namespace sandbox_lab4 {
class Lab4Panel;
class Lab4View;
}  // namespace sandbox_lab4
namespace sandbox_analog_ui {
class TrAmpPanel;
class TwoTrPanel;
class TrAmpView;
class TwoTrView;
class TrSwitchPanel;
class MosModesPanel;
}  // namespace sandbox_analog_ui
namespace sandbox_mos_modes {
class MosModesView;
}  // namespace sandbox_mos_modes

namespace ui::practicum {
class PracticumCard;
class PracticumGroup;
}  // namespace ui::practicum

namespace ui::sb {

class CanMonitorPanel;
class GeneratorPanel;
class GenSummary;
class ScopeControls;
class ScopeKeys;
class ScopeMeasureView;
class ScopeScreen;
class ZoomPill;
class CodeEditor;
class EditorBox;
class ExamplesColumn;
class MessageTile;
class PhonePanel;
class StandChips;
class TerminalPanel;

class SandboxScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideFrom = ui::sb::kWideFrom;

  // from: the label of the course section the screen was opened from, if any.
  SandboxScreen(base::PrefStore *prefs, Lang lang, bool dark, const std::optional<std::string> &ex = std::nullopt,
                std::optional<std::string> from = std::nullopt, QWidget *parent = nullptr);
  ~SandboxScreen() override;

  QSize minimumSizeHint() const override { return {320, 240}; }

  ::sandbox::SandboxSession &session() { return *session_; }
  SbLayout layoutKind() const { return kind_; }
  bool wide() const { return kind_ != SbLayout::narrow; }
  kit::AppBar *appBar() const { return bar_; }
  QToolButton *examplesButton() const { return examplesBtn_; }
  kit::IconButton *remarkButton() const { return remarkBtn_; }
  CodeEditor *editor() const { return editor_; }
  BoardView *boardView() const { return board_; }
  sandbox_lab3::Lab3View *lab3View() const { return lab3View_; }
  sandbox_lab3::Lab3Panel *lab3Panel() const { return lab3Panel_; }
  // The lab 4..7 stands' picture and side panel; null on the other stands.
  sandbox_lab4::Lab4View *lab4View() const { return lab4View_; }
  sandbox_lab4::Lab4Panel *lab4Panel() const { return lab4Panel_; }
  sandbox_analog_ui::TrAmpPanel *ampPanel() const { return ampPanel_; }
  sandbox_analog_ui::TwoTrPanel *twoPanel() const { return twoPanel_; }
  sandbox_analog_ui::TrAmpView *ampView() const { return ampView_; }
  sandbox_analog_ui::TwoTrView *twoView() const { return twoView_; }
  sandbox_analog::AnalogPanel *analogPanel() const { return anPanel_; }
  sandbox_analog::AnalogView *analogView() const { return anView_; }
  sandbox_analog_ui::TrSwitchPanel *switchPanel() const { return swPanel_; }
  sandbox_analog_ui::MosModesPanel *mosPanel() const { return mosPanel_; }
  sandbox_mos_modes::MosModesView *mosView() const { return mosView_; }
  QWidget *boardCard() const { return boardCard_; }
  ZoomPill *zoomPill() const { return zoomPill_; }
  StandChips *chips() const { return chips_; }
  ExamplesColumn *examplesColumn() const { return examples_; }
  QWidget *benchArea() const { return bench_; }
  TerminalPanel *terminal() const { return terminal_; }
  PhonePanel *phone() const { return phone_; }
  CanMonitorPanel *canMonitor() const { return can_; }
  QWidget *theoryButton() const { return theoryBtn_; }
  QWidget *scopeBench() const { return scopeBench_; }
  ScopeScreen *scopeScreen() const { return scopeScreen_; }
  ScopeKeys *scopeKeys() const { return scopeKeys_; }
  ScopeControls *scopeControls() const { return scopeControls_; }
  QLabel *scopeNote() const { return scopeNoteText_; }
  GeneratorPanel *generatorPanel() const { return genPanel_; }
  GenSummary *generatorSummary() const { return genSummary_; }
  QWidget *messagePane() const { return pane_; }
  QLabel *standHintLabel() const { return standHint_; }
  QLabel *statusLabel() const { return status_; }
  QLabel *statusTimer() const { return statusTimer_; }
  QLabel *laggingNote() const { return lagNote_; }
  QLabel *editedNote() const { return editedNote_; }
  QAbstractButton *runButton() const { return run_; }
  QAbstractButton *stepButton() const { return step_; }
  QAbstractButton *stopButton() const { return stop_; }
  QAbstractButton *resetButton() const { return reset_; }
  QSlider *speedSlider() const { return speed_; }
  QLabel *speedLabel() const { return speedLabel_; }
  // The label above the speed slider's handle while it is dragged.
  QLabel *speedDragLabel() const { return speedDrag_; }
  bool compactControls() const { return compact_; }
  // The message tiles, newest first; the clear button and the start hint.
  std::vector<MessageTile *> messageTiles() const;
  QPushButton *clearButton() const { return clear_; }
  QLabel *startHint() const { return startHint_; }

  // One frame of the run loop at the given frame-clock time (the timer passes its own, timed:
  // with the frame's time budget on the wall clock).
  void frame(int64_t elapsedUs, bool timed = false);
  // A frame's second half, once the board has run: the controls, panels and pictures follow.
  void showFrame();
  void runClicked();
  void stepClicked();
  void resetClicked();
  void stopClicked();
  void setStand(::sandbox::Stand stand);
  void loadExample(const ::sandbox::SandboxExample &example);
  // Opens a practicum task: its example, its setup, the card.
  void loadTask(const ::practicum::PracticumTask &task);
  void closeTask();
  // The task list of the examples column (null in the narrow layout) and the open task's card.
  ui::practicum::PracticumGroup *practicumGroup() const { return group_; }
  ui::practicum::PracticumCard *practicumCard() const { return card_; }
  void setZoom(double zoom);
  void showSpeedDrag(int position);
  void setSplit(std::optional<double> split);
  // After a bench panel changed a setting: the machine looks at its inputs again.
  void benchChanged();
  void openExamplesSheet();
  void openScopeSheet();
  void openGenSheet();
  // The probe list the board picture marks: per scope channel its probe id or −1.
  std::vector<int> boardProbes() const;
  void remark();
  // The application's theme changed: the editor's colours follow, and an editor the user
  // emptied gets the stand's first example back.
  void themeChanged();
  // The action that opens the course section of a reference such as "5.3" (the part
  // before the first point is the label), or an empty function when none has it.
  std::function<void()> sectionLink(const std::string &ref) const;

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void refresh();
  // Loads the fonts the panels use before the first frame needs them.
  static void warmFonts();
  void refreshMessages();
  void loadEditor();
  void rebuild();
  void applyGeometry();
  void startTicker();
  void showUndo();
  void afterStandChange();
  // Builders of one layout's pieces; each is made anew when the structure changes.
  QWidget *buildNarrow();
  QWidget *buildWide();
  QWidget *buildSplit();
  QWidget *buildExamplesColumn();
  // The task list; close (optional) dismisses the sheet that holds it before a task opens.
  QWidget *practicumTop(std::function<void()> close = {});
  // The open task's card when its stand is the board's, else null.
  ui::practicum::PracticumCard *buildPracticumCard();
  QWidget *buildBoardCard(bool zoomable);
  QWidget *buildControls(bool compact, bool oneLine);
  QWidget *buildStatus();
  QWidget *buildMessageList();
  QWidget *buildMessagePane(bool card);
  QWidget *buildBenchItem(BenchItem item);
  QWidget *buildScopeBench(bool compact);
  void refreshBench();
  // The MOSFET setup's note of the loaded example, in the screen's language.
  std::optional<std::string> mosNote() const;
  void updateScopeNote();
  void rebuildTheory();
  QString tr2(std::string_view ru, std::string_view en) const;

  std::unique_ptr<::sandbox::SandboxSession> session_;
  base::PrefStore *prefs_ = nullptr;
  Lang lang_;
  std::optional<std::string> from_;
  SbLayout kind_ = SbLayout::wide;
  // Whether the built layout has the examples column (else the app bar's button).
  bool columnShown_ = true;
  // The text scale the screen's widgets were made at.
  double builtScale_ = 1.0;
  bool examplesColumnShown() const;
  ::sandbox::Stand builtStand_ = ::sandbox::Stand::leds;
  bool built_ = false;
  bool compact_ = false;
  std::optional<::sandbox::Stand> scrolledStand_;

  kit::AppBar *bar_ = nullptr;
  QWidget *theory_ = nullptr;
  QWidget *theoryBtn_ = nullptr;
  QToolButton *examplesBtn_ = nullptr;
  QLabel *examplesText_ = nullptr;
  kit::IconButton *remarkBtn_ = nullptr;
  QWidget *body_ = nullptr;
  QPointer<QWidget> page_;
  CodeEditor *editor_ = nullptr;
  EditorBox *editorBox_ = nullptr;

  // Made by the builders; null when the current layout has none.
  StandChips *chips_ = nullptr;
  ExamplesColumn *examples_ = nullptr;
  ui::practicum::PracticumGroup *group_ = nullptr;
  ui::practicum::PracticumCard *card_ = nullptr;
  QWidget *cardScroll_ = nullptr;  // the plain wide layout's card above its side panel
  // The task list's expanded state and open task as the last layout left them.
  std::optional<bool> groupOpen_;
  // The examples column's open groups and scroll, carried over a rebuild.
  std::optional<std::pair<std::set<::sandbox::Stand>, int>> examplesView_;
  std::optional<std::string> groupTask_;
  QWidget *boardCard_ = nullptr;
  BoardView *board_ = nullptr;
  sandbox_lab3::Lab3View *lab3View_ = nullptr;
  sandbox_lab3::Lab3Panel *lab3Panel_ = nullptr;
  sandbox_lab4::Lab4View *lab4View_ = nullptr;
  sandbox_lab4::Lab4Panel *lab4Panel_ = nullptr;
  sandbox_analog_ui::TrAmpPanel *ampPanel_ = nullptr;
  sandbox_analog_ui::TwoTrPanel *twoPanel_ = nullptr;
  sandbox_analog_ui::TrAmpView *ampView_ = nullptr;
  sandbox_analog_ui::TwoTrView *twoView_ = nullptr;
  sandbox_analog::AnalogPanel *anPanel_ = nullptr;
  sandbox_analog::AnalogView *anView_ = nullptr;
  sandbox_analog_ui::TrSwitchPanel *swPanel_ = nullptr;
  sandbox_analog_ui::MosModesPanel *mosPanel_ = nullptr;
  sandbox_mos_modes::MosModesView *mosView_ = nullptr;
  // The MOSFET panel's changes only redraw its panel and picture.
  void mosChanged();
  ZoomPill *zoomPill_ = nullptr;
  QWidget *bench_ = nullptr;
  TerminalPanel *terminal_ = nullptr;
  PhonePanel *phone_ = nullptr;
  CanMonitorPanel *can_ = nullptr;
  QWidget *scopeBench_ = nullptr;
  // The circuit benches' settings as the example's setup left them (its scope note quotes them).
  std::vector<std::pair<std::string, std::string>> exampleBench_;
  ScopeScreen *scopeScreen_ = nullptr;
  ScopeKeys *scopeKeys_ = nullptr;
  ScopeMeasureView *scopeMeas_ = nullptr;
  ScopeControls *scopeControls_ = nullptr;
  QWidget *scopeNoteBox_ = nullptr;
  QLabel *scopeNoteText_ = nullptr;
  GeneratorPanel *genPanel_ = nullptr;
  GenSummary *genSummary_ = nullptr;
  QWidget *sidePanel_ = nullptr;  // the plain wide layout's terminal, phone or CAN monitor
  QWidget *topRow_ = nullptr;
  QWidget *leftCol_ = nullptr;
  QWidget *paneUnder_ = nullptr;
  QWidget *pane_ = nullptr;
  QLabel *standHint_ = nullptr;
  QWidget *narrowColumn_ = nullptr;
  QAbstractButton *run_ = nullptr, *step_ = nullptr, *stop_ = nullptr, *reset_ = nullptr;
  QSlider *speed_ = nullptr;
  QLabel *speedLabel_ = nullptr;
  QLabel *speedDrag_ = nullptr;
  QWidget *dot_ = nullptr;
  QLabel *status_ = nullptr;
  // The status line's size per shape of its text (digits as zeros), and the shape shown.
  QPointer<QLabel> statusFitFor_;
  QHash<QString, QSize> statusFits_;
  QString statusShape_;
  QLabel *statusTimer_ = nullptr;
  QLabel *lagNote_ = nullptr;
  QLabel *editedNote_ = nullptr;
  QWidget *msgList_ = nullptr;
  QVBoxLayout *msgTiles_ = nullptr;
  QPushButton *clear_ = nullptr;
  QLabel *startHint_ = nullptr;
  std::vector<::sandbox::SbMessage> shownMsgs_;
  std::vector<std::string> tileKeys_;  // each shown tile's message, newest first
  bool shownLive_ = false;
  bool msgsShown_ = false;
  std::optional<bool> tilesDark_;  // the theme the shown tiles were drawn for

  QTimer *ticker_ = nullptr;
  QTimer *saveTimer_ = nullptr;
  QElapsedTimer clock_;
  bool loading_ = false;
};

}  // namespace ui::sb
