#pragma once
// The card of the open task: the title line, the statement and the note of its kind, the
// answer boxes, Check, Hint and Review, the revealed hints, the last verdict and, once
// the task is solved, the review with the link to its course section.
#include <QFrame>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "l10n/l10n.h"
#include "practicum/task.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace ui::practicum {

// One verdict in the current language: green with a tick when passed, red otherwise.
class VerdictBox : public QFrame {
  Q_OBJECT
 public:
  VerdictBox(const ::practicum::PrVerdict &verdict, const L10n &l10n, QWidget *parent = nullptr);
  QString text() const;

 private:
  QLabel *text_;
};

class PracticumCard : public QFrame {
  Q_OBJECT
 public:
  static constexpr int kCheckDelayMs = 40;
  // While a check runs, the window is painted and the progress line renewed this often.
  static constexpr int kPaintEveryMs = 50;
  using CtxFn = std::function<::practicum::PrCtx()>;

  PracticumCard(const ::practicum::PracticumTask &task, const L10n &l10n, CtxFn ctx, std::function<void()> onClose,
                std::function<void()> onSection, QWidget *parent = nullptr);
  ~PracticumCard() override;

  // Another task resets the boxes, hints, verdict and review; the same id keeps them.
  void setTask(const ::practicum::PracticumTask &task, std::function<void()> onSection);
  const ::practicum::PracticumTask &task() const { return *task_; }
  // Starts the check flow: busy, the 40 ms wait, then the check.
  void check();
  void showHint();
  void openReview();

  bool busy() const { return busy_; }
  int hintsShown() const { return hintsShown_; }
  bool reviewOpen() const { return reviewOpen_; }
  const std::optional<::practicum::PrVerdict> &verdict() const { return verdict_; }
  const std::vector<QLineEdit *> &boxes() const { return boxes_; }
  QPushButton *checkButton() const { return check_; }
  QPushButton *hintButton() const { return hint_; }
  QPushButton *reviewButton() const { return review_; }
  QLabel *numberLabel() const { return number_; }
  QWidget *solvedBadge() const { return badge_; }
  QLabel *solvedBadgeText() const { return badgeText_; }
  VerdictBox *verdictBox() const { return verdictBox_; }
  QWidget *reviewPanel() const { return reviewPanel_; }
  QLabel *noteLabel() const { return note_; }
  // The line under the buttons while a check runs.
  QLabel *progressLabel() const { return progress_; }

 protected:
  void resizeEvent(QResizeEvent *e) override;

 private:
  void build();
  void refresh();
  void finishCheck(std::string id);
  const ::practicum::PracticumTask *task_;
  L10n l10n_;
  CtxFn ctx_;
  std::function<void()> onClose_, onSection_;
  std::vector<QLineEdit *> boxes_;
  int hintsShown_ = 0;
  std::optional<::practicum::PrVerdict> verdict_;
  bool busy_ = false;
  bool reviewOpen_ = false;
  bool checkBusyIcon_ = false;
  int listener_ = 0;

  QVBoxLayout *layout_ = nullptr;
  QWidget *content_ = nullptr;
  QLabel *number_ = nullptr;
  QWidget *badge_ = nullptr;
  QLabel *badgeText_ = nullptr;
  QLabel *note_ = nullptr;
  QPushButton *check_ = nullptr;
  QPushButton *hint_ = nullptr;
  QPushButton *review_ = nullptr;
  QLabel *progress_ = nullptr;
  QVBoxLayout *hints_ = nullptr;
  QVBoxLayout *verdictSlot_ = nullptr;
  VerdictBox *verdictBox_ = nullptr;
  QWidget *reviewPanel_ = nullptr;
};

}  // namespace ui::practicum
