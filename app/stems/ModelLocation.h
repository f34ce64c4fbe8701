#pragma once
// Where the downloaded six-stem model lives and whether it counts as there:
// $XDG_DATA_HOME/Pelorin/Models/Demucs6s.onnx (~/.local/share when the
// variable is unset), cached when at least 50,000,000 bytes long.
#include <cstdint>
#include <filesystem>

namespace pelorin::stems {

inline constexpr std::uintmax_t kModelMinimumBytes = 50'000'000;
inline constexpr const char* kModelFileName = "Demucs6s.onnx";

std::filesystem::path modelFileURL();
bool isModelCached();

}  // namespace pelorin::stems
