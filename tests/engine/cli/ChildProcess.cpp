/*
 * Starts programs with posix_spawn and gathers their output, either for one complete run or for a
 * server that stays up. Both go through start, after which the parent closes its write ends at
 * once, because a pipe reports end of file only when no writer is left. run_veltrum polls both
 * pipes until they end and then reaps the child. ServerProcess reads up to the first line, keeps
 * what arrived behind it, and collects the remainder in stop; its standard error goes to a file.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace veltrum::testing {
namespace {

using Clock = std::chrono::steady_clock;

struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    // Both ends close on exec, so the child keeps only the copies that dup2 makes on 1 and 2.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read = fds[0];
    write = fds[1];
  }
};

// Starts the program with the child's stdout (and stderr when `err_fd` is
// not -1) on the given descriptors, or stderr into `err_file`.
pid_t start(const std::vector<std::string>& args, int out_fd, int err_fd, const std::string& err_file,
            const std::string& folder, const std::string& program = veltrum_program().string()) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  if (err_fd != -1) {
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  // The folder changes after the file is opened, so a relative err_file still resolves from the
  // parent's folder.
  if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  // SIGKILL is 9 and gives 137, which is what run_veltrum reports for a child it had to kill.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Appends what is there to read; false at end of file.
bool drain(int fd, std::string& into) {
  char buffer[4096];
  const ssize_t n = ::read(fd, buffer, sizeof buffer);
  if (n > 0) into.append(buffer, static_cast<std::size_t>(n));
  // An interrupted read counts as still open, so the caller's loop comes round again.
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

std::filesystem::path veltrum_program() { return VELTRUM_PROGRAM; }

Finished run_veltrum(const std::vector<std::string>& args) {
  Pipe out, err;
  const pid_t pid = start(args, out.write, err.write, "", "");
  close(out.write);
  close(err.write);
  Finished finished;
  // Both pipes are watched together: reading one to its end first could leave the child blocked on
  // the other once that pipe is full.
  pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* into[2] = {&finished.out, &finished.err};
  const auto deadline = Clock::now() + std::chrono::minutes(2);
  int open_streams = 2;
  while (open_streams > 0 && Clock::now() < deadline) {
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A closed pipe with nothing left can report POLLHUP without POLLIN; the read then returns 0
      // and the stream is retired.
      if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP)) && !drain(fds[i].fd, *into[i])) {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the other stream is still served.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
  if (open_streams > 0) kill(pid, SIGKILL);
  for (const auto& fd : fds)
    if (fd.fd >= 0) close(fd.fd);
  finished.status = wait_for(pid);
  return finished;
}

ServerProcess::ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& folder,
                             const std::filesystem::path& program)
    : stderr_path_(folder / "veltrum-serve.stderr") {
  Pipe out;
  pid_ = start(args, out.write, -1, stderr_path_.string(), folder.string(), program.string());
  close(out.write);
  stdout_fd_ = out.read;
  std::string text;
  const auto deadline = Clock::now() + std::chrono::minutes(1);
  pollfd fd{stdout_fd_, POLLIN, 0};
  while (text.find('\n') == std::string::npos && Clock::now() < deadline) {
    if (poll(&fd, 1, 1000) > 0 && !drain(stdout_fd_, text)) break;
  }
  const std::size_t end = text.find('\n');
  if (end != std::string::npos) {
    line_ = text.substr(0, end);
    later_output_ = text.substr(end + 1);
  }
}

ServerProcess::~ServerProcess() { stop(); }

std::uint16_t ServerProcess::port() const {
  const std::size_t colon = line_.rfind(':');
  // A line ending in ":8123" gives 8123, and a line without a colon gives 0.
  return colon == std::string::npos ? 0 : static_cast<std::uint16_t>(std::stoul(line_.substr(colon + 1)));
}

bool ServerProcess::running() const {
  if (pid_ < 0) return false;
  siginfo_t info{};
  // WNOWAIT leaves an ended child unreaped, so stop can still collect it. While the child runs,
  // WNOHANG returns 0 with si_pid at 0.
  return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

std::string ServerProcess::error_output() const {
  std::ifstream file(stderr_path_);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string ServerProcess::stop() {
  std::string rest = std::move(later_output_);
  later_output_.clear();
  // A second call, such as the destructor's after an explicit stop, ends here and signals no pid
  // that was already reaped.
  if (pid_ < 0) return rest;
  kill(pid_, SIGTERM);
  wait_for(pid_);
  pid_ = -1;
  while (drain(stdout_fd_, rest)) {
  }
  close(stdout_fd_);
  return rest;
}

}  // namespace veltrum::testing
