#pragma once
// The standing notice of a store that does not save: shown above the screens for as long as
// changes are not reaching the file (another copy writes it, its folder refuses writes, or
// writes keep failing), with the reason; gone as soon as the cause is (the window became the
// writer, a retried write landed), which a short notice then tells once. While the store
// only reads it keeps trying to become the writer, and the copy that becomes it starts
// answering later starts (the hand-over).
#include <QPointer>
#include <QWidget>
#include <functional>

#include "base/prefs.h"
#include "l10n/l10n.h"

class QLabel;
class QTimer;

namespace content {
class Repository;
}

namespace ui {

class AppState;

// The topic of the notices about saving: a later one replaces an earlier one.
inline const QString kStoreNoticeTopic = QStringLiteral("store");

class StoreBar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kRetryMs = 2000;

  // The bar belongs to parent (put into its layout by the caller). onWriter is called each
  // time the store becomes the writer, onReader each time it stops being it.
  StoreBar(base::FilePrefStore &prefs, AppState &state, std::function<void()> onWriter,
           std::function<void()> onReader, QWidget *parent);

  // Tries the lock again when the store only reads, or a write again when writes failed, and
  // shows or hides the bar.
  void poll();
  // Shows or hides the bar for the store's state, in the interface language.
  void refresh();
  QString text() const;

 private:
  base::FilePrefStore &prefs_;
  QPointer<AppState> state_;
  std::function<void()> onWriter_, onReader_;
  QLabel *label_;
  QTimer *timer_;
  bool writer_;
  bool notSaving_ = false;
};

// Why the store did not take a write, as a clause in t's language.
std::string storeWriteFailure(const L10n &t, const base::PrefProblem &problem);

// Whether a change the store was asked for counts as made: saved, or refused but kept to be
// written by the next save that works. When it does not, the student is told why at from's
// window, and the caller leaves its state as it was.
bool storeTook(QWidget *from, content::Repository &repo, bool saved);

// The bar's text for the store's state in the interface language; empty when it saves.
std::string storeBarText(const L10n &t, const base::FilePrefStore &prefs);

}  // namespace ui
