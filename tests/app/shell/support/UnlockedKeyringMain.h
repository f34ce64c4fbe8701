#pragma once
// main() for tests that need a real keychain: on a private session bus, with
// a gnome-keyring of its own in a scratch folder, unlocked with a test
// password before any test runs.
#include <QProcess>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/support/PrivateSessionBusMain.h"

namespace pelorin::testing {

inline bool startUnlockedKeyring(const std::filesystem::path& home) {
  namespace fs = std::filesystem;
  fs::remove_all(home);
  fs::create_directories(home / "data");
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  QProcess daemon;
  daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets", "--daemonize"});
  if (!daemon.waitForStarted(5000)) return false;
  daemon.write("test-password");
  daemon.closeWriteChannel();
  if (daemon.waitForFinished(10000) && daemon.exitCode() == 0) return true;
  std::fprintf(stderr, "could not start gnome-keyring-daemon\n");
  return false;
}

inline int runWithUnlockedKeyring(int argc, char** argv) {
  const auto home = std::filesystem::temp_directory_path() / ("pelorin-keyring-" + std::to_string(::getpid()));
  const int status = runOnPrivateSessionBus(argc, argv, [&] { return startUnlockedKeyring(home); });
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return status;
}

}  // namespace pelorin::testing
