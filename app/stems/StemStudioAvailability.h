#pragma once
// Whether this machine can run the Stem Studio: the engine's ONNX Runtime
// build exists for x86-64 and 64-bit ARM only. The setting
// PELORIN_STEM_STUDIO_AVAILABLE ("1" or "0") forces the answer.
#include <string_view>

namespace pelorin::stems {

inline constexpr const char* kStemStudioAvailableSetting = "PELORIN_STEM_STUDIO_AVAILABLE";

bool isStemStudioAvailableOn(std::string_view machine);
bool isStemStudioAvailable();

}  // namespace pelorin::stems
