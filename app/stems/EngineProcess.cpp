/*
 * Runs the engine as a child process and lets its owner wait for the port it announces, its end
 * and its last error output. launch starts a detached Watcher thread that forks and executes the
 * program, then polls its pipes and reaps it. Owner and watcher share one State under a mutex: the
 * watcher stores results and notifies changed, on which the owner's calls wait. The destructor
 * does not wait for the engine; it marks the State released and wakes the watcher, which holds its
 * own reference and carries on until the child is reaped.
 */
#include "EngineProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "ListeningLine.h"

extern char** environ;

namespace pelorin::stems {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kErrorTail = 8192;

// Setting -1 makes a second close harmless and takes the descriptor out of the poll, which skips
// negative ones.
void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void execChild(pid_t parent, int out, int err, int report, const char* path, char* const* argv) {
  // The engine ends with the thread that started it, which lives until the
  // engine has ended: so, in effect, with the program.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl took effect, its death signal would never arrive; the changed
  // parent id reveals that case.
  if (::getppid() != parent) ::_exit(127);  // the program is already gone
  // The signal mask survives fork and exec, so a signal blocked in the starting thread, SIGTERM
  // for instance, would stay blocked in the engine.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::dup2(out, STDOUT_FILENO);
  ::dup2(err, STDERR_FILENO);
  ::execve(path, argv, environ);
  // Sent through the report pipe so that spawn() can return the reason exec failed.
  const int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

struct EngineProcess::State {
  std::mutex mutex;
  std::condition_variable changed;
  // Written by the watcher.
  bool started = false;
  std::string spawnError;
  pid_t pid = -1;
  std::optional<std::uint16_t> port;
  bool outputEnded = false;
  std::optional<int> status;  // set in the same step that reaps the child
  std::string errorTail;
  bool errorEnded = false;  // standard error read to its end
  // Written by the owner.
  bool cancelled = false;
  bool released = false;
  int wake = -1;  // eventfd that interrupts the watcher's poll

  // Closed with the last reference, so neither the owner nor the watcher can find the number
  // closed, or reused, while it still holds the State.
  ~State() { closeFd(wake); }
  // The caller holds the mutex. Reaping takes the same lock, so the child cannot be reaped between
  // the check and the kill.
  void signalLocked(int signal) const {
    if (!status && pid > 0) ::kill(pid, signal);  // never a reaped (reusable) pid
  }
  void wakeWatcher() const {
    const std::uint64_t one = 1;
    (void)!::write(wake, &one, sizeof one);
  }
};

namespace {

using State = EngineProcess::State;

// The watcher: spawns the engine, then serves its pipes and its end.
class Watcher {
 public:
  Watcher(std::shared_ptr<State> state, std::filesystem::path executable, std::vector<std::string> arguments)
      : state_(std::move(state)), executable_(std::move(executable)), arguments_(std::move(arguments)) {}

  void run() {
    if (!spawn()) return;
    serve();
    closeFd(out_), closeFd(err_), closeFd(pidfd_);
  }

 private:
  bool fail(const std::string& message) {
    std::lock_guard lock(state_->mutex);
    // A non-empty message is what ends the wait in launch when no child was started.
    state_->spawnError = message;
    state_->changed.notify_all();
    return false;
  }

  bool spawn() {
    int out[2], err[2], report[2];
    // The flag is set at creation, so a program started from another thread at that moment does
    // not inherit the ends. The copies dup2 makes in the child lack it and stay open across exec.
    if (::pipe2(out, O_CLOEXEC) != 0) return fail(std::strerror(errno));
    if (::pipe2(err, O_CLOEXEC) != 0) {
      // Saved because the close calls may change errno.
      const int saved = errno;
      ::close(out[0]), ::close(out[1]);
      return fail(std::strerror(saved));
    }
    if (::pipe2(report, O_CLOEXEC) != 0) {
      const int saved = errno;
      ::close(out[0]), ::close(out[1]), ::close(err[0]), ::close(err[1]);
      return fail(std::strerror(saved));
    }
    // The argument array is built before the fork, since allocating memory in the child of a
    // program with several threads could deadlock. Its pointers lead into strings, which must not
    // change from here on.
    std::vector<std::string> strings{executable_.string()};
    strings.insert(strings.end(), arguments_.begin(), arguments_.end());
    std::vector<char*> argv;
    for (auto& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) execChild(parent, out[1], err[1], report[1], strings.front().c_str(), argv.data());
    // Kept past the closes below. The parent has to give up its write ends, or its reads would
    // never reach end of file.
    const int forkError = errno;
    ::close(out[1]), ::close(err[1]), ::close(report[1]);
    out_ = out[0], err_ = err[0];
    if (pid < 0) {
      ::close(report[0]);
      return fail(std::strerror(forkError));
    }
    int execError = 0;
    ssize_t n;
    // Blocks until the child's exec is decided: a successful one closes the last write end and the
    // read returns 0, while a failed one delivers the error number.
    while ((n = ::read(report[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    if (n == sizeof execError) {  // exec failed: the child is gone
      // Collects the exit of the failed child, which would otherwise remain as a zombie.
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
      return fail(std::strerror(execError));
    }
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));  // -1 on old kernels: polled instead
    std::lock_guard lock(state_->mutex);
    state_->pid = pid;
    state_->started = true;
    state_->changed.notify_all();
    return true;
  }

  // Reaps the child if it has ended; under the lock, so nobody signals a
  // reaped pid.
  void reapIfEnded() {
    std::lock_guard lock(state_->mutex);
    // Once reaped, the pid may belong to another process, so it is not waited for again.
    if (state_->status) return;
    int status = 0;
    if (::waitpid(state_->pid, &status, WNOHANG) == state_->pid) {
      state_->status = status;
      state_->changed.notify_all();
    }
  }

  void readOutput() {
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return;
    std::lock_guard lock(state_->mutex);
    // End of file and a read error both count as the end of output. Notifying lets readPort give
    // up before its time limit.
    if (n <= 0) {
      closeFd(out_);
      state_->outputEnded = true;
      state_->changed.notify_all();
      return;
    }
    // Reading has to go on even though the text is dropped: a full pipe would block the engine in
    // its next write.
    if (state_->port) return;  // past the listening line, output is only drained
    buffer_.append(chunk, static_cast<std::size_t>(n));
    // If a read ends after the first of the two bytes of "é", the text is not valid UTF-8 until
    // the next read brings the second.
    if (!isValidUtf8(buffer_)) return;  // a character cut between reads
    if (auto port = parseListeningLine(buffer_)) {
      state_->port = port;
      buffer_ = {};
      state_->changed.notify_all();
    }
  }

  void readError() {
    char chunk[4096];
    const ssize_t n = ::read(err_, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) return;
    std::lock_guard lock(state_->mutex);
    if (n <= 0) {
      closeFd(err_);
      state_->errorEnded = true;
      state_->changed.notify_all();
      return;
    }
    std::string& tail = state_->errorTail;
    tail.append(chunk, static_cast<std::size_t>(n));
    // Drops the oldest bytes: 8000 held plus 4096 new make 12096, so 3904 are erased and 8192
    // remain.
    if (tail.size() > kErrorTail) tail.erase(0, tail.size() - kErrorTail);
  }

  void serve() {
    // Empty until the owner lets go, then the moment for SIGKILL, and the maximum time once that
    // signal's turn has passed.
    std::optional<Clock::time_point> killAt;
    for (;;) {
      {
        std::lock_guard lock(state_->mutex);
        const bool pipesClosed = out_ < 0 && err_ < 0;
        // While the owner lives, the loop outlasts the child until both pipes have ended, so its
        // final output is collected; after release the reaped child is enough.
        if (state_->status && (state_->released || pipesClosed)) return;
        // The grace period runs from the moment the watcher first notices the release, shortly
        // after the destructor's SIGTERM.
        if (state_->released && !killAt) killAt = Clock::now() + EngineProcess::kTerminateGrace;
        if (killAt && Clock::now() >= *killAt) {
          state_->signalLocked(SIGKILL);
          killAt = Clock::time_point::max();
        }
      }
      // With a pidfd the child's end wakes the poll, so it can wait without limit; otherwise the
      // child is checked at least every 50 ms.
      int timeout = pidfd_ < 0 ? 50 : -1;
      // The conversion rounds down, so 1 ms is added: with 0.4 ms left the poll waits 1 ms instead
      // of spinning on 0 until the deadline.
      if (killAt && *killAt != Clock::time_point::max())
        timeout = static_cast<int>(std::max<std::int64_t>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - Clock::now()).count() + 1));
      pollfd fds[4] = {{out_, POLLIN, 0}, {err_, POLLIN, 0}, {pidfd_, POLLIN, 0}, {state_->wake, POLLIN, 0}};
      if (::poll(fds, 4, timeout) < 0 && errno != EINTR) timeout = 50;  // keep going; reaping is polled below
      if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) readOutput();
      if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) readError();
      // Reading resets the eventfd's counter; left unread, it would make each further poll return
      // at once.
      if (fds[3].revents & POLLIN) {
        std::uint64_t count = 0;
        (void)!::read(state_->wake, &count, sizeof count);
      }
      if (pidfd_ < 0 || (fds[2].revents & POLLIN)) reapIfEnded();
    }
  }

  std::shared_ptr<State> state_;
  std::filesystem::path executable_;
  std::vector<std::string> arguments_;
  int out_ = -1;
  int err_ = -1;
  int pidfd_ = -1;
  std::string buffer_;  // standard output up to the listening line
};

}  // namespace

std::expected<std::unique_ptr<EngineProcess>, std::string> EngineProcess::launch(
    const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  auto state = std::make_shared<State>();
  state->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (state->wake < 0) return std::unexpected(std::string(std::strerror(errno)));
  try {
    // The thread receives its own reference to the State, which it needs because it can outlive
    // the EngineProcess.
    std::thread([watcher = Watcher(state, executable, arguments)]() mutable { watcher.run(); }).detach();
  } catch (const std::system_error& error) {
    return std::unexpected(std::string(error.what()));
  }
  std::unique_lock lock(state->mutex);
  // Has no time limit, since spawn() ends by setting either started or spawnError, and the
  // condition also covers an outcome reached before the wait began.
  state->changed.wait(lock, [&] { return state->started || !state->spawnError.empty(); });
  if (!state->started) return std::unexpected(state->spawnError);
  const pid_t pid = state->pid;
  lock.unlock();
  return std::unique_ptr<EngineProcess>(new EngineProcess(std::move(state), pid));
}

// Asks the engine to end and returns without waiting. The wake-up makes the watcher see the
// release at once and start the countdown to SIGKILL.
EngineProcess::~EngineProcess() {
  std::lock_guard lock(state_->mutex);
  state_->released = true;
  state_->cancelled = true;
  state_->signalLocked(SIGTERM);
  state_->changed.notify_all();
  state_->wakeWatcher();
}

std::expected<std::uint16_t, EngineProcess::ReadFailure> EngineProcess::readPort(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  state_->changed.wait_for(lock, timeout,
                           [&] { return state_->port || state_->outputEnded || state_->cancelled; });
  // The port is checked first, so one that was announced is returned even if output has since
  // ended or the wait was cancelled.
  if (state_->port) return *state_->port;
  if (state_->cancelled) return std::unexpected(ReadFailure::cancelled);
  if (state_->outputEnded) return std::unexpected(ReadFailure::outputEnded);
  return std::unexpected(ReadFailure::deadlinePassed);
}

std::optional<int> EngineProcess::waitForExit(std::chrono::milliseconds limit) {
  std::unique_lock lock(state_->mutex);
  // The engine's last words may still be in the pipe when it is reaped.
  state_->changed.wait_for(lock, limit,
                           [&] { return (state_->status && state_->errorEnded) || state_->cancelled; });
  // When the limit passes this is empty for a running engine, but it can hold a status although
  // standard error has not ended. The value is the raw one from waitpid, to be read with WIFEXITED
  // and its relatives.
  return state_->status;
}

// Releases the waiting calls but leaves the engine running. The mark is never cleared, so a later
// readPort without a port returns cancelled at once.
void EngineProcess::cancel() {
  std::lock_guard lock(state_->mutex);
  state_->cancelled = true;
  state_->changed.notify_all();
}

// Sends the request only; SIGKILL follows from the destructor's release, not from here.
void EngineProcess::terminate() {
  std::lock_guard lock(state_->mutex);
  state_->signalLocked(SIGTERM);
}

std::optional<int> EngineProcess::exitStatus() const {
  std::lock_guard lock(state_->mutex);
  return state_->status;
}

// Returns a copy of at most the last 8192 bytes, which may begin in the middle of a line or a
// character.
std::string EngineProcess::errorOutput() const {
  std::lock_guard lock(state_->mutex);
  return state_->errorTail;
}

}  // namespace pelorin::stems
