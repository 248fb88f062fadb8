#pragma once
// The sandbox screen: stand chooser, examples, the C editor, run controls, the status
// line, the message list and the board picture, refreshed after every frame.
#include <QElapsedTimer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "l10n/l10n.h"
#include "sandbox/session.h"

class QBoxLayout;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;
class QTimer;
class QTreeWidget;

namespace ui::sb {

class BoardView;
class CodeEditor;
class TerminalPanel;

class SandboxScreen : public QWidget {
  Q_OBJECT
 public:
  // Wide layouts from this window width on.
  static constexpr int kWideFrom = 900;

  SandboxScreen(base::PrefStore *prefs, Lang lang, bool dark, const std::optional<std::string> &ex = std::nullopt,
                QWidget *parent = nullptr);
  ~SandboxScreen() override;

  ::sandbox::SandboxSession &session() { return *session_; }
  CodeEditor *editor() const { return editor_; }
  BoardView *boardView() const { return board_; }
  QListWidget *messageList() const { return messages_; }
  QLabel *statusLabel() const { return status_; }
  QTreeWidget *examplesColumn() const { return examples_; }
  QWidget *benchArea() const { return bench_; }
  TerminalPanel *terminal() const { return terminal_; }
  bool wide() const { return wide_; }
  // One frame of the run loop at the given frame-clock time (the timer passes its own).
  void frame(int64_t elapsedUs);
  void runClicked();
  void stepClicked();
  void resetClicked();
  void stopClicked();

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void refresh();
  void refreshMessages();
  void loadEditor();
  void relayout();
  void fillExamples();
  void showUndo();
  // Bench panels of the current stand; made again at every stand change.
  void rebuildBench();
  QString tr2(std::string_view ru, std::string_view en) const;

  std::unique_ptr<::sandbox::SandboxSession> session_;
  Lang lang_;
  QBoxLayout *main_ = nullptr;
  QWidget *left_ = nullptr;
  QWidget *right_ = nullptr;
  QComboBox *stands_ = nullptr;
  QTreeWidget *examples_ = nullptr;
  QPushButton *examplesToggle_ = nullptr;
  CodeEditor *editor_ = nullptr;
  BoardView *board_ = nullptr;
  QWidget *bench_ = nullptr;
  TerminalPanel *terminal_ = nullptr;
  QPushButton *run_ = nullptr, *step_ = nullptr, *reset_ = nullptr, *stop_ = nullptr;
  QSlider *speed_ = nullptr;
  QLabel *speedLabel_ = nullptr;
  QLabel *status_ = nullptr;
  QListWidget *messages_ = nullptr;
  QTimer *ticker_ = nullptr;
  QTimer *saveTimer_ = nullptr;
  QElapsedTimer clock_;
  bool wide_ = true;
  bool loading_ = false;
  size_t shownMessages_ = size_t(-1);
};

}  // namespace ui::sb
