#pragma once
// The desktop portal's Settings interface with its one appearance setting,
// "org.freedesktop.appearance" "color-scheme", registered on a connection of
// its own as org.freedesktop.portal.Desktop; change() emits SettingChanged
// as the portal does when the desktop switches.
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <memory>

namespace pelorin::testing {

class FakeDesktopPortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  uint scheme = 0;

  // Registers the portal on the session bus; false when it cannot.
  bool registerOnBus() {
    bus_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal"));
    return bus_->isConnected() &&
           bus_->registerObject("/org/freedesktop/portal/desktop", this,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
           bus_->registerService("org.freedesktop.portal.Desktop");
  }
  void unregister() {
    if (!bus_) return;
    bus_->unregisterService("org.freedesktop.portal.Desktop");
    bus_->unregisterObject("/org/freedesktop/portal/desktop");
    bus_.reset();
    QDBusConnection::disconnectFromBus("portal");
  }
  ~FakeDesktopPortal() override { unregister(); }

  void change(const QString& nameSpace, uint value) {
    if (nameSpace == QLatin1String("org.freedesktop.appearance")) scheme = value;
    emit SettingChanged(nameSpace, QStringLiteral("color-scheme"), QDBusVariant(QVariant::fromValue(value)));
  }

 public slots:
  QDBusVariant Read(const QString& nameSpace, const QString& key) {
    if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme")) return {};
    // The portal wraps the value in a second variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
  }

 signals:
  void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

 private:
  std::unique_ptr<QDBusConnection> bus_;
};

}  // namespace pelorin::testing
