#pragma once
// main() for tests that talk D-Bus: never on the user's own bus. The test
// runs itself again inside a private session bus (dbus-run-session), then
// runs its tests with a Qt application (QCoreApplication unless the caller
// names another, such as QGuiApplication for views). `prepare` (optional)
// runs on the private bus before the tests, for example to start a service.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace pelorin::testing {

// Runs this program again inside a private session bus, the first time it
// is called; returns (false: the bus could not be started) only once the
// program runs on that bus.
inline bool onPrivateSessionBus(int argc, char** argv) {
  if (qEnvironmentVariableIsSet("PELORIN_PRIVATE_SESSION_BUS")) return true;
  ::setenv("PELORIN_PRIVATE_SESSION_BUS", "1", 1);
  std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execvp("dbus-run-session", args.data());
  std::perror("dbus-run-session");
  return false;
}

template <typename Application = QCoreApplication>
int runOnPrivateSessionBus(int argc, char** argv, const std::function<bool()>& prepare = {}) {
  if (!onPrivateSessionBus(argc, argv)) return 1;
  Application app(argc, argv);
  if (prepare && !prepare()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace pelorin::testing
