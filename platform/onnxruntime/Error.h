#pragma once
// A failure reported by ONNX Runtime (or by loading it): the runtime's error
// code and its message, copied out of the status so the status can be freed.
#include <expected>
#include <string>

#include "onnxruntime/OrtApi.h"

namespace pelorin::ort {

struct Error {
  // The runtime's codes: 1 FAIL, 2 INVALID_ARGUMENT, ...; kNotLoaded when
  // the library itself could not be loaded.
  static constexpr int kFail = 1;
  static constexpr int kInvalidArgument = 2;
  static constexpr int kNotLoaded = -1;

  int code = kFail;
  std::string message;

  // Takes ownership of a non-null status: copies code and message, frees it.
  static Error fromStatus(const Api& api, OrtStatus* status);
};

template <typename T>
using Expected = std::expected<T, Error>;

// Success for a null status, otherwise the status as an Error (freed).
Expected<void> check(const Api& api, OrtStatus* status);

}  // namespace pelorin::ort
