/*
 * Holds back a window's close request while the preference store or the practicum progress still
 * has something unsaved. The event filter catches the request, tries once to save, and either lets
 * it through or shows the line and starts a timer. Each tick of poll tries again, and letGo closes
 * the window once nothing is left or the button is pressed. Two flags steer this: waiting_ marks a
 * held request, and letGo_ lets the close that follows pass the filter.
 */
#include "ui/app/close_guard.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "practicum/progress.h"
#include "ui/app/app_state.h"
#include "ui/app/store_bar.h"
#include "ui/app/window_place.h"
#include "ui/theme/style.h"

namespace ui {

namespace {

// A key shorter than p is compared with the length it has, so "ui" does not match "ui.".
bool startsWith(const std::string &s, std::string_view p) { return s.compare(0, p.size(), p) == 0; }

}  // namespace

// Sorts the keys into kinds first and words them afterwards, so ten unsaved "ui." keys still give
// one "the settings".
std::string unsavedWork(const L10n &t, const std::vector<std::string> &keys, int unsavedSolves) {
  // One phrase per kind of work, in a fixed order, each named once.
  enum Kind { settings, marks, places, trainer, solves, code, calc, other, kinds };
  bool has[kinds] = {};
  for (const std::string &k : keys) {
    // The exact key comes before the "sandbox." prefix below, which would otherwise count solved
    // tasks as Lab programs.
    if (k == "sandbox.practicum.solved") has[solves] = true;
    else if (startsWith(k, "ui.")) has[settings] = true;
    else if (startsWith(k, "read.") || startsWith(k, "bm.")) has[marks] = true;
    else if (startsWith(k, "pos.") || k == "last.section") has[places] = true;
    else if (startsWith(k, "trainer.")) has[trainer] = true;
    else if (startsWith(k, "sandbox.")) has[code] = true;
    else if (startsWith(k, "sci.") || startsWith(k, "calc.")) has[calc] = true;
    else has[other] = true;
  }
  if (unsavedSolves > 0) has[solves] = true;
  // Indexed by Kind: both lists must follow the enum's order, and a new kind needs an entry in
  // each.
  const char *ru[kinds] = {"настройки",     "отметки о прочтении и закладки", "места чтения", "ответы тренажёру",
                           "решённые задачи", "программы лаборатории",        "состояние калькуляторов",
                           "прочие изменения"};
  const char *en[kinds] = {"the settings",       "read marks and bookmarks", "reading places",
                           "the trainer's answers", "solved tasks",           "Lab programs",
                           "the calculators' state", "other changes"};
  std::string out;
  for (int k = 0; k < kinds; ++k) {
    if (!has[k]) continue;
    if (!out.empty()) out += ", ";
    out += t.isRu() ? ru[k] : en[k];
  }
  return out;
}

CloseGuard::CloseGuard(base::FilePrefStore &prefs, AppState &state, QWidget *window, QWidget *parent)
    : QWidget(parent),
      prefs_(prefs),
      state_(&state),
      window_(window),
      label_(new QLabel(this)),
      anyway_(new QPushButton(this)),
      timer_(new QTimer(this)) {
  setObjectName("closeGuard");
  setAttribute(Qt::WA_StyledBackground);
  label_->setObjectName("closeGuardText");
  label_->setWordWrap(true);
  // Stops the label from guessing at rich text, so the words show exactly as built.
  label_->setTextFormat(Qt::PlainText);
  anyway_->setObjectName("closeAnyway");
  auto *lay = new QHBoxLayout(this);
  lay->setContentsMargins(16, 8, 16, 8);
  lay->setSpacing(12);
  lay->addWidget(label_, 1);
  lay->addWidget(anyway_, 0, Qt::AlignVCenter);
  connect(anyway_, &QPushButton::clicked, this, &CloseGuard::closeAnyway);
  timer_->setInterval(kRetryMs);
  connect(timer_, &QTimer::timeout, this, &CloseGuard::poll);
  connect(&state, &AppState::rootChanged, this, &CloseGuard::refresh);
  // The close event goes to the window, not to this child widget, hence a filter.
  if (window_) window_->installEventFilter(this);
  // An explicit hide keeps the line out of sight when the parent is shown.
  hide();
}

QString CloseGuard::text() const { return label_->text(); }

namespace {

// The window's own place is stored as it closes; it was never shown as a change, so it alone
// does not hold the window.
std::vector<std::string> shownKeys(const base::FilePrefStore &prefs) {
  std::vector<std::string> keys = prefs.unsavedKeys();
  keys.erase(std::remove(keys.begin(), keys.end(), std::string(window_place::kPrefKey)), keys.end());
  return keys;
}

}  // namespace

bool CloseGuard::unsaved() const {
  // A store that is not open has nowhere to write, so it never holds the window, even with solves
  // unsaved.
  if (!prefs_.isOpen()) return false;
  return !shownKeys(prefs_).empty() || ::practicum::practicumProgress().unsaved() > 0;
}

bool CloseGuard::eventFilter(QObject *o, QEvent *e) {
  // Once letGo_ is set, the close event passes on like any other.
  if (o != window_ || e->type() != QEvent::Close || letGo_) return QWidget::eventFilter(o, e);
  // Pages store what they would store as they go, then the store gets one more try (a brief
  // one after a refusal): most closes go at once.
  if (state_) emit state_->aboutToClose();
  if (prefs_.isOpen()) {
    // Taking over comes first, because solves are synced only when this copy is no longer
    // read-only.
    if (prefs_.readOnly()) prefs_.tryTakeOver();
    if (prefs_.unsavedChanges() > 0) prefs_.retryWrite();
    if (!prefs_.readOnly() && ::practicum::practicumProgress().unsaved() > 0) ::practicum::practicumProgress().sync();
  }
  if (!unsaved()) {
    letGo_ = true;
    return QWidget::eventFilter(o, e);
  }
  // A close event starts out accepted; without ignore the window would go even though the filter
  // swallows the event.
  e->ignore();
  // A second close request during the wait leaves the running timer alone instead of starting its
  // interval again.
  if (!waiting_) {
    waiting_ = true;
    timer_->start();
  }
  refresh();
  show();
  anyway_->setFocus(Qt::OtherFocusReason);
  return true;
}

void CloseGuard::poll() {
  if (!waiting_) return;
  // A read-only copy first has to take the store over; only then are its solves synced. Otherwise
  // a tick retries the write when changes are pending.
  if (prefs_.readOnly()) {
    prefs_.tryTakeOver();
    if (!prefs_.readOnly()) ::practicum::practicumProgress().sync();
  } else if (prefs_.unsavedChanges() > 0) {
    prefs_.retryWrite();
  }
  if (!unsaved()) {
    letGo();
    return;
  }
  refresh();
}

void CloseGuard::closeAnyway() { letGo(); }

// The order matters: close sends its event straight back through eventFilter, so letGo_ must be
// set before it or the request could be held again.
void CloseGuard::letGo() {
  waiting_ = false;
  timer_->stop();
  letGo_ = true;
  hide();
  if (window_) window_->close();
}

void CloseGuard::refresh() {
  // Also runs when language or theme changes, so a waiting line follows them; with no close
  // waiting there is nothing to word.
  if (!waiting_ || !state_) return;
  const L10n t = state_->t();
  // Being read-only has its own reason, which takes precedence over the last write problem.
  const base::PrefProblem why = prefs_.readOnly() ? prefs_.readOnlyReason() : prefs_.problem();
  const std::string lost = unsavedWork(t, shownKeys(prefs_), ::practicum::practicumProgress().unsaved());
  std::string text = t.s("Сохранение… Окно закроется само, как только изменения будут записаны: ",
                         "Saving… The window closes by itself once the changes are written: ");
  text += storeWriteFailure(t, why) + ".";
  if (!lost.empty()) text += t.s(" Если закрыть сейчас, пропадут ", " Closing now loses ") + lost + ".";
  label_->setText(QString::fromStdString(text));
  anyway_->setText(QString::fromStdString(t.s("Закрыть без сохранения", "Close anyway")));
  const theme::ColorScheme &c = theme::current().scheme;
  const QString sheet =
      QStringLiteral("#closeGuard { background: %1; } #closeGuard QLabel { color: %2; background: transparent; }")
          .arg(theme::cssColor(c.secondaryContainer), theme::cssColor(c.onSecondaryContainer));
  // This runs on every tick of the wait, and setting a style sheet restyles the widget and its
  // children, so an unchanged one is skipped.
  if (sheet != styleSheet()) setStyleSheet(sheet);
}

}  // namespace ui
