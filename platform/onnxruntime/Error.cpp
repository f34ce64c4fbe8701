/*
 * Turns runtime statuses into Errors, with null meaning success.
 */
#include "onnxruntime/Error.h"

namespace pelorin::ort {

Error Error::fromStatus(const Api& api, OrtStatus* status) {
  Error error{api.getErrorCode(status), api.getErrorMessage(status)};
  // Has to follow the copy above, since the message text belongs to the status.
  api.releaseStatus(status);
  return error;
}

Expected<void> check(const Api& api, OrtStatus* status) {
  if (status == nullptr) return {};
  return std::unexpected(Error::fromStatus(api, status));
}

}  // namespace pelorin::ort
