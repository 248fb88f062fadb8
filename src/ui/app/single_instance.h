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

// The local socket's name for a store file: "voltaria-" and a hash of its canonical path
// (links and "." / ".." resolved), so the name holds only hex digits whatever the path
// holds, every spelling of one store finds one socket, and two stores never share one. On
// POSIX it lies in the user's runtime folder ($XDG_RUNTIME_DIR, else a folder of the
// user's own under /tmp), which every start of the same user finds whatever its TMPDIR.
QString serverName(const std::string &storeFile);
// The folder serverName places sockets in; empty where the system's default place is used.
QString socketFolder();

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
