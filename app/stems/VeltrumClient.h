#pragma once
// The program's client of one separation engine process: starts the engine
// from the resources in its "serve" mode, learns its port from the listening
// line, posts separation jobs and reads job records over loopback HTTP.
//
// The calls block; the studio model makes them from its worker thread, one
// at a time. Releasing the client terminates and reaps its engine.
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EngineProcess.h"
#include "log/Logger.h"

namespace pelorin::stems {

struct VeltrumError {
  enum class Kind { binaryNotFound, modelNotFound, startTimeout, badResponse, jobFailed, launch, network, decoding };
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
  VeltrumClient(const VeltrumClient&) = delete;
  VeltrumClient& operator=(const VeltrumClient&) = delete;

  VeltrumResult<void> ensureRunning();
  VeltrumResult<std::string> startJob(const std::string& inputPath, const std::string& outputDir);
  VeltrumResult<JobState> fetchJobState(const std::string& jobId);

  // Decodes one job record (the engine's JSON text).
  static VeltrumResult<JobState> decodeJobState(const std::string& body);

  void setStartupTimeout(std::chrono::milliseconds timeout) { startupTimeout_ = timeout; }
  std::optional<std::uint16_t> port() const { return port_; }
  const EngineProcess* process() const { return process_.get(); }

 private:
  std::unique_ptr<EngineProcess> process_;
  std::optional<std::uint16_t> port_;
  std::chrono::milliseconds startupTimeout_ = std::chrono::seconds(120);
  log::Logger log_{"Veltrum"};
};

}  // namespace pelorin::stems
