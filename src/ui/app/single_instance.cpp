#include "ui/app/single_instance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "base/os.h"

namespace ui::single_instance {
namespace {

// A peer that has not sent its request by then is dropped.
constexpr int kRequestMs = 2000;
constexpr int kRetryMs = 50;

}  // namespace

#ifndef Q_OS_WIN
namespace {

// A folder only this user can enter: a socket there cannot be taken or read by others.
bool ownFolder(const std::string &path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// $XDG_CACHE_HOME/voltaria/run, else ~/.cache/voltaria/run; empty when neither is known.
std::string cacheSocketFolder() {
  const QByteArray xdg = qgetenv("XDG_CACHE_HOME");
  if (!xdg.isEmpty() && xdg.startsWith('/')) return xdg.toStdString() + "/voltaria/run";
  const QByteArray home = qgetenv("HOME");
  if (!home.isEmpty() && home.startsWith('/')) return home.toStdString() + "/.cache/voltaria/run";
  return {};
}

}  // namespace
#endif

QStringList socketFolders() {
#ifdef Q_OS_WIN
  return {QString()};  // pipe names are global to the session already
#else
  QStringList out;
  auto add = [&](const std::string &folder) {
    const QString clean = QDir::cleanPath(QString::fromStdString(folder));
    if (!out.contains(clean)) out << clean;
  };
  const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && runtime.startsWith('/') && ownFolder(runtime.toStdString())) add(runtime.toStdString());
  // The runtime folder a session gives the user, for a start whose environment lacks it.
  const std::string session = "/run/user/" + std::to_string(::getuid());
  if (ownFolder(session)) add(session);
  // A fixed place, not the temporary folder: TMPDIR differs between starts.
  const std::string fixed = fixedSocketFolder("/tmp/voltaria-" + std::to_string(::getuid()), cacheSocketFolder());
  if (!fixed.empty()) add(fixed);
  if (out.isEmpty()) out << QString();
  return out;
#endif
}

QString socketFolder() { return socketFolders().front(); }

#ifndef Q_OS_WIN
std::string fixedSocketFolder(const std::string &preferred, const std::string &fallback) {
  ::mkdir(preferred.c_str(), 0700);
  if (ownFolder(preferred)) return preferred;
  // Another user made that name first (or others may enter it): nobody else can make a
  // folder under the user's own cache folder.
  if (!fallback.empty() && base::os::makeFolders(fallback, nullptr) && ownFolder(fallback)) return fallback;
  return {};
}
#endif

QStringList serverNames(const std::string &storeFile) {
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(storeFile), ec);
  if (!ec) {
    const std::filesystem::path canon = std::filesystem::weakly_canonical(path, ec);
    if (!ec) path = canon;
  }
  const QString full = QDir::cleanPath(QString::fromStdString(path.lexically_normal().string()));
  const QByteArray hash = QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha256).toHex();
  const QString name = QStringLiteral("voltaria-") + QString::fromLatin1(hash.left(32));
  QStringList out;
  for (const QString &folder : socketFolders()) out << (folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
  return out;
}

QString serverName(const std::string &storeFile) { return serverNames(storeFile).front(); }

bool handOver(const QStringList &names, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  auto left = [&] { return std::max(1, timeoutMs - static_cast<int>(clock.elapsed())); };
  QLocalSocket socket;
  // The copy that holds the store starts listening right after it took the lock; a place
  // where nobody listens refuses at once, so every place is tried in each round.
  for (bool connected = false; !connected;) {
    for (const QString &name : names) {
      socket.connectToServer(name);
      if (socket.waitForConnected(std::min(left(), 500))) {
        connected = true;
        break;
      }
      socket.abort();
    }
    if (connected) break;
    if (clock.elapsed() + kRetryMs >= timeoutMs) return false;
    QThread::msleep(kRetryMs);
  }
  // The running copy may take the foreground only when the one the user started allows it.
  base::os::allowForegroundHandover();
  socket.write(kShow, static_cast<qint64>(std::strlen(kShow)));
  if (!socket.waitForBytesWritten(left())) return false;
  const qint64 want = static_cast<qint64>(std::strlen(kShown));
  QByteArray answer;
  while (answer.size() < want) {
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left())) break;
    answer += socket.read(want - answer.size());
  }
  answer += socket.read(want - answer.size());
  return answer == kShown;
}

Server::Server(QWidget *window, const QStringList &names) : QObject(window), window_(window) {
  for (const QString &name : names) {
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(4);
    connect(server, &QLocalServer::newConnection, this, [this, server] { accept(server); });
    // Only the copy that holds the store's lock listens, so a socket left under this name
    // belongs to a copy that died.
    if (!server->listen(name)) {
      QLocalServer::removeServer(name);
      server->listen(name);
    }
    servers_.push_back(server);
  }
}

bool Server::listening() const {
  return std::any_of(servers_.begin(), servers_.end(), [](const QLocalServer *s) { return s->isListening(); });
}

void Server::accept(QLocalServer *server) {
  while (QLocalSocket *socket = server->nextPendingConnection()) {
    auto drop = [socket] {
      socket->abort();
      socket->deleteLater();
    };
    QTimer::singleShot(kRequestMs, socket, drop);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto got = std::make_shared<QByteArray>();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, got, drop] {
      const QByteArray want(kShow);
      *got += socket->read(want.size() - got->size());
      // Nothing but the one request is ever acted on.
      if (!want.startsWith(*got)) return drop();
      if (got->size() < want.size()) return;
      disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
      if (window_->isMinimized()) window_->setWindowState(window_->windowState() & ~Qt::WindowMinimized);
      window_->show();
      window_->raise();
      window_->activateWindow();
      socket->write(kShown, static_cast<qint64>(std::strlen(kShown)));
      socket->flush();
      socket->disconnectFromServer();
      emit shown();
    });
  }
}

}  // namespace ui::single_instance
