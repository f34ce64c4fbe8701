#pragma once

namespace veltrum::cli {

// The engine's version, shown by "--version" and the health check.
inline constexpr const char* kVersion = "0.1.0";

}  // namespace veltrum::cli
