#pragma once
// The program's client of one separation engine process: starts the engine
// from the resources in its "serve" mode, learns its port from the listening
// line, posts separation jobs and reads job records over loopback HTTP.
//
// The calls block; the studio model makes them from its worker thread, one
// at a time. release() (from any thread) ends a wait for the listening line
// and a request under way at once and sends the engine SIGTERM; so does
// destroying the client, which does not wait for the engine to end.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "log/Logger.h"

namespace httplib {
class Client;
}

namespace pelorin::stems {

struct VeltrumError {
  enum class Kind {
    binaryNotFound,
    modelNotFound,
    startTimeout,
    badResponse,
    jobFailed,
    launch,
    network,
    decoding,
    modelUnreadable,  // the engine ended at start, failing to load the model file
    cancelled,        // the client was released
  };
  Kind kind;
  std::string detail;  // the platform's or library's message; the job's error for jobFailed

  // The text shown to the user for this error.
  std::string errorDescription() const;
};

template <typename T>
using VeltrumResult = std::expected<T, VeltrumError>;

class VeltrumClient {
 public:
  struct StemFile {
    std::string name;
    std::string path;
    bool operator==(const StemFile&) const = default;
  };
  struct JobState {
    std::string id;
    std::string status;
    double progress = 0;
    std::vector<StemFile> stems;
    std::optional<std::string> error;
    std::optional<double> bpm;
    std::optional<std::string> key;
    std::optional<double> keyConfidence;
    std::optional<double> lufs;
    std::optional<double> peakDb;
  };

  VeltrumClient() = default;
  ~VeltrumClient();
  // Ends every wait and sends the engine SIGTERM; later calls fail with
  // `cancelled`. Thread-safe; returns at once.
  void release();
  VeltrumClient(const VeltrumClient&) = delete;
  VeltrumClient& operator=(const VeltrumClient&) = delete;

  VeltrumResult<void> ensureRunning();
  VeltrumResult<std::string> startJob(const std::string& inputPath, const std::string& outputDir);
  VeltrumResult<JobState> fetchJobState(const std::string& jobId);

  // Decodes one job record (the engine's JSON text).
  static VeltrumResult<JobState> decodeJobState(const std::string& body);

  void setStartupTimeout(std::chrono::milliseconds timeout) { startupTimeout_ = timeout; }
  // How long an engine whose output ended at start has to exit before its
  // end is read as a start-up time-out rather than judged.
  static constexpr std::chrono::milliseconds kExitWait{5000};
  std::optional<std::uint16_t> port() const { return port_; }
  const EngineProcess* process() const { return process_.get(); }

 private:
  // Sends one request on a connection of its own that release() can cut.
  template <typename Send>
  VeltrumResult<std::string> exchange(Send send);
  VeltrumError startFailure(EngineProcess::ReadFailure failure, const std::filesystem::path& model);

  std::mutex mutex_;  // process_ (the pointer), inFlight_, released_
  bool released_ = false;
  httplib::Client* inFlight_ = nullptr;  // the connection of the request under way
  std::unique_ptr<EngineProcess> process_;
  std::optional<std::uint16_t> port_;
  std::chrono::milliseconds startupTimeout_ = std::chrono::seconds(120);
  log::Logger log_{"Veltrum"};
};

}  // namespace pelorin::stems
