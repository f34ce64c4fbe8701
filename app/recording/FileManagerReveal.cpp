/*
 * Asks the desktop's file manager over the session bus to show files, sending one ShowItems call
 * for the whole list. URLs that are not local files are left out, and nothing is sent if none
 * remain.
 */
#include "FileManagerReveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QStringList>

namespace pelorin::recording {

void showInFileManager(const QUrl& file) { showInFileManager(QList<QUrl>{file}); }

void showInFileManager(const QList<QUrl>& files) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QStringList uris;
  for (const QUrl& f : files)
    if (f.isLocalFile()) uris << f.toString(QUrl::FullyEncoded);
  if (uris.isEmpty()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << uris << QString();
  // Sent without waiting for the reply, so the caller is not held up.
  bus.asyncCall(call);
}

}  // namespace pelorin::recording
