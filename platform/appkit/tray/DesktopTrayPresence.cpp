// Looking for the desktop's trays and watching for one to appear.
#include "DesktopTrayPresence.h"

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <cstdlib>
#include <string>

namespace pelorin::appkit {

namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");

QDBusMessage hostRegisteredQuestion() {
  QDBusMessage get = QDBusMessage::createMethodCall(kWatcher, kWatcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
  get << kWatcher << QStringLiteral("IsStatusNotifierHostRegistered");
  return get;
}

bool saysHostRegistered(const QDBusMessage& reply) {
  return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
         reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

template <typename T>
struct Reply {
  T* value;
  ~Reply() { std::free(value); }
};

}  // namespace

// The X connection that watches the tray selection's owner.
class DesktopTrayPresence::XSelection {
 public:
  ~XSelection() {
    notifier.reset();
    if (connection) xcb_disconnect(connection);
  }
  bool owned() const {
    const Reply<xcb_get_selection_owner_reply_t> reply{
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr)};
    return reply.value && reply.value->owner != XCB_NONE;
  }

  xcb_connection_t* connection = nullptr;
  xcb_atom_t selection = XCB_NONE;
  std::uint8_t notifyEvent = 0;
  std::unique_ptr<QSocketNotifier> notifier;
};

DesktopTrayPresence::DesktopTrayPresence(QObject* parent) : TrayPresence(parent) {
  watchStatusNotifiers();
  if (!isAvailable()) watchXEmbed();
}

DesktopTrayPresence::~DesktopTrayPresence() = default;

void DesktopTrayPresence::watchStatusNotifiers() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  auto* names = new QDBusServiceWatcher(kWatcher, bus, QDBusServiceWatcher::WatchForRegistration, this);
  connect(names, &QDBusServiceWatcher::serviceRegistered, this, &DesktopTrayPresence::askWatcher);
  bus.connect(kWatcher, kWatcherPath, kWatcher, QStringLiteral("StatusNotifierHostRegistered"), this,
              SLOT(askWatcher()));
  // Now: asked as Qt asks when it makes a status item, with a short bound.
  if (!bus.interface()->isServiceRegistered(kWatcher).value()) return;
  if (saysHostRegistered(bus.call(hostRegisteredQuestion(), QDBus::Block, 2000))) markAvailable();
}

void DesktopTrayPresence::askWatcher() {
  if (isAvailable()) return;
  auto* call = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(hostRegisteredQuestion()), this);
  connect(call, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
    finished->deleteLater();
    if (saysHostRegistered(finished->reply())) markAvailable();
  });
}

void DesktopTrayPresence::watchXEmbed() {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  auto x = std::make_unique<XSelection>();
  int screenNumber = 0;
  x->connection = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x->connection)) return;
  const std::string name = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
  const Reply<xcb_intern_atom_reply_t> atom{xcb_intern_atom_reply(
      x->connection, xcb_intern_atom(x->connection, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
      nullptr)};
  auto screens = xcb_setup_roots_iterator(xcb_get_setup(x->connection));
  for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
  if (!atom.value || !screens.rem) return;
  x->selection = atom.value->atom;
  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(x->connection, &xcb_xfixes_id);
  if (!xfixes || !xfixes->present) {
    if (x->owned()) markAvailable();
    return;
  }
  std::free(xcb_xfixes_query_version_reply(x->connection, xcb_xfixes_query_version(x->connection, 5, 0), nullptr));
  xcb_xfixes_select_selection_input(x->connection, screens.data->root, x->selection,
                                    XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
  // Looked at after the watch is set: an owner that came in between is seen.
  if (x->owned()) {
    markAvailable();
    return;
  }
  x->notifyEvent = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
  x->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x->connection), QSocketNotifier::Read);
  connect(x->notifier.get(), &QSocketNotifier::activated, this, &DesktopTrayPresence::readXEvents);
  xembed_ = std::move(x);
}

void DesktopTrayPresence::readXEvents() {
  xcb_connection_t* connection = xembed_->connection;
  while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
    const bool owned = (event->response_type & 0x7f) == xembed_->notifyEvent &&
                       reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event)->owner != XCB_NONE;
    std::free(event);
    if (owned) markAvailable();
  }
  // Nothing more to learn: the notifier stops (it is released with this object).
  if (isAvailable() || xcb_connection_has_error(connection)) xembed_->notifier->setEnabled(false);
}

}  // namespace pelorin::appkit
