#include "EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "ListeningLine.h"

extern char** environ;

namespace pelorin::stems {

std::expected<std::unique_ptr<EngineProcess>, std::string> EngineProcess::launch(
    const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::unexpected(std::string(std::strerror(errno)));
  if (pipe2(err, O_CLOEXEC) != 0) {
    const int saved = errno;
    close(out[0]), close(out[1]);
    return std::unexpected(std::string(std::strerror(saved)));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> argv_storage{executable.string()};
  argv_storage.insert(argv_storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, executable.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]), close(err[1]);
  if (spawned != 0) {
    close(out[0]), close(err[0]);
    return std::unexpected(std::string(std::strerror(spawned)));
  }
  // Readable once the child ends, so the drain thread reaps it at once
  // even while something else holds its pipes open.
  const int exitWatch = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  return std::unique_ptr<EngineProcess>(new EngineProcess(pid, out[0], err[0], exitWatch));
}

EngineProcess::~EngineProcess() {
  terminate();
  stopDrain_.store(true);
  if (drain_.joinable()) drain_.join();
  close(out_), close(err_);
  if (exitWatch_ >= 0) close(exitWatch_);
}

bool EngineProcess::exited() const {
  std::lock_guard lock(reapLock_);
  return reaped_;
}

bool EngineProcess::reapIfExited() {
  std::lock_guard lock(reapLock_);
  if (!reaped_) {
    const pid_t done = waitpid(pid_, &status_, WNOHANG);
    reaped_ = done == pid_ || (done < 0 && errno == ECHILD);
  }
  return reaped_;
}

std::expected<std::uint16_t, EngineProcess::ReadFailure> EngineProcess::readPort(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string buffer;
  std::expected<std::uint16_t, ReadFailure> result = std::unexpected(ReadFailure::deadlinePassed);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd fds[2] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}};
    const int ready = poll(fds, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 100)));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char chunk[4096];
    if (fds[1].revents & (POLLIN | POLLHUP)) (void)!read(err_, chunk, sizeof chunk);  // keep stderr flowing
    if (!(fds[0].revents & (POLLIN | POLLHUP))) continue;
    const ssize_t n = read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      result = std::unexpected(ReadFailure::outputEnded);
      break;
    }
    buffer.append(chunk, static_cast<std::size_t>(n));
    if (!isValidUtf8(buffer)) continue;  // a character cut between reads
    if (auto port = parseListeningLine(buffer)) {
      result = *port;
      break;
    }
  }
  startDraining();
  return result;
}

void EngineProcess::startDraining() {
  if (drain_.joinable()) return;
  drain_ = std::thread([this] {
    bool outOpen = true, errOpen = true, running = true;
    while (!stopDrain_.load() && (outOpen || errOpen || running)) {
      pollfd fds[3] = {{outOpen ? out_ : -1, POLLIN, 0},
                       {errOpen ? err_ : -1, POLLIN, 0},
                       {running ? exitWatch_ : -1, POLLIN, 0}};
      const int ready = poll(fds, 3, 50);
      // Without an exit descriptor the process is looked at once its
      // pipes have closed, on every round.
      if (running && (fds[2].revents || (exitWatch_ < 0 && !outOpen && !errOpen))) running = !reapIfExited();
      if (ready <= 0) continue;
      char chunk[4096];
      if ((fds[0].revents & (POLLIN | POLLHUP)) && read(out_, chunk, sizeof chunk) <= 0) outOpen = false;
      if ((fds[1].revents & (POLLIN | POLLHUP)) && read(err_, chunk, sizeof chunk) <= 0) errOpen = false;
    }
  });
}

int EngineProcess::terminate(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(reapLock_);
    if (reaped_) return status_;
    kill(pid_, SIGTERM);
  }
  // The lock is not held while waiting: the drain thread keeps the pipes
  // flowing (an engine blocked on a full pipe would never exit).
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    {
      std::lock_guard lock(reapLock_);
      if (reaped_) break;
      const pid_t done = waitpid(pid_, &status_, WNOHANG);
      if (done == pid_ || (done < 0 && errno != EINTR)) {
        reaped_ = true;
        break;
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      std::lock_guard lock(reapLock_);
      if (!reaped_) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
      }
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::lock_guard lock(reapLock_);
  return status_;
}

}  // namespace pelorin::stems
