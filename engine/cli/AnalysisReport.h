#pragma once
// The four lines that "analyze" prints for one song.
#include <string>

#include "AnalysisResult.h"

namespace veltrum::cli {

// "bpm:  120", "key:  C# Minor (85% conf)", "lufs: -14.2 LUFS",
// "peak: -0.3 dBFS", each ending in a line feed; "-" stands for what was not
// measured. The confidence is printed even without a key.
std::string analysis_report(const AnalysisResult& result);

}  // namespace veltrum::cli
