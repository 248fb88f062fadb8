#pragma once
// Snack bars: short notices at the bottom of a window, one at a time, queued, each with an
// optional action and its own duration. The host belongs to the window, so a notice asked
// for by a page that has since closed still shows.
#include <QObject>
#include <QPointer>
#include <QString>
#include <deque>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace kit {

// Marks a bar at the bottom of a page (the reading bar) that notices must not cover: a
// notice shown while it is visible sits above it, so its buttons still take the first click.
void keepClearOfSnackBars(QWidget *bottomBar);

class SnackBarHost : public QObject {
  Q_OBJECT
 public:
  static constexpr int kDefaultMs = 4000;

  // The host of w's window, made on first use.
  static SnackBarHost *of(QWidget *w);

  void show(const QString &text, int durationMs = kDefaultMs, const QString &actionLabel = {},
            std::function<void()> action = {});
  // A notice on one topic that takes the place of the topic's earlier notice, on screen or
  // queued: a newer state of one thing is never told behind an older one that no longer holds.
  void showOnTopic(const QString &topic, const QString &text, int durationMs = kDefaultMs);
  // Hides the notice on screen (the next queued one follows).
  void hideCurrent();
  // Drops every notice, shown and queued.
  void clear();

  // The notice on screen; null when none.
  QWidget *current() const;
  QString currentText() const;
  int currentDuration() const { return currentMs_; }
  int queued() const { return static_cast<int>(queue_.size()); }

 signals:
  void shown(const QString &text);

 protected:
  bool eventFilter(QObject *o, QEvent *e) override;

 private:
  explicit SnackBarHost(QWidget *window);
  struct Item {
    QString text;
    int ms;
    QString actionLabel;
    std::function<void()> action;
    QString topic;
  };
  void next();
  void place();

  QWidget *window_;
  QPointer<QWidget> bar_;
  QLabel *label_ = nullptr;
  QPushButton *actionBtn_ = nullptr;
  QTimer *timer_;
  std::deque<Item> queue_;
  int currentMs_ = 0;
  QString currentTopic_;
  std::function<void()> currentAction_;
};

}  // namespace kit
