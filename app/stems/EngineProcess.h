#pragma once
// One child process of the separation engine: started with its standard
// output and error on pipes, the listening line read from its output with a
// deadline (poll, never a blocking read), both pipes drained afterwards by a
// thread of its own so a chatty engine never blocks on a full pipe, and on
// destruction SIGTERM, a short wait, SIGKILL if it is still there, and reaping.
// An engine that ends by itself (or is killed) is reaped by the drain
// thread as soon as it exits, not left a zombie until destruction.
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace pelorin::stems {

class EngineProcess {
 public:
  enum class ReadFailure { outputEnded, deadlinePassed };

  // std::unexpected carries the error text of the failed spawn.
  static std::expected<std::unique_ptr<EngineProcess>, std::string> launch(const std::filesystem::path& executable,
                                                                          const std::vector<std::string>& arguments);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Reads standard output until the listening line yields a port, the
  // output ends or `timeout` passes. Afterwards (whatever the outcome) the
  // drain thread takes over both pipes.
  std::expected<std::uint16_t, ReadFailure> readPort(std::chrono::milliseconds timeout);

  pid_t pid() const { return pid_; }
  // Whether the process has ended and been reaped.
  bool exited() const;
  // Sends SIGTERM, waits up to `grace` for the exit, then SIGKILL; reaps.
  // Returns the wait status. Safe to call twice.
  int terminate(std::chrono::milliseconds grace = std::chrono::seconds(2));

 private:
  EngineProcess(pid_t pid, int out, int err, int exitWatch) : pid_(pid), out_(out), err_(err), exitWatch_(exitWatch) {}
  void startDraining();
  // Reaps the process if it has ended; true once it is reaped.
  bool reapIfExited();

  pid_t pid_;
  int out_;
  int err_;
  int exitWatch_;  // a descriptor that becomes readable when the process ends; -1 without one
  // Guards reaped_ and status_, and every signal sent: once the process is
  // reaped its id may belong to another process.
  mutable std::mutex reapLock_;
  bool reaped_ = false;
  int status_ = 0;
  std::atomic<bool> stopDrain_{false};
  std::thread drain_;
};

}  // namespace pelorin::stems
