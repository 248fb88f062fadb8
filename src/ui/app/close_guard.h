#pragma once
// Keeps the window while changes it showed as made are not in the settings file yet (another
// copy's save holds the folder, the disk is full, or this copy only reads the store and holds
// solves): a line says the window is saving and what closing now would lose, the store is
// tried again every moment, and the window closes by itself once nothing is left unsaved, or
// at once when the student chooses to close anyway.
#include <QPointer>
#include <QWidget>
#include <string>
#include <vector>

#include "base/prefs.h"
#include "l10n/l10n.h"

class QLabel;
class QPushButton;
class QTimer;

namespace ui {

class AppState;

// What closing now would lose, as words of t's language for the keys the store has not saved
// and the solves it does not hold ("the settings, the trainer's answers"); empty when nothing.
std::string unsavedWork(const L10n &t, const std::vector<std::string> &keys, int unsavedSolves);

class CloseGuard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRetryMs = 500;

  // Watches window's close requests; the line lives in parent's layout (put there by the
  // caller) and shows only while a close waits.
  CloseGuard(base::FilePrefStore &prefs, AppState &state, QWidget *window, QWidget *parent);

  // True while a close request waits for the store.
  bool waiting() const { return waiting_; }
  QString text() const;
  // Closes the window now, whatever is unsaved.
  void closeAnyway();
  // Tries the store again; closes the window when nothing is left unsaved.
  void poll();

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  // Whether anything shown as done is not in the file yet.
  bool unsaved() const;
  void refresh();
  void letGo();
  base::FilePrefStore &prefs_;
  QPointer<AppState> state_;
  QPointer<QWidget> window_;
  QLabel *label_;
  QPushButton *anyway_;
  QTimer *timer_;
  bool waiting_ = false;
  bool letGo_ = false;
};

}  // namespace ui
