#include "LogindSleepWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>
#include <gtest/gtest.h>

#include "../support/PrivateSessionBusMain.h"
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

 private:
  QString name_;
  QDBusConnection connection_;
};

// Waits until the bus has delivered what was sent (a round trip through the
// watcher's own connection), then runs the main queue.
int wakesAfterDelivery(ManualMainQueue& queue, const int& wakes, int expected) {
  (void)QTest::qWaitFor([&] {
    queue.runPending();
    return wakes >= expected;
  }, 5000);
  QTest::qWait(50);  // room for anything unexpected to arrive too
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
  EXPECT_EQ(wakesAfterDelivery(queue, wakes, 1), 1);
  logind.prepareForSleep(false);
  EXPECT_EQ(wakesAfterDelivery(queue, wakes, 2), 2);

  watcher.reset();  // no more reports once the watcher is gone
  logind.prepareForSleep(false);
  QTest::qWait(100);
  queue.runPending();
  EXPECT_EQ(wakes, 2);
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
  EXPECT_EQ(wakesAfterDelivery(queue, wakes, 1), 1);  // the login manager's only
}

}  // namespace
}  // namespace pelorin::workspace

int main(int argc, char** argv) { return pelorin::testing::runOnPrivateSessionBus(argc, argv); }
