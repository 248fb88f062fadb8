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
#include <memory>

#include "base/os.h"

namespace ui::single_instance {
namespace {

// A peer that has not sent its request by then is dropped.
constexpr int kRequestMs = 2000;
constexpr int kRetryMs = 50;

}  // namespace

QString serverName(const std::string &storeFile) {
  const QString full = QDir::cleanPath(QFileInfo(QString::fromStdString(storeFile)).absoluteFilePath());
  const QByteArray hash = QCryptographicHash::hash(full.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("voltaria-") + QString::fromLatin1(hash.left(32));
}

bool handOver(const QString &name, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  auto left = [&] { return std::max(1, timeoutMs - static_cast<int>(clock.elapsed())); };
  QLocalSocket socket;
  // The copy that holds the store starts listening right after it took the lock.
  for (;;) {
    socket.connectToServer(name);
    if (socket.waitForConnected(left())) break;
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

Server::Server(QWidget *window, const QString &name)
    : QObject(window), window_(window), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->setMaxPendingConnections(4);
  connect(server_, &QLocalServer::newConnection, this, &Server::accept);
  // Only the copy that holds the store's lock listens, so a socket left under this name
  // belongs to a copy that died.
  if (!server_->listen(name)) {
    QLocalServer::removeServer(name);
    server_->listen(name);
  }
}

void Server::accept() {
  while (QLocalSocket *socket = server_->nextPendingConnection()) {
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
