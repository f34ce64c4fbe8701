/*
 * Creates the runtime environment and wraps it for automatic release; a failed status is returned
 * as an Error.
 */
#include "onnxruntime/Environment.h"

namespace pelorin::ort {

Expected<Environment> Environment::create(const Api& api, LoggingLevel level, const char* logId) {
  OrtEnv* env = nullptr;
  if (auto ok = check(api, api.createEnv(static_cast<int>(level), logId, &env)); !ok) {
    return std::unexpected(ok.error());
  }
  return Environment(api, env);
}

}  // namespace pelorin::ort
