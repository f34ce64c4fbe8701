// Shell lines with administrator rights: a program that is not root goes
// through pkexec (a stand-in on PATH shows the exact command and how a
// refusal is reported), and the real pkexec that the package lists install
// answers a user who is not root with its own refusal when no one can
// authorise, instead of failing to start.
#include "PrivilegedShell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ScratchFolder.h"

namespace fs = std::filesystem;
using pelorin::privileged::SystemPrivilegedShell;

namespace {

std::string textOf(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class PrivilegedShellTest : public ::testing::Test {
 protected:
  PrivilegedShellTest() {
    const char* path = std::getenv("PATH");
    savedPath = path ? path : "";
    fs::create_directories(scratch / "bin");
  }
  ~PrivilegedShellTest() override { ::setenv("PATH", savedPath.c_str(), 1); }

  // A pkexec stand-in: writes its arguments, one a line, then runs them
  // (or refuses, as pkexec does when the password is not given).
  void fakePkexec(bool refuse) {
    const fs::path script = scratch / "bin" / "pkexec";
    std::ofstream out(script);
    out << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '" << (scratch / "argv").string() << "'\n";
    if (refuse) {
      out << "echo 'Error executing command as another user: Not authorized' >&2\nexit 127\n";
    } else {
      out << "exec \"$@\"\n";
    }
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    ::setenv("PATH", ((scratch / "bin").string() + ":" + savedPath).c_str(), 1);
  }

  pelorin::testing::ScratchFolder scratch;
  std::string savedPath;
};

TEST_F(PrivilegedShellTest, NotRootTheLineGoesThroughPkexec) {
  fakePkexec(false);
  const fs::path marker = scratch / "ran";
  SystemPrivilegedShell shell(true, /*asRoot=*/false);
  const std::string line = "echo done > '" + marker.string() + "'";
  ASSERT_TRUE(shell.run(line).has_value());
  EXPECT_EQ(textOf(scratch / "argv"), "/bin/sh\n-c\n" + line + "\n");
  EXPECT_EQ(textOf(marker), "done\n");

  // As root, pkexec is not asked.
  fs::remove(scratch / "argv");
  ASSERT_TRUE(SystemPrivilegedShell(true, /*asRoot=*/true).run("true").has_value());
  EXPECT_FALSE(fs::exists(scratch / "argv"));
}

TEST_F(PrivilegedShellTest, ARefusalIsReportedWithPkexecsOwnWords) {
  fakePkexec(true);
  const auto result = SystemPrivilegedShell(true, false).run("true");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "exit status 127: Error executing command as another user: Not authorized");
}

// The real pkexec, run by a user who is not root, in a session of its own
// with no authentication agent: pkexec starts, refuses, and the command does
// not run. Without the package the spawn itself fails ("pkexec: No such file
// or directory").
TEST_F(PrivilegedShellTest, TheInstalledPkexecRefusesAUserWhoIsNotRootWhenNoOneCanAuthorise) {
  struct stat info {};
  ASSERT_EQ(::stat("/usr/bin/pkexec", &info), 0) << "pkexec is not installed: the shell's package list names it";
  EXPECT_TRUE(info.st_mode & S_ISUID) << "pkexec must be set-user-ID root";

  fs::permissions(scratch.path(), fs::perms::all);
  const fs::path marker = scratch / "ran";
  const fs::path report = scratch / "report";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();  // no login session, so no agent to ask
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("PATH", "/usr/bin:/bin", 1);
    const auto result = SystemPrivilegedShell().run("touch '" + marker.string() + "'");
    std::ofstream(report) << (result ? std::string("ran") : result.error());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_NE(WEXITSTATUS(status), 3) << "could not become a user who is not root";
  const std::string said = textOf(report);
  EXPECT_NE(said, "ran");
  EXPECT_EQ(said.rfind("pkexec:", 0), std::string::npos) << "pkexec did not start: " << said;
  EXPECT_EQ(said.rfind("exit status ", 0), 0u) << said;
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
