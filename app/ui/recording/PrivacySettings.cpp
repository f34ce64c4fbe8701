/*
 * Sends a single request over the session bus asking the GNOME settings program to open its
 * privacy panel, and gives up quietly without a bus.
 */
#include "PrivacySettings.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QVariantList>

namespace pelorin::ui::recording {

void openScreenCapturePrivacySettings() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  // The settings program's "launch-panel" action with the privacy panel; a
  // fixed request, nothing from outside reaches it.
  QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.gnome.Settings"),
                                                     QStringLiteral("/org/gnome/Settings"),
                                                     QStringLiteral("org.freedesktop.Application"),
                                                     QStringLiteral("ActivateAction"));
  QDBusArgument panel;
  panel.beginStructure();
  panel << QStringLiteral("privacy");
  // The empty array must still name its element type, since D-Bus needs it for the signature and
  // there is no element to take it from.
  panel.beginArray(QMetaType::fromType<QDBusVariant>());
  panel.endArray();
  panel.endStructure();
  call << QStringLiteral("launch-panel") << QVariantList{QVariant::fromValue(QDBusVariant(QVariant::fromValue(panel)))}
       << QVariantMap{};
  // Returns at once and the reply is dropped, so the interface never waits and a failed call goes
  // unreported.
  bus.asyncCall(call);
}

}  // namespace pelorin::ui::recording
