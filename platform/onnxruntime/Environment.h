#pragma once
// An ONNX Runtime environment (logging set-up and shared thread pools). Must
// outlive the sessions created in it.
#include <memory>

#include "onnxruntime/Error.h"
#include "onnxruntime/OrtApi.h"

namespace pelorin::ort {

class Environment {
 public:
  // `api` must outlive the environment (it lives in the Runtime).
  static Expected<Environment> create(const Api& api, LoggingLevel level, const char* logId);

  const Api& api() const { return *api_; }
  const OrtEnv* get() const { return env_.get(); }

 private:
  Environment(const Api& api, OrtEnv* env) : api_(&api), env_(env, api.releaseEnv) {}

  const Api* api_;
  std::unique_ptr<OrtEnv, void (*)(OrtEnv*)> env_;
};

}  // namespace pelorin::ort
