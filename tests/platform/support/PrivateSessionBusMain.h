#pragma once
// main() for tests that talk D-Bus: never on the user's own bus. The test
// runs itself again inside a private session bus (dbus-run-session), then
// runs its tests with a Qt application (QCoreApplication unless the caller
// names another, such as QGuiApplication for views). `prepare` (optional)
// runs on the private bus before the tests, for example to start a service.
//
// With `onDemand` false the private bus starts no service on demand: only
// what the test puts on it answers there, whatever desktop services (a
// portal, say) the machine has installed.
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelorin::testing {

// Runs this program again inside a private session bus, the first time it
// is called; returns (false: the bus could not be started) only once the
// program runs on that bus.
inline bool onPrivateSessionBus(int argc, char** argv, bool onDemand = true) {
  if (const char* running = std::getenv("PELORIN_PRIVATE_SESSION_BUS")) {
    // The bus has read its configuration by now.
    if (std::string_view(running) != "1") ::unlink(running);
    return true;
  }
  if (onDemand) {
    ::setenv("PELORIN_PRIVATE_SESSION_BUS", "1", 1);
    std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    ::execvp("dbus-run-session", args.data());
    std::perror("dbus-run-session");
    return false;
  }
  // A session bus as the standard one is, without its service folders.
  char config[] = "/tmp/pelorin-bus-XXXXXX.conf";
  const int fd = ::mkstemps(config, 5);
  if (fd < 0) {
    std::perror("mkstemps");
    return false;
  }
  static const char kConfig[] =
      "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
      "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
      "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
      "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
  const bool written = ::write(fd, kConfig, sizeof kConfig - 1) == static_cast<ssize_t>(sizeof kConfig - 1);
  ::close(fd);
  if (!written) return false;
  ::setenv("PELORIN_PRIVATE_SESSION_BUS", config, 1);
  std::string option = std::string("--config-file=") + config;
  std::vector<char*> args{const_cast<char*>("dbus-run-session"), option.data(), const_cast<char*>("--")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  ::execvp("dbus-run-session", args.data());
  std::perror("dbus-run-session");
  return false;
}

template <typename Application = QCoreApplication>
int runOnPrivateSessionBus(int argc, char** argv, const std::function<bool()>& prepare = {}, bool onDemand = true) {
  if (!onPrivateSessionBus(argc, argv, onDemand)) return 1;
  Application app(argc, argv);
  if (prepare && !prepare()) return 1;
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

}  // namespace pelorin::testing
