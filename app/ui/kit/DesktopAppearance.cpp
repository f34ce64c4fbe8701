#include "DesktopAppearance.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace pelorin::ui {
namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// The portal's Read answers a variant that may hold another variant.
QVariant unwrap(QVariant value) {
  for (int depth = 0; depth < 4 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>();
       ++depth) {
    value = value.value<QDBusVariant>().variant();
  }
  return value;
}

}  // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
  if (!bus_.isConnected()) return;
  // The bus finds the slot's argument types by name: QDBusVariant's must be
  // known before the connection is made, or it is silently refused.
  qRegisterMetaType<QDBusVariant>();
  if (!bus_.connect(QString(), kPath, kInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(onSettingChanged(QString, QString, QDBusVariant))))
    qWarning("DesktopAppearance: cannot follow the desktop portal's appearance changes");
  readInitial();
}

DesktopAppearance& DesktopAppearance::shared() {
  static auto* instance = new DesktopAppearance(QDBusConnection::sessionBus());
  return *instance;
}

Appearance DesktopAppearance::fromColorScheme(const QVariant& value) {
  bool ok = false;
  const uint scheme = unwrap(value).toUInt(&ok);
  return ok && scheme == 1 ? Appearance::dark : Appearance::light;
}

void DesktopAppearance::readInitial() {
  auto message = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Read"));
  message << kNamespace << kKey;
  // Asynchronous, so a slow or missing portal never holds up the window.
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message, 2000), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
    call->deleteLater();
    const QDBusPendingReply<QVariant> reply = *call;
    // A change signalled while the read was under way is newer than its answer.
    if (reply.isError() || changedSinceStart_) return;
    apply(fromColorScheme(reply.value()));
  });
}

void DesktopAppearance::onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  if (nameSpace != kNamespace || key != kKey) return;
  changedSinceStart_ = true;
  apply(fromColorScheme(value.variant()));
}

void DesktopAppearance::apply(Appearance appearance) {
  if (appearance == appearance_) return;
  appearance_ = appearance;
  emit appearanceChanged();
}

}  // namespace pelorin::ui
