#pragma once
// The ONNX Runtime library, loaded at run time with dlopen so the binaries do
// not depend on one build's symbol versions. The library stays loaded for the
// life of the process (the runtime does not support being unloaded).
//
// Where it is looked for: the path in the environment variable
// PELORIN_ONNXRUNTIME_LIBRARY when set and not empty (packaged installs),
// otherwise the location the build was configured with.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "onnxruntime/Environment.h"
#include "onnxruntime/Error.h"
#include "onnxruntime/OrtApi.h"

namespace pelorin::ort {

class Runtime {
 public:
  static constexpr const char* kLibraryVariable = "PELORIN_ONNXRUNTIME_LIBRARY";

  // The process-wide runtime from libraryPath(), loaded on first use. A
  // failure is remembered: later calls return the same error.
  static Expected<const Runtime*> shared();

  // Loads the library at `path`. Each call yields its own Runtime object over
  // the same loaded library; shared() is what callers normally want.
  static Expected<std::unique_ptr<Runtime>> open(const std::string& path);

  static std::string libraryPath();

  // Keeps the library's own telemetry off in this process: it sends nothing
  // and leaves no session file and no "mat-debug-<pid>.log" in the temporary
  // folder. The library reads the switch from the environment when an
  // environment is created, so call this at the start of main(), while the
  // process has one thread (setenv is not safe beside other threads).
  static void keepTelemetryOff();

  const Api& api() const { return api_; }
  const std::string& version() const { return version_; }

  // One environment (warning log level) for the sessions that do not need
  // their own; created on first use and kept as long as this runtime.
  Expected<const Environment*> defaultEnvironment() const;

 private:
  Runtime(Api api, std::string version) : api_(api), version_(std::move(version)) {}

  Api api_;
  std::string version_;
  mutable std::once_flag environmentOnce_;
  mutable std::optional<Expected<Environment>> environment_;
};

}  // namespace pelorin::ort
