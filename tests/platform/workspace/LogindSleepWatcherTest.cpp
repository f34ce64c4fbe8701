#include "LogindSleepWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QTest>
#include <initializer_list>
#include <gtest/gtest.h>

#include "../support/PrivateSessionBusMain.h"
#include "../support/SpinEventLoop.h"
#include "queue/ManualMainQueue.h"

namespace pelorin::workspace {
namespace {

// The login manager, or an impostor, on a bus connection of its own.
class FakeLoginManager {
 public:
  FakeLoginManager(const QString& connectionName, bool ownsTheName)
      : name_(connectionName), connection_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    if (ownsTheName) {
      EXPECT_TRUE(connection_.registerService(LogindSleepWatcher::kService));
    }
  }
  ~FakeLoginManager() {
    connection_.unregisterService(LogindSleepWatcher::kService);
    QDBusConnection::disconnectFromBus(name_);
  }
  void prepareForSleep(bool sleeping) {
    auto signal = QDBusMessage::createSignal(LogindSleepWatcher::kPath, LogindSleepWatcher::kInterface,
                                             "PrepareForSleep");
    signal << sleeping;
    EXPECT_TRUE(connection_.send(signal));
  }
  // This connection's own name on the bus.
  QString uniqueName() const { return connection_.baseService(); }

 private:
  QString name_;
  QDBusConnection connection_;
};

// Waits until every signal the senders sent so far has reached the
// watcher's connection: a ping to each sender is answered after its earlier
// signals and handed on after them. Then runs the main queue and returns
// the wakes seen.
int wakesAfterDelivery(ManualMainQueue& queue, const int& wakes,
                       std::initializer_list<const FakeLoginManager*> senders) {
  for (const FakeLoginManager* sender : senders) {
    const auto ping = QDBusMessage::createMethodCall(sender->uniqueName(), "/", "org.freedesktop.DBus.Peer", "Ping");
    QDBusPendingCallWatcher answered(QDBusConnection::sessionBus().asyncCall(ping));
    bool done = false;
    QObject::connect(&answered, &QDBusPendingCallWatcher::finished, [&] { done = true; });
    EXPECT_TRUE(pelorin::test::spinUntil([&] { return done; })) << "no answer to the ping";
    EXPECT_FALSE(answered.isError()) << answered.error().message().toStdString();
  }
  queue.runPending();
  return wakes;
}

TEST(LogindSleepWatcher, NoBusMeansNoWatcher) {
  WakeNotifications center;
  auto bus = QDBusConnection::connectToBus("unix:path=/nonexistent/pelorin-no-bus", "nobus");
  EXPECT_EQ(LogindSleepWatcher::start(center, bus), nullptr);
}

TEST(LogindSleepWatcher, TheLoginManagersWakeSignalPostsDidWake) {
  WakeNotifications center;
  ManualMainQueue queue;
  int wakes = 0;
  center.addObserver(queue, [&] { ++wakes; });
  FakeLoginManager logind("logind", true);
  auto watcher = LogindSleepWatcher::start(center, QDBusConnection::sessionBus());
  ASSERT_NE(watcher, nullptr);

  logind.prepareForSleep(true);  // going to sleep: no wake
  logind.prepareForSleep(false);
  EXPECT_EQ(wakesAfterDelivery(queue, wakes, {&logind}), 1);
  logind.prepareForSleep(false);
  EXPECT_EQ(wakesAfterDelivery(queue, wakes, {&logind}), 2);

  watcher.reset();  // no more reports once the watcher is gone
  logind.prepareForSleep(false);
  EXPECT_EQ(wakesAfterDelivery(queue, wakes, {&logind}), 2);
}

TEST(LogindSleepWatcher, SignalsFromAnyoneButTheLoginManagerAreIgnored) {
  WakeNotifications center;
  ManualMainQueue queue;
  int wakes = 0;
  center.addObserver(queue, [&] { ++wakes; });
  FakeLoginManager logind("logind2", true);
  FakeLoginManager impostor("impostor", false);
  auto watcher = LogindSleepWatcher::start(center, QDBusConnection::sessionBus());
  ASSERT_NE(watcher, nullptr);
  impostor.prepareForSleep(false);
  logind.prepareForSleep(false);
  EXPECT_EQ(wakesAfterDelivery(queue, wakes, {&impostor, &logind}), 1);  // the login manager's only
}

}  // namespace
}  // namespace pelorin::workspace

int main(int argc, char** argv) { return pelorin::testing::runOnPrivateSessionBus(argc, argv); }
