/*
 * Puts a store's trouble with saving into words and keeps a bar on screen until it is over.
 * storeWriteFailure gives the reason as a clause, which storeTook places in a short notice about
 * one refused change and storeBarText in the bar's standing text. While that text is not empty a
 * timer runs poll, which asks the store to take over or to write again and then calls refresh.
 * refresh compares the store's role with the one it last saw, calls onWriter or onReader when it
 * differs, and sets the text, the visibility and the timer. An empty text means there is nothing
 * to report.
 */
#include "ui/app/store_bar.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>

#include "content/repository.h"
#include "ui/app/app_state.h"
#include "ui/kit/snack_bar.h"
#include "ui/theme/style.h"

namespace ui {

// The clause has no full stop, because callers put a lead-in before it and add the "." themselves.
// Kinds with wording of their own are tested first; the rest reach the general sentence at the
// end.
std::string storeWriteFailure(const L10n &t, const base::PrefProblem &p) {
  using K = base::PrefProblem::Kind;
  if (p.kind == K::inUse)
    return t.s("файл настроек открыт в другой запущенной копии Voltaria",
               "the settings file is open in another running copy of Voltaria");
  if (p.kind == K::notAFile) {
    // For this kind detail is a code word rather than a message to show, so it is translated here;
    // a word outside these four gets the general phrase.
    const std::string &w = p.detail;
    const std::string what = w == "folder"   ? t.s("папка", "a folder")
                             : w == "fifo"   ? t.s("канал (FIFO)", "a pipe (FIFO)")
                             : w == "device" ? t.s("устройство", "a device")
                             : w == "socket" ? t.s("сокет", "a socket")
                                             : t.s("не обычный файл", "something that is not a regular file");
    const std::string path = QDir::toNativeSeparators(QString::fromStdString(p.path)).toStdString();
    return t.isRu() ? "на месте файла настроек «" + path + "» — " + what + ", его нельзя ни прочитать, ни заменить"
                    : what + " stands where the settings file “" + path + "” should be, so it can be neither read nor replaced";
  }
  if (p.kind == K::busy)
    return t.s("другая запущенная копия Voltaria в это же время сохраняет файл настроек; это окно помнит "
               "изменения и запишет их, как только файл освободится",
               "another running copy of Voltaria is saving the settings file at the same time; this window keeps "
               "the changes and writes them as soon as the file is free");
  if (p.kind == K::lockFile) {
    const std::string path = QDir::toNativeSeparators(QString::fromStdString(p.path)).toStdString();
    const std::string detail = p.detail.empty() ? std::string() : " (" + p.detail + ")";
    return t.isRu() ? "файл блокировки «" + path + "» не открывается" + detail +
                          ": он принадлежит другому пользователю или закрыт для записи. Удалите его — это окно "
                          "само начнёт сохранять"
                    : "the lock file “" + path + "” cannot be opened" + detail +
                          ": it belongs to another user or is closed to writing. Delete it, and this window starts "
                          "saving by itself";
  }
  // Without a path the quotation marks below would stand empty, so the sentence does without a
  // name.
  if (p.path.empty()) return t.s("файл настроек недоступен для записи", "the settings file cannot be written");
  const std::string path = QDir::toNativeSeparators(QString::fromStdString(p.path)).toStdString();
  return t.s("файл «", "“") + path + t.s("» не записывается", "” cannot be written") +
         (p.detail.empty() ? std::string() : " (" + p.detail + ")");
}

bool storeTook(QWidget *from, content::Repository &repo, bool saved) {
  if (saved || repo.prefs().lastChangeKept()) return true;
  // Without a widget there is no window for the notice, and without an AppState no language. The
  // answer is still false, so the caller treats the change as not made even when nothing could be
  // shown.
  AppState *st = App::instance();
  if (!from || !st) return false;
  const L10n t = st->t();
  kit::SnackBarHost *host = kit::SnackBarHost::of(from->window());
  if (!host) return false;
  host->showOnTopic(kStoreNoticeTopic, QString::fromStdString(t.s("Изменение не сохранено: ", "The change was not saved: ") +
                                                             storeWriteFailure(t, repo.prefs().problem()) + "."));
  return false;
}

std::string storeBarText(const L10n &t, const base::FilePrefStore &prefs) {
  const bool reader = prefs.readOnly();
  // A reader has a text from the start, before any write was tried; a writer has one only while
  // its writes are failing.
  if (!prefs.isOpen() || (!reader && prefs.failuresInARow() == 0)) return {};
  std::string out;
  if (const auto &unread = prefs.unread()) {
    const std::string path = QDir::toNativeSeparators(QString::fromStdString(unread->path)).toStdString();
    out += t.s("Настройки не прочитаны: файл «", "The settings could not be read: the file “") + path +
           t.s("» повреждён, программа начала с настроек по умолчанию. ",
               "” is damaged, so the program started with the default settings. ");
  }
  const base::PrefProblem why = reader ? prefs.readOnlyReason() : prefs.problem();
  out += t.s("Изменения не сохраняются: ", "Changes are not being saved: ") + storeWriteFailure(t, why) + ".";
  if (reader && why.kind == base::PrefProblem::Kind::inUse)
    out += t.s(" Это окно начнёт сохранять, когда та копия закроется.",
               " This window starts saving once that copy is closed.");
  return out;
}

// writer_ starts as the store's present role, so the refresh that ends this constructor calls
// neither callback. startApp makes the first Server itself when the store already writes.
StoreBar::StoreBar(base::FilePrefStore &prefs, AppState &state, std::function<void()> onWriter,
                   std::function<void()> onReader, QWidget *parent)
    : QWidget(parent),
      prefs_(prefs),
      state_(&state),
      onWriter_(std::move(onWriter)),
      onReader_(std::move(onReader)),
      label_(new QLabel(this)),
      timer_(new QTimer(this)),
      writer_(!prefs.readOnly()) {
  setObjectName("storeBar");
  setAttribute(Qt::WA_StyledBackground);
  label_->setWordWrap(true);
  label_->setTextFormat(Qt::PlainText);
  auto *lay = new QHBoxLayout(this);
  lay->setContentsMargins(16, 8, 16, 8);
  lay->addWidget(label_);
  timer_->setInterval(kRetryMs);
  connect(timer_, &QTimer::timeout, this, &StoreBar::poll);
  connect(&state, &AppState::rootChanged, this, &StoreBar::refresh);
  // The refresh waits for the event loop, so the callbacks, which create or delete the Server, do
  // not run inside the store's own call. The guarded pointer covers a bar that is gone by then.
  prefs_.setOnWriterChanged([self = QPointer<StoreBar>(this)] {
    if (self) QTimer::singleShot(0, self, &StoreBar::refresh);
  });
  refresh();
}

void StoreBar::poll() {
  // A reader tries to become the writer; a writer whose writes failed (a full disk) tries
  // one again, so that the bar goes as soon as the cause has gone.
  if (prefs_.readOnly()) prefs_.tryTakeOver();
  else if (prefs_.failuresInARow() > 0) prefs_.retryWrite();
  // Needed after a failed attempt too, as the reason may have changed. When the attempt changed
  // the role, this call runs the callback, and the refresh queued by the store finds the role
  // unchanged.
  refresh();
}

QString StoreBar::text() const { return label_->text(); }

void StoreBar::refresh() {
  const bool writer = !prefs_.readOnly();
  if (writer != writer_) {
    // Stored before the callbacks run: a refresh reached from inside one, for example through a
    // failed write, then sees no change and does not call it again.
    writer_ = writer;
    if (writer && onWriter_) onWriter_();
    if (!writer && onReader_) onReader_();
  }
  // Read after the callbacks, so the text also covers a write that failed during them.
  const std::string text = state_ ? storeBarText(state_->t(), prefs_) : std::string();
  label_->setText(QString::fromStdString(text));
  // Restyled only when the theme moved: the bar refreshes every retry while it shows.
  const theme::ColorScheme &c = theme::current().scheme;
  const QString sheet =
      QStringLiteral("#storeBar { background: %1; } #storeBar QLabel { color: %2; background: transparent; }")
          .arg(theme::cssColor(c.errorContainer), theme::cssColor(c.onErrorContainer));
  if (sheet != styleSheet()) setStyleSheet(sheet);
  setVisible(!text.empty());
  // The bar said changes were not saved: its going is told once, so that the student knows
  // the work is kept again.
  if (notSaving_ && text.empty() && state_ && window() && window()->isVisible())
    kit::SnackBarHost::of(window())->showOnTopic(
        kStoreNoticeTopic, QString::fromStdString(state_->t().s("Изменения снова сохраняются.", "Changes are saved again.")));
  // Set after the test above, which needs the previous value. One failed write gives a text and
  // sets this to true; when a retry brings failuresInARow back to 0, the text is empty, the notice
  // appears and this turns false, so the next refresh is silent. If the window is hidden at that
  // moment, the notice is skipped for good.
  notSaving_ = !text.empty();
  // Keeps trying while it does not save; a store that saves is left alone.
  if (text.empty()) timer_->stop();
  else if (!timer_->isActive()) timer_->start();
}

}  // namespace ui
