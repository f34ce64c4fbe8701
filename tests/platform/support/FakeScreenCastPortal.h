/*
 * CreateSession, SelectSources and Start each return a request path at once and give their real
 * answer later, as a Response signal on that path; OpenPipeWireRemote answers directly.
 * SelectSources stores the cursor mode and restore token that Start then reads, so it has to come
 * first. Start decides whether the chooser counts as shown, creates the video source and reports
 * its node. One session is remembered at a time, and the session handles passed in are not
 * checked.
 */
#pragma once
// A ScreenCast portal of the test's own, registered on a connection of its
// own as org.freedesktop.portal.Desktop: sessions whose "chooser" answers
// as the test says, a restore token it honours, and as the chosen source a
// TestVideoSource on the private PipeWire server, whose remote it hands
// over. endSharing() ends the session as a desktop's "stop sharing" does.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QTimer>
#include <cstring>
#include <memory>

#include "TestVideoSource.h"

struct FakePortalSize {
  int width = 0, height = 0;
};
struct FakePortalStream {
  uint node = 0;
  QVariantMap properties;
};
// Travels as the D-Bus structure (ii). The reading operator below has to take the fields in the
// same order.
inline QDBusArgument& operator<<(QDBusArgument& a, const FakePortalSize& s) {
  a.beginStructure();
  a << s.width << s.height;
  a.endStructure();
  return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, FakePortalSize& s) {
  a.beginStructure();
  a >> s.width >> s.height;
  a.endStructure();
  return a;
}
// Travels as (ua{sv}), so a list of streams has the signature a(ua{sv}).
inline QDBusArgument& operator<<(QDBusArgument& a, const FakePortalStream& s) {
  a.beginStructure();
  a << s.node << s.properties;
  a.endStructure();
  return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, FakePortalStream& s) {
  a.beginStructure();
  a >> s.node >> s.properties;
  a.endStructure();
  return a;
}
Q_DECLARE_METATYPE(FakePortalSize)
Q_DECLARE_METATYPE(FakePortalStream)

namespace pelorin::testing {

class FakeScreenCastPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.ScreenCast")
  Q_PROPERTY(uint AvailableSourceTypes MEMBER sourceTypes)
  Q_PROPERTY(uint AvailableCursorModes MEMBER cursorModes)
  Q_PROPERTY(uint version MEMBER version)

 public:
  uint sourceTypes = 1;  // monitors
  uint cursorModes = 7;  // hidden, embedded, metadata
  uint version = 4;
  uint chooserAnswer = 0;  // the response to the chooser: 0 shared, 1 cancelled
  // Counts cancelled choosers too, but not a Start that a restore token let through.
  int chooserShown = 0;
  uint lastCursorMode = 0;
  QString lastRestoreToken;
  // Read at Start, so later changes affect only the next source; its cursorMetadata is overwritten
  // there.
  TestVideoSource::Options sourceOptions;
  std::unique_ptr<TestVideoSource> source;  // the chosen source, once started

  bool registerOnBus() {
    // Qt can't marshal these types inside a variant until they are registered, and the list counts
    // as a type of its own.
    qDBusRegisterMetaType<FakePortalSize>();
    qDBusRegisterMetaType<FakePortalStream>();
    qDBusRegisterMetaType<QList<FakePortalStream>>();
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "screencast"));
    // The object is exported before the name is claimed, so a client that sees the name finds the
    // object there.
    return bus_->isConnected() &&
           bus_->registerObject("/org/freedesktop/portal/desktop", this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
           bus_->registerService("org.freedesktop.portal.Desktop");
  }
  ~FakeScreenCastPortal() override {
    if (!bus_) return;
    bus_->unregisterService("org.freedesktop.portal.Desktop");
    bus_->unregisterObject("/org/freedesktop/portal/desktop");
    // The handle goes before the named connection is dropped, since a remaining reference would
    // keep the connection open.
    bus_.reset();
    QDBusConnection::disconnectFromBus("screencast");
  }

  // The desktop stops sharing: the session is closed and the source goes.
  void endSharing() {
    if (!session_.isEmpty())
      bus_->send(QDBusMessage::createSignal(session_, "org.freedesktop.portal.Session", "Closed") << QVariantMap{});
    if (source) source->end();
  }

 public slots:
  QDBusObjectPath CreateSession(const QVariantMap& options, const QDBusMessage& message) {
    // A caller ":1.42" with the token "t1" gets a path ending in "/session/1_42/t1".
    session_ = "/org/freedesktop/portal/desktop/session/" + sender(message) + "/" +
               options.value("session_handle_token").toString();
    return respond(message, options, 0, {{"session_handle", session_}});
  }
  QDBusObjectPath SelectSources(const QDBusObjectPath&, const QVariantMap& options, const QDBusMessage& message) {
    // A missing option reads as 0 or an empty string, so a token from an earlier call does not
    // linger.
    lastCursorMode = options.value("cursor_mode").toUInt();
    lastRestoreToken = options.value("restore_token").toString();
    return respond(message, options, 0, {});
  }
  QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options, const QDBusMessage& message) {
    // The remembered token skips the chooser, and with it chooserAnswer.
    if (lastRestoreToken != kToken) {
      ++chooserShown;
      if (chooserAnswer != 0) return respond(message, options, chooserAnswer, {});
    }
    TestVideoSource::Options chosen = sourceOptions;
    // Cursor modes are bits: 1 hidden, 2 embedded, 4 metadata.
    chosen.cursorMetadata = lastCursorMode == 4;
    source = std::make_unique<TestVideoSource>(chosen);
    QVariantMap properties{{"size", QVariant::fromValue(FakePortalSize{chosen.width, chosen.height})},
                           {"source_type", 1u}};
    // nodeId() blocks until the server has named the node, which works because the source runs on
    // a loop thread of its own. After a timeout the stream is reported with node 0.
    QList<FakePortalStream> streams{{source->nodeId(), properties}};
    return respond(message, options, 0, {{"streams", QVariant::fromValue(streams)}, {"restore_token", kToken}});
  }
  QDBusUnixFileDescriptor OpenPipeWireRemote(const QDBusObjectPath&, const QVariantMap&) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR") + "/pipewire-0";
    // The zeroed address and the byte held back keep the path terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof address.sun_path - 1);
    ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // The descriptor object holds a duplicate, so the local one has to be closed here.
    QDBusUnixFileDescriptor descriptor(fd);
    ::close(fd);
    return descriptor;
  }

 private:
  static constexpr const char* kToken = "8c0a4a5e-remembered-screen";
  static QString sender(const QDBusMessage& message) { return message.service().mid(1).replace('.', '_'); }
  // The request's answer, after the call has returned, as the portal sends it.
  QDBusObjectPath respond(const QDBusMessage& message, const QVariantMap& options, uint code, QVariantMap results) {
    const QString path =
        "/org/freedesktop/portal/desktop/request/" + sender(message) + "/" + options.value("handle_token").toString();
    // A zero timer fires on the next pass of the event loop, so the caller's thread must keep that
    // loop running. With this object as context, the timer is dropped if the portal is destroyed
    // first.
    QTimer::singleShot(0, this, [this, path, code, results] {
      bus_->send(QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response") << code << results);
    });
    return QDBusObjectPath(path);
  }

  std::unique_ptr<QDBusConnection> bus_;
  QString session_;
};

}  // namespace pelorin::testing
