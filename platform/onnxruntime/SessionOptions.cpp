/*
 * Wraps the runtime's session options in an owning object and forwards each setting to the C
 * table, with the returned status turned into an Expected.
 */
#include "onnxruntime/SessionOptions.h"

namespace pelorin::ort {

Expected<SessionOptions> SessionOptions::create(const Api& api) {
  OrtSessionOptions* options = nullptr;
  if (auto ok = check(api, api.createSessionOptions(&options)); !ok) return std::unexpected(ok.error());
  return SessionOptions(api, options);
}

Expected<void> SessionOptions::setGraphOptimizationLevel(GraphOptimizationLevel level) {
  return check(*api_, api_->setSessionGraphOptimizationLevel(options_.get(), static_cast<int>(level)));
}

Expected<void> SessionOptions::appendExecutionProvider(const std::string& name) {
  // Null key and value arrays with a count of 0 pass no provider settings.
  return check(*api_,
               api_->sessionOptionsAppendExecutionProvider(options_.get(), name.c_str(), nullptr, nullptr, 0));
}

}  // namespace pelorin::ort
