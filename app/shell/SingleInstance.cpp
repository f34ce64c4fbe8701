// The session's lock and the local socket a later copy knocks on.
#include "SingleInstance.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <filesystem>
#include <system_error>

#include "RingFolder.h"

namespace pelorin::shell {

namespace {
// Takes the session's lock or, when another process holds it, sends one line over the local socket
// and turns the reply into a Claim. The copy that gets the lock opens the server in listen(), and
// each connection there ends up in answer(). Both ends use these strings, so a change to one
// alters what running copies understand.
constexpr const char* kRequest = "show\n";
constexpr const char* kAnswer = "ok";
constexpr const char* kWindowlessAnswer = "windowless";
}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      folderUsable_(ring::makePrivateFolder(folder_.toStdString()) == nullptr),
      lock_((folder_ + QStringLiteral("/pelorin.lock")).toStdString()) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
}

QString SingleInstance::sessionFolder() { return QString::fromStdString(ring::userFolder()); }

SingleInstance::Claim SingleInstance::claim(int waitMs) {
  const QString socketPath = folder_ + QStringLiteral("/pelorin.socket");
  const QDeadlineTimer deadline(waitMs);
  if (!folderUsable_) return Claim::first;
  for (;;) {
    switch (lock_.take()) {
      case SingleInstanceLock::Take::taken:
        listen();
        return Claim::first;
      case SingleInstanceLock::Take::unusable:
        return Claim::first;
      case SingleInstanceLock::Take::held:
        break;
    }

    QLocalSocket socket;
    socket.connectToServer(socketPath);
    // One connection attempt gets at most 500 ms, less when the deadline is nearer, so a long
    // waitMs is spent on several rounds that each try the lock again.
    if (socket.waitForConnected(static_cast<int>(std::min<qint64>(500, deadline.remainingTime())))) {
      socket.write(kRequest);
      socket.flush();
      // A reply can arrive in pieces, so this waits for a whole line. A lost connection ends the
      // wait early, and the outer loop then retries until the deadline.
      while (!socket.canReadLine() && !deadline.hasExpired() &&
             socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
      }
      const QByteArray answer = socket.canReadLine() ? socket.readLine().trimmed() : QByteArray();
      if (answer == kAnswer) return Claim::answered;
      if (answer == kWindowlessAnswer) return Claim::windowless;
    }
    // Tested after the attempt, so even a waitMs of 0 tries the lock and the socket once.
    if (deadline.hasExpired()) return Claim::unanswered;
    // The other copy may still be starting: its socket comes right after its lock.
    QThread::msleep(100);
  }
}

bool SingleInstance::listen() {
  const QString socketPath = folder_ + QStringLiteral("/pelorin.socket");
  server_ = std::make_unique<QLocalServer>();
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  // We hold the lock: whatever is at the socket's path (a socket left by a
  // copy that is gone, or anything else) is stale.
  std::error_code ignored;
  std::filesystem::remove_all(socketPath.toStdString(), ignored);
  if (!server_->listen(socketPath)) return false;
  connect(server_.get(), &QLocalServer::newConnection, this, [this] {
    // One signal may stand for several waiting connections, so the queue is drained.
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
  // Part of a line is left in the buffer for the next readyRead; more than 64 bytes without a
  // newline ends the connection.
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
  // Queued, so the callback runs from the event loop after the reply is sent, and is dropped if
  // this object goes first.
  if (show && onShowRequested) QMetaObject::invokeMethod(this, [this] { onShowRequested(); }, Qt::QueuedConnection);
}

}  // namespace pelorin::shell
