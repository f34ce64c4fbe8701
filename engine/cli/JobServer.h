#pragma once
// "serve": the local HTTP job server.
#include <cstdint>
#include <optional>
#include <string>

#include "Error.h"

namespace veltrum::cli {

// Loads the model, binds host:port (0: a port the system picks), writes
// "VELTRUM_LISTENING {address}" to standard output and serves on the calling
// thread. Returns an error when it cannot start; once serving it does not
// return in normal operation.
Result<void> serve(const std::string& host, std::uint16_t port, const std::optional<std::string>& model);

}  // namespace veltrum::cli
