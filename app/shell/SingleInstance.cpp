// The session's lock and the local socket a later copy knocks on.
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace pelorin::shell {

namespace {
constexpr const char* kRequest = "show\n";
constexpr const char* kAnswer = "ok";
constexpr const char* kWindowlessAnswer = "windowless";
}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), lock_(folder_ + QStringLiteral("/pelorin.lock")) {
  QDir().mkpath(folder_);
  QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  lock_.setStaleLockTime(0);  // only a lock whose process is gone is stale
}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::sessionFolder() {
  QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (base.isEmpty()) base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  return base + QStringLiteral("/pelorin");
}

SingleInstance::Claim SingleInstance::claim(int waitMs) {
  const QString socketPath = folder_ + QStringLiteral("/pelorin.socket");
  const QDeadlineTimer deadline(waitMs);
  for (;;) {
    if (lock_.tryLock(0)) {
      listen();
      return Claim::first;
    }
    // A lock that cannot be made at all (a read-only folder) says nothing
    // about another copy: this one runs.
    if (lock_.error() != QLockFile::LockFailedError) return Claim::first;

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime())))) {
      socket.write(kRequest);
      socket.flush();
      while (!socket.canReadLine() && !deadline.hasExpired() &&
             socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      }
      const QByteArray answer = socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
      if (answer == kAnswer) return Claim::answered;
      if (answer == kWindowlessAnswer) return Claim::windowless;
    }
    if (deadline.hasExpired()) return Claim::unanswered;
    // The other copy may still be starting: its socket comes right after its lock.
    QThread::msleep(100);
  }
}

bool SingleInstance::listen() {
  const QString socketPath = folder_ + QStringLiteral("/pelorin.socket");
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold the lock: a socket file left there belongs to a copy that is gone.
  QLocalServer::removeServer(socketPath);
  if (!server_->listen(socketPath)) return false;
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answer(socket); });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
      // A caller that says nothing is not kept.
      QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
    }
  });
  return true;
}

void SingleInstance::answer(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    if (socket->bytesAvailable() > 64) socket->abort();
    return;
  }
  const bool show = socket->readLine().trimmed() == QByteArray(kRequest).trimmed();
  if (show) {
    socket->write(QByteArray(windowless ? kWindowlessAnswer : kAnswer) + '\n');
    socket->flush();
  }
  socket->disconnectFromServer();
  if (show && onShowRequested) QMetaObject::invokeMethod(this, [this] { onShowRequested(); }, Qt::QueuedConnection);
}

}  // namespace pelorin::shell
