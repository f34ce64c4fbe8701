/*
 * Turns a library path into a typed function table: dlopen, the exported entry, then the table for
 * the requested API version. A missing library, entry or table ends the load with a kNotLoaded
 * error that names the path. The process-wide runtime is built from the same steps, and the
 * default environment is created later from its table.
 */
#include "onnxruntime/Runtime.h"

#include <dlfcn.h>

#include <cstdlib>

#ifndef PELORIN_ONNXRUNTIME_DEFAULT_LIBRARY
#define PELORIN_ONNXRUNTIME_DEFAULT_LIBRARY "libonnxruntime.so.1"
#endif

namespace pelorin::ort {
namespace {

Error notLoaded(const std::string& path, const std::string& why) {
  return Error{Error::kNotLoaded, "cannot load the ONNX Runtime library " + path + ": " + why};
}

}  // namespace

std::string Runtime::libraryPath() {
  const char* configured = std::getenv(kLibraryVariable);
  if (configured != nullptr && configured[0] != '\0') return configured;
  return PELORIN_ONNXRUNTIME_DEFAULT_LIBRARY;
}

// The last argument lets setenv replace a value that is already set.
void Runtime::keepTelemetryOff() { setenv("ORT_DISABLE_TELEMETRY", "1", 1); }

Expected<std::unique_ptr<Runtime>> Runtime::open(const std::string& path) {
  // Never closed: the runtime keeps threads and statics that must not outlive
  // its code.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* why = dlerror();
    return std::unexpected(notLoaded(path, why != nullptr ? why : "unknown dlopen failure"));
  }
  void* symbol = dlsym(library, "OrtGetApiBase");
  if (symbol == nullptr) return std::unexpected(notLoaded(path, "no OrtGetApiBase entry"));
  const OrtApiBase* base = reinterpret_cast<GetApiBaseFn>(symbol)();
  // A null base falls through to the same error as a refused version.
  const void* table = base != nullptr ? base->getApi(kRequestedApiVersion) : nullptr;
  if (table == nullptr) return std::unexpected(notLoaded(path, "the library does not offer API version 14"));
  const char* version = base->getVersionString();
  return std::unique_ptr<Runtime>(new Runtime(Api::fromTable(table), version != nullptr ? version : ""));
}

Expected<const Runtime*> Runtime::shared() {
  // A function-local static is initialised once even when several threads arrive together, so the
  // others wait for the load and then share its result or its error.
  static const Expected<std::unique_ptr<Runtime>> runtime = open(libraryPath());
  if (!runtime) return std::unexpected(runtime.error());
  return runtime->get();
}

Expected<const Environment*> Runtime::defaultEnvironment() const {
  // The whole Expected is stored, so a failed creation is kept too and later calls report it
  // without trying again.
  std::call_once(environmentOnce_, [this] {
    environment_.emplace(Environment::create(api_, LoggingLevel::Warning, "pelorin"));
  });
  if (!*environment_) return std::unexpected(environment_->error());
  return &**environment_;
}

}  // namespace pelorin::ort
