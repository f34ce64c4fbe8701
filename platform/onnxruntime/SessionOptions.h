#pragma once
// How a session is to be built: graph optimisation level and execution
// providers. Only needed until the session is created.
#include <memory>
#include <string>

#include "onnxruntime/Error.h"
#include "onnxruntime/OrtApi.h"

namespace pelorin::ort {

class SessionOptions {
 public:
  static Expected<SessionOptions> create(const Api& api);

  Expected<void> setGraphOptimizationLevel(GraphOptimizationLevel level);

  // Appends a provider by name with its default options. Fails (and leaves
  // the options usable) when this build of the runtime lacks the provider.
  Expected<void> appendExecutionProvider(const std::string& name);

  const OrtSessionOptions* get() const { return options_.get(); }

 private:
  SessionOptions(const Api& api, OrtSessionOptions* options)
      : api_(&api), options_(options, api.releaseSessionOptions) {}

  const Api* api_;
  std::unique_ptr<OrtSessionOptions, void (*)(OrtSessionOptions*)> options_;
};

}  // namespace pelorin::ort
