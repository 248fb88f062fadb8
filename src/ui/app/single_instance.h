#pragma once
// One running copy per preference store: the copy that writes the store listens on a
// local socket, and a copy started later asks it to bring its window forward, then exits.
#include <QLocalServer>
#include <QString>
#include <string>

class QWidget;

namespace ui::single_instance {

// The one request the running copy answers, and its answer.
inline constexpr char kShow[] = "show\n";
inline constexpr char kShown[] = "ok\n";

// The local socket's name for a store file: a hash of its full path, so the name holds
// only hex digits whatever the path holds, and two stores never share one.
QString serverName(const std::string &storeFile);

// Asks the copy listening under name to bring its window forward; true when it answered
// within timeoutMs that it did.
bool handOver(const QString &name, int timeoutMs = 3000);

// Listens for "show" under a name, for this user only; any other request is dropped.
class Server : public QObject {
  Q_OBJECT
 public:
  // The server belongs to window, which it brings forward.
  Server(QWidget *window, const QString &name);
  bool listening() const { return server_->isListening(); }

 signals:
  // The window was brought forward for a copy started later.
  void shown();

 private:
  void accept();
  QWidget *window_;
  QLocalServer *server_;
};

}  // namespace ui::single_instance
