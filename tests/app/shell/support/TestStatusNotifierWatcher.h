#pragma once
// A StatusNotifierWatcher for tests, on a bus connection and a thread of its
// own (Qt asks it synchronously whether a host is present, from the thread
// that creates the tray icon): it says a host is present, so Qt puts its
// tray icons on D-Bus, and keeps the service names of the items that
// register.
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QMutex>
#include <QStringList>
#include <QThread>

namespace pelorin::testing {

class TestStatusNotifierWatcher : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kConnection = "pelorin-test-watcher";

  TestStatusNotifierWatcher();
  ~TestStatusNotifierWatcher() override;
  // Starts the watcher's thread and takes the watcher's name on the bus.
  bool registerOnBus();

  QDBusConnection connection() const { return QDBusConnection(kConnection); }
  QStringList items() const {
    QMutexLocker lock(&mutex_);
    return items_;
  }
  void addItem(const QString& service) {
    QMutexLocker lock(&mutex_);
    items_ << service;
  }

 private:
  mutable QMutex mutex_;
  QStringList items_;
  QThread thread_;
};

class WatcherAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)

 public:
  explicit WatcherAdaptor(TestStatusNotifierWatcher* watcher) : QDBusAbstractAdaptor(watcher), watcher_(watcher) {}
  bool isHostRegistered() const { return true; }
  int protocolVersion() const { return 0; }
  QStringList registeredItems() const { return watcher_->items(); }

 public slots:
  void RegisterStatusNotifierItem(const QString& service, const QDBusMessage& message) {
    // Items may give a path instead of a name; then the sender is the name.
    watcher_->addItem(service.startsWith('/') ? message.service() : service);
    emit StatusNotifierItemRegistered(service);
  }
  void RegisterStatusNotifierHost(const QString&) {}

 signals:
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierHostRegistered();

 private:
  TestStatusNotifierWatcher* watcher_;
};

inline TestStatusNotifierWatcher::TestStatusNotifierWatcher() { new WatcherAdaptor(this); }

inline TestStatusNotifierWatcher::~TestStatusNotifierWatcher() {
  thread_.quit();
  thread_.wait();
}

inline bool TestStatusNotifierWatcher::registerOnBus() {
  thread_.start();
  moveToThread(&thread_);
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
  return bus.isConnected() && bus.registerObject("/StatusNotifierWatcher", this) &&
         bus.registerService("org.kde.StatusNotifierWatcher");
}

}  // namespace pelorin::testing
