#pragma once
// Runs the engine program as a child process, the way its users do.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace veltrum::testing {

// The built "veltrum" program.
std::filesystem::path veltrum_program();

struct Finished {
  int status = -1;  // exit status; 128 + signal when killed
  std::string out;
  std::string err;
};

// Runs `veltrum` with `args` to its end (killed after two minutes), standard
// input empty, and collects both output streams.
Finished run_veltrum(const std::vector<std::string>& args);

// A running `veltrum serve`: started with the given arguments in `folder`
// (its working directory, which also receives its standard error), ready
// once its listening line has arrived. Ended with the terminate signal.
// `program` may name another build of the engine (a benchmark's peer).
class ServerProcess {
 public:
  ServerProcess(const std::vector<std::string>& args, const std::filesystem::path& folder,
                const std::filesystem::path& program = veltrum_program());
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Empty when the program ended before announcing itself.
  const std::string& listening_line() const { return line_; }
  // The port after the last ":" of the listening line.
  std::uint16_t port() const;
  // Still running (not exited, not killed).
  bool running() const;
  // What it wrote to standard error so far.
  std::string error_output() const;
  // Sends the terminate signal and waits; returns what came on standard
  // output after the listening line.
  std::string stop();

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string line_;
  std::string later_output_;
  std::filesystem::path stderr_path_;
};

}  // namespace veltrum::testing
