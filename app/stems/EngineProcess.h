#pragma once
// One child process of the separation engine. A watcher thread of its own
// starts it (so the child's parent-death signal is tied to a thread that
// lives exactly as long as the child: the engine ends with the program, even
// one killed outright), reads its standard output for the listening line,
// keeps the tail of its standard error, drains both pipes so a chatty
// engine never blocks, and reaps the child as soon as it ends.
//
// Releasing the process sends SIGTERM and does not wait: the watcher goes on
// alone, sends SIGKILL if the engine is still there after a grace period,
// reaps it and ends. cancel() ends any wait under way at once, from any
// thread.
#include <sys/types.h>

#include <chrono>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelorin::stems {

class EngineProcess {
 public:
  enum class ReadFailure { outputEnded, deadlinePassed, cancelled };
  struct State;

  // std::unexpected carries the error text of the failed spawn.
  static std::expected<std::unique_ptr<EngineProcess>, std::string> launch(const std::filesystem::path& executable,
                                                                          const std::vector<std::string>& arguments);
  ~EngineProcess();
  EngineProcess(const EngineProcess&) = delete;
  EngineProcess& operator=(const EngineProcess&) = delete;

  // Waits until the listening line yields a port, the output ends, `timeout`
  // passes or cancel() is called.
  std::expected<std::uint16_t, ReadFailure> readPort(std::chrono::milliseconds timeout);
  // Waits up to `limit` (or until cancel()) for the engine to end and its
  // standard error to be read to its end; its wait status once it has ended
  // and was reaped.
  std::optional<int> waitForExit(std::chrono::milliseconds limit);
  // Ends every wait, now and later, at once. Thread-safe.
  void cancel();
  // Sends SIGTERM now (once the engine has ended: nothing) and returns.
  void terminate();

  pid_t pid() const { return pid_; }
  // The wait status once the engine has ended (it is reaped by then).
  std::optional<int> exitStatus() const;
  // The last few kilobytes the engine wrote to its standard error.
  std::string errorOutput() const;

  // How long a released engine has after SIGTERM before SIGKILL.
  static constexpr std::chrono::milliseconds kTerminateGrace{2000};

 private:
  EngineProcess(std::shared_ptr<State> state, pid_t pid) : state_(std::move(state)), pid_(pid) {}

  std::shared_ptr<State> state_;
  pid_t pid_;
};

}  // namespace pelorin::stems
