#pragma once
// One running copy per preference store: the copy that writes the store listens on a
// local socket, and a copy started later asks it to bring its window forward, then exits.
#include <QLocalServer>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

class QWidget;

namespace ui::single_instance {

// The one request the running copy answers, and its answer.
inline constexpr char kShow[] = "show\n";
inline constexpr char kShown[] = "ok\n";

// The local socket's name for a store file: "voltaria-" and a hash of its canonical path
// (links and "." / ".." resolved), so the name holds only hex digits whatever the path
// holds, every spelling of one store finds one socket, and two stores never share one. On
// POSIX it lies in a folder of the user's own: the runtime folder ($XDG_RUNTIME_DIR, else
// /run/user/<uid>) and a folder of the user's under /tmp. A copy listens in every one of
// them and a later start tries each in turn, so the two find each other whatever their
// XDG_RUNTIME_DIR and TMPDIR say.
QStringList serverNames(const std::string &storeFile);
// The first of serverNames: where a later start looks first.
QString serverName(const std::string &storeFile);
// The folders serverNames places sockets in, first first; one empty entry where the system's
// default place is used.
QStringList socketFolders();
QString socketFolder();
// The fixed folder among socketFolders (POSIX): preferred, made when missing, when it is the
// user's own and closed to others; else fallback (made when missing) when that is; else empty.
std::string fixedSocketFolder(const std::string &preferred, const std::string &fallback);

// Asks the copy listening under one of names (tried in turn) to bring its window forward;
// true when it answered within timeoutMs that it did.
bool handOver(const QStringList &names, int timeoutMs = 3000);
inline bool handOver(const QString &name, int timeoutMs = 3000) { return handOver(QStringList{name}, timeoutMs); }

// Listens for "show" under every one of names, for this user only; any other request is
// dropped.
class Server : public QObject {
  Q_OBJECT
 public:
  // The server belongs to window, which it brings forward.
  Server(QWidget *window, const QStringList &names);
  Server(QWidget *window, const QString &name) : Server(window, QStringList{name}) {}
  // Listening under at least one name.
  bool listening() const;

 signals:
  // The window was brought forward for a copy started later.
  void shown();

 private:
  void accept(QLocalServer *server);
  QWidget *window_;
  std::vector<QLocalServer *> servers_;
};

}  // namespace ui::single_instance
