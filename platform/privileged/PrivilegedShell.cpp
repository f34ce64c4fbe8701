// Running a shell line with administrator rights through pkexec.
#include "PrivilegedShell.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace pelorin::privileged {

std::string shellQuote(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Inside single quotes the shell has no escape, so the quote is closed, an escaped ' added
      // and the quote reopened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += '\'';
  return quoted;
}

std::expected<void, std::string> SystemPrivilegedShell::run(const std::string& line) {
  std::vector<std::string> args;
  // A set asRoot_ decides by itself; otherwise the effective user does.
  if (elevate_ && !asRoot_.value_or(::geteuid() == 0)) args.push_back("pkexec");
  args.insert(args.end(), {"/bin/sh", "-c", line});
  std::vector<char*> argv;
  // The pointers lead into the strings of `args`, which must not change until the spawn is done.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // Close-on-exec keeps the pipe's own descriptors out of the command; only the copy made as its
  // standard error survives.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  if (spawned != 0) {
    ::close(pipeFds[0]);
    // posix_spawnp returns the error number itself instead of setting errno.
    return std::unexpected(std::string(argv[0]) + ": " + std::strerror(spawned));
  }
  std::string errors;
  std::array<char, 512> buffer;
  // Reading ends at 0, when no write end is open any more; that is why the parent closed its own
  // copy first.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer.data(), buffer.size())) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Text past the limit is dropped but still read, so a talkative command does not block on a
    // full pipe. The size is tested before appending, so up to 4095 + 512 = 4607 bytes can be
    // kept.
    if (errors.size() < 4096) errors.append(buffer.data(), static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
  while (!errors.empty() && (errors.back() == '\n' || errors.back() == '\r')) errors.pop_back();
  // A command that prints "denied" and exits with 1 gives "exit status 1: denied".
  std::string description = WIFEXITED(status) ? "exit status " + std::to_string(WEXITSTATUS(status))
                                              : "ended by signal " + std::to_string(WTERMSIG(status));
  if (!errors.empty()) description += ": " + errors;
  return std::unexpected(description);
}

}  // namespace pelorin::privileged
